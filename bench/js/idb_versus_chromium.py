#!/usr/bin/env python3
"""IndexedDB in a page: our headless driver against headless Chromium.

One page, served from a loopback server and run by both browsers with a fresh
profile each time, times three workloads itself with performance.now():
100,000 puts of small objects in one readwrite transaction (until it
completes), 100,000 gets by key in one readonly transaction (until the last
result), and a cursor walk over an index of those records. The page sends its
figures to the server, and an image the server holds back until then keeps
the page loading, so that each browser's headless run lasts until the work is
done. The size of the database files in the profile is taken after each run.
Both browsers are pinned to the same cores; the medians of the runs are shown.
Run by hand from the source root after a build; never part of the tests.

    bench/js/idb_versus_chromium.py [--runs N] [--cores 0,1] [--program build/larkspan] [--records N]
"""
import argparse
import http.server
import json
import os
import shutil
import statistics
import subprocess
import tempfile
import threading
import urllib.parse

PAGE = """<!doctype html><title>running</title><img src="/wait"><script>
const N = %d, t = {};
const show = () => { fetch('/done?' + encodeURIComponent(JSON.stringify(t))); };
const r = indexedDB.open('bench', 1);
r.onupgradeneeded = () => r.result.createObjectStore('s').createIndex('by', 'group');
r.onerror = () => { t.failed = String(r.error); show(); };
r.onsuccess = () => {
  const db = r.result;
  let t0 = performance.now();
  const tx = db.transaction('s', 'readwrite'), s = tx.objectStore('s');
  for (let i = 0; i < N; i++) s.put({id: i, group: i %% 100, text: 'record number ' + i}, i);
  tx.oncomplete = () => {
    t.puts = performance.now() - t0;
    t0 = performance.now();
    const g = db.transaction('s').objectStore('s');
    let got = 0, sum = 0;
    for (let i = 0; i < N; i++) {
      g.get(i).onsuccess = e => {
        sum += e.target.result.id;
        if (++got === N) { t.gets = performance.now() - t0; t.sum = sum; walk(); }
      };
    }
  };
  function walk() {
    t0 = performance.now();
    let n = 0;
    db.transaction('s').objectStore('s').index('by').openCursor().onsuccess = e => {
      const c = e.target.result;
      if (c) { n++; c.continue(); return; }
      t.walk = performance.now() - t0;
      t.walked = n;
      show();
    };
  }
};
</script>
"""


def folder_bytes(path):
    total = 0
    for root, _, files in os.walk(path):
        for f in files:
            total += os.path.getsize(os.path.join(root, f))
    return total


class Server(http.server.ThreadingHTTPServer):
    """Serves the page, holds /wait back until /done brings the page's figures."""
    daemon_threads = True

    def __init__(self, page):
        super().__init__(("127.0.0.1", 0), Handler)
        self.page = page.encode()
        self.done = threading.Event()
        self.figures = None

    def expect(self):
        self.done.clear()
        self.figures = None

    def result(self):
        if self.figures is None:
            raise RuntimeError("the page did not send its figures")
        if "failed" in self.figures:
            raise RuntimeError("the page failed: " + self.figures["failed"])
        return self.figures


# A 1x1 GIF.
PIXEL = bytes.fromhex("47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b")


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, kind, body):
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/idb.html":
            self.reply("text/html", self.server.page)
        elif url.path == "/done":
            self.server.figures = json.loads(urllib.parse.unquote(url.query))
            self.server.done.set()
            self.reply("text/plain", b"ok")
        elif url.path == "/wait":
            self.server.done.wait(600)
            self.reply("image/gif", PIXEL)
        else:
            self.send_error(404)


def run_ours(program, url, profile, cores):
    env = dict(os.environ, APPDATA=profile)
    subprocess.run(["taskset", "-c", cores, program, "--headless", url, "--wait", "600",
                    "--out", os.path.join(profile, "x.ppm")],
                   capture_output=True, text=True, env=env, timeout=900)
    return folder_bytes(os.path.join(profile, "larkspan", "storage", "indexeddb"))


def run_chromium(url, profile, cores):
    subprocess.run(["taskset", "-c", cores, "chromium", "--headless", "--no-sandbox", "--disable-gpu",
                    "--no-first-run", "--user-data-dir=" + profile, "--dump-dom", url],
                   capture_output=True, text=True, timeout=900)
    return folder_bytes(os.path.join(profile, "Default", "IndexedDB"))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--cores", default="0,1")
    ap.add_argument("--program", default="build/larkspan")
    ap.add_argument("--records", type=int, default=100000)
    args = ap.parse_args()
    program = os.path.abspath(args.program)
    results = {"ours": [], "chromium": []}
    server = Server(PAGE % args.records)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/idb.html"
    with tempfile.TemporaryDirectory() as tmp:
        for _ in range(args.runs):
            for who in ("ours", "chromium"):
                profile = os.path.join(tmp, who)
                shutil.rmtree(profile, ignore_errors=True)
                os.makedirs(profile)
                server.expect()
                if who == "ours":
                    size = run_ours(program, url, profile, args.cores)
                else:
                    size = run_chromium(url, profile, args.cores)
                results[who].append((server.result(), size))
    server.shutdown()
    print(f"| {args.records} records | ours ms | chromium ms | ratio |")
    print("|---|---|---|---|")
    for key, label in (("puts", "puts in one transaction"), ("gets", "gets by key"), ("walk", "cursor walk over an index")):
        o = statistics.median(r[0][key] for r in results["ours"])
        c = statistics.median(r[0][key] for r in results["chromium"])
        print(f"| {label} | {o:.0f} | {c:.0f} | {o / c:.2f} |")
    o = statistics.median(r[1] for r in results["ours"])
    c = statistics.median(r[1] for r in results["chromium"])
    print(f"| database files, bytes | {o} | {c} | {o / c:.2f} |")


if __name__ == "__main__":
    main()
