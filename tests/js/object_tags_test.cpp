// Object.prototype.toString, which the engine answers from strings each
// realm keeps for the names it gives itself, answers what it answered when
// it built each string: on seeded values of every kind (plain objects,
// arrays, functions, proxies of each and revoked ones, boxed and bare
// primitives, dates, regexps, errors, arguments, collections, typed
// arrays), objects with a Symbol.toStringTag of their own or inherited,
// string or not, or read through a getter that counts or throws, and with
// one put on and taken off Object.prototype between the calls; called
// through call, apply, as a method and by conversions. The answers, what
// they compare equal to and the keys they make are folded into a digest,
// the one the engine gave while it built every string.
#include <gtest/gtest.h>

#include "js/fake_host.h"

using js_test::Page;

namespace {

const char kTags[] = R"(
globalThis.tags = (seed, rounds) => {
  const draw = n => Math.floor((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296 * n);
  let digest = 0x811c9dc5;
  const fold = s => { for (let i = 0; i < s.length; i++) digest = Math.imul(digest ^ s.charCodeAt(i), 16777619) >>> 0; };
  const ts = Object.prototype.toString;
  let reads = 0;
  class Shape { constructor() { this.w = 1; } }
  class Tagged { get [Symbol.toStringTag]() { reads++; return 'Tagged' + reads % 3; } }
  function mapped() { return arguments; }
  function strict() { 'use strict'; return arguments; }
  const { proxy: revoked, revoke } = Proxy.revocable([], {});
  revoke();
  const makers = [
    () => ({}), () => ({ a: draw(9), b: 'x' }), () => Object.create(null), () => new Shape(), () => [],
    () => [1, , 3], () => new Array(draw(40)), () => () => 1, () => async function () {}, () => function* () {},
    () => class {}, () => ts.bind(null), () => Math.max, () => new Proxy([], {}), () => new Proxy({}, {}),
    () => new Proxy(function () {}, {}), () => new Proxy(new Proxy([1], {}), {}), () => revoked,
    () => new String('s'), () => new Number(draw(5)), () => new Boolean(draw(2)), () => Object(Symbol('y')),
    () => Object(10n), () => 'text', () => draw(100) - 50, () => draw(2) === 1, () => Symbol('z'), () => 7n,
    () => null, () => undefined, () => new Date(draw(1e9)), () => /a+/g, () => new Error('e'),
    () => new TypeError('t'), () => mapped(1, 2), () => strict(3), () => new Map(), () => new Set([1]),
    () => new WeakMap(), () => Promise.resolve(1), () => new Uint8Array(draw(8)), () => new Float64Array(2),
    () => new ArrayBuffer(4), () => JSON, () => Math, () => ({ [Symbol.toStringTag]: 'Own' }),
    () => ({ [Symbol.toStringTag]: draw(9) }), () => ({ [Symbol.toStringTag]: null }), () => new Tagged(),
    () => Object.create({ [Symbol.toStringTag]: 'Inherited' }),
    () => ({ get [Symbol.toStringTag]() { throw new RangeError('tag'); } }),
    () => new Proxy({}, { get(t, k) { reads++; return k === Symbol.toStringTag ? 'Trapped' : t[k]; } }),
    () => { const a = [draw(3)]; a[Symbol.toStringTag] = 'ArrayTag'; return a; },
    () => { const f = () => 0; Object.defineProperty(f, Symbol.toStringTag, { value: new String('Boxed') }); return f; },
  ];
  const seen = {};
  for (let round = 0; round < rounds; round++) {
    if (draw(40) === 0) Object.prototype[Symbol.toStringTag] = draw(2) ? 'Everywhere' : 3;
    if (draw(40) === 0) delete Object.prototype[Symbol.toStringTag];
    const v = makers[draw(makers.length)]();
    let r;
    try {
      switch (draw(6)) {
        case 0: r = ts.call(v); break;
        case 1: r = Object.prototype.toString.call(v); break;
        case 2: r = Reflect.apply(ts, v, []); break;
        case 3: r = ts.apply(v); break;
        case 4: r = v !== null && v !== undefined && typeof v === 'object' && Object.getPrototypeOf(v) === Object.prototype ? `${v}` : ts.call(v); break;
        default: { const o = { t: ts }; r = v === null || v === undefined ? ts.call(v) : o.t.call(v); }
      }
    } catch (e) {
      r = 'threw ' + e.name;
    }
    seen[r] = (seen[r] || 0) + 1;
    fold(r + '|' + typeof r + (r === '[object Object]' ? 'O' : '') + (r === '[object Array]' ? 'A' : '') +
         (r == '[object Function]' ? 'F' : '') + r.length + r.slice(8, -1) + ',');
  }
  delete Object.prototype[Symbol.toStringTag];
  fold(Object.keys(seen).sort().map(k => k + seen[k]).join() + reads);
  return 'digest ' + digest.toString(16);
};
)";

TEST(ObjectTags, AnswersAsWhenEachStringWasBuilt) {
  const struct {
    int seed;
    const char* want;
  } cases[] = {{1, "digest 966b104b"}, {2, "digest 1030a7a3"}, {3, "digest 3dca63e6"}};
  for (const auto& c : cases) {
    Page p;
    p.run(kTags);
    EXPECT_EQ(p.eval("tags(" + std::to_string(c.seed) + ", 4000)"), c.want) << c.seed;
  }
}

TEST(ObjectTags, NamesOfEachKind) {
  // the names the call gives itself, and a Symbol.toStringTag string over
  // them, which it reads each time
  const struct {
    const char* value;
    const char* want;
  } cases[] = {
      {"null", "[object Null]"}, {"undefined", "[object Undefined]"}, {"({})", "[object Object]"},
      {"[]", "[object Array]"}, {"new Proxy([], {})", "[object Array]"}, {"() => 1", "[object Function]"},
      {"'s'", "[object String]"}, {"1.5", "[object Number]"}, {"true", "[object Boolean]"},
      {"new Date(0)", "[object Date]"}, {"/x/", "[object RegExp]"}, {"new RangeError()", "[object Error]"},
      {"(function () { return arguments; })()", "[object Arguments]"}, {"Symbol()", "[object Symbol]"},
      {"new Map()", "[object Map]"}, {"({ [Symbol.toStringTag]: 'Mine' })", "[object Mine]"},
      {"({ [Symbol.toStringTag]: 5 })", "[object Object]"},
  };
  Page p;
  for (const auto& c : cases) {
    EXPECT_EQ(p.eval(std::string("Object.prototype.toString.call(") + c.value + ")"), c.want) << c.value;
  }
  EXPECT_EQ(p.eval("Object.prototype[Symbol.toStringTag] = 'Over'; const r = [{}, [], null].map(v => "
                   "Object.prototype.toString.call(v)).join(); delete Object.prototype[Symbol.toStringTag]; "
                   "r + ',' + Object.prototype.toString.call({})"),
            "[object Over],[object Over],[object Null],[object Object]");
}

}  // namespace
