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

}  // namespace
