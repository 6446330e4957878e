#!/usr/bin/env bash
# Installs what Ondrala needs to build, run and test on Debian 12.
# Usage: scripts/deps.sh            build and run
#        scripts/deps.sh --tests    also everything the tests need
set -euo pipefail

build_and_run=(
    cmake g++ make pkg-config
    qt6-base-dev libxcb-ewmh-dev libxcb-res0-dev nlohmann-json3-dev libpng-dev libglib2.0-dev
    libglib2.0-bin dbus-bin
)
tests=(
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    xvfb xserver-xorg-core xserver-xorg-video-dummy
    xfwm4 xfdesktop4 xfconf xfce4-panel tumbler dbus-daemon
    x11-utils x11-xserver-utils xdotool wmctrl imagemagick xterm x11-apps
    libgtk-3-bin gsettings-desktop-schemas dconf-gsettings-backend dconf-cli
    libgl1-mesa-dri obs-studio tesseract-ocr tesseract-ocr-eng
    util-linux procps psmisc python3
)

packages=("${build_and_run[@]}")
if [[ "${1:-}" == "--tests" ]]; then
    packages+=("${tests[@]}")
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
    exit 0
fi

sudo=""
if ((EUID != 0)); then
    sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
