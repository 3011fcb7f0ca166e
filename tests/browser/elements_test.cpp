// The element inspector's tree rows, selection, clicks and box geometry,
// over real pages committed into a browser without a window.
#include "browser/elements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <regex>
#include <sstream>

#include "adblock/shields.h"
#include "browser/browser.h"
#include "layout/layout.h"
#include "page/page.h"
#include "support/fonts.h"

namespace {

using browser::Browser;
using browser::ElementsPanel;
using elements::TreeRow;

// One tab showing `markup`, laid out for its viewport at the browser's scale.
struct Inspected {
  // Kept as a member because a test may commit a second page against the same state. Declared
  // before the browser, so it is destroyed after it.
  std::shared_ptr<shields::ShieldsState> shields = shields::load(std::nullopt);
  std::unique_ptr<Browser> b = std::make_unique<Browser>();

  explicit Inspected(std::string_view markup, float scale = 1) {
    // The surface is in device pixels, so a scale of 2 gives 2000 by 1600 for the same 1000 by 800
    // page units. Size, scale and panel flags are set before lay_out(), which asks the browser for
    // the viewport.
    b->surface = raster::Surface(size_t(1000 * scale), size_t(800 * scale));
    b->device_scale = scale;
    b->side_panel_open = false;
    b->dev_panel_open = true;
    b->dev_panel_tab = 0;
    browser::Tab t;
    t.id = b->next_tab_id++;
    auto url = *net::Url::parse("https://inspect.test/");
    // Committed directly from markup, so no network or message loop is involved.
    t.page = std::make_shared<page::Page>(page::Page::commit_document(
        page::LoadOutcome::from_html(url, markup, {}), *shields, std::nullopt, std::nullopt));
    // Has to come before lay_out(), which reaches the page through the first tab.
    b->tabs.push_back(std::move(t));
    lay_out();
  }

