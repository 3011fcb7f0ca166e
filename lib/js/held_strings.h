// What natives work out from a script string (a parsed selector list, a
// lowered attribute name), kept by the string itself: a call with a string
// met lately, such as a literal in a loop, finds it without reading the
// text. Each slot holds its string, so no other string can take its address
// while the slot lasts; the holder must go before its runtime does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "quickjs.h"

namespace js {

template <typename T, size_t N = 64>
class HeldStrings {
 public:
  HeldStrings() = default;
  HeldStrings(const HeldStrings&) = delete;
  HeldStrings& operator=(const HeldStrings&) = delete;
  ~HeldStrings() {
    if (!rt_) return;
    for (Slot& slot : slots_) JS_FreeValueRT(rt_, slot.text);
  }

  // What was kept for the string `text`, or null (also for a value that is
  // no plain string).
  const T* find(JSValueConst text) const {
    if (JS_VALUE_GET_TAG(text) != JS_TAG_STRING) return nullptr;
    const Slot& slot = slots_[slot_of(text)];
    const bool same = JS_VALUE_GET_TAG(slot.text) == JS_TAG_STRING && JS_VALUE_GET_PTR(slot.text) == JS_VALUE_GET_PTR(text);
    return same ? &slot.value : nullptr;
  }

  // Keeps `value` for the string `text` in place of what its slot held; a
  // value that is no plain string is not kept.
  void keep(JSContext* ctx, JSValueConst text, T value) {
    if (JS_VALUE_GET_TAG(text) != JS_TAG_STRING) return;
    rt_ = JS_GetRuntime(ctx);
    Slot& slot = slots_[slot_of(text)];
    JS_FreeValueRT(rt_, slot.text);
    slot.text = JS_DupValueRT(rt_, text);
    slot.value = std::move(value);
  }

 private:
  struct Slot {
    JSValue text = JS_UNDEFINED;
    T value{};
  };
  static size_t slot_of(JSValueConst text) { return (reinterpret_cast<uintptr_t>(JS_VALUE_GET_PTR(text)) >> 4) % N; }

  JSRuntime* rt_ = nullptr;
  std::array<Slot, N> slots_;
};

}  // namespace js
