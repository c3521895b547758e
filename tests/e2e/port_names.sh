#!/usr/bin/env bash
# The command line: a stable by-path name full of colons is opened as given,
# with the rate after it or as --baud; --help, --version and bad arguments
# are answered without a display. Long names are opened whole, a name past
# the limit and /dev/ptmx are refused in boxes that fit the screen, and a
# name that is not ASCII shows as spelled.
source "$(dirname "$0")/lib.bash"

(
  unset DISPLAY WAYLAND_DISPLAY
  "$APP" --version | grep -qx "vexilon64 [0-9][0-9.]*" || fail "--version without a display"
  "$APP" --help | grep -q -- "--flow MODE" || fail "--help without a display"
  rc=0
  "$APP" --baud fast /dev/null 2>"$WORK/err" || rc=$?
  [ "$rc" -eq 2 ] || fail "a bad rate ended with $rc, not 2"
  grep -q 'bad baud rate "fast"' "$WORK/err" || fail "bad rate message: $(cat "$WORK/err")"
  for bad in "--bogus" "-platform offscreen --bogus"; do
    rc=0
    # shellcheck disable=SC2086
    "$APP" $bad 2>"$WORK/err" || rc=$?
    [ "$rc" -eq 2 ] || fail "'$bad' without a display ended with $rc, not 2"
    grep -qx 'vexilon64: unknown option --bogus' "$WORK/err" || fail "'$bad': $(head -n 1 "$WORK/err")"
  done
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
kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true

# A tail after a port that is there is a rate or a mistake, even without a display.
(
  unset DISPLAY WAYLAND_DISPLAY
  rc=0
  "$APP" "$DEVICE:fast" 2>"$WORK/err" || rc=$?
  [ "$rc" -eq 2 ] || fail "$DEVICE:fast ended with $rc, not 2"
  grep -q "bad baud rate \"fast\" after the port $NAME" "$WORK/err" || fail "$DEVICE:fast said: $(cat "$WORK/err")"
)

# A by-id style name of 95 characters opens its own device, not the one a
# name cut at 80 characters leads to.
mkdir -p "$WORK/by-id"
LONG=$WORK/by-id/usb-Vexilon_Test_Board_With_A_Rather_Long_Product_Name
LONG=$LONG$(printf '%*s' $((90 - ${#LONG})) '' | tr ' ' 0)-if00
[ ${#LONG} -ge 94 ] || fail "the long name has only ${#LONG} characters"
start_simdevice --record "$WORK/cut.txt"
ln -s "$DEVICE" "${LONG:0:80}"
start_simdevice --record "$WORK/long.txt"
ln -s "$DEVICE" "$LONG"
start_app "$LONG:115200"
wait_window "Graphical VT Terminal"
wait_caption "$(online_caption "$LONG:115200")"
wait_until 5 grep -q connect "$WORK/long.txt" || fail "the long name's device saw no connection"
! grep -q connect "$WORK/cut.txt" 2>/dev/null || fail "the device behind the cut name was opened"
kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true

# A name that is not ASCII shows in the caption as it is spelled (UTF-8).
UTF8=$WORK/by-id/usb-Müller_Gerät→1-if00
ln -s "$DEVICE" "$UTF8"
start_app "$UTF8:115200"
wait_window "Graphical VT Terminal"
wait_until 10 sh -c "xprop -id '$WIN' _NET_WM_NAME | grep -qF '\"$UTF8:115200   '" ||
  fail "caption for a UTF-8 name: $(xprop -id "$WIN" _NET_WM_NAME)"
kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true

# Message boxes fit the screen: a visible window other than the main one.
box_window() { xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$WIN" | head -n 1; }
box_fits() {
  local box
  wait_until 10 sh -c "xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vxq '$WIN'" || fail "no box for $1"
  sleep 0.5
  box=$(box_window)
  eval "$(xdotool getwindowgeometry --shell "$box")"
  echo "port_names: $1: box ${WIDTH}x${HEIGHT} at $X,$Y on 1280x1024"
  [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 1280 ] && [ $((Y + HEIGHT)) -le 1024 ] ||
    fail "the box for $1 does not fit the screen: ${WIDTH}x${HEIGHT} at $X,$Y"
  [ -z "${SHOTS:-}" ] || shot "$SHOTS/$2.png"
  xdotool windowfocus "$box" 2>/dev/null || true
  xdotool key Return
  wait_until 5 sh -c "! xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vxq '$WIN'" ||
    fail "the box for $1 did not close"
}

# /dev/ptmx makes a pty of its own with nobody on it: refused.
start_app /dev/ptmx
wait_window "Graphical VT Terminal"
box_fits /dev/ptmx ptmx-refused
caption_is "$OFFLINE_CAPTION" || fail "after /dev/ptmx: '$(window_name)'"
kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true

# A name past the system's limit is refused; a missing 4,012-character name
# (auto reconnect off, so the open error comes up at once) is shown whole.
HUGE=/tmp/$(printf '%*s' 4100 '' | tr ' ' h)
start_app "$HUGE"
wait_window "Graphical VT Terminal"
box_fits "a ${#HUGE}-character name" long-name-refused
kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true

mkdir -p "$XDG_CONFIG_HOME/Vexilon64"
printf 'v5\r\n\r\n0\r\n8-N-1\r\nTerminal\r\n9\r\n7\r\n0\r\n50\r\n' >"$XDG_CONFIG_HOME/Vexilon64/Vexilon64.cfg"
for v in 0 128 32768 32896 8388608 8388736 8421376 12632256 8421504 255 65280 65535 16711680 16711935 \
  16776960 16777215; do printf '%s\r\n' "$v"; done >>"$XDG_CONFIG_HOME/Vexilon64/Vexilon64.cfg"
printf 'auto-reconnect=0\r\n' >>"$XDG_CONFIG_HOME/Vexilon64/Vexilon64.cfg"
MISSING=/tmp$(for _ in $(seq 40); do printf '/%s' "$(printf '%*s' 99 '' | tr ' ' m)"; done)/ttyUSB0
start_app "$MISSING"
wait_window "Graphical VT Terminal"
box_fits "a missing ${#MISSING}-character name" long-name-missing
echo "port_names: ok"
