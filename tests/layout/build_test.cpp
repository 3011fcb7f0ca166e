// Box-tree construction: boxes by display, anonymous boxes, inline items,
// spans of table cells, and the layout dump of a built tree.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <random>

#include "font/face.h"
#include "layout_fixture.h"

namespace {

using layout::BoxKind;

std::unique_ptr<layouttest::Page> built(std::string_view markup, std::string_view sheet = {}) {
  return layouttest::load(markup, sheet, 800, 600, false);
}

#define BUILT_OR_SKIP(page, ...)                             \
  auto page = built(__VA_ARGS__);                            \
  if (!page) {                                               \
    if (std::getenv("CI")) FAIL() << "no installed fonts";   \
    GTEST_SKIP() << "no installed fonts";                    \
  }

// The text of every piece of the Text items, one string per item, "|" between pieces.
std::vector<std::string> item_texts(const layout::InlineLayout& il) {
  std::vector<std::string> out;
  for (const auto& item : il.items) {
    if (const auto* t = std::get_if<layout::TextItem>(&item)) {
      std::string s;
      for (const auto& p : t->pieces) {
        if (!s.empty()) s += '|';
        s += p.text;
      }
      out.push_back(s);
    } else if (std::holds_alternative<layout::LineBreakItem>(item)) {
      out.push_back("<br>");
    } else if (std::holds_alternative<layout::InlineStart>(item)) {
      out.push_back("<start>");
    } else if (std::holds_alternative<layout::InlineEnd>(item)) {
      out.push_back("<end>");
    } else {
      out.push_back("<atomic>");
    }
  }
  return out;
}

// Every byte of text the inline items of `box` and its descendants hold.
size_t text_bytes(const layout::LayoutBox& box) {
  size_t n = 0;
  if (box.inline_layout) {
    for (const auto& item : box.inline_layout->items) {
      if (const auto* t = std::get_if<layout::TextItem>(&item)) {
        for (const auto& p : t->pieces) n += p.text.size();
      } else if (const auto* a = std::get_if<layout::AtomicItem>(&item)) {
        n += text_bytes(*a->box);
      }
    }
  }
  for (const auto& child : box.children) n += text_bytes(child);
  return n;
}

// Generated content is laid out up to a budget for the whole build: elements
// repeating a long attribute in ::before stop adding text once it is spent,
// in tree order, inline or as blocks; the document's own text is not held to it.
TEST(Construction, GeneratedTextStopsAtTheBuildsBudget) {
  const size_t budget = size_t{8} << 20;
  std::string attr(100000, 'a');
  for (size_t i = 9; i < attr.size(); i += 10) attr[i] = ' ';
  std::string repeated;
  for (int i = 0; i < 10; ++i) repeated += " attr(data-x)";
  for (const char* display : {"inline", "block", "inline-block"}) {
    std::string markup = "<body>";
    for (int i = 0; i < 12; ++i) markup += "<p id=p" + std::to_string(i) + " data-x='" + attr + "'>own</p>";
    BUILT_OR_SKIP(page, markup, std::string("p::before { display: ") + display + "; content:" + repeated + " }");
    size_t all = text_bytes(page->root);
    // 12 paragraphs ask for a megabyte each; 3 bytes of each are their own.
    EXPECT_LE(all, budget + 12 * 4) << display;
    EXPECT_GE(all, budget - 4096) << display;
    EXPECT_GE(text_bytes(page->at("p0")), 990000u) << display;
    EXPECT_LE(text_bytes(page->at("p11")), 4u) << display;
  }
}

// An image in generated content is an inline picture before the content's
// text, inline or inside the generated block; only the first one counts.
TEST(Construction, GeneratedContentImageIsAnInlinePicture) {
  for (const char* display : {"inline", "block"}) {
    BUILT_OR_SKIP(page, "<p id=p>own</p>",
                  std::string("#p::before { display: ") + display + "; content: url(a.png) 'x' url(b.png) }");
    const layout::LayoutBox& p = page->at("p");
    const layout::InlineLayout* il = p.inline_layout.get();
    if (std::string_view(display) == "block") {
      ASSERT_FALSE(p.children.empty()) << display;
      il = p.children[0].inline_layout.get();
    }
    ASSERT_TRUE(il) << display;
    const auto* atomic = std::get_if<layout::AtomicItem>(&il->items.at(0));
    ASSERT_TRUE(atomic && atomic->box) << display;
    EXPECT_EQ(atomic->box->kind, BoxKind::Image) << display;
    EXPECT_EQ(atomic->box->node, page->id("p")) << display;
    const auto* image = std::get_if<layout::ImageContent>(atomic->box->replaced.get());
    ASSERT_TRUE(image && image->url) << display;
    EXPECT_TRUE(image->url->ends_with("a.png")) << *image->url;
    EXPECT_EQ(item_texts(*il).at(1), "x") << display;
  }
}

TEST(Construction, TextOnlyBlockBecomesInline) {
  BUILT_OR_SKIP(page, "<div id=d>hello world</div>");
  const auto& d = page->at("d");
  EXPECT_EQ(d.kind, BoxKind::Inline);
  EXPECT_TRUE(d.children.empty());
  EXPECT_EQ(item_texts(*d.inline_layout), std::vector<std::string>{"hello |world"});
}

TEST(Construction, MixedContentGetsAnonymousInlineBoxes) {
  BUILT_OR_SKIP(page, "<div id=d>before<p id=p>mid</p>after</div>", "div { color: red; white-space: pre; border: 5px solid; }");
  const auto& d = page->at("d");
  ASSERT_EQ(d.kind, BoxKind::Block);
  ASSERT_EQ(d.children.size(), 3u);
  EXPECT_TRUE(d.children[0].anonymous);
  EXPECT_EQ(d.children[0].kind, BoxKind::Inline);
  EXPECT_EQ(d.children[1].node, page->id("p"));
  EXPECT_TRUE(d.children[2].anonymous);
  // Anonymous boxes of one parent share one style: inherited text properties, no border.
  EXPECT_EQ(d.children[0].style.get(), d.children[2].style.get());
  const auto& s = *d.children[0].style;
  EXPECT_EQ(s.white_space, 1);
  EXPECT_EQ(s.color.r, 255);
  EXPECT_EQ(s.border_width[0], 0);
}

// Runs of inline content are gathered in room reused from one run and block
// to the next: each box holds only its own items, in a vector of its size,
// however the runs before it and inside it went.
TEST(Construction, EachRunHoldsItsOwnItems) {
  struct Case {
    const char* markup;
    const char* sheet;
    const char* id;
    size_t child;  // the anonymous child holding the run, or npos for the box itself
    std::vector<std::string> items;
  } cases[] = {
      {"<div id=d>one two<p>mid</p>three</div>", "", "d", 2, {"three"}},
      {"<div>a b c d e f<p id=d>own</p></div>", "", "d", std::string::npos, {"own"}},
      {"<div id=d>x<span style='display:inline-block'>in <b>side</b></span>y</div>", "", "d", std::string::npos,
       {"x", "<atomic>", "y"}},
      {"<div id=d>a<i>b</i><p>c<b>d</b></p>e</div>", "", "d", 2, {"e"}},
      {"<div id=f>a<p>b</p>c</div><div id=d>last</div>", "#f { display: flex; }", "d", std::string::npos, {"last"}},
  };
  for (const Case& c : cases) {
    BUILT_OR_SKIP(page, c.markup, c.sheet);
    const auto& d = page->at(c.id);
    const layout::LayoutBox& holder = c.child == std::string::npos ? d : d.children.at(c.child);
    ASSERT_TRUE(holder.inline_layout) << c.markup;
    EXPECT_EQ(item_texts(*holder.inline_layout), c.items) << c.markup;
    EXPECT_EQ(holder.inline_layout->items.capacity(), holder.inline_layout->items.size()) << c.markup;
  }
}

// Texts of thousands of lines (some empty, with or without a last line
// feed) between other content: each box still holds just its own items, in
// a vector of their number, one text item a line that is not empty and a
// break a line feed.
TEST(Construction, TextsOfManyLinesHoldTheirOwnItems) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    auto lines = [&](std::vector<std::string>& items) {
      std::string text;
      size_t n = std::uniform_int_distribution<size_t>(2000, 7000)(rng);
      for (size_t i = 0; i < n; ++i) {
        std::string line = rng() % 3 == 0 ? "" : "w" + std::to_string(rng() % 1000) + " x";
        if (!line.empty()) items.push_back(line);
        text += line;
        if (i + 1 < n || rng() % 2) {
          text += '\n';
          items.push_back("<br>");
        }
      }
      return text;
    };
    std::vector<std::string> first, second;
    std::string a = lines(first), b = lines(second);
    bool after = seed % 2 == 0;  // the second text has inline content after it
    if (after) second.push_back("<atomic>");
    // A line feed right after <pre> is dropped by the parser: one goes first.
    std::string markup = "<p>before</p><pre id=a>\n" + a + "</pre><pre id=b>\n" + b + (after ? "<span style='display:inline-block'>end</span>" : "") +
                         "</pre><p id=c>after</p>";
    BUILT_OR_SKIP(page, markup, "pre { margin: 0 }");
    const std::pair<const char*, std::vector<std::string>> boxes[] = {{"a", first}, {"b", second}, {"c", {"after"}}};
    for (const auto& [id, items] : boxes) {
      const layout::LayoutBox& box = page->at(id);
      ASSERT_TRUE(box.inline_layout) << "seed " << seed << " #" << id;
      EXPECT_EQ(item_texts(*box.inline_layout), items) << "seed " << seed << " #" << id;
      EXPECT_EQ(box.inline_layout->items.capacity(), box.inline_layout->items.size()) << "seed " << seed << " #" << id;
    }
  }
}

