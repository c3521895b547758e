#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need.
# Quick when everything is already there: only missing packages are fetched.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-multimedia-dev libqt6multimedia6
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  libvterm-dev
  fonts-dejavu-core
  xvfb xdotool x11-utils imagemagick xterm
  socat lrzsz python3 xclip
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
else
  SUDO=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
