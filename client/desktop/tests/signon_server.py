#!/usr/bin/env python3
"""A stand-in of a web library's single sign-on credentials address.

Serves on 127.0.0.1 at a free port, written as the first line of stdout.
Each path names its answer:
  /user/<name>      200, <Credentials userName="<name>"/>
  /cookie           200, the request's Cookie header as the user name
  /lowercase        200, <credentials userName="x"/> (the root's case differs)
  /nouser           200, <Credentials/>
  /status/<code>    that status, with a Credentials document all the same
  /flood            200, <Credentials userName="flood"/> and then 64 MiB of
                    blanks; how many of the blanks went out before the client
                    closed the connection (67108864: all of them) is written
                    to the file of the log file's name with ".flood" added
  /flood-head       200, then a header line of 64 MiB that never ends; what
                    went out of it is written to the log's name with
                    ".flood-head" added
  /QANCache.wsdl    the WSDL file named by the second argument, its service
                    address pointed here; a POST to the service is logged
                    with its Cookie header and answered 500
Every request's path is appended to the file named by the first argument.
"""
import http.server
import sys
from xml.sax.saxutils import quoteattr

LOG = sys.argv[1]
WSDL = sys.argv[2] if len(sys.argv) > 2 else None


FLOOD_BYTES = 64 << 20


class Handler(http.server.BaseHTTPRequestHandler):
    def flood(self, opening, filler, kept_in):
        """Sends the opening, then the filler up to FLOOD_BYTES; writes how
        much of it went out into the log's name with kept_in added."""
        sent = 0
        try:
            self.wfile.write(opening)
            while sent < FLOOD_BYTES:
                self.wfile.write(filler)
                sent += len(filler)
            self.wfile.flush()
        except OSError:
            pass
        with open(LOG + kept_in, "w") as out:
            out.write("%d\n" % sent)
        self.close_connection = True

    def do_GET(self):
        with open(LOG, "a") as log:
            log.write(self.path + "\n")
        if self.path == "/flood":
            head = b"HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n"
            return self.flood(head + b'<Credentials userName="flood"/>', b" " * 65536, ".flood")
        if self.path == "/flood-head":
            return self.flood(b"HTTP/1.1 200 OK\r\nX-Flood: ", b"a" * 65536, ".flood-head")
        status, body = 200, '<Credentials userName="x"/>'
        if self.path.startswith("/user/"):
            body = "<Credentials userName=%s/>" % quoteattr(self.path[len("/user/"):])
        elif self.path == "/cookie":
            body = "<Credentials userName=%s/>" % quoteattr(self.headers.get("Cookie", ""))
        elif self.path == "/lowercase":
            body = '<credentials userName="x"/>'
        elif self.path == "/nouser":
            body = "<Credentials/>"
        elif self.path.startswith("/status/"):
            status = int(self.path[len("/status/"):])
        elif self.path.endswith(".wsdl") and WSDL:
            with open(WSDL) as f:
                body = f.read().replace("http://localhost/", "http://127.0.0.1:%d/" % self.server.server_address[1])
        data = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.rfile.read(length)
        with open(LOG, "a") as log:
            log.write("POST %s Cookie=%s\n" % (self.path, self.headers.get("Cookie", "<none>")))
        self.send_response(500)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
