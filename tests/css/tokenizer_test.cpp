// Tokenizer behaviour, including where it departs from the usual CSS syntax
// rules on purpose (url( whitespace, trailing backslash, f32 numbers).
#include "css/tokenizer.h"

#include <gtest/gtest.h>

namespace css {
namespace {

using K = TokenKind;

// The expected lists in these tests are complete: tokenize adds no end-of-input token, and
// whitespace shows up as a token of its own.
std::vector<K> kinds(std::string_view text) {
  std::vector<K> out;
  for (const Token& t : tokenize(text)) out.push_back(t.kind);
  return out;
}

// For input that must form a single token. A wrong count is reported with the text, and an empty
// result gives a default token, so the caller's checks can run without indexing nothing.
Token only(std::string_view text) {
  auto toks = tokenize(text);
  EXPECT_EQ(toks.size(), 1u) << text;
  return toks.empty() ? Token{} : toks[0];
}

TEST(Tokenizer, CommentsProduceNothing) {
  auto toks = tokenize("a/* x */b");
  // The comment leaves no token but still separates: a and b must not merge into "ab".
  ASSERT_EQ(toks.size(), 2u);
  EXPECT_EQ(toks[0].text, "a");
  EXPECT_EQ(toks[1].text, "b");
  // An unclosed comment runs to the end of input, while the space before it is kept.
  EXPECT_EQ(kinds("a /* open"), (std::vector<K>{K::Ident, K::Whitespace}));
  EXPECT_TRUE(tokenize("/**//**/").empty());
}

TEST(Tokenizer, NewlinesAndNul) {
  for (std::string_view ws : {"\r\n", "\r", "\f", " \t\n "}) EXPECT_EQ(kinds(ws), std::vector<K>{K::Whitespace});
  // The length is given because a plain literal would be cut at the NUL.
  Token t = only(std::string_view("a\0b", 3));
  EXPECT_EQ(t.kind, K::Ident);
  // U+FFFD in UTF-8 replaces the NUL. The literal is split because b is a hex digit and would
  // otherwise be read as part of the \xBD escape.
  EXPECT_EQ(t.text, "a\xEF\xBF\xBD" "b");
}

TEST(Tokenizer, HyphenForms) {
  // Two hyphens can also begin a name, as in --foo, so the closing marker must be recognized
  // first.
  EXPECT_EQ(kinds("-->"), std::vector<K>{K::Cdc});
  EXPECT_EQ(kinds("<!--"), std::vector<K>{K::Cdo});
  Token t = only("--foo");
  EXPECT_EQ(t.kind, K::Ident);
  EXPECT_EQ(t.text, "--foo");
  auto toks = tokenize("- ");
  ASSERT_EQ(toks.size(), 2u);
  EXPECT_TRUE(toks[0].is_delim('-'));
  EXPECT_EQ(toks[1].kind, K::Whitespace);
}

TEST(Tokenizer, Hashes) {
  struct Case { const char* in; const char* text; bool id; };
  for (auto c : {Case{"#123", "123", false}, Case{"#a", "a", true}, Case{"#-a", "-a", true},
                 Case{"#\\31 x", "1x", true}}) {
    Token t = only(c.in);
    EXPECT_EQ(t.kind, K::Hash) << c.in;
    EXPECT_EQ(t.text, c.text) << c.in;
    // The flag says whether the text could stand as an identifier. #123 cannot, as it starts with
    // a digit, but \31 is an escaped 1 and may start one, so "1x" counts.
    EXPECT_EQ(t.flag, c.id) << c.in;
  }
  EXPECT_TRUE(tokenize("# ")[0].is_delim('#'));
}

TEST(Tokenizer, Numbers) {
  struct Case { const char* in; K kind; float value; bool integer; const char* unit; };
  for (auto c : {Case{"10PX", K::Dimension, 10, false, "px"}, Case{"10%", K::Percentage, 10, false, ""},
                 Case{"10e3", K::Number, 10000, false, ""}, Case{"1e", K::Dimension, 1, false, "e"},
                 Case{"+.5", K::Number, 0.5f, false, ""}, Case{"-7", K::Number, -7, true, ""},
                 Case{"1e400", K::Number, 0, false, ""}, Case{"1e300", K::Number, 3e38f, false, ""},
                 Case{"-1e300", K::Number, -3e38f, false, ""}, Case{"1e-3", K::Number, 0.001f, false, ""},
                 Case{"0.1", K::Number, 0.1f, false, ""}, Case{"2E+2", K::Number, 200, false, ""}}) {
    Token t = only(c.in);
    EXPECT_EQ(t.kind, c.kind) << c.in;
    // 1e300 is clamped to 3e38, just inside the float range, with its sign kept. 1e400 is too
    // large even for a double and gives 0.
    EXPECT_EQ(t.value, c.value) << c.in;
    // Set for plain whole numbers such as -7. An exponent clears it even when the value is whole,
    // and so does a unit or percent sign.
    EXPECT_EQ(t.flag, c.integer) << c.in;
    // Units are lowercased, so 10PX gives "px". In "1e" no digits follow the e, so it is a unit
    // and not an exponent.
    EXPECT_EQ(t.text, c.unit) << c.in;
  }
  // A sign or a dot not followed by a digit is a delimiter.
  EXPECT_EQ(kinds("+a"), (std::vector<K>{K::Delim, K::Ident}));
  EXPECT_EQ(kinds(".a"), (std::vector<K>{K::Delim, K::Ident}));
  EXPECT_EQ(kinds("1.a"), (std::vector<K>{K::Number, K::Delim, K::Ident}));
}

TEST(Tokenizer, Urls) {
  Token t = only("url(  a.png  )");
  EXPECT_EQ(t.kind, K::Url);
  EXPECT_EQ(t.text, "a.png");
  // A quoted address: the whitespace after "url(" is swallowed.
  EXPECT_EQ(kinds("url(  'a.png' )"), (std::vector<K>{K::Function, K::String, K::Whitespace, K::CloseParen}));
  t = only("URL(x)");
  EXPECT_EQ(t.kind, K::Url);
  EXPECT_EQ(t.text, "x");
  // Whitespace inside an unquoted address may be followed by nothing but the closing parenthesis.
  // An opening parenthesis is not allowed there either.
  EXPECT_EQ(kinds("url(a b)"), std::vector<K>{K::BadUrl});
  EXPECT_EQ(kinds("url(a(b)"), std::vector<K>{K::BadUrl});
  // Recovery skips to the first unescaped closing parenthesis. Stopping at the escaped one would
  // spill "b c)" into the following tokens.
  EXPECT_EQ(kinds("url(a\\)b c) d"), (std::vector<K>{K::BadUrl, K::Whitespace, K::Ident}));
  // The end of input closes the address, here an empty one, without making it bad.
  t = only("url(");
  EXPECT_EQ(t.kind, K::Url);
  EXPECT_EQ(t.text, "");
  t = only("url(a\\29)");
  EXPECT_EQ(t.text, "a)");
}

TEST(Tokenizer, Strings) {
  // The newline ends the string as bad but is not consumed, so it becomes whitespace. cd is then a
  // name, and the last quote opens a new empty string closed by the end of input.
  EXPECT_EQ(kinds("\"ab\ncd\""), (std::vector<K>{K::BadString, K::Whitespace, K::Ident, K::String}));
  Token t = only("'abc");
  EXPECT_EQ(t.kind, K::String);
  EXPECT_EQ(t.text, "abc");
  t = only("'a\\\nb\\'c\\");
  // The backslash and newline vanish together, the escaped quote is kept as a character, and the
  // final backslash with nothing after it is dropped.
  EXPECT_EQ(t.text, "ab'c");
}

TEST(Tokenizer, Escapes) {
  Token t = only("\\41 B");
  // The space after \41 ends the escape and is consumed with it, which is why no whitespace token
  // follows the A.
  EXPECT_EQ(t.text, "AB");
  // Zero, a surrogate and a value above 10FFFF are not usable code points, so each becomes U+FFFD.
  EXPECT_EQ(only("\\0").text, "\xEF\xBF\xBD");
  EXPECT_EQ(only("\\D800").text, "\xEF\xBF\xBD");
  EXPECT_EQ(only("\\110000").text, "\xEF\xBF\xBD");
  // Hex digits are taken as far as they go: x is not one, so it stays as the next character of the
  // name.
  EXPECT_EQ(only("\\1F600x").text, "\xF0\x9F\x98\x80x");
  // Outside a string, a backslash at the end of input or before a newline starts no escape and is
  // a delimiter.
  EXPECT_TRUE(only("\\").is_delim('\\'));
  EXPECT_EQ(kinds("\\\n"), (std::vector<K>{K::Delim, K::Whitespace}));
  // Non-ASCII code points are name code points.
  EXPECT_EQ(only("\xC3\xA9t\xC3\xA9").kind, K::Ident);
}

TEST(Tokenizer, AtKeywordsAndFunctions) {
  Token t = only("@Media");
  EXPECT_EQ(t.kind, K::AtKeyword);
  // Unlike units, at-keywords and function names keep their letter case, so code comparing them
  // has to deal with case itself.
  EXPECT_EQ(t.text, "Media");
  EXPECT_TRUE(tokenize("@ x")[0].is_delim('@'));
  EXPECT_EQ(kinds("@-x"), std::vector<K>{K::AtKeyword});
  t = tokenize("RGB(")[0];
  EXPECT_EQ(t.kind, K::Function);
  EXPECT_EQ(t.text, "RGB");
}

// Names and strings copy their plain ASCII runs whole: the run must stop at
// an escape, a non-ASCII code point, NUL, the closing quote, a newline and the
// end of input, and what follows must be read as before.
TEST(Tokenizer, RunsInNamesAndStringsStopWhereTheyMust) {
  const struct {
    std::string_view in;
    K kind;
    std::string_view text;
  } cases[] = {
      {"ab\\63 d", K::Ident, "abcd"},
      {"ab\\-cd", K::Ident, "ab-cd"},
      {"ab\xC3\xA9-x9", K::Ident, "ab\xC3\xA9-x9"},
      {"\xC3\xA9" "ab", K::Ident, "\xC3\xA9" "ab"},
      {std::string_view("ab\0cd", 5), K::Ident, "ab\xEF\xBF\xBD" "cd"},
      {"--custom-name_2", K::Ident, "--custom-name_2"},
      {"#ab\\31 c", K::Hash, "ab1c"},
      {"@m\xC3\xA9" "dia", K::AtKeyword, "m\xC3\xA9" "dia"},
      {"10pX", K::Dimension, "px"},
      {"\"abc'def\"", K::String, "abc'def"},
      {"'abc\"def'", K::String, "abc\"def"},
      {"\"ab\\\"cd\"", K::String, "ab\"cd"},
      {"\"ab\\\ncd\"", K::String, "abcd"},
      {"\"ab\\\r\ncd\"", K::String, "abcd"},
      {"\"ab\xC3\xA9z\"", K::String, "ab\xC3\xA9z"},
      {std::string_view("\"a\0b\"", 5), K::String, "a\xEF\xBF\xBD" "b"},
      {"\"abc", K::String, "abc"},
      {"\"a\\", K::String, "a"},
  };
  for (const auto& c : cases) {
    // Also requires a single token, so a run that stops too early and splits the name or string
    // fails here before its text is compared.
    Token t = only(c.in);
    EXPECT_EQ(t.kind, c.kind) << c.in;
    EXPECT_EQ(t.text, c.text) << c.in;
  }
  // LF, CR and FF each have to stop the run, or the string would swallow the line break and come
  // out as valid.
  for (std::string_view bad : {"\"ab\ncd\"", "\"ab\rcd\"", "\"ab\fcd\""}) {
    auto toks = tokenize(bad);
    ASSERT_FALSE(toks.empty()) << bad;
    EXPECT_EQ(toks[0].kind, K::BadString) << bad;
  }
  // Runs that touch: the quote ends the first name, and the closing quote hands straight over to
  // the next, with no character lost or shared between the three tokens.
  auto toks = tokenize("abc\"de\"fg");
  ASSERT_EQ(toks.size(), 3u);
  EXPECT_EQ(toks[0].text, "abc");
  EXPECT_EQ(toks[1].text, "de");
  EXPECT_EQ(toks[2].text, "fg");
}

TEST(Tokenizer, MalformedUtf8BecomesReplacement) {
  Token t = only("a\xFF");
  // The invalid byte is replaced and still counts as a name character, so it does not split the
  // identifier.
  EXPECT_EQ(t.text, "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace css
