// Object.prototype.toString of strings, numbers and booleans: each case in
// a fresh engine, its value or the name of its error against the answers
// Chromium gives for the same source (but where a getter's receiver shows).
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "engine_case.h"

namespace {

struct Case {
  const char* name;
  const char* src;
  const char* want;
};

// The value of `src` run as a global script by indirect eval, as a string,
// or "threw " and the name of its error.
std::string outcome(const char* src) {
  std::string quoted;
  for (const char* c = src; *c; ++c) {
    if (*c == '\\' || *c == '"') quoted += '\\';
    quoted += *c;
  }
  return qjstest::run("var src = \"" + quoted +
                      "\"; try { String((0, eval)(src)); } catch (e) { 'threw ' + e.name; }");
}

void expect_outcomes(const Case* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) EXPECT_EQ(outcome(cases[i].src), cases[i].want) << cases[i].name;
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
  expect_outcomes(cases, std::size(cases));
}

}  // namespace
