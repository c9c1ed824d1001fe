"""A hostile packet-protocol peer for the bounds of the network bases.

Frames: big-endian word (bit 31 control, low bits payload length + 4), big-endian zlib.crc32 of
the payload, payload. Control codes: 0 the sender compresses from here on, 1 ping.

  HostilePeer.py server ATTACK [N]      listens on 127.0.0.1, prints "port P", attacks every peer
  HostilePeer.py client PORT ATTACK [N] connects to 127.0.0.1:PORT (several times for some attacks)

Attacks:
  framerun N   switch-over, then N empty frames through the deflate stream
  reconnect N  one plain frame "hello", then framerun N ending in a frame with a bad CRC
  pings N      switch-over, then N pings through the deflate stream; never reads
  switchone N  N connections, each sends a switch-over and one compressed frame, then closes
  reset N      N connections, each opened and reset at once

Reports on stdout: "connected" per attacked link, "sent" once the attack is written, "closed"
when the other side closed a link (not for pings: that peer never reads), "done" when a
many-connection attack is over.
"""
import socket
import struct
import sys
import threading
import zlib

from PacketFrames import frame, say

EMPTY = struct.pack(">II", 4, 0)


def deflated_run(unit, count, tail=b""):
    """count copies of unit (then tail) through one deflate stream with a sync flush."""
    stream = zlib.compressobj(9)
    block = unit * 65536
    out = []
    left = count
    while left > 0:
        take = min(left, 65536)
        out.append(stream.compress(block if take == 65536 else unit * take))
        left -= take
    out.append(stream.compress(tail))
    out.append(stream.flush(zlib.Z_SYNC_FLUSH))
    return b"".join(out)


_made = {}


def attack_bytes(attack, count):
    """The bytes of one attack, made once per process (deflating millions of frames is slow)."""
    key = (attack, count)
    if key not in _made:
        _made[key] = make_attack_bytes(attack, count)
    return _made[key]


def make_attack_bytes(attack, count):
    switch = frame(b"\x00", True)
    if attack == "framerun":
        return switch + deflated_run(EMPTY, count)
    if attack == "reconnect":
        bad = struct.pack(">II", 5, 0) + b"x"
        return frame(b"hello") + switch + deflated_run(EMPTY, count, bad)
    if attack == "pings":
        return switch + deflated_run(frame(b"\x01", True), count)
    if attack == "switchone":
        stream = zlib.compressobj(1)
        return switch + stream.compress(frame(b"one")) + stream.flush(zlib.Z_SYNC_FLUSH)
    raise ValueError(attack)


def wait_closed(sock):
    """Reads (and drops) until the other side closes."""
    try:
        while sock.recv(65536):
            pass
    except OSError:
        pass
    say("closed")


def attack_link(sock, attack, count):
    say("connected")
    if attack == "pings":
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    try:
        sock.sendall(attack_bytes(attack, count))
    except OSError:
        pass
    say("sent")
    if attack == "pings":
        # Never reads: the replies stay with the other side until the test ends this process.
        threading.Event().wait()
    else:
        wait_closed(sock)


def many(port, attack, count):
    payload = attack_bytes(attack, 0) if attack == "switchone" else b""
    for _ in range(count):
        sock = socket.create_connection(("127.0.0.1", port))
        if attack == "reset":
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        else:
            sock.sendall(payload)
        sock.close()
    say("done")


def main():
    if sys.argv[1] == "server":
        attack = sys.argv[2]
        count = int(sys.argv[3]) if len(sys.argv) > 3 else 0
        listener = socket.socket()
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", 0))
        listener.listen(64)
        attack_bytes(attack, count)
        say("port %d" % listener.getsockname()[1])
        while True:
            sock, _ = listener.accept()
            threading.Thread(target=attack_link, args=(sock, attack, count), daemon=True).start()
    else:
        port = int(sys.argv[2])
        attack = sys.argv[3]
        count = int(sys.argv[4]) if len(sys.argv) > 4 else 0
        if attack in ("switchone", "reset"):
            many(port, attack, count)
        else:
            sock = socket.create_connection(("127.0.0.1", port))
            if attack == "pings":
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            attack_link(sock, attack, count)


main()
