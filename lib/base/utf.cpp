#include "base/utf.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace base {
namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Whether any of the 32 bytes at p has its top bit set: four words merged,
// which compilers turn into one vector test.
bool has_high_bit_in_32(const char* p) {
  uint64_t w[4];
  std::memcpy(w, p, sizeof w);
  return ((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ull) != 0;
}

}  // namespace

char32_t next_utf8(std::string_view s, size_t& pos) {
  auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  size_t need;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // past U+10FFFF
  } else {
    ++pos;
    return kReplacementChar;
  }
  size_t i = pos + 1;
  for (size_t k = 0; k < need; ++k, ++i) {
    if (i >= s.size()) break;
    auto b = static_cast<unsigned char>(s[i]);
    bool ok = k == 0 ? (b >= lo && b <= hi) : is_continuation(b);
    if (!ok) break;
    cp = (cp << 6) | (b & 0x3F);
    if (k + 1 == need) {
      pos = i + 1;
      return cp;
    }
  }
  pos = i;
  return kReplacementChar;
}

void append_utf8(std::string& out, char32_t c) {
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacementChar;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::u16string utf8_to_utf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t pos = 0; pos < s.size();) {
    if (static_cast<unsigned char>(s[pos]) < 0x80) {
      out.push_back(static_cast<char16_t>(s[pos++]));
      continue;
    }
    char32_t c = next_utf8(s, pos);
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 | (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string utf16_to_utf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    append_utf8(out, c);  // a lone surrogate becomes U+FFFD here
  }
  return out;
}

std::string sanitize_utf8(std::string_view s) {
  if (is_valid_utf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  for (size_t pos = 0; pos < s.size();) append_utf8(out, next_utf8(s, pos));
  return out;
}

namespace {

// The length of the well-formed sequence at s[pos], a byte from 0x80, or
// zero when there is none there (the forms next_utf8 takes as characters).
inline size_t sequence_length(std::string_view s, size_t pos) {
  auto at = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const size_t left = s.size() - pos;
  const unsigned char b0 = at(pos);
  if (b0 >= 0xC2 && b0 <= 0xDF) return left >= 2 && is_continuation(at(pos + 1)) ? 2 : 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  size_t need;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // past U+10FFFF
  } else {
    return 0;
  }
  if (left < need || at(pos + 1) < lo || at(pos + 1) > hi || !is_continuation(at(pos + 2))) return 0;
  if (need == 4 && !is_continuation(at(pos + 3))) return 0;
  return need;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
  const size_t n = s.size();
  for (size_t pos = 0; pos < n;) {
    // Runs of ASCII, most of a page, are stepped over 32 bytes at a time,
    // then eight; the loop stops at the first byte with its top bit set.
    while (pos + 32 <= n && !has_high_bit_in_32(s.data() + pos)) pos += 32;
    while (pos + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, s.data() + pos, 8);
      uint64_t high = word & 0x8080808080808080ull;
      if (high == 0) {
        pos += 8;
        continue;
      }
      if constexpr (std::endian::native == std::endian::little) pos += static_cast<size_t>(std::countr_zero(high)) / 8;
      break;
    }
    if (pos >= n) break;
    if (static_cast<unsigned char>(s[pos]) < 0x80) {
      ++pos;
      continue;
    }
    // Text of another script is one such sequence after another.
    while (pos < n && static_cast<unsigned char>(s[pos]) >= 0x80) {
      size_t length = sequence_length(s, pos);
      if (length == 0) return false;
      pos += length;
    }
  }
  return true;
}

std::string truncate_utf8(std::string_view s, size_t max_bytes) {
  if (s.size() <= max_bytes) return std::string(s);
  size_t end = max_bytes;
  while (end > 0 && is_continuation(static_cast<unsigned char>(s[end]))) --end;
  return std::string(s.substr(0, end));
}

size_t skip_unicode_white_space(std::string_view s, size_t pos) {
  while (pos < s.size()) {
    size_t next = pos;
    if (!is_unicode_white_space(next_utf8(s, next))) break;
    pos = next;
  }
  return pos;
}

std::string_view trim_unicode_white_space(std::string_view s) {
  s.remove_prefix(skip_unicode_white_space(s, 0));
  // Walk forward remembering where the last other character ended.
  size_t end = 0;
  for (size_t pos = 0; pos < s.size();) {
    if (!is_unicode_white_space(next_utf8(s, pos))) end = pos;
  }
  return s.substr(0, end);
}

}  // namespace base
