// AbortSignal.any: signals that follow others, checked against a model of
// which sources each follows, over seeded graphs of signals and listeners.
#include <gtest/gtest.h>

#include <string>

#include "js/fake_host.h"

using js_test::Page;

namespace {

// Each round makes a few controllers, listeners on their signals (some of
// which stop the event), and followers of random sets of signals, followers
// among them; then it aborts the controllers in a random order. The model:
// a follower aborts with the reason of the first of its sources to abort;
// at that abort it is already aborted while the source's own listeners run,
// and its "abort" event comes after the source's, followers in the order
// they were made. The script answers "ok" or the first round that differs.
constexpr std::string_view kFollowers = R"(
(seed => {
  const rnd = n => { seed = (seed * 1103515245 + 12345) >>> 0; return (seed >>> 8) % n; };
  for (let round = 0; round < 300; round++) {
    const controllers = Array.from({ length: 1 + rnd(4) }, () => new AbortController());
    const signals = controllers.map(c => c.signal);
    const sources = signals.map((s, i) => [i]);
    const followers = [], log = [], want = [];
    const stops = signals.map(() => rnd(2) === 1);
    signals.forEach((s, i) => {
      s.addEventListener('abort', e => {
        log.push('S' + i + ':' + followers.filter(f => f.aborted).length);
        if (stops[i]) e.stopImmediatePropagation();
      });
      s.addEventListener('abort', () => log.push('T' + i));
    });
    const count = 1 + rnd(5);
    for (let k = 0; k < count; k++) {
      const picked = Array.from({ length: 1 + rnd(3) }, () => rnd(signals.length));
      const f = AbortSignal.any(picked.map(i => signals[i]));
      f.onabort = () => log.push('F' + k + '=' + f.reason);
      followers.push(f);
      signals.push(f);
      sources.push([...new Set(picked.flatMap(i => sources[i]))]);
    }
    const done = new Set();
    const order = controllers.map((c, i) => i).sort(() => rnd(3) - 1);
    for (const i of order) {
      const fresh = [];
      followers.forEach((f, k) => {
        if (!done.has(k) && sources[controllers.length + k].includes(i)) { done.add(k); fresh.push(k); }
      });
      want.push('S' + i + ':' + done.size);
      if (!stops[i]) want.push('T' + i);
      for (const k of fresh) want.push('F' + k + '=r' + i);
      controllers[i].abort('r' + i);
    }
    if (log.join() !== want.join()) return 'round ' + round + ': ' + log.join() + ' want ' + want.join();
  }
  return 'ok';
})
)";

TEST(AbortSignals, FollowersAbortAfterTheirSourceWhateverItsListenersDo) {
  Page p;
  for (int seed : {1, 2, 3, 77, 4242}) {
    EXPECT_EQ(p.eval(std::string(kFollowers) + "(" + std::to_string(seed) + ")"), "ok") << seed;
  }
}

TEST(AbortSignals, FollowersOfAbortedOrBadSignals) {
  Page p;
  js_test::expect_all(p, {
      // An aborted signal in the list gives an aborted follower at once,
      // with the first such signal's reason object itself.
      {"const a = AbortSignal.abort(), b = AbortSignal.abort('b');"
       "const f = AbortSignal.any([new AbortController().signal, a, b]); [f.aborted, f.reason === a.reason].join()",
       "true,true"},
      {"AbortSignal.any([]).aborted", "false"},
      {"try { AbortSignal.any(5) } catch (e) { e.name }", "TypeError"},
      {"try { AbortSignal.any([AbortSignal.abort(), {}]) } catch (e) { e.name }", "TypeError"},
      // The page's own array methods and iterator play no part.
      {"const saved = [Array.prototype[Symbol.iterator], Array.prototype.filter, Array.prototype.push];"
       "const h = new AbortController(), k = AbortSignal.any([h.signal]);"
       "Array.prototype[Symbol.iterator] = function* () { yield 1; }; Array.prototype.filter = () => [];"
       "Array.prototype.push = () => 0; let ran; try { h.abort('q'); ran = k.aborted + ' ' + k.reason; }"
       "finally { Array.prototype[Symbol.iterator] = saved[0]; Array.prototype.filter = saved[1];"
       "  Array.prototype.push = saved[2]; } ran",
       "true q"},
      // One source named twice aborts the follower once.
      {"const c = new AbortController(); const g = AbortSignal.any([c.signal, c.signal]); let n = 0;"
       "g.onabort = () => n++; c.abort(); n + ' ' + g.reason.name",
       "1 AbortError"},
  });
}

}  // namespace
