#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "pdf/render.h"

namespace {

using pdftest::bytes;

std::shared_ptr<pdf::PdfViewState> open(const std::string& file) {
  auto doc = pdf::Document::load(bytes(file));
  EXPECT_TRUE(doc) << (doc ? "" : doc.error());
  if (!doc) return nullptr;
  auto state = std::make_shared<pdf::PdfViewState>();
  state->pages = doc->pages();
  state->document = std::move(*doc);
  return state;
}

pdf::RenderedPage render(const std::string& file, bool text_only = false, pdf::Intent intent = pdf::Intent::Display) {
  auto state = open(file);
  if (!state) return {};
  auto page = pdf::render_page(*state, 0, 1, text_only, intent);
  EXPECT_TRUE(page) << (page ? "" : page.error());
  return page ? std::move(*page) : pdf::RenderedPage{};
}

std::string stream(const std::string& dict, const std::string& content) {
  return "<< " + dict + " /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

// A 300 × 200 page with a line of text under its annotations (objects 7
// on), Helvetica as object 5 and an AcroForm as object 6 whose fields are
// the widgets among the annotations.
std::string annotated_page(const std::vector<std::string>& annots, const std::string& acroform_extra = "") {
  std::string refs, fields;
  for (size_t i = 0; i < annots.size(); ++i) {
    std::string ref = std::to_string(7 + i) + " 0 R ";
    refs += ref;
    if (annots[i].find("/Widget") != std::string::npos) fields += ref;
  }
  std::string content = "BT /Helv 11 Tf 25 125 Td (Under the highlight) Tj ET";
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 6 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /Helv 5 0 R >> >> /Contents 4 0 R "
      "/Annots [" + refs + "] >>",
      stream("", content),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Fields [" + fields + "] /DR << /Font << /Helv 5 0 R >> >> /DA (/Helv 0 Tf 0 g) " + acroform_extra + " >>",
  };
  objs.insert(objs.end(), annots.begin(), annots.end());
  return pdftest::build(objs);
}

// An appearance stream written inline as the annotation's only /N form.
std::string form(const std::string& bbox, const std::string& content, const std::string& extra = "") {
  return stream("/Type /XObject /Subtype /Form /BBox " + bbox + " /Resources << /Font << /Helv 5 0 R >> "
                "/ExtGState << /Half << /ca 0.4 >> >> >> " + extra, content);
}

struct Case {
  const char* name;
  std::vector<std::string> annots;  // objects 7 on; each appearance follows its annotation
  float x0, y0, x1, y1;             // the annotation's area in device space
  const char* text;                 // what the text layer shows there, or ""
  bool drawn;                       // whether anything is painted there
  std::string acroform_extra = "";
};

std::vector<Case> cases() {
  return {
      {"text field", {"<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ada Lovelace) /DA (/Helv 12 Tf 0 g) "
                      "/Rect [20 150 180 175] /F 4 /AP << /N 8 0 R >> >>",
                      form("[0 0 160 25]", "/Tx BMC q 0.85 0.9 1 rg 0 0 160 25 re f BT /Helv 12 Tf 0 g 2 8 Td "
                                           "(Ada Lovelace) Tj ET Q EMC")},
       20, 25, 180, 50, "Ada Lovelace", true},
      {"checkbox on", {"<< /Type /Annot /Subtype /Widget /FT /Btn /T (ok) /V /Yes /AS /Yes /Rect [200 150 230 180] "
                       "/AP << /N << /Yes 8 0 R /Off 9 0 R >> >> >>",
                       form("[0 0 30 30]", "0 0 1 RG 2 w 1 1 28 28 re S 0 0.5 0 rg 6 6 18 18 re f"),
                       form("[0 0 30 30]", "0 0 1 RG 2 w 1 1 28 28 re S")},
       200, 20, 230, 50, "", true},
      {"checkbox off", {"<< /Type /Annot /Subtype /Widget /FT /Btn /T (ok) /V /Off /AS /Off /Rect [200 150 230 180] "
                        "/AP << /N << /Yes 8 0 R /Off 9 0 R >> >> >>",
                        form("[0 0 30 30]", "0 0 1 RG 2 w 1 1 28 28 re S 0 0.5 0 rg 6 6 18 18 re f"),
                        form("[0 0 30 30]", "0 0 1 RG 2 w 1 1 28 28 re S")},
       200, 20, 230, 50, "", true},
      // The form box is half the rectangle's size: it is scaled up.
      {"square", {"<< /Type /Annot /Subtype /Square /Rect [20 20 100 100] /AP << /N 8 0 R >> >>",
                  form("[0 0 40 40]", "1 0 0 RG 4 w 2 2 36 36 re S")},
       20, 100, 100, 180, "", true},
      // The form's Matrix moves its box onto the origin before it is fitted.
      {"stamp", {"<< /Type /Annot /Subtype /Stamp /Name /Approved /Rect [120 20 200 60] /AP << /N 8 0 R >> >>",
                 form("[-10 -10 70 30]", "0.8 0 0 rg -10 -10 80 40 re f BT /Helv 14 Tf 1 g -4 4 Td (APPROVED) Tj ET",
                      "/Matrix [1 0 0 1 10 10]")},
       120, 140, 200, 180, "APPROVED", true},
      // A quarter turn: the tall box lies on its side to fill the wide one.
      {"rotated form", {"<< /Type /Annot /Subtype /Stamp /Rect [160 100 280 140] /AP << /N 8 0 R >> >>",
                        form("[0 0 40 120]", "0 0 1 rg 0 0 40 60 re f 1 0 0 rg 0 60 20 60 re f",
                             "/Matrix [0 1 -1 0 0 0]")},
       160, 60, 280, 100, "", true},
      {"highlight", {"<< /Type /Annot /Subtype /Highlight /Rect [20 120 140 140] "
                     "/QuadPoints [20 140 140 140 20 120 140 120] /AP << /N 8 0 R >> >>",
                     form("[0 0 120 20]", "/Half gs 1 1 0 rg 0 0 120 20 re f")},
       20, 60, 140, 80, "", true},
      {"hidden", {"<< /Type /Annot /Subtype /Square /F 2 /Rect [220 20 280 80] /AP << /N 8 0 R >> >>",
                  form("[0 0 60 60]", "0 g 0 0 60 60 re f BT /Helv 10 Tf 1 g 5 25 Td (SECRET) Tj ET")},
       220, 120, 280, 180, "", false},
      {"no view", {"<< /Type /Annot /Subtype /Square /F 36 /Rect [220 20 280 80] /AP << /N 8 0 R >> >>",
                   form("[0 0 60 60]", "0 g 0 0 60 60 re f BT /Helv 10 Tf 1 g 5 25 Td (SECRET) Tj ET")},
       220, 120, 280, 180, "", false},
      // A value without an appearance is shown in the field's DA font.
      {"built text field", {"<< /Type /Annot /Subtype /Widget /FT /Tx /T (city) /V (Built value) "
                            "/DA (/Helv 14 Tf 0 0 1 rg) /Rect [20 100 200 124] /MK << /BG [0.9] >> >>"},
       20, 76, 200, 100, "Built value", true},
      // Size 0 fits the value to the box; quadding 1 centres it.
      {"built auto size centred", {"<< /Type /Annot /Subtype /Widget /FT /Tx /T (zip) /V (Centred) /Q 1 "
                                   "/DA (/Helv 0 Tf 0 g) /Rect [20 100 200 124] >>"},
       20, 76, 200, 100, "Centred", true},
      {"built right multiline", {"<< /Type /Annot /Subtype /Widget /FT /Tx /T (note) /Ff 4096 /Q 2 "
                                 "/V (First line\rSecond line) /DA (/Helv 10 Tf 0 g) /Rect [20 60 200 124] "
                                 "/MK << /BC [1 0 0] >> /BS << /W 2 >> >>"},
       20, 76, 200, 140, "Second line", true},
      {"built comb", {"<< /Type /Annot /Subtype /Widget /FT /Tx /T (pin) /Ff 16777216 /MaxLen 6 /V (4711) "
                      "/DA (/Helv 14 Tf 0 g) /Rect [20 100 200 124] >>"},
       20, 76, 200, 100, "4", true},
      {"built UTF-16 value", {"<< /Type /Annot /Subtype /Widget /FT /Tx /T (cafe) /V <FEFF00430061006600E9> "
                              "/DA (/Helv 12 Tf 0 g) /Rect [20 100 200 124] >>"},
       20, 76, 200, 100, "Caf\xC3\xA9", true},
      {"need appearances", {"<< /Type /Annot /Subtype /Widget /FT /Tx /T (city) /V (Rebuilt) /DA (/Helv 12 Tf 0 g) "
                            "/Rect [20 100 200 124] /AP << /N 8 0 R >> >>",
                            form("[0 0 180 24]", "BT /Helv 12 Tf 0 g 2 6 Td (Stale) Tj ET")},
       20, 76, 200, 100, "Rebuilt", true, "/NeedAppearances true"},
  };
}

std::filesystem::path temp_path(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("larkspan-annot-" + std::to_string(getpid()) + "-" + name);
}

// poppler's rendering of the file at 72 dpi as 0xRRGGBB, or empty.
std::vector<uint32_t> poppler_render(const std::string& file, uint32_t& w, uint32_t& h) {
  auto in = temp_path("in.pdf"), out = temp_path("out");
  std::ofstream(in, std::ios::binary) << file;
  std::vector<uint32_t> px;
  if (pdftest::run("pdftoppm -r 72 -singlefile " + in.string() + " " + out.string()) == 0) {
    std::ifstream ppm(out.string() + ".ppm", std::ios::binary);
    std::string magic;
    int maxval = 0;
    ppm >> magic >> w >> h >> maxval;
    ppm.get();
    std::vector<char> data((std::istreambuf_iterator<char>(ppm)), std::istreambuf_iterator<char>());
    if (magic == "P6" && maxval == 255 && data.size() >= size_t(w) * h * 3) {
      for (size_t i = 0; i < size_t(w) * h; ++i)
        px.push_back(uint32_t(uint8_t(data[3 * i])) << 16 | uint32_t(uint8_t(data[3 * i + 1])) << 8 |
                     uint8_t(data[3 * i + 2]));
    }
  }
  std::filesystem::remove(in);
  std::filesystem::remove(out.string() + ".ppm");
  return px;
}

bool near(uint32_t a, uint32_t b, int tolerance) {
  for (int s : {0, 8, 16})
    if (std::abs(int(a >> s & 255) - int(b >> s & 255)) > tolerance) return false;
  return true;
}

// Whether pixel (x, y) of `ours` is near that pixel or one next to it in
// `theirs`: glyph edges of the two rasterisers may fall a pixel apart.
bool matches(const std::vector<uint32_t>& ours, const std::vector<uint32_t>& theirs, uint32_t w, uint32_t h, uint32_t x,
             uint32_t y) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      long xx = std::clamp<long>(long(x) + dx, 0, long(w) - 1), yy = std::clamp<long>(long(y) + dy, 0, long(h) - 1);
      if (near(ours[size_t(y) * w + x], theirs[size_t(yy) * w + size_t(xx)], 64)) return true;
    }
  return false;
}

