"""The device end of a pty line, as the end-to-end devices open it."""
import fcntl
import os
import select
import termios
import time
import tty


def open_pty(own=False):
    """Opens a raw pty pair for a device: (master, path of the far end). Our
    copy of the far end is closed, so the master reports a hang-up until the
    terminal opens it. own: the far end becomes this process's controlling
    terminal first (for Wine, below)."""
    master, slave = os.openpty()
    tty.setraw(slave)
    if own:
        take_as_controlling_terminal(slave)
    path = os.ttyname(slave)
    os.close(slave)
    return master, path


def open_device_line(early=None):
    """Opens a pty pair, prints the path of its far end for the terminal to
    open and returns the master once the terminal holds the far end. Until
    then the master reports a hang-up; bytes read meanwhile go to early (a
    bytearray) when one is given."""
    master, path = open_pty(own=bool(os.environ.get("VX_DEVICE_OWNS_TTY")))
    print(path, flush=True)
    while True:
        r, _, _ = select.select([master], [], [], 0.1)
        if not r:
            # No hang-up pending: someone holds the far end open.
            return master
        try:
            chunk = os.read(master, 4096)
            if early is not None:
                early += chunk
        except OSError:
            time.sleep(0.05)


def take_as_controlling_terminal(slave):
    """Makes the far end this process's controlling terminal. Wine's server
    opens a COM port's tty without O_NOCTTY; a tty that is already some
    session's terminal is not adopted by it (it would otherwise take the
    hang-up when the device goes and dump its state)."""
    os.setsid()
    fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
