#!/usr/bin/env bash
# Received text and graphics on the screen are exactly the pixels the replay
# tool renders for the same bytes; the caption names the port while online.
source "$(dirname "$0")/lib.bash"

bytes=$WORK/session.bin
{
  printf 'READY\r\n10 PRINT "HELLO"\r\n'
  printf '\033[1;31mbold red\033[0m \033[42;30mblack on green\033[0m \033[7mreverse\033[0m\r\n'
  printf '\033[5;20Hpositioned \033[4munderlined\033[0m'
  printf '\033[10;1H'
  for i in $(seq 32 126); do printf "\\$(printf %o "$i")"; done
  printf '\r\n\263\304\305\332\277\300\331 \333\262\261\260\r\n'
  # Lines and blocks drawn from the cell's geometry, bold and underlined too.
  printf '\311\315\313\273\272\316\310\274 \334\337\335\336 \033[1m\332\304\302\277\311\315\273\033[0m \033[4m\303\304\264\261\334\033[0m\r\n'
  printf '\020CLEAR\r\n\020INK 255 255 0 1\r\n\020LINE 0 0 639 383\r\n'
  printf '\020INK 0 128 255 3\r\n\020ARC 300 100 500 300 0 270\r\n'
  printf '\020INK 255 0 255 1\r\n\020MOVETO 50 300\r\n\020DRAWTO 150 350\r\n\020DRAWTO 250 300\r\n'
  printf '\020INK 0 255 0 1\r\n\020LINE 400 320 460 320\r\n\020LINE 460 320 460 370\r\n'
  printf '\020LINE 460 370 400 370\r\n\020LINE 400 370 400 320\r\n\020FILL 430 345\r\n'
  printf '\033[24;1Hlast line\033[?25l'
} >"$bytes"
"$REPLAY" --png "$WORK/expected.png" "$bytes"

start_x
start_feeder "$bytes" --delay 0.3
start_app "$DEVICE:115200"
wait_window "Graphical VT Terminal"

expected_caption=$(online_caption "$DEVICE:115200")
wait_until 10 sh -c "[ \"\$(xdotool getwindowname $WIN)\" = \"$expected_caption\" ]" ||
  fail "online caption is '$(window_name)'"

wait_screen_equals "$WORK/expected.png"
echo "screen_pixels: ok"
