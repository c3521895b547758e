#!/usr/bin/env python3
"""A scripted device on a pty for the key and mouse tests: it records every
byte the terminal sends and sends what the test tells it to, nothing else
(no echo, no banner).

    key_device.py --record FILE --control FIFO

Prints the path of the pty's far end. The record has the simulated board's
format, one line per read:

    <ms> <hex bytes>          e.g.  1532 1b 5b 41
    # <ms> connect | hangup | wrote (all sent) | answered TEXT

Lines written to the control FIFO (created here) are commands:

    send HEX        send these bytes (e.g. "send 1b5b3f3130303068")
    lines A B       send "line A\\r\\n" .. "line B\\r\\n", numbers in two digits
    arm             answer the XMODEM keys as a board whose BASIC runs the
                    transfer: F12 ("\\e[24~") -> "XMODEM SEND\\r\\n" and the text
                    "AFTER\\r\\n" behind it, the terminal's NAK -> EOT; F11
                    ("\\e[23~") -> "XMODEM RECEIVE\\r\\n", the terminal's CAN -> ACK
    disarm          stop answering
"""
import argparse
import os
import select
import signal
import sys
import time

from pty_line import open_pty

F11, F12 = b"\x1b[23~", b"\x1b[24~"
NAK, CAN, EOT, ACK = 0x15, 0x18, 0x04, 0x06


class Device:
    def __init__(self, record, start):
        self.record = record
        self.start = start
        self.out = bytearray()
        self.armed = False
        self.tail = b""  # the last bytes read, so a key split over reads is seen
        self.waiting_for = None  # NAK or CAN after an announcement

    def ms(self):
        return int((time.monotonic() - self.start) * 1000)

    def log(self, line):
        self.record.write(line + "\n")
        self.record.flush()

    def event(self, what):
        self.log("# %d %s" % (self.ms(), what))

    def answer(self, data, what):
        self.out += data
        self.event("answered " + what)

    def received(self, data):
        self.log("%d %s" % (self.ms(), " ".join("%02x" % b for b in data)))
        if not self.armed:
            return
        seen = self.tail + data
        self.tail = seen[-(len(F12) - 1):]
        if self.waiting_for is not None and self.waiting_for in data:
            if self.waiting_for == NAK:
                self.answer(bytes([EOT]), "EOT")
            else:
                self.answer(bytes([ACK]), "ACK")
            self.waiting_for = None
        if F12 in seen:
            self.answer(b"XMODEM SEND\r\nAFTER\r\n", "XMODEM SEND")
            self.waiting_for = NAK
            self.tail = b""
        elif F11 in seen:
            self.answer(b"XMODEM RECEIVE\r\n", "XMODEM RECEIVE")
            self.waiting_for = CAN
            self.tail = b""

    def command(self, line):
        word, _, arg = line.strip().partition(" ")
        if word == "send":
            self.out += bytes.fromhex(arg)
        elif word == "lines":
            a, b = (int(x) for x in arg.split())
            self.out += b"".join(b"line %02d\r\n" % i for i in range(a, b + 1))
        elif word == "arm":
            self.armed, self.tail, self.waiting_for = True, b"", None
        elif word == "disarm":
            self.armed, self.waiting_for = False, None
        elif word:
            self.event("unknown command " + word)


def hung_up(master):
    p = select.poll()
    p.register(master, select.POLLIN)
    return any(ev & select.POLLHUP for _, ev in p.poll(0))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--record", required=True)
    ap.add_argument("--control", required=True)
    args = ap.parse_args()

    start = time.monotonic()
    master, path = open_pty()  # a hang-up shows the terminal has not opened it
    os.set_blocking(master, False)
    os.mkfifo(args.control)
    # Read and write: the FIFO never reports end of file between writers.
    control = os.open(args.control, os.O_RDWR | os.O_NONBLOCK)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))

    device = Device(open(args.record, "a", encoding="ascii"), start)
    print(path, flush=True)
    connected = False
    pending = b""
    while True:
        r, _, _ = select.select([control], [], [], 0.01)
        if r:
            pending += os.read(control, 4096)
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                device.command(line.decode("ascii", "replace"))
        if hung_up(master):
            if connected:
                connected = False
                device.event("hangup")
            time.sleep(0.01)
            continue
        if not connected:
            connected = True
            device.event("connect")
        try:
            data = os.read(master, 4096)
        except (BlockingIOError, InterruptedError):
            data = b""
        except OSError:
            data = b""  # the terminal went away; the next poll says so
        if data:
            device.received(data)
        if device.out:
            try:
                n = os.write(master, bytes(device.out[:4096]))
                del device.out[:n]
                if not device.out:
                    device.event("wrote")
            except (BlockingIOError, InterruptedError):
                pass
            except OSError:
                pass


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
