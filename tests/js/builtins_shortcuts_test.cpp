// The built-ins that take shortcuts when their arguments are the engine's
// own (vector decoders and encoders for base64 and hex, the
// records of a Set or Map read directly by the Set methods, the iterator
// Iterator.from wraps stepped directly, the values of a plain array searched,
// moved, filled and copied in place (a concatenation's room made once),
// taken from and put at either end in place, strings searched a block of first and
// last code units at a time, one-byte strings' cases changed a block at a
// time and strings the change leaves as they are kept, localeCompare with neither locales nor
// options compared natively, the properties of a plain object spread,
// taken apart or assigned read from its layout, the static names a rest
// leaves out kept once instead of made into an object at each
// destructuring, lists of keys stored at
// their end, the rest of a Map's or Set's own iterator appended to an
// array by Array.from and spreading, keys, values and entries of a plain
// object and the members JSON writes read from its layout, arrays' and typed
// arrays' results made with their class's own constructor)
// answer as the general way does,
// which the cases here spell out in script: every length around the
// decoder's and encoder's blocks with a fault at every place, replaced has,
// keys and next methods, iterators already started or kept by the caller,
// arrays of every kind of value, holes, getters and setters on the way.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "js/fake_host.h"

using js_test::Page;

namespace {

// A plain decoder of whole strings in script, the measure of the engine's.
const char kReference[] = R"(
globalThis.alphabet = url => 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789' + (url ? '-_' : '+/');
globalThis.encode = (bytes, url) => {
  const a = alphabet(url);
  let s = '';
  for (let i = 0; i + 2 < bytes.length; i += 3) {
    const w = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    s += a[w >> 18] + a[(w >> 12) & 63] + a[(w >> 6) & 63] + a[w & 63];
  }
  return s;
};
globalThis.seed = 11;
globalThis.rnd = n => Math.floor((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296 * n);
// the high bits of the sequence, for small ranges: its low bits repeat too soon
globalThis.draw = n => (rnd(1 << 30) >>> 12) % n;
globalThis.bytesOf = n => Uint8Array.from({ length: n }, () => rnd(256));
globalThis.same = (a, b, n) => { for (let i = 0; i < n; i++) if (a[i] !== b[i]) return false; return true; };
)";

TEST(BuiltinShortcuts, Base64DecodesEveryLengthAndStopsAtEveryFault) {
  Page p;
  p.run(kReference);
  // Whole chunks only (lengths of 3), so that the reference needs no
  // padding; every length up to 40 blocks of the widest vector.
  EXPECT_EQ(p.eval(R"(
    let bad = [];
    for (let n = 0; n <= 120 * 3; n += 3) {
      const bytes = bytesOf(n), url = n % 2 === 1, s = encode(bytes, url);
      const options = { alphabet: url ? 'base64url' : 'base64' };
      const whole = Uint8Array.fromBase64(s, options);
      if (whole.length !== n || !same(whole, bytes, n)) bad.push('from ' + n);
      // a target too short stops after the last whole chunk that fits
      const room = rnd(n + 1), into = new Uint8Array(room);
      const r = into.setFromBase64(s, options), fits = Math.floor(room / 3);
      if (r.written !== fits * 3 || r.read !== fits * 4 || !same(into, bytes, r.written)) bad.push('room ' + n + ' ' + room);
      // a fault anywhere: nothing after the chunk before it is written
      for (const fault of ['*', '=', '\u00e9', '\u0100', url ? '+' : '-']) {
        const at = rnd(s.length + 1), t = s.slice(0, at) + fault + s.slice(at + 1);
        const target = new Uint8Array(n + 3);
        let threw = false;
        try { target.setFromBase64(t, options); } catch (e) { threw = e instanceof SyntaxError; }
        const kept = Math.floor(at / 4) * 3;
        if (!threw || !same(target, bytes, kept) || target.subarray(kept).some(x => x !== 0)) bad.push(n + ' ' + at + ' ' + fault);
      }
      // white space between any characters is skipped
      const spaced = s.replace(/(.{7})/g, '$1 \n');
      if (!same(Uint8Array.fromBase64(spaced, options), bytes, n)) bad.push('space ' + n);
    }
    bad.join()
  )"),
            "");
}

TEST(BuiltinShortcuts, WrappedBase64DecodesAsItsLettersDo) {
  Page p;
  p.run(kReference);
  // Text wrapped at lines of every width up to 80 by each kind of white
  // space, or with runs of it at drawn places, into targets of every room:
  // the bytes are those of the letters alone, a short target is read up to
  // the last letter of the last chunk that fits, and its bytes past those
  // written are left as they were.
  EXPECT_EQ(p.eval(R"(
    let bad = [];
    const SPACES = [' ', '\n', '\r\n', '\t', '\f', ' \n  '];
    for (let width = 1; width <= 80; width++) {
      const n = 3 * (1 + draw(120)), bytes = bytesOf(n), url = width % 2 === 0, s = encode(bytes, url);
      const options = { alphabet: url ? 'base64url' : 'base64' }, space = SPACES[width % SPACES.length];
      let t = '';
      for (let i = 0; i < s.length; i += width) t += (draw(4) ? '' : SPACES[draw(6)]) + s.slice(i, i + width) + space;
      if (!same(Uint8Array.fromBase64(t, options), bytes, n)) bad.push('from ' + width);
      const room = draw(n + 4), into = new Uint8Array(room).fill(170), r = into.setFromBase64(t, options);
      const chunks = Math.min(Math.floor(room / 3), n / 3);
      let read = 0;
      for (let letters = 0; letters < chunks * 4; read++) if (!/\s/.test(t[read])) letters++;
      if (chunks === n / 3) read = t.length;
      if (r.written !== chunks * 3 || r.read !== read || !same(into, bytes, r.written) ||
          into.subarray(r.written).some(b => b !== 170)) bad.push(width + ' ' + room + ' ' + r.read + ' ' + read);
    }
    bad.join()
  )"),
            "");
}

TEST(BuiltinShortcuts, DecodersAndEscapeReadJoinedStringsAsFlatOnes) {
  Page p;
  // Strings joined by + (which the engine keeps as a pair until read) of
  // many lengths: each call gives what it gives for the same text made flat.
  EXPECT_EQ(p.eval(R"(
    let bad = [];
    const flat = s => JSON.parse(JSON.stringify(s));
    const show = f => { try { return String(f()); } catch (e) { return e.name; } };
    for (let n = 1; n < 2000; n = n * 2 + 1) {
      const hex = 'a0'.repeat(n) + '7F'.repeat(n + 1), b64 = 'QUJD'.repeat(n) + 'REVG\n'.repeat(n), text = 'a.b*'.repeat(n) + '$x('.repeat(n);
      const cases = {
        fromHex: s => Uint8Array.fromHex(s), fromBase64: s => Uint8Array.fromBase64(s),
        setFromHex: s => { const u = new Uint8Array(n * 2 + 1), r = u.setFromHex(s); return r.read + ' ' + r.written + ' ' + u; },
        setFromBase64: s => { const u = new Uint8Array(n * 6), r = u.setFromBase64(s); return r.read + ' ' + r.written + ' ' + u; },
        escape: s => RegExp.escape(s),
      };
      for (const [name, f] of Object.entries(cases)) {
        const joined = name.includes('Hex') ? hex : name.includes('64') ? b64 : text;
        if (show(() => f(joined)) !== show(() => f(flat(joined)))) bad.push(name + ' ' + n);
      }
    }
    bad.join()
  )"),
            "");
}

TEST(BuiltinShortcuts, Base64DecodesEveryCharacterAtEveryPlaceOfABlock) {
  Page p;
  p.run(kReference);
  // Each of the 256 one-byte characters in place of one of the first 40 of
  // 128 (a block of the widest vector and more), in both alphabets: one of
  // the alphabet decodes as a script decoder does, anything else but white
  // space (skipped, which the test above covers) is an error.
  EXPECT_EQ(p.eval(R"(
    let bad = [];
    const decode = (s, url) => {
      const a = alphabet(url), out = [];
      for (let i = 0; i < s.length; i += 4) {
        const w = (a.indexOf(s[i]) << 18) | (a.indexOf(s[i + 1]) << 12) | (a.indexOf(s[i + 2]) << 6) | a.indexOf(s[i + 3]);
        out.push(w >> 16, (w >> 8) & 255, w & 255);
      }
      return out;
    };
    for (const url of [false, true]) {
      const options = { alphabet: url ? 'base64url' : 'base64' };
      const s = encode(bytesOf(96), url), a = alphabet(url);
      for (let c = 0; c < 256; c++) {
        const ch = String.fromCharCode(c);
        if ('\t\n\f\r '.includes(ch)) continue;
        for (let at = 0; at < 40; at++) {
          const t = s.slice(0, at) + ch + s.slice(at + 1);
          let got;
          try { got = Uint8Array.fromBase64(t, options); } catch (e) { got = e instanceof SyntaxError ? 'error' : 'other'; }
          const want = a.includes(ch) ? decode(t, url) : 'error';
          if (typeof want === 'string' ? got !== want : typeof got === 'string' || got.length !== 96 || !same(got, want, 96))
            bad.push((url ? 'url ' : '') + c + ' at ' + at);
        }
      }
    }
    bad.slice(0, 20).join()
  )"),
            "");
}

TEST(BuiltinShortcuts, HexDecodesEveryLengthAndStopsAtEveryFault) {
  Page p;
  p.run(kReference);
  EXPECT_EQ(p.eval(R"(
    let bad = [];
    for (let n = 0; n <= 100; n++) {
      const bytes = bytesOf(n), hex = Array.from(bytes, b => b.toString(16).padStart(2, '0')).join('');
      const mixed = hex.replace(/[a-f]/g, c => rnd(2) ? c.toUpperCase() : c);
      if (!same(Uint8Array.fromHex(mixed), bytes, n) || Uint8Array.fromHex(mixed).length !== n) bad.push('from ' + n);
      const room = rnd(n + 1), into = new Uint8Array(room), r = into.setFromHex(hex);
      if (r.written !== room || r.read !== 2 * room || !same(into, bytes, room)) bad.push('room ' + n);
      if (n === 0) continue;
      for (const fault of ['g', 'G', '/', ':', '@', '`', ' ', '\u00e0', '\u0130']) {
        const at = rnd(hex.length), t = hex.slice(0, at) + fault + hex.slice(at + 1);
        const target = new Uint8Array(n);
        let threw = false;
        try { target.setFromHex(t); } catch (e) { threw = e instanceof SyntaxError; }
        const kept = at >> 1;
        if (!threw || !same(target, bytes, kept) || target.subarray(kept).some(x => x !== 0)) bad.push(n + ' ' + at + ' ' + fault);
      }
    }
    bad.join()
  )"),
            "");
}

TEST(BuiltinShortcuts, Base64EncodesEveryLengthFromEveryPlace) {
  Page p;
  p.run(kReference);
  // Lengths around the encoder's blocks of twelve bytes, views starting at
  // several places, both alphabets, with and without padding, and every
  // sextet (the bytes counting up give all 64 in each place).
  EXPECT_EQ(p.eval(R"(
    let bad = [];
    const padded = (bytes, url, omit) => {
      const a = alphabet(url), whole = bytes.length - bytes.length % 3, rest = bytes.subarray(whole);
      let s = encode(bytes.subarray(0, whole), url);
      if (rest.length) {
        const w = (rest[0] << 16) | ((rest[1] || 0) << 8);
        s += a[w >> 18] + a[(w >> 12) & 63] + (rest.length > 1 ? a[(w >> 6) & 63] : '');
        if (!omit) s += rest.length > 1 ? '=' : '==';
      }
      return s;
    };
    const all = Uint8Array.from({ length: 771 }, (_, i) => (i * 85 + (i >> 8)) & 255);
    if (all.toBase64() !== padded(all, false, false)) bad.push('all');
    for (let n = 0; n <= 64; n++) {
      const bytes = bytesOf(n + 16);
      for (let at = 0; at < 16; at += 5) {
        const view = bytes.subarray(at, at + n);
        for (const url of [false, true])
          for (const omit of [false, true]) {
            const options = { alphabet: url ? 'base64url' : 'base64', omitPadding: omit };
            if (view.toBase64(options) !== padded(view, url, omit)) bad.push(n + ' at ' + at + (url ? ' url' : '') + (omit ? ' omit' : ''));
          }
      }
    }
    bad.join()
  )"),
            "");
}

TEST(BuiltinShortcuts, HexEncodesEveryLengthFromEveryPlace) {
  Page p;
  p.run(kReference);
  // Lengths around the encoder's blocks of sixteen bytes, views starting
  // at every place of a block, and every byte value.
  EXPECT_EQ(p.eval(R"(
    let bad = [];
    const hexOf = a => Array.from(a, b => b.toString(16).padStart(2, '0')).join('');
    const all = Uint8Array.from({ length: 256 }, (_, i) => i);
    if (all.toHex() !== hexOf(all)) bad.push('all');
    for (let n = 0; n <= 70; n++) {
      const bytes = bytesOf(n + 16);
      for (let at = 0; at < 16; at += 5) {
        const view = bytes.subarray(at, at + n);
        if (view.toHex() !== hexOf(view)) bad.push(n + ' at ' + at);
      }
    }
    bad.join()
  )"),
            "");
}

// Seeded values in script for the cases below: arrays of every kind of
// value (integers, integers held as doubles, -0, NaN, short and long
// strings, strings made by concatenation, objects, symbols, booleans,
// null, undefined, BigInts), some of them several times, and the searches
// by plain comparisons the engine's are measured by.
const char kArrays[] = R"(
globalThis.seed = 7;
globalThis.rnd = n => Math.floor((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296 * n);
// the high bits of the generator: its low bits repeat too soon for the
// many small choices some cases make
globalThis.draw = n => Math.floor((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296 * n);
globalThis.shared = [{}, {}, Symbol('s'), Symbol.iterator];
globalThis.pool = () => [
  () => rnd(20) - 10, () => Math.floor(rnd(2000) / 100) + 0.5 - 0.5, () => 2 ** 31 + rnd(3), () => -0, () => NaN,
  () => 0.1 * rnd(30), () => 'k' + rnd(9), () => '\u00e9\u4e2d' + rnd(4), () => 'long'.repeat(40) + rnd(3),
  () => ('ab'.repeat(300) + rnd(3)) + 'cd'.repeat(300), () => shared[rnd(4)], () => ({ id: rnd(5) }),
  () => rnd(2) === 0, () => null, () => undefined, () => BigInt(rnd(4)), () => 10n ** 30n + BigInt(rnd(2)),
];
globalThis.valuesOf = n => { const p = pool(); return Array.from({ length: n }, () => p[rnd(p.length)]()); };
// an own plain data property, as an object literal or a copy makes one
globalThis.define = (o, k, v) => Object.defineProperty(o, k, { value: v, writable: true, enumerable: true, configurable: true });
// the steps of a copy of o's own enumerable keys but `skip` onto t, key by
// key: defined as a spread or rest does, or assigned as Object.assign does
// (in strict code, so that an assignment that fails throws as it does)
globalThis.copySteps = (t, o, skip, assign) => {
  'use strict';
  if (o === null || o === undefined) return t;
  o = Object(o);
  for (const k of Reflect.ownKeys(o)) {
    if (skip.includes(k)) continue;
    const d = Reflect.getOwnPropertyDescriptor(o, k);
    if (d === undefined || !d.enumerable) continue;
    const v = o[k];
    if (assign) t[k] = v; else define(t, k, v);
  }
  return t;
};
globalThis.same0 = (x, y) => x === y || (x !== x && y !== y);
globalThis.findIn = (a, x, from, eq) => {
  const len = a.length;
  let k = from === undefined ? 0 : Math.trunc(Number(from)) || 0;
  if (k < 0) k = Math.max(len + k, 0);
  for (; k < len; k++) if ((k in a || eq === same0) && eq(a[k], x)) return k;
  return -1;
};
// lastIndexOf's steps: from the start given (the last place when none is),
// back to the first place, the places the array has only
globalThis.findLastIn = (a, x, ...from) => {
  const k = from.length ? Math.trunc(Number(from[0])) || 0 : a.length - 1;
  for (let i = k >= 0 ? Math.min(k, a.length - 1) : a.length + k; i >= 0; i--) if (i in a && a[i] === x) return i;
  return -1;
};
globalThis.label = v => typeof v === 'symbol' ? v.toString() : typeof v === 'bigint' ? v + 'n' : Object.is(v, -0) ? '-0' : typeof v === 'object' && v ? 'o' + v.id : String(v).slice(0, 12);
)";

TEST(BuiltinShortcuts, ArraySearchesAnswerAsStrictEqualityWould) {
  Page p;
  p.run(kArrays);
  // Each value of a seeded array and values it lacks, looked for from
  // every kind of start (lastIndexOf also from none), in the array as it
  // is, with holes, with an element read through a getter, and through a
  // proxy.
  EXPECT_EQ(p.eval(R"(
    let bad = [];
    for (let round = 0; round < 60; round++) {
      const a = valuesOf(1 + rnd(40)), wanted = a.concat(valuesOf(8), [3, 3.5, 'k1' + '', -0, 0, NaN, {}]);
      // flat copies of the strings (of the ropes among them too)
      wanted.push(...a.filter(v => typeof v === 'string').map(v => v.slice(0)));
      const starts = [undefined, 0, rnd(a.length), -rnd(a.length + 3), a.length + rnd(3), -1e20, 1e20, '2', 1.7, NaN];
      const kinds = [['plain', a.slice()], ['holes', a.slice()], ['getter', a.slice()], ['proxy', new Proxy(a.slice(), {})]];
      delete kinds[1][1][rnd(a.length)];
      kinds[1][1][a.length + 2] = a[0];
      const at = rnd(a.length);
      Object.defineProperty(kinds[2][1], at, { get: () => a[at], enumerable: true, configurable: true });
      for (const [kind, arr] of kinds) {
        for (const x of wanted) {
          const last = arr.lastIndexOf(x), wantLast = findLastIn(arr, x);
          if (last !== wantLast) bad.push([kind, label(x), 'last', last, wantLast].join(' '));
          for (const from of starts) {
            const i = arr.indexOf(x, from), want = findIn(arr, x, from, (u, v) => u === v);
            const has = arr.includes(x, from), wantHas = findIn(arr, x, from, same0) >= 0;
            const last = arr.lastIndexOf(x, from), wantLast = findLastIn(arr, x, from);
            if (i !== want || has !== wantHas || last !== wantLast) bad.push([kind, label(x), from, i, want, has, last].join(' '));
          }
        }
      }
    }
    bad.slice(0, 5).join('; ')
  )"),
            "");
}

TEST(BuiltinShortcuts, ArrayNumberSearchesAnswerAsStrictEqualityWould) {
  Page p;
  p.run(kArrays);
  // Arrays of numbers only, of every length around the blocks the search
  // steps by, with the number sought at every place (and looked for from
  // either end): integers (some the results of fractions), -0, NaN,
  // fractions, doubles whose low word is an integer sought (found by a look
  // at the low words alone) and doubles past the int range, searched from
  // every kind of start.
  EXPECT_EQ(p.eval(R"(
    let bad = [];
    const f64 = new Float64Array(1), words = new Int32Array(f64.buffer);
    const twin = i => { words[0] = i; words[1] = 0x40000000 + rnd(1 << 20); return f64[0]; };
    const kinds = [() => rnd(20) - 10, () => rnd(20) - 10 + 0.5 - 0.5, () => -0, () => 0, () => NaN,
                   () => twin(rnd(20) - 10), () => 2 ** 31 + rnd(3) - 1, () => -(2 ** 31) - rnd(2),
                   () => 0.25 * rnd(8), () => -0.5 - 0.5];
    for (let n = 0; n <= 70; n++) {
      const a = Array.from({ length: n }, () => kinds[draw(kinds.length)]());
      const wanted = a.concat([0, -0, NaN, 3, -1, 2 ** 31, 0.75, 1e300, twin(0), kinds[draw(kinds.length)]()]);
      const starts = [undefined, 0, rnd(n + 1), -rnd(n + 3), n - 1, n + 1, -1e20, 1e20, NaN, 2.5];
      for (const x of wanted) {
        for (const from of starts) {
          const i = a.indexOf(x, from), want = findIn(a, x, from, (u, v) => u === v);
          const has = a.includes(x, from), wantHas = findIn(a, x, from, same0) >= 0;
          const last = a.lastIndexOf(x, from), wantLast = findLastIn(a, x, from);
          if (i !== want || has !== wantHas || last !== wantLast) bad.push([n, label(x), from, i, want, has, last].join(' '));
        }
      }
    }
    bad.slice(0, 5).join('; ')
  )"),
            "");
  // A start whose conversion changes the array: the length was read first,
  // so the places past the new end are holes (undefined for includes).
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"var a = [1, 2, 3, 4]; [a.indexOf(4, { valueOf() { a.length = 2; return 0; } }), a.length].join()", "-1,2"},
      {"var a = [1, 2, 3, 4]; a.includes(undefined, { valueOf() { a.length = 2; return 0; } })", "true"},
      {"var a = [1, 2, 3, 4]; a.indexOf(undefined, { valueOf() { a.length = 2; return 0; } })", "-1"},
      {"var a = [1, 2]; a.indexOf(9, { valueOf() { a.push(9); return 0; } })", "-1"},
      {"var a = [1, 2]; a.includes(9, { valueOf() { a.push(9); return 0; } })", "false"},
      {"var a = [1, 2, 3, 4]; a.includes(9, { valueOf() { a[1] = 9; return -3; } })", "true"},
      {"var a = [5, , 7]; Object.defineProperty(Array.prototype, 1, { get: () => 6, configurable: true });"
       "try { [a.indexOf(6), a.includes(6), a.indexOf(6, 2)].join() } finally { delete Array.prototype[1]; }",
       "1,true,-1"},
      {"[[0.5, -0].indexOf(0), [NaN].indexOf(NaN), [NaN].includes(NaN), [-0].includes(0), [1].indexOf(1, -0)].join()",
       "1,-1,true,true,0"},
      {"[[0, 1, 0].lastIndexOf(-0), [NaN].lastIndexOf(NaN), [1, 2].lastIndexOf(1, undefined), [1, 2].lastIndexOf(2),"
       " [2, 1].lastIndexOf(2, -3), [3, 2 ** 31, 3].lastIndexOf(2 ** 31, 1e20)].join()",
       "2,-1,0,1,-1,1"},
      // the places the start was taken from are read, through the prototype
      // once the array is shorter, before the values left
      {"var a = [9, 2, 3, 4], read = []; Object.defineProperty(Array.prototype, 3, { get() { read.push(3); return 8; },"
       " configurable: true }); try { [a.lastIndexOf(8, { valueOf() { a.length = 2; return 3; } }), read.join(),"
       " a.lastIndexOf(9, { valueOf() { a.length = 1; return 3; } }), read.join()].join(' ') }"
       " finally { delete Array.prototype[3]; }",
       "3 3 0 3"},
      {"var a = [1, 2, 3], p = new Proxy(a, {}); [p.lastIndexOf(1), p.lastIndexOf(3, -1), p.lastIndexOf(4)].join()",
       "0,2,-1"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.expr), c.want) << c.expr;
}

// Seeded arrays of many integers, as long as a page's tables, with few
// other values among them: integers held as doubles (found by the high
// word of their values), doubles sharing the high word or the low word of
// an integer sought but not equal to it, -0, NaN, holes, objects and
// strings, each integer sought from every kind of start, forwards and
// backwards, against a search in script.
TEST(BuiltinShortcuts, IntegerSearchesPassOverDoublesSharingAWordWithThem) {
  Page p;
  p.run(kArrays);
  EXPECT_EQ(p.eval(R"(
    let bad = [];
    const f64 = new Float64Array(1), words = new Int32Array(f64.buffer);
    const lowTwin = i => { words[0] = i; words[1] = 0x40000000 + rnd(1 << 20); return f64[0]; };
    const highTwin = i => i === 0 ? 2 ** -1074 * (1 + rnd(9)) : i + Math.sign(i) * Math.abs(i) * 2 ** -40 * (1 + rnd(9));
    const others = [i => i + 0.5 - 0.5, lowTwin, highTwin, () => -0, () => NaN, () => ({ id: 1 }), i => String(i),
                    i => -i, () => 2 ** 31, () => 0.5];
    for (let round = 0; round < 40; round++) {
      const n = 8 + draw(600), a = Array.from({ length: n }, () => rnd(2000) - 1000), sought = [0, 1, -1, 2 ** 30];
      for (let k = draw(6); k > 0; k--) {
        const at = draw(n), i = a[draw(n)];
        a[at] = others[draw(others.length)](i);
        sought.push(i, i + 1);
      }
      if (draw(3) === 0) delete a[draw(n)];
      for (let k = 0; k < 8; k++) sought.push(a[draw(n)], rnd(4000) - 2000);
      const starts = [undefined, 0, draw(n), -draw(n), n - 9, n + 1];
      for (const x of sought) {
        if (typeof x !== 'number') continue;
        for (const from of starts) {
          const i = a.indexOf(x, from), want = findIn(a, x, from, (u, v) => u === v);
          const has = a.includes(x, from), wantHas = findIn(a, x, from, same0) >= 0;
          const last = a.lastIndexOf(x, from), wantLast = findLastIn(a, x, from);
          if (i !== want || has !== wantHas || last !== wantLast) bad.push([n, label(x), from, i, want, has, last].join(' '));
        }
      }
    }
    bad.slice(0, 5).join('; ')
  )"),
            "");
}

