# Shared by the end-to-end tests: a private X server, the program under
# test, screenshots of its screen area, and clean-up of every process the
# test started. Source it; BUILD_DIR names the build to test.
set -euo pipefail

: "${BUILD_DIR:?BUILD_DIR must name the build directory}"
E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
APP=${APP:-$BUILD_DIR/vexilon64}
REPLAY=$BUILD_DIR/vexilon64-replay
WORK=$(mktemp -d /tmp/vx-e2e.XXXXXX)
PIDS=()

export XDG_CONFIG_HOME=$WORK/config
export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

cleanup() {
  local i pid
  # Newest first: the program before its device and the X server.
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
    pid=${PIDS[$i]}
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Starts a command in the background and remembers it for clean-up.
spawn() {
  "$@" &
  PIDS+=($!)
  LAST_PID=$!
}

# Kills one process the test started and forgets it.
stop() {
  local pid=$1 i
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  for i in "${!PIDS[@]}"; do
    [ "${PIDS[$i]}" != "$pid" ] || unset 'PIDS[i]'
  done
  PIDS=("${PIDS[@]}")
}

# Polls a command until it succeeds; fails after $1 seconds.
wait_until() {
  local seconds=$1
  shift
  local end=$((SECONDS + seconds))
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}

# XVFB_SCREEN: the X screen's size (1280x1024 unless a test needs more).
start_x() {
  # The server picks a free display itself, so tests running side by side
  # never race for one.
  local fdfile=$WORK/display
  spawn sh -c "exec Xvfb -displayfd 3 -screen 0 ${XVFB_SCREEN:-1280x1024}x24 -nolisten tcp 3>'$fdfile'"
  wait_until 10 sh -c "[ -s '$fdfile' ]" || fail "Xvfb did not start"
  export DISPLAY=":$(head -n 1 "$fdfile")"
  wait_until 10 xdpyinfo >/dev/null 2>&1 || fail "Xvfb $DISPLAY does not answer"
}

# Starts the program with the given arguments; APP_PID is its process.
start_app() {
  spawn "$APP" "$@"
  APP_PID=$LAST_PID
}

# The id of the visible window whose name matches the pattern.
find_window() {
  xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1
}

# Waits for the main window (caption containing the pattern); sets WIN.
wait_window() {
  local pattern=$1
  wait_until 15 sh -c "xdotool search --onlyvisible --name '$pattern' >/dev/null 2>&1" ||
    fail "no window named like '$pattern'"
  WIN=$(find_window "$pattern")
}

window_name() { xdotool getwindowname "$WIN"; }

# Window position and size: sets X, Y, WIDTH, HEIGHT.
window_geometry() {
  eval "$(xdotool getwindowgeometry --shell "$WIN")"
}

# Screenshot of the whole X screen.
shot() { import -window root "$1"; }

# The screen area (Screen) of the main window in a screenshot: it sits 2
# pixels inside the bottom-left corner of the frame, its size that of the
# replay's picture.
crop_screen() {
  local full=$1 out=$2 w=$3 h=$4
  window_geometry
  convert "$full" -crop "${w}x${h}+$((X + 2))+$((Y + HEIGHT - 2 - h))" +repage "$out"
}

# Differing pixels between two images.
pixel_difference() {
  compare -metric AE "$1" "$2" null: 2>&1 || true
}

# The colour of one pixel of a screenshot as "r,g,b".
pixel() {
  convert "$1" -crop "1x1+$2+$3" -depth 8 -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:
}

# Waits until the screen area equals the replay's PNG of the same bytes.
wait_screen_equals() {
  local expected=$1 seconds=${2:-15}
  local size w h diff=unknown
  size=$(identify -format '%w %h' "$expected")
  w=${size% *}
  h=${size#* }
  local end=$((SECONDS + seconds))
  while :; do
    shot "$WORK/full.png"
    crop_screen "$WORK/full.png" "$WORK/screen.png" "$w" "$h"
    diff=$(pixel_difference "$WORK/screen.png" "$expected")
    if [ "$diff" = "0" ]; then
      [ -z "${KEEP_SHOT:-}" ] || cp "$WORK/full.png" "$KEEP_SHOT"
      return 0
    fi
    [ $SECONDS -lt $end ] || break
    sleep 0.3
  done
  cp "$WORK/screen.png" "/tmp/vx-e2e-last-screen.png"
  fail "screen differs from the replay in $diff pixels (kept /tmp/vx-e2e-last-screen.png)"
}

# Starts the fixed-bytes device with the given arguments; sets DEVICE (the
# path of its pty) and FEEDER_PID.
start_feeder() {
  local out=$WORK/feeder.$RANDOM
  python3 "$E2E_DIR/pty_feeder.py" "$@" >"$out" &
  FEEDER_PID=$!
  PIDS+=($FEEDER_PID)
  wait_until 10 test -s "$out" || fail "the device did not start"
  DEVICE=$(head -n 1 "$out")
}

# Starts the simulated BASIC device; sets DEVICE and SIM_PID. Extra
# arguments go to the device (e.g. --record FILE).
start_simdevice() {
  local out=$WORK/sim.$RANDOM
  python3 "$E2E_DIR/../../tools/simdevice/simdevice.py" "$@" >"$out" &
  SIM_PID=$!
  PIDS+=($SIM_PID)
  wait_until 10 test -s "$out" || fail "the simulated device did not start"
  DEVICE=$(head -n 1 "$out")
}

# The caption names the platform and day of the build under test.
build_info() { sed -n "s/^#define $1 \"\(.*\)\"$/\1/p" "$BUILD_DIR/generated/build_info.h"; }
OFFLINE_CAPTION="Graphical VT Terminal ($(build_info VX_BUILD_PLATFORM))   (build: $(build_info VX_BUILD_DATE))  test"
online_caption() { echo "$1   $OFFLINE_CAPTION"; }

caption_is() { [ "$(xdotool getwindowname "$WIN" 2>/dev/null)" = "$1" ]; }

wait_caption() {
  wait_until "${2:-10}" caption_is "$1" || fail "caption is '$(window_name)', expected '$1'"
}

# Keys to the main window, as the keyboard would send them.
keys() { xdotool key --window "$WIN" --delay 60 "$@"; }

# The status line's online lamp in a fresh screenshot: "lime",
# "silver" (hidden) or the colour found.
online_lamp() {
  shot "$WORK/lamp.png"
  window_geometry
  local c
  c=$(pixel "$WORK/lamp.png" $((X + 314)) $((Y + 4)))
  case $c in
    0,255,0) echo lime ;;
    192,192,192) echo silver ;;
    *) echo "$c" ;;
  esac
}

