#!/usr/bin/env bash
# The control channel, measured: the status round trip from a client on
# the socket (1000 requests on one connection) and from the command line
# (a new process each time, 50 runs), and --send of a 100-line program
# (waiting for the prompt after each line) against the paced paste of the
# same file, side by side on the demo board under Xvfb; then on a board
# that takes 50..200 ms over each line (bench/slow_board.py), --send against
# a fixed delay after each line that is safe for the slowest (200 ms), and
# the board's own time; and the window's idle CPU with the channel open (no
# client, then one idle client) against --no-control.
#   BUILD_DIR=build scripts/bench_control.sh
set -euo pipefail
BUILD_DIR=${BUILD_DIR:-$PWD/build}
export BUILD_DIR
source "$(dirname "$0")/../tests/e2e/lib.bash"

start_x
start_simdevice --empty
start_app "$DEVICE:115200"
wait_window "$DEVICE"
wait_until 10 sh -c "'$APP' status 2>/dev/null | grep -q '\"link\":\"online\"'" || fail "no window"
SOCK=$(ls "$XDG_RUNTIME_DIR"/vexilon64/*.sock)
SOCK_DIR=$XDG_RUNTIME_DIR/vexilon64

python3 - "$SOCK" <<'PY'
import socket, sys, time
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
times = []
for i in range(1000):
    t = time.perf_counter()
    s.sendall(b'{"cmd":"status"}\n')
    data = b""
    while not data.endswith(b"\n"):
        data += s.recv(65536)
    times.append((time.perf_counter() - t) * 1e6)
times.sort()
print("status, socket client, 1000 requests: median %.0f us, p90 %.0f us" % (times[500], times[900]))
PY

python3 - "$APP" <<'PY'
import subprocess, sys, time
times = []
for i in range(50):
    t = time.perf_counter()
    subprocess.run([sys.argv[1], "status"], check=True, stdout=subprocess.DEVNULL)
    times.append((time.perf_counter() - t) * 1e3)
times.sort()
print("status, vexilon64 status (new process), 50 runs: median %.1f ms, p90 %.1f ms" % (times[25], times[45]))
PY

for i in $(seq 10 10 1000); do echo "$i PRINT \"line $i of the program\""; done >"$WORK/hundred.bas"
for round in 1 2 3; do
  "$APP" type NEW --expect '^> ?$' >/dev/null
  t=$(date +%s%N)
  "$APP" --send "$WORK/hundred.bas" >/dev/null
  send=$(( ($(date +%s%N) - t) / 1000000 ))
  "$APP" type NEW --expect '^> ?$' >/dev/null
  t=$(date +%s%N)
  "$APP" paste "$WORK/hundred.bas" >/dev/null
  paste=$(( ($(date +%s%N) - t) / 1000000 ))
  echo "100 lines, round $round: --send $send ms, paste $paste ms"
done

# The demo program pasted over the channel against the same paste from
# the window (Alt+P from the clipboard), its end seen by status polled on
# the socket every 2 ms.
python3 -c "import sys; sys.path.insert(0, '$(dirname "$0")/../tools/simdevice'); import simdevice as s
sys.stdout.buffer.write(s.Device(program=dict(s.DEMO_PROGRAM)).program_text())" >"$WORK/demo.bas"
until_pasted() {
  python3 - "$SOCK" "$1" <<'PY'
import json, socket, sys, time
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
start = float(sys.argv[2])
seen = False
while True:
    s.sendall(b'{"cmd":"status"}\n')
    data = b""
    while not data.endswith(b"\n"):
        data += s.recv(65536)
    pasting = json.loads(data)["pasting"]
    seen = seen or pasting
    if seen and not pasting:
        break
    if not seen and time.time() - start > 5:
        sys.exit("the paste from the window did not start")
    time.sleep(0.002)
print("%d" % ((time.time() - start) * 1000))
PY
}
for round in 1 2 3; do
  "$APP" type NEW --expect '^> ?$' >/dev/null
  t=$(date +%s%N)
  "$APP" paste "$WORK/demo.bas" >/dev/null
  channel=$(( ($(date +%s%N) - t) / 1000000 ))
  "$APP" type NEW --expect '^> ?$' >/dev/null
  spawn sh -c "exec xclip -quiet -selection clipboard <'$WORK/demo.bas' >/dev/null 2>&1"
  clipboard=$LAST_PID
  sleep 0.3
  t=$(python3 -c 'import time; print(time.time())')
  xdotool windowfocus --sync "$WIN"
  # Alt held while P is released: the hot key acts at key-up.
  xdotool keydown alt key p keyup alt
  window=$(until_pasted "$t")
  stop "$clipboard"
  echo "demo program ($(wc -l <"$WORK/demo.bas") lines), round $round: paste over the channel $channel ms, Alt+P in the window $window ms"
done

# A slow board: --send against a fixed 200 ms after each line.
stop "$APP_PID"
for i in $(seq 10 10 500); do echo "$i PRINT $i"; done >"$WORK/fifty.bas"
spawn python3 "$(dirname "$0")/../bench/slow_board.py" "$WORK/delays.txt" 7 >"$WORK/slow.out"
wait_until 10 test -s "$WORK/slow.out" || fail "the slow board did not start"
start_app "$(head -n 1 "$WORK/slow.out"):115200"
wait_until 10 sh -c "'$APP' status 2>/dev/null | grep -q '\"link\":\"online\"'" || fail "no window on the slow board"
sleep 0.5
for round in 1 2 3; do
  : >"$WORK/delays.txt"
  t=$(date +%s%N)
  "$APP" --send "$WORK/fifty.bas" >/dev/null
  send=$(( ($(date +%s%N) - t) / 1000000 ))
  board=$(awk '{s += $1} END {printf "%d", s}' "$WORK/delays.txt")
  : >"$WORK/delays.txt"
  t=$(date +%s%N)
  python3 - "$SOCK_DIR" "$WORK/fifty.bas" <<'PY'
import glob, json, socket, sys, time
s = socket.socket(socket.AF_UNIX)
s.connect(glob.glob(sys.argv[1] + "/*.sock")[0])
for line in open(sys.argv[2]):
    s.sendall((json.dumps({"cmd": "send-text", "text": line.rstrip("\n") + "\n"}) + "\n").encode())
    data = b""
    while not data.endswith(b"\n"):
        data += s.recv(65536)
    assert json.loads(data)["ok"], data
    time.sleep(0.2)
PY
  fixed=$(( ($(date +%s%N) - t) / 1000000 ))
  echo "50 lines on the slow board, round $round: board's own time $board ms, --send $send ms, fixed 200 ms a line $fixed ms"
done

# Idle CPU: the window connected to the slow board, nothing happening.
cpu_ms() { awk '{print ($14 + $15) * 10}' "/proc/$1/stat"; }
idle() {
  local a b
  sleep 2
  a=$(cpu_ms "$APP_PID")
  sleep 20
  b=$(cpu_ms "$APP_PID")
  echo $((b - a))
}
for round in 1 2; do
  with=$(idle)
  python3 -c "import glob,socket,sys,time; s=socket.socket(socket.AF_UNIX); s.connect(glob.glob(sys.argv[1]+'/*.sock')[0]); time.sleep(30)" "$SOCK_DIR" &
  holder=$!
  client=$(idle)
  kill "$holder" 2>/dev/null || true
  stop "$APP_PID"
  start_app --no-control "$(head -n 1 "$WORK/slow.out"):115200"
  sleep 1
  without=$(idle)
  stop "$APP_PID"
  start_app "$(head -n 1 "$WORK/slow.out"):115200"
  wait_until 10 sh -c "'$APP' status 2>/dev/null | grep -q online" || fail "no window"
  echo "idle CPU over 20 s, round $round: channel open $with ms, with an idle client $client ms, --no-control $without ms"
done