// Seeded strings of one- and two-byte code units over small alphabets (so
// that first and last units often match where the whole does not), of every
// length around the sixteen-unit blocks, searched for pieces of themselves,
// pieces with one unit changed and units no one-byte string holds, from
// every start, against a search unit by unit in script.
TEST(BuiltinShortcuts, StringSearchesFindWhatAUnitByUnitSearchWould) {
  Page p;
  p.run(kReference);
  EXPECT_EQ(p.eval(R"(
    const alphabets = ['ab', 'abc ', 'a\u00e9', 'ab\u0101', '\u4e2d\u6587ab', 'ab\ud83d\ude00'];
    const make = (abc, n) => { let s = ''; for (let i = 0; i < n; i++) s += abc[draw(abc.length)]; return s; };
    const at = (s, t, i) => { for (let k = 0; k < t.length; k++) if (s.charCodeAt(i + k) !== t.charCodeAt(k)) return false; return true; };
    const first = (s, t, from) => { for (let i = from; i + t.length <= s.length; i++) if (at(s, t, i)) return i; return -1; };
    const last = (s, t, from) => { for (let i = Math.min(from, s.length - t.length); i >= 0; i--) if (at(s, t, i)) return i; return -1; };
    const parts = (s, t) => { const out = []; let p = 0, e; while ((e = first(s, t, p)) >= 0) { out.push(s.slice(p, e)); p = e + t.length; } out.push(s.slice(p)); return out; };
    let bad = [];
    for (let round = 0; round < 400; round++) {
      const abc = alphabets[draw(alphabets.length)], s = make(abc, draw(70));
      const a = draw(s.length + 1), piece = s.slice(a, a + 1 + draw(20));
      const changed = piece.length ? piece.slice(0, -1) + abc[draw(abc.length)] : 'a';
      for (const t of [piece, changed, make(abc, 1 + draw(3)), make('ab', 3 + draw(3)), '\u0100' + piece, piece + '\u4e2d', '']) {
        const from = draw(s.length + 2), cut = Math.min(from, s.length), wide = draw(2);
        const rep = wide ? '\u4e2d$&\u0101$$' + '.'.repeat(draw(12)) + '$&' : '<$&>' + '.'.repeat(draw(20)) + '$&';
        const replaced = (s, t) => { const i = first(s, t, 0); return i < 0 ? s : s.slice(0, i) + (wide ? '\u4e2d' + t + '\u0101$' : '<' + t + '>') + rep.slice(wide ? 6 : 4, -2) + t + s.slice(i + t.length); };
        const got = [s.indexOf(t), s.indexOf(t, from), s.lastIndexOf(t), s.lastIndexOf(t, from), s.includes(t), s.includes(t, from),
                     s.startsWith(t, from), s.endsWith(t, from), t ? s.split(t).join('|') : '', t ? s.replaceAll(t, '#') : '', s.replace(t, rep)].join();
        const want = [first(s, t, 0), first(s, t, cut), last(s, t, s.length), last(s, t, cut), first(s, t, 0) >= 0, first(s, t, cut) >= 0,
                      at(s, t, cut) && cut + t.length <= s.length, cut >= t.length && at(s, t, cut - t.length),
                      t ? parts(s, t).join('|') : '', t ? parts(s, t).join('#') : '', replaced(s, t)].join();
        if (got !== want) bad.push(JSON.stringify([s, t, from]) + ' ' + got + ' / ' + want);
      }
    }
    bad.slice(0, 3).join('; ')
  )"),
            "");
}

// Case changes of one-byte strings of every length around the sixteen-byte
// blocks, of all the characters next to the letters' ranges, with a Latin-1
// character (the general way) at a seeded place or none, against the same
// string made two-byte, which always goes the general way.
TEST(BuiltinShortcuts, CaseChangesOfOneByteStringsAnswerAsTheGeneralWay) {
  Page p;
  p.run(kReference);
  EXPECT_EQ(p.eval(R"(
    const units = '@AZ[`az{09 \x7f\x00-_';
    let bad = [];
    for (let round = 0; round < 600; round++) {
      const n = draw(70), at = draw(2) ? draw(n + 1) : -1;
      let s = '';
      for (let i = 0; i < n; i++) s += i === at ? '\u00e9\u00ff\u00b5'[draw(3)] : units[draw(units.length)];
      for (const f of ['toUpperCase', 'toLowerCase', 'toLocaleUpperCase']) {
        const got = s[f](), want = (s + '\u0100')[f]().slice(0, -1);
        if (got !== want) bad.push(f + ' ' + JSON.stringify(s) + ' ' + JSON.stringify(got));
      }
    }
    bad.slice(0, 3).join('; ')
  )"),
            "");
}

// Case changes of seeded one-byte and two-byte strings (letters whose
// mapping leaves the one-byte range or grows, title-case letters, surrogate
// pairs and lone halves, sigma between letters, case-ignorable marks and
// other characters) against a model mapping one code point at a time, each
// behind U+0100, which sends it the general way, and final sigma by its
// rule; called on the string, its String object and through call, once the
// receiver already is the answer, and once the answer is nothing changed.
TEST(BuiltinShortcuts, CaseChangesAnswerAsCodePointByCodePoint) {
  Page p;
  p.run(kReference);
  EXPECT_EQ(p.eval(R"(
    const ONE_BYTE = 'aZq09 -\u00e9\u00c9\u00ff\u00b5\u00df\u00c0\u00de\u00d7\u00f7\u00aa\u00ba\u00e0\u00fe\'';
    const TWO_BYTE = ONE_BYTE + '\u03a3\u03c3\u03c2\u0391\u03b1\u0130\u0131\u212a\u212b\u01c5\u0416\u0436\u4e2d\u0307\u1e9e' +
                     '\ud801\udc00\ud801\udc28\ud83d\ude00\ud800\udc00';
    const model = (s, f) => {
      const cps = [...s];
      let out = '';
      cps.forEach((ch, k) => {
        if (ch === '\u03a3' && f.includes('Lower')) {
          let i = k - 1, j = k + 1;
          while (i >= 0 && /\p{Case_Ignorable}/u.test(cps[i])) i--;
          while (j < cps.length && /\p{Case_Ignorable}/u.test(cps[j])) j++;
          const final = i >= 0 && /\p{Cased}/u.test(cps[i]) && !(j < cps.length && /\p{Cased}/u.test(cps[j]));
          out += final ? '\u03c2' : '\u03c3';
        } else {
          out += ('\u0100' + ch)[f]().slice(1);
        }
      });
      return out;
    };
    const calls = [(s, f) => s[f](), (s, f) => Object(s)[f](), (s, f) => String.prototype[f].call(s)];
    let bad = [];
    for (let round = 0; round < 500; round++) {
      const abc = draw(2) ? ONE_BYTE : TWO_BYTE, n = draw(4) ? draw(12) : draw(70);
      let s = '';
      for (let i = 0; i < n; i++) s += abc[draw(abc.length)];
      for (const f of ['toLowerCase', 'toUpperCase', 'toLocaleLowerCase', 'toLocaleUpperCase']) {
        const want = model(s, f);
        for (const t of [s, want]) {
          const again = t === s ? want : model(want, f);
          calls.forEach((call, k) => {
            const got = call(t, f);
            if (got !== again) bad.push(f + ' ' + k + ' ' + JSON.stringify(t) + ' ' + JSON.stringify(got) + ' / ' + JSON.stringify(again));
          });
        }
      }
    }
    bad.slice(0, 3).join('; ')
  )"),
            "");
}

// Whether a code point changes in lower and upper case is what its
// Changes_When_Lowercased and Changes_When_Uppercased properties say, and
// what it maps to does not depend on the code points looked at before, for
// every code point below U+20000 and seeded ones above, looked at in
// ascending, descending and seeded orders (the engine remembers the range
// of its case table the last code point looked up lay in, or the gap between
// two), alone and after a letter that changes.
TEST(BuiltinShortcuts, CaseChangesOfEveryCodePointAsItsPropertiesSay) {
  Page p;
  EXPECT_EQ(p.eval(R"((() => {
    let seed = 11;
    const draw = n => Math.floor((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296 * n);
    const cwl = /\p{Changes_When_Lowercased}/u, cwu = /\p{Changes_When_Uppercased}/u;
    const points = [];
    for (let c = 0x80; c < 0x20000; c++) if (c < 0xd800 || c >= 0xe000) points.push(c);
    for (let k = 0; k < 20000; k++) points.push(0x20000 + draw(0xf0000));
    const shuffled = points.slice();
    for (let i = shuffled.length - 1; i > 0; i--) { const j = draw(i + 1); [shuffled[i], shuffled[j]] = [shuffled[j], shuffled[i]]; }
    const bad = [], first = new Map();
    for (const order of [points, points.slice().reverse(), shuffled]) {
      for (const c of order) {
        // (a letter before it that changes takes the call the general way)
        const ch = String.fromCodePoint(c), [lp, up] = draw(2) ? ['', ''] : ['X', 'x'];
        const lower = (lp + ch).toLowerCase().slice(lp.length), upper = (up + ch).toUpperCase().slice(up.length);
        if ((lower !== ch) !== cwl.test(ch) || (upper !== ch) !== cwu.test(ch)) bad.push(c.toString(16) + ' ' + lower + ' ' + upper);
        // and each maps to what it mapped to in the first order (a sigma
        // after a letter ends a word)
        const both = (c === 0x3a3 ? '' : lower) + ' ' + upper;
        if (!first.has(c)) first.set(c, both);
        else if (first.get(c) !== both) bad.push(c.toString(16) + ' ' + both + ' / ' + first.get(c));
      }
    }
    return bad.slice(0, 4).join('; ');
  })())"),
            "");
}

TEST(BuiltinShortcuts, ArrayMovesKeepEveryValueAndItsReferences) {
  Page p;
  p.run(kArrays);
  // splice, copyWithin, unshift and shift on seeded arrays, against the
  // same moves written as loops on a copy; objects held only by the array
  // and objects it holds several times, so that a reference lost shows as
  // an object freed while still held and read back, and a reference kept
  // too many as an object that outlives every array (its WeakRef).
  EXPECT_EQ(p.eval(R"(
    let bad = [];
    globalThis.refs = [];
    const refSplice = (a, start, del, items) => {
      const len = a.length;
      start = start < 0 ? Math.max(len + start, 0) : Math.min(start, len);
      del = Math.min(Math.max(del, 0), len - start);
      const out = [], removed = [];
      for (let i = 0; i < start; i++) out.push(a[i]);
      for (let i = start; i < start + del; i++) removed.push(a[i]);
      for (const x of items) out.push(x);
      for (let i = start + del; i < len; i++) out.push(a[i]);
      a.length = 0;
      for (const x of out) a.push(x);
      return removed;
    };
    const refCopyWithin = (a, target, start, end) => {
      const copy = [];
      for (let i = 0; i < a.length; i++) copy.push(a[i]);
      for (let i = start; i < end && target + i - start < a.length; i++) a[target + i - start] = copy[i];
    };
    const agree = (x, y) => x.length === y.length &&
      x.every((v, i) => same0(v, y[i]) && (typeof v !== 'object' || !v || v.id === y[i].id));
    const item = i => { const o = { id: i }; refs.push(new WeakRef(o)); return o; };
    let a = [];
    for (let round = 0; round < 400; round++) {
      if (round % 40 === 0) a = Array.from({ length: 1 + rnd(60) }, (_, i) => rnd(3) === 0 ? shared[rnd(2)] : rnd(2) ? item(i) : i);
      for (let i = 0; i < 3; i++) a[rnd(a.length)] = a[rnd(a.length)];
      const n = a.length, b = a.slice();
      const op = rnd(4), s = rnd(n + 4) - 2, d = rnd(n + 2) - 1, items = Array.from({ length: rnd(5) }, () => item(-1));
      if (op === 0) {
        const r1 = a.splice(s, d, ...items), r2 = refSplice(b, s, d, items);
        if (!agree(r1, r2)) bad.push('splice removed ' + [n, s, d, items.length]);
      } else if (op === 1) {
        const t = rnd(n), e = rnd(n + 1);
        a.copyWithin(t, Math.max(s, 0), e);
        refCopyWithin(b, t, Math.max(s, 0), Math.min(e, n));
      } else if (op === 2) {
        a.unshift(...items);
        refSplice(b, 0, 0, items);
      } else if (n > 0) {
        const x = a.shift(), y = refSplice(b, 0, 1, [])[0];
        if (!same0(x, y)) bad.push('shift ' + n);
      }
      if (!agree(a, b)) bad.push([op, n, s, d, items.length].join(' '));
    }
    a = null;
    bad.slice(0, 5).join('; ')
  )"),
            "");
  p.engine->collect_garbage();
  EXPECT_EQ(p.eval("refs.filter(r => r.deref() !== undefined).length"), "0");
}

TEST(BuiltinShortcuts, TreesDroppedAtOnceLeaveWhatIsHeldElsewhere) {
  Page p;
  p.run(kArrays);
  // Seeded trees of objects, arrays, regular expressions, lists of
  // entries and keys, Maps, typed arrays and views of buffers (some their
  // buffer's last holder), closures and class instances, deeper than the
  // objects freed inside one another at once, dropped whole while some of
  // their nodes are held elsewhere (a list, a Map, a closure, another
  // tree) and some of those shared by two trees: each node still held
  // reads as it was made, its WeakRef gives it back, and once all are
  // dropped and the heap is collected, no node (nor buffer) is left.
  EXPECT_EQ(p.eval(R"(
    let bad = [];
    globalThis.refs = [];
    class Node { constructor(kids) { this.kids = kids; } }
    let held = [], heldMap = new Map(), keepers = [];
    // views cut from a buffer of their own (its last holder, watched by a
    // WeakRef now and then) or from one the page keeps
    const kept = Uint8Array.from({ length: 32 }, (_, i) => i * 7);
    const view = () => {
      const whole = draw(2) ? kept : Uint16Array.from({ length: 8 + draw(8) }, (_, i) => i + 1);
      if (whole !== kept && draw(4) === 0) refs.push(new WeakRef(whole.buffer));
      return whole.subarray(draw(4), 4 + draw(8));
    };
    const leaf = () => {
      const r = draw(5);
      return r === 0 ? 'w' + draw(50) : r === 1 ? draw(1000) : r === 2 ? { id: draw(9) } : r === 3 ? view() : null;
    };
    const make = depth => {
      if (depth === 0 || draw(6) === 0) return leaf();
      const kids = Array.from({ length: 1 + draw(2) }, () => make(depth - 1)), r = draw(9);
      const node = r === 0 ? kids : r === 1 ? Object.entries({ a: kids[0], b: kids }) : r === 2 ? new Map([[1, kids]]) :
        r === 3 ? new Node(kids) : r === 4 ? (() => kids) : r === 5 ? Object.assign(/x+/g, { kids }) :
        r === 6 ? { ...{ kids, n: depth }, extra: new Uint8Array(3) } : r === 7 ? [kids, Object.keys({ p: 1, q: 2 })] : { kids };
      const shape = JSON.stringify(kids, (k, v) => typeof v === 'function' ? 'f' : v instanceof Map ? 'm' : v);
      if (draw(6) === 0) {
        refs.push(new WeakRef(node));
        const w = draw(3);
        if (w === 0) held.push([node, kids, shape]);
        else if (w === 1) heldMap.set(node, [node, kids, shape]);
        else { const k = () => [node, kids, shape]; keepers.push(k); }
      }
      return node;
    };
    const check = tag => {
      const all = held.concat([...heldMap.values()], keepers.map(k => k()));
      for (const [node, kids, shape] of all) {
        const now = JSON.stringify(kids, (k, v) => typeof v === 'function' ? 'f' : v instanceof Map ? 'm' : v);
        if (now !== shape) { bad.push(tag + ' ' + now.slice(0, 80) + ' / ' + shape.slice(0, 80)); return; }
      }
    };
    let trees = [];
    for (let round = 0; round < 300; round++) {
      trees.push(make(3 + draw(12)));
      if (draw(3) === 0) trees.push([trees[draw(trees.length)], trees[draw(trees.length)]]);
      if (trees.length > 6) trees.splice(draw(trees.length), 1 + draw(3));
      if (draw(4) === 0 || held.length > 30) held.splice(draw(held.length + 1), 1 + draw(8));
      if (draw(4) === 0 || heldMap.size > 30) for (const k of [...heldMap.keys()].slice(0, 1 + draw(8))) heldMap.delete(k);
      if (draw(4) === 0 || keepers.length > 30) keepers.splice(draw(keepers.length + 1), 1 + draw(8));
      check('round ' + round);
    }
    check('end');
    // chains far deeper than any stack, dropped at once
    let chain = null, list = null;
    for (let i = 0; i < 300000; i++) { chain = [chain, { i }]; list = { next: list, re: i % 1000 ? null : /y/ }; }
    chain = list = null;
    check('chains');
    const alive = refs.filter(r => r.deref() !== undefined).length;
    trees = held = heldMap = keepers = null;
    (alive > 0 ? '' : 'nothing held ') + bad.slice(0, 3).join('; ')
  )"),
            "");
  p.engine->collect_garbage();
  EXPECT_EQ(p.eval("refs.filter(r => r.deref() !== undefined).length"), "0");
}

TEST(BuiltinShortcuts, ArrayQueuesAndSplicesAnswerAsOnAPlainObject) {
  Page p;
  p.run(kArrays);
  // Seeded runs of push, pop, shift, unshift, splice, length writes and
  // stores on arrays, each against the same call on a plain object with a
  // length, the general way: contents (holes too), length and what each
  // call returns after every step. Some elements hold their array, so that
  // arrays dropped are freed by the collections between the runs.
  p.run(R"(
    globalThis.bad = [];
    globalThis.pairs = [];
    const show = x => x === undefined ? 'u' : typeof x === 'object' && x ? 'o' + x.id : String(x);
    globalThis.dumpOf = a => {
      let s = a.length + ':';
      for (let k = 0; k < a.length && k < 5000; k++) s += (k in a ? show(a[k]) : '_') + ',';
      return s;
    };
    const answer = r => Array.isArray(r) ? 'A' + dumpOf(r) : show(r);
    const fresh = () => {
      const a = [], m = { length: 0 };
      for (let n = draw(3) ? draw(40) : draw(3000), i = 0; i < n; i++) a.push(i);
      Array.prototype.push.apply(m, a);
      return [a, m];
    };
    const itemFor = a => {
      const r = draw(8);
      if (r === 0) return { id: draw(100), owner: a };
      if (r === 1) return { id: draw(100) };
      return r < 5 ? draw(1000) : 'v' + draw(50);
    };
    const A = Array.prototype;
    const step = (a, m) => {
      const op = draw(14), len = a.length, items = Array.from({ length: draw(4) }, () => itemFor(a));
      let r1, r2;
      if (op < 3) { r1 = a.push(...items); r2 = A.push.apply(m, items); }
      else if (op < 6) { r1 = a.shift(); r2 = A.shift.call(m); }
      else if (op === 6) { r1 = a.pop(); r2 = A.pop.call(m); }
      else if (op < 9) { r1 = a.unshift(...items); r2 = A.unshift.apply(m, items); }
      else if (op < 12) {
        const s = draw(4) ? draw(len + 6) - 3 : -draw(len + 2), d = draw(len + 4) - 1;
        r1 = a.splice(s, d, ...items); r2 = A.splice.call(m, s, d, ...items);
      } else if (op === 12) {
        // growing leaves holes, which the general way then takes; a plain
        // object keeps its elements past a shorter length, so they are
        // deleted as the array's length write deletes them
        const n = draw(20) ? Math.max(len - draw(4), 0) : len + 1 + draw(3);
        a.length = n; m.length = n;
        for (let k = n; k < len; k++) delete m[k];
      } else if (len > 0) {
        const k = draw(len);
        a[k] = items[0]; m[k] = items[0];
      }
      const x = answer(r1), y = answer(r2);
      if (x !== y || dumpOf(a) !== dumpOf(m)) return [op, len, items.length, x, y].join(' ');
      return '';
    };
    globalThis.run = steps => {
      for (let i = 0; i < steps && bad.length < 3; i++) {
        if (pairs.length < 4) pairs.push(fresh());
        else if (draw(60) === 0) pairs[draw(4)] = fresh();
        const [a, m] = pairs[draw(pairs.length)], fault = step(a, m);
        if (fault) bad.push(i + ': ' + fault);
      }
      return bad.slice(0, 3).join('; ');
    };
  )");
  for (int chunk = 0; chunk < 8; ++chunk) {
    EXPECT_EQ(p.eval("run(1500)"), "") << "chunk " << chunk;
    p.engine->collect_garbage();
    EXPECT_EQ(p.eval("pairs.every(([a, m]) => dumpOf(a) === dumpOf(m))"), "true") << "chunk " << chunk;
  }
}

TEST(BuiltinShortcuts, ArrayQueuesAndSplicesAnswerAsOnASlowArrayWhatEverTheyMeet) {
  Page p;
  p.run(kArrays);
  // shift, unshift, splice and push on seeded arrays, each beside the same
  // array made slow (an element stored past its end, then cut off): holes,
  // a length past the elements, not writable, frozen, sealed or not
  // extensible arrays, a setter or a getter for an index on a prototype,
  // subclasses and species that change the array, arguments whose valueOf
  // changes its length or makes a hole.
  EXPECT_EQ(p.eval(R"(
    let bad = [], log = '';
    const show = x => x === undefined ? 'u' : typeof x === 'object' && x ? 'o' + x.id : String(x);
    const dumpOf = a => {
      let s = a.constructor.name + ' ' + a.length + ':';
      for (let k = 0; k < a.length && k < 200; k++) s += (Object.hasOwn(a, k) ? show(a[k]) : k in a ? '^' + show(a[k]) : '_') + ',';
      return s;
    };
    const makeSlow = a => { const n = a.length; a[n + 3] = 0; a.length = n; return a; };
    class Mine extends Array {}
    const hooks = [
      a => {},
      a => { delete a[draw(a.length + 1)]; },
      a => { a.length += 1 + draw(3); },
      a => { Object.defineProperty(a, 'length', { writable: false }); },
      a => { Object.freeze(a); },
      a => { Object.seal(a); },
      a => { Object.preventExtensions(a); },
      a => { Object.setPrototypeOf(a, Object.assign(Object.create(Array.prototype), { [near(a.length)]: 'own proto' })); },
      a => { a.constructor = { [Symbol.species]: function (n) { log += 'species ' + n + ' '; a.length = draw(a.length + 1); return new Array(n); } }; },
      a => { a.constructor = { [Symbol.species]: function (n) { a.push('pushed'); return Object.freeze([]); } }; },
      a => { a.constructor = { [Symbol.species]: function (n) { return a; } }; },
    ];
    // an index on a prototype, often just past the end, where growth goes
    const near = n => draw(2) ? n + draw(3) : draw(12);
    const globalHooks = [
      n => () => {},
      n => { const k = near(n); Object.defineProperty(Array.prototype, k, { set(v) { log += 'set ' + k + ' '; }, get() { return 'proto'; }, configurable: true });
        return () => delete Array.prototype[k]; },
      n => { const k = near(n); Object.prototype[k] = 'inherited'; return () => delete Object.prototype[k]; },
    ];
    const position = (a, n) => {
      const r = draw(6);
      if (r === 0) return { valueOf() { log += 'valueOf '; a.length = draw(a.length + 2); return n; } };
      if (r === 1) return { valueOf() { log += 'valueOf '; delete a[draw(a.length + 1)]; return n; } };
      return n;
    };
    for (let round = 0; round < 1500; round++) {
      const n = draw(10), kind = draw(3), hook = draw(hooks.length), globalHook = draw(globalHooks.length);
      const values = Array.from({ length: n }, (_, i) => draw(3) ? i : { id: i });
      const items = Array.from({ length: draw(4) }, (_, i) => 'new' + i), op = draw(4);
      const s0 = draw(n + 4) - 2, d0 = draw(n + 3) - 1, argsSeed = seed;
      const make = slow => {
        const a = kind === 0 ? values.slice() : kind === 1 ? Mine.from(values) : (() => { const b = []; for (const v of values) b.push(v); return b; })();
        if (slow) makeSlow(a);
        const keep = seed; seed = argsSeed + 17; hooks[hook](a); seed = keep;
        return a;
      };
      const call = a => {
        const keep = seed; seed = argsSeed;
        try {
          if (op === 0) return show(a.shift());
          if (op === 1) return show(a.unshift(...items));
          if (op === 2) return show(a.push(...items));
          const r = a.splice(position(a, s0), position(a, d0), ...items);
          return Array.isArray(r) ? dumpOf(r) : show(r);
        } catch (e) {
          return e.constructor.name;
        } finally {
          seed = keep;
        }
      };
      const undo = globalHooks[globalHook](n);
      const fast = make(false), slow = make(true);
      log = '';
      const r1 = call(fast), l1 = log;
      log = '';
      const r2 = call(slow), l2 = log;
      undo();
      if (r1 !== r2 || l1 !== l2 || dumpOf(fast) !== dumpOf(slow)) bad.push([round, op, kind, hook, globalHook, n, s0, d0, items.length, r1, r2, l1, l2, dumpOf(fast), dumpOf(slow)].join(' '));
    }
    bad.slice(0, 3).join('; ')
  )"),
            "");
}

