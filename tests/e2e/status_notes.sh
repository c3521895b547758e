#!/usr/bin/env bash
# Keys that act out of sight say what they did on the status line, read
# back as a screen reader reads it, and each note's picture held to the
# note drawn with the same words: a pty has no modem lines (said once at the connection, and
# at each DTR/RTS key), a break is sent, the unread received bytes are
# discarded with their count, Alt+L without a log says so, and offline the
# line keys say they did nothing. A note goes after its few seconds.
source "$(dirname "$0")/lib.bash"
source "$E2E_DIR/key_device_lib.bash"

start_key_device
alt_key() { xdotool keydown alt key "$1" keyup alt; }

start_x
start_a11y
start_app "$DEVICE:115200"
wait_window "Graphical VT Terminal"
wait_caption "$(online_caption "$DEVICE:115200")"
xdotool windowfocus --sync "$WIN"

wait_note "the port has no modem lines"
# It goes after its time, and is not said again on this connection.
sleep 4.5
got=$(note_text)
[[ "$got" != *"modem lines"* ]] || fail "the note stayed: '$got'"

alt_key b
wait_note "break sent"
alt_key 1
wait_note "DTR not set: no modem lines"
if [ -n "${SHOTS:-}" ]; then
  window_geometry
  convert "$WORK/note-full.png" -crop "${WIDTH}x60+$X+$Y" +repage "$SHOTS/status-note.png"
fi
alt_key 4
wait_note "RTS not set: no modem lines"

# Held (Scroll Lock) so the bytes wait unread, then Alt+A drops them.
xdotool key Scroll_Lock
device send 30313233343536373839
sleep 0.5
alt_key a
wait_note "discarded 10 Rx bytes"
xdotool key Scroll_Lock

alt_key l
wait_note "no log to resume"

# Offline nothing reaches a port, and the keys say so.
ctrl_key space
wait_caption "$OFFLINE_CAPTION"
alt_key 2
wait_note "DTR not set: offline"
alt_key b
wait_note "break not sent: offline"
echo "status_notes: ok"
