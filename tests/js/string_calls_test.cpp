// The String.prototype methods called on strings from script (charCodeAt,
// charAt, at, codePointAt, startsWith, endsWith, includes, indexOf,
// lastIndexOf, slice, substring, substr, trim, padStart, padEnd and replace
// with a pattern that is no regular expression) answer
// what their steps spell out in script on code units read through a String
// object: on seeded one-byte, two-byte, rope and empty strings, strings cut
// through surrogate pairs, with positions of every kind (negative, -0, NaN,
// infinite, huge, fractional, strings, objects whose valueOf or toString is
// called once, in order), search strings that are pieces of the receiver,
// regular expressions (a TypeError) and objects that say through
// Symbol.match whether they are ones; each called directly on the string
// (where the engine answers some calls before the built-in's frame), on its
// String object and through call.
#include <gtest/gtest.h>

#include "js/fake_host.h"

using js_test::Page;

namespace {

// The model: the methods' steps on code units read through a String object,
// so that the engine's answers for strings it reads directly are measured
// against its general way.
const char kModel[] = R"(
globalThis.seed = 7;
globalThis.rnd = n => Math.floor((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296 * n);
globalThis.draw = n => (rnd(1 << 30) >>> 12) % n;
globalThis.log = [];
const unit = (s, i) => String.prototype.charCodeAt.call(Object(s), i);
const sub = (s, a, b) => { let r = ''; for (let i = a; i < b; i++) r += String.fromCharCode(unit(s, i)); return r; };
const toInt = x => { const n = Number(x); return n !== n ? 0 : n === Infinity || n === -Infinity ? n : Math.trunc(n); };
const rel = (x, len) => { const n = toInt(x); return n < 0 ? Math.max(len + n, 0) : Math.min(n, len); };
const clamp = (x, len) => Math.min(Math.max(toInt(x), 0), len);
const isRegExp = x => {
  if (x === null || typeof x !== 'object') return false;
  const m = x[Symbol.match];
  return m !== undefined ? !!m : Object.prototype.toString.call(x) === '[object RegExp]';
};
const at = (s, t, k) => { for (let i = 0; i < t.length; i++) if (unit(s, k + i) !== unit(t, i)) return false; return true; };
const first = (s, t, from) => { for (let k = from; k + t.length <= s.length; k++) if (at(s, t, k)) return k; return -1; };
const searched = t => { if (isRegExp(t)) throw new TypeError('a regular expression'); return String(t); };
const SPACES = [9, 10, 11, 12, 13, 32, 0xa0, 0x1680, 0x2028, 0x2029, 0x202f, 0x205f, 0x3000, 0xfeff];
const space = c => SPACES.includes(c) || (c >= 0x2000 && c <= 0x200a);
const pad = (s, n, fill, end) => {
  const max = Math.min(Math.max(toInt(n), 0), 2 ** 53 - 1);
  if (max <= s.length) return s;
  const f = fill === undefined ? ' ' : String(fill);
  if (f === '') return s;
  if (max >= 2 ** 31) throw new RangeError('too long');
  let t = '';
  for (let i = 0; t.length < max - s.length; i++) t += String.fromCharCode(unit(f, i % f.length));
  return end ? s + t : t + s;
};
// The replacement of the match of `m` at `pos` in `s` by `r`, its patterns
// substituted; with no captures `$1` and `$<` stay as they are.
const substitute = (s, m, pos, r) => {
  let out = '';
  for (let i = 0; i < r.length; i++) {
    const c = sub(r, i, i + 1), d = sub(r, i + 1, i + 2);
    if (c === '$' && d === '$') out += '$';
    else if (c === '$' && d === '&') out += m;
    else if (c === '$' && d === '`') out += sub(s, 0, pos);
    else if (c === '$' && d === "'") out += sub(s, pos + m.length, s.length);
    else { out += c; continue; }
    i++;
  }
  return out;
};
globalThis.MODEL = {
  charCodeAt: (s, p) => { const k = toInt(p); return k >= 0 && k < s.length ? unit(s, k) : NaN; },
  charAt: (s, p) => { const k = toInt(p); return k >= 0 && k < s.length ? sub(s, k, k + 1) : ''; },
  at: (s, p) => { let k = toInt(p); if (k < 0) k += s.length; return k >= 0 && k < s.length ? sub(s, k, k + 1) : undefined; },
  codePointAt: (s, p) => {
    const k = toInt(p);
    if (k < 0 || k >= s.length) return undefined;
    const a = unit(s, k), b = k + 1 < s.length ? unit(s, k + 1) : 0;
    return a >= 0xd800 && a < 0xdc00 && b >= 0xdc00 && b < 0xe000 ? (a - 0xd800) * 1024 + b - 0xdc00 + 0x10000 : a;
  },
  startsWith: (s, t, p) => { t = searched(t); const k = p === undefined ? 0 : clamp(p, s.length); return k + t.length <= s.length && at(s, t, k); },
  endsWith: (s, t, p) => { t = searched(t); const e = p === undefined ? s.length : clamp(p, s.length); return e >= t.length && at(s, t, e - t.length); },
  includes: (s, t, p) => { t = searched(t); return first(s, t, p === undefined ? 0 : clamp(p, s.length)) >= 0; },
  indexOf: (s, t, p) => { t = String(t); return first(s, t, clamp(p, s.length)); },
  lastIndexOf: (s, t, p) => {
    t = String(t);
    const n = Number(p), k = n !== n ? Infinity : toInt(n);
    for (let i = Math.min(Math.max(k, 0), s.length - t.length); i >= 0; i--) if (at(s, t, i)) return i;
    return -1;
  },
  slice: (s, a, b) => { const f = rel(a, s.length), e = b === undefined ? s.length : rel(b, s.length); return sub(s, f, Math.max(f, e)); },
  substring: (s, a, b) => { const f = clamp(a, s.length), e = b === undefined ? s.length : clamp(b, s.length); return sub(s, Math.min(f, e), Math.max(f, e)); },
  substr: (s, a, b) => { const f = rel(a, s.length), n = b === undefined ? s.length - f : Math.min(Math.max(toInt(b), 0), s.length - f); return sub(s, f, f + n); },
  trim: s => { let a = 0, b = s.length; while (a < b && space(unit(s, a))) a++; while (b > a && space(unit(s, b - 1))) b--; return sub(s, a, b); },
  trimStart: s => { let a = 0; while (a < s.length && space(unit(s, a))) a++; return sub(s, a, s.length); },
  trimEnd: s => { let b = s.length; while (b > 0 && space(unit(s, b - 1))) b--; return sub(s, 0, b); },
  padStart: (s, n, f) => pad(s, n, f, false),
  padEnd: (s, n, f) => pad(s, n, f, true),
  replace: (s, t, r) => {
    const m = String(t), functional = typeof r === 'function', rs = functional ? r : String(r);
    const pos = first(s, m, 0);
    if (pos < 0) return s;
    const with_ = functional ? String(r(m, pos, s)) : substitute(s, m, pos, rs);
    return sub(s, 0, pos) + with_ + sub(s, pos + m.length, s.length);
  },
};
// Each method called directly with no, one and two arguments, on the String
// object and through call.
globalThis.CALLS = {};
for (const name of Object.keys(MODEL)) {
  CALLS[name] = [0, 1, 2].map(n => {
    const args = ['a', 'b'].slice(0, n).join(', ');
    return [Function('s', 'a', 'b', 'return s.' + name + '(' + args + ');'),
            Function('s', 'a', 'b', 'return Object(s).' + name + '(' + args + ');'),
            Function('s', 'a', 'b', 'return String.prototype.' + name + '.call(s' + (n ? ', ' : '') + args + ');')];
  });
}
// What a call answered, code unit by code unit, with the conversions it logged.
globalThis.outcome = f => {
  log.length = 0;
  let r;
  try {
    r = f();
    r = typeof r === 'string' ? 's' + Array.from({ length: r.length }, (_, i) => unit(r, i)).join(',') : typeof r + String(r);
  } catch (e) {
    r = 'threw ' + e.name;
  }
  return r + ' [' + log.join() + ']';
};
const ALPHABETS = ['ab c', 'a\u00e9\u00ff \u00a0', '\u4e2d\u6587 ab', 'a\ud83d\ude00', '\ud800\udc00\udc00x', ' \t\n\u3000\u2028\ufeff\u200aa'];
globalThis.make = (n, abc = ALPHABETS[draw(ALPHABETS.length)]) => {
  let s = '';
  for (let i = 0; i < n; i++) s += abc[draw(abc.length)];
  return s;
};
// A string of the kinds the engine keeps: flat one- or two-byte, a rope of
// two long halves; or long runs of one-byte units around a two-byte one.
globalThis.receiver = () => {
  const r = draw(10);
  if (r === 0) return '';
  if (r === 1) return make(300 + draw(400)) + make(300 + draw(400));
  if (r === 2) return make(draw(40), 'a\u00ff ') + '\u0100\u4e2d'[draw(2)] + make(draw(40), 'b\u00e9\t');
  return make(draw(40));
};
const logged = (k, how) => how ? { valueOf() { log.push('v' + k); return k; } } : { toString() { log.push('t' + k); return String(k); }, valueOf: undefined };
globalThis.position = len => {
  const r = draw(14), k = draw(len + 5) - draw(len + 5);
  return [k, k, k, -0, NaN, Infinity, -Infinity, 2 ** 31, -(2 ** 31) - 1, 2 ** 53, k + 0.5, String(k), undefined, logged(k, draw(2))][r];
};
globalThis.needle = s => {
  const a = draw(s.length + 1), piece = MODEL.slice(s, a, a + draw(6));
  const re = /a/;
  const noRe = /a/; noRe[Symbol.match] = false;
  const said = { [Symbol.match]: true, toString: () => 'a' };
  const saidNot = { [Symbol.match]: 0, toString() { log.push('n'); return piece; } };
  return [piece, piece, piece, make(1 + draw(3)), '', piece + '\u4e2d', 12, re, noRe, said, saidNot, { toString() { log.push('t'); return piece; } }][draw(12)];
};
// Patterns for replace that are no regular expressions, and replacements
// with and without patterns, of one and two bytes, and of other kinds.
globalThis.pattern = s => {
  const a = draw(s.length + 1), piece = MODEL.slice(s, a, a + draw(6));
  return [piece, piece, piece, piece, make(1 + draw(3)), '', piece + '\u4e2d', 12, undefined, null,
          { toString() { log.push('p'); return piece; } }][draw(11)];
};
globalThis.replacement = () => ['X', 'X', '', 'the', '\u00e9\u00ff', '\u4e2d', 'a$$b', '$&!', '$`', "$'", '$1$<n>$', 7, undefined,
  { toString() { log.push('r'); return '$&r'; } }, (m, at, str) => { log.push('c' + at + ':' + str.length); return '<' + m + '>'; }][draw(15)];
globalThis.filler = () => ['0', ' ', 'ab', '\u00e9\u00ff.', 'a filler of 21 units', '\u4e2d', '', undefined, 5, { toString() { log.push('f'); return 'xy'; } }][draw(10)];
)";

struct MethodCase {
  const char* names;     // the methods, by the arguments they take
  const char* arguments; // script making `a` and `b` for the string `s`
};

// Every method, through each of its calls, against the model; the calls
// that differ are named.
TEST(BuiltinStringCalls, MethodsAnswerWhatTheirStepsSpellOut) {
  Page p;
  p.run(kModel);
  const MethodCase cases[] = {
      {"charCodeAt charAt at codePointAt", "a = position(s.length), b = undefined"},
      {"startsWith endsWith includes", "a = needle(s), b = draw(2) ? undefined : position(s.length)"},
      {"indexOf lastIndexOf", "a = needle(s), b = position(s.length)"},
      {"slice substring substr", "a = position(s.length), b = draw(3) ? position(s.length) : undefined"},
      {"trim trimStart trimEnd", "a = undefined, b = undefined"},
      {"padStart padEnd", "a = draw(9) ? s.length + draw(40) - 4 : position(s.length), b = filler()"},
      {"replace", "a = pattern(s), b = replacement()"},
  };
  for (const MethodCase& c : cases) {
    const std::string script = std::string(R"((() => {
      let bad = [];
      for (let round = 0; round < 500; round++) {
        const s = receiver();
        for (const name of ')") + c.names + R"('.split(' ')) {
          let a, b;
          )" + c.arguments + R"(;
          const n = b !== undefined ? 2 : a !== undefined ? 1 : draw(2);
          const want = outcome(() => MODEL[name](s, a, b));
          for (const [k, call] of CALLS[name][n].entries()) {
            const got = outcome(() => call(s, a, b));
            if (got !== want) bad.push([name, k, JSON.stringify(s), String(a), String(b), got, want].join(' '));
          }
        }
      }
      return bad.slice(0, 4).join('; ');
    })())";
    EXPECT_EQ(p.eval(script), "") << c.names;
  }
}

