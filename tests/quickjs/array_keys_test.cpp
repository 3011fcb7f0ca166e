// Arrays with holes, whose elements the engine reads where their keys hold
// them: the searches of includes, indexOf and lastIndexOf, and the copies
// slice and concat make, against the answers of the unpatched engine and
// of Chromium.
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

}  // namespace
