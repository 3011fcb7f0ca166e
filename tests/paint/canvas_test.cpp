// The canvas-background box, whose colour belongs to the canvas the caller
// paints, and the content painters the box pass hands on to.
#include <gtest/gtest.h>

#include <string>

#include "paint_fixture.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000;

TEST(CanvasBackground, FirstInFlowChildWithOnlyAColourIsTheCanvas) {
  // The body is expected to leave out its red only when a plain colour is its whole background,
  // html has none and it is in flow; a root colour, a gradient or absolute positioning each makes
  // it paint.
  struct Case {
    const char* sheet;
    bool body_paints;
  } cases[] = {
      {"body{margin:0;height:50px;background-color:rgb(255,0,0)}", false},
      {"html{background-color:rgb(0,0,255)} body{margin:0;height:50px;background-color:rgb(255,0,0)}", true},
      {"body{margin:0;height:50px;background-color:rgb(255,0,0);background-image:linear-gradient(rgb(255,0,0),rgb(255,0,0))}", true},
      {"body{margin:0;height:50px;width:50px;position:absolute;background-color:rgb(255,0,0)}", true},
  };
  for (const Case& c : cases) {
    PAINT_OR_SKIP(r, "<p style='margin:0'></p>", c.sheet);
    // The probe lies inside the 50px body; a false case passes on any colour but red.
    EXPECT_EQ(r->at(10, 10) == kRed, c.body_paints) << c.sheet;
  }
}

TEST(ListMarkers, TextMarkersDrawTheirText) {
  PAINT_OR_SKIP(r, "<ol><li id=a>item</li></ol>",
                "body{margin:0} ol{margin:0;padding-left:40px;font-size:20px;color:rgb(0,0,0)}");
  const layout::ListMarker* m = r->page->at("a").marker.get();
  ASSERT_NE(m, nullptr);
  int ink = 0;
  // Takes the 16 rows above the marker's y; any pixel not pure white counts, so antialiased edges
  // do too.
  for (int y = int(m->y) - 16; y < int(m->y); ++y) {
    for (int x = int(m->x); x < int(m->x) + 14; ++x) ink += r->at(x, y) != kWhite;
  }
  EXPECT_GT(ink, 10);
}

}  // namespace
