#!/usr/bin/python3
"""Reads several Umami websites through the running dashboard as a screen reader does
(AT-SPI) while its user drives it with the keyboard (xdotool on X11): the card's sums, the
list of websites most views first, a website's own screen, and back.
Usage: read_sites.py  (on the session bus whose accessibility bus the app uses)"""
import os
import subprocess
import sys

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from atspi_reader import buttons, fail, frame, named, until  # noqa: E402


def xdo(*args):
    subprocess.run(["xdotool", *args], check=True)


until('no application "Meshdeck" with a frame "Ops"', frame)
window = subprocess.run(["xdotool", "search", "--sync", "--name", "^Ops$"], check=True,
                        capture_output=True, text=True).stdout.split()[0]
xdo("windowfocus", "--sync", window)

card = until(lambda: "no Umami card with the sums: %s" % [n for _, n in buttons()], lambda: next(
    (n for _, n in buttons() if n.startswith("Umami, ✓ OK, Today 617 views · 9 active, 3 websites")), None))
print("card:", card)

xdo("key", "--clearmodifiers", "ctrl+3")


def rows():
    lists = named(pyatspi.ROLE_LIST)
    if not lists:
        return None
    items = [lists[0][0].getChildAtIndex(i) for i in range(lists[0][0].childCount)]
    names = [i.name for i in items if i is not None]
    return names if len(names) == 3 else None


names = until("no list of three websites", rows)
for name in names:
    print("row:", name)
if not (names[0].startswith("Field Notes, notes.example.com, 420 today") and
        names[1].startswith("Field Guide") and names[2].startswith("Old Shop")):
    fail("the websites are not most views first: %s" % names)
if "+11 % vs the week before" not in names[0]:
    fail("no comparison with the week before: %s" % names[0])

xdo("key", "--clearmodifiers", "ctrl+f")
xdo("key", "Down", "Return")  # the first row, opened
until('no "‹ Websites" after Enter on a row', lambda: "‹ Websites" in [n for _, n in buttons()])
labels = until("no referrers and countries on the website's screen", lambda: (lambda l: l if {
    "Referrers", "Countries", "China", "(direct)"} <= set(l) else None)([n for _, n in named(pyatspi.ROLE_LABEL)]))
print("website screen:", [n for n in labels if n in ("Field Notes", "Referrers", "Countries", "China", "(direct)")])
xdo("key", "Escape")
until("Escape did not go back to the websites", lambda: "‹ Websites" not in [n for _, n in buttons()] and rows())
print("back to the list")
