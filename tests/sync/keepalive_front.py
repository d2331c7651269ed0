#!/usr/bin/env python3
"""A forwarding front for a test's Radicale, on 127.0.0.1.

Radicale answers in HTTP/1.0 and closes each connection, so a client that
keeps its connection for a whole sync cannot show it there. This front keeps
each client's connection open (HTTP/1.1), forwards every request to the
server on a connection of its own, and writes one line to its log for each
client connection it accepts. It prints the port it listens on, then serves
until it is stopped."""

import argparse
import http.client
import http.server
import sys
import threading

# Headers that belong to one connection, not to the request or the answer.
HOP_BY_HOP = {"connection", "keep-alive", "proxy-connection", "transfer-encoding", "te",
              "trailer", "upgrade", "content-length"}
METHODS = ["GET", "HEAD", "PUT", "POST", "DELETE", "OPTIONS", "PROPFIND", "PROPPATCH", "REPORT",
           "MKCOL", "MKCALENDAR", "MOVE", "COPY"]


def make_handler(target_port, log, log_lock):
    class Front(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def setup(self):
            super().setup()
            with log_lock:
                log.write("connection\n")
                log.flush()

        def forward(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length else None
            headers = {k: v for k, v in self.headers.items() if k.lower() not in HOP_BY_HOP}
            server = http.client.HTTPConnection("127.0.0.1", target_port, timeout=120)
            try:
                server.request(self.command, self.path, body=body, headers=headers)
                answer = server.getresponse()
                data = answer.read()
            finally:
                server.close()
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
    args = parser.parse_args()
    with open(args.log, "a", encoding="utf-8") as log:
        handler = make_handler(args.target_port, log, threading.Lock())
        front = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        front.daemon_threads = True
        print(front.server_address[1], flush=True)
        front.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
