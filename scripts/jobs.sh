#!/usr/bin/env bash
# Prints how many compile jobs this machine can take: one per core, but no
# more than one per 1.5 GB of available memory, so a machine with many cores
# and little memory does not run out. JOBS in the environment wins.
set -euo pipefail
if [ -n "${JOBS:-}" ]; then
  echo "$JOBS"
  exit 0
fi
cores=$(nproc)
avail_kb=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo 2>/dev/null || echo 0)
by_memory=$(( avail_kb / 1572864 ))
jobs=$(( cores < by_memory ? cores : by_memory ))
[ "$jobs" -ge 1 ] || jobs=1
echo "$jobs"
