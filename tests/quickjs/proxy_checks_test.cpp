// What proxies' traps may answer, checked against their targets, and
// Object.prototype.toString of strings, numbers and booleans: each case in
// a fresh engine, its value or the name of its error against the answers
// Chromium gives for the same source (but where a getter's receiver shows).
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "engine_case.h"

namespace {

// One row of a table: a test below fills an array of these, expect_outcomes walks it, and outcome
// turns src into the text that is compared with want. It is a plain aggregate whose three members
// have the same type, so a row must list label, source and answer in that order; swapping two of
// them still compiles. The rows hold pointers to string literals, which live as long as the
// program, so nothing is copied or freed.
struct Case {
  // Printed only when the row fails. All rows share one EXPECT_EQ, so the reported source position
  // is the same for each and this label is what tells them apart.
  const char* name;
  // JavaScript whose last expression statement gives the answer, so a row may first change a
  // prototype and then ask its question. It is sloppy code unless it carries its own 'use strict'.
  // It has to stay on one line, because outcome puts it inside a double-quoted JavaScript literal
  // and does not escape line breaks.
  const char* src;
  // The exact text, compared in full. Values appear as String() renders them, so the number 2 is
  // written "2" and an absent value "undefined". An exception is written "threw TypeError", with
  // the name only, so the wording of an engine's messages can change without touching the tables.
  const char* want;
};

// The value of `src` run as a global script by indirect eval, as a string,
// or "threw " and the name of its error.
std::string outcome(const char* src) {
  // Collects the body of a double-quoted JavaScript string literal; the quotes around it are added
  // in the call to run.
  std::string quoted;
  // Walks up to the terminating zero, so src must not be null, and an empty source yields an empty
  // literal.
  for (const char* c = src; *c; ++c) {
    // A backslash or double quote would otherwise be taken as part of the wrapper's literal: an
    // unescaped quote would end it early, and an unescaped backslash would join with the character
    // after it. With the extra backslash, a"b is sent as a\"b and the engine's parser turns it
    // back into a"b before eval sees it. Single quotes need nothing, which is why the rows can use
    // them freely.
    if (*c == '\\' || *c == '"') quoted += '\\';
    // Each other byte is passed on unchanged, so a raw line break would leave the literal
    // unterminated. That is a syntax error in the wrapper itself, which its own try block cannot
    // catch.
    quoted += *c;
  }
  // The call through (0, eval) is indirect, so the source runs in global scope and takes no
  // strictness or local names from the wrapper. Passing it as a string also means that a syntax
  // error in a row is raised by eval inside the try, and is reported as "threw SyntaxError".
  // String() sits inside the try as well, so an error raised while converting the result counts as
  // the row's outcome. The completion value of the try statement, from either branch, is the text
  // handed back.
  return qjstest::run("var src = \"" + quoted +
                      "\"; try { String((0, eval)(src)); } catch (e) { 'threw ' + e.name; }");
}

// An array argument decays to a pointer and loses its length, so the caller passes the count
// separately, and it must not exceed the number of rows.
void expect_outcomes(const Case* cases, size_t count) {
  // EXPECT_EQ records a failure and goes on, so one run reports each row that differs rather than
  // stopping at the first. The left side is a std::string, so the comparison is by content and not
  // by pointer. Each row gets its own call to outcome, and with it its own run.
  for (size_t i = 0; i < count; ++i) EXPECT_EQ(outcome(cases[i].src), cases[i].want) << cases[i].name;
}

// The answers of get, set, has, deleteProperty and ownKeys traps over
// targets that leave them free (absent or configurable properties of
// ordinary objects that can be extended) and targets that bind them
// (non-configurable properties, accessors without a getter or setter,
// targets that cannot be extended, arrays and functions, properties the
// trap fixes itself), read by name, by computed keys and symbols and by
// Reflect, in sloppy and strict code; ownKeys lists short and long, with
// a key repeated at either end, symbols of the same text, index strings,
// non-keys, and the target's fixed keys kept or left out.
TEST(ProxyChecks, TrapAnswersAreHeldToTheirTargets) {
  // Object.defineProperty leaves writable, enumerable and configurable false unless told
  // otherwise, which is how most rows get a fixed property. A get answer is bound only if the
  // property is also non-writable: a sealed object keeps its value writable, so 2 passes for 1,
  // while a frozen one throws. A function's prototype is likewise fixed but writable, so 5 passes.
  // The target is examined after the trap returns, so a property the trap has just defined binds
  // its own answer. Falsy answers count as false, as the 0 from has shows.
  const Case cases[] = {
      {"get configurable",
       R"js(new Proxy({ a: 1 }, { get: () => 2 }).a)js",
       "2"},
      {"get absent",
       R"js(new Proxy({}, { get: (t, k) => k }).zz)js",
       "zz"},
      {"get fixed value other",
       R"js(new Proxy(Object.defineProperty({}, 'a', { value: 1 }), { get: () => 2 }).a)js",
       "threw TypeError"},
      {"get fixed value same",
       R"js(new Proxy(Object.defineProperty({}, 'a', { value: 1 }), { get: () => 1 }).a)js",
       "1"},
      {"get fixed writable other",
       R"js(new Proxy(Object.defineProperty({}, 'a', { value: 1, writable: true }), { get: () => 2 }).a)js",
       "2"},
      {"get fixed accessor without getter",
       R"js(new Proxy(Object.defineProperty({}, 'a', { set(v) {} }), { get: () => 2 }).a)js",
       "threw TypeError"},
      {"get fixed accessor without getter undefined",
       R"js(String(new Proxy(Object.defineProperty({}, 'a', { set(v) {} }), { get: () => undefined }).a))js",
       "undefined"},
      {"get frozen array element",
       R"js(new Proxy(Object.freeze([5]), { get: () => 9 })[0])js",
       "threw TypeError"},
      {"get fixed by the trap itself",
       R"js(new Proxy({}, { get(t, k) { Object.defineProperty(t, k, { value: 1 }); return 2; } }).a)js",
       "threw TypeError"},
      {"get computed symbol fixed",
       R"js((() => { const s = Symbol('s'); return new Proxy(Object.defineProperty({}, s, { value: 1 }), { get: () => 3 })[s]; })())js",
       "threw TypeError"},
      {"get computed key configurable",
       R"js((() => { const k = 'a' + 'b'; return new Proxy({ ab: 1 }, { get: () => 4 })[k]; })())js",
       "4"},
      {"get Reflect.get",
       R"js(Reflect.get(new Proxy(Object.defineProperty({}, 'a', { value: 1 }), { get: () => 7 }), 'a'))js",
       "threw TypeError"},
      {"get frozen object",
       R"js(new Proxy(Object.freeze({ a: 1 }), { get: () => 2 }).a)js",
       "threw TypeError"},
      {"get sealed object",
       R"js(new Proxy(Object.seal({ a: 1 }), { get: () => 2 }).a)js",
       "2"},
      {"get lazy prototype of function",
       R"js(typeof new Proxy(function f() {}, { get: () => 5 }).prototype)js",
       "number"},
      {"set configurable",
       R"js(Reflect.set(new Proxy({ a: 1 }, { set: () => true }), 'a', 2))js",
       "true"},
      {"set fixed value other",
       R"js(Reflect.set(new Proxy(Object.defineProperty({}, 'a', { value: 1 }), { set: () => true }), 'a', 2))js",
       "threw TypeError"},
      {"set fixed value same",
       R"js(Reflect.set(new Proxy(Object.defineProperty({}, 'a', { value: 1 }), { set: () => true }), 'a', 1))js",
       "true"},
      {"set fixed accessor without setter",
       R"js(Reflect.set(new Proxy(Object.defineProperty({}, 'a', { get() { return 1; } }), { set: () => true }), 'a', 1))js",
       "threw TypeError"},
      {"set false sloppy",
       R"js((() => { const p = new Proxy({}, { set: () => false }); p.a = 1; return 'done'; })())js",
       "done"},
      {"set false strict",
       R"js((() => { 'use strict'; const p = new Proxy({}, { set: () => false }); p.a = 1; return 'done'; })())js",
       "threw TypeError"},
      {"set true strict",
       R"js((() => { 'use strict'; const p = new Proxy({}, { set: () => true }); p.a = 1; return 'done'; })())js",
       "done"},
      {"set true strict computed",
       R"js((() => { 'use strict'; const p = new Proxy({ b: 1 }, { set: () => true }); const k = 'b'; p[k] = 2; return 'done'; })())js",
       "done"},
      {"set frozen array",
       R"js(Reflect.set(new Proxy(Object.freeze([1]), { set: () => true }), 0, 2))js",
       "threw TypeError"},
      {"has false absent",
       R"js('a' in new Proxy({}, { has: () => false }))js",
       "false"},
      {"has false configurable",
       R"js('a' in new Proxy({ a: 1 }, { has: () => false }))js",
       "false"},
      {"has false configurable not extensible",
       R"js('a' in new Proxy(Object.preventExtensions({ a: 1 }), { has: () => false }))js",
       "threw TypeError"},
      {"has false fixed",
       R"js('a' in new Proxy(Object.defineProperty({}, 'a', { value: 1 }), { has: () => false }))js",
       "threw TypeError"},
      {"has false absent not extensible",
       R"js('a' in new Proxy(Object.preventExtensions({}), { has: () => false }))js",
       "false"},
      {"has true absent",
       R"js('a' in new Proxy({}, { has: () => true }))js",
       "true"},
      {"has Reflect.has fixed",
       R"js(Reflect.has(new Proxy(Object.defineProperty({}, 'a', { value: 1 }), { has: () => 0 }), 'a'))js",
       "threw TypeError"},
      {"has false array length",
       R"js('length' in new Proxy([], { has: () => false }))js",
       "threw TypeError"},
      {"delete true absent",
       R"js(delete new Proxy({}, { deleteProperty: () => true }).a)js",
       "true"},
      {"delete true configurable",
       R"js(delete new Proxy({ a: 1 }, { deleteProperty: () => true }).a)js",
       "true"},
      {"delete true configurable not extensible",
       R"js(delete new Proxy(Object.preventExtensions({ a: 1 }), { deleteProperty: () => true }).a)js",
       "threw TypeError"},
      {"delete true fixed",
       R"js(delete new Proxy(Object.defineProperty({}, 'a', { value: 1 }), { deleteProperty: () => true }).a)js",
       "threw TypeError"},
      {"delete false strict",
       R"js((() => { 'use strict'; return delete new Proxy({}, { deleteProperty: () => false }).a; })())js",
       "threw TypeError"},
      {"ownKeys short repeat",
       R"js(Reflect.ownKeys(new Proxy({}, { ownKeys: () => ['a', 'b', 'a'] })).length)js",
       "threw TypeError"},
      {"ownKeys long distinct",
       R"js(Reflect.ownKeys(new Proxy({}, { ownKeys: () => Array.from({ length: 40 }, (_, i) => 'k' + i) })).join('').length)js",
       "110"},
      {"ownKeys long repeat at end",
       R"js(Reflect.ownKeys(new Proxy({}, { ownKeys: () => [...Array.from({ length: 40 }, (_, i) => 'k' + i), 'k3'] })).length)js",
       "threw TypeError"},
      {"ownKeys long repeat at start",
       R"js(Reflect.ownKeys(new Proxy({}, { ownKeys: () => ['k0', 'k0', ...Array.from({ length: 40 }, (_, i) => 'j' + i)] })).length)js",
       "threw TypeError"},
      {"ownKeys long symbols repeat",
       R"js((() => { const s = Symbol(); return Reflect.ownKeys(new Proxy({}, { ownKeys: () => [s, ...Array.from({ length: 30 }, (_, i) => Symbol(i)), s] })).length; })())js",
       "threw TypeError"},
      {"ownKeys long symbols distinct",
       R"js(Reflect.ownKeys(new Proxy({}, { ownKeys: () => Array.from({ length: 30 }, (_, i) => Symbol(i)) })).length)js",
       "30"},
      {"ownKeys long same text symbols",
       R"js(Reflect.ownKeys(new Proxy({}, { ownKeys: () => Array.from({ length: 30 }, () => Symbol('x')) })).length)js",
       "30"},
      {"ownKeys long index strings",
       R"js(Reflect.ownKeys(new Proxy({}, { ownKeys: () => [...Array.from({ length: 30 }, (_, i) => String(i)), '7'] })).length)js",
       "threw TypeError"},
      {"ownKeys 3000 distinct",
       R"js(Reflect.ownKeys(new Proxy({}, { ownKeys: () => Array.from({ length: 3000 }, (_, i) => 'k' + i) })).length)js",
       "3000"},
      {"ownKeys 3000 one repeat",
       R"js(Reflect.ownKeys(new Proxy({}, { ownKeys: () => [...Array.from({ length: 3000 }, (_, i) => 'k' + i), 'k2999'] })).length)js",
       "threw TypeError"},
      {"ownKeys fixed missing",
       R"js(Reflect.ownKeys(new Proxy(Object.defineProperty({ b: 1 }, 'a', { value: 1 }), { ownKeys: () => ['b'] })).length)js",
       "threw TypeError"},
      {"ownKeys fixed kept",
       R"js(Reflect.ownKeys(new Proxy(Object.defineProperty({ b: 1 }, 'a', { value: 1 }), { ownKeys: () => ['a'] })).join())js",
       "a"},
      {"ownKeys fixed symbol missing",
       R"js(Reflect.ownKeys(new Proxy(Object.defineProperty({}, Symbol.iterator, { value: 1 }), { ownKeys: () => [] })).length)js",
       "threw TypeError"},
      {"ownKeys fixed kept in long list",
       R"js(Reflect.ownKeys(new Proxy(Object.defineProperty({}, 'x', { value: 1 }), { ownKeys: () => [...Array.from({ length: 30 }, (_, i) => 'k' + i), 'x'] })).length)js",
       "31"},
      {"ownKeys fixed index missing",
       R"js(Reflect.ownKeys(new Proxy(Object.defineProperty({}, '3', { value: 1 }), { ownKeys: () => ['a'] })).length)js",
       "threw TypeError"},
      {"ownKeys configurable left out",
       R"js(Reflect.ownKeys(new Proxy({ a: 1, b: 2 }, { ownKeys: () => ['z'] })).join())js",
       "z"},
      {"ownKeys not extensible exact",
       R"js(Reflect.ownKeys(new Proxy(Object.preventExtensions({ a: 1 }), { ownKeys: () => ['a'] })).join())js",
       "a"},
      {"ownKeys not extensible extra",
       R"js(Reflect.ownKeys(new Proxy(Object.preventExtensions({ a: 1 }), { ownKeys: () => ['a', 'b'] })).join())js",
       "threw TypeError"},
      {"ownKeys not extensible missing",
       R"js(Reflect.ownKeys(new Proxy(Object.preventExtensions({ a: 1 }), { ownKeys: () => [] })).join())js",
       "threw TypeError"},
      {"ownKeys private fields",
       R"js((() => { class C { #x = 1; y = 2; } return Reflect.ownKeys(new Proxy(new C(), { ownKeys: () => [] })).length; })())js",
       "0"},
      {"ownKeys array length missing",
       R"js(Reflect.ownKeys(new Proxy([], { ownKeys: () => [] })).length)js",
       "threw TypeError"},
      {"ownKeys array length kept",
       R"js(Reflect.ownKeys(new Proxy([1], { ownKeys: () => ['length'] })).join())js",
       "length"},
      {"ownKeys function fixed prototype",
       R"js(Reflect.ownKeys(new Proxy(class {}, { ownKeys: () => ['length', 'name'] })).join())js",
       "threw TypeError"},
      {"ownKeys function prototype kept",
       R"js(Reflect.ownKeys(new Proxy(class {}, { ownKeys: () => ['prototype'] })).join())js",
       "prototype"},
      {"ownKeys non-key",
       R"js(Reflect.ownKeys(new Proxy({}, { ownKeys: () => ['a', 1] })).length)js",
       "threw TypeError"},
      {"Object.keys long",
       R"js(Object.keys(new Proxy({ k5: 1 }, { ownKeys: () => Array.from({ length: 20 }, (_, i) => 'k' + i) })).join())js",
       "k5"},
      {"getOwnPropertyNames long symbols",
       R"js((() => { const s = Symbol(); return Object.getOwnPropertyNames(new Proxy({}, { ownKeys: () => [s, ...Array.from({ length: 20 }, (_, i) => 'k' + i)] })).length; })())js",
       "20"},
      {"for-in fixed missing",
       R"js((() => { let n = 0; for (const k in new Proxy(Object.defineProperty({}, 'a', { value: 1, enumerable: true }), { ownKeys: () => [] })) n++; return n; })())js",
       "threw TypeError"},
  };
  // Some wants are worked out from list lengths. In "ownKeys long distinct", k0 to k9 give 10 keys
  // of 2 characters and k10 to k39 give 30 of 3, so 20 + 90 = 110. Object.keys also asks for each
  // key's descriptor, and with no trap for that the target answers; it holds k5 alone, so the
  // other 19 names drop out. getOwnPropertyNames receives 21 keys and drops the symbol, leaving
  // 20. Changing a length in a row means working out its want again.
  expect_outcomes(cases, std::size(cases));
}

// Object.prototype.toString of primitives reads Symbol.toStringTag from
// their prototypes as it reads it from the wrapper ToObject makes: a plain
// value there (a string or not), one Object.prototype holds, a getter
// (called with the wrapper as its receiver, where Chromium hands it the
// primitive itself: the three answers that differ from Chromium's), a
// setter alone, a getter that throws, a proxy
// in the prototype chain, an index put on String.prototype; ropes, -0 and
// NaN, symbols and big integers.
TEST(ProxyChecks, PrimitivesAreTaggedByTheirPrototypes) {
  // Many rows alter String.prototype, Number.prototype, Boolean.prototype or Object.prototype and
  // never restore them, so they depend on each row having an engine of its own; in a shared one,
  // the 'Str' tag would show up in later string rows. The getters that report typeof this are
  // strict because a sloppy function boxes a primitive receiver itself, and would answer "object"
  // whatever it had been handed. A tag that is not a string, such as 7, is ignored and the
  // built-in name is used, as it is when a setter alone makes the read undefined.
  const Case cases[] = {
      {"tag string",
       R"js(Object.prototype.toString.call('abc'))js",
       "[object String]"},
      {"tag empty string",
       R"js(Object.prototype.toString.call(''))js",
       "[object String]"},
      {"tag rope",
       R"js((() => { let s = ''; for (let i = 0; i < 300; i++) s += 'x' + i; return Object.prototype.toString.call(s); })())js",
       "[object String]"},
      {"tag number",
       R"js([3.5, -0, NaN, 7].map(v => Object.prototype.toString.call(v)).join())js",
       "[object Number],[object Number],[object Number],[object Number]"},
      {"tag boolean",
       R"js(Object.prototype.toString.call(false))js",
       "[object Boolean]"},
      {"tag symbol and bigint",
       R"js([Symbol(), 5n].map(v => Object.prototype.toString.call(v)).join())js",
       "[object Symbol],[object BigInt]"},
      {"tag of String.prototype",
       R"js(String.prototype[Symbol.toStringTag] = 'Str'; Object.prototype.toString.call('abc'))js",
       "[object Str]"},
      {"tag of Number.prototype not a string",
       R"js(Number.prototype[Symbol.toStringTag] = 7; Object.prototype.toString.call(1))js",
       "[object Number]"},
      {"tag of Object.prototype for primitives",
       R"js(Object.prototype[Symbol.toStringTag] = 'Over'; ['x', 2, true].map(v => Object.prototype.toString.call(v)).join())js",
       "[object Over],[object Over],[object Over]"},
      {"tag getter sees the wrapper",
       R"js(Object.defineProperty(Boolean.prototype, Symbol.toStringTag, { get() { 'use strict'; return typeof this + ':' + (this instanceof Boolean) + ':' + this.valueOf(); }, configurable: true }); Object.prototype.toString.call(true))js",
       "[object object:true:true]"},
      {"tag getter on Object.prototype from a string",
       R"js(Object.defineProperty(Object.prototype, Symbol.toStringTag, { get() { 'use strict'; return typeof this + this.length; }, configurable: true }); Object.prototype.toString.call('abcd'))js",
       "[object object4]"},
      {"tag setter only",
       R"js(Object.defineProperty(String.prototype, Symbol.toStringTag, { set(v) {}, configurable: true }); Object.prototype.toString.call('a'))js",
       "[object String]"},
      {"tag getter throws",
       R"js(Object.defineProperty(Number.prototype, Symbol.toStringTag, { get() { throw new RangeError('no'); }, configurable: true }); Object.prototype.toString.call(2))js",
       "threw RangeError"},
      {"tag through a proxy in the chain",
       R"js((() => { const log = []; Object.setPrototypeOf(Number.prototype, new Proxy(Object.prototype, { get(t, k, r) { if (k === Symbol.toStringTag) { log.push(typeof r); return 'P'; } return Reflect.get(t, k, r); } })); return Object.prototype.toString.call(1) + log.join(); })())js",
       "[object P]object"},
      {"tag String.prototype own index",
       R"js(String.prototype[0] = 'q'; Object.prototype.toString.call('abc'))js",
       "[object String]"},
  };
  // Three wants depend on the getter or trap receiving the wrapper. For 'abcd' the receiver is an
  // object of length 4, giving "object4"; the primitive would give "string4". For true, the
  // primitive would give "boolean:false:true" in place of "object:true:true". The proxy row
  // appends its log after the tag, so the single "object" there also shows that the tag was read
  // once: a second read would add ",object".
  expect_outcomes(cases, std::size(cases));
}

}  // namespace
