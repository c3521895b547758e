#!/usr/bin/env python3
"""The device's side of the transfer tests, on a pty: a BASIC board's line
editor that answers the terminal's XMODEM keys with lrzsz.

  xmodem_device.py sx FILE      F12 ("\\e[24~") -> "XMODEM SEND\\r\\n", then sx sends FILE
  xmodem_device.py rx OUTFILE   F11 ("\\e[23~") -> "XMODEM RECEIVE\\r\\n", ACK to the CAN,
                                the command line is read, then rx stores OUTFILE
  xmodem_device.py rx-plain OUTFILE
                                F11 -> "XMODEM RECEIVE\\r\\n", then rx at once (it asks
                                right away and takes the CAN as noise)
  xmodem_device.py prompt FILE  F12 -> "XMODEM SEND\\r\\n", then FILE in checksum blocks of its
                                own, and EOT with the board's prompt "\\r\\nREADY\\r\\n" right
                                behind it, not waiting for the ACK (status: eot_acked)
  xmodem_device.py sx-now FILE  sx sends FILE at once: no key awaited, nothing announced
  xmodem_device.py rx-now OUTFILE
                                rx stores OUTFILE at once: no key, no announcement
  xmodem_device.py echo LOG     echoes what it gets (CR as CR LF) and logs each
                                byte as "<ms since the first byte> <read number> <byte>"

Prints the path of the pty's far end first. With --status, writes a JSON
line when the transfer is over: {"rc": exit status, "ms": how long sx or rx
ran, "command": the command line read}. The line stays open afterwards.

With --to-tool and/or --to-window (FLIP,DROP in percent) sx or rx runs
behind a noisy relay (noisy_relay.py) seeded with --seed; --lose-ack N loses
the N-th ACK the receiving side sends. The status then also holds the
damage done in each direction ("to_tool", "to_window")."""
import argparse
import json
import os
import select
import subprocess
import sys
import time

import noisy_relay
from pty_line import open_device_line

CAN, ACK, NAK = b"\x18", b"\x06", b"\x15"
F11, F12 = b"\x1b[23~", b"\x1b[24~"


# What arrived while waiting for the terminal to open the line.
early = b""


def open_line():
    global early
    seen = bytearray()
    master = open_device_line(seen)
    early += bytes(seen)
    return master


def read_until(master, wanted):
    """Reads byte by byte until what was read ends with wanted; never reads
    past it, so the next program on the line gets everything after."""
    global early
    seen = b""
    while not seen.endswith(wanted):
        if early:
            seen, early = seen + early[:1], early[1:]
            continue
        try:
            seen += os.read(master, 1)
        except OSError:
            time.sleep(0.05)
    return seen


noise = None  # (to the tool, to the window) when the line is noisy


def run_on_line(master, argv, cwd=None, log=None):
    """Runs argv with the line as its stdin and stdout: (exit status, ms)."""
    if noise:
        return noisy_relay.run_behind(master, argv, noise[0], noise[1], cwd=cwd, log=log)
    err = open(log, "wb") if log else subprocess.DEVNULL
    start = time.monotonic()
    rc = subprocess.run(argv, stdin=master, stdout=master, stderr=err, cwd=cwd).returncode
    return rc, int((time.monotonic() - start) * 1000)


def hold_line(master):
    while True:
        try:
            os.read(master, 4096)
        except OSError:
            time.sleep(0.05)


def write_status(path, **fields):
    if noise:
        fields.update(to_tool=noise[0].stats(), to_window=noise[1].stats())
    if path:
        with open(path + ".tmp", "w") as f:
            f.write(json.dumps(fields) + "\n")
        os.replace(path + ".tmp", path)


def device_sends(master, args):
    read_until(master, F12)
    os.write(master, b"XMODEM SEND\r\n")
    rc, ms = run_on_line(master, ["sx", "-q", os.path.abspath(args.file)], log=args.log)
    write_status(args.status, rc=rc, ms=ms, command="")


def read_byte(master, seconds):
    """One byte from the line, or None after seconds of silence."""
    global early
    if early:
        b, early = early[:1], early[1:]
        return b
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        r, _, _ = select.select([master], [], [], max(end - time.monotonic(), 0))
        if r:
            try:
                return os.read(master, 1)
            except OSError:
                time.sleep(0.05)
    return None


