#!/usr/bin/env python3
"""Array copies, iterator chains, Set methods and base64/hex writes by size: our headless driver against headless Chromium.
One page, served from a loopback server and run by both browsers with a
fresh profile each time, times each case itself with performance.now()
(the best of 3 calls, each in a task of its own; --cases picks cases by
name), at each of several sizes (--sizes), so that a figure is not the
figure of one length:
- copies of arrays (slice, concat, spread, Array.from, structuredClone)
  of ints, doubles, or mixed numbers, strings and objects, packed or with
  a share of holes drawn from the generator (made by writes past the
  end, so that the holes are where a page leaves them);
- chains of Iterator helpers over a Map's values and entries and over a
  user-defined iterator wrapped by Iterator.from;
- the Set methods over sets sharing half their elements (and a Map as the
  set-like);
- Uint8Array.prototype.setFromBase64 and setFromHex into a buffer.
Each case does about the same work at each size (as many calls as make
about --work elements). Contents and sizes come from a generator seeded
with --seed, the same in both browsers; sizes are drawn between 3/4 and
5/4 of the figures given. Both browsers are pinned to the same cores; the
medians of the runs are shown, with their range. Run by hand from the
source root after a build; never part of the tests.
    bench/js/copies_versus_chromium.py [--runs N] [--cores 0,1] [--program build/larkspan] [--sizes 100,10000,1000000]
        [--work N] [--seed S] [--cases REGEX] [--jitless] [--over R]
"""
import argparse
import json
import os

from figures_page import Server, print_table, run_both

