// Line-break opportunities: where a line may break between two characters
// of text that stand side by side (after a run of spaces it always may).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace layout {

namespace line_breaks_detail {

constexpr bool is_ascii_alnum(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Pairs of ASCII characters a line may break between: after each character
// of `after`, before each of `before` ("letters" standing for the ASCII
// letters and digits). Punctuation that ends a phrase lets a line break
// before an opening bracket; a hyphen and a question mark before most
// characters that start a word or an expression, not before closing
// punctuation.
struct AsciiPairs {
  std::string_view after, before;
  bool letters;
};
constexpr AsciiPairs kAsciiPairs[] = {
    {"!\"#%&)*+,.:;=>\\]|}~", "(<[{", false},
    {"-", "\"#%&'(*+-<=>@[\\^_`{|~", true},
    {"?", "#$%&(*+-<=>@[\\^_`{|~", true},
};

// One bit for each pair: row `before`, bit `after`.
using AsciiTable = std::array<std::array<uint64_t, 2>, 128>;
constexpr AsciiTable make_ascii_table() {
  AsciiTable t{};
  auto set = [&t](char32_t a, char32_t b) { t[a][b >> 6] |= uint64_t(1) << (b & 63); };
  for (const AsciiPairs& p : kAsciiPairs) {
    for (char a : p.after) {
      for (char b : p.before) set(char32_t(a), char32_t(b));
      for (char32_t b = 0; p.letters && b < 128; ++b)
        if (is_ascii_alnum(b)) set(char32_t(a), b);
    }
  }
  return t;
}
inline constexpr AsciiTable kAsciiTable = make_ascii_table();

}  // namespace line_breaks_detail

// Whether a line may break between the ASCII characters `before` and
// `after`; `before_before` is the character before `before` (0 at the start
// of the text or after spaces). A hyphen breaks before a digit only after
// an ASCII letter or digit, so that a minus sign stays with its number.
constexpr bool ascii_may_break(char32_t before_before, char32_t before, char32_t after) {
  using namespace line_breaks_detail;
  if (before == '-' && after >= '0' && after <= '9') return is_ascii_alnum(before_before);
  return (kAsciiTable[before][after >> 6] >> (after & 63)) & 1;
}

// Whether a line may break between `before` and `after`, two characters
// side by side of which neither is a space (U+0020); `before_before` is the
// character before `before`, 0 where there is none. ASCII pairs are read
// from the table above; any other pair by the characters' Unicode line
// break classes. A combining mark never starts a break; callers pass the
// character it combines with as `before` for what follows it. A soft hyphen
// is no opportunity here: callers decide by the hyphens property.
bool may_break_between(char32_t before_before, char32_t before, char32_t after);

// The resolved classes of the code points, read from ICU a block of 256 at
// a time the first time a character of the block is met: a page of text in
// a few scripts reads a few blocks, and every character after that costs a
// load instead of ICU's property look-ups. Blocks are filled once for the
// process; threads that meet a new block at once may both fill it, and one
// copy is kept.
namespace line_breaks_detail {
constexpr size_t kClassBlockBits = 8;
constexpr size_t kClassBlocks = (0x10FFFF >> kClassBlockBits) + 1;
extern std::atomic<const uint8_t*> class_blocks[kClassBlocks];
const uint8_t* fill_class_block(size_t block);
}  // namespace line_breaks_detail

// The class of `c` read from ICU itself (break_class does so past the last
// code point).
uint8_t resolved_class(char32_t c);

// The line break class a character is read by (ICU's, resolved), for
// callers that meet each character once: classes_break is then
// may_break_between without looking the classes up again.
inline uint8_t break_class(char32_t c) {
  using namespace line_breaks_detail;
  if (c > 0x10FFFF) return resolved_class(c);
  const size_t block = c >> kClassBlockBits;
  const uint8_t* classes = class_blocks[block].load(std::memory_order_acquire);
  if (!classes) classes = fill_class_block(block);
  return classes[c & ((size_t{1} << kClassBlockBits) - 1)];
}
bool classes_break(char32_t before_before, char32_t before, uint8_t before_class, char32_t after, uint8_t after_class);
// Whether a class is that of combining marks.
bool is_combining_class(uint8_t k);

// Whether `c` combines with the character before it for line breaking
// (a combining mark): it takes that character's place in the next pair.
bool combines_with_before(char32_t c);

// The last character of a text and the one before it, for the pair a line
// break between it and text that follows would make: a combining mark at
// the end is passed over for its base. Both 0 when the text is empty or
// ends with a space.
struct TextEnd {
  char32_t before_before = 0, before = 0;
};
TextEnd text_end(std::string_view text);

// Whether `next`, the text that follows text ending as `end` (in another
// inline box), goes on with the same word: no line may break between them.
// Text after spaces, or starting with one, goes on with none.
bool word_goes_on(TextEnd end, std::string_view next);

// Whether a line may break where one element's text meets the next's, their
// letters allowing it: where the text before wraps, or the innermost box
// holding both does (by its white-space); the text after has no say.
inline bool may_break_between(bool before_wraps, uint8_t shared_white_space) {
  return before_wraps || (shared_white_space != 1 && shared_white_space != 2);
}

}  // namespace layout