// The children of a box are gathered in room reused from one box to the
// next, boxes built inside them taking their own: each box holds only its
// own children, in a vector of their number. A child is named by its
// element's id, "anon" for an anonymous inline box, "gen" for ::before or
// ::after content.
TEST(Construction, EachBoxHoldsItsOwnChildren) {
  struct Case {
    const char* markup;
    const char* sheet;
    const char* id;
    std::vector<std::string> children;
    BoxKind kind;
  } cases[] = {
      {"<div id=d><p id=a>a</p><div id=m><p>x</p><p>y</p><p>z</p></div><p id=b>b</p></div>", "", "d",
       {"a", "m", "b"}, BoxKind::Block},
      {"<div id=d><p id=a>a</p><div id=m><p id=x>x</p><p id=y>y</p></div><p id=b>b</p></div>", "", "m",
       {"x", "y"}, BoxKind::Block},
      {"<div><p>1</p><p>2</p><p>3</p><p>4</p><p>5</p></div><div id=d><p id=o>only</p></div>", "", "d", {"o"},
       BoxKind::Block},
      {"<div id=d>text<p id=p>mid</p>more</div>", "", "d", {"anon", "p", "anon"}, BoxKind::Block},
      {"<div id=d><p id=a>a</p><i>b</i></div><div id=e>text <b>only</b></div>", "", "e", {}, BoxKind::Inline},
      {"<div id=d>text</div>", "#d::before { content: 'x'; display: block; }", "d", {"gen", "anon"},
       BoxKind::Block},
      {"<div id=d><p id=a>a</p>loose<p id=b>b</p></div>", "#d { display: flex; }", "d", {"a", "anon", "b"},
       BoxKind::Flex},
      {"<div id=f><p>1</p><p>2</p><p>3</p></div><div id=d><p id=a>a</p></div>", "#f { display: flex; }", "d",
       {"a"}, BoxKind::Block},
  };
  for (const Case& c : cases) {
    BUILT_OR_SKIP(page, c.markup, c.sheet);
    const auto& d = page->at(c.id);
    EXPECT_EQ(d.kind, c.kind) << c.markup;
    std::vector<std::string> names;
    for (const layout::LayoutBox& child : d.children) {
      const dom::ElementData* e = child.node ? page->doc.element(*child.node) : nullptr;
      if (child.generated) names.push_back("gen");
      else if (child.anonymous) names.push_back("anon");
      else names.push_back(e ? std::string(e->get_attribute("id").value_or("?")) : "?");
    }
    EXPECT_EQ(names, c.children) << c.markup;
    EXPECT_EQ(d.children.capacity(), d.children.size()) << c.markup;
  }
}

