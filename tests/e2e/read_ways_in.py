#!/usr/bin/python3
"""Reads the ways in through the running dashboard as a screen reader does (AT-SPI) while
its user drives it with the keyboard (xdotool on X11): the overview's "Ways in" line, the
map's rows after Ctrl+4, and the overview again after Escape.
Usage: read_ways_in.py [SCREENSHOT.png]  (on the session bus whose accessibility bus the
app uses; given a file, the map is drawn into it at 1280x900)"""
import os
import subprocess
import sys

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from atspi_reader import fail, frame, named, until, walk  # noqa: E402

LINE = "Ways in · 5 hostnames · 1 broken"
# The map's rows as a reader hears them, worst first then by name: the hostname, its
# chain's links in order (the broken one marked), then what is wrong. The tunnels' rows run
# zone → record → tunnel → rule → origin, down to build-box by its MagicDNS name; the
# websites' domains are in no zone of the account, so their rows hold their views only.
ROWS = [
    "tunnel-2.site-0000.example.com, site-0000.example.com, CNAME proxied, × tunnel-0002, "
    "http://build-box.tail4c2d9.ts.net:8002, build-box, tunnel tunnel-0002 is down",
    "guide.example.com, 180 views",
    "notes.example.com, 420 views",
    "shop.example.com, 17 views",
    "tunnel-0.site-0000.example.com, site-0000.example.com, CNAME proxied, tunnel-0000, "
    "http://build-box.tail4c2d9.ts.net:8000, build-box",
]


def xdo(*args):
    return subprocess.run(["xdotool", *args], check=True, capture_output=True, text=True).stdout


def line():
    f = frame()
    return next((a.name for a in walk(f) if a.name.startswith("Ways in ·")), None) if f else None


def rows():
    """The names of the map's rows, in order; [] with no list on show."""
    lists = named(pyatspi.ROLE_LIST)
    if not lists:
        return []
    items = [lists[0][0].getChildAtIndex(i) for i in range(lists[0][0].childCount)]
    return [i.name for i in items if i is not None]


until('no application "Meshdeck" with a frame "Ops"', frame)
window = xdo("search", "--sync", "--name", "^Ops$").split()[0]
xdo("windowsize", "--sync", window, "1280", "900")
xdo("windowfocus", "--sync", window)

until(lambda: "the overview's line is not %r: %r" % (LINE, line()), lambda: line() == LINE, 30)
print("overview:", LINE)

xdo("key", "--clearmodifiers", "ctrl+4")
read = until(lambda: "the map's rows are not as expected: %s" % rows(),
             lambda: rows() == ROWS and ROWS, 30)
for name in read:
    print("row:", name)

if len(sys.argv) > 1:
    subprocess.run(["import", "-window", window, sys.argv[1]], check=True)
    print("screenshot:", sys.argv[1])

xdo("key", "Escape")
until("Escape did not go back to the overview", lambda: line() == LINE and not rows())
print("back to the overview")
