// Selector parsing: accepted and refused forms, structure, specificity,
// An+B and ancestor hashes.
#include <gtest/gtest.h>

#include "css/selector.h"

namespace css {
namespace {

using K = SimpleSelector::Kind;

// Parses without parent selectors, so a leading combinator such as "> a" is refused here, while
// the Nesting test passes parents and gets it accepted.
std::optional<SelectorList> parse(std::string_view text) { return parse_selector_text(text); }

// Packs a specificity as the parser does: ids from bit 20 up, then ten bits for classes,
// attributes and pseudo-classes, then ten for types and pseudo-elements. Plain integer comparison
// therefore ranks selectors. spec(1, 3, 1) is 1048576 + 3072 + 1 = 1051649. b and c must stay at
// or below 1023, or they spill into the field above.
uint32_t spec(uint32_t a, uint32_t b, uint32_t c) { return a << 20 | b << 10 | c; }

TEST(SelectorParse, ValidAndInvalid) {
  struct Case { const char* text; bool ok; };
  const Case cases[] = {
      {"a, b", true}, {"a,", false}, {"a,,b", false}, {"   ", false}, {"", false},
      {"div.a#b[c]:first-child", true}, {"&div", false}, {"div&", true}, {"#1a", false},
      {"a:hover", true}, {":not(:hover)", true}, {"a::before:hover", true},
      {"a::before:first-child", false}, {"a::before::after", false}, {"a::before b", false},
      {"::marker", true}, {"::-webkit-scrollbar", true}, {"::view-transition-group(x)", true},
      {"::part", false}, {"::part(x)", true}, {"::nonsense", false},
      {":is(a, 1px, b)", true}, {":not(a, 1px)", false}, {":is()", true}, {":not()", false},
      {":has(> img)", true}, {":has(::before)", false}, {":has()", false}, {":has(a, > b, + c, ~ d)", true},
      {":host(.a .b)", false}, {":host(.a)", true}, {":host", true}, {":host-context(.a)", true},
      {"::slotted(span)", true}, {"::slotted(a b)", false},
      {"[href]", true}, {"[lang|=en]", true}, {"[type=TEXT i]", true}, {"[x='a' s]", true},
      {"[a=b c]", false}, {"[a~]", false}, {"[]", false}, {"[ns|a]", true}, {"[*|a=b]", true}, {"[|a]", true},
      {"ns|a", true}, {"*|*", true}, {"|a", true}, {"a|", false},
      {"a > > b", false}, {"> a", false}, {"a >", false}, {"a ~ b + c > d e", true},
      {":nth-child(2n+1 of .x)", true}, {":nth-child(2n+)", false}, {":lang()", false}, {":lang(en, 'fr')", true},
      {":dir(ltr)", true}, {":dir(auto)", false}, {":unknown", false}, {":unknown()", false},
      {":state(x)", true}, {"a!", false}, {"a 'b'", false}, {"(a)", false}, {":first-line", true},
      {":before:after", false}, {"a:after b", false}, {"..a", false}, {".1", false},
      {":has(:has(a))", false}, {":has(:is(:has(a)))", true} /* the forgiving :is() drops the inner :has() */, {":has(a):has(b)", true},
      {":is(:has(a))", true},
  };
  // EXPECT keeps going after a mismatch, so one run reports each wrong row, named by its selector
  // text.
  for (const Case& c : cases) EXPECT_EQ(parse(c.text).has_value(), c.ok) << c.text;
}

TEST(SelectorParse, CompoundStructureAndSpecificity) {
  auto l = parse("div.a#b[c]:first-child");
  ASSERT_TRUE(l && l->size() == 1);
  const Selector& s = *(*l)[0];
  ASSERT_EQ(s.compounds.size(), 1u);
  const CompoundSelector& c = s.compounds[0];
  EXPECT_EQ(c.type_name, "div");
  // The type name has a field of its own, so the five parts written give four simple selectors,
  // kept in source order.
  ASSERT_EQ(c.simple.size(), 4u);
  EXPECT_EQ(c.simple[0].kind, K::Class);
  EXPECT_EQ(c.simple[1].kind, K::Id);
  EXPECT_EQ(c.simple[2].kind, K::Attr);
  EXPECT_EQ(c.simple[3].kind, K::FirstChild);
  // One id; the class, the attribute and :first-child make three; one type.
  EXPECT_EQ(s.specificity, spec(1, 3, 1));

  // s and c refer into the list that this assignment replaces, so the checks below bind new
  // references.
  l = parse("DIV .Foo #Bar");
  const Selector& t = *(*l)[0];
  ASSERT_EQ(t.compounds.size(), 3u);
  // Compounds are stored right to left, the subject first, which is the order matching walks
  // outwards. The type name is lower-cased, while the class and the id keep their case.
  EXPECT_EQ(t.compounds[0].simple[0].value, "Bar");
  EXPECT_EQ(t.compounds[1].simple[0].value, "Foo");
  EXPECT_EQ(t.compounds[2].type_name, "div");
  EXPECT_EQ(t.compounds[0].combinator, Combinator::Descendant);

  l = parse("a > b + c ~ d");
  // A compound's combinator is the one on its left, joining it to the next entry. Here
  // compounds[0] is d with "~", [1] is c with "+" and [2] is b with ">".
  const Selector& u = *(*l)[0];
  EXPECT_EQ(u.compounds[0].combinator, Combinator::SubsequentSibling);
  EXPECT_EQ(u.compounds[1].combinator, Combinator::NextSibling);
  EXPECT_EQ(u.compounds[2].combinator, Combinator::Child);
}

TEST(SelectorParse, SpecificityTable) {
  // The field hides the function spec() only inside the struct, so the rows can still call it.
  struct Case { const char* text; uint32_t spec; };
  // :is(), :not() and :has() count as their most specific argument and add nothing themselves:
  // :is(#a, .b) gives (1, 0, 0). :where() counts as zero. :nth-child(… of #x), :host(.a) and
  // ::slotted(span) add their argument to their own weight.
  const Case cases[] = {
      {"*", spec(0, 0, 0)}, {"a", spec(0, 0, 1)}, {"a b", spec(0, 0, 2)}, {".a.b", spec(0, 2, 0)},
      {"#a #b", spec(2, 0, 0)}, {":is(#a, .b)", spec(1, 0, 0)}, {":where(#a, .b)", spec(0, 0, 0)},
      {":not(.a, #b)", spec(1, 0, 0)}, {":has(> a.b)", spec(0, 1, 1)}, {":nth-child(2n of #x)", spec(1, 1, 0)},
      {":nth-child(2n)", spec(0, 1, 0)}, {"a::before", spec(0, 0, 2)}, {"::slotted(span)", spec(0, 0, 2)},
      {":host", spec(0, 1, 0)}, {":host(.a)", spec(0, 2, 0)}, {":is()", spec(0, 0, 0)},
      {"[x]:hover", spec(0, 2, 0)},
  };
  for (const Case& c : cases) {
    auto l = parse(c.text);
    ASSERT_TRUE(l) << c.text;
    EXPECT_EQ((*l)[0]->specificity, c.spec) << c.text;
  }
  // Each component saturates at 1023.
  std::string many;
  // Unclamped, 1100 << 10 would carry into the id field and read as one id and 76 classes,
  // outranking a real id.
  for (int i = 0; i < 1100; ++i) many += ".a";
  EXPECT_EQ((*parse(many))[0]->specificity, spec(0, 1023, 0));
}

TEST(SelectorParse, FlagsAndPseudoElements) {
  // Returns a copy of the list's entry, because the list parse() returns is gone when the
  // statement ends. The optional is dereferenced unchecked, so pass only text that parses.
  auto one = [](const char* t) { return (*parse(t))[0]; };
  EXPECT_FALSE(one("a:hover")->never_matches);
  // The flag belongs to the whole selector: one compound that can't match settles it. Under :not()
  // the same argument excludes nothing, so the next selector stays live.
  EXPECT_TRUE(one("a:visited")->never_matches);
  EXPECT_FALSE(one(":not(:visited)")->never_matches);
  EXPECT_TRUE(one("a::before:hover")->never_matches);
  EXPECT_EQ(one("a::before:hover")->pseudo_element, PseudoElement::Before);
  EXPECT_EQ(one("a:after")->pseudo_element, PseudoElement::After);
  EXPECT_FALSE(one("::marker")->never_matches);
  EXPECT_EQ(one("::marker")->pseudo_element, PseudoElement::Marker);
  // Accepted by the parser, yet flagged as matching no element, unlike ::marker above.
  EXPECT_TRUE(one("::backdrop")->never_matches);
  EXPECT_TRUE(one("p:first-line")->never_matches);
  auto is = one(":is(a, 1px, b)");
  // The forgiving list drops 1px and keeps a and b.
  EXPECT_EQ(is->compounds[0].simple[0].list->size(), 2u);
  auto has = one(":has(> img)");
  // has_combinators runs parallel to list: entry i says how argument i relates to the element
  // being tested.
  EXPECT_EQ(has->compounds[0].simple[0].has_combinators[0], Combinator::Child);
  EXPECT_EQ((*has->compounds[0].simple[0].list)[0]->compounds[0].type_name, "img");
  auto slotted = one("::slotted(span)");
  // The argument becomes the subject compound, and the Slotted combinator leads from it to a
  // second compound on the slot's side.
  ASSERT_EQ(slotted->compounds.size(), 2u);
  EXPECT_EQ(slotted->compounds[0].type_name, "span");
  EXPECT_EQ(slotted->compounds[0].combinator, Combinator::Slotted);
  EXPECT_EQ(slotted->ancestor_hashes[0], 0u);
}

TEST(SelectorParse, AttributeValuesAndCaseFlags) {
  struct Case { const char* text; const char* name; const char* value; AttrOperator op; bool ci; };
  const Case cases[] = {
      {"[href]", "href", "", AttrOperator::Exists, false},
      {"[HREF]", "href", "", AttrOperator::Exists, false},
      {"[lang|=en]", "lang", "en", AttrOperator::DashMatch, true},
      {"[type=TEXT i]", "type", "TEXT", AttrOperator::Equals, true},
      {"[type=text]", "type", "text", AttrOperator::Equals, true},
      {"[type=text s]", "type", "text", AttrOperator::Equals, false},
      {"[data-type=text]", "data-type", "text", AttrOperator::Equals, false},
      {"[data-x=1.0]", "data-x", "1", AttrOperator::Equals, false},
      {"[x=1.50]", "x", "1.5", AttrOperator::Equals, false},
      {"[x=+1]", "x", "1", AttrOperator::Equals, false},
      {"[x~='a']", "x", "a", AttrOperator::Includes, false},
      {"[x^=a]", "x", "a", AttrOperator::Prefix, false},
      {"[x$=a]", "x", "a", AttrOperator::Suffix, false},
      {"[x*=a]", "x", "a", AttrOperator::Substring, false},
  };
  for (const Case& c : cases) {
    auto l = parse(c.text);
    ASSERT_TRUE(l) << c.text;
    const SimpleSelector& s = (*l)[0]->compounds[0].simple[0];
    EXPECT_EQ(s.name, c.name) << c.text;
    EXPECT_EQ(s.value, c.value) << c.text;
    EXPECT_EQ(s.op, c.op) << c.text;
    // flag means the value compares without case. With no explicit flag it is set for type and
    // lang but not for data-type, and "s" switches it off again.
    EXPECT_EQ(s.flag, c.ci) << c.text;
  }
}

TEST(SelectorParse, AnPlusB) {
  struct Case { const char* text; bool ok; int32_t a, b; };
  // Coefficients clamp to one million either way, so 9999999 becomes 1000000. In refused rows a
  // and b are fillers that nothing reads.
  const Case cases[] = {
      {"2n+1", true, 2, 1}, {" 2n + 1 ", true, 2, 1}, {"odd", true, 2, 1}, {"EVEN", true, 2, 0},
      {"-n+3", true, -1, 3}, {"+5", true, 0, 5}, {"2n 1", true, 2, 1}, {"n- 1", true, 1, -1},
      {"2n+", false, 0, 0}, {"n3", false, 0, 0}, {"1.5", false, 0, 0}, {"9999999", true, 0, 1000000},
      {"-9999999n", true, -1000000, 0}, {"n", true, 1, 0}, {"-n", true, -1, 0}, {"+n", true, 1, 0},
      {"3n - 2", true, 3, -2}, {"", false, 0, 0}, {"a", false, 0, 0}, {"2n-", false, 0, 0},
  };
  for (const Case& c : cases) {
    ComponentValues v = parse_component_values(c.text);
    auto r = parse_an_plus_b(v);
    ASSERT_EQ(r.has_value(), c.ok) << c.text;
    if (r) {
      EXPECT_EQ(*r, std::make_pair(c.a, c.b)) << c.text;
    }
  }
}

TEST(SelectorParse, NestingLimits) {
  auto nested = [](int levels) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += ":is(";
    s += "a";
    for (int i = 0; i < levels; ++i) s += ")";
    return s;
  };
  // A part that is too deep is dropped by the forgiving :is(), so test with
  // :not(), which is strict.
  auto nested_not = [](int levels) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += ":not(";
    s += "a";
    for (int i = 0; i < levels; ++i) s += ")";
    return s;
  };
  // Twelve levels are the deepest accepted; the thirteenth makes the strict list invalid.
  EXPECT_TRUE(parse(nested_not(12)));
  EXPECT_FALSE(parse(nested_not(13)));
  auto deep_is = parse(nested(13));
  ASSERT_TRUE(deep_is);  // valid, with an innermost :is() left empty
  std::string chain = "a";
  // Starts at 1 because chain already holds one compound. The loop ends with 64, the most a
  // selector may have, and the last check adds a 65th.
  for (int i = 1; i < 64; ++i) chain += " a";
  EXPECT_TRUE(parse(chain));
  EXPECT_FALSE(parse(chain + " a"));
}

