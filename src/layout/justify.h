// Where justified text takes the room its line leaves: after word
// separators, and on both sides of Chinese and Japanese characters.
#pragma once

#include <cstdint>

namespace layout {

enum class Expansion : uint8_t {
  kNone,       // a letter or mark: the text around it stays together
  kSpace,      // a space, tab or no-break space: room goes after it
  kIdeograph,  // an ideograph, kana or CJK symbol: room goes before and after it
};

Expansion expansion_of(char32_t c);

}  // namespace layout