TEST(BuiltinShortcuts, ArrayResultsComeFromTheSpeciesAskedForAtTheirCall) {
  Page p;
  // The methods that make their result with the species of an array,
  // each beside the constructor found by reading `constructor` and its
  // Symbol.species in script: plain arrays, an own `constructor`, another
  // prototype, Array.prototype.constructor replaced, Array's species
  // getter replaced, deleted or answering another class.
  EXPECT_EQ(p.eval(R"(
    let bad = [], log = '';
    class Mine extends Array {}
    const species = Object.getOwnPropertyDescriptor(Array, Symbol.species);
    const protoCtor = Array.prototype.constructor;
    const hooks = [
      ['plain', a => a, () => {}],
      ['own constructor', a => { a.constructor = Mine; return a; }, () => {}],
      ['own constructor object', a => { a.constructor = { get [Symbol.species]() { log += 'own species '; return Mine; } }; return a; }, () => {}],
      ['other prototype', a => Object.setPrototypeOf(a, Mine.prototype), () => {}],
      ['subclass', a => Mine.from(a), () => {}],
      ['prototype constructor', a => { Array.prototype.constructor = Mine; return a; }, () => { Array.prototype.constructor = protoCtor; }],
      ['species getter', a => { Object.defineProperty(Array, Symbol.species, { get() { log += 'species '; return Mine; }, configurable: true }); return a; },
        () => Object.defineProperty(Array, Symbol.species, species)],
      ['species undefined', a => { Object.defineProperty(Array, Symbol.species, { value: undefined, configurable: true }); return a; },
        () => Object.defineProperty(Array, Symbol.species, species)],
      ['species deleted', a => { delete Array[Symbol.species]; return a; }, () => Object.defineProperty(Array, Symbol.species, species)],
    ];
    const calls = [
      ['splice', a => a.splice(1, 2)], ['slice', a => a.slice(1)], ['map', a => a.map(x => x)],
      ['filter', a => a.filter(x => x)], ['concat', a => a.concat([9])], ['flat', a => a.flat()], ['flatMap', a => a.flatMap(x => [x])],
    ];
    for (const [hookName, hook, undo] of hooks) {
      for (const [callName, call] of calls) {
        const a = hook([1, 2, 3, 4]);
        log = '';
        const C = a.constructor;
        let S = C !== null && (typeof C === 'object' || typeof C === 'function') ? C[Symbol.species] : C;
        if (S === null) S = undefined;
        const want = S === undefined ? Array : S, wantLog = log;
        log = '';
        const r = call(a);
        undo();
        if (r.constructor !== want || !Array.isArray(r) || log !== wantLog) bad.push([hookName, callName, r.constructor.name, want.name, log, wantLog].join(' '));
      }
    }
    bad.join('; ')
  )"),
            "");
}

TEST(BuiltinShortcuts, ArrayFillsAndCopiesAnswerAsElementByElementWould) {
  Page p;
  p.run(kArrays);
  // fill, slice and concat on seeded arrays, against loops of plain reads
  // and writes: arrays with holes, past their values up to a longer
  // length, with a setter or a getter for an index on a prototype, frozen
  // or not extensible, subclasses (their species), array-likes spread.
  EXPECT_EQ(p.eval(R"(
    'use strict';
    let bad = [], log = '';
    const dump = a => a === undefined ? 'none' : a.constructor.name + ' ' + a.length + ':' +
      Array.from({ length: Math.min(a.length, 200) }, (_, k) => Object.hasOwn(a, k) ? label(a[k]) : k in a ? '^' : '_').join(',');
    const relative = (x, len, dflt) => {
      if (x === undefined) return dflt;
      const n = Math.trunc(Number(x)) || 0;
      return n < 0 ? Math.max(len + n, 0) : Math.min(n, len);
    };
    const refFill = (a, v, s, e) => {
      const len = a.length;
      for (let k = relative(s, len, 0); k < relative(e, len, len); k++) a[k] = v;
      return a;
    };
    const refSlice = (a, s, e) => {
      const len = a.length, C = a.constructor && a.constructor[Symbol.species], out = C === undefined || !Array.isArray(a) ? [] : new C(0);
      let n = 0;
      for (let k = relative(s, len, 0); k < relative(e, len, len); k++, n++) if (k in a) Object.defineProperty(out, n, { value: a[k], writable: true, enumerable: true, configurable: true });
      out.length = n;
      return out;
    };
    const refConcat = (a, ...rest) => {
      const C = a.constructor && a.constructor[Symbol.species], out = C === undefined || !Array.isArray(a) ? [] : new C(0);
      let n = 0;
      for (const e of [a, ...rest]) {
        const spread = e !== null && typeof e === 'object' && (e[Symbol.isConcatSpreadable] !== undefined ? !!e[Symbol.isConcatSpreadable] : Array.isArray(e));
        if (!spread) { Object.defineProperty(out, n++, { value: e, writable: true, enumerable: true, configurable: true }); continue; }
        for (let k = 0; k < e.length; k++, n++) if (k in e) Object.defineProperty(out, n, { value: e[k], writable: true, enumerable: true, configurable: true });
      }
      out.length = n;
      return out;
    };
    const attempt = f => { try { return dump(f()); } catch (e) { return e.constructor.name; } };
    class Mine extends Array {}
    const shapes = [
      n => valuesOf(n),
      n => { const a = valuesOf(n); delete a[rnd(n + 1)]; return a; },
      n => new Array(n),
      n => { const a = valuesOf(n); a.length = n + rnd(5); return a; },
      n => { const a = valuesOf(n % 4); a.length = 8; return a; },
      n => Object.freeze(valuesOf(n)),
      n => { const a = valuesOf(n); Object.preventExtensions(a); a.length = n + 2; return a; },
      n => Mine.from(valuesOf(n)),
      n => new Proxy(valuesOf(n), {}),
      n => ({ length: n, 0: 'x', 2: 'y' }),
    ];
    const hooks = [
      () => () => {},
      () => { const k = rnd(8); Object.defineProperty(Array.prototype, k, { set(v) { log += 'set ' + k + ' '; }, get() { return 'proto'; }, configurable: true });
        return () => delete Array.prototype[k]; },
      () => { const k = rnd(8); Object.prototype[k] = 'inherited'; return () => delete Object.prototype[k]; },
    ];
    for (let round = 0; round < 400; round++) {
      const shape = rnd(shapes.length), n = rnd(12), hook = rnd(hooks.length);
      const make = () => { seed = 1000 + round; return shapes[shape](n); };
      const s = [undefined, rnd(n + 2), -rnd(n + 2), 1e9, -1e9, '1', NaN][rnd(7)], e = [undefined, rnd(n + 2), -rnd(3), 1e9][rnd(4)];
      const undo = hooks[hook](), v = valuesOf(1)[0], other = valuesOf(rnd(4));
      const runs = [
        ['fill', a => Array.prototype.fill.call(a, v, s, e), a => refFill(a, v, s, e)],
        ['slice', a => Array.prototype.slice.call(a, s, e), a => refSlice(a, s, e)],
        ['concat', a => Array.prototype.concat.call(a, other, v, make()), a => refConcat(a, other, v, make())],
      ];
      for (const [name, mine, ref] of runs) {
        log = '';
        const a1 = make(), r1 = attempt(() => mine(a1)), l1 = log;
        log = '';
        const a2 = make(), r2 = attempt(() => ref(a2)), l2 = log;
        if (r1 !== r2 || l1 !== l2 || dump(a1) !== dump(a2)) bad.push([name, shape, hook, n, s, e, r1, r2, l1, l2].join(' '));
      }
      undo();
    }
    bad.slice(0, 4).join('; ')
  )"),
            "");
}

TEST(BuiltinShortcuts, ConcatsAnswerAsAppendsWhateverTheirArgumentsBecomeOnTheWay) {
  Page p;
  p.run(kArrays);
  // Seeded concatenations of plain arrays, arrays an own or inherited
  // Symbol.isConcatSpreadable keeps whole (a value, a logged getter that
  // empties, grows or shortens an argument not yet appended, or one already
  // appended), array-likes spread, subclasses (their species) and other
  // values: against the appends' steps in script, for the result, the
  // getters' log and what the arguments became; then each result grows and
  // shrinks at both ends after its arguments were emptied, as a copy made
  // by plain definitions does, keeping every value it took.
  EXPECT_EQ(p.eval(R"(
    'use strict';
    let bad = [], log = '';
    const dump = a => a.constructor.name + ' ' + a.length + ':' +
      Array.from({ length: Math.min(a.length, 300) }, (_, k) => Object.hasOwn(a, k) ? label(a[k]) : '_').join(',');
    const spreads = e => {
      if (e === null || typeof e !== 'object') return false;
      const s = e[Symbol.isConcatSpreadable];
      return s !== undefined ? !!s : Array.isArray(e);
    };
    const refConcat = (a, ...rest) => {
      const C = Array.isArray(a) ? a.constructor[Symbol.species] : undefined, out = C === undefined ? [] : new C(0);
      let n = 0;
      for (const e of [a, ...rest]) {
        if (!spreads(e)) { define(out, n++, e); continue; }
        for (let k = 0, len = e.length; k < len; k++, n++) if (k in e) define(out, n, e[k]);
      }
      out.length = n;
      return out;
    };
    class Mine extends Array {}
    const kinds = [
      (n, args) => valuesOf(n),
      (n, args) => valuesOf(n).map(v => typeof v === 'string' ? v + rnd(9) : v),
      (n, args) => define(valuesOf(n), Symbol.isConcatSpreadable, false),
      (n, args) => { const a = valuesOf(n), r = rnd(4), at = rnd(8);
        Object.defineProperty(a, Symbol.isConcatSpreadable, { get() {
          log += 'spreadable ' + r + ' ';
          const b = args[at % args.length];
          if (Array.isArray(b) && b !== a) {
            if (r === 0) b.length = 0; else if (r === 1) b.push(...valuesOf(rnd(40))); else if (r === 2) b.length >>= 1;
          }
          return r !== 3;
        } });
        return a; },
      (n, args) => ({ length: n, 0: 'x' + n, 2: 'y', [Symbol.isConcatSpreadable]: true }),
      (n, args) => Mine.from(valuesOf(n)),
      (n, args) => { const a = valuesOf(n); delete a[rnd(n + 1)]; return a; },
      (n, args) => valuesOf(1)[0],
    ];
    const make = (round, count) => {
      seed = 500 + round;
      const args = [];
      // the first is an array, the others anything
      for (let i = 0; i < count; i++) args.push(kinds[i ? draw(kinds.length) : [0, 1, 2, 3, 5, 6][draw(6)]](draw(3) ? rnd(12) : rnd(300), args));
      return args;
    };
    const attempt = f => { try { return f(); } catch (e) { return e.constructor.name; } };
    const grow = r => {
      if (typeof r === 'string') return r;
      r.push('end', 'end2'); r.unshift('start'); r.splice(1, 2); r.pop(); r.length += 3; r.push('far');
      return dump(r);
    };
    for (let round = 0; round < 1200; round++) {
      const count = 1 + draw(5), inherited = draw(10) === 0;
      if (inherited) Object.defineProperty(Array.prototype, Symbol.isConcatSpreadable, { get() { log += 'proto '; return this.length % 3 !== 0; }, configurable: true });
      const results = [];
      for (const mine of [true, false]) {
        log = '';
        const args = make(round, count);
        const r = attempt(() => mine ? Array.prototype.concat.apply(args[0], args.slice(1)) : refConcat(...args));
        const first = typeof r === 'string' ? r : dump(r), l = log, after = args.map(a => Array.isArray(a) ? dump(a) : label(a)).join('|');
        // the arguments emptied: the result holds its own references
        for (const a of args) if (Array.isArray(a) && Object.isExtensible(a)) a.length = 0;
        results.push([first, l, after, grow(r)].join(' / '));
      }
      if (inherited) delete Array.prototype[Symbol.isConcatSpreadable];
      if (results[0] !== results[1]) bad.push(round + ': ' + results.join(' // '));
    }
    // lengths past the largest index an array-like may have
    const big = { length: 2 ** 53 - 1, [Symbol.isConcatSpreadable]: true };
    const huge = [() => [1].concat(big), () => [].concat([1, 2], big), () => Mine.from([3]).concat([], big)];
    for (const f of huge) {
      const r = attempt(f);
      if (r !== 'TypeError') bad.push('huge ' + f + ' ' + (typeof r === 'string' ? r : r.length));
    }
    bad.slice(0, 3).join('; ')
  )"),
            "");
}

TEST(BuiltinShortcuts, ObjectsOfManyLayoutsKeepTheirPropertiesAsTheTableOfLayoutsGrows) {
  Page p;
  p.run(kArrays);
  // Tens of thousands of objects of seeded layouts, most of them unlike
  // any other, parsed from JSON and built by assignment, so that the
  // table of layouts grows again and again while layouts are looked up,
  // shared, extended and freed: each object lists its own keys in order
  // with their values, before and after half of them are dropped and
  // collected, and objects made again find the same keys.
  EXPECT_EQ(p.eval(R"(
    globalThis.bad = [];
    const names = ['a', 'b', 'id', 'x', 'value', 'n\u00e9', '\u4e2d', 'data'];
    const layout = () => Array.from({ length: 1 + rnd(7) }, (_, i) => names[rnd(names.length)] + (rnd(3) ? i : rnd(50)));
    globalThis.specs = Array.from({ length: 30000 }, layout).map(keys => [...new Set(keys)]);
    const text = '[' + specs.map((keys, i) => '{' + keys.map((k, j) => JSON.stringify(k) + ':' + (i * 8 + j)).join(',') + '}').join(',') + ']';
    globalThis.parsed = JSON.parse(text);
    globalThis.built = specs.map((keys, i) => { const o = {}; keys.forEach((k, j) => { o[k] = -(i * 8 + j); }); return o; });
    globalThis.check = (objs, sign, step) => {
      for (let i = 0; i < objs.length; i += step) {
        const o = objs[i], keys = Object.keys(o), want = specs[i];
        if (keys.join() !== want.join() || keys.some((k, j) => o[k] !== sign * (i * 8 + j))) { bad.push(i + ' ' + keys.join()); break; }
      }
    };
    check(parsed, 1, 1);
    check(built, -1, 1);
    for (let i = 1; i < specs.length; i += 2) parsed[i] = built[i] = null;
    bad.join()
  )"),
            "");
  p.engine->collect_garbage();
  EXPECT_EQ(p.eval(R"(
    const again = JSON.parse(JSON.stringify(built.filter((o, i) => i % 2 === 0)));
    check(parsed, 1, 2);
    check(built, -1, 2);
    again.forEach((o, i) => { if (JSON.stringify(Object.keys(o)) !== JSON.stringify(specs[i * 2])) bad.push('again ' + i); });
    bad.slice(0, 3).join()
  )"),
            "");
}

TEST(BuiltinShortcuts, ObjectsGrownAndDroppedInTurnKeepTheirValues) {
  Page p;
  p.run(kArrays);
  // Seeded objects made and dropped in turn, so that the freed objects of
  // each number of slots are kept and their blocks exchanged with those of
  // objects that grow: made empty, by literals of up to nine fields, by
  // spreads, rests, Object.assign and JSON.parse, then grown a property
  // at a time, some shrunk by deletions, some dropped; every live object
  // is checked against the entries it was given, now and then and after
  // collections.
  EXPECT_EQ(p.eval(R"(
    globalThis.bad = [];
    const names = ['a', 'b', 'id', 'x', 'value', 'n\u00e9', 'c', 'd', 'e', 'f', 'g', 'h', 'k'];
    const live = [];
    const record = (o, want) => { live.push([o, want]); if (live.length > 40) live.splice(draw(live.length), 1); };
    const entries = o => Object.keys(o).map(k => k + '=' + (typeof o[k] === 'object' ? 'o' + o[k].v : o[k])).join(' ');
    globalThis.checkAll = tag => {
      for (const [o, want] of live) if (entries(o) !== want.map(([k, v]) => k + '=' + (typeof v === 'object' ? 'o' + v.v : v)).join(' ')) { bad.push(tag + ' ' + entries(o) + ' / ' + JSON.stringify(want)); return; }
    };
    const put = (want, k, v) => { const at = want.findIndex(e => e[0] === k); if (at >= 0) want[at][1] = v; else want.push([k, v]); };
    for (let round = 0; round < 20000; round++) {
      const kind = draw(6), n = draw(10), want = [];
      let o;
      const src = {};
      for (let i = 0; i < n; i++) { const k = names[draw(names.length)], v = draw(3) ? round * 16 + i : { v: i }; src[k] = v; put(want, k, v); }
      if (kind === 0) o = src;
      else if (kind === 1) o = { ...src };
      else if (kind === 2) { const { [names[0]]: skip, ...rest } = src; o = rest; const at = want.findIndex(e => e[0] === names[0]); if (at >= 0) want.splice(at, 1); }
      else if (kind === 3) o = Object.assign({}, src);
      else if (kind === 4) o = JSON.parse(JSON.stringify(Object.fromEntries(want.filter(e => typeof e[1] === 'number'))));
      else o = { a: round, b: round + 1, c: round + 2 };
      if (kind === 4) want.splice(0, want.length, ...want.filter(e => typeof e[1] === 'number'));
      if (kind === 5) want.splice(0, want.length, ['a', round], ['b', round + 1], ['c', round + 2]);
      for (let i = draw(6); i > 0; i--) { const k = names[draw(names.length)], v = -round - i; o[k] = v; put(want, k, v); }
      if (draw(5) === 0 && want.length) { const k = want[draw(want.length)][0]; delete o[k]; want.splice(want.findIndex(e => e[0] === k), 1); }
      record(o, want);
      if (round % 97 === 0) checkAll('round ' + round);
    }
    checkAll('end');
    bad.slice(0, 3).join('; ')
  )"),
            "");
  p.engine->collect_garbage();
  EXPECT_EQ(p.eval("checkAll('collected'); bad.slice(0, 3).join('; ')"), "");
}

TEST(BuiltinShortcuts, LocaleCompareWithoutOptionsAnswersAsACollatorWould) {
  Page p;
  p.run(kArrays);
  // Seeded strings of letters of both cases, digits, punctuation, spaces,
  // accented letters precomposed and as combining marks, expansions,
  // letters of other scripts, surrogate pairs and lone surrogates: with
  // no locales nor options, as with an empty list of locales (a collator
  // of the cache), and as a collator's compare.
  EXPECT_EQ(p.eval(R"(
    let bad = [];
    // groups of characters alike but for case, accents, width or spacing:
    // two texts of the same groups differ only past the primary weights
    const groups = [['a', 'A', '\u00e1', '\u00c1'], ['e', 'E', '\u00e9', 'e\u0301', '\u00c9'], ['s', 'S', '\u00df', 'ss'],
      ['ae', '\u00e6', 'AE'], ['z', 'Z'], ['0', '1', '9'], [' ', '\u00a0', '\t'], ['-', '_', '.', ',', '!'], ['\u02ff', '\u0300'],
      ['\u0436', '\u0416'], ['\u4e2d'], ['\ud83d\ude00', '\ud800']];
    const picks = () => Array.from({ length: rnd(7) }, () => { const g = rnd(groups.length); return [g, rnd(groups[g].length)]; });
    const write = ps => ps.map(([g, v]) => groups[g][v]).join('');
    const collator = new Intl.Collator();
    // and with locales or options, a collator's compare against localeCompare's
    const options = [[[], { sensitivity: 'base' }], [[], { sensitivity: 'accent' }], [[], { sensitivity: 'case' }],
      [[], { caseFirst: 'upper' }], [[], { caseFirst: 'lower', ignorePunctuation: true }], [[], { numeric: true }],
      ['en-u-kn'], ['de-u-kf-upper']];
    const collators = options.map(([l, o]) => new Intl.Collator(l, o));
    for (let i = 0; i < 4000; i++) {
      const pa = picks(), pb = rnd(3) ? pa.map(([g, v]) => [g, rnd(3) ? v : rnd(groups[g].length)]) : picks();
      const a = write(pa), b = write(pb);
      const plain = a.localeCompare(b), listed = a.localeCompare(b, []), own = collator.compare(a, b);
      const undef = a.localeCompare(b, undefined, undefined);
      if (plain !== listed || plain !== own || plain !== undef) bad.push(JSON.stringify([a, b, plain, listed, own, undef]));
      const k = rnd(options.length), keyed = collators[k].compare(a, b), weighed = a.localeCompare(b, ...options[k]);
      if (keyed !== weighed) bad.push(JSON.stringify([a, b, options[k], keyed, weighed]));
    }
    // numbers in text, where a locale asking for numeric order differs
    const numeric = new Intl.Collator('en-u-kn');
    for (let i = 0; i < 300; i++) {
      const a = 'item ' + rnd(120), b = 'item ' + rnd(120);
      if (a.localeCompare(b, 'en-u-kn') !== numeric.compare(a, b)) bad.push(JSON.stringify([a, b, 'en-u-kn']));
    }
    // the argument and this are made strings first
    const odd = [String.prototype.localeCompare.call(12, 3), 'undefined'.localeCompare(), 'null'.localeCompare(null)].join();
    bad.slice(0, 4).join('; ') + '|' + odd
  )"),
            "|-1,0,0");
}

