#!/usr/bin/env bash
# The history view's speed, the window next to xterm -geometry 80x24 under
# one private Xvfb, one program at a time, with 10,000 and with 100,000
# lines held: an XTest press of Shift+Page Up, Shift+Home or Shift+End until
# the first changed pixel of the screen's top-left cells (XGetImage
# polling). xterm keeps as many lines (-sl) and gets the same keys bound to
# a page back, the oldest line and the live screen. A benchmark, not a
# test: it prints medians, p90 and max.
#   scripts/bench_history.sh [BUILD_DIR]        (default: build)
# Environment: SAMPLES (20), XTERM_FONT (DejaVu Sans Mono:pixelsize=14).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=$(realpath -m "${1:-$ROOT/build}")
SAMPLES=${SAMPLES:-20}
XTERM_FONT=${XTERM_FONT:-DejaVu Sans Mono:pixelsize=14}
PROBE=$ROOT/bench/history_probe.py

"$ROOT/scripts/deps.sh" --bench >/dev/null
# NO_BUILD=1 measures a build as it is (a copy kept from before a change).
[ -n "${NO_BUILD:-}" ] || cmake --build "$BUILD_DIR" -j "$("$ROOT"/scripts/jobs.sh)" --target vexilon64 >/dev/null

source "$ROOT/tests/e2e/lib.bash"
start_x

measure_vexilon64() {
  local lines=$1 out=$WORK/dev.path
  mkdir -p "$XDG_CONFIG_HOME/Vexilon64"
  # The history limit is an extra line of the configuration: a first run
  # writes the file, the line is added after it.
  if [ ! -f "$XDG_CONFIG_HOME/Vexilon64/Vexilon64.cfg" ]; then
    start_app
    wait_window 'Graphical VT Terminal'
    stop "$APP_PID"
  fi
  sed -i '/^history-lines=/d' "$XDG_CONFIG_HOME/Vexilon64/Vexilon64.cfg"
  echo "history-lines=100000" >>"$XDG_CONFIG_HOME/Vexilon64/Vexilon64.cfg"
  spawn python3 "$PROBE" device --pty --lines "$lines" >"$out"
  local dev=$LAST_PID
  wait_until 10 test -s "$out" || fail "the device did not start"
  start_app "$(head -n 1 "$out"):115200"
  wait_window 'Graphical VT Terminal'
  xdotool windowfocus --sync "$WIN"
  sleep $((lines / 20000 + 3))
  window_geometry
  python3 "$PROBE" measure --samples "$SAMPLES" \
    --region "$((X + 2)),$((Y + HEIGHT - 2 - 384)),48,16" --out "$WORK/vexilon64-$lines.json"
  stop "$APP_PID"
  stop "$dev"
}

measure_xterm() {
  local lines=$1
  spawn xterm -geometry 80x24 -fa "$XTERM_FONT" -sl "$lines" -T "history xterm" \
    -xrm 'XTerm.vt100.translations: #override \n Shift<Key>Prior: scroll-back(1,page) \n Shift<Key>Home: scroll-back(1000000,line) \n Shift<Key>End: scroll-forw(1000000,line)' \
    -e python3 "$PROBE" device --lines "$lines"
  local xt=$LAST_PID
  wait_window 'history xterm'
  xdotool windowfocus --sync "$WIN"
  sleep $((lines / 20000 + 3))
  window_geometry
  python3 "$PROBE" measure --samples "$SAMPLES" --region "$X,$Y,48,16" --out "$WORK/xterm-$lines.json"
  stop "$xt"
}

for lines in 10000 100000; do
  measure_vexilon64 "$lines"
  measure_xterm "$lines"
done

python3 - "$WORK" "$SAMPLES" <<'PY'
import json, statistics, sys
work, samples = sys.argv[1], sys.argv[2]
def p90(v):
    v = sorted(v)
    return v[min(len(v) - 1, int(0.9 * len(v)))]
def cell(v):
    return "%.2f / %.2f / %.2f (n=%d)" % (statistics.median(v), p90(v), max(v), len(v)) if v else "-"
print("History view, key press to changed pixels, ms (median / p90 / max), %s rounds" % samples)
print("| lines held | key | vexilon64 | xterm | ratio of medians |")
print("|---|---|---|---|---|")
for lines in (10000, 100000):
    vx = json.load(open("%s/vexilon64-%d.json" % (work, lines)))
    xt = json.load(open("%s/xterm-%d.json" % (work, lines)))
    for key in ("shift+Prior", "shift+Home", "shift+End"):
        a, b = vx[key], xt[key]
        ratio = statistics.median(a) / statistics.median(b) if a and b else float("nan")
        print("| %d | %s | %s | %s | %.1f |" % (lines, key, cell(a), cell(b), ratio))
    print("missed at %d: vexilon64 %d, xterm %d" % (lines, vx["missed"], xt["missed"]))
PY
