#!/usr/bin/env python3
"""A stand-in for the Cloudflare API (under /client/v4) and its status page with a large
account: ZONES zones in pages of 50, a few Workers. For the start-up and memory runs.
Usage: fake_cloudflare_server.py PORT_FILE [ZONES] (writes the port it listens on)."""
import json
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlparse

ZONES = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
PER_PAGE = 50
ACCOUNT = {"id": "01a7362d577a6c3019a474fd6f485823", "name": "Estate Account", "type": "standard"}


def zone(i):
    return {
        "id": "%032x" % (0x5EED0000 + i), "name": "site-%04d.example.com" % i,
        "status": "active" if i % 7 else "pending", "paused": i % 50 == 0, "type": "full",
        "development_mode": 0,
        "name_servers": ["ada.ns.cloudflare.com", "bob.ns.cloudflare.com"],
        "original_name_servers": None, "modified_on": "2024-10-30T09:12:44.581321Z",
        "created_on": "2021-03-02T17:22:05.198522Z", "activated_on": "2021-03-02T17:40:11.043218Z",
        "meta": {"step": 2, "custom_certificate_quota": 0, "page_rule_quota": 3},
        "owner": {"id": None, "type": "user", "email": None},
        "account": {"id": ACCOUNT["id"], "name": ACCOUNT["name"]},
        "permissions": ["#dns_records:edit", "#zone:read"],
        "plan": {"id": "0feeeeeeeeeeeeeeeeeeeeeeeeeeeeee", "name": "Free Website", "price": 0,
                 "currency": "USD", "legacy_id": "free", "is_subscribed": False},
    }


def envelope(result, page=1, pages=1):
    return {"success": True, "errors": [], "messages": [], "result": result,
            "result_info": {"page": page, "per_page": PER_PAGE, "total_pages": pages,
                            "count": len(result) if isinstance(result, list) else 1,
                            "total_count": ZONES}}


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send_json(self, body):
        data = json.dumps(body).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        url = urlparse(self.path)
        path = url.path
        if path.endswith("/user"):
            self.send_json(envelope({"id": "7c5dae5552338874e5053f2534d2767a", "email": "ops@example.com"}))
        elif path.endswith("/accounts"):
            self.send_json(envelope([ACCOUNT]))
        elif path.endswith("/workers/scripts"):
            self.send_json(envelope([{"id": "worker-%d" % i} for i in range(12)]))
        elif path.endswith("/zones"):
            page = int(parse_qs(url.query).get("page", ["1"])[0])
            pages = (ZONES + PER_PAGE - 1) // PER_PAGE
            first = (page - 1) * PER_PAGE
            self.send_json(envelope([zone(i) for i in range(first, min(first + PER_PAGE, ZONES))], page, pages))
        elif path.endswith("/status.json"):
            self.send_json({"status": {"indicator": "none", "description": "All Systems Operational"}})
        else:
            self.send_response(404)
            self.end_headers()


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(sys.argv[1], "w") as f:
    f.write(str(server.server_address[1]))
server.serve_forever()
