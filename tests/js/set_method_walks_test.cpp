// The Set methods that copy this set's records at once and walk the
// records of the engine's own iterator of the argument in place answer as
// stepping that iterator would: an iterator the caller holds is left
// where the walk stopped (and closed when it stops early), whatever
// methods the argument has, and with keys of every kind, -0 and NaN,
// sets changed by the argument's has and results resized on the way.
#include <gtest/gtest.h>

#include "js/fake_host.h"

using js_test::Page;

namespace {

TEST(SetMethodWalks, AnswerAsTheIteratorSteppedWould) {
  Page p;
  p.run(R"(
    globalThis.list = r => { const out = []; r.forEach(k => out.push(typeof k === 'object' ? '[' + k + ']' : Object.is(k, -0) ? '-0' : String(k))); return out.join('.'); };
    globalThis.like = (size, has, keys) => ({ size, has, keys });
  )");
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      // an iterator the caller holds is left where the walk stopped
      {R"js(var b = new Set([3, 4, 5]); var it = b.keys(); it.next(); var u = new Set([1]).union(like(3, () => false, () => it)); [list(u), JSON.stringify(it.next())].join(' '))js",
       "1.4.5 {\"done\":true}"},
      {R"js(var b = new Set([1, 9, 2, 3]); var it = b.keys(); [new Set([1, 2, 3]).isSupersetOf(like(3, () => true, () => it)), it.next().value].join(' '))js",
       "false 2"},
      {R"js(var b = new Set([7, 8, 1, 4]); var it = b.values(); [new Set([1, 2]).isDisjointFrom(like(1, () => false, () => it)), it.next().value, it.next().done].join(' '))js",
       "false 4 true"},
      {R"js(var b = new Set([3]); var it = b.keys(); it.next(); it.next(); list(new Set([1]).symmetricDifference(like(1, () => false, () => it))))js",
       "1"},
      // its record deleted while it stood there
      {R"js(var b = new Set([1, 2, 3]); var it = b.values(); it.next(); b.delete(1); b.add(4); list(new Set([9, 3]).symmetricDifference(like(3, () => false, () => it))))js",
       "9.2.4"},
      // stopping early closes the iterator through its return
      {R"js(var p = Object.getPrototypeOf(new Set().keys()), log = []; p.return = function () { log.push('return'); return {}; };)js"
       R"js(try { var r = [new Set([1, 2]).isSupersetOf(new Set([1, 5])), new Set([1]).isDisjointFrom(new Map([[1, 0]])), new Set([1, 2, 3]).isSupersetOf(new Set([3, 2]))]; } finally { delete p.return; } r + ' ' + log)js",
       "false,false,true return"},
      // a Map's keys and values, this set's own keys
      {R"js(var m = new Map([['a', 5], ['b', 5], ['c', 1]]); [list(new Set([1]).union(like(3, () => false, () => m.values()))), list(new Set(['a', 'z']).union(m)), list(new Set([5, 2]).intersection(like(1, () => true, () => m.values())))].join(' '))js",
       "1.5 a.z.b.c 5"},
      {R"js(var a = new Set([1, 2, 3]); [list(a.symmetricDifference(like(3, () => false, () => a.keys()))), list(a.union(like(3, () => false, () => a.values()))), a.isSupersetOf(like(3, () => false, () => a.keys()))].join(' '))js",
       " 1.2.3 true"},
      // -0 and NaN
      {R"js([list(new Set([NaN, 0, 1]).union(new Set([-0, NaN, 2]))), list(new Set([NaN, 0]).symmetricDifference(new Set([-0, NaN, 3]))), new Set([NaN, 0]).isSupersetOf(new Map([[NaN, 1], [-0, 2]])),)js"
       R"js( list(new Set([1]).union(like(1, () => false, () => [-0, NaN, NaN].values()))), list(new Set([NaN, 4]).difference(new Set([NaN, -0, 1, 2])))].join(' '))js",
       "NaN.0.1.2 3 true 1.0.NaN 4"},
      // mixed keys
      {R"js(var o = {}, s = Symbol('s'); var a = new Set(['x', 1, o, s, 2n, true, 1.5]); var b = new Set([1.5, 'x', 2n, {}, s, 'y']);)js"
       R"js([list(a.union(b)), list(a.intersection(b)), list(a.difference(b)), list(a.symmetricDifference(b)), a.isSupersetOf(new Set(['x', s, 2n]))].map(String).join(' '))js",
       "x.1.[[object Object]].Symbol(s).2.true.1.5.[[object Object]].y 1.5.x.2.Symbol(s) 1.[[object Object]].true 1.[[object Object]].true.[[object Object]].y true"},
      // a subclass and replaced methods: which are called, in order
      {R"js(var log = []; class S extends Set { get size() { log.push('size'); return super.size; } has(k) { log.push('has ' + k); return super.has(k); } keys() { log.push('keys'); return super.keys(); } })js"
       R"js(var a = new Set([1, 2]), b = new S([2, 3]); [list(a.union(b)), list(a.intersection(b)), list(a.symmetricDifference(b)), a.isSupersetOf(b), log.join()].join(' '))js",
       "1.2.3 2 1.3 false size,keys,size,has 1,has 2,size,keys,size,keys"},
      {R"js(var b = new Set([2, 3]), log = []; Object.defineProperty(b, 'size', { get() { log.push('size'); return 2; } }); Object.defineProperty(b, 'has', { get() { log.push('has'); return Set.prototype.has; } });)js"
       R"js(Object.defineProperty(b, 'keys', { get() { log.push('keys'); return () => { log.push('call'); return [3, 2, 9].values(); }; } }); [list(new Set([1, 2]).union(b)), log.join()].join(' '))js",
       "1.2.3.9 size,has,keys,call"},
      {R"js(var b = new Set([2, 3]); b.has = k => k === 1; b.keys = () => [7].values(); [list(new Set([1, 2]).intersection(b)), list(new Set([1, 2, 3, 4]).intersection(b)), list(new Set([1]).union(b))].join(' '))js",
       "1  1.7"},
      // a has of a subclass that changes this
      {R"js(var a = new Set([1, 2, 3]); class M extends Set { has(k) { a.delete(k + 1); if (k < 5) a.add(k + 10); return super.has(k); } } list(a.intersection(new M([1, 3, 11]))))js",
       "1.3.11"},
      {R"js(var a = new Set([1, 2, 3]); class N extends Set { has(k) { if (k === 1) { a.clear(); a.add(5); } return super.has(k); } } list(a.difference(new N([1, 5, 7, 8]))))js",
       "2.3"},
      // results and sets resized on the way
      {R"js(var big = new Set(); for (let i = 0; i < 5000; i++) big.add(i * 7); var u = new Set([3, 7]).union(like(1, () => false, () => big.keys())); var s = new Set([0, 3]).symmetricDifference(like(1, () => false, () => big.values()));)js"
       R"js([u.size, s.size, [...u].slice(0, 4).join(), [...s].slice(0, 4).join(), [...u].slice(2).join() === [...big].filter(k => k !== 7).join()].join(' '))js",
       "5001 5000 3,7,0,14 3,7,14,21 true"},
      {R"js(var a = new Set(); for (let i = 0; i < 3000; i++) a.add('k' + i); for (let i = 0; i < 3000; i += 2) a.delete('k' + i); var b = new Set(); for (let i = 0; i < 6000; i += 3) b.add('k' + i);)js"
       R"js(var u = a.union(b), s = a.symmetricDifference(b), d = a.difference(b); [u.size, s.size, d.size, [...u].every(k => a.has(k) || b.has(k)), [...s].every(k => a.has(k) !== b.has(k)), [...a.union(new Set())].join() === [...a].join()].join(' '))js",
       "3000 2500 1000 true true true"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.expr), c.want) << c.expr;
}

}  // namespace