lamp_is() { [ "$(online_lamp)" = "$1" ]; }

# Opens the popup menu over the screen with the right button.
popup_menu() {
  window_geometry
  xdotool mousemove $((X + 320)) $((Y + 200)) click 3
  sleep 0.4
}

# Closes the program through the popup menu's "exit" and waits until it is
# gone.
exit_through_menu() {
  popup_menu
  xdotool key --delay 80 Up Up Return
  wait_until 10 sh -c "! kill -0 $APP_PID 2>/dev/null" || fail "the program did not exit"
}

# A key with Ctrl held, Ctrl released last (as a hand does).
ctrl_key() {
  xdotool keydown --window "$WIN" ctrl
  sleep 0.1
  xdotool key --window "$WIN" "$1"
  sleep 0.1
  xdotool keyup --window "$WIN" ctrl
}

# How many pixels of an image have exactly the colour "r,g,b".
count_colour() {
  convert "$1" -fill black +opaque "rgb($2)" -fill white -opaque "rgb($2)" -format '%[fx:int(mean*w*h+0.5)]' info:
}

# A fresh picture of the main window's screen area (640 × 384 at the
# default font).
screen_shot() {
  shot "$WORK/full.png"
  crop_screen "$WORK/full.png" "$1" "${2:-640}" "${3:-384}"
}

# The text of the status line between the character field and the modem
# lines, where the notes stand, read by OCR from a fresh screenshot.
status_text() {
  shot "$WORK/status.png"
  window_geometry
  convert "$WORK/status.png" -crop "366x16+$((X + 166))+$Y" +repage -colorspace Gray -resize 400% -threshold 50% \
    "$WORK/status-big.png"
  tesseract "$WORK/status-big.png" - --psm 7 2>/dev/null | tr -s ' ' | sed 's/^ *//; s/ *$//'
}

# Waits until the status line's note reads exactly the text.
wait_note() {
  local want=$1 seconds=${2:-5} got
  local end=$((SECONDS + seconds))
  while :; do
    got=$(status_text)
    [ "$got" != "$want" ] || return 0
    [ $SECONDS -lt $end ] || break
    sleep 0.2
  done
  cp "$WORK/status.png" /tmp/vx-e2e-last-status.png
  fail "status note reads '$got', expected '$want' (kept /tmp/vx-e2e-last-status.png)"
}
