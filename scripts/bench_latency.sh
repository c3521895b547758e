#!/usr/bin/env bash
# Key and screen latency of the window next to xterm -geometry 80x24, under
# one private Xvfb, one program at a time:
#   key -> byte      an XTest key press until the device reads the byte;
#   byte -> pixel    the device writes a byte until the first pixel of its
#                    cell changes (the region polled with XGetImage);
#   key -> echo      a key press, the device echoes it, until the pixel.
# The window reads the device's pty as PORT:115200; xterm runs the same
# device as its child on xterm's own pty. Stamps are CLOCK_MONOTONIC on both
# sides. A benchmark, not a test: it prints medians, p90 and max.
#   scripts/bench_latency.sh [BUILD_DIR]        (default: build)
# Environment: SAMPLES (50), XTERM_FONT (DejaVu Sans Mono:pixelsize=14).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=$(realpath -m "${1:-$ROOT/build}")
SAMPLES=${SAMPLES:-50}
XTERM_FONT=${XTERM_FONT:-DejaVu Sans Mono:pixelsize=14}
PROBE=$ROOT/bench/latency_probe.py

"$ROOT/scripts/deps.sh" --bench
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja >/dev/null
cmake --build "$BUILD_DIR" -j "$("$ROOT"/scripts/jobs.sh)" --target vexilon64 >/dev/null

source "$ROOT/tests/e2e/lib.bash"
start_x

measure_vexilon64() {
  local sock=$WORK/vx.sock out=$WORK/dev.path
  spawn python3 "$PROBE" device --pty --socket "$sock" >"$out"
  local dev=$LAST_PID
  wait_until 10 test -s "$out" || fail "the device did not start"
  start_app "$(head -n 1 "$out"):115200"
  wait_window 'Graphical VT Terminal'
  xdotool windowfocus --sync "$WIN"
  window_geometry
  # The screen area's top-left cell (8 x 16 at the default font) and a margin.
  python3 "$PROBE" measure --socket "$sock" --samples "$SAMPLES" \
    --region "$((X + 2)),$((Y + HEIGHT - 2 - 384)),32,32" --out "$WORK/vexilon64.json"
  stop "$APP_PID"
  stop "$dev"
}

measure_xterm() {
  local sock=$WORK/xt.sock
  spawn xterm -geometry 80x24 -fa "$XTERM_FONT" -T "latency xterm" \
    -e python3 "$PROBE" device --socket "$sock"
  local xt=$LAST_PID
  wait_window 'latency xterm'
  xdotool windowfocus --sync "$WIN"
  window_geometry
  python3 "$PROBE" measure --socket "$sock" --samples "$SAMPLES" \
    --region "$X,$Y,32,32" --out "$WORK/xterm.json"
  stop "$xt"
}

measure_vexilon64
measure_xterm

python3 - "$WORK/vexilon64.json" "$WORK/xterm.json" "$SAMPLES" <<'PY'
import json, statistics, sys
vx, xt = (json.load(open(p)) for p in sys.argv[1:3])
def p90(v):
    v = sorted(v)
    return v[min(len(v) - 1, int(0.9 * len(v)))]
print("Latency, %s samples each, ms (median / p90 / max)" % sys.argv[3])
print("| measure | vexilon64 | xterm | median difference |")
print("|---|---|---|---|")
for key, name in (("key_to_byte", "key -> byte at the device"),
                  ("byte_to_pixel", "byte -> pixel"),
                  ("key_echo_pixel", "key -> echo -> pixel")):
    cells = []
    for d in (vx, xt):
        v = d[key]
        cells.append("%.2f / %.2f / %.2f (n=%d)" % (statistics.median(v), p90(v), max(v), len(v)))
    diff = statistics.median(vx[key]) - statistics.median(xt[key])
    print("| %s | %s | %s | %+.2f |" % (name, cells[0], cells[1], diff))
print("missed samples: vexilon64 %d, xterm %d" % (vx["missed"], xt["missed"]))
PY
