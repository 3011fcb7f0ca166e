#include "base/utf.h"

#include <gtest/gtest.h>

namespace {

struct Utf8Case {
  const char* name;
  std::string in;
  std::u16string out;
};

TEST(Utf, Utf8ToUtf16ReplacesEachMaximalInvalidSubpart) {
  const Utf8Case cases[] = {
      {"ascii", "abc", u"abc"},
      {"two-byte", "\xC3\xA9", u"\u00E9"},
      {"astral", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"lone continuation", "a\x80z", u"a\uFFFDz"},
      {"truncated three-byte", "\xE2\x82", u"\uFFFD"},
      {"truncated then ascii", "\xE2\x82z", u"\uFFFDz"},
      {"overlong two-byte", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong three-byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"byte FF", "\xFF", u"\uFFFD"},
      {"largest", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
  };
  for (const auto& c : cases) EXPECT_EQ(base::utf8_to_utf16(c.in), c.out) << c.name;
}

TEST(Utf, Utf16ToUtf8PairsSurrogatesAndReplacesLoneOnes) {
  EXPECT_EQ(base::utf16_to_utf8(u"\U0001F600x"), "\xF0\x9F\x98\x80x");
  EXPECT_EQ(base::utf16_to_utf8(std::u16string{0xD83D}), "\xEF\xBF\xBD");
  EXPECT_EQ(base::utf16_to_utf8(std::u16string{0xDE00, 0xD83D}), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(base::utf16_to_utf8(std::u16string{0xD83D, u'a'}), "\xEF\xBF\xBD" "a");
}

TEST(Utf, SanitizeAndValidate) {
  EXPECT_TRUE(base::is_valid_utf8("h\xC3\xA9llo \xEF\xBF\xBD"));
  EXPECT_FALSE(base::is_valid_utf8("h\xC3"));
  EXPECT_EQ(base::sanitize_utf8("h\xC3"), "h\xEF\xBF\xBD");
}

// The check steps over ASCII 32 bytes and then a word at a time: a sequence
// must be judged the same wherever it falls against those boundaries, at the
// end of the input or with ASCII on both sides.
TEST(Utf, ValidityDoesNotDependOnWherePlainAsciiAroundItEnds) {
  const struct {
    const char* name;
    std::string bytes;
    bool valid;
  } sequences[] = {
      {"two-byte", "\xC3\xA9", true},
      {"astral", "\xF0\x9F\x98\x80", true},
      {"replacement char", "\xEF\xBF\xBD", true},
      {"lone continuation", "\x80", false},
      {"truncated three-byte", "\xE2\x82", false},
      {"overlong two-byte", "\xC0\xAF", false},
      {"encoded surrogate", "\xED\xA0\x80", false},
      {"byte FF", "\xFF", false},
  };
  for (const auto& seq : sequences) {
    for (size_t before = 0; before < 70; ++before) {
      for (size_t after : {0, 1, 7, 8, 9, 16, 31, 32, 33}) {
        std::string s = std::string(before, 'a') + seq.bytes + std::string(after, 'z');
        EXPECT_EQ(base::is_valid_utf8(s), seq.valid) << seq.name << " after " << before << " bytes, " << after << " after";
        // Two of them, the second further along.
        std::string twice = s + std::string(before % 9, 'q') + seq.bytes;
        EXPECT_EQ(base::is_valid_utf8(twice), seq.valid) << seq.name << " twice, after " << before;
      }
    }
  }
  EXPECT_TRUE(base::is_valid_utf8(std::string(64, 'x')));
  EXPECT_TRUE(base::is_valid_utf8(""));
}

TEST(Utf, TruncateNeverSplitsACharacter) {
  EXPECT_EQ(base::truncate_utf8("ab\xE2\x82\xAC", 4), "ab");
  EXPECT_EQ(base::truncate_utf8("ab\xE2\x82\xAC", 5), "ab\xE2\x82\xAC");
  EXPECT_EQ(base::truncate_utf8("abc", 0), "");
}

}  // namespace
