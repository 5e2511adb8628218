#!/usr/bin/env python3
"""Clients of the control API for its bench, each bounded in count and time.

pace URL TOKEN COUNT INTERVAL_MS: one WebSocket sending COUNT messages, one
every INTERVAL_MS, each stamped with time.monotonic_ns() (the clock of the
bench's std::chrono::steady_clock); reads every answer; prints "done".

flood ADDRESS PORT COUNT HOLD_S: COUNT TCP connections opened at once, held
idle HOLD_S seconds; prints "open N" once they are connected, then "closed"."""

import asyncio
import json
import resource
import sys
import time

import websockets


async def pace(url, token, count, interval):
    async with websockets.connect(url, extra_headers=[("Authorization", "Bearer " + token)],
                                  open_timeout=10, compression=None) as socket:
        async def answers():
            for _ in range(count):
                await asyncio.wait_for(socket.recv(), 10)
        reading = asyncio.create_task(answers())
        for n in range(count):
            await socket.send(json.dumps({"n": n, "sent": time.monotonic_ns()}))
            await asyncio.sleep(interval / 1000)
        await reading
    print("done", flush=True)


async def flood(address, port, count, hold):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    results = await asyncio.gather(
        *[asyncio.wait_for(asyncio.open_connection(address, port), 10) for _ in range(count)],
        return_exceptions=True)
    opened = [r for r in results if not isinstance(r, BaseException)]
    print("open", len(opened), flush=True)
    await asyncio.sleep(hold)
    for _, writer in opened:
        writer.close()
    print("closed", flush=True)


if sys.argv[1] == "pace":
    asyncio.run(pace(sys.argv[2], sys.argv[3], int(sys.argv[4]), float(sys.argv[5])))
else:
    asyncio.run(flood(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5])))
