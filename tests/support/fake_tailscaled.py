#!/usr/bin/python3
"""A stand-in for the Tailscale daemon's local API on a unix socket: its status (the
fixture, each peer numbered), its DERP map, its serve configuration (nothing served) and
its bus, whose first message carries the status and which sends a patch taking a peer
offline once the trigger file appears (and back online, offline, ... each time the file
is written again; the monotonic time of each patch sent is appended to TRIGGER.sent).
For the benchmarks, a scripted patch rate besides: --rate N patches a second (sent ten
times a second), or --count N peers patched every --every S seconds, each patch turning
a peer on or offline and moving its LastSeen, the peers taken in turn across the tailnet.
Usage: fake_tailscaled.py SOCKET STATUS_FIXTURE TRIGGER_FILE PEER_HOSTNAME
                          [--rate N | --count N --every S]"""
import argparse
import asyncio
import json
import os
import time

args = argparse.ArgumentParser()
args.add_argument("sock")
args.add_argument("fixture")
args.add_argument("trigger")
args.add_argument("peer")
args.add_argument("--rate", type=float, default=0)
args.add_argument("--count", type=int, default=0)
args.add_argument("--every", type=float, default=5)
opts = args.parse_args()

doc = json.load(open(opts.fixture))
peer_id = None
online = {}
for i, peer in enumerate(doc.get("Peer", {}).values(), start=1):
    peer["NodeID"] = i
    online[i] = bool(peer.get("Online"))
    if peer.get("HostName") == opts.peer:
        peer_id = i
status = json.dumps(doc).encode()
first = json.dumps({"Version": "1.90.0", "State": 6, "InitialStatus": doc}).encode() + b"\n"
nodes = sorted(online)
turn = 0


def answer(writer, body, code=200):
    writer.write(b"HTTP/1.1 %d OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n"
                 b"Connection: close\r\n\r\n" % (code, len(body)) + body)


def patch_line(changes):
    return json.dumps({"PeerChangedPatch": changes}).encode() + b"\n"


def scripted(n):
    """The next `n` peers in turn (spread by a stride across the tailnet), each turned."""
    global turn
    changes = []
    for _ in range(n):
        node = nodes[(turn * 47) % len(nodes)]
        turn += 1
        online[node] = not online[node]
        changes.append({"NodeID": node, "Online": online[node],
                        "LastSeen": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime())})
    return changes


def trigger_stamp():
    try:
        return os.stat(opts.trigger).st_mtime_ns
    except FileNotFoundError:
        return None


async def bus(writer):
    writer.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n")
    writer.write(first)
    await writer.drain()
    seen = None
    next_burst = time.monotonic() + opts.every
    owed = 0.0
    while not writer.is_closing():  # the reader gone: nothing more is written
        stamp = trigger_stamp()
        if stamp is not None and stamp != seen and peer_id is not None:
            seen = stamp
            online[peer_id] = not online[peer_id]
            writer.write(patch_line([{"NodeID": peer_id, "Online": online[peer_id]}]))
            await writer.drain()
            with open(opts.trigger + ".sent", "a") as sent:
                sent.write("%.6f %s\n" % (time.monotonic(), "online" if online[peer_id] else "offline"))
        if opts.rate:
            owed += opts.rate / 10
            if owed >= 1:
                writer.write(patch_line(scripted(int(owed))))
                owed -= int(owed)
        elif opts.count and time.monotonic() >= next_burst:
            next_burst += opts.every
            for change in scripted(opts.count):  # one message a peer, as the daemon sends them
                writer.write(patch_line([change]))
        await writer.drain()
        await asyncio.sleep(0.1)


async def serve(reader, writer):
    try:
        head = await reader.readuntil(b"\r\n\r\n")
        path = head.split(b" ")[1].decode()
        if path == "/localapi/v0/status":
            answer(writer, status)
        elif path == "/localapi/v0/derpmap":
            answer(writer, b'{"Regions":{}}')
        elif path == "/localapi/v0/serve-config":
            answer(writer, b"null")
        elif path.startswith("/localapi/v0/watch-ipn-bus"):
            await bus(writer)
        else:
            answer(writer, b"", 404)
        await writer.drain()
    except (ConnectionError, asyncio.IncompleteReadError):
        pass
    finally:
        writer.close()


async def main():
    server = await asyncio.start_unix_server(serve, path=opts.sock)
    async with server:
        await server.serve_forever()


asyncio.run(main())
