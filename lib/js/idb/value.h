// Stored IndexedDB values: a clone record written as one tag byte (0 to 22)
// per node followed by its payload, and read back with bounded counts and
// nesting (as deep as a value may be serialized).
#pragma once

#include <optional>
#include <span>

#include "js/clone.h"
#include "js/idb/wire.h"

namespace js::idb {

void encode_value(const clone::CloneRecord& node, wire::Bytes& out);
wire::Bytes encode_value(const clone::CloneRecord& node);
// One node at the reader, with all that it nests; the reader moves past it
// only when it is whole.
std::optional<clone::CloneRecord> decode_value(wire::Reader& r);
// A whole stored value: exactly one node and nothing after it.
std::optional<clone::CloneRecord> decode_stored_value(std::span<const uint8_t> bytes);

}  // namespace js::idb
