#!/usr/bin/env bash
# How the program ends or refuses where a user meets it first: no display
# (one line, exit 1); --log naming a FIFO (the window comes up with the
# refusal's box, never blocked); SIGTERM while the settings cannot be
# written (said on standard error, and the program ends).
source "$(dirname "$0")/lib.bash"

# No display at all, and a display that does not answer.
for display in "" ":4711"; do
  rc=0
  env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" "$APP" >"$WORK/out" 2>"$WORK/err" || rc=$?
  [ "$rc" -eq 1 ] || fail "display '$display': exit $rc, not 1"
  [ "$(wc -l <"$WORK/err")" -eq 1 ] || fail "display '$display': not one line: $(cat "$WORK/err")"
  grep -q "needs a graphical session" "$WORK/err" || fail "display '$display': $(cat "$WORK/err")"
  grep -q -- "--help" "$WORK/err" || fail "display '$display': no --help in $(cat "$WORK/err")"
done
echo "no display: one line, exit 1"

start_x

# The log is a FIFO no one reads: the window is up at once, with the box
# that says why there is no log.
mkfifo "$WORK/log.fifo"
start_app --log "$WORK/log.fifo"
wait_window "Graphical VT Terminal"
wait_until 10 sh -c "xdotool search --onlyvisible --name '^Vexilon - Error\$' >/dev/null 2>&1" ||
  fail "--log FIFO: no error box"
echo "--log FIFO: window and box"
stop "$APP_PID"

# The configuration's name is taken by a folder, so the save at exit fails;
# SIGTERM still ends the program, the reason on standard error.
rm -f "$XDG_CONFIG_HOME/Vexilon64/Vexilon64.cfg"
mkdir -p "$XDG_CONFIG_HOME/Vexilon64/Vexilon64.cfg"
"$APP" 2>"$WORK/term.err" &
APP_PID=$!
PIDS+=("$APP_PID")
wait_window "Graphical VT Terminal"
sleep 1
kill -TERM "$APP_PID"
ended=no
for _ in $(seq 100); do
  kill -0 "$APP_PID" 2>/dev/null || {
    ended=yes
    break
  }
  sleep 0.1
done
[ "$ended" = yes ] || fail "SIGTERM: still running after 10 s: $(cat "$WORK/term.err")"
rc=0
wait "$APP_PID" || rc=$?
grep -q "SIGTERM received" "$WORK/term.err" || fail "SIGTERM: not said: $(cat "$WORK/term.err")"
grep -q "Failed to write to config file: .*Vexilon64.cfg Is a directory" "$WORK/term.err" ||
  fail "SIGTERM: no reason: $(cat "$WORK/term.err")"
echo "SIGTERM with an unwritable configuration: ended (exit $rc), reason on standard error"
echo "exits_and_refusals: ok"
