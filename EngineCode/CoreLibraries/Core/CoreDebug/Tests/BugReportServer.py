#!/usr/bin/env python3
"""Loopback bug-report server for the upload tests.

Listens on 127.0.0.1 on an ephemeral port (printed as the first line of standard output),
takes one request, stores its raw bytes, answers with the given status line (or, silent, never
answers), and stops. It stops by itself after --lifetime seconds in any case.
"""
import argparse
import socket
import ssl
import sys
import time


def read_request(conn, deadline):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = recv(conn, deadline)
        if not chunk:
            return data
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while len(body) < length:
        chunk = recv(conn, deadline)
        if not chunk:
            break
        body += chunk
    return head + b"\r\n\r\n" + body


def recv(conn, deadline):
    left = deadline - time.time()
    if left <= 0:
        return b""
    conn.settimeout(left)
    try:
        return conn.recv(65536)
    except (socket.timeout, OSError):
        return b""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--status", default="200 OK")
    parser.add_argument("--silent", action="store_true")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--lifetime", type=float, default=30.0)
    args = parser.parse_args()

    deadline = time.time() + args.lifetime
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(4)
    print(server.getsockname()[1], flush=True)
    server.settimeout(args.lifetime)
    try:
        conn, _ = server.accept()
    except (socket.timeout, OSError):
        return 0
    server.close()
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        conn.settimeout(max(0.1, deadline - time.time()))
        try:
            conn = context.wrap_socket(conn, server_side=True)
        except (ssl.SSLError, OSError):
            return 0  # the client refused our certificate
    request = read_request(conn, deadline)
    with open(args.out, "wb") as out:
        out.write(request)
    if args.silent:
        # Hold the connection open without a word until the client gives up.
        while recv(conn, deadline):
            pass
    else:
        try:
            conn.sendall(b"HTTP/1.1 " + args.status.encode() + b"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
        except OSError:
            pass
    conn.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
