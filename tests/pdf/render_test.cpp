/*
 * Renders one-page PDF files built in memory and compares single pixels, page sizes and text runs
 * with values worked out by hand. A test writes content-stream text, has the fixtures wrap it in a
 * file, and passes that to `render`, which loads it through `open` and draws page 0. PDF space has
 * y running up from the bottom, while pixel rows run down from the top, so on the usual 200 × 100
 * page a PDF height y is looked up near row 100 - y. Objects a test adds are numbered from 5,
 * which is why resources refer to `5 0 R` and up.
 */
#include "pdf/render.h"

#include <cmath>

#include <gtest/gtest.h>

#include "fixtures.h"

namespace {

using pdftest::bytes;

// Loads the file into a state that `render` can draw from. A failed load is recorded as a test
// failure and gives a null pointer, so the caller has to check before it dereferences.
std::shared_ptr<pdf::PdfViewState> open(const std::string& file) {
  auto doc = pdf::Document::load(bytes(file));
  EXPECT_TRUE(doc) << (doc ? "" : doc.error());
  if (!doc) return nullptr;
  auto state = std::make_shared<pdf::PdfViewState>();
  // The page list is taken first, because the next line moves the document out of `doc`.
  state->pages = doc->pages();
  state->document = std::move(*doc);
  return state;
}

// A file that fails to load or render yields a default page after the failure is recorded. Tests
// that assert the width first stop there instead of indexing a missing pixel buffer.
pdf::RenderedPage render(const std::string& file, float scale = 1, bool text_only = false) {
  auto state = open(file);
  if (!state) return {};
  auto page = pdf::render_page(*state, 0, scale, text_only);
  EXPECT_TRUE(page) << (page ? "" : page.error());
  return page ? std::move(*page) : pdf::RenderedPage{};
}

// Pixels are stored row by row from the top: (35, 65) on a 200-wide page is index 65 * 200 + 35 =
// 13035. Nothing is checked here, so x and y must lie within the page and the page must have been
// rendered with pixels, not as text only.
uint32_t at(const pdf::RenderedPage& p, uint32_t x, uint32_t y) { return p.pixels[size_t(y) * p.width + x]; }

// Opaque colours as 0xAARRGGBB, so 0xFF0000FF further down is blue.
constexpr uint32_t white = 0xFFFFFFFF, red = 0xFFFF0000, black = 0xFF000000;

TEST(PdfRender, PaintsPathsWithEachRuleAndColourOperator) {
  struct Case {
    const char* name;
    std::string content;
    uint32_t inside, outside;
  };
  // `inside` is read at PDF point (35, 35) and `outside` near (150, 90). With even-odd, (35, 35)
  // lies in both rectangles, an even count, and stays white, while the far point lies in the outer
  // one only and is black. The 20-wide stroke along y 35 covers 25 to 45, and the `cm` case
  // doubles 5..30 to 10..60, so the same two points serve all cases.
  const Case cases[] = {
      {"rg fill", "1 0 0 rg 10 10 50 50 re f", red, white},
      {"gray", "0 g 10 10 50 50 re f", black, white},
      {"cmyk", "0 1 1 0 k 10 10 50 50 re f", red, white},
      {"cs scn", "/DeviceRGB cs 1 0 0 scn 10 10 50 50 re f", red, white},
      {"stroke", "1 0 0 RG 20 w 0 35 m 200 35 l S", red, white},
      {"even-odd hole", "0 g 0 0 200 100 re 20 20 60 60 re f*", white, black},
      {"nonzero keeps inner", "0 g 0 0 200 100 re 20 20 60 60 re f", black, black},
      {"fill then q Q", "q 1 0 0 rg Q 10 10 50 50 re f", black, white},
      {"cm", "2 0 0 2 0 0 cm 1 0 0 rg 5 5 25 25 re f", red, white},
      {"alpha", "/G1 gs 0 g 10 10 50 50 re f", 0xFF808080, white},
  };
  for (const Case& c : cases) {
    auto page = render(pdftest::one_page(c.content, "<< /ExtGState << /G1 << /ca 0.5 >> >> >>"));
    ASSERT_EQ(page.width, 200u) << c.name;
    ASSERT_EQ(page.height, 100u) << c.name;
    // (35, 35) in PDF space is row 100 - 35 = 65 on the page.
    uint32_t in = at(page, 35, 65), out = at(page, 150, 10);
    // Half-transparent black over white is 255 * 0.5 = 127.5, which may round either way, so this
    // one value gets a tolerance where the others must match exactly.
    if (c.inside == 0xFF808080) {
      EXPECT_NEAR(double(in & 0xFF), 128.0, 2.0) << c.name;
    } else {
      EXPECT_EQ(in, c.inside) << c.name;
    }
    EXPECT_EQ(out, c.outside) << c.name;
  }
}

TEST(PdfRender, PageBoxRotationAndScaleGiveTheDeviceSpace) {
  // A red square at the lower-left corner of a 200 × 100 page.
  struct Case {
    // `w` and `h` are the page size after rotation and (x, y) is where the square ends up.
    // Rotation is clockwise: at 90 the lower-left corner becomes the upper-left one, so the square
    // is found at (5, 5) on a page 100 wide and 200 high.
    int rotate;
    uint32_t w, h, x, y;
  };
  const Case cases[] = {{0, 200, 100, 5, 95}, {90, 100, 200, 5, 5}, {180, 200, 100, 195, 5}, {270, 100, 200, 95, 195}};
  for (const Case& c : cases) {
    std::string file = pdftest::one_page("1 0 0 rg 0 0 10 10 re f");
    // The 9 is the length of "/MediaBox", which is written back after the new key. The insertion
    // happens after the file was built, so whatever follows it moves, by 10 bytes for "/Rotate 0
    // ", and recorded offsets to it no longer match.
    file.replace(file.find("/MediaBox"), 9, "/Rotate " + std::to_string(c.rotate) + " /MediaBox");
    auto page = render(file);
    ASSERT_EQ(page.width, c.w) << c.rotate;
    ASSERT_EQ(page.height, c.h) << c.rotate;
    EXPECT_EQ(at(page, c.x, c.y), red) << c.rotate;
  }
  auto big = render(pdftest::one_page("1 0 0 rg 0 0 10 10 re f"), 2.5f);
  EXPECT_EQ(big.width, 500u);
  // At 2.5 the page is 250 rows high and the 10-unit square covers 25 pixels, so (12, 238) is near
  // its middle.
  EXPECT_EQ(at(big, 12, 250 - 12), red);
  // A scale that is not a number gives the page its size at scale 1.
  auto nan = render(pdftest::one_page(""), std::nanf(""));
  EXPECT_EQ(nan.width, 200u);
  auto tiny = render(pdftest::one_page(""), 0.0001f);
  EXPECT_EQ(tiny.width, 2u);  // clamped to 0.01
}

TEST(PdfRender, ClipsToRectanglesAndShapes) {
  struct Case {
    const char* name;
    std::string clip;
    uint32_t x, y, want;
  };
  // The triangle's slanted side runs from (200, 0) to (0, 100), so a point is inside while x / 200
  // + y / 100 < 1. Pixel (20, 90) is about (20, 10) and gives 0.2; pixel (190, 10) is about (190,
  // 90) and gives 1.85. In the last case x 25 is within the first clip but left of the second, so
  // it shows that a new clip narrows the old one instead of replacing it.
  const Case cases[] = {
      {"rect inside", "0 0 100 100 re W n", 50, 50, red},
      {"rect outside", "0 0 100 100 re W n", 150, 50, white},
      {"triangle inside", "0 0 m 200 0 l 0 100 l h W n", 20, 90, red},
      {"triangle outside", "0 0 m 200 0 l 0 100 l h W n", 190, 10, white},
      {"restored by Q", "q 0 0 10 10 re W n Q", 150, 50, red},
      {"two clips intersect", "0 0 100 100 re W n 50 0 150 100 re W n", 25, 50, white},
  };
  for (const Case& c : cases) {
    auto page = render(pdftest::one_page(c.clip + " 1 0 0 rg 0 0 200 100 re f"));
    ASSERT_EQ(page.width, 200u);
    EXPECT_EQ(at(page, c.x, c.y), c.want) << c.name;
  }
}

TEST(PdfRender, DrawsImagesInlineImagesAndStencilMasks) {
  // Image XObject: 2 × 1 RGB, red then blue, drawn over the whole page.
  std::string img = "<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                    "/Length 6 >>\nstream\n" + std::string("\xFF\0\0\0\0\xFF", 6) + "\nendstream";
  // An image fills the unit square, which `cm` stretches to the whole page. Each of the two
  // samples is then 100 pixels wide, and x 50 and 150 are their centres, away from any blending at
  // the seam.
  auto page = render(pdftest::one_page("q 200 0 0 100 0 0 cm /Im1 Do Q", "<< /XObject << /Im1 5 0 R >> >>", {img}));
  EXPECT_EQ(at(page, 50, 50), red);
  EXPECT_EQ(at(page, 150, 50), 0xFF0000FFu);
  // Inline 1-bit grey image with a row per half; then a stencil mask.
  auto inl = render(pdftest::one_page("q 200 0 0 100 0 0 cm BI /W 1 /H 2 /BPC 1 /CS /G ID " + std::string("\x80\0", 2) + " EI Q"));
  // The image's first row is at the top of the page. Its byte 0x80 has the leading bit set, which
  // is white in one-bit grey; the second row's byte is 0, black.
  EXPECT_EQ(at(inl, 10, 10), white);
  EXPECT_EQ(at(inl, 10, 90), black);
  auto mask = render(pdftest::one_page("1 0 0 rg q 200 0 0 100 0 0 cm BI /W 2 /H 1 /IM true ID \x40 EI Q"));
  EXPECT_EQ(at(mask, 50, 50), red);     // sample 0 paints
  EXPECT_EQ(at(mask, 150, 50), white);  // sample 1 leaves the page
  // Images beyond the size limit are refused rather than allocated.
  std::string huge = "<< /Subtype /Image /Width 100000 /Height 100000 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                     "/Length 1 >>\nstream\nx\nendstream";
  auto refused = render(pdftest::one_page("q 200 0 0 100 0 0 cm /Im1 Do Q", "<< /XObject << /Im1 5 0 R >> >>", {huge}));
  EXPECT_EQ(at(refused, 50, 50), white);
}

// The form lists itself among its resources and draws itself, which without a stop would never
// end. The black square comes from the page's own content after `/F Do`, so it shows that the page
// goes on and that the form's red does not reach it.
TEST(PdfRender, NestedAndSelfReferencingFormsStop) {
  std::string form = "<< /Type /XObject /Subtype /Form /BBox [0 0 200 100] /Resources << /XObject << /F 5 0 R >> >> "
                     "/Length 19 >>\nstream\n1 0 0 rg /F Do 0 g\nendstream";
  auto page = render(pdftest::one_page("/F Do 0 0 10 10 re f", "<< /XObject << /F 5 0 R >> >>", {form}));
  EXPECT_EQ(at(page, 5, 95), black);
}

TEST(PdfRender, APageStopsDecodingAfterItsBudget) {
  // A form whose small stream inflates to 64 MiB, drawn a thousand times,
  // would decode 64 GiB; the page's budget ends that after 1 GiB, and
  // later forms are no longer decoded, while plain painting goes on.
  std::string bomb = pdftest::deflate(std::string(size_t{64} << 20, ' '));
  std::string big = "<< /Subtype /Form /BBox [0 0 200 100] /Filter /FlateDecode /Length " + std::to_string(bomb.size()) +
                    " >>\nstream\n" + bomb + "\nendstream";
  std::string red_form = "<< /Subtype /Form /BBox [0 0 200 100] /Length 21 >>\nstream\n1 0 0 rg 0 0 10 10 re f\nendstream";
  std::string draws;
  for (int i = 0; i < 1000; ++i) draws += "/B Do ";
  // The bomb holds only spaces, so a draw costs decoding and paints nothing; 1 GiB is reached
  // after 16 draws of 64 MiB. The second `/R` is shifted by 100 so that its square, if drawn,
  // would not hide behind the first. The blue rectangle is in the page's own content and needs no
  // further decoding.
  auto page = render(pdftest::one_page("/R Do q 1 0 0 1 100 0 cm " + draws + "/R Do Q 0 0 1 rg 50 0 10 10 re f",
                                       "<< /XObject << /B 5 0 R /R 6 0 R >> >>", {big, red_form}));
  EXPECT_EQ(at(page, 5, 95), red);       // drawn before the budget was spent
  EXPECT_EQ(at(page, 105, 95), white);   // the same form after it
  EXPECT_EQ(at(page, 55, 95), 0xFF0000FFu);
}

TEST(PdfRender, TilingPatternsRepeatTheirCell) {
  // A 10-unit red square every 20 units, from the page's origin.
  std::string coloured = "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 20 /YStep 20 "
                         "/Resources << >> /Length 22 >>\nstream\n1 0 0 rg 0 0 10 10 re f\nendstream";
  auto page = render(pdftest::one_page("/Pattern cs /P scn 0 0 200 100 re f", "<< /Pattern << /P 5 0 R >> >>", {coloured}));
  // Pixel (25, 75) is about PDF (25, 25), 5 units into the cell that starts at (20, 20), and (185,
  // 15) falls likewise into the one at (180, 80). Pixel 15 is in the gap between cell box and
  // step.
  EXPECT_EQ(at(page, 5, 95), red);
  EXPECT_EQ(at(page, 15, 95), white);
  EXPECT_EQ(at(page, 25, 75), red);
  EXPECT_EQ(at(page, 185, 15), red);
  // Only inside the area filled, here a rectangle from 40 to 80.
  auto part = render(pdftest::one_page("/Pattern cs /P scn 40 0 40 100 re f", "<< /Pattern << /P 5 0 R >> >>", {coloured}));
  EXPECT_EQ(at(part, 5, 95), white);
  EXPECT_EQ(at(part, 45, 95), red);
  // x 85 would be inside the cell from 80 to 90, so white here can only come from the edge of the
  // filled rectangle.
  EXPECT_EQ(at(part, 85, 95), white);
  // An uncoloured cell paints in the colour given with the pattern, and a
  // pattern matrix moves and scales the cells.
  std::string uncoloured = "<< /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] /XStep 20 /YStep 20 "
                           "/Matrix [2 0 0 2 10 0] /Length 13 >>\nstream\n0 0 10 10 re f\nendstream";
  auto blue = render(pdftest::one_page("/C cs 0 0 1 /P scn 0 0 200 100 re f",
                                       "<< /Pattern << /P 5 0 R >> /ColorSpace << /C [/Pattern /DeviceRGB] >> >>",
                                       {uncoloured}));
  // The matrix doubles the cell and shifts it by 10, so squares cover x 10 to 30 and 50 to 70. The
  // point at (25, 85) tells scaling from shifting alone, which would end the first square at x 20.
  EXPECT_EQ(at(blue, 5, 95), white);
  EXPECT_EQ(at(blue, 15, 95), 0xFF0000FFu);
  EXPECT_EQ(at(blue, 25, 85), 0xFF0000FFu);
  EXPECT_EQ(at(blue, 35, 95), white);
  EXPECT_EQ(at(blue, 55, 95), 0xFF0000FFu);
}

TEST(PdfRender, APatternFilledWithItselfStops) {
  // Each cell fills a square with the same pattern again: the page's cells
  // are bounded, and the first level is drawn.
  std::string nested = "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 20 /YStep 20 "
                       "/Resources << /Pattern << /P 5 0 R >> >> /Length 57 >>\nstream\n"
                       "1 0 0 rg 0 0 10 10 re f /Pattern cs /P scn 0 0 10 10 re f\nendstream";
  auto page = render(pdftest::one_page("/Pattern cs /P scn 0 0 200 100 re f", "<< /Pattern << /P 5 0 R >> >>", {nested}));
  EXPECT_EQ(at(page, 5, 95), red);
  EXPECT_EQ(at(page, 15, 95), white);
}

TEST(PdfRender, ShadesAxially) {
  std::string sh = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Extend [true true] "
                   "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>";
  auto page = render(pdftest::one_page("/S sh", "<< /Shading << /S 5 0 R >> >>", {sh}));
  // Pixel 2 has its centre at 2.5 / 200 = 0.0125 of the axis, so red is about 252 and blue about
  // 3; pixel 197 is the mirror case. The bounds of 240 and 15 leave room for rounding.
  uint32_t left = at(page, 2, 50), right = at(page, 197, 50);
  EXPECT_GT(left >> 16 & 0xFF, 240u);
  EXPECT_LT(left & 0xFF, 15u);
  EXPECT_GT(right & 0xFF, 240u);
  EXPECT_LT(right >> 16 & 0xFF, 15u);
}

std::string text_page(const std::string& content, const std::string& font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>") {
  return pdftest::one_page(content, "<< /Font << /F1 5 0 R >> >>", {font});
}

// Looks at the blue byte alone, which is enough for black text on white; red would count as dark
// too. Faintly covered edge pixels fall above the threshold and are left out.
size_t dark_pixels(const pdf::RenderedPage& p) {
  size_t n = 0;
  for (uint32_t v : p.pixels) n += (v & 0xFF) < 128;
  return n;
}

TEST(PdfRender, ShowsStandardFontTextAndReportsRuns) {
  auto page = render(text_page("BT /F1 20 Tf 10 40 Td (Hello) Tj ET"));
  EXPECT_GT(dark_pixels(page), 50u);
  ASSERT_EQ(page.runs.size(), 1u);
  const pdf::TextRun& r = page.runs[0];
  EXPECT_EQ(r.text, "Hello");
  EXPECT_FLOAT_EQ(r.origin_x, 10);
  // The baseline is given in page rows: 100 - 40 = 60. The run's box must reach both above and
  // below it.
  EXPECT_FLOAT_EQ(r.baseline, 60);
  EXPECT_NEAR(r.font_size, 20, 1e-3);
  EXPECT_GT(r.x1, r.x0 + 30);  // "Hello" in 20-point Helvetica is about 49 units wide
  EXPECT_LT(r.y0, 60);
  EXPECT_GT(r.y1, 60);
  EXPECT_EQ(r.dir_x, 1);
  // Invisible text (mode 3) paints nothing but still reports its run, and
  // text-only rendering makes no pixels.
  auto hidden = render(text_page("BT 3 Tr /F1 20 Tf 10 40 Td (Hello) Tj ET"));
  EXPECT_EQ(dark_pixels(hidden), 0u);
  EXPECT_EQ(hidden.runs.size(), 1u);
  auto text_only = render(text_page("BT /F1 20 Tf 10 40 Td (Hello) Tj ET"), 1, true);
  EXPECT_TRUE(text_only.pixels.empty());
  EXPECT_EQ(text_only.runs.size(), 1u);
}

TEST(PdfRender, TextPositioningOperators) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> texts;
    float second_origin;  // the second run's origin_x, or < 0
  };
  // A TJ number moves by thousandths of the font size, against its sign: -3000 at size 10 is 30
  // units to the right, enough to start a new run. `Td` counts from the start of the line and not
  // from the end of "a", hence 10 + 20 = 30. Helvetica's M is 0.833 em wide, so two at size 10 and
  // 50 % end at 2 * 8.33 * 0.5 = 8.33. The `Tc` case shows that 10 units between letters do not
  // split a run.
  const Case cases[] = {
      {"TJ with a gap", "BT /F1 10 Tf 0 50 Td [(ab) -3000 (cd)] TJ ET", {"ab", "cd"}, -1},
      {"Td moves", "BT /F1 10 Tf 10 50 Td (a) Tj 20 0 Td (b) Tj ET", {"a", "b"}, 30},
      {"Tm sets", "BT /F1 10 Tf 1 0 0 1 5 5 Tm (a) Tj 1 0 0 1 70 5 Tm (b) Tj ET", {"a", "b"}, 70},
      {"quote moves down", "BT /F1 10 Tf 12 TL 0 50 Td (a) Tj (b) ' ET", {"a", "b"}, 0},
      {"Tz scales", "BT /F1 10 Tf 50 Tz 0 50 Td (MM) Tj (M) Tj ET", {"MM", "M"}, 8.33f},
      {"Tc spaces", "BT /F1 10 Tf 10 Tc 0 50 Td (ab) Tj (c) Tj ET", {"ab", "c"}, -1},
  };
  for (const Case& c : cases) {
    auto page = render(text_page(c.content), 1, true);
    ASSERT_EQ(page.runs.size(), c.texts.size()) << c.name;
    for (size_t i = 0; i < c.texts.size(); ++i) EXPECT_EQ(page.runs[i].text, c.texts[i]) << c.name;
    if (c.second_origin >= 0) EXPECT_NEAR(page.runs[1].origin_x, c.second_origin, 0.05) << c.name;
  }
  auto gap = render(text_page("BT /F1 10 Tf 0 50 Td [(ab) -3000 (cd)] TJ ET"), 1, true);
  EXPECT_NEAR(gap.runs[1].origin_x - gap.runs[0].x1, 30, 0.1);
  auto rotated = render(text_page("BT /F1 10 Tf 0 1 -1 0 100 10 Tm (up) Tj ET"), 1, true);
  ASSERT_EQ(rotated.runs.size(), 1u);
  // The matrix turns the text to run up the page, which is towards smaller rows, so the direction
  // is negative in y.
  EXPECT_NEAR(rotated.runs[0].dir_y, -1, 1e-5);
}

