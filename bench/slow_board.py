#!/usr/bin/env python3
"""A board that takes its time over each line, for the send-and-wait
benchmark: it echoes what it is sent, and after each line end waits a
seeded random 50..200 ms (storing the line, as a slow BASIC does) before
its prompt "> ". It reads nothing while it waits. Each wait is appended to
DELAYS (one number of milliseconds a line), so the benchmark knows the
board's own time.

    slow_board.py DELAYS [SEED]
"""
import os
import random
import select
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from pty_line import open_device_line  # noqa: E402

delays = open(sys.argv[1], "a")
rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 1)
master = open_device_line()
os.write(master, b"\r\nslow board\r\n> ")
pending = b""
while True:
    r, _, _ = select.select([master], [], [], 1.0)
    if not r:
        continue
    try:
        data = os.read(master, 4096)
    except OSError:
        time.sleep(0.05)
        continue
    for b in data:
        if b in (10, 13):
            os.write(master, b"\r\n")
            d = rng.uniform(50, 200)
            time.sleep(d / 1000)
            delays.write("%.1f\n" % d)
            delays.flush()
            os.write(master, b"> ")
        else:
            os.write(master, bytes([b]))
