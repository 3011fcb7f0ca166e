// Calls of script functions from script and from the built-ins that call a
// callback per item, and spreads of small records, timed on seeded
// batteries: functions of every shape (exact arity, fewer or more
// arguments, defaults, `arguments`, rest, closures, methods, bound
// functions, recursion) and arrays of mixed sizes and element kinds. Each
// battery folds its answers into a digest, checked against the one the
// engine gave before these paths were made shorter, so a faster answer is
// also the same one.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>

#include "check.h"
#include "js/fake_host.h"

namespace {

// The seeded generator and digest the batteries share: draw(n) is an
// integer below n, fold(h, v) folds numbers, strings, booleans, arrays,
// holes and plain objects into h.
constexpr const char* kCommon = R"(
globalThis.drawer = seed => n => Math.floor((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296 * n);
globalThis.fold = (h, v) => {
  if (Array.isArray(v)) {
    h = Math.imul(h ^ v.length, 16777619);
    for (let i = 0; i < v.length; i++) h = i in v ? fold(h, v[i]) : Math.imul(h ^ 3, 16777619);
    return h;
  }
  if (typeof v === 'object' && v !== null) {
    for (const k in v) h = fold(Math.imul(h ^ k.length, 16777619), v[k]);
    return h;
  }
  const x = typeof v === 'number' ? Math.round(v * 1000) | 0 : typeof v === 'string' ? v.length * 31 + v.charCodeAt(v.length - 1) :
            v === true ? 1 : v === false ? 2 : 4;
  return Math.imul(h ^ x, 16777619);
};
// arrays of lengths 1 to 2,000 (even on a log scale) until they hold
// `count` elements, of small ints, doubles, strings, records or ints with
// holes
globalThis.arrays = (draw, count) => {
  const words = ['id', 'name', 'score', 'tag', 'label', 'value', 'order', 'size'];
  const make = [() => draw(1000), () => draw(100000) / 7, () => words[draw(8)] + draw(100),
                () => ({ id: draw(1e6), score: draw(100), name: words[draw(8)] })];
  const out = [];
  for (let n = 0; n < count;) {
    const len = Math.min(Math.round(Math.pow(2000, draw(1000) / 1000)), count - n + 1), kind = draw(5), a = [];
    if (kind === 4) a.length = len;
    for (let i = 0; i < len; i++) if (kind < 4) a.push(make[kind]()); else if (draw(8)) a[i] = draw(1000);
    out.push(a);
    n += len;
  }
  return out;
};
)";

// directCalls(seed, count, kind) makes `count` calls of script functions
// from script, in a loop drawing each call's shape: kind 0, functions of
// one to three parameters called with as many arguments (plain functions,
// arrows, closures over a counter, methods); kind 1, the shapes that take
// other steps (fewer or more arguments than parameters, defaults,
// `arguments`, rest parameters, bound functions, a short recursion, a
// throw caught). Answers the digest of the answers.
constexpr const char* kDirectCalls = R"(
globalThis.directCalls = (seed, count, kind) => {
  const draw = drawer(seed);
  let captured = 0;
  function add(a, b) { return a + b; }
  function mix3(a, b, c) { return a * 3 + b - c; }
  const neg = x => -x;
  const bump = x => (captured += x & 7);
  const rec = { k: 3, scale(x) { return x * this.k; }, pair(a, b) { return [a, b]; } };
  function withDefault(a, b = 10) { return a + b; }
  function counted() { return arguments.length * 100 + (arguments[0] | 0); }
  function rest(a, ...more) { return a + more.length; }
  function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
  const bound = mix3.bind(null, 5);
  function thrower(x) { if (x & 1) throw new Error('odd'); return x; }
  function ignored(a) { return a; }
  const plain = [
    x => add(x, 1), x => mix3(x, x, 2), x => neg(x), x => bump(x), x => rec.scale(x), x => rec.pair(x, 1)[0],
  ];
  const others = [
    x => add(x), x => ignored(x, 1, 2, 3), x => withDefault(x), x => withDefault(x, 2), x => counted(x, x),
    x => counted(), x => rest(x, 1, 2), x => bound(x, 1), x => fib(x & 7),
    x => { try { return thrower(x); } catch (e) { return -1; } },
  ];
  const shapes = kind === 0 ? plain : others;
  const order = [];
  for (let i = 0; i < 4096; i++) order.push(shapes[draw(shapes.length)]);
  let h = 0x811c9dc5;
  for (let i = 0; i < count; i++) {
    const r = order[i & 4095](i & 1023);
    h = typeof r === 'number' ? Math.imul(h ^ (r | 0), 16777619) : fold(h, r);
  }
  return 'digest ' + (fold(h, captured) >>> 0).toString(16);
};
)";

