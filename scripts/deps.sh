#!/usr/bin/env bash
# Installs what Ondrala needs on Debian 12, for the path about to be taken.
# Usage: scripts/deps.sh            build and run in a desktop session
#        scripts/deps.sh --demo     also the headless demo (scripts/headless-demo.sh)
#        scripts/deps.sh --tests    also everything the tests need (the demo's and the KDE Plasma, GNOME Shell, Cinnamon and MATE lanes' included)
# Works as root (a fresh machine without sudo) or through sudo.
set -euo pipefail

build_and_run=(
    cmake g++ make pkg-config
    qt6-base-dev libxcb-ewmh-dev libxcb-res0-dev nlohmann-json3-dev libpng-dev libglib2.0-dev
    libxcb-screensaver0-dev  # keeps the X server's screen saver off while live
    qt6-websockets-dev       # follows OBS Studio through its WebSocket server
    libdbus-1-dev            # the tray item's own bus connection on the event loop's thread
    # Ondrala runs gio (opening the streaming app) and gsettings.
    libglib2.0-bin
    dbus-bin
)

# Every program the headless demo runs (scripts/headless-demo.sh, the virtual
# desktop of tests/pylib/ondrala_testing/virtual_desktop.py with two monitors, and the demo scenario
# of tests/e2e/live_desktop_e2e.py), by the package that provides it. Tools
# from essential packages (bash, coreutils, mawk, grep) are not listed.
demo=(
    xserver-xorg-core        # Xorg, the two-monitor X server (and its GLX module)
    xserver-xorg-video-dummy # the dummy video driver, outputs DUMMY0 and DUMMY1
    x11-xserver-utils        # xrandr: arranges the two outputs side by side
    x11-utils                # xprop, xwininfo: the desktop's readiness, windows and their frames
    dbus-daemon              # dbus-daemon: the private session bus
    xfwm4                    # xfwm4: the window manager
    xfdesktop4               # xfdesktop (and, through xfdesktop4-data, the pictures the demo shows)
    xfce4-panel              # xfce4-panel: the status area that hosts Ondrala's item
    xfconf                   # xfconfd (started by the bus) and xfconf-query: the desktop's settings
    libglib2.0-bin           # gdbus: the tray watcher and Ondrala's menu; gio: opens OBS Studio
    python3                  # python3: the demo's driver
    imagemagick              # import, convert, compare: the screenshots and their checks
    xterm                    # xterm: an application window to hide
    x11-apps                 # xlogo: two more application windows
    xdotool                  # xdotool: minimises one window as a user would
    util-linux               # unshare: keeps OBS Studio off the network
    obs-studio               # obs: the streaming app Go Live opens
    libgl1-mesa-dri          # software OpenGL for OBS Studio and the X server's GLX
)

tests=(
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    libc++-dev libc++abi-dev # the core built with clang and libc++ (scripts/portable-core-build.sh)
    googletest               # GoogleTest's sources, built there with libc++
    xvfb tumbler wmctrl
    libgtk-3-bin gsettings-desktop-schemas dconf-gsettings-backend dconf-cli
    tesseract-ocr tesseract-ocr-eng
    procps psmisc
    strace                   # the bench counts the processes Ondrala starts
    xfce4-notifyd            # the real notification daemon, silenced while live
    libnotify-bin            # notify-send: the notifications sent while live
    libxss1 python3-gi       # the screen saver's state (XScreenSaverQueryInfo) and a stand-in inhibit service
    ffmpeg                   # a local RTMP server that OBS Studio streams to while Ondrala follows it
    desktop-file-utils       # desktop-file-validate: the installed desktop entry and its actions
    nodejs npm               # node --check and ESLint (from the npm registry): the GNOME Shell extension
)

# The KDE Plasma lane (tests/pylib/ondrala_testing/plasma_desktop.py): a headless
# Plasma 5 session with two virtual outputs, by the package that provides it.
kde=(
    kwin-wayland             # kwin_wayland --virtual: the compositor, its Xwayland and the screen-saver service
    plasma-workspace         # plasmashell (tray watcher, notifications, evaluateScript), kded5, qdbus
    plasma-desktop           # the desktop shell package and its desktop containment
    qtwayland5               # plasmashell's Qt 5 wayland platform plugin
    qt6-wayland              # Ondrala's own Qt 6 wayland platform plugin
    kde-spectacle            # spectacle: screenshots of both outputs
    kwin-x11                 # kwin_x11: the X11 lane's window manager
    gir1.2-gtk-3.0           # a native Wayland window of the user's (GTK 3 through python3-gi)
    libkf5screen-bin         # kscreen-doctor: changes the primary output while live
)

# The GNOME Shell lane (tests/pylib/ondrala_testing/gnome_desktop.py): a
# headless GNOME Shell 43 session on Wayland with two virtual monitors, by the
# package that provides it.
gnome=(
    gnome-shell                            # gnome-shell --headless: the compositor and top bar (mutter, gjs's library, dconf, the GTK 3 bindings)
    xwayland                               # Xwayland: the shell's X display, for X11 programs such as xterm
    gnome-shell-extension-appindicator     # ubuntu-appindicators@ubuntu.com: the tray host for status items
    gnome-shell-extension-desktop-icons-ng # ding@rastersoft.com: the icons of ~/Desktop
    gnome-session-bin                      # gnome-session --builtin: org.gnome.SessionManager, the idle inhibitor
    gjs                                    # gjs -m: loads the window-control extension's ES module variant (GNOME 45 and later)
    at-spi2-core                           # the accessibility bus: the tray test reads the notice window's words there
)

# The Cinnamon and MATE lanes (tests/pylib/ondrala_testing/mint_desktop.py):
# headless Cinnamon and MATE sessions on an Xorg dummy server with two outputs.
mint=(
    cinnamon                 # cinnamon-session, cinnamon (muffin), nemo-desktop, csd-*: nothing smaller installs
    xapp-sn-watcher          # org.kde.StatusNotifierWatcher for Cinnamon's panel (a Recommends of libxapp1)
    marco                    # MATE's window manager
    mate-panel               # the panel and its notification area (both an XEmbed tray and an SNI host)
    caja                     # draws MATE's desktop icons (and its pictures)
    mate-notification-daemon # org.freedesktop.Notifications, silenced while live
    mate-screensaver         # org.mate.ScreenSaver, whose Inhibit Ondrala holds
    mate-session-manager     # mate-session: org.gnome.SessionManager and its idle inhibitor
    mate-settings-daemon     # the background plugin, the session's required component
    # mate-screensaver's and mate-session-manager's dependency, at the version
    # libdbus-1-dev takes libdbus-1-3 and dbus to (not pinned to the dbus the
    # machine came with: that install cannot be resolved).
    dbus-x11
)

packages=("${build_and_run[@]}")
case "${1:-}" in
"") ;;
--demo) packages+=("${demo[@]}") ;;
--tests) packages+=("${demo[@]}" "${tests[@]}" "${kde[@]}" "${gnome[@]}" "${mint[@]}") ;;
*)
    echo "usage: $0 [--demo | --tests]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
    [[ " ${missing[*]} " == *" $p "* ]] && continue
    # Some builds of Node.js (NodeSource's) carry npm and conflict with
    # Debian's npm package: the command is what the tests need.
    [[ $p == npm ]] && command -v npm >/dev/null && continue
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
    exit 0
fi

sudo=()
if ((EUID != 0)); then
    if ! command -v sudo >/dev/null; then
        echo "deps: these packages are missing: ${missing[*]}" >&2
        echo "deps: install them as root (apt-get install ${missing[*]}), or install sudo" >&2
        exit 1
    fi
    sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