TEST(BuiltinShortcuts, SpreadAndRestCopyTheOwnEnumerablePropertiesInOrder) {
  Page p;
  p.run(kArrays);
  // Seeded objects of string, symbol and index keys added in any order,
  // some deleted, made not enumerable or getters, instances with private
  // fields, objects without a prototype: spread into a literal with keys
  // before and after, and taken apart with a rest, against copies by
  // Reflect.ownKeys and definitions.
  EXPECT_EQ(p.eval(R"(
    let bad = [];
    const symbols = [Symbol('a'), Symbol('b'), Symbol.iterator];
    const keys = ['id', 'name', 'x', 'pre', 'post', '0', '7', '12', 'caf\u00e9', symbols[0], symbols[1], symbols[2]];
    const copy = (o, into, skip) => {
      for (const k of Reflect.ownKeys(o)) {
        const d = Object.getOwnPropertyDescriptor(o, k);
        if (d.enumerable && !skip.includes(k)) define(into, k, o[k]);
      }
      return into;
    };
    const show = o => Reflect.ownKeys(o).map(k => String(k) + '=' + label(o[k])).join(' ');
    class Held { #secret = 1; constructor() { this.own = 2; } get secret() { return this.#secret; } }
    for (let round = 0; round < 2000; round++) {
      const o = rnd(6) === 0 ? new Held() : rnd(5) === 0 ? Object.create(null) : {};
      const plain = rnd(3) !== 0;
      for (let i = rnd(7); i > 0; i--) {
        const k = keys[plain ? rnd(5) + (rnd(4) ? 0 : 8) : rnd(keys.length)], r = rnd(10);
        if (r === 0) delete o[keys[rnd(keys.length)]];
        else if (r === 1 && !plain) Object.defineProperty(o, k, { value: i, enumerable: false, configurable: true });
        else if (r === 2 && !plain) Object.defineProperty(o, k, { get: () => 'got ' + i, enumerable: true, configurable: true });
        else o[k] = rnd(3) ? i : { id: i };
      }
      const spread = { pre: 'p', [symbols[1]]: 's', ...o, post: 'q' };
      const want = copy(o, define(define({ pre: 'p' }, symbols[1], 's'), 'pre', 'p'), []);
      define(want, 'post', 'q');
      if (show(spread) !== show(want)) bad.push('spread ' + show(spread) + ' / ' + show(want));
      const { id, [symbols[0]]: first, ...rest } = o;
      const wantRest = copy(o, {}, ['id', symbols[0]]);
      if (show(rest) !== show(wantRest) || id !== o.id || first !== o[symbols[0]]) bad.push('rest ' + show(rest) + ' / ' + show(wantRest));
    }
    bad.slice(0, 3).join('; ')
  )"),
            "");
}

TEST(BuiltinShortcuts, CopiesIntoEmptyObjectsAreWhatDefinitionsOneByOneMake) {
  Page p;
  p.run(kArrays);
  // Seeded sources built by literals, assignments, JSON.parse and
  // definitions (read-only, not enumerable or not configurable values,
  // getters, symbols before strings, deletions, frozen, private fields,
  // other prototypes or none), copied whole into an object of no
  // property of its own by a spread, a rest without other names and
  // Object.assign (onto an ordinary or a prototype-less object): against
  // the same copy made by definitions in script, for keys in order,
  // descriptors, prototype and extensibility, and again after the copy
  // and the source are each changed apart (a key added, one deleted, a
  // value set, one made read-only), which neither may see in the other.
  EXPECT_EQ(p.eval(R"(
    let bad = [];
    const symbols = [Symbol('a'), Symbol.iterator];
    const keys = ['id', 'name', 'x', 'score', 'tag', 'caf\u00e9', symbols[0], symbols[1]];
    const show = o => (Object.getPrototypeOf(o) === null ? 'null' : Object.getPrototypeOf(o) === Object.prototype ? 'object' : 'other') +
      (Object.isExtensible(o) ? '+' : '-') + ' ' + Reflect.ownKeys(o).map(k => {
        const d = Reflect.getOwnPropertyDescriptor(o, k);
        return String(k) + (d.writable ? 'w' : '') + (d.enumerable ? 'e' : '') + (d.configurable ? 'c' : '') + '=' + ('value' in d ? label(d.value) : 'accessor');
      }).join(' ');
    const copy = (o, into) => {
      for (const k of Reflect.ownKeys(o)) {
        const d = Reflect.getOwnPropertyDescriptor(o, k);
        if (d.enumerable) Object.defineProperty(into, k, { value: o[k], writable: true, enumerable: true, configurable: true });
      }
      return into;
    };
    class Held { #secret = 1; constructor(v) { this.id = v; } static has(o) { return #secret in o; } }
    // a private field put on any object by a constructor returning it
    class Base { constructor(o) { return o; } }
    class Stamp extends Base { #mark = 1; static has(o) { return #mark in o; } }
    const make = () => {
      const r = draw(12);
      const n = 1 + draw(6), names = Array.from({ length: n }, () => keys[draw(draw(3) ? 6 : keys.length)]);
      let o;
      if (r === 0) o = new Held(draw(9));
      else if (r === 1) o = Object.create(null);
      else if (r === 2) o = Object.create({ inherited: 1 });
      else if (r === 3) o = JSON.parse('{' + [...new Set(names.filter(k => typeof k === 'string'))].map((k, i) => JSON.stringify(k) + ':' + i).join(',') + '}');
      else o = {};
      names.forEach((k, i) => {
        const c = draw(14);
        // a name made not configurable before stays as it is
        if (c < 4 && Reflect.getOwnPropertyDescriptor(o, k)?.configurable === false) return;
        if (c === 0) Object.defineProperty(o, k, { value: 'ro' + i, writable: false, enumerable: true, configurable: true });
        else if (c === 1) Object.defineProperty(o, k, { value: 'hidden', enumerable: false, configurable: true, writable: true });
        else if (c === 2) Object.defineProperty(o, k, { value: 'fixed' + i, writable: true, enumerable: true, configurable: false });
        else if (c === 3) Object.defineProperty(o, k, { get: () => 'got' + i, enumerable: true, configurable: true });
        else if (c === 4) delete o[keys[draw(keys.length)]];
        else o[k] = draw(3) ? i : { id: i };
      });
      if (draw(5) === 0) new Stamp(o);
      if (draw(10) === 0) Object.freeze(o);
      else if (draw(10) === 0) Object.preventExtensions(o);
      return o;
    };
    const copiers = [
      ['spread', o => ({ ...o })],
      ['rest', o => { const { ...r } = o; return r; }],
      ['assign', o => Object.assign({}, o)],
      ['assign null', o => Object.assign(Object.create(null), o)],
    ];
    const change = (o, k, kind) => {
      if (kind === 0) o['added' + String(k)] = 1;
      else if (kind === 1) delete o[k];
      else if (kind === 2 && Object.isExtensible(o)) o[k] = 'set';
      else Object.defineProperty(o, 'late', { value: 'late', writable: false, enumerable: true, configurable: true });
    };
    for (let round = 0; round < 3000; round++) {
      const o = make(), [name, f] = copiers[draw(copiers.length)];
      const before = show(o), mine = f(o), want = copy(o, name === 'assign null' ? Object.create(null) : {});
      if (show(mine) !== show(want)) { bad.push(name + ' ' + show(mine) + ' / ' + show(want)); continue; }
      if (Held.has(mine) || Stamp.has(mine)) bad.push(name + ' took a private field');
      const k = keys[draw(keys.length)], kind = draw(4);
      try { change(mine, k, kind); } catch (e) { bad.push(name + ' change ' + e); }
      change(want, k, kind);
      if (show(o) !== before) bad.push(name + ' source changed: ' + show(o) + ' / ' + before);
      if (show(mine) !== show(want)) bad.push(name + ' after ' + show(mine) + ' / ' + show(want));
      if (!Object.isFrozen(o)) {
        try { change(o, keys[draw(keys.length)], draw(4)); } catch (e) {}
        if (show(mine) !== show(want)) bad.push(name + ' copy changed with its source');
      }
    }
    bad.slice(0, 3).join('; ')
  )"),
            "");
}

TEST(BuiltinShortcuts, CopiesLeaveOutPrivateNamesAddedAtAnyStep) {
  Page p;
  p.run(kArrays);
  // Seeded objects given a private field, a private method's brand or a
  // static private name at some step of their making: before any key,
  // after many (the layout grown), after deletions (the layout rebuilt
  // without them), after being frozen or made not extensible, beside
  // symbols. Copied by a spread, a rest with and without other names and
  // Object.assign, against definitions of the enumerable own keys.
  EXPECT_EQ(p.eval(R"(
    let bad = [];
    const sym = Symbol('s');
    class Base { constructor(o) { return o; } }
    class Field extends Base { #f = 1; static has(o) { return #f in o; } }
    class Brand extends Base { #m() {} static has(o) { return #m in o; } }
    class Stat { static #s = 1; static a = 2; static has(o) { return #s in o; } }
    const stamps = [o => new Field(o), o => new Brand(o)];
    const has = o => Field.has(o) || Brand.has(o) || Stat.has(o);
    const show = o => Reflect.ownKeys(o).map(k => String(k) + '=' + label(o[k])).join(' ');
    const copy = (o, skip) => {
      const into = {};
      for (const k of Reflect.ownKeys(o))
        if (Reflect.getOwnPropertyDescriptor(o, k).enumerable && !skip.includes(k))
          Object.defineProperty(into, k, { value: o[k], writable: true, enumerable: true, configurable: true });
      return into;
    };
    const copiers = [
      ['spread', o => ({ ...o }), []],
      ['rest', o => { const { ...r } = o; return r; }, []],
      ['rest name', o => { const { k1, ...r } = o; return r; }, ['k1']],
      ['assign', o => Object.assign({}, o), []],
    ];
    for (let round = 0; round < 1500; round++) {
      const o = draw(8) === 0 ? Stat : {}, n = draw(40), at = draw(n + 1);
      for (let i = 0; i <= n; i++) {
        if (i === at) {
          const w = draw(4);
          if (w === 0) Object.freeze(o);
          else if (w === 1) Object.preventExtensions(o);
          if (o !== Stat) stamps[draw(2)](o);
        }
        if (!Object.isExtensible(o) || i === n) continue;
        const r = draw(5), names = Object.keys(o);
        if (r < 2 && names.length) delete o[names[draw(names.length)]];
        else if (r === 1) o[sym] = i;
        else o['k' + i] = i;
      }
      const [name, f, skip] = copiers[draw(copiers.length)];
      const mine = f(o), want = copy(o, skip);
      if (has(mine)) bad.push(name + ' took a private name');
      if (show(mine) !== show(want)) bad.push(name + ' ' + show(mine) + ' / ' + show(want));
    }
    bad.slice(0, 3).join('; ')
  )"),
            "");
}

TEST(BuiltinShortcuts, AssignBetweenObjectsOfOneLayoutSetsEachKey) {
  Page p;
  p.run(kArrays);
  // Seeded pairs of objects built by the same steps (so of one layout):
  // strings and symbols, values made read-only or not enumerable,
  // getters, private fields of different values, deletions, frozen or
  // sealed ones; Object.assign of one onto the other against a Set of
  // each enumerable own key in script, for the error thrown, the
  // target's keys, values and descriptors and its private field.
  EXPECT_EQ(p.eval(R"(
    let bad = [];
    const sym = Symbol('s');
    const keys = ['id', 'name', 'tag', 'score', sym];
    class Held { #secret; constructor(v) { this.#secret = v; } static read(o) { return #secret in o ? o.#secret : 'none'; } }
    const build = (steps, base) => {
      const o = base === 0 ? {} : new Held(base);
      // a step a frozen or sealed object refuses is left out of both
      for (const [k, c, v] of steps) try {
        if (c === 0) Object.defineProperty(o, k, { value: v, writable: false, enumerable: true, configurable: true });
        else if (c === 1) Object.defineProperty(o, k, { value: v, writable: true, enumerable: false, configurable: true });
        else if (c === 2) Object.defineProperty(o, k, { get: () => 'got' + v, enumerable: true, configurable: true });
        else if (c === 3) delete o[k];
        else if (c === 4) Object.freeze(o);
        else if (c === 5) Object.seal(o);
        else if (Object.isExtensible(o) || Object.hasOwn(o, k)) o[k] = v;
      } catch (e) {}
      return o;
    };
    const show = o => Held.read(o) + ' ' + Reflect.ownKeys(o).map(k => {
      const d = Reflect.getOwnPropertyDescriptor(o, k);
      return String(k) + (d.writable ? 'w' : '') + (d.enumerable ? 'e' : '') + (d.configurable ? 'c' : '') + '=' + ('value' in d ? label(d.value) : 'accessor');
    }).join(' ');
    const attempt = f => { try { f(); return 'ok'; } catch (e) { return e.constructor.name; } };
    const set = (t, s) => { 'use strict'; for (const k of Reflect.ownKeys(s)) if (Reflect.getOwnPropertyDescriptor(s, k).enumerable) t[k] = s[k]; };
    for (let round = 0; round < 2000; round++) {
      const steps = Array.from({ length: 1 + draw(7) }, () => {
        const c = draw(24);
        return [keys[draw(keys.length)], c < 6 ? c : 6, draw(100)];
      });
      const base = draw(3) === 0 ? 1 : 0, other = base && 2;
      const same = steps.map(([k, c, v]) => [k, c, c === 6 ? v + 1000 : v]);
      const t1 = build(steps, base), s1 = build(same, other), t2 = build(steps, base), s2 = build(same, other);
      const mine = attempt(() => Object.assign(t1, s1)), want = attempt(() => set(t2, s2));
      if (mine !== want || show(t1) !== show(t2) || show(s1) !== show(s2))
        bad.push(mine + ' ' + show(t1) + ' / ' + want + ' ' + show(t2));
    }
    bad.slice(0, 3).join('; ')
  )"),
            "");
}

TEST(BuiltinShortcuts, CopiesMadeAgainFollowWhatTheirTargetsAndPrototypesBecome) {
  Page p;
  p.run(kArrays);
  // Sources of a few layouts (string keys, symbols among them, an own
  // __proto__ value, an index key, a deletion, a getter that deletes and
  // adds keys, more keys than a held copy takes) and of a family of many
  // (enough for several copies to meet in a slot of the held ones, and
  // for a literal's key after a spread to follow several layouts), copied
  // again and again by spreads, rests leaving out a name and assignments
  // onto empty, non-extensible or inheriting targets, while between the
  // copies Object.prototype and another prototype (now and then a new
  // one) gain logged setters and read-only values, as new keys or in place
  // of plain ones, and lose them, and that prototype's own prototype becomes a
  // Proxy and back (and a getter of an earlier source of an assignment
  // gives the target a key): against the copies' steps in script, for keys,
  // descriptors, prototype, extensibility, setter logs and errors.
  EXPECT_EQ(p.eval(R"(
    'use strict';
    let bad = [], log = '';
    const symbols = [Symbol('a'), Symbol('b')];
    const names = ['id', 'name', 'x', 'score', 'constructor', symbols[0], 'k4', 'extra'];
    const recipes = [
      ['name', 'x', 'tag', 'score'], ['id', 'tag'], ['name'], ['id', symbols[0], 'name', symbols[1]],
      ['__proto__', 'id'], ['x', 'constructor', 'toString', 'score'], ['3', 'id', symbols[0]], ['id', 'name', 'x', '-name'],
      ['x', symbols[0], 'id', 'getter'], 'abcdefghijklmnopq'.split('').concat(['id', 'name']),
    ];
    const family = Array.from({ length: 40 }, (_, n) =>
      n % 3 === 0 ? ['k' + n, 'id'] : n % 3 === 1 ? ['id', 'k' + n, 'name'] : ['name', 'k' + n % 5, 'x', 'k' + n]);
    const build = (recipe, round) => {
      const o = {};
      recipe.forEach((k, i) => {
        if (k === 'getter')
          Object.defineProperty(o, 'late', { get() { delete o[recipe[0]]; o.added = round; return 'got'; }, enumerable: true, configurable: true });
        else if (k === '-name') delete o.name;
        else define(o, k, k === '__proto__' ? { id: round } : round * 10 + i);
      });
      return o;
    };
    const copy = copySteps;
    const show = o => Reflect.ownKeys(o).map(k => {
      const d = Reflect.getOwnPropertyDescriptor(o, k);
      return String(k) + (d.writable ? 'w' : '') + (d.enumerable ? 'e' : '') + '=' + ('value' in d ? label(d.value) : 'accessor');
    }).join(' ') + ' proto ' + label(Object.getPrototypeOf(o)) + (Object.isExtensible(o) ? '' : ' fixed');
    const attempt = f => { try { return show(f()); } catch (e) { return 'threw ' + e.constructor.name; } };
    let P = { id: 'P' };
    const proxy = new Proxy({ id: 'proxy' }, { set(t, k, v, r) { log += 'trap ' + String(k) + ' '; return Reflect.set(t, k, v, r); } });
    const restore = () => {
      for (const k of names) if (k !== 'constructor') delete Object.prototype[k];
      Object.defineProperty(Object.prototype, 'constructor', { value: Object, writable: true, enumerable: false, configurable: true });
    };
    // Object.prototype is changed in every other thousand rounds only
    const change = round => {
      const on = round % 2000 >= 1000 && draw(2) ? Object.prototype : P, k = names[draw(names.length)], r = draw(7);
      if (r < 2) {
        // a setter or a read-only value, a new key or in place of a plain one
        if (draw(2) && !Object.hasOwn(on, k)) Object.defineProperty(on, k, { value: 'plain', writable: true, configurable: true });
        Object.defineProperty(on, k, r === 0 ? { set(v) { log += 'set ' + String(k) + ' '; }, configurable: true } : { value: 'fixed', writable: false, configurable: true });
      } else if (r === 2) {
        Object.defineProperty(on, k, { value: 'plain', writable: true, configurable: true });
      } else if (r === 3) {
        Object.setPrototypeOf(P, draw(2) ? proxy : Object.prototype);
      } else if (r === 4) {
        P = { id: 'P' + draw(9) };
      } else if (k !== 'constructor' || on === P) {
        delete on[k];
      }
    };
    const ops = [
      (o, r, mine) => mine ? { ...o, extra: r } : define(copy({}, o, [], false), 'extra', r),
      (o, r, mine) => mine ? { pre: r, ...o } : copy(define({}, 'pre', r), o, [], false),
      (o, r, mine) => { if (mine) { const { name, ...rest } = o; return rest; } return copy({}, o, ['name'], false); },
      (o, r, mine) => { if (mine) { const { [symbols[0]]: s, ...rest } = o; return rest; } return copy({}, o, [symbols[0]], false); },
      (o, r, mine) => mine ? Object.assign({}, o, { extra: r }) : copy(copy({}, o, [], true), { extra: r }, [], true),
      (o, r, mine) => mine ? Object.assign(Object.preventExtensions({}), o) : copy(Object.preventExtensions({}), o, [], true),
      (o, r, mine) => mine ? Object.assign(Object.create(P), o) : copy(Object.create(P), o, [], true),
      // a getter of the first source changes the target's layout before the next is copied
      (o, r, mine) => {
        const t = {}, first = { get g() { t[['id', 'late', 'later'][r % 3]] = r; return r; } };
        return mine ? Object.assign(t, first, o) : copy(copy(t, first, [], true), o, [], true);
      },
    ];
    for (let round = 0; round < 8000; round++) {
      if (round % 1000 === 0) restore();
      if (draw(3) === 0) change(round);
      const recipe = draw(2) ? family[draw(family.length)] : recipes[draw(recipes.length)], op = draw(ops.length);
      log = '';
      const mine = attempt(() => ops[op](build(recipe, round), round, true)), l1 = log;
      log = '';
      const want = attempt(() => ops[op](build(recipe, round), round, false)), l2 = log;
      if (mine !== want || l1 !== l2) bad.push([round, op, recipe.map(String), mine, want, l1, l2].join(' / '));
    }
    restore();
    bad.length + ' ' + bad.slice(0, 3).join('; ')
  )"),
            "0 ");
}

TEST(BuiltinShortcuts, CopiesOntoTargetsThatHaveTheKeysReplaceTheirValues) {
  Page p;
  p.run(kArrays);
  // Defaults merged with options, as pages do: targets of a few layouts
  // holding some of the sources' keys as plain values, read-only, hidden,
  // accessor (logged) or fixed ones, an own __proto__, a symbol, an index
  // key, more keys than a copy replaces at once, copied again and again
  // (so that the copies are held) by spreads one after the other, spreads
  // after a rest, and assignments onto the target itself, onto a spread of
  // it and onto one that cannot be extended, from sources of overlapping
  // keys, while now and then the target of a layout gains a getter: against
  // the copies' steps in script, for keys, descriptors, prototype,
  // extensibility, logs and errors.
  EXPECT_EQ(p.eval(R"(
    'use strict';
    let bad = [], log = '';
    const sym = Symbol('s');
    const copy = copySteps;
    const many = 'abcdefghijklmnopqrst'.split('');
    const layouts = [
      ['id', 'name', 'score'], ['score', 'id'], ['name', 'tag', 'id', 'x'], ['id', sym, 'name'], ['1', 'id', 'name'],
      ['__proto__', 'id'], many, ['id', 'name', 'score', 'tag', 'x', 'y'],
    ];
    const kinds = ['plain', 'plain', 'plain', 'read-only', 'hidden', 'accessor', 'fixed'];
    const build = (keys, round, odd) => {
      const o = {};
      keys.forEach((k, i) => {
        const kind = odd ? kinds[(i + odd) % kinds.length] : 'plain';
        if (kind === 'accessor')
          Object.defineProperty(o, k, { get() { log += 'get ' + String(k) + ' '; return i; }, set(v) { log += 'set ' + String(k) + ' '; }, enumerable: true, configurable: true });
        else
          Object.defineProperty(o, k, { value: k === '__proto__' ? { id: round } : round * 10 + i, writable: kind !== 'read-only',
            enumerable: kind !== 'hidden', configurable: kind !== 'fixed' });
      });
      return o;
    };
    const show = o => Reflect.ownKeys(o).map(k => {
      const d = Reflect.getOwnPropertyDescriptor(o, k);
      return String(k) + (d.writable ? 'w' : '') + (d.enumerable ? 'e' : '') + (d.configurable ? 'c' : '') + '=' +
        ('value' in d ? label(d.value) : 'accessor');
    }).join(' ') + ' proto ' + label(Object.getPrototypeOf(o)) + (Object.isExtensible(o) ? '' : ' fixed');
    const attempt = f => { try { return show(f()); } catch (e) { return 'threw ' + e.constructor.name; } };
    const ops = [
      (t, o, w, mine) => mine ? { ...t, ...o } : copy(copy({}, t, [], false), o, [], false),
      (t, o, w, mine) => mine ? { ...t, ...o, ...w, extra: 1 } : define(copy(copy(copy({}, t, [], false), o, [], false), w, [], false), 'extra', 1),
      (t, o, w, mine) => { if (mine) { const { name, ...rest } = o; return { ...t, ...rest }; } return copy(copy({}, t, [], false), o, ['name'], false); },
      (t, o, w, mine) => mine ? Object.assign(t, o) : copy(t, o, [], true),
      (t, o, w, mine) => mine ? Object.assign({ ...t }, o, w) : copy(copy(copy({}, t, [], false), o, [], true), w, [], true),
      (t, o, w, mine) => mine ? Object.assign(Object.preventExtensions({ ...t }), o) : copy(Object.preventExtensions(copy({}, t, [], false)), o, [], true),
    ];
    for (let round = 0; round < 6000; round++) {
      const lt = layouts[draw(layouts.length)], lo = layouts[draw(layouts.length)], lw = layouts[draw(layouts.length)];
      const odd = draw(4) === 0 ? 1 + draw(kinds.length) : 0, wodd = draw(6) === 0 ? 2 : 0, op = draw(ops.length), late = draw(50) === 0;
      const make = () => {
        const t = build(lt, round, odd);
        if (late) Object.defineProperty(t, lt[0], { get() { return 'late'; }, enumerable: true, configurable: true });
        return [t, build(lo, round + 1, 0), build(lw, round + 2, wodd)];
      };
      log = '';
      const mine = attempt(() => ops[op](...make(), true)), l1 = log;
      log = '';
      const want = attempt(() => ops[op](...make(), false)), l2 = log;
      if (mine !== want || l1 !== l2) bad.push([round, op, mine, want, l1, l2].join(' / '));
    }
    bad.length + ' ' + bad.slice(0, 3).join('; ')
  )"),
            "0 ");
}

TEST(BuiltinShortcuts, CopiesOfOtherClassesInOrdinaryLayoutsListTheirOwnKeys) {
  Page p;
  p.run(kArrays);
  // Objects of other classes made with Object.prototype and given the keys
  // of plain records (so that their layout may be one a copy of records is
  // held for): typed arrays, arrays, String objects, arguments, dates,
  // maps, errors, functions; spread, taken apart and assigned, in turn with
  // the plain records of the same keys, onto fresh and earlier targets,
  // against the copies' steps in script.
  EXPECT_EQ(p.eval(R"(
    'use strict';
    const bad = [];
    const copy = copySteps;
    const show = o => Reflect.ownKeys(o).map(k => String(k) + '=' + label(o[k])).join(' ');
    const keys = [['id', 'name'], ['id', 'name', 'score', 'tag'], ['x'], []];
    const classes = [
      n => Reflect.construct(Uint8Array, [n], Object), n => Reflect.construct(Array, [n], Object),
      n => Reflect.construct(String, ['ab'.repeat(n)], Object), n => Reflect.construct(Date, [n], Object),
      n => Reflect.construct(Map, [], Object), n => Reflect.construct(Error, ['m' + n], Object),
      function (n) { const a = arguments; Object.setPrototypeOf(a, Object.prototype); return a; }, n => Reflect.construct(Float64Array, [n], Object),
    ];
    const ops = [
      (o, mine) => mine ? { ...o } : copy({}, o, [], false),
      (o, mine) => mine ? { ...o, extra: 1 } : define(copy({}, o, [], false), 'extra', 1),
      (o, mine) => { if (mine) { const { name, ...rest } = o; return rest; } return copy({}, o, ['name'], false); },
      (o, mine) => mine ? Object.assign({}, o) : copy({}, o, [], true),
    ];
    for (let round = 0; round < 3000; round++) {
      const ks = keys[draw(keys.length)], op = ops[draw(ops.length)], plain = draw(2) === 0, c = draw(classes.length), n = draw(4);
      const make = () => {
        const o = plain ? {} : classes[c](n, 'b');
        for (const k of ks) o[k] = k + round;
        return o;
      };
      const mine = show(op(make(), true)), want = show(op(make(), false));
      if (mine !== want) bad.push([round, plain ? 'plain' : c, ks, mine, want].join(' / '));
    }
    bad.length + ' ' + bad.slice(0, 3).join('; ')
  )"),
            "0 ");
}

TEST(BuiltinShortcuts, AssignOntoObjectsInheritingPlatformMembersSetsThem) {
  Page p;
  // The platform's prototypes make their members on first use: an
  // assignment onto an object inheriting one reaches the member's setter
  // (or fails on a read-only one) as a setting in script does, before and
  // after the member was first made.
  EXPECT_EQ(p.eval(R"(
    'use strict';
    const protos = ['Element', 'HTMLElement', 'Node', 'Event', 'Document', 'HTMLInputElement', 'CanvasRenderingContext2D']
      .filter(n => typeof globalThis[n] === 'function').map(n => globalThis[n].prototype);
    const keys = ['id', 'className', 'textContent', 'title', 'value', 'fillStyle', 'returnValue', 'plain'];
    const attempt = f => { try { return Reflect.ownKeys(f()).map(String).join(','); } catch (e) { return 'threw ' + e.constructor.name; } };
    const bad = [];
    for (const proto of protos) for (const k of keys) for (let i = 0; i < 2; i++) {
      const mine = attempt(() => Object.assign(Object.create(proto), { [k]: 'v' }));
      const want = attempt(() => { const t = Object.create(proto); t[k] = 'v'; return t; });
      if (mine !== want) bad.push(k + ' ' + mine + ' / ' + want);
      if (i === 0) Reflect.getOwnPropertyDescriptor(proto, k);
    }
    protos.length + ' ' + bad.slice(0, 3).join('; ')
  )"),
            "7 ");
}

TEST(BuiltinShortcuts, ObjectKeysValuesAndEntriesListWhatTheirStepsFind) {
  Page p;
  p.run(kArrays);
  // Seeded objects and arrays of string, symbol and index keys, getters
  // that delete or add properties or throw, properties not enumerable,
  // proxies whose traps are logged: keys, values, entries and the own
  // names and symbols, against the same steps in script.
  EXPECT_EQ(p.eval(R"(
    let bad = [], log = '';
    const symbols = [Symbol('a'), Symbol.iterator];
    const keys = ['id', 'name', 'x', '0', '7', '3000000000', 'caf\u00e9', symbols[0], symbols[1]];
    const own = o => Reflect.ownKeys(o);
    const enumerable = (o, k) => { const d = Reflect.getOwnPropertyDescriptor(o, k); return d !== undefined && d.enumerable; };
    const ref = {
      keys: o => own(o).filter(k => typeof k === 'string' && enumerable(o, k)),
      values: o => own(o).filter(k => typeof k === 'string').flatMap(k => enumerable(o, k) ? [o[k]] : []),
      entries: o => own(o).filter(k => typeof k === 'string').flatMap(k => enumerable(o, k) ? [[k, o[k]]] : []),
      getOwnPropertyNames: o => own(o).filter(k => typeof k === 'string'),
      getOwnPropertySymbols: o => own(o).filter(k => typeof k === 'symbol'),
    };
    const show = r => r === undefined ? 'threw' : Array.isArray(r) ? '[' + r.map(show).join(',') + ']' : label(r);
    const attempt = f => { try { return show(f()); } catch (e) { return 'threw ' + e; } };
    const make = round => {
      seed = 5000 + round;
      const o = rnd(4) === 0 ? [] : {};
      for (let i = rnd(8); i > 0; i--) {
        const k = keys[rnd(keys.length)], r = rnd(12), later = keys[rnd(keys.length)];
        if (r === 0) delete o[k];
        else if (r === 1) Object.defineProperty(o, k, { value: i, enumerable: false, configurable: true });
        else if (r === 2) Object.defineProperty(o, k, { get() { delete o[later]; return 'deleted'; }, enumerable: true, configurable: true });
        else if (r === 3) Object.defineProperty(o, k, { get() { o['new' + i] = i; return 'added'; }, enumerable: true, configurable: true });
        else if (r === 4) Object.defineProperty(o, k, { get() { throw 'getter ' + i; }, enumerable: true, configurable: true });
        else o[k] = rnd(3) ? i : { id: i };
      }
      if (rnd(5) !== 0) return o;
      return new Proxy(o, {
        ownKeys: t => { log += 'ownKeys '; return Reflect.ownKeys(t); },
        getOwnPropertyDescriptor: (t, k) => { log += 'desc ' + String(k) + ' '; return Reflect.getOwnPropertyDescriptor(t, k); },
        get: (t, k, r) => { log += 'get ' + String(k) + ' '; return Reflect.get(t, k, r); },
      });
    };
    for (let round = 0; round < 1500; round++) {
      for (const name of Object.keys(ref)) {
        log = '';
        const mine = attempt(() => Object[name](make(round))), l1 = log;
        log = '';
        const want = attempt(() => ref[name](make(round))), l2 = log;
        if (mine !== want || l1 !== l2) bad.push([round, name, mine, want, l1, l2].join(' / '));
      }
    }
    bad.slice(0, 3).join('; ')
  )"),
            "");
}

TEST(BuiltinShortcuts, ObjectKeysOfEveryLayoutListWhatOwnKeysAndDescriptorsGive) {
  Page p;
  p.run(kArrays);
  // Seeded objects read from their layouts and not: literals, objects
  // made by JSON.parse, with prototypes that have enumerable properties of
  // their own, without a prototype, functions, class instances with
  // private fields, big objects with many keys deleted, keys that are
  // array indices or look like them (the largest index, the first
  // number past it, ints past 2^31, leading zeros, signs, fractions),
  // symbols, properties made not enumerable or getters, objects frozen:
  // keys, values and entries against Reflect.ownKeys with the
  // descriptors, and the lists are new arrays of their own.
  EXPECT_EQ(p.eval(R"(
    let bad = [];
    const symbols = [Symbol('a'), Symbol.iterator];
    const names = ['id', 'name', 'x', 'caf\u00e9', '\u4e2d', 'length', 'prototype', '0', '7', '2147483647', '2147483648',
      '4294967294', '4294967295', '9999999999', '01', '-1', '1.5', '1e3', ' 1', symbols[0], symbols[1]];
    const enumerable = (o, k) => { const d = Reflect.getOwnPropertyDescriptor(o, k); return d !== undefined && d.enumerable; };
    const ref = {
      keys: o => Reflect.ownKeys(o).filter(k => typeof k === 'string' && enumerable(o, k)),
      values: o => Reflect.ownKeys(o).filter(k => typeof k === 'string' && enumerable(o, k)).map(k => o[k]),
      entries: o => Reflect.ownKeys(o).filter(k => typeof k === 'string' && enumerable(o, k)).map(k => [k, o[k]]),
    };
    const show = r => Array.isArray(r) ? '[' + r.map(show).join(',') + ']' : label(r);
    class Held { #secret = 1; constructor() { this.own = 2; } }
    const make = () => {
      const r = draw(10);
      const o = r === 0 ? Object.create({ inherited: 1, id: 'proto' }) : r === 1 ? Object.create(null) : r === 2 ? function f() {} :
        r === 3 ? new Held() : r === 4 ? JSON.parse('{"b":1,"a":2,"10":3,"c":{"id":4}}') : {};
      const plain = draw(2) === 0, count = draw(6) === 0 ? 100 + draw(300) : draw(9);
      for (let i = 0; i < count; i++) {
        const k = count > 20 && draw(2) ? 'k' + draw(count) : names[plain ? draw(5) : draw(names.length)], c = draw(14);
        // a function's own prototype cannot be defined again
        const fixed = Reflect.getOwnPropertyDescriptor(o, k)?.configurable === false;
        if (c === 0 || (count > 20 && c < 5)) delete o[names[draw(names.length)]], delete o['k' + draw(count)];
        else if (fixed && c < 3) continue;
        else if (c === 1 && !plain) Object.defineProperty(o, k, { value: 'hidden', enumerable: false, configurable: true, writable: true });
        else if (c === 2 && !plain) Object.defineProperty(o, k, { get: () => 'got' + i, enumerable: true, configurable: true });
        else if (Reflect.getOwnPropertyDescriptor(o, k)?.writable !== false) o[k] = draw(3) ? i : { id: i };
      }
      if (draw(8) === 0) Object.freeze(o);
      return o;
    };
    for (let round = 0; round < 3000; round++) {
      const o = make();
      for (const name of Object.keys(ref)) {
        const mine = Object[name](o), want = ref[name](o);
        if (show(mine) !== show(want)) { bad.push([round, name, show(mine), show(want)].join(' / ')); continue; }
        if (mine.length) {
          mine.push('more');
          if (Object[name](o).length !== want.length) bad.push(round + ' ' + name + ' list shared');
        }
      }
    }
    bad.slice(0, 3).join('; ')
  )"),
            "");
}

TEST(BuiltinShortcuts, ObjectListingsFollowEachChangeOfTheirLayout) {
  Page p;
  p.run(kArrays);
  // Families of objects that share their layouts (made by one literal, by
  // assignments in the same order, by copies), listed again and again
  // while seeded changes reach one of them at a time: keys added (strings,
  // indices, strings that look like indices, symbols), deleted, made not
  // enumerable or enumerable again, turned into getters and back, frozen,
  // prototypes changed; arrays, String objects, arguments and typed arrays
  // among them. Object.keys, values, entries and JSON.stringify after each
  // change, against Reflect.ownKeys with the descriptors; the lists made
  // earlier, some of them grown since, keep what they held.
  EXPECT_EQ(p.eval(R"(
    let bad = [];
    const symbols = [Symbol('a'), Symbol.iterator];
    const names = ['id', 'name', 'score', 'tag', 'x', '0', '5', '4294967295', '4294967294', '01', symbols[0], symbols[1]];
    const enumerable = (o, k) => { const d = Reflect.getOwnPropertyDescriptor(o, k); return d !== undefined && d.enumerable; };
    const listed = o => Reflect.ownKeys(o).filter(k => typeof k === 'string' && enumerable(o, k));
    const ref = {
      keys: o => listed(o),
      values: o => listed(o).map(k => o[k]),
      entries: o => listed(o).map(k => [k, o[k]]),
    };
    const show = r => Array.isArray(r) ? '[' + r.map(show).join(',') + ']' : label(r);
    function args() { return arguments; }
    const kinds = [
      () => ({ id: 1, name: 'n', score: 3, tag: 't' }),
      () => { const o = {}; o.id = 1; o.name = 'n'; o.score = 3; o.tag = 't'; return o; },
      () => ({ ...{ id: 1, name: 'n', score: 3, tag: 't' } }),
      () => Object.assign({}, { id: 1, name: 'n' }, { score: 3 }),
      () => { const { score, ...rest } = { id: 1, name: 'n', score: 3, tag: 't' }; return rest; },
      () => Object.create({ inherited: 1 }), () => Object.create(null),
      () => [1, 2, 3], () => new String('ab'), () => args(1, 2), () => new Uint8Array(2),
    ];
    const kept = [];
    for (let round = 0; round < 400; round++) {
      // arrays, String objects and typed arrays are written by JSON.stringify as what they are
      const written = new Set();
      const family = Array.from({ length: 2 + draw(4) }, () => {
        const kind = draw(kinds.length), o = kinds[kind]();
        if (kind < 7 || kind === 9) written.add(o);
        return o;
      });
      for (let step = 0; step < 12; step++) {
        const o = family[draw(family.length)], k = names[draw(names.length)], c = draw(12);
        try {
          if (c < 3) o[k] = draw(3) ? step : { id: step };
          else if (c === 3) delete o[k];
          else if (c === 4) Object.defineProperty(o, k, { enumerable: false });
          else if (c === 5) Object.defineProperty(o, k, { enumerable: true });
          else if (c === 6) Object.defineProperty(o, k, { get: () => 'got' + step, enumerable: true, configurable: true });
          else if (c === 7) Object.defineProperty(o, k, { value: 'back' + step, writable: true, enumerable: true, configurable: true });
          else if (c === 8 && draw(4) === 0) Object.freeze(o);
          else if (c === 9) Object.setPrototypeOf(o, draw(2) ? null : { id: 'proto' });
          else if (c === 10) Object.defineProperty(o, k, { set: v => {}, enumerable: draw(2) === 0, configurable: true });
        } catch (e) {}
        for (const q of family) {
          for (const name of Object.keys(ref)) {
            const mine = Object[name](q), want = ref[name](q);
            if (show(mine) !== show(want)) bad.push([round, step, name, show(mine), show(want)].join(' / '));
            if (draw(6) === 0) {
              if (draw(2)) mine.push('more', step); else mine.unshift(step);
              kept.push([mine, show(mine)]);
            } else if (draw(6) === 0) kept.push([mine, show(mine)]);
          }
          if (written.has(q) && JSON.stringify(q) !== JSON.stringify(Object.fromEntries(ref.entries(q))))
            bad.push([round, step, 'json', JSON.stringify(q)].join(' / '));
        }
        if (kept.length > 200) kept.splice(0, draw(kept.length));
      }
      for (const [list, was] of kept) if (show(list) !== was) bad.push([round, 'kept', show(list), was].join(' / '));
    }
    bad.slice(0, 3).join('; ')
  )"),
            "");
}

// JSON.stringify's steps in script, the measure of the engine's: the
// logged reads of toJSON, of getters and of a proxy's traps, the calls of
// the replacer and of valueOf and toString come in the same order.
const char kJsonReference[] = R"(
globalThis.hex4 = c => '\\u' + c.toString(16).padStart(4, '0');
globalThis.quoteJson = s => {
  const short = { 8: '\\b', 9: '\\t', 10: '\\n', 12: '\\f', 13: '\\r', 34: '\\"', 92: '\\\\' };
  let r = '"';
  for (let i = 0; i < s.length; i++) {
    const c = s.charCodeAt(i);
    if (short[c] !== undefined) r += short[c];
    else if (c < 0x20) r += hex4(c);
    else if (c >= 0xd800 && c <= 0xdbff && i + 1 < s.length && (s.charCodeAt(i + 1) & 0xfc00) === 0xdc00) r += s[i] + s[++i];
    else if (c >= 0xd800 && c <= 0xdfff) r += hex4(c);
    else r += s[i];
  }
  return r + '"';
};
globalThis.branded = (v, proto) => { try { proto.valueOf.call(v); return true; } catch (e) { return false; } };
globalThis.stringifyRef = (value, replacer, space) => {
  let replacerFn, list;
  if (typeof replacer === 'function') replacerFn = replacer;
  else if (Array.isArray(replacer)) {
    list = [];
    const len = replacer.length;
    for (let i = 0; i < len; i++) {
      const v = replacer[i];
      let item;
      if (typeof v === 'string') item = v;
      else if (typeof v === 'number') item = String(v);
      else if (typeof v === 'object' && v !== null && (branded(v, String.prototype) || branded(v, Number.prototype))) item = String(v);
      if (item !== undefined && !list.includes(item)) list.push(item);
    }
  }
  if (typeof space === 'object' && space !== null) {
    if (branded(space, Number.prototype)) space = Number(space);
    else if (branded(space, String.prototype)) space = String(space);
  }
  const gap = typeof space === 'number' ? ' '.repeat(Math.min(10, Math.max(0, Math.trunc(space) || 0))) :
    typeof space === 'string' ? space.slice(0, 10) : '';
  const stack = [];
  const wrap = (open, close, parts, indent, stepback) => !parts.length ? open + close : !gap ? open + parts.join(',') + close :
    open + '\n' + indent + parts.join(',\n' + indent) + '\n' + stepback + close;
  const enter = v => { if (stack.includes(v)) throw new TypeError('cycle'); stack.push(v); };
  const property = (key, holder, indent) => {
    let value = holder[key];
    if ((typeof value === 'object' && value !== null) || typeof value === 'bigint') {
      const toJSON = value.toJSON;
      if (typeof toJSON === 'function') value = toJSON.call(value, key);
    }
    if (replacerFn) value = replacerFn.call(holder, key, value);
    if (typeof value === 'object' && value !== null) {
      if (branded(value, Number.prototype)) value = Number(value);
      else if (branded(value, String.prototype)) value = String(value);
      else if (branded(value, Boolean.prototype)) value = Boolean.prototype.valueOf.call(value);
      else if (branded(value, BigInt.prototype)) value = BigInt.prototype.valueOf.call(value);
    }
    if (value === null) return 'null';
    if (value === true || value === false) return String(value);
    if (typeof value === 'string') return quoteJson(value);
    if (typeof value === 'number') return isFinite(value) ? String(value) : 'null';
    if (typeof value === 'bigint') throw new TypeError('bigint');
    if (typeof value !== 'object') return undefined;
    enter(value);
    const inner = indent + gap, parts = [];
    if (Array.isArray(value)) {
      const len = value.length;
      for (let i = 0; i < len; i++) { const s = property(String(i), value, inner); parts.push(s === undefined ? 'null' : s); }
      stack.pop();
      return wrap('[', ']', parts, inner, indent);
    }
    const keys = list || Reflect.ownKeys(value).filter(k => typeof k === 'string' && Reflect.getOwnPropertyDescriptor(value, k)?.enumerable);
    for (const k of keys) { const s = property(k, value, inner); if (s !== undefined) parts.push(quoteJson(k) + ':' + (gap ? ' ' : '') + s); }
    stack.pop();
    return wrap('{', '}', parts, inner, indent);
  };
  return property('', { '': value }, '');
};
)";

TEST(BuiltinShortcuts, JsonStringifyWritesWhatItsStepsWrite) {
  Page p;
  p.run(kArrays);
  p.run(kJsonReference);
  // Seeded trees of plain objects and arrays (index and integer-like keys,
  // deleted keys, keys not enumerable, symbols, big objects), strings of
  // every character below 0x80, wide ones, surrogate pairs and lone
  // surrogates, numbers of every kind, boxed primitives, functions,
  // undefined and BigInt, Dates, toJSON of their own or inherited (some
  // shortening an array or deleting keys of their holder), getters that
  // delete keys still to come or add new ones, proxies with logged traps,
  // arrays shortened or with holes, cycles; with replacer functions that
  // log their keys and change or drop values, replacer lists (duplicates,
  // numbers, boxed strings) and indents of numbers and strings (beyond
  // ten, boxed): the text, or the error, against the steps in script.
  EXPECT_EQ(p.eval(R"(
    let bad = [], log = '';
    const names = ['id', 'name', 'x', 'caf\u00e9', '\u4e2d', 'a\u000bb"', '\ud800', '0', '7', '4294967294', '4294967295', '01', 'toJSON', ''];
    const text = () => {
      let s = '';
      for (let n = draw(12); n > 0; n--) {
        const r = draw(8);
        s += r === 0 ? String.fromCharCode(draw(2) ? draw(0x23) : draw(0x80)) : r === 1 ? String.fromCharCode(0xd800 + draw(0x800)) :
          r === 2 ? '\ud83d\ude00' : r === 3 ? String.fromCharCode(0x100 + draw(0xd700)) : r === 4 ? '\u00e9\u00ff' : 'word'.slice(draw(4));
      }
      return draw(3) === 0 ? s + 'tail'.repeat(draw(3)) : s;
    };
    const numbers = [0, -0, 1, -7, 2 ** 31, 2 ** 53, 1e21, 1e-7, 5e-324, 1.7976931348623157e308, NaN, Infinity, -Infinity, 0.1, 123.456];
    const number = () => draw(3) ? numbers[draw(numbers.length)] : (draw(2) ? -1 : 1) * draw(1 << 30) / (1 << 30) * 10 ** (draw(40) - 20);
    let made = [];
    const value = depth => {
      const r = draw(depth > 0 ? 22 : 12);
      if (r < 3) return text();
      if (r < 6) return number();
      if (r === 6) return [true, false, null, undefined][draw(4)];
      if (r === 7) return [new Number(draw(9)), new String(text()), new Boolean(draw(2)), () => 1, Symbol('s'), new Date(draw(1e12))][draw(6)];
      if (r === 8) return draw(20) === 0 ? 5n : null;
      if (r === 9) return made.length ? made[draw(made.length)] : null;
      if (r < 12) return 'plain';
      if (r < 16) return array(depth - 1);
      return object(depth - 1);
    };
    const array = depth => {
      const a = [];
      made.push(a);
      for (let n = draw(6); n > 0; n--) a.push(value(depth));
      const r = draw(10);
      if (r === 0) a.length += 2;
      else if (r === 1) a[a.length + 1] = 'after hole';
      else if (r === 2) a.extra = 'not written';
      else if (r === 3) a.push({ toJSON(k) { log += 'toJSON ' + typeof k + k + ' '; a.length = 0; return 'cut'; } });
      return a;
    };
    const object = depth => {
      const r = draw(10);
      const o = r === 0 ? Object.create({ inherited: 'no', toJSON: draw(2) ? undefined : function (k) { log += 'proto toJSON ' + k + ' '; return { from: k }; } }) :
        r === 1 ? Object.create(null) : {};
      made.push(o);
      const count = draw(12) === 0 ? 40 + draw(60) : draw(7);
      for (let i = 0; i < count; i++) {
        const k = count > 20 ? 'k' + draw(count) : names[draw(names.length)], c = draw(16);
        if (c === 0) delete o[names[draw(names.length)]];
        else if (c === 1) Object.defineProperty(o, k, { value: 'hidden', enumerable: false, configurable: true });
        else if (c === 2) Object.defineProperty(o, k, { get() { log += 'get ' + k + ' '; delete o[names[draw(names.length)]]; return 'got'; }, enumerable: true, configurable: true });
        else if (c === 3) Object.defineProperty(o, k, { get() { log += 'add ' + k + ' '; o['late' + i] = i; return i; }, enumerable: true, configurable: true });
        else if (c === 4) o[Symbol('s')] = 'symbol';
        else if (c === 5 && k !== 'toJSON') o.toJSON = function (key) { log += 'own toJSON ' + key + ' '; return draw(2) ? [key] : undefined; };
        else o[k] = value(depth);
      }
      if (draw(12) === 0) {
        return new Proxy(o, {
          ownKeys: t => { log += 'ownKeys '; return Reflect.ownKeys(t); },
          getOwnPropertyDescriptor: (t, k) => { log += 'desc ' + String(k) + ' '; return Reflect.getOwnPropertyDescriptor(t, k); },
          get: (t, k, rec) => { log += 'trap ' + String(k) + ' '; return Reflect.get(t, k, rec); },
        });
      }
      return o;
    };
    const replacers = [
      () => undefined, () => null,
      () => function (k, v) { log += 'r' + typeof k + k + (this === undefined ? 'u' : typeof this) + ' '; return typeof v === 'number' ? v + 1 : k === 'x' ? undefined : v; },
      () => function (k, v) { if (k === 'id' && this && typeof this === 'object') delete this.name; return v; },
      () => ['id', 'x', 'id', 7, new String('name'), new Number(0), {}, '4294967294', 'missing'],
      () => [],
    ];
    const spaces = [undefined, 2, 0, -1, 11, 3.7, '\t', '--', 'abcdefghijklmno', new Number(4), new String('ab'), true, null];
    const attempt = f => { try { return f(); } catch (e) { return 'threw ' + e.constructor.name; } };
    for (let round = 0; round < 3000; round++) {
      const rr = draw(replacers.length), sp = spaces[draw(spaces.length)], s0 = seed;
      const run = f => { seed = s0; made = []; log = ''; const v = value(4), r = replacers[rr](); return [attempt(() => f(v, r, sp)), log]; };
      const [mine, l1] = run(JSON.stringify), [want, l2] = run(stringifyRef);
      if (mine !== want || l1 !== l2) bad.push([round, mine, want, l1, l2].join(' / '));
    }
    bad.slice(0, 3).join('; ')
  )"),
            "");
}

TEST(BuiltinShortcuts, JsonStringifyCalledAgainInsideWritesWhatItsStepsWrite) {
  Page p;
  p.run(kArrays);
  p.run(kJsonReference);
  // Seeded values with thin runs of objects and arrays up to 60 deep,
  // objects met again (in and out of their own members), getters that
  // make new nested values, add members or throw, toJSON and replacers
  // that give back objects still open (a cycle) or not, proxies of
  // arrays whose length throws, revoked proxies; and toJSON, getters and
  // replacers that stringify again, with the same function, an object the
  // outer call is still writing: the text or the error and the order of
  // every call, inner texts included, against the steps in script.
  EXPECT_EQ(p.eval(R"(
    let bad = [], log = '', made = [], inner = 0, current;
    const attempt = f => { try { return String(f()); } catch (e) { return 'threw ' + e.constructor.name; } };
    const again = (tag, v) => {
      if (inner > 1 || draw(4)) return;
      inner++;
      const s = attempt(() => current(v, draw(2) ? null : (k, x) => { log += 'ir' + k + ' '; return x; }, draw(2) ? 1 : ''));
      inner--;
      log += tag + ':' + s + ' ';
    };
    const leaf = () => ['', 'a', 'b\n', '\u00e9', '\ud800', 0, -0, 1.5, NaN, 1e21, true, null, undefined,
                        new Number(3), new String('s'), () => 1, Symbol('s')][draw(17)];
    const value = depth => {
      const r = draw(depth > 0 ? 24 : 10);
      if (r < 7) return leaf();
      if (r === 7) return draw(30) === 0 ? 5n : null;
      if (r < 10) return made.length ? made[draw(made.length)] : null;
      if (r < 15) return array(depth - 1);
      if (r < 17) return run(depth - 1);
      return object(depth - 1);
    };
    const run = depth => {
      let v = value(depth);
      for (let n = draw(60); n > 0; n--) v = draw(2) ? [v] : draw(5) === 0 ? { ['k' + n]: v, other: n } : { c: v };
      return v;
    };
    const array = depth => {
      const a = [];
      made.push(a);
      for (let n = draw(6); n > 0; n--) a.push(value(depth));
      const r = draw(12);
      if (r === 0) a.push({ toJSON(k) { log += 'toJSON ' + k + ' '; again('tj', a); a.length = draw(3); return 'cut'; } });
      else if (r === 1) Object.defineProperty(a, a.length, { get() { log += 'aget '; again('ag', made[draw(made.length)]); return made[draw(made.length)]; }, enumerable: true, configurable: true });
      else if (r === 2) return new Proxy(a, { get: (t, k, rec) => { log += 'trap ' + String(k) + ' '; if (k === 'length' && draw(5) === 0) throw new RangeError('length'); return Reflect.get(t, k, rec); } });
      else if (r === 3 && draw(3) === 0) { const q = Proxy.revocable(a, {}); if (draw(2)) q.revoke(); return q.proxy; }
      return a;
    };
    const names = ['id', 'name', 'x', '0', '7', 'toJSON', '', 'a'];
    const object = depth => {
      const o = draw(8) === 0 ? Object.create({ toJSON(k) { log += 'proto toJSON ' + k + ' '; return draw(3) ? { from: k } : made[draw(made.length)]; } }) : {};
      made.push(o);
      for (let i = draw(7); i > 0; i--) {
        const k = names[draw(names.length)], c = draw(14);
        if (c === 0) Object.defineProperty(o, k, { get() { log += 'add ' + k + ' '; o['late' + i] = { deeper: [i, { more: i }] }; again('ad', o); return i; }, enumerable: true, configurable: true });
        else if (c === 1 && k !== 'toJSON') o.toJSON = function (key) { log += 'own toJSON ' + key + ' '; again('ot', this); return draw(2) ? [key, made[draw(made.length)]] : undefined; };
        else if (c === 2) Object.defineProperty(o, k, { get() { log += 'get ' + k + ' '; if (draw(3) === 0) throw new Error(k); return made[draw(made.length)]; }, enumerable: true, configurable: true });
        else if (c === 3) Object.defineProperty(o, k, { get() { log += 'new ' + k + ' '; return run(2); }, enumerable: true, configurable: true });
        else o[k] = value(depth);
      }
      return o;
    };
    const replacers = [
      () => undefined,
      () => function (k, v) { log += 'r' + k + ' '; if (draw(40) === 0) again('rp', this); return draw(50) === 0 ? made[draw(made.length)] : v; },
      () => ['id', 'x', 7, 'a', 'c', 'k3', 'other', 'deeper', 'more', 'missing'],
    ];
    const spaces = [undefined, 2, '\t', '\u4e2d-', 11];
    for (let round = 0; round < 1500; round++) {
      const rr = draw(replacers.length), sp = spaces[draw(spaces.length)], s0 = seed;
      const pass = f => { seed = s0; made = []; log = ''; current = f; const v = draw(4) ? value(5) : run(4), r = replacers[rr]();
        return [attempt(() => f(v, r, sp)), log]; };
      const [mine, l1] = pass(JSON.stringify), [want, l2] = pass(stringifyRef);
      if (mine !== want || l1 !== l2) bad.push([round, mine, want, l1, l2].join(' / '));
    }
    bad.slice(0, 3).join('; ')
  )"),
            "");
}

// JSON.parse's walk of the reviver in script, the measure of the engine's.
const char kReviverReference[] = R"(
globalThis.parseRef = (text, reviver) => {
  const walk = (holder, name) => {
    const val = holder[name];
    if (typeof val === 'object' && val !== null) {
      const keys = Array.isArray(val) ? Array.from({ length: val.length }, (_, i) => String(i)) : Object.keys(val);
      for (const k of keys) {
        const v = walk(val, k);
        if (v === undefined) Reflect.deleteProperty(val, k);
        else Reflect.defineProperty(val, k, { value: v, writable: true, enumerable: true, configurable: true });
      }
    }
    return reviver.call(holder, name, val);
  };
  return walk({ '': JSON.parse(text) }, '');
};
)";

TEST(BuiltinShortcuts, JsonParseReviverWalksAsItsStepsWalk) {
  Page p;
  p.run(kArrays);
  p.run(kReviverReference);
  // Seeded texts (and thin runs of objects and arrays up to 80 deep) with
  // revivers that log each key, value and holder, drop numbers, delete or
  // add members not yet walked, shorten arrays, put getters (some that
  // throw) and proxies with logged traps where the walk is still to go,
  // freeze their holder so that members cannot be replaced, and throw: the
  // value made, or the error, and every call, against the steps in script.
  EXPECT_EQ(p.eval(R"(
    let bad = [], log = '';
    const leaf = () => ['null', 'true', '1.5', '"s\\n"', '-0', '"\u00e9"', '12'][draw(7)];
    const text = d => {
      const k = draw(10);
      if (d > 6 || k < 3) return leaf();
      if (k < 6) { const a = []; for (let n = draw(5); n--;) a.push(text(d + 1)); return '[' + a.join(',') + ']'; }
      const o = [];
      for (let n = draw(6); n--;) o.push('"' + ['a', 'b', '0', '1', '__proto__', 'x y'][draw(6)] + draw(3) + '":' + text(d + 1));
      return '{' + o.join(',') + '}';
    };
    const run = n => { let open = '', close = '';
      for (let i = 0; i < n; i++) { if (draw(2)) { open += '[1,'; close = ']' + close; } else { open += '{"k":'; close = '}' + close; } }
      return open + text(3) + close; };
    const show = v => { try { return JSON.stringify(v); } catch (e) { return 'unshowable'; } };
    const other = holder => { const ks = Object.keys(holder); return ks.length ? ks[draw(ks.length)] : 'g'; };
    const revivers = [
      function (k, v) { log += k + (Array.isArray(this) ? 'A' : typeof this) + show(v) + ' '; return v; },
      function (k, v) { log += k + ' '; return typeof v === 'number' ? undefined : v; },
      function (k, v) { log += k + ' ';
        if (this && typeof this === 'object') { if (draw(3) === 0) delete this[other(this)]; if (draw(4) === 0) this['n' + draw(3)] = { fresh: [draw(9), { z: 1 }] }; }
        return v; },
      function (k, v) { log += k + ' ';
        if (Array.isArray(this) && draw(3) === 0) this.length = draw(3);
        if (draw(5) === 0 && this && typeof this === 'object') this[other(this)] = [[draw(5)]];
        return draw(6) === 0 ? [k] : v; },
      function (k, v) { log += k + ' '; if (draw(60) === 0) throw new Error(k); return v; },
      function (k, v) { log += k + ' ';
        if (this && typeof this === 'object' && draw(6) === 0) {
          const kk = other(this);
          try { Object.defineProperty(this, kk, { get() { log += 'get' + kk + ' '; if (draw(9) === 0) throw new RangeError(kk); return { viaGetter: 1 }; }, configurable: draw(3) > 0, enumerable: true }); }
          catch (e) { log += 'nodef '; }
        }
        if (draw(8) === 0 && this && typeof this === 'object') Object.freeze(this);
        return v; },
      function (k, v) { log += k + ' ';
        if (this && typeof this === 'object' && draw(5) === 0) this[other(this)] = new Proxy(draw(2) ? { p: [1], q: 2 } : [3, [4]], {
          get(t, kk, r) { log += 'trap ' + String(kk) + ' '; return Reflect.get(t, kk, r); },
          ownKeys(t) { log += 'keys '; return Reflect.ownKeys(t); },
          getOwnPropertyDescriptor(t, kk) { log += 'desc ' + String(kk) + ' '; return Reflect.getOwnPropertyDescriptor(t, kk); },
          deleteProperty(t, kk) { log += 'delete ' + String(kk) + ' '; return Reflect.deleteProperty(t, kk); },
          defineProperty(t, kk, d) { log += 'define ' + String(kk) + ' '; return Reflect.defineProperty(t, kk, d); } });
        return typeof v === 'number' && draw(2) ? undefined : v; },
    ];
    for (let round = 0; round < 3000; round++) {
      const t = draw(6) === 0 ? run(draw(80)) : text(0), rv = revivers[draw(revivers.length)], s0 = seed;
      const pass = f => { seed = s0; log = ''; let r; try { r = show(f(t, rv)); } catch (e) { r = 'threw ' + e.constructor.name + ' ' + e.message; } return [r, log]; };
      const [mine, l1] = pass(JSON.parse), [want, l2] = pass(parseRef);
      if (mine !== want || l1 !== l2) bad.push([round, t, mine, want, l1, l2].join(' / '));
    }
    bad.slice(0, 3).join('; ')
  )"),
            "");
}

TEST(BuiltinShortcuts, JsonStringifyQuotesEveryCharacterAtEveryPlaceOfABlock) {
  Page p;
  p.run(kJsonReference);
  // Strings of every length up to 40 of one-byte and two-byte
  // characters with one character to escape or not (the ends of the
  // ranges escaped, quote, backslash, lone and paired surrogates, the
  // widest one-byte characters) at every place, alone, as keys and after a
  // two-byte string, so that one-byte text is widened on the way out:
  // against the quoting in script.
  EXPECT_EQ(p.eval(R"(
    let bad = [];
    const specials = ['\0', '\b', '\t', '\n', '\v', '\f', '\r', '\x1f', ' ', '"', '\\', '/', '\x7f', '\xff', '\u0100',
      '\ud7ff', '\ud800', '\udbff', '\udc00', '\udfff', '\ue000', '\ud83d\ude00', '\ude00\ud83d'];
    for (const wide of [false, true]) {
      for (let n = 0; n <= 40; n++) {
        const base = (wide ? '\u4e2dab\u00e9cdefghijklmn' : 'abcdefghijklmnop').repeat(3).slice(0, n);
        for (let at = 0; at <= n; at++) {
          for (const c of specials) {
            const s = base.slice(0, at) + c + base.slice(at);
            const mine = [JSON.stringify(s), JSON.stringify({ [s]: 1 }), JSON.stringify(['\u0100', s])];
            const want = [quoteJson(s), '{' + quoteJson(s) + ':1}', '["\u0100",' + quoteJson(s) + ']'];
            if (mine.join() !== want.join()) bad.push(JSON.stringify([wide, n, at, c]));
          }
        }
      }
    }
    bad.slice(0, 3).join('; ')
  )"),
            "");
}

TEST(BuiltinShortcuts, JsonStringifyGrowsItsTextAtEveryEscape) {
  Page p;
  p.run(kArrays);
  p.run(kJsonReference);
  // Seeded strings up to a few thousand characters, from all plain to all
  // escapes (one of six characters each), in runs of seeded lengths and
  // after seeded text already written, so that the text must grow at any
  // escape and at any place of a 16-character block; with numbers of
  // every width and words between them, one-byte and two-byte, as values
  // and keys: against the quoting in script.
  EXPECT_EQ(p.eval(R"(
    let bad = [];
    const escapes = ['\x01', '\x1f', '\v', '\b', '"', '\\', '\n'];
    const piece = wide => { const r = draw(4);
      if (r === 0) return escapes[draw(escapes.length)].repeat(1 + draw(40));
      if (r === 1 && wide) return '\u4e2d\ud83d\ude00'.slice(0, 1 + draw(3));
      return 'abcdefghijklmnopqrstuvwxyz0123456789'.repeat(3).slice(draw(30), 31 + draw(70)); };
    const numbers = [0, -1, 7, -2147483648, 2147483647, 1e21, -1.2345678901234567e-308, 5e-324, 0.1, NaN];
    for (let round = 0; round < 400; round++) {
      const wide = draw(4) === 0;
      let s = '';
      for (let n = draw(60); n > 0; n--) s += piece(wide);
      const before = 'x'.repeat(draw(300)), num = numbers[draw(numbers.length)];
      const mine = JSON.stringify([before, s, num, { [s]: num, k: true }, null]);
      const want = '[' + quoteJson(before) + ',' + quoteJson(s) + ',' + (isFinite(num) ? String(num) : 'null') +
        ',{' + quoteJson(s) + ':' + (isFinite(num) ? String(num) : 'null') + ',"k":true},null]';
      if (mine !== want) bad.push(round + ' ' + JSON.stringify(s).slice(0, 80));
    }
    bad.slice(0, 3).join('; ')
  )"),
            "");
}

TEST(BuiltinShortcuts, JsonStringifyReadsMembersWhereverTheirLayoutMovesThem) {
  Page p;
  p.run(kArrays);
  p.run(kJsonReference);
  // Seeded objects whose getters, toJSON and replacer change the layout
  // of an object being written: members still to come deleted and given
  // again (so that they move to its end, with new values), most members
  // deleted (so that the layout is packed again), members made getters
  // or plain values, new members put first; integer-like keys among
  // them: the text and the order of every call against the steps in
  // script.
  EXPECT_EQ(p.eval(R"(
    let bad = [], log = '';
    const names = ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', '0', '12', 'caf\u00e9', '\u4e2d'];
    const change = o => {
      const r = draw(5), k = names[draw(names.length)];
      if (r === 0) { const v = o[k]; delete o[k]; o[k] = v === undefined ? 'new' : [v]; log += 'moved ' + k + ' '; }
      else if (r === 1) { for (const q of Object.keys(o)) if (draw(4)) delete o[q]; log += 'packed '; }
      else if (r === 2) Object.defineProperty(o, k, { get() { log += 'late get ' + k + ' '; return k; }, enumerable: true, configurable: true });
      else if (r === 3) Object.defineProperty(o, k, { value: { v: k }, writable: true, enumerable: draw(2) === 0, configurable: true });
      else o[k] = draw(100);
    };
    const object = depth => {
      const o = {};
      for (let n = draw(12); n > 0; n--) {
        const k = names[draw(names.length)], c = draw(6);
        if (c === 0) Object.defineProperty(o, k, { get() { log += 'get ' + k + ' '; change(o); return draw(9); }, enumerable: true, configurable: true });
        else if (c === 1 && depth > 0) o[k] = object(depth - 1);
        else if (c === 2) o[k] = { toJSON(key) { log += 'toJSON ' + key + ' '; change(o); return key; } };
        else o[k] = draw(2) ? 'v' + draw(99) : draw(1000) / 8;
      }
      return o;
    };
    const replacers = [undefined, function (k, v) { log += 'r ' + k + ' '; if (this && typeof this === 'object' && draw(6) === 0) change(this); return v; }];
    for (let round = 0; round < 3000; round++) {
      const rr = replacers[draw(2)], sp = draw(3) === 0 ? 1 : undefined, s0 = seed;
      const pass = f => { seed = s0; log = ''; const v = object(3); let r;
        try { r = f(v, rr, sp); } catch (e) { r = 'threw ' + e.constructor.name; } return [r, log]; };
      const [mine, l1] = pass(JSON.stringify), [want, l2] = pass(stringifyRef);
      if (mine !== want || l1 !== l2) bad.push([round, mine, want, l1, l2].join(' / '));
    }
    bad.slice(0, 3).join('; ')
  )"),
            "");
}

TEST(BuiltinShortcuts, ObjectAssignSetsAsItsStepsWould) {
  Page p;
  p.run(kArrays);
  // Seeded sources of string and symbol keys, getters that change the
  // source or the target, onto targets with values, read-only values and
  // logged setters of their own or on their prototype chain (Object.prototype
  // included), frozen or not extensible, arrays and functions: against
  // setting each own enumerable property in script, in strict mode.
  EXPECT_EQ(p.eval(R"(
    'use strict';
    let bad = [], log = '';
    const symbols = [Symbol('a'), Symbol.iterator];
    const keys = ['id', 'name', 'x', 'caf\u00e9', symbols[0], symbols[1]];
    const ref = (t, ...sources) => {
      for (const src of sources) {
        if (src === null || src === undefined) continue;
        const o = Object(src);
        for (const k of Reflect.ownKeys(o)) {
          const d = Reflect.getOwnPropertyDescriptor(o, k);
          if (d !== undefined && d.enumerable) t[k] = o[k];
        }
      }
      return t;
    };
    const show = o => typeof o !== 'object' && typeof o !== 'function' ? String(o) : Reflect.ownKeys(o).map(k => {
      const d = Reflect.getOwnPropertyDescriptor(o, k);
      return String(k) + (d.writable ? 'w' : '') + (d.enumerable ? 'e' : '') + '=' + ('value' in d ? label(d.value) : 'accessor');
    }).join(' ');
    const attempt = f => { try { return show(f()); } catch (e) { return 'threw ' + e.constructor.name; } };
    const make = round => {
      seed = 9000 + round;
      // now and then a name Object.prototype has
      const pick = () => draw(20) === 0 ? 'constructor' : keys[draw(keys.length)];
      const proto = draw(3) === 0 ? Object.create(Object.prototype, { [pick()]: { set(v) { log += 'proto set '; }, configurable: true } }) : draw(5) === 0 ? null : Object.prototype;
      const t = draw(6) === 0 ? [] : draw(8) === 0 ? function () {} : Object.create(proto);
      for (let i = draw(5); i > 0; i--) {
        const k = pick(), r = draw(4);
        if (r === 0) Object.defineProperty(t, k, { value: 'fixed', writable: false, enumerable: true, configurable: true });
        else if (r === 1) Object.defineProperty(t, k, { set(v) { log += 'own set ' + String(k) + ' '; }, enumerable: true, configurable: true });
        else Reflect.set(t, k, 'had');
      }
      const r = draw(8);
      if (r === 0) Object.freeze(t); else if (r === 1) Object.preventExtensions(t);
      const sources = Array.from({ length: 1 + draw(3) }, () => {
        if (draw(8) === 0) return [null, undefined, 'ab', 5][draw(4)];
        const o = {};
        for (let i = draw(6); i > 0; i--) {
          const k = pick(), r = draw(16);
          if (r === 0) Object.defineProperty(o, k, { get() { delete o[pick()]; t['late'] = 1; return 'got'; }, enumerable: true, configurable: true });
          else if (r === 1) Object.defineProperty(o, k, { value: 'hidden', enumerable: false, configurable: true });
          else Reflect.set(o, k, draw(3) ? i : { id: i });
        }
        return o;
      });
      return [t, sources];
    };
    for (let round = 0; round < 2500; round++) {
      const hook = round % 7 === 0 ? pickHook(round) : null;
      log = '';
      const [t1, s1] = make(round), mine = attempt(() => Object.assign(t1, ...s1)), l1 = log;
      log = '';
      const [t2, s2] = make(round), want = attempt(() => ref(t2, ...s2)), l2 = log;
      if (hook) delete Object.prototype[hook];
      if (mine !== want || l1 !== l2 || show(t1) !== show(t2)) bad.push([round, mine, want, l1, l2, show(t1), show(t2)].join(' / '));
    }
    function pickHook(round) {
      const k = keys[round % 4];
      Object.defineProperty(Object.prototype, k, { set(v) { log += 'object set '; }, configurable: true });
      return k;
    }
    bad.slice(0, 3).join('; ')
  )"),
            "");
}

TEST(BuiltinShortcuts, SetMethodsAnswerAsTheirArgumentsMethodsWould) {
  Page p;
  p.run(R"(
    globalThis.ops = ['union', 'intersection', 'difference', 'symmetricDifference', 'isSubsetOf', 'isSupersetOf', 'isDisjointFrom'];
    // forEach lists a result without its iterator, which a case replaces
    globalThis.list = r => { const out = []; r.forEach(k => out.push(k)); return out.join('.'); };
    globalThis.all = (a, b) => ops.map(op => { const r = a[op](b); return typeof r === 'boolean' ? r : list(r); }).join(' ');
    globalThis.range = (from, to) => Array.from({ length: to - from }, (_, i) => from + i);
  )");
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"all(new Set([1, 2, 3]), new Set([2, 3, 4]))", "1.2.3.4 2.3 1 1.4 false false false"},
      {"all(new Set([1, 2, 3]), new Map([[3, 'x'], [4, 'y']]))", "1.2.3.4 3 1.2 1.2.4 false false false"},
      // -0 finds 0, NaN finds NaN, strings and objects by identity
      {"var o = {}; all(new Set([0, NaN, 'a', o]), new Set([-0, NaN, 'a', {}]))",
       "0.NaN.a.[object Object].[object Object] 0.NaN.a [object Object] [object Object].[object Object] false false "
       "false"},
      // a has of its own, or on a subclass, is called
      {"var s = new Set([2, 3]); s.has = k => k === 1; all(new Set([1, 2]), s)", "1.2.3 1 2 1.3 false false false"},
      {"class Odd extends Set { has(k) { return k % 2 === 1; } } all(new Set([1, 2, 3]), new Odd([5, 6, 7, 8]))",
       "1.2.3.5.6.7.8 1.3 2 1.2.3.5.6.7.8 false false false"},
      // keys of its own, or the Set iterator's next replaced
      {"var s = new Set([7]); s.keys = () => [8, 9].values(); all(new Set([7, 8]), s)",
       "7.8.9 8 7 7.9 false false false"},
      {"var it = Object.getPrototypeOf(new Set().values()), next = it.next;"
       "it.next = function () { const r = next.call(this); if (!r.done) r.value *= 10; return r; };"
       "try { all(new Set([1, 10, 20, 30]), new Set([1, 2, 3])) } finally { it.next = next; }",
       "1.10.20.30 10.20.30 1 1 false true false"},
      // an iterator keys hands over already started, and kept: it ends
      {"var kept, b = new Set(range(0, 40)); b.keys = () => { kept = Set.prototype.values.call(b); kept.next(); return kept; };"
       "[new Set([0, 39]).union(b).size, kept.next().done].join()",
       "40,true"},
      // the walk over this stops where the answer is known, the iterator
      // of the argument is closed when it stops early
      {"var calls = 0, b = new Set(range(0, 100)); b.has = function (k) { calls++; return Set.prototype.has.call(this, k); };"
       "[new Set(range(0, 50).concat([500])).isSubsetOf(b), calls].join()",
       "false,51"},
      {"var closes = 0, it = Object.getPrototypeOf(new Set().values()); it.return = function () { closes++; return {}; };"
       "try { [new Set([1]).isSupersetOf(new Set([1, 2, 3])), new Set(range(0, 9)).isDisjointFrom(new Set([5])), closes].join() }"
       "finally { delete it.return; }",
       "false,false,1"},
      // large sets agree with a walk in script
      {"var a = new Set(range(0, 3000)), b = new Set(range(1500, 4500).concat([-1, 0.5]));"
       "[a.union(b).size, a.intersection(b).size, a.difference(b).size, a.symmetricDifference(b).size,"
       " a.isSubsetOf(a.union(b)), a.union(b).isSupersetOf(b), a.isDisjointFrom(new Set(range(3000, 9000)))].join()",
       "4502,1500,1500,3002,true,true,true"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.expr), c.want) << c.expr;
}

TEST(BuiltinShortcuts, IteratorFromStepsTheWrappedIteratorAsItsNextWould) {
  Page p;
  p.run(R"(
    globalThis.counter = n => {
      let i = 0;
      return { next() { return i < n ? { value: i++, done: false } : { done: true, value: 'end' }; } };
    };
  )");
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"Iterator.from(counter(5)).map(x => x * 2).filter(x => x !== 4).toArray().join()",
       "0,2,6,8"},
      // next is called on the wrapped object, once a step
      {"var seen = [], o = { i: 0, next() { seen.push(this === o); return { value: this.i++, done: this.i > 3 }; } };"
       "[Iterator.from(o).reduce((a, b) => a + b, 0), seen.join()].join(' ')",
       "3 true,true,true,true"},
      // a result that is not an object is refused
      {"try { Iterator.from({ next: () => 1 }).map(x => x).next(); 'no' } catch (e) { e.constructor.name }",
       "TypeError"},
      // done and value are read as properties, getters included
      {"var reads = []; var r = { get done() { reads.push('done'); return false; }, get value() { reads.push('value'); return 7; } };"
       "[Iterator.from({ next: () => r }).take(1).toArray().join(), reads.join()].join(' ')",
       "7 done,value"},
      // the wrapper's next replaced is called instead
      {"var w = Iterator.from({ next: () => ({ value: 1, done: false }) }), proto = Object.getPrototypeOf(w), next = proto.next;"
       "proto.next = function () { return { value: 'mine', done: false }; };"
       "try { Iterator.from({ next: () => ({ value: 1, done: false }) }).take(2).toArray().join() } finally { proto.next = next; }",
       "mine,mine"},
      // the wrapper's own next, called by hand, hands over the result itself
      {"var res = { value: 3, done: false }; Iterator.from({ next: () => res }).next() === res", "true"},
      {"var n = 0; Iterator.from({ next: () => ({ value: n, done: n++ === 2 }), return() { return {}; } }).some(x => x === 1) + ' ' + n",
       "true 2"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.expr), c.want) << c.expr;
}

TEST(BuiltinShortcuts, ArrayFromAndSpreadOfAMapOrSetGiveWhatItsIteratorWould) {
  Page p;
  p.run("globalThis.range = (from, to) => Array.from({ length: to - from }, (_, i) => from + i);");
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      // keys, values and entries, -0 read as 0, NaN and objects as they are
      {"var s = new Set([1, 'a', -0, NaN]); "
       "[Array.from(s), [...s], [0, ...s, 9]].map(a => a.map(String).join()).join(' ')",
       "1,a,0,NaN 1,a,0,NaN 0,1,a,0,NaN,9"},
      {"var o = {}, m = new Map([[1, 'x'], ['k', o]]); "
       "[Array.from(m).map(e => e.join(':')).join(), [...m.keys()].join(), Array.from(m.values())[1] === o, "
       "[...m.entries()].length].join(' ')",
       "1:x,k:[object Object] 1,k true 2"},
      {"var s = new Set(['x']); "
       "[Array.from(s.entries()).map(e => e.join(':')).join(), [...s.keys()].join()].join(' ')",
       "x:x x"},
      // an iterator already started, then changed: the rest as its next would give it, and it ends
      {"var s = new Set(range(0, 6)), it = s.values(); it.next(); it.next(); s.delete(2); s.delete(4); "
       "s.add(9); [[...it].join(), it.next().done, [...it].length].join(' ')",
       "3,5,9 true 0"},
      {"var m = new Map([[1, 'a'], [2, 'b'], [3, 'c']]), it = m.entries(); it.next(); m.delete(1); "
       "m.delete(2); m.set(4, 'd'); Array.from(it).map(e => e.join(':')).join()",
       "3:c,4:d"},
      {"var s = new Set([1, 2]), it = s.values(); it.next(); it.next(); it.next(); s.add(3); Array.from(it).length",
       "0"},
      // the key an iterator stands at deleted, the set cleared and filled again
      {"var s = new Set([1, 2, 3]), it = s.keys(); it.next(); s.delete(1); s.clear(); s.add(7); s.add(8); "
       "[...it].join()",
       "7,8"},
      // Symbol.iterator of the instance or the prototype replaced
      {"var s = new Set([1, 2]); s[Symbol.iterator] = function* () { yield 'mine'; }; "
       "Array.from(s).join() + ' ' + [...s].join()",
       "mine mine"},
      {"var p = Set.prototype, own = p[Symbol.iterator]; p[Symbol.iterator] = p.entries; "
       "try { Array.from(new Set([1, 2])).map(e => e.join(':')).join() + ' ' + [...new Set([3])].join('|') "
       "} finally { p[Symbol.iterator] = own; "
       "}",
       "1:1,2:2 3,3"},
      {"var other = new Set(['o']), s = new Set([1]); s[Symbol.iterator] = () => other.values(); "
       "Array.from(s).join() + [...s].join()",
       "oo"},
      {"var s = new Set([1]); s[Symbol.iterator] = Map.prototype.entries; try { Array.from(s); "
       "'no' } catch (e) { e.constructor.name }",
       "TypeError"},
      // the iterators' next replaced, read through a getter, or another kind's
      {"var ip = Object.getPrototypeOf(new Set().values()), next = ip.next; "
       "ip.next = function () { var r = next.call(this); if (!r.done) r.value += 10; return r; }; "
       "try { Array.from(new Set([1, 2])).join() + ' ' + [...new Set([3])].join() } finally { ip.next = next; "
       "}",
       "11,12 13"},
      {"var ip = Object.getPrototypeOf(new Map().keys()), next = ip.next, reads = 0; "
       "Object.defineProperty(ip, 'next', { get() { reads++; return next; }, configurable: true }); "
       "try { [Array.from(new Map([[1, 2], [3, 4]])).join(';'), [...new Map([[5, 6]]).keys()].join(), "
       "reads].join(' ') } finally { Object.defineProperty(ip, 'next', { value: next, writable: true, "
       "configurable: true }); "
       "}",
       "1,2;3,4 5 2"},
      {"var mp = Object.getPrototypeOf(new Map().entries()), next = mp.next; "
       "mp.next = Object.getPrototypeOf(new Set().values()).next; try { Array.from(new Map([[1, 2]])); "
       "'no' } catch (e) { e.constructor.name } finally { mp.next = next; }",
       "TypeError"},
      // the array made by another constructor, or one that cannot take the values
      {"function C() { return [7, 8, 9]; } var r = Array.from.call(C, new Set([1, 2])); r.join() + ' ' + r.length",
       "1,2 2"},
      {"function D() { this.d = 1; } var r = Array.from.call(D, new Set([1, 2])); "
       "[r instanceof D, r[0], r[1], r.length, Array.isArray(r)].join()",
       "true,1,2,2,false"},
      {"class A extends Array {} var r = A.from(new Set([1, 2])); [r instanceof A, r.join(), r.length].join()",
       "true,1,2,2"},
      {"function F() { return Object.freeze([]); } try { Array.from.call(F, new Set([1])); "
       "'no' } catch (e) { e.constructor.name }",
       "TypeError"},
      {"var kept; function L() { kept = []; Object.defineProperty(kept, 'length', { writable: false }); "
       "return kept; } try { Array.from.call(L, new Set([1])); "
       "'no' } catch (e) { [e.constructor.name, kept.length, 0 in kept].join() }",
       "TypeError,0,false"},
      {"var kept; function G() { kept = [5]; kept.length = 3; return kept; "
       "} var r = Array.from.call(G, new Set([1, 2])); [r === kept, r.join(), r.length].join()",
       "true,1,2,2"},
      {"function E() { return []; "
       "} Array.from.call(E, new Set()).length + ' ' + Array.from.call(E, new Set([1, 2])).join()",
       "0 1,2"},
      // spread after holes, into calls, and twice
      {"var s = new Set([1, 2]), a = [, ...s], b = [...s, ...s]; "
       "[a.length, 0 in a, a.join(), b.join(), Math.max(...s), String.prototype.concat.call('', ...new "
       "Map([[1, 2]]).keys())].join(' ')",
       "3 false ,1,2 1,2,1,2 2 1"},
      // a mapping function that changes the set: stepped as it goes
      {"var s = new Set([1, 2, 3]); Array.from(s, (x, i) => { if (x === 1) { s.delete(2); s.add(4); "
       "} return x * 10 + i; }).join()",
       "10,31,42"},
      // large sets, with keys deleted first
      {"var s = new Set(range(0, 5000)); for (var i = 0; i < 5000; i += 2) s.delete(i); "
       "var a = Array.from(s), b = [...s]; "
       "[a.length, a.every((x, i) => x === 2 * i + 1), b.length, b[2499]].join()",
       "2500,true,2500,4999"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.expr), c.want) << c.expr;
}

// subarray, slice, map and filter of a typed array make their result with
// the species constructor: the class's own when nothing was changed, and
// whatever a page put in its place on the way there.
TEST(BuiltinShortcuts, SubarraysViewWhatTheConstructorWouldFromTheBufferAndOffset) {
  Page p;
  // Seeded views of every class at seeded offsets of their buffers, cut
  // from every kind of start and end, against the view the class's
  // constructor makes from the same buffer, offset and length: the same
  // bytes (a write through one shows in the other), offset, length and
  // prototype.
  EXPECT_EQ(p.eval(R"(
    let seed = 5, bad = [];
    const rnd = n => Math.floor((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296 * n);
    const classes = [Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array, Int32Array,
                     Uint32Array, Float32Array, Float64Array, BigInt64Array, BigUint64Array];
    const clip = (v, len, dflt) => {
      if (v === undefined) return dflt;
      const r = Math.trunc(Number(v)) || 0;
      return r < 0 ? Math.max(len + r, 0) : Math.min(r, len);
    };
    for (let round = 0; round < 300; round++) {
      const C = classes[rnd(classes.length)], size = C.BYTES_PER_ELEMENT;
      const buffer = new ArrayBuffer(size * (rnd(40) + 1)), at = rnd(buffer.byteLength / size + 1);
      const a = rnd(3) ? new C(buffer, at * size) : new C(buffer, at * size, rnd(buffer.byteLength / size - at + 1));
      const len = a.length, ends = [undefined, 0, rnd(len + 2), -rnd(len + 2), 1e20, -1e20, NaN, '3', 2.7, -0];
      const s = ends[rnd(ends.length)], e = ends[rnd(ends.length)];
      const r = a.subarray(s, e), start = clip(s, len, 0), count = Math.max(clip(e, len, len) - start, 0);
      const want = new C(buffer, a.byteOffset + start * size, count);
      const got = [r.constructor.name, r.length, r.byteOffset, r.buffer === buffer, Object.getPrototypeOf(r) === C.prototype];
      const model = [C.name, want.length, want.byteOffset, true, true];
      if (count > 0) {
        const one = C.name.startsWith('Big') ? 77n : 77;
        r[count - 1] = one;
        got.push(want[count - 1] === one);
        model.push(true);
      }
      if (got.join() !== model.join()) bad.push([C.name, at, len, s, e, got].join(' '));
    }
    bad.slice(0, 5).join('; ')
  )"),
            "");
  // A buffer detached before the call, or by converting the start or the
  // end, leaves nothing to view: the constructor throws, and so does
  // subarray. One detached after the call empties its views, the ones cut
  // from views too.
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"var b = new ArrayBuffer(8), a = new Uint8Array(b, 2); b.transfer(); a.subarray(0)", "TypeError"},
      {"var b = new ArrayBuffer(8), a = new Int16Array(b); a.subarray({ valueOf() { b.transfer(); return 1; } })",
       "TypeError"},
      {"var b = new ArrayBuffer(8), a = new Float32Array(b); a.subarray(0, { valueOf() { b.transfer(); return 1; } })",
       "TypeError"},
      {"var b = new ArrayBuffer(16), a = new Uint16Array(b, 6, 3), r = a.subarray(1, 2);"
       "[r.byteOffset, r.length, a.subarray(-1).byteOffset, a.subarray(5).byteOffset].join()",
       "8,1,10,12"},
      {"var b = new ArrayBuffer(8), v = new Uint8Array(b, 2).subarray(1), w = v.subarray(2); b.transfer();"
       "[v.length, v.byteOffset, v.byteLength, w.length, w.byteOffset].join()",
       "0,0,0,0,0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(p.eval(std::string("try { ") + c.expr + " } catch (e) { e.constructor.name }"), c.want) << c.expr;
  }
  // Seeded views of every class, of subclasses too, with one of the reads
  // on the way to the species changed before the call or while its start
  // is converted: an own constructor, the prototype's constructor replaced,
  // made a getter or deleted and put back (in another place of its
  // layout), the class's own species, the base class's species getter
  // replaced, made a value or deleted and put back, another prototype, the
  // buffer detached. Each result against what the species steps give,
  // worked out in script after the call.
  EXPECT_EQ(p.eval(R"({
    let seed = 11, bad = [];
    const rnd = n => Math.floor((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 65536) % n;
    const classes = [Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array, Int32Array,
                     Uint32Array, Float32Array, Float64Array, BigInt64Array, BigUint64Array];
    const subs = classes.map(C => class extends C {});
    const TA = Object.getPrototypeOf(Int8Array), base = Object.getOwnPropertyDescriptor(TA, Symbol.species);
    const other = () => rnd(4) ? classes[rnd(classes.length)] : subs[rnd(subs.length)];
    const clip = (v, len, dflt) => {
      if (v === undefined) return dflt;
      const r = Math.trunc(Number(v)) || 0;
      return r < 0 ? Math.max(len + r, 0) : Math.min(r, len);
    };
    const run = f => { try { return f(); } catch (e) { return e; } };
    const show = (r, S, b) => r instanceof Error ? r.constructor.name
        : [!!S && Object.getPrototypeOf(r) === S.prototype, r.length, r.byteOffset, r.buffer === b].join();
    const species = (a, C) => {
      const c = a.constructor;
      if (c === undefined) return C;
      if (Object(c) !== c) throw new TypeError();
      const s = c[Symbol.species];
      return s == null ? C : s;
    };
    for (let round = 0; round < 400; round++) {
      const k = rnd(classes.length), C = classes[k], size = C.BYTES_PER_ELEMENT;
      const buffer = new ArrayBuffer(size * 8 * (rnd(6) + 1)), at = rnd(buffer.byteLength / size + 1);
      const a = new (rnd(4) ? C : subs[k])(buffer, at * size), len = a.length, off = a.byteOffset;
      const D = other(), change = rnd(11);
      let undo = () => {};
      const make = () => {
        if (change === 1) { a.constructor = D; undo = () => delete a.constructor; }
        if (change === 2) { C.prototype.constructor = D; undo = () => { C.prototype.constructor = C; }; }
        if (change === 3) {
          Object.defineProperty(C.prototype, 'constructor', { get: () => D, configurable: true });
          undo = () => Object.defineProperty(C.prototype, 'constructor', { value: C, writable: true, configurable: true });
        }
        if (change === 4) { delete C.prototype.constructor; C.prototype.constructor = C; }
        if (change === 5) {
          Object.defineProperty(C, Symbol.species, { value: D, configurable: true });
          undo = () => delete C[Symbol.species];
        }
        if (change === 6 || change === 7) {
          Object.defineProperty(TA, Symbol.species, change === 6 ? { get: () => D, configurable: true } : { value: D, configurable: true });
          undo = () => Object.defineProperty(TA, Symbol.species, base);
        }
        if (change === 8) { delete TA[Symbol.species]; Object.defineProperty(TA, Symbol.species, base); }
        if (change === 9) { Object.setPrototypeOf(a, classes[rnd(classes.length)].prototype); }
        if (change === 10) buffer.transfer();
      };
      const inside = rnd(3) === 0, ends = [undefined, 0, rnd(len + 2), -rnd(len + 2), 1e20, -1e20, NaN, '3', 2.7, -0];
      const s = ends[rnd(ends.length)], e = ends[rnd(ends.length)];
      if (!inside) make();
      const r = run(() => a.subarray(inside ? { valueOf() { make(); return s === undefined ? 0 : s; } } : s, e));
      const start = clip(inside && s === undefined ? 0 : s, len, 0), count = Math.max(clip(e, len, len) - start, 0);
      let S;
      const w = run(() => { S = species(a, C); return new S(buffer, off + start * size, count); });
      if (show(r, S, buffer) !== show(w, S, buffer))
        bad.push([round, C.name, change, inside, s, e, show(r, S, buffer), show(w, S, buffer)].join(' '));
      undo();
    }
    bad.slice(0, 5).join('; ')
  })"),
            "");
}

// A view cut from an array takes the empty layout of its class's
// prototype, whatever the array itself holds: seeded arrays of every
// class with own properties added, deleted again (which leaves the array
// a layout of its own), made not extensible, or cut from an earlier view,
// give views with no property but their elements, extensible, whose own
// later properties show on neither the array nor its other views.
TEST(BuiltinShortcuts, SubarraysHoldNoneOfTheirArraysOwnProperties) {
  Page p;
  EXPECT_EQ(p.eval(R"(
    let seed = 23, bad = [];
    const rnd = n => Math.floor((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 65536) % n;
    const classes = [Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array, Int32Array,
                     Uint32Array, Float32Array, Float64Array, BigInt64Array, BigUint64Array];
    const indices = n => Array.from({ length: n }, (_, i) => String(i)).join();
    for (let round = 0; round < 300; round++) {
      const C = classes[rnd(classes.length)];
      let a = new C(rnd(24) + 1);
      const history = rnd(6), names = [];
      if (history === 5) a = a.subarray(rnd(a.length));
      for (let k = 0, n = history === 0 || history === 5 ? 0 : rnd(3) + 1; k < n; k++) {
        a['x' + k] = k;
        names.push('x' + k);
      }
      if (history === 2) for (const k of names.splice(0)) delete a[k];
      if (history === 3) delete a[names.shift()];
      if (history === 4) Object.preventExtensions(a);
      const before = Object.getOwnPropertyNames(a).join();
      const len = a.length, s = rnd(len + 1), e = rnd(len + 2);
      const r = a.subarray(s, e), r2 = a.subarray(e, s), count = Math.max(Math.min(e, len) - s, 0);
      const got = [Object.getOwnPropertyNames(r).join(), Object.isExtensible(r), Object.getPrototypeOf(r) === C.prototype];
      const model = [indices(count), true, true];
      r.later = 1;
      got.push(Object.getOwnPropertyNames(a).join() === before, 'later' in r2, Object.getOwnPropertyNames(r).pop());
      model.push(true, false, 'later');
      if (got.join() !== model.join()) bad.push([C.name, history, len, s, e, got].join(' '));
    }
    bad.slice(0, 5).join('; ')
  )"),
            "");
}

// The local fields of the instant t (ms) as the engine defines them from
// the C library's zone: the offset of t's second, in whole minutes, added
// to t; year, month, day, hours, minutes, seconds, milliseconds, weekday
// and the offset as getTimezoneOffset gives it.
std::string local_fields(int64_t t) {
  time_t second = static_cast<time_t>(t / 1000);
  std::tm tm{};
  localtime_r(&second, &tm);
  const int64_t minutes = tm.tm_gmtoff / 60, local = t + minutes * 60000;
  time_t shifted = static_cast<time_t>((local - (((local % 1000) + 1000) % 1000)) / 1000);
  gmtime_r(&shifted, &tm);
  return std::to_string(tm.tm_year + 1900LL) + "," + std::to_string(tm.tm_mon) + "," + std::to_string(tm.tm_mday) +
         "," + std::to_string(tm.tm_hour) + "," + std::to_string(tm.tm_min) + "," + std::to_string(tm.tm_sec) + "," +
         std::to_string((local % 1000 + 1000) % 1000) + "," + std::to_string(tm.tm_wday) + "," +
         std::to_string(-minutes);
}

void use_zone(const char* zone) {
  setenv("TZ", zone, 1);
  tzset();
}

TEST(BuiltinShortcuts, DateGettersAnswerAsTheZonesLocalTime) {
  // Seeded instants (half hours around the year's changes of offset,
  // random ones over the whole range, instants before 1970 and at its
  // edges) in zones with summer time, half-hour offsets and offsets of
  // historic seconds, read through every local getter of each date in turn
  // and of two dates alternately, against the C library's local time.
  // The zone is changed under the same realm, whose dates must then
  // answer for the new one.
  Page p;
  uint64_t seed = 3;
  auto draw = [&seed](int64_t n) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int64_t>((seed >> 17) % static_cast<uint64_t>(n));
  };
  std::vector<int64_t> times = {0, -1, 999, -999, -1000, -86400001, 8640000000000000, -8640000000000000};
  // half hours over two days around each change of 2024 in these zones, in order
  for (int64_t day : {1710028800000, 1730592000000, 1711843200000, 1729987200000, 1712448000000, 1728172800000}) {
    for (int64_t t = day - 86400000; t < day + 86400000; t += 1800000) times.push_back(t + draw(2) * 1799999);
  }
  for (int i = 0; i < 40; i++) times.push_back(1710000000000 + draw(400) * 3600000 - 1);
  for (int i = 0; i < 40; i++) times.push_back(draw(2 * 8640000000000000) - 8640000000000000);
  for (int i = 0; i < 20; i++) times.push_back(-draw(4000000000000) - draw(1000));
  std::string list;
  for (int64_t t : times) list += std::to_string(t) + ",";
  p.run("globalThis.times = [" + list +
        "];"
        "globalThis.fields = d => [d.getFullYear(), d.getMonth(), d.getDate(), d.getHours(), d.getMinutes(),"
        "  d.getSeconds(), d.getMilliseconds(), d.getDay(), d.getTimezoneOffset()].join();"
        "globalThis.dates = times.map(t => new Date(t));"
        "globalThis.alternate = i => { const d = dates[i], e = dates[(i + 1) % dates.length], a = [], b = [];"
        "  for (const get of ['getFullYear', 'getMonth', 'getDate', 'getHours', 'getMinutes', 'getSeconds',"
        "    'getMilliseconds', 'getDay', 'getTimezoneOffset']) { a.push(d[get]()); b.push(e[get]()); }"
        "  return a.join() + ' ' + b.join(); };");
  for (const char* zone : {"America/New_York", "Australia/Lord_Howe", "Asia/Kolkata", "Europe/Dublin", "UTC"}) {
    use_zone(zone);
    for (size_t i = 0; i < times.size(); i++) {
      const std::string want = local_fields(times[i]);
      EXPECT_EQ(p.eval("fields(dates[" + std::to_string(i) + "])"), want) << zone << " " << times[i];
      EXPECT_EQ(p.eval("alternate(" + std::to_string(i) + ")"),
                want + " " + local_fields(times[(i + 1) % times.size()]))
          << zone << " " << times[i];
    }
  }
  unsetenv("TZ");
  tzset();
}

TEST(BuiltinShortcuts, TypedArrayResultsComeFromTheSpeciesConstructor) {
  Page p;
  p.run("globalThis.made = a => [a.subarray(1), a.slice(1), a.map(x => x), a.filter(() => true)]"
        ".map(r => r.constructor.name + ':' + r.join('.')).join(' ');");
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"made(new Uint8Array([1, 2, 3]))", "Uint8Array:2.3 Uint8Array:2.3 Uint8Array:1.2.3 Uint8Array:1.2.3"},
      // subarray views the same bytes through the other class; the others copy the values
      {"var a = new Float32Array([1, 2]); a.constructor = Int32Array; made(a)",
       "Int32Array:1073741824 Int32Array:2 Int32Array:1.2 Int32Array:1.2"},
      {"class Mine extends Uint8Array {} made(new Mine([4, 5]))", "Mine:5 Mine:5 Mine:4.5 Mine:4.5"},
      {"var d = Object.getOwnPropertyDescriptor(Int8Array.prototype, 'constructor');"
       "Object.defineProperty(Int8Array.prototype, 'constructor', { get() { return Uint8Array; }, configurable: true });"
       "try { made(new Int8Array([7, -8])) } finally { Object.defineProperty(Int8Array.prototype, 'constructor', d) }",
       "Uint8Array:248 Uint8Array:248 Uint8Array:7.248 Uint8Array:7.248"},
      {"Object.defineProperty(Uint32Array, Symbol.species, { value: Int32Array, configurable: true });"
       "try { made(new Uint32Array([1, 4294967295])) } finally { delete Uint32Array[Symbol.species] }",
       "Int32Array:-1 Int32Array:-1 Int32Array:1.-1 Int32Array:1.-1"},
      {"var TA = Object.getPrototypeOf(Int8Array), d = Object.getOwnPropertyDescriptor(TA, Symbol.species);"
       "Object.defineProperty(TA, Symbol.species, { get() { return Uint8ClampedArray; }, configurable: true });"
       "try { made(new Int8Array([3, -100])) } finally { Object.defineProperty(TA, Symbol.species, d) }",
       "Uint8ClampedArray:156 Uint8ClampedArray:0 Uint8ClampedArray:3.0 Uint8ClampedArray:3.0"},
      {"var TA = Object.getPrototypeOf(Int8Array), d = Object.getOwnPropertyDescriptor(TA, Symbol.species);"
       "var size = Object.getOwnPropertyDescriptor(Map.prototype, 'size').get;"
       "Object.defineProperty(TA, Symbol.species, { get: size, configurable: true });"
       "try { made(new Int8Array([1])) } catch (e) { e.constructor.name } finally { Object.defineProperty(TA, Symbol.species, d) }",
       "TypeError"},
      {"var a = new Uint16Array([1, 2]); Object.setPrototypeOf(a, Int16Array.prototype); made(a)",
       "Int16Array:2 Int16Array:2 Int16Array:1.2 Int16Array:1.2"},
      {"var d = Object.getOwnPropertyDescriptor(Float64Array.prototype, 'constructor');"
       "delete Float64Array.prototype.constructor; try { made(new Float64Array([1])) } catch (e) { e.constructor.name }"
       " finally { Object.defineProperty(Float64Array.prototype, 'constructor', d) }",
       "TypeError"},
      {"var a = new Int16Array([5, 6]), b = a.subarray(1); b[0] = 9; [a.join(), b.buffer === a.buffer, "
       "b.byteOffset, made(a)].join()",
       "5,9,true,2,Int16Array:9 Int16Array:9 Int16Array:5.9 Int16Array:5.9"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.expr), c.want) << c.expr;
}