TEST(Construction, CellKeepsAnonymousInlineChild) {
  BUILT_OR_SKIP(page, "<div id=c>text</div>", "#c { display: table-cell; }");
  const auto& c = page->at("c");
  EXPECT_EQ(c.kind, BoxKind::Cell);
  ASSERT_EQ(c.children.size(), 1u);
  EXPECT_TRUE(c.children[0].anonymous);
}

TEST(Construction, CellSpans) {
  struct Case {
    const char* value;
    uint16_t span;
  };
  const Case cases[] = {{"0", 1}, {"+3", 3}, {"-3", 1}, {"3.5", 1}, {"5000", 1000}, {"70000", 1000},
                        {" 7 ", 7}, {"", 1}, {"+", 1}, {"007", 7}};
  for (const Case& c : cases) EXPECT_EQ(layout::parse_span(c.value), c.span) << "'" << c.value << "'";
  EXPECT_EQ(layout::parse_span(std::nullopt), 1);
  BUILT_OR_SKIP(page, "<table><tr><td id=a colspan=2 rowspan=3>x</td><th id=b style='display:block' colspan=4></th>"
                      "</tr></table><div id=d colspan=5></div>");
  EXPECT_EQ(page->at("a").colspan, 2);
  EXPECT_EQ(page->at("a").rowspan, 3);
  EXPECT_EQ(page->at("b").colspan, 4);
  EXPECT_EQ(page->at("d").colspan, 1);
}

