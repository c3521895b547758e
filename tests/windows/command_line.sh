#!/usr/bin/env bash
# --help, --version and a bad argument on Windows: Windows' own examples
# (COM names, %USERPROFILE%), the text where the output is redirected, and
# a message box when the window program has no output at all (started from
# Explorer or a shortcut), where it used to say nothing.
source "$(dirname "$0")/../e2e/lib.bash"
source "$(dirname "$0")/wine_lib.bash"

# First: the server's desktop takes the display its first program finds.
start_x
wine "$WIN_APP" --help >"$WORK/help.txt" || fail "--help failed"
grep -q 'COM3:115200' "$WORK/help.txt" || fail "--help has no Windows example: $(cat "$WORK/help.txt")"
! grep -q '/dev/' "$WORK/help.txt" || fail "--help names Linux devices: $(grep /dev/ "$WORK/help.txt")"
rc=0
wine "$WIN_APP" --bogus 2>"$WORK/error.txt" || rc=$?
[ "$rc" = 2 ] || fail "a bad argument exited with $rc"
grep -q 'unknown option --bogus' "$WORK/error.txt" || fail "no message for a bad argument: $(cat "$WORK/error.txt")"

# Started as Explorer starts it (ShellExecute: no output handles, no
# console): a box titled Vexilon64 answers, and OK ends the program.
for arg in --version --help; do
  spawn wine start /wait "$WIN_APP" "$arg"
  pid=$LAST_PID
  wait_window '^Vexilon64$'
  xdotool windowfocus --sync "$WIN" key Return
  wait_gone "$pid"
  wait "$pid" || fail "$arg in a box exited with $?"
done
echo "command line: ok"