// An object pattern with a rest, from a seed: static, numeric, string and
// computed names (symbols, an object whose toString is logged), defaults,
// nested patterns with rests of their own, 33 to 40 names; declared,
// bound as parameters (with a default source), assigned to variables and
// to members, in for-of heads. Each runs twice over each source: plain
// objects, getters that delete and hide later keys, keys not enumerable,
// inherited or named __proto__, no prototype, arrays, strings and other
// primitives, a proxy whose ownKeys reports a key it lacks, null and
// undefined. The engine answers as a model of the steps in script does
// (keys, values and descriptors of the rest, and the log of getters,
// traps, key conversions and defaults, in order).
const char kRestModel[] = R"js(
let seed = SEED;
const rnd = n => (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0, (seed >>> 12) % n);
const pick = a => a[rnd(a.length)];
let L = [];
const s1 = Symbol('s1'), s2 = Symbol('s2');
const many = () => { const o = {}; for (let i = 0; i < 45; i++) o['k' + i] = i; return o; };
const sources = {
  plain: () => ({ a: 1, b: 2, id: 3, 'x y': 4, 0: 5, 1: 6, '00': 7, c: 8, [s1]: 9, [s2]: 10, 2.5: 11 }),
  record: () => ({ id: 7, name: 'item', score: 30, tag: 'w' }),
  getters: () => ({ get a() { L.push('get a'); return 1; }, b: 2,
                    get c() { L.push('get c'); delete this.d; Object.defineProperty(this, 'e', { enumerable: false }); return 3; },
                    d: 4, e: 5, get [s1]() { L.push('get s1'); return 6; } }),
  hidden: () => { const o = { a: 1, c: 3 }; Object.defineProperty(o, 'b', { value: 2, enumerable: false });
                  Object.defineProperty(o, s1, { value: 4, enumerable: false }); o[s2] = 5; return o; },
  inherited: () => { const o = Object.create({ a: 'up', z: 'up' }); o.b = 2; o.id = 3; return o; },
  nullproto: () => { const o = Object.create(null); o.id = 1; o.b = 2; o['1'] = 3; return o; },
  protokey: () => { const o = { a: 1 }; Object.defineProperty(o, '__proto__', { value: 9, enumerable: true, configurable: true, writable: true }); return o; },
  array: () => { const a = [10, 20, 30]; a.a = 1; return a; },
  string: () => 'abc',
  number: () => 5,
  boolean: () => true,
  symbol: () => s1,
  many,
  proxy: () => new Proxy({ a: 1, b: 2, id: 3, c: 4, [s1]: 5 }, {
    ownKeys(t) { L.push('ownKeys'); return ['c', s1, 'ghost', 'a', 'b', 'id']; },
    getOwnPropertyDescriptor(t, k) { L.push('gopd ' + String(k)); return Reflect.getOwnPropertyDescriptor(t, k); },
    get(t, k, r) { L.push('get ' + String(k)); return Reflect.get(t, k, r); } }),
  null: () => null,
  undefined: () => undefined,
};
const sourceNames = Object.keys(sources);
const staticKeys = [['a', 'a'], ['b', 'b'], ['id', 'id'], ["'x y'", 'x y'], ['0', '0'], ["'1'", '1'], ['2.5', '2.5'],
                    ["'00'", '00'], ['__proto__', '__proto__'], ['length', 'length'], ['c', 'c'], ['name', 'name']];
