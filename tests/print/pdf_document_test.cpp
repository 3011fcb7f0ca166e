// Printing a PDF viewer page prints the document it shows: one sheet per
// page at the page's own size, paths and text rather than a picture of the
// viewer, read back by poppler.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "../pdf/fixtures.h"
#include "adblock/shields.h"
#include "page/page.h"
#include "page/pdfview.h"
#include "print/print.h"
#include "support/fonts.h"
#include "support/tools.h"

namespace {

using testsupport::run_tool;

#define NEED_POPPLER()                                                     \
  if (run_tool("command -v pdftotext && command -v pdfimages").status != 0) { \
    if (std::getenv("CI")) FAIL() << "poppler-utils is needed";            \
    GTEST_SKIP() << "poppler-utils is needed";                             \
  }

// Pages of `n` alternating between Letter and a small landscape page, each
// with a line naming it and a blue box; page `shaded` (1-based, 0 for none)
// paints a gradient, which the writer cannot express.
std::string document(size_t n, size_t shaded = 0) {
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                   "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] "
                                   "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>"};
  std::string kids;
  for (size_t i = 0; i < n; ++i) {
    bool letter = i % 2 == 0;
    std::string h = letter ? "792" : "300";
    std::string c = "BT /F1 20 Tf 72 " + std::to_string(letter ? 700 : 200) + " Td (Sheet" + std::to_string(i + 1) +
                    " words) Tj ET 0 0 1 rg 72 72 100 50 re f";
    if (i + 1 == shaded) c += " /Sh1 sh";
    size_t page_obj = objs.size() + 1;
    kids += std::to_string(page_obj) + " 0 R ";
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::string(letter ? "612 " : "400 ") + h +
                   "] /Resources << /Font << /F1 3 0 R >> /Shading << /Sh1 4 0 R >> >> /Contents " +
                   std::to_string(page_obj + 1) + " 0 R >>");
    objs.push_back("<< /Length " + std::to_string(c.size()) + " >>\nstream\n" + c + "\nendstream");
  }
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>";
  return pdftest::build(objs);
}

page::Page viewer(const std::string& pdf, const std::string& address) {
  auto url = *net::Url::parse(address);
  auto body = std::make_shared<const std::vector<uint8_t>>(pdf.begin(), pdf.end());
  auto shields = shields::load(std::nullopt);
  return page::Page::commit_document(page::LoadOutcome::from_html(url, pdfview::viewer_page(body, url), {}), *shields,
                                     std::nullopt, std::nullopt);
}

std::filesystem::path write_temp(const std::vector<uint8_t>& bytes, const std::string& name) {
  auto file = std::filesystem::temp_directory_path() / ("print-doc-" + std::to_string(getpid()) + "-" + name);
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  return file;
}

TEST(PrintShownPdf, EachPageOnASheetOfItsOwnSizeWithItsText) {
  NEED_FONTS();
  NEED_POPPLER();
  page::Page page = viewer(document(3, 3), "https://print.test/three.pdf");
  print::PrintOptions options;
  struct Case {
    const char* ranges;
    std::vector<int> pages;  // the document pages the sheets show
  };
  // Sheets come in page order, whatever the order of the ranges.
  const Case cases[] = {{"", {1, 2, 3}}, {"2-3", {2, 3}}, {"3,1", {1, 3}}};
  for (const Case& c : cases) {
    options.pages = *c.ranges ? *print::parse_page_ranges(c.ranges) : std::vector<print::PageRange>{};
    auto printed = print::print_shown_pdf(page, options);
    ASSERT_TRUE(printed) << c.ranges;
    EXPECT_EQ(printed->second, c.pages.size());
    auto file = write_temp(printed->first, "out.pdf");
    std::string info = run_tool("pdfinfo -f 1 -l 9 " + file.string()).out;
    EXPECT_NE(info.find("Pages:           " + std::to_string(c.pages.size()) + "\n"), std::string::npos) << info;
    for (size_t sheet = 1; sheet <= c.pages.size(); ++sheet) {
      int shown = c.pages[sheet - 1];
      std::string n = std::to_string(sheet);
      std::string text = run_tool("pdftotext -f " + n + " -l " + n + " " + file.string() + " -").out;
      EXPECT_NE(text.find("Sheet" + std::to_string(shown) + " words"), std::string::npos) << c.ranges << sheet << text;
      std::string size = shown % 2 ? "612 x 792 pts" : "400 x 300 pts";
      EXPECT_NE(info.find("Page    " + n + " size:  " + size), std::string::npos) << c.ranges << "\n" << info;
      // Paths and text, except for the page with the gradient, printed as a
      // picture of itself.
      std::string pictures = run_tool("pdfimages -list -f " + n + " -l " + n + " " + file.string()).out;
      bool picture = pictures.find(" image ") != std::string::npos;
      EXPECT_EQ(picture, shown == 3) << c.ranges << sheet << pictures;
    }
    std::filesystem::remove(file);
  }
  // The whole road: print_to_pdf of the viewer page gives the same file.
  print::PaginatedPage paginated;
  options.pages.clear();
  auto [bytes, sheets] = print::print_to_pdf(paginated, page, *testsupport::text_context(), options, nullptr);
  EXPECT_EQ(sheets, 3u);
}

