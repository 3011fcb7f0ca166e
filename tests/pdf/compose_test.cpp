// Soft masks, blend modes, transparency groups and mesh shadings, each
// compared with what poppler's pdftoppm draws for the same small file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "fixtures.h"
#include "pdf/render.h"

namespace {

using pdftest::bytes;

pdf::RenderedPage render(const std::string& file, float scale = 1) {
  auto doc = pdf::Document::load(bytes(file));
  EXPECT_TRUE(doc) << (doc ? "" : doc.error());
  if (!doc) return {};
  pdf::PdfViewState state;
  state.pages = doc->pages();
  state.document = std::move(*doc);
  auto page = pdf::render_page(state, 0, scale, false);
  EXPECT_TRUE(page) << (page ? "" : page.error());
  return page ? std::move(*page) : pdf::RenderedPage{};
}

std::string stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Big-endian fields of any width, as mesh streams hold them.
struct Bits {
  std::string out;
  uint64_t acc = 0;
  int n = 0;
  Bits& put(uint64_t v, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      acc = acc << 1 | (v >> i & 1);
      if (++n == 8) {
        out += char(acc);
        acc = 0;
        n = 0;
      }
    }
    return *this;
  }
  // A point on the 0…200 × 0…100 page in 16 bits per coordinate.
  Bits& point(float x, float y) {
    return put(uint64_t(std::lround(x / 200 * 65535)), 16).put(uint64_t(std::lround(y / 100 * 65535)), 16);
  }
  Bits& rgb(uint32_t c) { return put(c >> 16 & 0xFF, 8).put(c >> 8 & 0xFF, 8).put(c & 0xFF, 8); }
  Bits& align() { return n ? put(0, 8 - n) : *this; }
};

constexpr const char* mesh_rgb =
    "/ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 "
    "/Decode [0 200 0 100 0 1 0 1 0 1]";

enum class Oracle { Poppler, Ghostscript };

// The pixels the oracle draws for `file` at 72 dots per inch, as 0xRRGGBB;
// empty when it cannot run.
std::vector<uint32_t> oracle(Oracle which, const std::string& file, uint32_t& w, uint32_t& h) {
  auto dir = std::filesystem::temp_directory_path();
  std::string base = (dir / ("compose_" + std::to_string(getpid()))).string();
  std::ofstream(base + ".pdf", std::ios::binary) << file;
  std::vector<uint32_t> px;
  std::string command = which == Oracle::Poppler ? "pdftoppm -r 72 -singlefile " + base + ".pdf " + base
                                                 : "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r72 -o " + base +
                                                       ".ppm " + base + ".pdf";
  if (pdftest::run(command + " 2>/dev/null") == 0) {
    std::ifstream in(base + ".ppm", std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic;
    while (in >> std::ws && in.peek() == '#') in.ignore(1 << 20, '\n');  // ghostscript's comment
    in >> w >> h >> maxval;
    in.get();
    if (magic == "P6" && maxval == 255) {
      px.resize(size_t(w) * h);
      for (uint32_t& p : px) {
        unsigned char c[3] = {0, 0, 0};
        in.read(reinterpret_cast<char*>(c), 3);
        p = uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
      }
    }
  }
  std::filesystem::remove(base + ".pdf");
  std::filesystem::remove(base + ".ppm");
  return px;
}

// The share of our pixels within 64 in every channel of the oracle's pixel
// or of one next to it (edges may fall a pixel apart).
double agreement(const std::string& file, Oracle which = Oracle::Poppler) {
  uint32_t w = 0, h = 0;
  auto want = oracle(which, file, w, h);
  auto page = render(file);
  if (want.empty() || w != page.width || h != page.height) return -1;
  size_t close = 0;
  auto near = [](uint32_t a, uint32_t b) {
    for (int s : {0, 8, 16})
      if (std::abs(int(a >> s & 0xFF) - int(b >> s & 0xFF)) > 64) return false;
    return true;
  };
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      bool ok = false;
      for (int dy = -1; dy <= 1 && !ok; ++dy)
        for (int dx = -1; dx <= 1 && !ok; ++dx) {
          uint32_t yy = uint32_t(std::clamp(int(y) + dy, 0, int(h) - 1)),
                   xx = uint32_t(std::clamp(int(x) + dx, 0, int(w) - 1));
          ok = near(want[size_t(yy) * w + xx], page.pixels[size_t(y) * w + x]);
        }
      close += ok;
    }
  return double(close) / double(want.size());
}

