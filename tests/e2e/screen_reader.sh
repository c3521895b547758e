#!/usr/bin/env bash
# The window as a screen reader meets it, through AT-SPI on a private
# D-Bus session: the screen's text is the replay's reading of the same
# bytes and the caret is the cursor; each line the device sends is told
# once, also after it scrolled up; a status note is told and shown; a
# message box is told with its words; a line is found and the menu is
# opened, read and used with keys alone.
source "$(dirname "$0")/lib.bash"
source "$E2E_DIR/key_device_lib.bash"

start_key_device

TOLD=$WORK/told.jsonl
start_x
start_a11y
listen_a11y "$TOLD"
start_app "$DEVICE:115200"
wait_window "Graphical VT Terminal"
wait_caption "$(online_caption "$DEVICE:115200")"
xdotool windowfocus --sync "$WIN"

# How many times readers were told the text: the insertions into objects
# of that role, joined in order with runs of blanks as one space.
told_count() {
  /usr/bin/python3 - "$TOLD" "$1" "$2" <<'EOF'
import json, re, sys
log, role, want = sys.argv[1:]
said = [json.loads(l) for l in open(log, encoding="utf-8")]
text = " ".join(e.get("text", "") for e in said if e.get("role") == role)
print(re.sub(r"\s+", " ", text).count(want))
EOF
}

wait_note "the port has no modem lines"
[ "$(told_count notification "the port has no modem lines")" = 1 ] ||
  fail "the note was not told once: $(cat "$TOLD")"

# The screen reads as the replay reads the same bytes and shows its
# picture; the caret is the cursor the replay ends with.
printf 'READY\r\n10 PRINT "caf\202 \376"\r\n\033[5;10H' >"$WORK/first.bin"
device send "$(hex "$(cat "$WORK/first.bin")")"
wait_screen_text '^10 PRINT "café ▪"'
"$REPLAY" --reading "$WORK/want.txt" --state "$WORK/state.json" --png "$WORK/want.png" "$WORK/first.bin"
wait_screen_equals "$WORK/want.png"
screen_text >"$WORK/got.txt"
diff "$WORK/want.txt" "$WORK/got.txt" >/dev/null || fail "the screen reads otherwise than the replay:
$(diff "$WORK/want.txt" "$WORK/got.txt" | head -n 10)"
want_caret="$(sed -n 's/.*"cursorRow": \([0-9]*\).*/\1/p' "$WORK/state.json") $(sed -n 's/.*"cursorCol": \([0-9]*\).*/\1/p' "$WORK/state.json")"
[ "$(a11y caret)" = "$want_caret" ] || fail "the caret is at $(a11y caret), the cursor at $want_caret"

# Thirty lines scroll the first ones up: each was told once, and the
# first lines are not told again as they move.
device lines 1 30
wait_screen_text '^line 30'
sleep 0.5
for want in 'READY' '10 PRINT "café ▪"' 'line 01' 'line 17' 'line 30'; do
  n=$(told_count terminal "$want")
  [ "$n" = 1 ] || fail "'$want' was told $n times"
done

# Finding a line with keys alone: Ctrl+Shift+F, the words typed, and the
# screen reads the part of the history that holds them, the bar its count.
xdotool windowfocus --sync "$WIN"
xdotool keydown ctrl keydown shift key f keyup shift keyup ctrl
sleep 0.3
xdotool type --delay 40 "line 03"
wait_screen_text '^line 03'
wait_until 5 sh -c "/usr/bin/python3 '$E2E_DIR/a11y.py' labels | grep -qx 'match 1 of 1'" ||
  fail "the find bar's count reads: $(a11y labels | grep match)"
xdotool key Escape
wait_screen_text '^line 30'

# The menu from the keyboard: opened, walked down by the names a reader
# hears as each item takes the focus, to "byte monitor", and chosen.
focused_item() {
  /usr/bin/python3 - "$TOLD" <<'EOF'
import json, sys
items = [e["name"] for e in map(json.loads, open(sys.argv[1], encoding="utf-8")) if "focused" in e["event"] and "name" in e]
print(items[-1] if items else "")
EOF
}
xdotool windowfocus --sync "$WIN"
sleep 0.5
xdotool keydown alt key m keyup alt
heard=()
for _ in $(seq 1 30); do
  xdotool key Down
  sleep 0.2
  item=$(focused_item)
  heard+=("$item")
  [ "$item" != "byte monitor" ] || break
done
[ "$item" = "byte monitor" ] || fail "the keys never reached 'byte monitor'; heard: ${heard[*]}"
[ "${heard[0]}" = "DISCONNECT" ] || fail "the menu's first item heard: '${heard[0]}'"
xdotool key Return
wait_until 10 sh -c "xdotool search --onlyvisible --name 'Vexilon64 byte monitor' >/dev/null 2>&1" ||
  fail "choosing 'byte monitor' by keys did not open it"

# A message box (Ctrl+8, the info box) is told with its words.
xdotool windowfocus --sync "$WIN"
ctrl_key 8
wait_until 10 sh -c "/usr/bin/python3 '$E2E_DIR/a11y.py' alert >'$WORK/alert.txt' 2>/dev/null" ||
  fail "no message box in the accessibility tree"
grep -q "connected for" "$WORK/alert.txt" || fail "the info box reads '$(cat "$WORK/alert.txt")'"
wait_until 5 grep -q '"role": "alert"' "$TOLD" || fail "the info box was not told"
xdotool key Return
wait_until 5 sh -c "! /usr/bin/python3 '$E2E_DIR/a11y.py' alert >/dev/null 2>&1" || fail "the info box stays"

echo "screen_reader: ok"
