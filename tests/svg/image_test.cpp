// Image elements: a picture placed in its viewport by x, y, width and
// height (auto sides from its natural size), preserveAspectRatio, the
// element's transforms, opacity, clip paths and use, and pictures that fit
// themselves into the viewport.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "svg/picture.h"
#include "svg/render.h"

namespace svg {
namespace {

constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

// "pic": 4 × 2 pixels standing for a 40 × 20 CSS px picture, its left half
// red and its right half blue. "self" fits itself into any viewport. Any
// other href has no picture.
class FakePictures final : public PictureSource {
 public:
  FakePictures() {
    for (uint32_t y = 0; y < 2; ++y)
      for (uint32_t x = 0; x < 4; ++x) pixels_.push_back(x < 2 ? kRed : kBlue);
  }
  std::optional<PictureSize> natural_size(std::string_view href) override {
    if (href == "pic") return PictureSize{40, 20, false};
    if (href == "self") return PictureSize{40, 20, true};
    return std::nullopt;
  }
  std::optional<Picture> pixels(std::string_view href, float css_w, float css_h, uint32_t, uint32_t) override {
    asked.emplace_back(css_w, css_h);
    if (href != "pic" && href != "self") return std::nullopt;
    return Picture{nullptr, pixels_, 4, 2};
  }
  // The foreignObject content: 2 × 1, green then the index's shade of blue,
  // over the element's rectangle or, `spilling`, twice as wide.
  std::optional<ForeignPicture> foreign_content(size_t index, float css_w, float css_h, uint32_t,
                                                uint32_t) override {
    asked.emplace_back(css_w, css_h);
    foreign_ = {0xFF00FF00u, 0xFF000000u | uint32_t(index + 1) * 0x40u};
    return ForeignPicture{Picture{nullptr, foreign_, 2, 1}, 0, 0, css_w * (spilling ? 2 : 1), css_h};
  }
  std::vector<std::pair<float, float>> asked;
  bool spilling = false;

