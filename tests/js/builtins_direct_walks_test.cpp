// The Set methods that build their result from the records directly (the
// difference from what stays, the symmetric difference with one lookup a
// key) and the Iterator helpers that hand their callbacks the argument
// array in place answer as the general way does: cases where the records
// walked change, where the argument's iterator repeats a value, and where
// a callback assigns to its parameters.
#include <gtest/gtest.h>

#include "js/fake_host.h"

using js_test::Page;

namespace {

TEST(BuiltinDirectWalks, SetDifferencesKeepOrderAndRepeatedValues) {
  Page p;
  p.run(R"(
    globalThis.list = r => { const out = []; r.forEach(k => out.push(typeof k === 'object' ? '[' + k + ']' : k)); return out.join('.'); };
    globalThis.like = (size, has, keys) => ({ size, has, keys });
  )");
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      // what stays keeps this set's order, past deleted records
      {"var a = new Set([5, 1, 9, 4, 2]); a.delete(9); list(a.difference(new Set([1, 2, 7, 8, 10, 11])))", "5.4"},
      {"list(new Set([5, 1, 4, 2]).difference(new Map([[1, 0], [2, 0], [3, 0], [6, 0], [7, 0]])))", "5.4"},
      // a has that deletes from this: the deleted key stays in the result
      {"var a = new Set([1, 2, 3]); list(a.difference(like(10, k => { if (k === 1) a.delete(2); return k === 3; }, () => [].values())))",
       "1.2"},
      // this larger than the argument: the argument's keys are walked
      {"list(new Set([1, 2, 3, 4, -0]).difference(new Set([2, 0, 9])))", "1.3.4"},
      // a Map's values may repeat: the second 5 is already in the result
      {"var m = new Map([['a', 5], ['b', 5], ['c', 1]]); list(new Set([1, 2]).symmetricDifference(like(3, () => false, () => m.values())))",
       "2.5"},
      {"var m = new Map([['a', 1], ['b', 1]]); list(new Set([1, 2]).symmetricDifference(like(2, () => false, () => m.values())))",
       "2"},
      // keys, and entries that are new arrays each time
      {"list(new Set([1, 2, 3]).symmetricDifference(new Map([[3, 'x'], [4, 'y'], [-0, 'z']])))", "1.2.4.0"},
      {"list(new Set([1, 2]).symmetricDifference(like(2, () => false, () => new Set([2, 3]).entries())))", "1.2.[2,2].[3,3]"},
      // a script iterator repeating values, and one from another Set
      {"list(new Set([1, 2]).symmetricDifference(like(4, () => false, () => [3, 1, 3, 1, 4].values())))", "2.3.4"},
      {"list(new Set([1, 2]).union(like(4, () => false, () => [3, 3, 1, 4].values())))", "1.2.3.4"},
      {"var b = new Set([2, 3]); list(new Set([1, 2]).symmetricDifference(like(9, () => false, () => b.keys())))", "1.3"},
      // large sets agree with a walk in script
      {"var a = new Set(), b = new Set(); for (let i = 0; i < 5000; i++) { a.add(i * 3); b.add(i * 5); }"
       "var d = a.difference(b), s = a.symmetricDifference(b), m = new Map([...b].map(k => [k, 0]));"
       "[d.size, s.size, [...d].every(k => a.has(k) && !b.has(k)), [...s].every(k => a.has(k) !== b.has(k)),"
       " list(a.difference(m)) === list(d), list(a.symmetricDifference(m)) === list(s)].join()",
       "4000,8000,true,true,true,true"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.expr), c.want) << c.expr;
}

TEST(BuiltinDirectWalks, IteratorCallbacksMayAssignTheirParameters) {
  Page p;
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"[1, 2, 3].values().map((x, i) => { x = x * 10; i = 'z'; return x + i; }).toArray().join()", "10z,20z,30z"},
      // filter hands on the value it was given, whatever the callback did
      {"[{ v: 1 }, { v: 2 }].values().filter(x => { x = null; return true; }).map(o => o.v).toArray().join()", "1,2"},
      {"[1, 2, 3].values().reduce((a, b, i) => { const s = a + b; a = {}; b = []; i = 'q'; return s; }, 0)", "6"},
      {"[1, 2, 3].values().reduce(function (a, b) { arguments[0] = 100; return a + b; })", "103"},
      {"var seen = []; [4, 5].values().forEach((x, i) => { seen.push(x, i); x = 0; i = 0; }); seen.join()", "4,0,5,1"},
      {"['a', 'c'].values().find((x, i) => { x = 'b'; return i === 1; })", "c"},
      {"[1, 2].values().flatMap(x => { const r = [x, x]; x = r; return r; }).toArray().join()", "1,1,2,2"},
      {"[1, 2, 3].values().some(x => { x = 2; return false; }) + ' ' + [1, 2].values().every((x, i) => { i = -1; return x > 0; })",
       "false true"},
      // a native callback, and a bound one
      {"['1', '2', '3'].values().map(Number).reduce(Math.max)", "3"},
      {"[1, 2].values().map(function (x) { return this.k + x; }.bind({ k: 10 })).toArray().join()", "11,12"},
      // toArray defines its elements: no setter on the prototype runs
      {"Object.defineProperty(Array.prototype, '0', { set() { throw 1; }, configurable: true });"
       "try { [7, 8].values().toArray().join() } finally { delete Array.prototype[0]; }",
       "7,8"},
      {"var n = 0; Iterator.from({ next: () => ({ value: n, done: n++ === 70000 }) }).toArray().length", "70000"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.eval(c.expr), c.want) << c.expr;
}

}  // namespace
