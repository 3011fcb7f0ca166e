// The selection of a text control (input or textarea), which the page's
// scripts and the browser window's editing both read and write.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "dom/dom.h"

namespace js {

// Positions count UTF-16 code units, as scripts count them; start <= end.
struct TextSelection {
  enum Direction : uint8_t { None = 0, Forward = 1, Backward = 2 };
  uint32_t start = 0, end = 0;
  Direction direction = None;
  bool operator==(const TextSelection&) const = default;
};

// The selections of a document's controls; a control without one has its
// caret at the end of its value.
using TextSelections = std::unordered_map<dom::NodeId, TextSelection>;

}  // namespace js
