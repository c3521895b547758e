#!/usr/bin/env python3
"""A simulated BASIC board on a pseudo-terminal, to try Vexilon64 without
hardware and to drive it in end-to-end tests.

    simdevice.py [--link PATH] [--record FILE] [--quiet-echo] [--exit-after SECONDS]
                 [--pace BYTES_PER_SECOND] [--checksum-only] [--no-xmodem] [--empty]
                 [--lose-eot-ack]

It opens a pty pair and prints the path the terminal should open (the pty's
slave end, or PATH when --link makes a symlink to it) as one line on stdout.
Whenever a program opens that path the board "resets": it sends its banner
and the ready prompt "> ". It then behaves like a BASIC prompt:

  - printable characters are echoed (not with --quiet-echo); Backspace (8)
    and DEL (127) erase the last one; Ctrl+C abandons the line;
  - Enter (CR, LF or CR LF) runs the line; a line that starts with a number
    is stored as a program line; anything it does not understand gets
    "Error: unknown command" and a new prompt;
  - escape sequences sent by keys are swallowed; mouse reports are shown
    while a MOUSE mode is on;
  - F11 (ESC [23~) and F12 (ESC [24~) are answered the way a board with
    XMODEM answers them: F11 shows the command line "XMODEM RECEIVE",
    answers the terminal's CAN with ACK and then runs the command line the
    terminal sends; F12 shows "XMODEM SEND" and sends the stored program.
    Its XMODEM (board_xmodem.py) speaks checksum and CRC blocks
    (--checksum-only: checksum only; --no-xmodem: F11 and F12 go
    unanswered).

It starts with a drawing program stored (--empty: none); a received program
replaces it; RUN runs it. Commands (any case): HELP, COLORS, REGION, DRAW,
ENQ, WHERE, SIZE, CLS, LINES n, PRINT expr (or ? expr), LIST, NEW, RUN,
XMODEM SEND, XMODEM RECEIVE, LF ON/OFF, MOUSE mode. See HELP_TEXT below.
--pace sends at most that many bytes a second, as a board's line would
(11520 for 115200 baud).

--record FILE appends what the terminal sent, one record per read:

    <ms> <hex bytes>         e.g.  1532 48 49 0d

<ms> is milliseconds since the device started (an integer), the bytes are
two lower-case hex digits each, separated by single spaces. Lines starting
with "#" are events, "# <ms> connect" and "# <ms> hangup". The file is
flushed after every line, so a test can read it while the device runs.

--exit-after SECONDS ends the device after that time. SIGTERM and SIGINT end
it too; the --link symlink is removed on the way out.

Standard library only. Odd input bytes never end the device.
"""

import argparse
import ast
import errno
import operator
import os
import pty
import re
import select
import signal
import sys
import termios
import time
import tty

import board_xmodem

ENQ = 0x05
ACK = 0x06
BS = 0x08
LF = 0x0A
CR = 0x0D
CTRL_C = 0x03
DLE = 0x10
ESC = 0x1B
DEL = 0x7F

PROMPT = b"> "
BANNER = b"\r\nVexilon64 simulated BASIC board\r\nType HELP for the commands.\r\n"
MAX_LINE = 250
QUERY_TIMEOUT = 1.0
MAX_QUERY_BYTES = 65536

HELP_TEXT = [
    "HELP        this list (F11 sends this board a program, F12 fetches it)",
    "COLORS      coloured text placed with SGR and CUP",
    "REGION      lines scrolling inside a scroll region",
    "DRAW        a drawing made of DLE graphics commands",
    "ENQ         sends ENQ and reports whether ACK came back",
    "WHERE       asks for the cursor position (ESC [ 6 n)",
    "SIZE        asks for the graphics size (DLE ? CR)",
    "CLS         clears the screen",
    "LINES n     prints n numbered lines",
    "PRINT expr  prints a number or a \"string\" (also: ? expr)",
    "LIST, NEW   shows or forgets the stored program lines",
    "RUN         runs the stored program (GR \"cmd\" draws a graphics command)",
    "XMODEM SEND / XMODEM RECEIVE   the program to or from the terminal",
    "LF ON, OFF  ends lines with a bare LF (the terminal's \"LF also",
    "            returns the carriage\" puts them right), or with CR LF",
    "MOUSE m     asks for mouse reports: 9, 1000, 1006, 1015 or OFF;",
    "            clicks are then shown",
]

