#!/usr/bin/python3
"""Acts on the tailnet through the running dashboard's window, as its user does (xdotool's
keys and clicks on X11), and checks what a screen reader is told (AT-SPI) and what the
stand-in `tailscale` was asked (its log): an exit node chosen from its menu by typing into
the menu's filter, a ping with Ctrl+P on a focused row, then Disconnect.
Usage: read_actions.py CALLS_LOG  (on the session bus whose accessibility bus the app uses)"""
import os
import subprocess
import sys

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from atspi_reader import fail, frame, until, walk  # noqa: E402

log = sys.argv[1]


def xdo(*args):
    subprocess.run(["xdotool", *args], check=True)


def calls():
    return open(log).read().splitlines() if os.path.exists(log) else []


def element(name, roles=None):
    f = frame()
    for acc in walk(f) if f else []:
        if acc.name == name and (roles is None or acc.getRole() in roles):
            return acc
    return None


def click(acc):
    box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    xdo("mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2), "click", "1")


until('no application "Meshdeck" with a frame "Ops"', frame)
window = subprocess.run(["xdotool", "search", "--sync", "--name", "^Ops$"], check=True,
                        capture_output=True, text=True).stdout.split()[0]
xdo("windowfocus", "--sync", window)
xdo("key", "--clearmodifiers", "ctrl+1")

# The exit node: a button with a popup menu, whose menu has a filter and check items.
button = until('no "Exit node: none" button', lambda: element("Exit node: none"))
# Qt's bridge tells a button with a menu as a push button of the role named "button menu",
# with an action that shows its menu (as Qt's own buttons with menus do).
actions = [button.queryAction().getName(i) for i in range(button.queryAction().nActions)]
if button.getRole() != pyatspi.ROLE_PUSH_BUTTON or button.getLocalizedRoleName() != "button menu" \
        or "ShowMenu" not in actions:
    fail("the exit node's control is no button with a menu: %s %s %s"
         % (button.getRoleName(), button.getLocalizedRoleName(), actions))
click(button)
menu = until("no menu opened", lambda: next(
    (a for a in walk(frame()) if a.getRole() == pyatspi.ROLE_POPUP_MENU), None))
kids = [menu.getChildAtIndex(i) for i in range(menu.childCount)]
if kids[0].getRole() != pyatspi.ROLE_TEXT:
    fail("the long menu has no filter field: %s" % [k.getRoleName() for k in kids])
none = next(k for k in kids if k.name == "None")
if not none.getState().contains(pyatspi.STATE_CHECKED):
    fail("None is not checked while no exit node is in use")
xdo("type", "--delay", "40", "gothen")
until("the filter did not narrow the menu", lambda: len(
    [k for k in walk(menu) if k.getRole() in (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM)]) == 6)
xdo("key", "Down", "Down", "Return")  # from "None", the choice in use, past "Allow LAN access"
until('the button did not turn "Exit node: se-got-wg-000": %s' % calls()[-3:],
      lambda: element("Exit node: se-got-wg-000"))
if "set --exit-node=100.90.0.1" not in calls():
    fail("the tool was not asked to use the node: %s" % calls())
print("exit node chosen:", [c for c in calls() if c.startswith("set")])

# A ping from the focused row, its answer part of the row's name.
xdo("key", "--clearmodifiers", "ctrl+f")
xdo("type", "--delay", "40", "build")
xdo("key", "Down", "ctrl+p")
row = until("no row told its ping", lambda: next(
    (a for a in walk(frame()) if a.getRole() == pyatspi.ROLE_LIST_ITEM and "relay fra · 87 ms" in a.name), None))
print("pinged:", row.name)
if "ping -c 1 --timeout 5s -- 100.88.14.2" not in calls():
    fail("no ping asked: %s" % calls())

click(until('no "Disconnect" button', lambda: element("Disconnect")))
until('no "Connect" button after Disconnect', lambda: element("Connect"))
if "down" not in calls():
    fail("the tool was not asked to go down: %s" % calls())
print("disconnected")