const keyObj = { toString() { L.push('toString'); return 'b'; } };
const computedValues = ['a', 1, s1, keyObj, 2.5, 'ghost', s2];
globalThis.K = i => { L.push('key ' + i); return computedValues[i]; };
globalThis.D = k => { L.push('default ' + k); return 'd' + k; };
let names = 0;
// a pattern: properties (key, target name, default, nested pattern) then maybe a rest
function pattern(depth, rest) {
  const props = [];
  if (rnd(20) === 0) {
    for (let i = 0, n = 33 + rnd(8); i < n; i++) props.push({ src: 'k' + i, key: () => 'k' + i, v: 'v' + names++ });
  } else {
    const computed = rnd(4) === 0;
    for (let i = 0, n = rnd(6); i < n; i++) {
      const p = { v: 'v' + names++ };
      if (computed && rnd(2)) { const j = rnd(computedValues.length); p.src = '[K(' + j + ')]';
        p.key = () => { const k = K(j); return typeof k === 'symbol' ? k : String(k); }; }
      else { const [s, k] = pick(staticKeys); p.src = s; p.key = () => k; }
      if (rnd(4) === 0) p.dflt = true;
      if (depth < 1 && rnd(6) === 0) p.nested = pattern(depth + 1, rnd(2) === 0);
      props.push(p);
    }
  }
  return { props, rest: rest ? 'r' + names++ : null };
}
function text(pat, assign) {
  const t = v => assign ? 'out.' + v : v;
  const parts = pat.props.map(p => p.src + ': ' + (p.nested ? text(p.nested, assign) : t(p.v)) +
                                    (p.dflt ? ' = D(' + JSON.stringify(p.v) + ')' : ''));
  if (pat.rest) parts.push('...' + t(pat.rest));
  return '{ ' + parts.join(', ') + ' }';
}
function vars(pat, out) {
  for (const p of pat.props) p.nested ? vars(p.nested, out) : out.push(p.v);
  if (pat.rest) out.push(pat.rest);
  return out;
}
// the model: the steps of the destructuring spelled out
function model(pat, value, out) {
  if (value === null || value === undefined) throw new TypeError('no object');
  const from = Object(value), left = [];
  for (const p of pat.props) {
    const k = p.key();
    left.push(k);
    let v = from[k];
    if (v === undefined && p.dflt) v = D(p.v);
    if (p.nested) model(p.nested, v, out); else out[p.v] = v;
  }
  if (pat.rest) {
    const r = {};
    for (const k of Reflect.ownKeys(from)) {
      if (left.includes(k)) continue;
      const d = Object.getOwnPropertyDescriptor(from, k);
      if (d && d.enumerable) Object.defineProperty(r, k, { value: from[k], writable: true, enumerable: true, configurable: true });
    }
    out[pat.rest] = r;
  }
}
const show = v => {
  if (v === null || typeof v !== 'object') return typeof v === 'symbol' ? String(v) : JSON.stringify(v) + ':' + typeof v;
  const keys = Reflect.ownKeys(v);
  return (Object.getPrototypeOf(v) === Object.prototype ? '{' : 'odd{') + keys.map(k => {
    const d = Object.getOwnPropertyDescriptor(v, k);
    return String(k) + (d.writable && d.enumerable && d.configurable ? '=' : '~') + show(d.value);
  }).join(',') + '}';
};
const forms = ['const', 'let', 'param', 'paramDefault', 'assign', 'assignVars', 'forOf', 'arrow'];
function code(form, pat) {
  const vs = vars(pat, []), ret = 'return [' + vs.map(v => (form === 'assign' ? 'out.' : '') + v).join(', ') + '];';
  switch (form) {
    case 'const': case 'let': return form + ' ' + text(pat) + ' = src; ' + ret;
    case 'param': return 'return (function (' + text(pat) + ') { ' + ret + ' })(src);';
    case 'paramDefault': return 'return (function (' + text(pat) + ' = src) { ' + ret + ' })(undefined);';
    case 'arrow': return 'return (' + text(pat) + ') => [' + vs.join(', ') + '];';
    case 'assign': return 'const out = {}; (' + text(pat, true) + ' = src); ' + ret;
    // with no names, a bare `let;` would read a variable called let
    case 'assignVars': return (vs.length ? 'let ' + vs.join(', ') + '; ' : '') + '(' + text(pat) + ' = src); ' + ret;
    case 'forOf': return 'for (const ' + text(pat) + ' of [src]) { ' + ret + ' }';
  }
}
const bad = [];
let cases = 0;
for (let n = 0; n < COUNT && bad.length < 5; n++) {
  const pat = pattern(0, rnd(8) !== 0), form = pick(forms), body = code(form, pat);
  let f = new Function('src', body);
  if (form === 'arrow') { const g = f; f = src => g()(src); }
  // each source twice, so that copies met again take what was held
  for (let round = 0; round < 2; round++) for (const sn of sourceNames) {
    if (rnd(3) && sn !== 'plain' && sn !== 'record') continue;
    cases++;
    let got, want;
    L = [];
    try { got = show(f(sources[sn]())); } catch (e) { got = 'throws ' + e.constructor.name; }
    got += ' | ' + L.join(';');
    L = [];
    const out = {};
    try { model(pat, sources[sn](), out); want = show(vars(pat, []).map(v => out[v])); } catch (e) { want = 'throws ' + e.constructor.name; }
    want += ' | ' + L.join(';');
    if (got !== want) bad.push(sn + ' ' + body + '\n   got  ' + got + '\n   want ' + want);
  }
}
// a source of no object throws as a pattern without a rest does
for (const v of [null, undefined]) {
  let m1, m2;
  try { const { a, ...r } = v; } catch (e) { m1 = e.constructor.name + ': ' + e.message; }
  try { const { a } = v; } catch (e) { m2 = e.constructor.name + ': ' + e.message; }
  if (m1 !== m2 || !m1.startsWith('TypeError')) bad.push(m1 + ' / ' + m2);
}
return bad.length ? bad.join('\n') : cases > 1000 ? 'ok' : 'only ' + cases + ' cases';
)js";

