#!/usr/bin/env python3
"""A board on a bare pty whose number goes to a stranger: prints the pty's
path; SIGUSR1 closes it (the terminal's side hangs up) and opens new ptys
until one has the same number, as the next program to open a pty would get
it. What the terminal sends is appended to PREFIX.board before and to
PREFIX.stranger after; PREFIX.swapped holds the stranger's path once it is
there ("none" when the number went elsewhere).

    pty_stranger.py --record PREFIX
"""
import argparse
import os
import select
import signal
import sys
import time

from pty_line import open_pty


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--record", required=True)
    args = ap.parse_args()
    master, path = open_pty()
    print(path, flush=True)
    swap = []
    signal.signal(signal.SIGUSR1, lambda *_: swap.append(True))
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    record = args.record + ".board"
    while True:
        if swap:
            swap.clear()
            os.close(master)
            # The number is free again only once the terminal has let go of
            # its end. Lower free numbers are held so they are not handed
            # out instead; a higher one means ours is not free yet.
            held = []
            found = None
            end = time.time() + 5
            while found is None and time.time() < end:
                m, p = open_pty()
                if p == path:
                    found = m
                elif int(p.rsplit("/", 1)[1]) < int(path.rsplit("/", 1)[1]):
                    held.append(m)
                else:
                    os.close(m)
                    time.sleep(0.02)
            for m in held:
                os.close(m)
            with open(args.record + ".swapped.tmp", "w") as f:
                f.write((path if found is not None else "none") + "\n")
            os.rename(args.record + ".swapped.tmp", args.record + ".swapped")
            if found is None:
                return
            master = found
            record = args.record + ".stranger"
        try:
            r, _, _ = select.select([master], [], [], 0.1)
        except InterruptedError:
            continue
        if not r:
            continue
        try:
            data = os.read(master, 4096)
        except OSError:
            time.sleep(0.05)  # nobody holds the far end
            continue
        with open(record, "ab") as f:
            f.write(data)


if __name__ == "__main__":
    main()
