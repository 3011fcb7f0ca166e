#include "layout/line_breaks.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using layout::may_break_between;

// Pairs as a reference browser breaks them in a box 1px wide.
TEST(LineBreaks, Pairs) {
  struct Case {
    char32_t before_before, before, after;
    bool breaks;
  } cases[] = {
      // ASCII: after a hyphen before most of what starts a word or an
      // expression, not before closing punctuation.
      {'a', '-', 'b', true},
      {'a', '-', '\\', true},
      {'a', '-', '(', true},
      {'a', '-', '"', true},
      {'a', '-', '-', true},
      {'a', '-', ')', false},
      {'a', '-', '.', false},
      {'a', '-', '/', false},
      {'a', '-', '$', false},
      // Before a digit only after a letter or digit: a minus sign stays.
      {'a', '-', '1', true},
      {'7', '-', '1', true},
      {'(', '-', '1', false},
      {0, '-', '1', false},
      {0x00E9, '-', '1', false},
      {0, '-', 'a', true},
      // A question mark.
      {'a', '?', 'b', true},
      {'a', '?', '$', true},
      {'a', '?', '"', false},
      {'a', '?', '\'', false},
      // Before an opening bracket after punctuation that ends a phrase.
      {'a', ']', '(', true},
      {'a', ',', '[', true},
      {'a', '"', '{', true},
      {'a', 'a', '(', false},
      {'a', '$', '(', false},
      {'a', '(', '(', false},
      // Paths and URLs stay whole.
      {'a', '/', 'b', false},
      {'a', '&', 'b', false},
      {'a', '=', 'b', false},
      {'a', '.', 'b', false},
      // Ideographs and kana stand alone, save before closing and after
      // opening punctuation; small kana and the prolonged sound mark too.
      {0, 'a', 0x6F22, true},
      {0, 0x6F22, 'a', true},
      {0, 0x6F22, 0x5B57, true},
      {0, 0x6F22, 0x3002, false},
      {0, 0x6F22, 0x3001, false},
      {0, 0x300C, 0x6F22, false},
      {0, 0x6F22, 0x300C, true},
      {0, 0x6F22, 0x30A1, true},
      {0, 0x6F22, 0x30FC, true},
      {0, 0x6F22, 0x3005, false},
      {0, 'a', 0x300C, true},  // a wide opening bracket after a letter
      {0, 'a', 0x00AB, false},  // quotation marks glue
      {0, 0x201D, 'a', false},
      // Dashes: an em dash breaks on both sides, not between two; an en dash
      // and the hyphen U+2010 after, unless they start a word.
      {0, 'a', 0x2014, true},
      {0, 0x2014, 'b', true},
      {0, 0x2014, 0x2014, false},
      {0, 'a', 0x2013, false},
      {'a', 0x2013, 'b', true},
      {'a', 0x2010, 'b', true},
      {0, 0x2010, 'b', false},  // ones that start a word
      {0, 0x2013, 'b', false},
      {0, 0x2011, 'b', false},  // the non-breaking hyphen
      // No-break and zero-width spaces, the word joiner, combining marks.
      {0, 'a', 0x00A0, false},
      {0, 0x00A0, 'b', false},
      {'a', '-', 0x00A0, true},
      {0, 0x200B, 'b', true},
      {0, 'a', 0x200B, false},
      {0, 'a', 0x2060, false},
      {0, 0x2060, 'b', false},
      {0, 'e', 0x0301, false},
      // Numbers with their signs and units; after a closing parenthesis.
      {0, 0x00A3, '5', false},
      {0, '5', 0x20AC, false},
      {0, '5', 0x00B0, false},
      {0, ')', 0x20AC, true},
      {0, ')', 0x00E9, false},
      {0, 0x00A5, '(', true},
      // Letters of other scripts, Hangul syllables, emoji and their
      // modifiers.
      {0, 0x03B1, 0x03B2, false},
      {0, 0xD55C, 0xAD6D, true},
      {0, 0x1F600, 0x1F600, true},
      {0, 0x1F44D, 0x1F3FD, false},
      // A soft hyphen is no opportunity here (the hyphens property decides).
      {0, 0x00AD, 'b', false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(may_break_between(c.before_before, c.before, c.after), c.breaks)
        << std::hex << uint32_t(c.before_before) << " " << uint32_t(c.before) << " " << uint32_t(c.after);
  }
}

// The end of a text as the pair with the next text reads it, and whether
// that text goes on with its word.
TEST(LineBreaks, TextEnds) {
  struct Case {
    const char* text;
    char32_t before_before, before;
  } cases[] = {
      {"", 0, 0},
      {"ab ", 0, 0},
      {"a", 0, 'a'},
      {"x a-", 'a', '-'},
      {"e\xcc\x81", 0, 'e'},             // the base of a combining mark
      {"ae\xcc\x81\xcc\x81", 'a', 'e'},  // two marks
      {"\xe6\xbc\xa2-", 0x6F22, '-'},
  };
  for (const Case& c : cases) {
    layout::TextEnd end = layout::text_end(c.text);
    EXPECT_EQ(end.before_before, c.before_before) << c.text;
    EXPECT_EQ(end.before, c.before) << c.text;
  }
  EXPECT_TRUE(layout::word_goes_on(layout::text_end("well"), "known"));
  EXPECT_FALSE(layout::word_goes_on(layout::text_end("well-"), "known"));
  EXPECT_TRUE(layout::word_goes_on(layout::text_end("(-"), "1"));
  EXPECT_FALSE(layout::word_goes_on(layout::text_end("a-"), "1"));
  EXPECT_FALSE(layout::word_goes_on(layout::text_end("well"), " known"));
  EXPECT_FALSE(layout::word_goes_on(layout::text_end("well "), "known"));
  EXPECT_FALSE(layout::word_goes_on(layout::text_end("a"), "\xe6\xbc\xa2"));
  EXPECT_TRUE(layout::word_goes_on(layout::text_end("a"), "\xcc\x81"));
}

// The classes of every code point, read by threads that meet the blocks
// first in different orders (forwards, backwards, by strides crossing the
// blocks), agree with one another, and pairs across the edges of blocks
// break as they do inside them.
TEST(LineBreaks, ClassesAgreeHoweverTheirBlocksAreFirstRead) {
  constexpr char32_t kEnd = 0x110000;
  std::vector<std::vector<uint8_t>> seen(3, std::vector<uint8_t>(kEnd));
  std::vector<std::thread> readers;
  readers.emplace_back([&] { for (char32_t c = 0; c < kEnd; ++c) seen[0][c] = layout::break_class(c); });
  readers.emplace_back([&] { for (char32_t c = kEnd; c-- > 0;) seen[1][c] = layout::break_class(c); });
  readers.emplace_back([&] {
    for (char32_t start = 0; start < 977; ++start)
      for (char32_t c = start; c < kEnd; c += 977) seen[2][c] = layout::break_class(c);
  });
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0], seen[2]);
  // Ideographs on both sides of a block edge; Hangul syllables across one.
  EXPECT_TRUE(may_break_between(0, 0x4EFF, 0x4F00));
  EXPECT_TRUE(may_break_between(0, 0xACFF, 0xAD00));
  // Letters across the edge of Latin-1 and Latin Extended-A stay together.
  EXPECT_FALSE(may_break_between(0, 0xFF, 0x100));
  EXPECT_TRUE(layout::combines_with_before(0x0301));
  EXPECT_FALSE(layout::combines_with_before(0x0370));
}

}  // namespace

