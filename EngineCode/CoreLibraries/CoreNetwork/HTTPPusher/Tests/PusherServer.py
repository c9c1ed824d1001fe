"""A local HTTP server for the pusher tests: reports every request it receives, in order.

  PusherServer.py    listens on 127.0.0.1, prints "port N", serves until stdin closes

Reports on stdout, one line per request: "<METHOD> <path> auth=<Authorization or -> body=<hex>".
Path "/hold" is reported at once and answered only after the command "release" arrives on stdin
(one release per held request). Every other path is answered 200 "ok".
"""
import http.server
import sys
import threading

release = threading.Semaphore(0)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body leave in separate writes; without this each answer waits for a delayed ACK.
    disable_nagle_algorithm = True

    def log_message(self, format, *args):
        pass

    def report(self, method):
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length > 0 else b""
        auth = self.headers.get("Authorization", "-")
        print("%s %s auth=%s body=%s" % (method, self.path, auth, body.hex()), flush=True)
        if self.path.startswith("/hold"):
            release.acquire()
        self.send_response(200)
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"ok")

    def do_GET(self):
        self.report("GET")

    def do_POST(self):
        self.report("POST")


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("port %d" % server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    for line in sys.stdin:
        if line.strip() == "release":
            release.release()


if __name__ == "__main__":
    main()
