#!/usr/bin/env bash
# Builds the terminal and starts it.
#   scripts/run.sh            start the terminal (pick a port from its menu)
#   scripts/run.sh [OPTION]... PORT[:BAUD[:FORMAT]]   start connected to that port
#   scripts/run.sh --demo     start a simulated BASIC device and connect to it
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# With the manual pages and the changelog, so `cmake --install build` works next.
cmake --build build -j "$(scripts/jobs.sh)" --target vexilon64 vexilon64-replay vx_man_pages vx_changelog

if [ "${1:-}" = "--demo" ]; then
  # A pty link of this run's own, so two demos at once do not meet.
  DEMO_DIR=$(mktemp -d "${TMPDIR:-/tmp}/vexilon64-demo.XXXXXX")
  # Paced as a board on a 115200 baud line is.
  python3 tools/simdevice/simdevice.py --link "$DEMO_DIR/device" --pace 11520 &
  SIM=$!
  trap 'kill $SIM 2>/dev/null || true; rm -rf "$DEMO_DIR"' EXIT
  for _ in $(seq 50); do [ -e "$DEMO_DIR/device" ] && break; sleep 0.1; done
  # The pty itself, not the link: a bare pty is never remembered as the
  # last port, so the demo leaves the next start's choice alone.
  build/vexilon64 "$(readlink -f "$DEMO_DIR/device"):115200"
else
  exec build/vexilon64 "$@"
fi
