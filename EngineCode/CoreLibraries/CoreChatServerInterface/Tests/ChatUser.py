"""A second, independent chat user for the tests against a real IRC server.

  ChatUser.py PORT NICK PASSWORD CHANNEL

Signs in on 127.0.0.1:PORT, joins CHANNEL and prints "joined" once the server confirms it;
answers the server's PING. Commands on stdin: "say TEXT" (a PRIVMSG of TEXT to the channel),
"quit".
"""
import socket
import sys
import threading


def say(text):
    print(text, flush=True)


def main():
    port, nick, password, channel = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
    link = socket.create_connection(("127.0.0.1", int(port)), timeout=120)
    lock = threading.Lock()

    def send(line):
        with lock:
            link.sendall((line + "\r\n").encode())

    send("PASS :" + password)
    send("NICK " + nick)
    send("USER %s ignore ignore :%s" % (nick, nick))

    def read():
        pending = b""
        while True:
            try:
                data = link.recv(65536)
            except OSError:
                break
            if not data:
                break
            pending += data
            while b"\r\n" in pending:
                line, pending = pending.split(b"\r\n", 1)
                words = line.decode(errors="replace").split(" ")
                if words[0] == "PING":
                    send("PONG " + " ".join(words[1:]))
                elif len(words) > 1 and words[1] == "001":
                    send("JOIN " + channel)
                elif len(words) > 2 and words[1] == "JOIN" and words[0].startswith(":" + nick + "!"):
                    say("joined")
        say("closed")

    threading.Thread(target=read, daemon=True).start()
    for command in sys.stdin:
        command = command.rstrip("\n")
        if command.startswith("say "):
            send("PRIVMSG %s :%s" % (channel, command[4:]))
        elif command == "quit":
            send("QUIT :bye")
            break
    link.close()


main()