# What the board holds at start: a drawing made by RUN.
DEMO_PROGRAM = [
    (10, 'REM A HOUSE, DRAWN BY RUN'),
    (20, 'CLS'),
    (30, 'GR "CLEAR 0 0 639 383"'),
    (40, 'GR "INK 255 200 0 2"'),
    (50, 'GR "ARC 460 30 540 110 0 180"'),
    (60, 'GR "ARC 460 30 540 110 180 0"'),
    (70, 'GR "FILL 500 70"'),
    (80, 'GR "INK 0 160 0 3"'),
    (90, 'GR "LINE 0 330 639 330"'),
    (100, 'GR "INK 200 120 40 1"'),
    (110, 'GR "MOVETO 220 220"'),
    (120, 'GR "DRAWTO 420 220"'),
    (130, 'GR "DRAWTO 420 329"'),
    (140, 'GR "DRAWTO 220 329"'),
    (150, 'GR "DRAWTO 220 220"'),
    (160, 'GR "FILL 320 280"'),
    (170, 'GR "INK 255 60 60 2"'),
    (180, 'GR "LINE 210 222 320 150"'),
    (190, 'GR "LINE 320 150 430 222"'),
    (200, 'GR "LINE 210 222 430 222"'),
    (210, 'PRINT "A HOUSE, DRAWN BY RUN"'),
]

MOUSE_MODES = {"9": b"\x1b[?9h", "1000": b"\x1b[?1000h", "1006": b"\x1b[?1000h\x1b[?1006h",
               "1015": b"\x1b[?1000h\x1b[?1015h"}
MOUSE_OFF = b"\x1b[?9l\x1b[?1000l\x1b[?1006l\x1b[?1015l"
F11, F12 = b"\x1b[23~", b"\x1b[24~"
CAN = 0x18
CAN_WAIT = 3.0  # after F11, how long the board waits for the terminal's CAN


def csi(*params, final):
    return ESC.to_bytes(1, "big") + b"[" + ";".join(str(p) for p in params).encode() + final.encode()


def cup(row, col):
    return csi(row, col, final="H")


def sgr(*codes):
    return csi(*codes, final="m")


def gfx(command):
    """One graphics command: DLE, the text, CR."""
    return bytes([DLE]) + command.encode() + bytes([CR])


COLOUR_NAMES = ["black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"]


def colour_table(top, left):
    """The eight colours as normal and dim text and as backgrounds, with a
    line of styles below; 11 rows high, 38 columns wide."""
    out = bytearray()
    out += cup(top, left) + sgr(0, 1) + b"colour    normal  dim     background" + sgr(0)
    for i, name in enumerate(COLOUR_NAMES):
        row = top + 1 + i
        out += cup(row, left) + sgr(0, 30 + i if i else 37) + name.encode().ljust(10)
        out += cup(row, left + 10) + sgr(0, 30 + i) + (sgr(47) if i == 0 else b"") + b"Normal" + sgr(0)
        out += cup(row, left + 18) + sgr(0, 2, 30 + i) + (sgr(47) if i == 0 else b"") + b"Dim" + sgr(0)
        out += cup(row, left + 26) + sgr(0, 40 + i, 34 if i == 7 else 37) + b"  colour  " + sgr(0)
    row = top + 10
    out += cup(row, left) + sgr(1) + b"bold" + sgr(0) + b"  " + sgr(4) + b"underline" + sgr(0)
    out += b"  " + sgr(7) + b"reverse" + sgr(0) + b"  " + sgr(1, 4, 33) + b"all" + sgr(0)
    return bytes(out)


def colours_demo():
    return b"\x1b[2J" + colour_table(2, 3) + cup(14, 1)


def region_demo():
    out = bytearray(b"\x1b[2J")
    out += cup(1, 1) + sgr(1) + b"Scroll region demo: rows 4 to 12 scroll, the rest stays." + sgr(0)
    out += cup(3, 1) + sgr(36) + b"-" * 30 + b" above the region " + b"-" * 30 + sgr(0)
    out += cup(13, 1) + sgr(36) + b"-" * 30 + b" below the region " + b"-" * 30 + sgr(0)
    out += csi(4, 12, final="r")  # the region; the cursor goes home
    out += cup(12, 1)
    for i in range(1, 21):
        out += b"\r\n" + sgr(31 + i % 6) + b"scrolling line %d" % i + sgr(0)
    out += csi(final="r") + cup(14, 1)
    return bytes(out)


