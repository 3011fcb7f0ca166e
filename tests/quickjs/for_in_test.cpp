// for-in over plain objects: the keys listed from the object's layout, a
// key still its own while the object keeps the layout it was listed from,
// and the keys met on the prototype chain kept in a set of the
// enumeration's own.
#include <gtest/gtest.h>

#include <string>

#include "engine_case.h"

namespace {

using qjstest::run;

// Seeded objects of 0 to 50 keys (plain and index keys, 10-digit ones
// above the small indexes, keys not enumerable, accessors, symbols,
// deleted keys, null prototypes, frozen ones) over chains of up to three
// prototypes with keys of their own, some of them edited during the
// enumeration (keys deleted, added, made not enumerable, the prototype
// replaced), enumerated by for-in and by a model of what it yields: the
// own keys listed at the start that were enumerable then and are own
// still when reached, then, when some prototype has an enumerable key,
// each prototype's keys as listed when it is reached but those met
// before, the enumerable ones that are own still.
TEST(ForIn, KeysAreThoseTheListingsAtEachObjectGive) {
  EXPECT_EQ(run(qjstest::seeded(5) + R"js(
    var NAMES = ['a', 'b', 'c', 'x', 'y', 'length', 'constructor', 'toString', '0', '1', '7', '42', '4294967294', '4294967295', '99999999999', '-1', '\u00e9t\u00e9', '\u0436'];
    var key = () => rnd(3) ? pick(NAMES) : 'k' + rnd(60);
    // an object of 0 to 50 keys over a chain of 0 to 3 prototypes, each made
    // in one of several ways (literal keys, added, defined not enumerable,
    // accessors, symbols, deleted ones, arrays, null prototypes, frozen)
    function makeObject(proto) {
      var o = rnd(6) === 0 ? Object.create(null) : {};
      if (proto !== undefined && !Array.isArray(o)) Object.setPrototypeOf(o, proto);
      for (var n = rnd(4) ? 5 + rnd(46) : rnd(5); n > 0; n--) {
        var k = key(), r = rnd(12);
        try {
        if (r === 0) Object.defineProperty(o, k, { value: n, enumerable: false, configurable: true, writable: true });
        else if (r === 1) Object.defineProperty(o, k, { get() { return 1; }, enumerable: true, configurable: true });
        else if (r === 2) o[Symbol(k)] = n;
        else if (r === 3) delete o[k];
        else o[k] = n;
        } catch (e) {}
      }
      if (rnd(20) === 0) Object.freeze(o);
      return o;
    }
    function makeChain() {
      var proto = rnd(3) ? undefined : null;
      for (var d = rnd(4); d > 0; d--) proto = makeObject(proto);
      return makeObject(proto);
    }
    // edits made at a step of the enumeration, the same in the loop and in
    // the model of it
    function edit(o, log) {
      var r = rnd(10), protos = [], q;
      for (q = Object.getPrototypeOf(o); q && q !== Object.prototype; q = Object.getPrototypeOf(q)) protos.push(q);
      var t = protos.length && rnd(3) === 0 ? pick(protos) : o, k = key();
      try {
        if (r === 0) delete t[k];
        else if (r === 1) { var ks = Object.keys(t); if (ks.length) delete t[pick(ks)]; }
        else if (r === 2) t[k] = 1;
        else if (r === 3) Object.defineProperty(t, k, { value: 1, enumerable: rnd(2) === 0, configurable: true });
        else if (r === 4 && !Array.isArray(o)) Object.setPrototypeOf(o, rnd(2) ? makeObject() : null);
        else if (r === 5) { var ks2 = Object.keys(t); if (ks2.length) Object.defineProperty(t, pick(ks2), { enumerable: false }); }
      } catch (e) { log.push('E'); }
    }
    // what the engine's enumeration yields: the own keys listed at its start
    // that are enumerable then and own still when reached; then, when some
    // prototype has an enumerable key, each prototype's keys as listed when
    // it is reached, but those met before, the enumerable ones own still
    function* model(o) {
      var listed = (x) => Reflect.ownKeys(x).filter(k => typeof k === 'string').map(k => [k, Object.getOwnPropertyDescriptor(x, k).enumerable]);
      var own = listed(o), k;
      for (k of own) if (k[1] && Object.prototype.hasOwnProperty.call(o, k[0])) yield k[0];
      var any = false;
      for (var q = Object.getPrototypeOf(o); q; q = Object.getPrototypeOf(q))
        if (Object.keys(q).length) { any = true; break; }
      if (!any) return;
      var seen = new Set(own.map(k => k[0]));
      for (q = Object.getPrototypeOf(o); q; q = Object.getPrototypeOf(q)) {
        for (k of listed(q)) {
          if (seen.has(k[0])) continue;
          seen.add(k[0]);
          if (k[1] && Object.prototype.hasOwnProperty.call(q, k[0])) yield k[0];
        }
      }
    }
    var wrong = [], tried = 0, digest = 0;
    for (var t = 0; t < 3000 && wrong.length < 3; t++) {
      var s0 = seed, editAt = rnd(3) ? -1 : rnd(12), edits0 = 1 + rnd(3), edits;
      var outs = [];
      for (var pass = 0; pass < 2; pass++) {
        seed = s0 + 1; edits = edits0;
        var o = makeChain(), out = [], log = [], i = 0;
        if (pass === 0) { for (var k in o) { out.push(k); if (i++ >= editAt && editAt >= 0 && edits-- > 0) edit(o, log); } }
        else { for (var k of model(o)) { out.push(k); if (i++ >= editAt && editAt >= 0 && edits-- > 0) edit(o, log); } }
        outs.push(out.join(',') + ' ' + log.join(''));
      }
      tried++;
      for (var c = 0; c < outs[0].length; c++) digest = (Math.imul(digest, 31) + outs[0].charCodeAt(c)) | 0;
      if (outs[0] !== outs[1]) wrong.push(t + ': ' + outs[0] + ' / ' + outs[1]);
      seed = s0 + 7919;
    }
    wrong.join(' | ') || (tried === 3000 ? 'same' : 'few ' + tried);
  )js"),
            "same");
}

}  // namespace
