// Regular expressions from arbitrary bytes through the engine's compiler and
// matcher: the first byte picks the flags (d g i m s u v y, one bit each),
// the pattern runs to the first NUL and the subject follows it. A pattern
// the compiler takes is run by exec, test, replace and split; a match found
// by the search must be the one a sticky run finds at its index, which
// checks the positions the search passes over, and replace, split and match
// must answer as they do for a subclass, whose exec takes the general way. No
// input may crash, and a match of one that never ends is cut by the
// interrupt handler.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

extern "C" {
#include "quickjs.h"
}

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kCheck = R"((() => {
class Slow extends RegExp { exec(s) { return super.exec(s); } }
return function (pattern, flags, subject) {
  let re;
  try { re = new RegExp(pattern, flags); } catch (e) { return 0; }
  const m = re.exec(subject);
  if (!re.global && !re.sticky) {
    if ((m !== null) !== re.test(subject)) return "test and exec differ";
    if (m !== null) {
      const y = new RegExp(pattern, flags + "y");
      y.lastIndex = m.index;
      const n = y.exec(subject);
      if (n === null || n.index !== m.index || n[0] !== m[0]) return "the search and a sticky run differ";
    }
  }
  const slow = new Slow(pattern, flags);
  re.lastIndex = slow.lastIndex = 0;
  if (subject.replace(re, "[$&$1$`$'$$$12]") !== subject.replace(slow, "[$&$1$`$'$$$12]"))
    return "replace and a subclass's replace differ";
  if (JSON.stringify(subject.split(re, 8)) !== JSON.stringify(subject.split(slow, 8)))
    return "split and a subclass's split differ";
  re.lastIndex = slow.lastIndex = 0;
  if (JSON.stringify(subject.match(re)) !== JSON.stringify(subject.match(slow)))
    return "match and a subclass's match differ";
  return 0;
};
})())";

struct Engine {
  JSRuntime* rt = JS_NewRuntime();
  JSContext* ctx = nullptr;
  JSValue check = JS_UNDEFINED;
  Clock::time_point deadline{};
  uint64_t runs = 0;

  Engine() {
    JS_SetMemoryLimit(rt, 64 << 20);
    JS_SetMaxStackSize(rt, 256 << 10);
    JS_SetInterruptHandler(
        rt, [](JSRuntime*, void* self) { return Clock::now() > static_cast<Engine*>(self)->deadline ? 1 : 0; }, this);
    ctx = JS_NewContext(rt);
    deadline = Clock::time_point::max();
    check = JS_Eval(ctx, kCheck, std::strlen(kCheck), "<check>", JS_EVAL_TYPE_GLOBAL);
    if (!JS_IsFunction(ctx, check)) std::abort();
  }
};

Engine& engine() {
  static auto* e = new Engine();
  return *e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char kFlags[] = "dgimsuvy";
  std::string flags;
  for (int i = 0; i < 8; ++i) {
    if (data[0] & (1 << i)) flags += kFlags[i];
  }
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t nul = rest.find('\0');
  std::string_view pattern = rest.substr(0, nul);
  std::string_view subject = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);

  Engine& e = engine();
  e.deadline = Clock::now() + std::chrono::milliseconds(50);
  JSValue args[] = {JS_NewStringLen(e.ctx, pattern.data(), pattern.size()),
                    JS_NewStringLen(e.ctx, flags.data(), flags.size()),
                    JS_NewStringLen(e.ctx, subject.data(), subject.size())};
  JSValue r = JS_Call(e.ctx, e.check, JS_UNDEFINED, 3, args);
  for (JSValue& a : args) JS_FreeValue(e.ctx, a);
  if (JS_IsString(r)) {
    // A mismatch of the matcher's own answers.
    std::abort();
  }
  if (JS_IsException(r)) JS_FreeValue(e.ctx, JS_GetException(e.ctx));
  JS_FreeValue(e.ctx, r);
  // Cycles a run may leave are collected now and then, not after each.
  if (++e.runs % 256 == 0) JS_RunGC(e.rt);
  return 0;
}
