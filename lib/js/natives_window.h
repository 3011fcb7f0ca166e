// The window and frame natives of the table N, registered by realm
// installation after the DOM and host natives.
#pragma once

#include <span>
#include <vector>

#include "js/native.h"

namespace js {

std::span<const NativeSpec> window_natives();

// A new script array of the values: whole 32-bit values as integers, the
// rest as floats. On failure the engine's exception is pending.
JSValue f64_list_to_array(JSContext* ctx, const std::vector<double>& values);

}  // namespace js
