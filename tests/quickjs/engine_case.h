// A runtime and context of the bare engine for tests, and the completion
// value of a global script as text.
#pragma once

#include <cstring>
#include <string>

extern "C" {
#include "quickjs.h"
}

namespace qjstest {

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

// A global script's completion value as a string, or "THROW " and its error.
inline std::string completion_text(Engine& e, const char* src) {
  JSValue r = JS_Eval(e.ctx, src, strlen(src), "<case>", JS_EVAL_TYPE_GLOBAL);
  if (JS_IsException(r)) return "THROW " + e.exception_text();
  const char* s = JS_ToCString(e.ctx, r);
  std::string out = s ? s : "<no string>";
  JS_FreeCString(e.ctx, s);
  JS_FreeValue(e.ctx, r);
  return out;
}

// A global script's completion value in a fresh engine, or "THROW " and its error.
inline std::string run(const char* src) {
  Engine e;
  return completion_text(e, src);
}
inline std::string run(const std::string& src) { return run(src.c_str()); }

// The head of a seeded case script: rnd(n) gives 0 to n - 1, pick(a) one of
// a's elements, the same sequence for the same seed.
inline std::string seeded(int seed) {
  return "var seed = " + std::to_string(seed) + ";\n" + R"js(
var rnd = n => {
  seed = (seed + 0x6d2b79f5) | 0;
  var z = Math.imul(seed ^ (seed >>> 15), seed | 1);
  z ^= z + Math.imul(z ^ (z >>> 7), z | 61);
  return ((z ^ (z >>> 14)) >>> 0) % n;
};
var pick = a => a[rnd(a.length)];
)js";
}

}  // namespace qjstest
