#!/usr/bin/python3
"""Reads the Tailscale screen through AT-SPI while the window reads a stand-in daemon: it
says it reads the daemon's socket and "live"; a patch on the bus takes build-box offline
on screen.
Usage: read_live.py TRIGGER_FILE  (on the session bus whose accessibility bus the app uses)"""
import os
import sys

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from atspi_reader import buttons, frame, named, press, until  # noqa: E402

trigger = sys.argv[1]
until('no application "Meshdeck" with a frame "Ops"', frame)
card = until("no Tailscale card", lambda: [a for a, n in buttons() if n.startswith("Tailscale, ")])
press(card[0])


def labels():
    return [n for _, n in named(pyatspi.ROLE_LABEL)]


until(lambda: "no \"via the daemon's socket\": %s" % labels(),
      lambda: "via the daemon's socket" in labels())
until(lambda: 'no "live" in the footer: %s' % labels(), lambda: "live" in labels())


def build_box():
    return [n for _, n in named(pyatspi.ROLE_LIST_ITEM) if "build-box" in n]


row = until("no row for build-box", build_box)
print("before:", row[0])
open(trigger, "w").close()
after = until(lambda: "build-box did not go offline: %s" % build_box(),
              lambda: [n for n in build_box() if n != row[0]])
print("after:", after[0])