def drawing(x0=0, y0=0):
    """A house under a sun and stars, made of graphics commands only, in a
    300 x 300 pixel square whose top left corner is (x0, y0)."""

    def p(x, y):
        return "%d %d" % (x0 + x, y0 + y)

    cmds = [
        "INK 255 255 255 1",
        "PLOT " + p(20, 20), "PLOT " + p(60, 45), "PLOT " + p(110, 15), "PLOT " + p(150, 60),
        "PLOT " + p(40, 90), "PLOT " + p(275, 150),
        # the sun: two half arcs make the circle, filled with the same ink
        "INK 255 200 0 2",
        "ARC %s %s 0 180" % (p(200, 20), p(270, 90)),
        "ARC %s %s 180 0" % (p(200, 20), p(270, 90)),
        "FILL " + p(235, 55),
        # the ground
        "INK 0 160 0 3",
        "LINE %s %s" % (p(0, 280), p(299, 280)),
        # the walls, outlined and filled
        "INK 200 120 40 1",
        "MOVETO " + p(60, 170), "DRAWTO " + p(220, 170), "DRAWTO " + p(220, 279),
        "DRAWTO " + p(60, 279), "DRAWTO " + p(60, 170),
        "FILL " + p(140, 230),
        # the roof
        "INK 255 60 60 2",
        "LINE %s %s" % (p(50, 172), p(140, 110)),
        "LINE %s %s" % (p(140, 110), p(230, 172)),
        "LINE %s %s" % (p(50, 172), p(230, 172)),
        # a window and a door
        "INK 255 255 0 1",
        "MOVETO " + p(80, 190), "DRAWTO " + p(120, 190), "DRAWTO " + p(120, 225),
        "DRAWTO " + p(80, 225), "DRAWTO " + p(80, 190), "FILL " + p(100, 207),
        "INK 90 50 20 1",
        "MOVETO " + p(160, 215), "DRAWTO " + p(195, 215), "DRAWTO " + p(195, 279),
        "DRAWTO " + p(160, 279), "DRAWTO " + p(160, 215), "FILL " + p(177, 247),
    ]
    return b"".join(gfx(c) + b"\n" for c in cmds)


def draw_demo():
    return (b"\x1b[2J" + gfx("CLEAR 0 0 639 383") + b"\n" + cup(1, 1) +
            b"DRAW: graphics commands over the text" + drawing(170, 40) + cup(22, 1))


_OPS = {
    ast.Add: operator.add, ast.Sub: operator.sub, ast.Mult: operator.mul,
    ast.Div: operator.truediv, ast.Mod: operator.mod, ast.FloorDiv: operator.floordiv,
}


def evaluate(expr):
    """Numbers, + - * / // % and parentheses; nothing else."""

    def ev(node):
        if isinstance(node, ast.Expression):
            return ev(node.body)
        if isinstance(node, ast.Constant) and isinstance(node.value, (int, float)) and not isinstance(node.value, bool):
            return node.value
        if isinstance(node, ast.BinOp) and type(node.op) in _OPS:
            return _OPS[type(node.op)](ev(node.left), ev(node.right))
        if isinstance(node, ast.UnaryOp) and isinstance(node.op, (ast.USub, ast.UAdd)):
            v = ev(node.operand)
            return -v if isinstance(node.op, ast.USub) else v
        raise ValueError("syntax")

    return ev(ast.parse(expr.strip(), mode="eval"))


def format_number(v):
    if isinstance(v, float):
        if v.is_integer() and abs(v) < 1e15:
            return str(int(v))
        return "%.9g" % v
    return str(v)


class Query:
    """A question sent to the terminal, waiting for its answer."""

    def __init__(self, kind, deadline, started):
        self.kind = kind
        self.deadline = deadline
        self.started = started
        self.buf = bytearray()

    def add(self, data):
        # Whatever floods in while waiting is kept only up to a bound.
        self.buf += data[:max(0, MAX_QUERY_BYTES - len(self.buf))]

    def answer(self):
        """The answer if it is complete, else None."""
        if self.kind == "ENQ":
            return b"\x06" if ACK in self.buf else None
        if self.kind == "WHERE":
            m = re.search(rb"\x1b\[(\d+);(\d+)R", self.buf)
            return m if m else None
        if self.kind == "SIZE":
            m = re.search(rb"(-?\d+), (-?\d+)\r", self.buf)
            return m if m else None
        return None

    def leftover(self, match):
        """The bytes that were not part of the answer (typed meanwhile)."""
        if self.kind == "ENQ":
            i = self.buf.index(ACK)
            return bytes(self.buf[:i] + self.buf[i + 1:])
        return bytes(self.buf[:match.start()] + self.buf[match.end():])


