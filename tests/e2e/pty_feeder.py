#!/usr/bin/env python3
"""A device that sends fixed bytes: opens a pty pair, prints the path of its
far end, waits until the terminal has opened it, writes the bytes of FILE and
then keeps the line open, recording what the terminal sends (--record)."""
import argparse
import os
import select
import sys
import termios
import time
import tty


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("file", help="bytes to send once the terminal is connected")
    ap.add_argument("--record", help="file that gets every byte the terminal sends")
    ap.add_argument("--delay", type=float, default=0.5, help="seconds to wait after connecting")
    args = ap.parse_args()

    master, slave = os.openpty()
    tty.setraw(slave)
    path = os.ttyname(slave)
    print(path, flush=True)
    data = open(args.file, "rb").read()
    record = open(args.record, "wb") if args.record else None

    # The terminal opens the far end itself; until then the master reads
    # nothing. Closing our copy of it lets us see the terminal's open (the
    # line stops reporting a hang-up).
    os.close(slave)
    while True:
        r, _, _ = select.select([master], [], [], 0.1)
        if not r:
            # No hang-up pending: someone holds the far end open.
            break
        try:
            os.read(master, 4096)
        except OSError:
            time.sleep(0.05)
    time.sleep(args.delay)
    os.write(master, data)
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:
            time.sleep(0.05)
            continue
        if record and chunk:
            record.write(chunk)
            record.flush()


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
