#!/usr/bin/env bash
# A device that sends 40,000 cursor position queries and never reads the
# answers: the line fills, the I/O thread sits in its write, and the
# window must stay alive. The status line keeps counting, the popup menu
# opens at once on a right-click, and the link-failure message comes soon
# after the device goes away.
source "$(dirname "$0")/lib.bash"

start_x
SENT=$WORK/sent
LEAVE=$WORK/leave
out=$WORK/stuck.out
python3 "$E2E_DIR/stuck_device.py" "$SENT" "$LEAVE" >"$out" &
PIDS+=($!)
wait_until 10 test -s "$out" || fail "the device did not start"
DEVICE=$(head -n 1 "$out")

# Without the automatic reconnect, which would report the lost link on the
# status line instead of in the message box.
mkdir -p "$XDG_CONFIG_HOME/Vexilon64"
{
  printf 'v5\r\n%s\r\n115200\r\n8-N-1\r\nTerminal\r\n9\r\n7\r\n0\r\n50\r\n' "$DEVICE"
  for v in 0 128 32768 32896 8388608 8388736 8421376 12632256 8421504 255 65280 65535 16711680 16711935 \
    16776960 16777215; do printf '%s\r\n' "$v"; done
  printf 'auto-reconnect=0\r\n'
} >"$XDG_CONFIG_HOME/Vexilon64/Vexilon64.cfg"

start_app "$DEVICE:115200"
wait_window "$DEVICE"
wait_until 120 test -s "$SENT" || fail "the terminal's answers did not fill the line"
cat "$SENT"

now_ms() { date +%s%3N; }
window_geometry
status_shot() {
  shot "$WORK/full.png"
  convert "$WORK/full.png" -crop "${WIDTH}x20+${X}+${Y}" +repage "$1"
}

# The status line keeps counting: two pictures a second apart differ. The
# pty's "no modem lines" note stands over the time fields for its first
# four seconds online, so the pictures are taken after it.
sleep 4.5
status_shot "$WORK/status1.png"
sleep 1
status_shot "$WORK/status2.png"
[ "$(pixel_difference "$WORK/status1.png" "$WORK/status2.png")" != "0" ] ||
  fail "the status line stood still for a second"

# A right-click opens the popup menu within half a second.
before=$(xdotool search --onlyvisible --name '' 2>/dev/null | sort)
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
start=$(now_ms)
xdotool click 3
opened=""
while [ $(($(now_ms) - start)) -lt 3000 ]; do
  if [ "$(xdotool search --onlyvisible --name '' 2>/dev/null | sort)" != "$before" ]; then
    opened=$(($(now_ms) - start))
    break
  fi
  sleep 0.02
done
[ -n "$opened" ] || fail "the popup menu did not open within 3 s"
echo "menu opened after $opened ms"
[ "$opened" -le 500 ] || fail "the popup menu took $opened ms to open"
xdotool key Escape
sleep 0.3

# The device goes away: the link-failure message within a second. The box
# carries the application's title, which names the port while online.
before=$(xdotool search --onlyvisible --name '' 2>/dev/null | sort)
touch "$LEAVE"
start=$(now_ms)
shown=""
while [ $(($(now_ms) - start)) -lt 5000 ]; do
  if [ "$(xdotool search --onlyvisible --name '' 2>/dev/null | sort)" != "$before" ]; then
    shown=$(($(now_ms) - start))
    break
  fi
  sleep 0.02
done
[ -n "$shown" ] || fail "no link-failure message within 5 s after the device left"
echo "link-failure message after $shown ms"
[ "$shown" -le 1000 ] || fail "the link-failure message took $shown ms"
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended"
box=$(comm -13 <(echo "$before") <(xdotool search --onlyvisible --name '' 2>/dev/null | sort) | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$box")"
[ "$WIDTH" -lt 640 ] || fail "the new window is not a message box (${WIDTH}x${HEIGHT})"
echo "PASS stuck_device"
