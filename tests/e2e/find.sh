#!/usr/bin/env bash
# Find in the history under Xvfb: 150 lines from a pty device, some with
# "error" in one case or another, scroll off; Ctrl+Shift+F opens the find
# bar, typing finds, Enter and Shift+Enter step to older and newer matches.
# Each picture (below the bar) is what the replay renders for the same view
# with the same find (an 8-bit glyph found as the character it draws);
# the status says "match K of N"; Escape brings the
# view back to where it was; the device gets no byte for any of it.
source "$(dirname "$0")/lib.bash"

bytes=$WORK/log.bin
{
  for i in $(seq 1 150); do
    case $((i % 20)) in
      3) printf '\033[31m%03d error: checksum\033[0m\r\n' "$i" ;;
      11) printf '%03d ERROR in line %d, also an error\r\n' "$i" "$i" ;;
      7) printf '%03d caf\202 end\r\n' "$i" ;;
      *) printf '\033[3%dm%03d PRINT "LINE %d"\033[0m\r\n' $((i % 8)) "$i" "$i" ;;
    esac
  done
  printf 'READY. no error here'
} >"$bytes"
"$REPLAY" --png "$WORK/live.png" "$bytes"
"$REPLAY" --state "$WORK/state.json" /dev/null
CH=$(sed -n 's/.*"cellHeight": \([0-9]*\).*/\1/p' "$WORK/state.json")

# The screen below the find bar against the replay's picture of it.
SKIP=$((3 * CH))
below_bar() { convert "$1" -crop "+0+$SKIP" +repage "$2"; }
expect_found() {
  local label=$1
  shift
  "$REPLAY" --png "$WORK/$label.png" "$@" "$bytes"
  below_bar "$WORK/$label.png" "$WORK/$label-below.png"
  local size w h diff=unknown end=$((SECONDS + 10))
  size=$(identify -format '%w %h' "$WORK/$label.png")
  w=${size% *}
  h=${size#* }
  while :; do
    shot "$WORK/full.png"
    crop_screen "$WORK/full.png" "$WORK/screen.png" "$w" "$h"
    below_bar "$WORK/screen.png" "$WORK/screen-below.png"
    diff=$(pixel_difference "$WORK/screen-below.png" "$WORK/$label-below.png")
    [ "$diff" != 0 ] || break
    [ $SECONDS -lt $end ] || {
      keep_artifact "$WORK/screen.png"
      fail "$label: the screen differs from the replay in $diff pixels"
    }
    sleep 0.3
  done
  [ -z "${SHOTS:-}" ] || [ "$label" != older2 ] || convert "$WORK/full.png" -crop "$((WIDTH))x$((HEIGHT))+$X+$Y" +repage "$SHOTS/find-bar.png"
}

record=$WORK/sent.bin
start_x
start_feeder "$bytes" --record "$record" --delay 0.3
start_app "$DEVICE:115200"
wait_window "Graphical VT Terminal"
wait_screen_equals "$WORK/live.png"
window_geometry

# Ctrl+Shift+F, then the text as typed: lower case finds every case.
keys ctrl+shift+f
keys e r r o r
expect_found typed --find error
keys Return Return
expect_found older2 --find error --find-older 2
keys shift+Return
expect_found older1 --find error --find-older 1
# A capital makes the case count.
keys BackSpace BackSpace BackSpace BackSpace BackSpace shift+e shift+r shift+r shift+o shift+r
expect_found capitals --find ERROR
keys Return
expect_found capitals1 --find ERROR --find-older 1

# An 8-bit glyph is found as the character it draws (0x82 is "é").
keys BackSpace BackSpace BackSpace BackSpace BackSpace
xdotool type --window "$WIN" --delay 60 "café"
expect_found accented --find "café"

# Pictures that must differ do: the steps moved the view or the current match.
for pair in "typed older2" "older2 older1" "typed capitals" "capitals accented"; do
  set -- $pair
  [ "$(pixel_difference "$WORK/$1.png" "$WORK/$2.png")" != 0 ] || fail "$1 and $2 show the same screen"
done
keys Escape
wait_screen_equals "$WORK/live.png"

sleep 0.5
[ ! -s "$record" ] || fail "the device got bytes for the find keys: $(od -c "$record" | head -n 3)"
echo "find: ok"
