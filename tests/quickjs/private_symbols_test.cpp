// Private symbols as keys of internal slots: what holds the symbol reads and
// writes the slot as any property, while no listing of own keys, copy of an
// object or proxy trap meets the key; and the own data property read that
// looks at nothing but the object itself.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "quickjs.h"

namespace {

struct Engine {
  Engine() : rt(JS_NewRuntime()), ctx(JS_NewContext(rt)) {
    JSValue global = JS_GetGlobalObject(ctx);
    JS_SetPropertyStr(ctx, global, "SLOT", JS_NewPrivateSymbol(ctx, "slot"));
    JS_SetPropertyStr(ctx, global, "OTHER", JS_NewPrivateSymbol(ctx, "slot"));
    JS_FreeValue(ctx, global);
  }
  ~Engine() {
    JS_FreeContext(ctx);
    JS_FreeRuntime(rt);
  }
  std::string eval(const std::string& src) {
    JSValue v = JS_Eval(ctx, src.data(), src.size(), "<test>", JS_EVAL_TYPE_GLOBAL);
    if (JS_IsException(v)) v = JS_GetException(ctx);
    const char* s = JS_ToCString(ctx, v);
    std::string out = s ? s : "(not text)";
    JS_FreeCString(ctx, s);
    JS_FreeValue(ctx, v);
    return out;
  }
  JSRuntime* rt;
  JSContext* ctx;
};

}  // namespace

// Every way script lists or copies own keys leaves the slot out, on
// ordinary objects, arrays, functions and class instances alike: each
// lists as the same object without the slot does. The holder of the key
// reads, writes, tests and deletes it as a property.
TEST(PrivateSymbols, SlotsAreReachedOnlyThroughTheirKey) {
  Engine e;
  e.eval("function listed(o) { return [Reflect.ownKeys(o), Object.getOwnPropertySymbols(o),"
         "  Reflect.ownKeys(Object.getOwnPropertyDescriptors(o)), Reflect.ownKeys(Object.assign({}, o)),"
         "  Reflect.ownKeys({ ...o }), Object.keys(o), Object.entries(o).map(e => e[0]), Object.getOwnPropertyNames(o),"
         "  Reflect.ownKeys(new Proxy(o, {})), Reflect.ownKeys(new Proxy(o, { ownKeys: t => Reflect.ownKeys(t) }))]"
         "  .map(l => l.map(String).join('/')).join(' ') + '|' + JSON.stringify(o) + '|' + Object.isFrozen(o); }");
  const char* makes[] = {
      "({ a: 1, [Symbol.iterator]: 2 })",
      "[7, 8]",
      "Object.create(null)",
      "(function f(x) {})",
      "new (class { constructor() { this.b = 2; } })()",
      "Object.freeze({ c: 3 })",
  };
  const char* defines[] = {
      "o[SLOT] = 5;",
      "Object.defineProperty(o, SLOT, { value: 5, enumerable: true });",
      "Object.defineProperty(o, SLOT, { value: 5 });",
  };
  for (const char* make : makes) {
    const std::string bare = e.eval(std::string("listed(") + make + ")");
    for (const char* define : defines) {
      // A frozen object takes no new key, slot or not.
      const bool frozen = std::string(make).starts_with("Object.freeze");
      const std::string src = std::string("var o = ") + make + "; try { " + define +
                              " } catch (x) {} [listed(o), o[SLOT], SLOT in o, Object.hasOwn(o, SLOT), o[OTHER]].join(' ')";
      EXPECT_EQ(e.eval(src), bare + (frozen ? "  false false " : " 5 true true ")) << make << " " << define;
    }
  }
  EXPECT_EQ(e.eval("var o = { a: 1 }; o[SLOT] = 1; delete o[SLOT]; [SLOT in o, Reflect.ownKeys(o).length].join()"),
            "false,1");
  EXPECT_EQ(e.eval("[typeof SLOT, SLOT.description, SLOT === OTHER].join()"), "symbol,slot,false");
}

