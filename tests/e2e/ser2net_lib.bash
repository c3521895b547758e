# ser2net in front of a device's pty, on free loopback ports: a telnet
# accepter with RFC 2217 and a raw one. Source after lib.bash.
command -v ser2net >/dev/null || fail "ser2net is not installed (scripts/deps.sh --test)"

# A loopback port nothing listens on now.
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# Whether something listens on the loopback port (read from the kernel's
# table, so no connection opens the device).
listening() {
  local hex
  hex=$(printf '%04X' "$1")
  grep -qE "^ *[0-9]+: 0100007F:$hex 00000000:0000 0A" /proc/net/tcp
}

# Starts ser2net for the device; keeps RFC_PORT and RAW_PORT when set (a
# restart on the same ports). Sets SER2NET_PID. The pid is also written to
# $WORK/ser2net.pid for a test that starts it from a subshell.
# SER2NET_CHARDELAY=false turns off ser2net's wait for more characters
# before it sends a partial buffer (the benchmarks compare both).
start_ser2net() {
  local device=$1 conf=$WORK/ser2net.yaml options=''
  [ -z "${SER2NET_CHARDELAY:-}" ] || options=$'\n  options:\n    chardelay: '"$SER2NET_CHARDELAY"
  RFC_PORT=${RFC_PORT:-$(free_port)}
  RAW_PORT=${RAW_PORT:-$(free_port)}
  cat >"$conf" <<CONF
connection: &rfc2217
  accepter: telnet(rfc2217),tcp,127.0.0.1,$RFC_PORT
  connector: serialdev,$device,38400n81,local$options
connection: &raw
  accepter: tcp,127.0.0.1,$RAW_PORT
  connector: serialdev,$device,38400n81,local$options
CONF
  ser2net -n -d -c "$conf" >>"$WORK/ser2net.log" 2>&1 &
  SER2NET_PID=$!
  echo "$SER2NET_PID" >"$WORK/ser2net.pid"
  wait_until 10 listening "$RFC_PORT" || fail "ser2net did not start: $(cat "$WORK/ser2net.log")"
  wait_until 10 listening "$RAW_PORT" || fail "ser2net did not open its raw port"
}

stop_ser2net() {
  local pid
  pid=$(cat "$WORK/ser2net.pid" 2>/dev/null) || return 0
  kill "$pid" 2>/dev/null || true
  wait_until 10 sh -c "! kill -0 $pid 2>/dev/null" || true
  rm -f "$WORK/ser2net.pid"
}

# The line rate the device's pty has now (ser2net sets it as asked).
device_rate() {
  python3 - "$1" <<'PY'
import os, sys, termios
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
speed = termios.tcgetattr(fd)[5]
os.close(fd)
names = {getattr(termios, n): n[1:] for n in dir(termios) if n.startswith("B") and n[1:].isdigit()}
print(names.get(speed, speed))
PY
}