 private:
  std::vector<uint32_t> pixels_, foreign_;
};

Pixmap draw(const std::string& body, FakePictures& pictures) {
  auto d = Document::parse("<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>" + body + "</svg>");
  EXPECT_TRUE(d.has_value());
  return d ? d->render(100, 100, 0xFF000000, nullptr, &pictures) : Pixmap{};
}

uint32_t at(const Pixmap& p, uint32_t x, uint32_t y) { return p.pixels[size_t{y} * p.width + x]; }

struct Probe {
  uint32_t x, y, colour;
};

TEST(SvgImage, PlacesThePictureInItsViewport) {
  struct Case {
    const char* element;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      // meet (the default) centres 80 × 40 in 80 × 80: rows 20 to 60.
      {"<image width='80' height='80' href='pic'/>", {{10, 40, kRed}, {70, 40, kBlue}, {40, 10, 0}, {40, 70, 0}}},
      {"<image width='80' height='80' preserveAspectRatio='none' href='pic'/>", {{10, 10, kRed}, {70, 70, kBlue}}},
      // slice doubles it to 80 × 40 and cuts it to the 40 × 40 viewport.
      {"<image width='40' height='40' preserveAspectRatio='xMinYMin slice' href='pic'/>",
       {{10, 20, kRed}, {25, 35, kRed}, {50, 20, 0}, {10, 45, 0}}},
      {"<image width='20' height='20' preserveAspectRatio='xMaxYMid slice' href='pic'/>",
       {{5, 10, kBlue}, {15, 10, kBlue}, {25, 10, 0}}},
      {"<image width='80' height='80' preserveAspectRatio='xMaxYMax meet' href='pic'/>",
       {{10, 30, 0}, {10, 60, kRed}, {70, 75, kBlue}}},
      // Auto sides: the natural size, or the other side by its ratio.
      {"<image href='pic'/>", {{10, 10, kRed}, {30, 10, kBlue}, {50, 10, 0}, {10, 30, 0}}},
      {"<image height='40' width='auto' href='pic'/>", {{10, 20, kRed}, {70, 20, kBlue}, {90, 20, 0}}},
      {"<image x='50' y='50' href='pic'/>", {{60, 55, kRed}, {80, 55, kBlue}, {45, 55, 0}}},
      {"<image transform='translate(50 50)' xlink:href='pic' xmlns:xlink='http://www.w3.org/1999/xlink'/>",
       {{60, 55, kRed}, {80, 55, kBlue}, {45, 55, 0}}},
      {"<g transform='scale(2)'><image href='pic'/></g>", {{10, 20, kRed}, {70, 20, kBlue}, {50, 45, 0}}},
      // A picture that fits itself is stretched over the whole viewport.
      {"<image width='80' height='80' href='self'/>", {{10, 70, kRed}, {70, 10, kBlue}}},
      // Nothing without a picture, hidden, or with an empty viewport.
      {"<image width='80' height='80' href='none'/>", {{10, 40, 0}}},
      {"<image width='80' height='80' href='pic' visibility='hidden'/>", {{10, 40, 0}}},
      {"<image width='0' height='80' href='pic'/>", {{0, 40, 0}}},
      {"<image href='pic' display='none'/>", {{10, 10, 0}}},
      // use instances it; a clip path cuts it.
      {"<defs><image id='i' href='pic'/></defs><use href='#i' x='50'/>", {{60, 10, kRed}, {10, 10, 0}}},
      {"<clipPath id='c'><rect width='20' height='100'/></clipPath><image href='pic' clip-path='url(#c)'/>",
       {{10, 10, kRed}, {30, 10, 0}}},
  };
  for (const Case& c : cases) {
    FakePictures pictures;
    Pixmap p = draw(c.element, pictures);
    ASSERT_EQ(p.width, 100u);
    for (const Probe& probe : c.probes)
      EXPECT_EQ(at(p, probe.x, probe.y), probe.colour) << c.element << " at " << probe.x << "," << probe.y;
  }
}

// A foreignObject's content fills its rectangle under its transforms, in
// document order with the shapes around it; the source is asked for it by
// its place among the foreignObjects in tree order.
TEST(SvgImage, ForeignObjectContentFillsItsRectangle) {
  constexpr uint32_t kGreen = 0xFF00FF00;
  struct Case {
    const char* body;
    std::vector<Probe> probes;
    bool spilling = false;
  };
  const Case cases[] = {
      {"<foreignObject x='10' y='10' width='40' height='20'><div>a</div></foreignObject>",
       {{15, 20, kGreen}, {45, 20, 0xFF000040}, {15, 35, 0}, {55, 20, 0}}},
      // Content the source draws past the rectangle shows there.
      {"<foreignObject x='10' y='10' width='40' height='20'/>",
       {{15, 20, kGreen}, {25, 20, kGreen}, {75, 20, 0xFF000040}, {85, 20, 0xFF000040}, {95, 20, 0}}, true},
      {"<g transform='translate(50 50) scale(2)'><foreignObject width='20' height='10'/></g>",
       {{55, 55, kGreen}, {85, 65, 0xFF000040}, {95, 55, 0}, {55, 75, 0}}},
      // The second one answers as index 1, whatever is nested before it.
      {"<g><foreignObject width='0' height='10'/></g><foreignObject y='50' width='40' height='20'/>",
       {{35, 60, 0xFF000080}, {5, 5, 0}}},
      // Shapes after it cover it; without a size it shows nothing.
      {"<foreignObject width='40' height='20'/><rect width='10' height='10' fill='red'/>",
       {{5, 5, kRed}, {5, 15, kGreen}}},
      {"<foreignObject x='10' y='10'/>", {{15, 15, 0}}},
  };
  for (const Case& c : cases) {
    FakePictures pictures;
    pictures.spilling = c.spilling;
    Pixmap p = draw(c.body, pictures);
    ASSERT_EQ(p.width, 100u);
    for (const Probe& probe : c.probes)
      EXPECT_EQ(at(p, probe.x, probe.y), probe.colour) << c.body << " at " << probe.x << "," << probe.y;
  }
}

TEST(SvgImage, OpacityAndAskedSizes) {
  FakePictures pictures;
  Pixmap half = draw("<image href='pic' opacity='0.5'/>", pictures);
  EXPECT_NEAR(double(at(half, 10, 10) >> 24), 128.0, 1.0);
  EXPECT_NEAR(double(at(half, 10, 10) >> 16 & 0xFF), 128.0, 1.0);
  // A picture is asked for at the size it covers in its own units: its
  // natural size, or the viewport for one that fits itself.
  FakePictures sizes;
  draw("<image width='80' height='80' href='pic'/><image width='70' height='30' href='self'/>", sizes);
  EXPECT_EQ(sizes.asked, (std::vector<std::pair<float, float>>{{40, 20}, {70, 30}}));
  // Without a picture source nothing is drawn.
  auto d = Document::parse("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><image href='pic'/></svg>");
  Pixmap none = d->render(10, 10, 0xFF000000, nullptr);
  EXPECT_EQ(at(none, 5, 5), 0u);
  EXPECT_EQ(d->image_hrefs(), std::vector<std::string>{"pic"});
}

}  // namespace
}  // namespace svg
