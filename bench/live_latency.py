#!/usr/bin/python3
"""Patch to painted frame: makes a change of one peer ROUNDS times and times each from the
moment it was sent to the first frame of the window (read off the X server, a crop of its
peer list) that differs from the one before.
  live_latency.py WINDOW_ID CROP ROUNDS socket TRIGGER_FILE
  live_latency.py WINDOW_ID CROP ROUNDS tool OVERRIDE_FILE OFFLINE_DOCUMENT
socket: the stand-in daemon sends a patch when the trigger file is written and appends
the monotonic time it sent it to TRIGGER_FILE.sent; tool: the stand-in tool prints
OFFLINE_DOCUMENT while OVERRIDE_FILE exists, the change made when it is made or removed.
Prints the milliseconds of each round; a frame is read about every 30 ms, so each figure is
at most one read late."""
import hashlib
import os
import shutil
import subprocess
import sys
import time

window, crop, rounds, way = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]


def frame():
    shot = subprocess.run(["import", "-window", window, "-crop", crop, "rgb:-"],
                          capture_output=True, check=True).stdout
    return hashlib.sha1(shot).digest()


def settled():
    """The frame once it holds still for a second (nothing left of the last change)."""
    last, since = frame(), time.monotonic()
    while time.monotonic() - since < 1:
        now = frame()
        if now != last:
            last, since = now, time.monotonic()
    return last


for _ in range(rounds):
    before = settled()
    if way == "socket":
        trigger = sys.argv[5]
        sent_log = trigger + ".sent"
        lines = len(open(sent_log).readlines()) if os.path.exists(sent_log) else 0
        with open(trigger, "a") as f:
            f.write("x")
        while not os.path.exists(sent_log) or len(open(sent_log).readlines()) == lines:
            time.sleep(0.005)
        sent = float(open(sent_log).readlines()[-1].split()[0])
    else:
        override, offline = sys.argv[5], sys.argv[6]
        sent = time.monotonic()
        if os.path.exists(override):
            os.remove(override)
        else:
            shutil.copyfile(offline, override + ".new")
            os.rename(override + ".new", override)
    while frame() == before:
        if time.monotonic() - sent > 15:
            sys.exit("no frame changed within 15 s of the change")
    print("%.0f" % ((time.monotonic() - sent) * 1000), flush=True)
