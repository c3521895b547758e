#!/usr/bin/env bash
# --help, --version and a bad argument on Windows: Windows' own examples
# (COM names, %USERPROFILE%), the text where the output is redirected or
# in the console of the command prompt it was typed at, and a message box
# when the window program has no output at all (started from Explorer or
# a shortcut), where it used to say nothing.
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

# Typed at a command prompt in a console: Windows gives a window program
# no standard handles there (the helper starts it so; Wine would hand it
# the console's), and the text comes into the prompt's console, lines cut
# at its 80 columns. The control channel's client answers there too.
console_says() {
  set +e
  in_console "$@" | tr -d '[:space:]' >"$WORK/console.txt"
  rc=${PIPESTATUS[0]}
  set -e
}
in_console_status() { console_says "$WIN_HELPER" bare "$WIN_APP" "$@"; }
in_console_status --help
[ "$rc" = 0 ] || fail "--help in a console exited with $rc"
for want in 'vexilon64COM3:115200' '%USERPROFILE%\Documents\board.log' 'xmodem-sendFILE'; do
  grep -qF -- "$want" "$WORK/console.txt" || fail "--help in a console lacks $want: $(cat "$WORK/console.txt")"
done
in_console_status --bogus
[ "$rc" = 2 ] && grep -q 'vexilon64:unknownoption--bogususage:' "$WORK/console.txt" ||
  fail "a bad argument in a console: $rc $(cat "$WORK/console.txt")"
in_console_status status
[ "$rc" = 4 ] && grep -q 'noVexilon64windowisrunning' "$WORK/console.txt" ||
  fail "the client in a console: $rc $(cat "$WORK/console.txt")"
# The README's way to wait for it at an interactive prompt: start /wait
# (Wine's start program in the place of the prompt's own command).
console_says start /wait "$WIN_APP" status
[ "$rc" = 4 ] && grep -q 'noVexilon64windowisrunning' "$WORK/console.txt" ||
  fail "start /wait: $rc $(cat "$WORK/console.txt")"
echo "in a console: --help, a bad argument and the client's answer reach it; start /wait gives its exit status"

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