  void lay_out() {
    Browser::Rect v = b->tab_viewport(0);
    // The viewport is in device pixels while layout works in CSS pixels, hence the division by the
    // scale.
    page().update(*testsupport::text_context(), v.width / b->device_scale, v.height / b->device_scale);
  }
  page::Page& page() { return *b->tabs[0].page; }
  // The id must exist in the document, because the lookup's result is dereferenced unchecked.
  dom::NodeId id(const char* name) { return *page().document->borrow()->get_element_by_id(name); }
  const std::vector<TreeRow>& rows() {
    // Holding the shared list keeps the returned reference valid, but only until the next call,
    // which may put a new list here. shape() calls this too.
    held = ElementsPanel::rows(*b);
    return *held;
  }
  // Rows as "kind:label" words, the label being an element's name or the node kind.
  std::string shape() {
    // Depth is written as dots: "1:.body" is a row of kind 1 at depth 1. The expected strings
    // below use 0 for a collapsed element, 1 for an open one, 2 for one that fits on a single row,
    // 3 for a closing row, 4 for text, 5 for a comment and 6 for a doctype.
    std::string out;
    auto doc = page().document->borrow();
    for (const TreeRow& r : rows()) {
      const dom::NodeData& d = doc->node(r.node).data;
      std::string label = d.element() ? d.element()->name : d.text() ? "#text" : d.comment() ? "#comment"
                                                        : d.shadow_root() ? "#shadow" : "#doctype";
      out += (out.empty() ? "" : " ") + std::to_string(r.kind) + ":" + std::string(r.depth, '.') + label;
    }
    return out;
  }
  elements::Rows held;
};

// A macro, so the fixture is declared in the test's own body and lives to its end. The variadic
// part passes the markup and an optional scale on to the constructor.
#define INSPECTED_OR_SKIP(name, ...) \
  NEED_FONTS();                      \
  Inspected name(__VA_ARGS__)

TEST(ElementsRows, RootAndBodyOpenWithBodySelectedAndBlankTextLeftOut) {
  INSPECTED_OR_SKIP(t, "<!doctype html><html><head></head><body>\n  <p>x</p>\n  <div><b>a</b> <i>b</i></div>"
                       "<span>&nbsp;&nbsp;</span><!-- c --></body></html>");
  EXPECT_EQ(t.shape(), "6:#doctype 1:html 2:.head 1:.body 2:..p 0:..div 2:..span 5:..#comment 3:.body 3:html");
  auto body = t.page().document->borrow()->body();
  // Nothing has been selected by hand; body is the default once the rows have been built.
  EXPECT_EQ(t.b->elements_panel.selected, body);
  // Opening the div shows its children, the blank text between them left out, and its closing row.
  dom::NodeId div = t.rows()[5].node;
  ElementsPanel::toggle_expanded(*t.b, div);
  EXPECT_EQ(t.shape(), "6:#doctype 1:html 2:.head 1:.body 2:..p 1:..div 2:...b 2:...i 3:..div 2:..span "
                       "5:..#comment 3:.body 3:html");
  ElementsPanel::toggle_expanded(*t.b, div);
  // Toggling twice must give back the same row, with the same node and depth, collapsed again.
  EXPECT_EQ(t.rows()[5], (TreeRow{div, 2, elements::kCollapsed}));
}

// The limit is 80 characters, counted without the blanks around the text: "a" has 80 plus spaces
// and stays on one row, "b" has 81 and becomes expandable. "c" is short but holds a line break,
// which is enough to make it expandable too.
TEST(ElementsRows, ShortTextStaysOnOneLineLongOrBrokenTextOpens) {
  std::string eighty(80, 'a'), over(81, 'a');
  INSPECTED_OR_SKIP(t, "<body><p id=a>  " + eighty + "  </p><p id=b>" + over + "</p><p id=c>x\ny</p>"
                       "<p id=d>\xC2\xA0</p></body>");
  std::vector<uint8_t> kinds;
  // An open element would appear twice, with its opening and its closing row. All four are still
  // closed, so each gives one kind.
  for (const char* id : {"a", "b", "c", "d"}) {
    for (const TreeRow& r : t.rows())
      if (r.node == t.id(id)) kinds.push_back(r.kind);
  }
  EXPECT_EQ(kinds, (std::vector<uint8_t>{2, 0, 0, 2}));
  ElementsPanel::toggle_expanded(*t.b, t.id("b"));
  EXPECT_NE(t.shape().find("1:..p 4:...#text 3:..p"), std::string::npos) << t.shape();
}

TEST(ElementsRows, ShadowRootComesFirstWithoutClosingRow) {
  INSPECTED_OR_SKIP(t, "<body><div id=host><template shadowrootmode=open><em>in</em></template><b>x</b></div></body>");
  dom::NodeId host = t.id("host");
  bool has_root = t.page().document->borrow()->shadow_roots.contains(host);
  // Without an attached root there is nothing to test, and the lookup below would throw.
  if (!has_root) GTEST_SKIP() << "declarative shadow roots not attached by this parser";
  dom::NodeId root = t.page().document->borrow()->shadow_roots.at(host);
  ElementsPanel::toggle_expanded(*t.b, host);
  ElementsPanel::toggle_expanded(*t.b, root);
  // The shadow root and the host's ordinary child sit at the same depth, root first. After the
  // root's content the list goes straight on to b, while the host itself does get its closing row.
  EXPECT_NE(t.shape().find("1:..div 1:...#shadow 2:....em 2:...b 3:..div"), std::string::npos) << t.shape();
}

TEST(ElementsRows, CacheKeptUntilExpansionOrTreeChanges) {
  INSPECTED_OR_SKIP(t, "<body><div id=d><p>a</p><p>b</p></div></body>");
  // The test compares addresses to tell a kept list from a rebuilt one. Holding the old lists in
  // variables matters: a freed list's address could be reused and make a new one look the same.
  auto first = ElementsPanel::rows(*t.b);
  EXPECT_EQ(ElementsPanel::rows(*t.b).get(), first.get());
  ElementsPanel::toggle_expanded(*t.b, t.id("d"));
  auto second = ElementsPanel::rows(*t.b);
  EXPECT_NE(second.get(), first.get());
  // Looked up before the block below, because id() borrows the document itself and must not do so
  // during the mutable borrow.
  dom::NodeId d = t.id("d");
  {
    // The block ends the mutable borrow before rows() reads the document again.
    auto doc = t.page().document->borrow_mut();
    doc->append_child(d, doc->create_element("hr", {}));
  }
  EXPECT_NE(ElementsPanel::rows(*t.b).get(), second.get());
  // The div is open, so its new hr child adds exactly one row.
  EXPECT_EQ(ElementsPanel::rows(*t.b)->size(), second->size() + 1);
}

TEST(ElementsPanel, SelectingDeepNodeOpensAncestorsAndCentresItsRow) {
  std::string deep = "<body>";
  for (int i = 0; i < 40; ++i) deep += "<section><p>filler</p>";
  deep += "<em id=target>t</em>";
  for (int i = 0; i < 40; ++i) deep += "</section>";
  INSPECTED_OR_SKIP(t, deep + "</body>");
  // Closed first, to show that selecting a node opens the panel by itself.
  t.b->dev_panel_open = false;
  dom::NodeId target = t.id("target");
  ElementsPanel::select_node(*t.b, target);
  EXPECT_TRUE(t.b->dev_panel_open);
  EXPECT_EQ(t.b->dev_panel_tab, 0);
  EXPECT_EQ(t.b->elements_panel.selected, target);
  size_t index = 0;
  for (size_t i = 0; i < t.rows().size(); ++i)
    if (t.rows()[i].node == target) index = i;
  // Guards the search above, which leaves 0 if the row is missing. With html, head, body and forty
  // pairs of section and p before it, the target is at index 3 + 80 = 83.
  ASSERT_GT(index, 40u);
  // The panel's header takes 40 units; the rest shows the tree. The divisor is the scale, 1 here.
  float visible = (t.b->dev_panel_rect().height - 40) / 1;
  // Rows are 20 units high, so row 83 starts at 1660, and half the visible height is taken off to
  // bring it to the middle.
  EXPECT_FLOAT_EQ(t.b->elements_panel.tree_scroll, 20.0f * float(index) - visible / 2);
  // A node that is not in the document opens the panel and changes nothing else.
  dom::NodeId loose = t.page().document->borrow_mut()->create_element("i", {});
  ElementsPanel::select_node(*t.b, loose);
  EXPECT_EQ(t.b->elements_panel.selected, target);
  // An id far beyond the nodes of this small document has to be ignored as well, not used as an
  // index.
  ElementsPanel::select_node(*t.b, 1u << 30);
  EXPECT_EQ(t.b->elements_panel.selected, target);
}

TEST(ElementsPanel, NavigationResetsToTheNewDocument) {
  INSPECTED_OR_SKIP(t, "<body><div id=d><p>a</p><p>b</p></div></body>");
  ElementsPanel::select_node(*t.b, t.id("d"));
  auto url = *net::Url::parse("https://inspect.test/next");
  t.b->tabs[0].page = std::make_shared<page::Page>(page::Page::commit_document(
      page::LoadOutcome::from_html(url, "<body><ul><li>x</li></ul></body>", {}), *t.shields, std::nullopt,
      std::nullopt));
  // Raised by hand, because the page was swapped without a navigation that would have done it.
  ++t.b->tabs[0].nav_generation;
  t.lay_out();
  // What was opened for the old document is forgotten: only html and body are open, and the new
  // list starts collapsed.
  EXPECT_EQ(t.shape(), "1:html 2:.head 1:.body 0:..ul 3:.body 3:html");
  EXPECT_EQ(t.b->elements_panel.selected, t.page().document->borrow()->body());
}

TEST(ElementsPanel, ClicksToggleNearTheTriangleAndSelectElsewhere) {
  INSPECTED_OR_SKIP(t, "<body><div id=d><p>a</p><p>b</p></div></body>");
  float s = 1;
  Browser::Rect p = t.b->dev_panel_rect();
  size_t row = 0;
  for (size_t i = 0; i < t.rows().size(); ++i)
    if (t.rows()[i].node == t.id("d")) row = i;
  // The click lands in the middle of the row: 40 for the header, 20 per row above, and 10 more.
  // The div is row 3, so y is 110 below the panel's top. Each level indents by 14, so at depth 2
  // the triangle is near 14 * 2 + 8 = 36 from the left edge.
  float y = p.y + 40 * s + 20 * s * float(row) + 10 * s, ax = p.x + (14 * 2 + 8) * s;
  ElementsPanel::click(*t.b, ax - 3 * s, y);
  EXPECT_EQ(t.rows()[row].kind, elements::kOpen);
  // A click on the triangle only opens the row; the selection stays where it was.
  EXPECT_NE(t.b->elements_panel.selected, t.id("d"));
  ElementsPanel::click(*t.b, ax + 15 * s, y);
  EXPECT_EQ(t.b->elements_panel.selected, t.id("d"));
  EXPECT_TRUE(t.b->elements_panel.tree_focused);
  // The styles pane takes the keyboard away from the tree.
  ElementsPanel::click(*t.b, p.x + p.width - 20, y);
  EXPECT_FALSE(t.b->elements_panel.tree_focused);
  // Header: views, pick, close.
  ElementsPanel::click(*t.b, p.x + 150, p.y + 20);
  EXPECT_EQ(t.b->dev_panel_tab, 1);
  ElementsPanel::click(*t.b, p.x + 20, p.y + 20);
  EXPECT_TRUE(t.b->elements_panel.picking);
  // Picking works on the tree, so it also switches back from the view chosen just before.
  EXPECT_EQ(t.b->dev_panel_tab, 0);
  ElementsPanel::click(*t.b, p.x + p.width - 30, p.y + 20);
  EXPECT_FALSE(t.b->dev_panel_open);
  // Closing the panel ends picking too, or the next click on the page would still be taken as a
  // pick.
  EXPECT_FALSE(t.b->elements_panel.picking);
}

TEST(ElementsPanel, ArrowKeysWalkTheTree) {
  INSPECTED_OR_SKIP(t, "<body><div id=d><p id=p>a</p></div><hr id=h></body>");
  // Builds the rows first, so that the keys start from the default selection, body.
  t.rows();
  t.b->elements_panel.tree_focused = true;
  // Of the four flags, the second is down, the third left and the fourth right. The result tells
  // whether the tree used the key.
  EXPECT_TRUE(ElementsPanel::tree_key(*t.b, false, true, false, false));
  EXPECT_EQ(t.b->elements_panel.selected, t.id("d"));
  ElementsPanel::tree_key(*t.b, false, false, false, true);  // opens
  ElementsPanel::tree_key(*t.b, false, false, false, true);  // moves into it
  EXPECT_EQ(t.b->elements_panel.selected, t.id("p"));
  ElementsPanel::tree_key(*t.b, false, true, false, false);  // skips the closing row of div
  EXPECT_EQ(t.b->elements_panel.selected, t.id("h"));
  ElementsPanel::tree_key(*t.b, false, false, true, false);  // to the parent
  EXPECT_EQ(t.b->elements_panel.selected, t.page().document->borrow()->body());
  t.b->elements_panel.tree_focused = false;
  // Without the focus the key is refused, so the caller can pass it on.
  EXPECT_FALSE(ElementsPanel::tree_key(*t.b, false, true, false, false));
}

TEST(ElementsPanel, RequestIndexCountsOnlyVisibleRecords) {
  std::vector<pool::NetLogEntry> log(4);
  log[0].url = "a", log[0].outcome = pool::NetOk{200};
  log[1].url = "b", log[1].outcome = pool::NetFailed{"x"};
  log[2].url = "c", log[2].outcome = pool::NetOk{200};
  log[3].url = "d", log[3].outcome = pool::NetBlocked{};
  // The index counts rows as listed. Unfiltered, index 2 is "c"; with the filter on, only the
  // failed "b" and the blocked "d" remain, so index 1 is "d" and index 2 is past the end.
  EXPECT_EQ(ElementsPanel::request_url_at(false, 2, log), "c");
  EXPECT_EQ(ElementsPanel::request_url_at(true, 1, log), "d");
  EXPECT_EQ(ElementsPanel::request_url_at(true, 2, log), std::nullopt);
  EXPECT_EQ(ElementsPanel::request_url_at(false, 4, log), std::nullopt);
}

TEST(ElementsText, TruncationAndDisplayText) {
  EXPECT_EQ(elements::truncate_chars(std::string(80, 'x'), 80), std::string(80, 'x'));
  EXPECT_EQ(elements::truncate_chars(std::string(81, 'x'), 80), std::string(80, 'x') + "\u2026");
  EXPECT_EQ(elements::truncate_chars("\u00e9\u00e9\u00e9", 2), "\u00e9\u00e9\u2026");
  // Line breaks, tabs and the escape character each become a space, so the text stays on one row.
  // Markup characters are kept as they are.
  EXPECT_EQ(elements::display_text("a\nb\tc\x1b[31m<b>", 100), "a b c [31m<b>");
  // A byte that isn't valid UTF-8 is replaced by U+FFFD instead of being passed on.
  EXPECT_EQ(elements::display_text("bad \xff", 100), "bad \uFFFD");
  std::string huge(5'000'000, 'z');
  EXPECT_EQ(elements::display_text(huge, 10), std::string(10, 'z') + "\u2026");
}

// Box geometry against the layout's own dump: border box, margins and padding
// of every element with an id.
TEST(ElementsBoxes, BoxModelMatchesTheLayoutDump) {
  INSPECTED_OR_SKIP(t, "<body style='margin:10px'>"
                       "<div id=a style='margin:5px 7px;padding:3px 4px 5px 6px;border:2px solid;width:100px'>a</div>"
                       "<p id=b style='margin:-4px 0 12.5px'>text</p>"
                       "<table><tr><td id=c style='padding:9px'>cell</td></tr></table>"
                       "<ul><li id=d style='padding-left:20px'>item</li></ul>"
                       "<div id=e style='display:flex'><span id=f style='margin:3px'>flex item</span></div>"
                       "<button id=g style='padding:1px 8px'>go</button></body>");
  std::string dump;
  {
    // The borrow lasts only for this block; the loop below takes its own.
    auto state = t.page().render->borrow();
    ASSERT_TRUE(state->box_tree);
    layout::dump_tree(*state->box_tree, *t.page().document->borrow(), 0, dump);
  }
  // "div#a block @(17.0,15.0) 112.0x... m[5.0 7.0 5.0 7.0] p[...]"
  std::regex line_re(R"(^\s*\S+#(\w)\S* .*@\((-?[\d.]+),(-?[\d.]+)\) (-?[\d.]+)x(-?[\d.]+) m\[?([-\d. ,]+)\]? p\[?([-\d. ,]+)\]?)");
  std::istringstream lines(dump);
  std::string line;
  size_t checked = 0;
  // Commas become spaces, so both separators read alike: "5.0 7.0 5.0 7.0" gives four floats.
  // Reading stops at the first thing that isn't a number.
  auto numbers = [](std::string text) {
    std::vector<float> v;
    for (char& c : text)
      if (c == ',') c = ' ';
    std::istringstream in(text);
    float x;
    while (in >> x) v.push_back(x);
    return v;
  };
  while (std::getline(lines, line)) {
    std::smatch m;
    // Anonymous boxes belong to no element with an id, and lines that don't match the pattern
    // describe nothing to compare.
    if (line.find("(anon)") != std::string::npos || !std::regex_search(line, m, line_re)) continue;
    std::string id = m[1];
    elements::BoxModel bm;
    {
      auto state = t.page().render->borrow();
      auto doc = t.page().document->borrow();
      bm = elements::box_model(&*state->box_tree, *doc, *doc->get_element_by_id(id), {});
    }
    SCOPED_TRACE(line);
    ASSERT_EQ(bm.kind, 1);
    // The dump has one decimal, so a printed value may be off by up to 0.05; the extra 0.001
    // allows for float rounding.
    EXPECT_NEAR(bm.rect[0], std::stof(m[2]), 0.051);
    EXPECT_NEAR(bm.rect[1], std::stof(m[3]), 0.051);
    EXPECT_NEAR(bm.rect[2], std::stof(m[4]), 0.051);
    EXPECT_NEAR(bm.rect[3], std::stof(m[5]), 0.051);
    auto margin = numbers(m[6]), padding = numbers(m[7]);
    // Checked with ASSERT because the loop below indexes four sides in both lists.
    ASSERT_EQ(margin.size(), 4u);
    ASSERT_EQ(padding.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(bm.margin[i], margin[i], 0.051);
      EXPECT_NEAR(bm.padding[i], padding[i], 0.051);
    }
    ++checked;
  }
  // Seven elements have ids. Requiring at least six keeps the test from passing when the pattern
  // no longer fits the dump and nothing is compared.
  EXPECT_GE(checked, 6u) << dump;
}

TEST(ElementsBoxes, TextInlineAndMissingBoxes) {
  INSPECTED_OR_SKIP(t, "<!-- top --><body><p id=p>one <span id=s>two three four five six seven eight nine ten "
                       "eleven twelve</span></p><div id=n style='display:none'>x</div></body>");
  auto state = t.page().render->borrow();
  auto doc = t.page().document->borrow();
  const layout::LayoutBox* root = &*state->box_tree;
  dom::NodeId p = t.id("p"), span = t.id("s");
  auto of_p = elements::box_model(root, *doc, p, {});
  auto of_text = elements::box_model(root, *doc, *doc->node(p).first_child, {});
  EXPECT_EQ(of_p.kind, 1);
  EXPECT_EQ(std::memcmp(of_p.rect, of_text.rect, sizeof of_p.rect), 0);  // text measured as its parent
  auto of_span = elements::box_model(root, *doc, span, {});
  // Kind 0 is an inline element, which has no block box of its own; kind 1 is a block's box and
  // kind 2 means there is nothing to measure.
  EXPECT_EQ(of_span.kind, 0);
  EXPECT_GT(of_span.rect[2], 0);
  EXPECT_GE(of_span.rect[0], of_p.rect[0]);
  // The span's rectangle has to stay within its paragraph, with a little slack for float sums.
  EXPECT_LE(of_span.rect[0] + of_span.rect[2], of_p.rect[0] + of_p.rect[2] + 0.01f);
  EXPECT_EQ(of_span.margin[0], 0);
  EXPECT_EQ(elements::box_model(root, *doc, t.id("n"), {}).kind, 2);
  // Node 0 is the document, and the markup opens with the comment, so it is the document's first
  // child.
  dom::NodeId comment = *doc->node(0).first_child;
  ASSERT_TRUE(doc->node(comment).data.comment());
  EXPECT_EQ(elements::box_model(root, *doc, comment, {}).kind, 2);
}

TEST(ElementsBoxes, HighlightFollowsScrollFixedAndScrolledContainers) {
  INSPECTED_OR_SKIP(t, "<body style='margin:0;height:3000px'>"
                       "<div id=f style='position:fixed;top:10px;left:10px;width:50px;height:20px'>"
                       "<b id=fb style='display:block'>x</b></div>"
                       "<div id=sc style='overflow:auto;height:100px;margin-top:200px'>"
                       "<p id=in style='margin:0;height:400px'>y</p></div></body>");
  // Both offsets are set after layout, so the highlight has to apply them itself; the boxes still
  // hold unscrolled positions.
  t.page().scroll_y = 50;
  t.page().element_scroll[t.id("sc")] = {0, 30};
  Browser::Rect v = t.b->tab_viewport(0);
  auto fixed = ElementsPanel::highlight_boxes(*t.b, t.id("fb"));
  ASSERT_TRUE(fixed);
  // The flag is set for a child of the fixed element too, not just for the element itself.
  EXPECT_TRUE(fixed->box.in_fixed);
  // The page's scroll of 50 is not taken off, as a fixed box stays put in the viewport.
  EXPECT_FLOAT_EQ(fixed->border.y, v.y + 10);
  auto container = ElementsPanel::highlight_boxes(*t.b, t.id("sc"));
  auto inner = ElementsPanel::highlight_boxes(*t.b, t.id("in"));
  ASSERT_TRUE(container && inner);
  // A container moves with the page but not with its own scroll: 200 - 50 = 150 below the
  // viewport's top.
  EXPECT_FLOAT_EQ(container->border.y, v.y + 200 - 50);
  // Its content moves by both offsets: 200 - 50 - 30 = 120.
  EXPECT_FLOAT_EQ(inner->border.y, v.y + 200 - 50 - 30);
}

TEST(ElementsBoxes, NegativeMarginsAndThickEdgesNeverGoNegative) {
  elements::BoxModel bm;
  bm.kind = 1;
  // Sides run top, right, bottom, left, so the 15s are the left and right borders. Together they
  // make 30, more than the box's width of 20.
  float rect[4] = {100, 50, 20, 10}, margin[4] = {-5, -5, -5, -5}, border[4] = {4, 15, 4, 15},
        padding[4] = {3, 3, 3, 3};
  std::copy(rect, rect + 4, bm.rect);
  std::copy(margin, margin + 4, bm.margin);
  std::copy(border, border + 4, bm.border);
  std::copy(padding, padding + 4, bm.padding);
  // The arguments after the box are the viewport's origin (8, 60), the scale 2 and the scroll (0,
  // 10).
  auto h = elements::highlight_from(bm, 8, 60, 2, 0, 10);
  EXPECT_FLOAT_EQ(h.margin.w, 20);  // (20 - 10) × 2
  EXPECT_FLOAT_EQ(h.border.x, 8 + 200);
  // The scroll comes off before scaling: (50 - 10) * 2 = 80.
  EXPECT_FLOAT_EQ(h.border.y, 60 + 80);
  // 20 - 15 - 15 is -10, which is held at 0; a negative width would turn the rectangle inside out.
  EXPECT_FLOAT_EQ(h.padding.w, 0);
  EXPECT_FLOAT_EQ(h.content.w, 0);
  // In height the borders still fit, 10 - 4 - 4 = 2, but the padding takes 6 more, so the content
  // is held at 0 as well.
  EXPECT_FLOAT_EQ(h.content.h, 0);
}

}  // namespace
