#!/usr/bin/env bash
# XMODEM from the menu with a plain sender or receiver on the line, started
# by hand and announcing nothing (lrzsz sx and rx): the menu opens, its
# item's key (F12, F11) is pressed, and the transfer runs all the same. The
# save chooser suggests program.bas: Return alone saves it there.
source "$(dirname "$0")/lib.bash"
source "$E2E_DIR/xmodem_lib.bash"

for tool in sx rx; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
# The choosers start in the home folder the first time.
export HOME=$WORK/home
mkdir -p "$HOME"

start_x

# F12 in the open menu: "XMODEM receive…" from sx.
src=$WORK/device.bas status=$WORK/sx.json
$EXPECT program 3000 "$src"
$EXPECT saved "$src" "$WORK/expected_saved.bas"
start_device_and_app sx-now "$src" --status "$status" --log "$WORK/sx.log"
started=$(date +%s%N)
popup_menu
xdotool key F12
wait_until 15 sh -c "xdotool search --onlyvisible --name 'XModem SAVE' >/dev/null 2>&1" || fail "no 'XModem SAVE' dialog"
xdotool windowfocus --sync "$(xdotool search --onlyvisible --name 'XModem SAVE' | head -n 1)"
xdotool key Return
wait_until 15 test -s "$HOME/program.bas" || fail "the suggested name saved nothing: $(ls -la "$HOME")"
wait_until 10 test -s "$status" || fail "sx did not end"
[ "$(json_field "$status" rc)" = 0 ] || fail "sx failed: $(cat "$WORK/sx.log")"
cmp "$HOME/program.bas" "$WORK/expected_saved.bas" || fail "saved file differs"
echo "menu receive from sx, nothing announced: $(( ($(date +%s%N) - started) / 1000000 )) ms to the saved file"
stop_device_and_app

# F11 in the open menu: "XMODEM send…" to rx, which is waiting already.
stored=$WORK/stored.bas status=$WORK/rx.json
$EXPECT sent "$src" "$WORK/expected_stored.bas"
start_device_and_app rx-now "$stored" --status "$status" --log "$WORK/rx.log"
sleep 0.5
started=$(date +%s%N)
popup_menu
xdotool key F11
choose_in_dialog "XModem LOAD" "$src"
wait_until 60 test -s "$status" || fail "rx did not end"
[ "$(json_field "$status" rc)" = 0 ] || fail "rx failed: $(cat "$WORK/rx.log")"
cmp "$stored" "$WORK/expected_stored.bas" || fail "stored file differs"
echo "menu send to rx, nothing announced: $(( ($(date +%s%N) - started) / 1000000 )) ms to rx's end"
stop_device_and_app
echo "xmodem_menu: ok"
