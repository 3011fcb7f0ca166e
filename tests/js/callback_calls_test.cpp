// The built-ins that call a callback for each element (find and its kin,
// every, some, forEach, map, filter, reduce, Map's forEach, sort's
// comparator) against the same steps spelled out in script, with callbacks
// of many kinds: ones that assign their parameters, through `arguments`, a
// closure, eval or `with`; ones declaring fewer or more parameters than
// they are given; bound functions, proxies, a C function calling on,
// methods, async functions and generators; ones that throw, change the
// array they are called for, or call the same built-in again. Some of the
// callbacks read their arguments where the built-in holds them, so each
// kind must see the same values, leave the built-in's own values as they
// were and make the built-in answer as its steps do.
#include <gtest/gtest.h>

#include <string>

#include "js/fake_host.h"

using js_test::Page;

namespace {

// The seeded values, the description of any value met, the kinds of
// callback made around a function of their arguments, and the steps of
// each built-in in script. Classic script, so that `with` and mapped
// `arguments` are there.
const char kModel[] = R"(
globalThis.seed = 5;
globalThis.rnd = n => (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0, (seed >>> 12) % n);
globalThis.desc = x => {
  if (x === undefined) return 'u';
  if (x === null) return 'n';
  if (typeof x === 'number') return '#' + x;
  if (typeof x === 'string') return '"' + x;
  if (typeof x === 'boolean') return 'b' + x;
  if (typeof x === 'object' && typeof x.id === 'string') return '@' + x.id;
  return typeof x;
};
globalThis.hash = s => { let h = 7; for (let i = 0; i < s.length; i++) h = (h * 31 + s.charCodeAt(i)) | 0; return h >>> 0; };
globalThis.dump = a => { let s = '['; for (let i = 0; i < a.length; i++) s += (i in a ? desc(a[i]) : '_') + ','; return s + ']'; };
// an array of seeded values of every kind, some of them holes, each
// object and long string made afresh
globalThis.makeArray = n => {
  const a = [];
  for (let i = 0; i < n; i++) {
    const r = rnd(9);
    if (r === 0) continue;
    a[i] = r === 1 ? rnd(100) : r === 2 ? rnd(1000) / 8 : r === 3 ? 'w' + rnd(50) + 'x'.repeat(rnd(20)) :
           r === 4 ? { id: 'o' + i } : r === 5 ? undefined : r === 6 ? null : r === 7 ? rnd(2) === 0 : [i];
  }
  a.length = n;
  a.id = 'arr';
  return a;
};
globalThis.log = [];
globalThis.keep = [];
globalThis.state = {};
// What a kind does besides calling on: the seeded change of the array at
// one call, a throw at one call, a nested call of the same built-in.
globalThis.sideEffect = () => {
  const s = state, a = s.array;
  s.calls++;
  if (s.throwAt === s.calls) throw new Error('thrown at call ' + s.calls);
  if (s.changeAt !== s.calls || !a) return;
  const j = a.length ? s.changeArg % a.length : 0;
  switch (s.change) {
    case 0: a.push({ id: 'pushed' }); break;
    case 1: a.pop(); break;
    case 2: a.length = Math.max(0, a.length - 3); break;
    case 3: delete a[j]; break;
    case 4: a[j] = { id: 'set' + j }; break;
    case 5: a.shift(); break;
    case 6: a.unshift('front'); break;
    case 7: a.splice(j, 1, 'in', 'serted'); break;
    case 8: log.push('nested ' + desc([3, 1, 2].findIndex(x => x === 1)) + ' ' + dump([2, 1].sort((x, y) => x - y))); break;
  }
};
globalThis.kinds = [
  g => (a, b, c, d) => g(a, b, c, d),
  g => (a, b, c, d) => { const r = g(a, b, c, d); a = 'gone'; b = -1; c = null; d = {}; return r; },
  g => (a, b, c, d) => { const a0 = a, b0 = b; a = 1; b = 2; return g(a0, b0, c, d); },
  g => function (a, b, c, d) { const r = g(a, b, c, d); arguments[0] = 'x'; arguments[1] = []; arguments[2] = 0; return r; },
  g => (a, b, c, d) => { const r = g(a, b, c, d); (() => { a = [1]; b = 'b'; })(); return r; },
  g => (a, b, c, d) => { const read = () => g(a, b, c, d); return read(); },
  g => function (a, b, c, d) { const r = g(a, b, c, d); eval('a = 5; b = "six"; c = 7'); return r; },
  g => function (a, b, c, d) { const r = g(a, b, c, d); with ({}) { a = 1; b = 2; } return r; },
  g => function (a, b, c, d) { 'use strict'; const r = g(a, b, c, d); eval('a = 5; b = "six"; c = 7'); return r; },
  g => (a, b, c, d) => { const r = g(a, b, c, d); eval('a = 5; b = "six"; c = 7'); return r; },
  g => (a, b, c = 'dflt', d = 'dflt') => g(a, b, c, d),
  g => function (a) { return g(a, arguments[1], arguments[2], arguments[3]); },
  g => function (a) { 'use strict'; a = 0; return g(arguments[0], arguments[1], arguments[2], arguments[3]); },
  g => (a, b, c, d, e, f, h, i, j, k) => { log.push('more ' + [e, f, h, i, j, k].map(desc).join()); return g(a, b, c, d); },
  g => (...xs) => { const r = g(...xs); xs[0] = 'gone'; return r; },
  g => ((a, b, c, d) => g(a, b, c, d)).bind(null),
  g => (function (x, a, b, c, d) { return g(a, b, c, d); }).bind(null, 'bound'),
  g => new Proxy((a, b, c, d) => g(a, b, c, d), {}),
  g => Function.prototype.call.bind((a, b, c, d) => g(a, b, c, d), undefined),
  g => ({ m(a, b, c, d) { return g(a, b, c, d); } }).m,
  g => function (a, b, c, d) { log.push('this ' + (this === globalThis ? 'global' : desc(this)) + ' ' + (new.target === undefined)); return g(a, b, c, d); },
  g => async (a, b, c, d) => g(a, b, c, d),
  g => function* (a, b, c, d) { yield g(a, b, c, d); },
  g => (a, b, c, d) => { sideEffect(); return g(a, b, c, d); },
  g => (a, b, c, d) => { sideEffect(); a = b = c = d = 'gone'; return g(state.last, 0, 0, 0) && 0; },
  // each call starts with its variables unset and its closures its own
  g => (a, b, c, d) => { var seen; if (seen === undefined) seen = a; log.push('seen ' + desc(seen)); return g(a, b, c, d); },
  g => (a, b, c, d) => { const v = a, i = b; keep.push(() => desc(v) + ' ' + i); return g(a, b, c, d); },
  g => (a, b, c, d) => { let r; try { if (b % 2) throw new Error('caught'); r = g(a, b, c, d); } catch (e) { r = g(a, b, c, d); } return r; },
  // the same callback called again by the same built-in while it runs
  g => { const f = (a, b, c, d) => { if ((state.nest | 0) < 2) { state.nest = (state.nest | 0) + 1; log.push('inner ' + desc([5, 6, 7].findIndex(f)) + ' ' + desc([8, 9].map(f).length)); state.nest--; } return g(a, b, c, d); }; return f; },
];
// The function each callback calls: it records what it was given and
// answers from it, keeping the last value it saw as a test of its life.
globalThis.answer = (a, b, c, d) => {
  log.push(desc(a) + ' ' + desc(b) + ' ' + desc(c) + ' ' + desc(d));
  state.last = a;
  return state.pick(a, b);
};
const get = (a, k) => a[k];
const call = (f, t, ...xs) => Reflect.apply(f, t, xs);
globalThis.model = {
  find(a, f, t) { const n = a.length; for (let k = 0; k < n; k++) { const v = get(a, k); if (call(f, t, v, k, a)) return v; } return undefined; },
  findIndex(a, f, t) { const n = a.length; for (let k = 0; k < n; k++) if (call(f, t, get(a, k), k, a)) return k; return -1; },
  findLast(a, f, t) { for (let k = a.length - 1; k >= 0; k--) { const v = get(a, k); if (call(f, t, v, k, a)) return v; } return undefined; },
  findLastIndex(a, f, t) { for (let k = a.length - 1; k >= 0; k--) if (call(f, t, get(a, k), k, a)) return k; return -1; },
  every(a, f, t) { const n = a.length; for (let k = 0; k < n; k++) if (k in a && !call(f, t, get(a, k), k, a)) return false; return true; },
  some(a, f, t) { const n = a.length; for (let k = 0; k < n; k++) if (k in a && call(f, t, get(a, k), k, a)) return true; return false; },
  forEach(a, f, t) { const n = a.length; for (let k = 0; k < n; k++) if (k in a) call(f, t, get(a, k), k, a); },
  map(a, f, t) { const n = a.length, r = new Array(n); for (let k = 0; k < n; k++) if (k in a) Object.defineProperty(r, k, { value: call(f, t, get(a, k), k, a), writable: true, enumerable: true, configurable: true }); return r; },
  filter(a, f, t) { const n = a.length, r = []; for (let k = 0; k < n; k++) if (k in a) { const v = get(a, k); if (call(f, t, v, k, a)) r.push(v); } return r; },
  reduce(a, f, ...init) {
    const n = a.length; let k = 0, acc;
    if (init.length) acc = init[0];
    else { while (k < n && !(k in a)) k++; if (k >= n) throw new TypeError('empty'); acc = get(a, k++); }
    for (; k < n; k++) if (k in a) acc = call(f, undefined, acc, get(a, k), k, a);
    return acc;
  },
  reduceRight(a, f, ...init) {
    let k = a.length - 1, acc;
    if (init.length) acc = init[0];
    else { while (k >= 0 && !(k in a)) k--; if (k < 0) throw new TypeError('empty'); acc = get(a, k--); }
    for (; k >= 0; k--) if (k in a) acc = call(f, undefined, acc, get(a, k), k, a);
    return acc;
  },
};
// What one call of a built-in did: its answer or the message it threw,
// the array after it and everything the callbacks recorded.
globalThis.outcome = run => {
  log = [];
  keep = [];
  let r;
  try { const v = run(); r = Array.isArray(v) ? dump(v) : desc(v); }
  catch (e) { r = 'threw ' + (e instanceof TypeError ? 'TypeError' : e.message); }
  return r + ' | ' + (state.array ? dump(state.array) : '') + ' | ' + log.join('; ') + ' | ' + keep.map(f => f()).join('; ');
};
)";

