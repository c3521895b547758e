#!/usr/bin/env bash
# XMODEM both ways through ser2net, lrzsz on the pty behind it, the terminal
# on rfc2217://: blocks full of 0xFF bytes cross the telnet layer doubled and
# come out whole. The same transfers straight on the pty are timed beside.
source "$(dirname "$0")/lib.bash"
source "$E2E_DIR/xmodem_lib.bash"
source "$E2E_DIR/ser2net_lib.bash"
trap 'stop_ser2net; cleanup' EXIT

for tool in sx rx; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done

VIA=ser2net
# Called in a subshell: ser2net's pid is kept in $WORK/ser2net.pid.
port_for_device() {
  if [ "$VIA" = pty ]; then
    echo "$1"
    return
  fi
  RFC_PORT='' RAW_PORT=''
  start_ser2net "$1"
  echo "rfc2217://127.0.0.1:$RFC_PORT"
}
stop_all() {
  stop_device_and_app
  stop_ser2net
}

receive_case() {
  local size=$1 src=$WORK/device.bas saved=$WORK/saved_$VIA.bas status=$WORK/sx_$VIA.json
  rm -f "$saved" "$status"
  $EXPECT program "$size" "$src"
  $EXPECT saved "$src" "$WORK/expected_saved.bas"
  start_device_and_app sx "$src" --status "$status" --log "$WORK/sx.log"
  press key F12
  choose_in_dialog "XModem SAVE" "$saved"
  wait_until 60 test -s "$saved" || fail "nothing saved from sx via $VIA"
  wait_until 10 test -s "$status" || fail "sx did not end"
  [ "$(json_field "$status" rc)" = 0 ] || fail "sx failed via $VIA: $(cat "$WORK/sx.log")"
  cmp "$saved" "$WORK/expected_saved.bas" || fail "saved file differs via $VIA"
  echo "receive of $(stat -c %s "$src") bytes from sx via $VIA: $(json_field "$status" ms) ms"
  stop_all
}

send_case() {
  local size=$1 src=$WORK/send.bas stored=$WORK/stored_$VIA.bas status=$WORK/rx_$VIA.json
  rm -f "$stored" "$status"
  $EXPECT program "$size" "$src"
  $EXPECT sent "$src" "$WORK/expected_stored.bas"
  start_device_and_app rx "$stored" --status "$status" --log "$WORK/rx.log"
  press key F11
  choose_in_dialog "XModem LOAD" "$src"
  wait_until 60 test -s "$status" || fail "rx did not end via $VIA"
  [ "$(json_field "$status" rc)" = 0 ] || fail "rx failed via $VIA: $(cat "$WORK/rx.log")"
  cmp "$stored" "$WORK/expected_stored.bas" || fail "stored file differs via $VIA"
  echo "send of $(stat -c %s "$WORK/expected_stored.bas") prepared bytes to rx via $VIA: $(json_field "$status" ms) ms"
  stop_all
}

start_x
for VIA in ser2net pty; do
  receive_case 40960
  send_case 40960
done
echo "network_xmodem: ok"
