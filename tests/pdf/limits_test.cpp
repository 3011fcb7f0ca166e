// Hostile nesting: over-deep objects cost only themselves.
#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "pdf/render.h"

namespace {

using pdf::Object;
using pdftest::bytes;

base::Result<pdf::RenderedPage> render(const std::string& file) {
  auto doc = pdf::Document::load(bytes(file));
  if (!doc) return base::fail(doc.error());
  pdf::PdfViewState state;
  state.pages = doc->pages();
  state.document = std::move(*doc);
  return pdf::render_page(state, 0, 1, false);
}

size_t dark_pixels(const pdf::RenderedPage& p) {
  size_t n = 0;
  for (uint32_t v : p.pixels) n += (v & 0xFF) < 128;
  return n;
}

const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

TEST(PdfLimits, DeeplyNestedResourcesLeaveThePageItsText) {
  const size_t n = 200000;
  std::string deep = std::string(n, '[') + std::string(n, ']');
  std::string file = pdftest::one_page("BT /F1 24 Tf 20 40 Td (Hello deep) Tj ET",
                                       "<< /Deep " + deep + " /Font << /F1 5 0 R >> >>", {helvetica});
  auto start = std::chrono::steady_clock::now();
  auto page = render(file);
  ASSERT_TRUE(page) << page.error();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  ASSERT_EQ(page->runs.size(), 1u);
  EXPECT_EQ(page->runs[0].text, "Hello deep");
  EXPECT_GT(dark_pixels(*page), 100u);
}

}  // namespace