TEST(Construction, WhiteSpaceAndPieces) {
  struct Case {
    const char* style;
    const char* markup;
    std::vector<std::string> items;
  };
  const std::vector<Case> cases = {
      {"normal", "a  b", {"a |b"}},
      {"pre", "a  b", {"a  b"}},
      {"pre", "a\tb\r\n", {"a|\t|b", "<br>"}},
      {"pre-line", "foo\n bar", {"foo", "<br>", "bar"}},
      {"normal", "left-right/up?x=1", {"left-|right/up?|x=1"}},
      {"normal", "--x", {"-|-|x"}},
      {"normal", "ab\xe4\xb8\xad\xe6\x96\x87", {"ab|\xe4\xb8\xad|\xe6\x96\x87"}},
      // Collapsing: every kind of white space, runs of it, at the start and the end.
      {"normal", "\t a \r\n\f b \t", {"a |b "}},
      {"normal", "a\r\rb", {"a |b"}},
      {"nowrap", "a \t b  c", {"a b c"}},
      // Preserved: each tab is a piece of its own, carriage returns go, pre-wrap still cuts pieces.
      {"pre-wrap", "a\tb", {"a|\t|b"}},
      {"pre-wrap", "\t\tb\t", {"\t|\t|b|\t"}},
      {"pre-wrap", "a\r\nb  ", {"a", "<br>", "b  "}},
      // pre-line: spaces before a line feed go, those after it collapse.
      {"pre-line", "a  \t\n \t b\n", {"a", "<br>", "b", "<br>"}},
      {"pre-line", "\n\n", {"<br>", "<br>"}},
      // Cuts where a line may break between two characters: after - ? before a letter or
      // digit (ASCII or not), an opening bracket, a backslash; before an opening bracket
      // after closing punctuation; not after & or /, nor in a minus sign.
      {"normal", "a&&b 1-2 x?", {"a&&b |1-|2 |x?"}},
      {"normal", "x-\xc3\xa9 \xc3\xa9-x", {"x-|\xc3\xa9 |\xc3\xa9-|x"}},
      {"normal", "-a a-\xc2\xa0" "b", {"-|a |a-|\xc2\xa0" "b"}},
      {"normal", "[\\u0000-\\u001f] \"q\"-(r) x](y)", {"[\\u0000-|\\u001f] |\"q\"-|(r) |x]|(y)"}},
      {"normal", "(-1 x-1 5-(2)", {"(-1 |x-|1 |5-|(2)"}},
      // A soft hyphen ends a piece, in pre-wrap too, unless hyphens is none.
      {"normal", "ab\xc2\xad" "cd/", {"ab\xc2\xad|cd/"}},
      {"pre-wrap", "ab\xc2\xad" "cd", {"ab\xc2\xad|cd"}},
      {"normal; hyphens: none", "ab\xc2\xad" "cd/", {"ab\xc2\xad" "cd/"}},
      // Around ideographs, save before a hyphen or closing punctuation.
      {"normal", "a\xe4\xb8\xad-b \xe4\xb8\xad\xe3\x80\x82", {"a|\xe4\xb8\xad-|b |\xe4\xb8\xad\xe3\x80\x82"}},
      {"normal", "\xe4\xb8\xad x", {"\xe4\xb8\xad |x"}},
      // An ideographic space breaks after it, and where white space is kept before it too.
      {"normal", "a\xe3\x80\x80" "b", {"a\xe3\x80\x80|b"}},
      {"pre-wrap", "a\xe3\x80\x80\xe3\x80\x80" "b", {"a|\xe3\x80\x80|\xe3\x80\x80|b"}},
      // Spaces that start the text are a piece of their own.
      {"pre-wrap", "  a  b-c", {"  |a  |b-|c"}},
      // Transformed text is collapsed and cut as the same text untransformed.
      {"normal; text-transform: uppercase", " a \t b-c\xe4\xb8\xad", {"A |B-|C|\xe4\xb8\xad"}},
      // Malformed bytes are read as they always were, one by one.
      {"normal", "a\xff-b \xe4\xb8", {"a\xff-|b |\xe4\xb8"}},
  };
  for (const Case& c : cases) {
    std::string markup = std::string("<div id=d>") + c.markup + "</div>";
    BUILT_OR_SKIP(page, markup, std::string("#d { white-space: ") + c.style + "; }");
    const auto& d = page->at("d");
    ASSERT_TRUE(d.inline_layout) << c.style << " " << testing::PrintToString(std::string(c.markup));
    EXPECT_EQ(item_texts(*d.inline_layout), c.items) << c.style << " " << c.markup;
  }
}

