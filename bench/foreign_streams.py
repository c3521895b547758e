#!/usr/bin/env python3
"""Receive-path streams written without the project's stream code, so the
instruction counts are not tuned to one generator's habits: other line
lengths, colour changes mid-line, other cursor patterns. Seeded; the same
seed gives the same bytes.

  foreign_streams.py text|full|scroll BYTES OUT [--seed N]
    text    lines of 0 to 160 characters (long ones wrap), words in
            16-colour SGR with bold and reverse, CR LF or a bare LF
    full    screens painted by absolute moves to random cells and runs of
            text, erases in line and display, cursor saves and restores
    scroll  random scroll regions (DECSTBM) with lines fed at their foot,
            reverse index at their head, insert and delete line
"""
import argparse
import random

WORDS = [b"PRINT", b"GOTO", b"x=", b"10", b"FOR", b"NEXT", b"i", b"'", b"REM", b"ok", b"->",
         b"3.14159", b"Hello,", b"world", b"ERROR", b"at", b"line", b"(", b")", b";", b"end"]


def sgr(rnd):
    parts = []
    r = rnd.random()
    if r < 0.15:
        return b"\033[m"
    if r < 0.5:
        parts.append(str(rnd.choice([30, 31, 32, 33, 34, 35, 36, 37, 90, 91, 92, 93, 94, 95, 96, 97, 39])))
    if rnd.random() < 0.3:
        parts.append(str(rnd.choice([40, 41, 42, 43, 44, 45, 46, 47, 49])))
    if rnd.random() < 0.2:
        parts.append(rnd.choice(["1", "7", "22", "27", "4", "24"]))
    return b"\033[" + ";".join(parts or ["0"]).encode() + b"m"


def text_piece(rnd, length):
    out = bytearray()
    while len(out) < length:
        if rnd.random() < 0.2:
            out += sgr(rnd)
        out += rnd.choice(WORDS) + b" "
    return bytes(out[:length]) if b"\033" not in out[max(0, length - 8):length] else bytes(out)


def text(rnd):
    length = rnd.choice([0, 1, 3, 12, 40, 79, 80, 81, 120, 160, rnd.randrange(161)])
    return text_piece(rnd, length) + (b"\r\n" if rnd.random() < 0.85 else b"\n")


def full(rnd):
    r = rnd.random()
    if r < 0.01:
        return b"\033[2J"
    if r < 0.05:
        return b"\033[%dK" % rnd.randrange(3)
    if r < 0.07:
        return b"\0337" + text_piece(rnd, rnd.randrange(20)) + b"\0338"
    if r < 0.1:
        return b"\033[%dJ" % rnd.randrange(2)
    pos = b"\033[%d;%dH" % (rnd.randint(1, 24), rnd.randint(1, 80))
    return pos + text_piece(rnd, rnd.choice([1, 2, 5, 10, 30, rnd.randint(1, 79)]))


def scroll(rnd):
    top = rnd.randint(1, 22)
    bottom = rnd.randint(top + 1, 24)
    out = bytearray(b"\033[%d;%dr" % (top, bottom))
    for _ in range(rnd.randint(1, 12)):
        r = rnd.random()
        if r < 0.6:
            out += b"\033[%dH" % bottom + text_piece(rnd, rnd.randrange(81)) + b"\r\n"
        elif r < 0.75:
            out += b"\033[%dH\033M" % top + text_piece(rnd, rnd.randrange(40))
        elif r < 0.88:
            out += b"\033[%d;1H\033[%dL" % (rnd.randint(top, bottom), rnd.randint(1, 3))
        else:
            out += b"\033[%d;1H\033[%dM" % (rnd.randint(top, bottom), rnd.randint(1, 3))
    return bytes(out + b"\033[r")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("kind", choices=["text", "full", "scroll"])
    ap.add_argument("bytes", type=int)
    ap.add_argument("out")
    ap.add_argument("--seed", type=int, default=7)
    args = ap.parse_args()
    rnd = random.Random(args.seed)
    make = {"text": text, "full": full, "scroll": scroll}[args.kind]
    data = bytearray()
    while len(data) < args.bytes:
        data += make(rnd)
    with open(args.out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
