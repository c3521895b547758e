#!/usr/bin/env bash
# Makes docs/status-line.png: the real status line, online to the simulated
# board with the lamp test on (every field shown), enlarged and labelled.
#   scripts/status_line_shot.sh [BUILD_DIR] [OUT]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${1:-$ROOT/build}
OUT=${2:-$ROOT/docs/status-line.png}
source "$ROOT/tests/e2e/lib.bash"

start_x
start_simdevice
start_app "$DEVICE:115200"
wait_window "Graphical VT Terminal"
wait_caption "$(online_caption "$DEVICE:115200")"
xdotool windowfocus --sync "$WIN"
keys H E L P Return
sleep 1
ctrl_key 2
sleep 1.2
shot "$WORK/full.png"
window_geometry
convert "$WORK/full.png" -crop "644x18+$X+$Y" +repage -filter point -resize 200% "$WORK/strip.png"

# Field centres at twice the size, and their names on three staggered rows,
# each name beginning (R: ending there; B: at the left of its box) at its field's line.
lefts=(2 175 222 270 312 384 456 534)
widths=(161 35 35 35 65 65 65 105)
names=("last character, cursor row and column, last key" "time since last Rx" "time since last Tx"
       "Rx buffer fill" "online lamp" "logging lamp" "paste bytes left" "modem lines: DTR RTS CTS DSR")
rows=(0 1 2 0 1 2 0 1)
align=(B R L L L L L R)
boxes=()
lines=()
texts=()
for i in "${!names[@]}"; do
  boxes+=(-draw "rectangle $((lefts[i] * 2)),2 $(((lefts[i] + widths[i]) * 2 - 1)),33")
  cx=$(((lefts[i] + widths[i] / 2) * 2))
  ty=$((62 + rows[i] * 26))
  lines+=(-draw "line $cx,36 $cx,$((ty - 6))")
  tw=$(convert -font DejaVu-Sans -pointsize 14 label:"${names[i]}" -format %w info:)
  case ${align[i]} in R) tx=$((cx - tw - 4)) ;; B) tx=$((lefts[i] * 2 + 4)) ;; *) tx=$((cx + 4)) ;; esac
  texts+=(-draw "text $tx,$ty '${names[i]}'")
done
convert "$WORK/strip.png" -background white -gravity north -extent 1288x136 -gravity northwest \
  -fill none -stroke '#c00000' -strokewidth 2 "${boxes[@]}" -strokewidth 1 "${lines[@]}" \
  -stroke none -fill '#900000' -font DejaVu-Sans -pointsize 14 "${texts[@]}" "$OUT"
echo "wrote $OUT"
