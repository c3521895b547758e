#!/usr/bin/env bash
# The start-up files, each case started again and again: a palette file of
# 15 lines (too short), a good one, one that is a FIFO or /dev/zero, values
# beyond 32 bits; a configuration of random bytes, of five lines, with an
# absurd font, that is a FIFO, or whose name is a folder. Each start must
# bring up a window (or its start-up box), end on SIGTERM with status 0
# and leave no sanitizer report. ROUNDS sets how many times each case runs
# (2 by default; a build with VX_SANITIZE as BUILD_DIR for ASan/UBSan).
source "$(dirname "$0")/lib.bash"

ROUNDS=${ROUNDS:-2}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
mkdir -p "$WORK/bin"
cp "$APP" "$WORK/bin/vexilon64"
APP=$WORK/bin/vexilon64
PAL=$WORK/bin/vexilon64.pal
DIR=$XDG_CONFIG_HOME/Vexilon64
CFG=$DIR/Vexilon64.cfg
COLOURS="0 128 32768 32896 8388608 8388736 8421376 12632256 8421504 255 65280 65535 16711680 16711935 16776960 16777215"

palette_lines() {
  local n=0 v
  for v in $COLOURS; do
    [ $n -lt "$1" ] || break
    printf '%s\r\n' "$v"
    n=$((n + 1))
  done
}
config_with_font_size() {
  printf 'v5\r\n\r\n0\r\n8-N-1\r\nTerminal\r\n%s\r\n7\r\n0\r\n50\r\n' "$1"
  palette_lines 16
}

# Lays out the files of one case, from nothing.
set_case() {
  rm -rf "$DIR" "$PAL"
  mkdir -p "$DIR"
  case $1 in
    palette-15-lines) palette_lines 15 >"$PAL" ;;
    palette-good) palette_lines 16 >"$PAL" ;;
    palette-fifo) mkfifo "$PAL" ;;
    palette-dev-zero) ln -s /dev/zero "$PAL" ;;
    palette-beyond-32-bits) { printf '4294967296\r\n'; palette_lines 15; } >"$PAL" ;;
    config-random) head -c 4096 /dev/urandom >"$CFG" ;;
    config-five-lines) config_with_font_size 9 | awk 'NR <= 5' >"$CFG" ;;
    config-font-99999999) config_with_font_size 99999999 >"$CFG" ;;
    config-fifo) mkfifo "$CFG" ;;
    config-is-a-folder) mkdir -p "$CFG" ;;
  esac
}

start_x
starts=0
for round in $(seq "$ROUNDS"); do
  for c in palette-15-lines palette-good palette-fifo palette-dev-zero palette-beyond-32-bits \
    config-random config-five-lines config-font-99999999 config-fifo config-is-a-folder; do
    set_case "$c"
    err=$WORK/err.$c.$round
    "$APP" 2>"$err" &
    pid=$!
    PIDS+=("$pid")
    wait_until 30 sh -c "xdotool search --onlyvisible --pid $pid >/dev/null 2>&1" ||
      fail "$c, start $round: no window in 30 s: $(head -c 2000 "$err")"
    # Some time into the start-up, varied: the window's fade-in, the box.
    sleep "0.$((RANDOM % 8 + 1))"
    kill -TERM "$pid"
    rc=0
    wait_until 30 sh -c "! kill -0 $pid 2>/dev/null" || fail "$c, start $round: still running 30 s after SIGTERM"
    wait "$pid" || rc=$?
    [ "$rc" -eq 0 ] || fail "$c, start $round: exit status $rc: $(head -c 4000 "$err")"
    if grep -q "Sanitizer\|runtime error" "$err"; then fail "$c, start $round: $(head -c 4000 "$err")"; fi
    starts=$((starts + 1))
  done
done
echo "start_up_loop: $starts starts, every one ended with status 0 and no sanitizer report"
