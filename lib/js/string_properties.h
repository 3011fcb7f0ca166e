// The strings of the Unicode properties of strings (the emoji sequences of
// \p{RGI_Emoji} and its kin in regular expressions of the `v` flag), which
// the engine asks its embedder for; they come from ICU's emoji data.
#pragma once

#include <cstddef>
#include <cstdint>

namespace js::string_properties {

// The strings of the property `name`, as the engine takes them: each entry
// its length then its code points, into *strs and their count into *len;
// 0, or -1 for a name that is no property of strings. Each list is built
// once per process on first use (from any thread) and kept for its life.
int strings_of(const char* name, const uint32_t** strs, size_t* len);

}  // namespace js::string_properties
