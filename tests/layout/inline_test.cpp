// Inline formatting: line breaking, white-space modes, alignment, floats
// beside lines, inline boxes, vertical alignment and atomic inline boxes.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>

#include "base/utf.h"
#include "layout_fixture.h"

namespace {

// A line's fragment by index; one past its end throws, which fails the test.
const layout::LineFragment& fragment_at(const layout::LineBox& line, size_t i) {
  if (i >= line.fragments.size()) throw std::out_of_range("the line has no fragment " + std::to_string(i));
  return line.fragments[i];
}

constexpr const char* kReset = "html, body { margin: 0; } ";

layout::PlacedLines lines_of(const layouttest::Page& page, std::string_view id) {
  const auto& b = page.at(id);
  if (!b.inline_layout) throw std::runtime_error("not an inline box");
  return b.placed_lines();
}

std::vector<std::string> line_texts(const layout::PlacedLines& il) {
  std::vector<std::string> out;
  for (const auto& line : il.lines) {
    std::string s;
    for (const auto& f : line.fragments) {
      if (const auto* t = std::get_if<layout::TextFragment>(&f)) s += t->text();
    }
    out.push_back(s);
  }
  return out;
}

// The advance of a text in the face of an element's style.
float advance(const layouttest::Page& page, std::string_view id, std::string_view text) {
  const auto& s = *page.at(id).style;
  auto face = page.text->face_for_style(layout::font_style_of(s));
  return page.text->measure(face, s.font_size, text);
}

TEST(InlineLayout, GreedyBreaksAtSpaces) {
  // Width for "aaa bbb" but not for "aaa bbb ccc".
  LOAD_OR_SKIP(probe, "<div id=d>x</div>", kReset);
  float w = advance(*probe, "d", "aaa bbb") + 2;
  std::string sheet = std::string(kReset) + "#d { width: " + std::to_string(w) + "px; }";
  LOAD_OR_SKIP(page, "<div id=d>  aaa bbb ccc ddd</div>", sheet);
  const auto& il = lines_of(*page, "d");
  EXPECT_EQ(line_texts(il), (std::vector<std::string>{"aaa bbb ", "ccc ddd"}));
  ASSERT_EQ(il.lines.size(), 2u);
  const auto& first = std::get<layout::TextFragment>(il.lines[0].fragments[0]);
  EXPECT_FLOAT_EQ(il.x(first), 0);  // leading spaces are not placed
  EXPECT_FLOAT_EQ(il.top(il.lines[1]), il.top(il.lines[0]) + il.lines[0].height);
  EXPECT_FLOAT_EQ(page->at("d").rect.h, il.lines[0].height + il.lines[1].height);
  // One fragment per line for a run of one style.
  EXPECT_EQ(il.lines[0].fragments.size(), 1u);
}

// The pieces of one text item that go on one line make one fragment: its
// glyphs sit where each piece's glyphs sat, moved along by the widths of the
// pieces before it, and its text is theirs in order.
TEST(InlineLayout, OneFragmentHoldsAnItemsPiecesAtTheirPens) {
  for (const char* text : {"aaa bbb ccc", "To be, or not to be: that is the question.", "x", "\xc3\xa9t\xc3\xa9 \xe4\xb8\xad\xe6\x96\x87 w"}) {
    LOAD_OR_SKIP(page, std::string("<div id=d>") + text + "</div>", kReset);
    const auto& box = page->at("d");
    const auto& item = std::get<layout::TextItem>(box.inline_layout->items.at(0));
    const auto& il = lines_of(*page, "d");
    ASSERT_EQ(il.lines.size(), 1u) << text;
    ASSERT_EQ(il.lines[0].fragments.size(), 1u) << text;
    const auto& f = std::get<layout::TextFragment>(il.lines[0].fragments[0]);
    std::string joined;
    std::vector<float> expected;
    float pen = 0;
    for (const auto& piece : item.pieces) {
      joined += piece.text;
      auto glyphs = piece.glyphs();
      for (const auto& g : glyphs) expected.push_back(g.x - glyphs.front().x + pen);
      pen += piece.width;
    }
    EXPECT_EQ(f.text(), joined) << text;
    EXPECT_FLOAT_EQ(f.width, pen) << text;
    ASSERT_EQ(f.glyphs().size(), expected.size()) << text;
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(f.glyphs()[i].x, expected[i]) << text << " glyph " << i;
  }
}

// A fragment's text views its item's store while the pieces it holds follow
// one another there; pieces whose text lies apart are copied, with what the
// fragment held before them, into the layout's own text array, and the
// fragment reads the same text either way.
TEST(InlineLayout, FragmentTextViewsTheStoreOrACopyOfPiecesApart) {
  LOAD_OR_SKIP(page, "<div id=d>aaa bbb ccc</div>", kReset);
  auto& item = std::get<layout::TextItem>(page->at("d").inline_layout->items.at(0));
  ASSERT_EQ(item.pieces.size(), 3u);
  const layout::InlineLayout& il = *page->at("d").inline_layout;
  auto text_of = [&] {
    EXPECT_EQ(il.lines.size(), 1u);
    EXPECT_EQ(il.lines.at(0).fragments.size(), 1u);
    return std::get<layout::TextFragment>(il.lines.at(0).fragments[0]).text();
  };
  auto inside = [](std::string_view part, std::string_view whole) {
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
  };
  EXPECT_EQ(text_of(), "aaa bbb ccc");
  EXPECT_TRUE(inside(text_of(), item.store->chars));
  EXPECT_TRUE(il.text.empty());
  // The same pieces viewing texts that lie apart: the second and third
  // each follow nothing the fragment holds.
  const std::string apart[] = {"aaa ", "bbb ", "ccc"};
  auto moved = std::make_shared<layout::TextStore>();
  for (size_t i = 0; i < 3; ++i) {
    moved->pieces.push_back(item.pieces[i]);
    moved->pieces.back().text = apart[i];
  }
  item.pieces = moved->pieces;
  item.store = moved;
  page->lay_out(800, 600);
  EXPECT_EQ(text_of(), "aaa bbb ccc");
  EXPECT_TRUE(inside(text_of(), std::string_view(il.text.data(), il.text.size())));
  // The first two pieces viewing one text, the third another: the fragment
  // views the first text for two pieces, then copies both.
  const std::string together = "aaa bbb ";
  moved->pieces[0].text = std::string_view(together).substr(0, 4);
  moved->pieces[1].text = std::string_view(together).substr(4);
  page->lay_out(800, 600);
  EXPECT_EQ(text_of(), "aaa bbb ccc");
  EXPECT_EQ(il.text.size(), 11u);
}

// A relatively positioned inline box moves the text inside it on every line
// it spans, and only that text: each line keeps the offsets of its own
// fragments, whatever the lines before it held.
TEST(InlineLayout, RelativeOffsetsFollowTheirFragmentsOnEveryLine) {
  LOAD_OR_SKIP(probe, "<div id=d>x</div>", kReset);
  float w = advance(*probe, "d", "aaa bbb") + 2;
  std::string markup = "<div id=d>aaa <span id=s>bbb ccc</span> ddd <span>eee</span> fff <span>ggg</span> hhh</div>";
  std::string sheet = std::string(kReset) + "#d { width: " + std::to_string(w) + "px; } ";
  LOAD_OR_SKIP(still, markup, sheet + "#s { position: relative; left: 0; top: 0; }");
  LOAD_OR_SKIP(moved, markup, sheet + "#s { position: relative; left: 3px; top: 5px; }");
  const auto& a = lines_of(*still, "d");
  const auto& b = lines_of(*moved, "d");
  EXPECT_EQ(line_texts(a), (std::vector<std::string>{"aaa bbb ", "ccc ddd ", "eee fff ", "ggg ", "hhh"}));
  ASSERT_EQ(line_texts(b), line_texts(a));
  size_t shifted = 0;
  for (size_t l = 0; l < a.lines.size(); ++l) {
    ASSERT_EQ(b.lines[l].fragments.size(), a.lines[l].fragments.size()) << "line " << l;
    for (size_t i = 0; i < a.lines[l].fragments.size(); ++i) {
      const auto* ta = std::get_if<layout::TextFragment>(&a.lines[l].fragments[i]);
      const auto* tb = std::get_if<layout::TextFragment>(&b.lines[l].fragments[i]);
      ASSERT_EQ(!ta, !tb) << "line " << l;
      if (!ta) continue;
      bool inside = ta->text() == "bbb " || ta->text() == "bbb" || ta->text() == "ccc";
      shifted += inside;
      EXPECT_FLOAT_EQ(b.x(*tb), a.x(*ta) + (inside ? 3 : 0)) << "line " << l << " '" << ta->text() << "'";
      EXPECT_FLOAT_EQ(b.baseline_y(*tb), a.baseline_y(*ta) + (inside ? 5 : 0)) << "line " << l << " '" << ta->text() << "'";
    }
  }
  EXPECT_EQ(shifted, 2u);
}

TEST(InlineLayout, NoWrapAndPreKeepOneLine) {
  for (const char* ws : {"nowrap", "pre"}) {
    std::string sheet = std::string(kReset) + "#d { width: 20px; white-space: " + ws + "; }";
    LOAD_OR_SKIP(page, "<div id=d>aaa bbb ccc</div>", sheet);
    EXPECT_EQ(lines_of(*page, "d").lines.size(), 1u) << ws;
  }
}

// Spaces that white-space keeps (pre, pre-wrap) stay where a line starts,
// at the start of the text and after a line feed, and a block of nothing
// but them still has its line; collapsible ones (normal, nowrap, pre-line)
// are dropped there, and such a block has no line. (A line feed ends a
// line where white-space keeps it: not in normal and nowrap.)
TEST(InlineLayout, KeptSpacesStartLinesAndHoldThem) {
  struct Case {
    const char* ws;
    bool kept, line_feeds;
  };
  const Case cases[] = {{"normal", false, false},
                        {"nowrap", false, false},
                        {"pre-line", false, true},
                        {"pre", true, true},
                        {"pre-wrap", true, true}};
  for (const Case& c : cases) {
    for (int spaces = 1; spaces <= 6; spaces += 5) {
      std::string run(size_t(spaces), ' ');
      std::string sheet = std::string(kReset) + "div { width: 300px; white-space: " + c.ws + "; }";
      LOAD_OR_SKIP(page, "<div id=a>" + run + "b</div><div id=f>a\n" + run + "b</div><div id=s>" + run + "</div>",
                   sheet);
      float indent = c.kept ? advance(*page, "a", run) : 0;
      for (const char* id : {"a", "f"}) {
        if (id[0] == 'f' && !c.line_feeds) continue;
        const auto& il = lines_of(*page, id);
        const auto& last = std::get<layout::TextFragment>(il.lines.back().fragments.back());
        ASSERT_TRUE(last.text().ends_with("b")) << c.ws << " #" << id;
        const auto& glyphs = last.glyphs();
        EXPECT_NEAR(il.x(last) + glyphs.back().x, indent, 0.01) << c.ws << " #" << id << " " << spaces;
      }
      const auto& only = page->at("s");
      size_t lines = only.inline_layout ? only.inline_layout->lines.size() : 0;
      for (const auto& child : only.children)
        if (child.inline_layout) lines += child.inline_layout->lines.size();
      EXPECT_EQ(lines, c.kept ? 1u : 0u) << c.ws << " " << spaces;
      EXPECT_EQ(only.rect.h > 0, c.kept) << c.ws << " " << spaces;
    }
  }
}

// A nowrap run is one unbreakable piece, but the space before it is still a
// wrap opportunity: the run moves to the next line there, and overflows on its
// own line only when it is wider than the line.
// Between the texts of two elements, the line may break where their
// letters let it when the text before wraps or the nearest element holding
// both does (Sphinx signatures: "name=" | "[]"), whatever the text after
// does; not when both keep their text whole.
TEST(InlineLayout, NoWrapTextsBreakWhereTheTextBeforeOrTheirCommonElementWraps) {
  LOAD_OR_SKIP(probe, "<div id=d>x</div>", kReset);
  float w = advance(*probe, "d", "aaaaaaaa=[]b");
  struct Case {
    const char* markup;
    std::vector<std::string> lines;
  } cases[] = {
      {"aaaaaaaa<span class=p>=</span><span class=p>[]bbbbb</span>", {"aaaaaaaa=", "[]bbbbb"}},
      {"aaaaaaaa=<span class=p>[]bbbbb</span>", {"aaaaaaaa=", "[]bbbbb"}},
      {"<span class=p>aaaaaaaa<i>=</i><i>[]bbbbb</i></span>", {"aaaaaaaa=[]bbbbb"}},
      {"<span class=p>aaaaaaaa<i class=w>=</i><i>[]bbbbb</i></span>", {"aaaaaaaa=", "[]bbbbb"}},
      {"<span class=p>aaaaaaaa<i>=</i><i class=w>[]bbbbb</i></span>", {"aaaaaaaa=[]bbbbb"}},
  };
  std::string sheet = std::string(kReset) + "#d { width: " + std::to_string(w) +
                      "px; } .p { white-space: nowrap; } .w { white-space: normal; }";
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, std::string("<div id=d>") + c.markup + "</div>", sheet);
    EXPECT_EQ(line_texts(lines_of(*page, "d")), c.lines) << c.markup;
  }
}

TEST(InlineLayout, NoWrapSpanBreaksAtPrecedingSpace) {
  LOAD_OR_SKIP(probe, "<div id=d>x</div>", kReset);
  float w = advance(*probe, "d", "aaa bbb ccc") + 2;
  struct Case {
    const char* markup;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"aaa bbb <span id=n>ccc ddd</span>", {"aaa bbb ", "ccc ddd"}},
      {"aaa <b>bbb </b><span id=n>ccc ddd</span>", {"aaa bbb ", "ccc ddd"}},
      {"aaa bbb <span id=n>ccc ddd eee fff ggg hhh</span> iii", {"aaa bbb ", "ccc ddd eee fff ggg hhh", "iii"}},
      // The run goes on in inline boxes inside it: the part already placed
      // moves along from the opportunity before it.
      {"aaa bbb <span id=n><i>ccc</i><i> ddd</i></span>", {"aaa bbb ", "ccc ddd"}},
      {"aaa bbb <span id=n>ccc<i> ddd</i></span>.", {"aaa bbb ", "ccc ddd."}},
      // No opportunity right before the run: the word it goes on with moves
      // along to the next line.
      {"aaa bbb<span id=n>ccc ddd</span>", {"aaa ", "bbbccc ddd"}},
      {"<span id=n>ccc ddd eee fff ggg hhh</span>", {"ccc ddd eee fff ggg hhh"}},
  };
  std::string sheet = std::string(kReset) + "#d { width: " + std::to_string(w) + "px; } #n { white-space: nowrap; }";
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, std::string("<div id=d>") + c.markup + "</div>", sheet);
    const auto& il = lines_of(*page, "d");
    EXPECT_EQ(line_texts(il), c.lines) << c.markup;
    // The run starts its line at the left edge.
    for (const auto& line : il.lines) {
      for (const auto& f : line.fragments) {
        const auto* t = std::get_if<layout::TextFragment>(&f);
        if (t && t->text().starts_with("ccc") && !std::string_view(c.markup).starts_with("aaa bbb<")) {
          EXPECT_FLOAT_EQ(il.x(*t), 0) << c.markup;
        }
      }
    }
  }
}

