// PDFs opened in the program: from a file and over loopback HTTP the viewer
// shows the rendered pages, its text layer holds the words that selection
// and find work on, and a link area moves to its destination page.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../page/site_server.h"
#include "../pdf/fixtures.h"
#include "base/file.h"

namespace {

namespace fs = std::filesystem;

// Page 1: a red upper half, a line of text and a link over its lower fifth
// to page 2, which is blue.
std::string two_page_pdf() {
  std::string c1 = "1 0 0 rg 0 150 400 150 re f 0 g BT /F1 24 Tf 20 100 Td (Findme please) Tj ET";
  std::string c2 = "0 0 1 rg 0 0 400 300 re f";
  return pdftest::build({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] >>",
      "<< /Type /Page /MediaBox [0 0 400 300] /Resources << /Font << /F1 7 0 R >> >> /Contents 5 0 R /Annots [8 0 R] >>",
      "<< /Type /Page /MediaBox [0 0 400 300] /Contents 6 0 R >>",
      "<< /Length " + std::to_string(c1.size()) + " >>\nstream\n" + c1 + "\nendstream",
      "<< /Length " + std::to_string(c2.size()) + " >>\nstream\n" + c2 + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /Annot /Subtype /Link /Rect [0 0 400 60] /Dest [4 0 R /Fit] >>",
  });
}

struct RunResult {
  int code = -1;
  std::string err, shot;
};

struct Sandbox {
  fs::path dir;
  Sandbox() {
    char tmpl[] = "/tmp/larkspan-pdfview-XXXXXX";
    dir = ::mkdtemp(tmpl);
  }
  ~Sandbox() { fs::remove_all(dir); }
  RunResult run(const std::string& args) const {
    std::string cmd = "cd '" + dir.string() + "' && APPDATA='" + dir.string() + "/appdata' timeout 90 '" LARKSPAN_PROGRAM
                      "' --headless " + args + " --out shot.ppm >out.txt 2>err.txt";
    int status = std::system(cmd.c_str());
    RunResult r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = base::read_file((dir / "err.txt").string()).value_or("");
    r.shot = base::read_file((dir / "shot.ppm").string()).value_or("");
    return r;
  }
};

// Pixels of the 1360 × 860 screenshot close to `rgb`.
size_t count_colour(const std::string& ppm, uint8_t r, uint8_t g, uint8_t b) {
  constexpr std::string_view header = "P6\n1360 860\n255\n";
  if (!ppm.starts_with(header)) return 0;
  size_t n = 0;
  for (size_t i = header.size(); i + 2 < ppm.size(); i += 3)
    if (std::abs(uint8_t(ppm[i]) - r) < 16 && std::abs(uint8_t(ppm[i + 1]) - g) < 16 && std::abs(uint8_t(ppm[i + 2]) - b) < 16)
      ++n;
  return n;
}

TEST(PdfViewerProgram, ShowsPagesFromAFileAndOverHttp) {
  Sandbox box;
  std::string pdf = two_page_pdf();
  std::ofstream(box.dir / "doc.pdf", std::ios::binary) << pdf;
  pagetest::SiteServer server({{"/files/doc.pdf", pagetest::Answer("application/pdf", pdf)}});
  const std::string eval = " --eval \"document.querySelector('.tl span').textContent\"";
  for (const std::string& target : {(box.dir / "doc.pdf").string(), server.url("/files/doc.pdf")}) {
    RunResult r = box.run("'" + target + "'" + eval);
    EXPECT_EQ(r.code, 0) << target << "\n" << r.err;
    EXPECT_NE(r.err.find("eval: Ok(\"Findme please\")"), std::string::npos) << target << "\n" << r.err;
    EXPECT_NE(r.err.find("| doc.pdf |"), std::string::npos) << r.err;  // the title
    // The page image: a large red area.
    EXPECT_GT(count_colour(r.shot, 255, 0, 0), 100000u) << target;
  }
}

TEST(PdfViewerProgram, SelectionAndFindWorkOnTheTextLayer) {
  Sandbox box;
  std::ofstream(box.dir / "doc.pdf", std::ios::binary) << two_page_pdf();
  // The line of text lies across the window near y = 610 at the
  // fit-to-width zoom; dragging over it selects the layer's words.
  RunResult r = box.run("doc.pdf --select-drag 320,610,760,610 --find please");
  EXPECT_TRUE(r.err.starts_with("selected: Findme please\n")) << r.err;
}

TEST(PdfViewerProgram, ZoomAsksForSharperPageImages) {
  Sandbox box;
  std::ofstream(box.dir / "doc.pdf", std::ios::binary) << two_page_pdf();
  // Three clicks on the toolbar's zoom-in button (near the right end of the
  // 40-pixel bar): 198% fit to width becomes 264%, and the page image is
  // asked for again at 3.5 device pixels per PDF unit.
  RunResult r = box.run("doc.pdf --click 1218,72 --click 1218,72 --click 1218,72 --eval "
                        "\"document.querySelector('.im').getAttribute('src').split('/').pop() + ' ' + "
                        "document.getElementById('zv').textContent\"");
  EXPECT_NE(r.err.find("eval: Ok(\"3.5 264%\")"), std::string::npos) << r.err;
}

