#!/usr/bin/env python3
"""The Set methods in a page: our headless driver against headless Chromium.
One page, served from a loopback server and run by both browsers with a fresh
profile each time, times each method itself with performance.now() over two
sets of 1,000,000 numbers (sharing half their elements for the combining
methods, all for the subset tests, none for disjointness; the best of 3
calls each, each call in a task of its own), and against a set-like object
(a Map of the same keys). The page sends
its figures to the server, and an image the server holds back until then
keeps the page loading, so that each browser's headless run lasts until the
work is done. Both browsers are pinned to the same cores; the medians of the
runs are shown. Run by hand from the source root after a build; never part of
the tests.
    bench/js/set_methods_versus_chromium.py [--runs N] [--cores 0,1] [--program build/larkspan] [--size N]
"""
import argparse
import os
import statistics

from figures_page import Server, run_both

METHODS = ("union", "intersection", "difference", "symmetricDifference", "isSubsetOf", "isSupersetOf",
           "isDisjointFrom")

PAGE = """<!doctype html><title>running</title><img src="/wait"><script>
const N = %d, t = {};
const show = () => { fetch('/done?' + encodeURIComponent(JSON.stringify(t))); };
const pause = () => new Promise(r => setTimeout(r, 0));
async function main() {
  // a and b share half their elements; same is a copy of a and apart shares
  // none, so that the subset and disjointness tests walk every element.
  const a = new Set(), b = new Set(), same = new Set(), apart = new Set(), m = new Map();
  for (let i = 0; i < N; i++) { a.add(i); b.add(i + N / 2); same.add(i); apart.add(i + N); m.set(i + N / 2, 0); }
  const args = { isSubsetOf: same, isSupersetOf: same, isDisjointFrom: apart };
  let sink = 0;
  for (const name of %s) {
    const other = args[name] || b;
    const like = new Map([...other].map(k => [k, 0]));
    for (const [key, arg] of [[name, other], [name + ' map', like]]) {
      let best = Infinity;
      for (let k = 0; k < 3; k++) {
        await pause();
        const t0 = performance.now(), r = a[name](arg);
        best = Math.min(best, performance.now() - t0);
        sink += typeof r === 'boolean' ? +r : r.size;
      }
      t[key] = best;
    }
  }
  t.sink = sink;
}
main().catch(e => { t.failed = String(e); }).then(show);
</script>
"""


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--cores", default="0,1")
    ap.add_argument("--program", default="build/larkspan")
    ap.add_argument("--size", type=int, default=1000000)
    args = ap.parse_args()
    names = "[" + ",".join("'%s'" % m for m in METHODS) + "]"
    server = Server({"/sets.html": ("text/html", (PAGE % (args.size, names)).encode())})
    results = run_both(server, server.url("/sets.html"), args.runs, os.path.abspath(args.program), args.cores)
    print("| method (%d elements each) | ours ms | chromium ms | ratio |" % args.size)
    print("|---|---|---|---|")
    for name in METHODS:
        for key in (name, name + " map"):
            o = statistics.median(r[0][key] for r in results["ours"])
            c = statistics.median(r[0][key] for r in results["chromium"])
            print(f"| {key} | {o:.1f} | {c:.1f} | {o / c:.2f} |")


if __name__ == "__main__":
    main()
