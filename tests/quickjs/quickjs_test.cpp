// The embedded engine builds, runs modules and can be interrupted.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
#include "quickjs.h"
}

namespace {

struct Engine {
  Engine() : rt(JS_NewRuntime()), ctx(JS_NewContext(rt)) {}
  ~Engine() {
    JS_FreeContext(ctx);
    JS_FreeRuntime(rt);
  }
  std::string exception_text() {
    JSValue exc = JS_GetException(ctx);
    const char* s = JS_ToCString(ctx, exc);
    std::string out = s ? s : "";
    JS_FreeCString(ctx, s);
    JS_FreeValue(ctx, exc);
    return out;
  }
  JSRuntime* rt;
  JSContext* ctx;
};

TEST(QuickJs, EvaluatesAModuleAndReadsItsResultBack) {
  Engine e;
  const char* src =
      "const squares = [1, 2, 3].map(n => n * n);\n"
      "globalThis.answer = squares.reduce((a, b) => a + b, 0) + `${'x'.repeat(2)}`.length;\n";
  JSValue r = JS_Eval(e.ctx, src, strlen(src), "<test>", JS_EVAL_TYPE_MODULE);
  ASSERT_FALSE(JS_IsException(r)) << e.exception_text();
  // A module evaluates to a promise; run the job queue so it settles.
  JSContext* job_ctx;
  while (JS_ExecutePendingJob(e.rt, &job_ctx) > 0) {
  }
  JS_FreeValue(e.ctx, r);
  JSValue global = JS_GetGlobalObject(e.ctx);
  JSValue answer = JS_GetPropertyStr(e.ctx, global, "answer");
  int32_t n = 0;
  ASSERT_EQ(JS_ToInt32(e.ctx, &n, answer), 0);
  EXPECT_EQ(n, 16);
  JS_FreeValue(e.ctx, answer);
  JS_FreeValue(e.ctx, global);
}

TEST(QuickJs, InterruptHandlerStopsAnEndlessLoop) {
  Engine e;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
  JS_SetInterruptHandler(
      e.rt,
      [](JSRuntime*, void* opaque) -> int {
        return std::chrono::steady_clock::now() > *static_cast<std::chrono::steady_clock::time_point*>(opaque);
      },
      &deadline);
  const char* src = "for (;;) {}";
  JSValue r = JS_Eval(e.ctx, src, strlen(src), "<loop>", JS_EVAL_TYPE_GLOBAL);
  ASSERT_TRUE(JS_IsException(r));
  EXPECT_NE(e.exception_text().find("interrupted"), std::string::npos);
  JS_FreeValue(e.ctx, r);
}

// Fills the heap of a runtime limited to 8 MiB down to the last small block,
// then makes native code throw: the script must catch the engine's
// out-of-memory error, not crash on a recursing error path and not get null.
TEST(QuickJs, ThrowsOutOfMemoryWhenEvenTheErrorObjectCannotBeAllocated) {
  struct Case {
    const char* name;
    const char* thrower;
  };
  const Case cases[] = {
      {"type error from a native", "Object.defineProperty(1, 'x', {})"},
      {"range error from a native", "new Array(-1)"},
      {"allocation", "({a: 1, b: [1, 2, 3]})"},
  };
  for (const Case& c : cases) {
    Engine e;
    JS_SetMemoryLimit(e.rt, 8 << 20);
    // Nothing between the first fill and the release may need memory of its own.
    std::string src =
        "function run() {\n"
        "  var keep = [], first, thrown = 'nothing';\n"
        "  for (var n = 65536; n >= 1; n >>= 4) {\n"
        "    try { for (;;) keep.push(new Array(n).fill(n)); } catch (e) { if (first === undefined) first = e; }\n"
        "  }\n"
        "  try { " + std::string(c.thrower) + "; } catch (e) { thrown = e; }\n"
        "  keep = null;\n"
        "  return String(thrown) + ' / ' + String(first);\n"
        "}\n"
        "globalThis.answer = run();\n";
    JSValue r = JS_Eval(e.ctx, src.data(), src.size(), "<fill>", JS_EVAL_TYPE_GLOBAL);
    ASSERT_FALSE(JS_IsException(r)) << c.name << ": " << e.exception_text();
    JS_FreeValue(e.ctx, r);
    JS_RunGC(e.rt);
    JSValue global = JS_GetGlobalObject(e.ctx);
    JSValue answer = JS_GetPropertyStr(e.ctx, global, "answer");
    const char* text = JS_ToCString(e.ctx, answer);
    EXPECT_STREQ(text, "InternalError: out of memory / InternalError: out of memory") << c.name;
    JS_FreeCString(e.ctx, text);
    JS_FreeValue(e.ctx, answer);
    JS_FreeValue(e.ctx, global);
  }
}

// A lazy property is listed, found and deleted without being made; any read,
// write or description makes it once, where it stood, whatever else its
// init adds to the object (here enough properties to move the object's
// property storage), and an init that throws hands its error to the use.
int g_lazy_inits = 0;
int lazy_init(JSContext* ctx, JSValueConst obj, JSAtom prop) {
  ++g_lazy_inits;
  const char* name = JS_AtomToCString(ctx, prop);
  const bool bad = std::string(name) == "bad";
  JS_FreeCString(ctx, name);
  if (bad) {
    JS_ThrowTypeError(ctx, "init failed");
    return -1;
  }
  for (int i = 0; i < 200; ++i) {
    JS_DefinePropertyValueStr(ctx, obj, ("p" + std::to_string(i)).c_str(), JS_NewInt32(ctx, i), JS_PROP_C_W_E);
  }
  return JS_DefinePropertyValue(ctx, obj, prop, JS_NewInt32(ctx, 42), JS_PROP_WRITABLE | JS_PROP_CONFIGURABLE);
}

TEST(QuickJs, ALazyPropertyIsMadeOnItsFirstUseOnly) {
  struct Case {
    const char* script;
    const char* result;
    int inits;
  };
  const Case cases[] = {
      {"Object.getOwnPropertyNames(o).join()", "a,lazy,bad,z", 0},
      {"'lazy' in o && Object.hasOwn(o, 'lazy')", "true", 0},
      {"const k = []; for (const x in o) k.push(x); k.join()", "a,z", 0},
      {"delete o.lazy; Object.getOwnPropertyNames(o).join() + ' ' + typeof o.lazy", "a,bad,z undefined", 0},
      {"o.lazy + o.lazy", "84", 1},
      {"Object.create(o).lazy", "42", 1},
      {"JSON.stringify(Object.getOwnPropertyDescriptor(o, 'lazy'))",
       "{\"value\":42,\"writable\":true,\"enumerable\":false,\"configurable\":true}", 1},
      {"o.lazy = 7; o.lazy", "7", 1},
      {"Object.defineProperty(o, 'lazy', { value: 8 }); o.lazy", "8", 1},
      {"o.lazy; Object.getOwnPropertyNames(o).slice(0, 5).join() + ' ' + o.p199", "a,lazy,bad,z,p0 199", 1},
      {"let m; try { o.bad } catch (e) { m = e.message } m + ' ' + o.bad", "init failed undefined", 1},
  };
  for (const Case& c : cases) {
    Engine e;
    g_lazy_inits = 0;
    JSValue global = JS_GetGlobalObject(e.ctx);
    JSValue o = JS_NewObject(e.ctx);
    JS_DefinePropertyValueStr(e.ctx, o, "a", JS_NewInt32(e.ctx, 1), JS_PROP_C_W_E);
    for (const char* name : {"lazy", "bad"}) {
      JSAtom atom = JS_NewAtom(e.ctx, name);
      EXPECT_EQ(JS_DefineLazyProperty(e.ctx, o, atom, lazy_init, JS_PROP_WRITABLE | JS_PROP_CONFIGURABLE), 0);
      JS_FreeAtom(e.ctx, atom);
    }
    JS_DefinePropertyValueStr(e.ctx, o, "z", JS_NewInt32(e.ctx, 2), JS_PROP_C_W_E);
    JS_SetPropertyStr(e.ctx, global, "o", o);
    JSValue r = JS_Eval(e.ctx, c.script, std::strlen(c.script), "<lazy>", JS_EVAL_TYPE_GLOBAL);
    ASSERT_FALSE(JS_IsException(r)) << c.script << ": " << e.exception_text();
    const char* text = JS_ToCString(e.ctx, r);
    EXPECT_STREQ(text, c.result) << c.script;
    EXPECT_EQ(g_lazy_inits, c.inits) << c.script;
    JS_FreeCString(e.ctx, text);
    JS_FreeValue(e.ctx, r);
    JS_FreeValue(e.ctx, global);
  }
  // A name the object has already is refused.
  Engine e;
  JSValue o = JS_NewObject(e.ctx);
  JS_DefinePropertyValueStr(e.ctx, o, "a", JS_NewInt32(e.ctx, 1), JS_PROP_C_W_E);
  JSAtom atom = JS_NewAtom(e.ctx, "a");
  EXPECT_EQ(JS_DefineLazyProperty(e.ctx, o, atom, lazy_init, JS_PROP_CONFIGURABLE), -1);
  EXPECT_NE(e.exception_text().find("exists already"), std::string::npos);
  JS_FreeAtom(e.ctx, atom);
  JS_FreeValue(e.ctx, o);
}

// One pass over an object's own properties makes the configurable string-keyed
// ones enumerable, except the names skipped, without making a property listed
// for first use and without touching another object of the same layout; an
// array is left to the general path. A listed property stays pending until used.
TEST(QuickJs, OwnPropertiesBecomeEnumerableInOnePass) {
  struct Case {
    const char* make;  // defines the global o
    int changed;
    const char* after;  // evaluated after the pass
  };
  const char* shape = "(x => { Object.defineProperty(x, 'b', { value: 1, configurable: true });"
                      "Object.defineProperty(x, 'c', { value: 2 });"
                      "Object.defineProperty(x, 'skip', { value: 3, configurable: true });"
                      "Object.defineProperty(x, Symbol.iterator, { value: 4, configurable: true });"
                      "Object.defineProperty(x, 'g', { get() { return 5 }, configurable: true }); return x; })";
  const std::string same_layout = std::string("var other = ") + shape + "({}); var o = " + shape + "({});";
  const Case cases[] = {
      {same_layout.c_str(), 2,
       "const k = []; for (const x in o) k.push(x); const m = []; for (const x in other) m.push(x);"
       "[k.join(), m.length, Object.getOwnPropertyDescriptor(o, Symbol.iterator).enumerable, o.g].join(' ')"},
      {"class K { m() {} get p() { return 1 } static s() {} }; var o = K.prototype;", 2,
       "Object.keys(K.prototype).join() + ' ' + Object.keys(K).join()"},
      {"var o = [1, 2]; Object.defineProperty(o, 'x', { value: 1, configurable: true });", -1,
       "Object.keys(o).join()"},
  };
  const char* expected[] = {"b,g 0 false 5", "m,p ", "0,1"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    Engine e;
    JSValue made = JS_Eval(e.ctx, cases[i].make, std::strlen(cases[i].make), "<make>", JS_EVAL_TYPE_GLOBAL);
    ASSERT_FALSE(JS_IsException(made)) << e.exception_text();
    JS_FreeValue(e.ctx, made);
    JSValue global = JS_GetGlobalObject(e.ctx);
    JSValue o = JS_GetPropertyStr(e.ctx, global, "o");
    JSAtom skip[] = {JS_NewAtom(e.ctx, "skip"), JS_NewAtom(e.ctx, "constructor")};
    EXPECT_EQ(JS_EnumerateOwnProperties(e.ctx, o, skip, 2), cases[i].changed) << cases[i].make;
    EXPECT_FALSE(JS_HasException(e.ctx));
    JSValue r = JS_Eval(e.ctx, cases[i].after, std::strlen(cases[i].after), "<after>", JS_EVAL_TYPE_GLOBAL);
    ASSERT_FALSE(JS_IsException(r)) << e.exception_text();
    const char* text = JS_ToCString(e.ctx, r);
    EXPECT_STREQ(text, expected[i]) << cases[i].make;
    JS_FreeCString(e.ctx, text);
    JS_FreeValue(e.ctx, r);
    for (JSAtom a : skip) JS_FreeAtom(e.ctx, a);
    JS_FreeValue(e.ctx, o);
    JS_FreeValue(e.ctx, global);
  }
  Engine e;
  g_lazy_inits = 0;
  JSValue o = JS_NewObject(e.ctx);
  JSAtom lazy = JS_NewAtom(e.ctx, "lazy");
  EXPECT_EQ(JS_DefineLazyProperty(e.ctx, o, lazy, lazy_init, JS_PROP_CONFIGURABLE), 0);
  EXPECT_TRUE(JS_IsLazyPropertyPending(e.ctx, o, lazy));
  EXPECT_EQ(JS_EnumerateOwnProperties(e.ctx, o, nullptr, 0), 1);
  EXPECT_TRUE(JS_IsLazyPropertyPending(e.ctx, o, lazy));
  EXPECT_EQ(g_lazy_inits, 0);
  JSValue v = JS_GetProperty(e.ctx, o, lazy);
  EXPECT_EQ(g_lazy_inits, 1);
  EXPECT_FALSE(JS_IsLazyPropertyPending(e.ctx, o, lazy));
  JS_FreeValue(e.ctx, v);
  JS_FreeAtom(e.ctx, lazy);
  JS_FreeValue(e.ctx, o);
}

// Objects of a class whose finalizer counts them, made by the global make().
int finalized = 0;
JSClassID counted_class = 0;

void count_finalized(JSRuntime*, JSValue) { ++finalized; }

JSValue make_counted(JSContext* ctx, JSValueConst, int, JSValueConst*) {
  return JS_NewObjectClass(ctx, static_cast<int>(counted_class));
}

// Registers the counted class in the engine, gives its global make() and
// starts the count from 0.
::testing::AssertionResult add_counted(Engine& e) {
  if (!counted_class) JS_NewClassID(&counted_class);
  const JSClassDef def = {"Counted", count_finalized, nullptr, nullptr, nullptr};
  if (JS_NewClass(e.rt, counted_class, &def) != 0) return ::testing::AssertionFailure() << "class not registered";
  JSValue global = JS_GetGlobalObject(e.ctx);
  JS_SetPropertyStr(e.ctx, global, "make", JS_NewCFunction(e.ctx, make_counted, "make", 0));
  JS_FreeValue(e.ctx, global);
  finalized = 0;
  return ::testing::AssertionSuccess();
}

// Runs `src` as a global script; false, with the error, when it throws.
::testing::AssertionResult run(Engine& e, const char* src) {
  JSValue r = JS_Eval(e.ctx, src, strlen(src), "<case>", JS_EVAL_TYPE_GLOBAL);
  const bool thrown = JS_IsException(r);
  JS_FreeValue(e.ctx, r);
  if (!thrown) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << src << ": " << e.exception_text();
}

// The position the engine reports for a byte offset of a source: line and
// column from 1, the column counting code points since the last line feed
// (a carriage return is a character of the line it ends).
std::string position_at(std::string_view src, size_t offset) {
  int line = 1, col = 1;
  for (size_t i = 0; i < offset; ++i) {
    const auto c = static_cast<unsigned char>(src[i]);
    if (c == '\n') {
      ++line;
      col = 1;
    } else if ((c & 0xc0) != 0x80) {
      ++col;
    }
  }
  return std::to_string(line) + ":" + std::to_string(col);
}

// Functions nested `depth` deep from `level`, each calling probe() before
// and after the function it holds and from an arrow function, lines ended
// by `nl` and each statement led by `filler`.
std::string nested_functions(int level, int depth, const std::string& nl, const std::string& filler) {
  const std::string name = "f" + std::to_string(level);
  std::string body = filler + "probe();" + nl + filler + "[0].forEach(x => { " + filler + "probe(); });" + nl;
  if (level + 1 < depth) {
    body += nested_functions(level + 1, depth, nl, filler);
    body += filler + "f" + std::to_string(level + 1) + "(); probe();" + nl;
  }
  return "function " + name + "() {" + nl + body + "}" + nl;
}

std::string repeated(const std::string& text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

// A function finishes its nested functions before itself, so the positions
// of its calls are worked out out of source order: every call site a stack
// trace names is still the line and column of its parenthesis, over long
// lines, CRLF line ends and non-ASCII text before it.
TEST(QuickJs, StackTracesNameTheLineAndColumnOfEachCall) {
  struct Case {
    const char* name;
    std::string source;
  };
  const std::string words = "/* some words between the calls */ ";
  const std::string minified = [] {
    std::string s;
    for (int i = 0; i < 150; ++i) s += "var g" + std::to_string(i) + "=function(){var t='\xc3\xa9';probe()};";
    for (int i = 149; i >= 0; --i) s += "g" + std::to_string(i) + "();";
    return s + "probe();";
  }();
  const Case cases[] = {
      {"nested functions", nested_functions(0, 5, "\n", words) + "f0(); probe();\n"},
      {"short lines", nested_functions(0, 5, "\n", "") + "f0(); probe();\n"},
      {"CRLF line ends", nested_functions(0, 5, "\r\n", words) + "f0(); probe();\r\n"},
      {"one long line", nested_functions(0, 6, " ", repeated(words, 5)) + "f0(); probe();"},
      {"a minified line of siblings", minified},
      {"non-ASCII text", nested_functions(0, 5, "\n", "/* \xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80 x */ ") +
                             "f0(); probe();\n"},
      {"non-ASCII on one line", nested_functions(0, 4, " ", "'\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\xc3\xbc'; ") +
                                    "f0(); probe();"},
  };
  const char* prelude =
      "globalThis.seen = [];"
      "globalThis.probe = function () {"
      "  const frame = new Error().stack.split('\\n')[1];"
      "  seen.push(frame.slice(frame.indexOf('(') + 1, frame.lastIndexOf(')')));"
      "};";
  for (const Case& c : cases) {
    Engine e;
    ASSERT_TRUE(run(e, prelude)) << c.name;
    JSValue r = JS_Eval(e.ctx, c.source.data(), c.source.size(), "src.js", JS_EVAL_TYPE_GLOBAL);
    ASSERT_FALSE(JS_IsException(r)) << c.name << ": " << e.exception_text();
    JS_FreeValue(e.ctx, r);
    const char* seen_src = "seen.join('\\n')";
    r = JS_Eval(e.ctx, seen_src, std::strlen(seen_src), "<seen>", JS_EVAL_TYPE_GLOBAL);
    const char* text = JS_ToCString(e.ctx, r);
    std::vector<std::string> seen;
    for (std::string_view rest = text; !rest.empty();) {
      const size_t end = std::min(rest.find('\n'), rest.size());
      seen.emplace_back(rest.substr(0, end));
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    JS_FreeCString(e.ctx, text);
    JS_FreeValue(e.ctx, r);
    std::vector<std::string> expected;
    for (size_t at = c.source.find("probe("); at != std::string::npos; at = c.source.find("probe(", at + 1)) {
      expected.push_back("src.js:" + position_at(c.source, at + 5));
    }
    std::sort(seen.begin(), seen.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected) << c.name;
  }
}

// A syntax error names the line and column of the token it stops at.
TEST(QuickJs, SyntaxErrorsNameTheLineAndColumnOfTheirToken) {
  struct Case {
    const char* name;
    std::string source;
    const char* token;  // where the error is: its last occurrence
  };
  const Case cases[] = {
      {"after CRLF and non-ASCII", "var s = '\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80';\r\nvar x = 1; @ y;\r\n", "@"},
      {"at the end of a long line", repeated("var a = '\xc3\xa9';", 500) + " 1 +* 2;", "*"},
      {"deep in a nested function", nested_functions(0, 4, "\n", "/* \xc3\xa9 */ ") + "function z() { if (1) { ) } }",
       ")"},
      {"a bad regular expression", "/* \xe4\xb8\xad */\n  var r = 1, q = /(/;", "/(/"},
  };
  for (const Case& c : cases) {
    Engine e;
    JSValue r = JS_Eval(e.ctx, c.source.data(), c.source.size(), "src.js", JS_EVAL_TYPE_GLOBAL);
    ASSERT_TRUE(JS_IsException(r)) << c.name;
    JSValue exc = JS_GetException(e.ctx);
    int32_t line = 0, col = 0;
    JSValue v = JS_GetPropertyStr(e.ctx, exc, "lineNumber");
    JS_ToInt32(e.ctx, &line, v);
    JS_FreeValue(e.ctx, v);
    v = JS_GetPropertyStr(e.ctx, exc, "columnNumber");
    JS_ToInt32(e.ctx, &col, v);
    JS_FreeValue(e.ctx, v);
    JS_FreeValue(e.ctx, exc);
    EXPECT_EQ(std::to_string(line) + ":" + std::to_string(col), position_at(c.source, c.source.rfind(c.token)))
        << c.name;
  }
}

// Identifiers name the same bindings however they are written: plain ASCII,
// with escapes, with non-ASCII characters, very long, or last in the source.
TEST(QuickJs, IdentifiersNameTheSameBindingsHoweverWritten) {
  struct Case {
    const char* name;
    std::string source;
    const char* result;
  };
  const std::string long_name = "v" + repeated("abcdefghij", 30);
  const Case cases[] = {
      {"an escape names the plain binding", "var abcd = 1; ab\\u0063d + 1", "2"},
      {"an escape first names the plain binding", "var abcd = 3; \\u0061bcd", "3"},
      {"a non-ASCII letter is part of the name", "var x = 1, x\xc3\xa9 = 2; [x, x\xc3\xa9].join()", "1,2"},
      {"a backslash ends no name", "var ab = 1, ab\\u0024 = 2; [ab, ab$].join()", "1,2"},
      {"ZWNJ continues a name", "var a = 1, a\xe2\x80\x8c = 2; [a, a\xe2\x80\x8c].join()", "1,2"},
      {"digits, $ and _", "var $_0a = 4, _$1 = 5; $_0a + _$1", "9"},
      {"a long name", "var " + long_name + " = 6; " + long_name + " + 1", "7"},
      {"the last token", "var last = 8; last", "8"},
      {"keywords are still keywords", "typeof nothing_here", "undefined"},
      {"an escaped keyword is not a keyword", "var o = {t\\u0079peof: 9}; o.typeof", "9"},
  };
  for (const Case& c : cases) {
    Engine e;
    JSValue r = JS_Eval(e.ctx, c.source.data(), c.source.size(), "<ident>", JS_EVAL_TYPE_GLOBAL);
    ASSERT_FALSE(JS_IsException(r)) << c.name << ": " << e.exception_text();
    const char* text = JS_ToCString(e.ctx, r);
    EXPECT_STREQ(text, c.result) << c.name;
    JS_FreeCString(e.ctx, text);
    JS_FreeValue(e.ctx, r);
  }
}

// What a source gives: its value as a string, or its error as
// "Name: message @line:col" (the position of a syntax error's token).
std::string outcome(Engine& e, const std::string& src, int type) {
  JSValue r = JS_Eval(e.ctx, src.data(), src.size(), "<ahead>", type);
  std::string out;
  if (JS_IsException(r)) {
    JSValue exc = JS_GetException(e.ctx);
    const char* text = JS_ToCString(e.ctx, exc);
    out = text ? text : "?";
    JS_FreeCString(e.ctx, text);
    int32_t line = 0, col = 0;
    JSValue v = JS_GetPropertyStr(e.ctx, exc, "lineNumber");
    JS_ToInt32(e.ctx, &line, v);
    JS_FreeValue(e.ctx, v);
    v = JS_GetPropertyStr(e.ctx, exc, "columnNumber");
    JS_ToInt32(e.ctx, &col, v);
    JS_FreeValue(e.ctx, v);
    JS_FreeValue(e.ctx, exc);
    return out + " @" + std::to_string(line) + ":" + std::to_string(col);
  }
  if (type == JS_EVAL_TYPE_MODULE) {
    JS_FreeValue(e.ctx, r);
    JSContext* job_ctx;
    while (JS_ExecutePendingJob(e.rt, &job_ctx) > 0) {
    }
    r = JS_GetPropertyStr(e.ctx, JS_GetGlobalObject(e.ctx), "out");
  }
  const char* text = JS_ToCString(e.ctx, r);
  out = text ? text : "?";
  JS_FreeCString(e.ctx, text);
  JS_FreeValue(e.ctx, r);
  return out;
}

// The parser reads ahead to the end of a parenthesised expression, an array
// or an object to tell an arrow function's parameters or a destructuring
// pattern from an expression, and the tokens it read are not read again: the
// parse that follows must still take each of them as its own function reads
// it (keywords of generators and async functions, strict mode's reserved
// words, octal forms and escapes), with the line breaks that end statements,
// and stop at a syntax error where it is.
TEST(QuickJs, TokensReadAheadMeanWhatTheirFunctionMakesOfThem) {
  struct Case {
    const char* name;
    const char* source;
    const char* result;
    int type = JS_EVAL_TYPE_GLOBAL;
  };
  const Case cases[] = {
      {"arrow parameters", "((a, b = 2, ...c) => a + b + c.length)(1, undefined, 3, 4)", "5"},
      {"a parenthesised expression", "var a = 3, b = 4; (a, b) * (a + (b - (a)))", "16"},
      {"an async arrow", "var r; (async (a, [b]) => { r = (await a) + b; })(1, [2]); r", "undefined"},
      {"array destructuring assignment", "var a = 1, b = 2; [a, b] = [b, a]; a + ',' + b", "2,1"},
      {"object destructuring assignment", "var a, b; ({a, b: [, b] = [0, 5]} = {a: 7}); a + b", "12"},
      {"a for-of head", "var s = ''; for ([a, {b}] of [[1, {b: 2}], [3, {b: 4}]]) s += a + b; s", "37"},
      {"a for-in head", "var o = {}; for ([o.k] in {p: 1}) ; o.k", "p"},
      {"an array literal is not a pattern", "var a = [1, [2, 3]]; [a[0], a[1][1]].join()", "1,3"},
      {"yield in a generator inside an object", "f = o => o.g().next().value; f({ g: function*() { yield 1; } })",
       "1"},
      {"yield in a generator inside an array", "[function*() { yield 2; }][0]().next().value", "2"},
      {"yield as a name outside the generator", "var yield = 3; [yield, (function*() { yield yield; })]",
       "3,function*() { yield yield; }"},
      {"await in an async function inside parens",
       "var v; (async function() { v = await 5; })(); (async () => { await 0; })(); typeof v", "undefined"},
      {"await as a name in a script", "var await = 6; (await + 1)", "7"},
      {"await in a module", "var o = [1]; globalThis.out = ({ v: await o[0] }).v;", "1", JS_EVAL_TYPE_MODULE},
      {"let is a reserved word in strict code",
       "f = x => x; f({ a: function() { 'use strict'; var let = 1; } })",
       "SyntaxError: variable name expected @1:51"},
      {"let is a name in sloppy code", "f = x => x; f({ a: function() { var let = 1; return let; } }).a()", "1"},
      {"an octal escape in strict code",
       "f = x => x; f([function() { 'use strict'; return '\\07'; }])",
       "SyntaxError: octal escape sequences are not allowed in strict mode @1:51"},
      {"an octal escape in sloppy code", "f = x => x; f([function() { return '\\101'; }])[0]()", "A"},
      {"a legacy octal number in strict code", "f = x => x; f({ a: function() { 'use strict'; return 010; } })",
       "SyntaxError: octal literals are deprecated in strict mode @1:54"},
      {"a legacy octal number in sloppy code", "f = x => x; f({ a: function() { return 010; } }).a()", "8"},
      {"a line break ends a return", "f = x => x; f({ a: function() { return\n 1; } }).a()", "undefined"},
      {"a line break before an arrow", "var f = (a)\n=> a;", "SyntaxError: unexpected token in expression: '=>' @2:1"},
      {"a template with a substitution", "f = x => x; f({ t: `a${ {b: 'c'}.b }d${ [1, 2] }` }).t", "acd1,2"},
      {"a regular expression", "f = x => x; f({ r: /[)}\\]]+/.exec('a)}]b')[0], d: 6 / 3 / 2 }).r", ")}]"},
      {"a private name", "class A { #p = 4; m() { return ({ v: this.#p }).v; } } new A().m()", "4"},
      {"escaped keywords", "var o = { \\u0069f: 1 }; f = x => x; f({ v: o.i\\u0066 }).v", "1"},
      {"an escaped keyword as a binding",
       "f = x => x; f({ a: function() { var \\u0069f = 1; } })",
       "SyntaxError: 'if' is a reserved identifier @1:37"},
      {"an error inside an object", "f = x => x; f({ a: 1, b: @ })", "SyntaxError: unexpected token in expression: '@' @1:26"},
      {"an array assigned to is a pattern", "var a = [1, 2] = 3;", "SyntaxError: invalid destructuring target @1:11"},
      {"a bad arrow parameter", "((a, 1) => a)", "SyntaxError: missing formal parameter @1:6"},
      {"yield assigned in a generator", "({ g: function*() { yield = 1; } })",
       "SyntaxError: unexpected token in expression: '=' @1:27"},
  };
  for (const Case& c : cases) {
    Engine e;
    EXPECT_EQ(outcome(e, c.source, c.type), c.result) << c.name;
  }
}

// What was alive when the objects were made old is passed over by the
// collections an allocation starts, and counts as referenced from outside:
// whatever it holds stays, an old object held only by new garbage goes with
// it, reference counts come out exact, and a cycle through old objects waits
// for a full collection.
TEST(QuickJs, CollectionsOfTheNewObjectsKeepWhatOldOnesHold) {
  struct Case {
    const char* name;
    const char* before;  // run before the objects are made old
    const char* after;   // run after
    int after_new;       // counted objects finalized after a collection of the new ones
    const char* then;    // run after that collection
    int after_then;      // finalized after `then`
    int after_full;      // finalized after a full collection
  };
  const Case cases[] = {
      {"a new cycle holds the last reference to an old object", "globalThis.o = make();",
       "(function () { var a = make(), b = make(); a.b = b; b.a = a; a.o = globalThis.o; })(); delete globalThis.o;",
       3, "", 3, 3},
      {"a new object held only by an old one stays", "globalThis.o = make();", "o.y = make(); o.y.v = 7;", 0,
       "if (o.y.v !== 7) throw new Error('lost'); delete globalThis.o;", 2, 2},
      {"an old object held only by a new live one keeps its count", "globalThis.o = make(); o.c = make();",
       "globalThis.holder = {x: o}; delete globalThis.o;", 0, "delete globalThis.holder;", 2, 2},
      {"a cycle through old objects waits for a full collection",
       "(function () { var a = make(), b = make(); a.b = b; b.a = a; globalThis.p = a; })();",
       "delete globalThis.p;", 0, "", 0, 2},
  };
  for (const Case& c : cases) {
    Engine e;
    ASSERT_TRUE(add_counted(e)) << c.name;
    ASSERT_TRUE(run(e, c.before)) << c.name;
    JS_TenureGCObjects(e.rt);
    ASSERT_TRUE(run(e, c.after)) << c.name;
    // The next object made starts a collection, of the new objects only:
    // the heap is far from double its size when they were made old.
    JS_SetGCThreshold(e.rt, 0);
    ASSERT_TRUE(run(e, "({})")) << c.name;
    EXPECT_EQ(finalized, c.after_new) << c.name;
    ASSERT_TRUE(run(e, c.then)) << c.name;
    EXPECT_EQ(finalized, c.after_then) << c.name;
    JS_RunGC(e.rt);
    EXPECT_EQ(finalized, c.after_full) << c.name;
  }
}

// Rest parameters and JS_NewArrayFrom make whole arrays at once: each is an
// ordinary array of its values, whose length and elements behave as any
// array's afterwards.
TEST(QuickJs, ArraysMadeWholeAreOrdinaryArrays) {
  Engine e;
  const char* src =
      "const rest = (first, ...r) => r;"
      "const a = rest(1, 'x', {k: 2}, 4), none = rest(), one = rest(1);"
      "a.push(5); none[2] = 1; one.length = 3;"
      "[a.length, a[1].k, a.join(), none.length, one.length, 1 in one, Array.isArray(a),"
      " Object.getOwnPropertyDescriptor(a, 'length').writable].join(' ')";
  JSValue r = JS_Eval(e.ctx, src, std::strlen(src), "<rest>", JS_EVAL_TYPE_GLOBAL);
  ASSERT_FALSE(JS_IsException(r)) << e.exception_text();
  const char* text = JS_ToCString(e.ctx, r);
  EXPECT_STREQ(text, "4 2 x,[object Object],4,5 3 3 false true true");
  JS_FreeCString(e.ctx, text);
  JS_FreeValue(e.ctx, r);
  JSValue values[] = {JS_NewInt32(e.ctx, 7), JS_NewString(e.ctx, "s"), JS_NewObject(e.ctx)};
  JSValue arr = JS_NewArrayFrom(e.ctx, 3, values);
  ASSERT_TRUE(JS_IsArray(e.ctx, arr));
  JSValue global = JS_GetGlobalObject(e.ctx);
  JS_SetPropertyStr(e.ctx, global, "made", arr);
  JS_SetPropertyStr(e.ctx, global, "empty", JS_NewArrayFrom(e.ctx, 0, nullptr));
  const char* check = "made.push(8); [made.length, made[0] + made[1], typeof made[2], made[3], empty.length].join()";
  r = JS_Eval(e.ctx, check, std::strlen(check), "<made>", JS_EVAL_TYPE_GLOBAL);
  ASSERT_FALSE(JS_IsException(r)) << e.exception_text();
  text = JS_ToCString(e.ctx, r);
  EXPECT_STREQ(text, "4,7s,object,8,0");
  JS_FreeCString(e.ctx, text);
  JS_FreeValue(e.ctx, r);
  JS_FreeValue(e.ctx, global);
}

// Grows the heap past double its size by an array buffer as large as it
// and makes the next object start a collection: a full one, since the heap
// has doubled since the last.
::testing::AssertionResult collect_full(Engine& e) {
  JSMemoryUsage usage;
  JS_ComputeMemoryUsage(e.rt, &usage);
  const std::string grow =
      "(globalThis.ballast ||= []).push(new ArrayBuffer(" + std::to_string(usage.malloc_size + 4096) + "));";
  if (auto ok = run(e, grow.c_str()); !ok) return ok;
  JS_SetGCThreshold(e.rt, 0);
  return run(e, "({})");
}

// What is alive when the objects are kept (a realm's built-in layer) is
// passed over by every collection an allocation starts, of the new objects
// or full: what it holds stays, a kept object held only by garbage goes with
// it, and a cycle through kept objects waits for JS_RunGC(), after which the
// objects left are still kept. A cycle the page makes is freed by the full
// collections allocations start, even once it has lived through collections
// of the new objects. Freeing the runtime frees the kept objects too.
TEST(QuickJs, KeptObjectsAreLeftToWholeCollections) {
  struct Case {
    const char* name;
    const char* before;  // run before the objects are kept
    const char* after;   // run after
    int after_new;       // counted objects finalized after a collection of the new ones
    const char* then;    // run after that collection
    int after_full;      // finalized after a full collection an allocation starts
    int after_whole;     // finalized after JS_RunGC()
    const char* last;    // run after that
    int after_last;      // finalized after another full collection an allocation starts
    int made;            // counted objects made in all, finalized with the runtime
  };
  const Case cases[] = {
      {"a page cycle that lived through a collection of the new objects", "",
       "(function () { var a = make(), b = make(); a.b = b; b.a = a; globalThis.p = a; })();", 0,
       "delete globalThis.p;", 2, 2, "", 2, 2},
      {"a cycle through kept objects", "(function () { var a = make(), b = make(); a.b = b; b.a = a; globalThis.p = a; })();",
       "delete globalThis.p;", 0, "", 0, 2, "", 2, 2},
      {"kept objects stay kept after a whole collection",
       "(function () { var a = make(), b = make(); a.b = b; b.a = a; globalThis.p = a; globalThis.q = make(); q.q = q; })();",
       "delete globalThis.p;", 0, "", 0, 2, "delete globalThis.q;", 2, 3},
      {"a kept object held only by new garbage", "globalThis.o = make();",
       "(function () { var a = make(), b = make(); a.b = b; b.a = a; a.o = globalThis.o; })(); delete globalThis.o;", 3, "",
       3, 3, "", 3, 3},
      {"a new object held only by a kept one", "globalThis.o = make();", "o.y = make(); o.y.v = 7;", 0,
       "if (o.y.v !== 7) throw new Error('lost');", 0, 0, "delete globalThis.o;", 2, 2},
      {"a page cycle held by a kept object", "globalThis.o = make();",
       "(function () { var a = make(); a.a = a; o.c = a; })();", 0, "", 0, 0, "delete o.c;", 1, 2},
  };
  for (const Case& c : cases) {
    {
      Engine e;
      ASSERT_TRUE(add_counted(e)) << c.name;
      ASSERT_TRUE(run(e, c.before)) << c.name;
      JS_KeepGCObjects(e.rt);
      ASSERT_TRUE(run(e, c.after)) << c.name;
      JS_SetGCThreshold(e.rt, 0);
      ASSERT_TRUE(run(e, "({})")) << c.name;
      EXPECT_EQ(finalized, c.after_new) << c.name;
      ASSERT_TRUE(run(e, c.then)) << c.name;
      ASSERT_TRUE(collect_full(e)) << c.name;
      EXPECT_EQ(finalized, c.after_full) << c.name;
      JS_RunGC(e.rt);
      EXPECT_EQ(finalized, c.after_whole) << c.name;
      ASSERT_TRUE(run(e, c.last)) << c.name;
      ASSERT_TRUE(collect_full(e)) << c.name;
      EXPECT_EQ(finalized, c.after_last) << c.name;
    }
    EXPECT_EQ(finalized, c.made) << c.name;
  }
}

}  // namespace