// The start edge of an inline box opened after the opportunity goes along
// with its text, and no empty piece of the box is left on the line before:
// a run that cannot wrap, a word that wraps, and a word after text that
// leaves no opportunity (the line then ends where the box starts).
TEST(InlineLayout, BoxEdgesMoveWithTheirText) {
  LOAD_OR_SKIP(probe, "<div id=d>x</div>", kReset);
  float w = advance(*probe, "d", "aaa bbb ccc") + 2;
  struct Case {
    const char* markup;
    const char* run;
    float edge;  // the box's start edges: its text starts this far into the line
  } cases[] = {
      {"aaa bbb <code id=n style='white-space: nowrap'>ccc ddd</code>", "ccc ddd", 8},
      {"aaa bbb <code id=n>cccdddeee</code>", "cccdddeee", 8},
      {"aaa bbb <code id=n style='padding: 0; border: 0'>cccdddeee</code>", "cccdddeee", 0},
      {"aaa bbb\u4e00<code id=n style='padding: 0; border: 0'>cccdddeee</code>", "cccdddeee", 0},
  };
  std::string sheet = std::string(kReset) + "#d { width: " + std::to_string(w) +
                      "px; } #n { padding: 0 6px; border-left: 2px solid; }";
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, std::string("<div id=d>") + c.markup + "</div>", sheet);
    const auto& il = lines_of(*page, "d");
    ASSERT_EQ(il.lines.size(), 2u) << c.markup;
    for (const auto& f : il.lines[0].fragments)
      EXPECT_FALSE(std::holds_alternative<layout::InlineBoxFragment>(f)) << c.markup;
    const layout::InlineBoxFragment* box = nullptr;
    const layout::TextFragment* run = nullptr;
    for (const auto& f : il.lines[1].fragments) {
      if (const auto* b = std::get_if<layout::InlineBoxFragment>(&f)) box = b;
      if (const auto* t = std::get_if<layout::TextFragment>(&f); t && t->text() == c.run) run = t;
    }
    ASSERT_TRUE(box && run) << c.markup;
    EXPECT_EQ(box->starts_here, 1) << c.markup;
    EXPECT_EQ(box->ends_here, 1) << c.markup;
    EXPECT_FLOAT_EQ(il.rect(*box).x, 0) << c.markup;
    EXPECT_FLOAT_EQ(il.x(*run), c.edge) << c.markup;
    EXPECT_NEAR(box->width, c.edge + run->width + (c.edge ? 6 : 0), 0.01) << c.markup;
  }
}

// A collapsible space that ends a line before the end edges of inline
// boxes goes, as it would at the line's end without them: the edges close
// up over it, the boxes holding it narrow, and alignment leaves it out. A
// preserved one stays in its box.
TEST(InlineLayout, SpaceBeforeEndEdgesGoesAtTheLinesEnd) {
  LOAD_OR_SKIP(probe, "<div id=d>x</div>", kReset);
  // Room for "aaa bbb", 10 px of end edges and 1 px more.
  float line = advance(*probe, "d", "aaa bbb") + 11, bbb = advance(*probe, "d", "bbb");
  float space = advance(*probe, "d", "aaa bbb ") - advance(*probe, "d", "aaa bbb");
  struct Case {
    const char* markup;
    const char* align;
    float box;    // the width of #s's fragment on the first line
    float right;  // where that fragment ends, from the line's left
  } cases[] = {
      {"aaa <span id=s style='padding-right: 10px'>bbb </span>ccc", "left", bbb + 10, line - 1},
      {"aaa <span id=s style='margin-right: 10px'>bbb </span>ccc", "left", bbb, line - 11},
      {"aaa <u style='border-right: 4px solid'><span id=s style='padding-right: 6px'>bbb </span></u>ccc", "left",
       bbb + 6, line - 5},
      {"aaa <span id=s style='padding-right: 10px'>bbb </span>ccc", "right", bbb + 10, line},
      // A preserved space keeps its room inside the box, hanging past the end.
      {"aaa <span id=s style='padding-right: 10px'>bbb </span>ccc", "left; white-space: pre-wrap", bbb + space + 10,
       line - 1 + space},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, std::string("<div id=d>") + c.markup + "</div>",
                 std::string(kReset) + "#d { width: " + std::to_string(line) + "px; text-align: " + c.align + " }");
    const auto& il = lines_of(*page, "d");
    ASSERT_EQ(il.lines.size(), 2u) << c.markup;
    const layout::InlineBoxFragment* box = nullptr;
    for (const auto& f : il.lines[0].fragments)
      if (const auto* b = std::get_if<layout::InlineBoxFragment>(&f); b && il.node(*b) == page->id("s")) box = b;
    ASSERT_TRUE(box) << c.markup;
    EXPECT_NEAR(box->width, c.box, 0.01) << c.markup << " " << c.align;
    EXPECT_NEAR(il.rect(*box).x + box->width, c.right, 0.02) << c.markup << " " << c.align;
  }
}

// Characters other than spaces on both sides of an element boundary are one
// word (letters, punctuation after a nowrap run, a hyphen that starts the
// next box): a line wraps before the whole word, at the opportunity before
// it, or lets it overflow when it has none; a space, an atomic box or
// break-anywhere before the boundary still lets the next text start a new
// line.
TEST(InlineLayout, WordsGoOnAcrossElementBoundaries) {
  LOAD_OR_SKIP(probe, "<div id=d>x</div>", kReset);
  float w = advance(*probe, "d", "aaa bbb") + 2;
  struct Case {
    const char* markup;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"aaa bbb<b>ccc</b>", {"aaa ", "bbbccc"}},
      {"aaa bbb<b>ccc ddd</b>", {"aaa ", "bbbccc ", "ddd"}},
      {"aaa bbb<span style='white-space: pre'>cc</span>c", {"aaa ", "bbbccc"}},
      {"aaabbb<b>cccddd</b>", {"aaabbbcccddd"}},
      {"aaa bbb <b>ccc</b>", {"aaa bbb ", "ccc"}},
      {"aaa bbb<b>-ccc</b>", {"aaa ", "bbb-ccc"}},
      {"aaa <span style='white-space: nowrap'>bbb</span>, ccc", {"aaa ", "bbb, ", "ccc"}},
      {"aaa <code>bbb</code>(ccc)", {"aaa ", "bbb(ccc)"}},
      {"aaa bbb<span style='display: inline-block; width: 4px'></span><b>ccc</b>", {"aaa bbb", "ccc"}},
  };
  std::string sheet = std::string(kReset) + "#d { width: " + std::to_string(w) + "px; }";
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, std::string("<div id=d>") + c.markup + "</div>", sheet);
    EXPECT_EQ(line_texts(lines_of(*page, "d")), c.lines) << c.markup;
  }
  LOAD_OR_SKIP(page, "<div id=d>aaa bbb<b>ccc</b></div>", sheet + " #d { word-break: break-all; }");
  EXPECT_GT(lines_of(*page, "d").lines.size(), 1u);

  // Where the letters let a line break at a boundary and the next element's
  // text fits, a word it goes on into past the line's end wraps from that
  // boundary, not from the space before (highlighted markup: "x.</" "tag>").
  float tag = advance(*probe, "d", "aaaa / bbbb.</") + 2;
  LOAD_OR_SKIP(tagged, "<div id=d>aaaa / bbbb.<b>&lt;/</b>cccc</div>",
               std::string(kReset) + "#d { width: " + std::to_string(tag) + "px; }");
  EXPECT_EQ(line_texts(lines_of(*tagged, "d")), (std::vector<std::string>{"aaaa / bbbb.", "</cccc"}));

  // An inline box that ends inside the carried word goes along with it, cut
  // where the line ends.
  LOAD_OR_SKIP(boxed, "<div id=d>a<i>aa bbb</i>bb</div>", sheet + " i { background: yellow; }");
  const auto& il = lines_of(*boxed, "d");
  ASSERT_EQ(line_texts(il), (std::vector<std::string>{"aaa ", "bbbbb"}));
  const layout::InlineBoxFragment* first = nullptr;
  const layout::InlineBoxFragment* second = nullptr;
  for (const auto& f : il.lines[0].fragments)
    if (const auto* b = std::get_if<layout::InlineBoxFragment>(&f)) first = b;
  for (const auto& f : il.lines[1].fragments)
    if (const auto* b = std::get_if<layout::InlineBoxFragment>(&f)) second = b;
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->ends_here, 0);
  EXPECT_EQ(second->starts_here, 0);
  EXPECT_EQ(second->ends_here, 1);
  // Each piece of the box covers the text it holds on its line.
  auto text_width = [](const layout::LineBox& line, std::string_view text) {
    for (const auto& f : line.fragments)
      if (const auto* t = std::get_if<layout::TextFragment>(&f); t && t->text() == text) return t->width;
    return -1.0f;
  };
  EXPECT_NEAR(il.rect(*second).x, 0, 0.01);
  EXPECT_NEAR(first->width, text_width(il.lines[0], "aa "), 0.01);
  EXPECT_NEAR(second->width, text_width(il.lines[1], "bbb"), 0.01);
  const auto& last = std::get<layout::TextFragment>(il.lines[1].fragments.back());
  EXPECT_EQ(last.text(), "bb");
  EXPECT_NEAR(il.x(last), second->width, 0.01);

  // The carried word's taller text and box leave with it: the line it left
  // is as tall as its own text; a box cut there keeps its part's height.
  const std::string tall = sheet + " big { font-size: 40px; }";
  LOAD_OR_SKIP(plain, "<div id=d>aaa</div>", tall);
  const float line = lines_of(*plain, "d").lines.at(0).height;
  LOAD_OR_SKIP(carried, "<div id=d>aaa <big>b</big>bb</div>", tall);
  const auto& two = lines_of(*carried, "d");
  ASSERT_EQ(line_texts(two), (std::vector<std::string>{"aaa ", "bbb"}));
  EXPECT_FLOAT_EQ(two.lines[0].height, line);
  EXPECT_GT(two.lines[1].height, line + 10);
  LOAD_OR_SKIP(cut, "<div id=d><big><i>aaa bbb</i></big>b</div>",
               tall + " i { font-size: 16px } #d { width: " + std::to_string(w + 4) + "px }");
  const auto& kept = lines_of(*cut, "d");
  ASSERT_EQ(line_texts(kept), (std::vector<std::string>{"aaa ", "bbbb"}));
  EXPECT_GT(kept.lines[0].height, line + 10);
}

// A word broken anywhere fills each line with the glyphs that end inside
// it: the one whose start fits but whose end does not goes to the next
// line. Lines from Chromium.
TEST(InlineLayout, WordsBrokenAnywhereFillLinesWithWhatFits) {
  struct Case {
    const char* style;
    const char* word;  // markup
    std::vector<std::string> lines;
  } cases[] = {
      {"width: 60px; font-size: 13px; overflow-wrap: anywhere", "1ea1qom11zjojyaekctbr1yWz_ixgci",
       {"1ea1qom", "11zjojyae", "kctbr1yW", "z_ixgci"}},
      {"width: 57px; font-size: 14px; overflow-wrap: break-word", "tM3ywMovbrkugnrshe11fweMjbsWMhccyvr",
       {"tM3ywM", "ovbrkug", "nrshe11f", "weMjbs", "WMhccy", "vr"}},
      {"width: 73px; font-size: 11px; word-break: break-all", "ubyidv0wwr2bdbxq0tulxluxqtygbit3or",
       {"ubyidv0wwr2b", "dbxq0tulxluxqt", "ygbit3or"}},
      // break-all fills a line before it wraps; overflow-wrap wraps a word
      // (across inline boxes too) before it breaks it, and breaks where
      // the boxes meet when the word fits no line.
      {"width: 119px; font-size: 16px; word-break: break-all", "spsem uejht xgfxu gvmptcnbddbqihxwmintpjqfx ehp",
       {"spsem uejht xgf", "xu gvmptcnbddb", "qihxwmintpjqfx e", "hp"}},
      {"width: 105px; font-size: 16px; overflow-wrap: break-word",
       "to with <a style='padding: 0 3px'>open()</a>. Therefore", {"to with ", "open(). ", "Therefore"}},
      {"width: 50px; font-size: 16px; overflow-wrap: anywhere", "<a>ldwquykq</a>x zcpda", {"ldwquy", "kqx ", "zcpda"}},
      // The end edges of the box closing after the word come with its last
      // letter.
      {"width: 84px; font-size: 16px; overflow-wrap: anywhere", "<a style='padding: 0 6px'>Transform</a>",
       {"Transfor", "m"}},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, std::string("<div id=d>") + c.word + "</div>",
                 std::string(kReset) + "#d { font-family: sans-serif; " + c.style + " }");
    EXPECT_EQ(line_texts(lines_of(*page, "d")), c.lines) << c.style;
  }
}

// Each text fragment views its own glyphs and text in the arrays of its
// layout, however it was made: pieces joined on a line, a word carried to
// the next line across inline boxes (the fragment it began in cut there), a
// word broken anywhere, unbreakable text moved at an earlier opportunity.
// Its glyphs start at its start and sit where its text's advances put them.
TEST(InlineLayout, FragmentsViewTheirOwnGlyphsAndTextAndLinesTheirFragments) {
  LOAD_OR_SKIP(probe, "<div id=d>x</div>", kReset);
  float w = advance(*probe, "d", "aaa bbb") + 2;
  struct Case {
    const char* markup;
    const char* sheet;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"aaa bbb ccc ddd eee", "", {"aaa bbb ", "ccc ddd ", "eee"}},
      {"aaa bb<span>bcc</span>c ddd", "span { background: yellow; }", {"aaa ", "bbbccc ", "ddd"}},
      {"a<span>aa bbb</span>bb cc", "span { padding: 0 1px; }", {"aaa ", "bbbbb ", "cc"}},
      {"abcdefghijklmnopqrstuvwxyz", "#d { word-break: break-all; }", {}},
      {"aaa <span style='white-space: nowrap'>bbb ccc</span> dd", "", {"aaa ", "bbb ccc ", "dd"}},
      {"aaa <span style='white-space: nowrap'>bbb<i> ccc</i></span> dd", "", {"aaa ", "bbb ccc ", "dd"}},
  };
  std::string sheet = std::string(kReset) + "#d { width: " + std::to_string(w) + "px; } ";
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, std::string("<div id=d>") + c.markup + "</div>", sheet + c.sheet);
    const layout::InlineLayout& il = *page->at("d").inline_layout;
    if (!c.lines.empty()) EXPECT_EQ(line_texts(lines_of(*page, "d")), c.lines) << c.markup;
    size_t fragments = 0, at = 0;
    for (const auto& line : il.lines) {
      // Each line views its own stretch of the layout's fragments, one
      // line's after another, even where the array grew as lines were added.
      EXPECT_EQ(line.fragments.data(), il.fragments.data() + at) << c.markup;
      at += line.fragments.size();
      for (const auto& f : line.fragments) {
        const auto* t = std::get_if<layout::TextFragment>(&f);
        if (!t || t->text().empty()) continue;
        ++fragments;
        EXPECT_TRUE(t->glyphs().data() >= il.glyphs.data() &&
                    t->glyphs().data() + t->glyphs().size() <= il.glyphs.data() + il.glyphs.size())
            << c.markup;
        // The text is viewed where the item keeps it: its pieces follow
        // one another in its store.
        const auto& store = std::get<layout::TextItem>(il.items[t->item_index]).store->chars;
        EXPECT_TRUE(t->text().data() >= store.data() && t->text().data() + t->text().size() <= store.data() + store.size())
            << c.markup;
        ASSERT_EQ(t->glyphs().size(), t->text().size()) << c.markup << " '" << t->text() << "'";
        for (size_t i = 0; i < t->glyphs().size(); ++i) {
          EXPECT_NEAR(t->glyphs()[i].x, advance(*page, "d", t->text().substr(0, i)), 0.5)
              << c.markup << " '" << t->text() << "' glyph " << i;
        }
      }
    }
    EXPECT_GE(fragments, 3u) << c.markup;
    EXPECT_EQ(at, il.fragments.size()) << c.markup;
  }
}

TEST(InlineLayout, LongWordBreaksOnlyWithBreakAnywhere) {
  LOAD_OR_SKIP(page, "<div id=a>abcdefghij</div><div id=b>abcdefghij</div>",
               std::string(kReset) + "div { width: 30px; } #b { word-break: break-all; }");
  EXPECT_EQ(lines_of(*page, "a").lines.size(), 1u);
  auto texts = line_texts(lines_of(*page, "b"));
  ASSERT_GT(texts.size(), 1u);
  std::string joined;
  for (const auto& t : texts) joined += t;
  EXPECT_EQ(joined, "abcdefghij");
  // Each line ends after the last glyph that starts inside it.
  for (const auto& line : lines_of(*page, "b").lines) {
    const auto& f = std::get<layout::TextFragment>(line.fragments[0]);
    EXPECT_LE(f.glyphs().back().x, 30.01f) << f.text();
  }
}

