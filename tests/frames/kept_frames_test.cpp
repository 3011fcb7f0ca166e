// A tab with child frames painted over its kept pixels: when the page, a
// scroll container or a frame only scrolled, each frame must equal the same
// frame painted in full, and each child frame must record where it shows.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "input_fixture.h"
#include "page/kept_paint.h"

namespace {

using frames_test::FramedPage;
using testsupport::text_context;

// A tall document: text in boxes with borders, rounded corners and two
// background colours, after whatever `extra` adds.
std::string tall(const std::string& extra, int paragraphs = 40) {
  std::string body;
  for (int i = 0; i < paragraphs; ++i) {
    body += "<p style='margin:6px 3px;padding:2px;border:1px solid #36c;border-radius:5px;background:#" +
            std::string(i % 2 ? "fe9" : "cdf") + "'>Paragraph " + std::to_string(i) + " of a page, jg</p>";
  }
  return "<style>body{margin:5px;font:13px/1.3 sans-serif}</style>" + extra + body;
}

// Pixels of `rect` where two surfaces differ.
size_t differing(const raster::Surface& kept, const raster::Surface& full, const page::PageRect& rect) {
  size_t differ = 0;
  for (auto row = uint32_t(rect.y); row < uint32_t(rect.y + rect.height); ++row) {
    for (auto x = uint32_t(rect.x); x < uint32_t(rect.x + rect.width); ++x) {
      size_t at = size_t(row) * kept.width + x;
      differ += kept.pixels[at] != full.pixels[at];
    }
  }
  return differ;
}

struct View {
  float scale;
  page::PageRect rect;
};
constexpr View kViews[] = {{1, {0, 0, 240, 180}}, {2, {14, 22, 300, 200}}};

// What each step scrolls: the page, its first frame, the first frame's own
// frame, or the page's scroll container with id s.
enum class Scrolls { page, frame, nested, container };

struct Case {
  const char* name;
  std::string top, frame, nested;  // nested: the markup of the frame's iframe g, when there is one
  Scrolls what;
  bool moves;  // whether the kept pixels move
};

void set_scroll(FramedPage& t, page::FrameHandle& frame, page::FrameHandle& nested, Scrolls what, float y) {
  switch (what) {
    case Scrolls::page: t.top.scroll_y = y; break;
    case Scrolls::frame: frame->borrow_mut()->page.scroll_y = y; break;
    case Scrolls::nested: nested->borrow_mut()->page.scroll_y = y; break;
    case Scrolls::container:
      t.top.element_scroll[*t.top.document->borrow()->get_element_by_id("s")] = {0, y};
      break;
  }
}

std::optional<page::FrameBox> painted(const page::FrameHandle& frame) { return frame->borrow()->painted_box; }

void expect_same_box(const std::optional<page::FrameBox>& kept, const std::optional<page::FrameBox>& full) {
  ASSERT_EQ(kept.has_value(), full.has_value());
  if (!kept) return;
  EXPECT_NEAR(kept->x, full->x, 0.01);
  EXPECT_NEAR(kept->y, full->y, 0.01);
  EXPECT_EQ(kept->width, full->width);
  EXPECT_EQ(kept->height, full->height);
}

// Each frame painted through kept pixels equals the frame painted in full,
// and each child frame's recorded place is the one the full paint records,
// over pages scrolled with frames in them (frames holding transformed,
// fixed and nested content, at fractional places, in a scrolled scroller),
// and frames and nested frames scrolled inside (rounded, in a rotated box,
// under neighbours reaching over them), at two scales. Frames that must be
// painted in full (a page with a fixed box holding a transformed one, an
// animation in a frame) are in the table.
TEST(KeptFrames, ScrolledFramesEqualFullPaints) {
  NEED_FONTS();
  const std::string iframe = "<iframe id=f style='display:block;width:170px;height:110px;margin:8px 20px;"
                             "border:3px solid #555;padding:0;background:#fff'></iframe>";
  const std::string nested_iframe = "<iframe id=g style='display:block;width:90px;height:60px;margin:4px 12px;"
                                    "border:2px solid #a33;padding:0'></iframe>";
  const std::string busy = "<div style='position:fixed;top:0;left:0;right:0;height:18px;background:#234;color:#fff;"
                           "box-shadow:0 3px 5px #000'>Header</div><div style='margin:20px;width:40px;height:30px;"
                           "background:#396;transform:rotate(21deg)'></div><div style='height:15px;margin:9px;"
                           "outline:4px solid #f80;outline-offset:3px;box-shadow:0 8px 6px 3px #0c0'></div>";
  const Case cases[] = {
      {"page over a frame", tall("<div style='height:24px'>Top</div>" + iframe), tall(""), "", Scrolls::page, true},
      {"page over two frames and a fixed header",
       tall("<div style='position:fixed;top:0;left:0;right:0;height:20px;background:rgba(0,0,90,.7)'></div>" +
            iframe + "<iframe style='width:120px;height:70px'></iframe>"),
       tall(busy), "", Scrolls::page, true},
      {"page over a frame with a turned box", tall(iframe),
       tall("<div style='margin:30px;width:50px;height:40px;background:#c39;transform:rotate(-30deg)'></div>"), "",
       Scrolls::page, true},
      {"page over nested frames", tall(iframe), tall(nested_iframe), tall("", 12), Scrolls::page, true},
      {"frame", tall("<div style='height:24px'>Top</div>" + iframe), tall(""), "", Scrolls::frame, true},
      {"frame with fixed, turned and outlined boxes", tall(iframe), tall(busy), "", Scrolls::frame, true},
      {"frame holding a frame", tall("<div style='height:13px'>x</div>" + iframe), tall(nested_iframe), tall("", 12), Scrolls::frame, true},
      {"frame under neighbours reaching over it",
       tall("<h3 style='margin:0;font:30px/10px serif'>Heading jg</h3>" + iframe +
            "<p style='margin-top:-20px;position:relative;background:#fc9;width:50px'>over</p><div "
            "style='position:absolute;top:60px;left:100px;width:30px;height:90px;background:rgba(0,0,200,.5)'></div>"),
       tall(""), "", Scrolls::frame, true},
      {"frame in a scroller", tall("<div id=s style='height:130px;overflow:auto;background:#ffe'>" + iframe +
                                   tall("", 10) + "</div>"),
       tall(""), "", Scrolls::container, true},
      {"frame at a fractional place", tall("<div style='height:10.3px'></div>" + iframe), tall(""), "",
       Scrolls::frame, true},
      {"page over a frame at a fractional place", tall("<div style='height:10.3px'></div>" + iframe), tall(""), "",
       Scrolls::page, true},
      {"nested frame", tall(iframe), tall(nested_iframe), tall("", 12), Scrolls::nested, true},
      {"rounded frame", tall(std::string(iframe).replace(iframe.find("padding:0"), 9, "border-radius:9px")),
       tall(""), "", Scrolls::frame, true},
      {"frame in a turned box", tall("<div style='transform:rotate(2deg)'>" + iframe + "</div>"), tall(""), "",
       Scrolls::frame, true},
      {"frame beside a fixed, turned box",
       tall("<div style='position:fixed;top:5px;left:5px'><div style='transform:rotate(10deg);width:30px;"
            "height:30px;background:#c33'></div></div>" + iframe),
       tall(""), "", Scrolls::frame, false},
      {"animated frame", tall(iframe),
       tall("<style>@keyframes k{to{margin-left:50px}}</style><div style='animation:k 100s infinite;width:20px;"
            "height:20px;background:#c00'></div>"),
       "", Scrolls::page, false},
  };
  const float scrolls[] = {0, 16, 48, 96, 72, 40, 300, 260, 260.5f, 232.5f, 200, 180};
  for (const Case& c : cases) {
    for (const View& v : kViews) {
      SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(int(v.scale)));
      FramedPage t(c.top);
      page::FrameHandle frame = t.add_frame(t.top, "f", c.frame, "https://top.test/f.html");
      page::FrameHandle nested;
      if (!c.nested.empty()) nested = t.add_frame(frame->borrow_mut()->page, "g", c.nested, "https://top.test/g.html");
      uint32_t W = 340, H = 240;
      raster::Surface kept_surface(W, H);
      raster::ScaledImageCache cache;
      page::PaintInputs in{kept_surface, *text_context(), cache};
      in.device_scale = v.scale;
      page::KeptPaint kept;
      for (float y : scrolls) {
        set_scroll(t, frame, nested, c.what, y);
        page::paint_kept(in, &t.top, v.rect, kept);
        std::optional<page::FrameBox> kept_frame = painted(frame), kept_nested;
        if (nested) kept_nested = painted(nested);
        raster::Surface full(W, H);
        page::PaintInputs full_in{full, *text_context(), cache};
        full_in.device_scale = v.scale;
        page::Page::paint(full_in, &t.top, v.rect);
        EXPECT_EQ(differing(kept_surface, full, v.rect), 0u) << "scroll " << y;
        expect_same_box(kept_frame, painted(frame));
        if (nested) expect_same_box(kept_nested, painted(nested));
      }
      if (c.moves) {
        EXPECT_GE(kept.moved_frames, 7u);
      } else {
        EXPECT_EQ(kept.moved_frames, 0u);
      }
      EXPECT_EQ(kept.moved_frames + kept.full_frames, std::size(scrolls));
    }
  }
}

