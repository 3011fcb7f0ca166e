// Engine paths a charting library's update takes on every option it reads
// (Object.prototype.toString to tell objects and arrays apart; computed
// keys that are names the engine holds, read by obj[key], hasOwnProperty
// and proxy traps handing their key on), timed on seeded batteries of
// values of varied kinds and counts. Each battery folds its answers into a
// digest, checked against the one the engine gave before these paths were
// made shorter, so a faster answer is also the same one.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>

#include "check.h"
#include "js/fake_host.h"

namespace {

// tagCalls(seed, count, mix) makes `count` values, of plain objects and
// arrays mostly (mix 0), of every kind the call names itself (mix 1), or
// of those and proxies, revoked proxies and objects with a
// Symbol.toStringTag of their own or inherited (mix 2), then calls
// Object.prototype.toString on each in the ways libraries call it, 20
// passes, and answers the digest of the answers and their comparisons.
constexpr const char* kTagCalls = R"(
globalThis.tagCalls = (seed, count, mix) => {
  const draw = n => Math.floor((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296 * n);
  const { proxy: revoked, revoke } = Proxy.revocable({}, {});
  revoke();
  const makers = [
    [() => ({ a: draw(9) }), () => [draw(3), 1], () => ({}), () => []],
    [() => null, () => undefined, () => 'text', () => draw(50), () => draw(2) === 1, () => () => 1,
     () => new Date(draw(1e9)), () => /a/, () => new Error('e'), function () { return arguments; }, () => new Map()],
    [() => new Proxy({}, {}), () => new Proxy([], {}), () => revoked, () => ({ [Symbol.toStringTag]: 'Own' }),
     () => Object.create({ [Symbol.toStringTag]: 7 }), () => new Uint8Array(2), () => Object.create(null)],
  ];
  const pool = [];
  for (let i = 0; i < count; i++) {
    const kinds = makers[draw(mix + 1)];
    pool.push(kinds[draw(kinds.length)]());
  }
  const ts = Object.prototype.toString;
  let digest = 0x811c9dc5, objects = 0, arrays = 0;
  for (let pass = 0; pass < 20; pass++) {
    for (const v of pool) {
      let r;
      try { r = pass & 1 ? Object.prototype.toString.call(v) : ts.call(v); } catch (e) { r = e.name; }
      if (r === '[object Object]') objects++;
      else if (r.slice(-6) === 'Array]') arrays++;
      else digest = Math.imul(digest ^ r.length ^ r.charCodeAt(8), 16777619) >>> 0;
    }
  }
  return 'digest ' + digest.toString(16) + ' ' + objects + ' ' + arrays;
};
)";

// keyReads(seed, count, kind) makes `count` objects of 4 to 40 properties
// and reads, tests and writes them by computed keys, 10 passes: the
// objects' own names from Object.keys (kind 0); those mixed with names
// joined from pieces, index strings and missing names (kind 1); or through
// a proxy whose get trap caches what it reads from the object in a target
// of its own, as option resolvers do (kind 2). Answers the digest of the
// values read.
constexpr const char* kKeyReads = R"(
globalThis.keyReads = (seed, count, kind) => {
  const draw = n => Math.floor((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296 * n);
  const words = ['color', 'width', 'radius', 'tension', 'fill', 'hover', 'border', 'point', 'line', 'cap', 'join',
                 'dash', 'offset', 'style', 'rotation', 'hit'];
  const objects = [], lists = [];
  for (let i = 0; i < count; i++) {
    const o = {}, n = 4 + draw(37);
    for (let k = 0; k < n; k++) o[words[draw(words.length)] + (draw(3) ? '' : k)] = draw(1000);
    objects.push(o);
    const ks = Object.keys(o);
    if (kind === 1) for (let k = 0; k < 4; k++) ks.push(['col', 'wid', 'x'][draw(3)] + ['or', 'th', ''][draw(3)], String(draw(8)));
    lists.push(ks);
  }
  const hop = Object.prototype.hasOwnProperty;
  const resolver = o => new Proxy({}, { get(t, k) { if (hop.call(t, k)) return t[k]; return (t[k] = o[k]); } });
  const views = kind === 2 ? objects.map(resolver) : objects;
  let digest = 0x811c9dc5;
  for (let pass = 0; pass < 10; pass++) {
    for (let i = 0; i < count; i++) {
      const o = views[i], ks = lists[i];
      let sum = 0;
      for (let k = 0; k < ks.length; k++) {
        const key = ks[k], v = o[key];
        if (v !== undefined) sum += v;
        if (kind !== 2 && (pass & 3) === 0) { if (hop.call(o, key)) o[key] = v + 1; }
      }
      digest = Math.imul(digest ^ sum, 16777619) >>> 0;
    }
  }
  return 'digest ' + digest.toString(16);
};
)";

// Runs `call` on a page that ran `script`, checks its answer is `want`.
void run_battery(benchmark::State& state, const char* script, const std::string& call, int64_t items,
                 const char* want) {
  js_test::Page page;
  page.run(script);
  std::string got;
  for (auto _ : state) got = page.eval(call);
  bench::check(got == want, call + " answered " + got + ", not " + want);
  state.SetItemsProcessed(state.iterations() * items);
}

// The digests the engine gave before, by the batteries' arguments.
const std::map<std::pair<int64_t, int64_t>, const char*> kTagDigests = {
    {{100, 0}, "digest 811c9dc5 1040 960"},   {{10000, 0}, "digest 811c9dc5 100780 99220"},
    {{100, 1}, "digest bc2e1bb1 480 500"},    {{10000, 1}, "digest 130dbf75 49920 48620"},
    {{10000, 2}, "digest a5f68da5 61520 52800"},
};

const std::map<std::pair<int64_t, int64_t>, const char*> kKeyDigests = {
    {{100, 0}, "digest 7c61661f"},   {{10000, 0}, "digest 85b58ad2"}, {{10000, 1}, "digest 6e99c372"},
    {{100, 2}, "digest daad0f75"},   {{10000, 2}, "digest 8e96696d"},
};

// Arguments: values, mix of kinds.
void BM_ObjectToString(benchmark::State& state) {
  const int64_t count = state.range(0), mix = state.range(1);
  const std::string call =
      "tagCalls(" + std::to_string(count * 7 + mix) + ", " + std::to_string(count) + ", " + std::to_string(mix) + ")";
  run_battery(state, kTagCalls, call, count * 20, kTagDigests.at({count, mix}));
}
BENCHMARK(BM_ObjectToString)
    ->Args({100, 0})
    ->Args({10000, 0})
    ->Args({100, 1})
    ->Args({10000, 1})
    ->Args({10000, 2})
    ->Unit(benchmark::kMillisecond);

// Arguments: objects, kind of keys.
void BM_ComputedKeys(benchmark::State& state) {
  const int64_t count = state.range(0), kind = state.range(1);
  const std::string call =
      "keyReads(" + std::to_string(count * 3 + kind) + ", " + std::to_string(count) + ", " + std::to_string(kind) + ")";
  run_battery(state, kKeyReads, call, count * 10, kKeyDigests.at({count, kind}));
}
BENCHMARK(BM_ComputedKeys)
    ->Args({100, 0})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({100, 2})
    ->Args({10000, 2})
    ->Unit(benchmark::kMillisecond);

}  // namespace
