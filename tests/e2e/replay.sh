#!/usr/bin/env bash
# vexilon64-replay from the outside: screen text, bytes sent back, state,
# PNG pixels, and its exit codes.
set -euo pipefail
BUILD_DIR=${BUILD_DIR:-build}
REPLAY="$BUILD_DIR/vexilon64-replay"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
pixel() { convert "$1" -format "%[pixel:p{$2,$3}]" info:; }

# Text, positioned and coloured, a rejected sequence, a graphics drawing, the
# size query, ENQ and the cursor report.
printf '\033[2J\033[3;5HHello\033[1;31m red\033[0m\033[?7h\r\n' > "$work/in.bin"
printf '\020INK 0 255 0 1\r\n\020LINE 10 200 110 200\r\n\020?\r\n\005\033[6n' >> "$work/in.bin"
"$REPLAY" --text "$work/out.txt" --png "$work/out.png" --tx "$work/out.tx" --state "$work/out.json" "$work/in.bin"

[ "$(wc -l < "$work/out.txt")" -eq 24 ] || fail "text must have 24 lines"
awk 'length($0) != 80 { exit 1 }' "$work/out.txt" || fail "every text line must be 80 characters"
[ "$(sed -n 3p "$work/out.txt" | sed 's/ *$//')" = "    Hello red[?7h" ] || fail "row 3: $(sed -n 3p "$work/out.txt")"
printf '640, 384\r\006\033[4;1R' | cmp -s - "$work/out.tx" || fail "sent bytes: $(od -c "$work/out.tx")"

python3 - "$work/out.json" <<'PY' || fail "state"
import json, sys
s = json.load(open(sys.argv[1]))
want = {"cursorCol": 1, "cursorRow": 4, "scrollTop": 1, "scrollBottom": 24, "fgIndex": 7,
        "inkColour": 65280, "inkWidth": 1, "penX": 110, "penY": 200, "graphicsVisible": True,
        "cellWidth": 8, "cellHeight": 16, "screenWidth": 640, "screenHeight": 384,
        "escActive": False, "gfxActive": False, "textStyle": [], "mouseModes": 0,
        "pendingWrap": False, "historyRows": 0, "pixelsLit": 100}
bad = {k: (s.get(k), v) for k, v in want.items() if s.get(k) != v}
if s["grid"][2].rstrip() != "    Hello red[?7h" or s["savedCursor"]["col"] != -1:
    bad["grid, savedCursor"] = (s["grid"][2], s["savedCursor"])
if bad:
    print(bad)
    sys.exit(1)
PY

[ "$(identify -format '%wx%h' "$work/out.png")" = "640x384" ] || fail "PNG size"
[ "$(pixel "$work/out.png" 50 200)" = "srgb(0,255,0)" ] || fail "line pixel: $(pixel "$work/out.png" 50 200)"
[ "$(pixel "$work/out.png" 110 200)" = "srgb(0,0,0)" ] || fail "the line's end point is not painted"
# "red" in bright red somewhere in its cells (row 3, columns 11..13).
convert "$work/out.png" -crop 24x16+80+32 +repage -unique-colors txt:- | grep -q '#FF0000' || fail "bold red text"

# Offline and pasting: no replies at all.
"$REPLAY" --offline --tx "$work/off.tx" "$work/in.bin"
[ ! -s "$work/off.tx" ] || fail "offline replay sent bytes"
"$REPLAY" --pasting --tx "$work/paste.tx" "$work/in.bin"
[ ! -s "$work/paste.tx" ] || fail "replies sent while pasting"

# Standard input, and the exit codes.
printf 'abc' | "$REPLAY" --text "$work/stdin.txt" -
[ "$(head -c 3 "$work/stdin.txt")" = "abc" ] || fail "standard input"
set +e
"$REPLAY" --bright-mode 7 "$work/in.bin" 2>/dev/null; [ $? -eq 2 ] || fail "bad argument must exit 2"
"$REPLAY" --frobnicate 2>/dev/null; [ $? -eq 2 ] || fail "unknown option must exit 2"
"$REPLAY" "$work/missing.bin" 2>/dev/null; [ $? -eq 1 ] || fail "missing input must exit 1"
"$REPLAY" --text /nonexistent/dir/x.txt "$work/in.bin" 2>/dev/null; [ $? -eq 1 ] || fail "unwritable output must exit 1"
set -e

# A bad palette file: the start-up message on standard error, default colours.
printf '1\n2\nnot-a-number\n' > "$work/bad.pal"
msg=$("$REPLAY" --palette "$work/bad.pal" --png "$work/pal.png" "$work/in.bin" 2>&1 >/dev/null)
echo "$msg" | grep -q "Error reading .PAL file, using default VT palette" || fail "palette message: $msg"
# LIST of a 60-line program after the command: the 37 rows that scrolled
# off the top are the history, oldest first, and the screen keeps the rest.
{ printf 'LIST\r\n'; for i in $(seq 10 10 600); do printf '%d PRINT "LINE %d"\r\n' "$i" "$i"; done; printf 'READY.'; } > "$work/list.bin"
"$REPLAY" --history "$work/hist.txt" --text "$work/list.txt" --png "$work/live.png" "$work/list.bin"
[ "$(wc -l < "$work/hist.txt")" -eq 38 ] || fail "history lines: $(wc -l < "$work/hist.txt")"
awk 'length($0) != 80 { exit 1 }' "$work/hist.txt" || fail "every history line must be 80 characters"
[ "$(head -n 1 "$work/hist.txt" | sed 's/ *$//')" = "LIST" ] || fail "oldest history line: $(head -n 1 "$work/hist.txt")"
[ "$(sed -n 2p "$work/hist.txt" | sed 's/ *$//')" = '10 PRINT "LINE 10"' ] || fail "history line 2"
[ "$(tail -n 1 "$work/hist.txt" | sed 's/ *$//')" = '370 PRINT "LINE 370"' ] || fail "newest history line"
[ "$(head -n 1 "$work/list.txt" | sed 's/ *$//')" = '380 PRINT "LINE 380"' ] || fail "screen row 1"
# Back 24 lines the PNG shows history rows 15..38; too far back stops at the
# oldest row; 0 is the live screen.
"$REPLAY" --scroll-back 24 --png "$work/back.png" "$work/list.bin"
"$REPLAY" --scroll-back 100000 --png "$work/oldest.png" "$work/list.bin"
"$REPLAY" --scroll-back 0 --png "$work/zero.png" "$work/list.bin"
"$REPLAY" --scroll-back 38 --png "$work/back38.png" "$work/list.bin"
cmp -s "$work/zero.png" "$work/live.png" || fail "--scroll-back 0 must be the live screen"
cmp -s "$work/back.png" "$work/live.png" && fail "--scroll-back 24 must differ from the live screen"
[ "$(compare -metric AE "$work/oldest.png" "$work/back38.png" null: 2>&1)" = "0" ] || fail "scroll-back clamps at the oldest row"
set +e
"$REPLAY" --scroll-back -1 "$work/list.bin" 2>/dev/null; [ $? -eq 2 ] || fail "negative scroll-back must exit 2"
set -e
echo "replay: ok"
