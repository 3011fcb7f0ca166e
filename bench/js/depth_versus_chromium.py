#!/usr/bin/env python3
"""How deep recursions through proxy traps, accessors and conversions go: our headless driver against headless Chromium.
One page, served from a loopback server and run by both browsers with a
fresh profile each time, counts the levels each form of recursion
reaches before the stack overflow error (ours in the page engine's
default budget, Chromium in its default stack): proxy traps (get, has,
set, deleteProperty, construct, ownKeys, getOwnPropertyDescriptor,
apply) under named and computed keys, a proxy without traps over one
with them, setters and getters under computed keys, calls of methods
read through a get trap, and conversions (String(o), '' + o, +o by
valueOf and by Symbol.toPrimitive, template literals and String(o) by
Symbol.toPrimitive), construct traps to proxies made at each level and
to classes constructing through them, ownKeys and
getOwnPropertyDescriptor traps reached by Object.keys, for-in and spread
of nested proxies, and defineProperty traps. The keys, the
values passed down and a plain recursion of a few levels that each
case starts under are drawn from a generator seeded with --seed, so
that no case depends on one name or one starting depth, and both
browsers get the same ones. Both browsers are pinned to the same
cores; the medians of the runs are shown, with their range. Run by hand
from the source root after a build; never part of the tests.
    bench/js/depth_versus_chromium.py [--runs N] [--cores 6,7] [--program build/larkspan] [--seed S] [--cases REGEX]
"""
import argparse
import json
import statistics

from figures_page import Server, run_both

