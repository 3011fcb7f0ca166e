// Keyword tables of the property grammars: lower-cased word in, code byte out (255 = unknown).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace css {

struct ComponentValue;

// visible 0, hidden 1, clip 2, scroll 3, auto and overlay 4.
uint8_t overflow_keyword(std::string_view word);
// none 0, hidden 1, solid 2, dashed 3, dotted 4, double 5, groove 6, ridge 7, inset 8, outset 9.
uint8_t border_style_word(std::string_view word);
// An ident token, lower-cased, through the border-style table.
uint8_t border_style_keyword(const ComponentValue& value);
// left 0, right 1, center 2, justify 3, -webkit-center 4.
uint8_t text_align_keyword(std::string_view word);
// auto 0, default arrow 1, pointer 2, text 3, not-allowed 4; never fails.
uint8_t cursor_keyword(std::string_view word);
// Marker codes: none 0, disc 1, circle 2, square 3, decimal 4, lower-alpha 5,
// upper-alpha 6, lower-roman 7, upper-roman 8.
// A list-style-type keyword's code (255 for none of them).
uint8_t list_style_type(std::string_view word);
// The code of the marker style a code is drawn in: one of the first eleven
// (the numeric styles without a drawing of their own are drawn as decimal).
uint8_t list_style_drawn(uint8_t code);
// The keyword of a code.
std::string_view list_style_name(uint8_t code);
// The percentage of a font-stretch keyword.
std::optional<float> font_stretch_keyword(std::string_view word);
// 1 min-content, 2 max-content, 3 fit-content (with their aliases), else 0.
uint8_t intrinsic_size_keyword(const ComponentValue& value);
// -webkit-box-pack: start 0, end 1, center 2, justify 3.
uint8_t box_pack_keyword(std::string_view word);
// row 0, row-reverse 1, column 2, column-reverse 3.
uint8_t flex_direction_keyword(std::string_view word);
// nowrap 0, wrap 1, wrap-reverse 2.
uint8_t flex_wrap_keyword(std::string_view word);
// normal 0, reverse 1, alternate 2, alternate-reverse 3.
uint8_t animation_direction_keyword(std::string_view word);
// none 0, forwards 1, backwards 2, both 3, auto 4.
uint8_t fill_mode_keyword(std::string_view word);
// The seven timing-function keywords, compared as given.
bool is_easing_keyword(std::string_view word);

// Looks a word up in a table of (word, code) pairs.
struct KeywordCode {
  std::string_view word;
  uint8_t code;
};
template <size_t N>
uint8_t lookup_keyword(const KeywordCode (&table)[N], std::string_view word) {
  for (const auto& e : table) {
    if (e.word == word) return e.code;
  }
  return 255;
}

}  // namespace css
