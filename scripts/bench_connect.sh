#!/usr/bin/env bash
# The window while a network port connects. One client on the control
# channel asks for the status every 5 ms while another has the window
# connect to a server that accepts and never answers COM-PORT-OPTION (the
# terminal gives it 3 s, then goes on as plain telnet); the longest time
# without an answer is how long the window could neither draw nor take a
# key. Then the same while it waits for a host that never answers (the
# reconnect's look at it). BEFORE names a program built from a commit before the connect ran
# in the background: both run side by side, alternating, ROUNDS each
# (5), under Xvfb; the medians are printed.
#   BUILD_DIR=build BEFORE=/path/to/old/vexilon64 scripts/bench_connect.sh
set -euo pipefail
BUILD_DIR=${BUILD_DIR:-$PWD/build}
export BUILD_DIR
: "${BEFORE:?BEFORE must name the older program}"
ROUNDS=${ROUNDS:-5}
source "$(dirname "$0")/../tests/e2e/lib.bash"
source "$E2E_DIR/ser2net_lib.bash"

start_x
SILENT_PORT=$(free_port)
python3 - "$SILENT_PORT" <<'PY' &
import socket, sys, threading
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1])))
s.listen(8)
def hold(c):
    while c.recv(4096):
        pass
while True:
    c, _ = s.accept()
    threading.Thread(target=hold, args=(c,), daemon=True).start()
PY
PIDS+=($!)
wait_until 10 listening "$SILENT_PORT" || fail "the silent server did not start"
NAME=rfc2217://127.0.0.1:$SILENT_PORT

# A listener whose queue is full: a connect to it is never answered (the
# SYN is dropped), as a host that is off. The terminal waits for it, and
# looks again every 5 s.
python3 - "$WORK/full.port" <<'PY' &
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(0)
filler = socket.create_connection(s.getsockname())
open(sys.argv[1], "w").write(str(s.getsockname()[1]))
time.sleep(3600)
PY
PIDS+=($!)
wait_until 10 test -s "$WORK/full.port" || fail "the full listener did not start"
FULL=tcp://127.0.0.1:$(cat "$WORK/full.port")

# One round with the program $1: "LONGEST_GAP_MS CONNECT_MS WAITING_GAP_MS".
round() {
  local program=$1 sock
  rm -rf "$XDG_CONFIG_HOME/Vexilon64"
  APP=$program start_app
  wait_until 10 sh -c "ls '$XDG_RUNTIME_DIR'/vexilon64/window-$APP_PID.sock >/dev/null 2>&1" || fail "no control channel"
  sock=$XDG_RUNTIME_DIR/vexilon64/window-$APP_PID.sock
  python3 - "$sock" "$NAME" "$FULL" <<'PY'
import json, socket, sys, threading, time
def client():
    s = socket.socket(socket.AF_UNIX)
    s.connect(sys.argv[1])
    return s, s.makefile("rb")
probe, probe_in = client()
ctl, ctl_in = client()
def ask(s, f, request):
    s.sendall(json.dumps(request).encode() + b"\n")
    return json.loads(f.readline())
ask(probe, probe_in, {"cmd": "status"})
time.sleep(0.5)  # the window settled after its start
done = threading.Event()
took = {}
def connect():
    t = time.perf_counter()
    took["answer"] = ask(ctl, ctl_in, {"cmd": "connect", "port": sys.argv[2], "baud": 38400})
    took["ms"] = (time.perf_counter() - t) * 1e3
    done.set()
threading.Thread(target=connect).start()
last = time.perf_counter()
longest = 0.0
while not done.is_set():
    ask(probe, probe_in, {"cmd": "status"})
    now = time.perf_counter()
    longest = max(longest, now - last)
    last = now
    time.sleep(0.005)
if not took["answer"].get("ok"):
    sys.exit("the connect failed: %r" % took["answer"])
ask(ctl, ctl_in, {"cmd": "disconnect"})
# The silent host, waited for: 6 s, past the second look.
ask(ctl, ctl_in, {"cmd": "connect", "port": sys.argv[3], "baud": 38400})
end = time.perf_counter() + 6
last = time.perf_counter()
waiting = 0.0
while time.perf_counter() < end:
    ask(probe, probe_in, {"cmd": "status"})
    now = time.perf_counter()
    waiting = max(waiting, now - last)
    last = now
    time.sleep(0.005)
print("%.0f %.0f %.0f" % (longest * 1e3, took["ms"], waiting * 1e3))
PY
  stop "$APP_PID"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
: >"$WORK/before" && : >"$WORK/after"
for r in $(seq "$ROUNDS"); do
  round "$BEFORE" >>"$WORK/before"
  round "$BUILD_DIR/vexilon64" >>"$WORK/after"
  echo "round $r: before $(tail -1 "$WORK/before"), after $(tail -1 "$WORK/after")" \
    "(longest gap while connecting ms, connect ms, longest gap while waiting for a silent host ms)"
done
echo "longest time the window did not answer during the connect, median of $ROUNDS:" \
  "before $(cut -d' ' -f1 "$WORK/before" | median) ms, after $(cut -d' ' -f1 "$WORK/after" | median) ms"
echo "the connect itself (to online, as plain telnet), median:" \
  "before $(cut -d' ' -f2 "$WORK/before" | median) ms, after $(cut -d' ' -f2 "$WORK/after" | median) ms"
echo "longest time the window did not answer while it waited for a silent host (6 s), median:" \
  "before $(cut -d' ' -f3 "$WORK/before" | median) ms, after $(cut -d' ' -f3 "$WORK/after" | median) ms"