// The pieces' text stays whole in a build whose texts fill its storage
// many times over: short texts, one longer than any chunk, and texts a
// transform wrote, each a paragraph read after the whole tree is built.
TEST(Construction, TextStaysWholeAcrossItsStorage) {
  std::vector<std::string> texts;
  for (int i = 0; i < 900; ++i) texts.push_back("word" + std::to_string(i) + " " + std::string(60, char('a' + i % 26)));
  texts.insert(texts.begin() + 450, std::string(70000, 'q'));
  std::string markup;
  for (size_t i = 0; i < texts.size(); ++i) {
    markup += "<p id=p" + std::to_string(i) + (i % 7 == 0 ? " class=up>" : ">") + texts[i] + "</p>";
  }
  BUILT_OR_SKIP(page, markup, ".up { text-transform: uppercase; }");
  for (size_t i = 0; i < texts.size(); ++i) {
    const auto& p = page->at("p" + std::to_string(i));
    ASSERT_TRUE(p.inline_layout) << i;
    std::string want = texts[i];
    if (i % 7 == 0) std::transform(want.begin(), want.end(), want.begin(), [](char c) { return char(std::toupper(c)); });
    if (size_t space = want.find(' '); space != std::string::npos) want.insert(space + 1, "|");
    EXPECT_EQ(item_texts(*p.inline_layout), std::vector<std::string>{want}) << i;
  }
}

TEST(Construction, CollapsingCrossesElementBoundaries) {
  BUILT_OR_SKIP(page, "<div id=d>a <span>  b</span> <i> c </i></div>");
  EXPECT_EQ(item_texts(*page->at("d").inline_layout), (std::vector<std::string>{"a ", "b", " ", "c "}));
  // Across white-space modes: a preserved run ending in a line feed starts a
  // line, so the collapsible space after it goes; one ending otherwise does not.
  BUILT_OR_SKIP(mixed, "<div id=d><pre id=p>x\n</pre> y<span class=w>z </span> w</div>",
                "#p { display: inline; } .w { white-space: pre-wrap; }");
  EXPECT_EQ(item_texts(*mixed->at("d").inline_layout),
            (std::vector<std::string>{"<start>", "x", "<br>", "<end>", "y", "<start>", "z ", "<end>", " |w"}));
}

// The item's face is the one its style picks, and each piece measures as
// shaping its text in that face and the style's spacing does.
void expect_own_font(layouttest::Page& page, const layout::TextItem& item, const std::string& what) {
  const css::ComputedStyle& s = *item.style;
  text::FontStyle fs = layout::font_style_of(s);
  text::FaceId face = page.text->face_for_style(fs);
  EXPECT_EQ(item.face, face) << what;
  for (const auto& piece : item.pieces) {
    std::vector<text::PositionedGlyph> glyphs;
    float width = page.text->shape(face, s.font_size, piece.text, fs.letter_spacing, fs.word_spacing, glyphs);
    EXPECT_FLOAT_EQ(piece.width, width) << what << " '" << piece.text << "'";
  }
}

// The text of one element before and after more differing fonts than the
// build remembers: the face its style took at first has been replaced by
// another's when its last text comes, which must not take that one.
TEST(Construction, TextKeepsItsFontAfterManyOthers) {
  std::string markup = "<div id=d><span id=a>ab cd ";
  std::string sheet = "#a { letter-spacing: 0.5px; }";
  for (int i = 0; i < 12; ++i) {
    markup += "<span class=k" + std::to_string(i) + ">ab cd </span>";
    sheet += " .k" + std::to_string(i) + " { letter-spacing: " + std::to_string(i + 1) + "px; }";
  }
  markup += "ab cd</span></div>";
  BUILT_OR_SKIP(page, markup, sheet);
  std::vector<const layout::TextItem*> items;
  for (const auto& item : page->at("d").inline_layout->items)
    if (const auto* t = std::get_if<layout::TextItem>(&item)) items.push_back(t);
  ASSERT_EQ(items.size(), 14u);
  EXPECT_EQ(items.front()->style, items.back()->style);
  for (size_t i = 0; i < items.size(); ++i) expect_own_font(*page, *items[i], "item " + std::to_string(i));
}