PAGE = r"""<!doctype html><title>running</title><img src="/wait"><script>
let seed = SEED;
// mulberry32: the same inputs in both browsers for one seed
const random = () => {
  seed = (seed + 0x6d2b79f5) | 0;
  let z = Math.imul(seed ^ (seed >>> 15), seed | 1);
  z ^= z + Math.imul(z ^ (z >>> 7), z | 61);
  return ((z ^ (z >>> 14)) >>> 0) / 4294967296;
};
const around = n => Math.max(1, Math.floor(n * (0.75 + 0.5 * random())));
const SIZES = SIZE_LIST, WORK = WORK_COUNT, only = new RegExp(ONLY), t = {};
const show = () => { fetch('/done?' + encodeURIComponent(JSON.stringify(t))); };
const pause = () => new Promise(r => setTimeout(r, 0));
async function time(key, f) {
  await fetch('/tick');
  let best = Infinity;
  for (let k = 0; k < 3; k++) {
    await pause();
    const t0 = performance.now(), r = f();
    best = Math.min(best, performance.now() - t0);
    t.sink = (t.sink || 0) + (typeof r === 'number' ? r : typeof r === 'boolean' ? +r : r.length ?? r.size ?? 1);
  }
  t[key] = best;
}
const int = n => Math.floor(random() * n);
const WORDS = ['a', 'of', 'page', 'node', 'value', 'item', 'data'];
const ELEMENTS = {
  int: () => int(1e6),
  double: () => (random() - 0.5) * 1e4,
  mixed: () => { const r = random(); return r < 0.4 ? int(1e6) : r < 0.6 ? random() * 1e3 : r < 0.8 ? { id: int(100) } : WORDS[int(WORDS.length)]; },
};
// n elements, each a hole with the chance `holes`, written in order as a
// page fills an array (a hole is an index skipped)
function filled(n, holes, make) {
  const a = [];
  for (let i = 0; i < n; i++) if (holes === 0 || random() >= holes) a[i] = make();
  a.length = n;
  return a;
}
const COPIES = {
  slice: a => a.slice(),
  'slice part': a => a.slice(a.length >> 2, a.length - (a.length >> 3)),
  concat: a => a.concat(a),
  spread: a => [...a],
  'Array.from': a => Array.from(a),
  structuredClone: a => structuredClone(a),
};
const SURVEY = [];
const add = (name, setup) => SURVEY.push([name, setup]);
for (const n of SIZES) {
  const reps = Math.max(1, Math.round(WORK / n));
  for (const holes of [0, 0.1, 0.5]) {
    for (const [kind, make] of Object.entries(ELEMENTS)) {
      for (const [copy, f] of Object.entries(COPIES)) {
        add(`${copy} ${kind} holes ${holes} ${n}`, () => { const a = filled(around(n), holes, make);
          return () => { let s = 0; for (let r = 0; r < reps; r++) s += f(a).length; return s; }; });
      }
    }
  }
}
// a plain iterator object, not a generator nor one of the engine's own
function counter(n) {
  let i = 0;
  return { next() { return i < n ? { value: i++, done: false } : { value: undefined, done: true }; } };
}
for (const n of SIZES) {
  const reps = Math.max(1, Math.round(WORK / n));
  add(`Map values map filter toArray ${n}`, () => { const m = new Map(); for (let i = 0, c = around(n); i < c; i++) m.set('k' + i, int(1e6));
    return () => { let s = 0; for (let r = 0; r < reps; r++) s += m.values().map(x => x + 1).filter(x => x & 1).toArray().length; return s; }; });
  add(`Map entries map reduce ${n}`, () => { const m = new Map(); for (let i = 0, c = around(n); i < c; i++) m.set(i, int(1e6));
    return () => { let s = 0; for (let r = 0; r < reps; r++) s += m.entries().map(([k, v]) => k + v).reduce((a, b) => a + b, 0); return s; }; });
  add(`Iterator.from map filter toArray ${n}`, () => { const c = around(n);
    return () => { let s = 0; for (let r = 0; r < reps; r++) s += Iterator.from(counter(c)).map(x => x * 2).filter(x => x % 3 === 0).toArray().length; return s; }; });
  add(`Iterator.from drop take toArray ${n}`, () => { const c = around(n);
    return () => { let s = 0; for (let r = 0; r < reps; r++) s += Iterator.from(counter(c)).drop(c >> 3).take(c >> 1).toArray().length; return s; }; });
}
const SET_METHODS = ['union', 'intersection', 'difference', 'symmetricDifference'];
for (const n of SIZES) {
  const reps = Math.max(1, Math.round(WORK / n));
  for (const kind of ['int', 'string']) {
    const key = kind === 'int' ? i => i * 7 : i => 'k' + i;
    const sets = () => { const c = around(n), a = new Set(), b = new Set(), m = new Map();
      for (let i = 0; i < c; i++) { a.add(key(i)); b.add(key(i + (c >> 1))); m.set(key(i + (c >> 1)), 0); } return [a, b, m]; };
    for (const name of SET_METHODS) {
      add(`${name} ${kind} ${n}`, () => { const [a, b] = sets(); return () => { let s = 0; for (let r = 0; r < reps; r++) s += a[name](b).size; return s; }; });
      add(`${name} map ${kind} ${n}`, () => { const [a, , m] = sets(); return () => { let s = 0; for (let r = 0; r < reps; r++) s += a[name](m).size; return s; }; });
    }
    add(`isSubsetOf isSupersetOf isDisjointFrom ${kind} ${n}`, () => { const [a, b] = sets(), c = new Set(a);
      return () => { let s = 0; for (let r = 0; r < reps; r++) s += a.isSubsetOf(c) + a.isSupersetOf(c) + a.isDisjointFrom(b); return s; }; });
  }
}
for (const n of SIZES) {
  const bytes = n * 16, reps = Math.max(1, Math.round(WORK * 16 / bytes));
  add(`setFromBase64 ${bytes}`, () => { const b = new Uint8Array(around(bytes)); for (let i = 0; i < b.length; i++) b[i] = int(256);
    const s = b.toBase64(), into = new Uint8Array(b.length); return () => { let w = 0; for (let r = 0; r < reps; r++) w += into.setFromBase64(s).written; return w; }; });
  add(`setFromBase64 url spaced ${bytes}`, () => { const b = new Uint8Array(around(bytes)); for (let i = 0; i < b.length; i++) b[i] = int(256);
    const s = b.toBase64({ alphabet: 'base64url', omitPadding: true }).replace(/.{76}/g, '$&\n'), into = new Uint8Array(b.length);
    return () => { let w = 0; for (let r = 0; r < reps; r++) w += into.setFromBase64(s, { alphabet: 'base64url' }).written; return w; }; });
  add(`setFromHex ${bytes}`, () => { const b = new Uint8Array(around(bytes)); for (let i = 0; i < b.length; i++) b[i] = int(256);
    const s = b.toHex(), into = new Uint8Array(b.length); return () => { let w = 0; for (let r = 0; r < reps; r++) w += into.setFromHex(s).written; return w; }; });
}
async function main() {
  for (const [key, setup] of SURVEY) {
    if (only.test(key)) await time(key, setup());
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
    ap.add_argument("--sizes", default="100,10000,1000000")
    ap.add_argument("--work", type=int, default=1000000, help="about as many elements each case handles")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--cases", default="", help="a regular expression choosing the cases by name")
    ap.add_argument("--over", type=float, default=0, help="show only the cases whose ratio is above this")
    ap.add_argument("--jitless", action="store_true", help="time Chromium without its compilers too, and rank by that")
    args = ap.parse_args()
    sizes = [int(s) for s in args.sizes.split(",")]
    page = (PAGE.replace("SEED", str(args.seed)).replace("SIZE_LIST", json.dumps(sizes))
            .replace("WORK_COUNT", str(args.work)).replace("ONLY", json.dumps(args.cases)))
    server = Server({"/copies.html": ("text/html; charset=utf-8", page.encode()), "/tick": ("text/plain", b"ok")})
    results = run_both(server, server.url("/copies.html"), args.runs, os.path.abspath(args.program), args.cores,
                       jitless=args.jitless)
    print_table(results, "case (seed %d, about %d elements a case)" % (args.seed, args.work), args.over)


if __name__ == "__main__":
    main()
