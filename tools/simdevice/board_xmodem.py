"""The simulated board's own XMODEM, both directions, 128-byte blocks with
the 8-bit checksum or CRC-16 (XMODEM-CRC), written from the protocol's
description for the demo board. Both sides are byte-driven: feed() takes
what the terminal sent, tick() lets time-outs act, the output goes to
send(), and done is set with ok and a reason once the transfer is over.

Standard library only.
"""

SOH, EOT, ACK, NAK, CAN, SUB = 0x01, 0x04, 0x06, 0x15, 0x18, 0x1A
CRC_ASK = ord("C")
DATA = 128

REPLY_TIMEOUT = 3.0  # a block or an answer
IN_BLOCK_TIMEOUT = 1.0
MAX_TRIES = 10
CRC_ASKS = 3  # 'C' this often before a receiver falls back to NAK


def crc16(data):
    """CRC-16/XMODEM: polynomial 0x1021, start 0."""
    crc = 0
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


def block(number, data, crc):
    """One block; data is padded with SUB to 128 bytes."""
    data = bytes(data).ljust(DATA, bytes([SUB]))
    head = bytes([SOH, number & 0xFF, 255 - (number & 0xFF)]) + data
    if crc:
        c = crc16(data)
        return head + bytes([c >> 8, c & 0xFF])
    return head + bytes([sum(data) & 0xFF])


class Transfer:
    def __init__(self, send, clock):
        self.send = send
        self.clock = clock
        self.done = False
        self.ok = False
        self.reason = ""
        self.deadline = clock() + REPLY_TIMEOUT
        self.last_can = False

    def finish(self, ok, reason):
        self.done, self.ok, self.reason = True, ok, reason

    def feed(self, data):
        for b in data:
            if self.done:
                return
            self.byte(b)

    def cancelled(self, b):
        """Two CANs in a row stop the transfer."""
        second = b == CAN and self.last_can
        self.last_can = b == CAN
        return second


class Receiver(Transfer):
    """The board receives: asks with 'C' (when it knows CRC) or NAK,
    acknowledges good blocks, keeps the data."""

    def __init__(self, send, clock, crc=True, ack_eot=True):
        super().__init__(send, clock)
        self.crc = crc
        self.ack_eot = ack_eot  # off: the ACK of the EOT is lost on the way
        self.asks = 0
        self.data = bytearray()
        self.expected = 1
        self.errors = 0
        self.frame = bytearray()
        self.started = False  # a first block came: the kind is settled
        self.ask()

    def frame_size(self):
        return 133 if self.crc else 132

    def ask(self):
        if not self.started and self.crc and self.asks >= CRC_ASKS:
            self.crc = False  # the sender does not know 'C'
        self.asks += 1
        self.send(bytes([CRC_ASK if self.crc and not self.started else NAK]))
        self.frame.clear()
        self.deadline = self.clock() + REPLY_TIMEOUT

    def byte(self, b):
        if self.frame:
            self.frame.append(b)
            self.deadline = self.clock() + IN_BLOCK_TIMEOUT
            if len(self.frame) == self.frame_size():
                self.block_complete()
            return
        if self.cancelled(b):
            self.finish(False, "cancelled by the terminal")
        elif b == SOH:
            self.frame.append(b)
            self.deadline = self.clock() + IN_BLOCK_TIMEOUT
        elif b == EOT:
            if self.ack_eot:
                self.send(bytes([ACK]))
            self.finish(True, "")

    def block_complete(self):
        f = bytes(self.frame)
        self.frame.clear()
        data = f[3:3 + DATA]
        if self.crc:
            good = crc16(data) == (f[131] << 8 | f[132])
        else:
            good = sum(data) & 0xFF == f[131]
        good = good and f[1] == 255 - f[2]
        if good and f[1] == self.expected & 0xFF:
            self.started = True
            self.data += data
            self.expected += 1
            self.errors = 0
            self.send(bytes([ACK]))
            self.deadline = self.clock() + REPLY_TIMEOUT
        elif good and f[1] == (self.expected - 1) & 0xFF:
            self.send(bytes([ACK]))  # a repeat: our ACK was lost
            self.deadline = self.clock() + REPLY_TIMEOUT
        else:
            self.error()

    def error(self):
        self.errors += 1
        if self.errors >= MAX_TRIES:
            self.send(bytes([CAN, CAN]))
            self.finish(False, "too many errors")
        else:
            self.ask()

    def tick(self):
        if not self.done and self.clock() >= self.deadline:
            self.error()

    def text(self):
        """The data without the padding of its last block."""
        data = bytes(self.data)
        last = (len(data) - 1) // DATA * DATA if data else 0
        return data[:last] + data[last:].rstrip(b"\x00\x1a")


class Sender(Transfer):
    """The board sends data: waits for NAK (checksum) or 'C' (CRC, when it
    knows it), sends the blocks padded with SUB, resends on NAK, ends with
    EOT."""

    def __init__(self, send, clock, data, crc=True):
        super().__init__(send, clock)
        self.knows_crc = crc
        self.crc = False
        self.blocks = [bytes(data[i:i + DATA]) for i in range(0, len(data), DATA)]
        self.next = 0
        self.started = False
        self.eot_sent = False
        self.tries = 0
        self.deadline = clock() + REPLY_TIMEOUT * MAX_TRIES  # the terminal's first ask

    def byte(self, b):
        if self.cancelled(b):
            self.finish(False, "cancelled by the terminal")
            return
        if not self.started:
            if b == NAK or (b == CRC_ASK and self.knows_crc):
                self.crc = b == CRC_ASK
                self.started = True
                self.put()
            return
        if b == ACK:
            if self.eot_sent:
                self.finish(True, "")
                return
            self.next += 1
            self.tries = 0
            self.put()
        elif b == NAK:
            self.put()

    def put(self):
        self.tries += 1
        if self.tries > MAX_TRIES:
            self.send(bytes([CAN, CAN]))
            self.finish(False, "too many errors")
            return
        if self.next < len(self.blocks):
            self.send(block(self.next + 1, self.blocks[self.next], self.crc))
        else:
            self.eot_sent = True
            self.send(bytes([EOT]))
        self.deadline = self.clock() + REPLY_TIMEOUT * 2

    def tick(self):
        if self.done or self.clock() < self.deadline:
            return
        if not self.started:
            self.finish(False, "no answer from the terminal")
        else:
            self.put()
