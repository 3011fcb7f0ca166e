// The PDF writer against the syntax it must produce and, through qpdf and
// poppler's tools, against readers: structure, rendering, text, fonts,
// links and the outline.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "base/file.h"
#include "base/utf.h"
#include "font/face.h"
#include "image/image.h"
#include "image/inflate.h"
#include "pdfwrite/objects.h"
#include "pdfwrite/pdfwrite.h"
#include "support/testdata.h"
#include "support/tools.h"

namespace {

using pdfwrite::Rgba;

TEST(PdfSyntax, NumbersStringsAndText) {
  struct {
    float v;
    const char* text;
  } numbers[] = {{0, "0"}, {1, "1"}, {-2.5f, "-2.5"}, {0.1234f, "0.123"}, {841.89f, "841.89"},
                 {-0.0004f, "0"}, {1e9f, "32767"}, {NAN, "0"}, {0.0006f, "0.001"}};
  for (auto [v, text] : numbers) {
    std::string out;
    pdfwrite::put_number(out, v);
    EXPECT_EQ(out, text) << v;
  }
  EXPECT_EQ(pdfwrite::literal_string("a(b)c\\d"), "(a\\(b\\)c\\\\d)");
  EXPECT_EQ(pdfwrite::literal_string("x\ny\xC3"), "(x\\012y\\303)");
  EXPECT_EQ(pdfwrite::text_string("A\xC3\xA9"), "<FEFF004100E9>");
  EXPECT_EQ(pdfwrite::text_string("\xF0\x9F\x98\x80"), "<FEFFD83DDE00>");
}

TEST(PdfSyntax, FlateIsAZlibStream) {
  std::string text;
  for (int k = 0; k < 200; ++k) text += "BT /F0 12 Tf (line " + std::to_string(k) + ") Tj ET\n";
  auto packed = pdfwrite::flate(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  EXPECT_LT(packed.size(), text.size() / 3);
  auto back = image::inflate::zlib_decompress(packed, 1 << 20, 0);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(std::string(back->begin(), back->end()), text);
}

// ---- whole documents read by the oracles ----------------------------------------

using Tool = testsupport::ToolRun;
Tool run(const std::string& command) { return testsupport::run_tool(command); }

bool have(const char* tool) { return run(std::string("command -v ") + tool + " >/dev/null").status == 0; }

#define NEED_TOOLS()                                                                        \
  if (!have("qpdf") || !have("pdftotext") || !have("pdffonts") || !have("pdftoppm")) {      \
    if (std::getenv("CI")) FAIL() << "qpdf and poppler-utils are needed";                   \
    GTEST_SKIP() << "qpdf and poppler-utils are needed";                                    \
  }

std::shared_ptr<const font::Face> dejavu() {
  auto bytes = font::FaceBytes::map_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  if (!bytes) return nullptr;
  auto face = font::Face::parse(std::move(*bytes), 0, false);
  return face ? std::make_shared<const font::Face>(std::move(*face)) : nullptr;
}

// Lays `text` out on one line with the face's own advances.
float put_text(pdfwrite::Page& page, pdfwrite::FontId id, const font::Face& face, std::string_view text, float x,
               float y, float size, Rgba colour) {
  for (unsigned char c : text) {
    uint16_t g = uint16_t(face.glyph_index_or_symbol(c));
    page.glyph(id, g, c, size, x, y, colour);
    x += face.glyph_advance(g, {}) * size / face.units_per_em;
  }
  return x;
}

std::vector<uint8_t> encode_jpeg(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = w, c.image_height = h, c.input_components = 3, c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(w) * 3);
  for (uint32_t x = 0; x < w; ++x) row[x * 3] = r, row[x * 3 + 1] = g, row[x * 3 + 2] = b;
  while (c.next_scanline < h) {
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> out(mem, mem + size);
  jpeg_destroy_compress(&c);
  free(mem);
  return out;
}

struct Written {
  std::filesystem::path path;
  ~Written() { if (!std::getenv("PDFWRITE_KEEP")) std::filesystem::remove(path); }
};

// Two A4 pages in points: shapes, text, a JPEG, a translucent picture, links
// and a two-level outline.
std::vector<uint8_t> sample_document(const std::shared_ptr<const font::Face>& face) {
  pdfwrite::Document doc;
  doc.set_title("Sample \xC3\xA9t\xC3\xA9");
  pdfwrite::FontId f = doc.add_font(face);
  EXPECT_EQ(doc.add_font(face), f);
  pdfwrite::Page& one = doc.add_page(595.28f, 841.89f);
  pdfwrite::Path box;
  box.rect(40, 40, 100, 50);
  one.fill(box, {255, 0, 0});
  pdfwrite::Path round;
  float radii[4] = {10, 10, 10, 10};
  round.rounded_rect(200, 40, 100, 50, radii);
  one.fill(round, {0, 0, 255, 128});
  one.clip(0, 100, 595, 200);
  float end = put_text(one, f, *face, "Hello PDF world", 40, 150, 24, {0, 0, 0});
  put_text(one, f, *face, "second line", 40, 190, 12, {0, 128, 0});
  one.unclip();
  one.link(40, 126, end - 40, 30, "https://example.org/a?b=(c)");
  one.link_to(40, 180, 80, 14, 1, 100);
  pdfwrite::Page& two = doc.add_page(595.28f, 841.89f);
  put_text(two, f, *face, "Next page", 40, 80, 18, {0, 0, 0});
  // Far along the same baseline, after text that ends far to its right.
  put_text(two, f, *face, "start", 30, 300, 6, {0, 0, 0});
  put_text(two, f, *face, "right", 540, 300, 6, {0, 0, 0});
  put_text(two, f, *face, "left", 60, 300, 6, {0, 0, 0});
  pdfwrite::ImageId jpeg = doc.add_jpeg(encode_jpeg(16, 8, 0, 200, 0), 16, 8, 3);
  two.image(jpeg, 40, 100, 160, 80);
  image::Image pixels;
  pixels.width = 2, pixels.height = 1;
  pixels.pixels.resize(2);
  pixels.pixels[0] = 0xFF0000FF;                          // opaque blue
  pixels.pixels[1] = image::premultiply(255, 0, 0, 128);  // half red
  two.image(doc.add_pixels(pixels), 300, 100, 200, 100);
  doc.add_outline("Hello", 1, 0, 126);
  doc.add_outline("Second line", 2, 0, 180);
  doc.add_outline("Next", 1, 1, 60);
  return doc.finish();
}

// The colour of pixel (x, y) of page `page` rendered at 72 dpi (one pixel a point).
uint32_t pixel_at(const std::filesystem::path& pdf, int page, int x, int y) {
  std::string out = (std::filesystem::temp_directory_path() / ("pdfwrite-" + std::to_string(getpid()))).string();
  Tool r = run("pdftoppm -r 72 -png -singlefile -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
              pdf.string() + " " + out);
  EXPECT_EQ(r.status, 0) << r.out;
  auto png = base::read_file(out + ".png");
  std::filesystem::remove(out + ".png");
  if (!png) return 0;
  auto img = image::decode({reinterpret_cast<const uint8_t*>(png->data()), png->size()});
  if (!img || uint32_t(x) >= img->width || uint32_t(y) >= img->height) return 0;
  return img->pixels[size_t(y) * img->width + size_t(x)] & 0xFFFFFF;
}

TEST(PdfDocument, ReadersAcceptWhatIsWritten) {
  NEED_TOOLS();
  auto face = dejavu();
  if (!face) GTEST_SKIP() << "DejaVu Sans is not installed";
  std::vector<uint8_t> bytes = sample_document(face);
  Written file{std::filesystem::temp_directory_path() / ("pdfwrite-" + std::to_string(getpid()) + ".pdf")};
  std::ofstream(file.path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));

  Tool check = run("qpdf --check " + file.path.string());
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("No syntax or stream encoding errors"), std::string::npos) << check.out;