TEST(BuiltinCallbacks, ArrayMethodsCallEveryKindOfCallbackAsTheirStepsDo) {
  Page p;
  p.run(kModel);
  // Each trial builds its array, callback and plan twice from one seed,
  // runs the built-in on one and the steps in script on the other, and
  // compares what both did.
  EXPECT_EQ(p.eval(R"(
    const methods = Object.keys(model), bad = [];
    let trials = 0;
    for (let t = 0; t < 4000 && bad.length < 5; t++) {
      const m = methods[t % methods.length], kind = Math.floor(t / methods.length) % kinds.length;
      const once = impl => {
        seed = 1000 + t;
        const a = makeArray(rnd(12));
        const k = 1 + rnd(5), reducing = m.startsWith('reduce');
        state = { array: a, calls: 0, throwAt: rnd(6) === 0 ? 1 + rnd(8) : -1, changeAt: 1 + rnd(6),
                  change: rnd(9), changeArg: rnd(100),
                  pick: reducing ? (acc, v) => (rnd(4) === 0 ? { id: 'acc' + desc(v) } : hash(desc(acc) + desc(v)) % 1000)
                                 : (v, i) => (hash(desc(v)) + i) % k === 0 };
        const f = kinds[kind](answer), thisArg = rnd(2) ? { id: 'this' } : undefined;
        const init = reducing && rnd(3) ? [rnd(2) ? { id: 'init' } : 'start'] : [];
        return outcome(reducing ? () => impl(a, f, ...init) : () => impl(a, f, thisArg));
      };
      const got = once((a, ...xs) => a[m](...xs)), want = once(model[m]);
      trials++;
      if (got !== want) bad.push(m + ' kind ' + kind + ' trial ' + t + ':\n  got  ' + got + '\n  want ' + want);
    }
    bad.length ? bad.join('\n') : 'ok ' + trials;
  )"), "ok 4000");
}

TEST(BuiltinCallbacks, TypedArrayAndMapCallbacksSeeWhatTheirStepsGive) {
  Page p;
  p.run(kModel);
  // Typed arrays read their elements through their own steps and Map and
  // Set walk their records; the values handed on are the same for each
  // kind of callback. The changes of a plain array are left out.
  EXPECT_EQ(p.eval(R"(
    const bad = [];
    for (let t = 0; t < 900 && bad.length < 5; t++) {
      const kind = t % kinds.length, what = Math.floor(t / kinds.length) % 6;
      const once = steps => {
        seed = 5000 + t;
        const n = rnd(10), ta = Float64Array.from({ length: n }, () => rnd(40) / 4);
        const k = 1 + rnd(3);
        state = { array: null, calls: 0, throwAt: -1, changeAt: -1, pick: (v, i) => (hash(desc(v)) + i) % k === 0 };
        const f = kinds[kind](answer);
        if (what === 5) {
          const m = new Map();
          for (let i = 0; i < n; i++) m.set(rnd(2) ? 'k' + i : { id: 'key' + i }, rnd(2) ? ta[i] : { id: 'val' + i });
          return outcome(() => steps ? [...m].forEach(([key, v]) => Reflect.apply(f, undefined, [v, key, m])) : m.forEach(f));
        }
        const name = ['find', 'findIndex', 'findLast', 'findLastIndex', 'map'][what];
        return outcome(() => {
          const r = steps ? model[name](ta, f, undefined) : ta[name](f);
          // the typed array map makes stores each answer as a number
          return name === 'map' ? Array.from(steps ? new Float64Array(r) : r) : r;
        });
      };
      const got = once(false), want = once(true);
      if (got !== want) bad.push('kind ' + kind + ' case ' + what + ':\n  got  ' + got + '\n  want ' + want);
    }
    bad.length ? bad.join('\n') : 'ok';
  )"), "ok");
}

TEST(BuiltinCallbacks, SortsOrderAsTheirComparatorSaysWhateverItsKind) {
  Page p;
  p.run(kModel);
  // A stable insertion sort is the measure: every kind of comparator
  // that answers from its two values gives the same order, with many
  // ties so that the order of equal values shows, for arrays of values
  // of every kind (undefined and holes go last) and for typed arrays.
  EXPECT_EQ(p.eval(R"(
    const sorted = (a, cmp) => {
      const vals = [];
      let undef = 0;
      for (let i = 0; i < a.length; i++) if (i in a) { if (a[i] === undefined) undef++; else vals.push(a[i]); }
      for (let i = 1; i < vals.length; i++) {
        const x = vals[i];
        let j = i;
        while (j > 0 && +cmp(vals[j - 1], x) > 0) { vals[j] = vals[j - 1]; j--; }
        vals[j] = x;
      }
      const r = vals.concat(new Array(undef).fill(undefined));
      r.length = a.length;
      return r;
    };
    const bad = [];
    const usable = kinds.filter((_, i) => i < 21);
    for (let t = 0; t < 800 && bad.length < 5; t++) {
      const kind = t % usable.length;
      seed = 9000 + t;
      const typed = t % 5 === 4, a = typed ? Float64Array.from({ length: rnd(40) }, () => rnd(80) / 8 - 3) : makeArray(rnd(40));
      const ties = 1 + rnd(6), answerKind = rnd(3);
      state = { array: null, calls: 0, throwAt: -1, changeAt: -1,
                pick: (x, y) => { const d = hash(desc(x)) % ties - hash(desc(y)) % ties; return answerKind === 0 ? d : answerKind === 1 ? d / 3 : String(d); } };
      const cmp = kinds[kind]((x, y) => state.pick(x, y));
      const plain = (x, y) => state.pick(x, y);
      const want = typed ? Array.from(sorted(Array.from(a), plain)).map(desc).join() : dump(sorted(a, plain));
      log = [];
      const copy = typed ? a.slice() : a.slice();
      copy.sort(cmp);
      const got = typed ? Array.from(copy).map(desc).join() : dump(copy);
      if (got !== want) bad.push('kind ' + kind + ' trial ' + t + ':\n  got  ' + got + '\n  want ' + want);
      // a comparator that throws at its first call stops the sort with its
      // error; an array's value is never compared with itself (the answer
      // is 0), so a call is due only where two different values are sorted
      try { (typed ? a.slice() : a.slice()).sort(kinds[kind](() => { throw new Error('cmp'); })); if ((typed ? a.length : new Set(a.filter(x => x !== undefined)).size) > 1) bad.push('no throw ' + kind); }
      catch (e) { if (e.message !== 'cmp') bad.push('threw ' + e.message); }
    }
    bad.length ? bad.join('\n') : 'ok';
  )"), "ok");
}

TEST(BuiltinCallbacks, CallbacksCallingTheirBuiltInWithoutEndMeetTheStackLimit) {
  Page p;
  // The nested calls end in an error the script catches; the values
  // held on the way are all let go, so the array is as it was after.
  EXPECT_EQ(p.eval(R"(
    const a = [{ id: 1 }, 'two', 3];
    const r = [];
    for (const m of ['findIndex', 'every', 'map', 'reduce', 'sort']) {
      let depth = 0;
      const f = m === 'sort' ? function cmp(x, y) { depth++; [y, x].sort(cmp); return 0; }
              : m === 'reduce' ? function g(acc, v) { depth++; a.reduce(g, 0); return acc; }
              : function g(v) { depth++; a[m](g); return v; };
      try { m === 'reduce' ? a.reduce(f, 0) : a[m](f); r.push(m + ' no throw'); }
      catch (e) { r.push(m + ' ' + (e instanceof Error) + ' ' + (depth > 100)); }
    }
    r.join(', ') + ' | ' + JSON.stringify(a);
  )"),
            "findIndex true true, every true true, map true true, reduce true true, sort true true | "
            "[{\"id\":1},\"two\",3]");
}

}  // namespace
