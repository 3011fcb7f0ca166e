#!/usr/bin/env python3
"""IndexedDB in a page: our headless driver against headless Chromium.

One page, served from a loopback server and run by both browsers with a fresh
profile each time, times three workloads itself with performance.now():
100,000 puts of small objects in one readwrite transaction (until it
completes), 100,000 gets by key in one readonly transaction (until the last
result), and a cursor walk over an index of those records. The page sends its
figures to the server, and an image the server holds back until then keeps
the page loading, so that each browser's headless run lasts until the work is
done. The size of the database files in the profile is taken after each run, and
the peak proportional resident size of each browser's process tree during it.
Both browsers are pinned to the same cores; the medians of the runs are shown,
the peak sizes with their ranges.
Run by hand from the source root after a build; never part of the tests.

    bench/js/idb_versus_chromium.py [--runs N] [--cores 0,1] [--program build/larkspan] [--records N]
"""
import argparse
import os
import statistics

from figures_page import Server, run_both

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


def database_bytes(who, profile):
    folder = ("larkspan", "storage", "indexeddb") if who == "ours" else ("Default", "IndexedDB")
    return folder_bytes(os.path.join(profile, *folder))


def folder_bytes(path):
    total = 0
    for root, _, files in os.walk(path):
        for f in files:
            total += os.path.getsize(os.path.join(root, f))
    return total


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--cores", default="0,1")
    ap.add_argument("--program", default="build/larkspan")
    ap.add_argument("--records", type=int, default=100000)
    args = ap.parse_args()
    server = Server({"/idb.html": ("text/html", (PAGE % args.records).encode())})
    results = run_both(server, server.url("/idb.html"), args.runs, os.path.abspath(args.program), args.cores,
                       database_bytes)
    print(f"| {args.records} records | ours ms | chromium ms | ratio |")
    print("|---|---|---|---|")
    for key, label in (("puts", "puts in one transaction"), ("gets", "gets by key"), ("walk", "cursor walk over an index")):
        o = statistics.median(r[0][key] for r in results["ours"])
        c = statistics.median(r[0][key] for r in results["chromium"])
        print(f"| {label} | {o:.0f} | {c:.0f} | {o / c:.2f} |")
    o = statistics.median(r[1] for r in results["ours"])
    c = statistics.median(r[1] for r in results["chromium"])
    print(f"| database files, bytes | {o} | {c} | {o / c:.2f} |")
    peaks = {who: [r[2] / 1024 for r in results[who]] for who in results}
    o, c = statistics.median(peaks["ours"]), statistics.median(peaks["chromium"])
    span = {who: f"{min(p):.0f}–{max(p):.0f}" for who, p in peaks.items()}
    print(f"| peak memory, MiB (range) | {o:.0f} ({span['ours']}) | {c:.0f} ({span['chromium']}) | {o / c:.2f} |")


if __name__ == "__main__":
    main()
