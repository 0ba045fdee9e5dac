#!/usr/bin/env python3
"""A small stand-in for a self-hosted analytics server, for the soak run and the
end-to-end runs: sign-in, the website, statistics, active visitors, metrics and the
week's daily page views (labelled in the asked zone, as 2.x servers do), answering every
request whatever its credentials.
Usage: fake_umami_server.py PORT_FILE (writes the port it listens on)."""
import datetime
import json
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from zoneinfo import ZoneInfo

VIEWS = [311, 402, 256, 298, 512, 180, 128]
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
        path = self.path.split("?")[0]
        if path.endswith("/stats"):
            self.send_json({"pageviews": {"value": 420, "prev": 388}, "visitors": {"value": 180, "prev": 170},
                            "visits": {"value": 210, "prev": 200}})
        elif path.endswith("/active"):
            self.send_json({"visitors": 3})
        elif path.endswith("/metrics"):
            self.send_json([{"x": "/posts/%d" % i, "y": 100 - i} for i in range(10)])
        elif path.endswith("/pageviews"):
            self.send_json(week())
        else:
            self.send_json({"id": "site", "name": "Soak Notes", "domain": "soak.example.com"})


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(sys.argv[1], "w") as f:
    f.write(str(server.server_address[1]))
server.serve_forever()
