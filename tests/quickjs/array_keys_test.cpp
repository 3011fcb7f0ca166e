// Arrays with holes, whose elements the engine reads where their keys hold
// them: the searches of includes, indexOf and lastIndexOf, and the copies
// slice and concat make, against the answers of the unpatched engine and
// of Chromium; whole copies take the source's layout.
#include <gtest/gtest.h>

#include "engine_case.h"

namespace {

// Seeded arrays of 1 to 200 places, a fifth to nine tenths of them
// filled with numbers (-0, NaN, 2^31, 1e21), strings (flat and ropes),
// booleans, null, undefined, objects, symbols and BigInts, some with an
// element that is a getter or a named property besides, each searched
// for every kind of value from starts of every kind; and holes answered
// by elements of Array.prototype and Object.prototype.
TEST(ArrayKeys, SearchesOfHoleyArraysAnswerAsChromium) {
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

// Copies by slice and concat of seeded arrays of 3 to 300 places, filled
// from a third to whole in order, in reverse or shuffled, some with an
// element deleted, a named property, a read-only or getter element,
// frozen, or of a subclass (the copy made by its species): the copies'
// lengths, keys, values and attributes; and holes answered by an element
// of Array.prototype, and a proxy's elements.
TEST(ArrayKeys, CopiesOfHoleyArraysAnswerAsChromium) {
  EXPECT_EQ(qjstest::run(qjstest::seeded(7) + R"JS(
var VALUES = [0, -0, 1, 2.5, NaN, 'a', 'ж', null, undefined, true, { k: 1 }, [1], 7n];
var show = v => typeof v === 'bigint' ? v + 'n' : Object.is(v, -0) ? '-0' : typeof v === 'object' && v ? JSON.stringify(v) : String(v);
var dump = a => a.length + ':' + Object.keys(a).join(',') + ':' + Object.keys(a).map(k => show(a[k])).join(',') + ':' +
  Object.keys(a).map(k => { var d = Object.getOwnPropertyDescriptor(a, k); return '' + +d.writable + +d.enumerable + +d.configurable; }).join('') + ':' + (a instanceof Sub);
class Sub extends Array {}
var digest = 0, n = 0;
var mixs = s => { for (var i = 0; i < s.length; i++) digest = (digest * 31 + s.charCodeAt(i)) | 0; n++; };
function make() {
  var len = pick([3, 10, 50, 300]), a = rnd(5) === 0 ? new Sub(len) : new Array(len), fill = pick([0.3, 0.6, 0.9, 1]);
  var order = Array.from({ length: len }, (_, i) => i);
  if (rnd(2)) order.reverse(); else if (rnd(2)) for (var i = len - 1; i > 0; i--) { var j = rnd(i + 1), t = order[i]; order[i] = order[j]; order[j] = t; }
  for (var i of order) if (rnd(100) < fill * 100) a[i] = pick(VALUES);
  if (rnd(6) === 0) { var d = rnd(len); delete a[d]; }
  if (rnd(8) === 0) a.extra = 'x';
  if (rnd(10) === 0) Object.defineProperty(a, rnd(len), { value: 'ro', writable: false, enumerable: rnd(2) === 0, configurable: true });
  if (rnd(12) === 0) Object.defineProperty(a, rnd(len), { get() { mixs('get'); return 'g'; }, configurable: true, enumerable: true });
  if (rnd(12) === 0) Object.freeze(a);
  return a;
}
for (var round = 0; round < 500; round++) {
  var a = make(), b = make(), len = a.length;
  try {
    switch (rnd(5)) {
    case 0: mixs(dump(a.slice())); break;
    case 1: mixs(dump(a.slice(rnd(len), pick([undefined, len, len - rnd(len), -1, -rnd(len + 3)])))); break;
    case 2: mixs(dump(a.concat(b))); break;
    case 3: mixs(dump(a.concat(b, a, [1, , 3]))); break;
    default: mixs(dump([].concat(a))); break;
    }
  } catch (e) { mixs(e.name); }
}
Array.prototype[2] = 'P';
mixs(dump([0, , , , 4, , 6].slice())); mixs(dump([0, , , , 4, , 6].concat([, , ,])));
delete Array.prototype[2];
var p = new Proxy([1, , 3, , 5], {}); mixs(dump(Array.prototype.slice.call(p, 0))); mixs(dump([].concat(p)));
n + ' ' + digest;
)JS"),
            "566 -162696181");
}

// Concatenations and slices of seeded arrays with holes, followed by up
// to 40 arrays with and without holes, values, spreadable objects,
// arrays not spread, proxies and strings: what a page can tell of the
// result's holes (its keys in order, `in` and hasOwnProperty, the
// callbacks' visits, JSON, a sort moving holes last, its length cut and
// grown, an element of Array.prototype read through a hole), against the
// answers of the unpatched engine and of Chromium.
TEST(ArrayKeys, HolesOfConcatenationsAnswerAsChromium) {
  EXPECT_EQ(qjstest::run(qjstest::seeded(11) + R"JS(
var VALUES = [0, -0, 1, 2.5, NaN, 'a', 'ж', null, undefined, true, { k: 1 }, [1], 7n];
var show = v => typeof v === 'bigint' ? v + 'n' : Object.is(v, -0) ? '-0' : typeof v === 'object' && v ? JSON.stringify(v, (k, x) => typeof x === 'bigint' ? 'big' : x) : String(v);
var digest = 0, n = 0;
var mixs = s => { for (var i = 0; i < s.length; i++) digest = (digest * 31 + s.charCodeAt(i)) | 0; n++; };
var holey = () => { var len = pick([0, 1, 9, 70, 400]), a = new Array(len); for (var i = 0; i < len; i++) if (rnd(10) < 7) a[i] = pick(VALUES); if (rnd(6) === 0) a.named = 'n'; return a; };
var spreadable = () => { var o = { length: 3, 0: 'x', 2: 'z' }; o[Symbol.isConcatSpreadable] = true; return o; };
var unspread = () => { var a = holey(); a[Symbol.isConcatSpreadable] = false; return a; };
var ARGS = [holey, holey, () => Array.from({ length: rnd(50) }, () => pick(VALUES)), () => pick(VALUES), spreadable, unspread,
  () => new Proxy(holey(), {}), () => 'str', () => [, , ]];
// what a page can tell of an array's holes: own keys and their order, in,
// hasOwnProperty, the callbacks' visits, JSON, a sort, the length cut and
// grown, an element of the prototype read through a hole
function tell(a) {
  var out = [a.length, Object.keys(a).join(','), Object.keys(a).map(k => show(a[k])).join(',')];
  var probe = [0, 1, 2, a.length >> 1, a.length - 1, a.length];
  out.push(probe.map(i => +(i in a) + '' + +a.hasOwnProperty(i)).join(''));
  var seen = []; a.forEach((v, i) => seen.push(i)); out.push(seen.join(','));
  out.push(a.map(v => 1).join(','), a.filter(() => true).length, a.reduce((s, v, i) => s + i, 0), a.some(v => v === undefined), a.findIndex(v => v === undefined));
  try { out.push(JSON.stringify(a, (k, v) => typeof v === 'bigint' ? 'big' : v)); } catch (e) { out.push(e.name); }
  Array.prototype[1] = 'P';
  out.push(show(a[1]), a.indexOf('P'), a.includes('P'), a.join('|'));
  delete Array.prototype[1];
  var s = a.slice();
  try { s.sort((x, y) => String(x) < String(y) ? -1 : String(x) > String(y) ? 1 : 0); } catch (e) { out.push(e.name); }
  out.push(s.length, Object.keys(s).join(','), Object.keys(s).map(k => show(s[k])).join(','));
  var c = a.slice(); c.length = c.length >> 1; c.length += 3; c[c.length + 1] = 'e';
  out.push(c.length, Object.keys(c).join(','));
  return out.join(';');
}
for (var round = 0; round < 300; round++) {
  var a = holey(), args = Array.from({ length: rnd(4) }, () => pick(ARGS)());
  mixs(tell(a.concat(...args)));
  if (rnd(3) === 0) mixs(tell([].concat(a, ...args)));
  if (rnd(3) === 0) mixs(tell(a.slice(rnd(a.length + 1), pick([undefined, -1, a.length >> 1]))));
  if (round % 25 === 0) mixs(tell(a.concat(...Array.from({ length: 40 }, () => pick(ARGS)()))));
}
n + ' ' + digest;
)JS"),
            "504 -459948136");
}

// Whole copies (slice, concat into an empty array) of seeded arrays with
// holes of up to 3000 places, some with deleted elements, a grown length,
// a read-only length, a named property, a read-only element, an element
// that is the array itself, or of a subclass, some made while
// Array.prototype holds an element: what a page can tell of the copy,
// then of the copy and the source after each is changed (the copy's
// keys are its own), against the answers of the unpatched engine and of
// Chromium.
TEST(ArrayKeys, WholeCopiesOfHoleyArraysAnswerAsChromium) {
  EXPECT_EQ(qjstest::run(qjstest::seeded(13) + R"JS(
var VALUES = [0, -0, 1, 2.5, NaN, 'a', 'ж', null, undefined, true, { k: 1 }, [1], 7n];
var show = v => typeof v === 'bigint' ? v + 'n' : Object.is(v, -0) ? '-0' : Array.isArray(v) && v !== VALUES[11] ? 'arr' + v.length : typeof v === 'object' && v ? JSON.stringify(v) : String(v);
var digest = 0, n = 0;
var mixs = s => { s = String(s); for (var i = 0; i < s.length; i++) digest = (digest * 31 + s.charCodeAt(i)) | 0; n++; };
class Sub extends Array {}
function holey() {
  var len = pick([1, 2, 9, 70, 700, 3000]), a = rnd(6) === 0 ? new Sub(len) : new Array(len);
  for (var i = 0; i < len; i++) if (rnd(10) < 7) a[i] = pick(VALUES);
  switch (rnd(9)) {
  case 0: for (var k = rnd(6); k >= 0; k--) delete a[rnd(len)]; break;
  case 1: a.length += rnd(20); break;
  case 2: a[len + rnd(9)] = 'tail'; break;
  case 3: Object.defineProperty(a, 'length', { writable: false }); break;
  case 4: a.named = 'n'; break;
  case 5: Object.defineProperty(a, rnd(len), { value: 'ro', writable: false, enumerable: rnd(2) === 0, configurable: true }); break;
  case 6: a[rnd(len)] = a; break;
  case 7: for (var k = rnd(len); k < len; k++) delete a[k]; a.length = len; break;
  }
  return a;
}
// what a page can tell of an array: length, own keys in order, values,
// attributes, for-in order, JSON, its kind and prototype
function tell(c) {
  var keys = Object.keys(c), out = [c.length, keys.join(','), keys.map(k => show(c[k])).join(',')];
  out.push(Object.getOwnPropertyNames(c).length, keys.map(k => { var d = Object.getOwnPropertyDescriptor(c, k); return '' + +d.writable + +d.enumerable + +d.configurable; }).join(''));
  var f = []; for (var k in c) f.push(k); out.push(f.join(','));
  try { out.push(JSON.stringify(c, (k, x) => typeof x === 'bigint' ? 'big' : k !== '' && Array.isArray(x) && x !== VALUES[11] ? 'arr' : x)); } catch (e) { out.push(e.name); }
  out.push(c instanceof Sub, Object.getPrototypeOf(c) === Array.prototype, Object.isExtensible(c), Object.getOwnPropertyDescriptor(c, 'length').writable);
  return out.join(';');
}
var COPIES = [a => a.slice(), a => a.slice(0), a => a.slice(0, a.length), a => [].concat(a), a => a.concat(), a => a.concat([1, , 3]),
  a => a.concat(holey()), a => Array.prototype.concat.call(a, 'x', a), a => [].concat(a, a)];
for (var round = 0; round < 400; round++) {
  var a = holey(), before = tell(a), copy = pick(COPIES);
  if (round % 40 === 39) Array.prototype[2] = 'P';
  var c;
  try { c = copy(a); } catch (e) { mixs(e.name); delete Array.prototype[2]; continue; }
  delete Array.prototype[2];
  mixs(tell(c));
  // the copy changed: its own layout, not the source's
  try {
    c[0] = 'm'; delete c[c.length >> 1]; c.push('p'); c.splice(1, 2, 'x'); c.extra = 1;
    if (rnd(2)) c.length = (c.length * 3) >> 2; else c.unshift('u');
    if (rnd(3) === 0) c.sort((x, y) => show(x) < show(y) ? -1 : show(x) > show(y) ? 1 : 0);
    if (rnd(3) === 0) c.reverse();
  } catch (e) { mixs(e.name); }
  mixs(tell(c));
  mixs(tell(a) === before);
  // the source changed after its copy
  a[1] = 'q'; delete a[0]; a.added = 2;
  mixs(show(c[1]) + (0 in c) + ('added' in c));
}
n + ' ' + digest;
)JS"),
            "1600 -683162");
}

// Assignments to seeded arrays with holes, made as pages make them (new
// Array(n) then filled, every k-th index skipped, elements deleted, the
// length set larger, filled from the end, sparse past a last element),
// some with a named, read-only or accessor element, frozen, sealed, not
// extensible, of a read-only length, or of a null or proxy prototype,
// with a setter of Array.prototype and an element of Object.prototype
// now and then: indexes in, at and past the length, near 2^31 and 2^32,
// in strict and sloppy code; then the keys in order (for-in, own names),
// the values and attributes; and the arrays spread and given to
// Array.from (whole, and from an iterator part way), a getter of
// Array.prototype answering a hole now and then; against Chromium's
// answers.
TEST(ArrayKeys, AssignmentsAndSpreadsOfHoleyArraysAnswerAsChromium) {
  EXPECT_EQ(qjstest::run(qjstest::seeded(13) + R"JS(
var VALUES = [0, -0, 1, 2.5, NaN, 'a', 'ж', null, undefined, true, { k: 1 }, [1], 7n];
var show = v => typeof v === 'bigint' ? v + 'n' : Object.is(v, -0) ? '-0' : typeof v === 'object' && v ? JSON.stringify(v) : String(v);
var digest = 0, n = 0;
var mixs = s => { for (var i = 0; i < s.length; i++) digest = (digest * 31 + s.charCodeAt(i)) | 0; n++; };
var dump = a => a.length + ':' + Object.getOwnPropertyNames(a).join(',') + ':' + Object.keys(a).map(k => show(a[k])).join(',') + ':' +
  Object.keys(a).map(k => { var d = Object.getOwnPropertyDescriptor(a, k); return '' + +d.writable + +d.enumerable + +d.configurable; }).join('');
// arrays with holes made as pages make them
var proxied;
function make() {
  proxied = false;
  var len = pick([1, 4, 20, 90, 400]), a, i, k;
  switch (rnd(6)) {
  case 0: a = new Array(len); for (i = 0; i < len; i++) if (rnd(10) < 7) a[i] = pick(VALUES); break;
  case 1: a = []; k = 2 + rnd(5); for (i = 0; i < len; i++) if (i % k) a[i] = pick(VALUES); break;
  case 2: a = Array.from({ length: len }, () => pick(VALUES)); for (i = 0; i < len >> 2; i++) delete a[rnd(len)]; break;
  case 3: a = Array.from({ length: len }, () => pick(VALUES)); a.length = len + 1 + rnd(20); break;
  case 4: a = []; for (i = len - 1; i >= 0; i--) if (rnd(3)) a[i] = pick(VALUES); break;
  default: a = []; a[len - 1] = 'end'; for (i = 0; i < len >> 1; i++) a[rnd(len)] = pick(VALUES); break;
  }
  if (rnd(8) === 0) a.named = 'n';
  if (rnd(10) === 0) Object.defineProperty(a, rnd(len), { value: 'ro', writable: false, enumerable: true, configurable: true });
  if (rnd(10) === 0) Object.defineProperty(a, rnd(len), { get() { mixs('get'); return 'g'; }, set(v) { mixs('set ' + show(v)); }, enumerable: true, configurable: true });
  switch (rnd(14)) {
  case 0: Object.freeze(a); break;
  case 1: Object.seal(a); break;
  case 2: Object.preventExtensions(a); break;
  case 3: Object.defineProperty(a, 'length', { writable: false }); break;
  case 4: Object.setPrototypeOf(a, null); break;
  case 5: Object.setPrototypeOf(a, new Proxy([], { set(t, k, v, r) { mixs('trap ' + String(k)); return true; } })); proxied = true; break;
  }
  return a;
}
function assign(a, strict) {
  var len = a.length, at = [0, 1, len >> 1, len - 1, len, len + 1 + rnd(30), rnd(len + 5), 2 ** 31 - 2, 2 ** 32 - 2, -1];
  for (var j = 0; j < 8; j++) {
    var i = pick(at), v = pick(VALUES);
    try { strict ? (function () { 'use strict'; a[i] = v; })() : (a[i] = v); mixs('ok'); } catch (e) { mixs(e.name); }
  }
  // (a for-in through a proxy meets the elements of Object.prototype in
  // the engine, which Chromium leaves out)
  var seen = []; if (!proxied) for (var k in a) seen.push(k); mixs(seen.join(','));
}
for (var round = 0; round < 400; round++) {
  var a = make();
  if (rnd(7) === 0) Object.defineProperty(Array.prototype, 3, { set(v) { mixs('proto set ' + show(v)); }, configurable: true });
  if (rnd(9) === 0) Object.prototype[5] = 'op';
  assign(a, rnd(2) === 0);
  delete Array.prototype[3];
  delete Object.prototype[5];
  mixs(dump(a));
  // spreads and Array.from, whole and from an iterator part way, with a
  // getter of Array.prototype answering a hole now and then
  if (rnd(6) === 0) Object.defineProperty(Array.prototype, 2, { get() { mixs('proto get'); return 'pg'; }, configurable: true });
  if (a.length < 2000) try {
    var it = a[Symbol.iterator]();
    for (var s = rnd(4); s > 0; s--) it.next();
    mixs(dump([...a]) + '|' + dump(Array.from(a)) + '|' + dump(Array.from(it)) + '|' + dump([0, ...a, ...a]));
  } catch (e) { mixs(e.name); }
  delete Array.prototype[2];
}
n + ' ' + digest;
)JS"),
            "4542 -780479829");
}

}  // namespace
