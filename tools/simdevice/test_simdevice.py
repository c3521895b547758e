#!/usr/bin/env python3
"""Checks of the simulated board: python3 -m unittest discover -s tools/simdevice"""

import os
import pty
import random
import select
import shutil
import subprocess
import sys
import tempfile
import time
import tty
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import board_xmodem  # noqa: E402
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
                d.feed(rng.choice([b"ENQ\r", b"WHERE\r", b"SIZE\r", b"DRAW\r", b"LINES 3\r", b"? 1+\r", b"RUN\r",
                                   b"MOUSE 1006\r", b"LF ON\r", simdevice.F11, simdevice.F12, b"XMODEM RECEIVE\r"]))
            clock.now += rng.random()
            d.tick()
            d.take_output()

    def test_graphics_commands_fit_the_command_limit(self):
        # Every graphics command is DLE ... CR within 250 bytes.
        for cmd in simdevice.draw_demo().split(b"\x10")[1:]:
            self.assertIn(b"\r", cmd)
            self.assertLess(cmd.index(b"\r") + 2, 250)


def pump_pty(transfer, master, seconds=30):
    """Moves bytes between a board transfer and the pty's master end until
    the transfer is done."""
    deadline = time.monotonic() + seconds
    while not transfer.done and time.monotonic() < deadline:
        r, _, _ = select.select([master], [], [], 0.02)
        if r:
            try:
                transfer.feed(os.read(master, 4096))
            except OSError:
                pass
        transfer.tick()


class XmodemAgainstLrzsz(unittest.TestCase):
    """The board's XMODEM against lrzsz, which nobody here wrote."""

    def setUp(self):
        if not (shutil.which("sx") and shutil.which("rx")):
            self.skipTest("lrzsz is not installed")
        self.tmp = tempfile.TemporaryDirectory()
        self.master, slave = pty.openpty()
        tty.setraw(slave)
        self.slave = slave
        self.program = b"".join(b"%d PRINT %d\r\n" % (n, n * 7) for n in range(10, 900, 10))
        self.assertNotEqual(len(self.program) % 128, 0)

    def tearDown(self):
        os.close(self.master)
        os.close(self.slave)
        self.tmp.cleanup()

    def out(self, data):
        os.write(self.master, data)

    def test_receives_from_sx_both_kinds(self):
        src = os.path.join(self.tmp.name, "p.bas")
        with open(src, "wb") as f:
            f.write(self.program)
        for crc in (False, True):
            with self.subTest(crc=crc):
                sx = subprocess.Popen(["sx", "-q", src], stdin=self.slave, stdout=self.slave,
                                      stderr=subprocess.DEVNULL)
                rx = board_xmodem.Receiver(self.out, time.monotonic, crc=crc)
                pump_pty(rx, self.master)
                self.assertEqual(sx.wait(10), 0)
                self.assertTrue(rx.ok, rx.reason)
                self.assertEqual(rx.crc, crc)
                self.assertEqual(rx.text(), self.program)

    def test_sends_to_rx_both_kinds(self):
        for crc in (False, True):
            with self.subTest(crc=crc):
                out = os.path.join(self.tmp.name, "got%d.bas" % crc)
                rx = subprocess.Popen(["rx", "-q", "-b", "-y"] + (["-c"] if crc else []) + [os.path.basename(out)],
                                      cwd=self.tmp.name, stdin=self.slave, stdout=self.slave,
                                      stderr=subprocess.DEVNULL)
                sender = board_xmodem.Sender(self.out, time.monotonic, self.program, crc=True)
                pump_pty(sender, self.master)
                self.assertEqual(rx.wait(10), 0)
                self.assertEqual(sender.crc, crc)
                with open(out, "rb") as f:
                    got = f.read()
                # rx keeps the last block's SUB padding.
                self.assertEqual(got.rstrip(b"\x1a"), self.program)


