// Encoded IndexedDB keys as the storage side sees them: self-delimiting byte
// strings whose plain byte order is the key order (tags 0x10 number, 0x20
// date, 0x30 string, 0x40 binary, 0x50 array), and ranges over them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace js::idb {

// Keys are held as byte strings; std::string compares them as unsigned bytes.
using Key = std::string;

// The length of the key that starts at `pos`, or none when its bytes do not
// form a complete key.
std::optional<size_t> key_length(std::string_view bytes, size_t pos = 0);
// The value of a number key (tag 0x10 and exactly eight bytes), else none.
std::optional<double> key_number(std::string_view key);
// The number key of `n` (0 and -0 alike).
Key number_key(double n);

// A range of keys; an empty bound is absent (unbounded on that side).
struct KeyRange {
  Key lower, upper;
  bool lower_open = true, upper_open = true;
};

// Whether `key` lies in the range.
bool in_range(const KeyRange& range, std::string_view key);
// A range that can hold no key: lower above upper, or equal bounds with one
// open. An absent bound never makes a range empty.
bool range_empty(const KeyRange& range);

}  // namespace js::idb
