#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the shell need.
# Run as root (or with sudo available). Packages that are already present are left alone.
#
#   scripts/install-deps.sh            the packages of the Linux build
#   scripts/install-deps.sh --windows  the cross tools and Wine of the Windows build instead
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang-format
  libgtk-3-dev libwebkit2gtk-4.1-dev libsecret-1-dev libcurl4-openssl-dev libssl-dev
  nlohmann-json3-dev libbrotli-dev brotli libicu-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev openssl nodejs
  clang libclang-rt-14-dev clang-16 libclang-rt-16-dev
  # display, window manager, keyring and namespaces for the end-to-end tests
  xvfb xauth openbox x11-utils wmctrl xdotool imagemagick dbus dbus-x11 gnome-keyring iproute2 util-linux
  # fonts: Persian and Latin text of the offline page
  fonts-noto-core fonts-noto-color-emoji fonts-dejavu-core
  # the sign-out watcher's cost measurement (bench/watcher-cost.sh)
  strace
  # speech: the real speech program for one end-to-end check
  speech-dispatcher speech-dispatcher-espeak-ng espeak-ng
  # media codecs that WebKitGTK's recommended packages bring (H.264, AAC and the rest), and the
  # spelling dictionaries the web view checks with
  gstreamer1.0-libav gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  hunspell-en-us libenchant-2-2
  # input for the end-to-end tests: keys, clicks and drags
  xdotool
)

if [ "${1:-}" = "--windows" ]; then
  packages=(
    cmake ninja-build
    # the posix-threads compiler (std::thread), binutils with windres
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    # GoogleTest's sources, built with the cross compiler; nlohmann-json is header-only
    googletest nlohmann-json3-dev
    # the tests run under Wine
    wine wine64
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
