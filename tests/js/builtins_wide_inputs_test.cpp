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

}  // namespace