class Device:
    """The board's behaviour, without any file descriptors: bytes in through
    feed(), bytes out through take_output()."""

    def __init__(self, echo=True, clock=time.monotonic, program=None, xmodem="crc"):
        self.echo = echo
        self.clock = clock
        self.line = bytearray()
        self.program = dict(program or {})
        self.xmodem = xmodem  # "crc" (checksum too), "checksum", or None
        self.lose_eot_ack = False
        self.transfer = None
        self.can_deadline = None  # after F11: waiting for the CAN
        self.bare_lf = False
        self.mouse = None
        self.x10 = None  # an X10 mouse report's raw bytes so far
        self.out = bytearray()
        self.query = None
        self.esc = None  # None, or the escape sequence collected so far
        self.skip = 0  # raw bytes still to drop (X10 mouse report)
        self.after_cr = False

    # -- output --
    def send(self, data):
        self.out += data.replace(b"\r\n", b"\n") if self.bare_lf else data

    def send_raw(self, data):
        self.out += data

    def say(self, text):
        self.send(text.encode("latin-1", "replace") + b"\r\n")

    def take_output(self):
        data = bytes(self.out)
        self.out.clear()
        return data

    # -- events --
    def connected(self):
        self.line.clear()
        self.transfer = None
        self.can_deadline = None
        self.query = None
        self.esc = None
        self.skip = 0
        self.send(BANNER + PROMPT)

    def feed(self, data):
        pending = bytes(data)
        while pending:
            if self.transfer is not None:
                self.transfer.feed(pending)
                pending = b""
                self.check_transfer()
                continue
            if self.can_deadline is not None:
                # The terminal answers F11's command line with CAN first.
                i = pending.find(bytes([CAN]))
                if i < 0:
                    return
                self.can_deadline = None
                self.send_raw(bytes([board_xmodem.ACK]))
                pending = pending[i + 1:]
                continue
            if self.query is not None:
                self.query.add(pending)
                pending = self.check_query()
                continue
            for i, b in enumerate(pending):
                self.key(b)
                if self.query is not None:
                    # A command just asked the terminal something: the rest
                    # of this read may already hold the answer.
                    pending = pending[i + 1:]
                    break
            else:
                pending = b""

    def tick(self):
        if self.transfer is not None:
            self.transfer.tick()
            self.check_transfer()
        if self.can_deadline is not None and self.clock() >= self.can_deadline:
            self.can_deadline = None
            self.send(PROMPT)
        if self.query is not None and self.clock() >= self.query.deadline:
            self.feed(self.finish_query(None))

    # -- the line editor --
    def key(self, b):
        if self.skip:
            self.skip -= 1
            if self.x10 is not None:
                self.x10.append(b)
                if not self.skip:
                    x, self.x10 = bytes(self.x10), None
                    self.report_mouse(x[0] - 32, x[1] - 32, x[2] - 32, True)
            return
        if self.esc is not None:
            self.escape_byte(b)
            return
        was_cr, self.after_cr = self.after_cr, False
        if b == ESC:
            self.esc = bytearray([b])
        elif b == CR:
            self.after_cr = True
            self.enter()
        elif b == LF:
            if not was_cr:
                self.enter()
        elif b in (BS, DEL):
            if self.line:
                self.line.pop()
                if self.echo:
                    self.send(b"\b \b")
        elif b == CTRL_C:
            self.line.clear()
            self.send(b"^C\r\n" + PROMPT)
        elif 0x20 <= b < 0x7F:
            if len(self.line) < MAX_LINE:
                self.line.append(b)
                if self.echo:
                    self.send(bytes([b]))
        # every other byte (controls, 0x80..0xFF, ACK out of turn) is ignored

    def escape_byte(self, b):
        self.esc.append(b)
        seq = self.esc
        if len(seq) == 2:
            if b not in (ord("["), ord("O")):
                self.esc = None  # ESC x: two bytes, done
            return
        if seq[1] == ord("O") or 0x40 <= b <= 0x7E or len(seq) > 32:
            self.esc = None
            if seq == b"\x1b[M":
                # X10 mouse report: three raw bytes follow.
                self.skip = 3
                if self.mouse:
                    self.x10 = bytearray()
                return
            self.sequence(bytes(seq))

    def sequence(self, seq):
        """A whole escape sequence from the terminal: a key or a mouse report."""
        if seq in (F11, F12) and self.xmodem and not self.line:
            self.send(b"XMODEM RECEIVE\r\n" if seq == F11 else b"XMODEM SEND\r\n")
            if seq == F11:
                self.can_deadline = self.clock() + CAN_WAIT
            else:
                self.start_send()
            return
        m = re.fullmatch(rb"\x1b\[<(\d+);(\d+);(\d+)([Mm])", seq) or re.fullmatch(rb"\x1b\[(\d+);(\d+);(\d+)(M)", seq)
        if m and self.mouse:
            b = int(m.group(1)) - (0 if seq[2:3] == b"<" else 32)
            self.report_mouse(b, int(m.group(2)), int(m.group(3)), m.group(4) == b"M")

    def report_mouse(self, button, col, row, pressed):
        if not self.mouse:
            return
        what = "released" if not pressed or (button & 3) == 3 else "button %d pressed" % ((button & 3) + 1)
        self.say("mouse %s: %s at column %d, row %d" % (self.mouse, what, col, row))

    def enter(self):
        text = self.line.decode("latin-1")
        self.line.clear()
        self.send(b"\r\n")
        try:
            self.run(text)
        except Exception as e:  # the board never dies on a line
            self.say("Error: %s" % e.__class__.__name__)
        if self.query is None and self.transfer is None:
            self.send(PROMPT)

    # -- commands --
    def run(self, text):
        stripped = text.strip()
        if not stripped:
            return
        m = re.match(r"(\d+)\s*(.*)$", stripped)
        if m:
            number = int(m.group(1))
            if m.group(2):
                self.program[number] = m.group(2)
            else:
                self.program.pop(number, None)
            return
        word, _, arg = stripped.partition(" ")
        word = word.upper()
        if word.startswith("?"):
            word, arg = "PRINT", stripped[1:]
        handler = self.COMMANDS.get(word)
        if handler is None:
            self.say("Error: unknown command")
            return
        handler(self, arg.strip())

    def cmd_help(self, _):
        for line in HELP_TEXT:
            self.say(line)

    def cmd_colors(self, _):
        self.send(colours_demo())

    def cmd_region(self, _):
        self.send(region_demo())

    def cmd_draw(self, _):
        self.send(draw_demo())

    def cmd_cls(self, _):
        self.send(b"\x1b[2J\x1b[H")

    def cmd_lines(self, arg):
        try:
            n = int(arg or "24")
        except ValueError:
            self.say("Error: LINES needs a number")
            return
        for i in range(1, max(0, min(n, 100000)) + 1):
            self.say("line %d of %d: the quick brown fox jumps over the lazy dog" % (i, n))

    def cmd_print(self, arg):
        if len(arg) >= 2 and arg[0] == '"' and arg.endswith('"'):
            self.say(arg[1:-1])
            return
        try:
            self.say(format_number(evaluate(arg)))
        except ZeroDivisionError:
            self.say("Error: division by zero")
        except Exception:
            self.say("Error: syntax")

    def cmd_list(self, _):
        for number in sorted(self.program):
            self.say("%d %s" % (number, self.program[number]))

    def cmd_new(self, _):
        self.program.clear()

    def program_text(self):
        return b"".join(b"%d %s\r\n" % (n, self.program[n].encode("latin-1", "replace"))
                        for n in sorted(self.program))

    def cmd_run(self, _):
        for number in sorted(self.program):
            statement = self.program[number].strip()
            word = statement.split(" ", 1)[0].upper()
            if word == "END":
                break
            if word == "REM":
                continue
            if word == "GR":
                arg = statement[2:].strip()
                self.send(gfx(arg[1:-1] if len(arg) >= 2 and arg[0] == arg[-1] == '"' else arg) + b"\n")
                continue
            self.run(statement)

    def cmd_xmodem(self, arg):
        what = arg.upper()
        if not self.xmodem:
            self.say("Error: this board has no XMODEM")
        elif what == "SEND":
            self.start_send()
        elif what == "RECEIVE":
            self.transfer = board_xmodem.Receiver(self.send_raw, self.clock, crc=self.xmodem == "crc",
                                                  ack_eot=not self.lose_eot_ack)
        else:
            self.say("Error: XMODEM SEND or XMODEM RECEIVE")

    def start_send(self):
        self.transfer = board_xmodem.Sender(self.send_raw, self.clock, self.program_text(), crc=self.xmodem == "crc")

    def check_transfer(self):
        t = self.transfer
        if t is None or not t.done:
            return
        self.transfer = None
        if not t.ok:
            self.say("XMODEM stopped: %s" % t.reason)
        elif isinstance(t, board_xmodem.Receiver):
            text = t.text().decode("latin-1")
            lines = [m.groups() for m in (re.match(r"\s*(\d+)\s?(.*)$", l) for l in re.split(r"\r\n|\r|\n", text)) if m]
            self.program = {int(n): body for n, body in lines if body}
            self.say("received %d bytes (%s), %d program lines" %
                     (len(t.data), "CRC" if t.crc else "checksum", len(self.program)))
        else:
            self.say("sent %d bytes (%s)" % (len(self.program_text()), "CRC" if t.crc else "checksum"))
        self.send(PROMPT)

    def cmd_lf(self, arg):
        if arg.upper() not in ("ON", "OFF"):
            self.say("Error: LF ON or LF OFF")
            return
        self.bare_lf = arg.upper() == "ON"
        self.say("lines now end with " + ("LF" if self.bare_lf else "CR LF"))

    def cmd_mouse(self, arg):
        mode = arg.upper()
        if mode == "OFF":
            self.mouse = None
            self.send(MOUSE_OFF)
            self.say("mouse reports off")
        elif mode in MOUSE_MODES:
            self.mouse = mode
            self.send(MOUSE_OFF + MOUSE_MODES[mode])
            self.say("mouse mode %s: click the screen" % mode)
        else:
            self.say("Error: MOUSE 9, 1000, 1006, 1015 or OFF")

    def ask(self, kind, question):
        now = self.clock()
        self.query = Query(kind, now + QUERY_TIMEOUT, now)
        self.send(question)

    def cmd_enq(self, _):
        self.ask("ENQ", bytes([ENQ]))

    def cmd_where(self, _):
        self.ask("WHERE", b"\x1b[6n")

    def cmd_size(self, _):
        self.ask("SIZE", gfx("?"))

    def check_query(self):
        """Finishes the query once its answer is complete; returns the bytes
        that still need the line editor."""
        match = self.query.answer()
        return self.finish_query(match) if match is not None else b""

    def finish_query(self, match):
        q = self.query
        self.query = None
        waited = round((self.clock() - q.started) * 1000)
        if q.kind == "ENQ":
            self.say("ACK received after %d ms" % waited if match else
                     "no ACK within %d ms" % int(QUERY_TIMEOUT * 1000))
        elif q.kind == "WHERE":
            self.say("cursor at row %s, column %s" % (match.group(1).decode(), match.group(2).decode())
                     if match else "no cursor position report")
        elif q.kind == "SIZE":
            self.say("graphics layer %s x %s pixels" % (match.group(1).decode(), match.group(2).decode())
                     if match else "no size reply")
        self.send(PROMPT)
        return q.leftover(match) if match else bytes(q.buf)

    COMMANDS = {
        "HELP": cmd_help, "COLORS": cmd_colors, "COLOURS": cmd_colors, "REGION": cmd_region,
        "DRAW": cmd_draw, "CLS": cmd_cls, "LINES": cmd_lines, "PRINT": cmd_print, "LIST": cmd_list,
        "NEW": cmd_new, "ENQ": cmd_enq, "WHERE": cmd_where, "SIZE": cmd_size, "RUN": cmd_run,
        "XMODEM": cmd_xmodem, "LF": cmd_lf, "MOUSE": cmd_mouse,
    }