// Each text item is measured in the font of its own style, however the
// styles of the items before it agree with it: a style that differs from its
// neighbours in any one font property gets its own face and measures.
TEST(Construction, TextItemsMeasureInTheirOwnFont) {
  const char* declarations[] = {"letter-spacing: 3px", "word-spacing: 7px", "font-size: 21px",
                                "font-weight: bold",   "font-style: italic", "font-family: monospace",
                                "font-stretch: 75%",   "white-space: pre-wrap", "white-space: pre", "line-height: 40px",
                                "font-variation-settings: 'wght' 700", "font-optical-sizing: none"};
  for (const char* declaration : declarations) {
    // The same style before and after, so that a face remembered for it
    // would be found again for the span.
    std::string markup = "<div id=d>ab cd<span id=s>ab cd</span>ab cd<span>ab cd</span></div>";
    BUILT_OR_SKIP(page, markup, std::string("#s { ") + declaration + "; }");
    std::vector<const layout::TextItem*> items;  // without the edges of the span that some declarations add
    for (const auto& item : page->at("d").inline_layout->items)
      if (const auto* t = std::get_if<layout::TextItem>(&item)) items.push_back(t);
    ASSERT_EQ(items.size(), 4u) << declaration;
    for (size_t i = 0; i < items.size(); ++i) {
      const layout::TextItem& item = *items[i];
      const css::ComputedStyle& s = *item.style;
      EXPECT_EQ(i == 1, item.style.get() == page->styles.styles[page->id("s")].get()) << declaration;
      text::FontStyle fs = layout::font_style_of(s);
      text::FaceId face = page->text->face_for_style(fs);
      EXPECT_EQ(item.face, face) << declaration << " item " << i;
      ASSERT_EQ(item.pieces.size(), s.white_space == 1 ? 1u : 2u) << declaration << " item " << i;
      for (const auto& piece : item.pieces) {
        std::vector<text::PositionedGlyph> glyphs;
        float width = page->text->shape(face, s.font_size, piece.text, fs.letter_spacing, fs.word_spacing, glyphs);
        EXPECT_FLOAT_EQ(piece.width, width) << declaration << " item " << i << " '" << piece.text << "'";
        EXPECT_EQ(piece.trailing_spaces_hang, s.white_space == 1 ? 0 : 1) << declaration;
      }
    }
  }
}

TEST(Construction, TextTransform) {
  BUILT_OR_SKIP(page, "<div id=u>stra\xc3\x9f" "e</div><div id=c>3rd word</div>",
                "#u { text-transform: uppercase; } #c { text-transform: capitalize; }");
  EXPECT_EQ(item_texts(*page->at("u").inline_layout), std::vector<std::string>{"STRASSE"});
  EXPECT_EQ(item_texts(*page->at("c").inline_layout), std::vector<std::string>{"3Rd |Word"});
}