TEST(PdfRender, DecodesTextThroughEncodingsAndToUnicode) {
  std::string tounicode = "/CIDInit /ProcSet findresource begin begincmap 1 begincodespacerange <0000> <FFFF> "
                          "endcodespacerange 2 beginbfchar <0001> <0048> <0002> <FB01> endbfchar 1 beginbfrange "
                          "<0010> <0012> <0061> endbfrange endcmap";
  struct Case {
    const char* name;
    std::string font, more, shown, text;
  };
  // The doubled backslashes reach the PDF as octal escapes. In `Differences` the names take
  // consecutive codes, so /Eacute is 66, "B". The glyph name /fi reads as two letters, while a
  // ligature character named by ToUnicode is kept as it is. The hex string holds four two-byte
  // codes, the last two taken from the range: 0x10 gives "a" and 0x12 gives "c". The expected
  // literal is split before "ac" because those letters would otherwise extend the hex escape.
  const Case cases[] = {
      {"WinAnsi", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", "",
       "(caf\\351 \\223q\\224)", "caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D"},
      {"Differences", "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /Differences [65 /fi /Eacute] >> >>",
       "", "(AB)", "fi\xC3\x89"},
      {"Type0 ToUnicode",
       "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [<< /Type /Font "
       "/Subtype /CIDFontType2 /BaseFont /X /DW 500 >>] /ToUnicode 6 0 R >>",
       "<< /Length " + std::to_string(tounicode.size()) + " >>\nstream\n" + tounicode + "\nendstream",
       "<0001000200100012>", "H\xEF\xAC\x81" "ac"},
  };
  for (const Case& c : cases) {
    // The order fixes the numbers: the font becomes object 5, which the resources name, and the
    // map object 6, which the font names.
    std::vector<std::string> more = {c.font};
    if (!c.more.empty()) more.push_back(c.more);
    auto page = render(pdftest::one_page("BT /F1 10 Tf 0 50 Td " + c.shown + " Tj ET", "<< /Font << /F1 5 0 R >> >>", more),
                       1, true);
    ASSERT_EQ(page.runs.size(), 1u) << c.name;
    EXPECT_EQ(page.runs[0].text, c.text) << c.name;
  }
}

