#!/usr/bin/env bash
# Installs the Debian packages a job needs, and only those:
#   scripts/deps.sh          building and running the terminal (scripts/run.sh)
#   scripts/deps.sh --test   and everything the tests need (scripts/test.sh)
#   scripts/deps.sh --bench  and the benchmarks' xterm and valgrind (scripts/bench_*.sh)
#   scripts/deps.sh --icons  the SVG renderer and ImageMagick for data/make_icons.sh
#   scripts/deps.sh --windows  the 64-bit and 32-bit Windows cross-builds, their
#                            installers and their tests under Wine (scripts/build-windows.sh,
#                            scripts/test_windows_app.sh); wine32 comes from Debian's i386
#                            architecture, which is added to dpkg when it is not there yet
# Quick when everything is already there: only missing packages are fetched.
set -euo pipefail

RUN=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-multimedia-dev libqt6multimedia6 libx11-dev
  fonts-dejavu-core python3
)
TEST=(
  libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev
  clang libclang-rt-14-dev
  xvfb xdotool x11-utils imagemagick lrzsz xclip
  dbus-daemon at-spi2-core python3-pyatspi gir1.2-atspi-2.0 libglib2.0-bin
  clang-format dpkg-dev desktop-file-utils appstream lintian file man-db
  ser2net
)
BENCH=(xterm valgrind)
ICONS=(librsvg2-bin imagemagick)
# dpkg-dev unpacks Debian's Qt source for the Windows Qt build.
WINDOWS=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  wine wine64 wine32:i386 nsis dpkg-dev xz-utils
)

PACKAGES=("${RUN[@]}")
for arg in "$@"; do
  case "$arg" in
    --test) PACKAGES+=("${TEST[@]}") ;;
    --bench) PACKAGES+=("${TEST[@]}" "${BENCH[@]}") ;;
    --icons) PACKAGES=("${ICONS[@]}") ;;
    --windows) PACKAGES+=("${WINDOWS[@]}") ;;
    *) echo "usage: scripts/deps.sh [--test|--bench|--icons|--windows]" >&2; exit 2 ;;
  esac
done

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
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${SUDO[@]}" dpkg --add-architecture i386
fi
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
