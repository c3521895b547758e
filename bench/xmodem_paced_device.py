#!/usr/bin/env python3
"""The transfer tests' lrzsz device (tests/e2e/xmodem_device.py) with sx or
rx behind a line paced at a given byte rate each way, as a 115200-baud wire
would carry it. The status line gains "transfer_ms": from the first byte either
way (the receiving side's first request) to the receiving side's last byte
(so the tools' own start and end waits are not counted), and the bytes each way.

  xmodem_paced_device.py sx|rx FILE --status S [--rate 11520]
  xmodem_paced_device.py echo LOG [--rate 11520]   the echo device, paced"""
import os
import select
import statistics
import subprocess
import sys
import time
import tty

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import xmodem_device  # noqa: E402

RATE = 11520.0
timing = {}


class Direction:
    """Bytes queued for one way, each leaving 1/RATE after the one before."""

    def __init__(self, out):
        # A file descriptor or a function taking the bytes.
        self.out = out if callable(out) else (lambda data, fd=out: os.write(fd, data))
        self.queue = bytearray()
        self.next_at = 0.0
        self.first = self.last = None
        self.count = 0

    def push(self, data, now):
        if not self.queue:
            self.next_at = max(self.next_at, now)
        self.queue += data

    def due(self, now):
        if not self.queue:
            return None
        return self.next_at

    def send(self, now):
        n = 0
        while n < len(self.queue) and self.next_at + n / RATE <= now:
            n += 1
        if n:
            self.out(bytes(self.queue[:n]))
            del self.queue[:n]
            self.next_at += n / RATE
            self.first = now if self.first is None else self.first
            self.last = now
            self.count += n


def paced_run(master, argv, cwd=None, log=None):
    tool_master, tool_slave = os.openpty()
    tty.setraw(tool_slave)
    err = open(log, "wb") if log else subprocess.DEVNULL
    start = time.monotonic()
    proc = subprocess.Popen(argv, stdin=tool_slave, stdout=tool_slave, stderr=err, cwd=cwd)
    os.close(tool_slave)
    to_tool, to_window = Direction(tool_master), Direction(master)
    # Turnarounds: from the last byte delivered to a side to its next answer.
    turns = {"window": [], "tool": []}
    waiting = {"window": False, "tool": False}
    ended = None
    while ended is None or time.monotonic() - ended < 0.5 or to_tool.queue or to_window.queue:
        now = time.monotonic()
        if ended is None and proc.poll() is not None:
            ended = now
        dues = [d for d in (to_tool.due(now), to_window.due(now)) if d is not None]
        wait = max(0.0, min(dues) - now) if dues else 0.02
        r, _, _ = select.select([master, tool_master], [], [], min(wait, 0.02))
        now = time.monotonic()
        for fd in r:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                chunk = b""
            if not chunk:
                if fd == tool_master and ended is not None:
                    ended = min(ended, now - 0.5)
                continue
            side, toward = ("window", to_window) if fd == master else ("tool", to_tool)
            if waiting[side] and not toward.queue:
                turns[side].append(now - toward.last)
            waiting[side] = False
            (to_tool if fd == master else to_window).push(chunk, now)
        for side, d in (("tool", to_tool), ("window", to_window)):
            if d.queue:
                d.send(now)
                waiting[side] = not d.queue
    os.close(tool_master)
    # The data go to the tool when rx stores, to the window when sx sends.
    data, acks = (to_tool, to_window) if argv[0] == "rx" else (to_window, to_tool)
    first = min(t for t in (data.first, acks.first) if t is not None)
    timing.update(transfer_ms=round((acks.last - first) * 1000, 1), data_bytes=data.count,
                  ack_bytes=acks.count,
                  window_turn_ms=round(statistics.median(turns["window"]) * 1000, 2) if turns["window"] else None,
                  tool_turn_ms=round(statistics.median(turns["tool"]) * 1000, 2) if turns["tool"] else None,
                  longest_turns_ms=sorted([round(t * 1000, 1), side] for side in turns for t in turns[side])[-3:],
                  data_starts_ms=round((data.first - first) * 1000, 1),
                  last_tool_turn_ms=round(turns["tool"][-1] * 1000, 1) if turns["tool"] else 0)
    return proc.returncode, int((ended - start) * 1000)


def paced_echo(master, args):
    """The echo device (CR answered as CR LF, each byte logged as
    "<ms since the first> <arrival number> <byte>") behind the paced line:
    bytes reach it, and its echo leaves, at RATE."""
    log = open(args.file, "w")
    state = {"first": None, "n": 0}
    back = Direction(master)

    def arrive(data):
        now = time.monotonic()
        state["first"] = now if state["first"] is None else state["first"]
        state["n"] += 1
        for b in data:
            log.write("%d %d %d\n" % (int((now - state["first"]) * 1000), state["n"], b))
        log.flush()
        back.push(data.replace(b"\r", b"\r\n"), now)

    inbound = Direction(arrive)
    while True:
        now = time.monotonic()
        dues = [d for d in (inbound.due(now), back.due(now)) if d is not None]
        wait = max(0.0, min(dues) - now) if dues else 0.05
        r, _, _ = select.select([master], [], [], min(wait, 0.05))
        now = time.monotonic()
        if r:
            try:
                inbound.push(os.read(master, 4096), now)
            except OSError:
                time.sleep(0.05)
        inbound.send(now)
        back.send(now)


def main():
    global RATE
    if "--rate" in sys.argv:
        i = sys.argv.index("--rate")
        RATE = float(sys.argv[i + 1])
        del sys.argv[i:i + 2]
    xmodem_device.run_on_line = paced_run
    xmodem_device.device_echoes = paced_echo
    plain_status = xmodem_device.write_status
    xmodem_device.write_status = lambda path, **f: plain_status(path, **f, **timing)
    xmodem_device.main()


if __name__ == "__main__":
    main()