// A <wbr> or a zero-width space is a place to break a word, inside an
// element or at its edge: the part before it stays on the line. Lines that
// do not wrap keep the word whole; a <wbr> alone holds a line as text does.
TEST(InlineLayout, WordBreakOpportunitiesOfWbrAndZeroWidthSpaces) {
  struct Case {
    const char* markup;
    const char* first_line;  // the text of the first line
  } cases[] = {
      {"aaaa bbbb <span>cc<wbr>dddddddddddddd</span>", "aaaa bbbb cc"},
      {"aaaa bbbb cc<wbr><b>dddddddddddddd</b>", "aaaa bbbb cc"},
      {"aaaa bbbb <span>cc\u200bdddddddddddddd</span>", "aaaa bbbb cc"},
      {"aaaa bbbb ccdddddddddddddd", "aaaa bbbb "},
      {"<span style='white-space: nowrap'>aaaa bbbb cc<wbr>dddddddddddddd</span>", "aaaa bbbb cc"},
      {"<span style='white-space: pre'>aaaa bbbb cc<wbr>dddddddddddddd</span>", "aaaa bbbb cc"},
      {"<span style='white-space: nowrap'>aaaa bbbb cc\u200bdddddddddddddd</span>", "aaaa bbbb ccdddddddddddddd"},
  };
  // The zero-width space itself may end the first line or start the next.
  auto shown = [](std::string text) {
    for (size_t at; (at = text.find("\u200b")) != std::string::npos;) text.erase(at, 3);
    return text;
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, std::string("<div id=d>") + c.markup + "</div><div id=w><wbr></div>",
                 std::string(kReset) + "div { width: 120px; font: 16px/20px sans-serif }");
    auto texts = line_texts(lines_of(*page, "d"));
    ASSERT_FALSE(texts.empty()) << c.markup;
    EXPECT_EQ(shown(texts[0]), c.first_line) << c.markup;
    EXPECT_FLOAT_EQ(page->at("w").rect.h, 20) << c.markup;
  }
}

// A word too long for its line breaks after a hyphen or question mark
// before a letter, a digit, another of them or a bracket, not after a
// slash or ampersand, which keep paths and URLs whole (as a reference
// browser breaks them), in one text or across inline elements.
TEST(InlineLayout, LongWordsBreakAfterHyphensNotSlashes) {
  struct Case {
    const char* text;
    size_t lines;
  } cases[] = {{"aaaaaaaaaaaa-ccc", 2}, {"aaaaaaaaaaaa-123", 2}, {"aaaaaaaaaaaa?ccc", 2}, {"--stringparam", 2},
               {"aaaaaaaaaaaa/ccc", 1}, {"aaaaaaaaaaaa&amp;ccc", 1}, {"${LD_PATH}:/home/me/lib", 1},
               // After a hyphen before a backslash or bracket; before a bracket after
               // closing punctuation; never inside a minus sign.
               {"[\\u0000-\\u001f]", 2}, {"aaaaaaaaaaaa-(ccc)", 2}, {"aaaaaaaaaaaa](ccc)", 2},
               {"(-123456789012345)", 1},
               // Across inline elements as within one text.
               {"<i>aaaaaaaaaaaa</i>-123", 2}, {"<i>aaaaaaaaaaaa-</i>(ccc)", 2}, {"<i>aaaaaaaaaaaa</i>(ccc)", 1},
               {"(<i>-123456789</i>012345)", 1}};
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, std::string("<div id=d>") + c.text + "</div>",
                 std::string(kReset) + "div { width: 60px; font: 16px serif; }");
    EXPECT_EQ(lines_of(*page, "d").lines.size(), c.lines) << c.text;
  }
}

// A word broken anywhere keeps each combining mark on the line of the
// letter it sits on.
TEST(InlineLayout, BreakingAnywhereKeepsCombiningMarks) {
  LOAD_OR_SKIP(page, "<div id=d>ae\xcc\x81\xcc\xa3i</div>",
               std::string(kReset) + "div { width: 1px; font: 16px serif; overflow-wrap: anywhere; }");
  EXPECT_EQ(line_texts(lines_of(*page, "d")), (std::vector<std::string>{"a", "e\xcc\x81\xcc\xa3", "i"}));
}

// Text that may wrap is cut into pieces after its spaces; where no line
// breaks, the kerning between a space and the letter after it (space and A
// in Liberation Sans) stays, as in the text shaped as one run.
TEST(InlineLayout, WrappingTextKeepsTheKerningAfterASpace) {
  const std::string sheet = std::string(kReset) + "div { font: 16px 'Liberation Sans' }";
  LOAD_OR_SKIP(page, "<div id=d>x Attempts x Attempts</div>", sheet);
  const float run = advance(*page, "d", "x Attempts x Attempts");
  // The face kerns the pair.
  ASSERT_GT(advance(*page, "d", "x ") + advance(*page, "d", "Attempts") - advance(*page, "d", "x Attempts"), 0.5f);
  const auto il = lines_of(*page, "d");
  ASSERT_EQ(il.lines.size(), 1u);
  EXPECT_NEAR(il.content_right(il.lines[0]), run, 0.02f);
}

// Text either side of element boundaries is one run to the shaper, as in
// Chromium, and keeps its kerning (A and V in Liberation Serif), unless a
// box edge takes room between or an element isolates its text (an inline
// li, a dir attribute). A lone space between elements keeps its
// kerning with the letter before it only once text follows it.
TEST(InlineLayout, KerningAcrossElementBoundaries) {
  const std::string sheet = std::string(kReset) + "div { font: 16px 'Liberation Serif' } li { display: inline }";
  LOAD_OR_SKIP(probe, "<div id=d>x</div>", sheet);
  const float kerned = advance(*probe, "d", "AV"), apart = advance(*probe, "d", "A") + advance(*probe, "d", "V");
  ASSERT_GT(apart - kerned, 1.0f);
  const float space_kern = advance(*probe, "d", "A") + advance(*probe, "d", " ") - advance(*probe, "d", "A ");
  ASSERT_GT(space_kern, 0.5f);
  struct Case {
    const char* markup;
    float width;  // of the first line's content
  };
  const Case cases[] = {
      {"<span>A</span>V", kerned},
      {"<span style='position: relative'>A</span>V", kerned},
      {"<span style='padding-right: 2px'>A</span>V", apart + 2},
      {"<li>A</li>V", apart},
      {"A<span dir=ltr>V</span>", apart},
      {"<span style='unicode-bidi: isolate'>A</span>V", apart},
      {"<span style='unicode-bidi: embed'>A</span>V", apart},
      {"<li style='unicode-bidi: normal'>A</li>V", kerned},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, std::string("<div id=d>") + c.markup + "</div>", sheet);
    const auto& il = lines_of(*page, "d");
    EXPECT_NEAR(il.content_right(il.lines.at(0)), std::ceil(c.width * 64) / 64, 0.02f) << c.markup;
  }
  // The space before the second element keeps its kerning with the A; one
  // that ends its line before a <br> goes, and the A is as wide as alone.
  LOAD_OR_SKIP(spaced, "<div id=d><span id=a>A</span> <span>x</span></div><div id=e><span id=b>A</span> <br>x</div>",
               sheet);
  auto first_width = [&](const char* id) {
    const auto& il = lines_of(*spaced, id);
    return std::get<layout::TextFragment>(fragment_at(il.lines.at(0), 0)).width;
  };
  EXPECT_NEAR(first_width("d"), std::ceil((advance(*probe, "d", "A") - space_kern) * 64) / 64, 0.02f);
  EXPECT_NEAR(first_width("e"), std::ceil(advance(*probe, "d", "A") * 64) / 64, 0.02f);
}

// font-kerning: none shapes the text without its pair kerning, and text of
// another kerning on either side of an element boundary is shaped apart;
// normal and auto kern as the face does.
TEST(InlineLayout, FontKerningNoneLeavesPairsUnkerned) {
  const std::string sheet = std::string(kReset) + "div { font: 16px 'Liberation Serif' }";
  LOAD_OR_SKIP(probe, "<div id=d>x</div>", sheet);
  const float kerned = advance(*probe, "d", "AVA"), apart = 2 * advance(*probe, "d", "A") + advance(*probe, "d", "V");
  ASSERT_GT(apart - kerned, 2.0f);
  const std::pair<const char*, float> cases[] = {
      {"<div id=d style='font-kerning: none'>AVA</div>", apart},
      {"<div id=d style='font-kerning: normal'>AVA</div>", kerned},
      {"<div id=d style='font-kerning: none'><span style='font-kerning: auto'>AVA</span></div>", kerned},
      {"<div id=d><span style='font-kerning: none'>AVA</span></div>", apart},
      {"<div id=d>AV<span style='font-kerning: none'>A</span></div>", advance(*probe, "d", "AV") + advance(*probe, "d", "A")},
  };
  for (const auto& [markup, width] : cases) {
    LOAD_OR_SKIP(page, markup, sheet);
    const auto& il = lines_of(*page, "d");
    EXPECT_NEAR(il.content_right(il.lines.at(0)), std::ceil(width * 64) / 64, 0.02f) << markup;
  }
}

// Lines of right-to-left text aligned to the start (or justified) lie on
// the right, aligned to the end on the left; left and right stay where
// they say.
TEST(InlineLayout, RightToLeftStartIsTheRight) {
  const std::string sheet = std::string(kReset) + "div { font: 16px 'Liberation Serif'; width: 300px }";
  LOAD_OR_SKIP(probe, "<div id=d>x</div>", sheet);
  const float word = std::ceil(advance(*probe, "d", "abc") * 64) / 64;
  const std::pair<const char*, float> cases[] = {
      {"<div id=d dir=rtl>abc</div>", 300},
      {"<div id=d style='direction: rtl; text-align: justify'>abc</div>", 300},
      {"<div id=d dir=rtl style='text-align: end'>abc</div>", word},
      {"<div id=d dir=rtl style='text-align: left'>abc</div>", word},
      {"<div id=d style='text-align: end'>abc</div>", 300},
      {"<div dir=rtl><div id=d dir=ltr>abc</div></div>", word},
  };
  for (const auto& [markup, right] : cases) {
    LOAD_OR_SKIP(page, markup, sheet);
    const auto& il = lines_of(*page, "d");
    const auto& text = std::get<layout::TextFragment>(fragment_at(il.lines.at(0), 0));
    EXPECT_NEAR(il.x(text) + text.width, right, 0.02f) << markup;
  }
}

// The end edges of an inline box (padding, border, margin) come with the
// word they close: no line breaks between them, so a word whose box's end
// edges do not fit beside it moves to the next line, and min-content
// counts them with the word.
TEST(InlineLayout, EndEdgesOfABoxStayWithTheWordTheyClose) {
  const std::string sheet = std::string(kReset) + "div { font: 16px/20px sans-serif }";
  LOAD_OR_SKIP(probe, "<div id=d>x</div>", sheet);
  const float fits = advance(*probe, "d", "aaa bbb") + 10;
  struct Case {
    std::string edges;
    std::vector<std::string> lines;
  } cases[] = {
      {"padding-right: 20px", {"aaa ", "bbb ", "ccc"}},
      {"margin-right: 12px; border-right: 4px solid", {"aaa ", "bbb ", "ccc"}},
      {"padding-right: 5px", {"aaa bbb ", "ccc"}},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page,
                 "<div id=d style='width: " + std::to_string(fits) + "px'>aaa <span style='" + c.edges +
                     "'>bbb</span> ccc</div>",
                 sheet);
    EXPECT_EQ(line_texts(lines_of(*page, "d")), c.lines) << c.edges;
  }
  LOAD_OR_SKIP(page, "<div id=d style='width: min-content'>a <span style='padding-right: 30px'>bbb</span> a</div>",
               sheet);
  EXPECT_NEAR(page->at("d").rect.w, std::ceil((advance(*page, "d", "bbb") + 30) * 64) / 64, 0.01f);
}

// A soft hyphen is a place to break a word where the hyphen the line then
// ends with fits (or where nothing before it on the line is): the line's
// text keeps the soft hyphen, whose glyph becomes the hyphen's, counted in
// the line's width and in the box around it. One not broken at stays
// invisible; under hyphens: none none is a place to break. Min-content
// widths count the hyphen where they break.
TEST(InlineLayout, SoftHyphensBreakWordsAndShowAHyphen) {
  const std::string sheet = std::string(kReset) + "div { font: 16px/20px sans-serif }";
  LOAD_OR_SKIP(probe, "<div id=d>x</div>", sheet);
  const auto& ps = *probe->at("d").style;
  const float h = layout::shown_hyphen(*probe->text, probe->text->face_for_style(layout::font_style_of(ps)), 16).width;
  ASSERT_GT(h, 2);
  const float two = advance(*probe, "d", "Donaudampf");
  const std::string shy = "\u00ad", word = "Donau&shy;dampf&shy;schiff";
  struct Case {
    std::string markup;
    float width;
    std::string first_line;  // the text of the first line
    float first_width;       // the width of its text, the hyphen shown with it
  } cases[] = {
      {word, two + h + 1, "Donau" + shy + "dampf" + shy, two + h},
      {word, two + h / 2, "Donau" + shy, advance(*probe, "d", "Donau") + h},
      {"<span style='hyphens: none'><span>" + word + "</span></span>", two + h + 1, "Donau" + shy + "dampf" + shy + "schiff",
       advance(*probe, "d", "Donaudampfschiff")},
      {word, 400, "Donau" + shy + "dampf" + shy + "schiff", advance(*probe, "d", "Donaudampfschiff")},
      {"aa <span>Donau&shy;</span>dampf", advance(*probe, "d", "aa Donau") + h + 1, "aa Donau" + shy,
       advance(*probe, "d", "aa Donau") + h},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, "<div id=d style='width: " + std::to_string(c.width) + "px'>" + c.markup + "</div>", sheet);
    const auto il = lines_of(*page, "d");
    auto texts = line_texts(il);
    ASSERT_FALSE(texts.empty()) << c.markup;
    EXPECT_EQ(texts[0], c.first_line) << c.markup << " at " << c.width;
    EXPECT_NEAR(il.content_right(il.lines[0]), c.first_width, 0.05f) << c.markup;
    // A soft hyphen's glyph shows only where the line breaks after it.
    size_t drawn = 0, letters = 0;
    for (const auto& f : il.lines[0].fragments) {
      const auto* t = std::get_if<layout::TextFragment>(&f);
      if (!t) continue;
      for (const auto& g : t->glyphs()) drawn += g.glyph != 0xFFFF;
    }
    for (size_t at = 0; at < texts[0].size();) letters += base::next_utf8(texts[0], at) != 0xAD;
    bool shown = texts.size() > 1 && layout::ends_in_soft_hyphen(texts[0]);
    EXPECT_EQ(drawn, letters + shown) << c.markup;
  }
  // Inside a bordered span the hyphen widens the span's box on its line.
  LOAD_OR_SKIP(boxed, "<div id=d style='width: 40px'><span style='border: 2px solid'>Donau&shy;dampf</span></div>",
               sheet);
  const auto il = lines_of(*boxed, "d");
  ASSERT_EQ(il.lines.size(), 2u);
  const auto* box = std::get_if<layout::InlineBoxFragment>(&fragment_at(il.lines[0], 0));
  ASSERT_NE(box, nullptr);
  EXPECT_NEAR(box->width, 2 + advance(*probe, "d", "Donau") + h, 0.05f);
  EXPECT_NEAR(il.content_right(il.lines[0]), 2 + advance(*probe, "d", "Donau") + h, 0.05f);
  // Min-content (in 64ths of a pixel): the widest part with its hyphen, or the
  // whole word.
  const float parts = std::max(advance(*probe, "d", "Donau") + h, advance(*probe, "d", "dampf"));
  for (auto [style, expected] : {std::pair{"", parts}, {"hyphens: none", advance(*probe, "d", "Donaudampf")}}) {
    LOAD_OR_SKIP(page, std::string("<div id=d style='width: min-content; ") + style + "'>Donau&shy;dampf</div>", sheet);
    EXPECT_NEAR(page->at("d").rect.w, std::ceil(expected * 64) / 64, 0.01f) << style;
  }
}