std::string text_of(const pdf::RenderedPage& page) {
  std::string all;
  for (const pdf::TextRun& r : page.runs) all += r.text + "\n";
  return all;
}

TEST(PdfAnnotations, AppearancesMatchPopplerWhereTheyAreShown) {
  if (!pdftest::have_program("pdftoppm")) GTEST_SKIP() << "pdftoppm not installed";
  for (const Case& c : cases()) {
    std::string file = annotated_page(c.annots, c.acroform_extra);
    auto ours = render(file);
    uint32_t w = 0, h = 0;
    auto theirs = poppler_render(file, w, h);
    ASSERT_EQ(w, ours.width) << c.name;
    ASSERT_EQ(h, ours.height) << c.name;
    ASSERT_EQ(theirs.size(), ours.pixels.size()) << c.name;
    // Within the annotation's area: nearly every pixel as poppler has it,
    // and painted exactly when it should be.
    size_t total = 0, close = 0, inked = 0;
    for (uint32_t y = uint32_t(c.y0); y < uint32_t(c.y1); ++y) {
      for (uint32_t x = uint32_t(c.x0); x < uint32_t(c.x1); ++x) {
        size_t i = size_t(y) * w + x;
        ++total;
        close += matches(ours.pixels, theirs, w, h, x, y);
        inked += !near(ours.pixels[i], 0xFFFFFF, 8);
      }
    }
    EXPECT_GE(double(close), 0.99 * double(total)) << c.name << ": " << close << " of " << total;
    if (c.drawn) {
      EXPECT_GT(inked, total / 50) << c.name;
    } else {
      EXPECT_EQ(inked, 0u) << c.name;
    }
  }
}

