// The style sheet parser: rule lists, at-rules, nesting, @keyframes, @page and
// the side lists.
#include <gtest/gtest.h>

#include <cmath>

#include "css/parser.h"

namespace css {
namespace {

// Marks the address instead of really resolving it, so an expected value such as "R:b.css" shows
// both that the parser passed the URL through its callback and that it did so once.
std::string resolve(std::string_view s) { return "R:" + std::string(s); }

// Parses with the marking resolver, which is why the URLs of imports and font sources in the tests
// below start with "R:".
Stylesheet sheet(std::string_view text) { return parse_stylesheet(text, resolve); }

// Gives a pointer into the rule, or null when the variant holds another kind. The pointer is
// borrowed, so the rule list must stay alive and unchanged while it is used.
template <class T>
const T* as(const CssRule& r) {
  return std::get_if<T>(&r.v);
}

// The first compound's type name or first class of each style rule, with its
// declaration count, in tree order: a compact picture of a rule list.
std::string outline(const RuleList& rules) {
  // Side lists such as imports, keyframes, font faces and pages are not part of a RuleList, so
  // they leave no trace here. An empty result therefore says nothing about them.
  std::string out;
  for (const CssRule& r : rules) {
    if (!out.empty()) out += ' ';
    if (auto* s = as<StyleRule>(r)) {
      // Compounds are stored from the subject outwards: for b nested in a, compounds[0] is b. The
      // picture thus names the element that is styled, not its ancestor. Both lists are indexed
      // unchecked, so a style rule needs at least one selector with one compound.
      const CompoundSelector& c = s->selectors[0]->compounds[0];
      // Falls through type name, then "*" for a compound with nothing in it, then ".name" when the
      // first simple selector is a class, and "?" for the rest.
      out += c.type_name ? *c.type_name : c.simple.empty() ? "*" : c.simple[0].kind == SimpleSelector::Kind::Class ? "." + c.simple[0].value : "?";
      // Counts stored declarations, which is after shorthands have been expanded: "color: blue;
      // margin: 0" gives 5, one for the colour and four for the margins.
      out += "(" + std::to_string(s->declarations->size()) + ")";
    } else if (auto* m = as<MediaRule>(r)) {
      // Groups recurse, so the brackets mirror the nesting and a test can tell a wrapped rule from
      // one spliced into its parent.
      out += "@media[" + outline(m->rules) + "]";
    } else if (auto* c = as<ContainerRule>(r)) {
      out += "@container[" + outline(c->rules) + "]";
    } else if (auto* l = as<LayerBlockRule>(r)) {
      out += "@layer " + l->name.value_or("<anon>") + "[" + outline(l->rules) + "]";
    } else if (auto* st = as<LayerStatementRule>(r)) {
      out += "@layer";
      for (const auto& n : st->names) out += " " + n;
      out += ";";
    } else if (auto* p = as<PropertyRule>(r)) {
      out += "@property " + p->name;
    }
  }
  return out;
}

std::vector<std::string> import_urls(std::string_view text) {
  std::vector<std::string> out;
  // Binding the loop to a member of the temporary sheet keeps the whole sheet alive until the loop
  // ends, so no named copy is needed.
  for (const ImportRule& rule : sheet(text).imports) out.push_back(rule.url);
  return out;
}

TEST(Stylesheet, Imports) {
  using Urls = std::vector<std::string>;
  // @charset and a @layer statement may stand before an import without closing the import section.
  EXPECT_EQ(import_urls("@charset 'x'; @layer a; @import 'b.css';"), Urls{"R:b.css"});
  // A style rule ends the import section even when it is empty and leaves nothing in the rule
  // list. The empty @media block in the next check does the same.
  EXPECT_TRUE(import_urls("p {} @import 'b.css';").empty());
  EXPECT_TRUE(import_urls("@media print {} @import 'b.css';").empty());
  EXPECT_TRUE(import_urls("@media print { @import 'b.css'; }").empty());
  EXPECT_EQ(import_urls("@import url(b.css) screen;"), Urls{"R:b.css"});
  // The last import has no semicolon: the end of input completes it.
  EXPECT_EQ(import_urls("@import url('c.css') layer(x); @import 'd.css'"), (Urls{"R:c.css", "R:d.css"}));
  // The address has to be the first thing after the keyword, so a stray identifier there discards
  // the import.
  EXPECT_TRUE(import_urls("@import foo 'b.css';").empty());
}

// The conditions after the URL: a cascade layer, supports() and a media list.
TEST(Stylesheet, ImportConditions) {
  // Both environments share the same values and differ just in the print flag set below, so any
  // difference between the last two columns comes from the media type.
  MediaEnv screen{800, 600, 1, 0, false}, print = screen;
  print.print = true;
  struct Case {
    const char* text;
    // Rejected cases list just the text and false. The remaining fields are zero-initialized and
    // not read, because the loop moves on after checking that no import was stored.
    bool accepted, layered;
    // Separate from "layered" because a bare "layer" asks for an anonymous layer: layered is true
    // while the name stays empty.
    std::optional<std::string> layer;
    // supports() is settled while parsing and leaves no query behind. A true condition followed by
    // "screen" counts 1, a true condition alone counts 0, and a false one drops the import.
    size_t queries;
    bool on_screen, in_print;
  } cases[] = {
      {"@import 'a.css';", true, false, {}, 0, true, true},
      {"@import 'a.css' print;", true, false, {}, 1, false, true},
      {"@import url(a.css) screen, print;", true, false, {}, 2, true, true},
      {"@import 'a.css' layer;", true, true, {}, 0, true, true},
      {"@import 'a.css' layer(base.reset) print;", true, true, "base.reset", 1, false, true},
      {"@import 'a.css' supports(display: grid) screen;", true, false, {}, 1, true, false},
      {"@import 'a.css' supports((display: grid) and (color: red));", true, false, {}, 0, true, true},
      {"@import 'a.css' supports(display: nonsense);", false},
      {"@import 'a.css' supports(not (color: red));", false},
      {"@import 'a.css' layer(a b);", false},
      {"@import 'a.css' layer();", false},
  };
  for (const Case& c : cases) {
    Stylesheet s = sheet(c.text);
    // Has to be an ASSERT, since imports[0] is read right after it for accepted cases.
    ASSERT_EQ(s.imports.size(), c.accepted ? 1u : 0u) << c.text;
    if (!c.accepted) continue;
    const ImportRule& r = s.imports[0];
    EXPECT_EQ(r.url, "R:a.css") << c.text;
    EXPECT_EQ(r.layered, c.layered) << c.text;
    EXPECT_EQ(r.layer, c.layer) << c.text;
    EXPECT_EQ(r.media.queries.size(), c.queries) << c.text;
    // An empty query list means the import is unconditional. The test handles that itself before
    // asking matches().
    EXPECT_EQ(r.media.queries.empty() || r.media.matches(screen), c.on_screen) << c.text;
    EXPECT_EQ(r.media.queries.empty() || r.media.matches(print), c.in_print) << c.text;
  }
}

// Placement pushes the import's conditions onto everything the sheet holds: style rules get
// wrapped, while font faces and keyframes, which live in side lists, carry the media list beside
// them.
TEST(Stylesheet, PlacingAnImportedSheet) {
  Stylesheet imported = sheet(
      "p { color: red } @font-face { font-family: f; src: url(f.woff) } @keyframes k { to { opacity: 0 } }");
  ASSERT_EQ(imported.font_faces.size(), 1u);
  ASSERT_EQ(imported.keyframes.size(), 1u);
  Stylesheet placed = place_imported_sheet(imported, sheet("@import 'a.css' layer(x) print;").imports[0]);
  // The layer is the outer wrapper and the media condition sits inside it, so layer x exists
  // whether or not the media list matches.
  EXPECT_EQ(outline(placed.rules), "@layer x[@media[p(1)]]");
  ASSERT_EQ(placed.font_face_media.size(), 1u);
  ASSERT_EQ(placed.font_face_media[0].size(), 1u);
  MediaEnv screen{800, 600, 1, 0, false};
  EXPECT_FALSE(all_match(placed.font_face_media[0], screen));
  // Here the name is present but its media condition fails. Turning the same environment to print
  // below makes the lookup succeed, which rules out a lost or renamed entry.
  EXPECT_FALSE(find_keyframes_in_sheet(placed.keyframes, "k", screen));
  screen.print = true;
  EXPECT_TRUE(find_keyframes_in_sheet(placed.keyframes, "k", screen));
  // Without conditions no wrapper is added. The source sheet is placed again here, so placing it
  // before must have left its own rules as they were.
  EXPECT_EQ(outline(place_imported_sheet(imported, sheet("@import 'a.css';").imports[0]).rules), "p(1)");
  EXPECT_EQ(outline(place_imported_sheet(imported, sheet("@import 'a.css' layer;").imports[0]).rules),
            "@layer <anon>[p(1)]");
}

TEST(Stylesheet, QualifiedRulesAndRecovery) {
  // At the top level the comment markers <!-- and --> are skipped, so a and b parse as if they
  // were absent.
  EXPECT_EQ(outline(sheet("<!-- a { color: red } --> b { color: blue; margin: 0 }").rules), "a(1) b(5)");
  // Inside @media, CDO starts a qualified rule that swallows up to the next block.
  EXPECT_EQ(outline(sheet("@media all { <!-- a { color: red } b { color: blue } }").rules), "@media[b(1)]");
  // Reaching the end of input closes an open block, and the declarations read so far are kept.
  EXPECT_EQ(outline(sheet("a { color: red } b { color: blue").rules), "a(1) b(1)");
  EXPECT_EQ(outline(sheet("a { color: red } b; c { color: blue }").rules), "a(1)");  // prelude "b; c"
  // A prelude that meets the end of input without a block gives no rule.
  EXPECT_EQ(outline(sheet("a { color: red } b").rules), "a(1)");
  // An invalid selector costs its own rule and block. Parsing resumes after the closing brace, so
  // b survives.
  EXPECT_EQ(outline(sheet("a! { color: red } b { color: blue }").rules), "b(1)");
  // An unknown property and a malformed declaration are each skipped up to their semicolon. When
  // nothing valid remains, as in the next check, the whole rule is dropped.
  EXPECT_EQ(outline(sheet("a { foo: bar; 12: x; color: red; }").rules), "a(1)");
  EXPECT_EQ(outline(sheet("a { foo: bar }").rules), "");
  EXPECT_TRUE(sheet("").rules.empty());
}

TEST(Stylesheet, Nesting) {
  auto s = sheet("a { color: red; b { color: blue } color: green }");
  // Declarations after a nested rule go into a second rule for a instead of joining the first.
  // That keeps source order: for an element matched by both at equal specificity, the final green
  // must come after blue.
  EXPECT_EQ(outline(s.rules), "a(1) b(1) a(1)");
  auto* nested = as<StyleRule>(s.rules[1]);
  ASSERT_TRUE(nested);
  // The nested selector is combined with its parent into "a b", held as two compounds with b, the
  // subject, first.
  ASSERT_EQ(nested->selectors[0]->compounds.size(), 2u);
  EXPECT_EQ(nested->selectors[0]->compounds[0].type_name, "b");
  // The outer rule has no declarations of its own, so no empty a(0) appears before b.
  EXPECT_EQ(outline(sheet("a { b { color: blue } }").rules), "b(1)");
  // An unknown at-rule adds nothing but still splits the declarations around it into two rules.
  EXPECT_EQ(outline(sheet("a { color: red; @unknown {} color: blue }").rules), "a(1) a(1)");
  // Bare declarations inside a nested group have no selector, so they are put in a rule that
  // repeats the parent's.
  EXPECT_EQ(outline(sheet("a { color: red; @media print { color: blue } }").rules), "a(1) @media[a(1)]");
  // Braces in a custom property's value belong to the value. Reading "b { }" as a nested rule
  // would lose --x, whereas both declarations count here.
  EXPECT_EQ(outline(sheet("a { --x: { b { } }; color: red }").rules), "a(2)");
  EXPECT_EQ(outline(sheet("a { & .b { color: red } }").rules), ".b(1)");
  // Font faces and keyframes inside a style rule are discarded. The outline cannot show that, so
  // the next sheet checks the side lists directly and adds @property.
  EXPECT_EQ(outline(sheet("a { @font-face { font-family: x; src: url(y) } @keyframes k {} }").rules), "");
  s = sheet("a { @font-face { font-family: x; src: url(y) } @keyframes k {} @property --p { initial-value: 1 } }");
  EXPECT_TRUE(s.font_faces.empty());
  EXPECT_TRUE(s.keyframes.empty());
  EXPECT_TRUE(s.rules.empty());
}

TEST(Stylesheet, GroupRules) {
  // Empty @media and @container blocks are dropped since they can have no effect. An empty layer
  // is kept because naming it fixes its place in the layer order.
  EXPECT_EQ(outline(sheet("@media screen {} @container (width > 1px) {} @layer x {}").rules), "@layer x[]");
  EXPECT_EQ(outline(sheet("@layer a, b;").rules), "@layer a b;");
  // Four malformed forms: names without a comma, a name ending in a dot, a statement without
  // names, and a name list followed by a block.
  EXPECT_EQ(outline(sheet("@layer a b; @layer a.; @layer; @layer a, b { p {} }").rules), "");
  EXPECT_EQ(outline(sheet("@layer { p { color: red } }").rules), "@layer <anon>[p(1)]");
  EXPECT_EQ(outline(sheet("@layer a.b { p { color: red } }").rules), "@layer a.b[p(1)]");
  // @supports is decided at parse time, so a true condition splices its contents into the parent
  // list with no wrapper. A false or unreadable one removes them.
  EXPECT_EQ(outline(sheet("@supports (display: grid) { p { color: red } }").rules), "p(1)");
  EXPECT_EQ(outline(sheet("@supports (display: nope) { p { color: red } } @supports x { q { color: red } }").rules), "");
  EXPECT_EQ(outline(sheet("@media print { p { color: red } }").rules), "@media[p(1)]");
}

TEST(Stylesheet, Container) {
  // Returns the rule list by value, so it outlives the temporary sheet it came from.
  auto rules = [](const char* t) { return sheet(t).rules; };
  // "none" is a reserved word and cannot name a container. The next check shows that a name
  // without a condition is not enough either.
  EXPECT_TRUE(rules("@container none (width > 1px) { p { color: red } }").empty());
  EXPECT_TRUE(rules("@container card { p { color: red } }").empty());
  auto r = rules("@container card (width > 1px) { p { color: red } }");
  ASSERT_EQ(r.size(), 1u);
  // Refers to data owned through r, so its checks must all come before r is assigned again.
  const ContainerCondition& c = *as<ContainerRule>(r[0])->condition;
  EXPECT_EQ(*c.name, "card");
  // The flags record which axes the condition measures: width needs the inline size, height in the
  // next case the block size.
  EXPECT_TRUE(c.needs_inline);
  EXPECT_FALSE(c.needs_block);
  r = rules("@container not (height > 1px) { p { color: red } }");
  ASSERT_EQ(r.size(), 1u);
  const ContainerCondition& n = *as<ContainerRule>(r[0])->condition;
  // "not" must be read as the negation and not as a container name, although it stands where a
  // name could.
  EXPECT_FALSE(n.name);
  EXPECT_TRUE(n.needs_block);
  EXPECT_FALSE(n.needs_inline);
  EXPECT_TRUE(rules("@container (color) { p { color: red } }").empty());
  auto s = sheet("@container (width > 1px) { @font-face { font-family: x; src: url(y) } p { color: red } }");
  EXPECT_TRUE(s.font_faces.empty());
}

TEST(Stylesheet, PropertyRule) {
  auto r = sheet("@property --x { syntax: '*'; inherits: false; initial-value: 1px }").rules;
  ASSERT_EQ(r.size(), 1u);
  const PropertyRule* p = as<PropertyRule>(r[0]);
  EXPECT_EQ(p->name, "--x");
  // One token means that the whitespace after the colon has been trimmed from the stored value.
  ASSERT_EQ(p->initial_value.size(), 1u);
  EXPECT_TRUE(p->initial_value[0].is_token(TokenKind::Dimension));
  // A missing initial value, an empty one, extra text after the name and a bare "--" each discard
  // the whole rule.
  EXPECT_TRUE(sheet("@property --x { syntax: '*' }").rules.empty());
  EXPECT_TRUE(sheet("@property --x { initial-value: }").rules.empty());
  EXPECT_TRUE(sheet("@property --x foo { initial-value: 1 }").rules.empty());
  EXPECT_TRUE(sheet("@property -- { initial-value: 1 }").rules.empty());
}

TEST(Stylesheet, FontFaces) {
  auto s = sheet("@media print { @font-face { font-family: a; src: url(a.woff2) } } @font-face { font-family: b; src: url(b.woff) }");
  // font_faces and font_face_media run in parallel: entry i of the second holds the media lists
  // around face i. A face outside any @media still gets an entry, an empty one, or the indexes
  // would drift apart.
  ASSERT_EQ(s.font_faces.size(), 2u);
  EXPECT_EQ(s.font_faces[0].sources[0].url, "R:a.woff2");
  ASSERT_EQ(s.font_face_media[0].size(), 1u);
  EXPECT_EQ(s.font_face_media[0][0].queries[0].media_type, MediaType::Print);
  EXPECT_TRUE(s.font_face_media[1].empty());
  // The raw text keeps ranges that tokenizing would break.
  s = sheet("@font-face { font-family: a; src: url(a); unicode-range: U+0025-00FF, u+4?? }");
  ASSERT_EQ(s.font_faces.size(), 1u);
  EXPECT_EQ(s.font_faces[0].unicode_ranges, (std::vector<std::pair<uint32_t, uint32_t>>{{0x25, 0xFF}, {0x400, 0x4FF}}));
  // Unicode-Range in mixed case does not trigger the text scan: the tokens decide.
  s = sheet("@font-face { font-family: a; src: url(a); Unicode-Range: U+0025-00FF }");
  EXPECT_NE(s.font_faces[0].unicode_ranges, (std::vector<std::pair<uint32_t, uint32_t>>{{0x25, 0xFF}}));
  // Two faces, each with its own range; a comment inside the value is dropped.
  s = sheet("@font-face { font-family: a; src: url(a); unicode-range: U+0-7F } "
            "@font-face { font-family: b; src: url(b); unicode-range: /* c */ U+100-1FF; }");
  ASSERT_EQ(s.font_faces.size(), 2u);
  // The range scan has to stay matched to its own face: taking the first range in the text would
  // give the second face 0 to 0x7F.
  EXPECT_EQ(s.font_faces[1].unicode_ranges, (std::vector<std::pair<uint32_t, uint32_t>>{{0x100, 0x1FF}}));
}

TEST(Stylesheet, Keyframes) {
  auto s = sheet("@keyframes none {} @keyframes 'none' {} @keyframes NONE {} @keyframes Spin {} @keyframes a b {} @keyframes {}");
  // Two of six survive. Unquoted none is refused in any letter case, while the quoted 'none' is a
  // legal name. "a b" has a word too many and the last rule has no name.
  ASSERT_EQ(s.keyframes.size(), 2u);
  EXPECT_EQ(*s.keyframes[0].rule->name, "none");
  EXPECT_EQ(*s.keyframes[1].rule->name, "Spin");
  MediaEnv env{800, 600, 1, 0, false};
  // Animation names are case-sensitive, so "spin" does not find "Spin".
  EXPECT_FALSE(find_keyframes_in_sheet(s.keyframes, "spin", env));
  EXPECT_TRUE(find_keyframes_in_sheet(s.keyframes, "Spin", env));

  s = sheet("@-webkit-keyframes k { from, 50%, to { opacity: 0 } 0 { } 120% { opacity: 1 } -5% {} from { } ; to { } }");
  ASSERT_EQ(s.keyframes.size(), 1u);
  const auto& kfs = s.keyframes[0].rule->keyframes;
  // The first block and the empty "from" remain. "0" lacks its percent sign, 120% and -5% lie
  // outside 0 to 100%, and the stray semicolon becomes part of the last selector and spoils it.
  ASSERT_EQ(kfs.size(), 2u);
  // One block with three selectors stays one keyframe with three offsets, stored as fractions: 50%
  // becomes 0.5.
  EXPECT_EQ(kfs[0].offsets, (std::vector<float>{0, 0.5f, 1}));
  EXPECT_EQ(kfs[0].declarations->size(), 1u);
  EXPECT_EQ(kfs[1].offsets, (std::vector<float>{0}));

  s = sheet("@keyframes k { from { opacity: 0 !important; color: red } to { animation-timing-function: steps(2) } }");
  // A new reference is needed because kfs pointed into the sheet that s has just replaced.
  const auto& k2 = s.keyframes[0].rule->keyframes;
  ASSERT_EQ(k2.size(), 2u);
  // An !important declaration is ignored inside a keyframe, so opacity goes and color stays.
  ASSERT_EQ(k2[0].declarations->size(), 1u);
  EXPECT_EQ((*k2[0].declarations)[0].declaration.kind, 24);
  // The timing function is moved to the keyframe's own easing field and is not counted as a
  // declaration.
  EXPECT_TRUE(k2[1].easing);
  EXPECT_EQ(k2[1].easing->kind, Easing::Steps);
  EXPECT_TRUE(k2[1].declarations->empty());
}

TEST(Stylesheet, KeyframesLookupIsLastInDocumentOrder) {
  MediaEnv screen{800, 600, 1, 0, false};
  MediaEnv print = screen;
  print.print = true;
  auto s = sheet("@keyframes a { from { opacity: 0 } } @keyframes a { }");
  auto found = find_keyframes_in_sheet(s.keyframes, "a", screen);
  ASSERT_TRUE(found);
  // The later rule replaces the earlier one entirely, even though it is empty. Frames of equally
  // named rules are not merged.
  EXPECT_TRUE(found->keyframes.empty());

  auto s2 = sheet("@keyframes a { from { opacity: 0 } } @media print { @keyframes a { to { opacity: 1 } } }");
  // The offset tells which rule was found: 1 comes from "to" in the print rule, 0 from "from" in
  // the first. On screen the last rule does not match, so the search falls back to the earlier
  // one.
  EXPECT_EQ(find_keyframes_in_sheet(s2.keyframes, "a", print)->keyframes[0].offsets[0], 1);
  EXPECT_EQ(find_keyframes_in_sheet(s2.keyframes, "a", screen)->keyframes[0].offsets[0], 0);

  // Across sheets: the later sheet wins; a sheet whose own media list does
  // not match is passed over.
  auto first = sheet("@keyframes a { from { opacity: 0 } }");
  auto second = sheet("@keyframes a { to { opacity: 1 } }");
  MediaQueryList print_only = parse_media_list("print");
  // These entries hold pointers to the sheets and media lists, which must outlive them. A null
  // media pointer means that the sheet applies everywhere.
  std::vector<SheetRef> refs = {{&first, nullptr}, {&second, nullptr}};
  EXPECT_EQ(find_keyframes(refs, "a", screen)->keyframes[0].offsets[0], 1);
  refs[1].media = &print_only;
  EXPECT_EQ(find_keyframes(refs, "a", screen)->keyframes[0].offsets[0], 0);
  EXPECT_FALSE(find_keyframes(refs, "b", screen));
}

TEST(Stylesheet, Pages) {
  // Checks that exactly one page rule was stored. On failure it reports the text and returns a
  // default rule, so the caller does not index an empty list.
  auto page = [](const char* t) {
    auto s = sheet(t);
    EXPECT_EQ(s.pages.size(), 1u) << t;
    return s.pages.empty() ? PageRule{} : s.pages[0];
  };
  auto near = [](float a, float b) { return std::fabs(a - b) < 0.01f; };
  PageRule p = page("@page { size: a4 landscape; margin: 1cm 2cm }");
  EXPECT_EQ(p.size.kind, PageSize::Kind::Dimensions);
  // A4 is 210mm by 297mm, and at 96px to the inch 297 / 25.4 * 96 = 1122.52. Landscape puts the
  // longer side in the width.
  EXPECT_TRUE(near(p.size.width, 1122.52f) && near(p.size.height, 793.70f));
  EXPECT_TRUE(near(*p.margin_top, 37.80f) && near(*p.margin_bottom, 37.80f));
  EXPECT_TRUE(near(*p.margin_left, 75.59f) && near(*p.margin_right, 75.59f));
  p = page("@page { size: landscape }");
  EXPECT_EQ(p.size.kind, PageSize::Kind::Orientation);
  EXPECT_TRUE(p.size.landscape);
  p = page("@page { size: A4 }");
  EXPECT_TRUE(near(p.size.width, 793.70f) && near(p.size.height, 1122.52f));
  p = page("@page { size: 8.5in 11in }");
  EXPECT_TRUE(near(p.size.width, 816) && near(p.size.height, 1056));
  p = page("@page { size: 10cm }");
  // A single length gives a square page.
  EXPECT_EQ(p.size.width, p.size.height);
  // A named size mixed with a length, and a zero length, are both invalid. The page rule is still
  // stored, with its size left at Auto as for the explicit keyword.
  for (const char* t : {"@page { size: a4 10cm }", "@page { size: 0 10cm }", "@page { size: auto }"})
    EXPECT_EQ(page(t).size.kind, PageSize::Kind::Auto) << t;
  // Pages with a pseudo-class or a name are not collected, so their margins cannot leak into the
  // general page.
  EXPECT_TRUE(sheet("@page :first { margin: 0 } @page cover { margin: 0 }").pages.empty());
  // Five values make the declaration invalid, and the margin stays unset. Unset differs from zero,
  // which "margin: 0" below stores as a real value.
  EXPECT_FALSE(page("@page { margin: 1in 2in 3in 4in 5in }").margin_top);
  EXPECT_FALSE(page("@page { margin-top: 10% }").margin_top);
  p = page("@page { margin: 0 }");
  EXPECT_EQ(*p.margin_left, 0);
  p = page("@media print { @page { margin: 0 } }");
  ASSERT_EQ(p.media.size(), 1u);
  EXPECT_TRUE(sheet("@supports (foo: bar) { @page { } }").pages.empty());
  // Style rules and container blocks discard @page, unlike @media, which keeps it and records the
  // condition.
  EXPECT_TRUE(sheet("a { @page { margin: 0 } } @container (width > 0) { @page { margin: 0 } }").pages.empty());
  EXPECT_FALSE(page("@page { @top-center { content: 'x' } margin: 1in; }").margin_top);
  EXPECT_TRUE(near(*page("@page { margin: 1in !important }").margin_top, 96));
  EXPECT_TRUE(sheet("@PAGE { margin: 0 }").pages.empty());
}

TEST(Stylesheet, ContainerUnitsFlag) {
  // The flag belongs to the whole sheet, and one declaration using such a unit is enough to set
  // it.
  EXPECT_TRUE(sheet("a { width: 50cqw }").uses_container_units);
  EXPECT_FALSE(sheet("a { width: 50px }").uses_container_units);
}

TEST(Stylesheet, RuleSplitting) {
  // Covers each way a raw rule can end: a semicolon, a block, and the end of input for @e, which
  // is reported like a statement. The leading whitespace and <!-- are passed over and yield no
  // rule.
  ComponentValues v = parse_component_values(" <!-- @a x; @b { } c d { } @e");
  // The call takes the position by reference and moves it past each rule, so it must be kept
  // between calls. An empty result ends the loop.
  size_t pos = 0;
  std::vector<std::string> seen;
  while (auto r = next_raw_rule(v, pos, true)) seen.push_back(r->at_rule ? "@" + std::string(r->name) + (r->block ? "{}" : ";") : (r->block ? "q{}" : "q"));
  EXPECT_EQ(seen, (std::vector<std::string>{"@a;", "@b{}", "q{}", "@e;"}));
}

}  // namespace
}  // namespace css
