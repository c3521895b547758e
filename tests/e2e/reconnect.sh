#!/usr/bin/env bash
# A board behind a stable name is unplugged and plugged in again (its link
# removed, then made again to a new pty): the terminal waits, says so, and
# is online again within 2 s without a key; what is typed then reaches the
# new device. The remembered flow control reaches the port's termios, and
# Ctrl+Space sends no byte of its own.
source "$(dirname "$0")/lib.bash"

LINK=$WORK/usb-Vexilon_Test_Board-if00
RECORD=$WORK/board
start_board() {
  local out=$WORK/board.out
  python3 "$E2E_DIR/replug_device.py" "$LINK" --record "$RECORD" --greeting $'READY\r\n' >"$out" &
  BOARD_PID=$!
  PIDS+=($BOARD_PID)
  wait_until 10 test -s "$out" || fail "the board did not start"
}
received() { cat "$RECORD.$1" 2>/dev/null || true; }
received_is() { [ "$(received "$1")" = "$2" ]; }
flags_are() { [ "$(cat "$RECORD.$1.flags" 2>/dev/null)" = "$2" ]; }
no_error_box() { [ -z "$(xdotool search --onlyvisible --name 'Vexilon - Error' 2>/dev/null)" ]; }

start_x
start_board

# The remembered connection, with RTS/CTS, as a configuration file written
# by an earlier run.
mkdir -p "$XDG_CONFIG_HOME/Vexilon64"
{
  printf 'v5\r\n%s\r\n115200\r\n8-N-1\r\nTerminal\r\n9\r\n7\r\n0\r\n50\r\n' "$LINK"
  for v in 0 128 32768 32896 8388608 8388736 8421376 12632256 8421504 255 65280 65535 16711680 16711935 \
    16776960 16777215; do printf '%s\r\n' "$v"; done
  printf 'flow-control=rts-cts\r\n'
} >"$XDG_CONFIG_HOME/Vexilon64/Vexilon64.cfg"

start_app
wait_window "Graphical VT Terminal"
wait_caption "$OFFLINE_CAPTION"
ctrl_key space
ONLINE=$(online_caption "$LINK:115200")
wait_caption "$ONLINE"
wait_until 5 flags_are 1 "crtscts=1 ixon=0 ixoff=0 baud=115200" ||
  fail "flags on the opened port: '$(cat "$RECORD.1.flags" 2>/dev/null)'"
keys a
wait_until 5 received_is 1 a || fail "plug 1 got '$(received 1)', expected 'a' (no space from Ctrl+Space)"

# Unplugged: the caption says what the terminal waits for.
kill -USR1 "$BOARD_PID"
wait_caption "waiting for $LINK" 5
sleep 1
no_error_box || fail "a message box came up while reconnecting"
shot /work/shots/link-life/waiting.png 2>/dev/null || true

# Plugged in again, under the same name but another pty.
kill -USR2 "$BOARD_PID"
plugged=$(date +%s%N)
wait_caption "$ONLINE" 2
echo "reconnect: online again $((($(date +%s%N) - plugged) / 1000000)) ms after the re-plug (limit 2000)"
no_error_box || fail "a message box came up after reconnecting"
wait_until 5 flags_are 2 "crtscts=1 ixon=0 ixoff=0 baud=115200" ||
  fail "flags after the reconnect: '$(cat "$RECORD.2.flags" 2>/dev/null)'"
keys h i
wait_until 5 received_is 2 hi || fail "plug 2 got '$(received 2)', expected 'hi'"
received_is 1 a || fail "plug 1 got more: '$(received 1)'"
shot /work/shots/link-life/reconnected.png 2>/dev/null || true

# A disconnect on purpose stays disconnected, whatever the board does.
ctrl_key space
wait_caption "$OFFLINE_CAPTION" 5
kill -USR1 "$BOARD_PID"
sleep 0.5
kill -USR2 "$BOARD_PID"
sleep 2
caption_is "$OFFLINE_CAPTION" || fail "reconnected after a disconnect on purpose: '$(window_name)'"
# Ctrl+Space reconnects, without a space.
ctrl_key space
wait_caption "$ONLINE" 5
keys x
wait_until 5 received_is 3 x || fail "plug 3 got '$(received 3)', expected 'x'"

# Waiting, Ctrl+Space stops the waiting.
kill -USR1 "$BOARD_PID"
wait_caption "waiting for $LINK" 5
ctrl_key space
wait_caption "$OFFLINE_CAPTION" 5
kill -USR2 "$BOARD_PID"
sleep 2
caption_is "$OFFLINE_CAPTION" || fail "reconnected after Ctrl+Space stopped the waiting: '$(window_name)'"

cfg=$XDG_CONFIG_HOME/Vexilon64/Vexilon64.cfg
exit_through_menu
grep -q $'^flow-control=rts-cts\r$' "$cfg" || fail "flow control not kept: $(tr -d '\r' <"$cfg" | tail -n 3)"
grep -q $'^auto-reconnect=1\r$' "$cfg" || fail "auto reconnect not written"

# XON/XOFF from the command line reaches the port too, and is remembered.
start_app --flow xon-xoff "$LINK:9600"
wait_window "Graphical VT Terminal"
wait_caption "$(online_caption "$LINK:9600")"
wait_until 5 flags_are 4 "crtscts=0 ixon=1 ixoff=1 baud=9600" ||
  fail "flags with --flow xon-xoff: '$(cat "$RECORD.4.flags" 2>/dev/null)'"
exit_through_menu
grep -q $'^flow-control=xon-xoff\r$' "$cfg" || fail "XON/XOFF not kept: $(tr -d '\r' <"$cfg" | tail -n 3)"
echo "reconnect: ok"
