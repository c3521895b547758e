#!/usr/bin/env bash
# What Enter sends, for each setting given with --enter, against a recording
# pty device: plain Enter follows the setting, Alt+Enter and Ctrl+Enter keep
# their CR LF and LF; the setting is kept in the configuration at exit.
source "$(dirname "$0")/lib.bash"

start_x

# Everything the terminal has sent so far, as one hex string.
sent_hex() { awk '!/^#/ { for (i = 2; i <= NF; i++) printf "%s", $i }' "$RECORD"; }

# The bytes one key sends: what arrives before the sentinel "z" typed after it.
sent_by_key() {
  local before got
  before=$(sent_hex | wc -c)
  xdotool key "$1" key z
  wait_until 5 sh -c "awk '!/^#/ { for (i = 2; i <= NF; i++) printf \"%s\", \$i }' '$RECORD' | grep -q '7a\$'" ||
    fail "the sentinel key did not arrive after $1"
  got=$(sent_hex | cut -c $((before + 1))-)
  echo "${got%7a}"
}

# setting | Enter | Alt+Enter | Ctrl+Enter
while IFS='|' read -r setting plain alt ctrl; do
  setting=$(echo $setting) plain=$(echo $plain) alt=$(echo $alt) ctrl=$(echo $ctrl)
  [ -n "$setting" ] || continue
  RECORD=$WORK/record-$setting
  python3 "$E2E_DIR/key_device.py" --record "$RECORD" --control "$WORK/control-$setting" >"$WORK/device-$setting" &
  device_pid=$!
  PIDS+=($device_pid)
  wait_until 10 test -s "$WORK/device-$setting" || fail "the device did not start"
  DEVICE=$(head -n 1 "$WORK/device-$setting")
  start_app --enter "$setting" "$DEVICE:115200"
  wait_window "Graphical VT Terminal"
  wait_caption "$(online_caption "$DEVICE:115200")"
  xdotool windowfocus --sync "$WIN"
  for key in Return alt+Return ctrl+Return; do
    case $key in
      Return) want=$plain ;;
      alt+Return) want=$alt ;;
      ctrl+Return) want=$ctrl ;;
    esac
    got=$(sent_by_key "$key")
    [ "$got" = "$want" ] || fail "--enter $setting, $key: sent '$got', expected '$want'"
  done
  stop "$APP_PID"
  stop "$device_pid"
  grep -qx "enter-sends=$setting" <(tr -d '\r' <"$XDG_CONFIG_HOME/Vexilon64/Vexilon64.cfg") ||
    fail "--enter $setting was not kept: $(grep enter "$XDG_CONFIG_HOME/Vexilon64/Vexilon64.cfg")"
done <<'TABLE'
cr   | 0d   | 0d0a | 0a
crlf | 0d0a | 0d0a | 0a
lf   | 0a   | 0d0a | 0a
TABLE
echo "enter_key: ok"