TEST(PdfRender, Type3GlyphsRunTheirProcedures) {
  std::string font = "<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 0 100 100] "
                     "/CharProcs << /box 6 0 R >> /Encoding << /Differences [65 /box] >> /FirstChar 65 /LastChar 65 "
                     "/Widths [100] >>";
  std::string proc = "<< /Length 26 >>\nstream\n100 0 d0 0 0 100 100 re f\nendstream";
  // The font matrix makes the 100-unit glyph 100 * 0.01 * 40 = 40 units wide, so the boxes cover x
  // 10 to 50 and 50 to 90. The procedure sets no colour and the boxes come out in the page's red.
  auto page = render(pdftest::one_page("1 0 0 rg BT /F1 40 Tf 10 10 Td (AA) Tj ET", "<< /Font << /F1 5 0 R >> >>",
                                       {font, proc}));
  EXPECT_EQ(at(page, 30, 70), red);  // first box: 10..50
  EXPECT_EQ(at(page, 70, 70), red);  // second box after the 40-unit advance
  EXPECT_EQ(at(page, 95, 70), white);
}

// Type 1 encryption (the inverse of the reader's decryption).
std::string type1_encrypt(const std::string& plain, uint16_t r) {
  std::string out;
  for (char ch : plain) {
    uint8_t c = uint8_t(uint8_t(ch) ^ (r >> 8));
    // The key for the next byte depends on the encrypted byte, not the plain one, and is kept to
    // 16 bits. Starting from 4330, "x" (0x78) is combined with 4330 >> 8 = 0x10 into 0x68, and the
    // next key is (104 + 4330) * 52845 + 22719 modulo 65536 = 46249.
    r = uint16_t((c + r) * 52845u + 22719u);
    out += char(c);
  }
  return out;
}

