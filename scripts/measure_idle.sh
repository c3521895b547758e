#!/usr/bin/env bash
# Idle cost of the window: a private Xvfb, a pty device that sends nothing,
# the program connected to it; after SETTLE seconds it counts for SECONDS
# seconds the wake-ups (voluntary + involuntary context switches) of every
# thread and the CPU time of the process; then the same for xterm (80x24,
# running a quiet child) on the same display. A measurement, not a test: it
# prints figures and never fails on them. SETTLE=0 counts from the connect.
#   scripts/measure_idle.sh [BUILD_DIR]        (default: build)
# Environment: SETTLE (5), SECONDS_MEASURED (60).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=$(realpath -m "${1:-$ROOT/build}")
SETTLE=${SETTLE:-5}
MEASURED=${SECONDS_MEASURED:-60}

"$ROOT/scripts/deps.sh" --bench >/dev/null
source "$ROOT/tests/e2e/lib.bash"

# One line per thread: tid name switches cpu-ns.
snapshot() {
  local t
  for t in /proc/"$1"/task/*; do
    awk -v tid="${t##*/}" -v name="$(cat "$t/comm")" -v ns="$(cut -d' ' -f1 "$t/schedstat")" \
      '/^(voluntary|nonvoluntary)_ctxt_switches/ { n += $2 } END { print tid, n, ns, name }' "$t/status"
  done
}

start_x
: >"$WORK/empty"
spawn python3 "$E2E_DIR/pty_feeder.py" "$WORK/empty" >"$WORK/path"
wait_until 10 test -s "$WORK/path" || fail "the pty device did not start"
start_app "$(head -n 1 "$WORK/path"):57600:8-N-1"
wait_window "Graphical VT Terminal"
sleep "$SETTLE"
snapshot "$APP_PID" >"$WORK/before"
sleep "$MEASURED"
snapshot "$APP_PID" >"$WORK/after"
stop "$APP_PID"

spawn xterm -geometry 80x24 -T "idle xterm" -e sleep 100000
XTERM_PID=$LAST_PID
wait_window "idle xterm"
sleep "$SETTLE"
snapshot "$XTERM_PID" >"$WORK/xterm.before"
sleep "$MEASURED"
snapshot "$XTERM_PID" >"$WORK/xterm.after"

python3 - "$WORK" "$MEASURED" <<'PY'
import sys
def load(path):
    d = {}
    for line in open(path):
        tid, n, ns, name = line.rstrip("\n").split(" ", 3)
        d[tid] = (int(n), int(ns), name)
    return d
work, secs = sys.argv[1], float(sys.argv[2])
for title, stem in (("vexilon64", "%s/" % work), ("xterm", "%s/xterm." % work)):
    before, after = load(stem + "before"), load(stem + "after")
    total_n = total_ns = 0
    print(f"{title + ' thread':<20} {'wake-ups/s':>10} {'CPU %':>7}")
    for tid, (n, ns, name) in sorted(after.items(), key=lambda kv: int(kv[0])):
        n0, ns0, _ = before.get(tid, (0, 0, name))
        dn, dns = n - n0, ns - ns0
        total_n += dn
        total_ns += dns
        print(f"{name + ' ' + tid:<20} {dn / secs:>10.1f} {dns / secs / 1e7:>7.3f}")
    print(f"{'total':<20} {total_n / secs:>10.1f} {total_ns / secs / 1e7:>7.3f}")
PY
