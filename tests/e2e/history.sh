#!/usr/bin/env bash
# A 60-line LIST from a pty device scrolls off the screen; the Shift keys and
# the Shift wheel bring its lines back, each picture exactly what the replay
# tool renders that many lines back; the device gets no byte for them, and a
# typed key goes to the device with the live screen back.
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

# The wheel with Shift: three lines a notch, up and down.
window_geometry
xdotool mousemove $((X + 320)) $((Y + 200))
xdotool keydown shift click 4 click 4 keyup shift
expect_back 6
xdotool keydown shift click 5 keyup shift
expect_back 3
sleep 0.5
[ ! -s "$record" ] || fail "the device got bytes for the Shift keys: $(od -c "$record" | head -n 3)"

# A typed key goes to the device and brings the live screen back.
keys shift+Prior
expect_back 27
keys a
wait_screen_equals "$WORK/live.png"
wait_until 5 sh -c "[ \"\$(cat '$record')\" = a ]" || fail "the device got: $(od -c "$record" | head -n 3)"
echo "history: ok"