// The same calls in a loop, where the interpreter meets them again and
// again with arguments of changing kinds, and with the methods replaced by
// functions of the page's own, which are called instead.
TEST(BuiltinStringCalls, CallsInLoopsAndReplacedMethods) {
  Page p;
  p.run(kModel);
  EXPECT_EQ(p.eval(R"(
    let bad = [];
    const s = make(30) + 'the', t = 'the';
    let sum = 0, want = 0;
    for (let i = -3; i < s.length + 3; i++) {
      const x = [i, i + 0.5, String(i), -0][i & 3];
      sum += s.charCodeAt(x) | 0;
      want += MODEL.charCodeAt(s, x) | 0;
      if (s.startsWith(t) !== MODEL.startsWith(s, t) || s.endsWith(t) !== true ||
          s.includes(s.substring(i, i + 2)) !== true) bad.push('loop ' + i);
    }
    if (sum !== want) bad.push('sum ' + sum + ' ' + want);
    // every int index of strings with pairs, lone surrogates and wide units
    for (const w of ['a\ud83d\ude00b\ud800\udc00\udc00\ud800', '\u00e9\u4e2dx\ud83d', '', 'ab\u00ffcd']) {
      for (let i = -w.length - 2; i < w.length + 2; i++) {
        const got = [w.codePointAt(i), w.charCodeAt(i), w.charAt(i), w.at(i), w.indexOf(w.charAt(i))].map(String).join();
        const want = [MODEL.codePointAt(w, i), MODEL.charCodeAt(w, i), MODEL.charAt(w, i), MODEL.at(w, i),
                      MODEL.indexOf(w, MODEL.charAt(w, i))].map(String).join();
        if (got !== want) bad.push('index ' + i + ' ' + got + ' / ' + want);
        // pieces between every pair of int positions, and to the end
        for (let j = -w.length - 2; j < w.length + 2; j++) {
          for (const name of ['slice', 'substring']) {
            if (w[name](i, j) !== MODEL[name](w, i, j) || w[name](i) !== MODEL[name](w, i))
              bad.push(name + ' ' + JSON.stringify(w) + ' ' + i + ' ' + j);
          }
        }
      }
    }
    const saved = {};
    for (const name of ['charCodeAt', 'startsWith', 'endsWith', 'includes', 'slice', 'substring', 'trim', 'toLowerCase',
                        'padStart', 'replace']) {
      saved[name] = String.prototype[name];
      String.prototype[name] = function (x) { return name + ':' + typeof this + ':' + x; };
    }
    const got = [s.charCodeAt(1), s.startsWith('a'), s.endsWith('b'), s.includes('c'), s.slice(2), s.substring(3),
                 s.trim(), s.toLowerCase(), s.padStart(40, '0'), s.replace('the', 'a')].join();
    if (got !== 'charCodeAt:object:1,startsWith:object:a,endsWith:object:b,includes:object:c,slice:object:2,' +
                'substring:object:3,trim:object:undefined,toLowerCase:object:undefined,padStart:object:40,' +
                'replace:object:the') bad.push(got);
    Object.assign(String.prototype, saved);
    // a method taken onto an object of the page's own reads it as a string
    const o = { startsWith: String.prototype.startsWith, charCodeAt: String.prototype.charCodeAt, toString: () => 'xyz' };
    if (o.startsWith('xy') !== true || o.charCodeAt(2) !== 122) bad.push('object');
    // constructors called as functions, also as methods and through call
    const holder = { S: String, N: Number };
    const made = [String(12), String(), Number('3'), Boolean(0), typeof Object('a'), Array(3).length, String(Symbol('q')),
                  typeof holder.S(1), typeof holder.N('2'), typeof Number.call({}, '3'), typeof String.call(holder, 4),
                  String.call('abc', 'b', 'x'), String.call('ab', 7, 8), String.call('ab', 'ab'.padStart(3, 'ab'))].join();
    if (made !== '12,,3,false,object,3,Symbol(q),string,number,number,string,b,7,aab') bad.push(made);
    for (const v of [null, undefined]) {
      try { String.prototype.startsWith.call(v, 'a'); bad.push('no throw ' + v); } catch (e) { if (!(e instanceof TypeError)) bad.push(e); }
    }
    bad.join('; ')
  )"),
            "");
}

