#!/usr/bin/env bash
# The least a streamer's own script does on GNOME for the settings Ondrala
# changes going live, with GNOME's own tool and nothing recorded: the
# yardstick for the settings part of Ondrala's steps in bench/lane-bench.py.
#
#   reference-live-gnome.sh minimal-live PICTURE-URI COLOUR
#       the backdrop picture stretched over COLOUR (#RRGGBB) for the light
#       and the dark style, the desktop icons' extension off, banners off
#   reference-live-gnome.sh minimal-restore PICTURE-URI DARK-PICTURE-URI
#       the given pictures back, every other key back to its default, the
#       icons' extension on again
#
# One `gsettings set` (or `reset`) per key, the keys Ondrala itself writes
# (platform/linux/desktop/gnome/): org.gnome.desktop.background's
# picture-options, color-shading-type, primary-color, picture-uri and
# picture-uri-dark; org.gnome.shell's enabled-extensions and
# disabled-extensions (the desktop icons are an extension, ding); and
# org.gnome.desktop.notifications show-banners. Each gsettings call is one
# change through dconf's writer, which answers each with a Notify signal: the
# bench's stamps.
set -euo pipefail

readonly gsettings=/usr/bin/gsettings
readonly background=org.gnome.desktop.background shell=org.gnome.shell
readonly icons=ding@rastersoft.com

# The shell's list of enabled extensions without the desktop icons, or with
# them appended; as gsettings prints and reads it.
enabled_without_icons() {
    "$gsettings" get "$shell" enabled-extensions |
        sed -e "s/'$icons'//; s/\[, /[/; s/, ,/,/; s/, \]/]/; s/^@as //"
}

enabled_with_icons() {
    local list
    list=$(enabled_without_icons)
    if [[ $list == "[]" ]]; then
        echo "['$icons']"
    else
        echo "${list%]}, '$icons']"
    fi
}

minimal_live() {
    local picture=$1 colour=$2
    "$gsettings" set "$background" picture-options stretched
    "$gsettings" set "$background" color-shading-type solid
    "$gsettings" set "$background" primary-color "$colour"
    "$gsettings" set "$background" picture-uri "$picture"
    "$gsettings" set "$background" picture-uri-dark "$picture"
    "$gsettings" set "$shell" enabled-extensions "$(enabled_without_icons)"
    "$gsettings" set "$shell" disabled-extensions "['$icons']"
    "$gsettings" set org.gnome.desktop.notifications show-banners false
}

minimal_restore() {
    local picture=$1 dark=$2
    "$gsettings" reset "$background" picture-options
    "$gsettings" reset "$background" color-shading-type
    "$gsettings" reset "$background" primary-color
    "$gsettings" set "$background" picture-uri "$picture"
    "$gsettings" set "$background" picture-uri-dark "$dark"
    "$gsettings" set "$shell" enabled-extensions "$(enabled_with_icons)"
    "$gsettings" reset "$shell" disabled-extensions
    "$gsettings" reset org.gnome.desktop.notifications show-banners
}

case ${1:-} in
minimal-live) shift && minimal_live "$@" ;;
minimal-restore) shift && minimal_restore "$@" ;;
*)
    echo "usage: $0 minimal-live PICTURE-URI COLOUR | minimal-restore PICTURE-URI DARK-PICTURE-URI" >&2
    exit 2
    ;;
esac