// A proxy's traps are never handed a private key: reads, writes, tests,
// definitions and deletions of it go to the target as if the handler had
// no trap, and a revoked proxy still throws.
TEST(PrivateSymbols, ProxyTrapsNeverSeeThem) {
  Engine e;
  e.eval("var seen = [], target = {}; target[SLOT] = 1;"
         "var handler = {}; for (const t of ['get', 'set', 'has', 'getOwnPropertyDescriptor', 'defineProperty',"
         "  'deleteProperty', 'ownKeys']) handler[t] = (...a) => { seen.push(t + ':' + String(a[1])); return Reflect[t](...a); };"
         "var p = new Proxy(target, handler);");
  struct Case {
    const char* src;
    const char* want;
  };
  const Case cases[] = {
      {"p[SLOT]", "1"},
      {"p[SLOT] = 2, target[SLOT]", "2"},
      {"SLOT in p", "true"},
      {"Object.getOwnPropertyDescriptor(p, SLOT).value", "2"},
      {"Object.defineProperty(p, SLOT, { value: 3, writable: true, configurable: true }), target[SLOT]", "3"},
      {"Reflect.ownKeys(p).length", "0"},
      {"delete p[SLOT], SLOT in target", "false"},
      {"p.name = 'n', p.name", "n"},
  };
  for (const Case& c : cases) EXPECT_EQ(e.eval(c.src), c.want) << c.src;
  EXPECT_EQ(e.eval("seen.join()"), "ownKeys:undefined,set:name,getOwnPropertyDescriptor:name,defineProperty:name,get:name");
  EXPECT_EQ(e.eval("var r = Proxy.revocable(target, {}); r.revoke(); try { r.proxy[SLOT] } catch (x) { x.name }"),
            "TypeError");
}

// JS_GetOwnDataProperty answers an ordinary object's own data property,
// and nothing (JS_UNINITIALIZED) for a getter, an inherited property, a
// proxy or an object of another class.
TEST(PrivateSymbols, OwnDataPropertyReadsTheObjectAlone) {
  Engine e;
  JSValue global = JS_GetGlobalObject(e.ctx);
  JSValue key = JS_GetPropertyStr(e.ctx, global, "SLOT");
  JSAtom slot = JS_ValueToAtom(e.ctx, key);
  JS_FreeValue(e.ctx, key);
  JS_FreeValue(e.ctx, global);
  struct Case {
    const char* make;
    int want;  // the int read, or -1 for none
  };
  const Case cases[] = {
      {"var o = {}; o[SLOT] = 7; o", 7},
      {"var o = { a: 1, b: 2 }; o[SLOT] = 8; o", 8},
      {"Object.create((() => { const o = {}; o[SLOT] = 9; return o; })())", -1},
      {"var o = {}; Object.defineProperty(o, SLOT, { get() { return 1; } }); o", -1},
      {"var o = {}; o[SLOT] = 7; new Proxy(o, {})", -1},
      {"var a = []; a[SLOT] = 7; a", -1},
      {"var o = {}; o[OTHER] = 7; o", -1},
      {"7", -1},
  };
  for (const Case& c : cases) {
    JSValue v = JS_Eval(e.ctx, c.make, std::strlen(c.make), "<test>", JS_EVAL_TYPE_GLOBAL);
    JSValueConst got = JS_GetOwnDataProperty(v, slot);
    const int read = JS_VALUE_GET_TAG(got) == JS_TAG_INT ? JS_VALUE_GET_INT(got) : -1;
    EXPECT_EQ(read, c.want) << c.make;
    if (c.want < 0) EXPECT_EQ(JS_VALUE_GET_TAG(got), JS_TAG_UNINITIALIZED) << c.make;
    JS_FreeValue(e.ctx, v);
  }
  JS_FreeAtom(e.ctx, slot);
}

