#!/usr/bin/env python3
"""Compares the frames of error stacks in our browser and in headless
Chromium, and what QUnit reports as the source of a failed assertion.

A seeded generator writes a script of cases: each case is a chain of calls
of random kinds (plain functions, object and class methods, static
methods, constructors, getters, arrows, bound functions, call and apply,
array callbacks, a JSON reviver, a replace callback, eval, Function(),
event listeners, async functions that await) whose innermost step throws;
call sites are spread over lines at random, and some cases lower
Error.stackTraceLimit. The page runs the cases from an external script and
from an inline one, and also loads QUnit with a failing test. Both browsers
load the same pages from a loopback server; the lines that start with
"    at " are compared (the first line holds the engine's own message).

  scripts/stacks_versus_chromium.py [--ours build/larkspan] [--seed N]
      [--cases N] [--port P] [--cores 1,2] [--show N] [--keep DIR]
"""
import argparse
import html
import http.server
import os
import random
import re
import subprocess
import tempfile
import threading
import urllib.parse

QUNIT = '/usr/share/javascript/qunit/qunit.js'


class Gen:
    """Writes the cases of one seed as script text."""

    def __init__(self, rng, prefix):
        self.rng = rng
        self.prefix = prefix
        self.n = 0
        self.defs = []

    def name(self, kind):
        self.n += 1
        return f'{self.prefix}{kind}{self.n}'

    def gap(self):
        # Call sites spread over lines and columns.
        return self.rng.choice(['', '', ' ', '\n  ', '\n      '])

    def innermost(self):
        kind = self.rng.randrange(4)
        if kind == 0:
            return 'throw new Error("inner")'
        if kind == 1:
            return 'throw new TypeError("typed")'
        if kind == 2:
            return 'return null.' + self.gap() + 'missing'
        return 'return notDefinedAnywhere + 1'

    def step(self, inner):
        """A definition whose call runs the statement `inner`; returns the
        expression that calls it."""
        g = self.gap
        kind = self.rng.choice(['plain', 'method', 'class', 'static', 'ctor', 'getter', 'arrow', 'bound',
                                'call', 'apply', 'forEach', 'map', 'reviver', 'replace', 'eval', 'function',
                                'sort', 'anonymous'])
        f = self.name('f')
        if kind == 'plain':
            self.defs.append(f'function {f}() {{ {inner}; }}')
            return f'{f}({g()})'
        if kind == 'method':
            self.defs.append(f'var {f} = {{ run() {{ {inner}; }} }};')
            return f'{f}.{g()}run()'
        if kind == 'class':
            self.defs.append(f'class {f} {{ go() {{ {inner}; }} }}')
            return f'new {f}().go()'
        if kind == 'static':
            self.defs.append(f'class {f} {{ static go() {{ {inner}; }} }}')
            return f'{f}{g()}.go()'
        if kind == 'ctor':
            self.defs.append(f'class {f} {{ constructor() {{ {inner}; }} }}')
            return f'new {g()}{f}()'
        if kind == 'getter':
            self.defs.append(f'var {f} = {{ get value() {{ {inner}; }} }};')
            return f'{f}.value'
        if kind == 'arrow':
            body = inner[len('return '):] if inner.startswith('return ') else '{ ' + inner + '; }'
            self.defs.append(f'var {f} = () => {body};')
            return f'{f}()'
        if kind == 'bound':
            self.defs.append(f'function {f}() {{ {inner}; }}')
            return f'{f}.bind(null)({g()})'
        if kind == 'call':
            self.defs.append(f'function {f}() {{ {inner}; }}')
            return f'{f}.call(null)'
        if kind == 'apply':
            self.defs.append(f'function {f}() {{ {inner}; }}')
            return f'{f}.apply(null, [])'
        if kind == 'forEach':
            self.defs.append(f'function {f}() {{ [1].forEach(function {f}cb() {{ {inner}; }}); }}')
            return f'{f}()'
        if kind == 'map':
            self.defs.append(f'function {f}() {{ return [1].map(() => {{ {inner}; }}); }}')
            return f'{f}()'
        if kind == 'reviver':
            self.defs.append(f'function {f}() {{ return JSON.parse("[1]", function {f}rev() {{ {inner}; }}); }}')
            return f'{f}()'
        if kind == 'replace':
            self.defs.append(f'function {f}() {{ return "a".replace(/a/, function {f}rep() {{ {inner}; }}); }}')
            return f'{f}()'
        if kind == 'sort':
            self.defs.append(f'function {f}() {{ return [2, 1].sort(function {f}cmp() {{ {inner}; }}); }}')
            return f'{f}()'
        if kind == 'eval':
            self.defs.append(f'function {f}() {{ {inner}; }}')
            return f'eval("{f}()")'
        if kind == 'function':
            self.defs.append(f'function {f}() {{ {inner}; }}')
            return f'Function("return {f}()")()'
        self.defs.append(f'var {f} = [function () {{ {inner}; }}];')
        return f'{f}[0]()'

    def case(self, i):
        depth = self.rng.randrange(1, 6)
        inner = self.innermost()
        for _ in range(depth):
            inner = 'return ' + self.step(inner)
        limit = self.rng.choice([None] * 6 + [0, 1, 3])
        run = f'function () {{ {inner}; }}'
        if limit is None:
            return f'R.push(grab({run}));'
        return f'Error.stackTraceLimit = {limit}; R.push(grab({run})); Error.stackTraceLimit = 10;'

    def async_case(self):
        names = [self.name('a') for _ in range(self.rng.randrange(1, 4))]
        body = 'await null; throw new Error("late")'
        for n in names:
            self.defs.append(f'async function {n}() {{ {body}; }}')
            body = 'await ' + n + '()'
        return f'(async function () {{ {body}; }})().catch(function (e) {{ R.push(e.stack); }});'


