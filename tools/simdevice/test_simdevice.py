#!/usr/bin/env python3
"""Checks of the simulated board: python3 -m unittest discover -s tools/simdevice"""

import os
import random
import select
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import simdevice  # noqa: E402


class FakeClock:
    def __init__(self):
        self.now = 100.0

    def __call__(self):
        return self.now


def board(echo=True):
    clock = FakeClock()
    d = simdevice.Device(echo=echo, clock=clock)
    return d, clock


class LineEditing(unittest.TestCase):
    def test_echo_backspace_and_answer(self):
        d, _ = board()
        d.feed(b"PRX\x08INT 2+2\r")
        self.assertEqual(d.take_output(), b"PRX\b \bINT 2+2\r\n4\r\n> ")

    def test_quiet_echo_still_answers(self):
        d, _ = board(echo=False)
        d.feed(b"? 7*6\r")
        self.assertEqual(d.take_output(), b"\r\n42\r\n> ")

    def test_unknown_line_gets_an_error_and_a_new_prompt(self):
        d, _ = board(echo=False)
        d.feed(b"FROB 1\r\n")  # CR LF is one Enter
        self.assertEqual(d.take_output(), b"\r\nError: unknown command\r\n> ")
        d.feed(b"PRINT 1/0\rPRINT (((\r")
        self.assertEqual(d.take_output(), b"\r\nError: division by zero\r\n> \r\nError: syntax\r\n> ")

    def test_key_sequences_and_mouse_reports_are_swallowed(self):
        d, _ = board()
        d.feed(b"a\x1b[A\x1bOP\x1b[M !!\x1b[<0;5;5Mb\x1b[15~\xb3\x01\r")
        self.assertEqual(d.take_output(), b"ab\r\nError: unknown command\r\n> ")

    def test_program_lines_are_kept_and_listed(self):
        d, _ = board(echo=False)
        d.feed(b"20 PRINT 2\r10 PRINT 1\r30 X\r30\rLIST\r")
        self.assertEqual(d.take_output(), b"\r\n> " * 4 + b"\r\n10 PRINT 1\r\n20 PRINT 2\r\n> ")
        d.feed(b"NEW\rLIST\r")
        self.assertEqual(d.take_output(), b"\r\n> \r\n> ")

    def test_ctrl_c_abandons_the_line(self):
        d, _ = board(echo=False)
        d.feed(b"PRINT 1\x03PRINT 2\r")
        self.assertEqual(d.take_output(), b"^C\r\n> \r\n2\r\n> ")


class Queries(unittest.TestCase):
    def test_enq_reports_the_ack(self):
        d, clock = board(echo=False)
        d.feed(b"ENQ\r")
        self.assertEqual(d.take_output(), b"\r\n\x05")
        clock.now += 0.02
        d.feed(b"\x06")
        self.assertEqual(d.take_output(), b"ACK received after 20 ms\r\n> ")

    def test_enq_without_ack_times_out_and_keeps_typed_bytes(self):
        d, clock = board(echo=False)
        d.feed(b"ENQ\r")
        d.take_output()
        d.feed(b"? 1\r")
        clock.now += 0.5
        d.tick()
        self.assertEqual(d.take_output(), b"")
        clock.now += 0.6
        d.tick()
        self.assertEqual(d.take_output(), b"no ACK within 1000 ms\r\n> \r\n1\r\n> ")

    def test_where_and_size_answers_in_the_same_read(self):
        d, _ = board(echo=False)
        d.feed(b"WHERE\r\x1b[5;1R")
        self.assertEqual(d.take_output(), b"\r\n\x1b[6ncursor at row 5, column 1\r\n> ")
        d.feed(b"size\r640, 384\r")
        self.assertEqual(d.take_output(), b"\r\n\x10?\rgraphics layer 640 x 384 pixels\r\n> ")

    def test_many_queries_in_one_read(self):
        d, _ = board(echo=False)
        d.feed(b"ENQ\r\x06" * 3000)
        self.assertEqual(d.take_output().count(b"ACK received"), 3000)


class Robustness(unittest.TestCase):
    def test_random_bytes_never_raise(self):
        rng = random.Random(64)
        d, clock = board()
        for _ in range(3000):
            d.feed(bytes(rng.randrange(256) for _ in range(rng.randrange(1, 40))))
            if rng.random() < 0.3:
                d.feed(rng.choice([b"ENQ\r", b"WHERE\r", b"SIZE\r", b"DRAW\r", b"LINES 3\r", b"? 1+\r"]))
            clock.now += rng.random()
            d.tick()
            d.take_output()

    def test_graphics_commands_fit_the_command_limit(self):
        # Every graphics command is DLE ... CR within 250 bytes.
        for cmd in simdevice.draw_demo().split(b"\x10")[1:]:
            self.assertIn(b"\r", cmd)
            self.assertLess(cmd.index(b"\r") + 2, 250)


class OnAPty(unittest.TestCase):
    def test_banner_echo_and_record(self):
        with tempfile.TemporaryDirectory() as tmp:
            record = os.path.join(tmp, "rx.log")
            link = os.path.join(tmp, "board")
            proc = subprocess.Popen(
                [sys.executable, simdevice.__file__, "--link", link, "--record", record, "--exit-after", "20"],
                stdout=subprocess.PIPE, text=True)
            try:
                self.assertEqual(proc.stdout.readline().strip(), link)
                fd = os.open(link, os.O_RDWR | os.O_NOCTTY)
                got = read_until(fd, b"> ")
                self.assertIn(b"simulated BASIC board", got)
                os.write(fd, b"PRINT 1+1\r")
                self.assertTrue(read_until(fd, b"2\r\n> ").endswith(b"2\r\n> "))
                os.close(fd)
                time.sleep(0.2)
                with open(record) as f:
                    lines = f.read().splitlines()
                self.assertTrue(lines[0].startswith("# ") and lines[0].endswith(" connect"))
                received = bytes.fromhex(" ".join(l.split(" ", 1)[1] for l in lines if not l.startswith("#")))
                self.assertEqual(received, b"PRINT 1+1\r")
                self.assertTrue(lines[-1].endswith(" hangup"))
            finally:
                proc.terminate()
                proc.wait(5)
                proc.stdout.close()
            self.assertFalse(os.path.lexists(link))


def read_until(fd, end, timeout=5.0):
    data = b""
    deadline = time.monotonic() + timeout
    while not data.endswith(end) and time.monotonic() < deadline:
        r, _, _ = select.select([fd], [], [], 0.1)
        if r:
            data += os.read(fd, 4096)
    return data


if __name__ == "__main__":
    unittest.main()
