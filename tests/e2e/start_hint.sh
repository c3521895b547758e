#!/usr/bin/env bash
# Started without a port, the empty screen shows what to do (a widget over
# the screen, so the screen area differs from the replay's empty picture
# while it shows, and the screen's text as a screen reader reads it stays
# blank: the hint is not the screen's); Ctrl+Space connects to the remembered port, and from the
# first bytes on the screen area is the replay's picture of them again.
source "$(dirname "$0")/lib.bash"

printf 'READY\r\n10 PRINT "HELLO"\r\n' >"$WORK/banner.bin"
"$REPLAY" --png "$WORK/banner.png" "$WORK/banner.bin"
"$REPLAY" --offline --png "$WORK/empty.png" /dev/null
size=$(identify -format '%w %h' "$WORK/empty.png")

start_x
start_a11y
start_feeder "$WORK/banner.bin" --delay 0.3
# The remembered connection: the feeder's pty.
mkdir -p "$XDG_CONFIG_HOME/Vexilon64"
{
  printf 'v5\r\n%s\r\n115200\r\n8-N-1\r\nTerminal\r\n9\r\n7\r\n0\r\n50\r\n' "$DEVICE"
  for v in 0 128 32768 32896 8388608 8388736 8421376 12632256 8421504 255 65280 65535 16711680 16711935 \
    16776960 16777215; do printf '%s\r\n' "$v"; done
} >"$XDG_CONFIG_HOME/Vexilon64/Vexilon64.cfg"

start_app
wait_window "Graphical VT Terminal"
sleep 1
shot "$WORK/full.png"
crop_screen "$WORK/full.png" "$WORK/hinted.png" ${size% *} ${size#* }
diff=$(pixel_difference "$WORK/hinted.png" "$WORK/empty.png")
[ "$diff" != 0 ] || fail "no hint over the empty screen"
echo "hint over the empty screen: $diff pixels differ from the empty picture"
text=$(screen_text)
[ -z "$(printf '%s' "$text" | tr -d ' \n')" ] || fail "the screen's text is not blank under the hint: $text"

xdotool windowfocus --sync "$WIN" 2>/dev/null || true
# Ctrl+Space acts on its release; pressed at once the keys come too close.
xdotool keydown Control_L sleep 0.2 keydown space sleep 0.2 keyup space sleep 0.2 keyup Control_L
wait_screen_equals "$WORK/banner.png"
wait_screen_text '^10 PRINT "HELLO"'
echo "start_hint: ok"
