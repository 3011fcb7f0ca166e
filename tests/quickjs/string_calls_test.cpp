// String built-ins and Number() called as most calls make them, taken by
// paths of their own: the same strings, numbers and errors as the general
// path.
#include <gtest/gtest.h>

#include "engine_case.h"

namespace {

// String.fromCodePoint of one int makes the string at once: seeded code
// points and the edges of each kind of unit against the units written out
// with fromCharCode, the same points given with others (the general
// path), and the arguments the general path converts or refuses.
TEST(StringCalls, FromCodePointOfOneIntGivesItsUnits) {
  qjstest::Engine e;
  EXPECT_EQ(qjstest::completion_text(e, R"JS(
var seed = 5, bad = [];
var rnd = () => { seed = (Math.imul(seed, 1103515245) + 12345) & 0x7fffffff; return seed; };
var units = c => c < 0x10000 ? String.fromCharCode(c)
  : String.fromCharCode(0xd800 + ((c - 0x10000) >> 10), 0xdc00 + ((c - 0x10000) & 0x3ff));
var points = [0, 0x7f, 0xff, 0x100, 0xd7ff, 0xd800, 0xdbff, 0xdc00, 0xdfff, 0xe000, 0xfffe, 0xffff,
              0x10000, 0x10001, 0x1f600, 0xfffff, 0x100000, 0x10ffff];
for (var i = 0; i < 3000; i++) points.push(rnd() % 3 ? rnd() % 0x800 : rnd() % 0x110000);
for (var c of points) {
  var s = String.fromCodePoint(c), w = units(c);
  if (s !== w || s.length !== w.length || String.fromCodePoint(c, 65) !== w + 'A' ||
      String.fromCodePoint(65, c) !== 'A' + w || s + s !== w + w)
    bad.push(c.toString(16));
}
var thrown = x => { try { return String.fromCodePoint(x); } catch (err) { return err.name; } };
bad.push([-1, 0x110000, 0x7fffffff, -0x80000000, 1.5, NaN, Infinity, -0, '65', { valueOf: () => 66 },
          Symbol('s'), undefined, 2 ** 31].map(x => JSON.stringify(thrown(x))).join(' '));
bad.join('; ');
)JS"),
            "\"RangeError\" \"RangeError\" \"RangeError\" \"RangeError\" \"RangeError\" \"RangeError\" "
            "\"RangeError\" \"\\u0000\" \"A\" \"B\" \"TypeError\" \"RangeError\" \"RangeError\"");
}

// Number(s), +s and s * 1 of a string that is a plain decimal are read
// without the general number reader: seeded decimals (signs, leading
// zeros, fractions, exponents, up to 30 digits, past the double range),
// strings of the characters a reader might stop at, the edges of the
// grammar (a lone sign or point, prefixes, separators, Infinity, inner
// NUL, spaces of every kind, digits of other scripts) and long ropes, each
// against the same string with spaces around it, read by the general
// reader, and against a String object of it. The digest is of the
// numbers the engine read before the quick reading existed.
TEST(StringCalls, NumberOfPlainDecimalsReadsAsTheGeneralReader) {
  qjstest::Engine e;
  EXPECT_EQ(qjstest::completion_text(e, R"JS(
var seed = 11, bad = [], digest = 0;
var rnd = k => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % k; };
var pick = t => t[rnd(t.length)];
var digits = k => { let s = ''; for (let i = 0; i < k; i++) s += '0123456789'[rnd(10)]; return s; };
var cases = ['', '0', '-0', '+0', '00', '-', '+', '.', '-.', '.5', '5.', '-.5', '+.5', '1e', '1e+', 'e5', '.e5',
  '1.e5', '0x10', '0b11', '0o7', '-0x1', '1_000', 'Infinity', '-Infinity', '+Infinity', 'NaN', ' 12', '12 ',
  '\t7\n', '1\0', '9007199254740993', '9007199254740992', '900719925474099267', '12345678901234567890',
  '1234567890123456789', '0.1', '0.3', '1.7976931348623157e308', '1.8e308', '5e-324', '2e-324', '1e-400',
  '1e400', '-1e400', '00000000000000000000001', '0.00000000000000000001', '123456789012345.6',
  '1234567890123456.7', '4294967295', '4294967296', '2147483647', '2147483648', '-2147483648', '-2147483649',
  '1E5', '1e05', '1e+05', '1e-05', '--1', '+-1', '1.2.3', '1e5e5', '\u00e9', '\u0661\u0662', '\u00a012',
  '12\u2028', '0'.repeat(300) + '1', '0'.repeat(200) + '.' + '0'.repeat(200) + '5'];
for (let i = 0; i < 6000; i++) {
  const r = rnd(10);
  let s;
  if (r < 4)
    s = (rnd(4) ? '' : pick('-+')) + digits(1 + rnd(rnd(2) ? 9 : 24)) +
      (rnd(2) ? '.' + digits(rnd(rnd(3) ? 6 : 22)) : '') +
      (rnd(4) ? '' : pick('eE') + pick(['', '+', '-']) + digits(1 + rnd(3)));
  else if (r < 7) { s = ''; const len = rnd(12); for (let k = 0; k < len; k++) s += '0123456789.-+eE _x\0a'[rnd(21)]; }
  else if (r < 9) s = String((rnd(2) ? -1 : 1) * rnd(1e9) / Math.pow(10, rnd(12)));
  else s = String(Math.pow(2, rnd(80)) * (rnd(2) ? 1 : -1) + rnd(1000));
  cases.push(s);
}
var show = v => Object.is(v, -0) ? '-0' : String(v);
for (const s of cases) {
  const a = Number(s), b = +s, c = Number(' ' + s + ' '), d = s * 1, x = Number(new String(s));
  if (!Object.is(a, b) || !Object.is(a, d) || !Object.is(a, x) || (!/^\s|\s$|^$/.test(s) && !Object.is(a, c)))
    bad.push(JSON.stringify(s) + ':' + [a, b, c, d, x].map(show).join(','));
  const t = show(a);
  for (let i = 0; i < t.length; i++) digest = (Math.imul(digest, 31) + t.charCodeAt(i)) | 0;
}
cases.length + ' ' + digest + ' ' + bad.slice(0, 5).join(' ');
)JS"),
            "6069 -1900526923 ");
}

