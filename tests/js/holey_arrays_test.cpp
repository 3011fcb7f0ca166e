// includes, indexOf, lastIndexOf, splice, toSpliced, unshift, shift,
// reverse, toReversed, copyWithin, fill, slice, concat, spreads and
// Array.from on
// arrays whose elements are their own properties (arrays with holes,
// sparse arrays), which the engine reads and moves by their keys: each
// case runs on twin arrays made alike from one seed, one of them over a
// throwaway prototype with an index accessor far past its end, which no
// step reaches but which keeps the engine on its element-by-element
// steps. Results, what ran (getters, setters, valueOf), and the arrays
// after (keys in order, values, attributes, length, what a read and `in`
// find) must agree.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "js/fake_host.h"

using js_test::Page;

namespace {

// Each case is one long script of many seeded rounds: on a busy machine it
// may run past the ten seconds a page's script gets before it is stopped,
// which is not what these tests look at.
struct LongPage : Page {
  LongPage()
      : Page("<!doctype html><html><head></head><body></body></html>", "https://example.test/page.html",
             js::ScriptLimits{.script_time_limit = std::chrono::minutes(5)}) {}
};

const char kTwins[] = R"(
globalThis.seed = 5;
globalThis.draw = n => Math.floor((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296 * n);
globalThis.log = '';
const far = 1e9;
// the prototype of the twin kept on the general steps: an index no case
// reaches, as an accessor
globalThis.general = () => {
  const proto = Object.create(Array.prototype);
  Object.defineProperty(proto, far, { get() { log += 'far '; return 'far'; }, configurable: true });
  return proto;
};
const shared = [{ id: 1 }, { id: 2 }, Symbol('s')];
const values = [() => draw(6), () => draw(6) + 0.5, () => -0, () => NaN, () => undefined, () => null,
  () => 'v' + draw(3), () => shared[draw(3)], () => 2 ** 31 + draw(2), () => BigInt(draw(2)), () => draw(2) === 0];
globalThis.valueOf = () => values[draw(values.length)]();
// dense, holey or sparse, its keys stored in order or not, some deleted
// after, the length sometimes past the last element
globalThis.shapeOf = () => {
  const n = [0, 1, 5, 20, 70, 300][draw(6)], density = [1, 0.9, 0.5, 0.1, 0.02][draw(5)];
  const keys = [];
  for (let i = 0; i < n; i++) if (draw(1000) < density * 1000) keys.push(i);
  if (draw(2)) for (let i = keys.length - 1; i > 0; i--) { const j = draw(i + 1); [keys[i], keys[j]] = [keys[j], keys[i]]; }
  return { n, keys: keys.map(k => [k, valueOf()]), drop: draw(3) ? [] : Array.from({ length: draw(8) }, () => draw(n + 1)),
    extra: draw(4) === 0 ? draw(5) : 0 };
};
globalThis.build = (shape, slow) => {
  const a = [];
  if (slow) Object.setPrototypeOf(a, general());
  a.length = shape.n;
  for (const [k, v] of shape.keys) a[k] = v;
  for (const k of shape.drop) delete a[k];
  a.length += shape.extra;
  return a;
};
const show = x => typeof x === 'symbol' ? 'sym' : typeof x === 'bigint' ? x + 'n' : Object.is(x, -0) ? '-0' :
  typeof x === 'object' && x ? 'o' + x.id : String(x);
globalThis.dumpOf = a => {
  let s = a.length + ':' + Reflect.ownKeys(a).map(String).join(',') + '|';
  for (const k in a) s += k + ',';
  s += '|';
  for (let k = 0; k < a.length + 2; k++) {
    const d = Object.getOwnPropertyDescriptor(a, k);
    s += d ? (d.get || d.set ? 'acc' : show(d.value)) + (d.writable ? 'w' : '') + (d.enumerable ? 'e' : '') + (d.configurable ? 'c' : '')
      : k in a ? '^' + show(a[k]) : '_';
    s += ',';
  }
  return s + Object.isExtensible(a) + Object.getOwnPropertyDescriptor(a, 'length').writable;
};
// what may keep a case off the keys: each made on both twins alike
globalThis.hooks = [
  a => {}, a => {}, a => {},
  a => { const k = draw(a.length + 1); Object.defineProperty(a, k, { get() { log += 'get ' + k + ' '; return 'g'; }, set(v) { log += 'set ' + k + ' '; }, configurable: true }); },
  a => { Object.defineProperty(a, draw(a.length + 1), { value: 'ro', writable: false, enumerable: true, configurable: true }); },
  a => { Object.defineProperty(a, draw(a.length + 1), { value: 'nc', writable: true, enumerable: true, configurable: false }); },
  a => { Object.defineProperty(a, draw(a.length + 1), { value: 'ne', writable: true, enumerable: false, configurable: true }); },
  a => { Object.freeze(a); }, a => { Object.seal(a); }, a => { Object.preventExtensions(a); },
  a => { Object.defineProperty(a, 'length', { writable: false }); },
  a => { const k = draw(a.length + 2); Object.defineProperty(Object.getPrototypeOf(a) === Array.prototype ? Object.setPrototypeOf(a, Object.create(Array.prototype)) && Object.getPrototypeOf(a) : Object.getPrototypeOf(a), k, { value: 'inherited', writable: true, configurable: true }); },
  a => { a.constructor = { [Symbol.species]: function (n) { log += 'species '; a.length = draw(a.length + 2); delete a[draw(a.length + 1)]; return new Array(n); } }; },
];
// an argument whose conversion may change the array
globalThis.argOf = (a, x) => {
  const r = draw(8);
  if (r === 0) return { valueOf() { log += 'valueOf '; a.length = draw(a.length + 2); return x; } };
  if (r === 1) return { valueOf() { log += 'valueOf '; delete a[draw(a.length + 1)]; return x; } };
  if (r === 2) return { valueOf() { log += 'valueOf '; a[draw(a.length + 3)] = 'late'; return x; } };
  return x;
};
// what a species constructor may give a slice or a concatenation to fill:
// a new array, the array itself, one with elements, or one where a
// definition fails; made on both twins alike
globalThis.targets = [
  n => new Array(n), a => a, n => [9, , 9], n => Object.assign(new Array(n), { 1: 'had' }), n => Object.freeze([]),
  n => Object.defineProperty([], 'length', { writable: false }), n => Object.defineProperty([], 0, { value: 'nc' }),
  n => ({}), n => new Proxy([], {}), n => Object.preventExtensions([]),
];
globalThis.speciesOf = a => {
  const t = draw(targets.length);
  if (draw(3) === 0) a.constructor = { [Symbol.species]: function (n) { log += 'species ' + t + ' '; return t === 1 ? a : targets[t](n); } };
};
// runs step(a, slow) on both twins of one shape, seeded alike; the mismatches
globalThis.twins = (rounds, step) => {
  const bad = [];
  for (let round = 0; round < rounds; round++) {
    const shape = shapeOf(), hook = draw(hooks.length), stepSeed = seed;
    const run = slow => {
      const a = build(shape, slow);
      seed = stepSeed; hooks[hook](a);
      log = '';
      let r;
      try { r = step(a, slow); } catch (e) { r = e.constructor.name; }
      return [typeof r === 'object' ? 'arr ' + dumpOf(r) : show(r), log, dumpOf(a)].join(' / ');
    };
    const fast = run(false), slow = run(true);
    if (fast !== slow) { let i = 0; while (fast[i] === slow[i]) i++; bad.push(round + ' hook ' + hook + ' at ' + i + ': ' + fast.slice(Math.max(0, i - 40), i + 60) + ' <> ' + slow.slice(Math.max(0, i - 40), i + 60)); }
  }
  return bad.slice(0, 3).join('\n');
};
)";

TEST(HoleyArrays, SearchesByKeysAnswerAsTheElementStepsDo) {
  LongPage p;
  p.run(kTwins);
  // the value looked for: one of the array's own, one of the pool (strings
  // and doubles equal but not the same value), or what a hole reads
  EXPECT_EQ(p.eval(R"(
    twins(3000, a => {
      const own = Object.keys(a), kind = draw(4);
      const x = kind === 0 && own.length ? a[own[draw(own.length)]] : kind === 1 ? undefined : kind === 2 ? 'inherited' : valueOf();
      const from = [undefined, 0, -1, -draw(a.length + 3), draw(a.length + 3), Infinity, -Infinity][draw(7)];
      const A = Array.prototype, op = draw(3), args = from === undefined ? [x] : [x, argOf(a, from)];
      return [A.includes, A.indexOf, A.lastIndexOf][op].apply(a, args) + ' ' + op;
    })
  )"),
            "");
}

TEST(HoleyArrays, SplicesByKeysLeaveWhatTheElementStepsLeave) {
  LongPage p;
  p.run(kTwins);
  // each array spliced a few times in a row (the keys renamed by one
  // splice are those the next one finds), then read and written again
  EXPECT_EQ(p.eval(R"(
    twins(2500, a => {
      let out = '';
      for (let k = 0, steps = 1 + draw(4); k < steps; k++) {
        const s = draw(a.length + 4) - 2, d = draw(4) ? draw(6) : draw(a.length + 2);
        const items = Array.from({ length: draw(4) ? draw(3) : draw(12) }, (_, i) => 'new' + i);
        const args = draw(8) === 0 ? [argOf(a, s)] : [argOf(a, s), argOf(a, d), ...items];
        out += dumpOf(a.splice(...args)) + ' ; ';
      }
      a.push('pushed');
      delete a[draw(a.length)];
      a[draw(a.length + 2)] = 'set';
      return out;
    })
  )"),
            "");
}

TEST(HoleyArrays, ToSplicedByKeysGivesWhatTheElementStepsGive) {
  LongPage p;
  p.run(kTwins);
  // copies spliced over every kind of range (the elements read before and
  // after it, holes read as undefined, getters inside the range left
  // unread), a few in a row, with arguments whose conversion may change
  // the array; the copy and the array read and written after
  EXPECT_EQ(p.eval(R"(
    twins(3000, a => {
      let out = '';
      for (let k = 0, steps = 1 + draw(3); k < steps; k++) {
        const s = [undefined, 0, -1, -draw(a.length + 3), draw(a.length + 3), Infinity][draw(6)];
        const d = draw(4) ? draw(6) : draw(a.length + 2);
        const items = Array.from({ length: draw(4) ? draw(3) : draw(9) }, (_, i) => 'new' + i);
        const args = s === undefined ? [] : draw(6) === 0 ? [argOf(a, s)] : [argOf(a, s), argOf(a, d), ...items];
        const r = a.toSpliced(...args);
        out += dumpOf(r) + ' ';
        r[draw(r.length + 2)] = 'set';
        out += dumpOf(r) + ' ; ';
        if (draw(3) === 0) a[draw(a.length + 3)] = 'late';
      }
      return out + dumpOf(a);
    })
  )"),
            "");
}

TEST(HoleyArrays, ToSplicedReadsHolesAndGettersAsTheStepsDo) {
  // each case in a page of its own (an element once on a prototype keeps
  // every later case on the element steps)
  const struct {
    const char* code;
    const char* want;
  } cases[] = {
    {"const a = [1, 2, 3]; a.length = 6; a.toSpliced(4, 1, 'x').map(String).join()", "1,2,3,undefined,x,undefined"},
    {"const a = [1, 2, 3]; a.length = 6; a.toSpliced(1, 1).map(String).join()", "1,3,undefined,undefined,undefined"},
    {"const a = [0, , 2, , 4]; a.toSpliced(1, 2, 'x', 'y').map(String).join()", "0,x,y,undefined,4"},
    {"Array.prototype[3] = 'up'; const a = [0, , 2, , 4]; const r = a.toSpliced(0, 1).map(String).join(); delete Array.prototype[3]; r", "undefined,2,up,4"},
    {"let log = ''; const a = [0, , 2, 3]; for (const k of [0, 2, 3]) Object.defineProperty(a, k, { get() { log += 'g' + k; return 'v' + k; } }); a.toSpliced(1, 2).join() + ' ' + log", "v0,v3 g0g3"},
    {"const a = []; a[5] = 'five'; a[100000] = 'far'; const r = a.toSpliced(3, 0, 'x'); r.length + ' ' + r[3] + r[6] + r[100001] + r[5] + ' ' + (4 in r)", "100002 xfivefarundefined true"},
  };
  for (const auto& c : cases) {
    Page p;
    EXPECT_EQ(p.eval(std::string("{ ") + c.code + " }"), c.want) << c.code;
  }
}

TEST(HoleyArrays, SplicesStoppedByAnElementMidwayLeaveTheKeysWhole) {
  LongPage p;
  p.run(kTwins);
  // long arrays with holes whose one element, in the middle of their
  // keys, is made an accessor, read-only, non-enumerable or
  // non-configurable after they are built: a splice before it finds it
  // half way through the keys and leaves them to the element steps,
  // one after it moves them; each key is still found where it is after.
  // The items of a splice take the places of keys deleted before: one
  // stopped after that gives them back. First a few by hand (a delete
  // before the element that stops the splice, or none), then at random
  const struct {
    const char* code;
    const char* want;
  } cases[] = {
    {"const a = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]; delete a[1]; Object.defineProperty(a, 8, { writable: false }); let e = ''; try { a.splice(3, 1, 'x', 'y'); } catch (x) { e = x.constructor.name; } e + ' ' + Reflect.ownKeys(a).join() + ' ' + a.join()",
     "TypeError 0,2,3,4,5,6,7,8,9,10,length 0,,2,3,4,5,6,7,8,8,9"},
    {"const a = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]; delete a[1]; delete a[2]; Object.defineProperty(a, 8, { get() { return 'g'; }, set(v) {}, configurable: true }); const d = a.splice(3, 2, 'x', 'y', 'z'); d.join() + ' ' + Reflect.ownKeys(a).join() + ' ' + a.join()",
     "3,4 0,3,4,5,6,7,8,9,10,length 0,,,x,y,z,5,6,g,g,9"},
    {"const a = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]; delete a[5]; delete a[6]; const d = a.splice(1, 3, 'x', 'y', 'z', 'w', 'v'); d.join() + ' ' + Reflect.ownKeys(a).join() + ' ' + a.join() + ' ' + a[1] + a[5] + (6 in a) + (8 in a)",
     "1,2,3 0,1,2,3,4,5,6,9,10,11,length 0,x,y,z,w,v,4,,,7,8,9 xvtruefalse"},
  };
  for (const auto& c : cases) EXPECT_EQ(p.eval(std::string("{ ") + c.code + " }"), c.want) << c.code;
  EXPECT_EQ(p.eval(R"(
    let bad = [];
    const kinds = [{ get() { return 'g'; }, set(v) {}, configurable: true }, { writable: false }, { enumerable: false }, { configurable: false }];
    for (let round = 0; round < 40; round++) {
      const n = 500 + draw(3000), a = [], b = Object.setPrototypeOf([], general());
      for (let i = 0; i < n; i++) if (draw(3)) { const o = { id: i }; a[i] = o; b[i] = o; }
      const at = draw(n), kind = kinds[draw(kinds.length)];
      for (const x of [a, b]) { x[at] = 'mid'; Object.defineProperty(x, at, kind); }
      for (let k = 0; k < 12; k++) {
        const s = draw(a.length + 1), d = draw(4), items = Array.from({ length: draw(4) }, (_, i) => ({ id: -i }));
        let e1 = '', e2 = '', r1 = [], r2 = [];
        try { r1 = a.splice(s, d, ...items); } catch (e) { e1 = e.constructor.name; }
        try { r2 = b.splice(s, d, ...items); } catch (e) { e2 = e.constructor.name; }
        if (e1 !== e2 || r1.length !== r2.length || a.length !== b.length) { bad.push(round + ' step ' + k + ' ' + e1 + e2); break; }
        for (let i = 0; i < r1.length; i++) if (r1[i] !== r2[i] || (i in r1) !== (i in r2)) { bad.push(round + ' removed ' + i); break; }
      }
      const ka = Reflect.ownKeys(a), kb = Reflect.ownKeys(b);
      if (ka.join() !== kb.join()) bad.push(round + ' keys');
      for (const k of ka) if (a[k] !== b[k] || !(k in a) || !a.hasOwnProperty(k) ||
        JSON.stringify(Object.getOwnPropertyDescriptor(a, k)) !== JSON.stringify(Object.getOwnPropertyDescriptor(b, k))) { bad.push(round + ' at ' + String(k)); break; }
      for (let i = 0; i < 30; i++) { const k = draw(a.length + 2); if ((k in a) !== (k in b)) { bad.push(round + ' in ' + k); break; } }
    }
    bad.slice(0, 3).join('; ')
  )"),
            "");
}

TEST(HoleyArrays, UnshiftsAndShiftsByKeysLeaveWhatTheElementStepsLeave) {
  LongPage p;
  p.run(kTwins);
  // each array shifted and unshifted a few times in a row, now and then
  // with a getter at index 0 that changes the array when shift reads it
  // (and may take itself out, leaving the moves to the keys), then read
  // and written again
  EXPECT_EQ(p.eval(R"(
    twins(3000, a => {
      let out = '';
      for (let k = 0, steps = 1 + draw(5); k < steps; k++) {
        if (draw(6) === 0) {
          const m = draw(4);
          try {
            Object.defineProperty(a, 0, { get() {
              log += 'get0 ' + m + ' ';
              if (m === 0) delete a[0];
              else if (m === 1) { Object.defineProperty(a, 0, { value: 'was', writable: true, enumerable: true, configurable: true }); a.length = draw(a.length + 2); }
              else if (m === 2) { delete a[0]; delete a[draw(a.length + 1)]; a[draw(a.length + 3)] = 'late'; }
              return 'g';
            }, configurable: true });
          } catch (e) { out += e.constructor.name + ' '; }
        }
        if (draw(2)) out += show(a.shift()) + ' ';
        else out += a.unshift(...Array.from({ length: draw(4) ? draw(3) : draw(8) }, (_, i) => 'u' + i)) + ' ';
        out += dumpOf(a) + ' ; ';
      }
      a.push('pushed');
      delete a[draw(a.length)];
      a[draw(a.length + 2)] = 'set';
      return out;
    })
  )"),
            "");
}

TEST(HoleyArrays, UnshiftsAndShiftsOfLongArraysKeepEveryValueAndItsReferences) {
  LongPage p;
  p.run(kTwins);
  // long arrays of objects with holes, or sparse, shifted and unshifted
  // in runs against a twin on the element steps: the objects shifted out
  // and kept are the same objects at the same places
  EXPECT_EQ(p.eval(R"(
    let bad = [];
    for (let round = 0; round < 30; round++) {
      const n = 1000 + draw(4000), gap = [1, 2, 5, 40][draw(4)], a = [], b = Object.setPrototypeOf([], general());
      for (let i = 0; i < n; i++) if (draw(gap) === 0) { const o = { id: i }; a[i] = o; b[i] = o; }
      a.length = b.length = n + draw(3);
      for (let k = 0; k < 60 && !bad.length; k++) {
        if (draw(2)) {
          for (let j = draw(8); j >= 0; j--) if (a.shift() !== b.shift()) { bad.push(round + ' shifted ' + k); break; }
        } else {
          const items = Array.from({ length: 1 + draw(4) }, (_, i) => draw(3) ? { id: -i } : undefined);
          if (a.unshift(...items) !== b.unshift(...items)) bad.push(round + ' unshift ' + k);
        }
        if (a.length !== b.length) bad.push(round + ' lengths ' + k);
      }
      const ka = Object.keys(a), kb = Object.keys(b);
      if (ka.join() !== kb.join()) bad.push(round + ' keys');
      for (const k of ka) if (a[k] !== b[k]) { bad.push(round + ' at ' + k); break; }
    }
    bad.slice(0, 3).join('; ')
  )"),
            "");
}

TEST(HoleyArrays, SplicesNearTheFrontOfLongArraysKeepEveryKeyFound) {
  LongPage p;
  p.run(kTwins);
  // long arrays with holes, or sparse, or with indexes far apart that
  // crowd a few chains of the hash, their keys made in order or not,
  // with none, a few or many keys of other names and keys deleted
  // before, shifted, unshifted and spliced near the front (now and then
  // by hundreds of items, or past an element that stops the moves)
  // against a twin on the element steps.
  // After each run every key must be found where it is and nowhere else
  // (each index up to the length, every name, through a proxy whose
  // traps log what is asked in what order), then deleted and added again
  EXPECT_EQ(p.eval(R"(
    let bad = [];
    const kinds = [{ get() { return 'g'; }, set(v) {}, configurable: true }, { writable: false }, { enumerable: false }, { configurable: false }];
    const shown = v => typeof v === 'object' && v ? 'o' + v.id : String(v);
    const traced = x => { let t = ''; const q = new Proxy(x, {
      ownKeys(o) { t += 'keys '; return Reflect.ownKeys(o); },
      getOwnPropertyDescriptor(o, k) { t += 'd' + String(k) + ' '; return Reflect.getOwnPropertyDescriptor(o, k); },
      get(o, k, r) { t += 'g' + String(k) + ' '; return Reflect.get(o, k, r); } });
      const r = [Object.keys(q).join(), JSON.stringify(q, (k, v) => typeof v === 'object' && v && !Array.isArray(v) ? v.id : v)];
      for (const k in q) r.push(k);
      return r.join('|') + ' ' + t.length + ' ' + t.slice(0, 200) + t.slice(-200);
    };
    const look = (a, b, probes) => {
      const ka = Reflect.ownKeys(a).map(String).join(), kb = Reflect.ownKeys(b).map(String).join();
      if (ka !== kb) return 'keys ' + ka.slice(0, 80) + ' <> ' + kb.slice(0, 80);
      if (Object.getOwnPropertyNames(a).join() !== Object.getOwnPropertyNames(b).join()) return 'names';
      for (const k of probes) {
        const da = Object.getOwnPropertyDescriptor(a, k), db = Object.getOwnPropertyDescriptor(b, k);
        const sa = da ? (da.get ? 'acc' : shown(da.value)) + da.writable + da.enumerable + da.configurable : '-';
        const sb = db ? (db.get ? 'acc' : shown(db.value)) + db.writable + db.enumerable + db.configurable : '-';
        if (sa !== sb || (k in a) !== (k in b) || a.hasOwnProperty(k) !== b.hasOwnProperty(k) || shown(a[k]) !== shown(b[k]))
          return 'at ' + String(k) + ' ' + sa + ' <> ' + sb;
      }
      const ta = traced(a), tb = traced(b);
      return ta === tb ? '' : 'traced ' + ta.slice(0, 120) + ' <> ' + tb.slice(0, 120);
    };
    for (let round = 0; round < 50 && !bad.length; round++) {
      const crowd = draw(5) === 0, n = crowd ? 100 + draw(150) : [300, 2000, 6000][draw(3)];
      const gap = crowd ? 1 : [1, 2, 4, 40][draw(4)], stride = crowd ? [64, 256][draw(2)] : 1;
      const a = [], b = Object.setPrototypeOf([], general()), at = [];
      for (let i = 0; i < n; i++) if (draw(gap) === 0) at.push(i * stride);
      // the keys made in the order of their indexes or not (which orders
      // the keys sharing a chain of the hash)
      if (draw(2)) for (let i = at.length - 1; i > 0; i--) { const j = draw(i + 1); [at[i], at[j]] = [at[j], at[i]]; }
      for (const i of at) { const o = { id: i }; a[i] = o; b[i] = o; }
      a.length = b.length = n * stride + draw(3);
      const names = [0, 0, 3, 90][draw(4)];
      for (let i = 0; i < names; i++) { const v = { id: 'p' + i }; a['p' + i] = v; b['p' + i] = v; }
      for (let k = draw(3) ? 0 : draw(40); k > 0; k--) { const i = draw(a.length); delete a[i]; delete b[i]; }
      if (draw(5) === 0) {
        const at = draw(Math.min(a.length, 400)), kind = kinds[draw(kinds.length)];
        for (const x of [a, b]) { x[at] = 'mid'; Object.defineProperty(x, at, kind); }
      }
      for (let k = 0; k < 25 && !bad.length; k++) {
        const op = draw(4), many = draw(8) === 0;
        const items = Array.from({ length: many ? 60 + draw(400) : draw(4) }, (_, i) => ({ id: 'n' + i }));
        const s = draw(40), d = many ? draw(300) : draw(4);
        const run = x => {
          try {
            const r = op === 0 ? x.shift() : op === 1 ? x.unshift(...items) : x.splice(s, d, ...items);
            return Array.isArray(r) ? 'arr ' + r.length + ':' + Object.keys(r).join() + ':' + r.map(show).join() : shown(r);
          } catch (e) { return e.constructor.name; }
        };
        const ra = run(a), rb = run(b);
        if (ra !== rb || a.length !== b.length) bad.push(round + ' step ' + k + ' op ' + op + ' ' + ra.slice(0, 80) + ' <> ' + rb.slice(0, 80));
      }
      if (bad.length) break;
      const probes = ['length', 'p0', 'p2', 'p89', 'nope'];
      if (!crowd) for (let i = 0; i < a.length + 3; i++) probes.push(i);
      else for (const k of Object.keys(b)) probes.push(k, +k + 1, +k + stride);
      let m = look(a, b, probes);
      if (!m) {
        // the chains must hold after: deletions walk them, additions join
        for (let i = 0; i < 30; i++) { const k = draw(a.length + 2); delete a[k]; delete b[k]; }
        delete a.p2; delete b.p2;
        for (let i = 0; i < 30; i++) { const k = draw(a.length + 50); a[k] = 'w' + k; b[k] = 'w' + k; }
        a.q = b.q = 'q';
        m = look(a, b, probes.concat(['q']));
      }
      if (m) bad.push(round + ' n ' + n + ' stride ' + stride + ' names ' + names + ': ' + m);
    }
    bad.slice(0, 3).join('; ')
  )"),
            "");
}

// What the seeded splice batteries share, opened in their function after
// `let seed`: draws from the seed, a prototype with an element far out, a
// digest folded from texts, and a text of an array's keys, attributes and
// every index read.
constexpr const char* kSeededSplices = R"(
  const draw = n => Math.floor((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296 * n);
  const general = () => {
    const proto = Object.create(Array.prototype);
    Object.defineProperty(proto, 1e9, { get() { return 'far'; }, configurable: true });
    return proto;
  };
  let digest = 0x811c9dc5;
  const fold = s => { for (let i = 0; i < s.length; i++) digest = Math.imul(digest ^ s.charCodeAt(i), 16777619) >>> 0; };
  const shown = v => typeof v === 'object' && v ? 'o' + v.id : String(v);
  const kinds = [{ get() { return 'g'; }, set(v) {}, configurable: true }, { writable: false }, { enumerable: false }, { configurable: false }];
  const dump = x => {
    let s = x.length + ':' + Reflect.ownKeys(x).map(String).join() + '|';
    for (const k in x) s += k + ',';
    for (const k of Reflect.ownKeys(x)) {
      const d = Object.getOwnPropertyDescriptor(x, k);
      s += (d.get ? 'acc' : shown(d.value)) + (d.writable ? 'w' : '') + (d.enumerable ? 'e' : '') + (d.configurable ? 'c' : '') + ',';
    }
    for (let k = 0; k < x.length + 2; k++) s += (k in x ? shown(x[k]) : '_') + ',';
    return s;
  };
)";

TEST(HoleyArrays, SplicesFurtherInOfLongArraysKeepEveryKeyFound) {
  // long arrays with holes (mostly dense, some sparse), with none, one or
  // many keys of other names, keys deleted before, an element of other
  // attributes and frozen, sealed or closed arrays, spliced a few dozen
  // times each past their first keys: by the front, around the first
  // keys of other names, in the middle, near the end and past it, now and
  // then by hundreds of elements or items (the hash grown on the way),
  // against a twin on the element steps; each result and the arrays after
  // (keys in order, for-in, attributes, every index read) agree, and
  // their digest is the one the engine gave before it moved such keys by
  // their hash heads
  const std::string kFurtherIn = R"(
globalThis.furtherIn = (seed0, rounds) => {
  let seed = seed0;)" + std::string(kSeededSplices) + R"(  const bad = [];
  for (let round = 0; round < rounds && !bad.length; round++) {
    const n = [40, 120, 700, 3000, 9000][draw(5)], gap = [1, 1, 2, 4, 40][draw(5)];
    const a = [], b = Object.setPrototypeOf([], general());
    for (let i = 0; i < n; i++) if (draw(gap) === 0) { const o = { id: i }; a[i] = o; b[i] = o; }
    a.length = b.length = n + draw(3);
    const names = [0, 0, 0, 1, 3, 40][draw(6)];
    for (let i = 0; i < names; i++) { const v = { id: 'p' + i }; a['p' + i] = v; b['p' + i] = v; }
    for (let k = draw(3) ? 0 : draw(40); k > 0; k--) { const i = draw(a.length); delete a[i]; delete b[i]; }
    if (draw(4) === 0) {
      const at = draw(a.length), kind = kinds[draw(kinds.length)];
      for (const x of [a, b]) { x[at] = 'mid'; Object.defineProperty(x, at, kind); }
    }
    if (draw(12) === 0) { const f = [Object.freeze, Object.seal, Object.preventExtensions][draw(3)]; f(a); f(b); }
    for (let k = 0; k < 30 && !bad.length; k++) {
      const len = a.length, where = draw(6), many = draw(8) === 0;
      // the place: by the front, around the first keys of other names, in
      // the middle, near the end, at or past it
      const s = [32 + draw(8), 30 + draw(60), draw(len + 1), len - draw(Math.min(len, 40) + 1), len + draw(3) - 1, draw(len + 1)][where];
      const d = many ? draw(300) : draw(5);
      const items = Array.from({ length: many && draw(2) ? 60 + draw(400) : draw(5) }, (_, i) => ({ id: 'n' + k + '.' + i }));
      const run = x => {
        try {
          const r = x.splice(s, d, ...items);
          return r.length + ':' + Object.keys(r).join() + ':' + r.map(shown).join();
        } catch (e) { return e.constructor.name; }
      };
      const ra = run(a), rb = run(b);
      fold(ra);
      if (ra !== rb || a.length !== b.length) bad.push(round + ' step ' + k + ' at ' + s + ' ' + ra.slice(0, 80) + ' <> ' + rb.slice(0, 80));
      if (draw(5) === 0) { const i = draw(a.length + 2); delete a[i]; delete b[i]; }
      if (draw(5) === 0) { const i = draw(a.length + 2); try { a[i] = 'w'; } catch (e) {} try { b[i] = 'w'; } catch (e) {} }
    }
    if (bad.length) break;
    const da = dump(a), db = dump(b);
    fold(da);
    if (da !== db) { let i = 0; while (da[i] === db[i]) i++; bad.push(round + ' after at ' + i + ': ' + da.slice(i - 30, i + 50) + ' <> ' + db.slice(i - 30, i + 50)); }
  }
  return bad.length ? bad.slice(0, 3).join('; ') : 'digest ' + digest.toString(16);
};
)";
  const struct {
    int seed;
    const char* want;
  } cases[] = {{11, "digest 8081104"}, {12, "digest 961bbf9d"}, {13, "digest 6ec5c0aa"}};
  for (const auto& c : cases) {
    Page p;
    p.run(kFurtherIn);
    EXPECT_EQ(p.eval("furtherIn(" + std::to_string(c.seed) + ", 150)"), c.want) << c.seed;
  }
}

