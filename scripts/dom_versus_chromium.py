#!/usr/bin/env python3
"""Runs DOM and CSSOM batteries in our browser and in headless Chromium and
compares what they print, line by line.

A battery (scripts/dom_batteries/NAME.js) defines main(); it calls out(text)
once per operation, usually with a seeded rng(seed) choosing the operations,
and ex(f) to turn a call into its result or "EXC:" and the exception name.
The page runs main() and writes the lines into a <pre>: Chromium's answer is
read from --dump-dom, ours from --eval. Lines a battery marks " MODEL " are
ones where our answer differs from a model of the behaviour written in the
battery itself; they are counted apart. A battery holding the line
"// compare: by key" prints "key => answer" lines, compared by key. A line
"// include: OTHER.js" stands for that battery's text. A battery holding
"// async" gets main(done) and its lines are written when it calls done(),
after whatever tasks, timers and frames it waits for. Chromium's page then
holds an image from a local server that answers only once done() has asked
it to, so that its load, and the DOM dump that waits for it, comes after.
A battery holding "// served" is loaded over HTTP from the scripted
loopback server of scripts/net_server.py, a fresh one for each browser:
__O holds its four origins and rel(text) writes them as A, B, C and D.
A battery holding "// page header: NAME: VALUE" has its page served with
that header field (say a Content-Security-Policy). A battery holding "// echo" gets __ECHO, the address of a local server of
its own for each browser: it records every request to __ECHO + "/cN..."
(method, path, content type and body), and __ECHO + "/for/N" answers the
record of case N as JSON (null after five seconds without one), with the
header that lets a file page read it. A battery holding "// wait: S" runs
longer than our browser's default load limit and is given S seconds (unless
--wait asks for more).

  scripts/dom_versus_chromium.py [--ours build/larkspan] [--show N]
      [--cores 2,3] [--wait S] [--keep DIR] [BATTERY.js ...]   (default: all)
"""
import argparse
import glob
import html
import json
import http.server
import os
import re
import subprocess
import tempfile
import threading
import urllib.parse

PRELUDE = r'''
var __L = [];
function out(s) {
  __L.push(String(s).replace(/\n/g, '\\n').replace(/[\u0000-\u0008\u000b-\u001f\ud800-\udfff]/g,
    function (c) { return '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'); }));
}
function ex(f) { try { var r = f(); return r === undefined ? 'undef' : String(r); } catch (e) { return 'EXC:' + (e && e.name); } }
function rng(seed) {
  return function () {
    seed |= 0; seed = seed + 0x6D2B79F5 | 0;
    var t = Math.imul(seed ^ seed >>> 15, 1 | seed);
    t = t + Math.imul(t ^ t >>> 7, 61 | t) ^ t;
    return ((t ^ t >>> 14) >>> 0) / 4294967296;
  };
}
'''
POSTLUDE = r'''
function __write() {
  if (typeof __RELEASE === 'string') new Image().src = __RELEASE;
  // A battery may have taken the body away.
  var __o = document.getElementById('__o') ||
    (document.body || document.documentElement || document).appendChild(document.createElement('pre'));
  __o.id = '__o';
  __o.textContent = '<<<' + __L.join('\n') + '>>>';
}
try { main(__write); } catch (e) { out('FATAL ' + e + ' ' + (e && e.stack)); __write(); }
if (!__ASYNC) __write();
'''


def battery_text(path):
    with open(path) as f:
        text = f.read()
    return re.sub(r'^// include: (\S+)$', lambda m: battery_text(os.path.join(os.path.dirname(path), m.group(1))),
                  text, flags=re.M)


def is_async(js):
    return re.search(r'^// async$', js, re.M) is not None


def battery_wait(js, asked):
    """Our browser's --wait for the battery: its own "// wait: S", or what
    the command line asked for when that is longer."""
    m = re.search(r'^// wait: (\d+)$', js, re.M)
    return max(int(m.group(1)) if m else 0, asked or 0) or None


def is_served(js):
    return re.search(r'^// served$', js, re.M) is not None


def served_prelude(origins):
    return ('var __O = %s;\nfunction rel(s) { s = String(s); __O.forEach(function (o, i) '
            '{ s = s.split(o).join("ABCD"[i]); }); return s; }\n' % json.dumps(origins))


