#!/usr/bin/env python3
"""A board behind a stable name that can be unplugged and plugged in again:
a pty whose far end is reached through a symlink (as /dev/serial/by-id/...
reaches a ttyACM). Prints the link's path.

    replug_device.py LINK --record PREFIX [--greeting TEXT] [--xmodem-blocks N]

Every pty it makes is one "plug"; what the terminal sends to plug N is
appended to PREFIX.N, and PREFIX.N.flags holds the line's termios flags as
the terminal set them ("crtscts=1 ixon=0 ixoff=0 baud=115200"). SIGUSR1
unplugs: the link is removed and the pty closed (the terminal's side hangs
up); SIGUSR2 plugs in a new pty under the same link. With --xmodem-blocks
the first plug answers F12 with "XMODEM SEND", sends N checksum blocks (one
for each NAK or ACK) and then falls silent, as a board does that is
unplugged in the middle of a transfer.
"""
import argparse
import os
import select
import signal
import sys
import termios
import time

from pty_line import open_pty

SPEEDS = {getattr(termios, n): int(n[1:]) for n in dir(termios) if n.startswith("B") and n[1:].isdigit()}


class Board:
    def __init__(self, link, prefix, greeting, xmodem_blocks=0):
        self.xmodem_blocks = xmodem_blocks
        self.xmodem_sent = 0
        self.xmodem_seen = b""
        self.xmodem_phase = "idle" if xmodem_blocks else "off"
        self.link = link
        self.prefix = prefix
        self.greeting = greeting.encode()
        self.master = None
        self.plug = 0
        self.greeted = False
        self.requests = []

    def plug_in(self):
        self.plug += 1
        self.master, path = open_pty()
        self.greeted = False
        tmp = self.link + ".new"
        if os.path.lexists(tmp):
            os.unlink(tmp)
        os.symlink(path, tmp)
        os.rename(tmp, self.link)

    def unplug(self):
        if os.path.lexists(self.link):
            os.unlink(self.link)
        if self.master is not None:
            os.close(self.master)
            self.master = None

    def flags(self):
        try:
            iflag, _, cflag, _, ispeed, _, _ = termios.tcgetattr(self.master)
        except termios.error:
            return
        text = "crtscts=%d ixon=%d ixoff=%d baud=%s\n" % (
            1 if cflag & termios.CRTSCTS else 0,
            1 if iflag & termios.IXON else 0,
            1 if iflag & termios.IXOFF else 0,
            SPEEDS.get(ispeed, ispeed),
        )
        name = "%s.%d.flags" % (self.prefix, self.plug)
        with open(name + ".tmp", "w") as f:
            f.write(text)
        os.rename(name + ".tmp", name)

    def serve(self):
        while True:
            for what in self.requests:
                what()
            self.requests.clear()
            if self.master is None:
                time.sleep(0.05)
                continue
            try:
                r, _, _ = select.select([self.master], [], [], 0.1)
            except InterruptedError:
                continue
            if not r:
                # Nothing pending, no hang-up: the terminal holds the far end.
                if not self.greeted and self.greeting:
                    os.write(self.master, self.greeting)
                    self.greeted = True
                self.flags()
                continue
            try:
                data = os.read(self.master, 4096)
            except OSError:
                # Nobody has the far end open yet.
                time.sleep(0.05)
                continue
            with open("%s.%d" % (self.prefix, self.plug), "ab") as f:
                f.write(data)
            self.flags()
            self.xmodem(data)

    def xmodem(self, data):
        if self.xmodem_phase == "idle":
            self.xmodem_seen += data
            if b"\x1b[24~" in self.xmodem_seen:
                os.write(self.master, b"XMODEM SEND\r\n")
                self.xmodem_phase = "sending"
        elif self.xmodem_phase == "sending" and (b"\x15" in data or b"\x06" in data):
            if self.xmodem_sent == self.xmodem_blocks:
                self.xmodem_phase = "silent"
                return
            self.xmodem_sent += 1
            n = self.xmodem_sent
            payload = (b"%d REM BLOCK %d " % (n * 10, n)).ljust(126, b"x") + b"\r\n"
            os.write(self.master, bytes([1, n, 255 - n]) + payload + bytes([sum(payload) & 0xFF]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("link")
    ap.add_argument("--record", required=True)
    ap.add_argument("--greeting", default="")
    ap.add_argument("--xmodem-blocks", type=int, default=0)
    args = ap.parse_args()
    board = Board(args.link, args.record, args.greeting, args.xmodem_blocks)
    signal.signal(signal.SIGUSR1, lambda *_: board.requests.append(board.unplug))
    signal.signal(signal.SIGUSR2, lambda *_: board.requests.append(board.plug_in))
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    board.plug_in()
    print(args.link, flush=True)
    board.serve()


if __name__ == "__main__":
    main()
