#!/usr/bin/env bash
# Network ports on the loopback: the simulated board behind ser2net, reached
# as rfc2217:// and as tcp://. The rate the terminal asks for reaches the
# board's pty; typed keys reach the board and its answer the screen, while
# the raw log gets the payload only (no telnet byte); a restarted ser2net is
# found again by itself; a refused address is waited for; a server that
# never answers COM-PORT-OPTION is used as plain telnet.
source "$(dirname "$0")/lib.bash"
source "$E2E_DIR/ser2net_lib.bash"
trap 'stop_ser2net; cleanup' EXIT

RECORD=$WORK/board.rec
RAW_LOG=$WORK/raw.log
sent_to_board() { cut -d' ' -f2- "$RECORD" 2>/dev/null | tr -d '\n '; }
board_got() { sent_to_board | grep -q "$1"; }
raw_log_has() { grep -qa "$1" "$RAW_LOG" 2>/dev/null; }

start_x
start_a11y
start_simdevice --record "$RECORD"
start_ser2net "$DEVICE"

# rfc2217:// with a rate and format after the port number.
NAME=rfc2217://127.0.0.1:$RFC_PORT
start_app --log "$RAW_LOG" --log-raw "$NAME:115200:8N1"
wait_window "Graphical VT Terminal"
wait_caption "$(online_caption "$NAME:115200")"
wait_until 5 sh -c "[ \"\$(device_rate '$DEVICE')\" = 115200 ]" 2>/dev/null ||
  [ "$(device_rate "$DEVICE")" = 115200 ] || fail "the board's pty runs at $(device_rate "$DEVICE"), not 115200"
wait_until 5 raw_log_has "simulated BASIC board" || fail "the banner did not reach the log"
keys question space 1 plus 1 Return
# "? 1+1" CR, as the board received it.
wait_until 5 board_got "3f20312b310d" || fail "the board got '$(sent_to_board)'"
wait_until 5 raw_log_has "^2" || fail "the board's answer did not arrive: $(od -c "$RAW_LOG" | tail -3)"
if LC_ALL=C grep -qa $'\xff' "$RAW_LOG"; then fail "a telnet byte reached the log"; fi

# ser2net goes away: the link is lost and waited for; back on the same
# port, the terminal is online again by itself.
stop_ser2net
wait_caption "waiting for $NAME" 10
start_ser2net "$DEVICE"
restarted=$SECONDS
wait_caption "$(online_caption "$NAME:115200")" 10
echo "network_ports: online again $((SECONDS - restarted)) s after ser2net restarted"
: >"$RECORD"
keys 7
wait_until 5 board_got "37" || fail "after the reconnect the board got '$(sent_to_board)'"
stop "$APP_PID"

# Raw tcp://: the bytes as they are, no rate to set.
NAME=tcp://127.0.0.1:$RAW_PORT
: >"$RECORD"
start_app "$NAME"

wait_window "Graphical VT Terminal"
wait_caption "$(online_caption "$NAME:38400")"
keys H E L P Return
wait_until 5 board_got "48454c500d" || fail "over tcp:// the board got '$(sent_to_board)'"
stop "$APP_PID"

# Nothing listens: the terminal waits for the server instead of failing.
NAME=tcp://127.0.0.1:$(free_port)
start_app "$NAME"
wait_window "waiting for $NAME"
wait_note "waiting for $NAME (no server answers there yet)"
stop "$APP_PID"

# A server that accepts and never speaks telnet: plain telnet after the
# COM-PORT-OPTION wait, and what is typed still arrives.
SILENT_PORT=$(free_port)
python3 - "$SILENT_PORT" "$WORK/silent.rec" <<'PY' &
import socket, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1])))
s.listen(4)
s.settimeout(60)
# Every connection in turn (the terminal looks first whether anyone is
# there); the last one's bytes are the record.
while True:
    c, _ = s.accept()
    c.settimeout(60)
    with open(sys.argv[2], "wb", buffering=0) as out:
        while True:
            data = c.recv(4096)
            if not data:
                break
            out.write(data)
PY
PIDS+=($!)
wait_until 10 listening "$SILENT_PORT" || fail "the silent server did not start"
NAME=rfc2217://127.0.0.1:$SILENT_PORT
start_app "$NAME"
wait_window "Graphical VT Terminal"
wait_caption "$(online_caption "$NAME:38400")" 10
wait_note "no answer to COM-PORT-OPTION: plain telnet, the server's rate"
keys x
silent_got_x() { python3 -c "import sys; d=open(sys.argv[1],'rb').read(); sys.exit(0 if d.endswith(b'x') and b'\xff\xfb\x2c' in d else 1)" "$WORK/silent.rec"; }
wait_until 5 silent_got_x || fail "the silent server got $(od -An -tx1 "$WORK/silent.rec" | head -3)"
stop "$APP_PID"
echo "network_ports: ok"
