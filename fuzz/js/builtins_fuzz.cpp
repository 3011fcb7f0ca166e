// Arbitrary scripts through the engine, in a fresh context each, with the
// jobs they queue run after them: the seeds call the newer built-ins (the
// Set methods over set-likes that change the set while it is walked,
// Promise.try, Error.isError, RegExp.escape, Iterator helpers re-entered and
// closed while they run, ArrayBuffer transfer, base64 and hex with every
// last-chunk handling, Float16Array, Math.sumPrecise, Array.fromAsync),
// which the mutations recombine.
// No script may crash; one that never ends is cut by the interrupt handler.
#include <chrono>
#include <cstdint>
#include <string>

extern "C" {
#include "quickjs.h"
}

namespace {

using Clock = std::chrono::steady_clock;

struct Engine {
  JSRuntime* rt = JS_NewRuntime();
  Clock::time_point deadline{};

  Engine() {
    JS_SetMemoryLimit(rt, 64 << 20);
    JS_SetMaxStackSize(rt, 256 << 10);
    JS_SetInterruptHandler(
        rt, [](JSRuntime*, void* self) { return Clock::now() > static_cast<Engine*>(self)->deadline ? 1 : 0; }, this);
  }
};

Engine& engine() {
  static auto* e = new Engine();
  return *e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Engine& e = engine();
  std::string source(reinterpret_cast<const char*>(data), size);
  e.deadline = Clock::now() + std::chrono::milliseconds(50);
  JSContext* ctx = JS_NewContext(e.rt);
  if (!ctx) return 0;
  JSValue r = JS_Eval(ctx, source.c_str(), source.size(), "<fuzz>", JS_EVAL_TYPE_GLOBAL);
  if (JS_IsException(r)) JS_FreeValue(ctx, JS_GetException(ctx));
  JS_FreeValue(ctx, r);
  JSContext* job_ctx;
  for (int i = 0; i < 1000 && JS_ExecutePendingJob(e.rt, &job_ctx) != 0; ++i) {
    if (Clock::now() > e.deadline) break;
  }
  // Jobs still queued hold the context; they run (or are dropped) with the
  // next input's, and the collection frees what this one left.
  JS_FreeContext(ctx);
  JS_RunGC(e.rt);
  return 0;
}
