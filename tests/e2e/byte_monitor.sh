#!/usr/bin/env bash
# The byte monitor and the raw log against a recording device: the program
# starts with --monitor and a raw log; the device sends text, NUL, escape
# sequences and an XMODEM block, the keyboard sends a line; the monitor's
# copy holds exactly the device's bytes as received and the bytes it got as
# sent, in arrival order, and the raw log holds the device's stream byte for
# byte. The monitor's keys never reach the device.
source "$(dirname "$0")/lib.bash"

RECORD=$WORK/record.txt
CONTROL=$WORK/control
RAW_LOG=$WORK/raw.log
: >"$RECORD"

sent_hex() { awk '!/^#/ { for (i = 2; i <= NF; i++) printf "%s", $i }' "$RECORD"; }
device() { echo "$*" >"$CONTROL"; }
ends_with() { [[ "$(sent_hex)" == *"$1" ]]; }
hex() { printf "$1" | od -An -tx1 -v | tr -d ' \n'; }

# The device's bytes are through the receive path once the terminal has
# answered a cursor position query sent after them.
CPR_QUERY=1b5b366e
DEVICE_SENT=""
device_sends() {
  device send "$1$CPR_QUERY"
  DEVICE_SENT+="$1$CPR_QUERY"
  wait_until 5 ends_with 52 || fail "no cursor position report after $1"
}

start_x
out=$WORK/device.out
python3 "$E2E_DIR/key_device.py" --record "$RECORD" --control "$CONTROL" >"$out" &
PIDS+=($!)
wait_until 10 test -s "$out" || fail "the device did not start"
DEVICE=$(head -n 1 "$out")
start_app --monitor --log "$RAW_LOG" --log-raw "$DEVICE:115200"
wait_window "Graphical VT Terminal"
wait_caption "$(online_caption "$DEVICE:115200")"
wait_until 10 sh -c "xdotool search --onlyvisible --name 'Vexilon64 byte monitor' >/dev/null 2>&1" ||
  fail "no byte monitor window"
MONITOR=$(xdotool search --onlyvisible --name 'Vexilon64 byte monitor' | head -n 1)

# Beside the terminal, not over it.
window_geometry
eval "$(xdotool getwindowgeometry --shell "$MONITOR" | sed 's/^/MON_/')"
[ "$MON_X" -ge $((X + WIDTH)) ] || [ $((MON_X + MON_WIDTH)) -le "$X" ] ||
  fail "the monitor at x=$MON_X (width $MON_WIDTH) lies over the terminal (x=$X, width $WIDTH)"

# Text, NUL, escape sequences, a graphics command and ENQ.
device_sends "$(hex 'READY.\r\n')00$(hex '\x1b[2J\x1b[1;31mred\x1b[0m\x10PLOT 3 3\r')05"
xdotool windowfocus --sync "$WIN"
xdotool key --delay 40 P R I N T space 1 Return
wait_until 5 ends_with "$(hex 'PRINT 1\r')" || fail "the typed line did not arrive: $(sent_hex)"
# An XMODEM block as the device would send it: SOH, number, its
# complement, 128 bytes and the checksum.
BLOCK=$(python3 -c '
data = bytes((i * 37) & 0xFF for i in range(128))
print((bytes([1, 1, 0xFE]) + data + bytes([sum(data) & 0xFF])).hex())')
device_sends "$BLOCK"

# Ctrl+C in the monitor copies its dump; nothing of it goes to the device.
before=$(sent_hex)
xdotool windowfocus --sync "$MONITOR"
xdotool key ctrl+c
wait_until 5 sh -c "xclip -o -selection clipboard >'$WORK/dump.txt' 2>/dev/null && [ -s '$WORK/dump.txt' ]" ||
  fail "the monitor's copy is not on the clipboard"
sleep 0.3
[ "$(sent_hex)" = "$before" ] || fail "keys in the monitor reached the device: $(sent_hex)"

# The dump back to bytes: per direction, and the order of the directions.
python3 - "$WORK/dump.txt" "$DEVICE_SENT" "$(sent_hex)" <<'PY'
import re, sys
dump, device_sent, device_got = open(sys.argv[1]).read(), bytes.fromhex(sys.argv[2]), bytes.fromhex(sys.argv[3])
chunks = []
for line in dump.splitlines():
    m = re.match(r"^\d\d:\d\d:\d\d\.\d{3}  (rx|tx)  (\d+) bytes?$", line)
    if m:
        chunks.append([m.group(1), int(m.group(2)), bytearray()])
        continue
    m = re.match(r"^  [0-9a-f]{4,}  ((?:[0-9a-f]{2} |   | ){1,17})", line)
    assert m and chunks, "not a dump line: %r" % line
    chunks[-1][2] += bytes.fromhex(m.group(1).replace(" ", ""))
for d, n, b in chunks:
    assert n == len(b), "heading says %d bytes, the lines hold %d" % (n, len(b))
rx = b"".join(bytes(b) for d, _, b in chunks if d == "rx")
tx = b"".join(bytes(b) for d, _, b in chunks if d == "tx")
assert rx == device_sent, "received %s, the device sent %s" % (rx.hex(), device_sent.hex())
assert tx == device_got, "sent %s, the device got %s" % (tx.hex(), device_got.hex())
# Arrival order: the typed line after the first burst, the block after it.
order = "".join("r" if d == "rx" else "t" for d, _, _ in chunks)
first_typed = next(i for i, (d, _, b) in enumerate(chunks) if d == "tx" and b"P" in b)
block_at = next(i for i, (d, _, b) in enumerate(chunks) if d == "rx" and b"\x01\x01\xfe" in b)
assert first_typed < block_at, "chunk order %s" % order
assert any(d == "rx" and b"\x05" in b for d, _, b in chunks[:first_typed]), "ENQ not before the typing"
print("monitor: %d chunks, %d bytes received, %d sent" % (len(chunks), len(rx), len(tx)))
PY

# The raw log is the device's stream, byte for byte.
raw=$(od -An -tx1 -v "$RAW_LOG" | tr -d ' \n')
[ "$raw" = "$DEVICE_SENT" ] || fail "raw log $raw, the device sent $DEVICE_SENT"

# Closing the monitor stops the copying; the terminal goes on.
xdotool windowclose "$MONITOR" 2>/dev/null || xdotool key --window "$MONITOR" alt+F4
wait_until 5 sh -c "! xdotool search --onlyvisible --name 'Vexilon64 byte monitor' >/dev/null 2>&1" ||
  fail "the monitor window stays open"
device_sends "$(hex 'after\r\n')"
echo "PASS byte_monitor"
