#!/usr/bin/env bash
# Builds the terminal and starts it.
#   scripts/run.sh            start the terminal (pick a port from its menu)
#   scripts/run.sh PORT[:BAUD[:FORMAT]]   start connected to that port
#   scripts/run.sh --demo     start a simulated BASIC device and connect to it
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target vexilon64 vexilon64-replay

if [ ! -x build/vexilon64 ]; then
  # The window is not built yet: render the bundled demo stream instead.
  build/vexilon64-replay --png demo.png --text demo.txt tools/demo/demo.bin
  echo "Rendered the demo stream to demo.png and demo.txt"
  exit 0
fi

if [ "${1:-}" = "--demo" ]; then
  python3 tools/simdevice/simdevice.py --link /tmp/vexilon64-demo &
  SIM=$!
  trap 'kill $SIM 2>/dev/null || true' EXIT
  for _ in $(seq 50); do [ -e /tmp/vexilon64-demo ] && break; sleep 0.1; done
  build/vexilon64 /tmp/vexilon64-demo:115200
else
  build/vexilon64 "$@"
fi