// A line of a word broken anywhere, as cutting the word's glyphs one line
// at a time gives it: the glyphs that start inside the line, from 0, and
// the width up to the next one.
struct CutLine {
  std::vector<float> x;
  float width = 0;
};

// The lines of one piece broken anywhere at `width`: each line takes the
// glyphs that end inside it (one at least) and the combining marks (U+0301, one glyph
// a character) that sit on the last of them, and the rest moves left by
// where the next line starts, subtracted from every glyph left.
std::vector<CutLine> cut_model(const text::TextPiece& piece, float width) {
  std::vector<text::PositionedGlyph> glyphs(piece.glyphs().begin(), piece.glyphs().end());
  std::vector<bool> marks;
  for (size_t at = 0; at < piece.text.size();) {
    marks.push_back(piece.text.substr(at).starts_with("\xcc\x81"));
    base::next_utf8(piece.text, at);
  }
  float left = piece.width;
  std::vector<CutLine> out;
  while (glyphs.size() > 1 && left - piece.trailing_space_width > width + 0.01f) {
    size_t head = 1;
    while (head + 1 < glyphs.size() && glyphs[head + 1].x <= width + 1.0f / 64) ++head;
    while (head < glyphs.size() && marks[head]) ++head;
    if (head >= glyphs.size()) break;
    marks.erase(marks.begin(), marks.begin() + long(head));
    float cut = glyphs[head].x;
    CutLine line{{}, cut};
    for (size_t i = 0; i < head; ++i) line.x.push_back(glyphs[i].x - glyphs[0].x);
    out.push_back(line);
    glyphs.erase(glyphs.begin(), glyphs.begin() + long(head));
    for (auto& g : glyphs) g.x -= cut;
    left -= cut;
  }
  CutLine last{{}, left};
  for (const auto& g : glyphs) last.x.push_back(g.x - glyphs[0].x);
  out.push_back(last);
  return out;
}

// Long seeded words in several scripts, fonts, sizes and letter spacings
// (negative ones included), broken anywhere into many lines at widths from
// below one letter to many: every line holds the glyphs, x for x, and the
// width that cutting the word one line at a time gives, up to the next 64th.
TEST(InlineLayout, WordsBrokenAnywhereKeepEachCutsGlyphs) {
  // Letters of left-to-right scripts only: right-to-left ones would put
  // each line's runs in another order.
  const char* letters[] = {"a", "m", "W", "i", "0", "\xc3\xa9", "\xcc\x81", "\xe1\x83\x90", "b"};
  const char* families[] = {"sans-serif", "serif", "monospace"};
  const char* breaks[] = {"word-break: break-all", "overflow-wrap: anywhere", "overflow-wrap: break-word"};
  std::mt19937 rng(2024);
  for (int round = 0; round < 24; ++round) {
    std::string word;
    size_t n = 500 + rng() % 6000;
    for (size_t i = 0; i < n; ++i) word += letters[rng() % (round % 3 == 0 ? 5 : std::size(letters))];
    float size = 7 + float(rng() % 3000) / 97.0f;
    float spacing = round % 4 == 0 ? 0 : float(int(rng() % 700) - 200) / 113.0f;
    float width = 0.5f + float(rng() % 30000) / 91.0f;
    std::string sheet = std::string(kReset) + "#d { font-family: " + families[rng() % 3] +
                        "; font-size: " + std::to_string(size) + "px; letter-spacing: " + std::to_string(spacing) +
                        "px; width: " + std::to_string(width) + "px; " + breaks[rng() % 3] + "; }";
    LOAD_OR_SKIP(page, "<div id=d>" + word + "</div>", sheet);
    const auto& il = lines_of(*page, "d");
    const auto& item = std::get<layout::TextItem>(page->at("d").inline_layout->items[0]);
    ASSERT_EQ(item.pieces.size(), 1u) << sheet;
    std::vector<CutLine> model = cut_model(item.pieces[0], page->at("d").rect.w);
    ASSERT_EQ(il.lines.size(), model.size()) << sheet;
    for (size_t l = 0; l < model.size(); ++l) {
      const auto& f = std::get<layout::TextFragment>(fragment_at(il.lines[l], 0));
      ASSERT_EQ(f.glyphs().size(), model[l].x.size()) << sheet << " line " << l;
      EXPECT_EQ(f.width, std::ceil(model[l].width * 64 - 0.001f) / 64) << sheet << " line " << l;
      for (size_t g = 0; g < model[l].x.size(); ++g)
        ASSERT_EQ(f.glyphs()[g].x, model[l].x[g]) << sheet << " line " << l << " glyph " << g;
    }
  }
}

// Lines are measured for fit as they are laid out, each run of text at
// its width rounded up to a 64th: a word that fits beside many short runs
// (highlighted code signatures) only by less than their rounding adds
// goes to the next line rather than past the block's edge.
TEST(InlineLayout, RoundedRunsFitTheirLine) {
  const char* words[] = {"Py_ssize_t", "size", "(", "*", "const", "wchar_t", "obj", ")"};
  for (const char* family : {"sans-serif", "serif"}) {
    std::string sheet = std::string(kReset) + "#d { font: 13.3px " + family + "; }";
    LOAD_OR_SKIP(probe, "<div id=d>x</div>", sheet);
    auto gain = [](float w) { return std::ceil(w * 64 - 0.001f) / 64 - w; };
    std::string markup;
    float raw = 0, gained = 0;
    for (size_t i = 0; gained < 0.2f; ++i) {
      const char* w = words[i % std::size(words)];
      markup += std::string("<span>") + w + "</span>";
      raw += advance(*probe, "d", w);
      gained += gain(advance(*probe, "d", w));
    }
    float last = advance(*probe, "d", " end");
    std::string width = std::to_string(raw + last + gained / 2);
    LOAD_OR_SKIP(page, "<div id=d>" + markup + "<span> end</span></div>", sheet + "#d { width: " + width + "px; }");
    const auto& il = lines_of(*page, "d");
    EXPECT_EQ(il.lines.size(), 2u) << family;
    float edge = page->at("d").rect.x + page->at("d").rect.w;
    for (const auto& f : il.lines[0].fragments)
      if (const auto* t = std::get_if<layout::TextFragment>(&f)) EXPECT_LE(il.x(*t) + t->width, edge + 1.0f / 64);
  }
}

// Each element's run of text on a line is as wide as its text up to the
// next 64th of a pixel, and the next one starts there: many short runs
// (highlighted code, say) drift no further than one. Positions and widths
// from Chromium.
TEST(InlineLayout, TextRunsTakeWholeSixtyFourths) {
  struct Run {
    size_t line;
    float x, width;
  };
  struct Case {
    const char* style;
    const char* markup;
    std::vector<Run> runs;
  } cases[] = {
      {"font: 14px 'DejaVu Sans Mono'; white-space: nowrap", "<span>ab</span><span>abcd</span><span>abc</span>",
       {{0, 0, 16.859375f}, {0, 16.859375f, 33.71875f}, {0, 50.578125f, 25.296875f}}},
      {"font: 13px 'DejaVu Sans'; white-space: nowrap", "<span>The </span><span>quick</span><span> brown</span>",
       {{0, 0, 28.3125f}, {0, 28.3125f, 34.78125f}, {0, 63.09375f, 44.28125f}}},
      {"font: 15px 'DejaVu Sans'; white-space: nowrap", "<span>ab</span><span style='padding: 0 1.5px'>cd</span><span>ef</span>",
       {{0, 0, 18.71875f}, {0, 20.21875f, 17.78125f}, {0, 39.5f, 14.515625f}}},
      // Runs on two lines; the space between lines hangs past "ef".
      {"font: 15px 'DejaVu Sans'; width: 60px", "<span>ab cd</span><span>ef</span> <span>ghijk</span>",
       {{0, 0, 41.25f}, {0, 41.25f, 14.515625f}, {1, 0, 36.0625f}}},
  };
  for (const Case& c : cases) {
    std::string sheet = std::string(kReset) + "#d { " + c.style + "; }";
    LOAD_OR_SKIP(page, std::string("<div id=d>") + c.markup + "</div>", sheet);
    const auto& il = lines_of(*page, "d");
    std::vector<Run> got;
    for (size_t l = 0; l < il.lines.size(); ++l) {
      for (const auto& f : il.lines[l].fragments) {
        const auto* t = std::get_if<layout::TextFragment>(&f);
        if (t && t->text() != " ") got.push_back({l, t->x, t->width});
      }
    }
    ASSERT_EQ(got.size(), c.runs.size()) << c.markup;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].line, c.runs[i].line) << c.markup << " run " << i;
      EXPECT_FLOAT_EQ(got[i].x, c.runs[i].x) << c.markup << " run " << i;
      EXPECT_FLOAT_EQ(got[i].width, c.runs[i].width) << c.markup << " run " << i;
    }
  }
}

TEST(InlineLayout, ForcedBreaks) {
  LOAD_OR_SKIP(page, "<div id=a><br></div><div id=b>x<br><br></div><div id=c></div>", kReset);
  const auto& a = lines_of(*page, "a");
  ASSERT_EQ(a.lines.size(), 1u);
  EXPECT_GT(a.lines[0].height, 0);
  EXPECT_EQ(lines_of(*page, "b").lines.size(), 2u);
  EXPECT_FLOAT_EQ(page->at("c").rect.h, 0);
}

// An empty element or a <br> is no content to wrap for: it stays on the line
// it ends, past the room left there too, and the boxes that close right
// after a break end on its line.
TEST(InlineLayout, EmptyPiecesAndBreaksMakeNoLineOfTheirOwn) {
  LOAD_OR_SKIP(probe, "<div id=d>x</div>", kReset);
  float w = advance(*probe, "d", "aaaa") + 1;
  struct Case {
    const char* markup;
    size_t lines;
  } cases[] = {
      {"aaaa <span></span>", 1},
      {"aaaa <br>b", 2},
      {"aaaaaaaa<span></span>", 1},
      {"<b style='border-right: 3px solid'>aaaa<br></b>b", 2},
      {"<b style='border-right: 3px solid'>aaaa <br></b>", 1},
  };
  std::string sheet = std::string(kReset) + "#d { width: " + std::to_string(w) + "px; }";
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, std::string("<div id=d>") + c.markup + "</div>", sheet);
    const auto& il = lines_of(*page, "d");
    ASSERT_EQ(il.lines.size(), c.lines) << c.markup;
    for (const auto& f : il.lines.back().fragments) {
      const auto* b = std::get_if<layout::InlineBoxFragment>(&f);
      if (c.lines > 1) EXPECT_FALSE(b) << c.markup;
      if (b) EXPECT_EQ(b->ends_here, 1) << c.markup;
    }
  }
}

// An empty element after a line's last space keeps the break there: when
// the box after it (with a start edge) moves to the next line, the element
// stays on the first, left of the space that hangs (Sphinx's empty anchor
// spans before index links).
TEST(InlineLayout, EmptyElementKeepsTheBreakBeforeIt) {
  LOAD_OR_SKIP(probe, "<div id=d>x</div>", kReset);
  float w = advance(*probe, "d", "aaaa") + 1;
  std::string sheet = std::string(kReset) + "#d { width: " + std::to_string(w) + "px; }";
  for (const char* edge : {"", "margin-left: 2px", "padding-left: 2px", "border-left: 2px solid"}) {
    LOAD_OR_SKIP(page, std::string("<div id=d>aaaa <span></span><b style='") + edge + "'>b</b></div>", sheet);
    const auto& il = lines_of(*page, "d");
    ASSERT_EQ(il.lines.size(), 2u) << edge;
    const auto* mark = std::get_if<layout::TextFragment>(&il.lines[0].fragments.back());
    ASSERT_TRUE(mark && mark->text_size == 0) << edge;
    EXPECT_NEAR(mark->x, advance(*page, "d", "aaaa"), 0.02) << edge;
  }
}

// Paragraphs whose styles differ from the first in one font or line-height
// field each, laid out in one pass among paragraphs of the first style, get
// the line each gets laid out alone: a line's height and baseline come from
// its own style's font and line height, never from one seen before.
TEST(InlineLayout, EachStyleGetsItsOwnStrutInAPass) {
  const std::string base = "font: 16px serif; line-height: normal;";
  const std::vector<std::string> variants = {
      "font-size: 21px;",         "line-height: 2;",           "line-height: 2px;",
      "line-height: 30px;",       "font-family: monospace;",   "font-weight: bold;",
      "font-style: italic;",      "font-family: sans-serif;",  "line-height: 1.5; font-size: 12px;"};
  struct Line {
    float height, baseline;
  };
  auto first_line = [](const layouttest::Page& page, const std::string& id) {
    const layout::PlacedLines il = lines_of(page, id);
    return Line{il.lines.at(0).height, il.baseline(il.lines.at(0)) - il.top(il.lines.at(0))};
  };
  std::string markup, sheet = std::string(kReset) + "div { " + base + " }";
  for (size_t i = 0; i < variants.size(); ++i) {
    markup += "<div id=b" + std::to_string(i) + ">Ag</div><div id=v" + std::to_string(i) + ">Ag</div>";
    sheet += " #v" + std::to_string(i) + " { " + variants[i] + " }";
  }
  LOAD_OR_SKIP(page, markup, sheet);
  LOAD_OR_SKIP(plain, "<div id=d>Ag</div>", std::string(kReset) + "div { " + base + " }");
  Line base_line = first_line(*plain, "d");
  for (size_t i = 0; i < variants.size(); ++i) {
    LOAD_OR_SKIP(alone, "<div id=d>Ag</div>", std::string(kReset) + "div { " + base + " " + variants[i] + " }");
    Line want = first_line(*alone, "d");
    Line got = first_line(*page, "v" + std::to_string(i));
    EXPECT_EQ(got.height, want.height) << variants[i];
    EXPECT_EQ(got.baseline, want.baseline) << variants[i];
    Line b = first_line(*page, "b" + std::to_string(i));
    EXPECT_EQ(b.height, base_line.height) << "the paragraph before " << variants[i];
    EXPECT_EQ(b.baseline, base_line.baseline) << "the paragraph before " << variants[i];
  }
}

// With line-height normal a line holding glyphs of a fallback face (CJK
// text in a Latin font) is as tall as that face's own normal line needs,
// on every line the text wraps onto; a set line height ignores the face.
TEST(InlineLayout, FallbackFacesHeightenNormalLines) {
  const std::string cjk = "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8";
  struct Case {
    const char* style;
    std::string text;
    bool taller;
  } cases[] = {
      {"font: 16px serif", cjk, true},
      {"font: 16px serif", "mixed " + cjk + " and Latin", true},
      {"font: 13px monospace", cjk, true},
      {"font: 16px serif; width: 40px", cjk + " " + cjk, true},
      {"font: 16px serif; line-height: 1", cjk, false},
      {"font: 16px serif; line-height: 20px", cjk, false},
      {"font: 16px serif", "Latin only", false},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, "<div id=d>" + c.text + "</div><div id=a>Ag</div>",
                 std::string(kReset) + "div { " + c.style + " }");
    const layout::PlacedLines il = lines_of(*page, "d");
    const layout::PlacedLines latin = lines_of(*page, "a");
    float plain = latin.lines.at(0).height;
    float above = latin.baseline(latin.lines.at(0)) - latin.top(latin.lines.at(0)), below = plain - above;
    const auto& s = *page->at("d").style;
    text::FaceId own = page->text->face_for_style(layout::font_style_of(s));
    ASSERT_FALSE(il.lines.empty()) << c.style;
    for (const auto& line : il.lines) {
      // The union of the style's strut and the normal struts of the other
      // faces the line draws from, each split around the baseline.
      float up = above, down = below;
      for (const auto& f : line.fragments) {
        const auto* t = std::get_if<layout::TextFragment>(&f);
        if (!t) continue;
        for (const auto& g : t->glyphs()) {
          if (g.face == own) continue;
          text::FontStyle normal;
          normal.size = s.font_size;
          auto [ascent, descent] = page->text->ascent_descent(g.face, s.font_size);
          float L = page->text->line_height(normal, g.face);
          float half = std::floor((L - ascent - descent) * 0.5f + 0.001f);
          up = std::max(up, ascent + half);
          down = std::max(down, L - ascent - half);
        }
      }
      float want = c.taller ? up + down : plain;
      EXPECT_EQ(line.height, c.taller ? want : plain) << c.style << " | " << c.text;
      if (c.taller) EXPECT_GT(line.height, plain) << c.style << " | " << c.text;
    }
  }
}

