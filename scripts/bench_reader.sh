#!/usr/bin/env bash
# What screen readers cost the window: the same stream through a pty (text
# lines at full speed, and the same paced at 115,200 bytes/s), with no
# accessibility bus, with the bus switched on but no client, and with an
# AT-SPI client listening to every announcement (tests/e2e/a11y.py listen).
# For each: wall time until the window answers the cursor query behind the
# stream, the window's CPU seconds for it, and its idle CPU seconds over the
# feeder's idle pause before the stream. A benchmark, not a test: it prints
# medians and never fails on speed.
#   scripts/bench_reader.sh [BUILD_DIR]        (default: build)
# Environment: REPS (3), FULL_BYTES (5000000), RATE_BYTES (1000000).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
[ "${1:-}" = "--one" ] || export BUILD_DIR=$(realpath -m "${1:-$ROOT/build}")
REPS=${REPS:-3}
FULL_BYTES=${FULL_BYTES:-5000000}
RATE_BYTES=${RATE_BYTES:-1000000}
FEED=$ROOT/bench/window_feed.py

source "$ROOT/tests/e2e/lib.bash"

# One run in its own X server and, but for "off", its own D-Bus session:
#   bench_reader.sh --one MODE DATA RATE OUT
if [ "${1:-}" = "--one" ]; then
  mode=$2 data=$3 rate=$4 out=$5
  start_x
  x_pid=${PIDS[-1]}
  [ "$mode" = off ] || start_a11y
  [ "$mode" != listening ] || listen_a11y "$WORK/told.jsonl"
  spawn python3 "$FEED" pty --data "$data" --rate "$rate" --pid-file "$WORK/app.pid" --x-pid "$x_pid" --out "$out" \
    >"$WORK/path"
  wait_until 10 test -s "$WORK/path" || fail "the feeder did not start"
  spawn "$BUILD_DIR/vexilon64" "$(head -n 1 "$WORK/path"):1152000" 2>>"$WORK/app.log"
  echo "$LAST_PID" >"$WORK/app.pid"
  wait_until 900 test -s "$out" || fail "no result for $mode"
  exit 0
fi

"$ROOT/scripts/deps.sh" --test >/dev/null
cmake --build "$BUILD_DIR" --target vexilon64 vexilon64-bench-stream >/dev/null
CASES=$WORK/cases
mkdir -p "$CASES"
"$BUILD_DIR/vexilon64-bench-stream" text "$FULL_BYTES" "$CASES/full.bin"
"$BUILD_DIR/vexilon64-bench-stream" text "$RATE_BYTES" "$CASES/rate.bin"

for rep in $(seq "$REPS"); do
  for mode in off bus listening; do
    bash "$0" --one "$mode" "$CASES/full.bin" 0 "$CASES/full-$mode-$rep.json"
    bash "$0" --one "$mode" "$CASES/rate.bin" 115200 "$CASES/rate-$mode-$rep.json"
  done
done

python3 - "$CASES" "$REPS" <<'EOF'
import json, statistics, sys
cases, reps = sys.argv[1], int(sys.argv[2])
print(f"medians of {reps} runs: wall s / window CPU s / window idle CPU s over the pause")
for case in ("full", "rate"):
    for mode in ("off", "bus", "listening"):
        runs = [json.load(open(f"{cases}/{case}-{mode}-{r}.json")) for r in range(1, reps + 1)]
        med = lambda k: statistics.median(r[k] for r in runs)
        print(f"{case:5} {mode:10} {med('wall_s'):8.3f} {med('cpu_s'):8.3f} {med('idle_cpu_s'):8.3f}  "
              f"(idle {runs[0]['idle_s']:.1f} s, {runs[0]['bytes']} bytes)")
EOF