// The String.prototype methods the engine answers before their frame, as
// scripts call them on a string with no, one and two arguments (ints of
// every sign and size, undefined, NaN, -0, fractions, strings, null,
// booleans, objects whose valueOf or toString is called, slices of the
// receiver, lone surrogates, Symbols that throw), on seeded one-byte,
// two-byte, astral and rope strings, also through call with receivers
// that are no strings, and Number() of slices: the digest of the answers
// and errors the engine gave before Number() read plain decimals itself.
TEST(StringCalls, LeafCallsAnswerAsTheGeneralPath) {
  qjstest::Engine e;
  EXPECT_EQ(qjstest::completion_text(e, R"JS(
var seed = 23, digest = 0, count = 0;
var rnd = k => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % k; };
var pick = t => t[rnd(t.length)];
var UNITS = ['a', 'b', 'Z', '0', ' ', '\u00e9', '\u00ff', '\u0436', '\u4e2d', '\ud83d\ude00', '\ud800', '\udfff', '\t', '\u3000', '\0'];
var word = () => { let w = ''; const n = rnd(12); for (let i = 0; i < n; i++) w += pick(UNITS); return w; };
var latin = () => { let w = ''; const n = 1 + rnd(20); for (let i = 0; i < n; i++) w += pick('abc \u00e9\u00ff0'); return w; };
var make = () => { const r = rnd(6); return r === 0 ? latin() : r === 1 ? word() + word() + word() + word() + word() + word() + word() + word() :
  r === 2 ? latin().repeat(40) + word() : word(); };
var hits = 0;
var ARGS = [() => 0, () => 1, () => -1, () => rnd(30) - 10, () => undefined, () => NaN, () => -0, () => 1.5, () => 2 ** 31, () => -(2 ** 40),
  () => Infinity, () => '2', () => null, () => true, () => ({ valueOf() { hits++; return 3; } }), () => ({ toString() { hits++; return 'b'; } })];
var arg = s => { const r = rnd(10); return r < 5 ? ARGS[rnd(ARGS.length)]() : r < 8 ? s.slice(rnd(4), rnd(8)) : r < 9 ? pick(['', 'a', '\u00e9', '\ud83d', '\ude00']) : Symbol('x'); };
var METHODS = ['at', 'charAt', 'charCodeAt', 'codePointAt', 'slice', 'substring', 'substr', 'startsWith', 'endsWith', 'includes',
  'indexOf', 'lastIndexOf', 'padStart', 'padEnd', 'trim', 'trimStart', 'trimEnd', 'toLowerCase', 'toUpperCase', 'replace', 'replaceAll'];
var out = v => { const t = typeof v === 'string' ? 's' + v : typeof v + (Object.is(v, -0) ? '-0' : String(v));
  for (let i = 0; i < t.length; i++) digest = (Math.imul(digest, 31) + t.charCodeAt(i)) | 0; count++; };
var run = f => { try { out(f()); } catch (e) { out(e.name); } };
for (let i = 0; i < 4000; i++) {
  const s = make(), m = pick(METHODS), a = arg(s), b = arg(s), n = rnd(3);
  // method calls on the string as scripts write them, with 0, 1 and 2 arguments
  if (m === 'at') run(n === 0 ? () => s.at() : n === 1 ? () => s.at(a) : () => s.at(a, b));
  else if (m === 'charAt') run(n === 0 ? () => s.charAt() : n === 1 ? () => s.charAt(a) : () => s.charAt(a, b));
  else if (m === 'charCodeAt') run(n === 0 ? () => s.charCodeAt() : n === 1 ? () => s.charCodeAt(a) : () => s.charCodeAt(a, b));
  else if (m === 'codePointAt') run(n === 0 ? () => s.codePointAt() : n === 1 ? () => s.codePointAt(a) : () => s.codePointAt(a, b));
  else if (m === 'slice') run(n === 0 ? () => s.slice() : n === 1 ? () => s.slice(a) : () => s.slice(a, b));
  else if (m === 'substring') run(n === 0 ? () => s.substring() : n === 1 ? () => s.substring(a) : () => s.substring(a, b));
  else if (m === 'startsWith') run(n === 0 ? () => s.startsWith() : n === 1 ? () => s.startsWith(a) : () => s.startsWith(a, b));
  else if (m === 'endsWith') run(n === 0 ? () => s.endsWith() : n === 1 ? () => s.endsWith(a) : () => s.endsWith(a, b));
  else if (m === 'includes') run(n === 0 ? () => s.includes() : n === 1 ? () => s.includes(a) : () => s.includes(a, b));
  else if (m === 'indexOf') run(n === 0 ? () => s.indexOf() : n === 1 ? () => s.indexOf(a) : () => s.indexOf(a, b));
  else if (m === 'lastIndexOf') run(n === 0 ? () => s.lastIndexOf() : n === 1 ? () => s.lastIndexOf(a) : () => s.lastIndexOf(a, b));
  else run(n === 0 ? () => s[m]() : n === 1 ? () => s[m](a) : () => s[m](a, b));
  // and through call, with a receiver that is no string
  run(() => String.prototype[m].call(pick([s, 12, null, undefined, { toString: () => s }, Symbol('t')]), a, b));
  // Number() of slices
  run(() => Number(s.slice(rnd(3))));
  run(() => Number(String(a)));
}
count + ' ' + hits + ' ' + digest;
)JS"),
            "16000 383 591143639");
}

