#!/usr/bin/env python3
"""A device that sends fixed bytes: opens a pty pair, prints the path of its
far end, waits until the terminal has opened it, writes the bytes of FILE and
then keeps the line open, recording what the terminal sends (--record)."""
import argparse
import os
import sys
import time

from pty_line import open_device_line


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("file", help="bytes to send once the terminal is connected")
    ap.add_argument("--record", help="file that gets every byte the terminal sends")
    ap.add_argument("--delay", type=float, default=0.5, help="seconds to wait after connecting")
    args = ap.parse_args()

    data = open(args.file, "rb").read()
    record = open(args.record, "wb") if args.record else None
    master = open_device_line()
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
