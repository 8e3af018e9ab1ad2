#!/usr/bin/env python3
"""A records server stand-in for the tests of the records client and of the
records declaration.

Binds 127.0.0.1 on a free port and prints the port on its first line; ends
when its input closes.
- PUT /__answer sets the answer of the following requests: the status in the
  header X-Status, the body as sent. With a header X-Match that is not empty
  it is the answer only of the requests whose path and query hold that text
  (a later answer for the same text replaces the earlier one); such answers
  come before the answer for every request.
- PUT /__reset forgets the answers (back to status 200 and an empty body) and
  the requests.
- GET /__last gives the last other request: its method, its path with the
  query, its Authorization header (or "-") and its body, one per line.
- GET /__log gives every other request since the reset, one line each: its
  path with the query, percent-decoded, a tab, and "auth" when it carried an
  Authorization header, else "-".
Every other request is recorded and answered.
"""
import http.server
import sys
import threading
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    answer = (200, b"")
    matched = []   # (text, status, body)
    last = b""
    log = []
    lock = threading.Lock()

    def log_message(self, *args):
        pass

    def _reply(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def _control(self, body):
        if self.path == "/__answer" and self.command == "PUT":
            status = int(self.headers.get("X-Status", "200"))
            match = self.headers.get("X-Match", "")
            if match:
                Handler.matched = [m for m in Handler.matched if m[0] != match]
                Handler.matched.insert(0, (match, status, body))
            else:
                Handler.answer = (status, body)
            return b""
        if self.path == "/__reset" and self.command == "PUT":
            Handler.answer = (200, b"")
            Handler.matched = []
            Handler.log = []
            return b""
        if self.path == "/__last":
            return Handler.last
        if self.path == "/__log":
            return "\n".join(Handler.log).encode()
        return None

    def _handle(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        with Handler.lock:
            control = self._control(body)
            if control is not None:
                reply = (200, control)
            else:
                authorization = self.headers.get("Authorization")
                Handler.last = b"\n".join([self.command.encode(), self.path.encode(),
                                           (authorization or "-").encode(), body])
                Handler.log.append(urllib.parse.unquote_plus(self.path) + "\t" +
                                   ("auth" if authorization else "-"))
                reply = next(((status, answer) for text, status, answer in Handler.matched
                              if text in self.path), Handler.answer)
        self._reply(*reply)

    do_GET = do_PUT = do_POST = _handle


def main():
    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
