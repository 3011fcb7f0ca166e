// SVG text: gathering, lengths, the pen walk, textLength, anchors, baselines,
// glyph frames and text on a path, over a small hand-built tree and a
// provider whose glyphs are boxes.
#include "svg/text.h"

#include <gtest/gtest.h>

#include <cmath>

#include "svg/path_data.h"

namespace {

using svg::NodeId;
using svg::text::ElementText;
using svg::text::TextTree;

struct FakeNode {
  TextTree::Kind kind = TextTree::Other;
  std::vector<NodeId> children;
  std::string chars;
  svg::Attributes attrs;
  ElementText values;
  bool display_none = false;
  std::optional<svg::Path> path;
  svg::Transform transform;
};

struct FakeTree : TextTree {
  std::vector<FakeNode> nodes;
  std::vector<std::pair<std::string, NodeId>> ids;

  NodeId add(NodeId parent, TextTree::Kind kind, svg::Attributes attrs = {}) {
    FakeNode n;
    n.kind = kind;
    n.attrs = std::move(attrs);
    if (!nodes.empty()) n.values = nodes[parent].values;  // inherited text values
    n.values.alignment_baseline = 255;
    n.values.baseline_shift = ElementText::NoShift;
    nodes.push_back(std::move(n));
    NodeId id = NodeId(nodes.size() - 1);
    if (id != parent) nodes[parent].children.push_back(id);
    return id;
  }
  NodeId text(NodeId parent, std::string s) {
    NodeId id = add(parent, CharData);
    nodes[id].chars = std::move(s);
    return id;
  }
  // A text element as node 0.
  NodeId root(svg::Attributes attrs = {}) {
    nodes.clear();
    FakeNode n;
    n.kind = Text;
    n.attrs = std::move(attrs);
    nodes.push_back(n);
    return 0;
  }