TEST(BuiltinShortcuts, ObjectRestsLeaveOutTheirNamesAsTheStepsDo) {
  for (int seed : {5, 77, 1234}) {
    Page p;
    EXPECT_EQ(p.eval("(() => { const SEED = " + std::to_string(seed) + ", COUNT = 400;" + kRestModel + "})()"), "ok")
        << "seed " << seed;
  }
}

// Copies (spreads, rests, Object.assign) and listings (Object.keys, values,
// entries) of seeded sources, each made again and again from one of a few
// dozen recipes so that the copies and listings the engine keeps for
// layouts it met are taken: 1 to 40 keys of strings, index-like strings
// (indexes past 2^31 among them, and near misses such as '01', '-1',
// '4294967295'), symbols and __proto__, added in any order, values,
// hidden or read-only ones, logged getters, getters that throw, that
// delete a later key or add one and hide the first, deletions; on plain
// objects, objects without a prototype or inheriting enumerable keys,
// arrays, String objects, frozen or sealed ones, logging proxies of them,
// primitive strings, null and undefined; assigned onto empty targets,
// targets of the same keys, with a logged setter of their own or
// inherited, a read-only key, not extensible or frozen. The engine
// answers as the steps in script do: the keys, descriptors and values
// made, the log of getters, setters and traps in order, the error thrown
// and what an assignment's target holds when one is.
const char kCopyModel[] = R"js(
seed = SEED;
const bad = [];
let log = [];
const say = s => { log.push(s); };
const K = k => typeof k === 'symbol' ? k.toString() : k;
const symbols = [Symbol('a'), Symbol('b'), Symbol.iterator];
const names = ['id', 'name', 'x', 'score', 'tag', 'k', 'constructor', '__proto__', '0', '7', '12', '4294967294',
  '4294967295', '-1', '01', '1.5', 'caf\u00e9', symbols[0], symbols[1], symbols[2]];
