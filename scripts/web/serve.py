#!/usr/bin/env python3
"""serve.py - serves the browser build's site as a web server would in a deployment.

Files are sent precompressed (name.br or name.gz beside them, as pack.py stores them) when the
browser accepts it, hashed names with a long cache life, the page and the service worker always
checked again. /ads-switch.txt answers the remote switch's text from GH_ADS_SWITCH when it is set.

  serve.py SITE_DIR [PORT] [--bind ADDRESS]
"""
import http.server
import os
import re
import sys

TYPES = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
         '.pack': 'application/octet-stream', '.svg': 'image/svg+xml', '.webmanifest': 'application/manifest+json',
         '.json': 'application/json'}
HASHED = re.compile(r'\.[0-9a-f]{10}\.[a-z]+$')


class Handler(http.server.BaseHTTPRequestHandler):
    site = '.'

    def do_GET(self):
        path = self.path.split('?', 1)[0].split('#', 1)[0]
        if path == '/ads-switch.txt' and 'GH_ADS_SWITCH' in os.environ:
            body = os.environ['GH_ADS_SWITCH'].encode()
            self.send_response(200)
            self.send_header('Content-Type', 'text/plain; charset=utf-8')
            self.send_header('Content-Length', str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        if path == '/':
            path = '/grinhouse.html'
        rel = os.path.normpath(path.lstrip('/'))
        full = os.path.join(self.site, rel)
        if rel.startswith('..') or not os.path.isfile(full):
            self.send_error(404)
            return
        accepted = self.headers.get('Accept-Encoding', '')
        encoding, send = None, full
        for enc, ext in (('br', '.br'), ('gzip', '.gz')):
            if enc in accepted and os.path.isfile(full + ext):
                encoding, send = enc, full + ext
                break
        with open(send, 'rb') as f:
            body = f.read()
        self.send_response(200)
        self.send_header('Content-Type', TYPES.get(os.path.splitext(full)[1], 'application/octet-stream'))
        if encoding:
            self.send_header('Content-Encoding', encoding)
        self.send_header('Vary', 'Accept-Encoding')
        self.send_header('Cache-Control', 'public, max-age=31536000, immutable' if HASHED.search(full) else 'no-cache')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, fmt, *args):
        sys.stderr.write('%s %s\n' % (self.address_string(), fmt % args))


def main():
    argv = sys.argv[1:]
    bind = '127.0.0.1'
    if '--bind' in argv:
        i = argv.index('--bind')
        bind = argv[i + 1]
        del argv[i:i + 2]
    Handler.site = os.path.abspath(argv[0])
    port = int(argv[1]) if len(argv) > 1 else 8430
    server = http.server.ThreadingHTTPServer((bind, port), Handler)
    print(f'serving {Handler.site} on http://{bind}:{port}/grinhouse.html (Ctrl-C stops)', flush=True)
    server.serve_forever()


if __name__ == '__main__':
    main()
