#!/usr/bin/env bash
# The byte monitor's cost: the window fed at the line rate of 115,200 baud
# (11,520 bytes/s) from a pty, with the monitor closed and open, the CPU
# time of the whole process over the run, several runs each, medians side by
# side. A measurement, not a test.
#   scripts/bench_monitor.sh [BUILD_DIR]        (default: build)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=$(cd "${1:-$ROOT/build}" && pwd)
export BUILD_DIR
RUNS=${RUNS:-5}
BYTES=${BYTES:-230400}  # 20 s at the line rate
RATE=11520
FEED=$ROOT/bench/window_feed.py

source "$ROOT/tests/e2e/lib.bash"
start_x
X_PID=${PIDS[0]}
# Text lines with escape sequences and control bytes, as a board would send.
python3 - "$WORK/stream.bin" "$BYTES" <<'PY'
import sys
out, n = sys.argv[1], int(sys.argv[2])
data = bytearray()
i = 0
while len(data) < n:
    data += b"\x1b[3%dm%05d PRINT \"LINE %d\"\x1b[0m\r\n" % (i % 8, i, i)
    if i % 50 == 0:
        data += b"\x07\x00\x05"
    i += 1
# Whole lines only: a cut sequence would swallow the closing query.
open(out, "wb").write(bytes(data))
PY

run() {
  local label=$1 out=$2
  shift 2
  local pidfile=$WORK/app.pid path=$WORK/path
  rm -f "$pidfile" "$path" "$out"
  spawn python3 "$FEED" pty --data "$WORK/stream.bin" --rate "$RATE" --pid-file "$pidfile" --x-pid "$X_PID" --out "$out" >"$path"
  local feeder=$LAST_PID
  wait_until 10 test -s "$path" || fail "no pty from the feeder"
  spawn "$BUILD_DIR/vexilon64" "$@" "$(head -n 1 "$path"):115200" 2>>"$WORK/app.log"
  local app=$LAST_PID
  echo "$app" >"$pidfile"
  wait_until 300 test -s "$out" || { tail -5 "$WORK/app.log" >&2; fail "$label: no result"; }
  stop "$app"
  stop "$feeder"
}

for k in $(seq 1 "$RUNS"); do
  run closed "$WORK/closed.$k.json"
  run open "$WORK/open.$k.json" --monitor
done
python3 - "$WORK" "$RUNS" <<'PY'
import json, statistics, sys
work, runs = sys.argv[1], int(sys.argv[2])
def share(kind):
    vals = []
    for k in range(1, runs + 1):
        d = json.load(open("%s/%s.%d.json" % (work, kind, k)))
        vals.append(100.0 * d["cpu_s"] / d["wall_s"])
    return vals
closed, opened = share("closed"), share("open")
print("runs of %d at 11,520 bytes/s; CPU share of one core, whole process" % runs)
print("monitor closed: median %.2f %%  (%s)" % (statistics.median(closed), " ".join("%.2f" % v for v in closed)))
print("monitor open:   median %.2f %%  (%s)" % (statistics.median(opened), " ".join("%.2f" % v for v in opened)))
print("open - closed:  %.2f %% of a core" % (statistics.median(opened) - statistics.median(closed)))
PY
