#!/usr/bin/env bash
# Settings chosen in the popup menu and the last connection are saved at
# exit and in force after a restart.
source "$(dirname "$0")/lib.bash"

start_x
# Behind a name of its own: a bare pty is never remembered (its number goes
# to another program once it is closed).
start_simdevice --link "$WORK/board"
start_app "$DEVICE:57600"
wait_window "Graphical VT Terminal"
wait_caption "$(online_caption "$DEVICE:57600")"

# Online the menu starts DISCONNECT, LOG to file, select/copy text, paste,
# screen font, font colour, dimmable text (separators are skipped).
popup_menu
xdotool key --delay 80 Down Down Down Down Down Down Right Down Return   # font colour: Green
popup_menu
xdotool key --delay 80 Down Down Down Down Down Down Down Right Down Down Return   # dimmable text: bright #2
exit_through_menu

cfg=$XDG_CONFIG_HOME/Vexilon64/Vexilon64.cfg
[ -f "$cfg" ] || fail "no configuration file at $cfg"
mapfile -t lines < <(tr -d '\r' <"$cfg")
# The 25 lines older builds read, then this build's key=value lines, in
# key order: the file choosers' folder (home when none was used) among them.
[ "${#lines[@]}" -eq 36 ] || fail "configuration has ${#lines[@]} lines"
[ "${lines[*]:25}" = "auto-reconnect=1 enter-sends=cr flow-control=none history-lines=10000 last-folder=$HOME lf-returns-carriage=0 log-raw=0 log-timestamps=0 send-wait-error=\berror\b send-wait-prompt=^\s*(>|Ok|OK|READY\.)\s*\$ xmodem-receive-crc=0" ] ||
  fail "extra lines: ${lines[*]:25}"
[ "${lines[0]}" = v5 ] || fail "tag ${lines[0]}"
[ "${lines[1]}" = "$DEVICE" ] || fail "port ${lines[1]}"
[ "${lines[2]}" = 57600 ] || fail "rate ${lines[2]}"
[ "${lines[3]}" = 8-N-1 ] || fail "format ${lines[3]}"
[ "${lines[6]}" = 2 ] || fail "font colour ${lines[6]}"
[ "${lines[7]}" = 2 ] || fail "dimmable text ${lines[7]}"

# Restart without a port: offline until Ctrl+Space reopens the remembered one.
start_app
wait_window "Graphical VT Terminal"
wait_caption "$OFFLINE_CAPTION"
ctrl_key space
wait_caption "$(online_caption "$DEVICE:57600")"

# The device's banner is drawn in green now, nothing in white.
green_text() {
  screen_shot "$WORK/restart.png"
  [ "$(count_colour "$WORK/restart.png" 0,255,0)" -gt 100 ] && [ "$(count_colour "$WORK/restart.png" 255,255,255)" -eq 0 ]
}
wait_until 10 green_text || {
  keep_artifact "$WORK/restart.png"
  fail "text after the restart is not green"
}
echo "settings_restart: ok"
