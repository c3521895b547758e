#!/usr/bin/env bash
# A server that closes in the middle of an XMODEM block (tcp://, block 2 cut
# off): the transfer ends with its own message, the terminal waits for the
# server and connects again, and the new connection gets nothing of the old
# transfer.
source "$(dirname "$0")/lib.bash"
source "$E2E_DIR/xmodem_lib.bash"
source "$E2E_DIR/ser2net_lib.bash"

PORT=$(free_port)
python3 - "$PORT" "$WORK/conn" <<'PY' &
import socket, sys, time
SOH, NAK, ACK = 1, 0x15, 6
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", int(sys.argv[1])))
listener.listen(2)

def read_until(c, want, record):
    data = b""
    while not any(w in data for w in want):
        chunk = c.recv(4096)
        if not chunk:
            break
        data += chunk
        record.write(chunk)
    return data

# Connection 1: F12 answered, block 1 whole, block 2 cut off, then closed.
c, _ = listener.accept()
with open(sys.argv[2] + ".1", "wb", buffering=0) as rec:
    read_until(c, [b"\x1b[24~"], rec)
    c.sendall(b"XMODEM SEND\r\n")
    read_until(c, [bytes([NAK]), b"C"], rec)
    data = bytes(range(32, 32 + 128))
    c.sendall(bytes([SOH, 1, 0xFE]) + data + bytes([sum(data) & 0xFF]))
    read_until(c, [bytes([ACK])], rec)
    c.sendall(bytes([SOH, 2, 0xFD]) + data[:60])
    time.sleep(0.2)
    c.close()
# Connection 2: whatever the terminal sends after it came back.
c, _ = listener.accept()
c.settimeout(30)
with open(sys.argv[2] + ".2", "wb", buffering=0) as rec:
    try:
        while True:
            chunk = c.recv(4096)
            if not chunk:
                break
            rec.write(chunk)
    except socket.timeout:
        pass
PY
PIDS+=($!)
wait_until 10 listening "$PORT" || fail "the server did not start"
NAME=tcp://127.0.0.1:$PORT

start_x
start_a11y
start_app "$NAME:115200"
wait_window "$NAME:115200"
press key F12
box_says_why() {
  a11y alert >"$WORK/box.txt" 2>/dev/null &&
    grep -q "XMODEM receive stopped at block 2: the link was lost. Nothing was saved." "$WORK/box.txt"
}
wait_until 10 box_says_why || fail "no lost-link message; the screen reads: $(cat "$WORK/box.txt" 2>/dev/null)"
wait_until 10 test -e "$WORK/conn.2" || fail "the terminal did not connect again"
sleep 1.5
[ ! -s "$WORK/conn.2" ] || fail "the new connection got $(od -An -tx1 "$WORK/conn.2")"
kill -0 "$APP_PID" || fail "the program is gone"
echo "network_xmodem_close: ok"
