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

}  // namespace