const bases = ['object', 'object', 'null', 'inherits', 'array', 'string', 'frozen', 'sealed', 'text', 'nothing'];
// A recipe: the keys of a source in the order they are added, with what
// each is, and the object they are put on; made again for each copy.
const recipe = () => {
  const plain = draw(3) !== 0, n = 1 + (draw(4) ? draw(8) : draw(40)), keys = [];
  for (let i = 0; i < n; i++) {
    const k = draw(3) ? names[draw(plain && draw(4) ? 7 : names.length)] : 'p' + draw(60);
    const what = plain ? 'value' : ['value', 'value', 'value', 'hidden', 'readonly', 'getter', 'throws', 'deletes', 'adds', 'delete'][draw(10)];
    keys.push([k, what]);
  }
  const base = plain ? 'object' : bases[draw(bases.length)];
  return { keys, base, proxy: !plain && draw(4) === 0 };
};
const make = (r, round) => {
  if (r.base === 'text') return round % 3 ? 'x\u00e9' + round % 7 : 'ab'.repeat(30) + 'c\u00e9' + round;
  if (r.base === 'nothing') return round % 2 ? null : undefined;
  let o = r.base === 'null' ? Object.create(null) : r.base === 'inherits' ? Object.create({ inherited: 1, id: 'up' }) :
    r.base === 'array' ? [round, 'a'] : r.base === 'string' ? new String('st') : {};
  r.keys.forEach(([k, what], i) => {
    const v = draw(4) ? round * 100 + i : draw(2) ? 'v' + i : { id: i };
    const d = Reflect.getOwnPropertyDescriptor(o, k);
    if (d && !d.configurable) return;
    if (what === 'value') { if (!Reflect.set(o, k, v)) define(o, k, v); }
    else if (what === 'hidden') Object.defineProperty(o, k, { value: v, writable: true, enumerable: false, configurable: true });
    else if (what === 'readonly') Object.defineProperty(o, k, { value: v, writable: false, enumerable: true, configurable: true });
    else if (what === 'getter') Object.defineProperty(o, k, { get() { say('getter ' + K(k)); return v; }, enumerable: true, configurable: true });
    else if (what === 'throws') Object.defineProperty(o, k, { get() { say('throw ' + K(k)); throw new RangeError(K(k)); }, enumerable: true, configurable: true });
    else if (what === 'deletes') Object.defineProperty(o, k, { get() { const g = r.keys[(i + 1) % r.keys.length][0]; say('delete ' + K(g)); delete o[g]; return v; }, enumerable: true, configurable: true });
    else if (what === 'adds') Object.defineProperty(o, k, { get() { say('add'); o['new' + i] = v; Object.defineProperty(o, r.keys[0][0], { enumerable: false }); return v; }, enumerable: true, configurable: true });
    else delete o[k];
  });
  if (r.base === 'frozen') Object.freeze(o);
  if (r.base === 'sealed') Object.seal(o);
  if (!r.proxy) return o;
  return new Proxy(o, {
    ownKeys(t) { say('ownKeys'); return Reflect.ownKeys(t); },
    getOwnPropertyDescriptor(t, k) { say('describe ' + K(k)); return Reflect.getOwnPropertyDescriptor(t, k); },
    get(t, k, rc) { say('get ' + K(k)); return Reflect.get(t, k, rc); },
  });
};
const copy = copySteps;
const listed = (o, kind) => {
  if (o === null || o === undefined) throw new TypeError('not an object');
  o = Object(o);
  const out = [];
  for (const k of Reflect.ownKeys(o)) {
    if (typeof k !== 'string') continue;
    const d = Reflect.getOwnPropertyDescriptor(o, k);
    if (d === undefined || !d.enumerable) continue;
    out.push(kind === 'keys' ? k : kind === 'values' ? o[k] : [k, o[k]]);
  }
  return out;
};
const show = o => typeof o !== 'object' ? String(o) : Array.isArray(o) && !Object.hasOwn(o, 'extra') ?
  '[' + o.map(show).join(',') + ']' + (Object.getPrototypeOf(o) === Array.prototype && Object.isExtensible(o) ? '' : ' odd') :
  (Object.getPrototypeOf(o) === Object.prototype ? '' : 'proto ') + (Object.isExtensible(o) ? '' : 'fixed ') + Reflect.ownKeys(o).map(k => {
    const d = Reflect.getOwnPropertyDescriptor(o, k);
    return K(k) + (d.writable ? 'w' : '') + (d.enumerable ? 'e' : '') + (d.configurable ? 'c' : '') + '=' + ('value' in d ? label(d.value) : 'accessor');
  }).join(' ');
// targets of an assignment: empty, with values, a logged setter of its own
// or inherited, a read-only value, not extensible, frozen
const targets = [
  () => ({}),
  () => ({ id: 'was', score: 1 }),
  () => ({ id: 'was' }),
  () => Object.defineProperty({}, 'name', { set(v) { say('set name ' + label(v)); }, enumerable: true, configurable: true }),
  () => Object.create({ set x(v) { say('set x ' + label(v)); } }),
  () => Object.defineProperty({}, 'tag', { value: 'fixed', writable: false, enumerable: true, configurable: true }),
  () => Object.preventExtensions({ id: 'only' }),
  () => Object.freeze({ k: 1 }),
  () => Object.create(null),
];
const ops = [
  ['spread', (o, r, mine) => mine ? ({ ...o }) : copy({}, o, [], false)],
  ['spread within', (o, r, mine) => mine ? ({ pre: r, ...o, id: r, [symbols[1]]: r }) : define(define(copy(define({}, 'pre', r), o, [], false), 'id', r), symbols[1], r)],
  ['spread twice', (o, r, mine) => mine ? ({ ...o, extra: r, ...o }) : copy(define(copy({}, o, [], false), 'extra', r), o, [], false)],
  ['rest', (o, r, mine) => {
    if (mine) { const { id, [symbols[0]]: s, ...rest } = o; return [label(id), label(s), show(rest)].join(' '); }
    if (o === null || o === undefined) throw new TypeError('not an object');
    const id = o.id, s = o[symbols[0]];
    return [label(id), label(s), show(copy({}, o, ['id', symbols[0]], false))].join(' ');
  }],
  ['rest whole', (o, r, mine) => {
    if (mine) { const { ...rest } = o; return rest; }
    if (o === null || o === undefined) throw new TypeError('not an object');
    return copy({}, o, [], false);
  }],
  ['assign', (o, r, mine) => {
    const t = targets[r % targets.length]();
    try {
      if (mine) Object.assign(t, o, { extra: r }); else copy(copy(t, o, [], true), { extra: r }, [], true);
    } catch (e) { return 'threw ' + e.constructor.name + (e instanceof RangeError ? ' ' + e.message : '') + ' leaving ' + show(t); }
    return t;
  }],
  // onto targets of one layout, the last not extensible
  ['assign again', (o, r, mine) => [{ id: 'was' }, { id: 'was' }, Object.preventExtensions({ id: 'only' })].map(t => {
    try {
      if (mine) Object.assign(t, o); else copy(t, o, [], true);
    } catch (e) { return 'threw ' + e.constructor.name + (e instanceof RangeError ? ' ' + e.message : '') + ' leaving ' + show(t); }
    return show(t);
  }).join(' then ')],
  ['keys', (o, r, mine) => mine ? Object.keys(o) : listed(o, 'keys')],
  ['values', (o, r, mine) => mine ? Object.values(o) : listed(o, 'values')],
  ['entries', (o, r, mine) => mine ? Object.entries(o) : listed(o, 'entries')],
];
// the messages of the getters' own errors name their keys
const attempt = f => { try { return show(f()); } catch (e) { return 'threw ' + e.constructor.name + (e instanceof RangeError ? ' ' + e.message : ''); } };
// every kind of source among them
const recipes = Array.from({ length: 40 }, recipe).concat(bases.map(base => ({ ...recipe(), base })));
for (let round = 0; round < ROUNDS; round++) {
  // each recipe is copied again and again, so that the copies the engine
  // holds for layouts it met are taken
  const r = recipes[draw(recipes.length)], [name, op] = ops[draw(ops.length)], s = seed;
  log = [];
  const mine = attempt(() => op(make(r, round), round, true)), l1 = log.join(',');
  seed = s;
  log = [];
  const want = attempt(() => op(make(r, round), round, false)), l2 = log.join(',');
  if (mine !== want || l1 !== l2) bad.push([name, mine, want, l1, l2].join(' / '));
}
return bad.length + ' ' + bad.slice(0, 3).join('; ');
)js";

TEST(BuiltinShortcuts, CopiesAndListingsTakeTheStepsOfAModelInOrder) {
  for (int seed : {5, 77, 1234}) {
    Page p;
    p.run(kArrays);
    // strict, as the model's settings throw where Object.assign does
    EXPECT_EQ(p.eval("(() => { 'use strict'; const SEED = " + std::to_string(seed) + ", ROUNDS = 4000;" + kCopyModel + "})()"),
              "0 ")
        << "seed " << seed;
  }
}

// Families of sources built alike, of one key to past what a held copy
// takes and past a thousand keys (plain, class instances of two
// prototypes, of another prototype or none, JSON.parse's, with a key
// deleted, frozen, sealed; some with hidden, read-only or getter keys),
// copied again and again by spreads (alone, after keys of the literal's
// own, two in a row, of a spread's result), rests that leave out static
// names or the source's first one or two keys, and Object.assign onto
// seeded targets (empty, with keys of the same names, setters of their
// own or inherited, read-only keys, not extensible, a class instance),
// in turn, so that the layouts a copy reaches are met alive, among the
// dead ones kept, and not at all; against the steps of the copies in
// script, for keys, descriptors, Object.keys and Object.values. The
// result and the source are then changed apart (a key added, deleted,
// made read-only or set), which neither may see in the other.
const char kManyKeysCopyModel[] = R"js(
seed = SEED;
const bad = [];
let log = [];
const say = s => { log.push(s); };
const K = k => typeof k === 'symbol' ? k.toString() : k;
const symbols = [Symbol('a'), Symbol('b'), Symbol.iterator];
// a pool of names: many plain ones, a few the rests name, an index, symbols
const pool = Array.from({ length: 300 }, (_, i) => 'k' + i).concat(['id', 'constructor', '__proto__', '7', ...symbols]);
const pick = () => draw(8) ? pool[draw(300)] : pool[300 + draw(pool.length - 300)];
// sizes from one key to past what a held copy takes and beyond a thousand
const size = () => [1 + draw(6), 10 + draw(20), 40 + draw(40), 100 + draw(200), 900 + draw(300)][draw(draw(4) ? 4 : 5)];
const bases = ['plain', 'plain', 'plain', 'plain', 'plain', 'class', 'class', 'proto', 'null', 'json', 'deleted', 'frozen', 'sealed'];
class Rec { constructor(f, round) { fill(this, f, round); } }
class Other extends Rec {}
// A family of sources built alike: keys in the order they are added, what
// each is (mostly plain values: others send the copy the general way)
const family = () => {
  const n = size(), keys = [], plain = draw(4) !== 0;
  for (let i = 0; i < n; i++) {
    const what = plain ? 'value' : ['value', 'value', 'value', 'value', 'hidden', 'readonly', 'getter'][draw(7)];
    keys.push([pick(), what]);
  }
  return { keys, base: bases[draw(bases.length)], cls: draw(2) ? Rec : Other };
};
const fill = (o, f, round) => {
  f.keys.forEach(([k, what], i) => {
    const v = draw(3) ? round * 10000 + i : draw(2) ? 'v' + i : { id: i };
    const d = Reflect.getOwnPropertyDescriptor(o, k);
    if (d && !d.configurable) return;
    if (what === 'value') define(o, k, v);
    else if (what === 'hidden') Object.defineProperty(o, k, { value: v, writable: true, enumerable: false, configurable: true });
    else if (what === 'readonly') Object.defineProperty(o, k, { value: v, writable: false, enumerable: true, configurable: true });
    else Object.defineProperty(o, k, { get() { say('get ' + K(k)); return v; }, enumerable: true, configurable: true });
  });
};
const make = (f, round) => {
  if (f.base === 'class') return new f.cls(f, round);
  const o = f.base === 'proto' ? Object.create({ up: 1, k1: 'up' }) : f.base === 'null' ? Object.create(null) : {};
  fill(o, f, round);
  if (f.base === 'json') {
    const j = JSON.parse(JSON.stringify(o));
    for (const k of Object.keys(j)) if (!Object.hasOwn(o, k)) delete j[k];
    return j;
  }
  if (f.base === 'deleted') { const ks = Reflect.ownKeys(o); delete o[ks[draw(ks.length)]]; }
  if (f.base === 'frozen') Object.freeze(o);
  if (f.base === 'sealed') Object.seal(o);
  return o;
};
const copy = copySteps;
const show = o => (Object.getPrototypeOf(o) === Object.prototype ? '' : Object.getPrototypeOf(o) === null ? 'null ' : 'proto ') +
  (Object.isExtensible(o) ? '' : 'fixed ') + Reflect.ownKeys(o).map(k => {
    const d = Reflect.getOwnPropertyDescriptor(o, k);
    return K(k) + (d.writable ? 'w' : '') + (d.enumerable ? 'e' : '') + (d.configurable ? 'c' : '') + '=' + ('value' in d ? label(d.value) : 'accessor');
  }).join(' ') + ' keys ' + Object.keys(o).join(',') + ' values ' + Object.values(o).map(label).join(',');
// targets of an assignment: empty, with keys of the pool, a logged setter
// of its own or inherited for one, a read-only one, not extensible
const targets = [
  () => ({}),
  () => ({}),
  () => ({ k1: 'was', id: 'was' }),
  () => { const t = {}; for (let i = 0; i < 40; i++) t['k' + (i * 7)] = i; return t; },
  () => Object.defineProperty({}, 'k3', { set(v) { say('set k3 ' + label(v)); }, enumerable: true, configurable: true }),
  () => Object.create({ set k5(v) { say('set k5 ' + label(v)); } }),
  () => new Rec({ keys: [] }, 0),
  () => Object.defineProperty({}, 'k2', { value: 'fixed', writable: false, enumerable: true, configurable: true }),
  () => Object.preventExtensions({ k1: 'only' }),
];
const attempt = f => { try { return f(); } catch (e) { return 'threw ' + e.constructor.name; } };
// after the copy, its result and the source are changed apart: neither
// may see the other's change
const change = (o, r) => {
  if (!Object.isExtensible(o)) return;
  const ks = Reflect.ownKeys(o);
  const c = r % 4;
  if (c === 0) o['added' + r] = r;
  else if (c === 1 && ks.length) delete o[ks[r % ks.length]];
  else if (c === 2 && ks.length) { const d = Reflect.getOwnPropertyDescriptor(o, ks[(r * 7) % ks.length]); if (d.configurable) Object.defineProperty(o, ks[(r * 7) % ks.length], { value: 'ro', writable: false }); }
  else if (ks.length) { const d = Reflect.getOwnPropertyDescriptor(o, ks[0]); if (d.writable && !d.get) o[ks[0]] = 'set' + r; }
};
const ops = [
  ['spread', (o, o2, r, mine) => mine ? ({ ...o }) : copy({}, o, [], false)],
  ['spread extra', (o, o2, r, mine) => mine ? ({ ...o, extra: r }) : define(copy({}, o, [], false), 'extra', r)],
  ['spread after', (o, o2, r, mine) => mine ? ({ k1: r, id: r, ...o }) : copy(define(define({}, 'k1', r), 'id', r), o, [], false)],
  ['spread again', (o, o2, r, mine) => mine ? ({ ...{ ...o, extra: r }, ...o2 }) : copy(copy({}, define(copy({}, o, [], false), 'extra', r), [], false), o2, [], false)],
  ['spread two', (o, o2, r, mine) => mine ? ({ ...o, ...o2 }) : copy(copy({}, o, [], false), o2, [], false)],
  ['rest', (o, o2, r, mine) => {
    if (mine) { const { k1, id, [symbols[0]]: s, ...rest } = o; return [label(k1), label(id), label(s), show(rest), rest]; }
    const k1 = o.k1, id = o.id, s = o[symbols[0]], rest = copy({}, o, ['k1', 'id', symbols[0]], false);
    return [label(k1), label(id), label(s), show(rest), rest];
  }],
  ['rest first', (o, o2, r, mine) => {
    // leaves out the first key the source lists, whatever it is
    const first = Reflect.ownKeys(o).filter(k => typeof k === 'string')[0] ?? 'none';
    if (mine) { const { [first]: a, ...rest } = o; return [label(a), show(rest), rest]; }
    const a = o[first], rest = copy({}, o, [first], false);
    return [label(a), show(rest), rest];
  }],
  ['rest two first', (o, o2, r, mine) => {
    const [a, b] = Reflect.ownKeys(o).filter(k => typeof k === 'string').concat(['none', 'none']);
    if (mine) { const { [a]: x, [b]: y, ...rest } = o; return [label(x), label(y), show(rest), rest]; }
    const x = o[a], y = o[b], rest = copy({}, o, [a, b], false);
    return [label(x), label(y), show(rest), rest];
  }],
  ['assign', (o, o2, r, mine) => {
    const t = targets[r % targets.length]();
    const e = attempt(() => { if (mine) Object.assign(t, o, o2); else copy(copy(t, o, [], true), o2, [], true); });
    return typeof e === 'string' ? [e, show(t), t] : t;
  }],
];
const families = Array.from({ length: 2 + draw(30) }, family);
for (let round = 0; round < ROUNDS; round++) {
  const f = families[draw(families.length)], f2 = families[draw(families.length)];
  const [name, op] = ops[draw(ops.length)], s = seed;
  const results = [];
  for (const mine of [true, false]) {
    seed = s;
    log = [];
    const o = make(f, round), o2 = make(f2, round + 1);
    let res = attempt(() => op(o, o2, round, mine));
    const out = Array.isArray(res) ? res.slice(0, -1).join(' ') : typeof res === 'string' ? res : show(res);
    const obj = Array.isArray(res) ? res[res.length - 1] : typeof res === 'object' ? res : null;
    const l = log.join(',');
    if (obj && typeof obj === 'object') change(obj, round);
    change(o, round + 1);
    results.push([out, l, obj && typeof obj === 'object' ? show(obj) : '', show(o)].join(' / '));
  }
  if (results[0] !== results[1]) {
    let at = 0;
    while (results[0][at] === results[1][at]) at++;
    bad.push(name + ' ' + f.base + ' ' + f.keys.length + ' at ' + at + ': ' + results[0].slice(Math.max(0, at - 80), at + 80) + '  VS  ' + results[1].slice(Math.max(0, at - 80), at + 80));
  }
}
return bad.length + " " + bad.slice(0, 3).join("\n");
)js";

TEST(BuiltinShortcuts, CopiesOfManyKeysAndOtherPrototypesTakeTheStepsOfAModel) {
  for (int seed : {5, 77, 1234, 9}) {
    Page p;
    p.run(kArrays);
    EXPECT_EQ(p.eval("(() => { 'use strict'; const SEED = " + std::to_string(seed) + ", ROUNDS = 2000;" +
                     kManyKeysCopyModel + "})()"),
              "0 ")
        << "seed " << seed;
  }
}

}  // namespace
