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

TEST(Utf, TruncateNeverSplitsACharacter) {
  EXPECT_EQ(base::truncate_utf8("ab\xE2\x82\xAC", 4), "ab");
  EXPECT_EQ(base::truncate_utf8("ab\xE2\x82\xAC", 5), "ab\xE2\x82\xAC");
  EXPECT_EQ(base::truncate_utf8("abc", 0), "");
}

}  // namespace
