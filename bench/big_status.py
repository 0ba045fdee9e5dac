#!/usr/bin/env python3
"""Writes a `tailscale status --json` document of a large tailnet, 500 peers, for the
benchmarks.   big_status.py OUTPUT_FILE"""
import json, sys
peers = {}
for i in range(500):
    key = "nodekey:%064x" % i
    peers[key] = {"ID": "n%05dCNTRL" % i, "PublicKey": key, "HostName": "host-%03d" % i,
                  "DNSName": "host-%03d.tail4c2d9.ts.net." % i, "OS": ["linux", "macOS", "windows", "android"][i % 4],
                  "UserID": 8123456789012345, "TailscaleIPs": ["100.64.%d.%d" % (i // 250, i % 250 + 1), "fd7a:115c:a1e0::%x" % i],
                  "Relay": "fra", "RxBytes": i * 1000, "TxBytes": i * 900, "LastSeen": "2024-11-02T09:12:00Z",
                  "Online": i % 3 != 0, "ExitNode": False, "ExitNodeOption": i % 40 == 0, "Active": i % 5 == 0}
doc = {"Version": "1.76.6", "BackendState": "Running", "TailscaleIPs": ["100.101.22.7"],
       "Self": {"HostName": "ops-laptop", "DNSName": "ops-laptop.tail4c2d9.ts.net.", "OS": "linux", "Online": True},
       "MagicDNSSuffix": "tail4c2d9.ts.net", "CurrentTailnet": {"Name": "ops@example.com"}, "Peer": peers}
json.dump(doc, open(sys.argv[1], "w"))
