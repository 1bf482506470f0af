#!/usr/bin/env python3
"""Serves one file for every GET on 127.0.0.1, so a program whose http_proxy
points here gets that file for the bank page. Prints the port, then serves
until killed.  Usage: serve-bank.py FILE"""
import http.server
import sys

body = open(sys.argv[1], 'rb').read()


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header('Content-Type', 'text/html')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(('127.0.0.1', 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