TEST(PdfViewerProgram, LinkAreasMoveToTheirPage) {
  Sandbox box;
  std::ofstream(box.dir / "doc.pdf", std::ios::binary) << two_page_pdf();
  // At the fit-to-width zoom the link covers the bottom of page 1, below
  // the text, near the window's lower edge.
  RunResult r = box.run("doc.pdf --click 600,800");
  EXPECT_NE(r.err.find("doc.pdf#page-2 |"), std::string::npos) << r.err;
  EXPECT_GT(count_colour(r.shot, 0, 0, 255), 100000u);
}

// A viewer inside a frame asks its frame's image jobs for its page
// pictures: they are rendered as the top-level viewer's are. An embed or
// object element showing a PDF holds such a frame too.
TEST(PdfViewerProgram, AViewerInAFrameShowsItsPages) {
  Sandbox box;
  std::ofstream(box.dir / "doc.pdf", std::ios::binary) << two_page_pdf();
  const char* holders[] = {
      "<iframe src=doc.pdf width=900 height=700></iframe>",
      "<embed type=application/pdf src=doc.pdf width=900 height=700>",
      "<embed src=doc.pdf width=900 height=700>",
      "<object type=application/pdf data=doc.pdf width=900 height=700></object>",
  };
  for (const char* holder : holders) {
    std::ofstream(box.dir / "frame.html") << "<body style='margin:0'>" << holder;
    RunResult r = box.run("frame.html");
    EXPECT_EQ(r.code, 0) << holder << "\n" << r.err;
    EXPECT_GT(count_colour(r.shot, 255, 0, 0), 50000u) << holder << "\n" << r.err;
  }
}

// Printing the viewer prints the document: a sheet per page, each with its
// own text, never the toolbar.
TEST(PdfViewerProgram, PrintingGivesTheDocumentsPages) {
  if (!pdftest::have_program("pdftotext")) GTEST_SKIP() << "poppler-utils is needed";
  Sandbox box;
  std::ofstream(box.dir / "doc.pdf", std::ios::binary) << two_page_pdf();
  RunResult r = box.run("doc.pdf --print-pdf out.pdf");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("print: out.pdf: 2 of 2 pages"), std::string::npos) << r.err;
  std::string file = (box.dir / "out.pdf").string();
  std::string sheets = (box.dir / "sheets.txt").string();
  ASSERT_EQ(pdftest::run("pdftotext '" + file + "' '" + sheets + "'"), 0);
  std::string text = base::read_file(sheets).value_or("");
  // pdftotext ends each sheet with a form feed.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 2) << text;
  EXPECT_TRUE(text.starts_with("Findme please")) << text;
  EXPECT_EQ(text.find("doc.pdf"), std::string::npos) << text;  // no toolbar
}

// Find reaches a page whose text layer the viewer does not hold, far past
// those it loads by itself, and brings it into view with its layer.
TEST(PdfViewerProgram, FindReachesFarPages) {
  Sandbox box;
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (size_t i = 1; i <= 1500; ++i) {
    std::string text = "BT /F1 24 Tf 20 150 Td (Leaf" + std::to_string(i) + " here) Tj ET";
    kids += std::to_string(objs.size() + 1) + " 0 R ";
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Resources << /Font << /F1 3 0 R >> >> "
                   "/Contents " + std::to_string(objs.size() + 2) + " 0 R >>");
    objs.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
  }
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count 1500 >>";
  std::ofstream(box.dir / "long.pdf", std::ios::binary) << pdftest::build(objs);
  RunResult r = box.run("long.pdf --find 'Leaf1000 here' --eval \"document.getElementById('pn').textContent + ' ' + "
                        "document.getElementById('page-1000').textContent\"");
  EXPECT_NE(r.err.find("eval: Ok(\"1000 Leaf1000 here\")"), std::string::npos) << r.err;
}

// An image the renderer cannot decode is named on the tab's console.
TEST(PdfViewerProgram, UndecodableImagesAreNamedOnTheConsole) {
  Sandbox box;
  std::string image = "<< /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                      "/Filter /JPXDecode /Length 7 >>\nstream\ngarbage\nendstream";
  std::ofstream(box.dir / "doc.pdf", std::ios::binary)
      << pdftest::one_page("q 100 0 0 100 0 0 cm /Im1 Do Q", "<< /XObject << /Im1 5 0 R >> >>", {image});
  RunResult r = box.run("doc.pdf --console");
  EXPECT_NE(r.err.find("console Warn: PDF page 1: JPXDecode image not shown: bad JPX header"), std::string::npos)
      << r.err;
}

}  // namespace
