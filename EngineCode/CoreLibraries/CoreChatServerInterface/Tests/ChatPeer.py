"""A scripted chat-server peer for the chat client's tests.

  ChatPeer.py [--zlib]   listens on 127.0.0.1, prints "port N", serves one client

With --zlib both directions are zlib streams from the first byte (the peer flushes each line
with Z_SYNC_FLUSH). Reports on stdout, one line each: "connected", "line HEX" (one received
line, its CR LF included, as hexadecimal), "badzlib" (the client's stream did not inflate),
"closed". Commands on stdin: "send HEX" (sends the bytes), "quit".
"""
import asyncio
import sys
import zlib


def say(text):
    print(text, flush=True)


class Link:
    def __init__(self, writer, compressed):
        self.writer = writer
        self.deflater = zlib.compressobj(6) if compressed else None

    def send(self, data):
        if self.deflater is not None:
            data = self.deflater.compress(data) + self.deflater.flush(zlib.Z_SYNC_FLUSH)
        self.writer.write(data)


async def read_lines(reader, compressed):
    inflater = zlib.decompressobj() if compressed else None
    pending = b""
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            if inflater is not None:
                try:
                    data = inflater.decompress(data)
                except zlib.error:
                    say("badzlib")
                    break
            pending += data
            while b"\r\n" in pending:
                line, pending = pending.split(b"\r\n", 1)
                say("line " + (line + b"\r\n").hex())
    except ConnectionError:
        pass
    say("closed")


async def read_commands(link):
    loop = asyncio.get_running_loop()
    stdin = asyncio.StreamReader()
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(stdin), sys.stdin)
    while True:
        line = await stdin.readline()
        if not line:
            return
        parts = line.decode().split()
        try:
            if parts[0] == "send":
                link.send(bytes.fromhex(parts[1]))
            elif parts[0] == "quit":
                link.writer.close()
                return
            await link.writer.drain()
        except ConnectionError:
            return


async def main():
    compressed = "--zlib" in sys.argv
    done = asyncio.get_running_loop().create_future()

    async def handle(reader, writer):
        say("connected")
        commands = asyncio.ensure_future(read_commands(Link(writer, compressed)))
        await read_lines(reader, compressed)
        commands.cancel()
        writer.close()
        if not done.done():
            done.set_result(None)

    server = await asyncio.start_server(handle, "127.0.0.1", 0)
    say("port %d" % server.sockets[0].getsockname()[1])
    await asyncio.wait_for(done, 120)


asyncio.run(main())
