// splice, shift, unshift, copyWithin, fill and reverse on arrays of every
// shape (packed, with holes made each way, sparse, of length 1e9 with
// three elements; frozen, sealed, closed, of read-only length, under
// prototypes that hold elements, with accessors, through a logging proxy,
// with a species) and the ones that apply on typed arrays: each seeded
// battery folds every result, what ran (getters, setters, traps,
// species) and the arrays after (keys, attributes, for-in, what a read
// and `in` find) into a digest, which must be the one the engine gave
// before its moves by keys were made faster.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>

#include "js/fake_host.h"

using js_test::Page;

namespace {

const char kBattery[] = R"js(
globalThis.arrayMoves = (seed0, rounds, huge) => {
  let seed = seed0;
  const draw = n => Math.floor((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296 * n);
  let digest = 0x811c9dc5, log = '';
  const fold = s => { for (let i = 0; i < s.length; i++) digest = Math.imul(digest ^ s.charCodeAt(i), 16777619) >>> 0; };
  const shared = [{ id: 1 }, { id: 2 }, Symbol('s')];
  const values = [() => draw(100), () => draw(6) + 0.5, () => -0, () => NaN, () => undefined, () => null,
    () => 'v' + draw(9), () => shared[draw(3)], () => 2 ** 31 + draw(2), () => 10n, () => ({ id: 'n' + draw(1000) })];
  const valueOf = () => values[draw(values.length)]();
  const shown = x => typeof x === 'symbol' ? 'sym' : typeof x === 'bigint' ? x + 'n' : Object.is(x, -0) ? '-0' :
    typeof x === 'object' && x ? (Array.isArray(x) ? '[' + x.length + ':' + Object.keys(x).join() + ':' + Array.from(x, shown).join() + ']' : 'o' + x.id) : String(x);
  // the own keys, attributes and values of an array, and what a read and
  // `in` find at each index near the start and around each key
  const dump = x => {
    const keys = Reflect.ownKeys(x);
    let s = x.length + ':' + keys.map(String).join() + '|';
    for (const k in x) s += k + ',';
    for (const k of keys) {
      const d = Object.getOwnPropertyDescriptor(x, k);
      s += (d.get || d.set ? 'acc' : shown(d.value)) + (d.writable ? 'w' : '') + (d.enumerable ? 'e' : '') + (d.configurable ? 'c' : '') + ',';
    }
    const at = new Set();
    for (let k = 0; k < Math.min(x.length, 400) + 2; k++) at.add(k);
    for (const k of keys) if (typeof k === 'string' && +k >= 0) for (const d of [-1, 0, 1]) at.add(+k + d);
    for (const k of [...at].sort((p, q) => p - q)) s += k + (k in x ? '=' + shown(x[k]) : '_') + ',';
    return s + Object.isExtensible(x) + Object.isFrozen(x) + Object.isSealed(x);
  };
  // arrays of every shape: packed, holey (made by a length, by writes
  // past the end, by deletions), sparse, and one of length 1e9 with three
  // elements; short, past 32 elements and long
  const shapes = [
    n => Array.from({ length: n }, () => draw(1000)),
    n => Array.from({ length: n }, valueOf),
    n => { const a = new Array(n); for (let i = 0; i < n; i++) if (draw(5)) a[i] = valueOf(); return a; },
    n => { const a = Array.from({ length: n }, valueOf); for (let k = draw(6); k > 0; k--) delete a[draw(n)]; return a; },
    n => { const a = []; for (let i = 0; i < n; i += 1 + draw(3)) a[i] = valueOf(); return a; },
    n => { const a = []; for (let i = 0; i < n / 20 + 1; i++) a[draw(n * 2)] = valueOf(); return a; },
    n => { const a = Array.from({ length: n }, valueOf); a.length += draw(5); return a; },
    n => { const a = new Array(1e9); a[draw(3)] = valueOf(); a[5e8] = valueOf(); a[1e9 - 1] = valueOf(); return a; },
  ];
  const HUGE = 7;
  // what each array is put under: nothing, closings, a read-only length,
  // elements on prototypes, accessors, a logging proxy, a species
  const kinds = [
    a => a, a => a, a => a, a => a,
    a => Object.freeze(a), a => Object.seal(a), a => Object.preventExtensions(a),
    a => Object.defineProperty(a, 'length', { writable: false }),
    a => { Array.prototype[draw(a.length + 2)] = 'P'; return a; },
    a => { Object.prototype[draw(Math.min(a.length, 60) + 2)] = 'O'; return a; },
    a => { const p = Object.create(Array.prototype); p[draw(Math.min(a.length, 60) + 2)] = 'Q';
      Object.defineProperty(p, draw(Math.min(a.length, 60) + 2), { get() { log += 'pget '; return 'pg'; }, set(v) { log += 'pset '; }, configurable: true });
      return Object.setPrototypeOf(a, p); },
    a => { const k = draw(Math.min(a.length, 60) + 1); Object.defineProperty(a, k, { get() { log += 'get' + k + ' '; return 'g'; }, set(v) { log += 'set' + k + ' '; }, configurable: true, enumerable: true }); return a; },
    a => { Object.defineProperty(a, draw(a.length + 1), { value: 'ro', writable: false, enumerable: true, configurable: true }); return a; },
    a => { Object.defineProperty(a, draw(a.length + 1), { value: 'nc', writable: true, enumerable: true, configurable: false }); return a; },
    a => new Proxy(a, { get(t, k, r) { if (typeof k === 'string') log += 'g' + k + ' '; return Reflect.get(t, k, r); },
      set(t, k, v, r) { log += 's' + String(k) + ' '; return Reflect.set(t, k, v, r); },
      has(t, k) { log += 'h' + String(k) + ' '; return Reflect.has(t, k); },
      deleteProperty(t, k) { log += 'd' + String(k) + ' '; return Reflect.deleteProperty(t, k); } }),
    a => { a.constructor = { [Symbol.species]: function (n) { log += 'species' + n + ' '; return draw(2) ? new Array(n) : {}; } }; return a; },
  ];
  const plain = 4;
  const index = len => [draw(len + 1), len - draw(Math.min(len, 5) + 1), -draw(len + 3), draw(35), len + draw(3), undefined][draw(6)];
  const items = () => Array.from({ length: [0, 1, 2, 3, 40][draw(5)] }, valueOf);
  const ops = [
    a => a.splice(index(a.length), [undefined, 0, 1, 2, 5, 40, -1, 1e9][draw(8)], ...items()),
    a => a.splice(index(a.length)),
    a => a.shift(),
    a => a.shift(),
    a => a.unshift(...items()),
    a => a.copyWithin(index(a.length), index(a.length), draw(2) ? undefined : index(a.length)),
    a => a.fill(valueOf(), index(a.length), draw(2) ? undefined : index(a.length)),
    a => a.reverse(),
    a => a.push(valueOf()),
    a => a.pop(),
  ];
  // in an array of length 1e9 the ranges stay near its elements
  const near = a => [0, 5e8 - draw(3), 1e9 - 1 - draw(3)][draw(3)] + draw(4);
  const hugeOps = [
    a => a.splice(near(a), draw(4), ...items()),
    a => a.shift(),
    a => a.unshift(...items()),
    a => a.reverse(),
    a => { const t = near(a); return a.copyWithin(t, near(a), t + 5); },
    a => { const s = near(a); return a.fill(valueOf(), s, s + 4); },
  ];
  const run = (x, f) => {
    log = '';
    let r;
    try { r = f(x); } catch (e) { r = e.constructor.name; }
    fold((r === x ? 'self' : shown(r)) + '/' + log + ';');
  };
  for (let round = 0; round < rounds; round++) {
    const shape = huge ? HUGE : draw(shapes.length - 1), n = [0, 1, 5, 31, 33, 60, 200, 2000][draw(8)];
    const kind = shape === HUGE ? draw(plain) : draw(kinds.length);
    fold('r' + round + ' ' + shape + ' ' + kind + ' ' + n + ';');
    try {
      const base = shapes[shape](n);
      const a = kinds[kind](base);
      const list = shape === HUGE ? hugeOps : ops;
      for (let k = 0, m = 1 + draw(12); k < m; k++) run(a, list[draw(list.length)]);
      fold(dump(base));
    } finally {
      for (const p of [Array.prototype, Object.prototype]) for (const k of Object.keys(p)) delete p[k];
    }
  }
  // typed arrays: their own copyWithin, fill and reverse, and the array
  // methods called on them (those that change the length throw midway)
  const types = [Int8Array, Uint8ClampedArray, Int16Array, Float64Array, BigInt64Array];
  const taOps = [
    a => a.copyWithin(index(a.length), index(a.length), draw(2) ? undefined : index(a.length)),
    a => a.fill(a instanceof BigInt64Array ? BigInt(draw(300) - 150) : draw(300) - 150 + (draw(2) ? 0.5 : 0), index(a.length), index(a.length)),
    a => a.reverse(),
    a => Array.prototype.copyWithin.call(a, index(a.length), index(a.length)),
    a => Array.prototype.fill.call(a, a instanceof BigInt64Array ? 3n : 3, index(a.length), index(a.length)),
    a => Array.prototype.reverse.call(a),
    a => Array.prototype.splice.call(a, index(a.length), draw(3)),
    a => Array.prototype.shift.call(a),
    a => Array.prototype.unshift.call(a, a instanceof BigInt64Array ? 1n : 1),
  ];
  for (let round = 0; round < (huge ? 0 : rounds / 4); round++) {
    const T = types[draw(types.length)], n = [0, 1, 7, 40, 300][draw(5)];
    const a = new T(n);
    for (let i = 0; i < n; i++) a[i] = T === BigInt64Array ? BigInt(draw(1000)) : draw(1000) - 500 + (draw(3) ? 0 : 0.25);
    const v = draw(3) ? a : a.subarray(draw(n + 1));
    for (let k = 0, m = 1 + draw(6); k < m; k++) run(v, taOps[draw(taOps.length)]);
    fold(Array.from(a, String).join());
  }
  return 'digest ' + digest.toString(16);
};
)js";

size_t peak_rss_bytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<size_t>(usage.ru_maxrss) * 1024;
}

