// PDF.js (pdfjs-dist, which scripts/setup.sh unpacks into .deps/pdfjs) with
// its worker draws the first page of a Debian package's PDF as headless
// Chromium does (tests/headless/pages/pdfjs-*.png, made by
// scripts/pdfjs-reference.py): alone into a canvas, and in its viewer
// components. Its text is drawn with fillText in the faces PDF.js makes of
// the PDF's embedded fonts and adds to document.fonts.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "../page/site_server.h"
#include "base/file.h"
#include "image/png.h"
#include "support/testdata.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPdf = "/usr/share/doc/texlive-doc/latex/textcase/textcase.pdf";
constexpr uint32_t kGreen = 0x01FE03;
// A 1 × 1 GIF, for the picture that holds a reference browser's load.
constexpr unsigned char kPixel[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00,
                                    0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00,
                                    0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02,
                                    0x44, 0x01, 0x00, 0x3B};

struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB
  uint32_t at(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
  // The top left corner of the canvas in the page's green frame.
  std::pair<uint32_t, uint32_t> canvas_corner() const {
    for (uint32_t y = 1; y < height; ++y)
      for (uint32_t x = 1; x < width; ++x)
        if (at(x, y) != kGreen && at(x - 1, y) == kGreen && at(x, y - 1) == kGreen && at(x - 1, y - 1) == kGreen)
          return {x, y};
    return {0, 0};
  }
};

Picture read_ppm(const std::string& ppm) {
  Picture p;
  unsigned w = 0, h = 0;
  int used = 0;
  if (std::sscanf(ppm.c_str(), "P6\n%u %u\n255\n%n", &w, &h, &used) != 2 || used == 0) return p;
  if (ppm.size() < size_t(used) + size_t(w) * h * 3) return p;
  p.width = w, p.height = h;
  for (size_t i = size_t(used); i + 2 < ppm.size(); i += 3)
    p.pixels.push_back(uint32_t(uint8_t(ppm[i])) << 16 | uint32_t(uint8_t(ppm[i + 1])) << 8 | uint8_t(ppm[i + 2]));
  return p;
}

int most_apart(uint32_t a, uint32_t b) {
  int most = 0;
  for (int shift : {16, 8, 0}) most = std::max(most, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
  return most;
}

// The pixels of the w × h area of `a` at `ao` with no pixel within 64 of
// theirs in the 3 × 3 around the same place of `b` at `bo`: glyph edges a
// rasteriser places a fraction of a pixel apart match, missing or added ink
// does not.
size_t unmatched(const Picture& a, std::pair<uint32_t, uint32_t> ao, const Picture& b,
                 std::pair<uint32_t, uint32_t> bo, uint32_t w, uint32_t h) {
  size_t n = 0;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t v = a.at(ao.first + x, ao.second + y);
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) {
          const int64_t nx = int64_t(x) + dx, ny = int64_t(y) + dy;
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          near = most_apart(v, b.at(bo.first + uint32_t(nx), bo.second + uint32_t(ny))) <= 64;
        }
      n += !near;
    }
  }
  return n;
}

struct Counts {
  size_t ours = 0, reference = 0, limit = 0;
};