// A set line height is laid out in whole 64ths of a pixel, as a reference
// browser does: a length or percentage to the nearest 64th; a number
// multiplies the font size rounded to a 64th, and what lies past the last
// 64th goes. Over the hundreds of lines of a long page the fractions left
// over would otherwise add up to pixels.
TEST(InlineLayout, SetLineHeightsTakeWhole64thsOfAPixel) {
  struct Case {
    const char* style;
    float line;
  } cases[] = {
      {"font-size: 14.4px; line-height: 1.5", 1383 / 64.f},
      {"font-size: 14.4px; line-height: 150%", 1382 / 64.f},
      {"font-size: 14.4px; line-height: 21.6px", 1382 / 64.f},
      {"font-size: 15.44px; line-height: 120%", 1186 / 64.f},
      {"font-size: 15.44px; line-height: 1.2", 1185 / 64.f},
      {"font-size: 16px; line-height: 17.01px", 1089 / 64.f},
      {"font-size: 14.4px; line-height: 1.37", 1263 / 64.f},
      {"font-size: 13.3333px; line-height: 1.3", 1108 / 64.f},
      {"font-size: 16px; line-height: 20px", 20},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, "<div id=d>a<br>b<br>c</div>", std::string(kReset) + "div { " + c.style + " }");
    const layout::PlacedLines il = lines_of(*page, "d");
    ASSERT_EQ(il.lines.size(), 3u) << c.style;
    EXPECT_FLOAT_EQ(il.lines[1].top - il.lines[0].top, c.line) << c.style;
    EXPECT_FLOAT_EQ(page->at("d").rect.h, 3 * c.line) << c.style;
  }
}

// In quirks mode a line is as tall as its text and atomic boxes need: no
// strut from the block, none from inline boxes without text (unless they
// have side borders or padding), none from a space nothing follows; a line
// of a forced break alone keeps the block's height; a list item's lines
// are as in standards mode. Limited-quirks mode
// (a transitional doctype naming its DTD) lays lines out so too. Heights as
// a reference browser lays the same markup out, with and without a doctype.
TEST(InlineLayout, QuirksModeLinesHoldOnlyWhatTheyShow) {
  const std::string box = "<span style='display: inline-block; width: 10px; height: 10px'></span>";
  const struct {
    std::string markup;
    float quirks, standards;
  } cases[] = {
      {box, 10, 18},
      {"<img width=10 height=10 style='vertical-align: middle'>", 10, 18},
      {box + " " + box, 18, 18},
      {box + " ", 10, 18},
      {"<span style='font-size: 40px'>" + box + "</span>", 10, 47},
      {"<span style='padding-bottom: 1px; border-top: 1px solid'>" + box + "</span>", 10, 18},
      {"<span style='font-size: 40px'> </span>" + box, 10, 47},
      {"<span style='font-size: 40px'>&nbsp;</span>" + box, 47, 47},
      {"<span style='margin-left: 3px; font-size: 40px'></span>" + box, 10, 47},
      // Text only of the elements inside it gives a box no height of its font.
      {"<span style='font-size: 40px'><b style='font-size: 16px'>x</b></span>", 18, 47},
      {"<span style='font-size: 40px'><b style='font-size: 16px'>x</b> y</span>", 47, 47},
      {"<div style='line-height: 50px'>" + box + "</div>", 10, 50},
      {box + "x", 18, 18},
      {"<br>", 18, 18},
      {box + "<br>" + box, 20, 36},
      {"<span style='display: inline-block; width: 10px; height: 15px; vertical-align: super'></span>", 15, 25.33f},
      {"<span style='display: inline-block; width: 10px; height: 6px; vertical-align: top'></span>", 6, 18},
      // A list item's lines hold its strut, marker or not, on every line.
      {"<ul style='margin: 0'><li>" + box + "</li></ul>", 18, 18},
      {"<ul style='margin: 0; list-style: none'><li>x<br>" + box + "</li></ul>", 36, 36},
      // An empty inline box makes a line by its side edges (its margins
      // count in standards mode only), the pieces a block splits it into
      // by the edge each holds; a background or edges above and below make
      // none.
      {"<span style='padding: 5px'><div>b</div></span>", 54, 54},
      {"<span style='padding-right: 5px'><div>b</div></span>", 36, 36},
      {"<span style='border-left: 1px solid'> <div>b</div></span>", 36, 36},
      {"<span style='margin: 0 5px'><div>b</div></span>", 18, 54},
      {"<span style='margin-right: 5px'></span>", 0, 18},
      {"<span style='background: red; padding: 5px 0; border-top: 2px solid'></span>", 0, 0},
  };
  const char* const limited = "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" \"x.dtd\">";
  for (const auto& c : cases) {
    for (const char* mode : {"quirks", "limited quirks", "standards"}) {
      std::string markup = "<div id=d>" + c.markup + "</div>";
      if (mode[0] == 'q') markup = "<html><body>" + markup;
      if (mode[0] == 'l') markup = limited + markup;
      LOAD_OR_SKIP(page, markup, std::string(kReset) + "div { font: 16px serif }");
      EXPECT_NEAR(page->at("d").rect.h, mode[0] == 's' ? c.standards : c.quirks, 0.01f) << mode << ": " << c.markup;
    }
  }
}

// In quirks and limited-quirks mode a <br> inside an element that holds
// other elements' text on its line but none of its own takes no height
// (Chromium's client rect of it is empty, on the baseline); after the
// element's own text, or alone in it, it is as tall as the element's text.
TEST(InlineLayout, QuirksModeBreaksAfterOtherElementsTextTakeNoHeight) {
  const struct {
    const char* markup;
    bool empty;
  } cases[] = {
      {"<span><code>--a=<em>x</em></code><br></span><span>b</span>", true},
      {"<span><code>t</code>u<br></span>", false},
      {"t<span><br></span>", false},
      {"<b><br></b>", false},
      {"<span>t<br></span>", false},
  };
  const char* const limited = "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" \"x.dtd\">";
  for (const auto& c : cases) {
    for (const char* mode : {"quirks", "limited quirks", "standards"}) {
      std::string markup = std::string("<div id=d>") + c.markup + "</div>";
      if (mode[0] == 'q') markup = "<html><body>" + markup;
      if (mode[0] == 'l') markup = limited + markup;
      LOAD_OR_SKIP(page, markup, std::string(kReset) + "div { font: 16px serif }");
      dom::NodeId br = 0;
      for (dom::NodeId n = 0; n < page->doc.nodes.size(); ++n) {
        if (page->doc.node(n).data.is_element_named("br")) br = n;
      }
      const layout::TextFragment* mark = nullptr;
      for (const auto& f : lines_of(*page, "d").lines.at(0).fragments) {
        if (const auto* t = std::get_if<layout::TextFragment>(&f); t && t->node == br) mark = t;
      }
      ASSERT_TRUE(mark) << mode << ": " << c.markup;
      bool empty = mark->ascent + mark->descent == 0;
      EXPECT_EQ(empty, c.empty && mode[0] != 's') << mode << ": " << c.markup;
    }
  }
}

TEST(InlineLayout, TextAlign) {
  struct Case {
    const char* align;
    const char* white_space;
    const char* counted;  // the text the line is aligned by
    float factor;         // share of the free space left of the text
  };
  // Text runs take whole 64ths of a pixel; a centred line starts half the
  // free room in, down to a 64th. Collapsible spaces ending the line take no
  // room; preserved ones before the block's end (or a forced break) do.
  const Case cases[] = {{"left", "normal", "word", 0},       {"justify", "normal", "word", 0},
                        {"right", "normal", "word", 1},      {"center", "normal", "word", 0.5f},
                        {"center", "pre-wrap", "word  ", 0.5f}, {"right", "pre-wrap", "word  ", 1}};
  for (const Case& c : cases) {
    std::string sheet = std::string(kReset) + "#d { width: 300px; text-align: " + c.align +
                        "; white-space: " + c.white_space + " }";
    LOAD_OR_SKIP(page, "<div id=d>word  </div>", sheet);
    const auto& il = lines_of(*page, "d");
    const auto& f = std::get<layout::TextFragment>(fragment_at(il.lines.at(0), 0));
    float free = 300 - std::ceil(advance(*page, "d", c.counted) * 64) / 64;
    float want = c.factor == 0.5f ? std::floor(free * 32) / 64 : free * c.factor;
    EXPECT_FLOAT_EQ(il.x(f), want) << c.align << " " << c.white_space;
  }
}

// Where each word of each line starts: the x of the first glyph of every
// run of characters other than spaces, across the line's text fragments.
std::vector<std::vector<float>> word_starts(const layout::PlacedLines& il) {
  std::vector<std::vector<float>> out;
  for (const auto& line : il.lines) {
    std::vector<float>& words = out.emplace_back();
    bool in_word = false;
    for (const auto& f : line.fragments) {
      const auto* t = std::get_if<layout::TextFragment>(&f);
      if (!t) continue;
      std::string_view text = t->text();
      size_t k = 0;
      for (size_t at = 0; at < text.size() && k < t->glyph_count; ++k) {
        char32_t c = base::next_utf8(text, at);
        bool space = c == ' ' || c == 0xA0 || c == 0x200B;
        if (!space && !in_word) words.push_back(il.x(*t) + t->glyphs()[k].x);
        in_word = !space;
      }
    }
  }
  return out;
}

// Justified lines share the room they leave evenly among their spaces (in
// a face 6 px to the character here); the last line and one a forced break
// ends align as text-align-last says, at the start by default; a line with
// no space to widen, or one that overflows, stays at its start; preserved
// spaces that hang at a line's end are not widened; a <wbr> in nowrap text
// ends a line that is then justified.
TEST(InlineLayout, JustifiedLinesShareTheirRoomAmongTheirSpaces) {
  struct Case {
    const char* markup;
    const char* style;
    std::vector<std::vector<float>> words;  // each line's word starts
  } cases[] = {
      {"aaa bb cccc dd ee", "", {{0, 26, 46, 78}, {0}}},
      {"aaa bb cccc dd ee", "text-align-last: justify", {{0, 26, 46, 78}, {0}}},
      {"aaa bb cccc dd ee ff", "text-align-last: justify", {{0, 26, 46, 78}, {0, 78}}},
      {"aaa bb cccc dd ee", "text-align-last: right", {{0, 26, 46, 78}, {78}}},
      {"aaa bb cccc dd ee", "text-align-last: center", {{0, 26, 46, 78}, {39}}},
      {"aaa bb cccc dd ee", "text-align-last: end; direction: rtl", {{0, 26, 46, 78}, {0}}},
      {"aaa bb cccc dd ee", "direction: rtl", {{0, 26, 46, 78}, {78}}},
      {"aaa&nbsp;bb cccc dd ee", "", {{0, 26, 46, 78}, {0}}},
      {"aaa bb<br>cccc dd ee ff gg", "", {{0, 24}, {0, 34, 56, 78}, {0}}},
      {"aaaaaaaaaaaaaaaa bb", "", {{0}, {0}}},
      {"aaa bb cccc dd ee", "white-space: nowrap; text-align-last: justify", {{0, 24, 42, 72, 90}}},
      {"aaa bb<wbr>cccc dd ee", "white-space: nowrap", {{0, 78}, {0, 30, 48}}},
      {"aaa bb   cccc dd ee", "white-space: pre-wrap; width: 60px", {{0, 48}, {0, 30, 48}}},
      {"aaa <span style='padding: 0 1px'>bb</span> cccc dd ee", "", {{0, 26.33f, 46.67f, 78}, {0}}},
      {"aaa <span style='display: inline-block; width: 12px'></span> cccc dd ee", "", {{0, 46, 78}, {0}}},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, std::string("<div id=d style='") + c.style + "'>" + c.markup + "</div>",
                 std::string(kReset) +
                     "#d { width: 90px; font: 10px/20px 'Liberation Mono'; text-align: justify }");
    std::vector<std::vector<float>> words = word_starts(lines_of(*page, "d"));
    ASSERT_EQ(words.size(), c.words.size()) << c.markup << " " << c.style;
    for (size_t i = 0; i < words.size(); ++i) {
      ASSERT_EQ(words[i].size(), c.words[i].size()) << c.markup << " " << c.style << " line " << i;
      for (size_t w = 0; w < words[i].size(); ++w)
        EXPECT_NEAR(words[i][w], c.words[i][w], 0.05f) << c.markup << " " << c.style << " line " << i << " word " << w;
    }
  }
}

// What a justified line's room moves follows it: an inline box around a
// word moves with the word and keeps its width, one that holds a widened
// space widens by its share, an inline block moves, and the glyphs of
// ideographs, each of which takes room after itself, spread evenly to the
// line's end.
TEST(InlineLayout, JustificationMovesBoxesAndSpreadsIdeographs) {
  LOAD_OR_SKIP(page,
               "<div id=d>aaa <span id=a>bb</span> <span id=b>cc </span>dd eee</div>"
               "<div id=c style='text-align-last: justify'>\u6f22\u5b57\u6f22\u5b57</div>",
               std::string(kReset) +
                   "div { width: 90px; font: 10px/20px 'Liberation Mono'; text-align: justify } span { background: red }");
  const auto il = lines_of(*page, "d");
  ASSERT_EQ(il.lines.size(), 2u);
  // "aaa bb cc dd" is 72 px: 18 px over its three spaces.
  std::map<std::string, layout::Rect> boxes;
  for (const auto& f : il.lines[0].fragments) {
    if (const auto* b = std::get_if<layout::InlineBoxFragment>(&f)) {
      auto node = il.node(*b);
      ASSERT_TRUE(node);
      boxes[std::string(page->doc.element(*node)->get_attribute("id").value_or(""))] = il.rect(*b);
    }
  }
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NEAR(boxes["a"].x, 30, 0.05f);
  EXPECT_NEAR(boxes["a"].w, 12, 0.05f);
  EXPECT_NEAR(boxes["b"].x, 54, 0.05f);
  EXPECT_NEAR(boxes["b"].w, 24, 0.05f);
  const std::vector<float> want{0, 30, 54, 78}, words = word_starts(il)[0];
  ASSERT_EQ(words.size(), want.size());
  for (size_t w = 0; w < want.size(); ++w) EXPECT_NEAR(words[w], want[w], 0.05f) << w;

  const auto cjk = lines_of(*page, "c");
  ASSERT_EQ(cjk.lines.size(), 1u);
  const auto& t = std::get<layout::TextFragment>(fragment_at(cjk.lines[0], 0));
  auto g = t.glyphs();
  ASSERT_EQ(g.size(), 4u);
  const float step = g[1].x - g[0].x;
  EXPECT_NEAR(g[2].x - g[1].x, step, 0.02f);
  EXPECT_NEAR(g[3].x - g[2].x, step, 0.02f);
  EXPECT_NEAR(cjk.x(t), 0, 0.02f);
  EXPECT_NEAR(cjk.x(t) + t.width, 90, 0.02f);
  EXPECT_NEAR(t.width - g[3].x, step - (90 - 4 * (t.width - g[3].x)) / 3, 0.05f);
}

