# Shared by the XMODEM end-to-end tests: the lrzsz device on a pty, the
# program connected to it, keys and the file dialogs. Source after lib.bash.
EXPECT="python3 $E2E_DIR/xmodem_expect.py"

# Starts a device in the given mode and the program connected to it.
start_device_and_app() {
  local out=$WORK/device.$RANDOM
  python3 "$E2E_DIR/xmodem_device.py" "$@" >"$out" &
  PIDS+=($!)
  DEVICE_PID=$!
  wait_until 10 test -s "$out" || fail "the device did not start"
  DEVICE=$(head -n 1 "$out")
  local port
  port=$(port_for_device "$DEVICE")
  start_app "$port:115200"
  wait_window "$port:115200"
}

# The name the program opens to reach the device's pty: the pty itself here;
# the Windows tests map a COM name to it.
port_for_device() { echo "$1"; }

stop_device_and_app() {
  kill "$APP_PID" "$DEVICE_PID" 2>/dev/null || true
  wait "$APP_PID" "$DEVICE_PID" 2>/dev/null || true
}

# Presses keys in the main window.
press() {
  xdotool windowfocus --sync "$WIN"
  xdotool "$@"
}

# Waits for the file dialog with the given title and chooses path in it.
choose_in_dialog() {
  local title=$1 path=$2 dlg
  wait_until 15 sh -c "xdotool search --onlyvisible --name '$title' >/dev/null 2>&1" ||
    fail "no '$title' dialog"
  dlg=$(xdotool search --onlyvisible --name "$title" | head -n 1)
  xdotool windowfocus --sync "$dlg"
  # The name field may hold a suggested name already: typed over, whole.
  xdotool key End shift+Home
  xdotool type --delay 5 "$path"
  xdotool key Return
}

json_field() { python3 -c "import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])" "$1" "$2"; }

