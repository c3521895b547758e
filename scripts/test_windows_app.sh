#!/usr/bin/env bash
# The Windows programs under Wine on Xvfb: builds the zips and installers
# (scripts/build-windows.sh), installs both installers silently, side by
# side, into one fresh 64-bit Wine prefix inside the Windows build folder
# (never ~/.wine, so runs side by side do not meet): the 64-bit program
# into Program Files, the 32-bit one into Program Files (x86) through
# WoW64, as on 64-bit Windows. Maps COM5 to the test devices' ptys, runs
# tests/windows/*.sh against each installed program and uninstalls both.
#   scripts/test_windows_app.sh [x86_64] [i686]   both when none is named
#   BUILD_WIN    the Windows build folder (default build-windows)
#   LINUX_BUILD  a Linux build with vexilon64-replay (default build; built
#                when missing), the reference for the screen's pixels
#   VX_WIN_NO_BUILD=1  test the zips and installers already built
#   VX_WIN_TESTS       the tests to run (default tests/windows/*.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${BUILD_WIN:-$ROOT/build-windows}
LINUX_BUILD=${LINUX_BUILD:-$ROOT/build}
ARCHS=("$@")
[ ${#ARCHS[@]} -gt 0 ] || ARCHS=(x86_64 i686)

scripts/deps.sh --test --windows
[ -n "${VX_WIN_NO_BUILD:-}" ] || scripts/build-windows.sh "${ARCHS[@]}"
if [ ! -x "$LINUX_BUILD/vexilon64-replay" ]; then
  cmake -S . -B "$LINUX_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_WERROR=ON >/dev/null
  cmake --build "$LINUX_BUILD" -j "$(scripts/jobs.sh)" --target vexilon64-replay
fi
export LINUX_REPLAY=$LINUX_BUILD/vexilon64-replay
# The tests' own small Windows program (one for both widths: the prefix is
# 64-bit).
export WIN_HELPER=$BUILD/wine_helper.exe
x86_64-w64-mingw32-g++ -std=c++20 -O1 -Wall -Wextra -Werror -static -o "$WIN_HELPER" tests/windows/wine_helper.cpp

step() { printf '\n=== %s ===\n' "$*"; }
failed() { echo "FAIL: $*" >&2; exit 1; }
ms_since() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }

PREFIX=$(mktemp -d "$BUILD/wine-test.XXXXXX")
export WINEPREFIX=$PREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$PREFIX"
}
trap cleanup EXIT

step "Wine prefix, COM5"
start=$(date +%s%N)
wineboot -i >/dev/null 2>&1
wineserver -w
echo "prefix made in $(ms_since "$start") ms"
export COM_LINK=$PREFIX/com5-line
ln -sfn /dev/null "$COM_LINK"
wine reg add 'HKLM\Software\Wine\Ports' /v COM5 /t REG_SZ /d "$COM_LINK" /f >/dev/null
# The server reads the port map when it starts.
wineserver -k
wineserver -w

# Per architecture: the installed folder (Windows and Linux paths), the
# Start-menu entry and the registry view 64-bit Windows keeps for programs
# of that width, where the uninstall entry is (`wine reg` alone is the
# 32-bit one once wine32 is there).
KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vexilon64'
MENU="$PREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vexilon64"
layout() {
  case "$1" in
    x86_64)
      BITS=64 WIN_DIR='C:\Program Files\Vexilon64' DIR="$PREFIX/drive_c/Program Files/Vexilon64"
      LINK="$MENU/Vexilon64.lnk" VIEW=/reg:64 ;;
    i686)
      BITS=32 WIN_DIR='C:\Program Files (x86)\Vexilon64' DIR="$PREFIX/drive_c/Program Files (x86)/Vexilon64"
      LINK="$MENU/Vexilon64 (32-bit).lnk" VIEW=/reg:32 ;;
  esac
}