// Strings of one unit, which the engine shares: read in every way from
// strings of every unit below 0x100 and around it, grown afterwards by +=,
// used as property keys and compared, they stay what was read.
TEST(BuiltinStringCalls, OneUnitStringsStayWhatWasRead) {
  Page p;
  p.run(kModel);
  EXPECT_EQ(p.eval(R"((() => {
    let bad = [];
    let all = '';
    for (let c = 0; c < 0x102; c++) all += String.fromCharCode(c);
    const wide = all + '\u4e2d';
    const reads = [(s, i) => s[i], (s, i) => s.charAt(i), (s, i) => s.at(i), (s, i) => s.slice(i, i + 1),
                   (s, i) => s.substring(i + 1, i), (s, i) => s.substr(i, 1), (s, i) => [...s.slice(i, i + 1)][0]];
    const grown = [], keys = {};
    for (const s of [all, wide]) {
      for (let i = 0; i < s.length; i++) {
        for (const read of reads) {
          const c = read(s, i);
          if (c.length !== 1 || unit(c, 0) !== unit(s, i)) bad.push(read + ' ' + i);
          let g = c;
          g += 'x';
          g += s;
          grown.push(g);
          keys[c] = i;
        }
      }
    }
    for (let i = 0; i < all.length; i++) {
      const c = all[i];
      if (unit(c, 0) !== i || c !== String.fromCharCode(i) || keys[c] !== i) bad.push('again ' + i);
      if (grown[i * reads.length].length !== 2 + all.length) bad.push('grown ' + i);
    }
    if (Object.keys(keys).length !== 0x103) bad.push('keys ' + Object.keys(keys).length);
    return bad.slice(0, 4).join('; ');
  })())"),
            "");
}