// Small capitals the face lacks are capitals at 0.7 of the size, rounded
// (16px: 11px): for small-caps and petite-caps the letters that upper-case
// (sharp s to SS), for all-small-caps and all-petite-caps every character,
// for unicase all but the small letters; titling-caps changes nothing.
// Each item as its text and font size.
TEST(Construction, SmallCapsSetInSmallerCapitals) {
  struct Case {
    const char* caps;
    std::vector<std::string> items;
  };
  const std::vector<std::string> small = {"H@16", "I@11", " @16", "SS@11", " 2@16", "X@11"};
  const Case cases[] = {
      {"font-variant-caps: small-caps", small},
      {"font-variant-caps: petite-caps", small},
      {"font: small-caps 16px sans-serif", small},
      {"font-variant-caps: all-small-caps", {"HI SS 2X@11"}},
      {"font-variant-caps: all-petite-caps", {"HI SS 2X@11"}},
      {"font-variant-caps: unicase", {"H@11", "i@16", " @11", "\xc3\x9f@16", " 2@11", "x@16"}},
      {"font-variant-caps: titling-caps", {"Hi \xc3\x9f 2x@16"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caps);
    BUILT_OR_SKIP(page, "<div id=d>Hi \xc3\x9f 2x</div>", std::string("#d { font-size: 16px; ") + c.caps + "; }");
    std::vector<std::string> items;
    for (const auto& item : page->at("d").inline_layout->items) {
      const auto* t = std::get_if<layout::TextItem>(&item);
      if (!t) continue;
      std::string text;
      for (const auto& piece : t->pieces) text += piece.text;
      char size[16];
      std::snprintf(size, sizeof size, "@%g", double(t->style->font_size));
      items.push_back(text + size);
    }
    EXPECT_EQ(items, c.items);
  }
}

TEST(Construction, InlineElementEdges) {
  BUILT_OR_SKIP(page, "<div id=d><span id=b></span><span id=e></span><br><b>x</b></div>",
                "#b { border: 1px solid; }");
  EXPECT_EQ(item_texts(*page->at("d").inline_layout),
            (std::vector<std::string>{"<start>", "", "<end>", "", "", "<br>", "x"}));
}

TEST(Construction, InsideListMarkerStartsTheText) {
  BUILT_OR_SKIP(page, "<ol><li>a</li><li id=k>b</li></ol>", "li { list-style-position: inside; }");
  EXPECT_EQ(item_texts(*page->at("k").inline_layout), (std::vector<std::string>{"2. ", "b"}));
  BUILT_OR_SKIP(outside, "<ul><li id=k>b</li></ul>");
  ASSERT_TRUE(outside->at("k").marker);
  EXPECT_EQ(outside->at("k").marker->bullet, layout::MarkerBullet::Disc);
}

TEST(Construction, FlexItems) {
  BUILT_OR_SKIP(page, "<div id=f>a<span id=s>x</span>b</div>", "#f { display: flex; } #f::after { content: 'z'; }");
  const auto& f = page->at("f");
  ASSERT_EQ(f.kind, BoxKind::Flex);
  ASSERT_EQ(f.children.size(), 4u);
  EXPECT_TRUE(f.children[0].anonymous);
  EXPECT_EQ(item_texts(*f.children[0].inline_layout), std::vector<std::string>{"a"});
  EXPECT_EQ(f.children[1].node, page->id("s"));
  EXPECT_TRUE(f.children[2].anonymous);  // the trailing text run keeps its place before ::after
  EXPECT_EQ(item_texts(*f.children[2].inline_layout), std::vector<std::string>{"b"});
  EXPECT_TRUE(f.children[3].independent);
  EXPECT_EQ(item_texts(*f.children[3].inline_layout), std::vector<std::string>{"z"});
  // Hidden content makes no item, in a flex container or a block.
  BUILT_OR_SKIP(hidden, "<div id=f>a</div><p id=p>b</p>",
                "#f { display: flex } :is(#f, #p)::before { content: 'z'; display: none }");
  EXPECT_EQ(hidden->at("f").children.size(), 1u);
  ASSERT_TRUE(hidden->at("p").inline_layout);
  EXPECT_EQ(item_texts(*hidden->at("p").inline_layout), std::vector<std::string>{"b"});
}

TEST(Construction, DisplayContentsInFlexContainer) {
  BUILT_OR_SKIP(page, "<div id=f>a<p id=p style='display:contents'><i id=i>y</i><b id=b>z</b>w</p></div>",
                "#f { display: flex; } #p::after { content: 'q'; }");
  const auto& f = page->at("f");
  ASSERT_EQ(f.children.size(), 5u);
  EXPECT_TRUE(f.children[0].anonymous);
  EXPECT_EQ(f.children[1].node, page->id("i"));
  EXPECT_EQ(f.children[2].node, page->id("b"));
  EXPECT_EQ(item_texts(*f.children[3].inline_layout), std::vector<std::string>{"w"});
  EXPECT_EQ(item_texts(*f.children[4].inline_layout), std::vector<std::string>{"q"});
}

// A float met in a run of inline content (after text, inside an inline
// element, as ::after) stays in it for the lines to place; one at the very
// start, or in a run with nothing for a line, is a sibling of the blocks.
TEST(Construction, FloatsStayInTheirRun) {
  struct Case {
    const char* markup;
    bool in_run;
  } cases[] = {
      {"<div id=p>before <span id=f>x</span> after</div>", true},
      {"<div id=p>before <b><span id=f>x</span></b></div>", true},
      {"<div id=p><span id=f>x</span> after</div>", false},
      {"<div id=p><span style='font-size: 20px'><span id=f>x</span></span><div>block</div></div>", false},
  };
  for (const Case& c : cases) {
    BUILT_OR_SKIP(page, c.markup, "#f { float: left; }");
    const auto& p = page->at("p");
    const layout::LayoutBox& f = page->at("f");
    bool child = std::any_of(p.children.begin(), p.children.end(), [&](const auto& k) { return &k == &f; });
    EXPECT_EQ(child, !c.in_run) << c.markup;
    if (c.in_run) {
      ASSERT_EQ(p.kind, BoxKind::Inline) << c.markup;
      EXPECT_EQ(item_texts(*p.inline_layout).front(), "before ") << c.markup;
    }
  }
  BUILT_OR_SKIP(page, "<div id=p>text</div>", "#p::after { content: 'x'; float: right; }");
  const auto& p = page->at("p");
  ASSERT_EQ(p.kind, BoxKind::Inline);
  ASSERT_EQ(p.inline_layout->items.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<layout::AtomicItem>(p.inline_layout->items[1]));
}

TEST(Construction, DepthLimitCutsOffDeepTrees) {
  // Deeper than the parser nests: the chain is made through the tree API.
  dom::Document doc = html::parse_document("<!DOCTYPE html><body>");
  dom::NodeId parent = *doc.body();
  for (int i = 0; i < 700; ++i) {
    dom::NodeId div = doc.create_element("div", {});
    doc.append_child(parent, div);
    parent = div;
  }
  doc.append_child(parent, doc.create_element("p", {{"id", "deep"}}));
  auto page = layouttest::load_document(std::move(doc), "", 800, 600, false);
  if (!page) {
    if (std::getenv("CI")) FAIL() << "no installed fonts";
    GTEST_SKIP() << "no installed fonts";
  }
  const layout::LayoutBox* b = &page->root;
  int depth = 1;
  while (!b->children.empty()) b = &b->children[0], ++depth;
  EXPECT_EQ(depth, 601);
  EXPECT_FALSE(b->link);
  EXPECT_EQ(page->box("deep"), nullptr);
}

TEST(Construction, LinksReachTextItems) {
  BUILT_OR_SKIP(page, "<div id=d><a id=a href=x>t</a><a id=n>u</a></div>");
  const auto& items = page->at("d").inline_layout->items;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(std::get<layout::TextItem>(items[0]).link, page->id("a"));
  EXPECT_FALSE(std::get<layout::TextItem>(items[1]).link);
}

TEST(Dump, LineFormat) {
  LOAD_OR_SKIP(page, "<body><div id=x class='a b'></div><div>t</div></body>",
               "html, body { margin: 0; } #x { height: 10px; margin: 0 8.5px; }");
  std::string dump = page->dump();
  EXPECT_NE(dump.find("\n    div#x.a.b block @(8.5,0.0) 783.0x10.0 m[0.0, 8.5, 0.0, 8.5] p[0.0, 0.0, 0.0, 0.0]\n"),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("\n    div inline[1 lines] @(0.0,10.0)"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\n      line y=10.0 h="), std::string::npos) << dump;
  EXPECT_EQ(dump.rfind("html block @(0.0,0.0) 800.0x", 0), 0u) << dump;
}

TEST(Dump, AnonymousBoxLabel) {
  LOAD_OR_SKIP(page, "<div id=f style='display:flex'>t<b>u</b></div>");
  std::string dump = page->dump();
  EXPECT_NE(dump.find("\n      div#f(anon) inline[1 lines]"), std::string::npos) << dump;
}

}  // namespace

namespace {

// The family of the face that sets the first text of each element named.
std::vector<std::string> text_families(const layouttest::Page& page, std::initializer_list<const char*> ids) {
  std::vector<std::string> out;
  for (const char* id : ids) {
    const layout::LayoutBox& box = page.at(id);
    const auto* item = box.inline_layout ? std::get_if<layout::TextItem>(&box.inline_layout->items.at(0)) : nullptr;
    out.push_back(item ? page.text->face(item->face).face->family : "(no text)");
  }
  return out;
}

}  // namespace

// The content language (the element's lang, else its ancestors', else the
// document's default from a meta element or the Content-Language header)
// chooses the faces of the generic families; named installed families keep
// theirs, and siblings matching the same rules keep their own languages.
TEST(Construction, ContentLanguageChoosesTheGenericFamiliesFaces) {
  if (!std::filesystem::exists("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc") ||
      !std::filesystem::exists("/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc")) {
    if (std::getenv("CI")) FAIL() << "the CJK fonts are missing";
    GTEST_SKIP() << "the CJK fonts are missing";
  }
  BUILT_OR_SKIP(page,
                "<html lang=ja><meta http-equiv=content-language content=ko><p id=a>a日</p>"
                "<p id=b lang=en>a日</p><p id=c lang=''>a日</p><p id=d lang=zh-TW style='font-family: serif'>a日</p>"
                "<p id=e style=\"font-family: 'Liberation Sans'\">a日</p><p id=f class=x lang=zh-HK>a日</p>"
                "<p id=g class=x lang=en>a日</p><div lang=ko><p id=h>a</p></div>");
  EXPECT_EQ(text_families(*page, {"a", "b", "c", "d", "e", "f", "g", "h"}),
            (std::vector<std::string>{"Noto Sans CJK JP", "Liberation Serif", "Liberation Serif", "Noto Serif CJK TC",
                                      "Liberation Sans", "Noto Sans CJK HK", "Liberation Serif", "Noto Sans CJK KR"}));

  // The root without lang: a meta element's single language, else the header's first.
  struct Case {
    const char* meta;
    const char* header;
    const char* family;
  } cases[] = {
      {"ko", "", "Noto Sans CJK KR"},
      {"ko", "zh-CN", "Noto Sans CJK KR"},
      {"ja, en", "", "Liberation Serif"},
      {"ja, en", "zh-CN", "Noto Sans CJK SC"},
      {"", "zh-TW", "Noto Sans CJK TC"},
  };
  for (const Case& c : cases) {
    std::string markup = "<!DOCTYPE html><meta http-equiv=Content-Language content='" + std::string(c.meta) +
                         "'><p id=a>a日</p>";
    dom::Document doc = html::parse_document(markup);
    doc.content_language = c.header;
    auto p = layouttest::load_document(std::move(doc), {}, 800, 600, false);
    ASSERT_TRUE(p);
    EXPECT_EQ(text_families(*p, {"a"})[0], c.family) << c.meta << " / " << c.header;
  }
}
