#!/usr/bin/env bash
# A virtual XFCE desktop for tests and demos: an X server, a private session
# bus and home, xfwm4, xfdesktop and xfce4-panel.
#
#   virtual-desktop.sh start DIR [--monitors 1|2]
#       Starts the desktop with everything kept under DIR and writes shell
#       `export` lines for its environment to DIR/env. One monitor: Xvfb,
#       whose only monitor xfdesktop calls "screen". Two: Xorg with the dummy
#       driver and the outputs DUMMY0 and DUMMY1 (960x1080 each, side by side).
#   virtual-desktop.sh stop DIR
#       Stops everything the desktop started, bus-activated services and
#       programs started in the session included.
#   virtual-desktop.sh run [--monitors 1|2] [--keep] -- CMD...
#       Starts a desktop in a temporary directory, runs CMD in its environment,
#       stops it and exits with CMD's status. --keep leaves the directory.
#
# Run it under `unshare -n` to keep what runs in the desktop off the network:
# X and the session bus use sockets in the file system, which work there.
set -euo pipefail

readonly here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly ready_timeout_s=30

die() {
    echo "virtual-desktop: $*" >&2
    exit 1
}

# Waits until the command succeeds, for at most $1 seconds.
wait_for() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || return 1
        sleep 0.05
    done
}

# Starts a program in the background, recording its PID for `stop`.
spawn() {
    local log=$1
    shift
    "$@" >>"$dir/log/$log.log" 2>&1 </dev/null &
    echo $! >>"$dir/pids"
}

write_xorg_config() {
    cat >"$1" <<'EOF'
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoEnableDevices" "false"
    Option "DontVTSwitch" "true"
EndSection
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 64000
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
    Modeline "960x1080" 85.25 960 1032 1136 1312 1080 1083 1093 1120 -hsync +vsync
    Modeline "1920x1080" 173.00 1920 2048 2248 2576 1080 1083 1088 1120 -hsync +vsync
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes "960x1080"
        Virtual 1920 1080
    EndSubSection
EndSection
EOF
}

# A panel with only the tray, so that no first-start dialog asks which panel
# layout to use and status items have a host.
write_panel_config() {
    mkdir -p "$1"
    cat >"$1/xfce4-panel.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="icon-size" type="uint" value="16"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-2" type="string" value="systray">
      <property name="square-icons" type="bool" value="true"/>
    </property>
  </property>
</channel>
EOF
}

# Claims a display number no other X server uses, also one in another network
# namespace (the X servers here write no lock files, and one in another
# namespace would take over the socket in /tmp/.X11-unix). The claim is a
# directory holding the PID of its X server; a claim whose server is gone is
# stale and taken over.
readonly claims=/tmp/.ondrala-x-displays
claim_display() {
    mkdir -p "$claims"
    chmod 1777 "$claims" 2>/dev/null || true
    local number owner
    for number in $(seq 20 299); do
        [[ -e /tmp/.X11-unix/X$number || -e /tmp/.X$number-lock ]] && continue
        if ! mkdir "$claims/$number" 2>/dev/null; then
            owner=$(cat "$claims/$number/pid" 2>/dev/null || true)
            # Owned by a live server, or being set up right now: not ours.
            if [[ -z $owner ]] || kill -0 "$owner" 2>/dev/null; then
                continue
            fi
            rm -rf "$claims/$number"
            mkdir "$claims/$number" 2>/dev/null || continue
        fi
        echo $$ >"$claims/$number/pid"
        echo "$number"
        return 0
    done
    return 1
}

release_display() {
    local number=$1
    [[ -n $number ]] && rm -rf "${claims:?}/$number"
}

# Starts the X server and prints its display number once it accepts clients.
start_x_server() {
    local monitors=$1 fifo="$dir/displayfd" attempt number
    for attempt in 1 2 3 4 5; do
        number=$(claim_display) || die "no free X display number"
        echo "$number" >"$dir/display-claim"
        rm -f "$fifo"
        mkfifo "$fifo"
        if [[ $monitors == 2 ]]; then
            write_xorg_config "$dir/xorg.conf"
            # -displayfd reports the number once the server accepts clients.
            /usr/bin/Xorg ":$number" -displayfd 3 -config "$dir/xorg.conf" \
                -logfile "$dir/log/xorg-server.log" -noreset -novtswitch -sharevts -nolisten tcp \
                3>"$fifo" >>"$dir/log/xorg.log" 2>&1 </dev/null &
        else
            /usr/bin/Xvfb ":$number" -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset \
                3>"$fifo" >>"$dir/log/xorg.log" 2>&1 </dev/null &
        fi
        local server=$!
        echo "$server" >"$claims/$number/pid"
        local ready=""
        read -r -t "$ready_timeout_s" ready <"$fifo" || true
        rm -f "$fifo"
        if [[ $ready == "$number" ]]; then
            echo "$server" >>"$dir/pids"
            echo "$number"
            return 0
        fi
        # Lost a race for the number to a server we could not see: next one.
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
        release_display "$number"
    done
    die "the X server did not start (see $dir/log/xorg.log)"
}

