#!/usr/bin/python3
"""A small HTTP(S) server on 127.0.0.1 for the download tests; prints its port, then serves until killed.

    http_fixture.py FOLDER [CERT.pem KEY.pem]

Paths (GET and HEAD; NAME is a file of FOLDER):
  /files/NAME           the file, with its content-length
  /chunked/NAME         no content-length: the body ends when the connection closes
  /nohead/NAME          HEAD is refused with 405
  /zerolength/NAME      HEAD says content-length 0
  /badlength/NAME       HEAD says content-length 12abc
  /gzip/NAME            gzip-coded when the client accepts it; HEAD gives the plain length
  /slow/NAME?ms=N       half the body, a pause of N ms, the rest
  /endless/NAME         no content-length: the file again and again, without end
  /silent               the request is read and never answered
  /status/CODE          that status
  /redirect?to=URL      302 to URL
  /loop                 302 to itself
  /user-agent.csv       a CSV whose one value is the request's User-Agent
"""

import gzip
import http.server
import os
import ssl
import sys
import time
import urllib.parse

FOLDER = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_HEAD(self):
        self.answer(head=True)

    def do_GET(self):
        self.answer(head=False)

    def send(self, code, body, headers=(), length=True, head=False):
        self.send_response(code)
        for k, v in headers:
            self.send_header(k, v)
        if length:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if not head:
            self.wfile.write(body)

    def answer(self, head):
        url = urllib.parse.urlsplit(self.path)
        parts = url.path.strip("/").split("/", 1)
        kind, name = parts[0], parts[1] if len(parts) > 1 else ""
        query = urllib.parse.parse_qs(url.query)
        if kind == "status":
            return self.send(int(name), b"status page\n", head=head)
        if kind == "redirect":
            return self.send(302, b"", [("Location", query["to"][0])], head=head)
        if kind == "loop":
            return self.send(302, b"", [("Location", "/loop")], head=head)
        if kind == "silent":
            time.sleep(3600)
            return
        if kind == "user-agent.csv":
            return self.send(200, ("ua\n" + self.headers.get("User-Agent", "none") + "\n").encode(), head=head)
        path = os.path.join(FOLDER, name)
        if not name or not os.path.isfile(path):
            return self.send(404, b"not found\n", head=head)
        body = open(path, "rb").read()
        if kind == "files":
            return self.send(200, body, head=head)
        if kind == "chunked":
            return self.send(200, body, length=False, head=head)
        if kind == "nohead":
            return self.send(405, b"", head=True) if head else self.send(200, body)
        if kind == "zerolength":
            return self.send(200, b"", head=True) if head else self.send(200, body)
        if kind == "badlength":
            if head:
                return self.send(200, b"", [("Content-Length", "12abc")], length=False, head=True)
            return self.send(200, body)
        if kind == "gzip":
            if head or "gzip" not in self.headers.get("Accept-Encoding", ""):
                return self.send(200, body, head=head)
            return self.send(200, gzip.compress(body), [("Content-Encoding", "gzip")])
        if kind == "endless":
            self.send_response(200)
            self.end_headers()
            if head:
                return
            while True:
                self.wfile.write(body)
        if kind == "slow":
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if head:
                return
            half = len(body) // 2
            self.wfile.write(body[:half])
            self.wfile.flush()
            time.sleep(int(query.get("ms", ["2000"])[0]) / 1000)
            self.wfile.write(body[half:])
            return
        return self.send(404, b"unknown path\n", head=head)


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if len(sys.argv) > 3:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
