// TypedArray.prototype.fill writes the value's bytes at each element of
// the range asked for, whatever the kind of array, and nothing outside it.
#include <gtest/gtest.h>

#include "engine_case.h"

namespace {

// Seeded ranges (negative, past the end, empty, whole; offsets into a
// larger buffer) and values (repeated bytes, others, negative, fractions,
// NaN, -0, past the kind's range, BigInts) filled into arrays of every
// kind and length, against the same array written element by element; the
// bytes around the view must stay as they were.
TEST(TypedFill, WritesTheRangeAsElementByElementWrites) {
  std::string src = qjstest::seeded(3) + R"JS(
var KINDS = [Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array, Int32Array, Uint32Array,
  Float16Array, Float32Array, Float64Array, BigInt64Array, BigUint64Array];
var VALUES = [0, 1, -1, 255, 256, 0x0101, 0x7f7f7f7f, 0x12345678, -0x80000000, 2 ** 32 + 5, 0.5, -2.75, 1e40,
  NaN, -0, Infinity, 3.14159];
var bad = [], count = 0;
var clamp = (i, len) => i < 0 ? Math.max(len + i, 0) : Math.min(i, len);
for (var round = 0; round < 600; round++) {
  var T = pick(KINDS), big = T.name.startsWith('Big');
  var len = rnd(4) ? rnd(40) : rnd(20000), before = rnd(3) * 8;
  var buffer = new ArrayBuffer((before + len + 8) * T.BYTES_PER_ELEMENT);
  var guard = new Uint8Array(buffer);
  for (var i = 0; i < guard.length; i++) guard[i] = rnd(256);
  var a = new T(buffer, before * T.BYTES_PER_ELEMENT, len), b = new T(len);
  b.set(a);
  var v = pick(VALUES);
  v = big ? BigInt(Math.trunc(Number.isFinite(v) ? v : 7)) * (rnd(2) ? 1n : 0x100000001n) : v;
  var start = rnd(3) ? rnd(len + 2) - 1 : undefined, end = rnd(2) ? rnd(len + 4) - 2 : undefined;
  var copy = guard.slice();
  a.fill(v, start, end);
  var s = start === undefined ? 0 : clamp(start, len), e = end === undefined ? len : clamp(end, len);
  for (var i = s; i < e; i++) b[i] = v;
  var viewStart = before * T.BYTES_PER_ELEMENT, viewEnd = viewStart + len * T.BYTES_PER_ELEMENT;
  var bytesA = new Uint8Array(buffer, viewStart, len * T.BYTES_PER_ELEMENT), bytesB = new Uint8Array(b.buffer);
  for (var i = 0; i < bytesB.length; i++) if (bytesA[i] !== bytesB[i]) { bad.push(T.name + ' ' + len + ' at ' + i); break; }
  for (var i = 0; i < guard.length; i++)
    if ((i < viewStart || i >= viewEnd) && guard[i] !== copy[i]) { bad.push(T.name + ' outside ' + i); break; }
  count += e - s;
}
bad.join('; ') + ' ' + count;
)JS";
  EXPECT_EQ(qjstest::run(src), " 605792");
}

}  // namespace