class Recorder:
    def __init__(self, path, start):
        self.file = open(path, "a", encoding="ascii") if path else None
        self.start = start

    def ms(self):
        return int((time.monotonic() - self.start) * 1000)

    def data(self, data):
        if self.file:
            self.file.write("%d %s\n" % (self.ms(), " ".join("%02x" % b for b in data)))
            self.file.flush()

    def event(self, what):
        if self.file:
            self.file.write("# %d %s\n" % (self.ms(), what))
            self.file.flush()


def make_link(link, target):
    if os.path.lexists(link) and not os.path.islink(link):
        raise SystemExit("simdevice: %s exists and is not a symlink" % link)
    tmp = link + ".tmp%d" % os.getpid()
    os.symlink(target, tmp)
    os.replace(tmp, link)


def hung_up(master):
    """True while no program has the slave end open."""
    p = select.poll()
    p.register(master, select.POLLIN)
    return any(ev & select.POLLHUP for _, ev in p.poll(0))


def serve(master, device, recorder, deadline, pace=0):
    connected = False
    allowance, paced_at = 0.0, time.monotonic()
    while deadline is None or time.monotonic() < deadline:
        if hung_up(master):
            if connected:
                connected = False
                recorder.event("hangup")
                device.query = None
            time.sleep(0.05)
            continue
        if not connected:
            connected = True
            recorder.event("connect")
            device.connected()
        pending = bool(device.out)
        try:
            readable, writable, _ = select.select([master], [master] if pending else [], [], 0.005 if pace and pending else 0.05)
        except InterruptedError:
            continue
        if readable:
            try:
                data = os.read(master, 4096)
            except (BlockingIOError, InterruptedError):
                data = b""
            except OSError as e:
                if e.errno != errno.EIO:
                    raise
                data = b""  # the other side went away; the next poll says so
            if data:
                recorder.data(data)
                device.feed(data)
        device.tick()
        limit = 4096
        if pace:
            # A board's line: at most pace bytes a second, in small bursts.
            now = time.monotonic()
            allowance = min(allowance + (now - paced_at) * pace, max(pace / 50, 1))
            paced_at = now
            limit = int(allowance)
        if device.out and (writable or not pending) and limit > 0:
            try:
                n = os.write(master, bytes(device.out[:limit]))
                allowance -= n if pace else 0
                del device.out[:n]
            except (BlockingIOError, InterruptedError):
                pass
            except OSError as e:
                if e.errno != errno.EIO:
                    raise


