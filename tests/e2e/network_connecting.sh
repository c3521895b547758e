#!/usr/bin/env bash
# A network connect runs in the background: against a server that accepts
# and never answers COM-PORT-OPTION, the note says "connecting to …" (read
# as a screen reader reads it), the status line's clock keeps moving while
# the terminal waits, Ctrl+Space stops the connect at once (the server sees
# the close), closing the window ends the program without waiting for the
# server, and a key typed during a connect reaches the server once the
# terminal is online, without an echo on the screen; the byte monitor
# shows the telnet negotiation marked apart from the key.
source "$(dirname "$0")/lib.bash"
source "$E2E_DIR/ser2net_lib.bash"

start_x
start_a11y

# Accepts every connection and reads it to its end, answering nothing;
# each one's bytes in REC.N and a line "closed N" in the log at its end.
SILENT_PORT=$(free_port)
python3 - "$SILENT_PORT" "$WORK/silent" <<'PY' &
import socket, sys, threading
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1])))
s.listen(8)
base = sys.argv[2]
def serve(c, n):
    with open(f"{base}.{n}", "wb", buffering=0) as out:
        while True:
            data = c.recv(4096)
            if not data:
                break
            out.write(data)
    with open(f"{base}.log", "a") as log:
        log.write(f"closed {n}\n")
n = 0
while True:
    c, _ = s.accept()
    n += 1
    threading.Thread(target=serve, args=(c, n), daemon=True).start()
PY
PIDS+=($!)
wait_until 10 listening "$SILENT_PORT" || fail "the silent server did not start"

NAME=rfc2217://127.0.0.1:$SILENT_PORT
CONNECTING="connecting to $NAME …"
start_app "$NAME"
wait_window "Graphical VT Terminal"
xdotool windowfocus --sync "$WIN"
wait_note "$CONNECTING" 3

# The clock counts while the server keeps quiet: the window draws on.
first=$(status_field "time since Rx")
sleep 0.6
second=$(status_field "time since Rx")
[ -n "$first" ] && [ "$first" != "$second" ] || fail "the status clock stood at '$first' / '$second'"
[ "$(note_text)" = "$CONNECTING" ] || fail "the note went early: '$(note_text)'"
if [ -n "${SHOTS:-}" ]; then
  window_geometry
  shot "$WORK/connecting.png"
  convert "$WORK/connecting.png" -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$SHOTS/network-connecting.png"
fi

# Ctrl+Space stops it well before the 3 s the server's answer is waited for.
stopped=$(date +%s%N)
ctrl_key space
wait_note "stopped connecting to $NAME" 2
wait_until 2 grep -q "closed" "$WORK/silent.log" || fail "the server never saw the connection close"
echo "network_connecting: stopped in $((($(date +%s%N) - stopped) / 1000000)) ms"
[[ "$(window_name)" != *"$NAME"* ]] || fail "the caption reads '$(window_name)' after the stop"

stop "$APP_PID"

# Closing the window while it connects ends the program without waiting
# for the server: it never came online (the settings keep no port).
start_app "$NAME"
wait_window "Graphical VT Terminal"
wait_note "$CONNECTING" 3
closes=$(grep -c closed "$WORK/silent.log")
exiting=$(date +%s%N)
exit_through_menu
echo "network_connecting: the program ended $((($(date +%s%N) - exiting) / 1000000)) ms after the exit was chosen"
wait_until 2 sh -c "[ \$(grep -c closed '$WORK/silent.log') -gt $closes ]" || fail "the server never saw the close"
CONFIG=$XDG_CONFIG_HOME/Vexilon64/Vexilon64.cfg
[ -f "$CONFIG" ] || fail "no settings were saved"
if grep -qF "$NAME" "$CONFIG"; then fail "the connect came online before the exit: $(head -3 "$CONFIG")"; fi

# Again, with a key typed while it connects: sent once online, after the
# negotiation the server left unanswered. The byte monitor shows that
# negotiation apart, as the telnet layer, and the key alone as sent.
start_app --monitor "$NAME"
wait_window "Graphical VT Terminal"
xdotool windowfocus --sync "$WIN"
wait_note "$CONNECTING" 3
keys x
wait_caption "$(online_caption "$NAME:38400")" 10
wait_note "no answer to COM-PORT-OPTION: plain telnet, the server's rate"
last=$(ls "$WORK"/silent.[0-9]* | sort -t. -k2 -n | tail -1)
got_x() { python3 -c "import sys; d=open(sys.argv[1],'rb').read(); sys.exit(0 if d.endswith(b'x') and b'\xff\xfb\x2c' in d else 1)" "$last"; }
wait_until 5 got_x || fail "the server got $(od -An -tx1 "$last" | head -3)"
# Nothing was echoed on the screen as if typed offline.
if screen_text | grep -q x; then fail "the key was echoed: $(screen_text | grep x)"; fi
MONITOR=$(xdotool search --onlyvisible --name 'Vexilon64 byte monitor' | head -n 1)
[ -n "$MONITOR" ] || fail "no byte monitor window"
xdotool windowfocus --sync "$MONITOR"
xdotool key ctrl+c
wait_until 5 sh -c "xclip -o -selection clipboard >'$WORK/dump.txt' 2>/dev/null && [ -s '$WORK/dump.txt' ]" ||
  fail "the monitor's copy is not on the clipboard"
python3 - "$WORK/dump.txt" <<'PY' || { keep_artifact "$WORK/dump.txt"; fail "the monitor's dump is not as sent"; }
import re, sys
chunks = []
for line in open(sys.argv[1]).read().splitlines():
    m = re.match(r"^\d\d:\d\d:\d\d\.\d{3}  (rx|tx|rx telnet|tx telnet)  \d+ bytes?$", line)
    if m:
        chunks.append([m.group(1), bytearray()])
    elif chunks and (m := re.match(r"^  [0-9a-f]{4,}  ((?:[0-9a-f]{2} |   | ){1,17})", line)):
        chunks[-1][1] += bytes.fromhex(m.group(1).replace(" ", ""))
way = {}
for name, data in chunks:
    way[name] = way.get(name, b"") + bytes(data)
assert b"\xff\xfb\x2c" in way.get("tx telnet", b""), way  # WILL COM-PORT-OPTION, marked
assert way.get("tx") == b"x", way  # the key, and nothing of telnet
PY
stop "$APP_PID"
echo "network_connecting: ok"
