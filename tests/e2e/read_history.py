#!/usr/bin/python3
"""Reads the Tailscale screen's history through AT-SPI: the strip as one element telling
of one incident, and the failed run, over, as a list item.
Usage: read_history.py PID  (on the session bus whose accessibility bus the app uses)"""
import os
import sys

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import atspi_reader  # noqa: E402
from atspi_reader import buttons, frame, named, press, until  # noqa: E402

atspi_reader.PID = int(sys.argv[1])
until('no application "Meshdeck" with a frame "Ops"', frame)
card = until("no Tailscale card", lambda: [a for a, n in buttons() if n.startswith("Tailscale, ")])
press(card[0])
strip = until(
    lambda: "no strip telling of one incident: %s" % [n for _, n in named(pyatspi.ROLE_CHART)],
    lambda: [n for _, n in named(pyatspi.ROLE_CHART)
             if n.startswith("Last 24 hours: ") and n.endswith(", 1 incident")],
)
print("strip:", strip[0])
item = until(
    lambda: "no incident over, in a list: %s" % [n for _, n in named(pyatspi.ROLE_LIST_ITEM)],
    lambda: [n for _, n in named(pyatspi.ROLE_LIST_ITEM)
             if n.startswith("× Error · ") and " · since " not in n],
)
print("incident:", item[0])