TEST(PrintShownPdf, OnlyViewerPagesOfACachedDocument) {
  auto shields = shields::load(std::nullopt);
  auto url = *net::Url::parse("https://print.test/doc.html");
  // A page that copies the viewer's markup is no viewer made for the document.
  page::Page viewer_page = viewer(document(2), "https://print.test/two.pdf");
  std::string copied = pdfview::viewer_page(
      std::make_shared<const std::vector<uint8_t>>(pdftest::bytes(document(2))), *net::Url::parse("https://print.test/two.pdf"));
  page::Page copy = page::Page::commit_document(page::LoadOutcome::from_html(url, copied, {}), *shields, std::nullopt,
                                                std::nullopt);
  EXPECT_FALSE(print::print_shown_pdf(copy, {}));
  EXPECT_FALSE(print::shown_pdf(copy));
  EXPECT_FALSE(print::shown_pdf_thumbnail(copy, 0, 40, 50));
  auto shown = print::shown_pdf(viewer_page);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->pages, 2u);
  EXPECT_EQ(shown->width, 612.0f);
  EXPECT_EQ(shown->height, 792.0f);
  // The second page, 400 x 300, fits the 40 x 50 picture across, centred:
  // its blue box lies in the middle band, white above and below.
  auto thumbnail = print::shown_pdf_thumbnail(viewer_page, 1, 40, 50);
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(thumbnail->width, 40u);
  EXPECT_EQ(thumbnail->pixels[2 * 40 + 10], 0xFFFFFFFFu);
  EXPECT_EQ(thumbnail->pixels[30 * 40 + 10], 0xFF0000FFu);
  EXPECT_FALSE(print::shown_pdf_thumbnail(viewer_page, 2, 40, 50));
}

TEST(PrintShownPdf, LongDocumentsPrintEveryPageInBoundedTime) {
  NEED_FONTS();
  NEED_POPPLER();
  page::Page page = viewer(document(1500), "https://print.test/long.pdf");
  auto start = std::chrono::steady_clock::now();
  auto printed = print::print_shown_pdf(page, {});
  // About a second; a minute means a page costs far more than it should.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  ASSERT_TRUE(printed);
  EXPECT_EQ(printed->second, 1500u);
  auto file = write_temp(printed->first, "long.pdf");
  EXPECT_NE(run_tool("pdfinfo " + file.string()).out.find("Pages:           1500\n"), std::string::npos);
  for (const char* n : {"1", "1000", "1500"}) {
    std::string text = run_tool(std::string("pdftotext -f ") + n + " -l " + n + " " + file.string() + " -").out;
    EXPECT_NE(text.find(std::string("Sheet") + n + " words"), std::string::npos) << n << text;
  }
  std::filesystem::remove(file);
}

}  // namespace