def main(argv=None):
    ap = argparse.ArgumentParser(description="A simulated BASIC board on a pseudo-terminal.")
    ap.add_argument("--link", metavar="PATH", help="make PATH a symlink to the pty and print it")
    ap.add_argument("--record", metavar="FILE", help="append every read from the terminal to FILE")
    ap.add_argument("--quiet-echo", action="store_true", help="do not echo typed characters")
    ap.add_argument("--exit-after", metavar="SECONDS", type=float, help="end after this many seconds")
    ap.add_argument("--pace", metavar="BYTES_PER_SECOND", type=int, default=0,
                    help="send at most this many bytes a second (11520: a 115200 baud line)")
    ap.add_argument("--checksum-only", action="store_true", help="XMODEM with the checksum only, no CRC")
    ap.add_argument("--no-xmodem", action="store_true", help="no XMODEM: F11 and F12 go unanswered")
    ap.add_argument("--empty", action="store_true", help="start with no program stored")
    ap.add_argument("--lose-eot-ack", action="store_true",
                    help="the ACK of a received EOT is lost on the way; only the prompt answers it")
    args = ap.parse_args(argv)

    start = time.monotonic()
    master, slave = pty.openpty()
    slave_path = os.ttyname(slave)
    tty.setraw(slave, termios.TCSANOW)
    os.close(slave)  # opened by the terminal; a hang-up then shows who is there
    os.set_blocking(master, False)

    path = slave_path
    if args.link:
        make_link(args.link, slave_path)
        path = args.link

    def stop(signum, frame):
        raise SystemExit(0)

    signal.signal(signal.SIGTERM, stop)
    recorder = Recorder(args.record, start)
    device = Device(echo=not args.quiet_echo, program=None if args.empty else dict(DEMO_PROGRAM),
                    xmodem=None if args.no_xmodem else "checksum" if args.checksum_only else "crc")
    device.lose_eot_ack = args.lose_eot_ack
    print(path, flush=True)
    deadline = start + args.exit_after if args.exit_after is not None else None
    try:
        serve(master, device, recorder, deadline, args.pace)
    except KeyboardInterrupt:
        pass
    finally:
        if args.link and os.path.islink(args.link):
            os.unlink(args.link)
    return 0


if __name__ == "__main__":
    sys.exit(main())
