#!/usr/bin/env bash
# A 60-line LIST from a pty device scrolls off the screen; the Shift keys
# and then the wheel bring its lines back, each picture exactly what the
# replay tool renders that many lines back; the device gets no byte for
# them, nor for the wheel while the view is back, and a typed key goes to
# the device with the live screen back; at the live screen the wheel sends
# Up/Down, with Shift Left/Right. A font change puts the screen's lines
# into the history.
source "$(dirname "$0")/lib.bash"

bytes=$WORK/list.bin
{
  printf 'LIST\r\n'
  for i in $(seq 10 10 600); do printf '\033[3%dm%d PRINT "LINE %d"\033[0m\r\n' $((i / 10 % 8)) "$i" "$i"; done
  # Graphics on the live screen: hidden while the view is back.
  printf '\020INK 255 255 0 1\r\n\020LINE 0 0 639 383\r\n'
  printf 'READY.'
} >"$bytes"
"$REPLAY" --png "$WORK/live.png" --history "$WORK/history.txt" "$bytes"
history_rows=$(wc -l <"$WORK/history.txt")
[ "$history_rows" -eq 38 ] || fail "the replay kept $history_rows history rows"
expect_back() {
  "$REPLAY" --scroll-back "$1" --png "$WORK/back-$1.png" "$bytes"
  KEEP_SHOT=${2:-} wait_screen_equals "$WORK/back-$1.png" 10
}

record=$WORK/sent.bin
start_x
start_feeder "$bytes" --record "$record" --delay 0.3
start_app "$DEVICE:115200"
wait_window "Graphical VT Terminal"
wait_screen_equals "$WORK/live.png"

keys shift+Prior
expect_back 24 "${SHOTS:+$SHOTS/history-page-up.png}"
keys shift+Prior
expect_back 38
keys shift+Next
expect_back 14
keys shift+Home
expect_back 38
keys shift+End
wait_screen_equals "$WORK/live.png"

# The wheel with Shift while the view is back: three lines a notch, up and
# down.
window_geometry
xdotool mousemove $((X + 320)) $((Y + 200))
keys shift+Prior
expect_back 24
xdotool keydown shift click 4 click 4 keyup shift
expect_back 30
xdotool keydown shift click 5 keyup shift
expect_back 27
keys shift+End
wait_screen_equals "$WORK/live.png"
sleep 0.5
[ ! -s "$record" ] || fail "the device got bytes for the Shift keys: $(od -c "$record" | head -n 3)"

# A typed key goes to the device and brings the live screen back.
keys shift+Prior
expect_back 24
keys a
wait_screen_equals "$WORK/live.png"
wait_until 5 sh -c "[ \"\$(cat '$record')\" = a ]" || fail "the device got: $(od -c "$record" | head -n 3)"
# The plain wheel while the view is back moves the view too, either way,
# and sends nothing; at the live screen it is the cursor keys again, Left
# and Right with Shift.
xdotool mousemove $((X + 320)) $((Y + 200))
keys shift+Prior
expect_back 24
xdotool click 4
expect_back 27
for _ in $(seq 9); do xdotool click 5; done
wait_screen_equals "$WORK/live.png"
sleep 0.5
[ "$(cat "$record")" = a ] || fail "the plain wheel in the history sent: $(od -c "$record" | head -n 3)"
xdotool click 4
wait_until 5 sh -c "[ \"\$(od -An -c '$record' | tr -d ' \n')\" = 'a033[A' ]" ||
  fail "the wheel at the live screen sent: $(od -c "$record" | head -n 3)"
xdotool keydown shift click 4 click 5 keyup shift
wait_until 5 sh -c "[ \"\$(od -An -c '$record' | tr -d ' \n')\" = 'a033[A033[D033[C' ]" ||
  fail "the Shift wheel at the live screen sent: $(od -c "$record" | head -n 3)"

# A font change clears the screen, and its lines go into the history first:
# 24 lines back shows them in the new font, as the same bytes scrolled off
# by 24 line feeds would.
printf '\n%.0s' $(seq 24) | cat "$bytes" - >"$WORK/scrolled.bin"
"$REPLAY" --font "DejaVu Sans Mono:12" --scroll-back 24 --png "$WORK/font-back.png" "$WORK/scrolled.bin"
popup_menu
xdotool key --delay 80 Down Down Down Down Down Return   # online: DISCONNECT .. paste, screen font
wait_until 10 sh -c "xdotool search --onlyvisible --name 'Select Screen Font' >/dev/null 2>&1" ||
  fail "no font dialog"
xdotool key alt+s ctrl+a type 12
xdotool key Return
wait_until 10 sh -c "! xdotool search --onlyvisible --name 'Select Screen Font' >/dev/null 2>&1" ||
  fail "the font dialog stayed"
keys shift+Prior
KEEP_SHOT=${SHOTS:+$SHOTS/font-change-history.png} wait_screen_equals "$WORK/font-back.png"
echo "history: ok"
