"""The device end of a pty line, as the end-to-end devices open it."""
import os
import select
import time
import tty


def open_device_line(early=None):
    """Opens a pty pair, prints the path of its far end for the terminal to
    open and returns the master once the terminal holds the far end. Until
    then the master reports a hang-up; bytes read meanwhile go to early (a
    bytearray) when one is given."""
    master, slave = os.openpty()
    tty.setraw(slave)
    print(os.ttyname(slave), flush=True)
    # Closing our copy of the far end lets us see the terminal's open.
    os.close(slave)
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