arrange_two_monitors() {
    local x=(/usr/bin/xrandr)
    "${x[@]}" --addmode DUMMY1 960x1080 2>/dev/null || true
    "${x[@]}" --output DUMMY0 --mode 960x1080 --pos 0x0 --primary \
        --output DUMMY1 --mode 960x1080 --pos 960x0 --fb 1920x1080
    "${x[@]}" --listactivemonitors | grep -q DUMMY1 || die "DUMMY1 did not come up"
}

start_bus() {
    local address="unix:path=$XDG_RUNTIME_DIR/bus"
    # A socket path must fit in 108 bytes; fall back to a short directory.
    if ((${#address} > 100)); then
        local short
        short=$(mktemp -d /tmp/ondrala-bus.XXXXXX)
        echo "$short" >"$dir/bus-dir"
        address="unix:path=$short/bus"
    fi
    local fifo="$dir/busfd"
    mkfifo "$fifo"
    /usr/bin/dbus-daemon --session --nofork --nopidfile --address="$address" --print-address=3 \
        3>"$fifo" >>"$dir/log/dbus.log" 2>&1 </dev/null &
    echo $! >>"$dir/pids"
    local printed=""
    read -r -t "$ready_timeout_s" printed <"$fifo" || true
    rm -f "$fifo"
    [[ -n $printed ]] || die "the session bus did not start"
    echo "$printed"
}

# xfdesktop has its window and has drawn a picture on every monitor (it names
# monitor K's picture in the root property XFDESKTOP_IMAGE_FILE_K).
desktop_ready() {
    local monitors=$1 root
    root=$(/usr/bin/xprop -root XFCE_DESKTOP_WINDOW XFDESKTOP_IMAGE_FILE_0 XFDESKTOP_IMAGE_FILE_$((monitors - 1)))
    [[ $root == *"window id"* && $root != *"not found"* && $root != *"no such atom"* ]]
}

tray_host_ready() {
    /usr/bin/gdbus call --session --dest org.kde.StatusNotifierWatcher \
        --object-path /StatusNotifierWatcher --method org.freedesktop.DBus.Properties.Get \
        org.kde.StatusNotifierWatcher IsStatusNotifierHostRegistered | grep -q true
}

cmd_start() {
    dir=$1
    shift
    local monitors=1
    while (($#)); do
        case $1 in
        --monitors)
            monitors=${2:-}
            shift 2
            ;;
        *) die "unknown option $1" ;;
        esac
    done
    [[ $monitors == 1 || $monitors == 2 ]] || die "--monitors takes 1 or 2"
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    [[ ! -s $dir/pids ]] || die "$dir already holds a running desktop; stop it first"
    mkdir -p "$dir/log" "$dir/home/Desktop" "$dir/config" "$dir/data" "$dir/cache" "$dir/runtime"
    chmod 700 "$dir/runtime"
    : >"$dir/pids"

    export HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data"
    export XDG_CACHE_HOME="$dir/cache" XDG_RUNTIME_DIR="$dir/runtime" XDG_CURRENT_DESKTOP=XFCE
    export XDG_SESSION_TYPE=x11
    unset WAYLAND_DISPLAY SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS
    write_panel_config "$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
    echo "A file on the desktop." >"$HOME/Desktop/notes.txt"

    # Anything that fails from here on leaves nothing running.
    trap 'cmd_stop "$dir" >/dev/null 2>&1' ERR

    local number
    number=$(start_x_server "$monitors")
    export DISPLAY=":$number"
    if [[ $monitors == 2 ]]; then
        arrange_two_monitors
    fi
    export DBUS_SESSION_BUS_ADDRESS
    DBUS_SESSION_BUS_ADDRESS=$(start_bus)

    {
        for var in DISPLAY DBUS_SESSION_BUS_ADDRESS HOME XDG_CONFIG_HOME XDG_DATA_HOME \
            XDG_CACHE_HOME XDG_RUNTIME_DIR XDG_CURRENT_DESKTOP XDG_SESSION_TYPE; do
            printf 'export %s=%q\n' "$var" "${!var}"
        done
        echo "unset WAYLAND_DISPLAY SESSION_MANAGER"
    } >"$dir/env"

    spawn xfwm4 /usr/bin/xfwm4 --compositor=off
    spawn xfdesktop /usr/bin/xfdesktop
    spawn xfce4-panel /usr/bin/xfce4-panel
    wait_for "$ready_timeout_s" desktop_ready "$monitors" || die "xfdesktop did not come up (see $dir/log)"
    wait_for "$ready_timeout_s" tray_host_ready || die "the panel's tray did not come up"
    trap - ERR
    echo "$dir/env"
}

# The PIDs of processes whose environment holds `needle`, other than this
# script and its ancestors (which may carry the session's environment too).
processes_with_environment() {
    local needle=$1 self=$$ ancestors=" " pid
    pid=$self
    while [[ -n $pid && $pid != 0 && $pid != 1 ]]; do
        ancestors+="$pid "
        pid=$(awk '{print $4}' "/proc/$pid/stat" 2>/dev/null || true)
    done
    for environ in /proc/[0-9]*/environ; do
        pid=${environ#/proc/}
        pid=${pid%/environ}
        [[ $ancestors == *" $pid "* ]] && continue
        # The bus hands activated services its address with ",guid=..." added.
        if tr '\0' '\n' 2>/dev/null <"$environ" | awk -v n="$needle" '
            index($0, n) == 1 && (length($0) == length(n) || substr($0, length(n) + 1, 1) == ",") { found = 1 }
            END { exit !found }'; then
            echo "$pid"
        fi
    done
}

cmd_stop() {
    dir=$(cd "$1" 2>/dev/null && pwd) || die "no desktop in $1"
    local pids=() address=""
    if [[ -f $dir/env ]]; then
        address=$(. "$dir/env" && echo "${DBUS_SESSION_BUS_ADDRESS%%,*}")
    fi
    # Programs of the session first (bus-activated services, programs started
    # by tests, a streaming app reparented to init), then the desktop itself
    # in reverse order of starting, the X server last.
    if [[ -n $address ]]; then
        mapfile -t pids < <(processes_with_environment "DBUS_SESSION_BUS_ADDRESS=$address")
    fi
    if [[ -f $dir/pids ]]; then
        mapfile -t -O "${#pids[@]}" pids < <(tac "$dir/pids")
    fi
    local pid
    for pid in "${pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
    done
    local deadline=$((SECONDS + 5)) alive
    while :; do
        alive=()
        for pid in "${pids[@]}"; do
            if kill -0 "$pid" 2>/dev/null && ! grep -q '^State:.*Z' "/proc/$pid/status" 2>/dev/null; then
                alive+=("$pid")
            fi
        done
        ((${#alive[@]})) || break
        if ((SECONDS >= deadline)); then
            kill -KILL "${alive[@]}" 2>/dev/null || true
            break
        fi
        sleep 0.05
    done
    : >"$dir/pids"
    if [[ -f $dir/display-claim ]]; then
        release_display "$(cat "$dir/display-claim")"
        rm -f "$dir/display-claim"
    fi
    if [[ -f $dir/bus-dir ]]; then
        rm -rf "$(cat "$dir/bus-dir")"
        rm -f "$dir/bus-dir"
    fi
}

cmd_run() {
    local start_args=() keep=0
    while (($#)); do
        case $1 in
        --monitors)
            start_args+=(--monitors "${2:-}")
            shift 2
            ;;
        --keep)
            keep=1
            shift
            ;;
        --)
            shift
            break
            ;;
        *) die "unknown option $1" ;;
        esac
    done
    (($#)) || die "run needs a command after --"
    local run_dir
    run_dir=$(mktemp -d /tmp/ondrala-vd.XXXXXX)
    trap 'cmd_stop "$run_dir" >/dev/null 2>&1; ((keep)) || rm -rf "$run_dir"; exit 130' INT TERM
    local status=0
    if ("$0" start "$run_dir" "${start_args[@]}" >/dev/null); then
        (
            . "$run_dir/env"
            export ONDRALA_VIRTUAL_DESKTOP="$run_dir"
            exec "$@"
        ) || status=$?
    else
        status=1
    fi
    cmd_stop "$run_dir"
    if ((keep)); then
        echo "virtual-desktop: kept $run_dir" >&2
    else
        rm -rf "$run_dir"
    fi
    return "$status"
}

case ${1:-} in
start)
    (($# >= 2)) || die "usage: $0 start DIR [--monitors 1|2]"
    shift
    cmd_start "$@"
    ;;
stop)
    (($# == 2)) || die "usage: $0 stop DIR"
    cmd_stop "$2"
    ;;
run)
    shift
    cmd_run "$@"
    ;;
*)
    die "usage: $0 start DIR [--monitors 1|2] | stop DIR | run [--monitors 1|2] [--keep] -- CMD..."
    ;;
esac
