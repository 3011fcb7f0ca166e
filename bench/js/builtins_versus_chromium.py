#!/usr/bin/env python3
"""The engine's newer built-ins in a page: our headless driver against headless Chromium.
One page, served from a loopback server and run by both browsers with a
fresh profile each time, times each case itself with performance.now():
chains of Iterator helpers (map, filter, take, flatMap, reduce) over a
generator, an array's iterator, a Map's iterator and a user-defined
iterator wrapped by Iterator.from, of about 1,000,000 numbers, a for-of
over a generator of as many, and a Uint8Array of about 16 MiB to base64
and hex and back; then a survey
of the calls pages make most (String, Array, JSON, RegExp, Number,
Object, Map and Set, Date, TextEncoder and TextDecoder, typed arrays,
callbacks made in each call and called or kept),
one call over a long input or one call on each of --items short inputs,
with seeded contents: ASCII and other words, surrogate pairs, numbers
of varied sizes, object trees (the best of 3 calls, each in a task of
its own; --cases picks cases by name). The sizes are drawn between 3/4
and 5/4 of the figures given from a generator seeded with --seed, so
that no case is tuned to one length, and both browsers get the same
ones. The page sends its figures to the server, and an image the server
holds back until then keeps the page loading (a small fetch between
cases shows the driver it still makes progress), so that each browser's
headless run lasts until the work is done. Both browsers are pinned to
the same cores; the medians of the runs are shown, with their range.
Run by hand from the source root after a build; never part of the
tests.
    bench/js/builtins_versus_chromium.py [--runs N] [--cores 0,1] [--program build/larkspan] [--size N] [--mib M]
        [--items N] [--chars N] [--seed S] [--cases REGEX] [--jitless]
"""
import argparse
import json
import os
import statistics

