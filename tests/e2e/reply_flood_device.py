#!/usr/bin/env python3
"""A device that asks for a reply every 35 bytes and reads the answers as it
goes: opens a pty pair, prints the path of its far end, waits until the
terminal holds it, then sends COUNT lines, each 34 bytes of text and one query
(ENQ, or ESC [ 6 n with --query dsr, then 31 bytes of text), paced at the line
rate of 115200 baud. It reads all the while; once everything is sent and the
line has been quiet for two seconds it writes the number of queries and of
answers to RESULT_FILE ("queries N answers M") and ends."""
import argparse
import os
import select
import sys
import time

from pty_line import open_device_line

QUERIES = {"enq": (b"\x05", b"\x06"), "dsr": (b"\x1b[6n", b"R")}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("result_file")
    ap.add_argument("--count", type=int, default=5714)
    ap.add_argument("--query", choices=sorted(QUERIES), default="enq")
    ap.add_argument("--bytes-per-second", type=int, default=11520)
    args = ap.parse_args()
    query, answer = QUERIES[args.query]

    master = open_device_line()
    time.sleep(0.3)
    line = b"x" * (35 - len(query) - 1) + b"\n" + query
    data = line * args.count
    received = bytearray()
    sent, start = 0, time.monotonic()
    quiet_since = None
    while True:
        due = min(len(data), int((time.monotonic() - start) * args.bytes_per_second) + 64)
        wants_write = sent < due
        r, w, _ = select.select([master], [master] if wants_write else [], [], 0.005)
        if r:
            received += os.read(master, 4096)
            quiet_since = None
        if w and wants_write:
            sent += os.write(master, data[sent:due])
        if sent == len(data) and not r:
            quiet_since = quiet_since or time.monotonic()
            if time.monotonic() - quiet_since > 2.0:
                break
    with open(args.result_file + ".tmp", "w") as f:
        f.write("queries %d answers %d\n" % (args.count, received.count(answer)))
    os.rename(args.result_file + ".tmp", args.result_file)
    os.close(master)
    return 0


if __name__ == "__main__":
    sys.exit(main())
