#!/usr/bin/env bash
# The caption offline and online, the online lamp, and Ctrl+Space closing
# the port and opening the remembered one again without the dialog.
source "$(dirname "$0")/lib.bash"

start_x
start_app
wait_window "Graphical VT Terminal"
wait_caption "$OFFLINE_CAPTION"
wait_until 5 lamp_is silver || fail "online lamp shown while offline: $(online_lamp)"
kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true

start_simdevice --record "$WORK/record.txt"
start_app "$DEVICE:57600:8-N-1"
wait_window "Graphical VT Terminal"
wait_caption "$(online_caption "$DEVICE:57600")"
wait_until 5 lamp_is lime || fail "online lamp is $(online_lamp)"
wait_until 5 grep -q connect "$WORK/record.txt" || fail "the device saw no connection"

ctrl_key space
wait_caption "$OFFLINE_CAPTION"
wait_until 5 lamp_is silver || fail "online lamp still shown: $(online_lamp)"

ctrl_key space
wait_caption "$(online_caption "$DEVICE:57600")"
wait_until 5 lamp_is lime || fail "online lamp after reconnect is $(online_lamp)"
[ "$(grep -c '# .* connect' "$WORK/record.txt")" -eq 2 ] || fail "expected two connections: $(cat "$WORK/record.txt")"
echo "caption_and_lamp: ok"
