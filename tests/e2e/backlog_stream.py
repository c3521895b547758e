#!/usr/bin/env python3
"""Writes a stream that leaves the terminal a full receive buffer to work
off: graphics fills slow enough for the device to fill the buffer behind
them, then more text than the buffer holds, ending in a cleared screen of
coloured lines. The last screen is drawn from a backlog."""
import sys


def stream(fills=300, lines=4000):
    out = bytearray()
    for _ in range(fills):
        out += b"\x10CLEAR 0 0 639 383\r\n\x10INK 255 0 0 1\r\n\x10FILL 5 5\r\n"
    out += b"\x10CLEAR 0 0 639 383\r\n"
    for i in range(lines):
        out += b"line %05d the quick brown fox jumps over the lazy dog 0123456789 ABCDEFGHIJ\r\n" % i
    out += b"\x1b[2J\x1b[H"
    for i in range(23):
        out += b"\x1b[1;3%dmlast screen, row %02d\x1b[0m %s\r\n" % (i % 7 + 1, i + 1, b"=" * (i * 2))
    out += b"the end"
    return bytes(out)


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(stream())