// Strings of one unit of 0x100 or more read from seeded two-byte texts
// whose units often share their low bits (so that the engine keeps one
// string in the place of another), read by every way of reading one, kept,
// grown by appending, used as property and Map keys, across collections:
// each holds the unit it was read as, and the keys find what was put.
TEST(BuiltinStringCalls, WideOneUnitStringsStayWhatWasRead) {
  Page p;
  p.run(kModel);
  const char kRead[] = R"((() => {
    const reads = [(s, i) => s[i], (s, i) => s.charAt(i), (s, i) => s.at(i - s.length), (s, i) => s.slice(i, i + 1),
                   (s, i) => s.substring(i + 1, i), (s, i) => s.substr(i, 1), (s, i) => [...s.slice(i, i + 1)][0],
                   (s, i) => String.fromCharCode(unit(s, i)), (s, i) => s.split('')[i]];
    const bases = [0x100, 0x4e00, 0xd800, 0xdc00, 0xf400, 0x400];
    const codes = Array.from({ length: 400 }, () => bases[draw(bases.length)] + 1024 * draw(3) + draw(4));
    const s = String.fromCharCode(...codes) + 'a';
    globalThis.kept = [];
    globalThis.keys = {};
    globalThis.map = new Map();
    for (let k = 0; k < 4000; k++) {
      const i = draw(codes.length), read = reads[draw(reads.length)], c = read(s, i);
      let g = c;
      if (draw(2)) { g += 'x'; g += c; }
      kept.push([c, g, codes[i]]);
      keys[c] = codes[i];
      map.set(c, codes[i]);
    }
    return '';
  })())";
  const char kCheck[] = R"((() => {
    let bad = [];
    for (const [c, g, code] of kept) {
      if (c.length !== 1 || unit(c, 0) !== code || keys[c] !== code || map.get(c) !== code ||
          unit(g, 0) !== code || (g.length !== 1 && g !== c + 'x' + c))
        bad.push(code.toString(16) + ' ' + c.length + ' ' + g.length);
    }
    const distinct = new Set(kept.map(k => k[2])).size;
    if (Object.keys(keys).length !== distinct || map.size !== distinct) bad.push('keys ' + distinct);
    return bad.slice(0, 4).join('; ');
  })())";
  EXPECT_EQ(p.eval(kRead), "");
  EXPECT_EQ(p.eval(kCheck), "");
  JS_RunGC(p.engine->realm().runtime);
  EXPECT_EQ(p.eval(kCheck), "");
  // read again after the collection let go of the strings kept
  EXPECT_EQ(p.eval(kRead), "");
  EXPECT_EQ(p.eval(kCheck), "");
}

