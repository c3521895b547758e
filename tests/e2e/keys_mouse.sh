#!/usr/bin/env bash
# Real key and mouse events (XTEST, through xdotool) against a recording
# device: the bytes of the editing, cursor and function keys, Ctrl and Alt
# combinations, mouse reports in three modes and the wheel; the offline echo
# and the bell; F11/F12 with the device's XMODEM announcements; the receive
# hold on Scroll Lock; Ctrl+Space closing and reopening the port.
source "$(dirname "$0")/lib.bash"

# ------------------------------------------------------------- helpers

# Everything the terminal has sent so far, as one hex string.
sent_hex() { awk '!/^#/ { for (i = 2; i <= NF; i++) printf "%s", $i }' "$RECORD"; }
mark() { MARK=$(sent_hex | wc -c); }
since_mark() { sent_hex | cut -c $((MARK + 1))-; }
ends_with() { [[ "$(since_mark)" == *"$1" ]]; }

device() { echo "$*" >"$CONTROL"; }
hex() { printf '%s' "$1" | od -An -tx1 -v | tr -d ' \n'; }

# The bytes the device sent before it are through the receive path once the
# terminal has answered a cursor position query sent after them.
CPR_QUERY=1b5b366e
sync_device() {
  mark
  device send "$CPR_QUERY"
  wait_until 5 ends_with 52 || fail "no cursor position report, sent '$(since_mark)'"
}

focus() { xdotool windowfocus --sync "$WIN"; }

# Keys that act when released (function keys, hot keys) are pressed with
# keydown/keyup of the modifier: "xdotool key shift+F3" lets go of Shift
# before F3, which makes it a plain F3.

# Runs the xdotool arguments, then types the sentinel "z": the bytes that
# arrive before the sentinel's are what the arguments sent, nothing more.
SENTINEL=7a
sent_by() {
  mark
  xdotool "$@"
  sent_since_mark
}

# The bytes sent since the mark, up to the sentinel typed now.
sent_since_mark() {
  xdotool key z
  wait_until 5 ends_with "$SENTINEL" || fail "the sentinel key did not arrive"
  local got
  got=$(since_mark)
  echo "${got%"$SENTINEL"}"
}

# expect_sent LABEL HEX XDOTOOL-ARGS...
expect_sent() {
  local label=$1 want=$2 got
  shift 2
  got=$(sent_by "$@")
  [ "$got" = "$want" ] || fail "$label: sent '$got', expected '$want'"
}

# Runs a table of "label | hex | xdotool arguments" rows.
expect_table() {
  local label want args
  while IFS='|' read -r label want args; do
    label=$(echo $label)
    want=$(echo $want)
    [ -n "$label" ] || continue
    # shellcheck disable=SC2086
    expect_sent "$label" "$want" $args
  done
}

# The screen after these received bytes, as the replay renders them.
expect_screen() {
  local name=$1
  shift
  printf "$@" >"$WORK/$name.bin"
  "$REPLAY" --png "$WORK/$name.png" "$WORK/$name.bin"
  wait_screen_equals "$WORK/$name.png" 10
}

# The pixel at the centre of a text cell (column, row), on the X screen.
cell_x() { echo $((X + 2 + ($1 - 1) * CW + CW / 2)); }
cell_y() { echo $((Y + HEIGHT - 2 - 24 * CH + ($1 - 1) * CH + CH / 2)); }

visible_windows() { xdotool search --onlyvisible --name '' 2>/dev/null | sort; }

wait_dialog() {
  wait_until 10 sh -c "xdotool search --onlyvisible --name '$1' >/dev/null 2>&1" || fail "no '$1' dialog"
  DIALOG=$(xdotool search --onlyvisible --name "$1" | head -n 1)
}

wait_dialog_gone() {
  wait_until 10 sh -c "! xdotool search --onlyvisible --name '$1' >/dev/null 2>&1" || fail "'$1' dialog stays open"
}

"$REPLAY" --state "$WORK/state.json" /dev/null
CW=$(sed -n 's/.*"cellWidth": \([0-9]*\).*/\1/p' "$WORK/state.json")
CH=$(sed -n 's/.*"cellHeight": \([0-9]*\).*/\1/p' "$WORK/state.json")

start_x

# ------------------------------------------------ offline echo and bell

