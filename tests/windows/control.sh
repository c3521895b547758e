#!/usr/bin/env bash
# The control channel of the installed Windows program under Wine, over its
# named pipe: status, --send of a program (the board's LIST equals it), a
# refused line giving exit status 1 and FILE:LINE:, expect's time limit
# (exit 3), and no window (exit 4).
source "$(dirname "$0")/../e2e/lib.bash"
source "$(dirname "$0")/wine_lib.bash"

ctl() {
  set +e
  wine "$WIN_APP" "$@" >"$WORK/out" 2>"$WORK/err"
  rc=$?
  set -e
}

start_x
ctl status
[ "$rc" = 4 ] || fail "no window: status exited $rc: $(cat "$WORK/out" "$WORK/err")"

start_simdevice --empty
use_device "$DEVICE"
start_app "$COM:115200"
wait_window "Graphical VT Terminal"
wait_caption "$(online_caption "$COM:115200")" 20
online() {
  ctl status
  [ "$rc" = 0 ] && grep -q '"link":"online"' "$WORK/out"
}
wait_until 20 online || fail "status over the pipe: $rc $(cat "$WORK/out" "$WORK/err")"
echo "status over the named pipe: $(tr -d '\r' <"$WORK/out")"

printf '10 PRINT "PIPE"\r\n20 END\r\n' >"$WORK/prog.bas"
ctl --send "$(win_path "$WORK/prog.bas")"
[ "$rc" = 0 ] || fail "--send exited $rc: $(cat "$WORK/err")"
ctl type LIST --expect '^20 END' --timeout 10
[ "$rc" = 0 ] || fail "LIST: $rc $(cat "$WORK/err")"
ctl history 6
grep -q '^10 PRINT "PIPE"' <(tr -d '\r' <"$WORK/out") || fail "the board holds: $(cat "$WORK/out")"

printf '10 PRINT 1\r\nNONSENSE\r\n' >"$WORK/bad.bas"
ctl --send "$(win_path "$WORK/bad.bas")"
[ "$rc" = 1 ] || fail "a refused line: exit $rc"
grep -q 'bad.bas:2: Error: unknown command' "$WORK/err" || fail "the refusal: $(cat "$WORK/err")"

ctl expect 'never printed' --timeout 1
[ "$rc" = 3 ] || fail "expect's time limit: exit $rc"
echo "control over the named pipe: ok"
