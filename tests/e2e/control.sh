#!/usr/bin/env bash
# The control channel against the demo board (tools/simdevice), with the
# window running: --send of a program (the board's LIST equals the file),
# a board error giving exit status 1 and the line's number, expect and its
# time limit, two clients at once, release (another program talks to the
# board) and retake, the XMODEM transfers without a dialog, and a hostile
# client (garbage, a 10 MB line, 100 connections, a disconnect in the middle
# of a command) while the window keeps answering its keys and the channel;
# a client of another user refused; the window's progress note (read as a
# screen reader does); the screen's PNG equal to the window's pixels. Then
# the status round trip measured (median, p90).
source "$(dirname "$0")/lib.bash"

VX() { "$APP" "$@"; }
expect_status() {
  local want=$1 got
  shift
  set +e
  "$@" >"$WORK/out" 2>"$WORK/err"
  got=$?
  set -e
  [ "$got" = "$want" ] || fail "$* exited $got, not $want: $(cat "$WORK/out" "$WORK/err")"
}

# No window yet: exit 4, and it says so.
expect_status 4 VX status
grep -q "no Vexilon64 window" "$WORK/err" || fail "no window, but: $(cat "$WORK/err")"
expect_status 2 VX dtr maybe

start_x
start_a11y
start_simdevice --record "$WORK/record.txt" --empty
start_app "$DEVICE:115200"
wait_window "$DEVICE"
wait_until 10 sh -c "'$APP' status 2>/dev/null | grep -q '\"link\":\"online\"'" || fail "no window answered status"
[ "$(stat -c %a "$XDG_RUNTIME_DIR/vexilon64")" = 700 ] || fail "the socket's folder is not 0700"
for s in "$XDG_RUNTIME_DIR"/vexilon64/*.sock; do
  [ "$(stat -c %a "$s")" = 600 ] || fail "the socket $s is not 0600"
done

# --send: line by line after the prompt; the board holds the program.
printf '10 PRINT "HELLO"\n20 FOR I=1 TO 3\n30 PRINT I\n40 NEXT I\n' >"$WORK/prog.bas"
(cd "$WORK" && expect_status 0 VX --send prog.bas)
grep -q "sent 4 lines" "$WORK/out" || fail "--send said: $(cat "$WORK/out")"
wait_note "remote: sent $WORK/prog.bas, 4 lines"
expect_status 0 VX type LIST --expect '^40 NEXT I$' --timeout 5
tr -d '\r' <"$WORK/prog.bas" >"$WORK/want.txt"
VX history 12 | grep -E '^[0-9]+ ' | tail -n 4 >"$WORK/listed.txt"
cmp "$WORK/listed.txt" "$WORK/want.txt" || fail "LIST on the board differs: $(cat "$WORK/listed.txt")"
echo "--send: the board's LIST equals the file"

# A line the board refuses: exit 1, the line's number and its words.
printf '10 PRINT 1\n\nBOGUS LINE\n30 END\n' >"$WORK/bad.bas"
expect_status 1 VX --send "$WORK/bad.bas"
grep -qx "$WORK/bad.bas:3: Error: unknown command" "$WORK/err" || fail "the refusal: $(cat "$WORK/err")"
echo "--send of a bad line: exit 1, $(cat "$WORK/err")"

# The README's run-on-board script, as a new user would copy it.
sed -n '/^# run-on-board FILE.bas/,/^case \$said/p' "$E2E_DIR/../../README.md" >"$WORK/run-on-board"
[ "$(wc -l <"$WORK/run-on-board")" -ge 5 ] || fail "no run-on-board script in the README"
mkdir -p "$WORK/bin"
ln -sf "$APP" "$WORK/bin/vexilon64"
printf '10 PRINT 1/0\n' >"$WORK/div.bas"
PATH=$WORK/bin:$PATH expect_status 1 sh "$WORK/run-on-board" "$WORK/div.bas"
grep -q "division by zero" "$WORK/err" || fail "run-on-board said: $(cat "$WORK/err")"
printf '10 PRINT 6*7\n' >"$WORK/ok.bas"
PATH=$WORK/bin:$PATH expect_status 0 sh "$WORK/run-on-board" "$WORK/ok.bas"
grep -qx 42 "$WORK/out" || fail "run-on-board showed: $(cat "$WORK/out")"
echo "run-on-board: status 1 for a program the board refuses to run, 0 and its output otherwise"

# expect and its time limit.
expect_status 0 VX type 'PRINT 6*7' --expect '^42$' --timeout 5
[ "$(cat "$WORK/out")" = 42 ] || fail "expect answered '$(cat "$WORK/out")'"
start=$(date +%s%N)
expect_status 3 VX expect 'never printed' --timeout 1
ms=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$ms" -ge 900 ] && [ "$ms" -lt 3000 ] || fail "the 1 s time limit took $ms ms"

# The screen's picture over the channel is what the window shows (the
# cursor blinks: some screenshot within 2 s matches it exactly).
VX screen --png "$WORK/pic.png" >"$WORK/rows.txt"
grep -qx 42 "$WORK/rows.txt" || fail "the screen's rows: $(cat "$WORK/rows.txt")"
read -r pw ph < <(identify -format '%w %h\n' "$WORK/pic.png")
same_picture() {
  shot "$WORK/full.png"
  crop_screen "$WORK/full.png" "$WORK/crop.png" "$pw" "$ph"
  [ "$(pixel_difference "$WORK/pic.png" "$WORK/crop.png")" = 0 ]
}
wait_until 2 same_picture || fail "the PNG differs from the window by $(pixel_difference "$WORK/pic.png" "$WORK/crop.png") pixels"
echo "screen --png: ${pw}x${ph}, equal to the window's screen"

# Two clients at once: one waits in expect while the other types.
VX expect '^two clients$' --timeout 10 >"$WORK/waiter.out" 2>&1 &
waiter=$!
sleep 0.5
expect_status 0 VX type 'PRINT "two clients"'
wait "$waiter" || fail "the waiting client failed: $(cat "$WORK/waiter.out")"
[ "$(cat "$WORK/waiter.out")" = "two clients" ] || fail "the waiting client heard '$(cat "$WORK/waiter.out")'"

# release: another program opens the port and talks to the board; retake.
expect_status 0 VX release
VX status | grep -q '"link":"offline".*"released":true' || fail "released, but: $(VX status)"
python3 - "$DEVICE" <<'PY' || fail "another program could not talk to the board"
import os, sys, time, termios, tty
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
tty.setraw(fd)
seen = b""
end = time.time() + 5
os.write(fd, b"PRINT 1+2\r")
while time.time() < end and b"3" not in seen.split(b"PRINT 1+2")[-1]:
    try:
        seen += os.read(fd, 100)
    except BlockingIOError:
        time.sleep(0.05)
os.close(fd)
sys.exit(0 if b"3\r\n" in seen else 1)
PY
expect_status 0 VX retake
VX status | grep -q '"link":"online"' || fail "retake did not bring the link back"
expect_status 0 VX type 'PRINT 8*8' --expect '^64$' --timeout 5
echo "release: another program used the port; retake: the window has it again"

# XMODEM both ways without a dialog.
printf '10 PRINT "BY XMODEM"\r\n20 END\r\n' >"$WORK/x.bas"
expect_status 0 VX xmodem-send "$WORK/x.bas"
grep -q "sent" "$WORK/out" || fail "xmodem-send said: $(cat "$WORK/out")"
expect_status 0 VX xmodem-receive "$WORK/back.bas"
cmp "$WORK/back.bas" "$WORK/x.bas" || fail "received $(od -c "$WORK/back.bas" | head)"
! xdotool search --onlyvisible --name "XModem" >/dev/null 2>&1 || fail "a file dialog opened"
echo "xmodem-send and xmodem-receive without a dialog: the file came back byte-equal"

# A client of another user: stopped by the folder's mode, and, with the
# modes opened up on purpose, by the credentials the window reads.
SOCK=$(ls "$XDG_RUNTIME_DIR"/vexilon64/*.sock)
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null && [ -x /usr/bin/python3 ]; then
  stranger() {
    setpriv --reuid=nobody --regid=nogroup --clear-groups /usr/bin/python3 - "$SOCK" <<'PY'
import socket, sys
s = socket.socket(socket.AF_UNIX)
try:
    s.connect(sys.argv[1])
except OSError as e:
    print("refused at connect:", e.strerror)
    sys.exit(0)
s.settimeout(5)
try:
    s.sendall(b'{"cmd":"status"}\n')
    data = s.recv(65536)
except OSError:  # closed before or while it wrote
    data = b""
print("answered" if data else "closed without an answer")
PY
  }
  [ "$(stranger)" = "refused at connect: Permission denied" ] || fail "another user reached the socket: $(stranger)"
  chmod 711 "$WORK" "$XDG_RUNTIME_DIR" "$XDG_RUNTIME_DIR/vexilon64"
  chmod 666 "$SOCK"
  [ "$(stranger)" = "closed without an answer" ] || fail "another user was served: $(stranger)"
  chmod 700 "$WORK" "$XDG_RUNTIME_DIR" "$XDG_RUNTIME_DIR/vexilon64"
  chmod 600 "$SOCK"
  echo "another user: refused by the folder's mode, and by the peer's credentials"
else
  echo "another user: not tried (needs root and setpriv to be another user)"
fi

# A hostile client while the window keeps working.
python3 - "$SOCK" >"$WORK/hostile.out" 2>&1 <<'PY' &
import json, os, socket, sys, time
path = sys.argv[1]
def client():
    s = socket.socket(socket.AF_UNIX)
    s.connect(path)
    s.settimeout(10)
    return s
def reply(s):
    data = b""
    while not data.endswith(b"\n"):
        chunk = s.recv(65536)
        if not chunk:
            raise SystemExit("the window closed a client that behaved")
        data += chunk
    return [json.loads(l) for l in data.decode().splitlines()]
s = client()
s.sendall(b"garbage\n\x00\xff{\n[]\n")
answers = []
while len(answers) < 3:
    answers += reply(s)
assert all(not a["ok"] for a in answers), answers
# A 10 MB line: refused once, the client kept.
for _ in range(40):  # 10 MiB, over two seconds
    s.sendall(b"x" * (256 << 10))
    time.sleep(0.05)
s.sendall(b"\n")
a = reply(s)[0]
assert not a["ok"] and "longer than" in a["error"], a
s.sendall(b'{"cmd":"status"}\n')
assert reply(s)[0]["ok"]
# 100 connections at once: each is answered or told it is one too many.
many = [client() for _ in range(100)]
for c in many:
    try:
        c.sendall(b'{"cmd":"status"}\n')
    except OSError:
        pass  # one too many: closed after it was told
ok = busy = closed = 0
for c in many:
    try:
        a = reply(c)[0]
    except (SystemExit, OSError):
        closed += 1
        continue
    ok += a["ok"]
    busy += (not a["ok"] and a["code"] == "busy")
for c in many:
    c.close()
# The window serves 64 at once (this client and the test's own among them).
assert 60 <= ok <= 64 and ok + busy + closed == 100 and busy > 0, (ok, busy, closed)
# Gone in the middle of a command.
c = client()
c.sendall(b'{"cmd":"expect","pattern":"x","timeout":30}\n{"cmd":"sta')
c.close()
print("hostile client: %d answered, %d told they were too many, %d closed before they read it" % (ok, busy, closed))
PY
hostile=$!
# Meanwhile the window takes the user's keys and its status line answers:
# Alt+B (acting at key-up) and its note.
sleep 0.3
xdotool windowfocus --sync "$WIN" keydown alt key b keyup alt
wait_note "break sent" 3
kill -0 "$hostile" 2>/dev/null || fail "the hostile client ended before the window was tried"
echo "the window answered Alt+B while the hostile client was at it"
wait "$hostile" || fail "the hostile client saw the wrong answers: $(cat "$WORK/hostile.out")"
cat "$WORK/hostile.out"
expect_status 0 VX type 'PRINT 5*5' --expect '^25$' --timeout 5
echo "after the hostile client the window still answers"

# The status round trip, measured.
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
print("status round trip over 1000 requests: median %.0f us, p90 %.0f us" % (times[500], times[900]))
PY
echo "PASS control"