start_app 2>"$WORK/offline.err"
wait_window "Graphical VT Terminal"
wait_caption "$OFFLINE_CAPTION"
focus
# Alt+U hides the cursor block, so the screen can equal the replay's; Alt
# with a letter echoes nothing.
xdotool keydown alt key u q keyup alt key shift+a b ctrl+a Escape Up F1 Return ctrl+Return ctrl+0 Tab w BackSpace x Delete F10
ECHO='Ab<01><27> esc"[A"  esc"[11~" \r\n<00>\tw\bx\177 esc"[21~" '
expect_screen offline_echo "$ECHO"

# Bells: more than the four that may wait, and a volume key, which rings
# one too. Without a sound card the bell is silent: no message, no other
# window, and the window keeps echoing while the bell thread takes them.
windows_before=$(visible_windows)
xdotool key ctrl+g ctrl+g ctrl+g ctrl+g ctrl+g ctrl+g keydown alt key period keyup alt
typed=""
for c in 1 2 3 4 5; do
  sleep 1
  xdotool key "$c"
  typed+=$c
  expect_screen "bell_$c" "$ECHO$typed"
done
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended while ringing"
[ "$(visible_windows)" = "$windows_before" ] || fail "a window appeared while ringing"
kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true

# ------------------------------------------------- online: keys to bytes

RECORD=$WORK/record.txt
CONTROL=$WORK/control
: >"$RECORD"
out=$WORK/device.out
python3 "$E2E_DIR/key_device.py" --record "$RECORD" --control "$CONTROL" >"$out" &
PIDS+=($!)
wait_until 10 test -s "$out" || fail "the device did not start"
DEVICE=$(head -n 1 "$out")
start_app "$DEVICE:115200"
wait_window "Graphical VT Terminal"
wait_caption "$(online_caption "$DEVICE:115200")"
wait_until 5 grep -q '# .* connect' "$RECORD" || fail "the device saw no connection"
focus
windows_online=$(visible_windows)

expect_table <<'EOF'
Enter            | 0d                 | key Return
Ctrl+Enter       | 0a                 | key ctrl+Return
Alt+Enter        | 0d0a               | key alt+Return
Ctrl+Alt+Enter   | 0d0a               | key ctrl+alt+Return
Tab, three times | 090909             | key Tab Tab Tab
Backspace        | 08                 | key BackSpace
Delete           | 7f                 | key Delete
Escape           | 1b                 | key Escape
Up Down Right Left | 1b5b411b5b421b5b431b5b44 | key Up Down Right Left
Shift+Up Ctrl+Up | 1b5b411b5b41       | key shift+Up ctrl+Up
Alt+Up           |                    | keydown alt key Up keyup alt
Home End PgUp PgDn Insert | 1b5b317e1b5b347e1b5b357e1b5b367e1b5b327e | key Home End Prior Next Insert
F1..F4           | 1b5b31317e1b5b31327e1b5b31337e1b5b31347e | key F1 F2 F3 F4
F5..F8           | 1b5b31357e1b5b31377e1b5b31387e1b5b31397e | key F5 F6 F7 F8
F9..F12          | 1b5b32307e1b5b32317e1b5b32337e1b5b32347e | key F9 F10 F11 F12
Shift+F1, F2     |                    | keydown shift key F1 F2 keyup shift
Shift+F3..F6     | 1b5b32357e1b5b32367e1b5b32387e1b5b32397e | keydown shift key F3 F4 F5 F6 keyup shift
Shift+F7..F10    | 1b5b33317e1b5b33327e1b5b33337e1b5b33347e | keydown shift key F7 F8 F9 F10 keyup shift
Shift+F11, F12   |                    | keydown shift key F11 F12 keyup shift
Ctrl+C           | 03                 | key ctrl+c
Ctrl+A, Ctrl+Z   | 011a               | key ctrl+a ctrl+z
Ctrl+0, Alt+0    | 0000               | key ctrl+0 alt+0
Alt+letters      |                    | keydown alt key q x k d keyup alt
Alt alone, F10 held | 1b5b32317e      | key alt keydown F10 keyup F10
letters          | 6141               | key a shift+a
EOF
[ "$(visible_windows)" = "$windows_online" ] || fail "a key opened a window"

# ------------------------------------------------------- mouse and wheel

