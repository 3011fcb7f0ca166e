// Structured clones of deeply nested values: the bound on nesting, refusals
// and getters at any depth, clones checked against a model of the walk on
// seeded values, and every way a value is cloned (structuredClone, windows,
// workers, ports, broadcast channels, history, IndexedDB) carrying one as
// deep as the bound.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "js/broadcast.h"
#include "js/clone.h"
#include "js/fake_host.h"
#include "support/small_stack.h"

using js_test::Page;
using js_test::wait_for;

namespace {

using testsupport::on_small_stack;

constexpr uint32_t kBound = js::clone::kMaxDepth;

// Script helpers, walked with lists of their own so that they reach any depth.
//   chain(seed, n, leaf): `leaf` under n containers of seeded kinds (an
//     object's property, an array's element or named property, a map's key
//     or value, a set's member, each with plain siblings), and the kinds used.
//   unchain(v, kinds): how many of those containers lead from v to a leaf,
//     and the leaf (-1 when one has the wrong kind or shape).
//   dump(v): a canonical text of v: kinds, own enumerable properties, holes
//     as undefined, entries and members, and "#n" for the nth object met
//     again. A getter is called when its property's turn comes, as a clone
//     reads it, so dumping a source logs its getters in the clone's order.
const char* kHelpers = R"(
var rng = seed => () => { seed = (seed + 0x6D2B79F5) | 0; let t = seed; t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61); return ((t ^ (t >>> 14)) >>> 0) / 4294967296; };
var chain = (seed, n, leaf) => {
  const r = rng(seed), kinds = [];
  let v = leaf;
  for (let i = 0; i < n; i++) {
    const k = Math.floor(r() * 7);
    kinds.push(k);
    v = k === 0 ? {a: 1, in: v, z: 'z'} : k === 1 ? [1, , v] : k === 2 ? Object.assign([2], {in: v})
      : k === 3 ? new Map([['k', v]]) : k === 4 ? new Map([[v, 'v']]) : k === 5 ? new Set([3, v]) : {in: v};
  }
  return {v, kinds};
};
var unchain = (v, kinds) => {
  for (let i = kinds.length - 1; i >= 0; i--) {
    const k = kinds[i];
    if (k === 0 && v.a === 1 && v.z === 'z' && Object.keys(v).join() === 'a,in,z') v = v.in;
    else if (k === 1 && Array.isArray(v) && v.length === 3 && v[0] === 1 && !(1 in v)) v = v[2];
    else if (k === 2 && Array.isArray(v) && v[0] === 2) v = v.in;
    else if (k === 3 && v instanceof Map && v.size === 1) v = v.get('k');
    else if (k === 4 && v instanceof Map && v.size === 1) v = [...v.keys()][0];
    else if (k === 5 && v instanceof Set && v.size === 2) v = [...v][1];
    else if (k === 6 && Object.getPrototypeOf(v) === Object.prototype) v = v.in;
    else return [-1, i];
  }
  return [kinds.length, v];
};
var dump = root => {
  const ids = new Map(), out = [], todo = [root];
  const later = (o, key) => ({later: () => o[key]});
  while (todo.length) {
    let x = todo.pop();
    if (x && x.mark !== undefined && Object.keys(x).length === 1) { out.push(x.mark); continue; }
    if (x && typeof x.later === 'function' && Object.keys(x).length === 1) x = x.later();
    if (x === null || typeof x !== 'object') {
      out.push(typeof x === 'bigint' ? x + 'n' : Object.is(x, -0) ? '-0' : typeof x === 'string' ? JSON.stringify(x)
        : String(x));
      continue;
    }
    if (ids.has(x)) { out.push('#' + ids.get(x)); continue; }
    ids.set(x, ids.size);
    const head = [Object.prototype.toString.call(x).slice(8, -1)], parts = [];
    if (x instanceof Map) for (const [k, v] of x) parts.push(k, v);
    else if (x instanceof Set) for (const v of x) parts.push(v);
    else if (ArrayBuffer.isView(x)) { head.push(x.byteOffset, x.byteLength); parts.push(x.buffer); }
    else if (x instanceof ArrayBuffer) head.push(new Uint8Array(x).join('.'));
    else if (x instanceof Date) head.push(x.getTime());
    else if (x instanceof RegExp) head.push(x.source, x.flags);
    else if (x instanceof Number || x instanceof String || x instanceof Boolean) head.push(String(x.valueOf()));
    if (Array.isArray(x)) {
      head.push(x.length);
      for (let i = 0; i < x.length; i++) parts.push({mark: i + '='}, later(x, i));
    }
    // A clone has the own properties of plain objects and arrays only.
    const named = Array.isArray(x) || head[0] === 'Object' ? Object.keys(x) : [];
    for (const k of named) {
      if (Array.isArray(x) && String(k >>> 0) === k && (k >>> 0) < x.length) continue;
      parts.push({mark: JSON.stringify(k) + '='}, later(x, k));
    }
    out.push('(' + head.join(','));
    todo.push({mark: ')'});
    for (let i = parts.length - 1; i >= 0; i--) todo.push(parts[i]);
  }
  return out.join(' ');
};
)";

