#!/usr/bin/env bash
# kill (SIGTERM), Ctrl+C (SIGINT) and logout (SIGHUP) end the program as its
# close box does: the configuration is written. A start with a mistyped port
# never loses the good remembered one, with or without auto reconnect.
source "$(dirname "$0")/lib.bash"

cfg=$XDG_CONFIG_HOME/Vexilon64/Vexilon64.cfg
line() { tr -d '\r' <"$cfg" | sed -n "${1}p"; }
stop_with() {
  kill "-$1" "$APP_PID"
  wait_until 10 sh -c "! kill -0 $APP_PID 2>/dev/null" || fail "SIG$1 did not end the program"
}

start_x
# Behind a name of its own, as a bare pty is never remembered.
start_simdevice --link "$WORK/board"

# Each signal after a good connection: the file holds that connection.
for sig in TERM INT HUP; do
  rm -f "$cfg"
  start_app "$DEVICE:57600"
  wait_window "Graphical VT Terminal"
  wait_caption "$(online_caption "$DEVICE:57600")"
  stop_with $sig
  [ -f "$cfg" ] || fail "SIG$sig wrote no configuration"
  [ "$(line 2)" = "$DEVICE" ] && [ "$(line 3)" = 57600 ] || fail "SIG$sig saved port '$(line 2)' rate '$(line 3)'"
done

# A typo on the command line: the terminal waits for the missing port, and
# the file keeps the port that opened last.
start_app /dev/ttyUSB9:9600
wait_window "waiting for /dev/ttyUSB9"
shot "$WORK/typo.png"
stop_with TERM
[ "$(line 2)" = "$DEVICE" ] && [ "$(line 3)" = 57600 ] || fail "after the typo: port '$(line 2)' rate '$(line 3)'"

# Without auto reconnect the failed open shows its error box; a kill while
# it is up still ends the program cleanly, the good port kept.
sed -i 's/^auto-reconnect=1\r$/auto-reconnect=0\r/' "$cfg"
grep -q $'^auto-reconnect=0\r$' "$cfg" || fail "could not turn auto reconnect off: $(tr -d '\r' <"$cfg" | tail -n 3)"
start_app /dev/ttyUSB9:9600
wait_window "Graphical VT Terminal"
wait_until 10 sh -c "xdotool search --onlyvisible --name '^(offline|Vexilon64)$' >/dev/null 2>&1" || fail "no error box for the missing port"
box=$(xdotool search --onlyvisible --name '^(offline|Vexilon64)$' | head -n 1)
shot /work/shots/link-life/open-error.png 2>/dev/null || true
stop_with TERM
[ "$(line 2)" = "$DEVICE" ] || fail "after the failed open: port '$(line 2)'"
grep -q $'^auto-reconnect=0\r$' "$cfg" || fail "auto reconnect choice not kept"
echo "clean_exit: ok"