TEST(SelectorParse, Nesting) {
  auto parents = parse(".p, .q::before");
  ASSERT_TRUE(parents);
  // Parses as a rule nested in ".p, .q::before" would be, with those parents standing in for "&".
  auto nested = [&](const char* t) {
    ComponentValues v = parse_component_values(t);
    return parse_selector_list(v, &*parents);
  };
  auto a = nested("& > a");
  auto b = nested("> a");
  ASSERT_TRUE(a && b);
  // Both spellings must give the same structure: a leading combinator gets an implied "&" before
  // it.
  for (const auto* l : {&*a, &*b}) {
    const Selector& s = *(*l)[0];
    ASSERT_EQ(s.compounds.size(), 2u);
    EXPECT_EQ(s.compounds[0].combinator, Combinator::Child);
    const SimpleSelector& amp = s.compounds[1].simple[0];
    EXPECT_EQ(amp.kind, K::Is);
    EXPECT_EQ(amp.list->size(), 1u);  // the pseudo-element parent is left out
  }
  // With neither "&" nor a combinator, the parent is put in front as an ancestor, as if written "&
  // a".
  auto c = nested("a");
  ASSERT_EQ((*c)[0]->compounds.size(), 2u);
  EXPECT_EQ((*c)[0]->compounds[0].combinator, Combinator::Descendant);
  auto d = nested(":is(&) a");
  EXPECT_EQ((*d)[0]->compounds.size(), 3u);
  // The "&" is already there, so no second parent is added.
  auto e = nested("a &");
  EXPECT_EQ((*e)[0]->compounds.size(), 2u);
  // Without parents "&" is :root.
  auto root = parse("&");
  EXPECT_EQ((*root)[0]->compounds[0].simple[0].kind, K::Root);
}

