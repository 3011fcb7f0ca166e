// Computed keys (obj[key], `in`, delete, hasOwnProperty, Reflect and proxy
// traps), which the engine takes as their own key when they are strings it
// already holds as names, reach the properties they reached when each was
// looked up: on seeded rounds of keys that are names from the script, from
// Object.keys and from proxy traps, the same names made anew (joined,
// sliced, parsed, case-mapped), index strings ("0", "12", "4294967294")
// and strings like them that are not indices ("007", "-1", "1e3",
// "4294967295", "12a"), the empty string, numbers and symbols, read,
// written, tested and deleted on plain objects, arrays, objects without a
// prototype and proxies that log their traps.
// What each step answers and the objects' keys after are folded into a
// digest, the one the engine gave while it looked every key up.
#include <gtest/gtest.h>

#include "js/fake_host.h"

using js_test::Page;

namespace {

const char kKeys[] = R"(
globalThis.keys = (seed, rounds) => {
  const draw = n => Math.floor((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296 * n);
  let digest = 0x811c9dc5;
  const fold = v => { const s = String(v); for (let i = 0; i < s.length; i++) digest = Math.imul(digest ^ s.charCodeAt(i), 16777619) >>> 0; };
  const names = ['a', 'color', 'length', 'x', 'borderWidth', '', 'constructor', '__proto__', 'toString', '0', '12',
                 '4294967294', '007', '-1', '1e3', '4294967295', '12a', '1.5'];
  const sym = Symbol('s');
  const log = [];
  const targets = [{ a: 1, color: 'red', 12: 'twelve' }, [5, 6, 7], Object.create(null), { '007': 'bond', '': 'empty' }];
  const traps = {
    get(t, k, r) { log.push('g' + String(k)); return Reflect.get(t, k, r); },
    has(t, k) { log.push('h' + String(k)); return k in t; },
    set(t, k, v) { log.push('s' + String(k)); t[k] = v; return true; },
    deleteProperty(t, k) { log.push('d' + String(k)); return delete t[k]; },
  };
  const all = targets.concat(targets.map(t => new Proxy(t, traps)));
  // a proxy that hands each key it is given on to another object
  const relay = new Proxy({}, { get(t, k) { return all[0][k]; }, has(t, k) { return Object.prototype.hasOwnProperty.call(all[1], k); } });
  const key = () => {
    switch (draw(6)) {
      case 0: return names[draw(names.length)];
      case 1: {
        // the same names made anew at run time: flat strings and ropes
        const n = names[draw(names.length)];
        return [n.slice(0, 1) + n.slice(1), ('x' + n).slice(1), [...n].join(''), JSON.parse(JSON.stringify(n)),
                n.toUpperCase().toLowerCase()][draw(5)];
      }
      case 2: { const o = all[draw(all.length)]; const ks = Object.keys(o); return ks.length ? ks[draw(ks.length)] : 'none'; }
      case 3: return draw(20) - 2;
      case 4: return draw(4) ? String(draw(30)) : sym;
      default: return ['col', 'or'][draw(2)] + ['or', ''][draw(2)];
    }
  };
  for (let round = 0; round < rounds; round++) {
    const o = all[draw(all.length)], k = key();
    let r;
    try {
      switch (draw(8)) {
        case 0: r = o[k]; break;
        case 1: o[k] = round; r = o[k]; break;
        case 2: r = k in o; break;
        case 3: r = delete o[k]; break;
        case 4: r = Object.prototype.hasOwnProperty.call(o, k); break;
        case 5: r = Reflect.has(o, k) + ',' + Reflect.get(o, k); break;
        case 6: r = relay[k] + ',' + (k in relay); break;
        default: r = Object.getOwnPropertyDescriptor(o, k); r = r ? r.value + (r.writable ? 'w' : '') : 'none';
      }
    } catch (e) {
      r = 'threw ' + e.name;
    }
    fold((typeof r === 'symbol' ? 'sym' : typeof r === 'object' && r ? 'obj' : r) + ';');
  }
  for (const t of targets) fold(Reflect.ownKeys(t).map(String).join() + '|' + (Array.isArray(t) ? t.length : ''));
  fold(log.join());
  return 'digest ' + digest.toString(16);
};
)";

TEST(ComputedKeys, ReachWhatEachKeyReachedWhenLookedUp) {
  const struct {
    int seed;
    const char* want;
  } cases[] = {{1, "digest 9e9fb1"}, {2, "digest 1472249f"}, {3, "digest 1e57abb1"}};
  for (const auto& c : cases) {
    Page p;
    p.run(kKeys);
    EXPECT_EQ(p.eval("keys(" + std::to_string(c.seed) + ", 6000)"), c.want) << c.seed;
  }
}

}  // namespace