// Every method of String.prototype and Number.prototype called as scripts
// name them at call sites of their own (no, one and two arguments, sloppy
// and strict), on strings of every shape (atoms, property names, flat
// one-byte and two-byte strings made at run time, astral, ropes, slices)
// and on numbers and Number objects, with seeded arguments (ints, floats,
// strings, regular expressions, objects converted by valueOf, toString or
// Symbol.toPrimitive, Symbols that throw), also through call with
// receivers that are no strings; between rounds the prototypes change and
// are put back (methods replaced by sloppy and strict functions seeing
// their receiver, deleted, found on Object.prototype or on a new
// prototype of the prototype instead, getters, values that are no
// functions, read-only copies, other keys added), so that each call site
// runs before, while and after its method is another. Then the reads of
// one character at an int index (at, charAt, charCodeAt, codePointAt) at
// call sites and in loops running past both ends of every shape, while
// those four are replaced by each other or by functions, deleted, found
// on Object.prototype or made getters. The digest is of the answers and
// errors the engine gave before calls of String.prototype's methods of
// any number of arguments were answered at their call sites, and before
// charAt and at of an int were.
TEST(StringCalls, MethodCallsOnPrimitivesAnswerAsBeforeWhilePrototypesChange) {
  qjstest::Engine e;
  EXPECT_EQ(qjstest::completion_text(e, R"JS(
var seed = 41, digest = 0, count = 0, calls = 0;
var rnd = k => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % k; };
var pick = t => t[rnd(t.length)];
var out = v => {
  let t;
  if (typeof v === 'string') t = 's' + v;
  else if (typeof v === 'symbol') t = 'y' + v.description;
  else if (typeof v === 'object' && v !== null) { try { t = 'o' + Object.prototype.toString.call(v) + String(v); } catch (e) { t = 'o!' + e.name; } }
  else t = typeof v + (Object.is(v, -0) ? '-0' : String(v));
  for (let i = 0; i < t.length; i++) digest = (Math.imul(digest, 31) + t.charCodeAt(i)) | 0;
  count++;
};
var run = f => { try { out(f()); } catch (e) { out(e instanceof Error ? e.name + ':' + (e.name === 'TypeError' ? '' : e.message) : e); } };
// strings of every shape: atoms (literals, property names), flat one-byte
// and two-byte strings made at run time, astral ones, ropes of each
var UNITS = ['a', 'b', 'Z', '0', '1', ' ', '.', '\u00e9', '\u00ff', '\u0436', '\u4e2d', '\ud83d\ude00', '\ud800', '\udfff', '\t', '\0'];
var word = n => { let w = ''; for (let i = 0; i < n; i++) w += pick(UNITS); return w; };
var latin = n => { let w = ''; for (let i = 0; i < n; i++) w += pick('abc \u00e90.-1'); return w; };
var ATOMS = ['', 'a', 'abc', 'length', 'constructor', '12', '-0', '3.5e2', 'toString'].concat(Object.keys({ key: 1, 'k\u00e9y': 2, 'k\u4e2d': 3 }));
var shape = () => {
  switch (rnd(7)) {
  case 0: return pick(ATOMS);
  case 1: return latin(1 + rnd(20));
  case 2: return word(rnd(14));
  case 3: { let r = latin(1 + rnd(8)); for (let i = rnd(40); i > 0; i--) r = r + latin(1 + rnd(30)); return r; }
  case 4: { let r = word(3); for (let i = rnd(30); i > 0; i--) r = word(1 + rnd(9)) + r; return r; }
  case 5: return String(rnd(2) ? rnd(1000) : rnd(1e9) / 100);
  default: return (latin(40) + word(2)).slice(rnd(5), 30 + rnd(20));
  }
};
var hits = 0;
var ARGS = [() => 0, () => 1, () => -1, () => rnd(30) - 10, () => undefined, () => NaN, () => -0, () => 1.5, () => 2 ** 31,
  () => -(2 ** 40), () => Infinity, () => '2', () => null, () => true, () => ({ valueOf() { hits++; return 3; } }),
  () => ({ toString() { hits++; return 'b'; } }), () => ({ [Symbol.toPrimitive](h) { hits++; return h === 'number' ? 2 : 'a'; } }),
  () => /a|\u00e9/g, () => 'a', () => '\u00e9', () => ''];
var arg = s => { const r = rnd(12); return r < 6 ? ARGS[rnd(ARGS.length)]() : r < 10 ? s.slice(rnd(4), rnd(8)) : r < 11 ? pick(['', ' ', '\ud83d', 'abc']) : Symbol('x'); };
var SP = String.prototype, NP = Number.prototype;
var SNAMES = Object.getOwnPropertyNames(SP).filter(k => k !== 'constructor' && typeof SP[k] === 'function' && k !== 'repeat').sort();
var NNAMES = Object.getOwnPropertyNames(NP).filter(k => k !== 'constructor').sort();
// each method named at call sites of its own, with no, one and two
// arguments, sloppy and strict, so that each site is run before and after
// the prototypes change
var sites = {};
var site = (m, n, strict) => {
  const key = m + n + strict;
  if (!sites[key]) sites[key] = new Function('s', 'a', 'b', (strict ? '"use strict"; ' : '') + 'return s.' + m + '(' + ['', 'a', 'a, b'][n] + ');');
  return sites[key];
};
var saved = {};
for (const k of SNAMES) saved['S' + k] = Object.getOwnPropertyDescriptor(SP, k);
for (const k of NNAMES) saved['N' + k] = Object.getOwnPropertyDescriptor(NP, k);
var changed = [];
var sloppy = function (a) { calls++; return 'sl:' + typeof this + ':' + (this instanceof String || this instanceof Number) + ':' + arguments.length + ':' + String(this).length; };
var strict = function (a) { 'use strict'; calls++; return 'st:' + typeof this + ':' + arguments.length + ':' + String(this).length; };
var change = () => {
  const num = rnd(3) === 0, P = num ? NP : SP, names = num ? NNAMES : SNAMES, m = pick(names);
  changed.push([P, m, num]);
  switch (rnd(8)) {
  case 0: P[m] = pick([sloppy, strict]); break;
  case 1: delete P[m]; break;
  case 2: delete P[m]; Object.prototype[m] = pick([sloppy, strict]); break;
  case 3: Object.defineProperty(P, m, { configurable: true, get() { calls++; return typeof this === 'object' ? sloppy : strict; } }); break;
  case 4: Object.defineProperty(P, m, { configurable: true, get() { return 7; } }); break;
  case 5: P['extra' + rnd(3)] = 1; break;
  case 6: Object.setPrototypeOf(P, { [m]: strict, __proto__: Object.prototype }); delete P[m]; break;
  default: Object.defineProperty(P, m, { configurable: true, writable: false, value: saved[(num ? 'N' : 'S') + m].value }); break;
  }
};
var restore = () => {
  for (const [P, m, num] of changed) {
    delete Object.prototype[m];
    Object.setPrototypeOf(P, Object.prototype);
    Object.defineProperty(P, m, saved[(num ? 'N' : 'S') + m]);
  }
  for (let i = 0; i < 3; i++) { delete SP['extra' + i]; delete NP['extra' + i]; }
  changed = [];
};
var NUMS = [() => 0, () => -0, () => rnd(100), () => rnd(1e9), () => -rnd(1e6), () => rnd(1e9) / 1000, () => NaN, () => Infinity,
  () => 2 ** 53 + 2, () => 1e21, () => 5e-324, () => 0.1];
var NARGS = [() => undefined, () => 0, () => 2, () => 16, () => 36, () => 1, () => 37, () => 100, () => 20, () => '3', () => 1.5, () => -1,
  () => ({ valueOf() { hits++; return 8; } })];
for (let round = 0; round < 60; round++) {
  if (round % 3 === 1) for (let k = 1 + rnd(3); k > 0; k--) change();
  else if (round % 3 === 2) restore();
  for (let i = 0; i < 80; i++) {
    const s = shape(), m = pick(SNAMES), n = rnd(3), st = rnd(2), a = arg(s), b = arg(s);
    run(() => site(m, n, st)(s, a, b));
    run(() => SP[m] && SP[m].call(pick([s, 12, null, undefined, true, { toString: () => s }, Symbol('t')]), a, b));
    run(() => Number(s.slice(rnd(3))));
    const x = pick(NUMS)(), nm = pick(NNAMES), na = rnd(2);
    run(() => site(nm, na, rnd(2))(x, pick(NARGS)()));
    run(() => site(nm, na, rnd(2))(new Number(x), pick(NARGS)()));
  }
}
restore();
// the reads of one character at an int index, as scanners and hash loops
// make them, sloppy and strict, at single calls and in loops running off
// both ends, on every shape of string (units of one and two bytes, lone
// and paired surrogates), while the four are replaced, deleted, found
// elsewhere or made getters between rounds
// (in a function of its own, so that the script's frame, and with it
// the depth the recursions above reach, stays as it was)
(() => {
  const READS = ['at', 'charAt', 'charCodeAt', 'codePointAt'];
  // the digest's own reads of units do not go through the methods changed
  const unitOf = SP.charCodeAt, noted = v => {
    let t;
    if (typeof v === 'string') t = 's' + v;
    else if (typeof v === 'function') t = 'f';
    else t = typeof v + (Object.is(v, -0) ? '-0' : String(v));
    for (let i = 0; i < t.length; i++) digest = (Math.imul(digest, 31) + unitOf.call(t, i)) | 0;
    count++;
  };
  const read = f => { try { noted(f()); } catch (e) { noted(e.name + ':' + (e.name === 'TypeError' ? '' : e.message)); } };
  const loops = {};
  const loop = (m, strict) => {
    const key = m + strict;
    if (!loops[key]) loops[key] = new Function('s', 'lo', 'hi', (strict ? '"use strict"; ' : '') +
      'let h = 0; for (let i = lo; i < hi; i++) { const c = s.' + m + '(i); h = (Math.imul(h, 31) + ' +
      '(typeof c === "string" ? 7 * c.length + (c.length ? c.charCodeAt(0) : 0) : c === undefined ? -5 : c !== c ? -3 : c)) | 0; } return h;');
    return loops[key];
  };
  for (let round = 0; round < 45; round++) {
    if (round % 3 === 2) restore();
    if (round % 3 === 1) {
      const m = pick(READS);
      changed.push([SP, m, false]);
      switch (rnd(5)) {
      case 0: SP[m] = pick([sloppy, strict]); break;
      case 1: delete SP[m]; break;
      case 2: Object.defineProperty(SP, m, { configurable: true, get() { calls++; return saved['S' + pick(READS)].value; } }); break;
      case 3: delete SP[m]; Object.prototype[m] = saved['S' + pick(READS)].value; break;
      default: SP[m] = saved['S' + pick(READS)].value; break;
      }
    }
    for (let i = 0; i < 60; i++) {
      const s = shape(), m = pick(READS), n = s.length, st = rnd(2);
      const at = pick([() => 0, () => n - 1, () => n, () => n + 1, () => -1, () => -n, () => -n - 1, () => rnd(n + 4) - 2,
        () => 2147483647, () => -2147483648, () => rnd(40)])();
      read(() => site(m, 1, st)(s, at));
      read(() => site(m, 2, st)(s, at, rnd(3)));
      read(() => loop(m, rnd(2))(s, -2 - rnd(3), n + rnd(4)));
    }
  }
  restore();
})();
count + ' ' + hits + ' ' + calls + ' ' + digest;
)JS"),
            "32100 552 76814 -1853824369");
}

