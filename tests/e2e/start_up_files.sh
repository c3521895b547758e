#!/usr/bin/env bash
# Local files that must not hang or swell the program at start-up: a FIFO
# as the configuration or the palette file, a palette file that is a symlink
# to /dev/zero, an absurd font size. Each time the window comes up, with the
# palette message where the palette file is bad, at the default cell size
# and a modest resident size.
source "$(dirname "$0")/lib.bash"

mkdir -p "$WORK/bin" "$XDG_CONFIG_HOME/Vexilon64"
cp "$APP" "$WORK/bin/vexilon64"
APP=$WORK/bin/vexilon64
PAL=$WORK/bin/vexilon64.pal
CFG=$XDG_CONFIG_HOME/Vexilon64/Vexilon64.cfg

config_with_font_size() {
  rm -f "$CFG"
  {
    printf 'v5\r\n\r\n0\r\n8-N-1\r\nTerminal\r\n%s\r\n7\r\n0\r\n50\r\n' "$1"
    for c in 000000 000080 008000 008080 800000 800080 808000 C0C0C0 808080 0000FF 00FF00 00FFFF FF0000 FF00FF FFFF00 FFFFFF; do
      printf '0x%s\r\n' "$c"
    done
  } >"$CFG"
}

# Starts the program, answers the palette message when one is expected,
# and checks the window and the program's size.
expect_start() {
  local label=$1 message=$2
  start_app
  if [ "$message" = yes ]; then
    wait_until 15 sh -c "xdotool search --onlyvisible --name '^Vexilon64\$' >/dev/null 2>&1" ||
      fail "$label: no palette message"
    WIN=$(find_window '^Vexilon64$')
    xdotool windowfocus "$WIN" 2>/dev/null || true
    xdotool key Return
  fi
  wait_window "Graphical VT Terminal"
  window_geometry
  [ "$WIDTH" -eq 644 ] || fail "$label: window ${WIDTH}x${HEIGHT}, not the default font's"
  local rss
  rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$APP_PID/status")
  echo "$label: resident ${rss} kB"
  [ "$rss" -lt 400000 ] || fail "$label: resident ${rss} kB"
  kill "$APP_PID"
  wait "$APP_PID" 2>/dev/null || true
}

start_x

rm -f "$CFG"
mkfifo "$CFG" "$PAL"
expect_start "FIFO configuration and palette" yes

rm -f "$CFG" "$PAL"
config_with_font_size 99999999
ln -s /dev/zero "$PAL"
expect_start "font size 99999999, palette -> /dev/zero" yes

rm -f "$PAL"
config_with_font_size 500
expect_start "font size 500" no
echo "start_up_files: ok"