#define EXPECT_LIKE_ORACLE(file, name, which)                                                              \
  do {                                                                                                     \
    if (!pdftest::have_program(which == Oracle::Poppler ? "pdftoppm" : "gs")) GTEST_SKIP() << "no oracle"; \
    EXPECT_GE(agreement(file, which), 0.99) << name;                                                       \
  } while (0)
#define EXPECT_LIKE_POPPLER(file, name) EXPECT_LIKE_ORACLE(file, name, Oracle::Poppler)

uint32_t at(const pdf::RenderedPage& p, uint32_t x, uint32_t y) { return p.pixels[size_t(y) * p.width + x] & 0xFFFFFF; }

// A page whose ExtGState /M is `gstate` and whose object 6 is the soft
// mask's group drawing `group` (with resources `group_res`), object 7 a
// grey ramp from white on the left to black on the right.
std::string masked_page(const std::string& content, const std::string& gstate, const std::string& group,
                        const std::string& group_res = "<< /Shading << /S 7 0 R >> >>") {
  std::string ramp =
      "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 200 0] /Extend [true true] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> >>";
  std::string form = stream(
      "/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Group << /S /Transparency "
      "/CS /DeviceGray >> /Resources " +
          group_res,
      group);
  return pdftest::one_page(content, "<< /ExtGState << /M 5 0 R >> >>", {gstate, form, ramp});
}

TEST(PdfCompose, SoftMasksOfTheGraphicsState) {
  const std::string lum = "<< /Type /ExtGState /SMask << /S /Luminosity /G 6 0 R >> >>";
  // Luminosity: the red fades from the left, where the mask is white.
  std::string ramp = masked_page("/M gs 1 0 0 rg 0 0 200 100 re f", lum, "/S sh");
  auto page = render(ramp);
  EXPECT_LT(at(page, 1, 50) & 0xFF, 0x10u);
  EXPECT_GT(at(page, 198, 50) & 0xFF, 0xF0u);  // almost no red left on the right
  EXPECT_LIKE_POPPLER(ramp, "luminosity");
  // The backdrop colour covers what the group leaves, and the transfer
  // function inverts: the middle square hides the blue, the rest half shows.
  std::string bc = masked_page("/M gs 0 0 1 rg 0 0 200 100 re f",
                               "<< /SMask << /S /Luminosity /G 6 0 R /BC [0.5] /TR << /FunctionType 2 "
                               "/Domain [0 1] /C0 [1] /C1 [0] /N 1 >> >> >>",
                               "1 g 50 25 100 50 re f");
  page = render(bc);
  EXPECT_EQ(at(page, 100, 50), 0xFFFFFFu);
  EXPECT_NEAR(int(at(page, 10, 10) >> 16), 0x80, 3);
  EXPECT_LIKE_POPPLER(bc, "backdrop and transfer");
  // Alpha: the group's opacity, opaque on the left and half on the right.
  std::string alpha =
      masked_page("/M gs 0 0.5 0 rg 0 0 200 100 re f", "<< /SMask << /S /Alpha /G 6 0 R >> >>",
                  "0 0 100 100 re f /H gs 100 0 100 100 re f", "<< /ExtGState << /H << /ca 0.5 >> >> >>");
  page = render(alpha);
  EXPECT_EQ(at(page, 50, 50), 0x008000u);
  EXPECT_NEAR(int(at(page, 150, 50) >> 16), 0x80, 2);
  EXPECT_LIKE_POPPLER(alpha, "alpha");
  // /None takes the mask away again.
  std::string none = pdftest::one_page("/M gs /N gs 1 0 0 rg 0 0 200 100 re f",
                                       "<< /ExtGState << /M 5 0 R /N << /SMask /None >> >> >>",
                                       {lum, stream("/Type /XObject /Subtype /Form /BBox [0 0 200 100] "
                                                    "/Group << /S /Transparency >>",
                                                    "0 g 0 0 200 100 re f")});
  EXPECT_EQ(at(render(none), 100, 50), 0xFF0000u);
}

