#!/usr/bin/env python3
"""Writes a `tailscale status --json` document of a large tailnet for the benchmarks and
the scale runs, its peers shaped as the daemon writes them (every member of a PeerStatus,
most of which the program does not read): 500 peers by default, about 1.4 KB each.
ROUND moves the traffic counters and handshake of every fifth peer (the active ones), as
the daemon's document changes between two polls of a busy node.
   big_status.py OUTPUT_FILE [PEERS] [ROUND]"""
import json
import sys

PEERS = int(sys.argv[2]) if len(sys.argv) > 2 else 500
ROUND = int(sys.argv[3]) if len(sys.argv) > 3 else 0
CITIES = [("Sweden", "SE", "Gothenburg", "GOT"), ("Germany", "DE", "Frankfurt", "FRA"),
          ("Japan", "JP", "Tokyo", "TYO"), ("United States", "US", "Chicago", "CHI")]


def peer(i):
    key = "nodekey:%064x" % i
    moved = ROUND if i % 5 == 0 else 0
    p = {
        "ID": "n%05dCNTRL" % i, "NodeID": 100000 + i, "PublicKey": key,
        "HostName": "host-%05d" % i, "DNSName": "host-%05d.tail4c2d9.ts.net." % i,
        "OS": ["linux", "macOS", "windows", "android"][i % 4], "UserID": 8123456789012345,
        "TailscaleIPs": ["100.%d.%d.%d" % (64 + i // 65000, i // 250 % 250, i % 250 + 1),
                         "fd7a:115c:a1e0::%x" % i],
        "AllowedIPs": ["100.%d.%d.%d/32" % (64 + i // 65000, i // 250 % 250, i % 250 + 1),
                       "fd7a:115c:a1e0::%x/128" % i],
        "Addrs": ["192.0.2.%d:41641" % (i % 250), "[2001:db8::%x]:41641" % i],
        "CurAddr": "192.0.2.%d:41641" % (i % 250) if i % 5 == 0 else "",
        "Relay": ["fra", "ams", "sin", "nyc"][i % 4], "PeerRelay": "",
        "RxBytes": i * 1000 + moved * 4096, "TxBytes": i * 900 + moved * 1500,
        "Created": "2023-09-30T11:02:44.118261Z", "LastWrite": "2024-11-02T09:15:40.77881234Z",
        "LastSeen": "2024-11-02T09:12:00Z",
        "LastHandshake": "2024-11-02T09:%02d:58.01Z" % (14 + moved % 40),
        "Online": i % 3 != 0, "ExitNode": False, "ExitNodeOption": i % 40 == 0,
        "Active": i % 5 == 0,
        "PeerAPIURL": ["http://100.64.%d.%d:53112" % (i // 250 % 250, i % 250 + 1)],
        "TaildropTarget": 0, "NoFileSharingReason": "",
        "Capabilities": ["https://tailscale.com/cap/is-admin", "https://tailscale.com/cap/ssh"],
        "CapMap": {"https://tailscale.com/cap/is-admin": None, "https://tailscale.com/cap/ssh": None},
        "InNetworkMap": True, "InMagicSock": True, "InEngine": True,
        "KeyExpiry": "2099-%02d-%02dT11:02:44Z" % (1 + i % 12, 1 + i % 28),
    }
    if i % 40 == 0:
        country, code, city, city_code = CITIES[i // 40 % len(CITIES)]
        p["Location"] = {"Country": country, "CountryCode": code, "City": city,
                         "CityCode": city_code, "Priority": 100}
    return key, p


doc = {"Version": "1.76.6", "TUN": True, "BackendState": "Running", "HaveNodeKey": True,
       "AuthURL": "", "TailscaleIPs": ["100.101.22.7", "fd7a:115c:a1e0::ad01:1607"],
       "Self": {"ID": "nSelf", "HostName": "ops-laptop", "DNSName": "ops-laptop.tail4c2d9.ts.net.",
                "OS": "linux", "Online": True, "TailscaleIPs": ["100.101.22.7"],
                "KeyExpiry": "2099-08-10T08:42:17Z"},
       "Health": None, "MagicDNSSuffix": "tail4c2d9.ts.net",
       "CurrentTailnet": {"Name": "ops@example.com", "MagicDNSSuffix": "tail4c2d9.ts.net",
                          "MagicDNSEnabled": True},
       "CertDomains": ["ops-laptop.tail4c2d9.ts.net"],
       "Peer": dict(peer(i) for i in range(PEERS)),
       "User": {"8123456789012345": {"ID": 8123456789012345, "LoginName": "ops@example.com",
                                     "DisplayName": "Ops", "ProfilePicURL": "", "Roles": []}},
       "ClientVersion": {"RunningLatest": True}}
json.dump(doc, open(sys.argv[1], "w"))
