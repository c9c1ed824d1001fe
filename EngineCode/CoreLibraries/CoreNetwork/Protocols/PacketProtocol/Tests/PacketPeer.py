#!/usr/bin/env python3
"""An independent packet-protocol peer on 127.0.0.1 for the connection tests.

Prints its port on the first line of standard output, serves one connection and ends (at the
latest after its lifetime). Frames: big-endian word (bit 31 control, L = payload + 4), big-endian
zlib.crc32 of the payload, payload. Compression: zlib.compressobj(1) flushed with Z_PARTIAL_FLUSH,
inflated with zlib.decompressobj().

Scenarios (first argument):
  session  split header, two frames in one write, a ping (after its reply "pong-seen"), then a
           switch-over in the middle of a write; every data frame received is echoed back as
           "echo:<payload>" through the current outgoing mode.
  crc      a good frame, then one with a corrupted payload byte.
  length   a header announcing the length given as second argument.
"""
import asyncio
import struct
import sys
import zlib


def frame(payload, control=False):
    word = len(payload) + 4
    if control:
        word |= 0x80000000
    return struct.pack(">II", word, zlib.crc32(payload) & 0xFFFFFFFF) + payload


def control(code):
    return frame(bytes([code]), True)


class Peer:
    def __init__(self, reader, writer):
        self.reader = reader
        self.writer = writer
        self.deflate = None
        self.inflate = None
        self.buffer = b""
        self.ping_reply = asyncio.Event()

    async def send(self, data):
        if self.deflate is not None:
            data = self.deflate.compress(data) + self.deflate.flush(zlib.Z_PARTIAL_FLUSH)
        self.writer.write(data)
        await self.writer.drain()

    def frames(self):
        while len(self.buffer) >= 8:
            word, crc = struct.unpack(">II", self.buffer[:8])
            length = word & 0x7FFFFFFF
            if len(self.buffer) < length + 4:
                return
            payload = self.buffer[8:length + 4]
            self.buffer = self.buffer[length + 4:]
            if zlib.crc32(payload) & 0xFFFFFFFF != crc:
                raise ValueError("crc mismatch from the client")
            yield bool(word & 0x80000000), payload

    async def read_loop(self):
        while True:
            data = await self.reader.read(65536)
            if not data:
                return
            self.buffer += self.inflate.decompress(data) if self.inflate is not None else data
            for is_control, payload in self.frames():
                if is_control and payload[:1] == b"\x00":
                    # Everything behind the switch-over came through the client's deflate stream.
                    self.inflate = zlib.decompressobj()
                    rest, self.buffer = self.buffer, b""
                    self.buffer = self.inflate.decompress(rest)
                elif is_control and payload[:1] == b"\x01":
                    await self.send(control(2))
                elif is_control and payload[:1] == b"\x02":
                    self.ping_reply.set()
                elif not is_control:
                    await self.send(frame(b"echo:" + payload))

    async def session(self):
        reading = asyncio.ensure_future(self.read_loop())
        first = frame(b"a")
        for piece in (first[:3], first[3:8], first[8:]):
            self.writer.write(piece)
            await self.writer.drain()
            await asyncio.sleep(0.05)
        await self.send(frame(b"b") + frame(b"c"))
        await self.send(control(1))
        await asyncio.wait_for(self.ping_reply.wait(), 10)
        await self.send(frame(b"pong-seen"))
        self.deflate = zlib.compressobj(1)
        packed = self.deflate.compress(frame(b"e") + frame(b"f")) + self.deflate.flush(zlib.Z_PARTIAL_FLUSH)
        self.writer.write(frame(b"d") + control(0) + packed)
        await self.writer.drain()
        await reading


async def serve(scenario, argument):
    done = asyncio.get_running_loop().create_future()

    async def handle(reader, writer):
        peer = Peer(reader, writer)
        try:
            if scenario == "session":
                await peer.session()
            elif scenario == "crc":
                bad = bytearray(frame(b"corrupted"))
                bad[9] ^= 0x01
                writer.write(frame(b"ok") + bytes(bad))
                await writer.drain()
                await reader.read(1)  # until the client drops the link
            elif scenario == "length":
                writer.write(struct.pack(">II", int(argument), 0))
                await writer.drain()
                await reader.read(1)
        except (ConnectionError, asyncio.TimeoutError, ValueError) as error:
            print("peer error:", error, file=sys.stderr)
        finally:
            writer.close()
            if not done.done():
                done.set_result(True)

    server = await asyncio.start_server(handle, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    try:
        await asyncio.wait_for(done, 30)
    except asyncio.TimeoutError:
        pass
    server.close()


if __name__ == "__main__":
    asyncio.run(serve(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else "0"))
