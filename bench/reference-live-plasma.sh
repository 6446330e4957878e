#!/usr/bin/env bash
# The least a streamer's own script does on KDE Plasma for the pictures
# Ondrala changes going live, with Plasma's own scripting and nothing
# recorded: the yardstick for the settings part of Ondrala's steps in
# bench/lane-bench.py.
#
#   reference-live-plasma.sh minimal-live PICTURE
#       PICTURE (Ondrala's backdrop: a picture of the colour) stretched on
#       every desktop of the current activity
#   reference-live-plasma.sh minimal-restore PICTURE...
#       the Nth PICTURE back on the Nth desktop (by Plasma's screen number),
#       with Plasma's default fill (scaled and cropped)
#
# One evaluateScript call to plasmashell each, which sets the wallpaper
# plugin, Image and FillMode of every desktop: what Ondrala writes there
# (platform/linux/desktop/kde/PlasmaPictures.cpp). The icons are left alone:
# Ondrala covers them with a window of its own, not a Plasma setting. The
# call's method return is the bench's stamp.
set -euo pipefail

# Plasma 6 comes with Qt 6's qdbus; Plasma 5's is Qt 5's, behind qtchooser.
if [[ ${KDE_SESSION_VERSION:-5} == 6 ]]; then
    qdbus=(/usr/bin/qdbus6)
else
    qdbus=(env QT_SELECT=qt5 /usr/bin/qdbus)
fi

# JSON string of a file's URL (the paths here hold no quotes or backslashes).
url() {
    printf '"file://%s"' "$1"
}

evaluate() {
    "${qdbus[@]}" org.kde.plasmashell /PlasmaShell org.kde.PlasmaShell.evaluateScript "$1" >/dev/null
}

minimal_live() {
    evaluate "var ds = desktopsForActivity(currentActivity());
for (var i = 0; i < ds.length; i++) {
    var d = ds[i];
    d.wallpaperPlugin = 'org.kde.image';
    d.currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];
    d.writeConfig('Image', $(url "$1"));
    d.writeConfig('FillMode', 0);
}"
}

minimal_restore() {
    local pictures=() picture
    for picture in "$@"; do pictures+=("$(url "$picture")"); done
    local list
    list=$(IFS=,; echo "${pictures[*]}")
    evaluate "var pictures = [$list], ds = desktopsForActivity(currentActivity());
for (var i = 0; i < ds.length; i++) {
    var d = ds[i];
    if (d.screen < 0 || d.screen >= pictures.length) continue;
    d.wallpaperPlugin = 'org.kde.image';
    d.currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];
    d.writeConfig('Image', pictures[d.screen]);
    d.writeConfig('FillMode', 2);
}"
}

case ${1:-} in
minimal-live) shift && minimal_live "$@" ;;
minimal-restore) shift && minimal_restore "$@" ;;
*)
    echo "usage: $0 minimal-live PICTURE | minimal-restore PICTURE..." >&2
    exit 2
    ;;
esac
