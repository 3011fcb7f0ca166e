#!/usr/bin/env python3
"""JSON.parse and JSON.stringify of API-response records: our headless driver against headless Chromium.
One page, served from a loopback server and run by both browsers with a
fresh profile each time, times each case itself with performance.now()
(the best of 3 calls, each in a task of its own; --cases picks cases by
name). The texts are arrays of records such as pages fetch: ids, names,
tag lists and nested objects, made by a generator seeded with --seed, the
same in both browsers. Families: "api" (one layout, with a tenth of the
records missing a member or having one more), "escaped" (strings with
escapes, Latin-1, two-byte and astral characters), "numbers" (integers,
doubles, exponents), "deep" (objects and arrays nested 2 to 8 deep),
"keys" (names drawn from a large pool, as in maps keyed by id). Each is
timed at sizes from 1 KB to 1 MB (--big adds 20 MB for "api" and
"escaped"), each text read repeatedly up to about 2 MB in all, for
JSON.parse, JSON.parse with a reviver and JSON.stringify of what was
read, and JSON.stringify of it with an indent of 2 and with a replacer
function. Both browsers are pinned to the same cores; the medians of the
runs are shown, with their range. Run by hand from the source root after
a build; never part of the tests.
    bench/js/json_records_versus_chromium.py [--runs N] [--cores 0,1] [--program build/larkspan]
        [--seed S] [--cases REGEX] [--jitless] [--big]
"""
import argparse
import json
import os

from figures_page import Server, print_table, run_both

# The seeded texts; the page below and any other driver (a callgrind run
# of the engine alone) share them. `recordsText(family, bytes)` gives one.
GENERATOR = r"""
let seed = SEED;
// mulberry32: the same inputs in both browsers for one seed
const random = () => {
  seed = (seed + 0x6d2b79f5) | 0;
  let z = Math.imul(seed ^ (seed >>> 15), seed | 1);
  z ^= z + Math.imul(z ^ (z >>> 7), z | 61);
  return ((z ^ (z >>> 14)) >>> 0) / 4294967296;
};
const int = n => Math.floor(random() * n);
const pick = a => a[int(a.length)];
const LETTERS = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _-.';
const ODD = ['"', '\\', '\n', '\t', '/', '\u0001', '\u00e9', '\u00fc', '\u0436', '\u4e2d', '\u{1F600}', '\u2028'];
const word = (n, odd) => { let w = ''; for (let i = 0; i < n; i++) w += odd && random() < odd ? pick(ODD) : LETTERS[int(LETTERS.length)]; return w; };
const POOL = Array.from({ length: 400 }, (_, i) => pick(['u', 'item_', 'k', 'node', '']) + i.toString(36) + (i % 7 ? '' : 'Id'));
const number = () => { const k = int(6); return k === 0 ? int(100) : k === 1 ? int(2e9) - 1e9 : k === 2 ? Math.round(random() * 1e6) / 100 :
  k === 3 ? (random() - 0.5) * Math.pow(10, int(40) - 20) : k === 4 ? -int(1e5) : random(); };
function leaf(odd) { const k = int(10); return k < 4 ? word(1 + int(16), odd) : k < 7 ? number() : k < 8 ? random() < 0.5 : k < 9 ? null : int(1e6); }
function tree(depth, odd) {
  if (depth <= 0 || random() < 0.25) return leaf(odd);
  if (random() < 0.4) return Array.from({ length: int(4) }, () => tree(depth - 1, odd));
  const o = {}; for (let n = 1 + int(4); n--;) o[pick(['a', 'b', 'c', 'd', 'value', 'items', 'meta'])] = tree(depth - 1, odd); return o;
}
const FAMILIES = {
  api: () => { const r = { id: int(1e7), name: word(4 + int(12)), email: word(6) + '@' + word(5) + '.com', active: random() < 0.5,
      score: Math.round(random() * 1e4) / 100, tags: Array.from({ length: int(5) }, () => word(3 + int(6))),
      nested: { created_at: '2026-0' + (1 + int(9)) + '-1' + int(10) + 'T12:00:00Z', ratio: random(), flags: { a: int(2), b: null } } };
    const k = int(20); if (k === 0) delete r.email; else if (k === 1) r.extra = word(5); else if (k === 2) r.nested.owner = { id: int(100) };
    return r; },
  escaped: () => ({ id: int(1e6), title: word(8 + int(30), 0.2), body: word(20 + int(80), 0.1), author: { name: word(6, 0.3) } }),
  numbers: () => ({ id: int(1e9), x: number(), y: number(), z: number(), values: Array.from({ length: 2 + int(8) }, number) }),
  deep: () => ({ id: int(1e6), tree: tree(2 + int(7), 0.02) }),
  keys: () => { const o = {}; for (let n = 2 + int(8); n--;) o[pick(POOL)] = random() < 0.5 ? int(1e4) : word(5); return o; },
};
function recordsText(family, bytes) {
  const parts = []; let size = 2;
  while (size < bytes) { const t = JSON.stringify(FAMILIES[family]()); parts.push(t); size += t.length + 1; }
  return '[' + parts.join(',') + ']';
}
const reviver = (k, v) => (k === 'id' ? v + 1 : typeof v === 'string' && v.length > 30 ? v.length : v);
const replacer = (k, v) => (k === 'id' ? String(v) : v);
"""

