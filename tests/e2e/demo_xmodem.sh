#!/usr/bin/env bash
# XMODEM with the demo board (tools/simdevice), as a newcomer tries it:
# F12 saves the board's stored program (the file equals what LIST prints,
# no SUB padding); F11 sends a program, the board's prompt is on the screen
# within 1 s of the EOT (whose ACK is lost), keys typed then reach the board and its LIST shows
# the program; a board without XMODEM leaves F11 unanswered and the status
# line says so.
source "$(dirname "$0")/lib.bash"
source "$E2E_DIR/xmodem_lib.bash"

SIM=$E2E_DIR/../../tools/simdevice
screen_has() { screen_text | grep -qF -- "$1"; }
record_bytes() { grep -v '^#' "$WORK/record.txt" | cut -d' ' -f2- | tr '\n' ' '; }
record_has() { record_bytes | grep -q -- "$1"; }

TOLD=$WORK/told.jsonl
start_x
start_a11y
listen_a11y "$TOLD"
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
f11=$(($(date +%s%N) / 1000000))
press key F11
choose_in_dialog "XModem LOAD" "$WORK/mine.bas"
wait_until 20 record_has " 04" || fail "no EOT reached the board"
# When readers were told the board's answer says when it was on the
# screen: before the EOT was seen here counts as at once.
eot=$(($(date +%s%N) / 1000000))
# The first insertion into the screen after F11 that has the word.
told_at() {
  /usr/bin/python3 - "$TOLD" "$1" "$f11" <<'EOF'
import json, sys
for e in map(json.loads, open(sys.argv[1], encoding="utf-8")):
    if e.get("role") == "terminal" and e["ms"] >= int(sys.argv[3]) and sys.argv[2] in e.get("text", ""):
        print(e["ms"])
        break
EOF
}
for _ in $(seq 1 50); do
  at=$(told_at program)
  [ -z "$at" ] || break
  sleep 0.1
done
ms=$(($(date +%s%N) / 1000000 - eot))
shown=
[ -z "$at" ] || shown=$((at > eot ? at - eot : 0))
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
found_note() {
  found=$(note_text)
  [[ "$found" == *"did not answer"* ]]
}
found=
wait_until 8 found_note || fail "no 'did not answer' note; the last read: '$found'"
note_picture_is "$found" || fail "the note reads '$found' but its picture shows otherwise"
echo "no XMODEM: '$found'"
echo "demo_xmodem: ok"
