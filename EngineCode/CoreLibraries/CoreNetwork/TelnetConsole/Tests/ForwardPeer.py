"""A far console server for the relay tests.

Listens on 127.0.0.1, prints "port N", serves one connection. Each line received (LF-terminated)
is reported as "line TEXT" and answered with "far:TEXT\r\n"; the line "end" is answered with the
bare text "endfwd" and the line "close" closes the connection. A 0x04 byte is reported as "eot".
Reports "connected" and "closed".
"""
import socket
import sys


def say(text):
    print(text, flush=True)


def main():
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    say("port %d" % server.getsockname()[1])
    connection, _ = server.accept()
    say("connected")
    pending = b""
    while True:
        data = connection.recv(4096)
        if not data:
            break
        pending += data
        while pending:
            if pending[:1] == b"\x04":
                say("eot")
                pending = pending[1:]
                continue
            end = pending.find(b"\n")
            if end < 0:
                break
            text = pending[:end].rstrip(b"\r").decode("utf-8", "replace")
            pending = pending[end + 1:]
            say("line " + text)
            if text == "end":
                connection.sendall(b"endfwd")
            elif text == "close":
                connection.close()
                say("closed")
                return
            else:
                connection.sendall(b"far:" + text.encode() + b"\r\n")
    connection.close()
    say("closed")


if __name__ == "__main__":
    sys.exit(main())
