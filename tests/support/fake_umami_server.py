#!/usr/bin/env python3
"""A small stand-in for a self-hosted analytics server, for the soak run and the
end-to-end runs: sign-in, the websites (three of them, listed as 2.x pages them),
each website, statistics (each website's own, with the period before), active visitors,
metrics (pages, referrers, countries) and the week's daily page views (labelled in the
asked zone, as 2.x servers do), answering every request whatever its credentials.
Usage: fake_umami_server.py PORT_FILE (writes the port it listens on)."""
import datetime
import json
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from zoneinfo import ZoneInfo

VIEWS = [311, 402, 256, 298, 512, 180, 128]
SITES = {"site-1": ("Field Notes", "notes.example.com", 420),
         "site-2": ("Field Guide", "guide.example.com", 180),
         "site-3": ("Old Shop", "shop.example.com", 17)}
VISITORS = [140, 171, 118, 130, 205, 90, 57]


def week():
    today = datetime.datetime.now(ZoneInfo("Asia/Shanghai")).date()
    days = [(today - datetime.timedelta(days=6 - i)).isoformat() + " 00:00:00" for i in range(7)]
    return {"pageviews": [{"x": d, "y": v} for d, v in zip(days, VIEWS)],
            "sessions": [{"x": d, "y": v} for d, v in zip(days, VISITORS)]}


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send_json(self, body, status=200):
        data = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        self.send_json({"token": "soak-token", "user": {"id": "u1", "username": "admin"}})

    def do_GET(self):
        path, _, query = self.path.partition("?")
        parts = path.split("/")
        site = SITES.get(parts[3] if len(parts) > 3 else "", ("Soak Notes", "soak.example.com", 420))
        if path.endswith("/websites"):
            self.send_json({"data": [{"id": k, "name": v[0], "domain": v[1]} for k, v in SITES.items()],
                            "count": len(SITES), "page": 1, "pageSize": 100})
        elif path.endswith("/stats"):
            views = site[2]
            self.send_json({"pageviews": {"value": views, "prev": views * 9 // 10},
                            "visitors": {"value": views * 3 // 7, "prev": 170},
                            "visits": {"value": views // 2, "prev": 200}})
        elif path.endswith("/active"):
            self.send_json({"visitors": 3})
        elif path.endswith("/metrics"):
            if "type=referrer" in query:
                self.send_json([{"x": "news.ycombinator.com", "y": 12}, {"x": "", "y": 7}])
            elif "type=country" in query:
                self.send_json([{"x": "CN", "y": 30}, {"x": "DE", "y": 4}])
            else:
                self.send_json([{"x": "/posts/%d" % i, "y": 100 - i} for i in range(10)])
        elif path.endswith("/pageviews"):
            self.send_json(week())
        else:
            self.send_json({"id": parts[-1], "name": site[0], "domain": site[1]})


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(sys.argv[1], "w") as f:
    f.write(str(server.server_address[1]))
server.serve_forever()