  Tool text = run("pdftotext " + file.path.string() + " -");
  size_t hello = text.out.find("Hello PDF world"), second = text.out.find("second line"),
         next = text.out.find("Next page");
  ASSERT_NE(hello, std::string::npos) << text.out;
  ASSERT_NE(second, std::string::npos) << text.out;
  ASSERT_NE(next, std::string::npos) << text.out;
  EXPECT_LT(hello, second);
  EXPECT_LT(second, next);

  // Words keep their places, however far apart along one baseline.
  Tool boxes = run("pdftotext -bbox -f 2 -l 2 " + file.path.string() + " -");
  for (auto [word, x] : {std::pair{">right<", 540}, std::pair{">left<", 60}}) {
    size_t at = boxes.out.find(word);
    ASSERT_NE(at, std::string::npos) << boxes.out;
    size_t min = boxes.out.rfind("xMin=\"", at);
    EXPECT_NEAR(std::stof(boxes.out.substr(min + 6)), float(x), 1) << word;
  }

  Tool fonts = run("pdffonts " + file.path.string());
  EXPECT_NE(fonts.out.find("+DejaVuSans"), std::string::npos) << fonts.out;
  EXPECT_NE(fonts.out.find("CID TrueType"), std::string::npos) << fonts.out;
  EXPECT_NE(fonts.out.find("yes yes yes"), std::string::npos) << fonts.out;  // embedded, subset, ToUnicode
  // The subset is much smaller than the 700 KB face.
  EXPECT_LT(bytes.size(), 60000u);

