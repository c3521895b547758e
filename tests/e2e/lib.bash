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

# Where a failing test leaves what it saw: the failure, a picture of the
# whole X screen, the program's output and the files kept with
# keep_artifact. scripts/test.sh names a folder for each script.
RESULTS=${E2E_RESULTS:-/tmp/vx-e2e-results/$(basename "$0" .sh)}
X_STARTED=

keep_artifact() {
  mkdir -p "$RESULTS"
  cp "$@" "$RESULTS/" 2>/dev/null || true
}

fail() {
  echo "FAIL: $*" >&2
  mkdir -p "$RESULTS"
  echo "$*" >"$RESULTS/failure.txt"
  [ -z "$X_STARTED" ] || import -window root "$RESULTS/screen.png" 2>/dev/null || true
  [ ! -f "$WORK/app.log" ] || cp "$WORK/app.log" "$RESULTS/"
  echo "     (kept in $RESULTS)" >&2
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
  # never race for one. It never resets: once, on a loaded machine, the
  # program could not open the display just after the check below, its
  # last client, had left and the server reset.
  local fdfile=$WORK/display
  spawn sh -c "exec Xvfb -displayfd 3 -noreset -screen 0 ${XVFB_SCREEN:-1280x1024}x24 -nolisten tcp 3>'$fdfile'"
  wait_until 10 sh -c "[ -s '$fdfile' ]" || fail "Xvfb did not start"
  export DISPLAY=":$(head -n 1 "$fdfile")"
  X_STARTED=1
  wait_until 10 xdpyinfo >/dev/null 2>&1 || fail "Xvfb $DISPLAY does not answer"
}

# Starts the program with the given arguments; APP_PID is its process.
# Its output goes where the caller sends it, and into app.log for a
# failure's record.
start_app() {
  spawn "$APP" "$@" > >(tee -a "$WORK/app.log") 2> >(tee -a "$WORK/app.log" >&2)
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
  keep_artifact "$WORK/screen.png" "$expected"
  fail "screen differs from the replay in $diff pixels"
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

# Runs the xdotool arguments and waits until one more window shows: a menu
# or a submenu opened by keys, so the next keys reach it, not the screen.
opens_window() {
  local before
  before=$(xdotool search --onlyvisible --name '' 2>/dev/null | wc -l)
  xdotool "$@"
  wait_until 10 sh -c "[ \$(xdotool search --onlyvisible --name '' 2>/dev/null | wc -l) -gt $before ]" ||
    fail "no menu or window opened after: $*"
}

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

# --- reading the window as a screen reader does ---
# A private D-Bus session whose accessibility bus is switched on, as a
# screen reader switches it on: the program started after this gives its
# text to AT-SPI clients, which a11y.py is. Call after start_x, before
# start_app.
start_a11y() {
  local out=$WORK/dbus-address
  spawn sh -c "exec dbus-daemon --session --nofork --print-address=3 3>'$out' 2>/dev/null"
  wait_until 10 test -s "$out" || fail "the D-Bus session did not start"
  export DBUS_SESSION_BUS_ADDRESS
  DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$out")
  gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled "<true>" >/dev/null ||
    fail "the accessibility bus did not start"
}

a11y() { /usr/bin/python3 "$E2E_DIR/a11y.py" "$@"; }

# The screen's 24 lines as the accessibility tree gives them.
screen_text() { a11y screen; }

# What the status field of that name shows; nothing while it is hidden.
status_field() { a11y field "$1"; }

# The status note while it shows; nothing when there is none.
note_text() { a11y note 2>/dev/null || true; }

# Waits until the screen's text has a line matching the extended regular
# expression.
wait_screen_text() {
  local pattern=$1 seconds=${2:-10}
  wait_until "$seconds" sh -c "/usr/bin/python3 '$E2E_DIR/a11y.py' screen | grep -Eq -- \"\$0\"" "$pattern" ||
    fail "the screen never read '$pattern'; it reads:
$(screen_text)"
}

# Whether the note's pixels on the screen are the note with those words as
# the program draws it (vexilon64-note-picture), in the colour it shows.
note_picture_is() {
  local want=$1 ext x y w h colour
  ext=$(a11y extents "status note") || return 1
  read -r x y w h <<<"$ext"
  shot "$WORK/note-full.png"
  convert "$WORK/note-full.png" -crop "${w}x${h}+${x}+${y}" +repage "$WORK/note-shown.png"
  colour=$(pixel "$WORK/note-shown.png" 0 0)
  "$BUILD_DIR/vexilon64-note-picture" "$want" "$w" "$h" "$colour" "$WORK/note-drawn.png" || return 1
  [ "$(pixel_difference "$WORK/note-shown.png" "$WORK/note-drawn.png")" = "0" ]
}

# Waits until the status note reads exactly the text, then checks that the
# picture shows those words.
wait_note() {
  local want=$1 seconds=${2:-5} got
  local end=$((SECONDS + seconds))
  while :; do
    got=$(note_text)
    [ "$got" != "$want" ] || break
    [ $SECONDS -lt $end ] || fail "status note reads '$got', expected '$want'"
    sleep 0.1
  done
  note_picture_is "$want" || {
    keep_artifact "$WORK/note-shown.png" "$WORK/note-drawn.png"
    fail "the note reads '$want' but its picture differs from the note drawn with those words"
  }
}

# Records what readers are told into $1 (JSON lines) until the test ends.
listen_a11y() {
  local log=$1 ready=$WORK/listen.$RANDOM
  spawn sh -c "exec /usr/bin/python3 '$E2E_DIR/a11y.py' listen '$log' >'$ready'"
  wait_until 10 test -s "$ready" || fail "the accessibility listener did not start"
  # The program learns of the new listener from the registry.
  sleep 0.5
}
