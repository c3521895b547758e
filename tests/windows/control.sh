#!/usr/bin/env bash
# The control channel of the installed Windows program under Wine, over its
# named pipe, against the demo board behind COM5: status, --send of a
# program (the board's LIST equals it, the note names the file with
# backslashes), a refused line giving exit status 1 and FILE:LINE:, expect
# and its time limit (exit 3), two clients at once, release (another
# program opens COM5 and talks to the board) and retake, the XMODEM
# transfers without a dialog (byte-equal files, the note's path with
# backslashes though it was given with slashes), a hostile client while the
# window keeps answering its keys; no window (exit 4).
source "$(dirname "$0")/../e2e/lib.bash"
source "$(dirname "$0")/wine_lib.bash"

ctl() {
  set +e
  wine "$WIN_APP" "$@" >"$WORK/out" 2>"$WORK/err"
  rc=$?
  set -e
}
expect_status() {
  local want=$1
  shift
  ctl "$@"
  [ "$rc" = "$want" ] || fail "$* exited $rc, not $want: $(cat "$WORK/out" "$WORK/err")"
}
# Members of the status answer, joined by ':' (true and false as True, False).
status_of() {
  ctl status
  tr -d '\r' <"$WORK/out" | python3 -c 'import json, sys; a = json.load(sys.stdin); print(":".join(str(a.get(k)) for k in sys.argv[1:]))' "$@"
}

start_x
expect_status 4 status
grep -q "no Vexilon64 window" "$WORK/err" || fail "no window, but: $(cat "$WORK/err")"

start_simdevice --empty
use_device "$DEVICE"
start_app "$COM:115200"
wait_window "Graphical VT Terminal"
wait_caption "$(online_caption "$COM:115200")" 20
online() { [ "$(status_of link)" = online ]; }
wait_until 20 online || fail "status over the pipe: $rc $(cat "$WORK/out" "$WORK/err")"
echo "status over the named pipe: $(tr -d '\r' <"$WORK/out")"

# --send of a file named relative to the current folder: the window's note
# names it whole, as Windows writes paths.
printf '10 PRINT "PIPE"\r\n20 FOR I=1 TO 3\r\n30 PRINT I\r\n40 NEXT I\r\n' >"$WORK/prog.bas"
(cd "$WORK" && expect_status 0 --send prog.bas)
grep -q "sent 4 lines" "$WORK/out" || fail "--send said: $(cat "$WORK/out")"
note=$(status_of note)
[ "$note" = "remote: sent $(win_path "$WORK/prog.bas"), 4 lines" ] || fail "the note after --send: '$note'"
expect_status 0 type LIST --expect '^40 NEXT I$' --timeout 10
ctl history 12
tr -d '\r' <"$WORK/out" | grep -E '^[0-9]+ ' | tail -n 4 >"$WORK/listed.txt"
tr -d '\r' <"$WORK/prog.bas" | cmp - "$WORK/listed.txt" || fail "LIST on the board differs: $(cat "$WORK/listed.txt")"
echo "--send: the board's LIST equals the file; the note: $note"

printf '10 PRINT 1\r\n\r\nNONSENSE\r\n30 END\r\n' >"$WORK/bad.bas"
expect_status 1 --send "$(win_path "$WORK/bad.bas")"
grep -qF "$(win_path "$WORK/bad.bas"):3: Error: unknown command" "$WORK/err" || fail "the refusal: $(cat "$WORK/err")"
echo "--send of a bad line: exit 1, $(tr -d '\r' <"$WORK/err")"

# The README's VS Code task, run as the editor runs it on Windows (its
# shell, the program's folder on PATH, the command line, in a console of
# its own): exit status 1, and its problem pattern finds the refused line
# in what the console shows.
python3 - "$E2E_DIR/../../README.md" "$(win_path "$WORK/bad.bas")" "$WORK/pattern.json" >"$WORK/task.txt" <<'PY'
import json, re, sys
readme = open(sys.argv[1]).read()
task = json.loads(re.search(r"A VS Code task.*?```json\n(.*?)```", readme, re.S).group(1))["tasks"][0]
win = task["windows"]
shell = win["options"]["shell"]
print("\n".join([win["options"]["env"]["PATH"], shell["executable"], *shell["args"], win["command"]] +
                [a.replace("${file}", sys.argv[2]) for a in task["args"]]))
