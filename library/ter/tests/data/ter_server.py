#!/usr/bin/env python3
"""A records server stand-in for the client tests.

Binds 127.0.0.1 on a free port and prints the port on its first line.
PUT /__answer sets the answer of the following requests: the status in the
header X-Status, the body as sent. GET /__last gives the last other request:
its method, its path with the query, its Authorization header (or "-") and its
body, one per line. Every other request is recorded and answered.
"""
import http.server
import sys


class Handler(http.server.BaseHTTPRequestHandler):
    answer = (200, b"")
    last = b""

    def log_message(self, *args):
        pass

    def _reply(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def _handle(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        if self.path == "/__answer" and self.command == "PUT":
            Handler.answer = (int(self.headers.get("X-Status", "200")), body)
            self._reply(200, b"")
            return
        if self.path == "/__last":
            self._reply(200, Handler.last)
            return
        Handler.last = b"\n".join([self.command.encode(), self.path.encode(),
                                   (self.headers.get("Authorization") or "-").encode(), body])
        self._reply(*Handler.answer)

    do_GET = do_PUT = do_POST = _handle


def main():
    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    # Ends with the test program: its stdin closes.
    import threading
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
