// Geometry a full CSS renderer gives for small flex, grid and table fixtures;
// the cases this layout simplifies on purpose are listed with their reasons.
#include <cmath>

#include "layout_fixture.h"
#include "support/testdata.h"

namespace {

// One fixture and the rectangle expected for the element whose id is in `element`. Since -1 means
// unchecked, no case can expect a real coordinate of -1.
struct Case {
  const char* id;
  const char* markup;
  const char* sheet;
  const char* element;
  float x, y, w, h;
};

// The numbers follow from the sheets. In grid-fr-gap, 310 less the 10 gap leaves 300, split 100
// and 200, so k starts at 110. In flex-wrap-reverse two 120 px items fit in 300, the third wraps,
// and the reversed line order puts k's line second, at y 10. In grid-auto-flow-dense k goes back
// to the free third column of row one, at x 200. In table-auto-columns the 600 px are shared 100
// to 300, giving 150 and 450. In flex-align-baseline the 20 px padding of the first item pushes k
// down to y 20.
constexpr Case kCases[] = {
    {"flex-grow-equal", "<div id=c><div></div><div id=k></div><div></div></div>",
     "#c { display: flex; width: 300px; } #c div { flex: 1 1 0; height: 10px; }", "k", 100, 0, 100, 10},
    {"flex-wrap-reverse", "<div id=c><div id=k></div><div></div><div></div></div>",
     "#c { display: flex; flex-wrap: wrap-reverse; width: 300px; } #c div { width: 120px; height: 10px; }", "k", 0,
     10, 120, 10},
    {"flex-align-baseline",
     "<div id=c><div style='padding-top: 20px'>a</div><div id=k>b</div></div>",
     "#c { display: flex; align-items: baseline; font: 16px/20px sans-serif; }", "k", -1, 20, -1, 20},
    {"grid-fr-gap", "<div id=c><div></div><div id=k></div></div>",
     "#c { display: grid; width: 310px; grid-template-columns: 1fr 2fr; column-gap: 10px; grid-auto-rows: 10px; }",
     "k", 110, 0, 200, 10},
    {"grid-auto-flow-dense", "<div id=c><div></div><div></div><div id=k></div></div>",
     "#c { display: grid; width: 300px; grid-template-columns: 100px 100px 100px; grid-auto-rows: 10px; "
     "grid-auto-flow: row dense; } #c div { grid-column: span 2; } #c #k { grid-column: auto; }",
     "k", 200, 0, 100, 10},
    {"grid-area-single-name", "<div id=c><div id=k></div><div></div></div>",
     "#c { display: grid; width: 200px; grid-template-columns: 100px 100px; grid-template-rows: 10px 10px; "
     "grid-template-areas: 'a b' 'c c'; } #k { grid-area: c; }",
     "k", 0, 10, 200, 10},
    {"table-auto-columns", "<table><tr><td style='width:100px'></td><td id=k style='width:300px'></td></tr></table>",
     "table { width: 600px; border-spacing: 0; } td { padding: 0; }", "k", 150, 0, 450, 0},
};

TEST(LayoutReference, Geometry) {
  testsupport::Tally tally("layout reference geometry", testsupport::load_expected_differences(
                                                            testsupport::source_path("tests/layout/reference_expected.txt")));
  for (const Case& c : kCases) {
    // The reset puts the container at 0,0, so expected positions need no body margin added. The
    // case's own sheet comes after it and wins at equal specificity.
    LOAD_OR_SKIP(page, c.markup, std::string("html, body { margin: 0; padding: 0; } ") + c.sheet);
    const auto& r = page->at(c.element).rect;
    // -1 marks a value the case does not check (it depends on the installed fonts).
    auto near = [](float got, float want) { return want == -1 || std::fabs(got - want) <= 0.02f; };
    bool ok = near(r.x, c.x) && near(r.y, c.y) && near(r.w, c.w) && near(r.h, c.h);
    tally.record(c.id, ok, std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
                               std::to_string(r.h));
  }
}

}  // namespace
