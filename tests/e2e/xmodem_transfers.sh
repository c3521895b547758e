#!/usr/bin/env bash
# XMODEM both ways and a paced paste, with lrzsz on a pty as the device:
# F12, "XMODEM SEND", sx -> the saved file; F11, "XMODEM RECEIVE", the CAN
# answered, rx -> the stored file; F11 with rx right behind the
# announcement -> the stored file; F12 with a board whose prompt follows
# its EOT at once -> the saved file and the prompt on the screen; Alt+P with a 200-line program in the
# clipboard -> the echoing device gets it whole, paced by its echo.
source "$(dirname "$0")/lib.bash"
source "$E2E_DIR/xmodem_lib.bash"

for tool in sx rx xclip; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done

# F12: the device sends with sx, the terminal saves.
receive_case() {
  local size=$1 src=$WORK/device_$1.bas saved=$WORK/saved_$1.bas status=$WORK/sx_$1.json
  $EXPECT program "$size" "$src"
  $EXPECT saved "$src" "$WORK/expected_saved_$1.bas"
  start_device_and_app sx "$src" --status "$status" --log "$WORK/sx_$1.log"
  press key F12
  choose_in_dialog "XModem SAVE" "$saved"
  wait_until 60 test -s "$saved" || fail "nothing saved from sx ($size bytes)"
  wait_until 10 test -s "$status" || fail "sx did not end"
  [ "$(json_field "$status" rc)" = 0 ] || fail "sx failed: $(cat "$WORK/sx_$1.log")"
  cmp "$saved" "$WORK/expected_saved_$1.bas" || fail "saved file differs ($size bytes)"
  echo "receive of $(stat -c %s "$src") bytes from sx: $(json_field "$status" ms) ms"
  stop_device_and_app
}

# F11: the terminal sends, the device stores with rx: after the CAN
# handshake and the command line, or (rx-plain) with rx started right
# behind the announcement, which answers the CAN with nothing but its NAK.
send_case() {
  local size=$1 mode=${2:-rx}
  local src=$WORK/send_$1.bas stored=$WORK/stored_${mode}_$1.bas status=$WORK/${mode}_$1.json command=$'XMODEM RECEIVE\r'
  [ "$mode" = rx ] || command=""
  $EXPECT program "$size" "$src"
  $EXPECT sent "$src" "$WORK/expected_stored_$1.bas"
  start_device_and_app "$mode" "$stored" --status "$status" --log "$WORK/${mode}_$1.log"
  press key F11
  choose_in_dialog "XModem LOAD" "$src"
  wait_until 60 test -s "$status" || fail "$mode did not end ($size bytes)"
  [ "$(json_field "$status" rc)" = 0 ] || fail "$mode failed: $(cat "$WORK/${mode}_$1.log")"
  [ "$(json_field "$status" command)" = "$command" ] || fail "$mode: the command line was '$(json_field "$status" command)'"
  cmp "$stored" "$WORK/expected_stored_$1.bas" || fail "stored file differs ($size bytes, $mode)"
  echo "send of $(stat -c %s "$WORK/expected_stored_$1.bas") prepared bytes to $mode: $(json_field "$status" ms) ms"
  stop_device_and_app
}

# F12 with a board that prints its prompt right behind the EOT: the EOT is
# acknowledged, the file saved, and the prompt shown on the screen.
prompt_case() {
  local src=$WORK/board.bas saved=$WORK/saved_board.bas status=$WORK/prompt.json
  printf '10 PRINT "HELLO"\r\n20 GOTO 10\r\n' >"$src"
  start_device_and_app prompt "$src" --status "$status"
  press key F12
  choose_in_dialog "XModem SAVE" "$saved"
  wait_until 10 test -s "$status" || fail "the board did not end"
  [ "$(json_field "$status" eot_acked)" = True ] || fail "the EOT with the prompt behind it was not acknowledged"
  wait_until 10 test -s "$saved" || fail "nothing saved from the board"
  cmp "$saved" "$src" || fail "the board's file differs"
  wait_screen_text '^READY'
  stop_device_and_app
}

paste_case() {
  local src=$WORK/paste.bas log=$WORK/paste.log expected
  $EXPECT lines 200 "$src"
  expected=$(python3 -c "import sys; sys.path.insert(0, '$E2E_DIR'); import xmodem_expect as x; print(len(x.prepare(open('$src','rb').read(), True, False)))")
  start_device_and_app echo "$log"
  xclip -selection clipboard -i <"$src" &
  PIDS+=($!)
  sleep 0.5
  # Alt held while P is released: the hot key acts at key-up.
  press keydown alt key p keyup alt
  wait_until 60 sh -c "[ -s '$log' ] && [ \$(wc -l <'$log') -ge $expected ]" || fail "paste did not arrive whole"
  sleep 0.5
  $EXPECT paste "$src" "$log" || fail "paste pacing"
  stop_device_and_app
}

start_x
start_a11y
receive_case 300
receive_case 40960
send_case 300
send_case 40960
send_case 3000 rx-plain
prompt_case
paste_case
echo "xmodem_transfers: ok"
