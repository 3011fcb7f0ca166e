// Gradients, clip paths, masks and text reached through documents: the
// behaviour at their edges, and pictures compared with librsvg.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/cpu_time.h"
#include "svg/path_data.h"
#include "svg/render.h"
#include "svg/rsvg_oracle.h"
#include "svg/text.h"

namespace svg {
namespace {

// Text needs a provider; leaving it out gives the null default, with which text draws nothing. The
// provider is borrowed for the call, so the caller keeps it alive.
Pixmap draw(std::string_view text, uint32_t w, uint32_t h, TextProvider* provider = nullptr) {
  auto d = Document::parse(text);
  EXPECT_TRUE(d.has_value());
  return d ? d->render(w, h, 0xFF000000, provider) : Pixmap{};
}

uint32_t at(const Pixmap& p, uint32_t x, uint32_t y) { return p.pixels[size_t{y} * p.width + x]; }
// Enough for clip and mask tests, where what counts is how much of the shape is left and not its
// colour.
uint32_t alpha(const Pixmap& p, uint32_t x, uint32_t y) { return at(p, x, y) >> 24; }

TEST(SvgPaintServers, GradientsThroughTheDocument) {
  // Gradients a and b test inherited stops, c and d name each other, and p is a pattern. Each
  // element sits in its own band of rows, so one render answers for all of them.
  const char* doc =
      "<svg><defs><linearGradient id='a'><stop offset='0' stop-color='red'/>"
      "<stop offset='1' stop-color='blue'/></linearGradient>"
      "<linearGradient id='b' href='#a' x1='0.5'/>"
      "<linearGradient id='c' xlink:href='#d' xmlns:xlink='http://www.w3.org/1999/xlink'/>"
      "<linearGradient id='d' href='#c'><stop stop-color='lime'/></linearGradient>"
      "<pattern id='p'/></defs>"
      "<rect width='100' height='10' fill='url(#a)'/>"
      "<rect y='10' width='100' height='10' fill='url(#b)'/>"
      "<rect y='20' width='100' height='10' fill='url(#c)'/>"
      "<rect y='30' width='100' height='10' fill='url(#p) green'/>"
      "<rect y='40' width='100' height='10' fill='url(#p)'/>"
      "<line y1='55' x2='100' y2='55' stroke='url(#a)' stroke-width='4'/>"
      "<line y1='60' x2='100' y2='60' stroke='url(#a) green' stroke-width='4'/></svg>";
  Pixmap p = draw(doc, 100, 70);
  // The bound is 250 and not 255 because the pixel's centre already lies half a percent along the
  // gradient, where red is about 254. The shift binds tighter than `&`, so this reads the red
  // channel.
  EXPECT_GT(at(p, 0, 5) >> 16 & 0xFF, 250u);  // red at the left end, blue at the right
  EXPECT_LT(at(p, 0, 5) & 0xFF, 5u);
  EXPECT_GT(at(p, 99, 5) & 0xFF, 250u);
  // b runs from 50 to 100, and before its start the first stop's colour goes on. With a's own
  // start, pixel 30 would be a mix of red and blue.
  EXPECT_EQ(at(p, 30, 15), 0xFFFF0000u);  // x1 = 0.5 inherited stops: still red
  EXPECT_EQ(at(p, 50, 25), 0xFF00FF00u);  // a cycle of two: the stops of d
  EXPECT_EQ(at(p, 50, 35), 0xFF008000u);  // a pattern paints the fallback
  EXPECT_EQ(at(p, 50, 45), 0u);
  EXPECT_EQ(at(p, 50, 55), 0u);           // zero-height box: no stroke
  EXPECT_EQ(at(p, 50, 60), 0xFF008000u);  // its fallback
}

TEST(SvgClip, ClipPathsByTheirEdges) {
  Pixmap half = draw(
      "<svg><clipPath id='c' clipPathUnits='objectBoundingBox'><rect width='0.5' height='1'/></clipPath>"
      "<rect x='10' y='10' width='200' height='100' clip-path='url(#c)'/>"
      "<line x1='0' y1='150' x2='200' y2='150' stroke='black' stroke-width='4' clip-path='url(#c)'/></svg>",
      220, 160);
  // The bounding box spans 10 to 210, so half of it ends at 110: column 109 is in and column 110
  // is out.
  EXPECT_EQ(alpha(half, 109, 50), 255u);
  EXPECT_EQ(alpha(half, 110, 50), 0u);
  EXPECT_EQ(alpha(half, 10, 109), 255u);
  EXPECT_EQ(alpha(half, 100, 150), 0u);  // a line's zero-height box hides it

  Pixmap hidden = draw(
      "<svg><clipPath id='c'><rect width='50' height='50' visibility='hidden'/></clipPath>"
      "<rect width='50' height='50' clip-path='url(#c)'/></svg>", 60, 60);
  // The clip path has no visible child, so it covers nothing and hides the element; an empty clip
  // must not be taken for no clip.
  EXPECT_EQ(alpha(hidden, 10, 10), 0u);

  // Clip path a covers columns 0 to 29 and is itself clipped by b, columns 20 to 49, which leaves
  // 20 to 29. The three rects use separate rows to keep the cases apart.
  Pixmap nested = draw(
      "<svg><clipPath id='a' clip-path='url(#b)'><rect width='30' height='50'/></clipPath>"
      "<clipPath id='b'><rect x='20' width='30' height='50'/></clipPath>"
      "<clipPath id='s' clip-path='url(#s)'><rect width='10' height='10'/></clipPath>"
      "<mask id='m'><rect width='50' height='50' fill='white'/></mask>"
      "<rect width='50' height='20' clip-path='url(#a)'/>"
      "<rect y='20' width='50' height='20' clip-path='url(#s)'/>"
      "<rect y='40' width='50' height='10' clip-path='url(#m)'/></svg>", 50, 50);
  EXPECT_EQ(alpha(nested, 10, 10), 0u);
  EXPECT_EQ(alpha(nested, 25, 10), 255u);  // the intersection of both
  EXPECT_EQ(alpha(nested, 35, 10), 0u);
  EXPECT_EQ(alpha(nested, 5, 25), 0u);     // self reference: its own shape only
  EXPECT_EQ(alpha(nested, 45, 45), 255u);  // a mask as clip-path: unclipped
}

TEST(SvgClip, BoundingBoxesOfSelfReferencingUsesCostBoundedWork) {
  // Each use of g measures g again: without a bound on the nodes measured
  // this is 2^32 visits.
  auto start = testsupport::process_cpu_time();
  // The clip uses objectBoundingBox units, so the renderer has to measure the use before it can
  // clip, and the measuring is what branches twice at each level here.
  Pixmap p = draw(
      "<svg><defs><g id='g'><use href='#g'/><use href='#g'/><rect width='5' height='5'/></g>"
      "<clipPath id='c' clipPathUnits='objectBoundingBox'><rect width='1' height='1'/></clipPath></defs>"
      "<use href='#g' clip-path='url(#c)'/><rect x='10' width='5' height='5'/></svg>", 20, 10);
  EXPECT_LT(testsupport::process_cpu_time() - start, std::chrono::seconds(5));
  // The render must still finish with its full 20 × 10 pixels; what they show is left open.
  EXPECT_EQ(p.pixels.size(), 200u);
}

TEST(SvgClip, ClipPathsClippingTheirOwnChildrenCostBoundedWork) {
  // Every child of c clips itself with c again: without a budget for the
  // masks this is 3^96 clip paths.
  auto start = testsupport::process_cpu_time();
  Pixmap p = draw(
      "<svg><clipPath id='c'><rect width='5' height='5' clip-path='url(#c)'/>"
      "<rect width='5' height='5' clip-path='url(#c)'/><rect width='5' height='5' clip-path='url(#c)'/>"
      "</clipPath><rect width='10' height='10' clip-path='url(#c)'/></svg>", 20, 10);
  // A wide bound for the work as a whole; the tighter one two lines on holds because the cycle is
  // cut at once instead of running until a budget is spent.
  EXPECT_LT(testsupport::process_cpu_time() - start, std::chrono::seconds(10));
  EXPECT_EQ(at(p, 2, 2), 0u);  // a clip path reached through itself covers nothing
  EXPECT_LT(testsupport::process_cpu_time() - start, std::chrono::milliseconds(200));
  // Cycles through two clip paths likewise; a clip path used twice side by
  // side is no cycle.
  Pixmap two = draw(
      "<svg><clipPath id='a'><rect width='5' height='5' clip-path='url(#b)'/></clipPath>"
      "<clipPath id='b'><rect width='5' height='5' clip-path='url(#a)'/></clipPath>"
      "<clipPath id='s'><rect width='5' height='5'/></clipPath>"
      "<clipPath id='u'><rect width='4' height='4' clip-path='url(#s)'/>"
      "<rect x='2' width='4' height='4' clip-path='url(#s)'/></clipPath>"
      "<rect width='10' height='10' clip-path='url(#a)'/>"
      "<rect y='5' width='20' height='5' fill='blue' clip-path='url(#u)'/></svg>", 20, 10);
  // a leads to b and b back to a, so the clip covers nothing and the element disappears, as with a
  // direct self reference.
  EXPECT_EQ(at(two, 2, 2), 0u);
  two = draw(
      "<svg><clipPath id='s'><rect width='5' height='5'/></clipPath>"
      "<clipPath id='u'><rect width='4' height='4' clip-path='url(#s)'/>"
      "<rect x='2' width='4' height='4' clip-path='url(#s)'/></clipPath>"
      "<rect width='20' height='10' clip-path='url(#u)'/></svg>", 20, 10);
  // s is used by both children of u. Tracking of cycles must therefore forget a clip path once it
  // is done, or the second use would be taken for a cycle and clip its child away.
  EXPECT_EQ(at(two, 1, 1), 0xFF000000u);
  EXPECT_EQ(at(two, 4, 1), 0xFF000000u);  // the second child, clipped by s at x 5
  // The second child spans 2 to 6 but s ends at 5, so the union of both children stops before this
  // pixel.
  EXPECT_EQ(at(two, 5, 1), 0u);
}

TEST(SvgMask, LuminanceOfTheContent) {
  struct Case {
    const char* fill;
    float coverage;
  };
  // Luminance is a weighted sum of the channel values as they stand: mid grey gives 128 / 255 =
  // 0.502, where converting to linear light first would give about 0.216. A fill of `none` leaves
  // the mask empty and so hides the element like black does.
  const Case cases[] = {{"white", 1},    {"#808080", 0.502f}, {"red", 0.2125f}, {"lime", 0.7154f},
                        {"blue", 0.0721f}, {"black", 0},      {"none", 0}};
  for (const Case& c : cases) {
    std::string doc = std::string("<svg><mask id='m'><rect width='20' height='20' fill='") + c.fill +
                      "'/></mask><rect width='20' height='20' mask='url(#m)'/></svg>";
    Pixmap p = draw(doc, 20, 20);
    // Allows one step of rounding; red, for example, expects 0.2125 × 255 = 54.19 and may come out
    // as 54 or 55.
    EXPECT_NEAR(alpha(p, 10, 10), c.coverage * 255, 1.01) << c.fill;
  }
  // A mask more than 48 levels deep hides its element.
  std::string deep = "<svg><mask id='m'><rect width='9' height='9' fill='white'/></mask>";
  // With 50 groups around it the element is past the limit. It is hidden, not drawn without its
  // mask.
  for (int i = 0; i < 50; ++i) deep += "<g>";
  deep += "<rect width='9' height='9' mask='url(#m)'/>";
  for (int i = 0; i < 50; ++i) deep += "</g>";
  deep += "</svg>";
  EXPECT_EQ(alpha(draw(deep, 10, 10), 4, 4), 0u);
  // maskContentUnits objectBoundingBox scales the content to the element.
  Pixmap box = draw(
      "<svg><mask id='m' maskContentUnits='objectBoundingBox'><rect width='0.5' height='1' fill='white'/>"
      "</mask><rect x='10' width='40' height='10' mask='url(#m)'/></svg>", 60, 10);
  // The mask's rect becomes half of the element's 40 units, from 10 to 30, so column 29 shows and
  // column 30 does not.
  EXPECT_EQ(alpha(box, 29, 5), 255u);
  EXPECT_EQ(alpha(box, 30, 5), 0u);
}

// Glyph boxes of half an em for every character but spaces.
struct BoxProvider : TextProvider {
  // Stands in for real fonts so that the expected pixels can be worked out by hand. Outlines are
  // in ems with y pointing down and the baseline at 0, while advances and metrics are multiplied
  // by the font size. At size 20 a glyph is a box 10 wide and 14 high, and the next one starts
  // right beside it.
  ShapedText text_path(std::string_view text, const FontRequest& req) override {
    // One path is shared by all glyphs of the run, as it does not depend on the character.
    auto box = std::make_shared<Path>(parse_path_data("M0 -0.7 H0.5 V0 H0 Z"));
    ShapedText out;
    // A space has no outline but still advances. The loop goes byte by byte, so one glyph per
    // character holds for ASCII text.
    for (char c : text) out.glyphs.push_back({c == ' ' ? nullptr : box, req.size / 2});
    out.ascent = req.size * 0.8f, out.descent = req.size * 0.2f, out.x_height = req.size * 0.5f;
    return out;
  }
};

TEST(SvgTextRender, RunsPaintWithTheirStyles) {
  BoxProvider boxes;
  const char* doc =
      "<svg><text x='10' y='20' font-size='20' fill='red'>a<tspan fill='blue'>b</tspan>"
      "<tspan visibility='hidden'>c</tspan></text>"
      "<clipPath id='t'><text x='0' y='50' font-size='20'>ab</text></clipPath>"
      "<rect y='30' width='100' height='30' clip-path='url(#t)'/></svg>";
  Pixmap p = draw(doc, 100, 60, &boxes);
  // From x = 10 the three glyphs take columns 10 to 19, 20 to 29 and 30 to 39, on rows 6 to 19
  // above the baseline at 20. The probes lie in the middle of each.
  EXPECT_EQ(at(p, 15, 15), 0xFFFF0000u);
  EXPECT_EQ(at(p, 25, 15), 0xFF0000FFu);
  // The hidden run is laid out but not painted, so its place stays empty.
  EXPECT_EQ(at(p, 35, 15), 0u);
  // The clip text covers columns 0 to 19 and rows 36 to 49, so the first probe falls in the glyph
  // `a` and the second lies past the end of `b`.
  EXPECT_EQ(alpha(p, 5, 45), 255u);  // text as clip geometry
  EXPECT_EQ(alpha(p, 25, 45), 0u);
  // Without a provider text draws nothing.
  Pixmap none = draw(doc, 100, 60);
  EXPECT_EQ(at(none, 15, 15), 0u);
}

TEST(SvgServicesOracle, PicturesMatchLibrsvg) {
  // Each document is 120 × 120, the size it is drawn at, so no scaling comes in and differences
  // are down to the paint, clip or mask itself.
  const char* docs[] = {
      "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='120'><defs>"
      "<linearGradient id='g' x1='0' y1='0' x2='1' y2='1' spreadMethod='reflect' gradientTransform='scale(0.5)'>"
      "<stop offset='0' stop-color='#fc0'/><stop offset='0.4' stop-color='#0a4'/>"
      "<stop offset='1' stop-color='#23f'/></linearGradient></defs>"
      "<rect x='10' y='10' width='100' height='100' fill='url(#g)'/></svg>",
      "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='120'><defs>"
      "<radialGradient id='r' cx='60' cy='60' r='50' fx='40' fy='50' gradientUnits='userSpaceOnUse'>"
      "<stop offset='0' stop-color='white'/><stop offset='1' stop-color='navy'/></radialGradient></defs>"
      "<circle cx='60' cy='60' r='55' fill='url(#r)'/></svg>",
      "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='120'><defs>"
      "<clipPath id='c'><circle cx='60' cy='60' r='40'/><rect width='30' height='30'/></clipPath>"
      "<clipPath id='e' clip-rule='evenodd'><path clip-rule='evenodd' d='M10 10h100v100h-100z M40 40h40v40h-40z'/></clipPath></defs>"
      "<rect width='120' height='60' fill='teal' clip-path='url(#c)'/>"
      "<rect y='60' width='120' height='60' fill='orange' clip-path='url(#e)'/></svg>",
      "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='120'><defs>"
      "<linearGradient id='w'><stop offset='0' stop-color='white'/><stop offset='1' stop-color='black'/></linearGradient>"
      "<mask id='m'><rect width='120' height='120' fill='url(#w)'/></mask></defs>"
      "<rect width='120' height='120' fill='crimson' mask='url(#m)'/></svg>",
  };
  // The process id keeps test runs going on at the same time out of each other's files.
  auto dir = std::filesystem::temp_directory_path() / ("svg_services_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  int i = 0;
  for (const char* d : docs) {
    auto path = dir / ("doc" + std::to_string(i++) + ".svg");
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before librsvg opens it.
    std::ofstream(path) << d;
    auto theirs = rsvg_oracle::rsvg_pixels(path.string(), 120, 120);
    auto ours = rsvg_oracle::our_pixels(d, 120, 120);
    ASSERT_TRUE(theirs && ours);
    // Sums the alpha of our picture and asks for an average above 10 of 255, because two blank
    // pictures would also agree with each other.
    uint64_t ink = 0;
    for (uint32_t px : *ours) ink += px >> 24;
    EXPECT_GT(ink, 120u * 120 * 10) << d;  // the picture is not empty
    auto diff = rsvg_oracle::compare(*ours, *theirs);
    // Printed for passing documents too, so a slow drift towards the limits can be seen. The index
    // is `i - 1` because `i` went up when the file was named.
    std::printf("librsvg oracle doc %d: mean %.3f, far %.4f\n", i - 1, diff.mean, diff.far_share);
    EXPECT_TRUE(diff.matches()) << d << " mean " << diff.mean << " far " << diff.far_share;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace svg
