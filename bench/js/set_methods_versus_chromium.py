#!/usr/bin/env python3
"""The Set methods in a page: our headless driver against headless Chromium.
One page,
served from a loopback server and run by both browsers with a fresh profile
each time, times each method itself with performance.now() on sets of
1,000,000 numbers: the combining methods with a set sharing half the
elements, and with the same keys in a Map as a set-like; the subset tests
with the set itself and disjointness with a set sharing none, so that each
walks every element (the best of 3 calls, each in a task of its own). The page sends
its figures to the server, and an image the server holds back until then
keeps the page loading, so that each browser's headless run lasts until the
work is done. Both browsers are pinned to the same cores; the medians of the
runs are shown, with their range. Run by hand from the source root after a
build; never part of the tests.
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
async function time(key, f) {
  let best = Infinity;
  for (let k = 0; k < 3; k++) {
    await pause();
    const t0 = performance.now(), r = f();
    best = Math.min(best, performance.now() - t0);
    t.sink = (t.sink || 0) + (typeof r === 'boolean' ? +r : r.size);
  }
  t[key] = best;
}
async function main() {
  // a and b share half their elements; the subset tests compare a with
  // itself and disjointness with a set sharing none, so that each walks
  // every element. m is b as a set-like Map.
  const a = new Set();
  let b = new Set(), m = new Map();
  for (let i = 0; i < N; i++) { a.add(i); b.add(i + N / 2); m.set(i + N / 2, 0); }
  for (const name of ['union', 'intersection', 'difference', 'symmetricDifference']) {
    await time(name, () => a[name](b));
    await time(name + ' map', () => a[name](m));
  }
  b = m = null;
  const apart = new Set();
  for (let i = 0; i < N; i++) apart.add(i + N);
  for (const name of ['isSubsetOf', 'isSupersetOf']) await time(name, () => a[name](a));
  await time('isDisjointFrom', () => a.isDisjointFrom(apart));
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
    server = Server({"/sets.html": ("text/html", (PAGE % args.size).encode())})
    results = run_both(server, server.url("/sets.html"), args.runs, os.path.abspath(args.program), args.cores)
    print("| method (%d elements each) | ours ms | range | chromium ms | range | ratio |" % args.size)
    print("|---|---|---|---|---|---|")
    for name in METHODS:
        for key in (name, name + " map") if name.startswith(("union", "inter", "diff", "sym")) else (name,):
            o = [r[0][key] for r in results["ours"]]
            c = [r[0][key] for r in results["chromium"]]
            om, cm = statistics.median(o), statistics.median(c)
            print(f"| {key} | {om:.1f} | {min(o):.1f}-{max(o):.1f} | {cm:.1f} | {min(c):.1f}-{max(c):.1f}"
                  f" | {om / cm:.2f} |")


if __name__ == "__main__":
    main()