COMMON = r'''
var R = [];
function grab(f) { try { f(); } catch (e) { return e.stack; } return 'no error'; }
'''

QUNIT_TEST = r'''
var qunitSources = [];
QUnit.log(function (d) { if (!d.result) qunitSources.push(d.source); });
QUnit.test("fails", function (assert) {
  assert.equal(1, 2, "one is not two");
});
'''


def cases_script(seed, count, prefix):
    rng = random.Random(seed)
    gen = Gen(rng, prefix)
    calls = [gen.case(i) for i in range(count)]
    calls += [gen.async_case() for _ in range(max(1, count // 10))]
    return '\n'.join(gen.defs) + '\n' + '\n'.join(calls) + '\n'


def page(seed, count):
    inline = cases_script(seed + 1, max(1, count // 4), 'i')
    return ('<!doctype html><html><head><meta charset=utf-8></head><body>\n'
            '<div id=qunit></div><pre id=o></pre>\n'
            '<button id=b onclick="clickStep()">b</button>\n'
            '<script>' + COMMON + '</script>\n'
            '<script src="cases.js"></script>\n'
            '<script>\n' + inline +
            'function clickStep() { throw new Error("click"); }\n'
            'var b = document.getElementById("b");\n'
            'b.addEventListener("click", function listened() { R.push(grab(clickStep)); });\n'
            'try { b.onclick(); } catch (e) { R.push(e.stack); }\n'
            'b.click();\n'
            'setTimeout(function timed() { R.push(grab(clickStep)); }, 0);\n'
            '</script>\n'
            '<script src="qunit.js"></script><script src="qunit_test.js"></script>\n'
            '<script>\n'
            'QUnit.done(function () { setTimeout(function () {\n'
            '  var text = R.concat(qunitSources.map(function (s) { return "QUnit source:\\n" + s; }))\n'
            '    .join("\\n=====\\n").split(location.origin).join("ORIGIN");\n'
            '  document.getElementById("o").textContent = "<<<" + text + ">>>";\n'
            '}, 100); });\n'
            '</script></body></html>\n')


def serve(port, files):
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            body = files.get(urllib.parse.urlparse(self.path).path)
            if body is None:
                self.send_response(404)
                self.end_headers()
                return
            kind = 'text/html' if self.path.endswith('.html') else 'text/javascript'
            data = body.encode()
            self.send_response(200)
            self.send_header('Content-Type', kind + '; charset=utf-8')
            self.send_header('Content-Length', str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(('127.0.0.1', port), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def chromium(url, cores):
    r = subprocess.run(['taskset', '-c', cores, 'chromium', '--headless', '--disable-gpu', '--no-sandbox',
                        '--virtual-time-budget=5000', '--dump-dom', url], capture_output=True, text=True,
                       timeout=300)
    m = re.search(r'&lt;&lt;&lt;(.*?)&gt;&gt;&gt;', r.stdout, re.S)
    return html.unescape(m.group(1)) if m else None


def ours(url, binary, cores):
    r = subprocess.run(['taskset', '-c', cores, binary, '--headless', url, '--wait', '5', '--eval',
                        "encodeURIComponent(document.getElementById('o').textContent)"],
                       capture_output=True, text=True, timeout=300, env=dict(os.environ, HOME=tempfile.mkdtemp()))
    m = re.search(r'eval: Ok\("(.*?)"\)', r.stdout + r.stderr, re.S)
    if not m:
        return None
    m = re.search(r'<<<(.*?)>>>', urllib.parse.unquote(m.group(1)), re.S)
    return m.group(1) if m else None


def stacks(text):
    """The answer's stacks as lists of frame lines; the first line of each
    (the error's name and message) and QUnit's heading are left out."""
    out = []
    for block in text.split('\n=====\n'):
        out.append([line for line in block.split('\n') if line.startswith('    at ') or
                    line.startswith('at ') or re.match(r'^\S+:\d+:\d+$', line)])
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument('--ours', default=os.path.join(here, '..', 'build', 'larkspan'))
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--cases', type=int, default=80)
    ap.add_argument('--port', type=int, default=18100)
    ap.add_argument('--cores', default='1,2')
    ap.add_argument('--show', type=int, default=10)
    ap.add_argument('--keep')
    args = ap.parse_args()
    with open(QUNIT) as f:
        qunit = f.read()
    files = {'/index.html': page(args.seed, args.cases), '/cases.js': cases_script(args.seed, args.cases, 'e'),
             '/qunit.js': qunit, '/qunit_test.js': QUNIT_TEST}
    server = serve(args.port, files)
    url = f'http://127.0.0.1:{args.port}/index.html'
    try:
        chr_text = chromium(url, args.cores)
        our_text = ours(url, args.ours, args.cores)
    finally:
        server.shutdown()
        server.server_close()
    if chr_text is None or our_text is None:
        print('no answer from ' + ('Chromium' if chr_text is None else 'ours'))
        return 1
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
        for name, text in (('chromium.txt', chr_text), ('ours.txt', our_text)):
            with open(os.path.join(args.keep, name), 'w') as w:
                w.write(text)
        for name, text in files.items():
            with open(os.path.join(args.keep, name.lstrip('/')), 'w') as w:
                w.write(text)
    a, b = stacks(our_text), stacks(chr_text)
    same = frames = differ = 0
    shown = 0
    for i in range(max(len(a), len(b))):
        x = a[i] if i < len(a) else []
        y = b[i] if i < len(b) else []
        same += x == y
        for j in range(max(len(x), len(y))):
            frames += 1
            p = x[j] if j < len(x) else '<none>'
            q = y[j] if j < len(y) else '<none>'
            if p != q:
                differ += 1
                if shown < args.show:
                    shown += 1
                    print(f'  stack {i} frame {j}:\n    ours {p.strip()}\n    chr  {q.strip()}')
    print(f'seed {args.seed}: {max(len(a), len(b))} stacks, {same} alike; {frames} frames, {differ} differ')
    return 0


if __name__ == '__main__':
    raise SystemExit(main())