struct DepthPage : Page {
  DepthPage() { run(kHelpers); }
};

TEST(CloneDepth, NestsToTheBoundAndNoDeeper) {
  DepthPage p;
  const std::string bound = std::to_string(kBound);
  for (int seed : {1, 2, 3}) {
    const std::string s = std::to_string(seed);
    // The leaf is an object too: kBound containers above it put it at the bound.
    EXPECT_EQ(p.eval("var c = chain(" + s + ", " + bound + ", {leaf: 7}); var u = unchain(structuredClone(c.v), c.kinds);"
                     "u[0] + ' ' + u[1].leaf"),
              bound + " 7")
        << seed;
    EXPECT_EQ(p.eval("c = chain(" + s + ", " + bound + ", [[]]);"
                     "try { structuredClone(c.v); 'cloned' } catch (e) { e.name + ': ' + e.message }"),
              "DataCloneError: object nesting is too deep to be cloned.")
        << seed;
  }
  // What is made of a clone at the bound: text, and freed by the collector.
  EXPECT_EQ(p.eval("c = chain(4, " + bound + ", 'end'); var copy = structuredClone(c.v);"
                   "JSON.stringify(copy).includes('\"in\"') + ' ' + unchain(copy, c.kinds).join()"),
            "true " + bound + ",end");
  p.run("c = copy = u = null;");
  p.engine->collect_garbage();
  EXPECT_EQ(p.eval("structuredClone([1])[0]"), "1");
}

// A refused value, a getter that throws, and a getter's order at any depth:
// the outcome is the one of the value at the top.
TEST(CloneDepth, RefusalsAndGettersAtAnyDepth) {
  DepthPage p;
  const std::pair<std::string_view, std::string_view> leaves[] = {
      {"() => 1", "DataCloneError: () => 1 could not be cloned."},
      {"Symbol('deep')", "DataCloneError: Symbol(deep) could not be cloned."},
      {"new WeakMap()", "DataCloneError: WeakMap object could not be cloned."},
      {"document.body", "DataCloneError: HTMLBodyElement object could not be cloned."},
      {"Promise.resolve()", "DataCloneError: #<Promise> could not be cloned."},
      {"(() => { const b = new ArrayBuffer(1); b.transfer(); return b; })()",
       "DataCloneError: An ArrayBuffer is detached and could not be cloned."},
      {"({get g() { throw new RangeError('from below'); }})", "RangeError: from below"},
  };
  std::mt19937 draw(7);
  std::uniform_int_distribution<uint32_t> depths(1, kBound - 1);
  for (const auto& [leaf, want] : leaves) {
    for (uint32_t d : {depths(draw), depths(draw), depths(draw)}) {
      EXPECT_EQ(p.eval("try { structuredClone(chain(" + std::to_string(d) + ", " + std::to_string(d) + ", [" +
                       std::string(leaf) + "]).v); 'cloned' } catch (e) { e.name + ': ' + e.message }"),
                want)
          << leaf << " at " << d;
    }
  }
  // Getters along a deep chain run once each, outermost first, and those
  // after a deep part run once all of it is read.
  EXPECT_EQ(p.eval("var log = []; let v = 'end';"
                   "for (let i = 0; i < 20000; i++) { const inner = v; v = {get a() { log.push(i); return inner; },"
                   " b: i % 1000 ? 0 : {get c() { log.push('c' + i); return 1; }}}; }"
                   "structuredClone(v); [log.length, log[0], log[19999], log[20000], log[20019]].join()"),
            "20020,19999,0,c0,c19000");
}

