/*
 * Maps glyph names to Unicode values, or to the letters of a ligature. unicode_of looks the name
 * up in the table first, so a listed name wins over the numeric forms, and falls back to the part
 * before an underscore last.
 */
#include "pdf/glyph_names.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace pdf::glyphs {
namespace {

uint32_t hex(std::string_view s) {
  uint32_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() ? v : 0;
}

bool all_hex(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
  });
}

}  // namespace

uint32_t unicode_of(std::string_view name) {
  // A dot at position 0 is kept, so ".notdef" stays whole instead of becoming an empty name.
  size_t dot = name.find('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  const GlyphName* end = glyph_name_table + glyph_name_count;
  const GlyphName* it = std::lower_bound(glyph_name_table, end, name,
                                         [](const GlyphName& g, std::string_view n) { return g.name < n; });
  if (it != end && it->name == name) return it->unicode;
  // Exactly four uppercase digits fit: "uni0041" gives 0x41, while "uni004a" does not match.
  if (name.size() == 7 && name.starts_with("uni") && all_hex(name.substr(3))) return hex(name.substr(3));
  if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u' && all_hex(name.substr(1))) return hex(name.substr(1));
  size_t under = name.find('_');
  // The part passed on is shorter each time, so the recursion ends.
  if (under != std::string_view::npos && under > 0) return unicode_of(name.substr(0, under));
  return 0;
}

std::string_view multi_character(std::string_view name) {
  struct M {
    const char* name;
    const char* text;
  };
  static constexpr M table[] = {{"ff", "ff"}, {"fi", "fi"}, {"fl", "fl"}, {"ffi", "ffi"}, {"ffl", "ffl"},
                                {"f_f", "ff"}, {"f_i", "fi"}, {"f_l", "fl"}, {"f_f_i", "ffi"}, {"f_f_l", "ffl"},
                                {"IJ", "IJ"}, {"ij", "ij"}, {"s_t", "st"}, {"c_t", "ct"}};
  for (const M& m : table)
    if (name == m.name) return m.text;
  return {};
}

}  // namespace pdf::glyphs
