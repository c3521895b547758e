#!/usr/bin/env bash
# A bad palette file beside the program: the message once at start-up, then
# the window with the default palette, also with "swap B/W" stored, and the
# replay tool shows the same screen for the same settings.
source "$(dirname "$0")/lib.bash"

mkdir -p "$WORK/bin"
cp "$APP" "$WORK/bin/vexilon64"
# 0x0000FF for entry 0 would make the frame red; the word on line 2 is bad.
printf '0x0000FF\nred\n' >"$WORK/bin/vexilon64.pal"
APP=$WORK/bin/vexilon64

# "swap B/W" (font colour choice 8) in the stored settings.
mkdir -p "$XDG_CONFIG_HOME/Vexilon64"
{
  printf 'v5\r\n\r\n0\r\n8-N-1\r\nTerminal\r\n9\r\n8\r\n0\r\n50\r\n'
  for c in 000000 000080 008000 008080 800000 800080 808000 C0C0C0 808080 0000FF 00FF00 00FFFF FF0000 FF00FF FFFF00 FFFFFF; do
    printf '0x%s\r\n' "$c"
  done
} >"$XDG_CONFIG_HOME/Vexilon64/Vexilon64.cfg"
"$REPLAY" --offline --palette "$WORK/bin/vexilon64.pal" --font-colour 8 --png "$WORK/expected.png" /dev/null 2>/dev/null

start_x
start_app
wait_until 15 sh -c "xdotool search --onlyvisible --name '^Vexilon64\$' >/dev/null 2>&1" ||
  fail "no message box"
WIN=$(find_window '^Vexilon64$')
window_geometry
[ "$WIDTH" -lt 640 ] || fail "the first window is not a message box (${WIDTH}x${HEIGHT})"
[ -z "${KEEP_SHOT:-}" ] || import -window root "$KEEP_SHOT"

# (Its exact text is checked by the window tests; here the box is seen to
# come first, alone, and the program to go on when it is closed.)
xdotool windowfocus "$WIN" 2>/dev/null || true
xdotool key Return
wait_window "Graphical VT Terminal"
sleep 0.5
shot "$WORK/after.png"
window_geometry
# The frame is palette entry 0 of the default palette: black.
frame=$(pixel "$WORK/after.png" "$X" $((Y + HEIGHT - 1)))
[ "$frame" = "0,0,0" ] || fail "frame colour $frame"
[ -z "$(find_window '^Vexilon64$')" ] || fail "a second message box"
# Started without a port, the start hint covers the middle of the screen:
# the bands above and below it are the replay's.
size=$(identify -format '%w %h' "$WORK/expected.png")
w=${size% *}
h=${size#* }
band=$((h / 4))
bands_equal() {
  shot "$WORK/full.png"
  crop_screen "$WORK/full.png" "$WORK/screen.png" "$w" "$h"
  local at
  for at in 0 $((h - band)); do
    convert "$WORK/screen.png" -crop "${w}x${band}+0+$at" +repage "$WORK/band.png"
    convert "$WORK/expected.png" -crop "${w}x${band}+0+$at" +repage "$WORK/band-expected.png"
    [ "$(pixel_difference "$WORK/band.png" "$WORK/band-expected.png")" = 0 ] || return 1
  done
}
wait_until 15 bands_equal || fail "the screen differs from the replay (kept $WORK/screen.png)"
echo "bad_palette: ok"
