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
import os
import statistics

from figures_page import Server, run_both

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


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--cores", default="0,1")
    ap.add_argument("--program", default="build/larkspan")
    ap.add_argument("--messages", type=int, default=10000)
    args = ap.parse_args()
    server = Server({"/workers.html": ("text/html", (PAGE % args.messages).encode()),
                     "/echo.js": ("text/javascript", WORKER)})
    results = run_both(server, server.url("/workers.html"), args.runs, os.path.abspath(args.program), args.cores)
    print("| workload | ours ms | chromium ms | ratio |")
    print("|---|---|---|---|")
    rows = (("start", "worker start (to its first message)"),
            ("messages", f"{args.messages} messages of 1 KiB objects, echoed"),
            ("transfer", "64 MiB ArrayBuffer transferred there and back"),
            ("copy", "64 MiB ArrayBuffer copied there and back"))
    for key, label in rows:
        o = statistics.median(r[0][key] for r in results["ours"])
        c = statistics.median(r[0][key] for r in results["chromium"])
        print(f"| {label} | {o:.1f} | {c:.1f} | {o / c:.2f} |")


if __name__ == "__main__":
    main()