TEST(HoleyArrays, SplicesMovingMostKeysKeepEveryKeyFound) {
  // long arrays with holes, from nearly dense to half empty, spliced where
  // many of their keys move (the engine then renames them in passes over
  // the whole layout): by the hash chain of the length, in the first
  // quarter, anywhere, near the end; with keys of other names and
  // symbols, some in the hash chains of indexes moved, added between
  // splices, keys deleted before and between, an element of other
  // attributes in the second half, frozen, sealed and closed arrays, now
  // and then hundreds of items; against a twin on the element steps. Each
  // result and the arrays after (keys in order, for-in, attributes, every
  // index read) agree, and their digest is the one the engine gave before
  // it renamed such keys by the layout
  const std::string kManyMoved = R"(
globalThis.manyMoved = (seed0, rounds) => {
  let seed = seed0;)" + std::string(kSeededSplices) + R"(  // a key of another name, now and then one whose hash chain is that of
  // an index moved
  const named = (x, y, k) => {
    const key = draw(3) ? 'q' + draw(30000) : Symbol('s' + k);
    const v = { id: 'p' + k };
    x[key] = v; y[key] = v;
  };
  const bad = [];
  for (let round = 0; round < rounds && !bad.length; round++) {
    const n = [1500, 5000, 12000, 24000][draw(4)], fill = [98, 90, 75, 55][draw(4)];
    const a = [], b = Object.setPrototypeOf([], general());
    for (let i = 0; i < n; i++) if (draw(100) < fill) { const o = { id: i }; a[i] = o; b[i] = o; }
    a.length = b.length = n + draw(3);
    for (let k = [0, 0, 1, 4, 30][draw(5)]; k > 0; k--) named(a, b, k);
    for (let k = draw(3) ? 0 : draw(200); k > 0; k--) { const i = draw(a.length); delete a[i]; delete b[i]; }
    if (draw(4) === 0) {
      const at = n - 1 - draw(n >> 1), kind = kinds[draw(kinds.length)];
      for (const x of [a, b]) { x[at] = 'odd'; Object.defineProperty(x, at, kind); }
    }
    if (draw(16) === 0) { const f = [Object.freeze, Object.seal, Object.preventExtensions][draw(3)]; f(a); f(b); }
    for (let k = 0; k < 40 && !bad.length; k++) {
      const len = a.length;
      // by the chain of the length, in the first quarter, anywhere, near
      // the end
      const s = [32 + draw(40), 32 + draw(len >> 2), draw(len + 1), len - draw(Math.min(len, 60) + 1)][draw(4)];
      const d = draw(4), items = Array.from({ length: draw(8) === 0 ? 40 + draw(200) : draw(4) }, (_, i) => ({ id: 'n' + k + '.' + i }));
      const run = x => {
        try {
          const r = x.splice(s, d, ...items);
          return r.length + ':' + Object.keys(r).join() + ':' + r.map(shown).join();
        } catch (e) { return e.constructor.name; }
      };
      const ra = run(a), rb = run(b);
      fold(ra);
      if (ra !== rb || a.length !== b.length) bad.push(round + ' step ' + k + ' at ' + s + ' ' + ra.slice(0, 80) + ' <> ' + rb.slice(0, 80));
      const r = draw(8);
      if (r === 0) named(a, b, 'm' + k);
      else if (r === 1) { const i = draw(a.length + 2); delete a[i]; delete b[i]; }
      else if (r === 2) { const i = draw(a.length + 2); try { a[i] = 'w'; } catch (e) {} try { b[i] = 'w'; } catch (e) {} }
      if (k === 39) {
        const da = dump(a), db = dump(b);
        fold(da);
        if (da !== db) { let i = 0; while (da[i] === db[i]) i++; bad.push(round + ' after ' + k + ' at ' + i + ': ' + da.slice(i - 30, i + 50) + ' <> ' + db.slice(i - 30, i + 50)); }
      }
    }
  }
  return bad.length ? bad.slice(0, 3).join('; ') : 'digest ' + digest.toString(16);
};
)";
  const struct {
    int seed;
    const char* want;
  } cases[] = {{21, "digest 771cabfa"}, {22, "digest abc35c44"}, {23, "digest 409f774c"}};
  for (const auto& c : cases) {
    Page p;
    p.run(kManyMoved);
    EXPECT_EQ(p.eval("manyMoved(" + std::to_string(c.seed) + ", 16)"), c.want) << c.seed;
  }
}

