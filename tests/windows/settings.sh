#!/usr/bin/env bash
# Settings under Windows: chosen in the popup menu, saved in the user's
# application data folder (Vexilon64\Vexilon64.cfg) when the program exits,
# in force at the next start, whose Ctrl+Space reopens the remembered COM
# port; saved too when the Windows session ends.
source "$(dirname "$0")/../e2e/lib.bash"
source "$(dirname "$0")/wine_lib.bash"

printf 'READY\r\n10 PRINT "HELLO"\r\n' >"$WORK/banner.bin"

start_x
start_feeder "$WORK/banner.bin"
use_device "$DEVICE"
start_app "$COM:57600"
wait_window "Graphical VT Terminal"
wait_caption "$(online_caption "$COM:57600")" 20

# Online the menu starts DISCONNECT, LOG to file, select/copy text, paste,
# screen font, font colour (separators are skipped).
popup_menu
xdotool key --delay 80 Down Down Down Down Down Down Right Down Return   # font colour: Green
exit_through_menu

cfg=$SETTINGS_DIR/Vexilon64.cfg
[ -f "$cfg" ] || fail "no configuration at $cfg"
mapfile -t lines < <(tr -d '\r' <"$cfg")
[ "${lines[0]}" = v5 ] || fail "tag ${lines[0]}"
[ "${lines[1]}" = "$COM" ] || fail "port ${lines[1]}"
[ "${lines[2]}" = 57600 ] || fail "rate ${lines[2]}"
[ "${lines[6]}" = 2 ] || fail "font colour ${lines[6]}"

# The next start reads it back: offline, then Ctrl+Space reopens COM5 at
# the saved rate and the device's text comes in green.
start_feeder "$WORK/banner.bin"
use_device "$DEVICE"
start_app
wait_window "Graphical VT Terminal"
wait_caption "$OFFLINE_CAPTION" 20
ctrl_key space
wait_caption "$(online_caption "$COM:57600")" 20
green_text() {
  screen_shot "$WORK/restart.png"
  [ "$(count_colour "$WORK/restart.png" 0,255,0)" -gt 100 ] && [ "$(count_colour "$WORK/restart.png" 255,255,255)" -eq 0 ]
}
wait_until 15 green_text || {
  cp "$WORK/restart.png" /tmp/vx-e2e-last-screen.png
  fail "text after the restart is not green (kept /tmp/vx-e2e-last-screen.png)"
}
exit_through_menu

# The end of the Windows session closes the program as its close box does:
# the connection it had is saved.
start_feeder "$WORK/banner.bin"
use_device "$DEVICE"
start_app "$COM:38400"
wait_window "Graphical VT Terminal"
wait_caption "$(online_caption "$COM:38400")" 20
wineboot --end-session
wait_gone "$APP_PID"
mapfile -t lines < <(tr -d '\r' <"$cfg")
[ "${lines[1]}:${lines[2]}" = "$COM:38400" ] || fail "after the session's end the saved port is ${lines[1]}:${lines[2]}"
echo "settings: ok"
