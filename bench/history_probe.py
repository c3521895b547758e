#!/usr/bin/env python3
"""How fast a terminal's history view moves: key press to changed pixels.

  history_probe.py device --lines N [--pty]
      Writes N numbered, coloured lines, then stays quiet. With --pty it
      makes a pty pair and prints the far end's path (the window's port);
      otherwise it writes to stdout (the pty of the xterm it runs in).
  history_probe.py measure --region X,Y,W,H [--samples N] [--out F]
      XTest presses of Shift+Page Up, Shift+Page Up, Shift+Home and
      Shift+End, in that order, to the focused window; after each press the
      region (the screen's top-left cells, which every step changes) is
      polled with XGetImage until it differs. Writes JSON: ms per key.
"""
import argparse
import json
import os
import sys
import time
import tty

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from latency_probe import X, now_ns, wait_change  # noqa: E402


def device(args):
    if args.pty:
        master, slave = os.openpty()
        tty.setraw(slave)
        print(os.ttyname(slave), flush=True)
        out = master
        # The terminal opens the far end; a hang-up is read until it does.
        time.sleep(args.delay)
    else:
        tty.setraw(0)
        out = 1
    chunk = []
    for i in range(args.lines):
        chunk.append(b"\033[3%dm%06d\033[0m history line %d of %d\r\n" % (i % 7 + 1, i, i, args.lines))
        if len(chunk) == 1000:
            os.write(out, b"".join(chunk))
            chunk = []
    os.write(out, b"".join(chunk) + b"\033[?25l")
    while True:
        time.sleep(3600)


def measure(args):
    region = tuple(int(v) for v in args.region.split(","))
    xs = X()
    shift = xs.keycode("Shift_L")
    steps = [("shift+Prior", xs.keycode("Prior")), ("shift+Prior", xs.keycode("Prior")),
             ("shift+Home", xs.keycode("Home")), ("shift+End", xs.keycode("End"))]
    out = {name: [] for name, _ in steps}
    out["missed"] = 0
    time.sleep(1.0)
    for _ in range(args.samples):
        for name, code in steps:
            time.sleep(0.12)
            before = xs.grab(region)
            xs.key(shift, True)
            t0 = now_ns()
            xs.key(code, True)
            t1 = wait_change(xs, region, before, t0)
            xs.key(code, False)
            xs.key(shift, False)
            if t1 is None:
                out["missed"] += 1
            else:
                out[name].append((t1 - t0) / 1e6)
    text = json.dumps(out)
    if args.out:
        with open(args.out, "w") as f:
            f.write(text + "\n")
    else:
        print(text)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("mode", choices=["device", "measure"])
    ap.add_argument("--lines", type=int, default=10000)
    ap.add_argument("--pty", action="store_true")
    ap.add_argument("--delay", type=float, default=0.5)
    ap.add_argument("--region")
    ap.add_argument("--samples", type=int, default=20)
    ap.add_argument("--out")
    args = ap.parse_args()
    (device if args.mode == "device" else measure)(args)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