TEST(PdfRender, EmbeddedType1GlyphsAreDrawn) {
  // "box": 0 500 hsbw, 100 100 rmoveto, a 300-unit square, closepath, endchar.
  const uint8_t glyph[] = {139, 248, 136, 13, 239, 239, 21, 247, 192, 139, 5, 139, 247, 192, 5, 251, 192, 139, 5, 9, 14};
  // Four filler bytes go in front, matching the `lenIV 4` declared below; a reader drops them
  // after decryption. The glyph has to be encrypted before the private part is put together, since
  // its encrypted length is written ahead of `RD` and its bytes are then encrypted a second time
  // with the rest.
  std::string charstring = type1_encrypt(std::string(4, 'x') + std::string(glyph, glyph + sizeof glyph), 4330);
  std::string priv = "dup /Private 8 dict dup begin /lenIV 4 def /CharStrings 1 dict dup begin /box " +
                     std::to_string(charstring.size()) + " RD " + charstring + " ND end end";
  std::string program = "%!FontType1-1.0: Box\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/Encoding 256 array\n"
                        "dup 65 /box put\nreadonly def\ncurrentfile eexec\n" +
                        type1_encrypt("abcd" + priv, 55665);
  std::vector<std::string> more = {
      "<< /Type /Font /Subtype /Type1 /BaseFont /Box /FirstChar 65 /LastChar 65 /Widths [500] /FontDescriptor 6 0 R >>",
      "<< /Type /FontDescriptor /FontName /Box /Flags 4 /FontFile 7 0 R >>",
      "<< /Length " + std::to_string(program.size()) + " >>\nstream\n" + program + "\nendstream"};
  auto page = render(pdftest::one_page("BT /F1 100 Tf 0 0 Td (AA) Tj ET", "<< /Font << /F1 5 0 R >> >>", more));
  ASSERT_EQ(page.width, 200u);
  // At size 100 a glyph unit is 0.1 page units, so the square from 100 to 400 covers 10 to 40 and
  // the second copy 60 to 90. Pixel 45 lies between them, and row 95 is about 5 units up, below
  // the squares.
  EXPECT_EQ(at(page, 25, 75), black);   // the first square: 10..40
  EXPECT_EQ(at(page, 75, 75), black);   // the second, one 50-unit advance on
  EXPECT_EQ(at(page, 45, 75), white);
  EXPECT_EQ(at(page, 25, 95), white);
}

TEST(PdfRender, LigaturesExpand) {
  struct Case {
    std::string in, out;
  };
  // Literals are split after "\x80" because the "e" that follows would be read as another hex
  // digit. The last case is a ligature cut off after two of its three bytes, which must come
  // through unchanged.
  const Case cases[] = {{"\xEF\xAC\x81nd", "find"}, {"o\xEF\xAC\x80" "er", "offer"}, {"\xEF\xAC\x83", "ffi"},
                        {"\xEF\xAC\x84", "ffl"}, {"\xEF\xAC\x85", "st"}, {"plain", "plain"}, {"\xEF\xAC", "\xEF\xAC"}};
  for (const Case& c : cases) {
    // The marker shows that the function appends to what `out` already holds and does not
    // overwrite it.
    std::string out = ">";
    pdf::text::expand_ligature(out, c.in);
    EXPECT_EQ(out, ">" + c.out);
  }
}

}  // namespace
