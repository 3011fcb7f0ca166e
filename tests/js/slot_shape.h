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

}  // namespace js_test
