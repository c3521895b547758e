"""A noisy line between the terminal's pty and lrzsz's: each direction flips
a bit in or drops a byte at its own seeded rate, and can lose one chosen
ACK. The same seed and the same bytes give the same damage, so a failing
run can be repeated.

Flips are kept at least one block (132 bytes) apart: two flips in one block
can cancel in the 8-bit checksum (+16 and -16), which no receiver can see,
and a byte-exact check would then test luck, not the protocol.

NOISY_TRACE=FILE logs every chunk relayed (time, direction, length, first
bytes) for finding where a transfer waits."""
import os
import random
import select
import subprocess
import time
import tty

ACK = 6
BLOCK = 132


class Noise:
    def __init__(self, seed, flip_percent, drop_percent, lose_ack=0):
        self.rng = random.Random(seed)
        self.flip = flip_percent / 100.0
        self.drop = drop_percent / 100.0
        self.lose_ack = lose_ack  # the n-th ACK (from 1) is lost; 0 = none
        self.seen = self.flips = self.drops = self.acks = 0
        self.ack_lost = False
        self.last_flip = -BLOCK

    def apply(self, data):
        out = bytearray()
        for b in data:
            self.seen += 1
            if b == ACK:
                self.acks += 1
                if self.acks == self.lose_ack:
                    self.ack_lost = True
                    continue
            r = self.rng.random()
            if r < self.drop:
                self.drops += 1
                continue
            if r < self.drop + self.flip and self.seen - self.last_flip > BLOCK:
                b ^= 1 << self.rng.randrange(8)
                self.flips += 1
                self.last_flip = self.seen
            out.append(b)
        return bytes(out)

    def stats(self):
        return {"bytes": self.seen, "flips": self.flips, "drops": self.drops, "ack_lost": self.ack_lost}


def parse_rates(text):
    """'FLIP,DROP' in percent."""
    flip, drop = (float(x) for x in text.split(","))
    return flip, drop


def run_behind(master, argv, to_tool, to_window, cwd=None, log=None):
    """Runs argv on a pty of its own and relays between it and master
    through the two Noise objects: (exit status, ms)."""
    tool_master, tool_slave = os.openpty()
    tty.setraw(tool_slave)
    err = open(log, "wb") if log else subprocess.DEVNULL
    start = time.monotonic()
    proc = subprocess.Popen(argv, stdin=tool_slave, stdout=tool_slave, stderr=err, cwd=cwd)
    os.close(tool_slave)
    ended = None
    trace = open(os.environ["NOISY_TRACE"], "w") if os.environ.get("NOISY_TRACE") else None
    # Keep relaying a little after the tool exits: its last answer may
    # still be on the way.
    while ended is None or time.monotonic() - ended < 0.5:
        if ended is None and proc.poll() is not None:
            ended = time.monotonic()
        r, _, _ = select.select([master, tool_master], [], [], 0.02)
        for fd in r:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                chunk = b""
            if not chunk:
                if fd == tool_master and ended is not None:
                    ended = min(ended, time.monotonic() - 0.5)
                continue
            if trace:
                trace.write("%.3f %s %d %s\n" % (time.monotonic() - start, "T" if fd == master else "W", len(chunk), chunk[:4].hex()))
            if fd == master:
                out = to_tool.apply(chunk)
                if out and ended is None:
                    os.write(tool_master, out)
            else:
                out = to_window.apply(chunk)
                if out:
                    os.write(master, out)
    os.close(tool_master)
    return proc.returncode, int((ended - start) * 1000)