TEST(ArrayMoves, EveryShapeGivesTheDigestOfTheEngineBefore) {
  // the arrays of length 1e9 run in pages of their own, on none of the
  // closings or prototypes that would leave them to the steps of every
  // index; none may make room for its length
  const struct {
    int seed;
    int rounds;
    bool huge;
    const char* want;
  } cases[] = {{1, 400, false, "digest ad62ee98"}, {2, 400, false, "digest 5cd21e9e"},
               {3, 400, false, "digest 498dfe64"}, {1, 60, true, "digest 737ba987"},
               {2, 60, true, "digest f1d25dc3"}};
  for (const auto& c : cases) {
    const size_t before = peak_rss_bytes();
    Page p;
    p.run(kBattery);
    EXPECT_EQ(p.eval("arrayMoves(" + std::to_string(c.seed) + ", " + std::to_string(c.rounds) + ", " +
                     (c.huge ? "true" : "false") + ")"),
              c.want)
        << c.seed << (c.huge ? " huge" : "");
    EXPECT_LT(peak_rss_bytes() - before, size_t{256} << 20) << c.seed << (c.huge ? " huge" : "");
  }
}

TEST(ArrayMoves, PrototypeElementsDeletedLeaveArraysToTheirFastPaths) {
  // an element given to Array.prototype, Object.prototype and a prototype
  // between for a while, then deleted: the arrays under them hold three
  // elements in a length of 1e9 and are moved by their keys again (by the
  // steps of every index each call would run for minutes), with what a
  // hole reads while the elements are there
  Page p;
  EXPECT_EQ(p.eval(R"(
    const mk = proto => { const a = new Array(1e9); if (proto) Object.setPrototypeOf(a, proto); a[0] = 'a'; a[5e8] = 'b'; a[1e9 - 1] = 'c'; return a; };
    const small = [1, , 3, , 5];
    Array.prototype[3] = 'P'; Object.prototype[1] = 'O';
    const mid = Object.create(Array.prototype); mid[2] = 'M';
    const seen = [small.slice().splice(0, 4).join(), Object.setPrototypeOf([, , , 4], mid).reverse().join()];
    delete Array.prototype[3]; delete Object.prototype[1]; delete mid[2];
    const out = [];
    for (const proto of [null, mid]) {
      let a = mk(proto); a.splice(1, 0, 'i', 'j'); out.push(Object.keys(a).join());
      a = mk(proto); out.push(a.shift() + ':' + Object.keys(a).join());
      a = mk(proto); a.unshift('u'); out.push(Object.keys(a).join());
      a = mk(proto); a.reverse(); out.push(Object.keys(a).join());
      a = mk(proto); a.copyWithin(1, 0); out.push(Object.keys(a).join());
      a = mk(proto); a.fill('f', 5e8 - 1, 5e8 + 1); out.push(Object.keys(a).join());
      a = mk(proto); a.push('p'); out.push(a.pop() + a.pop() + a.length);
    }
    seen.join('|') + '|' + [...new Set(out)].join('|')
  )"),
            "1,O,3,P|4,M,O,P|0,1,2,500000002,1000000001|a:499999999,999999998|0,1,500000001,1000000000|"
            "0,499999999,999999999|0,1,500000001|0,499999999,500000000,999999999|pc999999999");
}

}  // namespace
