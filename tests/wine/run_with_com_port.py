#!/usr/bin/env python3
"""Runs a command with pseudo-terminal devices that Wine shows as COM ports.

Each --com NAME gets a pty; the device side takes the pty as its own
controlling terminal (setsid + TIOCSCTTY), or wineserver would adopt it and
hang up with it. The names are mapped under HKLM\\Software\\Wine\\Ports and
wineserver is restarted so Wine picks them up; the command sees them in
VX_TEST_COM_PORTS (comma-separated, in the order given). Each --link NAME
gets one too, mapped the other way Wine knows, a link in the prefix's
dosdevices folder, and is named in VX_TEST_LINKED_COM_PORTS.

The device echoes what it receives, except commands framed STX ... ETX:
  STTY      answers STX speed=.. data=.. parity=n|o|e stop=.. rtscts=0|1 xonxoff=0|1 ETX
            from the pty's termios, i.e. what the port layer set
  SEND n    sends n bytes of a pattern (byte i is (i * 7 + 1) & 0x7f, never STX)
  HANGUP    closes the pty: the port is gone
"""
import argparse
import fcntl
import os
import select
import signal
import subprocess
import sys
import termios
import tty

STX, ETX = 0x02, 0x03

SPEEDS = {getattr(termios, n): int(n[1:]) for n in dir(termios) if n.startswith("B") and n[1:].isdigit()}


def describe(fd):
    iflag, _oflag, cflag, _lflag, _ispeed, ospeed, _cc = termios.tcgetattr(fd)
    size = {termios.CS5: 5, termios.CS6: 6, termios.CS7: 7, termios.CS8: 8}[cflag & termios.CSIZE]
    parity = "n" if not cflag & termios.PARENB else ("o" if cflag & termios.PARODD else "e")
    return "speed=%d data=%d parity=%s stop=%d rtscts=%d xonxoff=%d" % (
        SPEEDS.get(ospeed, 0), size, parity, 2 if cflag & termios.CSTOPB else 1,
        1 if cflag & termios.CRTSCTS else 0, 1 if (iflag & termios.IXON) and (iflag & termios.IXOFF) else 0)


def write_all(fd, data):
    while data:
        n = os.write(fd, data)
        data = data[n:]


def serve(devices):
    """devices: list of (master, slave). Runs until every pty hung up or a signal."""
    live = {m: s for m, s in devices}
    pending = {m: bytearray() for m in live}
    while live:
        ready, _, _ = select.select(list(live), [], [])
        for m in ready:
            try:
                data = os.read(m, 4096)
            except OSError:
                data = b""
            if not data:
                # Nobody holds the port; keep serving the next opener.
                continue
            out = bytearray()
            for b in data:
                buf = pending[m]
                if buf:
                    if b == ETX:
                        command = bytes(buf[1:]).decode("ascii", "replace")
                        buf.clear()
                        if command == "STTY":
                            out += bytes([STX]) + describe(live[m]).encode() + bytes([ETX])
                        elif command.startswith("SEND "):
                            out += bytes(((i * 7 + 1) & 0x7F) or 1 for i in range(int(command[5:])))
                        elif command == "HANGUP":
                            write_all(m, bytes(out))
                            os.close(live.pop(m))
                            os.close(m)
                            out = None
                            break
                    else:
                        buf.append(b)
                elif b == STX:
                    buf.append(b)
                else:
                    out.append(b)
            if out:
                write_all(m, bytes(out))


def make_device():
    master, slave = os.openpty()
    tty.setraw(slave)
    return master, slave


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--com", action="append", required=True)
    ap.add_argument("--link", action="append", default=[])
    ap.add_argument("command", nargs=argparse.REMAINDER)
    args = ap.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not os.environ.get("WINEPREFIX"):
        sys.exit("run_with_com_port.py: set WINEPREFIX; the mapping must not touch ~/.wine")

    children, names = [], []
    for _ in args.com + args.link:
        master, slave = make_device()
        read_end, write_end = os.pipe()
        child = os.fork()
        if child == 0:
            # One controlling terminal per process: each device its own.
            os.close(read_end)
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
            os.write(write_end, b"x")
            os.close(write_end)
            serve([(master, slave)])
            os._exit(0)
        os.close(write_end)
        os.read(read_end, 1)
        os.close(read_end)
        names.append(os.ttyname(slave))
        os.close(slave)
        os.close(master)
        children.append(child)

    links = []
    for com, path in zip(args.link, names[len(args.com):]):
        link = os.path.join(os.environ["WINEPREFIX"], "dosdevices", com.lower())
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(path, link)
        links.append(link)
    for com, path in zip(args.com, names):
        subprocess.run(["wine", "reg", "add", r"HKLM\Software\Wine\Ports", "/v", com, "/t", "REG_SZ", "/d", path,
                        "/f"], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], stderr=subprocess.DEVNULL)
    env = dict(os.environ, VX_TEST_COM_PORTS=",".join(args.com), VX_TEST_LINKED_COM_PORTS=",".join(args.link))
    try:
        code = subprocess.run(command, env=env).returncode
    finally:
        for child in children:
            try:
                os.kill(child, signal.SIGTERM)
            except ProcessLookupError:
                pass
            os.waitpid(child, 0)
        for link in links:
            os.remove(link)
        for com in args.com:
            subprocess.run(["wine", "reg", "delete", r"HKLM\Software\Wine\Ports", "/v", com, "/f"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    sys.exit(code)


if __name__ == "__main__":
    main()
