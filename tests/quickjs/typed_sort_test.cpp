// TypedArray.prototype.sort without a comparator puts the elements in
// their numeric order (-0 before +0, NaN last), whatever the kind of
// array and its length, and toSorted gives the same.
#include <gtest/gtest.h>

#include "engine_case.h"

namespace {

// Seeded arrays of every kind, around the length where sorting changes
// method and far past it, of narrow and wide ranges, with repeats, -0, +0,
// infinities and (in some) NaN, against the same elements sorted by a
// comparator of that order; a digest of the sorted elements too.
TEST(TypedSort, DefaultOrderIsTheNumericOrder) {
  std::string src = qjstest::seeded(13) + R"JS(
var KINDS = [Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array, Int32Array, Uint32Array,
  Float16Array, Float32Array, Float64Array, BigInt64Array, BigUint64Array];
var order = (x, y) => x < y ? -1 : x > y ? 1 : x !== x ? (y !== y ? 0 : 1) : y !== y ? -1
  : x === 0 && y === 0 ? (Object.is(x, -0) ? 0 : 1) - (Object.is(y, -0) ? 0 : 1) : 0;
var bad = [], digest = 0;
for (var round = 0; round < 400; round++) {
  var T = pick(KINDS), big = T.name.startsWith('Big'), float = T.name.startsWith('Float');
  var len = pick([0, 1, 2, 63, 64, 65, 100, 1000, 5000]) + rnd(3), range = pick([3, 300, 70000, 2 ** 40]);
  var a = new T(len), withNaN = float && rnd(4) === 0;
  for (var i = 0; i < len; i++) {
    var x = (rnd(2) ? -1 : 1) * rnd(range) * (float && rnd(3) === 0 ? 0.37 : 1);
    if (float && rnd(30) === 0) x = pick([-0, 0, Infinity, -Infinity, withNaN ? NaN : 1e-300]);
    a[i] = big ? BigInt(Math.trunc(x)) * (rnd(2) ? 1n : 0x10000001n) : x;
  }
  var want = Array.from(a).sort(order), sorted = a.toSorted(), same = a.slice().sort();
  for (var i = 0; i < len; i++) {
    if (!Object.is(sorted[i], want[i]) || !Object.is(same[i], want[i])) { bad.push(T.name + ' ' + len + ' at ' + i); break; }
    digest = (digest * 31 + (big ? Number(BigInt.asIntN(32, sorted[i])) : Object.is(sorted[i], -0) ? 7 : sorted[i] | 0)) | 0;
  }
  if (a.sort() !== a) bad.push('not in place');
}
bad.join('; ') + ' ' + digest;
)JS";
  EXPECT_EQ(qjstest::run(src), " 1210021642");
}

}  // namespace