  Kind kind(NodeId n) const override { return nodes[n].kind; }
  std::span<const NodeId> children(NodeId n) const override { return nodes[n].children; }
  std::string_view chars(NodeId n) const override { return nodes[n].chars; }
  bool display_none(NodeId n) const override { return nodes[n].display_none; }
  const std::string* attribute(NodeId n, std::string_view name) const override {
    return svg::find_attribute(nodes[n].attrs, name);
  }
  ElementText text_values(NodeId n) const override { return nodes[n].values; }
  std::pair<float, float> viewport(NodeId) const override { return {200, 100}; }
  std::optional<NodeId> lookup(std::string_view id) const override {
    for (auto& [name, n] : ids)
      if (name == id) return n;
    return std::nullopt;
  }
  const svg::Path* shape_path(NodeId n) const override { return nodes[n].path ? &*nodes[n].path : nullptr; }
  svg::Transform transform(NodeId n) const override { return nodes[n].transform; }
};

// Every glyph is the box (0, −0.7)…(0.5, 0) in ems, a space has none; the
// advance is half the size, ascent 0.8, descent 0.2 and x-height 0.5 of it.
struct BoxProvider : svg::TextProvider {
  int calls = 0;
  std::vector<std::string> texts;
  svg::ShapedText text_path(std::string_view text, const svg::FontRequest& req) override {
    ++calls;
    texts.emplace_back(text);
    auto box = std::make_shared<svg::Path>(svg::parse_path_data("M0 -0.7 H0.5 V0 H0 Z"));
    svg::ShapedText out;
    for (char c : text) out.glyphs.push_back({c == ' ' ? nullptr : box, req.size / 2});
    out.ascent = req.size * 0.8f, out.descent = req.size * 0.2f, out.x_height = req.size * 0.5f;
    return out;
  }
};

std::u32string gathered(FakeTree& t) {
  svg::text::Collector c{t, {}, {}, {}, svg::text::kTextBudget, true};
  std::vector<NodeId> stack;
  svg::text::collect_text(c, 0, stack, false, 0, 0);
  std::u32string s;
  for (auto& ch : c.chars) s += ch.ch;
  return s;
}

TEST(SvgText, GatheringCollapsesOrKeepsWhiteSpace) {
  FakeTree t;
  t.root();
  t.text(0, "  Hello \n  world ");
  EXPECT_EQ(gathered(t), U"Hello world ");
  t.nodes[0].values.preserve_spaces = true;
  EXPECT_EQ(gathered(t), U"  Hello    world ");
  // Collapsing carries across element boundaries; hidden and unknown
  // elements contribute nothing.
  t.root();
  t.text(0, "a ");
  NodeId span = t.add(0, TextTree::Tspan);
  t.text(span, " b\xC3\xA9");
  NodeId hidden = t.add(0, TextTree::Tspan);
  t.nodes[hidden].display_none = true;
  t.text(hidden, "x");
  t.text(t.add(0, TextTree::Other), "y");
  EXPECT_EQ(gathered(t), U"a b\u00e9");
  // One chain per element that holds characters, made at its first one.
  t.text(0, "c");
  svg::text::Collector c{t, {}, {}, {}, svg::text::kTextBudget, true};
  std::vector<NodeId> stack;
  svg::text::collect_text(c, 0, stack, false, 0, 0);
  ASSERT_EQ(c.chains.size(), 2u);
  EXPECT_EQ(c.chars.back().chain, 0u);
  EXPECT_EQ(c.chains[1].elements, (std::vector<NodeId>{span}));
  EXPECT_EQ(c.chains[1].holder, span);
  ASSERT_EQ(c.spans.size(), 1u);  // the hidden tspan is not entered
  EXPECT_EQ(c.spans[0].start, 2u);
  EXPECT_EQ(c.spans[0].end, 4u);
  // Nesting deeper than 32 levels contributes no characters.
  t.root();
  NodeId n = 0;
  for (int i = 0; i < 33; ++i) n = t.add(n, TextTree::Tspan);
  t.text(n, "deep");
  EXPECT_EQ(gathered(t), U"");
}

TEST(SvgText, LengthsAndLists) {
  using svg::text::parse_text_length;
  EXPECT_EQ(parse_text_length("2em", 0, 10), 20.0f);
  EXPECT_EQ(parse_text_length(" 2 EX ", 0, 10), 10.0f);
  EXPECT_EQ(parse_text_length("1rem", 0, 10), 16.0f);
  EXPECT_EQ(parse_text_length("50%", 200, 10), 100.0f);
  EXPECT_EQ(parse_text_length("3mm", 0, 10), 3 * 3.7795277f);
  EXPECT_FALSE(parse_text_length("em", 0, 10));
  EXPECT_EQ(svg::text::parse_length_list("1, 2 3,,4", 0, 10), (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(svg::text::parse_length_list("1 x 3", 0, 10), (std::vector<float>{1}));
  EXPECT_TRUE(svg::text::parse_length_list("x 3", 0, 10).empty());
  std::string many;
  for (int i = 0; i < 5000; ++i) many += "1 ";
  EXPECT_EQ(svg::text::parse_length_list(many, 0, 1).size(), 4096u);
}

std::shared_ptr<const svg::text::TextLayout> lay(FakeTree& t, BoxProvider& p) {
  uint64_t budget = svg::text::kTextBudget;
  return svg::text::build_layout(t, 0, p, budget);
}

// The x of the first point of each glyph box (its left edge) per run.
std::vector<float> lefts(const svg::text::TextLayout& l) {
  std::vector<float> out;
  for (auto& r : l.runs)
    for (auto& s : r.path.segs)
      if (s.kind == svg::PathSeg::MoveTo) out.push_back(s.p[0].x);
  return out;
}

TEST(SvgText, WhiteSpaceOnlyLaysOutToNothing) {
  FakeTree t;
  t.root();
  t.text(0, "  \n ");
  BoxProvider p;
  auto l = lay(t, p);
  EXPECT_TRUE(l->runs.empty());
  EXPECT_FALSE(l->bounds);
  t.nodes[0].values.font_size = 0;
  t.nodes[1].chars = "ab";
  l = lay(t, p);
  EXPECT_EQ(p.calls, 0);  // size 0 draws nothing and asks for nothing
  EXPECT_TRUE(l->runs.empty());
}

TEST(SvgText, PositionListsAndPenWalk) {
  FakeTree t;
  t.root({{"x", "10"}, {"y", "20"}});
  t.nodes[0].values.font_size = 10;  // advance 5
  t.text(0, "ab");
  NodeId span = t.add(0, TextTree::Tspan, {{"x", "50 60 70"}, {"dx", "1"}});
  t.text(span, "cdefg");
  BoxProvider p;
  auto l = lay(t, p);
  EXPECT_EQ(lefts(*l), (std::vector<float>{10, 15, 51, 60, 70, 75, 80}));
  EXPECT_EQ(l->runs.size(), 2u);  // text, then the tspan
  EXPECT_EQ(p.calls, 1);          // one font: one shaping call
  EXPECT_EQ(p.texts[0], "abcdefg");
  // A dx of 5 on the first character moves everything after it.
  t.root({{"dx", "5"}});
  t.nodes[0].values.font_size = 10;
  t.text(0, "ab");
  EXPECT_EQ(lefts(*lay(t, p)), (std::vector<float>{5, 10}));
  // Letter- and word-spacing after every character.
  t.nodes[0].values.letter_spacing = 1;
  t.nodes[0].values.word_spacing = 3;
  t.nodes[1].chars = "a b";
  EXPECT_EQ(lefts(*lay(t, p)), (std::vector<float>{5, 5 + 6 + 6 + 3}));
}

TEST(SvgText, RotateLists) {
  FakeTree t;
  t.root({{"rotate", "90, 180"}});
  t.nodes[0].values.font_size = 10;
  t.text(0, "ab");
  NodeId span = t.add(0, TextTree::Tspan, {{"rotate", "0"}});
  t.text(span, "c");
  t.text(0, "d");
  BoxProvider p;
  auto l = lay(t, p);
  ASSERT_EQ(l->runs.size(), 3u);
  // The second point of a glyph box is u = 0.5 em along X: (0, 5) rotated by
  // 90° points down, by 180° left, unrotated right.
  auto dir = [](const svg::Path& path, size_t glyph) {
    const svg::PathSeg* s = &path.segs[glyph * 5];
    return svg::Point{s[1].p[0].x - s[0].p[0].x, s[1].p[0].y - s[0].p[0].y};
  };
  auto near = [](svg::Point a, svg::Point b) { return std::fabs(a.x - b.x) < 1e-4 && std::fabs(a.y - b.y) < 1e-4; };
  EXPECT_TRUE(near(dir(l->runs[0].path, 0), {0, 5}));
  EXPECT_TRUE(near(dir(l->runs[0].path, 1), {-5, 0}));
  EXPECT_TRUE(near(dir(l->runs[1].path, 0), {5, 0}));   // the tspan's own list
  EXPECT_TRUE(near(dir(l->runs[2].path, 0), {-5, 0}));  // the last value repeats
}

TEST(SvgText, ChunksTextLengthAndAnchors) {
  BoxProvider p;
  FakeTree t;
  // An absolute y alone starts a new chunk; end anchors each chunk.
  t.root({{"x", "50"}});
  t.nodes[0].values.font_size = 10;
  t.nodes[0].values.anchor = 2;
  t.text(0, "ab");
  NodeId span = t.add(0, TextTree::Tspan, {{"y", "30"}});
  t.text(span, "c");
  EXPECT_EQ(lefts(*lay(t, p)), (std::vector<float>{40, 45, 55}));
  t.nodes[0].values.anchor = 1;
  t.nodes[span].values.anchor = 1;
  EXPECT_EQ(lefts(*lay(t, p)), (std::vector<float>{45, 50, 57.5f}));

  // textLength 100 on a natural width of 80: spacing spreads 20.
  t.root({{"textLength", "100"}});
  t.nodes[0].values.font_size = 40;  // advance 20
  t.text(0, "abcd");
  auto l = lay(t, p);
  std::vector<float> want{0, 20 + 20 / 3.0f, 40 + 40 / 3.0f, 80};
  std::vector<float> got = lefts(*l);
  ASSERT_EQ(got.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[size_t(i)], want[size_t(i)], 1e-4);
  // spacingAndGlyphs stretches the glyphs by 1.25 from the start.
  t.nodes[0].attrs.push_back({"lengthAdjust", "spacingAndGlyphs"});
  l = lay(t, p);
  EXPECT_EQ(lefts(*l), (std::vector<float>{0, 25, 50, 75}));
  EXPECT_NEAR(l->bounds->max_x, 100, 1e-4);
  // On a tspan in mid-chunk the later characters move by the extra length.
  t.root();
  t.nodes[0].values.font_size = 10;
  t.text(0, "a");
  span = t.add(0, TextTree::Tspan, {{"textLength", "20"}});
  t.text(span, "bc");
  t.text(0, "d");
  EXPECT_EQ(lefts(*lay(t, p)), (std::vector<float>{0, 5, 20, 25}));
}

TEST(SvgText, BaselinesShiftsAndBounds) {
  BoxProvider p;
  FakeTree t;
  t.root({{"x", "10"}, {"y", "20"}});
  t.nodes[0].values.font_size = 10;  // ascent 8, descent 2, advance 5
  t.text(0, "a");
  auto l = lay(t, p);
  ASSERT_TRUE(l->bounds);
  EXPECT_EQ(*l->bounds, (svg::Box{10, 12, 15, 22}));
  t.nodes[0].values.dominant_baseline = 2;  // central: down by 3
  EXPECT_EQ(lay(t, p)->bounds->min_y, 15);
  t.nodes[0].values.dominant_baseline = 6;  // text-bottom: up by the descent
  EXPECT_EQ(lay(t, p)->bounds->min_y, 10);
  // A space widens the bounds although it draws nothing.
  t.nodes[0].values.dominant_baseline = 0;
  t.nodes[1].chars = "a ";
  t.nodes[0].values.preserve_spaces = true;
  EXPECT_EQ(lay(t, p)->bounds->max_x, 20);

  // super on a tspan of size 20 raises it by 6.8; nested supers add up.
  t.root({{"y", "100"}});
  t.nodes[0].values.font_size = 20;  // ascent 16
  NodeId s1 = t.add(0, TextTree::Tspan);
  t.nodes[s1].values.baseline_shift = ElementText::Super;
  t.text(s1, "a");
  NodeId s2 = t.add(s1, TextTree::Tspan);
  t.nodes[s2].values.baseline_shift = ElementText::Super;
  t.text(s2, "b");
  l = lay(t, p);
  ASSERT_EQ(l->runs.size(), 2u);
  EXPECT_NEAR(l->runs[0].path.segs[0].p[0].y, 100 - 6.8f - 14, 1e-4);  // box top is −0.7 em
  EXPECT_NEAR(l->runs[1].path.segs[0].p[0].y, 100 - 13.6f - 14, 1e-4);
  // 50 % is half the element's font size; alignment-baseline on the text
  // element reaches only its own characters.
  t.root({{"y", "100"}});
  t.nodes[0].values.font_size = 10;
  t.nodes[0].values.alignment_baseline = 5;  // text-top: down by the ascent
  t.text(0, "a");
  s1 = t.add(0, TextTree::Tspan);
  t.nodes[s1].values.baseline_shift = ElementText::Factor;
  t.nodes[s1].values.shift_value = 0.5f;
  t.text(s1, "b");
  l = lay(t, p);
  EXPECT_NEAR(l->runs[0].path.segs[0].p[0].y, 100 + 8 - 7, 1e-4);
  EXPECT_NEAR(l->runs[1].path.segs[0].p[0].y, 100 - 5 - 7, 1e-4);
}

TEST(SvgText, BudgetIsSharedAcrossTexts) {
  FakeTree t;
  t.root();
  t.text(0, std::string(15000, 'a'));
  BoxProvider p;
  uint64_t budget = svg::text::kTextBudget;
  svg::text::build_layout(t, 0, p, budget);
  EXPECT_EQ(budget, 5000u);
  auto l = svg::text::build_layout(t, 0, p, budget);
  EXPECT_EQ(budget, 0u);
  EXPECT_EQ(l->runs[0].path.segs.size(), 5000u * 5);
}

TEST(SvgText, PathTablesAndFrames) {
  FakeTree t;
  t.root();
  NodeId tp = t.add(0, TextTree::TextPath, {{"path", "M0 0 H10 M20 0 H30"}});
  auto info = svg::text::resolve_text_path(t, tp);
  EXPECT_EQ(info.line->lengths, (std::vector<float>{0, 10, 10, 20}));  // the jump is not counted
  // A glyph whose middle is exactly at the first subpath's end stays on it.
  auto f = svg::text::path_frame(info, 9, 0, 2, 0);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->origin, (svg::Point{9, 0}));
  EXPECT_FALSE(svg::text::path_frame(info, 19.5f, 0, 2, 0));  // middle past the end
  EXPECT_FALSE(svg::text::path_frame(info, -1.5f, 0, 2, 0));  // middle before the start
  // A closed square carries glyphs along its closing side; y and b move
  // them across the path.
  t.nodes[tp].attrs = {{"path", "M0 0 H10 V10 H0 Z"}, {"startOffset", "50%"}};
  info = svg::text::resolve_text_path(t, tp);
  EXPECT_EQ(info.total(), 40);
  EXPECT_EQ(info.start_offset, 20);
  f = svg::text::path_frame(info, 34, 1, 2, 1);
  ASSERT_TRUE(f);  // on the closing side, running up: X = (0, −1), Y = (1, 0)
  EXPECT_NEAR(f->x_axis.y, -1, 1e-6);
  EXPECT_NEAR(f->origin.x, 2, 1e-5);
  EXPECT_NEAR(f->origin.y, 6, 1e-5);
  // href to a transformed shape; the path attribute wins over href.
  NodeId shape = t.add(0, TextTree::Shape);
  t.nodes[shape].path = svg::parse_path_data("M0 0 H10");
  t.nodes[shape].transform = svg::Transform::translate(5, 7);
  t.ids = {{"s", shape}, {"g", 0}};
  t.nodes[tp].attrs = {{"href", " #s "}};
  info = svg::text::resolve_text_path(t, tp);
  EXPECT_EQ(info.line->points, (std::vector<svg::Point>{{5, 7}, {15, 7}}));
  t.nodes[tp].attrs = {{"href", "#g"}};
  EXPECT_TRUE(svg::text::resolve_text_path(t, tp).line->points.empty());
  t.nodes[tp].attrs = {{"path", "M0 0 H3"}, {"href", "#s"}};
  EXPECT_EQ(svg::text::resolve_text_path(t, tp).total(), 3);
}

TEST(SvgText, TextOnAPathFollowsIt) {
  FakeTree t;
  t.root();
  t.nodes[0].values.font_size = 10;  // advance 5
  NodeId tp = t.add(0, TextTree::TextPath, {{"path", "M0 0 V100"}, {"startOffset", "10"}});
  t.text(tp, "ab");
  NodeId after = t.add(0, TextTree::Tspan, {{"dy", "0"}});
  t.text(after, "c");
  BoxProvider p;
  auto l = lay(t, p);
  ASSERT_EQ(l->runs.size(), 2u);
  // Down the path X = (0, 1), Y = (−1, 0): the first box corner (0, −0.7 em)
  // lands at x = 7, y = the pen (10, then 15).
  EXPECT_NEAR(l->runs[0].path.segs[0].p[0].x, 7, 1e-4);
  EXPECT_NEAR(l->runs[0].path.segs[0].p[0].y, 10, 1e-4);
  EXPECT_NEAR(l->runs[0].path.segs[5].p[0].y, 15, 1e-4);
  // After the path the pen continues as plain coordinates: x = 20.
  EXPECT_NEAR(l->runs[1].path.segs[0].p[0].x, 20, 1e-4);
  // Text longer than its path: glyphs past the end are dropped.
  t.nodes[tp].attrs = {{"path", "M0 0 V7"}};
  l = lay(t, p);
  EXPECT_EQ(l->runs[0].path.segs.size(), 5u);
}

// textPath elements naming one shape share its line, kept in the render's
// cache; each still starts at its own offset, and one holding no text
// before them changes nothing.
TEST(SvgText, TextPathsNamingOneShapeShareItsLine) {
  FakeTree t;
  t.root();
  t.nodes[0].values.font_size = 10;
  NodeId shape = t.add(0, TextTree::Shape);
  t.nodes[shape].path = svg::parse_path_data("M0 0 V100");
  t.ids = {{"s", shape}};
  t.add(0, TextTree::TextPath, {{"href", "#s"}});
  NodeId first = t.add(0, TextTree::TextPath, {{"href", "#s"}, {"startOffset", "10"}});
  t.text(first, "a");
  NodeId second = t.add(0, TextTree::TextPath, {{"href", "#s"}, {"startOffset", "40"}});
  t.text(second, "b");
  BoxProvider p;
  svg::text::PathLineCache shapes;
  uint64_t budget = svg::text::kTextBudget;
  auto l = svg::text::build_layout(t, 0, p, budget, &shapes);
  ASSERT_EQ(l->runs.size(), 2u);
  EXPECT_NEAR(l->runs[0].path.segs[0].p[0].y, 10, 1e-4);
  EXPECT_NEAR(l->runs[1].path.segs[0].p[0].y, 40, 1e-4);
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(svg::text::resolve_text_path(t, second, &shapes).line, shapes.at(shape));
  EXPECT_EQ(shapes.at(shape)->lengths, (std::vector<float>{0, 100}));
}

}  // namespace
