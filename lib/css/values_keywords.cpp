/*
 * Turns CSS keywords into small code bytes, mostly by a linear search of a constant table through
 * lookup_keyword, which answers 255 for a word the table lacks. Words are compared exactly, so the
 * functions that take a string_view need it lower-cased beforehand, while those that take a
 * ComponentValue lower-case the ident themselves. The cursor and intrinsic-size lookups replace
 * 255 with a code of their own, and font stretch answers with an optional percentage instead. The
 * list styles share one table whose row number is the code, read in both directions.
 */
#include "css/values_keywords.h"

#include "css/values.h"
#include "css/values_reader.h"

namespace css {

uint8_t overflow_keyword(std::string_view word) {
  // overlay shares code 4 with auto, so the two cannot be told apart after the lookup.
  static constexpr KeywordCode kTable[] = {{"visible", 0}, {"hidden", 1}, {"clip", 2},
                                           {"scroll", 3},  {"auto", 4},   {"overlay", 4}};
  return lookup_keyword(kTable, word);
}

uint8_t border_style_word(std::string_view word) {
  static constexpr KeywordCode kTable[] = {
      {"none", 0},  {"hidden", 1}, {"solid", 2}, {"dashed", 3}, {"dotted", 4},
      {"double", 5}, {"groove", 6}, {"ridge", 7}, {"inset", 8},  {"outset", 9}};
  return lookup_keyword(kTable, word);
}

uint8_t border_style_keyword(const ComponentValue& value) {
  auto word = ident_lowercase(value);
  // A value that yields no ident word gets the same 255 as an unknown word, so the caller has a
  // single failure to test for.
  return word ? border_style_word(*word) : 255;
}

uint8_t text_align_keyword(std::string_view word) {
  // Prefixed spellings need rows of their own because the lookup strips no prefixes. -webkit-left
  // is plain left (0), but -webkit-center keeps code 4, apart from center (2).
  static constexpr KeywordCode kTable[] = {
      {"left", 0},         {"start", kTextAlignStart}, {"-moz-left", 0},  {"-khtml-left", 0},
      {"-webkit-left", 0}, {"right", 1},          {"end", kTextAlignEnd}, {"-moz-right", 1},
      {"-khtml-right", 1}, {"-webkit-right", 1},  {"center", 2},          {"justify", 3},
      {"justify-all", 3},  {"-webkit-center", 4}, {"-moz-center", 4},     {"-khtml-center", 4}};
  return lookup_keyword(kTable, word);
}

uint8_t cursor_keyword(std::string_view word) {
  static constexpr KeywordCode kTable[] = {{"auto", 0},          {"hand", 2},    {"pointer", 2},
                                           {"text", 3},          {"vertical-text", 3},
                                           {"no-drop", 4},       {"not-allowed", 4}};
  uint8_t code = lookup_keyword(kTable, word);
  // The word default has no row and gets its 1 through this fallback, as does a misspelt word, so
  // the result cannot be used to reject a declaration.
  return code == 255 ? 1 : code;
}

namespace {

// The list-style-type keywords by code: those up to 10 are drawn as
// themselves, the others as the code drawn_as gives.
struct ListStyleKeyword {
  std::string_view word;
  uint8_t drawn_as;
};
// The row number is the code: inserting or moving a row renumbers those after it, and each of the
// first eleven must keep a drawn_as equal to its own index. lower-latin is row 34 and is drawn as
// 5, the code of lower-alpha. Row 255 would be taken for an unknown word, so the table can hold
// 255 rows at most.
constexpr ListStyleKeyword kListStyles[] = {
    {"none", 0},           {"disc", 1},           {"circle", 2},          {"square", 3},
    {"decimal", 4},        {"lower-alpha", 5},     {"upper-alpha", 6},     {"lower-roman", 7},
    {"upper-roman", 8},    {"disclosure-open", 9}, {"disclosure-closed", 10}, {"decimal-leading-zero", 4},
    {"cjk-decimal", 4},    {"thai", 4},           {"hebrew", 4},          {"bengali", 4},
    {"persian", 4},        {"armenian", 4},        {"upper-armenian", 4},  {"lower-armenian", 4},
    {"georgian", 4},       {"hiragana", 4},        {"katakana", 4},        {"hiragana-iroha", 4},
    {"katakana-iroha", 4}, {"devanagari", 4},      {"lower-greek", 4},     {"arabic-indic", 4},
    {"cjk-ideographic", 4}, {"japanese-formal", 4}, {"japanese-informal", 4}, {"korean-hangul-formal", 4},
    {"simp-chinese-informal", 4}, {"trad-chinese-informal", 4}, {"lower-latin", 5}, {"upper-latin", 6}};

}  // namespace

uint8_t list_style_type(std::string_view word) {
  for (size_t i = 0; i < std::size(kListStyles); ++i) {
    if (kListStyles[i].word == word) return uint8_t(i);
  }
  return 255;
}

// Codes past the table, 255 included, are drawn as decimal.
uint8_t list_style_drawn(uint8_t code) { return code < std::size(kListStyles) ? kListStyles[code].drawn_as : 4; }

std::string_view list_style_name(uint8_t code) {
  // The word as written survives here: code 34 gives lower-latin, although it is drawn as
  // lower-alpha.
  return code < std::size(kListStyles) ? kListStyles[code].word : std::string_view("none");
}

std::optional<float> font_stretch_keyword(std::string_view word) {
  struct Entry {
    std::string_view word;
    float percent;
  };
  static constexpr Entry kTable[] = {
      {"ultra-condensed", 50},  {"extra-condensed", 62.5f}, {"condensed", 75},
      {"semi-condensed", 87.5f}, {"normal", 100},            {"semi-expanded", 112.5f},
      {"expanded", 125},        {"extra-expanded", 150},    {"ultra-expanded", 200}};
  for (const auto& e : kTable) {
    if (e.word == word) return e.percent;
  }
  return std::nullopt;
}

uint8_t intrinsic_size_keyword(const ComponentValue& value) {
  static constexpr KeywordCode kTable[] = {
      {"min-content", 1},        {"min-intrinsic", 1},      {"-webkit-min-content", 1},
      {"max-content", 2},        {"intrinsic", 2},          {"-webkit-max-content", 2},
      {"fit-content", 3},        {"-webkit-fit-content", 3}, {"-moz-fit-content", 3}};
  auto word = ident_lowercase(value);
  if (!word) return 0;
  uint8_t code = lookup_keyword(kTable, *word);
  // Failure is 0 here, not 255, so a caller can test the result as a truth value.
  return code == 255 ? 0 : code;
}

uint8_t box_pack_keyword(std::string_view word) {
  static constexpr KeywordCode kTable[] = {{"start", 0}, {"end", 1}, {"center", 2}, {"justify", 3}};
  return lookup_keyword(kTable, word);
}

uint8_t flex_direction_keyword(std::string_view word) {
  static constexpr KeywordCode kTable[] = {
      {"row", 0}, {"row-reverse", 1}, {"column", 2}, {"column-reverse", 3}};
  return lookup_keyword(kTable, word);
}

uint8_t flex_wrap_keyword(std::string_view word) {
  static constexpr KeywordCode kTable[] = {{"nowrap", 0}, {"wrap", 1}, {"wrap-reverse", 2}};
  return lookup_keyword(kTable, word);
}

uint8_t animation_direction_keyword(std::string_view word) {
  static constexpr KeywordCode kTable[] = {
      {"normal", 0}, {"reverse", 1}, {"alternate", 2}, {"alternate-reverse", 3}};
  return lookup_keyword(kTable, word);
}

uint8_t fill_mode_keyword(std::string_view word) {
  static constexpr KeywordCode kTable[] = {
      {"none", 0}, {"forwards", 1}, {"backwards", 2}, {"both", 3}, {"auto", 4}};
  return lookup_keyword(kTable, word);
}

bool is_easing_keyword(std::string_view word) {
  return word == "ease" || word == "linear" || word == "ease-in" || word == "ease-out" ||
         word == "ease-in-out" || word == "step-start" || word == "step-end";
}

}  // namespace css
