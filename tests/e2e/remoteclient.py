"""A control surface on the control API's WebSocket, for the tests: each line
read from stdin is sent as one message; each message received is printed as
one line, and "open" once connected, "closed CODE" once closed.

    remoteclient.py URL [TOKEN]

TOKEN goes in the Authorization header. The event loop reads stdin on a
thread so that it never blocks receiving.
"""
import asyncio
import sys

import websockets


async def main(url, token):
    headers = {"Authorization": "Bearer " + token} if token else {}
    loop = asyncio.get_running_loop()
    async with websockets.connect(url, extra_headers=headers, max_size=65536,
                                  open_timeout=10) as ws:
        print("open", flush=True)

        async def send():
            while True:
                line = await loop.run_in_executor(None, sys.stdin.readline)
                if not line:
                    await ws.close()
                    return
                await ws.send(line.strip())

        sender = asyncio.create_task(send())
        try:
            async for message in ws:
                print(message, flush=True)
        finally:
            print("closed", ws.close_code, flush=True)
            sender.cancel()


if __name__ == "__main__":
    try:
        asyncio.run(main(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else ""))
    except (OSError, websockets.exceptions.WebSocketException) as error:
        print("failed", type(error).__name__, error, flush=True)
        sys.exit(1)
