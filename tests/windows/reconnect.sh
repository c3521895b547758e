#!/usr/bin/env bash
# The reconnect under Wine, for both ways Wine maps a COM name to a pty: the
# registry's (COM5, through a link the test re-points) and a link in the
# prefix's dosdevices folder (COM6). Neither has a device identity, only
# its name, so a new pty behind the same name is taken up by itself: no
# "another device is there now", no Ctrl+Space, and with dosdevices no
# "not present" for a name the dialog opens.
source "$(dirname "$0")/../e2e/lib.bash"
source "$(dirname "$0")/wine_lib.bash"

printf 'READY\r\n' >"$WORK/ready.bin"
start_x

# Points COM6 at a pty through dosdevices (the server is started again by
# the program's start).
dosdevice() { ln -sfn "$1" "$WINEPREFIX/dosdevices/com6"; }
trap 'cleanup; rm -f "$WINEPREFIX/dosdevices/com6"; wineserver -k 2>/dev/null || true' EXIT

for way in registry dosdevices; do
  if [ "$way" = registry ]; then port=$COM point=use_device; else port=COM6 point=dosdevice; fi
  start_feeder "$WORK/ready.bin" --record "$WORK/$way-1.bin"
  first=$FEEDER_PID
  $point "$DEVICE"
  start_app "$port:115200"
  wait_window "Graphical VT Terminal"
  online=$(online_caption "$port:115200")
  wait_caption "$online" 20

  # The board goes away (its pty closes), and another pty comes behind the name.
  stop "$first"
  wait_until 10 sh -c "xdotool getwindowname $WIN | grep -q 'waiting for $port'" ||
    fail "$way: no 'waiting for $port' after the device went: '$(window_name)'"
  start_feeder "$WORK/ready.bin" --record "$WORK/$way-2.bin"
  $point "$DEVICE"
  wait_until 15 caption_is "$online" || fail "$way: not reconnected by itself: '$(window_name)'"
  # The device drops what comes before it has said READY: typed until heard.
  for _ in $(seq 20); do
    keys x
    sleep 0.5
    ! grep -q x "$WORK/$way-2.bin" || break
  done
  grep -q x "$WORK/$way-2.bin" ||
    fail "$way: typed keys did not reach the new device (it got '$(od -An -c "$WORK/$way-2.bin" | head -n 2)')"
  exit_through_menu
  wait_gone "$APP_PID"
  stop "$FEEDER_PID"
  wineserver -k 2>/dev/null || true
  wineserver -w
  echo "reconnect through the $way mapping: ok"
done
