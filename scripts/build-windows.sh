#!/usr/bin/env bash
# Builds the Windows programs from this Linux machine and packs them, 64-bit
# and 32-bit side by side:
#   build-windows/dist/Vexilon64-VERSION-win64.zip        unzip and run
#   build-windows/dist/Vexilon64-VERSION-win64-setup.exe  NSIS installer
#   build-windows/dist/Vexilon64-VERSION-win32.zip        the same for 32-bit Windows
#   build-windows/dist/Vexilon64-VERSION-win32-setup.exe
# Installs the packages it needs, builds a static Qt for each architecture
# once into a cache outside the tree (scripts/build_qt_windows.sh), then
# cross-builds vexilon64.exe and vexilon64-replay.exe against it.
#   scripts/build-windows.sh [x86_64] [i686]   both when none is named
#   BUILD_WIN   the build folder (default build-windows; one folder per
#               architecture inside it, the packages in dist/)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${BUILD_WIN:-$ROOT/build-windows}
JOBS=$(scripts/jobs.sh)
export VX_JOBS=$JOBS
ARCHS=("$@")
[ ${#ARCHS[@]} -gt 0 ] || ARCHS=(x86_64 i686)

scripts/deps.sh --windows

step() { printf '\n=== %s ===\n' "$*"; }
# Windows' own editors want CR LF.
crlf() { sed 's/\r*$/\r/' "$1" >"$2"; }

for arch in "${ARCHS[@]}"; do
  case "$arch" in
    x86_64) bits=64 nsis_target=amd64-unicode ;;
    i686) bits=32 nsis_target=x86-unicode ;;
    *) echo "build-windows.sh: unknown architecture '$arch' (x86_64 or i686)" >&2; exit 2 ;;
  esac
  step "Qt for $bits-bit Windows (built once, then taken from the cache)"
  QT=$(scripts/build_qt_windows.sh "$arch" | tail -n 1)
  echo "$QT"

  step "cross-build, $bits-bit"
  OUT=$BUILD/$arch
  cmake -S . -B "$OUT" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_PREFIX_PATH="$QT" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DVX_WERROR=ON -DVX_TESTS=OFF -DVX_BENCH=OFF >/dev/null
  cmake --build "$OUT" -j "$JOBS" --target vexilon64 vexilon64-replay

  step "zip and installer, $bits-bit"
  VERSION=$(sed -n 's/^#define VX_VERSION "\(.*\)"$/\1/p' "$OUT/generated/build_info.h")
  NAME=Vexilon64-$VERSION-win$bits
  DIST=$BUILD/dist
  STAGE=$DIST/$NAME
  rm -rf "$STAGE"
  mkdir -p "$STAGE/fonts" "$STAGE/licenses"
  for exe in vexilon64 vexilon64-replay; do
    "$arch-w64-mingw32-strip" -o "$STAGE/$exe.exe" "$OUT/$exe.exe"
  done
  cp /usr/share/fonts/truetype/dejavu/DejaVuSansMono*.ttf "$STAGE/fonts/"
  crlf data/windows/README.txt "$STAGE/README.txt"
  crlf data/copyright "$STAGE/LICENSE.txt"
  crlf "$QT/LICENSES/LGPL-3.0-only.txt" "$STAGE/licenses/Qt-LGPL-3.0.txt"
  crlf "$QT/LICENSES/GPL-3.0-only.txt" "$STAGE/licenses/Qt-GPL-3.0.txt"
  crlf /usr/share/doc/fonts-dejavu-core/copyright "$STAGE/licenses/DejaVu-fonts.txt"
  sed "s/@QT_VERSION@/$(dpkg-query -W -f='${Version}' qt6-base-dev)/g" data/windows/THIRD-PARTY.txt >"$DIST/third-party"
  crlf "$DIST/third-party" "$STAGE/THIRD-PARTY.txt"

  rm -f "$DIST/$NAME.zip" "$DIST/$NAME-setup.exe"
  (cd "$DIST" && python3 -m zipfile -c "$NAME.zip" "$NAME")
  makensis -V2 -DVERSION="$VERSION" -DSTAGE="$STAGE" -DICON="$ROOT/data/icons/vexilon64.ico" \
    -DBITS="$bits" -DTARGET="$nsis_target" -DOUTFILE="$DIST/$NAME-setup.exe" data/windows/installer.nsi
  ls -l "$DIST/$NAME.zip" "$DIST/$NAME-setup.exe"
done
