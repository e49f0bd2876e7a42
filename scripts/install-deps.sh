#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build, run and test Tarvel.
set -euo pipefail

# What each is for:
#   build           cmake ninja-build g++ pkg-config, Qt (base, serial port)
#   tests           libgtest-dev libgmock-dev; qt6-qpa-plugins (offscreen);
#                   xvfb xauth dbus (the tray on a real X display);
#                   util-linux (setpriv: no right to set the clock);
#                   python3 (the sample streams' generator);
#                   tzdata (a real time zone); locales (a decimal-comma locale)
#   the window      fonts-dejavu-core fonts-liberation2 (the captions' metrics)
packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-serialport-dev qt6-qpa-plugins
  libgtest-dev libgmock-dev
  xvfb xauth dbus util-linux python3 tzdata locales
  fonts-dejavu-core fonts-liberation2
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