def device_prompt_after_eot(master, args):
    """A board whose XMODEM SEND prints its prompt right behind the EOT."""
    read_until(master, F12)
    os.write(master, b"XMODEM SEND\r\n")
    data = open(args.file, "rb").read()
    read_until(master, NAK)
    start = time.monotonic()
    blocks = [data[i:i + 128].ljust(128, b"\x1a") for i in range(0, len(data), 128)]
    for n, block in enumerate(blocks, 1):
        for _ in range(10):
            os.write(master, bytes([1, n & 255, 255 - (n & 255)]) + block + bytes([sum(block) & 255]))
            if read_byte(master, 3) == ACK:
                break
    os.write(master, b"\x04\r\nREADY\r\n")
    answer = read_byte(master, 2)
    write_status(args.status, rc=0, ms=int((time.monotonic() - start) * 1000), command="",
                 eot_acked=answer == ACK)


def device_now(master, args):
    """A plain sender or receiver on the line, as a user starts one."""
    out = os.path.abspath(args.file)
    if args.mode == "sx-now":
        argv, cwd = ["sx", "-q", out], None
    else:
        argv, cwd = ["rx", "-q", "-b", "-y", os.path.basename(out)], os.path.dirname(out)
    rc, ms = run_on_line(master, argv, cwd=cwd, log=args.log)
    write_status(args.status, rc=rc, ms=ms, command="")


def device_receives(master, args):
    read_until(master, F11)
    os.write(master, b"XMODEM RECEIVE\r\n")
    command = ""
    if args.mode == "rx":
        read_until(master, CAN)
        os.write(master, ACK)
        command = read_until(master, b"\r").decode("latin-1")
    out = os.path.abspath(args.file)
    # rx takes a plain name in its own folder only.
    rc, ms = run_on_line(master, ["rx", "-q", "-b", "-y", os.path.basename(out)], cwd=os.path.dirname(out),
                         log=args.log)
    write_status(args.status, rc=rc, ms=ms, command=command)


def device_echoes(master, args):
    log = open(args.file, "w")
    first = None
    reads = 0
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:
            time.sleep(0.05)
            continue
        now = time.monotonic()
        first = now if first is None else first
        reads += 1
        for b in chunk:
            log.write("%d %d %d\n" % (int((now - first) * 1000), reads, b))
        log.flush()
        os.write(master, chunk.replace(b"\r", b"\r\n"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("mode", choices=["sx", "rx", "rx-plain", "prompt", "sx-now", "rx-now", "echo"])
    ap.add_argument("file")
    ap.add_argument("--status", help="JSON line written when the transfer is over")
    ap.add_argument("--log", help="sx's or rx's messages")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--to-tool", default="0,0", help="FLIP,DROP percent on the way to sx or rx")
    ap.add_argument("--to-window", default="0,0", help="FLIP,DROP percent on the way to the terminal")
    ap.add_argument("--lose-ack", type=int, default=0, help="the n-th ACK of the receiving side is lost")
    args = ap.parse_args()
    global noise
    if args.to_tool != "0,0" or args.to_window != "0,0" or args.lose_ack:
        # ACKs come from the terminal when sx sends, from rx when it receives.
        ack_to_tool = args.mode == "sx"
        noise = (noisy_relay.Noise(args.seed * 2, *noisy_relay.parse_rates(args.to_tool),
                                   lose_ack=args.lose_ack if ack_to_tool else 0),
                 noisy_relay.Noise(args.seed * 2 + 1, *noisy_relay.parse_rates(args.to_window),
                                   lose_ack=0 if ack_to_tool else args.lose_ack))
    master = open_line()
    if args.mode == "echo":
        device_echoes(master, args)
    elif args.mode.endswith("-now"):
        device_now(master, args)
        hold_line(master)
    elif args.mode == "prompt":
        device_prompt_after_eot(master, args)
        hold_line(master)
    else:
        (device_sends if args.mode == "sx" else device_receives)(master, args)
        hold_line(master)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
