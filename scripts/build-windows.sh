#!/usr/bin/env bash
# Builds the 64-bit Windows programs from this Linux machine and packs them:
#   build-windows/dist/Vexilon64-VERSION-win64.zip        unzip and run
#   build-windows/dist/Vexilon64-VERSION-win64-setup.exe  NSIS installer
# Installs the packages it needs, builds a static Qt for Windows once into
# a cache outside the tree (scripts/build_qt_windows.sh), then cross-builds
# vexilon64.exe and vexilon64-replay.exe against it.
#   BUILD_WIN   the build folder (default build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${BUILD_WIN:-$ROOT/build-windows}
JOBS=$(scripts/jobs.sh)
export VX_JOBS=$JOBS

scripts/deps.sh --windows

step() { printf '\n=== %s ===\n' "$*"; }

step "Qt for Windows (built once, then taken from the cache)"
QT=$(scripts/build_qt_windows.sh | tail -n 1)
echo "$QT"

step "cross-build"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_PREFIX_PATH="$QT" -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DVX_WERROR=ON -DVX_TESTS=OFF -DVX_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target vexilon64 vexilon64-replay

step "zip and installer"
VERSION=$(sed -n 's/^#define VX_VERSION "\(.*\)"$/\1/p' "$BUILD/generated/build_info.h")
NAME=Vexilon64-$VERSION-win64
DIST=$BUILD/dist
STAGE=$DIST/$NAME
rm -rf "$STAGE"
mkdir -p "$STAGE/fonts" "$STAGE/licenses"
for exe in vexilon64 vexilon64-replay; do
  x86_64-w64-mingw32-strip -o "$STAGE/$exe.exe" "$BUILD/$exe.exe"
done
cp /usr/share/fonts/truetype/dejavu/DejaVuSansMono*.ttf "$STAGE/fonts/"
# Windows' own editors want CR LF.
crlf() { sed 's/\r*$/\r/' "$1" >"$2"; }
crlf README.md "$STAGE/README.txt"
crlf data/copyright "$STAGE/LICENSE.txt"
QT_SRC=$(dirname "$QT")/work-$(basename "$QT" | sed 's/^qt-mingw-//')/src/tree
crlf "$QT_SRC/LICENSES/LGPL-3.0-only.txt" "$STAGE/licenses/Qt-LGPL-3.0.txt"
crlf "$QT_SRC/LICENSES/GPL-3.0-only.txt" "$STAGE/licenses/Qt-GPL-3.0.txt"
crlf /usr/share/doc/fonts-dejavu-core/copyright "$STAGE/licenses/DejaVu-fonts.txt"
sed "s/@QT_VERSION@/$(dpkg-query -W -f='${Version}' qt6-base-dev)/g" data/windows/THIRD-PARTY.txt >"$DIST/third-party"
crlf "$DIST/third-party" "$STAGE/THIRD-PARTY.txt"

rm -f "$DIST/$NAME.zip" "$DIST/$NAME-setup.exe"
(cd "$DIST" && python3 -m zipfile -c "$NAME.zip" "$NAME")
makensis -V2 -DVERSION="$VERSION" -DSTAGE="$STAGE" -DICON="$ROOT/data/icons/vexilon64.ico" \
  -DOUTFILE="$DIST/$NAME-setup.exe" data/windows/installer.nsi
ls -l "$DIST/$NAME.zip" "$DIST/$NAME-setup.exe"