// toLowerCase and toUpperCase of two-byte strings take ASCII, and Latin-1
// to lower case, without the case tables: each unit up to U+017F beside a
// two-byte one converts as it does alone in a one-byte string (another
// path) or alone, and seeded two-byte texts of those units, Greek, final
// sigmas and surrogate pairs convert to the digest of the units converted
// one by one, which is Chromium's.
TEST(StringCalls, CaseOfTwoByteStringsKeepsEachUnitsMapping) {
  qjstest::Engine e;
  EXPECT_EQ(qjstest::completion_text(e, R"JS(
var seed = 9, bad = [], digest = 0;
var rnd = k => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % k; };
for (var c = 0; c < 0x180; c++) {
  var one = String.fromCharCode(c), wide = one + '\u0101';
  if (wide.toLowerCase() !== one.toLowerCase() + '\u0101' || wide.toUpperCase() !== one.toUpperCase() + '\u0100')
    bad.push(c.toString(16));
}
var UNITS = 'aZ\u00c0\u00d6\u00d7\u00d8\u00de\u00df\u00e0\u00ff\u00b5\u0130\u0131\u017f\u03a3\u03c3 .\u0436\ud83d\ude00\u1e9e';
for (var r = 0; r < 300; r++) {
  var s = '';
  for (var n = 1 + rnd(60); n > 0; n--) s += UNITS[rnd(UNITS.length)];
  s += '\u0100';
  var lower = s.toLowerCase(), upper = s.toUpperCase();
  for (var i = 0; i < lower.length; i++) digest = (digest * 31 + lower.charCodeAt(i)) | 0;
  for (var i = 0; i < upper.length; i++) digest = (digest * 31 + upper.charCodeAt(i)) | 0;
}
bad.join(' ') + ' ' + digest;
)JS"),
            " 497460067");
}