TEST(PdfAnnotations, FieldValuesAndAppearanceTextReachTheTextRuns) {
  for (const Case& c : cases()) {
    auto page = render(annotated_page(c.annots, c.acroform_extra), true);
    std::string text = text_of(page);
    EXPECT_NE(text.find("Under the highlight"), std::string::npos) << c.name;
    if (*c.text) {
      EXPECT_NE(text.find(c.text), std::string::npos) << c.name << ": " << text;
    }
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << c.name;
    EXPECT_EQ(text.find("Stale"), std::string::npos) << c.name;
  }
}

TEST(PdfAnnotations, FlagsGovernTheScreenAndPrinting) {
  // Without the Print flag an annotation is shown on screen only; with
  // NoView and Print it is printed only; Hidden is neither; Invisible hides
  // only annotations of a type nobody knows.
  struct Flags {
    const char* subtype;
    int f;
    bool screen, print;
  };
  const Flags table[] = {{"Stamp", 0, true, false},   {"Stamp", 4, true, true},   {"Stamp", 36, false, true},
                         {"Stamp", 6, false, false},  {"Stamp", 5, true, true},   {"Gadget", 4, true, true},
                         {"Gadget", 5, false, false}, {"Gadget", 1, false, false}};
  for (const Flags& t : table) {
    std::string file = annotated_page(
        {"<< /Type /Annot /Subtype /" + std::string(t.subtype) + " /F " + std::to_string(t.f) +
             " /Rect [100 50 200 150] /AP << /N 8 0 R >> >>",
         form("[0 0 10 10]", "1 0 0 rg 0 0 10 10 re f BT /Helv 5 Tf 0 g 1 3 Td (Stamped) Tj ET")});
    for (pdf::Intent intent : {pdf::Intent::Display, pdf::Intent::Print}) {
      bool want = intent == pdf::Intent::Print ? t.print : t.screen;
      auto page = render(file, false, intent);
      ASSERT_EQ(page.width, 300u);
      EXPECT_EQ(page.pixels[size_t(60) * 300 + 110] == 0xFFFF0000u, want) << t.subtype << t.f << " " << int(intent);
      EXPECT_EQ(text_of(page).find("Stamped") != std::string::npos, want) << t.subtype << t.f << " " << int(intent);
    }
  }
}