// Strings compared with === and !==, of lengths around where the engine
// changes how it compares, one- and two-byte, differing at their first,
// last or a seeded unit or not at all, against a comparison unit by unit;
// and units read by index in and out of range.
TEST(BuiltinStringCalls, StrictEqualityComparesUnitByUnit) {
  Page p;
  p.run(kModel);
  EXPECT_EQ(p.eval(R"((() => {
    let bad = [];
    const same = (a, b) => { if (a.length !== b.length) return false; for (let i = 0; i < a.length; i++) if (unit(a, i) !== unit(b, i)) return false; return true; };
    const change = (s, at, abc) => { let t = ''; for (let i = 0; i < s.length; i++) t += i === at ? abc[draw(abc.length)] : String.fromCharCode(unit(s, i)); return t; };
    for (let round = 0; round < 3000; round++) {
      const abc = ['ab', 'a\u00e9', '\u4e2da', 'a\ud83d\ude00'][draw(4)], n = draw(40);
      const s = make(n, abc);
      const at = [0, n - 1, draw(n + 1), -1][draw(4)];
      const t = change(s, at, draw(2) ? abc : 'b\u0101');
      if ((s === t) !== same(s, t) || (s !== t) === same(s, t) || (t === s) !== same(s, t)) bad.push(JSON.stringify([s, t]));
    }
    const s = make(20, 'ab\u00e9');
    const reads = [s[-1], s[s.length], s[1.5], s['1'] === s[1], s[0x7fffffff], s[-0] === s[0]].map(String).join();
    if (reads !== 'undefined,undefined,undefined,true,undefined,true') bad.push(reads);
    return bad.slice(0, 4).join('; ');
  })())"),
            "");
}

// String(x) called as a function gives a string as it is and an int as its
// digits: seeded ints of every size and sign, the ends of the int range,
// and the values next to ints (-0, fractions, numbers past the range) and
// of other kinds, against the digits made one at a time.
TEST(BuiltinStringCalls, StringOfValuesGivesTheirDigitsOrThemselves) {
  Page p;
  p.run(kModel);
  EXPECT_EQ(p.eval(R"((() => {
    let bad = [];
    const digits = n => {
      let v = Math.abs(n), t = '';
      do { t = String.fromCharCode(48 + v % 10) + t; v = Math.floor(v / 10); } while (v > 0);
      return (n < 0 ? '-' : '') + t;
    };
    const ints = [0, 1, -1, 9, 10, -10, 99, 100, 2147483647, -2147483648, 2147483646, -2147483647];
    for (let round = 0; round < 2000; round++) ints.push((draw(2) ? 1 : -1) * Math.floor(draw(1 << 30) / (1 << draw(30))));
    for (const n of ints) {
      for (const got of [String(n), String.call(undefined, n), String.call('x', n), [n].map(String)[0]]) {
        if (got !== digits(n) || typeof got !== 'string') bad.push(n + ' ' + got);
      }
    }
    for (let round = 0; round < 200; round++) {
      const s = receiver();
      if (String(s) !== s || String.call(s, s) !== s) bad.push('string ' + JSON.stringify(s));
    }
    const others = [String(-0), String(0.5), String(-1e21), String(2147483648), String(-2147483649), String(NaN),
                    String(true), String(null), String(undefined), String(Symbol('s')), String(10n),
                    String({ toString() { return 'own'; } }), String([1, [2, 3]]), String(Object('boxed'))].join();
    if (others !== '0,0.5,-1e+21,2147483648,-2147483649,NaN,true,null,undefined,Symbol(s),10,own,1,2,3,boxed') bad.push(others);
    return bad.slice(0, 4).join('; ');
  })())"),
            "");
}

