#!/usr/bin/env bash
# A board behind a stable name is unplugged in the middle of an XMODEM
# receive (after block 3) and plugged in again: the transfer ends at once
# with its own message, nothing of it reaches the new plug, and the new
# board's first bytes (ENQ and a cursor position query) are answered.
source "$(dirname "$0")/lib.bash"
source "$E2E_DIR/xmodem_lib.bash"

LINK=$WORK/usb-Vexilon_Test_Board-if00
RECORD=$WORK/board
python3 "$E2E_DIR/replug_device.py" "$LINK" --record "$RECORD" --greeting $'\x05\x1b[6nREADY\r\n' \
  --xmodem-blocks 3 >"$WORK/board.out" &
BOARD_PID=$!
PIDS+=($BOARD_PID)
wait_until 10 test -s "$WORK/board.out" || fail "the board did not start"
hex() { od -An -tx1 -v "$1" 2>/dev/null | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }
acks() { hex "$RECORD.1" | tr ' ' '\n' | grep -c '^06$' || true; }

start_x
start_a11y
start_app "$LINK:115200"
wait_window "$LINK:115200"
# Plug 1's greeting asked too; it is answered before the transfer starts.
wait_until 5 sh -c "[ -s '$RECORD.1' ]" || fail "plug 1 got no answer to its greeting"
press key F12
wait_until 10 sh -c "[ \$(od -An -tx1 -v '$RECORD.1' | tr -s ' \n' '\n' | grep -c '^06$') -ge 4 ]" ||
  fail "blocks 1-3 were not acknowledged: $(hex "$RECORD.1")"
kill -USR1 "$BOARD_PID"
sleep 0.3
kill -USR2 "$BOARD_PID"

# The message box, as a reader reads it.
box_says_why() {
  a11y alert >"$WORK/box.txt" 2>/dev/null &&
    grep -q "XMODEM receive stopped at block 4: the link was lost. Nothing was saved." "$WORK/box.txt"
}
wait_until 10 box_says_why || fail "no lost-link message; the screen reads: $(cat "$WORK/box.txt")"

# Plug 2 got the answers to its questions, and nothing else.
answered() { hex "$RECORD.2" | grep -Eq '^06 1b 5b [0-9 ]+ 3b [0-9 ]+ 52$'; }
wait_until 5 answered || fail "plug 2 got '$(hex "$RECORD.2")', expected ACK and a cursor report only"
sleep 1
answered || fail "plug 2 then got '$(hex "$RECORD.2")'"
echo "xmodem_unplug: plug 2 got $(hex "$RECORD.2")"
echo "xmodem_unplug: ok"
