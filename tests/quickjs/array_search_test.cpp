// includes, indexOf and lastIndexOf of arrays with holes, whose elements
// the engine compares where their keys hold them, against the answers of
// the unpatched engine and of Chromium.
#include <gtest/gtest.h>

#include "engine_case.h"

namespace {

// Seeded arrays of 1 to 200 places, a fifth to nine tenths of them
// filled with numbers (-0, NaN, 2^31, 1e21), strings (flat and ropes),
// booleans, null, undefined, objects, symbols and BigInts, some with an
// element that is a getter or a named property besides, each searched
// for every kind of value from starts of every kind; and holes answered
// by elements of Array.prototype and Object.prototype.
TEST(ArraySearch, HoleyArraysAnswerAsChromium) {
  EXPECT_EQ(qjstest::run(qjstest::seeded(7) + R"JS(
var o1 = { a: 1 }, o2 = [2], s1 = Symbol('s'), big = 10n ** 20n;
var VALUES = [0, -0, 1, -1, 2.5, NaN, Infinity, 1e21, 'a', 'ab', '1', '', 'жук', true, false, null, undefined, o1, o2, s1, 5n, big, 2 ** 31, -(2 ** 31)];
var digest = 0, n = 0;
var mix = v => { digest = (digest * 31 + (v | 0)) | 0; n++; };
for (var round = 0; round < 400; round++) {
  var len = pick([1, 2, 5, 30, 200]), a = new Array(len), fill = pick([0.2, 0.5, 0.9]);
  for (var i = 0; i < len; i++) if (rnd(100) < fill * 100) a[i] = pick(VALUES) === 'ab' ? 'a' + 'b' : pick(VALUES);
  if (rnd(8) === 0) Object.defineProperty(a, rnd(len), { get() { mix(-7); return 1; }, configurable: true });
  if (rnd(10) === 0) a.extra = 1;
  for (var k = 0; k < 12; k++) {
    var x = pick(VALUES), from = pick([undefined, 0, 1, -1, -3, len >> 1, len + 2, -len - 5, 2.7]);
    if (x === 'ab' && rnd(2)) x = 'a' + ['b'][0];
    mix(from === undefined ? a.indexOf(x) : a.indexOf(x, from));
    mix(from === undefined ? a.lastIndexOf(x) : a.lastIndexOf(x, from));
    mix(from === undefined ? a.includes(x) : a.includes(x, from));
  }
}
// an element on the prototype answers holes
Array.prototype[3] = 'p';
var h = [1, , , , 5];
mix(h.indexOf('p')); mix(h.includes('p')); mix(h.lastIndexOf('p'));
delete Array.prototype[3];
Object.prototype[1] = NaN;
mix(h.includes(NaN)); mix(h.indexOf(NaN));
delete Object.prototype[1];
mix([, , 1].includes(undefined)); mix([, , 1].indexOf(undefined));
n + ' ' + digest;
)JS"),
            "15133 1405468944");
}

}  // namespace
