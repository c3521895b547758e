#!/usr/bin/env python3
"""Latency of a terminal on one X display, the device side and the X side in
two processes that share CLOCK_MONOTONIC stamps over a Unix socket.

  latency_probe.py device --socket S [--pty]
      The device. With --pty it makes a pty pair, prints the far end's path
      and holds the master; otherwise its line is stdin/stdout (the pty of
      the xterm it runs in). It clears the screen, hides the cursor, then
      does what the measuring side asks: report each byte read (and in echo
      mode write it back followed by BS, so the next one lands in the same
      cell), or write a byte on request.
  latency_probe.py measure --socket S --region X,Y,W,H [--samples N] [--out F]
      The measuring side: XTest key presses to the focused window, the
      region of the root window polled with XGetImage. Writes JSON with the
      samples of key->byte, byte->pixel and key->echo->pixel in ms.
"""
import argparse
import ctypes
import json
import os
import random
import select
import socket
import sys
import time
import tty


def now_ns():
    return time.monotonic_ns()


# --- the device ------------------------------------------------------------

def device(args):
    if args.pty:
        master, slave = os.openpty()
        tty.setraw(slave)
        print(os.ttyname(slave), flush=True)
        line_in = line_out = master
    else:
        tty.setraw(0)
        line_in, line_out = 0, 1
    sock = None
    while sock is None:
        try:
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            s.connect(args.socket)
            sock = s
        except OSError:
            # Whatever the terminal sends on opening is not measured.
            r, _, _ = select.select([line_in], [], [], 0.05)
            if r:
                try:
                    os.read(line_in, 4096)
                except OSError:
                    pass
    os.write(line_out, b"\033[2J\033[H\033[?25l")
    echo = False
    buf = b""
    while True:
        r, _, _ = select.select([line_in, sock], [], [])
        if line_in in r:
            try:
                data = os.read(line_in, 4096)
            except OSError:
                time.sleep(0.01)
                continue
            t = now_ns()
            if echo:
                os.write(line_out, b"".join(bytes([b]) + b"\b" for b in data))
            for b in data:
                sock.sendall(b"R %d %d\n" % (t, b))
        if sock in r:
            try:
                chunk = sock.recv(4096)
            except OSError:
                chunk = b""
            if not chunk:
                return
            buf += chunk
            while b"\n" in buf:
                cmd, buf = buf.split(b"\n", 1)
                if cmd == b"E":
                    echo = True
                elif cmd == b"Q":
                    echo = False
                elif cmd.startswith(b"W"):
                    t = now_ns()
                    os.write(line_out, cmd[1:2] + b"\b")
                    sock.sendall(b"W %d\n" % t)


# --- the X side ------------------------------------------------------------

class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class X:
    def __init__(self):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        x11 = self.x11
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XGetImage.restype = ctypes.POINTER(XImage)
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        x11.XStringToKeysym.restype = ctypes.c_ulong
        x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.dpy = x11.XOpenDisplay(None)
        if not self.dpy:
            sys.exit("no X display")
        self.root = x11.XDefaultRootWindow(self.dpy)

    def grab(self, region):
        x, y, w, h = region
        img = self.x11.XGetImage(self.dpy, self.root, x, y, w, h, 0xFFFFFFFF, 2)
        data = ctypes.string_at(img.contents.data, img.contents.bytes_per_line * h)
        self.x11.XDestroyImage(img)
        return data

    def keycode(self, name):
        return self.x11.XKeysymToKeycode(self.dpy, self.x11.XStringToKeysym(name.encode()))

    def key(self, code, down):
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 1 if down else 0, 0)
        self.x11.XFlush(self.dpy)


class Device:
    def __init__(self, conn):
        self.conn = conn
        self.buf = b""

    def send(self, cmd):
        self.conn.sendall(cmd + b"\n")

    def reply(self, timeout=2.0):
        end = time.monotonic() + timeout
        while b"\n" not in self.buf:
            left = end - time.monotonic()
            if left <= 0:
                return None
            r, _, _ = select.select([self.conn], [], [], left)
            if r:
                chunk = self.conn.recv(4096)
                if not chunk:
                    return None
                self.buf += chunk
        line, self.buf = self.buf.split(b"\n", 1)
        return line.split()

    def drain(self):
        while True:
            r, _, _ = select.select([self.conn], [], [], 0)
            if not r:
                return
            self.buf = b""
            if not self.conn.recv(4096):
                return


def wait_change(xs, region, before, start_ns, timeout_s=1.0):
    """The first moment the region differs from before, in ns."""
    end = start_ns + int(timeout_s * 1e9)
    while True:
        data = xs.grab(region)
        t = now_ns()
        if data != before:
            return t
        if t > end:
            return None


def measure(args):
    region = tuple(int(v) for v in args.region.split(","))
    if os.path.exists(args.socket):
        os.unlink(args.socket)
    srv = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    srv.bind(args.socket)
    srv.listen(1)
    srv.settimeout(30)
    conn, _ = srv.accept()
    dev = Device(conn)
    xs = X()
    time.sleep(1.0)
    rnd = random.Random(args.seed)
    keys = [xs.keycode("a"), xs.keycode("b")]
    out = {"key_to_byte": [], "byte_to_pixel": [], "key_echo_pixel": [], "missed": 0}

    def pause():
        time.sleep(rnd.uniform(0.05, 0.15))

    # Key -> byte read at the device; no echo, the screen stays still.
    dev.send(b"Q")
    for i in range(args.samples):
        pause()
        dev.drain()
        code = keys[i % 2]
        t0 = now_ns()
        xs.key(code, True)
        r = dev.reply()
        xs.key(code, False)
        if r and r[0] == b"R":
            out["key_to_byte"].append((int(r[1]) - t0) / 1e6)
        else:
            out["missed"] += 1
    # Byte written by the device -> first changed pixel.
    for i in range(args.samples):
        pause()
        dev.drain()
        before = xs.grab(region)
        dev.send(b"W" + (b"AB"[i % 2:i % 2 + 1]))
        t1 = wait_change(xs, region, before, now_ns())
        r = dev.reply()
        if t1 is not None and r and r[0] == b"W":
            out["byte_to_pixel"].append((t1 - int(r[1])) / 1e6)
        else:
            out["missed"] += 1
    # Key -> the device's echo -> pixel.
    dev.send(b"E")
    for i in range(args.samples):
        pause()
        dev.drain()
        code = keys[i % 2]
        before = xs.grab(region)
        t0 = now_ns()
        xs.key(code, True)
        t1 = wait_change(xs, region, before, t0)
        xs.key(code, False)
        if t1 is not None:
            out["key_echo_pixel"].append((t1 - t0) / 1e6)
        else:
            out["missed"] += 1
    dev.send(b"Q")
    text = json.dumps(out)
    if args.out:
        with open(args.out, "w") as f:
            f.write(text + "\n")
    else:
        print(text)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("mode", choices=["device", "measure"])
    ap.add_argument("--socket", required=True)
    ap.add_argument("--pty", action="store_true")
    ap.add_argument("--region")
    ap.add_argument("--samples", type=int, default=50)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--out")
    args = ap.parse_args()
    (device if args.mode == "device" else measure)(args)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