window_geometry
device send 1b5b3f31303030681b5b324a   # mode 1000, clear
sync_device
# press and release of the left button at a cell, with a modifier held
click() {
  local mod=$1 col=$2 row=$3
  shift 3
  local args=(mousemove "$(cell_x "$col")" "$(cell_y "$row")")
  [ "$mod" = none ] || args=(keydown "$mod" "${args[@]}")
  args+=(mousedown 1 "$@" mouseup 1)
  [ "$mod" = none ] || args+=(keyup "$mod")
  sent_by "${args[@]}"
}
expect_click() {
  local label=$1 want=$2 got
  shift 2
  got=$(click "$@")
  [ "$got" = "$want" ] || fail "$label: sent '$got', expected '$want'"
}
# mode 1000, byte encoding: ESC [ M, 32 + button code, 32 + column, 32 + row
expect_click "1000 press+release (10,5)" 1b5b4d202a251b5b4d232a25 none 10 5
expect_click "1000 Shift (10,5)" 1b5b4d242a251b5b4d272a25 shift 10 5
expect_click "1000 (1,1)" 1b5b4d2021211b5b4d232121 none 1 1
# Over the blinking cursor block (row 10, column 20): the block hides and
# shows while the button is down, whatever the phase every release is
# reported at the cell where it happens.
device send 1b5b31303b323048
sync_device
for hold in 0 90 180 270 360 450 540 630 720 810 900 990; do
  expect_click "1000 on the cursor block, held $hold ms" 1b5b4d20342a1b5b4d23342a none 20 10 \
    sleep "$(printf '%d.%03d' $((hold / 1000)) $((hold % 1000)))"
done
for hold in 0.2 0.7; do
  expect_click "1000 from the cursor block to (21,10), held $hold s" 1b5b4d20342a1b5b4d23352a none 20 10 \
    sleep "$hold" mousemove "$(cell_x 21)" "$(cell_y 10)"
  expect_click "1000 from (19,10) onto the cursor block, held $hold s" 1b5b4d20332a1b5b4d23342a none 19 10 \
    mousemove "$(cell_x 20)" "$(cell_y 10)" sleep "$hold"
done
# mode 1000 with SGR encoding 1006
device send 1b5b3f31303036681b5b324a
sync_device
expect_click "1006 Ctrl (80,24)" "$(hex $'\e[<16;80;24M')$(hex $'\e[<16;80;24m')" ctrl 80 24
# dragged a few pixels out over the top-left corner: still column 1, row 1
x0=$(cell_x 1)
y0=$(cell_y 1)
expect_click "1006 release just outside" "$(hex $'\e[<0;1;1M')$(hex $'\e[<0;1;1m')" none 1 1 \
  mousemove $((x0 - CW / 2 - 2)) $((y0 - CH / 2 - 3))
# dragged a full cell below the grid: the release sends nothing
expect_click "1006 release a cell outside" "$(hex $'\e[<0;3;24M')" none 3 24 \
  mousemove "$(cell_x 3)" $(($(cell_y 24) + CH + 2))
# mode 9 (press only) with decimal encoding 1015: no modifier, no release
device send 1b5b3f396c1b5b3f313030306c1b5b3f31303036681b5b3f31303135681b5b3f3968
sync_device
expect_click "9+1015 Shift (10,5)" "$(hex $'\e[32;10;5M')" shift 10 5
# reporting off: nothing
device send 1b5b3f396c1b5b3f313031356c
sync_device
expect_click "modes off" "" none 10 5
# The right button opens the popup menu and reports nothing.
windows=$(visible_windows)
windows_differ() { [ "$(visible_windows)" != "$windows" ]; }
windows_back() { ! windows_differ; }
mark
xdotool mousemove "$(cell_x 20)" "$(cell_y 10)" click 3
wait_until 5 windows_differ || fail "the right button opened no popup menu"
xdotool key Escape
wait_until 5 windows_back || fail "the popup menu stays open"
got=$(sent_since_mark)
[ -z "$got" ] || fail "right button: sent '$got'"

xdotool mousemove "$(cell_x 40)" "$(cell_y 12)"
expect_table <<'EOF'
wheel up, three notches | 1b5b411b5b411b5b41 | click --repeat 3 --delay 30 4
wheel down              | 1b5b42             | click 5
Shift+wheel up          | 1b5b44             | keydown shift click 4 keyup shift
Shift+wheel down        | 1b5b43             | keydown shift click 5 keyup shift
EOF

