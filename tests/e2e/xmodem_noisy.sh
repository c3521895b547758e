#!/usr/bin/env bash
# XMODEM both ways through a noisy line: a seeded relay between the
# program's pty and lrzsz's flips bits and drops bytes (blocks one way,
# the one-byte answers the other) or loses one chosen ACK. The files must
# still arrive byte for byte, and the relay must have done damage.
source "$(dirname "$0")/lib.bash"
source "$E2E_DIR/xmodem_lib.bash"

for tool in sx rx; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done

noise_field() {
  python3 -c "import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]][sys.argv[3]])" "$1" "$2" "$3"
}

# The relay must have hurt the transfer the way the case says.
check_damage() {
  local status=$1 blocks_way=$2 what=$3
  case $what in
    noise)
      [ "$(noise_field "$status" "$blocks_way" flips)" -gt 0 ] || fail "no bit flipped in the blocks"
      [ "$(noise_field "$status" "$blocks_way" drops)" -gt 0 ] || fail "no byte dropped from the blocks" ;;
    ack)
      [ "$(noise_field "$status" to_tool ack_lost)" = True ] ||
        [ "$(noise_field "$status" to_window ack_lost)" = True ] || fail "no ACK was lost" ;;
  esac
  echo "  damage: blocks $(noise_field "$status" "$blocks_way" flips) flips," \
    "$(noise_field "$status" "$blocks_way" drops) drops;" \
    "answers $(noise_field "$status" "$( [ "$blocks_way" = to_tool ] && echo to_window || echo to_tool)" drops) drops"
}

# F12 behind the relay: sx sends, the program saves.
noisy_receive() {
  local name=$1 what=$2 size=$3
  shift 3
  local src=$WORK/device_$name.bas saved=$WORK/saved_$name.bas status=$WORK/sx_$name.json
  $EXPECT program "$size" "$src"
  $EXPECT saved "$src" "$WORK/expected_saved_$name.bas"
  start_device_and_app sx "$src" --status "$status" --log "$WORK/sx_$name.log" "$@"
  press key F12
  # The dialog comes when the last block is in.
  wait_until 90 test -s "$status" || fail "$name: sx did not end"
  choose_in_dialog "XModem SAVE" "$saved"
  [ "$(json_field "$status" rc)" = 0 ] || fail "$name: sx failed: $(cat "$WORK/sx_$name.log")"
  wait_until 10 test -s "$saved" || fail "$name: nothing saved"
  cmp "$saved" "$WORK/expected_saved_$name.bas" || fail "$name: saved file differs"
  echo "$name: receive of $(stat -c %s "$src") bytes from sx: $(json_field "$status" ms) ms"
  check_damage "$status" to_window "$what"
  stop_device_and_app
}

# F11 behind the relay: the program sends, rx stores.
noisy_send() {
  local name=$1 what=$2 size=$3
  shift 3
  local src=$WORK/send_$name.bas stored=$WORK/stored_$name.bas status=$WORK/rx_$name.json
  $EXPECT program "$size" "$src"
  $EXPECT sent "$src" "$WORK/expected_stored_$name.bas"
  start_device_and_app rx "$stored" --status "$status" --log "$WORK/rx_$name.log" "$@"
  press key F11
  choose_in_dialog "XModem LOAD" "$src"
  wait_until 90 test -s "$status" || fail "$name: rx did not end"
  [ "$(json_field "$status" rc)" = 0 ] || fail "$name: rx failed: $(cat "$WORK/rx_$name.log")"
  cmp "$stored" "$WORK/expected_stored_$name.bas" || fail "$name: stored file differs"
  echo "$name: send of $(stat -c %s "$WORK/expected_stored_$name.bas") prepared bytes to rx: $(json_field "$status" ms) ms"
  check_damage "$status" to_tool "$what"
  stop_device_and_app
}

start_x
# ONLY="noisy_send ..." runs just that case.
if [ -n "${ONLY:-}" ]; then eval "$ONLY"; exit 0; fi
# Blocks at 0.2 % flips and drops (to rx 0.1 % each), answers at 2 %. rx
# takes a second or two to answer a bad block (it waits for a quiet line
# with whole-second alarms), so its file is smaller and its line cleaner.
noisy_receive flips_drops noise 8000 --seed 3 --to-window 0.2,0.2 --to-tool 2,2
noisy_receive lost_ack ack 8000 --lose-ack 5
noisy_send flips_drops noise 4000 --seed 3 --to-tool 0.1,0.1 --to-window 2,2
noisy_send lost_ack ack 8000 --lose-ack 5
echo "xmodem_noisy: ok"
