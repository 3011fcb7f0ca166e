// Grouping tokens into functions and blocks, and the slice helpers.
#include "css/component_value.h"

#include <gtest/gtest.h>

namespace css {
namespace {

// A closer ends only the innermost open container, and only if it is that container's own kind.
// Any other closer becomes a plain token among the contents: in "a(b]c)" the function keeps b, ]
// and c. At the top level, where nothing is open, ")" is a token of its own.
TEST(ComponentValues, MismatchedClosersAreContent) {
  auto v = parse_component_values("a(b]c)");
  ASSERT_EQ(v.size(), 1u);
  const Function* f = v[0].function();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->name, "a");
  ASSERT_EQ(f->args.size(), 3u);
  EXPECT_TRUE(f->args[1].is_token(TokenKind::CloseSquare));

  v = parse_component_values("(a])");
  ASSERT_EQ(v.size(), 1u);
  ASSERT_TRUE(v[0].is_block('('));
  EXPECT_EQ(v[0].block()->contents.size(), 2u);

  v = parse_component_values(")");
  ASSERT_EQ(v.size(), 1u);
  EXPECT_TRUE(v[0].is_token(TokenKind::CloseParen));
}

// The end of input closes whatever is still open, so "f(g(x" yields f holding g holding x, with no
// error value added.
TEST(ComponentValues, UnclosedContainersCloseAtEnd) {
  auto v = parse_component_values("f(g(x");
  ASSERT_EQ(v.size(), 1u);
  const Function* f = v[0].function();
  ASSERT_TRUE(f && f->args.size() == 1);
  const Function* g = f->args[0].function();
  ASSERT_TRUE(g && g->name == "g");
  // Name checks ignore case on both sides: "X" matches the token x, and "calc" matches a function
  // written CALC.
  EXPECT_TRUE(g->args[0].is_ident("X"));
  EXPECT_TRUE(parse_component_values("CALC(1px)")[0].is_function("calc"));
}

// Each container holds exactly its own items, in order, however deep it sits
// and whatever closes before or after it.
TEST(ComponentValues, ContainersKeepTheirOwnItems) {
  auto v = parse_component_values("a f(b [c {d} e] g) h {i} (j");
  // a, ws, f(...), ws, h, ws, {i}, ws, (j
  ASSERT_EQ(v.size(), 9u);
  EXPECT_TRUE(v[0].is_ident("a"));
  const Function* f = v[2].function();
  ASSERT_TRUE(f);
  ASSERT_EQ(f->args.size(), 5u);  // b ws [...] ws g
  EXPECT_TRUE(f->args[0].is_ident("b"));
  EXPECT_TRUE(f->args[4].is_ident("g"));
  const Block* square = f->args[2].block();
  ASSERT_TRUE(square && square->bracket == '[');
  ASSERT_EQ(square->contents.size(), 5u);  // c ws {d} ws e
  EXPECT_TRUE(square->contents[0].is_ident("c"));
  EXPECT_TRUE(square->contents[4].is_ident("e"));
  const Block* curly = square->contents[2].block();
  ASSERT_TRUE(curly && curly->bracket == '{');
  ASSERT_EQ(curly->contents.size(), 1u);
  EXPECT_TRUE(curly->contents[0].is_ident("d"));
  EXPECT_TRUE(v[4].is_ident("h"));
  ASSERT_TRUE(v[6].is_block('{'));
  ASSERT_EQ(v[6].block()->contents.size(), 1u);
  EXPECT_TRUE(v[6].block()->contents[0].is_ident("i"));
  // This last parenthesis has no closer in the input, yet its block still gets j through the
  // closing at the end.
  ASSERT_TRUE(v[8].is_block('('));
  ASSERT_EQ(v[8].block()->contents.size(), 1u);
  EXPECT_TRUE(v[8].block()->contents[0].is_ident("j"));
}

// One level more than is kept: 97 openers give 96 nested blocks. The y after the closers must
// still land at the top level, so the closer of an opener that was not kept may not end one of the
// kept blocks.
TEST(ComponentValues, NestingLimit) {
  std::string text = std::string(97, '(') + "x" + std::string(97, ')') + "y";
  auto v = parse_component_values(text);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_TRUE(v[1].is_ident("y"));
  int depth = 0;
  const ComponentValue* cur = &v[0];
  while (const Block* b = cur->block()) {
    ++depth;
    // The deepest kept block may be empty or hold the x; the walk counts 96 either way.
    if (b->contents.empty()) break;
    ASSERT_EQ(b->contents.size(), 1u);
    cur = &b->contents[0];
  }
  EXPECT_EQ(depth, 96);
}

TEST(ComponentValues, DeepInputDoesNotRecurse) {
  // A megabyte of openers must neither overflow the stack nor be kept.
  auto v = parse_component_values(std::string(1 << 20, '['));
  ASSERT_EQ(v.size(), 1u);
}

// Only top-level commas split, so "f(a, b), c" has two parts. There is one part more than there
// are commas: "a, b,, c" gives four, the third empty, "a," ends in an empty one, and an empty list
// is one empty part. Whitespace around each part is cut off.
TEST(ComponentValues, SplitCommas) {
  auto v = parse_component_values("a, b,, c");
  auto parts = split_commas(v);
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_TRUE(parts[0].size() == 1 && parts[0][0].is_ident("a"));
  EXPECT_TRUE(parts[1].size() == 1 && parts[1][0].is_ident("b"));
  EXPECT_TRUE(parts[2].empty());
  EXPECT_TRUE(parts[3].size() == 1 && parts[3][0].is_ident("c"));
  EXPECT_EQ(split_commas({}).size(), 1u);
  EXPECT_EQ(split_commas(parse_component_values("f(a, b), c")).size(), 2u);
  EXPECT_EQ(split_commas(parse_component_values("a,")).size(), 2u);
}

// The whole value must be one identifier, whitespace and case aside. Two keywords, a quoted
// keyword, another word or nothing at all give kNotCssWide.
TEST(ComponentValues, SingleIdent) {
  struct Case { const char* in; uint8_t code; };
  for (auto c : {Case{" INHERIT ", 0}, Case{"initial", 1}, Case{"unset", 2}, Case{"revert-layer", 4},
                 Case{"Revert", 3}, Case{"inherit inherit", kNotCssWide}, Case{"auto", kNotCssWide},
                 Case{"", kNotCssWide}, Case{"'inherit'", kNotCssWide}}) {
    EXPECT_EQ(single_ident(parse_component_values(c.in)), c.code) << c.in;
  }
}

// The search goes down through nested blocks and functions and counts env() as well as var(). An
// unquoted url(...) is a single token, so "var" inside it is not a function.
TEST(ComponentValues, ContainsVar) {
  EXPECT_TRUE(contains_var(parse_component_values("(calc(var(--x) + 1px))")[0]));
  EXPECT_TRUE(contains_var(parse_component_values("env(safe-area-inset-top)")[0]));
  EXPECT_TRUE(contains_var(parse_component_values("VAR(--x)")[0]));
  EXPECT_FALSE(contains_var(parse_component_values("url(var.png)")[0]));
  EXPECT_FALSE(contains_var(parse_component_values("calc(1px)")[0]));
}

TEST(ComponentValues, TrimAndNonWhitespace) {
  auto v = parse_component_values("  a  f( x ) ");
  // Only the ends are trimmed: a, the whitespace between, and f( x ) remain. The two spaces
  // between them are one token.
  EXPECT_EQ(trim_whitespace(v).size(), 3u);
  auto nw = non_whitespace(v);
  ASSERT_EQ(nw.size(), 2u);
  EXPECT_EQ(nw[1]->function()->args.size(), 3u);  // never entered
  EXPECT_TRUE(trim_whitespace(parse_component_values("   ")).empty());
}

TEST(ComponentValues, CloneListIsDeep) {
  auto v = parse_component_values("f(a [b])");
  auto copy = ComponentValue::clone_list(v);
  // The change is made two levels down in the original, which a copy sharing its nested lists
  // would show as well.
  v[0].function()->args[0].token()->text = "z";
  EXPECT_TRUE(copy[0].function()->args[0].is_ident("a"));
}

}  // namespace
}  // namespace css