TEST(PdfCompose, GroupsAreCompositedAsAWhole) {
  // Two overlapping opaque squares in a group at half opacity: the overlap
  // is as light as the rest, not darker.
  std::string form = stream("/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Group << /S /Transparency >>",
                            "1 0 0 rg 20 20 100 60 re f 0 0 1 rg 80 20 100 60 re f");
  std::string file =
      pdftest::one_page("/H gs /G Do", "<< /ExtGState << /H << /ca 0.5 >> >> /XObject << /G 5 0 R >> >>", {form});
  auto page = render(file);
  EXPECT_NEAR(int(at(page, 100, 50) & 0xFF), 0xFF, 2);
  EXPECT_NEAR(int(at(page, 100, 50) >> 16), 0x80, 2);
  EXPECT_LIKE_POPPLER(file, "group opacity");
  // A multiplying square inside a group at 70 %: unless the group is
  // isolated it multiplies with the stripes below, otherwise with nothing.
  for (const char* isolated : {"false", "true"}) {
    std::string inner =
        stream(std::string("/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Group << /S /Transparency "
                           "/I ") +
                   isolated + " >> /Resources << /ExtGState << /M << /BM /Multiply >> >> >>",
               "/M gs 0.9 0.8 0.2 rg 20 10 160 80 re f");
    std::string striped = pdftest::one_page("0 0.5 1 rg 0 0 100 100 re f /H gs /G Do",
                                            "<< /ExtGState << /H << /ca 0.7 >> >> /XObject << /G 5 0 R >> >>", {inner});
    page = render(striped);
    uint32_t over_blue = at(page, 50, 50);
    if (isolated[0] == 'f')
      EXPECT_LT(over_blue >> 16 & 0xFF, 0x20u);  // 0.9 × 0 red: the multiplied colour shows
    else
      EXPECT_GT(over_blue >> 16 & 0xFF, 0x90u);  // yellow at 70 % over blue
    EXPECT_LIKE_POPPLER(striped, std::string("isolated ") + isolated);
  }
}

TEST(PdfCompose, ImageSoftMaskWithMatte) {
  // The second pixel was pre-blended with the black matte at half alpha.
  std::string smask = stream(
      "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray "
      "/BitsPerComponent 8 /Matte [0 0 0]",
      std::string("\xFF\x80", 2));
  std::string img = stream(
      "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB "
      "/BitsPerComponent 8 /SMask 6 0 R",
      std::string("\x00\x00\xFF\x80\x00\x00", 6));
  std::string file = pdftest::one_page("q 200 0 0 100 0 0 cm /I Do Q", "<< /XObject << /I 5 0 R >> >>", {img, smask});
  auto page = render(file);
  EXPECT_EQ(at(page, 50, 50), 0x0000FFu);
  EXPECT_NEAR(int(at(page, 150, 50) >> 16), 0xFF, 3);  // red at half alpha over white
  EXPECT_NEAR(int(at(page, 150, 50) & 0xFF), 0x7F, 3);
  EXPECT_LIKE_POPPLER(file, "matte");
}

TEST(PdfCompose, EveryBlendModeMatchesPoppler) {
  // Four backdrop colours, then two source colours across them in the mode,
  // the second at 60 % opacity.
  const std::string backdrop =
      "0.9 0.2 0.1 rg 0 0 50 100 re f 0.1 0.6 0.9 rg 50 0 50 100 re f "
      "0.5 0.5 0.5 rg 100 0 50 100 re f 0.2 0.9 0.3 rg 150 0 50 100 re f ";
  const std::string source = "/B gs 0.3 0.7 0.6 rg 0 50 200 30 re f /A gs 0.8 0.4 0.1 rg 0 15 200 30 re f";
  // Poppler mixes up the middle component of Hue and Saturation; ghostscript
  // draws those by the formula.
  const std::pair<const char*, Oracle> modes[] = {
      {"Multiply", Oracle::Poppler},       {"Screen", Oracle::Poppler},    {"Overlay", Oracle::Poppler},
      {"Darken", Oracle::Poppler},         {"Lighten", Oracle::Poppler},   {"ColorDodge", Oracle::Poppler},
      {"ColorBurn", Oracle::Poppler},      {"HardLight", Oracle::Poppler}, {"SoftLight", Oracle::Poppler},
      {"Difference", Oracle::Poppler},     {"Exclusion", Oracle::Poppler}, {"Hue", Oracle::Ghostscript},
      {"Saturation", Oracle::Ghostscript}, {"Color", Oracle::Poppler},     {"Luminosity", Oracle::Poppler}};
  uint32_t normal = 0;
  {
    auto page = render(pdftest::one_page(backdrop + "0.3 0.7 0.6 rg 0 50 200 30 re f"));
    normal = at(page, 25, 40);
  }
  for (const auto& [mode, which] : modes) {
    std::string res =
        std::string("<< /ExtGState << /B << /BM /") + mode + " >> /A << /BM /" + mode + " /ca 0.6 >> >> >>";
    std::string file = pdftest::one_page(backdrop + source, res);
    auto page = render(file);
    // Every mode but Normal changes at least one of the colours it covers.
    bool changed = false;
    for (uint32_t x : {25u, 75u, 125u, 175u}) changed = changed || at(page, x, 35) != normal;
    EXPECT_TRUE(changed) << mode;
    EXPECT_LIKE_ORACLE(file, mode, which);
  }
  // An image blends as a fill of its colour does.
  std::string image = stream(
      "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB "
      "/BitsPerComponent 8",
      "\x4D\xB3\x99");
  std::string fill = pdftest::one_page(backdrop + "/B gs 0.3 0.7 0.6 rg 0 50 200 30 re f",
                                       "<< /ExtGState << /B << /BM /Multiply >> >> >>");
  std::string drawn =
      pdftest::one_page(backdrop + "/B gs q 200 0 0 30 0 50 cm /I Do Q",
                        "<< /ExtGState << /B << /BM /Multiply >> >> /XObject << /I 5 0 R >> >>", {image});
  auto by_fill = render(fill), by_image = render(drawn);
  for (uint32_t x : {25u, 75u, 125u, 175u}) EXPECT_EQ(at(by_image, x, 35), at(by_fill, x, 35)) << x;
  EXPECT_LIKE_POPPLER(drawn, "image");
}