class FunctionKeys(unittest.TestCase):
    """F11 and F12 answered as a board answers them, with a terminal played
    by the board's own XMODEM on the other side."""

    def test_f12_sends_the_stored_program(self):
        for knows_crc, ask in (("crc", True), ("crc", False), ("checksum", False)):
            with self.subTest(board=knows_crc, ask_crc=ask):
                d, clock = board(echo=False)
                d.program = dict(simdevice.DEMO_PROGRAM)
                d.xmodem = knows_crc
                d.feed(simdevice.F12)
                self.assertEqual(d.take_output(), b"XMODEM SEND\r\n")
                terminal = board_xmodem.Receiver(d.feed, clock, crc=ask)
                for _ in range(200):
                    terminal.feed(d.take_output())
                    if terminal.done:
                        break
                self.assertTrue(terminal.ok, terminal.reason)
                self.assertEqual(terminal.text(), d.program_text())
                self.assertTrue(d.take_output().endswith(b"> "))

    def test_f11_answers_the_can_then_receives_what_the_command_line_brings(self):
        d, clock = board()
        d.feed(simdevice.F11)
        self.assertEqual(d.take_output(), b"XMODEM RECEIVE\r\n")
        d.feed(b"\x18")
        self.assertEqual(d.take_output(), b"\x06")
        d.feed(b"XMODEM RECEIVE\r")
        asked = d.take_output()
        self.assertEqual(asked, b"XMODEM RECEIVE\r\nC")
        program = b"10 PRINT \"HI\"\r20 GR \"LINE 0 0 9 9\"\r"
        terminal = board_xmodem.Sender(d.feed, clock, program, crc=True)
        terminal.feed(b"C")
        shown = b""
        for _ in range(50):
            shown = d.take_output()
            terminal.feed(shown)
            if terminal.done:
                break
        self.assertTrue(terminal.ok, terminal.reason)
        # After the EOT's ACK, what the board says, then its prompt.
        self.assertEqual(shown, b"\x06received 128 bytes (CRC), 2 program lines\r\n> ")
        d.feed(b"LIST\r")
        listed = d.take_output()
        self.assertTrue(listed.endswith(b'10 PRINT "HI"\r\n20 GR "LINE 0 0 9 9"\r\n> '))
        d.feed(b"RUN\r")
        self.assertIn(b"\x10LINE 0 0 9 9\r", d.take_output())

    def test_a_board_without_xmodem_leaves_the_keys_unanswered(self):
        d, _ = board()
        d.xmodem = None
        d.feed(simdevice.F11 + simdevice.F12)
        self.assertEqual(d.take_output(), b"")

    def test_a_checksum_only_board_ignores_c(self):
        d, clock = board(echo=False)
        d.program = {10: "END"}
        d.xmodem = "checksum"
        d.feed(simdevice.F12)
        d.take_output()
        d.feed(b"C")
        self.assertEqual(d.take_output(), b"")
        d.feed(b"\x15")
        self.assertEqual(d.take_output()[:1], b"\x01")


class BoardModes(unittest.TestCase):
    def test_run_draws_the_demo_program(self):
        d, _ = board(echo=False)
        d.program = dict(simdevice.DEMO_PROGRAM)
        d.feed(b"RUN\r")
        out = d.take_output()
        self.assertEqual(out.count(b"\x10"), sum(1 for _, s in simdevice.DEMO_PROGRAM if s.startswith("GR")))
        self.assertIn(b"\x10FILL 320 280\r", out)
        self.assertIn(b"A HOUSE, DRAWN BY RUN\r\n", out)

    def test_bare_lf_mode(self):
        d, _ = board(echo=False)
        d.feed(b"LF ON\r? 1\r")
        # The Enter's own CR LF went before the mode changed.
        self.assertEqual(d.take_output(), b"\r\nlines now end with LF\n> \n1\n> ")
        d.feed(b"LF OFF\r? 2\r")
        self.assertEqual(d.take_output(), b"\nlines now end with CR LF\r\n> \r\n2\r\n> ")

    def test_mouse_modes_ask_and_show_clicks(self):
        cases = [
            ("1000", b"\x1b[M" + bytes([32, 32 + 10, 32 + 5]), "button 1 pressed at column 10, row 5"),
            ("9", b"\x1b[M" + bytes([33, 32 + 1, 32 + 24]), "button 2 pressed at column 1, row 24"),
            ("1006", b"\x1b[<0;80;24M", "button 1 pressed at column 80, row 24"),
            ("1006", b"\x1b[<0;3;4m", "released at column 3, row 4"),
            ("1015", b"\x1b[32;7;8M", "button 1 pressed at column 7, row 8"),
        ]
        for mode, report, shown in cases:
            with self.subTest(mode=mode, shown=shown):
                d, _ = board(echo=False)
                d.feed(b"MOUSE " + mode.encode() + b"\r")
                self.assertIn(simdevice.MOUSE_MODES[mode], d.take_output())
                d.feed(report)
                self.assertEqual(d.take_output(), ("mouse %s: %s\r\n" % (mode, shown)).encode())
        d, _ = board(echo=False)
        d.feed(b"\x1b[<0;3;4M")  # no mode: swallowed
        self.assertEqual(d.take_output(), b"")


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
