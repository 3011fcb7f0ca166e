// The window and frame natives of the table N, registered by realm
// installation after the DOM and host natives.
#pragma once

#include <span>
#include <vector>

#include "js/native.h"
#include "net/url.h"

namespace js {

std::span<const NativeSpec> window_natives();

// Whether the running script's window (the innermost entered realm, else
// `realm`) may navigate window `target` to `url`: a sandboxed window reaches
// only itself and the windows below it, and its top window when its sandbox
// allows top navigation. A refusal is told on the sandboxed window's console.
bool may_navigate(RealmState& realm, uint32_t target, const net::Url& url);

// A new script array of the values: whole 32-bit values as integers, the
// rest as floats. On failure the engine's exception is pending.
JSValue f64_list_to_array(JSContext* ctx, const std::vector<double>& values);

}  // namespace js
