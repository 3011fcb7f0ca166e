#!/usr/bin/env python3
"""Built-in calls on inputs of many kinds: our headless driver against headless Chromium.
One page, served from a loopback server and run by both browsers with a
fresh profile each time, times each case itself with performance.now()
(the best of 3 calls, each in a task of its own; --cases picks cases by
name). Each case is one call of a built-in over a long input, or one call
on each of many short inputs, so that the built-in's own work is what is
timed and not the script around it. The inputs come from a generator
seeded with --seed, the same in both browsers: strings of four kinds
(ASCII, Latin-1, two-byte, with surrogate pairs), arrays packed, holey,
of doubles, of mixed kinds and sparse, Maps and Sets of several sizes and
kinds of key, JSON of several shapes (deep, wide, many small objects,
long strings with escapes), regular expressions with flags and captures,
and numbers formatted and parsed. Sizes are drawn between 3/4 and 5/4 of
--items (or --chars), so that no case is tuned to one length. Both
browsers are pinned to the same cores; the medians of the runs are
shown, with their range. Run by hand from the source root after a build;
never part of the tests.
    bench/js/widened_builtins_versus_chromium.py [--runs N] [--cores 0,1] [--program build/larkspan]
        [--items N] [--chars N] [--seed S] [--cases REGEX] [--jitless]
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
const around = n => Math.floor(n * (0.75 + 0.5 * random()));
const ITEMS = around(ITEM_COUNT), CHARS = around(CHAR_COUNT), only = new RegExp(ONLY), t = {};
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
const pick = a => a[Math.floor(random() * a.length)];
const int = n => Math.floor(random() * n);
// Code units of each kind of string: ASCII, Latin-1 (one byte, above 127),
// two-byte (Cyrillic, Greek, CJK) and astral (surrogate pairs among ASCII).
const ALPHABETS = {
  ascii: 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789',
  latin1: 'abcdeéèêëàâäçîïôöùûüÿßñõåæøÀÉÈÇÖÜÑÅÆØ',
  twobyte: 'abcжукдефгхийклмнопрстΑΒΓαβγδεζηθλμ中文字符表漢',
  astral: 'abcdefgh\u{1F600}\u{1F601}\u{1F680}\u{1D400}\u{20000}\u{1F3FB}',
};
const KINDS = Object.keys(ALPHABETS);
const chars = kind => Array.from(ALPHABETS[kind]);
function wordOf(kind) {
  const a = chars(kind), n = 1 + int(9);
  let w = '';
  for (let i = 0; i < n; i++) w += pick(a);
  return w;
}
function text(kind, n, sep = ' ') {
  const parts = [];
  for (let len = 0; len < n;) { const w = wordOf(kind); parts.push(w); len += w.length + sep.length; }
  return parts.join(sep);
}
const wordsOf = (kind, n) => Array.from({ length: n }, () => wordOf(kind));
const phrasesOf = (kind, n) => Array.from({ length: n }, () => text(kind, 4 + int(60)));
const sum = (a, f) => { let s = 0; for (let i = 0; i < a.length; i++) s += f(a[i]); return s; };
const ints = (n, scale) => Array.from({ length: n }, () => int(scale));
const doubles = n => Array.from({ length: n }, () => (random() - 0.5) * Math.pow(10, int(12) - 4));
function holey(n) { n = Math.floor(n); const a = new Array(n); for (let i = 0; i < n; i++) if (random() < 0.8) a[i] = int(1e6); return a; }
function mixed(n) {
  const a = [];
  for (let i = 0; i < n; i++) { const r = random(); a.push(r < 0.3 ? int(1e6) : r < 0.5 ? random() * 1e3 : r < 0.8 ? wordOf('ascii') : r < 0.9 ? null : undefined); }
  return a;
}
function sparse(n) { const a = []; for (let i = 0; i < n / 50; i++) a[int(n * 2)] = int(1e6); return a; }
function nested(n, depth) {
  if (depth === 0) return int(1000);
  return Array.from({ length: 1 + int(n) }, () => random() < 0.5 ? int(1000) : nested(n, depth - 1));
}
function deep(d) { let o = { leaf: 1 }; for (let i = 0; i < d; i++) o = { n: i, a: [i, o] }; return o; }
function wide(n) { const o = {}; for (let i = 0; i < n; i++) o['key' + i + wordOf('ascii')] = random() < 0.5 ? int(1e6) : wordOf('latin1'); return o; }
const small = n => Array.from({ length: n }, (_, i) => ({ id: i, x: random(), ok: random() < 0.5, name: wordOf(pick(KINDS)), tags: [int(9), int(9)] }));
const ESCAPES = ['\n', '\t', '"', '\\', '\u0001', '\u2028', '/', '\u00e9', '\u4e2d', '\ud83d\ude00'];
function escaped(n) { let s = ''; while (s.length < n) s += random() < 0.1 ? pick(ESCAPES) : wordOf('ascii') + ' '; return s; }
const keysOf = {
  int: n => ints(n, n * 4),
  double: n => Array.from({ length: n }, () => random() * n),
  string: n => Array.from({ length: n }, (_, i) => wordOf('ascii') + i),
  longstring: n => Array.from({ length: n }, (_, i) => text('latin1', 40) + i),
  object: n => Array.from({ length: n }, (_, i) => ({ i })),
  symbol: n => Array.from({ length: n }, (_, i) => Symbol(i)),
  bigint: n => Array.from({ length: n }, (_, i) => BigInt(i) * 1000003n),
};
const SURVEY = [];
const add = (name, setup) => SURVEY.push([name, setup]);
for (const k of KINDS) {
  add(`split char ${k}`, () => { const s = text(k, CHARS); return () => s.split(' '); });
  add(`split empty ${k}`, () => { const s = text(k, CHARS / 8); return () => s.split(''); });
  add(`split word ${k}`, () => { const w = wordOf(k), s = text(k, CHARS, ' ' + w + ' '); return () => s.split(' ' + w + ' '); });
  add(`join ${k}`, () => { const a = wordsOf(k, ITEMS * 2); return () => a.join(','); });
  add(`replaceAll ${k}`, () => { const s = text(k, CHARS), w = s.slice(10, 12); return () => s.replaceAll(w, '<>'); });
  add(`replace short ${k}`, () => { const a = phrasesOf(k, ITEMS), w = chars(k)[2]; return () => sum(a, s => s.replace(w, 'ZZ').length); });
  add(`indexOf miss ${k}`, () => { const s = text(k, CHARS), n = wordOf(k) + '~' + wordOf(k); return () => s.indexOf(n) + s.indexOf('~~', 3); });
  add(`lastIndexOf ${k}`, () => { const s = text(k, CHARS), n = '~' + wordOf(k); return () => s.lastIndexOf(n); });
  add(`includes short ${k}`, () => { const a = phrasesOf(k, ITEMS), w = wordOf(k).slice(0, 3); return () => sum(a, s => s.includes(w) ? 1 : 0); });
  add(`padStart ${k}`, () => { const a = wordsOf(k, ITEMS), f = wordOf(k); return () => sum(a, s => s.padStart(24, f).length + s.padEnd(13).length); });
  add(`toLowerCase ${k}`, () => { const s = text(k, CHARS).toUpperCase(); return () => s.toLowerCase(); });
  add(`toUpperCase ${k}`, () => { const s = text(k, CHARS); return () => s.toUpperCase(); });
  add(`toLowerCase short ${k}`, () => { const a = wordsOf(k, ITEMS).map(s => s.toUpperCase()); return () => sum(a, s => s.toLowerCase().length); });
  add(`normalize NFC ${k}`, () => { const s = text(k, CHARS / 4); return () => s.normalize('NFC'); });
  add(`normalize NFD ${k}`, () => { const s = text(k, CHARS / 4); return () => s.normalize('NFD'); });
  add(`trim ${k}`, () => { const a = phrasesOf(k, ITEMS).map(s => '  \u00a0' + s + ' \n\u3000'); return () => sum(a, s => s.trim().length); });
  add(`sort strings ${k}`, () => { const a = wordsOf(k, ITEMS / 2); return () => a.slice().sort(); });
  add(`compare strings ${k}`, () => { const a = wordsOf(k, ITEMS / 2); return () => a.slice().sort((x, y) => x < y ? -1 : x > y ? 1 : 0); });
  add(`Array.from string ${k}`, () => { const s = text(k, CHARS / 4); return () => Array.from(s); });
  add(`repeat concat ${k}`, () => { const a = wordsOf(k, ITEMS / 4); return () => sum(a, s => s.repeat(20).length + s.concat(s, s).length); });
  add(`at slice ${k}`, () => { const s = text(k, CHARS); const q = ints(ITEMS, s.length); return () => sum(q, i => s.slice(i, i + 40).length + s.at(i - 10).length); });
  add(`startsWith endsWith ${k}`, () => { const a = phrasesOf(k, ITEMS), p = a[0].slice(0, 3); return () => sum(a, s => s.startsWith(p) + s.endsWith(p, s.length - 1)); });
  add(`codePointAt ${k}`, () => { const s = text(k, CHARS / 4); return () => { let h = 0; for (let i = 0; i < s.length; i++) h = (h + s.codePointAt(i)) | 0; return h; }; });
  add(`fromCharCode apply ${k}`, () => { const s = text(k, CHARS / 4), codes = Array.from({ length: 8192 }, (_, i) => s.charCodeAt(i)); return () => { let n = 0; for (let i = 0; i < 40; i++) n += String.fromCharCode.apply(null, codes).length; return n; }; });
  add(`fromCodePoint ${k}`, () => { const cps = Array.from(text(k, ITEMS), c => c.codePointAt(0)); return () => sum(cps, c => String.fromCodePoint(c).length); });
}
// arrays
const ARRAYS = { packed: n => ints(n, 1e6), doubles, holey, mixed, sparse };
for (const [k, make] of Object.entries(ARRAYS)) {
  add(`sort default ${k}`, () => { const a = make(ITEMS / 2); return () => a.slice().sort(); });
  add(`sort comparator ${k}`, () => { const a = make(ITEMS); return () => a.slice().sort((x, y) => (x > y) - (x < y)); });
  add(`toSorted ${k}`, () => { const a = make(ITEMS); return () => a.toSorted((x, y) => (x > y) - (x < y)); });
  add(`indexOf includes ${k}`, () => { const a = make(around(10000)), q = a.slice(0, 200).concat(doubles(200)); return () => sum(q, x => a.indexOf(x) + a.includes(x) + a.lastIndexOf(x)); });
  add(`join ${k}`, () => { const a = make(ITEMS); return () => a.join(); });
  add(`concat ${k}`, () => { const a = make(ITEMS), b = make(ITEMS / 2); return () => a.concat(b, a); });
  add(`slice ${k}`, () => { const a = make(ITEMS), q = ints(200, a.length); return () => sum(q, i => a.slice(i >> 1, i).length); });
  add(`splice ${k}`, () => { const a = make(around(20000)), at = ints(around(ITEMS / 40), 10000); return () => { const b = a.slice(); for (const i of at) { b.splice(i % b.length, 2); b.splice(i % 7, 0, i, i); } return b; }; });
  // splices and spliced copies of arrays from small to large, as many as make
  // about the same work: an array with holes moves by its keys, whose
  // count goes with its length
  for (const n of [1000, 200000]) {
    add(`splice ${k} ${n}`, () => { const a = make(around(n)), at = ints(around(2e6 / n), n >> 1); return () => { const b = a.slice(); for (const i of at) { b.splice(i % b.length, 2); b.splice(i % 7, 0, i, i); } return b; }; });
    add(`toSpliced ${k} ${n}`, () => { const a = make(around(n)), at = ints(around(2e6 / n), n); return () => sum(at, i => a.toSpliced(i, 3, i).length); });
  }
  add(`unshift shift ${k}`, () => { const a = make(around(20000)), n = around(ITEMS / 400); return () => { const b = a.slice(); for (let i = 0; i < n; i++) { b.unshift(i, i); b.shift(); } return b; }; });
  add(`toSpliced with ${k}`, () => { const a = make(around(20000)), at = ints(200, 10000); return () => sum(at, i => a.toSpliced(i, 3, 1).length + a.with(i, 0).length); });
  add(`reverse toReversed ${k}`, () => { const a = make(ITEMS); return () => a.toReversed().reverse(); });
  add(`reverse twice ${k}`, () => { const a = make(ITEMS); return () => a.slice().reverse().reverse(); });
  add(`flat ${k}`, () => { const a = make(ITEMS), b = []; for (let i = 0; i < a.length; i += 10) b.push(a.slice(i, i + 10)); return () => b.flat(); });
  add(`copyWithin fill ${k}`, () => { const a = make(ITEMS); return () => a.slice().copyWithin(int(100), a.length >> 1).fill(7, a.length >> 2, a.length >> 1); });
  add(`Array.from spread ${k}`, () => { const a = make(ITEMS); return () => Array.from(a).length + [...a].length; });
  add(`slice concat short ${k}`, () => { const a = make(around(5000)), q = ints(400, a.length), w = ints(400, 40); return () => sum(q, i => a.slice(i, i + 1 + w[i % 400]).length + a.concat([i]).length); });
}
// slices and splices of arrays from 10 to 100 000 elements, packed, with
// holes or sparse, of ints or mixed kinds, over ranges, deletions and
// items drawn from the generator; about the same work for each length
function filled(n, density, make) { const a = []; a.length = n; for (let i = 0; i < n; i++) if (density === 1 || random() < density) a[i] = make(); return a; }
const KINDS_OF_ELEMENTS = { int: () => int(1e6), mixed: () => mixed(1)[0] };
for (const n of [10, 1000, 100000]) {
  for (const density of [1, 0.8, 0.1]) {
    for (const [kind, make] of Object.entries(KINDS_OF_ELEMENTS)) {
      const calls = Math.round(1e4 * Math.sqrt(1000 / n)), splices = Math.ceil(calls / 4);
      add(`slice seeded ${n} ${density} ${kind}`, () => { const a = filled(around(n), density, make), q = Array.from({ length: calls }, () => { const s = int(a.length); return [random() < 0.2 ? s - a.length : s, s + int(a.length - s + 1)]; });
        return () => sum(q, ([s, e]) => a.slice(s, e).length); });
      add(`splice seeded ${n} ${density} ${kind}`, () => { const a = filled(around(n), density, make), q = Array.from({ length: splices }, () => [int(a.length), int(4), int(4)]);
        return () => { const b = a.slice(); for (const [s, d, k] of q) { b.splice(s % (b.length + 1), d); b.splice(s % 7, 0, ...[1, 2, 3].slice(0, k)); } return b; }; });
    }
  }
}
add('flat deep', () => { const a = nested(8, 6); return () => a.flat(Infinity); });
add('flatMap', () => { const a = ints(ITEMS, 100); return () => a.flatMap(x => [x, x + 1]); });
add('includes NaN doubles', () => { const a = doubles(around(10000)); a.push(NaN); return () => { let n = 0; for (let i = 0; i < 300; i++) n += a.includes(NaN) + a.includes(-0.5 + i); return n; }; });
add('indexOf doubles', () => { const a = doubles(around(10000)), q = doubles(300).concat(a.slice(-300)); return () => sum(q, x => a.indexOf(x)); });
// Maps and Sets
for (const [k, make] of Object.entries(keysOf)) {
  for (const size of [16, 1000, 100000]) {
    add(`Map ${k} ${size}`, () => { const keys = make(around(size)), reps = Math.max(1, Math.floor(ITEMS / keys.length)); return () => { let n = 0; for (let r = 0; r < reps; r++) { const m = new Map(); for (const x of keys) m.set(x, r); for (const x of keys) n += m.get(x); for (const x of keys) m.delete(x); } return n; }; });
    add(`Set ${k} ${size}`, () => { const keys = make(around(size)), reps = Math.max(1, Math.floor(ITEMS / keys.length)); return () => { let n = 0; for (let r = 0; r < reps; r++) { const s = new Set(keys); for (const x of keys) n += s.has(x); } return n; }; });
  }
  add(`Set methods ${k}`, () => { const a = new Set(make(around(ITEMS / 2))), b = new Set([...a].filter((_, i) => i & 1)); return () => a.union(b).size + a.intersection(b).size + a.difference(b).size + a.isSupersetOf(b); });
  add(`Map from entries ${k}`, () => { const e = make(around(ITEMS / 2)).map((x, i) => [x, i]); return () => new Map(e); });
}
// JSON
const JSONS = {
  deep: () => deep(around(500)),
  wide: () => wide(around(ITEMS / 4)),
  small: () => small(around(ITEMS / 8)),
  escaped: () => Array.from({ length: 8 }, () => escaped(around(CHARS / 8))),
  numbers: () => doubles(ITEMS / 2),
  twobyte: () => Array.from({ length: around(ITEMS / 8) }, () => ({ k: text('twobyte', 30), a: text('astral', 10) })),
};
for (const [k, make] of Object.entries(JSONS)) {
  add(`JSON.parse ${k}`, () => { const s = JSON.stringify(make()); return () => JSON.parse(s); });
  add(`JSON.stringify ${k}`, () => { const o = make(); return () => JSON.stringify(o); });
  add(`JSON.stringify indent ${k}`, () => { const o = make(); return () => JSON.stringify(o, null, 2); });
}
// regular expressions
const REGEXPS = [
  ['i word', /data|node|[xq]uz/gi], ['u class', /[\p{L}]{3,}/gu], ['v set', /[\p{L}--[a-z]]+/gv], ['captures', /(\w)(\w*)(\d)?/g],
  ['named', /(?<first>\w+)\s(?<second>\w+)/g], ['lookbehind', /(?<=a)b+/g], ['backref', /(\w)\1/g], ['s dot', /a.{2,5}z/gs],
  ['m anchors', /^\w+$/gm], ['d indices', /(\w+)(\d)/gd], ['alternation', /foo|bar|baz|qux|quux|corge|grault/g], ['nongreedy', /<.*?>/g],
];
for (const [k, re] of REGEXPS) {
  for (const kind of ['ascii', 'twobyte']) {
    add(`RegExp exec ${k} ${kind}`, () => { const s = text(kind, CHARS / 4).replace(/ /g, () => pick([' ', '\n', ' a', 'b ', '<x> ', 'dd ', 'foo'])); return () => { const r = new RegExp(re); let n = 0, m; while ((m = r.exec(s))) n += m.index; return n; }; });
  }
  add(`RegExp replace ${k}`, () => { const s = text('latin1', CHARS / 4); return () => s.replace(re, '[$&]'); });
}
add('RegExp replace named', () => { const s = text('ascii', CHARS / 4); return () => s.replace(/(?<a>\w)(?<b>\w)/g, '$<b>$<a>'); });
add('RegExp split captures twobyte', () => { const s = text('twobyte', CHARS / 4); return () => s.split(/(\s)/); });
add('RegExp test sticky', () => { const a = wordsOf('latin1', ITEMS); return () => sum(a, w => /\w+é/y.test(w)); });
add('RegExp i twobyte', () => { const a = phrasesOf('twobyte', ITEMS); return () => sum(a, s => /жук|ΑΒΓ/i.test(s)); });
// patterns of page scripts over seeded inputs: form checks, tokenizers, templating
const emails = n => Array.from({ length: n }, () => pick([wordOf('ascii') + '@' + wordOf('ascii') + '.' + pick(['com', 'org', 'de']),
  wordOf('ascii') + '.' + wordOf('latin1') + '@' + wordOf('ascii'), wordOf('ascii') + '@@x.io', ' ' + wordOf('ascii') + '@a.b']));
const urls = n => Array.from({ length: n }, () => pick(['https://', 'http://', 'ftp://', '//', '']) + wordOf('ascii') + pick(['.com', '.example.org', ':8080', '']) +
  pick(['/', '/a/b?q=' + wordOf('ascii') + '&x=1#top', '/' + wordOf('latin1'), '']));
add('RegExp page email test', () => { const a = emails(ITEMS); return () => sum(a, s => /^[\w.+-]+@[\w-]+(\.[\w-]+)+$/.test(s)); });
add('RegExp page url exec', () => { const a = urls(ITEMS); const re = /^(?:([a-z]+):)?\/\/([^/?#:]+)(?::(\d+))?([^?#]*)(?:\?([^#]*))?(?:#(.*))?$/i; return () => sum(a, s => { const m = re.exec(s); return m ? m[2].length : 0; }); });
add('RegExp page split spaces', () => { const s = text('ascii', CHARS / 4).replace(/ /g, () => pick([' ', '  ', '\t', '\n ', ' '])); return () => s.split(/\s+/).length; });
add('RegExp page replace function', () => { const s = text('latin1', CHARS / 4); return () => s.replace(/\b(\w)(\w*)/g, (m, a, b) => a.toUpperCase() + b).length; });
add('RegExp page template fill', () => { const s = Array.from({ length: around(ITEMS / 4) }, () => '<li class="{{cls}}">{{ name }} - {{count}}</li>').join(''); const v = { cls: 'x', name: 'n', count: '3' }; return () => s.replace(/\{\{\s*(\w+)\s*\}\}/g, (m, k) => v[k]).length; });
add('RegExp page sticky tokens', () => { const s = Array.from({ length: around(ITEMS / 2) }, () => pick(['foo', '12', '+', ' ', '(', ')', '"str"', 'x1'])).join(''); return () => { const re = /\s*(?:(\d+)|([A-Za-z_]\w*)|("[^"]*")|(.))/y; let n = 0; re.lastIndex = 0; while (re.lastIndex < s.length && re.exec(s)) n++; return n; }; });
add('RegExp page global exec named', () => { const s = Array.from({ length: around(ITEMS / 4) }, () => `${int(2030)}-${1 + int(12)}-${1 + int(28)} ${wordOf('ascii')} `).join(''); return () => { const re = /(?<y>\d{4})-(?<m>\d{1,2})-(?<d>\d{1,2})/g; let n = 0, m; while ((m = re.exec(s))) n += +m.groups.m; return n; }; });
add('RegExp page i keywords', () => { const a = phrasesOf('latin1', ITEMS); return () => sum(a, s => /\b(?:error|warn(?:ing)?|fail(?:ed|ure)?)\b/i.test(s)); });
add('RegExp page v emoji set', () => { const a = phrasesOf('astral', ITEMS); return () => sum(a, s => (s.match(/[\p{Emoji_Presentation}--[\u{1F600}]]/gv) || []).length); });
add('RegExp page lookbehind price', () => { const s = Array.from({ length: around(ITEMS / 4) }, () => pick(['$', '€', '', 'USD ']) + int(1000) + '.' + int(100) + ' ').join(''); return () => (s.match(/(?<=\$)\d+(?:\.\d\d?)?/g) || []).length; });
add('RegExp page trim lines', () => { const s = text('ascii', CHARS / 4).replace(/ /g, () => pick([' ', '  \n', '\n\t', ' '])); return () => s.replace(/^\s+|\s+$/gm, '').length; });
add('RegExp page backtracking csv', () => { const a = Array.from({ length: around(ITEMS / 8) }, () => Array.from({ length: 4 + int(8) }, () => pick([wordOf('ascii'), '"' + wordOf('ascii') + ',' + wordOf('ascii') + '"', ''])).join(',')); return () => sum(a, s => { const re = /(?:^|,)("(?:[^"]|"")*"|[^,]*)/g; let n = 0, m; while ((m = re.exec(s)) && n < 64) { n++; if (!m[0].length) re.lastIndex++; } return n; }); });
// for-in over plain objects of 5 to 50 keys of seeded layouts, over
// Object.prototype or prototypes with enumerable keys of their own
const PROTOS = [Object.prototype, { pa: 1, pb: 2 }, Object.create({ qa: 1 }, { qb: { value: 2, enumerable: true } })];
const forInObjects = n => { const layouts = Array.from({ length: 40 }, () => Array.from({ length: 5 + int(46) }, (_, i) => pick(['k', 'name', 'id', 'x']) + i));
  return Array.from({ length: n }, () => { const o = Object.create(pick(PROTOS)); for (const k of pick(layouts)) o[k] = 1; return o; }); };
add('for-in plain objects', () => { const a = forInObjects(around(ITEMS / 10)); return () => { let n = 0; for (const o of a) for (const k in o) n += k.length; return n; }; });
add('for-in plain objects own keys', () => { const a = forInObjects(around(ITEMS / 10)).map(o => Object.assign({}, o)); return () => { let n = 0; for (const o of a) for (const k in o) n += k.length; return n; }; });
// numbers
const NUMBERS = { int: n => ints(n, 1e9), small: n => ints(n, 100), double: doubles, tiny: n => doubles(n).map(x => x * 1e-9), huge: n => doubles(n).map(x => x * 1e25) };
for (const [k, make] of Object.entries(NUMBERS)) {
  add(`toFixed ${k}`, () => { const a = make(ITEMS); return () => sum(a, x => x.toFixed(2).length + x.toFixed(0).length + x.toFixed(12).length); });
  add(`toPrecision ${k}`, () => { const a = make(ITEMS); return () => sum(a, x => x.toPrecision(6).length + x.toExponential(3).length); });
  add(`toString radix ${k}`, () => { const a = make(ITEMS); return () => sum(a, x => x.toString(2).length + x.toString(16).length + x.toString(36).length); });
  add(`toString ${k}`, () => { const a = make(ITEMS); return () => sum(a, x => String(x).length); });
  add(`parseFloat ${k}`, () => { const a = make(ITEMS).map(x => String(x) + pick(['', 'px', 'e3', ' '])); return () => sum(a, s => parseFloat(s)); });
  add(`Number() ${k}`, () => { const a = make(ITEMS).map(String); return () => sum(a, s => Number(s)); });
  add(`parseInt radix ${k}`, () => { const a = make(ITEMS).map(x => Math.abs(Math.trunc(x)).toString(16)); return () => sum(a, s => parseInt(s, 16)); });
}
add('toLocaleString-free int text', () => { const a = ints(ITEMS, 1e12); return () => sum(a, x => ('' + x).length); });
// strings compared by locale and built by template literals, of each kind
for (const k of KINDS) {
  add(`localeCompare sort ${k}`, () => { const a = wordsOf(k, around(ITEMS / 8)); return () => a.slice().sort((x, y) => x.localeCompare(y)); });
  add(`Collator compare sort ${k}`, () => { const a = wordsOf(k, around(ITEMS / 8)), c = new Intl.Collator('en'); return () => a.slice().sort(c.compare); });
  add(`template long ${k}`, () => { const a = wordsOf(k, ITEMS); return () => { let s = ''; for (let i = 0; i < a.length; i++) s += `<b title="${a[i]}">${i}</b>`; return s; }; });
}
// Intl formatting calls and Date parsing and formatting, as pages show
// prices, counts and times
add('NumberFormat format', () => { const a = doubles(around(ITEMS / 4)), f = new Intl.NumberFormat('en-US', { maximumFractionDigits: 2 }); return () => sum(a, x => f.format(x).length); });
add('NumberFormat currency', () => { const a = doubles(around(ITEMS / 4)), f = new Intl.NumberFormat('de-DE', { style: 'currency', currency: 'EUR' }); return () => sum(a, x => f.format(x).length); });
add('Number toLocaleString', () => { const a = ints(around(ITEMS / 8), 1e9); return () => sum(a, x => x.toLocaleString().length); });
add('DateTimeFormat format', () => { const a = ints(around(ITEMS / 4), 4e12), f = new Intl.DateTimeFormat('en-US', { dateStyle: 'medium', timeStyle: 'short', timeZone: 'UTC' }); return () => sum(a, t => f.format(t).length); });
add('Date toLocaleString', () => { const a = ints(around(ITEMS / 20), 4e12); return () => sum(a, t => new Date(t).toLocaleString('en-US', { timeZone: 'UTC' }).length); });
const DATE_TEXTS = [t => new Date(t).toISOString(), t => new Date(t).toUTCString(), t => new Date(t).toString(),
  t => new Date(t).toISOString().slice(0, 10), t => { const d = new Date(t); return `${d.getUTCMonth() + 1}/${d.getUTCDate()}/${d.getUTCFullYear()}`; }];
add('Date.parse', () => { const a = ints(around(ITEMS / 2), 4e12).map(t => pick(DATE_TEXTS)(t)); return () => sum(a, s => Date.parse(s) / 1e9); });
add('Date toString toUTCString', () => { const a = ints(around(ITEMS / 4), 4e12); return () => sum(a, t => { const d = new Date(t); return d.toString().length + d.toUTCString().length; }); });
// typed arrays filled, sorted and read through a DataView
for (const T of [Uint8Array, Int32Array, Float64Array]) {
  const k = T.name;
  add(`typed fill ${k}`, () => { const a = new T(around(CHARS * 2)); return () => { for (let i = 0; i < 8; i++) a.fill(i, i * 3); return a; }; });
  add(`typed sort ${k}`, () => { const a = T.from(doubles(ITEMS), x => x * 100); return () => a.slice().sort(); });
  add(`typed sort comparator ${k}`, () => { const a = T.from(doubles(ITEMS), x => x * 100); return () => a.slice().sort((x, y) => y - x); });
}
add('DataView reads', () => { const b = new ArrayBuffer(around(CHARS)), v = new DataView(b); for (let i = 0; i < b.byteLength; i++) v.setUint8(i, int(256));
  return () => { let h = 0; for (let i = 0; i + 8 <= b.byteLength; i += 8) h = (h + v.getUint16(i, true) + v.getInt32(i + 2) + v.getFloat32(i + 4, true)) | 0; return h; }; });
add('DataView writes', () => { const v = new DataView(new ArrayBuffer(around(CHARS))); return () => { for (let i = 0; i + 8 <= v.byteLength; i += 8) { v.setUint32(i, i, true); v.setFloat32(i + 4, i / 3); } return v.byteLength; }; });
add('TextDecoder astral', () => { const b = new TextEncoder().encode(text('astral', CHARS)), d = new TextDecoder(); return () => d.decode(b); });
add('TextEncoder encodeInto twobyte', () => { const s = text('twobyte', CHARS), out = new Uint8Array(CHARS * 3 + 8), e = new TextEncoder(); return () => e.encodeInto(s, out).written; });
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
    ap.add_argument("--items", type=int, default=100000)
    ap.add_argument("--chars", type=int, default=1 << 20)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--cases", default="", help="a regular expression choosing the cases by name")
    ap.add_argument("--over", type=float, default=0, help="show only the cases whose ratio is above this")
    ap.add_argument("--jitless", action="store_true", help="time Chromium without its compilers too, and rank by that")
    args = ap.parse_args()
    page = (PAGE.replace("SEED", str(args.seed)).replace("ITEM_COUNT", str(args.items))
            .replace("CHAR_COUNT", str(args.chars)).replace("ONLY", json.dumps(args.cases)))
    server = Server({"/widened.html": ("text/html; charset=utf-8", page.encode()), "/tick": ("text/plain", b"ok")})
    results = run_both(server, server.url("/widened.html"), args.runs, os.path.abspath(args.program), args.cores,
                       jitless=args.jitless)
    print_table(results, "case (about %d items, %d chars, seed %d)" % (args.items, args.chars, args.seed), args.over)

if __name__ == "__main__":
    main()
