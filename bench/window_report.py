#!/usr/bin/env python3
"""The table of scripts/bench_window.sh: medians over the runs of each case,
the window's figures beside xterm's and their ratio.

  window_report.py RESULTS_DIR WORK_DIR XTERM_FONT

RESULTS_DIR holds CASE.TERMINAL.RUN.json as window_feed.py writes them (the
window's with its screen comparison added); WORK_DIR the replay's
CASE.state files and load.start (the load average when the run began).
"""
import json
import os
import statistics
import sys

TERMINALS = ("vexilon64", "xterm")
CASES = {
    "text": "full speed, text lines",
    "full": "full speed, full-screen traffic",
    "rate": "line rate, text lines",
}


def load_runs(results):
    runs = {}
    for name in sorted(os.listdir(results)):
        parts = name.split(".")
        if len(parts) != 4 or parts[3] != "json":
            continue
        case, terminal, _ = parts[:3]
        with open(os.path.join(results, name)) as f:
            runs.setdefault((case, terminal), []).append(json.load(f))
    return runs


def expected_answer(work, case):
    with open(os.path.join(work, case + ".state")) as f:
        state = json.load(f)
    return "%d;%d" % (state["cursorRow"], state["cursorCol"])


def median(rows, fn):
    values = [fn(r) for r in rows]
    return statistics.median(values) if values else float("nan")


def fmt(v, digits):
    return "-" if v is None else "%.*f" % (digits, v)


def line(label, vx, xt, digits=2, ratio=True):
    r = "-"
    if ratio and vx is not None and xt:
        r = "%.2f" % (vx / xt)
    print("  %-34s %11s %11s %9s" % (label, fmt(vx, digits), fmt(xt, digits), r))


def count_line(label, vx, xt):
    print("  %-34s %11s %11s" % (label, vx, xt))


def per_mb(r, key):
    return r[key] / (r["bytes"] / 1e6)


def main_thread_cpu(r):
    return sum(t["cpu_s"] for t in r.get("threads", []) if t["main"])


def share(r, *keys):
    return 100.0 * sum(r[k] for k in keys) / r["wall_s"]


def idle_share(r, *keys):
    return 100.0 * sum(r[k] for k in keys) / r["idle_s"]


def report_case(case, runs, work):
    vx, xt = runs.get((case, "vexilon64"), []), runs.get((case, "xterm"), [])
    rows = vx or xt
    if not rows:
        return
    mb = rows[0]["bytes"] / 1e6
    rate = rows[0]["rate"]
    paced = " at %d bytes/s" % rate if rate else ""
    print("%s, %.1f MB%s   (median of %d runs)" % (CASES[case], mb, paced, max(len(vx), len(xt))))
    print("  %-34s %11s %11s %9s" % ("", "vexilon64", "xterm", "vx/xterm"))

    def both(fn, digits=2, ratio=True, label=""):
        line(label, median(vx, fn) if vx else None, median(xt, fn) if xt else None, digits, ratio)

    both(lambda r: r["wall_s"], 2, label="wall s until worked through")
    if rate:
        both(lambda r: per_mb(r, "cpu_s"), 3, label="CPU s per MB, terminal")
        both(lambda r: per_mb(r, "x_cpu_s"), 3, label="CPU s per MB, X server")
        both(lambda r: per_mb(r, "cpu_s") + per_mb(r, "x_cpu_s"), 3, label="CPU s per MB, terminal + X")
        both(lambda r: share(r, "cpu_s"), 1, label="% of one core, terminal")
        both(lambda r: 100.0 * main_thread_cpu(r) / r["wall_s"], 1, label="  of which its main thread")
        both(lambda r: share(r, "cpu_s", "x_cpu_s"), 1, label="% of one core, terminal + X")
    else:
        both(lambda r: r["cpu_s"], 2, label="CPU s, terminal")
        both(main_thread_cpu, 2, label="  of which its main thread")
        both(lambda r: r["x_cpu_s"], 2, label="CPU s, X server")
        both(lambda r: r["cpu_s"] + r["x_cpu_s"], 2, label="CPU s, terminal + X")
    both(lambda r: r["peak_kib"] / 1024.0, 1, label="peak resident MiB (VmHWM)")

    want = expected_answer(work, case)
    answered = lambda rs: "%d/%d" % (sum(r["answer"] == want for r in rs), len(rs))
    count_line("cursor answer = replay's " + want, answered(vx), answered(xt))
    if vx:
        same = "%d/%d" % (sum(r.get("screen_diff") == "0" for r in vx), len(vx))
        first = "%d/%d" % (sum(r.get("screen_diff_first") == "0" for r in vx), len(vx))
        count_line("final screen = replay's", same, "n/a")
        count_line("  already at the first look", first, "n/a")
    for name, rs in (("vexilon64", vx), ("xterm", xt)):
        walls = " ".join("%.2f" % r["wall_s"] for r in rs)
        cpus = " ".join("%.2f" % r["cpu_s"] for r in rs)
        print("  runs, %-9s wall s: %s; CPU s: %s" % (name, walls, cpus))
    print()


def report_idle(runs):
    vx = [r for (case, t), rs in runs.items() if t == "vexilon64" for r in rs]
    xt = [r for (case, t), rs in runs.items() if t == "xterm" for r in rs]
    print("idle, nothing arriving   (median over the quiet spell before every run)")
    line("% of one core, terminal", median(vx, lambda r: idle_share(r, "idle_cpu_s")),
         median(xt, lambda r: idle_share(r, "idle_cpu_s")), 1, ratio=False)
    line("% of one core, terminal + X", median(vx, lambda r: idle_share(r, "idle_cpu_s", "idle_x_cpu_s")),
         median(xt, lambda r: idle_share(r, "idle_cpu_s", "idle_x_cpu_s")), 1, ratio=False)
    print()


def main():
    results, work, font = sys.argv[1:4]
    runs = load_runs(results)
    with open("/proc/loadavg") as f:
        load_end = " ".join(f.read().split()[:3])
    try:
        with open(os.path.join(work, "load.start")) as f:
            load_start = " ".join(f.read().split()[:3])
    except FileNotFoundError:
        load_start = "?"
    print("vexilon64 against xterm -geometry 80x24 -fa '%s', one Xvfb, taking turns" % font)
    print("machine: %d cores; load average %s at the start, %s at the end" % (os.cpu_count(), load_start, load_end))
    print()
    for case in CASES:
        report_case(case, runs, work)
    report_idle(runs)


if __name__ == "__main__":
    main()
