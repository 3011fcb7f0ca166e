// The embedded engine builds, runs modules and can be interrupted.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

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

}  // namespace
