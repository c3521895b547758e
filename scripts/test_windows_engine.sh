#!/usr/bin/env bash
# The engine and its unit tests built for 64-bit Windows with MinGW-w64 and
# run under Wine, headless: the same tests as on Linux where they make sense
# there, and the Win32 port layer against a pseudo-terminal that Wine maps
# to a COM name. The Wine prefix lives inside the build folder (never
# ~/.wine), so parallel runs do not collide.
#   BUILD_DIR   build folder (default build-win-engine)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${BUILD_DIR:-$ROOT/build-win-engine}
JOBS=$(scripts/jobs.sh)

# Only missing packages are fetched, as scripts/deps.sh does.
PACKAGES=(cmake ninja-build python3 googletest g++-mingw-w64-x86-64-posix wine wine64)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=(); [ "$(id -u)" -eq 0 ] || SUDO=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${SUDO[@]}" apt-get update -qq
  "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

started=$(date +%s)
# Static, so the test program needs no MinGW DLLs beside it.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_APP=OFF -DVX_BENCH=OFF -DVX_TESTS=ON -DVX_WERROR=ON \
  -DVX_GTEST_SOURCE=/usr/src/googletest -DCMAKE_EXE_LINKER_FLAGS=-static >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target engine_tests
built=$(date +%s)

export WINEPREFIX="$BUILD/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi

python3 tests/wine/run_with_com_port.py --com COM5 --com COM12 -- \
  timeout 600 wine "$BUILD/engine_tests.exe" --gtest_brief=1
wineserver -k 2>/dev/null || true
echo "windows engine tests: build $((built - started)) s, run $(($(date +%s) - built)) s"