// Seeded values of every kind, with shared objects, cycles, holes, named
// array properties and getters, some behind long chains: a clone dumps as
// its source does, and the source's getters run in the model's order.
TEST(CloneDepth, ClonesMatchTheModelOfTheWalk) {
  DepthPage p;
  p.run(R"(
var make = seed => {
  const r = rng(seed), pool = [], log = [];
  const int = n => Math.floor(r() * n), pick = a => a[int(a.length)];
  const prim = () => pick([() => int(100) - 50, () => r() * 1e3, () => -0, () => NaN, () => 's' + int(9),
    () => r() < 0.5, () => null, () => undefined, () => BigInt(int(1e6)) * 12345678901n])();
  let budget = 80;
  const value = depth => {
    if (budget-- <= 0 || depth <= 0 || r() < 0.15) return pool.length && r() < 0.3 ? pick(pool) : prim();
    const kind = int(9);
    let v;
    if (kind <= 2) {
      v = {};
      for (let i = int(5); i > 0; i--) {
        const key = pick(['a', 'b', '__proto__', '10', '2', 'x' + i, 'k\u0000']), inner = value(depth - 1);
        if (key === '__proto__' || r() < 0.2) {
          const label = key + '@' + depth;
          Object.defineProperty(v, key, {get() { log.push(label); return inner; }, enumerable: true, configurable: true});
        } else v[key] = inner;
      }
      if (r() < 0.2) Object.defineProperty(v, 'hidden', {value: 1, enumerable: false});
    } else if (kind <= 4) {
      v = new Array(int(7));
      for (let i = 0; i < v.length; i++) if (r() < 0.7) v[i] = value(depth - 1);
      if (r() < 0.3) v.named = value(depth - 1);
    } else if (kind === 5) {
      v = new Map();
      for (let i = int(4); i > 0; i--) v.set(r() < 0.5 ? prim() : value(depth - 1), value(depth - 1));
    } else if (kind === 6) {
      v = new Set();
      for (let i = int(4); i > 0; i--) v.add(value(depth - 1));
    } else if (kind === 7) {
      const b = pool.find(x => x instanceof ArrayBuffer) || new ArrayBuffer(16);
      pool.push(b);
      v = pick([() => new Uint8Array(b, 2, 3), () => new Float64Array(b), () => new DataView(b, 1, 4)])();
    } else {
      v = pick([() => new Date(int(1e12)), () => /a+b/gi, () => new Number(int(9)), () => new String('w'),
        () => new Boolean(true)])();
    }
    if (r() < 0.3) pool.push(v);
    return v;
  };
  let v = value(6);
  if (r() < 0.3) v = chain(seed, 1000 + int(3000), v).v;
  if (r() < 0.3 && v && typeof v === 'object' && !Object.isFrozen(v)) v.self = v;
  return {v, log};
};
var compare = seed => {
  const m = make(seed), model = dump(m.v), modelLog = m.log.splice(0).join();
  const copy = dump(structuredClone(m.v)), cloneLog = m.log.join();
  if (model === copy && modelLog === cloneLog) return 'same';
  let at = 0;
  while (model[at] === copy[at]) at++;
  return 'seed ' + seed + ' at ' + at + ': ' + model.slice(at - 100, at + 100) + ' | ' + copy.slice(at - 100, at + 100) +
    ' | ' + modelLog + ' | ' + cloneLog;
};
)");
  for (int seed = 1; seed <= 150; ++seed) EXPECT_EQ(p.eval("compare(" + std::to_string(seed) + ")"), "same");
}

