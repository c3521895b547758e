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
# Environment: SAMPLES (50), XTERM_FONT (DejaVu Sans Mono:pixelsize=14),
# VIA (pty): the ways the window reaches the device, measured one after the
# other: pty, and tcp and rfc2217 through ser2net on the loopback in front
# of the same pty (VIA="pty tcp rfc2217").
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=$(realpath -m "${1:-$ROOT/build}")
SAMPLES=${SAMPLES:-50}
XTERM_FONT=${XTERM_FONT:-DejaVu Sans Mono:pixelsize=14}
VIA=${VIA:-pty}
PROBE=$ROOT/bench/latency_probe.py

"$ROOT/scripts/deps.sh" --bench
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja >/dev/null
cmake --build "$BUILD_DIR" -j "$("$ROOT"/scripts/jobs.sh)" --target vexilon64 >/dev/null

source "$ROOT/tests/e2e/lib.bash"
[ "$VIA" = pty ] || source "$ROOT/tests/e2e/ser2net_lib.bash"
[ "$VIA" = pty ] || trap 'stop_ser2net; cleanup' EXIT
start_x

measure_vexilon64() {
  local via=$1 sock=$WORK/vx-$1.sock out=$WORK/dev-$1.path port
  spawn python3 "$PROBE" device --pty --socket "$sock" >"$out"
  local dev=$LAST_PID
  wait_until 10 test -s "$out" || fail "the device did not start"
  port=$(head -n 1 "$out")
  if [ "$via" != pty ]; then
    RFC_PORT='' RAW_PORT=''
    start_ser2net "$port"
    [ "$via" = tcp ] && port=tcp://127.0.0.1:$RAW_PORT || port=rfc2217://127.0.0.1:$RFC_PORT
  fi
  start_app "$port:115200"
  wait_window 'Graphical VT Terminal'
  xdotool windowfocus --sync "$WIN"
  window_geometry
  # The screen area's top-left cell (8 x 16 at the default font) and a margin.
  python3 "$PROBE" measure --socket "$sock" --samples "$SAMPLES" \
    --region "$((X + 2)),$((Y + HEIGHT - 2 - 384)),32,32" --out "$WORK/vexilon64-$via.json"
  stop "$APP_PID"
  [ "$via" = pty ] || stop_ser2net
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

for via in $VIA; do measure_vexilon64 "$via"; done
measure_xterm

files=()
for via in $VIA; do files+=("$WORK/vexilon64-$via.json"); done
python3 - "$SAMPLES" "$WORK/xterm.json" "${files[@]}" <<'PY'
import json, os, statistics, sys
xt = json.load(open(sys.argv[2]))
vx = [(os.path.basename(p)[len("vexilon64-"):-len(".json")], json.load(open(p))) for p in sys.argv[3:]]
def p90(v):
    v = sorted(v)
    return v[min(len(v) - 1, int(0.9 * len(v)))]
print("Latency, %s samples each, ms (median / p90 / max)" % sys.argv[1])
heads = ["vexilon64" if via == "pty" else "vexilon64 via %s" % via for via, _ in vx]
print("| measure | %s | xterm | median difference |" % " | ".join(heads))
print("|---|%s---|---|" % ("---|" * len(vx)))
for key, name in (("key_to_byte", "key -> byte at the device"),
                  ("byte_to_pixel", "byte -> pixel"),
                  ("key_echo_pixel", "key -> echo -> pixel")):
    cells = []
    for d in [d for _, d in vx] + [xt]:
        v = d[key]
        cells.append("%.2f / %.2f / %.2f (n=%d)" % (statistics.median(v), p90(v), max(v), len(v)))
    diff = statistics.median(vx[0][1][key]) - statistics.median(xt[key])
    print("| %s | %s | %+.2f |" % (name, " | ".join(cells), diff))
print("missed samples: %s, xterm %d" % (", ".join("%s %d" % (h, d["missed"]) for h, (_, d) in zip(heads, vx)), xt["missed"]))
PY
