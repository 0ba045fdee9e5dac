#!/usr/bin/python3
"""A stand-in for the Tailscale daemon's local API on a unix socket: its status (the
fixture, each peer numbered), its DERP map and its bus, whose first message carries the
status and which sends one patch taking a peer offline once the trigger file appears.
Usage: fake_tailscaled.py SOCKET STATUS_FIXTURE TRIGGER_FILE PEER_HOSTNAME"""
import asyncio
import json
import os
import sys

sock, fixture, trigger, offline_name = sys.argv[1:5]
doc = json.load(open(fixture))
offline_id = None
for i, peer in enumerate(doc.get("Peer", {}).values(), start=1):
    peer["NodeID"] = i
    if peer.get("HostName") == offline_name:
        offline_id = i
status = json.dumps(doc).encode()


def answer(writer, body, code=200):
    writer.write(b"HTTP/1.1 %d OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n"
                 b"Connection: close\r\n\r\n" % (code, len(body)) + body)


async def bus(writer):
    writer.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n")
    writer.write(json.dumps({"Version": "1.90.0", "State": 6, "InitialStatus": doc}).encode() + b"\n")
    await writer.drain()
    sent = False
    while True:
        if not sent and os.path.exists(trigger):
            patch = {"PeerChangedPatch": [{"NodeID": offline_id, "Online": False}]}
            writer.write(json.dumps(patch).encode() + b"\n")
            sent = True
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
    server = await asyncio.start_unix_server(serve, path=sock)
    async with server:
        await server.serve_forever()


asyncio.run(main())