for arch in "${ARCHS[@]}"; do
  layout "$arch"
  step "installer, $BITS-bit"
  setup=$(ls "$BUILD"/dist/Vexilon64-*-win$BITS-setup.exe)
  wine "$setup" /S
  wineserver -w
  for f in vexilon64.exe vexilon64-replay.exe uninstall.exe fonts/DejaVuSansMono.ttf README.txt LICENSE.txt; do
    [ -f "$DIR/$f" ] || failed "the $BITS-bit installer did not install $f into $DIR"
  done
  [ -f "$LINK" ] || failed "no Start-menu entry at $LINK"
  wine reg query "$KEY" /v UninstallString "$VIEW" | grep -qF "$WIN_DIR\\uninstall.exe" ||
    failed "no uninstall entry at $KEY ($VIEW) for $WIN_DIR"
  # README.txt is plain text with CR LF line ends, no Markdown.
  ! grep -qE '^#|```|\]\(' "$DIR/README.txt" || failed "README.txt holds Markdown"
  [ "$(grep -c $'\r$' "$DIR/README.txt")" = "$(wc -l <"$DIR/README.txt")" ] || failed "README.txt has lines without CR LF"
  echo "installer, $BITS-bit: ok"
done
wineserver -k
wineserver -w

for arch in "${ARCHS[@]}"; do
  layout "$arch"
  export WIN_APP="$WIN_DIR\\vexilon64.exe"
  # Start-up: a Windows start of the installed program answering --version.
  start=$(date +%s%N)
  wine "$WIN_APP" --version
  echo "--version ($BITS-bit) under Wine in $(ms_since "$start") ms"
  wineserver -k
  wineserver -w
  # A Wine step that fails once is run again, and says so; a second failure
  # fails the run.
  for t in ${VX_WIN_TESTS:-tests/windows/*.sh}; do
    step "$t, $BITS-bit"
    if ! BUILD_DIR="$BUILD/$arch" bash "$t"; then
      echo "--- $t ($BITS-bit) failed once; running it again"
      wineserver -k 2>/dev/null || true
      BUILD_DIR="$BUILD/$arch" bash "$t"
    fi
  done
done

# The 32-bit program goes first: the 64-bit one stays whole beside it.
for arch in $(printf '%s\n' "${ARCHS[@]}" | sort); do
  layout "$arch"
  step "uninstaller, $BITS-bit"
  wine "$WIN_DIR\\uninstall.exe" /S
  # The uninstaller runs from a copy of itself and returns at once.
  for _ in $(seq 100); do
    [ -e "$DIR/vexilon64.exe" ] || break
    sleep 0.2
  done
  [ ! -e "$DIR/vexilon64.exe" ] || failed "the $BITS-bit uninstaller left the program"
  [ ! -e "$LINK" ] || failed "the $BITS-bit uninstaller left the Start-menu entry"
  ! wine reg query "$KEY" "$VIEW" >/dev/null 2>&1 || failed "the $BITS-bit uninstaller left its uninstall entry"
  for other in "${ARCHS[@]}"; do
    [ "$other" != "$arch" ] || continue
    (layout "$other"; [ ! -e "$DIR/uninstall.exe" ] || [ -e "$DIR/vexilon64.exe" ]) ||
      failed "uninstalling the $BITS-bit program removed the other one"
  done
  echo "uninstaller, $BITS-bit: ok"
done

# On 32-bit Windows (a 32-bit prefix, no WoW64) the 32-bit installer puts
# the program in the one Program Files, and it starts there.
if [[ " ${ARCHS[*]} " == *" i686 "* ]]; then
  step "32-bit installer on 32-bit Windows"
  wineserver -k
  wineserver -w
  export WINEPREFIX=$PREFIX/win32 WINEARCH=win32
  wineboot -i >/dev/null 2>&1
  wineserver -w
  wine "$(ls "$BUILD"/dist/Vexilon64-*-win32-setup.exe)" /S
  wineserver -w
  dir="$WINEPREFIX/drive_c/Program Files/Vexilon64"
  [ -f "$dir/vexilon64.exe" ] || failed "the 32-bit installer did not install into $dir"
  wine reg query "$KEY" /v UninstallString | grep -qF 'C:\Program Files\Vexilon64\uninstall.exe' ||
    failed "no uninstall entry on 32-bit Windows"
  [ "$(wine 'C:\Program Files\Vexilon64\vexilon64.exe' --version | tr -d '\r')" = "vexilon64 $(sed -n 's/^#define VX_VERSION "\(.*\)"$/\1/p' "$BUILD/i686/generated/build_info.h")" ] ||
    failed "the program installed on 32-bit Windows does not start"
  wine 'C:\Program Files\Vexilon64\uninstall.exe' /S
  for _ in $(seq 100); do
    [ -e "$dir/vexilon64.exe" ] || break
    sleep 0.2
  done
  [ ! -e "$dir/vexilon64.exe" ] || failed "the uninstaller left the program on 32-bit Windows"
  wineserver -k
  echo "32-bit Windows: ok"
fi
step "Windows program tests passed"