def page(js, hold=None, origins=None, echo=None):
    """The battery's page; with `hold` (the holding server's address) the
    body starts with the image whose answer the load waits for; with
    `origins` (a served battery's) it knows the server's origins; `echo` is
    the address of the battery's recording server."""
    held = f'<img src="{hold}/hold"><script>var __RELEASE = "{hold}/release";</script>' if hold else ''
    if echo:
        held += f'<script>var __ECHO = "{echo}";</script>'
    return ('<!doctype html><html><head><meta charset=utf-8></head><body>' + held +
            '<div id=sandbox></div><script>' + PRELUDE + (served_prelude(origins) if origins else '') +
            'var __ASYNC = %s;\n' % ('true' if is_async(js) else 'false') + js + POSTLUDE + '</script></body></html>')


def serve(handler):
    """A loopback server of `handler` answering on a thread, and its address."""
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, 'http://127.0.0.1:%d' % server.server_address[1]


def stop(server):
    server.shutdown()
    server.server_close()


class HoldServer:
    """Answers /hold once /release was asked for (or after a minute)."""

    def __init__(self):
        released = self.released = threading.Event()

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                if self.path == '/release':
                    released.set()
                else:
                    released.wait(60)
                self.send_response(204)
                self.end_headers()

            def log_message(self, *args):
                pass

        self.server, self.address = serve(Handler)

    def close(self):
        self.released.set()
        stop(self.server)


