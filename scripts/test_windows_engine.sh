#!/usr/bin/env bash
# The engine and its unit tests built for Windows with MinGW-w64 and run
# under Wine, headless: the same tests as on Linux where they make sense
# there, and the Win32 port layer against a pseudo-terminal that Wine maps
# to a COM name. Both architectures by default: 64-bit in a 64-bit Wine
# prefix, 32-bit in a 32-bit one (Windows without WoW64, the old laptop's).
# The Wine prefix lives inside the build folder (never ~/.wine), so
# parallel runs do not collide.
#   scripts/test_windows_engine.sh [x86_64] [i686]
#   BUILD_DIR   build folder stem (default build-win-engine; -ARCH is appended)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
STEM=${BUILD_DIR:-$ROOT/build-win-engine}
JOBS=$(scripts/jobs.sh)
ARCHS=("$@")
[ ${#ARCHS[@]} -gt 0 ] || ARCHS=(x86_64 i686)

scripts/deps.sh --windows
[ -d /usr/src/googletest ] || { echo "test_windows_engine.sh: no /usr/src/googletest (scripts/deps.sh --test)" >&2; exit 1; }

for arch in "${ARCHS[@]}"; do
  BUILD=$STEM-$arch
  started=$(date +%s)
  # Static, so the test program needs no MinGW DLLs beside it.
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_APP=OFF -DVX_BENCH=OFF -DVX_TESTS=ON -DVX_WERROR=ON \
    -DVX_GTEST_SOURCE=/usr/src/googletest -DCMAKE_EXE_LINKER_FLAGS=-static >/dev/null
  cmake --build "$BUILD" -j "$JOBS" --target engine_tests
  built=$(date +%s)

  (
    export WINEPREFIX="$BUILD/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    [ "$arch" = i686 ] && export WINEARCH=win32
    unset DISPLAY WAYLAND_DISPLAY
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wineboot -i >/dev/null 2>&1
      wineserver -w
    fi
    python3 tests/wine/run_with_com_port.py --com COM5 --com COM12 --link COM7 -- \
      timeout 600 wine "$BUILD/engine_tests.exe" --gtest_brief=1
    wineserver -k 2>/dev/null || true
  )
  echo "windows engine tests ($arch): build $((built - started)) s, run $(($(date +%s) - built)) s"
done
