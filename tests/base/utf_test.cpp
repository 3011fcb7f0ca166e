#include "base/utf.h"

#include <gtest/gtest.h>

#include <random>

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

// Seeded texts (valid text of one- to four-byte characters, random bytes,
// and valid text with a byte dropped, changed or put in, or a lead byte at
// an edge of the forms put in with continuation bytes) judged the same as
// reading them character by character finds them: valid when no step makes
// U+FFFD but from the bytes EF BF BD.
TEST(Utf, ValidityMatchesReadingEveryCharacter) {
  auto by_characters = [](std::string_view s) {
    for (size_t pos = 0; pos < s.size();) {
      size_t start = pos;
      if (base::next_utf8(s, pos) == 0xFFFD && s.substr(start, pos - start) != "\xEF\xBF\xBD") return false;
    }
    return true;
  };
  std::mt19937 rng(1260);
  const char32_t kRanges[][2] = {{0x20, 0x7E}, {0x80, 0x7FF}, {0x800, 0xD7FF}, {0xE000, 0xFFFF}, {0x10000, 0x10FFFF}};
  int valid = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string s;
    size_t length = rng() % 120;
    if (round % 3 == 1) {
      while (s.size() < length) s += static_cast<char>(rng());
    } else {
      const auto& r = kRanges[rng() % std::size(kRanges)];
      while (s.size() < length) base::append_utf8(s, rng() % 3 ? r[0] + rng() % (r[1] - r[0] + 1) : U'a');
      if (round % 3 == 2 && !s.empty()) {
        size_t at = rng() % s.size();
        while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;  // between characters
        switch (rng() % 4) {
          case 0: s.erase(at, 1); break;
          case 1: s[at] = static_cast<char>(rng()); break;
          case 2: s.insert(at, 1, static_cast<char>(0x80 + rng() % 0x80)); break;
          default: {
            // A lead byte at an edge of the forms and continuation bytes.
            const unsigned char kLeads[] = {0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5};
            std::string seq(1, static_cast<char>(kLeads[rng() % std::size(kLeads)]));
            for (size_t k = rng() % 4; k-- > 0;) seq += static_cast<char>(0x80 + rng() % 0x40);
            s.insert(at, seq);
          }
        }
      }
    }
    bool expected = by_characters(s);
    valid += expected;
    ASSERT_EQ(base::is_valid_utf8(s), expected) << "round " << round;
  }
  EXPECT_GT(valid, 5000);
  EXPECT_LT(valid, 18000);
}

TEST(Utf, TruncateNeverSplitsACharacter) {
  EXPECT_EQ(base::truncate_utf8("ab\xE2\x82\xAC", 4), "ab");
  EXPECT_EQ(base::truncate_utf8("ab\xE2\x82\xAC", 5), "ab\xE2\x82\xAC");
  EXPECT_EQ(base::truncate_utf8("abc", 0), "");
}

}  // namespace
