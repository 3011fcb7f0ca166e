// Sticky boxes: layout leaves them in the flow; their shift at a scroll
// position keeps their insets in the scroll container's view or the
// viewport, inside their containing block; hit testing meets them there.
#include <optional>
#include <string>
#include <vector>

#include "layout_fixture.h"

namespace {

constexpr const char* kReset = "html, body { margin: 0; } ";
constexpr float kWidth = 800, kHeight = 600;

struct Scrolled {
  const char* name;  // an element scrolled by `offset`; none: only the page scrolls
  float x, y;
};

layout::StickyShifts shifts_at(const layouttest::Page& page, float sx, float sy, std::optional<Scrolled> element,
                               std::vector<layout::StickyBox>& boxes) {
  boxes = layout::sticky_boxes(page.root);
  layout::ScrollOffsets offsets;
  if (element) offsets[page.id(element->name)] = {element->x, element->y};
  return layout::sticky_shifts(boxes, layout::Rect{sx, sy, kWidth, kHeight}, offsets);
}

std::pair<float, float> shift_of(const layout::StickyShifts& shifts, const layout::LayoutBox& box) {
  auto it = shifts.moved.find(&box);
  return it == shifts.moved.end() ? std::pair{0.0f, 0.0f} : it->second;
}

TEST(Sticky, ShiftsAtScrollPositions) {
  const std::string tall = "<div style='height:2000px'></div>";
  struct Case {
    const char* what;
    std::string markup;
    float sx, sy;
    std::optional<Scrolled> element;
    float dx, dy;
  } cases[] = {
      {"top 0, not scrolled: stays", "<div id=s style='position:sticky;top:0;height:20px'></div>" + tall, 0, 0, {},
       0, 0},
      {"top 0, scrolled 100: follows the viewport's top",
       "<div id=s style='position:sticky;top:0;height:20px'></div>" + tall, 0, 100, {}, 0, 100},
      {"top 10: stays until the viewport passes it",
       "<div style='height:300px'></div><div id=s style='position:sticky;top:10px;height:20px'></div>" + tall,
       0, 250, {}, 0, 0},
      {"top 10: then keeps 10 px below the viewport's top",
       "<div style='height:300px'></div><div id=s style='position:sticky;top:10px;height:20px'></div>" + tall, 0, 400,
       {}, 0, 110},
      {"held at the bottom of its containing block",
       "<div style='height:300px'><div id=s style='position:sticky;top:10px;height:50px'></div></div>" + tall, 0,
       1000, {}, 0, 250},
      {"its margins keep it further inside",
       "<div style='height:300px'><div id=s style='position:sticky;top:10px;height:50px;margin-bottom:20px'></div>"
       "</div>" + tall,
       0, 1000, {}, 0, 230},
      {"top and bottom on a box taller than the room between them: top holds",
       "<div style='height:300px'></div><div id=s style='position:sticky;top:10px;bottom:10px;height:700px'></div>" +
           tall,
       0, 400, {}, 0, 110},
      {"top as a percentage of the viewport's height",
       "<div id=s style='position:sticky;top:10%;height:20px'></div>" + tall, 0, 100, {}, 0, 160},
      {"bottom 0: raised to the viewport's bottom",
       "<div style='height:1000px'><div style='height:800px'></div>"
       "<div id=s style='position:sticky;bottom:0;height:50px'></div></div>" + tall,
       0, 0, {}, 0, -250},
      {"bottom 0: never above its containing block's top",
       "<div style='height:900px'></div><div style='height:400px'>"
       "<div id=s style='position:sticky;bottom:0;height:50px'></div></div>" + tall,
       0, 0, {}, 0, 0},
      {"left 5: follows a horizontal scroll",
       "<div style='width:3000px;height:100px'><div id=s style='position:sticky;left:5px;width:50px;height:20px'>"
       "</div></div>",
       200, 0, {}, 205, 0},
      {"right 0: pulled left to the viewport's right edge",
       "<div style='width:3000px;height:100px;display:flex'><div style='width:1000px;flex:none'></div>"
       "<div id=s style='position:sticky;right:0;width:50px;height:20px;flex:none'></div></div>",
       0, 0, {}, -250, 0},
      {"inside a scrolled box: its content box is the view",
       "<div id=sc style='overflow:auto;height:200px;padding:10px'><div id=s style='position:sticky;top:0;"
       "height:20px'></div><div style='height:1000px'></div></div>" + tall,
       0, 0, Scrolled{"sc", 0, 300}, 0, 300},
      {"inside a scroll container the page's scroll does not count",
       "<div id=sc style='overflow:auto;height:200px;margin-top:50px'><div id=s style='position:sticky;top:0;"
       "height:20px'></div><div style='height:1000px'></div></div>" + tall,
       0, 500, {}, 0, 0},
      {"inside overflow hidden, which nobody scrolls, it stays",
       "<div style='overflow:hidden;height:200px'><div id=s style='position:sticky;top:0;height:20px'></div>"
       "<div style='height:1000px'></div></div>" + tall,
       0, 100, {}, 0, 0},
      {"a table header cell sticks inside its table, past its row",
       "<table style='border-spacing:0'><thead><tr><th id=s style='position:sticky;top:0;height:30px;padding:0'>"
       "</th></tr></thead><tbody><tr><td style='height:500px;padding:0'></td></tr></tbody></table>" + tall,
       0, 200, {}, 0, 200},
      {"inside a fixed box it never moves",
       "<div style='position:fixed;top:0;height:100px;width:100px'><div id=s style='position:sticky;top:0;"
       "height:20px'></div></div>" + tall,
       0, 100, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LOAD_OR_SKIP(page, c.markup, kReset, kWidth, kHeight);
    std::vector<layout::StickyBox> boxes;
    layout::StickyShifts shifts = shifts_at(*page, c.sx, c.sy, c.element, boxes);
    auto [dx, dy] = shift_of(shifts, page->at("s"));
    EXPECT_FLOAT_EQ(dx, c.dx);
    EXPECT_FLOAT_EQ(dy, c.dy);
  }
}

// Layout places a sticky box as a static one, whatever its insets; the
// boxes after it follow it in the flow.
TEST(Sticky, LayoutLeavesTheBoxInTheFlow) {
  LOAD_OR_SKIP(page,
               "<div id=a style='height:40px'></div><div id=s style='position:sticky;top:100px;left:30px;"
               "height:20px'></div><div id=b style='height:10px'></div>",
               kReset);
  EXPECT_FLOAT_EQ(page->at("s").rect.y, 40);
  EXPECT_FLOAT_EQ(page->at("s").rect.x, 0);
  EXPECT_FLOAT_EQ(page->at("b").rect.y, 60);
}

// A sticky box inside another moves with it, and then against the view
// itself inside its own containing block (the outer box).
TEST(Sticky, NestedBoxesAddTheirShifts) {
  LOAD_OR_SKIP(page,
               "<div style='height:1000px'><div id=o style='position:sticky;top:0;height:300px'>"
               "<div style='height:100px'></div><div id=i style='position:sticky;top:20px;height:30px'></div>"
               "</div></div><div style='height:2000px'></div>",
               kReset, kWidth, kHeight);
  std::vector<layout::StickyBox> boxes;
  layout::StickyShifts shifts = shifts_at(*page, 0, 500, std::nullopt, boxes);
  EXPECT_EQ(shift_of(shifts, page->at("o")), (std::pair{0.0f, 500.0f}));
  // The outer box's shift brings the inner one to 600; its own top 20 is
  // then below the view's top, so it moves no further.
  EXPECT_EQ(shift_of(shifts, page->at("i")), (std::pair{0.0f, 0.0f}));
  shifts = shifts_at(*page, 0, 790, std::nullopt, boxes);
  // The outer box is held at its block's bottom (700), the inner one goes
  // on to 810 but no lower than the outer box's bottom (1000 - 30).
  EXPECT_EQ(shift_of(shifts, page->at("o")), (std::pair{0.0f, 700.0f}));
  EXPECT_EQ(shift_of(shifts, page->at("i")), (std::pair{0.0f, 10.0f}));
}

layout::HitResult hit_at(const layouttest::Page& page, float vx, float vy, float sx, float sy,
                         const layout::ScrollOffsets& offsets, const layout::StickyShifts& sticky) {
  layout::HitResult r;
  layout::hit_test(page.root, vx + sx, vy + sy, vx, vy, false, offsets, r, &sticky);
  return r;
}

// The shifted header covers the viewport's top; where layout put it lies out of view.
TEST(Sticky, HitTestingMeetsTheShiftedBox) {
  LOAD_OR_SKIP(page,
               "<div id=h style='position:sticky;top:0;height:30px'><span id=t>head</span></div>"
               "<div id=under style='height:2000px'></div>",
               kReset, kWidth, kHeight);
  std::vector<layout::StickyBox> boxes;
  layout::StickyShifts shifts = shifts_at(*page, 0, 400, std::nullopt, boxes);
  EXPECT_EQ(hit_at(*page, 300, 10, 0, 400, {}, shifts).node, page->id("h"));
  EXPECT_EQ(hit_at(*page, 300, 40, 0, 400, {}, shifts).node, page->id("under"));
  layout::StickyShifts none;
  EXPECT_EQ(hit_at(*page, 300, 10, 0, 400, {}, none).node, page->id("under"));
}

// A header cell shifted past its row lies over the cells of the rows after
// it: it is met after all the table's in-flow content, as it paints.
TEST(Sticky, HitTestingReachesACellShiftedOutOfItsRow) {
  LOAD_OR_SKIP(page,
               "<table style='border-spacing:0;width:200px'><thead><tr><th id=th style='position:sticky;top:0;"
               "height:30px;padding:0'></th></tr></thead><tbody><tr><td id=td style='height:800px;padding:0'>"
               "</td></tr></tbody></table><div style='height:2000px'></div>",
               kReset, kWidth, kHeight);
  std::vector<layout::StickyBox> boxes;
  layout::StickyShifts shifts = shifts_at(*page, 0, 300, std::nullopt, boxes);
  EXPECT_EQ(hit_at(*page, 50, 10, 0, 300, {}, shifts).node, page->id("th"));
  EXPECT_EQ(hit_at(*page, 50, 40, 0, 300, {}, shifts).node, page->id("td"));
}

TEST(Sticky, HitTestingInsideAScrolledBox) {
  LOAD_OR_SKIP(page,
               "<div id=sc style='overflow:auto;height:200px;width:300px'><div id=h style='position:sticky;top:0;"
               "height:30px'></div><div id=body style='height:1000px'></div></div>",
               kReset, kWidth, kHeight);
  std::vector<layout::StickyBox> boxes;
  layout::ScrollOffsets offsets{{page->id("sc"), {0, 250}}};
  layout::StickyShifts shifts = shifts_at(*page, 0, 0, Scrolled{"sc", 0, 250}, boxes);
  EXPECT_EQ(hit_at(*page, 50, 10, 0, 0, offsets, shifts).node, page->id("h"));
  EXPECT_EQ(hit_at(*page, 50, 40, 0, 0, offsets, shifts).node, page->id("body"));
}

}  // namespace