TEST(HoleyArrays, ReversalsByKeysGiveWhatTheElementStepsGive) {
  LongPage p;
  p.run(kTwins);
  // reverse in place and toReversed, a few in a row (a reversal renames
  // the keys the next one finds), the copy and the array read and
  // written after
  EXPECT_EQ(p.eval(R"(
    twins(3000, a => {
      let out = '';
      for (let k = 0, steps = 1 + draw(3); k < steps; k++) {
        if (draw(2)) {
          const r = a.toReversed();
          out += dumpOf(r) + ' ';
          r[draw(r.length + 2)] = 'set';
          out += dumpOf(r) + ' ';
        } else {
          out += (a.reverse() === a) + ' ';
        }
        out += dumpOf(a) + ' ; ';
        if (draw(4) === 0) a[draw(a.length + 3)] = 'late';
      }
      a.push('pushed');
      delete a[draw(a.length)];
      a[draw(a.length + 2)] = 'set';
      return out;
    })
  )"),
            "");
}

TEST(HoleyArrays, CopiesWithinAndFillsByKeysLeaveWhatTheElementStepsLeave) {
  LongPage p;
  p.run(kTwins);
  // copyWithin and fill over every kind of range, a few in a row, with
  // arguments whose conversion may change the array, then the array
  // read and written again
  EXPECT_EQ(p.eval(R"(
    twins(3000, a => {
      let out = '';
      const at = () => [undefined, 0, -1, -draw(a.length + 3), draw(a.length + 3), draw(a.length + 1) >> 1, Infinity, -Infinity][draw(8)];
      for (let k = 0, steps = 1 + draw(3); k < steps; k++) {
        if (draw(2)) out += (a.copyWithin(argOf(a, at()), argOf(a, at()), ...(draw(2) ? [argOf(a, at())] : [])) === a) + ' ';
        else out += (a.fill(valueOf(), ...(draw(4) ? [argOf(a, at()), argOf(a, at())] : [])) === a) + ' ';
        out += dumpOf(a) + ' ; ';
      }
      a.push('pushed');
      delete a[draw(a.length)];
      a[draw(a.length + 2)] = 'set';
      return out;
    })
  )"),
            "");
}

