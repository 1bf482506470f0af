#!/usr/bin/env python3
"""A loopback server that misbehaves on purpose, for the HTTP tests of the
Windows build. Prints its port, then serves until killed:
  /ok          200 with a small bank
  /redirect    302 to /ok
  /loop        302 to itself, for ever
  /500         500 with a body
  /short       a Content-Length the body never reaches, then the close
  /stall       headers, part of the body, then silence"""
import http.server
import socketserver
import sys
import time

BANK = b'Q(x\nA\nQ(y\nB\n'


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def answer(self, code, body, length=None, headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header('Content-Length', str(len(body) if length is None else length))
        self.send_header('Connection', 'close')
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def do_GET(self):
        path = self.path.split('?')[0]
        if path.endswith('/ok'):
            self.answer(200, BANK)
        elif path.endswith('/redirect'):
            self.answer(302, b'', headers=[('Location', '/ok')])
        elif path.endswith('/loop'):
            self.answer(302, b'', headers=[('Location', '/loop')])
        elif path.endswith('/500'):
            self.answer(500, b'<html>Internal error</html>')
        elif path.endswith('/short'):
            self.answer(200, b'Q(partial\n', length=1000)
        elif path.endswith('/stall'):
            self.send_response(200)
            self.send_header('Content-Length', '1000')
            self.end_headers()
            self.wfile.write(b'Q(partial')
            self.wfile.flush()
            time.sleep(3600)
        else:
            self.answer(404, b'')
        self.close_connection = True

    def log_message(self, *args):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


server = Server(('127.0.0.1', 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
