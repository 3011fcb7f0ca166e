// Image XObjects drawn on a page, compared with poppler's pdftoppm when it
// is installed (the tests also hold the colours they expect).
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include <jpeglib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "pdf/render.h"

namespace {

using pdftest::bytes;

// A 16 × 16 JPEG of one colour, written by libjpeg: grey, or four
// components with the Adobe segment (transform 0 for CMYK, 2 for YCCK).
std::string jpeg_of(const uint8_t (&samples)[4], J_COLOR_SPACE space) {
  const bool grey = space == JCS_GRAYSCALE;
  const int n = grey ? 1 : 4;
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = 16;
  c.image_height = 16;
  c.input_components = n;
  c.in_color_space = grey ? JCS_GRAYSCALE : JCS_CMYK;
  jpeg_set_defaults(&c);
  jpeg_set_colorspace(&c, space);
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  unsigned char row[16 * 4];
  for (int x = 0; x < 16; ++x)
    for (int k = 0; k < n; ++k) row[n * x + k] = samples[k];
  JSAMPROW rows[1] = {row};
  while (c.next_scanline < c.image_height) jpeg_write_scanlines(&c, rows, 1);
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string jpg(reinterpret_cast<const char*>(out), size);
  std::free(out);
  return jpg;
}

// A 16 × 16 page that the image fills.
std::string image_page(const std::string& jpg, bool grey, const std::string& decode) {
  return pdftest::one_page("q 16 0 0 16 0 0 cm /Im Do Q", "<< /XObject << /Im 5 0 R >> >>",
                           {"<< /Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace " +
                            std::string(grey ? "/DeviceGray" : "/DeviceCMYK") + " /BitsPerComponent 8 /Filter /DCTDecode " +
                            decode + " /Length " + std::to_string(jpg.size()) + " >>\nstream\n" + jpg +
                            "\nendstream"},
                           "[0 0 16 16]");
}

uint32_t centre_pixel(const std::string& file) {
  auto doc = pdf::Document::load(bytes(file));
  EXPECT_TRUE(doc);
  if (!doc) return 0;
  pdf::PdfViewState state;
  state.pages = doc->pages();
  state.document = std::move(*doc);
  auto page = pdf::render_page(state, 0, 1, false);
  EXPECT_TRUE(page && page->width == 16 && page->height == 16);
  return page && page->width == 16 ? page->pixels[8 * 16 + 8] : 0;
}

// pdftoppm's pixel at the centre of the page, none when it cannot run.
std::optional<uint32_t> poppler_centre_pixel(const std::string& file) {
  if (!pdftest::have_program("pdftoppm")) return std::nullopt;
  auto base = std::filesystem::temp_directory_path() / ("larkspan-pdf-image-" + std::to_string(getpid()));
  std::ofstream(base.string() + ".pdf", std::ios::binary) << file;
  int status = pdftest::run("pdftoppm -r 72 -singlefile " + base.string() + ".pdf " + base.string());
  std::ifstream in(base.string() + ".ppm", std::ios::binary);
  std::string ppm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(base.string() + ".pdf");
  std::filesystem::remove(base.string() + ".ppm");
  // "P6\n16 16\n255\n" and 16 × 16 RGB triples.
  if (status != 0 || ppm.size() < 16 * 16 * 3) return std::nullopt;
  size_t at = ppm.size() - 16 * 16 * 3 + (8 * 16 + 8) * 3;
  auto byte = [&](size_t i) { return uint32_t(uint8_t(ppm[at + i])); };
  return 0xFF000000u | byte(0) << 16 | byte(1) << 8 | byte(2);
}

bool near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16})
    if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance) return false;
  return true;
}

TEST(PdfImage, JpegSamplesGoThroughDecodeWhateverTheAdobeSegmentSays) {
  // Adobe's writers store CMYK inverted: red ink (0 1 1 0) is kept as
  // 255 0 0 255, and the image says Decode [1 0 1 0 1 0 1 0]. Without that
  // array the samples are the ink amounts themselves. A grey JPEG with
  // Decode [1 0] is drawn as its negative.
  const std::string inverted = "/Decode [1 0 1 0 1 0 1 0]";
  struct Case {
    const char* name;
    uint8_t samples[4];
    J_COLOR_SPACE space;
    std::string decode;
    uint32_t expected;
  };
  const Case cases[] = {
      {"inverted with Decode", {255, 0, 0, 255}, JCS_CMYK, inverted, 0xFFFF0000},
      {"inverted YCCK with Decode", {255, 0, 0, 255}, JCS_YCCK, inverted, 0xFFFF0000},
      {"inverted without Decode", {255, 0, 0, 255}, JCS_CMYK, "", 0xFF000000},
      {"ink amounts", {0, 255, 255, 0}, JCS_CMYK, "", 0xFFFF0000},
      {"ink amounts YCCK", {0, 255, 255, 0}, JCS_YCCK, "", 0xFFFF0000},
      {"no ink with Decode", {255, 255, 255, 255}, JCS_CMYK, inverted, 0xFFFFFFFF},
      {"grey with Decode", {40}, JCS_GRAYSCALE, "/Decode [1 0]", 0xFFD7D7D7},
      {"grey", {40}, JCS_GRAYSCALE, "", 0xFF282828},
  };
  for (const Case& c : cases) {
    std::string file = image_page(jpeg_of(c.samples, c.space), c.space == JCS_GRAYSCALE, c.decode);
    uint32_t got = centre_pixel(file);
    EXPECT_TRUE(near(got, c.expected, 3)) << c.name << ": " << std::hex << got;
    // poppler turns CMYK into RGB with a model of printing inks, so its
    // colours differ by up to a few dozen levels; an inversion is far off.
    if (auto poppler = poppler_centre_pixel(file)) {
      EXPECT_TRUE(near(got, *poppler, 48)) << c.name << ": " << std::hex << got << " poppler " << *poppler;
    }
  }
}

}  // namespace