TEST(PdfAnnotations, MalformedAppearancesAreSkipped) {
  // Missing or empty boxes, a state that is not there, a stream in place of
  // AS, and an appearance that draws itself again.
  const std::string square = form("[0 0 10 10]", "1 0 0 rg 0 0 10 10 re f");
  const std::vector<std::string> bad[] = {
      {"<< /Subtype /Square /AP << /N 8 0 R >> >>", square},
      {"<< /Subtype /Square /Rect [10 10 10 90] /AP << /N 8 0 R >> >>", square},
      {"<< /Subtype /Square /Rect [10 10 90 90] /AP << /N 8 0 R >> >>", stream("/BBox [0 0 0 5]", "0 g 0 0 9 9 re f")},
      {"<< /Subtype /Widget /AS /On /Rect [10 10 90 90] /AP << /N << /Off 8 0 R >> >> >>", square},
      {"<< /Subtype /Widget /AS 8 0 R /Rect [10 10 90 90] /AP << /N << /Off 8 0 R >> >> >>", square},
      {"<< /Subtype /Square /Rect [10 10 90 90] /AP << /N 8 0 R >> >>",
       stream("/BBox [0 0 10 10] /Resources << /XObject << /Me 8 0 R >> >>", "/Me Do")},
      {"<< /Subtype /Widget /FT /Tx /Ff 8192 /V (secret) /DA (/Helv 12 Tf 0 g) /Rect [10 10 90 90] >>"},
  };
  for (const auto& annots : bad) {
    auto page = render(annotated_page(annots));
    ASSERT_EQ(page.width, 300u);
    for (uint32_t y = 110; y < 190; ++y)
      for (uint32_t x = 10; x < 90; ++x) ASSERT_EQ(page.pixels[size_t(y) * 300 + x], 0xFFFFFFFFu) << annots[0];
    EXPECT_EQ(text_of(page).find("secret"), std::string::npos);
  }
}

TEST(PdfAnnotations, APageReadsAtMostItsLimitOfAnnotations) {
  // As many annotations as the limit off the page, then one on it that is
  // not reached; all share one appearance.
  std::string list;
  for (size_t i = 0; i < pdf::max_annotations; ++i) list += "<< /Subtype /Square /Rect [400 0 410 10] /AP << /N 5 0 R >> >> ";
  std::string file = pdftest::build({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [" + list + "4 0 R] >>",
                                     "<< /Subtype /Square /Rect [10 10 90 90] /AP << /N 5 0 R >> >>",
                                     form("[0 0 10 10]", "1 0 0 rg 0 0 10 10 re f")});
  // The same file with its first annotation moved onto the page (the text
  // keeps its length, so the offsets hold).
  std::string first = file;
  first.replace(first.find("[400 0 410 10]"), 14, "[10 10 90 90] ");
  EXPECT_EQ(render(file).pixels[size_t(150) * 300 + 50], 0xFFFFFFFFu);
  EXPECT_EQ(render(first).pixels[size_t(150) * 300 + 50], 0xFFFF0000u);
}

}  // namespace
