// String.prototype.normalize: text a form leaves as it is is found so by a
// table of what each character may do and given back, and only the pieces
// around characters that may change go through the full algorithm. Known
// answers in all four forms, and digests of seeded strings and of every
// character in context, recorded from the engine normalizing each string
// whole (the figures change if a piece is cut where a character still
// joins or moves across the cut, or a character is taken as unchanged).
#include <gtest/gtest.h>

#include <string>

#include "engine_case.h"

namespace {

struct NormalCase {
  const char* form;
  const char* source;  // a script expression, the string normalized
  const char* code_points;  // of the result, in hex
};

TEST(Normalize, PiecesGiveTheWholeStringsAnswers) {
  static const NormalCase kCases[] = {
      {"NFC", "'abc'", "61 62 63"},
      {"NFC", "'e\\u0301'", "e9"},
      {"NFC", "'caf' + 'e\\u0301' + ' au lait'", "63 61 66 e9 20 61 75 20 6c 61 69 74"},
      {"NFC", "'\\u0436\\u0438\\u0306\\u0436'", "436 439 436"},  // the breve joins the letter before the cut
      {"NFC", "'\\u0301abc'", "301 61 62 63"},
      {"NFC", "'a\\u0323\\u0301b'", "1ea1 301 62"},
      {"NFC", "'a\\u0301\\u0323'", "1ea1 301"},  // marks reordered, then joined
      {"NFC", "'\\u1100\\u1161\\u11a8x'", "ac01 78"},
      {"NFC", "'\\uac00\\u11a8'", "ac01"},
      {"NFC", "'\\uac00\\u11a7'", "ac00 11a7"},  // U+11A7 is no trailing consonant
      {"NFC", "'\\u1100\\u1161\\u11a7'", "ac00 11a7"},
      {"NFC", "'\\u0b47\\u0b3e'", "b4b"},  // a second of class 0
      {"NFC", "'\\uf900x'", "8c48 78"},
      {"NFC", "'\\u{1d15e}\\u{1f600}'", "1d157 1d165 1f600"},
      {"NFC", "'\\ud800\\u0301\\udc00e\\u0301'", "d800 301 dc00 e9"},
      {"NFC", "'x'.repeat(100) + 'e\\u0301' + 'y'.repeat(100)",
       nullptr},  // checked by length below
      {"NFD", "'\\u00e9t\\u00e9'", "65 301 74 65 301"},
      {"NFD", "'\\uac01'", "1100 1161 11a8"},
      {"NFD", "'a\\u0301\\u0323b\\u0301\\u0323'", "61 323 301 62 323 301"},
      {"NFD", "'\\u{1e69}'", "73 323 307"},
      {"NFD", "'\\u0344'", "308 301"},
      {"NFKC", "'\\ufb01\\u00bd'", "66 69 31 2044 32"},
      {"NFKC", "'\\u1e9b\\u0323'", "1e69"},
      {"NFKC", "'\\uff76\\uff9e'", "30ac"},
      {"NFKD", "'\\u2460\\u00e9'", "31 65 301"},
      {"NFKD", "'\\u{1d400}\\u0301'", "41 301"},
  };
  qjstest::Engine e;
  for (const auto& c : kCases) {
    std::string src = "(() => { const s = (" + std::string(c.source) + ").normalize('" + c.form +
                      "'); return " +
                      (c.code_points ? "[...s].map(x => x.codePointAt(0).toString(16)).join(' ')"
                                     : "s.length + ' ' + (s === 'x'.repeat(100) + '\\u00e9' + 'y'.repeat(100))") +
                      "; })()";
    std::string want = c.code_points ? c.code_points : "201 true";
    EXPECT_EQ(qjstest::completion_text(e, src.c_str()), want) << c.form << " " << c.source;
  }
  // A string found unchanged is given back; bad forms still throw.
  EXPECT_EQ(qjstest::completion_text(e, "const r = 'ab' + '\\u4e2d'.repeat(3); r.normalize() === r"), "true");
  EXPECT_EQ(qjstest::completion_text(e, "try { 'a'.normalize('nfc') } catch (x) { x.name }"), "RangeError");
}

TEST(Normalize, SeededStringsAndEveryCharacterGiveTheRecordedDigests) {
  static const char kBattery[] = R"JS(
// Seeded strings of every kind normalized in the four forms: a digest of the results.
function battery(seed, count) {
  const random = () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let z = Math.imul(seed ^ (seed >>> 15), seed | 1);
    z ^= z + Math.imul(z ^ (z >>> 7), z | 61);
    return ((z ^ (z >>> 14)) >>> 0) / 4294967296;
  };
  const int = n => Math.floor(random() * n);
  const POOLS = [
    [0x20, 0x7f], [0xa0, 0x100], [0x100, 0x250], [0x300, 0x370], [0x370, 0x500],
    [0x591, 0x5c8], [0x610, 0x670], [0x900, 0x980], [0xb3e, 0xb58], [0xf71, 0xf82],
    [0x1100, 0x1200], [0xac00, 0xac40], [0xd7a0, 0xd7a6], [0x1e00, 0x1f00], [0x1f00, 0x2000],
    [0x2000, 0x2200], [0x3099, 0x309c], [0x3040, 0x3100], [0x3300, 0x3400], [0xf900, 0xfb50],
    [0xfe20, 0xfe30], [0xfb00, 0xfb50], [0xff00, 0xfff0], [0xd800, 0xe000],
    [0x1d15e, 0x1d170], [0x1d400, 0x1d420], [0x1f600, 0x1f610], [0x2f800, 0x2f810],
    [0x110a0, 0x110c0], [0x11300, 0x11360], [0x4e00, 0x4e10],
  ];
  let h = 0x811c9dc5;
  const mix = s => { for (let i = 0; i < s.length; i++) h = Math.imul(h ^ s.charCodeAt(i), 16777619); h = Math.imul(h ^ s.length, 16777619); };
  const forms = ['NFC', 'NFD', 'NFKC', 'NFKD'];
  for (let n = 0; n < count; n++) {
    const k = 1 + int(6), pools = Array.from({ length: k }, () => POOLS[int(POOLS.length)]);
    const len = int(4) === 0 ? int(300) : int(12);
    let s = '';
    for (let i = 0; i < len; i++) {
      if (int(3) === 0) { s += 'abc ' [int(4)]; continue; }
      const [a, b] = pools[int(k)];
      s += String.fromCodePoint(a + int(b - a));
    }
    if (int(8) === 0) s = s + s.slice(0, int(s.length + 1));
    for (const f of forms) mix(s.normalize(f));
  }
  return h >>> 0;
}
function chunks() {
  let h = 0x811c9dc5;
  const mix = s => { for (let i = 0; i < s.length; i++) h = Math.imul(h ^ s.charCodeAt(i), 16777619); h = Math.imul(h ^ s.length, 16777619); };
  const forms = ['NFC', 'NFD', 'NFKC', 'NFKD'];
  for (const [lo, hi] of [[0, 0x30000], [0xe0000, 0xe1000]]) for (let base = lo; base < hi; base += 16) {
    let s1 = '', s2 = '';
    for (let c = base; c < base + 16; c++) { const x = String.fromCodePoint(c); s1 += x; s2 += 'a' + x + '\u0323'; }
    for (const f of forms) { mix(s1.normalize(f)); mix(s2.normalize(f)); }
    // each decomposition put back together, alone and after text
    for (let c = base; c < base + 16; c++) {
      const d = String.fromCodePoint(c).normalize('NFD');
      if (d.length < 2) continue;
      for (const f of forms) { mix(d.normalize(f)); mix(('x' + d + d).normalize(f)); }
    }
  }
  return h >>> 0;
}
)JS";
  qjstest::Engine e;
  ASSERT_EQ(qjstest::completion_text(e, kBattery), "undefined");
  // digests recorded from the engine normalizing each string whole
  EXPECT_EQ(qjstest::completion_text(e, "[battery(1, 4000), battery(2, 4000), battery(3, 4000)].join(' ')"),
            "4010831865 1768237107 432200666");
  EXPECT_EQ(qjstest::completion_text(e, "String(chunks())"), "3739222751");
}

// NFD of a one-byte string goes character by character: seeded strings of
// Latin-1 (letters with and without a decomposition, signs, controls) of
// every length give what the same characters give in a two-byte string
// (the general path), with the two-byte unit (one left as it is) taken off
// again.
TEST(Normalize, OneByteNfdIsTheGeneralPathsAnswer) {
  qjstest::Engine e;
  EXPECT_EQ(qjstest::completion_text(e, R"JS(
var seed = 4, bad = [], units = 0;
var rnd = k => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % k; };
for (var t = 0; t < 400; t++) {
  var s = '';
  for (var n = rnd(4) ? rnd(12) : rnd(500); n > 0; n--) s += String.fromCharCode(rnd(3) ? 0xc0 + rnd(64) : rnd(256));
  var nfd = s.normalize('NFD'), wide = (s + '\u4e2d').normalize('NFD');
  if (nfd !== wide.slice(0, -1)) bad.push(JSON.stringify(s));
  units += nfd.length;
}
bad.slice(0, 3).join(' ') + ' ' + units;
)JS"),
            " 45636");
}

}  // namespace