// A page drawing shading object 5 with `sh`, and as a pattern filling a
// triangle.
std::string shaded(const std::string& shading) {
  return pdftest::one_page("/S sh", "<< /Shading << /S 5 0 R >> >>", {shading});
}
std::string pattern_filled(const std::string& shading) {
  return pdftest::one_page("/Pattern cs /P scn 10 10 m 190 20 l 100 95 l h f", "<< /Pattern << /P 6 0 R >> >>",
                           {shading, "<< /PatternType 2 /Shading 5 0 R /Matrix [1 0 0 1 0 0] >>"});
}

TEST(PdfCompose, MeshShadings) {
  struct Case {
    const char* name;
    std::string shading;
  };
  Bits free_form;
  free_form.put(0, 8)
      .point(0, 0)
      .rgb(0xFF0000)
      .put(0, 8)
      .point(200, 0)
      .rgb(0x00FF00)
      .put(0, 8)
      .point(200, 100)
      .rgb(0x0000FF)
      .put(2, 8)
      .point(0, 100)
      .rgb(0xFFFF00);
  Bits param;
  param.put(0, 8).point(0, 0).put(0, 8).put(0, 8).point(200, 0).put(128, 8).put(0, 8).point(100, 100).put(255, 8);
  Bits lattice;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      lattice.point(float(c) * 100, float(r) * 50).rgb(r == 1 && c == 1 ? 0xFFFFFF : 0x2040C0u * uint32_t(r + c) / 4);
  // 12-bit points and 4-bit colours: each vertex is padded to a whole byte.
  Bits narrow;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      narrow.put(uint32_t(c * 1365), 12)
          .put(uint32_t(r * 2047), 12)
          .put(uint32_t(r * 5 + c * 3) % 16, 4)
          .put(uint32_t(c * 7) % 16, 4)
          .put(uint32_t(r * 9 + c) % 16, 4)
          .align();
  // A Coons patch with bowed sides, and a second one sharing its right side.
  Bits coons;
  coons.put(0, 8)
      .point(10, 10)
      .point(20, 40)
      .point(0, 70)
      .point(10, 90)
      .point(40, 100)
      .point(70, 80)
      .point(100, 90)
      .point(90, 60)
      .point(110, 40)
      .point(100, 10)
      .point(70, 0)
      .point(40, 20)
      .rgb(0xFF0000)
      .rgb(0x00FF00)
      .rgb(0x0000FF)
      .rgb(0xFFFF00);
  coons.put(2, 8)
      .point(130, 60)
      .point(160, 100)
      .point(190, 90)
      .point(180, 60)
      .point(200, 30)
      .point(190, 10)
      .point(160, 0)
      .point(130, 20)
      .rgb(0xFF00FF)
      .rgb(0x00FFFF);
  Bits tensor;
  tensor.put(0, 8)
      .point(10, 10)
      .point(10, 40)
      .point(10, 70)
      .point(10, 90)
      .point(70, 95)
      .point(130, 95)
      .point(190, 90)
      .point(190, 60)
      .point(190, 30)
      .point(190, 10)
      .point(130, 5)
      .point(70, 5)
      .point(150, 80)
      .point(40, 80)
      .point(50, 20)
      .point(150, 20)
      .rgb(0xFF8000)
      .rgb(0x0080FF)
      .rgb(0x80FF00)
      .rgb(0x8000FF);
  const std::string fn = "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";
  std::vector<Case> cases = {
      {"free-form", stream(std::string("/ShadingType 4 /BitsPerFlag 8 ") + mesh_rgb, free_form.out)},
      {"free-form with a function",
       stream("/ShadingType 4 /BitsPerFlag 8 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 "
              "/Decode [0 200 0 100 0 1] " +
                  fn,
              param.out)},
      {"lattice", stream(std::string("/ShadingType 5 /VerticesPerRow 3 ") + mesh_rgb, lattice.out)},
      {"lattice of narrow fields",
       stream("/ShadingType 5 /VerticesPerRow 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 12 /BitsPerComponent 4 "
              "/Decode [0 200 0 100 0 1 0 1 0 1]",
              narrow.out)},
      {"coons", stream(std::string("/ShadingType 6 /BitsPerFlag 8 ") + mesh_rgb, coons.out)},
      {"tensor", stream(std::string("/ShadingType 7 /BitsPerFlag 8 ") + mesh_rgb, tensor.out)},
  };
  for (const Case& c : cases) {
    auto page = render(shaded(c.shading));
    size_t painted = 0;
    for (uint32_t p : page.pixels) painted += (p & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_GT(painted, page.pixels.size() / 4) << c.name;
    EXPECT_LIKE_POPPLER(shaded(c.shading), c.name);
    EXPECT_LIKE_POPPLER(pattern_filled(c.shading), std::string(c.name) + " as a pattern");
  }
  // The pattern paints only inside its path.
  auto page = render(pattern_filled(cases[0].shading));
  EXPECT_EQ(at(page, 5, 5), 0xFFFFFFu);
  EXPECT_NE(at(page, 100, 50), 0xFFFFFFu);
}

TEST(PdfCompose, HostileMeshesStop) {
  // Millions of page-sized triangles, and patches reaching far off the page
  // in every direction: the page's budgets stop both well within the bound.
  Bits tris;
  for (int i = 0; i < 1'500'000; ++i)
    tris.put(i % 3 == 0 ? 0 : 1, 8).point(float(i % 2) * 200, float(i % 3) * 50).rgb(0x808080);
  Bits far;
  for (int i = 0; i < 200'000; ++i) {
    far.put(0, 8);
    for (int k = 0; k < 12; ++k) far.put(k % 2 ? 0xFFFFFFFFu : 0, 32).put(k % 3 ? 0 : 0xFFFFFFFFu, 32);
    for (int k = 0; k < 4; ++k) far.rgb(0x102030);
  }
  std::string big =
      stream(std::string("/ShadingType 4 /BitsPerFlag 8 /Filter /FlateDecode ") + mesh_rgb, pdftest::deflate(tris.out));
  std::string huge = stream(
      "/ShadingType 6 /BitsPerFlag 8 /ColorSpace /DeviceRGB /BitsPerCoordinate 32 "
      "/BitsPerComponent 8 /Decode [-1e9 1e9 -1e9 1e9 0 1 0 1 0 1] /Filter /FlateDecode",
      pdftest::deflate(far.out));
  // Vertices that never start a triangle, patches at infinity and a row of
  // a billion vertices: all read only as far as they could draw.
  std::string junk_vertices;
  for (int i = 0; i < 8'000'000; ++i) junk_vertices += std::string("\x01\x10\x10\x10\x10\x80\x80\x80", 8);
  std::string junk = stream(std::string("/ShadingType 4 /BitsPerFlag 8 /Filter /FlateDecode ") + mesh_rgb,
                            pdftest::deflate(junk_vertices));
  std::string infinite = stream(
      "/ShadingType 6 /BitsPerFlag 8 /ColorSpace /DeviceRGB /BitsPerCoordinate 32 "
      "/BitsPerComponent 8 /Decode [-3e38 3e38 -3e38 3e38 0 1 0 1 0 1] /Filter /FlateDecode",
      pdftest::deflate(far.out));
  std::string wide = stream(std::string("/ShadingType 5 /VerticesPerRow 1000000000 /Filter /FlateDecode ") + mesh_rgb,
                            pdftest::deflate(junk_vertices));
  for (const std::string& sh : {big, huge, junk, infinite, wide}) {
    auto start = std::chrono::steady_clock::now();
    auto page = render(pdftest::one_page("/S sh /S sh /S sh", "<< /Shading << /S 5 0 R >> >>", {sh}));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(page.width, 200u);
    EXPECT_LT(seconds, 30.0);
  }
}

TEST(PdfCompose, ManySoftMasksStop) {
  // Two soft masks set in turn thousands of times on a large page: each is
  // a page-sized layer, so the page's layer budget ends them.
  std::string content;
  for (int i = 0; i < 3000; ++i) content += i % 2 ? "/M gs 0 0 10 10 re f " : "/N gs 10 0 10 10 re f ";
  std::string group =
      stream("/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Group << /S /Transparency >>", "1 g 0 0 100 100 re f");
  std::string file =
      pdftest::one_page(content, "<< /ExtGState << /M 5 0 R /N 6 0 R >> >>",
                        {"<< /SMask << /S /Luminosity /G 7 0 R >> >>", "<< /SMask << /S /Alpha /G 7 0 R >> >>", group});
  auto start = std::chrono::steady_clock::now();
  auto page = render(file, 20);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(page.width, 4000u);
  EXPECT_LT(seconds, 30.0);
}

// Files as cairo (through rsvg-convert) and ghostscript write them: soft
// masks, groups and blend modes from an SVG image, Coons and triangle
// meshes from PostScript shfill.
TEST(PdfCompose, FilesFromCairoAndGhostscript) {
  if (!pdftest::have_program("rsvg-convert") || !pdftest::have_program("gs")) GTEST_SKIP() << "no writer";
  const std::string svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">
 <defs>
  <linearGradient id="g">
    <stop offset="0" stop-color="red" stop-opacity="1"/><stop offset="1" stop-color="blue" stop-opacity="0"/>
  </linearGradient>
  <mask id="m"><rect width="200" height="100" fill="url(#g2)"/></mask>
  <linearGradient id="g2" x2="0" y2="1">
    <stop offset="0" stop-color="white"/><stop offset="1" stop-color="black"/>
  </linearGradient>
 </defs>
 <rect width="100" height="100" fill="#3a8"/>
 <rect x="10" y="10" width="180" height="80" fill="url(#g)"/>
 <circle cx="140" cy="50" r="40" fill="orange" mask="url(#m)"/>
 <circle cx="60" cy="50" r="30" fill="#c3f" style="mix-blend-mode:multiply"/>
 <circle cx="90" cy="50" r="30" fill="#fc3" style="mix-blend-mode:hue" opacity="0.7"/>
</svg>)svg";
  const std::string ps = R"ps(%!PS
<< /PageSize [200 100] >> setpagedevice
<< /ShadingType 6 /ColorSpace /DeviceRGB
   /DataSource [ 0  10 10  20 40  0 70  10 90  40 100  70 80  100 90  90 60  110 40  100 10  70 0  40 20
                 1 0 0  0 1 0  0 0 1  1 1 0
                 2  130 60  160 100  190 90  180 60  200 30  190 10  160 0  130 20  1 0 1  0 1 1 ]
>> shfill
<< /ShadingType 4 /ColorSpace /DeviceRGB
   /DataSource [ 0 120 5 1 0 0  0 195 5 0 1 0  0 160 45 0 0 1  1 140 60 1 1 1 ]
>> shfill
showpage)ps";
  auto base = (std::filesystem::temp_directory_path() / ("compose_src_" + std::to_string(getpid()))).string();
  std::ofstream(base + ".svg") << svg;
  std::ofstream(base + ".ps") << ps;
  ASSERT_EQ(pdftest::run("rsvg-convert -f pdf -o " + base + "-cairo.pdf " + base + ".svg"), 0);
  ASSERT_EQ(pdftest::run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -o " + base + "-gs.pdf " + base + ".ps"),
            0);
  for (const char* which : {"-cairo.pdf", "-gs.pdf"}) {
    std::ifstream in(base + which, std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(base + which);
    EXPECT_LIKE_POPPLER(file, which);
  }
  std::filesystem::remove(base + ".svg");
  std::filesystem::remove(base + ".ps");
}

}  // namespace
