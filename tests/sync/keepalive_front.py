#!/usr/bin/env python3
"""A forwarding front for a test's Radicale, on 127.0.0.1.

Radicale answers in HTTP/1.0 and closes each connection, so a client that
keeps its connection for a whole sync cannot show it there. This front keeps
each client's connection open (HTTP/1.1), forwards every request to the
server on a connection of its own, and writes one line to its log for each
client connection it accepts and one for each request it answers
("request METHOD PATH STATUS"). It prints the port it listens on, then
serves until it is stopped.

With --digest FILE (a line "user:password"), the front asks for that login
with HTTP Digest alone (RFC 7616: MD5, qop=auth), as SabreDAV and Baikal do,
checks it and forwards only what carries it; the server behind it then asks
for no login of its own."""

import argparse
import hashlib
import http.client
import http.server
import re
import secrets
import sys
import threading

REALM = "Brimday test"

# Headers that belong to one connection, not to the request or the answer.
HOP_BY_HOP = {"connection", "keep-alive", "proxy-connection", "transfer-encoding", "te",
              "trailer", "upgrade", "content-length"}
METHODS = ["GET", "HEAD", "PUT", "POST", "DELETE", "OPTIONS", "PROPFIND", "PROPPATCH", "REPORT",
           "MKCOL", "MKCALENDAR", "MOVE", "COPY"]


def md5(text):
    return hashlib.md5(text.encode("utf-8")).hexdigest()


class Digest:
    """The login a Digest server checks: its nonces and the last count
    (nc) each was used with, so that no request is taken twice."""

    def __init__(self, user, password):
        self.user = user
        self.password = password
        self.counts = {}
        self.lock = threading.Lock()

    def challenge(self):
        nonce = secrets.token_hex(16)
        with self.lock:
            self.counts[nonce] = 0
        return 'Digest realm="%s", nonce="%s", qop="auth", algorithm=MD5' % (REALM, nonce)

    def accepts(self, method, path, header):
        if not header or not header.startswith("Digest "):
            return False
        fields = {m[0].lower(): m[1] if m[1] else m[2]
                  for m in re.findall(r'(\w+)=(?:"([^"]*)"|([^\s,]*))', header[7:])}
        nonce = fields.get("nonce", "")
        if (fields.get("username") != self.user or fields.get("realm") != REALM
                or fields.get("uri") != path or fields.get("qop") != "auth"):
            return False
        try:
            count = int(fields.get("nc", ""), 16)
        except ValueError:
            return False
        ha1 = md5("%s:%s:%s" % (self.user, REALM, self.password))
        ha2 = md5("%s:%s" % (method, path))
        expected = md5("%s:%s:%s:%s:auth:%s" % (ha1, nonce, fields.get("nc"),
                                                 fields.get("cnonce", ""), ha2))
        if fields.get("response") != expected:
            return False
        with self.lock:
            if nonce not in self.counts or count <= self.counts[nonce]:
                return False
            self.counts[nonce] = count
        return True


def make_handler(target_port, log, log_lock, digest):
    class Front(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def note(self, line):
            with log_lock:
                log.write(line + "\n")
                log.flush()

        def setup(self):
            super().setup()
            self.note("connection")

        def forward(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length else None
            if digest and not digest.accepts(self.command, self.path,
                                             self.headers.get("Authorization")):
                self.note("request %s %s 401" % (self.command, self.path))
                self.send_response_only(401, "Unauthorized")
                self.send_header("WWW-Authenticate", digest.challenge())
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            headers = {k: v for k, v in self.headers.items()
                       if k.lower() not in HOP_BY_HOP and k.lower() != "authorization"}
            server = http.client.HTTPConnection("127.0.0.1", target_port, timeout=120)
            try:
                server.request(self.command, self.path, body=body, headers=headers)
                answer = server.getresponse()
                data = answer.read()
            finally:
                server.close()
            self.note("request %s %s %d" % (self.command, self.path, answer.status))
            self.send_response_only(answer.status, answer.reason)
            for name, value in answer.getheaders():
                if name.lower() not in HOP_BY_HOP:
                    self.send_header(name, value)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(data)

        def log_message(self, *args):
            pass

    for method in METHODS:
        setattr(Front, "do_" + method, Front.forward)
    return Front


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--target-port", type=int, required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--digest")
    args = parser.parse_args()
    digest = None
    if args.digest:
        with open(args.digest, encoding="utf-8") as login:
            user, password = login.readline().rstrip("\n").split(":", 1)
        digest = Digest(user, password)
    with open(args.log, "a", encoding="utf-8") as log:
        handler = make_handler(args.target_port, log, threading.Lock(), digest)
        front = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        front.daemon_threads = True
        print(front.server_address[1], flush=True)
        front.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