// Short strings made and dropped in seeded orders, of every length around
// the rooms the engine keeps freed string blocks by (one- and two-byte, up
// to past the largest), by pieces, case changes, joins, repeats and units:
// each holds its units while others are made and dropped around it, and a
// string made in a block another left holds only its own.
TEST(BuiltinStringCalls, ShortStringsMadeAndDroppedKeepTheirUnits) {
  Page p;
  p.run(kModel);
  EXPECT_EQ(p.eval(R"((() => {
    let bad = [];
    const units = s => Array.from({ length: s.length }, (_, i) => unit(s, i)).join(',');
    const from = codes => String.fromCharCode(...codes);
    const long = make(200, 'abc\u00e9 '), wide = make(200, 'a\u4e2d\u00ff ');
    // a string of n units made a seeded way, with the units it must hold
    const made = n => {
      const w = draw(3) === 0, src = w ? wide : long, at = draw(src.length - n + 1);
      const want = MODEL.slice(src, at, at + n);
      switch (draw(6)) {
        case 0: return [src.slice(at, at + n), want];
        case 1: return [src.substring(at + n, at), want];
        // (both alphabets come back from upper case as they were)
        case 2: return [want.toUpperCase().toLowerCase(), want];
        case 3: return [Array.from({ length: n }, (_, i) => MODEL.charAt(want, i)).join(''), want];
        case 4: return [n ? MODEL.charAt(want, 0).repeat(n) : '', n ? MODEL.charAt(want, 0).repeat(n) : ''];
        default: return [from(Array.from({ length: n }, (_, i) => unit(want, i))), want];
      }
    };
    const live = [];
    for (let round = 0; round < 20000; round++) {
      const n = draw(4) ? draw(130) : draw(20);
      const [s, want] = made(n);
      live.push([s, units(want)]);
      // dropped in a seeded order, some kept for long
      while (live.length > draw(64)) {
        const [t, u] = live.splice(draw(live.length), 1)[0];
        if (units(t) !== u) bad.push(JSON.stringify(t) + ' / ' + u);
      }
    }
    for (const [t, u] of live) if (units(t) !== u) bad.push('kept ' + JSON.stringify(t));
    return bad.slice(0, 4).join('; ');
  })())"),
            "");
}

// Pieces of two-byte strings of every length up to 70 units: runs of
// one-byte units (0, 0x80, 0xff among them) with units of 0x100 and more
// (one whose low byte is zero, one whose high byte is 0xff, surrogates)
// at seeded places, so that a piece holds one of them at every place
// around the blocks the units are tested and narrowed by, or none and is
// made of bytes. Each piece, by slice, substring and substr, holds the
// units the model reads.
TEST(BuiltinStringCalls, PiecesOfTwoByteStringsKeepEveryUnit) {
  Page p;
  p.run(kModel);
  EXPECT_EQ(p.eval(R"((() => {
    let bad = [];
    const units = s => Array.from({ length: s.length }, (_, i) => unit(s, i)).join(',');
    const narrow = [0x61, 0, 0x80, 0xff, 0x20, 0xe9], wide = [0x100, 0x4e2d, 0xff00, 0xd83d, 0xde00, 0x1ff, 0xffff];
    for (let round = 0; round < 3000; round++) {
      const n = draw(71), codes = Array.from({ length: n }, () => narrow[draw(narrow.length)]);
      // at least one wide unit, so that the string is a two-byte one
      codes.splice(draw(n + 1), 0, wide[draw(wide.length)]);
      for (let k = draw(3); k > 0; k--) codes[draw(codes.length)] = wide[draw(wide.length)];
      const s = String.fromCharCode(...codes), len = s.length;
      for (let k = 0; k < 8; k++) {
        const a = draw(len + 1), b = draw(len + 1), c = draw(len + 2) - 1;
        const got = [s.slice(a, b), s.substring(a, b), s.substr(a, c), s.slice(a), s.slice(-c)].map(units);
        const want = [MODEL.slice(s, a, b), MODEL.substring(s, a, b), MODEL.substr(s, a, c), MODEL.slice(s, a),
                      MODEL.slice(s, -c)].map(units);
        if (got.join(' ') !== want.join(' ')) bad.push(codes.join(',') + ' ' + [a, b, c].join() + ': ' + got.join(' '));
      }
    }
    return bad.slice(0, 4).join('; ');
  })())"),
            "");
}

