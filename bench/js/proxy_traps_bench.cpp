// Proxy traps and short-lived closures in the shapes libraries give them
// (forwarding handlers of Reflect calls, layered caches whose get trap
// resolves through a closure made at each read, key listings and `in`
// through traps), timed on seeded batteries of records of varied sizes.
// Each battery folds its answers into a digest, checked against the one
// the engine gave before these paths were made shorter, so a faster answer
// is also the same one.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>

#include "check.h"
#include "js/fake_host.h"

namespace {

// proxyShapes(seed, count, kind) makes `count` records of 3 to 14
// properties named from a word list (some of them nested records), then,
// 8 passes, reads every record's keys and a few missing ones, tests them
// with `in` and hasOwnProperty, and lists the record by Object.keys and
// for-in, all through a view of it:
//   kind 0, a proxy whose traps forward by Reflect (get, has, ownKeys,
//     getOwnPropertyDescriptor), a new proxy made for every record and
//     pass;
//   kind 1, a cache proxy over a list of scopes (the record through a
//     kind 0 proxy, then shared defaults), whose get trap keeps what it
//     resolved in its target and resolves through a closure made at each
//     read, nested records resolved as cache proxies of their own; its
//     has and ownKeys traps answer the scopes' keys, kept once made;
//   kind 2, no proxy: the same reads through a memo helper given a
//     closure over the record, the key and the pass at each read.
// Answers the digest of the values, tests and counts.
constexpr const char* kProxyShapes = R"(
globalThis.proxyShapes = (seed, count, kind) => {
  const draw = n => Math.floor((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296 * n);
  const words = ['alpha', 'beta', 'gamma', 'delta', 'size', 'weight', 'label', 'order', 'span', 'gap', 'margin',
                 'inset', 'shade', 'tone', 'depth', 'scale', 'shift', 'bias'];
  const hop = Object.prototype.hasOwnProperty;
  const defaults = { size: 3, tone: 'plain', depth: 1, nested: { gap: 2, shade: 9 } };
  const record = depth => {
    const o = {}, n = 3 + draw(12);
    for (let k = 0; k < n; k++) {
      const w = words[draw(words.length)];
      o[w] = depth < 1 && draw(6) === 0 ? record(depth + 1) : draw(2) ? draw(1000) : w + draw(10);
    }
    return o;
  };
  const records = [], probes = [];
  for (let i = 0; i < count; i++) {
    const o = record(0);
    records.push(o);
    const ks = Object.keys(o);
    for (let k = 0; k < 3; k++) ks.push(words[draw(words.length)] + (draw(2) ? '' : 'X'));
    if (draw(3) === 0) ks.push('nested');
    probes.push(ks);
  }
  const forward = {
    get: (t, k, r) => Reflect.get(t, k, r),
    has: (t, k) => Reflect.has(t, k),
    ownKeys: t => Reflect.ownKeys(t),
    getOwnPropertyDescriptor: (t, k) => Reflect.getOwnPropertyDescriptor(t, k),
  };
  const memo = (t, k, make) => {
    if (hop.call(t, k)) return t[k];
    const v = make();
    t[k] = v;
    return v;
  };
  const lookup = (k, scopes) => {
    for (const s of scopes) {
      const v = s[k];
      if (v !== undefined) return v;
    }
  };
  const keysOf = t => t._keys || (t._keys = Array.from(new Set(t._scopes.flatMap(s => Object.keys(s)))));
  const cache = scopes => new Proxy({ _scopes: scopes }, {
    get(t, k) {
      return memo(t, k, () => {
        const v = lookup(k, scopes);
        return v !== null && typeof v === 'object' ? cache([v, defaults.nested]) : v;
      });
    },
    has: (t, k) => keysOf(t).includes(k),
    ownKeys: t => keysOf(t),
    getOwnPropertyDescriptor: (t, k) => Reflect.getOwnPropertyDescriptor(t._scopes[0], k),
  });
  let digest = 0x811c9dc5, hits = 0, listed = 0;
  const fold = v => {
    const h = typeof v === 'number' ? v : typeof v === 'string' ? v.length * 31 + v.charCodeAt(0)
            : v === undefined ? 7 : 13;
    digest = Math.imul(digest ^ h, 16777619) >>> 0;
  };
  for (let pass = 0; pass < 8; pass++) {
    for (let i = 0; i < count; i++) {
      const o = records[i], ks = probes[i];
      const view = kind === 0 ? new Proxy(o, forward) : kind === 1 ? cache([new Proxy(o, forward), defaults]) : o;
      for (const k of ks) {
        let v;
        if (kind === 2) v = memo({}, k, () => (pass & 1 ? lookup(k, [o, defaults]) : o[k]));
        else v = view[k];
        if (v !== null && typeof v === 'object') v = v.gap;
        fold(v);
        if (k in view) hits++;
        if (hop.call(view, k)) hits += 2;
      }
      listed += Object.keys(view).length;
      for (const k in view) listed += k.length;
    }
  }
  return 'digest ' + digest.toString(16) + ' ' + hits + ' ' + listed;
};
)";

// The digests the engine gave before, by the battery's arguments.
const std::map<std::pair<int64_t, int64_t>, const char*> kShapeDigests = {
    {{100, 0}, "digest e6a7e385 16920 30496"},  {{3000, 0}, "digest 64c9e4bd 524136 922384"},
    {{100, 1}, "digest fd26d5c5 17624 30544"},  {{3000, 1}, "digest b44461d 542720 932896"},
    {{100, 2}, "digest a7091425 18504 32368"},  {{3000, 2}, "digest c62ffa85 526104 923216"},
};

// Arguments: records, kind of view.
void BM_ProxyShapes(benchmark::State& state) {
  const int64_t count = state.range(0), kind = state.range(1);
  const std::string call = "proxyShapes(" + std::to_string(count * 5 + kind) + ", " + std::to_string(count) + ", " +
                           std::to_string(kind) + ")";
  js_test::Page page;
  page.run(kProxyShapes);
  std::string got;
  for (auto _ : state) got = page.eval(call);
  const char* want = kShapeDigests.at({count, kind});
  bench::check(got == want, call + " answered " + got + ", not " + want);
  state.SetItemsProcessed(state.iterations() * count * 8);
}
BENCHMARK(BM_ProxyShapes)
    ->Args({100, 0})
    ->Args({3000, 0})
    ->Args({100, 1})
    ->Args({3000, 1})
    ->Args({100, 2})
    ->Args({3000, 2})
    ->Unit(benchmark::kMillisecond);

}  // namespace
