"""A text server for the localisation client tests.

  TextServerPeer.py HOST PORT     listens on HOST:PORT (PORT 0: the system's choice), prints
                                  "port N", serves one connection after the other

Requests (big-endian): "tdbreq02" category instance language(4: two characters, two zeros)
pathlength path; "tdbcat01" category language(2) pathlength path. Each is reported on stdout as
"text C I LANG PATH" or "cat C LANG PATH"; "closed" when a connection ends.

Replies follow the table below; a few ids misbehave on purpose.
"""
import socket
import struct
import sys
import time
import zlib

TEXTS = {(7, 9): (b"nine", 0x11), (7, 10): (b"ten", 0), (7, 900): (b"", 0x42)}
CATEGORY_10 = [(1, b"one", 0x1), (2, b"", 0x2), (3, b"three [x] 3", 0x3)]
ZLIB_TAG = 0x317A4F49  # "IOz1" read as one big-endian word


def say(text):
    print(text, flush=True)


def records(entries):
    return b"".join(struct.pack(">II", i, len(t)) + t + b"\0" + struct.pack(">I", f) for i, t, f in entries)


def container(payload):
    return struct.pack(">II", ZLIB_TAG, len(payload)) + zlib.compress(payload)


def category_reply(count, payload):
    return struct.pack(">II", count, len(payload)) + payload


def read_exactly(connection, count):
    data = b""
    while len(data) < count:
        chunk = connection.recv(count - len(data))
        if not chunk:
            raise ConnectionError
        data += chunk
    return data


def text_reply(category, instance):
    if instance == 901:  # longer than any text may be
        return struct.pack(">I", 65535)
    if instance == 902:  # never answers
        return b""
    if instance == 903:  # drops the connection
        return None
    if instance == 904:  # announces more than it sends, then drops the connection
        return struct.pack(">I", 10) + b"abc", None
    if instance == 905:  # a body without a terminated text
        return struct.pack(">I", 8) + b"abcd" + struct.pack(">I", 1)
    text, flags = TEXTS.get((category, instance), (b"?", 0))
    body = text + b"\0" + struct.pack(">I", flags)
    return struct.pack(">I", len(body)) + body


def cat_reply(category):
    if category == 10:
        return category_reply(len(CATEGORY_10), container(records(CATEGORY_10)))
    if category == 11:  # no texts
        return category_reply(0, container(b""))
    if category == 12:  # a payload at the limit
        return struct.pack(">II", 1, 30000000)
    if category == 13:  # a broken container
        return category_reply(1, struct.pack(">II", ZLIB_TAG, 100) + b"not zlib at all")
    if category == 14:  # fewer records than announced
        return category_reply(5, container(records(CATEGORY_10[:2])))
    if category == 15:  # a record longer than any text may be
        return category_reply(1, container(struct.pack(">II", 1, 70000) + b"x" * 70001 + struct.pack(">I", 0)))
    if category == 16:  # never answers
        return b""
    if category == 17:  # a record whose text is not terminated
        return category_reply(1, container(struct.pack(">II", 1, 3) + b"abcX" + struct.pack(">I", 0)))
    if category == 18:  # drops the connection in the middle of the payload
        return struct.pack(">II", 1, 100) + b"partial", None
    return category_reply(0, container(b""))


def serve(connection):
    while True:
        tag = read_exactly(connection, 8)
        if tag == b"tdbreq02":
            category, instance = struct.unpack(">II", read_exactly(connection, 8))
            language = read_exactly(connection, 4)
            assert language[2:] == b"\0\0", language
            (length,) = struct.unpack(">I", read_exactly(connection, 4))
            path = read_exactly(connection, length)
            say("text %d %d %s %s" % (category, instance, language[:2].decode(), path.decode()))
            reply = text_reply(category, instance)
        elif tag == b"tdbcat01":
            (category,) = struct.unpack(">I", read_exactly(connection, 4))
            language = read_exactly(connection, 2)
            (length,) = struct.unpack(">I", read_exactly(connection, 4))
            path = read_exactly(connection, length)
            say("cat %d %s %s" % (category, language.decode(), path.decode()))
            reply = cat_reply(category)
        else:
            say("badtag %r" % tag)
            return
        if reply is None:
            return
        if isinstance(reply, tuple):
            connection.sendall(reply[0])
            return
        connection.sendall(reply)


def main():
    host, port = sys.argv[1], int(sys.argv[2])
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    deadline = time.time() + 30
    while True:
        try:
            server.bind((host, port))
            break
        except OSError:
            # A fixed port may still be held by another run of these tests.
            if port == 0 or time.time() > deadline:
                raise
            time.sleep(0.2)
    server.listen(4)
    say("port %d" % server.getsockname()[1])
    while True:
        connection, _ = server.accept()
        try:
            serve(connection)
        except ConnectionError:
            pass
        connection.close()
        say("closed")


if __name__ == "__main__":
    sys.exit(main())
