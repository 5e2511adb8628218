#!/usr/bin/env python3
"""A control surface on the API's WebSocket, for the server's tests.

Connects to URL, sends each --send text (or --binary bytes), reads --answers
messages and then --events more, holding on for --hold seconds; prints one
JSON line for each thing that happened: {"open": true}, {"message": text},
{"refused": status}, {"closed": code}. Every wait is bounded by --timeout."""

import argparse
import asyncio
import json
import sys

import websockets


def say(**what):
    print(json.dumps(what), flush=True)


async def run(args):
    headers = [tuple(h.split(": ", 1)) for h in args.header]
    try:
        socket = await websockets.connect(args.url, origin=args.origin, extra_headers=headers,
                                          open_timeout=args.timeout, max_size=None,
                                          compression=None, ping_interval=None)
    except websockets.exceptions.InvalidStatusCode as refused:
        say(refused=refused.status_code)
        return
    say(open=True)
    try:
        for text in args.send:
            await socket.send(text)
        for size in args.binary:
            await socket.send(b"\0" * size)
        for _ in range(args.answers + args.events):
            say(message=await asyncio.wait_for(socket.recv(), args.timeout))
        if args.hold:
            await asyncio.wait_for(socket.wait_closed(), args.hold)
    except websockets.exceptions.ConnectionClosed as closed:
        say(closed=closed.rcvd.code if closed.rcvd else 1006)
        return
    except asyncio.TimeoutError:
        pass
    await socket.close()
    say(closed=socket.close_code)


parser = argparse.ArgumentParser()
parser.add_argument("url")
parser.add_argument("--origin")
parser.add_argument("--header", action="append", default=[])
parser.add_argument("--send", action="append", default=[])
parser.add_argument("--binary", action="append", default=[], type=int)
parser.add_argument("--answers", type=int, default=0)
parser.add_argument("--events", type=int, default=0)
parser.add_argument("--hold", type=float, default=0)
parser.add_argument("--timeout", type=float, default=5)
asyncio.run(run(parser.parse_args()))
sys.exit(0)