// A loop that calls padStart, replace and String on seeded strings while
// the page replaces, deletes and restores them, and puts a Symbol.replace
// method on Object.prototype for a while: each call answers what the
// method there at that moment answers.
TEST(BuiltinStringCalls, MethodsChangedWhileALoopCallsThem) {
  Page p;
  p.run(kModel);
  EXPECT_EQ(p.eval(R"((() => {
    let bad = [];
    const saved = { padStart: String.prototype.padStart, replace: String.prototype.replace, String };
    // (with what the model's reads of units take from String)
    const ownString = Object.assign(n => 'own String ' + n, { prototype: String.prototype, fromCharCode: String.fromCharCode });
    const gone = () => { throw new TypeError('gone'); };
    const digits = n => (n >= 10 ? MODEL.charAt('0123456789', Math.floor(n / 10)) : '') + MODEL.charAt('0123456789', n % 10);
    for (let i = 0; i < 80; i++) {
      if (i === 10) String.prototype.padStart = function (n) { return 'own pad ' + n; };
      if (i === 20) delete String.prototype.padStart;
      if (i === 30) String.prototype.padStart = saved.padStart;
      if (i === 15) String.prototype.replace = function (a, b) { return 'own replace ' + a + b; };
      if (i === 25) delete String.prototype.replace;
      if (i === 35) String.prototype.replace = saved.replace;
      if (i === 40) Object.prototype[Symbol.replace] = function (s, r) { return 'method ' + this + s.length + r; };
      if (i === 50) delete Object.prototype[Symbol.replace];
      const s = make(draw(20), 'ab \u00e9') + 'the', n = draw(30);
      // the global String replaced for the calls of these steps only, as the
      // model converts with it
      if (i >= 55 && i < 60) globalThis.String = ownString;
      const got = [() => s.padStart(n, '0'), () => s.replace('the', 'a'), () => String(n)].map(outcome).join(' | ');
      globalThis.String = saved.String;
      const want = [
        i >= 20 && i < 30 ? gone : i >= 10 && i < 20 ? () => 'own pad ' + n : () => MODEL.padStart(s, n, '0'),
        i >= 25 && i < 35 ? gone : i >= 15 && i < 25 ? () => 'own replace thea' :
          i >= 40 && i < 50 ? () => 'method the' + s.length + 'a' : () => MODEL.replace(s, 'the', 'a'),
        i >= 55 && i < 60 ? () => 'own String ' + n : () => digits(n)].map(outcome).join(' | ');
      if (got !== want) bad.push(i + ': ' + got + ' / ' + want);
    }
    return bad.slice(0, 4).join('; ');
  })())"),
            "");
}

// A built-in of another realm called on a string reads a string pattern's
// Symbol.replace method from its own realm's String.prototype, where the
// pattern would be made an object.
TEST(BuiltinStringCalls, ReplaceOfAnotherRealmReadsItsOwnPrototypes) {
  Page p;
  JSContext* ctx = p.engine->realm().context;
  JSContext* other = JS_NewContext(JS_GetRuntime(ctx));
  ASSERT_NE(other, nullptr);
  const char kOther[] =
      "String.prototype[Symbol.replace] = function (s, r) { return 'other realm ' + this + s + r; };"
      "String.prototype.replace";
  JSValue replace = JS_Eval(other, kOther, sizeof(kOther) - 1, "<other>", JS_EVAL_TYPE_GLOBAL);
  ASSERT_FALSE(JS_IsException(replace));
  {
    js::Entered entered(p.engine->realm());
    JSValue global = JS_GetGlobalObject(ctx);
    JS_SetPropertyStr(ctx, global, "otherReplace", replace);
    JS_FreeValue(ctx, global);
  }
  EXPECT_EQ(p.eval("String.prototype.otherReplace = otherReplace;"
                   "const r = [];"
                   "for (let i = 0; i < 3; i++) r.push('abc'.otherReplace('b', 'x'), 'abc'.replace('b', 'x'));"
                   "delete String.prototype.otherReplace; delete globalThis.otherReplace; r.join()"),
            "other realm babcx,axc,other realm babcx,axc,other realm babcx,axc");
  JS_FreeContext(other);
}

// replace, replaceAll and split with a string pattern look for the pattern's
// method only where a page could have put one: on String.prototype's
// chain, or behind a proxy on it. A replacement without '$' is used as it
// is; one with '$' patterns is substituted.
TEST(BuiltinStringCalls, StringPatternsFindTheMethodsAPagePuts) {
  Page p;
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"['a-b-a'.replace('a', 'x'), 'a-b-a'.replaceAll('a', 'x'), 'a-b-a'.split('-').join('|'), "
       "'\u0101b\u0101'.replace('b', 'c'), 'abc'.replace('d', 'x'), 'aaa'.replace('', '_')].join()",
       "x-b-a,x-b-x,a|b|a,\u0101c\u0101,abc,_aaa"},
      {"['abc'.replace('b', '[$&$$$`$\\'$1]'), 'abab'.replaceAll('b', '$&$&'), 'abc'.replace('b', () => '$&')].join()",
       "a[b$ac$1]c,abbabb,a$&c"},
      {"String.prototype[Symbol.replace] = function (s, r) { return 'own ' + this + s + r; };"
       "try { 'abc'.replace('b', 'x') } finally { delete String.prototype[Symbol.replace] }",
       "own babcx"},
      {"Object.prototype[Symbol.split] = function (s) { return ['split by', String(this), s]; };"
       "try { 'a,b'.split(',').join(' ') } finally { delete Object.prototype[Symbol.split] }",
       "split by , a,b"},
      {"var seen = [], proto = Object.getPrototypeOf(String.prototype);"
       "Object.setPrototypeOf(String.prototype, new Proxy(proto, { get(t, k, r) { seen.push(String(k)); return Reflect.get(t, k, r); } }));"
       "try { ['abc'.replace('b', 'x'), 'a,b'.split(',').length, seen.join()].join(' ') }"
       " finally { Object.setPrototypeOf(String.prototype, proto) }",
       "axc 2 Symbol(Symbol.replace),Symbol(Symbol.split)"},
      {"'a-b'.replace('-', '+') + ' ' + 'x'.repeat(3).replaceAll('x', 'yy')", "a+b yyyyyy"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.expr), c.want) << c.expr;
}

}  // namespace

