#include "svg/vector.h"

#include <gtest/gtest.h>

#include <string>

namespace svg {
namespace {

std::optional<std::vector<VectorItem>> content_of(const std::string& body, const char* root_attributes = "") {
  std::string markup = std::string("<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100' ") +
                       root_attributes + ">" + body + "</svg>";
  auto doc = Document::parse(markup);
  EXPECT_TRUE(doc) << markup;
  if (!doc) return std::nullopt;
  return vector_content(*doc, 200, 100, 0xFF102030);
}

TEST(VectorContent, FillsAndTextLandThroughTheViewport) {
  auto items = content_of("<rect x='5' y='5' width='40' height='20' fill='#c33' fill-opacity='0.5'/>"
                          "<text x='10' y='40' font-size='10' fill='currentColor'>  Hello \n vector </text>",
                          "viewBox='0 0 100 50'");
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 2u);
  const auto& fill = std::get<VectorFill>((*items)[0]);
  EXPECT_EQ(fill.colour, 0x80CC3333u);
  ASSERT_GE(fill.points.size(), 4u);
  EXPECT_FLOAT_EQ(fill.points[0].first, 10);
  EXPECT_FLOAT_EQ(fill.points[0].second, 10);
  EXPECT_FLOAT_EQ(fill.points[2].first, 90);
  EXPECT_FLOAT_EQ(fill.points[2].second, 50);
  const auto& text = std::get<VectorText>((*items)[1]);
  EXPECT_EQ(text.text, "Hello vector");
  EXPECT_FLOAT_EQ(text.x, 20);
  EXPECT_FLOAT_EQ(text.y, 80);
  EXPECT_FLOAT_EQ(text.size, 20);
  EXPECT_EQ(text.colour, 0xFF102030u);
}

TEST(VectorContent, HiddenAndUnfilledShapesRecordNothing) {
  auto items = content_of("<rect width='10' height='10' fill='none'/><rect width='10' height='10' display='none'/>"
                          "<rect width='10' height='10' visibility='hidden'/><text> </text>");
  ASSERT_TRUE(items);
  EXPECT_TRUE(items->empty());
}

// What only the renderer draws as it should leaves the document to its picture.
TEST(VectorContent, RefusesWhatOnlyThePictureShows) {
  const char* cases[] = {
      "<rect width='10' height='10' stroke='black'/>",
      "<linearGradient id='g'><stop offset='0' stop-color='red'/></linearGradient>"
      "<rect width='10' height='10' fill='url(#g)'/>",
      "<g opacity='0.5'><rect width='10' height='10'/></g>",
      "<clipPath id='c'><rect width='5' height='5'/></clipPath><rect width='10' height='10' clip-path='url(#c)'/>",
      "<filter id='f'><feGaussianBlur stdDeviation='2'/></filter><rect width='10' height='10' filter='url(#f)'/>",
      "<rect width='10' height='10' style='filter: blur(2px)'/>",
      "<rect id='r' width='10' height='10'/><use href='#r' x='20'/>",
      "<path d='M0 0H10V10ZM20 0H30V10Z'/>",
      "<text x='1'>a <tspan fill='red'>b</tspan></text>",
      "<text x='1 5 9'>abc</text>",
      "<text dx='3'>abc</text>",
      "<text transform='rotate(30)'>abc</text>",
      "<text transform='scale(1 2)'>abc</text>",
      "<text dominant-baseline='middle'>abc</text>",
      "<text baseline-shift='super'>abc</text>",
  };
  for (const char* body : cases) EXPECT_FALSE(content_of(body)) << body;
}

}  // namespace
}  // namespace svg
