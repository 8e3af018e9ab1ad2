#!/usr/bin/python3
"""A local SMTP server for the mail tests and the benchmark.

Usage: smtp_sink.py <folder> [--port <port>] [--hold-quit] [<refused address>...]

Listens on 127.0.0.1 on the port given, else on a free one, and prints "listening on <port>" once it
does. Each message it takes is written to <folder>/<n>.eml, the raw message
as received, with <folder>/<n>.rcpt beside it: the envelope sender on the
first line and each accepted recipient on a line of its own. A recipient
named on the command line is answered 550. With --hold-quit the server
never answers QUIT, as one that hangs after taking a message. Runs until it is sent SIGTERM
(or SIGINT).
"""

import asyncio
import os
import signal
import socket
import sys
import threading

from aiosmtpd.controller import Controller


class Sink:
    def __init__(self, folder, refused, hold_quit=False):
        self.folder = folder
        self.hold_quit = hold_quit
        self.refused = {a.lower() for a in refused}
        self.count = 0
        self.lock = threading.Lock()

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in self.refused:
            return "550 5.1.1 <%s>: mailbox unavailable" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_QUIT(self, server, session, envelope):
        if self.hold_quit:
            await asyncio.sleep(3600)
        return "221 Bye"

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.count += 1
            n = self.count
        base = os.path.join(self.folder, "%d" % n)
        with open(base + ".tmp", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        with open(base + ".rcpt", "w") as f:
            f.write(envelope.mail_from + "\n")
            for r in envelope.rcpt_tos:
                f.write(r + "\n")
        os.rename(base + ".tmp", base + ".eml")
        return "250 Message accepted"


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def main():
    folder = sys.argv[1]
    rest = sys.argv[2:]
    port = None
    if len(rest) >= 2 and rest[0] == "--port":
        port = int(rest[1])
        rest = rest[2:]
    hold_quit = "--hold-quit" in rest
    rest = [a for a in rest if a != "--hold-quit"]
    os.makedirs(folder, exist_ok=True)
    port = port or free_port()
    controller = Controller(Sink(folder, rest, hold_quit), hostname="127.0.0.1", port=port,
                            data_size_limit=64 * 1024 * 1024)
    controller.start()
    print("listening on %d" % port, flush=True)
    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: done.set())
    signal.signal(signal.SIGINT, lambda *_: done.set())
    done.wait()
    controller.stop()


if __name__ == "__main__":
    main()
