#!/usr/bin/env python3
"""A stand-in for the `tailscale` command that keeps its state between calls, in the JSON
file named by FAKE_TAILSCALE_STATE: the backend state, the peers, the exit node in use, LAN
access, the accounts and whether the caller is the daemon's operator. It answers what the
dashboard runs (status --json, set, switch, up, down, ping, exit-node suggest, debug prefs)
the way the real tool words it, and appends each call to the state's "log" file."""
import json
import os
import sys

path = os.environ["FAKE_TAILSCALE_STATE"]
state = json.load(open(path))
args = sys.argv[1:]
if state.get("log"):
    with open(state["log"], "a") as log:
        log.write(" ".join(args) + "\n")


def save():
    with open(path + ".new", "w") as f:
        json.dump(state, f)
    os.replace(path + ".new", path)


def denied():
    sys.stderr.write("Access denied: prefs write access denied\n\nUse 'sudo tailscale %s'.\n"
                     "To not require root, use 'sudo tailscale set --operator=$USER' once.\n"
                     % " ".join(args))
    sys.exit(1)


def status():
    running = state["backend"] == "Running"
    peers = {}
    for p in state["peers"] if running else []:
        peer = {"ID": p["id"], "PublicKey": "nodekey:" + p["id"], "HostName": p["name"],
                "DNSName": p["name"] + ".tail1234.ts.net.", "OS": "linux",
                "TailscaleIPs": [p["ip"]], "Online": p.get("online", True),
                "ExitNode": p["ip"] == state.get("exit", ""),
                "ExitNodeOption": p.get("exit_option", False)}
        if p.get("country"):
            peer["Location"] = {"Country": p["country"], "CountryCode": p["country"][:2].upper(),
                                "City": p.get("city", ""), "CityCode": "X", "Priority": 100}
        peers["nodekey:" + p["id"]] = peer
    current = next(a for a in state["accounts"] if a["id"] == state["account"])
    print(json.dumps({"Version": "1.90.0", "BackendState": state["backend"],
                      "TailscaleIPs": ["100.100.1.1"],
                      "Self": {"ID": "self", "HostName": "desk", "DNSName": "desk.tail1234.ts.net.",
                               "OS": "linux", "TailscaleIPs": ["100.100.1.1"], "Online": running},
                      "CurrentTailnet": {"Name": current["tailnet"], "MagicDNSSuffix": "tail1234.ts.net"},
                      "Peer": peers or None}))


def changes():
    if not state.get("operator", True):
        denied()


if args[:2] == ["status", "--json"]:
    status()
elif args[:1] == ["set"]:
    changes()
    for a in args[1:]:
        name, _, value = a.partition("=")
        if name == "--exit-node":
            if value and not any(p["ip"] == value for p in state["peers"]):
                sys.stderr.write('invalid value "%s" for --exit-node; must be IP or unique node name\n' % value)
                sys.exit(1)
            state["exit"] = value
        elif name == "--exit-node-allow-lan-access":
            state["lan"] = value == "true"
    save()
elif args == ["switch", "--list"]:
    print("ID    Tailnet      Account")
    for a in state["accounts"]:
        print("%-4s  %-11s  %s%s" % (a["id"], a["tailnet"], a["login"],
                                      "*" if a["id"] == state["account"] else ""))
elif args[:2] == ["switch", "--"] and len(args) == 3:
    changes()
    state["account"] = args[2]
    save()
    print('Switching to account "%s"' % args[2])
elif args == ["up"]:
    changes()
    state["backend"] = "Running"
    save()
elif args == ["down"]:
    changes()
    state["backend"] = "Stopped"
    save()
elif args[:6] == ["ping", "-c", "1", "--timeout", "5s", "--"] and len(args) == 7:
    peer = next((p for p in state["peers"] if p["ip"] == args[6]), None)
    # A peer's "ping" says how its ping ends otherwise: "killed" by a signal, or in the
    # words of tools before 1.26 ("old").
    if peer and peer.get("ping") == "killed":
        os.kill(os.getpid(), 9)
    if peer and peer.get("ping") == "old":
        print("timeout waiting for ping reply")
        sys.exit(1)
    if not peer or not peer.get("online", True):
        print('ping "%s" timed out' % args[6], flush=True)  # 5 s before the end, as the tool does
        sys.stderr.write("no reply\n")
        sys.exit(1)
    via = "DERP(%s)" % peer["relay"] if peer.get("relay") else "203.0.113.5:41641"
    print("pong from %s (%s) via %s in %s" % (peer["name"], peer["ip"], via, peer.get("latency", "23ms")))
elif args == ["exit-node", "suggest"]:
    if state.get("suggest"):
        name = state["suggest"] + ".tail1234.ts.net."
        print("Suggested exit node: %s\nTo accept this suggestion, use `tailscale set --exit-node=%s`." % (name, name))
    else:
        print("No exit node suggestion is available.")
elif args == ["debug", "prefs"]:
    print(json.dumps({"ExitNodeAllowLANAccess": state.get("lan", False),
                      "WantRunning": state["backend"] == "Running"}, indent=2))
else:
    sys.stderr.write("unknown command: %s\n" % " ".join(args))
    sys.exit(2)