TEST(InlineLayout, TextIndentOnFirstLineOnly) {
  LOAD_OR_SKIP(page, "<div id=d>aaaa bbbb cccc dddd eeee</div>",
               std::string(kReset) + "#d { width: 90px; text-indent: 20px; }");
  const auto& il = lines_of(*page, "d");
  ASSERT_GE(il.lines.size(), 2u);
  EXPECT_FLOAT_EQ(il.x(std::get<layout::TextFragment>(il.lines[0].fragments[0])), 20);
  EXPECT_FLOAT_EQ(il.x(std::get<layout::TextFragment>(il.lines[1].fragments[0])), 0);
}

// A preserved tab advances to the next stop, stops lying eight of the
// block's spaces apart from its content edge (not from the line's start,
// whatever the tab's own font); one that would end less than half a space
// on goes to the stop after. Where lines wrap it hangs at the line's end.
TEST(InlineLayout, TabsAdvanceToTheBlocksStops) {
  struct Case {
    const char* sheet;
    const char* markup;
    float stops;  // where <i> starts, in stops after the content edge
    size_t line = 0;
    const char* before = "";  // markup before the block
  };
  const Case cases[] = {
      {"", "ab\t<i>X</i>", 1},
      {"#d { text-indent: 30px }", "ab\t<i>X</i>", 1},
      {"", "\t\t<i>X</i>", 2},
      {"", "abcdefgh\t<i>X</i>", 2},
      {"", "abcdefg\t<i>X</i>", 1},
      {"span { font-size: 32px }", "ab<span>\t</span><i>X</i>", 1},
      {"span { letter-spacing: 10px }", "ab<span>\t</span><i>X</i>", 1},
      {"#f { float: left; width: 37px; height: 5px }", "ab\t<i>X</i>", 1, 0, "<div id=f></div>"},
      {"#d { white-space: pre-wrap; width: 9ch }", "abcdefgh\t<i>X</i>", 0, 1},
      {"#d { white-space: normal } span { white-space: pre }", "<span>ab\t</span><i>X</i>", 1},
      // tab-size counts spaces (the block's, not the span's) or px.
      {"#d { tab-size: 2 }", "abc\t<i>X</i>", 0.5},
      {"#d { tab-size: 0 }", "ab\t<i>X</i>", 0.25},
      {"span { tab-size: 1 }", "ab<span>\t</span><i>X</i>", 1},
  };
  for (const Case& c : cases) {
    std::string sheet = std::string(kReset) + "#d { font-family: monospace; white-space: pre } " + c.sheet;
    SCOPED_TRACE(std::string(c.sheet) + " " + c.markup);
    LOAD_OR_SKIP(page, std::string(c.before) + "<div id=d>" + c.markup + "</div>", sheet);
    const auto& il = lines_of(*page, "d");
    float stop = 8 * advance(*page, "d", " ");
    std::optional<float> x;
    ASSERT_GT(il.lines.size(), c.line) << c.markup;
    for (const auto& f : il.lines[c.line].fragments) {
      const auto* t = std::get_if<layout::TextFragment>(&f);
      if (t && t->text() == "X") x = il.x(*t);
    }
    ASSERT_TRUE(x) << c.sheet << " " << c.markup;
    EXPECT_NEAR(*x, c.stops * stop, 1.0f / 32) << c.sheet << " " << c.markup;
  }
}

// A block's widths hold its tabs as wide as their stops make them.
TEST(InlineLayout, TabsWidenTheContentWidths) {
  LOAD_OR_SKIP(page, "<span id=s>ab\tc</span>",
               std::string(kReset) + "#s { display: inline-block; white-space: pre; font-family: monospace }");
  float stop = 8 * advance(*page, "s", " ");
  EXPECT_NEAR(page->at("s").rect.w, stop + advance(*page, "s", "c"), 1.0f / 32);
}

TEST(InlineLayout, LinesFlowAroundFloats) {
  LOAD_OR_SKIP(page, "<div id=w><div id=f></div><p id=p>text</p></div>",
               std::string(kReset) + "#w { width: 400px; } #f { float: left; width: 100px; height: 10px; } "
                                     "p { margin: 0; }");
  const auto& p = page->at("p");
  EXPECT_FLOAT_EQ(p.rect.x, 0);  // the block keeps its full width
  const auto& il = lines_of(*page, "p");
  EXPECT_FLOAT_EQ(il.x(std::get<layout::TextFragment>(fragment_at(il.lines.at(0), 0))), 100);  // its text starts at the float's right edge
}

// A <br clear> puts the line after it below the floats on the sides it
// names, and what follows its block too when it ends the block's lines
// (SQLite's front page rules off its sidebar so).
TEST(InlineLayout, BreaksClearFloats) {
  const struct {
    const char* clear;
    float next;  // the top of the block after the paragraph
  } cases[] = {{"all", 50}, {"BOTH", 50}, {"left", 20}, {"right", 50}, {"none", 18}, {"", 18}};
  for (const auto& c : cases) {
    LOAD_OR_SKIP(page,
                 std::string("<div id=w><div id=l></div><div id=r></div><p id=p>x<br clear='") + c.clear +
                     "'></p><div id=n>n</div></div>",
                 std::string(kReset) + "#w { width: 400px; font: 16px serif } p { margin: 0 } "
                                       "#l { float: left; width: 10px; height: 20px } "
                                       "#r { float: right; width: 10px; height: 50px }");
    EXPECT_FLOAT_EQ(page->at("n").rect.y, c.next) << c.clear;
  }
  LOAD_OR_SKIP(page, "<div id=w><div id=r></div><p id=p>x<br clear=right>y<br>z</p></div>",
               std::string(kReset) + "#w { width: 400px; font: 16px serif } p { margin: 0 } "
                                     "#r { float: right; width: 10px; height: 50px }");
  const auto& il = lines_of(*page, "p");
  ASSERT_EQ(il.lines.size(), 3u);
  EXPECT_FLOAT_EQ(il.lines[1].top, 50);
  EXPECT_FLOAT_EQ(il.lines[2].top, 68);
}

// Fragments hold no style of their own: each names the item it came from,
// whose style, node and link it is painted and hit with. Every text
// fragment's item is the text of its element, and every piece of an inline
// box is the box's own, however lines break through the boxes (words carried
// across their edges, words broken anywhere).
TEST(InlineLayout, FragmentsNameTheItemsTheyCameFrom) {
  // The element each word's text lies in (by the word's letter) and the elements around it.
  const std::map<char, std::vector<std::string>> inside = {
      {'a', {"d"}}, {'b', {"d", "r"}}, {'c', {"d", "r", "g"}}, {'e', {"d", "r", "g"}},
      {'f', {"d", "r"}}, {'h', {"d"}}, {'k', {"d", "k"}}, {'m', {"d", "k", "m"}}};
  const char* markup =
      "<div id=d>aa <span id=r>bb <span id=g>cc ee</span> ff</span> hh<a id=k href=x>kk<b id=m>mm</b></a>"
      " aa</div>";
  for (const char* width : {"20px", "36px", "50px", "75px", "400px"}) {
    for (const char* breaks : {"", "word-break: break-all;"}) {
      std::string sheet = std::string(kReset) + "#d { font-size: 10px; width: " + width + "; " + breaks +
                          "} span, a, b { padding: 0 2px; }";
      LOAD_OR_SKIP(page, markup, sheet);
      const auto& il = lines_of(*page, "d");
      auto style_of = [&](const std::string& id) { return page->styles.styles[page->id(id)].get(); };
      size_t boxes = 0;
      for (const auto& line : il.lines) {
        for (const auto& f : line.fragments) {
          if (const auto* t = std::get_if<layout::TextFragment>(&f)) {
            EXPECT_EQ(t->node, il.item(*t).node) << width << breaks;
            size_t letter = t->text().find_first_not_of(' ');
            if (letter == std::string_view::npos) continue;
            ASSERT_TRUE(inside.contains(t->text()[letter])) << t->text();
            const std::string& own = inside.at(t->text()[letter]).back();
            EXPECT_EQ(&il.style(*t), style_of(own)) << width << breaks << " '" << t->text() << "'";
            EXPECT_EQ(il.item(*t).link, own == "k" || own == "m" ? std::optional(page->id("k")) : std::nullopt);
          } else if (const auto* b = std::get_if<layout::InlineBoxFragment>(&f)) {
            ++boxes;
            // The piece covers text of its box's element or of an element
            // inside it, unless it holds only the start edge of a box whose
            // text went on to the next line.
            if (b->width <= 2.01f) continue;
            bool covers = std::any_of(line.fragments.begin(), line.fragments.end(), [&](const auto& g) {
              const auto* t = std::get_if<layout::TextFragment>(&g);
              size_t letter = t ? t->text().find_first_not_of(' ') : std::string_view::npos;
              if (letter == std::string_view::npos || t->x < b->x - 0.01f || t->x > b->x + b->width) return false;
              const auto& around = inside.at(t->text()[letter]);
              return std::any_of(around.begin(), around.end(),
                                 [&](const std::string& id) { return style_of(id) == &il.style(*b); });
            });
            EXPECT_TRUE(covers) << width << breaks;
          }
        }
      }
      EXPECT_GE(boxes, 4u) << width << breaks;
    }
  }
}

TEST(InlineLayout, SplitInlineBoxGetsOneFragmentPerLine) {
  LOAD_OR_SKIP(page, "<div id=d><span>aaaa bbbb cccc</span></div>",
               std::string(kReset) + "#d { width: 60px; } span { border: 1px solid; }");
  const auto& il = lines_of(*page, "d");
  ASSERT_GE(il.lines.size(), 2u);
  std::vector<std::pair<int, int>> flags;
  for (const auto& line : il.lines) {
    for (const auto& f : line.fragments) {
      if (const auto* b = std::get_if<layout::InlineBoxFragment>(&f)) flags.emplace_back(b->starts_here, b->ends_here);
    }
  }
  ASSERT_EQ(flags.size(), il.lines.size());
  EXPECT_EQ(flags.front(), std::make_pair(1, 0));
  EXPECT_EQ(flags.back(), std::make_pair(0, 1));
}

// A forced break inside a box ends the line with a piece of the box on it,
// as tall as the box needs; the box goes on at the start of the next line.
TEST(InlineLayout, ForcedBreakInsideABoxEndsItsLine) {
  struct Case {
    const char* markup;
    bool on_first;  // the first line holds a piece of the box, as tall as its 40 px strut
  } cases[] = {
      {"aaaa <span id=s><br>cccc</span>", true},
      {"aaaa <br><span id=s>cccc</span>", false},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, std::string("<div id=d>") + c.markup + "</div>",
                 std::string(kReset) + "#d { width: 100px; font: 16px/normal monospace; } #s { font-size: 40px; }");
    const auto& il = lines_of(*page, "d");
    ASSERT_EQ(il.lines.size(), 2u) << c.markup;
    size_t pieces[2] = {0, 0};
    for (size_t i = 0; i < 2; ++i) {
      for (const auto& f : il.lines[i].fragments) {
        const auto* b = std::get_if<layout::InlineBoxFragment>(&f);
        if (!b) continue;
        ++pieces[i];
        if (i == 0) continue;
        EXPECT_FLOAT_EQ(il.rect(*b).x, 0) << c.markup;
        EXPECT_GT(il.rect(*b).w, 40) << c.markup;  // the width of "cccc" at 40 px
      }
    }
    EXPECT_EQ(pieces[0], c.on_first ? 1u : 0u) << c.markup;
    EXPECT_EQ(pieces[1], 1u) << c.markup;
    EXPECT_EQ(il.lines[0].height > 30, c.on_first) << c.markup;
  }
}

// Seeded lines through many nested and side-by-side inline boxes (padded,
// bordered, in other font sizes, moved up), inline blocks and words carried
// across box edges: each line holds its boxes' pieces before its text and
// atomic fragments, and the pieces of the boxes that end on the line in the
// order they end there, the last first, so that a box's background is
// painted under the boxes inside it and before those after it.
TEST(InlineLayout, BoxPiecesComeFirstTheLastToEndFirst) {
  const char* classes[] = {"p", "b", "f", "s", "p b", "f p"};
  const char* spaces[] = {"normal", "nowrap", "pre-wrap", "normal"};
  std::mt19937 rng(77);
  size_t closed_pairs = 0;
  for (int round = 0; round < 40; ++round) {
    std::string body;
    int depth = 0;
    int n = 40 + int(rng() % 300);
    for (int i = 0; i < n; ++i) {
      int what = int(rng() % 10);
      if (what < 3 && depth < 5) {
        body += std::string("<span class='") + classes[rng() % std::size(classes)] + "'>";
        ++depth;
      } else if (what < 5 && depth > 0) {
        body += "</span>";
        --depth;
      } else if (what == 5) {
        body += "<i class=ib></i>";
      } else {
        for (int k = 1 + int(rng() % 6); k > 0; --k) body += char('a' + rng() % 26);
        if (rng() % 2) body += ' ';
      }
    }
    while (depth-- > 0) body += "</span>";
    std::string sheet = std::string(kReset) + "#d { font-size: 12px; width: " + std::to_string(30 + rng() % 250) +
                        "px; white-space: " + spaces[rng() % std::size(spaces)] +
                        "; } .p { padding: 0 3px; background: #eee } .b { border: 2px solid } .f { font-size: 17px }"
                        " .s { vertical-align: super } .ib { display: inline-block; width: 7px; height: 5px }";
    LOAD_OR_SKIP(page, "<div id=d>" + body + "</div>", sheet);
    const auto& il = lines_of(*page, "d");
    const auto& items = page->at("d").inline_layout->items;
    // Where each box's InlineEnd lies among the items.
    std::vector<size_t> end_of(items.size(), 0), open;
    for (size_t i = 0; i < items.size(); ++i) {
      if (std::holds_alternative<layout::InlineStart>(items[i])) open.push_back(i);
      if (std::holds_alternative<layout::InlineEnd>(items[i]) && !open.empty()) {
        end_of[open.back()] = i;
        open.pop_back();
      }
    }
    for (size_t l = 0; l < il.lines.size(); ++l) {
      bool content = false;
      size_t last_end = items.size();
      for (const auto& f : il.lines[l].fragments) {
        const auto* b = std::get_if<layout::InlineBoxFragment>(&f);
        if (!b) {
          content = true;
          continue;
        }
        EXPECT_FALSE(content) << body << " line " << l;
        if (!b->ends_here) continue;
        EXPECT_LT(end_of[b->item_index], last_end) << body << " line " << l;
        if (last_end < items.size()) ++closed_pairs;
        last_end = end_of[b->item_index];
      }
    }
  }
  EXPECT_GT(closed_pairs, 100u);
}

TEST(InlineLayout, SubAndSuperShiftTheBaseline) {
  LOAD_OR_SKIP(page, "<div id=d>x<sub>a</sub><sup>b</sup></div>", std::string(kReset) + "#d { font-size: 20px; }");
  const auto& il = lines_of(*page, "d");
  const auto& line = il.lines.at(0);
  std::vector<float> shifts;
  for (const auto& f : line.fragments) {
    if (const auto* t = std::get_if<layout::TextFragment>(&f)) shifts.push_back(il.baseline_y(*t) - il.baseline(line));
  }
  ASSERT_EQ(shifts.size(), 3u);
  EXPECT_FLOAT_EQ(shifts[0], 0);
  // In whole 64ths of a pixel, as Chromium shifts them.
  EXPECT_FLOAT_EQ(shifts[1], 20.0f / 5 + 1);
  EXPECT_FLOAT_EQ(shifts[2], -490.0f / 64);
}

TEST(InlineLayout, AtomicInlineBlocks) {
  LOAD_OR_SKIP(page, "<div id=d>x<span id=ib>inner</span><span id=t></span></div>",
               std::string(kReset) + "#ib { display: inline-block; padding: 3px; } "
                                     "#t { display: inline-block; width: 20px; height: 50px; vertical-align: top; }");
  const auto& il = lines_of(*page, "d");
  const auto& line = il.lines.at(0);
  const auto& ib = page->at("ib");
  EXPECT_NEAR(ib.rect.w, std::ceil(advance(*page, "ib", "inner") * 64) / 64 + 6, 0.01);  // shrink-to-fit, in 64ths
  // Baseline alignment: the inline-block's first line sits on the line's baseline.
  ASSERT_TRUE(ib.first_baseline());
  EXPECT_NEAR(*ib.first_baseline(), il.baseline(line), 0.01);
  const auto& t = page->at("t");
  EXPECT_FLOAT_EQ(t.rect.y, il.top(line));
  EXPECT_GE(line.height, 50);
}

