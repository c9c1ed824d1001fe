"""A byte-stream peer on loopback for the protocol tests: sends exactly the bytes it is told to,
in the pieces it is told to, and reports every byte it receives.

  ByteStreamPeer.py server         listens on 127.0.0.1, prints "port N", serves one peer
  ByteStreamPeer.py client PORT    connects to 127.0.0.1:PORT

Reports on stdout, one line each: "connected", "data HEX" (bytes that arrived, in arrival
pieces), "closed" (the other side closed or reset the link). Commands on stdin: "send HEX"
(one write of these bytes), "sleep MS", "quit".
"""
import socket
import sys
import threading
import time


def say(text):
    print(text, flush=True)


def reader(sock):
    try:
        while True:
            data = sock.recv(65536)
            if not data:
                break
            say("data " + data.hex())
    except OSError:
        pass
    say("closed")


def main():
    if sys.argv[1] == "server":
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        say("port %d" % listener.getsockname()[1])
        sock, _ = listener.accept()
        listener.close()
    else:
        sock = socket.create_connection(("127.0.0.1", int(sys.argv[2])))
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    say("connected")
    threading.Thread(target=reader, args=(sock,), daemon=True).start()
    for line in sys.stdin:
        parts = line.split()
        if not parts:
            continue
        try:
            if parts[0] == "send":
                sock.sendall(bytes.fromhex(parts[1] if len(parts) > 1 else ""))
            elif parts[0] == "sleep":
                time.sleep(int(parts[1]) / 1000.0)
            elif parts[0] == "quit":
                break
        except OSError:
            pass
    sock.close()


if __name__ == "__main__":
    main()