// String.fromCharCode of many ints makes the string at its length and
// width at once: seeded lists of codes (bytes, units above 0xff, negative
// and past 0xffff, which keep their low 16 bits) given by apply and
// spread, against the codes converted one at a time, and lists with a
// double, a string or an object among them (the general path).
TEST(StringCalls, FromCharCodeOfIntsGivesEachCodesUnit) {
  qjstest::Engine e;
  EXPECT_EQ(qjstest::completion_text(e, R"JS(
var seed = 17, bad = [], digest = 0;
var rnd = k => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % k; };
var CODES = [0, 65, 0xff, 0x100, 0x4e2d, 0xd800, 0xffff, 0x10000, 0x10041, -1, -65536, 0x7fffffff, -0x80000000];
for (var t = 0; t < 300; t++) {
  var codes = [], n = rnd(4) ? rnd(20) : rnd(9000), wide = rnd(3) === 0;
  for (var k = 0; k < n; k++) codes.push(rnd(4) ? (wide ? rnd(0x10000) : rnd(256)) : CODES[rnd(CODES.length)]);
  if (rnd(6) === 0 && n) codes[rnd(n)] = [1.5, '66', { valueOf: () => 67 }, NaN][rnd(4)];
  var s = String.fromCharCode.apply(null, codes), one = '';
  for (var c of codes) one += String.fromCharCode(c);
  if (s !== one || String.fromCharCode(...codes) !== one) bad.push(t);
  for (var i = 0; i < s.length; i++) digest = (digest * 31 + s.charCodeAt(i)) | 0;
}
bad.join(' ') + ' ' + digest;
)JS"),
            " 959266084");
}