// Boxes aligned to the line's top or bottom are placed once the rest of
// the line has made it as tall as it is, and make it taller only by what
// they are taller than that: beside a 20px box on the baseline of a line
// of height 0 (a typeset formula's pieces), a 20px box aligned to the top
// adds nothing. Each case: the boxes on the line, the line's height, and
// the top of #e from the line's top.
TEST(InlineLayout, TopAndBottomAlignedBoxesFitTheLine) {
  struct Case {
    const char* boxes;
    float height, e_top;
  } cases[] = {
      {"<i id=e class='t h20'></i><i class=h20></i>", 20, 0},
      {"<i id=e class='t h30'></i><i class=h20></i>", 30, 0},
      {"<i id=e class='b h30'></i><i class=h20></i>", 30, 0},
      {"<i id=e class='b h20'></i><i class=h30></i>", 30, 10},
      {"<i class='b h40'></i><i id=e class='t h50'></i><i class=h30></i>", 50, 0},
      {"<i id=e class='t h10'></i><i class='b h40'></i><i class=h30></i>", 40, 0},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, std::string("<div id=d>") + c.boxes + "</div>",
                 std::string(kReset) + "#d { line-height: 0; } i { display: inline-block; width: 10px; } "
                                       ".t { vertical-align: top; } .b { vertical-align: bottom; } "
                                       ".h10 { height: 10px; } .h20 { height: 20px; } .h30 { height: 30px; } "
                                       ".h40 { height: 40px; } .h50 { height: 50px; }");
    const auto& il = lines_of(*page, "d");
    ASSERT_EQ(il.lines.size(), 1u) << c.boxes;
    EXPECT_NEAR(il.lines[0].height, c.height, 0.01) << c.boxes;
    EXPECT_NEAR(page->at("e").rect.y - il.top(il.lines[0]), c.e_top, 0.01) << c.boxes;
  }
}

// An atomic box aligns to the inline box it is in, moved off the baseline
// as that box is: on its baseline, its text's top or bottom, half its
// x-height above it (its middle), raised by a super of its font size. One
// aligned to the line's top moves with the box too, as in Chromium.
TEST(InlineLayout, AtomicBoxesAlignToTheInlineBoxAroundThem) {
  LOAD_OR_SKIP(page,
               "<div id=d>x<span id=p>y<i id=base></i><i id=tt></i><i id=tb></i><i id=mid></i><i id=sup></i>"
               "<i id=top></i></span></div>",
               std::string(kReset) + "#d { font: 20px/40px 'DejaVu Sans'; } #p { font-size: 10px; vertical-align: 6px; } "
                                     "i { display: inline-block; width: 4px; height: 4px; } "
                                     "#tt { vertical-align: text-top; } #tb { vertical-align: text-bottom; } "
                                     "#mid { vertical-align: middle; } #sup { vertical-align: super; } "
                                     "#top { vertical-align: top; }");
  const auto& il = lines_of(*page, "d");
  ASSERT_EQ(il.lines.size(), 1u);
  const layout::TextFragment* y = nullptr;
  for (const auto& f : il.lines[0].fragments) {
    const auto* t = std::get_if<layout::TextFragment>(&f);
    if (t && t->text() == "y") y = t;
  }
  ASSERT_NE(y, nullptr);
  const float baseline = il.baseline_y(*y);
  EXPECT_NEAR(baseline, il.baseline(il.lines[0]) - 6, 0.01);
  const auto& s = il.style(*y);
  // DejaVu Sans gives no x-height: the outline of "x" at 10 px takes 6 whole
  // pixels, which Chromium centres the box on.
  const float x_height = page->text->font_unit_fractions(page->text->face_for_style(layout::font_style_of(s))).at(10)[0];
  EXPECT_NEAR(page->at("base").rect.y + 4, baseline, 0.01);
  EXPECT_NEAR(page->at("tt").rect.y, baseline - y->ascent, 0.01);
  EXPECT_NEAR(page->at("tb").rect.y + 4, baseline + y->descent, 0.01);
  EXPECT_NEAR(page->at("mid").rect.y + 2, baseline - x_height / 2, 1.0 / 64);
  EXPECT_NEAR(page->at("sup").rect.y + 4, baseline - std::trunc((10.0f / 3 + 1) * 64) / 64, 0.01);
  EXPECT_NEAR(page->at("top").rect.y, il.top(il.lines[0]) - 6, 0.01);
}

// Inline boxes aligned to the top or bottom stand at the top or bottom of
// the line (or of the nearest such box around them), which grows as they
// need, bottom ones first; middle, text-top and text-bottom align a box by
// all it holds, atomic boxes too. Figures from Chromium.
TEST(InlineLayout, InlineBoxesAlignByWhatTheyHold) {
  struct Case {
    const char* content;
    float height;
    std::vector<float> tops;  // of #e0, #e1, ... from the line's top
  } cases[] = {
      {"x<span id=e0 style='vertical-align: top; font-size: 40px'>T</span>", 20, {-13}},
      {"x<span id=e0 style='vertical-align: bottom; font-size: 40px'>B</span>", 20, {-13}},
      {"x<span id=e0 style='font-size: 30px'>big<span id=e1 style='vertical-align: top'>t</span></span>", 25, {-8, -8}},
      {"x<span id=e0 style='vertical-align: super'><img id=e1 class=top></span>", 30, {0, -6.328125f}},
      {"x<span id=e0 style='vertical-align: middle'><img id=e1></span>", 55, {35, 0}},
      {"x<span id=e0 style='vertical-align: text-top'><img id=e1></span>", 55, {35, 0}},
      {"x<span id=e0 style='vertical-align: text-bottom'><img id=e1></span>", 56, {35, 0}},
      {"x<span id=e0 style='vertical-align: bottom; line-height: 60px'>b</span>"
       "<span id=e1 style='vertical-align: top'>a<img id=e2 style='vertical-align: bottom'></span>",
       60, {20, 30, 0}},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, std::string("<div id=d>") + c.content + "</div>",
                 std::string(kReset) + "#d { font: 16px/20px 'DejaVu Sans'; } img { width: 5px; height: 50px; } "
                                       ".top { vertical-align: top; height: 30px; }");
    const auto& il = lines_of(*page, "d");
    ASSERT_EQ(il.lines.size(), 1u) << c.content;
    EXPECT_NEAR(il.lines[0].height, c.height, 0.02) << c.content;
    for (size_t i = 0; i < c.tops.size(); ++i) {
      const std::string id = "e" + std::to_string(i);
      std::optional<float> top;
      if (const layout::LayoutBox* b = page->box(id)) top = b->rect.y;
      for (const auto& f : il.lines[0].fragments) {
        const auto* b = std::get_if<layout::InlineBoxFragment>(&f);
        if (b && il.node(*b) == page->id(id)) top = il.rect(*b).y;
      }
      ASSERT_TRUE(top) << c.content << " " << id;
      EXPECT_NEAR(*top - il.top(il.lines[0]), c.tops[i], 0.02) << c.content << " " << id;
    }
  }
}

// A text field and a drop-down stand on the baseline of the text they
// show, centred in their content boxes (figures from Chromium).
TEST(InlineLayout, ControlsStandOnTheirTextsBaseline) {
  struct Case {
    const char* line_height;
    float height, input_top, select_top;
  } cases[] = {{"20px", 21, 0, 1}, {"40px", 40, 10, 11}};
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, "<div id=d>x<input id=i><select id=s><option>o</select></div>",
                 std::string(kReset) + "#d { font: 16px/" + c.line_height + " 'DejaVu Sans'; }");
    const auto& il = lines_of(*page, "d");
    ASSERT_EQ(il.lines.size(), 1u);
    EXPECT_NEAR(il.lines[0].height, c.height, 0.01) << c.line_height;
    EXPECT_NEAR(page->at("i").rect.y - il.top(il.lines[0]), c.input_top, 0.01) << c.line_height;
    EXPECT_NEAR(page->at("s").rect.y - il.top(il.lines[0]), c.select_top, 0.01) << c.line_height;
  }
}

// A line may break before an atomic box; when the box does not fit, it
// moves to the next line with the start edges of the inline boxes that
// open right before it, and the end edges and space before those stay.
TEST(InlineLayout, AnAtomicBoxWrapsWithTheStartEdgesBeforeIt) {
  struct Case {
    const char* content;
    float x;  // #e's on the second line
  } cases[] = {
      {"aaa<span style='padding-left: 5px'><i id=e></i></span>", 5},
      {"aaa<b style='padding-right: 3px'>bb </b><span style='border-left: 2px solid'><i id=e></i></span>", 2},
      {"aaa <span style='margin-left: 4px'><i id=e></i></span>", 4},
  };
  LOAD_OR_SKIP(probe, "<div id=d>x</div>", std::string(kReset) + "#d { font: 16px 'DejaVu Sans'; }");
  const float width = advance(*probe, "d", "aaabb") + 8;
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, std::string("<div id=d>") + c.content + "</div>",
                 std::string(kReset) + "#d { font: 16px 'DejaVu Sans'; width: " + std::to_string(width) +
                     "px; } i { display: inline-block; width: 30px; height: 5px; }");
    const auto& il = lines_of(*page, "d");
    ASSERT_EQ(il.lines.size(), 2u) << c.content;
    EXPECT_NEAR(page->at("e").rect.x, c.x, 0.01) << c.content;
    EXPECT_GE(page->at("e").rect.y, il.top(il.lines[1])) << c.content;
  }
}

// An inline-block sits on the baseline of its last line, whether its lines
// are its own or its last child's; inline-flex and inline-table boxes on
// their first; an inline-block that clips its overflow on its bottom margin
// edge, where flex, grid and table boxes keep their content's baseline.
TEST(InlineLayout, AtomicBoxesSitOnTheirLastOrFirstBaseline) {
  struct Case {
    const char* box;
    bool last;  // else the first line's baseline, or the bottom when neither
    bool bottom;
  } cases[] = {
      {"<span id=b class=ib>one<br>two<br>three</span>", true, false},
      {"<span id=b class=ib><div>one</div><div>two</div><div></div></span>", true, false},
      {"<button id=b>one<br>two</button>", true, false},
      {"<span id=b style='display: inline-flex; flex-direction: column'><i>one</i><i>two</i></span>", false, false},
      {"<span id=b style='display: inline-table'><span style='display: table-row'>one</span>"
       "<span style='display: table-row'>two</span></span>",
       false, false},
      {"<span id=b class=ib style='overflow: hidden'>one<br>two</span>", false, true},
      {"<span id=b style='display: inline-flex; flex-direction: column; overflow-x: auto'><i>one</i><i>two</i></span>",
       false, false},
      {"<span id=b style='display: inline-grid; overflow: hidden'><i>one</i><i>two</i></span>", false, false},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, std::string("<div id=d>x") + c.box + "</div>",
                 std::string(kReset) + ".ib { display: inline-block; } i { font-style: normal; }");
    const auto& il = lines_of(*page, "d");
    ASSERT_EQ(il.lines.size(), 1u) << c.box;
    const auto& b = page->at("b");
    std::optional<float> want = c.bottom ? std::optional(b.rect.y + b.rect.h)
                                         : c.last ? b.last_baseline() : b.first_baseline();
    ASSERT_TRUE(want) << c.box;
    EXPECT_NEAR(il.baseline(il.lines[0]), *want, 0.01) << c.box;
    // The box has lines below its first (a table's rows give it no last baseline).
    if (!c.bottom) EXPECT_GT(b.last_baseline().value_or(b.rect.y + b.rect.h), *b.first_baseline() + 1) << c.box;
  }
}

// A button with nothing in it stands on the bottom of its content box, as
// in other browsers, where an empty inline-block stands on its bottom edge.
TEST(InlineLayout, EmptyButtonsSitOnTheBottomOfTheirContent) {
  for (const char* display : {"inline-block", "inline-flex"}) {
    std::string box = std::string("padding: 10px 4px 2px; border: 3px solid; width: 16px; height: 16px; display: ") +
                      display;
    LOAD_OR_SKIP(page, "<div id=d>x<button id=b style='" + box + "'></button><span id=s style='" + box + "'></span></div>",
                 std::string(kReset));
    const auto& il = lines_of(*page, "d");
    ASSERT_EQ(il.lines.size(), 1u);
    const auto& b = page->at("b");
    const auto& sp = page->at("s");
    EXPECT_NEAR(il.baseline(il.lines[0]), b.rect.y + b.rect.h - 5, 0.01) << display;
    EXPECT_NEAR(sp.rect.y + sp.rect.h, il.baseline(il.lines[0]), 0.01) << display;
  }
}

TEST(InlineLayout, OutsideMarkerBesideTheFirstLine) {
  LOAD_OR_SKIP(page, "<ul><li id=k>item</li></ul>", std::string(kReset) + "ul { margin: 0; padding-left: 40px; }");
  const auto& k = page->at("k");
  ASSERT_TRUE(k.marker);
  // Two thirds of the 14 px ascent and 7 px before the content.
  EXPECT_NEAR(k.marker->x, 40 - 9 - 7, 0.01);
  EXPECT_FLOAT_EQ(k.marker->y, k.placed_lines().baseline(k.inline_layout->lines.at(0)));
}

TEST(InlineLayout, SpaceBetweenAtomicBoxesIsKept) {
  LOAD_OR_SKIP(page, "<div id=d><span id=a></span> <span id=b></span><span id=c></span></div>",
               std::string(kReset) + "span { display: inline-block; width: 30px; height: 10px; }");
  float space = advance(*page, "d", " ");
  ASSERT_GT(space, 0);
  EXPECT_NEAR(page->at("b").rect.x, 30 + space, 0.01);
  EXPECT_NEAR(page->at("c").rect.x, 60 + space, 0.01);  // no space written, none added
}

TEST(InlineLayout, SubSuperAndLengthsMoveAtomicBoxes) {
  LOAD_OR_SKIP(base, "<div id=d>x<span id=k></span></div>",
               std::string(kReset) + "#d { font-size: 30px; } span { display: inline-block; width: 10px; height: 10px; }");
  float y = base->at("k").rect.y;
  const std::pair<const char*, float> cases[] = {{"sub", 30.0f / 5 + 1}, {"super", -(30.0f / 3 + 1)},
                                                 {"4px", -4}, {"-3px", 3}};
  for (const auto& [value, down] : cases) {
    LOAD_OR_SKIP(page, "<div id=d>x<span id=k></span></div>",
                 std::string(kReset) + "#d { font-size: 30px; } span { display: inline-block; width: 10px; "
                                       "height: 10px; vertical-align: " + value + "; }");
    const auto& il = lines_of(*page, "d");
    const auto& before = lines_of(*base, "d");
    // The box moves against the text's baseline, which stays put.
    EXPECT_NEAR(page->at("k").rect.y - il.baseline(il.lines.at(0)), y - before.baseline(before.lines.at(0)) + down, 0.01)
        << value;
  }
}

TEST(InlineLayout, AtomicBoxesKeepTheirRelativeOffset) {
  const std::string boxes = "<div id=d>x<img id=i width=20 height=20><span id=k></span></div>";
  const std::string style = std::string(kReset) + "span { display: inline-block; width: 10px; height: 10px; } ";
  LOAD_OR_SKIP(base, boxes, style);
  const std::pair<const char*, std::pair<float, float>> cases[] = {
      {"left: 7px; top: 5px;", {7, 5}}, {"right: 4px; bottom: 3px;", {-4, -3}}, {"left: 10%;", {80, 0}}};
  for (const auto& [insets, moved] : cases) {
    LOAD_OR_SKIP(page, boxes, style + "img, span { position: relative; " + insets + " }");
    for (const char* id : {"i", "k"}) {
      EXPECT_NEAR(page->at(id).rect.x, base->at(id).rect.x + moved.first, 0.01) << insets << id;
      EXPECT_NEAR(page->at(id).rect.y, base->at(id).rect.y + moved.second, 0.01) << insets << id;
    }
    // The line itself is laid out as if the boxes had not moved.
    const auto& il = lines_of(*page, "d");
    const auto& before = lines_of(*base, "d");
    EXPECT_NEAR(il.baseline(il.lines.at(0)), before.baseline(before.lines.at(0)), 0.01);
  }
}

