// String built-ins called with the one argument most calls give, taken by
// a path of their own: the same strings and errors as the general path.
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

}  // namespace
