#!/usr/bin/env bash
# The script a streamer would write instead of Ondrala, for comparison: the
# same visible work with the desktop's own tools.
#
#   reference-live.sh live STATE PICTURE [R G B]   save the pictures to STATE, show
#                                                  PICTURE stretched over the fill
#                                                  colour on every monitor, hide
#                                                  the icons, iconify every window
#   reference-live.sh restore STATE                put everything back, delete STATE
#   reference-live.sh minimal-live PICTURE R G B MONITOR...
#                                                  only the settings: the shown
#                                                  workspace's four properties
#                                                  per monitor, then the icons
#   reference-live.sh minimal-restore MONITOR=PICTURE...
#                                                  the same back to xfdesktop's
#                                                  defaults with each PICTURE
#
# The minimal pair is the least any tool must do for the same settings (one
# xfconf-query per property, monitors given, nothing recorded, no windows):
# the bench's yardstick for the settings part of Ondrala's steps.
#
# Per monitor it changes the visible workspace's last-image, image-style,
# color-style and rgba1 with one xfconf-query each; windows go one xdotool call
# each. The live step does not open OBS (the benchmark leaves that out).
set -euo pipefail

readonly xfconf=/usr/bin/xfconf-query wmctrl=/usr/bin/wmctrl xdotool=/usr/bin/xdotool
readonly channel=xfce4-desktop

# The visible workspace's property base of every monitor, e.g.
# /backdrop/screen0/monitorDUMMY0/workspace0
monitors() {
    "$xfconf" -c "$channel" -l | sed -n 's|^\(/backdrop/screen0/monitor[^/]*/workspace0\)/last-image$|\1|p'
}

# Saves one property as "property<TAB>type<TAB>value" (arrays as comma lists).
save() {
    local property=$1 type=$2 value
    if value=$("$xfconf" -c "$channel" -p "$property" 2>/dev/null); then
        if [[ $type == array ]]; then
            value=$(printf '%s\n' "$value" | sed -n '3,$p' | paste -sd, -)
        fi
        printf '%s\t%s\t%s\n' "$property" "$type" "$value"
    else
        printf '%s\t%s\t\n' "$property" unset
    fi
}

live() {
    local state=$1 picture=$2 r=${3:-0.168627} g=${4:-0.168627} b=${5:-0.168627}
    local base saved
    saved=$(mktemp "$state.XXXXXX")
    while read -r base; do
        save "$base/last-image" string >>"$saved"
        save "$base/image-style" int >>"$saved"
        save "$base/color-style" int >>"$saved"
        save "$base/rgba1" array >>"$saved"
        "$xfconf" -c "$channel" -p "$base/image-style" -n -t int -s 3
        "$xfconf" -c "$channel" -p "$base/color-style" -n -t int -s 0
        "$xfconf" -c "$channel" -p "$base/rgba1" -n -t double -t double -t double -t double \
            -s "$r" -s "$g" -s "$b" -s 1
        "$xfconf" -c "$channel" -p "$base/last-image" -n -t string -s "$picture"
    done < <(monitors)
    save /desktop-icons/style int >>"$saved"
    "$xfconf" -c "$channel" -p /desktop-icons/style -n -t int -s 0
    # Windows on a workspace (not sticky panels and desktops), minimised one by one.
    local window desktop rest
    while read -r window desktop rest; do
        [[ $desktop == -1 ]] && continue
        printf '%s\twindow\t\n' "$window" >>"$saved"
        "$xdotool" windowminimize "$window"
    done < <("$wmctrl" -l)
    mv "$saved" "$state"
}

restore() {
    local state=$1 property type value
    local values=()
    while IFS=$'\t' read -r property type value; do
        case $type in
        window) "$wmctrl" -i -a "$property" ;;
        unset) "$xfconf" -c "$channel" -p "$property" -r ;;
        array)
            IFS=, read -r -a values <<<"$value"
            local args=()
            for v in "${values[@]}"; do args+=(-t double -s "$v"); done
            "$xfconf" -c "$channel" -p "$property" -n "${args[@]}"
            ;;
        *) "$xfconf" -c "$channel" -p "$property" -n -t "$type" -s "$value" ;;
        esac
    done <"$state"
    rm -f "$state"
}

minimal_live() {
    local picture=$1 r=$2 g=$3 b=$4 monitor base
    shift 4
    for monitor in "$@"; do
        base=/backdrop/screen0/monitor$monitor/workspace0
        "$xfconf" -c "$channel" -p "$base/last-image" -n -t string -s "$picture"
        "$xfconf" -c "$channel" -p "$base/image-style" -n -t int -s 3
        "$xfconf" -c "$channel" -p "$base/color-style" -n -t int -s 0
        "$xfconf" -c "$channel" -p "$base/rgba1" -n -t double -t double -t double -t double \
            -s "$r" -s "$g" -s "$b" -s 1
    done
    "$xfconf" -c "$channel" -p /desktop-icons/style -n -t int -s 0
}

minimal_restore() {
    local pair base
    for pair in "$@"; do
        base=/backdrop/screen0/monitor${pair%%=*}/workspace0
        "$xfconf" -c "$channel" -p "$base/image-style" -n -t int -s 5
        "$xfconf" -c "$channel" -p "$base/color-style" -n -t int -s 0
        "$xfconf" -c "$channel" -p "$base/rgba1" -r
        "$xfconf" -c "$channel" -p "$base/last-image" -n -t string -s "${pair#*=}"
    done
    "$xfconf" -c "$channel" -p /desktop-icons/style -n -t int -s 2
}

case ${1:-} in
live) shift && live "$@" ;;
restore) shift && restore "$@" ;;
minimal-live) shift && minimal_live "$@" ;;
minimal-restore) shift && minimal_restore "$@" ;;
*)
    echo "usage: $0 live STATE PICTURE [R G B] | restore STATE |" \
        "minimal-live PICTURE R G B MONITOR... | minimal-restore MONITOR=PICTURE..." >&2
    exit 2
    ;;
esac
