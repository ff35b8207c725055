#!/usr/bin/python3
"""A stand-in for the local remote host, on Debian's python3-websockets (10.4): it listens on a loopback
port, writes the host file (folder 0700, file 0600) with that port, its token and its pid, accepts only a
WebSocket upgrade on its path whose nonce and client proof are right (else HTTP 403), answers with its own
host proof, and reports on stdout, one JSON object a line, what happens:

  {"event": "listening", "port": P}
  {"event": "refused", "why": "..."}            an upgrade answered 403
  {"event": "open", "path": "...", "headers": {"Name": "value", ...}}
  {"event": "text" | "binary", "size": N, "sha256": "...", "data": "..."}   data only up to --data-limit
                                                bytes (256 by default); a text that is a JSON object with
                                                a string "type" (and "sid") also gives "type" (and "sid")
  {"event": "pong", "data": "..."}              the answer to a ping it sent
  {"event": "closed", "code": C, "reason": "..."}
  {"event": "done", "what": "..."}              a command finished

It obeys commands on stdin, one JSON object a line ({"cmd": ...}):
  send {"text": t} or {"size": n} (n bytes of "a"), optionally "fragments": k pieces
  close {"code": c}        ping {"data": d}
  stop-reading / resume-reading                 pause and resume reading the socket
  proof {"mode": "good" | "none" | "wrong" | "short" | "client"}   the host proof of later upgrades
  never-pong {"on": true|false}                 do not answer pings
  echo {"on": true|false}                       send every message back (on by default; off with --no-echo)
The proof is HMAC-SHA256 keyed with the token over the context line, the side ("client" or "host"), a
line feed and the nonce, in lower-case hex.
"""

import argparse
import asyncio
import hashlib
import hmac
import http
import json
import os
import sys

import websockets
import websockets.legacy.server

CONTEXT = b"quv-remote-link-proof1\n"


def proof(token, side, nonce):
    return hmac.new(token.encode(), CONTEXT + side.encode() + b"\n" + nonce.encode(), hashlib.sha256).hexdigest()


def frame_fields(text):
    """The "type" and "sid" of a frame (a JSON object), for tests that follow frames by kind."""
    try:
        frame = json.loads(text)
    except ValueError:
        return {}
    if not isinstance(frame, dict) or not isinstance(frame.get("type"), str):
        return {}
    fields = {"type": frame["type"]}
    if isinstance(frame.get("sid"), str):
        fields["sid"] = frame["sid"]
    return fields


def report(**fields):
    sys.stdout.write(json.dumps(fields) + "\n")
    sys.stdout.flush()


