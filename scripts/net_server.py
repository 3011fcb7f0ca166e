"""A loopback HTTP server with scripted answers, for batteries that test a
page's network APIs (scripts/dom_versus_chromium.py, "// served").

It listens on four origins: A and B are two ports of 127.0.0.1 (same
site, other origin), C a port of 127.0.0.2 and D one of 127.0.0.3 (two
other sites). Every origin answers every path:

  /page            the battery's page (with the page header fields it was given)
  /hold, /release  the held image of Chromium's run (see HoldServer)
  /log?tag=T       the requests recorded under tag T, as JSON
  anything else    the answer the query asks for:
    s=N            status (default 200)
    h=NAME:VALUE   a header (repeatable); ct=TYPE the content type
    b=TEXT         the body (default empty); bx=HEX the body as bytes
    echo=1         the body is JSON of the request: method, body, and the
                   headers named by the battery's interest (below)
    to=URL         Location (with s a redirect status, 302 by default)
    loop=N         redirects N more times to itself before answering
    tag=T          records the request under T (OPTIONS ones too)
    etag=E         answers 304 to If-None-Match E, else E as ETag
    wait=MS        answers after MS milliseconds
  An OPTIONS request (a preflight) takes the p-prefixed parameters
  instead: ps, ph.
"""
import http.server
import json
import threading
import time
import urllib.parse

# The request headers a record or an echo shows.
SHOWN = ('origin', 'cookie', 'content-type', 'accept', 'range', 'if-none-match', 'if-modified-since',
         'cache-control', 'pragma', 'access-control-request-method', 'access-control-request-headers',
         'sec-fetch-mode', 'sec-fetch-site', 'sec-fetch-dest', 'x-a', 'x-b', 'content-language',
         'accept-language', 'authorization', 'referer', 'proxy-authorization', 'sec-x', 'via', 'date',
         'x-http-method-override')


class NetServer:
    def __init__(self, page_text, page_headers=()):
        self.page_text = page_text
        self.page_headers = list(page_headers)
        self.released = threading.Event()
        self.logs = {}
        self.lock = threading.Lock()
        self.servers = []
        self.origins = []
        for host in ('127.0.0.1', '127.0.0.1', '127.0.0.2', '127.0.0.3'):
            srv = http.server.ThreadingHTTPServer((host, 0), self.handler())
            srv.daemon_threads = True
            threading.Thread(target=srv.serve_forever, daemon=True).start()
            self.servers.append(srv)
            self.origins.append('http://%s:%d' % (host, srv.server_address[1]))

    def url(self, origin_index=0):
        return self.origins[origin_index] + '/page'

    def close(self):
        self.released.set()
        for srv in self.servers:
            srv.shutdown()
            srv.server_close()

    def record(self, tag, entry):
        with self.lock:
            self.logs.setdefault(tag, []).append(entry)

    def handler(self):
        net = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = 'HTTP/1.1'

            def log_message(self, *args):
                pass

            def reply(self, status, headers, body):
                self.send_response(status)
                for k, v in headers:
                    self.send_header(k, v)
                self.send_header('Content-Length', str(len(body)))
                self.end_headers()
                if self.command != 'HEAD':
                    try:
                        self.wfile.write(body)
                    except OSError:  # the browser gave the answer up
                        self.close_connection = True

            def shown(self):
                return {k: self.headers.get(k) for k in SHOWN if self.headers.get(k) is not None}

            def handle_any(self):
                u = urllib.parse.urlsplit(self.path)
                q = urllib.parse.parse_qs(u.query, keep_blank_values=True)
                one = lambda k, d=None: q[k][0] if k in q else d
                length = int(self.headers.get('content-length') or 0)
                body_in = self.rfile.read(length).decode('latin-1') if length else ''
                if u.path == '/page':
                    return self.reply(200, [('Content-Type', 'text/html; charset=utf-8'),
                                            ('Cache-Control', 'no-store')] + net.page_headers,
                                      net.page_text.encode())
                if u.path == '/release':
                    net.released.set()
                    return self.reply(204, [], b'')
                if u.path == '/hold':
                    net.released.wait(60)
                    return self.reply(204, [], b'')
                if u.path == '/log':
                    with net.lock:
                        entries = net.logs.get(one('tag', ''), [])
                    return self.reply(200, [('Content-Type', 'application/json'), ('Cache-Control', 'no-store'),
                                            ('Access-Control-Allow-Origin', '*')], json.dumps(entries).encode())
                pre = 'p' if self.command == 'OPTIONS' else ''
                if one('tag') is not None:
                    net.record(one('tag'), {'method': self.command, 'path': u.path, 'query': u.query,
                                            'headers': self.shown(), 'body': body_in})
                if one('wait'):
                    time.sleep(int(one('wait')) / 1000.0)
                headers = []
                for h in q.get(pre + 'h', []):
                    name, _, value = h.partition(':')
                    headers.append((name, value))
                status = int(one(pre + 's', '200'))
                if pre:
                    return self.reply(status, headers, b'')
                if one('ct') is not None:
                    headers.append(('Content-Type', one('ct')))
                loop = int(one('loop', '0'))
                if loop > 0:
                    q['loop'] = [str(loop - 1)]
                    target = u.path + '?' + urllib.parse.urlencode(q, doseq=True)
                    return self.reply(int(one('s', '302')), headers + [('Location', target)], b'')
                if one('to') is not None:
                    return self.reply(int(one('s', '302')), headers + [('Location', one('to'))], b'')
                etag = one('etag')
                if etag is not None:
                    if self.headers.get('if-none-match') == etag:
                        return self.reply(304, headers + [('ETag', etag)], b'')
                    headers.append(('ETag', etag))
                if one('echo'):
                    body = json.dumps({'method': self.command, 'headers': self.shown(), 'body': body_in},
                                      sort_keys=True).encode()
                elif one('bx') is not None:
                    body = bytes.fromhex(one('bx'))
                else:
                    body = one('b', '').encode('utf-8')
                return self.reply(status, headers, body)

            do_GET = do_POST = do_PUT = do_DELETE = do_OPTIONS = do_HEAD = do_PATCH = handle_any

        return Handler
