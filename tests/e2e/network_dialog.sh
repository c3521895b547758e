#!/usr/bin/env bash
# A board behind ser2net found as a new user finds it: the connect dialog,
# "edit" checked, rfc2217://127.0.0.1:PORT:115200:8N1 typed, Enter; the board
# answers at 115200 (read back at its pty); Alt+B sends a break; the dialog
# again offers that port, and another rate chosen there (9600) reaches the
# board's pty.
source "$(dirname "$0")/lib.bash"
source "$E2E_DIR/ser2net_lib.bash"
trap 'stop_ser2net; cleanup' EXIT

RECORD=$WORK/board.rec
board_got() { cut -d' ' -f2- "$RECORD" 2>/dev/null | tr -d '\n ' | grep -q "$1"; }
rate_is() { [ "$(device_rate "$DEVICE")" = "$1" ]; }
# The connect dialog from the menu (its first item offline); sets DIALOG.
open_dialog() {
  popup_menu
  xdotool key --delay 80 Down Return
  wait_until 10 sh -c "xdotool search --onlyvisible --name 'Connect' >/dev/null 2>&1" || fail "no connect dialog"
  DIALOG=$(xdotool search --onlyvisible --name "Connect" | head -n 1)
  xdotool windowfocus --sync "$DIALOG"
}
# Where the dialog's widgets are (the dialog's own layout, in its pixels).
EDIT_CHECK="269 21"
PORT_BOX="161 47"
BAUD_BOX="88 109"

start_x
start_a11y
start_simdevice --record "$RECORD"
start_ser2net "$DEVICE"
NAME=rfc2217://127.0.0.1:$RFC_PORT
start_app
wait_window "Graphical VT Terminal"

open_dialog
xdotool mousemove --window "$DIALOG" $EDIT_CHECK click 1
xdotool mousemove --window "$DIALOG" $PORT_BOX click 1
xdotool key ctrl+a
xdotool type --delay 20 "$NAME:115200:8N1"
xdotool key Return
wait_caption "$(online_caption "$NAME:115200")" 10
wait_until 5 rate_is 115200 || fail "the board's pty runs at $(device_rate "$DEVICE"), not 115200"
keys question space 1 plus 1 Return
wait_until 5 board_got "3f20312b310d" || fail "the board got '$(cut -d' ' -f2- "$RECORD" | tr -d '\n')'"
wait_screen_text '^2 *$'

xdotool windowfocus --sync "$WIN"
xdotool keydown alt key b keyup alt
wait_note "break sent"

# Offline, then the dialog again: it starts from that port; 9600 chosen.
popup_menu
xdotool key --delay 80 Down Return   # DISCONNECT
wait_caption "$OFFLINE_CAPTION" 5
open_dialog
xdotool mousemove --window "$DIALOG" $BAUD_BOX click 1
sleep 0.5
# 115200 -> 57600 -> 38400 -> 19200 -> 9600; Enter is OK.
xdotool key --delay 80 Up Up Up Up Return
wait_caption "$(online_caption "$NAME:9600")" 10
wait_until 5 rate_is 9600 || fail "after the switch the board's pty runs at $(device_rate "$DEVICE")"
echo "network_dialog: ok"