from figures_page import Server, print_table, run_both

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
const N = around(%d), MIB = %d, ITEM_COUNT = %d, CHAR_COUNT = %d, only = new RegExp(%s), t = {};
const show = () => { fetch('/done?' + encodeURIComponent(JSON.stringify(t))); };
const pause = () => new Promise(r => setTimeout(r, 0));
async function time(key, f) {
  if (!only.test(key)) return;
  // a small fetch finished between cases tells the driver the page still
  // makes progress, however long the whole survey takes
  await fetch('/tick');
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
  await time('for-of over a generator', () => { let s = 0; for (const x of numbers()) s += x; return s; });
  const bytes = new Uint8Array(around(MIB << 20));
  for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 2654435761) >>> 24;
  const b64 = bytes.toBase64(), hex = bytes.toHex(), into = new Uint8Array(bytes.length);
  await time('toBase64', () => bytes.toBase64());
  await time('fromBase64', () => Uint8Array.fromBase64(b64));
  await time('toHex', () => bytes.toHex());
  await time('fromHex', () => Uint8Array.fromHex(hex));
  await time('setFromBase64', () => into.setFromBase64(b64).written);
  await time('setFromHex', () => into.setFromHex(hex).written);
  for (const [key, setup] of SURVEY) {
    if (only.test(key)) await time(key, setup());
  }
}
main().catch(e => { t.failed = String(e); }).then(show);
</script>
"""

# Inserted after the figures are put in, so that its % signs stay as they are.
SURVEY = r"""
// The survey: calls real pages make most, on seeded inputs of varied sizes
// and contents. Each entry is [name, setup]; setup makes its inputs and
// returns the work to time, which returns a number or something with a length.
const pick = a => a[Math.floor(random() * a.length)];
const ASCII_WORDS = ['a', 'of', 'the', 'and', 'page', 'layout', 'value', 'item', 'x', 'data', 'render', 'node'];
const OTHER_WORDS = ['caf\u00e9', '\u0436\u0443\u043a', '\u4e2d\u6587', 'na\u00efve', '\ud83d\ude00ok', '\u00dcber', '\u03b1\u03b2\u03b3'];
const word = mixed => (mixed && random() < 0.2 ? pick(OTHER_WORDS) : pick(ASCII_WORDS)) + (random() < 0.3 ? Math.floor(random() * 1000) : '');
function text(chars, mixed, sep) {
  const parts = [];
  for (let n = 0; n < chars;) { const w = word(mixed); parts.push(w); n += w.length + 1; }
  return parts.join(sep);
}
const words = (count, mixed) => Array.from({ length: count }, () => word(mixed));
const phrases = (count, mixed) => Array.from({ length: count }, () => text(4 + Math.floor(random() * 60), mixed, ' '));
const integers = (count, scale) => Array.from({ length: count }, () => Math.floor(random() * scale));
const reals = count => Array.from({ length: count }, () => (random() - 0.5) * Math.pow(10, Math.floor(random() * 8) - 2));
function tree(depth) {
  const o = {};
  const keys = 2 + Math.floor(random() * 5);
  for (let k = 0; k < keys; k++) {
    const r = random(), key = pick(ASCII_WORDS) + k;
    if (depth > 0 && r < 0.3) o[key] = tree(depth - 1);
    else if (depth > 0 && r < 0.4) o[key] = Array.from({ length: Math.floor(random() * 6) }, () => tree(depth - 2));
    else if (r < 0.6) o[key] = text(Math.floor(random() * 40), random() < 0.3, ' ');
    else if (r < 0.8) o[key] = Math.floor(random() * 100000) / (random() < 0.5 ? 1 : 100);
    else if (r < 0.9) o[key] = random() < 0.5;
    else o[key] = null;
  }
  return o;
}
const records = count => Array.from({ length: count }, (_, i) => ({ id: i, name: word(true), score: Math.floor(random() * 1000), tag: pick(ASCII_WORDS) }));
const sum = (a, f) => { let s = 0; for (let i = 0; i < a.length; i++) s += f(a[i]); return s; };
const ITEMS = around(ITEM_COUNT), CHARS = around(CHAR_COUNT);
const SURVEY = [
  ['split string ascii', () => { const s = text(CHARS, false, ','); return () => s.split(','); }],
  ['split string mixed', () => { const s = text(CHARS, true, ', '); return () => s.split(', '); }],
  ['split regexp', () => { const s = text(around(CHARS / 4), false, ' ,  '); return () => s.split(/\s*,\s*/); }],
  ['split short', () => { const a = phrases(around(ITEMS / 4), true); return () => sum(a, s => s.split(' ').length); }],
  ['replace string short', () => { const a = phrases(ITEMS, false); return () => sum(a, s => s.replace('the', 'THE').length); }],
  ['replaceAll string long', () => { const s = text(CHARS, true, ' '); return () => s.replaceAll('the', 'a'); }],
  ['replace regexp g long', () => { const s = text(CHARS, true, ' '); return () => s.replace(/a(n|t)/g, '$1!'); }],
  ['replace regexp function', () => { const s = text(around(CHARS / 4), false, ' '); return () => s.replace(/\d+/g, m => m.length); }],
  ['indexOf long', () => { const s = text(CHARS, true, ' ') + ' needle'; return () => s.indexOf('needle') + s.indexOf('zz', 1); }],
  ['includes short', () => { const a = phrases(ITEMS, true); return () => sum(a, s => s.includes('data') ? 1 : 0); }],
  ['slice substring', () => { const a = phrases(ITEMS, true); return () => sum(a, s => s.slice(1, -1).length + s.substring(2, 9).length); }],
  ['padStart', () => { const a = integers(ITEMS, 100000); return () => sum(a, n => String(n).padStart(8, '0').length); }],
  ['trim', () => { const a = phrases(ITEMS, true).map(s => pick(['', ' ', '\t ', '\n']) + s + pick(['', ' ', '  \n'])); return () => sum(a, s => s.trim().length); }],
  ['toUpperCase ascii', () => { const s = text(CHARS, false, ' '); return () => s.toUpperCase(); }],
  ['toLowerCase mixed', () => { const s = text(CHARS, true, ' ').toUpperCase(); return () => s.toLowerCase(); }],
  ['toLowerCase short', () => { const a = words(ITEMS, true); return () => sum(a, s => s.toLowerCase().length); }],
  ['startsWith', () => { const a = phrases(ITEMS, true); return () => sum(a, s => s.startsWith('the') ? 1 : 0); }],
  ['charCodeAt loop', () => { const s = text(CHARS, true, ' '); return () => { let h = 0; for (let i = 0; i < s.length; i++) h = (h * 31 + s.charCodeAt(i)) | 0; return h; }; }],
  ['template concatenation', () => { const a = records(ITEMS); return () => { let out = ''; for (const r of a) out += `<li id="${r.id}">${r.name}: ${r.score}</li>`; return out; }; }],
  ['localeCompare sort', () => { const a = words(around(ITEMS / 4), true); return () => a.slice().sort((x, y) => x.localeCompare(y)); }],
  ['sort numbers default', () => { const a = integers(around(ITEMS / 2), 1e6); return () => a.slice().sort(); }],
  ['sort numbers comparator', () => { const a = reals(ITEMS); return () => a.slice().sort((x, y) => x - y); }],
  ['sort strings default', () => { const a = words(ITEMS, true); return () => a.slice().sort(); }],
  ['sort objects comparator', () => { const a = records(ITEMS); return () => a.slice().sort((x, y) => x.score - y.score || x.id - y.id); }],
  ['splice', () => { const a = integers(around(20000), 1000), at = integers(around(ITEMS / 20), 10000); return () => { const b = a.slice(); for (const i of at) { b.splice(i % b.length, 1); b.splice(i % 7, 0, i); } return b; }; }],
  ['indexOf includes numbers', () => { const a = integers(around(10000), 1e6), q = integers(around(ITEMS / 100), 1e6); return () => sum(q, x => a.indexOf(x) + (a.includes(x + 1) ? 1 : 0)); }],
  ['indexOf strings', () => { const a = words(around(10000), true), q = words(around(ITEMS / 100), true); return () => sum(q, x => a.indexOf(x)); }],
  ['join numbers', () => { const a = reals(ITEMS); return () => a.join(','); }],
  ['join strings', () => { const a = words(ITEMS * 4, true); return () => a.join(' '); }],
  ['slice concat', () => { const a = integers(ITEMS, 1000), b = words(ITEMS, false); return () => a.slice(3).concat(b, a.slice(0, 100)); }],
  ['spread', () => { const a = integers(ITEMS, 1000), b = words(ITEMS, false); return () => [...a, ...b]; }],
  ['Array.from Set', () => { const s = new Set(integers(ITEMS, 1e9)); return () => Array.from(s); }],
  ['Array.from mapped', () => () => Array.from({ length: ITEMS }, (_, i) => i * 2)],
  ['fill', () => () => new Array(ITEMS * 4).fill(0)],
  ['findIndex', () => { const a = records(around(ITEMS / 10)), q = integers(100, ITEMS / 10); return () => sum(q, x => a.findIndex(r => r.id === x)); }],
  ['JSON.parse', () => { const s = JSON.stringify(Array.from({ length: around(ITEMS / 20) }, () => tree(4))); return () => JSON.parse(s).length; }],
  ['JSON.stringify', () => { const o = Array.from({ length: around(ITEMS / 20) }, () => tree(4)); return () => JSON.stringify(o); }],
  ['RegExp exec loop', () => { const s = text(CHARS, true, ' '); return () => { const re = /(\w+)(\d)/g; let n = 0, m; while ((m = re.exec(s))) n += m[1].length; return n; }; }],
  ['RegExp test', () => { const a = phrases(ITEMS, true); return () => sum(a, s => /^[a-z]+\s\w/i.test(s) ? 1 : 0); }],
  ['RegExp matchAll', () => { const s = text(CHARS, true, ' '); return () => { let n = 0; for (const m of s.matchAll(/[a-z]+(\d+)/g)) n += m[1].length; return n; }; }],
  ['split regexp short captures', () => { const a = phrases(around(ITEMS / 4), true).map(s => s.replace(/ /g, () => pick([' ', ', ', ' ,', '  '])));
    return () => sum(a, s => s.split(/\s*(,)\s*|\s+/).length); }],
  ['RegExp match short', () => { const a = phrases(ITEMS, true); return () => sum(a, s => (s.match(/\b(?:data|node|item)\d*\b/i) || '').length); }],
  ['replaceAll regexp', () => { const s = text(CHARS, true, ' '); return () => s.replaceAll(/\d+/g, '#'); }],
  ['RegExp sticky tokens', () => { const s = text(around(CHARS / 4), true, ' = '); return () => { const re = /\s*(?:(\w+)|([^\w\s]))/y; let n = 0, m; re.lastIndex = 0; while ((m = re.exec(s))) n += m[1] ? 1 : 2; return n; }; }],
  ['Number toString', () => { const a = reals(ITEMS); return () => sum(a, x => String(x).length); }],
  ['Number toString ints', () => { const a = integers(ITEMS, 1e9); return () => sum(a, x => x.toString().length + x.toString(16).length); }],
  ['toFixed', () => { const a = reals(ITEMS); return () => sum(a, x => x.toFixed(2).length); }],
  ['parseInt', () => { const a = integers(ITEMS, 1e9).map(String); return () => sum(a, s => parseInt(s, 10)); }],
  ['parseFloat', () => { const a = reals(ITEMS).map(String); return () => sum(a, s => parseFloat(s)); }],
  ['Object.keys', () => { const a = Array.from({ length: around(ITEMS / 4) }, () => tree(0)); return () => sum(a, o => Object.keys(o).length); }],
  ['Object.entries', () => { const a = Array.from({ length: around(ITEMS / 4) }, () => tree(0)); return () => sum(a, o => Object.entries(o).length); }],
  ['Object.assign', () => { const a = records(ITEMS); return () => sum(a, o => Object.assign({}, o, { extra: 1 }).id); }],
  ['object spread', () => { const a = records(ITEMS); return () => sum(a, o => ({ ...o, extra: 1 }).id); }],
  ['destructuring', () => { const a = records(ITEMS); return () => sum(a, ({ id, score, ...rest }) => id + score + rest.name.length); }],
  ['Map set get numbers', () => { const k = integers(ITEMS, 1e9); return () => { const m = new Map(); for (const x of k) m.set(x, 1); return sum(k, x => m.get(x)); }; }],
  ['Map set get strings', () => { const k = words(ITEMS, true).map((w, i) => w + i); return () => { const m = new Map(); for (const x of k) m.set(x, 1); return sum(k, x => m.get(x)); }; }],
  ['Set add has', () => { const k = integers(ITEMS, 1e6); return () => { const s = new Set(); for (const x of k) s.add(x); return sum(k, x => s.has(x + 1) ? 1 : 0); }; }],
  ['Date toISOString', () => { const a = integers(around(ITEMS / 4), 4e12); return () => sum(a, t => new Date(t).toISOString().length); }],
  ['Date toLocaleDateString', () => { const a = integers(around(ITEMS / 40), 4e12); return () => sum(a, t => new Date(t).toLocaleDateString('en-US').length); }],
  ['Date getters', () => { const a = integers(around(ITEMS / 4), 4e12); return () => sum(a, t => { const d = new Date(t); return d.getFullYear() + d.getMonth() + d.getDate() + d.getHours(); }); }],
  ['TextEncoder ascii', () => { const s = text(CHARS * 4, false, ' '), e = new TextEncoder(); return () => e.encode(s); }],
  ['TextEncoder mixed', () => { const s = text(CHARS * 4, true, ' '), e = new TextEncoder(); return () => e.encode(s); }],
  ['TextDecoder ascii', () => { const b = new TextEncoder().encode(text(CHARS * 4, false, ' ')), d = new TextDecoder(); return () => d.decode(b); }],
  ['TextDecoder mixed', () => { const b = new TextEncoder().encode(text(CHARS * 4, true, ' ')), d = new TextDecoder(); return () => d.decode(b); }],
  ['typed array set', () => { const a = new Float32Array(around(CHARS * 4)), b = new Float32Array(a.length); return () => { b.set(a); b.set(a.subarray(1), 0); return b; }; }],
  ['typed array subarray', () => { const a = new Uint8Array(around(CHARS)), q = integers(ITEMS, a.length); return () => sum(q, i => a.subarray(i >> 1, i).length); }],
  ['typed array slice', () => { const a = new Float64Array(around(CHARS)), q = integers(around(ITEMS / 100), a.length); return () => sum(q, i => a.slice(i >> 1, i).length); }],
  ['closures made per call', () => { const a = records(ITEMS).map(r => ({ ...r, on: null, off: null, mix: null })); return () => sum(a, r => {
    const id = r.id, n = r.name.length, k = r.tag.length;
    r.on = s => s + id; r.off = function (s) { return s * n; }; r.mix = s => s - id + n * k;
    return r.on(r.score) + r.off(r.score) + r.mix(r.score); }); }],
  ['closures kept per call', () => { const a = records(ITEMS); return () => { const hs = [];
    for (const r of a) { const id = r.id, name = r.name; hs.push(r.score & 1 ? () => id + name.length : function () { return id - name.length; }); }
    return sum(hs, h => h()); }; }],
  ['queue push shift', () => { const lens = integers(around(100), 4000), steps = around(ITEMS); return () => { let s = 0; for (const n of lens) {
    const q = Array.from({ length: n }, (_, i) => i); for (let i = 0, m = steps / lens.length; i < m; i++) { q.push(i); s += q.shift(); } } return s; }; }],
  ['queue unshift pop', () => { const lens = integers(around(100), 4000), steps = around(ITEMS / 4); return () => { let s = 0; for (const n of lens) {
    const q = Array.from({ length: n }, (_, i) => i); for (let i = 0, m = steps / lens.length; i < m; i++) { q.unshift(i); s += q.pop(); } } return s; }; }],
  // The floors under the cases above, last so that the others' inputs stay
  // the same: the call of a callback on each item that most of them make
  // (ten passes, so that Chromium's figure is not below its clock's step),
  // and the charCodeAt loop's arithmetic without the call.
  ['callback per item alone, 10 passes', () => { const a = phrases(ITEMS, true); return () => { let n = 0; for (let k = 0; k < 10; k++) n += sum(a, s => 0); return n; }; }],
  ['charCodeAt loop without the call', () => { const s = text(CHARS, true, ' '); return () => { let h = 0; for (let i = 0; i < s.length; i++) h = (h * 31 + i) | 0; return h; }; }],
];
"""


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--cores", default="0,1")
    ap.add_argument("--program", default="build/larkspan")
    ap.add_argument("--size", type=int, default=1000000)
    ap.add_argument("--mib", type=int, default=16)
    ap.add_argument("--items", type=int, default=200000)
    ap.add_argument("--chars", type=int, default=1 << 20)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--cases", default="", help="a regular expression choosing the cases by name")
    ap.add_argument("--jitless", action="store_true", help="time Chromium without its compilers too")
    args = ap.parse_args()
    page = PAGE % (args.seed, args.size, args.mib, args.items, args.chars, json.dumps(args.cases))
    page = page.replace("async function main", SURVEY + "async function main")
    server = Server({"/builtins.html": ("text/html", page.encode()), "/tick": ("text/plain", b"ok")})
    results = run_both(server, server.url("/builtins.html"), args.runs, os.path.abspath(args.program), args.cores,
                       jitless=args.jitless)
    for who in results:
        for figures, *_ in results[who]:
            if "failed" in figures:
                raise SystemExit(f"{who}: {figures['failed']}")
    print_table(results, "case (about %d elements, %d MiB, %d items, %d chars, seed %d)"
                % (args.size, args.mib, args.items, args.chars, args.seed))
    o = [r[2] / 1024 for r in results["ours"]]
    c = [r[2] / 1024 for r in results["chromium"]]
    print(f"| peak PSS, MiB | {statistics.median(o):.1f} | {min(o):.1f}-{max(o):.1f} | {statistics.median(c):.1f}"
          f" | {min(c):.1f}-{max(c):.1f} | {statistics.median(o) / statistics.median(c):.2f} |")


if __name__ == "__main__":
    main()
