#!/usr/bin/env bash
# The program without a mouse, read as a screen reader reads it: the menu
# opened with the Menu key (its first item told to the reader), the connect
# dialog filled in and a device connected, a palette entry changed in the
# palette editor, the font and file choosers, the byte monitor opened, a
# message box closed, each by keys alone; every focusable control of each
# window has a name in the accessibility tree, and a closed dialog gives
# the keys back.
source "$(dirname "$0")/lib.bash"
source "$E2E_DIR/key_device_lib.bash"

# No object that takes the focus in the window of that title lacks a name.
all_named() {
  local nameless
  nameless=$(a11y nameless "$1") || fail "no window '$1' in the accessibility tree"
  [ -z "$nameless" ] || fail "'$1' has controls without a name: $nameless"
}

# Waits for the window of that title and, but for the byte monitor (which
# opens beside the terminal and leaves it the keys), for it to have the
# keyboard.
wait_dialog() {
  wait_until 10 sh -c "xdotool search --onlyvisible --name '$1' >/dev/null 2>&1" || fail "no '$1' window"
  [ "$1" != "Vexilon64 byte monitor" ] || return 0
  local id
  id=$(xdotool search --onlyvisible --name "$1" | head -n 1)
  wait_until 10 sh -c "[ \"\$(xdotool getwindowfocus)\" = $id ]" || fail "'$1' does not get the keys"
}

# Waits until the window of that title is gone and the terminal has the
# keyboard again.
wait_dialog_gone() {
  wait_until 10 sh -c "! xdotool search --onlyvisible --name '$1' >/dev/null 2>&1" || fail "'$1' stays open"
  wait_until 10 sh -c "[ \"\$(xdotool getwindowfocus)\" = $WIN ]" || fail "after '$1' the terminal does not get the keys"
}

# The menu by the Menu key, then these keys in it; the pointer is away
# from the window, so the menu opens at the text cursor, its first item marked.
menu_keys() {
  opens_window key Menu
  xdotool key --delay 80 "$@"
}

start_x
start_a11y
start_key_device
start_app
wait_window "Graphical VT Terminal"
wait_caption "$OFFLINE_CAPTION"
xdotool windowfocus --sync "$WIN"
xdotool mousemove 1270 1010
all_named "$OFFLINE_CAPTION"
listen_a11y "$WORK/told.jsonl"

# ------------------------------------------------------------- connect

menu_keys Return
wait_dialog "Connect . . ."
all_named "Connect . . ."
# "edit" (the next control) lets the port's name be typed; the rate two
# controls on, two steps down from 38400.
xdotool key --delay 80 Tab space shift+Tab ctrl+a
xdotool type --delay 10 "$DEVICE"
xdotool key --delay 80 Tab Tab Down Down Return
wait_caption "$(online_caption "$DEVICE:115200")"
wait_dialog_gone "Connect . . ."
wait_until 5 grep -q '# .* connect' "$RECORD" || fail "the device saw no connection"
grep -q '"role": "menu item", "name": "CONNECT"' "$WORK/told.jsonl" ||
  fail "the reader was not told the menu's marked item: $(cat "$WORK/told.jsonl")"

# ------------------------------------------------------ palette editor

device send "$(hex $'\e[2J\e[H')"
sync_device
# Online the menu starts DISCONNECT; "palette editor" is seven items down.
menu_keys Down Down Down Down Down Down Down Return
wait_dialog "Palette Editor"
all_named "Palette Editor"
# From entry 0: right to 8, down to 9 (bold red), chosen; eight Tabs on is
# the green spin box, five more Save.
xdotool key --delay 80 Right Down space Tab Tab Tab Tab Tab Tab Tab Tab
xdotool type --delay 20 255
xdotool key --delay 80 Tab Tab Tab Tab Tab space
wait_dialog_gone "Palette Editor"
device send "$(hex $'\e[1;31mBOLD RED IS YELLOW NOW\e[0m')"
sync_device
yellow_text() {
  screen_shot "$WORK/yellow.png"
  [ "$(count_colour "$WORK/yellow.png" 255,255,0)" -gt 100 ] && [ "$(count_colour "$WORK/yellow.png" 255,0,0)" -eq 0 ]
}
wait_until 10 yellow_text || {
  keep_artifact "$WORK/yellow.png"
  fail "bold red is not drawn yellow after the palette editor"
}

# ------------------------------------------- the choosers Qt builds

# "screen font" four items below DISCONNECT, "LOG to file" one; Escape
# closes them and the keys are the terminal's again.
menu_keys Down Down Down Down Return
wait_dialog "Select Screen Font"
all_named "Select Screen Font"
xdotool key Escape
wait_dialog_gone "Select Screen Font"
menu_keys Down Return
wait_dialog "Save File As"
all_named "Save File As"
xdotool key Escape
wait_dialog_gone "Save File As"

# --------------------------------------------- byte monitor, message box

# "byte monitor" is sixteen items below DISCONNECT.
menu_keys Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Return
wait_dialog "Vexilon64 byte monitor"
all_named "Vexilon64 byte monitor"
xdotool windowfocus --sync "$WIN"
# Ctrl+8's info box closes with Enter, and the keys are the terminal's again.
xdotool keydown ctrl key 8 keyup ctrl
wait_until 10 sh -c "a11y() { /usr/bin/python3 '$E2E_DIR/a11y.py' \"\$@\"; }; a11y alert >/dev/null 2>&1" ||
  fail "the info box did not open"
xdotool key Return
wait_until 10 sh -c "! /usr/bin/python3 '$E2E_DIR/a11y.py' alert >/dev/null 2>&1" || fail "the info box stays open"
mark
xdotool key q
wait_until 5 ends_with 71 || fail "after the box a key sent '$(since_mark)', not q"

kill -0 "$APP_PID" 2>/dev/null || fail "the program ended"
echo "keyboard_only: ok"