// Array.from of a string takes its characters without stepping the
// iterator by calls: seeded strings (one-byte, two-byte, pairs, lone and
// reversed surrogates) against for-of, an iterator partly stepped before
// Array.from takes the rest, an Array subclass, and a replaced next
// (which Array.from must call).
TEST(StringCalls, ArrayFromStringGivesTheIteratorsCharacters) {
  qjstest::Engine e;
  EXPECT_EQ(qjstest::completion_text(e, R"JS(
var seed = 23, bad = [], count = 0;
var rnd = k => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % k; };
var UNITS = ['a', 'Z', ' ', '\u00e9', '\u00ff', '\u0436', '\u4e2d', '\ud83d\ude00', '\ud800', '\udfff', '\ude00\ud83d'];
class Chars extends Array {}
for (var t = 0; t < 300; t++) {
  var s = '';
  for (var n = rnd(4) ? rnd(20) : rnd(3000); n > 0; n--) s += UNITS[rnd(UNITS.length)];
  var want = [];
  for (var ch of s) want.push(ch);
  var got = Array.from(s), it = s[Symbol.iterator](), first = it.next().value, rest = Array.from(it);
  var sub = Chars.from(s);
  if (got.join('|') !== want.join('|') || got.length !== want.length ||
      (want.length && (first !== want[0] || rest.join('|') !== want.slice(1).join('|'))) ||
      !it.next().done || !(sub instanceof Chars) || sub.join('|') !== want.join('|'))
    bad.push(t);
  count += got.length;
}
var proto = Object.getPrototypeOf(''[Symbol.iterator]()), next = proto.next, calls = 0;
proto.next = function () { calls++; return next.call(this); };
var replaced = Array.from('ab\ud83d\ude00').length;
proto.next = next;
bad.join(' ') + ' ' + count + ' ' + replaced + ' ' + calls;
)JS"),
            " 144867 3 4");
}

}  // namespace
