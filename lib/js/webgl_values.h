// Script values of the WebGL backend's answers: tagged query results, object
// references, and the small list conversions other natives share.
#pragma once

#include <cstdint>
#include <vector>

#include "quickjs.h"
#include "webgl/value.h"

namespace js {

// Sets `name` on `object` (an ordinary assignment) to the number `value`.
// Answers false with the engine's exception pending.
bool set_u32_property(JSContext* ctx, JSValueConst object, const char* name, uint32_t value);
// A new Array of the numbers of `list`, each the value itself (ids of 2^31
// and above stay positive).
JSValue u32_list_to_array(JSContext* ctx, std::vector<uint32_t> list);

namespace webgl {

// The script value of a backend answer: null, a boolean, a number, a string,
// an Int32Array / Uint32Array / Float32Array, an Array of booleans, or an
// object reference {__o: kind, id}. JS_EXCEPTION when the engine fails.
JSValue to_js(JSContext* ctx, ::webgl::GlValue value);
JSValue bools_to_array(JSContext* ctx, const std::vector<bool>& list);
JSValue object_ref(JSContext* ctx, uint32_t kind, uint32_t id);
// A number as scripts see it: an integer when it fits 32 signed bits
// (keeping -0 and NaN as floats), else a double.
JSValue number(JSContext* ctx, double value);

}  // namespace webgl
}  // namespace js
