#!/usr/bin/env python3
"""A stand-in for the Cloudflare API (under /client/v4) and its status page with a large
account: ZONES zones in pages of 50, a few Workers, TUNNELS tunnels (healthy, degraded, down
and inactive in turn; every other one remotely managed, serving a hostname of a zone) with
their connectors, configurations and DNS records. For the start-up and memory runs, and for
the ways in's end-to-end run: the first zone is active and not paused, so that its
hostnames are as good as their tunnels, and ORIGIN is the host their rules' services name
(a tailnet peer's MagicDNS name or address; the connector's own, localhost, by default).
Usage: fake_cloudflare_server.py PORT_FILE [ZONES] [TUNNELS] [ORIGIN]
(writes the port it listens on)."""
import json
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlparse

ZONES = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
TUNNELS = int(sys.argv[3]) if len(sys.argv) > 3 else 0
ORIGIN = sys.argv[4] if len(sys.argv) > 4 else "localhost"
STATUSES = ["healthy", "degraded", "down", "inactive"]
PER_PAGE = 50
ACCOUNT = {"id": "01a7362d577a6c3019a474fd6f485823", "name": "Estate Account", "type": "standard"}


def zone(i):
    return {
        "id": "%032x" % (0x5EED0000 + i), "name": "site-%04d.example.com" % i,
        "status": "active" if i % 7 != 6 else "pending", "paused": i % 50 == 49, "type": "full",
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


def tunnel_id(i):
    return "%08x-0000-4000-8000-%012x" % (0x7E000000 + i, i)


def tunnel_host(i):
    return "tunnel-%d.site-%04d.example.com" % (i, i % max(ZONES, 1))


def tunnel(i):
    status = STATUSES[i % len(STATUSES)]
    return {
        "id": tunnel_id(i), "account_tag": ACCOUNT["id"], "name": "tunnel-%04d" % i,
        "status": status, "config_src": "cloudflare" if i % 2 == 0 else "local",
        "remote_config": i % 2 == 0, "tun_type": "cfd_tunnel", "connections": [],
        "conns_active_at": None if status in ("down", "inactive") else "2025-10-02T08:14:03Z",
        "conns_inactive_at": "2025-10-03T12:05:00Z" if status == "down" else None,
        "created_at": "2025-01-25T18:22:34.317854Z", "deleted_at": None, "metadata": {},
    }


def connectors(i):
    if STATUSES[i % len(STATUSES)] == "down":
        return []
    conns = [{"id": "%s-c%d" % (tunnel_id(i)[:28], n), "colo_name": colo,
              "is_pending_reconnect": n == 1 and i % 8 == 1, "opened_at": "2025-10-02T08:14:03Z",
              "origin_ip": "198.51.100.%d" % (i % 250), "client_version": "2025.10.1"}
             for n, colo in enumerate(["fra08", "ams01"])]
    return [{"id": tunnel_id(i), "arch": "linux_amd64", "version": "2025.10.1",
             "run_at": "2025-10-02T08:13:58Z", "config_version": 3, "features": [], "conns": conns}]


def configuration(i):
    return {"tunnel_id": tunnel_id(i), "account_id": ACCOUNT["id"], "source": "cloudflare",
            "version": 3, "config": {"ingress": [
                {"hostname": tunnel_host(i), "service": "http://%s:%d" % (ORIGIN, 8000 + i % 1000)},
                {"service": "http_status:404"}]}}


def tunnel_records(zone_index):
    return [{"id": "%032x" % (0xD0000000 + i), "name": tunnel_host(i), "type": "CNAME",
             "content": tunnel_id(i) + ".cfargotunnel.com", "proxied": True, "ttl": 1}
            for i in range(zone_index, TUNNELS, max(ZONES, 1)) if i % 2 == 0]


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
        elif path.endswith("/cfd_tunnel"):
            page = int(parse_qs(url.query).get("page", ["1"])[0])
            pages = max(1, (TUNNELS + PER_PAGE - 1) // PER_PAGE)
            first = (page - 1) * PER_PAGE
            self.send_json(envelope([tunnel(i) for i in range(first, min(first + PER_PAGE, TUNNELS))], page, pages))
        elif "/cfd_tunnel/" in path:
            i = int(path.split("/cfd_tunnel/")[1].split("/")[0].split("-")[-1], 16)
            self.send_json(envelope(connectors(i) if path.endswith("/connections") else configuration(i)))
        elif path.endswith("/dns_records"):
            query = parse_qs(url.query)
            zone_index = int(path.split("/zones/")[1].split("/")[0], 16) - 0x5EED0000
            self.send_json(envelope([] if "name" in query else tunnel_records(zone_index)))
        elif path.endswith("/status.json"):
            self.send_json({"status": {"indicator": "none", "description": "All Systems Operational"}})
        else:
            self.send_response(404)
            self.end_headers()


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(sys.argv[1], "w") as f:
    f.write(str(server.server_address[1]))
server.serve_forever()
