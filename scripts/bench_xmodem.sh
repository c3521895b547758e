#!/usr/bin/env bash
# XMODEM at 115200 baud both ways, the window against lrzsz: sx sends a
# 40 KB program to the window (F12), the window sends it to rx (F11), each
# behind a relay that paces every byte at 11,520 bytes/s in each direction.
# The time counted runs from the first byte on the line (the receiving
# side's request) to the receiving side's last (the tools' own start and end
# waits left out); the line limit is 134 bytes per block (133 and its ACK)
# at 11,520 bytes/s; for rx its last answer (to the EOT, which it gives
# after its own wait of about a second) is left out as well. Each side's turnaround (from the last byte delivered to
# it to its first answer) shows where the time beyond the line goes. Also a
# fast paste of 200 lines into the echoing device behind the same paced
# line, next to the device's own pace (the pasted bytes at 11,520 bytes/s).
# A benchmark, not a test: it prints medians and ratios.
#   scripts/bench_xmodem.sh [BUILD_DIR]        (default: build)
# Environment: REPS (3), SIZE (40960).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=$(realpath -m "${1:-$ROOT/build}")
REPS=${REPS:-3}
SIZE=${SIZE:-40960}

"$ROOT/scripts/deps.sh" --bench
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja >/dev/null
cmake --build "$BUILD_DIR" -j "$("$ROOT"/scripts/jobs.sh)" --target vexilon64 >/dev/null

source "$ROOT/tests/e2e/lib.bash"
source "$E2E_DIR/xmodem_lib.bash"
PACED="python3 $ROOT/bench/xmodem_paced_device.py"

start_paced() {
  local out=$WORK/device.$RANDOM
  $PACED "$@" >"$out" &
  PIDS+=($!)
  DEVICE_PID=$!
  wait_until 10 test -s "$out" || fail "the device did not start"
  DEVICE=$(head -n 1 "$out")
  start_app "$DEVICE:115200"
  wait_window "$DEVICE:115200"
}

start_x
SRC=$WORK/program.bas
$EXPECT program "$SIZE" "$SRC"
$EXPECT sent "$SRC" "$WORK/expected_stored.bas"
$EXPECT saved "$SRC" "$WORK/expected_saved.bas"
: >"$WORK/results"
for rep in $(seq "$REPS"); do
  status=$WORK/sx_$rep.json saved=$WORK/saved_$rep.bas
  start_paced sx "$SRC" --status "$status"
  press key F12
  choose_in_dialog "XModem SAVE" "$saved"
  wait_until 120 test -s "$status" || fail "sx did not end"
  [ "$(status_field "$status" rc)" = 0 ] || fail "sx failed"
  wait_until 10 test -s "$saved" || fail "nothing saved"
  cmp "$saved" "$WORK/expected_saved.bas" || fail "saved file differs"
  echo "receive $(stat -c %s "$SRC") $(cat "$status")" >>"$WORK/results"
  stop_device_and_app

  status=$WORK/rx_$rep.json stored=$WORK/stored_$rep.bas
  start_paced rx "$stored" --status "$status"
  press key F11
  choose_in_dialog "XModem LOAD" "$SRC"
  wait_until 120 test -s "$status" || fail "rx did not end"
  [ "$(status_field "$status" rc)" = 0 ] || fail "rx failed"
  cmp "$stored" "$WORK/expected_stored.bas" || fail "stored file differs"
  echo "send $(stat -c %s "$WORK/expected_stored.bas") $(cat "$status")" >>"$WORK/results"
  stop_device_and_app

  log=$WORK/paste_$rep.log
  $EXPECT lines 200 "$WORK/paste.bas"
  start_paced echo "$log"
  xclip -selection clipboard -i <"$WORK/paste.bas" &
  PIDS+=($!)
  sleep 0.5
  press keydown alt key p keyup alt
  expected=$(python3 -c "import sys; sys.path.insert(0, '$E2E_DIR'); import xmodem_expect as x; print(len(x.prepare(open('$WORK/paste.bas','rb').read(), True, False)))")
  wait_until 120 sh -c "[ -s '$log' ] && [ \$(wc -l <'$log') -ge $expected ]" || fail "paste did not arrive whole"
  sleep 0.3
  echo "paste $expected $(python3 "$ROOT/bench/paste_pace.py" "$log")" >>"$WORK/results"
  stop_device_and_app
done

python3 - "$WORK/results" <<'PY'
import json, math, statistics, sys
rows = {"receive": [], "send": [], "paste": []}
for line in open(sys.argv[1]):
    kind, size, rest = line.split(" ", 2)
    rows[kind].append((int(size), json.loads(rest)))
print("| transfer | bytes | runs (s) | median (s) | line limit (s) | median / limit | turnaround ms, window / tool (median of runs' medians) |")
print("|---|---|---|---|---|---|---|")
for kind, name in (("receive", "sx -> window (F12)"), ("send", "window -> rx (F11)")):
    size = rows[kind][0][0]
    blocks = math.ceil(size / 128)
    limit = blocks * 134 / 11520
    # rx answers the EOT after a wait of its own.
    runs = [(r["transfer_ms"] - (r["last_tool_turn_ms"] if kind == "send" else 0)) / 1000 for _, r in rows[kind]]
    med = statistics.median(runs)
    turns = [statistics.median(r[k] for _, r in rows[kind]) for k in ("window_turn_ms", "tool_turn_ms")]
    print("| %s | %d (%d blocks) | %s | %.2f | %.2f | %.2f | %.2f / %.2f |" % (
        name, size, blocks, ", ".join("%.2f" % v for v in runs), med, limit, med / limit, *turns))
for kind in ("receive", "send"):
    print("%s: first data byte after (ms) %s; longest turnarounds (ms) %s; the tool's last (ms) %s" % (
        kind, [r["data_starts_ms"] for _, r in rows[kind]], [r["longest_turns_ms"] for _, r in rows[kind]],
        [r["last_tool_turn_ms"] for _, r in rows[kind]]))
print()
print("| paste of 200 lines | bytes | runs (s) | median (s) | device's pace (s) | median / pace | fast part: median (s), its pace (s), ratio |")
print("|---|---|---|---|---|---|---|")
size = rows["paste"][0][0]
runs = [r["total_ms"] / 1000 for _, r in rows["paste"]]
fast = [r["fast_ms"] / 1000 for _, r in rows["paste"]]
pace = size / 11520
fast_pace = rows["paste"][0][1]["fast_bytes"] / 11520
print("| echo device, paced | %d | %s | %.2f | %.2f | %.2f | %.2f, %.2f, %.2f |" % (
    size, ", ".join("%.2f" % v for v in runs), statistics.median(runs), pace,
    statistics.median(runs) / pace, statistics.median(fast), fast_pace, statistics.median(fast) / fast_pace))
PY
