#!/usr/bin/env bash
# The installed Windows program under Wine: it starts offline with the
# Windows caption, connects to COM5 (a pty behind it), draws the device's
# text and graphics with exactly the pixels the Linux replay draws for the
# same bytes (and the Windows replay writes that same PNG), and typed keys
# reach the device.
source "$(dirname "$0")/../e2e/lib.bash"
source "$(dirname "$0")/wine_lib.bash"
[ -x "$LINUX_REPLAY" ] || fail "LINUX_REPLAY must name the Linux replay tool"

bytes=$WORK/session.bin
{
  printf 'READY\r\n\033[1;33mbold yellow\033[0m \033[44mon blue\033[0m \033[7mreverse\033[0m \033[4munder\033[0m\r\n'
  printf '\332\304\302\277 \311\315\273 \333\262\261\260 \334\337\r\n'
  printf '\033[8;30Hplaced\r\n'
  printf '\020INK 255 128 0 2\r\n\020LINE 10 10 600 370\r\n'
  printf '\020INK 0 200 255 1\r\n\020ARC 200 100 400 300 0 300\r\n'
  printf '\020INK 0 255 0 1\r\n\020LINE 500 300 560 300\r\n\020LINE 560 300 560 350\r\n'
  printf '\020LINE 560 350 500 350\r\n\020LINE 500 350 500 300\r\n\020FILL 530 325\r\n'
  printf '\033[24;1Hbottom line\033[?25l'
} >"$bytes"
"$LINUX_REPLAY" --png "$WORK/expected.png" "$bytes"

# The Windows replay writes the same picture. It draws without a display,
# but runs after the X server is up: the first program decides whether
# Wine's desktop has one, for every program after it.
start_x
wine "$WIN_REPLAY" --png "$(win_path "$WORK/windows.png")" "$(win_path "$bytes")" ||
  fail "the Windows replay failed"
[ "$(pixel_difference "$WORK/windows.png" "$WORK/expected.png")" = 0 ] ||
  fail "the Windows replay's PNG differs from the Linux one in $(pixel_difference "$WORK/windows.png" "$WORK/expected.png") pixels"

record=$WORK/typed.bin
start_feeder "$bytes" --delay 0.5 --record "$record"
use_device "$DEVICE"
started=$(date +%s%N)
start_app "$COM:115200"
wait_window "Graphical VT Terminal"
echo "window up $(( ($(date +%s%N) - started) / 1000000 )) ms after the start"
[[ "$OFFLINE_CAPTION" == *"(windows)"* ]] || fail "the caption's platform is not windows: $OFFLINE_CAPTION"
wait_caption "$(online_caption "$COM:115200")" 20

wait_screen_equals "$WORK/expected.png" 20

keys 1 0 space P R I N T Return
wait_until 10 sh -c "grep -q '10 PRINT' '$record'" || fail "typed keys did not reach the device: $(od -c "$record" | head)"
[ "$(tr -d '\n' <"$record")" = $'10 PRINT\r' ] || fail "the device got '$(od -c "$record")'"
echo "program: ok"