TEST(HoleyArrays, CopiesWithinAndFillsOfLongArraysKeepEveryValueAndItsReferences) {
  LongPage p;
  p.run(kTwins);
  // long arrays of objects with holes, or sparse, copied within and
  // filled over wide ranges (many keys given to other elements, taken out
  // or made, the layout compacted on the way) against a twin on the
  // element steps: the same objects at the same places
  EXPECT_EQ(p.eval(R"(
    let bad = [];
    for (let round = 0; round < 30; round++) {
      const n = 1000 + draw(4000), gap = [1, 2, 5, 40][draw(4)], a = [], b = Object.setPrototypeOf([], general());
      for (let i = 0; i < n; i++) if (draw(gap) === 0) { const o = { id: i }; a[i] = o; b[i] = o; }
      a.length = b.length = n + draw(3);
      for (let k = 0; k < 20; k++) {
        const t = draw(n), s = draw(n), e = s + draw(n);
        if (draw(3)) { a.copyWithin(t, s, e); b.copyWithin(t, s, e); }
        else { const o = { id: -k }; a.fill(o, s, e); b.fill(o, s, e); }
        if (draw(2)) { const o = { id: n + k }, i = draw(n); a[i] = o; b[i] = o; delete a[s]; delete b[s]; }
      }
      const ka = Object.keys(a), kb = Object.keys(b);
      if (ka.join() !== kb.join() || a.length !== b.length) bad.push(round + ' keys');
      for (const k of ka) if (a[k] !== b[k]) { bad.push(round + ' at ' + k); break; }
    }
    bad.slice(0, 3).join('; ')
  )"),
            "");
}

