#!/usr/bin/env bash
# Zoom and the menu by keys alone: the Menu key (and Alt+M) opens the menu
# and a zoom is chosen with its letters; the screen at 2x and 3x is the
# replay's 1x picture scaled by whole pixels; a click at 3x is reported at
# the cell a click at 1x is; the history view is zoomed too; the zoom is
# kept across a restart, and "fit the window" takes the largest factor the
# screen holds.
XVFB_SCREEN=2400x1600
source "$(dirname "$0")/lib.bash"
source "$E2E_DIR/key_device_lib.bash"

"$REPLAY" --state "$WORK/state.json" /dev/null
CW=$(sed -n 's/.*"cellWidth": \([0-9]*\).*/\1/p' "$WORK/state.json")
CH=$(sed -n 's/.*"cellHeight": \([0-9]*\).*/\1/p' "$WORK/state.json")
W=$((80 * CW))
H=$((24 * CH))

# Text in colours, line characters and graphics over them; the cursor hidden.
picture=$WORK/picture.bin
{
  printf '\033[2J\033[HREADY\r\n\033[1;31mbold red\033[0m \033[42;30mgreen\033[0m \033[7mreverse\033[0m\r\n'
  printf '\033[5;20Hpositioned \033[4munderlined\033[0m\r\n\311\315\313\273 \333\262\261\260\r\n'
  printf '\020INK 255 255 0 1\r\n\020LINE 0 0 639 383\r\n'
  printf '\020INK 0 128 255 3\r\n\020ARC 300 100 500 300 0 270\r\n'
  printf '\020INK 0 255 0 1\r\n\020LINE 400 320 460 320\r\n\020LINE 460 320 460 370\r\n'
  printf '\020LINE 460 370 400 370\r\n\020LINE 400 370 400 320\r\n\020FILL 430 345\r\n'
  printf '\033[24;70Hlast line\033[?25l'
} >"$picture"
"$REPLAY" --png "$WORK/x1.png" "$picture"
for k in 2 3; do convert "$WORK/x1.png" -scale "$((k * 100))%" "$WORK/x$k.png"; done

focus() { xdotool windowfocus --sync "$WIN"; }

# The device draws the picture and turns on mouse reports (?1000, SGR).
draw_picture() {
  device send "$(od -An -tx1 -v "$picture" | tr -d ' \n')1b5b3f31303030681b5b3f3130303668"
  sync_device
}

# A click of the left button at a pixel (dx, dy) of a cell (col, row), at
# the zoom k; prints what the terminal sent for it.
click_cell() {
  local k=$1 col=$2 row=$3 dx=$4 dy=$5
  window_geometry
  local x=$((X + 2 + ((col - 1) * CW + dx) * k)) y=$((Y + HEIGHT - 2 - H * k + ((row - 1) * CH + dy) * k))
  mark
  xdotool mousemove "$x" "$y" click 1
  wait_until 5 ends_with "$(hex m)" || fail "no release report at ${k}x, sent '$(since_mark)'"
  since_mark
}

# Clicks at the corners and the middle of cells: the same reports at every zoom.
expect_clicks() {
  local k=$1 col row dx dy want got
  while read -r col row dx dy; do
    # At a zoom the block's far pixel too.
    for extra in 0 $((k - 1)); do
      [ "$extra" = 0 ] || [ "$k" -gt 1 ] || continue
      want=$(hex $'\e[<0;'"$col;$row"'M')$(hex $'\e[<0;'"$col;$row"'m')
      got=$(click_cell "$k" "$col" "$row" "$dx" "$dy")
      [ "$got" = "$want" ] || fail "${k}x click at ($col,$row)+($dx,$dy): sent '$got', expected '$want'"
    done
  done <<EOT
10 5 0 0
10 5 $((CW - 1)) $((CH - 1))
33 7 $((CW / 2)) $((CH / 2))
80 24 $((CW - 1)) $((CH - 1))
1 1 0 0
EOT
}

# The menu, a zoom chosen by its letters, and the screen at that zoom.
zoom_by_keys() {
  local opener=$1 letter=$2 k=$3
  focus
  case $opener in
    menu) opens_window key Menu ;;
    alt-m) opens_window keydown alt key m keyup alt ;;
  esac
  opens_window key z
  xdotool key "$letter"
  wait_screen_equals "$WORK/x$k.png"
}

start_x
start_key_device
start_app "$DEVICE:115200"
wait_window "Graphical VT Terminal"
wait_caption "$(online_caption "$DEVICE:115200")"
draw_picture
wait_screen_equals "$WORK/x1.png"
expect_clicks 1

# The pointer away from the screen: the Menu key's menu opens at the text
# cursor, and the keys reach it.
xdotool mousemove 2300 1500
mark
zoom_by_keys menu 2 2
[ -z "$(since_mark)" ] || fail "the Menu key and the menu's keys sent '$(since_mark)' to the device"
window_geometry
[ "$WIDTH" = $((2 * W + 4)) ] || fail "the window is $WIDTH wide at 2x"
# The history view at 2x: Shift+Page Up shows the replay's screen 24 lines
# back, scaled; Shift+End the live one.
lines=$WORK/lines.bin
for i in $(seq 1 30); do printf 'history line %02d\r\n' "$i"; done >"$lines"
cat "$picture" "$lines" >"$WORK/with-lines.bin"
"$REPLAY" --png "$WORK/live.png" "$WORK/with-lines.bin"
"$REPLAY" --scroll-back 24 --png "$WORK/back.png" "$WORK/with-lines.bin"
for name in live back; do convert "$WORK/$name.png" -scale 200% "$WORK/$name-x2.png"; done
device send "$(od -An -tx1 -v "$lines" | tr -d ' \n')"
sync_device
wait_screen_equals "$WORK/live-x2.png"
xdotool key shift+Prior
wait_screen_equals "$WORK/back-x2.png"
xdotool key shift+End
wait_screen_equals "$WORK/live-x2.png"
device send 1b5b324a1b5b48
draw_picture
wait_screen_equals "$WORK/x2.png"

mark
zoom_by_keys alt-m 3 3
[ -z "$(since_mark)" ] || fail "Alt+M and the menu's keys sent '$(since_mark)' to the device"
expect_clicks 3

# Kept at exit; in force after a restart.
exit_through_menu
cfg=$XDG_CONFIG_HOME/Vexilon64/Vexilon64.cfg
grep -qx $'zoom=3\r' "$cfg" || fail "the settings keep no zoom=3: $(grep zoom "$cfg")"
start_app "$DEVICE:115200"
wait_window "Graphical VT Terminal"
wait_caption "$(online_caption "$DEVICE:115200")"
draw_picture
wait_screen_equals "$WORK/x3.png"

# "fit the window" here is 3x; on a smaller screen, after a restart, 2x.
zoom_by_keys menu f 3
exit_through_menu
grep -qx $'zoom=fit\r' "$cfg" || fail "the settings keep no zoom=fit: $(grep zoom "$cfg")"
rm -f "$WORK/display"
XVFB_SCREEN=1600x1000 start_x
start_app "$DEVICE:115200"
wait_window "Graphical VT Terminal"
wait_caption "$(online_caption "$DEVICE:115200")"
draw_picture
wait_screen_equals "$WORK/x2.png"
expect_clicks 2

echo "zoom_keys: ok"
