// Line-break opportunities between characters that are not both ASCII: the
// pair rules of the Unicode line breaking algorithm over the characters'
// line break classes (looked up in ICU), as one table of class pairs.
#include "layout/line_breaks.h"

#include <unicode/uchar.h>

#include <initializer_list>

#include "base/utf.h"

namespace layout {

namespace {

// The classes the pairs are read by: ICU's, and after them an opening
// bracket of East Asian width (a letter or digit may break before it).
constexpr int kWideOpen = U_LB_COUNT;
constexpr int kClasses = U_LB_COUNT + 1;

constexpr bool in(int c, std::initializer_list<int> set) {
  for (int s : set)
    if (c == s) return true;
  return false;
}

// Whether a line may break between a character of class `a` and one of
// class `b` (both resolved as `resolve` does), by the algorithm's rules in
// their order, each reduced to the pair it is about.
constexpr bool pair_breaks(int a, int b) {
  const bool wide_open = b == kWideOpen;
  if (wide_open) b = U_LB_OPEN_PUNCTUATION;
  if (in(b, {U_LB_ZWSPACE, U_LB_SPACE})) return false;
  if (a == U_LB_ZWSPACE) return true;
  if (a == U_LB_ZWJ || in(b, {U_LB_COMBINING_MARK, U_LB_ZWJ})) return false;
  if (a == U_LB_WORD_JOINER || b == U_LB_WORD_JOINER || a == U_LB_GLUE) return false;
  if (b == U_LB_GLUE) return in(a, {U_LB_BREAK_AFTER, U_LB_HYPHEN});
  if (in(b, {U_LB_CLOSE_PUNCTUATION, U_LB_CLOSE_PARENTHESIS, U_LB_EXCLAMATION, U_LB_INFIX_NUMERIC,
             U_LB_BREAK_SYMBOLS}))
    return false;
  if (a == U_LB_OPEN_PUNCTUATION) return false;
  if (a == U_LB_QUOTATION && b == U_LB_OPEN_PUNCTUATION) return false;
  if (in(a, {U_LB_CLOSE_PUNCTUATION, U_LB_CLOSE_PARENTHESIS}) && b == U_LB_NONSTARTER) return false;
  if (a == U_LB_BREAK_BOTH && b == U_LB_BREAK_BOTH) return false;
  if (a == U_LB_QUOTATION || b == U_LB_QUOTATION) return false;
  if (a == U_LB_CONTINGENT_BREAK || b == U_LB_CONTINGENT_BREAK) return true;
  if (in(b, {U_LB_BREAK_AFTER, U_LB_HYPHEN, U_LB_NONSTARTER}) || a == U_LB_BREAK_BEFORE) return false;
  if (a == U_LB_BREAK_SYMBOLS && b == U_LB_HEBREW_LETTER) return false;
  if (b == U_LB_INSEPARABLE) return false;
  const std::initializer_list<int> letter = {U_LB_ALPHABETIC, U_LB_HEBREW_LETTER};
  const std::initializer_list<int> affix = {U_LB_PREFIX_NUMERIC, U_LB_POSTFIX_NUMERIC};
  if ((in(a, letter) && b == U_LB_NUMERIC) || (a == U_LB_NUMERIC && in(b, letter))) return false;
  const std::initializer_list<int> pictograph = {U_LB_IDEOGRAPHIC, U_LB_E_BASE, U_LB_E_MODIFIER};
  if (a == U_LB_PREFIX_NUMERIC && in(b, pictograph)) return false;
  if (in(a, pictograph) && b == U_LB_POSTFIX_NUMERIC) return false;
  if ((in(a, affix) && in(b, letter)) || (in(a, letter) && in(b, affix))) return false;
  // Numbers: a sign or currency before the digits, a unit after them.
  if ((a == U_LB_NUMERIC && in(b, affix)) || (in(a, affix) && b == U_LB_NUMERIC)) return false;
  if (in(a, {U_LB_HYPHEN, U_LB_INFIX_NUMERIC, U_LB_NUMERIC}) && b == U_LB_NUMERIC) return false;
  // Hangul syllables and jamo.
  if (a == U_LB_JL && in(b, {U_LB_JL, U_LB_JV, U_LB_H2, U_LB_H3})) return false;
  if (in(a, {U_LB_JV, U_LB_H2}) && in(b, {U_LB_JV, U_LB_JT})) return false;
  if (in(a, {U_LB_JT, U_LB_H3}) && b == U_LB_JT) return false;
  const std::initializer_list<int> korean = {U_LB_JL, U_LB_JV, U_LB_JT, U_LB_H2, U_LB_H3};
  if ((in(a, korean) && b == U_LB_POSTFIX_NUMERIC) || (a == U_LB_PREFIX_NUMERIC && in(b, korean))) return false;
  if (in(a, letter) && in(b, letter)) return false;
  if (a == U_LB_INFIX_NUMERIC && in(b, letter)) return false;
  if (in(a, {U_LB_ALPHABETIC, U_LB_HEBREW_LETTER, U_LB_NUMERIC}) && b == U_LB_OPEN_PUNCTUATION && !wide_open)
    return false;
  if (a == U_LB_CLOSE_PARENTHESIS && in(b, {U_LB_ALPHABETIC, U_LB_HEBREW_LETTER, U_LB_NUMERIC})) return false;
  if (a == U_LB_REGIONAL_INDICATOR && b == U_LB_REGIONAL_INDICATOR) return false;
  if (a == U_LB_E_BASE && b == U_LB_E_MODIFIER) return false;
  return true;
}

using PairTable = std::array<std::array<bool, kClasses>, kClasses>;
constexpr PairTable make_pair_table() {
  PairTable t{};
  for (int a = 0; a < kClasses; ++a)
    for (int b = 0; b < kClasses; ++b) t[a][b] = pair_breaks(a, b);
  return t;
}
constexpr PairTable kPairTable = make_pair_table();

// The class a character is read as: ambiguous, unknown and surrogate ones as
// letters, those of scripts broken by a dictionary (Thai and its kin) as
// letters or, when marks, as combining marks, and small kana as ideographs
// (CSS line-break: normal).
int resolve(char32_t c) {
  int k = u_getIntPropertyValue(UChar32(c), UCHAR_LINE_BREAK);
  switch (k) {
    case U_LB_AMBIGUOUS:
    case U_LB_UNKNOWN:
    case U_LB_SURROGATE: return U_LB_ALPHABETIC;
    case U_LB_COMPLEX_CONTEXT: {
      int8_t type = u_charType(UChar32(c));
      return type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK ? U_LB_COMBINING_MARK
                                                                               : U_LB_ALPHABETIC;
    }
    case U_LB_CONDITIONAL_JAPANESE_STARTER: return U_LB_IDEOGRAPHIC;
    case U_LB_OPEN_PUNCTUATION: {
      int w = u_getIntPropertyValue(UChar32(c), UCHAR_EAST_ASIAN_WIDTH);
      return w == U_EA_FULLWIDTH || w == U_EA_WIDE || w == U_EA_HALFWIDTH ? kWideOpen : k;
    }
    default: return k >= 0 && k < U_LB_COUNT ? k : U_LB_ALPHABETIC;
  }
}

}  // namespace

namespace line_breaks_detail {

std::atomic<const uint8_t*> class_blocks[kClassBlocks];

const uint8_t* fill_class_block(size_t block) {
  auto* classes = new uint8_t[size_t{1} << kClassBlockBits];
  const char32_t first = char32_t(block << kClassBlockBits);
  for (size_t i = 0; i < (size_t{1} << kClassBlockBits); ++i) classes[i] = uint8_t(resolve(first + char32_t(i)));
  const uint8_t* expected = nullptr;
  if (class_blocks[block].compare_exchange_strong(expected, classes, std::memory_order_acq_rel)) return classes;
  delete[] classes;
  return expected;
}

}  // namespace line_breaks_detail

uint8_t resolved_class(char32_t c) { return uint8_t(resolve(c)); }

bool is_combining_class(uint8_t k) { return k == U_LB_COMBINING_MARK; }

bool combines_with_before(char32_t c) { return c >= 0x80 && break_class(c) == U_LB_COMBINING_MARK; }

bool classes_break(char32_t before_before, char32_t before, uint8_t before_class, char32_t after, uint8_t after_class) {
  if (before == 0xAD || after == 0xAD) return false;
  int a = before_class, b = after_class;
  if (a == U_LB_COMBINING_MARK) a = U_LB_ALPHABETIC;  // a mark with nothing to combine with
  if (a == kWideOpen) a = U_LB_OPEN_PUNCTUATION;
  // A hyphen or en dash that starts a word stays with the letters after it.
  if ((before == 0x2010 || before == 0x2013) && before_before == 0 && (b == U_LB_ALPHABETIC || b == U_LB_HEBREW_LETTER))
    return false;
  return kPairTable[a][b];
}

bool may_break_between(char32_t before_before, char32_t before, char32_t after) {
  if (before < 0x80 && after < 0x80) return ascii_may_break(before_before, before, after);
  return classes_break(before_before, before, break_class(before), after, break_class(after));
}

TextEnd text_end(std::string_view text) {
  TextEnd end;
  size_t at = text.size();
  // Characters from the end: the first that is not a combining mark is
  // `before`, the next `before_before`.
  while (at > 0) {
    size_t start = at - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    size_t i = start;
    char32_t c = base::next_utf8(text, i);
    at = start;
    if (end.before == 0) {
      if (c == ' ') return {};
      if (combines_with_before(c) && at > 0) continue;
      end.before = c;
    } else if (!combines_with_before(c) || at == 0) {
      end.before_before = c == ' ' ? 0 : c;
      break;
    }
  }
  return end;
}

bool word_goes_on(TextEnd end, std::string_view next) {
  if (end.before == 0 || next.empty() || next.front() == ' ') return false;
  size_t at = 0;
  char32_t c = base::next_utf8(next, at);
  return !may_break_between(end.before_before, end.before, c);
}

}  // namespace layout
