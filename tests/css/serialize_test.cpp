#include <gtest/gtest.h>

#include "css/serialize.h"

namespace {

std::string serialize(const css::ComponentValues& values) {
  std::string out;
  css::serialize_component_values(values, out);
  return out;
}

void expect_same_tokens(const std::vector<css::Token>& a, const std::vector<css::Token>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a[i].kind, b[i].kind);
    EXPECT_EQ(a[i].text, b[i].text);
    EXPECT_EQ(a[i].value, b[i].value);
    EXPECT_EQ(a[i].delim, b[i].delim);
  }
}

TEST(SerializeComponentValues, WritesEachKind) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"a  b", "a b"},
      {"  x", " x"},
      {"\"q\\\"b\\\\s\"", "\"q\\\"b\\\\s\""},
      {"3 0.1 1.5e-7 50% 2.5em", "3 0.1 0.00000015 50% 2.5em"},
      {"f(1, [2] {3})", "f(1, [2] {3})"},
      {"@media #id #1x", "@media #id #1x"},
      {"url(a.png)", "url(a.png)"},
      {"<!-- --> : ; ,", "<!-- --> : ; ,"},
      {"\"unterminated\n", " "},
  };
  for (const auto& c : cases) EXPECT_EQ(serialize(css::parse_component_values(c.text)), c.want) << c.text;
}

TEST(SerializeComponentValues, EscapesSoTheTextParsesBack) {
  using css::Token;
  using css::TokenKind;
  auto token = [](TokenKind kind, std::string text, float value = 0) {
    Token t;
    t.kind = kind;
    t.text = std::move(text);
    t.value = value;
    return t;
  };
  const std::string controls = std::string("a\nb\tc\x01\x7f\rd\x0c", 10) + "e\"f\\g'h(i)j k";
  const std::vector<Token> tokens[] = {
      {token(TokenKind::String, controls)},
      {token(TokenKind::Url, controls)},
      {token(TokenKind::Ident, controls)},
      {token(TokenKind::Ident, "1st")},
      {token(TokenKind::Ident, "-2nd")},
      {token(TokenKind::Ident, "-")},
      {token(TokenKind::Ident, "--custom")},
      {token(TokenKind::Ident, "caf\xC3\xA9")},
      {token(TokenKind::AtKeyword, "9x")},
      {token(TokenKind::Hash, "a b#c")},
      {token(TokenKind::Function, "my fn")},
      {token(TokenKind::Dimension, "e3", 1)},
      {token(TokenKind::Dimension, "px\n", 0.5f)},
      {token(TokenKind::Number, "", 0.1f)},
      {token(TokenKind::Dimension, "e-2x", 7)},
      {token(TokenKind::Number, "", -1.17549435e-38f)},
  };
  for (const auto& list : tokens) {
    css::ComponentValues values;
    for (const auto& t : list) values.push_back({t});
    std::string text = serialize(values);
    SCOPED_TRACE(text);
    expect_same_tokens(css::tokenize(text), list);
  }
}

TEST(SerializeComponentValues, RoundTripsParsedText) {
  const char* texts[] = {
      "a\\ b \"x\\a y\" url(p\\)q) 12.5px -3e2 #\\31 23 @\\@x \\\n f(g(h[i]{j}))",
      "var(--x, \"\\\"\") calc(1px + -.5em) U+26 \\30 abc --a-b",
      "a/**/b 1/**/2 #x/**/-y @/**/z -/**/-->",
      // "<!" then a value written with two leading hyphens would read back
      // as a CDO token.
      "<!\\--08 <!\\-\\-> <!\\--f(x) <! --y a<!--",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    auto first = css::tokenize(text);
    std::string out = serialize(css::parse_component_values(text));
    expect_same_tokens(css::tokenize(out), first);
    EXPECT_EQ(serialize(css::parse_component_values(out)), out);
  }
}

// A function named url reads back as one only when a quote opens its
// arguments; a bad string there must not turn it into a URL token.
TEST(SerializeComponentValues, AUrlFunctionOpeningWithABadStringStaysAFunction) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"url('\n", "url(\"\n)"},
      {"url( '\nx)", "url(\"\nx)"},
      {"URL(\"\n a b)", "url(\"\na b)"},
      {"url('ok' '\n)", "url(\"ok\" )"},
      {"a '\n b", "a b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string out = serialize(css::parse_component_values(c.text));
    EXPECT_EQ(out, c.want);
    EXPECT_EQ(serialize(css::parse_component_values(out)), out);
  }
}

// A bad URL writes nothing, so the values on either side of it meet and
// must be kept apart as if they had been written side by side.
TEST(SerializeComponentValues, ValuesAroundABadUrlStayApart) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"+url(x y)6", "+/**/6"},
      {".url(a\"b)5", "./**/5"},
      {"/url(x y)*", "//**/*"},
      {"a url(x y)b", "a b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string out = serialize(css::parse_component_values(c.text));
    EXPECT_EQ(out, c.want);
    EXPECT_EQ(serialize(css::parse_component_values(out)), out);
  }
}

// The space that ends an escape is part of the name: whitespace after it is
// still written, so the two tokens stay two.
TEST(SerializeComponentValues, WhitespaceAfterAnEscapeEndingInASpace) {
  struct Case {
    std::string text;
    const char* want;
  } cases[] = {
      {"a\\  b", "a\\  b"},
      {std::string("\x33\x5c\x20\x20\x50"), "3\\  P"},
      {"\\31  x", "\\31  x"},
      {"x\\31 \ty", "x1 y"},
      {"a \"bad\n b", "a b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto first = css::tokenize(c.text);
    std::string out = serialize(css::parse_component_values(c.text));
    EXPECT_EQ(out, c.want);
    if (c.text.find('"') == std::string::npos) expect_same_tokens(css::tokenize(out), first);
    EXPECT_EQ(serialize(css::parse_component_values(out)), out);
  }
}

// A lone backslash is written with the newline that keeps it a delimiter;
// that newline reads back as whitespace, which must not grow on each pass.
TEST(SerializeComponentValues, LoneBackslashIsStable) {
  const std::string nested = serialize(css::parse_component_values("(\\"));
  EXPECT_EQ(serialize(css::parse_component_values(nested)), nested);
  const char* texts[] = {"aa\\ b \\ b2.05px #\\31 23 U+\\", "a \\\n b"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    std::string out = serialize(css::parse_component_values(text));
    EXPECT_EQ(serialize(css::parse_component_values(out)), out);
    auto first = css::tokenize(text), again = css::tokenize(out);
    if (!again.empty() && again.back().kind == css::TokenKind::Whitespace &&
        (first.empty() || first.back().kind != css::TokenKind::Whitespace)) {
      again.pop_back();
    }
    expect_same_tokens(again, first);
  }
}

}  // namespace