TEST(HoleyArrays, SlicesByKeysGiveWhatTheElementStepsGive) {
  LongPage p;
  p.run(kTwins);
  // slices of every kind of range, onto what a species gives, and the
  // slice taken out by a splice; the result read and written after
  EXPECT_EQ(p.eval(R"(
    twins(3000, a => {
      speciesOf(a);
      const from = [undefined, 0, -1, -draw(a.length + 3), draw(a.length + 3), Infinity, -Infinity][draw(7)];
      const to = [undefined, a.length, -1, -draw(a.length + 3), draw(a.length + 3), Infinity][draw(6)];
      const r = draw(5) === 0 ? a.splice(argOf(a, from), argOf(a, draw(a.length + 1))) : a.slice(argOf(a, from), argOf(a, to));
      const seen = dumpOf(r);
      r.push('pushed');
      r[draw(r.length + 3)] = 'set';
      delete r[draw(r.length)];
      return seen + ' then ' + dumpOf(r);
    })
  )"),
            "");
}

TEST(HoleyArrays, SlicesOfLongArraysGiveWhatTheElementStepsGive) {
  LongPage p;
  p.run(kTwins);
  // long arrays with holes of several densities, their keys made in order
  // (a slice then copies a run of the layout), backwards, or in order
  // with some deleted, named keys among them that share the chains of
  // indexes, or an element midway made an accessor or read-only; slices
  // over ranges holding the index whose chain the length shares, or not,
  // splices taking a range out, and concatenations of slices, against
  // the twin on the element steps. The copies are read and written after.
  EXPECT_EQ(p.eval(R"(
    const dump = a => {
      let s = a.length + ':';
      for (const k of Reflect.ownKeys(a)) {
        const d = Object.getOwnPropertyDescriptor(a, k);
        s += String(k) + '=' + (d.get ? 'acc' : show(d.value)) + (d.writable ? 'w' : '') + (d.enumerable ? 'e' : '') + (d.configurable ? 'c' : '') + ',';
      }
      return s;
    };
    let bad = [];
    for (let round = 0; round < 60 && bad.length < 3; round++) {
      const n = [300, 1000, 5000, 20000][draw(4)], density = [0.95, 0.8, 0.5, 0.2][draw(4)], order = draw(4), extra = draw(5);
      const keys = [];
      for (let i = 0; i < n; i++) if (draw(1000) < density * 1000) keys.push(i);
      if (order === 1) keys.reverse();
      const values = keys.map(k => draw(3) ? k : { id: k });
      const cut = order === 2 ? Array.from({ length: 1 + draw(20) }, () => keys[draw(keys.length)]) : [];
      const at = keys[draw(keys.length)];
      const make = slow => {
        const a = slow ? Object.setPrototypeOf([], general()) : [];
        a.length = n;
        keys.forEach((k, i) => { a[k] = values[i]; });
        for (const k of cut) delete a[k];
        if (order === 3) for (let i = 0; i < 40; i++) a['k' + i] = i;
        if (extra === 1) Object.defineProperty(a, at, { get() { return 'g'; }, configurable: true, enumerable: true });
        if (extra === 2) Object.defineProperty(a, at, { value: 'ro', writable: false, enumerable: true, configurable: true });
        return a;
      };
      for (let k = 0; k < 6; k++) {
        const s = draw(3) ? draw(200) : draw(n + 10) - 5, e = draw(4) ? s + draw(n) : -draw(n);
        const run = slow => {
          const a = make(slow);
          let r;
          try { r = k === 5 ? a.splice(s, e > s ? e - s : draw(9)) : a.slice(s, e); } catch (x) { return x.constructor.name + ' ' + dump(a); }
          const c = a.slice(e, s).concat(r, a.slice(s + 7, e));
          const seen = dump(r) + ' ' + dump(c) + ' ' + dump(a);
          r[draw(r.length + 2)] = 'set';
          delete r[draw(r.length + 1)];
          return seen + ' then ' + dump(r) + ' ' + r.indexOf('set') + ' ' + (draw(r.length + 1) in r);
        };
        const stepSeed = seed, fast = run(false);
        seed = stepSeed;
        const slow = run(true);
        if (fast !== slow) { let i = 0; while (fast[i] === slow[i]) i++; bad.push(round + ' ' + n + ' ' + density + ' order ' + order + ' extra ' + extra + ' [' + s + ',' + e + '] at ' + i + ': ' + fast.slice(Math.max(0, i - 40), i + 60) + ' <> ' + slow.slice(Math.max(0, i - 40), i + 60)); break; }
      }
    }
    bad.join('\n')
  )"),
            "");
}