// Computed reads under a symbol key, private or not, from the same places
// of the byte code over seeded receivers whose layouts change between the
// reads (so what a place remembers goes stale): own and inherited values,
// getters, proxies, arrays, functions, frozen and reshaped objects and
// missing keys, read plainly and as a method call, against Reflect.get and
// Reflect.apply, with the log of the getters' and traps' calls.
TEST(PrivateSymbols, SymbolKeyedReadsAnswerAsReflectGet) {
  Engine e;
  for (int seed : {1, 2, 3}) {
    const std::string src = "var seed = " + std::to_string(seed) + R"js(;
      var rnd = n => Math.floor((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296 * n);
      var plain = Symbol('plain'), keys = [SLOT, OTHER, plain, Symbol.iterator], log = [];
      function method() { log.push('called ' + (this === undefined ? 'undefined' : typeof this)); return 'm'; }
      function receiver() {
        var k = keys[rnd(keys.length)], r = rnd(10), o;
        if (r === 0) o = {};
        else if (r === 1) o = Object.create(Object.create(null));
        else if (r === 2) o = [1, 2];
        else if (r === 3) o = function f() {};
        else if (r === 4) o = new (class C { constructor() { this.x = 1; } })();
        else if (r === 5) o = new Proxy({}, { get(t, key, rc) { log.push('trap ' + String(key)); return Reflect.get(t, key, rc); } });
        else if (r === 6) o = Object.create({ inner: 1 });
        else o = { a: 1, b: 2 };
        // the key on the object or on its own fresh prototype, never on a
        // prototype the engine shares
        var proto = (r === 1 || r === 6) && rnd(2) ? Object.getPrototypeOf(o) : o, how = rnd(5);
        if (how === 0) Object.defineProperty(proto, k, { get() { log.push('get ' + (this === o)); return method; }, configurable: true });
        else if (how < 4) proto[k] = rnd(2) ? method : rnd(100);
        if (rnd(4) === 0) o['extra' + rnd(3)] = 1;
        if (rnd(6) === 0) delete o.a;
        if (rnd(8) === 0) Object.freeze(o);
        return [o, keys[rnd(keys.length)]];
      }
      function read(o, k) { return o[k]; }
      function call(o, k) { return o[k](); }
      var show = v => typeof v === 'function' ? 'fn ' + v.name : String(v);
      var attempt = f => { try { return show(f()); } catch (x) { return 'threw ' + x.constructor.name + ': ' + x.message; } };
      var bad = [];
      for (var i = 0; i < 3000 && bad.length < 3; i++) {
        var [o, k] = receiver();
        log = [];
        var mine = attempt(() => read(o, k)) + ' / ' + attempt(() => call(o, k)), l1 = log.join();
        log = [];
        var want = attempt(() => Reflect.get(o, k)) + ' / ' + attempt(() => Reflect.apply(Reflect.get(o, k), o, [])), l2 = log.join();
        if (mine !== want || l1 !== l2) bad.push(i + ': ' + mine + ' [' + l1 + '] / ' + want + ' [' + l2 + ']');
      }
      for (var v of [null, undefined]) bad.push(attempt(() => read(v, SLOT)) + ', ' + attempt(() => call(v, plain)));
      bad.join('; ')
    )js";
    EXPECT_EQ(e.eval(src),
              "threw TypeError: cannot read property of null, threw TypeError: cannot read property of null; "
              "threw TypeError: cannot read property of undefined, threw TypeError: cannot read property of undefined")
        << "seed " << seed;
  }
}