TEST(SelectorParse, AncestorHashes) {
  auto l = parse("#x .y div > p + q");
  const Selector& s = *(*l)[0];
  // q's left neighbour p is reached through "+", so p is no ancestor.
  EXPECT_EQ(s.ancestor_hashes[0], selector_hash(HashKind::Type, "div"));
  EXPECT_EQ(s.ancestor_hashes[1], selector_hash(HashKind::Class, "y"));
  EXPECT_EQ(s.ancestor_hashes[2], selector_hash(HashKind::Id, "x"));
  // Unused entries stay 0.
  EXPECT_EQ(s.ancestor_hashes[3], 0u);
  // The kind picks the seed, so #a and .a don't pass for each other.
  EXPECT_NE(selector_hash(HashKind::Id, "a"), selector_hash(HashKind::Class, "a"));
  // FNV-1a from the tag-name seed.
  uint32_t h = 522970236u;
  // The cast keeps bytes above 127 from being sign-extended before the xor; the product wraps at
  // 32 bits.
  for (char c : std::string("div")) h = (h ^ uint8_t(c)) * 16777619u;
  EXPECT_EQ(selector_hash(HashKind::Type, "div"), h);
  // No duplicates, at most four, nearest ancestors first.
  auto dup = parse(".b .a .a .c .d .e p");
  // Walking outwards from p, the classes e, d, c and a fill the four entries, so .b leaves no
  // hash. p is the subject and isn't counted.
  std::array<uint32_t, 4> expect = {selector_hash(HashKind::Class, "e"), selector_hash(HashKind::Class, "d"),
                                    selector_hash(HashKind::Class, "c"), selector_hash(HashKind::Class, "a")};
  EXPECT_EQ((*dup)[0]->ancestor_hashes, expect);
}

}  // namespace
}  // namespace css