TEST(HoleyArrays, ConcatenationsByKeysGiveWhatTheElementStepsGive) {
  LongPage p;
  p.run(kTwins);
  // the array with others of every shape (on the general steps with the
  // twin on them), values that are no arrays, spreadable objects, arrays
  // not spread, and itself
  EXPECT_EQ(p.eval(R"(
    twins(2500, (a, slow) => {
      speciesOf(a);
      const args = Array.from({ length: draw(4) }, () => {
        const r = draw(8);
        if (r < 3) return build(shapeOf(), slow);
        if (r === 3) return valueOf();
        if (r === 4) return { length: 3, 1: 'spread', [Symbol.isConcatSpreadable]: true };
        if (r === 5) { const b = build(shapeOf(), slow); b[Symbol.isConcatSpreadable] = false; return b; }
        if (r === 6) return a;
        return [draw(9), , draw(9)];
      });
      const r = a.concat(...args);
      const seen = dumpOf(r);
      r.push('pushed');
      r[draw(r.length + 3)] = 'set';
      return seen + ' then ' + dumpOf(r);
    })
  )"),
            "");
}

TEST(HoleyArrays, SlicesAndConcatenationsNearTheLargestIndexes) {
  LongPage p;
  p.run(kTwins);
  // arrays whose elements lie about index 2^31 (where keys stop being
  // small integers) and 2^32 - 2, the last index: each slice and
  // concatenation of a few of them as the twin on the general steps gives,
  // and concatenations whose result grows past those indexes
  const struct {
    const char* code;
    const char* want;
  } cases[] = {
    {"const a = []; a[2 ** 31 - 3] = 'x'; const c = a.concat([1, , 2], [, 3]); c.length + ' ' + Object.keys(c) + ' ' + c[2 ** 31]",
     "2147483651 2147483645,2147483646,2147483648,2147483650 2"},
    {"const a = []; a[2 ** 31 - 3] = 'x'; a.length++; const c = a.concat([1, , 2], [, 3]); c.length + ' ' + Object.keys(c) + ' ' + c[2 ** 31 - 1]",
     "2147483652 2147483645,2147483647,2147483649,2147483651 1"},
    {"const a = []; a[2 ** 31 - 3] = 'x'; a[2 ** 31 - 1] = 'y'; const c = a.concat([1, , 2], [, 3]); c.length + ' ' + Object.keys(c) + ' ' + c[2 ** 31 + 2]",
     "2147483653 2147483645,2147483647,2147483648,2147483650,2147483652 2"},
    {"const a = []; a[2 ** 31 - 1] = 'x'; a[0] = 'z'; const c = a.concat(['y']); c.length + ' ' + Object.keys(c) + ' ' + c[2 ** 31]",
     "2147483649 0,2147483647,2147483648 y"},
    {"const a = []; a[2 ** 31 - 1] = 'x'; a[5] = 'y'; const s = a.slice(3); s.length + ' ' + Object.keys(s) + ' ' + s[2]", "2147483645 2,2147483644 y"},
  };
  for (const auto& c : cases) EXPECT_EQ(p.eval(std::string("{ ") + c.code + " }"), c.want) << c.code;
  EXPECT_EQ(p.eval(R"(
    let bad = [];
    for (const base of [2 ** 31 - 6, 2 ** 31 - 3, 2 ** 31, 2 ** 32 - 8]) {
      for (let round = 0; round < 30; round++) {
        const len = Math.min(base + draw(12), 2 ** 32 - 1), keys = Array.from({ length: 6 }, () => base + draw(len - base));
        const make = slow => { const a = slow ? Object.setPrototypeOf([], general()) : []; a.length = len; for (const k of keys) a[k] = 'at' + k; return a; };
        const s = base - draw(4), e = base + draw(10), cut = draw(3), back = 1 + draw(12);
        const dumpRange = (r, lo) => r.length + ':' + Object.keys(r).filter(k => k >= lo).map(k => k + '=' + r[k]).join(',');
        const run = slow => {
          const a = make(slow), r = a.slice(s, e), c = [cut, , 'x'].concat(make(slow).slice(base - 2), [, 'y']);
          return [dumpRange(r, 0), dumpRange(c, 0), dumpRange(a.slice(-back), 0)].join(' ; ');
        };
        const fast = run(false), slow = run(true);
        if (fast !== slow) bad.push(base + ' ' + round + ': ' + fast + ' <> ' + slow);
      }
    }
    bad.slice(0, 3).join('\n')
  )"),
            "");
}

