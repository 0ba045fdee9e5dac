#!/usr/bin/python3
"""Reads the running dashboard through AT-SPI as a screen reader does, and operates it:
the frame "Ops", the three cards with their states in their names, a press on the
Tailscale card through its action, then that screen's buttons and peer list, Tab
moving the focus to a button a reader can name, and the Umami screen's week as one chart.
Prints what it read; exits 1 with the reason when something is missing.
Usage: read_accessibility.py  (on the session bus whose accessibility bus the app uses)"""
import os
import subprocess
import sys

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from atspi_reader import buttons, fail, frame, named, press, until  # noqa: E402

until('no application "Meshdeck" with a frame "Ops"', frame)


def cards():
    found = [
        (a, n)
        for a, n in buttons()
        if n.startswith(("Tailscale, ✓ Connected, ", "Cloudflare, ! 未配置, ", "Umami, ✓ OK, "))
    ]
    return found if len(found) == 3 else None


# The Tailscale card turns "✓ Connected" once the first poll is in.
cards = until(lambda: "no three cards with their states: %s" % [n for _, n in buttons()], cards)
for _, name in cards:
    print("card:", name)
labels = [n for _, n in named(pyatspi.ROLE_LABEL)]
if "Overview" not in labels:
    fail("no label Overview: %s" % labels)

tailscale = cards[0][0]
action = tailscale.queryAction()
names = [action.getName(i) for i in range(action.nActions)]
if "press" not in [n.lower() for n in names]:
    fail("the card has no press action: %s" % names)
action.doAction([n.lower() for n in names].index("press"))

until('no "‹ Overview" button after the press', lambda: "‹ Overview" in [n for _, n in buttons()])
if "Refresh" not in [n for _, n in buttons()]:
    fail("no Refresh button: %s" % [n for _, n in buttons()])
lists = until("no peer list", lambda: named(pyatspi.ROLE_LIST))
peers, _ = lists[0]
rows = [peers.getChildAtIndex(i) for i in range(peers.childCount)]
for row in rows:
    if row.getRole() != pyatspi.ROLE_LIST_ITEM:
        fail("a list child that is not a list item: %s" % row.getRoleName())
    print("row:", row.name)
build_box = [r.name for r in rows if "build-box" in r.name]
if not build_box or "100.88.14.2" not in build_box[0]:
    fail("no row for build-box with its address: %s" % [r.name for r in rows])
print("rows in all:", peers.queryTable().nRows)
if peers.queryTable().nRows < len(rows):
    fail("the list counts fewer rows than it shows")

subprocess.run(["xdotool", "search", "--name", "^Ops$", "windowfocus", "--sync"], check=True)
subprocess.run(["xdotool", "key", "Tab"], check=True)
focused = until(
    "no focused button after Tab",
    lambda: [n for a, n in buttons() if a.getState().contains(pyatspi.STATE_FOCUSED)],
)
print("focused:", focused[0])


press(until("no ‹ Overview button", lambda: [a for a, n in buttons() if n == "‹ Overview"])[0])
press(until("no Umami card", lambda: [a for a, n in buttons() if n.startswith("Umami, ")])[0])
# The week's chart comes with the first answer; the history strip may be there before it.
charts = until(
    "no week's chart on the Umami screen",
    lambda: [c for c in named(pyatspi.ROLE_CHART) if c[1].startswith("Page views by day: ")]
    and named(pyatspi.ROLE_CHART),
)
# The history strip reads as one element too; it comes first, under the header.
strip = [n for _, n in charts if n.startswith("Last 24 hours: ")]
print("strip:", strip)
if len(strip) != 1:
    fail("the history strip does not read as one element: %r" % [n for _, n in charts])
chart, name = ([c for c in charts if not c[1].startswith("Last 24 hours: ")] or [(None, "")])[0]
print("chart:", name)
print("chart description:", chart.description)
days = name.removeprefix("Page views by day: ").split(", ")
if not name.startswith("Page views by day: ") or len(days) != 7:
    fail("the chart does not read as seven days: %r" % name)
if [d.split(" ")[1] for d in days] != ["311", "402", "256", "298", "512", "180", "128"]:
    fail("the chart's days are not the server's: %r" % name)
if not chart.description.startswith("Visitors by day: ") or "205" not in chart.description:
    fail("the chart's description lacks the visitors: %r" % chart.description)
print("accessibility: all checks passed")