// Atomic inline boxes resolve percentage heights against a block of definite
// height, and treat them as auto in a block whose height is auto.
TEST(InlineLayout, AtomicBoxesResolvePercentageHeightsInAFixedHeightBlock) {
  const std::string boxes = "<div id=d><img id=i width=20 height=20><span id=k>x</span></div>";
  const std::string style = std::string(kReset) + "img, span { height: 50%; } span { display: inline-block; } ";
  LOAD_OR_SKIP(fixed, boxes, style + "#d { height: 120px; }");
  EXPECT_NEAR(fixed->at("i").rect.h, 60, 0.01);
  EXPECT_NEAR(fixed->at("k").rect.h, 60, 0.01);
  LOAD_OR_SKIP(automatic, boxes, style);
  EXPECT_LT(automatic->at("k").rect.h, 30);
}

// The right edge of the widest line and the left edge of each line.
float widest_line(const layout::PlacedLines& il) {
  float w = 0;
  for (const auto& line : il.lines) w = std::max(w, il.content_right(line));
  return w;
}

std::vector<float> line_lefts(const layout::PlacedLines& il) {
  std::vector<float> out;
  for (const auto& line : il.lines) out.push_back(il.x(std::get<layout::TextFragment>(fragment_at(line, 0))));
  return out;
}

TEST(TextWrapBalance, TwoLinesOfNearEqualWidth) {
  // A heading whose last line would hold one word only.
  LOAD_OR_SKIP(probe, "<h1 id=d>x</h1>", kReset);
  float w = advance(*probe, "d", "aaa bbb ccc") + 2;
  std::string sheet = std::string(kReset) + "h1 { margin: 0; width: " + std::to_string(w) + "px; }";
  LOAD_OR_SKIP(plain, "<h1 id=d>aaa bbb ccc ddd</h1>", sheet);
  EXPECT_EQ(line_texts(lines_of(*plain, "d")), (std::vector<std::string>{"aaa bbb ccc ", "ddd"}));
  LOAD_OR_SKIP(page, "<h1 id=d>aaa bbb ccc ddd</h1>", sheet + " h1 { text-wrap: balance; }");
  const auto& il = lines_of(*page, "d");
  EXPECT_EQ(line_texts(il), (std::vector<std::string>{"aaa bbb ", "ccc ddd"}));
  EXPECT_NEAR(il.content_right(il.lines[0]), advance(*page, "d", "aaa bbb"), 0.01);
  EXPECT_NEAR(il.content_right(il.lines[1]), advance(*page, "d", "ccc ddd"), 0.01);
  // The box keeps its width and its two lines' height.
  EXPECT_FLOAT_EQ(page->at("d").rect.w, plain->at("d").rect.w);
  EXPECT_FLOAT_EQ(page->at("d").rect.h, plain->at("d").rect.h);
}

TEST(TextWrapBalance, NeverAddsLinesAndNeverWidens) {
  const char* text = "one two three four five six seven eight nine ten eleven twelve";
  for (int width = 30; width <= 600; width += 41) {
    std::string sheet = std::string(kReset) + "#d { width: " + std::to_string(width) + "px; }";
    LOAD_OR_SKIP(plain, std::string("<div id=d>") + text + "</div>", sheet);
    LOAD_OR_SKIP(page, std::string("<div id=d>") + text + "</div>", sheet + " #d { text-wrap: balance; }");
    const auto& before = lines_of(*plain, "d");
    const auto& after = lines_of(*page, "d");
    ASSERT_EQ(after.lines.size(), before.lines.size()) << width;
    EXPECT_LE(widest_line(after), widest_line(before) + 0.01f) << width;
    size_t n = before.lines.size();
    if (n >= 2 && n <= 6) {
      // The narrowest width that keeps n lines, found within 1 px: one px less
      // than the widest balanced line already needs another line.
      std::string narrower = std::string(kReset) + "#d { width: " + std::to_string(widest_line(after) - 1) + "px; }";
      LOAD_OR_SKIP(check, std::string("<div id=d>") + text + "</div>", narrower);
      EXPECT_GT(lines_of(*check, "d").lines.size(), n) << width;
    } else {
      EXPECT_EQ(line_texts(after), line_texts(before)) << width;
    }
  }
}

TEST(TextWrapBalance, AlignmentShiftsTheNarrowedLines) {
  LOAD_OR_SKIP(probe, "<div id=d>x</div>", kReset);
  float w = advance(*probe, "d", "aaa bbb ccc") + 2;
  for (const char* align : {"left", "center", "right"}) {
    std::string sheet = std::string(kReset) + "#d { width: " + std::to_string(w) + "px; text-wrap: balance; " +
                        "text-align: " + align + "; }";
    LOAD_OR_SKIP(page, "<div id=d>aaa bbb ccc ddd</div>", sheet);
    const auto& il = lines_of(*page, "d");
    ASSERT_EQ(il.lines.size(), 2u) << align;
    float line_w = advance(*page, "d", "aaa bbb");
    float share = std::string_view(align) == "left" ? 0 : std::string_view(align) == "center" ? 0.5f : 1;
    // The lines sit where the alignment puts them in the full width.
    EXPECT_NEAR(line_lefts(il)[0], (w - line_w) * share, 0.6) << align;
  }
}

TEST(TextWrapBalance, LeftAloneBesideFloatsAndOutsideTwoToSixLines) {
  LOAD_OR_SKIP(probe, "<div id=d>x</div>", kReset);
  float w = advance(*probe, "d", "aaa bbb ccc") + 2;
  std::string sheet = std::string(kReset) + "#d { width: " + std::to_string(w) + "px; text-wrap: balance; }";
  // Beside a float the greedy lines stay.
  LOAD_OR_SKIP(floated, "<div id=f></div><div id=d>aaa bbb ccc ddd</div>",
               sheet + " #f { float: left; width: 1px; height: 1px; }");
  EXPECT_EQ(line_texts(lines_of(*floated, "d")).back(), "ddd");
  // One line, and seven lines of one word each.
  LOAD_OR_SKIP(one, "<div id=d>aaa bbb</div>", sheet);
  EXPECT_EQ(lines_of(*one, "d").lines.size(), 1u);
  float narrow = advance(*probe, "d", "aaa") + 1;
  std::string seven = std::string(kReset) + "#d { width: " + std::to_string(narrow) + "px; text-wrap: balance; }";
  LOAD_OR_SKIP(page, "<div id=d>aaa bbb ccc ddd eee fff ggg</div>", seven);
  EXPECT_EQ(line_texts(lines_of(*page, "d")).front(), "aaa ");
  EXPECT_EQ(lines_of(*page, "d").lines.size(), 7u);
}

}  // namespace

namespace {

// ex, ch and ic measure the face the element's text is set in (the widths
// Chromium gives, to its 1/64 px): the x-height of the OS/2 table, the
// advance of "0", of U+6C34 where the face has it, else an em.
TEST(InlineLayout, FontUnitsMeasureTheElementsFace) {
  struct Case {
    const char* font;
    const char* width;
    float want;
  } cases[] = {
      {"16px 'Liberation Sans'", "100ex", 845.3125f},
      {"16px 'Liberation Sans'", "100ch", 889.84375f},
      {"13px 'Liberation Mono'", "100ch", 780.125f},
      {"16px 'DejaVu Sans Mono'", "10ch", 96.328125f},
      {"16px 'Noto Sans CJK SC'", "10ic", 160},
      {"16px 'Liberation Sans'", "10ic", 160},
      {"16px 'Liberation Sans'", "calc(50ch - 10ex)", 360.390625f},
      // "0" is measured at the size in whole 64ths (15.1875 for 15.2).
      {"15.2px 'Liberation Sans'", "100ch", 844.65625f},
      {"13.072px 'Noto Sans'", "100ch", 747.171875f},
  };
  for (const Case& c : cases) {
    std::string sheet = std::string(kReset) + "#d { font: " + c.font + "; width: " + c.width + " }";
    LOAD_OR_SKIP(page, "<div id=d></div>", sheet);
    EXPECT_NEAR(page->at("d").rect.w, c.want, 1.0f / 64) << c.font << " " << c.width;
  }
}

// A monospace box 20ch wide holds a line of 20 characters.
TEST(InlineLayout, ChWideBoxHoldsThatManyMonospaceCharacters) {
  for (const char* family : {"'DejaVu Sans Mono'", "'Liberation Mono'", "'Noto Sans Mono'"}) {
    std::string sheet = std::string(kReset) + "#d { font: 15px " + family + "; width: 20ch }";
    LOAD_OR_SKIP(page, "<div id=d>0123456789 abcdefghi jklmnopqrs</div>", sheet);
    EXPECT_EQ(line_texts(lines_of(*page, "d")), (std::vector<std::string>{"0123456789 abcdefghi ", "jklmnopqrs"}))
        << family;
  }
}

}  // namespace

// text-overflow: ellipsis after an inline-block: in monospace glyphs c wide
// and an ellipsis e wide, a box 4c + e + c/2 wide keeps "aa" and a box 2c
// wide (margin box) after it, and the ellipsis then follows that box's
// margin edge; a box the cut runs through is hidden and the ellipsis
// follows the last glyph. Mirrored in a right-to-left box.
TEST(InlineLayout, EllipsisFollowsTheLastAtomicBoxKept) {
  std::string sheet = std::string(kReset) + "#d { font: 20px monospace; white-space: nowrap; }";
  LOAD_OR_SKIP(probe, "<div id=d>aaaaaaaaaa</div>", sheet);
  const layout::LayoutBox& lines = probe->at("d");
  ASSERT_TRUE(lines.inline_layout);
  const auto& t = std::get<layout::TextFragment>(lines.inline_layout->lines.at(0).fragments[0]);
  float c = t.width / 10;
  float e = probe->text->measure(lines.placed_lines().item(t).face, 20, "\u2026");
  std::string cut = sheet + "#d { width: " + std::to_string(4 * c + e + c / 2) +
                    "px; overflow: hidden; text-overflow: ellipsis; } #ib { display: inline-block; height: 10px; }";
  struct Case {
    float width, margin_right;  // in glyph widths
    float ellipsis_x;           // from the left edge, in glyph widths
    bool box_hidden;
  } cases[] = {{2, 0, 4, false}, {1.5f, 0.5f, 4, false}, {3, 0, 2, true}};
  for (const Case& k : cases) {
    LOAD_OR_SKIP(page, "<div id=d>aa<span id=ib></span>bbbbbbbbbb</div>",
                 cut + "#ib { width: " + std::to_string(k.width * c) + "px; margin-right: " +
                     std::to_string(k.margin_right * c) + "px; }");
    const layout::LayoutBox& d = page->at("d");
    layout::PlacedLines il = d.placed_lines();
    ASSERT_EQ(il.lines.size(), 1u) << k.width;
    EXPECT_NEAR(il.ellipsis_x(il.lines[0]) - d.rect.x, k.ellipsis_x * c, 0.01) << k.width;
    EXPECT_EQ(page->at("ib").past_cut, k.box_hidden) << k.width;
  }
  // The same line in a right-to-left box (its letters kept right to left by
  // an override): too wide, it spills out to the left, the cut runs from the
  // left edge plus the ellipsis, and the ellipsis stands left of the last box
  // or glyph kept: a mirror of the line above, e before where that one's
  // ellipsis starts counted from the right edge.
  const float w = 4 * c + e + c / 2;
  cut = sheet + "#d { width: " + std::to_string(w) +
        "px; overflow: hidden; direction: rtl; unicode-bidi: bidi-override; } #ib { display: inline-block; height: 10px; }";
  const Case rtl_cases[] = {{2, 0, 0.5f, false}, {1.5f, 0.5f, 0.5f, false}, {3, 0, 2.5f, true}};
  for (bool ellipsis : {false, true}) {
    for (const Case& k : rtl_cases) {
      LOAD_OR_SKIP(page, "<div id=d>aa<span id=ib></span>bbbbbbbbbb</div>",
                   cut + (ellipsis ? "#d { text-overflow: ellipsis }" : "") + "#ib { width: " +
                       std::to_string(k.width * c) + "px; margin-right: " + std::to_string(k.margin_right * c) +
                       "px; }");
      const layout::LayoutBox& d = page->at("d");
      layout::PlacedLines il = d.placed_lines();
      ASSERT_EQ(il.lines.size(), 1u) << k.width;
      // The first letter stands at the right edge; the line runs off the left.
      float right = -INFINITY, left = INFINITY;
      for (const auto& f : il.lines[0].fragments) {
        if (const auto* text = std::get_if<layout::TextFragment>(&f)) {
          right = std::max(right, il.x(*text) + text->width);
          left = std::min(left, il.x(*text));
        }
      }
      EXPECT_NEAR(right, d.rect.x + w, 0.01) << k.width;
      EXPECT_LT(left, d.rect.x) << k.width;
      if (!ellipsis) {
        EXPECT_EQ(il.cut_left(il.lines[0]), -INFINITY);
        EXPECT_FALSE(page->at("ib").past_cut);
        continue;
      }
      EXPECT_NEAR(il.cut_left(il.lines[0]) - d.rect.x, e, 0.01) << k.width;
      EXPECT_EQ(il.cut(il.lines[0]), INFINITY);
      EXPECT_NEAR(il.ellipsis_x(il.lines[0]) - d.rect.x, k.ellipsis_x * c, 0.01) << k.width;
      EXPECT_EQ(page->at("ib").past_cut, k.box_hidden) << k.width;
    }
  }
}

// An inline element without edges or a font of its own that holds an atomic
// box still has a box on the line: its font's ascent and descent about the
// baseline, however tall the atomic box, and from its start to its end edge.
// When the atomic box wraps, the box starts with it on the new line.
TEST(InlineLayout, ElementHoldingAtomicBoxHasItsOwnBoxOnTheLine) {
  LOAD_OR_SKIP(probe, "<div id=d>x</div>", kReset);
  float w = advance(*probe, "d", "aaa ") + 10;
  struct Case {
    std::string width;
    size_t line;  // the line the atomic box and the element's box lie on
  } cases[] = {{"auto", 0}, {std::to_string(w) + "px", 1}};
  for (const Case& c : cases) {
    std::string sheet = std::string(kReset) + "#d { width: " + c.width + "; } i { display: inline-block; width: 30px; height: 40px; }";
    LOAD_OR_SKIP(page, "<div id=d>aaa <span><i></i></span></div>", sheet);
    const auto& il = lines_of(*page, "d");
    ASSERT_EQ(il.lines.size(), c.line + 1) << c.width;
    const layout::TextFragment* text = nullptr;
    for (const auto& f : il.lines[0].fragments) {
      if (const auto* t = std::get_if<layout::TextFragment>(&f)) text = t;
    }
    const layout::InlineBoxFragment* box = nullptr;
    for (size_t i = 0; i < il.lines.size(); ++i) {
      for (const auto& f : il.lines[i].fragments) {
        if (const auto* b = std::get_if<layout::InlineBoxFragment>(&f)) {
          EXPECT_EQ(i, c.line) << c.width;
          box = b;
        }
      }
    }
    ASSERT_TRUE(text && box) << c.width;
    const layout::LineBox& line = il.lines[c.line];
    layout::Rect r = il.rect(*box);
    EXPECT_NEAR(r.h, text->ascent + text->descent, 0.01) << c.width;
    EXPECT_NEAR(r.y, il.baseline(line) - text->ascent, 0.01) << c.width;
    EXPECT_NEAR(r.w, 30, 0.01) << c.width;
    EXPECT_NEAR(r.x, c.line == 0 ? il.x(*text) + text->width : 0, 0.01) << c.width;
  }
}
