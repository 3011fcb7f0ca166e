// Boxes with 3D transforms seen in perspective, painted and compared with
// headless Chromium's screenshots of the same pages (taken with
// --disable-gpu, its software path), allowing for antialiased edges.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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

struct Case {
  const char* what;
  const char* screenshot;
  std::string markup, sheet;
};

// A flat card, a flipped one showing its back, and one turned 150deg (the
// back, in perspective); cards tilted about y and x by their parents'
// perspectives (one from its corner) and one by perspective() in its own
// transform.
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
};

TEST(Perspective, MatchesChromiumsSoftwarePaint) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    PAINT_OR_SKIP(r, c.markup, c.sheet, kWidth, kHeight);
    // Inside the shapes and on the white around them every pixel agrees
    // closely; along their edges (about 700 px of them on each page) the
    // coverage of a pixel may differ, so up to half of those differ by more.
    int off = pixels_off(*r, c.screenshot, 40);
    ASSERT_GE(off, 0) << "the screenshot cannot be read";
    EXPECT_LE(off, 350);
    EXPECT_LE(pixels_off(*r, c.screenshot, 3), 1400);
  }
}

}  // namespace
