// Boxes with 3D transforms seen in perspective, painted and compared with
// headless Chromium's screenshots of the same pages (taken with
// --disable-gpu, its software path), allowing for antialiased edges.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "css/computed_style.h"
#include "css/transform.h"
#include "paint_fixture.h"
#include "support/testdata.h"

namespace {

constexpr int kWidth = 360, kHeight = 110;

// Pixels whose largest channel difference from the screenshot passes
// `tolerance`; -1 when the screenshot cannot be read.
int pixels_off(const painttest::Painted& ours, const char* screenshot, int tolerance) {
  std::string path = testsupport::source_path(std::string("tests/paint/pages/") + screenshot).string();
  cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_width(png) != kWidth ||
      cairo_image_surface_get_height(png) != kHeight) {
    cairo_surface_destroy(png);
    return -1;
  }
  cairo_surface_flush(png);
  const unsigned char* data = cairo_image_surface_get_data(png);
  const int stride = cairo_image_surface_get_stride(png);
  int off = 0;
  for (int y = 0; y < kHeight; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
    for (int x = 0; x < kWidth; ++x) {
      uint32_t want = row[x] & 0xFFFFFF, got = ours.at(x, y);
      int d = std::max({std::abs(painttest::red(want) - painttest::red(got)),
                        std::abs(painttest::green(want) - painttest::green(got)),
                        std::abs(painttest::blue(want) - painttest::blue(got))});
      off += d > tolerance;
    }
  }
  cairo_surface_destroy(png);
  std::fprintf(stderr, "%s: %d off by more than %d\n", screenshot, off, tolerance);
  return off;
}

// The page painted after its transformed boxes were moved by their
// translations, as the page's layout pass does (a face turned and then
// pushed out along z moves across the page too).
std::unique_ptr<painttest::Painted> paint_moved(const std::string& markup, const std::string& sheet) {
  auto page = layouttest::load(markup, sheet, float(kWidth), float(kHeight));
  if (!page) return nullptr;
  std::vector<layout::LayoutBox*> stack{&page->root};
  while (!stack.empty()) {
    layout::LayoutBox& b = *stack.back();
    stack.pop_back();
    if (b.style && (!b.style->transform_is_none() || b.style->translate[0].kind != css::kMarkerKind)) {
      css::Point2 t = css::translation_px(*b.style, b.rect.w, b.rect.h);
      b.translate(t.x, t.y);
    }
    for (layout::LayoutBox& c : b.children) stack.push_back(&c);
  }
  page->root.overflow_rect();
  auto out = std::make_unique<painttest::Painted>(std::move(page), kWidth, kHeight);
  paint::Painter p = out->canvas.painter(*out->page->text, 1);
  p.paint(out->page->root);
  return out;
}

struct Case {
  const char* what;
  const char* screenshot;
  std::string markup, sheet;
  // Pixels off by more than 40 and by more than 3 allowed along the edges.
  int edge_off = 350, edge_off_3 = 1400;
};

