#!/usr/bin/env python3
"""A device that keeps asking and never listens: opens a pty pair, prints the
path of its far end, waits until the terminal has opened it, then sends
ESC [ 6 n (a cursor position query) COUNT times without ever reading the
answers. Once all are sent and the answers have filled the line (what waits
for it to read stopped growing for a second) it writes SENT_FILE; when
LEAVE_FILE appears it closes the line and ends, as an unplugged device
would."""
import argparse
import fcntl
import os
import struct
import termios
import sys
import time

from pty_line import open_device_line


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("sent_file")
    ap.add_argument("leave_file")
    ap.add_argument("--count", type=int, default=40000)
    args = ap.parse_args()

    master = open_device_line()
    time.sleep(0.3)

    data = b"\x1b[6n" * args.count
    view = memoryview(data)
    while view:
        n = os.write(master, view)
        view = view[n:]
    waiting, since = -1, time.monotonic()
    while True:
        now = struct.unpack("i", fcntl.ioctl(master, termios.FIONREAD, b"\0\0\0\0"))[0]
        if now != waiting:
            waiting, since = now, time.monotonic()
        elif waiting > 0 and time.monotonic() - since > 1.0:
            break
        time.sleep(0.1)
    with open(args.sent_file, "w") as f:
        f.write("line full with %d bytes\n" % waiting)
    while not os.path.exists(args.leave_file):
        time.sleep(0.05)
    os.close(master)
    return 0


if __name__ == "__main__":
    sys.exit(main())
