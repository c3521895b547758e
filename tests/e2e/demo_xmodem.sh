#!/usr/bin/env bash
# XMODEM with the demo board (tools/simdevice), as a newcomer tries it:
# F12 saves the board's stored program (the file equals what LIST prints,
# no SUB padding); F11 sends a program, the board's prompt is on the screen
# within 1 s of the EOT (whose ACK is lost), keys typed then reach the board and its LIST shows
# the program; a board without XMODEM leaves F11 unanswered and the status
# line says so.
source "$(dirname "$0")/lib.bash"
source "$E2E_DIR/xmodem_lib.bash"
command -v tesseract >/dev/null || fail "tesseract is not installed"

SIM=$E2E_DIR/../../tools/simdevice
# The screen's text by OCR.
screen_text() {
  screen_shot "$WORK/screen.png"
  convert "$WORK/screen.png" -colorspace Gray -negate -resize 200% "$WORK/screen-big.png"
  tesseract "$WORK/screen-big.png" - --psm 6 2>/dev/null
}
screen_has() { screen_text | grep -qF -- "$1"; }
record_bytes() { grep -v '^#' "$WORK/record.txt" | cut -d' ' -f2- | tr '\n' ' '; }
record_has() { record_bytes | grep -q -- "$1"; }

start_x
# Its ACK of the EOT is lost on the way: only its prompt says it has the file.
start_simdevice --record "$WORK/record.txt" --pace 11520 --lose-eot-ack
start_app "$DEVICE:115200"
wait_window "$DEVICE:115200"
wait_until 10 screen_has "Type HELP" || fail "no banner: $(screen_text)"

# F12: the board sends what it holds.
python3 -c "import sys; sys.path.insert(0, '$SIM'); import simdevice as s
sys.stdout.buffer.write(s.Device(program=dict(s.DEMO_PROGRAM)).program_text())" >"$WORK/held.bas"
if [ -n "${SHOTS:-}" ]; then
  # For the picture: the program drawn first, as a newcomer would try it.
  press type --delay 40 "RUN"
  press key Return
  sleep 2
fi
press key F12
choose_in_dialog "XModem SAVE" "$WORK/house.bas"
wait_until 20 test -s "$WORK/house.bas" || fail "nothing saved after F12"
cmp "$WORK/house.bas" "$WORK/held.bas" || fail "the saved file differs from the board's program"
! grep -q $'\x1a' "$WORK/house.bas" || fail "the saved file holds SUB padding"
echo "F12: saved $(stat -c %s "$WORK/house.bas") bytes, equal to the board's LIST"
if [ -n "${SHOTS:-}" ]; then
  sleep 0.3
  shot "$WORK/f12.png"
  window_geometry
  convert "$WORK/f12.png" -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$SHOTS/demo-f12.png"
fi

# F11: the terminal sends; the board's answer after the EOT is shown at once.
printf '10 PRINT "SENT BY F11"\n20 GR "LINE 0 0 639 383"\n' >"$WORK/mine.bas"
press key F11
choose_in_dialog "XModem LOAD" "$WORK/mine.bas"
wait_until 20 record_has " 04" || fail "no EOT reached the board"
# Pictures as fast as they come for a while, read afterwards: the first
# that shows the board's answer says when it was on the screen.
eot=$(date +%s%N)
for i in $(seq 1 25); do
  shot "$WORK/after-eot-$i.png"
  echo "$i $((($(date +%s%N) - eot) / 1000000))" >>"$WORK/after-eot.times"
done
shown=
while read -r i ms; do
  crop_screen "$WORK/after-eot-$i.png" "$WORK/screen.png" 640 384
  convert "$WORK/screen.png" -colorspace Gray -negate -resize 200% "$WORK/screen-big.png"
  if tesseract "$WORK/screen-big.png" - --psm 6 2>/dev/null | grep -qF "program lines"; then
    shown=$ms
    break
  fi
done <"$WORK/after-eot.times"
[ -n "$shown" ] || fail "the board's answer to the send is not shown within $ms ms: $(screen_text)"
echo "F11: the board's answer on the screen within $shown ms of the EOT reaching it (limit 1000)"
[ "$shown" -le 1000 ] || fail "the board's answer came $shown ms after the EOT"
press type --delay 40 "LIST"
press key Return
wait_until 10 screen_has "SENT BY F11" || fail "LIST does not show the sent program: $(screen_text)"
record_bytes | grep -q "4c 49 53 54 0d\|4c 0d\|54 0d" || fail "the typed LIST did not reach the board"
stop "$APP_PID"
stop "$SIM_PID"

# A board without XMODEM: F11 gets no answer, and the note says so.
rm -f "$WORK/record.txt"
start_simdevice --no-xmodem --record "$WORK/record.txt"
start_app "$DEVICE:115200"
wait_window "$DEVICE:115200"
wait_until 10 screen_has "Type HELP" || fail "no banner"
press key F11
wait_until 5 record_has "1b 5b 32 33 7e" || fail "F11 did not reach the board"
# Pictures first, read afterwards: OCR under load is slower than the note.
for i in $(seq 1 12); do
  shot "$WORK/note-$i.png"
  sleep 0.2
done
found=
window_geometry
for i in $(seq 1 12); do
  convert "$WORK/note-$i.png" -crop "366x16+$((X + 166))+$Y" +repage -colorspace Gray -resize 400% -threshold 50% \
    "$WORK/status-big.png"
  note=$(tesseract "$WORK/status-big.png" - --psm 7 2>/dev/null | tr -s ' ')
  if [[ "$note" == *"did not answer"* ]]; then
    found=$note
    break
  fi
done
[ -n "$found" ] || fail "no 'did not answer' note; the last read: '$note'"
echo "no XMODEM: '$found'"
echo "demo_xmodem: ok"
