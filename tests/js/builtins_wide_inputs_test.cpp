// Built-ins that pass over work their inputs cannot need answer as the
// general way does, on seeded inputs of every kind: the search of a
// regular expression under ignore-case that passes over characters
// from 128 when none can start a match, normalization that keeps a string
// whose code units are all below the first one its form changes, flat()
// and flatMap() copying runs of an array's elements at once, a split by
// the empty string made in one step, and lastIndexOf comparing only where
// the needle's first unit is. Each case sets the shortcut
// against a form of the same work that cannot take it, or a script
// spelling out the steps.
#include <gtest/gtest.h>

#include "js/fake_host.h"

using js_test::Page;

namespace {

const char kRandom[] = R"(
globalThis.seed = 7;
globalThis.rnd = n => Math.floor((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296 * n);
globalThis.draw = n => (rnd(1 << 30) >>> 12) % n;
globalThis.textOf = (units, n) => { let s = ''; for (let i = 0; i < n; i++) s += units[draw(units.length)]; return s; };
)";

TEST(BuiltinWideInputs, FoldedSearchFindsWhatTheSearchOfEveryCharacterFinds) {
  Page p;
  p.run(kRandom);
  // An alternative that starts with U+4E00 (and never matches: the input
  // has no two of it in a row) makes the search stop at every character
  // from 128 as before; both must find the same matches, in the string of
  // every code unit, every one-byte unit, every code point for the unicode
  // flags, and seeded texts mixing ASCII letters with the characters
  // that fold to them or near them (long s, Kelvin sign, dotless i...).
  EXPECT_EQ(p.eval(R"(
    const bad = [];
    let units = '', bytes = '', points = '';
    for (let c = 0; c < 0x10000; c++) units += String.fromCharCode(c);
    for (let c = 0; c < 0x100; c++) bytes += String.fromCharCode(c);
    for (let c = 0; c < 0x110000; c += c < 0x10000 ? 1 : 37) if (c < 0xd800 || c > 0xdfff) points += String.fromCodePoint(c);
    const near = Array.from('skSKdatnoexquzDATNOEXQUZ0129 \u017f\u212a\u212b\u0131\u0130\u00df\u1e9e\u00e9\u00c9\u00ff\u0178\u00b5\u039c\u03bc\u0436\u0416\u4e2d\ud801\udc00');
    const texts = [units, bytes];
    for (let k = 0; k < 6; k++) texts.push(textOf(near, 3000 + draw(3000)));
    const patterns = ['k', 's', 'S', 'ss', 'st+', '[a-z]+', '[k-t]', 'data|node|[xq]uz', '\\d[a-f]', 'K\\w', '[0-9]{2}', 'a|\\x7f'];
    const matches = (re, s) => Array.from(s.matchAll(re), m => m.index + ':' + m[0].length).join();
    for (const flags of ['gi', 'giu', 'giv']) {
      for (const source of patterns) {
        const quick = new RegExp(source, flags), every = new RegExp(source + '|\u4e00\u4e00', flags);
        for (const s of flags === 'gi' ? texts : texts.concat([points])) {
          if (matches(quick, s) !== matches(every, s)) bad.push(flags + ' ' + source + ' ' + s.length);
        }
      }
    }
    // the characters from 128 that fold to ASCII ones, found in both modes as the language folds them
    const folded = flags => Array.from(units.slice(128).matchAll(new RegExp('[\\x00-\\x7f]', flags)), m => m[0].charCodeAt(0).toString(16)).join();
    bad.push(folded('gi') + '/' + folded('giu'));
    bad.join(' ')
  )"),
            "/17f,212a");
}

TEST(BuiltinWideInputs, NormalizationKeepsOnlyStringsTheFormLeavesAsTheyAre) {
  Page p;
  p.run(kRandom);
  // A string with U+FFFF after it (a character no form changes nor
  // composes) is normalized the general way; without it, strings below a
  // form's bound are kept as they are. Every unit below U+0400 alone,
  // after a letter and before a combining mark, then seeded texts of
  // units near the bounds, one-byte and two-byte, short and long.
  EXPECT_EQ(p.eval(R"(
    const bad = [];
    const general = (s, f) => (s + '\uffff').normalize(f).slice(0, -1);
    const forms = ['NFC', 'NFD', 'NFKC', 'NFKD'];
    const check = (s, f) => { if (s.normalize(f) !== general(s, f)) bad.push(f + ' ' + Array.from(s, c => c.charCodeAt(0).toString(16)).join('.')); };
    for (const f of forms) {
      for (let c = 0; c < 0x400; c++) {
        const ch = String.fromCharCode(c);
        check(ch, f); check('a' + ch, f); check(ch + '\u0301', f); check('\u00c5' + ch, f);
      }
    }
    const near = [];
    for (let c = 0x20; c < 0x7f; c += 5) near.push(String.fromCharCode(c));
    for (let c = 0x80; c < 0x340; c++) near.push(String.fromCharCode(c));
    const oneByte = near.filter(c => c < '\u0100');
    for (const f of forms) {
      for (let k = 0; k < 300; k++) {
        check(textOf(oneByte, 1 + draw(40)), f);
        check(textOf(near, 1 + draw(40)), f);
      }
      check(textOf(oneByte, 100000), f);
      check(textOf(near, 100000), f);
      check(textOf(near.slice(0, near.indexOf('\u00a0')), 100000), f);
    }
    // the string kept is the string itself, of every length
    for (const s of ['', 'a', 'plain ASCII text', 'caf\u00e9', '\u0101\u02ff'])
      if (s.normalize() !== s || s.normalize('NFC') !== s) bad.push('kept ' + s);
    if ('\u00aa'.normalize('NFKC') !== 'a' || '\u00c0'.normalize('NFD') !== 'A\u0300' || 'a\u0300'.normalize() !== '\u00e0') bad.push('changed');
    bad.slice(0, 20).join(' ')
  )"),
            "");
}

TEST(BuiltinWideInputs, FlatCopiesWhatItsStepsCopy) {
  Page p;
  p.run(kRandom);
  // The steps in script: each index the source has, its value (through
  // getters and the prototype), mapped, flattened into arrays to the
  // depth, defined on the target made from the species.
  p.run(R"(
    globalThis.into = (target, source, len, at, depth, mapper, thisArg) => {
      for (let i = 0; i < len; i++) {
        if (!(i in source)) continue;
        let e = source[i];
        if (mapper) e = mapper.call(thisArg, e, i, source);
        if (depth > 0 && Array.isArray(e)) { at = into(target, e, e.length, at, depth - 1); continue; }
        Object.defineProperty(target, at++, { value: e, writable: true, enumerable: true, configurable: true });
      }
      return at;
    };
    globalThis.create = o => {
      if (!Array.isArray(o)) return [];
      let C = o.constructor;
      if (C !== null && (typeof C === 'object' || typeof C === 'function')) C = C[Symbol.species];
      return C === undefined || C === null ? [] : new C(0);
    };
    globalThis.stepsFlat = (o, d) => { const len = o.length, depth = d === undefined ? 1 : Math.trunc(+d) || 0, t = create(o); into(t, o, len, 0, depth); return t; };
    globalThis.stepsFlatMap = (o, f, thisArg) => { const len = o.length, t = create(o); into(t, o, len, 0, 1, f, thisArg); return t; };
    globalThis.show = a => { try { const v = a(); return Array.isArray(v) || typeof v === 'object' ? Object.getOwnPropertyNames(v).map(k => k + '=' + String(v[k])).join(',') : String(v); } catch (e) { return e.constructor.name; } };
    globalThis.value = () => { const r = draw(10); return r < 4 ? draw(100) : r < 6 ? 'w' + draw(9) : r < 7 ? draw(100) / 8 : r < 8 ? undefined : r < 9 ? null : {}; };
    globalThis.arrayOf = depth => {
      const n = draw(12), a = [];
      for (let i = 0; i < n; i++) a.push(depth > 0 && draw(3) === 0 ? arrayOf(depth - 1) : value());
      const r = draw(8);
      if (r === 0 && n > 2) delete a[draw(n)];
      else if (r === 1) a.length = n + draw(3);
      else if (r === 2 && n > 1) Object.defineProperty(a, draw(n), { get() { return 'got'; }, configurable: true });
      return a;
    };
  )");
  // seeded nests of arrays (holes, longer lengths, getters), at each depth
  EXPECT_EQ(p.eval(R"(
    const bad = [];
    for (let k = 0; k < 2000; k++) {
      const a = arrayOf(3), d = [undefined, 0, 1, 2, Infinity][draw(5)];
      const fresh = () => JSON.parse(JSON.stringify(a));
      if (show(() => a.flat(d)) !== show(() => stepsFlat(a, d))) bad.push('flat ' + k);
      const f = (x, i) => i % 3 === 0 ? [x, [i]] : i % 3 === 1 ? x : [];
      if (show(() => a.flatMap(f)) !== show(() => stepsFlatMap(a, f))) bad.push('flatMap ' + k);
    }
    bad.slice(0, 10).join(' ')
  )"),
            "");
  // what a step may change on the way, done to both alike from the same start
  struct Case {
    const char* name;
    const char* make;  // defines `a` and `run(flat, flatMap)` on fresh inputs
  } cases[] = {
      {"a hole the prototype fills", "var a = [[1, , 3], [, 5]]; Array.prototype[1] = 'p'; var run = (f, m) => f(a);"},
      {"an inner array lengthened by a getter before it",
       "var b = [1, 2]; var a = [[0], b]; Object.defineProperty(a[0], 1, { get() { b.push(3); return 'g'; } }); a[0].length = 2;"
       " var run = (f, m) => f(a);"},
      {"an inner array cut by a getter before it",
       "var b = [1, 2, 3, 4]; var a = [[0, 0], b]; Object.defineProperty(a[0], 1, { get() { b.length = 1; return 'g'; } });"
       " var run = (f, m) => f(a);"},
      {"the depth's conversion lengthens the array", "var a = [1, 2, 3]; var run = (f, m) => f(a, { valueOf() { a.push(9, [8]); return 0; } });"},
      {"the depth's conversion empties the array", "var a = [1, [2], 3]; var run = (f, m) => f(a, { valueOf() { a.length = 0; return 1; } });"},
      {"a mapper that changes the array", "var a = [1, 2, 3, 4]; var run = (f, m) => m(a, (x, i) => { if (i === 1) { a.pop(); a[9] = 7; } return [x, x]; });"},
      {"a mapper returning the array itself", "var a = [1, 2]; var run = (f, m) => m(a, x => a);"},
      {"a species that makes the source its target",
       "var a = [[1, 2], 3]; a.constructor = { [Symbol.species]: function () { return a; } }; var run = (f, m) => f(a);"},
      {"a species of a frozen array", "var a = [[1], 2]; a.constructor = { [Symbol.species]: function () { return Object.freeze([]); } }; var run = (f, m) => f(a);"},
      {"a species of a length read-only",
       "var a = [[1], 2]; a.constructor = { [Symbol.species]: function () { return Object.defineProperty([], 'length', { writable: false }); } };"
       " var run = (f, m) => f(a);"},
      {"a species of a plain object", "var a = [[1, [2]], 3]; a.constructor = { [Symbol.species]: function () { return {}; } }; var run = (f, m) => f(a, 2);"},
      {"a target with elements already", "var a = [[1, 2], 3]; a.constructor = { [Symbol.species]: function () { return [7, 8]; } }; var run = (f, m) => f(a);"},
      {"an inner proxy", "var a = [new Proxy([1, 2], {}), [3]]; var run = (f, m) => f(a);"},
      {"an inner typed array stays whole", "var a = [new Uint8Array([1, 2]), [3]]; var run = (f, m) => f(a).length;"},
      {"arguments and array-likes stay whole", "var a = [(function () { return arguments; })(1, 2), { length: 1, 0: 'x' }, [[4]]]; var run = (f, m) => f(a, 5);"},
  };
  for (const auto& c : cases) {
    const std::string ours = p.eval(std::string("delete Array.prototype[1];") + c.make +
                                    " show(() => run((o, d) => o.flat(d), (o, f) => o.flatMap(f))) + ' / ' + show(() => a)");
    const std::string steps = p.eval(std::string("delete Array.prototype[1];") + c.make +
                                     " show(() => run(stepsFlat, stepsFlatMap)) + ' / ' + show(() => a)");
    EXPECT_EQ(ours, steps) << c.name;
  }
}

TEST(BuiltinWideInputs, SplitByTheEmptyStringGivesEachCodeUnit) {
  Page p;
  p.run(kRandom);
  EXPECT_EQ(p.eval(R"(
    const bad = [];
    const units = ['a', 'Z', ' ', '\0', '\u00e9', '\u00ff', '\u0100', '\u4e2d', '\ud83d', '\ude00', '\uffff'];
    const limits = [undefined, 0, 1, 2, 5, 4294967295, 4294967296, 4294967297, -1, 2.5, '3', null, NaN];
    for (let k = 0; k < 400; k++) {
      const s = textOf(k % 2 ? units.slice(0, 6) : units, draw(k < 300 ? 20 : 3000));
      for (const lim of limits) {
        const got = s.split('', lim), n = Math.min(s.length, lim === undefined ? 4294967295 : lim >>> 0);
        const want = Array.from({ length: n }, (_, i) => s[i]);
        if (!Array.isArray(got) || got.length !== want.length || got.some((u, i) => u !== want[i]) || Object.keys(got).length !== n)
          bad.push(JSON.stringify(s) + ' ' + lim);
      }
    }
    // the array made is an ordinary one, and a String object as the separator splits as its string
    const a = 'abc'.split('');
    a.push('d'); a.unshift('0');
    if (a.join('') !== '0abcd' || 'xyz'.split(new String('')).join('-') !== 'x-y-z' || ''.split('').length !== 0) bad.push('array');
    // a splitter on String.prototype is the separator's own and comes first
    String.prototype[Symbol.split] = function () { return ['own']; };
    if ('abc'.split('').join() !== 'own' || 'abc'.split(new String('')).join() !== 'own') bad.push('splitter');
    delete String.prototype[Symbol.split];
    bad.slice(0, 10).join(' ')
  )"),
            "");
}

TEST(BuiltinWideInputs, LastIndexOfFindsWhatAComparisonAtEachPlaceFinds) {
  Page p;
  p.run(kRandom);
  // Seeded texts of one-byte and two-byte units (with halves of pairs),
  // needles taken from them or made of the same units, the empty one, and
  // positions of every kind, against startsWith tried at each place down
  // from where the steps start.
  EXPECT_EQ(p.eval(R"(
    const bad = [];
    const units = ['a', 'b', 'ab', ' ', '\u00e9', '\u00ff', '\u0100', '\u4e2d', '\ud83d', '\ude00'];
    const steps = (s, n, pos) => {
      let at = Number(pos);
      at = isNaN(at) ? Infinity : Math.trunc(at);
      for (let i = Math.min(Math.max(at, 0), s.length, s.length - n.length); i >= 0; i--) if (s.startsWith(n, i)) return i;
      return -1;
    };
    const positions = [undefined, 0, 1, -1, 3.7, NaN, Infinity, -Infinity, '2', null, 1e10];
    for (let k = 0; k < 1500; k++) {
      const kinds = k % 3 === 0 ? units.slice(0, 6) : units;
      const s = textOf(kinds, draw(k < 1400 ? 30 : 20000)), r = draw(4);
      const n = r === 0 ? '' : r === 1 && s.length ? s.slice(draw(s.length), draw(s.length + 3)) : textOf(units, 1 + draw(3));
      for (const pos of positions.concat([draw(s.length + 2)])) {
        if (s.lastIndexOf(n, pos) !== steps(s, n, pos)) bad.push(JSON.stringify([s.length < 40 ? s : s.length, n, pos]));
      }
      if (s.lastIndexOf(n) !== steps(s, n)) bad.push(JSON.stringify([s, n]));
    }
    bad.slice(0, 10).join(' ')
  )"),
            "");
}

}  // namespace