  Tool info = run("pdfinfo " + file.path.string());
  EXPECT_NE(info.out.find("Pages:           2\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Sample \xC3\xA9t\xC3\xA9"), std::string::npos) << info.out;
  Tool urls = run("pdfinfo -url " + file.path.string());
  EXPECT_NE(urls.out.find("https://example.org/a?b=(c)"), std::string::npos) << urls.out;
  Tool json = run("qpdf --json --json-key=outlines " + file.path.string());
  EXPECT_NE(json.out.find("\"title\": \"Hello\""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"title\": \"Second line\""), std::string::npos) << json.out;
  // Both links are annotations; the one inside the document goes to page 2.
  Tool objects = run("qpdf --json=1 --json-key=objects " + file.path.string());
  size_t first = objects.out.find("\"/Subtype\": \"/Link\"");
  ASSERT_NE(first, std::string::npos) << objects.out;
  EXPECT_NE(objects.out.find("\"/Subtype\": \"/Link\"", first + 1), std::string::npos);
  EXPECT_NE(objects.out.find("\"/Dest\""), std::string::npos);

  struct {
    int page, x, y;
    uint32_t want;
  } pixels[] = {
      {1, 90, 65, 0xFF0000},    // the red box
      {1, 250, 65, 0x7F7FFF},   // half-transparent blue over white
      {1, 300, 300, 0xFFFFFF},  // empty paper
      {2, 120, 140, 0x00C800},  // the JPEG's green
      {2, 350, 150, 0x0000FF},  // the picture's opaque half
      {2, 450, 150, 0xFF7F7F},  // its half-transparent red over white
  };
  for (auto [page, x, y, want] : pixels) {
    uint32_t got = pixel_at(file.path, page, x, y);
    for (int shift : {16, 8, 0})
      EXPECT_NEAR(int(got >> shift & 255), int(want >> shift & 255), 6) << page << " " << x << "," << y;
  }
  // The clip keeps the text inside its band and the text is inked.
  bool inked = false;
  for (int x = 40; x < 200 && !inked; x += 2) inked = pixel_at(file.path, 1, x, 143) != 0xFFFFFF;
  EXPECT_TRUE(inked);
}