// A flat card, a flipped one showing its back, and one turned 150deg (the
// back, in perspective); cards tilted about y and x by their parents'
// perspectives (one from its corner) and one by perspective() in its own
// transform; three cubes of six faces and stacks of cards along z (one of
// them a preserve-3d box inside another), whose tree order is not their
// depth order.
const Case kCases[] = {
    {"flip cards", "flip-cards.png",
     "<div class=scene style='left:10px'><div class=card><div class='face front'></div>"
     "<div class='face back'></div></div></div>"
     "<div class=scene style='left:130px'><div class='card flipped'><div class='face front'></div>"
     "<div class='face back'></div></div></div>"
     "<div class=scene style='left:250px'><div class='card half'><div class='face front'></div>"
     "<div class='face back'></div></div></div>",
     "body{margin:0;background:#fff}"
     ".scene{position:absolute;top:20px;width:100px;height:70px;perspective:300px}"
     ".card{width:100%;height:100%;position:relative;transform-style:preserve-3d}"
     ".face{position:absolute;inset:0;backface-visibility:hidden}"
     ".front{background:#2a6}.back{background:#c33;transform:rotateY(180deg)}"
     ".flipped{transform:rotateY(180deg)}.half{transform:rotateY(150deg)}"},
    {"perspective tilts", "perspective-tilts.png",
     "<div class=scene><div class=card></div></div><div class=b><div class=c></div></div><div class=d></div>",
     "body{margin:0;background:#fff}"
     ".scene{position:absolute;left:20px;top:15px;width:100px;height:70px;perspective:200px}"
     ".card{width:100px;height:70px;background:#2a6;transform:rotateY(35deg)}"
     ".b{position:absolute;left:150px;top:15px;width:80px;height:60px;perspective:150px;perspective-origin:0 0}"
     ".c{width:80px;height:60px;background:#c33;transform:rotateX(40deg)}"
     ".d{position:absolute;left:270px;top:20px;width:60px;height:40px;background:#36c;"
     "transform:perspective(125px) translateZ(10px) rotateY(-50deg)}"},
    {"preserved cubes", "preserved-cubes.png",
     "<div class=scene style=\"left:15px\"><div class=\"cube a\"><div class=\"f front\">"
     "</div><div class=\"f right\"></div><div class=\"f top\"></div><div class=\"f left\">"
     "</div><div class=\"f bottom\"></div><div class=\"f back\"></div></div></div>"
     "<div class=scene style=\"left:140px\"><div class=\"cube b\"><div class=\"f front\">"
     "</div><div class=\"f right\"></div><div class=\"f top\"></div><div class=\"f left\">"
     "</div><div class=\"f bottom\"></div><div class=\"f back\"></div></div></div>"
     "<div class=scene style=\"left:265px\"><div class=\"cube c\"><div class=\"f front\">"
     "</div><div class=\"f right\"></div><div class=\"f top\"></div><div class=\"f left\">"
     "</div><div class=\"f bottom\"></div><div class=\"f back\"></div></div></div>",
     "body{margin:0;background:#fff}.scene{position:absolute;top:20px;width:70px;height:70px;perspective:300px}"
     ".cube{position:relative;width:70px;height:70px;transform-style:preserve-3d}"
     ".f{position:absolute;left:5px;top:5px;width:60px;height:60px}.front{background:#2a6;transform:translateZ(30px)}"
     ".right{background:#36c;transform:rotateY(90deg) translateZ(30px)}"
     ".top{background:#c93;transform:rotateX(90deg) translateZ(30px)}"
     ".left{background:#939;transform:rotateY(-90deg) translateZ(30px)}"
     ".bottom{background:#3cc;transform:rotateX(-90deg) translateZ(30px)}"
     ".back{background:#c33;transform:rotateY(180deg) translateZ(30px)}.a{transform:rotateX(-25deg) rotateY(35deg)}"
     ".b{transform:rotateX(30deg) rotateY(-140deg)}.c{transform:rotateX(160deg) rotateY(60deg) rotateZ(20deg)}",
     // Three cubes have about 1100 px of edges.
     500, 1700},
    {"preserved stacks", "preserved-stacks.png",
     "<div class=scene style=\"left:10px\"><div class=\"stack turn\"><div class=\"p near\">"
     "</div><div class=\"p mid\"></div><div class=\"p far\"></div></div></div><div class=scene style=\"left:130px\">"
     "<div class=\"stack tilt\"><div class=\"p near\"></div><div class=\"p mid\"></div>"
     "<div class=\"p far\"></div></div></div><div class=scene style=\"left:250px\">"
     "<div class=\"stack turn\"><div class=\"inner\"><div class=\"p i1\"></div><div class=\"p i2\">"
     "</div></div><div class=\"p far\"></div></div></div>",
     "body{margin:0;background:#fff}.scene{position:absolute;top:15px;width:100px;height:80px;perspective:250px}"
     ".stack{position:relative;width:100px;height:80px;transform-style:preserve-3d;background:#ddd}"
     ".p{position:absolute;width:50px;height:40px}.near{background:#2a6;left:10px;top:10px;transform:translateZ(40px)}"
     ".mid{background:#36c;left:25px;top:20px;transform:translateZ(0)}"
     ".far{background:#c33;left:40px;top:30px;transform:translateZ(-40px)}"
     ".turn{transform:rotateY(50deg)}.tilt{transform:rotateX(-45deg) rotateZ(10deg)}"
     ".inner{position:absolute;left:30px;top:20px;width:50px;height:40px;transform-style:preserve-3d;transform:translateZ(40px) rotateY(-35deg)}"
     ".inner .p{left:0;top:0;width:40px;height:30px}.i1{background:#c93;transform:translateZ(30px)}"
     ".i2{background:#939;transform:translateZ(-30px)}"},
};

TEST(Perspective, MatchesChromiumsSoftwarePaint) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    auto r = paint_moved(c.markup, c.sheet);
    if (!r) {
      if (std::getenv("CI")) FAIL() << "no installed fonts";
      GTEST_SKIP() << "no installed fonts";
    }
    // Inside the shapes and on the white around them every pixel agrees
    // closely; along their edges (about 700 px of them on each page) the
    // coverage of a pixel may differ, so up to half of those differ by more.
    int off = pixels_off(*r, c.screenshot, 40);
    ASSERT_GE(off, 0) << "the screenshot cannot be read";
    EXPECT_LE(off, c.edge_off);
    EXPECT_LE(pixels_off(*r, c.screenshot, 3), c.edge_off_3);
  }
}

}  // namespace
