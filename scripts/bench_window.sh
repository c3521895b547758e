#!/usr/bin/env bash
# Speed and resources of the window, side by side with xterm -geometry 80x24
# reading the same bytes from a pty, under one private Xvfb, the two taking
# turns (never at the same time) and swapping who goes first every run:
#   full speed  10 MB of text lines and 10 MB of full-screen traffic (the
#               receive-path benchmark streams), each pushed as fast as the
#               terminal takes it: wall time until it has worked through all
#               of it, CPU time, peak memory; for the window also whether the
#               final screen equals vexilon64-replay's for the same bytes;
#   line rate   2 MB of text lines paced at 115,200 bytes/s (1152000 baud):
#               CPU seconds per MB and share of one core.
# CPU is counted for the terminal process (all threads) and, separately, for
# the X server, which draws xterm's glyphs but only copies the window's
# finished images. A benchmark, not a test: it prints medians and ratios and
# never fails on speed.
#   scripts/bench_window.sh [BUILD_DIR]        (default: build)
# Environment: REPS (3), FULL_BYTES (10000000), RATE_BYTES (2000000),
# XTERM_FONT (DejaVu Sans Mono:pixelsize=14), KEEP (a folder for the raw
# results).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=$(realpath -m "${1:-$ROOT/build}")
REPS=${REPS:-3}
FULL_BYTES=${FULL_BYTES:-10000000}
RATE_BYTES=${RATE_BYTES:-2000000}
LINE_RATE=115200
XTERM_FONT=${XTERM_FONT:-DejaVu Sans Mono:pixelsize=14}
FEED=$ROOT/bench/window_feed.py

"$ROOT/scripts/deps.sh" --bench
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja >/dev/null
cmake --build "$BUILD_DIR" -j "$("$ROOT"/scripts/jobs.sh)" --target vexilon64 vexilon64-replay vexilon64-bench-stream >/dev/null

# A private X server, the work folder and clean-up of every process started.
source "$ROOT/tests/e2e/lib.bash"
RESULTS=$WORK/results
CASES=$WORK/cases
mkdir -p "$RESULTS" "$CASES"

# Waits for a file to appear while a process lives; fails after $3 seconds.
await_file() {
  local file=$1 pid=$2 end=$((SECONDS + $3))
  until [ -s "$file" ]; do
    kill -0 "$pid" 2>/dev/null || fail "process $pid ended before writing $file"
    [ $SECONDS -lt $end ] || fail "no $file after $3 s"
    sleep 0.1
  done
}

json_set() {
  python3 - "$@" <<'PY'
import json, sys
path, key, value = sys.argv[1:4]
d = json.load(open(path))
d[key] = json.loads(value)
json.dump(d, open(path, "w"))
PY
}

# The window on the feeder's pty. Once it has answered, the screen area is
# compared with the replay's picture: at the first look, then for up to 10 s.
run_vexilon64() {
  local data=$1 rate=$2 expected=$3 out=$4
  local pidfile=$WORK/app.pid path=$WORK/path
  rm -f "$pidfile" "$path"
  spawn python3 "$FEED" pty --data "$data" --rate "$rate" --pid-file "$pidfile" --x-pid "$X_PID" --out "$out" >"$path"
  local feeder=$LAST_PID
  await_file "$path" "$feeder" 10
  spawn "$BUILD_DIR/vexilon64" "$(head -n 1 "$path"):1152000" 2>>"$WORK/app.log"
  local app=$LAST_PID
  echo "$app" >"$pidfile"
  await_file "$out" "$feeder" 900
  WIN=$(find_window 'Graphical VT Terminal')
  [ -n "$WIN" ] || fail "the window is not on the screen"
  local diff first end=$((SECONDS + 10))
  screen_shot "$WORK/screen.png"
  first=$(pixel_difference "$WORK/screen.png" "$expected")
  diff=$first
  while [ "$diff" != 0 ] && [ $SECONDS -lt $end ]; do
    sleep 0.3
    screen_shot "$WORK/screen.png"
    diff=$(pixel_difference "$WORK/screen.png" "$expected")
  done
  json_set "$out" screen_diff_first "\"$first\""
  json_set "$out" screen_diff "\"$diff\""
  [ "$diff" = 0 ] || cp "$WORK/screen.png" "$out.png"
  stop "$app"
  stop "$feeder"
}

# xterm with the feeder as its child on xterm's own pty; xterm closes when
# the feeder is done.
run_xterm() {
  local data=$1 rate=$2 out=$3
  spawn xterm -geometry 80x24 -fa "$XTERM_FONT" \
    -e python3 "$FEED" inside --data "$data" --rate "$rate" --x-pid "$X_PID" --out "$out"
  local xt=$LAST_PID
  await_file "$out" "$xt" 900
  stop "$xt"
}

cat /proc/loadavg >"$CASES/load.start"
start_x
X_PID=${PIDS[-1]}

echo "Making the streams (${FULL_BYTES} and ${RATE_BYTES} bytes) and their replays"
make_case() {
  local name=$1 kind=$2 bytes=$3
  "$BUILD_DIR/vexilon64-bench-stream" "$kind" "$bytes" "$CASES/$name.bin"
  # The cursor hidden at the end leaves only text on the screen to compare.
  printf '\033[?25l' >>"$CASES/$name.bin"
  "$BUILD_DIR/vexilon64-replay" --png "$CASES/$name.png" --state "$CASES/$name.state" "$CASES/$name.bin"
}
make_case text text "$FULL_BYTES"
make_case full full "$FULL_BYTES"
make_case rate text "$RATE_BYTES"

declare -A RATE_OF=([text]=0 [full]=0 [rate]=$LINE_RATE)
for rep in $(seq "$REPS"); do
  for name in text full rate; do
    echo "run $rep/$REPS: $name"
    if (( rep % 2 )); then
      run_vexilon64 "$CASES/$name.bin" "${RATE_OF[$name]}" "$CASES/$name.png" "$RESULTS/$name.vexilon64.$rep.json"
      run_xterm "$CASES/$name.bin" "${RATE_OF[$name]}" "$RESULTS/$name.xterm.$rep.json"
    else
      run_xterm "$CASES/$name.bin" "${RATE_OF[$name]}" "$RESULTS/$name.xterm.$rep.json"
      run_vexilon64 "$CASES/$name.bin" "${RATE_OF[$name]}" "$CASES/$name.png" "$RESULTS/$name.vexilon64.$rep.json"
    fi
  done
done

if [ -n "${KEEP:-}" ]; then
  mkdir -p "$KEEP"
  cp "$RESULTS"/* "$KEEP"/
  cp "$CASES"/*.state "$KEEP"/
fi
echo
python3 "$ROOT/bench/window_report.py" "$RESULTS" "$CASES" "$XTERM_FONT"
