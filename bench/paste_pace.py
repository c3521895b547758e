#!/usr/bin/env python3
"""From the echo device's log of a paste ("<ms> <read number> <byte>" a
line): JSON with the whole paste's time, and the time and bytes from the
first read of 20 bytes or more (the fast mode) to the end."""
import json
import sys

rows = [tuple(map(int, line.split())) for line in open(sys.argv[1])]
sizes = {}
for _, r, _ in rows:
    sizes[r] = sizes.get(r, 0) + 1
first_fast = next(i for i, (_, r, _) in enumerate(rows) if sizes[r] >= 20)
print(json.dumps({"total_ms": rows[-1][0], "fast_ms": rows[-1][0] - rows[first_fast][0],
                  "fast_bytes": len(rows) - first_fast}))
