// What a page could find of an object's internal state, for the tests of the objects that keep it out of sight.
#pragma once

#include <string_view>

namespace js_test {

// shape(x): every listing or copy of x's own keys, for-in past the
// prototypes' names, underscored names of the prototype chain, and JSON
// (unless x has its own toJSON); "" when nothing. Index properties of live
// lists are theirs to show and are left out. Also `int(n)`, one of 0 .. n-1
// drawn from a seeded generator (`seed`).
constexpr std::string_view kSlotShape = R"(
  function shape(x) {
    const out = [];
    const mine = k => typeof k === 'symbol' || !/^[0-9]+$/.test(k);
    const note = (how, keys) => {
      keys = keys.filter(mine);
      if (keys.length) out.push(how + ':' + keys.map(String).join('/'));
    };
    note('names', Object.getOwnPropertyNames(x));
    note('ownKeys', Reflect.ownKeys(x));
    note('symbols', Object.getOwnPropertySymbols(x));
    note('descriptors', Reflect.ownKeys(Object.getOwnPropertyDescriptors(x)));
    note('assign', Reflect.ownKeys(Object.assign({}, x)));
    note('spread', Reflect.ownKeys({ ...x }));
    note('proxy', Reflect.ownKeys(new Proxy(x, {})));
    const inherited = new Set();
    for (let p = Object.getPrototypeOf(x); p; p = Object.getPrototypeOf(p))
      for (const k of Object.getOwnPropertyNames(p)) inherited.add(k);
    const loose = [];
    for (const k in x) if (!inherited.has(k)) loose.push(k);
    note('for-in', loose);
    note('underscored', [...inherited].filter(k => k.startsWith('_') && !k.startsWith('__')));
    const json = typeof x.toJSON === 'function' ? undefined : JSON.stringify(x);
    if (json !== undefined && json !== '{}' && !/^\{("[0-9]+":[^,]*,?)*\}$/.test(json)) out.push('JSON:' + json);
    return out.join(' ');
  }
  var seed = 1;
  const int = n => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; };
)";

// The seeded walks of kSlotWalk. tamper(o, names, others) writes under
// each name, in seeded order, a value taken from `others` (other objects of
// the kind and their parts) or a plain one. walk(kinds, kind, seed, steps)
// does the same seeded steps of kinds[kind] ({make, names, others, steps},
// a step answering a value or a promise of one) on an object whose old names
// are written now and then and on an untouched twin, and answers "" when they
// answered alike throughout, else the first step where they did not.
constexpr std::string_view kSlotWalk = R"(
  const tamper = (o, names, others) => {
    const all = [0, 1, -1, null, true, 'x', [], [['a', 'forged']], { x: 1 }, ...others];
    for (const n of [...names].sort(() => int(3) - 1)) { try { o[n] = all[int(all.length)]; } catch (e) {} }
  };
  const answer = v => v !== null && typeof v === 'object' && typeof v.then === 'function'
    ? v.then(x => 'ok ' + JSON.stringify(x), e => 'rejects ' + e.name) : v;
  const text = v => { try { return typeof v === 'object' && v !== null ? JSON.stringify(v) : String(v); }
                      catch (e) { return 'unprintable'; } };
  async function walk(kinds, kind, s, steps) {
    seed = s;
    const k = kinds[kind], a = k.make(), b = k.make(), others = k.others();
    for (let i = 0; i < steps; i++) {
      if (int(3) === 0) tamper(a, k.names, others);
      const step = int(k.steps.length);
      const before = seed;
      const run = async o => {
        try { return text(await answer(k.steps[step](o))); } catch (e) { return 'throws ' + e.name; }
      };
      const x = await run(a);
      const afterA = seed;
      seed = before;
      const y = await run(b);
      if (seed !== afterA) return kind + ': the steps drew differently at ' + i;
      if (x !== y) return kind + ' step ' + step + ' at ' + i + ': ' + x + ' vs ' + y;
    }
    return '';
  }
)";

}  // namespace js_test
