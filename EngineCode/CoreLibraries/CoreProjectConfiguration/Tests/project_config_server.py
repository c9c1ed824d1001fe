#!/usr/bin/env python3
"""Small HTTP server for the project configuration tests.

Usage: project_config_server.py <port-file> <document-file> <request-log> [lifetime-seconds]

Listens on 127.0.0.1 on a free port, writes the port number to <port-file> (through a rename)
and serves until killed or its lifetime (default 60 s) has passed. Every GET appends its request
target (path and query) and a line end to <request-log>, then answers with the current bytes
of <document-file> (so a test can change the answer between requests), under the status code
written in <document-file>.status (200 when that file is absent).
"""

import http.server
import os
import sys
import threading


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        with open(self.server.request_log, "a") as log:
            log.write(self.path + "\n")
        try:
            with open(self.server.document, "rb") as f:
                body = f.read()
        except OSError:
            body = b""
        try:
            with open(self.server.document + ".status") as f:
                status = int(f.read().strip())
        except (OSError, ValueError):
            status = 200
        self.send_response(status)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass


def main():
    port_file, document, request_log = sys.argv[1], sys.argv[2], sys.argv[3]
    lifetime = float(sys.argv[4]) if len(sys.argv) > 4 else 60.0
    server = Server(("127.0.0.1", 0), Handler)
    server.document = document
    server.request_log = request_log
    temporary = port_file + ".tmp"
    with open(temporary, "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(temporary, port_file)
    timer = threading.Timer(lifetime, lambda: os._exit(0))
    timer.daemon = True
    timer.start()
    server.serve_forever()


if __name__ == "__main__":
    main()