// A change inside one frame (its scroll offset, a form value, an element's
// scroll, a hovered link) paints only where that frame shows; a change in
// two frames at once, or in a frame and the page, paints the frame in full.
// Each frame equals the same frame painted in full.
TEST(KeptFrames, ChangesInOneFramePaintOnlyThatFrame) {
  NEED_FONTS();
  const std::string iframe = "<iframe id=f style='display:block;width:170px;height:110px;border:0'></iframe>"
                             "<iframe id=h style='display:block;width:170px;height:60px;border:0'></iframe>";
  FramedPage t(tall(iframe));
  page::FrameHandle frame = t.add_frame(t.top, "f", tall(""), "https://top.test/f.html");
  page::FrameHandle other = t.add_frame(t.top, "h", tall(""), "https://top.test/h.html");
  raster::Surface surface(240, 180);
  raster::ScaledImageCache cache;
  page::PaintInputs in{surface, *text_context(), cache};
  page::KeptPaint kept;
  page::PageRect rect{0, 0, 240, 180};
  struct Step {
    const char* name;
    std::function<void()> change;
    bool in_part;
  } steps[] = {
      {"first paint", [] {}, false},
      {"frame scrolled", [&] { frame->borrow_mut()->page.scroll_y = 32; }, true},
      {"form value", [&] { (*frame->borrow_mut()->page.form_state)[3] = "typed"; }, true},
      {"element scrolled", [&] { frame->borrow_mut()->page.element_scroll[2] = {0, 5}; }, true},
      {"hovered link", [&] { other->borrow_mut()->hovered_link = 4; }, true},
      {"page and frame scrolled",
       [&] {
         t.top.scroll_y = 16;
         frame->borrow_mut()->page.scroll_y = 64;
       },
       false},
      {"two frames scrolled",
       [&] {
         frame->borrow_mut()->page.scroll_y = 16;
         other->borrow_mut()->page.scroll_y = 16;
       },
       false},
      {"other frame scrolled", [&] { other->borrow_mut()->page.scroll_y = 40; }, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    uint64_t full_before = kept.full_frames, part_before = kept.moved_frames;
    s.change();
    page::paint_kept(in, &t.top, rect, kept);
    raster::Surface full(240, 180);
    page::PaintInputs full_in{full, *text_context(), cache};
    page::Page::paint(full_in, &t.top, rect);
    EXPECT_EQ(differing(surface, full, rect), 0u);
    EXPECT_EQ(kept.moved_frames - part_before, s.in_part ? 1u : 0u);
    EXPECT_EQ(kept.full_frames - full_before, s.in_part ? 0u : 1u);
  }
}

}  // namespace