// Named reads on strings, as method calls make them (`s.startsWith` read,
// then called), at read sites met again and again while String.prototype
// and the objects above it change under them: methods replaced, deleted
// and put back at another place, made getters (strict and sloppy, which
// see the string or its object), names put on Object.prototype and on a
// prototype set in between, and sites that read objects too, whose keys
// sit at the places of other names of String.prototype. Each read and call
// answers as Reflect.get of the string's object with the string as the
// receiver, and calls what that answers.
TEST(BuiltinStringCalls, MethodReadsOnStringsFollowThePrototypes) {
  Page p;
  p.run(kModel);
  EXPECT_EQ(p.eval(R"((() => {
    const bad = [];
    const proto = String.prototype, objectProto = Object.getPrototypeOf(proto);
    const saved = {}, NAMES = ['startsWith', 'slice', 'charCodeAt', 'trim', 'toLowerCase', 'indexOf', 'at', 'foo', 'length', 'constructor'];
    for (const name of NAMES) saved[name] = Object.getOwnPropertyDescriptor(proto, name);
    const sites = {};
    for (const name of NAMES) {
      sites[name] = [Function('s', 'return s.' + name + ';'), Function('s', '"use strict"; return s.' + name + ';'),
                     Function('s', 'x', 'return s.' + name + '(x);'), Function('s', 'x', '"use strict"; return s.' + name + '(x);')];
    }
    // (shown without String.prototype, which the rounds change)
    const answer = (f, s, x) => {
      try {
        const v = f(s, x);
        return typeof v === 'function' ? 'fn ' + JSON.stringify(v.name) : typeof v + ' ' + JSON.stringify(v);
      } catch (e) {
        return 'threw ' + e.name;
      }
    };
    const head = s => JSON.stringify(Reflect.apply(saved.slice.value, s, [0, 20])) + ' of ' + s.length;
    const inner = { foo: 'inner foo' };
    const changes = [
      name => { proto[name] = function (x) { return 'own ' + name + ':' + typeof this + ':' + x; }; },
      name => { delete proto[name]; },
      name => { const d = saved[name]; if (d) { delete proto[name]; Object.defineProperty(proto, name, d); } },
      name => { Object.defineProperty(proto, name, { get() { return 'got ' + typeof this; }, configurable: true }); },
      name => { Object.defineProperty(proto, name, { get() { 'use strict'; return 'strict got ' + typeof this + ' ' + this.length; }, configurable: true }); },
      name => { objectProto[name] = 'object ' + name; },
      name => { delete objectProto[name]; },
      () => { proto['extra' + draw(4)] = draw(9); },
      () => { delete proto['extra' + draw(4)]; },
      () => { Object.setPrototypeOf(inner, objectProto); Object.setPrototypeOf(proto, draw(2) ? inner : objectProto); },
    ];
    for (let round = 0; round < 400; round++) {
      if (draw(3) === 0) {
        const name = NAMES[draw(NAMES.length)];
        if (name !== 'length' && name !== 'constructor') changes[draw(changes.length)](name);
        else changes[7 + draw(3)](name);
      }
      for (let k = 0; k < 12; k++) {
        const name = NAMES[draw(NAMES.length)], s = draw(6) ? receiver() : make(draw(20)) + make(draw(20));
        const x = [1, 'a', -1][draw(3)], form = draw(4), call = form >= 2;
        const got = answer(sites[name][form], s, x);
        const want = answer((s, x) => { const v = Reflect.get(Object(s), name, s); return call ? Reflect.apply(v, s, [x]) : v; }, s, x);
        if (got !== want) bad.push([round, name, form, head(s), got, want].join(' '));
        // a site reading objects too, whose key sits where the string's
        // name may sit on String.prototype
        if (draw(2)) {
          const keys = Object.getOwnPropertyNames(proto), at = draw(keys.length), o = {};
          for (let i = 0; i < at; i++) o['k' + i] = i;
          o[name] = 'object ' + at;
          const g1 = answer(sites[name][form & 1], o, x);
          const g2 = answer(sites[name][form & 1], s, x);
          const w2 = answer(s => Reflect.get(Object(s), name, s), s, x);
          if (g1 !== 'string "object ' + at + '"' || g2 !== w2) bad.push(['mixed', round, name, at, g1, g2, w2].join(' '));
        }
      }
    }
    Object.setPrototypeOf(proto, objectProto);
    for (const name of NAMES) {
      delete proto[name];
      delete objectProto[name];
      if (saved[name]) Object.defineProperty(proto, name, saved[name]);
    }
    for (let i = 0; i < 4; i++) delete proto['extra' + i];
    return bad.slice(0, 4).join('; ');
  })())"),
            "");
}
