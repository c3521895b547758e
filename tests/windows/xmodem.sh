#!/usr/bin/env bash
# XMODEM both ways through COM5 with lrzsz behind it: F12 and sx into a
# file chosen in the Windows file dialog, F11 and rx from one, after the
# board's CAN handshake and with rx right behind the announcement. The
# note names the saved file with backslashes.
source "$(dirname "$0")/../e2e/lib.bash"
source "$(dirname "$0")/../e2e/xmodem_lib.bash"
source "$(dirname "$0")/wine_lib.bash"

for tool in sx rx; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done

# The device is reached through COM5.
port_for_device() {
  use_device "$1"
  echo "$COM"
}

start_x

src=$WORK/device.bas saved=$WORK/saved.bas status=$WORK/sx.json
$EXPECT program 5000 "$src"
$EXPECT saved "$src" "$WORK/expected_saved.bas"
start_device_and_app sx "$src" --status "$status" --log "$WORK/sx.log"
press key F12
choose_in_dialog "XModem SAVE" "$(win_path "$saved")"
wait_until 60 test -s "$status" || fail "sx did not end"
[ "$(json_field "$status" rc)" = 0 ] || fail "sx failed: $(cat "$WORK/sx.log")"
wait_until 10 test -s "$saved" || fail "nothing saved from sx"
cmp "$saved" "$WORK/expected_saved.bas" || fail "saved file differs"
# Qt's dialog answers C:/...; the note names the file as Windows writes it.
note=$(wine "$WIN_APP" status | tr -d '\r' | python3 -c 'import json, sys; print(json.load(sys.stdin)["note"])')
[[ "$note" == *" to $(win_path "$saved")" ]] || fail "the note after the save: '$note'"
echo "receive of $(stat -c %s "$src") bytes from sx: $(json_field "$status" ms) ms"
stop_device_and_app

src=$WORK/send.bas stored=$WORK/stored.bas status=$WORK/rx.json
$EXPECT program 5000 "$src"
$EXPECT sent "$src" "$WORK/expected_stored.bas"
start_device_and_app rx "$stored" --status "$status" --log "$WORK/rx.log"
press key F11
choose_in_dialog "XModem LOAD" "$(win_path "$src")"
wait_until 60 test -s "$status" || fail "rx did not end"
[ "$(json_field "$status" rc)" = 0 ] || fail "rx failed: $(cat "$WORK/rx.log")"
cmp "$stored" "$WORK/expected_stored.bas" || fail "stored file differs"
echo "send of $(stat -c %s "$WORK/expected_stored.bas") prepared bytes to rx: $(json_field "$status" ms) ms"
stop_device_and_app

# F11 with rx started right behind the announcement: no ACK to the CAN, no
# command line; rx asks at once and gets the file.
stored=$WORK/stored_plain.bas status=$WORK/rx_plain.json
start_device_and_app rx-plain "$stored" --status "$status" --log "$WORK/rx_plain.log"
press key F11
choose_in_dialog "XModem LOAD" "$(win_path "$src")"
wait_until 60 test -s "$status" || fail "rx behind the announcement did not end"
[ "$(json_field "$status" rc)" = 0 ] || fail "rx behind the announcement failed: $(cat "$WORK/rx_plain.log")"
cmp "$stored" "$WORK/expected_stored.bas" || fail "stored file differs (rx behind the announcement)"
echo "send of $(stat -c %s "$WORK/expected_stored.bas") prepared bytes to rx behind the announcement: $(json_field "$status" ms) ms"
stop_device_and_app
echo "xmodem: ok"