// A face standing in for a bold one is widened, one for an italic one
// slanted, as the rasteriser draws them; the text reads back the same.
TEST(PdfDocument, SyntheticBoldAndItalic) {
  NEED_TOOLS();
  auto face = dejavu();
  if (!face) GTEST_SKIP() << "DejaVu Sans is not installed";
  pdfwrite::Document doc;
  pdfwrite::FontId f = doc.add_font(face);
  pdfwrite::Page& page = doc.add_page(400, 200);
  uint16_t bar = uint16_t(face->glyph_index_or_symbol('l'));
  struct {
    float x;
    uint8_t synthetic;
  } glyphs[] = {{50, 0}, {150, pdfwrite::Page::kSyntheticBold}, {250, pdfwrite::Page::kSyntheticItalic}};
  for (auto [x, synthetic] : glyphs) page.glyph(f, bar, 'l', 120, x, 150, {0, 0, 0}, synthetic);
  std::vector<uint8_t> bytes = doc.finish();
  Written file{std::filesystem::temp_directory_path() / ("pdfwrite-styles-" + std::to_string(getpid()) + ".pdf")};
  std::ofstream(file.path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  EXPECT_EQ(run("qpdf --check " + file.path.string()).status, 0);
  std::string text = run("pdftotext " + file.path.string() + " -").out;
  EXPECT_EQ(std::count(text.begin(), text.end(), 'l'), 3) << text;
  std::string out = file.path.string() + "-page";
  ASSERT_EQ(run("pdftoppm -r 72 -png -singlefile " + file.path.string() + " " + out).status, 0);
  auto png = base::read_file(out + ".png");
  std::filesystem::remove(out + ".png");
  ASSERT_TRUE(png);
  auto img = image::decode({reinterpret_cast<const uint8_t*>(png->data()), png->size()});
  ASSERT_TRUE(img);
  // Per glyph: its inked pixels, and the middle of its ink in a row near
  // the top and one near the baseline.
  auto ink = [&](int x0, int y) {
    int count = 0, sum = 0;
    for (int x = x0; x < x0 + 100; ++x)
      if ((img->pixels[size_t(y) * img->width + size_t(x)] & 0xFF) < 128) ++count, sum += x;
    return std::pair{count, count ? float(sum) / float(count) : 0.0f};
  };
  int area[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k)
    for (int y = 50; y < 160; ++y) area[k] += ink(30 + 100 * k, y).first;
  EXPECT_GT(area[1], area[0] * 1.3) << area[0] << " " << area[1];
  EXPECT_NEAR(area[2], area[0], area[0] * 0.1);
  float lean_plain = ink(30, 70).second - ink(30, 145).second;
  float lean_italic = ink(230, 70).second - ink(230, 145).second;
  EXPECT_NEAR(lean_plain, 0, 1.5);
  EXPECT_NEAR(lean_italic, 0.2f * 75, 3);
}

// The bytes of an sfnt as the one face of a collection: the table offsets
// shift by the collection header's size.
std::vector<uint8_t> as_collection(const std::vector<uint8_t>& sfnt) {
  auto be32 = [](const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; };
  std::vector<uint8_t> out = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 16};
  out.insert(out.end(), sfnt.begin(), sfnt.end());
  uint32_t tables = uint32_t(sfnt[4] << 8 | sfnt[5]);
  for (uint32_t k = 0; k < tables; ++k) {
    uint8_t* offset = out.data() + 16 + 12 + 16 * k + 8;
    uint32_t v = be32(offset) + 16;
    for (int i = 0; i < 4; ++i) offset[i] = uint8_t(v >> (24 - 8 * i));
  }
  return out;
}

