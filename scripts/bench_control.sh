#!/usr/bin/env bash
# The control channel, measured: the status round trip from a client on
# the socket (1000 requests on one connection) and from the command line
# (a new process each time, 50 runs), and --send of a 100-line program
# (waiting for the prompt after each line) against the paced paste of the
# same file, side by side on the demo board under Xvfb.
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
