#!/usr/bin/env python3
"""Small HTTP server for the URL transfer tests.

Usage: http_test_server.py <port-file> [lifetime-seconds]

Listens on 127.0.0.1 on a free port, writes the port number to <port-file> (through a rename,
so the reader never sees a partial number) and serves until it is killed or its lifetime
(default 60 s) has passed, whichever comes first.

Paths:
  /ok        200, body "hello"
  /redirect  302 to /ok
  /missing   404, body "not here"
  /stall     accepts the request and answers nothing for 30 s
  /slow      200 announcing 10 MB, then 1 KB every 50 ms
  /big       200, 300000 bytes of a repeating pattern
  /echo      200, body: the method, each request header as "name: value", a blank line and the
             request body (GET and POST)
"""

import http.server
import os
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def send_body(self, code, body, extra_headers=()):
        self.send_response(code)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra_headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def echo(self, method):
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length > 0 else b""
        lines = [method]
        for name, value in self.headers.items():
            lines.append("%s: %s" % (name, value))
        text = ("\n".join(lines) + "\n\n").encode("latin-1") + body
        self.send_body(200, text)

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        if path == "/ok":
            self.send_body(200, b"hello")
        elif path == "/redirect":
            self.send_body(302, b"", [("Location", "/ok")])
        elif path == "/missing":
            self.send_body(404, b"not here")
        elif path == "/stall":
            time.sleep(30)
        elif path == "/slow":
            self.send_response(200)
            self.send_header("Content-Length", str(10 * 1024 * 1024))
            self.end_headers()
            try:
                for _ in range(2000):
                    self.wfile.write(b"s" * 1024)
                    self.wfile.flush()
                    time.sleep(0.05)
            except OSError:
                pass
        elif path == "/big":
            self.send_body(200, (b"0123456789abcdef" * 18750))
        elif path == "/echo":
            self.echo("GET")
        else:
            self.send_body(400, b"unknown path")

    def do_POST(self):
        if self.path.split("?", 1)[0] == "/echo":
            self.echo("POST")
        else:
            self.send_body(400, b"unknown path")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # Clients that abort or time out reset their connection; that is expected here.
        pass


def main():
    port_file = sys.argv[1]
    lifetime = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
    server = Server(("127.0.0.1", 0), Handler)
    temporary = port_file + ".tmp"
    with open(temporary, "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(temporary, port_file)
    # The server ends by itself even when nobody kills it.
    timer = threading.Timer(lifetime, lambda: os._exit(0))
    timer.daemon = True
    timer.start()
    server.serve_forever()


if __name__ == "__main__":
    main()