// Computed writes and compound assignments under a symbol key, private or
// not, and its `in` tests and deletions, strict and sloppy, from the same
// places of the byte code over seeded pairs of like receivers (so what a
// place remembers goes stale between them): own and inherited writable,
// read-only and accessor properties, missing keys, proxies, arrays, typed
// arrays, functions, frozen, sealed and non-extensible objects. One of a
// pair is handled by the code under test, the other by a model of
// Reflect.get, Reflect.set, Reflect.has and Reflect.deleteProperty (a
// false answer of a write or a deletion throws in strict code); the
// results, the setters' and traps' logs and the key's property on the
// object and its prototype afterwards are compared. Keys are read as a
// local and as an argument too.
TEST(PrivateSymbols, SymbolKeyedWritesAnswerAsReflectSet) {
  Engine e;
  e.eval(R"js(
    var plain = Symbol('plain'), keys = [SLOT, OTHER, plain, Symbol.iterator], log = [];
    function build(seed, k) {
      var rnd = n => Math.floor((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296 * n);
      var r = rnd(10), o, target;
      if (r === 0) o = {};
      else if (r === 1) o = Object.create(Object.create(null));
      else if (r === 2) o = [1, 2];
      else if (r === 3) o = function f() {};
      else if (r === 4) o = new (class C { constructor() { this.x = 1; } })();
      else if (r === 5) {
        target = {};
        var trap = t => (...a) => { log.push(t + ' ' + String(a[1]) + (t === 'set' ? ' ' + (a[3] === o) : ''));
                                    return Reflect[t](...a); };
        o = new Proxy(target, { get: trap('get'), set: trap('set'), defineProperty: trap('defineProperty'),
                                getOwnPropertyDescriptor: trap('getOwnPropertyDescriptor'), has: trap('has'),
                                deleteProperty: trap('deleteProperty') });
      } else if (r === 6) o = new Uint8Array(2);
      else if (r === 7) o = Object.create({ inner: 1 });
      else o = { a: 1, b: 2 };
      // the key on the object (the target of a proxy) or on its own fresh
      // prototype, never on a prototype the engine shares
      var at = target || ((r === 1 || r === 7) && rnd(2) ? Object.getPrototypeOf(o) : o), how = rnd(7), box = { v: 5 };
      if (how === 0)
        Object.defineProperty(at, k, { get() { log.push('get ' + (this === o)); return box.v; },
                                       set(v) { log.push('set ' + (this === o) + ' ' + String(v)); box.v = v; },
                                       configurable: true });
      else if (how === 1) Object.defineProperty(at, k, { get() { return box.v; }, configurable: true });
      else if (how === 2) Object.defineProperty(at, k, { value: rnd(3), configurable: true });
      else if (how < 6) at[k] = rnd(3);
      if (rnd(4) === 0) o['extra' + rnd(3)] = 1;
      if (rnd(6) === 0) delete o.a;
      // (a typed array with elements is neither frozen nor sealed)
      var seal = [Object.freeze, Object.seal, Object.preventExtensions][rnd(12)];
      if (seal && r !== 6) seal(o);
      return { o, at, box, v: rnd(2) ? rnd(3) : undefined };
    }
    var ops = {
      put: [function (o, k, v) { return o[k] = v; },
            function (o, k, v) { 'use strict'; return o[k] = v; }],
      add: [function (o, k, v) { return o[k] += 1; },
            function (o, k, v) { 'use strict'; return o[k] += 1; }],
      inc: [function (o, k, v) { return o[k]++; },
            function (o, k, v) { 'use strict'; return o[k]++; }],
      or: [function (o, k, v) { return o[k] ||= v; },
           function (o, k, v) { 'use strict'; return o[k] ||= v; }],
      nullish: [function (o, k, v) { return o[k] ??= v; },
                function (o, k, v) { 'use strict'; return o[k] ??= v; }],
      local: [function (o, k, v) { var key = k; o[key] = v; return [o][0][key]; },
              function (o, k, v) { 'use strict'; var key = k; o[key] = v; return [o][0][key]; }],
      arg: [function (o, k, v) { o[k] = v; return [o][0][k]; },
            function (o, k, v) { 'use strict'; o[k] = v; return [o][0][k]; }],
      has: [function (o, k, v) { return k in o; },
            function (o, k, v) { 'use strict'; return k in o; }],
      remove: [function (o, k, v) { return delete o[k]; },
               function (o, k, v) { 'use strict'; return delete o[k]; }],
    };
    function set(strict, o, k, v) {
      if (!Reflect.set(o, k, v) && strict) throw new TypeError('not written');
    }
    var models = {
      put: (s, o, k, v) => (set(s, o, k, v), v),
      add: (s, o, k, v) => { var n = Reflect.get(o, k) + 1; set(s, o, k, n); return n; },
      inc: (s, o, k, v) => { var n = +Reflect.get(o, k); set(s, o, k, n + 1); return n; },
      or: (s, o, k, v) => { var old = Reflect.get(o, k); if (old) return old; set(s, o, k, v); return v; },
      nullish: (s, o, k, v) => { var old = Reflect.get(o, k); if (old != null) return old; set(s, o, k, v); return v; },
      local: (s, o, k, v) => (set(s, o, k, v), Reflect.get(o, k)),
      arg: (s, o, k, v) => (set(s, o, k, v), Reflect.get(o, k)),
      has: (s, o, k, v) => Reflect.has(o, k),
      remove: (s, o, k, v) => {
        if (Reflect.deleteProperty(o, k)) return true;
        if (s) throw new TypeError('not deleted');
        return false;
      },
    };
    function described(o, k) {
      var d = Reflect.getOwnPropertyDescriptor(o, k);
      return d ? ('value' in d ? String(d.value) + (d.writable ? ' w' : ' r') : 'accessor') : 'none';
    }
    function after(b, k) {
      return described(b.o, k) + ' ' + (b.at === b.o ? '' : described(b.at, k)) + ' ' + b.box.v;
    }
    var attempt = f => { try { return String(f()); } catch (x) { return 'threw ' + x.constructor.name; } };
    function compare(seed, count) {
      var bad = [], names = Object.keys(ops);
      for (var i = 0; i < count && bad.length < 3; i++) {
        var s = (seed * 7919 + i) >>> 0, k = keys[i % keys.length], name = names[(i >> 2) % names.length];
        var strict = (i >> 5) & 1, mine = build(s, k), want = build(s, k);
        log = [];
        var got = attempt(() => ops[name][strict](mine.o, k, mine.v)) + ' | ' + after(mine, k), l1 = log.join();
        log = [];
        var model = attempt(() => models[name](strict, want.o, k, want.v)) + ' | ' + after(want, k), l2 = log.join();
        if (got !== model || l1 !== l2)
          bad.push(i + ' ' + name + (strict ? ' strict ' : ' ') + String(k) + ': ' + got + ' [' + l1 + '] / ' + model + ' [' + l2 + ']');
      }
      return bad.join('; ');
    }
  )js");
  for (int seed : {1, 2, 3}) EXPECT_EQ(e.eval("compare(" + std::to_string(seed) + ", 4000)"), "") << "seed " << seed;
  // The messages of the failed strict writes are those of the named write.
  struct Case {
    const char* make;
    const char* want;
  };
  const Case cases[] = {
      {"Object.defineProperty({}, K, { value: 1 })", "'%s' is read-only"},
      {"Object.defineProperty({}, K, { get() {} })", "no setter for property"},
      {"Object.preventExtensions({})", "object is not extensible"},
      // freezing lists no private key: the slot stays writable
      {"Object.freeze({ [K]: 1 })", "'%s' is read-only"},
  };
  for (const char* key : {"SLOT", "plain"}) {
    for (const Case& c : cases) {
      const std::string src = std::string("var K = ") + key + "; (function () { 'use strict'; try { (" + c.make +
                              ")[K] = 2; return 'written'; } catch (x) { return x.message; } })()";
      const bool slot = key == std::string("SLOT");
      std::string want = slot && std::string(c.make).starts_with("Object.freeze") ? "written" : c.want;
      if (auto at = want.find("%s"); at != std::string::npos) want.replace(at, 2, slot ? "slot" : "plain");
      EXPECT_EQ(e.eval(src), want) << key << " " << c.make;
    }
  }
}

// JS_DefinePropertyOrSlot puts a new slot on a frozen, sealed or
// non-extensible object (a proxy's target for a proxy), which stays as it
// was to script: frozen, no key listed, nothing addable; a key that is no
// slot, an accessor, an existing slot and an extensible object go through
// JS_DefineProperty as they are.
TEST(PrivateSymbols, SlotsGoOnObjectsThatAreNotExtensible) {
  Engine e;
  JSValue global = JS_GetGlobalObject(e.ctx);
  JSValue slot_key = JS_GetPropertyStr(e.ctx, global, "SLOT");
  JSAtom slot = JS_ValueToAtom(e.ctx, slot_key), plain = JS_NewAtom(e.ctx, "plain");
  JS_FreeValue(e.ctx, slot_key);
  JS_FreeValue(e.ctx, global);
  constexpr int kValue = JS_PROP_THROW | JS_PROP_CONFIGURABLE | JS_PROP_HAS_VALUE | JS_PROP_HAS_CONFIGURABLE |
                         JS_PROP_HAS_WRITABLE | JS_PROP_HAS_ENUMERABLE;
  struct Case {
    const char* make;
    bool slot;
    int flags;
    const char* want;  // what script sees of `o` after the definition
  };
  const char* kSeen =
      "; (function () { var t = Object.getOwnPropertyDescriptor(o, SLOT), a; try { o.n = 1; Object.defineProperty(o, 'm', "
      "{ value: 1 }); a = 'added'; } catch (x) { a = x.name; } return [t ? t.value + ':' + t.writable + t.configurable : "
      "'none', Object.isFrozen(o), Object.isExtensible(o), Reflect.ownKeys(o).map(String).join('/'), a].join(' '); })()";
  const Case cases[] = {
      {"var o = Object.freeze({ a: 1 })", true, kValue, "5:falsetrue true false a TypeError"},
      {"var o = Object.seal({ a: 1 })", true, kValue, "5:falsetrue false false a TypeError"},
      // an exotic object (an array) takes none, as before
      {"var o = Object.preventExtensions([1])", true, kValue, "threw TypeError"},
      {"var t = Object.freeze({}), o = new Proxy(t, {})", true, kValue, "5:falsetrue true false  TypeError"},
      {"var o = Object.freeze({})", false, kValue, "threw TypeError"},
      {"var o = Object.freeze({})", true, JS_PROP_THROW | JS_PROP_HAS_GET, "threw TypeError"},
      {"var o = Object.freeze({}); o", true, kValue & ~JS_PROP_CONFIGURABLE, "5:falsefalse true false  TypeError"},
      {"var o = { a: 1 }; o[SLOT] = 0; Object.freeze(o)", true, kValue, "5:falsetrue true false a TypeError"},
      {"var o = {}", true, kValue, "5:falsetrue false true n/m added"},
  };
  for (const Case& c : cases) {
    JSValue o = JS_Eval(e.ctx, c.make, std::strlen(c.make), "<test>", JS_EVAL_TYPE_GLOBAL);
    JSValue obj = JS_Eval(e.ctx, "o", 1, "<test>", JS_EVAL_TYPE_GLOBAL);
    const int r =
        JS_DefinePropertyOrSlot(e.ctx, obj, c.slot ? slot : plain, JS_NewInt32(e.ctx, 5), JS_UNDEFINED, JS_UNDEFINED, c.flags);
    std::string seen;
    if (r < 0) {
      JSValue x = JS_GetException(e.ctx);
      JSValue name = JS_GetPropertyStr(e.ctx, x, "name");
      const char* s = JS_ToCString(e.ctx, name);
      seen = std::string("threw ") + (s ? s : "?");
      JS_FreeCString(e.ctx, s);
      JS_FreeValue(e.ctx, name);
      JS_FreeValue(e.ctx, x);
    } else {
      seen = e.eval(kSeen);
    }
    EXPECT_EQ(seen, c.want) << c.make << " " << c.flags;
    JS_FreeValue(e.ctx, o);
    JS_FreeValue(e.ctx, obj);
  }
  JS_FreeAtom(e.ctx, slot);
  JS_FreeAtom(e.ctx, plain);
}