// builtinCallbacks(seed, count, kind) walks seeded arrays of `count`
// elements in all with the built-ins that call a callback per item: kind
// 0, forEach, map, filter and reduce with small arrows; kind 1, some,
// every, find, findIndex, findLast and sort with a comparator; kind 2,
// map over callbacks of other shapes (a function reading this, a method,
// a bound function, defaults, `arguments`, a callback of fewer or more
// parameters than the arguments given). Answers the digest of the answers.
constexpr const char* kBuiltinCallbacks = R"(
globalThis.builtinCallbacks = (seed, count, kind) => {
  const draw = drawer(seed);
  const as = arrays(draw, count);
  const k = 3, key = v => typeof v === 'number' ? v : typeof v === 'string' ? v.length : v === undefined ? -1 : v.score;
  const o = { k: 2, m(v) { return key(v) * this.k; } };
  function viaThis(v) { return key(v) + this.k; }
  function withDefault(v, i, a, d = 4) { return key(v) + d; }
  function counted(v) { return arguments.length + key(v); }
  const walks = [
    [a => { let s = 0; a.forEach(v => { s += key(v); }); return s; }, a => a.map(v => key(v) * k + 1),
     a => a.filter(v => key(v) > 50), a => a.reduce((s, v) => s + key(v), 0), a => a.map((v, i) => i)],
    [a => a.some(v => key(v) < 0), a => a.every(v => key(v) >= 0), a => a.find(v => key(v) === 7),
     a => a.findIndex(v => key(v) === 9), a => a.findLast(v => key(v) > 900),
     a => a.slice().sort((x, y) => key(x) - key(y))],
    [a => a.map(viaThis, o), a => a.map(o.m, o), a => a.map(o.m.bind(o)), a => a.map(withDefault),
     a => a.map(counted), a => a.map(() => 1), a => a.map(function (v, i, arr, extra) { return extra === undefined; })],
  ][kind];
  let h = 0x811c9dc5;
  for (const a of as) h = fold(h, walks[draw(walks.length)](a));
  return 'digest ' + (h >>> 0).toString(16);
};
)";

// smallSpreads(seed, count, kind) makes `count` copies of small records by
// spreads: kind 0, object spreads ({...a, b: 1}, {...a, ...b}) of records
// of 1 to 8 properties; kind 1, array spreads ([...arr, x], [x, ...arr])
// of arrays of 0 to 8 elements; kind 2, calls spreading their arguments
// (f(...arr), Math.max(...arr), a method given ...arr). Answers the
// digest of the copies.
constexpr const char* kSmallSpreads = R"(
globalThis.smallSpreads = (seed, count, kind) => {
  const draw = drawer(seed);
  const words = ['x', 'y', 'w', 'h', 'color', 'hidden', 'radius', 'label'];
  const recs = [], lists = [];
  for (let i = 0; i < 256; i++) {
    const r = {}, n = 1 + draw(8), l = [];
    for (let j = 0; j < n; j++) r[words[draw(8)]] = draw(3) ? draw(100) : words[draw(8)];
    for (let j = draw(9); j > 0; j--) l.push(draw(100));
    recs.push(r);
    lists.push(l);
  }
  function sum3(a, b, c) { return (a | 0) + (b | 0) + (c | 0); }
  const obj = { total(...xs) { return xs.length; } };
  let h = 0x811c9dc5;
  for (let i = 0; i < count; i++) {
    const r = recs[i & 255], l = lists[(i * 7) & 255], s = i & 3;
    let v;
    if (kind === 0) v = s === 0 ? { ...r, b: 1 } : s === 1 ? { ...r, ...recs[(i + 1) & 255] } : s === 2 ? { a: i, ...r } : { ...r, x: i };
    else if (kind === 1) v = s === 0 ? [...l, i] : s === 1 ? [i, ...l] : s === 2 ? [...l, ...l] : [...l];
    else v = s === 0 ? sum3(...l) : s === 1 ? Math.max(0, ...l) : s === 2 ? obj.total(...l, i) : [].concat(...[l]).length;
    h = fold(h, v);
  }
  return 'digest ' + (h >>> 0).toString(16);
};
)";

