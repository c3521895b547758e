#!/usr/bin/env bash
# The longer run of tests/e2e/screen_under_load.sh: ROUNDS (10) rounds of
# PARALLEL (5) windows at once, each fed a stream at full speed through a
# pty, every screen compared with the replay tool's picture.
#   scripts/soak_screen.sh [BUILD_DIR] [STREAM]
# Without STREAM the test's own backlog stream is used.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=$(realpath -m "${1:-$ROOT/build}")
[ -z "${2:-}" ] || export STREAM=$(realpath "$2")
export ROUNDS=${ROUNDS:-10} PARALLEL=${PARALLEL:-5}
cmake --build "$BUILD_DIR" --target vexilon64 vexilon64-replay >/dev/null
bash "$ROOT/tests/e2e/screen_under_load.sh"