# ------------------------------------------- XMODEM keys and announcements

# Announced after the window of F12 closed: just text, and no transfer.
expect_sent "F12, unanswered" 1b5b32347e key F12 sleep 0.5
device send "$(hex $'\e[2J\e[H\e[?25lXMODEM SEND\r\n')"
sync_device
expect_screen unannounced '\033[2J\033[H\033[?25lXMODEM SEND\r\n'
expect_sent "announcement after the window" "" sleep 0.5

# F12: "XMODEM SEND" and more text behind it. The drain stops at the
# announcement, the receive starts with NAK and throws the rest away, the
# device's EOT ends it with ACK and the save dialog, which we cancel.
device arm
mark
xdotool key F12
wait_until 5 ends_with "06" || fail "F12: no NAK and ACK, sent '$(since_mark)'"
[ "$(since_mark)" = "1b5b32347e1506" ] || fail "F12 transfer: sent '$(since_mark)'"
wait_dialog "XModem SAVE"
xdotool windowfocus --sync "$DIALOG" key Escape
wait_dialog_gone "XModem SAVE"
answered=$(awk '/answered XMODEM SEND/ { print $2; exit }' "$RECORD")
nak_at=$(awk -v t="$answered" '!/^#/ && $1 >= t && / 15( |$)/ { print $1; exit }' "$RECORD")
[ -n "$nak_at" ] && [ $((nak_at - answered)) -lt 1000 ] || fail "NAK came $((nak_at - answered)) ms after the announcement"
expect_screen f12 '\033[2J\033[H\033[?25lXMODEM SEND\r\nXMODEM SEND\r\n                \r'

# F11: "XMODEM RECEIVE"; the terminal's CAN is answered with ACK and the
# load dialog opens; cancelled, nothing more is sent.
focus
mark
xdotool key F11
wait_until 5 ends_with "18" || fail "F11: no CAN, sent '$(since_mark)'"
wait_dialog "XModem LOAD"
xdotool windowfocus --sync "$DIALOG" key Escape
wait_dialog_gone "XModem LOAD"
device disarm
focus
expect_sent "after the cancelled load" "" sleep 0.1
expect_screen f11 '\033[2J\033[H\033[?25lXMODEM SEND\r\nXMODEM SEND\r\n                \rXMODEM RECEIVE\r\n'

# ------------------------------------------------------ receive hold

device send "$(hex $'\e[2J\e[H')"
sync_device
expect_screen before_hold '\033[2J\033[H\033[?25l'
writes=$(grep -c '# .* wrote' "$RECORD")
xdotool key Scroll_Lock
# Held: the lines and the query behind them wait in the receive buffer.
mark
device lines 1 22
device send "$CPR_QUERY"
wait_until 5 sh -c "[ \$(grep -c '# .* wrote' '$RECORD') -gt $writes ]" || fail "the device could not write"
lamp_blinks() { [ "$(online_lamp)" = "255,255,0" ]; }
wait_until 5 lamp_blinks || fail "the online lamp does not blink while held"
[ -z "$(since_mark)" ] || fail "the query was answered while held"
expect_screen held '\033[2J\033[H\033[?25l'
xdotool key Scroll_Lock
wait_until 5 ends_with 52 || fail "no answer after the hold"
[ "$(since_mark)" = "$(hex $'\e[23;1R')" ] || fail "after the hold the cursor report is '$(since_mark)'"
lines=$(for i in $(seq 1 22); do printf 'line %02d\\r\\n' "$i"; done)
expect_screen released "\033[2J\033[H\033[?25l$lines"
wait_until 5 lamp_is lime || fail "online lamp is $(online_lamp) after the hold"

# --------------------------------------------------- Ctrl+Space reconnect

focus
xdotool keydown ctrl key space keyup ctrl
wait_caption "$OFFLINE_CAPTION"
wait_until 5 grep -q '# .* hangup' "$RECORD" || fail "the device saw no hang-up"
xdotool keydown ctrl key space keyup ctrl
wait_caption "$(online_caption "$DEVICE:115200")"
[ "$(grep -c '# .* connect' "$RECORD")" -eq 2 ] || fail "expected a second connection"
expect_sent "Enter after reconnecting" 0d key Return

kill -0 "$APP_PID" 2>/dev/null || fail "the program ended"
echo "keys_mouse: ok"
