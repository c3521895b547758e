# Shared by the tests of the Windows program under Wine: the program as
# installed in the test's Wine prefix, COM5 mapped to the test device's pty,
# keys through the X server's keyboard. Source after tests/e2e/lib.bash,
# with BUILD_DIR naming the Windows build; scripts/test_windows_app.sh makes
# the prefix, installs the program and sets the variables below.
: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"
: "${WIN_APP:?WIN_APP must name the installed program (a Windows path)}"
: "${COM_LINK:?COM_LINK must name the link that COM5 is mapped to}"
export WINEPREFIX WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
# The devices take their pty as their own terminal, so Wine's server does not.
export VX_DEVICE_OWNS_TTY=1
COM=COM5
WIN_REPLAY="${WIN_APP%\\*}\\vexilon64-replay.exe"

# Wine's desktop takes the X display of the first program its server runs
# and keeps it while the server lives, so each test starts a server of its
# own (after start_x) and ends it.
wineserver -k 2>/dev/null || true
wineserver -w
trap 'cleanup; wineserver -k 2>/dev/null || true' EXIT
LINUX_REPLAY=${LINUX_REPLAY:-}

# The folder the program keeps its settings in (%LOCALAPPDATA% of the
# prefix's user), as a Linux path.
appdata_dir() {
  local d
  for d in "$WINEPREFIX"/drive_c/users/*/AppData/Local; do
    [ -d "$d" ] && echo "$d" && return 0
  done
  return 1
}

# Each test starts from the default settings.
SETTINGS_DIR=$(appdata_dir)/Vexilon64 || fail "the prefix has no application data folder"
rm -rf "$SETTINGS_DIR"

# A Linux path as the Windows program sees it (Wine's Z: drive).
win_path() { echo "Z:${1//\//\\}"; }

# A small Windows program of the tests' own (tests/windows/wine_helper.cpp,
# built by scripts/test_windows_app.sh): a window program started without
# standard handles, another program on a COM port, a hostile client.
: "${WIN_HELPER:?WIN_HELPER must name the helper program of the tests (a Linux path)}"

# Runs a Windows command line in a console of its own, as a command prompt
# in a terminal window has one (Wine's console on a pty, 80 columns). What
# the console showed goes to stdout without its escapes and CRs; the exit
# status is the command's.
in_console() {
  python3 - "$@" <<'PY'
import os, pty, re, select, signal, sys
pid, fd = pty.fork()
if pid == 0:
    os.execvp("wine", ["wine"] + sys.argv[1:])
out = b""
while True:
    ready, _, _ = select.select([fd], [], [], 60)
    if not ready:
        os.kill(pid, signal.SIGKILL)
        out += b"[no end after 60 s]"
        break
    try:
        chunk = os.read(fd, 65536)
    except OSError:
        break
    if not chunk:
        break
    out += chunk
_, status = os.waitpid(pid, 0)
# It moves the cursor over blanks it has not written yet.
out = re.sub(rb"\x1b\[(\d*)C", lambda m: b" " * int(m.group(1) or 1), out)
sys.stdout.buffer.write(re.sub(rb"\x1b\][^\x07]*\x07|\x1b\[[0-9;?]*[A-Za-z]|\r", b"", out))
sys.exit(os.waitstatus_to_exitcode(status) if ready else 124)
PY
}

start_app() {
  spawn wine "$WIN_APP" "$@"
  APP_PID=$LAST_PID
}

# Points COM5 at the device's pty.
use_device() { ln -sfn "$1" "$COM_LINK"; }

# Keys to the main window through the keyboard (Wine takes no synthetic
# key events).
keys() {
  xdotool windowfocus --sync "$WIN"
  xdotool key --delay 60 "$@"
}

ctrl_key() {
  xdotool windowfocus --sync "$WIN"
  xdotool keydown ctrl
  sleep 0.1
  xdotool key "$1"
  sleep 0.1
  xdotool keyup ctrl
}

wait_gone() {
  wait_until "${2:-20}" sh -c "! kill -0 $1 2>/dev/null" || fail "the program did not exit"
}

# The XMODEM tests stop the program by killing it; the next one is started
# by a server of its own: under the server that saw the kill, the next
# window got no keys (seen with wine32 beside wine64).
stop_device_and_app() {
  kill "$APP_PID" "$DEVICE_PID" 2>/dev/null || true
  wait "$APP_PID" "$DEVICE_PID" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  wineserver -w
}
