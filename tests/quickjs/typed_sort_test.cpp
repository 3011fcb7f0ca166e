// TypedArray.prototype.sort without a comparator puts the elements in
// their numeric order (-0 before +0, NaN last), whatever the kind of
// array and its length, and toSorted gives the same; with one, the
// elements read first come back in the comparator's order.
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

// Sorts with a comparator of every kind of array and length, comparators
// answering numbers, booleans, objects and strings' orders (the digest is
// the same before and after the sort moved to the array sort's merge
// sort, and Chromium's); a comparator that throws, writes to the array or
// detaches its buffer, and one called on NaN, -0 and +0 (Chromium's
// answers: the values read before the first call are the ones written).
TEST(TypedSort, ComparatorSortsTheValuesReadFirst) {
  std::string src = qjstest::seeded(7) + R"JS(
var KINDS = [Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array, Int32Array, Uint32Array,
  Float32Array, Float64Array, BigInt64Array, BigUint64Array];
var CMPS = [(x, y) => x - y, (x, y) => y - x, (x, y) => x < y ? -1 : x > y ? 1 : 0, (x, y) => (x > y) - (x < y),
  (x, y) => String(x) < String(y) ? -1 : String(x) > String(y) ? 1 : 0, (x, y) => ({ valueOf: () => (x > y) - (x < y) }),
  (x, y) => 0, (x, y) => (Math.abs(Number(x)) % 7) - (Math.abs(Number(y)) % 7)];
var digest = 0, out = [];
var mix = v => { digest = (digest * 31 + v) | 0; };
for (var round = 0; round < 300; round++) {
  var T = pick(KINDS), big = T.name.startsWith('Big'), float = T.name.startsWith('Float');
  var len = pick([2, 3, 10, 31, 32, 33, 64, 100, 1000]) + rnd(3), range = pick([3, 300, 70000]);
  var a = new T(len);
  for (var i = 0; i < len; i++) {
    var x = (rnd(2) ? -1 : 1) * rnd(range) * (float && rnd(3) === 0 ? 0.37 : 1);
    if (float && rnd(20) === 0) x = pick([-0, 0, Infinity, -Infinity]);
    a[i] = big ? BigInt(Math.trunc(x)) : x;
  }
  var c = rnd(CMPS.length), f = CMPS[c];
  if (big && (c === 5 || c === 7)) f = CMPS[2];
  if (big && (c === 0 || c === 1)) f = c ? (x, y) => Number(y - x) : (x, y) => Number(x - y);
  var r = rnd(2) ? a.sort(f) : a.toSorted(f);
  for (var i = 0; i < r.length; i++) mix(big ? Number(BigInt.asIntN(32, r[i])) : Object.is(r[i], -0) ? 7 : (r[i] * 8) | 0);
}
out.push(digest);
// a comparator that throws leaves the array as it was
var a = new Int32Array([5, 3, 9, 1, 7]), n = 0;
try { a.sort((x, y) => { if (++n === 4) throw new Error('stop'); return x - y; }); } catch (e) { out.push(e.message); }
out.push(a.join());
// writes made by the comparator are overwritten by the values read first
var a = new Int32Array([5, 3, 9, 1, 7]);
a.sort((x, y) => { a[0] = 100; a[4] = -100; return x - y; });
out.push(a.join());
// a comparator detaching the buffer: no error, nothing written
var b = new ArrayBuffer(16), a = new Int32Array(b); a.set([4, 2, 3, 1]);
a.sort((x, y) => { if (b.byteLength) b.transfer(); return x - y; });
out.push(a.length, b.detached);
// NaN answers count as 0 and keep the order; the comparator's this and argument count
var a = new Float64Array([3, NaN, 1, 2, NaN, -0, 0]), seen = [];
a.sort(function (x, y) { 'use strict'; seen.push(this === undefined && arguments.length === 2); return (x !== x) - (y !== y) || x - y; });
out.push(Array.from(a, x => Object.is(x, -0) ? '-0' : String(x)).join(), seen.every(x => x));
try { new Int8Array(3).sort({}); } catch (e) { out.push(e.constructor.name); }
out.join(' ');
)JS";
  EXPECT_EQ(qjstest::run(src),
            "981025139 stop 5,3,9,1,7 1,3,5,7,9 0 true -0,0,1,2,3,NaN,NaN true TypeError");
}

}  // namespace