// Faces with CFF outlines, in collections as well as alone, are embedded
// (cut down to the glyphs used), render, and read back as their text.
TEST(PdfDocument, CffFacesAreEmbedded) {
  NEED_TOOLS();
  struct {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t index;
    const char* text;
    bool required;  // a fixture of the tree, not a font that may be missing
  } cases[] = {
      {"Noto Serif CJK (CID-keyed, in a collection)",
{}, 2, "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\xAE\xE8\xA9\xA6\xE9\xA8\x93", false},
      {"Cantarell (name-keyed, alone)", {}, 0, "AVTo Wave", true},
      {"Cantarell (name-keyed, in a collection)", {}, 0, "Wave To", true},
  };
  if (auto noto = base::read_file("/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc"))
    cases[0].bytes.assign(noto->begin(), noto->end());
  auto cantarell = base::read_file(testsupport::source_path("tests/font/data/cantarell-subset.otf").string());
  ASSERT_TRUE(cantarell);
  cases[1].bytes.assign(cantarell->begin(), cantarell->end());
  cases[2].bytes = as_collection(cases[1].bytes);
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.bytes.empty() && !c.required) {
      if (std::getenv("CI")) ADD_FAILURE() << "font missing";
      continue;
    }
    auto parsed = font::Face::parse(c.bytes, c.index, false);
    ASSERT_TRUE(parsed && parsed->cff);
    auto face = std::make_shared<const font::Face>(std::move(*parsed));
    pdfwrite::Document doc;
    pdfwrite::FontId f = doc.add_font(face);
    pdfwrite::Page& page = doc.add_page(400, 200);
    std::string_view text = c.text;
    float x = 20;
    for (size_t i = 0; i < text.size();) {
      uint32_t ch = base::next_utf8(text, i);
      uint16_t g = uint16_t(face->glyph_index_or_symbol(ch));
      ASSERT_NE(g, 0) << ch;
      page.glyph(f, g, ch, 30, x, 100, {0, 0, 0});
      x += face->glyph_advance(g, {}) * 30 / face->units_per_em;
    }
    std::vector<uint8_t> bytes = doc.finish();
    // A few glyphs of a 26 MB collection make a small file.
    EXPECT_LT(bytes.size(), 100000u);
    Written file{std::filesystem::temp_directory_path() /
                 ("pdfwrite-cff-" + std::to_string(getpid()) + "-" + std::to_string(&c - cases) + ".pdf")};
    std::ofstream(file.path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    Tool check = run("qpdf --check " + file.path.string());
    EXPECT_EQ(check.status, 0) << check.out;
    Tool fonts = run("pdffonts " + file.path.string());
    EXPECT_NE(fonts.out.find("CID Type 0C"), std::string::npos) << fonts.out;
    EXPECT_NE(fonts.out.find("Identity-H       yes yes yes"), std::string::npos) << fonts.out;
    Tool read = run("pdftotext " + file.path.string() + " -");
    EXPECT_NE(read.out.find(c.text), std::string::npos) << read.out;
    // Poppler draws the glyphs from the embedded program without a complaint.
    std::string out = file.path.string() + "-page";
    Tool render = run("pdftoppm -r 72 -png -singlefile " + file.path.string() + " " + out);
    EXPECT_EQ(render.status, 0);
    EXPECT_EQ(render.out, "");
    auto png = base::read_file(out + ".png");
    std::filesystem::remove(out + ".png");
    ASSERT_TRUE(png);
    auto img = image::decode({reinterpret_cast<const uint8_t*>(png->data()), png->size()});
    ASSERT_TRUE(img);
    int inked = 0;
    for (int y = 60; y < 110; ++y)
      for (int px = 20; px < int(x); ++px) inked += (img->pixels[size_t(y) * img->width + size_t(px)] & 0xFF) < 128;
    EXPECT_GT(inked, 100);
  }
}

