#!/usr/bin/env python3
"""Built-ins that call a callback per item in a page: our headless driver against headless Chromium.
One page, served from a loopback server and run by both browsers with a
fresh profile each time, walks seeded arrays with the built-ins that
call script for each item (forEach, map, filter, reduce, some, every,
find, findIndex, sort with a comparator, flatMap, Array.from with a map
function), over elements of each kind (small ints, doubles, strings,
objects, arrays with holes) and with callbacks of each shape (an arrow
with and without captured variables, a function reading this, callbacks
answering booleans or new objects). The array lengths, between 4 and
100,000 and spread evenly on a log scale, are drawn once from a
generator seeded with --seed until they hold about --items elements, so
both browsers get the same arrays, and every case walks all of them.
Each case is timed with performance.now() (the best of 3 calls, each in
a task of its own) and folds what it answers into a digest, which must
be the same in both browsers. Both browsers are pinned to the same cores
and run in turn; the medians of the runs are shown, with their range,
and the time per item. Run by hand from the source root after a build;
never part of the tests.
    bench/js/callbacks_versus_chromium.py [--runs N] [--cores 0,1] [--program build/larkspan] [--items N]
        [--seed S] [--cases REGEX] [--port P] [--page FILE]
"""
import argparse
import json
import os
import statistics

from figures_page import Server, run_both