// Runs tests/headless/pages/NAME.html over loopback HTTP with PDF.js and the
// PDF, checks the title it reports, and counts the unmatched pixels each way
// over the reference screenshot's canvas area (the picture less its 8 px
// green frame) against the page found in the same green in ours.
void expect_like_reference(const std::string& name, const std::string& title) {
  SCOPED_TRACE(name);
  const fs::path pdfjs = testsupport::source_path(".deps/pdfjs/package");
  for (const fs::path& need : {pdfjs / "build/pdf.mjs", fs::path(kPdf)}) {
    if (!fs::exists(need)) {
      if (std::getenv("CI")) FAIL() << need << " is missing (scripts/setup.sh installs it)";
      GTEST_SKIP() << need << " is missing (scripts/setup.sh installs it)";
    }
  }
  const std::string base = testsupport::source_path("tests/headless/pages/" + name).string();
  auto read = [](const fs::path& p) { return base::read_file(p.string()).value_or(""); };
  const std::string js = "text/javascript";
  pagetest::SiteServer server({
      {"/page.html", pagetest::Answer("text/html", read(base + ".html"))},
      {"/pdfjs/build/pdf.mjs", pagetest::Answer(js, read(pdfjs / "build/pdf.mjs"))},
      {"/pdfjs/build/pdf.worker.mjs", pagetest::Answer(js, read(pdfjs / "build/pdf.worker.mjs"))},
      {"/pdfjs/web/pdf_viewer.mjs", pagetest::Answer(js, read(pdfjs / "web/pdf_viewer.mjs"))},
      {"/pdfjs/web/pdf_viewer.css", pagetest::Answer("text/css", read(pdfjs / "web/pdf_viewer.css"))},
      {"/doc.pdf", pagetest::Answer("application/pdf", read(kPdf))},
      {"/wait", pagetest::Answer("image/gif", std::string(reinterpret_cast<const char*>(kPixel), sizeof kPixel))},
      {"/done", pagetest::Answer("text/plain", "ok")},
  });

  char tmpl[] = "/tmp/larkspan-pdfjs-XXXXXX";
  const fs::path dir = ::mkdtemp(tmpl);
  // The window is tall enough for the whole A4 page below the toolbar.
  const std::string cmd = "cd '" + dir.string() + "' && APPDATA='" + dir.string() + "/appdata' timeout 180 '" +
                          LARKSPAN_PROGRAM "' --headless '" + server.url("/page.html") +
                          "' --size 1360x1000 --wait 120 --out shot.ppm --eval document.title >out.txt 2>err.txt";
  const int status = std::system(cmd.c_str());
  const std::string err = read(dir / "err.txt");
  Picture ours = read_ppm(read(dir / "shot.ppm"));
  fs::remove_all(dir);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err;
  EXPECT_NE(err.find("eval: Ok(\"" + title + "\")"), std::string::npos) << err;

  const std::string png = read(base + ".png");
  auto decoded = image::png::decode(std::span(reinterpret_cast<const uint8_t*>(png.data()), png.size()));
  ASSERT_TRUE(decoded);
  Picture ref{decoded->width, decoded->height, {}};
  for (uint32_t p : decoded->pixels) ref.pixels.push_back(p & 0xFFFFFF);
  ASSERT_GT(ours.width, 0u) << "no screenshot";
  auto rc = ref.canvas_corner(), oc = ours.canvas_corner();
  ASSERT_GT(rc.first, 0u) << "no page in a green frame in the reference";
  ASSERT_GT(oc.first, 0u) << "no page in a green frame in the screenshot";
  // The page: 596 × 842 CSS px in both pages.
  const uint32_t w = 596, h = 842;
  ASSERT_LE(rc.first + w, ref.width);
  ASSERT_LE(rc.second + h, ref.height);
  ASSERT_LE(oc.first + w, ours.width);
  ASSERT_LE(oc.second + h, ours.height);
  // The page has about 17,000 pixels of dark ink; a page of empty boxes or
  // none misses most of them. The pixels that match nothing near them, each
  // way, are kept under 0.2% of the page.
  const size_t limit = size_t(w) * h / 500;
  const size_t extra = unmatched(ours, oc, ref, rc, w, h), missing = unmatched(ref, rc, ours, oc, w, h);
  std::printf("%s: %zu of ours and %zu of the reference's %u pixels unmatched\n", name.c_str(), extra, missing,
              w * h);
  EXPECT_LE(extra, limit) << "drawn where the reference has nothing like it";
  EXPECT_LE(missing, limit) << "the reference's ink missing";
}

// The library draws the page into a canvas of its own.
TEST(PdfJsPage, DrawsTheFirstPageAsAReferenceBrowserDoes) { expect_like_reference("pdfjs-first-page", "drawn 6"); }

// PDF.js's viewer components, as its simple viewer example puts them
// together, lay the document's pages out and draw the first at 75%.
TEST(PdfJsPage, ViewerShowsTheFirstPageAsAReferenceBrowserDoes) {
  expect_like_reference("pdfjs-viewer", "page 1 of 6 at 0.75");
}

}  // namespace
