#!/usr/bin/env bash
# The Windows program under Wine on Xvfb: builds the zip and the installer
# (scripts/build-windows.sh), installs the installer silently into a fresh
# Wine prefix inside the Windows build folder (never ~/.wine, so runs side by
# side do not meet), maps COM5 to the test devices' ptys, runs
# tests/windows/*.sh against the installed program and uninstalls it.
#   BUILD_WIN    the Windows build folder (default build-windows)
#   LINUX_BUILD  a Linux build with vexilon64-replay (default build; built
#                when missing), the reference for the screen's pixels
#   VX_WIN_NO_BUILD=1  test the zip and installer already built
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${BUILD_WIN:-$ROOT/build-windows}
LINUX_BUILD=${LINUX_BUILD:-$ROOT/build}

scripts/deps.sh --test --windows
[ -n "${VX_WIN_NO_BUILD:-}" ] || scripts/build-windows.sh
if [ ! -x "$LINUX_BUILD/vexilon64-replay" ]; then
  cmake -S . -B "$LINUX_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_WERROR=ON >/dev/null
  cmake --build "$LINUX_BUILD" -j "$(scripts/jobs.sh)" --target vexilon64-replay
fi
export LINUX_REPLAY=$LINUX_BUILD/vexilon64-replay

step() { printf '\n=== %s ===\n' "$*"; }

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
echo "prefix made in $(( ($(date +%s%N) - start) / 1000000 )) ms"
export COM_LINK=$PREFIX/com5-line
ln -sfn /dev/null "$COM_LINK"
wine reg add 'HKLM\Software\Wine\Ports' /v COM5 /t REG_SZ /d "$COM_LINK" /f >/dev/null
# The server reads the port map when it starts.
wineserver -k
wineserver -w

step "installer"
setup=$(ls "$BUILD"/dist/Vexilon64-*-win64-setup.exe)
wine "$setup" /S
wineserver -w
installed="$PREFIX/drive_c/Program Files/Vexilon64"
for f in vexilon64.exe vexilon64-replay.exe uninstall.exe fonts/DejaVuSansMono.ttf README.txt LICENSE.txt; do
  [ -f "$installed/$f" ] || { echo "FAIL: the installer did not install $f" >&2; exit 1; }
done
menu="$PREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vexilon64/Vexilon64.lnk"
[ -f "$menu" ] || { echo "FAIL: no Start-menu entry at $menu" >&2; exit 1; }
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vexilon64' /v UninstallString >/dev/null ||
  { echo "FAIL: no uninstall entry" >&2; exit 1; }
export WIN_APP='C:\Program Files\Vexilon64\vexilon64.exe'
# Start-up: a Windows start of the installed program answering --version.
start=$(date +%s%N)
wine "$WIN_APP" --version
echo "--version under Wine in $(( ($(date +%s%N) - start) / 1000000 )) ms"
echo "installer: ok"
wineserver -k
wineserver -w

# A Wine step that fails once is run again, and says so; a second failure
# fails the run.
for t in tests/windows/*.sh; do
  step "$t"
  if ! BUILD_DIR="$BUILD" bash "$t"; then
    echo "--- $t failed once; running it again"
    wineserver -k 2>/dev/null || true
    BUILD_DIR="$BUILD" bash "$t"
  fi
done

step "uninstaller"
wine "C:\\Program Files\\Vexilon64\\uninstall.exe" /S
# The uninstaller runs from a copy of itself and returns at once.
for _ in $(seq 100); do
  [ -e "$installed/vexilon64.exe" ] || break
  sleep 0.2
done
[ ! -e "$installed/vexilon64.exe" ] || { echo "FAIL: the uninstaller left the program" >&2; exit 1; }
[ ! -e "$menu" ] || { echo "FAIL: the uninstaller left the Start-menu entry" >&2; exit 1; }
echo "uninstaller: ok"
step "Windows program tests passed"
