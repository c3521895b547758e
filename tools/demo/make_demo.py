#!/usr/bin/env python3
"""Writes demo.bin: one screen of what a board might send, for the README
screenshot and for trying the renderer.

    python3 tools/demo/make_demo.py [OUTPUT]       (default: tools/demo/demo.bin)
    vexilon64-replay --png demo.png tools/demo/demo.bin

The screen: a double-line title box, the colour table, a small session in a
single-line box, and a drawing made of graphics commands inside a third box.
The pieces come from the simulated board so both show the same things.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "simdevice"))
from simdevice import cup, drawing, gfx, sgr, colour_table  # noqa: E402

# Code page 437 box drawing.
H, V, TL, TR, BL, BR = 0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9
DH, DV, DTL, DTR, DBL, DBR = 0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC


def box(top, left, bottom, right, double=False):
    h, v, tl, tr, bl, br = (DH, DV, DTL, DTR, DBL, DBR) if double else (H, V, TL, TR, BL, BR)
    width = right - left - 1
    out = bytearray(cup(top, left) + bytes([tl]) + bytes([h]) * width + bytes([tr]))
    for row in range(top + 1, bottom):
        out += cup(row, left) + bytes([v]) + cup(row, right) + bytes([v])
    out += cup(bottom, left) + bytes([bl]) + bytes([h]) * width + bytes([br])
    return bytes(out)


def demo():
    out = bytearray(b"\x1b[2J\x1b[H")
    out += gfx("CLEAR 0 0 639 383") + b"\n"

    title = b"Vexilon64  -  graphical VT terminal for BASIC boards"
    out += sgr(0, 36) + box(1, 1, 3, 80, double=True)
    out += cup(2, (80 - len(title)) // 2 + 1) + sgr(1, 33) + title + sgr(0)

    out += sgr(0, 37) + box(4, 1, 16, 40)
    out += colour_table(5, 2)

    out += sgr(0, 32) + box(17, 1, 23, 40)
    session = [
        (sgr(0, 37), b"> PRINT 2+2"),
        (sgr(0, 37), b"4"),
        (sgr(0, 37), b"> HELLO"),
        (sgr(0, 31), b"Error: unknown command"),
        (sgr(0, 37), b"> DRAW"),
    ]
    for i, (colour, text) in enumerate(session):
        out += cup(18 + i, 3) + colour + text
    out += sgr(0)

    out += sgr(0, 34) + box(4, 41, 23, 80) + sgr(0)
    out += cup(4, 43) + sgr(1, 37) + b" graphics layer " + sgr(0)
    out += drawing(330, 64)

    out += cup(24, 1) + sgr(0) + b"> "
    return bytes(out)


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "demo.bin")
    with open(path, "wb") as f:
        f.write(demo())
    return 0


if __name__ == "__main__":
    sys.exit(main())
