#!/usr/bin/env bash
# Who draws the root picture in the headless MATE lane, and when (caja and
# mate-settings-daemon both may; see README, "MATE"). Start it, then the
# lane (`ctest -R mint_e2e_mate`): it follows the
# next session the runner makes and, four times a second until it ends, logs
# one pixel of the first output, the root pixmap (_XROOTPMAP_ID), caja's
# desktop window and the two settings; the session bus beside it.
#
#   bash tests/trials/mate-root-spy.sh [LOG]     (default /tmp/mate-root-spy.log)
# Needs xprop, ImageMagick's import and convert, dbus-monitor.
set -uo pipefail
log=${1:-/tmp/mate-root-spy.log}

before=$(ls -d /tmp/ondrala-mint.* 2>/dev/null | sort)
while :; do
    session=$(comm -13 <(echo "$before") <(ls -d /tmp/ondrala-mint.* 2>/dev/null | sort) | head -1)
    [[ -n $session && -s $session/env ]] && break
    sleep 0.2
done
# shellcheck disable=SC1091 # the session's DISPLAY and bus, written by the runner
. "$session/env"
dbus-monitor --session >"$log.dbus" 2>&1 &
monitor=$!
trap 'kill $monitor 2>/dev/null' EXIT
shot=$(mktemp --suffix=.png)
while [[ -d $session ]]; do
    import -window root "$shot" 2>/dev/null
    printf '%s pixel=%s root=%s caja=%s icons=%s picture=%s\n' "$(date +%T.%N | cut -c1-12)" \
        "$(convert "$shot" -format '%[pixel:p{700,600}]' info: 2>/dev/null)" \
        "$(xprop -root _XROOTPMAP_ID 2>/dev/null | awk '{print $NF}')" \
        "$(xprop -root CAJA_DESKTOP_WINDOW_ID 2>/dev/null | awk '{print $NF}')" \
        "$(gsettings get org.mate.background show-desktop-icons 2>/dev/null)" \
        "$(gsettings get org.mate.background picture-filename 2>/dev/null)" >>"$log"
    sleep 0.25
done
rm -f "$shot"
