#!/usr/bin/env bash
# A long stream of text, escape sequences and graphics commands fed at full
# speed through a pty, into several windows at once, each on its own X
# server: every window's screen area must end equal to the replay tool's
# picture of the same bytes. Once in a few runs under such load the screen
# stayed black but for the cursor while the text model was right.
#   ROUNDS (2) rounds of PARALLEL (5) windows; STREAM names the bytes
#   (default: a stream made here by the bench stream generator).
# Prints "runs N, equal M"; fails when any run differs.
set -euo pipefail
: "${BUILD_DIR:?BUILD_DIR must name the build directory}"
HERE=$(cd "$(dirname "$0")" && pwd)

# One window: its own X server, device and program.
if [ "${1:-}" = "--one" ]; then
  stream=$2 expected=$3 shot=$4
  source "$HERE/lib.bash"
  # The differing picture is kept for the report.
  fail() {
    echo "FAIL: $*" >&2
    [ ! -f "$WORK/screen.png" ] || cp "$WORK/screen.png" "$shot"
    exit 1
  }
  start_x
  start_feeder "$stream" --delay 0.3
  start_app "$DEVICE:115200"
  wait_window "Graphical VT Terminal"
  wait_screen_equals "$expected" "${SETTLE_SECONDS:-30}"
  exit 0
fi

ROUNDS=${ROUNDS:-2}
PARALLEL=${PARALLEL:-5}
work=$(mktemp -d /tmp/vx-load.XXXXXX)
trap 'rm -rf "$work"' EXIT

stream=${STREAM:-}
if [ -z "$stream" ]; then
  stream=$work/stream.bin
  python3 "$HERE/backlog_stream.py" "$stream"
fi
"$BUILD_DIR/vexilon64-replay" --png "$work/expected.png" "$stream"

runs=0 equal=0
for ((round = 1; round <= ROUNDS; round++)); do
  pids=()
  for ((w = 1; w <= PARALLEL; w++)); do
    bash "$0" --one "$stream" "$work/expected.png" "$work/differs-$round-$w.png" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do
    runs=$((runs + 1))
    if wait "$pid"; then equal=$((equal + 1)); fi
  done
done
echo "runs $runs, equal $equal"
if [ "$equal" -ne "$runs" ]; then
  mkdir -p /tmp/vx-e2e-screen-under-load
  cp "$work"/differs-*.png /tmp/vx-e2e-screen-under-load/ 2>/dev/null || true
  echo "FAIL: $((runs - equal)) of $runs screens differ from the replay (kept in /tmp/vx-e2e-screen-under-load)" >&2
  exit 1
fi
echo "screen_under_load: ok"
