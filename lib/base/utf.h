// UTF-8 and UTF-16 conversion; malformed input becomes U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes the code point at `pos` and advances past it. A malformed sequence
// yields U+FFFD and advances past its longest valid prefix (at least one byte),
// so each maximal invalid subpart becomes one replacement character.
char32_t next_utf8(std::string_view s, size_t& pos);

// Appends the UTF-8 form of `c`; surrogates and values past U+10FFFF append U+FFFD.
void append_utf8(std::string& out, char32_t c);

std::u16string utf8_to_utf16(std::string_view s);

// Lone surrogates become U+FFFD.
std::string utf16_to_utf8(std::u16string_view s);

// A copy with every malformed sequence replaced by U+FFFD.
std::string sanitize_utf8(std::string_view s);

bool is_valid_utf8(std::string_view s);

// The Unicode White_Space characters: 9 to 13, 32, U+0085, U+00A0, U+1680,
// U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
constexpr bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// The position of the first character at or after `pos` that is not Unicode
// White_Space (the end of `s` when there is none).
size_t skip_unicode_white_space(std::string_view s, size_t pos);

// The text without leading and trailing Unicode White_Space characters.
std::string_view trim_unicode_white_space(std::string_view s);

// The longest prefix of at most `max_bytes` bytes that does not cut a character.
std::string truncate_utf8(std::string_view s, size_t max_bytes);

}  // namespace base