TEST(HoleyArrays, SpreadsAndArrayFromGiveWhatStepsOfTheIteratorGive) {
  LongPage p;
  p.run(kTwins);
  // spreads and Array.from of an array, or of an iterator of its values
  // already stepped, onto an array or what a constructor makes; the twin
  // on the general steps calls the iterator's next itself, as the steps
  // do, and defines each value it gives
  EXPECT_EQ(p.eval(R"(
    const makers = [() => [], () => Object.preventExtensions([]), () => Object.assign([], { 0: 'had' }), () => ({})];
    twins(2500, (a, slow) => {
      const kind = draw(5), maker = makers[draw(makers.length)], it = a.values();
      for (let i = draw(3) ? 0 : draw(4); i > 0; i--) it.next();
      const source = kind === 1 || kind === 3 ? it : a, head = kind === 1 ? [draw(3), 'h'] : [];
      function Made() { log += 'made '; return maker(); }
      let r;
      if (!slow) {
        r = kind < 2 ? [...head, ...source] : kind === 4 ? Array.from.call(Made, source) : Array.from(source);
      } else {
        const walk = source === it ? it : a[Symbol.iterator]();
        r = kind === 4 ? new Made() : [];
        let k = 0;
        for (const h of head) r[k++] = h;
        for (let step = walk.next(); !step.done; step = walk.next())
          Object.defineProperty(r, k++, { value: step.value, writable: true, enumerable: true, configurable: true });
        if (kind >= 2) r.length = k;
      }
      // an iterator the spread ended stays ended when the array grows
      try { a.push('late'); } catch (e) {}
      return dumpOf(r) + ' ' + JSON.stringify(it.next());
    })
  )"),
            "");
}