// Drawing through a matrix: the shapes land where it maps them, a clip set
// inside ends with it while the one around stays, and transforms nest.
TEST(PdfDocument, TransformsMapWhatTheyHold) {
  NEED_TOOLS();
  pdfwrite::Document doc;
  pdfwrite::Page& page = doc.add_page(200, 200);
  page.clip(0, 0, 200, 150);  // around everything: the bottom band stays empty
  // A quarter turn about (100, 100): (x, y) -> (200 - y, x).
  page.transform({0, 1, -1, 0, 200, 0});
  pdfwrite::Path bar;
  bar.rect(10, 20, 80, 10);  // drawn at x 170..180, y 10..90
  page.fill(bar, {255, 0, 0});
  page.clip(0, 0, 40, 200);  // in the turned space: y 0..40 after the turn
  pdfwrite::Path big;
  big.rect(100, 40, 100, 20);  // x 140..160, y 100..200: clipped away
  page.fill(big, {0, 0, 255});
  page.transform({2, 0, 0, 2, 0, 0});  // nested: doubles within the turn
  pdfwrite::Path dot;
  dot.rect(5, 50, 5, 5);  // turned space 10..20, 100..110 -> x 90..100, y 10..20
  page.fill(dot, {0, 160, 0});
  page.end_transform();
  page.end_transform();
  pdfwrite::Path after;
  after.rect(10, 120, 20, 20);  // the turn has ended; the outer clip holds
  page.fill(after, {0, 0, 0});
  pdfwrite::Path below;
  below.rect(10, 160, 20, 20);
  page.fill(below, {0, 0, 0});
  std::vector<uint8_t> bytes = doc.finish();
  Written file{std::filesystem::temp_directory_path() / ("pdfwrite-cm-" + std::to_string(getpid()) + ".pdf")};
  std::ofstream(file.path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  Tool check = run("qpdf --check " + file.path.string());
  EXPECT_EQ(check.status, 0) << check.out;
  struct {
    int x, y;
    uint32_t want;
  } pixels[] = {
      {175, 50, 0xFF0000},   // the turned bar
      {50, 25, 0xFFFFFF},    // where it would be unturned
      {150, 120, 0xFFFFFF},  // the blue rectangle, clipped in the turned space
      {95, 15, 0x00A000},    // the nested, doubled dot
      {20, 130, 0x000000},   // drawn after the transforms, inside the outer clip
      {20, 170, 0xFFFFFF},   // outside it
  };
  for (auto [x, y, want] : pixels) {
    uint32_t got = pixel_at(file.path, 1, x, y);
    for (int shift : {16, 8, 0}) EXPECT_NEAR(int(got >> shift & 255), int(want >> shift & 255), 6) << x << "," << y;
  }
}

// A family name read from a font may be any text: the font's name in the
// file stays within what readers take.
TEST(PdfDocument, LongFamilyNamesAreCut) {
  NEED_TOOLS();
  auto bytes = font::FaceBytes::map_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  if (!bytes) GTEST_SKIP() << "DejaVu Sans is not installed";
  auto face = font::Face::parse(std::move(*bytes), 0, false);
  ASSERT_TRUE(face);
  face->family = std::string(300, 'W') + " (licence text)";
  auto shared = std::make_shared<const font::Face>(std::move(*face));
  pdfwrite::Document doc;
  pdfwrite::Page& page = doc.add_page(200, 100);
  put_text(page, doc.add_font(shared), *shared, "Wa", 10, 50, 20, {0, 0, 0});
  std::vector<uint8_t> pdf = doc.finish();
  Written file{std::filesystem::temp_directory_path() / ("pdfwrite-name-" + std::to_string(getpid()) + ".pdf")};
  std::ofstream(file.path, std::ios::binary).write(reinterpret_cast<const char*>(pdf.data()), long(pdf.size()));
  Tool text = run("pdftotext " + file.path.string() + " -");
  EXPECT_NE(text.out.find("Wa"), std::string::npos) << text.out;
  EXPECT_EQ(text.out.find("Error"), std::string::npos) << text.out;
  Tool fonts = run("pdffonts " + file.path.string());
  EXPECT_NE(fonts.out.find("+" + std::string(48, 'W') + " "), std::string::npos) << fonts.out;
}

// Invisible glyphs read back as text but leave the page white, and the
// glyphs after them are seen again.
TEST(PdfDocument, InvisibleTextReadsBackWithoutInk) {
  NEED_TOOLS();
  auto face = dejavu();
  if (!face) GTEST_SKIP() << "DejaVu Sans is not installed";
  pdfwrite::Document doc;
  pdfwrite::FontId f = doc.add_font(face);
  pdfwrite::Page& page = doc.add_page(400, 200);
  uint16_t h = uint16_t(face->glyph_index_or_symbol('H')), i = uint16_t(face->glyph_index_or_symbol('I'));
  page.glyph(f, h, 'H', 100, 20, 150, {0, 0, 0}, pdfwrite::Page::kInvisible);
  page.glyph(f, i, 'I', 100, 250, 150, {0, 0, 0});
  std::vector<uint8_t> bytes = doc.finish();
  Written file{std::filesystem::temp_directory_path() / ("pdfwrite-invisible-" + std::to_string(getpid()) + ".pdf")};
  std::ofstream(file.path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  EXPECT_EQ(run("qpdf --check " + file.path.string()).status, 0);
  std::string text = run("pdftotext " + file.path.string() + " -").out;
  EXPECT_NE(text.find('H'), std::string::npos) << text;
  EXPECT_NE(text.find('I'), std::string::npos) << text;
  std::string out = file.path.string() + "-page";
  ASSERT_EQ(run("pdftoppm -r 72 -png -singlefile " + file.path.string() + " " + out).status, 0);
  auto png = base::read_file(out + ".png");
  std::filesystem::remove(out + ".png");
  ASSERT_TRUE(png);
  auto img = image::decode({reinterpret_cast<const uint8_t*>(png->data()), png->size()});
  ASSERT_TRUE(img);
  auto inked = [&](uint32_t x0, uint32_t x1) {
    size_t n = 0;
    for (uint32_t y = 60; y < 160; ++y)
      for (uint32_t x = x0; x < x1; ++x) n += (img->pixels[size_t(y) * img->width + x] & 0xFF) < 128;
    return n;
  };
  EXPECT_EQ(inked(10, 120), 0u);
  EXPECT_GT(inked(240, 300), 500u);
}

// The page content streams of a written file, inflated, in the order they
// stand: streams whose dictionary holds nothing but the filter and the
// length, beginning with the matrix that turns a page's y over.
std::vector<std::string> content_streams(const std::vector<uint8_t>& bytes) {
  std::string file(bytes.begin(), bytes.end());
  std::vector<std::string> out;
  const std::string head = "<</Filter/FlateDecode/Length ";
  for (size_t at = file.find(head); at != std::string::npos; at = file.find(head, at + 1)) {
    size_t length = std::stoul(file.substr(at + head.size()));
    size_t data = file.find(">>\nstream\n", at) + 10;
    std::vector<uint8_t> packed(bytes.begin() + long(data), bytes.begin() + long(data + length));
    auto back = image::inflate::zlib_decompress(packed, 1 << 24, 0);
    std::string text = back ? std::string(back->begin(), back->end()) : "(broken)";
    if (text.starts_with("1 0 0 -1 0 ") || !back) out.push_back(text);
  }
  return out;
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Pages left inside clips, transforms and glyph runs when the next page is
// added are closed by then: each page's stream holds its own drawing, in
// page order, with every q, BT and TJ array closed.
TEST(PdfDocument, PagesLeftOpenAreClosedWhenTheNextBegins) {
  auto face = dejavu();
  if (!face) GTEST_SKIP() << "DejaVu Sans is not installed";
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    std::mt19937 rng(seed);
    pdfwrite::Document doc;
    pdfwrite::FontId f = doc.add_font(face);
    size_t pages = 2 + rng() % 5;
    for (size_t k = 0; k < pages; ++k) {
      pdfwrite::Page& page = doc.add_page(300, 400);
      pdfwrite::Path mark;
      mark.rect(float(100 + k), 7, 5, 5);
      page.fill(mark, {0, 0, 0});
      if (rng() % 2) page.clip(0, 0, 200, 200);
      for (uint32_t depth = rng() % 3; depth > 0; --depth) page.transform({1, 0, 0, 1, 5, 5});
      if (rng() % 2) put_text(page, f, *face, "open", 10, 50, 12, {0, 0, 0});
      if (rng() % 3 == 0) page.link(0, 0, 10, 10, "https://example.org/" + std::to_string(k));
    }
    std::vector<std::string> streams = content_streams(doc.finish());
    ASSERT_EQ(streams.size(), pages) << "seed " << seed;
    for (size_t k = 0; k < pages; ++k) {
      const std::string& c = streams[k];
      EXPECT_TRUE(c.starts_with("1 0 0 -1 0 400 cm\n")) << "seed " << seed << " page " << k;
      EXPECT_NE(c.find(std::to_string(100 + k) + " 7 5 5 re"), std::string::npos) << "seed " << seed << " page " << k;
      EXPECT_EQ(count(c, "q\n"), count(c, "Q\n")) << "seed " << seed << " page " << k;
      EXPECT_EQ(count(c, "BT\n"), count(c, "ET\n")) << "seed " << seed << " page " << k;
      EXPECT_EQ(count(c, "[<"), count(c, ">]TJ\n")) << "seed " << seed << " page " << k;
    }
  }
}

TEST(PdfDocument, EmptyDocumentAndPageWithoutContent) {
  NEED_TOOLS();
  pdfwrite::Document doc;
  doc.add_page(612, 792);
  std::vector<uint8_t> bytes = doc.finish();
  Written file{std::filesystem::temp_directory_path() / ("pdfwrite-empty-" + std::to_string(getpid()) + ".pdf")};
  std::ofstream(file.path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  Tool check = run("qpdf --check " + file.path.string());
  EXPECT_EQ(check.status, 0) << check.out;
  Tool info = run("pdfinfo " + file.path.string());
  EXPECT_NE(info.out.find("612 x 792 pts (letter)"), std::string::npos) << info.out;
}

}  // namespace
