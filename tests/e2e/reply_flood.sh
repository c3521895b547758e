#!/usr/bin/env bash
# A device that asks for a reply every 35 bytes (ENQ, then the cursor
# position query) at 115200 baud and reads the answers: every query is
# answered, none is lost at the end of a drain.
source "$(dirname "$0")/lib.bash"

start_x
for query in enq dsr; do
  result=$WORK/result-$query
  out=$WORK/flood-$query.out
  python3 "$E2E_DIR/reply_flood_device.py" "$result" --query "$query" --count "${FLOOD_COUNT:-3000}" >"$out" &
  PIDS+=($!)
  wait_until 10 test -s "$out" || fail "the device did not start"
  DEVICE=$(head -n 1 "$out")
  start_app "$DEVICE:115200"
  wait_until 120 test -s "$result" || fail "the $query device did not finish"
  cat "$result"
  read -r _ queries _ answers <"$result"
  [ "$answers" = "$queries" ] || fail "$query: $answers answers to $queries queries"
  stop "$APP_PID"
done
echo "PASS reply_flood"