TEST(HoleyArrays, SpreadsOfArraysFollowTheirIterators) {
  // an iterator or next of the script's own, and what stops a spread
  // half way, are met as the steps meet them; each case in a page of its
  // own (an element once on a prototype keeps every later case on the
  // element steps)
  const struct {
    const char* code;
    const char* want;
  } cases[] = {
    {"const a = [1, , 3]; a[Symbol.iterator] = function* () { yield 'own'; }; [...a] + ' ' + Array.from(a)", "own own"},
    {"const a = [1, , 3], next = Object.getPrototypeOf([].values()).next; Object.getPrototypeOf([].values()).next = function () { const s = next.call(this); if (!s.done) s.value = 'n' + s.value; return s; }; const r = [...a] + ' ' + Array.from(a); Object.getPrototypeOf([].values()).next = next; r", "n1,nundefined,n3 n1,nundefined,n3"},
    {"const a = [1, , 3]; Array.prototype[1] = 'up'; const r = [...a] + ' ' + Array.from(a); delete Array.prototype[1]; r", "1,up,3 1,up,3"},
    {"const a = [1, , 3]; Object.defineProperty(a, 1, { get() { a.length = 5; return 'g'; } }); [...a].length + ' ' + Array.from(a).length", "5 5"},
    {"const a = [1, , 3]; let r; try { Array.from.call(function () { return Object.freeze([]); }, a); } catch (e) { r = e.constructor.name; } r", "TypeError"},
    {"const a = [1, , 3]; [...a.keys()] + ' ' + Array.from(a.entries()).join(';')", "0,1,2 0,1;1,;2,3"},
    {"const a = []; a[4e5] = 'x'; const r = [...a], f = Array.from(a); r.length + ' ' + r[4e5] + ' ' + (1 in r) + ' ' + f.length + f[4e5]", "400001 x true 400001x"},
  };
  for (const auto& c : cases) {
    Page p;
    EXPECT_EQ(p.eval(std::string("{ ") + c.code + " }"), c.want) << c.code;
  }
}

TEST(HoleyArrays, SplicesOfLongSparseArraysKeepEveryValueAndItsReferences) {
  LongPage p;
  p.run(kTwins);
  // long sparse arrays of objects spliced at random, many keys renamed
  // and many taken out (the layout compacted on the way): the objects
  // taken out and kept are the same objects at the same places
  EXPECT_EQ(p.eval(R"(
    let bad = [];
    for (let round = 0; round < 40; round++) {
      const n = 2000 + draw(3000), a = [], b = Object.setPrototypeOf([], general());
      for (let i = 0; i < n; i++) if (draw(5) === 0) { const o = { id: i }; a[i] = o; b[i] = o; }
      for (let k = 0; k < 30; k++) {
        const s = draw(a.length + 1), d = draw(a.length >> 2), items = Array.from({ length: draw(5) }, (_, i) => ({ id: -i }));
        const r1 = a.splice(s, d, ...items), r2 = b.splice(s, d, ...items);
        if (r1.length !== r2.length || a.length !== b.length) { bad.push(round + ' lengths'); break; }
        for (let i = 0; i < r1.length; i++) if (r1[i] !== r2[i] || (i in r1) !== (i in r2)) { bad.push(round + ' removed ' + i); break; }
      }
      const ka = Object.keys(a), kb = Object.keys(b);
      if (ka.join() !== kb.join()) bad.push(round + ' keys');
      for (const k of ka) if (a[k] !== b[k]) { bad.push(round + ' at ' + k); break; }
    }
    bad.slice(0, 3).join('; ')
  )"),
            "");
}

TEST(HoleyArrays, HolesReadWhatThePrototypesHold) {
  LongPage p;
  // a hole reads the element of a prototype, an array's or an object's,
  // or Object.prototype's: searched for and moved as an element
  const struct {
    const char* code;
    const char* want;
  } cases[] = {
    {"const a = holey(); a.indexOf('mine')", "1"},
    {"const a = holey(); a.lastIndexOf('mine')", "1"},
    {"const a = holey(); a.includes('mine') + ' ' + a.includes(undefined)", "true true"},
    {"const a = holey(Object.assign([], { 1: 'mine', 3: 'mine' })); a.includes(undefined)", "false"},
    {"const a = holey(); a.splice(0, 1); Object.keys(a) + ' ' + a[0]", "0,1,3 mine"},
    {"const a = holey(); a.splice(0, 0, 'x'); Object.keys(a) + ' ' + a[2]", "0,1,2,3,5 mine"},
    {"const a = holey(); const s = a.slice(1); Object.keys(s) + ' ' + s[0] + s.hasOwnProperty(0)", "0,1,3 minetrue"},
    {"const a = holey(); const c = [7].concat(a); Object.keys(c) + ' ' + c[2]", "0,1,2,3,5 mine"},
    {"Object.prototype[3] = 'up'; const a = holey(); const r = Object.keys(a.slice()) + ' ' + Object.keys([].concat(a)); delete Object.prototype[3]; r", "0,1,2,3,4 0,1,2,3,4"},
    {"Object.prototype[3] = 'up'; const a = holey(); const r = a.indexOf('up') + ' ' + a.lastIndexOf('up') + ' ' + a.includes('up'); a.splice(1, 1); delete Object.prototype[3]; r + ' ' + Object.keys(a)", "3 3 true 0,1,2,3"},
  };
  for (const auto& c : cases) {
    // five elements, holes at 1 and 3, over an array holding 'mine' at 1
    p.run("globalThis.holey = (over = Object.assign([], { 1: 'mine' })) => { const a = Object.setPrototypeOf([], over); a.length = 5; a[0] = 0; a[2] = 2; a[4] = 4; return a; };");
    EXPECT_EQ(p.eval(std::string("{ ") + c.code + " }"), c.want) << c.code;
  }
}

TEST(HoleyArrays, LengthCutsDropEveryElementPastTheNewLength) {
  LongPage p;
  p.run(kTwins);
  // arrays with holes and some keys deleted before, cut by a length
  // write that deletes enough elements to have the deleted keys dropped
  // from the layout on the way (the walk must not pass over the keys
  // moved down); a non-configurable element stops the cut above it
  EXPECT_EQ(p.eval(R"(
    let bad = [];
    for (let round = 0; round < 400; round++) {
      const n = 10 + draw(200), a = [];
      a.length = n;
      for (let i = 0; i < n; i++) if (draw(4)) a[i] = i;
      for (let k = draw(n); k > 0; k--) delete a[draw(n)];
      const fixed = draw(4) === 0 ? draw(n) : -1;
      if (fixed >= 0) Object.defineProperty(a, fixed, { value: 'fixed', configurable: false });
      const want = Object.keys(a).map(Number), cut = draw(n);
      const end = Math.max(cut, fixed >= cut ? fixed + 1 : 0);
      try { a.length = cut; } catch (e) {}
      const got = Object.keys(a).join(), expected = want.filter(k => k < end).join();
      if (got !== expected || a.length !== end) bad.push([round, n, cut, fixed, a.length, got, expected].join(' '));
    }
    bad.slice(0, 3).join('; ')
  )"),
            "");
}

}  // namespace
