"""What the end-to-end readers share: the running dashboard's frame "Ops" through AT-SPI,
as a screen reader finds it, and waiting for what should come."""
import sys
import time

import pyatspi
from gi.repository import GLib


def fail(why):
    print("FAIL: " + why, file=sys.stderr)
    sys.exit(1)


def until(what, probe, seconds=10):
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            found = probe()
        except GLib.GError:  # read while the screen changed: an element went away
            found = None
        if found:
            return found
        time.sleep(0.1)
    fail(what() if callable(what) else what)


def walk(acc):
    yield acc
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


# Set to read one process's application when several have been listed (one killed
# outright may still be).
PID = None


def app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        a = desktop.getChildAtIndex(i)
        if a is not None and a.name == "Meshdeck" and PID in (None, a.get_process_id()):
            return a
    return None


def frame():
    a = app()
    if a is None:
        return None
    for i in range(a.childCount):
        f = a.getChildAtIndex(i)
        if f is not None and f.getRole() == pyatspi.ROLE_FRAME and f.name == "Ops":
            return f
    return None


def named(role):
    f = frame()
    return [(acc, acc.name) for acc in walk(f) if acc.getRole() == role] if f else []


def buttons():
    return named(pyatspi.ROLE_PUSH_BUTTON)


def press(acc):
    action = acc.queryAction()
    names = [action.getName(i).lower() for i in range(action.nActions)]
    action.doAction(names.index("press"))
