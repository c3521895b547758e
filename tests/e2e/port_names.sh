#!/usr/bin/env bash
# The command line: a stable by-path name full of colons is opened as given,
# with the rate after it or as --baud; --help, --version and bad arguments
# are answered without a display.
source "$(dirname "$0")/lib.bash"

(
  unset DISPLAY WAYLAND_DISPLAY
  "$APP" --version | grep -qx "vexilon64 [0-9][0-9.]*" || fail "--version without a display"
  "$APP" --help | grep -q -- "--flow MODE" || fail "--help without a display"
  rc=0
  "$APP" --baud fast /dev/null 2>"$WORK/err" || rc=$?
  [ "$rc" -eq 2 ] || fail "a bad rate ended with $rc, not 2"
  grep -q 'bad baud rate "fast"' "$WORK/err" || fail "bad rate message: $(cat "$WORK/err")"
)

mkdir -p "$WORK/by-path"
NAME=$WORK/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0
start_x
start_simdevice --link "$NAME" --record "$WORK/record.txt"
[ "$DEVICE" = "$NAME" ] || fail "the device is at $DEVICE, not $NAME"

start_app "$NAME:57600"
wait_window "Graphical VT Terminal"
wait_caption "$(online_caption "$NAME:57600")"
wait_until 5 grep -q connect "$WORK/record.txt" || fail "the device saw no connection"
kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true

start_app --baud 19200 --format 8N1 "$NAME"
wait_window "Graphical VT Terminal"
wait_caption "$(online_caption "$NAME:19200")"
echo "port_names: ok"
