// A page's paint handed to a sink: solid fills with their edges and clip,
// pictures with their placement, and word of what a sink cannot be given.
#include "pdf/paint_sink.h"

#include <gtest/gtest.h>

#include "fixtures.h"

namespace {

namespace raster = svg::raster;

struct Recorded : pdf::PaintSink {
  struct Fill {
    size_t edges;
    uint8_t rule;
    uint32_t colour;
    raster::ClipRect clip;
    svg::Box bounds;
  };
  std::vector<Fill> fills;
  std::vector<svg::Transform> images;
  int unsupported_count = 0;

  void fill(const raster::EdgeList& edges, uint8_t rule, uint32_t colour, const raster::ClipRect& clip) override {
    fills.push_back({edges.edges.size(), rule, colour, clip, edges.bounds});
  }
  void image(const pdf::PageImage&, const svg::Transform& t, float, uint32_t, const raster::ClipRect&) override {
    images.push_back(t);
  }
  void unsupported() override { ++unsupported_count; }
};

Recorded paint(const std::string& content, const std::string& resources = "<<>>", float scale = 1) {
  auto doc = pdf::Document::load(pdftest::bytes(pdftest::one_page(content, resources)));
  EXPECT_TRUE(doc);
  Recorded sink;
  if (!doc) return sink;
  pdf::PdfViewState state;
  state.pages = doc->pages();
  state.document = std::move(*doc);
  auto page = pdf::paint_page(state, 0, scale, sink);
  EXPECT_TRUE(page);
  if (page) EXPECT_TRUE(page->pixels.empty());  // no pixels are made
  return sink;
}

TEST(PdfPaintSink, SolidFillsComeWithTheirEdgesRuleAndClip) {
  // A 200 x 100 page: y runs downwards from its top in device space.
  Recorded r = paint("1 0 0 rg 10 10 50 30 re f 0 0 1 rg 0 0 200 100 re 20 20 60 60 re f*", "<<>>", 2);
  ASSERT_EQ(r.fills.size(), 2u);
  EXPECT_EQ(r.fills[0].colour, 0xFFFF0000u);
  EXPECT_EQ(r.fills[0].rule, raster::nonzero);
  EXPECT_EQ(r.fills[0].edges, 2u);  // the horizontal sides are left out
  EXPECT_FLOAT_EQ(r.fills[0].bounds.min_x, 20);
  EXPECT_FLOAT_EQ(r.fills[0].bounds.min_y, 120);
  EXPECT_FLOAT_EQ(r.fills[0].bounds.max_y, 180);
  EXPECT_EQ(r.fills[1].rule, raster::evenodd);
  EXPECT_EQ(r.fills[1].clip.x1, 400u);
  EXPECT_EQ(r.fills[1].clip.y1, 200u);
  EXPECT_EQ(r.unsupported_count, 0);
  // A rectangular clip narrows the clip rectangle the fill comes with.
  Recorded clipped = paint("0 0 100 50 re W n 0 g 0 0 200 100 re f");
  ASSERT_EQ(clipped.fills.size(), 1u);
  EXPECT_EQ(clipped.fills[0].clip.x1, 100u);
  EXPECT_EQ(clipped.fills[0].clip.y0, 50u);
}

TEST(PdfPaintSink, WhatASinkCannotTakeIsReported) {
  struct Case {
    const char* name;
    std::string content, resources;
  };
  const Case cases[] = {
      {"shading", "/Sh sh",
       "<< /Shading << /Sh << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Function << /FunctionType 2 "
       "/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >> >>"},
      {"round clip", "0 0 m 100 0 l 50 80 l h W n 0 g 0 0 200 100 re f", "<<>>"},
  };
  for (const Case& c : cases) {
    Recorded r = paint(c.content, c.resources);
    EXPECT_GE(r.unsupported_count, 1) << c.name;
    EXPECT_TRUE(r.fills.empty()) << c.name;
  }
}

TEST(PdfPaintSink, PicturesComeWithTheirPlacement) {
  Recorded r = paint("q 50 0 0 20 10 30 cm BI /W 2 /H 2 /CS /G /BPC 8 ID \x10\xf0\xf0\x10 EI Q");
  ASSERT_EQ(r.images.size(), 1u);
  EXPECT_FLOAT_EQ(r.images[0].a, 50);
  EXPECT_FLOAT_EQ(r.images[0].d, -20);
  EXPECT_FLOAT_EQ(r.images[0].e, 10);
  EXPECT_FLOAT_EQ(r.images[0].f, 70);  // 100 - 30
}

}  // namespace
