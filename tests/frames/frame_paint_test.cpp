// A tab's paint draws each child frame at its iframe's box, clipped to the
// box, and records where for the input routing.
#include <gtest/gtest.h>

#include "input_fixture.h"
#include "page/frames/input.h"

namespace {

using frames_test::FramedPage;

// The iframe's content box is (55, 45) to (255, 245), inside a 5 px blue border.
constexpr const char* kTop =
    "<style>body{margin:0;background:rgb(255,255,255)} iframe{position:absolute;left:50px;top:40px;width:200px;"
    "height:200px;border:5px solid rgb(0,0,255);padding:0}</style><iframe id=f></iframe>";
constexpr const char* kSrcdoc =
    "<body style='margin:0;background:rgb(0,160,0)'><div style='width:20px;height:20px;"
    "background:rgb(255,0,0)'></div><div style='height:1000px'></div>";

constexpr uint32_t kGreen = 0xff00a000, kRed = 0xffff0000, kBlue = 0xff0000ff, kWhite = 0xffffffff;

TEST(FramePaint, FrameDocumentAtItsBoxClippedToIt) {
  NEED_FONTS();
  FramedPage t(kTop);
  // A viewport larger than the box: what lies beyond the box is cut off.
  auto frame = t.add_frame(t.top, "f", kSrcdoc, "about:srcdoc", {}, "", 300, 260);
  t.paint();
  EXPECT_EQ(t.pixel(60, 50), kRed);     // the frame document's first box, at the content box's corner
  EXPECT_EQ(t.pixel(54, 50), kBlue);    // the iframe's border around it
  EXPECT_EQ(t.pixel(100, 100), kGreen);  // the body's colour fills the frame
  EXPECT_EQ(t.pixel(200, 240), kGreen);
  EXPECT_EQ(t.pixel(257, 100), kBlue);   // right border
  EXPECT_EQ(t.pixel(100, 247), kBlue);   // bottom border
  EXPECT_EQ(t.pixel(270, 100), kWhite);  // the 300 px viewport does not spill out
  EXPECT_EQ(t.pixel(100, 270), kWhite);
  ASSERT_TRUE(frame->borrow()->painted_box);
  EXPECT_EQ(*frame->borrow()->painted_box, (page::FrameBox{55, 45, 300, 260}));
}

TEST(FramePaint, ScrolledFrameAndItsIndicator) {
  NEED_FONTS();
  FramedPage t(kTop);
  auto frame = t.add_frame(t.top, "f", kSrcdoc, "about:srcdoc", {}, "", 200, 200);
  frame->borrow_mut()->page.scroll_y = 10;
  t.paint();
  EXPECT_EQ(t.pixel(60, 50), kRed);  // rows 10 to 20 of the square
  EXPECT_EQ(t.pixel(60, 58), kGreen);
  // The 1020 px document in a 200 px frame shows the indicator near the top right.
  EXPECT_NE(t.pixel(55 + 200 - 5, 60), kGreen);
  EXPECT_EQ(t.pixel(55 + 200 - 1, 60), kGreen);
}

TEST(FramePaint, NestedFramesPaintInsideTheirParentFrame) {
  NEED_FONTS();
  FramedPage t(kTop);
  auto outer = t.add_frame(t.top, "f",
                           "<body style='margin:0'><iframe id=g style='position:absolute;left:30px;top:20px;"
                           "width:40px;height:30px;border:0;padding:0'></iframe>",
                           "https://top.test/outer.html", {}, "", 200, 200);
  auto inner = t.add_frame(outer->borrow_mut()->page, "g", "<body style='background:rgb(0,160,0)'>",
                           "https://top.test/inner.html", {}, "", 40, 30);
  t.paint();
  EXPECT_EQ(t.pixel(55 + 30, 45 + 20), kGreen);
  EXPECT_EQ(t.pixel(55 + 69, 45 + 49), kGreen);
  EXPECT_EQ(t.pixel(55 + 70, 45 + 20), kWhite);
  EXPECT_EQ(t.pixel(55 + 29, 45 + 20), kWhite);
  // Recorded in the outer frame's viewport coordinates.
  EXPECT_EQ(*inner->borrow()->painted_box, (page::FrameBox{30, 20, 40, 30}));
}

// The whole road: an srcdoc iframe loads through the frame loader, the tab
// paints it at its box, and a press on a link inside it loads the link's
// document into the frame through the frame's request service.
TEST(FramePaint, LoadedSrcdocFramePaintsAndTakesClicks) {
  NEED_FONTS();
  std::string markup = std::string(kTop).replace(std::string(kTop).find("<iframe id=f>"), 13,
      "<iframe id=f srcdoc=\"<body style='margin:0;background:rgb(0,160,0)'><a href='data:text/html,<p>next' "
      "style='display:block;height:30px'>next</a>\">");
  FramedPage t(markup);
  t.paint();  // lays the tab out, so that its iframe gets a frame
  t.settle();
  t.paint();
  EXPECT_EQ(t.pixel(100, 100), kGreen);
  EXPECT_EQ(t.pixel(54, 100), kBlue);
  page::FrameHandle frame = t.top.page_state->borrow()->frames.at(0);
  EXPECT_EQ(frame->borrow()->page.url.serialize(), "about:srcdoc");
  EXPECT_TRUE(page::frames::activate_element(t.top, 60, 50, 0));
  t.settle();
  EXPECT_EQ(frame->borrow()->page.url.serialize(), "data:text/html,<p>next");
  t.paint();
  EXPECT_EQ(t.pixel(100, 100), kWhite);  // the new document has no background of its own
  EXPECT_EQ(t.pixel(54, 100), kBlue);
}

}  // namespace

namespace {

// An image inside a frame's page is fetched for that page, decoded into its
// store and painted inside the frame.
TEST(FramePaint, ImagesOfAFramePageLoadAndPaint) {
  NEED_FONTS();
  const std::string png =
      "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGM4wcAARAwQCgAZDgMhfGVi9QAAAABJRU5ErkJggg==";
  std::string markup = std::string(kTop).replace(std::string(kTop).find("<iframe id=f>"), 13,
      "<iframe id=f srcdoc=\"<body style='margin:0;background:rgb(0,160,0)'><img src='" + png +
      "' style='display:block;width:40px;height:40px'>\">");
  FramedPage t(markup);
  t.paint();
  t.settle();
  page::FrameHandle frame = t.top.page_state->borrow()->frames.at(0);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (frame->borrow()->page.decoded_images.empty() && std::chrono::steady_clock::now() < deadline) {
    t.paint();  // the frame's page asks for its images when it is laid out
    page::frames::tick_frames(t.top);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(frame->borrow()->page.decoded_images.count(png), 1u);
  t.paint();
  EXPECT_EQ(t.pixel(70, 60), 0xffc80000u);   // the image, at the frame's content corner
  EXPECT_EQ(t.pixel(120, 120), kGreen);      // the frame's background beside it
}

}  // namespace
