#!/usr/bin/env python3
"""Object copies in a page (spread, Object.assign, rest destructuring): our headless driver against headless Chromium.
One page, served from a loopback server and run by both browsers with a
fresh profile each time, copies seeded records of shapes the survey of
bench/js/builtins_versus_chromium.py does not hold: records of 2 to 40
keys, state updates that spread nested records, sources with a getter,
with index keys and with keys deleted, and records mapped to copies by
Array.prototype.map, as reducers do. The key counts are drawn from a
generator seeded with --seed, so both browsers get the same records. Each
case is timed with performance.now() (the best of 3 calls, each in a task
of its own) and folds what its copies hold into a digest, which must be
the same in both browsers: a faster copy is also the same one. Both
browsers are pinned to the same cores; the medians of the runs are shown,
with their range. Run by hand from the source root after a build; never
part of the tests.
    bench/js/object_copies_versus_chromium.py [--runs N] [--cores 0,1] [--program build/larkspan] [--items N]
        [--seed S] [--cases REGEX] [--port P]
"""
import argparse
import json
import os
import statistics

from figures_page import Server, run_both

PAGE = """<!doctype html><title>running</title><img src="/wait"><script>
let seed = %d;
// mulberry32: the same records in both browsers for one seed
const random = () => {
  seed = (seed + 0x6d2b79f5) | 0;
  let z = Math.imul(seed ^ (seed >>> 15), seed | 1);
  z ^= z + Math.imul(z ^ (z >>> 7), z | 61);
  return ((z ^ (z >>> 14)) >>> 0) / 4294967296;
};
const ITEMS = %d, only = new RegExp(%s), t = {}, digests = {};
const pause = () => new Promise(r => setTimeout(r, 0));
const WORDS = ['id', 'name', 'score', 'tag', 'label', 'value', 'order', 'size', 'kind', 'state', 'owner', 'note'];
const between = (lo, hi) => lo + Math.floor(random() * (hi - lo + 1));
const valueOf = k => k %% 3 === 0 ? WORDS[k %% WORDS.length] + k : k %% 3 === 1 ? k * 7 : k %% 2 === 0;
// `count` records of `keys` keys each, in one order (one layout), or in
// one of a few orders when `orders` > 1
function records(count, keys, orders = 1) {
  const names = Array.from({ length: keys }, (_, k) => WORDS[k %% WORDS.length] + (k < WORDS.length ? '' : k));
  return Array.from({ length: count }, (_, i) => {
    const o = {}, shift = orders > 1 ? i %% orders : 0;
    for (let k = 0; k < keys; k++) { const n = names[(k + shift) %% keys]; o[n] = valueOf(i + k); }
    return o;
  });
}
// a digest of a copy: its keys in order and its values
function fold(h, o) {
  for (const k in o) {
    const v = o[k];
    h = Math.imul(h ^ k.length, 16777619) ^ (typeof v === 'number' ? v | 0 : typeof v === 'string' ? v.length : v ? 1 : 2);
  }
  return h >>> 0;
}
async function time(key, setup) {
  if (!only.test(key)) return;
  await fetch('/tick');
  const f = setup();
  let best = Infinity, out;
  for (let k = 0; k < 3; k++) {
    await pause();
    const t0 = performance.now();
    out = f();
    best = Math.min(best, performance.now() - t0);
  }
  t[key] = best;
  let h = 0x811c9dc5;
  for (let i = 0; i < out.length; i += 7) h = fold(h, out[i]);
  digests[key] = h + ':' + out.length;
}
const map = (a, f) => { const out = new Array(a.length); for (let i = 0; i < a.length; i++) out[i] = f(a[i], i); return out; };
async function main() {
  for (const keys of [2, 8, 20, 40]) {
    const n = Math.floor(ITEMS * 4 / keys), k = between(keys - 1, keys + 1);
    await time(`spread, ${keys} keys`, () => { const a = records(n, k); return () => map(a, o => ({ ...o, extra: 1 })); });
    await time(`assign, ${keys} keys`, () => { const a = records(n, k); return () => map(a, o => Object.assign({}, o, { extra: 1 })); });
    await time(`rest, ${keys} keys`, () => { const a = records(n, k); return () => map(a, ({ id, name, ...rest }) => rest); });
  }
  await time('spread, 8 keys in 5 orders', () => { const a = records(ITEMS, between(7, 9), 5); return () => map(a, o => ({ ...o, extra: 1 })); });
  await time('nested state update', () => {
    const a = map(records(ITEMS, between(5, 7)), o => ({ user: { ...o }, items: [o.id], meta: { rev: o.id, by: o.name } }));
    return () => map(a, s => ({ ...s, user: { ...s.user, name: 'x' }, meta: { ...s.meta, rev: s.meta.rev + 1 } }));
  });
  await time('spread with a getter', () => {
    const a = map(records(ITEMS, between(5, 7)), o => Object.defineProperty(o, 'total', { get() { return this.id * 2; }, enumerable: true }));
    return () => map(a, o => ({ ...o, extra: 1 }));
  });
  await time('spread with index keys', () => {
    const a = map(records(ITEMS, between(4, 6)), (o, i) => { o[i %% 3] = i; o[10] = 'ten'; return o; });
    return () => map(a, o => ({ ...o, extra: 1 }));
  });
  await time('spread after deletes', () => {
    const a = map(records(ITEMS, between(6, 8)), o => { delete o.name; delete o.tag; return o; });
    return () => map(a, o => ({ ...o, extra: 1 }));
  });
  await time('assign onto a record', () => { const a = records(ITEMS, between(6, 8)), b = records(ITEMS, between(6, 8));
    return () => map(a, (o, i) => Object.assign({ ...b[i %% b.length] }, o)); });
  // defaults merged with options, and state updates of a key the state has
  await time('merge defaults by spread', () => { const a = records(ITEMS, between(5, 7)), d = { score: 0, color: 'red', id: -1, tag: '' };
    return () => map(a, o => ({ ...d, ...o })); });
  await time('merge defaults by assign', () => { const a = records(ITEMS, between(5, 7)), d = { score: 0, color: 'red', id: -1, tag: '' };
    return () => map(a, o => Object.assign({}, d, o)); });
  await time('update a key by spread', () => { const a = records(ITEMS, between(5, 7)); return () => map(a, (o, i) => ({ ...o, score: i })); });
  await time('update a key by assign', () => { const a = records(ITEMS, between(5, 7)); return () => map(a, (o, i) => Object.assign({}, o, { score: i })); });
  await time('map to copies', () => { const a = records(ITEMS, between(5, 7)); return () => a.map(r => ({ ...r, done: !r.done })); });
  fetch('/done?' + encodeURIComponent(JSON.stringify({ t, digests })));
}
main().catch(e => fetch('/done?' + encodeURIComponent(JSON.stringify({ failed: String(e) }))));
</script>
"""


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--cores", default="0,1")
    ap.add_argument("--program", default="build/larkspan")
    ap.add_argument("--items", type=int, default=100000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--cases", default="", help="a regular expression choosing the cases by name")
    ap.add_argument("--port", type=int, default=0)
    args = ap.parse_args()
    page = PAGE % (args.seed, args.items, json.dumps(args.cases))
    server = Server({"/copies.html": ("text/html", page.encode()), "/tick": ("text/plain", b"ok")}, args.port)
    results = run_both(server, server.url("/copies.html"), args.runs, os.path.abspath(args.program), args.cores)
    for who in ("ours", "chromium"):
        for figures, *_ in results[who]:
            if "failed" in figures:
                raise SystemExit(f"{who}: {figures['failed']}")
    ours, chromium = results["ours"][0][0]["digests"], results["chromium"][0][0]["digests"]
    differ = [k for k in ours if ours[k] != chromium.get(k)]
    if differ:
        raise SystemExit("copies differ from Chromium's: " + ", ".join(differ))
    print("| case (%d items, seed %d) | ours ms | range | chromium ms | range | ratio |" % (args.items, args.seed))
    print("|---|---|---|---|---|---|")
    for key in results["ours"][0][0]["t"]:
        o = [r[0]["t"][key] for r in results["ours"]]
        c = [r[0]["t"][key] for r in results["chromium"]]
        om, cm = statistics.median(o), statistics.median(c)
        ratio = f"{om / cm:.2f}" if cm else "-"
        print(f"| {key} | {om:.1f} | {min(o):.1f}-{max(o):.1f} | {cm:.1f} | {min(c):.1f}-{max(c):.1f} | {ratio} |")


if __name__ == "__main__":
    main()