PAGE = """<!doctype html><title>running</title><img src="/wait"><script>
let seed = %d;
const only = new RegExp(%s);
// mulberry32: the same keys and starting depths in both browsers
const random = () => {
  seed = (seed + 0x6d2b79f5) | 0;
  let z = Math.imul(seed ^ (seed >>> 15), seed | 1);
  z ^= z + Math.imul(z ^ (z >>> 7), z | 61);
  return ((z ^ (z >>> 14)) >>> 0) / 4294967296;
};
const pick = list => list[Math.floor(random() * list.length)];
const key = () => pick(['x', 'value', 'count', 'items', 'k' + Math.floor(random() * 100)]);
// the overflow of either engine: a RangeError or an InternalError
const overflow = e => e instanceof RangeError || (e && e.name === 'InternalError');
const pad = (m, g) => m ? pad(m - 1, g) + 0 : g();
const depth = make => {
  let d = 0;
  const run = make(() => d++, key(), Math.floor(random() * 1000));
  try { pad(Math.floor(random() * 8), run); } catch (e) { if (!overflow(e)) throw e; return d; }
  return -1;
};
const cases = {
  'get trap p.k': (inc, k) => { const p = new Proxy({}, { get(t, key) { inc(); return p[k]; } });
    return () => p[k]; },
  'get trap p[k]() call': (inc, k) => { const p = new Proxy({}, { get() { inc(); p[k](); return () => 0; } });
    return () => p[k](); },
  'proxy over proxy get': (inc, k) => { const q = new Proxy({}, { get() { inc(); return p[k]; } }),
    p = new Proxy(q, {}); return () => p[k]; },
  'has trap k in p': (inc, k) => { const p = new Proxy({}, { has(t, key) { inc(); return k in p; } });
    return () => k in p; },
  'set trap p.x = v': (inc, k, v) => { const p = new Proxy({}, { set(t, key, x) { inc(); p.x = x + 1; return true; } });
    return () => { p.x = v; }; },
  'set trap p[k] = v': (inc, k, v) => { const p = new Proxy({}, { set(t, key, x) { inc(); p[k] = x + 1; return true; } });
    return () => { p[k] = v; }; },
  'reactive set of nested stores': (inc, k, v) => {
    const wrap = n => new Proxy({ n }, { set(t, key, x, r) { inc(); wrap(t.n + 1)[key] = x; t[key] = x; return true; } });
    return () => { wrap(0)[k] = v; }; },
  'deleteProperty trap': (inc, k) => { const p = new Proxy({}, { deleteProperty() { inc(); return delete p[k]; } });
    return () => delete p[k]; },
  'construct trap': inc => { const P = new Proxy(function () {}, { construct() { inc(); return new P(); } });
    return () => new P(); },
  'ownKeys trap': inc => { const p = new Proxy({}, { ownKeys() { inc(); return Reflect.ownKeys(p); } });
    return () => Reflect.ownKeys(p); },
  'getOwnPropertyDescriptor trap': (inc, k) => { const p = new Proxy({}, { getOwnPropertyDescriptor() { inc();
    return Object.getOwnPropertyDescriptor(p, k); } }); return () => Object.getOwnPropertyDescriptor(p, k); },
  'apply trap': inc => { const p = new Proxy(function () {}, { apply() { inc(); return p(); } }); return () => p(); },
  'setter o.x = v': (inc, k, v) => { const o = { set x(y) { inc(); o.x = y + 1; } }; return () => { o.x = v; }; },
  'setter o[k] = v': (inc, k, v) => { const o = {}; Object.defineProperty(o, k, { set(y) { inc(); o[k] = y + 1; } });
    return () => { o[k] = v; }; },
  'getter o[k]': (inc, k) => { const o = {}; Object.defineProperty(o, k, { get() { inc(); return o[k]; } });
    return () => o[k]; },
  'String(o) by toString': inc => { const o = { toString() { inc(); return String(o); } }; return () => String(o); },
  'tree printer String(child)': inc => { const node = n => ({ n, toString() { inc(); return '(' + String(node(n + 1)) + ')'; } });
    return () => String(node(0)); },
  "'' + o by toString": inc => { const o = { toString() { inc(); return '' + o; } }; return () => '' + o; },
  "'' + o by valueOf": inc => { const o = { valueOf() { inc(); return '' + o; } }; return () => '' + o; },
  '+o by Symbol.toPrimitive': inc => { const o = { [Symbol.toPrimitive]() { inc(); return +o; } }; return () => +o; },
  'template literal': inc => { const o = { toString() { inc(); return `${o}`; } }; return () => `${o}`; },
  'String(o) by Symbol.toPrimitive': inc => { const o = { [Symbol.toPrimitive]() { inc(); return String(o); } };
    return () => String(o); },
  'template by Symbol.toPrimitive': inc => { const o = { [Symbol.toPrimitive]() { inc(); return `${o}`; } };
    return () => `${o}`; },
  'construct trap to a proxy made at each level': inc => {
    const make = () => new Proxy(function () {}, { construct(t, a) { inc(); return new (make())(); } });
    return () => new (make())(); },
  'class constructor new through a proxy': inc => { class C { constructor() { inc(); new P(); } }
    const P = new Proxy(C, { construct(t, a, n) { return Reflect.construct(t, a, n); } }); return () => new P(); },
  'class constructor new through a trapless proxy': inc => { class C { constructor(n) { inc(); this.c = new P(n + 1); } }
    const P = new Proxy(C, {}); return () => new P(0); },
  'Object.keys of nested reactive proxies': inc => {
    const wrap = n => new Proxy({ a: n }, { ownKeys(t) { inc(); Object.keys(wrap(n + 1)); return Reflect.ownKeys(t); },
      getOwnPropertyDescriptor(t, k) { return Reflect.getOwnPropertyDescriptor(t, k); } });
    return () => Object.keys(wrap(0)); },
  'getOwnPropertyDescriptor by Object.keys': inc => {
    const wrap = n => new Proxy({ a: n }, { getOwnPropertyDescriptor(t, k) { inc(); Object.keys(wrap(n + 1));
      return Reflect.getOwnPropertyDescriptor(t, k); } });
    return () => Object.keys(wrap(0)); },
  'for-in of nested proxies': inc => {
    const wrap = n => new Proxy({ a: n }, { ownKeys(t) { inc(); for (const k in wrap(n + 1)); return Reflect.ownKeys(t); } });
    return () => { for (const k in wrap(0)); }; },
  'spread of nested proxies': inc => {
    const wrap = n => new Proxy({ a: n }, { ownKeys(t) { inc(); ({ ...wrap(n + 1) }); return Reflect.ownKeys(t); } });
    return () => ({ ...wrap(0) }); },
  'defineProperty trap': (inc, k) => { const p = new Proxy({}, { defineProperty(t, key, d) { inc();
    Object.defineProperty(p, k, d); return true; } }); return () => Object.defineProperty(p, k, { value: 1, configurable: true }); },
};
const t = {};
try {
  for (const name in cases) if (only.test(name)) t[name] = depth(cases[name]);
} catch (e) { t.failed = String(e); }
fetch('/done?' + encodeURIComponent(JSON.stringify(t)));
</script>
"""


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--cores", default="6,7")
    ap.add_argument("--program", default="build/larkspan")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--cases", default="")
    args = ap.parse_args()
    page = PAGE % (args.seed, json.dumps(args.cases))
    server = Server({"/depth.html": ("text/html", page.encode())})
    results = run_both(server, server.url("/depth.html"), args.runs, args.program, args.cores)
    names = list(results["ours"][0][0].keys())
    print(f"{'levels before the overflow':34} {'ours':>22} {'chromium':>22}")
    for name in names:
        row = []
        for who in ("ours", "chromium"):
            v = [r[0][name] for r in results[who]]
            row.append(f"{statistics.median(v):8.0f} ({min(v)}-{max(v)})")
        print(f"{name:34} {row[0]:>22} {row[1]:>22}")


if __name__ == "__main__":
    main()
