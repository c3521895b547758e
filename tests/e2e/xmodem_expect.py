#!/usr/bin/env python3
"""Expected files and checks for the transfer tests, written from the rules
directly (not with the program's code).

  xmodem_expect.py program N OUT      a BASIC program of at least N bytes
  xmodem_expect.py lines N OUT        a program of N lines
  xmodem_expect.py saved SRC OUT      what a receive saves from sx sending SRC
  xmodem_expect.py sent SRC OUT       what rx stores when the terminal sends SRC
  xmodem_expect.py paste SRC LOG      checks the echo device's log of a paste of SRC
"""
import sys


def prepare(text, keep_sub, pad_blocks):
    t = bytes(b & 0x7F for b in text)
    while b"\r\n" in t:
        t = t.replace(b"\r\n", b"\r")
    t = t.replace(b"\n", b"\r")
    t = bytes(b for b in t if b >= 32 or b in (9, 13) or (keep_sub and b == 26))
    while b" \r" in t:
        t = t.replace(b" \r", b"\r")
    t = t.rstrip(b" ")
    if t and t[-1] not in (13, 26):
        t += b"\r"
    if pad_blocks and len(t) % 128:
        t += b"\0" * (128 - len(t) % 128)
    return t


def file_lines(data):
    """A text file read as lines, each then ended with CR LF."""
    return b"".join(line + b"\r\n" for line in data.splitlines())


def saved_from_sx(data):
    # sx fills the last block with SUB; the receive drops that padding (only
    # within the last block) and makes sure of a final CR LF.
    blocks = data + b"\x1a" * (-len(data) % 128)
    last = (len(blocks) - 1) // 128 * 128 if blocks else 0
    blocks = blocks[:last] + blocks[last:].rstrip(b"\0\x1a")
    return blocks if blocks.endswith(b"\r\n") else blocks + b"\r\n"


def check_paste(expected, log_path):
    rows = [tuple(map(int, line.split())) for line in open(log_path)]
    got = bytes(b for _, _, b in rows)
    problems = []
    if got != expected:
        problems.append("device got %d bytes, expected %d%s" % (
            len(got), len(expected), "" if len(got) != len(expected) else " (content differs)"))
        return problems
    times = [t for t, _, _ in rows]
    reads = [r for _, r, _ in rows]
    # Slow start: one byte a 15 ms tick, so ten bytes take well over 100 ms.
    if times[9] - times[0] < 100:
        problems.append("first ten bytes in %d ms" % (times[9] - times[0]))
    # The first line end in slow mode holds the paste for 300 ms.
    first_cr = expected.index(b"\r")
    if first_cr < 60 and times[first_cr + 1] - times[first_cr] < 300:
        problems.append("only %d ms after the first CR" % (times[first_cr + 1] - times[first_cr]))
    # Every line end waits for the device's LF: nothing follows a CR in the
    # same read.
    for i, b in enumerate(expected[:-1]):
        if b == 13 and reads[i + 1] == reads[i]:
            problems.append("bytes after the CR at %d came in the same read" % i)
            break
    # Fast mode: later lines go out whole, as chunks of more than one byte.
    sizes = {}
    for r in reads:
        sizes[r] = sizes.get(r, 0) + 1
    if max(sizes.values()) < 20:
        problems.append("no chunk of 20 bytes or more: fast mode never came")
    if max(sizes.values()) > 80:
        problems.append("a read of %d bytes: a chunk above 80" % max(sizes.values()))
    print("paste of %d bytes took %d ms" % (len(got), times[-1]))
    return problems


def main():
    cmd, arg, out = sys.argv[1], sys.argv[2], sys.argv[3]
    if cmd == "program":
        text, n = b"", 10
        while len(text) < int(arg):
            text += b'%d PRINT "LINE %d";%d\r\n' % (n, n, n * 37 % 1000)
            n += 10
        open(out, "wb").write(text)
    elif cmd == "lines":
        text = b"".join(b'%d PRINT "THIS IS LINE %d"; X*%d   \r\n' % (n * 10, n, n) for n in range(1, int(arg) + 1))
        open(out, "wb").write(text)
    elif cmd == "saved":
        open(out, "wb").write(saved_from_sx(open(arg, "rb").read()))
    elif cmd == "sent":
        open(out, "wb").write(prepare(file_lines(open(arg, "rb").read()), False, True))
    elif cmd == "paste":
        problems = check_paste(prepare(open(arg, "rb").read(), True, False), out)
        for p in problems:
            print("paste: " + p, file=sys.stderr)
        sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
