#!/usr/bin/env bash
# The installed Windows program under Wine reaches the simulated board
# through ser2net on the loopback as rfc2217://: online at the rate asked
# for (read back at the board's pty), typed keys reach the board.
source "$(dirname "$0")/../e2e/lib.bash"
source "$(dirname "$0")/wine_lib.bash"
source "$E2E_DIR/ser2net_lib.bash"
trap 'stop_ser2net; cleanup; wineserver -k 2>/dev/null || true' EXIT

RECORD=$WORK/board.rec
board_got() { cut -d' ' -f2- "$RECORD" 2>/dev/null | tr -d '\n ' | grep -q "$1"; }

start_x
start_simdevice --record "$RECORD"
start_ser2net "$DEVICE"
NAME=rfc2217://127.0.0.1:$RFC_PORT
start_app "$NAME:115200"
wait_window "Graphical VT Terminal"
wait_caption "$(online_caption "$NAME:115200")" 20
[ "$(device_rate "$DEVICE")" = 115200 ] || fail "the board's pty runs at $(device_rate "$DEVICE"), not 115200"
keys question space 1 plus 1 Return
wait_until 10 board_got "3f20312b310d" || fail "the board got '$(cut -d' ' -f2- "$RECORD" | tr -d '\n')'"
echo "network: ok"
