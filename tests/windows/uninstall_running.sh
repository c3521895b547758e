#!/usr/bin/env bash
# Uninstalling while the program runs: the uninstaller wants it closed
# first (a silent one gives up at once) and removes nothing, where it used
# to say "Completed" and leave the running program's files behind. Closed,
# the program is uninstalled whole; scripts/test_windows_app.sh does that.
source "$(dirname "$0")/../e2e/lib.bash"
source "$(dirname "$0")/wine_lib.bash"

start_x
start_app
wait_window "Graphical VT Terminal"

dir=${WIN_APP%\\*}
# Run in place (_?=) so that its exit status is the uninstall's own; the
# short name, since _?= takes no quotes.
short=$(winepath -s "$dir" | tr -d '\r')
[ -n "$short" ] && [[ "$short" != *" "* ]] || fail "no short name for $dir: '$short'"
rc=0
wine "$short\\uninstall.exe" /S "_?=$short" || rc=$?
[ "$rc" -ne 0 ] || fail "the uninstaller finished while the program ran"
for f in vexilon64.exe vexilon64-replay.exe README.txt fonts/DejaVuSansMono.ttf; do
  [ -f "$(winepath -u "$dir\\$f" | tr -d '\r')" ] || fail "the uninstaller removed $f of the running program"
done
kill -0 "$APP_PID" 2>/dev/null || fail "the program did not survive the uninstaller"
exit_through_menu
wait_gone "$APP_PID"
echo "uninstall while running: refused (exit status $rc), nothing removed"
