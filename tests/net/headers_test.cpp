/*
 * Checks header lookup by name, the split of a Content-Type value into essence and charset, and
 * the trimming of white space. The tests share no state: each builds its own headers or strings
 * and compares the results with literals.
 */
#include "net/headers.h"

#include <gtest/gtest.h>

namespace {

using net::Headers;

TEST(FindHeader, AsciiCaseInsensitiveExactLength) {
  // Two names match and the first wins; the trailing space makes the third a different name.
  Headers h = {{"Content-Length", "5"}, {"content-length", "6"}, {"Content-Length ", "7"}};
  EXPECT_EQ(net::find_header(h, "content-length"), "5");
  EXPECT_FALSE(net::find_header(h, "content_length"));
  EXPECT_FALSE(net::find_header(h, "content-lengt"));
  EXPECT_FALSE(net::find_header({{"K\xC3\x89Y", "v"}}, "k\xC3\xA9y"));  // no folding past ASCII
}

TEST(FindHeader, DuplicatesStaySeparate) {
  Headers h = {{"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}};
  EXPECT_EQ(h.size(), 2u);
  EXPECT_EQ(net::find_header(h, "set-cookie"), "a=1");
}

// Of several charsets the last wins, quotes are dropped even when doubled, and an empty value is
// an empty string, not a missing charset.
TEST(ContentType, Table) {
  struct Case {
    const char* value;
    const char* essence;
    std::optional<std::string> charset;
  } cases[] = {
      {"Text/HTML ; charset=\"UTF-8\"", "text/html", "utf-8"},
      {"text/html; Charset=utf-8", "text/html", std::nullopt},
      {"text/plain; charset=a; charset=b", "text/plain", "b"},
      {"text/html; charset= utf-8", "text/html", " utf-8"},
      {"text/html; CHARSET=\"\"x\"\"", "text/html", "x"},
      {"text/html;charset=", "text/html", ""},
      {"\xC2\xA0text/css\xE3\x80\x80;\tcharset=latin1\x0B", "text/css", "latin1"},
      {"", "", std::nullopt},
      {";charset=x", "", "x"},
  };
  for (const auto& c : cases) {
    auto ct = net::content_type({{"Content-Type", c.value}});
    EXPECT_EQ(ct.essence, c.essence) << c.value;
    EXPECT_EQ(ct.charset, c.charset) << c.value;
  }
}

TEST(ContentType, FirstHeaderOnlyAndMissingHeader) {
  auto none = net::content_type({{"X", "text/html"}});
  EXPECT_EQ(none.essence, "");
  EXPECT_FALSE(none.charset);
  // The charset of the second header must not fill the gap in the first.
  auto two = net::content_type({{"CONTENT-TYPE", "text/plain"}, {"content-type", "text/html; charset=x"}});
  EXPECT_EQ(two.essence, "text/plain");
  EXPECT_FALSE(two.charset);
}

// Only the ends are trimmed; blanks between words stay.
TEST(TrimWhiteSpace, UnicodeWhiteSpaceOnly) {
  EXPECT_EQ(net::trim_white_space("\xE2\x80\xA8 a b\xC2\x85\x0C"), "a b");
  EXPECT_EQ(net::trim_white_space("\xE2\x80\x8B" "a"), "\xE2\x80\x8B" "a");  // U+200B is not white space
  EXPECT_EQ(net::trim_white_space("a\xFF"), "a\xFF");                      // a stray byte stays
  EXPECT_EQ(net::trim_white_space(" \t "), "");
}

}  // namespace
