#!/usr/bin/env python3
"""The engine's newer built-ins in a page: our headless driver against headless Chromium.
One page, served from a loopback server and run by both browsers with a
fresh profile each time, times each case itself with performance.now():
chains of Iterator helpers (map, filter, take, flatMap, reduce) over a
generator, an array's iterator, a Map's iterator and a user-defined
iterator wrapped by Iterator.from, of about 1,000,000 numbers, and a
Uint8Array of about 16 MiB to base64 and hex and back (the best of 3
calls, each in a task of its own). The sizes are drawn between 3/4 and
5/4 of the figures given from a generator seeded with --seed, so that no
case is tuned to one length, and both browsers get the same ones. The
page sends its figures to the server, and an image the server holds back
until then keeps the page loading, so that each browser's headless run
lasts until the work is done. Both browsers are pinned to the same cores;
the medians of the runs are shown, with their range. Run by hand from the
source root after a build; never part of the tests.
    bench/js/builtins_versus_chromium.py [--runs N] [--cores 0,1] [--program build/larkspan] [--size N] [--mib M] [--seed S]
"""
import argparse
import os
import statistics

from figures_page import Server, run_both

CASES = ("map chain over a generator", "map chain over an array", "map filter reduce over a Map",
         "map filter reduce over Iterator.from", "filter take", "flatMap", "reduce",
         "toBase64", "fromBase64", "toHex", "fromHex", "setFromBase64", "setFromHex")

PAGE = """<!doctype html><title>running</title><img src="/wait"><script>
let seed = %d;
// mulberry32: the same sizes in both browsers for one seed
const random = () => {
  seed = (seed + 0x6d2b79f5) | 0;
  let z = Math.imul(seed ^ (seed >>> 15), seed | 1);
  z ^= z + Math.imul(z ^ (z >>> 7), z | 61);
  return ((z ^ (z >>> 14)) >>> 0) / 4294967296;
};
const around = n => Math.floor(n * (0.75 + 0.5 * random()));
const N = around(%d), MIB = %d, t = {};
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
// a plain iterator object, not a generator nor one of the engine's own
function counter(n) {
  let i = 0;
  return { next() { return i < n ? { value: i++, done: false } : { value: undefined, done: true }; } };
}
async function main() {
  const array = Array.from({ length: N }, (_, i) => i);
  const map = new Map(), mapSize = around(N), userSize = around(N);
  for (let i = 0; i < mapSize; i++) map.set(i, i * 3);
  await time('map chain over a generator', () => numbers().map(x => x * 2).map(x => x + 1).map(x => x & 1023).reduce((a, b) => a + b, 0));
  await time('map chain over an array', () => array.values().map(x => x * 2).map(x => x + 1).map(x => x & 1023).reduce((a, b) => a + b, 0));
  await time('map filter reduce over a Map', () => map.values().map(x => x + 1).filter(x => x & 1).reduce((a, b) => a + b, 0));
  await time('map filter reduce over Iterator.from', () => Iterator.from(counter(userSize)).map(x => x * 2).filter(x => x %% 3 === 0).reduce((a, b) => a + b, 0));
  await time('filter take', () => array.values().filter(x => x %% 3 === 0).take(N / 4).toArray());
  await time('flatMap', () => array.values().take(N / 2).flatMap(x => [x, x]).toArray());
  await time('reduce', () => numbers().reduce((a, b) => a + b));
  const bytes = new Uint8Array(around(MIB << 20));
  for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 2654435761) >>> 24;
  const b64 = bytes.toBase64(), hex = bytes.toHex(), into = new Uint8Array(bytes.length);
  await time('toBase64', () => bytes.toBase64());
  await time('fromBase64', () => Uint8Array.fromBase64(b64));
  await time('toHex', () => bytes.toHex());
  await time('fromHex', () => Uint8Array.fromHex(hex));
  await time('setFromBase64', () => into.setFromBase64(b64).written);
  await time('setFromHex', () => into.setFromHex(hex).written);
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
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    server = Server({"/builtins.html": ("text/html", (PAGE % (args.seed, args.size, args.mib)).encode())})
    results = run_both(server, server.url("/builtins.html"), args.runs, os.path.abspath(args.program), args.cores)
    for who in ("ours", "chromium"):
        for figures, *_ in results[who]:
            if "failed" in figures:
                raise SystemExit(f"{who}: {figures['failed']}")
    print("| case (about %d elements, %d MiB, seed %d) | ours ms | range | chromium ms | range | ratio |"
          % (args.size, args.mib, args.seed))
    print("|---|---|---|---|---|---|")
    for key in CASES:
        o = [r[0][key] for r in results["ours"]]
        c = [r[0][key] for r in results["chromium"]]
        om, cm = statistics.median(o), statistics.median(c)
        print(f"| {key} | {om:.1f} | {min(o):.1f}-{max(o):.1f} | {cm:.1f} | {min(c):.1f}-{max(c):.1f} | {om / cm:.2f} |")


if __name__ == "__main__":
    main()
