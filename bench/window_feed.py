#!/usr/bin/env python3
"""The device side of the window benchmark (scripts/bench_window.sh).

Pushes a file of bytes through a pty to a terminal, as fast as the terminal
takes them or paced at a byte rate, then sends a cursor position query and
waits for the answer: a terminal answers it only once it has worked through
every byte before it. Meanwhile it reads the CPU time of the terminal process
(all its threads) and of the X server from /proc, and at the end the
terminal's peak resident memory (VmHWM). The figures go to a JSON file.

  window_feed.py pty    --data F [--rate B/s] --pid-file F --x-pid N --out F
      Opens a pty and prints the path of its far end; the terminal opens
      that path (its pid is read from --pid-file once it has). Keeps the
      line open after the run until it is killed, so the screen can be
      looked at while the terminal is still connected.
  window_feed.py inside --data F [--rate B/s] --x-pid N --out F
      Runs as the terminal's child on the terminal's own pty (xterm -e).
"""
import argparse
import json
import os
import re
import select
import sys
import time
import tty

CPR_QUERY = b"\x1b[6n"
CPR_ANSWER = re.compile(rb"\x1b\[(\d+);(\d+)R")
OPEN_TIMEOUT_S = 60
ANSWER_TIMEOUT_S = 600
# Time for the terminal to finish starting before anything is measured,
# then a quiet spell that shows what it costs while nothing arrives.
SETTLE_S = 1.0
IDLE_S = 2.0


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime: the process's own threads, not its children.
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def thread_cpu_seconds(pid):
    """CPU seconds of each thread, keyed by thread id, with its name."""
    threads = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                head, rest = f.read().rsplit(")", 1)
        except OSError:
            continue  # the thread ended meanwhile
        fields = rest.split()
        name = head.split("(", 1)[1]
        threads[int(tid)] = (name, (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK"))
    return threads


def peak_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def process_name(pid):
    with open("/proc/%d/comm" % pid) as f:
        return f.read().strip()


class Meter:
    """CPU seconds of the terminal and of the X server since the last mark."""

    def __init__(self, pid, x_pid):
        self.pid, self.x_pid = pid, x_pid
        self.mark()

    def mark(self):
        self.t = time.monotonic()
        self.cpu = cpu_seconds(self.pid)
        self.x_cpu = cpu_seconds(self.x_pid)
        self.threads = thread_cpu_seconds(self.pid)

    def threads_since(self):
        """The main thread first, then the others that used any CPU."""
        out = []
        for tid, (name, cpu) in sorted(thread_cpu_seconds(self.pid).items()):
            used = round(cpu - self.threads.get(tid, (name, 0.0))[1], 3)
            if tid == self.pid or used > 0:
                out.append({"tid": tid, "name": name, "main": tid == self.pid, "cpu_s": used})
        return out

    def since(self):
        return (time.monotonic() - self.t, cpu_seconds(self.pid) - self.cpu, cpu_seconds(self.x_pid) - self.x_cpu)


def write_all(fd, data, rate):
    view = memoryview(data)
    if not rate:
        while view:
            view = view[os.write(fd, view[:65536]):]
        return
    # A slice every 10 ms; a late slice is made up for by the next ones.
    slice_bytes = max(1, rate // 100)
    start = time.monotonic()
    sent = 0
    while sent < len(data):
        delay = start + sent / rate - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        sent += os.write(fd, view[sent:sent + slice_bytes])


def await_answer(fd, timeout):
    got = b""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], 0.5)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            return None  # the terminal went away
        if not chunk:
            return None
        got += chunk
        m = CPR_ANSWER.search(got)
        if m:
            return "%s;%s" % (m.group(1).decode(), m.group(2).decode())
    return None


def measure(write_fd, read_fd, pid, x_pid, data, rate, out_path):
    time.sleep(SETTLE_S)
    meter = Meter(pid, x_pid)
    time.sleep(IDLE_S)
    idle_s, idle_cpu, idle_x = meter.since()
    meter.mark()
    write_all(write_fd, data, rate)
    os.write(write_fd, CPR_QUERY)
    answer = await_answer(read_fd, ANSWER_TIMEOUT_S)
    wall, cpu, x_cpu = meter.since()
    threads = meter.threads_since()
    result = {
        "terminal": process_name(pid),
        "bytes": len(data),
        "rate": rate,
        "answer": answer,
        "wall_s": round(wall, 3),
        "cpu_s": round(cpu, 3),
        "x_cpu_s": round(x_cpu, 3),
        "idle_s": round(idle_s, 3),
        "idle_cpu_s": round(idle_cpu, 3),
        "idle_x_cpu_s": round(idle_x, 3),
        "peak_kib": peak_kib(pid),
        "threads": threads,
    }
    tmp = out_path + ".tmp"
    with open(tmp, "w") as f:
        json.dump(result, f)
        f.write("\n")
    os.replace(tmp, out_path)


def wait_until_opened(master):
    """Until the far end is open the master reports a hang-up."""
    end = time.monotonic() + OPEN_TIMEOUT_S
    while time.monotonic() < end:
        ready, _, _ = select.select([master], [], [], 0.1)
        if not ready:
            return True
        try:
            os.read(master, 4096)
        except OSError:
            time.sleep(0.05)
    return False


def read_pid(path):
    end = time.monotonic() + OPEN_TIMEOUT_S
    while time.monotonic() < end:
        try:
            with open(path) as f:
                text = f.read().strip()
            if text:
                return int(text)
        except FileNotFoundError:
            pass
        time.sleep(0.05)
    raise SystemExit("window_feed: no pid in %s" % path)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("mode", choices=["pty", "inside"])
    ap.add_argument("--data", required=True)
    ap.add_argument("--rate", type=int, default=0, help="bytes per second, 0 for as fast as taken")
    ap.add_argument("--pid-file")
    ap.add_argument("--x-pid", type=int, required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    with open(args.data, "rb") as f:
        data = f.read()

    if args.mode == "inside":
        tty.setraw(0)
        measure(1, 0, os.getppid(), args.x_pid, data, args.rate, args.out)
        return

    if not args.pid_file:
        ap.error("pty needs --pid-file")
    master, slave = os.openpty()
    tty.setraw(slave)
    print(os.ttyname(slave), flush=True)
    os.close(slave)
    if not wait_until_opened(master):
        raise SystemExit("window_feed: the terminal did not open the pty")
    measure(master, master, read_pid(args.pid_file), args.x_pid, data, args.rate, args.out)
    while True:
        time.sleep(1)


if __name__ == "__main__":
    main()