class Host:
    def __init__(self, args):
        self.token = args.token
        self.path = args.path
        self.proof_mode = "good"
        self.never_pong = False
        self.echo = not args.no_echo
        self.data_limit = args.data_limit
        self.peers = set()

    def check(self, path, headers):
        if path != self.path:
            return "path"
        nonce = headers.get("X-Quv-Nonce")
        if nonce is None or len(nonce) != 64 or any(c not in "0123456789abcdef" for c in nonce):
            return "nonce"
        given = headers.get("X-Quv-Proof", "")
        if not hmac.compare_digest(given, proof(self.token, "client", nonce)):
            return "proof"
        return None

    async def process_request(self, path, headers):
        why = self.check(path, headers)
        if why is not None:
            report(event="refused", why=why)
            return (http.HTTPStatus.FORBIDDEN, [("Content-Type", "text/plain")], b"forbidden\n")
        return None

    def extra_headers(self, path, headers):
        nonce = headers.get("X-Quv-Nonce", "")
        good = proof(self.token, "host", nonce)
        mode = self.proof_mode
        if mode == "none":
            return []
        if mode == "wrong":
            return [("X-Quv-Host-Proof", ("0" if good[0] != "0" else "1") + good[1:])]
        if mode == "short":
            return [("X-Quv-Host-Proof", good[:-2])]
        if mode == "client":
            return [("X-Quv-Host-Proof", proof(self.token, "client", nonce))]
        return [("X-Quv-Host-Proof", good)]

    async def serve(self, ws, path):
        self.peers.add(ws)
        report(event="open", path=path, headers={k: v for k, v in ws.request_headers.raw_items()})
        try:
            async for message in ws:
                kind = "text" if isinstance(message, str) else "binary"
                raw = message.encode() if isinstance(message, str) else message
                fields = dict(event=kind, size=len(raw), sha256=hashlib.sha256(raw).hexdigest())
                if len(raw) <= self.data_limit:
                    fields["data"] = raw.decode(errors="replace")
                if kind == "text":
                    fields.update(frame_fields(message))
                report(**fields)
                if self.echo:
                    await ws.send(message)
        except websockets.ConnectionClosed:
            pass
        finally:
            await ws.wait_closed()
            report(event="closed", code=ws.close_code, reason=ws.close_reason)
            self.peers.discard(ws)

    async def command(self, line):
        order = json.loads(line)
        cmd = order["cmd"]
        peers = list(self.peers)
        if cmd == "proof":
            self.proof_mode = order["mode"]
        elif cmd == "never-pong":
            self.never_pong = order.get("on", True)
        elif cmd == "echo":
            self.echo = order.get("on", True)
        for ws in peers:
            if cmd == "send":
                text = order["text"] if "text" in order else "a" * order["size"]
                pieces = order.get("fragments", 0)
                if pieces:
                    step = max(1, -(-len(text) // pieces))
                    await ws.send([text[i:i + step] for i in range(0, len(text), step)])
                else:
                    await ws.send(text)
            elif cmd == "close":
                await ws.close(order.get("code", 1000), order.get("reason", ""))
            elif cmd == "ping":
                waiter = await ws.ping(order.get("data", ""))
                data = order.get("data", "")
                asyncio.ensure_future(self.await_pong(waiter, data))
            elif cmd == "stop-reading":
                ws.transport.pause_reading()
            elif cmd == "resume-reading":
                ws.transport.resume_reading()
        report(event="done", what=cmd)

    async def await_pong(self, waiter, data):
        try:
            await waiter
            report(event="pong", data=data)
        except websockets.ConnectionClosed:
            pass


def write_host_file(folder, port, token):
    os.makedirs(folder, mode=0o700, exist_ok=True)
    os.chmod(folder, 0o700)
    path = os.path.join(folder, "host.json")
    temp = path + ".tmp"
    fd = os.open(temp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_NOFOLLOW, 0o600)
    with os.fdopen(fd, "w") as out:
        json.dump({"port": port, "token": token, "pid": os.getpid()}, out)
    os.chmod(temp, 0o600)
    os.replace(temp, path)


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--token", required=True)
    parser.add_argument("--path", default="/provider")
    parser.add_argument("--max-size", type=int, default=32 * 1024 * 1024)
    parser.add_argument("--data-limit", type=int, default=256)
    parser.add_argument("--no-echo", action="store_true")
    args = parser.parse_args()
    host = Host(args)

    class Protocol(websockets.legacy.server.WebSocketServerProtocol):
        async def pong(self, data=b""):
            if host.never_pong:
                return
            await super().pong(data)

    server = await websockets.serve(host.serve, "127.0.0.1", 0, create_protocol=Protocol,
                                    process_request=host.process_request, extra_headers=host.extra_headers,
                                    max_size=args.max_size, max_queue=4, compression=None,
                                    ping_interval=None)
    port = server.sockets[0].getsockname()[1]
    write_host_file(args.dir, port, args.token)
    report(event="listening", port=port)

    loop = asyncio.get_running_loop()
    reader = asyncio.StreamReader()
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    while True:
        line = await reader.readline()
        if not line:
            break
        if line.strip():
            await host.command(line.decode())
    server.close()
    await server.wait_closed()


if __name__ == "__main__":
    asyncio.run(main())
