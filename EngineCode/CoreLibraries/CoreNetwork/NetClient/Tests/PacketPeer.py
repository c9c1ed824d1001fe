"""An independent packet-protocol peer for the network base tests.

Frames: big-endian word (bit 31 control, low bits payload length + 4), big-endian zlib.crc32 of
the payload, payload. Control codes: 0 compression on, 1 ping, 2 ping reply.

  PacketPeer.py server [--echo]        listens on 127.0.0.1, prints "port N", serves one peer
  PacketPeer.py client PORT [--silent] connects to 127.0.0.1:PORT

Reports on stdout, one line each: "connected", "frame N" (a data frame of N bytes arrived),
"ping" (a ping arrived; answered unless --silent), "closed". Commands on stdin: "send N" (a data
frame of N bytes), "header L" (a bare header announcing L), "quit".
"""
import asyncio
import struct
import sys
import zlib

from PacketFrames import frame, say


def pattern(n):
    return bytes(i % 251 for i in range(n))


async def read_frames(reader, writer, echo, silent):
    try:
        while True:
            word, crc = struct.unpack(">II", await reader.readexactly(8))
            control = bool(word & 0x80000000)
            length = word & 0x7FFFFFFF
            payload = await reader.readexactly(length - 4)
            if zlib.crc32(payload) & 0xFFFFFFFF != crc:
                say("badcrc")
                break
            if control:
                if payload[:1] == b"\x01":
                    say("ping")
                    if not silent:
                        writer.write(frame(b"\x02", True))
                        await writer.drain()
                continue
            say("frame %d" % len(payload))
            if echo:
                writer.write(frame(payload))
                await writer.drain()
    except (asyncio.IncompleteReadError, ConnectionError):
        pass
    say("closed")


async def read_commands(writer):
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
                writer.write(frame(pattern(int(parts[1]))))
            elif parts[0] == "header":
                writer.write(struct.pack(">II", int(parts[1]), 0))
            elif parts[0] == "quit":
                writer.close()
                return
            await writer.drain()
        except ConnectionError:
            return


async def serve(reader, writer, echo, silent):
    say("connected")
    commands = asyncio.ensure_future(read_commands(writer))
    await read_frames(reader, writer, echo, silent)
    commands.cancel()
    writer.close()


async def main():
    silent = "--silent" in sys.argv
    echo = "--echo" in sys.argv
    if sys.argv[1] == "server":
        done = asyncio.get_running_loop().create_future()

        async def handle(reader, writer):
            await serve(reader, writer, echo, silent)
            if not done.done():
                done.set_result(None)

        server = await asyncio.start_server(handle, "127.0.0.1", 0)
        say("port %d" % server.sockets[0].getsockname()[1])
        await asyncio.wait_for(done, 120)
    else:
        reader, writer = await asyncio.open_connection("127.0.0.1", int(sys.argv[2]))
        await asyncio.wait_for(serve(reader, writer, echo, silent), 120)


asyncio.run(main())
