# Shared by the tests that read at the device what the terminal sent: the
# recording device (key_device.py), its control FIFO and the record. Source
# after lib.bash.

# Starts the recording device; sets DEVICE, RECORD and CONTROL.
start_key_device() {
  RECORD=$WORK/record.txt
  CONTROL=$WORK/control
  : >"$RECORD"
  local out=$WORK/device.out
  python3 "$E2E_DIR/key_device.py" --record "$RECORD" --control "$CONTROL" >"$out" &
  PIDS+=($!)
  wait_until 10 test -s "$out" || fail "the device did not start"
  DEVICE=$(head -n 1 "$out")
}

# Everything the terminal has sent so far, as one hex string.
sent_hex() { awk '!/^#/ { for (i = 2; i <= NF; i++) printf "%s", $i }' "$RECORD"; }
mark() { MARK=$(sent_hex | wc -c); }
since_mark() { sent_hex | cut -c $((MARK + 1))-; }
ends_with() { [[ "$(since_mark)" == *"$1" ]]; }

device() { echo "$*" >"$CONTROL"; }
hex() { printf '%s' "$1" | od -An -tx1 -v | tr -d ' \n'; }

# The bytes the device sent before it are through the receive path once the
# terminal has answered a cursor position query sent after them.
CPR_QUERY=1b5b366e
sync_device() {
  mark
  device send "$CPR_QUERY"
  wait_until 5 ends_with 52 || fail "no cursor position report, sent '$(since_mark)'"
}
