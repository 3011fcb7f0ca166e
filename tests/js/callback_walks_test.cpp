// forEach, map, filter, some, every, find and its kin, reduce and
// reduceRight, flatMap, Array.from and Int16Array.from with a map
// function (over arrays, array-like objects, sets, strings and iterators
// of script) and sorts whose comparators compare strings, on arrays of
// every shape (packed, with holes made each way, sparse, frozen, with an
// accessor element) under prototypes that hold elements (values,
// getters; Array.prototype and Object.prototype among them), with
// callbacks that change the array they walk, throw or answer new
// objects, and species whose arrays have holes: each seeded battery
// folds every result, what ran (getters, the iterator's next, species)
// and the arrays after (keys, attributes, what a read and `in` find)
// into a digest, which must be the one the engine gave before its walks
// read elements in place and made their calls in one frame (Chromium
// gives the same).
#include <gtest/gtest.h>

#include <string>

#include "js/fake_host.h"

using js_test::Page;

namespace {

// Every choice comes from `draw`, which steps one seed and scales it down. From seed 1 the first
// state is 1103527590, about 0.257 of 2^32, so `draw(7)` gives 1 and the first round gets the
// second prototype kind, 'none'. Each round is folded while a patched prototype is still in place,
// so the array's dump also reads inherited elements, and getters run by that dump reach the log
// before it is folded. `make` itself can throw: `push` onto an index where Object.prototype has
// only a getter is a TypeError, and the round then folds that name with an empty array.
const char kBattery[] = R"js(
globalThis.callbackWalks = (seed0, rounds) => {
  let seed = seed0;
  const draw = n => Math.floor((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296 * n);
  let digest = 0x811c9dc5, log = '';
  const fold = s => { for (let i = 0; i < s.length; i++) digest = Math.imul(digest ^ s.charCodeAt(i), 16777619) >>> 0; };
  const shared = [{ id: 1 }, { id: 2 }];
  const words = ['a', 'ab', 'b', 'B', '\u00e9', '\u00e9t\u00e9', '\u4e2d', 'z', '', 'a\u0000', '\ud83d\ude00', 'ab'.repeat(40)];
  const values = [() => draw(100), () => draw(6) + 0.5, () => -0, () => NaN, () => undefined, () => null,
    () => words[draw(words.length)], () => words[draw(words.length)] + draw(3), () => shared[draw(2)],
    () => draw(2) === 0, () => ({ id: 'n' + draw(50), score: draw(5) })];
  const valueOf = () => values[draw(values.length)]();
  const shown = x => typeof x === 'symbol' ? 'sym' : Object.is(x, -0) ? '-0' :
    typeof x === 'object' && x ? (Array.isArray(x) ? '[' + x.map(shown).join() + ']' : 'o' + x.id) :
    typeof x === 'string' ? '"' + x : String(x);
  // the keys, attributes and values of an array, and what a read and `in`
  // find at each index up to its length (at most 40)
  const dump = x => {
    let s = x.length + ':' + Reflect.ownKeys(x).map(String).join() + '|';
    for (const k of Reflect.ownKeys(x)) {
      const d = Object.getOwnPropertyDescriptor(x, k);
      s += (d.get || d.set ? 'acc' : shown(d.value)) + (d.writable ? 'w' : '') + (d.enumerable ? 'e' : '') + (d.configurable ? 'c' : '') + ',';
    }
    for (let i = 0; i < Math.min(x.length, 40); i++) s += (i in x ? shown(x[i]) : '_') + ';';
    return s;
  };
  // what an array is made of: packed, with holes by a length, by writes
  // past the end or by deletions, sparse, with a length past its last
  // element; over a prototype that holds elements (values, getters) or
  // not; of Array.prototype or Object.prototype holding some for a while
  const protoKinds = ['none', 'none', 'none', 'between', 'between getter', 'array proto', 'object proto getter'];
  const make = () => {
    const n = [0, 1, 3, 8, 20, 60][draw(6)], how = draw(5);
    let a;
    if (how === 0) { a = []; for (let i = 0; i < n; i++) a.push(valueOf()); }
    else if (how === 1) { a = new Array(n); for (let i = 0; i < n; i++) if (draw(4)) a[i] = valueOf(); }
    else if (how === 2) { a = []; for (let i = 0; i < n; i += 1 + draw(3)) a[i] = valueOf(); }
    else if (how === 3) { a = []; for (let i = 0; i < n; i++) a.push(valueOf()); for (let k = draw(4); k > 0; k--) delete a[draw(n + 1)]; }
    else { a = []; a[draw(5)] = valueOf(); a[n + draw(3)] = valueOf(); a.length += draw(3); }
    if (draw(6) === 0) Object.defineProperty(a, draw(n + 1), { get() { log += 'own '; return 'own'; }, configurable: true, enumerable: true });
    if (draw(8) === 0) Object.freeze(a);
    return a;
  };
  const withProto = (kind, run) => {
    const at = draw(10);
    if (kind === 'between' || kind === 'between getter') {
      const p = Object.create(Array.prototype);
      if (kind === 'between') p[at] = 'p' + at;
      else Object.defineProperty(p, at, { get() { log += 'pg' + at + ' '; return 'pg'; }, configurable: true });
      return run(p);
    }
    if (kind === 'array proto') Array.prototype[at] = 'AP' + at;
    if (kind === 'object proto getter') Object.defineProperty(Object.prototype, at, { get() { log += 'og '; return 'og'; }, configurable: true });
    try { return run(null); } finally {
      if (kind === 'array proto') delete Array.prototype[at];
      if (kind === 'object proto getter') delete Object.prototype[at];
    }
  };
  // callbacks of each shape; some change the array they are called for
  const callbacks = [
    (x, i) => x,
    (x, i) => shown(x) + i,
    (x, i, arr) => arr.length,
    function (x) { return this === undefined ? 'u' : typeof this; },
    x => typeof x === 'number' && x > 50,
    (x, i) => ({ i }),
    (x, i, arr) => { if (i === 1) arr.push('pushed'); return i; },
    (x, i, arr) => { if (i === 0) delete arr[2]; return x; },
    (x, i, arr) => { if (i === 2) arr.length = 1; return i; },
    (x, i, arr) => { if (i === 0) Object.defineProperty(arr, 3, { get() { log += 'late '; return 'late'; }, configurable: true }); return x; },
    (x, i) => { if (i === 4) throw new Error('stop ' + i); return i; },
  ];
  const reducers = [(s, x) => s + shown(x), (s, x, i) => s + i, (s, x, i, arr) => s + arr.length];
  const comparators = [
    (x, y) => String(x) < String(y) ? -1 : String(x) > String(y) ? 1 : 0,
    (x, y) => (String(x) >= String(y)) - (String(x) <= String(y)),
    (x, y) => shown(x).length - shown(y).length,
  ];
  const run = (a, m, f) => {
    switch (m) {
      case 0: { const out = []; a.forEach((x, i, arr) => out.push(shown(f(x, i, arr)))); return out.join(); }
      case 1: return dump(a.map(f));
      case 2: return dump(a.filter(f));
      case 3: return String(a.some(f)) + a.every(f);
      case 4: return shown(a.find(f)) + a.findIndex(f) + shown(a.findLast(f)) + a.findLastIndex(f);
      case 5: { const r = reducers[draw(reducers.length)]; return a.reduce(r, '') + a.reduceRight(r, '>'); }
      case 6: return dump(Array.from(a, f));
      case 7: return dump(Array.from({ length: a.length, 0: a[0], 2: a[2] }, f));
      case 8: return dump(Array.from(new Set(a), f));
      case 9: { const c = a.slice(); c.sort(comparators[draw(comparators.length)]); return dump(c); }
      case 10: return dump(Array.prototype.map.call({ length: a.length, 1: 'one', 3: 'three' }, f));
      case 11: return dump(a.flatMap((x, i, arr) => {
        const y = f(x, i, arr);
        return i % 4 === 0 ? [y, [i]] : i % 4 === 1 ? y : i % 4 === 2 ? [, y] : { length: 1, 0: y };
      }));
      case 12: return dump(Array.from(Int16Array.from(a, (x, i) => typeof x === 'number' ? x * 3 + i : i)));
      default: {
        // a species constructor whose arrays are of another kind
        const c = a.slice();
        c.constructor = { [Symbol.species]: function (n) {
          // an array with holes and an element already, at 1
          log += 'species ' + n + ' ';
          const r = [];
          r[1] = 'pre';
          if (n > r.length) r.length = n;
          r.tag = 's';
          return r;
        } };
        return dump(draw(2) ? c.map(f) : c.filter(f));
      }
    }
  };
  for (let r = 0; r < rounds; r++) {
    const kind = protoKinds[draw(protoKinds.length)], m = draw(14), f = callbacks[draw(callbacks.length)];
    log = '';
    const out = withProto(kind, p => {
      let res, a = [];
      try {
        a = make();
        if (p && !Object.isFrozen(a)) Object.setPrototypeOf(a, p);
        res = run(a, m, f);
      } catch (e) { res = 'threw ' + (String(e.message).startsWith('stop') ? e.message : e.name); }
      return res + '#' + dump(a);
    });
    fold(r + ':' + kind + ':' + m + ':' + out + ':' + log + '\n');
  }
  // Array.from through iterators: a patched array iterator next, a
  // custom iterator closed when the map function throws, strings, sets
  const it = Object.getPrototypeOf([][Symbol.iterator]());
  const next = it.next;
  it.next = function () { log += 'next '; return next.call(this); };
  log = '';
  fold(dump(Array.from([1, , 3], x => x)) + dump(Array.from([1, 2, 3], (x, i) => x + i)) + log);
  it.next = next;
  let closes = 0;
  const custom = { [Symbol.iterator]() { let i = 0; return { next: () => ({ value: i++, done: i > 5 }), return() { closes++; return {}; } }; } };
  try { Array.from(custom, x => { if (x === 2) throw 0; return x; }); } catch (e) { fold('closed ' + closes); }
  fold(dump(Array.from(custom, (x, i) => x * 10 + i)) + dump(Array.from('a\ud83d\ude00b', (c, i) => c + i)));
  // iterators whose next throws, at once or later, closed by no one
  for (const at of [0, 2]) {
    let calls = 0;
    const failing = { [Symbol.iterator]() { return { next() { if (calls++ === at) throw new Error('next ' + at); return { value: calls, done: false }; }, return() { closes++; return {}; } }; } };
    try { Array.from(failing, x => x); } catch (e) { fold(e.message + ' ' + closes); }
  }
  // comparisons of strings of each kind, flat or made of pieces (long
  // ones joined, kept as ropes)
  const strs = words.concat(words.map(w => w + w), words.map(w => 'x'.repeat(300) + w),
    words.map(w => 'x'.repeat(600) + ('x'.repeat(600) + w)));
  let cmp = '';
  for (const x of strs) for (const y of strs) cmp += +(x < y) + +(x <= y) + +(x > y) + +(x >= y);
  fold(cmp);
  return 'digest ' + digest.toString(16);
};
)js";

// A mismatch names the seed but not the round, since the digest is one number folded in order over
// the whole text. To find the round, run the same seed with fewer rounds here and in an engine
// known to agree: the rounds draw one after another, so a shorter run repeats the opening rounds
// of a longer one. The steps after the loop (iterators, string comparisons) are folded whatever
// the count, so a difference that remains with 0 rounds lies there. Errors other than the
// callbacks' own 'stop' are folded by name, so the wording of an engine's messages does not matter
// in the rounds.
TEST(CallbackWalks, EveryWalkGivesTheDigestOfTheEngineBefore) {
  // These digests hold for exactly this battery and round count. Adding one entry to a list it
  // draws from moves later picks as well: at the fraction 0.257 a list of 11 callbacks gives index
  // 2, but a list of 12 gives index 3. One more or one fewer `draw` shifts everything after it,
  // and so does a change to the text that `shown` or `dump` builds. After such an edit all four
  // values have to be taken again, from an engine whose answers are trusted for other reasons than
  // this test.
  const struct {
    // Start value of the generator. It is stepped before its first use, so even a seed of 0 would
    // give a usable sequence (its first state is 12345).
    int seed;
    // Compared as text with what the script returns: the word, a space and lowercase hex without
    // leading zeros. A digest of 0x00ab12cd would have to be written "digest ab12cd".
    const char* want;
  } cases[] = {{1, "digest 571bd6ae"}, {2, "digest 1b04db0b"}, {3, "digest d0c0f445"}, {4, "digest 6ee78fa2"}};
  // The struct has no name, so `auto` is what lets the loop refer to an element's type.
  for (const auto& c : cases) {
    // Each seed gets a Page of its own, made before the battery is defined in it. While it runs,
    // the battery replaces `next` on the array iterator prototype and puts elements on
    // Array.prototype and Object.prototype; it takes them away again itself, because its own later
    // rounds need the plain prototypes back.
    Page p;
    p.run(kBattery);
    // For the first case the script evaluated is `callbackWalks(1, 400)`. There are 7 prototype
    // entries and 14 methods, 98 pairs, so 400 rounds draw each pair about four times on average;
    // with 11 callbacks there are 1078 combinations, more than one seed can reach, which is why
    // several seeds are run. EXPECT_EQ lets the remaining seeds run after a mismatch, and the
    // streamed seed tells which one failed.
    EXPECT_EQ(p.eval("callbackWalks(" + std::to_string(c.seed) + ", 400)"), c.want) << c.seed;
  }
}

}  // namespace