class EchoServer:
    """Records the requests of a battery's cases; /for/N waits for case N's."""

    def __init__(self):
        records = {}
        cond = threading.Condition()

        class Handler(http.server.BaseHTTPRequestHandler):
            def record(self, body):
                m = re.match(r'/c(\d+)', self.path)
                if m:
                    with cond:
                        records[int(m.group(1))] = {'method': self.command, 'path': self.path,
                                                    'type': self.headers.get('Content-Type', ''),
                                                    'body': body.decode('latin-1')}
                        cond.notify_all()
                self.answer(b'<!doctype html><p>recorded', 'text/html')

            def answer(self, body, kind):
                self.send_response(200)
                self.send_header('Content-Type', kind)
                self.send_header('Access-Control-Allow-Origin', '*')
                self.send_header('Content-Length', str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_POST(self):
                self.record(self.rfile.read(int(self.headers.get('Content-Length', 0))))

            def do_GET(self):
                m = re.match(r'/for/(\d+)$', self.path)
                if not m:
                    self.record(b'')
                    return
                n = int(m.group(1))
                with cond:
                    cond.wait_for(lambda: n in records, timeout=5)
                    answer = records.get(n)
                self.answer(json.dumps(answer).encode(), 'application/json')

            def log_message(self, *args):
                pass

        self.server, self.address = serve(Handler)

    def close(self):
        stop(self.server)


def chromium_lines(path, cores):
    r = subprocess.run(['taskset', '-c', cores, 'chromium', '--headless', '--disable-gpu', '--no-sandbox',
                        '--dump-dom', path], capture_output=True, text=True, timeout=300)
    m = re.search(r'&lt;&lt;&lt;(.*?)&gt;&gt;&gt;', r.stdout, re.S)
    return html.unescape(m.group(1)).split('\n') if m else None


def our_lines(path, ours, cores, shot, env=None, wait=None):
    r = subprocess.run(['taskset', '-c', cores, ours, '--headless', path, '--out', shot] +
                       (['--wait', str(wait)] if wait else []) +
                       ['--eval', "encodeURIComponent(document.getElementById('__o').textContent)"],
                       capture_output=True, text=True, timeout=300, env=env)
    m = re.search(r'eval: Ok\("(.*?)"\)', r.stdout + r.stderr, re.S)
    if not m:
        return None
    text = urllib.parse.unquote(m.group(1))
    m = re.search(r'<<<(.*?)>>>', text, re.S)
    return m.group(1).split('\n') if m else None


def compare_by_key(name, ours, chromium, show):
    """Lines "key => answer" of batteries whose keys differ between the
    browsers (members one of them lacks): the keys both have are compared."""
    def answers(lines):
        return dict(line.rsplit(' => ', 1) for line in lines if ' => ' in line)
    a, b = answers(ours), answers(chromium)
    both = [k for k in a if k in b]
    differ = [k for k in both if a[k] != b[k]]
    for k in differ[:show]:
        print(f'  {k}: ours {a[k]}, chr {b[k]}')
    print(f'{name}: {len(both)} keys in both, {len(differ)} differ from Chromium '
          f'({len(a) - len(both)} only ours, {len(b) - len(both)} only Chromium)')


def compare(name, ours, chromium, show):
    n = max(len(ours), len(chromium))
    differ = 0
    for i in range(n):
        a = ours[i] if i < len(ours) else '<none>'
        b = chromium[i] if i < len(chromium) else '<none>'
        if a.split(' MODEL ')[0] != b.split(' MODEL ')[0]:
            differ += 1
            if differ <= show:
                print('  ours: ' + a[:400] + '\n  chr : ' + b[:400])
    model = sum(1 for line in ours if ' MODEL ' in line)
    print(f'{name}: {n} lines, {differ} differ from Chromium, {model} differ from the battery\'s model')


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument('--ours', default=os.path.join(here, '..', 'build', 'larkspan'))
    ap.add_argument('--show', type=int, default=20)
    ap.add_argument('--cores', default='2,3')
    ap.add_argument('--wait', type=int, help="our browser's --wait in seconds, for long batteries")
    ap.add_argument('--keep', help='a directory that keeps the pages and both answers')
    ap.add_argument('batteries', nargs='*')
    args = ap.parse_args()
    batteries = args.batteries or sorted(glob.glob(os.path.join(here, 'dom_batteries', '*.js')))
    with tempfile.TemporaryDirectory() as tmp:
        out_dir = args.keep or tmp
        os.makedirs(out_dir, exist_ok=True)
        for path in batteries:
            name = os.path.splitext(os.path.basename(path))[0]
            pg = os.path.join(out_dir, name + '.html')
            js = battery_text(path)
            if is_served(js):
                report(name, path, args, out_dir, *served_answers(js, args, tmp))
                continue
            echoes = [EchoServer(), EchoServer()] if re.search(r'^// echo$', js, re.M) else [None, None]
            addresses = [e.address if e else None for e in echoes]
            with open(pg, 'w') as w:
                w.write(page(js, echo=addresses[0]))
            hold = HoldServer() if is_async(js) else None
            chromium_page = pg
            if hold or echoes[1]:
                chromium_page = os.path.join(out_dir, name + '.chromium.html')
                with open(chromium_page, 'w') as w:
                    w.write(page(js, hold.address if hold else None, echo=addresses[1]))
            try:
                chromium = chromium_lines(chromium_page, args.cores)
                ours = our_lines(pg, args.ours, args.cores, os.path.join(tmp, 'shot.ppm'),
                                 wait=battery_wait(js, args.wait))
            finally:
                if hold:
                    hold.close()
                for e in echoes:
                    if e:
                        e.close()
            report(name, path, args, out_dir, ours, chromium)


def served_answers(js, args, tmp):
    """Both browsers' lines of a served battery, each from a server of its own."""
    import net_server

    def run(chromium):
        server = net_server.NetServer('', re.findall(r'^// page header: ([^:]+): (.*)$', js, re.M))
        try:
            hold = server.origins[0] if chromium and is_async(js) else None
            server.page_text = page(js, hold, server.origins)
            if chromium:
                return chromium_lines(server.url(), args.cores)
            # A profile of its own, so that no cookie or cache entry of
            # another run reaches the battery, nor one of its own outlives it.
            home = tempfile.mkdtemp(dir=tmp)
            return our_lines(server.url(), args.ours, args.cores, os.path.join(tmp, 'shot.ppm'),
                             dict(os.environ, HOME=home), battery_wait(js, args.wait))
        finally:
            server.close()
    return run(False), run(True)


def report(name, path, args, out_dir, ours, chromium):
    if chromium is None or ours is None:
        print(f'{name}: no answer from {"Chromium" if chromium is None else "ours"}')
        return
    if args.keep:
        for suffix, lines in (('ours', ours), ('chromium', chromium)):
            with open(os.path.join(out_dir, f'{name}.{suffix}.txt'), 'w') as w:
                w.write('\n'.join(lines))
    by_key = '// compare: by key' in open(path).read()
    (compare_by_key if by_key else compare)(name, ours, chromium, args.show)


if __name__ == '__main__':
    main()