// Every way a value is cloned carries one nested to the bound (less a level
// or two where the way adds its own: a worker's echo wraps the value).
TEST(CloneDepth, EveryCallerCarriesDeepValues) {
  DepthPage p;
  const std::string n = std::to_string(kBound - 1);
  const std::string check = "const u = unchain(got, c.kinds); out = u[0] + ' ' + u[1].leaf;";
  const std::string want = n + " 5";
  const std::string make = "const c = chain(9, " + n + ", {leaf: 5});";
  const std::pair<std::string_view, std::string> ways[] = {
      {"window", make + "onmessage = e => { const got = e.data; " + check + " }; postMessage(c.v, '*');"},
      {"port", make + "const m = new MessageChannel(); m.port2.onmessage = e => { const got = e.data; " + check +
                   " }; m.port1.postMessage(c.v);"},
      {"broadcast", make + "const a = new BroadcastChannel('deep'), b = new BroadcastChannel('deep');"
                           "b.onmessage = e => { const got = e.data; " + check + " }; a.postMessage(c.v);"},
      {"history", make + "history.pushState(c.v, ''); { const got = history.state; " + check + " }"},
      {"worker", make + "const w = new Worker('data:text/javascript,onmessage%20%3D%20e%20%3D%3E%20postMessage(e.data)');"
                        "w.onmessage = e => { const got = e.data; " + check + " w.terminate(); }; w.postMessage(c.v);"},
      {"indexedDB", make + "const rq = indexedDB.open('deep', 1);"
                           "rq.onupgradeneeded = () => rq.result.createObjectStore('s');"
                           "rq.onsuccess = () => { const s = rq.result.transaction('s', 'readwrite').objectStore('s');"
                           " s.put(c.v, 1); s.get(1).onsuccess = e => { const got = e.target.result; " + check + " }; };"},
  };
  for (const auto& [way, code] : ways) EXPECT_EQ(wait_for(p, code, std::chrono::seconds(30)), want) << way;
  p.engine->collect_garbage();
}

namespace rec = js::clone::rec;
using js::clone::CloneRecord;

// A record `levels` deep of seeded kinds, each holding the next among
// plain siblings; made and measured with lists, not recursion.
CloneRecord deep_record(int levels, uint32_t seed) {
  std::mt19937 draw(seed);
  CloneRecord v{rec::String{"end"}};
  for (int i = 0; i < levels; i++) {
    auto box = [&] { return std::make_unique<CloneRecord>(std::move(v)); };
    switch (draw() % 7) {
      case 0: {
        rec::Object o;
        o.properties.emplace_back("a", CloneRecord{rec::Int{1}});
        o.properties.emplace_back("in", std::move(v));
        v = CloneRecord{std::move(o)};
        break;
      }
      case 1: {
        rec::Array a;
        a.elements.push_back(CloneRecord{rec::Null{}});
        a.elements.push_back(std::move(v));
        v = CloneRecord{std::move(a)};
        break;
      }
      case 2: {
        rec::Map m;
        m.entries.emplace_back(std::move(v), CloneRecord{rec::Bool{true}});
        v = CloneRecord{std::move(m)};
        break;
      }
      case 3: {
        rec::Set set;
        set.members.push_back(std::move(v));
        v = CloneRecord{std::move(set)};
        break;
      }
      case 4: v = CloneRecord{rec::View{1, box(), 0, 0}}; break;
      case 5: v = CloneRecord{rec::ImageData{"srgb", box(), 1, 1}}; break;
      default: v = CloneRecord{rec::Boxed{box()}}; break;
    }
  }
  return v;
}

// How many records lead from `r` to its deepest one.
int depth_of(const CloneRecord& r) {
  int deepest = 0;
  std::vector<std::pair<const CloneRecord*, int>> todo{{&r, 0}};
  while (!todo.empty()) {
    auto [at, d] = todo.back();
    todo.pop_back();
    deepest = std::max(deepest, d);
    js::clone::detail::each_part(const_cast<CloneRecord&>(*at), [&](CloneRecord& part) { todo.emplace_back(&part, d + 1); });
  }
  return deepest;
}


// A record far deeper than any thread's stack would allow a recursive walk
// is copied for a broadcast, measured, replaced and freed on a small stack.
TEST(CloneDepth, DeepRecordsCopyAndFreeOnASmallStack) {
  for (uint32_t seed : {1u, 2u}) {
    on_small_stack([&] {
      CloneRecord r = deep_record(200000, seed);
      CloneRecord copy = js::broadcast::copy_record(r);
      EXPECT_EQ(depth_of(copy), 200000) << seed;
      EXPECT_EQ(js::clone::record_bytes(copy), js::clone::record_bytes(r)) << seed;
      r = std::move(copy);
      copy = deep_record(1000, seed);
    });
  }
}

}  // namespace
