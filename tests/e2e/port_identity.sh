#!/usr/bin/env bash
# Reconnect by identity, as a user meets it. A USB board (its sysfs entry
# laid out by the test) is unplugged and another board takes its name: the
# terminal keeps waiting and sends it nothing; the first board plugged in
# again is taken up. A board on a bare pty goes away and another program's
# pty gets its number: never opened.
# An argument runs one part only: usb or pty.
source "$(dirname "$0")/lib.bash"
PART=${1:-both}

# A device tree of our own: the terminal asks it which device is behind
# $DEV/ttyACM0 (a link to a pty stands in for the device node).
SYS=$WORK/sys
DEV=$WORK/dev
export VEXILON64_SYS_ROOT=$SYS VEXILON64_DEV_ROOT=$DEV
USB=$SYS/devices/pci0000:00/usb1/1-1
mkdir -p "$USB/1-1:1.0/tty/ttyACM0" "$SYS/class/tty/ttyACM0" "$DEV"
printf '2e8a\n' >"$USB/idVendor"
printf '000a\n' >"$USB/idProduct"
printf 'Pico\n' >"$USB/product"
printf '00\n' >"$USB/1-1:1.0/bInterfaceNumber"
ln -s "$USB/1-1:1.0" "$SYS/class/tty/ttyACM0/device"
board_serial() { printf '%s\n' "$1" >"$USB/serial"; }

PORT=$DEV/ttyACM0
RECORD=$WORK/plug
received() { cat "$RECORD.$1" 2>/dev/null || true; }
received_is() { [ "$(received "$1")" = "$2" ]; }

start_x
if [ "$PART" != pty ]; then
board_serial E6605838
spawn python3 "$E2E_DIR/replug_device.py" "$PORT" --record "$RECORD" --greeting $'READY\r\n'
BOARD_PID=$LAST_PID
wait_until 10 test -L "$PORT" || fail "the board did not start"

start_app "$PORT:115200"
wait_window "Graphical VT Terminal"
ONLINE=$(online_caption "$PORT:115200")
wait_caption "$ONLINE"
keys a
wait_until 5 received_is 1 a || fail "plug 1 got '$(received 1)', expected 'a'"

# Unplugged; another board (another serial number) gets the name.
kill -USR1 "$BOARD_PID"
wait_caption "waiting for $PORT" 5
board_serial 0BADC0DE
kill -USR2 "$BOARD_PID"
sleep 3
caption_is "waiting for $PORT" || fail "the other board was taken up: '$(window_name)'"
keys b
sleep 1
[ -z "$(received 2)" ] || fail "the other board got '$(received 2)'"
[ -z "${SHOTS:-}" ] || shot "$SHOTS/stranger-note.png"

# The other board goes; the first comes back on a new pty: taken up.
kill -USR1 "$BOARD_PID"
sleep 0.5
board_serial E6605838
kill -USR2 "$BOARD_PID"
plugged=$(date +%s%N)
wait_caption "$ONLINE" 3
echo "port_identity: the same board online again $((($(date +%s%N) - plugged) / 1000000)) ms after the re-plug"
keys c
wait_until 5 received_is 3 c || fail "plug 3 got '$(received 3)', expected 'c'"
stop "$APP_PID"
stop "$BOARD_PID"
fi
[ "$PART" != usb ] || { echo "port_identity: ok"; exit 0; }

# A bare pty: its number goes to a stranger, which is never opened.
python3 "$E2E_DIR/pty_stranger.py" --record "$WORK/pty" >"$WORK/pty.out" &
PTY_PID=$!
PIDS+=($PTY_PID)
wait_until 10 test -s "$WORK/pty.out" || fail "the pty board did not start"
PTY=$(head -n 1 "$WORK/pty.out")
start_app "$PTY:115200"
wait_window "Graphical VT Terminal"
wait_caption "$(online_caption "$PTY:115200")"
keys x
wait_until 5 test -s "$WORK/pty.board" || fail "the pty board got nothing"
kill -USR1 "$PTY_PID"
wait_until 10 test -s "$WORK/pty.swapped" || fail "the pty board did not swap"
[ "$(cat "$WORK/pty.swapped")" = "$PTY" ] || {
  echo "port_identity: SKIP the pty part, another program took $PTY first"
  exit 0
}
sleep 3
caption_is "waiting for $PTY" || fail "the stranger's pty was opened: '$(window_name)'"
keys y
sleep 1
[ ! -s "$WORK/pty.stranger" ] || fail "the stranger got '$(cat "$WORK/pty.stranger")'"
[ -z "${SHOTS:-}" ] || shot "$SHOTS/pty-stranger-note.png"
echo "port_identity: ok"
