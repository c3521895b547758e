#!/usr/bin/python3
"""Reads the terminal's window the way a screen reader does: through the
accessibility tree on the AT-SPI bus (on Linux, python3-pyatspi).

    a11y.py screen        the screen's text, 24 lines
    a11y.py caret         the caret as "ROW COL" (1-based)
    a11y.py field NAME    what the status field of that name shows
    a11y.py note          the status note while it shows (else nothing)
    a11y.py extents NAME  where the status field is on the X screen: "X Y W H"
    a11y.py alert         the text of an alert (message box) that is open
    a11y.py labels        the names of the labels that show, one a line
    a11y.py tree          the whole tree, for a look by hand
    a11y.py listen FILE   records what readers are told (text inserted into
                          the screen or a status field, alerts that open, the
                          menu item that takes the focus) as JSON lines into
                          FILE until killed, each with its wall-clock time in
                          ms; prints "listening" when it is.
                          Menus are popups, which are no children of the
                          application: a reader meets their items by focus.

Exit status 0, or 1 when the window or the object is not in the tree.
"""
import json
import signal
import sys
import time

import pyatspi

APP_NAME = "Vexilon64"


def app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        a = desktop.getChildAtIndex(i)
        if a is not None and a.name == APP_NAME:
            return a
    return None


def walk(acc):
    if acc is None:
        return
    yield acc
    for i in range(acc.childCount):
        yield from walk(acc.getChildAtIndex(i))


def find(pred):
    root = app()
    for acc in walk(root):
        try:
            if pred(acc):
                return acc
        except Exception:  # an object that went away meanwhile
            continue
    return None


def text_of(acc):
    t = acc.queryText()
    return t.getText(0, t.characterCount)


def showing(acc):
    return acc.getState().contains(pyatspi.STATE_SHOWING)


def role(acc):
    return acc.getRoleName()


def screen():
    return find(lambda a: role(a) == "terminal")


def field(name):
    return find(lambda a: a.name == name and role(a) in ("label", "notification"))


def die(what):
    print(f"a11y: {what} is not in the accessibility tree", file=sys.stderr)
    sys.exit(1)


def cmd_screen(_):
    s = screen() or die("the screen")
    print(text_of(s))


def cmd_caret(_):
    s = screen() or die("the screen")
    offset = s.queryText().caretOffset
    print(offset // 81 + 1, offset % 81 + 1)


def cmd_field(args):
    f = field(args[0]) or die(f"the field '{args[0]}'")
    if showing(f):
        print(text_of(f))


def cmd_note(_):
    cmd_field(["status note"])


def cmd_extents(args):
    f = field(args[0]) or die(f"the field '{args[0]}'")
    e = f.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    print(e.x, e.y, e.width, e.height)


def alert_text(acc):
    words = [a.name for a in walk(acc) if role(a) == "label" and a.name]
    return " ".join(words)


def cmd_alert(_):
    a = find(lambda a: role(a) == "alert" and showing(a)) or die("an alert")
    print(alert_text(a))


def cmd_labels(_):
    for acc in walk(app() or die("the window")):
        try:
            if role(acc) == "label" and acc.name and showing(acc):
                print(acc.name)
        except Exception:
            continue


def cmd_tree(_):
    def show(acc, depth):
        extra = ""
        try:
            extra = " " + repr(text_of(acc)[:120])
        except Exception:
            pass
        print("  " * depth + f"[{role(acc)}] {acc.name!r}{extra}")
        for i in range(acc.childCount):
            show(acc.getChildAtIndex(i), depth + 1)

    show(app() or die("the window"), 0)


def cmd_listen(args):
    out = open(args[0], "a", buffering=1, encoding="utf-8")

    def record(event):
        try:
            src = event.source
            kind = event.type
            entry = {"event": str(kind), "role": role(src), "name": src.name, "ms": int(time.time() * 1000)}
            if kind.startswith("object:text-changed"):
                entry["offset"] = event.detail1
                entry["text"] = event.any_data
            elif kind.startswith("object:state-changed:focused"):
                if not event.detail1 or "menu" not in role(src):
                    return
            elif role(src) == "alert":
                if kind.startswith("object:state-changed") and not event.detail1:
                    return
                entry["text"] = alert_text(src)
            else:
                return
            out.write(json.dumps(entry, ensure_ascii=False) + "\n")
        except Exception as e:  # the object may be gone already
            out.write(json.dumps({"event": "error", "error": str(e)}) + "\n")

    pyatspi.Registry.registerEventListener(
        record, "object:text-changed:insert", "window:create", "object:state-changed:showing",
        "object:state-changed:focused")
    print("listening", flush=True)
    pyatspi.Registry.start()


COMMANDS = {
    "screen": cmd_screen, "caret": cmd_caret, "field": cmd_field, "note": cmd_note,
    "extents": cmd_extents, "alert": cmd_alert, "labels": cmd_labels, "tree": cmd_tree,
    "listen": cmd_listen,
}

if __name__ == "__main__":
    # A reader of our output that has seen enough (grep -q) is no error.
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    if len(sys.argv) < 2 or sys.argv[1] not in COMMANDS:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    COMMANDS[sys.argv[1]](sys.argv[2:])
