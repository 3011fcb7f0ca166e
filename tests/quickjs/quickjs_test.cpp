// The embedded engine builds, runs modules and can be interrupted.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
#include "quickjs.h"
#include "support/small_stack.h"
}
#include "engine_case.h"

namespace {

using qjstest::completion_text;
using qjstest::Engine;

// Where an error says it was thrown, as "line:col".
std::string line_col(Engine& e, JSValueConst exc) {
  int32_t line = 0, col = 0;
  JSValue v = JS_GetPropertyStr(e.ctx, exc, "lineNumber");
  JS_ToInt32(e.ctx, &line, v);
  JS_FreeValue(e.ctx, v);
  v = JS_GetPropertyStr(e.ctx, exc, "columnNumber");
  JS_ToInt32(e.ctx, &col, v);
  JS_FreeValue(e.ctx, v);
  return std::to_string(line) + ":" + std::to_string(col);
}


// A global script compiled in `e` and written as byte code; empty, with the
// failure reported, when it does not compile or cannot be written.
std::vector<uint8_t> written_bytecode(Engine& e, const std::string& src, const char* name) {
  JSValue fn = JS_Eval(e.ctx, src.data(), src.size(), name, JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_COMPILE_ONLY);
  if (JS_IsException(fn)) {
    ADD_FAILURE() << e.exception_text();
    return {};
  }
  size_t len = 0;
  uint8_t* buf = JS_WriteObject(e.ctx, &len, fn, JS_WRITE_OBJ_BYTECODE);
  JS_FreeValue(e.ctx, fn);
  if (!buf) {
    ADD_FAILURE() << "no byte code written for " << name;
    return {};
  }
  std::vector<uint8_t> bytes(buf, buf + len);
  js_free(e.ctx, buf);
  return bytes;
}

// Byte code read into `e` and run: its completion value as a string, or
// "THROW " and the error when reading or running it fails.
std::string read_and_run(Engine& e, const std::vector<uint8_t>& bytes, int flags = JS_READ_OBJ_BYTECODE) {
  JSValue read = JS_ReadObject(e.ctx, bytes.data(), bytes.size(), flags);
  if (JS_IsException(read)) return "THROW " + e.exception_text();
  JSValue r = JS_EvalFunction(e.ctx, read);
  if (JS_IsException(r)) return "THROW " + e.exception_text();
  const char* s = JS_ToCString(e.ctx, r);
  std::string out = s ? s : "<no string>";
  JS_FreeCString(e.ctx, s);
  JS_FreeValue(e.ctx, r);
  return out;
}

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

// Makes the engine's interrupt handler stop scripts once `deadline` has
// passed (it must outlive the runs).
void interrupt_after(Engine& e, std::chrono::steady_clock::time_point& deadline) {
  JS_SetInterruptHandler(
      e.rt,
      [](JSRuntime*, void* opaque) -> int {
        return std::chrono::steady_clock::now() > *static_cast<std::chrono::steady_clock::time_point*>(opaque);
      },
      &deadline);
}

// Endless loops that call nothing: a plain loop, and for-of loops over an
// array walked in place and over a Set, which their bodies keep growing.
TEST(QuickJs, InterruptHandlerStopsAnEndlessLoop) {
  for (const char* src : {"for (;;) {}", "var a = [0]; for (const x of a) a[a.length] = x;",
                          "var s = new Set([0]), n = 0; for (const x of s) s.add(++n), s.delete(x);",
                          "function* g() { for (;;) yield 1; } for (const x of g());",
                          "function* g() { for (;;) yield 1; } function* h() { for (const x of g()) yield x; }"
                          "for (const x of h());"}) {
    Engine e;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    interrupt_after(e, deadline);
    JSValue r = JS_Eval(e.ctx, src, strlen(src), "<loop>", JS_EVAL_TYPE_GLOBAL);
    ASSERT_TRUE(JS_IsException(r)) << src;
    EXPECT_NE(e.exception_text().find("interrupted"), std::string::npos) << src;
    JS_FreeValue(e.ctx, r);
  }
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

// Compiles a script of many assignments with the runtime's memory limit
// set a little above what it holds, at every step of the room the compile
// needs: wherever an allocation of the parse fails (byte code, a label of an
// assignment), the script is refused with the out-of-memory error, and the
// runtime still compiles and runs scripts once the limit is lifted.
TEST(QuickJs, AScriptCompiledAtTheMemoryLimitIsRefusedWithOutOfMemory) {
  std::string src = "var x, o = {}, a = [];\n";
  for (int i = 0; i < 400; ++i) {
    src += "x = " + std::to_string(i) + "; o.p = x; a[x] = x; x += 1;\n";
  }
  Engine e;
  JSMemoryUsage usage;
  int refused = 0;
  for (size_t room = 0; room < 96 * 1024; room += 24) {
    JS_RunGC(e.rt);
    JS_ComputeMemoryUsage(e.rt, &usage);
    JS_SetMemoryLimit(e.rt, size_t(usage.malloc_size) + room);
    JSValue r = JS_Eval(e.ctx, src.data(), src.size(), "<assignments>", JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_COMPILE_ONLY);
    JS_SetMemoryLimit(e.rt, size_t(-1));
    if (JS_IsException(r)) {
      ++refused;
      ASSERT_EQ(e.exception_text(), "InternalError: out of memory") << "room " << room;
    }
    JS_FreeValue(e.ctx, r);
  }
  EXPECT_GT(refused, 0);
  JSValue r = JS_Eval(e.ctx, src.data(), src.size(), "<assignments>", JS_EVAL_TYPE_GLOBAL);
  ASSERT_FALSE(JS_IsException(r)) << e.exception_text();
  JS_FreeValue(e.ctx, r);
  const char* check = "x + ' ' + o.p + ' ' + a.length";
  r = JS_Eval(e.ctx, check, std::strlen(check), "<check>", JS_EVAL_TYPE_GLOBAL);
  const char* text = JS_ToCString(e.ctx, r);
  EXPECT_STREQ(text, "400 399 400");
  JS_FreeCString(e.ctx, text);
  JS_FreeValue(e.ctx, r);
}

// A C string copy that runs out of memory frees what it held: a rope made
// flat for the copy (which the rope keeps as its text) and the string of a
// non-string value, for Latin-1 and two-byte texts alike. Every limit
// between no room and enough room for the copy ends with the heap as it
// was, and the copy then succeeds.
TEST(QuickJs, ACStringCopyOutOfMemoryFreesWhatItHeld) {
  Engine e;
  // make(k): a fresh rope of Latin-1 text (k 0), of two-byte text (k 1), or
  // an object whose string is two-byte text (k 2).
  const char* src = "var base = 'x'.repeat(6000); var make = k => k == 2 ? { toString() { return base + '\\u0416'; } }"
                    " : base + (k ? 'caf\\u00e9\\u0416' : 'caf\\u00e9').repeat(300); make(0) + make(1) + make(2)";
  JSValue warm = JS_Eval(e.ctx, src, std::strlen(src), "<make>", JS_EVAL_TYPE_GLOBAL);
  ASSERT_FALSE(JS_IsException(warm)) << e.exception_text();
  JS_FreeValue(e.ctx, warm);
  JSValue global = JS_GetGlobalObject(e.ctx);
  JSValue make = JS_GetPropertyStr(e.ctx, global, "make");
  for (int k = 0; k < 3; ++k) {
    int failed = 0, copied = 0;
    for (size_t room = 0; room < 96 * 1024; room += 256) {
      JS_RunGC(e.rt);
      JSMemoryUsage before{}, after{};
      JS_ComputeMemoryUsage(e.rt, &before);
      JSValue arg = JS_NewInt32(e.ctx, k);
      JSValue v = JS_Call(e.ctx, make, JS_UNDEFINED, 1, &arg);
      ASSERT_FALSE(JS_IsException(v)) << e.exception_text();
      JS_SetMemoryLimit(e.rt, size_t(before.malloc_size) + room);
      size_t len = 0;
      const char* s = JS_ToCStringLen(e.ctx, &len, v);
      JS_SetMemoryLimit(e.rt, size_t(-1));
      if (s) {
        ++copied;
      } else {
        ++failed;
        JS_FreeValue(e.ctx, JS_GetException(e.ctx));
      }
      JS_FreeCString(e.ctx, s);
      JS_FreeValue(e.ctx, v);
      JS_RunGC(e.rt);
      JS_ComputeMemoryUsage(e.rt, &after);
      EXPECT_EQ(after.malloc_count, before.malloc_count) << k << " room " << room;
      EXPECT_EQ(after.malloc_size, before.malloc_size) << k << " room " << room;
    }
    EXPECT_GT(failed, 0) << k;
    EXPECT_GT(copied, 0) << k;
  }
  JS_FreeValue(e.ctx, make);
  JS_FreeValue(e.ctx, global);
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
      {"a long line of non-ASCII text",
       nested_functions(0, 5, " ", repeated("'\xc3\xa9\xe4\xb8\xad' + '\xf0\x9f\x98\x80 words'; ", 40)) +
           "f0(); probe();"},
  };
  const char* prelude =
      "globalThis.seen = [];"
      "globalThis.probe = function () {"
      "  const frame = new Error().stack.split('\\n')[2];"
      "  seen.push(/([^\\s()]+:\\d+:\\d+)\\)?$/.exec(frame)[1]);"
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
      expected.push_back("src.js:" + position_at(c.source, at));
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
    const std::string where = line_col(e, exc);
    JS_FreeValue(e.ctx, exc);
    EXPECT_EQ(where, position_at(c.source, c.source.rfind(c.token)))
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
    out += " @" + line_col(e, exc);
    JS_FreeValue(e.ctx, exc);
    return out;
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

// A '(' at the start of an assignment expression whose next token cannot
// start a parameter (a function, a string, a number, '(' or '!') is parsed
// as an expression before asking whether '=>' follows it: the answer must
// still be the one the read ahead to the matching ')' gives, which tells a
// regular expression from a division by the token before it and may match
// another ')' than the parse, and an arrow there is refused at the token
// after '('.
TEST(QuickJs, ParenthesesThatCannotHoldParametersAreStillCheckedForArrows) {
  struct Case {
    const char* name;
    const char* source;
    const char* result;
  };
  const Case cases[] = {
      {"a called function", "(function() { return 1; })()", "1"},
      {"a negated call", "(!function() { return 1; }())", "false"},
      {"divisions after the ')'", "(8) / 2 / 2", "2"},
      {"a regular expression inside", "(function() { return /\\)/.test(')'); })()", "true"},
      {"an arrow inside", "var f = (1, (a) => a + 1); f(2)", "3"},
      {"a function before '=>'", "(function() {}) => 1", "SyntaxError: missing formal parameter @1:2"},
      {"a string before '=>'", "(\"a\") => 1", "SyntaxError: missing formal parameter @1:2"},
      {"parentheses before '=>'", "((a)) => a", "SyntaxError: missing formal parameter @1:2"},
      {"a line break before '=>'", "(function() {})\n=> 1", "SyntaxError: unexpected token in expression: '=>' @2:1"},
      {"an error in an arrow's place", "(1 + ) => 2", "SyntaxError: missing formal parameter @1:2"},
      {"an error in an expression", "(1 + ) + 2", "SyntaxError: unexpected token in expression: ')' @1:6"},
      {"a division the read ahead takes for a regular expression", "(1, `a` / 2, /) => 1/)",
       "SyntaxError: missing formal parameter @1:2"},
      {"a regular expression the read ahead takes for a division", "(0, function() { {} /}) => {/ })",
       "SyntaxError: missing formal parameter @1:2"},
      {"await, a name to the read ahead", "(0, async function() { await /}) => {/ })",
       "SyntaxError: missing formal parameter @1:2"},
      {"the parse's own error when the read ahead finds no arrow", "var of = 6; (0, of /}) => {/ 2)",
       "SyntaxError: unexpected token in expression: '}' @1:21"},
  };
  for (const Case& c : cases) {
    Engine e;
    EXPECT_EQ(outcome(e, c.source, JS_EVAL_TYPE_GLOBAL), c.result) << c.name;
  }
}

// A '[' or '{' at the start of an assignment expression is read ahead only
// to its first element or property value that no pattern starts a target
// with (a number, a string, a function ...) and is then parsed as a literal:
// the answer must still be the one the read ahead to the matching bracket
// gives. A literal followed by '=', one that fails to parse and one holding a
// '/' the read ahead may read otherwise are read ahead again, and when '='
// follows, the script, eval or module is parsed again as a pattern.
TEST(QuickJs, LiteralsReadAheadToAValueAreStillCheckedForPatterns) {
  struct Case {
    const char* name;
    const char* source;
    const char* result;
    int type = JS_EVAL_TYPE_GLOBAL;
  };
  const Case cases[] = {
      {"an array of numbers", "var a = [1, 2, 3]; a.length + a[2]", "6"},
      {"an object with a function", "var o = {f: function() { return 3; }, n: 1}; o.f() + o.n", "4"},
      {"a ternary's ':' in an object", "var o = {a: true ? 1 : 2, b: -1}; o.a + o.b", "0"},
      {"a literal's member assigned", "var r = [1][0] = 2; r", "2"},
      {"an object literal's member assigned", "({a: 1}.b = 3)", "3"},
      {"a pattern whose target is a called function's member",
       "var o = {}; [function() { return o; }().x] = [4]; o.x", "4"},
      {"a pattern after a literal", "var x = [1, 2]; var o = {}; [function() { return o; }().y] = [6]; x[0] + o.y",
       "7"},
      {"a pattern in an eval", "eval(\"var q = {}; [function() { return q; }().z] = [8]; q.z\")", "8"},
      {"a pattern in a module",
       "var o = {}; [function() { return o; }().x] = [9]; globalThis.out = o.x + [1, 2].length", "11",
       JS_EVAL_TYPE_MODULE},
      {"an invalid pattern in a module", "var o = {}; [1, function() { return o; }().x] = [9];",
       "SyntaxError: invalid destructuring target @1:15", JS_EVAL_TYPE_MODULE},
      {"an object literal assigned", "({a: 1} = {})", "SyntaxError: invalid destructuring target @1:7"},
      {"an array literal assigned", "[1, 2] = [3]", "SyntaxError: invalid destructuring target @1:3"},
      {"an error inside an object assigned", "({a: 1, b: } = {})",
       "SyntaxError: invalid destructuring target @1:7"},
      {"an error inside an array assigned", "[1, '\\x'] = 2",
       "SyntaxError: malformed escape sequence in string literal @1:6"},
      {"a regular expression read ahead as a division",
       "function* g() { return [1, yield /re/]; } var it = g(); it.next(); it.next(2).value[1]", "2"},
      {"a regular expression whose '}}=' the read ahead takes for the end",
       "({a: function() { if (x) /}}=/.test(y) }}).a.length",
       "SyntaxError: invalid destructuring target @1:41"},
  };
  for (const Case& c : cases) {
    Engine e;
    EXPECT_EQ(outcome(e, c.source, c.type), c.result) << c.name;
  }
}

// A parameter list holding a default value gets a scope of its own, where a
// default's closure sees the variables outside the function and not the
// body's; a list of nothing but names is not read ahead for an '=', and one
// with a comment, a line break or a default anywhere must still be.
TEST(QuickJs, ParameterDefaultsAreFoundInAnyParameterList) {
  struct Case {
    const char* name;
    const char* source;
    const char* result;
  };
  const Case cases[] = {
      {"names only", "function f(a, b, ...c) { return a + b + c.length; } f(1, 2, 3, 4)", "5"},
      {"a default", "var x = 1; function f(a = () => x) { var x = 2; return a(); } f()", "1"},
      {"a default after a comment holding ')'",
       "var x = 1; function f(b /* ) */, a = () => x) { var x = 2; return a(); } f()", "1"},
      {"a default after a line break", "var x = 1; function f(b,\n a = () => x) { var x = 2; return a(); } f()",
       "1"},
      {"a method's default", "var x = 1; var o = { m(b, a = () => x) { var x = 2; return a(); } }; o.m()", "1"},
      {"an arrow's default", "var x = 1; var g = (b, a = () => x) => { var x = 2; return a(); }; g()", "1"},
      {"a number in place of a name", "function f(a, 1b) {}", "SyntaxError: invalid number literal @1:15"},
      {"names up to the end of the source", "function f(a, b", "SyntaxError: expecting ',' @1:16"},
  };
  for (const Case& c : cases) {
    Engine e;
    EXPECT_EQ(outcome(e, c.source, JS_EVAL_TYPE_GLOBAL), c.result) << c.name;
  }
}

// The names a parameter's pattern binds in code that is not strict are the
// function's own variables, found before any `with` object around it and
// apart from the globals: each gets its value once, in the pattern's
// order, nested, with a rest or a default, and the body, its closures, a
// direct eval and a generator's later steps see and change the same
// bindings (while `arguments` keeps the object passed).
TEST(QuickJs, ParameterPatternsBindTheFunctionsOwnVariables) {
  struct Case {
    const char* name;
    const char* source;
    const char* result;
  };
  const Case cases[] = {
      {"nested, with a rest",
       "function f({a, b: {c}, ...r}) { return a + c + JSON.stringify(r); } f({a: 1, b: {c: 2}, d: 3, e: 4})",
       "3{\"d\":3,\"e\":4}"},
      {"an array's holes and rest", "(function ([x, , y, ...z]) { return [x, y, z.length].join(); })([1, 2, 3, 4, 5])",
       "1,3,2"},
      {"an arrow's nested array and object", "(({a: [x, {y}]}) => x + y)({a: [1, {y: 2}]})", "3"},
      {"getters read once each in the pattern's order",
       "var log = []; var src = { get a() { log.push('a'); return 1; }, get b() { log.push('b'); return 2; } };"
       " (function ({b, a}) { return a + b; })(src) + log.join()",
       "3b,a"},
      {"a proxy's gets in order",
       "var log = []; var p = new Proxy({x: 1, y: 2, z: 3}, { get(t, k) { log.push(String(k)); return t[k]; } });"
       " (function ({y, ...r}) { return y + Object.keys(r).join(); })(p) + log.join()",
       "2x,zy,x,z"},
      {"not the object of a `with` around the function",
       "var o = {a: 'with', c: 'with'}; var f; with (o) { f = function ({a, b: [c]}) { a += '!'; return a + c; }; }"
       " f({a: 'A', b: ['C']}) + o.a + o.c",
       "A!Cwithwith"},
      {"not a global of the same name", "var a = 'global'; (function ({a}) { a = 'local'; })({a: 1}); a", "global"},
      {"changed by the body, `arguments` kept",
       "(function ({a}) { a = 5; return a + ':' + arguments[0].a; })({a: 1})", "5:1"},
      {"seen and changed by a direct eval",
       "(function ({a}, [b]) { eval('a += 10; var c = b * 2'); return a + c; })({a: 1}, [3])", "17"},
      {"shared by closures",
       "var fs = (function ({a}) { return [() => a, v => { a = v; }]; })({a: 1}); fs[1](7); fs[0]()", "7"},
      {"a generator's later steps",
       "function* g({a, ...r}) { yield a; a = 'again'; yield a + Object.keys(r).join(); } [...g({a: 1, b: 2, c: 3})].join('|')",
       "1|againb,c"},
      {"declared again by the body", "(function ({a}, [b]) { var a; function b() {} return a + typeof b; })({a: 7}, [1])",
       "7function"},
      {"a rest parameter's pattern", "(function (x, ...[a, {b}]) { return x + a + b; })(1, 2, {b: 3})", "6"},
      {"defaults, in their own scope", "(function ({a = 2, b} = {b: 3}) { return a * b; })()", "6"},
      {"nothing to take apart", "(function ({a}) { return a; })(null)",
       "TypeError: cannot convert to object @0:0"},
  };
  for (const Case& c : cases) {
    Engine e;
    EXPECT_EQ(outcome(e, c.source, JS_EVAL_TYPE_GLOBAL), c.result) << c.name;
  }
}

// Each call's backtrace gives the line and column of the name it calls, counted from
// the start of the source: lines end at line feeds (a carriage return is a
// column), and a column is a character, whatever the number of its UTF-8
// bytes. Nested functions are finished before the code around them, so the
// positions are found jumping back and forth; a short source and a long one
// are counted differently.
TEST(QuickJs, CallsReportTheirPlaceInTheSource) {
  const std::string prelude =
      "var r = []; function p() { return /(\\d+:\\d+)\\)?$/.exec(new Error().stack.split('\\n')[2])[1]; }\n";
  const std::string padding = "// " + std::string(300, '.') + "\n";
  struct Case {
    const char* name;
    std::string body;
  };
  const Case cases[] = {
      {"a short script", "r.push(p());\n r.push(p()); r.push(p());\n"},
      {"a short script with carriage returns", "var a = 1;\r\nr.push(p());\rr.push(p());\n"},
      {"nested functions", padding +
                               "r.push(p());\n(function () {\n  var a = 1; r.push(p()); r.push(p());\n"
                               "  (function () { r.push(p());\n    r.push(p()); })();\n  r.push(p());\n})();\n"
                               "r.push(p());"},
      {"characters that are not ASCII", padding +
                                            "var s = '\xc3\xa9', t = '\xf0\x9f\x98\x80'; r.push(p());\n"
                                            "var u = '\xe2\x82\xac';r.push(p());r.push(p());\n"},
      {"carriage returns and long lines", padding + "var a = 1;\r\nr.push(p());\r" + std::string(200, ' ') +
                                              "r.push(p());\n" + std::string(100, ' ') + "r.push(p());"},
  };
  for (const Case& c : cases) {
    const std::string src = prelude + c.body + "\nr.join(' ')";
    std::string expected;
    int line = 1, col = 1;
    for (size_t i = 0; i < src.size(); i++) {
      if (i >= prelude.size() && src.compare(i, 4, "p())") == 0) {
        expected += (expected.empty() ? "" : " ") + std::to_string(line) + ":" + std::to_string(col);
      }
      unsigned char b = src[i];
      if (b == '\n') {
        line++;
        col = 1;
      } else if (b < 0x80 || b >= 0xc0) {
        col++;
      }
    }
    Engine e;
    EXPECT_EQ(outcome(e, src, JS_EVAL_TYPE_GLOBAL), expected) << c.name;
  }
}

// The passes that rewrite a function's byte code copy each opcode they keep
// as it is, whatever its size (a 'with' block's variables, classes, private
// fields, closures, constants, a const's assignment): the code runs as
// written, and its size is the one the rewriting gives.
TEST(QuickJs, OpcodesOfEverySizeAreCopiedWhole) {
  const std::string src =
      "var o = { v: 1 }, out = [];\n"
      "with (o) { v = v + 1; out.push(v); }\n"
      "class A { #p = 3; static s = 4; m() { return this.#p; } }\n"
      "const k = 5; try { k = 6; } catch (e) { out.push(e.name); }\n"
      "function mk() { var c = 7; return () => c++; }\n"
      "var f = mk(); f(); out.push(f());\n"
      "out.push(new A().m() + A.s, 123456789, -1.5, 's'.repeat(2), typeof undefinedName, delete o.v);\n"
      "out.join()";
  Engine e;
  EXPECT_EQ(outcome(e, src, JS_EVAL_TYPE_GLOBAL), "2,TypeError,8,7,123456789,-1.5,ss,undefined,true");
  JSValue fn = JS_Eval(e.ctx, src.data(), src.size(), "copy.js", JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_COMPILE_ONLY);
  ASSERT_FALSE(JS_IsException(fn));
  size_t size = 0;
  uint8_t* buf = JS_WriteObject(e.ctx, &size, fn, JS_WRITE_OBJ_BYTECODE);
  ASSERT_NE(buf, nullptr);
  js_free(e.ctx, buf);
  JS_FreeValue(e.ctx, fn);
  EXPECT_EQ(size, 997u);
}

// A local variable updated in place (x++, --x, x += 2, x += "a", x += y,
// x = y then x) is compiled to the short update opcodes, each of which
// makes the byte code shorter: the size written, with the debug
// information, is the one those transformations give.
TEST(QuickJs, LocalUpdatesCompileToTheirShortForms) {
  Engine e;
  const std::string src =
      "function g(a) { var v = 1; return function (b) { var i = 0, s = \"\", j = 1, k; "
      "i++; i--; ++i; --i; i += 2; s += \"a\"; j += i; j += b; j += v; j += a; k = i; k; "
      "return i + j + k + s; }; }";
  JSValue fn = JS_Eval(e.ctx, src.data(), src.size(), "peep.js", JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_COMPILE_ONLY);
  ASSERT_FALSE(JS_IsException(fn));
  size_t size = 0;
  uint8_t* buf = JS_WriteObject(e.ctx, &size, fn, JS_WRITE_OBJ_BYTECODE);
  ASSERT_NE(buf, nullptr);
  js_free(e.ctx, buf);
  JS_FreeValue(e.ctx, fn);
  EXPECT_EQ(size, 576u);
}

// Comments end where a line ends (a line feed, a carriage return, U+2028 or
// U+2029) or at '*/', whatever they hold (tabs, controls, non-ASCII text, a
// lone '*' or '/'), and a line break inside a block comment ends a
// statement as a line break does.
TEST(QuickJs, CommentsEndAtTheirLineTerminatorOrClose) {
  struct Case {
    const char* name;
    const char* source;
    const char* result;
  };
  const Case cases[] = {
      {"a line comment to a line feed", "var a = 1; // a = 2;\n a + 1", "2"},
      {"a line comment to a carriage return", "var a = 1; // a = 2;\r a + 2", "3"},
      {"a line comment to U+2028", "var a = 1; // caf\xc3\xa9 a = 2;\xe2\x80\xa8 a + 3", "4"},
      {"a line comment with controls and tabs", "var a = 1; // \t\x01\x0b\x0c\x1f a = 2;\n a", "1"},
      {"a line comment at the end", "var a = 5; a // the end", "5"},
      {"a block comment with stars", "var a = 1 /* * ** / *a = 2;*/ + 1; a", "2"},
      {"a block comment with a line feed ends a statement", "var a = 1, b = 2\nvar c = a /* \n */ b", "2"},
      {"a block comment with U+2029 ends a statement", "var a = 1, b = 2\nvar c = a /* \xe2\x80\xa9 */ b", "2"},
      {"a block comment without a line break", "var a = 6; a /* x */ + 1", "7"},
      {"an unterminated block comment", "var a = 1; /* open\n  * still",
       "SyntaxError: unexpected end of comment @1:12"},
  };
  for (const Case& c : cases) {
    Engine e;
    EXPECT_EQ(outcome(e, c.source, JS_EVAL_TYPE_GLOBAL), c.result) << c.name;
  }
}

// Runs of spaces and tabs between tokens are passed over whatever their
// length and mix, with form feeds and vertical tabs among them; a line break
// among blanks still ends a statement, and a token after blanks, or after a
// line break and an indentation, is still found where it starts.
TEST(QuickJs, BlanksBetweenTokensAreSkippedWhateverTheirRun) {
  struct Case {
    const char* name;
    const char* source;
    const char* result;
  };
  const Case cases[] = {
      {"single and long runs", "var  a =\t1 ,   b\t\t\t= 2 ;    a+\t \t b", "3"},
      {"form feeds and vertical tabs among blanks", "var a = 1; \t\f \v\t a \v\f + \t 2", "3"},
      {"a line feed after blanks ends a statement", "var a = 1, b = 1; a \t \n\t\t ++b; a * 10 + b", "12"},
      {"a line feed before an indentation ends a statement", "var a = 1, b = 1; a\n\t\t\t    ++b; a * 10 + b", "12"},
      {"a CRLF among blanks ends a statement", "var a = 1, b = 1; a  \t\r\n \t ++b; a * 10 + b", "12"},
      {"a return with its value after a line break", "(function () { return \t \n\t  7; })()", "undefined"},
      {"a regular expression after an indentation", "var x = 1;\n\t\t  /b/.test('abc') ? 'yes' : 'no'", "yes"},
      {"blanks to the end", "40 + 2 \t \t  ", "42"},
      {"an identifier ending at a non-ASCII letter", "var caf\xc3\xa9 = 4, caf = 1; caf\xc3\xa9 + caf", "5"},
      {"an error after blanks", "var a = 1;\n\t\t  \t  a = \t\t  @",
       "SyntaxError: unexpected token in expression: '@' @2:16"},
  };
  for (const Case& c : cases) {
    Engine e;
    EXPECT_EQ(outcome(e, c.source, JS_EVAL_TYPE_GLOBAL), c.result) << c.name;
  }
}

// The lines of a source are found once for all its positions: a position on
// a line holding a character outside ASCII before it counts its column in
// characters, wherever that character and the line's ends fall in the source
// (lines of every length and offset, several lines in a few bytes, a line
// whose only such character is far from its end, the source's last bytes).
TEST(QuickJs, PositionsCountCharactersOnLinesHoldingNonAsciiText) {
  std::string source;
  for (int pad = 0; pad < 40; ++pad) {
    source += "/*" + std::string(pad, 'x') + "\xc3\xa9*/probe();\n";
    source += std::string(pad % 7, ' ') + "probe(); /*" + std::string(pad, '-') + "*/\n";
  }
  for (int i = 0; i < 12; ++i) source += "'\xe4\xb8\xad';probe()\n";
  for (int i = 0; i < 6; ++i) source += "'\xf0\x9f\x98\x80'; /*" + std::string(40 + i, 'y') + "*/ probe();\n";
  source += "/*\xc3\xa9*/probe();";
  const char* prelude =
      "globalThis.seen = [];"
      "globalThis.probe = function () {"
      "  const frame = new Error().stack.split('\\n')[2];"
      "  seen.push(/([^\\s()]+:\\d+:\\d+)\\)?$/.exec(frame)[1]);"
      "};";
  Engine e;
  ASSERT_TRUE(run(e, prelude));
  JSValue r = JS_Eval(e.ctx, source.data(), source.size(), "src.js", JS_EVAL_TYPE_GLOBAL);
  ASSERT_FALSE(JS_IsException(r)) << e.exception_text();
  JS_FreeValue(e.ctx, r);
  std::string expected;
  for (size_t at = source.find("probe("); at != std::string::npos; at = source.find("probe(", at + 1)) {
    expected += (expected.empty() ? "" : " ") + ("src.js:" + position_at(source, at));
  }
  EXPECT_EQ(completion_text(e, "seen.join(' ')"), expected);
}

// Binary operators group by precedence and from the left at every level,
// mixed in every order, '#name in' makes a relational operand of its own,
// and 'in' is no operator in a for head's initializer.
TEST(QuickJs, BinaryOperatorsGroupByPrecedence) {
  struct Case {
    const char* source;
    const char* result;
  };
  const Case cases[] = {
      {"1 + 2 * 3", "7"},
      {"2 * 3 + 4 * 5 - 6 / 2 % 4", "23"},
      {"10 - 4 - 3 + 100 / 10 / 5", "5"},
      {"1 << 2 + 1", "8"},
      {"1 + 1 << 2 >> 1 >>> 1", "2"},
      {"-16 >> 2 >>> 28 | 0", "15"},
      {"1 < 2 == 3 > 4", "false"},
      {"1 == 1 < 2", "true"},
      {"3 & 5 ^ 6 | 8", "15"},
      {"8 | 6 ^ 5 & 3", "15"},
      {"1 | 2 & 3 == 3", "1"},
      {"5 ^ 3 != 3 & 2 == 1 ^ 9", "12"},
      {"2 ** 3 ** 2 * 2 - 1", "1023"},
      {"[] instanceof Array == 'x' in {x: 1} === true", "true"},
      {"typeof 1 + 2 * - 3 + !0", "number-6true"},
      {"1 + 2 && 3 * 4 || 5 | 6 & 7 ^ 8 !== 9", "12"},
      {"var s = ''; for (var i = 'k' in {} ? 1 : 0; i < 3; i++) s += i; s", "THROW SyntaxError: expecting ';'"},
      {"var s = ''; for (var i = ('k' in {}) ? 1 : 0; i < 3; i++) s += i; s", "012"},
      {"var r = []; for (var k in {a: 1} || 2) r.push(k); r.join()", "a"},
      {"class A { #x = 1; static t(o) { return [#x in o, 1 == #x in o, #x in o === true, #x in o | 2]; } }"
       " A.t(new A()).join() + ';' + A.t({}).join()",
       "true,true,true,3;false,false,false,2"},
      {"class A { #x; static t(o) { return #x in o < 2; } }", "THROW SyntaxError: expecting ';'"},
      {"class A { #x; static t(o) { return #x in o in o; } }", "THROW SyntaxError: expecting ';'"},
      {"class A { #x; static t(o) { return 1 + #x in o; } }", "THROW SyntaxError: unexpected token in expression: '#x'"},
      {"1 + * 2", "THROW SyntaxError: unexpected token in expression: '*'"},
  };
  for (const Case& c : cases) {
    Engine e;
    EXPECT_EQ(completion_text(e, c.source), c.result) << c.source;
  }
}

// Values written out and read back come back the same, whatever their size:
// the writer's buffer grows under values of one, two, four and eight bytes
// (numbers, lengths, string bytes) landing at every offset of its growth,
// and a function's byte code read back runs as compiled.
TEST(QuickJs, WrittenValuesReadBackTheSame) {
  Engine e;
  const char* src =
      "var out = [];"
      "for (var n = 0; n < 300; n++) {"
      "  var a = [];"
      "  for (var i = 0; i < n % 23; i++) a.push(i * 65537, i / 3, -i - 0.5, 'x'.repeat(i * 7));"
      "  out.push({n: n, big: 2 ** 40 + n, s: '\\u00e9\\u4e2d'.repeat(n % 9) + 'z'.repeat(n), a: a});"
      "}"
      "out";
  JSValue v = JS_Eval(e.ctx, src, strlen(src), "<write>", JS_EVAL_TYPE_GLOBAL);
  ASSERT_FALSE(JS_IsException(v)) << e.exception_text();
  JSValue json = JS_JSONStringify(e.ctx, v, JS_UNDEFINED, JS_UNDEFINED);
  const char* text = JS_ToCString(e.ctx, json);
  const std::string expected = text;
  JS_FreeCString(e.ctx, text);
  JS_FreeValue(e.ctx, json);
  JSValue items = JS_GetPropertyStr(e.ctx, v, "length");
  int32_t count = 0;
  JS_ToInt32(e.ctx, &count, items);
  ASSERT_EQ(count, 300);
  // One item at a time, then all: every size from a few bytes to the whole.
  for (int i = 0; i <= count; ++i) {
    JSValue item = i < count ? JS_GetPropertyUint32(e.ctx, v, i) : JS_DupValue(e.ctx, v);
    size_t len = 0;
    uint8_t* buf = JS_WriteObject(e.ctx, &len, item, 0);
    ASSERT_NE(buf, nullptr);
    // Every shorter prefix of the last item is refused, whichever number
    // it ends in.
    for (size_t cut = 0; i == count - 1 && cut < len; ++cut) {
      JSValue part = JS_ReadObject(e.ctx, buf, cut, 0);
      EXPECT_TRUE(JS_IsException(part)) << "prefix of " << cut << " bytes";
      JS_FreeValue(e.ctx, part);
      JS_FreeValue(e.ctx, JS_GetException(e.ctx));
    }
    JSValue back = JS_ReadObject(e.ctx, buf, len, 0);
    js_free(e.ctx, buf);
    ASSERT_FALSE(JS_IsException(back)) << e.exception_text();
    JSValue a = JS_JSONStringify(e.ctx, item, JS_UNDEFINED, JS_UNDEFINED);
    JSValue b = JS_JSONStringify(e.ctx, back, JS_UNDEFINED, JS_UNDEFINED);
    const char* sa = JS_ToCString(e.ctx, a);
    const char* sb = JS_ToCString(e.ctx, b);
    EXPECT_STREQ(sa, sb) << "item " << i;
    if (i == count) EXPECT_EQ(expected, sb);
    JS_FreeCString(e.ctx, sa);
    JS_FreeCString(e.ctx, sb);
    JS_FreeValue(e.ctx, a);
    JS_FreeValue(e.ctx, b);
    JS_FreeValue(e.ctx, back);
    JS_FreeValue(e.ctx, item);
  }
  JS_FreeValue(e.ctx, items);
  JS_FreeValue(e.ctx, v);

  const char* code =
      "function f(n) { var s = 0; for (var i = 0; i < n; i++) s += i % 7 == 3 ? i * 1.5 : -i; return s; }"
      "[f(10), f(1000), 'a\\u4e2d' + 'b'.repeat(70000).length]";
  std::vector<uint8_t> bytes = written_bytecode(e, code, "<code>");
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(read_and_run(e, bytes), "-37.5,-320750,a\xe4\xb8\xad" "70000");
}

// Byte code read into another runtime names that runtime's atoms: every
// opcode that names one (a property, a global, a name looked up through
// `with`) is relocated wherever it stands among the others, and the atom
// indexes, numbers and lengths it holds take one, two or three bytes.
TEST(QuickJs, BytecodeReadInAnotherRuntimeNamesItsAtoms) {
  constexpr int kNames = 9000;
  std::string code = "var o = {}; var s = 0;";
  for (int i = 0; i < kNames; ++i) code += " o.p" + std::to_string(i) + " = " + std::to_string(i) + ";";
  for (int i = 0; i < kNames; ++i) code += " s += o.p" + std::to_string(i) + ";";
  code += " var g8999 = 7; var w; with (o) { w = p8999 + p63 + p64 + g8999; }";
  code += " var long = '" + std::string(20000, 'y') + "';";
  code += " [s, w, Object.keys(o)[8191], Object.keys(o).length, long.length, typeof o.p9000].join()";
  std::vector<uint8_t> bytes;
  {
    Engine writer;
    // Atoms the reader's runtime lacks, so that the two number them apart.
    ASSERT_EQ(completion_text(writer, "var q = {}; for (var i = 0; i < 500; i++) q['w' + i] = i; 1"), "1");
    bytes = written_bytecode(writer, code, "<atoms>");
    ASSERT_FALSE(bytes.empty());
  }
  Engine reader;
  const long long sum = static_cast<long long>(kNames - 1) * kNames / 2;
  EXPECT_EQ(read_and_run(reader, bytes), std::to_string(sum) + ",9133,p8191,9000,20000,undefined");
}

// A function with many variables finds each of its names through an index
// of its own variables: every one of them, those declared after names were
// looked up, never a block's `let` or `const` outside the block, and an
// argument, a closure's capture or the global when no variable has the name.
TEST(QuickJs, FunctionsWithManyVariablesFindEachName) {
  std::string vars;
  for (int i = 0; i < 200; ++i) vars += "var v" + std::to_string(i) + " = " + std::to_string(i) + "; ";
  std::string sum = "0";
  for (int i = 0; i < 200; ++i) sum += " + v" + std::to_string(i);
  // Names made among others at irregular intervals, so that some of them
  // share their first place in the index.
  std::string mixed, mixed_sum = "0";
  for (int i = 0; i < 500; ++i) {
    const std::string n = std::to_string(i);
    mixed += "var w" + n + " = " + n + "; ({";
    for (int k = 0; k < (i * 7919) % 5; ++k) mixed += "q" + n + "_" + std::to_string(k) + ": 0, ";
    mixed += "}); ";
    mixed_sum += " + w" + n;
  }
  std::string functions, calls = "0";
  for (int i = 0; i < 300; ++i) {
    const std::string n = std::to_string(i);
    functions += "function g" + n + "() { return " + n + "; } ({";
    for (int k = 0; k < (i * 7919) % 5; ++k) functions += "r" + n + "_" + std::to_string(k) + ": 0, ";
    functions += "}); ";
    calls += " + g" + n + "()";
  }
  struct Case {
    const char* name;
    std::string source;
    const char* result;
  };
  const Case cases[] = {
      {"every variable", "(function() { " + vars + "return " + sum + "; })()", "19900"},
      {"names made at irregular intervals", "(function() { " + mixed + "return " + mixed_sum + "; })()", "124750"},
      {"function declarations", "(function() { " + vars + functions + "return " + calls + "; })()", "44850"},
      {"declared after lookups", "(function() { " + vars + "v1 = v2 + v3; var late = v1 * 2; return late; })()",
       "10"},
      {"a block's let stays in its block",
       "var x = 'outer'; (function() { " + vars + "{ let x = 'inner'; v0 = x; } return x + ',' + v0; })()",
       "outer,inner"},
      {"a block's const stays in its block",
       "var y = 1; (function() { " + vars + "for (const y of [7]) v1 = y; return y + v1; })()", "8"},
      {"an argument of the same name", "(function(v5, a) { " + vars + "return v5 + a; })(100, 1)", "6"},
      {"an argument without a variable", "(function(a, b) { " + vars + "return a * b + v199; })(6, 7)", "241"},
      {"a closure captures the variable", "(function() { " + vars + "return () => v150 + v7; })()()", "157"},
      {"an inner function's own variable",
       "(function() { " + vars + "function g() { var v3 = 'g'; return v3; } return g() + v3; })()", "g3"},
      {"the global when no variable has the name",
       "var glob = 'G'; (function() { " + vars + "return glob + typeof nothing; })()", "Gundefined"},
      {"redeclared variables are one", "(function() { " + vars + vars + "v9 = 'nine'; return v9 + v10; })()",
       "nine10"},
      {"a function declaration and a variable of its name",
       "(function() { " + vars + "var h = 1; function h() {} return typeof h + v42; })()", "number42"},
      {"arguments", "(function(a) { " + vars + "return arguments.length + v1; })(1, 2, 3)", "4"},
      {"eval sees the variables", "(function() { " + vars + "return eval('v120 + v80'); })()", "200"},
  };
  for (const Case& c : cases) {
    Engine e;
    JSValue r = JS_Eval(e.ctx, c.source.data(), c.source.size(), "<vars>", JS_EVAL_TYPE_GLOBAL);
    ASSERT_FALSE(JS_IsException(r)) << c.name << ": " << e.exception_text();
    const char* text = JS_ToCString(e.ctx, r);
    EXPECT_STREQ(text, c.result) << c.name;
    JS_FreeCString(e.ctx, text);
    JS_FreeValue(e.ctx, r);
  }
}

// Scopes of many declarations (a library wrapped in one function) find each
// name as a walk of their declarations would: from closures and nested
// functions, shadowed in blocks and inner functions, behind a `with` object,
// not before its declaration, not from a parameter default; a declaration
// of a name already declared is still refused, in a function and in a
// script of many global variables.
TEST(QuickJs, ScopesOfManyDeclarationsFindEachName) {
  std::string lets;
  for (int i = 0; i < 100; ++i) lets += "let l" + std::to_string(i) + " = " + std::to_string(i) + "; ";
  for (int i = 0; i < 100; ++i) lets += "const c" + std::to_string(i) + " = " + std::to_string(i) + "; ";
  for (int i = 0; i < 20; ++i) lets += "class K" + std::to_string(i) + " {} ";
  std::string globals, global_lets;
  for (int i = 0; i < 200; ++i) globals += "var g" + std::to_string(i) + " = " + std::to_string(i) + "; ";
  for (int i = 0; i < 200; ++i) global_lets += "let h" + std::to_string(i) + " = " + std::to_string(i) + "; ";
  struct Case {
    const char* name;
    std::string source;
    const char* result;
  };
  const std::string redefined = "THROW SyntaxError: invalid redefinition of lexical identifier";
  const Case cases[] = {
      {"from a closure", "(function() { 'use strict'; " + lets + "return (() => l0 + l99 + c0 + c99)(); })()", "198"},
      {"from functions nested deeper",
       "(function() { " + lets + "return function() { return function() { return l50 + c50 + typeof K3; }(); }(); })()",
       "100function"},
      {"a block's let shadows", "(function() { " + lets + "{ let l5 = 'inner'; var r = l5; } return r + l5; })()",
       "inner5"},
      {"a loop's const shadows",
       "(function() { " + lets + "for (const l3 of ['of']) { var r = l3; } return r + l3; })()", "of3"},
      {"an inner function's own let",
       "(function() { " + lets + "function g() { let l7 = 'g'; return l7; } return g() + l7; })()", "g7"},
      {"a catch parameter shadows",
       "(function() { " + lets + "try { throw 'x'; } catch (l9) { return l9 + c9; } })()", "x9"},
      {"not before its declaration",
       "(function() { function early() { return late; } " + lets +
           "try { early(); } catch (e) { return e.name; } let late = 1; })()",
       "ReferenceError"},
      {"a const is not assigned", "(function() { " + lets + "try { c3 = 9; } catch (e) { return e.name + c3; } })()",
       "TypeError3"},
      {"nor from a closure",
       "(function() { " + lets + "try { (() => { c4 = 1; })(); } catch (e) { return e.name + c4; } })()",
       "TypeError4"},
      {"a with object inside the declarations",
       "(function() { " + lets + "var o = {l2: 'w'}; with (o) { var r = (() => l2)(); } return r + l2; })()", "w2"},
      {"declarations inside a with",
       "(function() { var o = {x: 'w'}; with (o) { " + lets + "return (() => x + l1)(); } })()", "w1"},
      {"a parameter default does not see the body",
       "(function(a = () => typeof l1) { " + lets + "return a() + l1; })()", "undefined1"},
      {"the global when no declaration has the name",
       "var glob = 'G'; (function() { " + lets + "return glob + typeof nothing; })()", "Gundefined"},
      {"eval sees the declarations", "(function() { " + lets + "return eval('l60 + c40'); })()", "100"},
      {"a var after a block's let of its name", "(function() { " + lets + "{ let v = 1; } var v = 2; return v; })()",
       "2"},
      {"a let declared again", "(function() { " + lets + "let l20 = 1; })", redefined.c_str()},
      {"a var of a let's name", "(function() { " + lets + "var l21; })", redefined.c_str()},
      {"a block's var of a let's name", "(function() { " + lets + "{ var l22; } })", redefined.c_str()},
      {"a let of a var's name", "(function() { var v = 1; " + lets + "let v = 2; })",
       "THROW SyntaxError: invalid redefinition of a variable"},
      {"global variables declared again", globals + "var g3 = 'again'; g3 + g4", "again4"},
      {"a global let of a variable's name", globals + "let g5 = 1;",
       "THROW SyntaxError: invalid redefinition of global identifier"},
      {"a global variable of a let's name", global_lets + "var h5 = 1;", redefined.c_str()},
      {"a global let declared again", global_lets + "let h7 = 1;", redefined.c_str()},
      {"global lets from a function", global_lets + "function f() { return h10 + h199; } f()", "209"},
  };
  for (const Case& c : cases) {
    Engine e;
    EXPECT_EQ(completion_text(e, c.source.c_str()), c.result) << c.name;
  }
}

// A library bundle's shape: one line holding a character that is not ASCII,
// a function wrapping tens of thousands of declarations, each a function
// naming another, then calls of some of them; and a script of as many
// global variables. Compiling and running each takes a fraction of a second;
// work growing with the square of their size (each position's column counted
// from the start of the line, each name looked up through every declaration)
// takes minutes.
TEST(QuickJs, ABundleOfManyDeclarationsOnOneLineCompilesInLinearTime) {
  constexpr int kDeclarations = 60000;
  std::string wrapped = "var mark = '\xc3\xa9'; (function() { 'use strict'; ";
  std::string globals = "var mark = '\xc3\xa9'; ";
  for (int i = 0; i < kDeclarations; ++i) {
    const std::string n = std::to_string(i), prev = std::to_string(i > 0 ? i - 1 : 0);
    wrapped += "const c" + n + " = function() { return c" + prev + "; }; ";
    globals += "var g" + n + " = function() { return g" + prev + "; }; ";
  }
  wrapped += "let calls = 0; ";
  std::string global_calls = "var calls = 0; ";
  for (int i = 1; i < kDeclarations; i += 997) {
    const std::string n = std::to_string(i), prev = std::to_string(i - 1);
    wrapped += "calls += c" + n + "() === c" + prev + " ? 1 : 0; ";
    global_calls += "calls += g" + n + "() === g" + prev + " ? 1 : 0; ";
  }
  wrapped += "globalThis.calls = calls; })(); calls";
  globals += global_calls + "calls";
  const std::string expected = std::to_string((kDeclarations - 2) / 997 + 1);
  for (const std::string* source : {&wrapped, &globals}) {
    Engine e;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(completion_text(e, source->c_str()), expected);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 10.0) << (source == &wrapped ? "the wrapped declarations" : "the global variables");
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

// A Map or Set finds each key it holds, by any equal key however it is made
// (an integer or the same number as a double, a string flat, joined or
// wide, a BigInt shifted or multiplied, -0 and 0, NaN of any making),
// through growth of its table, deletions and keys added again, and walks
// its keys live in the order they were added; a WeakMap and a WeakSet keep
// finding their live keys after a collection drops the others and while
// they grow again.
TEST(QuickJs, MapsFindTheirKeysOfEveryKindThroughGrowthAndDeletion) {
  Engine e;
  EXPECT_EQ(completion_text(e, R"js(
    var bad = [], n = 1500, long = 'x'.repeat(300);
    var symbols = [], objects = [];
    for (var i = 0; i < n; i++) { symbols.push(Symbol(i)); objects.push({ i }); }
    // each kind makes key i two ways that are the same key
    var kinds = {
      int: (i, alt) => alt ? (i * 0.5) * 2 : i,
      fraction: (i, alt) => alt ? (i * 4 + 1) / 4 : i + 0.25,
      string: (i, alt) => alt ? ['k', i].join('') : 'k' + i,
      long: (i, alt) => alt ? [long, i].join('') : long + i,
      wide: (i, alt) => alt ? String.fromCharCode(256) + i : '\u0100' + i,
      bigint: (i, alt) => alt ? BigInt(i) << 70n : BigInt(i) * (1n << 70n),
      small: (i, alt) => alt ? BigInt(i * 2) / 2n : BigInt(i),
      symbol: i => symbols[i],
      object: i => objects[i],
      mixed: (i, alt) => [kinds.int, kinds.string, kinds.symbol, kinds.bigint][i % 4](i >> 2, alt),
    };
    for (var name in kinds) {
      var make = kinds[name], m = new Map(), s = new Set();
      for (var i = 0; i < n; i++) { m.set(make(i, false), i); s.add(make(i, i % 3 === 0)); }
      for (var i = 0; i < n; i += 2) { m.delete(make(i, true)); s.delete(make(i, true)); }
      if (m.size !== n / 2 || s.size !== n / 2) bad.push(name + ' size');
      for (var i = 0; i < n; i += 2) { m.set(make(i, true), -i); s.add(make(i, false)); }
      for (var i = 0; i < n; i++) {
        var want = i % 2 ? i : -i;
        if (m.get(make(i, i % 5 === 0)) !== want || !s.has(make(i, true))) { bad.push(name + ' ' + i); break; }
      }
      var order = [...m.values()], expect = [];
      for (var i = 1; i < n; i += 2) expect.push(i);
      for (var i = 0; i < n; i += 2) expect.push(-i);
      if (order.join() !== expect.join()) bad.push(name + ' order');
      // deleted and added again while walked: each key comes back at the end
      var seen = 0, again = [];
      for (var k of s) { if (seen++ < n) { s.delete(k); s.add(k); } else again.push(k); }
      if (seen !== 2 * n || s.size !== n || !again.every(k => s.has(k))) bad.push(name + ' live');
    }
    var z = new Map([[-0, 'zero']]), nan = new Set([0 / 0]);
    if (z.get(0) !== 'zero' || !Object.is([...z.keys()][0], 0) || !nan.has(Math.sqrt(-1)) || !nan.has(NaN)) bad.push('-0 NaN');
    globalThis.kept = [];
    globalThis.wm = new WeakMap();
    globalThis.ws = new WeakSet();
    for (var i = 0; i < n; i++) {
      var o = {}, y = Symbol();
      wm.set(o, i); ws.add(y);
      if (i % 3 === 0) kept.push([o, y, i]);
    }
    bad.join()
  )js"),
            "");
  JS_RunGC(e.rt);
  EXPECT_EQ(completion_text(e, R"js(
    var bad = [];
    if (!kept.every(([o, y, i]) => wm.get(o) === i && ws.has(y))) bad.push('kept');
    var more = [];
    for (var i = 0; i < 3000; i++) { var o = {}; more.push(o); wm.set(o, -i); ws.add(o); }
    for (var j = 0; j < kept.length; j += 2) { wm.delete(kept[j][0]); ws.delete(kept[j][1]); }
    kept.forEach(([o, y, i], j) => { if (wm.has(o) !== (j % 2 === 1) || ws.has(y) !== (j % 2 === 1) || (j % 2 && wm.get(o) !== i)) bad.push('after ' + j); });
    if (!more.every((o, i) => wm.get(o) === -i && ws.has(o))) bad.push('more');
    bad.slice(0, 5).join()
  )js"),
            "");
}

// Records of maps share blocks and come back for new keys: a key deleted,
// cleared or collected while an iterator or forEach stands at it, or
// while keys are added again, leaves every other key where it was, and a
// map emptied, made again or filled from the blocks of a map freed holds
// only its own keys.
TEST(QuickJs, MapRecordsFreedAndMadeAgainKeepEveryOtherKey) {
  Engine e;
  EXPECT_EQ(completion_text(e, R"js(
    var bad = [];
    var check = (name, got, want) => { if (String(got) !== String(want)) bad.push(name + ': ' + got + ' not ' + want); };
    // cleared while an iterator stands at a key: the keys added after come next
    var m = new Map([[1, 'a'], [2, 'b'], [3, 'c']]), it = m.keys();
    it.next(); m.clear(); m.set(4, 'd').set(5, 'e');
    check('clear under iterator', [...it].join(), '4,5');
    m.delete(4); m.delete(5); m.set(6, 'f');
    check('emptied and filled', [...m].join(';') + ' ' + m.size, '6,f 1');
    // deleted and added again under forEach, the map emptied on the way
    var s = new Set([1, 2, 3]), seen = [];
    s.forEach(k => { seen.push(k); s.delete(k); if (k < 3) s.add(k + 10); });
    check('forEach', seen.join() + ' ' + [...s].join(), '1,2,3,11,12 ');
    s.add(7); check('after forEach', [...s].join(), '7');
    // an iterator at the last key of a map deleted whole, then refilled
    var big = new Map();
    for (var i = 0; i < 5000; i++) big.set(i, i * 2);
    var end = big.entries();
    for (var i = 0; i < 5000; i++) end.next();
    for (var i = 0; i < 5000; i++) big.delete(i);
    for (var i = 0; i < 3000; i++) big.set('k' + i, i);
    var rest = [...end];
    check('iterator after refill', rest.length + ' ' + rest[0] + ' ' + rest[2999], '3000 k0,0 k2999,2999');
    check('refilled', big.get('k1234') + ' ' + big.has(1234) + ' ' + big.size, '1234 false 3000');
    // maps freed and made again from their blocks: only their own keys
    var keep = new Set();
    for (var i = 1; i <= 4000; i++) keep.add(-i);
    for (var round = 0; round < 4; round++) {
      var a = new Set();
      for (var i = 0; i < 6000; i++) a.add(round * 100000 + i);
      var u = a.union(keep), d = a.difference(keep);
      var want = round * 100000 + 5999;
      if (u.size !== 10000 || d.size !== 6000 || !u.has(want) || u.has(want + 1) ||
          u.has((round - 1) * 100000 + 5) || [...d].pop() !== want)
        bad.push('round ' + round);
      a = u = d = null;
    }
    check('kept', keep.size + ' ' + keep.has(-4000) + ' ' + [...keep].slice(0, 3).join(), '4000 true -1,-2,-3');
    globalThis.wm = new WeakMap(); globalThis.wkeys = [];
    for (var i = 0; i < 5000; i++) { var o = {}; wm.set(o, i); if (i % 1000 === 0) wkeys.push(o); }
    bad.join('; ')
  )js"),
            "");
  JS_RunGC(e.rt);
  // the collected keys' records freed, new keys take them
  EXPECT_EQ(completion_text(e, R"js(
    var bad = [];
    if (!wkeys.every((o, j) => wm.get(o) === j * 1000)) bad.push('live keys');
    var more = [];
    for (var i = 0; i < 6000; i++) { var o = {}; more.push(o); wm.set(o, -i); }
    if (!more.every((o, i) => wm.get(o) === -i) || !wkeys.every((o, j) => wm.get(o) === j * 1000)) bad.push('new keys');
    wkeys.forEach(o => wm.delete(o));
    if (wkeys.some(o => wm.has(o)) || !wm.has(more[5999])) bad.push('deleted');
    bad.join()
  )js"),
            "");
}

// A map that runs out of memory for its next record throws the engine's
// out-of-memory error and keeps every key it had taken, its size and its
// order, for a walk that was under way and one that starts afresh.
TEST(QuickJs, MapsOutOfMemoryKeepTheKeysTheyHad) {
  Engine e;
  JSMemoryUsage usage;
  JS_ComputeMemoryUsage(e.rt, &usage);
  JS_SetMemoryLimit(e.rt, size_t(usage.malloc_size) + (size_t(8) << 20));
  EXPECT_EQ(completion_text(e, R"js(
    var res = [];
    for (var kind of ['int', 'object', 'string']) {
      var m = kind === 'string' ? new Set() : new Map(), n = 0, err = '', keys = [];
      var it = m.keys(), room = 'x'.repeat(1 << 21);  // given back for the checks
      try {
        for (;;) {
          var k = kind === 'int' ? n : kind === 'object' ? {} : 's' + n;
          if (kind === 'object') keys.push(k);
          if (kind === 'string') m.add(k); else m.set(k, n);
          n++;
        }
      } catch (e) { room = null; err = String(e); }
      var ok = m.size === n && n > 1000;
      for (var i = 0; i < n && ok; i += 7) ok = kind === 'int' ? m.get(i) === i : kind === 'object' ? m.get(keys[i]) === i : m.has('s' + i);
      var first = m.keys().next().value;
      res.push(kind + ' ' + err + ' ' + ok + ' ' + (first === (kind === 'int' ? 0 : kind === 'object' ? keys[0] : 's0')));
      keys = null;
      var walked = 0;
      for (var k of it) walked++;
      if (walked !== n) res.push(kind + ' walked ' + walked);
      m = it = null;
    }
    res.join('; ')
  )js"),
            "int InternalError: out of memory true true; object InternalError: out of memory true true; "
            "string InternalError: out of memory true true");
}

// The bytes a runtime holds once a collection has run.
int64_t heap_after_gc(JSRuntime* rt) {
  JSMemoryUsage usage;
  JS_RunGC(rt);
  JS_ComputeMemoryUsage(rt, &usage);
  return usage.malloc_size;
}

// The blocks of records a freed map leaves are given back once no map
// holds as many: a runtime whose maps are gone holds what it held before
// them, and one that still has a small map keeps at most that map's room.
TEST(QuickJs, MapRecordBlocksAreGivenBackWithTheirMaps) {
  Engine e;
  auto heap = [&] { return heap_after_gc(e.rt); };
  ASSERT_EQ(completion_text(e, "var make = n => { var m = new Map(); for (var i = 0; i < n; i++) m.set(i, i); return m; }; 0"), "0");
  const int64_t before = heap();
  ASSERT_EQ(completion_text(e, "var m = make(200000); m.size"), "200000");
  const int64_t full = heap();
  EXPECT_GT(full - before, 200000 * 64);
  ASSERT_EQ(completion_text(e, "m = null; 0"), "0");
  EXPECT_LT(heap() - before, 64 * 1024) << "a runtime without maps keeps no block";
  ASSERT_EQ(completion_text(e, "var small = make(3000); small.size"), "3000");
  const int64_t with_small = heap();
  ASSERT_EQ(completion_text(e, "m = make(200000); m.clear(); m.set(1, 1); m = null; small.size"), "3000");
  EXPECT_LE(heap() - with_small, with_small - before) << "kept no more than the live map's room";
  ASSERT_EQ(completion_text(e, "small.clear(); small = null; 0"), "0");
  EXPECT_LT(heap() - before, 64 * 1024);
}

// Slices and concatenations of arrays with holes whose range holds no
// element give back all they took: 20 000 of them leaked a list each.
TEST(QuickJs, KeyedCopiesOfEmptyRangesHoldNothingAfter) {
  Engine e;
  ASSERT_EQ(completion_text(e, "var a = []; a[0] = 1; a[100] = 2; var s = []; s[1e6] = 3; 0"), "0");
  ASSERT_EQ(completion_text(e, "a.slice(5, 50).length + [].concat(s.slice(10, 20)).length"), "55");
  const int64_t before = heap_after_gc(e.rt);
  ASSERT_EQ(completion_text(e, "for (var i = 0; i < 10000; i++) { a.slice(5, 50); s.slice(1, 99); } 0"), "0");
  EXPECT_LT(heap_after_gc(e.rt) - before, 16 * 1024);
}

// A cycle through a map's records is collected however an object came to
// be held there (a key, a value set, put in by getOrInsert, copied by a
// Set method, or held again after the map had emptied), and a map freed
// gives back the strings, BigInts and symbols it alone held, while the
// objects of maps still reachable stay.
TEST(QuickJs, MapsHoldingObjectsAreWalkedByTheCollector) {
  Engine e;
  auto heap = [&] { return heap_after_gc(e.rt); };
  ASSERT_EQ(completion_text(e, R"js(
    globalThis.refs = {};
    globalThis.live = {};
    // each way gives a map that holds, through some record, an object that holds the map
    var ways = {
      value: () => { var m = new Map([[1, 2]]); m.set(3, { m }); return m; },
      key: () => { var m = new Map([[1, 2]]); m.set({ m }, 4); return m; },
      setKey: () => { var s = new Set([1]); s.add({ s }); return s; },
      valueAgain: () => { var m = new Map([[1, 'a']]); m.set(1, [m]); return m; },
      weakValue: () => { var k = {}, w = new WeakMap(); w.set(k, { w, k }); return w; },
      getOrInsert: () => { var m = new Map([[1, 2]]); m.getOrInsert(5, { m }); return m; },
      computed: () => { var m = new Map(); m.getOrInsertComputed('x', () => ({ m })); return m; },
      union: () => { var a = new Set([1, {}]), u = a.union(new Set([2])); [...u][1].u = u; return u; },
      refilled: () => { var m = new Map([[{}, 1]]); m.clear(); m.set(1, 1); m.delete(1); m.set(2, { m }); return m; },
      emptied: () => { var m = new Map([['s', 1]]); m.delete('s'); m.set(0, { m }); return m; },
    };
    for (var name in ways) { refs[name] = new WeakRef(ways[name]()); live[name] = ways[name](); }
    Object.keys(ways).length
  )js"),
            "10");
  JS_RunGC(e.rt);
  EXPECT_EQ(completion_text(e, R"js(
    var bad = [];
    for (var name in refs) if (refs[name].deref() !== undefined) bad.push(name + ' kept');
    // the live ones still reach their objects
    var reach = m => [...(m instanceof WeakMap ? [] : m.values()), ...(m instanceof Map ? m.keys() : [])].some(v => typeof v === 'object' && v !== null);
    for (var name in live) if (name !== 'weakValue' && !reach(live[name])) bad.push(name + ' lost');
    bad.join()
  )js"),
            "");
  // a first map made and freed leaves what the making itself keeps
  ASSERT_EQ(completion_text(e, "var fill = (m, n) => { for (var i = 0; i < n; i++) m.set('key ' + i + ' '.repeat(40), [BigInt(i) << 90n, Symbol(i)][i & 1]); return m; }; fill(new Map(), 20000).size"), "20000");
  const int64_t before = heap();
  ASSERT_EQ(completion_text(e, "var m = fill(new Map(), 20000); m.size"), "20000");
  EXPECT_GT(heap() - before, 20000 * 64);
  ASSERT_EQ(completion_text(e, "m = null; 0"), "0");
  EXPECT_LT(heap() - before, 64 * 1024) << "the keys and values a freed map held are freed with it";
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

// JS_NewObjectProtoProperties makes the object that defining its properties
// one by one on a new object makes: the same prototype, own keys in order,
// values and flags, whether a live object already has that layout (the
// second of each case) or none does (the first, and the third made after
// both are gone), beside live objects of the same names in another order
// or with other flags; and it lets go of every value it is given.
TEST(QuickJs, ObjectsMadeWithTheirPropertiesAreAsDefinedOneByOne) {
  struct Case {
    const char* proto;
    std::vector<const char*> keys;
    int flags;
  };
  const Case cases[] = {
      {"Object.prototype", {"a", "b"}, JS_PROP_C_W_E},
      {"Object.prototype", {"a", "b"}, 0},
      {"Object.prototype", {"b", "a"}, JS_PROP_WRITABLE},
      {"P", {"id", "tag"}, 0},
      {"P", {"id"}, 0},
      {"P", {"id", "tag", "inherited"}, JS_PROP_ENUMERABLE | JS_PROP_CONFIGURABLE},
      {"null", {"x", "0", "y"}, JS_PROP_C_W_E},
      {"null", {}, 0},
      {"Object.prototype", {"a", "a"}, JS_PROP_C_W_E},
  };
  Engine e;
  const char* setup =
      "var P = { inherited: 1 }, live = [{ b: 1, a: 2 }, Object.create(P, { tag: { value: 0 }, id: { value: 0 } }),"
      " Object.create(P, { id: { value: 0, writable: true }, tag: { value: 0, writable: true } })];"
      "var describe = o => { var p = Object.getPrototypeOf(o); return (p === P ? 'P' : p === null ? 'null' : 'O') + ' '"
      " + Reflect.ownKeys(o).map(k => { var d = Object.getOwnPropertyDescriptor(o, k); return k + '=' + d.value"
      " + (d.writable ? 'w' : '') + (d.enumerable ? 'e' : '') + (d.configurable ? 'c' : ''); }).join(' '); };"
      "var byHand = (proto, keys, flags) => { var o = Object.create(proto); keys.forEach((k, i) =>"
      " Object.defineProperty(o, k, { value: 'v' + i, writable: !!(flags & 2), enumerable: !!(flags & 4),"
      " configurable: !!(flags & 1) })); return describe(o); };";
  JSValue r = JS_Eval(e.ctx, setup, std::strlen(setup), "<setup>", JS_EVAL_TYPE_GLOBAL);
  ASSERT_FALSE(JS_IsException(r)) << e.exception_text();
  JS_FreeValue(e.ctx, r);
  JSValue global = JS_GetGlobalObject(e.ctx);
  JSValue describe = JS_GetPropertyStr(e.ctx, global, "describe");
  auto text_of = [&](JSValue v) {
    const char* s = JS_ToCString(e.ctx, v);
    std::string out = s ? s : "<no string>";
    JS_FreeCString(e.ctx, s);
    JS_FreeValue(e.ctx, v);
    return out;
  };
  for (const Case& c : cases) {
    std::string keys_src;
    for (const char* k : c.keys) keys_src += std::string(keys_src.empty() ? "" : ",") + "'" + k + "'";
    const std::string want_src = "byHand(" + std::string(c.proto) + ", [" + keys_src + "], " + std::to_string(c.flags) + ")";
    const std::string want = text_of(JS_Eval(e.ctx, want_src.data(), want_src.size(), "<want>", JS_EVAL_TYPE_GLOBAL));
    JSValue proto = JS_Eval(e.ctx, c.proto, std::strlen(c.proto), "<proto>", JS_EVAL_TYPE_GLOBAL);
    std::vector<JSAtom> atoms;
    for (const char* k : c.keys) atoms.push_back(JS_NewAtom(e.ctx, k));
    JSMemoryUsage before{}, after{};
    JS_ComputeMemoryUsage(e.rt, &before);
    auto make = [&] {
      std::vector<JSValue> values;
      for (size_t i = 0; i < c.keys.size(); ++i) values.push_back(JS_NewString(e.ctx, ("v" + std::to_string(i)).c_str()));
      return JS_NewObjectProtoProperties(e.ctx, proto, static_cast<int>(atoms.size()), atoms.data(), values.data(),
                                         c.flags);
    };
    JSValue first = make(), second = make();
    for (JSValue made : {first, second}) {
      ASSERT_FALSE(JS_IsException(made)) << e.exception_text();
      EXPECT_EQ(text_of(JS_Call(e.ctx, describe, JS_UNDEFINED, 1, &made)), want) << want_src;
    }
    JS_FreeValue(e.ctx, first);
    JS_FreeValue(e.ctx, second);
    JSValue third = make();
    EXPECT_EQ(text_of(JS_Call(e.ctx, describe, JS_UNDEFINED, 1, &third)), want) << want_src;
    JS_FreeValue(e.ctx, third);
    JS_ComputeMemoryUsage(e.rt, &after);
    EXPECT_EQ(after.obj_count, before.obj_count) << want_src;
    EXPECT_EQ(after.str_count, before.str_count) << want_src;
    for (JSAtom a : atoms) JS_FreeAtom(e.ctx, a);
    JS_FreeValue(e.ctx, proto);
  }
  JS_FreeValue(e.ctx, describe);
  JS_FreeValue(e.ctx, global);
}

// Byte code read from a buffer that outlives it (JS_READ_OBJ_LASTING) has
// each function's byte code read at its first call: every kind of function
// runs as when the whole buffer was read, errors name the same lines, the
// byte code of functions never called is not held, a function written back
// before its first call writes the same byte code, and once the functions
// are gone no atom they named is left.
TEST(QuickJs, FunctionsReadFromALastingBufferRunAsReadWhole) {
  struct Case {
    const char* name;
    const char* src;
  };
  const Case cases[] = {
      {"closures, some never called",
       "(function () { let x = 1; function never() { return x + 'never'; }"
       " const f = () => ++x; f(); return f() + ',' + typeof never; })()"},
      {"generator and async function",
       "(function () { function* g() { yield 1; yield 2; } let s = 0; for (const v of g()) s += v;"
       " async function a() { return 5; } return s + ',' + typeof a().then; })()"},
      {"classes",
       "(function () { class A { x = 2; get y() { return this.x * 3; } static s() { return 'S'; } }"
       " class B extends A { constructor() { super(); this.z = 1; } }"
       " const b = new B(); return [b.y, B.s(), b.z].join(); })()"},
      {"names only a body uses",
       "(function () { function later(o) { return o.someRareName + o['otherRareName']; }"
       " return later({someRareName: 'a', otherRareName: 'b'}); })()"},
      {"a function not called",
       "(function () { function unused(a, b, c) { return 1; }"
       " return [unused.length, unused.name, typeof unused].join(); })()"},
      {"an error's stack",
       "(function () {\n  function thrower() {\n    throw new Error('boom');\n  }\n"
       "  try { thrower(); } catch (e) { return e.stack; }\n})()"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes;
    {
      Engine writer;
      bytes = written_bytecode(writer, c.src, "<lasting>");
    }
    Engine whole, lasting;
    const std::string want = read_and_run(whole, bytes);
    EXPECT_EQ(want.rfind("THROW", 0), std::string::npos) << c.name << ": " << want;
    EXPECT_EQ(read_and_run(lasting, bytes, JS_READ_OBJ_BYTECODE | JS_READ_OBJ_LASTING), want) << c.name;
    JS_RunGC(whole.rt);
    JS_RunGC(lasting.rt);
    JSMemoryUsage a, b;
    JS_ComputeMemoryUsage(whole.rt, &a);
    JS_ComputeMemoryUsage(lasting.rt, &b);
    EXPECT_EQ(b.atom_count, a.atom_count) << c.name;
  }

  // Read but not run: the byte code of no function is held yet; written
  // back, the functions are the same byte code.
  std::vector<uint8_t> bytes;
  {
    Engine writer;
    bytes = written_bytecode(writer, cases[2].src, "<lasting>");
  }
  Engine whole, lasting;
  JSValue fw = JS_ReadObject(whole.ctx, bytes.data(), bytes.size(), JS_READ_OBJ_BYTECODE);
  JSValue fl = JS_ReadObject(lasting.ctx, bytes.data(), bytes.size(), JS_READ_OBJ_BYTECODE | JS_READ_OBJ_LASTING);
  ASSERT_FALSE(JS_IsException(fw));
  ASSERT_FALSE(JS_IsException(fl));
  JSMemoryUsage a, b;
  JS_ComputeMemoryUsage(whole.rt, &a);
  JS_ComputeMemoryUsage(lasting.rt, &b);
  EXPECT_GT(a.js_func_code_size, 0);
  EXPECT_EQ(b.js_func_code_size, 0);
  size_t na = 0, nb = 0;
  uint8_t* wa = JS_WriteObject(whole.ctx, &na, fw, JS_WRITE_OBJ_BYTECODE);
  uint8_t* wb = JS_WriteObject(lasting.ctx, &nb, fl, JS_WRITE_OBJ_BYTECODE);
  ASSERT_TRUE(wa && wb);
  EXPECT_EQ(std::vector<uint8_t>(wa, wa + na), std::vector<uint8_t>(wb, wb + nb));
  js_free(whole.ctx, wa);
  js_free(lasting.ctx, wb);
  JS_FreeValue(whole.ctx, fw);
  JS_FreeValue(lasting.ctx, fl);
}

// The line tables of functions read from a lasting buffer are read where
// they stand in it: errors thrown at any depth, from functions called before
// and after a collection, from a generator and a class member, name the
// lines a whole read names, and the memory report counts no line table
// blocks for them.
TEST(QuickJs, LineTablesOfALastingBufferNameTheLinesOfAWholeRead) {
  std::string src =
      "globalThis.where = f => { try { f(); } catch (e) { return e.stack; } };\n"
      "function outer() {\n"
      "  function inner(n) {\n"
      "    if (n > 0) return inner(n - 1);\n"
      "    throw new Error('deep');\n"
      "  }\n"
      "  return inner(3);\n"
      "}\n"
      "class K {\n"
      "  get boom() {\n"
      "    return [1].map(() => { null.x; });\n"
      "  }\n"
      "}\n"
      "function* gen() { yield 1;\n  throw new RangeError('gen'); }\n"
      "globalThis.calls = [outer, () => new K().boom, () => [...gen()]];\n";
  // A function far down, past long runs of lines without code.
  for (int i = 0; i < 300; ++i) src += "\n";
  src += "globalThis.calls.push(function far() {\n\n  undefined();\n});\n"
         "where(outer) + '|' + where(calls[1])";
  std::vector<uint8_t> bytes;
  {
    Engine writer;
    bytes = written_bytecode(writer, src, "<lines>");
  }
  Engine whole, lasting;
  const std::string want = read_and_run(whole, bytes);
  ASSERT_EQ(want.rfind("THROW", 0), std::string::npos) << want;
  EXPECT_NE(want.find("<lines>:5"), std::string::npos) << want;
  EXPECT_EQ(read_and_run(lasting, bytes, JS_READ_OBJ_BYTECODE | JS_READ_OBJ_LASTING), want);
  const std::string all = "calls.map(where).join('|')";
  JS_RunGC(whole.rt);
  JS_RunGC(lasting.rt);
  const std::string stacks = completion_text(whole, all.c_str());
  EXPECT_NE(stacks.find("<lines>:15"), std::string::npos) << stacks;
  EXPECT_NE(stacks.find("<lines>:319"), std::string::npos) << stacks;
  EXPECT_EQ(completion_text(lasting, all.c_str()), stacks);
  JSMemoryUsage a, b;
  JS_ComputeMemoryUsage(whole.rt, &a);
  JS_ComputeMemoryUsage(lasting.rt, &b);
  EXPECT_GT(a.js_func_pc2line_count, 4);
  EXPECT_EQ(b.js_func_pc2line_count, 0);
  EXPECT_EQ(b.js_func_pc2line_size, 0);
}

// JS_SetArrayElementFilling sets an element after making every element from
// the length up to it undefined, as setting them one by one does: a plain
// array gets no holes; an index setter on the prototype chain, a fixed
// length, a length past the elements or an object that is no array are met
// element by element as such sets meet them.
TEST(QuickJs, ArrayElementFillingSetsTheElementsBefore) {
  struct Case {
    const char* name;
    const char* before;  // makes `a`
    uint32_t index;
    const char* check;   // after "v" is set at `index`; "THROW ..." when the set fails
    const char* want;
  };
  const Case cases[] = {
      {"empty array", "var a = [];", 3, "[a.length, 0 in a, 2 in a, a[2], a[3]].join()", "4,true,true,,v"},
      {"append", "var a = [1, 2];", 2, "a.join()", "1,2,v"},
      {"replace", "var a = [1, 2, 3];", 1, "[a.length, a.join()].join(' ')", "3 1,v,3"},
      {"long fill, then a push", "var a = [1];", 1000, "a.push(7); [a.length, a[999], 999 in a, a[1000], a[1001]].join()",
       "1002,,true,v,7"},
      {"index setter on the prototype",
       "var log = []; Object.defineProperty(Array.prototype, 1, {set(v) { log.push(typeof v); }, configurable: true});"
       "var a = [];",
       2, "const r = [a.length, 0 in a, Object.hasOwn(a, 1), a[2], log.join()].join(); delete Array.prototype[1]; r",
       "3,true,false,v,undefined"},
      {"length past the elements", "var a = []; a.length = 2;", 3, "[a.length, 0 in a, 2 in a, a[3]].join()",
       "4,false,true,v"},
      {"fixed length", "var a = [1]; Object.defineProperty(a, 'length', {writable: false});", 2, "", "THROW"},
      {"not extensible", "var a = [1]; Object.preventExtensions(a);", 1, "", "THROW"},
      {"an object", "var a = {length: 1};", 2, "[a.length, 0 in a, 1 in a, a[2]].join()", "1,false,true,v"},
  };
  for (const Case& c : cases) {
    Engine e;
    ASSERT_TRUE(run(e, c.before)) << c.name;
    JSValue global = JS_GetGlobalObject(e.ctx);
    JSValue a = JS_GetPropertyStr(e.ctx, global, "a");
    const int r = JS_SetArrayElementFilling(e.ctx, a, c.index, JS_NewString(e.ctx, "v"));
    JS_FreeValue(e.ctx, a);
    JS_FreeValue(e.ctx, global);
    if (r < 0) {
      EXPECT_STREQ(c.want, "THROW") << c.name << ": " << e.exception_text();
      continue;
    }
    EXPECT_EQ(completion_text(e, c.check), c.want) << c.name;
  }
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

// The table of atoms doubles its chains once it holds as many atoms as
// chains, so that a lookup walks one atom on average: each name made adds
// its string to the table's size, and a doubling adds four bytes a chain
// on top of that, when the count reaches the chains it had.
TEST(QuickJs, AtomTableGrowsBeforeItsChainsLengthen) {
  Engine e;
  auto usage = [&] {
    JSMemoryUsage u;
    JS_ComputeMemoryUsage(e.rt, &u);
    return u;
  };
  JSMemoryUsage before = usage();
  int64_t per_name = -1;
  int doublings = 0;
  for (int i = 0; i < 20000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "q%07d", i);
    JSAtom atom = JS_NewAtom(e.ctx, name);
    ASSERT_NE(atom, JS_ATOM_NULL);
    const JSMemoryUsage now = usage();
    ASSERT_EQ(now.atom_count, before.atom_count + 1) << name;
    const int64_t grown = now.atom_size - before.atom_size;
    if (per_name < 0) per_name = grown;
    const int64_t extra = grown - per_name;
    // A doubling of the chains, alone in its step (the array of atoms grows
    // by halves, never by a power of two of them).
    if (extra >= 4 * 256 && (extra & (extra - 1)) == 0) {
      EXPECT_EQ(now.atom_count, extra / 4) << name;
      ++doublings;
    }
    before = now;
  }
  EXPECT_GE(doublings, 4);
}

// Objects are kept by JS_KeepGCObjects() only: before the first call a
// whole collection leaves what it finds alive collectable, as any object,
// and a later call keeps what was made since the one before, so that
// JS_RunGC() puts it back among the kept objects.
TEST(QuickJs, ObjectsAreKeptOnlyByTheKeepCall) {
  enum Do { kRun, kKeep, kWhole, kFull };
  struct Step {
    Do what;
    const char* src = "";
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int finalized;  // counted objects finalized after the last step
  };
  const char* cycle = "(function () { var a = make(), b = make(); a.b = b; b.a = a; globalThis.p = a; })();";
  const Case cases[] = {
      {"a cycle a whole collection found alive before any keep",
       {{kRun, cycle}, {kWhole}, {kRun, "delete globalThis.p;"}, {kFull}}, 2},
      {"the same once kept", {{kRun, cycle}, {kWhole}, {kKeep}, {kRun, "delete globalThis.p;"}, {kFull}}, 0},
      {"a cycle made between two keeps, after a whole collection",
       {{kKeep}, {kRun, cycle}, {kKeep}, {kWhole}, {kRun, "delete globalThis.p;"}, {kFull}}, 0},
      {"a cycle made after the last keep", {{kKeep}, {kRun, cycle}, {kWhole}, {kRun, "delete globalThis.p;"}, {kFull}}, 2},
  };
  for (const Case& c : cases) {
    Engine e;
    ASSERT_TRUE(add_counted(e)) << c.name;
    for (const Step& step : c.steps) {
      if (step.what == kRun) ASSERT_TRUE(run(e, step.src)) << c.name;
      if (step.what == kKeep) JS_KeepGCObjects(e.rt);
      if (step.what == kWhole) JS_RunGC(e.rt);
      if (step.what == kFull) ASSERT_TRUE(collect_full(e)) << c.name;
    }
    EXPECT_EQ(finalized, c.finalized) << c.name;
  }
}

// Evaluates each script of a table in one realm and compares its completion
// value, as a string, with the answer it must give ("THROW " and the error
// when it throws).
struct ScriptCase {
  const char* src;
  const char* want;
};

template <size_t N>
void expect_completions(const ScriptCase (&cases)[N]) {
  Engine e;
  for (const ScriptCase& c : cases) EXPECT_EQ(completion_text(e, c.src), c.want) << c.src;
}

// A match is looked for from each position in turn; the positions where
// none can start (after the first for a pattern anchored at the input's
// start, those without the pattern's first character) give no other
// answer than trying them would: multiline anchors, sticky and global
// lastIndex, surrogate pairs in unicode mode, case folding, lookbehind.
TEST(QuickJs, RegExpSearchFindsTheSameMatchesFromEveryStart) {
  const ScriptCase cases[] = {
      {R"(['x^a', 'a\nb', 'b'].map(s => [/^b/.test(s), /^b/m.test(s), /^a/y.test(s)]).join(' '))",
       R"(false,false,false false,true,true true,true,false)"},
      {R"(var r = /^b/g; r.lastIndex = 1; var m = r.exec('bb'); m + ' ' + r.lastIndex + ' ' + )"
       R"(/^b/gm.exec('a\nbb').index)",
       R"(null 0 2)"},
      {R"(var r = /b(.)/g; var out = []; var m; while ((m = r.exec('abxbbyb'))) out.push(m.index + m[1] + )"
       R"(r.lastIndex); out.join(' ') + ' ' + r.lastIndex)",
       R"(1x3 3b5 0)"},
      {R"(['xAyA', 'a\u0100A'].map(s => s.search(/A/) + ',' + s.search(/a/i) + ',' + s.search(/\u0100/)).join(' '))",
       R"(1,1,-1 2,0,1)"},
      {R"('a\uD83D\uDE00\uD83Dx'.replace(/\uD83D/gu, '#') + ' ' + 'a\uD83D\uDE00\uD83Dx'.replace(/\uD83D/g, )"
       R"('#').length + ' ' + 'a\uDE00\uD83D\uDE00'.replace(/\uDE00/gu, '#').length)",
       R"(a😀#x 5 4)"},
      {R"([/\uDE00/u.test('\uD83D\uDE00'), /\uDE00/u.test('\uDE00'), /\uDE00/.test('\uD83D\uDE00'), )"
       R"(/\uD83D/u.test('\uD83D\uDE00'), /x/u.exec('\uD83D\uDE00x').index].join(' '))",
       R"(false true true false 2)"},
      {R"('\uD83D\uDE00x'.replace(/(?:)/gu, '-') + ' ' + '\uD83D\uDE00x'.split(/(?:)/u).length + ' ' + )"
       R"('\uD83D\uDE00x'.replace(/(?:)/g, '-').length)",
       R"(-😀-x- 2 7)"},
      {R"('\u00e9t\u00e9 ete'.replace(/\u00e9/g, 'e') + ' ' + 'caf\u00e9'.search(/\u0100/) + ' ' + )"
       R"('\u017fS'.search(/s/iu) + ' ' + '\u212a'.search(/k/iu))",
       R"(ete ete -1 0 0)"},
      {R"([/(?<=\$)\d+/.exec('a$12')[0], /(?<!\$)\b\d+/.exec('$1 22')[0], /\bb/.exec('ab b').index, )"
       R"(/(?=a)./.exec('xab').index].join(' '))",
       R"(12 22 3 1)"},
      {R"(var n = 0; for (var i = 0; i < 3; i++) if (/^-ms-/.test(['-ms-x', 'x-ms-', '-m'][i])) n++; n + ' ' + )"
       R"('-webkit-x'.replace(/-([a-z])/g, (m, c) => c.toUpperCase()))",
       R"(1 WebkitX)"},
  };
  expect_completions(cases);
}

// The positions where none of the characters a pattern can start with
// stands are passed over: every path's first character counts (optional
// atoms and what follows them, alternatives, loops, the continuation of a
// look-ahead or look-behind), folded under /i and /iu (above 255 too),
// code points of unicode input stepped whole; a pattern that can match
// without a character (an empty loop, `$`, `\b`, a back reference) is
// tried everywhere, and an anchored or sticky one only where it starts.
TEST(QuickJs, RegExpFirstCharactersPassOverOnlyWhereNoMatchStarts) {
  const ScriptCase cases[] = {
      {R"(['x-1', 'x5', 'x+', 'q.5', 'ab'].map(s => s.search(/[+-]?\d/) + ',' + s.search(/a?b|\+/) + ',' + )"
       R"(s.search(/(?:-|\.)\d/)).join(' '))",
       R"(1,-1,1 1,-1,-1 -1,1,-1 2,-1,1 -1,0,-1)"},
      {R"(['zbx', 'zBx', 'x\u017f', 'a\u212a', 'x\u00ff'].map(s => s.search(/[A-C]x/i) + ',' + )"
       R"(s.search(/[a-c]x/iu) + ',' + s.search(/[st]/iu) + ',' + s.search(/k/iu) + ',' + s.search(/k/i) + )"
       R"(',' + s.search(/\u0178/i)).join(' '))",
       R"(1,1,-1,-1,-1,-1 1,1,-1,-1,-1,-1 -1,-1,1,-1,-1,-1 -1,-1,-1,1,-1,-1 -1,-1,-1,-1,-1,1)"},
      {R"([/(?!a)b/.exec('ab').index, /(?<=a)b/.exec('ab').index, /(?=\d)\w+/.exec('ab1c')[0], )"
       R"(/(?<!a)b/.exec('abcb').index, /(?=b)/.exec('ab').index].join(' '))",
       R"(1 1 1c 3 1)"},
      {R"(['bb'.replace(/x*/g, '-'), 'bb'.search(/a*/), ' a'.search(/\b/), 'ab'.search(/$|x/), )"
       R"('ab'.search(/(?:)/), 'ba'.search(/(a)|\1b/)].join(' '))",
       R"(-b-b- 0 1 2 0 0)"},
      {R"(['xabab'.search(/(?:ab){2}/), 'xbcd'.search(/(?:a|bc)+d/), 'qz'.search(/(?:x|y)*?z/), )"
       R"('q1z'.search(/\d{0,2}z/), 'qaaz'.search(/a{2,}z|q{3}/)].join(' '))",
       R"(1 1 1 1 1)"},
      {R"(var r = /b/y; r.lastIndex = 1; var a = r.test('ab'); r.lastIndex = 0; [a, r.test('ab'), )"
       R"(/^[+-]/.test('+1'), /^[+-]/.test('1+'), /^[bc]/m.exec('a\nc').index, /[bc]$/m.exec('a\nc').index])"
       R"(.join(' '))",
       R"(true false true false 2 2)"},
      {R"(['\u0100\u0101b'.search(/[ab]/), 'a\u0150'.search(/[\u0100-\u0200]/), )"
       R"('\uD83D\uDE00\uDE00x'.search(/[\uDE00x]/u), '\uD83D\uDE00\uDE00x'.search(/[\uDE00x]/), )"
       R"('x\uD83D\uDE00'.search(/[\u{1F600}]/u), '\u0100a'.search(/[^\u0100]/)].join(' '))",
       R"(2 1 2 1 1 1)"},
      {R"(var rcssNum = /^(?:([+-])=|)([+-]?(?:\d*\.|)\d+(?:[eE][+-]?\d+|))([a-z%]*)$/i; )"
       R"(['10px', '+=5', 'block', '-.5em', '', 'e5'].map(s => String(rcssNum.exec(s))).join(' '))",
       R"(10px,,10,px +=5,+,5, null -.5em,,-.5,em null null)"},
  };
  expect_completions(cases);
}

// An alternative whose first character or class (after saves of
// captures) does not match the input's character is left for the next at
// once: the same captures (those of the alternative that matched), case
// folding under /i and /iu, code points in unicode mode, the end of the
// input, lazy loops, empty alternatives and alternatives that match only
// together with what follows.
TEST(QuickJs, RegExpAlternativesFailingAtTheirFirstCharacterGiveTheSameMatches) {
  const ScriptCase cases[] = {
      {R"([/(?:(a)|b)c/i.exec('Bc'), /^(?:([+-])=|)(\d+)/.exec('+=5'), /^(?:([+-])=|)(\d+)/.exec('5'), )"
       R"(/(a)|(b)/.exec('b')].map(m => JSON.stringify(m)).join(' '))",
       R"(["Bc",null] ["+=5","+","5"] ["5",null,"5"] ["b",null,"b"])"},
      {R"([/x(?:y|)$/.exec('x'), /(?:(a)|(b))c/.exec('bc'), /(?:(x)|y)z/.exec('xyz'), )"
       R"(/(?:\u{1F600}|a)b/u.exec('\u{1F600}b'), /(?:k|s)x/iu.exec('\u212Ax'), /(?:k|s)x/i.exec('\u212Ax')])"
       R"(.map(m => JSON.stringify(m)).join(' '))",
       R"(["x"] ["bc",null,"b"] ["yz",null] ["😀b"] ["Kx"] null)"},
      {R"([/a*?b/.exec('aab'), /(a|b)*?c/.exec('abc'), /(?:ab|a)(?:c|bc)/.exec('abc'), )"
       R"(/(?:[+-]|\d)+$/.exec('1+2-'), /^(?:#([\w-]+)|(\w+)|\.([\w-]+))$/.exec('.x-y'), /(?:|a)b/.exec('b')])"
       R"(.map(m => JSON.stringify(m)).join(' '))",
       R"(["aab"] ["abc","b"] ["abc"] ["1+2-"] [".x-y",null,null,"x-y"] ["b"])"},
  };
  expect_completions(cases);
}

// The draws of the generated programs of the tests below, after
// `var seed = N;`: `rnd(n)` an integer below n, `pick(a)` an element of a.
const char kSeededDraws[] = R"js(
var rnd = n => {
  seed = (seed + 0x6d2b79f5) | 0;
  var z = Math.imul(seed ^ (seed >>> 15), seed | 1);
  z ^= z + Math.imul(z ^ (z >>> 7), z | 61);
  return ((z ^ (z >>> 14)) >>> 0) % n;
};
var pick = a => a[rnd(a.length)];
)js";

// A seeded generator for scripts comparing searches: `rnd(n)` below n and
// `pick(a)` after `var seed = N;`, and `differs(re, slow, s)`, which runs
// `re` and `slow` (the same pattern behind a back reference to an empty
// first group, so one capture more) from three seeded places of `s` and
// answers what differs, or '' when their matches, indexes and lastIndex
// agree once the extra capture is left out.
std::string seeded_searches(int seed, const char* body) {
  return "var seed = " + std::to_string(seed) + ";" + kSeededDraws + R"js(
    var differs = (re, slow, s) => {
      var got = '', want = '';
      for (var t = 0; t < 3; t++) {
        re.lastIndex = slow.lastIndex = rnd(3);
        var m = re.exec(s), w = slow.exec(s);
        if (w) w.splice(1, 1);
        got += JSON.stringify(m) + (m && m.index) + re.lastIndex + ' ';
        want += JSON.stringify(w) + (w && w.index) + slow.lastIndex + ' ';
      }
      return got === want ? '' : got + '!= ' + want;
    };
)js" + body;
}

// Alternatives, and loops that must take a character first, that fail
// at the place they would start keep no state to come back to: seeded
// alternations of branches starting with characters, classes and loops
// (inside groups, under lookarounds, in loops themselves) match, on
// seeded strings under every set of flags, as the same branches do behind
// a back reference to an empty group, which hides how each starts.
TEST(QuickJs, RegExpBranchesFailingWhereTheyStartMatchAsHiddenBranches) {
  Engine e;
  EXPECT_EQ(completion_text(e, seeded_searches(13, R"js(
    var atoms = ['\\w', '[a-z]', '\\d', '\\s', 'a', 'A', '[^\\w\\s]', '.', '\u00e9', '\\S', ',', '\u0436', '\\u{1F600}',
      '[\\ud800-\\udbff]', 'b'];
    var quants = ['', '', '+', '*', '{2,}', '{1,2}', '?', '+?'];
    var item = () => { var a = pick(atoms) + pick(quants); return rnd(4) ? a : '(' + a + ')'; };
    var branch = () => { var b = ''; for (var i = 1 + rnd(3); i > 0; i--) b += item(); return b; };
    var flagSets = ['', 'g', 'i', 'u', 'iu', 'y', 'm', 's', 'gi', 'v', 'dg', 'gy'];
    var wraps = [x => x, x => x, x => '(?:' + x + ')+', x => '(?=' + x + ')\\w', x => '(?<=' + x + ')\\w?', x => '\\s*(?:' + x + ')'];
    var alphabets = ['ab,1 =xA', 'aA1 ,\u00e9\u00c9\u0436b', 'ab1 ,\u00e9\u0436\ud83d\ude00\ud83d\ude00\ude00\ud800'];
    var run = (re, s, from) => {
      var out = [], m;
      re.lastIndex = from;
      for (var k = 0; k < 30 && (m = re.exec(s)); k++) {
        out.push(JSON.stringify([m, m.index, re.lastIndex]));
        if (m[0] === '') re.lastIndex++;
        if (!re.global && !re.sticky) break;
      }
      return out.join() + '|' + re.lastIndex;
    };
    var bad = [], n = 0;
    for (var k = 0; k < 15000; k++) {
      var count = 2 + rnd(3), bs = [], hs = [];
      for (var i = 0; i < count; i++) { var b = branch(); bs.push(b); hs.push('\\1' + b); }
      var w = pick(wraps), flags = pick(flagSets), re, slow;
      try { re = new RegExp('()' + w(bs.join('|')), flags); slow = new RegExp('()' + w(hs.join('|')), flags); } catch (e) { continue; }
      var al = pick(alphabets), len = rnd(16), s = '';
      for (var i = 0; i < len; i++) s += al[rnd(al.length)];
      var from = rnd(3), got = run(re, s, from), want = run(slow, s, from);
      n++;
      if (got !== want) bad.push(JSON.stringify(s) + ' ' + re + ' ' + slow + ': ' + got + ' != ' + want);
    }
    (n > 12000) + ' ' + bad.slice(0, 3).join('\n'))js").c_str()),
            "true ");
}

// Each pass of a quantified group starts with the captures inside it
// cleared: a capture set by an earlier pass and not by the last is
// undefined, for greedy, lazy and counted loops, nested groups,
// backreferences and look-arounds inside the loop, /g, /y, /u and /i, and
// in what replace, groups and matchAll make of the match.
TEST(QuickJs, RegExpLoopPassesStartWithTheirCapturesCleared) {
  const ScriptCase cases[] = {
      {R"([/(?:(a)|(b))+/.exec('ab'), /(?:(a)|(b))+?c/.exec('abc'), /(?:(a)|(b)){2,3}/.exec('aba'), )"
       R"(/(?:(a)|(b)){2}/.exec('ab'), /(?:(a)|(b))*/.exec('ba')].map(m => JSON.stringify(m)).join(' '))",
       R"(["ab",null,"b"] ["abc",null,"b"] ["aba","a",null] ["ab",null,"b"] ["ba","a",null])"},
      {R"([/((a)|(b))+/.exec('ab'), /(?:(?:(a)|b)c)*/.exec('acbc'), /(?:(a)|b)*?c/.exec('abc'), )"
       R"(/(?:(a)|(b)|c)+/.exec('abc'), /(?:x(a)?)+/.exec('xax')].map(m => JSON.stringify(m)).join(' '))",
       R"(["ab","b",null,"b"] ["acbc",null] ["abc",null] ["abc",null,null] ["xax",null])"},
      {R"([/(?:(a)|b\1)+/.exec('aba'), /(a\1)+/.exec('aaa'), /(?:(a)|(b)\1)+/.exec('aba'), )"
       R"(/(?:\1(a)|b)+/.exec('aab')].map(m => JSON.stringify(m)).join(' '))",
       R"(["aba","a"] ["aaa","a"] ["aba","a",null] ["aab",null])"},
      {R"([/(?:(?=(a))a|b)+/.exec('ab'), /(?:(?<=(a))b|a)+/.exec('abb'), /(?:(?!(a))b|a)+/.exec('ab'), )"
       R"(/(?<=(?:(a)|(b))+)c/.exec('abc')].map(m => JSON.stringify(m)).join(' '))",
       R"(["ab",null] ["ab","a"] ["ab",null] ["c","a",null])"},
      {R"(var r = /(?:(a)|(b))+;/g, s = 'ab;ba;'; [r.exec(s), r.lastIndex, r.exec(s), r.lastIndex, r.exec(s), )"
       R"(r.lastIndex].map(m => JSON.stringify(m)).join(' '))",
       R"(["ab;",null,"b"] 3 ["ba;","a",null] 6 null 0)"},
      {R"(var r = /(?:(a)|(b))+/y, s = 'abxba'; [r.exec(s), r.lastIndex, r.exec(s), r.lastIndex, )"
       R"((r.lastIndex = 3, r.exec(s)), r.lastIndex].map(m => JSON.stringify(m)).join(' '))",
       R"(["ab",null,"b"] 2 null 0 ["ba","a",null] 5)"},
      {R"([/(?:(\u{1F600})|(b))+/u.exec('\u{1F600}b'), /(?:(A)|(b))+/i.exec('aB'), /(?:(a)|(b)){0}c/.exec('c'), )"
       R"(/(?:(a)|(b))?c/.exec('ac')].map(m => JSON.stringify(m)).join(' '))",
       R"(["😀b",null,"b"] ["aB",null,"B"] ["c",null,null] ["ac","a",null])"},
      {R"(['ab'.replace(/(?:(a)|(b))+/, '[$1|$2]'), JSON.stringify(Object.entries()"
       R"(/(?:(?<x>a)|(?<y>b))+/.exec('ab').groups)), JSON.stringify([...'abba'.matchAll(/(?:(a)|(b))+/g)])].join(' '))",
       R"([|b] [["x",null],["y","b"]] [["abba","a",null]])"},
  };
  expect_completions(cases);
}

// A quantified character, class or dot is repeated without running the
// matcher once per character: the same greedy and lazy matches, the same
// backtracking, case folding and unicode code points as any other atom.
TEST(QuickJs, RegExpRepeatedCharactersMatchAsAnyAtom) {
  const ScriptCase cases[] = {
      {R"(['abcabc', 'aaa', 'cab', ''].map(s => /[a-c]*c/.exec(s) + '|' + /^[a-c]{2,3}/.exec(s) + '|' + )"
       R"(/b*?a/.exec(s)).join(' '))",
       R"(abcabc|abc|a null|aaa|a c|cab|a null|null|null)"},
      {R"(['a\nb\rc', 'xyz'].map(s => /.*/.exec(s)[0].length + ',' + /.*/s.exec(s)[0].length + ',' + )"
       R"(/[^]+/.exec(s)[0].length + ',' + /.{1,2}$/.exec(s)).join(' '))",
       R"(1,5,5,c 3,3,3,yz)"},
      {R"(['\u00c0B\u00e0b', 'ABC'].map(s => /[a-z\u00e0]+/i.exec(s) + ',' + /[A-Z]+/.exec(s) + ',' + )"
       R"(/b+/i.exec(s)).join(' '))",
       R"(ÀBàb,B,B ABC,ABC,B)"},
      {R"(['x\uD83D\uDE00\uD83D\uDE01y', '\uD83D\uDE00'].map(s => /[\u{1F600}-\u{1F64F}]+/u.exec(s)[0].length + )"
       R"(',' + /.+/u.exec(s)[0].length + ',' + /.+/.exec(s)[0].length + ',' + )"
       R"(/\S{1,2}/u.exec(s)[0].length).join(' '))",
       R"(4,6,6,3 2,2,2,2)"},
      {R"(['id_$-9', '9id', 'margin-top', 'a b'].map(s => /^[A-Za-z_$][\w$-]*$/.test(s)).join(' '))",
       R"(true false true false)"},
      {R"(['aaab', 'aaa'].map(s => /a*ab/.exec(s) + ',' + /a{2}a*b/.exec(s) + ',' + /(a*)a/.exec(s)).join(' '))",
       R"(aaab,aaab,aaa,aa null,null,aaa,aa)"},
      {R"(['ss\u017fS', 'k\u212aK'].map(s => /s+/iu.exec(s) + ',' + /s+/i.exec(s) + ',' + /k+/iu.exec(s) + ',' + )"
       R"(/[k]+/i.exec(s)).join(' '))",
       R"(ssſS,ss,null,null null,null,kKK,k)"},
  };
  expect_completions(cases);
}

// A class with no member (written empty, or the negation of everything)
// matches no character, wherever it stands: alone, as an alternative, before
// other atoms, quantified, under every flag, compiled from a literal or from
// the constructor's text.
TEST(QuickJs, RegExpEmptyClassesMatchNoCharacter) {
  const ScriptCase cases[] = {
      {R"([/[]/.test('a'), new RegExp('[]').test(''), /x|[]/.exec('ax').index, /[]a/.test('a'), )"
       R"(/[^\s\S]/.test('a\u0100')].join(' '))",
       R"(false false 1 false false)"},
      {R"(['i', 'u', 'iu', 'y', 'g', 's', 'm'].map(f => new RegExp('[]', f).test('aA\u0100\u{1F600}') + ',' + )"
       R"(String(new RegExp('b|[]', f).exec('ab'))).join(' '))",
       R"(false,b false,b false,b false,null false,b false,b false,b)"},
      {R"([/[]*a/.exec('ba').index, /[]?b/.exec('ab').index, /(?:[]|c)+/.exec('acc')[0], /a[]|b/.exec('ab').index, )"
       R"(/(?=[])|z/.exec('xz').index, 'a[]b'.split(/[]/).length, 'ab'.replace(/[]/g, '-')].join(' '))",
       R"(1 1 cc 1 1 1 ab)"},
  };
  expect_completions(cases);
}

// A class under case folding (/i, /iu) matches a character when one of its
// members alone would, and its negation when none would: classes that cut
// runs of upper/lower pairs and the three-form runs in the middle, start
// before a run of the case table or end after its last, hold characters
// without case variants (jQuery's tag-name class), or mix both.
TEST(QuickJs, RegExpClassesFoldAsTheirMembersDo) {
  const ScriptCase cases[] = {
      {R"(
var classes = [[0x61, 0x7a], [0x4b, 0x4b], [0x6b, 0x6b], [0x17f, 0x17f], [0x53, 0x53], [0xb5, 0xb5],
  [0x100, 0x105], [0x101, 0x104], [0x1c4, 0x1c6], [0x1c5, 0x1c5], [0x1c6, 0x1c8], [0x3a3, 0x3a3], [0x3c2, 0x3c2],
  [0x212a, 0x212b], [0x13a0, 0x13a5], [0xab70, 0xab71], [0x1e9e, 0x1e9e], [0xdf, 0xdf], [0x1f80, 0x1f88],
  [0x30, 0x39, 0x2d, 0x2d, 0x5f, 0x5f], [0x2f, 0x2f, 0, 0, 0x3e, 0x3e, 0x20, 0x20, 9, 10, 12, 13],
  [0x3f, 0x41], [0x5b, 0x61], [0xfe, 0x101], [0x10400, 0x10402], [0x104d8, 0x104d8], [0x103ff, 0x10400], [0x1f600, 0x1f601], [0x41, 0x41, 0x1f600, 0x1f601], [0x42, 0x43, 0x61, 0x61, 0x100, 0x100, 0x3a3, 0x3a3]];
var windows = [[0, 0x24f], [0x370, 0x3ff], [0x13a0, 0x13f5], [0x1e00, 0x1fff], [0x2120, 0x213f],
  [0xab70, 0xabbf], [0x10400, 0x1044f], [0x104b0, 0x104fb], [0x1f5f0, 0x1f60f]];
function esc(c) { return c > 0xffff ? '\\u{' + c.toString(16) + '}' : '\\u' + (0x10000 + c).toString(16).slice(1); }
var bad = [], none = [];
for (var flags of ['i', 'iu']) {
  var cands = [];
  for (var w of windows) for (var c = w[0]; c <= w[1]; c++) if (flags == 'iu' || c <= 0xffff) cands.push(String.fromCodePoint(c));
  for (var pairs of classes) {
    if (flags == 'i' && pairs.some(c => c > 0xffff)) continue;
    var body = '', singles = [];
    for (var k = 0; k < pairs.length; k += 2) {
      body += esc(pairs[k]) + '-' + esc(pairs[k + 1]);
      for (var c = pairs[k]; c <= pairs[k + 1]; c++) singles.push(new RegExp('^' + esc(c) + '$', flags));
    }
    var pos = new RegExp('^[' + body + ']$', flags), neg = new RegExp('^[^' + body + ']$', flags), n = 0;
    for (var s of cands) {
      var want = singles.some(r => r.test(s));
      if (pos.test(s) != want || neg.test(s) == want) bad.push(body + '/' + flags + ':' + s.codePointAt(0).toString(16));
      if (want) n++;
    }
    if (n == 0) none.push(body + '/' + flags);
  }
}
bad.join(' ') + '|' + none.join(' ');)",
       "|"},
      {R"(var tag = (r, s) => (r.exec(s) || [, '-'])[1]; ['<DIV class', '<a/>', '<\u212aBD>', '<x\u212a'].map(s => )"
       R"(tag(/<([a-z][^\/\0>\x20\t\r\n\f]*)/i, s) + ',' + tag(/<([a-z][^\/\0>\x20\t\r\n\f]*)/iu, s)).join(' '))",
       "DIV,DIV a,a -,\u212aBD x\u212a,x\u212a"},
  };
  expect_completions(cases);
}

// The Unicode-sets flag (v): classes are set expressions of nested
// classes, \q{...} strings, escapes, characters and ranges combined by
// union, && and --, with the syntax errors of its grammar (reserved
// double punctuators, unescaped syntax characters, mixed operators, a
// negated class that may hold strings); strings are tried longest first,
// forwards and behind; under /i each operand is folded before the
// operations and a complement is that of the folded set. The flag reads
// back through unicodeSets and flags, and empty matches step over whole
// code points. (Also under /iu and /vi a property escape outside a class
// matches the folded input, as inside one.) The answers are headless
// Chromium's.
TEST(QuickJs, RegExpUnicodeSetsClassesAreSetExpressions) {
  const ScriptCase cases[] = {
      {R"js(var m = (src, f, s) => { try { var r = new RegExp(src, f).exec(s); return r ? r.index + ':' + JSON.stringify(r[0]) : '-'; } catch (e) { return e.name; } };
var rows = [
 // set operations and nesting
 m('[[a-z]--[aeiou]]+', 'v', 'hello world'), m('[[a-z]&&[aeiou]]+', 'v', 'xaeb'), m('[\\w--\\d]+', 'v', '12ab34'),
 m('[\\w&&\\d]+', 'v', 'ab12cd'), m('[\\S--[\\p{P}<>]]+', 'v', '<a.b>c'), m('[[[a-z]--[b]]--[c]]+', 'v', 'abcd'),
 m('[\\p{ASCII}&&\\p{L}]+', 'v', 'abc\u00e9'), m('[^[^a]]', 'v', 'ba'), m('[]', 'v', 'a'), m('[^]', 'v', '\n'),
 // escapes and reserved punctuators
 m('[\\-a]+', 'v', 'x-a'), m('[\\!\\#\\%\\&\\,\\:\\;\\<\\=\\>\\@\\`\\~]+', 'v', '!#%&,:;<=>@`~'), m('[a!b]', 'v', '!'),
 m('[\\{\\}\\(\\)\\[\\]\\/\\|]+', 'v', '{}()[]/|'), m('[\\cA\\b\\0]+', 'v', '\x01\b\0'), m('[\\x41-\\x43]+', 'v', 'ABCD'),
 m('[\\u{1F600}-\\u{1F601}]', 'v', 'x\u{1F601}'), m('^.$', 'v', '\u{1F600}'),
 // syntax errors
 m('[a-]', 'v', ''), m('[(]', 'v', ''), m('[a&&b--c]', 'v', ''), m('[ab&&b]', 'v', ''), m('[a-z&&b]', 'v', ''),
 m('[a!!b]', 'v', ''), m('[a&&&b]', 'v', ''), m('[z-a]', 'v', ''), m('[\\q{a|b]', 'v', ''), m('[a', 'v', ''),
 m('[^\\q{ab}]', 'v', ''), m('[^\\q{abc|a}--\\q{abc|a}]', 'v', ''), m('[^[\\q{}]]', 'v', ''), m('a', 'uv', ''),
 // strings: longest first, the empty string last, quantified, behind
 m('[\\q{abc|ab|a}]', 'v', 'abcd'), m('^[\\q{abc|ab|a}x]+$', 'v', 'abcxaba'), m('[\\q{abc|d|}]', 'v', 'x'),
 m('a{2}[\\q{bc|d}]{2,3}', 'v', 'aabcdbc'), m('(?:[\\q{|a}])*b', 'v', 'aab'), m('(?<=[\\q{ab|c}])x', 'v', 'abx'),
 m('(?<=[\\q{abc|b}])x', 'v', 'zbx'), m('[\\q{abc|de}&&\\q{de|fg}]', 'v', 'abcdefg'), m('[\\q{abc}--\\q{abc}]', 'v', 'abc'),
 m('[^\\q{a}]', 'v', 'ab'),
 // case folding: operands folded first, complements of the folded sets
 m('[a-c]', 'vi', 'B'), m('[^a-c]', 'vi', 'B'), m('[\\q{ABC}]', 'vi', 'aBc'), m('[\\q{\u017Ft}]', 'vi', 'ST'),
 m('[\\p{Lu}--[A-Z]]', 'vi', 'a\u00e9'), m('[a&&A]', 'vi', 'A'), m('[[^x]&&[^y]]', 'vi', 'XYz'),
 m('[\\P{Ll}]', 'vi', 'aA1'), m('\\P{Lu}', 'vi', 'aA1'), m('\\P{Lu}', 'ui', 'aA1'), m('[\\W]', 'vi', '\u017F\u212A.'),
 m('\\p{Lu}', 'ui', 'a'), m('\\p{Ll}', 'vi', 'A'), m('\\p{Lu}', 'i', 'a'),
];
var full = ['\u{1F600}\u{1F600}'.replace(/(?:)/gv, '-'), JSON.stringify('a\u{1F600}'.split(/(?:)/v)),
  [...'\u{1F600}a'.matchAll(/(?:)/gv)].map(x => x.index).join(), '\u{1F600}\u{1F600}'.match(/(?:)/gv).length];
[/[\p{L}--[a-z]]/v.unicodeSets, /a/v.unicode, /a/giv.flags, new RegExp('a', 'dgimsvy').flags, /a/u.unicodeSets,
 Object.getOwnPropertyDescriptor(RegExp.prototype, 'unicodeSets').get.name, String(/[\q{x}]/v)].join(' ') + ' | ' +
 rows.join(' ') + ' | ' + full.join(' ');)js",
       R"js(true false giv dgimsvy false get unicodeSets /[\q{x}]/v | 0:"h" 1:"ae" 2:"ab" 2:"12" 1:"a" 0:"a" 0:"abc" 1:"a" - 0:"\n" 1:"-a" 0:"!#%&,:;<=>@`~" 0:"!" 0:"{}()[]/|" 0:"\u0001\b\u0000" 0:"ABC" 1:"😁" 0:"😀" SyntaxError SyntaxError SyntaxError SyntaxError SyntaxError SyntaxError SyntaxError SyntaxError SyntaxError SyntaxError SyntaxError SyntaxError SyntaxError SyntaxError 0:"abc" 0:"abcxaba" 0:"" 0:"aabcdbc" 0:"aab" 2:"x" 2:"x" 3:"de" - 1:"b" 0:"B" - 0:"aBc" 0:"ST" 1:"é" 0:"A" 2:"z" 2:"1" 2:"1" 0:"a" 2:"." 0:"a" 0:"A" - | -😀-😀- ["a","😀"] 0,2,3 3)js"},
  };
  expect_completions(cases);
}

// The embedder's strings of a property of strings: "RGI_Emoji" holds the
// strings "xy" and "xyz" and the characters 'q' and 'é'.
int fake_string_property(const char* name, const uint32_t** strs, size_t* len) {
  static const uint32_t kStrings[] = {2, 'x', 'y', 3, 'x', 'y', 'z', 1, 'q', 1, 0xE9};
  if (std::strcmp(name, "RGI_Emoji") != 0) return -1;
  *strs = kStrings;
  *len = std::size(kStrings);
  return 0;
}

// Under the Unicode-sets flag a property of strings the embedder gives is
// a class of its strings, longest first, and of its characters, inside a
// class or outside one, in set operations, behind, quantified and folded
// under /i. Its complement (\P, a negated class that may hold it) is a
// SyntaxError, as it is under the Unicode flag alone, with a value, and
// for a name the embedder does not give (without one, every name).
TEST(QuickJs, RegExpPropertyOfStringsIsAClassOfTheEmbeddersStrings) {
  const char* src = R"js(var m = (src, f, s) => { try { var r = new RegExp(src, f).exec(s); return r ? r.index + ':' + JSON.stringify(r[0]) : '-'; } catch (e) { return e.name; } };
[m('\\p{RGI_Emoji}', 'v', 'axyzb'), m('\\p{RGI_Emoji}', 'v', 'axyb'), m('[\\p{RGI_Emoji}]+', 'v', 'xqxyz\u00e9!'),
 m('[^\\p{RGI_Emoji}&&\\p{L}]', 'v', 'q\u00e9!'), m('[\\p{RGI_Emoji}--\\q{xyz}]', 'v', 'xyz'),
 m('[\\p{RGI_Emoji}&&\\q{xyz|q|w}]+', 'v', 'wxyzq'), m('\\p{RGI_Emoji}', 'vi', 'XYZ'), m('[\\p{RGI_Emoji}]', 'vi', '\u00c9'),
 m('(?<=\\p{RGI_Emoji})!', 'v', 'xyz!'), m('(?<=\\p{RGI_Emoji})!', 'v', 'x!'), m('^\\p{RGI_Emoji}{2}$', 'v', 'xyzq'),
 m('\\p{RGI_Emoji}|\\p{Lu}', 'v', 'Axy'),
 m('[^\\p{RGI_Emoji}]', 'v', ''), m('[^[\\p{RGI_Emoji}]]', 'v', ''), m('\\P{RGI_Emoji}', 'v', ''),
 m('[\\P{RGI_Emoji}]', 'v', ''), m('\\p{RGI_Emoji}', 'u', ''), m('[\\p{RGI_Emoji}]', 'u', ''),
 m('\\p{RGI_Emoji=Yes}', 'v', ''), m('\\p{Basic_Emoji}', 'v', '')].join(' '))js";
  const char* want = R"(1:"xyz" 1:"xy" 1:"qxyzé" 2:"!" 0:"xy" 1:"xyzq" 0:"XYZ" 0:"É" 3:"!" - 0:"xyzq" 0:"A" )"
                     "SyntaxError SyntaxError SyntaxError SyntaxError SyntaxError SyntaxError SyntaxError SyntaxError";
  Engine e;
  EXPECT_EQ(completion_text(e, "var r; try { r = new RegExp('\\\\p{RGI_Emoji}', 'v'); } catch (e) { r = e.name; } String(r)"),
            "SyntaxError");
  JS_SetRegExpStringPropertyFunc(e.rt, fake_string_property);
  EXPECT_EQ(completion_text(e, src), want);
}

// A class of the Unicode-sets flag with many \q{} strings compiles in
// n log n: 100,000 strings, as one list or as operands each, written
// twice, with subtraction and intersection of big sets, and 50,000
// single characters, each far under 2 s (searching the set for every
// string added took more than 10 s). Their matches stay those of a
// class: the longest string first ("k12345" before "k1234"), what the
// operations leave, folded under /i.
TEST(QuickJs, RegExpClassOfManyStringsCompilesInNLogN) {
  struct Case {
    const char* name;
    const char* src;
    const char* want;
  } cases[] = {
      {"one list", "q('[\\\\q{' + words.join('|') + '}]', 'v')", "k12345 k123 k99999 k0 -"},
      {"operands, twice", "q('[' + words.concat(words).reverse().map(w => '\\\\q{' + w + '}').join('') + ']', 'v')",
       "k12345 k123 k99999 k0 -"},
      {"folded", "q('[\\\\q{' + words.map(w => w.toUpperCase()).join('|') + '}]', 'vi')", "k12345 k123 k99999 k0 -"},
      {"subtraction", "q('[\\\\q{' + words.join('|') + '}--\\\\q{' + words.filter(even).join('|') + '}]', 'v')",
       "k12345 k123 k99999 - -"},
      {"intersection", "q('[\\\\q{' + words.join('|') + '}&&[\\\\q{' + words.filter(even).join('|') + '}]]', 'v')",
       "k1234 k12 - k0 -"},
      {"characters", "var cs = Array.from({length: 50000}, (_, i) => String.fromCodePoint(0x10000 + 2 * i)); "
                     "var r = new RegExp('^[\\\\q{' + cs.join('|') + '}]$', 'v'); "
                     "[r.test('\\u{10000}'), r.test('\\u{10001}'), r.test('\\u{2869E}'), r.test('\\u{286A0}')].join(' ')",
       "true false true false"},
  };
  Engine e;
  ASSERT_EQ(completion_text(e, "var words = Array.from({length: 100000}, (_, i) => 'k' + i); "
                               "var even = w => w.slice(-1) % 2 == 0; "
                               "var q = (src, f) => { var r = new RegExp(src, f); return "
                               "['xk12345y', 'k123', 'k99999', 'k0', 'k'].map(s => (r.exec(s) || ['-'])[0]).join(' '); }; "
                               "words.length"),
            "100000");
  for (const Case& c : cases) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(completion_text(e, c.src), c.want) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.name;
  }
}

// exec's result is made in its final layout at once: an ordinary array of
// the captures with index, input and groups, as writable, enumerable and
// configurable as properties defined one by one, that scripts change like
// any array; many groups, named groups and indices.
TEST(QuickJs, RegExpExecResultsAreOrdinaryArrays) {
  const ScriptCase cases[] = {
      {R"(var m = /(a)(b)?/.exec('xa'); [Object.getOwnPropertyNames(m).join(), m.length, m.index, m.input, m[2], )"
       R"(Object.getPrototypeOf(m) === Array.prototype, Array.isArray(m)].join(' '))",
       R"(0,1,2,length,index,input,groups 3 1 xa  true true)"},
      {R"(var m = /a/.exec('ba'); Object.entries(Object.getOwnPropertyDescriptors(m)).map(([k, d]) => k + ':' + )"
       R"((d.writable ? 'w' : '') + (d.enumerable ? 'e' : '') + (d.configurable ? 'c' : '') + '=' + )"
       R"(d.value).join(' '))",
       R"(0:wec=a length:w=1 index:wec=1 input:wec=ba groups:wec=undefined)"},
      {R"(var m = /(a)/.exec('a'); m.push('x'); delete m.index; m.length = 1; m.extra = 2; [m.join(), )"
       R"(Object.keys(m).join(), m.index, /(a)/.exec('a').index, Object.keys(/(a)/.exec('a')).join()].join(' '))",
       R"(a 0,input,groups,extra  0 0,1,index,input,groups)"},
      {R"(var m = /(?<x>a)|(?<y>b)/.exec('b'); [Object.keys(m).join(), Object.getPrototypeOf(m.groups), )"
       R"(JSON.stringify(m.groups), 'x' in m.groups].join(' '))",
       R"(0,1,2,index,input,groups  {"y":"b"} true)"},
      {R"(var m = /(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)/.exec('zabcdefghijk'); [m.length, m.slice(1).join(''), )"
       R"(m.index, m[11]].join(' '))",
       R"(12 abcdefghijk 1 k)"},
      {R"(var m = /(?<x>a)(b)?/d.exec('za'); [JSON.stringify(m.indices), JSON.stringify(m.indices.groups), )"
       R"(Object.keys(m).join()].join(' '))",
       R"([[1,2],[1,2],null] {"x":[1,2]} 0,1,2,index,input,groups,indices)"},
      {R"(Array.prototype.foo = 1; try { var m = /a/.exec('a'); Object.keys(m).join() + ' ' + m.foo + ' ' + )"
       R"(m.hasOwnProperty('groups'); } finally { delete Array.prototype.foo; })",
       R"(0,index,input,groups 1 true)"},
      {R"(var a = [], r = /(\w)(\d)?/g, m; while ((m = r.exec('a1b c2'))) a.push(m.join('.') + '@' + m.index); )"
       R"(a.join(' ') + ' ' + 'a1b c2'.match(/\w\d?/g).join())",
       R"(a1.a.1@0 b.b.@2 c2.c.2@4 a1,b,c2)"},
      {R"(var a = /a/.exec('a'), b = /b/.exec('b'); a.x = 1; Object.defineProperty(b, 'index', { enumerable: )"
       R"(false }); [Object.keys(a).join(), Object.keys(b).join(), Object.keys(/c/.exec('c')).join()].join(' '))",
       R"(0,index,input,groups,x 0,input,groups 0,index,input,groups)"},
  };
  expect_completions(cases);
}

// test, replace, match and split call the engine's exec directly only
// while it is the exec a script would reach: a replaced exec (on the
// prototype, the object or a subclass) is called, its results read and
// converted, an exec frame appears in backtraces, and flags follows the
// flag getters a script deletes or copies.
TEST(QuickJs, RegExpMethodsSeeTheExecAndFlagsScriptsInstall) {
  const ScriptCase cases[] = {
      {R"(var exec = RegExp.prototype.exec, log = []; RegExp.prototype.exec = function (s) { log.push(this.source )"
       R"(+ '@' + this.lastIndex); return exec.call(this, s); }; try { [/b/g.test('abcb'), 'abcb'.replace(/b/g, )"
       R"('x'), 'abcb'.match(/b/g).join(), log.join(' ')].join(' '); } finally { RegExp.prototype.exec = exec; })",
       R"(true axcx b,b b@0 b@0 b@2 b@4 b@0 b@2 b@4)"},
      {R"(var exec = RegExp.prototype.exec; RegExp.prototype.exec = function () { return { 0: 'zz', length: 1, )"
       R"(index: 1 }; }; try { [/q/.test('x'), 'abcdef'.replace(/q/, 'Y'), 'abcdef'.replace(/q/, (m, i) => '<' + )"
       R"(m + i + '>')].join(' '); } finally { RegExp.prototype.exec = exec; })",
       R"(true aYdef a<zz1>def)"},
      {R"(var r = /a/g; r.exec = () => null; [r.test('a'), 'aaa'.replace(r, 'b'), RegExp.prototype.exec.call(r, )"
       R"('aa')[0]].join(' '))",
       R"(false aaa a)"},
      {R"(var exec = RegExp.prototype.exec; RegExp.prototype.exec = () => 5; try { /a/.test('a'); } catch (e) { )"
       R"(e.name } finally { RegExp.prototype.exec = exec; })",
       R"(TypeError)"},
      {R"(var e; var r = /a/g; r.lastIndex = { valueOf() { e = new Error('in valueOf'); return 0; } }; )"
       R"(r.test('a'); e.stack.split('\n').filter(l => l.includes('(<anonymous>)')).map(l => l.trim()).join(' | '))",
       R"(at RegExp.test (<anonymous>))"},
      {R"(var r = /a/g; r.lastIndex = { valueOf() { throw new Error('thrown'); } }; try { r.test('a'); } catch )"
       R"((e) { e.message + ' ' + e.stack.split('\n').filter(l => l.includes('(<anonymous>)')).map(l => l.trim()).join(' )"
       R"(| '); })",
       R"(thrown at RegExp.test (<anonymous>))"},
      {R"(var r = /a/g; Object.defineProperty(r, 'lastIndex', { writable: false }); try { r.test('a'); } catch )"
       R"((e) { e.name + ': ' + e.message + ' ' + e.stack.split('\n').filter(l => l.includes('(<anonymous>)')).map(l => )"
       R"(l.trim()).join(' | '); })",
       R"(TypeError: 'lastIndex' is read-only at RegExp.test (<anonymous>))"},
      {R"(var r = /a/y; r.lastIndex = 1; [r.test('ab'), r.lastIndex, r.test('ba'), r.lastIndex, r.test('ba'), )"
       R"(r.lastIndex].join(' '))",
       R"(false 0 false 0 false 0)"},
      {R"(var seen = []; var exec = RegExp.prototype.exec; RegExp.prototype.exec = function (s) { var m = )"
       R"(exec.call(this, s); if (m) { var c = m[1]; m[1] = { toString() { seen.push('cap:' + c); return c; } }; )"
       R"(} return m; }; try { ['a1b2'.replace(/(\d)/g, '#'), 'a1'.replace(/(\d)/, '[$1]'), seen.join()].join(' )"
       R"('); } finally { RegExp.prototype.exec = exec; })",
       R"(a#b# a[1] cap:1,cap:2,cap:1)"},
      {R"(var exec = RegExp.prototype.exec; RegExp.prototype.exec = function (s) { var m = exec.call(this, s); if )"
       R"((m) m.groups = null; return m; }; try { 'a'.replace(/a/, 'b'); } catch (e) { e.name } finally { )"
       R"(RegExp.prototype.exec = exec; })",
       R"(TypeError)"},
      {R"(class R extends RegExp { exec(s) { var m = super.exec(s); if (m) m[0] = m[0].toUpperCase(); return m; } )"
       R"(} ['abcb'.replace(new R('b', 'g'), '[$&]'), 'abcb'.replace(new R('b', 'g'), '-'), new R('b').test('b'), )"
       R"(String('abab'.match(new R('a', 'g')))].join(' '))",
       R"(a[B]c[B] a-c- true A,A)"},
      {R"(var d = Object.getOwnPropertyDescriptor(RegExp.prototype, 'sticky'); delete RegExp.prototype.sticky; )"
       R"(try { [/a/y.flags, /a/gy.flags, 'aba'.replace(/a/gy, '-')].join(' '); } finally { )"
       R"(Object.defineProperty(RegExp.prototype, 'sticky', d); })",
       R"( g -ba)"},
      {R"(var g = Object.getOwnPropertyDescriptor(RegExp.prototype, 'global').get; )"
       R"(Object.defineProperty(RegExp.prototype, 'extraGlobal', { get: g, configurable: true }); try { )"
       R"([/a/gi.flags, /a/.flags, 'aa'.replace(/a/g, 'b')].join(' '); } finally { delete )"
       R"(RegExp.prototype.extraGlobal; })",
       R"(gi  bb)"},
      {R"(var d = Object.getOwnPropertyDescriptor(RegExp.prototype, 'sticky'); )"
       R"(Object.defineProperty(RegExp.prototype, 'sticky', { get: )"
       R"(Object.getOwnPropertyDescriptor(RegExp.prototype, 'global').get }); )"
       R"(try { [/a/g.flags, /a/y.flags, 'aba'.replace(/a/g, '-')].join(' '); } )"
       R"(finally { Object.defineProperty(RegExp.prototype, 'sticky', d); })",
       R"(gy  -b-)"},
  };
  expect_completions(cases);
}

// replace learns whether to replace every match, and whether to step over
// surrogate pairs, from the flags a script would read: the engine's own
// `flags` and `unicode` answer the compiled flags, and anything else that
// stands under those names (a script's getter, another engine getter, an
// own property, nothing) is read as it is.
TEST(QuickJs, RegExpReplaceReadsTheFlagsScriptsInstall) {
  const ScriptCase cases[] = {
      {R"(['agag'.replace(/g/, 'x'), 'agag'.replace(/g/g, 'x'), '\u{1F600}'.replace(/(?:)/gu, '-').length, )"
       R"('\u{1F600}'.replace(/(?:)/g, '-').length].join())",
       R"(axag,axax,4,5)"},
      {R"(var d = Object.getOwnPropertyDescriptor(RegExp.prototype, 'flags'); )"
       R"(Object.defineProperty(RegExp.prototype, 'flags', { get() { return 'g'; }, configurable: true }); )"
       R"(try { ['aab'.replace(/a/y, 'x'), 'agag'.replace(/a/gy, 'x')].join(); } )"
       R"(finally { Object.defineProperty(RegExp.prototype, 'flags', d); })",
       R"(xxb,xgag)"},
      {R"(var d = Object.getOwnPropertyDescriptor(RegExp.prototype, 'flags'); Object.defineProperty()"
       R"(RegExp.prototype, 'flags', { get: Object.getOwnPropertyDescriptor(RegExp.prototype, 'source').get }); )"
       R"(try { ['gygyz'.replace(/gy/y, 'x'), 'agag'.replace(/a/g, 'x')].join(); } )"
       R"(finally { Object.defineProperty(RegExp.prototype, 'flags', d); })",
       R"(xxz,xgag)"},
      {R"(var d = Object.getOwnPropertyDescriptor(RegExp.prototype, 'flags'); delete RegExp.prototype.flags; )"
       R"(try { ['agag'.replace(/g/g, 'x'), String(/g/g.flags)].join(); } )"
       R"(finally { Object.defineProperty(RegExp.prototype, 'flags', d); })",
       R"(axag,undefined)"},
      {R"(var r = /a/y; Object.defineProperty(r, 'flags', { value: 'g' }); var s = /g/g; s.flags = 'x'; )"
       R"(['aab'.replace(r, 'x'), 'agag'.replace(s, 'x'), s.flags].join())",
       R"(xxb,axax,g)"},
      {R"(var d = Object.getOwnPropertyDescriptor(RegExp.prototype, 'unicode'); )"
       R"(Object.defineProperty(RegExp.prototype, 'unicode', { get() { return true; }, configurable: true }); )"
       R"(try { ['\u{1F600}'.replace(/(?:)/g, '-').length, /a/g.flags].join(); } )"
       R"(finally { Object.defineProperty(RegExp.prototype, 'unicode', d); })",
       R"(4,gu)"},
  };
  expect_completions(cases);
}

// replace with the engine's exec keeps each match as its positions rather
// than exec's result, and hands the callback and the $ patterns what that
// result would hold: the match, each group or undefined, the index, the
// input and the named groups; empty matches step on by a character or a
// code point, matches are all found before the first callback, and an
// exec a script installs between two matches has its results read.
TEST(QuickJs, RegExpReplaceHandsOverWhatExecFound) {
  const ScriptCase cases[] = {
      {R"(var calls = []; var out = '-webkit-border-top'.replace(/-([a-z])/g, function (m, c, i, s) { )"
       R"(calls.push([m, c, i, s === '-webkit-border-top', arguments.length].join()); return c.toUpperCase(); )"
       R"(}); out + ' ' + calls.join(' '))",
       R"(WebkitBorderTop -w,w,0,true,4 -b,b,7,true,4 -t,t,14,true,4)"},
      {R"(['ab', 'xb', ''].map(s => s.replace(/(x)?(a|b)/g, (...a) => '<' + a.length + typeof a[1] + a[2] + )"
       R"(a[3] + '>')).join(' '))",
       R"(<5undefineda0><5undefinedb1> <5stringb0> )"},
      {R"(JSON.stringify(['abc'.replace(/(?:)/g, (m, i) => '[' + i + ']'), 'a\uD83D\uDE00'.replace(/(?:)/gu, )"
       R"((m, i) => i), 'a\uD83D\uDE00'.replace(/(?:)/g, (m, i) => i), 'aXbX'.replace(/X*/g, (m, i) => '(' + m )"
       R"(+ i + '>')]))",
       R"(["[0]a[1]b[2]c[3]","0a1😀3","0a1\ud83d2\ude003","(0>a(X1>(2>b(X3>(4>"])"},
      {R"('a-b-c'.replace(/-(?<l>[a-z])/g, (...a) => typeof a[a.length - 1] + a[a.length - 1].l + a.length))",
       R"(aobjectb5objectc5)"},
      {R"(['\u00e9-\u0101x-y', 'caf\u00e9-s'].map(s => s.replace(/-(.)/g, (m, c, i) => c.toUpperCase() + )"
       R"(i)).join(' '))",
       R"(éĀ1xY4 caféS4)"},
      {R"(var r = /-([a-z])/g; 'a-b-c-d'.replace(r, (m, c) => { r.lastIndex = 0; var n = r.exec('zz-q'); )"
       R"(return c.toUpperCase() + n.index + r.lastIndex + 'x-y'.replace(r, '_'); }))",
       R"(aB24x_C24x_D24x_)"},
      {R"(['a1b22c'.replace(/(\d)(\d)?/g, '[$2|$1|$&|$' + '\u0060|$\u0027]'), 'a1b22'.replace(/(\d)/g, '#'), )"
       R"('a1b22'.replace(/(\d)/, '$$'), 'aaa'.replace(/a/y, 'b')].join(' '))",
       R"(a[|1|1|a|b22c]b[2|2|22|a1b|c]c a#b## a$b22 baa)"},
      {R"(var exec = RegExp.prototype.exec, n = 0; Object.defineProperty(RegExp.prototype, 'exec', { )"
       R"(configurable: true, get() { return n++ % 2 ? function (s) { var m = exec.call(this, s); if (m) { )"
       R"(m[0] = m[0] + '!'; m[1] = 'k'; m.index = 0; } return m; } : exec; } }); try { )"
       R"(['a-b-c-d-e'.replace(/-([a-z])/g, (m, c, i) => '(' + m + c + i + ')'), n].join(' '); } finally { )"
       R"(Object.defineProperty(RegExp.prototype, 'exec', { value: exec, writable: true, configurable: true )"
       R"(}); })",
       R"(a(-bb1)-c(-dd5)-e 5)"},
      {R"(var s = 'x'.repeat(3000) + 'y-z'; [s.replace(/x/g, (m, i) => i % 1000 ? '' : i), )"
       R"(s.replace(/(x)(x)?/g, (m, a, b, i) => b ? '' : i), s.replace(/x|(-)(z)/g, (m, a, b) => a ? b + a : )"
       R"('')].join(' '))",
       R"(010002000y-z y-z yz-)"},
  };
  expect_completions(cases);
}

// exec, test and replace read lastIndex as a number a script may have put
// there (a fraction, a negative, a string, an object) and set it where the
// match ended, or fail where it was made read-only.
TEST(QuickJs, RegExpLastIndexIsReadAndSetAsAProperty) {
  const ScriptCase cases[] = {
      {R"(var r = /a/g, out = []; for (var v of [1.7, -5, '2', { valueOf() { return 1; } }, 2 ** 40]) { )"
       R"(r.lastIndex = v; out.push(r.exec('aaa') ? r.lastIndex : 'null' + r.lastIndex); } var y = /a/y; )"
       R"(y.lastIndex = 1.5; out.push(y.test('ba'), y.lastIndex); var s = /a/; s.lastIndex = 7; )"
       R"(out.push(s.exec('ba').index, s.lastIndex, typeof s.lastIndex); out.join(' '))",
       R"(2 1 3 2 null0 true 2 1 7 number)"},
      {R"(var r = Object.freeze(/a/g), q = Object.freeze(/a/), out = []; for (var f of [() => r.exec('a'), () )"
       R"(=> r.test('b'), () => 'aa'.replace(r, 'b'), () => q.exec('a')[0], () => 'xa'.replace(q, 'b')]) { try )"
       R"({ out.push(String(f())); } catch (e) { out.push(e.name); } } out.push(r.lastIndex); out.join(' '))",
       R"(TypeError TypeError TypeError a xb 0)"},
      {R"(var out = []; for (var f of ['g', 'y', '']) { var r = new RegExp('b', f); Object.defineProperty(r, )"
       R"('lastIndex', { value: 3, writable: false }); for (var g of [() => r.exec('abcb'), () => )"
       R"(r.exec('ab'), () => 'abcb'.replace(r, (m, i) => i)]) { try { out.push(String(g())); } catch (e) { )"
       R"(out.push(e.name); } } out.push(r.lastIndex); } out.join(' '))",
       R"(TypeError TypeError TypeError 3 TypeError TypeError TypeError 3 b b a1cb 3)"},
  };
  expect_completions(cases);
}

// In unicode mode the input is code points: a lastIndex between the two
// halves of a pair starts the match at the pair, for exec, test, replace,
// search, a sticky or a global expression, a match or none (the answers
// Chromium gives). Then seeded strings of ASCII, pairs and lone halves,
// every lastIndex and expressions that match a lone half, any character,
// nothing or a class: a match never starts inside a pair, and one asked
// for inside a pair is the one asked for at the pair's start.
TEST(QuickJs, RegExpStartBetweenTheHalvesOfAPairStartsAtThePair) {
  const ScriptCase cases[] = {
      {R"(var out = []; for (var [re, s, li] of [[/(?:)/gu, '\uD83D\uDE00', 1], [/./gu, '\uD83D\uDE00x', 1], )"
       R"([/\uDE00/gu, '\uD83D\uDE00', 1], [/x/gu, '\uD83D\uDE00x', 1], [/(?:)/gv, 'a\uD83D\uDE00', 2], )"
       R"([/./yu, '\uD83D\uDE00', 1], [/(?:)/g, '\uD83D\uDE00', 1]]) { re.lastIndex = li; var m = re.exec(s); )"
       R"(out.push(m ? m.index + ':' + m[0].length : 'null', re.lastIndex); re.lastIndex = li; )"
       R"(out.push(re.test(s), re.lastIndex); re.lastIndex = li; out.push(escape(s.replace(re, '#'))); } )"
       R"(out.join(' '))",
       R"(0:0 0 true 0 %23%uD83D%uDE00%23 0:2 2 true 2 %23%23 null 0 false 0 %uD83D%uDE00 2:1 3 true 3 )"
       R"(%uD83D%uDE00%23 1:0 1 true 1 %23a%23%uD83D%uDE00%23 0:2 2 true 2 %23 1:0 1 true 1 )"
       R"(%23%uD83D%23%uDE00%23)"},
      {R"(var r = /\uDE00|b/yu; r.lastIndex = 2; var a = r.exec('b\uD83D\uDE00'); var g = /\uDE00/gu; )"
       R"(g.lastIndex = 1; [a, r.lastIndex, g.exec('\uDE00\uD83D\uDE00\uDE00').index, g.lastIndex].join(' '))",
       R"( 0 3 4)"},
  };
  expect_completions(cases);
  Engine e;
  EXPECT_EQ(completion_text(e, R"(
    var seed = 7, bad = [];
    var rnd = n => { seed = (seed * 1103515245 + 12345) >>> 0; return (seed >>> 8) % n; };
    var parts = ['a', 'b', '\uD83D\uDE00', '\uD800\uDC00', '\uDBFF\uDFFF', '\uD83D', '\uDE00', '\u00e9'];
    var sources = ['\uDE00', '\uD83D', '.', '(?:)', '[\uDC00-\uDFFF]', '\\p{L}|\uDE00', '(?<=\uD83D)', 'b|\uDE00'];
    for (var round = 0; round < 300; round++) {
      var s = '';
      for (var n = rnd(9); n > 0; n--) s += parts[rnd(parts.length)];
      var re = new RegExp(sources[rnd(sources.length)], ['gu', 'yu', 'gv', 'guy'][rnd(4)]);
      var mid = i => i > 0 && i < s.length && /[\uDC00-\uDFFF]/.test(s[i]) && /[\uD800-\uDBFF]/.test(s[i - 1]);
      var at = i => { re.lastIndex = i; var m = re.exec(s); return m ? m.index + ':' + m[0] + ':' + re.lastIndex : 'null:' + re.lastIndex; };
      for (var i = 0; i <= s.length + 1; i++) {
        var got = at(i);
        if (got[0] !== 'n' && mid(+got.split(':')[0])) bad.push(escape(re.source + ' ' + s + ' ' + i + ' ' + got));
        if (mid(i) && got !== at(i - 1)) bad.push(escape(re.source + ' ' + s + ' ' + i + ' ' + got + ' / ' + at(i - 1)));
      }
    }
    bad.slice(0, 3).join('; ')
  )"),
            "");
}

// split, match and replace by a regular expression answer as their steps
// do with a subclass, whose exec is called and its results read: seeded
// strings of
// ASCII, Latin-1 and two-byte characters (surrogate pairs and lone halves),
// patterns that match empty, at boundaries, with captures that take no
// part or named groups, under every set of flags, limits that cut split's
// answer anywhere, replacements plain, with substitutions or a function,
// and lastIndex left where match and replace leave it.
TEST(QuickJs, RegExpSplitMatchAndReplaceAnswerAsASubclassWould) {
  Engine e;
  EXPECT_EQ(completion_text(e, seeded_searches(7, R"js(
    class Slow extends RegExp { exec(s) { return super.exec(s); } }
    var sources = ['\\s*,\\s*', '\\d+', '(\\d)', '(\\d)(x)?', '\\b', '(?:)', 'a|bc|\u00e9', '^a', '$', 'x*',
      '(?=[a\u00e9])', '(?<=\\d)', '(?<=\\d)\\w', '\\s+', '\u00c9', '\\u{1F600}', '\\ud83d', '[^a-z]', '(a)|(b)', '.',
      '(?<n>\\d)', '\\B', 'a*?', '(x)*', '\u0436|\u4e2d'];
    var flagSets = ['', 'i', 'u', 'y', 'g', 'iu', 'm', 'uy', 'gi', 's', 'v', 'dg', 'gm', 'guy', 'gv', 'gy', 'gu'];
    var alphabets = ['abcxX12 ,_\n', 'abcxX12 ,\u00e9\u00c9\u00df\u00ff',
      'abX1 ,\u00e9\u0436\u4e2d\ud83d\ude00\ud83d\ude00\ud83d\ude00'];
    var limits = [undefined, undefined, undefined, 0, 1, 2, 3, 7, 2 ** 32 - 1, 2 ** 32 + 1, -1, 2.5];
    var bad = [], n = 0;
    for (var k = 0; k < 6000; k++) {
      var src = pick(sources), flags = pick(flagSets), re, slow;
      try { re = new RegExp(src, flags); slow = new Slow(src, flags); } catch (e) { continue; }
      var a = pick(alphabets), len = rnd(26), s = '';
      for (var i = 0; i < len; i++) s += a[rnd(a.length)];
      var lim = pick(limits), got = JSON.stringify(s.split(re, lim)), want = JSON.stringify(s.split(slow, lim));
      re.lastIndex = slow.lastIndex = rnd(4);
      got += JSON.stringify([s.match(re), re.lastIndex]);
      want += JSON.stringify([s.match(slow), slow.lastIndex]);
      var rep = pick(['#', '', '<$&>', '$1$<n>', "$`|$'", '$$$10$01$2$', (m, ...a) => '(' + a.length + m + ')']);
      re.lastIndex = slow.lastIndex = rnd(4);
      got += JSON.stringify([s.replace(re, rep), re.lastIndex]);
      want += JSON.stringify([s.replace(slow, rep), slow.lastIndex]);
      n++;
      if (got !== want) bad.push(JSON.stringify(s) + ' /' + src + '/' + flags + ' ' + lim + ': ' + got + ' != ' + want);
    }
    (n > 4000) + ' ' + bad.slice(0, 3).join('\n'))js").c_str()),
            "true ");
}

// match, matchAll, search, split and test on a regular expression answer
// as they do on a twin that logs its exec calls, which every call then
// reads and calls: a subclass whose exec wraps the engine's, or an
// expression of the realm's class with an own exec wrapping it. Seeded
// patterns (empty matches, captures taking no part, named groups) under
// every set of flags, strings with surrogate pairs and lone halves,
// lastIndex set to integers, negative, huge and fractional numbers,
// strings and objects whose valueOf logs or throws (the order of those
// reads is compared too) or made read-only, and frozen expressions; each
// call that answers must have called the twin's exec.
TEST(QuickJs, RegExpExecCallersAnswerAsALoggedExecWould) {
  Engine e;
  EXPECT_EQ(completion_text(e, seeded_searches(41, R"js(
    var exec = RegExp.prototype.exec, calls = 0, uncalled = 0;
    var sources = ['\\d+', '(\\d)(x)?', '\\b', '(?:)', 'a|bc|\u00e9', '^a', '$', 'x*', '(?<n>\\d)|(?<m>a)',
      '\\ud83d', '\\u{1F600}', '.', '(a)|(b)', '\\B', '[^a-z]', '(?=\\d)'];
    var flagSets = ['', 'g', 'y', 'gy', 'i', 'u', 'gu', 'v', 'gv', 'uy', 'd', 'dg', 'm', 's', 'gi'];
    var alphabets = ['abx12 ,', 'ab\u00e9\u00c9 1', 'ab1\ud83d\ude00\ud83d\ude00\ud83d\ude00\ude00'];
    var log, slow, own;
    class Logged extends RegExp { exec(s) { calls++; log.push('e'); return super.exec(s); } }
    var starts = [() => 0, () => 1, () => -3, () => 2 ** 40, () => 1.5, () => '2',
      () => ({ valueOf() { log.push('v'); return 1; } }),
      () => ({ valueOf() { log.push('t'); throw new RangeError('no'); } })];
    function run(re, f, start, fixed, frozen) {
      log = [];
      var out, threw = false;
      try {
        if (fixed) Object.defineProperty(re, 'lastIndex', { value: start(), writable: false });
        else re.lastIndex = start();
        if (frozen) Object.freeze(re);
        out = JSON.stringify(f(re));
      } catch (e) {
        out = e.name + ':' + e.message;
        threw = true;
      }
      var last = re.lastIndex, seen = log.filter(x => x !== 'e');
      // each call that answers calls exec at least once, but split and
      // matchAll call it on a new expression, without the own exec
      if (re === slow && seen.length === log.length && !threw && !(own && f.skips)) uncalled++;
      return out + ' ' + (typeof last === 'object' ? 'object' : String(last)) + ' ' + seen.join('');
    }
    var skips = f => (f.skips = true, f);
    var ops = [s => re => s.match(re), s => re => s.search(re), s => skips(re => [...s.matchAll(re)]),
      s => re => re.test(s), s => { var lim = pick([undefined, 2]); return skips(re => s.split(re, lim)); },
      s => re => RegExp.prototype[Symbol.match].call(re, s), s => re => re[Symbol.search](s)];
    var bad = [], n = 0;
    for (var k = 0; k < 5000; k++) {
      var src = pick(sources), flags = pick(flagSets), re;
      try { re = new RegExp(src, flags); slow = new Logged(src, flags); } catch (e) { continue; }
      // the twin: a subclass, or an expression of its own exec
      own = rnd(2) === 0;
      if (own) {
        slow = new RegExp(src, flags);
        slow.exec = function (s) { calls++; log.push('e'); return exec.call(this, s); };
      }
      var a = pick(alphabets), len = rnd(14), s = '';
      for (var i = 0; i < len; i++) s += a[rnd(a.length)];
      var f = pick(ops)(s), start = pick(starts), fixed = rnd(6) === 0, frozen = rnd(8) === 0;
      var got = run(re, f, start, fixed, frozen), want = run(slow, f, start, fixed, frozen);
      n++;
      if (got !== want) bad.push(JSON.stringify(s) + ' /' + src + '/' + flags + ' ' + f + ': ' + got + ' != ' + want);
    }
    (n > 4000) + ' ' + (calls > 2000) + ' ' + uncalled + ' ' + bad.slice(0, 3).join('\n'))js").c_str()),
            "true true 0 ");
}

// split's searches of one call share one matcher: the backtracking
// states a match leaves, or that grew past the matcher's first room in a
// long search, must not be seen by the next search. Seeded patterns that
// backtrack far (alternatives, loops with captures, look-arounds) split
// inputs of up to 600 characters with limits, against a subclass whose
// splitter runs exec one place at a time.
TEST(QuickJs, RegExpSplitSearchesSharingAMatcherAnswerAsExecCallsWould) {
  Engine e;
  EXPECT_EQ(completion_text(e, seeded_searches(29, R"js(
    class Slow extends RegExp { exec(s) { return super.exec(s); } }
    var sources = ['\\s*(,)\\s*|\\s+', '(a|ab)(c|bcd)?', '(x)*y', '(\\w+)\\s*(?:,|$)', '(?:a|b)*?c',
      '(a+)+b', '((?:ab)*)(c)?', '(?=(\\w*))\\1,', '(?<=(a|b)+)x', 'a{2,}?(b)?', '(?:(a)|b|(c))+d',
      '(\\s*)(?:x|\\1y)', '[a-c]*(?!b)', '(?:\u00e9|\u0436)+|(\\d)'];
    var flagSets = ['', 'i', 'u', 'm', 's', 'v', 'iu'];
    var alphabets = ['abcxy ,', 'aab  ,,xyc12', 'ab\u00e9\u0436 ,c\ud83d\ude00', 'aaaaaab'];
    var limits = [undefined, undefined, 1, 4, 9, 50];
    var bad = [], n = 0;
    for (var k = 0; k < 1500; k++) {
      var src = pick(sources), flags = pick(flagSets), re, slow;
      try { re = new RegExp(src, flags); slow = new Slow(src, flags); } catch (e) { continue; }
      var a = pick(alphabets), len = rnd(600), s = '';
      for (var i = 0; i < len; i++) s += a[rnd(a.length)];
      var lim = pick(limits), got = JSON.stringify(s.split(re, lim)), want = JSON.stringify(s.split(slow, lim));
      n++;
      if (got !== want) bad.push(JSON.stringify(s) + ' /' + src + '/' + flags + ' ' + lim + ': ' + got + ' != ' + want);
    }
    (n > 1200) + ' ' + bad.slice(0, 2).join('\n'))js").c_str()),
            "true ");
}

// A global replace collects its matches without calling exec one by one
// only while no step of those calls could be seen: an exec getter is read
// for every call, an exec replaced by the replacement function is not
// called (the matches are all found first), and an expression with
// another prototype or its own exec, or empty matches stepping over
// surrogate pairs, are met as the calls would meet them.
TEST(QuickJs, RegExpGlobalReplaceCollectsMatchesAsExecCallsWould) {
  const ScriptCase cases[] = {
      {R"(var exec = RegExp.prototype.exec, gets = 0; Object.defineProperty(RegExp.prototype, 'exec', { )"
       R"(configurable: true, get() { gets++; return exec; } }); try { ['aXbXc'.replace(/X/g, '-'), )"
       R"('aXbXc'.replace(/X/g, m => m + gets), gets].join(' '); } finally { )"
       R"(Object.defineProperty(RegExp.prototype, 'exec', { value: exec, writable: true, configurable: true }); })",
       R"(a-b-c aX6bX6c 6)"},
      {R"(var exec = RegExp.prototype.exec, seen = []; try { ['a1b2c3'.replace(/\d/g, m => { )"
       R"(RegExp.prototype.exec = () => null; seen.push(m); return '#'; }), 'x1'.replace(/\d/g, '#'), )"
       R"(seen.join()].join(' '); } finally { RegExp.prototype.exec = exec; })",
       R"(a#b#c# x1 1,2,3)"},
      {R"(var r = /b/g; r.lastIndex = 3; var out = [r[Symbol.replace]('abcb', '-'), r.lastIndex]; var p = )"
       R"(Object.setPrototypeOf(/b/g, Object.create(RegExp.prototype, { exec: { value(s) { return null; } } })); )"
       R"(out.push('abcb'.replace(p, '-')); var q = /(b)/g; q.exec = function (s) { return )"
       R"(RegExp.prototype.exec.call(this, s); }; out.push('abcb'.replace(q, '[$1]')); out.join(' '))",
       R"(a-c- 0 abcb a[b]c[b])"},
      {R"(var r = /(?:)/gu, s = 'a\u{1F600}b', out = [s.replace(r, '.'), r.lastIndex, s.replace(/(?:)/g, )"
       R"('.').length, 'aaa'.replace(/a*?/g, '-'), 'abab'.replace(/a|(?=b)/gy, '#')]; JSON.stringify(out))",
       R"([".a.😀.b.",0,9,"-a-a-a-","##b##b"])"},
  };
  expect_completions(cases);
}

// split makes no splitter, and match reads neither flags nor exec's
// results, only while none of their steps could be seen: a limit whose
// conversion installs an exec, a Symbol.match getter, a flags getter or an
// own flags property, a species constructor, are all met as the steps
// meet them.
TEST(QuickJs, RegExpSplitAndMatchMeetWhatScriptsInstall) {
  const ScriptCase cases[] = {
      {R"(var f = Object.getOwnPropertyDescriptor(RegExp.prototype, 'flags'); Object.defineProperty()"
       R"(RegExp.prototype, 'flags', { get() { return 'gu'; }, configurable: true }); try { )"
       R"(JSON.stringify(['aab'.match(/a/y), '\ud83d\ude00'.match(/(?:)/g), '12b'.match(/(?<d>\d)/y)]); } finally { )"
       R"(Object.defineProperty(RegExp.prototype, 'flags', f); })",
       R"([["a","a"],["",""],["1","2"]])"},
      {R"(var exec = RegExp.prototype.exec, n = 0; RegExp.prototype.exec = function (s) { n++; var m = )"
       R"(exec.call(this, s); if (m) m[0] = { toString() { return '<' + m.index + '>'; } }; return m; }; try { )"
       R"(JSON.stringify(['a1b22'.match(/\d+/g), 'ab'.match(/(?<x>b)/g), n]); } finally { RegExp.prototype.exec = )"
       R"(exec; })",
       R"([["<1>","<3>"],["<1>"],5])"},
      {R"(var exec = RegExp.prototype.exec, log = []; try { JSON.stringify('a,b'.split(/,/, { valueOf() { )"
       R"(RegExp.prototype.exec = function (s) { log.push(this.lastIndex + this.flags); return exec.call(this, )"
       R"(s); }; return 5; } })) + ' ' + log.join(); } finally { RegExp.prototype.exec = exec; })",
       R"(["a","b"] 0y,1y,2y)"},
      {R"(var d = Object.getOwnPropertyDescriptor(RegExp.prototype, Symbol.match), gets = 0; )"
       R"(Object.defineProperty(RegExp.prototype, Symbol.match, { get() { gets++; return d.value; }, )"
       R"(configurable: true }); try { JSON.stringify('a1b'.split(/\d/)) + ' ' + gets; } finally { )"
       R"(Object.defineProperty(RegExp.prototype, Symbol.match, d); })",
       R"(["a","b"] 1)"},
      {R"(var f = Object.getOwnPropertyDescriptor(RegExp.prototype, 'flags'); Object.defineProperty()"
       R"(RegExp.prototype, 'flags', { get() { return 'i'; }, configurable: true }); try { )"
       R"(JSON.stringify('aXbxc'.split(/x/)); } finally { Object.defineProperty(RegExp.prototype, 'flags', f); })",
       R"(["a","b","c"])"},
      {R"(var own = /x/; Object.defineProperty(own, 'flags', { value: 'iu' }); )"
       R"(JSON.stringify('aXbx\ud83d\ude00'.split(own)) + JSON.stringify('aXb'.split(/x/)))",
       R"(["a","b","😀"]["aXb"])"},
      {R"(var re = /b/; re.constructor = function () {}; re.constructor[Symbol.species] = function () { )"
       R"(return /c/y; }; JSON.stringify('abcb'.split(re)))",
       R"(["ab","b"])"},
      {R"(var g = Object.getOwnPropertyDescriptor(RegExp.prototype, 'global').get; var d = )"
       R"(Object.getOwnPropertyDescriptor(RegExp.prototype, 'ignoreCase'); Object.defineProperty()"
       R"(RegExp.prototype, 'ignoreCase', { get: g, configurable: true }); try { JSON.stringify('aXbx'.split(/x/g)) )"
       R"(+ JSON.stringify('aXbx'.split(/x/)); } finally { Object.defineProperty(RegExp.prototype, 'ignoreCase', )"
       R"(d); })",
       R"(["a","b",""]["aXb",""])"},
      {R"(JSON.stringify(['x\ud83d\ude00y\ud83d\ude00'.split(/(?:)/u, 3), ''.split(/(?:)/), ''.split(/a/), )"
       R"('a,b,'.split(/(,)/, 4), 'ab'.split(/$/m, 0)]))",
       R"([["x","😀","y"],[],[""],["a",",","b",","],[]])"},
  };
  expect_completions(cases);
}

// The built-ins look RegExp.prototype's flag getters, its methods and
// RegExp's species up where they found them last, and keep the getters
// they found; a change made after they ran is met on the next call as on
// the first: another engine getter in a flag's place, a flag made a data
// property holding its getter or deleted and put back, `flags` replaced,
// exec replaced, made an accessor or moved to Object.prototype, a symbol
// method replaced, another species or constructor, an expression over
// another prototype or with its own exec, every property deleted and put
// back in another order. Each change undone, the first answers come back.
TEST(QuickJs, RegExpMethodsMeetPrototypeChangesMadeAfterTheyRan) {
  Engine e;
  const char* all =
      R"(var P = RegExp.prototype, D = n => Object.getOwnPropertyDescriptor(P, n); var all = () => )"
      R"(JSON.stringify([/a/g.test('ba'), /b/.exec('ab'), 'aXa'.match(/a/), 'aXa'.match(/a/g), )"
      R"([...'a1a2'.matchAll(/a(\d)/g)].map(m => m[0]), 'a,b'.split(/,/), 'aba'.replace(/a/, '-'), )"
      R"('aba'.replace(/a/g, '-'), 'xa'.search(/a/), /a/gy.flags, 'Ab'.match(/a/i)]); all())";
  const char* first = R"([true,["b"],["a"],["a","a"],["a1","a2"],["a","b"],"-ba","-b-",1,"gy",["A"]])";
  ASSERT_EQ(completion_text(e, all), first);
  const ScriptCase cases[] = {
      {R"(var g = D('global'); Object.defineProperty(P, 'global', { get: D('sticky').get, configurable: true });)"
       R"( try { JSON.stringify([/a/y.flags, /a/g.flags, 'aab'.replace(/a/y, '-'), 'aab'.replace(/a/g, '-'),)"
       R"( 'aab'.match(/a/y), 'aab'.match(/a/g), 'a,b'.split(/,/y)]); } finally { Object.defineProperty(P,)"
       R"( 'global', g); })",
       R"(["gy","","--b","-ab",["a","a"],["a"],["a","b"]])"},
      {R"(var g = D('global'); Object.defineProperty(P, 'global', { value: g.get, configurable: true }); try {)"
       R"( JSON.stringify([/a/.flags, /a/y.flags, 'aab'.replace(/a/y, '-'), 'aab'.match(/a/y)]); } finally {)"
       R"( Object.defineProperty(P, 'global', g); })",
       R"(["g","gy","--b",["a","a"]])"},
      {R"(var g = D('ignoreCase'); delete P.ignoreCase; var r = /a/gi.flags + ' ' + 'Ab'.split(/a/i);)"
       R"( Object.defineProperty(P, 'ignoreCase', g); r + ' ' + /a/gi.flags)",
       R"(g Ab gi)"},
      {R"(var f = D('flags'); Object.defineProperty(P, 'flags', { get() { return 'g'; }, configurable: true });)"
       R"( try { JSON.stringify(['aab'.match(/a/y), 'aab'.replace(/a/y, '-'), 'a,b'.split(/,/),)"
       R"( [...'a1a2'.matchAll(/a/y)].length]); } finally { Object.defineProperty(P, 'flags', f); })",
       R"([["a","a"],"--b",["a","b"],2])"},
      {R"(var f = D('flags'); Object.defineProperty(P, 'flags', { get: D('source').get, configurable: true });)"
       R"( try { JSON.stringify(['gga'.split(/g/), 'aab'.match(/a/), 'aab'.replace(/a/, '-'), 'uu'.replace(/u/,)"
       R"( '-'), [...'gg'.matchAll(/g/)].length]); } finally { Object.defineProperty(P, 'flags', f); })",
       R"([["","","a"],["a"],"-ab","-u",2])"},
      {R"(var e = P.exec, log = []; delete P.exec; Object.prototype.exec = function (s) { log.push(s); return)"
       R"( e.call(this, s); }; try { all() + log.length; } finally { delete Object.prototype.exec; P.exec = e; })",
       R"([true,["b"],["a"],["a","a"],["a1","a2"],["a","b"],"-ba","-b-",1,"gy",["A"]]18)"},
      {R"(var e = P.exec, n = 0; P.exec = function (s) { n++; return e.call(this, s); }; try { all() + n; })"
       R"( finally { P.exec = e; })",
       R"([true,["b"],["a"],["a","a"],["a1","a2"],["a","b"],"-ba","-b-",1,"gy",["A"]]18)"},
      {R"(var e = D('exec'); Object.defineProperty(P, 'exec', { get() { return () => null; }, configurable: true)"
       R"( }); try { all(); } finally { Object.defineProperty(P, 'exec', e); })",
       R"([false,null,null,null,[],["a,b"],"aba","aba",-1,"gy",null])"},
      {R"(var m = P[Symbol.match]; P[Symbol.match] = function (s) { return ['own', s]; }; try { all() +)"
       R"( 'x'.startsWith(/a/.source); } finally { P[Symbol.match] = m; })",
       R"([true,["b"],["own","aXa"],["own","aXa"],["a1","a2"],["a","b"],"-ba","-b-",1,"gy",["own","Ab"]]false)"},
      {R"(var m = P[Symbol.match]; P[Symbol.match] = false; try { 'a/a/'.includes(/a/) + '' +)"
       R"( 'a/a/'.startsWith(/a/); } finally { P[Symbol.match] = m; })",
       R"(truefalse)"},
      {R"(var m = P[Symbol.matchAll], s = P[Symbol.search], p = P[Symbol.replace], t = P[Symbol.split];)"
       R"( P[Symbol.matchAll] = () => ['ma']; P[Symbol.search] = () => 'se'; P[Symbol.replace] = () => 're';)"
       R"( P[Symbol.split] = () => 'sp'; try { all(); } finally { P[Symbol.matchAll] = m; P[Symbol.search] = s;)"
       R"( P[Symbol.replace] = p; P[Symbol.split] = t; })",
       R"([true,["b"],["a"],["a","a"],["m"],"sp","re","re","se","gy",["A"]])"},
      {R"(var sp = Object.getOwnPropertyDescriptor(RegExp, Symbol.species); Object.defineProperty(RegExp,)"
       R"( Symbol.species, { get() { return function (src, f) { return new RegExp('b', f); }; }, configurable:)"
       R"( true }); try { all(); } finally { Object.defineProperty(RegExp, Symbol.species, sp); })",
       R"([true,["b"],["a"],["a","a"],[],["a,",""],"-ba","-b-",1,"gy",["A"]])"},
      {R"(var c = P.constructor; P.constructor = function () {}; P.constructor[Symbol.species] = function (src,)"
       R"( f) { return new RegExp('a|,', f); }; try { all(); } finally { P.constructor = c; })",
       R"([true,["b"],["a"],["a","a"],["a","a"],["","","b"],"-ba","-b-",1,"gy",["A"]])"},
      {R"(var c = P.constructor; P.constructor = undefined; try { all(); } finally { P.constructor = c; })",
       R"([true,["b"],["a"],["a","a"],["a1","a2"],["a","b"],"-ba","-b-",1,"gy",["A"]])"},
      {R"(var r = /a/g, q = Object.create(P); Object.defineProperty(q, 'global', { get() { return false; } });)"
       R"( Object.setPrototypeOf(r, q); JSON.stringify(['aa'.replace(r, '-'), r.flags, 'a,a'.split(r)]))",
       R"(["-a","",["",",",""]])"},
      {R"(var r = /a/; r.exec = () => ({ 0: 'own', length: 1, index: 0 }); JSON.stringify([r.test('b'),)"
       R"( 'b'.match(r), 'b'.replace(r, '-')]))",
       R"([true,{"0":"own","length":1,"index":0},"-"])"},
      {R"(var keep = [], r; for (var k of Reflect.ownKeys(P)) if (k !== 'constructor') { keep.push([k,)"
       R"( Object.getOwnPropertyDescriptor(P, k)]); delete P[k]; } try { r = JSON.stringify([/a/g.flags,)"
       R"( String(/a/g), 'a,b'.split(',')]); } finally { for (var d of keep.reverse()) Object.defineProperty(P,)"
       R"( d[0], d[1]); } r + all() + /a/dgimsuy.flags)",
       R"([null,"[object RegExp]",["a","b"]][true,["b"],["a"],["a","a"],["a1","a2"],["a","b"],"-ba","-b-",1,"gy",[)"
       R"("A"]]dgimsuy)"},
  };
  for (const ScriptCase& c : cases) {
    EXPECT_EQ(completion_text(e, c.src), c.want) << c.src;
    EXPECT_EQ(completion_text(e, "all()"), first) << "after " << c.src;
  }
}

// The built-ins take the flags of an expression of the realm's layout
// from its byte code while RegExp.prototype's shape says its flag
// accessors are still the engine's. Every way a script can change what
// they would read is made after each built-in ran, and undone after:
// another engine getter, a script's getter (which logs its reads), a
// value, a deletion, an own property of the instance, exec and the
// Symbol methods replaced, Symbol.match read by a script, members added,
// other prototypes (a proxy among them), the prototype frozen. Each built-in answers, then and after, as
// on an instance of a subclass, whose members are read the general way.
TEST(QuickJs, RegExpMethodsSeeEveryChangeOfThePrototypesMembers) {
  Engine e;
  EXPECT_EQ(completion_text(e, R"js(
    var P = RegExp.prototype, D = n => Object.getOwnPropertyDescriptor(P, n), log = [];
    var FLAGS = ['hasIndices', 'global', 'ignoreCase', 'multiline', 'dotAll', 'unicode', 'unicodeSets', 'sticky'];
    class Sub extends RegExp {}
    var EXPRS = [['a', ''], ['a', 'g'], ['(a)|b', 'y'], ['a', 'gi'], ['(?:)', 'gu'], ['a.', 'dgs'], ['^a', 'mv'],
      ['(?<n>a)(b)?', 'gy']];
    var INPUT = 'aAb\u{1F600}a\nab';
    var CALLS = [
      ['test', r => [r.test(INPUT), r.test(INPUT)]],
      ['exec', r => r.exec(INPUT)],
      ['match', r => INPUT.match(r)],
      ['matchAll', r => [...INPUT.matchAll(r)]],
      ['replace', r => INPUT.replace(r, '<$&>')],
      ['replace function', r => INPUT.replace(r, (...a) => a.length)],
      ['replaceAll', r => INPUT.replaceAll(r, '#')],
      ['split', r => INPUT.split(r)],
      ['split limit', r => r[Symbol.split](INPUT, 2)],
      ['search', r => INPUT.search(r)],
      ['flags', r => r.flags],
      ['toString', r => String(r)],
    ];
    var outcome = f => { try { return JSON.stringify(f()); } catch (e) { return e.name; } };
    // each built-in on an expression of the realm's own layout and on one of a
    // subclass, which always reads its members the general way
    function run(fresh) {
      var out = [];
      for (var [src, fl] of EXPRS) for (var [name, call] of CALLS) {
        var side = [];
        for (var make of [() => new RegExp(src, fl), () => new Sub(src, fl)]) {
          var r = make();
          fresh(r);
          // with its unicode member saying otherwise, the empty expression's
          // matches step one unit at a time, into the pair of INPUT, where
          // a unicode match starts at the pair again: match and replace
          // never end there, in the language as in Chromium
          if (run.lie && src === '(?:)' && /^(match|replace|replace function|replaceAll)$/.test(name)) continue;
          log.length = 0;
          side.push(outcome(() => call(r)) + ' ' + r.lastIndex + ' ' + log.join());
        }
        out.push([name + ' /' + src + '/' + fl, side[0], side[1]]);
      }
      return out;
    }
    var none = () => {};
    // each change is made after every built-in ran, and undone after
    var CHANGES = [];
    FLAGS.forEach((f, k) => {
      var other = FLAGS[(k + 1) % FLAGS.length];
      CHANGES.push([f + ' gets the getter of ' + other, () => {
        var d = D(f); Object.defineProperty(P, f, { get: D(other).get });
        return () => Object.defineProperty(P, f, d); }]);
      CHANGES.push([f + ' read by a script', () => {
        var d = D(f); Object.defineProperty(P, f, { get() { log.push(f); return d.get.call(this); } });
        return () => Object.defineProperty(P, f, d); }]);
      CHANGES.push([f + ' a value', () => {
        var d = D(f); Object.defineProperty(P, f, { value: k % 2 === 0, writable: true });
        return () => Object.defineProperty(P, f, d); }]);
      CHANGES.push([f + ' deleted', () => { var d = D(f); delete P[f]; return () => Object.defineProperty(P, f, d); }]);
      CHANGES.push([f + ' on the instance', () => {
        run.own = r => Object.defineProperty(r, f, { value: f !== 'global' }); return () => { run.own = none; }; }]);
    });
    CHANGES.push(['flags gets the getter of source', () => {
      var d = D('flags'); Object.defineProperty(P, 'flags', { get: D('source').get });
      return () => Object.defineProperty(P, 'flags', d); }]);
    CHANGES.push(['flags read by a script', () => {
      var d = D('flags'); Object.defineProperty(P, 'flags', { get() { log.push('flags'); return d.get.call(this); } });
      return () => Object.defineProperty(P, 'flags', d); }]);
    CHANGES.push(['flags deleted', () => {
      var d = D('flags'); delete P.flags; return () => Object.defineProperty(P, 'flags', d); }]);
    CHANGES.push(['source read by a script', () => {
      var d = D('source'); Object.defineProperty(P, 'source', { get() { log.push('source'); return 'b'; } });
      return () => Object.defineProperty(P, 'source', d); }]);
    CHANGES.push(['a getter that puts back another', () => {
      var d = D('global'), s = D('sticky'); Object.defineProperty(P, 'sticky', { get() { log.push('sticky');
        Object.defineProperty(P, 'global', { get: s.get }); return s.get.call(this); } });
      return () => { Object.defineProperty(P, 'global', d); Object.defineProperty(P, 'sticky', s); }; }]);
    CHANGES.push(['exec replaced', () => {
      var e = P.exec; P.exec = function (s) { log.push('exec'); return e.call(this, s); };
      return () => { P.exec = e; }; }]);
    CHANGES.push(['exec an accessor', () => {
      var d = D('exec'); Object.defineProperty(P, 'exec', { get() { log.push('get exec'); return d.value; } });
      return () => Object.defineProperty(P, 'exec', d); }]);
    CHANGES.push(['exec deleted', () => {
      var d = D('exec'); delete P.exec; return () => Object.defineProperty(P, 'exec', d); }]);
    CHANGES.push(['exec on the instance', () => {
      run.own = r => { r.exec = () => null; }; return () => { run.own = none; }; }]);
    for (var sym of [Symbol.match, Symbol.matchAll, Symbol.replace, Symbol.split, Symbol.search]) {
      let s = sym;
      CHANGES.push([String(s) + ' replaced', () => {
        var m = P[s]; P[s] = function (...a) { log.push(String(s)); return m.apply(this, a); };
        return () => { P[s] = m; }; }]);
      CHANGES.push([String(s) + ' on the instance', () => {
        run.own = r => { r[s] = () => 'own'; }; return () => { run.own = none; }; }]);
    }
    CHANGES.push(['Symbol.match an accessor', () => {
      var d = Object.getOwnPropertyDescriptor(P, Symbol.match);
      Object.defineProperty(P, Symbol.match, { get() { log.push('get match'); return d.value; }, configurable: true });
      return () => Object.defineProperty(P, Symbol.match, d); }]);
    CHANGES.push(['a member added and removed', () => { P.extra = 1; return () => { delete P.extra; }; }]);
    CHANGES.push(['the prototype of RegExp.prototype changed', () => {
      var o = Object.getPrototypeOf(P); Object.setPrototypeOf(P, null); return () => Object.setPrototypeOf(P, o); }]);
    CHANGES.push(['the instance over another prototype', () => {
      run.own = r => Object.setPrototypeOf(r, Object.create(Object.getPrototypeOf(r), {
        global: { get() { log.push('own global'); return false; } } }));
      return () => { run.own = none; }; }]);
    CHANGES.push(['the instance over a proxy', () => {
      run.own = r => Object.setPrototypeOf(r, new Proxy(Object.getPrototypeOf(r), {
        get(t, k, rcv) { if (typeof k === 'string') log.push('proxy ' + k); return Reflect.get(t, k, rcv); } }));
      return () => { run.own = none; }; }]);
    CHANGES.push(['the prototype frozen', () => { Object.freeze(P); return none; }]);
    run.own = none;
    var fresh = r => run.own(r);
    var bad = [], first = run(fresh);
    for (var [, a, b] of first) if (a !== b) bad.push('at first: ' + a + ' | ' + b);
    for (var [what, change] of CHANGES) {
      run(fresh);
      var undo = change();
      run.lie = /^unicode (gets|a value|deleted)/.test(what);
      for (var pass = 0; pass < 2; pass++)
        for (var [name, a, b] of run(fresh)) if (a !== b) bad.push(what + ', ' + name + ': ' + a + ' | ' + b);
      undo();
      run.lie = false;
      run(fresh).forEach(([name, a, b], i) => {
        if (a !== b || a !== first[i][1]) bad.push('after ' + what + ', ' + name + ': ' + a + ' | ' + b);
      });
    }
    bad.length + ' ' + bad.slice(0, 5).join('\n')
  )js"), "0 ");
}

// A RegExp made from another under flags the same as its own shares its
// byte code, which compiling its source again under them would make
// again: every set of flags, its letters in two orders, and strings that
// are no set of flags (letters twice, u with v, others), over expressions
// of several patterns and flags, must make what compiling the source
// under those flags makes (source, flags, matches, indices, lastIndex,
// replace and split), or throw the same error; flags are converted once,
// an expression compiled again lends its new byte code, and one compiled
// again while its flags are converted lends the byte code of the source
// taken before.
TEST(QuickJs, RegExpFromAnExpressionAnswersAsOneCompiledFromItsSource) {
  Engine e;
  EXPECT_EQ(completion_text(e, R"js(
    var bad = [], log = [];
    var PATTERNS = ['a', '(?<n>a)(b)?', '\\u{61}', '[\\p{L}--[a-z]]', '^.$', 'A|\u00e9', '(?:)'];
    var INPUTS = ['aab', 'A\nb', 'u'.repeat(61), '\u{1F600}', '\u00c9a\u00e9'];
    var LETTERS = 'dgimsuvy';
    var describe = make => {
      try {
        var r = make();
        return JSON.stringify([r.source, r.flags, r.lastIndex, INPUTS.map(s => {
          r.lastIndex = 1;
          var m = r.exec(s), last = r.lastIndex;
          r.lastIndex = 0;
          return [m, m && m.indices, last, s.replace(r, '[$&]'), s.split(r)];
        })]);
      } catch (e) {
        return e.name + ': ' + e.message;
      }
    };
    var flagStrings = ['gg', 'uv', 'x', 'g\0', 'G', 'ig', 'yg', 'dd'];
    for (var n = 0; n < 256; n++) {
      var f = '';
      for (var k = 0; k < 8; k++) if (n & (1 << k)) f = n & 1 ? LETTERS[k] + f : f + LETTERS[k];
      flagStrings.push(f);
    }
    for (var p of PATTERNS) for (var base of ['', 'g', 'iu', 'dy', 'v']) {
      var re;
      try { re = new RegExp(p, base); } catch (e) { continue; }
      for (var f of flagStrings) {
        var a = describe(() => new RegExp(re, f)), b = describe(() => new RegExp(p, f));
        if (a !== b) bad.push('/' + p + '/' + base + ' under ' + JSON.stringify(f) + ': ' + a + ' | ' + b);
      }
    }
    // flags converted once, and after the expression's own were compiled again
    var re = /a/gi, flags = { toString() { log.push('flags'); return 'ig'; } };
    var copy = new RegExp(re, flags);
    re.compile('b', 'gi');
    var again = new RegExp(re, 'gi');
    var kept = new RegExp(re, { toString() { re.compile('c', 'gi'); return 'gi'; } });
    bad.push(log.join() + ' ' + copy.source + copy.flags + ' ' + again.source + again.flags + ' ' + again.test('ab') +
      ' ' + kept.source + ' ' + kept.test('b') + kept.test('c') + ' ' + re.source);
    bad.length + ' ' + bad.slice(-6).join('\n')
  )js"), "1 flags agi bgi true b truefalse c");
}

// matchAll's iterators share one layout, held from the first made: one
// given a property, an own next, another prototype, frozen, made
// non-extensible, or given a property deleted again, leaves the next
// made without properties, over the iterators' prototype, extensible,
// and iterating.
TEST(QuickJs, RegExpMatchAllIteratorsStartPlainWhateverTheOnesBeforeBecame) {
  Engine e;
  EXPECT_EQ(completion_text(e, R"js(
    var proto = Object.getPrototypeOf('a'.matchAll(/a/g)), out = [];
    var changes = [it => { it.x = 1; }, it => Object.defineProperty(it, 'next', { value: () => ({ done: true }) }),
      it => Object.setPrototypeOf(it, null), it => Object.freeze(it), it => { it[Symbol.iterator] = 5; },
      it => Object.preventExtensions(it), it => { it.x = 1; delete it.x; }];
    for (var change of changes) {
      var a = 'a1a2'.matchAll(/a(\d)/g);
      change(a);
      var b = 'a3a4'.matchAll(/a(\d)/gy);
      out.push([Reflect.ownKeys(b).length, Object.getPrototypeOf(b) === proto, Object.isExtensible(b),
        [...b].map(m => m[1]).join(), Reflect.ownKeys(a).length].join(' '));
    }
    out.join('|')
  )js"),
            "0 true true 3,4 1|0 true true 3,4 1|0 true true 3,4 0|0 true true 3,4 0|0 true true 3,4 1|"
            "0 true true 3,4 0|0 true true 3,4 0");
}

// A loop of one character or class that gives no character back, since
// what follows it can only start with characters it never takes, matches
// as the same loop does when a back reference to an empty group after it
// hides what follows: seeded sequences of quantified characters and
// classes (folded under /i and /iu, surrogates and code points under /u),
// with captures, assertions and alternatives after them, run from several
// places under every set of flags.
TEST(QuickJs, RegExpLoopsGivingNothingBackMatchAsLoopsThatMay) {
  Engine e;
  EXPECT_EQ(completion_text(e, seeded_searches(5, R"js(
    var atoms = ['[a-z]', '\\d', '\\s', 'x', 'X', '[^a]', '\u00e9', '\\w', '.', '[0-9a]', '\u0436', '[\u00e0-\u00ff]',
      '\\W', '[A-Z]', '\\u{1F600}', '[\\ud800-\\udbff]', '\\ude00', ','];
    var quants = ['+', '*', '{1,3}', '?', '', '', '{2}', '{0,2}', '+?'];
    var tails = ['', '$', '\\b', '(?=x)', '(?!\\d)', '|x'];
    var alphabets = ['abcxX12 ,_\n', 'abcxX12 ,\u00e9\u00c9\u00df\u00ff\u00e0',
      'abX1 ,\u00e9\u0436\u0416\u4e2d\ud83d\ude00\ud83d\ude00\ude00\ud800'];
    var flagSets = ['', 'i', 'u', 'iu', 'g', 'y', 'm', 's', 'gi', 'gu', 'v'];
    var item = () => { var a = pick(atoms); return (rnd(5) ? a : '(' + a + ')') + pick(quants); };
    var bad = [], n = 0;
    for (var k = 0; k < 20000; k++) {
      var parts = [];
      for (var i = 1 + rnd(4); i > 0; i--) parts.push(item());
      var tail = pick(tails), src = parts.join('') + tail, hidden = '()' + parts.map(p => p + '\\1').join('') + tail;
      var flags = pick(flagSets), re, slow;
      try { re = new RegExp(src, flags); slow = new RegExp(hidden, flags); } catch (e) { continue; }
      var a = pick(alphabets), len = rnd(20), s = '';
      for (var i = 0; i < len; i++) s += a[rnd(a.length)];
      n++;
      var mismatch = differs(re, slow, s);
      if (mismatch) bad.push(JSON.stringify(s) + ' /' + src + '/' + flags + ': ' + mismatch);
    }
    (n > 15000) + ' ' + bad.slice(0, 3).join('\n'))js").c_str()),
            "true ");
}

// A loop gives nothing back when what follows can only start with
// characters it never takes, the characters above 255 of both compared
// as intervals: seeded loops of classes and characters with members
// beyond Latin-1 (spaces, CJK, Cyrillic letters and their other case,
// the Kelvin sign and long s that fold to ASCII under /iu, astral
// characters and surrogates, a class of more intervals than are listed)
// followed by others, and a few fixed ones that must give back, match
// as the same loops behind a back reference to an empty group do, under
// every set of flags.
TEST(QuickJs, RegExpLoopsBeforeCharactersBeyondLatin1MatchAsLoopsThatGiveBack) {
  Engine e;
  EXPECT_EQ(completion_text(e, seeded_searches(17, R"js(
    var atoms = ['\\s', '\\S', '[^\\w\\s]', '[\u0100-\u017f]', '\u0436', '[\u0430-\u044f]', '\u4e2d', '[^\u4e2d]',
      '\\u{1F600}', '[\u2000-\u200a]', '\u00a0', '[\u3000\ufeff]', '\u0416', '\u212a', '\u017f', 'k', 's', '[k-s]',
      '\\w', '[\\ud800-\\udbff]', '\\ude00', '[^\u0430-\u044f\\s]', '[\u1680\u2028-\u2029]', 'x',
      '[\u0101\u0103\u0105\u0107\u0109\u010b\u010d\u010f\u0111\u0113\u0115\u0117\u0119\u011b\u011d\u011f\u0121\u0436]'];
    var quants = ['+', '*', '{1,3}', '?', '', '{2,}'];
    var tails = ['', '$', '(?=x)', '|x'];
    var alphabets = ['ab \u00a0\u0436\u0416\u4e2d\u3000\ufeff', 'ks\u212a\u017f KS\u0100\u017f\u2003,',
      'a \ud83d\ude00\ude00\ud800\u0430\u044f\u2028\u1680'];
    var flagSets = ['', 'i', 'u', 'iu', 'g', 'y', 'gi', 'gu', 'v', 'iv'];
    var item = () => { var a = pick(atoms); return (rnd(5) ? a : '(' + a + ')') + pick(quants); };
    var many = atoms[atoms.length - 1];
    var fixed = [[['\u0436+', many], '\u0436\u0436'], [['\u0436+', many], '\u0436\u0436\u0436'],
      [['\\S+', '\\u{1F600}'], 'a\ud83d\ude00'], [['\\s*', '[^\\w\\s]'], ' \u2003']];
    var bad = [], n = 0;
    for (var k = 0; k < 20000 + fixed.length; k++) {
      var parts = [], s = '';
      if (k < fixed.length) {
        parts = fixed[k][0].slice(); s = fixed[k][1];
      } else {
        for (var i = 1 + rnd(3); i > 0; i--) parts.push(item());
      }
      var tail = k < fixed.length ? '' : pick(tails), src = parts.join('') + tail;
      var hidden = '()' + parts.map(p => p + '\\1').join('') + tail;
      var flags = k < fixed.length ? flagSets[k % 3] : pick(flagSets), re, slow;
      try { re = new RegExp(src, flags); slow = new RegExp(hidden, flags); } catch (e) { continue; }
      if (k >= fixed.length) {
        var a = pick(alphabets), len = rnd(20);
        for (var i = 0; i < len; i++) s += a[rnd(a.length)];
      }
      n++;
      var mismatch = differs(re, slow, s);
      if (mismatch) bad.push(JSON.stringify(s) + ' /' + src + '/' + flags + ': ' + mismatch);
    }
    (n > 15000) + ' ' + bad.slice(0, 3).join('\n'))js").c_str()),
            "true ");
}

// Loops over a class of several intervals, or of one, match as loops over
// a character the same intervals as alternatives look at: seeded classes
// of one to six intervals and shorthands (bounds around 255, some up to
// U+FFFF, some from 0, the letters of a script in one case), negated or
// not, one or two loops of them in an expression, searched for in
// one-byte and two-byte inputs holding the characters at and next to
// their bounds, and astral characters, under sticky, global, unicode,
// set and ignore case flags.
TEST(QuickJs, RegExpLoopsOverClassesMatchAsLoopsOverTheirIntervals) {
  Engine e;
  EXPECT_EQ(completion_text(e, seeded_searches(23, R"js(
    var hex = c => '\\u' + c.toString(16).padStart(4, '0');
    var point = () => pick([rnd(128), 120 + rnd(150), 200 + rnd(120), rnd(0x3100), 0xfff0 + rnd(16)]);
    var shorthands = ['\\w', '\\s', '\\d', '\\W', '\\S'];
    var quants = ['+', '*', '{2,4}', '{0,3}', '+?', '?'];
    var tails = ['', 'x', '$', '(?=\\s)', '\\d', '(?!a)'];
    var flagSets = ['', 'g', 'y', 'u', 'gu', 'gi', 'v', 'gv', 'gy', 'i', 'yi', 'giu'];
    var fixedChars = [0, 31, 32, 47, 48, 57, 65, 95, 97, 122, 127, 128, 160, 191, 255, 256, 257, 0x130, 0x17f,
      0x212a, 0x2028, 0x3000, 0xd83d, 0xde00, 0xfeff, 0xffff];
    var bad = [], n = 0;
    for (var k = 0; k < 6000; k++) {
      // one or two loops over classes of 1 to 6 intervals (or shorthands),
      // and the same loops over a character the alternatives look at
      var edges = [], src = '', slow = '';
      for (var loops = 1 + rnd(2); loops > 0; loops--) {
        var members = [], alts = [];
        for (var i = 1 + rnd(6); i > 0; i--) {
          if (!rnd(5)) { var sh = pick(shorthands); members.push(sh); alts.push(sh); continue; }
          var a = rnd(8) ? point() : 0, b = Math.min(rnd(3) ? a + rnd(40) : a + rnd(400), 0xffff);
          // now and then the letters of a script, in one case
          if (!rnd(4)) [a, b] = pick([[97, 122], [65, 90], [0xe0, 0xfe], [0xc0, 0xde], [0x430, 0x44f], [0x3b1, 0x3c9]]);
          var iv = hex(a) + (b > a ? '-' + hex(b) : '');
          members.push(iv);
          alts.push('[' + iv + ']');
          edges.push(a - 1, a, b, b + 1);
        }
        var negated = !rnd(4), q = pick(quants);
        src += '[' + (negated ? '^' : '') + members.join('') + ']' + q;
        slow += '(?:(?' + (negated ? '!' : '=') + alts.join('|') + ')[^])' + q;
      }
      var tail = pick(tails), flags = pick(flagSets);
      var lead = rnd(3) ? '' : pick(['a', '\\b', '^', '(?:a|b)']);
      var re, model;
      try {
        re = new RegExp(lead + src + tail, flags);
        model = new RegExp(lead + slow + tail, flags);
      } catch (e) { continue; }
      var chars = edges.concat(fixedChars).filter(c => c >= 0 && c <= 0xffff);
      var narrow = rnd(2);
      if (narrow) chars = chars.filter(c => c < 256);
      var s = '', len = rnd(40);
      for (var i = 0; i < len; i++)
        s += rnd(8) ? String.fromCharCode(pick(chars))
                    : pick(narrow ? [' ', 'x', 'a', '1'] : [' ', 'x', '\u{1F600}', '\u{10000}']);
      var got = '', want = '';
      for (var t = 0; t < 2; t++) {
        re.lastIndex = model.lastIndex = rnd(4);
        var m = re.exec(s), w = model.exec(s);
        got += JSON.stringify(m) + (m && m.index) + re.lastIndex + ' ';
        want += JSON.stringify(w) + (w && w.index) + model.lastIndex + ' ';
      }
      if (flags.includes('g')) {
        got += JSON.stringify([...s.matchAll(re)].map(m => m.index + ':' + m[0]));
        want += JSON.stringify([...s.matchAll(model)].map(m => m.index + ':' + m[0]));
        got += s.replace(re, '<$&>'); want += s.replace(model, '<$&>');
      }
      n++;
      if (got !== want)
        bad.push(JSON.stringify(s) + ' /' + lead + src + tail + '/' + flags + ': ' + got + ' != ' + want);
    }
    (n > 5000) + ' ' + bad.slice(0, 3).join('\n'))js").c_str()),
            "true ");
}

// Under ignore case in unicode mode the word characters are those of \w
// and U+017F and U+212A, which fold to s and k: \W, alone or in a class
// (folded as a whole, negated or not), leaves them out, and \b and \B
// count them as word characters, in unicode sets mode too; outside
// unicode mode they are not word characters. Each line is an expression,
// its flags and whether it matches each of s, S, U+017F, k, K, U+212A,
// a, !, _, 1, a space, e with an acute accent and U+017F before s.
TEST(QuickJs, RegExpWordCharactersUnderUnicodeIgnoreCaseTakeTheFoldedOnes) {
  Engine e;
  EXPECT_EQ(completion_text(e, R"js(
    var out = [];
    for (const src of ['\\W', '[\\W]', '[^\\W]', '[\\W\\d]', '[^\\w]', '\\w', '[\\w]', '[\\Wa]', '[^\\Ws]',
                       '[\\W]+$', '\\b', '\\B', '[\\W\\w]', '[^\\W\\w]'])
      for (const f of ['iu', 'u', 'i', 'iv'])
        out.push(src + '/' + f + ' ' + ['s', 'S', '\u017f', 'k', 'K', '\u212a', 'a', '!', '_', '1', ' ', '\u00e9',
          '\u017fs'].map(c => new RegExp(src, f).test(c) ? 1 : 0).join(''));
    out.join('\n') + '\n')js"),
      "\\W/iu 0000000100110\n"
      "\\W/u 0010010100111\n"
      "\\W/i 0010010100111\n"
      "\\W/iv 0000000100110\n"
      "[\\W]/iu 0000000100110\n"
      "[\\W]/u 0010010100111\n"
      "[\\W]/i 0010010100111\n"
      "[\\W]/iv 0000000100110\n"
      "[^\\W]/iu 1111111011001\n"
      "[^\\W]/u 1101101011001\n"
      "[^\\W]/i 1101101011001\n"
      "[^\\W]/iv 1111111011001\n"
      "[\\W\\d]/iu 0000000101110\n"
      "[\\W\\d]/u 0010010101111\n"
      "[\\W\\d]/i 0010010101111\n"
      "[\\W\\d]/iv 0000000101110\n"
      "[^\\w]/iu 0000000100110\n"
      "[^\\w]/u 0010010100111\n"
      "[^\\w]/i 0010010100111\n"
      "[^\\w]/iv 0000000100110\n"
      "\\w/iu 1111111011001\n"
      "\\w/u 1101101011001\n"
      "\\w/i 1101101011001\n"
      "\\w/iv 1111111011001\n"
      "[\\w]/iu 1111111011001\n"
      "[\\w]/u 1101101011001\n"
      "[\\w]/i 1101101011001\n"
      "[\\w]/iv 1111111011001\n"
      "[\\Wa]/iu 0000001100110\n"
      "[\\Wa]/u 0010011100111\n"
      "[\\Wa]/i 0010011100111\n"
      "[\\Wa]/iv 0000001100110\n"
      "[^\\Ws]/iu 0001111011000\n"
      "[^\\Ws]/u 0101101011000\n"
      "[^\\Ws]/i 0001101011000\n"
      "[^\\Ws]/iv 0001111011000\n"
      "[\\W]+$/iu 0000000100110\n"
      "[\\W]+$/u 0010010100110\n"
      "[\\W]+$/i 0010010100110\n"
      "[\\W]+$/iv 0000000100110\n"
      "\\b/iu 1111111011001\n"
      "\\b/u 1101101011001\n"
      "\\b/i 1101101011001\n"
      "\\b/iv 1111111011001\n"
      "\\B/iu 0000000100111\n"
      "\\B/u 0010010100111\n"
      "\\B/i 0010010100111\n"
      "\\B/iv 0000000100111\n"
      "[\\W\\w]/iu 1111111111111\n"
      "[\\W\\w]/u 1111111111111\n"
      "[\\W\\w]/i 1111111111111\n"
      "[\\W\\w]/iv 1111111111111\n"
      "[^\\W\\w]/iu 0000000000000\n"
      "[^\\W\\w]/u 0000000000000\n"
      "[^\\W\\w]/i 0000000000000\n"
      "[^\\W\\w]/iv 0000000000000\n");
}

// test, exec and what calls exec (search, match, matchAll, replace) read
// and set lastIndex as exec does in script, in a subclass whose exec
// converts lastIndex, steps through the input and sets lastIndex itself:
// seeded expressions and flags (sticky, global, unicode, sets, indices)
// on one-byte and two-byte inputs with surrogates, given as strings or as
// objects converted by toString, from a lastIndex of a negative, a
// fraction, 2^53, Infinity, NaN, a string, null, an object converted by
// valueOf or toString, or what the call before left, sometimes
// read-only: their answers, lastIndex after each call and the log of
// conversions in order must agree.
TEST(QuickJs, RegExpCallsReadAndSetLastIndexAsExecInScriptDoes) {
  Engine e;
  EXPECT_EQ(completion_text(e, seeded_searches(31, R"js(
    // exec as the language says it runs, in script: lastIndex read and
    // converted, the search stepping a character (a code point in unicode
    // mode) at a time, each place tried by a sticky copy of the
    // expression from a lastIndex of an integer in range, lastIndex set
    // by a strict assignment
    var toLength = v => {
      var n = Number(v);
      n = n !== n ? 0 : Math.trunc(n);
      return Math.min(Math.max(n, 0), 2 ** 53 - 1);
    };
    class Slow extends RegExp {
      exec(string) {
        var s = String(string), last = toLength(this.lastIndex), flags = this.flags;
        var g = flags.includes('g'), y = flags.includes('y'), full = /[uv]/.test(flags);
        var at = new RegExp(this.source, flags.replace('g', '').replace('y', '') + 'y');
        if (!g && !y) last = 0;
        for (;;) {
          if (last > s.length) { if (g || y) this.lastIndex = 0; return null; }
          at.lastIndex = last;
          var m = RegExp.prototype.exec.call(at, s);
          if (m) { if (g || y) this.lastIndex = at.lastIndex; return m; }
          if (y) { this.lastIndex = 0; return null; }
          var c = s.charCodeAt(last);
          last += full && c >= 0xd800 && c <= 0xdbff && (s.charCodeAt(last + 1) & 0xfc00) === 0xdc00 ? 2 : 1;
        }
      }
    }
    var log = [];
    var sources = ['a', '\\d+', '(\\w)(\\d)?', '^[a-z]+\\s\\w', '\\b(?:data|node|ab)\\d*\\b', '(?<n>x)|y', '\\u{1F600}',
      '[^\\w\\s]', '(?:)', '.', '\\s*(?:(\\w+)|([^\\w\\s]))', '\\ud83d', '$', '[a-z]+(\\d+)', '(?<w>\\w)\\k<w>'];
    var flagSets = ['', 'g', 'y', 'gy', 'i', 'u', 'gu', 'yu', 'v', 'gv', 'd', 'gd', 'm', 'iy', 'gyu'];
    var alphabets = ['abx1 _,=', 'ab\u00e9\u00ff 1=', 'a\u0436\u4e2d 1=', 'a\ud83d\ude00\ud83d \ude00x1'];
    var indexes = [() => 0, () => 0, () => 1, () => 3, () => -1, () => 2.5, () => -0.5, () => 2 ** 53, () => 1e300,
      () => Infinity, () => -Infinity, () => NaN, () => '2', () => null, () => undefined, () => true, () => 2 ** 31,
      () => ({ valueOf() { log.push('valueOf'); return 1; } }),
      () => ({ toString() { log.push('toString'); return '2'; } })];
    var ops = [
      (r, s) => r.test(s),
      (r, s) => { var m = r.exec(s); return m && [m, m.index, m.input === String(s), m.groups, m.indices]; },
      (r, s) => String.prototype.search.call(s, r),
      (r, s) => String.prototype.match.call(s, r),
      (r, s) => r.global ? [...String.prototype.matchAll.call(s, r)].map(m => [m, m.index]) : r.test(s),
      (r, s) => RegExp.prototype[Symbol.replace].call(r, s, '<$&>')];
    var shown = v => typeof v + ':' + (v && typeof v === 'object' ? 'o' : Object.is(v, -0) ? '-0' : String(v));
    var bad = [], n = 0;
    for (var k = 0; k < 4000; k++) {
      var src = pick(sources), flags = pick(flagSets), re, slow;
      try { re = new RegExp(src, flags); slow = new Slow(src, flags); } catch (e) { continue; }
      var a = pick(alphabets), len = rnd(14), str = '';
      for (var i = 0; i < len; i++) str += a[rnd(a.length)];
      var asObject = !rnd(6);
      var steps = [];
      for (var t = 0; t < 3; t++) steps.push([rnd(ops.length), rnd(indexes.length), rnd(3)]);
      var fixed = !rnd(10), fixedAt = rnd(4);
      var runs = [re, slow].map(r => {
        log = [];
        if (fixed) Object.defineProperty(r, 'lastIndex', { value: indexes[fixedAt](), writable: false });
        var out = [];
        for (var [op, li, keep] of steps) {
          if (keep) r.lastIndex = indexes[li]();
          var subject = asObject ? { toString() { log.push('subject'); return str; } } : str;
          log.push('op' + op);
          try { out.push(JSON.stringify(ops[op](r, subject))); } catch (e) { out.push(e.name); }
          out.push(shown(r.lastIndex));
        }
        return out.join(' ') + ' | ' + log.join(',');
      });
      n++;
      if (runs[0] !== runs[1])
        bad.push(JSON.stringify(str) + ' /' + src + '/' + flags + ' ' + JSON.stringify(steps) + ': ' + runs[0] +
          ' != ' + runs[1]);
    }
    (n > 3500) + ' ' + bad.slice(0, 3).join('\n'))js").c_str()),
            "true ");
}


// A search starting with a loop still tries every start when a back
// reference could make a later one match where an earlier failed, and
// gives characters back only past places where what follows fails.
TEST(QuickJs, RegExpSearchesStartingWithALoopKeepTheStartsBackReferencesNeed) {
  const ScriptCase cases[] = {
      {R"([/(a+)b\1/.exec("aaabaa"), /(\w+)-\1/g.exec("abc-bc"), /(?<x>\d+)\k<x>/.exec("1232323"), )"
       R"(/(?<=\1(\w))\w+!/.exec("aab!")].map(m => m && m.index + ":" + m.join()).join(" "))",
       R"(1:aabaa,aa 1:bc-bc,bc 1:2323,23 2:b!,a)"},
      {R"(var r = /\w+(\d)/g, a = []; for (var m; (m = r.exec("ab1cd ef2 3g4h")); ) a.push(m.index + m[0]); )"
       R"(a.join() + " " + "aa1 b 22".replace(/[a-z]*\d/g, "<$&>"))",
       R"(0ab1,6ef2,103g4 <aa1> b <2><2>)"},
      {R"([/\d+(?<=1\d)x/.exec("2221x 1234x"), /\d+(?<=3\d)x/.exec("2221x 1234x"), /[a-z]+(?=\d)/.exec("abc de4"), )"
       R"(/\s*,/.exec("a   ;  ,"), /[a-z]{2,}\b/u.exec("\u{1F600}a ab")].map(m => m && m.index + ":" + m[0]).join(" "))",
       R"( 6:1234x 4:de 5:  , 4:ab)"},
  };
  expect_completions(cases);
}

// A search that starts with a loop of one character or class, once an
// attempt fails, goes on after where the loop stopped, and a loop that
// gives characters back passes over the places where what follows fails
// at once: both match as the same pattern does with a back reference to
// an empty group at its end, which keeps every start and every place
// tried. Seeded loops (in groups or not, under quantifiers with and
// without bounds) followed by classes, captures, lookarounds, boundaries
// and alternatives, on ASCII, Latin-1 and two-byte strings with surrogate
// pairs, every match of a global or sticky search and split's pieces,
// under every set of flags.
TEST(QuickJs, RegExpSearchesPassingOverFailedStartsMatchAsEveryStartWould) {
  Engine e;
  EXPECT_EQ(completion_text(e, seeded_searches(11, R"js(
    var atoms = ['\\w', '[a-z]', '\\d', '\\s', 'a', 'A', '[^,]', '.', '\u00e9', '[\u00e0-\u00ff]', '\\S', '[a-z\\d]',
      '\u0436', '\\u{1F600}', '[\\ud800-\\udbff]', '\\W', '[^a]'];
    var quants = ['+', '*', '{2,}', '{1,}', '+', '{1,3}', '?'];
    var nexts = ['', '(\\d)', '\\d', '(\\d+)', '\\s', 'x', '[a-z]', ',', '$', '\\b', '\\B', '(?=\\d)', '(?!a)',
      '(?<=a\\d)', '(?<=\\w\\s)x', '(?<!\\d)\\s', '(a|\\d\\d)', '(?<n>\\d)?a', '[^\\w\\s]', '\\w+\\d', '\u00e9',
      '.', 'a*b', '(?:\\s|$)', '\\u{1F600}'];
    var flagSets = ['g', 'gi', 'gu', 'giu', 'gm', 'gs', 'gv', 'gd', 'y', 'yi', 'yu', 'gy', 'g', 'dgi'];
    var alphabets = ['abxX12 ,_\n', 'aA1 ,\u00e9\u00c9\u00df\u00ff\u00e0', 'ab1 ,\u00e9\u0436\u4e2d\ud83d\ude00\ud83d\ude00\ude00\ud800',
      'aaa1a  ,,'];
    var matches = (re, s, from, cut) => {
      var out = [], m;
      re.lastIndex = from;
      for (var k = 0; k < 60 && (m = re.exec(s)); k++) {
        var i = m.indices;
        if (cut) { m.pop(); if (i) i.pop(); }
        out.push(JSON.stringify([m, m.index, re.lastIndex, i, m.groups]));
        if (m[0] === '') re.lastIndex++;
      }
      return out.join() + '|' + re.lastIndex;
    };
    var bad = [], n = 0;
    for (var k = 0; k < 15000; k++) {
      var a = pick(atoms), loop = a + pick(quants);
      if (!rnd(3)) loop = '(' + loop + ')';
      var src = (rnd(4) ? '' : '()') + loop + pick(nexts) + (rnd(3) ? '' : pick(nexts)), flags = pick(flagSets), re, slow;
      try {
        var groups = new RegExp(src + '|', flags.replace(/[gyd]/g, '')).exec('').length;
        re = new RegExp(src, flags);
        slow = new RegExp('(?:' + src + ')()\\' + groups, flags);
      } catch (e) { continue; }
      var al = pick(alphabets), len = rnd(24), s = '';
      for (var i = 0; i < len; i++) s += al[rnd(al.length)];
      var from = rnd(3), got = matches(re, s, from, false), want = matches(slow, s, from, true);
      got += JSON.stringify(s.split(new RegExp(src, flags.replace('d', ''))));
      want += JSON.stringify(s.split(new RegExp('(?:' + src + ')(?:()\\' + groups + ')', flags.replace('d', ''))).filter((x, i) => i % (groups + 1) !== groups));
      n++;
      if (got !== want) bad.push(JSON.stringify(s) + ' /' + src + '/' + flags + ': ' + got + ' != ' + want);
    }
    (n > 12000) + ' ' + bad.slice(0, 3).join('\n'))js").c_str()),
            "true ");
}

// A search whose pattern starts with a word boundary (or its absence)
// makes no attempt where the input has none (or has one), and matches as
// the same pattern behind an empty look-ahead, which every attempt
// starts with: seeded boundaries followed by words, alternatives,
// classes, loops, captures and other assertions, on ASCII, Latin-1 and
// two-byte strings with surrogate pairs and lone surrogates, every match
// of a global or sticky search from several places, split's pieces and
// replace's answer, under every set of flags.
TEST(QuickJs, RegExpSearchesFromBoundariesMatchAsSearchesTryingEveryStart) {
  Engine e;
  EXPECT_EQ(completion_text(e, seeded_searches(13, R"js(
    var rests = ['', '\\w+', 'a', 'ab', '(?:ab|b|x1)\\d*\\b', '[a-z]', '\\W', ' ', '\\d+', '(\\w)', '\u00e9', '\\u{1F600}',
      '.', 'x*', '(?=a)', '\\b', '\\B', '$', '^', '[\\ud800-\\udbff]', '\\s*', '(?<n>\\w)\\k<n>', '(a)|(\\W)', '\u0436',
      'A', '[^a]', '(?<=a)', '\\b\\w', '.?'];
    var flagSets = ['g', 'gi', 'gu', 'giu', 'gm', 'gs', 'gv', 'gd', 'y', 'yi', 'yu', 'gy', 'gim'];
    var alphabets = ['abxX12 ,_\n', 'aA1 ,\u00e9\u00c9\u00df\u00ff\u00e0', 'ab1 ,\u00e9\u0436\u4e2d\ud83d\ude00\ud83d\ude00\ude00\ud800',
      'aab_1  ,,', 'x1a b'];
    var matches = (re, s, from) => {
      var out = [], m;
      re.lastIndex = from;
      for (var k = 0; k < 60 && (m = re.exec(s)); k++) {
        out.push(JSON.stringify([m, m.index, re.lastIndex, m.indices, m.groups]));
        if (m[0] === '') re.lastIndex++;
      }
      return out.join() + '|' + re.lastIndex;
    };
    var bad = [], n = 0;
    for (var k = 0; k < 15000; k++) {
      var src = pick(['\\b', '\\B']) + pick(rests) + (rnd(3) ? '' : pick(rests)), flags = pick(flagSets), re, slow;
      if (!rnd(4)) src += '|' + pick(rests);
      try { re = new RegExp(src, flags); slow = new RegExp('(?=)' + src, flags); } catch (e) { continue; }
      var al = pick(alphabets), len = rnd(24), s = '';
      for (var i = 0; i < len; i++) s += al[rnd(al.length)];
      var from = rnd(4), got = matches(re, s, from), want = matches(slow, s, from);
      var plain = flags.replace(/[gyd]/g, '');
      got += JSON.stringify([s.split(new RegExp(src, plain)), s.replace(new RegExp(src, plain + 'g'), '<$&>')]);
      want += JSON.stringify([s.split(new RegExp('(?=)' + src, plain)), s.replace(new RegExp('(?=)' + src, plain + 'g'), '<$&>')]);
      n++;
      if (got !== want) bad.push(JSON.stringify(s) + ' /' + src + '/' + flags + ': ' + got + ' != ' + want);
    }
    (n > 12000) + ' ' + bad.slice(0, 3).join('\n'))js").c_str()),
            "true ");
}

// exec's results take the element blocks of small arrays freed before
// them, kept by their room (up to eight elements): seeded arrays made and
// changed in ways that leave their blocks of every size (literals,
// pushes, shifts and unshifts that leave room at the front, splices,
// lengths cut, sparse arrays, splits, other results) are dropped between
// execs of patterns of one to eleven elements, and each result must read
// as the same exec's with the `d` flag, made the general way (its indices
// left out); results grown and shifted, and the arrays kept alive, must
// hold what they held at the end.
TEST(QuickJs, RegExpResultsOnKeptElementBlocksHoldTheirOwnElements) {
  Engine e;
  EXPECT_EQ(completion_text(e, seeded_searches(41, R"js(
    var sources = ['a', '(a)', '(a)(b)?', '(\\w)(\\w)(\\w)?', '(?:(x)|(y))+(z)?', '(\\w)(\\w)(\\w)(\\w)(\\w)(\\w)(\\w)',
      '(a)?(b)?(c)?(d)?(e)?(f)?(g)?', '(a)?(b)?(c)?(d)?(e)?(f)?(g)?(h)?(i)?(j)?', '(?<n>\\w)(\\d)?', '\\d+|(\\s)'];
    var flagSets = ['', 'g', 'y', 'i', 'gu', 'gi'];
    var alphabet = 'abcdefghijxyz01 \u00e9\u0436';
    var makers = [
      () => [rnd(9)],
      () => [1, 2, 'x' + rnd(9)],
      () => { var a = []; for (var i = rnd(11); i > 0; i--) a.push('p' + i); return a; },
      () => { var a = [1, 2, 3, 4, 5, 6, 7]; a.shift(); a.shift(); return a; },
      () => { var a = ['u', 'v', 'w']; a.unshift(rnd(5), 'y'); return a; },
      () => { var a = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]; a.splice(1 + rnd(3), 2 + rnd(5)); return a; },
      () => { var a = [1, 2, 3, 4, 5, 6]; a.length = rnd(6); return a; },
      () => { var a = [1, 2]; a[9 + rnd(40)] = 3; return a; },
      () => Array.from({ length: rnd(10) }, (_, i) => 'v' + i),
      () => /(a)(b)?(c)?/.exec('zabc'),
      () => 'a,b,c,d'.split(',', 1 + rnd(4)),
      () => { var a = [0]; a.pop(); a.push(rnd(3), rnd(3)); return a; },
    ];
    var live = [], bad = [], n = 0;
    var keep = (x) => { live.push([x, JSON.stringify(x)]); if (live.length > 40) live.splice(rnd(live.length), 1); };
    var view = (m) => m && JSON.stringify([m, m.length, m.index, m.input, m.groups, Object.keys(m).filter(k => k !== 'indices')]);
    for (var k = 0; k < 4000; k++) {
      for (var i = rnd(5); i > 0; i--) { var x = pick(makers)(); if (!rnd(3)) keep(x); }
      var src = pick(sources), flags = pick(flagSets), re = new RegExp(src, flags), general = new RegExp(src, flags + 'd');
      var len = rnd(16), s = '';
      for (var i = 0; i < len; i++) s += alphabet[rnd(alphabet.length)];
      re.lastIndex = general.lastIndex = rnd(4);
      var m = re.exec(s), w = general.exec(s), got = view(m) + re.lastIndex, want = view(w) + general.lastIndex;
      n++;
      if (got !== want) bad.push(JSON.stringify(s) + ' /' + src + '/' + flags + ': ' + got + ' != ' + want);
      if (m && !rnd(3)) {
        for (var i = rnd(4); i > 0; i--) m.push('q' + i);
        if (!rnd(4)) m.shift();
        keep(m);
      }
    }
    for (var [x, json] of live) if (JSON.stringify(x) !== json) bad.push('changed: ' + json + ' -> ' + JSON.stringify(x));
    (n === 4000) + ' ' + bad.slice(0, 3).join('\n'))js").c_str()),
            "true ");
}

// Under /i the matcher folds the case of a character from 128 to 255 in
// line: every pair of such a character and one below 0x400, as a
// character and in a class, matches outside unicode mode exactly when
// their case forms (the one-character upper case, never one below 128
// for one above) are one, and in unicode mode as the pair the other way
// round does; each matches itself, and the folds that leave Latin-1
// (U+00FF, the micro sign, sharp s under /iu only) hold.
TEST(QuickJs, RegExpCaseFoldingOfLatin1MatchesTheLanguagesCaseForms) {
  Engine e;
  EXPECT_EQ(completion_text(e, seeded_searches(3, R"js(
    var hex = c => '\\u' + c.toString(16).padStart(4, '0');
    // the language's case form outside unicode mode: the upper case when
    // it is one character, but never a character below 128 for one above
    var upper = c => {
      var ch = String.fromCharCode(c), u = ch.toUpperCase();
      return u.length !== 1 || (c >= 128 && u.charCodeAt(0) < 128) ? ch : u;
    };
    var bad = [], n = 0;
    for (var x = 0; x < 0x400; x++) {
      var one = new RegExp('^' + hex(x) + '$', 'i'), cls = new RegExp('^[' + hex(x) + ']$', 'i');
      var oneU = new RegExp('^' + hex(x) + '$', 'iu'), clsU = new RegExp('^[' + hex(x) + ']$', 'iu');
      var sx = String.fromCharCode(x);
      for (var d = 0x80; d < 0x100; d++) {
        var sd = String.fromCharCode(d), want = upper(x) === upper(d);
        // unicode mode: the same answer either way round
        var wantU = new RegExp('^' + hex(d) + '$', 'iu').test(sx);
        var got = [one.test(sd), cls.test(sd), oneU.test(sd), clsU.test(sd)].join();
        n++;
        if (got !== [want, want, wantU, wantU].join()) bad.push(hex(x) + ' ' + hex(d) + ': ' + got);
      }
    }
    // each matches itself, and the folds that leave Latin-1
    for (var d = 0x80; d < 0x100; d++) {
      var sd = String.fromCharCode(d);
      if (!new RegExp(hex(d), 'iu').test(sd) || !new RegExp('[' + hex(d) + ']', 'iu').test(sd)) bad.push('self ' + hex(d));
    }
    var facts = [/\u00ff/i.test('\u0178'), /\u0178/i.test('\u00ff'), /\u00b5/i.test('\u039c'), /\u00b5/i.test('\u03bc'),
      /\u00b5/iu.test('\u039c'), /\u00b5/iu.test('\u03bc'), /\u00df/i.test('\u1e9e'), /\u00df/iu.test('\u1e9e'),
      /\u00d7/i.test('\u00f7'), /[\u00e0-\u00e5]+/i.test('\u00c0\u00c5'), /\u00e5/iu.test('\u212b'), /[a-z]+/i.test('\u00e9')].join();
    if (facts !== 'true,true,true,true,true,true,false,true,false,true,true,false') bad.push('facts ' + facts);
    n + ' ' + bad.slice(0, 4).join('\n'))js").c_str()),
            "131072 ");
}

// Literals and the realm's RegExp constructor make each object with its
// own writable lastIndex over RegExp.prototype, whatever was done to those
// made before (properties added, lastIndex made read-only, frozen); a
// subclass or another new.target gets its own prototype.
TEST(QuickJs, RegExpObjectsStartWithTheirOwnLastIndex) {
  const ScriptCase cases[] = {
      {R"(var mk = () => /a/g, a = mk(), b = mk(); a.x = 1; Object.defineProperty(b, 'lastIndex', { writable: )"
       R"(false }); Object.freeze(mk()); var c = mk(), d = new RegExp('a', 'g'); [Object.getOwnPropertyNames(a), )"
       R"(Object.getOwnPropertyNames(c), JSON.stringify(Object.getOwnPropertyDescriptor(c, 'lastIndex')), )"
       R"(JSON.stringify(Object.getOwnPropertyDescriptor(d, 'lastIndex')), c.test('a'), c.lastIndex, d.test('ba'), )"
       R"(d.lastIndex, Object.isFrozen(c), Object.isExtensible(d)].join(' '))",
       R"(lastIndex,x lastIndex {"value":0,"writable":true,"enumerable":false,"configurable":false} )"
       R"({"value":0,"writable":true,"enumerable":false,"configurable":false} true 1 true 2 false true)"},
      {R"(class R extends RegExp {} var r = new R('x'), f = Reflect.construct(RegExp, ['q'], Object), )"
       R"(g = RegExp('y'); [Object.getPrototypeOf(r) === R.prototype, Object.getPrototypeOf(f) === )"
       R"(Object.prototype, Object.getPrototypeOf(g) === RegExp.prototype, r.lastIndex, f.lastIndex, )"
       R"(Object.getOwnPropertyNames(f).join(), String(g)].join(' '))",
       R"(true true true 0 0 lastIndex /y/)"},
  };
  expect_completions(cases);
}

// ASCII strings change case letter by letter; any other character (Latin-1
// letters, those whose other case is longer or wide, final sigma) is
// converted by the general path, and the receiver is converted first.
TEST(QuickJs, StringCaseConversionsAnswerAsTheUnicodeTables) {
  const ScriptCase cases[] = {
      {R"(['', 'abc', 'ABC', 'Hello, World! 09', '@[`{~', 'margin-Top', 'Z', 'aZ'].map(s => s.toLowerCase() + )"
       R"('|' + s.toUpperCase()).join(' '))",
       R"(| abc|ABC abc|ABC hello, world! 09|HELLO, WORLD! 09 @[`{~|@[`{~ margin-top|MARGIN-TOP z|Z az|AZ)"},
      {R"(['caf\u00e9 CAF\u00c9', '\u00b5\u00df\u00ff', 'x\u00d7\u00f7X', '\u0130i', '\u03a3\u0391\u03a3 \u03a3', )"
       R"('\u0100b', 'A\uD801\uDC00'].map(s => s.toLowerCase() + '|' + s.toUpperCase()).join(' '))",
       R"(café café|CAFÉ CAFÉ µßÿ|ΜSSŸ x×÷x|X×÷X i̇i|İI σας σ|ΣΑΣ Σ āb|ĀB a𐐨|A𐐀)"},
      {R"([String.prototype.toLowerCase.call(12), String.prototype.toUpperCase.call(true), )"
       R"('AbC'.toLocaleLowerCase(), 'aBc'.toLocaleUpperCase(), new String('XyZ').toLowerCase(), typeof )"
       R"('A'.toLowerCase()].join(' '))",
       R"(12 TRUE abc ABC xyz string)"},
      {R"(var s = 'already lower', t = 'MIXED Case'; [s.toLowerCase() === s, t.toLowerCase(), )"
       R"(t.toLowerCase().length, t.toUpperCase().toLowerCase() === t.toLowerCase(), ('a'.repeat(100) + )"
       R"('B').toLowerCase().endsWith('ab')].join(' '))",
       R"(true mixed case 10 true true)"},
      {R"(try { String.prototype.toLowerCase.call(null); } catch (e) { e.name })",
       R"(TypeError)"},
  };
  expect_completions(cases);
}

// replace calls a replacement function with the match, each capture as
// the result holds it, the position, the input and the groups when there
// are any, as if applied to a list of them: a script's exec result of
// another length or groups, too many captures for a call, a function that
// throws.
TEST(QuickJs, RegExpReplaceCallsItsFunctionWithTheMatchArguments) {
  const ScriptCase cases[] = {
      {R"('a1b22c'.replace(/(\d)(\d)?/g, function () { return '<' + Array.prototype.map.call(arguments, a => )"
       R"(typeof a === 'object' ? JSON.stringify(a) : String(a)).join('|') + '>'; }))",
       R"(a<1|1|undefined|1|a1b22c>b<22|2|2|3|a1b22c>c)"},
      {R"('x-y-z'.replace(/-(?<c>\w)/g, function (m, c, i, s, g) { return [arguments.length, m, c, i, s, )"
       R"(JSON.stringify(g), this === undefined || this === globalThis].join(','); }))",
       R"(x5,-y,y,1,x-y-z,{"c":"y"},true5,-z,z,3,x-y-z,{"c":"z"},true)"},
      {R"(var exec = RegExp.prototype.exec; RegExp.prototype.exec = function (s) { var m = exec.call(this, s); if )"
       R"((m) { m.length = 3; m.groups = { k: 1 }; } return m; }; try { 'ab'.replace(/b/, function () { return )"
       R"(arguments.length + ':' + JSON.stringify(arguments[1]) + ':' + JSON.stringify(arguments[5]); }); } )"
       R"(finally { RegExp.prototype.exec = exec; })",
       R"(a6:undefined:{"k":1})"},
      {R"(var exec = RegExp.prototype.exec; RegExp.prototype.exec = function (s) { var m = exec.call(this, s); if )"
       R"((m) m.length = 70000; return m; }; try { 'ab'.replace(/b/, function () { return arguments.length }); )"
       R"(} finally { RegExp.prototype.exec = exec; })",
       R"(a70002)"},
      {R"(var exec = RegExp.prototype.exec; RegExp.prototype.exec = function (s) { var m = exec.call(this, s); if )"
       R"((m) m.length = 2e6; return m; }; try { 'ab'.replace(/b/, () => 'x'); } catch (e) { e.name + ': ' + )"
       R"(e.message } finally { RegExp.prototype.exec = exec; })",
       R"(RangeError: Maximum call stack size exceeded)"},
      {R"('aaa'.replace(/a/g, (m, i) => { if (i === 1) throw new Error('stop at ' + i); return 'b'; }))",
       R"(THROW Error: stop at 1)"},
  };
  expect_completions(cases);
}

// An argument list of apply or spread is bounded by the room it is given
// as if its values were pushed on the stack (16 MiB unless the embedder sets
// another), not by a count: far more than a function's declared parameters
// reach built-ins, script functions, bound functions and constructors in
// full, in a runtime of the default budget and one of a worker's smaller
// one; a list of ten million is a RangeError, as is one over a lowered bound.
TEST(QuickJs, ArgumentListsAreBoundedByStackRoomNotCount) {
  const char* setup =
      "var mk = n => Array.from({length: n}, (_, i) => i % 1000 === 7 ? n + 1 : 65 + i % 26);"
      "var run = n => { var a = mk(n), s = String.fromCharCode.apply(null, a);"
      "  return [s.length, s.charCodeAt(n - 1) === a[n - 1], Math.max(...a), Math.min.apply(Math, a),"
      "    ((...r) => r.length)(...a), (function () { return arguments[n - 1] })(...a) === a[n - 1],"
      "    Math.max.bind(null, 1e9)(...a), Reflect.apply(Math.max, null, a), new Array(...a).length,"
      "    Reflect.construct(Array, a).length].join(' '); };"
      "var big = n => { try { (function f() {})(...new Array(n)); return 'no error'; }"
      "  catch (e) { return e.name + ': ' + e.message; } };";
  struct Case {
    const char* src;
    const char* want;
  } cases[] = {
      {"run(120000)", "120000 true 120001 65 120000 true 1000000000 120001 120000 120000"},
      {"run(500000)", "500000 true 500001 65 500000 true 1000000000 500001 500000 500000"},
      {"big(1e7)", "RangeError: Maximum call stack size exceeded"},
      {"try { Math.max.apply(null, {length: 2 ** 32}) } catch (e) { e.name }", "RangeError"},
  };
  // size 0: the default room; otherwise a worker's budgets (4 MiB of
  // recursion, the 8 MiB of its thread for argument lists).
  for (size_t room : {size_t(0), size_t(8) << 20}) {
    Engine e;
    if (room) {
      JS_SetMaxStackSize(e.rt, 4 << 20);
      JS_SetMaxArgumentStackSize(e.rt, room);
    }
    ASSERT_EQ(completion_text(e, setup), "undefined");
    for (const Case& c : cases) EXPECT_EQ(completion_text(e, c.src), c.want) << c.src << " room " << room;
  }
  Engine low;
  JS_SetMaxArgumentStackSize(low.rt, 1000 * sizeof(JSValue));
  EXPECT_EQ(completion_text(low, "Math.max(...new Array(1000).fill(3))"), "3");
  EXPECT_EQ(completion_text(low, "try { Math.max(...new Array(1001).fill(3)) } catch (e) { e.name }"), "RangeError");
  EXPECT_EQ(completion_text(low, "try { Math.max.bind(null, 1)(...new Array(1000).fill(3)) } catch (e) { e.name }"),
            "RangeError");
}

// Equality and truth of every kind of value against every other, as Chromium
// answers them (document.all standing for `dda`, an object marked as the
// HTMLDDA one): each pair gives ==, !=, === and !== ("e", "n", "s", "x" when
// true), each value its truth and that of its negation. Strings are a
// literal, the same text made at run time and a symbol's description.
TEST(QuickJs, EqualityAndTruthOfEveryKindOfValue) {
  Engine e;
  JSValue global = JS_GetGlobalObject(e.ctx);
  JSValue dda = JS_NewObject(e.ctx);
  JS_SetIsHTMLDDA(e.ctx, dda);
  JS_SetPropertyStr(e.ctx, global, "dda", dda);
  JS_FreeValue(e.ctx, global);
  const char* src = R"(
    var o = {}, s = Symbol('ab');
    var vals = [null, undefined, 0, 1, 1.5, NaN, '1', '', 'ab', ['a', 'b'].join(''), s.description,
                true, false, o, o, [], 1n, dda];
    function table() {
      var rows = [];
      for (var a of vals) {
        var row = '';
        for (var b of vals)
          row += (a == b ? 'e' : '-') + (a != b ? 'n' : '-') + (a === b ? 's' : '-') + (a !== b ? 'x' : '-');
        rows.push(row + ' ' + (a ? 't' : 'f') + (!a ? 't' : 'f'));
      }
      return rows.join('\n');
    }
    table())";
  const char* want =
      "e-s-e--x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-xe--x ft\n"
      "e--xe-s--n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-xe--x ft\n"
      "-n-x-n-xe-s--n-x-n-x-n-x-n-xe--x-n-x-n-x-n-x-n-xe--x-n-x-n-xe--x-n-x-n-x ft\n"
      "-n-x-n-x-n-xe-s--n-x-n-xe--x-n-x-n-x-n-x-n-xe--x-n-x-n-x-n-x-n-xe--x-n-x tf\n"
      "-n-x-n-x-n-x-n-xe-s--n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x tf\n"
      "-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x ft\n"
      "-n-x-n-x-n-xe--x-n-x-n-xe-s--n-x-n-x-n-x-n-xe--x-n-x-n-x-n-x-n-xe--x-n-x tf\n"
      "-n-x-n-xe--x-n-x-n-x-n-x-n-xe-s--n-x-n-x-n-x-n-xe--x-n-x-n-xe--x-n-x-n-x ft\n"
      "-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-xe-s-e-s-e-s--n-x-n-x-n-x-n-x-n-x-n-x-n-x tf\n"
      "-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-xe-s-e-s-e-s--n-x-n-x-n-x-n-x-n-x-n-x-n-x tf\n"
      "-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-xe-s-e-s-e-s--n-x-n-x-n-x-n-x-n-x-n-x-n-x tf\n"
      "-n-x-n-x-n-xe--x-n-x-n-xe--x-n-x-n-x-n-x-n-xe-s--n-x-n-x-n-x-n-xe--x-n-x tf\n"
      "-n-x-n-xe--x-n-x-n-x-n-x-n-xe--x-n-x-n-x-n-x-n-xe-s--n-x-n-xe--x-n-x-n-x ft\n"
      "-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-xe-s-e-s--n-x-n-x-n-x tf\n"
      "-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-xe-s-e-s--n-x-n-x-n-x tf\n"
      "-n-x-n-xe--x-n-x-n-x-n-x-n-xe--x-n-x-n-x-n-x-n-xe--x-n-x-n-xe-s--n-x-n-x tf\n"
      "-n-x-n-x-n-xe--x-n-x-n-xe--x-n-x-n-x-n-x-n-xe--x-n-x-n-x-n-x-n-xe-s--n-x tf\n"
      "e--xe--x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-x-n-xe-s- ft";
  EXPECT_EQ(completion_text(e, src), want);
}

// x++ and x-- answer the old value as a number and store the next, as
// Chromium answers them: integers up to and across the ends of the 32-bit
// range, fractions, strings, objects converted through valueOf, BigInts,
// undefined, null and booleans, and elements, properties and closure
// variables as the operand.
TEST(QuickJs, PostfixIncrementsAnswerTheOldNumber) {
  const char* src = R"(
    var r = [];
    var o = {a: 2147483647, b: -2147483648, c: 1.5, d: '7', e: {valueOf() { return 41; }}, f: 5n,
             g: undefined, h: null, i: 0, j: true};
    for (var k of Object.keys(o)) {
      var v1 = o[k]++, v2 = o[k]--, v3 = o[k]--;
      r.push(k + ':' + String(v1) + '/' + String(v2) + '/' + String(v3) + '/' + String(o[k]) + '/' + typeof o[k]);
    }
    var a = [0, 1], n = 0;
    a[n++] = a[n++]++;
    r.push(a.join() + ' ' + n);
    var q = 3, fn = function () { return q++ + q-- + q--; };
    r.push(fn() + ' ' + q);
    r.join('\n'))";
  const char* want =
      "a:2147483647/2147483648/2147483647/2147483646/number\n"
      "b:-2147483648/-2147483647/-2147483648/-2147483649/number\n"
      "c:1.5/2.5/1.5/0.5/number\n"
      "d:7/8/7/6/number\n"
      "e:41/42/41/40/number\n"
      "f:5/6/5/4/bigint\n"
      "g:NaN/NaN/NaN/NaN/number\n"
      "h:0/1/0/-1/number\n"
      "i:0/1/0/-1/number\n"
      "j:1/2/1/0/number\n"
      "1,2 2\n"
      "10 2";
  Engine e;
  EXPECT_EQ(completion_text(e, src), want);
}

}  // namespace

// === and !== over pairs of every kind: the same and different objects,
// symbols, booleans, null and undefined; strings that are one string, equal
// strings made apart (of one or two bytes a character, flat or built up
// from pieces), strings of one length and of two; numbers stored as
// integers and as doubles, NaN and both zeros; big integers small and
// large; and values of different kinds. Each pair is tested both ways
// round; the answer lists the pairs whose result is wrong.
TEST(QuickJs, StrictEqualityComparesEveryKindOfValue) {
  Engine e;
  const char* src = R"JS(
    const o = {}, p = {}, s = Symbol("s"), t = Symbol("s");
    const wide = "\u0101abc".slice(1), narrow = "abc";
    const long1 = "x".repeat(300) + "y".repeat(300), long2 = "x".repeat(300) + "y".repeat(300);
    let rope = ""; for (let i = 0; i < 200; i++) rope += "xy";
    let flat = "xy".repeat(200);
    const dbl = 0.5 * 2, big1 = 2n ** 100n, big2 = 2n ** 100n;
    const cases = [
      [o, o, true], [o, p, false], [s, s, true], [s, t, false],
      [true, true, true], [false, false, true], [true, false, false],
      [null, null, true], [undefined, undefined, true], [null, undefined, false],
      ["abc", "abc", true], [narrow, "ab" + "c", true], [narrow, "abd", false], [narrow, "abcd", false],
      [wide, narrow, true], [wide, "abd", false], ["", "", true], ["", "a", false],
      [long1, long2, true], [long1, long2.slice(0, 599) + "z", false],
      [rope, flat, true], [rope, flat.slice(0, 399) + "x", false], [rope + "!", flat + "!", true],
      [1, 1, true], [1, dbl, true], [dbl, 1, true], [1, 2, false], [dbl, 2, false],
      [NaN, NaN, false], [0, -0, true], [0.1 + 0.2, 0.3, false],
      [1n, 1n, true], [1n, 2n, false], [big1, big2, true], [big1, big2 + 1n, false], [1n, 1, false],
      [o, null, false], [o, undefined, false], [null, 0, false], [undefined, false, false],
      [true, 1, false], [false, 0, false], ["1", 1, false], ["", 0, false], [s, "s", false],
      [o, "[object Object]", false], [1n, "1", false], [dbl, "1", false], [null, "", false],
    ];
    const wrong = [];
    cases.forEach(([a, b, want], i) => {
      if ((a === b) !== want || (b === a) !== want || (a !== b) === want || (b !== a) === want) wrong.push(i);
    });
    wrong.length ? "wrong: " + wrong.join() : "all " + cases.length;
  )JS";
  EXPECT_EQ(completion_text(e, src), "all 49");
}

// Object literals and class fields define their properties, never assign
// them: in order, enumerable, writable and configurable; a repeated name
// keeps its first place and takes the last value; a setter of the prototype
// chain is not called; a field on an object that cannot be extended throws;
// a proxy's defineProperty trap sees the definition; an array takes an index
// field as an element and refuses a "length" field (its length cannot be
// made configurable).
TEST(QuickJs, LiteralAndClassFieldsAreDefinedInOrder) {
  Engine e;
  const char* src = R"JS(
    const out = [];
    const a = { x: 1, y: 2, x: 3, 7: "n", z: 4 };
    out.push(Object.keys(a).join(), a.x);
    const d = Object.getOwnPropertyDescriptor(a, "y");
    out.push([d.writable, d.enumerable, d.configurable].join());
    let hits = 0;
    class Base { set f(v) { hits++; } }
    class Child extends Base { f = 5; g = this.f + 1; }
    const c = new Child();
    out.push(hits, c.f, c.g, Object.keys(c).join());
    class Frozen { constructor() { return Object.preventExtensions({}); } }
    class OnFrozen extends Frozen { k = 1; }
    try { new OnFrozen(); out.push("no throw"); } catch (err) { out.push(err.constructor.name); }
    const seen = [];
    class Proxied { constructor() { return new Proxy({}, { defineProperty(t, k, desc) { seen.push(k); return Reflect.defineProperty(t, k, desc); } }); } }
    class OnProxy extends Proxied { m = 1; n = 2; }
    const px = new OnProxy();
    out.push(seen.join(), px.m + px.n);
    class Arr { constructor() { return [1, 2]; } }
    class OnArr extends Arr { 2 = 3; }
    const arr = new OnArr();
    out.push(arr.length, arr.join());
    class Len extends Arr { length = 1; }
    try { const l = new Len(); out.push(l.length, l.join()); } catch (err) { out.push(err.constructor.name); }
    const dup = { q: 1 }; const again = { ...dup, q: 2, r: dup.q };
    out.push(JSON.stringify(again));
    out.join(" ");
  )JS";
  EXPECT_EQ(completion_text(e, src),
            "7,x,y,z 3 true,true,true 0 5 6 f,g TypeError m,n 3 3 1,2,3 TypeError {\"q\":2,\"r\":1}");
}

// Native functions called by scripts and by other natives: plain calls and
// method calls, with fewer arguments than they declare and more, through
// call, apply and Reflect.apply, getters, constructors called as functions,
// the errors they throw and where the stack says they were.
TEST(QuickJs, NativeFunctionsGetTheirArgumentsAndReceiver) {
  const ScriptCase cases[] = {
      {"var o = {m: Math.max}; [o.m(1, 7, 3), o.m(), Math.max(4), Math.min(2, 'x')].join()", "7,-Infinity,4,NaN"},
      {"['abc'.at(), 'abc'.charAt(), 'abc'.charAt(2), 'a-b-c'.split('-', 2)].join('|')", "a|a|c|a,b"},
      {"[String(5), typeof String(), Number('3'), Array(3).length, Object(1) instanceof Number].join()",
       "5,string,3,3,true"},
      {"[Math.max.call(null, 2, 9), Math.max.apply(null, [4, 5]), Reflect.apply(Math.min, null, [6, 1])].join()",
       "9,5,1"},
      {"(function () { return Array.prototype.slice.call(arguments, 1).join(); })(1, 2, 3)", "2,3"},
      {"[/a/gy.flags, Object.getOwnPropertyDescriptor(RegExp.prototype, 'flags').get.call(/b/im)].join()", "gy,im"},
      {"[[1, -2, 3].map(Math.abs).join(), ['1', '2'].map(Number).join(), [3, 1, 2].sort().join()].join('|')",
       "1,2,3|1,2|1,2,3"},
      {"var s = new Set([1]); var has = s.has; try { has(1); } catch (e) { e.name + ' ' + s.has(1); }", "TypeError true"},
      {"try { new Math.max(); } catch (e) { e.name + ': ' + e.message }", "TypeError: not a constructor"},
      {"try { Array.prototype.map.call(null, x => x); } catch (e) { e.name + ': ' + e.message }",
       "TypeError: cannot convert to object"},
      {"function f() { return JSON.parse('{'); }\n"
       "try { f(); } catch (e) { e.name + ' ' + e.stack.split('\\n').map(l => l.trim()).join('/') }",
       "SyntaxError SyntaxError: expecting property name/at JSON.parse (<anonymous>)/at f (<case>:1:28)/"
       "at <case>:2:7"},
  };
  expect_completions(cases);
}

// Calls of native functions poll for interrupts as script functions' do,
// whether a script makes them one after another or a native makes them.
TEST(QuickJs, InterruptHandlerStopsRunsOfNativeCalls) {
  // the calls of Math functions given numbers, as methods and as plain
  // functions, which the interpreter answers without a frame
  std::string straight, two, plain = "var f = Math.floor;";
  for (int i = 0; i < 30000; ++i) {
    straight += "Math.abs(1);";
    two += "Math.max(1, 2.5);";
    plain += "f(-0.5);";
  }
  straight += "'done'";
  two += "'done'";
  plain += "'done'";
  const std::string cases[] = {straight, two, plain, "Array(100000).fill(-1).map(Math.abs).length",
                               "Array(100000).fill('1').map(Number).length",
                               "RegExp.prototype.exec; 'a'.repeat(100000).replace(/a/g, 'b').length"};
  for (const std::string& src : cases) {
    Engine e;
    // The first poll of a context asks the handler at once; the next comes
    // after thousands of polls.
    int asked = 0;
    JS_SetInterruptHandler(e.rt, [](JSRuntime*, void* n) -> int { return ++*static_cast<int*>(n) > 1; }, &asked);
    JSValue r = JS_Eval(e.ctx, src.c_str(), src.size(), "<calls>", JS_EVAL_TYPE_GLOBAL);
    EXPECT_TRUE(JS_IsException(r)) << src.substr(0, 40);
    EXPECT_NE(e.exception_text().find("interrupted"), std::string::npos) << src.substr(0, 40);
    JS_FreeValue(e.ctx, r);
  }
}

// Loops poll for interrupts on the jump back to their start, whatever their
// shape, the numbers their test compares (ints or float64s) and the size
// of their body (short, 16-bit and 32-bit jumps), in a script, in a function and in a generator; each loop below
// would end on its own, after millions of turns.
TEST(QuickJs, InterruptHandlerStopsLoopsOfEveryShape) {
  std::string skipped;  // code that is never run, to make a loop's jumps long
  for (int i = 0; i < 2500; ++i) skipped += "u = u + " + std::to_string(i) + ";";
  const std::string cases[] = {
      "for (var i = 0; i < 3e6; i++) {} 'done'",
      "var i = 0; while (i < 3e6) i++; 'done'",
      "var i = 0; do { i++; } while (i < 3e6); 'done'",
      "var i = 0; do { i++; } while (!(i >= 3e6)); 'done'",
      "var f = 0.5; do { f++; } while (f < 3e6); 'done'",
      "var i = 0, u = 0; do { i++; if (i < 0) { u = u + 1; u = u * 2; u = u - 3; u = u / 4; u = u % 5; "
      "u = u + 6; u = u * 7; u = u - 8; u = u / 9; u = u % 10; u = u + 11; u = u * 12; } } while (i < 3e6); 'done'",
      "var u = 0; for (var i = 0; i < 3e6; i++) { if (i < 0) { u = u + 1; u = u * 2; u = u - 3; u = u / 4; "
      "u = u % 5; u = u + 6; u = u * 7; u = u - 8; u = u / 9; u = u % 10; u = u + 11; u = u * 12; } } 'done'",
      "var u = 0; for (var i = 0; i < 3e6; i++) { if (i < 0) {" + skipped + "} } 'done'",
      "var u = 0, i = 0; do { i++; if (i < 0) {" + skipped + "} } while (i < 3e6); 'done'",
      "var n = 0; L: for (;;) { if (++n > 3e6) break; continue L; } 'done'",
      "(function () { let s = 0; for (let i = 0; i < 3e6; i++) s += i; return s; })()",
      "var g = (function* () { for (let i = 0; i < 3e6; i++) {} yield 'done'; })(); g.next().value",
  };
  for (const std::string& src : cases) {
    Engine e;
    int asked = 0;
    JS_SetInterruptHandler(e.rt, [](JSRuntime*, void* n) -> int { return ++*static_cast<int*>(n) > 1; }, &asked);
    JSValue r = JS_Eval(e.ctx, src.c_str(), src.size(), "<loop>", JS_EVAL_TYPE_GLOBAL);
    EXPECT_TRUE(JS_IsException(r)) << src.substr(0, 60);
    EXPECT_NE(e.exception_text().find("interrupted"), std::string::npos) << src.substr(0, 60);
    JS_FreeValue(e.ctx, r);
  }
}

// Named reads (`o.x`, `.length`) on every kind of holder: own and
// inherited data properties, accessors on the object and on its prototypes,
// properties made on first use, deleted and shadowed names, arrays,
// arguments objects, typed arrays, strings, proxies and the global object.
TEST(QuickJs, NamedPropertyReadsReachEveryHolder) {
  const ScriptCase cases[] = {
      {"var o = {a: 1}; o.a + ',' + o.b", "1,undefined"},
      {"var p = {x: 2}, c = Object.create(p); c.x + ',' + c.y + ',' + Object.create(null).z", "2,undefined,undefined"},
      {"var q = Object.create({get g() { return this.k; }}); q.k = 5; q.g", "5"},
      {"var r = {get h() { return 'own'; }}; r.h", "own"},
      {"var s = {x: 1}; s.x = 2; delete s.x; s.x + ',' + ('x' in s)", "undefined,false"},
      {"var b = {v: 'base'}, d = Object.create(b); d.v = 'own'; d.v + b.v", "ownbase"},
      {"function F() {} typeof F.prototype + ',' + (F.prototype.constructor === F)", "object,true"},
      {"var a = [1, 2, 3]; a.length + ',' + a.push(4) + ',' + typeof a.map + ',' + a.foo", "3,4,function,undefined"},
      {"Array.prototype.extra = 7; var e = [1].extra; delete Array.prototype.extra; e", "7"},
      {"(function () { return arguments.length + ',' + typeof arguments.callee; })(1, 2)", "2,function"},
      {"'use strict'; (function () { return arguments.length + typeof arguments[Symbol.iterator]; })(1)", "1function"},
      {"var t = new Uint8Array(3); t.length + ',' + t.byteLength + ',' + t.foo", "3,3,undefined"},
      {"'abc'.length + ',' + 'abc'.big.name + ',' + (5).toFixed.name", "3,big,toFixed"},
      {"var px = new Proxy({}, {get: (o, k) => 'trap ' + String(k)}); px.x + ',' + px.length", "trap x,trap length"},
      {"var g = globalThis; g.gx = 9; gx + g.gx", "18"},
  };
  expect_completions(cases);
}

// Computed reads (`o[k]`) on every kind of holder: own and inherited data
// properties under names, indexes and symbols, accessors reading their
// receiver, keys converted from other values, arrays and arguments (their
// elements in and out of range and their named properties), typed arrays of
// each kind of element, strings, proxies, the global object, and null and
// undefined, which have no properties.
TEST(QuickJs, ComputedPropertyReadsReachEveryHolder) {
  const ScriptCase cases[] = {
      {"var o = {a: 1, 7: 'seven'}, k = 'a'; [o[k], o['b'], o[7], o['7'], o[7.5]].join()", "1,,seven,seven,"},
      {"var p = {x: 2}, c = Object.create(p), n = 'x'; [c[n], c['y'], Object.create(null)['z']].join()", "2,,"},
      {"var q = Object.create({get g() { return this.k; }}); q.k = 5; q['g']", "5"},
      {"var s = Symbol('s'), t = {[s]: 'sym'}; t[s] + ',' + Object.create(t)[s]", "sym,sym"},
      {"var u = {x: 1}; u.x = 2; delete u.x; [u['x'], 'x' in u].join()", ",false"},
      {"var key = {toString() { return 'w'; }}; ({w: 'conv'})[key] + ({1: 'one'})[{valueOf() { return 2; }, "
       "toString() { return '1'; }}]",
       "convone"},
      {"var a = [10, 20]; [a['1'], a[2], a['length'], typeof a['map'], a['foo']].join()", "20,,2,function,"},
      {"Object.defineProperty(Array.prototype, 'extra', {get() { return this.length; }, configurable: true});"
       "var e = [1, 2, 3]['extra']; delete Array.prototype.extra; e",
       "3"},
      {"Array.prototype[5] = 'inherited'; var h = [1][5]; delete Array.prototype[5]; h", "inherited"},
      {"(function () { return [arguments['0'], arguments['length'], typeof arguments['callee']].join(); })(4, 5)",
       "4,2,function"},
      {"var ta = new Uint8Array([9, 8]); [ta['1'], ta['2'], ta['length'], ta['byteLength']].join()", "8,,2,2"},
      {"['abc'['1'], 'abc'['length'], typeof 'abc'['slice']].join()", "b,3,function"},
      {"var px = new Proxy({}, {get: (o, k) => 'trap ' + String(k)}); px['x'] + ',' + px[3]", "trap x,trap 3"},
      {"var g = globalThis; g.gk = 9; g['gk'] + g['undefined_name_' + 1]", "NaN"},
      {"var m = new Map([[1, 2]]); [typeof m['get'], m['size']].join()", "function,1"},
      {"[null, undefined].map(v => { try { return v['x']; } catch (e) { return e.name + ': ' + e.message; } })"
       ".join(' / ')",
       "TypeError: cannot read property of null / TypeError: cannot read property of undefined"},
      {"var a = [1, 2]; a[5] = 6; var b = new Float64Array([1.5]), c = new BigInt64Array([-3n]),"
       " d = new Uint16Array([65535]); [a[0], a[1], a[3], a[5], a[-1], b[0], b[1], c[0], d[0]].join()",
       "1,2,,6,,1.5,,-3,65535"},
      {"var arr = [1, 2, 3]; Object.setPrototypeOf(arr, {4: 'p4'});"
       "[arr[4], arr[3], (function () { return arguments[1] + arguments[2]; })('x', 'y')].join()",
       "p4,,yundefined"},
  };
  expect_completions(cases);
}

// Reads that reach an accessor, by name, as `length` and by a computed
// key, on the object and on its prototypes: the getter is called once per
// read with the object read as its receiver, its errors reach the reader,
// it may delete its own property, and an accessor without a getter reads
// as undefined; native getters too.
TEST(QuickJs, AccessorReadsCallTheirGetterOnceWithTheirReceiver) {
  const ScriptCase cases[] = {
      {"var n = 0, p = {get g() { n++; return this.tag; }}, o = Object.create(p); o.tag = 'o'; p.tag = 'p';"
       "[o.g, o['g'], p.g, n].join()",
       "o,o,p,3"},
      {"var n = 0, o = Object.create({get length() { n++; return this.size * 2; }}); o.size = 4;"
       "[o.length, o.length, n].join()",
       "8,8,2"},
      {"var calls = [], base = {get x() { calls.push(this === o); return 1; }}, mid = Object.create(base),"
       " o = Object.create(mid); var k = 'x'; o.x + o[k] + mid.x + ',' + calls.join()",
       "3,true,true,false"},
      {"var o = {get boom() { throw new RangeError('from getter'); }};"
       "[() => o.boom, () => o['bo' + 'om'], () => Object.create(o).boom].map(f => {"
       " try { return f(); } catch (e) { return e.name + ' ' + e.message; } }).join('|')",
       "RangeError from getter|RangeError from getter|RangeError from getter"},
      {"var o = {get once() { delete this.once; this.once = 'after'; return 'first'; }};"
       "[o.once, o.once, Object.getOwnPropertyNames(o).join()].join()",
       "first,after,once"},
      {"var o = {}; Object.defineProperty(o, 's', {set(v) {}, configurable: true});"
       "[o.s, o['s'], Object.create(o).s, typeof o.s].join()",
       ",,,undefined"},
      {"var r = /a/gi; [r.flags, r.global, r['sticky'],"
       " (() => { try { return Object.create(r).global; } catch (e) { return e.name; } })()].join()",
       "gi,true,false,TypeError"},
      {"var t = new Uint8Array(4); [t.byteLength, t.buffer.byteLength, new Map([[1, 1]]).size].join()", "4,4,1"},
  };
  expect_completions(cases);
}

// Names read as global variables, in scripts and in functions: data
// properties of the global object, lexical declarations that hide them,
// accessors (with and without a getter), names inherited from the global
// object's prototype, deleted and missing names, and a property turned
// into an accessor after it was read.
TEST(QuickJs, GlobalNamesReadWhatHoldsThem) {
  const ScriptCase cases[] = {
      {"var gv = 3; function f() { return gv; } f() + gv", "6"},
      {"globalThis.lx = 'prop'; let lx = 'lexical'; (function () { return lx; })() + ',' + globalThis.lx",
       "lexical,prop"},
      {"Object.defineProperty(globalThis, 'acc', {get() { return 'got ' + (this === globalThis); }, "
       "configurable: true}); (function () { return acc; })() + ',' + acc",
       "got true,got true"},
      {"Object.defineProperty(globalThis, 'setonly', {set(v) {}, configurable: true}); String(setonly)",
       "undefined"},
      {"Object.prototype.inh = 'proto'; var r = (function () { return inh; })() + inh; "
       "delete Object.prototype.inh; r",
       "protoproto"},
      {"try { (function () { return nowhere; })(); } catch (e) { e.name + ': ' + e.message }",
       "ReferenceError: 'nowhere' is not defined"},
      {"typeof nowhere2 + ',' + (function () { return typeof nowhere3; })()", "undefined,undefined"},
      {"globalThis.gone = 1; var before = gone; delete globalThis.gone; before + ',' + typeof gone", "1,undefined"},
      {"globalThis.ch = 1; function rd() { return ch; } var a = rd();"
       "Object.defineProperty(globalThis, 'ch', {get() { return 2; }}); a + ',' + rd() + ',' + ch",
       "1,2,2"},
  };
  expect_completions(cases);
}

// Functions a script makes, the first of their kind and those after it:
// length and name (configurable only), then prototype for those that have
// one (writable only, made on first read with its constructor), in that
// order; constructors and functions that cannot be called with new; each
// function's properties its own when one of them changes.
TEST(QuickJs, ScriptFunctionsGetTheirOwnPropertiesInOrder) {
  const ScriptCase cases[] = {
      {"function describe(f) {"
       "  return Object.getOwnPropertyNames(f).map(k => {"
       "    const d = Object.getOwnPropertyDescriptor(f, k);"
       "    return k + ':' + (typeof d.value === 'object' ? 'object' : d.value) + ':' +"
       "           (d.writable ? 'w' : '') + (d.enumerable ? 'e' : '') + (d.configurable ? 'c' : '');"
       "  }).join(' ');"
       "}"
       "var makers = [() => function named(a, b) {}, () => function (a, b = 1, c) {},"
       "              () => (x, y) => x, () => ({ m(p) {} }).m, () => async function af(q) {},"
       "              () => function* gen(r, s) {}];"
       "var out = [];"
       "for (const make of makers) {"
       "  const f = make(), g = make();"
       "  const before = describe(f);"
       "  out.push(before === describe(g) ? before : 'differ: ' + before + ' / ' + describe(g));"
       "}"
       "out.join('; ')",
       "length:2:c name:named:c prototype:object:w; length:1:c name::c prototype:object:w; "
       "length:2:c name::c; length:1:c name:m:c; length:1:c name:af:c; "
       "length:2:c name:gen:c prototype:object:w"},
      {"var mk = () => function k() {}; var f = mk(), g = mk();"
       "[f.prototype.constructor === f, g.prototype.constructor === g, f.prototype !== g.prototype,"
       " Object.getPrototypeOf(g) === Function.prototype, new g() instanceof g].join()",
       "true,true,true,true,true"},
      {"var arrow = () => () => 1; var a = arrow(), b = arrow();"
       "var r = []; for (const h of [a, b]) { try { new h(); r.push('new'); } catch (e) { r.push(e.name); } }"
       "r.join()",
       "TypeError,TypeError"},
      {"var mk = () => function w(x) {}; var f = mk(), g = mk();"
       "f.extra = 1; delete f.name; Object.defineProperty(g, 'length', {value: 9});"
       "var h = mk(); [Object.keys(f).join(), f.name, g.length, g.name, h.length, h.name,"
       " Object.getOwnPropertyNames(h).join()].join('|')",
       "extra||9|w|1|w|length,name,prototype"},
      {"var mk = () => function p() {}; var f = mk(), g = mk(); g.prototype = 5;"
       "[typeof f.prototype, g.prototype, delete f.prototype, 'prototype' in f, mk().prototype.constructor.name].join()",
       "object,5,false,true,p"},
  };
  expect_completions(cases);
}

// Compiling lets go of every token's value, whatever the token: names,
// keywords read as property names, private names, strings, templates,
// numbers and regular expressions, in scripts that compile and in scripts
// whose compile stops at an error. Compiling and freeing the result leaves
// the runtime with the atoms and allocations it had before.
TEST(QuickJs, CompilingLetsGoOfEveryTokensValue) {
  const char* sources[] = {
      "zqName + zqOther.zqField * zqName",
      "zqObj.if = zqObj.class + zqObj.zqIn; zqObj.await = zqObj.yield",
      "class Zq { #zqPriv = 1; zqGet() { return this.#zqPriv + #zqPriv in this; } }",
      "var zqS = 'zq single ' + \"zq double\" + `zq ${zqT} template ${zqU}`",
      "var zqN = 12345.678 + 0x1f + 1e300 + 7n",
      "var zqR = /zq[a-z]+regexp/gi.test(zqIn) ? zqA : zqB",
      "if (zqA) { var zqB = zqC ? zqD : null; } else throw zqE; zqF => zqF + 1",
      "zqA + (zqB, 'zq open string",
      "var zqT = `zq ${zqOpen",
      "zqName.#zqMissing + 1",
      "var zqR = /zq[unclosed + zqName",
      "zqFn(zqA, zqB) zqC",
  };
  for (const char* src : sources) {
    Engine e;
    JSMemoryUsage before, after;
    JS_RunGC(e.rt);
    JS_ComputeMemoryUsage(e.rt, &before);
    for (int i = 0; i < 3; ++i) {
      JSValue fn = JS_Eval(e.ctx, src, strlen(src), "<tokens>", JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_COMPILE_ONLY);
      if (JS_IsException(fn)) JS_FreeValue(e.ctx, JS_GetException(e.ctx));
      JS_FreeValue(e.ctx, fn);
    }
    JS_RunGC(e.rt);
    JS_ComputeMemoryUsage(e.rt, &after);
    EXPECT_EQ(after.atom_count, before.atom_count) << src;
    EXPECT_EQ(after.malloc_count, before.malloc_count) << src;
  }
}

// A long script's identifiers name the same bindings however many of them
// share a slot of the parse's table of recent names, whether a name is a
// prefix of another or written with an escape, and for two names of the
// same length and hash (zqMAPifk, zqvIAntf); compiling such a script,
// one that stops at an error included, leaves the runtime with the atoms
// and allocations it had before.
TEST(QuickJs, RecentNamesOfALongScriptAreItsOwnAtoms) {
  std::string decls, sum = "var zqSum = 0;";
  long want = 0;
  for (int i = 0; i < 1500; ++i) {
    std::string n = "zq" + std::to_string(i);
    decls += "var " + n + " = " + std::to_string(i) + ", " + n + "x = 1;";
    sum += "zqSum += " + n + " * " + std::to_string(i % 7) + " - " + n + "x;";
    want += static_cast<long>(i) * (i % 7) - 1;
  }
  const std::string names = decls + sum + "var zqMAPifk = 'M', zqvIAntf = 'v'; "
      "[zqSum, zq\\u0031 === zq1, zq1x, typeof zq1500, zqMAPifk + zqvIAntf + zqMAPifk].join(' ')";
  {
    Engine e;
    EXPECT_EQ(completion_text(e, names.c_str()), std::to_string(want) + " true 1 undefined MvM");
  }
  const std::string sources[] = {names, decls + sum + "zqOpen(zq1, zq2 zq3"};
  for (const std::string& src : sources) {
    Engine e;
    JSMemoryUsage before, after;
    JS_RunGC(e.rt);
    JS_ComputeMemoryUsage(e.rt, &before);
    for (int i = 0; i < 2; ++i) {
      JSValue fn = JS_Eval(e.ctx, src.data(), src.size(), "<names>", JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_COMPILE_ONLY);
      if (JS_IsException(fn)) JS_FreeValue(e.ctx, JS_GetException(e.ctx));
      JS_FreeValue(e.ctx, fn);
    }
    JS_RunGC(e.rt);
    JS_ComputeMemoryUsage(e.rt, &after);
    EXPECT_EQ(after.atom_count, before.atom_count) << src.substr(src.size() - 40);
    EXPECT_EQ(after.malloc_count, before.malloc_count) << src.substr(src.size() - 40);
  }
}

// Names of the same length whose hashes are the same are still told apart
// by every byte, when one is read where the other was read last: names of
// five to twenty-nine bytes that differ only in their first or last bytes,
// in a source long enough for the parse to keep its recent names.
TEST(QuickJs, NamesOfTheSameHashAndLengthAreToldApart) {
  const std::pair<const char*, const char*> pairs[] = {
      {"heHIT", "EbucI"},
      {"nNSsIu", "nMnYyS"},
      {"iXvtsbL", "mQmYjPf"},
      {"abctlNuL", "abcuQhEn"},
      {"heHITsuffixab", "EbucIsuffixab"},
      {"nameOfEigkVBQS", "nameOfEigHSokH"},
      {"nameOfElevenQmvhA", "nameOfEleventpINL"},
      {"averyLongNameOfManyWordsnRoSA", "averyLongNameOfManyWordsIJbUm"},
  };
  std::string src = "/*" + std::string(5000, '-') + "*/\n", sum = "[", want;
  int i = 0;
  for (const auto& [a, b] : pairs) {
    src += std::string("var ") + a + " = " + std::to_string(2 * i) + ";\n";
    src += std::string("var ") + b + " = " + std::to_string(2 * i + 1) + ";\n";
    sum += std::string(a) + ", " + b + ", ";
    want += std::to_string(2 * i) + "," + std::to_string(2 * i + 1) + ",";
    ++i;
  }
  src += sum + "].join()";
  want.pop_back();
  Engine e;
  EXPECT_EQ(completion_text(e, src.c_str()), want);
}

// A decimal integer literal reads as its value, and every other form of
// number literal as before: prefixes, legacy octal and its decimal
// look-alikes, fractions, exponents, separators, big integers, the longest
// integers, a member access after a number, and the errors of a name or a
// digit run on straight after one.
TEST(QuickJs, NumberLiteralsReadAsTheirValues) {
  struct Case {
    const char* source;
    const char* result;
  };
  const Case cases[] = {
      {"[0, 7, 42, 123456789, 999999999, 1000000000, 2147483648, 4294967297, 12345678901234567890].join()",
       "0,7,42,123456789,999999999,1000000000,2147483648,4294967297,12345678901234567000"},
      {"[0x1F, 0o17, 0b101, 017, 08, 019, 0.5, .5, 1.5, 1e3, 2E-2, 1_000, 0].join()",
       "31,15,5,15,8,19,0.5,0.5,1.5,1000,0.02,1000,0"},
      {"typeof 5n + ' ' + (10n * 3n) + ' ' + 1..toString() + ' ' + 2 .toString(2)", "bigint 30 1 10"},
      {"[1/2, 3%2, 7-1, 8>>1, 0?1:2, [9][0], 1 in [0, 0]].join()", "0.5,1,6,4,2,9,true"},
      {"1x", "SyntaxError: invalid number literal @1:1"},
      {"3in [1]", "SyntaxError: invalid number literal @1:1"},
      {"12$", "SyntaxError: invalid number literal @1:1"},
      {"1__0", "SyntaxError: invalid number literal @1:1"},
      {"'use strict'; 012", "SyntaxError: octal literals are deprecated in strict mode @1:15"},
  };
  for (const Case& c : cases) {
    Engine e;
    EXPECT_EQ(outcome(e, c.source, JS_EVAL_TYPE_GLOBAL), c.result) << c.source;
  }
}

// Every function of a script, however deeply nested, names the script's
// file in its stack lines, and compiling scripts and letting them go leaves
// the file's name held no more than before.
TEST(QuickJs, NestedFunctionsNameTheFileOfTheirScript) {
  const char* src =
      "function a() { return (function b() { return [1].map(() => { class C { m() { return new Error().stack } }"
      " return new C().m() })[0] })() }\n a()";
  Engine e;
  JSValue r = JS_Eval(e.ctx, src, strlen(src), "dir/nested-file.js", JS_EVAL_TYPE_GLOBAL);
  ASSERT_FALSE(JS_IsException(r)) << e.exception_text();
  const char* stack = JS_ToCString(e.ctx, r);
  std::string lines = stack ? stack : "";
  JS_FreeCString(e.ctx, stack);
  JS_FreeValue(e.ctx, r);
  size_t named = 0;
  for (size_t at = lines.find("dir/nested-file.js:"); at != std::string::npos;
       at = lines.find("dir/nested-file.js:", at + 1)) {
    ++named;
  }
  EXPECT_EQ(named, 5u) << lines;
  JSMemoryUsage before, after;
  JS_RunGC(e.rt);
  JS_ComputeMemoryUsage(e.rt, &before);
  for (int i = 0; i < 3; ++i) {
    JSValue fn = JS_Eval(e.ctx, src, strlen(src), "other-file.js", JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_COMPILE_ONLY);
    ASSERT_FALSE(JS_IsException(fn));
    JS_FreeValue(e.ctx, fn);
  }
  JS_RunGC(e.rt);
  JS_ComputeMemoryUsage(e.rt, &after);
  EXPECT_EQ(after.atom_count, before.atom_count);
  EXPECT_EQ(completion_text(e, "typeof a"), "function");
}

// An arrow function after a single parameter name is found past blanks of
// every kind, comments and a no-break space between the name and '=>', and
// a line break there is still an error; the names followed at once by an
// operator, a call or a member stay expressions.
TEST(QuickJs, ArrowsAfterANameAreFoundPastWhatMaySeparateThem) {
  struct Case {
    const char* source;
    const char* result;
  };
  const Case cases[] = {
      {"var f = x=>x + 1; f(1)", "2"},
      {"var f = x => x + 2; f(1)", "3"},
      {"var f = x\t=>x + 3; f(1)", "4"},
      {"var f = x\v\f=> x + 4; f(1)", "5"},
      {"var f = x /* a comment */ => x + 5; f(1)", "6"},
      {"var f = x/* a comment */=> x + 5; f(2)", "7"},
      {"var f = x\xc2\xa0=> x + 6; f(1)", "7"},
      {"var f = x\xe3\x80\x80 /**/\t=> x + 7; f(1)", "8"},
      {"var f = x\n=> x", "SyntaxError: unexpected token in expression: '=>' @2:1"},
      {"var f = x // a comment\n=> x", "SyntaxError: unexpected token in expression: '=>' @2:1"},
      {"var x = 1, y = 2; [x=3, x==3, y(=0)=>1]", "SyntaxError: unexpected token in expression: '=' @1:33"},
      {"var x = 1, o = {p: 1}; [x=3, x==3, x!=3, o.p, (x)].join()", "3,true,false,1,3"},
      {"var x = 2; [x/1, x /2/ 1, x/*c*/ + 1].join()", "2,1,3"},
  };
  for (const Case& c : cases) {
    Engine e;
    EXPECT_EQ(outcome(e, c.source, JS_EVAL_TYPE_GLOBAL), c.result) << c.source;
  }
}

// Every function prints the text it was written with, whether its script
// keeps one copy of its text for all of its functions (a library wrapped in
// one function) or each function a copy of its own (short functions in a
// long script): nested functions, arrows, methods, accessors, generators,
// a class (its constructor prints the whole class), text beyond ASCII, and
// a function written to byte code and read back. Dropping the functions
// frees their text.
TEST(QuickJs, FunctionsPrintTheirOwnText) {
  const std::string pad = "var pad = '" + std::string(3000, 'p') + "';";
  struct Case {
    std::string src;
    const char* want;
  };
  const char* fns =
      "function a(x) { return x + 1 }\n"
      "var b = (y) => y * 2, c = async z => { await z };\n"
      "class C extends Object { constructor() { super(); this.v = 1 } m() { return 2 } get g() { return 3 } }\n"
      "class D {}\n"
      "var o = { f() {}, async *h() {}, 'é'(ü) { return 'ü' } };\n";
  const char* list =
      "[a, b, c, C, C.prototype.m, Object.getOwnPropertyDescriptor(C.prototype, 'g').get, D, o.f, o.h, o['é']]"
      ".map(String).join('|')";
  const char* want =
      "function a(x) { return x + 1 }|(y) => y * 2|async z => { await z }|"
      "class C extends Object { constructor() { super(); this.v = 1 } m() { return 2 } get g() { return 3 } }|"
      "m() { return 2 }|get g() { return 3 }|class D {}|f() {}|async *h() {}|'é'(ü) { return 'ü' }";
  const Case cases[] = {
      {std::string("(function () {\n") + fns + "globalThis.r = " + list + ";\n})(); r", want},
      {std::string(fns) + pad + list, want},
      {pad + "function e() { return function () { return 'é' } }; [e, e()].map(String).join('|')",
       "function e() { return function () { return 'é' } }|function () { return 'é' }"},
  };
  for (const Case& c : cases) {
    {
      Engine e;
      EXPECT_EQ(completion_text(e, c.src.c_str()), c.want) << c.src;
    }
    std::vector<uint8_t> bytes;
    {
      Engine writer;
      bytes = written_bytecode(writer, c.src, "<text>");
      ASSERT_FALSE(bytes.empty());
    }
    Engine reader;
    EXPECT_EQ(read_and_run(reader, bytes), c.want) << "read back: " << c.src;
  }
  // Compiling and dropping leaves nothing behind.
  for (const Case& c : cases) {
    Engine e;
    JSMemoryUsage before, after;
    JS_RunGC(e.rt);
    JS_ComputeMemoryUsage(e.rt, &before);
    for (int i = 0; i < 3; ++i) {
      JSValue fn = JS_Eval(e.ctx, c.src.c_str(), c.src.size(), "<text>", JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_COMPILE_ONLY);
      ASSERT_FALSE(JS_IsException(fn)) << e.exception_text();
      JS_FreeValue(e.ctx, fn);
    }
    JS_RunGC(e.rt);
    JS_ComputeMemoryUsage(e.rt, &after);
    EXPECT_EQ(after.malloc_count, before.malloc_count) << c.src;
    EXPECT_EQ(after.atom_count, before.atom_count) << c.src;
  }
}

// A function nested in a library (a script whose functions share its text)
// is finished on its first call, or when it is written as byte code or
// asked its line: what it does then depends on what its labels, stack size
// and line table were made from, kept from its compile. Each case runs
// inside such a library: a derived class (this, new.target, super), the
// arguments objects, a named function expression, var declarations of an
// eval (in the body and in the parameters), class fields, a method's
// super, a generator, labels with try and finally, and the positions in a
// stack trace and of a function never called. The byte code written after
// the run is the one written before any call, and read back it gives the
// same answer.
TEST(QuickJs, NestedFunctionsAreFinishedWhenFirstCalled) {
  struct Case {
    std::string body;
    std::string want;
  };
  const std::string head = "(function () {\n";
  const std::string stack_body =
      "  function thrower() { return new Error('e').stack.split('\\n')[1].trim(); }\n"
      "  function never() { return 0; }\n"
      "  return thrower() + ' ' + never.lineNumber + ':' + never.columnNumber;";
  const std::string stack_src = head + stack_body;
  const Case cases[] = {
      {"  class B { m() { return 1; } }\n"
       "  class D extends B { constructor() { super(); this.t = new.target === D; } m() { return super.m() + 1; } }\n"
       "  var d = new D(); return d.t + ',' + d.m();",
       "true,2"},
      {"  function mapped(a) { arguments[0] = 5; return a + ',' + arguments.length; }\n"
       "  function strict(a) { 'use strict'; arguments[0] = 5; return a; }\n"
       "  function rest(a, ...r) { return arguments.length + ',' + r.length; }\n"
       "  return mapped(1) + ';' + strict(1) + ';' + rest(1, 2, 3);",
       "5,1;1;3,2"},
      {"  var fact = function f(n) { return n ? n * f(n - 1) : 1; }; return fact(5);", "120"},
      {"  function body() { eval('var q = 7'); return q; }\n"
       "  function params(a = eval('var z = 2'), b = () => typeof z) { var z = 'x'; return b() + z; }\n"
       "  return body() + ',' + params();",
       "7,numberx"},
      {"  class F { x = 1; static y = this.name; #p = 2; get p() { return this.#p; } }\n"
       "  return new F().x + F.y + new F().p;",
       "1F2"},
      {"  var o = { __proto__: { h() { return 'p'; } }, h() { return super.h() + 'c'; } }; return o.h();", "pc"},
      {"  function* g(n) { for (var i = 0; i < n; i++) yield i * i; } return [...g(4)].join();", "0,1,4,9"},
      {"  function l() { var s = 0; o: for (var i = 0; i < 4; i++) { for (;;) { if (i == 2) continue o; break; }\n"
       "    try { s += i; } finally { s += 10; } } return s; }\n"
       "  return l();",
       "34"},
      {stack_body, "at thrower (<case>:" + position_at(stack_src, stack_src.find("new Error('e')")) + ") " +
                       position_at(stack_src, stack_src.find("function never"))},
  };
  for (const Case& c : cases) {
    const std::string src = head + c.body + "\n})();\n";
    {
      Engine e;
      EXPECT_EQ(completion_text(e, src.c_str()), c.want) << src;
    }
    std::vector<uint8_t> before;
    {
      Engine writer;
      before = written_bytecode(writer, src, "<case>");
    }
    Engine e;
    JSValue fn = JS_Eval(e.ctx, src.data(), src.size(), "<case>", JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_COMPILE_ONLY);
    ASSERT_FALSE(JS_IsException(fn)) << e.exception_text();
    JSValue r = JS_EvalFunction(e.ctx, JS_DupValue(e.ctx, fn));
    EXPECT_FALSE(JS_IsException(r)) << src;
    JS_FreeValue(e.ctx, r);
    size_t len = 0;
    uint8_t* buf = JS_WriteObject(e.ctx, &len, fn, JS_WRITE_OBJ_BYTECODE);
    JS_FreeValue(e.ctx, fn);
    ASSERT_NE(buf, nullptr);
    std::vector<uint8_t> after(buf, buf + len);
    js_free(e.ctx, buf);
    EXPECT_EQ(after, before) << "written after its run: " << src;
    Engine reader;
    EXPECT_EQ(read_and_run(reader, after), c.want) << "read back: " << src;
  }
}

// The stack depth of a function is found by walking every path through its
// byte code: loops, branches, jumps out of loops to labels, try, catch and
// finally, for-of loops left early (which close their iterator), with,
// switch fall-through, generators, closures and deep literals. The
// programs run as they should, and the byte code written, whose header
// holds the depth found, is the one that walk gave before (its size and a
// hash of its bytes; the bytes hold the numbers of the engine's own names,
// so the hash changes when names are added).
TEST(QuickJs, EveryPathIsWalkedForTheStackDepth) {
  struct Case {
    const char* source;
    const char* result;
  };
  const Case cases[] = {
      {"var s = 0; for (var i = 0; i < 10; i++) { if (i % 2) continue; s += i; } s", "20"},
      {"var log = []; function t(x) { try { if (x) throw x; return 'n'; } catch (e) { return 'c' + e; } "
       "finally { log.push(x); } } t(0) + t(1) + log", "nc10,1"},
      {"var r = []; for (const v of [1, 2, 3]) { if (v == 3) break; try { r.push(v); } finally { r.push(-v); } } "
       "r.join()", "1,-1,2,-2"},
      {"var r = []; a: for (const w of [4, 5]) { for (const x of [6, 7]) { if (x === 7) continue a; "
       "r.push(w * x); } } r.join()", "24,30"},
      {"var r = []; try { for (const v of [1, 2]) { throw v; } } catch (e) { r.push('c' + e); } r.join()", "c1"},
      {"var r = []; for (var b of [1, 2, 3]) switch (b) { case 1: r.push('one'); case 2: r.push('two'); break; "
       "default: r.push('other'); } r.join()", "one,two,two,other"},
      {"var o = { z: 9 }, r = []; with (o) { r.push(z); z = 10; } r.push(o.z); r.join()", "9,10"},
      {"[1, [2, [3, [4, [5, [6, [7, [8]]]]]]]].flat(9).join()", "1,2,3,4,5,6,7,8"},
      {"var done = false; function* g() { try { yield 1; yield 2; } finally { done = true; } } "
       "var it = g(); it.next(); it.return(5).value + ',' + done", "5,true"},
      {"var o = null; (o?.a?.b ?? 'd') + (o?.[1] ?? 'e') + (o && o.x || 'f')", "def"},
      {"function mk(n) { return () => { var k = 0; while (true) { if (++k > n) return k; } }; } mk(4)()", "5"},
  };
  for (const Case& c : cases) {
    Engine e;
    EXPECT_EQ(outcome(e, c.source, JS_EVAL_TYPE_GLOBAL), c.result) << c.source;
  }
  const std::string src =
      "function f(a, b) {\n"
      "  var out = [];\n"
      "  for (var i = 0; i < 3; i++) out.push(i ? (a ? [i, [b, [i]]] : { i, b }) : g(a, b, i, [1, 2, [3, 4, [5]]]));\n"
      "  try { if (a) throw new Error(\"x\" + b); out.push(\"t\"); } catch (e) { out.push(e.message); } finally { out.push(\"f\"); }\n"
      "  for (const v of [1, 2, 3]) { if (v === 2) break; try { out.push(v); } finally { out.push(-v); } }\n"
      "  label: for (const w of [4, 5]) { for (const x of [6, 7]) { if (x === 7) continue label; out.push(w * x); } }\n"
      "  function g(p, q, r, s) { return p ? q + r + s[2][2][0] : (() => { try { return q; } finally { out.push(\"g\"); } })(); }\n"
      "  switch (b) { case 1: out.push(\"one\"); case 2: out.push(\"two\"); break; default: out.push(\"other\"); }\n"
      "  with ({ z: 9 }) { out.push(z); z = 10; }\n"
      "  return out.join();\n"
      "}\n"
      "f(1, 2) + \"|\" + f(0, 1)\n";
  Engine e;
  EXPECT_EQ(outcome(e, src, JS_EVAL_TYPE_GLOBAL),
            "7,1,2,1,2,2,2,x2,f,1,-1,24,30,two,9|g,1,[object Object],[object Object],t,f,1,-1,24,30,one,two,9");
  JSValue fn = JS_Eval(e.ctx, src.data(), src.size(), "stack.js", JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_COMPILE_ONLY);
  ASSERT_FALSE(JS_IsException(fn));
  size_t size = 0;
  uint8_t* buf = JS_WriteObject(e.ctx, &size, fn, JS_WRITE_OBJ_BYTECODE);
  ASSERT_NE(buf, nullptr);
  uint64_t hash = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ buf[i]) * 1099511628211ull;
  js_free(e.ctx, buf);
  JS_FreeValue(e.ctx, fn);
  EXPECT_EQ(size, 1904u);
  EXPECT_EQ(hash, 0x5fdad4b50cdc4f43ull);
}

// String literals read the same whether or not they hold escapes, quotes
// of the other kind, controls, DEL or text that is not ASCII, as values,
// as property names and as JSON, and a string that does not end before
// its line or the source does is refused where it starts.
TEST(QuickJs, StringLiteralsReadTheirCharactersAndEnds) {
  struct Case {
    const char* source;
    const char* result;
  };
  const Case cases[] = {
      {"'plain' + \"double\" + '' + \"\"", "plaindouble"},
      {"\"it's\" + '\"q\"'", "it's\"q\""},
      {"'a\\'b' + \"c\\\"d\" + 'e\\\\f' + 'g\\\nh'", "a'bc\"de\\fgh"},
      {"'\\x41\\u0042\\n'.length + '\\x41\\u0042'", "3AB"},
      {"'del\x7f'.charCodeAt(3) + ',' + 'sp '.length", "127,3"},
      {"'caf\xc3\xa9'.length + ',' + 'tab\there'.length", "4,8"},
      {"var o = {'a b': 1, \"c\": 2}; o['a b'] + o.c + Object.keys(o).join()", "3a b,c"},
      {"var s = 'open\n'", "SyntaxError: unexpected end of string @1:9"},
      {"var s = \"open", "SyntaxError: unexpected end of string @1:9"},
      {"'use strict'; '\\01'", "SyntaxError: octal escape sequences are not allowed in strict mode @1:16"},
      {"JSON.parse('\"plain\"') + JSON.parse('[\"a\", \"\"]').length + JSON.parse('{\"k v\": 3}')['k v']", "plain23"},
      {"JSON.parse('\"a\\tb\"')", "SyntaxError: invalid character in a JSON string @1:3"},
      {"JSON.parse(\"'single'\")", "SyntaxError: unexpected token: ''' @1:1"},
      {"JSON.parse('\"open')", "SyntaxError: unexpected end of string @1:1"},
  };
  for (const Case& c : cases) {
    Engine e;
    EXPECT_EQ(outcome(e, c.source, JS_EVAL_TYPE_GLOBAL), c.result) << c.source;
  }
}

// The pass that resolves labels shortens sequences of opcodes: calls
// before a return become tail calls, drops before returns and after pushes
// go, constant tests become jumps, a branch over a jump takes the jump's
// target, a value duplicated to be stored is set in place, negated
// constants and comparisons with null or undefined take their short forms,
// and a field stored from a duplicate drops nothing.
// Each function below is written at the size those shortenings give it
// (with its debug information), however seldom each applies.
TEST(QuickJs, OpcodeSequencesAreShortenedWhereverTheyApply) {
  struct Case {
    const char* source;
    size_t size;
  };
  const Case cases[] = {
      {"function f(g) { return g(1); }", 117u},
      {"function f(a) { if (a) { x(); } else { y(); } return a; }", 172u},
      {"function f(a) { a(); }", 107u},
      {"function f() { while (true) { if (x()) break; } do { y(); } while (false); }", 175u},
      {"function f() { 1; 'a'; null; undefined; }", 126u},
      {"function f() { return void 0; }", 107u},
      {"function f() { var a, b; a = b = 1; return a + b; }", 152u},
      {"function f(p) { var q = 2; p = q = 3; return p * q; }", 156u},
      {"function f() { return -5 + -x; }", 127u},
      {"function f(o) { o.x = 1; v = 2; }", 138u},
      {"function f(a) { return a === null || a !== null || a === undefined || a !== undefined; }", 222u},
      {"function f(a) { if (a !== null) g(); if (a === undefined) h(); if (a != null) i(); }", 230u},
      {"function f(a, b) { if (a) return b; else if (!a) return 1; return typeof b === 'string'; }", 213u},
      {"function f(a) { for (;;) { if (a()) continue; if (a()) break; b(); } }", 176u},
  };
  for (const Case& c : cases) {
    Engine e;
    JSValue fn = JS_Eval(e.ctx, c.source, strlen(c.source), "peep.js", JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_COMPILE_ONLY);
    ASSERT_FALSE(JS_IsException(fn)) << c.source;
    size_t size = 0;
    uint8_t* buf = JS_WriteObject(e.ctx, &size, fn, JS_WRITE_OBJ_BYTECODE);
    ASSERT_NE(buf, nullptr);
    js_free(e.ctx, buf);
    JS_FreeValue(e.ctx, fn);
    EXPECT_EQ(size, c.size) << c.source;
  }
}

// A name the parser meets for the first time becomes the same atom as the
// string of its characters: globals, parameters, functions, properties and
// class members are found under their names built at run time, whatever
// their length, and names with an escape or a character that is not ASCII
// are the same names as their plain spellings.
TEST(QuickJs, NewNamesAreTheAtomsOfTheirStrings) {
  struct Case {
    const char* source;
    const char* result;
  };
  const std::string long_name = "zq" + std::string(300, 'a');
  const std::string long_source = "var " + long_name + " = 5; globalThis['zq' + 'a'.repeat(300)]";
  const Case cases[] = {
      {"var zqFresh = 1; globalThis['zqFre' + 'sh']", "1"},
      {"var o = { zqKeyA: 1, zqKeyB: 2 }; Object.keys(o).join() + o['zqKey' + 'B']", "zqKeyA,zqKeyB2"},
      {"var Q = 7, $ = 8, _ = 9; globalThis['Q'] + globalThis['$'] + globalThis['_']", "24"},
      {"function zqF(zqArg) { return zqArg; } zqF.name + zqF.length + zqF('zqArg')", "zqF1zqArg"},
      {"class zqC { zqM() {} static zqS = 1; } Object.getOwnPropertyNames(zqC.prototype).join() + zqC['zq' + 'S']",
       "constructor,zqM1"},
      {"var zq\\u0061b = 3; zqab + globalThis['zqab']", "6"},
      {"var zqcaf\xc3\xa9 = 4; globalThis['zqcaf\\u00e9']", "4"},
      {long_source.c_str(), "5"},
  };
  for (const Case& c : cases) {
    Engine e;
    EXPECT_EQ(outcome(e, c.source, JS_EVAL_TYPE_GLOBAL), c.result) << c.source;
  }
}

// A string made at run time and read as a property key many times finds the
// property of its characters every time: keys joined from pieces, changed
// in place after a lookup (`+=` on a string no one else holds), numeric
// keys, the names of built-in properties, keys of two-byte characters, a
// key that also describes a symbol, registered symbols of the same text,
// and keys used to write, test and delete as well as to read.
TEST(QuickJs, RepeatedStringKeysFindTheirProperties) {
  const ScriptCase cases[] = {
      {"var o = {margin: 1, marginTop: 2}, k = ['mar', 'gin'].join(''), r = [];"
       "for (var i = 0; i < 3; i++) r.push(o[k]); k += 'Top'; r.push(o[k], o[k]); r.join()",
       "1,1,1,2,2"},
      {"(function () { var o = {ab: 'ab', abcd: 'abcd'}, s = ['a', 'b'].join(''), r = [o[s], o[s]];"
       " s += 'cd'; r.push(o[s]); s += 'x'; r.push(o[s], s in o); return r.join(); })()",
       "ab,ab,abcd,,false"},
      {"var a = [10, 20, 30], k = ['1', ''].join(''), l = ['len', 'gth'].join('');"
       "[a[k], a[k], a[l], a[l], ({12: 'n'})[['1', '2'].join('')]].join()",
       "20,20,3,3,n"},
      {"var o = {'\\u00e9t\\u00e9': 'summer', '\\u4e2d': 'mid'}, k = ['\\u00e9', 't\\u00e9'].join(''),"
       " m = ['\\u4e2d'].join(''); [o[k], o[k], o[m], o[m]].join()",
       "summer,summer,mid,mid"},
      {"var o = {kq: 'str'}, d = ['k', 'q'].join(''), v = o[d], s = Symbol(d);"
       "o[s] = 'sym'; [v, o[d], o.kq, s.description, o[s]].join()",
       "str,str,str,kq,sym"},
      {"var o = {}, a = ['k', 'r'].join(''), b = ['k', 'r'].join(''), g = Symbol.for(a);"
       "o[g] = 'sym'; o.kr = 'str'; [Symbol.for(b) === g, o[b], o[b], o[a]].join()",
       "true,str,str,str"},
      {"var o = {}, k = ['wr', 'ite'].join(''); o[k] = 1; o[k] += 1; var had = k in o && o.hasOwnProperty(k);"
       " delete o[k]; [had, k in o, o.write, Object.keys(o).length].join()",
       "true,false,,0"},
      {"var keys = ['aa', 'bb'].map(s => s.split('').join('')), o = {aa: 1, bb: 2}, n = 0;"
       "for (var i = 0; i < 100; i++) n += o[keys[i % 2]]; n",
       "150"},
  };
  expect_completions(cases);
}

// The atom a run-time string finds as a property key stays alive no longer
// than the string: freed, made a symbol's description or changed in place,
// the strings leave the runtime with the atoms it had.
TEST(QuickJs, StringKeysLetGoOfTheAtomsTheyFind) {
  const char* sources[] = {
      "var zqO = {}; zqO[['zq', 'one'].join('')] = 1; var zqK = ['zq', 'one'].join('');"
      "zqO[zqK] + zqO[zqK]; zqO = zqK = undefined;",
      "var zqO = {zqtwo: 1}; var zqK = ['zq', 'two'].join(''); zqO[zqK];"
      "var zqS = Symbol(zqK); zqO = zqK = zqS = undefined;",
      "var zqO = {zqthree: 1}; var zqK = ['zq', 'three'].join(''); zqO[zqK];"
      "var zqG = Symbol.for(zqK); zqO = zqK = zqG = undefined;",
      "(function () { var o = {zqfour: 1}, k = ['zq', 'four'].join(''); o[k]; k += 'x'; return o[k]; })()",
  };
  for (const char* src : sources) {
    Engine e;
    ASSERT_TRUE(run(e, "var zqO, zqK, zqS, zqG;"));
    JSMemoryUsage before, after;
    JS_RunGC(e.rt);
    JS_ComputeMemoryUsage(e.rt, &before);
    ASSERT_TRUE(run(e, src)) << src;
    JS_RunGC(e.rt);
    JS_ComputeMemoryUsage(e.rt, &after);
    EXPECT_EQ(after.atom_count, before.atom_count) << src;
  }
}

// Atoms let go of from any place in their hash chains leave the others
// found, by strings made at run time and by the key strings the atoms are
// themselves: half the keys deleted, the rest read back in the other
// order, new keys taking the freed places, and every atom gone once
// nothing holds it.
TEST(QuickJs, AtomsFreedFromTheirChainsLeaveTheOthersFound) {
  Engine e;
  ASSERT_EQ(completion_text(e, "var zqO, zqK, n, i, bad; 1"), "1");
  JSMemoryUsage before, after;
  JS_RunGC(e.rt);
  JS_ComputeMemoryUsage(e.rt, &before);
  const char* src =
      "n = 6000, bad = 0, zqO = {};"
      "for (i = 0; i < n; i++) zqO['k' + i] = i;"
      "for (i = 0; i < n; i += 2) delete zqO['k' + i];"
      "for (i = n - 1; i > 0; i -= 2) if (zqO['k' + i] !== i) bad++;"
      "for (i = 0; i < n; i += 2) zqO['m' + i] = -i;"
      "for (i = 0; i < n; i++) if (zqO[(i % 2 ? 'k' : 'm') + i] !== (i % 2 ? i : -i)) bad++;"
      "zqK = Object.keys(zqO);"
      "for (i = 0; i < n; i++) if (zqO[zqK[i]] !== (zqK[i][0] == 'k' ? 1 : -1) * zqK[i].slice(1)) bad++;"
      "[bad, zqK.length, zqK[0], zqK[n / 2], zqK[n - 1], 'k0' in zqO, 'k1' in zqO].join()";
  EXPECT_EQ(completion_text(e, src), "0,6000,k1,m0,m5998,false,true");
  ASSERT_EQ(completion_text(e, "zqO = zqK = undefined; 1"), "1");
  JS_RunGC(e.rt);
  JS_ComputeMemoryUsage(e.rt, &after);
  EXPECT_EQ(after.atom_count, before.atom_count);
}

// The heap size that starts the next collection reads back as it was set,
// and as a collection the engine started itself moved it: half the heap
// past the size the heap had then.
TEST(QuickJs, CollectionThresholdReadsBackAsSetAndAsMoved) {
  Engine e;
  JS_SetGCThreshold(e.rt, 123456789);
  EXPECT_EQ(JS_GetGCThreshold(e.rt), 123456789u);
  JS_SetGCThreshold(e.rt, 0);
  ASSERT_EQ(completion_text(e, "var zqA = []; for (var i = 0; i < 100; i++) zqA.push({i}); zqA.length"), "100");
  JSMemoryUsage u;
  JS_ComputeMemoryUsage(e.rt, &u);
  const auto size = static_cast<size_t>(u.malloc_size);
  const size_t due = JS_GetGCThreshold(e.rt);
  EXPECT_GT(due, size);
  EXPECT_LE(due, size + size / 2);
}

// Arguments objects of strict functions and of functions with default
// parameters, the first of a realm and those after it: their own keys in
// order (elements, length, callee, Symbol.iterator), each property's flags
// and value, callee throwing through one function as getter and setter,
// elements for every count of arguments, and each object's properties its
// own when one of them changes.
TEST(QuickJs, UnmappedArgumentsObjectsAreMadeAlike) {
  const ScriptCase cases[] = {
      {"function s() { 'use strict'; return arguments; }"
       "var d = o => JSON.stringify(Object.getOwnPropertyDescriptors(o)) + Reflect.ownKeys(o).map(String).join('/');"
       "var a = s(1, 'x'), b = s(1, 'x'), c = s(); [d(a) === d(b), d(b), d(c)].join(' ')",
       "true {\"0\":{\"value\":1,\"writable\":true,\"enumerable\":true,\"configurable\":true},"
       "\"1\":{\"value\":\"x\",\"writable\":true,\"enumerable\":true,\"configurable\":true},"
       "\"length\":{\"value\":2,\"writable\":true,\"enumerable\":false,\"configurable\":true},"
       "\"callee\":{\"enumerable\":false,\"configurable\":false}}0/1/length/callee/Symbol(Symbol.iterator) "
       "{\"length\":{\"value\":0,\"writable\":true,\"enumerable\":false,\"configurable\":true},"
       "\"callee\":{\"enumerable\":false,\"configurable\":false}}length/callee/Symbol(Symbol.iterator)"},
      {"function p(x = 0) { return arguments; } var r = [];"
       "for (var i = 0; i < 3; i++) { var a = p(i, i + 1), it = Object.getOwnPropertyDescriptor(a, Symbol.iterator),"
       " ce = Object.getOwnPropertyDescriptor(a, 'callee');"
       " r.push([a.length, [...a].join('+'), it.value === Array.prototype.values, it.writable, it.enumerable,"
       " it.configurable, ce.get === ce.set, typeof ce.get].join()); } r.join(' ')",
       "2,0+1,true,true,false,true,true,function 2,1+2,true,true,false,true,true,function "
       "2,2+3,true,true,false,true,true,function"},
      {"function s() { 'use strict'; return arguments; } var e = [];"
       "for (var i = 0; i < 2; i++) { var a = s(); try { a.callee; e.push('read'); } catch (x) { e.push(x.name); }"
       " try { a.callee = 1; e.push('set'); } catch (x) { e.push(x.name); } } e.join()",
       "TypeError,TypeError,TypeError,TypeError"},
      {"function s() { 'use strict'; return arguments; } var a = s(1), b = s(2, 3);"
       "a.length = 5; delete a[Symbol.iterator]; a.extra = 'e'; b[2] = 'n'; var c = s(4);"
       "[a.length, b.length, c.length, typeof a[Symbol.iterator], typeof c[Symbol.iterator], c.extra,"
       " Object.keys(b).join('/'), Reflect.ownKeys(c).length].join()",
       "5,2,1,undefined,function,,0/1/2,4"},
      {"var saved = Array.prototype[Symbol.iterator]; Array.prototype[Symbol.iterator] = function* () { yield 'no'; };"
       "function s() { 'use strict'; return arguments; } var v = [...s(7, 8)].join();"
       "Array.prototype[Symbol.iterator] = saved; v",
       "7,8"},
  };
  expect_completions(cases);
}

// The objects describing own properties, the first of each kind a realm
// makes and those after it, through Object.getOwnPropertyDescriptor,
// Reflect.getOwnPropertyDescriptor and getOwnPropertyDescriptors: their
// keys in order, their values and flags, each one a plain writable,
// enumerable and configurable property as an object literal's, accessors
// with a getter or a setter only, setters and read-only names on
// Object.prototype left alone, and each object's properties its own when
// one of them changes.
TEST(QuickJs, PropertyDescriptorsAreMadeAlike) {
  const ScriptCase cases[] = {
      {"var o = { a: 1, get g() { return 2; }, set s(v) {} };"
       "Object.defineProperty(o, 'r', { value: 'x' });"
       "var show = d => Reflect.ownKeys(d).map(k => k + '=' + (typeof d[k] === 'function' ? 'fn' : String(d[k]))).join(',');"
       "['a', 'g', 's', 'r', 'no', 'a', 'g', 's', 'r'].map(k => { var d = Object.getOwnPropertyDescriptor(o, k);"
       " return d === undefined ? 'none' : show(d); }).join(' ')",
       "value=1,writable=true,enumerable=true,configurable=true get=fn,set=undefined,enumerable=true,configurable=true "
       "get=undefined,set=fn,enumerable=true,configurable=true value=x,writable=false,enumerable=false,configurable=false "
       "none value=1,writable=true,enumerable=true,configurable=true get=fn,set=undefined,enumerable=true,configurable=true "
       "get=undefined,set=fn,enumerable=true,configurable=true value=x,writable=false,enumerable=false,configurable=false"},
      {"var o = { a: 1, get g() { return 2; } }, flags = x => [x.writable, x.enumerable, x.configurable].join('/');"
       "[Object.getOwnPropertyDescriptor(o, 'a'), Reflect.getOwnPropertyDescriptor(o, 'g')].map(d =>"
       " Reflect.ownKeys(d).map(k => flags(Object.getOwnPropertyDescriptor(d, k))).join(' ')"
       " + ' ' + (Object.getPrototypeOf(d) === Object.prototype) + ' ' + Object.isExtensible(d)).join(' | ')",
       "true/true/true true/true/true true/true/true true/true/true true true | "
       "true/true/true true/true/true true/true/true true/true/true true true"},
      {"var o = { a: [1], get g() { return 2; } }, d1 = Object.getOwnPropertyDescriptor(o, 'a'),"
       " d2 = Object.getOwnPropertyDescriptor(o, 'a'), a1 = Object.getOwnPropertyDescriptor(o, 'g');"
       "d1.extra = 1; delete d1.writable; Object.defineProperty(d2, 'value', { writable: false }); Object.freeze(a1);"
       "a1.get = null; var d3 = Object.getOwnPropertyDescriptor(o, 'a'), a2 = Object.getOwnPropertyDescriptor(o, 'g');"
       "[Reflect.ownKeys(d1).join('/'), Object.isFrozen(a1), typeof a1.get, d2.value === o.a, d3.value === o.a,"
       " Reflect.ownKeys(d3).join('/'), Object.getOwnPropertyDescriptor(d3, 'value').writable,"
       " Object.isFrozen(a2), Reflect.ownKeys(a2).join('/'), (d3.value = 5, d3.value), o.a.length].join(' ')",
       "value/enumerable/configurable/extra true function true true value/writable/enumerable/configurable true "
       "false get/set/enumerable/configurable 5 1"},
      {"var called = []; Object.defineProperty(Object.prototype, 'value', { set(v) { called.push('value'); },"
       " configurable: true }); Object.defineProperty(Object.prototype, 'get', { value: 'ro', configurable: true });"
       "var o = { a: 3, get g() { return 4; } }, d = Object.getOwnPropertyDescriptor(o, 'a'),"
       " e = Object.getOwnPropertyDescriptor(o, 'g');"
       "var r = [d.value, Object.hasOwn(d, 'value'), e.get.call(o), Object.hasOwn(e, 'get'), called.length].join();"
       "delete Object.prototype.value; delete Object.prototype.get; r",
       "3,true,4,true,0"},
      {"var s = Symbol('k'), o = { [s]: 's', b: 2, get c() { return 3; } },"
       " all = Object.getOwnPropertyDescriptors(o), r = [];"
       "for (var i = 0; i < 3; i++) r.push(JSON.stringify(Object.getOwnPropertyDescriptors(o)) + all[s].value);"
       "r[0] === r[2] ? r[0] : r.join(' | ')",
       "{\"b\":{\"value\":2,\"writable\":true,\"enumerable\":true,\"configurable\":true},"
       "\"c\":{\"enumerable\":true,\"configurable\":true}}s"},
      {"var d = Object.getOwnPropertyDescriptor('str', 'length'),"
       " e = Object.getOwnPropertyDescriptor([7, 8], 1), f = Object.getOwnPropertyDescriptor(function f(a, b) {}, 'length');"
       "[d.value, d.writable, e.value, e.writable, e.enumerable, f.value, f.configurable, f.enumerable].join()",
       "3,false,8,true,true,2,true,false"},
  };
  expect_completions(cases);
}

// Maps and sets find a string key whatever kind of string stands for it:
// a literal (an atom), one made at run time, one that was used as a
// property name first (it keeps its atom), a long concatenation (a rope)
// and strings beyond Latin-1; set under one kind, each is read, tested and
// deleted under every other, before and after the table has grown, and
// the entries keep their order.
TEST(QuickJs, MapsFindStringKeysOfEveryKind) {
  const ScriptCase cases[] = {
      {"var tail = 'c', long = 'y'.repeat(700), o = { abc: 1 }, wide = '\\u20ac\\u00e9';"
       "var kinds = [() => 'abc', () => 'ab' + tail, () => { var k = 'a' + 'b' + tail.slice(0); o[k]; o[k]; return k; },"
       " () => long + tail, () => long + 'c', () => '\\u20ac\\u00e9', () => wide.slice(0, 1) + '\\u00e9'];"
       "var same = [[0, 1, 2], [3, 4], [5, 6]], r = [];"
       "for (var fill of [0, 3000]) for (var g of same) for (var a of g) for (var b of g) {"
       " var m = new Map(), st = new Set();"
       " for (var i = 0; i < fill; i++) { m.set('k' + i, i); st.add('k' + i); }"
       " m.set(kinds[a](), 'v'); st.add(kinds[a]());"
       " r.push(m.get(kinds[b]()) === 'v' && m.has(kinds[b]()) && st.has(kinds[b]()) && m.size === fill + 1"
       "  && m.delete(kinds[b]()) && !m.has(kinds[a]()) && st.delete(kinds[b]()) && !st.has(kinds[a]())"
       "  && (fill === 0 || m.get('k' + (fill - 1)) === fill - 1)); }"
       "r.length + ' ' + r.every(x => x)",
       "34 true"},
      {"var m = new Map(), keys = ['b', 'a' + 'x'.slice(0, 0), 'c'.repeat(600) + 'd', '\\u20ac'];"
       "keys.forEach((k, i) => m.set(k, i)); for (var i = 0; i < 2000; i++) m.set('n' + i, i);"
       "for (var i = 0; i < 2000; i += 2) m.delete('n' + i); m.set('b', 'again');"
       "[...m.keys()].slice(0, 4).map(k => k.length).join() + ' ' + m.get('b') + ' ' + m.get('a') + ' ' + m.size",
       "1,1,601,1 again 1 1004"},
  };
  expect_completions(cases);
}

// A Map and a Set agree with a list of entries in script, kept in the
// order the keys were added, under seeded sequences of set, get, has,
// delete, clear, steps of iterators left standing while the others run,
// forEach adding and deleting keys from its callback, and the rest of an
// iterator read at once by Array.from and spreading. The keys are drawn
// from small pools each made several ways that give the same key: strings
// of one- and two-byte characters, joined, sliced, made from char codes,
// long ones joined from a long part, one grown in place after a lookup,
// pairs of the same length and hash but other characters, the empty
// string, integers and the same numbers as doubles, fractions, 2^31 and
// beyond, -0 and 0, NaN of two makings, BigInts, objects and symbols.
TEST(QuickJs, MapsAgreeWithAListOfEntriesUnderSeededChanges) {
  Engine e;
  EXPECT_EQ(completion_text(e, R"js(
    var bad = [], seed = 7;
    var rnd = n => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; };
    var same = (a, b) => a === b || (a !== a && b !== b);
    var long = 'r'.repeat(600), objects = [{}, {}, [], function () {}], symbols = [Symbol(), Symbol('s'), Symbol.for('g')];
    // key number i of a small pool, made one of several ways that give the same key
    // a string looked up, then grown in place (nothing else holds it)
    var probe = new Map();
    function grown(i) { var x = 'g' + i; probe.has(x); x += 'z'; return x; }
    var makers = [
      i => 'k' + i, i => ['k', i].join(''), i => ('xk' + i).slice(1), i => String.fromCharCode(107) + String(i),
      i => '\u0101' + i, i => String.fromCharCode(0x101) + i, i => ('\u20ac\u0101' + i).substring(1),
      i => long + i, i => [long, i].join(''), i => i, i => i + 0.5 - 0.5, i => i * 2 ** 40 / 2 ** 40,
      i => i + 0.25, i => (i * 4 + 1) / 4, i => 2 ** 31 + i, i => (2 ** 31 + i) * 1,
      grown, i => 'g' + i + 'z',
      // pairs of strings of the same length and hash, one of them of two-byte
      // characters: 263 * c1 + c2 is the same for each pair
      i => i & 1 ? 'a' + String.fromCharCode(512 + i % 7) : 'b' + String.fromCharCode(249 + i % 7),
      i => String.fromCharCode(i & 1 ? 97 : 98, i & 1 ? 512 + i % 7 : 249 + i % 7),
      // BigInts large and small, shifted or multiplied, divided back
      i => BigInt(i) << 70n, i => BigInt(i) * (1n << 70n), i => BigInt(i), i => BigInt(i * 3) / 3n,
    ];
    var pairs = [[0, 1, 2, 3], [4, 5, 6], [7, 8], [9, 10, 11], [12, 13], [14, 15], [16, 17], [18, 19], [20, 21], [22, 23]];
    function key() {
      var r = rnd(20);
      if (r === 0) return rnd(2) ? -0 : 0;
      if (r === 1) return rnd(2) ? NaN : Math.sqrt(-1);
      if (r === 2) return objects[rnd(objects.length)];
      if (r === 3) return symbols[rnd(symbols.length)];
      if (r === 4) return rnd(2) ? '' : String.fromCharCode();
      var g = pairs[rnd(pairs.length)];
      return makers[g[rnd(g.length)]](rnd(40));
    }
    // the model: entries in the order they were added, a deleted one kept
    // (as undefined) so that iterators' places stand as the Map's do
    function Model() { this.e = []; }
    Model.prototype.find = function (k) { for (var i = 0; i < this.e.length; i++) if (this.e[i] && same(this.e[i][0], k)) return i; return -1; };
    Model.prototype.set = function (k, v) { var i = this.find(k); if (i >= 0) this.e[i][1] = v; else this.e.push([Object.is(k, -0) ? 0 : k, v]); };
    Model.prototype.del = function (k) { var i = this.find(k); if (i < 0) return false; this.e[i] = undefined; return true; };
    Model.prototype.clear = function () { for (var i = 0; i < this.e.length; i++) this.e[i] = undefined; };
    Model.prototype.live = function () { return this.e.filter(x => x); };
    // an iterator that has ended stays ended, whatever is added after
    Model.prototype.next = function (it) {
      while (!it.ended && it.at < this.e.length && !this.e[it.at]) it.at++;
      if (it.ended || it.at === this.e.length) { it.ended = true; return null; }
      return this.e[it.at++];
    };
    var show = k => typeof k === 'symbol' ? k.toString() : typeof k === 'object' || typeof k === 'function' ? 'obj' + objects.indexOf(k) : typeof k + ':' + (Object.is(k, -0) ? '-0' : String(k).slice(-8));
    for (var round = 0; round < 30 && bad.length === 0; round++) {
      var m = new Map(), s = new Set(), model = new Model(), its = [];
      for (var step = 0; step < 600 && bad.length === 0; step++) {
        var op = rnd(100), k = key(), v = step, what = round + '/' + step + ' ';
        if (op < 40) { m.set(k, v); s.add(k); model.set(k, v); }
        else if (op < 60) { var i = model.find(k), got = m.get(k); if (got !== (i < 0 ? undefined : model.e[i][1]) || m.has(k) !== i >= 0 || s.has(k) !== i >= 0) bad.push(what + 'get ' + show(k)); }
        else if (op < 75) { var want = model.del(k); if (m.delete(k) !== want || s.delete(k) !== want) bad.push(what + 'delete ' + show(k)); }
        else if (op < 76) { m.clear(); s.clear(); model.clear(); }
        else if (op < 82) { its.push({ m: m.entries(), s: s.values(), at: 0 }); }
        else if (op < 94 && its.length) {
          var it = its[rnd(its.length)], a = it.m.next(), b = it.s.next(), w = model.next(it);
          if (a.done !== !w || b.done !== !w || (w && (!same(a.value[0], w[0]) || a.value[1] !== w[1] || !same(b.value, w[0])))) bad.push(what + 'step');
        } else if (op < 95) {
          // forEach while keys are deleted and added from its callback
          var it = { at: 0 }, w, n = 0;
          m.forEach((val, kk) => {
            w = model.next(it);
            if (!w || !same(w[0], kk) || w[1] !== val) bad.push(what + 'forEach ' + show(kk));
            if (n++ > 40) return;
            var k2 = key();
            if (rnd(2)) { m.set(k2, -n); s.add(k2); model.set(k2, -n); } else { m.delete(k2); s.delete(k2); model.del(k2); }
          });
          if (model.next(it)) bad.push(what + 'forEach end');
        } else if (op < 97 && its.length) {
          // the rest of an iterator, read at once: it ends
          var j = rnd(its.length), it = its[j], rest = [], w;
          while ((w = model.next(it))) rest.push(w);
          var a = rnd(2) ? Array.from(it.m) : [...it.m], b = rnd(2) ? [...it.s] : Array.from(it.s);
          if (a.length !== rest.length || b.length !== rest.length || !rest.every((x, i) => same(a[i][0], x[0]) && a[i][1] === x[1] && same(b[i], x[0]))) bad.push(what + 'rest');
          if (!it.m.next().done || !it.s.next().done) bad.push(what + 'ended');
          its.splice(j, 1);
        } else {
          var live = model.live(), ks = live.map(x => x[0]), forEach = [];
          m.forEach((val, kk) => forEach.push(kk));
          var views = [[...m.keys()], Array.from(s), [...s], Array.from(m, x => x[0]), forEach, Array.from(m.entries()).map(x => x[0])];
          views.forEach((view, j) => { if (view.length !== ks.length || !view.every((x, i) => same(x, ks[i]))) bad.push(what + 'walk ' + j); });
          if (m.size !== ks.length || s.size !== ks.length) bad.push(what + 'size');
          if ([...m.values()].join() !== live.map(x => x[1]).join()) bad.push(what + 'values');
        }
      }
    }
    var direct = new Map([['g7z', 'v']]);
    if (direct.get(grown(7)) !== 'v' || !new Set(['g8z']).has(grown(8))) bad.push('grown in place');
    bad.slice(0, 3).join('; ')
  )js"),
            "");
}

// Array iterators read the array's length and elements as it stands at
// each step: arrays whose elements all lie in place, with holes after
// them that the prototype fills, grown and shrunk and made sparse while
// they are walked, lengths beyond 2^31, subclasses, and objects that are
// only like arrays; values, keys and entries alike.
TEST(QuickJs, ArrayIteratorsReadEachStepAsItStands) {
  const ScriptCase cases[] = {
      {"var a = [1, 2, 3], r = []; for (var v of a) { r.push(v); if (v === 1) a.push(4); if (v === 3) a.length = 3; }"
       "var b = ['x']; b.length = 3; Array.prototype[2] = 'p'; var rb = [...b]; delete Array.prototype[2];"
       "var c = [1, 2, 3, 4], rc = []; for (var v of c) { rc.push(v); if (v === 1) delete c[2];"
       " if (v === 2) Object.defineProperty(c, 3, { get() { return 'g'; } }); }"
       "[r.join(), rb.join('/'), rc.join()].join(' ')",
       "1,2,3 x//p 1,2,,g"},
      {"var big = []; big.length = 2 ** 32 - 1; big[0] = 'z'; var it = big.values(), k = big.keys();"
       "k.next(); k.next(); var e = ['a', 'b'].entries();"
       "class L extends Array {} var l = L.from([5, 6]); l.length = 1;"
       "var like = { length: 2, 0: 'q', 1: 'r', get 2() { return 's'; } };"
       "[it.next().value, it.next().value, it.next().done, k.next().value, JSON.stringify([...e]),"
       " [...l].join(), [...Array.prototype.values.call(like)].join(), like.length = 3,"
       " [...Array.prototype.values.call(like)].join()].join(' ')",
       "z  false 2 [[0,\"a\"],[1,\"b\"]] 5 q,r 3 q,r,s"},
  };
  expect_completions(cases);
}

// The methods of Map, Set, WeakMap and WeakSet that look a key up, and
// size, take their state from a receiver of their own kind only, a
// subclass's instance among them: the other kinds, an object whose
// prototype is Map.prototype, an iterator and primitives throw.
TEST(QuickJs, MapMethodsTakeOnlyReceiversOfTheirOwnKind) {
  Engine e;
  EXPECT_EQ(completion_text(e, R"js(
    (function () {
      var k = {}, kinds = { Map, Set, WeakMap, WeakSet }, out = [];
      var receivers = [new Map([[k, 1]]), new Set([k]), new WeakMap([[k, 2]]), new WeakSet([k]),
                       new (class extends Map {})([[k, 3]]), Object.create(Map.prototype), {}, new Map().keys(),
                       null, undefined, 1, 's'];
      var call = (f, r) => {
        try { var v = f.call(r, k, 9); return v === r ? 'this' : typeof v === 'object' ? 'obj' : String(v); }
        catch (e) { return e.constructor.name; }
      };
      for (var name in kinds) {
        var P = kinds[name].prototype, size = Object.getOwnPropertyDescriptor(P, 'size');
        for (var m of ['get', 'has', 'set', 'add', 'delete', 'has'])
          if (Object.hasOwn(P, m)) out.push(name + '.' + m + ' ' + receivers.map(r => call(P[m], r)).join(' '));
        if (size) out.push(name + '.size ' + receivers.map(r => call(size.get, r)).join(' '));
      }
      return out.join('; ');
    })()
  )js"),
      "Map.get 1 TypeError TypeError TypeError 3 TypeError TypeError TypeError TypeError TypeError TypeError TypeError; "
      "Map.has true TypeError TypeError TypeError true TypeError TypeError TypeError TypeError TypeError TypeError TypeError; "
      "Map.set this TypeError TypeError TypeError this TypeError TypeError TypeError TypeError TypeError TypeError TypeError; "
      "Map.delete true TypeError TypeError TypeError true TypeError TypeError TypeError TypeError TypeError TypeError TypeError; "
      "Map.has false TypeError TypeError TypeError false TypeError TypeError TypeError TypeError TypeError TypeError TypeError; "
      "Map.size 0 TypeError TypeError TypeError 0 TypeError TypeError TypeError TypeError TypeError TypeError TypeError; "
      "Set.has TypeError true TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError; "
      "Set.add TypeError this TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError; "
      "Set.delete TypeError true TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError; "
      "Set.has TypeError false TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError; "
      "Set.size TypeError 0 TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError; "
      "WeakMap.get TypeError TypeError 2 TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError; "
      "WeakMap.has TypeError TypeError true TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError; "
      "WeakMap.set TypeError TypeError this TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError; "
      "WeakMap.delete TypeError TypeError true TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError; "
      "WeakMap.has TypeError TypeError false TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError; "
      "WeakSet.has TypeError TypeError TypeError true TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError; "
      "WeakSet.add TypeError TypeError TypeError this TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError; "
      "WeakSet.delete TypeError TypeError TypeError true TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError; "
      "WeakSet.has TypeError TypeError TypeError false TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError");
}

// Maps and sets made from an array take what its iterator would give
// and close it where it stands when an entry is no object, a weak key
// cannot be held or the adder throws: holes the prototype fills, an
// adder of a subclass that grows the array, and the array's iterator or
// its next patched.
TEST(QuickJs, MapsMadeFromArraysTakeWhatTheirIteratorGives) {
  Engine e;
  EXPECT_EQ(completion_text(e, R"js(
    (function () {
      var AIP = Object.getPrototypeOf([].values()), next = AIP.next, log = '';
      var say = x => { log += x + ';'; };
      var show = c => c instanceof Map ? [...c].map(e => e.join(':')).join() : [...c].join();
      var make = (C, a) => { try { return show(new C(a)); } catch (e) { return e.constructor.name; } };
      AIP.return = function () { say('ret@' + JSON.stringify(next.call(this))); return {}; };
      var o = {}, p = {};
      say(make(Set, [1, 2, 2, , 3]));
      say(make(Map, [[1, 'a'], [2, 'b'], [1, 'c']]));
      say(make(Map, [[1, 'a'], 5, [2, 'b']]));
      say(make(WeakMap, [[o, 1], [1, 2], [p, 3]]));
      say(make(WeakSet, [o, 'x', p]));
      class S extends Set {
        add(v) { say('add ' + v); if (v === 2) this.grow.push(9); if (v === 7) throw new Error('seven'); return super.add(v); }
      }
      var a = [1, 2, 3]; S.prototype.grow = a;
      say(make(S, a));
      say(make(S, [6, 7, 8]));
      Object.defineProperty(Array.prototype, 1, { get() { say('hole'); return 'h'; }, configurable: true });
      say(make(Set, [0, , 2]));
      delete Array.prototype[1];
      var values = Array.prototype[Symbol.iterator];
      Array.prototype[Symbol.iterator] = function () { say('own iterator'); return values.call(this); };
      say(make(Set, [4, 5]));
      Array.prototype[Symbol.iterator] = values;
      AIP.next = function () { var r = next.call(this); if (!r.done) r.value = r.value * 10; return r; };
      say(make(Set, [4, 5]));
      AIP.next = next;
      delete AIP.return;
      var b = [1, 2]; b.length = 4;
      say(make(Set, b));
      return log;
    })()
  )js"),
            std::string() +
            "1,2,,3;" +
            "1:c,2:b;" +
            "ret@{\"value\":[2,\"b\"],\"done\":false};" +
            "TypeError;" +
            "ret@{\"value\":[{},3],\"done\":false};" +
            "TypeError;" +
            "ret@{\"value\":{},\"done\":false};" +
            "TypeError;" +
            "add 1;" +
            "add 2;" +
            "add 3;" +
            "add 9;" +
            "1,2,3,9;" +
            "add 6;" +
            "add 7;" +
            "ret@{\"value\":8,\"done\":false};" +
            "Error;" +
            "hole;" +
            "0,h,2;" +
            "own iterator;" +
            "4,5;" +
            "40,50;" +
            "1,2,;");
}

// A for-of loop or an array pattern walks an array whose iterator is the
// engine's own in place, without making the iterator. What it reads and
// when, and the return method it calls when it is left early (one a
// prototype of the iterator gets or loses during the walk, called on an
// iterator standing where the walk stands), are what walking the same
// arrays through their iterator gives, and what the language gives (the
// hash of the logs): seeded arrays (holes, getters, other lengths) under
// seeded patterns (elisions, defaults, rest, nested, parameters,
// assignment targets) and loops that change the array, its prototype and
// the iterator's next and prototypes, left by break, return and throw,
// nested; then an async function and a generator, whose yield* takes the
// iterator as it is, and steps and closes that throw.
TEST(QuickJs, ArrayWalksInPlaceDoWhatTheirIteratorWould) {
  Engine e;
  const std::string src = R"js(
    var AP = Array.prototype, AIP = Object.getPrototypeOf([].values()), IP = Object.getPrototypeOf(AIP);
    var values = AP[Symbol.iterator], next = AIP.next;
    function walks(seed) {
      var log = [];
      var rnd = n => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; };
      var text = x => typeof x === 'symbol' ? 'sym' : Array.isArray(x) ? '[' + x.join('/') + ']' : String(x);
      var say = (...v) => log.push(v.map(text).join(':'));
      var holder = [IP, AIP, Object.prototype];
      function arrayOf() {
        var n = rnd(6), a = [];
        for (var i = 0; i < n; i++) a.push(rnd(5) === 0 ? [i, -i] : rnd(7) === 0 ? undefined : i * 10);
        switch (rnd(6)) {
          case 0: if (n > 1) delete a[rnd(n)]; break;
          case 1: a.length = n + rnd(3); break;
          case 2: a.extra = 'e'; break;
          case 3:
            if (n) Object.defineProperty(a, rnd(n), { get() { say('get'); return 'g'; }, configurable: true });
            break;
        }
        return a;
      }
      // changes made to the array or to the iterator's prototypes while it is walked
      function change(a, where) {
        switch (rnd(12)) {
          case 0: a.push('p' + where); break;
          case 1: a.pop(); break;
          case 2: a.length = rnd(4); break;
          case 3: delete a[rnd(4)]; break;
          case 4: a.unshift('u'); break;
          case 5: {
            var o = holder[rnd(3)];
            o.return = function () {
              say('return', Object.getPrototypeOf(this) === AIP, JSON.stringify(next.call(this)));
              delete o.return;
              return {};
            };
            break;
          }
          case 6: {
            var o = holder[rnd(3)];
            Object.defineProperty(o, 'return',
                                  { get() { say('return getter'); delete o.return; }, configurable: true });
            break;
          }
          case 7: AP[1] = 'proto'; break;
          case 8: delete AP[1]; break;
          case 9: AIP.next = function () { say('patched next'); return next.call(this); }; break;
        }
      }
      function patterns(a) {
        switch (rnd(7)) {
          case 0: { const [x, y] = a; say('xy', x, y); break; }
          case 1: { const [x, , y = 'd', ...r] = a; say('rest', x, y, r); break; }
          case 2: { let x, y; [x, [y] = ['dy']] = a; say('nested', x, y); break; }
          case 3: { const f = ([p, q] = [], ...more) => [p, q, more.length]; say('param', f(a, a)); break; }
          case 4: { var o = {}; [o.a, o['b'], ...o.c] = a; say('targets', o.a, o.b, o.c); break; }
          case 5: { const [x = (change(a, 'default'), 'dx'), y] = a; say('default', x, y); break; }
          case 6: { const [] = a; say('empty'); break; }
        }
      }
      function loop(a) {
        var stop = rnd(6), k = 0;
        for (const v of a) {
          say('v', v);
          change(a, k);
          if (k === stop) {
            switch (rnd(4)) {
              case 0: return 'returned';
              case 1: throw new Error('thrown');
              case 2: break;
              case 3: for (const w of a) { say('inner', w); if (rnd(2)) break; } break;
            }
          }
          if (++k > 12) break;
        }
        return 'ended';
      }
      for (var step = 0; step < 300; step++) {
        var a = arrayOf();
        try {
          if (rnd(2)) patterns(a); else say('loop', loop(a));
        } catch (e) { say('caught', e.message === 'thrown' ? 'thrown' : e.name); }
        delete AP[1];
        AIP.next = next;
        for (var o of holder) delete o.return;
      }
      return log.join(' ');
    }
    // The same walks through the array iterator itself: an iterator method of
    // the array's prototype that is not the engine's own, giving the same
    // iterator.
    function through(seed) {
      AP[Symbol.iterator] = function () { return values.call(this); };
      try { return walks(seed); } finally { AP[Symbol.iterator] = values; }
    }
    var differ = [], h = 2166136261;
    for (var seed = 1; seed <= 40; seed++) {
      var w = walks(seed);
      if (w !== through(seed)) differ.push(seed);
      for (var i = 0; i < w.length; i++) h = Math.imul(h ^ w.charCodeAt(i), 16777619);
    }
    'differ [' + differ.join() + '] hash ' + (h >>> 0).toString(16)
)js";
  EXPECT_EQ(completion_text(e, src.c_str()), "differ [] hash d905a7cb");
  const std::string async_src = R"js(
    var log = [], next = Object.getPrototypeOf([].values()).next;
    async function f(a) {
      for (const v of a) {
        await null;
        log.push(v);
        if (v === 2) {
          Object.prototype.return = function () { log.push('ret' + next.call(this).value); return {}; };
          break;
        }
      }
      delete Object.prototype.return;
      try {
        for (const [x, y] of [[1, 2], [3, 4]]) { await null; log.push(x + y); if (x === 3) throw 'stop'; }
      } catch (e) { log.push(e); }
    }
    function* g(a) { yield* a; for (const [x, y] of a) yield x * y; const [p, ...q] = a; yield q.length; }
    f([1, 2, 3]).then(() => { log.push([...g([[1, 2], [3, 4]])].join('/')); globalThis.out = log.join(); });
)js";
  Engine a;
  EXPECT_EQ(outcome(a, async_src, JS_EVAL_TYPE_MODULE), "1,2,ret3,3,7,stop,1,2/3,4/2/12/1");
  // a step that throws leaves the iterator open; a return that throws, is
  // a throwing getter or gives no object fails a close by break or by the
  // end of a pattern, and loses to the exception that closes a loop
  const char* throws = R"js(
    (function () {
      var AIP = Object.getPrototypeOf([].values()), log = '';
      AIP.return = function () { (log += 'ret' + ','); return {}; };
      var a = [1, , 3];
      Object.defineProperty(Array.prototype, 1, { get() { throw new Error('hole'); }, configurable: true });
      try { const [x, y] = a; } catch (e) { (log += e.message + ','); }
      try { for (const v of a) (log += v + ','); } catch (e) { (log += e.message + ','); }
      delete Array.prototype[1];
      try { for (const v of [1, 2]) throw new Error('body'); } catch (e) { (log += e.message + ','); }
      AIP.return = function () { throw new Error('in return'); };
      try { for (const v of [1, 2]) break; } catch (e) { (log += e.message + ','); }
      try { for (const v of [1, 2]) throw new Error('first'); } catch (e) { (log += e.message + ','); }
      Object.defineProperty(AIP, 'return', { get() { throw new Error('getter'); }, configurable: true });
      try { const [p] = [1, 2]; } catch (e) { (log += e.message + ','); }
      Object.defineProperty(AIP, 'return', { value: function () { return 5; }, configurable: true, writable: true });
      try { const [p] = [1, 2]; } catch (e) { (log += e.constructor.name + ','); }
      try { for (const v of [1, 2]) throw new Error('kept'); } catch (e) { (log += e.message + ','); }
      delete AIP.return;
      return log;
    })()
  )js";
  EXPECT_EQ(completion_text(a, throws), "hole,1,hole,ret,body,in return,first,getter,TypeError,kept,");
  // an exception after the walk has ended (a default, the code after a
  // rest element) closes nothing, whatever return the prototypes have
  EXPECT_EQ(completion_text(a, R"js(
    (function () {
      var log = '';
      Object.prototype.return = function () { log += 'ret,'; return {}; };
      try { const [a, b = (() => { throw new Error('late'); })()] = [1]; } catch (e) { log += e.message + ','; }
      try { const [a, ...b] = [1, 2]; (() => { throw new Error('after'); })(); } catch (e) { log += e.message + ','; }
      try { for (const [a, b = (() => { throw new Error('inner'); })()] of [[1]]) log += a; } catch (e) { log += e.message + ','; }
      delete Object.prototype.return;
      return log;
    })()
  )js"),
            "late,after,ret,inner,");
}

// The Iterator helpers and their consumers step what they walk without the
// general calls where nothing differs: a next of the engine's own is
// called in place, a result's done and value are read where the last
// result had them, and flatMap walks an array its own iterator would walk
// without making that iterator. Each case changes what those shortcuts
// lean on: a patched next (before and after the helper read it), results
// of changing layouts, getters and proxies, an array's iterator patched or
// read through a getter, closing in the middle of an array's walk (where
// return is looked up on an array iterator in the state reached), and a
// helper stepped from inside its own callback.
TEST(QuickJs, IteratorHelpersStepWhatTheyWalkAsItsNextWould) {
  const ScriptCase cases[] = {
      {R"(var AIP = Object.getPrototypeOf([].values()), next = AIP.next, log = [];
          try {
            AIP.next = function () { log.push('n'); return next.call(this); };
            var a = [1, 2].values().map(x => x * 10).toArray().join();
            AIP.next = next;
            var h = [1, 2, 3].values().map(x => x + 1);
            AIP.next = function () { log.push('late'); return { value: 0, done: true }; };
            var b = h.toArray().join(), c = [5, 6].values().reduce((s, x) => s + x, 0);
          } finally { AIP.next = next; }
          [a, b, c, log.join('')].join(' '))",
       "10,20 2,3,4 0 nnnlate"},
      {R"(var log = [], i = 0, steps = [
            () => ({ value: 1, done: false }),
            () => ({ done: false, value: 2 }),
            () => { var r = { value: 3, done: false, x: 1 }; delete r.value; r.value = 33; return r; },
            () => Object.create({ done: false }, { value: { value: 4, enumerable: true } }),
            () => ({ get done() { log.push('d'); return 0; }, get value() { log.push('v'); return 5; } }),
            () => { var r = { value: 6, done: false };
                    Object.defineProperty(r, 'done', { get() { log.push('g'); return ''; } }); return r; },
            () => new Proxy({ value: 7, done: false }, { get(t, k) { log.push(String(k)); return t[k]; } }),
            () => ({ value: 8, done: false }),
            () => ({ value: 9, done: 1 }),
          ];
          [Iterator.from({ next() { return steps[i++](); } }).map(x => x).toArray().join(), log.join('')].join(' '))",
       "1,2,33,4,5,6,7,8 dvgdonevalue"},
      {R"(var log = [], n = 0;
          var res = (v, d) => ({ get value() { log.push('v' + v); return v; }, get done() { log.push('d' + v); return d; } });
          var it = { next() { n++; return res(n, n >= 3); } };
          var r1 = Iterator.from(it).drop(1).toArray().join();
          n = 0;
          [r1, Iterator.from(it).some(x => x === 1), log.join('.')].join(' '))",
       "2 true d1.d2.v2.d3.d1.v1"},
      {R"(var AP = Array.prototype, AIP = Object.getPrototypeOf([].values());
          var values = AP[Symbol.iterator], next = AIP.next, out = [];
          try {
            out.push([1, 2].values().flatMap(x => [x, x * 10]).toArray().join());
            var inner = [1, 2];
            out.push([0].values().flatMap(() => inner)
                .map(x => { if (x === 1) inner.push(3); if (x === 3) inner.length = 3; return x; }).toArray().join());
            var own = [1, 2];
            own[Symbol.iterator] = function* () { yield 'own'; };
            class Sub extends Array { *[Symbol.iterator]() { yield 'sub'; } }
            var holey = [1, , 3];
            Object.defineProperty(holey, 1, { get() { return 'got'; } });
            out.push([own, Sub.of(1), holey].values().flatMap(x => x).toArray().join());
            AP[Symbol.iterator] = function () { return values.call(['p']); };
            out.push([1].values().flatMap(x => [x]).toArray().join());
            Object.defineProperty(AP, Symbol.iterator, { get() { out.push('getter'); return values; }, configurable: true });
            out.push([1].values().flatMap(x => [x, 2]).toArray().join());
            Object.defineProperty(AP, Symbol.iterator, { value: values, writable: true, configurable: true });
            AIP.next = function () { var r = next.call(this); if (!r.done) r.value += '!'; return r; };
            out.push([1].values().flatMap(x => [x, 2]).toArray().join());
            AIP.next = next;
            Object.defineProperty(AIP, 'next', { get() { out.push('next getter'); return next; }, configurable: true });
            out.push([7].values().flatMap(x => [x]).toArray().join());
          } finally {
            Object.defineProperty(AP, Symbol.iterator, { value: values, writable: true, configurable: true });
            Object.defineProperty(AIP, 'next', { value: next, writable: true, configurable: true });
          }
          out.join(' '))",
       "1,10,2,20 1,2,3 own,sub,1,got,3 p getter 1,2 1!!,2! next getter next getter 7"},
      {R"(var AIP = Object.getPrototypeOf([].values()), IP = Object.getPrototypeOf(AIP), out = [];
          try {
            IP.return = function () {
              out.push(Object.prototype.toString.call(this), Object.getPrototypeOf(this) === AIP,
                       JSON.stringify(this.next()), JSON.stringify(this.next()));
              return {};
            };
            var h = [0].values().flatMap(() => ['a', 'b', 'c']);
            out.push(h.next().value);
            h.return();
            out.push(JSON.stringify(h.next()));
            out.push([0].values().flatMap(() => ['a', 'b']).take(1).toArray().join());
            out.push([0, 1].values().flatMap(x => [x, 'z']).find(v => v === 'z'));
            delete IP.return;
            Object.defineProperty(AIP, 'return', { get() { out.push('get return'); }, configurable: true });
            out.push([0].values().flatMap(() => [1, 2]).some(v => v === 1));
            delete AIP.return;
            AIP.return = function () { throw 'closing'; };
            try { [0].values().flatMap(() => [1, 2]).every(v => false); } catch (e) { out.push('caught ' + e); }
            try { [0].values().flatMap(() => [1, 2]).forEach(v => { throw 'cb'; }); } catch (e) { out.push('caught ' + e); }
          } finally { delete IP.return; delete AIP.return; }
          out.join(' '))",
       "a [object Array Iterator] true {\"value\":\"b\",\"done\":false} {\"value\":\"c\",\"done\":false} "
       "[object Array Iterator] true {\"done\":true} {\"done\":true} {\"done\":true} "
       "[object Array Iterator] true {\"value\":\"b\",\"done\":false} {\"done\":true} "
       "[object Array Iterator] true {\"done\":true} {\"done\":true} a "
       "[object Array Iterator] true {\"done\":true} {\"done\":true} "
       "[object Array Iterator] true {\"value\":1,\"done\":false} {\"done\":true} z "
       "get return get return true caught closing caught cb"},
      {R"(var inner = [1, 2, 3].values().map(x => x), got = [], outer;
          outer = inner.map(x => {
            if (x === 1) got.push(inner.next().value);
            try { outer.next(); } catch (e) { got.push(e.constructor.name); }
            return x;
          });
          var r1 = outer.toArray().join() + ' ' + got.join();
          var h = Iterator.from({ next() { return { value: 1, done: false }; } }).take(2);
          var r2 = [h.next().value, h.next().value, h.next().done].join();
          var r3 = (function* () { yield 1; yield* [2, 3]; return 4; })().map(x => x * 2).toArray().join();
          var r4 = 'a\u{1F600}b'[Symbol.iterator]().map(c => c.length).toArray().join();
          [r1, r2, r3, r4].join(' '))",
       "1,3 2,TypeError,TypeError 1,1,true 2,4,6 1,2,1"},
      {R"(var out = [], AIP = Object.getPrototypeOf([].values());
          var tries = [
            () => { var it = [1, 2].values(); it.next = new Map([[1, 1]]).keys().next; return it; },
            () => { var it = new Map([[1, 1]]).keys(); it.next = AIP.next; return it; },
            () => { var it = 'ab'[Symbol.iterator](); it.next = AIP.next; return it; },
            () => { var it = [1, 2].values(); it.next = (function* () {})().next; return it; },
          ];
          for (var t of tries) {
            try { out.push(t().map(x => x).toArray().join()); } catch (e) { out.push(e.constructor.name); }
            try { out.push(t().reduce((a, x) => a + x, 0)); } catch (e) { out.push(e.constructor.name); }
          }
          var bytes = new Uint8Array([7, 8]), h = bytes.values().map(x => x * 2), first = h.next().value;
          bytes.buffer.transfer();
          try { h.next(); out.push('no'); } catch (e) { out.push(first, e.constructor.name); }
          var grown = [1], g = grown.values().filter(x => { if (grown.length < 4) grown.push(x + 1); return true; });
          out.push(g.toArray().join(), [5, 6].keys().filter(k => k).toArray().join(),
                   ['a'].entries().map(e => e.join(':')).toArray().join(), [, 'b'].values().toArray().join('|'));
          out.join(' '))",
       "TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError 14 TypeError 1,2,3,4 1 0:a |b"},
  };
  expect_completions(cases);
}

// The result object of a script's next that nothing else holds is read
// and freed at once by the helpers; what it reads must be what the lookups
// find, whichever order the two properties were made in and whatever they
// hold, and a result the script still holds, with more properties, or
// with a weak reference to it, keeps all it has.
TEST(QuickJs, IteratorResultsNothingElseHoldsAreReadAsTheyStand) {
  const ScriptCase cases[] = {
      {R"(var r = { value: 0, done: false }, kept = [], n = 0;
          var a = Iterator.from({ next() { if (r.value < 4) r.value++; else r.done = true; return r; } }).toArray();
          var b = Iterator.from({ next() { var k = { value: 'v' + n, done: n++ > 3 }; kept.push(k); return k; } })
              .map(v => v + '!').toArray();
          [a.join(), r.value, r.done, b.join(), kept.map(k => k.value + ':' + k.done).join()].join(' '))",
       "1,2,3,4 4 true v0!,v1!,v2!,v3! v0:false,v1:false,v2:false,v3:false,v4:true"},
      {R"(var o = {}, vals = ['s' + 1, o, 2.5, -0, [3], Symbol.iterator, 10n, null, undefined, 'last'], i = 0;
          var it = { next() {
            if (i >= vals.length) return { value: 'end', done: true };
            var v = vals[i];
            return i++ % 3 ? { done: false, value: v } : { value: v, done: false };
          } };
          var got = Iterator.from(it).toArray();
          [got.length, got[1] === o, Object.is(got[3], -0), got.map(v => typeof v).join()].join(' '))",
       "10 true true string,object,number,number,object,symbol,bigint,object,undefined,string"},
      {R"(var dones = [0, '', NaN, null, undefined, -0, 0n, 'x'], i = 0;
          var a = Iterator.from({ next() { return { value: i, done: dones[i++] }; } }).toArray().join();
          var ends = [1, 'yes', {}, [], Symbol(), 1n, -1, Infinity], out = [];
          for (var e of ends) {
            var k = 0;
            out.push(Iterator.from({ next() { return k < 2 ? { value: k++, done: false } : { value: 'no', done: e }; } })
                .reduce((s, v) => s + v, 10));
          }
          [a, out.join()].join(' '))",
       "0,1,2,3,4,5,6 11,11,11,11,11,11,11,11"},
      {R"(var i = 0, kinds = [
            () => ({ value: 1, done: false }),
            () => ({ value: 2, done: false, extra: 'e' }),
            () => ({ value: 3, done: false }),
            () => { var r = { done: false }; r.value = 4; return r; },
            () => ({ value: 5, done: false }),
            () => { var r = { value: 0, done: false }; Object.defineProperty(r, 'value', { get() { return 6; } }); return r; },
            () => ({ value: 7, done: false }),
            () => Object.freeze({ value: 8, done: false }),
            () => ({ value: 9, done: false }),
            () => ({ value: 10, done: true }),
          ];
          var it = { next() { return kinds[i++](); } };
          [Iterator.from(it).filter(v => v !== 5).toArray().join(), i].join(' '))",
       "1,2,3,4,6,7,8,9 10"},
  };
  expect_completions(cases);
}

// What a result object freed at once still held is freed with it: values
// a drop skips, the last result's value, a property besides the two, when
// the helpers let go of them; and a result with a weak reference to it is
// left for the collector to tell its registry about.
TEST(QuickJs, IteratorResultsFreedAtOnceLetGoOfWhatTheyHeld) {
  Engine e;
  ASSERT_TRUE(add_counted(e));
  ASSERT_TRUE(run(e, R"(var i = 0, seen = [];
      Iterator.from({ next() {
        var k = i++;
        if (k >= 5) return { value: make(), done: 'yes' + k };
        return k % 2 ? { value: make(), done: false, extra: make() } : { value: make(), done: false };
      } }).drop(3).forEach(v => { seen.push(typeof v); });
      if (seen.join() !== 'object,object') throw new Error(seen.join());)"));
  EXPECT_EQ(finalized, 8);
  ASSERT_TRUE(run(e, R"(var cleaned = [], registry = new FinalizationRegistry(v => { cleaned.push(v); }), j = 0;
      globalThis.sum = Iterator.from({ next() {
        var r = j < 4 ? { value: j, done: false } : { value: undefined, done: true };
        registry.register(r, 'r' + j++);
        return r;
      } }).reduce((s, v) => s + v, 0);)"));
  JS_RunGC(e.rt);
  JSContext* job_ctx;
  while (JS_ExecutePendingJob(e.rt, &job_ctx) > 0) {
  }
  EXPECT_EQ(completion_text(e, "sum + ' ' + cleaned.sort().join()"), "6 r0,r1,r2,r3,r4");
}

// Arrays, exec's results and regular expressions freed keep their blocks
// for the next objects made, as ordinary objects do: what they held is let
// go of at once, and what is made from their blocks is fresh. Seeded
// batches of arrays holding counted objects and one another, with named
// properties of their own (other numbers of slots), results and
// expressions holding counted objects, are dropped together; the objects,
// arrays, results and expressions made after each batch are checked.
TEST(QuickJs, ArraysAndRegExpsFreedLetGoOfWhatTheyHeldAndLeaveFreshBlocks) {
  Engine e;
  ASSERT_TRUE(add_counted(e));
  const std::string got = completion_text(e, R"js(
    var seed = 5, made = 0, bad = [], batch, x;
    var rnd = n => {
      seed = (seed + 0x6d2b79f5) | 0;
      var z = Math.imul(seed ^ (seed >>> 15), seed | 1);
      z ^= z + Math.imul(z ^ (z >>> 7), z | 61);
      return ((z ^ (z >>> 14)) >>> 0) % n;
    };
    var counted = () => { made++; return make(); };
    var want = '0,true,false,[],true,0,[1,2],d,2,/c(d)/y,,["xy","y"],1,axy,u,v,w,false';
    for (var k = 0; k < 2000; k++) {
      batch = [];
      for (var i = 1 + rnd(8); i > 0; i--) {
        var r = rnd(5);
        if (r === 0) x = [counted(), batch[rnd(batch.length + 1)], 'e' + k];
        else if (r === 1) { x = /a(b)?/g; x.held = counted(); }
        else if (r === 2) { x = /(a)(b)?/.exec('zab'); x.held = [counted(), batch[0]]; }
        else if (r === 3) { x = []; for (var j = rnd(7); j > 0; j--) x['p' + j] = counted(); }
        else x = { h: counted(), a: [counted()] };
        batch.push(x);
      }
      batch = x = null;
      var o = {}, a = [], a2 = [1, 2], re = new RegExp('c(d)', 'y'), m = /x(y)/.exec('axy'), o3 = { u: 1, v: 2, w: 3 };
      var got = [Object.keys(o).length, Object.getPrototypeOf(o) === Object.prototype, Array.isArray(o),
        JSON.stringify(a), Array.isArray(a), Object.keys(a).length, JSON.stringify(a2), re.exec('cd')[1],
        re.lastIndex, String(re), Object.keys(re).join(), JSON.stringify(m), m.index, m.input,
        Object.keys(o3).join(), o3 instanceof RegExp].join();
      if (got !== want) bad.push(k + ': ' + got);
    }
    bad.slice(0, 2).join('\n') + ' ' + made)js");
  EXPECT_EQ(got, " " + std::to_string(finalized));
}

// Closures made until memory runs out, after a seeded amount of it is
// taken, fail at each of their allocations in turn (the function, the
// table of what it captures, in the function's block or apart for ten
// variables, a reference to a variable, the name its binding gives it) with
// the out-of-memory error, and leave nothing behind: once everything is
// let go of and collected, the runtime holds as many blocks as before.
TEST(QuickJs, ClosuresMadeUntilMemoryRunsOutLeaveNothingBehind) {
  Engine e;
  const char* src = R"js(
    globalThis.fill = pad => {
      var keep = [], s = 'x'.repeat(pad);
      function mk(a, b) {
        let c = a + b, d = c + 1, e = d + 1, f = e + 1, g = f + 1, h = g + 1, j = h + 1, k = j + 1;
        const named = () => a + k;
        return [() => a + c, function () { return b; }, x => x + a + b + c, named,
          () => a + b + c + d + e + f + g + h + j + k, () => 1];
      }
      try { for (var i = 0; ; i++) keep.push(mk(i, s)); } catch (err) { keep = s = null; return String(err); }
    };
  )js";
  ASSERT_TRUE(run(e, src));
  auto blocks = [&] {
    JS_RunGC(e.rt);
    JSMemoryUsage use;
    JS_ComputeMemoryUsage(e.rt, &use);
    return use.malloc_count;
  };
  auto fill = [&](int64_t limit, int pad) {
    JS_SetMemoryLimit(e.rt, limit);
    std::string text = completion_text(e, ("fill(" + std::to_string(pad) + ")").c_str());
    JS_SetMemoryLimit(e.rt, 0);
    return text;
  };
  JSMemoryUsage start;
  JS_ComputeMemoryUsage(e.rt, &start);
  ASSERT_EQ(fill(start.malloc_size + (1 << 20), 0), "InternalError: out of memory");
  const int64_t before = blocks();
  std::mt19937 rng(17);
  for (int step = 0; step < 60; ++step) {
    const int pad = static_cast<int>(rng() % 4096);
    EXPECT_EQ(fill(start.malloc_size + (256 << 10) + rng() % 4096, pad), "InternalError: out of memory") << step;
    EXPECT_EQ(blocks(), before) << step;
  }
}

// Closures of every kind (arrows, functions, methods, getters, async
// functions, generators, classes), made by seeded makers capturing their
// parameters, their locals, a var and the bindings of each loop iteration,
// answer as a model of those variables says when called in the frame,
// after it returned and after other closures of the same frame wrote the
// variables; some are kept and called again after the others are dropped
// (node gives the same answers).
TEST(QuickJs, ClosuresSeeTheVariablesTheirFramesLeaveThem) {
  Engine e;
  ASSERT_TRUE(run(e, R"js(
    var seed = 7, bad = [], later = [], x;
    var rnd = n => {
      seed = (seed + 0x6d2b79f5) | 0;
      var z = Math.imul(seed ^ (seed >>> 15), seed | 1);
      z ^= z + Math.imul(z ^ (z >>> 7), z | 61);
      return ((z ^ (z >>> 14)) >>> 0) % n;
    };
    // what a closure of each kind is made from and how it is called
    var kinds = {
      arrow: [e => '(x) => ' + e, f => f(7)],
      fn: [e => 'function (x) { return ' + e + '; }', f => f(7)],
      method: [e => '({ m(x) { return ' + e + '; } }).m', f => f(7)],
      getter: [e => 'Object.getOwnPropertyDescriptor({ get g() { var x = 7; return ' + e + '; } }, "g").get', f => f()],
      async: [e => 'async (x) => ' + e, f => f(7)],
      gen: [e => 'function* (x) { yield ' + e + '; }', f => f(7).next().value],
      cls: [e => 'class { constructor(x) { this.v = ' + e + '; } }', f => new f(7).v],
    };
    var names = Object.keys(kinds), vars = ['p0', 'p1', 'l0', 'l1', 'v0', 'i', 'c'];
    // the values of the variables, as the maker's steps leave them
    var model = (p0, p1, i, bumps) => ({ p0: p0, p1: p1 + 1000 * bumps, l0: p0 + 1 + 10 * bumps,
      l1: p1 * 2, v0: p0 - p1 + 100 * bumps, i: i, c: 3 * i });
    var value = (caps, m) => caps.reduce((s, [n, w]) => s + w * m[n], 7);
    for (var k = 0; k < 300; k++) {
      var kind = names[rnd(names.length)], caps = [];
      for (var j = rnd(4); j > 0; j--) caps.push([vars[rnd(vars.length)], 1 + rnd(9)]);
      var e = caps.map(([n, w]) => n + ' * ' + w).join(' + ') + (caps.length ? ' + x' : 'x');
      var src = '(function maker(p0, p1) { let l0 = p0 + 1, l1 = p1 * 2; var v0 = p0 - p1; var made = [];' +
        ' for (let i = 0; i < 3; i++) { const c = 3 * i; made.push(' + kinds[kind][0](e) + '); }' +
        ' var during = made.map(call);' +
        ' return { made, during, bump() { l0 += 10; v0 += 100; p1 += 1000; } }; })';
      var maker = (0, eval)(src), call = kinds[kind][1];
      globalThis.call = call;
      for (var t = 0; t < 4; t++) {
        var p0 = rnd(50), p1 = rnd(50) - 25, r = maker(p0, p1);
        var check = (got, i, bumps, when) => {
          var want = value(caps, model(p0, p1, i, bumps));
          var show = v => kind === 'async' ? v.then(w => { if (w !== want) bad.push(src + ' ' + when + ' ' + w + ' ' + want); }) :
            v !== want && bad.push(src + ' ' + when + ' ' + v + ' ' + want);
          show(got);
        };
        r.during.forEach((v, i) => check(v, i, 0, 'during'));
        r.bump();
        r.made.forEach((f, i) => check(call(f), i, 1, 'after'));
        if (t & 1) later.push([r, p0, p1, kind, caps, src]);
      }
    }
    // kept closures still see their frames' variables, bumped once more
    later.forEach(([r, p0, p1, kind, caps, src]) => {
      r.bump();
      r.made.forEach((f, i) => {
        var got = kinds[kind][1](f), want = value(caps, model(p0, p1, i, 2));
        if (kind === 'async') got.then(w => { if (w !== want) bad.push(src + ' kept ' + w); });
        else if (got !== want) bad.push(src + ' kept ' + got + ' ' + want);
      });
    });
    later = null;
  )js"));
  JSContext* job_ctx;
  while (JS_ExecutePendingJob(e.rt, &job_ctx) > 0) {
  }
  EXPECT_EQ(completion_text(e, "bad.slice(0, 3).join('\\n') + ' ' + bad.length"), " 0");
}

// Functions of every kind capturing seeded sets of up to twelve variables
// (their table of references in the function's block up to eight, apart
// beyond), named by their binding or not, then given up to thirteen
// properties of their own (their values leaving the function's block), a
// name deleted or redefined, their prototype made, some held weakly or
// registered, answer as a model of the variables says before and after
// another closure of their frame writes them, and again after later
// batches were made and dropped; their own properties stay in order with
// their attributes. Two identical rounds leave the runtime with as many
// blocks after a collection, and every target held weakly (in a third) is
// reported.
TEST(QuickJs, FunctionsHoldingWhatTheyCaptureInTheirBlockSeeItThroughEveryChange) {
  Engine e;
  ASSERT_TRUE(run(e, R"js(
    var bad = [], cleaned = [], refs = [], registered = 0;
    var registry = new FinalizationRegistry(v => { cleaned.push(v); });
    var kinds = [
      ['arrow', b => '(x) => ' + b, f => f(7), ['length', 'name']],
      ['function', b => 'function (x) { return ' + b + '; }', f => f(7), ['length', 'name', 'prototype']],
      ['method', b => '({ m(x) { return ' + b + '; } }).m', f => f(7), ['length', 'name']],
      ['class', b => 'class { constructor(x) { this.v = ' + b + '; } }', f => new f(7).v, ['length', 'name', 'prototype']],
      ['async', b => 'async (x) => ' + b, f => 0, ['length', 'name']],
    ];
    var bumps = [[0, 100], [5, 1000], [11, 7]];
    var model = (p, j, n) => p + j + n * bumps.reduce((s, [k, w]) => s + (k === j ? w : 0), 0);
    globalThis.round = (seed, weak) => {
      var rnd = n => {
        seed = (seed + 0x6d2b79f5) | 0;
        var z = Math.imul(seed ^ (seed >>> 15), seed | 1);
        z ^= z + Math.imul(z ^ (z >>> 7), z | 61);
        return ((z ^ (z >>> 14)) >>> 0) % n;
      };
      var kept = [];
      var check = (r, n, when) => {
        var want = 7 + r.caps.reduce((s, [j, w]) => s + w * model(r.p, j, n), 0), got = r.kind[2](r.f);
        if (r.kind[0] !== 'async' && got !== want) bad.push(r.src + ' ' + when + ' ' + got + ' ' + want);
      };
      var describe = r => {
        var names = Object.getOwnPropertyNames(r.f).join(), d = Object.getOwnPropertyDescriptor(r.f, 'name');
        return names + ' ' + (d ? [d.value, d.writable, d.enumerable, d.configurable].join() : '-');
      };
      for (var k = 0; k < 400; k++) {
        var batch = [];
        for (var i = 1 + rnd(5); i > 0; i--) {
          var kind = kinds[rnd(kinds.length)], caps = [];
          for (var c = rnd(13); c > 0; c--) caps.push([rnd(12), 1 + rnd(9)]);
          var body = caps.map(([j, w]) => 'v' + j + ' * ' + w).join(' + ') + (caps.length ? ' + x' : 'x');
          var named = rnd(2) === 0;
          var src = '(function maker(p) { let v0 = p, v1 = p + 1, v2 = p + 2, v3 = p + 3, v4 = p + 4, v5 = p + 5;' +
            ' var v6 = p + 6, v7 = p + 7, v8 = p + 8, v9 = p + 9, v10 = p + 10, v11 = p + 11;' +
            (named ? ' const made = ' : ' const made = (0, ') + kind[1](body) + (named ? ';' : ');') +
            ' return [made, () => { v0 += 100; v5 += 1000; v11 += 7; }]; })';
          var p = rnd(100), [f, bump] = (0, eval)(src)(p), r = { f, bump, p, caps, kind, src };
          var own = kind[3].slice(), name = kind[0] === 'method' ? 'm' : named ? 'made' : '';
          var extra = rnd(14);
          for (var j = 0; j < extra; j++) { f['e' + j] = j; own.push('e' + j); }
          var change = rnd(6);
          if (change === 0) { delete f.name; own.splice(own.indexOf('name'), 1); }
          else if (change === 1) { Object.defineProperty(f, 'name', { value: 'n' + k, writable: true }); name = 'n' + k; }
          if (rnd(4) === 0 && f.prototype) f.prototype.at = k;
          if (weak && rnd(30) === 0) { registry.register(f, 'f' + k); registered++; }
          if (weak && rnd(30) === 0) refs.push(new WeakRef(f));
          var want = own.join() + ' ' + (change === 0 ? '-' : [name, change === 1, false, true].join());
          if (describe(r) !== want) bad.push(src + ' ' + describe(r) + ' != ' + want);
          for (var j = 0; j < extra; j++) if (f['e' + j] !== j) bad.push(src + ' e' + j);
          check(r, 0, 'made');
          bump();
          check(r, 1, 'bumped');
          (rnd(3) === 0 ? kept : batch).push(r);
        }
        batch = f = bump = r = null;
        if (kept.length > 6) {
          var old = kept.splice(rnd(kept.length), 1)[0];
          check(old, 1, 'kept');
          old.bump();
          check(old, 2, 'kept and bumped');
        }
      }
      kept.forEach(r => check(r, 1, 'left'));
      kept = null;
    };
  )js"));
  auto blocks = [&] {
    JS_RunGC(e.rt);
    JSMemoryUsage use;
    JS_ComputeMemoryUsage(e.rt, &use);
    return use.malloc_count;
  };
  ASSERT_TRUE(run(e, "round(9, false)"));
  const int64_t after_first = blocks();
  ASSERT_TRUE(run(e, "round(9, false)"));
  EXPECT_EQ(blocks(), after_first);
  ASSERT_TRUE(run(e, "round(21, true)"));
  EXPECT_EQ(completion_text(e, "bad.slice(0, 3).join('\\n') + ' ' + bad.length"), " 0");
  for (int pass = 0; pass < 2; ++pass) {
    JS_RunGC(e.rt);
    JSContext* job_ctx;
    while (JS_ExecutePendingJob(e.rt, &job_ctx) > 0) {
    }
  }
  EXPECT_EQ(completion_text(e, "[registered > 0, cleaned.length === registered, refs.length > 0,"
                               " refs.every(r => r.deref() === undefined)].join()"),
            "true,true,true,true");
}

// The name a binding or a property gives an anonymous function as it is
// made, whatever kind and however it is bound, with the attributes and the
// order of properties it gets; a function named by its own expression, or
// a class, keeps its own.
TEST(QuickJs, FunctionsNamedByTheirBindingAreNamedAsTheLanguageSays) {
  const ScriptCase cases[] = {
      {"const f = () => 1; f.name", "f"},
      {"let g = function () {}; g.name", "g"},
      {"var h; h = () => 0; h.name", "h"},
      {"const k = function named() {}; k.name", "named"},
      {"const v = (() => 0); v.name", "v"},
      {"const { a = () => 0 } = {}; a.name", "a"},
      {"const [b = function () {}] = []; b.name", "b"},
      {"function p(c = () => 0) { return c.name; } p()", "c"},
      {"const o = { m: () => 0, ['x' + 1]: function () {} }; o.m.name + ' ' + o.x1.name", "m x1"},
      {"class C { f = () => 0; static s = function () {} } new C().f.name + ' ' + C.s.name", "f s"},
      {"const q = async () => 0, r = function* () {}, s = class {}; [q.name, r.name, s.name].join()", "q,r,s"},
      {"let t; t ||= () => 0; let u = 1; u &&= function () {}; [t.name, u.name].join()", "t,u"},
      {"const w = () => 0; JSON.stringify(Object.getOwnPropertyDescriptor(w, 'name')) + ' ' + Object.getOwnPropertyNames(w)",
       R"({"value":"w","writable":false,"enumerable":false,"configurable":true} length,name)"},
      {"const y = function () {}; Object.getOwnPropertyNames(y).join() + ' ' + y.hasOwnProperty('prototype')",
       "length,name,prototype true"},
      {"const z = () => typeof z; z()", "function"},
      {"const a2 = []; for (let i = 0; i < 3; i++) { const fn = () => i; a2.push(fn); } a2.map(f => f.name + f()).join()",
       "fn0,fn1,fn2"},
      {"function mk(x) { const inner = y => x + y; return inner; } const m1 = mk(1), m2 = mk(2); [m1.name, m2.name, m1(1), m2(1)].join()",
       "inner,inner,2,3"},
  };
  expect_completions(cases);
}

// Functions made and dropped in seeded batches, some given properties of
// their own, some with their prototype made, some registered with a
// FinalizationRegistry or held by a WeakRef: each new function of every
// kind has the properties, attributes and prototype node gives it, the
// objects made after each batch are ordinary objects, and every function
// registered or weakly held is reported gone after a collection.
TEST(QuickJs, FunctionsMadeAfterOthersFreedAreFreshFunctions) {
  Engine e;
  ASSERT_TRUE(run(e, R"js(
    'use strict';
    var seed = 3, bad = [], cleaned = [], refs = [], registered = 0;
    var registry = new FinalizationRegistry(v => { cleaned.push(v); });
    var rnd = n => {
      seed = (seed + 0x6d2b79f5) | 0;
      var z = Math.imul(seed ^ (seed >>> 15), seed | 1);
      z ^= z + Math.imul(z ^ (z >>> 7), z | 61);
      return ((z ^ (z >>> 14)) >>> 0) % n;
    };
    var describe = f => Object.getOwnPropertyNames(f).map(n => {
        var d = Object.getOwnPropertyDescriptor(f, n);
        return n + ':' + +d.writable + +d.enumerable + +d.configurable + ':' + (typeof d.value === 'object' ? 'o' : d.value);
      }).join(' ') + ' ' + typeof f + ' ' + f.hasOwnProperty('prototype') +
      ' ' + (f.prototype === f.prototype) + ' ' + (!!f.prototype && f.prototype.constructor === f) +
      ' ' + (!!f.prototype && Object.getOwnPropertyNames(f.prototype).join());
    var makers = [
      a => () => a,
      a => function named(x, y) { return a + x; },
      a => ({ m(x) { return a; } }).m,
      a => async function (x) { return a; },
      a => function* g(x, y, z) { yield a; },
      a => class K { constructor(x) { this.a = a; } },
      a => x => y => a + x + y,
    ];
    var want = makers.map(m => describe(m(0)));
    for (var k = 0; k < 2000; k++) {
      var batch = [];
      for (var i = 1 + rnd(6); i > 0; i--) {
        var f = makers[rnd(makers.length)](k);
        if (rnd(3) === 0) f.extra = k;
        if (rnd(5) === 0) f.prototype;
        if (rnd(40) === 0) { registry.register(f, 'f' + k); registered++; }
        if (rnd(40) === 0) refs.push(new WeakRef(f));
        batch.push(f);
      }
      batch = f = null;
      var m = rnd(makers.length), g = makers[m](k);
      if (describe(g) !== want[m]) bad.push(k + ' ' + describe(g));
      var o = { a: 1, b: 2 }, o3 = { a: 1, b: 2, c: 3 };
      var fresh = [typeof o, typeof o3, Object.keys(o).join(), Object.keys(o3).join(), Object.getPrototypeOf(o) === Object.prototype].join();
      if (fresh !== 'object,object,a,b,a,b,c,true') bad.push(k + ' ' + fresh);
    }
  )js"));
  EXPECT_EQ(completion_text(e, "want.join('|')"),
            "length:001:0 name:001: function false true false false|"
            "length:001:2 name:001:named prototype:100:o function true true true constructor|"
            "length:001:1 name:001:m function false true false false|"
            "length:001:1 name:001: function false true false false|"
            "length:001:3 name:001:g prototype:100:o function true true false |"
            "length:001:1 name:001:K prototype:000:o function true true true constructor|"
            "length:001:1 name:001: function false true false false");
  EXPECT_EQ(completion_text(e, "bad.slice(0, 3).join('\\n') + ' ' + bad.length"), " 0");
  // A collection reports the targets freed before it: those it frees in
  // cycles (a class and its prototype) are reported by the next one.
  for (int round = 0; round < 2; ++round) {
    JS_RunGC(e.rt);
    JSContext* job_ctx;
    while (JS_ExecutePendingJob(e.rt, &job_ctx) > 0) {
    }
  }
  EXPECT_EQ(completion_text(e, "[registered > 0, cleaned.length === registered, refs.length > 0,"
                               " refs.every(r => r.deref() === undefined)].join()"),
            "true,true,true,true");
}

// A regular expression literal, and the realm's RegExp called as a
// constructor, make a fresh object each time they run, partly on the
// blocks of expressions just freed: seeded steps drop expressions holding
// counted objects, given properties of their own, lastIndex values, other
// prototypes, made non-extensible, sealed or frozen, used as weak keys,
// interleaved with new members of RegExp.prototype (put back after), and
// each new expression is compared with one made the general way (another
// new.target, whose prototype is RegExp.prototype too).
TEST(QuickJs, RegExpLiteralsAreFreshObjectsWhateverTheExpressionsFreedBefore) {
  Engine e;
  ASSERT_TRUE(add_counted(e));
  const std::string got = completion_text(e, R"js(
    var seed = 11, made = 0, bad = [], wm = new WeakMap(), prev = null, x;
    var rnd = n => {
      seed = (seed + 0x6d2b79f5) | 0;
      var z = Math.imul(seed ^ (seed >>> 15), seed | 1);
      z ^= z + Math.imul(z ^ (z >>> 7), z | 61);
      return ((z ^ (z >>> 14)) >>> 0) % n;
    };
    var counted = () => { made++; return make(); };
    function Other() {}
    Other.prototype = RegExp.prototype;
    var makers = [
      [() => /a(b)?c/g, 'a(b)?c', 'g'],
      [() => /^[a-z]+\s\w/i, '^[a-z]+\\s\\w', 'i'],
      [() => /x/y, 'x', 'y'],
      [() => /(?<n>\d+)/dsu, '(?<n>\\d+)', 'dsu'],
      [() => new RegExp('q+', 'm'), 'q+', 'm'],
      [() => /z/, 'z', ''],
    ];
    var describe = re => {
      var d = Object.getOwnPropertyDescriptor(re, 'lastIndex');
      var m = RegExp.prototype.exec.call(re, 'zz abc x q 12 b');
      return [Object.getOwnPropertyNames(re).join(), Object.getOwnPropertySymbols(re).length, JSON.stringify(d),
        Object.getPrototypeOf(re) === RegExp.prototype, Object.isExtensible(re), Object.isSealed(re),
        re instanceof RegExp, re.source, re.flags, String(re), JSON.stringify(m), m && m.index, re.lastIndex,
        Object.prototype.toString.call(re), wm.has(re), re.held === undefined].join(' ');
    };
    for (var k = 0; k < 3000; k++) {
      var batch = [];
      for (var i = rnd(4); i > 0; i--) {
        x = makers[rnd(makers.length)][0]();
        var r = rnd(9);
        if (r === 0) x.held = counted();
        else if (r === 1) { x.lastIndex = rnd(3) ? counted() : 7; }
        else if (r === 2) { x.held = counted(); Object.preventExtensions(x); }
        else if (r === 3) Object.freeze(x);
        else if (r === 4) { Object.seal(x); wm.set(x, {}); }
        else if (r === 5) { Object.setPrototypeOf(x, { held: counted() }); }
        else if (r === 6) { x[Symbol.split] = counted(); x.a = 1; x.b = 2; }
        else if (r === 7) wm.set(x, [k]);
        batch.push(x);
      }
      if (rnd(50) === 0) {
        RegExp.prototype.extra = 1;
        Object.defineProperty(RegExp.prototype, 'lastIndex', { value: 3, writable: false, configurable: true });
      }
      batch = x = null;
      var mk = makers[rnd(makers.length)];
      var re = mk[0](), slow = Reflect.construct(RegExp, [mk[1], mk[2]], Other);
      var a = describe(re), b = describe(slow);
      if (a !== b || re === prev) bad.push(k + ': ' + a + ' | ' + b);
      prev = re;
      delete RegExp.prototype.extra;
      delete RegExp.prototype.lastIndex;
    }
    prev = null;
    bad.slice(0, 2).join('\n') + ' ' + made)js");
  EXPECT_EQ(got, " " + std::to_string(finalized));
}

// A regular expression dropped gives back its source and its byte code,
// whichever way it is freed: seeded steps make and drop expressions from
// sources too long for the string blocks kept for reuse, as literals of
// functions made for them (dropped first, so that the expression holds
// the last references) and from RegExp, with lastIndex left at integers,
// fractions, strings or objects, given other properties, prototypes or
// no extensibility, sealed, frozen or held weakly, each matched first;
// after a warm-up, as many more steps must leave the count of live
// blocks where it was, give or take the few kept for reuse.
TEST(QuickJs, RegExpExpressionsDroppedGiveBackTheirSourceAndByteCode) {
  Engine e;
  ASSERT_TRUE(run(e, seeded_searches(23, R"js(
    var bad = [], held = [];
    function step(count) {
      for (var k = 0; k < count; k++) {
        var word = 'w' + rnd(1000), src = '(' + word + ')(x)?' + '[a-z]'.repeat(40 + rnd(40)), re;
        var flags = pick(['', 'g', 'y', 'i', 'gu', 'd', 's']);
        if (rnd(2)) re = new Function('return /' + src + '/' + flags + ';')();
        else re = new RegExp(src, flags);
        var s = 'zz' + word + 'abcdefghij'.repeat(9), r = rnd(10);
        if (r === 0) re.lastIndex = rnd(3) + 0.5;
        else if (r === 1) re.lastIndex = String(rnd(3));
        else if (r === 2) re.lastIndex = { valueOf: () => 2 };
        else if (r === 3) { re.other = [k]; Object.preventExtensions(re); }
        else if (r === 4) Object.setPrototypeOf(re, Object.create(RegExp.prototype));
        else if (r === 5) Object.freeze(re);
        else if (r === 6) held.push(new WeakRef(re));
        else if (r === 7) re.lastIndex = 2 ** 40;
        var m;
        try { m = RegExp.prototype.exec.call(re, s); } catch (e) { m = e.name; }
        // lastIndex matters to a global or sticky expression alone
        if (!/[gy]/.test(flags) && (m ? m[1] : null) !== word) bad.push(src + '/' + flags + ' ' + r + ': ' + JSON.stringify(m));
        if (held.length > 20) held.shift();
      }
    }
    step(400);)js").c_str()));
  auto live_blocks = [&] {
    JS_RunGC(e.rt);
    JSMemoryUsage usage{};
    JS_ComputeMemoryUsage(e.rt, &usage);
    return usage.malloc_count;
  };
  const int64_t before = live_blocks();
  ASSERT_TRUE(run(e, "held.length = 0; step(3000);"));
  const int64_t after = live_blocks();
  EXPECT_LT(after - before, 32) << before << " blocks before, " << after << " after";
  EXPECT_EQ(completion_text(e, "bad.slice(0, 3).join('\\n')"), "");
}

// A search of an expression that starts with a boundary passes over the
// positions where the boundary is absent without an attempt, and clears
// the groups only after one: seeded expressions whose groups are set
// before they fail (alternatives, loops, look-aheads) search seeded
// inputs, each match compared with a sticky twin's, tried at each
// position in turn from the same start.
TEST(QuickJs, RegExpBoundarySearchesClearWhatFailedAttemptsCaptured) {
  Engine e;
  EXPECT_EQ(completion_text(e, seeded_searches(17, R"js(
    var bodies = ['(a)(b)?x|(\\w)y', '(?:(a)|(b))+c', '(a+)(?=(b))\\d', '((a)|b)*z', '(\\w)(\\w)?\\1q',
      '(?:(x)a|(y)b|(a))\\b', '(a)b(c)?d|a', '(\\w)\\w*?(\\d)'];
    var flagSets = ['g', 'gi', 'gu', 'gm'];
    var alphabet = 'aabbxyzcdq1 ,\u00e9';
    var every = (twin, s, from) => {
      for (var i = from; i <= s.length; i++) {
        twin.lastIndex = i;
        var m = twin.exec(s);
        if (m) return m;
      }
      return null;
    };
    var bad = [], n = 0;
    for (var k = 0; k < 6000; k++) {
      var src = pick(['\\b', '\\B']) + pick(bodies), flags = pick(flagSets);
      var re = new RegExp(src, flags), twin = new RegExp(src, flags.replace('g', 'y'));
      var len = rnd(30), s = '';
      for (var i = 0; i < len; i++) s += alphabet[rnd(alphabet.length)];
      var from = rnd(3), got = [], want = [], m, w;
      re.lastIndex = from;
      for (var t = 0; t < 8 && (m = re.exec(s)); t++) {
        got.push(JSON.stringify([m, m.index]));
        if (m[0] === '') re.lastIndex++;
      }
      for (var t = 0, at = from; t < 8 && (w = every(twin, s, at)); t++) {
        want.push(JSON.stringify([w, w.index]));
        at = twin.lastIndex + (w[0] === '' ? 1 : 0);
      }
      n++;
      if (got.join() !== want.join()) bad.push(JSON.stringify(s) + ' /' + src + '/' + flags + ': ' + got + ' != ' + want);
    }
    (n === 6000) + ' ' + bad.slice(0, 3).join('\n'))js").c_str()),
            "true ");
}

// `\b` and `\B` look at the code units on either side of a position: a
// word character is one unit, and neither unit of a surrogate pair is
// one. Seeded inputs of word characters, others, surrogate pairs and lone
// halves, and the two characters that are word characters only under
// unicode ignore case, are tried at each position by sticky expressions
// and searched by global ones, under every flag set, against a model of
// the positions in script.
TEST(QuickJs, RegExpWordBoundariesAreWhereTheModelPutsThem) {
  Engine e;
  EXPECT_EQ(completion_text(e, seeded_searches(31, R"js(
    var units = ['a', 'Z', '0', '_', ' ', ',', '\u00e9', '\u017f', '\u212a', '\u0436', '\ud83d', '\ude00', '\ud83d\ude00'];
    var flagSets = ['', 'i', 'u', 'iu', 'v', 'iv', 'm'];
    var isWord = (c, folded) => /[A-Za-z0-9_]/.test(c) || (folded && (c === '\u017f' || c === '\u212a'));
    var bad = [], n = 0;
    for (var k = 0; k < 3000; k++) {
      var flags = pick(flagSets), folded = /i/.test(flags) && /[uv]/.test(flags), uni = /[uv]/.test(flags);
      var len = rnd(12), s = '';
      for (var i = 0; i < len; i++) s += pick(units);
      var want = [], got = [], found = [], at = [];
      for (var i = 0; i <= s.length; i++) {
        // a position inside a pair is no position in unicode mode
        if (uni && i > 0 && i < s.length && /[\ud800-\udbff]/.test(s[i - 1]) && /[\udc00-\udfff]/.test(s[i])) continue;
        var b = (i > 0 && isWord(s[i - 1], folded)) !== (i < s.length && isWord(s[i], folded));
        want.push(i + (b ? 'b' : 'B'));
        var yb = new RegExp('\\b', flags + 'y'), yB = new RegExp('\\B', flags + 'y');
        yb.lastIndex = yB.lastIndex = i;
        got.push(i + (yb.test(s) ? 'b' : '') + (yB.test(s) ? 'B' : ''));
        if (b) at.push(i);
      }
      var g = new RegExp('\\b(?:)', flags + 'g'), m;
      // the search steps on by a code point in unicode mode, as the language's
      // global methods do (a start inside a pair starts at the pair)
      while ((m = g.exec(s))) { found.push(m.index); g.lastIndex = m.index + (uni && s.codePointAt(m.index) > 0xffff ? 2 : 1); if (g.lastIndex > s.length) break; }
      n++;
      if (got.join() !== want.join() || found.join() !== at.join())
        bad.push(JSON.stringify(s) + ' /' + flags + ': ' + got + ' ' + found + ' != ' + want + ' ' + at);
    }
    (n === 3000) + ' ' + bad.slice(0, 3).join('\n'))js").c_str()),
            "true ");
}

// Each run of the matcher starts with every group cleared, and so does
// each position a search tries after a failed attempt, whatever the run
// before left in the same room: for one to nine groups, an expression
// whose groups all take part runs first, then one whose alternatives
// each hold one group, sticky and searching, on seeded inputs; every
// group but the one of the alternative found must be undefined, as a
// model in script says.
TEST(QuickJs, RegExpRunsStartWithEveryGroupCleared) {
  Engine e;
  EXPECT_EQ(completion_text(e, seeded_searches(9, R"js(
    var letters = 'abcdefghi', bad = [], n = 0;
    for (var k = 0; k < 4000; k++) {
      var count = 1 + rnd(9), all = '', alts = [];
      for (var i = 0; i < count; i++) { all += '(' + letters[i] + ')'; alts.push('(' + letters[i] + ')x'); }
      var flags = pick(['', 'g', 'y', 'i', 'u']);
      var full = new RegExp(all, flags), one = new RegExp('(?:' + alts.join('|') + ')', flags);
      var len = rnd(10), s = '';
      for (var i = 0; i < len; i++) s += pick(['a', 'b', 'x', 'z', letters[rnd(count)] + 'x']);
      full.exec(letters.slice(0, count));
      one.lastIndex = 0;
      var m = one.exec(s), want = null, at = -1;
      for (var i = 0; i + 1 < s.length && at < 0; i++) {
        var g = letters.indexOf(s[i]);
        if (g >= 0 && g < count && s[i + 1] === 'x') at = i;
        if (/y/.test(flags)) break;
      }
      if (at >= 0) {
        want = [s.slice(at, at + 2)];
        for (var i = 0; i < count; i++) want.push(letters[i] === s[at] ? s[at] : undefined);
      }
      n++;
      var got = JSON.stringify(m && [...m]) + (m && m.index), expect = JSON.stringify(want) + (want && at);
      if (got !== expect) bad.push(JSON.stringify(s) + ' ' + count + '/' + flags + ': ' + got + ' != ' + expect);
    }
    (n === 4000) + ' ' + bad.slice(0, 3).join('\n'))js").c_str()),
            "true ");
}

// exec's result is made on the blocks of an object freed with as many
// property slots when some are kept: seeded steps drop ordinary objects
// made with four to nine properties or grown to them, arrays given
// properties, typed arrays and regular expressions, made non-extensible,
// sealed or frozen, between execs of patterns of one to four groups; each
// result must be an ordinary array, extensible, with its own properties
// as writable as the general path's result of the same exec with the `d`
// flag (its indices left out), and take new elements and properties.
TEST(QuickJs, RegExpResultsOnKeptObjectBlocksAreOrdinaryArrays) {
  Engine e;
  EXPECT_EQ(completion_text(e, seeded_searches(5, R"js(
    var sources = ['(a)', '(a)(b)?', '(\\w)(\\w)(\\w)?', '(?:(x)|(y))+(z)?', '\\d+|(\\s)'];
    var flagSets = ['', 'g', 'y', 'i', 'gu'];
    var alphabet = 'abcxyz01 \u00e9';
    var grow = (o, n) => { for (var i = 0; i < n; i++) o['k' + i] = i; return o; };
    var makers = [
      () => ({ a: 1, b: 2, c: 3, d: 4 }),
      () => ({ a: 1, b: 'x', c: [], d: 4, e: 5 }),
      () => grow({}, 4 + rnd(6)),
      () => grow([1, 2], 1 + rnd(4)),
      () => grow(new Uint8Array(3), 1 + rnd(4)),
      () => grow(/q/g, 1 + rnd(4)),
      () => Object.freeze({ a: 1, b: 2, c: 3, d: 4 }),
      () => Object.preventExtensions(grow({}, 4)),
      () => Object.seal([1, 2, 3]),
    ];
    var view = m => {
      if (!m) return 'null';
      var own = Object.getOwnPropertyNames(m).filter(k => k !== 'indices');
      var out = [JSON.stringify(m), m.index, m.input, JSON.stringify(m.groups), own.join(),
        own.map(k => JSON.stringify(Object.getOwnPropertyDescriptor(m, k))).join(),
        Array.isArray(m), Object.getPrototypeOf(m) === Array.prototype, Object.isExtensible(m),
        Object.isFrozen(m)];
      m.push('p');
      m.extra = 1;
      m[m.length + 2] = 'q';
      out.push(JSON.stringify(m), m.length, m.extra, Object.keys(m).filter(k => k !== 'indices').join());
      return out.join(' ');
    };
    var bad = [], n = 0, keep = [];
    for (var k = 0; k < 4000; k++) {
      for (var i = rnd(6); i > 0; i--) { var x = pick(makers)(); if (!rnd(8)) keep.push(x); }
      if (keep.length > 30) keep.splice(0, 10);
      var src = pick(sources), flags = pick(flagSets), re = new RegExp(src, flags), general = new RegExp(src, flags + 'd');
      var len = rnd(12), s = '';
      for (var i = 0; i < len; i++) s += alphabet[rnd(alphabet.length)];
      re.lastIndex = general.lastIndex = rnd(3);
      var got = view(re.exec(s)), want = view(general.exec(s));
      n++;
      if (got !== want) bad.push(JSON.stringify(s) + ' /' + src + '/' + flags + ': ' + got + ' != ' + want);
    }
    (n === 4000) + ' ' + bad.slice(0, 3).join('\n'))js").c_str()),
            "true ");
}

// A sum of an integer and a float64, either way round, is the float64 sum
// the general conversions give: signed zeros, integers past 2^31 and
// past 2^53, NaN and infinities, a reduce whose sum starts as a float, and
// the same added to a local variable in place, beside a string and an
// object added to one.
TEST(QuickJs, SumsOfIntegersAndFloatsAreTheirFloatSums) {
  const ScriptCase cases[] = {
      {R"(var z = -0, h = 0.5, big = 2147483647, i = 3;
          [1 / (0 + z), 1 / (z + 0), 1 / (z + z), big + h, h + big, big + 1, (big + 1) + i, NaN + i, i + Infinity,
           -Infinity + i, 0.1 + 0.2 + i, i + 2 ** 53, 2 ** 53 + 1 + i, typeof (h + i), String(i + 1.5) + 'x',
           [1, 2, 3].reduce((a, b) => a + b, 0.5), Object.is(i + -0, 3)].join(' '))",
       "Infinity Infinity -Infinity 2147483647.5 2147483647.5 2147483648 2147483651 NaN Infinity -Infinity 3.3 "
       "9007199254740996 9007199254740996 number 4.5x 6.5 true"},
      {R"(function loc() {
            var s = 0.5, z = -0, y = -0, big = 2147483647, o = 1.5, t = 1.5, u = 2, n = 1.5, w = 2 ** 53;
            var q = 0.25, nz = -0, nan = NaN;
            for (var i = 0; i < 3; i++) s += i;
            z += 0; y += nz; big += 0.5; o += 'x'; t += { valueOf() { return 2; } }; u += q; n += nan; w += 1;
            return [s, 1 / z, 1 / y, big, o, t, u, n, w, typeof u].join(' ');
          }
          loc())",
       "3.5 Infinity -Infinity 2147483647.5 1.5x 3.5 2.25 NaN 9007199254740992 number"},
  };
  expect_completions(cases);
}

// A sum of ints and booleans (a count of tests' answers) is the sum of
// their numbers, a float past the int range: each pair of a table of ints
// (the edges of the range), booleans and the values beside them (-0,
// floats, null, undefined, strings, big integers, an object whose valueOf
// answers a boolean), added both ways and to a local in place, against
// the sum of the numbers Number() gives (or the string or big integer
// sum, or the TypeError of a big integer with a number), and counts of
// answers kept in loops.
TEST(QuickJs, SumsOfIntsAndBooleansAreTheSumsOfTheirNumbers) {
  const ScriptCase cases[] = {
      {R"(var vals = [true, false, 0, 1, -1, 7, 2147483647, -2147483648, 2147483646, -0, 0.5, null, undefined, '1', 2n,
                      { valueOf() { return true; }, toString() { return 'true'; } }], bad = [], n = 0;
          var show = v => typeof v + (Object.is(v, -0) ? '-0' : String(v));
          var tried = f => { try { return show(f()); } catch (e) { return e.name; } };
          for (var a of vals) for (var b of vals) {
            var want = typeof a === 'string' || typeof b === 'string' ? show(String(a) + String(b)) :
              typeof a === 'bigint' && typeof b === 'bigint' ? show(a + b) :
              typeof a === 'bigint' || typeof b === 'bigint' ? 'TypeError' : show(Number(a) + Number(b));
            var got = tried(() => a + b), loc = tried(() => { var x = a; x += b; return x; });
            n++;
            if (got !== want || loc !== want) bad.push(show(a) + ' + ' + show(b) + ': ' + got + ' ' + loc + ' ' + want);
          }
          function counts(k) {
            var c = 0, d = 2147483640, e = -2147483647;
            for (var i = 0; i < k; i++) { c += i % 3 === 0; d += i < 20; e -= 0; e = e + (i > k); }
            return [c, d, e, c + true + true, true + c, false + d, typeof (d + true)].join(' ');
          }
          n + ' ' + counts(100) + ' ' + bad.slice(0, 4).join('; '))",
       "256 34 2147483660 -2147483647 36 35 2147483660 number "},
  };
  expect_completions(cases);
}

// An array literal, a rest parameter's array and the pairs the entries
// iterators hand out are new arrays made with their values, which no
// setter of Array.prototype sees; they are ordinary extensible arrays of
// that length.
TEST(QuickJs, ArrayLiteralsAndEntryPairsAreMadeWithTheirValues) {
  const ScriptCase cases[] = {
      {R"(var log = '', r;
          Object.defineProperty(Array.prototype, 0, { set(v) { log += 'set ' + v; }, get() { return 'proto'; }, configurable: true });
          try {
            var a = [1, 2, 3], e = [...new Map([['k', 'v']]).entries()][0], s = [...new Set(['x']).entries()][0];
            var f = ((...r) => r)(4, 5), big = eval('[' + Array.from({ length: 300 }, (_, i) => i).join() + ']');
            var ae = [...['p', 'q'].entries()][1], m = [];
            for (var [k, v] of new Map([[1, 'one']])) m = [k, v];
            var arr = [1, 2];
            arr.push(3);
            arr[5] = 6;
            r = [a.join(), a.length, e.join(), s.join(), f.join(), big.length, big[299], ae.join(), [].length,
                 [[]][0].length, m.join(), Object.getOwnPropertyNames([7, 8]).join(), Object.isExtensible([1]),
                 Object.getPrototypeOf([1]) === Array.prototype, arr.length, arr.join(), log].join(' ');
          } finally { delete Array.prototype[0]; }
          r)",
       "1,2,3 3 k,v x,x 4,5 300 299 1,q 0 0 1,one 0,1,length true true 6 1,2,3,,,6 "},
  };
  expect_completions(cases);
}

// Text handed between UTF-8 and the engine's strings keeps its characters
// whatever its length and wherever its first character beyond ASCII falls,
// in the first word of eight bytes, a later one or the bytes after the
// last whole word: strings made from UTF-8, atoms made from it, and
// strings given back as UTF-8.
TEST(QuickJs, Utf8TextKeepsItsCharactersAtEveryLengthAndPosition) {
  Engine e;
  for (size_t len = 0; len <= 26; ++len) {
    for (size_t at = 0; at <= len; ++at) {  // at == len: ASCII only
      std::string utf8;
      for (size_t i = 0; i < len; ++i) utf8 += i == at ? "\xc3\xa9" : std::string(1, char('a' + i % 26));
      const size_t chars = len;
      JSValue s = JS_NewStringLen(e.ctx, utf8.data(), utf8.size());
      ASSERT_FALSE(JS_IsException(s));
      JSValue n = JS_GetPropertyStr(e.ctx, s, "length");
      int32_t got = -1;
      JS_ToInt32(e.ctx, &got, n);
      EXPECT_EQ(size_t(got), chars) << len << " " << at;
      size_t out_len = 0;
      const char* out = JS_ToCStringLen(e.ctx, &out_len, s);
      ASSERT_NE(out, nullptr);
      EXPECT_EQ(std::string(out, out_len), utf8) << len << " " << at;
      JS_FreeCString(e.ctx, out);
      JS_FreeValue(e.ctx, s);

      JSAtom atom = JS_NewAtomLen(e.ctx, utf8.data(), utf8.size());
      const char* name = JS_AtomToCString(e.ctx, atom);
      ASSERT_NE(name, nullptr);
      EXPECT_EQ(std::string(name), utf8) << len << " " << at;
      JS_FreeCString(e.ctx, name);
      JS_FreeAtom(e.ctx, atom);
    }
  }
  // A string the engine made, of one-byte characters beyond ASCII, read as UTF-8.
  EXPECT_EQ(completion_text(e, "'abcdefghij\\u00ff'.repeat(3).slice(1)"),
            "bcdefghij\xc3\xbf" "abcdefghij\xc3\xbf" "abcdefghij\xc3\xbf");
}

// Strings that are converted to strings (as keys, by String(), by
// concatenation with other values, as a regular expression's input, by
// the string methods that convert their receiver or arguments) are the
// same strings, and once dropped leave the runtime with the allocations
// and atoms it had (after a first run has made what the engine keeps from
// its first use of each kind of conversion).
TEST(QuickJs, StringsConvertedToStringsStayTheSameStrings) {
  const char* script =
      "var zqBase = ['zq', 'made'].join(''), zqO = {zqmade: 1}, zqR = [];"
      "for (var i = 0; i < 3; i++) {"
      "  var s = zqBase + i;"
      "  zqR.push(zqO[zqBase], zqBase in zqO, String(s), `${s}`, s + 1, /ma(d)e(\\d)/.exec(s).join('/'),"
      "    s.replace(/zq/g, 'x'), s.toLowerCase(), s.concat(s), s.split('a').length, s.padEnd(9, '.'),"
      "    'zqmade1'.includes(s), s.localeCompare(s), Object.keys({[s]: 0})[0] === s);"
      "}"
      "zqR.join()";
  const char* want =
      "1,true,zqmade0,zqmade0,zqmade01,made0/d/0,xmade0,zqmade0,zqmade0zqmade0,2,zqmade0..,false,0,true,"
      "1,true,zqmade1,zqmade1,zqmade11,made1/d/1,xmade1,zqmade1,zqmade1zqmade1,2,zqmade1..,true,0,true,"
      "1,true,zqmade2,zqmade2,zqmade21,made2/d/2,xmade2,zqmade2,zqmade2zqmade2,2,zqmade2..,false,0,true";
  Engine e;
  ASSERT_TRUE(run(e, "var zqBase, zqO, zqR, i, s;"));
  EXPECT_EQ(completion_text(e, script), want);
  ASSERT_TRUE(run(e, "zqBase = zqO = zqR = s = undefined;"));
  JSMemoryUsage before, after;
  JS_RunGC(e.rt);
  JS_ComputeMemoryUsage(e.rt, &before);
  EXPECT_EQ(completion_text(e, script), want);
  ASSERT_TRUE(run(e, "zqBase = zqO = zqR = s = undefined;"));
  JS_RunGC(e.rt);
  JS_ComputeMemoryUsage(e.rt, &after);
  EXPECT_EQ(after.malloc_count, before.malloc_count);
  EXPECT_EQ(after.atom_count, before.atom_count);
}

// A regular expression's replace that replaces nothing answers its input,
// and one that replaces anything (an empty match included, at the start
// or the end, by an empty or a longer string) answers the new text, with
// lastIndex left as the search leaves it.
TEST(QuickJs, RegExpReplaceThatReplacesNothingAnswersItsInput) {
  const ScriptCase cases[] = {
      {"var calls = 0, f = () => { calls++; return 'X'; };"
       "['position'.replace(/-([a-z])/g, f), 'position'.replace(/^-ms-/, 'ms-'), 'abc'.replace(/z/, '$&$&'),"
       " ''.replace(/a/g, 'b'), calls].join()",
       "position,position,abc,,0"},
      {"['abc'.replace(/^/, ''), 'abc'.replace(/^/, 'x'), 'abc'.replace(/$/, 'x'), 'abc'.replace(/(?:)/g, '-'),"
       " 'abc'.replace(/a/, ''), 'abc'.replace(/c/, 'c'), 'aXbX'.replace(/X/g, '')].join()",
       "abc,xabc,abcx,-a-b-c-,bc,abc,ab"},
      {"var r = /b/g; r.lastIndex = 5; var s = 'abc'.replace(r, 'B'), t = /q/y; t.lastIndex = 1;"
       "[s, r.lastIndex, 'aqc'.replace(t, 'Q'), t.lastIndex, 'qqc'.replace(t, 'Q'), t.lastIndex].join()",
       "aBc,0,aQc,2,qqc,0"},
      {"var o = {margin: 'm'}, k = 'margin'.replace(/-([a-z])/g, (a, c) => c.toUpperCase());"
       "[o[k], o[k], k === 'margin', k.length].join()",
       "m,m,true,6"},
  };
  expect_completions(cases);
}

// Objects built again alike (literals made in a loop, objects given the same
// properties one by one) share the layouts the first ones grew: each still
// has its own properties, in order, with their flags, whatever is done to
// the others before and after, from one place or from many whose layouts
// take the same slots, short or long, with duplicated names, index names and
// another prototype.
TEST(QuickJs, ObjectsBuiltAgainHaveTheirOwnProperties) {
  auto keys = [](const char* body) {
    return std::string("(() => { const out = []; const show = o => Object.getPrototypeOf(o) === Object.prototype ? ") +
           "Reflect.ownKeys(o).map(k => { const d = Object.getOwnPropertyDescriptor(o, k); return k + '=' + d.value + " +
           "(d.writable ? 'w' : '') + (d.enumerable ? 'e' : '') + (d.configurable ? 'c' : ''); }).join(' ') : " +
           "'P ' + Reflect.ownKeys(o).join(' '); " + body + " return out.join(' | '); })()";
  };
  const std::string srcs[] = {
      keys("for (let i = 0; i < 6; i++) out.push(show({ a: i, b: 'x', c: i * 2 }));"),
      keys("const made = []; for (let i = 0; i < 5; i++) { const o = { a: i, b: 1, c: 2 }; made.push(o);"
           " if (i === 1) { delete o.b; o.d = 9; } if (i === 2) Object.defineProperty(o, 'a', { enumerable: false,"
           " writable: false }); if (i === 3) Object.freeze(o); } made.forEach(o => out.push(show(o)));"
           " out.push(Object.isExtensible(made[4]), Object.isFrozen(made[3]));"),
      keys("for (let i = 0; i < 4; i++) out.push(show({ a: 1, b: 2, a: i, 1: 'n', 0: 'm' }));"),
      keys("const P = { inherited: 1 }; for (let i = 0; i < 4; i++) { const o = { __proto__: P, a: i, b: i };"
           " out.push(show(o), o.inherited); }"),
      keys("const f = []; for (let s = 0; s < 90; s++) f.push(new Function('i', 'return { k' + s +"
           " \": i, ['m']: 0, n\" + (s % 3) + ': ' + s + ' };')); for (let r = 0; r < 3; r++)"
           " f.forEach((g, s) => { if (s % 29 === 0) out.push(show(g(r))); else g(r); });"),
      keys("const names = Array.from({ length: 40 }, (_, i) => 'p' + i); const src = '({' + names.map(n => n + ': i')"
           ".join(', ') + '})'; const g = new Function('i', 'return ' + src); for (let i = 0; i < 4; i++) { const o = g(i);"
           " out.push(Object.keys(o).length, o.p0, o.p39, Object.keys(o)[20]); }"),
      keys("function C(i) { this.x = i; this.y = 'y'; this.z = i + 1; } const made = [];"
           " for (let i = 0; i < 6; i++) { made.push(new C(i)); if (i === 2) delete made[2].y; }"
           " made.forEach(o => out.push(Reflect.ownKeys(o).join() + ':' + o.x + o.y + o.z));"),
      keys("const P = {}; for (let i = 0; i < 5; i++) { const o = Object.create(P); o.a = i; o.b = i;"
           " if (i === 1) Object.defineProperty(o, 'c', { value: 1 }); else o.c = i; out.push(show(o)); }"),
  };
  const char* wants[] = {
      "a=0wec b=xwec c=0wec | a=1wec b=xwec c=2wec | a=2wec b=xwec c=4wec | a=3wec b=xwec c=6wec |"
      " a=4wec b=xwec c=8wec | a=5wec b=xwec c=10wec",
      "a=0wec b=1wec c=2wec | a=1wec c=2wec d=9wec | a=2c b=1wec c=2wec | a=3e b=1e c=2e |"
      " a=4wec b=1wec c=2wec | true | true",
      "0=mwec 1=nwec a=0wec b=2wec | 0=mwec 1=nwec a=1wec b=2wec | 0=mwec 1=nwec a=2wec b=2wec |"
      " 0=mwec 1=nwec a=3wec b=2wec",
      "P a b | 1 | P a b | 1 | P a b | 1 | P a b | 1",
      "k0=0wec m=0wec n0=0wec | k29=0wec m=0wec n2=29wec | k58=0wec m=0wec n1=58wec | k87=0wec m=0wec n0=87wec |"
      " k0=1wec m=0wec n0=0wec | k29=1wec m=0wec n2=29wec | k58=1wec m=0wec n1=58wec | k87=1wec m=0wec n0=87wec |"
      " k0=2wec m=0wec n0=0wec | k29=2wec m=0wec n2=29wec | k58=2wec m=0wec n1=58wec | k87=2wec m=0wec n0=87wec",
      "40 | 0 | 0 | p20 | 40 | 1 | 1 | p20 | 40 | 2 | 2 | p20 | 40 | 3 | 3 | p20",
      "x,y,z:0y1 | x,y,z:1y2 | x,z:2undefined3 | x,y,z:3y4 | x,y,z:4y5 | x,y,z:5y6",
      "P a b c | P a b c | P a b c | P a b c | P a b c",
  };
  Engine e;
  for (size_t i = 0; i < std::size(srcs); ++i) EXPECT_EQ(completion_text(e, srcs[i].c_str()), wants[i]) << srcs[i];
}

// Runs `made` (which answers "made" and fills the globals `refs`, weak
// references, and `bad`, the failures), collects, and answers how many of
// `refs` still reach their targets and the failures.
namespace {
std::string alive_after_a_collection(const char* made) {
  Engine e;
  EXPECT_EQ(completion_text(e, made), "made");
  JS_RunGC(e.rt);
  return completion_text(e, "refs.filter(r => r.deref() !== undefined).length + ' ' + bad.join()");
}
}  // namespace

// The last layouts no object has any more are kept to be found again,
// each with its prototype: a collection lets them all go, so that a
// prototype nothing else refers to is collected as before, and objects
// built again on kept layouts, from C one property at a time (assign,
// rest, JSON.parse), hold what was put in them.
TEST(QuickJs, LayoutsKeptAfterTheirObjectsHoldNoPrototypeThroughACollection) {
  const char* made = R"JS(
    globalThis.refs = [];
    globalThis.bad = [];
    (() => {
      for (let i = 0; i < 12; i++) {
        const P = { tag: i };
        for (let k = 0; k < 3; k++) {
          const o = Object.assign(Object.create(P), { a: i }, { b: k });
          const { a, ...rest } = o;
          const back = JSON.parse('{"a":' + i + ',"b":' + k + '}');
          if (a !== i || rest.b !== k || Object.keys(rest).join() !== 'b' || back.a + back.b !== i + k || o.tag !== i) bad.push(i + ' ' + k);
        }
        refs.push(new WeakRef(P));
      }
      return 'made';
    })()
  )JS";
  EXPECT_EQ(alive_after_a_collection(made), "0 ");
}

// Copies of class instances made again and again are held by the
// context with the instances' layouts, which name their prototypes:
// seeded classes, their instances spread, taken apart and assigned from
// until their copies are held, then dropped; a collection takes every
// class and prototype (weakly referred to) all the same, and the copies
// made before it held the instances' values.
TEST(QuickJs, CopiesHeldFromInstancesKeepNoClassThroughACollection) {
  const char* made = R"JS(
    globalThis.refs = [];
    globalThis.bad = [];
    (() => {
      let seed = 17;
      const draw = n => (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) % n;
      for (let c = 0; c < 10; c++) {
        const n = 1 + draw(30);
        const C = class { constructor(i) { for (let k = 0; k < n; k++) this['k' + k] = i * 100 + k; } };
        for (let i = 0; i < 6; i++) {
          const o = new C(i);
          const s = { ...o, extra: i }, { k0, ...rest } = o, a = Object.assign({}, o);
          if (s.extra !== i || s['k' + (n - 1)] !== i * 100 + n - 1 || k0 !== i * 100 ||
              Object.keys(rest).length !== n - 1 || Object.keys(a).join() !== Object.keys(o).join())
            bad.push(c + ' ' + i);
        }
        refs.push(new WeakRef(C), new WeakRef(C.prototype));
      }
      return 'made';
    })()
  )JS";
  EXPECT_EQ(alive_after_a_collection(made), "0 ");
}

// The layouts held for objects built again are let go with what holds them:
// a prototype in a cycle, whose objects' layouts hold one another, is
// collected with its objects, and a context's literal and iterator result
// layouts go with it, leaving the runtime as many objects and layouts as
// before.
TEST(QuickJs, LayoutsHeldForObjectsBuiltAgainAreLetGo) {
  const char* cycles = R"JS(
    (() => {
      for (let r = 0; r < 4; r++) {
        const P = { n: r };
        P.self = P;
        P.made = [];
        for (let i = 0; i < 6; i++) {
          const o = Object.create(P);
          o.a = i; o.b = i; o.c = i;
          P.made.push(o, { a: i, b: i, c: i, d: P });
        }
      }
      return 'made';
    })()
  )JS";
  const char* literals = R"JS(
    (() => {
      let sum = 0;
      for (let i = 0; i < 50; i++) { const o = { x: i, y: 1, z: [i] }; sum += o.x + o.z[0]; }
      const it = [1, 2, 3].values();
      for (let r = it.next(); !r.done; r = it.next()) sum += r.value;
      return String(sum);
    })()
  )JS";
  Engine e;
  EXPECT_EQ(completion_text(e, cycles), "made");  // the built-ins it uses are made on first use
  JS_RunGC(e.rt);
  JSMemoryUsage before{}, after{};
  JS_ComputeMemoryUsage(e.rt, &before);
  EXPECT_EQ(completion_text(e, cycles), "made");
  JS_RunGC(e.rt);
  JS_ComputeMemoryUsage(e.rt, &after);
  EXPECT_EQ(after.obj_count, before.obj_count);

  JSRuntime* rt = JS_NewRuntime();
  JSMemoryUsage bare{}, freed{};
  JS_ComputeMemoryUsage(rt, &bare);
  JSContext* ctx = JS_NewContext(rt);
  JSValue r = JS_Eval(ctx, literals, std::strlen(literals), "<literals>", JS_EVAL_TYPE_GLOBAL);
  ASSERT_FALSE(JS_IsException(r));
  const char* s = JS_ToCString(ctx, r);
  EXPECT_STREQ(s, "2456");
  JS_FreeCString(ctx, s);
  JS_FreeValue(ctx, r);
  JS_FreeContext(ctx);
  JS_RunGC(rt);
  JS_ComputeMemoryUsage(rt, &freed);
  EXPECT_EQ(freed.shape_count, bare.shape_count);
  EXPECT_EQ(freed.obj_count, bare.obj_count);
  JS_FreeRuntime(rt);
}

// Named and computed reads on strings: the length of plain, wide and
// joined strings, methods and other data of String.prototype (one added,
// one deleted, a symbol), a getter there called with the string itself,
// names found further up or nowhere, and index names, in sloppy and strict
// code.
TEST(QuickJs, StringReadsFindWhatStringsHold) {
  const ScriptCase cases[] = {
      {"['', 'abc', 'h\\u00e9llo\\u4e16', 'ab'.repeat(600) + 'c'].map(s => s.length).join()", "0,3,6,1201"},
      {"var s = 'Mixed'; [s.toLowerCase(), s.toUpperCase(), s.slice(1, 3), s.replace('x', 'X'),"
       " typeof s.indexOf, s.constructor === String, s['length'], s[1], s['1'], s[9]].join()",
       "mixed,MIXED,ix,MiXed,function,true,5,i,i,"},
      {"String.prototype.zqData = 41; [String.prototype.zqData, 'q'.zqData, ''['zqData']].join()", "41,41,41"},
      {"Object.defineProperty(String.prototype, 'zqSelf', { get() { 'use strict'; return typeof this + ':' + this; },"
       " configurable: true }); var r = 'ab'.zqSelf + ' ' + 'ab'['zq' + 'Self']; delete String.prototype.zqSelf; r",
       "string:ab string:ab"},
      {"var t = String.prototype.trim; delete String.prototype.trim; var r = [typeof ' x '.trim, ' x '.trimEnd()];"
       " String.prototype.trim = t; r.push(' y '.trim()); r.join()",
       "undefined, x,y"},
      {"['z'.hasOwnProperty('length'), 'z'.zqMissing, typeof 'z'[Symbol.iterator], String.prototype.length,"
       " (function () { 'use strict'; return 'abcd'.length + 'abcd'.charAt(2); })()].join()",
       "true,,function,0,4c"},
  };
  expect_completions(cases);
}

// The results the engine's own iterators give ({ value, done }), the first
// of a realm and those after it: their keys in order, each writable,
// enumerable and configurable, over Object.prototype and extensible, from
// generators (next, return, a finished one), the array, Map, Set, string,
// matchAll and helper iterators; a setter of Object.prototype is not
// called; each result keeps its own properties when another is given one,
// loses one, has one made read-only or is frozen, before and after.
TEST(QuickJs, IteratorResultsAreMadeAlike) {
  const char* show =
      "var show = r => (Object.getPrototypeOf(r) === Object.prototype ? '' : 'P ') +"
      " (Object.isExtensible(r) ? '' : 'X ') + Reflect.ownKeys(r).map(k => {"
      " var d = Object.getOwnPropertyDescriptor(r, k); return k + '=' + String(d.value) +"
      " (d.writable ? 'w' : '') + (d.enumerable ? 'e' : '') + (d.configurable ? 'c' : ''); }).join(' ');";
  const ScriptCase cases[] = {
      {show, "undefined"},
      {"function* g() { yield 1; yield 2; return 3; } var it = g();"
       "[it.next(), it.next(), it.next(), it.next(), g().return(7)].map(show).join(' | ')",
       "value=1wec done=falsewec | value=2wec done=falsewec | value=3wec done=truewec | "
       "value=undefinedwec done=truewec | value=7wec done=truewec"},
      {"var a = [5, 6].values(), m = new Map([[1, 2]]).entries(), s = new Set(['k']).values(),"
       " t = 'hi'[Symbol.iterator](), x = 'a1b2'.matchAll(/\\d/g), h = [1, 2].values().map(v => v * 10);"
       "[a.next(), a.next(), a.next(), m.next(), s.next(), t.next(), x.next(), h.next(), h.next(), h.next()]"
       ".map(r => show(r).replace(/value=[^ ]*/, 'value')).join(' | ')",
       "value done=falsewec | value done=falsewec | value done=truewec | value done=falsewec | "
       "value done=falsewec | value done=falsewec | value done=falsewec | value done=falsewec | "
       "value done=falsewec | value done=truewec"},
      {"function* n() { for (var i = 0; ; i++) yield i; } var it = n(), r = [];"
       "for (var i = 0; i < 7; i++) r.push(it.next());"
       "r[1].extra = 'e'; delete r[2].value; Object.defineProperty(r[3], 'done', { writable: false });"
       "Object.freeze(r[4]); r[5].value = 'set'; r[4].value = 'ignored';"
       "r.push(it.next()); r.map(show).join(' | ')",
       "value=0wec done=falsewec | value=1wec done=falsewec extra=ewec | done=falsewec | "
       "value=3wec done=falseec | X value=4e done=falsee | value=setwec done=falsewec | "
       "value=6wec done=falsewec | value=7wec done=falsewec"},
      {"var calls = 0; Object.defineProperty(Object.prototype, 'done', { set(v) { calls++; }, configurable: true });"
       "Object.defineProperty(Object.prototype, 'value', { value: 'ro', writable: false, configurable: true });"
       "var it = [1, 2, 3].values(), out = [it.next(), it.next(), it.next(), it.next()].map(show).join(' | ');"
       "delete Object.prototype.done; delete Object.prototype.value; out + ' | ' + calls",
       "value=1wec done=falsewec | value=2wec done=falsewec | value=3wec done=falsewec | "
       "value=undefinedwec done=truewec | 0"},
  };
  expect_completions(cases);
}

// A literal's or class field's definition made again on an object in the
// layout met the times before adds the field the same way: an object that
// cannot be extended, though in that layout, still refuses it; one that
// already has the name redefines it in its place; a literal whose layout
// differs each time (a spread) gets its own order each time.
TEST(QuickJs, FieldsDefinedAgainInAKnownLayoutAreDefinedAsBefore) {
  const ScriptCase cases[] = {
      {"class B { constructor(o) { return o; } } class C extends B { x = 1; y = 2; }"
       "var out = []; for (var i = 0; i < 4; i++) out.push(Object.keys(new C({})).join());"
       "try { new C(Object.preventExtensions({})); out.push('no throw'); } catch (e) { out.push(e.constructor.name); }"
       "var had = new C({ y: 'first', z: 3 }); out.push(Object.keys(had).join() + '=' + had.x + had.y + had.z);"
       "var sealed = Object.seal({}); try { new C(sealed); out.push('no throw'); } catch (e) { out.push(e.constructor.name); }"
       "out.push(Object.keys(new C({})).join()); out.join(' ')",
       "x,y x,y x,y x,y TypeError y,z,x=123 TypeError x,y"},
      {"var out = []; for (var i = 0; i < 8; i++) { var o = { ...(i % 2 ? { p: i } : { q: i }), a: i, b: i };"
       " out.push(Object.keys(o).join() + '=' + Object.values(o).join()); } out.join(' ')",
       "q,a,b=0,0,0 p,a,b=1,1,1 q,a,b=2,2,2 p,a,b=3,3,3 q,a,b=4,4,4 p,a,b=5,5,5 q,a,b=6,6,6 p,a,b=7,7,7"},
      {"var made = []; for (var i = 0; i < 6; i++) made.push({ value: i, done: false });"
       "made[3].z = 1; delete made[4].value; Object.setPrototypeOf(made[5], null);"
       "var next = { value: 9, done: true };"
       "made.concat([next]).map(o => Reflect.ownKeys(o).join() + (Object.getPrototypeOf(o) ? '' : ' null')).join(' | ')",
       "value,done | value,done | value,done | value,done,z | done | value,done null | value,done"},
  };
  expect_completions(cases);
}

// A generator stepped by for-of, spreading, Array.from, the Iterator helpers
// and what consumes them resumes as its next would: a next replaced before
// the walk is the one called, a throw ends the walk and the generator, a
// return() or a next() from the callback moves the generator the walk
// steps, a generator already running refuses to be stepped, and a yield*
// hands over what its inner iterator's results hold.
TEST(QuickJs, GeneratorsSteppedByTheEngineResumeAsTheirNextWould) {
  const ScriptCase cases[] = {
      {R"(function* g3() { yield 1; yield 2; yield 3; }
          var log = [], own = function () { log.push('own'); return { value: 9, done: log.length % 3 === 0 }; };
          var a = Object.assign(g3(), { next: own }).reduce((s, x) => s + x, 0);
          var b = [...Object.assign(g3(), { next: own })].join();
          var GP = Object.getPrototypeOf(g3.prototype), next = GP.next;
          try {
            GP.next = function () { var r = next.call(this); if (!r.done) r.value *= 10; return r; };
            var c = Array.from(g3()).join(), d = g3().map(x => x + 1).toArray().join();
            var e = []; for (const x of g3()) e.push(x);
          } finally { GP.next = next; }
          var f = [...Object.assign(g3(), { next: GP.return })].length + Object.assign(g3(), { next: GP.return }).toArray().length;
          [a, b, c, d, e.join(), f, log.length].join(' '))",
       "18 9,9 10,20,30 11,21,31 10,20,30 0 6"},
      {R"(function* bad() { yield 1; throw new Error('inside'); }
          var out = [];
          for (const run of [g => g.reduce((s, x) => s + x, 0), g => [...g], g => Array.from(g),
                             g => { for (const x of g); }, g => g.map(x => x).toArray()]) {
            var g = bad();
            try { run(g); out.push('no throw'); } catch (e) { out.push(e.message); }
            out.push(JSON.stringify(g.next()));
          }
          out.join(' '))",
       R"(inside {"done":true} inside {"done":true} inside {"done":true} inside {"done":true} inside {"done":true})"},
      {R"(var log = [];
          function* counted() { try { for (let i = 1; i <= 5; i++) yield i; } finally { log.push('closed'); } }
          var g = counted();
          var sum = g.reduce((s, x) => { if (x === 2) log.push(JSON.stringify(g.return(7))); return s + x; }, 0);
          var h = counted(), seen = [];
          for (const x of h) { seen.push(x); if (x === 1) h.next(); }
          var k = counted(), took = k.map(x => { if (x === 1) k.next(); return x; }).toArray();
          [sum, seen.join(), took.join(), log.join()].join(' '))",
       R"(3 1,3,4,5 1,3,4,5 closed,{"value":7,"done":true},closed,closed)"},
      {R"(var out = [];
          function* self() { try { out.push(me.reduce((s, x) => s + x, 0)); } catch (e) { out.push(e.constructor.name); }
                             try { for (const x of me); } catch (e) { out.push(e.constructor.name); }
                             try { out.push([...me].length); } catch (e) { out.push(e.constructor.name); }
                             yield 1; }
          var me = self();
          out.push([...me].join());
          out.join(' '))",
       "TypeError TypeError TypeError 1"},
      {R"(var log = [];
          function inner() {
            var i = 0;
            return { [Symbol.iterator]() { return this; },
                     next() { var d = ++i > 2;
                              return { get value() { log.push('v'); return 'x' + i; },
                                       get done() { log.push('d'); return d; } }; } };
          }
          function* outer() { var sent = yield 'first'; log.push(String(sent)); yield* inner(); return 'last'; }
          var r = [...outer()];
          log.push('|');
          var s = outer().reduce((a, x) => a + x, '');
          var o = (function* () {
            return yield* { [Symbol.iterator]() { return this; }, next() { return { value: 'in', done: false }; },
                            throw(e) { log.push('inner ' + e); return { value: 'caught', done: true }; } };
          })();
          var m = o.map(x => x + '!'), first = m.next().value;
          [r.join(), s, log.join(''), first, JSON.stringify(o.throw('t')), log.pop()].join(' '))",
       R"(first,x1,x2 firstx1x2 undefinedddvddvdv|undefinedddvddvdv in! {"value":"caught","done":true} inner t)"},
  };
  expect_completions(cases);
}

// Seeded generators, with yields as statements, as values used or tested,
// in loops, try/finally, try/catch, yield* and early returns and throws,
// give what stepping them by next() in script gives (and log the same)
// when for-of, spreading, Array.from and the Iterator helpers step them,
// a for-of left by break closing them as a return() would.
TEST(QuickJs, GeneratorsOfEveryYieldShapeStepAsTheirNextInScriptWould) {
  Engine e;
  EXPECT_EQ(completion_text(e, seeded_searches(41, R"js(
    var val = () => pick(['n', "'s' + n", 'n * 2', 'undefined', '[n]', '{ k: n }']);
    var block = d => { var b = ''; for (var i = 1 + rnd(3); i > 0; i--) b += stmt(d) + ' '; return b; };
    var stmt = d => {
      switch (rnd(d > 0 ? 16 : 10)) {
        case 0: case 1: return 'yield ' + val() + ';';
        case 2: return 'log.push(yield ' + val() + ');';
        case 3: return 'log.push(typeof (yield));';
        case 4: return 'if ((yield n) === undefined) log.push("u"); else log.push("d");';
        case 5: return 'v = (yield n) ?? n + 1; log.push(v);';
        case 6: return 'log.push([yield n, yield n + 1].length, n);';
        case 7: return 'n++;';
        case 8: return 'if (n % 7 === 6) { log.push("ret"); return n; }';
        case 9: return 'if (n % 11 === 10) throw new Error("out" + n);';
        case 10: return 'for (let i = 0; i < ' + (1 + rnd(3)) + '; i++) { n++; ' + block(d - 1) + '}';
        case 11: return 'try { ' + block(d - 1) + '} finally { log.push("f" + n); }';
        case 12: return 'try { ' + block(d - 1) + 'if (n % 4 === 1) throw n; } catch (e) { log.push("c" + e); }';
        case 13: return 'yield* [n, n + 1];';
        case 14: return 'log.push(yield* (function* () { ' + block(d - 1) + 'return "in" + n; })());';
        default: return 'while (n < 60) { n++; if (n % 2) continue; ' + block(d - 1) + 'if (n % 5 === 0) break; }';
      }
    };
    var stop = 0;
    var fast = [
      g => { var out = []; for (const x of g) out.push(x); return out; },
      g => [...g],
      g => Array.from(g),
      g => g.toArray(),
      g => g.map(x => x).filter(x => true).toArray(),
      g => { var out = []; g.forEach(x => out.push(x)); return out; },
      g => { var out = []; for (const x of g) { out.push(x); if (out.length === stop) break; } return out; },
    ];
    var slow = (g, until) => {
      for (var out = [];;) {
        var r = g.next();
        if (r.done) return out;
        out.push(r.value);
        if (out.length === until) { g.return(); return out; }
      }
    };
    var run = (f, g) => { var r; try { r = JSON.stringify(f(g)); } catch (e) { r = 'E ' + e; }
                          return r + ' ' + JSON.stringify(g.next()); };
    var bad = [], steps = 0;
    for (var k = 0; k < 300; k++) {
      var src = '(function* (log) { var n = 0, v; ' + block(3) + '})', G = (0, eval)(src);
      for (var c = 0; c < fast.length; c++) {
        stop = 1 + rnd(6);
        var fl = [], sl = [], got = run(fast[c], G(fl)), want = run(g => slow(g, c === 6 ? stop : -1), G(sl));
        got += ' ' + JSON.stringify(fl), want += ' ' + JSON.stringify(sl);
        steps += got.length;
        if (got !== want && bad.length < 3) bad.push(c + ' ' + src + '\n' + got + '\n!= ' + want);
      }
    }
    bad.join('\n') || steps > 50000
  )js").c_str()),
            "true");
}

// Seeded programs of four generators, each walking the ones after it by
// for-of (nested, left by break, return, throws and continue, making
// closures of the bindings of each step), yield*, array patterns and
// spreading, and stepping the latest generator of each kind (itself when it
// runs), give the same values, log and closures, walked by for-of or by
// next with values sent, when the engine runs the generators in the
// for-of's own loop and steps those under a yield* itself as when each
// generator made is stepped by a next of script, which it does neither for.
TEST(QuickJs, GeneratorsRunInTheLoopOfTheirForOfStepAsTheirNextInScriptWould) {
  Engine e;
  EXPECT_EQ(completion_text(e, seeded_searches(47, R"js(
    var val = () => pick(['n', "'s' + n", 'n * 2', 'undefined', '[n]', '({ k: n })']);
    var gen = j => 'W(G' + j + '(log, n + ' + rnd(3) + '))';
    var block = (i, d) => { var b = ''; for (var c = 1 + rnd(3); c > 0; c--) b += stmt(i, d) + ' '; return b; };
    var stmt = (i, d) => {
      var inner = i < 3 ? 1 + i + rnd(3 - i) : -1;
      switch (rnd(inner < 0 ? 8 : d > 0 ? 20 : 14)) {
        case 0: case 1: return 'yield ' + val() + ';';
        case 2: return 'log.push("s" + (yield n));';
        case 3: return 'n++;';
        case 4: return 'if (n % 7 === 6) { log.push("r" + n); return n; }';
        case 5: return 'if (n % 11 === 10) throw new Error("out" + n);';
        case 6: return 'fns.push(() => n);';
        case 7: return 'try { me[' + i + '].next(); } catch (e) { log.push(e.constructor.name); }';
        case 8: case 9:
          return 'for (const x of ' + gen(inner) + ') { log.push(x); ' + (rnd(2) ? 'yield x; ' : '') +
                 (rnd(3) ? '' : 'if (++n % 3 === 0) break; ') + '}';
        case 10: return 'yield* ' + gen(inner) + ';';
        case 11: return 'var [a, b] = ' + gen(inner) + '; log.push(String(a) + b);';
        case 12: return 'log.push([...' + gen(inner) + '].length);';
        case 13:
          return 'for (const x of ' + gen(inner) + ') { for (let k = 0; k < 2; k++) fns.push(() => x + k); ' +
                 'if (n % 2 === 0) continue; yield x; }';
        case 14: return 'for (let i = 0; i < ' + (1 + rnd(3)) + '; i++) { n++; ' + block(i, d - 1) + '}';
        case 15: return 'try { ' + block(i, d - 1) + '} finally { log.push("f' + i + '" + n); }';
        case 16: return 'try { ' + block(i, d - 1) + 'if (n % 4 === 1) throw n; } catch (e) { log.push("c" + e); }';
        case 17:
          return 'try { for (const x of ' + gen(inner) + ') { ' + block(i, d - 1) + '} } catch (e) { log.push("c' + i + '" + e); }';
        case 18: return 'for (const x of ' + gen(inner) + ') { if (x === n) return x; log.push(x); }';
        default:
          return 'log.push((function () { for (const x of ' + gen(inner) + ') if (x !== undefined) return "fn" + x; ' +
                 'return "none"; })());';
      }
    };
    var next = Object.getPrototypeOf(function* () {}.prototype).next;
    var slow = g => { g.next = function (v) { return next.call(this, v); }; return g; };
    var run = (src, W) => {
      var fns = [], top = (0, eval)(src)(W, fns), out = [];
      try { for (const x of top) { out.push(x); if (out.length > 40) break; } out = JSON.stringify(out); }
      catch (e) { out = 'E ' + e; }
      // the same program stepped by next with values sent, which yield* hands on
      var sent = (0, eval)(src)(W, []), steps = [];
      try { for (var v = 0, r; v < 40 && !(r = sent.next('v' + v)).done; v++) steps.push(r.value); }
      catch (e) { steps.push('E ' + e); }
      return out + ' ' + JSON.stringify(top.next()) + ' ' + JSON.stringify(top.log) + ' ' + fns.map(f => f()).join() +
             ' ' + JSON.stringify(steps) + ' ' + JSON.stringify(sent.log);
    };
    var bad = [], steps = 0;
    for (var k = 0; k < 1000; k++) {
      var defs = '';
      for (var i = 3; i >= 0; i--) defs += 'function* G' + i + '(log, n) { ' + block(i, 2) + '} ';
      // G0..G3 remember the latest generator each made in me[]
      var src = '(function (W, fns) { ' + defs + 'var me = [], log = [];' +
                '[G0, G1, G2, G3] = [G0, G1, G2, G3].map((f, j) => (log, n) => me[j] = f(log, n));' +
                'var top = W(G0(log, 0)); top.log = log; return top; })';
      var got = run(src, g => g), want = run(src, slow);
      steps += got.length;
      if (got !== want && bad.length < 3) bad.push(src + '\n' + got + '\n!= ' + want);
    }
    bad.join('\n') || steps > 50000
  )js").c_str()),
            "true");
}

// A generator a for-of runs in its own loop keeps the rules of generators:
// stepped while it runs (by next, return, throw or a for-of of its own) it
// throws a TypeError and goes on; a break or a throw in the loop's body
// closes it, running its finally blocks, and an error out of it passes
// through every generator walking it, each one finished, with the frames
// of each in its stack; a next replaced after the walk started is not the
// one the walk calls, and one replaced before is; an array pattern closes
// what it leaves; closures made at each step keep that step's bindings;
// a yield* hands over its inner iterator's steps, closing it on a break.
TEST(QuickJs, GeneratorsRunInTheLoopOfTheirForOfKeepTheirRules) {
  const ScriptCase cases[] = {
      {R"(var log = [], me;
          function* g() {
            for (const step of [() => me.next(), () => me.return(1), () => me.throw(2), () => { for (const x of me); }])
              try { step(); log.push('no throw'); } catch (e) { log.push(e.constructor.name); }
            yield 1; yield 2;
          }
          me = g(); var out = []; for (const x of me) out.push(x);
          out.join() + ' ' + log.join() + ' ' + JSON.stringify(me.next()))",
       R"(1,2 TypeError,TypeError,TypeError,TypeError {"done":true})"},
      {R"(var log = [];
          function* inner() { try { yield 1; yield 2; yield 3; } finally { log.push('inner closed'); } }
          function* outer() { try { for (const x of inner()) { yield x * 10; } } finally { log.push('outer closed'); } }
          var g = outer(), out = [];
          for (const x of g) { out.push(x); if (x === 20) break; }
          var h = outer();
          try { for (const x of h) { out.push(x); throw new Error('body'); } } catch (e) { log.push(e.message); }
          out.join() + ' ' + log.join() + ' ' + JSON.stringify([g.next(), h.next()]))",
       R"(10,20,10 inner closed,outer closed,inner closed,outer closed,body [{"done":true},{"done":true}])"},
      {R"(function* g() { yield 1; throw new Error('deep'); }
          function* h(it) { for (const x of it) yield x; }
          function walk() { var a = g(), b = h(a), c = h(b), out = [];
                            try { for (const x of c) out.push(x); } catch (e) {
                              out.push(e.message, e.stack.split('\n').slice(1).map(l => l.trim().split(' ')[1]).join('/')); }
                            return out.join(' ') + ' ' + [a, b, c].map(it => it.next().done).join(); }
          walk())",
       R"(1 deep g/h/h/walk/<case>:7:11 true,true,true)"},
      {R"(function* g() { yield 1; throw new Error('deep'); }
          function* h() { yield* g(); }
          var where = e => e.stack.split('\n').slice(1).map(l => l.trim().split(' ')[1]).join('/');
          function walk() { try { for (const x of h()); } catch (e) { return where(e); } }
          function stepped() { var it = h(); it.next(); try { it.next(); } catch (e) { return where(e); } }
          walk() + ' ' + stepped())",
       "g/Generator.next/h/walk/<case>:6:11 g/Generator.next/h/Generator.next/stepped/<case>:6:26"},
      {R"(var GP = Object.getPrototypeOf(function* () {}.prototype), next = GP.next, out = [];
          function* g() { yield 1; yield 2; yield 3; }
          try {
            for (const x of g()) { out.push(x); GP.next = function () { return { value: 'replaced', done: true }; }; }
            out.push('|');
            for (const x of g()) out.push(x);
          } finally { GP.next = next; }
          var own = g(); own.next = function () { return { value: 'own', done: (this.k = (this.k || 0) + 1) > 1 }; };
          for (const x of own) out.push(x);
          out.join())",
       "1,2,3,|,own"},
      {R"(var log = [];
          function* g() { try { for (let i = 1; ; i++) yield i; } finally { log.push('closed'); } }
          var [a, b] = g(); var [c, , d] = g(); var [e, ...rest] = (function* () { yield 7; yield 8; yield 9; })();
          [a, b, c, d, e, rest.join('+'), log.join()].join(' '))",
       "1 2 1 3 7 8+9 closed,closed"},
      {R"(function* g(n) { for (let i = 0; i < n; i++) { let twice = i * 2; yield () => [i, twice]; } }
          var fns = []; for (const f of g(4)) fns.push(f);
          function* h() { var k = 0; for (const f of g(3)) { k++; const j = k; yield () => f()[0] + j; } }
          var more = [...h()], walked = []; for (const f of h()) walked.push(f);
          [fns.map(f => f().join(':')).join(), more.map(f => f()).join(), walked.map(f => f()).join()].join(' '))",
       "0:0,1:2,2:4,3:6 1,3,5 1,3,5"},
      {R"(var log = [];
          var inner = { [Symbol.iterator]() { return this; }, i: 0,
                        next(v) { log.push('next ' + v); return { value: this.i, done: ++this.i > 3 }; },
                        return(v) { log.push('return ' + v); return { done: true }; } };
          function* g() { var got = yield* inner; log.push('got ' + got); yield* [7, 8]; return 'end'; }
          var out = []; for (const x of g()) out.push(x);
          inner.i = 0; for (const x of g()) { out.push(x); if (x === 1) break; }
          function* deep(n) { if (n) yield* deep(n - 1); yield n; }
          for (const x of deep(4)) out.push(x);
          out.join() + ' ' + log.join())",
       "0,1,2,7,8,0,1,0,1,2,3,4 next undefined,next undefined,next undefined,next undefined,got 3,"
       "next undefined,next undefined,return undefined"},
  };
  expect_completions(cases);
}

// A for-of of one realm running a generator of another in its loop runs
// the generator's code in the generator's realm and goes on in its own:
// the arrays each makes have their own realm's prototype, stepped directly
// or through generators of either realm walking each other, as when each
// generator is stepped by a next of script; a yield* of a generator of the
// other realm hands over results of the realm of that generator's next.
TEST(QuickJs, GeneratorsOfAnotherRealmRunInTheLoopOfTheirForOfInTheirRealm) {
  Engine e;
  JSContext* other = JS_NewContext(e.rt);
  JSValue global = JS_GetGlobalObject(e.ctx);
  JS_SetPropertyStr(e.ctx, global, "otherRealm", JS_GetGlobalObject(other));
  JS_FreeValue(e.ctx, global);
  EXPECT_EQ(completion_text(e, R"(
    var next = Object.getPrototypeOf(function* () {}.prototype).next;
    var slow = g => { g.next = function (v) { return next.call(this, v); }; return g; };
    var G = otherRealm.eval('(function* (n) { for (let i = 0; i < n; i++) yield [i, [] instanceof Array]; })');
    var H = otherRealm.eval('(function* (it) { for (const x of it) yield [x[0], [] instanceof Array]; })');
    function* mine(it) { for (const x of it) yield [x[0], [] instanceof Array]; }
    var walk = W => {
      var out = [];
      for (const [i, theirs] of W(G(2))) out.push(i, theirs, [] instanceof Array);
      for (const x of W(H(W(mine(W(G(2))))))) out.push(...x, x instanceof Array, [] instanceof Array);
      for (const x of W(mine(W(H(W(G(1))))))) out.push(...x, x instanceof Array, [] instanceof Array);
      return out.join();
    };
    var fast = walk(g => g);
    var mineOfTheirs = (function* () { yield* G(1); })(), theirsOfMine = H.call(null, mine(G(1)));
    var protos = [mineOfTheirs.next(), mineOfTheirs.next(), (function* () { yield* theirsOfMine; })().next()]
                     .map(r => Object.getPrototypeOf(r) === Object.prototype ? 'mine' : 'theirs').join();
    (fast === walk(slow) ? fast : fast + ' != ' + walk(slow)) + ' ' + protos)"),
            "0,true,true,1,true,true,0,true,false,true,1,true,false,true,0,true,true,true theirs,mine,theirs");
  JS_FreeContext(other);
}

// Generators run in the loop of their for-of, finished by their end, a
// throw, a break, a return and an array pattern, some left suspended and
// dropped, with closures of their frames kept or dropped, leave no object
// behind once their script is done and the collector has run.
TEST(QuickJs, GeneratorsRunInTheLoopOfTheirForOfLeaveNothingBehind) {
  Engine e;
  const char* src = R"((function () {
    function* g(n) { try { for (let i = 0; i < n; i++) { const o = { i }; o.self = o; yield () => o; } }
                     finally { if (n === 3) throw new Error('finally'); } }
    function* h(n) { for (const f of g(n)) { yield f; yield* g(2); } return n; }
    var kept = [];
    for (const f of h(5)) kept.push(f);
    for (const f of h(6)) if (kept.length > 7) break; else kept.push(f);
    try { for (const f of h(3)) kept.push(f); } catch (e) { kept.push(() => e); }
    var [a, b] = h(4), left = h(9); left.next(); left.next();
    for (const f of (function* () { for (const x of g(4)) return x; })()) kept.push(f);
    return kept.map(f => { const v = f(); return v instanceof Error ? v.message : v.i; }).join() + ' ' +
           typeof a + typeof b;
  })())";
  JSValue warm = JS_Eval(e.ctx, src, strlen(src), "<warm>", JS_EVAL_TYPE_GLOBAL);
  ASSERT_FALSE(JS_IsException(warm)) << e.exception_text();
  JS_FreeValue(e.ctx, warm);
  JS_RunGC(e.rt);
  JSMemoryUsage before{}, after{};
  JS_ComputeMemoryUsage(e.rt, &before);
  EXPECT_EQ(completion_text(e, src), "0,0,1,1,0,1,2,0,1,3,0,1,4,0,1,0,0,1,1,0,1,2,0,1,finally functionfunction");
  JS_RunGC(e.rt);
  JS_ComputeMemoryUsage(e.rt, &after);
  EXPECT_EQ(after.obj_count, before.obj_count);
  EXPECT_EQ(after.memory_used_count, before.memory_used_count);
}

// An iterator's reduce, forEach, some, every and find call their callback,
// step their iterator and close it as the steps written in script do:
// seeded iterators (generators, objects whose results log each read and
// whose return() logs, Iterator.from wrappers, arrays' iterators, helpers)
// that end or throw at seeded steps, walked (reduce with or without an
// initial value) by callbacks that keep their arguments or change them,
// read `arguments`, capture them, throw, declare more parameters than
// given or reduce again inside, the same callback included.
TEST(QuickJs, IteratorConsumersCallAndStepAsTheirStepsInScriptWould) {
  Engine e;
  EXPECT_EQ(completion_text(e, seeded_searches(43, R"js(
    var log = [], len = 0, stopAt = -1;
    var add = (a, b) => a + b;
    var callbacks = [
      add, (a, b, i) => a + b * i, (a, b) => { a += b; return a; },
      function (a, b) { return a + arguments.length + b; },
      (a, b, i) => { if (i === stopAt) throw new Error('cb' + i); return a + b; },
      (a, b) => { log.push('acc ' + a); return [a, b].join(); }, (a, b) => { log.push(a + ':' + b); return b % 3; },
      (a, b, i, extra) => a + b + String(extra), (a, b) => { var f = () => b; return a + f(); },
      (a, b) => a + [b, b].values().reduce(add, 0), (a, b) => a + [b].values().reduce(add),
    ];
    function* gen() { try { for (var i = 0; i < len; i++) { log.push('y' + i); if (i === stopAt) throw new Error('gen' + i); yield i; } }
                      finally { log.push('gen closed'); } }
    var user = () => {
      var i = 0;
      return { __proto__: Iterator.prototype,
               next() { var k = i++; log.push('next' + k); if (k === stopAt) throw new Error('next' + k);
                        return { get done() { log.push('done' + k); return k >= len; },
                                 get value() { log.push('value' + k); return k * 3; } }; },
               get return() { log.push('get return'); return () => { log.push('return'); return {}; }; } };
    };
    var sources = [gen, user, () => Iterator.from(user()), () => Array.from({ length: len }, (_, i) => i).values(),
                   () => gen().map(x => x + 1), () => user().filter(x => x % 2 === 0)];
    var model = (it, f, init, hasInit) => {
      var next = it.next, acc, count = 0, r;
      if (!hasInit) {
        r = next.call(it);
        if (r.done) throw new TypeError('empty');
        acc = r.value; count = 1;
      } else acc = init;
      for (;; count++) {
        r = next.call(it);
        if (r.done) return acc;
        try { acc = f(acc, r.value, count); }
        catch (e) { try { var ret = it.return; if (ret !== undefined) ret.call(it); } catch (e2) {} throw e; }
      }
    };
    var walk = kind => (it, f) => {
      var next = it.next, count = 0, r, t;
      for (;; count++) {
        r = next.call(it);
        if (r.done) return kind === 'every' ? true : kind === 'some' ? false : undefined;
        var v = r.value;
        try { t = f(v, count); }
        catch (e) { try { var ret = it.return; if (ret !== undefined) ret.call(it); } catch (e2) {} throw e; }
        if (kind !== 'forEach' && !!t === (kind !== 'every')) {
          var close = it.return;
          if (close !== undefined && close !== null) { var cr = close.call(it); if (Object(cr) !== cr) throw new TypeError(); }
          return kind === 'every' ? false : kind === 'some' ? true : v;
        }
      }
    };
    var run = (src, f, hasInit, reduce) => {
      log = [];
      var it = src(), out;
      try { out = JSON.stringify(reduce(it, f, 'i', hasInit)); } catch (e) { out = e.constructor.name + (e instanceof TypeError ? '' : e.message); }
      return out + ' ' + log.join();
    };
    var bad = [], runs = 0;
    for (var k = 0; k < 3000; k++) {
      len = rnd(6); stopAt = rnd(3) ? -1 : rnd(len + 2);
      var si = rnd(sources.length), ci = rnd(callbacks.length), hasInit = rnd(2) === 0;
      var kind = pick(['reduce', 'reduce', 'forEach', 'some', 'every', 'find']);
      var got = run(sources[si], callbacks[ci], hasInit,
                    kind !== 'reduce' ? (it, f) => it[kind](f) : (it, f, init, h) => h ? it.reduce(f, init) : it.reduce(f));
      var want = run(sources[si], callbacks[ci], hasInit, kind === 'reduce' ? model : walk(kind));
      runs++;
      if (got !== want && bad.length < 3) bad.push([kind, si, ci, hasInit, len, stopAt].join() + '\n' + got + '\n!= ' + want);
    }
    bad.join('\n') || runs
  )js").c_str()),
            "3000");
}

// An empty object made by a literal, Object() or the engine starts from
// the same empty layout each time, which no object given properties,
// frozen, made inextensible or given another prototype changes.
TEST(QuickJs, EmptyObjectsStartFromAnUnchangedLayout) {
  const ScriptCase cases[] = {
      {R"(var a = {}; a.x = 1; var b = {}; var c = Object.preventExtensions({}); var d = {};
          var e = Object.freeze({}); var f = Object.setPrototypeOf({}, null); var g = new Object();
          d.y = 2; g.z = 3;
          [Object.keys(b).length, 'x' in b, Object.isExtensible(d), Object.isFrozen(g), Object.keys(d).join(),
           Object.getPrototypeOf(g) === Object.prototype, Object.getPrototypeOf({}) === Object.prototype,
           Object.keys(g).join(), Object.keys({}).length, JSON.stringify(Object.entries(a))].join(' '))",
       R"(0 false true false y true true z 0 [["x",1]])"},
      {R"(Object.defineProperty(Object.prototype, 'w', { set(v) { this.seen = v; }, configurable: true });
          var o = {}; o.w = 5; var p = {}; delete Object.prototype.w;
          [o.seen, 'seen' in p, Object.keys(p).length, JSON.stringify(Object.getOwnPropertyNames(o))].join(' '))",
       R"(5 false 0 ["seen"])"},
  };
  expect_completions(cases);
}

// Array.from, spreading, concat, map and filter append to the array they
// make as defining each element would, and map, filter, some, every,
// forEach and reduce read each element as a lookup would, at each step:
// an array changed by the callback, holes found on the prototype, a result
// that cannot be extended, has a read-only length, already has elements or
// is no array at all.
TEST(QuickJs, ArrayBuiltinsDefineAndReadEachElementAsItStands) {
  const ScriptCase cases[] = {
      {R"(function* g() { yield 1; yield 2; }
          var a = [, ...g(), , ...[3, , 4]], b = [...g(), ...'xy'];
          var f = ((...r) => r.join())(...g(), 0, ...new Set([5, 5, 6]));
          [a.length, Object.keys(a).join(), 0 in a, 3 in a, b.join(), f].join(' '))",
       "7 1,2,4,5,6 false false 1,2,x,y 1,2,0,5,6"},
      {R"(var src = [1, 2, 3, 4], seen = '';
          Object.defineProperty(Array.prototype, 3, { get() { seen += 'p'; return 40; }, configurable: true });
          try {
            var m = src.map((x, i, o) => { if (i === 0) o.length = 3; return x * 10; });
            var src2 = [1, 2, 3, 4];
            var fl = src2.filter((x, i, o) => { if (i === 1) o.pop(); return x !== 2; });
            var src3 = [1, 2];
            var r = src3.reduce((s, x, i, o) => { if (i === 0) o.push(5); return s + x; }, 0);
            var sm = [0, 1, 2].some((x, i, o) => { o[2] = 7; return x === 7; });
            var ev = [1, , 3].every(x => { seen += x; return true; });
          } finally { delete Array.prototype[3]; }
          [m.join(), m.length, fl.join(), r, sm, ev, seen].join(' '))",
       "10,20,30,400 4 1,3,40 3 true true pp13"},
      {R"(var out = [];
          function C() { return Object.preventExtensions([]); }
          function L() { var a = []; Object.defineProperty(a, 'length', { writable: false }); return a; }
          function H() { return [7, 8, 9]; }
          function O() { return {}; }
          for (const K of [C, L, H, O]) {
            try { var r = Array.from.call(K, [1, 2]); out.push(JSON.stringify(r) + ':' + r.length); }
            catch (e) { out.push(e.constructor.name); }
            try { var s = Array.from.call(K, { length: 2, 0: 'a', 1: 'b' }); out.push(JSON.stringify(s)); }
            catch (e) { out.push(e.constructor.name); }
          }
          class S extends Array { static get [Symbol.species]() { return C; } }
          try { S.from([1, 2, 3]).map(x => x); } catch (e) { out.push('map ' + e.constructor.name); }
          try { S.from([1, 2, 3]).filter(x => x); } catch (e) { out.push('filter ' + e.constructor.name); }
          class T extends Array { static get [Symbol.species]() { return H; } }
          out.push(JSON.stringify(T.from([1, 2]).map(x => -x)), JSON.stringify(T.from([1, 2]).filter(x => x > 1)));
          var spread = { length: 2, 0: 'p', 1: 'q', [Symbol.isConcatSpreadable]: true };
          out.push(JSON.stringify([0].concat(spread, [, 'h'], 'z')));
          out.join(' '))",
       R"(TypeError TypeError TypeError TypeError [1,2]:2 ["a","b"] {"0":1,"1":2,"length":2}:2 )"
       R"({"0":"a","1":"b","length":2} map TypeError filter TypeError [-1,-2,9] [2,8,9] [0,"p","q",null,"h","z"])"},
  };
  expect_completions(cases);
}

// Global variables read and written by functions of scripts in one realm,
// again and again, while what the names stand for changes between calls:
// a later script's lexical declaration over a property of the global
// object, a property deleted, made an accessor, made read-only and made
// again, a lexical declaration before its initialization and one whose
// initialization threw, a constant, a with statement, vars eval adds and
// that are deleted, a property found on the prototype, hundreds of globals
// deleted and added again (their properties moved), functions declared
// again. The answers are those of headless Chromium.
TEST(QuickJs, GlobalVariablesAreFoundWhereTheyAreAtEachAccess) {
  const ScriptCase cases[] = {
      {R"(globalThis.shadow = 'global';
          function readShadow() { try { return shadow; } catch (e) { return e.name; } }
          readShadow() + ' ' + readShadow())",
       "global global"},
      {R"(let shadow = readShadow(); [shadow, readShadow(), globalThis.shadow].join(' '))",
       "ReferenceError ReferenceError global"},
      {R"(shadow = 'lexical'; [readShadow(), readShadow(), globalThis.shadow].join(' '))",
       "lexical lexical global"},
      {R"(globalThis.gone = 1;
          function readGone() { try { return gone; } catch (e) { return e.name; } }
          var r = [readGone(), readGone()]; delete globalThis.gone; r.push(readGone(), typeof gone);
          globalThis.gone = 3; r.push(readGone()); r.join(' '))",
       "1 1 ReferenceError undefined 3"},
      {R"(globalThis.h = 1; var hs = ''; function readH() { return h; } function writeH(v) { h = v; }
          writeH(2); var r = [readH(), readH()];
          Object.defineProperty(globalThis, 'h', { get() { return 'got'; }, set(v) { hs += v; }, configurable: true });
          writeH(5); writeH(6); r.push(readH(), hs);
          Object.defineProperty(globalThis, 'h', { value: 7, writable: true, configurable: true });
          writeH(8); r.push(readH(), hs); r.join(' '))",
       "2 2 got 56 8 56"},
      {R"(Object.defineProperty(globalThis, 'k', { value: 1, writable: true, configurable: true });
          function writeK(v) { 'use strict'; k = v; } function looseK(v) { k = v; }
          writeK(2); writeK(3); Object.defineProperty(globalThis, 'k', { writable: false });
          var r = []; try { writeK(4); } catch (e) { r.push(e.name); } looseK(5); r.push(k); r.join(' '))",
       "TypeError 3"},
      {R"(function readT() { try { return t; } catch (e) { return e.name; } }
          function writeT(v) { try { t = v; return 'set'; } catch (e) { return e.name; } }
          function typeofT() { try { return typeof t; } catch (e) { return e.name; } }
          var before = [readT(), writeT(1), typeofT()]; let t = 5;
          [before.join(), readT(), readT(), typeofT(), writeT(6), writeT(7), t].join(' '))",
       "ReferenceError,ReferenceError,ReferenceError 5 5 number set set 7"},
      {R"(let dead = (() => { throw new Error('boom'); })();)", "THROW Error: boom"},
      {R"(function readDead() { try { return dead; } catch (e) { return e.name; } }
          function typeofDead() { try { return typeof dead; } catch (e) { return e.name; } }
          function writeDead() { try { dead = 1; return 'set'; } catch (e) { return e.name; } }
          [readDead(), readDead(), typeofDead(), writeDead(), writeDead(), readDead()].join(' '))",
       "ReferenceError ReferenceError ReferenceError ReferenceError ReferenceError ReferenceError"},
      {R"(const c1 = 1; function readC() { return c1; }
          function writeC() { try { c1 = 2; return 'set'; } catch (e) { return e.name; } }
          [writeC(), writeC(), readC(), readC()].join(' '))",
       "TypeError TypeError 1 1"},
      {R"(var w = 'global'; function inWith(o) { with (o) { return w; } }
          [inWith({ w: 'obj' }), inWith({}), inWith({}), inWith({ w: 'again' })].join(' '))",
       "obj global global again"},
      {R"(function readE() { try { return ev; } catch (e) { return e.name; } }
          var r = [readE(), readE()]; eval('var ev = 7'); r.push(readE(), readE());
          delete globalThis.ev; r.push(readE()); eval('var ev = 8'); r.push(readE()); r.join(' '))",
       "ReferenceError ReferenceError 7 7 ReferenceError 8"},
      {R"(function readP() { try { return fromProto; } catch (e) { return e.name; } }
          var r = [readP()]; Object.prototype.fromProto = 'proto'; r.push(readP(), readP());
          globalThis.fromProto = 'own'; r.push(readP(), readP()); delete globalThis.fromProto;
          r.push(readP()); delete Object.prototype.fromProto; r.push(readP()); r.join(' '))",
       "ReferenceError proto proto own own proto ReferenceError"},
      {R"(var names = [];
          for (var i = 0; i < 300; i++) { names.push('v' + i); globalThis['v' + i] = i; }
          var sumAll = new Function('return ' + names.join(' + ')); var r = [sumAll(), sumAll()];
          for (var i = 0; i < 300; i += 2) delete globalThis['v' + i];
          for (var i = 0; i < 300; i += 2) globalThis['v' + i] = 2 * i;
          r.push(sumAll(), sumAll());
          for (var i = 0; i < 250; i++) delete globalThis['v' + i];
          globalThis.extra = 1; for (var i = 0; i < 250; i++) globalThis['v' + i] = 1;
          r.push(sumAll(), sumAll()); r.join(' '))",
       "44850 44850 67200 67200 20825 20825"},
      {R"(function f1() { return 1; } function callF() { return f1(); } [callF(), callF()].join(' '))", "1 1"},
      {R"(function f1() { return 2; } var r = [callF(), callF()]; f1 = () => 3; r.push(callF()); r.join(' '))",
       "2 2 3"},
      {R"(function mk(v) { made = v; } function readMade() { return made; } mk(1); var r = [readMade()]; mk(2);
          r.push(readMade(), readMade(), Object.getOwnPropertyDescriptor(globalThis, 'made').configurable);
          r.join(' '))",
       "1 2 2 true"},
      {R"(let counterL = 0; function bump() { counterL++; counterL += 2; return counterL; }
          for (let i = 0; i < 1000; i++) bump(); [counterL, bump()].join(' '))",
       "3000 3003"},
      {R"(globalThis.seeds = 0; function bumpVar() { seeds = seeds + 1; return seeds; }
          for (let i = 0; i < 1000; i++) bumpVar(); var r = [seeds];
          Object.defineProperty(globalThis, 'seeds', { get() { return 100; }, set(v) { r.push('set ' + v); } });
          [bumpVar(), bumpVar(), seeds, r.join()].join(' '))",
       "100 100 100 1000,set 101,set 101"},
  };
  expect_completions(cases);
}

// Named reads of typed arrays: numeric-looking names are elements (missing
// ones undefined, never looked up on the prototype), other names come from
// the object and its prototypes; length is the getter's answer while the
// getter is the built-in one, read on a typed array, and the getter's own
// once it is replaced.
TEST(QuickJs, TypedArrayNamesAndLengthsReadAsTheSpecifiedGets) {
  const ScriptCase cases[] = {
      {R"(for (const k of ['-0', '1.5', 'Infinity', '-Infinity', 'NaN', '1e+21', '2', 'foo', '', 'Inf', 'N'])
            Uint8Array.prototype[k] = 'proto ' + k;
          const u = new Uint8Array([7, 8]);
          ['-0', '1.5', 'Infinity', '-Infinity', 'NaN', '1e+21', '2', 'foo', '', 'Inf', 'N', '1']
            .map(k => String(u[k])).join())",
       "undefined,undefined,undefined,undefined,undefined,undefined,undefined,proto foo,proto ,proto Inf,proto N,8"},
      {R"(const f = new Float64Array(3); let n = 0; for (let i = 0; i < f.length; i++) n += f.length;
          const s = Symbol('s'); Uint8Array.prototype[s] = 'sym';
          [n, u[s], new Int16Array(5).length, new BigInt64Array(2).length].join())",
       "9,sym,5,2"},
      {R"(const b = new ArrayBuffer(8); const w = new Uint16Array(b); const before = w.length;
          const kept = b.transfer(); [before, w.length, kept.byteLength].join())",
       "4,0,8"},
      {R"(const whole = new Uint8Array(10), part = whole.subarray(2, 5), words = new Uint32Array(whole.buffer, 4, 1);
          [part.length, words.length, new Uint8ClampedArray(0).length].join())",
       "3,1,0"},
      {R"(const own = new Uint8Array(2); Object.defineProperty(own, 'length', { value: 'own' });
          let err = ''; try { Object.create(Uint8Array.prototype).length; } catch (e) { err = e.name; }
          [own.length, err].join())",
       "own,TypeError"},
      {R"(const d = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(Int8Array.prototype), 'length');
          Object.defineProperty(Object.getPrototypeOf(Int8Array.prototype), 'length', { get() { return 'mine ' + (this === u); },
            configurable: true });
          const seen = [u.length]; Object.defineProperty(Object.getPrototypeOf(Int8Array.prototype), 'length', d);
          seen.push(u.length); seen.join())",
       "mine true,2"},
  };
  expect_completions(cases);
}

// An object is made in the blocks of the ordinary object freed just before
// it when its layout has as many property slots: what it is made as starts
// afresh whatever the freed one was (frozen, with an accessor, without a
// prototype, with more properties, an iterator result a helper freed) and
// whatever it is made as (an object literal, an array, a function, a Map,
// an error, a class instance, a result made by the engine).
TEST(QuickJs, ObjectsMadeWhereOthersWereFreedStartAfresh) {
  const ScriptCase cases[] = {
      {R"(var out = [];
          var drop = [() => Object.freeze({ a: 1, b: 2 }), () => ({ get a() { return 'getter'; }, b: 2 }),
                      () => Object.setPrototypeOf({ a: 1 }, null), () => ({ a: 1, b: 2, c: 3, d: 4, e: 5 }),
                      () => Object.preventExtensions({ x: [1, 2] }), () => ({})];
          for (var f of drop) {
            f();
            var o = {};
            out.push([Object.keys(o).length, 'a' in o, Object.isExtensible(o), Object.isFrozen(o),
                      Object.getPrototypeOf(o) === Object.prototype, o.a].join(':'));
            o.a = 7;
            out.push(Object.getOwnPropertyDescriptor(o, 'a').writable + ':' + o.a);
          }
          out.join(' '))",
       "0:false:true:false:true: true:7 0:false:true:false:true: true:7 0:false:true:false:true: true:7 "
       "0:false:true:false:true: true:7 0:false:true:false:true: true:7 0:false:true:false:true: true:7"},
      {R"(var made = [];
          for (var i = 0; i < 3; i++) {
            ({ a: i, b: i }); var arr = [];
            ({ a: i }); var fn = function named() { return 'called'; };
            ({ a: i, b: i }); var m = new Map();
            ({ a: i, b: i }); var err = new RangeError('r' + i);
            ({ a: i, b: i }); class C { constructor() { this.k = i; } } var c = new C();
            ({ a: i, b: i }); var res = [i].values().next();
            made.push([arr.length, Array.isArray(arr), fn(), fn.name, m.size, err.message, err instanceof RangeError,
                       c.k, c instanceof C, Object.keys(c).join(), res.value, res.done].join(':'));
          }
          made.join(' '))",
       "0:true:called:named:0:r0:true:0:true:k:0:false 0:true:called:named:0:r1:true:1:true:k:1:false "
       "0:true:called:named:0:r2:true:2:true:k:2:false"},
      {R"(var n = 0, sizes = [];
          var it = { next() {
            var k = n++;
            if (k >= 12) return { value: undefined, done: true };
            if (k % 4 === 1) return { value: k, done: false, a: 1, b: 2, c: 3, d: 4, e: 5, f: 6, g: 7, h: 8, i: 9 };
            if (k % 4 === 2) return Object.freeze({ value: k, done: false });
            return { value: k, done: false };
          } };
          var got = Iterator.from(it).map(v => { var o = { v }; sizes.push(Object.keys(o).join() + Object.isFrozen(o)); return o.v; })
              .toArray();
          [got.join(), sizes.every(s => s === 'vfalse'), sizes.length].join(' '))",
       "0,1,2,3,4,5,6,7,8,9,10,11 true 12"},
  };
  expect_completions(cases);
}


// Ordinary objects freed as cycles by a collection, some of them still
// referred to by others of their cycle while they are freed, leave nothing
// the objects made after reuse or free again.
TEST(QuickJs, ObjectsFreedInCyclesAreNotMadeAgainWhileReferredTo) {
  Engine e;
  for (int round = 0; round < 3; round++) {
    ASSERT_TRUE(run(e, R"(for (var i = 0; i < 200; i++) {
        var a = { n: i }, b = { a, n: -i }, c = { b, a }; a.c = c; a.self = a; b.list = [a, b, c];
      }
      a = b = c = null;)"));
    JS_RunGC(e.rt);
    EXPECT_EQ(completion_text(e, R"(var made = [];
        for (var i = 0; i < 50; i++) { var o = { n: i, m: i }; made.push(o); }
        made.every((o, i) => o.n === i && o.m === i && Object.keys(o).join() === 'n,m') + ' ' + made.length)"),
              "true 50");
  }
}

// A seeded generator for scripts that compare the interpreter's quick paths
// with the general ones and with answers worked out another way: `random()`
// after `let seed = N;`, and `number()`, drawing small integers, halves,
// integers past 2^31, floats of every size up to 2^90 of either sign, and
// now and then -0, NaN, an infinity or a power of two.
const char kSeededNumbers[] = R"(
const random = () => {
  seed = (seed + 0x6d2b79f5) | 0;
  let z = Math.imul(seed ^ (seed >>> 15), seed | 1);
  z ^= z + Math.imul(z ^ (z >>> 7), z | 61);
  return ((z ^ (z >>> 14)) >>> 0) / 4294967296;
};
const pick = a => a[Math.floor(random() * a.length)];
const number = () => {
  const r = random(), sign = random() < 0.4 ? -1 : 1;
  if (r < 0.1) return pick([0, -0, NaN, Infinity, -Infinity, 2 ** 31, 2 ** 32, 2 ** 53, 2 ** 84, 5e-324, 255.5, 254.5]);
  if (r < 0.35) return sign * Math.floor(random() * 300);
  if (r < 0.5) return sign * (Math.floor(random() * 300) + 0.5);
  if (r < 0.65) return sign * Math.floor(random() * 2 ** 40);
  return sign * random() * 2 ** Math.floor(random() * 90);
};
)";

// A script of its own block, so that one realm runs it for several seeds.
std::string seeded_script(int seed, const char* body) {
  return "{ let seed = " + std::to_string(seed) + ";" + kSeededNumbers + body + "}";
}

// Element stores and reads of typed arrays at integer indexes, which the
// interpreter makes in place, against the same stores under string keys
// (the general path), the DataView setters and getters of the same element
// type, and, for Uint8ClampedArray, clamping with halves rounded to even
// worked out in script; indexes past the end, negative, fractional and -0
// are stored to and read too.
TEST(QuickJs, TypedArrayElementStoresConvertAsDataViewsDo) {
  Engine e;
  for (int seed : {7, 8, 9}) {
    std::string src = seeded_script(seed, R"(
const key = k => (Object.is(k, -0) ? '-0' : String(k));
const halfEven = v => { const f = Math.floor(v), r = v - f; return r < 0.5 ? f : r > 0.5 ? f + 1 : f % 2 === 0 ? f : f + 1; };
const clamp = v => (!(v > 0) ? 0 : v >= 255 ? 255 : halfEven(v));
const kinds = [[Int8Array, 'Int8'], [Uint8Array, 'Uint8'], [Int16Array, 'Int16'], [Uint16Array, 'Uint16'],
               [Int32Array, 'Int32'], [Uint32Array, 'Uint32'], [Float16Array, 'Float16'], [Float32Array, 'Float32'],
               [Float64Array, 'Float64'], [Uint8ClampedArray, null]];
const bad = [];
for (const [K, view] of kinds) {
  const n = 8 + Math.floor(random() * 40), size = K.BYTES_PER_ELEMENT;
  const a = new K(n), b = new K(n), dv = new DataView(new ArrayBuffer(n * size)), model = [];
  for (let step = 0; step < 400; step++) {
    const v = number(), r = random();
    const i = r < 0.8 ? Math.floor(random() * n) : pick([n, n + 3, -1, 1.5, -0, 2 ** 32]);
    a[i] = v;
    b[String(i)] = v;
    if (Number.isInteger(i) && i >= 0 && i < n) {
      if (view) dv['set' + view](i * size, v, true);
      else model[i] = clamp(v);
    }
    const j = r < 0.5 ? i : pick([n, -1, 0.5, -0, 'length']);
    if (key(a[j]) !== key(b[String(j)])) bad.push(K.name + ' read ' + key(j) + ': ' + key(a[j]) + ' ' + key(b[String(j)]));
  }
  const got = new Uint8Array(a.buffer).join(), slow = new Uint8Array(b.buffer).join();
  const want = view ? new Uint8Array(dv.buffer).join() : Array.from({ length: n }, (_, i) => model[i] || 0).join();
  if (got !== slow || got !== want) bad.push(K.name + ' bytes ' + got + ' / ' + slow + ' / ' + want);
  for (let i = 0; i < n; i++) {
    const w = view ? dv['get' + view](i * size, true) : model[i] || 0;
    if (key(a[i]) !== key(w)) bad.push(K.name + ' element ' + i + ': ' + key(a[i]) + ' ' + key(w));
  }
}
bad.length ? bad.slice(0, 3).join('; ') : 'same';
)");
    EXPECT_EQ(completion_text(e, src.c_str()), "same") << "seed " << seed;
  }
}

// What the quick element reads and stores leave to the general ones: a
// detached buffer, index accessors on the prototypes (never consulted by a
// typed array, always for an array's missing elements), a conversion that
// detaches the buffer, BigInts, frozen and sealed arrays, arguments objects
// (a mapped one writes its parameter), -0 and fractional keys, subclasses
// and proxies, the place a failed store reports, and elements and lengths
// made read-only (a typed array with elements cannot be frozen). Each case
// is a block of its own in the one realm.
TEST(QuickJs, ElementReadsAndStoresKeepTheirEdgeCases) {
  const ScriptCase cases[] = {
      {R"({ const b = new ArrayBuffer(4), u = new Uint8Array(b); u[1] = 9; const k = b.transfer(); u[1] = 5;
          [u[1], u.length, new Uint8Array(k)[1]].join() })",
       ",0,9"},
      {R"({ const log = []; Object.defineProperty(Uint8Array.prototype, 5, { get() { return 'p'; }, set(v) { log.push(v); },
            configurable: true });
          const u = new Uint8Array(2); u[5] = 1; const r = [u[5], log.length]; delete Uint8Array.prototype[5]; r.join() })",
       ",0"},
      {R"({ const log = []; Object.defineProperty(Array.prototype, 3, { get() { return 'p'; }, set(v) { log.push(v); },
            configurable: true });
          const a = [1, 2]; a[3] = 9; const r = [a[3], a.length, log.join()]; delete Array.prototype[3]; r.join() })",
       "p,2,9"},
      {R"({ const a = [1, 2, 3]; a.length = 1; Array.prototype[2] = 'h'; const r = [a[2], a[0]]; delete Array.prototype[2];
          r.join() })",
       "h,1"},
      {R"({ const b = new ArrayBuffer(2), u = new Uint8Array(b); u[0] = { valueOf() { b.transfer(); return 3; } };
          [u.length, u[0]].join() })",
       "0,"},
      {R"({ const u = new Uint8Array(2); let e; try { u[0] = 1n; } catch (x) { e = x.name; }
          const g = new BigInt64Array(2); g[1] = 5n; let e2; try { g[0] = 1; } catch (x) { e2 = x.name; }
          [e, g[1], typeof g[1], e2].join() })",
       "TypeError,5,bigint,TypeError"},
      {R"({ (function () { 'use strict'; const a = Object.freeze([1, 2]);
            try { a[0] = 5; } catch (e) { return e.name + a[0]; } return 'stored ' + a[0]; })() })",
       "TypeError1"},
      {R"({ const a = Object.freeze([1, 2]); a[1] = 5; const s = Object.seal([3]); s[0] = 4; [a[1], s[0]].join() })", "2,4"},
      {R"({ function g() { arguments[0] = 5; return arguments[0] + arguments.length; }
          function h(x) { arguments[0] = 4; return x; } [g(1, 2), h(1)].join() })",
       "7,4"},
      {R"({ const u = new Float64Array(2); u[-0] = -0; u[1.5] = 3; u['-0'] = 7;
          [Object.is(u[0], -0), u[1.5], u['-0'], Object.keys(u).join()].join() })",
       "true,,,0,1"},
      {R"({ class U extends Uint8Array {} const s = new U(2); s[0] = 300.5; s[1] = -3;
          const p = new Proxy(new Uint8ClampedArray(2), {}); p[0] = 2.5; p[1] = 3.5; [s[0], s[1], p[0], p[1]].join() })",
       "44,253,2,4"},
      {R"({ function put(u, v) { u[0] = v; } let where = '';
          try { put(new Uint8Array(1), 2n); } catch (e) { where = e.stack.split('\n')[1].trim(); } where })",
       "at put (<case>:1:31)"},
      {R"({ const f = new Float32Array(1), h = new Float16Array(1), i = new Int32Array(1);
          f[0] = 1.1; h[0] = 1.1; i[0] = 2 ** 31 + 0.5; [f[0], h[0], i[0]].join() })",
       "1.100000023841858,1.099609375,-2147483648"},
      {R"({ const stores = [
            function () { 'use strict'; Object.freeze(arguments); arguments[0] = 5; },
            function () { 'use strict'; Object.defineProperty(arguments, 0, { writable: false }); arguments[0] = 5; },
            function () { 'use strict'; const a = [1, 2]; Object.defineProperty(a, 0, { writable: false }); a[0] = 5; },
            function () { 'use strict'; const a = [1, 2]; Object.defineProperty(a, 'length', { writable: false });
                          a[1] = 7; if (a[1] !== 7) return; a[2] = 5; }];
          stores.map(f => { try { f(1); return 'stored'; } catch (e) { return e.name; } }).join() })",
       "TypeError,TypeError,TypeError,TypeError"},
      {R"({ const u = new Uint8Array(2); let e = ''; try { Object.freeze(u); } catch (x) { e = x.name; }
          u[0] = 3; e + u[0] })",
       "TypeError3"},
  };
  expect_completions(cases);
}

// Bitwise operators and shifts on numbers that are not both integers, which
// the interpreter converts in place, against the same operators on objects
// whose valueOf answers those numbers (the general conversion) and against
// the results worked out without any of the operators: ToUint32 as the
// remainder of the integer part modulo 2^32, bits one by one, shifts as
// products and quotients.
TEST(QuickJs, BitwiseOperatorsOnFloatsGiveTheirInt32Results) {
  Engine e;
  for (int seed : {11, 12}) {
    std::string src = seeded_script(seed, R"(
const toUint32 = x => (isFinite(x) ? ((Math.trunc(x) % 2 ** 32) + 2 ** 32) % 2 ** 32 : 0);
const signed = u => (u >= 2 ** 31 ? u - 2 ** 32 : u);
const bits = (p, q, f) => {
  let r = 0;
  for (let k = 0, w = 1; k < 32; k++, w *= 2) if (f(Math.floor(p / w) % 2, Math.floor(q / w) % 2)) r += w;
  return signed(r);
};
const bad = [];
for (let step = 0; step < 3000; step++) {
  const x = number(), y = random() < 0.3 ? Math.floor(random() * 40) : number(), X = { valueOf: () => x }, Y = { valueOf: () => y };
  const p = toUint32(x), q = toUint32(y), s = q % 32;
  const got = [x | y, x & y, x ^ y, x << y, x >> y, x >>> y];
  const slow = [X | Y, X & Y, X ^ Y, X << Y, X >> Y, X >>> Y];
  const want = [bits(p, q, (i, j) => i || j), bits(p, q, (i, j) => i && j), bits(p, q, (i, j) => i !== j),
                signed((p * 2 ** s) % 2 ** 32), Math.floor(signed(p) / 2 ** s), Math.floor(p / 2 ** s)];
  if (got.join() !== slow.join() || got.join() !== want.join()) bad.push(x + ' ' + y + ': ' + got + ' / ' + slow + ' / ' + want);
}
bad.length ? bad.slice(0, 3).join('; ') : 'same';
)");
    EXPECT_EQ(completion_text(e, src.c_str()), "same") << "seed " << seed;
  }
}

// A typed array's length read in a loop follows every change of the layouts
// it is read through: a length defined on the array's prototype, on the
// array itself, a replaced getter on the base prototype and its descriptor
// put back, a proxy, a longer chain, Array.prototype and no prototype at
// all, a prototype whose own prototype was replaced, and the built-in
// getter defined one level nearer, which answers the same; a detached
// buffer reads 0.
TEST(QuickJs, TypedArrayLengthsReadInLoopsFollowTheirLayouts) {
  const ScriptCase cases[] = {
      {R"({ const u = new Uint8Array(3), out = [];
          for (let i = 0; i < 4; i++) {
            if (i === 1) Object.defineProperty(Uint8Array.prototype, 'length',
              { get() { return 'mid ' + this.byteLength; }, configurable: true });
            if (i === 2) delete Uint8Array.prototype.length;
            if (i === 3) Object.defineProperty(u, 'length', { value: 'own' });
            out.push(u.length);
          }
          out.join() })",
       "3,mid 3,3,own"},
      {R"({ const base = Object.getPrototypeOf(Uint8Array.prototype), d = Object.getOwnPropertyDescriptor(base, 'length');
          const u = new Uint8Array(4), out = [];
          for (let i = 0; i < 3; i++) {
            if (i === 1) Object.defineProperty(base, 'length', { get() { return 'base'; }, configurable: true });
            if (i === 2) Object.defineProperty(base, 'length', d);
            out.push(u.length);
          }
          out.join() })",
       "4,base,4"},
      {R"({ const u = new Int16Array(2), out = [u.length];
          Object.setPrototypeOf(u, new Proxy(Int16Array.prototype,
            { get(t, k, r) { return k === 'length' ? 'trap' : Reflect.get(t, k, r); } }));
          out.push(u.length);
          Object.setPrototypeOf(u, Object.create(Int16Array.prototype)); out.push(u.length);
          Object.setPrototypeOf(u, Array.prototype); out.push(u.length);
          Object.setPrototypeOf(u, null); out.push(u.length);
          out.join() })",
       "2,trap,2,0,"},
      {R"({ const u = new Uint8Array(4), saved = Object.getPrototypeOf(Uint8Array.prototype);
          Object.setPrototypeOf(Uint8Array.prototype, { get length() { return 'other'; } });
          const r = u.length; Object.setPrototypeOf(Uint8Array.prototype, saved); [r, u.length].join() })",
       "other,4"},
      {R"({ const u = new Uint8Array(4), g = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(Uint8Array.prototype), 'length').get;
          Object.defineProperty(Uint8Array.prototype, 'length', { get: g, configurable: true });
          const r = u.length; delete Uint8Array.prototype.length;
          let e = ''; try { g.call({}); } catch (x) { e = x.name; } [r, e].join() })",
       "4,TypeError"},
      {R"({ class V extends Float32Array {} const v = new V(5), b = new ArrayBuffer(8), w = new Uint32Array(b);
          const out = [v.length, w.length]; b.transfer(); out.push(w.length); out.join() })",
       "5,2,0"},
  };
  expect_completions(cases);
}

// Typed arrays of every class, views to the end of their buffer and of a
// fixed length, at offsets, read in loops while the buffer is detached (and
// resized, where ArrayBuffer.prototype.resize exists: views to the end then
// follow its length and fixed ones go out of bounds) and a length is
// defined and removed on the array, on its class's prototype and on the
// base prototype (a data property, a getter, a getter built on the
// built-in one, the built-in Symbol.toStringTag getter in its place): the
// `.length` read, a loop counting to it and Reflect.get against a model of
// the lengths kept in script. Subclasses and expando properties lengthen
// the chains and layouts the reads go through.
TEST(QuickJs, TypedArrayLengthsInLoopsFollowBuffersAndDefinitions) {
  Engine e;
  for (int seed : {21, 22, 23}) {
    std::string src = seeded_script(seed, R"(
const kinds = [Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array, Int32Array, Uint32Array,
               Float16Array, Float32Array, Float64Array, BigInt64Array, BigUint64Array];
const base = Object.getPrototypeOf(Int8Array.prototype), builtin = Object.getOwnPropertyDescriptor(base, 'length');
const toStringTag = Object.getOwnPropertyDescriptor(base, Symbol.toStringTag).get;
const bad = [];
for (let round = 0; round < 40 && bad.length === 0; round++) {
  const K = pick(kinds), size = K.BYTES_PER_ELEMENT, max = 48;
  let rab = new ArrayBuffer(Math.floor(random() * max) * size, { maxByteLength: max * size });
  const offset = pick([0, 0, 1, 3]) * size, fixed = random() < 0.4 ? 1 + Math.floor(random() * 8) : -1;
  const Sub = class extends K {}, C = random() < 0.25 ? Sub : K;
  if (offset + Math.max(fixed, 0) * size > rab.byteLength) rab = new ArrayBuffer(max * size, { maxByteLength: max * size });
  const a = fixed < 0 ? new C(rab, offset) : new C(rab, offset, fixed);
  let detached = false, own, onProto, onBase;
  const resizable = typeof rab.resize === 'function';
  const count = () => {
    const bytes = detached ? 0 : rab.byteLength;
    if (detached || offset > bytes) return 0;
    if (fixed < 0) return Math.floor((bytes - offset) / size);
    return offset + fixed * size > bytes ? 0 : fixed;
  };
  const model = () => {
    if (own !== undefined) return own;
    if (onProto !== undefined) return onProto === 'plus' ? count() + 1 : onProto;
    if (onBase !== undefined) return onBase === 'plus' ? count() + 1 : onBase === 'tag' ? K.name : onBase;
    return count();
  };
  for (let step = 0; step < 120; step++) {
    const r = random();
    if (r < 0.2 && !detached && resizable) rab.resize(Math.floor(random() * (max + 1)) * size);
    else if (r < 0.23 && !detached) { rab.transfer(); detached = true; }
    else if (r < 0.27) { own = 'own' + step; Object.defineProperty(a, 'length', { value: own, configurable: true }); }
    else if (r < 0.31) { delete a.length; own = undefined; }
    else if (r < 0.35) {
      if (random() < 0.5) { onProto = 'proto' + step; Object.defineProperty(K.prototype, 'length', { value: onProto, configurable: true }); }
      else { onProto = 'plus'; Object.defineProperty(K.prototype, 'length', { get() { return builtin.get.call(this) + 1; }, configurable: true }); }
    }
    else if (r < 0.39) { delete K.prototype.length; onProto = undefined; }
    else if (r < 0.43) {
      const q = random();
      if (q < 0.3) { onBase = 'base' + step; Object.defineProperty(base, 'length', { get() { return 'base' + step; }, configurable: true }); }
      else if (q < 0.6) { onBase = 'plus'; Object.defineProperty(base, 'length', { get() { return builtin.get.call(this) + 1; }, configurable: true }); }
      else { onBase = 'tag'; Object.defineProperty(base, 'length', { get: toStringTag, configurable: true }); }
    }
    else if (r < 0.47) { Object.defineProperty(base, 'length', builtin); onBase = undefined; }
    else if (r < 0.5) a['x' + step] = step;
    const want = model(), got = a.length, via = Reflect.get(a, 'length');
    let steps = 0;
    for (let i = 0; i < a.length && steps < 100; i++) steps++;
    const counted = typeof want === 'number' ? Math.min(want, 100) : 0;
    if (got !== want || via !== want || steps !== counted)
      bad.push(C.name + '/' + K.name + ' round ' + round + ' step ' + step + ': ' + [got, via, steps, want, counted].join());
  }
  delete K.prototype.length;
  Object.defineProperty(base, 'length', builtin);
}
bad.length ? bad.slice(0, 3).join('; ') : 'same';
)");
    EXPECT_EQ(completion_text(e, src.c_str()), "same") << "seed " << seed;
  }
}

// `length` read at every step of a loop over arrays of every class, made
// in this realm, by a subclass and in another realm, while one change of
// the table is made between two steps and undone three steps later: what
// the array, its prototype or the base prototype hold under `length`, the
// base prototype's getter replaced (by a script's function, another
// engine getter, only its setter), other keys on the way, the prototypes
// of the array and of its prototype set to other objects (a proxy and
// another realm's base prototype among them), a sibling array or another
// class's prototype changed, the buffer detached. Each read, of a
// variable and of a field, must be Reflect.get's and what the change makes
// of the array's count.
TEST(QuickJs, TypedArrayLengthReadsSeeEveryChangeOnTheirChain) {
  Engine e;
  JSContext* other = JS_NewContext(e.rt);
  JSValue other_global = JS_GetGlobalObject(other);
  JSValue global = JS_GetGlobalObject(e.ctx);
  JS_SetPropertyStr(e.ctx, global, "otherRealm", other_global);
  const char* src = R"({
const kinds = ['Int8Array', 'Uint8Array', 'Uint8ClampedArray', 'Int16Array', 'Uint16Array', 'Int32Array',
               'Uint32Array', 'Float16Array', 'Float32Array', 'Float64Array', 'BigInt64Array', 'BigUint64Array'];
const put = (o, d) => Object.defineProperty(o, 'length', Object.assign({ configurable: true }, d));
const otherBase = Object.getPrototypeOf(otherRealm.Int8Array.prototype);
const byteLengthGetter = Object.getOwnPropertyDescriptor(otherBase, 'byteLength').get;
const trap = { get: (t, k, r) => k === 'length' ? 'trap' : Reflect.get(t, k, r) };
// [name, change, undo, what the reads answer while changed (n: the count, c: the case)]
const changes = [
  ['own value', c => put(c.a, { value: 'own' }), c => delete c.a.length, n => 'own'],
  ['own getter', c => put(c.a, { get() { return this === c.a ? 'own get' : 'receiver'; } }),
   c => delete c.a.length, n => 'own get'],
  ['own key, then own length', c => { c.a.x = 1; put(c.a, { value: 7 }); },
   c => { delete c.a.length; delete c.a.x; }, n => 7],
  ['own key only', c => { c.a.y = 2; }, c => delete c.a.y, n => n],
  ['own key, then its length later', c => { c.a.z = 3; c.later = () => put(c.a, { value: 'later' }); },
   c => { delete c.a.length; delete c.a.z; }, n => 'later'],
  ['sibling own length', c => put(c.sibling, { value: 'sibling' }), c => delete c.sibling.length, n => n],
  ['proto value', c => put(c.proto, { value: 'proto' }), c => delete c.proto.length, n => 'proto'],
  ['proto with the built-in getter', c => put(c.proto, { get: c.builtin.get }),
   c => delete c.proto.length, n => n],
  ['proto script getter', c => put(c.proto, { get() { return c.builtin.get.call(this) + 1; } }),
   c => delete c.proto.length, n => n + 1],
  ['proto other key', c => { c.proto.w = 1; }, c => delete c.proto.w, n => n],
  ['other class proto value', c => put(c.otherProto, { value: 'other' }), c => delete c.otherProto.length, n => n],
  ['base script getter', c => put(c.base, { get() { return 'base'; } }), c => put(c.base, c.builtin), n => 'base'],
  ['base other engine getter', c => put(c.base, { get: byteLengthGetter }), c => put(c.base, c.builtin),
   (n, c) => n * c.size],
  ['base value', c => put(c.base, { value: 'base value' }), c => put(c.base, c.builtin), n => 'base value'],
  ['base deleted', c => delete c.base.length, c => put(c.base, c.builtin), n => undefined],
  ['base setter only', c => put(c.base, { set(v) {} }), c => put(c.base, c.builtin), n => n],
  ['base made enumerable', c => put(c.base, { enumerable: true }), c => put(c.base, c.builtin), n => n],
  ['array over a plain object over base', c => Object.setPrototypeOf(c.a, Object.create(c.base)),
   c => Object.setPrototypeOf(c.a, c.proto), n => n],
  ['array over an object with length', c => Object.setPrototypeOf(c.a, { length: 'plain' }),
   c => Object.setPrototypeOf(c.a, c.proto), n => 'plain'],
  ['array over a longer chain', c => Object.setPrototypeOf(c.a, Object.create(c.proto)),
   c => Object.setPrototypeOf(c.a, c.proto), n => n],
  ['array over null', c => Object.setPrototypeOf(c.a, null), c => Object.setPrototypeOf(c.a, c.proto),
   n => undefined],
  ['array over a proxy', c => Object.setPrototypeOf(c.a, new Proxy(c.proto, trap)),
   c => Object.setPrototypeOf(c.a, c.proto), n => 'trap'],
  ['array over the base', c => Object.setPrototypeOf(c.a, c.base), c => Object.setPrototypeOf(c.a, c.proto),
   n => n],
  ['proto over an object with length', c => Object.setPrototypeOf(c.proto, { length: 'moved' }),
   c => Object.setPrototypeOf(c.proto, c.protoProto), n => 'moved'],
  ['proto over a proxy of base', c => Object.setPrototypeOf(c.proto, new Proxy(c.protoProto, {})),
   c => Object.setPrototypeOf(c.proto, c.protoProto), n => n],
  ['proto over a trapping proxy', c => Object.setPrototypeOf(c.proto, new Proxy(c.protoProto, trap)),
   c => Object.setPrototypeOf(c.proto, c.protoProto), n => 'trap'],
  ['proto over the other realm base', c => Object.setPrototypeOf(c.proto, otherBase),
   c => Object.setPrototypeOf(c.proto, c.protoProto), n => n],
  ['buffer detached', c => c.buf.transfer(), null, n => 0],
];
const realms = [['here', globalThis, false], ['subclass', globalThis, true], ['other realm', otherRealm, false]];
const bad = [];
const show = v => typeof v + ':' + String(v);
for (const [realmName, g, sub] of realms) {
  for (const name of kinds) {
    const K = sub ? class extends g[name] {} : g[name];
    const base = Object.getPrototypeOf(g[name].prototype);
    const builtin = Object.getOwnPropertyDescriptor(base, 'length');
    for (const [what, change, undo, changed] of changes) {
      const size = g[name].BYTES_PER_ELEMENT;
      const buf = new g.ArrayBuffer(8 * size), a = new K(buf);
      const c = { a, buf, sibling: new K(3), proto: K.prototype, protoProto: Object.getPrototypeOf(K.prototype),
                  base, builtin, size, later: null,
                  otherProto: g[name === 'Int8Array' ? 'Uint8Array' : 'Int8Array'].prototype };
      const box = { a };
      for (let step = 0; step < 10; step++) {
        if (step === 3) change(c);
        if (step === 4 && c.later) c.later();
        if (step === 7 && undo) undo(c);
        const byVariable = a.length, byField = box.a.length, general = Reflect.get(a, 'length');
        const n = buf.detached ? 0 : buf.byteLength / size;
        const want = step < 3 || (step >= 7 && undo) ? 8 : step === 3 && c.later ? n : changed(n, c);
        if (byVariable !== general || byField !== general || general !== want)
          bad.push(realmName + ' ' + name + ' / ' + what + ' step ' + step + ': ' +
                   [byVariable, byField, general, want].map(show).join());
      }
    }
  }
}
bad.length ? bad.length + ' wrong: ' + bad.slice(0, 4).join('; ') : 'same';
})";
  EXPECT_EQ(completion_text(e, src), "same");
  JSAtom name = JS_NewAtom(e.ctx, "otherRealm");
  JS_DeleteProperty(e.ctx, global, name, 0);
  JS_FreeAtom(e.ctx, name);
  JS_FreeValue(e.ctx, global);
  JS_FreeContext(other);
}

// C functions called from script, by the short path for generic functions
// given at least as many arguments as their length and by the general one
// for the others: the native frames backtraces show, the magic that tells
// startsWith, endsWith and includes apart, natives given fewer arguments
// than their length, and the receivers of natives called through call and
// apply.
TEST(QuickJs, NativeCallsKeepTheirFramesAndArguments) {
  const ScriptCase cases[] = {
      {R"({ function f() { throw new Error('x'); } let r = '';
          try { [1].map(f); } catch (e) { r = e.stack.split('\n').slice(1, 4).map(l => l.trim().split(' ')[1]).join(); }
          r })",
       "f,Array.map,<case>:2:21"},
      {R"({ let r = ''; try { [].reduce((a, b) => a); } catch (e) { r = e.name + ' ' + e.stack.split('\n')[1].trim(); }
          r })",
       "TypeError at Array.reduce (<anonymous>)"},
      {R"(['abc'.startsWith('a'), 'abc'.endsWith('c'), 'abc'.includes('b'), 'abc'.startsWith('b'),
          'abc'.endsWith('b')].join())",
       "true,true,true,false,false"},
      {R"(['abc'.at(), 'abc'.padEnd(5).length, [3, 1, 2].indexOf(), Math.max(), 'x'.concat()].join())",
       "a,5,-1,-Infinity,x"},
      {R"({ const o = { n: 2, m(k) { return this.n * k; } };
          [Function.prototype.call.call(o.m, o, 5), Reflect.apply(o.m, { n: 3 }, [4]),
           [1, 2, 3].map(Math.sqrt, null).length].join() })",
       "10,12,3"},
  };
  expect_completions(cases);
}

// The array methods that call a function for each element read each one
// as it is when they reach it: arrays shrunk and elements made getters by
// the callback, holes read from the prototype, answers of every kind taken
// for their truth, searches from the end, and subclasses, proxies and
// array-likes searched as any object.
TEST(QuickJs, ArrayCallbacksSeeTheArrayAsItChanges) {
  const ScriptCase cases[] = {
      {R"([[1, 2, 3, 4].findIndex((x, i, a) => { if (i === 0) a.length = 2; return x === 4; }),
          [1, 2, 3].findIndex((x, i, a) => { if (i === 0) a.pop(); return x === undefined; })].join())",
       "-1,2"},
      {R"({ const a = [1, 2, 3];
          [a.findIndex((x, i) => { if (i === 0) Object.defineProperty(a, 2, { get() { return 'g'; } }); return x === 'g'; }),
           a.find((x, i) => i === 2)].join() })",
       "2,g"},
      {R"({ const a = [1, 2]; a.length = 3; Array.prototype[2] = 'p';
          const r = [a.findIndex(x => x === 'p'), a.find(x => x === 'p')]; delete Array.prototype[2]; r.join() })",
       "2,p"},
      {R"([[0, 1, 2].findIndex(x => x), ['', 'a'].findIndex(x => x), [null, {}].findIndex(x => x),
          [0, -0, NaN, 0.5].findIndex(x => x), [1].some(() => 0n), [0, 1, 2].filter(x => x).length,
          [2, 0].every(x => x), [3, 4].every(x => x), [0, 0.5].some(x => x), [0, 7].find(x => x)].join())",
       "1,1,1,3,false,2,false,true,true,7"},
      {R"([[1, 2, 3, 2].findLastIndex(x => x === 2), [1, 2, 3, 2].findLast(x => x < 3),
          [1, 2, 3].findLastIndex((x, i, a) => { if (i === 2) a.length = 1; return x === 2; })].join())",
       "3,2,-1"},
      {R"({ class A extends Array {}
          const p = new Proxy([5, 6], { get(t, k, r) { return k === '1' ? 7 : Reflect.get(t, k, r); } });
          [A.from([1, 2, 3]).findIndex(x => x === 3), Array.prototype.find.call(p, x => x === 7),
           Array.prototype.findIndex.call({ length: 2, 1: 'b' }, x => x === 'b')].join() })",
       "2,7,1"},
  };
  expect_completions(cases);
}

// Number-to-string worked out another way: the fewest digits that printf
// rounds correctly and strtod reads back as the same double, laid out by
// the language's rules for String(x).
std::string shortest_number_text(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-Infinity" : "Infinity";
  if (x == 0) return "0";
  // The nearest p-digit decimal, or else the one on the far side of x,
  // which reads back when x is a power of two and its lower gap is narrower.
  std::string digits;
  int n = 0;  // the value is 0.digits * 10^n
  for (int p = 1; p <= 17 && digits.empty(); p++) {
    char buf[64];
    snprintf(buf, sizeof buf, "%.*e", p - 1, std::fabs(x));
    std::string nearest;
    const char* c = buf;
    for (; *c != 'e'; c++)
      if (*c != '.') nearest += *c;
    const int exp10 = atoi(c + 1) - (p - 1);
    for (long long step : {0, 1, -1}) {
      const std::string d = std::to_string(std::stoll(nearest) + step);
      if (strtod((d + "e" + std::to_string(exp10)).c_str(), nullptr) != std::fabs(x)) continue;
      digits = d;
      n = exp10 + static_cast<int>(d.size());
      break;
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int k = static_cast<int>(digits.size());
  std::string out = x < 0 ? "-" : "";
  if (k <= n && n <= 21) return out + digits + std::string(n - k, '0');
  if (0 < n && n <= 21) return out + digits.substr(0, n) + "." + digits.substr(n);
  if (-6 < n && n <= 0) return out + "0." + std::string(-n, '0') + digits;
  out += digits.substr(0, 1);
  if (k > 1) out += "." + digits.substr(1);
  return out + "e" + (n - 1 < 0 ? "-" : "+") + std::to_string(std::abs(n - 1));
}

std::string engine_number_text(Engine& e, double x) {
  JSValue v = JS_NewFloat64(e.ctx, x);
  const char* s = JS_ToCString(e.ctx, v);
  std::string out = s ? s : "<no string>";
  JS_FreeCString(e.ctx, s);
  JS_FreeValue(e.ctx, v);
  return out;
}

double from_bits(uint64_t bits) {
  double d;
  memcpy(&d, &bits, sizeof d);
  return d;
}

// Doubles of every binary exponent (random bits), subnormals, decimal-looking
// values (cents, page-style reals), powers of ten, the values halfway between
// two short decimals, the edges of the plain and exponent layouts, and the
// neighbours of each.
std::vector<double> seeded_doubles(uint32_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<double> out = {0.0, -0.0, NAN, INFINITY, -INFINITY, 5e-324, 2.2250738585072014e-308,
                             2.2250738585072009e-308, 1.7976931348623157e308, 1e21, 1e-7, 1e-6,
                             9007199254740992.0, 9007199254740993.0, 0.1, 0.2, 0.3, 1.0 / 3};
  for (int j = -323; j <= 308; j++) out.push_back(strtod(("1e" + std::to_string(j)).c_str(), nullptr));
  for (int b = -1074; b <= 1023; b++) out.push_back(std::ldexp(1.0, b));
  for (int i = 0; i < 2000; i++) {
    const uint64_t r = rng();
    out.push_back(from_bits(r));                                      // any exponent
    out.push_back(from_bits(r & 0x800fffffffffffffULL));              // subnormal
    out.push_back(static_cast<double>(static_cast<int64_t>(r % 2000001) - 1000000) / 100);
    out.push_back((static_cast<double>(r >> 11) / 9007199254740992.0 - 0.5) *
                  std::pow(10.0, static_cast<int>(rng() % 10) - 2));
    // a short decimal with a 5 after it, which may be exactly halfway
    out.push_back((static_cast<double>(r % 100000) + 0.5) * std::ldexp(1.0, static_cast<int>(rng() % 120) - 60));
    out.push_back(static_cast<double>(r % 1000000) * std::pow(10.0, static_cast<int>(rng() % 60) - 30));
  }
  const size_t n = out.size();
  for (size_t i = 0; i < n; i++) {
    out.push_back(std::nextafter(out[i], INFINITY));
    out.push_back(std::nextafter(out[i], -INFINITY));
  }
  return out;
}

TEST(QuickJs, NumberToStringGivesTheShortestRoundTripDigits) {
  Engine e;
  for (uint32_t seed : {1u, 2u, 3u}) {
    int wrong = 0;
    for (double x : seeded_doubles(seed)) {
      const std::string want = shortest_number_text(x);
      const std::string got = engine_number_text(e, x);
      if (got != want && ++wrong <= 5) ADD_FAILURE() << "seed " << seed << ": " << want << " written as " << got;
    }
    EXPECT_EQ(wrong, 0) << "seed " << seed;
  }
  // Radix 10 through the other ways numbers become text.
  EXPECT_EQ(completion_text(e, R"([(0.1 + 0.2).toString(), (-1.5e-7).toString(10), [1e21, 123.456, -0].join(),
      JSON.stringify([5e-324, 0.000001, 1.7976931348623157e308]), `${2 ** 70}`, String(-0), (25).toString(36)].join(' '))"),
            "0.30000000000000004 -1.5e-7 1e+21,123.456,0 [5e-324,0.000001,1.7976931348623157e+308] "
            "1.1805916207174113e+21 0 p");
}

// Integers become text two decimal digits at a time and a digit of a power
// of two radix by a table: ints and whole doubles of every digit count up
// to 2^53, both signs, the ends of the int range and the powers of ten
// and their neighbours, in every radix, written as a digit at a time by
// exact division in script.
TEST(QuickJs, IntegersWrittenInEveryRadixAsDivisionWritesThem) {
  Engine e;
  EXPECT_EQ(completion_text(e, R"(
    let seed = 17;
    const rnd = n => Math.floor((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 4294967296 * n);
    const values = [0, -0, 1, -1, 2147483647, -2147483648, 4294967295, 4294967296, 2 ** 53, -(2 ** 53), 2 ** 53 - 1];
    for (let p = 1; p < 1e16; p *= 10) values.push(p, p - 1, p + 1, -p);
    for (let i = 0; i < 3000; i++) {
      const digits = 1 + rnd(16), low = Math.max(0, digits - 9);
      const v = rnd(10 ** Math.min(digits, 9)) * 10 ** low + rnd(10 ** low);
      values.push(rnd(2) ? v : -v);
    }
    const written = (v, r) => {
      let n = Math.abs(v), s = '';
      do { s = '0123456789abcdefghijklmnopqrstuvwxyz'[n % r] + s; n = Math.floor(n / r); } while (n > 0);
      return (v < 0 ? '-' : '') + s;
    };
    const bad = [];
    for (const v of values) {
      if (!Number.isSafeInteger(v)) continue;
      for (let r = 2; r <= 36; r++) {
        const want = written(v, r), got = v.toString(r);
        if (got !== want && bad.length < 5) bad.push(v + ' in ' + r + ': ' + got + ' / ' + want);
      }
      if (String(v) !== written(v, 10) && bad.length < 5) bad.push('String(' + v + ')');
      if (`${v}` !== written(v, 10) && bad.length < 5) bad.push('template ' + v);
    }
    values.length + ' ' + bad.join('; '))"),
            std::to_string(11 + 16 * 4 + 3000) + " ");
}

// What a global function of one or two arguments returns for a string, as
// the bits of its double (numbers only).
double call_on_string(Engine& e, const char* fn, const std::string& s, int radix = 0) {
  JSValue global = JS_GetGlobalObject(e.ctx);
  JSValue f = JS_GetPropertyStr(e.ctx, global, fn);
  JSValue args[2] = {JS_NewStringLen(e.ctx, s.data(), s.size()), JS_NewInt32(e.ctx, radix)};
  JSValue r = JS_Call(e.ctx, f, global, 2, args);
  double d = NAN;
  JS_ToFloat64(e.ctx, &d, r);
  for (JSValue v : {r, args[0], args[1], f, global}) JS_FreeValue(e.ctx, v);
  return d;
}

uint64_t bits_of(double d) {
  uint64_t b;
  memcpy(&b, &d, sizeof b);
  return b;
}

// Decimal strings of 1 to 20 digits with the point anywhere and exponents
// near and past the double's range, and the shortest and longer forms of
// random doubles, read by parseFloat and Number: each must be the double
// strtod rounds it to.
TEST(QuickJs, NumberParsingRoundsCorrectly) {
  Engine e;
  std::mt19937_64 rng(7);
  int wrong = 0;
  for (int i = 0; i < 30000 && wrong < 5; i++) {
    std::string s = rng() % 2 ? "-" : "";
    const int digits = 1 + rng() % 20, dot = rng() % (digits + 1);
    for (int k = 0; k < digits; k++) {
      if (k == dot && k > 0) s += '.';
      s += static_cast<char>('0' + rng() % 10);
    }
    if (rng() % 2) s += "e" + std::to_string(static_cast<int>(rng() % 700) - 350);
    if (i % 3 == 0) {
      char buf[40];
      snprintf(buf, sizeof buf, "%.*g", 1 + static_cast<int>(rng() % 17), from_bits((rng() & ~(0x7ffULL << 52)) | (rng() % 2046 + 1) << 52));
      s = buf;
    }
    const uint64_t want = bits_of(strtod(s.c_str(), nullptr));
    for (const char* fn : {"parseFloat", "Number"}) {
      if (bits_of(call_on_string(e, fn, s)) != want && ++wrong <= 5)
        ADD_FAILURE() << fn << "('" << s << "') is not " << strtod(s.c_str(), nullptr);
    }
  }
  // Integers in every radix, up to 2^53 and past it.
  for (int i = 0; i < 20000 && wrong < 5; i++) {
    const int radix = 2 + rng() % 35;
    const uint64_t v = rng() >> (rng() % 64);
    char buf[80];
    int len = 0;
    for (uint64_t x = v; len == 0 || x; x /= radix) buf[len++] = "0123456789abcdefghijklmnopqrstuvwxyz"[x % radix];
    std::string s(buf, len);
    std::reverse(s.begin(), s.end());
    if (rng() % 4 == 0) std::transform(s.begin(), s.end(), s.begin(), ::toupper);
    const double want = radix == 10 ? strtod(s.c_str(), nullptr) : static_cast<double>(v);
    if (bits_of(call_on_string(e, "parseInt", s, radix)) != bits_of(want) && ++wrong <= 5)
      ADD_FAILURE() << "parseInt('" << s << "', " << radix << ") is not " << want;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(completion_text(e, R"([parseFloat(' \t\n\v\f\r\u00a0\ufeff\u2028\u2029\u1680\u2000\u3000 -1.5e3x'),
      parseFloat('1_000'), Number('1_000'), Number(' 12 '), Number('1e'), parseFloat('1e'), parseFloat('.5e-1'),
      parseFloat('-.0'), 1 / parseFloat('-0'), parseFloat('1e400'), parseFloat('5e-324'), parseFloat('2.4703282292062328e-324'),
      parseInt('0x1f'), parseInt('0x1f', 16), parseInt('0x1f', 10), parseInt('-0x10'), parseInt('0b11'), parseInt('017'),
      parseInt(' +42px'), parseInt('z', 37), parseInt('Zz', 36), Number('0b11'), Number('0o17'), Number('-0x10'),
      Number('0x1_0'), parseInt('9007199254740993'), parseInt('123456789012345678901234567890')].join())"),
            "-1500,1,NaN,12,NaN,1,0.05,0,-Infinity,Infinity,5e-324,5e-324,31,31,0,-16,0,17,42,NaN,1295,3,15,NaN,NaN,"
            "9007199254740992,1.2345678901234568e+29");
}

// parseFloat reads digits 8 at a time and makes a number of at most 2^53
// and a power of ten up to 10^22 with one multiply or divide: digit runs
// of every length up to 19 and past it with the point at every place,
// mantissas around 2^53, exponents around ±22 and past them, leading
// zeros, and the bytes next to '0' and '9' right after a block of digits,
// each must give the double strtod rounds its number to.
TEST(QuickJs, ShortDecimalsReadAsTheNearestDouble) {
  Engine e;
  std::mt19937_64 rng(2027);
  const char* mantissas[] = {"9007199254740992", "9007199254740993", "9007199254740991", "18014398509481984",
                             "4503599627370497", "1", "5", "9999999999999999999", "1000000000000000000"};
  const char* tails[] = {"", "", "x", "/", ":", "e", "e+", " 7", ".", "\x7f"};
  int wrong = 0, n = 0;
  for (int i = 0; i < 40000 && wrong < 5; i++) {
    std::string digits;
    if (i % 5 == 0) {
      digits = mantissas[rng() % std::size(mantissas)];
    } else {
      const int count = 1 + rng() % 21;
      for (int k = 0; k < count; k++) digits += static_cast<char>('0' + rng() % 10);
    }
    std::string s = rng() % 2 ? "-" : "";
    if (rng() % 4 == 0) s += std::string(1 + rng() % 9, '0');
    const size_t dot = rng() % (digits.size() + 2);
    if (dot <= digits.size()) {
      s += digits.substr(0, dot) + "." + digits.substr(dot);
    } else {
      s += digits;
    }
    if (rng() % 2) s += (rng() % 2 ? "e" : "E") + std::to_string(static_cast<int>(rng() % 61) - 30);
    const std::string text = s + tails[rng() % std::size(tails)];
    const uint64_t want = bits_of(strtod(s.c_str(), nullptr));
    n++;
    if (bits_of(call_on_string(e, "parseFloat", text)) != want && ++wrong <= 5)
      ADD_FAILURE() << "parseFloat('" << text << "') is not " << strtod(s.c_str(), nullptr);
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(n, 40000);
}

// Strings built by many appends (and prepends, and both, of one- and
// two-byte pieces from one unit to tens of kilobytes), while other
// variables keep earlier states of them: each has the text of the same
// pieces joined, read whole and unit by unit, and every kept state still
// has its own.
TEST(QuickJs, StringsBuiltByAppendsHoldTheirPieces) {
  Engine e;
  EXPECT_EQ(completion_text(e, R"(
    let seed = 5;
    const rnd = n => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; };
    const piece = () => {
      const n = [1, 3, 40, 300, 600, 9000, 70000][rnd(7)], c = rnd(4) ? 97 + rnd(26) : 0x3b1 + rnd(20);
      return String.fromCharCode(c).repeat(n) + rnd(1000);
    };
    const bad = [];
    for (let round = 0; round < 12; round++) {
      let s = '', parts = [], kept = [];
      const steps = 200 + rnd(round < 6 ? 3000 : 60000), way = round % 3;
      for (let i = 0; i < steps; i++) {
        const p = rnd(round < 6 ? 20 : 3000) ? 'x' + i + ',' : piece();
        if (way === 1 && rnd(4) === 0) { s = p + s; parts.unshift(p); } else { s += p; parts.push(p); }
        if (way === 2 && rnd(100) === 0) kept.push([s, parts.join('')]);
      }
      const want = parts.join('');
      if (s.length !== want.length || s !== want) bad.push('whole ' + round);
      for (let k = 0; k < 200; k++) {
        const i = rnd(want.length);
        if (s.charCodeAt(i) !== want.charCodeAt(i)) { bad.push('unit ' + round + ' ' + i); break; }
      }
      kept.forEach(([t, w], j) => { if (t !== w) bad.push('kept ' + round + ' ' + j); });
    }
    bad.slice(0, 5).join('; ')
  )"),
            "");
}

// toFixed against the definition worked with BigInts: n is the integer
// nearest |x| * 10^f (the larger of two), written with f digits after the
// point, over seeded doubles of every size below 10^21 (subnormals, exact
// halves such as 0.125, integers) and every f the method takes.
TEST(QuickJs, ToFixedIsTheNearestScaledInteger) {
  Engine e;
  EXPECT_EQ(completion_text(e, R"(
    let seed = 99;
    const rnd = n => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; };
    const view = new DataView(new ArrayBuffer(8));
    const fixed = (x, f) => {
      view.setFloat64(0, Math.abs(x));
      const bits = view.getBigUint64(0), exp = Number(bits >> 52n);
      let m = bits & ((1n << 52n) - 1n), e = exp - 1075;
      if (exp == 0) e = -1074; else m |= 1n << 52n;
      let num = m * 10n ** BigInt(f), den = 1n;
      if (e >= 0) num <<= BigInt(e); else den <<= BigInt(-e);
      const n = (2n * num + den) / (2n * den);
      let t = n.toString().padStart(f + 1, '0');
      if (f > 0) t = t.slice(0, -f) + '.' + t.slice(-f);
      return (x < 0 ? '-' : '') + t;
    };
    const bad = [];
    for (let i = 0; i < 30000 && bad.length < 5; i++) {
      view.setUint32(0, (rnd(2) << 31 | (rnd(4) ? 1023 - 80 + rnd(150) : rnd(1092)) << 20 | rnd(1 << 20)) >>> 0);
      view.setUint32(4, rnd(1 << 24) << 8 | rnd(256));
      let x = view.getFloat64(0);
      if (rnd(8) == 0) x = pick(i);
      const f = rnd(3) ? rnd(23) : rnd(101);
      if (!(Math.abs(x) < 1e21)) continue;
      if (x.toFixed(f) !== fixed(x, f)) bad.push(x + '.toFixed(' + f + ') = ' + x.toFixed(f));
    }
    function pick(i) {
      const exact = [0.125, 2.5, -0.5, 1.005, 0, -0, 5e-324, -1e-7, 123.456, 2 ** 52 + 1, 2 ** 69, 999999999999999900000];
      return exact[rnd(exact.length)] * (rnd(2) ? 1 : -1) / 2 ** rnd(4);
    }
    bad.join('; ') || [(0.125).toFixed(2), (-0).toFixed(1), (-1e-7).toFixed(3), NaN.toFixed(2), (1e21).toFixed(2)].join())"),
            "0.13,0.0,-0.000,NaN,1e+21");
}

// parseInt and parseFloat read a one-byte string in place and take any
// other string through the general reader: the same text with a unit after
// it that no number can hold goes the general way, and must give the same
// number for seeded white space, signs, digit runs, points, exponents
// whole and cut short, and what follows a number.
TEST(QuickJs, NumberReadingInPlaceAgreesWithTheGeneralReader) {
  Engine e;
  EXPECT_EQ(completion_text(e, R"(
    let seed = 2027;
    const rnd = n => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; };
    const pick = a => a[rnd(a.length)];
    const digits = n => { let s = ''; for (let i = 0; i < n; i++) s += '0123456789'[rnd(10)]; return s; };
    const readers = [s => parseFloat(s), s => parseInt(s), s => parseInt(s, 10), s => parseInt(s, 0)];
    const bad = [];
    for (let i = 0; i < 40000; i++) {
      let s = pick(['', '', ' ', '\t\n', '\u00a0', '\r\v\f ']) + pick(['', '', '-', '+']) +
              (rnd(4) ? '' : '000') + digits(rnd(21)) + pick(['', '', '.']) + digits(rnd(3) ? rnd(21) : 0) +
              pick(['', '', 'e', 'E5', 'e+', 'e-12', 'e400', 'e-400', 'e0000000000000000000003', 'e-']) +
              pick(['', '', 'x', '.', 'e', '_1', '\u00e9', '0x', ' 1', '-', '.5']);
      if (rnd(20) == 0)
        s = pick(['0x1f', ' 0X', '-0x', '0x', 'Infinity', '-Infinity', '+Infinityx', 'infinity', '.', '-.', '+', '', '  ']);
      readers.forEach((read, k) => {
        if (!Object.is(read(s), read(s + '\u0100')) && bad.length < 5) bad.push(k + ':' + JSON.stringify(s));
      });
    }
    bad.join())"),
            "");
}

// A block left by an exception (a throw in it, from a function it calls,
// or into a generator paused in it) and entered again makes new bindings:
// closures made in it keep the ones they were made with, for block
// variables, functions declared in the block, catch parameters, switch
// cases and classes, reading and writing them.
TEST(QuickJs, ClosuresKeepTheBindingsOfBlocksLeftByExceptions) {
  const ScriptCase cases[] = {
      {"var gs = []; for (let i = 0; i < 3; i++) { try { let x = i; gs.push(() => x); throw 0; } catch (e) {} }"
       "gs.map(g => g()).join()",
       "0,1,2"},
      {"var gs = []; for (let i = 0; i < 3; i++) { try { let x = i * 2; function f() { return x; } gs.push(f); throw 0; }"
       " catch (e) {} } gs.map(g => g()).join()",
       "0,2,4"},
      {"var gs = [], thrower = () => { throw 1; }; for (let i = 0; i < 3; i++) { try { const y = 'c' + i;"
       " gs.push(() => y); thrower(); } catch (e) {} } gs.map(g => g()).join()",
       "c0,c1,c2"},
      {"var fs = []; function* g() { for (let i = 0; i < 3; i++) { try { let x = i; fs.push(() => x); yield; }"
       " catch (e) {} } } var it = g(); it.next(); it.throw(1); it.throw(2); fs.map(f => f()).join()",
       "0,1,2"},
      {"var set, get0, seen; for (let i = 0; i < 2; i++) { try { let x = i; if (i === 0) { set = v => { x = v; };"
       " get0 = () => x; } else { set(9); seen = x; } throw 0; } catch (e) {} } [seen, get0()].join()",
       "1,9"},
      {"var gs = []; for (let i = 0; i < 3; i++) { try { try { throw i; } catch (e) { gs.push(() => e); throw 'again'; } }"
       " catch (e) {} } gs.map(g => g()).join()",
       "0,1,2"},
      {"var gs = []; for (let i = 0; i < 3; i++) { try { try { throw [i]; } catch ([e]) { gs.push(() => e); throw 0; } }"
       " catch (e) {} } gs.map(g => g()).join()",
       "0,1,2"},
      {"var gs = []; for (let i = 0; i < 3; i++) { try { switch (i) { default: let z = 'z' + i; gs.push(() => z);"
       " throw 0; } } catch (e) {} } gs.map(g => g()).join()",
       "z0,z1,z2"},
      {"var gs = []; for (let i = 0; i < 3; i++) { try { class K { static n = i; m() { return K.n; } } gs.push(new K());"
       " throw 0; } catch (e) {} } gs.map(k => k.m()).join()",
       "0,1,2"},
      {"var gs = [], k = 0; while (k < 3) { try { let x = k++; gs.push(() => x); throw x; } catch (e) { continue; } }"
       "gs.map(g => g()).join()",
       "0,1,2"},
      // a block left normally, and one whose closure is made before its binding is set
      {"var gs = []; for (let i = 0; i < 3; i++) { let x = i; gs.push(() => x); } gs.map(g => g()).join()", "0,1,2"},
      {"var gs = []; for (let i = 0; i < 2; i++) { try { gs.push(() => x); if (i) gs[1](); let x = i; throw 0; }"
       " catch (e) { if (i) gs.push(e.name); } } gs.slice(2).join()",
       "ReferenceError"},
  };
  expect_completions(cases);
}

// Reads and writes of `let`, `const` and class bindings lose their checks
// only where the binding is always initialised: a read that some way
// reaches before the declaration must still throw, from closures, switch
// cases, a loop's body entered again, catch and finally blocks, eval,
// generators, default parameters, class bodies and derived constructors.
TEST(QuickJs, BindingsReadBeforeTheirDeclarationStillThrow) {
  const ScriptCase cases[] = {
      {R"((() => { const f = () => x; let r; try { f(); } catch (e) { r = e.name; } let x = 1; return r + f() + x; })())",
       "ReferenceError11"},
      {R"((() => { const r = []; for (const k of [0, 1]) { switch (k) { case 0: let a = 'a'; r.push(a);
          case 1: try { r.push(a); } catch (e) { r.push(e.name); } } } return r.join(); })())",
       "a,a,ReferenceError"},
      {R"((() => { const r = [], fs = []; for (let k = 0; k < 3; k++) { try { r.push(y); } catch (e) { r.push('T'); }
          let y = k; fs.push(() => y); r.push(y); } return r.join('') + fs.map(f => f()).join(''); })())",
       "T0T1T2012"},
      {R"((() => { let i = 0, out = ''; while (i < 3) { if (i > 0) try { out += v; } catch (e) { out += 'T'; }
          let v = i; out += v; i++; } return out; })())",
       "0T1T2"},
      {R"((() => { let r = ''; for (let i = 0; i < 2; i++) { if (i === 1) { try { r += m; } catch (e) { r += 'T'; }
          continue; } let m = 'm'; r += m; } return r; })())",
       "mT"},
      {R"((() => { const r = []; for (let i = 0; i < 2; i++) { try { r.push(w); } catch (e) { r.push('T'); }
          finally { r.push(i); } let w = i; r.push(w); try { w++; } finally { r.push(w); } } return r.join(''); })())",
       "T001T112"},
      {R"((() => { let r = []; try { r.push(eval('x')); } catch (e) { r.push(e.name); } let x = 2; r.push(eval('x'));
          try { eval('let z = z + 1'); } catch (e) { r.push(e.name); } return r.join(); })())",
       "ReferenceError,2,ReferenceError"},
      {R"((() => { function* g() { try { yield t; } catch (e) { yield e.name; } let t = 5; yield t; yield t + 1; }
          return [...g()].join(); })())",
       "ReferenceError,5,6"},
      {R"((() => { const r = []; try { (function (a = b, b) { return a; })(undefined, 2); } catch (e) { r.push(e.name); }
          r.push((function (a, b = () => a) { let c = b(); return c + a; })(3)); return r.join(); })())",
       "ReferenceError,6"},
      {R"((() => { const r = []; try { typeof q; } catch (e) { r.push(e.name); } let q = 1; r.push(typeof q);
          try { new C(); } catch (e) { r.push(e.name); } class C {}
          try { class D { [D]() {} } } catch (e) { r.push(e.name); } return r.join(); })())",
       "ReferenceError,number,ReferenceError,ReferenceError"},
      {R"((() => { const r = []; class A {} class B extends A { constructor(k) {
          if (k === 0) { try { this.x = 1; } catch (e) { r.push(e.name); } super(); }
          else { const f = () => super(); f(); } this.y = k; } }
          r.push(new B(0).y, new B(1).y); return r.join(); })())",
       "ReferenceError,0,1"},
      {R"((() => { const c = 1; let r; try { c = 2; } catch (e) { r = e.name; } let u;
          try { u = w; } catch (e) { r += e.name; } let w = 3; u = w; return r + u + c; })())",
       "TypeErrorReferenceError31"},
  };
  expect_completions(cases);
}

// A seeded function body over the bindings a, b, c and d: declarations in
// blocks, loops, switch cases and try/finally blocks, with reads and
// writes before and after them, each logged or its error logged.
void tdz_body(std::mt19937_64& rng, int depth, std::string& direct, std::string& closures) {
  static const char* const kNames[] = {"a", "b", "c", "d"};
  std::string declared;
  const int statements = 1 + rng() % 5;
  for (int s = 0; s < statements; s++) {
    const std::string x = kNames[rng() % 4], k = std::to_string(rng() % 10);
    const unsigned kind = depth >= 3 ? rng() % 3 : rng() % 8;
    auto both = [&](const std::string& t) { direct += t, closures += t; };
    auto nested = [&] { tdz_body(rng, depth + 1, direct, closures); };
    if (kind == 0 && declared.find(x) == std::string::npos) {
      declared += x;
      both((rng() % 3 ? "let " : "const ") + x + " = " + k + "; ");
    } else if (kind <= 1) {
      direct += "try { o.push(" + x + "); } catch (e) { o.push(e.name[0]); } ";
      closures += "try { o.push((() => " + x + ")()); } catch (e) { o.push(e.name[0]); } ";
    } else if (kind == 2) {
      direct += "try { " + x + " = " + k + "; o.push('w'); } catch (e) { o.push(e.name[0]); } ";
      closures += "try { (v => { " + x + " = v; })(" + k + "); o.push('w'); } catch (e) { o.push(e.name[0]); } ";
    } else if (kind == 3) {
      both("{ "), nested(), both("} ");
    } else if (kind == 4) {
      const std::string i = "i" + std::to_string(depth);
      both("for (let " + i + " = 0; " + i + " < 2; " + i + "++) { "), nested(), both("} ");
    } else if (kind == 5) {
      both("switch (" + k + " % 3) { case 0: "), nested(), both("case 1: "), nested(), both("default: "), nested(),
          both("} ");
    } else if (kind == 6) {
      both("if (" + k + " & 1) { "), nested(), both("} else { "), nested(), both("} ");
    } else {
      both("try { "), nested(), both("} finally { "), nested(), both("} ");
    }
  }
}

// Every seeded body logs the same through its reads and writes as the same
// body whose reads and writes are made from closures, which check the
// binding whatever the function they are made in knows of it.
TEST(QuickJs, SeededBindingAccessesMatchTheirClosureAccesses) {
  Engine e;
  std::mt19937_64 rng(2027);
  int thrown = 0, read = 0;
  for (int i = 0; i < 400; i++) {
    std::string direct, closures;
    tdz_body(rng, 0, direct, closures);
    const std::string start = "(() => { 'use strict'; const o = []; ", end = "return o.join(''); })()";
    const std::string want = completion_text(e, (start + closures + end).c_str());
    EXPECT_EQ(completion_text(e, (start + direct + end).c_str()), want) << direct;
    thrown += std::count(want.begin(), want.end(), 'R');
    read += std::count_if(want.begin(), want.end(), [](char c) { return c >= '0' && c <= '9'; });
  }
  // both kinds of answer were met often
  EXPECT_GT(thrown, 200);
  EXPECT_GT(read, 200);
}

// A seeded program run as the body of `(function (SEED, ROUNDS) { ... })`,
// which starts with `seed` (from SEED) and `rnd(n)`, one of 0 .. n-1 drawn
// from it: its answer as completion_text() gives it. The generator works in
// exact 32-bit steps (Math.imul): a product of doubles past 2^53 rounds and
// cuts the sequence's period to about ten thousand draws.
std::string seeded_run(Engine& e, const char* body, int seed, int rounds) {
  const std::string src = std::string("(function (SEED, ROUNDS) {\n") +
                          "let seed = SEED;\n"
                          "const rnd = n => (((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) >>> 8) % n);\n" +
                          body + "})(" + std::to_string(seed) + ", " + std::to_string(rounds) + ")";
  return completion_text(e, src.c_str());
}

// The array built-ins that call a callback at each step give it what the
// same steps written in script give it, whatever its shape: fewer or more
// parameters than it is passed, an arguments object (mapped or not),
// parameters it writes or closures keep, defaults and rest, a callback that
// changes the array under the walk, throws at a seeded step or calls
// built-ins on the same array again. The values the built-in lets go after
// each call stay alive while the array holds them.
const char kCallbackShapes[] = R"js(
const show = v => typeof v === 'symbol' ? 'sym' : typeof v === 'bigint' ? v + 'n' :
  typeof v === 'function' ? 'fn' : Array.isArray(v) ? '[' + Array.from(v, show) + ']' :
  v && typeof v === 'object' ? '{' + Object.keys(v).map(k => k + ':' + show(v[k])) + '}' :
  Object.is(v, -0) ? '-0' : typeof v === 'string' ? JSON.stringify(v) : String(v);
const kinds = () => [1, -0, 2.5, 'ab' + rnd(9), '', null, undefined, { k: rnd(5) }, [rnd(3)], Symbol.iterator, 10n, () => 1, NaN, true];
function array() {
  const n = rnd(10), a = [];
  for (let i = 0; i < n; i++) { const c = kinds(); a.push(c[rnd(c.length)]); }
  if (n && rnd(3) === 0) delete a[rnd(n)];
  return a;
}
// Callbacks of every shape; each logs what it was given and answers from
// it, and some change the array, their parameters or their arguments
// object at a seeded step.
let log, fns, at, hits;
const note = (...xs) => { log.push(xs.map(show).join(' ')); };
const answer = v => (show(v).length + hits++) % 3 === 0;
const shapes = [
  () => v => { note(v); return answer(v); },
  () => (v, i, a) => { note(v, i, a === arr); return answer(v); },
  () => (v, i, a, extra, more) => { note(v, i, extra, more); return answer(i); },
  () => function (v, i) { 'use strict'; note(arguments.length, arguments[2] === arr, arguments[3], v); return answer(v); },
  () => function (v, i) { arguments[0] = 'w' + i; arguments[1] = -1; note(v, i, arguments.length); return answer(i); },
  () => (v, i) => { v = typeof v; i = i * 2; note(v, i); return answer(v); },
  () => (v, i) => { fns.push(() => [v, i]); i += 100; return answer(i); },
  () => (v, i = 5, ...rest) => { note(v, i, rest.length, rest[0] === arr); return answer(rest); },
  () => (v, i, a) => { if (i === at) { a.push('p' + i); a[i + 1] = 'z'; } note(v, i); return answer(v); },
  () => (v, i, a) => { if (i === at) { a.length = i; } note(v, i); return answer(v); },
  () => (v, i, a) => { if (i === at) { delete a[i + 1]; a.pop(); } note(v, i); return answer(v); },
  () => (v, i) => { if (i === at) throw new RangeError('stop ' + i); note(v); return answer(v); },
  () => (v, i, a) => { note(v, i, a.findIndex(w => w === v), a.some((w, j) => j > i)); return answer(v); },
  () => function f(v, i) { note(v, i, this === undefined); return answer(v); },
];
// The built-ins as the language defines them, calling the callback from script.
const ref = {
  findIndex(a, f) { const n = a.length; for (let k = 0; k < n; k++) if (f(a[k], k, a)) return k; return -1; },
  find(a, f) { const n = a.length; for (let k = 0; k < n; k++) { const v = a[k]; if (f(v, k, a)) return v; } },
  findLastIndex(a, f) { for (let k = a.length - 1; k >= 0; k--) if (f(a[k], k, a)) return k; return -1; },
  findLast(a, f) { for (let k = a.length - 1; k >= 0; k--) { const v = a[k]; if (f(v, k, a)) return v; } },
  forEach(a, f) { const n = a.length; for (let k = 0; k < n; k++) if (k in a) f(a[k], k, a); },
  map(a, f) { const n = a.length, r = new Array(n); for (let k = 0; k < n; k++) if (k in a) r[k] = f(a[k], k, a); return r; },
  filter(a, f) { const n = a.length, r = []; for (let k = 0; k < n; k++) if (k in a) { const v = a[k]; if (f(v, k, a)) r.push(v); } return r; },
  some(a, f) { const n = a.length; for (let k = 0; k < n; k++) if (k in a && f(a[k], k, a)) return true; return false; },
  every(a, f) { const n = a.length; for (let k = 0; k < n; k++) if (k in a && !f(a[k], k, a)) return false; return true; },
  reduce(a, f) { const n = a.length; let acc = 'start'; for (let k = 0; k < n; k++) if (k in a) acc = f(acc, a[k], k, a); return acc; },
  reduceRight(a, f) { let acc = 'end'; for (let k = a.length - 1; k >= 0; k--) if (k in a) acc = f(acc, a[k], k, a); return acc; },
};
const viaBuiltIn = {
  reduce: (a, f) => a.reduce(f, 'start'),
  reduceRight: (a, f) => a.reduceRight(f, 'end'),
};
let arr;
function run(shape, call) {
  const a = array();
  at = a.length ? rnd(a.length) : 0;
  arr = a; log = []; fns = []; hits = 0;
  let out;
  try { out = show(call(a, shape())); } catch (e) { out = 'threw ' + e.name + ' ' + e.message; }
  // blocks let go too soon would be taken again here
  const junk = Array.from({ length: 40 }, (_, i) => ({ i, s: 'junk' + i }));
  return [out, show(a), log.join('|'), fns.map(g => show(g())).join('|'), junk.length].join(' / ');
}
let bad = [];
for (let round = 0; round < ROUNDS; round++) {
  for (const name of Object.keys(ref)) {
    const s = rnd(shapes.length), start = seed;
    const want = run(shapes[s], ref[name]);
    seed = start;
    const got = run(shapes[s], viaBuiltIn[name] || ((a, f) => a[name](f)));
    if (got !== want) bad.push(name + ' shape ' + s + ': ' + got + ' <> ' + want);
  }
}
return bad.slice(0, 5).join('\n');
)js";

TEST(QuickJs, ArrayCallbacksOfEveryShapeSeeWhatCallsFromScriptSee) {
  for (int seed : {5, 11, 2027}) {
    Engine e;
    EXPECT_EQ(seeded_run(e, kCallbackShapes, seed, 150), "") << "seed " << seed;
  }
}

// Comparators that read their arguments object, write their parameters,
// answer strings or objects, sort again inside or throw order an array as
// a stable insertion sort calling them from script does, in place or by
// toSorted; one that throws leaves the array as it was.
const char kComparatorShapes[] = R"js(
const show = v => v === undefined ? 'u' : typeof v === 'object' ? v.k + '.' + v.id : String(v);
const key = v => typeof v === 'object' ? v.k : v;
let calls, at;
// Comparators that read their arguments object, write their parameters,
// take more parameters than given, answer strings or objects, or throw.
const cmps = [
  (x, y) => key(x) - key(y),
  function (x, y) { x = key(x); y = key(y); return x < y ? -1 : x > y ? 1 : 0; },
  function () { return key(arguments[0]) - key(arguments[1]) + (arguments.length - 2); },
  (x, y, z) => z === undefined ? String(key(x) - key(y)) : 'bad',
  (x, y) => ({ valueOf: () => key(x) - key(y) }),
  (x, y) => { if (++calls === at) throw new TypeError('cmp'); return key(y) - key(x); },
  function f(x, y) { if (calls++ % 7 === 0) [3, 1, 2].sort(f); return key(x) - key(y); },
];
// a stable insertion sort calling the comparator from script
function ref(a, f) {
  const n = a.length, vals = [];
  let undef = 0;
  for (let k = 0; k < n; k++) if (k in a) { if (a[k] === undefined) undef++; else vals.push(a[k]); }
  for (let i = 1; i < vals.length; i++) {
    const x = vals[i];
    let j = i;
    while (j > 0 && +f(vals[j - 1], x) > 0) { vals[j] = vals[j - 1]; j--; }
    vals[j] = x;
  }
  const r = vals.concat(Array(undef).fill(undefined));
  for (let k = 0; k < n; k++) if (k < r.length) a[k] = r[k]; else delete a[k];
  return a;
}
const bad = [];
for (let round = 0; round < ROUNDS; round++) {
  const n = rnd(round % 10 === 0 ? 300 : 20), a = [];
  for (let i = 0; i < n; i++) a.push(rnd(6) === 0 ? undefined : rnd(2) ? rnd(9) : { k: rnd(9), id: i });
  if (n && rnd(3) === 0) delete a[rnd(n)];
  const c = rnd(cmps.length), b = a.slice();
  // within the fewest comparisons any sort of the values makes
  const values = a.filter(v => v !== undefined).length;
  at = values < 2 ? 0 : 1 + rnd(values - 1);
  let want, got;
  if (rnd(3) === 0) {
    // toSorted: a new array, holes taken as undefined, the array left as it was
    calls = 0;
    try { want = ref(Array.from(a), cmps[c]).map(show).join() + ' | ' + a.map(show).join(); } catch (e) { want = e.name + ' ' + a.map(show).join(); }
    calls = 0;
    try { got = b.toSorted(cmps[c]).map(show).join() + ' | ' + b.map(show).join(); } catch (e) { got = e.name + ' ' + b.map(show).join(); }
  } else {
    calls = 0;
    try { want = ref(a.slice(), cmps[c]).map(show).join(); } catch (e) { want = e.name + ' ' + a.map(show).join(); }
    calls = 0;
    try { got = b.sort(cmps[c]).map(show).join(); } catch (e) { got = e.name + ' ' + b.map(show).join(); }
  }
  if (got !== want) bad.push('cmp ' + c + ': ' + got + ' <> ' + want);
}
return bad.slice(0, 5).join('\n');
)js";

TEST(QuickJs, SortComparatorsOfEveryShapeOrderAsAStableSortInScript) {
  for (int seed : {9, 31}) {
    Engine e;
    EXPECT_EQ(seeded_run(e, kComparatorShapes, seed, 300), "") << "seed " << seed;
  }
}

// Comparators of many shapes, consistent or not, throwing, changing the
// array or sorting again, are called with the same pairs in the same order
// as a model of the engine's sort in script calls them, and leave the array
// (or a proxy's log of stores) as the model leaves it, arrays longer than
// their elements whose last hole an element of their prototype fills too.
const char kComparatorCalls[] = R"js(
// mulberry32, seeded: the comparators draw from it too, the same draws for
// the model and the engine
let state = SEED;
const draw = n => {
  state = (state + 0x6d2b79f5) | 0;
  let z = Math.imul(state ^ (state >>> 15), state | 1);
  z ^= z + Math.imul(z ^ (z >>> 7), z | 61);
  return ((z ^ (z >>> 14)) >>> 0) % n;
};
// The engine's sort with a comparator, in script. The values present and
// not undefined are taken in index order; a pass looks for one run
// (ascending, or strictly descending and then reversed); any other order is
// sorted by binary insertion in runs of 8, merged in pairs, bottom up, a
// slot of the second run going first only when the one of the first run
// compares after it. A value compared with itself, or the pair the
// comparator was last called with, is answered without a call; a tie goes
// by the values' places. The sorted values, then the undefineds, are
// written back and the rest deleted, as the language says (a store or a
// delete that fails throws).
function modelSort(a, f) {
  'use strict';
  const s = [];
  let undef = 0;
  const len = a.length;
  for (let k = 0; k < len; k++) {
    if (!(k in a)) continue;
    const v = a[k];
    if (v === undefined) undef++; else s.push({ v, pos: k });
  }
  let hasLast = false, lastA, lastB, lastCmp;
  const cmp = (x, y) => {
    let c;
    if (x.v === y.v) c = 0;
    else if (hasLast && lastA === x.v && lastB === y.v) c = lastCmp;
    else {
      const r = +f(x.v, y.v);
      c = (r > 0) - (r < 0);
      hasLast = true; lastA = x.v; lastB = y.v; lastCmp = c;
    }
    return c || (x.pos > y.pos) - (x.pos < y.pos);
  };
  const n = s.length;
  let run = 1;
  if (n >= 2) {
    const first = cmp(s[0], s[1]) > 0;
    for (let i = 2; i < n && run; i++) if ((cmp(s[i - 1], s[i]) > 0) !== first) run = 0;
    if (run && first) s.reverse();
  }
  if (!run) {
    for (let lo = 0; lo < n; lo += 8) {
      const end = Math.min(lo + 8, n);
      for (let i = lo + 1; i < end; i++) {
        const x = s[i];
        let l = 0, h = i - lo;
        while (l < h) { const m = (l + h) >> 1; if (cmp(s[lo + m], x) > 0) h = m; else l = m + 1; }
        s.splice(i, 1); s.splice(lo + l, 0, x);
      }
    }
    for (let w = 8; w < n; w *= 2) {
      for (let lo = 0; lo + w < n; lo += 2 * w) {
        const mid = lo + w, end = Math.min(lo + 2 * w, n);
        if (cmp(s[mid - 1], s[mid]) <= 0) continue;
        const buf = s.slice(lo, mid);
        let i = 0, j = mid, k = lo;
        while (i < buf.length && j < end) s[k++] = cmp(buf[i], s[j]) > 0 ? s[j++] : buf[i++];
        while (i < buf.length) s[k++] = buf[i++];
      }
    }
  }
  let k = 0;
  for (; k < n; k++) a[k] = s[k].v;
  for (let u = 0; u < undef; u++, k++) a[k] = undefined;
  for (; k < len; k++) delete a[k];
  return a;
}
const show = v => v === undefined ? 'u' : typeof v === 'object' ? 'o' + v.k + '.' + v.id : String(v);
const key = v => typeof v === 'object' ? v.k : v % 9;
let log, calls, at, target, depth = 0;
const note = (x, y) => { log.push(show(x) + '~' + show(y)); if (++calls === at) throw new RangeError('cmp ' + calls); };
// comparators of many shapes: consistent or not, keeping their arguments or
// not (an arguments object, a parameter written, fewer or more parameters,
// bound), answering numbers that are not ints, strings, objects, NaN, and
// ones that change the array sorted or sort again inside
const cmps = [
  (x, y) => { note(x, y); return key(x) - key(y); },
  (x, y) => { note(x, y); return key(y) - key(x); },
  function (x, y) { note(x, y); return (key(x) - key(y)) / 3; },
  (x, y) => { note(x, y); return draw(3) - 1; },
  (x, y) => { note(x, y); return draw(5) === 0 ? NaN : draw(2) ? 'x' : String(key(x) - key(y)); },
  function () { note(arguments[0], arguments[1]); return key(arguments[0]) - key(arguments[1]); },
  function (x, y) { note(x, y); x = key(x); y = key(y); return x < y ? -1 : x > y ? 1 : 0; },
  (x) => { note(x, x); return key(x) - 4; },
  (x, y, z) => { note(x, y); return z === undefined ? key(x) - key(y) : 99; },
  (x, y) => { note(x, y); return { valueOf: () => key(x) - key(y) + 0.5 }; },
  function (x, y) { note(x, y); return this === undefined ? key(x) - key(y) : 7; },
  function f(x, y) {
    note(x, y);
    if (calls % 5 === 0 && depth < 2) { depth++; try { [3, 1, 2].sort(f); } finally { depth--; } }
    return key(x) - key(y);
  },
  (x, y) => { note(x, y); if (calls % 4 === 0) target.push(draw(9)); return key(x) - key(y); },
  (x, y) => { note(x, y); if (calls === 3) target.length = draw(4); return key(x) - key(y); },
  (x, y) => { note(x, y); if (calls % 3 === 0) target[draw(target.length + 1)] = draw(50); return key(x) - key(y); },
  ((x, y) => { note(x, y); return key(x) - key(y); }).bind(null),
  // a class (called without new, it throws), a generator and an async
  // function (their objects answer NaN)
  class { constructor(x, y) { note(x, y); } },
  function* (x, y) { note(x, y); yield key(x) - key(y); },
  async (x, y) => { note(x, y); return key(x) - key(y); },
  (x, y) => {
    note(x, y);
    return { valueOf() { if (calls === at + 1) throw new TypeError('valueOf'); return key(x) - key(y); } };
  },
];
const bad = [];
for (let round = 0; round < ROUNDS; round++) {
  const n = draw(round % 8 === 0 ? 400 : 40), a = [], shared = { k: draw(9), id: 'same' };
  const order = draw(4);
  for (let i = 0; i < n; i++) {
    const r = draw(8);
    const k = order === 1 ? i : order === 2 ? n - i : draw(9);
    // ints are all different: two equal ints may be told apart by their
    // bits, which the model cannot see
    const m = 9 * (order === 1 ? i : order === 2 ? n - i : draw(40) * 100 + i) + k % 9;
    a.push(r === 0 ? undefined : r === 1 ? shared : r < 4 ? { k, id: i } : m);
  }
  if (n && draw(3) === 0) delete a[draw(n)];
  const c = draw(cmps.length);
  at = draw(3) === 0 ? 1 + draw(2 * n + 1) : -1;
  const results = [], proxied = draw(5) === 0;
  // the array may be longer than its elements, its last hole answered by
  // an element of its prototype: a value, or a getter that logs its call
  const grow = draw(4) === 0 ? 1 + draw(3) : 0, inherit = grow ? draw(3) : 0;
  for (const sort of [modelSort, (b, f) => b.sort(f)]) {
    // a proxy shows each store and delete of the write back
    const b = proxied ? new Proxy(a.slice(), {
      set(t, k, v) { log.push('set ' + k); t[k] = v; return true; },
      deleteProperty(t, k) { log.push('delete ' + k); return delete t[k]; },
    }) : a.slice();
    target = b; log = []; calls = 0;
    if (grow) b.length += grow;
    const last = b.length - 1;
    if (inherit) {
      const hole = inherit === 1 ? { value: 1000003, writable: true } : { get() { log.push('get'); return 1000004; } };
      Object.setPrototypeOf(b, Object.create(Array.prototype, { [last]: hole }));
    }
    const saved = state;
    let out;
    try { sort(b, cmps[c]); out = 'ok'; } catch (e) { out = e.name + ': ' + e.message; }
    state = saved;
    const left = Array.from({ length: b.length }, (_, k) => k in b ? show(b[k]) : 'h');
    results.push(out + ' | ' + left.join() + ' | ' + log.join());
  }
  if (results[0] !== results[1]) bad.push('cmp ' + c + ' n ' + n + ':\n' + results[1] + '\n<>\n' + results[0]);
  for (let i = 0; i < 10; i++) draw(2);
}
return bad.slice(0, 3).join('\n');
)js";

TEST(QuickJs, SortComparatorsAreCalledAsAModelOfTheSortCallsThem) {
  for (int seed : {3, 17, 2026}) {
    Engine e;
    EXPECT_EQ(seeded_run(e, kComparatorCalls, seed, 300), "") << "seed " << seed;
  }
}

// Callbacks that recurse through the built-ins calling them reach the
// stack's bound as a catchable error, after which calls go on as before;
// an error thrown in a callback names the callback, the built-in and its
// caller in its stack.
TEST(QuickJs, CallbacksRecursingThroughBuiltInsStopAtTheStackBound) {
  Engine e;
  EXPECT_EQ(completion_text(e, R"js(
    function deep(n) { return [0].findIndex(() => deep(n + 1) >= 0); }
    function sorts() { return [2, 1].sort(function c(x, y) { [2, 1].sort(c); return x - y; }); }
    function maps() { return [1].map(function m() { return [1].map(m); }); }
    function reduces() { return [1, 2].reduce(function r(a) { return [1, 2].reduce(r, a); }, 0); }
    const out = [];
    for (const f of [deep, sorts, maps, reduces]) {
      try { f(0); out.push('no error'); } catch (e) { out.push(e.name + ': ' + e.message); }
      out.push([5, 6, 7].findIndex(v => v === 7) + [3, 1, 2].sort((x, y) => x - y).join(''));
    }
    function check(v) { if (v === 3) throw new Error('three'); return false; }
    function outer() { return [1, 2, 3].findIndex(check); }
    try { outer(); } catch (e) { out.push(e.stack.split('\n').slice(1).map(l => l.trim()).filter(l => l).join(' | ')); }
    out.join('\n')
  )js"),
            "InternalError: stack overflow\n2123\n"
            "InternalError: stack overflow\n2123\n"
            "InternalError: stack overflow\n2123\n"
            "InternalError: stack overflow\n2123\n"
            "at check (<case>:11:44) | at Array.findIndex (<anonymous>) | at outer (<case>:12:41) | at <case>:13:11");
}

// A built-in that calls a callback at every step of a walk with no end
// (an array-like object of the longest length) is stopped by the
// interrupt handler, which the calls poll.
TEST(QuickJs, InterruptHandlerStopsABuiltInCallingCallbacksWithoutEnd) {
  Engine e;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
  interrupt_after(e, deadline);
  EXPECT_EQ(completion_text(e, "Array.prototype.findIndex.call({ length: 2 ** 53 - 1 }, v => v !== undefined)"),
            "THROW InternalError: interrupted");
}

JSValue run_gc(JSContext* ctx, JSValueConst, int, JSValueConst*) {
  JS_RunGC(JS_GetRuntime(ctx));
  return JS_UNDEFINED;
}

// Gives the engine's scripts a global gc() that collects the heap at once.
void give_gc(Engine& e) {
  JSValue global = JS_GetGlobalObject(e.ctx);
  JS_SetPropertyStr(e.ctx, global, "gc", JS_NewCFunction(e.ctx, run_gc, "gc", 0));
  JS_FreeValue(e.ctx, global);
}

// Named reads (`o.a`, `o.length`, the method read of `o.m()`, reads in a
// `with` body) made from the same places of a program on objects of many
// layouts in turn (literals in different orders, instances, arrays,
// strings, functions, proxies, typed arrays, frozen and dictionary-like
// objects) while properties are added, deleted and re-added, redefined as
// getters and back, prototypes swapped or changed and objects frozen, with
// collections between the steps: each read gives what Reflect.get() gives
// for the same object and name, before and after each change of the
// object read last.
const char kNamedReadsUnderChange[] = R"js(
const NAMES = ['a', 'b', 'c', 'm', 'length', 'x0'];
const show = v => typeof v === 'function' ? 'fn:' + v.tag : v !== null && typeof v === 'object' ? 'obj' :
  typeof v === 'symbol' ? 'sym' : typeof v + ':' + String(v);
let made = 0;
function method(k) { const f = function () { return 'm' + k + ':' + typeof this; }; f.tag = 'm' + k; return f; }
const value = () => { const r = rnd(6); return r === 0 ? method(made++) : r === 1 ? undefined : r === 2 ? 's' + rnd(50) : rnd(100); };
const getter = k => ({ get() { return 'g' + k + ':' + typeof this; }, configurable: true });
class K { constructor() { this.c = 'kc'; } m() { return 'K.m'; } get b() { return 'K.b'; } }
const protoA = { a: 'pa', m: method('A') };
const protoB = Object.defineProperty({ c: 'pb' }, 'b', getter('B'));
const protoC = Object.create(protoA, { x0: { value: 'cx', writable: true, configurable: true } });
const protos = [protoA, protoB, protoC, Object.prototype, null, Array.prototype, K.prototype];
function dictionary() {
  const o = {};
  for (let i = 0; i < 40; i++) o['k' + i] = i;
  for (let i = 0; i < 40; i += 3) delete o['k' + i];
  o[NAMES[rnd(NAMES.length)]] = 'dict';
  return o;
}
const makers = [
  () => ({ a: 1, b: 2 }),
  () => ({ b: 3, a: 4, c: 5, m: method('lit') }),
  () => Object.create(protos[rnd(protos.length)]),
  () => new K(),
  () => [1, 2, 3],
  () => 'str' + rnd(10),
  () => { const f = function named(p, q) {}; f.tag = 'fn'; return f; },
  // the trap keeps the invariant a frozen `c` of the target sets it
  () => new Proxy({ a: 9 }, { get(t, k, r) {
    const own = Reflect.getOwnPropertyDescriptor(t, k);
    return k === 'c' && !(own && !own.configurable) ? 'trap' : Reflect.get(t, k, r);
  } }),
  () => Object.freeze({ a: 'f', c: 'fc' }),
  () => (function () { return arguments; })(1, 2),
  () => new Uint8Array(3),
  () => dictionary(),
];
const sites = {
  a: o => o.a, b: o => o.b, c: o => o.c, m: o => o.m, length: o => o.length, x0: o => o.x0,
};
const call = (f, thisArg) => { try { return show(f.call(thisArg)); } catch (e) { return 'threw ' + e.name; } };
function methodCall(o) { try { return show(o.m()); } catch (e) { return 'threw ' + e.name; } }
function withRead(scope, o) { with (scope) { return o.a; } }
const bad = [];
function check(o, when) {
  const box = Object(o);
  for (const name of NAMES) {
    const want = show(Reflect.get(box, name, o));
    for (let twice = 0; twice < 2; twice++) {
      const got = show(sites[name](o));
      if (got !== want) bad.push(when + ' ' + name + ': ' + got + ' <> ' + want);
    }
  }
  const want = call(Reflect.get(box, 'm', o), o);
  if (methodCall(o) !== want) bad.push(when + ' o.m(): ' + methodCall(o) + ' <> ' + want);
  const scope = rnd(2) ? { o: { a: 'scoped' } } : {};
  const wantScoped = show(Reflect.get(Object('o' in scope ? scope.o : o), 'a', 'o' in scope ? scope.o : o));
  if (show(withRead(scope, o)) !== wantScoped) bad.push(when + ' with: ' + show(withRead(scope, o)) + ' <> ' + wantScoped);
}
function change(pool, i) {
  const o = pool[i], name = NAMES[rnd(NAMES.length)], target = rnd(4) === 0 ? protos[rnd(3)] : o;
  switch (rnd(10)) {
    case 0: target[name] = value(); break;
    case 1: delete target[name]; break;
    case 2: Object.defineProperty(target, name, getter(made++)); break;
    case 3: Object.defineProperty(target, name, { value: value(), writable: true, configurable: true, enumerable: true }); break;
    case 4: Object.setPrototypeOf(target, protos[rnd(protos.length)]); break;
    case 5: target.__proto__ = protos[rnd(protos.length)]; break;
    case 6: if (rnd(8) === 0) Object.freeze(target); else { delete target[name]; target[name] = value(); } break;
    case 7: if (rnd(2)) String.prototype[name] = value(); else delete String.prototype[name]; break;
    case 8: pool[i] = makers[rnd(makers.length)](); break;
    case 9: gc(); break;
  }
}
const pool = makers.map(f => f());
for (let round = 0; round < ROUNDS; round++) {
  for (let n = 0; n < pool.length; n++) check(pool[(n + round) % pool.length], 'round ' + round);
  const i = rnd(pool.length);
  check(pool[i], 'before');
  try { change(pool, i); } catch (e) { if (!(e instanceof TypeError || e instanceof RangeError)) throw e; }
  check(pool[i], 'after');
  if (round % 50 === 0) gc();
}
return bad.slice(0, 5).join('\n');
)js";

TEST(QuickJs, NamedReadsFollowObjectsChangedBetweenThem) {
  for (int seed : {3, 17, 2026}) {
    Engine e;
    give_gc(e);
    EXPECT_EQ(seeded_run(e, kNamedReadsUnderChange, seed, 400), "") << "seed " << seed;
  }
}

// Records made by the same object literals again and again, of seeded
// sizes around the most slots an object takes in its own block (the
// literal learns from the ones it made how many the next ones take), kept
// in arrays, read by the same named reads, sorted and searched by them,
// while each is grown past its slots, shrunk by deletions, given getters,
// frozen, given another prototype, copied, dropped and made again (the
// blocks of the objects freed taken by the next ones), with collections
// between the chunks: every read gives what a model of the record kept
// in script says, and so do Reflect.get(), the key order and the copies.
const char kOwnSlotRecords[] = R"js(
const KEYS = ['id', 'name', 'score', 'tag', 'e', 'f', 'g', 'h', 'i', 'j', 'k'];
const proto = { score: 'proto score', extra: 'proto extra' };
// the value a record made as the `i`th is given under `k`
const v = (k, i) => k === 'id' ? i : k === 'score' ? i % 7 : k === 'k' ? { i } : k + ':' + i;
// literals of each size, each made at its own place of the program, with
// the number of keys it gives (the first ones of KEYS)
const makers = [
  [1, i => ({ id: v('id', i) })],
  [2, i => ({ id: v('id', i), name: v('name', i) })],
  [3, i => ({ id: v('id', i), name: v('name', i), score: v('score', i) })],
  [4, i => ({ id: v('id', i), name: v('name', i), score: v('score', i), tag: v('tag', i) })],
  [5, i => ({ id: v('id', i), name: v('name', i), score: v('score', i), tag: v('tag', i), e: v('e', i) })],
  [8, i => ({ id: v('id', i), name: v('name', i), score: v('score', i), tag: v('tag', i),
    e: v('e', i), f: v('f', i), g: v('g', i), h: v('h', i) })],
  [9, i => ({ id: v('id', i), name: v('name', i), score: v('score', i), tag: v('tag', i),
    e: v('e', i), f: v('f', i), g: v('g', i), h: v('h', i),
    i: v('i', i) })],
  [10, i => ({ id: v('id', i), name: v('name', i), score: v('score', i), tag: v('tag', i),
    e: v('e', i), f: v('f', i), g: v('g', i), h: v('h', i),
    i: v('i', i), j: v('j', i) })],
  [11, i => ({ id: v('id', i), name: v('name', i), score: v('score', i), tag: v('tag', i),
    e: v('e', i), f: v('f', i), g: v('g', i), h: v('h', i),
    i: v('i', i), j: v('j', i), k: v('k', i) })],
  [-1, i => { const o = {}; for (let k = 0; k <= i % 11; k++) o[KEYS[k]] = v(KEYS[k], i); return o; }],
  [2, i => ({ __proto__: proto, id: v('id', i), name: v('name', i) })],
];
const protoLiteral = makers[makers.length - 1][1];
let made = 0;
// a record and its model, written down from what the literal was given:
// the keys in their order with their values (or a getter's answer, and
// true, for a getter)
function make() {
  const [n, literal] = makers[rnd(makers.length)], i = made++;
  const keys = KEYS.slice(0, n < 0 ? i % 11 + 1 : n);
  const m = keys.map(k => [k, v(k, i)]);
  return { o: literal(i), m, proto: literal === protoLiteral ? proto : Object.prototype, frozen: false };
}
const show = v => v === null || typeof v !== 'object' ? typeof v + ':' + String(v) :
  Array.isArray(v) ? '[' + v.map(show) + ']' : '{' + Object.keys(v).map(k => k + '=' + show(v[k])) + '}';
const reads = {
  id: o => o.id, name: o => o.name, score: o => o.score, tag: o => o.tag, e: o => o.e,
  f: o => o.f, g: o => o.g, h: o => o.h, i: o => o.i, j: o => o.j, k: o => o.k, extra: o => o.extra,
};
const bad = [];
function expect(r, key) {
  const own = r.m.find(p => p[0] === key);
  if (own) return show(own[1]);
  return show(r.proto && key in r.proto ? r.proto[key] : undefined);
}
function check(r, when) {
  for (const key of Object.keys(reads)) {
    const want = expect(r, key);
    const got = show(reads[key](r.o)), reflected = show(Reflect.get(r.o, key));
    if (got !== want || reflected !== want)
      bad.push(when + ' ' + key + ': ' + got + ' / ' + reflected + ' <> ' + want);
  }
  const keys = Object.keys(r.o).join(), wantKeys = r.m.map(p => p[0]).join();
  if (keys !== wantKeys) bad.push(when + ' keys ' + keys + ' <> ' + wantKeys);
  const copy = { ...r.o }, assigned = Object.assign({}, r.o);
  if (show(copy) !== show(assigned) || Object.keys(copy).join() !== wantKeys)
    bad.push(when + ' copy ' + show(copy) + ' <> ' + show(assigned));
}
function change(r) {
  const key = KEYS[rnd(KEYS.length)], at = r.m.findIndex(p => p[0] === key);
  switch (rnd(9)) {
    case 0: case 1: {  // grow by a few keys, past the slots of the block
      for (let n = rnd(6); n >= 0; n--) {
        const k = 'x' + rnd(12), v = rnd(100), j = r.m.findIndex(p => p[0] === k);
        if (r.frozen) break;
        r.o[k] = v;
        if (j < 0) r.m.push([k, v]); else r.m[j][1] = v;
      }
      break;
    }
    case 2: {  // shrink: all keys or most deleted, one put back
      if (r.frozen) break;
      const all = rnd(2) === 0;
      for (const p of r.m.slice()) if (all || rnd(3)) { delete r.o[p[0]]; r.m.splice(r.m.indexOf(p), 1); }
      // a getter without a setter is kept by an assignment
      const j = r.m.findIndex(p => p[0] === key);
      if (j >= 0 && r.m[j][2]) break;
      r.o[key] = 'back';
      if (j < 0) r.m.push([key, 'back']); else r.m[j][1] = 'back';
      break;
    }
    case 3: {  // a getter in place of a value, or a new one
      if (r.frozen) break;
      const v = 'got ' + key;
      Object.defineProperty(r.o, key, { get() { return v; }, enumerable: true, configurable: true });
      if (at < 0) r.m.push([key, v, true]); else r.m[at] = [key, v, true];
      break;
    }
    case 4: Object.freeze(r.o); r.frozen = true; break;
    case 5: {
      const p = [proto, null, Object.prototype][rnd(3)];
      if (r.frozen) break;
      Object.setPrototypeOf(r.o, p); r.proto = p;
      break;
    }
    case 6: {  // a value rewritten
      if (r.frozen || at < 0 || r.m[at][2]) break;
      r.o[key] = key + made; r.m[at][1] = key + made;
      break;
    }
    case 7: gc(); break;
    case 8: {  // dropped and made again, in the blocks of the ones freed
      const n = make(); r.o = n.o; r.m = n.m; r.proto = n.proto; r.frozen = false;
      break;
    }
  }
}
let records = [];
for (let round = 0; round < ROUNDS; round++) {
  // a chunk of records made in a row, the earlier ones mostly dropped
  if (round % 20 === 0) {
    records = records.filter(() => rnd(4) === 0);
    for (let n = 30 + rnd(60); n > 0; n--) records.push(make());
    gc();
  }
  // records made and dropped at once, as temporaries are
  for (let n = rnd(8); n > 0; n--) check(make(), 'temporary');
  const r = records[rnd(records.length)];
  check(r, 'round ' + round + ' before');
  change(r);
  check(r, 'round ' + round + ' after');
  if (round % 10 === 0) {
    // sorted and searched through the same reads as the model says
    const byScore = records.slice().sort((x, y) => show(x.o.score) < show(y.o.score) ? -1 :
      show(x.o.score) > show(y.o.score) ? 1 : x.o.id - y.o.id || 0);
    const model = records.slice().sort((x, y) => expect(x, 'score') < expect(y, 'score') ? -1 :
      expect(x, 'score') > expect(y, 'score') ? 1 : 0);
    for (let i = 0; i < model.length; i++)
      if (expect(byScore[i], 'score') !== expect(model[i], 'score'))
        bad.push('sorted at ' + i);
    const id = records[rnd(records.length)].o.id;
    const found = records.findIndex(x => x.o.id === id);
    const wantFound = records.findIndex(x => expect(x, 'id') === show(id));
    if (found !== wantFound) bad.push('findIndex ' + found + ' <> ' + wantFound);
  }
}
return bad.slice(0, 5).join('\n');
)js";

TEST(QuickJs, RecordsReadAsTheirModelsWhateverTheirBlocks) {
  for (int seed : {5, 29, 2027}) {
    Engine e;
    give_gc(e);
    EXPECT_EQ(seeded_run(e, kOwnSlotRecords, seed, 600), "") << "seed " << seed;
  }
}

// A named read of a variable's value (`p.f` of an argument, `l.f` of a
// local declared with var, let or const, at every kind of slot: the first
// four, up to 255 and past it, in sloppy and strict functions) made from
// the same places on values of many kinds in turn (objects with the name
// their own, inherited, a getter, frozen, without a prototype, proxies,
// arrays, typed arrays, primitives, null and undefined), while the
// objects change between the calls: each read gives what Reflect.get()
// gives, or throws the TypeError the read of null or undefined throws.
const char kVariableFieldReads[] = R"js(
const show = v => v === null || (typeof v !== 'object' && typeof v !== 'function') ?
  typeof v + ':' + (typeof v === 'symbol' ? 'sym' : String(v)) : 'obj:' + (v.tag || Object.keys(v).join('+'));
const getter = tag => ({ get() { return tag + ':' + typeof this; }, configurable: true, enumerable: true });
const kinds = [
  () => ({ f: 1 }), () => ({ g: 2, f: 'second' }), () => ({ f: { tag: 'nested' } }),
  () => Object.create({ f: 'inherited' }), () => Object.defineProperty({ a: 0 }, 'f', getter('own getter')),
  () => Object.freeze({ f: 'frozen' }), () => [1, 2], () => 'str', () => 5, () => true, () => Symbol.iterator,
  () => 10n, () => null, () => undefined, () => { const g = () => 0; g.f = 'fn'; return g; },
  () => new Proxy({ f: 'target' }, { get: (t, k) => k === 'f' ? 'trapped' : undefined }),
  () => ({ __proto__: null, f: 'no proto' }), () => new Uint8Array(2), () => ({ f: undefined }),
  () => ({ a: 1, b: 2, c: 3, d: 4, e: 5, f: 'sixth' }),
];
function change(o) {
  if (o === null || typeof o !== 'object' || Object.isFrozen(o)) return;
  switch (rnd(5)) {
    case 0: delete o.f; break;
    case 1: Object.defineProperty(o, 'f', getter('made getter')); break;
    case 2: o.f = 'set ' + rnd(9); break;
    case 3: Object.setPrototypeOf(o, rnd(2) ? { f: 'new proto' } : null); break;
    case 4: o['k' + rnd(20)] = 1; break;
  }
}
const model = o => {
  if (o === null || o === undefined) return 'threw TypeError';
  return show(Reflect.get(Object(o), 'f', o));
};
const NPARAMS = 6, NLOCALS = 300;
let values = [];
globalThis.pick = i => values[NPARAMS + i];
globalThis.show = show;
function source(strict) {
  const params = Array.from({ length: NPARAMS }, (_, i) => 'p' + i);
  let body = (strict ? "'use strict'; " : '') + 'const out = [];\n';
  const names = params.slice();
  for (let i = 0; i < NLOCALS; i++) {
    body += ['var', 'let', 'const'][i % 3] + ' l' + i + ' = pick(' + i + ');\n';
    names.push('l' + i);
  }
  for (const n of names)
    body += 'try { out.push(show(' + n + '.f)); } catch (e) { out.push("threw " + e.constructor.name); }\n';
  return [params, body + 'return out;'];
}
const fns = [false, true].map(strict => { const [params, body] = source(strict); return new Function(...params, body); });
const bad = [];
let pool = kinds.map(k => k());
for (let round = 0; round < ROUNDS; round++) {
  if (rnd(4) === 0) pool[rnd(pool.length)] = kinds[rnd(kinds.length)]();
  change(pool[rnd(pool.length)]);
  // one kind for all the variables or each its own, so that each place
  // of a read meets one layout again and again, then another
  const one = rnd(3) === 0 ? pool[rnd(pool.length)] : undefined;
  values = Array.from({ length: NPARAMS + NLOCALS }, () => one !== undefined ? one : pool[rnd(pool.length)]);
  const want = values.map(model);
  for (let twice = 0; twice < 2; twice++) {
    const got = fns[rnd(2)](...values.slice(0, NPARAMS));
    for (let i = 0; i < want.length; i++)
      if (got[i] !== want[i]) { bad.push('round ' + round + ' variable ' + i + ': ' + got[i] + ' <> ' + want[i]); break; }
  }
  if (round % 25 === 0) gc();
}
return bad.slice(0, 5).join('\n');
)js";

TEST(QuickJs, ReadsOfAVariablesPropertyAnswerAsReflectGet) {
  for (int seed : {7, 41, 2028}) {
    Engine e;
    give_gc(e);
    EXPECT_EQ(seeded_run(e, kVariableFieldReads, seed, 80), "") << "seed " << seed;
  }
}

// Chains of Iterator helpers (map, filter, take, drop, flatMap) over every
// kind of source (generators that throw, return early or are re-entered, a
// generator delegating with yield*, arrays and typed arrays, Maps and Sets,
// script iterators wrapped by Iterator.from or not, whose next and return
// change mid-walk or give a primitive, or give a result object they keep
// and refill, a helper, a string), each consumed
// by reduce, toArray, forEach, some, every, find, for-of (with a break or a
// throw), a spread, Array.from or an array pattern, against the same walk
// spelled out in script: each next read once and called from script, its
// result read field by field, and each close done as the language's steps
// do it. The callbacks change the source, end it, throw, or step or close
// the top of the chain at one step; what each walk gives (or throws) and
// everything it logs must agree.
const char kIteratorWalks[] = R"js(
const DONE = Symbol('done');
const isObject = v => v !== null && (typeof v === 'object' || typeof v === 'function');
const shown = e => (e instanceof TypeError ? 'TypeError' : e instanceof RangeError ? 'RangeError' : String(e && e.message));

// The steps written out in script: a record's next read once, each result
// checked and read (done, then value), and a close as the language spells it.
const stepValue = rec => {
  const r = rec.next.call(rec.it);
  if (!isObject(r)) throw new TypeError('result');
  return r.done ? DONE : r.value;
};
const step = rec => {
  const r = rec.next.call(rec.it);
  if (!isObject(r)) throw new TypeError('result');
  return !r.done;
};
const close = (it, kind, err) => {
  let m, inner, failed = false, failure;
  try { m = it.return; } catch (e) { failed = true; failure = e; }
  if (!failed && (m === undefined || m === null)) { if (kind === 'throw') throw err; return; }
  if (!failed) {
    try {
      if (typeof m !== 'function') throw new TypeError('return');
      inner = m.call(it);
    } catch (e) { failed = true; failure = e; }
  }
  if (kind === 'throw') throw err;
  if (failed) throw failure;
  if (!isObject(inner)) throw new TypeError('return result');
};
const direct = it => ({ it, next: it.next });
const fromIterable = obj => {
  const m = obj[Symbol.iterator];
  const it = m.call(obj);
  if (!isObject(it)) throw new TypeError('iterator');
  return direct(it);
};
const flattenable = obj => {
  if (!isObject(obj)) throw new TypeError('flattenable');
  const m = obj[Symbol.iterator];
  let it = obj;
  if (m !== undefined && m !== null) {
    it = m.call(obj);
    if (!isObject(it)) throw new TypeError('iterator');
  }
  return direct(it);
};

// A helper as a generator would run it: pull() gives the next value or DONE,
// closing what it walks when its function throws; return() closes.
function written(rec, kind, fn, limit) {
  let state = 'start', counter = 0, remaining = limit, inner = null, dropped = false;
  const pull = () => {
    for (;;) {
      switch (kind) {
        case 'map': {
          const v = stepValue(rec);
          if (v === DONE) return DONE;
          try { return fn(v, counter++); } catch (e) { close(rec.it, 'throw', e); }
        }
        case 'filter': {
          const v = stepValue(rec);
          if (v === DONE) return DONE;
          let keep;
          try { keep = fn(v, counter++); } catch (e) { close(rec.it, 'throw', e); }
          if (keep) return v;
          continue;
        }
        case 'take': {
          if (remaining === 0) { close(rec.it, 'return'); return DONE; }
          remaining--;
          return stepValue(rec);
        }
        case 'drop': {
          if (!dropped) {
            dropped = true;
            while (remaining > 0) { remaining--; if (!step(rec)) return DONE; }
          }
          return stepValue(rec);
        }
        case 'flatMap': {
          if (inner) {
            let v;
            try { v = stepValue(inner); } catch (e) { close(rec.it, 'throw', e); }
            if (v !== DONE) return v;
            inner = null;
          }
          const v = stepValue(rec);
          if (v === DONE) return DONE;
          try { inner = flattenable(fn(v, counter++)); } catch (e) { close(rec.it, 'throw', e); }
          continue;
        }
      }
    }
  };
  const helper = {
    next() {
      if (state === 'running') throw new TypeError('running');
      if (state === 'done') return { value: undefined, done: true };
      state = 'running';
      let v;
      try { v = pull(); } catch (e) { state = 'done'; throw e; }
      if (v === DONE) { state = 'done'; inner = null; return { value: undefined, done: true }; }
      state = 'suspended';
      return { value: v, done: false };
    },
    return() {
      if (state === 'running') throw new TypeError('running');
      if (state === 'done') return { value: undefined, done: true };
      if (state === 'start') { state = 'done'; close(rec.it, 'normal'); return { value: undefined, done: true }; }
      state = 'running';
      try {
        if (inner) {
          const it = inner.it;
          inner = null;
          try { close(it, 'return'); } catch (e) { close(rec.it, 'throw', e); }
        }
        close(rec.it, 'return');
      } finally { state = 'done'; }
      return { value: undefined, done: true };
    },
  };
  helper[Symbol.iterator] = function () { return this; };
  return helper;
}

// What consumes a chain, each given the top of the chain (an iterator that
// is also iterable) and, for the written steps, its record.
const consumers = {
  toArray: { fast: it => it.toArray(), written: rec => { const out = []; for (let v; (v = stepValue(rec)) !== DONE;) out.push(v); return out; } },
  reduce: {
    fast: (it, p) => (p.init ? it.reduce(p.fn, 100) : it.reduce(p.fn)),
    written: (rec, p) => {
      let acc, counter = 0;
      if (p.init) acc = 100;
      else { acc = stepValue(rec); if (acc === DONE) throw new TypeError('empty'); counter = 1; }
      for (let v; (v = stepValue(rec)) !== DONE; counter++) {
        try { acc = p.fn(acc, v, counter); } catch (e) { close(rec.it, 'throw', e); }
      }
      return acc;
    },
  },
  forEach: {
    fast: (it, p) => it.forEach(p.fn),
    written: (rec, p) => { let c = 0; for (let v; (v = stepValue(rec)) !== DONE;) { try { p.fn(v, c++); } catch (e) { close(rec.it, 'throw', e); } } },
  },
  some: {
    fast: (it, p) => it.some(p.fn),
    written: (rec, p) => {
      let c = 0;
      for (let v; (v = stepValue(rec)) !== DONE;) {
        let r; try { r = p.fn(v, c++); } catch (e) { close(rec.it, 'throw', e); }
        if (r) { close(rec.it, 'normal'); return true; }
      }
      return false;
    },
  },
  every: {
    fast: (it, p) => it.every(p.fn),
    written: (rec, p) => {
      let c = 0;
      for (let v; (v = stepValue(rec)) !== DONE;) {
        let r; try { r = p.fn(v, c++); } catch (e) { close(rec.it, 'throw', e); }
        if (!r) { close(rec.it, 'normal'); return false; }
      }
      return true;
    },
  },
  find: {
    fast: (it, p) => it.find(p.fn),
    written: (rec, p) => {
      let c = 0;
      for (let v; (v = stepValue(rec)) !== DONE;) {
        let r; try { r = p.fn(v, c++); } catch (e) { close(rec.it, 'throw', e); }
        if (r) { close(rec.it, 'normal'); return v; }
      }
      return undefined;
    },
  },
  forOf: {
    fast: (it, p) => {
      const out = [];
      let i = 0;
      for (const x of it) {
        out.push(x);
        if (i === p.breakAt) break;
        if (i++ === p.throwAt) throw new Error('body');
      }
      return out;
    },
    written: (rec, p) => {
      const out = [];
      for (let i = 0, v; (v = stepValue(rec)) !== DONE;) {
        out.push(v);
        if (i === p.breakAt) { close(rec.it, 'normal'); break; }
        if (i++ === p.throwAt) close(rec.it, 'throw', new Error('body'));
      }
      return out;
    },
  },
  spread: { fast: it => [...it], written: rec => { const out = []; for (let v; (v = stepValue(rec)) !== DONE;) out.push(v); return out; } },
  from: { fast: it => Array.from(it), written: rec => { const out = []; for (let v; (v = stepValue(rec)) !== DONE;) out.push(v); return out; } },
  pattern: {
    fast: it => { const [a, b] = it; return [a, b]; },
    written: rec => {
      const out = [];
      let ended = false;
      for (let k = 0; k < 2; k++) {
        const v = ended ? DONE : stepValue(rec);
        if (v === DONE) { ended = true; out.push(undefined); } else out.push(v);
      }
      if (!ended) close(rec.it, 'normal');
      return out;
    },
  },
};

// The sources: a fresh one for each run of a plan, logging what a script
// could see of its steps, its closes and the changes made to it mid-walk.
function source(plan, log, ctl) {
  const n = plan.n, at = plan.at;
  const values = Array.from({ length: n }, (_, i) => i * 3 + (i % 4));
  switch (plan.kind) {
    case 'generator': {
      function* g() {
        try {
          for (let i = 0; i < n; i++) {
            log.push('y' + i);
            if (i === at && plan.fault === 'throw') throw new Error('gen');
            if (i === at && plan.fault === 'return') return 'early';
            if (i === at && plan.fault === 'reenter') { try { it.next(); } catch (e) { log.push(shown(e)); } }
            const sent = yield values[i];
            if (sent !== undefined) log.push('sent');
          }
          return 'end';
        } finally { log.push('F'); }
      }
      const it = g();
      ctl.move = () => it.next();
      ctl.end = () => log.push(JSON.stringify(it.return('r')));
      return it;
    }
    case 'delegating': {
      function* inner() { try { for (let i = 0; i < n; i++) { log.push('i' + i); yield values[i]; } } finally { log.push('IF'); } }
      function* outer() { yield 'a'; yield* (plan.at % 2 ? values.slice(0, at) : inner()); yield 'b'; }
      const it = outer();
      ctl.move = () => it.next();
      ctl.end = () => log.push(JSON.stringify(it.return('r')));
      return it;
    }
    case 'array': {
      const a = values.slice();
      ctl.move = () => (at % 2 ? a.push(99) : a.pop());
      ctl.end = () => { a.length = 0; };
      return plan.typed ? new Int32Array(a).values() : a.values();
    }
    case 'map': {
      const m = new Map(values.map((v, i) => [i, v]));
      ctl.move = () => { m.delete(at + 1); m.set(100 + at, -at); };
      ctl.end = () => m.clear();
      return plan.at % 3 === 0 ? m.keys() : plan.at % 3 === 1 ? m.values() : m.entries().map(([k, v]) => k + v);
    }
    case 'set': {
      const s = new Set(values);
      ctl.move = () => { s.delete(values[at + 1]); s.add(1000 + at); };
      ctl.end = () => s.clear();
      return s.values();
    }
    case 'user': {
      let i = 0;
      const kept = { value: undefined, done: false };
      const user = {
        next() {
          log.push('n' + i + (kept.value === undefined ? '' : ' k' + kept.value));
          if (i === at && plan.fault === 'throw') throw new Error('next');
          if (i === at && plan.fault === 'primitive') return 7;
          if (i === at && plan.fault === 'replace') {
            this.next = () => { log.push('replaced next'); return { value: 0, done: true }; };
            this.return = () => { log.push('replaced return'); return {}; };
          }
          if (i === at && plan.fault === 'drop') delete this.return;
          const k = i++;
          if (k >= n) return { value: 'past', done: true };
          if (plan.getters && k % 2)
            return { get done() { log.push('d'); return 0; }, get value() { log.push('v'); return values[k]; } };
          if (k % 4 === 3) { kept.value = values[k]; return kept; }
          return k % 3 === 2 ? { done: false, value: values[k] } : { value: values[k], done: k >= n };
        },
        return() { log.push('R'); return plan.fault === 'badreturn' ? 1 : {}; },
      };
      ctl.move = () => user.next();
      ctl.end = () => user.return();
      if (plan.own) Object.setPrototypeOf(user, Iterator.prototype);
      return Iterator.from(user);
    }
    case 'helper': {
      const it = values.values().map(x => { log.push('h' + x); return x + 1; });
      ctl.move = () => it.next();
      ctl.end = () => it.return();
      return it;
    }
    case 'string': {
      ctl.move = () => {};
      ctl.end = () => {};
      return 'a\u{1F600}bc\u00e9d'.slice(0, n)[Symbol.iterator]();
    }
  }
}

// A callback of a plan: what it answers, and at one step a change to the
// source, a throw, a re-entry into the top of the chain.
function callback(c, log, ctl) {
  let calls = 0;
  return (...args) => {
    const k = calls++;
    log.push(c.name + args.map(a => JSON.stringify(a)).join('/'));
    if (k === c.at) {
      if (c.act === 'throw') throw new Error(c.name);
      if (c.act === 'move') ctl.move();
      if (c.act === 'end') ctl.end();
      if (c.act === 'reenter') { try { ctl.top.next(); } catch (e) { log.push('re ' + shown(e)); } }
      if (c.act === 'close') { try { ctl.top.return(); } catch (e) { log.push('rc ' + shown(e)); } }
    }
    const x = args[args.length === 3 ? 1 : 0];
    switch (c.shape) {
      case 'num': return typeof x === 'number' ? x * 2 + k : String(x) + k;
      case 'odd': return typeof x === 'number' ? x % 2 : k % 2;
      case 'sum': return typeof args[0] === 'number' && typeof args[1] === 'number' ? args[0] + args[1] : String(args[0]) + args[1];
      case 'pair': return k % 3 === 0 ? [x, k] : k % 3 === 1 ? new Set([x]) : (function* () { yield x; yield -k; })();
      case 'bad': return k === c.at + 1 ? 5 : [x];
    }
  };
}

const kinds = ['generator', 'delegating', 'array', 'map', 'set', 'user', 'helper', 'string'];
const links = ['map', 'filter', 'take', 'drop', 'flatMap'];
const uses = Object.keys(consumers);
function plan() {
  const p = { kind: pick(kinds), n: Math.floor(random() * 9), at: Math.floor(random() * 9) };
  p.fault = pick(['none', 'throw', 'return', 'reenter', 'primitive', 'replace', 'drop', 'badreturn']);
  p.typed = random() < 0.3;
  p.getters = random() < 0.5;
  p.own = random() < 0.3;
  p.links = Array.from({ length: pick([0, 0, 1, 1, 2, 3]) }, (_, i) => {
    const kind = pick(links);
    return { kind, limit: Math.floor(random() * 6),
             c: { name: kind + i, at: Math.floor(random() * 8), act: pick(['none', 'none', 'throw', 'move', 'end', 'reenter', 'close']),
                  shape: kind === 'flatMap' ? pick(['pair', 'pair', 'bad']) : kind === 'filter' ? 'odd' : 'num' } };
  });
  p.use = pick(uses);
  p.c = { name: 'c', at: Math.floor(random() * 8), act: pick(['none', 'none', 'throw', 'move', 'end', 'reenter', 'close']),
          shape: p.use === 'reduce' ? 'sum' : p.use === 'forEach' || p.use === 'find' ? 'num' : 'odd' };
  p.init = random() < 0.5;
  p.breakAt = Math.floor(random() * 8);
  p.throwAt = random() < 0.3 ? Math.floor(random() * 8) : -1;
  return p;
}

function run(p, fast) {
  const log = [], ctl = {};
  let out;
  try {
    let top = source(p, log, ctl);
    let rec = fast ? null : direct(top);
    for (const l of p.links) {
      const fn = callback(l.c, log, ctl);
      if (fast) top = top[l.kind](l.kind === 'take' || l.kind === 'drop' ? l.limit : fn);
      else { top = written(rec, l.kind, fn, l.limit); rec = direct(top); }
    }
    ctl.top = top;
    const use = consumers[p.use], args = { fn: callback(p.c, log, ctl), init: p.init, breakAt: p.breakAt, throwAt: p.throwAt };
    out = fast ? use.fast(top, args) : use.written(['forOf', 'spread', 'from', 'pattern'].includes(p.use) ? fromIterable(top) : rec, args);
    out = JSON.stringify(out);
  } catch (e) {
    out = 'threw ' + shown(e);
  }
  return out + ' | ' + log.join(' ');
}

const bad = [];
for (let k = 0; k < COUNT; k++) {
  const p = plan(), fast = run(p, true), steps = run(p, false);
  if (fast !== steps) bad.push(JSON.stringify(p) + '\n  engine ' + fast + '\n  steps  ' + steps);
}
bad.length + ' of ' + COUNT + (bad.length ? '\n' + bad.slice(0, 3).join('\n') : '');
)js";

TEST(QuickJs, IteratorWalksAnswerAsTheirStepsWrittenInScript) {
  Engine e;
  for (int seed : {5, 6, 7}) {
    std::string src = seeded_script(seed, (std::string("const COUNT = 3000;") + kIteratorWalks).c_str());
    EXPECT_EQ(completion_text(e, src.c_str()), "0 of 3000") << "seed " << seed;
  }
}

// A step of an iterator that fails (its next throws or gives a primitive,
// its result's done or value getter throws) leaves the iterator open for
// everything that walks one: spreads into arrays, calls and constructors,
// Array.from, for-of, patterns, Set, Map and WeakMap, Object.fromEntries,
// yield*, typed arrays, the Iterator helpers. What fails after a step (a
// break, a pattern that ends first, an entry that is not an object, a
// mapper or an adder that throws, an answer found) closes it.
TEST(QuickJs, IteratorsLeftOpenWhenTheirStepFailsAndClosedAfter) {
  const ScriptCase cases[] = {
      {R"js(var log = [];
function mk(fault) {
  let i = 0;
  return { [Symbol.iterator]() { return this; },
    next() {
      log.push('n');
      if (i++ === 0) return { value: [1, 2], done: false };
      if (fault === 'throw') throw new Error('x');
      if (fault === 'primitive') return 7;
      if (fault === 'done') return { get done() { throw new Error('d'); } };
      if (fault === 'value') return { done: false, get value() { throw new Error('v'); } };
      return { value: 3, done: false };
    },
    return() { log.push('R'); return {}; } };
}
var uses = {
  spread: w => [...w], call: w => Math.max(...w), construct: w => new Array(...w), from: w => Array.from(w),
  forOf: w => { for (const x of w); }, pattern: w => { const [a, b] = w; }, rest: w => { const [a, ...r] = w; },
  set: w => new Set(w), map: w => new Map(w), weakMap: w => new WeakMap([[{}, 1], ...w]), fromEntries: w => Object.fromEntries(w),
  delegate: w => [...(function* () { yield* w; })()], typed: w => new Int8Array(w), helper: w => Iterator.from(w).map(x => x).toArray(),
};
var out = [];
for (const fault of ['throw', 'primitive', 'done', 'value']) {
  const row = [];
  for (const [name, f] of Object.entries(uses)) {
    log = [];
    try { f(mk(fault)); log.push('ok'); } catch (e) { log.push(e instanceof TypeError ? 'T' : e.message); }
    row.push(name + ' ' + log.join(''));
  }
  out.push(fault + ': ' + row.join(', '));
}
out.join('\n')
)js",
       "throw: spread nnx, call nnx, construct nnx, from nnx, forOf nnx, pattern nnx, rest nnx, set nnx, map nnx, weakMap nnx, "
       "fromEntries nnx, delegate nnx, typed nnx, helper nnx\n"
       "primitive: spread nnT, call nnT, construct nnT, from nnT, forOf nnT, pattern nnT, rest nnT, set nnT, map nnT, weakMap nnT, "
       "fromEntries nnT, delegate nnT, typed nnT, helper nnT\n"
       "done: spread nnd, call nnd, construct nnd, from nnd, forOf nnd, pattern nnd, rest nnd, set nnd, map nnd, weakMap nnd, "
       "fromEntries nnd, delegate nnd, typed nnd, helper nnd\n"
       "value: spread nnv, call nnv, construct nnv, from nnv, forOf nnv, pattern nnv, rest nnv, set nnv, map nnv, weakMap nnv, "
       "fromEntries nnv, delegate nnv, typed nnv, helper nnv"},
      {R"js(var log = [];
function mk() {
  let i = 0;
  return { [Symbol.iterator]() { return this; },
    next() { log.push('n'); return i++ < 3 ? { value: i === 2 ? 5 : [i, i], done: false } : { done: true }; },
    return() { log.push('R'); return {}; } };
}
var uses = {
  forOfBreak: w => { for (const x of w) break; }, pattern: w => { const [a] = w; }, map: w => new Map(w), fromEntries: w => Object.fromEntries(w),
  fromMapper: w => Array.from(w, () => { throw new Error('m'); }),
  setAdd: w => { const S = class extends Set { add() { throw new Error('a'); } }; new S(w); },
  helper: w => Iterator.from(w).map(() => { throw new Error('h'); }).toArray(),
  some: w => Iterator.from(w).some(x => true),
};
var row = [];
for (const [name, f] of Object.entries(uses)) {
  log = [];
  try { f(mk()); log.push('ok'); } catch (e) { log.push(e instanceof TypeError ? 'T' : e.message); }
  row.push(name + ' ' + log.join(''));
}
row.join(', ')
)js",
       "forOfBreak nRok, pattern nRok, map nnRT, fromEntries nnRT, fromMapper nRm, setAdd nRa, helper nRh, some nRok"},
  };
  expect_completions(cases);
}

// Comparisons of seeded values (ints, ints near 2^31, halves, -0, NaN,
// infinities, digit strings, booleans, null, undefined) answer the same in
// every place they stand: as a value, as the test of an if with a short
// and with a long body (a jump of 8 and of 32 bits), negated, as the test
// of a while and of a do-while (a jump back), and in a for loop counting
// its steps; against the same comparison of objects whose valueOf gives
// the values, which takes the general path.
TEST(QuickJs, ComparisonsJumpAsTheirBooleansSay) {
  Engine e;
  for (int seed : {31, 32}) {
    std::string src = seeded_script(seed, R"(
const long = Array.from({ length: 40 }, (_, k) => 'n = (n * 3 + ' + k + ') % 1000;').join(' ');
const forms = ['<', '<=', '>', '>='].map(op => new Function('x', 'y', `
  let n = 0, r = [x ${op} y];
  if (x ${op} y) r.push(1); else r.push(0);
  if (x ${op} y) { ${long} r.push(1); } else { ${long} r.push(0); }
  if (!(x ${op} y)) r.push(0); else r.push(1);
  let w = 0; while (x ${op} y && w < 3) w++; r.push(w ? 1 : 0);
  let d = 0; do { d++; } while (x ${op} y && d < 3); r.push(d > 1 ? 1 : 0);
  let d2 = 0; do { d2++; if (d2 === 3) break; } while (x ${op} y); r.push(d2 > 1 ? 1 : 0);
  let d3 = 0; do { d3++; if (d3 === 3) break; ${long} } while (x ${op} y); r.push(d3 > 1 ? 1 : 0);
  let f = 0; for (let i = x; i ${op} y && f < 3; f++); r.push(f ? 1 : 0);
  return r.map(Number).join('');`));
const slow = ['<', '<=', '>', '>='].map(op => new Function('x', 'y', `
  return String(Number({ valueOf: () => x } ${op} { valueOf: () => y })).repeat(9);`));
const value = () => {
  const r = random();
  if (r < 0.5) return number();
  if (r < 0.7) return pick([2147483647, -2147483648, 2147483646, -2147483647, 0, -0, 1, -1]);
  if (r < 0.85) return Math.floor(random() * 5) - 2;
  return pick(['3', '-0', '', 'x', '2147483648', true, false, null, undefined]);
};
const show = v => (Object.is(v, -0) ? '-0' : typeof v === 'string' ? JSON.stringify(v) : String(v));
const bad = [];
let compared = 0;
const check = (x, y) => {
  for (let k = 0; k < 4; k++, compared++) {
    const got = forms[k](x, y), want = slow[k](x, y);
    if (got !== want) bad.push(show(x) + ' ' + ['<', '<=', '>', '>='][k] + ' ' + show(y) + ': ' + got + ' / ' + want);
  }
};
// pairs that need no comparison to be made, before the seeded ones
[[1, 2], [2, 1], [3, 3], [2147483647, 2147483648], [-2147483648, -2147483649], [2.5, 2.7], [2.7, 2], [2, 2.5],
 [1e12, 5], [-1e12, 5], [-0, 0], [0, -0], [NaN, 1], [1, NaN], [NaN, NaN], [Infinity, 1e308], [-Infinity, -1],
 ['3', 2.5], [null, -0.5], [undefined, 0]].forEach(([x, y]) => check(x, y));
for (let step = 0; step < 3000 && bad.length < 3; step++) {
  const x = value(), y = random() < 0.2 ? x : value();
  check(x, y);
}
bad.length ? bad.join('; ') : 'same ' + compared;
)");
    // the count shows the loops of the check itself ran to their end
    EXPECT_EQ(completion_text(e, src.c_str()), "same 12080") << "seed " << seed;
  }
}

// `v.length` and `v[i]` read straight from a variable (a local, an
// argument, a closure's variable with and without its check before
// initialisation) in loops over seeded values: one- and two-byte strings,
// ropes (appends to a string of more than 8192 units), arrays dense, with holes and of a length past
// 2^31, typed arrays of every class (their buffer detached at a seeded
// step of the loop), a String object, an arguments object, functions and
// objects with a length of their own, numbers, and indexes that are no
// int (-0, a half, -1, NaN, 'length'); against Reflect.get with the key as
// a string. A read of null's length still throws.
TEST(QuickJs, LengthAndElementReadsOfVariablesAnswerAsReflectGet) {
  Engine e;
  for (int seed : {41, 42, 43}) {
    std::string src = seeded_script(seed, R"(
const kinds = [Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array, Int32Array, Uint32Array,
               Float16Array, Float32Array, Float64Array, BigInt64Array, BigUint64Array];
const show = v => (Object.is(v, -0) ? '-0' : typeof v === 'bigint' ? v + 'n' : typeof v === 'string' ? JSON.stringify(v) :
                   typeof v === 'function' ? 'fn' : typeof v === 'object' && v ? 'obj' : String(v));
const text = (n, wide) => { let s = ''; for (let i = 0; i < n; i++) s += String.fromCharCode((wide && random() < 0.3 ? 0x3b0 : 97) + Math.floor(random() * 26)); return s; };
let detach = () => {};
const subject = () => {
  const r = random(), n = Math.floor(random() * 12);
  if (r < 0.15) return text(n, false);
  if (r < 0.25) return text(n, true);
  if (r < 0.35) { let s = 'ab'.repeat(4097); for (let k = 0; k < n; k++) s = s + text(3, random() < 0.3); return s; }
  if (r < 0.45) return Array.from({ length: n }, () => number());
  if (r < 0.5) { const a = [1, , 3]; a[n + 4] = -0; return a; }
  if (r < 0.53) { const a = [7]; a.length = 2 ** 32 - 1; return a; }
  if (r < 0.75) {
    const K = pick(kinds), a = new K(n);
    for (let i = 0; i < n; i++) a[i] = K.name.startsWith('Big') ? BigInt(i * 7 - 20) : number();
    const at = Math.floor(random() * (n + 1));
    detach = i => { if (i === at) a.buffer.transfer(); };
    return a;
  }
  return pick([new String(text(n, true)), (function () { return arguments; })(1, 'b', -0), function (p, q) {},
               { length: n, 0: 'zero', 1: -0 }, { get length() { return 2; }, 1: 'one' }, 12.5, true]);
};
const index = () => pick([-0, 0.5, -1, NaN, 'length', 0, 1]);
function viaArgument(v, j) {
  const out = [];
  for (let i = 0; i < v.length && i < 40; i++) { detach(i); out.push(show(v[i])); }
  out.push(show(v.length), show(v[j]));
  return out.join();
}
function viaLocal(w, jj) {
  let v = w, j = jj;
  const out = [];
  for (let i = 0; i < v.length && i < 40; i++) { detach(i); out.push(show(v[i])); }
  out.push(show(v.length), show(v[j]));
  return out.join();
}
function viaClosure(w, jj) {
  const v = w, j = jj;
  return (() => {
    const out = [];
    for (let i = 0; i < v.length && i < 40; i++) { detach(i); out.push(show(v[i])); }
    out.push(show(v.length), show(v[j]));
    return out.join();
  })();
}
function viaCapturedArgument(v, j) {
  const read = () => {
    const out = [];
    for (let i = 0; i < v.length && i < 40; i++) { detach(i); out.push(show(v[i])); }
    out.push(show(v.length), show(v[j]));
    return out.join();
  };
  return read();
}
function viaReflect(v, j) {
  const out = [];
  for (let i = 0; i < Reflect.get(Object(v), 'length', v) && i < 40; i++) { detach(i); out.push(show(Reflect.get(Object(v), String(i), v))); }
  out.push(show(Reflect.get(Object(v), 'length', v)), show(Reflect.get(Object(v), String(j), v)));
  return out.join();
}
const bad = [];
let step = 0;
for (; step < 400 && bad.length < 3; step++) {
  const seedHere = seed, j = index(), got = [];
  for (const read of [viaArgument, viaLocal, viaClosure, viaCapturedArgument, viaReflect]) {
    seed = seedHere;
    detach = () => {};
    got.push(read(subject(), j));
  }
  if (got.some(g => g !== got[4])) bad.push('step ' + step + ': ' + got.join(' | '));
}
let thrown = '';
try { const v = null; for (let i = 0; i < v.length; i++); } catch (x) { thrown = x.name; }
bad.length ? bad.join('; ') : 'same ' + step + ' ' + thrown;
)");
    EXPECT_EQ(completion_text(e, src.c_str()), "same 400 TypeError") << "seed " << seed;
  }
}

// Loops over typed arrays as filters write them: `i < a.length` as the
// test (an int compared with a length just read, jumped on in place),
// reads at `a[i]`, `a[i + c]` and `a[i - c]` and stores of seeded numbers, through an argument, a local, a closure's
// variable and a field, over arrays of every class (some at an offset in
// their buffer, some detached mid-loop), plain arrays, strings and
// array-likes, with starts and steps that are not ints; against the same
// steps made by Reflect and a comparison no length read is pushed for.
// Then differences, products and quotients of numbers not both ints
// against the operators' general path, and the results stored.
TEST(QuickJs, TypedArrayLoopStepsAnswerAsTheGeneralPath) {
  Engine e;
  for (int seed : {41, 42, 43}) {
    std::string src = seeded_script(seed, R"(
const kinds = [Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array, Int32Array, Uint32Array,
               Float16Array, Float32Array, Float64Array, BigInt64Array, BigUint64Array];
const show = v => (Object.is(v, -0) ? '-0' : typeof v === 'bigint' ? v + 'n' : String(v));
let hook = () => {};
// The subject of one loop: a typed array of any kind (of its own buffer or
// at an offset in a larger one; half of them the hook detaches mid-loop),
// an array, a string or an array-like.
const subject = () => {
  const r = random(), n = Math.floor(random() * 24);
  if (r < 0.7) {
    const K = pick(kinds), big = K.name.startsWith('Big'), size = K.BYTES_PER_ELEMENT, how = random();
    const a = how < 0.4 ? new K(new ArrayBuffer((n + 3) * size), 2 * size, n) : new K(n);
    for (let i = 0; i < a.length; i++) a[i] = big ? BigInt(Math.floor(random() * 600) - 300) : number();
    const at = Math.floor(random() * (n + 1)), what = random();
    hook = i => { if (i === at && what < 0.5) a.buffer.transfer(); };
    return a;
  }
  if (r < 0.8) return Array.from({ length: n }, () => number());
  if (r < 0.9) return 'abcdefghijklmnopqrstuvwxyz'.slice(0, n);
  return { length: n, 0: 1.5, 3: -0 };
};
// The elements after a loop, read the general way.
const dump = a => { const out = []; for (let j = 0; j < +Reflect.get(Object(a), 'length'); j++) out.push(show(Reflect.get(Object(a), String(j)))); return out.join(); };
const value = (a) => (typeof a[0] === 'bigint' ? BigInt(Math.floor(random() * 600) - 300) : number());
// One loop in the shapes scripts write, through an argument, a local and a
// closure variable, and the same steps by Reflect and comparisons of
// values no length read pushed.
function viaArgument(a, from, step, c, vals) {
  const out = [];
  for (let i = from, n = 0; i < a.length && n < 60; i += step, n++) {
    hook(n);
    out.push(show(a[i + c]), show(a[i - c]), show(a[i]));
    if (typeof a === 'object') a[i] = vals[n];
  }
  return out.join() + '|' + dump(a);
}
function viaLocal(w, from, step, c, vals) {
  var a = w, i = from, n = 0;
  const out = [];
  for (; i < a.length && n < 60; i += step, n++) {
    hook(n);
    out.push(show(a[i + c]), show(a[i - c]), show(a[i]));
    if (typeof a === 'object') a[i] = vals[n];
  }
  return out.join() + '|' + dump(a);
}
function viaClosure(w, from, step, c, vals) {
  const a = w;
  return (() => {
    const out = [];
    for (let i = from, n = 0; i < a.length && n < 60; i += step, n++) {
      hook(n);
      out.push(show(a[i + c]), show(a[i - c]), show(a[i]));
      if (typeof a === 'object') a[i] = vals[n];
    }
    return out.join() + '|' + dump(a);
  })();
}
function viaField(w, from, step, c, vals) {
  const o = { a: w };
  const out = [];
  for (let i = from, n = 0; i < o.a.length && n < 60; i += step, n++) {
    hook(n);
    out.push(show(o.a[i + c]), show(o.a[i - c]), show(o.a[i]));
    if (typeof o.a === 'object') o.a[i] = vals[n];
  }
  return out.join() + '|' + dump(o.a);
}
function viaReflect(a, from, step, c, vals) {
  const out = [], key = k => (Object.is(k, -0) ? '0' : String(k)), get = k => Reflect.get(Object(a), key(k), a);
  for (let i = from, n = 0; +Reflect.get(Object(a), 'length') > i && n < 60; i += step, n++) {
    hook(n);
    out.push(show(get(i + c)), show(get(i - c)), show(get(i)));
    if (typeof a === 'object') Reflect.set(a, key(i), vals[n]);
  }
  return out.join() + '|' + dump(a);
}
const bad = [];
let step = 0;
for (; step < 500 && bad.length < 3; step++) {
  const seedHere = seed, got = [];
  const from = pick([0, 0, 0, 1, 3, -2, 0.5, -0, -0.5]), by = pick([1, 1, 2, 3, 4, -1, 0.5]), c = pick([0, 1, 2, 4, -1]);
  for (const loop of [viaArgument, viaLocal, viaClosure, viaField, viaReflect]) {
    seed = seedHere;
    hook = () => {};
    const a = subject(), vals = Array.from({ length: 60 }, () => value(a));
    got.push(loop(a, from, by, c, vals));
  }
  if (got.some(g => g !== got[4])) bad.push('step ' + step + ' ' + [from, by, c] + ': ' + got.join(' / '));
}
// Differences, products and quotients of numbers not both ints, against
// the same operators on objects whose valueOf answers them; each result
// stored into a Uint8ClampedArray and a Float32Array, against clamping
// with halves to even and Math.fround worked out in script.
const halfEven = v => { const f = Math.floor(v), r = v - f; return r < 0.5 ? f : r > 0.5 ? f + 1 : f % 2 === 0 ? f : f + 1; };
const clamp = v => (!(v > 0) ? 0 : v >= 255 ? 255 : halfEven(v));
const u8c = new Uint8ClampedArray(7), f32 = new Float32Array(7);
for (let k = 0; k < 4000 && bad.length < 3; k++) {
  const x = random() < 0.5 ? number() : Math.floor(random() * 600) - 300, y = random() < 0.5 ? number() : pick([0, -0, 1, -1, 3]);
  const X = { valueOf: () => x }, Y = { valueOf: () => y };
  const got = [x - y, x * y, x / y, y - x, y * x, y / x, x % y].map(show).join();
  const slow = [X - Y, X * Y, X / Y, Y - X, Y * X, Y / X, X % Y].map(show).join();
  if (got !== slow) bad.push(show(x) + ' ' + show(y) + ': ' + got + ' / ' + slow);
  const results = [x, y, x - y, x * y, x / y, x + 0.5, y - 0.5];
  for (let j = 0; j < 7; j++) { u8c[j] = results[j]; f32[j] = results[j]; }
  const stored = Array.from(u8c).join() + ' ' + Array.from(f32, show).join();
  const want = results.map(clamp).join() + ' ' + results.map(v => show(Math.fround(v))).join();
  if (stored !== want) bad.push(show(x) + ' ' + show(y) + ' stored: ' + stored + ' / ' + want);
}
bad.length ? bad.join('; ') : 'same ' + step;
)");
    EXPECT_EQ(completion_text(e, src.c_str()), "same 500") << "seed " << seed;
  }
}

// The conversions and keys of element stores in loops: clamping halves to
// even at both ends, NaN and -0 to 0; values that are no numbers converted
// by ToNumber after the key and the value were evaluated, even for a store
// past the end or into a detached array, which is then dropped; -0, string
// and fractional keys; an index past the ints worked out by `i + 1`; a
// non-canonical numeric string found on the prototype; `<` of a length
// with a float, a string and an object.
TEST(QuickJs, TypedArrayLoopStoresKeepTheirConversions) {
  const ScriptCase cases[] = {
      {R"({ const u = new Uint8ClampedArray(16), v = [2.5, 3.5, 254.5, 255.5, 0.5, 1.5, -0.5, NaN, -0, Infinity, -Infinity,
                                                  300, -1, 1e-300, 0.49999999999999994, 253.50000000000003];
          for (let i = 0; i < u.length; i++) u[i] = v[i]; u.join() })",
       "2,4,254,255,0,2,0,0,0,255,0,255,0,0,0,254"},
      {R"({ const u = new Uint8ClampedArray(6), v = ['2.5', { valueOf() { return 7.5; } }, true, null, undefined, [3]];
          for (let i = 0; i < u.length; i++) u[i] = v[i]; u.join() })",
       "2,8,1,0,0,3"},
      {R"({ const log = [], u = new Uint8Array(2);
          for (let i = 0; i < 3; i++) u[(log.push('k' + i), i)] = (log.push('v' + i), { valueOf() { log.push('n' + i); return 9 + i; } });
          log.join() + ' ' + u.join() })",
       "k0,v0,n0,k1,v1,n1,k2,v2,n2 9,10"},
      {R"({ const b = new ArrayBuffer(4), u = new Uint8Array(b), log = []; b.transfer();
          for (let i = 0; i < 2; i++) u[i] = { valueOf() { log.push(i); return 1; } };
          [u.length, u[0], u[1], log.join()].join() })",
       "0,,,0,1"},
      {R"({ const u = new Float64Array(3); u[-0] = 5; u[1.5] = 6; u['-0'] = 7; u['1'] = 8;
          [u.join(), u[1.5], u['-0'], Object.keys(u).join()].join(' ') })",
       "5,8,0   0,1,2"},
      {R"({ Uint8Array.prototype['01'] = 'p'; const u = new Uint8Array([4, 5]); let s = '';
          for (let i = 0; i < u.length; i++) s += u[i] + u['0' + (i + 1)] + ' ';
          delete Uint8Array.prototype['01']; s })",
       "4p NaN "},
      {R"({ const u = new Int32Array(4); u.fill(3); let i = 2147483647, r = [u[i + 1], u[i - 2147483647], u[0 - 1]];
          const s = 'abc', t = []; for (let j = 0; j < s.length; j++) t.push(s[j + 1], s[j - 1]); r.concat(t).join() })",
       ",3,,b,,c,a,,b"},
      {R"({ const u = new Uint16Array(5), r = []; for (let i = 0.5; i < u.length; i += 1.5) r.push(i);
          for (let i = '1'; i < u.length; i += 1) r.push(typeof i);
          const o = { valueOf() { r.push('v'); return 4; } }; r.push(o < u.length, u.length < o); r.join() })",
       "0.5,2,3.5,string,v,v,true,false"},
  };
  expect_completions(cases);
}

// Reads of a variable's length and of an element with a variable as its
// index (`v.length`, `a[i]`, one opcode each for a local, an argument and a
// closure's variable) and element stores through them: seeded subjects of
// every typed-array class, plain arrays with holes read through a getter
// on their prototype, strings flat, rope and two-byte, String objects,
// arguments and plain objects, at indexes inside, at and past both ends
// (past a string's end through a getter on String.prototype), some arrays
// detached during the loop; against the same reads made of
// values no variable holds (`[v][0].length`, `v[[i][0]]`), the errors
// thrown included, and stores against Reflect.set on a copy.
TEST(QuickJs, JoinedVariableReadsAnswerAsTheirParts) {
  Engine e;
  for (int seed : {71, 72, 73}) {
    std::string src = seeded_script(seed, R"(
const kinds = [Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array, Int32Array, Uint32Array,
               Float16Array, Float32Array, Float64Array, BigInt64Array, BigUint64Array];
const show = v => (Object.is(v, -0) ? '-0' : typeof v === 'bigint' ? v + 'n' : typeof v === 'string' ? JSON.stringify(v) :
                   typeof v === 'function' ? 'fn' : typeof v === 'object' && v ? 'obj' : String(v));
const text = (n, wide) => { let s = ''; for (let i = 0; i < n; i++) s += String.fromCharCode((wide && random() < 0.3 ? 0xd800 : 97) + Math.floor(random() * 26)); return s; };
const caught = f => { try { return show(f()); } catch (x) { return x.constructor.name + ': ' + x.message; } };
const holed = Object.create(Array.prototype, { 3: { get() { return 'proto ' + this.length; } } });
let detachAt = -1;
const subject = () => {
  const r = random(), n = Math.floor(random() * 10);
  detachAt = -1;
  if (r < 0.1) return text(n, false);
  if (r < 0.2) return text(n, true);
  if (r < 0.27) { let s = 'cd'.repeat(4097); for (let k = 0; k < n; k++) s = s + text(2, random() < 0.5); return s; }
  if (r < 0.37) return Array.from({ length: n }, () => number());
  if (r < 0.45) { const a = [1, , 3, , 5]; a[n + 5] = -0; if (random() < 0.5) Object.setPrototypeOf(a, holed); return a; }
  if (r < 0.75) {
    const K = pick(kinds), a = new K(n);
    for (let i = 0; i < n; i++) a[i] = K.name.startsWith('Big') ? BigInt(i * 5 - 9) : number();
    if (random() < 0.3) detachAt = Math.floor(random() * (n + 1));
    return a;
  }
  return pick([new String(text(n, true)), (function () { return arguments; })(4, 'b', -0), { length: n, 0: 'z', 1: -0 },
               { get length() { return 3; }, 2: 'two' }, null, undefined, 7.5, false]);
};
const index = n => pick([0, 1, n - 1, n, n + 1, -1, -0, 0.5, NaN, 'length', '1', 2 ** 32, 2 ** 31 - 1]);
const stored = (v, i) => typeof v === 'object' && v && v.constructor.name.startsWith('Big') ? BigInt(i % 50) : i % 300 - 20;
const finish = (out, v) => { if (typeof v === 'object' && v) out.push(Array.from({ length: Math.min(12, +v.length || 0) }, (_, k) => show(v[k])).join(' ')); return out.join(); };
function viaArgument(v, j, i) {
  const out = [];
  try { out.push(show(v.length)); } catch (x) { out.push(x.constructor.name + ': ' + x.message); }
  out.push(out[0]);
  for (i = 0; i < 14; i++) { if (i === detachAt) v.buffer.transfer(); try { out.push(show(v[i])); } catch (x) { out.push(x.constructor.name + ': ' + x.message); } }
  try { out.push(show(v[j])); } catch (x) { out.push(x.constructor.name + ': ' + x.message); }
  for (i = -1; i < 12; i += 3) try { v[i] = stored(v, i); } catch (x) { out.push(x.constructor.name); }
  return finish(out, v);
}
function viaLocal(w, jj) {
  let v = w, j = jj;
  const out = [caught(() => v.length)];
  let len;
  try { len = show(v.length); } catch (x) { len = x.constructor.name + ': ' + x.message; }
  out.push(len);
  for (let i = 0; i < 14; i++) { if (i === detachAt) v.buffer.transfer(); try { out.push(show(v[i])); } catch (x) { out.push(x.constructor.name + ': ' + x.message); } }
  try { out.push(show(v[j])); } catch (x) { out.push(x.constructor.name + ': ' + x.message); }
  for (let i = -1; i < 12; i += 3) try { v[i] = stored(v, i); } catch (x) { out.push(x.constructor.name); }
  return finish(out, v);
}
function viaClosure(w, jj) {
  const v = w, j = jj;
  return (() => {
    const out = [caught(() => v.length)];
    let len;
    try { len = show(v.length); } catch (x) { len = x.constructor.name + ': ' + x.message; }
    out.push(len);
    for (let i = 0; i < 14; i++) { if (i === detachAt) v.buffer.transfer(); out.push(caught(() => v[i])); }
    out.push(caught(() => v[j]));
    for (let i = -1; i < 12; i += 3) try { v[i] = stored(v, i); } catch (x) { out.push(x.constructor.name); }
    return finish(out, v);
  })();
}
function viaParts(v, j) {
  const out = [caught(() => [v][0].length)];
  let len;
  try { len = show([v][0].length); } catch (x) { len = x.constructor.name + ': ' + x.message; }
  out.push(len);
  for (let i = 0; i < 14; i++) { if (i === detachAt) [v][0].buffer.transfer(); out.push(caught(() => [v][0][[i][0]])); }
  out.push(caught(() => [v][0][[j][0]]));
  for (let i = -1; i < 12; i += 3) try { if (v === null || v === undefined) v[i] = 0; else Reflect.set(Object(v), i, stored(v, i), v); } catch (x) { out.push(x.constructor.name); }
  return finish(out, v);
}
const bad = [];
let step = 0;
for (; step < 300 && bad.length < 3; step++) {
  const seedHere = seed, got = [];
  for (const read of [viaArgument, viaLocal, viaClosure, viaParts]) {
    seed = seedHere;
    const v = subject(), j = index(typeof v === 'object' && v ? +v.length || 0 : 4);
    const getter = random() < 0.3;
    if (getter) Object.defineProperty(String.prototype, 5, { get() { return 'proto ' + this.length; }, configurable: true });
    try { got.push(read(v, j)); } finally { if (getter) delete String.prototype[5]; }
  }
  if (got.some(g => g !== got[3])) bad.push('step ' + step + ': ' + got.join(' | '));
}
bad.length ? bad.join('; ') : 'same ' + step;
)");
    EXPECT_EQ(completion_text(e, src.c_str()), "same 300") << "seed " << seed;
  }
}

// Joined length reads of a closure's `let` or `const` throw as the two
// reads did: a ReferenceError before the declaration ran (from closures
// made before it), the length after it, a TypeError once it holds null.
TEST(QuickJs, JoinedReadsOfUninitialisedVariablesThrow) {
  Engine e;
  EXPECT_EQ(completion_text(e, R"((() => {
  const out = [];
  const f = () => s.length, g = () => s.length + 1, h = () => t.length;
  try { f(); } catch (x) { out.push(x.name); }
  try { h(); } catch (x) { out.push(x.name); }
  let s = 'abcd';
  const t = [1, 2, 3];
  out.push(f(), g(), h());
  s = [1, 2];
  out.push(f());
  s = null;
  try { g(); } catch (x) { out.push(x.name); }
  return out.join();
})())"),
            "ReferenceError,ReferenceError,4,5,3,2,TypeError");
}

// Errors of joined reads name the place in the source of the read that
// threw, as the two reads did: the name of a length read of null or
// undefined through a local, an argument or a closure's variable (on the
// next line too), the variable itself when it is not yet initialised, the
// `[` of an element read, and the read's place as the caller's frame of a
// getter that throws.
TEST(QuickJs, JoinedReadsThrowFromTheirPlaces) {
  Engine e;
  EXPECT_EQ(completion_text(e, R"((() => {
const where = f => { try { f(); return 'none'; } catch (x) { return x.name + ' ' + x.stack.split('\n').slice(1, 3).map(l => l.trim().replace(/^at (?:.* \()?[^:]*:/, '').replace(/\)$/, '')).join(' '); } };
const cases = [
  () => { let v = null; return v.length; },
  () => { function f(v) { return v.length; } return f(); },
  () => { function f(v) { return () => v.length; } return f(null)(); },
  () => { const g = () => s.length; g(); let s = 1; },
  () => { const g = () => s.length; let s = null; g(); },
  () => { let a = null, i = 0; return a[i]; },
  () => { function f(a, i) { return a[i]; } return f(undefined, 1); },
  () => { let v = { get length() { throw new Error('x'); } }; return v.length; },
  () => { let v = undefined; return v
      .length; },
  () => { let a = { get 3() { throw new Error('y'); } }, i = 3; return a[i]; },
  () => { function f(a, i) { return a[
      i]; } return f({ get 2() { throw new RangeError('z'); } }, 2); },
  () => { const g = () => s
      .length; g(); let s = 1; },
];
return cases.map(where).join('; ');
})())"),
            "TypeError 4:34 2:28; TypeError 5:36 5:53; TypeError 6:42 6:66; ReferenceError 7:27 7:37; "
            "TypeError 8:29 8:51; TypeError 9:40 2:28; TypeError 10:38 10:52; Error 11:42 11:72; TypeError 13:8 2:28; "
            "Error 14:37 14:73; RangeError 16:40 15:38; ReferenceError 17:27 18:16");
}

// Element reads joined with a variable read that the fast path cannot
// answer (named keys, getters, proxies, strings past their end) at the
// deepest point of a frame's stack, in generators and async functions,
// whose frames live in the heap: the general read must stay within the
// stack the frame was given, or the next block of the heap is overwritten
// and the allocator aborts when the frames are freed.
TEST(QuickJs, JoinedElementReadsStayWithinTheirFramesStacks) {
  Engine e;
  give_gc(e);
  ASSERT_EQ(completion_text(e, R"((async () => {
const subjects = [{ k: 'v', 9: 'n' }, { get k() { return 'g'; } }, new Proxy({}, { get: (t, k) => 'p' + String(k) }),
  'str', [1, 2]];
function* byArg(o, k) { yield o[k]; }
function* byLocal(o) { let k = 'k'; yield o[k]; }
async function awaited(o, k) { await 0; return o[k]; }
async function* both(o) { const k = 'k'; yield o[k]; await 0; yield o[k]; }
const tally = {};
const count = v => { tally[String(v)] = (tally[String(v)] || 0) + 1; };
for (let round = 0; round < 3000; round++) {
  const o = subjects[round % subjects.length], k = round % 2 ? 'k' : 9;
  for (const v of byArg(o, k)) count(v);
  for (const v of byLocal(o)) count(v);
  count(await awaited(o, k));
  for await (const v of both(o)) count(v);
  if (round % 500 === 0) gc();
}
globalThis.out = Object.entries(tally).sort().join(' ');
})(), 'started')"),
            "started");
  JSContext* job_ctx;
  while (JS_ExecutePendingJob(e.rt, &job_ctx) > 0) {
  }
  EXPECT_EQ(completion_text(e, "out"), "g,2400 n,600 p9,600 pk,2400 undefined,6600 v,2400");
}

// Scripts whose loops read lengths and elements through variables of
// every kind, written as byte code and read back into another runtime:
// the same answers as when compiled there.
TEST(QuickJs, JoinedReadsRunAlikeFromWrittenByteCode) {
  const std::string code = R"(
function sum(a, i) { let s = 0; for (let k = 0; k < a.length; k++) s += a[k]; return s + (a[i] ?? -1); }
function main() {
  const bytes = new Uint8ClampedArray(64).map((_, k) => k * 5), words = 'lorem ipsum dolor'.split(' ');
  const text = words.join('\u3042');
  let h = 0;
  for (let i = 0; i < text.length; i++) h = (h * 31 + text.charCodeAt(i) + text.codePointAt(i)) | 0;
  const closure = (() => { const t = text; return () => t.length + words.length; })();
  for (let k = 0; k < bytes.length; k += 4) bytes[k] = 255 - bytes[k];
  return [sum(bytes, 3), sum([1, 2, 3], 5), h, closure(), bytes.join(), sum('abc', 1)].join(' ');
}
main();
)";
  Engine direct;
  const std::string want = completion_text(direct, code.c_str());
  ASSERT_EQ(want.rfind("THROW", 0), std::string::npos) << want;
  Engine writer;
  std::vector<uint8_t> bytes = written_bytecode(writer, code, "<joined>");
  ASSERT_FALSE(bytes.empty());
  Engine reader;
  EXPECT_EQ(read_and_run(reader, bytes), want);
}

// Element reads `a[k]` whose object and index are both variables, each a
// local or an argument, which the interpreter reads in one step, against
// the same reads of values no variable holds (`[a][0][[k][0]]`): loops of
// constant strides 1, 3, 4 and -3 and of a variable stride, reading, and
// reading and storing, over the twelve typed-array classes (views at an
// offset, buffers detached mid-loop), arrays with holes under a getter on
// their prototype and cut short mid-loop, proxies, strings, arguments,
// objects, null;
// indexes inside, at and past the end, negative, fractional, -0, strings;
// a getter that stores to both variables while the read runs, the object
// then held by nothing else.
TEST(QuickJs, ElementReadsOfTwoVariablesAnswerAsTheGeneralRead) {
  Engine e;
  for (int seed : {91, 92, 93}) {
    std::string src = seeded_script(seed, R"(
const kinds = [Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array, Int32Array, Uint32Array,
               Float16Array, Float32Array, Float64Array, BigInt64Array, BigUint64Array];
const show = v => (Object.is(v, -0) ? '-0' : typeof v === 'bigint' ? v + 'n' : typeof v === 'string' ? JSON.stringify(v) :
                   typeof v === 'object' && v ? 'obj' : String(v));
const holed = Object.create(Array.prototype, { 4: { get() { return 'proto ' + this.length; } } });
let hook = null;
const subject = n => {
  const r = random();
  let cut = () => {};
  if (r < 0.55) {
    const K = pick(kinds), big = K.name.startsWith('Big'), size = K.BYTES_PER_ELEMENT;
    const buf = new ArrayBuffer((n + 1) * size), a = random() < 0.5 ? new K(buf, size, n) : new K(buf, 0, n);
    for (let i = 0; i < n; i++) a[i] = big ? BigInt(i * 7 - 20) : number();
    if (random() < 0.4) cut = () => buf.transfer();
    return [a, cut];
  }
  if (r < 0.65) { const a = Array.from({ length: n }, () => number()); delete a[2]; if (random() < 0.5) Object.setPrototypeOf(a, holed); return [a, () => { a.length = 3; }]; }
  if (r < 0.72) return [new Proxy(Array.from({ length: n }, (_, i) => i), { get: (t, k) => { if (hook) hook(); return k === '3' ? 'trap' : t[k]; } }), cut];
  if (r < 0.8) return ['image'.repeat(n), cut];
  if (r < 0.88) return [{ 1: 'one', get 2() { if (hook) hook(); return 'held ' + typeof this; }, length: 5 }, cut];
  return [pick([(function () { return arguments; })(4, 'b', -0), new String('ab\u3042'), null, undefined, 7.5]), cut];
};
const variant = (objArg, keyArg, stride, general) => {
  const read = general ? '[A][0][[K][0]]' : 'A[K]', other = general ? '[A][0][[J][0]]' : 'A[J]';
  const step = stride === 'st' ? 'K += st' : 'K += ' + stride, cond = stride === 'st' || stride > 0 ? 'K < lim' : 'K > -2';
  return Function(objArg ? 'A' : 'w', keyArg ? 'K' : 'k0', 'lim', 'J', 'cut', 'st', 'rmw', 'grab', 'show', 'setHook', `
    ${objArg ? 'A = A();' : 'let A = w();'} ${keyArg ? '' : 'let K;'}
    setHook(grab ? () => { A = 'gone'; K = lim + 9; } : null);
    const out = [];
    for (K = ${stride === -3 ? 'lim - 1' : 0}; ${cond}; ${step}) {
      if (K === 2) cut();
      let v;
      try { v = ${read}; out.push(show(v)); } catch (x) { out.push(x.constructor.name + ': ' + x.message); }
      if (rmw) try { A[K] = typeof v === 'bigint' ? v * 3n - 1n : typeof v === 'number' ? 255 - v : v; } catch (x) { out.push(x.constructor.name); }
    }
    try { out.push(show(${other})); } catch (x) { out.push(x.constructor.name + ': ' + x.message); }
    return out.join();`);
};
const bad = [];
let step = 0;
for (; step < 200 && bad.length < 3; step++) {
  const stride = pick([1, 3, 4, -3, 'st']), rmw = random() < 0.5, grab = random() < 0.3, n = Math.floor(random() * 14);
  const st = 1 + Math.floor(random() * 4), lim = n + Math.floor(random() * 3) - 1;
  const J = pick([0, n - 1, n, -1, -0, 0.5, NaN, 'length', '1', '-0', 2 ** 32, 2 ** 31 - 1]);
  const seedHere = seed, got = [];
  let cut;
  /* the subject is made afresh for each variant and held by its variable
     alone, so that a getter storing to the variable lets go of it */
  const make = () => { let a; seed = seedHere; [a, cut] = subject(n); return a; };
  for (const [objArg, keyArg, general] of [[0, 0, 0], [0, 1, 0], [1, 0, 0], [1, 1, 0], [0, 0, 1]])
    got.push(variant(objArg, keyArg, stride, general)(make, 0, lim, J, () => cut(), st, rmw, grab, show, h => { hook = h; }));
  if (got.some(g => g !== got[4])) bad.push('step ' + step + ' stride ' + stride + ': ' + got.join(' | '));
}
hook = null;
bad.length ? bad.join('; ') : 'same ' + step;
)");
    EXPECT_EQ(completion_text(e, src.c_str()), "same 200") << "seed " << seed;
  }
}

// `x += c` of a local and a constant of 8 bits, which the interpreter adds
// in one step, against `x = x + c` of a constant past 8 bits taken back
// (`x + (c + 1000) - 1000` of ints is x + c for the ints near the ends of
// 32 bits the cases have, and the add of a string or an object differs),
// so the cases compare with the add by a field, `o.x += c`: seeded values
// of every kind (ints near the ends of 32 bits, -0, NaN, floats, strings,
// BigInts, booleans, null, undefined, objects whose valueOf answers or
// throws, symbols) and constants from -128 to 127, once and in a loop; an
// error's message and the place in the source it names, against an add
// of a constant of 16 bits at the same column.
TEST(QuickJs, ConstantAddsToALocalAnswerAsFieldAdds) {
  Engine e;
  for (int seed : {101, 102, 103}) {
    std::string src = seeded_script(seed, R"(
const show = v => (Object.is(v, -0) ? '-0' : typeof v === 'bigint' ? v + 'n' : typeof v === 'string' ? JSON.stringify(v) :
                   typeof v === 'symbol' ? 'sym' : typeof v === 'object' && v ? 'obj' : String(v));
const caught = f => { try { return show(f()); } catch (x) { return x.constructor.name + ': ' + x.message; } };
const value = () => pick([
  () => number(), () => (2 ** 31 - 1 - Math.floor(random() * 300)) | 0, () => (-(2 ** 31) + Math.floor(random() * 300)) | 0,
  () => Math.floor(random() * 600) - 300, () => -0, () => NaN, () => 'x' + Math.floor(random() * 9), () => '',
  () => BigInt(Math.floor(random() * 99)), () => random() < 0.5, () => null, () => undefined,
  () => { const n = Math.floor(random() * 99); return { valueOf: () => n }; }, () => ({ valueOf() { throw new RangeError('v' + seed); } }),
  () => ({ toString: () => 's', valueOf: undefined }), () => Symbol('q'), () => [1, 2], () => 2147483647 | 0,
])();
const bad = [];
let step = 0;
for (; step < 400 && bad.length < 3; step++) {
  const c = random() < 0.2 ? pick([-128, 127, 0, -1, 1]) : Math.floor(random() * 256) - 128, times = pick([1, 3, 7]);
  const joined = Function('x', `let y = x; for (let i = 0; i < ${times}; i++) y += ${c}; return y;`);
  const field = Function('x', `const o = { y: x }; for (let i = 0; i < ${times}; i++) o.y += ${c}; return o.y;`);
  const seedHere = seed;
  const v1 = value();
  seed = seedHere;
  const v2 = value();
  const a = caught(() => joined(v1)), b = caught(() => field(v2));
  if (a !== b) bad.push('step ' + step + ' c ' + c + ': ' + a + ' | ' + b);
}
const place = (c, src) => { try { Function('x', src)({ valueOf() { throw new Error('p'); } }); } catch (x) { return x.stack.split('\n')[2].replace(/.*:(\d+:\d+)\).*/, '$1'); } };
for (const c of [-128, 5, 127]) {
  const s = String(c).padStart(5, ' ');
  const at8 = place(c, 'let y = x;\n  y += ' + s + ';\n return y;'), at16 = place(c, 'let y = x;\n  y += 30000;\n return y;');
  if (at8 !== at16 || !at8) bad.push('place ' + c + ': ' + at8 + ' vs ' + at16);
}
bad.length ? bad.join('; ') : 'same ' + step;
)");
    EXPECT_EQ(completion_text(e, src.c_str()), "same 400") << "seed " << seed;
  }
}

// Errors of element reads of two variables name the `[` of the read, as
// the general read does, with the message of the null or undefined read.
TEST(QuickJs, ElementReadsOfTwoVariablesThrowFromTheirPlaces) {
  Engine e;
  EXPECT_EQ(completion_text(e, R"((() => {
  const out = [];
  const cases = ['function f(a, k) {\n  return 1 + a[k];\n}', 'function f(w, j) {\n  let a = w, k = j;\n  return  a[k];\n}',
                 'function f(a, j) {\n  let k = j;\n  return a[k] + 1;\n}', 'function f(w, k) {\n  let a = w;\n    return a[k];\n}'];
  for (const src of cases) {
    const f = Function('return ' + src)(), lines = src.split('\n'), line = lines.findIndex(l => l.includes('a[k]'));
    for (const v of [null, undefined]) {
      try { f(v, 'q'); out.push('no throw'); } catch (x) {
        const at = x.stack.split('\n')[1].replace(/.*:(\d+):(\d+)\).*/, '$1 $2').split(' ');
        out.push(x.message === 'cannot read property of ' + v && +at[0] === line + 3 && +at[1] === lines[line].indexOf('[') + 1 ? 'ok' : x.message + ' ' + at);
      }
    }
  }
  return out.join();
})())"),
            "ok,ok,ok,ok,ok,ok,ok,ok");
}

// indexOf, includes and lastIndexOf of typed arrays of the twelve classes
// (views at an offset), which compare the elements of arrays of 16-bit and
// 32-bit ints, float32s and float64s by steps, against a model in script of
// the searches: strict equality, and SameValueZero for includes (NaN found,
// both zeros equal); seeded lengths from 0 to 1000 so that matches fall in
// whole steps and in the tail, sought values taken from the array or not
// of its type (NaN, -0, fractions, past the range, strings, BigInts,
// undefined); start indexes negative, past both ends, fractional, NaN,
// negative fractional, infinite, strings, absent, and one whose valueOf
// detaches the buffer.
TEST(QuickJs, TypedArraySearchesAnswerAsAModel) {
  Engine e;
  for (int seed : {111, 112, 113}) {
    std::string src = seeded_script(seed, R"(
const kinds = [Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array, Int32Array, Uint32Array,
               Float16Array, Float32Array, Float64Array, BigInt64Array, BigUint64Array];
const sameZero = (a, b) => a === b || (a !== a && b !== b);
const toInt = v => { const n = Number(v); return n !== n ? 0 : n === Infinity || n === -Infinity ? n : Math.trunc(n); };
const modelIndex = (a, x, args, same) => {
  const len = a.length;
  if (len === 0) return -1;
  let k = args.length > 0 ? toInt(args[0]) : 0;
  if (k === Infinity) return -1;
  if (k < 0) k = Math.max(len + k, 0);
  for (; k < len; k++) if (same ? sameZero(a[k], x) : (k in a) && a[k] === x) return k;
  return -1;
};
const modelLast = (a, x, args) => {
  const len = a.length;
  if (len === 0) return -1;
  let k = args.length > 0 ? toInt(args[0]) : len - 1;
  if (k === -Infinity) return -1;
  k = k >= 0 ? Math.min(k, len - 1) : len + k;
  for (; k >= 0; k--) if ((k in a) && a[k] === x) return k;
  return -1;
};
const bad = [];
let step = 0;
for (; step < 1500 && bad.length < 3; step++) {
  const K = pick(kinds), big = K.name.startsWith('Big');
  const n = random() < 0.1 ? 200 + Math.floor(random() * 800) : Math.floor(random() * 40);
  const value = () => big ? BigInt(Math.floor(random() * 20) - 10) : pick([() => Math.floor(random() * 20) - 10, number, () => -0, () => NaN])();
  const fill = Array.from({ length: n }, value), offset = Math.floor(random() * 3);
  const make = () => {
    const a = new K(new ArrayBuffer((n + offset) * K.BYTES_PER_ELEMENT), offset * K.BYTES_PER_ELEMENT, n);
    fill.forEach((v, i) => { a[i] = v; });
    return a;
  };
  const probe = make(), at = Math.floor(random() * (n + 1));
  const x = random() < 0.6 && n > 0 ? probe[Math.min(at, n - 1)] : pick([NaN, -0, 0, 0.5, 2 ** 32, -1, 255, Infinity, '1', undefined, 1n, 3, -(2 ** 31)]);
  const detach = random() < 0.05;
  const fromValue = () => pick([undefined, 0, at, -at, n, n + 5, -n - 5, 1.5, -0.5, -at - 0.5, NaN, -Infinity, Infinity, '2']);
  const from = random() < 0.3 ? [] : [fromValue()];
  for (const method of ['indexOf', 'includes', 'lastIndexOf']) {
    const a = make(), b = make();
    const args = detach ? [{ valueOf() { a.buffer.transfer(); return 0; } }] : from;
    const margs = detach ? [{ valueOf() { b.buffer.transfer(); return 0; } }] : from;
    const got = a[method](x, ...args);
    const want = method === 'lastIndexOf' ? modelLast(b, x, margs) : method === 'includes' ? modelIndex(b, x, margs, true) !== -1 : modelIndex(b, x, margs, false);
    if (got !== want) bad.push(step + ' ' + K.name + '(' + n + ').' + method + '(' + String(x) + ', ' + from.map(String) + (detach ? ' detach' : '') + ') = ' + got + ' not ' + want);
  }
}
bad.length ? bad.join('; ') : 'same ' + step;
)");
    EXPECT_EQ(completion_text(e, src.c_str()), "same 1500") << "seed " << seed;
  }
}

// Calls of charCodeAt and codePointAt on strings, which are answered where
// the call is made when the method is the engine's and the string flat,
// as statements and as tail calls, against Reflect.apply of whatever the
// receiver has as the method: flat, rope and two-byte strings with lone
// and paired surrogates, String objects and other values, indexes inside,
// at and past both ends, not ints or absent, extra arguments; charAt and
// the other built-ins answered early (includes, indexOf, startsWith) with
// the same int arguments; the methods replaced, deleted, made getters, put
// on Object.prototype and Number.prototype and given back while a loop
// calls them.
TEST(QuickJs, UnitReadsOfStringsAnswerAsTheGeneralCall) {
  Engine e;
  for (int seed : {81, 82, 83}) {
    std::string src = seeded_script(seed, R"(
const units = [0x61, 0x7a, 0xe9, 0x3b1, 0xd83d, 0xde00, 0xdc00, 0xffff];
const text = (n, wide) => { let s = ''; for (let i = 0; i < n; i++) s += String.fromCharCode(wide ? pick(units) : 97 + Math.floor(random() * 26)); return s; };
const subject = () => {
  const r = random(), n = Math.floor(random() * 12);
  if (r < 0.35) return text(n, false);
  if (r < 0.65) return text(n, true);
  if (r < 0.8) { let s = 'ef'.repeat(4097); for (let k = 0; k < n; k++) s = s + text(2, random() < 0.5); return s; }
  if (r < 0.9) return new String(text(n, random() < 0.5));
  return pick([12.5, true]);
};
const show = v => (Object.is(v, -0) ? '-0' : typeof v === 'string' ? JSON.stringify(v) : String(v));
const caught = f => { try { return show(f()); } catch (x) { return x.constructor.name; } };
const own = {};
for (const m of ['charCodeAt', 'codePointAt', 'charAt', 'at']) own[m] = String.prototype[m];
const change = () => {
  const m = pick(['charCodeAt', 'codePointAt', 'charAt']), r = random();
  if (r < 0.25) String.prototype[m] = function (i) { return 'mine ' + i + ' ' + this.length; };
  else if (r < 0.4) delete String.prototype[m];
  else if (r < 0.55) Object.defineProperty(String.prototype, m, { get() { return own[m === 'charAt' ? 'at' : m]; }, configurable: true });
  else if (r < 0.65) Object.defineProperty(Object.prototype, m, { value: own.charAt, configurable: true, writable: true });
  else if (r < 0.75) Number.prototype.charCodeAt = own.charCodeAt;
  else { Object.defineProperty(String.prototype, m, { value: own[m], configurable: true, writable: true }); delete Object.prototype[m]; delete Number.prototype.charCodeAt; }
};
function calls(s, idx, use) {
  const out = [];
  for (let k = 0; k < idx.length; k++) {
    const i = idx[k];
    if (use) {
      const once = [caught(() => Reflect.apply(s.charCodeAt, s, [i])), caught(() => Reflect.apply(s.codePointAt, s, [i])),
                    caught(() => Reflect.apply(s.charAt, s, [i]))];
      out.push(...once, ...once, caught(() => Reflect.apply(s.charCodeAt, s, [i, k])), caught(() => Reflect.apply(s.charCodeAt, s, [])),
               caught(() => Reflect.apply(s.includes, s, [i])), caught(() => Reflect.apply(s.indexOf, s, [i])),
               caught(() => Reflect.apply(s.startsWith, s, [i])));
    } else {
      let r;
      try { r = s.charCodeAt(i); out.push(show(r)); } catch (x) { out.push(x.constructor.name); }
      try { r = s.codePointAt(i); out.push(show(r)); } catch (x) { out.push(x.constructor.name); }
      try { r = s.charAt(i); out.push(show(r)); } catch (x) { out.push(x.constructor.name); }
      out.push(caught(() => s.charCodeAt(i)), caught(() => s.codePointAt(i)), caught(() => s.charAt(i)),
               caught(() => s.charCodeAt(i, k)), caught(() => s.charCodeAt()));
      try { r = s.includes(i); out.push(show(r)); } catch (x) { out.push(x.constructor.name); }
      try { r = s.indexOf(i); out.push(show(r)); } catch (x) { out.push(x.constructor.name); }
      try { r = s.startsWith(i); out.push(show(r)); } catch (x) { out.push(x.constructor.name); }
    }
  }
  return out.join();
}
function hash(s, use) {
  let h = 0;
  try {
    for (let i = 0; i < s.length; i++) h = (h * 31 + (use ? Reflect.apply(s.charCodeAt, s, [i]) : s.charCodeAt(i))) | 0;
  } catch (x) { return x.constructor.name; }
  return h;
}
const bad = [];
let step = 0;
for (; step < 400 && bad.length < 3; step++) {
  if (random() < 0.2) change();
  const s = subject(), n = s.length | 0;
  const idx = Array.from({ length: 4 }, () => pick([0, 1, n - 1, n, n + 1, -1, -0, 0.5, NaN, '1', undefined, 2 ** 31 - 1, 2 ** 32]));
  const got = calls(s, idx, false) + ' ' + hash(s, false), want = calls(s, idx, true) + ' ' + hash(s, true);
  if (got !== want) bad.push('step ' + step + ': ' + got + ' / ' + want);
}
for (const m in own) Object.defineProperty(String.prototype, m, { value: own[m], configurable: true, writable: true });
delete Object.prototype.charCodeAt; delete Object.prototype.codePointAt; delete Object.prototype.charAt; delete Number.prototype.charCodeAt;
bad.length ? bad.join('; ') : 'same ' + step;
)");
    EXPECT_EQ(completion_text(e, src.c_str()), "same 400") << "seed " << seed;
  }
}

// A hash loop over a string's units, `(h * 31 + c) | 0`, whose product
// leaves the int range at most steps: the string flat, a rope (appends to
// a string of more than 8192 units) and two-byte, read through a local and a closure's variable, by charCodeAt,
// codePointAt and at; against the same sums taken to 32 bits in BigInt.
TEST(QuickJs, HashLoopsOverStringsWrapToInt32) {
  Engine e;
  std::string src = seeded_script(51, R"(
const text = (n, wide) => { let s = ''; for (let i = 0; i < n; i++) s += String.fromCharCode((wide && random() < 0.3 ? 0x4e00 : 32) + Math.floor(random() * 90)); return s; };
const want = s => { let h = 0n; for (const c of s.split('')) h = BigInt.asIntN(32, h * 31n + BigInt(c.charCodeAt(0))); return Number(h); };
const local = s => { let h = 0; for (let i = 0; i < s.length; i++) h = (h * 31 + s.charCodeAt(i)) | 0; return h; };
const closure = w => { const s = w; return (() => { let h = 0; for (let i = 0; i < s.length; i++) h = (h * 31 + s.codePointAt(i) % 65536) | 0; return h; })(); };
const units = s => { let h = 0; for (let i = 0; i < s.length; i++) h = (h * 31 + s.at(i).charCodeAt(0)) | 0; return h; };
const bad = [];
let step = 0;
for (; step < 60 && bad.length < 3; step++) {
  const n = Math.floor(random() * 200), wide = random() < 0.4;
  let s = text(n, wide);
  if (random() < 0.3) { s = 'xy'.repeat(4097); while (s.length < 8194 + n) s = s + text(7, wide); }
  const w = want(s), got = [local(s), closure(s), units(s)];
  if (got.some(g => g !== w)) bad.push(n + ' ' + wide + ': ' + got + ' / ' + w);
}
bad.length ? bad.join('; ') : 'same ' + step;
)");
  EXPECT_EQ(completion_text(e, src.c_str()), "same 60");
}

// Sums, differences and products of seeded ints, most near the ends of the
// int range, as operators and as `x += y` on a variable: exact, or the
// nearest double past the range, and -0 for a product of 0 and a negative
// int; against the same operations in BigInt.
TEST(QuickJs, IntArithmeticPastTheIntRangeIsExact) {
  Engine e;
  std::string src = seeded_script(61, R"(
const ends = [2147483647, -2147483648, 2147483646, -2147483647, 1073741824, -1073741824, 46341, -46341, 65536, 0, 1, -1];
const int = () => { const r = Math.floor(random() * 4); return r === 0 ? Math.floor(random() * 200) - 100 : r === 1 ? pick(ends) : pick(ends) - Math.floor(random() * 3); };
const show = v => (Object.is(v, -0) ? '-0' : String(v));
const bad = [];
let step = 0;
for (; step < 4000 && bad.length < 3; step++) {
  const a = int(), b = int();
  let x = a, y = a;
  const c = b;
  x += c;
  y -= c;
  const got = [a + b, a - b, a * b, x, y].map(show).join();
  const negZero = (a === 0 && b < 0) || (b === 0 && a < 0);
  const A = BigInt(a), B = BigInt(b);
  const want = [Number(A + B), Number(A - B), negZero ? -0 : Number(A * B), Number(A + B), Number(A - B)].map(show).join();
  if (got !== want) bad.push(a + ', ' + b + ': ' + got + ' / ' + want);
}
bad.length ? bad.join('; ') : 'same ' + step;
)");
  EXPECT_EQ(completion_text(e, src.c_str()), "same 4000");
}

// Calls from byte code of functions of many shapes (arrows, sloppy and
// strict functions, `arguments`, defaults and rest, fewer or more
// parameters than given, closures over parameters, locals made in the
// call, a callee that drops the last other holder of its arguments, one
// that throws) made directly, as methods, as a strict function's return
// value and in the middle of an expression, with 0 to 6 arguments,
// against the same calls made through Reflect.apply and
// Function.prototype.call. The function, `this` and the arguments of a
// direct call are made for the call and held only by the caller's stack,
// so each is let go when the call returns (or throws), the function first;
// a value kept shows after a collection, through the WeakRefs watching
// them, and one let go twice (the caller's own values below the call
// among them) as a value read or freed after its end.
TEST(QuickJs, CallsFromByteCodeLetGoOfWhatTheyWereGivenOnce) {
  Engine e;
  const char* body = R"js(
globalThis.refs = globalThis.refs || [];
const watch = o => (refs.push(new WeakRef(o)), o);
const value = () => {
  const r = rnd(7);
  return r === 0 ? rnd(100) : r === 1 ? 'w' + rnd(9) : r === 2 ? undefined : r === 3 ? watch({ id: rnd(50) }) :
         r === 4 ? 'long'.repeat(8 + rnd(5)) + rnd(9) : r === 5 ? watch([rnd(9), { id: 'in' }]) : rnd(1000) / 8;
};
const show = v => v === undefined ? 'u' : v === globalThis ? 'global' : Array.isArray(v) ? '[' + v.map(show) + ']' :
  typeof v === 'object' && v ? '@' + v.id : typeof v === 'function' ? 'fn' : typeof v + ':' + v;
let holder = null;
// each made afresh for its call
const makers = [
  () => (a, b) => show(a) + show(b),
  () => function (a, b) { return show(this) + show(a) + arguments.length + show(b) + (new.target === undefined); },
  () => function (a, b) { 'use strict'; return show(this) + show(a) + arguments.length + show(b); },
  () => function (a) { arguments[0] = 'changed'; return show(a) + show(arguments[1]) + arguments.length; },
  () => function (a) { 'use strict'; arguments[0] = 'changed'; return show(a) + show(arguments[0]); },
  () => (a, b = 'dflt', ...rest) => show(a) + show(b) + rest.map(show),
  () => (a, b, c, d, e, f, g, h) => [a, b, c, d, e, f, g, h].map(show).join(),
  () => function () { return [...arguments].map(show).join(); },
  () => (a, b) => { holder = null; const kept = { a, b }; return show(kept.a) + show(kept.b); },
  () => a => { const x = watch({ id: 'local' }), y = [a, x]; return show(y); },
  () => (a, b) => { const read = () => show(a) + show(b); a = 'set'; return read(); },
  () => function named(a) { return named.name + show(a) + new Error('e').stack.split('\n')[1].trim().split(' ')[1]; },
  () => (a, b) => { if (typeof a === 'object') throw watch({ id: 'thrown', a }); return show(b); },
  () => function (a) { return this && this.id === 'o' ? this.m === arguments.callee : show(a); },
];
const argList = n => Array.from({ length: n }, (_, i) => 'v()').join(', ');
const callers = [];
for (let n = 0; n <= 6; n++) {
  const args = argList(n);
  callers.push(
    [new Function('make', 'v', 'holds', 'return make()(' + args + ');'),
     new Function('make', 'v', 'holds', 'return Reflect.apply(make(), undefined, [' + args + ']);')],
    [new Function('make', 'v', 'holds', 'const r = ({ m: make(), id: "o" }).m(' + args + '); return r;'),
     new Function('make', 'v', 'holds', 'const f = make(); return f.call({ m: f, id: "o" }' + (n ? ', ' : '') + args + ');')],
    [new Function('make', 'v', 'holds', '"use strict"; return (() => { return make()(' + args + '); })();'),
     new Function('make', 'v', 'holds', '"use strict"; return Function.prototype.call.call(make(), undefined' + (n ? ', ' : '') + args + ');')],
    [new Function('make', 'v', 'holds', 'holder = holds; const f = make(); return f(holder' + (n ? ', ' : '') + args + ');'),
     new Function('make', 'v', 'holds', 'holder = holds; const f = make(); return Reflect.apply(f, undefined, [holder' + (n ? ', ' : '') + args + ']);')],
    [new Function('make', 'v', 'holds', 'return [holds, make()(' + args + '), holds];'),
     new Function('make', 'v', 'holds', 'return [holds, Reflect.apply(make(), undefined, [' + args + ']), holds];')]);
}
const outcome = run => { try { return show(run()); } catch (x) { return 'threw ' + show(x) + (x && x.a !== undefined ? show(x.a) : ''); } };
const bad = [];
for (let t = 0; t < ROUNDS; t++) {
  const k = rnd(makers.length), c = rnd(callers.length), start = seed;
  const wrap = () => watch(makers[k]());
  const got = outcome(() => callers[c][0](wrap, value, watch({ id: 'held' })));
  seed = start;
  const want = outcome(() => callers[c][1](wrap, value, watch({ id: 'held' })));
  if (got !== want) bad.push(k + '/' + c + ': ' + got + ' != ' + want);
}
holder = null;
// each direct call recursing until the stack is used up
for (const [direct] of callers.slice(0, 8)) {
  let depth = 0;
  const deep = () => function down(a, b) { depth++; const mine = watch({ id: depth }); return direct(deep, () => mine) + 1; };
  try { direct(deep, value); bad.push('no stack overflow'); }
  catch (x) { if (!(x instanceof Error) || x.message !== 'stack overflow' || depth < 200) bad.push('deep ' + depth + ' ' + x); }
}
return bad.length ? bad.slice(0, 5).join('\n') : 'same';
)js";
  for (int seed : {3, 4, 5}) EXPECT_EQ(seeded_run(e, body, seed, 600), "same") << seed;
  JS_RunGC(e.rt);
  EXPECT_EQ(completion_text(e, "refs.length > 3000 && refs.filter(r => r.deref() !== undefined).length"), "0");
}

// Seeded functions whose body declares `let` and `const` bindings before
// anything can jump, read them before and after their declaration directly,
// through arrows, through hoisted function declarations and through closures
// kept past the call, and write them: each answers, call after call, what
// the same function answers when it also holds a direct eval(), whose
// bindings are all kept as written. Plain and generator functions, sloppy
// and strict, with simple and default parameters.
const char kEntryBindings[] = R"js(
const names = ['a', 'b', 'c', 'd', 'e'];
const tryLog = e => 'try { ' + e + ' } catch (x) { o.push(x.name[0]); } ';
function body(gen) {
  let s = '', decl = '';
  const declared = new Set(), used = new Set(), n = 1 + rnd(10);
  for (let i = 0; i < n; i++) {
    const x = names[rnd(names.length)], k = rnd(10);
    used.add(x);
    switch (rnd(gen ? 9 : 8)) {
    case 0: case 1:
      if (!declared.has(x)) { declared.add(x); s += (rnd(2) ? 'let ' : 'const ') + x + ' = p + ' + k + '; '; }
      break;
    case 2: s += tryLog('o.push(' + x + ');'); break;
    case 3: s += tryLog('o.push(typeof ' + x + ');'); break;
    case 4: s += tryLog('o.push((() => ' + x + ')());'); break;
    case 5:
      if (!decl.includes('get_' + x)) decl += 'function get_' + x + '() { return ' + x + '; } ';
      s += tryLog('o.push(get_' + x + '());');
      break;
    case 6: s += 'keep.push(() => ' + x + '); '; break;
    case 7: s += tryLog(x + ' = ' + k + '; o.push("w");'); break;
    default: s += 'yield o.length; ';
    }
  }
  // every name is the function's own, some declared after their last use
  for (const x of used) if (!declared.has(x)) s += 'let ' + x + ' = ' + rnd(10) + '; ';
  return decl + s;
}
const run = f => {
  const o = [], keep = [];
  try {
    const r = f(o, keep, rnd(5));
    if (r && typeof r.next === 'function') o.push([...r].join('.'));
  } catch (x) { o.push('threw ' + x.name); }
  for (const g of keep) { try { o.push(g()); } catch (x) { o.push(x.name[0]); } }
  return o.join();
};
const bad = [];
let failures = 0;
for (let t = 0; t < ROUNDS; t++) {
  const gen = rnd(3) === 0, strict = rnd(2) ? '"use strict"; ' : '';
  const params = rnd(3) === 0 ? '(o, keep, p = 1)' : '(o, keep, p)';
  const b = body(gen), kw = gen ? 'function*' : 'function';
  const plain = (0, eval)(strict + '(' + kw + ' ' + params + ' { ' + b + ' })');
  const general = (0, eval)(strict + '(' + kw + ' ' + params + ' { if (p < 0) eval(""); ' + b + ' })');
  for (let call = 0; call < 3; call++) {
    const s = seed, want = run(general);
    seed = s;
    const got = run(plain);
    if (want.includes('R')) failures++;
    if (got !== want) bad.push(b + ': ' + got + ' != ' + want);
  }
}
return bad.length ? bad.slice(0, 3).join('\n') : failures > ROUNDS / 4 ? 'same' : 'too few failures ' + failures;
)js";

TEST(QuickJs, BindingsDeclaredAtAFunctionsEntryAnswerAsTheGeneralPath) {
  Engine e;
  for (int seed : {11, 12, 13}) EXPECT_EQ(seeded_run(e, kEntryBindings, seed, 300), "same") << seed;
}

// A block's binding entered again (a loop's body, a block in a loop)
// lets go of the value of the previous pass when the block is entered, as
// a WeakRef to that value tells, whether or not the function's entry
// leaves out the marks of its own bindings.
TEST(QuickJs, BlockBindingsLetGoOfThePreviousPassOnEntry) {
  Engine e;
  EXPECT_EQ(completion_text(e, R"((function () {
      const r = [];
      let w;
      for (let i = 0; i < 3; i++) { if (i) r.push(w.deref() === undefined); const o = {}; w = new WeakRef(o); }
      for (let i = 0; i < 2; i++) { if (i) r.push(w.deref() === undefined); let o; o = []; w = new WeakRef(o); }
      let n = 0;
      while (n < 2) { { if (n) r.push(w.deref() === undefined); const o = {}; w = new WeakRef(o); } n++; }
      return r.join();
    })())"),
            "true,true,true,true");
}

// A sloppy function's arguments object is the same object at every call,
// whether it is made with as many arguments as the function has parameters,
// fewer, or more (the ones past the parameters are plain elements): the
// first call of a count builds it property by property, the next ones from
// the shape the first left. Seeded parameter and argument counts (a quarter
// of them with one to four arguments past the parameters, and past the
// counts whose shape is kept too), and seeded steps that read its keys and
// descriptors, write parameters and elements through each other, delete and
// redefine elements, set its length, spread it, and keep it in a closure
// that changes a parameter after the call returned; two such functions of
// other counts of parameters called in turn with the same arguments. Each
// context starts with no shape kept.
const char kMappedArguments[] = R"js(
const show = globalThis.show = v => typeof v === "symbol" ? "sym" : typeof v === "function" ? "fn" : String(v);
const steps = (k, m) => {
  let s = '';
  const n = 1 + rnd(8);
  for (let i = 0; i < n; i++) {
    const j = rnd(k + 1), v = rnd(100);
    let t = '';
    switch (rnd(10)) {
    case 0: t += 'o.push(arguments.length, Reflect.ownKeys(arguments).map(show).join(":")); '; break;
    case 1: t += 'o.push(Reflect.ownKeys(arguments).map(x => { const d = Object.getOwnPropertyDescriptor(arguments, x); ' +
                 'return show(x) + "=" + [d.writable, d.enumerable, d.configurable, show(d.value)]; }).join(";")); '; break;
    case 2: t += 'o.push(arguments.callee === f, arguments[Symbol.iterator] === Array.prototype.values); '; break;
    case 3: if (j < k) t += 'p' + j + ' = ' + v + '; o.push(arguments[' + j + ']); '; break;
    case 4: t += 'arguments[' + j + '] = ' + v + '; o.push(' + (j < k ? 'p' + j : 'arguments[' + j + ']') + '); '; break;
    case 5: t += 'delete arguments[' + j + ']; ' + (j < k ? 'p' + j + ' = ' + v + '; ' : '') + 'o.push(arguments[' + j + ']); '; break;
    case 6: t += 'Object.defineProperty(arguments, ' + j + ', ' + (rnd(2) ? '{ value: ' + v + ' }' : '{ writable: false }') + '); ' +
                 (j < k ? 'p' + j + ' = ' + (v + 1) + '; ' : '') + 'o.push(arguments[' + j + ']); '; break;
    case 7: t += 'arguments.length = ' + rnd(m + 2) + '; o.push([...Array.prototype.slice.call(arguments)].join("/")); '; break;
    case 8: t += 'o.push([...arguments].join("/")); '; break;
    default: if (k) t += 'keep = () => { p0 = ' + v + '; return arguments[0]; }; '; break;
    }
    s += 'try { ' + t + '} catch (x) { o.push(x.name); } ';
  }
  return s;
};
const k = rnd(11), r = rnd(4), m = r < 2 ? rnd(k + 1) : r === 2 ? k + 1 + rnd(4) : rnd(12);
// a second function of at most as many parameters as arguments (mostly
// fewer) called with the same arguments in turn with the first, so that
// each object is made in the shape of its own counts
const k2 = rnd(m + 1);
const make = k => (0, eval)('(function f(' + Array.from({ length: k }, (_, i) => 'p' + i).join(', ') +
                            ') { const o = []; ' + steps(k, m) + 'return o.map(show).join(); })');
const fs = [make(k), make(k2)];
const args = Array.from({ length: m }, (_, i) => i + 1);
const runs = [[], []];
for (let call = 0; call < 3; call++) {
  fs.forEach((f, n) => {
    // the closure a step may leave is a global: the steps are evaluated
    // outside this function
    globalThis.keep = null;
    let r = f(...args);
    if (globalThis.keep) r += '|' + globalThis.keep();
    runs[n].push(r);
  });
}
return runs.every(a => a[1] === a[0] && a[2] === a[0]) ? 'same' : runs.map(a => a.join('\n')).join('\n--\n');
)js";

TEST(QuickJs, MappedArgumentsObjectsAreTheSameAtEveryCall) {
  for (int seed = 1; seed <= 300; seed++) {
    Engine e;
    EXPECT_EQ(seeded_run(e, kMappedArguments, seed, 1), "same") << seed;
  }
}

// BigInts print in every radix the digits a division by the radix gives:
// seeded values near limb edges (a positive value past 2^63 holds a limb
// of 0 for its sign, whose leading zeros are not a count of bits), both
// signs, large and small, against digits taken off by `%` and `/`.
TEST(QuickJs, BigIntDigitsInEveryRadixAreThoseOfDivision) {
  Engine e;
  std::string src = R"js(
    var seed = 7;
    var rnd = n => {
      seed = (seed + 0x6d2b79f5) | 0;
      var z = Math.imul(seed ^ (seed >>> 15), seed | 1);
      z ^= z + Math.imul(z ^ (z >>> 7), z | 61);
      return ((z ^ (z >>> 14)) >>> 0) % n;
    };
    var model = (v, r) => {
      if (v === 0n) return '0';
      var neg = v < 0n, s = '', R = BigInt(r);
      if (neg) v = -v;
      while (v > 0n) { s = '0123456789abcdefghijklmnopqrstuvwxyz'[Number(v % R)] + s; v /= R; }
      return (neg ? '-' : '') + s;
    };
    var wrong = [];
    for (var t = 0; t < 3000 && wrong.length < 5; t++) {
      var k = rnd(4) ? 64 * (1 + rnd(4)) - 1 + rnd(3) : rnd(300);
      var v = (1n << BigInt(k)) + BigInt(rnd(7) - 3);
      if (rnd(3) === 0) v = v * BigInt(rnd(1 << 20)) + BigInt(rnd(1000));
      if (rnd(2)) v = -v;
      var r = 2 + rnd(35);
      if (v.toString(r) !== model(v, r)) wrong.push(r + ':' + model(v, r) + ' as ' + v.toString(r));
    }
    wrong.join(' ') || 'same';
  )js";
  EXPECT_EQ(completion_text(e, src.c_str()), "same");
  EXPECT_EQ(completion_text(e, "(2n ** 64n - 1n).toString(16) + ' ' + (2n ** 63n).toString(2).length + ' ' + "
                               "String(12345678901234567890n)"),
            "ffffffffffffffff 64 12345678901234567890");
}

// BigInt.asUintN and asIntN are the value modulo 2^bits (and that less
// 2^bits from 2^(bits - 1) up): seeded values of up to six 31-bit pieces
// and values at limb edges, both signs, at widths around limb edges,
// against `%` (Chromium answers the same digest). A negative value at 64
// bits or more, and a value whose answer fills its top limb, need a limb
// more than the value had.
TEST(QuickJs, BigIntAsUintNAndAsIntNAreTheValueModuloTwoToTheBits) {
  Engine e;
  std::string src = R"js(
    var seed = 7;
    var rnd = () => {
      seed = (seed + 0x6d2b79f5) | 0;
      var z = Math.imul(seed ^ (seed >>> 15), seed | 1);
      z ^= z + Math.imul(z ^ (z >>> 7), z | 61);
      return (z ^ (z >>> 14)) >>> 1;
    };
    var vals = [0n, 1n, -1n, 2n ** 63n, -(2n ** 63n), 2n ** 63n - 1n, 2n ** 64n - 1n, -(2n ** 64n - 1n), 2n ** 64n,
                -(2n ** 64n), -(2n ** 64n) - 1n, 2n ** 128n + 12345n, -(2n ** 128n) + 5n, -(2n ** 127n)];
    for (var i = 0; i < 40; i++) {
      var v = 0n, n = 1 + rnd() % 6;
      for (var k = 0; k < n; k++) v = (v << 31n) | BigInt(rnd());
      vals.push(rnd() & 1 ? -v : v);
    }
    var bad = [], h = 0n;
    for (var v of vals) {
      for (var b of [0, 1, 2, 31, 32, 33, 62, 63, 64, 65, 100, 127, 128, 129, 191, 192, 193, 256, 1000]) {
        var m = 2n ** BigInt(b), u = b === 0 ? 0n : ((v % m) + m) % m, s = b === 0 ? 0n : (u >= m / 2n ? u - m : u);
        var gu = BigInt.asUintN(b, v), gs = BigInt.asIntN(b, v);
        if (gu !== u || gs !== s) bad.push(b + ',' + v + ': ' + gu + '/' + gs);
        h = BigInt.asUintN(61, h * 31n + gu + 7n * gs);
      }
    }
    bad.slice(0, 3).join(' ') || String(h);
  )js";
  EXPECT_EQ(completion_text(e, src.c_str()), "707641401016417042");
  EXPECT_EQ(completion_text(e, "let r = []; for (const [b, v] of [[2 ** 53 - 1, -1n], [2 ** 53 - 1, 5n], [64, -1n]])"
                               "  try { r.push(String(BigInt.asUintN(b, v))) } catch (x) { r.push(x.name) }"
                               "r.join()"),
            "RangeError,5,18446744073709551615");
}

// A BigInt and a Number compare by their values: seeded BigInts of both
// signs and many lengths against Numbers of both signs far and near in
// size (integers, fractions, infinities, NaN), against the comparison of
// the BigInt with BigInts made of the Number's floor.
TEST(QuickJs, BigIntsCompareWithNumbersByValue) {
  Engine e;
  std::string src = R"js(
    var seed = 3;
    var rnd = n => {
      seed = (seed + 0x6d2b79f5) | 0;
      var z = Math.imul(seed ^ (seed >>> 15), seed | 1);
      z ^= z + Math.imul(z ^ (z >>> 7), z | 61);
      return ((z ^ (z >>> 14)) >>> 0) % n;
    };
    var big = () => {
      var v = 0n, n = rnd(5);
      for (var i = 0; i < n; i++) v = (v << 31n) | BigInt(rnd(2147483647));
      if (rnd(3) === 0) v = (1n << BigInt(rnd(140))) + BigInt(rnd(5) - 2);
      return rnd(2) ? -v : v;
    };
    var num = () => {
      var k = rnd(6);
      if (k === 0) return [NaN, Infinity, -Infinity, 0, -0][rnd(5)];
      var x = k === 1 ? rnd(1000) / 8 : 2 ** rnd(140) * (1 + rnd(1024) / 1024);
      return rnd(2) ? -x : x;
    };
    var model = (a, n) => {
      if (n !== n) return [false, false, false];
      if (n === Infinity || n === -Infinity) return [n > 0, n < 0, false];
      var f = BigInt(Math.floor(n)), whole = Math.floor(n) === n;
      return whole ? [a < f, a > f, a === f] : [a <= f, a > f, false];
    };
    var wrong = [];
    for (var t = 0; t < 20000 && wrong.length < 4; t++) {
      var a = big(), n = num(), m = model(a, n);
      var got = [a < n, a > n, a == n, n > a, n < a, a <= n, a >= n];
      var want = [m[0], m[1], m[2], m[0], m[1], m[0] || m[2], m[1] || m[2]];
      if (String(got) !== String(want)) wrong.push(a + ' ' + n + ': ' + got);
    }
    wrong.join(' | ') || 'same';
  )js";
  EXPECT_EQ(completion_text(e, src.c_str()), "same");
}

// Values moved about on the operand stack (the value of a postfix update
// kept under its property or element, assignments kept through super, the
// logical assignments, for-of and for-in into properties and elements and
// left early, destructuring into computed properties and elements, private
// setters and methods, spread in array literals) and locals stepped by
// `i++` and `i--` of every kind of value, against the same steps written
// with plain reads and stores: seeded values of every kind, numbers, -0 and
// NaN, ints at the ends of 32 bits, strings, BigInts, booleans, null,
// undefined, objects and symbols.
TEST(QuickJs, ValuesMovedOnTheStackKeepTheirPlaces) {
  Engine e;
  for (int seed : {41, 42, 43}) {
    std::string src = seeded_script(seed, R"(
const ids = new Map();
const show = v => (typeof v === 'object' && v || typeof v === 'symbol' ? (ids.has(v) || ids.set(v, ids.size), '#' + ids.get(v)) :
                   Object.is(v, -0) ? '-0' : typeof v === 'bigint' ? v + 'n' : typeof v === 'string' ? JSON.stringify(v) : String(v));
const shows = r => r.map(show).join(' ');
const any = () => pick([number, () => pick([2147483647, -2147483648, 2147483646]), () => 'v' + Math.floor(random() * 9),
                        () => String(Math.floor(random() * 99)), () => BigInt(Math.floor(random() * 99) - 50),
                        () => random() < 0.5, () => null, () => undefined, () => ({ n: Math.floor(random() * 9) }),
                        () => Symbol('s'), () => [1, 2]])();
const numeric = () => pick([number, () => pick([2147483647, -2147483648]), () => String(Math.floor(random() * 99)),
                            () => random() < 0.5, () => null, () => undefined])();
const num = x => (typeof x === 'bigint' ? x : +x), step = (x, d) => (typeof x === 'bigint' ? x + BigInt(d) : +x + d);
class Secret {
  #v = 0;
  set #s(x) { this.#v = x; }
  get #g() { return this.#v; }
  #m() { return this.#v; }
  run(v) { this.#s = v; return [this.#g, this.#m(), (this.#s = v, this.#v)]; }
}
const base = { p: 0 };
const cases = [
  ['field postfix', (v, w, k) => { const o = { p: v }; const r = o.p++; return [r, o.p, w]; },
                    (v, w, k) => { const o = { p: v }; const r = num(o.p); o.p = step(r, 1); return [r, o.p, w]; }, true],
  ['element postfix', (v, w, k) => { const o = { a: [v, v, v] }; const r = o.a[k]--; return [r, ...o.a, w]; },
                      (v, w, k) => { const a = [v, v, v]; const r = num(a[k]); a[k] = step(r, -1); return [r, ...a, w]; }, true],
  ['chained', (v, w, k) => { const o = { a: [0, 0, 0] }; const x = o.a[k] = v, y = o.p = w; return [x, y, ...o.a, o.p]; },
              (v, w, k) => { const a = [0, 0, 0]; a[k] = v; return [v, w, ...a, w]; }],
  ['super postfix', (v, w) => { base.p = v; const o = { __proto__: base, m() { const r = super.p++; return [r, this.p, base.p, w]; } }; return o.m(); },
                    (v, w) => { base.p = v; const o = { __proto__: base }; const r = num(base.p); o.p = step(r, 1); return [r, o.p, base.p, w]; }, true],
  ['super kept', (v, w) => { const o = { __proto__: base, m() { const x = super.q = v; return [x, this.q, w]; } }; return o.m(); },
                 (v, w) => { const o = { __proto__: base }; o.q = v; return [v, o.q, w]; }],
  ['logical', (v, w, k) => { const o = { p: v }, a = [w, v, w]; return [(o.p ||= w), (o.q &&= v), (a[k] ??= v), (o.p &&= k), o.p, ...a]; },
              (v, w, k) => { const o = { p: v }, a = [w, v, w];
                             const r1 = o.p ? o.p : (o.p = w), r2 = o.q ? (o.q = v) : o.q, r3 = a[k] ?? (a[k] = v), r4 = o.p ? (o.p = k) : o.p;
                             return [r1, r2, r3, r4, o.p, ...a]; }],
  ['for-of into', (v, w, k) => { const o = {}, a = [0, 0, 0], out = [];
                                 for (o.p of [v, w]) out.push(o.p);
                                 for (a[k] of [w, v]) out.push(a[k]);
                                 const s = { __proto__: base, m() { for (super.z of [v, w]) out.push(this.z);
                                                                    for (super[k] of [w, v]) out.push(this[k]); } }; s.m();
                                 return out.concat(a); },
                  (v, w, k) => { const o = {}, a = [0, 0, 0], out = [];
                                 for (const x of [v, w]) { o.p = x; out.push(o.p); }
                                 for (const x of [w, v]) { a[k] = x; out.push(a[k]); }
                                 const s = { __proto__: base }; for (const x of [v, w]) { s.z = x; out.push(s.z); }
                                 for (const x of [w, v]) { s[k] = x; out.push(s[k]); }
                                 return out.concat(a); }],
  ['left early', (v, w) => { const out = [v]; for (const x of [w, v]) { out.push(x); break; } for (const x in { a: v, b: w }) { out.push(x); break; }
                             out.push((() => { for (const x of [v, w]) return x; })(), w); return out; },
                 (v, w) => [v, w, 'a', v, w]],
  ['destructuring', (v, w, k, j) => { const o = {}, a = [0, 0, 0]; ({ [k]: o.p, [j]: a[k] } = [v, w, v]); [o.q, a[j]] = [w, v];
                                      const { [j]: x, ...rest } = { [j]: v, z: w };
                                      const s = { __proto__: base, m() { ({ [k]: super[j], p: super.q } = [w, v, w]); return [this[j], this.q]; } };
                                      return [o.p, o.q, ...a, x, rest.z, ...s.m()]; },
                    (v, w, k, j) => { const o = {}, a = [0, 0, 0], src = [v, w, v]; o.p = src[k]; a[k] = src[j]; o.q = w; a[j] = v;
                                      return [o.p, o.q, ...a, v, w, [w, v, w][k], undefined]; }],
  ['private', (v) => new Secret().run(v), (v) => [v, v, v]],
  ['spread', (v, w) => [v, ...[w, v], w, ...'ab', v], (v, w) => [v, w, v, w, 'a', 'b', v]],
  ['locals stepped', (v, w) => { const out = []; let x = v, y = w;
                                 for (let n = 0; n < 3; n++) { x++; y--; out.push(x, y); }
                                 return out; },
                     (v, w) => { const out = []; let x = v, y = w;
                                 for (let n = 0; n < 3; n = n + 1) { x = step(x, 1); y = step(y, -1); out.push(x, y); }
                                 return out; }, true],
];
const caught = f => { try { return shows(f()); } catch (x) { return x.constructor.name; } };
const bad = [];
let runs = 0;
for (let t = 0; t < 300 && bad.length < 3; t++) {
  for (const [name, direct, model, numbers] of cases) {
    const v = numbers ? numeric() : any(), w = numbers && name === 'locals stepped' ? numeric() : any();
    const k = Math.floor(random() * 3), j = Math.floor(random() * 3);
    const a = caught(() => direct(v, w, k, j)), b = caught(() => model(v, w, k, j));
    runs++;
    if (a !== b) bad.push(name + ' (' + shows([v, w, k, j]) + '): ' + a + ' | ' + b);
  }
}
bad.length ? bad.join('; ') : 'same ' + runs;
)");
    EXPECT_EQ(completion_text(e, src.c_str()), "same 3600") << "seed " << seed;
  }
}

// The values the array methods hand their callbacks (every, some, map,
// filter, forEach, reduce and reduceRight, over arrays with holes and
// elements of every kind), the value and key a Set's forEach hands its
// callback, and the receiver a property store passes on to a setter
// (assignments, Reflect.set with another receiver, primitives), against
// the same steps written as loops: seeded values of every kind.
TEST(QuickJs, CallbacksAndSettersAreHandedTheirValues) {
  Engine e;
  for (int seed : {51, 52, 53}) {
    std::string src = seeded_script(seed, R"(
const ids = new Map();
const show = v => (typeof v === 'object' && v || typeof v === 'symbol' || typeof v === 'function' ?
                     (ids.has(v) || ids.set(v, ids.size), '#' + ids.get(v)) :
                   Object.is(v, -0) ? '-0' : typeof v === 'bigint' ? v + 'n' : typeof v === 'string' ? JSON.stringify(v) : String(v));
const any = () => pick([number, () => 1 / (3 + Math.floor(random() * 99)), () => 'v' + Math.floor(random() * 9), () => BigInt(Math.floor(random() * 99) - 50),
                        () => random() < 0.5, () => null, () => undefined, () => ({ n: Math.floor(random() * 9) }),
                        () => Symbol('s'), () => [1]])();
// rows of values shown without the array methods the test is about
const row = (...vals) => { let r = ''; for (let i = 0; i < vals.length; i++) r += (i ? ',' : '') + show(vals[i]); return r; };
const bad = [];
let runs = 0;
const same = (name, a, b) => { runs++; if (a !== b && bad.length < 3) bad.push(name + ': ' + a + ' | ' + b); };
for (let t = 0; t < 200; t++) {
  const n = Math.floor(random() * 12), a = [];
  for (let i = 0; i < n; i++) if (random() < 0.85) a[i] = any(); else a.length = i + 1;
  const seen = [], model = [];
  const note = (...args) => { seen.push(row(...args)); };
  a.forEach((v, i, arr) => note(v, i, arr));
  a.map((v, i, arr) => note(v, i, arr));
  a.filter((v, i, arr) => (note(v, i, arr), i & 1));
  a.every((v, i, arr) => (note(v, i, arr), true));
  a.some((v, i, arr) => (note(v, i, arr), false));
  if (a.some(() => true)) {
    a.reduce((p, v, i, arr) => (note(p, v, i, arr), v));
    a.reduceRight((p, v, i, arr) => (note(p, v, i, arr), i));
  }
  const present = [];
  for (let i = 0; i < a.length; i++) if (i in a) present.push(i);
  for (let k = 0; k < 5; k++) for (const i of present) model.push(row(a[i], i, a));
  if (present.length) {
    let p = a[present[0]];
    for (const i of present.slice(1)) { model.push(row(p, a[i], i, a)); p = a[i]; }
    const back = present.slice().reverse();
    p = a[back[0]];
    for (const i of back.slice(1)) { model.push(row(p, a[i], i, a)); p = i; }
  }
  same('array callbacks', seen.join(' '), model.join(' '));
  const s = new Set(a), fromSet = [];
  s.forEach((v, k, set) => fromSet.push(row(v, k, set)));
  const setModel = [];
  for (const v of s) setModel.push(row(v, v, s));
  same('Set forEach', fromSet.join(' '), setModel.join(' '));
  const v = any(), other = { tag: 'other' }, got = [];
  const proto = { set p(x) { got.push(show(this) + '=' + show(x)); } }, o = Object.create(proto);
  o.p = v;
  Reflect.set(o, 'p', v, other);
  const prim = pick([1.5, 'str', true, 7n]);
  Object.defineProperty(Object.getPrototypeOf(prim), 'q', { set(x) { got.push(typeof this + ':' + show(x)); }, configurable: true });
  prim.q = v;
  delete Object.getPrototypeOf(prim).q;
  same('setters', got.join(' '), [show(o) + '=' + show(v), show(other) + '=' + show(v), typeof Object(prim) + ':' + show(v)].join(' '));
}
bad.length ? bad.join('; ') : 'same ' + runs;
)");
    EXPECT_EQ(completion_text(e, src.c_str()), "same 600") << "seed " << seed;
  }
}

// Without the 'v' flag a complemented class escape under ignore case is a
// set of characters like any other: the input matches when one of its
// characters folds as the input does, so \P{Ll} (holding 'A') matches 'a'
// and \P{Lu} (holding the small Cherokee letters) matches the capital
// ones. The escape alone must match as the class holding only it does
// (which folds the set as a whole), for seeded code points of cased
// scripts and seeded properties.
TEST(QuickJs, ComplementedClassEscapesMatchAsTheirClassUnderIgnoreCase) {
  Engine e;
  std::string src = R"js(
    var seed = 11;
    var rnd = n => {
      seed = (seed + 0x6d2b79f5) | 0;
      var z = Math.imul(seed ^ (seed >>> 15), seed | 1);
      z ^= z + Math.imul(z ^ (z >>> 7), z | 61);
      return ((z ^ (z >>> 14)) >>> 0) % n;
    };
    var spans = [[0x20, 0x250], [0x370, 0x530], [0x10a0, 0x1100], [0x13a0, 0x1400],
                 [0x1e00, 0x2000], [0x2100, 0x2200], [0xa640, 0xa800], [0xab70, 0xabc0],
                 [0xff00, 0xff60], [0x10400, 0x10500], [0x1e900, 0x1e960]];
    var escapes = ['\\P{Ll}', '\\P{Lu}', '\\P{Lt}', '\\P{L}', '\\P{Cased}', '\\P{Lowercase}',
                   '\\P{Uppercase}', '\\P{Script=Cherokee}', '\\P{Script=Greek}', '\\D', '\\S', '\\W',
                   '\\p{Ll}', '\\p{Lu}', '\\w'];
    var made = {};
    var re = (p, f) => made[p + f] || (made[p + f] = new RegExp('^' + p + '$', f));
    var wrong = [];
    for (var t = 0; t < 6000 && wrong.length < 4; t++) {
      var sp = spans[rnd(spans.length)], c = sp[0] + rnd(sp[1] - sp[0]);
      var ch = String.fromCodePoint(c), x = escapes[rnd(escapes.length)];
      var alone = re(x, 'iu').test(ch), inClass = re('[' + x + ']', 'iu').test(ch);
      if (alone !== inClass) wrong.push(x + ' U+' + c.toString(16) + ': ' + alone);
    }
    var fixed = [/\P{Ll}/iu.test('a'), /\P{Lu}/iu.test('A'), /\P{Lu}/iu.test('\u13a0'),
                 /\P{Lu}/iu.test('\uab70'), /\W/iu.test('\u017f'), /\W/iu.test('s'),
                 /[^\p{Ll}]/iu.test('a'), /\P{Ll}/iv.test('a'), /\P{Ll}/u.test('a')];
    (wrong.join(' | ') || 'same') + ' ' + fixed;
  )js";
  EXPECT_EQ(completion_text(e, src.c_str()),
            "same true,true,true,true,false,false,false,false,false");
}

// JSON.parse takes numbers and strings of the JSON grammar only: no "1.",
// "1.e5" or "-01", and in strings no escapes but \" \\ \/ \b \f \n \r \t
// and \u with four hex digits (no \x41, \v, \', \u{41}, escaped newlines
// or other characters). Seeded texts made of the pieces of both are
// parsed and checked against the grammar written as regular expressions,
// and what parses against the value the grammar gives.
TEST(QuickJs, JsonParseTakesOnlyTheJsonGrammar) {
  Engine e;
  std::string src = R"js(
    var seed = 5;
    var rnd = n => {
      seed = (seed + 0x6d2b79f5) | 0;
      var z = Math.imul(seed ^ (seed >>> 15), seed | 1);
      z ^= z + Math.imul(z ^ (z >>> 7), z | 61);
      return ((z ^ (z >>> 14)) >>> 0) % n;
    };
    var numberRe = /^-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?$/;
    var stringRe = /^"(?:[^"\\\u0000-\u001f]|\\["\\\/bfnrt]|\\u[0-9a-fA-F]{4})*"$/;
    var numParts = ['-', '0', '1', '7', '.', 'e', 'E', '+', '-', '00', '12'];
    var strParts = ['a', '\\"', '\\\\', '\\/', '\\b', '\\f', '\\n', '\\r', '\\t', '\\u00e9', '\\uD83D',
                    '\\u12', '\\u{41}', '\\x41', '\\v', "\\'", '\\0', '\\a', '\\\n', '\\\r\n',
                    '\\\u2028', '\\\u00e9', '\\U0041', '\t', '\u2028', '\u00e9', '\\'];
    var unescape = { '"': '"', '\\': '\\', '/': '/', b: '\b', f: '\f', n: '\n', r: '\r', t: '\t' };
    var decode = t => t.slice(1, -1).replace(/\\(u[0-9a-fA-F]{4}|.)/g, (m, k) =>
      k.length > 1 ? String.fromCharCode(parseInt(k.slice(1), 16)) : unescape[k]);
    var wrong = [];
    for (var t = 0; t < 8000 && wrong.length < 4; t++) {
      var isNum = rnd(2), text = isNum ? '' : '"', n = 1 + rnd(4);
      for (var i = 0; i < n; i++) {
        var parts = isNum ? numParts : strParts;
        text += parts[rnd(parts.length)];
      }
      if (!isNum) text += '"';
      var got;
      try { got = JSON.parse(text); } catch (err) { got = err.name; }
      var ok = isNum ? numberRe.test(text) : stringRe.test(text);
      var want = !ok ? 'SyntaxError' : isNum ? Number(text) : decode(text);
      if (!Object.is(got, want)) wrong.push(escape(text) + ': ' + escape(String(got)));
    }
    wrong.join(' | ') || 'same';
  )js";
  EXPECT_EQ(completion_text(e, src.c_str()), "same");
}

// The source of a regular expression made from a pattern with an escaped
// newline (a backslash before the character itself) writes it as \n or
// \r, so that the source reads back as a literal: seeded patterns with
// newlines, escaped and not, slashes in and out of classes, are made
// again from `/source/flags` and must match as the first.
TEST(QuickJs, RegExpSourceOfEscapedNewlinesReadsBackAsALiteral) {
  Engine e;
  std::string src = R"js(
    var seed = 9;
    var rnd = n => {
      seed = (seed + 0x6d2b79f5) | 0;
      var z = Math.imul(seed ^ (seed >>> 15), seed | 1);
      z ^= z + Math.imul(z ^ (z >>> 7), z | 61);
      return ((z ^ (z >>> 14)) >>> 0) % n;
    };
    var parts = ['\\\n', '\\\r', '\n', '\r', '/', '\\/', '[/]', '[\n]', 'a', '\\n', '\\\\', '(b)', '.'];
    var inputs = ['a\nb', '\r/a', 'ab\\n', '/\n\r', 'a/b\n', '\\\n'];
    var wrong = [];
    for (var t = 0; t < 3000 && wrong.length < 4; t++) {
      var p = '', n = 1 + rnd(4);
      for (var i = 0; i < n; i++) p += parts[rnd(parts.length)];
      var flags = ['', 'g', 'i', 'm', 's'][rnd(5)], re = new RegExp(p, flags), again;
      try { again = eval('/' + re.source + '/' + flags); } catch (err) { again = null; }
      var same = again !== null && again.source === re.source &&
        inputs.every(s => String(s.match(re)) === String(s.match(again)));
      if (!same) wrong.push(escape(p) + ' -> ' + escape(re.source));
    }
    (wrong.join(' | ') || 'same') + ' ' + escape(new RegExp('\\\n').source) + ' ' +
      escape(new RegExp('[\\\r]').source);
  )js";
  EXPECT_EQ(completion_text(e, src.c_str()), "same %5Cn %5B%5Cr%5D");
}

// String.prototype.repeat throws its RangeError for a negative or
// infinite count only: the empty string repeated any finite count, however
// large, is the empty string. Seeded counts of every size, fractions and
// conversions, on the empty string and on short strings (whose results
// are built only when small), against a model of the count's conversion.
TEST(QuickJs, StringRepeatThrowsOnlyForNegativeOrInfiniteCounts) {
  Engine e;
  std::string src = R"js(
    var seed = 21;
    var rnd = n => {
      seed = (seed + 0x6d2b79f5) | 0;
      var z = Math.imul(seed ^ (seed >>> 15), seed | 1);
      z ^= z + Math.imul(z ^ (z >>> 7), z | 61);
      return ((z ^ (z >>> 14)) >>> 0) % n;
    };
    var count = () => {
      var k = rnd(5);
      if (k === 0) return [NaN, Infinity, -Infinity, -0, undefined, null, '7', ' -2 ', 'x'][rnd(9)];
      var x = k === 1 ? rnd(40) / 4 : 2 ** rnd(80) * (1 + rnd(1024) / 1024);
      return rnd(4) === 0 ? -x : x;
    };
    var wrong = [];
    for (var t = 0; t < 4000 && wrong.length < 4; t++) {
      var s = ['', 'a', 'xyz'][rnd(3)], c = count(), n = Math.trunc(Number(c)) || 0;
      var want = n < 0 || n === Infinity ? 'RangeError' : s === '' ? '' :
                 n * s.length <= 64 ? Array(n + 1).join(s) : null;
      if (want === null) continue;
      var got;
      try { got = s.repeat(c); } catch (err) { got = err.name; }
      if (got !== want) wrong.push(JSON.stringify(s) + '.repeat(' + c + '): ' + got);
    }
    (wrong.join(' | ') || 'same') + ' ' + ''.repeat(2 ** 40).length + ' ' + ''.repeat(2 ** 64).length;
  )js";
  EXPECT_EQ(completion_text(e, src.c_str()), "same 0 0");
}

// The HTML methods of strings (anchor, fontcolor, fontsize, link) take
// any value as the attribute's value, converted as strings are: undefined
// and null are written "undefined" and "null", a quote in it as &quot;.
// Only the string itself must not be undefined or null, and a Symbol as
// the value throws. Each method against the text made by hand.
TEST(QuickJs, StringHtmlMethodsWriteAnyAttributeValue) {
  Engine e;
  std::string src = R"js(
    var methods = { anchor: ['a', 'name'], fontcolor: ['font', 'color'], fontsize: ['font', 'size'],
                    link: ['a', 'href'], bold: ['b'], sub: ['sub'] };
    var values = [undefined, null, 0, -0, 'x"y"', true, [1, '"'], { toString() { return 'o"'; } }, Symbol()];
    var wrong = [];
    for (var m in methods) for (var v of values) for (var s of ['s"t', 5]) {
      var tag = methods[m][0], attr = methods[m][1], want, got;
      try {
        want = '<' + tag + (attr ? ' ' + attr + '="' + `${v}`.replace(/"/g, '&quot;') + '"' : '') + '>' +
               s + '</' + tag + '>';
      } catch (err) { want = err.name; }
      try { got = String.prototype[m].call(s, v); } catch (err) { got = err.name; }
      if (got !== want) wrong.push(m + ' ' + String(v) + ': ' + got);
    }
    var thrown = [];
    for (var th of [undefined, null]) {
      try { String.prototype.anchor.call(th, 'x'); } catch (err) { thrown.push(err.name); }
    }
    (wrong.join(' | ') || 'same') + ' ' + thrown.join();
  )js";
  EXPECT_EQ(completion_text(e, src.c_str()), "same TypeError,TypeError");
}

// Each iteration of a for loop with let bindings has bindings of its own,
// also when the iteration is left by continue: closures made before a
// continue (plain, labelled from an inner loop, through finally blocks, from
// a catch, in loops without an update expression) see the values of their
// iteration, against those values noted as they were made. Seeded loop
// lengths and sets of iterations that continue.
TEST(QuickJs, ForLetIterationsKeepTheirBindingsOverContinue) {
  Engine e;
  for (int seed : {61, 62, 63}) {
    std::string src = seeded_script(seed, R"(
const forms = [
  ['plain', (n, skip, fns, want) => {
    for (let i = 0; i < n; i++) { if (skip.has(i)) { fns.push(() => i); want.push(i); continue; } } }],
  ['before', (n, skip, fns, want) => {
    for (let i = 0, k = 10; i < n; i++, k++) { fns.push(() => i + ':' + k); want.push(i + ':' + (i + 10)); if (skip.has(i)) continue; } }],
  ['finally', (n, skip, fns, want) => {
    for (let i = 0; i < n; i++) { try { if (skip.has(i)) continue; } finally { fns.push(() => i); want.push(i); } } }],
  ['catch', (n, skip, fns, want) => {
    for (let i = 0; i < n; i++) { try { if (skip.has(i)) throw i; } catch (x) { fns.push(() => i); want.push(i); continue; } } }],
  ['nested finally', (n, skip, fns, want) => {
    for (let i = 0; i < n; i++) { try { try { if (skip.has(i)) continue; } finally { fns.push(() => 'in' + i); want.push('in' + i); } } finally { fns.push(() => 'out' + i); want.push('out' + i); } } }],
  ['labelled', (n, skip, fns, want) => {
    outer: for (let i = 0; i < n; i++) {
      for (let j = 0; j < 3; j++) { fns.push(() => i + '.' + j); want.push(i + '.' + j); if (skip.has(i) && j === 1) continue outer; }
    } }],
  ['no update', (n, skip, fns, want) => {
    for (let i = 0; i < n;) { let v = i++; fns.push(() => v + '/' + i); want.push(v + '/' + i); if (skip.has(v)) continue; } }],
  ['body let', (n, skip, fns, want) => {
    for (let i = 0; i < n; i++) { let d = i * 2; if (skip.has(i)) { fns.push(() => d + i); want.push(d + i); continue; } fns.push(() => -i); want.push(-i); } }],
];
const bad = [];
let runs = 0;
for (let t = 0; t < 100; t++) {
  for (const [name, loop] of forms) {
    const n = Math.floor(random() * 9), skip = new Set();
    for (let i = 0; i < n; i++) if (random() < 0.5) skip.add(i);
    const fns = [], want = [];
    loop(n, skip, fns, want);
    const got = fns.map(f => f()).join(' '), model = want.join(' ');
    runs++;
    if (got !== model && bad.length < 3) bad.push(name + ' n=' + n + ' skip=' + [...skip] + ': ' + got + ' | ' + model);
  }
}
bad.length ? bad.join('; ') : 'same ' + runs;
)");
    EXPECT_EQ(completion_text(e, src.c_str()), "same 800") << "seed " << seed;
  }
}

// What proxies are asked, and what they may answer, against models worked
// out on plain twins of their targets, with seeded targets, keys and
// answers:
// - a strict-mode assignment throws exactly when Reflect.set on a twin
//   answers false, also when the proxy's defineProperty trap refuses the
//   new or changed property (sloppy assignments go on silently);
// - a getOwnPropertyDescriptor trap may report a non-configurable property
//   only as defining that descriptor on a twin of the target would accept
//   (a fixed value, getter or setter included), else the caller throws;
// - Object.isFrozen and Object.isSealed ask isExtensible first, and no more
//   of an extensible object;
// - at, with, toReversed, toSorted and toSpliced read elements with get
//   alone (holes as undefined), never asking has, and give what they give
//   for the target itself.
TEST(QuickJs, ProxiesAreAskedAndAnsweredAsTheLanguageSays) {
  Engine e;
  for (int seed : {71, 72, 73}) {
    std::string src = seeded_script(seed, R"(
const bad = [];
let runs = 0;
const same = (name, a, b) => { runs++; if (a !== b && bad.length < 4) bad.push(name + ': ' + a + ' | ' + b); };
const caught = f => { try { return String(f()); } catch (x) { return x.constructor.name; } };
const anyKey = () => pick(['a', 'b', '0', '1', '5', 'length']);
const target = () => {
  const t = pick([() => ({ a: 1 }), () => [1, 2], () => ({}), () => Object.defineProperty({}, 'a', { value: 1 })])();
  if (random() < 0.3) Object.preventExtensions(t);
  return t;
};
for (let t = 0; t < 150; t++) {
  // assignments through traps that may refuse
  const keyName = anyKey(), val = Math.floor(random() * 9), answer = random() < 0.5;
  const handler = pick([{ defineProperty: () => answer }, { set: () => answer }, {}, { defineProperty: (o, k, d) => Reflect.defineProperty(o, k, d) }]);
  const seedTarget = target();
  const mk = () => { const tg = Array.isArray(seedTarget) ? [...seedTarget] : Object.assign({}, seedTarget);
                     for (const k of Reflect.ownKeys(seedTarget)) Object.defineProperty(tg, k, Object.getOwnPropertyDescriptor(seedTarget, k));
                     if (!Object.isExtensible(seedTarget)) Object.preventExtensions(tg); return new Proxy(tg, handler); };
  // (a trap that claims a definition the target did not take throws in all three)
  const ok = caught(() => Reflect.set(mk(), keyName, val));
  const strict = caught(() => { 'use strict'; mk()[keyName] = val; return 'done'; });
  const sloppy = caught(() => { mk()[keyName] = val; return 'done'; });
  same('strict ' + keyName + ' ' + Object.keys(handler), strict, ok === 'true' ? 'done' : 'TypeError');
  same('sloppy ' + keyName + ' ' + Object.keys(handler), sloppy, ok === 'TypeError' ? 'TypeError' : 'done');
  // reported descriptors of non-configurable properties
  const g1 = () => 1, s1 = v => {};
  const fixed = pick([{ value: 2 }, { value: 2, writable: true }, { value: NaN }, { value: 0 }, { get: g1 }, { get: g1, set: s1 }, { value: 2, configurable: true }]);
  const told = pick([{ value: 2 }, { value: 1 }, {}, { value: NaN }, { value: -0 }, { value: 2, writable: true }, { get: g1 }, { get: g1, set: s1 }, { get: () => 1 }, { value: 2, configurable: true }, undefined]);
  const ext = random() < 0.5;
  const base = () => { const o = Object.defineProperty({}, 'k', fixed); if (!ext) Object.preventExtensions(o); return o; };
  const p = new Proxy(base(), { getOwnPropertyDescriptor: () => told && { ...told } });
  const completed = told && { configurable: false, enumerable: false, ...('get' in told || 'set' in told ? { get: undefined, set: undefined } : { value: undefined, writable: false }), ...told };
  const current = Object.getOwnPropertyDescriptor(base(), 'k');
  const valid = told === undefined ? current.configurable && ext :
    Reflect.defineProperty(base(), 'k', completed) &&
    !(completed.configurable === false && (current.configurable || (!('get' in completed) && !completed.writable && current.writable)));
  for (const [how, f] of [['gopd', () => Object.getOwnPropertyDescriptor(p, 'k') !== undefined], ['hasOwn', () => Object.hasOwn(p, 'k')],
                          ['keys', () => Object.keys(p).length]]) {
    const r = caught(f);
    same(how + ' ' + JSON.stringify(fixed) + ' told ' + JSON.stringify(told) + ' ext ' + ext, r === 'TypeError', !valid);
  }
  // integrity checks ask isExtensible first
  const it = pick([() => ({ a: 1 }), () => Object.freeze({ a: 1 }), () => Object.seal({ a: 1 }), () => Object.preventExtensions({ a: 1 }), () => Object.freeze([]), () => ({})])();
  for (const test of [Object.isFrozen, Object.isSealed]) {
    const asked = [];
    const q = new Proxy(it, { isExtensible: o => (asked.push('isExtensible'), Reflect.isExtensible(o)), ownKeys: o => (asked.push('ownKeys'), Reflect.ownKeys(o)),
                              getOwnPropertyDescriptor: (o, k) => (asked.push('gopd'), Reflect.getOwnPropertyDescriptor(o, k)) });
    const r = test(q);
    same(test.name + ' result', r, test(it));
    same(test.name + ' first', asked[0], 'isExtensible');
    if (Object.isExtensible(it)) same(test.name + ' extensible', asked.length, 1);
  }
  // copying array methods read with get alone
  const n = Math.floor(random() * 6), arr = [];
  for (let i = 0; i < n; i++) if (random() < 0.7) arr[i] = Math.floor(random() * 9); else arr.length = i + 1;
  const k = Math.floor(random() * (n + 2)) - 1;
  for (const [m, args] of [['at', [k]], ['with', [Math.max(0, Math.min(k, n - 1)), 'w']], ['toReversed', []], ['toSorted', []], ['toSpliced', [k, 1, 'x']]]) {
    if (m === 'with' && n === 0) continue;
    const asked = [];
    const q = new Proxy(arr.slice(), { has: (o, key) => (asked.push('has ' + String(key)), Reflect.has(o, key)) });
    same(m + ' ' + JSON.stringify(arr), JSON.stringify(Array.prototype[m].apply(q, args)), JSON.stringify(Array.prototype[m].apply(arr, args)));
    same(m + ' asked', asked.join(','), '');
  }
}
bad.length ? bad.join('; ') : 'same';
)");
    EXPECT_EQ(completion_text(e, src.c_str()), "same") << "seed " << seed;
  }
}

// A typed array of BigInts and one of Numbers cannot be copied into each
// other, by the constructor or by set(), whatever their lengths (none
// too): seeded pairs of element types, lengths and offsets, against the
// rule worked out in script (same kind: the copy's elements are the
// source's converted; other kind: a TypeError).
TEST(QuickJs, TypedArrayCopiesBetweenBigIntAndNumberKindsThrow) {
  Engine e;
  for (int seed : {81, 82, 83}) {
    std::string src = seeded_script(seed, R"(
const kinds = [Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array, Int32Array, Uint32Array,
               Float32Array, Float64Array, BigInt64Array, BigUint64Array];
const isBig = C => C === BigInt64Array || C === BigUint64Array;
const caught = f => { try { return String(f()); } catch (x) { return x.constructor.name; } };
const bad = [];
let runs = 0;
for (let t = 0; t < 300; t++) {
  const A = pick(kinds), B = pick(kinds), n = Math.floor(random() * 4), off = Math.floor(random() * 4);
  const src = new B(n);
  for (let i = 0; i < n; i++) src[i] = isBig(B) ? BigInt(Math.floor(random() * 200) - 100) : Math.floor(random() * 200) - 100;
  const mixed = isBig(A) !== isBig(B);
  const fresh = mixed ? 'TypeError' : String([...src].map(v => new A([v])[0]));
  const dst = new A(n + 2);
  const setModel = mixed ? 'TypeError' : off + n > n + 2 ? 'RangeError' : 'undefined';
  const got = [caught(() => String([...new A(src)])), caught(() => dst.set(src, off))].join(' ');
  const model = [fresh, setModel].join(' ');
  runs++;
  if (got !== model && bad.length < 3) bad.push(A.name + ' <- ' + B.name + ' n=' + n + ' off=' + off + ': ' + got + ' | ' + model);
}
bad.length ? bad.join('; ') : 'same ' + runs;
)");
    EXPECT_EQ(completion_text(e, src.c_str()), "same 300") << "seed " << seed;
  }
}

// A store whose receiver is not the object it starts at (Reflect.set with
// a receiver, super.x = v, super[k] = v) changes a writable property the
// receiver has, whether or not the receiver is extensible, and creates one
// only on an extensible receiver: seeded receivers (plain, arrays, sealed,
// frozen, non-extensible) and keys, against a model from the receiver's
// own descriptor and extensibility.
TEST(QuickJs, StoresThroughAnotherReceiverChangeWhatItHas) {
  Engine e;
  for (int seed : {91, 92, 93}) {
    std::string src = seeded_script(seed, R"(
const caught = f => { try { return JSON.stringify(f()); } catch (x) { return x.constructor.name; } };
const bad = [];
let runs = 0;
const receiver = () => {
  const r = pick([() => ({ a: 1, b: 2 }), () => [1, 2], () => ({}), () => Object.defineProperty({ a: 1 }, 'b', { value: 2 })])();
  const how = Math.floor(random() * 4);
  if (how === 1) Object.preventExtensions(r); else if (how === 2) Object.seal(r); else if (how === 3) Object.freeze(r);
  return r;
};
for (let t = 0; t < 300; t++) {
  const r0 = receiver(), key = pick(['a', 'b', 'c', '0', '1', '2']), v = Math.floor(random() * 9);
  const d = Object.getOwnPropertyDescriptor(r0, key);
  const can = d ? 'value' in d && d.writable : Object.isExtensible(r0);
  const start = pick([{}, Object.create(null), { __proto__: {} }]);
  // each way of storing gets a receiver of its own in the same state
  const twin = () => { const r = Array.isArray(r0) ? [] : {};
                       for (const k of Reflect.ownKeys(r0)) Object.defineProperty(r, k, Object.getOwnPropertyDescriptor(r0, k));
                       if (Object.isFrozen(r0)) Object.freeze(r); else if (Object.isSealed(r0)) Object.seal(r); else if (!Object.isExtensible(r0)) Object.preventExtensions(r);
                       return r; };
  const home = { __proto__: start, sloppy(k, x) { super[k] = x; }, strict(k, x) { 'use strict'; super[k] = x; } };
  const r1 = twin(), r2 = twin(), r3 = twin();
  const got = [caught(() => [Reflect.set(start, key, v, r1), r1[key]]),
               caught(() => (home.sloppy.call(r2, key, v), r2[key])),
               caught(() => (home.strict.call(r3, key, v), r3[key]))].join(' ');
  const after = can ? v : d ? d.value : undefined;
  const model = [JSON.stringify([can, after]), JSON.stringify(after), can ? JSON.stringify(after) : 'TypeError'].join(' ');
  runs++;
  if (got !== model && bad.length < 3) bad.push(JSON.stringify(Object.getOwnPropertyDescriptors(r0)) + ' ext=' + Object.isExtensible(r0) + ' ' + key + ': ' + got + ' | ' + model);
}
bad.length ? bad.join('; ') : 'same ' + runs;
)");
    EXPECT_EQ(completion_text(e, src.c_str()), "same 300") << "seed " << seed;
  }
}

// Helpers of the recursion cases, in script: stacks of every frame, a seeded
// generator, the test of the engine's error for a used-up stack budget, and
// the levels a recursion made by make(inc) reaches before that error.
const char* const kRecursionSetup = R"(
void (Error.stackTraceLimit = Infinity);
var rng = seed => { var s = (Math.imul(seed, 0x9e3779b1) ^ 0x5bd1e995) >>> 0 || 1;
  var next = () => { s ^= s << 13; s >>>= 0; s ^= s >>> 17; s ^= s << 5; s >>>= 0; return s / 4294967296; };
  for (var i = 0; i < 8; i++) next();
  return next; };
var overflow = e => e instanceof Error && /^stack overflow$/.test(e.message);
var depth = make => { var d = 0, run = make(() => d++);
  try { run(); } catch (e) { if (!overflow(e)) throw e; return d; } return -1; };
)";

// A runtime of `budget` bytes of recursion (and a heap bounded, so that a
// recursion the budget failed to stop ends soon), set up for the cases.
struct RecursionEngine : Engine {
  explicit RecursionEngine(size_t budget) {
    JS_SetMemoryLimit(rt, 256 << 20);
    JS_SetMaxStackSize(rt, budget);
    EXPECT_EQ(completion_text(*this, kRecursionSetup), "undefined");
  }
};

// The completion of `src` in a 512 KiB budget, checked to equal its
// completion in 32 MiB, where every call is an ordinary C call. A
// difference is shown from where it starts: the texts run to megabytes,
// too long for a diff of the whole.
std::string same_in_small_and_large_budget(const char* src) {
  RecursionEngine small(512 << 10), large(size_t(32) << 20);
  std::string text = completion_text(small, src);
  const std::string other = completion_text(large, src);
  if (text != other) {
    const size_t at = std::mismatch(text.begin(), text.end(), other.begin(), other.end()).first - text.begin();
    const size_t from = at < 200 ? 0 : at - 200;
    ADD_FAILURE() << "the texts differ from " << at << " of " << text.size() << " and " << other.size()
                  << ":\n" << text.substr(from, 400) << "\n-- in 32 MiB --\n" << other.substr(from, 400);
  }
  return text;
}

// A form of recursion: `make` takes the counter and answers the function
// that recurses.
struct RecursionCase {
  const char* name;
  const char* make;
};

// Each case recurses the same depth twice in 512 KiB, at least `floor`
// levels, and between 1.9 and 2.1 times as deep in twice the budget.
void expect_depth_doubles_with_budget(std::span<const RecursionCase> cases, int floor) {
  RecursionEngine e(512 << 10), twice(1 << 20);
  for (const RecursionCase& c : cases) {
    const std::string src = "[depth(" + std::string(c.make) + "), depth(" + c.make + ")].join()";
    const std::string got = completion_text(e, src.c_str());
    const int d = std::atoi(got.c_str());
    EXPECT_EQ(got, std::to_string(d) + "," + std::to_string(d)) << c.name;
    EXPECT_GE(d, floor) << c.name;
    const int d2 = std::atoi(completion_text(twice, src.c_str()).c_str());
    EXPECT_GT(d2, d * 19 / 10) << c.name << " " << d;
    EXPECT_LT(d2, d * 21 / 10) << c.name << " " << d;
  }
  // The runtime that overflowed so often still runs ordinary code.
  EXPECT_EQ(completion_text(e, "[1, 2, 3].map(x => x * 2).join()"), "2,4,6");
}

// Each form of recursion through script calls alone reaches far more than
// the interpreter's C frame per level would allow in 512 KiB, the same
// depth each time (the budget is all given back, on return or throw), and
// ends in the overflow error, which the script catches. Twice the budget
// gives about twice the depth: the frames run in their caller's loop are
// counted in it.
TEST(QuickJs, ScriptRecursionGoesDeepWithinTheStackBudget) {
  const RecursionCase cases[] = {
      {"plain", "inc => function f() { inc(); f(); }"},
      {"argument", "inc => function f(n) { inc(); return f(n + 1) + 1; }"},
      {"tail", "inc => function f(n) { inc(); return f(n + 1); }"},
      {"method", "inc => { var o = { k: 1, m(n) { inc(); return this.m(n + 1) + this.k; } }; return () => o.m(0); }"},
      {"tail method", "inc => { var o = { m(n) { inc(); return this.m(n + 1); } }; return () => o.m(0); }"},
      {"closure", "inc => { var a = 0; var g = () => { inc(); a++; g(); }; return g; }"},
      {"mutual", "inc => { function ev(n) { inc(); return od(n + 1) + 1; } "
                 "function od(n) { inc(); return ev(n + 1) - 1; } return () => ev(0); }"},
      {"fewer arguments", "inc => function f(a, b, c) { inc(); if (b !== undefined || c !== undefined) throw 0; "
                          "return f(a) + 1; }"},
      {"arguments object", "inc => function f() { inc(); arguments[0] = arguments.length; "
                           "return f(arguments[0], 2) + arguments[1]; }"},
      {"sloppy this", "inc => function f() { inc(); if (this !== globalThis) throw 0; return f() + 1; }"},
      {"strict this", "inc => function f() { 'use strict'; inc(); if (this !== undefined) throw 0; "
                      "return f() + 1; }"},
      {"finally", "inc => function f() { inc(); try { return f() + 1; } finally { inc.done = 1; } }"},
      {"super method", "inc => { class A { m() { inc(); return this.n() + 1; } } "
                       "class B extends A { n() { inc(); return super.m(); } } var b = new B(); return () => b.m(); }"},
      {"catch and rethrow", "inc => function f() { inc(); try { return f() + 1; } catch (e) { throw e; } }"},
  };
  expect_depth_doubles_with_budget(cases, 2000);
}

// Deep recursive computations give what the same work done with a loop and
// an explicit stack gives: flood fills of seeded grids of up to 40 x 40
// cells (as deep as the cells a fill reaches), sums and heights of seeded
// trees of chains up to 2,500 deep, and errors thrown at the bottom of a
// recursion, caught, rethrown or swallowed at seeded levels on the way up
// (the levels that caught, the finally blocks run, the value returned),
// and callbacks of map, reduce, forEach, sort and filter making such
// recursions.
TEST(QuickJs, DeepRecursionComputesWhatALoopComputes) {
  RecursionEngine e(512 << 10);
  ASSERT_EQ(completion_text(e, R"(
var fills = seed => { var r = rng(seed), w = 10 + (r() * 31 | 0), h = 10 + (r() * 31 | 0), open = 0.5 + r() * 0.5;
  var g = []; for (var y = 0; y < h; y++) { g.push([]); for (var x = 0; x < w; x++) g[y].push(r() < open ? 0 : 1); }
  var a = g.map(row => row.slice()), b = g.map(row => row.slice()), mark = 2, got = [], want = [];
  function fill(x, y) { if (x < 0 || y < 0 || x >= w || y >= h || a[y][x]) return 0; a[y][x] = mark;
    return 1 + fill(x + 1, y) + fill(x, y + 1) + fill(x - 1, y) + fill(x, y - 1); }
  function loop(x, y) { var st = [[x, y]], n = 0; while (st.length) { [x, y] = st.pop();
      if (x < 0 || y < 0 || x >= w || y >= h || b[y][x]) continue; b[y][x] = mark; n++;
      st.push([x, y - 1], [x - 1, y], [x, y + 1], [x + 1, y]); } return n; }
  for (var y = 0; y < h; y++) for (var x = 0; x < w; x++) if (!a[y][x]) { got.push(fill(x, y)); want.push(loop(x, y)); mark++; }
  return got.join() === want.join() && JSON.stringify(a) === JSON.stringify(b) ? 'same' : 'fill ' + w + 'x' + h; };
var trees = seed => { var r = rng(seed), n = 1 + (r() * 2500 | 0), nodes = [{ v: 1, kids: [] }];
  for (var i = 1; i < n; i++) { var p = r() < 0.9 ? nodes[i - 1] : nodes[r() * i | 0], k = { v: (r() * 100 | 0) - 50, kids: [] };
    p.kids.push(k); nodes.push(k); }
  var sum = t => { var s = t.v; for (var k of t.kids) s += sum(k); return s; }, height = t => { var m = 0;
    for (var k of t.kids) m = Math.max(m, height(k)); return m + 1; };
  var s = 0, hmax = 0, st = [[nodes[0], 1]]; while (st.length) { var [t, h] = st.pop(); s += t.v; hmax = Math.max(hmax, h);
    for (var k of t.kids) st.push([k, h + 1]); }
  return sum(nodes[0]) === s && height(nodes[0]) === hmax ? 'same' : 'tree ' + n; };
var throws = seed => { var r = rng(seed), k = 1 + (r() * 2000 | 0), catchAt = new Set(), rethrowAt = new Set(), caught = [], fins = 0;
  for (var i = 1; i <= k; i++) { if (r() < 0.01) catchAt.add(i); if (r() < 0.6) rethrowAt.add(i); }
  function down(n) { if (n === 0) throw new Error('bottom'); try { return down(n - 1) + 1; }
    catch (e) { if (!catchAt.has(n)) throw e; caught.push(n); if (rethrowAt.has(n)) throw e; return -n; } finally { fins++; } }
  var got; try { got = down(k); } catch (e) { got = e.message; }
  var want = 'bottom', wantCaught = [];
  for (var n = 1; n <= k; n++) if (catchAt.has(n)) { wantCaught.push(n); if (!rethrowAt.has(n)) { want = -n + (k - n); break; } }
  return got === want && caught.join() === wantCaught.join() && fins === k ? 'same' : 'throws ' + seed + ': ' + got + ' ' + want; };
var callbacks = seed => { var r = rng(seed), a = Array.from({ length: 20 + (r() * 200 | 0) }, () => r() * 60 | 0);
  var down = n => n ? down(n - 1) + 1 : 0, up = (x, y) => down(x) - down(y), loop = [], got = [];
  for (var x of a) loop.push(x);
  got.push(a.map(down).join() === loop.join(), a.reduce((s, x) => s + down(x), 0) === loop.reduce((s, x) => s + x, 0));
  var each = 0; a.forEach(x => { each += down(x); }); got.push(each === loop.reduce((s, x) => s + x, 0));
  got.push(a.slice().sort(up).join() === loop.sort((x, y) => x - y).join(), a.filter(x => down(x) % 2).length === loop.filter(x => x % 2).length);
  return got.every(g => g) ? 'same' : 'callbacks ' + seed + ': ' + got; };
var all = []; for (var seed = 1; seed <= 40; seed++) for (var f of [fills, trees, throws, callbacks]) { var o = f(seed); if (o !== 'same') all.push(o); }
all.length ? all.join('; ') : 'same';
)"),
            "same");
}

// Runs `body` on a thread of `stack` bytes of C stack, where a runtime it
// makes measures its stack from.
void on_thread_of_stack(size_t stack, void (*body)()) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, stack), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, [](void* f) -> void* { reinterpret_cast<void (*)()>(f)(); return nullptr; },
                           reinterpret_cast<void*>(body)),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// Recursions that pass through built-ins at seeded levels (callbacks of
// map and sort, getters, setters, proxy traps, toString and valueOf, JSON revivers
// and toJSON, apply, call, bind, Reflect.apply, generators, async
// functions, class constructors and super calls), with script calls
// between them, run until the budget is used up on a thread whose C stack
// is the budget and a margin: each ends in the overflow error, caught at
// the top (with catches and rethrows on the way at seeded levels; an
// async function whose body found no room to start has its promise
// rejected, taken as the overflow), and
// leaves the whole budget behind it: a plain recursion then goes as deep
// as before, and the script goes on.
TEST(QuickJs, RecursionThroughBuiltInsEndsInTheOverflowError) {
  on_thread_of_stack(size_t(768) << 10, [] {
    RecursionEngine e(512 << 10);
    ASSERT_EQ(completion_text(e, R"(
var plain = () => depth(inc => function f(n) { inc(); return f(n + 1) + 1; });
var forms = [
  next => next(),
  next => this.next2(next),
  next => [0].map(() => next())[0],
  next => ({ get x() { return next(); } }).x,
  next => new Proxy({}, { get: () => next() }).x,
  next => Number(String({ toString: () => String(next()) })),
  next => +{ valueOf: () => next() },
  next => { var v = 0; [2, 1].sort((a, b) => { v = next(); return a - b; }); return v; },
  next => JSON.parse('[1]', (k, v) => k === '0' ? next() : v)[0],
  next => JSON.parse(JSON.stringify({ toJSON: () => next() })),
  next => next.apply(null, []),
  next => next.call(null),
  next => next.call(),
  next => ({ get f() { var v = next(); return () => v; } }).f(),
  next => { var o = { set x(v) { this.v = next(); } }; o.x = 0; return o.v; },
  next => next.bind(null)(),
  next => Reflect.apply(next, null, []),
  next => { for (var v of (function* () { yield next(); })()) return v; },
  next => { var v, err, ran = false; (async () => { ran = true; try { v = next(); } catch (e) { err = e; } })();
            if (!ran) throw new Error('stack overflow');
            if (err) throw err; return v; },
  next => new (class { constructor() { this.v = next(); } })().v,
  next => { class A { constructor() { this.v = next(); } } class B extends A { constructor() { super(); } }
            return new B().v; },
  next => { try { return next(); } catch (e) { throw e; } },
];
this.next2 = next => next();
var mix = seed => { var r = rng(seed), levels = 0, picks = [], rethrows = 0;
  for (var i = 0; i < 97; i++) picks.push(r() < 0.5 ? 0 : r() * forms.length | 0);
  function next() { levels++; return forms[picks[levels % picks.length]](next) + 1; }
  try { next(); return 'no error'; } catch (e) { return overflow(e) && levels > 100 ? 'overflow' : levels + ' ' + e; } };
var before = plain(), bad = [];
for (var seed = 1; seed <= 60; seed++) { var got = mix(seed); if (got !== 'overflow') bad.push(seed + ': ' + got); }
var after = plain();
bad.length ? bad.join('; ') : after === before ? 'same' : before + ' then ' + after;
)"),
              "same");
    EXPECT_EQ(completion_text(e, "[1, 2, 3].map(x => x * 2).join()"), "2,4,6");
  });
}

// A handler that stops the script after a count of polls stops a recursion
// at any depth: the error passes every catch and finally block on its way
// out (it runs none of them), and the next script runs.
TEST(QuickJs, InterruptHandlerStopsADeepRecursion) {
  for (const int count : {3, 40, 700}) {
    int polls = count;
    RecursionEngine e(512 << 10);
    JS_SetInterruptHandler(e.rt, [](JSRuntime*, void* left) { return --*static_cast<int*>(left) < 0 ? 1 : 0; },
                           &polls);
    const char* src =
        "var seen = 0, fins = 0; function f(n) { for (var i = 0; i < 1e6; i++) ; "
        "try { return n ? f(n - 1) + 1 : 0; } catch (e) { seen++; throw e; } finally { fins++; } } f(1500);";
    JSValue r = JS_Eval(e.ctx, src, strlen(src), "<deep>", JS_EVAL_TYPE_GLOBAL);
    ASSERT_TRUE(JS_IsException(r)) << count;
    EXPECT_NE(e.exception_text().find("interrupted"), std::string::npos) << count;
    JS_SetInterruptHandler(e.rt, nullptr, nullptr);
    EXPECT_EQ(completion_text(e, "seen + ' ' + fins"), "0 0") << count;
  }
}

// The stacks of errors thrown deep in recursions (through script calls,
// methods, map callbacks, setters, calls through call, proxy traps, finally
// blocks) name the same frames at the same
// places whether the frames are the interpreter's C frames (a budget of
// 32 MiB, whose first eighth holds them all) or run in their caller's
// loop (past the first eighth of 512 KiB).
TEST(QuickJs, DeepErrorStacksAreTheSameWhateverTheFrames) {
  on_thread_of_stack(size_t(48) << 20, [] {
    const char* src = R"(
function a(n) {
  if (n === 0) return new Error('x').stack;
  return n % 3 ? b(n - 1) : c.m(n - 1);
}
function b(n) { return n % 50 ? a(n) : [n].map(a)[0]; }
var c = { m(n) { return a(n) + ''; } };
function t(n) { return n ? t(n - 1) : (() => { throw new TypeError('deep'); })(); }
function u(n) { try { return n ? u(n - 1) : null.x; } finally { out.length; } }
var s = { set v(n) { this.r = a(n); } };
var wn = 1400; function w() { var n = wn--; return n ? w.call() : new Error('w').stack; }
var pn = 1300, px = new Proxy({}, { get() { var n = pn--; return n ? px.v : new Error('p').stack; } });
var out = [a(900), (s.v = 700, s.r), w(), px.v];
try { t(1500); } catch (e) { out.push(e.stack); }
try { u(1200); } catch (e) { out.push(e.stack); }
out.join('\n--\n');
)";
    const std::string inline_frames = same_in_small_and_large_budget(src);
    EXPECT_GT(std::count(inline_frames.begin(), inline_frames.end(), '\n'), 3500);
  });
}

// JSON.parse nests objects and arrays as deep as memory allows, whatever
// the stack budget: arrays a million deep and seeded mixes of objects and
// arrays 200,000 deep read back with every level (walked with a loop);
// seeded values read back as written; broken texts fail with the error,
// message and place they always had.
TEST(QuickJs, JsonParseNestsAsDeepAsMemoryAllows) {
  RecursionEngine e(512 << 10);
  EXPECT_EQ(completion_text(e, R"(
var deep = (seed, n) => { var r = rng(seed), open = '', close = [], path = [];
  for (var i = 0; i < n; i++) { var k = r() < 0.5; path.push(k); open += k ? '[0,' : '{"k' + (i % 7) + '":';
    close.push(k ? ']' : '}'); }
  var v = JSON.parse(open + '"end"' + close.reverse().join(''));
  for (var i = 0; i < n; i++) { if (Array.isArray(v) !== path[i]) return 'level ' + i;
    v = path[i] ? (v.length === 2 && v[0] === 0 ? v[1] : null) : v['k' + (i % 7)]; }
  return v; };
var arrays = n => { var v = JSON.parse('['.repeat(n) + ']'.repeat(n)), d = 0;
  while (Array.isArray(v) && v.length) { v = v[0]; d++; } return d + 1; };
[arrays(1e6), deep(1, 200000), deep(2, 50000), deep(3, 1)].join()
)"),
            "1000000,end,end,end");
  EXPECT_EQ(completion_text(e, R"(
var gen = (r, d) => { var k = r(); if (d > 5 || k < 0.3) { var p = r(); return p < 0.2 ? null : p < 0.4 ? r() < 0.5 :
    p < 0.7 ? (r() * 1e6 | 0) - 5e5 : p < 0.8 ? r() * 1e10 : 'str' + (r() * 100 | 0) + '\u00e9\n"'; }
  if (k < 0.65) { var a = []; for (var n = r() * 6 | 0; n--;) a.push(gen(r, d + 1)); return a; }
  var o = {}; for (var n = r() * 6 | 0; n--;) o[['a', 'b', '1', '__proto__', 'x y', '\u2028'][r() * 6 | 0] + (r() * 3 | 0)] =
    gen(r, d + 1); return o; };
var bad = [];
for (var seed = 1; seed <= 300; seed++) { var v = gen(rng(seed), 0), t = JSON.stringify(v, null, seed % 3 ? 0 : 2);
  if (JSON.stringify(JSON.parse(t)) !== JSON.stringify(v)) bad.push(seed); }
bad.join() || 'same'
)"),
            "same");
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"\"[1,\\n [2,\\n  {\\\"a\\\": x}]]\"", "SyntaxError: unexpected token: 'x' at 3:9"},
      {"\"\"", "SyntaxError: Unexpected end of JSON input at 1:1"},
      {"\"[\"", "SyntaxError: Unexpected end of JSON input at 1:2"},
      {"\"[1,\"", "SyntaxError: Unexpected end of JSON input at 1:4"},
      {"\"[1,]\"", "SyntaxError: unexpected token: ']' at 1:4"},
      {"\"{\"", "SyntaxError: expecting property name at 1:2"},
      {"\"{\\\"a\\\"\"", "SyntaxError: expecting ':' at 1:5"},
      {"\"{\\\"a\\\":\"", "SyntaxError: Unexpected end of JSON input at 1:6"},
      {"\"{\\\"a\\\":1,\"", "SyntaxError: expecting property name at 1:8"},
      {"\"{\\\"a\\\":1,}\"", "SyntaxError: expecting property name at 1:8"},
      {"\"{a:1}\"", "SyntaxError: expecting property name at 1:2"},
      {"\"{\\\"a\\\" 1}\"", "SyntaxError: expecting ':' at 1:6"},
      {"\"[1 2]\"", "SyntaxError: expecting ']' at 1:4"},
      {"\"[1}\"", "SyntaxError: expecting ']' at 1:3"},
      {"\"{\\\"a\\\":1]\"", "SyntaxError: expecting '}' at 1:7"},
      {"\"[[[]]\"", "SyntaxError: expecting ']' at 1:6"},
      {"\"[[[]]]]\"", "SyntaxError: unexpected data at the end at 1:7"},
      {"\"{\\\"a\\\":{\\\"b\\\":[1,{\\\"c\\\":}]}}\"", "SyntaxError: unexpected token: '}' at 1:19"},
      {"\"tru\"", "SyntaxError: unexpected token: 'tru' at 1:1"},
      {"\"[nul]\"", "SyntaxError: unexpected token: 'nul' at 1:2"},
      {"\"\\\"x\"", "SyntaxError: unexpected end of string at 1:1"},
      {"\"[1,[2,[3,[4,x]]]]\"", "SyntaxError: unexpected token: 'x' at 1:13"},
      {"\"{\\\"a\\\":[{\\\"b\\\":{\\\"c\\\":[,]}}]}\"", "SyntaxError: unexpected token: ',' at 1:18"},
      {"\"1 2\"", "SyntaxError: unexpected data at the end at 1:3"},
      {"\"[] []\"", "SyntaxError: unexpected data at the end at 1:4"},
      {"\"{\\\"\\\\u00zz\\\":1}\"", "SyntaxError: malformed escape sequence in string literal at 1:3"},
  };
  for (const Case& c : cases) {
    const std::string src = std::string("try { JSON.stringify(JSON.parse(") + c.text +
                            ")) } catch (e) { e.name + ': ' + e.message + ' at ' + e.lineNumber + ':' + e.columnNumber }";
    EXPECT_EQ(completion_text(e, src.c_str()), c.want) << c.text;
  }
}

// JSON.stringify writes objects and arrays nested as deep as memory allows,
// whatever the stack budget: arrays a million deep, seeded mixes of objects
// (some with members before and after the deep one) and arrays 200,000
// deep with and without a replacer, and with indents of one-byte and
// two-byte gaps, each against its text made by a loop; the replacer sees
// every key in order. A cycle closed far down (to the top 500,000 levels up,
// to itself) and at seeded depths to seeded levels is the TypeError; one
// object met at every level, but never inside itself, is not a cycle.
TEST(QuickJs, JsonStringifyNestsAsDeepAsMemoryAllows) {
  RecursionEngine e(512 << 10);
  EXPECT_EQ(completion_text(e, R"(
var arrays = n => { var v = []; for (var i = 0; i < n; i++) v = [v];
  return JSON.stringify(v) === '['.repeat(n + 1) + ']'.repeat(n + 1); };
var deep = (seed, n, space) => { var r = rng(seed), v = 'end', kinds = [], keys = [];
  for (var i = n; i--;) { var k = r() * 3 | 0; kinds.push(k);
    v = k === 0 ? [v] : k === 1 ? { ['k' + (i % 7)]: v } : { a: i, ['k' + (i % 7)]: v, z: [i] }; }
  var gap = typeof space === 'number' ? ' '.repeat(space) : space || '', open = '', close = [], seen = [];
  for (var i = 0; i < n; i++) {
    var k = kinds[n - 1 - i], line = gap ? '\n' + gap.repeat(i + 1) : '', back = gap ? '\n' + gap.repeat(i) : '';
    var colon = gap ? ': ' : ':';
    if (k === 0) { open += '[' + line; close.push(back + ']'); }
    else if (k === 1) { open += '{' + line + '"k' + (i % 7) + '"' + colon; close.push(back + '}'); }
    else { open += '{' + line + '"a"' + colon + i + ',' + line + '"k' + (i % 7) + '"' + colon;
      close.push(',' + line + '"z"' + colon + '[' + (gap ? '\n' + gap.repeat(i + 2) : '') + i + line + ']' + back + '}'); } }
  var want = open + '"end"' + close.reverse().join('');
  var plain = JSON.stringify(v, null, space) === want;
  var replaced = JSON.stringify(v, function (k, x) { seen.push(k); return x; }, space) === want;
  var w = [''];
  for (var i = 0; i < n; i++) { var k = kinds[n - 1 - i];
    if (k === 0) w.push('0'); else if (k === 1) w.push('k' + (i % 7)); else w.push('a', 'k' + (i % 7)); }
  for (var i = n; i--;) if (kinds[n - 1 - i] === 2) w.push('z', '0');
  return plain && replaced && seen.length === w.length ? (seen.join() === w.join() ? 'ok' : 'keys') : plain + ' ' + replaced; };
var cycle = (n, to) => { var levels = [{}], v = levels[0];
  for (var i = 0; i < n; i++) { var next = i % 3 ? {} : [0]; if (Array.isArray(v)) v.push(next); else v[i % 2 ? 'x' : 'y'] = next;
    levels.push(v = next); }
  v.push(levels[to]);
  try { JSON.stringify(levels[0]); return 'no error'; } catch (e) { return e.constructor.name + ': ' + e.message; } };
var cycles = seed => { var r = rng(seed), got = {};
  for (var i = 0; i < 30; i++) { var n = 3 * (r() * 20000 | 0) + 1, t = cycle(n, r() * (n + 1) | 0); got[t] = (got[t] || 0) + 1; }
  return JSON.stringify(got); };
var shared = n => { var s = { s: 1 }, v = 0; for (var i = 0; i < n; i++) v = [s, v, s];
  var t = JSON.stringify(v); return t.length === n * ('[{"s":1},'.length + ',{"s":1}]'.length) + 1; };
[arrays(1e6), deep(1, 200000), deep(2, 200000, ''), deep(3, 1), deep(4, 1500, 1), deep(5, 1500, '\t-'),
 deep(6, 1200, '\u4e2d'), deep(7, 1200, 10), shared(300000), cycle(500002, 0), cycle(200002, 200002), cycle(1, 1),
 cycles(1)].join()
)"),
            "true,ok,ok,ok,ok,ok,ok,ok,true,TypeError: circular reference,TypeError: circular reference,"
            "TypeError: circular reference,{\"TypeError: circular reference\":30}");
}

// The reviver of JSON.parse walks values nested as deep as memory allows:
// every member of arrays a million deep and of seeded mixes of objects
// and arrays 200,000 deep is given to it after its own members, in the
// order of the text, with its holder; what it gives back replaces the
// member, undefined deletes it.
TEST(QuickJs, JsonParseReviverWalksAsDeepAsMemoryAllows) {
  RecursionEngine e(512 << 10);
  EXPECT_EQ(completion_text(e, R"(
var arrays = n => { var calls = 0, bad = 0;
  var v = JSON.parse('['.repeat(n) + ']'.repeat(n), function (k, x) {
    if (k !== (calls++ < n - 1 ? '0' : '') || (k && this[0] !== x)) bad++; return x; });
  return calls === n && bad === 0; };
var deep = (seed, n) => { var r = rng(seed), path = [], open = '', close = [], seen = [];
  for (var i = 0; i < n; i++) { var k = r() < 0.5; path.push(k); open += k ? '[' + i + ',' : '{"n":' + i + ',"k":';
    close.push(k ? ']' : '}'); }
  var v = JSON.parse(open + '"end"' + close.reverse().join(''), function (k, x) {
    seen.push(k + '=' + JSON.stringify(x) + (this[k] === x ? '' : ' not its own'));
    if (typeof x === 'number') return x % 2 ? undefined : -x;
    return typeof x === 'object' ? [Array.isArray(x) ? x.length : Object.keys(x).join('')] : x; });
  var summary = L => path[L] ? '[2]' : L % 2 ? '["k"]' : '["nk"]';
  var made = L => { var inner = L === n - 1 ? '"end"' : summary(L + 1);
    return path[L] ? '[' + (L % 2 ? 'null' : -L) + ',' + inner + ']' : '{' + (L % 2 ? '' : '"n":' + -L + ',') + '"k":' + inner + '}'; };
  var want = [];
  for (var i = 0; i < n; i++) want.push((path[i] ? '0' : 'n') + '=' + i);
  for (var j = n; j--;) want.push((path[j] ? '1' : 'k') + '=' + (j === n - 1 ? '"end"' : made(j + 1)));
  want.push('=' + (n ? made(0) : '"end"'));
  for (var i = 0; i < want.length; i++) if (seen[i] !== want[i]) return 'call ' + i + ': ' + seen[i] + ' for ' + want[i];
  return seen.length === want.length && JSON.stringify(v) === (n ? summary(0) : '"end"'); };
[arrays(1e6), deep(1, 200000), deep(2, 5), deep(3, 1), deep(4, 0)].join()
)"),
            "true,true,true,true,true");
}

// A JSON.stringify or a reviver walk that runs out of memory part way
// (at seeded limits above what the nested value holds: its stack of
// levels, its keys, its indents or its text cannot grow) fails with the
// out-of-memory error and frees all it took; with the limit raised, the
// same calls write the whole text.
TEST(QuickJs, DeepJsonThatRunsOutOfMemoryFreesAllItTook) {
  RecursionEngine e(512 << 10);
  ASSERT_EQ(completion_text(e, R"(
var r = rng(9), v = 'end', w, text;
for (var i = 0; i < 60000; i++) { v = r() < 0.5 ? [i, v] : { n: i, ['k' + (i % 5)]: v, z: 'x'.repeat(i % 40) }; if (i === 1500) w = v; }
var calls = [() => JSON.stringify(v), () => JSON.stringify(w, null, 1), () => JSON.stringify(v, (k, x) => x),
             () => JSON.stringify(v, ['n', 'k0', 'k1', 'k2', 'k3', 'k4', '0', '1']),
             () => JSON.parse(text, (k, x) => x) && 'parsed'];
text = JSON.stringify(v);
var whole = calls.map(f => f().length).join();
whole.length > 0)"),
            "true");
  const std::string whole = completion_text(e, "whole");
  uint64_t seed = 5;
  for (int round = 0; round < 45; ++round) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    const int call = round % 5;
    const std::string src = "calls[" + std::to_string(call) + "]().length";
    // the whole call first, so that what it keeps for later (caches of the
    // runtime) is there before and after
    ASSERT_EQ(completion_text(e, src.c_str()).find("THROW"), std::string::npos) << round;
    JS_RunGC(e.rt);
    JSMemoryUsage before{}, after{};
    JS_ComputeMemoryUsage(e.rt, &before);
    // from nothing to spare up to more than the largest call needs
    const int64_t spare = static_cast<int64_t>((seed >> 33) % (16u << 20));
    JS_SetMemoryLimit(e.rt, static_cast<size_t>(before.malloc_size + spare));
    const std::string got = completion_text(e, src.c_str());
    JS_SetMemoryLimit(e.rt, 256 << 20);
    JS_RunGC(e.rt);
    JS_ComputeMemoryUsage(e.rt, &after);
    EXPECT_TRUE(got == "THROW InternalError: out of memory" || got.find("THROW") == std::string::npos)
        << round << " " << got;
    if (round < 5) continue;  // the first failure of each call may leave what any first failure does
    EXPECT_EQ(after.malloc_count, before.malloc_count) << round << " " << got;
    EXPECT_EQ(after.malloc_size, before.malloc_size) << round << " " << got;
  }
  EXPECT_EQ(completion_text(e, "calls.map(f => f().length).join()"), whole);
}

// Seeded programs of mutually recursive functions (arguments fewer and more
// than declared, methods, arrows, map callbacks, catches, finally blocks,
// calls in tail position, throws at the bottom) recursing up to 2,000 deep
// give the same results in a runtime of 512 KiB, where deep frames run in
// their caller's loop, as in one of 32 MiB, whose C frames hold them all;
// a program that used up the smaller budget ends in the overflow error
// (catches let it pass).
TEST(QuickJs, SeededRecursiveProgramsGiveTheSameResultsWhateverTheFrames) {
  on_thread_of_stack(size_t(48) << 20, [] {
    const char* src = R"(
var program = seed => { var r = rng(seed), pick = n => r() * n | 0, nf = 2 + pick(4), out = [];
  out.push('var log = 0, o = { k: 3, m(n, a) { return F[' + pick(nf) + '](n, a) + this.k; } };',
    'var F = []; function h0(a, n) { return (a * 7 + n) & 255; } function h1(a, n) { return [a, n].reduce((x, y) => x ^ y); }');
  for (var i = 0; i < nf; i++) {
    var body = ['if (n <= 0) { ' + ['return a | 0;', "throw new Error('b' + a);", 'return arguments.length;',
      'return (this === undefined ? 1 : 2) + a;'][pick(4)] + ' }'];
    var j = pick(nf), call = ['F[' + j + '](n - 1, a + ' + (1 + pick(9)) + ')', 'o.m(n - 1, a ^ ' + (1 + pick(99)) + ')',
      'F[' + j + '](n - 1)', 'F[' + j + '](n - 1, a, 1, 2, 3)', '(x => F[' + j + '](n - 1, x))(a + 1)',
      '[n].map(v => F[' + j + '](v - 1, a))[0]'][pick(6)];
    body.push(['a = (a + ' + call + ') | 0;',
      'try { a = (a * 3 + ' + call + ') | 0; } catch (e) { if (e instanceof InternalError) throw e; a = (a + e.message.length) | 0; log++; }',
      'try { a = (a - ' + call + ') | 0; } finally { log = (log + 1) | 0; }',
      'if (n % ' + (2 + pick(6)) + ' === 0) return ' + call + '; a = (a + ' + call + ') | 0;',
      'var c = () => a; a = (' + call + ' + c()) | 0;'][pick(5)]);
    for (var k = pick(3); k--;) body.push('a = (a + h' + pick(2) + '(a, n)) | 0;');
    body.push('return a;');
    out.push('F[' + i + '] = function (n, a) { ' + body.join(' ') + ' };'); }
  out.push('var res; try { res = F[0](' + [5, 50, 300, 900, 1500, 2000][pick(6)] + ", 1); } catch (e) { res = String(e).slice(0, 60); } res + ' ' + log");
  return out.join('\n'); };
var runs = []; for (var seed = 1; seed <= 300; seed++) { try { runs.push((0, eval)(program(seed))); } catch (e) { runs.push('E ' + e); } }
runs.join('\n');
)";
    RecursionEngine small(512 << 10), large(size_t(32) << 20);
    auto lines = [](const std::string& s) {
      std::vector<std::string> out;
      size_t at = 0;
      for (size_t nl; (nl = s.find('\n', at)) != std::string::npos; at = nl + 1) out.push_back(s.substr(at, nl - at));
      out.push_back(s.substr(at));
      return out;
    };
    const std::vector<std::string> got = lines(completion_text(small, src)), want = lines(completion_text(large, src));
    ASSERT_EQ(got.size(), 300u);
    ASSERT_EQ(want.size(), 300u);
    int overflows = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(want[i].find("stack overflow"), std::string::npos) << "seed " << i + 1;
      if (got[i].find("InternalError: stack overflow") == 0) {
        overflows++;
        continue;
      }
      EXPECT_EQ(got[i], want[i]) << "seed " << i + 1;
    }
    EXPECT_LT(overflows, 150);
  });
}

namespace {

// A script's trace: `log` keeps a line of its arguments (an iterator result
// as "value:" or "done:" and its value), the jobs run until none is left,
// and the lines are joined with "|"; an error thrown is its text.
std::string async_trace(const char* source) {
  Engine e;
  std::string src =
      "var out = []; function fmt(v) { return v !== null && typeof v == 'object' && 'done' in v ? "
      "(v.done ? 'done:' : 'value:') + fmt(v.value) : String(v); } "
      "function log() { out.push(Array.prototype.map.call(arguments, fmt).join(' ')); }\n";
  src += source;
  JSValue r = JS_Eval(e.ctx, src.data(), src.size(), "<trace>", JS_EVAL_TYPE_GLOBAL);
  if (JS_IsException(r)) return e.exception_text();
  JS_FreeValue(e.ctx, r);
  JSContext* job_ctx;
  while (JS_ExecutePendingJob(e.rt, &job_ctx) > 0) {
  }
  return completion_text(e, "out.join('|')");
}

struct TraceCase {
  const char* name;
  const char* source;
  const char* trace;
};

}  // namespace

// A 'for await' loop left by break, continue, return or a throw closes its
// iterator as an async iterator is closed: the 'return' method's result is
// awaited (a thenable's then is called) before the loop is left, and what
// it settles to must be an object; under a throw, errors in closing are
// dropped and the body's error goes on after the close settled. A loop run
// to its end calls no 'return', and a sync 'for of' in an async generator
// does not await its iterator's 'return'. The traces are what another
// engine gives.
TEST(QuickJs, ForAwaitClosesItsIteratorAsItIsLeft) {
  const TraceCase cases[] = {
      {"break awaits return",
       "function mk(ret) { return { [Symbol.asyncIterator]() { var i = 0; return { next() { i++; return { value: i, done: i > 3 }; }, return() { log('return'); return ret(); } }; } }; } (async () => { for await (var x of mk(() => ({}))) { if (x == 2) break; } log('after'); })(); Promise.resolve().then(() => log('m1')).then(() => log('m2')).then(() => log('m3'));",
       "m1|return|m2|after|m3"},
      {"return leaves through an awaited close",
       "function mk(ret) { return { [Symbol.asyncIterator]() { var i = 0; return { next() { i++; return { value: i, done: i > 3 }; }, return() { log('return'); return ret(); } }; } }; } (async () => { for await (var x of mk(() => ({ then(r) { log('then'); r({}); } }))) { return x; } })().then(v => log('resolved', v)); Promise.resolve().then(() => log('m1')).then(() => log('m2')).then(() => log('m3'));",
       "return|m1|then|m2|m3|resolved 1"},
      {"continue to an outer label",
       "function mk(ret) { return { [Symbol.asyncIterator]() { var i = 0; return { next() { i++; return { value: i, done: i > 3 }; }, return() { log('return'); return ret(); } }; } }; } (async () => { outer: for (var k of [1, 2]) { for await (var x of mk(() => Promise.resolve({}))) { if (x == 2) continue outer; log(k, x); } } log('after'); })();",
       "1 1|return|2 1|return|after"},
      {"a return result that settles to no object",
       "var it = { [Symbol.asyncIterator]() { return { next() { return { value: 1, done: false }; }, return() { log('return'); return Promise.resolve(5); } }; } }; (async () => { try { for await (var x of it) break; log('no error'); } catch (e) { log(e.name); } })();",
       "return|TypeError"},
      {"a sync iterator's return gives no object",
       "var it = { [Symbol.iterator]() { return { next() { return { value: 1, done: false }; }, return() { log('return'); return 5; } }; } }; (async () => { try { for await (var x of it) break; log('no error'); } catch (e) { log(e.name); } })();",
       "return|TypeError"},
      {"async generator return from a for await",
       "var it = { [Symbol.asyncIterator]() { return { next() { return { value: 1, done: false }; }, return() { log('return'); return Promise.resolve(3); } }; } }; async function* g() { for await (var x of it) { return 5; } } g().next().then(r => log('ok', r), e => log('rejected', e.name));",
       "return|rejected TypeError"},
      {"async generator return from a sync for of",
       "var it = { [Symbol.iterator]() { return { next() { return { value: 1, done: false }; }, return() { log('return'); return { then(r) { log('then'); r({}); } }; } }; } }; async function* g() { for (var x of it) { return 5; } } g().next().then(r => log(r));",
       "return|done:5"},
      {"a loop run to its end is not closed",
       "var it = { [Symbol.asyncIterator]() { var i = 0; return { next() { i++; return { value: i, done: i > 2 }; }, return() { log('return'); return {}; } }; } }; (async () => { for await (var x of it) log(x); log('after'); })();",
       "1|2|after"},
      {"a throw awaits the close",
       "var it = { [Symbol.asyncIterator]() { return { next() { return { value: 1, done: false }; }, return() { log('return'); return Promise.resolve().then(() => log('closing')).then(() => { log('closed'); return {}; }); } }; } }; (async () => { try { for await (var x of it) { throw 'body'; } } catch (e) { log('caught', e); } })();",
       "return|closing|closed|caught body"},
      {"a throw keeps its error over the close's",
       "var it = { [Symbol.asyncIterator]() { return { next() { return { value: 1, done: false }; }, return() { log('return'); return Promise.reject('close'); } }; } }; (async () => { try { for await (var x of it) { throw 'body'; } } catch (e) { log('caught', e); } })();",
       "return|caught body"},
      {"a return getter that throws under a throw",
       "var it = { [Symbol.asyncIterator]() { return { next() { return { value: 1, done: false }; }, get return() { log('get'); throw 'getter'; } }; } }; (async () => { try { for await (var x of it) { throw 'body'; } } catch (e) { log('caught', e); } })();",
       "get|caught body"},
      {"a return getter that throws under a break",
       "var it = { [Symbol.asyncIterator]() { return { next() { return { value: 1, done: false }; }, get return() { log('get'); throw 'getter'; } }; } }; (async () => { try { for await (var x of it) { break; } } catch (e) { log('caught', e); } })();",
       "get|caught getter"},
      {"nested loops, the inner throws",
       "function mk(tag, ret) { return { [Symbol.asyncIterator]() { var i = 0; return { next() { i++; return { value: i, done: i > 3 }; }, return() { log(tag, 'return'); return ret(); } }; } }; } (async () => { try { for await (var x of mk('outer', () => ({}))) { for await (var y of mk('inner', () => Promise.reject('r'))) { throw 'deep'; } } } catch (e) { log('caught', e); } })();",
       "inner return|outer return|caught deep"},
      {"a finally in the body runs before the close",
       "async function* g() { try { yield 1; yield 2; } finally { log('g finally'); } } (async () => { for await (var x of g()) { try { break; } finally { log('body finally'); } } log('after'); })();",
       "body finally|g finally|after"},
      {"an inner catch goes on with the loop",
       "var n = 0, it = { [Symbol.asyncIterator]() { return { next() { n++; return { value: n, done: n > 2 }; }, return() { log('return'); return {}; } }; } }; (async () => { for await (var x of it) { try { throw x; } catch (e) { log('inner', e); continue; } } log('end'); })();",
       "inner 1|inner 2|end"},
      {"a yield in the body and the generator's throw",
       "var it = { [Symbol.asyncIterator]() { var i = 0; return { next() { i++; return { value: i, done: i > 3 }; }, return() { log('return'); return {}; } }; } }; async function* g() { for await (var x of it) { try { yield x; } finally { log('finally', x); } } } var gi = g(); gi.next().then(r => { log(r); return gi.throw('T'); }).then(r => log('ok', r), e => log('rejected', e));",
       "value:1|finally 1|return|rejected T"},
  };
  for (const TraceCase& c : cases) EXPECT_EQ(async_trace(c.source), c.trace) << c.name;
}

// Requests to an async generator queued while it runs, behind a 'return'
// that waits for its value, or after it ended are all settled, each in
// turn: none is left pending. The traces are what another engine gives.
TEST(QuickJs, AsyncGeneratorSettlesEveryQueuedRequest) {
  const TraceCase cases[] = {
      {"requests made while running",
       "var it; async function* g() { it.next().then(r => log('a', r)); it.next().then(r => log('b', r)); it.throw('t').then(r => log('c', r), e => log('c rejected', e)); it.next().then(r => log('d', r)); } it = g(); it.next().then(r => log('first', r));",
       "a done:undefined|b done:undefined|c rejected t|d done:undefined|first done:undefined"},
      {"requests behind a return at the start",
       "async function* g() { yield 1; } var it = g(); it.return(1).then(r => log('r1', r)); it.next().then(r => log('n1', r)); it.return(2).then(r => log('r2', r)); it.throw(3).then(r => log('t', r), e => log('t rejected', e)); it.next().then(r => log('n2', r));",
       "r1 done:1|n1 done:undefined|r2 done:2|t rejected 3|n2 done:undefined"},
      {"two returns after the end",
       "async function* g() { yield 1; } var it = g(); it.next(); it.next(); it.return(Promise.reject('x')).then(r => log('r1', r), e => log('r1 rejected', e)); it.return(Promise.resolve('y')).then(r => log('r2', r));",
       "r1 rejected x|r2 done:y"},
      {"a next behind returns through a finally",
       "async function* g() { try { yield 1; } finally { log('finally'); } } var it = g(); it.next().then(r => log(r)); it.return('a').then(r => log(r)); it.return('b').then(r => log(r)); it.next().then(r => log(r));",
       "value:1|finally|done:a|done:b|done:undefined"},
      {"requests behind a generator that threw",
       "async function* g() { throw 'boom'; } var it = g(); it.next().then(r => log(r), e => log('rejected', e)); it.next().then(r => log(r)); it.return(Promise.resolve(9)).then(r => log(r)); it.next().then(r => log(r));",
       "rejected boom|done:undefined|done:9|done:undefined"},
  };
  for (const TraceCase& c : cases) EXPECT_EQ(async_trace(c.source), c.trace) << c.name;
}

// A generated program of `count` cases drawn from `seed`.
std::string seeded_program(int seed, const char* generator, const char* count) {
  std::string body = generator;
  body.replace(body.find("COUNT"), 5, count);
  return "var seed = " + std::to_string(seed) + ";" + kSeededDraws + body;
}

// A constant is read by the assignments that read their target and throws
// only where it would be stored: after the right side (an assignment, a
// compound one, a destructuring), after the operand's conversion (++, --),
// and not at all when a logical assignment stops short (||=, &&=, ??=).
// Before initialisation the read throws the ReferenceError, and so does
// the store of an assignment that does not read, after its right side. A strict
// function expression's name throws as a constant; a sloppy one's store
// does nothing. Seeded programs put constants of every place (block,
// closure, global script, function name) under every operator; the model
// is the same expression on an accessor whose setter marks the store.
TEST(QuickJs, ConstantsThrowWhereTheyWouldBeStored) {
  const char* generator = R"js(
var ops = ['K = R', 'K += R', 'K -= R', 'K *= R', 'K **= R', 'K |= R', 'K ||= R', 'K &&= R', 'K ??= R',
           'K++', 'K--', '++K', '--K', '[K] = [R]', '({ a: K } = { a: R })', '(K) ??= R', 'K ||= (K, R)'];
var nameOps = ['K = R', 'K ||= R', 'K &&= R', 'K ??= R', '[K] = [R]', 'K++', '(K) &&= R'];
var values = ['0', '1', 'null', 'undefined', "''", "'x'", '{ valueOf() { trace.push("valueOf"); return 2; } }'];
var kinds = ['local', 'closure', 'global', 'global closure', 'strict name', 'sloppy name', 'strict local',
             'tdz local', 'tdz closure'];
var pre = "var trace = []; function rhs(x) { trace.push('rhs'); return x; } " +
          "function fmt(v) { return typeof v == 'function' ? 'fn' : typeof v == 'object' && v ? 'obj' : typeof v + ':' + String(v); } ";
function body(expr, name) {
  return "try { var r = (" + expr + "); trace.push('=' + fmt(r)); } catch (e) { trace.push(e.name); } " +
         "var after; try { after = fmt(" + name + "); } catch (e) { after = e.name; } " +
         "trace.push('k=' + after); return trace.join();";
}
function program(kind, op, v, n) {
  var name = 'k' + n, expr = op.split('K').join(name).replace('R', 'rhs(3)');
  switch (kind) {
    case 'local': return pre + "(function () { { const " + name + " = " + v + "; " + body(expr, name) + " } })()";
    case 'strict local': return pre + "(function () { 'use strict'; const " + name + " = " + v + "; " + body(expr, name) + " })()";
    case 'closure': return pre + "(function () { const " + name + " = " + v + "; return (() => { " + body(expr, name) + " })(); })()";
    case 'global': return pre + "const " + name + " = " + v + "; (function () { " + body(expr, name) + " })()";
    case 'global closure': return pre + "const " + name + " = " + v + "; (() => (() => { " + body(expr, name) + " })())()";
    case 'strict name': return pre + "(function " + name + "() { 'use strict'; " + body(expr, name) + " })()";
    case 'sloppy name': return pre + "(function " + name + "() { " + body(expr, name) + " })()";
    case 'tdz local': return pre + "(function () { { " + body(expr, name) + " } const " + name + " = " + v + "; })()";
    case 'tdz closure': return pre + "(function () { var f = () => { " + body(expr, name) + " }, out = f(); const " + name + " = " + v + "; return out; })()";
  }
}
// The model: the same expression on an accessor, whose setter is where
// the constant's store throws (or, for a sloppy function name, does
// nothing).
function model(kind, op, v) {
  var value = kind.endsWith('name') ? 'function f() {}' : v;
  var get = kind.startsWith('tdz') ? 'throw new ReferenceError()' : 'return this.v';
  var src = pre + "var o = { get k() { " + get + "; }, set k(x) { trace.push('set'); } }; o.v = " + value + "; " +
            "(function () { " + body(op.split('K').join('o.k').replace('R', 'rhs(3)'), 'o.k') + " })()";
  var t = (0, eval)(src).split(',');
  var last = t.pop(), at = t.indexOf('set');
  if (kind == 'sloppy name') { if (at >= 0) t.splice(at, 1); }
  else if (at >= 0) t.splice(at, t.length - at, kind.startsWith('tdz') ? 'ReferenceError' : 'TypeError');
  t.push(last);
  return t.join();
}
var cases = [];
for (var i = 0; i < COUNT; i++) {
  var kind = pick(kinds), op = pick(kind.endsWith('name') ? nameOps : ops), v = pick(values);
  cases.push([program(kind, op, v, i), model(kind, op, v), kind + ' | ' + op + ' | ' + v]);
}
)js";
  for (int seed : {7, 19, 2024}) {
    Engine e;
    std::string src = seeded_program(seed, generator, "300");
    ASSERT_EQ(completion_text(e, (src + "; cases.length").c_str()), "300");
    for (int i = 0; i < 300; ++i) {
      std::string at = "cases[" + std::to_string(i) + "]";
      std::string program = completion_text(e, (at + "[0]").c_str());
      std::string want = completion_text(e, (at + "[1]").c_str());
      EXPECT_EQ(completion_text(e, program.c_str()), want)
          << "seed " << seed << ": " << completion_text(e, (at + "[2]").c_str());
    }
  }
}

// Before its declaration a constant's compound, logical and update
// assignments throw the ReferenceError of its read, and its plain stores
// (an assignment after its right side, a for-in or for-of head) the
// ReferenceError of the store; once initialized, stores throw TypeErrors.
// The traces are what another engine gives.
TEST(QuickJs, ConstantsReadBeforeTheirDeclarationThrowReferenceErrors) {
  const TraceCase cases[] = {
      {"compound", "try { k += 1; } catch (e) { log(e.name); } const k = 1;", "ReferenceError"},
      {"logical", "(function () { try { k ??= 1; } catch (e) { log(e.name); } const k = 1; })();", "ReferenceError"},
      {"update in a closure", "(function () { try { (() => k++)(); } catch (e) { log(e.name); } const k = 1; })();",
       "ReferenceError"},
      {"after, the store", "(function () { const k = null; try { k ??= 1; } catch (e) { log(e.name, k); } })();",
       "TypeError null"},
      {"a store after its right side", "(function () { try { k = (log('rhs'), 1); } catch (e) { log(e.name); } const k = 1; })();",
       "rhs|ReferenceError"},
      {"a for-of head", "(function () { try { for (k of [1]) ; } catch (e) { log(e.name); } const k = 1; })();",
       "ReferenceError"},
      {"a for-in head in a closure",
       "(function () { try { (() => { for (k in { a: 1 }) ; })(); } catch (e) { log(e.name); } const k = 1; })();",
       "ReferenceError"},
      {"a for-of head, initialized", "(function () { const k = 1; try { for (k of [1]) ; } catch (e) { log(e.name); } })();",
       "TypeError"},
  };
  for (const TraceCase& c : cases) EXPECT_EQ(async_trace(c.source), c.trace) << c.name;
}

// A Function constructor's parameters and body must each be complete
// alone: a comment, string, template or bracket opened in one and closed
// in the other is refused, and so is a body or parameter list that closes
// the function early, which would have run the code after it while the
// function was made. Seeded lists of parameters and bodies, complete or
// with such a piece added, are made into functions: the complete ones
// return their value, the others throw a SyntaxError, and no code of
// theirs runs.
TEST(QuickJs, FunctionConstructorTakesCompletePartsOnly) {
  const char* generator = R"js(
// Pieces complete alone, with the value they add to the call's result.
// [parameters, name, argument, the value returned]
var params = [['a', 'a', 7, 7], ['a = 1', 'a', undefined, 1], ['/* c */ a', 'a', 7, 7], ['a // c\n', 'a', 7, 7],
              ['a = (x) => x', 'a', 7, 7], ['{ a } = { a: 2 }', 'a', undefined, 2], ['[a = "}"] = []', 'a', undefined, '}'],
              ['a = `)`', 'a', undefined, ')'], ['\u00e9', '\u00e9', 7, 7]];
var bodies = ["return V;", "return V; // }\n", "/* ) */ return V;", "return `${V}`;", "return (() => { return V; })();",
              "var s = '})'; return V;", "return V\n", "return '\u{1F600}' && V;"];
// Pieces that are not complete alone; some would run code once joined.
var breakParams = ['/*', 'a)', '(a', '`', "'", 'a) {}); leak = 1; (function (', 'a = {'];
var breakBodies = ['*/', '}', '{', '`', '}); leak = 1; (function () {', "'", '})(); leak = 1; (function () {'];
var cases = [];
for (var i = 0; i < COUNT; i++) {
  var p = pick(params), body = pick(bodies).replace('V', p[1]), ps = [p[0]], bad = false;
  if (rnd(3) == 0) { ps.push(pick(breakParams)); bad = true; }
  if (rnd(3) == 0) { body = rnd(2) ? body + pick(breakBodies) : pick(breakBodies) + body; bad = true; }
  if (rnd(2) && ps[1] != '/*') ps.reverse();
  cases.push([ps, body, bad ? 'SyntaxError' : 'value ' + p[3], p[2]]);
}
var bad = [];
for (var c of cases) {
  globalThis.leak = 0;
  var got;
  try { var f = Function(...c[0], c[1]); got = 'value ' + f(c[3]); } catch (e) { got = e.name; }
  if (globalThis.leak) got += ' leaked';
  if (got !== c[2]) bad.push(JSON.stringify(c[0]) + ' ' + JSON.stringify(c[1]) + ' got ' + got + ' want ' + c[2]);
}
var result = bad.length ? bad.slice(0, 6).join('\n') + '\n' + bad.length + ' bad' : 'same ' + cases.length;
)js";
  for (int seed : {3, 11, 99}) {
    Engine e;
    std::string src = seeded_program(seed, generator, "400");
    EXPECT_EQ(completion_text(e, (src + "; result").c_str()), "same 400") << "seed " << seed;
  }
}

// A loop with several labels ('a: b: for') is the target of a continue to
// any of them, as a loop with one label is of a continue to it. Seeded
// nests of loops of each kind, each with one to three labels, jump with
// continue and break to labels of the loops around them (through try
// blocks too); the model is the same nest with each loop's last label
// only, every jump going to it.
TEST(QuickJs, ContinueReachesALoopByAnyOfItsLabels) {
  const char* generator = R"js(
var uid = 0;
// A loop nest whose loops carry one to three labels; `jumps` gives the
// program with every label of a chain kept, `model` the same program with
// only the loop's own (last) label, every jump going to it.
function nest(depth, chains, out) {
  var k = uid++, n = 1 + rnd(3), labels = [];
  for (var i = 0; i < n; i++) labels.push('L' + k + '_' + i);
  var own = labels[n - 1], heads = [
    ['', 'for (let i' + k + ' = 0; i' + k + ' < 3; i' + k + '++)', 'i' + k],
    ['', 'for (const v' + k + ' of [0, 1, 2])', 'v' + k],
    ['var c' + k + ' = 0; ', 'while (c' + k + '++ < 3)', 'c' + k],
    ['var d' + k + ' = 0; ', 'do', 'd' + k]];
  var h = pick(heads), inner = chains.concat([labels]);
  var body = [], model = [];
  var stmts = 1 + rnd(3);
  for (var j = 0; j < stmts; j++) {
    var r = rnd(depth < 2 ? 5 : 4);
    if (r == 0 || r == 1) {
      var chain = pick(inner), to = pick(chain), kind = rnd(2) ? 'continue ' : 'break ';
      var cond = 'if (t.length % ' + (2 + rnd(3)) + ' == ' + rnd(2) + ') ';
      body.push(cond + kind + to + ';');
      model.push(cond + kind + chain[chain.length - 1] + ';');
    } else if (r == 2) {
      body.push('t.push("' + k + ':" + ' + h[2] + ');'); model.push(body[body.length - 1]);
    } else if (r == 3) {
      var f = 't.push("f' + k + '");';
      body.push('try { t.push("y' + k + '"); } finally { ' + f + ' }'); model.push(body[body.length - 1]);
    } else {
      var sub = {};
      nest(depth + 1, inner, sub);
      body.push(sub.jumps); model.push(sub.model);
    }
  }
  var tail = h[1] == 'do' ? ' while (d' + k + '++ < 2);' : '';
  var loop = b => h[1] + ' { ' + b.join(' ') + ' }' + tail;
  out.jumps = h[0] + labels.map(l => l + ': ').join('') + loop(body);
  out.model = h[0] + own + ': ' + loop(model);
}
var cases = [];
for (var i = 0; i < COUNT; i++) {
  var o = {};
  nest(0, [], o);
  cases.push(o);
}
var bad = [], run = src => { try { return Function('var t = [];' + src + ' return t.join();')(); } catch (e) { return e.name; } };
for (var c of cases) {
  var got = run(c.jumps), want = run(c.model);
  if (got !== want || want == 'SyntaxError') bad.push(c.jumps + ' got ' + got + ' want ' + want);
}
var result = bad.length ? bad.slice(0, 4).join('\n') + '\n' + bad.length + ' bad' : 'same ' + cases.length;
)js";
  for (int seed : {5, 17, 41}) {
    Engine e;
    std::string src = seeded_program(seed, generator, "300");
    EXPECT_EQ(completion_text(e, (src + "; result").c_str()), "same 300") << "seed " << seed;
  }
}

// The callee of 'new' is a member expression, which holds no optional
// chain: 'new a?.b()' and the like are refused as they are parsed, while
// a chain after the arguments of 'new' or inside parentheses is taken.
// The outcomes are what another engine gives.
TEST(QuickJs, NewTakesNoOptionalChainInItsCallee) {
  struct Case {
    const char* source;
    const char* outcome;
  };
  const Case cases[] = {
      {"new a?.b()", "SyntaxError"},       {"new a?.()", "SyntaxError"},
      {"new a.b?.c", "SyntaxError"},       {"new (a?.b)()", "{\"v\":1}"},
      {"new a?.b", "SyntaxError"},         {"new a.b()?.v", "1"},
      {"new a.c.d()?.w", "2"},             {"new new a.b()?.v", "SyntaxError"},
      {"(new a.b)?.v", "1"},               {"new a.c?.d()", "SyntaxError"},
      {"new a[`b`]?.()", "SyntaxError"},   {"new (a?.c.d)().w", "2"},
      {"new a.c.d?.()", "SyntaxError"},
  };
  Engine e;
  ASSERT_EQ(completion_text(e, "var a = { b: function () { this.v = 1; }, c: { d: function () { this.w = 2; } } }; "
                               "function t(src) { try { var v = (0, eval)(src); "
                               "return v && typeof v == 'object' ? JSON.stringify(v) : String(v); } "
                               "catch (e) { return e.name; } } 'ready'"),
            "ready");
  for (const Case& c : cases) {
    std::string call = std::string("t('") + c.source + "')";
    EXPECT_EQ(completion_text(e, call.c_str()), c.outcome) << c.source;
  }
}

// A lexical declaration conflicts with a var declared before it in its
// block or a block inside it, whichever declaration of that var came
// there: a var declared again in a block ('var a; { var a; const a = 1; }')
// conflicts as its first declaration would. Sources and outcomes of
// another engine, compiled as function bodies.
TEST(QuickJs, LexicalDeclarationsConflictWithVarsDeclaredAgainInTheirBlock) {
  struct Case {
    const char* source;
    const char* outcome;
  };
  const Case cases[] = {
      {"switch (0) { case 0: var a; case 1: const a = 1; }", "SyntaxError"},
      {"{ var a; const a = 1; }", "SyntaxError"},
      {"switch (0) { case 0: const a = 1; case 1: var a; }", "SyntaxError"},
      {"(function(){ function c(){} let c; })", "SyntaxError"},
      {"(function(){ let c; function c(){} })", "SyntaxError"},
      {"(function(){ if (false) function c() {} let c; })", "ok"},
      {"(function(){ { function c() {} } let c; })", "ok"},
      {"(function(){ if (1) function c() {} function c() {} let c; })", "SyntaxError"},
      {"function c() {} let c;", "SyntaxError"},
      {"(function(){ var c; let c; })", "SyntaxError"},
      {"(function(){ let c; { var c; } })", "SyntaxError"},
      {"(function(){ { let c; { var c; } } })", "SyntaxError"},
      {"(function(){ function c() {} var c; let d; })", "ok"},
      {"(function(){ switch (1) { case 1: function c() {} } let c; })", "ok"},
      {"(function(){ label: function c() {} let c; })", "SyntaxError"},
      {"(function(){ let c; label: function c() {} })", "SyntaxError"},
      {"with ({}) { switch (0) { case 0: var a; case 1: const a = 1; } }", "SyntaxError"},
      {"with ({}) { { var a; const a = 1; } }", "SyntaxError"},
      {"with ({}) { var a; { const a = 1; } }", "ok"},
      {"var a; switch (0) { case 0: var a; case 1: const a = 1; }", "SyntaxError"},
      {"if (1) { var a; const a = 1; }", "SyntaxError"},
      {"while (0) { var a; const a = 1; }", "SyntaxError"},
      {"label: { var a; const a = 1; }", "SyntaxError"},
      {"try { var a; const a = 1; } catch (e) {}", "SyntaxError"},
      {"for (;;) { var a; let a; }", "SyntaxError"},
      {"with ({}) { var a; let a; }", "SyntaxError"},
      {"with ({}) var a; let a;", "SyntaxError"},
      {"with ({}) { let a; var a; }", "SyntaxError"},
      {"var a; { { var a; } let a; }", "SyntaxError"},
      {"var a; { var a; } { let a; }", "ok"},
      {"for (var i = 0; i < 1; i++) {} for (var i = 0; i < 1; i++) { let i; }", "ok"},
      {"var a; { var a; { let a; } }", "ok"},
      {"var a; switch (1) { case 1: { var a; } let a; }", "SyntaxError"},
      {"function g() {} { var g; let g; }", "SyntaxError"},
  };
  Engine e;
  for (const Case& c : cases) {
    std::string src = std::string("try { new Function('") + c.source + "'); 'ok'; } catch (e) { e.name; }";
    EXPECT_EQ(completion_text(e, src.c_str()), c.outcome) << c.source;
  }
}

// Recursion through constructors (`new` of functions and classes of script,
// super calls), through Function.prototype.call (with and without
// arguments) and apply and Reflect.apply, through bound functions, through
// getters (read alone, for a call, by a compound assignment), through
// setters and through proxies' get and set traps reaches far more than the
// interpreter's C frame per level would allow in 512 KiB, the same depth
// each time, twice as deep with twice the budget, and ends in the overflow
// error.
TEST(QuickJs, ConstructorAndCallRecursionGoDeepWithinTheStackBudget) {
  const RecursionCase cases[] = {
      {"function", "inc => { function F() { inc(); new F(); } return () => new F(); }"},
      {"function with arguments", "inc => { function F(a, b) { inc(); if (arguments.length !== 1 || b !== undefined) throw 0; "
                                  "this.v = new F(a + 1).v + a; } return () => new F(0); }"},
      {"new.target and this", "inc => { function F() { inc(); if (new.target !== F || !(this instanceof F)) throw 0; "
                              "new F(); } return () => new F(); }"},
      {"returns an object", "inc => { function F(n) { inc(); return { n, c: new F(n + 1) }; } return () => new F(0); }"},
      {"class", "inc => { class C { constructor(n) { inc(); this.c = new C(n + 1); } } return () => new C(0); }"},
      {"derived", "inc => { class B { constructor(n) { this.n = n; } } "
                  "class C extends B { constructor(n) { inc(); super(n); this.c = new C(n + 1); } } return () => new C(0); }"},
      {"derived new.target", "inc => { class B { constructor() { if (new.target !== C) throw 0; } } "
                             "class C extends B { f = 1; constructor() { inc(); super(); new C(); } } return () => new C(); }"},
      {"call", "inc => function f() { inc(); f.call(null); }"},
      {"call with arguments", "inc => { function f(a, b) { inc(); if (arguments.length !== 2) throw 0; "
                              "return f.call(this, a + 1, b) + b; } return () => f(0, 1); }"},
      {"call in tail position", "inc => { function f(n) { 'use strict'; inc(); if (this !== n) throw 0; "
                                "return f.call(n + 1, n + 1); } return () => f.call(0, 0); }"},
      {"call of a method", "inc => { var o = { k: 2, m(n) { inc(); return this.m.call(this, n + 1) * this.k; } }; "
                           "return () => o.m(0); }"},
      {"apply of arguments", "inc => function f() { inc(); return f.apply(this, arguments) + 1; }"},
      {"apply of a list in tail position", "inc => function f(a, b) { inc(); return f.apply(null, [b, a, 3]); }"},
      {"Reflect.apply", "inc => function f(a) { inc(); if (this !== undefined && typeof this !== 'object') throw 0; "
                        "return Reflect.apply(f, this, [a + 1]) + a; }"},
      {"bound", "inc => { var o = { k: 1 }, b; function f(n) { inc(); if (this !== o) throw 0; return b(n + 1) + this.k; } "
                "b = f.bind(o); return () => b(0); }"},
      {"bound method", "inc => { class C { constructor() { this.visit = this.visit.bind(this); } "
                       "visit(n) { inc(); return { s: this }.s.visit(n + 1); } } var c = new C(); return () => c.visit(0); }"},
      {"getter", "inc => { var o = { get x() { inc(); return o.x; } }; return () => o.x; }"},
      {"getter on a prototype", "inc => { class T { constructor(n) { this.n = n; } get size() { inc(); "
                                "return new T(this.n + 1).size + 1; } } return () => new T(0).size; }"},
      {"call without arguments", "inc => function f() { inc(); if (this !== globalThis || arguments.length) throw 0; "
                                 "return f.call() + 1; }"},
      {"strict call without arguments in tail position",
       "inc => function f() { 'use strict'; inc(); if (this !== undefined) throw 0; return f.call(); }"},
      {"getter read for a call", "inc => { var o = { get m() { inc(); o.m(); return () => 0; } }; return () => o.m(); }"},
      {"getter read by a compound assignment",
       "inc => { var o = { get x() { inc(); o.x += 1; return 0; }, set x(v) { throw 0; } }; return () => { o.x += 1; }; }"},
      {"setter", "inc => { var o = { set x(v) { inc(); if (arguments.length !== 1 || this !== o) throw 0; o.x = v + 1; } }; "
                 "return () => { o.x = 0; }; }"},
      {"setter on a prototype", "inc => { class T { set v(x) { inc(); this.v = x + 1; } } var t = new T(); "
                                "return () => { t.v = 0; }; }"},
      {"setter whose value is used", "inc => { 'use strict'; var o = { set x(v) { inc(); v = (o.x = v + 1) + 1; } }; "
                                     "return () => { o.x = 0; }; }"},
      {"proxy get trap", "inc => { var p = new Proxy({}, { get(t, k, r) { inc(); if (r !== p || arguments.length !== 3) throw 0; "
                         "return p.x; } }); return () => p.x; }"},
      {"proxy get trap read for a call", "inc => { var p = new Proxy({}, { get() { inc(); p.m(); return () => 0; } }); "
                                         "return () => p.m(); }"},
      {"proxy set trap", "inc => { var p = new Proxy({}, { set(t, k, v, r) { inc(); if (r !== p || arguments.length !== 4) "
                         "throw 0; p.x = v + 1; return true; } }); return () => { p.x = 0; }; }"},
      {"proxy get trap of a handler's getter",
       "inc => { var h = { get get() { return function () { inc(); if (this !== h) throw 0; return p.x; }; } }, "
       "p = new Proxy({}, h); return () => p.x; }"},
      {"proxy get trap under a computed key",
       "inc => { var k = 'x', p = new Proxy({}, { get(t, key, r) { inc(); "
       "if (r !== p || key !== k || arguments.length !== 3) throw 0; return p[k]; } }); return () => p[k]; }"},
      {"proxy get trap under an index", "inc => { var p = new Proxy([], { get(t, i) { inc(); if (i !== '7') throw 0; "
                                        "return p[7]; } }); return () => p[7]; }"},
      {"proxy get trap under a symbol", "inc => { var s = Symbol('s'), p = new Proxy({}, { get(t, k) { inc(); "
                                        "if (k !== s) throw 0; return p[s]; } }); return () => p[s]; }"},
      {"store of proxies made at each level", "inc => { function wrap(d) { return new Proxy({ d }, { get(t, k) { inc(); "
                                              "return wrap(t.d + 1)[k]; } }); } var k = 'v'; return () => wrap(0)[k]; }"},
      {"proxy get trap through a proxy without one",
       "inc => { var k = 'x', q = new Proxy({}, { get(t, key, r) { inc(); "
       "if (r !== p || key !== k || this === p || arguments.length !== 3) throw 0; return p[k]; } }), "
       "p = new Proxy(q, {}); return () => p[k]; }"},
      {"proxy get trap through two proxies without one, named",
       "inc => { var p = new Proxy(new Proxy(new Proxy({}, { get(t, key, r) { 'use strict'; inc(); "
       "if (r !== p || key !== 'v') throw 0; return p.v; } }), {}), {}); return () => p.v; }"},
      {"proxy get trap through a proxy without one, for a call",
       "inc => { var k = 'm', p = new Proxy(new Proxy({}, { get(t, key) { inc(); "
       "return function () { if (this !== p) throw 0; return p[k](); }; } }), {}); return () => p[k](); }"},
      {"layered store of proxies made at each level",
       "inc => { function wrap(d) { return new Proxy(new Proxy({ d }, { get(t, k) { inc(); "
       "return wrap(t.d + 1)[k]; } }), {}); } var k = 'v'; return () => wrap(0)[k]; }"},
      {"getter under a computed key", "inc => { var k = 'x', o = { get x() { inc(); if (this !== o) throw 0; "
                                      "return o[k]; } }; return () => o[k]; }"},
      {"getter on a prototype under a computed key",
       "inc => { var k = 'size'; class T { constructor(n) { this.n = n; } get size() { inc(); "
       "return new T(this.n + 1)[k] + 1; } } return () => new T(0)[k]; }"},
      {"getter under an index", "inc => { var o = {}; Object.defineProperty(o, 3, { get() { inc(); return o[3]; } }); "
                                "return () => o[3]; }"},
      {"proxy get trap under a computed key read for a call",
       "inc => { var k = 'm', p = new Proxy({}, { get(t, key, r) { inc(); if (r !== p || key !== k) throw 0; p[k](); "
       "return () => 0; } }); return () => p[k](); }"},
      {"getter under a computed key read for a call",
       "inc => { var k = 'm', o = { get m() { inc(); o[k](1); return () => 0; } }; return () => o[k](); }"},
      {"proxy set trap under a computed key",
       "inc => { var k = 'x', p = new Proxy({}, { set(t, key, v, r) { inc(); "
       "if (r !== p || key !== k || arguments.length !== 4) throw 0; p[k] = v + 1; return true; } }); "
       "return () => { p[k] = 0; }; }"},
      {"proxy set trap under an index", "inc => { var p = new Proxy([], { set(t, i, v) { inc(); if (i !== '7') throw 0; "
                                        "p[7] = v; return 1; } }); return () => { p[7] = 0; }; }"},
      {"proxy set trap under a symbol", "inc => { var s = Symbol('s'), p = new Proxy({}, { set(t, k, v) { 'use strict'; "
                                        "inc(); if (k !== s) throw 0; p[s] = v; return true; } }); "
                                        "return () => { p[s] = 0; }; }"},
      {"store of proxies written at each level",
       "inc => { function wrap(d) { return new Proxy({ d }, { set(t, k, v) { inc(); wrap(t.d + 1)[k] = v; "
       "t[k] = v; return true; } }); } var k = 'v'; return () => { wrap(0)[k] = 1; }; }"},
      {"setter under a computed key", "inc => { var k = 'x', o = { set x(v) { inc(); "
                                      "if (this !== o || arguments.length !== 1) throw 0; o[k] = v + 1; } }; "
                                      "return () => { o[k] = 0; }; }"},
      {"setter on a prototype under an index",
       "inc => { var o = Object.create(Object.defineProperty({}, 3, { set(v) { inc(); o[3] = v; } })); "
       "return () => { o[3] = 0; }; }"},
      {"setter whose value is used under a computed key",
       "inc => { 'use strict'; var k = 'x', o = { set x(v) { inc(); v = (o[k] = v + 1) + 1; } }; "
       "return () => { o[k] = 0; }; }"},
      {"proxy has trap", "inc => { var k = 'x', p = new Proxy({}, { has(t, key) { inc(); "
                         "if (key !== k || arguments.length !== 2 || this === p) throw 0; return k in p; } }); "
                         "return () => k in p; }"},
      {"proxy has trap under an index", "inc => { var p = new Proxy([], { has(t, i) { inc(); if (i !== '7') throw 0; "
                                        "return (7 in p) ? 1 : 0; } }); return () => 7 in p; }"},
      {"proxy has trap under a symbol", "inc => { var s = Symbol('s'), p = new Proxy({}, { has(t, k) { 'use strict'; "
                                        "inc(); if (k !== s) throw 0; return !(s in p); } }); return () => s in p; }"},
      {"proxy has trap through proxies without it",
       "inc => { var k = 'v', p = new Proxy(new Proxy(new Proxy({}, { has() { inc(); return k in p; } }), {}), {}); "
       "return () => k in p; }"},
      {"sandbox of proxies made at each level",
       "inc => { function scope(d) { return new Proxy({ d }, { has(t, k) { inc(); return k in scope(t.d + 1) || k in t; } }); } "
       "return () => 'x' in scope(0); }"},
      {"proxy deleteProperty trap", "inc => { var k = 'x', p = new Proxy({}, { deleteProperty(t, key) { inc(); "
                                    "if (key !== k || arguments.length !== 2 || this === p) throw 0; return delete p[k]; } }); "
                                    "return () => delete p[k]; }"},
      {"proxy deleteProperty trap under an index in strict code",
       "inc => { 'use strict'; var p = new Proxy([], { deleteProperty(t, i) { inc(); if (i !== '7') throw 0; "
       "return delete p[7]; } }); return () => delete p[7]; }"},
      {"proxy deleteProperty trap under a symbol through proxies without it",
       "inc => { var s = Symbol('s'), p = new Proxy(new Proxy(new Proxy({}, { deleteProperty(t, k) { inc(); "
       "if (k !== s) throw 0; return !delete p[s]; } }), {}), {}); return () => delete p[s]; }"},
      {"store of proxies deleted from at each level",
       "inc => { function wrap(d) { return new Proxy({ d }, { deleteProperty(t, k) { inc(); return delete wrap(t.d + 1)[k] "
       "&& delete t[k]; } }); } var k = 'v'; return () => delete wrap(0)[k]; }"},
      {"proxy construct trap", "inc => { var P = new Proxy(function () {}, { construct(t, a, nt) { inc(); "
                               "if (nt !== P || a.length !== 1 || this === P || arguments.length !== 3) throw 0; "
                               "return new P(a[0] + 1); } }); return () => new P(0); }"},
      {"construct trap of a proxy made at each level",
       "inc => { var make = d => new Proxy(function () {}, { construct(t, a) { 'use strict'; inc(); "
       "return { d, c: new (make(d + 1))() }; } }); return () => new (make(0))(); }"},
      {"construct trap through proxies without it",
       "inc => { var P = new Proxy(new Proxy(new Proxy(function () {}, { construct(t, a, nt) { inc(); "
       "if (nt !== P) throw 0; return new P(); } }), {}), {}); return () => new P(); }"},
      {"class constructed through a proxy without the trap",
       "inc => { class C { constructor(n) { inc(); if (new.target !== P || !(this instanceof C)) throw 0; "
       "this.c = new P(n + 1); } } var P = new Proxy(C, {}); return () => new P(0); }"},
  };
  expect_depth_doubles_with_budget(cases, 1200);
}

// Recursion through the ownKeys, getOwnPropertyDescriptor and
// defineProperty traps of proxies (stores of proxies listing, copying or
// defining into the stores below, through every built-in that lists keys)
// and through apply traps forwarding by Reflect.apply ends in the overflow
// error at the same depth each time, twice as deep with twice the budget,
// and deeper than when each level held the frames of the general key
// listing and of the checks of the trap's answer (at most 397 levels in
// 512 KiB for the first table, 329 and 444 for the second).
TEST(QuickJs, RecursionThroughKeyAndDescriptorTrapsGoesDeepWithinTheStackBudget) {
  const RecursionCase listings[] = {
      {"ownKeys by Reflect.ownKeys", "inc => { var p = new Proxy({}, { ownKeys(t) { inc(); "
                                     "if (arguments.length !== 1 || this === p) throw 0; return Reflect.ownKeys(p); } }); "
                                     "return () => Reflect.ownKeys(p); }"},
      {"Object.keys of stores of proxies",
       "inc => { var wrap = n => new Proxy({ a: n }, { ownKeys(t) { inc(); Object.keys(wrap(n + 1)); "
       "return Reflect.ownKeys(t); } }); return () => Object.keys(wrap(0)); }"},
      {"getOwnPropertyDescriptor by Object.keys",
       "inc => { var wrap = n => new Proxy({ a: n }, { getOwnPropertyDescriptor(t, k) { inc(); "
       "if (k !== 'a') throw 0; Object.keys(wrap(n + 1)); return Reflect.getOwnPropertyDescriptor(t, k); } }); "
       "return () => Object.keys(wrap(0)); }"},
      {"getOwnPropertyDescriptor by itself",
       "inc => { var s = Symbol('s'), p = new Proxy({}, { getOwnPropertyDescriptor(t, k) { inc(); if (k !== s) throw 0; "
       "return Object.getOwnPropertyDescriptor(p, k); } }); return () => Object.getOwnPropertyDescriptor(p, s); }"},
      {"for-in of stores of proxies",
       "inc => { var wrap = n => new Proxy({ a: n }, { ownKeys(t) { inc(); for (var k in wrap(n + 1)); "
       "return Reflect.ownKeys(t); } }); return () => { for (var k in wrap(0)); }; }"},
      {"spread of stores of proxies",
       "inc => { var wrap = n => new Proxy({ a: n }, { ownKeys(t) { inc(); ({ ...wrap(n + 1) }); "
       "return Reflect.ownKeys(t); } }); return () => ({ ...wrap(0) }); }"},
      {"getOwnPropertyNames through a proxy without the trap",
       "inc => { var p = new Proxy(new Proxy({}, { ownKeys() { inc(); Object.getOwnPropertyNames(p); return []; } }), {}); "
       "return () => Object.getOwnPropertyNames(p); }"},
  };
  expect_depth_doubles_with_budget(listings, 420);
  const RecursionCase definitions[] = {
      {"Object.assign of stores of proxies",
       "inc => { var wrap = n => new Proxy({ a: n }, { ownKeys(t) { inc(); Object.assign({}, wrap(n + 1)); "
       "return Reflect.ownKeys(t); } }); return () => Object.assign({}, wrap(0)); }"},
      {"defineProperty by Object.defineProperty",
       "inc => { var p = new Proxy({}, { defineProperty(t, k, d) { inc(); if (k !== 'x' || d.value !== 1 || this === p) throw 0; "
       "Object.defineProperty(p, k, d); return true; } }); "
       "return () => Object.defineProperty(p, 'x', { value: 1, configurable: true }); }"},
      {"defineProperty by Reflect.defineProperty",
       "inc => { var p = new Proxy({}, { defineProperty(t, k, d) { inc(); return Reflect.defineProperty(p, k, d); } }); "
       "return () => Reflect.defineProperty(p, 'x', { get() {}, configurable: true }); }"},
      {"apply trap forwarding by Reflect.apply",
       "inc => { function f(a) { inc(); return p(a + 1); } "
       "var p = new Proxy(f, { apply(t, th, a) { return Reflect.apply(t, th, a); } }); return () => p(0); }"},
  };
  expect_depth_doubles_with_budget(definitions, 345);
}

// Seeded proxies whose ownKeys traps answer lists of seeded keys (strings,
// indexes, symbols, duplicates, non-keys, keys the target cannot lose or
// does not have, of targets that are not extensible), whose
// getOwnPropertyDescriptor traps answer seeded descriptors or none, log
// their calls, throw, revoke their proxy, or are missing, over targets
// that are proxies again: Object.keys, values, entries,
// getOwnPropertyNames and getOwnPropertySymbols, Object.assign and spread
// of them give the same keys, values, trap calls and errors as the same
// listing composed in script of Reflect.ownKeys,
// Reflect.getOwnPropertyDescriptor and reads.
TEST(QuickJs, KeyListingsOfProxiesGiveWhatTheirTrapsComposeTo) {
  Engine e;
  for (int seed = 1; seed <= 3; ++seed) {
    const std::string src = std::string(kRecursionSetup) + "var r = rng(" + std::to_string(seed) + R"();
var log = [], pick = a => a[r() * a.length | 0], s1 = Symbol('s1'), s2 = Symbol.for('s2');
var pool = ['a', 'b', '1', '0', 'length', s1, s2, 'z'];
var name = k => typeof k === 'symbol' ? String(k) : JSON.stringify(k);
var target = () => { var t = {}, n = r() * 5 | 0;
  for (var i = 0, k; i < n; i++) if (!Object.hasOwn(t, k = pick(pool)))
    Object.defineProperty(t, k, { value: i, enumerable: r() < 0.7, configurable: r() < 0.8, writable: true });
  if (r() < 0.15) Object.preventExtensions(t); return t; };
var keysOf = t => { var out = Reflect.ownKeys(t).slice(), c = r();
  if (c < 0.2) out.push(pick(pool)); else if (c < 0.3) out.reverse(); else if (c < 0.35) out.push(pick([1, {}, null]));
  else if (c < 0.45) out = out.filter(() => r() < 0.5); else if (c < 0.6) out.push(pick(pool), pick(pool));
  return out; };
var descOf = (t, k) => { var c = r(), d = Reflect.getOwnPropertyDescriptor(t, k);
  if (c < 0.5) return d; if (c < 0.6) return undefined;
  if (c < 0.8) return { value: 'v' + name(k), enumerable: r() < 0.5, configurable: true, writable: true };
  if (c < 0.85) return 7; return d && { ...d, enumerable: !d.enumerable }; };
var make = depth => { var t = target(), h = {}, c = r(), rv;
  if (depth > 0 && r() < 0.3) t = make(depth - 1);
  if (c < 0.8) h.ownKeys = function (tt) { log.push('ownKeys'); if (r() < 0.05) throw new RangeError('keys');
    if (rv && r() < 0.03) rv.revoke(); return keysOf(tt); };
  if (r() < 0.7) h.getOwnPropertyDescriptor = function (tt, k) { log.push('gopd ' + name(k));
    if (r() < 0.04) throw new TypeError('gopd'); return descOf(tt, k); };
  if (r() < 0.5) h.get = function (tt, k, rc) { log.push('get ' + name(k)); return Reflect.get(tt, k, rc); };
  if (r() < 0.1) { rv = Proxy.revocable(t, h); return rv.proxy; }
  return new Proxy(t, h); };
var run = f => { var at = log.length; try { var v = f(); } catch (e) { v = 'threw ' + e.name + ': ' + e.message; }
  return JSON.stringify(v, (k, x) => typeof x === 'symbol' ? String(x) : x) + ' | ' + log.slice(at).join(','); };
var own = p => Reflect.ownKeys(p);
var enumerable = (p, k) => { var d = Reflect.getOwnPropertyDescriptor(p, k); return d !== undefined && d.enumerable; };
var each = (p, f) => { var out = []; own(p).forEach(k => { if (typeof k === 'string' && enumerable(p, k)) out.push(f(k)); });
  return out; };
var copied = (p, o) => Reflect.ownKeys(o).map(k => [name(k), o[k]]);
var models = {
  keys: [p => Object.keys(p), p => each(p, k => k)],
  values: [p => Object.values(p), p => each(p, k => p[k])],
  entries: [p => Object.entries(p), p => each(p, k => [k, p[k]])],
  names: [p => Object.getOwnPropertyNames(p), p => own(p).filter(k => typeof k === 'string')],
  symbols: [p => Object.getOwnPropertySymbols(p), p => own(p).filter(k => typeof k === 'symbol')],
  assign: [p => copied(p, Object.assign({}, p)),
           p => { var o = {}; own(p).forEach(k => { if (enumerable(p, k)) o[k] = p[k]; }); return copied(p, o); }],
  spread: [p => copied(p, { ...p }),
           p => { var o = {}; own(p).forEach(k => { if (enumerable(p, k)) o[k] = p[k]; }); return copied(p, o); }],
};
var bad = [], runs = 0;
for (var i = 0; i < 400; i++) {
  var which = pick(Object.keys(models)), s = (r() * 4294967296) >>> 0, depth = r() * 3 | 0, got = [];
  for (var side = 0; side < 2; side++) { r = rng(s); var p = make(depth); got.push(run(() => models[which][side](p))); }
  runs++;
  if (got[0] !== got[1] && bad.length < 3) bad.push(which + ': ' + got[0] + ' || model ' + got[1]);
  r = rng(s + 1);
}
bad.length ? bad.join('; ') : 'same ' + runs;
)";
    EXPECT_EQ(completion_text(e, src.c_str()), "same 400") << "seed " << seed;
  }
}

// Recursion through the callbacks of built-ins, conversions and proxy traps
// other than the get and set traps of named reads and writes, which take C frames at every
// level (or, for the conversions of operators and of String() and for the
// has traps of 'in', run in the caller's loop deep in the budget), also
// ends in the overflow error at
// the same depth each time, twice as deep with twice the budget.
TEST(QuickJs, RecursionThroughCallbacksOfBuiltInsStopsAtTheBudget) {
  const RecursionCase cases[] = {
      {"forEach", "inc => function f() { inc(); [0].forEach(f); }"},
      {"map of a this", "inc => { var o = { f() { inc(); [0].map(this.f, this); } }; return () => o.f(); }"},
      {"filter", "inc => function f() { inc(); return [1, 2].filter(f).length; }"},
      {"every and some", "inc => function f(x) { inc(); return x ? [0].every(f) : [1].some(f); }"},
      {"sort comparator", "inc => function f() { inc(); [2, 1].sort(f); return 0; }"},
      {"reduce", "inc => function f() { inc(); [0, 1].reduce(f); return 0; }"},
      {"findIndex and find", "inc => function f(x) { inc(); return x ? [0].findIndex(f) : [1].find(f); }"},
      {"typed array forEach", "inc => function f() { inc(); new Int8Array(1).forEach(f); }"},
      {"valueOf", "inc => { var o = { valueOf() { inc(); return +o; } }; return () => +o; }"},
      {"toString", "inc => { var o = { toString() { inc(); return String(o); } }; return () => String(o); }"},
      {"toString after a valueOf answering an object",
       "inc => { var o = { valueOf() { return {}; }, toString() { inc(); return `${o + 1}`; } }; return () => o + 1; }"},
      {"Symbol.toPrimitive", "inc => { var o = { [Symbol.toPrimitive](h) { inc(); if (h !== 'number') throw 0; return +o; } }; "
                             "return () => +o; }"},
      {"proxy has", "inc => { var p = new Proxy({}, { has() { inc(); return 'x' in p; } }); return () => 'x' in p; }"},
  };
  expect_depth_doubles_with_budget(cases, 300);
}

// Recursions through natives, past the first eighth of the budget where
// calls run in their caller's loop and near the top where they are C
// calls, leave no object behind once done: each level makes its accessor,
// conversion method, trap, callback or function afresh, so that one held
// too long (the callee of a frame, a trap's list of arguments, a method
// after its call) would stay counted.
TEST(QuickJs, RecursionsThroughNativesLeaveNoObjectBehind) {
  const char* const forms[] = {
      "+{ valueOf: () => f(n - 1) + 1 }",
      "Number(String({ toString: () => String(f(n - 1) + 1) }))",
      "Number(String({ toString: () => ({}), valueOf: () => String(f(n - 1) + 1) }, 2, 3, 4))",
      "+{ [Symbol.toPrimitive]: () => f(n - 1) + 1 }",
      "(0 + { valueOf: () => ({}), toString() { return f(n - 1) + 1; } })",
      "+`${{ toString: () => f(n - 1) + 1 }}`",
      "Number(String({ [Symbol.toPrimitive]: () => String(f(n - 1) + 1) }, 2))",
      "+`${{ [Symbol.toPrimitive]() { return f(n - 1) + 1; } }}`",
      "new (new Proxy(function () {}, { construct(t, a) { return { v: f(a[0] - 1) + 1 }; } }))(n).v",
      "(() => { var g, k = 'v'; delete new Proxy(new Proxy({}, { deleteProperty() { g = f(n - 1) + 1; return true; } }), {})[k];"
      " return g; })()",
      "new (new Proxy(new Proxy(class { constructor(m) { this.v = f(m - 1) + 1; } }, {}), {}))(n).v",
      "(() => { try { return new (new Proxy(function () {}, { construct() { return n % 5 ? { v: f(n - 1) + 1 } : 1; } }))().v; }"
      " catch (e) { return f(n - 1) + 1; } })()",
      "({ get v() { return f(n - 1) + 1; } }).v",
      "({ get m() { var v = f(n - 1) + 1; return () => v; } }).m()",
      "(() => { var o = { set v(x) { this.r = f(x - 1) + 1; } }; o.v = n; return o.r; })()",
      "(function () { return f(n - 1) + 1; }).call()",
      "(function (m) { return f(m) + 1; }).apply(null, [n - 1])",
      "new Proxy({}, { get: () => f(n - 1) + 1 }).v",
      "new Proxy({}, { get() { var v = f(n - 1) + 1; return () => v; } }).m()",
      "new Proxy(new Proxy({}, { get: () => f(n - 1) + 1 }), {}).v",
      "(() => { var k = 'm'; return new Proxy(new Proxy({}, { get() { var v = f(n - 1) + 1; return () => v; } }), {})[k](); })()",
      "(() => { var k = 'm'; return new Proxy({}, { get() { var v = f(n - 1) + 1; return () => v; } })[k](); })()",
      "(() => { var k = 'm'; return ({ get m() { var v = f(n - 1) + 1; return () => v; } })[k](); })()",
      "(() => { var g; new Proxy({}, { set(t, k, x) { g = f(x - 1) + 1; return true; } }).v = n; return g; })()",
      "(() => { var o = { set v(x) { this.r = f(x - 1) + 1; } }, k = 'v'; o[k] = n; return o.r; })()",
      "(() => { var g, k = 'v'; new Proxy({}, { set(t, key, x) { g = f(x - 1) + 1; return true; } })[k] = n; return g; })()",
      "(() => { var o = {}, k = '__proto__'; o[k] = { v: n }; return f(o.v - 1) + 1; })()",
      "(() => { var g; 'v' in new Proxy(new Proxy({}, { has(t, k) { g = f(n - 1) + 1; return k; } }), {}); return g; })()",
      "(() => { try { return new Proxy({}, { get() { if (n % 7 === 0) throw new Error('x'); return f(n - 1) + 1; } }).v; }"
      " catch (e) { return f(n - 1) + 1; } })()",
      "(() => { var s = 0; [n].forEach(x => { s = f(x - 1) + 1; }); return s; })()",
      "(() => { var s = 0; [2, 1].sort((a, b) => { s = f(n - 1) + 1; return a - b; }); return s; })()",
      "(() => { var s = 0; [n].forEach(function (x) { s = f(x - 1) + this.k; }, { k: 1 }); return s; })()",
      "[{ n }].map(function (o) { return f(o.n - 1) + this.k; }, { k: 1 })[0]",
      "[{ n }].filter(o => (o.r = f(o.n - 1) + 1))[0].r",
      "[{ n }].reduce((acc, o) => acc + f(o.n - 1), 1)",
      "(() => { var h = { r: 0 }; [{ n }].find(function (o) { this.r = f(o.n - 1) + 1; return true; }, h); return h.r; })()",
  };
  RecursionEngine e(512 << 10);
  for (const char* form : forms) {
    const std::string src = std::string("var f = n => n <= 0 ? 0 : (") + form +
                            "); var pad = (m, g) => m ? pad(m - 1, g) : g(); [f(60), pad(600, () => f(200))].join()";
    EXPECT_EQ(completion_text(e, src.c_str()), "60,200") << form;
    JS_RunGC(e.rt);
    JSMemoryUsage before{}, after{};
    JS_ComputeMemoryUsage(e.rt, &before);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(completion_text(e, src.c_str()), "60,200") << form;
    JS_RunGC(e.rt);
    JS_ComputeMemoryUsage(e.rt, &after);
    EXPECT_EQ(after.obj_count, before.obj_count) << form;
  }
}

// Seeded trees built by constructors that build their children (functions
// and classes, derived classes with fields and super calls, constructors
// returning objects, primitives or nothing, throwing at seeded nodes with
// the error caught higher up, new.target, arguments objects, bound and
// proxied constructors, Reflect.construct with another new target, a
// generator and an async function making nodes; in a last part of the
// seeds also construct traps logging their 'this', arguments and new
// target, answering primitives, throwing, read through a handler's getter
// and a handler that is a proxy, under proxies without the trap, of a
// class's parent, revoking their proxy, generators and natives, and a
// proxy of a function that is no constructor), under a plain recursion
// of seeded depth: the same trees, errors and stacks in 512 KiB, where
// they run in their callers' loops, as in 32 MiB, where every call is a C
// call.
TEST(QuickJs, DeepConstructorsBuildWhatShallowOnesBuild) {
  on_thread_of_stack(size_t(48) << 20, [] {
    const char* src = R"(
var build, r;
function Base(n, k) { this.n = n; this.t = typeof new.target + arguments.length;
  if (k === 1) return { wrapped: n, c: build(n - 1) }; if (k === 2) { this.c = build(n - 1); return 7; }
  if (k === 3) throw new RangeError('base ' + n); this.c = build(n - 1); }
class K { constructor(n, k) { this.n = n; this.a = arguments.length; if (k === 4) return [n, build(n - 1)];
  if (k === 5) throw new TypeError('class ' + n); this.c = build(n - 1); } }
class D extends K { constructor(n, k) { var early; try { this.x = 1; } catch (e) { early = e.name; }
  super(n, k); this.d = early + new.target.name; } }
class E extends D { f = this.n * 2; constructor(n, k) { super(n, k); this.e = this.f + n; } }
function Again(n, k) { if (!new.target) return new Again(n, k); this.m = n; this.c = build(n - 1); }
function* gen(n) { yield new K(n, 0); }
var seen = [], trapK = { construct(t, a, nt) { seen.push('c' + a.length + (nt === PK) + (this === trapK));
  if (a[0] % 7 === 3) return 5; if (a[0] % 7 === 5) throw new Error('trap ' + a[0]); return new t(...a); } };
var PK = new Proxy(K, trapK);
var PG = new Proxy(K, { get construct() { seen.push('g'); return (t, a, nt) => ({ g: build(a[0] - 1), nt: nt === PG }); } });
var layered = new Proxy(new Proxy(Base, { construct(t, a, nt) { 'use strict'; seen.push('l' + (nt === layered));
  return Reflect.construct(t, a, nt); } }), {});
var PH = new Proxy(function () {}, new Proxy({}, { get(t, k) { seen.push('h' + String(k));
  return k === 'construct' ? function (t, a) { return { h: build(a[0] - 1), a: arguments.length }; } : undefined; } }));
class Sub extends PK { constructor(n, k) { super(n, k); this.s = new.target === Sub; } }
var rev = Proxy.revocable(K, { construct(t, a) { rev.revoke(); inner.revoke(); return { r: build(a[0] - 1) }; } });
var inner = Proxy.revocable(K, {}), PR = new Proxy(inner.proxy, {}), dead = Proxy.revocable(new Proxy(K, { construct() { return { alive: 1 }; } }), {});
dead.revoke();
var PY = new Proxy(K, { construct: function* (t, a) { yield build(a[0] - 1); } });
var PN = new Proxy(K, { construct: Reflect.construct }), PA = new Proxy(() => 0, {});
var caught = f => { try { return f(); } catch (e) { return e.message + '\n' + e.stack; } };
var PT = new Proxy(PK, new Proxy({}, { get(t, k) { seen.push('t' + String(k)); } }));
var proxied = [
  (n, k) => new PK(n, k), (n, k) => new PG(n, k), (n, k) => new layered(n, k), (n, k) => new PH(n, k),
  (n, k) => new Sub(n, k), (n, k) => caught(() => new rev.proxy(n, k)), (n, k) => new PY(n, k).next().value,
  (n, k) => new PN(n, k), (n, k) => caught(() => new PA(n, k)), (n, k) => new (new Proxy(E, {}))(n, k),
  (n, k) => new PT(n, k), (n, k) => caught(() => new PR(n, k)),
  (n, k) => caught(() => new (new Proxy(dead.proxy, {}))(n, k)), (n, k) => [n, new PK(n, k), k],
];
var kinds = [
  (n, k) => new Base(n, k), (n, k) => new K(n, k), (n, k) => new D(n, k), (n, k) => new E(n, k),
  (n, k) => Again(n, k), (n, k) => new (Base.bind(null, n))(k), (n, k) => new (new Proxy(K, {}))(n, k),
  (n, k) => Reflect.construct(K, [n, k], E), (n, k) => gen(n).next().value,
  (n, k) => { var v; (async () => { v = new D(n, k); })(); return v; },
];
var made = kinds;
build = n => { if (n <= 0) return null; var kind = r() * made.length | 0, k = r() < 0.3 ? r() * 6 | 0 : 0;
  if (r() < 0.2) { try { return made[kind](n, k); } catch (e) { return e.name + ': ' + e.message + '\n' + e.stack; } }
  return made[kind](n, k); };
function pad(m, f) { return m ? pad(m - 1, f) : f(); }
var out = [];
for (var seed = 1; seed <= 90; seed++) { r = rng(seed);
  made = seed > 60 ? kinds.concat(proxied, proxied) : kinds;
  var depth = 5 + (r() * 40 | 0), m = 200 + (r() * 1500 | 0), kept = [];
  try { out.push(JSON.stringify(pad(m, () => { var t = []; for (var i = 0; i < 4; i++) t.push(build(depth)); return t; }))); }
  catch (e) { out.push('uncaught ' + e.name + ': ' + e.message + '\n' + e.stack); }
  out.push(seen.join(' ')); seen = []; }
out.join('\n');
)";
    const std::string deep = same_in_small_and_large_budget(src);
    EXPECT_EQ(deep.find("stack overflow"), std::string::npos);
    EXPECT_NE(deep.find("RangeError: base"), std::string::npos);
    EXPECT_NE(deep.find("TypeError: class"), std::string::npos);
    for (const char* want : {"c2truetrue", "c2falsetrue", "Error: trap", "not an object", "revoked proxy", "not a constructor",
                             "ltrue", "hconstruct", "tconstruct", "\"nt\":true", "\"s\":true", "\"a\":3"})
      EXPECT_NE(deep.find(want), std::string::npos) << want;
  });
}

// Seeded recursions through Function.prototype.call and apply, Reflect.apply
// (of arrays, arguments objects, array-likes, typed arrays, proxies whose
// traps log, lists whose reads throw) bound functions (called plainly and as
// methods), getters (own, on prototypes, on String.prototype read on a
// string, strict and sloppy, deleting and redefining their property,
// throwing, read for a call or a compound assignment), setters (own, on
// prototypes and on Number.prototype written on a number, strict and
// sloppy, deleting their property, throwing, changing their argument,
// their value used), calls through call without arguments and proxies'
// get traps (logging their 'this' and arguments, strict, throwing, whose
// answer breaks the target's invariants, read through a getter of the
// handler, missing, native, revoking their proxy, generators, on a
// prototype, on a proxy's target, read for a call or a compound assignment)
// and set traps (logging, answering false
// in strict and sloppy code, breaking the target's invariants, missing,
// native, read through a handler's getter, throwing), mixed with plain and
// method calls, under a plain recursion of
// seeded depth: functions of every 'this' (sloppy and strict, primitives,
// null, objects), fewer and more arguments than declared, arguments objects
// mapped or not, calls in tail position, finally blocks, throws caught and
// rethrown at seeded levels, calls whose values are used in loops, and calls
// through call or bind that are not of plain functions (class constructors,
// which throw; bound arguments, bound bound functions, arrows, generators,
// async functions, proxies, natives, call of call) give the same values,
// errors and stacks in 512 KiB, where the calls run in their callers' loops,
// as in 32 MiB, where each is a C call.
TEST(QuickJs, DeepCallsThroughNativesGiveWhatShallowOnesGive) {
  on_thread_of_stack(size_t(48) << 20, [] {
    const char* src = R"(
var r, log = [];
function sloppy(n, a, b) { log.push(typeof this + (this === globalThis) + arguments.length);
  return step(n - 1) + (a === undefined ? 1 : 2); }
function strict(n) { 'use strict'; log.push(String(this) + arguments.length); arguments[0] = 0;
  return step(n - 1) + n; }
function mapped(n, a) { arguments[1] = 5; log.push(a); return step(n - 1) + a; }
function tail(n) { 'use strict'; return n > 0 ? step.call(undefined, n - 1) : -1; }
function fin(n) { try { return step.call(this, n - 1) + 1; } finally { log.push('f' + n); } }
function twice(i) { return this * 2 + i; }
function looped(n) { var s = 0; for (var i = 0; i < 40; i++) s = twice.call(s % 1000, i) + s % 7;
  for (var i = 0; i < 40; i++) s = twice.apply(s % 1000, [i]) + Reflect.apply(twice, s % 3, [i, 0]) + s % 7;
  return step(n - 1) + s; }
function thrower(n) { if (r() < 0.08) throw new RangeError('at ' + n); return step(n - 1); }
function catcher(n) { try { return step.call({}, n - 1); } catch (e) { log.push(e.message); if (r() < 0.4) throw e;
  return e.stack.split('\n').slice(0, 4).join('|'); } }
class K { constructor() {} }
var others = [
  n => K.call(null, n), n => ((...a) => step(n - 1)).call(1, n), n => step.bind(null).call(null, n - 1),
  n => (function* () { yield step(n - 1); }).call(null).next().value, n => { var v; (async function () { v = step(n - 1); }).call(n); return v; },
  n => new Proxy(step, {}).call(null, n - 1), n => Math.max.call(null, n, step(n - 1)), n => step.call.call(step, null, n - 1),
  n => K.apply(null, [n]), n => step.apply.call(step, null, [n - 1]), n => Reflect.apply(Math.max, null, [n, step(n - 1)]),
  n => step.apply(null), n => step.apply(null, null) + (n > 1 ? step(n - 2) : 0),
  n => K.bind(null)(n), n => step.bind(null, n - 1)(), n => step.bind(null).bind(null)(n - 1),
  n => ((...a) => step(n - 1)).bind(2)(n),
  n => ({ n, get v() { return step(this.n - 1) + arguments.length; } }).v,
  n => { var o = { n, get v() { delete o.v; Object.defineProperty(o, 'v', { value: 0 }); return step(this.n - 1) + o.v; } };
    return o.v; },
  n => Object.create(gproto, { n: { value: n } }).v, n => String(n).back,
  n => ({ get v() { if (r() < 0.3) throw new SyntaxError('getter ' + n); return step(n - 1); } }).v,
  n => ({ n, get m() { var v = step(this.n - 1) + arguments.length; return () => v; } }).m(),
  n => { var o = { k: n, get v() { log.push('get ' + this.k); return step(this.k - 1); }, set v(x) { this.k = x; } };
    o.v += 1; return o.k; },
  n => { var o = { n, set v(x) { log.push('set ' + x + arguments.length); this.got = step(x - 1); } };
    var w = (o.v = n); return o.got + w; },
  n => { var o = Object.create(sproto); o.v = n; return o.got; },
  n => { var o = Object.create(sproto, { v: { value: 0, writable: true } }); o.v = step(n - 1);
    return o.v + (o.got === undefined); },
  n => { var o = Object.create(Object.create(sproto, { v: { value: 1 } }));
    try { (function () { 'use strict'; o.v = n; })(); } catch (e) { log.push(e.name); } return step(n - 1) + o.v; },
  n => { var o = Object.create(new Proxy(sproto, { set(t, k, v, rv) { log.push("trap " + k); return Reflect.set(t, k, v, rv); } }));
    o.v = n; return o.got; },
  n => { var o = { set v(x) { delete o.v; o.v = step(x - 1); } }; o.v = n; return o.v; },
  n => { var o = { set v(x) { if (r() < 0.3) throw new SyntaxError('setter ' + n); this.k = step(x - 1); } };
    o.v = n; return o.k; },
  n => { var o = { set v(x) { x = step(x - 1); this.k = x + arguments[0]; } }; var w = (o.v = n); return o.k + w; },
  n => { var k = n; k.fwd = n; return fwd; },
  n => (function () { log.push(typeof this + arguments.length); return step(n - 1); }).call(),
  n => (function () { 'use strict'; log.push(String(this)); return step(n - 1); }).call(),
  n => { var v = (function () { return step(n - 1); }).call(); return v; },
  n => K.call(), n => (function* () { yield step(n - 1); }).call().next().value,
  n => new Proxy({ n }, { get(t, k, rv) { log.push('trap ' + String(k) + (rv === t) + (typeof this.get) + arguments.length);
    return k === 'v' ? step(t.n - 1) : Reflect.get(t, k, rv); } }).v,
  n => new Proxy({}, { get: () => { 'use strict'; if (r() < 0.3) throw new RangeError('trap ' + n); return step(n - 1); } }).v,
  n => new Proxy(Object.defineProperty({}, 'v', { value: 3 }), { get() { return step(n - 1); } }).v,
  n => new Proxy(Object.defineProperty({}, 'v', { get: undefined, set() {} }), { get() { return step(n - 1) ? undefined : 1; } }).v,
  n => new Proxy({}, { get get() { log.push('handler'); return function (t, k) { return step(n - 1) + k; }; } }).v,
  n => new Proxy({ get v() { log.push(typeof this); return step(n - 1); } }, {}).v,
  n => new Proxy({ get v() { return step(n - 1); } }, { get: Reflect.get }).v,
  n => { var rp = Proxy.revocable({}, { get() { rp.revoke(); return step(n - 1); } }); return rp.proxy.v; },
  n => new Proxy({}, { get: function* () { yield step(n - 1); } }).v.next().value,
  n => Object.create(new Proxy({}, { get() { return step(n - 1); } })).v,
  n => new Proxy(new Proxy({}, { get() { return step(n - 1); } }), {}).v,
  n => new Proxy({}, { get() { var v = step(n - 1); return { v }; } }).v.v,
  n => new Proxy({}, { get(t, k) { var v = step(n - 1); return function () { return v + k + (this === undefined); }; } }).m(),
  n => new Proxy(Object.defineProperty({}, 'm', { value: t3 }), { get() { step(n - 1); return r() < 0.5 ? () => 4 : t3; } }).m(),
  n => { var t = { v: n }, p = new Proxy(t, { get(t, k) { return step(t[k] - 1); }, set(t, k, v) { t[k] = v; return true; } });
    p.v += 1; return t.v; },
  n => { var t = {}, p = new Proxy(t, { set(t, k, v, rv) { log.push('strap ' + k + v + (rv === p) + (typeof this.set) + arguments.length);
    t.got = step(v - 1); return true; } }); var w = (p.v = n); return t.got + w; },
  n => { var p = new Proxy({}, { set(t, k, v) { t.k = step(v - 1); return r() < 0.5 ? 0 : 'yes'; } });
    try { (function () { 'use strict'; p.v = n; })(); } catch (e) { log.push(e.message); } p.w = n; return p.k; },
  n => { var t = Object.defineProperty({}, 'v', { value: 2 }), p = new Proxy(t, { set() { step(n - 1); return true; } });
    p.v = r() < 0.5 ? 2 : n; return n; },
  n => { var t = Object.defineProperty({}, 'v', { set: undefined }), p = new Proxy(t, { set() { step(n - 1); return 1; } });
    p.v = n; return n; },
  n => { var g; var p = new Proxy({ set v(x) { log.push(this === p); g = step(x - 1); } }, {}); p.v = n; return g; },
  n => { var g; var p = new Proxy({ set v(x) { g = step(x - 1); } }, { set: Reflect.set }); p.v = n; return g; },
  n => { var g; new Proxy({}, { get set() { log.push('shandler'); return (t, k, v) => { g = step(v - 1); return true; }; } }).v = n;
    return g; },
  n => { var g; new Proxy({}, { set() { if (r() < 0.3) throw new EvalError('strap ' + n); g = step(n - 1); return true; } }).v = n;
    return g; },
];
var t3 = () => 3, sproto = { set v(x) { 'use strict'; log.push(typeof this + x); this.got = step(x - 1); } }, fwd;
Object.defineProperty(Number.prototype, 'fwd', { set(x) { log.push(typeof this); fwd = step(x - 1); } });
var gproto = { get v() { 'use strict'; log.push(typeof this + this.n); return step(this.n - 1); } };
Object.defineProperty(String.prototype, 'back', { get() { log.push(typeof this); return step(Number(this) - 1); } });
function lists(n, k) { var a = [n, 1, 2].slice(0, k);
  switch (r() * 6 | 0) {
  case 0: return a;
  case 1: return (function () { return arguments; }).apply(null, a);
  case 2: { var o = { length: k }; a.forEach((v, i) => { o[i] = v; }); return o; }
  case 3: return Int32Array.from(a);
  case 4: return new Proxy(a, { get(t, p, rv) { log.push('get ' + String(p)); return Reflect.get(t, p, rv); } });
  default: { var o = { length: k }; a.forEach((v, i) => Object.defineProperty(o, i, { get() {
      if (r() < 0.05) throw new TypeError('read ' + i); return v; } })); return o; } } }
var fs = [sloppy, strict, mapped, tail, fin, looped, thrower, catcher];
var thises = [undefined, null, 0, 'str', true, { k: 1 }, [2], Symbol.iterator];
function step(n) { if (n <= 0) return new Error('bottom').stack.split('\n').length;
  var k = r(); if (k < 0.15) return step(n - 1) + 1;
  if (k < 0.4) return others[r() * others.length | 0](n);
  var f = fs[r() * fs.length | 0], t = thises[r() * thises.length | 0], c = r() * 6 | 0;
  if (r() < 0.2) { var b = f.bind(t); if (r() < 0.5) return b(n, 1); var v = { b }.b(n); return v; }
  if (c === 4) return f.apply(t, lists(n, 1 + (r() * 3 | 0)));
  if (c === 5) { var v = Reflect.apply(f, t, lists(n, 1 + (r() * 3 | 0))); return v; }
  return c === 0 ? f.call(t, n) : c === 1 ? f.call(t, n, 1) : c === 2 ? f.call(t, n, 1, 2, 3) : f.call(t, n, undefined); }
function pad(m, f) { return m ? pad(m - 1, f) : f(); }
var out = [];
for (var seed = 1; seed <= 80; seed++) { r = rng(seed); log = [];
  var depth = 5 + (r() * 60 | 0), m = 200 + (r() * 1200 | 0);
  try { out.push(String(pad(m, () => step(depth)))); } catch (e) { out.push(e.name + ': ' + e.message + '\n' + e.stack); }
  out.push(log.join()); }
out.join('\n');
)";
    const std::string deep = same_in_small_and_large_budget(src);
    EXPECT_EQ(deep.find("stack overflow"), std::string::npos);
    // calls passed on by call, apply and bound functions leave no frames
    EXPECT_EQ(deep.find("at call "), std::string::npos);
    EXPECT_EQ(deep.find("at apply "), std::string::npos);
    EXPECT_NE(deep.find("get length"), std::string::npos);
    EXPECT_NE(deep.find("TypeError: read"), std::string::npos);
    EXPECT_NE(deep.find("class constructors must be invoked"), std::string::npos);
    EXPECT_NE(deep.find("setter "), std::string::npos);
    EXPECT_NE(deep.find("set "), std::string::npos);
    EXPECT_NE(deep.find("trap vfalsefunction3"), std::string::npos);
    EXPECT_NE(deep.find("proxy: inconsistent get"), std::string::npos);
    EXPECT_NE(deep.find("strap v"), std::string::npos);
    EXPECT_NE(deep.find("proxy: cannot set property"), std::string::npos);
    EXPECT_NE(deep.find("proxy: inconsistent set"), std::string::npos);
    EXPECT_NE(deep.find("undefined"), std::string::npos);
  });
}

// Reads under computed keys (strings, indexes as numbers and as strings,
// symbols, 'length', objects converted to keys) of proxies whose get traps
// log their 'this' and arguments, are strict, throw, break the target's
// invariants, are read through a handler's getter, revoke their proxy,
// are generators or natives, are missing (a getter of the target seeing
// the proxy), sit on a prototype or on a proxy's target, and of getters
// under such keys (own, on prototypes, strict and sloppy, with
// parameters, throwing, deleting and redefining their property, on
// arrays), with data, strings and String objects, in generators and for
// calls, under a plain recursion of seeded depth: the same values, logs,
// errors and stacks in 512 KiB, where the traps and getters run in their
// callers' loops, as in 32 MiB, where each is a C call.
TEST(QuickJs, DeepComputedReadsGiveWhatShallowOnesGive) {
  on_thread_of_stack(size_t(48) << 20, [] {
    const char* src = R"(
var r, log = [];
var keys = ['v', 'w', 1, '2', Symbol.for('s'), 'length', -0, 'constructor'];
var reads = [
  (n, k) => new Proxy({}, { get(t, key, rv) { log.push('trap ' + String(key) + (rv === t) + (typeof this.get) + arguments.length);
    return step(n - 1); } })[k],
  (n, k) => new Proxy({}, { get(t, key) { 'use strict'; if (r() < 0.3) throw new RangeError('trap ' + n); return step(n - 1); } })[k],
  (n, k) => new Proxy(Object.defineProperty({}, k, { value: 3 }), { get() { return step(n - 1); } })[k],
  (n, k) => new Proxy(Object.defineProperty({}, k, { get: undefined, set() {} }), { get() { return step(n - 1) ? undefined : 1; } })[k],
  (n, k) => new Proxy(Object.defineProperty({}, k, { value: 3 }), { get(t, key) { key = 'other'; arguments[1] = 'x';
    return step(n - 1); } })[k],
  (n, k) => new Proxy({}, { get get() { log.push('handler'); return function (t, key) { return step(n - 1) + String(key); }; } })[k],
  (n, k) => { var rp = Proxy.revocable({}, { get() { rp.revoke(); return step(n - 1); } }); var v = rp.proxy[k];
    try { rp.proxy[k]; } catch (e) { log.push(e.message); } return v; },
  (n, k) => new Proxy({}, { get: function* () { yield step(n - 1); } })[k].next().value,
  (n, k) => new Proxy({}, { get: Reflect.get })[k] === undefined ? step(n - 1) : 0,
  (n, k) => { var t = {}, p = new Proxy(t, {});
    Object.defineProperty(t, k, { get() { log.push(this === p); return step(n - 1); } }); return p[k]; },
  (n, k) => Object.create(new Proxy({}, { get(t, key, rv) { log.push(typeof rv); return step(n - 1); } }))[k],
  (n, k) => new Proxy(new Proxy({}, { get() { return step(n - 1); } }), {})[k],
  (n, k) => new Proxy(new Proxy({}, { get() { return step(n - 1); } }), { get(t, key) { return t[key] + 1; } })[k],
  (n, k) => { var t = Object.defineProperty({}, k, { value: 3 }), p;
    var q = new Proxy(t, { get(tt, key, rv) { log.push('through ' + (tt === t) + (rv === p) + arguments.length);
      return r() < 0.5 ? 3 : step(n - 1); } });
    p = new Proxy(new Proxy(q, { getOwnPropertyDescriptor(tt, key) { log.push('gopd'); return Reflect.getOwnPropertyDescriptor(tt, key); } }), {});
    return p[k]; },
  (n, k) => { var t = Object.defineProperty({}, k, { value: 3 }), p;
    p = new Proxy(new Proxy(t, { get(tt, key) { key = 'other'; arguments[1] = 'x'; arguments[0] = {}; return step(n - 1); } }),
      { getOwnPropertyDescriptor() { log.push('outer gopd'); return undefined; } });
    return p.v + p[k]; },
  (n, k) => new Proxy(new Proxy({}, { get(t, key, rv) { log.push('named ' + String(key)); return step(n - 1); } }),
    new Proxy({}, { get(h, name) { log.push('handler read ' + String(name)); return undefined; } })).w,
  (n, k) => { var rp = Proxy.revocable(new Proxy({}, { get() { rp.revoke(); return step(n - 1); } }), {}),
    p = new Proxy(rp.proxy, {}); var v = p[k]; try { p[k]; } catch (e) { log.push('middle ' + e.message); } return v; },
  (n, k) => { var p = new Proxy(new Proxy({}, { get: function* () { yield step(n - 1); } }), {}); return p[k].next().value; },
  (n, k) => new Proxy(new Proxy({}, { get: Reflect.get }), {})[k] === undefined ? step(n - 1) : 0,
  (n, k) => { var t = {}, p = new Proxy(new Proxy(t, {}), {});
    Object.defineProperty(t, k, { get() { log.push('getter ' + (this === p)); return step(n - 1); } }); return p[k]; },
  (n, k) => { var p = new Proxy(new Proxy({}, { get(t, key, rv) { var v = step(n - 1);
    return function () { return v + (this === p); }; } }), {}); return p[k](); },
  (n, k) => { try { return new Proxy(new Proxy({}, { get() { throw new Error('through ' + n); } }), {})[k]; }
    catch (e) { return step(n - 1) + e.message + e.stack.split('\n').slice(0, 3).join('|'); } },
  (n, k) => new Proxy({}, { get(t, key) { return step(n - 1) + key; } })[{ toString() { log.push('key ' + n); return String(n); } }],
  (n, k) => { var o = {}; Object.defineProperty(o, k, { get() { 'use strict'; log.push(typeof this + arguments.length);
    return step(n - 1); } }); return o[k]; },
  (n, k) => { var o = Object.create(Object.defineProperty({}, k, { get() { if (r() < 0.3) throw new SyntaxError('getter ' + n);
    return step(n - 1) + (this === o); } })); return o[k]; },
  (n, k) => { var o = {}; Object.defineProperty(o, k, { get() { delete o[k]; o[k] = 5; return step(n - 1) + o[k]; },
    configurable: true }); return o[k]; },
  (n, k) => { var o = {}; Object.defineProperty(o, k, { get: function (a, b) { return step(n - 1) + String(a) + arguments.length; } });
    return o[k]; },
  (n, k) => { var a = [1, 2, 3]; Object.defineProperty(a, 1, { get() { return step(n - 1); } }); return a[1] + String(a[k]); },
  (n, k) => { var o = { [k]: n }; return step(o[k] - 1); },
  (n, k) => { var s = new String('ab'); return step(n - 1) + String(s[k]) + String('cd'[k]); },
  (n, k) => (function* () { yield new Proxy({}, { get() { return step(n - 1); } })[k]; })().next().value,
  (n, k) => new Proxy({}, { get(t, key) { var v = step(n - 1); return function () { return v + (this === undefined); }; } })[k](),
  (n, k) => { try { return new Proxy({}, { get() { throw new Error('deep ' + n); } })[k]; }
    catch (e) { return step(n - 1) + e.message + e.stack.split('\n').slice(0, 3).join('|'); } },
];
function step(n) { if (n <= 0) return new Error('bottom').stack.split('\n').length;
  if (r() < 0.15) return step(n - 1) + 1;
  return reads[r() * reads.length | 0](n, keys[r() * keys.length | 0]); }
function pad(m, f) { return m ? pad(m - 1, f) : f(); }
var out = [];
for (var seed = 1; seed <= 80; seed++) { r = rng(seed); log = [];
  var depth = 5 + (r() * 60 | 0), m = 200 + (r() * 1200 | 0);
  try { out.push(String(pad(m, () => step(depth)))); } catch (e) { out.push(e.name + ': ' + e.message + '\n' + e.stack); }
  out.push(log.join()); }
out.join('\n');
)";
    const std::string deep = same_in_small_and_large_budget(src);
    EXPECT_EQ(deep.find("stack overflow"), std::string::npos);
    for (const char* seen : {"trap vfalsefunction3", "trap 1false", "trap Symbol(s)", "proxy: inconsistent get", "revoked",
                             "handler", "key ", "RangeError: trap", "SyntaxError: getter", "undefined0", "deep ",
                             "through truetrue3", "handler read get", "named w", "middle ", "getter true",
                             "through "})
      EXPECT_NE(deep.find(seen), std::string::npos) << seen;
  });
}

// Seeded writes under computed keys (names, indexes as numbers and
// strings, symbols, 'length', -0, objects converted to keys) to proxies
// whose set traps log their 'this', arguments and receiver, are strict,
// throw, answer false (in strict and sloppy code), break the target's
// invariants (also after assigning their key parameter and
// arguments[1]), are read through a handler's getter, revoke their
// proxy, are generators or natives, are missing (a setter of the target
// seeing the proxy), sit on a prototype or on a proxy's target, and to
// setters under such keys (own, on prototypes, strict and sloppy, with
// parameters, throwing, deleting and redefining their property, on
// arrays, their value used), with data and frozen objects, in generators,
// under a plain recursion of seeded depth: the same values, logs, errors
// and stacks in 512 KiB, where the traps and setters run in their
// callers' loops, as in 32 MiB, where each is a C call.
TEST(QuickJs, DeepComputedWritesGiveWhatShallowOnesGive) {
  on_thread_of_stack(size_t(48) << 20, [] {
    const char* src = R"(
var r, log = [];
var keys = ['v', 'w', 1, '2', Symbol.for('s'), 'length', -0, 'constructor'];
var writes = [
  (n, k) => { var got, p = new Proxy({}, { set(t, key, v, rv) {
    log.push('trap ' + String(key) + v + (rv === p) + (typeof this.set) + arguments.length); got = step(v - 1); return true; } });
    p[k] = n; return got; },
  (n, k) => { var got; new Proxy({}, { set(t, key, v) { 'use strict'; if (r() < 0.3) throw new RangeError('trap ' + n);
    got = step(n - 1); return true; } })[k] = n; return got; },
  (n, k) => { var got, p = new Proxy({}, { set() { got = step(n - 1); return r() < 0.5 ? 0 : ''; } });
    p[k] = n; log.push('sloppy false'); return got; },
  (n, k) => { 'use strict'; var got; new Proxy({}, { set() { got = step(n - 1); return false; } })[k] = n; return got; },
  (n, k) => { var got; new Proxy(Object.defineProperty({}, k, { value: 3 }), { set(t, key, v) { got = step(n - 1);
    return true; } })[k] = r() < 0.5 ? 3 : n; return got; },
  (n, k) => { var got; new Proxy(Object.defineProperty({}, k, { value: 3 }), { set(t, key, v) { key = 'other';
    arguments[1] = 'x'; got = step(n - 1); return true; } })[k] = 4; return got; },
  (n, k) => { var got; new Proxy(Object.defineProperty({}, k, { get() {} }), { set() { got = step(n - 1); return 1; } })[k] = n;
    return got; },
  (n, k) => { var got; new Proxy({}, { get set() { log.push('handler'); return function (t, key, v) { got = step(n - 1) +
    String(key); return true; }; } })[k] = n; return got; },
  (n, k) => { var got, rp = Proxy.revocable({}, { set() { rp.revoke(); got = step(n - 1); return true; } }); rp.proxy[k] = n;
    try { rp.proxy[k] = n; } catch (e) { log.push(e.message); } return got; },
  (n, k) => { var p = new Proxy({}, { set: function* () { log.push('never'); } }); p[k] = n; return step(n - 1); },
  (n, k) => { var t = {}, p = new Proxy(t, { set: Reflect.set }); p[k] = n; return step(n - 1) + String(t[k]); },
  (n, k) => { var got, t = {}, p = new Proxy(t, {});
    Object.defineProperty(t, k, { set(v) { log.push(this === p); got = step(v - 1); } }); p[k] = n; return got; },
  (n, k) => { var got, o = Object.create(new Proxy({}, { set(t, key, v, rv) { log.push(rv === o); got = step(n - 1); return true; } }));
    o[k] = n; return got; },
  (n, k) => { var got; new Proxy(new Proxy({}, { set() { got = step(n - 1); return true; } }), {})[k] = n; return got; },
  (n, k) => { var got; new Proxy({}, { set(t, key, v) { got = step(n - 1) + key; return true; } })[{ toString() {
    log.push('key ' + n); return String(n); } }] = n; return got; },
  (n, k) => { var got, o = {}; Object.defineProperty(o, k, { set(v) { 'use strict'; log.push(typeof this + arguments.length);
    got = step(v - 1); } }); o[k] = n; return got; },
  (n, k) => { var got, o = Object.create(Object.defineProperty({}, k, { set(v) { if (r() < 0.3) throw new SyntaxError('setter ' + n);
    got = step(n - 1) + (this === o); } })); o[k] = n; return got; },
  (n, k) => { var got, o = {}; Object.defineProperty(o, k, { set(v) { delete o[k]; o[k] = 5; got = step(n - 1) + o[k]; },
    configurable: true }); o[k] = n; return got; },
  (n, k) => { var got, o = {}; Object.defineProperty(o, k, { set: function (a, b) { got = step(n - 1) + String(b) + arguments.length; } });
    o[k] = n; return got; },
  (n, k) => { var got, a = [1, 2, 3]; Object.defineProperty(a, 1, { set(v) { got = step(v - 1); } }); a[1] = n; a[k] = 7;
    return got + String(a[k]); },
  (n, k) => { 'use strict'; var got, o = { set [k](v) { got = step(v - 1); } }; var w = (o[k] = n); return got + w; },
  (n, k) => { var o = Object.freeze({ [k]: 1 }); try { (() => { 'use strict'; o[k] = n; })(); } catch (e) { log.push(e.name); }
    o[k] = n; return step(n - 1) + o[k]; },
  (n, k) => { var o = {}; o[k] = n; return step(o[k] - 1); },
  (n, k) => { var got; (function* () { yield new Proxy({}, { set() { got = step(n - 1); return true; } })[k] = n; })().next();
    return got; },
  (n, k) => { try { new Proxy({}, { set() { throw new Error('deep ' + n); } })[k] = n; }
    catch (e) { log.push(e.message + e.stack.split('\n').slice(0, 3).join('|')); return step(n - 1); } },
];
function step(n) { if (n <= 0) return new Error('bottom').stack.split('\n').length;
  if (r() < 0.15) return step(n - 1) + 1;
  return writes[r() * writes.length | 0](n, keys[r() * keys.length | 0]); }
function pad(m, f) { return m ? pad(m - 1, f) : f(); }
var out = [];
for (var seed = 1; seed <= 80; seed++) { r = rng(seed); log = [];
  var depth = 5 + (r() * 60 | 0), m = 200 + (r() * 1200 | 0);
  try { out.push(String(pad(m, () => step(depth)))); } catch (e) { out.push(e.name + ': ' + e.message + '\n' + e.stack); }
  out.push(log.join()); }
out.join('\n');
)";
    const std::string deep = same_in_small_and_large_budget(src);
    EXPECT_EQ(deep.find("stack overflow"), std::string::npos);
    for (const char* seen : {"trap v", "truefunction4", "trap 1", "trap Symbol(s)", "proxy: inconsistent set",
                             "proxy: cannot set property", "sloppy false", "revoked", "handler", "key ",
                             "RangeError: trap", "SyntaxError: setter", "undefined1", "deep ", "TypeError"})
      EXPECT_NE(deep.find(seen), std::string::npos) << seen;
  });
}

// Seeded tests of keys (names, indexes as numbers and strings, symbols,
// 'length', -0, objects converted to keys) in proxies whose has traps log
// their 'this' and arguments, are strict, throw, answer values of every
// kind, deny properties the target cannot hide (non-configurable, or on a
// target that is not extensible; also after assigning their parameters and
// arguments[0] and [1]), are read through a handler's getter, revoke their
// proxy, are generators or natives, are missing (on one proxy or on
// several over one another, down to a target with the key or a trap),
// sit on a prototype or on a proxy's target, and of 'in' of primitives,
// in generators, and in a last part of the seeds deletions from proxies
// whose deleteProperty traps do the same (false answers in strict code,
// deleting what the target cannot lose), under a plain recursion of
// seeded depth: the same
// values, logs, errors and stacks in 512 KiB, where the traps run in
// their callers' loops, as in 32 MiB, where each is a C call.
TEST(QuickJs, DeepHasTestsGiveWhatShallowOnesGive) {
  on_thread_of_stack(size_t(48) << 20, [] {
    const char* src = R"(
var r, log = [];
var keys = ['v', 'w', 1, '2', Symbol.for('s'), 'length', -0, 'constructor'];
var answers = [0, 1, '', 'a', null, undefined, {}, Symbol('a'), 0n, 2n, NaN];
var tests = [
  (n, k) => { var got, p = new Proxy({}, { has(t, key) { log.push('trap ' + String(key) + (typeof this.has) + arguments.length);
    got = step(n - 1); return answers[r() * answers.length | 0]; } }); return String(k in p) + got; },
  (n, k) => { var got; var b = k in new Proxy({}, { has(t, key) { 'use strict'; if (r() < 0.3) throw new RangeError('trap ' + n);
    got = step(n - 1); return true; } }); return got + b; },
  (n, k) => { var got, t = Object.defineProperty({}, k, { value: 3, configurable: r() < 0.5 });
    var b = k in new Proxy(t, { has() { got = step(n - 1); return false; } }); return got + b; },
  (n, k) => { var got, t = Object.preventExtensions(Object.defineProperty({}, k, { value: 3, configurable: true }));
    var b = k in new Proxy(r() < 0.5 ? t : {}, { has(t1, key) { got = step(n - 1); return 0; } }); return got + b; },
  (n, k) => { var got, t = Object.defineProperty({}, k, { value: 3 });
    var b = k in new Proxy(t, { has(t1, key) { t1 = {}; key = 'other'; arguments[0] = {}; arguments[1] = 'x'; got = step(n - 1);
      return false; } }); return got + b; },
  (n, k) => { var got, b = k in new Proxy({}, { get has() { log.push('handler'); return function (t, key) { got = step(n - 1) +
    String(key); return this === undefined; }; } }); return got + b; },
  (n, k) => { var got, rp = Proxy.revocable({}, { has() { rp.revoke(); got = step(n - 1); return true; } }); var b = k in rp.proxy;
    try { k in rp.proxy; } catch (e) { log.push(e.message); } return got + b; },
  (n, k) => { var b = k in new Proxy({}, { has: function* () { log.push('never'); } }); return step(n - 1) + b; },
  (n, k) => { var b = k in new Proxy({ [k]: 1 }, { has: Reflect.has }); return step(n - 1) + b; },
  (n, k) => { var b = k in new Proxy(r() < 0.5 ? { [k]: 1 } : {}, {}); return step(n - 1) + b; },
  (n, k) => { var got, inner = new Proxy({}, { has(t, key) { log.push('inner ' + (this === h)); got = step(n - 1); return key; } }),
    h = {}, p = new Proxy(new Proxy(inner, {}), h); var b = k in p; return got + b; },
  (n, k) => { var got, rp = Proxy.revocable({}, { has() { rp.revoke(); got = step(n - 1); return 1; } });
    var p = new Proxy(rp.proxy, {}), b = k in p; try { k in p; } catch (e) { log.push('outer ' + e.message); } return got + b; },
  (n, k) => { var got, p = new Proxy(new Proxy({}, { has() { got = step(n - 1); return false; } }), { has(t, key) { return key in t; } });
    return got + (k in p); },
  (n, k) => { var got, o = Object.create(new Proxy({}, { has(t, key) { got = step(n - 1); return true; } })); return got + (k in o); },
  (n, k) => { var got, b = { toString() { log.push('key ' + n); return String(n); } } in new Proxy({}, { has(t, key) {
    got = step(n - 1) + key; return true; } }); return got + b; },
  (n, k) => { try { return k in (r() < 0.5 ? 'str' : 5); } catch (e) { log.push(e.message); return step(n - 1); } },
  (n, k) => { var got, g = (function* () { yield k in new Proxy({}, { has() { got = step(n - 1); return true; } }); })();
    return got + g.next().value; },
  (n, k) => { try { return k in new Proxy({}, { has() { throw new Error('deep ' + n); } }); }
    catch (e) { log.push(e.message + e.stack.split('\n').slice(0, 3).join('|')); return step(n - 1); } },
];
// deletions through deleteProperty traps, for the last part of the seeds
var deletes = [
  (n, k) => { var got, p = new Proxy({}, { deleteProperty(t, key) { log.push('del ' + String(key) + (typeof this.deleteProperty) +
    arguments.length); got = step(n - 1); return answers[r() * answers.length | 0]; } }); return String(delete p[k]) + got; },
  (n, k) => { var got, p = new Proxy({}, { deleteProperty(t, key) { 'use strict'; if (r() < 0.3) throw new RangeError('del ' + n);
    got = step(n - 1); return r() < 0.5; } });
    try { return got + (function () { 'use strict'; return delete p[k]; })(); }
    catch (e) { log.push(e.name + ': ' + e.message); return got; } },
  (n, k) => { var got, t = Object.defineProperty({}, k, { value: 3, configurable: r() < 0.5 });
    var b = delete new Proxy(t, { deleteProperty() { got = step(n - 1); return true; } })[k]; return got + b; },
  (n, k) => { var got, t = Object.preventExtensions(Object.defineProperty({}, k, { value: 3, configurable: true }));
    var b = delete new Proxy(r() < 0.5 ? t : {}, { deleteProperty(t1, key) { got = step(n - 1); return 1; } })[k]; return got + b; },
  (n, k) => { var got, t = Object.defineProperty({}, k, { value: 3 });
    var b = delete new Proxy(t, { deleteProperty(t1, key) { t1 = {}; key = 'other'; arguments[0] = {}; arguments[1] = 'x';
      got = step(n - 1); return true; } })[k]; return got + b; },
  (n, k) => { var got, b = delete new Proxy({}, { get deleteProperty() { log.push('dhandler'); return function (t, key) {
    got = step(n - 1) + String(key); return this === undefined; }; } })[k]; return got + b; },
  (n, k) => { var got, rp = Proxy.revocable({}, { deleteProperty() { rp.revoke(); got = step(n - 1); return true; } });
    var b = delete rp.proxy[k]; try { delete rp.proxy[k]; } catch (e) { log.push(e.message); } return got + b; },
  (n, k) => { var b = delete new Proxy({}, { deleteProperty: function* () { log.push('never'); } })[k]; return step(n - 1) + b; },
  (n, k) => { var b = delete new Proxy({ [k]: 1 }, { deleteProperty: Reflect.deleteProperty })[k]; return step(n - 1) + b; },
  (n, k) => { var t = r() < 0.5 ? { [k]: 1 } : Object.defineProperty({}, k, { value: 1 }), p = new Proxy(t, {});
    try { return step(n - 1) + (function () { 'use strict'; return delete p[k]; })() + (k in t); }
    catch (e) { log.push('strict ' + e.message); return 0; } },
  (n, k) => { var got, inner = new Proxy({}, { deleteProperty(t, key) { log.push('dinner ' + (this === h)); got = step(n - 1);
    return key; } }), h = {}, p = new Proxy(new Proxy(inner, {}), h); var b = delete p[k]; return got + b; },
  (n, k) => { var got, rp = Proxy.revocable({}, { deleteProperty() { rp.revoke(); got = step(n - 1); return 1; } });
    var p = new Proxy(rp.proxy, {}), b = delete p[k]; try { delete p[k]; } catch (e) { log.push('douter ' + e.message); }
    return got + b; },
  (n, k) => { var got, b = delete new Proxy({}, { deleteProperty(t, key) { got = step(n - 1) + key; return true; } })[
    { toString() { log.push('dkey ' + n); return String(n); } }]; return got + b; },
  (n, k) => { var got, g = (function* () { yield delete new Proxy({}, { deleteProperty() { got = step(n - 1); return 0; } })[k]; })();
    return got + g.next().value; },
  (n, k) => { try { return delete new Proxy({}, { deleteProperty() { throw new Error('ddeep ' + n); } })[k]; }
    catch (e) { log.push(e.message + e.stack.split('\n').slice(0, 3).join('|')); return step(n - 1); } },
];
var all = tests;
function step(n) { if (n <= 0) return new Error('bottom').stack.split('\n').length;
  if (r() < 0.15) return step(n - 1) + 1;
  if (r() < 0.2) try { return String(step(n - 1)); } catch (e) { log.push('caught ' + e.message); return 'c'; }
  return all[r() * all.length | 0](n, keys[r() * keys.length | 0]); }
function pad(m, f) { return m ? pad(m - 1, f) : f(); }
var out = [];
for (var seed = 1; seed <= 120; seed++) { r = rng(seed); log = []; all = seed > 80 ? deletes : tests;
  var depth = 5 + (r() * 60 | 0), m = 200 + (r() * 1200 | 0);
  try { out.push(String(pad(m, () => step(depth)))); } catch (e) { out.push(e.name + ': ' + e.message + '\n' + e.stack); }
  out.push(log.join()); }
out.join('\n');
)";
    const std::string deep = same_in_small_and_large_budget(src);
    EXPECT_EQ(deep.find("stack overflow"), std::string::npos);
    for (const char* seen : {"trap vfunction2", "trap 1", "trap Symbol(s)", "proxy: inconsistent has", "revoked",
                             "outer ", "handler", "inner false", "key ", "RangeError: trap", "invalid 'in' operand",
                             "deep ", "false", "true", "del vfunction2", "del Symbol(s)", "RangeError: del",
                             "could not delete property", "proxy: inconsistent deleteProperty", "dhandler", "douter ",
                             "dinner false", "dkey ", "ddeep ", "strict could not"})
      EXPECT_NE(deep.find(seen), std::string::npos) << seen;
  });
}

// Seeded calls of methods read under computed keys (names, indexes as
// numbers and strings, symbols, 'length', -0) through get traps that log
// their receiver, answer the target's frozen method or another (the
// invariant checked), throw or are missing, through getters on
// prototypes whose functions check their 'this' and arguments, and of data
// methods and String objects' methods, under a plain recursion of seeded
// depth: the same values, logs, errors and stacks in 512 KiB, where the
// traps and getters run in their callers' loops, as in 32 MiB.
TEST(QuickJs, DeepComputedMethodCallsGiveWhatShallowOnesGive) {
  on_thread_of_stack(size_t(48) << 20, [] {
    const char* src = R"(
var r, log = [];
var keys = ['v', 'w', 1, '2', Symbol.for('s'), 'length', -0];
var calls = [
  (n, k) => { var p = new Proxy(Object.defineProperty({}, k, { value: () => 1 }), { get(t, key, rv) {
    log.push('call ' + String(key) + (rv === p)); var v = step(n - 1); return r() < 0.5 ? t[key] : () => v; } }); return p[k](); },
  (n, k) => { var p = new Proxy({}, { get(t, key) { 'use strict'; if (r() < 0.2) throw new TypeError('trap ' + n);
    var v = step(n - 1); return function () { return v + (this === p); }; } }); return p[k](); },
  (n, k) => { var t = { [k]() { return step(n - 1) + (this === p); } }, p = new Proxy(t, {}); return p[k](); },
  (n, k) => { var o = Object.create(Object.defineProperty({}, k, { get() { var v = step(n - 1);
    return function (a) { return v + (this === o) + a + arguments.length; }; } })); return o[k](2); },
  (n, k) => { var o = { [k]: function () { return step(n - 1) + (this === o); } }; return o[k](); },
  (n, k) => { try { return new Proxy({}, { get() { return 5; } })[k](); }
    catch (e) { log.push(e.message + e.stack.split('\n').slice(0, 2).join('|')); return step(n - 1); } },
  (n, k) => { var s = new String('ab'); return step(n - 1) + s[typeof k === 'symbol' ? 'charAt' : 'at'](0); },
];
function step(n) { if (n <= 0) return new Error('bottom').stack.split('\n').length;
  if (r() < 0.15) return step(n - 1) + 1;
  if (r() < 0.2) try { return String(step(n - 1)); } catch (e) { log.push('caught ' + e.message); return 'c'; }
  return calls[r() * calls.length | 0](n, keys[r() * keys.length | 0]); }
function pad(m, f) { return m ? pad(m - 1, f) : f(); }
var out = [];
for (var seed = 1; seed <= 60; seed++) { r = rng(seed); log = [];
  var depth = 5 + (r() * 60 | 0), m = 200 + (r() * 1200 | 0);
  try { out.push(String(pad(m, () => step(depth)))); } catch (e) { out.push(e.name + ': ' + e.message + '\n' + e.stack); }
  out.push(log.join()); }
out.join('\n');
)";
    const std::string deep = same_in_small_and_large_budget(src);
    EXPECT_EQ(deep.find("stack overflow"), std::string::npos);
    for (const char* seen : {"call vtrue", "call Symbol(s)true", "proxy: inconsistent get", "caught trap", "not a function"})
      EXPECT_NE(deep.find(seen), std::string::npos) << seen;
  });
}

// Recursion through the callbacks of every, some, forEach, map, filter,
// reduce, reduceRight, find, findIndex, findLast and findLastIndex (of
// arrays and array-likes, with a 'this', in tail position) runs its calls in the caller's loop and reaches far more than
// the C frames of the built-in and the interpreter at each level would
// allow in 512 KiB, the same depth each time, twice as deep with twice the
// budget, and ends in the overflow error.
TEST(QuickJs, RecursionThroughArrayWalksGoesDeepWithinTheStackBudget) {
  const RecursionCase cases[] = {
      {"forEach", "inc => function f() { inc(); [0].forEach(f); }"},
      {"forEach of a this", "inc => { var o = { f(x, i, a) { inc(); if (this !== o || arguments.length !== 3) throw 0; "
                            "[x].forEach(this.f, this); } }; return () => [0].forEach(o.f, o); }"},
      {"map", "inc => function f(x) { inc(); return [x + 1].map(f)[0] + 1; }"},
      {"map in tail position", "inc => function f(x) { 'use strict'; inc(); return [x].map(f); }"},
      {"filter", "inc => function f() { inc(); return [1, 2].filter(f).length; }"},
      {"every and some", "inc => function f(x) { inc(); return x ? [0].every(f) : [1].some(f); }"},
      {"array-like", "inc => function f() { inc(); ({ length: 1, 0: 0, forEach: Array.prototype.forEach }).forEach(f); }"},
      {"callback of fewer parameters", "inc => function f(a, b, c, d, e) { inc(); if (e !== undefined) throw 0; "
                                       "[a].map(f); }"},
      {"callback changing its arguments", "inc => function f(x) { inc(); x = arguments[1] = 5; [0].filter(f); }"},
      {"reduce", "inc => function f(acc, x) { inc(); return [x, 1].reduce(f) + acc; }"},
      {"reduceRight of a first value", "inc => { function f(acc, x, i, a) { inc(); if (arguments.length !== 4) throw 0; "
                                       "return [x].reduceRight(f, acc + 1); } return () => [0].reduceRight(f, 0); }"},
      {"find of a this", "inc => { var o = { f(x) { inc(); if (this !== o) throw 0; return [x].find(this.f, this); } }; "
                         "return () => [0].find(o.f, o); }"},
      {"findIndex and findLastIndex", "inc => function f(x) { inc(); return x ? [0].findIndex(f) : [1].findLastIndex(f); }"},
      {"findLast in tail position", "inc => function f(x) { 'use strict'; inc(); return [x].findLast(f); }"},
  };
  expect_depth_doubles_with_budget(cases, 800);
}

// Recursion through the function replacing the matches of a regular
// expression (once, globally, sticky, with groups, through replaceAll)
// ends in the overflow error at the same depth each time, twice as deep
// with twice the budget, and deeper than when the frames of replace held
// the locals of its matching and of the replace of a string pattern (221
// levels in 512 KiB, 253 with the first out of them).
TEST(QuickJs, RecursionThroughReplaceFunctionsStopsAtTheBudget) {
  const RecursionCase cases[] = {
      {"once", "inc => function f() { inc(); return 'a'.replace(/a/, f); }"},
      {"globally", "inc => function f() { inc(); return 'aa'.replace(/a/g, f); }"},
      {"sticky with groups", "inc => function f(m, a, b) { inc(); return 'ab'.replace(/(a)(b)/y, f) + a + b; }"},
      {"replaceAll", "inc => function f() { inc(); return 'a'.replaceAll(/a/g, f); }"},
      {"of a string pattern", "inc => function f() { inc(); return 'a'.replace('a', f); }"},
  };
  expect_depth_doubles_with_budget(cases, 250);
}

// Seeded recursions through every, some, forEach, map and filter, reduce
// and reduceRight (with and without a first value, of arrays with no
// element), find, findIndex, findLast and findLastIndex, under a plain
// recursion of seeded depth: of arrays, arrays with holes and grown
// lengths, array-likes whose getters log and throw, proxies whose traps
// log, typed arrays, primitives, arrays of a species whose arrays are
// frozen or not arrays; callbacks sloppy and strict with every kind of
// 'this', reading arguments, changing their parameters and arguments
// objects (which filter must not see), shrinking and growing the array,
// throwing (caught and rethrown at seeded levels, their stacks kept),
// in tail position, and callbacks that are not plain functions
// (generators, async functions, bound functions, natives, class
// constructors, proxies, null): the same values, logs, errors and stacks
// in 512 KiB, where the calls run in their callers' loops, as in 32 MiB,
// where each is a C call.
TEST(QuickJs, DeepArrayWalksGiveWhatShallowOnesGive) {
  on_thread_of_stack(size_t(48) << 20, [] {
    const char* src = R"(
var r, log = [];
var thises = [undefined, null, 7, 'str', { k: 1 }];
function lists(n) { var k = 1 + (r() * 4 | 0), a = [];
  for (var i = 0; i < k; i++) a.push(n);
  switch (r() * 9 | 0) {
  case 0: return a;
  case 1: delete a[r() * k | 0]; return a;
  case 2: { var o = { length: k }; a.forEach((v, i) => { o[i] = v; }); return o; }
  case 3: { var o = { length: k }; a.forEach((v, i) => Object.defineProperty(o, i, { get() {
      log.push('read ' + i); if (r() < 0.04) throw new TypeError('read ' + i); return v; } })); return o; }
  case 4: return new Proxy(a, { get(t, p, rv) { log.push('get ' + String(p)); return Reflect.get(t, p, rv); },
                                has(t, p) { log.push('has ' + String(p)); return Reflect.has(t, p); } });
  case 5: return Int32Array.from(a);
  case 6: { var b = a.slice(); b.constructor = { [Symbol.species]: function (len) { log.push('species ' + len);
      return r() < 0.2 ? Object.freeze([]) : {}; } }; return b; }
  case 7: return n;
  default: a.length = k + 2; return a; } }
var each = [
  (n, t) => { var s = 0; lists(n).forEach(function (x, i, o) { log.push(typeof this + arguments.length); s += step(x - 1) + i; }, t); return s; },
  (n, t) => { 'use strict'; var s = 0; Array.prototype.forEach.call(lists(n), function (x) { log.push(String(this)); s += step(x - 1); }, t); return s; },
  (n, t) => lists(n).map(x => step(x - 1)).join(),
  (n, t) => JSON.stringify(lists(n).map(function (x, i) { x = step(x - 1); arguments[1] = 9; return x + i; }, t)),
  (n, t) => { var kept = lists(n).filter(function (x, i) { var v = step(x - 1); x = v; arguments[0] = 'changed'; return r() < 0.7; });
    log.push('kept ' + kept.join()); return kept.length; },
  (n, t) => lists(n).filter((x, ...rest) => step(x - 1) % 2 + rest.length).length,
  (n, t) => String(lists(n).every(function (x) { return step(x - 1) % 5; }, t)),
  (n, t) => String(lists(n).some((x, i, o) => { var v = step(x - 1); if (r() < 0.3 && o.length) o.length--; return v % 4 === 0; })),
  (n, t) => { var s = 0; lists(n).forEach(x => { if (r() < 0.15) throw new RangeError('cb ' + n); s += step(x - 1); }); return s; },
  (n, t) => { try { return lists(n).map(x => { if (r() < 0.2) throw new SyntaxError('map ' + n); return step(x - 1); }).join(); }
    catch (e) { log.push(e.message); if (r() < 0.4) throw e; return e.stack.split('\n').slice(1, 6).join('|'); } },
  (n, t) => { var a = lists(n); return [a.forEach(x => { if (Array.isArray(a) && r() < 0.3) a.push(1); step(x - 1); }), a.length].join(); },
  (n, t) => { 'use strict'; return [n].map(function* (x) { yield step(x - 1); })[0].next().value; },
  (n, t) => [n].map(step.bind(null, n - 1)).join() + [n].map(Math.abs).join(),
  (n, t) => { var v = 0; [n].forEach(async x => { v = step(x - 1); }); return v; },
  (n, t) => { class K {} try { [n].forEach(K); } catch (e) { log.push(e.message); } return step(n - 1); },
  (n, t) => [n].map(new Proxy(x => step(x - 1), {})).join(),
  (n, t) => { var s = 0; [n, n].forEach(function (x, i) { s += step(x - 1 - i); }); return s; },
  (n, t) => tailMap(n),
  (n, t) => { try { [n].forEach(null); } catch (e) { log.push(e.message); } try { [].forEach.call(null, x => 0); } catch (e) { log.push(e.message); }
    return step(n - 1); },
  (n, t) => { var e = []; return e.forEach(x => 0) + e.map(x => 0).length + e.every(x => 0) + e.some(x => 1) + step(n - 1); },
  (n, t) => lists(n).reduce(function (acc, x, i, o) { 'use strict'; log.push('this ' + this); return acc + step(x - 1) + i; }, 0),
  (n, t) => { try { return String(lists(n).reduceRight(function (acc, x, i) { log.push(typeof this + arguments.length + i);
      return acc + ',' + step(x - 1); })); } catch (e) { log.push(e.message); return step(n - 1); } },
  (n, t) => lists(n).reduce(function (acc, x) { x = step(x - 1); arguments[0] = 'altered'; return acc + x; }, ''),
  (n, t) => { 'use strict'; var v = lists(n).reduce((acc, x) => { if (r() < 0.1) throw new URIError('reduce ' + n);
    return [acc, step(x - 1)]; }, []); return JSON.stringify(v); },
  (n, t) => String(lists(n).find(function (x, i) { log.push(String(this) + i); return step(x - 1) % 2; }, t)),
  (n, t) => lists(n).findIndex((x, i, o) => { log.push(typeof o); return step(x - 1) % 3 === 0; }),
  (n, t) => { try { return String(lists(n).findLast(x => { if (r() < 0.1) throw new EvalError('find ' + n);
      return step(x - 1) % 2; })); } catch (e) { log.push(e.message); return e.stack.split('\n').slice(1, 5).join('|'); } },
  (n, t) => tailFind(n),
];
function tailFind(n) { 'use strict'; return lists(n).findLastIndex(function (x) { log.push(String(this)); return step(x - 1) > 5; }); }
function tailMap(n) { 'use strict'; return [n].map(x => step(x - 1)); }
function step(n) { if (n <= 0) return new Error('bottom').stack.split('\n').length - 1;
  var k = r(); if (k < 0.2) return step(n - 1) + 1;
  return each[r() * each.length | 0](n, thises[r() * thises.length | 0]); }
function pad(m, f) { return m ? pad(m - 1, f) : f(); }
var out = [];
for (var seed = 1; seed <= 400; seed++) { r = rng(seed); log = [];
  var depth = 3 + (r() * 12 | 0), m = 100 + (r() * 1400 | 0);
  try { out.push(String(pad(m, () => step(depth)))); } catch (e) { out.push(e.name + ': ' + e.message + '\n' + e.stack); }
  out.push(log.join()); }
out.join('\n');
)";
    const std::string deep = same_in_small_and_large_budget(src);
    EXPECT_EQ(deep.find("stack overflow"), std::string::npos);
    for (const char* seen : {"at Array.forEach (<anonymous>)", "at Array.map (<anonymous>)", "at Array.filter (<anonymous>)", "at Array.every (<anonymous>)",
                             "at Array.some (<anonymous>)", "at Array.reduce (<anonymous>)", "at Array.find (<anonymous>)", "at Array.findIndex (<anonymous>)",
                             "at Array.findLast (<anonymous>)", "at Array.findLastIndex (<anonymous>)", "species ", "has 0",
                             "TypeError: read", "RangeError: cb", "SyntaxError: map", "URIError: reduce",
                             "empty array", "altered", "must be invoked", "not a function", "object3", "object4",
                             "str", "this undefined"})
      EXPECT_NE(deep.find(seen), std::string::npos) << seen;
    // filter keeps the elements it read, whatever its callback did to its
    // parameters and arguments object
    EXPECT_EQ(deep.find("changed"), std::string::npos);
    size_t kept = 0;
    for (size_t at = deep.find("kept "); at != std::string::npos; at = deep.find("kept ", at + 1))
      kept += std::isdigit(static_cast<unsigned char>(deep[at + 5])) != 0;
    EXPECT_GT(kept, 2u);
  });
}

// An interrupt handler is asked as often when the callbacks of forEach and
// map, construct traps and constructors reached through proxies run in
// their caller's loop as when they are C calls: a recursion through them
// stopped at the handler's k-th call has made as many calls, in 512 KiB
// and in 32 MiB.
TEST(QuickJs, InterruptsStopDeepArrayWalksAndConstructsWhereShallowOnesStop) {
  on_thread_of_stack(size_t(48) << 20, [] {
    const char* const sources[] = {
        "var calls = 0; function f(n) { calls++; if (n > 0) [n - 1].forEach(f); [n].map(x => calls++);"
        " [3, n, 1].sort((a, b) => (calls++, a - b)); }"
        "function pad(m) { return m ? pad(m - 1) + 1 : 0; } for (;;) { pad(300); f(700); }",
        "var calls = 0, P = new Proxy(function () {}, { construct(t, a) { calls++; if (a[0] > 0) new P(a[0] - 1);"
        " return {}; } }), C = class { constructor(n) { calls++; if (n > 0) new Q(n - 1); } },"
        " Q = new Proxy(new Proxy(C, {}), {}); function f(n) { new P(n); new Q(n); }"
        "function pad(m) { return m ? pad(m - 1) + 1 : 0; } for (;;) { pad(300); f(700); }",
    };
    for (const char* src : sources) {
      for (const int k : {1, 2, 5, 9}) {
        std::string at[2];
        const size_t budgets[2] = {512 << 10, size_t(32) << 20};
        for (int i = 0; i < 2; ++i) {
          RecursionEngine e(budgets[i]);
          int left = k;
          JS_SetInterruptHandler(e.rt, [](JSRuntime*, void* n) { return --*static_cast<int*>(n) <= 0 ? 1 : 0; }, &left);
          JSValue r = JS_Eval(e.ctx, src, strlen(src), "<walks>", JS_EVAL_TYPE_GLOBAL);
          EXPECT_TRUE(JS_IsException(r)) << k;
          EXPECT_NE(e.exception_text().find("interrupted"), std::string::npos) << k;
          JS_SetInterruptHandler(e.rt, nullptr, nullptr);
          at[i] = completion_text(e, "calls");
        }
        EXPECT_EQ(at[0], at[1]) << k << " " << src;
        EXPECT_GT(std::atoi(at[0].c_str()), 0) << k;
      }
    }
  });
}

// Recursion through a sort's comparator (a comparator that sorts again,
// of two elements and of more, which merge, in tail position, of an
// array-like, strict with its 'this' checked) ends in the overflow error at
// the same depth each time, twice as deep with twice the budget, and past
// the 398 levels (359 for the merge) of a C frame of the sort at each level.
TEST(QuickJs, RecursionThroughSortComparatorsGoesDeepWithinTheStackBudget) {
  const RecursionCase cases[] = {
      {"sort comparator", "inc => function f() { inc(); [2, 1].sort(f); return 0; }"},
      {"comparator of a merge", "inc => function f(a, b) { inc(); [9, 3, 7, 1, 8, 2, 6, 4, 5, 0, 11, 10].sort(f); "
                                "return a - b; }"},
      {"sort in tail position", "inc => function f(a, b) { 'use strict'; inc(); return [2, 1].sort(f).length - 2; }"},
      {"array-like", "inc => function f() { inc(); ({ length: 2, 0: 1, 1: 0, sort: Array.prototype.sort }).sort(f); "
                     "return 0; }"},
      {"strict comparator", "inc => { function f(a, b) { 'use strict'; inc(); if (this !== undefined || "
                            "arguments.length !== 2) throw 0; [b, a].sort(f); return b - a; }\n"
                            "return () => [1, 0].sort(f); }"},
  };
  expect_depth_doubles_with_budget(cases, 550);
}

// Seeded sorts whose comparators sort again at seeded calls, under a plain
// recursion of seeded depth: arrays with holes, undefined elements and
// lengths past them, array-likes whose getters and setters log, proxies
// whose traps log, frozen arrays, objects compared by their valueOf, and
// strings; comparators strict and sloppy logging their 'this', changing
// their arguments, answering objects, strings and NaN, throwing (with the
// error's first stack lines logged), bound, shrinking the array; sorts
// through Array.prototype.sort.call. The same sorted values, logs, errors
// and stacks in 512 KiB, where the comparators run in their callers'
// loops, as in 32 MiB, where every call is a C call, and none of the runs
// meets the overflow.
TEST(QuickJs, DeepSortsGiveWhatShallowOnesGive) {
  on_thread_of_stack(size_t(48) << 20, [] {
    const char* src = R"(
var out = [];
for (var seed = 1; seed <= 30; seed++) {
  var r = rng(seed), log = [], calls = 0, work = 0;
  var shapes = [
    n => { var a = []; for (var i = 0; i < n; i++) a.push(r() * 20 | 0); return a; },
    n => { var a = []; for (var i = 0; i < n; i++) if (r() < 0.7) a[i] = r() < 0.2 ? undefined : r() * 9 | 0; a.length = n + 2; return a; },
    n => { var o = { length: n, sort: Array.prototype.sort }; for (var i = 0; i < n; i++) Object.defineProperty(o, i, { get: (k => () => (log.push('g' + k), k * 7 % 5))(i), set: (k => v => log.push('s' + k + '=' + v))(i), configurable: true }); return o; },
    n => new Proxy(Array.from({ length: n }, () => r() * 9 | 0), { get(t, k, rc) { if (typeof k === 'string') log.push('pg' + k); return Reflect.get(t, k, rc); }, set(t, k, v) { log.push('ps' + k); t[k] = v; return true; }, deleteProperty(t, k) { log.push('pd' + k); return delete t[k]; } }),
    n => Object.freeze(Array.from({ length: n }, (_, i) => n - i)),
    n => Array.from({ length: n }, () => ({ k: r() * 5 | 0, valueOf() { log.push('v'); return this.k; } })),
    n => Array.from({ length: n }, () => String.fromCharCode(97 + (r() * 6 | 0))),
  ];
  var cmps = [
    (a, b) => a - b,
    function (a, b) { 'use strict'; log.push(typeof this); return b > a ? 1 : b < a ? -1 : 0; },
    function (a, b) { log.push(String(this === globalThis)); arguments[0] = 0; return a - b; },
    (a, b) => { if (r() < 0.03) throw new TypeError('cmp ' + a); return a - b; },
    (a, b) => ({ valueOf() { log.push('cv'); return a - b; } }),
    (a, b) => r() < 0.1 ? NaN : String(a - b),
    function (a, b) { return (this.k || 0) + a - b; }.bind({ k: 1 }),
    (a, b) => { if (r() < 0.05 && arr.length) arr.length--; return a - b; },
    (a, b) => { calls++; return a < b ? -1 : a > b ? 1 : 0; },
  ];
  var arr;
  function level(n) {
    if (n <= 0 || ++work > 150) return 0;
    var shape = shapes[r() * shapes.length | 0], cmp = cmps[r() * cmps.length | 0];
    arr = shape(r() * 12 | 0);
    var inner = (a, b) => { var c = cmp(a, b); if (r() < 0.15) level(n - 1); return c; };
    try {
      var got = r() < 0.1 ? Array.prototype.sort.call(arr, inner) : arr.sort(r() < 0.5 ? inner : cmp);
      log.push(Array.prototype.join.call(got, ','));
    } catch (e) { log.push('E' + (e instanceof Error ? e.name + ':' + e.message + e.stack.split('\n').slice(0, 3).join('|') : e));
      if (r() < 0.2) throw e; }
    try { return level(n - 1) + 1; } catch (e) { log.push('U' + e.message); return -1; }
  }
  function deep(d) { return d > 0 ? deep(d - 1) + 1 : level(40); }
  try { out.push(deep(r() * 2000 | 0)); } catch (e) { out.push(overflow(e) ? 'overflow' : 'E' + e); }
  out.push(calls + ' ' + log.join(' '));
}
out.join('\n');
)";
    const std::string got = same_in_small_and_large_budget(src);
    EXPECT_EQ(got.find("RangeError"), std::string::npos);
    EXPECT_EQ(got.find("overflow"), std::string::npos);
    EXPECT_NE(got.find("at Array.sort (<anonymous>)"), std::string::npos);
    EXPECT_NE(got.find("read-only"), std::string::npos);
    EXPECT_NE(got.find(" ps1"), std::string::npos);
    EXPECT_NE(got.find(" s1="), std::string::npos);
  });
}

// Recursion through a proxy of a function (an apply trap that calls on,
// a function wrapped by a proxy that forwards to it, a proxy without an
// apply trap, a method of a proxy) ends in the overflow error at the same
// depth each time, twice as deep with twice the budget, and past the 397
// levels (302 for the wrapper) of an interpreter's frame before the
// proxy's call at each level.
TEST(QuickJs, RecursionThroughProxiedCallsStopsAtTheBudget) {
  const RecursionCase cases[] = {
      {"apply trap", "inc => { var p = new Proxy(function () {}, { apply() { inc(); return p(); } }); return () => p(); }"},
      {"wrapped function", "inc => { function f(n) { inc(); return w(n + 1); } "
                           "var w = new Proxy(f, { apply(t, self, args) { return Reflect.apply(t, self, args); } }); "
                           "return () => w(0); }"},
      {"no apply trap", "inc => { var p = new Proxy(function () { inc(); p(); }, {}); return () => p(); }"},
      {"method", "inc => { var o = { m: new Proxy(function () {}, { apply(t, self) { inc(); if (self !== o) throw 0; "
                 "return self.m(); } }) }; return () => o.m(); }"},
  };
  expect_depth_doubles_with_budget(cases, 400);
}

// Seeded recursions through proxies of functions, under a plain recursion
// of seeded depth: apply traps logging their target, 'this' and
// arguments, forwarding with changed arguments or another 'this', missing
// (the target called), read through a getter of the handler, throwing,
// revoked proxies, proxies of proxies, a proxy of an object called, calls
// in tail position and as methods (a strict target sees the method's
// object as its 'this'). The same values, logs, errors and
// stacks in 512 KiB as in 32 MiB, and none of the runs meets the overflow.
TEST(QuickJs, DeepProxiedCallsGiveWhatShallowOnesGive) {
  on_thread_of_stack(size_t(48) << 20, [] {
    const char* src = R"(
var out = [];
for (var seed = 1; seed <= 40; seed++) {
  var r = rng(seed), log = [], work = 0;
  var step = n => n <= 0 || ++work > 400 ? 0 : pick()(n - 1);
  function target(n) { log.push('t' + (this === globalThis ? 'g' : typeof this) + arguments.length); return step(n) + 1; }
  function strict(n) { 'use strict'; log.push('s' + String(this)); return step(n) + 2; }
  var revocable = Proxy.revocable(target, {});
  revocable.revoke();
  var handlers = [
    () => ({ apply(t, self, args) { log.push('a' + args.length + (t === target)); return Reflect.apply(t, self, args); } }),
    () => ({ apply(t, self, args) { return t.call({ k: 1 }, args[0], 'x', 'y'); } }),
    () => ({}),
    () => ({ get apply() { log.push('get'); return (t, self, args) => t.apply(self, args) * 2; } }),
    () => ({ apply(t, self, args) { if (r() < 0.1) throw new Error('trap ' + args[0]); return t(...args); } }),
    () => ({ apply(t, self, args) { 'use strict'; return Reflect.apply(t, self, [args[0] - (r() < 0.5 ? 0 : 1)]); } }),
  ];
  var forms = [
    n => new Proxy(r() < 0.5 ? target : strict, handlers[r() * handlers.length | 0]())(n),
    n => new Proxy(new Proxy(target, handlers[r() * handlers.length | 0]()), handlers[0]())(n),
    n => ({ m: new Proxy(strict, handlers[r() * handlers.length | 0]()), toString: () => 'obj' }).m(n),
    n => { 'use strict'; return new Proxy(target, handlers[2]())(n); },
    n => { try { return revocable.proxy(n); } catch (e) { log.push(e.message); return step(n); } },
    n => { try { return new Proxy({}, handlers[0]())(n); } catch (e) { log.push(e.message); return step(n); } },
  ];
  var pick = () => { var f = forms[r() * forms.length | 0]; return n => { try { return f(n); } catch (e) {
    log.push(e.message + '|' + e.stack.split('\n').slice(0, 3).join('|')); if (r() < 0.3) throw e; return -1; } }; };
  function deep(d) { return d > 0 ? deep(d - 1) + 1 : step(60); }
  try { out.push(deep(r() * 2000 | 0)); } catch (e) { out.push(overflow(e) ? 'overflow' : 'E' + e.message); }
  out.push(log.join(' '));
}
out.join('\n');
)";
    const std::string got = same_in_small_and_large_budget(src);
    EXPECT_EQ(got.find("RangeError"), std::string::npos);
    EXPECT_EQ(got.find("overflow"), std::string::npos);
    for (const char* seen : {"a1true", "sundefined", "sobj", "tobject3", "get", "revoked", "not a function",
                             "trap "})
      EXPECT_NE(got.find(seen), std::string::npos) << seen;
  });
}

// On a thread of a small C stack, with a budget within it, recursions
// through every, some, forEach, map and filter, mixed with plain calls at
// seeded levels, end in the overflow error rather than past the stack's
// end, and the budget is all given back.
TEST(QuickJs, DeepArrayWalksOnASmallStackEndInTheOverflowError) {
  testsupport::on_small_stack([] {
    RecursionEngine e(160 << 10);
    EXPECT_EQ(completion_text(e, R"(
var plain = () => depth(inc => function f(n) { inc(); return f(n + 1) + 1; });
var forms = [next => [0].forEach(() => next()), next => [0].map(next)[0], next => [1].filter(next).length,
  next => [1].every(next), next => [0].some(next), next => next(), next => Array.prototype.map.call('x', next)[0],
  next => [1, 0].sort(next)[0]];
var mix = seed => { var r = rng(seed), levels = 0, picks = [];
  for (var i = 0; i < 61; i++) picks.push(r() * forms.length | 0);
  function next() { levels++; forms[picks[levels % picks.length]](next); return 1; }
  try { next(); return 'no error'; } catch (e) { return overflow(e) && levels > 100 ? 'overflow' : levels + ' ' + e; } };
var before = plain(), bad = [];
for (var seed = 1; seed <= 40; seed++) { var got = mix(seed); if (got !== 'overflow') bad.push(seed + ': ' + got); }
var after = plain();
bad.length ? bad.join('; ') : after === before ? 'same' : before + ' then ' + after;
)"),
              "same");
  });
}

// On a thread of a small C stack, with a budget within it, recursions
// through get traps and getters read under computed keys (strings,
// indexes, symbols, keys on a proxy's target or a prototype, traps
// reached through proxies without one, by name and for a call), mixed with
// named reads, conversions and plain calls at seeded levels, end in the
// overflow error rather than past the stack's end, and the budget is all
// given back.
TEST(QuickJs, DeepComputedReadsOnASmallStackEndInTheOverflowError) {
  testsupport::on_small_stack([] {
    RecursionEngine e(160 << 10);
    EXPECT_EQ(completion_text(e, R"(
var plain = () => depth(inc => function f(n) { inc(); return f(n + 1) + 1; });
var k = 'x', s = Symbol('s');
var forms = [next => new Proxy({}, { get: next })[k], next => new Proxy([], { get: next })[3],
  next => new Proxy({}, { get: next })[s], next => new Proxy(new Proxy({}, { get: next }), {})[k],
  next => Object.create(new Proxy({}, { get: next }))[k], next => ({ get x() { return next(); } })[k],
  next => Object.defineProperty([], 2, { get: next })[2], next => ({ get [s]() { return next(); } })[s],
  next => new Proxy({}, { get: next }).x, next => +{ valueOf: next },
  next => new Proxy(new Proxy(new Proxy({}, { get: next }), {}), {}).x,
  next => new Proxy(new Proxy({}, { get() { next(); return () => 1; } }), {})[k](), next => next()];
var mix = seed => { var r = rng(seed), levels = 0, picks = [];
  for (var i = 0; i < 61; i++) picks.push(r() * forms.length | 0);
  function next() { levels++; forms[picks[levels % picks.length]](next); return 1; }
  try { next(); return 'no error'; } catch (e) { return overflow(e) && levels > 100 ? 'overflow' : levels + ' ' + e; } };
var before = plain(), bad = [];
for (var seed = 1; seed <= 40; seed++) { var got = mix(seed); if (got !== 'overflow') bad.push(seed + ': ' + got); }
var after = plain();
bad.length ? bad.join('; ') : after === before ? 'same' : before + ' then ' + after;
)"),
              "same");
  });
}

// On a thread of a small C stack, with a budget within it, recursions
// through set traps and setters written under computed keys (strings,
// indexes, symbols, a setter on a prototype) and through has traps (of a
// proxy, under proxies without the trap), mixed with named writes,
// conversions and plain calls at seeded levels, end in the overflow
// error rather than past the stack's end, and the budget is all given
// back.
TEST(QuickJs, DeepComputedWritesAndHasTestsOnASmallStackEndInTheOverflowError) {
  testsupport::on_small_stack([] {
    RecursionEngine e(160 << 10);
    EXPECT_EQ(completion_text(e, R"(
var plain = () => depth(inc => function f(n) { inc(); return f(n + 1) + 1; });
var k = 'x', s = Symbol('s');
var forms = [next => { new Proxy({}, { set() { next(); return true; } })[k] = 1; },
  next => { new Proxy([], { set() { return next(); } })[3] = 1; }, next => { new Proxy({}, { set: next })[s] = 1; },
  next => { ({ set x(v) { next(); } })[k] = 1; }, next => { Object.create({ set [s](v) { next(); } })[s] = 1; },
  next => k in new Proxy({}, { has: next }), next => 3 in new Proxy(new Proxy({}, { has: next }), {}),
  next => s in new Proxy({}, { has: next }), next => { new Proxy({}, { set: next }).x = 1; },
  next => +{ valueOf: next }, next => next()];
var mix = seed => { var r = rng(seed), levels = 0, picks = [];
  for (var i = 0; i < 61; i++) picks.push(r() * forms.length | 0);
  function next() { levels++; forms[picks[levels % picks.length]](next); return 1; }
  try { next(); return 'no error'; } catch (e) { return overflow(e) && levels > 100 ? 'overflow' : levels + ' ' + e; } };
var before = plain(), bad = [];
for (var seed = 1; seed <= 40; seed++) { var got = mix(seed); if (got !== 'overflow') bad.push(seed + ': ' + got); }
var after = plain();
bad.length ? bad.join('; ') : after === before ? 'same' : before + ' then ' + after;
)"),
              "same");
  });
}

namespace {

// What a function with data saw: its arguments (up to its length, padded),
// receiver and magic, as "argc|args|this|magic|data".
JSValue seen_call(JSContext* ctx, JSValueConst self, int argc, JSValueConst* argv, int magic, JSValue* data) {
  int32_t length = 0;
  JS_ToInt32(ctx, &length, data[0]);
  if (argc > 0 && JS_IsString(argv[0])) {
    const char* s = JS_ToCString(ctx, argv[0]);
    const bool throws = s && std::string_view(s) == "throw";
    JS_FreeCString(ctx, s);
    if (throws) return JS_ThrowRangeError(ctx, "thrown by magic %d", magic);
  }
  std::string out = std::to_string(argc) + "|";
  for (int i = 0; i < std::max(argc, length); ++i) {
    const char* s = JS_ToCString(ctx, argv[i]);
    out += (s ? s : "?") + std::string(i + 1 < std::max(argc, length) ? "," : "");
    JS_FreeCString(ctx, s);
  }
  const char* who = JS_ToCString(ctx, self);
  out += std::string("|") + (who ? who : "?") + "|" + std::to_string(magic) + "|";
  JS_FreeCString(ctx, who);
  const char* tag = JS_ToCString(ctx, data[1]);
  out += tag ? tag : "?";
  JS_FreeCString(ctx, tag);
  return JS_NewString(ctx, out.c_str());
}

// Index keys 0 .. count-1 of an object of the index-only class, the count
// in its opaque.
JSClassID index_only_class = 0;

int index_only_own(JSContext* ctx, JSPropertyDescriptor* desc, JSValueConst obj, JSAtom prop) {
  const auto count = reinterpret_cast<uintptr_t>(JS_GetOpaque(obj, index_only_class));
  if (!(prop & (1u << 31)) || (prop & ~(1u << 31)) >= count) return 0;
  if (desc) {
    desc->flags = JS_PROP_ENUMERABLE | JS_PROP_CONFIGURABLE;
    desc->value = JS_NewInt32(ctx, static_cast<int32_t>(prop & ~(1u << 31)));
    desc->getter = JS_UNDEFINED;
    desc->setter = JS_UNDEFINED;
  }
  return 1;
}

int index_only_names(JSContext* ctx, JSPropertyEnum** tab, uint32_t* len, JSValueConst obj) {
  const auto count = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(JS_GetOpaque(obj, index_only_class)));
  *tab = static_cast<JSPropertyEnum*>(js_malloc(ctx, sizeof(JSPropertyEnum) * std::max(count, 1u)));
  if (!*tab) return -1;
  for (uint32_t i = 0; i < count; ++i) (*tab)[i] = {1, JS_NewAtomUInt32(ctx, i)};
  *len = count;
  return 0;
}

int index_only_delete(JSContext* ctx, JSValueConst obj, JSAtom prop) {
  return index_only_own(ctx, nullptr, obj, prop) ? 0 : 1;
}

int index_only_define(JSContext* ctx, JSValueConst obj, JSAtom prop, JSValueConst val, JSValueConst getter,
                      JSValueConst setter, int flags) {
  if (prop & (1u << 31)) return 0;
  return JS_DefineProperty(ctx, obj, prop, val, getter, setter, flags | JS_PROP_NO_EXOTIC);
}

JSClassExoticMethods index_only_exotic = {index_only_own, index_only_names, index_only_delete, index_only_define,
                                          nullptr,        nullptr,          nullptr,           nullptr,
                                          nullptr,        nullptr,          nullptr,           1};

JSValue make_index_only(JSContext* ctx, JSValueConst, int, JSValueConst* argv) {
  int32_t count = 0;
  JS_ToInt32(ctx, &count, argv[0]);
  JSValue obj = JS_NewObjectClass(ctx, static_cast<int>(index_only_class));
  JS_SetOpaque(obj, reinterpret_cast<void*>(static_cast<uintptr_t>(count)));
  return obj;
}

// A script case of the tables below: its completion value in a fresh engine.
struct AnswerCase {
  const char* name;
  const char* src;
  const char* want;
};

void expect_answers(std::span<const AnswerCase> cases) {
  for (const AnswerCase& c : cases) EXPECT_EQ(qjstest::run(c.src), c.want) << c.name;
}

// Calls through bind() and Function.prototype.call run their targets on the
// caller's own arguments: what the target does to its parameters and its
// arguments object stays its own, 'this', defaults, rest parameters,
// constructors, frames and stack overflows are as before. The answers
// other than frames and overflows are Chromium's.
TEST(QuickJs, CallsThroughBindAndCallKeepTheCallersValues) {
  const AnswerCase cases[] = {
      {"a bound target's write to its parameter stays in its frame",
       "function f(a) { a = a + 1; return a; } const b = f.bind(null); let x = 1; [b(x), x].join()",
       "2,1"},
      {"a bound target's mapped arguments object writes its own parameter",
       "function f(a) { arguments[0] = 9; return a; } const b = f.bind(null); let x = 1; [b(x), x].join()",
       "9,1"},
      {"a bound target given fewer arguments than it declares",
       "function f(a, b) { return [a, b, arguments.length].join(); } f.bind(null)(1)",
       "1,,1"},
      {"a bound 'this'",
       "const o = { k: 2 }; function f(v) { return this.k * v; } f.bind(o)(3)",
       "6"},
      {"a bound constructor",
       "function P(x) { this.x = x; } const B = P.bind(null); const p = new B(4); [p.x, p instanceof P].join()",
       "4,true"},
      {"a bound function of a bound function",
       "function f(a, b) { return a - b; } f.bind(null).bind(null)(5, 2)",
       "3"},
      {"a bound callback of a built-in",
       "[1, 2].map(function (v) { v *= 2; return v; }.bind(null)).join()",
       "2,4"},
      {"f.call()'s target writing its parameter leaves the caller's value",
       "function f(a) { a = 7; return a; } let t = [1]; [f.call(null, t[0]), t[0]].join()",
       "7,1"},
      {"f.call()'s target writing its mapped arguments object",
       "function g(a) { arguments[0] = 5; return a; } let y = 1; [g.call(null, y), y].join()",
       "5,1"},
      {"f.call()'s 'this' in strict and sloppy targets, given and left out",
       "function s() { 'use strict'; return typeof this; } function l() { return typeof this; } [s.call(1), l.call(1), s.call(), l.call()].join()",
       "number,object,undefined,object"},
      {"f.call() of a class constructor throws",
       "class C {} try { C.call(null); 'no' } catch (e) { e.constructor.name }",
       "TypeError"},
      {"f.call() of a C function",
       "Math.max.call(null, 1, 3)",
       "3"},
      {"Function.prototype.call on a value that is not a function throws",
       "try { Function.prototype.call.call(1, null); 'no' } catch (e) { e.constructor.name }",
       "TypeError"},
      {"frames of targets reached through call() and bind()",
       "function f() { return new Error('x').stack; } function g() { return f.call(null, 1); } const bf = f.bind(null); function h() { return bf(2); } g() + h()",
       "Error: x\n    at f (<case>:1:23)\n    at g (<case>:1:71)\n    at <case>:1:144Error: x\n    at f (<case>:1:23)\n    at h (<case>:1:135)\n    at <case>:1:150"},
      {"a recursion through f.call() overflows the stack",
       "function r(n) { return r.call(null, n + 1); } try { r(0) } catch (e) { e.constructor.name + \": \" + e.message }",
       "InternalError: stack overflow"},
      {"a recursion through a bound function overflows the stack",
       "let rb; function q(n) { return rb(n + 1); } rb = q.bind(null); try { q(0) } catch (e) { e.constructor.name + \": \" + e.message }",
       "InternalError: stack overflow"},
      {"chained method calls through call()",
       "const o = { n: 0, add(a, b) { this.n += a + b; return this; } }; o.add.call(o, 1, 2).add.call(o, 3, 4).n",
       "10"},
      {"defaults and rest parameters through call() and bind()",
       "function f(a, b = a * 2, ...rest) { return [a, b, rest.length].join(); } [f.call(null, 1), f.bind(null)(1, 2, 3, 4)].join('|')",
       "1,2,0|1,2,2"},
  };
  expect_answers(cases);
}

// apply() and Reflect.apply() give their targets the values of the list
// as it is when called (arrays with and without holes, arguments objects
// whose length was changed or deleted, array-likes), however short; what
// the target does to its parameters or to the list stays as before. The
// answers are Chromium's.
TEST(QuickJs, ApplyListsAreReadAsTheyAreWhenCalled) {
  const AnswerCase cases[] = {
      {"the target's write to its parameter leaves the array",
       "function f(a, b) { a = 5; return [a, b, arguments.length].join(); } const arr = [1, 2]; [f.apply(null, arr), arr.join()].join('|')",
       "5,2,2|1,2"},
      {"an arguments object handed on, and an empty one",
       "function f(a, b) { a = 5; return [a, b, arguments.length].join(); } function g() { return f.apply(this, arguments); } [g(1, 2, 3), g()].join('|')",
       "5,2,3|5,,0"},
      {"an array longer than its elements",
       "function f(a, b) { a = 5; return [a, b, arguments.length].join(); } const a = [1, 2]; a.length = 4; f.apply(null, a)",
       "5,2,4"},
      {"an array with a hole",
       "function f(a, b, c) { return [a, b, c, arguments.length].join(); } f.apply(null, [1, , 3])",
       "1,,3,3"},
      {"an arguments object of a shorter length",
       "function f(a, b) { return [a, b, arguments.length].join(); } function h() { arguments.length = 1; return f.apply(null, arguments); } h(7, 8)",
       "7,,1"},
      {"an arguments object without its length",
       "function f(a, b) { return [a, b, arguments.length].join(); } function h() { delete arguments.length; return f.apply(null, arguments); } h(7, 8)",
       ",,0"},
      {"Reflect.apply",
       "function f(a, b) { return [a, b, arguments.length, this === undefined].join(); } Reflect.apply(f, undefined, [3, 4])",
       "3,4,2,false"},
      {"lists of 8 and 9 values",
       "function c() { return arguments.length; } [c.apply(null, Array(8).fill(0)), c.apply(null, Array(9).fill(0))].join()",
       "8,9"},
      {"apply of a C function",
       "Math.max.apply(null, [1, 5, 2])",
       "5"},
      {"Reflect.construct's list",
       "Reflect.construct(function (a) { this.a = a; }, [3]).a",
       "3"},
      {"an empty list and a 'this'",
       "function t() { return this.v; } t.apply({ v: 1 }, [])",
       "1"},
      {"an array-like object",
       "function f(a, b) { return [a, b, arguments.length].join(); } f.apply(null, { length: 2, 0: 'x', 1: 'y' })",
       "x,y,2"},
      {"the target growing the array it was given",
       "const xs = [1, 2, 3]; function p(a) { xs.push(a); return xs.length; } [p.apply(null, xs), xs.join()].join('|')",
       "4|1,2,3,1"},
      {"Reflect.apply of a list that is not an object throws",
       "try { Reflect.apply(function () {}, null, 1); 'no' } catch (e) { e.constructor.name }",
       "TypeError"},
      {"'this' of a strict target",
       "function s() { 'use strict'; return typeof this; } [s.apply(1, [1]), s.apply(undefined, [1])].join()",
       "number,undefined"},
  };
  expect_answers(cases);
}

// Spreads of arrays into array literals and calls give what the array's
// iterator gives, however that iterator was changed, and read the
// iterator method once each. The answers are Chromium's (but for the
// message of the last case).
TEST(QuickJs, SpreadsOfArraysGiveWhatTheirIteratorsGive) {
  const AnswerCase cases[] = {
      {"values of every kind, an element after",
       "const l = [1, 'a', { b: 2 }]; const c = [...l, 4]; [c.length, c[2] === l[2], c.join()].join('|')",
       "4|true|1,a,[object Object],4"},
      {"spreads before, between and after elements, a hole after, an empty one",
       "const l = [1, 2]; [[0, ...l], [...l, ...l], [...l, , 5], [...[]], [...l, ...[], 3]].map(a => a.length + ':' + a.join()).join('|')",
       "3:0,1,2|4:1,2,1,2|4:1,2,,5|0:|3:1,2,3"},
      {"spread calls: a target writing its parameter, more arguments after, a C function",
       "function sum3(a, b, c) { a = 9; return [a, b, c, arguments.length].join(); } const l = [1, 2, 3]; [sum3(...l), l.join(), sum3(...l, 4), Math.max(0, ...l)].join('|')",
       "9,2,3,3|1,2,3|9,2,3,4|3"},
      {"an array longer than its elements",
       "const a = [1, 2]; a.length = 4; const c = [...a, 5]; [c.length, c.join(), 2 in c].join('|')",
       "5|1,2,,,5|true"},
      {"a hole read through the prototype",
       "const a = [1, , 3]; Array.prototype[1] = 'p'; const c = [...a]; delete Array.prototype[1]; c.join()",
       "1,p,3"},
      {"Array.prototype's iterator replaced",
       "const save = Array.prototype[Symbol.iterator]; Array.prototype[Symbol.iterator] = function* () { yield 7; yield 8; }; const c = [...[1, 2, 3]]; Array.prototype[Symbol.iterator] = save; c.join()",
       "7,8"},
      {"%ArrayIteratorPrototype%.next replaced",
       "const ip = Object.getPrototypeOf([][Symbol.iterator]()); const save = ip.next; let n = 0; ip.next = function () { n++; return save.call(this); }; const c = [...[1, 2]]; ip.next = save; [c.join(), n].join('|')",
       "1,2|3"},
      {"an iterator of the array's own",
       "const a = [1, 2]; a[Symbol.iterator] = function* () { yield 'own'; }; [...a].join()",
       "own"},
      {"the iterator read through a getter",
       "const save = Object.getOwnPropertyDescriptor(Array.prototype, Symbol.iterator); let n = 0; Object.defineProperty(Array.prototype, Symbol.iterator, { get() { n++; return save.value; }, configurable: true }); const c = [...[1, 2]]; Object.defineProperty(Array.prototype, Symbol.iterator, save); [c.join(), n > 0].join('|')",
       "1,2|true"},
      {"strings, sets, maps, typed arrays and arguments objects",
       "[[...'ab'], [...new Set([1, 1, 2])], [...new Map([[1, 2]])], [...new Uint8Array([3, 4])], (function () { return [...arguments]; })(5, 6)].map(a => a.join()).join('|')",
       "a,b|1,2|1,2|3,4|5,6"},
      {"a frozen array",
       "const f = Object.freeze([1, 2]); const c = [...f, 3]; [c.join(), Object.isFrozen(c)].join('|')",
       "1,2,3|false"},
      {"the array grown between two spreads of it",
       "const a = [1, 2]; const c = [...a, a.push(3), ...a]; c.join()",
       "1,2,3,1,2,3"},
      {"rest parameters of a spread call",
       "function f(...r) { r.push(0); return r.length; } const l = [1, 2]; [f(...l), l.length, f(...l, ...l)].join()",
       "3,2,5"},
      {"the iterator method read once a spread",
       "const save = Object.getOwnPropertyDescriptor(Array.prototype, Symbol.iterator); let n = 0; Object.defineProperty(Array.prototype, Symbol.iterator, { get() { n++; return save.value; }, configurable: true }); const c = [...[1, 2]]; const d = Math.max(...[1, 2]); Object.defineProperty(Array.prototype, Symbol.iterator, save); n",
       "2"},
      {"an iterator method that is not a function",
       "const o = { [Symbol.iterator]: 5 }; try { [...o] } catch (e) { e.constructor.name + ': ' + e.message }",
       "TypeError: value is not iterable"},
  };
  expect_answers(cases);
}

}  // namespace

// A function with data is called from byte code as a method, as a plain
// function, as a getter and setter, through call, apply and Reflect.apply
// and from a bound function: every way it sees the arguments it was given,
// those up to its length undefined, its receiver, its magic and its data,
// and what it throws reaches the script. Lengths and argument counts come
// from a seeded generator.
TEST(QuickJs, DataFunctionsSeeTheCallTheyWereGiven) {
  Engine e;
  std::mt19937 gen(20270102);
  JSValue global = JS_GetGlobalObject(e.ctx);
  for (int round = 0; round < 40; ++round) {
    const int length = static_cast<int>(gen() % 5), magic = static_cast<int>(gen() % 1000);
    JSValue data[2] = {JS_NewInt32(e.ctx, length), JS_NewString(e.ctx, ("d" + std::to_string(round)).c_str())};
    JSValue fn = JS_NewCFunctionData(e.ctx, seen_call, length, magic, 2, data);
    JS_FreeValue(e.ctx, data[1]);
    JS_SetPropertyStr(e.ctx, global, "f", fn);
    const int argc = static_cast<int>(gen() % 7);
    std::string args, padded;
    for (int i = 0; i < std::max(argc, length); ++i) {
      if (i < argc) args += (i ? "," : "") + std::to_string(i * 7 + round);
      padded += (i < argc ? std::to_string(i * 7 + round) : "undefined") + (i + 1 < std::max(argc, length) ? "," : "");
    }
    const std::string tail = "|" + std::to_string(magic) + "|d" + std::to_string(round);
    const std::string call = std::to_string(argc) + "|" + padded + "|";
    const std::string src =
        "var o = { toString() { return 'o'; }, f }, g = { toString() { return 'g'; } };"
        "Object.defineProperty(g, 'v', { get: f, set: f });"
        "var b = f.bind(o" + std::string(args.empty() ? "" : ", ") + args + ");"
        "[o.f(" + args + "), f.call(o" + (args.empty() ? "" : ", ") + args + "), f.apply(o, [" + args + "]),"
        " Reflect.apply(f, o, [" + args + "]), b(), g.v,"
        " (function () { 'use strict'; return f(" + args + "); })(),"
        " (function () { try { o.f('throw'); } catch (x) { return x.name + ': ' + x.message; } })()].join(' ; ')";
    const std::string want = call + "o" + tail + " ; " + call + "o" + tail + " ; " + call + "o" + tail + " ; " +
                             call + "o" + tail + " ; " + call + "o" + tail + " ; 0|" +
                             [&] {
                               std::string u;
                               for (int i = 0; i < length; ++i) u += std::string(i ? "," : "") + "undefined";
                               return u;
                             }() +
                             "|g" + tail + " ; " + call + "undefined" + tail +
                             " ; RangeError: thrown by magic " + std::to_string(magic);
    EXPECT_EQ(completion_text(e, src.c_str()), want) << "length " << length << ", " << argc << " arguments";
  }
  JS_FreeValue(e.ctx, global);
}

// An object whose hooks answer for indexes alone lists its own keys as an
// ordinary object with the same keys does: the indexes first, in order,
// then the names, then the symbols, in the order they were defined, for
// Reflect.ownKeys, Object.keys, for-in and JSON. Counts and keys are
// seeded.
TEST(QuickJs, IndexOnlyObjectsListTheirIndexesFirst) {
  Engine e;
  if (!index_only_class) JS_NewClassID(&index_only_class);
  const JSClassDef def = {"IndexOnly", nullptr, nullptr, nullptr, &index_only_exotic};
  ASSERT_EQ(JS_NewClass(e.rt, index_only_class, &def), 0);
  JSValue global = JS_GetGlobalObject(e.ctx);
  JS_SetPropertyStr(e.ctx, global, "make", JS_NewCFunction(e.ctx, make_index_only, "make", 1));
  JS_FreeValue(e.ctx, global);
  ASSERT_TRUE(run(e,
                  "function keysOf(o) { var k = []; for (var x in o) k.push(x);"
                  "  return [Reflect.ownKeys(o).map(String).join(), Object.keys(o).join(), k.join(),"
                  "    JSON.stringify(o)].join(' / '); }"
                  "function both(count, seed) {"
                  "  var o = make(count), m = {}, s = seed;"
                  "  for (var i = 0; i < count; i++) m[i] = i;"
                  "  var names = ['z', 'a', 'length', '4294967295', '-1', '01', 'b'];"
                  "  for (var n = 0; n < 6; n++) {"
                  "    s = (Math.imul(s, 1103515245) + 12345) >>> 0;"
                  "    var key = (s >>> 8) % 5 == 0 ? Symbol.for('s' + n) : names[(s >>> 16) % names.length] + n;"
                  "    o[key] = n; m[key] = n;"
                  "    if ((s >>> 4) % 3 == 0) { delete o[key]; delete m[key]; }"
                  "  }"
                  "  var a = keysOf(o), b = keysOf(m);"
                  "  return a === b ? 'same' : a + ' <> ' + b; }"));
  std::mt19937 gen(7);
  for (int round = 0; round < 30; ++round) {
    const std::string call = "both(" + std::to_string(gen() % 12) + ", " + std::to_string(gen() % 100000) + ")";
    EXPECT_EQ(completion_text(e, call.c_str()), "same") << call;
  }
}

// Recursions through the conversions that operators make of an object
// operand (the valueOf or toString of byte code called by +, -, *, /, %,
// **, unary +, <, <=, >, >=, == and !=, first or second operand, after a
// method answering an object, read through a getter, with a parameter,
// strict, an arrow function) reach far more than a C frame per level would
// allow, the same depth each time, twice as deep with twice the budget.
TEST(QuickJs, RecursionThroughOperatorConversionsGoesDeepWithinTheStackBudget) {
  const RecursionCase cases[] = {
      {"unary plus", "inc => { var o = { valueOf() { inc(); return +o; } }; return () => +o; }"},
      {"sum with a number", "inc => { var o = { valueOf() { inc(); return o + 1; } }; return () => o + 1; }"},
      {"sum with the object second", "inc => { var o = { valueOf() { 'use strict'; inc(); "
                                     "if (this !== o || arguments.length) throw 0; return 1 + o; } }; return () => 1 + o; }"},
      {"tree made text by toString", "inc => { class N { constructor(d) { this.d = d; } "
                                     "toString() { inc(); return '(' + new N(this.d + 1) + ')'; } } return () => '' + new N(0); }"},
      {"toString after a valueOf answering an object",
       "inc => { var o = { valueOf() { return {}; }, toString() { inc(); return o + ''; } }; return () => o + ''; }"},
      {"difference of two objects", "inc => { var p = { valueOf() { return 1; } }, "
                                    "o = { valueOf() { inc(); return o - p; } }; return () => p - o; }"},
      {"other arithmetic", "inc => { var n = 0, o = { valueOf() { inc(); var k = n++ % 4; "
                           "return k == 0 ? o * 2 : k == 1 ? o / 2 : k == 2 ? 7 % o : o ** 2; } }; return () => o * 1; }"},
      {"comparisons", "inc => { var n = 0, p = { valueOf() { return 0; } }, o = { valueOf() { inc(); var k = n++ % 4; "
                      "return k == 0 ? o < 1 : k == 1 ? 1 > o : k == 2 ? o <= p : p >= o; } }; return () => o < 1; }"},
      {"loose equality", "inc => { var n = 0, o = { valueOf() { inc(); var k = n++ % 3; "
                         "return k == 0 ? o == 1 : k == 1 ? true != o : 'x' == o; } }; return () => o == 1; }"},
      {"valueOf with a parameter", "inc => { var o = { valueOf(x) { inc(); if (x !== undefined || arguments.length) "
                                   "throw 0; return +o; } }; return () => +o; }"},
      {"valueOf read through a getter",
       "inc => { var o = { get valueOf() { return function () { inc(); return +o; }; } }; return () => +o; }"},
      {"arrow toString", "inc => { var o = { valueOf: null, toString: () => { inc(); return 'x' + o; } }; "
                         "return () => 'x' + o; }"},
      {"Symbol.toPrimitive by unary plus",
       "inc => { var o = { [Symbol.toPrimitive]() { inc(); return +o; } }; return () => +o; }"},
      {"Symbol.toPrimitive checking its hint, 'this' and arguments",
       "inc => { var want = 'number', n = 0, o = { [Symbol.toPrimitive](h) {"
       " 'use strict'; inc(); var k = n++ % 4; if (h !== want || this !== o || arguments.length !== 1) throw h;"
       " return k == 0 ? (want = 'number', 1 - o) : k == 1 ? (want = 'default', o + 1) :"
       " k == 2 ? (want = 'number', 2 < o) : (want = 'default', o == 3); } };"
       " return () => (want = 'number', o - 1); }"},
      {"Symbol.toPrimitive of a wrapper made at each level",
       "inc => { class W { constructor(v) { this.v = v; } [Symbol.toPrimitive](h) { inc(); "
       "return new W(this.v + 1) * 1 + 1; } } return () => +new W(0); }"},
      {"Symbol.toPrimitive as an arrow",
       "inc => { var o = { [Symbol.toPrimitive]: () => { inc(); return o + ''; } }; return () => o + ''; }"},
  };
  expect_depth_doubles_with_budget(cases, 2000);
}

// Recursions through the conversions of the substitutions of template
// literals (a toString making its text with a template of its children,
// the object after strings and numbers, in tail position, valueOf after a
// toString answering an object, strict and checking its 'this' and
// arguments, an explicit concat of a string, Symbol.toPrimitive checking
// its hint, of wrappers made at each level) reach far more than a C
// frame per level would allow, the same depth each time, twice as deep
// with twice the budget.
TEST(QuickJs, RecursionThroughTemplateSubstitutionsGoesDeepWithinTheStackBudget) {
  const RecursionCase cases[] = {
      {"toString", "inc => { var o = { toString() { inc(); return `${o}`; } }; return () => `${o}`; }"},
      {"tree", "inc => { class N { constructor(d) { this.d = d; } toString() { inc(); "
               "return `(${this.d} ${new N(this.d + 1)})`; } } return () => `${new N(0)}`; }"},
      {"after strings and numbers", "inc => { var o = { toString() { inc(); var x = `a${1}b${'c'}${o}`; return x; } }; "
                                    "return () => `${o}`; }"},
      {"tail position", "inc => { var o = { toString() { inc(); return `${o}!`; } }; return () => `${o}`; }"},
      {"valueOf after a toString answering an object",
       "inc => { var o = { toString() { return {}; }, valueOf() { inc(); return `${o}`; } }; return () => `${o}`; }"},
      {"strict", "inc => { var o = { toString() { 'use strict'; inc(); if (this !== o || arguments.length) throw 0; "
                 "return `${o}`; } }; return () => `${o}`; }"},
      {"explicit concat", "inc => { var s = 'x', o = { toString() { inc(); return s.concat(1, o); } }; "
                          "return () => s.concat(o); }"},
      {"Symbol.toPrimitive", "inc => { var o = { [Symbol.toPrimitive]() { inc(); return `${o}`; } }; "
                             "return () => `${o}`; }"},
      {"Symbol.toPrimitive checking its hint, 'this' and arguments, after other objects",
       "inc => { var p = { toString() { return 'p'; } }, o = { [Symbol.toPrimitive](h) { 'use strict'; inc(); "
       "if (h !== 'string' || this !== o || arguments.length !== 1) throw h; return `${p}-${o}`; } }; "
       "return () => `${1}${o}`; }"},
      {"Symbol.toPrimitive of a wrapper made at each level, by concat",
       "inc => { class W { constructor(d) { this.d = d; } [Symbol.toPrimitive]() { inc(); "
       "return 'w'.concat(this.d, new W(this.d + 1)); } } return () => `${new W(0)}`; }"},
  };
  expect_depth_doubles_with_budget(cases, 1200);
}

// Recursion through String() of an object, whose toString or valueOf
// makes its text with String() again (a tree's printer, after a toString
// answering an object, strict and checking its 'this' and arguments, with
// more arguments than one, in tail position, through another name of
// String, Symbol.toPrimitive checking its hint, of a tree), goes deep within the stack budget, the same depth each time,
// twice as deep with twice the budget.
TEST(QuickJs, RecursionThroughStringCallsGoesDeepWithinTheStackBudget) {
  const RecursionCase cases[] = {
      {"toString", "inc => { var o = { toString() { inc(); return String(o); } }; return () => String(o); }"},
      {"tree", "inc => { class N { constructor(d) { this.d = d; } toString() { inc(); "
               "return '(' + this.d + ' ' + String(new N(this.d + 1)) + ')'; } } return () => String(new N(0)); }"},
      {"valueOf after a toString answering an object",
       "inc => { var o = { toString() { return {}; }, valueOf() { inc(); return String(o); } }; return () => String(o); }"},
      {"strict", "inc => { var o = { toString() { 'use strict'; inc(); if (this !== o || arguments.length) throw 0; "
                 "var s = String(o); return s; } }; return () => String(o); }"},
      {"more arguments in tail position",
       "inc => { var o = { toString() { inc(); return String(o, 1, 2, 3); } }; return () => String(o, 4); }"},
      {"another name", "inc => { var S = String, o = { toString: () => { inc(); return S(o) + 1; } }; return () => S(o); }"},
      {"Symbol.toPrimitive", "inc => { var o = { [Symbol.toPrimitive]() { inc(); return String(o); } }; "
                             "return () => String(o); }"},
      {"Symbol.toPrimitive checking its hint, 'this' and arguments, more arguments in tail position",
       "inc => { var o = { [Symbol.toPrimitive](h, x) { 'use strict'; inc(); "
       "if (h !== 'string' || x !== undefined || this !== o || arguments.length !== 1) throw h; "
       "return String(o, 1, 2); } }; return () => String(o, 3); }"},
      {"Symbol.toPrimitive of a tree",
       "inc => { class N { constructor(d) { this.d = d; } [Symbol.toPrimitive]() { inc(); "
       "return '(' + this.d + String(new N(this.d + 1)) + ')'; } } return () => String(new N(0)); }"},
  };
  expect_depth_doubles_with_budget(cases, 1200);
}

// Seeded expressions of every operator that converts an object operand,
// and template literals and concat calls that convert their arguments,
// whose operands are objects (valueOf, toString and Symbol.toPrimitive of
// seeded kinds: logging their 'this', arguments, hint and stack, strict, arrows,
// answering objects, booleans, strings, symbols and big integers,
// throwing, missing, read through logging getters, on prototypes),
// symbols, null, booleans, strings, numbers and big integers, the methods
// making further expressions, some in generators, under a plain recursion
// of seeded depth (a last part of the seeds making only template
// literals, concat and String() calls, of objects with Symbol.toPrimitive
// more often): the same values, logs (the order of the conversions),
// errors and stacks in 512 KiB, where the conversions run in their
// callers' loops, as in 32 MiB, where every one is a C call.
TEST(QuickJs, DeepOperatorConversionsGiveWhatShallowOnesGive) {
  on_thread_of_stack(size_t(48) << 20, [] {
    const char* src = R"(
var out = [];
for (var seed = 1; seed <= 80; seed++) {
  var r = rng(seed), log = [], work = 0, made = 0, texts = seed > 60;
  var step = n => n <= 0 || ++work > 300 ? 1 : pick()(n - 1);
  var methods = [
    (n, id) => function () { log.push(id + 'v' + (this === undefined ? 'u' : typeof this) + arguments.length); return step(n); },
    (n, id) => function () { 'use strict'; log.push(id + 's' + typeof this); return String(step(n)); },
    (n, id) => function () { log.push(id + 'o'); step(n); return {}; },
    (n, id) => function () { if (r() < 0.3) throw new Error('conv ' + id); return step(n) + 0.5; },
    (n, id) => () => { log.push(id + 'a'); return step(n) > 2; },
    (n, id) => function () { log.push(id + 'y'); return Symbol(id); },
    (n, id) => undefined,
    (n, id) => function (h) { log.push(id + 'p' + h + arguments.length); return step(n); },
    (n, id) => function () { log.push(id + 'b'); return BigInt(step(n) | 0); },
    (n, id) => function () { log.push(id + 'k' + new Error().stack.split('\n').slice(0, 3).join('/')); return step(n); },
  ];
  var method = (n, id) => methods[r() * methods.length | 0](n, id);
  var object = n => { var id = 'o' + made++, o = {}, k = r();
    if (k < (texts ? 0.6 : 0.25)) o[Symbol.toPrimitive] = method(n, id + 'P');
    if (k > 0.8) { var vo = method(n, id + 'V');
      Object.defineProperty(o, 'valueOf', { get() { log.push(id + 'get'); return vo; } }); }
    else o.valueOf = method(n, id + 'V');
    o.toString = method(n, id + 'S');
    return r() < 0.15 ? Object.create(o) : o; };
  var operand = n => { var k = r(); return k < 0.55 ? object(n) : k < 0.62 ? Symbol('q') : k < 0.69 ? null :
    k < 0.76 ? k < 0.72 : k < 0.84 ? 'txt' + (r() * 9 | 0) : k < 0.92 ? r() * 10 | 0 : 3n; };
  var ops = [(a, b) => a + b, (a, b) => a - b, (a, b) => a * b, (a, b) => a / b, (a, b) => a % b,
    (a, b) => a ** b, a => +a, (a, b) => a < b, (a, b) => a <= b, (a, b) => a > b, (a, b) => a >= b,
    (a, b) => a == b, (a, b) => a != b, (a, b) => { 'use strict'; return a + b + a; },
    (a, b) => (function* () { yield a * b; })().next().value];
  // the conversions of template literals, concat and String()
  var textOps = [(a, b) => `${a}|${b}`, (a, b) => `<${a + b}>`,
    (a, b) => 'k'.concat(1, a, b), (a, b) => { 'use strict'; return `${a}${b}`; },
    (a, b) => String.prototype.concat.call(a, b), (a, b) => new String('w').concat(a, b),
    (a, b) => String(a) + String(b, a), a => { 'use strict'; return String(a); }, (a, b) => String(a, b, 1, 2),
    (a, b) => { return String(b, a, b, a); }, a => (0, String)(a) + new String(a), (a, b) => String(`${a}`, b)];
  if (texts) ops = textOps; else ops = ops.concat(textOps);
  var show = v => typeof v === 'symbol' ? v.toString() : typeof v + ':' + String(v);
  var pick = () => { var op = ops[r() * ops.length | 0]; return n => { var a = operand(n), b = operand(n);
    try { var v = op(a, b); log.push(show(v)); return typeof v === 'number' ? v : 1; } catch (e) {
      log.push(e.message + '|' + e.stack.split('\n').slice(0, 3).join('|')); if (r() < 0.3) throw e; return -1; } }; };
  function deep(d) { return d > 0 ? deep(d - 1) + 1 : step(60); }
  try { out.push(show(deep(r() * 2000 | 0))); } catch (e) { out.push(overflow(e) ? 'overflow' : 'E' + e.message); }
  out.push(log.join(' '));
}
out.join('\n');
)";
    const std::string got = same_in_small_and_large_budget(src);
    EXPECT_EQ(got.find("overflow"), std::string::npos);
    for (const char* seen : {"Vvobject0", "Ssobject", "Ppnumber1", "Ppdefault1", "get", "Vo", "Vy",
                             "toPrimitive", "conv o", "cannot convert symbol to number", "boolean:true", "string:", "Vb",
                             "Ppstring1", "at String.concat (<anonymous>)", "cannot convert symbol to string",
                             "at String (<anonymous>)"})
      EXPECT_NE(got.find(seen), std::string::npos) << seen;
  });
}

// On a thread of a small C stack, with a budget within it, recursions
// through operator conversions (valueOf, toString after an object,
// Symbol.toPrimitive, `==`, comparisons, a template literal, String(),
// both by Symbol.toPrimitive too),
// getters, proxy traps and map callbacks, mixed with plain calls at
// seeded levels, end in the overflow error rather than past the stack's
// end, and the budget is all given back.
TEST(QuickJs, DeepConversionsOnASmallStackEndInTheOverflowError) {
  testsupport::on_small_stack([] {
    RecursionEngine e(160 << 10);
    EXPECT_EQ(completion_text(e, R"(
var plain = () => depth(inc => function f(n) { inc(); return f(n + 1) + 1; });
var forms = [next => +{ valueOf: next }, next => ({ valueOf: next }) + 1, next => 1 < { valueOf: next },
  next => ({ valueOf: next }) == 2, next => '' + { valueOf() { return {}; }, toString: next },
  next => +{ [Symbol.toPrimitive]: next }, next => `${{ toString: next }}`, next => String({ toString: next }),
  next => String({ [Symbol.toPrimitive]: next }), next => `${{ [Symbol.toPrimitive]: next }}`,
  next => String({ [Symbol.toPrimitive]: next }, 1),
  next => new (new Proxy(function () {}, { construct() { next(); return {}; } }))(),
  next => new (new Proxy(class { constructor() { next(); } }, {}))(),
  next => delete new Proxy({}, { deleteProperty() { next(); return true; } }).x,
  next => { var k = 'x'; return delete new Proxy(new Proxy({}, { deleteProperty() { next(); return true; } }), {})[k]; },
  next => ({ get x() { return next(); } }).x, next => new Proxy({}, { get: next }).x, next => [0].map(next)[0],
  next => next() * { valueOf: () => 2 }, next => next()];
var mix = seed => { var r = rng(seed), levels = 0, picks = [];
  for (var i = 0; i < 61; i++) picks.push(r() * forms.length | 0);
  function next() { levels++; forms[picks[levels % picks.length]](next); return 1; }
  try { next(); return 'no error'; } catch (e) { return overflow(e) && levels > 100 ? 'overflow' : levels + ' ' + e; } };
var before = plain(), bad = [];
for (var seed = 1; seed <= 40; seed++) { var got = mix(seed); if (got !== 'overflow') bad.push(seed + ': ' + got); }
var after = plain();
bad.length ? bad.join('; ') : after === before ? 'same' : before + ' then ' + after;
)"),
              "same");
  });
}

// Copies of arrays whose values mix those with a count (strings, ropes,
// objects, symbols, BigInts) and those without (numbers, booleans, null,
// undefined) in every proportion and order, made by slice, concat and
// splice, read back and dropped in turn: each copy holds the values of
// its source, and once all are dropped and collected, the counts of
// objects and of blocks held come back to what one warm-up round left, so that
// no value is counted once too often (it would stay) or too rarely (read
// after its free, or its count gone below what holds it).
TEST(QuickJs, CopiesOfArraysOfMixedValuesCountEachValueOnce) {
  Engine e;
  std::string src = qjstest::seeded(7) + R"js(
var kinds = [() => rnd(1000), () => rnd(100) + 0.5, () => 'w' + rnd(50), () => ('r' + rnd(9)).repeat(3) + rnd(9),
  () => ({ id: rnd(9) }), () => Symbol('s'), () => BigInt(rnd(9)) * 100000000000000000000n, () => null,
  () => undefined, () => rnd(2) === 0, () => [rnd(3)]];
var kept = [];
var round = () => {
  var bad = 0;
  for (var c = 0; c < 300; c++) {
    // the share of values with a count, and runs of one kind or another
    var n = pick([0, 1, 7, 8, 9, 31, 32, 33, 40, 100, 300]), share = pick([0, 1, 2, 5, 9, 10]), run = pick([1, 1, 4, 16]);
    var a = [], k = 0;
    while (a.length < n) {
      k = rnd(10) < share ? pick([2, 3, 4, 5, 6, 10]) : pick([0, 1, 7, 8, 9]);
      for (var j = 0; j < run && a.length < n; j++) a.push(kinds[k]());
    }
    var s = rnd(n + 1), t = s + rnd(n - s + 1), copies = [a.slice(s, t), a.concat(a.slice(0, rnd(n + 1))), a.slice()];
    var removed = a.slice().splice(s, t - s);
    for (var i = s; i < t; i++) if (copies[0][i - s] !== a[i] || removed[i - s] !== a[i]) bad++;
    for (var i = 0; i < n; i++) if (copies[1][i] !== a[i] || copies[2][i] !== a[i]) bad++;
    if (rnd(4) === 0) kept.push(pick(copies));
    copies = removed = null;
    if (rnd(3) === 0) a = null;
  }
  return bad;
};
)js";
  ASSERT_EQ(completion_text(e, src.c_str()), "undefined");
  auto counts = [&] {
    JS_RunGC(e.rt);
    JSMemoryUsage u;
    JS_ComputeMemoryUsage(e.rt, &u);
    return std::to_string(u.obj_count) + " objects " + std::to_string(u.malloc_count) + " blocks";
  };
  // the first round makes the shapes, atoms and strings that stay
  EXPECT_EQ(completion_text(e, "round() + ' ' + kept.length"), "0 85");
  EXPECT_EQ(completion_text(e, "kept = []; kept.length"), "0");
  std::string warm = counts();
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(completion_text(e, "var r = round(); kept = []; r"), "0");
    EXPECT_EQ(counts(), warm) << i;
  }
}

// A script evaluated at an origin in its document counts its lines from the
// origin's line, and the columns of its first line from the origin's column:
// in stacks of functions made at once and of those compiled at their first
// call, and in syntax errors. Its source text and the code it compiles
// itself count from their own start.
TEST(QuickJs, ScriptsEvaluatedAtAnOriginCountPositionsFromIt) {
  Engine e;
  const std::string src =
      "var first = new Error('a').stack;\n"
      "function late() {\n"
      "  return new Error('b').stack;\n"
      "}\n"
      "var inner = eval('\\n new Error(\"c\").stack');\n";
  JSValue r = JS_EvalAt(e.ctx, src.data(), src.size(), "page.html", JS_EVAL_TYPE_GLOBAL, 9, 20);
  ASSERT_FALSE(JS_IsException(r)) << e.exception_text();
  JS_FreeValue(e.ctx, r);
  EXPECT_EQ(completion_text(e, "first"), "Error: a\n    at page.html:10:33");
  EXPECT_EQ(completion_text(e, "late()"), "Error: b\n    at late (page.html:12:10)\n    at <case>:1:1");
  EXPECT_EQ(completion_text(e, "inner.split('\\n')[1]"),
            "    at eval (eval at <anonymous> (page.html:14:13), <anonymous>:2:2)");
  EXPECT_EQ(completion_text(e, "late.toString()"), "function late() {\n  return new Error('b').stack;\n}");
  const std::string bad = "\n  (;";
  JSValue failed = JS_EvalAt(e.ctx, bad.data(), bad.size(), "page.html", JS_EVAL_TYPE_GLOBAL, 2, 5);
  ASSERT_TRUE(JS_IsException(failed));
  JSValue exc = JS_GetException(e.ctx);
  EXPECT_EQ(line_col(e, exc), "4:4");
  JS_FreeValue(e.ctx, exc);
  // The next plain eval starts from the script's own first line again.
  JS_FreeValue(e.ctx, JS_Eval(e.ctx, "0", 1, "x.js", JS_EVAL_TYPE_GLOBAL));
  EXPECT_EQ(completion_text(e, "new Error().stack"), "Error\n    at <case>:1:1");
}

// A function made at an origin counts the lines of its body from it, and
// the columns of the body's line it names from the origin's column; its script is the one
// named. It is made as the Function constructor makes its functions: a body
// that closes early is refused, and its source reads as written.
TEST(QuickJs, FunctionsMadeAtAnOriginCountTheirBodyFromIt) {
  Engine e;
  auto make = [&](const char* body, int line, int col) {
    JSValue args[2] = {JS_NewString(e.ctx, "a"), JS_NewString(e.ctx, body)};
    JSValue fn = JS_NewFunctionAt(e.ctx, 2, args, "page.html", 1, line, col);
    JS_FreeValue(e.ctx, args[0]);
    JS_FreeValue(e.ctx, args[1]);
    return fn;
  };
  JSValue fn = make("with (a) return function () {\n  return new Error('x').stack;\n};", 9, 20);
  ASSERT_FALSE(JS_IsException(fn)) << e.exception_text();
  JSValue global = JS_GetGlobalObject(e.ctx);
  JS_SetPropertyStr(e.ctx, global, "made", fn);
  EXPECT_EQ(completion_text(e, "made({})().split('\\n').slice(0, 2).join('|')"),
            "Error: x|    at page.html:10:30");
  EXPECT_EQ(completion_text(e, "made({}).toString()"), "function () {\n  return new Error('x').stack;\n}");
  // The wrapper's lines before the body's line count back from the origin,
  // those before the document's first as its first.
  JSValue top = make("with (a) return function () { return new Error('y').stack; };", 0, 5);
  ASSERT_FALSE(JS_IsException(top)) << e.exception_text();
  JS_SetPropertyStr(e.ctx, global, "top", top);
  EXPECT_EQ(completion_text(e, "top({})().split('\\n')[1]"), "    at page.html:1:38");
  JS_FreeValue(e.ctx, global);
  struct Bad {
    const char* body;
    const char* place;
  } bad[] = {
      {"with (a) return function () {\n  foo(\n};", "10:1"},
      {"with (a) return function () {\n  (;\n};", "9:24"},
      {"}); globalThis.ran = 1; ({", "8:1"},
  };
  for (const Bad& b : bad) {
    JSValue f = make(b.body, 8, 20);
    ASSERT_TRUE(JS_IsException(f)) << b.body;
    JSValue exc = JS_GetException(e.ctx);
    EXPECT_EQ(line_col(e, exc), b.place) << b.body;
    // The place noted for the uncaught error is the same.
    JSValue file = JS_UNDEFINED;
    int line = 0, col = 0;
    EXPECT_EQ(JS_GetThrowSite(e.ctx, exc, &file, &line, &col), 1) << b.body;
    const char* file_text = JS_ToCString(e.ctx, file);
    EXPECT_EQ(std::string(file_text ? file_text : "") + ":" + std::to_string(line) + ":" + std::to_string(col),
              "page.html:" + std::string(b.place)) << b.body;
    JS_FreeCString(e.ctx, file_text);
    JS_FreeValue(e.ctx, file);
    JS_FreeValue(e.ctx, exc);
  }
  EXPECT_EQ(completion_text(e, "typeof ran"), "undefined");
  // The Function constructor still counts from its own start.
  EXPECT_EQ(completion_text(e, "Function('return new Error(\"z\").stack')().split('\\n')[1]"),
            "    at eval (eval at <anonymous> (<case>:1:1), <anonymous>:3:8)");
}

// A module compiled at an origin has the name it was given, while its
// functions name the document and count their positions from the origin.
TEST(QuickJs, ModulesCompiledAtAnOriginNameTheirDocument) {
  Engine e;
  const std::string src = "export const s = new Error('m').stack;\nexport function f() { return new Error('n').stack; }\n";
  JSValue m = JS_CompileModuleAt(e.ctx, src.data(), src.size(), "page.html#inline-1", "page.html", 4, 8);
  ASSERT_FALSE(JS_IsException(m)) << e.exception_text();
  auto* def = static_cast<JSModuleDef*>(JS_VALUE_GET_PTR(m));
  JSAtom name = JS_GetModuleName(e.ctx, def);
  const char* name_text = JS_AtomToCString(e.ctx, name);
  EXPECT_STREQ(name_text, "page.html#inline-1");
  JS_FreeCString(e.ctx, name_text);
  JS_FreeAtom(e.ctx, name);
  JSValue done = JS_EvalFunction(e.ctx, m);
  ASSERT_FALSE(JS_IsException(done)) << e.exception_text();
  JS_FreeValue(e.ctx, done);
  JSValue ns = JS_GetModuleNamespace(e.ctx, def);
  JSValue global = JS_GetGlobalObject(e.ctx);
  JS_SetPropertyStr(e.ctx, global, "ns", ns);
  JS_FreeValue(e.ctx, global);
  EXPECT_EQ(completion_text(e, "ns.s.split('\\n')[1]"), "    at page.html:5:26");
  EXPECT_EQ(completion_text(e, "ns.f().split('\\n')[1]"), "    at Module.f (page.html:6:30)");
  const std::string bad = "\n  (;";
  JSValue failed = JS_CompileModuleAt(e.ctx, bad.data(), bad.size(), "page.html#inline-2", "page.html", 4, 8);
  ASSERT_TRUE(JS_IsException(failed));
  JSValue exc = JS_GetException(e.ctx);
  EXPECT_EQ(line_col(e, exc), "6:4");
  JS_FreeValue(e.ctx, exc);
}

// An error's stack begins with a line of its name and message: the name as
// it is when the stack is first read (a subclass's constructor names its
// errors after the base constructor made them; one that cannot be read is
// told in its place), the message as it was made with; the frames follow.
// A stack written keeps what was written.
TEST(QuickJs, ErrorStacksBeginWithTheNameAndMessage) {
  Engine e;
  struct Case {
    const char* src;
    const char* want;
  };
  const Case cases[] = {
      {"new Error('plain').stack", "Error: plain\n    at <case>:1:1"},
      {"new RangeError().stack.split('\\n')[0]", "RangeError"},
      {"(function f() { return new TypeError('two\\nlines').stack; })()",
       "TypeError: two\nlines\n    at f (<case>:1:24)\n    at <case>:1:61"},
      {"class Mine extends Error { constructor(m) { super(m); this.name = 'Mine'; } }\n"
       "new Mine('m').stack.split('\\n')[0]",
       "Mine: m"},
      {"var x = new Error('made'); x.message = 'changed'; x.name = 'Later'; x.stack.split('\\n')[0]", "Later: made"},
      {"var x = new Error('kept'); x.stack; x.name = 'Later'; x.stack.split('\\n')[0]", "Error: kept"},
      {"var x = new Error('only'); x.name = ''; x.stack.split('\\n')[0]", "only"},
      {"var x = new Error('s'); x.stack = 'written'; x.stack", "written"},
      {"var x = new Error('d'); Object.getOwnPropertyDescriptor(x, 'stack').value.split('\\n')[0]", "Error: d"},
      {"Reflect.ownKeys(new Error('k')).join()", "message,stack"},
      {"try { null.q } catch (x) { x.stack.split('\\n')[0] }", "TypeError: cannot read property 'q' of null"},
      {"var x = new Error('g'); Object.defineProperty(x, 'name', { get() { throw new RangeError('r'); } });"
       "x.stack.split('\\n')[0]",
       "<error: RangeError: r>: g"},
      {"var x = new Error('s'); x.name = Symbol('S'); x.stack.split('\\n')[0]",
       "<error: TypeError: cannot convert symbol to string>: s"},
  };
  for (const Case& c : cases) EXPECT_EQ(completion_text(e, c.src), c.want) << c.src;
}

// The frames of a stack read as V8 writes them, which page libraries
// parse: a function's name and place, an anonymous function's place alone,
// a method after its owner's type, "new" before a constructor, built-ins at
// "<anonymous>", eval and Function() code named after the call that made
// it; calls passed on by call, apply and bound functions, and built-ins
// another built-in calls, leave no frame.
TEST(QuickJs, StackFramesReadAsPageLibrariesParseThem) {
  Engine e;
  ASSERT_TRUE(run(e,
                  "globalThis.top3 = f => { try { f(); } catch (x) { return x.stack.split('\\n').slice(1, 4)"
                  ".map(l => l.trim()).join(' | '); } };\n"
                  "globalThis.thrower = function thrower() { throw new Error('t'); };"));
  struct Case {
    const char* src;
    const char* want;
  };
  const Case cases[] = {
      {"top3(() => ({ m() { thrower(); } }).m())",
       "at thrower (<case>:2:49) | at Object.m (<case>:1:21) | at <case>:1:37"},
      {"class K { constructor() { thrower(); } } top3(() => new K())",
       "at thrower (<case>:2:49) | at new K (<case>:1:27) | at <case>:1:53"},
      {"class S { static go() { null.x; } } top3(() => S.go())",
       "at S.go (<case>:1:30) | at <case>:1:50 | at <case>:1:32"},
      {"class A { go() { thrower(); } } class B extends A {} top3(() => new B().go())",
       "at thrower (<case>:2:49) | at B.go (<case>:1:18) | at <case>:1:73"},
      {"top3(() => ({ get v() { thrower(); } }).v)",
       "at thrower (<case>:2:49) | at get v (<case>:1:25) | at <case>:1:41"},
      {"top3(() => [1].forEach(function cb() { thrower(); }))",
       "at thrower (<case>:2:49) | at cb (<case>:1:40) | at Array.forEach (<anonymous>)"},
      {"top3(() => JSON.parse('{'))",
       "at JSON.parse (<anonymous>) | at <case>:1:17 | at <case>:1:32"},
      {"top3(() => 'a'.replace(/a/, () => thrower()))",
       "at thrower (<case>:2:49) | at <case>:1:35 | at String.replace (<anonymous>)"},
      {"top3(() => thrower.call(null))",
       "at thrower (<case>:2:49) | at <case>:1:20 | at <case>:1:32"},
      {"top3(() => Reflect.apply(thrower, null, []))",
       "at thrower (<case>:2:49) | at <case>:1:20 | at <case>:1:32"},
      {"top3(() => thrower.bind(null)())",
       "at thrower (<case>:2:49) | at <case>:1:30 | at <case>:1:32"},
      {"top3(() => new Promise(() => thrower()))",
       "none"},
      {"top3(() => Math.max({ valueOf() { thrower(); } }))",
       "at thrower (<case>:2:49) | at Object.valueOf (<case>:1:35) | at Math.max (<anonymous>)"},
      {"top3(() => eval('\\n  thrower()'))",
       "at thrower (<case>:2:49) | at eval (eval at <anonymous> (<case>:1:12), <anonymous>:2:3) | at <case>:1:12"},
      {"top3(() => Function('a', 'return thrower()')())",
       "at thrower (<case>:2:49) | at eval (eval at <anonymous> (<case>:1:12), <anonymous>:3:8) | at <case>:1:45"},
      {"function named() { return eval('null.y'); } top3(named)",
       "at eval (eval at named (<case>:1:27), <anonymous>:1:6) | at named (<case>:1:27) | at <case>:1:32"},
      {"top3(function () { 'use strict'; thrower(); })",
       "at thrower (<case>:2:49) | at <case>:1:34 | at <case>:1:32"},
  };
  for (const Case& c : cases) {
    std::string got = completion_text(e, c.src);
    if (got == "undefined") got = "none";
    EXPECT_EQ(got, c.want) << c.src;
  }
}

// Error.stackTraceLimit, 10 at first, bounds the frames stacks show; no
// frame at 0; an error made while it holds no number has no stack.
TEST(QuickJs, ErrorStackTraceLimitBoundsTheFrames) {
  Engine e;
  ASSERT_TRUE(run(e, "globalThis.frames = n => { function r(k) { return k ? r(k - 1) : new Error('e'); } "
                     "const s = r(n).stack; return s === undefined ? 'none' : s.split('\\n').length - 1; };"));
  struct Case {
    const char* src;
    const char* want;
  };
  const Case cases[] = {
      {"Object.getOwnPropertyDescriptor(Error, 'stackTraceLimit').value + ' ' + frames(3) + ' ' + frames(30)",
       "10 6 10"},
      {"Error.stackTraceLimit = 2; frames(30)", "2"},
      {"Error.stackTraceLimit = 0; new Error('e').stack", "Error: e"},
      {"Error.stackTraceLimit = 2.9; frames(30)", "2"},
      {"Error.stackTraceLimit = Infinity; frames(30)", "33"},
      {"Error.stackTraceLimit = -1; frames(30)", "0"},
      {"Error.stackTraceLimit = 'many'; frames(3) + ' ' + ('stack' in new Error())", "none false"},
      {"delete Error.stackTraceLimit; frames(3)", "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(completion_text(e, c.src), c.want) << c.src;
}

// An async function resumed by a job has no callers on the stack: the
// async functions awaiting it, innermost first, stand in for them, each at
// its 'await'; a stack limit counts them too.
TEST(QuickJs, AsyncFunctionsAwaitingTheOneThatThrewCloseItsStack) {
  Engine e;
  const char* src =
      "globalThis.out = [];\n"
      "async function inner() { await null; throw new Error('late'); }\n"
      "async function middle() { await inner(); }\n"
      "const o = { async outer() { try { await middle(); } catch (x) { out.push(x.stack); } } };\n"
      "o.outer();\n"
      "(async () => { await 0; Error.stackTraceLimit = 2; try { await middle(); } catch (x) { out.push(x.stack); } "
      "Error.stackTraceLimit = 10; })();\n";
  JSValue r = JS_Eval(e.ctx, src, strlen(src), "a.js", JS_EVAL_TYPE_GLOBAL);
  ASSERT_FALSE(JS_IsException(r)) << e.exception_text();
  JS_FreeValue(e.ctx, r);
  JSContext* job_ctx;
  while (JS_ExecutePendingJob(e.rt, &job_ctx) > 0) {
  }
  EXPECT_EQ(completion_text(e, "out.join('\\n--\\n')"),
            "Error: late\n    at inner (a.js:2:44)\n    at async middle (a.js:3:27)\n"
            "    at async Object.outer (a.js:4:35)\n--\n"
            "Error: late\n    at inner (a.js:2:44)\n    at async middle (a.js:3:27)");
}

// The frames of scripts whose names start with the hidden prefix, and of
// the built-ins they call, are left out of stacks; other frames stay.
TEST(QuickJs, FramesOfHiddenScriptsAreLeftOut) {
  Engine e;
  const char* hidden = "function helper(f) { return [1].map(() => f())[0]; }";
  JSValue r = JS_Eval(e.ctx, hidden, strlen(hidden), "own:helpers.js", JS_EVAL_TYPE_GLOBAL);
  ASSERT_FALSE(JS_IsException(r)) << e.exception_text();
  JS_FreeValue(e.ctx, r);
  const char* probe = "helper(function page() { return new Error('h').stack; }).split('\\n').slice(1).join('|')";
  EXPECT_EQ(completion_text(e, probe),
            "    at page (<case>:1:33)|    at own:helpers.js:1:43|    at Array.map (<anonymous>)|"
            "    at helper (own:helpers.js:1:33)|    at <case>:1:1");
  JS_SetHiddenScriptPrefix(e.rt, "own:");
  EXPECT_EQ(completion_text(e, probe), "    at page (<case>:1:33)|    at <case>:1:1");
  JS_SetHiddenScriptPrefix(e.rt, nullptr);
  EXPECT_NE(completion_text(e, probe).find("own:helpers.js"), std::string::npos);
}

// Where the last value thrown was thrown: the innermost function frame it
// passed through, at the throw, or at the call of the native that threw
// (a finally clause passes it on without moving it); the parse position of
// a syntax error; nothing for another value.
TEST(QuickJs, TheLastValueThrownKnowsWhereItWasThrown) {
  struct Case {
    const char* name;
    const char* source;
    const char* site;  // file:line:col, or empty when unknown
  } cases[] = {
      {"a string", "\n  throw 'plain';", "s.js:2:3"},
      {"an error made elsewhere", "var made = new Error('m');\nfunction f() { throw made; }\nf();", "s.js:2:16"},
      {"inside a callback of a native", "[1].forEach(() => {\n    null.x; });", "s.js:2:10"},
      {"a native's own error", "Object.defineProperty(1, 'a', {});", "s.js:1:8"},
      {"thrown again in a catch", "try { nope(); } catch (e) {\n  throw e; }", "s.js:2:3"},
      {"passed on by a finally", "try {\n  try { nope(); } finally { 0; }\n} finally { }", "s.js:2:9"},
      {"thrown in a finally", "try { nope(); } finally {\n  throw 'other'; }", "s.js:2:3"},
      {"a syntax error", "var a = 1;\nvar b = );", "s.js:2:9"},
  };
  for (const Case& c : cases) {
    Engine e;
    JSValue r = JS_Eval(e.ctx, c.source, strlen(c.source), "s.js", JS_EVAL_TYPE_GLOBAL);
    ASSERT_TRUE(JS_IsException(r)) << c.name;
    JSValue thrown = JS_GetException(e.ctx);
    JSValue file = JS_UNDEFINED;
    int line = 0, col = 0;
    ASSERT_EQ(JS_GetThrowSite(e.ctx, thrown, &file, &line, &col), 1) << c.name;
    const char* name = JS_ToCString(e.ctx, file);
    EXPECT_EQ(std::string(name ? name : "") + ":" + std::to_string(line) + ":" + std::to_string(col), c.site)
        << c.name;
    JS_FreeCString(e.ctx, name);
    JS_FreeValue(e.ctx, file);
    // Another value has no place, nor has the value once something else was thrown.
    JSValue other = JS_NewObject(e.ctx);
    EXPECT_EQ(JS_GetThrowSite(e.ctx, other, &file, &line, &col), 0) << c.name;
    JS_FreeValue(e.ctx, JS_Eval(e.ctx, "try { throw 0 } catch (_) {}", 28, "t.js", JS_EVAL_TYPE_GLOBAL));
    EXPECT_EQ(JS_GetThrowSite(e.ctx, thrown, &file, &line, &col), 0) << c.name;
    JS_FreeValue(e.ctx, other);
    JS_FreeValue(e.ctx, thrown);
  }
}

// A literal's field of a key the object has already (from a spread, an
// earlier field, an accessor) and a class field over a key the instance
// has (from a base class's constructor): the key keeps its first place and
// takes the value and the attributes of a field, or the definition throws
// where the key cannot be redefined. Each case's body runs twice, the
// second time through the layouts met the first. The answers are
// Chromium's.
TEST(QuickJs, FieldsOfKeysTheObjectHasTakeTheirPlaceAndTheFieldsAttributes) {
  struct Case {
    const char* name;
    const char* body;
    const char* want;
  };
  const Case cases[] = {
      {"after a spread", "const o = { id: 1, score: 2, tag: 't' }; return show({ ...o, score: 5 });",
       "id=1wec score=5wec tag=twec"},
      {"after a spread, then a new key", "return show({ ...{ a: 1, b: 2 }, a: 3, c: 4 });", "a=3wec b=2wec c=4wec"},
      {"twice in the literal", "return show({ a: 1, b: 2, a: 3 });", "a=3wec b=2wec"},
      {"an object value replaced", "const v = { n: 1 }; return show({ ...{ v: v }, v: 7 }) + ' ' + v.n;", "v=7wec 1"},
      {"over a getter", "return show({ get a() { return 1; }, b: 2, a: 3 });", "a=3wec b=2wec"},
      {"a getter over a value", "return show({ a: 1, get a() { return 2; } });", "a=accessor"},
      {"__proto__ then a field of the name", "return show({ __proto__: null, ['__proto__']: 1, x: 2 });",
       "__proto__=1wec x=2wec"},
      {"a computed key", "const k = 'id'; return show({ ...{ id: 1, n: 2 }, [k]: 9 });", "id=9wec n=2wec"},
      {"a class field over a value",
       "class B { constructor() { this.x = 1; this.y = 2; } } class C extends B { x = 5; } return show(new C());",
       "x=5wec y=2wec"},
      {"a class field over a read-only value",
       "class B { constructor() { Object.defineProperty(this, 'x', { value: 1, writable: false, enumerable: false, "
       "configurable: true }); } } class C extends B { x = 5; } return show(new C());",
       "x=5wec"},
      {"a class field over a fixed value",
       "class B { constructor() { Object.defineProperty(this, 'x', { value: 1 }); } } class C extends B { x = 5; } "
       "try { return show(new C()); } catch (e) { return e.name; }",
       "TypeError"},
      {"a class field of a frozen instance",
       "class B { constructor() { this.x = 1; Object.freeze(this); } } class C extends B { x = 5; } "
       "try { return show(new C()); } catch (e) { return e.name; }",
       "TypeError"},
  };
  const char* show = R"js(
    var show = o => Reflect.ownKeys(o).map(k => { const d = Reflect.getOwnPropertyDescriptor(o, k);
      return String(k) + ('value' in d ? '=' + String(d.value) + (d.writable ? 'w' : '') + (d.enumerable ? 'e' : '') +
        (d.configurable ? 'c' : '') : '=accessor'); }).join(' ');
  )js";
  for (const Case& c : cases) {
    Engine e;
    ASSERT_EQ(completion_text(e, show), "undefined");
    std::string src = std::string("(() => { let r; for (let i = 0; i < 2; i++) r = (() => { ") + c.body +
                      " })(); return r; })()";
    EXPECT_EQ(completion_text(e, src.c_str()), c.want) << c.name;
  }
}

// An arguments object read only for its length and its elements is made
// when a read needs more than the call's arguments give: its elements are
// the parameters as they are now where mapped and the values given where
// not, a read past them, of a name or of a symbol makes the one object of
// the call, and an object that leaves the function, is captured, written
// or named by eval or `with` is made at the start as before. The answers
// but the last (a frame) are Chromium's.
TEST(QuickJs, ArgumentsObjectsReadAsTheObjectsTheyWouldBe) {
  struct Case {
    const char* name;
    const char* src;
    const char* want;
  };
  const Case cases[] = {
      {"length of a sloppy and a strict function, none given and many",
       "function f() { return arguments.length; } function s() { 'use strict'; return arguments.length; } "
       "[f(), f(1, 2, 3), s(), s(1, 2, 3, 4, 5, 6, 7, 8, 9, 10)].join()",
       "0,3,0,10"},
      {"elements at a constant, a parameter and a local index",
       "function c() { return arguments[0]; } function p(i) { return arguments[i]; } function l() { var k = "
       "2; return arguments[k]; } [c('a'), c(), p(1, 'b'), p(3, 1), l(0, 1, 'c')].join()",
       "a,,b,,c"},
      {"a mapped element is its parameter as it is now, not the value given",
       "function f(a, b) { var r = arguments[0]; a = 10; b = 20; return [r, arguments[0], arguments[1], "
       "arguments.length].join(); } [f(1, 2), f(1)].join('|')",
       "1,10,20,2|1,10,,1"},
      {"an unmapped element is the value given",
       "function s(a) { 'use strict'; return [arguments[0], a].join(); } function d(a, b = 5) { return "
       "[arguments.length, arguments[1], b].join(); } [s(1), d(1), d(1, undefined), d(1, 2)].join('|')",
       "1,1|1,,5|2,,5|2,2,2"},
      {"an element past the arguments, negative or fractional reads the prototype chain",
       "Object.prototype[3] = 'p3'; function f() { return [arguments[3], arguments[-1], arguments[1.5], "
       "arguments[0.0]].join(); } const r = [f(1), f(1, 2, 3, 4)].join('|'); delete Object.prototype[3]; r",
       "p3,,,1|4,,,1"},
      {"a getter on the prototype chain sees one arguments object",
       "const seen = []; Object.defineProperty(Object.prototype, 6, { get() { seen.push(this); return 1; }, "
       "configurable: true }); function f(a) { arguments[6]; a = 2; arguments[6]; return [seen.length, "
       "seen[0] === seen[1], Object.prototype.toString.call(seen[0]), seen[0][0]].join(); } const r = f(1); "
       "delete Object.prototype[6]; r",
       "2,true,[object Arguments],2"},
      {"names and symbols of the object made when read",
       "function f() { return [arguments['0'], arguments['length'], typeof arguments[Symbol.iterator], "
       "arguments.callee === f].join(); } f(4, 5)",
       "4,2,function,true"},
      {"callee of a strict function throws",
       "function s() { 'use strict'; return arguments.callee; } try { s(); 'no' } catch (e) { "
       "e.constructor.name }",
       "TypeError"},
      {"a key converted to a string, and arguments as a key",
       "function f() { return arguments[{ toString() { return '1'; } }]; } function g(o) { return "
       "o[arguments]; } [f('p', 'q'), g({ '[object Arguments]': 'k' })].join()",
       "q,k"},
      {"objects that leave the function, spread, captured, in eval and in with",
       "function e() { return arguments; } function sp() { return [...arguments].join('-'); } function cl() { "
       "return (() => arguments[0])(); } function ev() { return eval('arguments[1]'); } function w(o) { with "
       "(o) { return arguments[0]; } } const a = e(1, 2); [a.length, a[1], Object.prototype.toString.call(a), "
       "sp(1, 2, 3), cl(8), ev(0, 9), w({ arguments: ['w'] })].join()",
       "2,2,[object Arguments],1-2-3,8,9,w"},
      {"writes to the object, its length and a call of an element",
       "function f() { arguments[0] = 5; return arguments[0]; } function g() { arguments.length = 1; return "
       "arguments.length; } function h() { return arguments[0](); } [f(1), g(1, 2), h(function () { return "
       "typeof this + this.length; })].join()",
       "5,1,object1"},
      {"a loop over the arguments, a recursion and a callback's arguments",
       "function sum() { let s = 0; for (let i = 0; i < arguments.length; i++) s += arguments[i]; return s; } "
       "function rec(n) { return n <= 0 ? arguments.length : rec(n - 1, 1, 2) + arguments[0]; } [sum(1, 2, 3, "
       "4), rec(3, 1), [1, 2, 3].map(function (v) { return arguments.length + arguments[1]; }).join(' "
       "')].join()",
       "10,9,3 4 5"},
      {"generators, methods and calls through apply, call and bind",
       "function* g() { yield arguments[0]; yield arguments.length; } class C { m() { return arguments[0] + "
       "arguments.length; } } function l() { return arguments.length; } function z() { return arguments[0]; } "
       "[[...g(5, 6)].join(' '), new C().m(4, 5), l.apply(null, [1, 2, 3, 4]), z.call(null, 'c'), "
       "z.bind(null, 'b')()].join()",
       "5 2,6,4,c,b"},
      {"a throw from an element read names its place",
       "function f() { return arguments[0].x.y; } try { f({}) } catch (e) { e.stack.split('\\n').slice(0, "
       "2).join('|') }",
       "TypeError: cannot read property 'y' of undefined|    at f (<case>:1:38)"},
  };
  for (const Case& c : cases) EXPECT_EQ(qjstest::run(c.src), c.want) << c.name;
}

// Functions of seeded shapes (parameters written, defaults, strict mode,
// reads of the arguments' length and of elements at every kind of key,
// apply given the arguments, loops over them, the object passed on)
// called with seeded arguments: the digest of their answers is the one
// the engine gave when every call made its arguments object at its start.
TEST(QuickJs, SeededArgumentsReadsAnswerAsObjectsMadeAtTheStart) {
  const char* body = R"js(
var out = [];
var g = function () {
  return [this === undefined ? 'u' : typeof this, arguments.length, [].join.call(arguments, '.')].join();
};
Object.prototype[7] = 'P7';
for (var n = 0; n < 400; n++) {
  var np = rnd(4), params = [];
  for (var i = 0; i < np; i++) params.push('p' + i);
  var kind = rnd(4);
  if (kind === 1 && np) params[np - 1] = params[np - 1] + ' = 5';
  var stmts = [], nstm = 1 + rnd(5);
  var keys = ['0', '1', '2', 'k', 'p0', '7', '-1', '"length"', '"0"', 'k + 1', '1.5'];
  for (var j = 0; j < nstm; j++) {
    var c = rnd(9);
    if (c === 0 && np) stmts.push('p' + rnd(np) + ' = ' + rnd(100) + ';');
    else if (c === 1) stmts.push('r.push(arguments.length);');
    else if (c === 2) stmts.push('r.push(arguments[' + pick(keys) + ']);');
    else if (c === 3) stmts.push('r.push(g.apply(null, arguments));');
    else if (c === 4) stmts.push('r.push(g.apply(this, arguments));');
    else if (c === 5) stmts.push('for (var q = 0; q < arguments.length; q++) r.push(arguments[q]);');
    else if (c === 6 && rnd(3) === 0) stmts.push('r.push(Object.keys(arguments).join("/"));');
    else if (c === 7 && np) stmts.push('r.push(p' + rnd(np) + ');');
    else stmts.push('k = ' + rnd(4) + ';');
  }
  var src = 'function (' + params.join(', ') + ') { ' + (kind === 2 ? '"use strict"; ' : '') +
            'var r = [], k = 1; ' + stmts.join(' ') + ' return r.join(","); }';
  var f;
  try { f = (0, eval)('(' + src + ')'); } catch (e) { out.push('syntax ' + e.message); continue; }
  for (var t = 0; t < 3; t++) {
    var na = rnd(6), args = [];
    for (var a = 0; a < na; a++) args.push(pick([a, 'x' + a, undefined, null, { v: a }]));
    try { out.push(f.apply(pick([null, {}]), args)); } catch (e) { out.push('threw ' + e.name); }
    try { out.push(f(...args)); } catch (e) { out.push('threw ' + e.name); }
  }
}
var h = 0; var s = out.join('\n'); for (var i = 0; i < s.length; i++) h = Math.imul(h ^ s.charCodeAt(i), 16777619);
(h >>> 0).toString(16) + ' ' + out.length;
)js";
  const std::pair<int, const char*> want[] = {
      {11, "59481754 2400"}, {12, "e7dee7c8 2400"}, {13, "eb9e0c1c 2400"}};
  for (const auto& [seed, digest] : want)
    EXPECT_EQ(qjstest::run(qjstest::seeded(seed) + body), digest) << seed;
}
