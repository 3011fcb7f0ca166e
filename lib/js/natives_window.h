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
// `realm`) may navigate window `target` to `url`: itself and the windows
// below it always; a sandboxed window nothing else but its top window when
// its sandbox allows top navigation; any other window its top window and
// the windows whose ancestors (or themselves) are of its origin. A refusal
// is told on the source's console.
bool may_navigate(RealmState& realm, uint32_t target, const net::Url& url);

// A new script array of the values: whole 32-bit values as integers, the
// rest as floats. On failure the engine's exception is pending.
JSValue f64_list_to_array(JSContext* ctx, const std::vector<double>& values);

}  // namespace js
