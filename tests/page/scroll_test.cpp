// The scroll containers under a point, from laid-out pages.
#include <gtest/gtest.h>

#include "page/page.h"
#include "page/scroll.h"
#include "support/fonts.h"
#include "text/context.h"

namespace {

using testsupport::text_context;

struct Laid {
  page::Page page;
  explicit Laid(std::string_view markup) : page(commit(markup)) { page.update(*text_context(), 400, 300); }
  static page::Page commit(std::string_view markup) {
    auto shields = shields::load(std::nullopt);
    auto url = *net::Url::parse("https://site.test/");
    return page::Page::commit_document(page::LoadOutcome::from_html(url, markup, {}), *shields, std::nullopt,
                                       std::nullopt);
  }
  dom::NodeId id(const char* name) const { return *page.document->borrow()->get_element_by_id(name); }
  std::vector<page::ScrollRange> at(float x, float y, float vx, float vy, const layout::ScrollOffsets& offsets = {},
                                    bool stick = false) {
    auto state = page.render->borrow();
    layout::StickyShifts sticky = render::sticky_shifts(*state, x - vx, y - vy, offsets);
    return page::scroll_containers_at(*state->box_tree, x, y, vx, vy, offsets, stick ? &sticky : nullptr);
  }
};

constexpr const char* kNested =
    "<style>body{margin:0} div{overflow:auto} #outer{height:200px;width:300px}"
    "#inner{height:100px;width:200px;border:10px solid}#tall{height:1000px}</style>"
    "<div id=outer><div id=inner><div id=tall></div></div><div style='height:500px'></div></div>";

TEST(ScrollContainersAt, OutermostFirstWithTheirRanges) {
  NEED_FONTS();
  Laid l(kNested);
  auto found = l.at(50, 50, 50, 50);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].element, l.id("outer"));
  EXPECT_EQ(found[1].element, l.id("inner"));
  EXPECT_FLOAT_EQ(found[1].max_y, 900);  // 1000 of content in a 100 px client area
  EXPECT_FLOAT_EQ(found[1].max_x, 0);
  EXPECT_FLOAT_EQ(found[0].max_y, 420);  // 120 + 500 in 200
  // On the inner border: only the outer container.
  auto border = l.at(5, 50, 5, 50);
  ASSERT_EQ(border.size(), 1u);
  EXPECT_EQ(border[0].element, l.id("outer"));
  // Right and bottom edges are outside.
  EXPECT_EQ(l.at(300, 50, 300, 50).size(), 0u);
  EXPECT_EQ(l.at(50, 200, 50, 200).size(), 0u);
}

// A right-to-left box whose content spills out to the left is stepped
// from 0 down to -(what spills), never right of 0.
TEST(ScrollContainersAt, RightToLeftBoxesStepToTheLeft) {
  NEED_FONTS();
  Laid l("<style>body{margin:0}</style><div id=box dir=rtl style='overflow:auto;width:200px;height:100px'>"
         "<div style='width:500px;height:10px'></div></div>");
  auto found = l.at(50, 50, 50, 50);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_FLOAT_EQ(found[0].min_x, -300);
  EXPECT_FLOAT_EQ(found[0].max_x, 0);
  EXPECT_EQ(found[0].stepped(0, 0, -120, 0), (std::pair{-120.0f, 0.0f}));
  EXPECT_EQ(found[0].stepped(-250, 0, -120, 0), (std::pair{-300.0f, 0.0f}));
  EXPECT_EQ(found[0].stepped(-10, 0, 40, 0), (std::pair{0.0f, 0.0f}));
}

// A sticky sidebar that scrolls its own list is met where the page's
// scroll shifted it.
TEST(ScrollContainersAt, AShiftedStickyBoxIsMetWhereItIs) {
  NEED_FONTS();
  Laid l("<style>body{margin:0} #side{position:sticky;top:0;height:200px;width:100px;overflow:auto}"
         "#list{height:1000px}</style><div id=side><div id=list></div></div><div style='height:3000px'></div>");
  auto found = l.at(50, 550, 50, 50, {}, true);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].element, l.id("side"));
  EXPECT_EQ(l.at(50, 550, 50, 50, {}, false).size(), 0u);
}

TEST(ScrollContainersAt, ScrolledContainerMovesThePointForItsContent) {
  NEED_FONTS();
  Laid l(kNested);
  // Scrolled by 150, the point at y 150 meets content at 300: below the inner box.
  auto found = l.at(50, 150, 50, 150, {{l.id("outer"), {0, 150}}});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].element, l.id("outer"));
  auto inner = l.at(50, 50, 50, 50, {{l.id("outer"), {0, 20}}});
  EXPECT_EQ(inner.size(), 2u);
}

TEST(ScrollContainersAt, HalfAPixelIsNotScrollable) {
  NEED_FONTS();
  Laid l("<style>body{margin:0}</style><div id=d style='overflow:scroll;height:100px'>"
         "<div style='height:100.5px'></div></div><div id=e style='overflow:hidden;height:50px'>"
         "<div style='height:500px'></div></div>");
  EXPECT_TRUE(l.at(10, 10, 10, 10).empty());
  EXPECT_TRUE(l.at(10, 120, 10, 120).empty());  // hidden overflow does not scroll
}

// The wheel scrolls no hidden box, nor any hidden axis of a box, though a
// script may have moved them: a hidden box's offsets still move the point
// for what is inside it, and a wheel step leaves a hidden axis where it is.
TEST(ScrollContainersAt, HiddenBoxesAndAxesAreCrossedAtTheirOffsets) {
  NEED_FONTS();
  Laid l("<style>body{margin:0}</style><div id=h style='overflow:hidden;height:200px;width:300px'>"
         "<div style='height:300px'></div><div id=in style='overflow:auto;height:100px;width:200px'>"
         "<div style='height:400px'></div></div><div style='height:300px'></div></div>"
         "<div id=half style='overflow:hidden auto;height:100px;width:100px'><div style='width:500px;height:300px'>"
         "</div></div>");
  EXPECT_TRUE(l.at(50, 50, 50, 50).empty());
  // Scrolled by 280 the point at y 50 meets the inner box, at 330.
  auto found = l.at(50, 50, 50, 50, {{l.id("h"), {0, 280}}});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].element, l.id("in"));
  auto half = l.at(50, 250, 50, 250);
  ASSERT_EQ(half.size(), 1u);
  EXPECT_EQ(half[0].element, l.id("half"));
  EXPECT_FALSE(half[0].across);
  EXPECT_TRUE(half[0].down);
  EXPECT_FLOAT_EQ(half[0].max_y, 200);
  EXPECT_EQ(half[0].stepped(40, 10, 30, 500), (std::pair<float, float>{40, 200}));
  EXPECT_EQ(half[0].stepped(40, 10, -30, -50), (std::pair<float, float>{40, 0}));
}

TEST(ScrollContainersAt, FixedBoxesUseTheViewportPoint) {
  NEED_FONTS();
  Laid l("<style>body{margin:0;height:3000px}</style><div id=f style='position:fixed;top:0;left:0;"
         "width:100px;height:100px;overflow:auto'><div style='height:400px'></div></div>");
  // The page is scrolled by 1000: page point y 1050 is viewport y 50.
  auto found = l.at(50, 1050, 50, 50);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].element, l.id("f"));
  EXPECT_TRUE(l.at(50, 50, 50, 1050).empty());
}

}  // namespace
