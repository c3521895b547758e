#!/usr/bin/env bash
# Builds everything and runs every test: unit tests, the same under
# AddressSanitizer + UndefinedBehaviorSanitizer, the thread tests under
# ThreadSanitizer, a short smoke run of each fuzz target, the end-to-end
# tests against the real program under Xvfb, and the Windows build: engine
# tests and the installed program under Wine. Every build treats
# warnings as errors. The four build folders (build, build-asan, build-tsan,
# build-fuzz) are kept and reused, so a second run only rebuilds what changed.
# The end-to-end scripts all run even when one fails; the failures are listed
# together at the end, each with the folder that holds what it saw.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=$(scripts/jobs.sh)

scripts/deps.sh --test

step() { printf '\n=== %s ===\n' "$*"; }

step "code map names every source file; sources formatted as .clang-format says; engine layers"
scripts/check_code_map.sh
scripts/check_format.sh
scripts/check_layers.sh

step "build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_WERROR=ON -DVX_TESTS=ON >/dev/null
cmake --build build -j "$JOBS"

step "unit tests"
ctest --test-dir build --output-on-failure -j "$JOBS"

step "install, desktop entry, manual pages, Debian package"
scripts/check_package.sh build

step "simulated device tests; the Windows Qt build's apt source entries"
python3 -m unittest discover -s tools/simdevice
python3 scripts/test_apt_deb_src.py

step "unit tests under ASan+UBSan (debug build, invariant checks on)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVX_SANITIZE=ON -DVX_CHECK_INVARIANTS=ON \
  -DVX_BENCH=OFF -DVX_WERROR=ON -DVX_TESTS=ON >/dev/null
cmake --build build-asan -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$JOBS"

step "thread and ring tests under TSan"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_TSAN=ON -DVX_APP=OFF -DVX_BENCH=OFF \
  -DVX_WERROR=ON -DVX_TESTS=ON >/dev/null
cmake --build build-tsan -j "$JOBS" --target engine_tests
TSAN_OPTIONS="halt_on_error=1" build-tsan/engine_tests --gtest_filter='*Serial*:*Ring*:*Thread*'

step "fuzz smoke runs"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DVX_FUZZ=ON -DVX_SANITIZE=ON -DVX_APP=OFF -DVX_BENCH=OFF -DVX_WERROR=ON -DVX_TESTS=ON >/dev/null
cmake --build build-fuzz -j "$JOBS"
FUZZ_SECONDS=${FUZZ_SECONDS:-20}
for src in fuzz/*.cpp; do
  name=$(basename "$src" .cpp)
  corpus="build-fuzz/corpus-$name"
  mkdir -p "$corpus"
  [ -d "fuzz/seeds/$name" ] && cp -n fuzz/seeds/"$name"/* "$corpus"/ 2>/dev/null || true
  echo "--- $name (${FUZZ_SECONDS}s)"
  build-fuzz/"$name" -max_total_time="$FUZZ_SECONDS" -print_final_stats=1 "$corpus" 2>&1 | tail -n 4
done

step "engine and port layer tests for Windows, under Wine"
scripts/test_windows_engine.sh

step "end-to-end tests"
# Every script runs, whatever the others did; a failing one leaves its
# picture, its program's output and its files in its results folder.
shopt -s nullglob
RESULTS=$ROOT/build/e2e-results
rm -rf "$RESULTS"
failed=()
for t in tests/e2e/*.sh; do
  name=$(basename "$t" .sh)
  echo "--- $t"
  E2E_RESULTS="$RESULTS/$name" BUILD_DIR="$ROOT/build" bash "$t" || failed+=("$name")
done

step "Windows: zip and installer; the installed program under Wine"
scripts/test_windows_app.sh || failed+=("windows-app")

if [ ${#failed[@]} -gt 0 ]; then
  step "end-to-end failures: ${#failed[@]}"
  for name in "${failed[@]}"; do
    printf '%s: %s\n    %s\n' "$name" "$(cat "$RESULTS/$name/failure.txt" 2>/dev/null || echo "no failure recorded")" \
      "$RESULTS/$name"
  done
  exit 1
fi

step "all tests passed"
