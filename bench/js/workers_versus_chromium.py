#!/usr/bin/env python3
"""Dedicated workers in a page: our headless driver against headless Chromium.

One page, served from a loopback server and run by both browsers with a fresh
profile each time, times the workloads itself with performance.now(): the
time from new Worker() to the worker's first message (the median of 10
starts), 10,000 messages of 1 KiB objects posted to a worker and echoed back
(until the last echo), and a 64 MiB ArrayBuffer sent to the worker and back,
transferred both ways against copied both ways (the median of 5 round trips
each). The page sends its figures to the server, and an image the server
holds back until then keeps the page loading, so that each browser's headless
run lasts until the work is done. Both browsers are pinned to the same cores;
the medians of the runs are shown. Run by hand from the source root after a
build; never part of the tests.

    bench/js/workers_versus_chromium.py [--runs N] [--cores 0,1] [--program build/larkspan] [--messages N]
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

WORKER = b"""postMessage('up');
onmessage = e => {
  const d = e.data;
  if (d && d.mode === 'transfer') postMessage(d, [d.b]); else postMessage(d);
};
"""

PAGE = """<!doctype html><title>running</title><img src="/wait"><script>
const N = %d, t = {};
const show = () => { fetch('/done?' + encodeURIComponent(JSON.stringify(t))); };
const median = xs => xs.slice().sort((a, b) => a - b)[xs.length >> 1];
const start = () => new Promise(done => {
  const t0 = performance.now(), w = new Worker('/echo.js');
  w.onmessage = () => done([w, performance.now() - t0]);
});
const echo = (w, message, transfer) => new Promise(done => {
  w.onmessage = e => done(e.data);
  w.postMessage(message, transfer);
});
async function main() {
  const starts = [];
  for (let i = 0; i < 10; i++) { const [w, ms] = await start(); starts.push(ms); w.terminate(); }
  t.start = median(starts);
  const [w] = await start();
  const text = 'x'.repeat(1000);
  let t0 = performance.now();
  await new Promise(done => {
    let got = 0;
    w.onmessage = () => { if (++got === N) done(); };
    for (let i = 0; i < N; i++) w.postMessage({i, text});
  });
  t.messages = performance.now() - t0;
  for (const mode of ['transfer', 'copy']) {
    const trips = [];
    for (let k = 0; k < 5; k++) {
      const b = new ArrayBuffer(64 << 20);
      new Uint8Array(b).fill(k + 1);
      t0 = performance.now();
      const back = await echo(w, {mode, b}, mode === 'transfer' ? [b] : []);
      trips.push(performance.now() - t0);
      if (back.b.byteLength !== 64 << 20 || new Uint8Array(back.b)[12345] !== k + 1) throw new Error('bad echo');
      if (mode === 'transfer' && b.byteLength !== 0) throw new Error('not detached');
    }
    t[mode] = median(trips);
  }
  w.terminate();
  show();
}
main().catch(e => { t.failed = String(e); show(); });
</script>
"""


class Server(http.server.ThreadingHTTPServer):
    """Serves the page and its worker, holds /wait back until /done brings the page's figures."""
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
        if url.path == "/workers.html":
            self.reply("text/html", self.server.page)
        elif url.path == "/echo.js":
            self.reply("text/javascript", WORKER)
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


def run_chromium(url, profile, cores):
    subprocess.run(["taskset", "-c", cores, "chromium", "--headless", "--no-sandbox", "--disable-gpu",
                    "--no-first-run", "--user-data-dir=" + profile, "--dump-dom", url],
                   capture_output=True, text=True, timeout=900)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--cores", default="0,1")
    ap.add_argument("--program", default="build/larkspan")
    ap.add_argument("--messages", type=int, default=10000)
    args = ap.parse_args()
    program = os.path.abspath(args.program)
    results = {"ours": [], "chromium": []}
    server = Server(PAGE % args.messages)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/workers.html"
    with tempfile.TemporaryDirectory() as tmp:
        for _ in range(args.runs):
            for who in ("ours", "chromium"):
                profile = os.path.join(tmp, who)
                shutil.rmtree(profile, ignore_errors=True)
                os.makedirs(profile)
                server.expect()
                if who == "ours":
                    run_ours(program, url, profile, args.cores)
                else:
                    run_chromium(url, profile, args.cores)
                results[who].append(server.result())
    server.shutdown()
    print("| workload | ours ms | chromium ms | ratio |")
    print("|---|---|---|---|")
    rows = (("start", "worker start (to its first message)"),
            ("messages", f"{args.messages} messages of 1 KiB objects, echoed"),
            ("transfer", "64 MiB ArrayBuffer transferred there and back"),
            ("copy", "64 MiB ArrayBuffer copied there and back"))
    for key, label in rows:
        o = statistics.median(r[key] for r in results["ours"])
        c = statistics.median(r[key] for r in results["chromium"])
        print(f"| {label} | {o:.1f} | {c:.1f} | {o / c:.2f} |")


if __name__ == "__main__":
    main()