PAGE = """<!doctype html><meta charset=utf-8><title>running</title><img src="/wait"><script>
let seed = %d;
// mulberry32: the same arrays in both browsers for one seed
const random = () => {
  seed = (seed + 0x6d2b79f5) | 0;
  let z = Math.imul(seed ^ (seed >>> 15), seed | 1);
  z ^= z + Math.imul(z ^ (z >>> 7), z | 61);
  return ((z ^ (z >>> 14)) >>> 0) / 4294967296;
};
const ITEMS = %d, only = new RegExp(%s), t = {}, digests = {}, items = {};
const pause = () => new Promise(r => setTimeout(r, 0));
// lengths from 4 to 100,000, even on a log scale, until they hold ITEMS
const LENGTHS = [];
for (let n = 0; n < ITEMS;) {
  const len = Math.min(Math.round(4 * Math.pow(25000, random())), ITEMS - n + 4);
  LENGTHS.push(len);
  n += len;
}
const WORDS = ['id', 'name', 'score', 'tag', 'label', 'value', 'order', 'size', 'kind', 'state'];
const MAKE = {
  ints: () => Math.floor(random() * 1000),
  doubles: () => random() * 1000,
  strings: () => WORDS[Math.floor(random() * WORDS.length)] + Math.floor(random() * 100),
  objects: () => ({ id: Math.floor(random() * 1e6), score: Math.floor(random() * 100), name: WORDS[Math.floor(random() * 10)] }),
};
// one array of each length, of elements of `kind`; holes: ints with about
// one index in eight left out
function arrays(kind) {
  return LENGTHS.map(len => {
    if (kind === 'holes') {
      const a = new Array(len);
      for (let i = 0; i < len; i++) if (random() >= 0.125) a[i] = MAKE.ints();
      return a;
    }
    const a = [];
    for (let i = 0; i < len; i++) a.push(MAKE[kind]());
    return a;
  });
}
// a digest of any answer: numbers, strings, booleans, objects of the
// kinds above, arrays of them and holes
function fold(h, v) {
  if (Array.isArray(v)) {
    h = Math.imul(h ^ v.length, 16777619);
    for (let i = 0; i < v.length; i++) h = i in v ? fold(h, v[i]) : Math.imul(h ^ 3, 16777619);
    return h;
  }
  if (typeof v === 'object' && v !== null) {
    for (const k in v) h = fold(Math.imul(h ^ k.length, 16777619), v[k]);
    return h;
  }
  const x = typeof v === 'number' ? Math.round(v * 1000) | 0 : typeof v === 'string' ? v.length * 31 + v.charCodeAt(v.length - 1) :
            v === true ? 1 : v === false ? 2 : 4;
  return Math.imul(h ^ x, 16777619);
}
// times f over every array of `kind`, folding each answer
async function time(key, kind, f) {
  if (!only.test(key)) return;
  await fetch('/tick');
  const as = arrays(kind);
  let best = Infinity, out;
  for (let k = 0; k < 3; k++) {
    const copies = as.map(a => a.slice());
    await pause();
    const t0 = performance.now();
    out = copies.map(f);
    best = Math.min(best, performance.now() - t0);
  }
  t[key] = best;
  items[key] = as.reduce((n, a) => n + a.length, 0);
  digests[key] = (fold(0x811c9dc5, out) >>> 0).toString(16);
}
async function main() {
  const k = 3, off = 7, lim = 500, scale = { k: 3, off: 7 };
  // each built-in, over small ints, with an arrow that captures
  await time('forEach, arrow adding into a capture', 'ints', a => { let s = 0; a.forEach(x => { s += x * k; }); return s; });
  await time('map, arrow with captures', 'ints', a => a.map(x => x * k + off));
  await time('filter, arrow answering a boolean', 'ints', a => a.filter(x => x > lim));
  await time('reduce, arrow summing', 'ints', a => a.reduce((s, x) => s + x, 0));
  await time('some, never true', 'ints', a => a.some(x => x < 0));
  await time('every, always true', 'ints', a => a.every(x => x >= 0));
  await time('find, never found', 'ints', a => a.find(x => x === -1));
  await time('findIndex of an object by id', 'objects', a => a.findIndex(o => o.id === -1));
  await time('sort ints, comparator', 'ints', a => a.sort((x, y) => x - y));
  await time('sort doubles, comparator', 'doubles', a => a.sort((x, y) => y - x));
  await time('sort strings, comparator', 'strings', a => a.sort((x, y) => x < y ? -1 : x > y ? 1 : 0));
  await time('sort objects by a key', 'objects', a => a.sort((x, y) => x.score - y.score || x.id - y.id));
  await time('flatMap, arrow answering pairs', 'ints', a => a.flatMap((x, i) => x & 1 ? [x, i] : x));
  await time('Array.from array, map function', 'ints', a => Array.from(a, x => x * k));
  await time('Array.from length, map function', 'ints', a => Array.from({ length: a.length }, (_, i) => i * off));
  // each kind of element, with forEach and map
  for (const kind of ['doubles', 'strings', 'objects', 'holes']) {
    const get = kind === 'strings' ? s => s.length : kind === 'objects' ? o => o.score : x => x;
    await time(`forEach over ${kind}`, kind, a => { let s = 0; a.forEach(x => { s += get(x); }); return s; });
  }
  await time('map over doubles', 'doubles', a => a.map(x => x * 0.5 + off));
  await time('map over strings', 'strings', a => a.map(s => s.length + k));
  await time('map over objects', 'objects', a => a.map(o => o.score * k));
  await time('map over holes', 'holes', a => a.map(x => x + off));
  await time('filter over objects', 'objects', a => a.filter(o => o.score > 50));
  await time('reduce over holes', 'holes', a => a.reduce((s, x) => s + x, 0));
  // each shape of callback, with map over small ints
  await time('map, arrow without captures', 'ints', a => a.map(x => x + 1));
  await time('map, arrow with index', 'ints', a => a.map((x, i) => x + i));
  await time('map, function reading this', 'ints', a => a.map(function (x) { return x * this.k + this.off; }, scale));
  await time('map, arrow answering objects', 'ints', a => a.map((x, i) => ({ x, i })));
  await time('map, arrow with a block body', 'ints', a => a.map(x => { const y = x * k; return y > lim ? y - lim : y; }));
  fetch('/done?' + encodeURIComponent(JSON.stringify({ t, digests, items })));
}
main().catch(e => fetch('/done?' + encodeURIComponent(JSON.stringify({ failed: String(e) }))));
</script>
"""


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--cores", default="0,1")
    ap.add_argument("--program", default="build/larkspan")
    ap.add_argument("--items", type=int, default=200000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--cases", default="", help="a regular expression choosing the cases by name")
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--page", help="write the page to this file (to profile it) instead of running it")
    args = ap.parse_args()
    page = PAGE % (args.seed, args.items, json.dumps(args.cases))
    if args.page:
        with open(args.page, "w") as f:
            f.write(page)
        return
    server = Server({"/callbacks.html": ("text/html", page.encode()), "/tick": ("text/plain", b"ok")}, args.port)
    results = run_both(server, server.url("/callbacks.html"), args.runs, os.path.abspath(args.program), args.cores)
    for who in ("ours", "chromium"):
        for figures, *_ in results[who]:
            if "failed" in figures:
                raise SystemExit(f"{who}: {figures['failed']}")
    ours, chromium = results["ours"][0][0]["digests"], results["chromium"][0][0]["digests"]
    differ = [k for k in ours if ours[k] != chromium.get(k)]
    if differ:
        raise SystemExit("answers differ from Chromium's: " + ", ".join(differ))
    print("| case (%d items, seed %d) | ours ms | range | chromium ms | range | ratio | ours ns/item |"
          % (args.items, args.seed))
    print("|---|---|---|---|---|---|---|")
    figures = results["ours"][0][0]
    for key in figures["t"]:
        o = [r[0]["t"][key] for r in results["ours"]]
        c = [r[0]["t"][key] for r in results["chromium"]]
        om, cm = statistics.median(o), statistics.median(c)
        ratio = f"{om / cm:.2f}" if cm else "-"
        per = om * 1e6 / figures["items"][key]
        print(f"| {key} | {om:.1f} | {min(o):.1f}-{max(o):.1f} | {cm:.1f} | {min(c):.1f}-{max(c):.1f} | {ratio}"
              f" | {per:.0f} |")


if __name__ == "__main__":
    main()