// Runs `call` on a page that ran `script`, checks its answer is `want`.
void run_battery(benchmark::State& state, const char* script, const std::string& call, int64_t items,
                 const char* want) {
  js_test::Page page;
  page.run(kCommon);
  page.run(script);
  std::string got;
  for (auto _ : state) got = page.eval(call);
  bench::check(got == want, call + " answered " + got + ", not " + want);
  state.SetItemsProcessed(state.iterations() * items);
}

// The digests the engine gave before (Chromium gives the same), by the
// batteries' arguments.
const std::map<std::pair<int64_t, int64_t>, const char*> kDirectDigests = {
    {{1000, 0}, "digest c5817b0d"}, {{200000, 0}, "digest 681b797c"},
    {{1000, 1}, "digest 8629a16a"}, {{200000, 1}, "digest 588eac0e"},
};
const std::map<std::pair<int64_t, int64_t>, const char*> kCallbackDigests = {
    {{1000, 0}, "digest 56ed0e23"}, {{100000, 0}, "digest 9ede877c"},
    {{100000, 1}, "digest 57560046"}, {{100000, 2}, "digest 532a92f3"},
};
const std::map<std::pair<int64_t, int64_t>, const char*> kSpreadDigests = {
    {{1000, 0}, "digest d3a86f0d"}, {{100000, 0}, "digest fe0a2630"},
    {{100000, 1}, "digest ae4ce46c"}, {{100000, 2}, "digest 1ec94ae5"},
};

std::string call_of(const char* name, int64_t count, int64_t kind) {
  return std::string(name) + "(" + std::to_string(count * 5 + kind) + ", " + std::to_string(count) + ", " +
         std::to_string(kind) + ")";
}

// Arguments: calls, shapes of call.
void BM_DirectCalls(benchmark::State& state) {
  const int64_t count = state.range(0), kind = state.range(1);
  run_battery(state, kDirectCalls, call_of("directCalls", count, kind), count, kDirectDigests.at({count, kind}));
}
BENCHMARK(BM_DirectCalls)->Args({1000, 0})->Args({200000, 0})->Args({1000, 1})->Args({200000, 1})
    ->Unit(benchmark::kMillisecond);

// Arguments: elements, built-ins and callbacks.
void BM_BuiltinCallbacks(benchmark::State& state) {
  const int64_t count = state.range(0), kind = state.range(1);
  run_battery(state, kBuiltinCallbacks, call_of("builtinCallbacks", count, kind), count,
              kCallbackDigests.at({count, kind}));
}
BENCHMARK(BM_BuiltinCallbacks)->Args({1000, 0})->Args({100000, 0})->Args({100000, 1})->Args({100000, 2})
    ->Unit(benchmark::kMillisecond);

// Arguments: copies, kind of spread.
void BM_SmallSpreads(benchmark::State& state) {
  const int64_t count = state.range(0), kind = state.range(1);
  run_battery(state, kSmallSpreads, call_of("smallSpreads", count, kind), count, kSpreadDigests.at({count, kind}));
}
BENCHMARK(BM_SmallSpreads)->Args({1000, 0})->Args({100000, 0})->Args({100000, 1})->Args({100000, 2})
    ->Unit(benchmark::kMillisecond);

}  // namespace
