// Glyph names: the Unicode value of a glyph name, and the glyph names of
// the standard, MacRoman and WinAnsi encodings of simple fonts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pdf::glyphs {

struct GlyphName {
  const char* name;
  uint32_t unicode;
};

extern const GlyphName glyph_name_table[];  // sorted by name
extern const size_t glyph_name_count;
extern const char* const standard_encoding[256];  // "" where no glyph
extern const char* const mac_roman_encoding[256];
extern const char* const win_ansi_encoding[256];

// The character a glyph name stands for: a listed name, "uniXXXX",
// "uXXXX[XX]", a suffixed name ("a.sc", "f_i" gives its first part), or 0.
uint32_t unicode_of(std::string_view name);

// Texts for names of ligatures and other multi-character glyphs
// ("f_f_i", "fi"); empty when the name is a single character.
std::string_view multi_character(std::string_view name);

}  // namespace pdf::glyphs