json.dump(task["problemMatcher"]["pattern"], open(sys.argv[3], "w"))
PY
mapfile -t task <"$WORK/task.txt"
# The folder of the program under test (Program Files (x86) for the 32-bit
# one) in the place of the 64-bit one's that the README names.
[ "${task[0]}" = 'C:\Program Files\Vexilon64;${env:PATH}' ] || fail "the task puts ${task[0]} on PATH"
set +e
WINEPATH=${WIN_APP%\\*} in_console "${task[@]:1}" >"$WORK/task.out"
rc=$?
set -e
[ "$rc" = 1 ] || fail "the task exited $rc: $(cat "$WORK/task.out")"
python3 - "$WORK/pattern.json" "$WORK/task.out" "$(win_path "$WORK/bad.bas")" <<'PY' || fail "no problem found in the task's output: $(cat "$WORK/task.out")"
import json, re, sys
p = json.load(open(sys.argv[1]))
found = [m for m in (re.match(p["regexp"], l) for l in open(sys.argv[2]).read().splitlines()) if m]
assert [(m.group(p["file"]), m.group(p["line"])) for m in found] == [(sys.argv[3], "3")], found
print("the task: exit 1, problem at %s:%s: %s" % (sys.argv[3], 3, found[0].group(p["message"])))
PY

expect_status 0 type 'PRINT 6*7' --expect '^42$' --timeout 10
[ "$(tr -d '\r' <"$WORK/out")" = 42 ] || fail "expect answered '$(cat "$WORK/out")'"
expect_status 3 expect 'never printed' --timeout 1

# Two clients at once: one waits in expect while the other types.
wine "$WIN_APP" expect '^two clients$' --timeout 15 >"$WORK/waiter.out" 2>&1 &
waiter=$!
sleep 1
expect_status 0 type 'PRINT "two clients"'
wait "$waiter" || fail "the waiting client failed: $(cat "$WORK/waiter.out")"
[ "$(tr -d '\r' <"$WORK/waiter.out")" = "two clients" ] || fail "the waiting client heard '$(cat "$WORK/waiter.out")'"

# release: another Windows program opens COM5 and talks to the board; retake.
expect_status 0 release
[ "$(status_of link released)" = offline:True ] || fail "released, but: $(cat "$WORK/out")"
wine "$WIN_HELPER" com "$COM" >"$WORK/other.out" || fail "another program on $COM: $(cat "$WORK/other.out")"
expect_status 0 retake
wait_until 10 online || fail "retake did not bring the link back: $(cat "$WORK/out")"
expect_status 0 type 'PRINT 8*8' --expect '^64$' --timeout 10
echo "release: another program used $COM ($(tr -d '\r' <"$WORK/other.out")); retake: the window has it again"

# XMODEM both ways without a dialog; the received file given with slashes
# is named with backslashes in the window's note.
printf '10 PRINT "BY XMODEM"\r\n20 END\r\n' >"$WORK/x.bas"
expect_status 0 xmodem-send "$(win_path "$WORK/x.bas")"
grep -q "sent" "$WORK/out" || fail "xmodem-send said: $(cat "$WORK/out")"
slashed=$(win_path "$WORK/back.bas" | tr '\\' /)
expect_status 0 xmodem-receive "$slashed"
cmp "$WORK/back.bas" "$WORK/x.bas" || fail "received $(od -c "$WORK/back.bas" | head)"
grep -qF "to $(win_path "$WORK/back.bas")" "$WORK/out" || fail "the transfer's note: $(cat "$WORK/out")"
note=$(status_of note)
[[ "$note" == *" to $(win_path "$WORK/back.bas")" ]] || fail "the window's note after the transfer: '$note'"
! xdotool search --onlyvisible --name "XModem" >/dev/null 2>&1 || fail "a file dialog opened"
echo "xmodem-send and xmodem-receive without a dialog: byte-equal; the note: $note"

# A hostile client while the window keeps taking keys: Alt+B (acting at
# key-up) and its note.
pipe=$(basename "$(ls "$SETTINGS_DIR"/control/vexilon64-*)")
wine "$WIN_HELPER" hostile "\\\\.\\pipe\\$pipe" >"$WORK/hostile.out" 2>&1 &
hostile=$!
sleep 1
xdotool windowfocus --sync "$WIN" keydown alt key b keyup alt
broke() { [ "$(status_of note)" = "break sent" ]; }
wait_until 5 broke || fail "no break note while the hostile client was at it: '$(status_of note)'"
kill -0 "$hostile" 2>/dev/null || fail "the hostile client ended before the window was tried: $(cat "$WORK/hostile.out")"
wait "$hostile" || fail "the hostile client saw the wrong answers: $(tr -d '\r' <"$WORK/hostile.out")"
tr -d '\r' <"$WORK/hostile.out"
expect_status 0 type 'PRINT 5*5' --expect '^25$' --timeout 10
echo "control over the named pipe: ok"
