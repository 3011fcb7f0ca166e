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

}  // namespace