PAGE = r"""<!doctype html><title>running</title><img src="/wait"><script>
GENERATOR
const only = new RegExp(ONLY), t = {};
const show = () => { fetch('/done?' + encodeURIComponent(JSON.stringify(t))); };
const pause = () => new Promise(r => setTimeout(r, 0));
async function time(key, f) {
  await fetch('/tick');
  let best = Infinity;
  for (let k = 0; k < 3; k++) {
    await pause();
    const t0 = performance.now(), r = f();
    best = Math.min(best, performance.now() - t0);
    t.sink = (t.sink || 0) + r;
  }
  t[key] = best;
}
const SIZES = [['1KB', 1 << 10], ['64KB', 64 << 10], ['1MB', 1 << 20]].concat(BIG ? [['20MB', 20 << 20]] : []);
async function main() {
  for (const family of Object.keys(FAMILIES)) {
    for (const [name, bytes] of SIZES) {
      if (bytes > 2 << 20 && family !== 'api' && family !== 'escaped') continue;
      const key = `${family} ${name}`;
      if (!only.test(key)) continue;
      const text = recordsText(family, bytes), reps = Math.max(1, Math.round((2 << 20) / text.length));
      const value = JSON.parse(text);
      await time(`JSON.parse ${key}`, () => { let n = 0; for (let i = 0; i < reps; i++) n += JSON.parse(text).length; return n; });
      await time(`JSON.parse reviver ${key}`, () => { let n = 0; for (let i = 0; i < reps; i++) n += JSON.parse(text, reviver).length; return n; });
      await time(`JSON.stringify ${key}`, () => { let n = 0; for (let i = 0; i < reps; i++) n += JSON.stringify(value).length; return n; });
      await time(`JSON.stringify indent ${key}`, () => { let n = 0; for (let i = 0; i < reps; i++) n += JSON.stringify(value, null, 2).length; return n; });
      await time(`JSON.stringify replacer ${key}`, () => { let n = 0; for (let i = 0; i < reps; i++) n += JSON.stringify(value, replacer).length; return n; });
    }
  }
}
main().catch(e => { t.failed = String(e) + ' ' + e.stack; }).then(show);
</script>
"""


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--cores", default="0,1")
    ap.add_argument("--program", default="build/larkspan")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--cases", default="", help="a regular expression choosing the cases by name")
    ap.add_argument("--big", action="store_true", help="adds texts of 20 MB")
    ap.add_argument("--jitless", action="store_true", help="time Chromium without its compilers too")
    args = ap.parse_args()
    page = (PAGE.replace("GENERATOR", GENERATOR.replace("SEED", str(args.seed)))
            .replace("ONLY", json.dumps(args.cases)).replace("BIG", "true" if args.big else "false"))
    server = Server({"/records.html": ("text/html; charset=utf-8", page.encode()), "/tick": ("text/plain", b"ok")})
    results = run_both(server, server.url("/records.html"), args.runs, os.path.abspath(args.program), args.cores,
                       jitless=args.jitless)
    print_table(results, "case (seed %d, repeated to about 2 MB)" % args.seed)

if __name__ == "__main__":
    main()
