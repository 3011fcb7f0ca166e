#!/usr/bin/env python3
"""The engine's newer built-ins in a page: our headless driver against headless Chromium.
One page, served from a loopback server and run by both browsers with a
fresh profile each time, times each case itself with performance.now():
chains of Iterator helpers (map, filter, take, flatMap, reduce) over a
generator and over an array's iterator of 1,000,000 numbers, and a 16 MiB
Uint8Array to base64 and hex and back (the best of 3 calls, each in a task
of its own). The page sends its figures to the server, and an image the
server holds back until then keeps the page loading, so that each
browser's headless run lasts until the work is done. Both browsers are
pinned to the same cores; the medians of the runs are shown. Run by hand
from the source root after a build; never part of the tests.
    bench/js/builtins_versus_chromium.py [--runs N] [--cores 0,1] [--program build/larkspan] [--size N] [--mib M]
"""
import argparse
import os
import statistics

from figures_page import Server, run_both

CASES = ("map chain over a generator", "map chain over an array", "filter take", "flatMap", "reduce",
         "toBase64", "fromBase64", "toHex", "fromHex", "setFromBase64")

PAGE = """<!doctype html><title>running</title><img src="/wait"><script>
const N = %d, MIB = %d, t = {};
const show = () => { fetch('/done?' + encodeURIComponent(JSON.stringify(t))); };
const pause = () => new Promise(r => setTimeout(r, 0));
async function time(key, f) {
  let best = Infinity;
  for (let k = 0; k < 3; k++) {
    await pause();
    const t0 = performance.now(), r = f();
    best = Math.min(best, performance.now() - t0);
    t.sink = (t.sink || 0) + (typeof r === 'number' ? r : r.length);
  }
  t[key] = best;
}
function* numbers() { for (let i = 0; i < N; i++) yield i; }
async function main() {
  const array = Array.from({ length: N }, (_, i) => i);
  await time('map chain over a generator', () => numbers().map(x => x * 2).map(x => x + 1).map(x => x & 1023).reduce((a, b) => a + b, 0));
  await time('map chain over an array', () => array.values().map(x => x * 2).map(x => x + 1).map(x => x & 1023).reduce((a, b) => a + b, 0));
  await time('filter take', () => array.values().filter(x => x %% 3 === 0).take(N / 4).toArray());
  await time('flatMap', () => array.values().take(N / 2).flatMap(x => [x, x]).toArray());
  await time('reduce', () => numbers().reduce((a, b) => a + b));
  const bytes = new Uint8Array(MIB << 20);
  for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 2654435761) >>> 24;
  const b64 = bytes.toBase64(), hex = bytes.toHex(), into = new Uint8Array(bytes.length);
  await time('toBase64', () => bytes.toBase64());
  await time('fromBase64', () => Uint8Array.fromBase64(b64));
  await time('toHex', () => bytes.toHex());
  await time('fromHex', () => Uint8Array.fromHex(hex));
  await time('setFromBase64', () => into.setFromBase64(b64).written);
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
    ap.add_argument("--mib", type=int, default=16)
    args = ap.parse_args()
    server = Server({"/builtins.html": ("text/html", (PAGE % (args.size, args.mib)).encode())})
    results = run_both(server, server.url("/builtins.html"), args.runs, os.path.abspath(args.program), args.cores)
    for who in ("ours", "chromium"):
        for figures, *_ in results[who]:
            if "failed" in figures:
                raise SystemExit(f"{who}: {figures['failed']}")
    print("| case (%d elements, %d MiB) | ours ms | chromium ms | ratio |" % (args.size, args.mib))
    print("|---|---|---|---|")
    for key in CASES:
        o = statistics.median(r[0][key] for r in results["ours"])
        c = statistics.median(r[0][key] for r in results["chromium"])
        print(f"| {key} | {o:.1f} | {c:.1f} | {o / c:.2f} |")


if __name__ == "__main__":
    main()
