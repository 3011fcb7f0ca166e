// CCITT fax, JBIG2 and JPEG 2000 images. Ghostscript encodes the fax data
// (and the MMR data of the JBIG2 fixture), OpenJPEG's opj_compress the JPX
// data, and poppler's pdftoppm renders the pages ours are compared with.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <utility>

#include "fixtures.h"
#include "pdf/fax.h"
#include "pdf/image_decode.h"
#include "pdf/jpx.h"
#include "pdf/render.h"
#include "support/allocations.h"

namespace {

namespace fs = std::filesystem;
using pdftest::bytes;
using pdftest::run;

// A folder of this process's own for the tools' files, removed at exit.
struct Scratch {
  fs::path dir = fs::temp_directory_path() / ("larkspan_pdf_codecs_" + std::to_string(::getpid()));
  Scratch() { fs::create_directories(dir); }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

fs::path scratch() {
  static const Scratch s;
  return s.dir;
}

void write_file(const fs::path& p, const std::string& data) {
  std::ofstream(p, std::ios::binary).write(data.data(), std::streamsize(data.size()));
}

std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// A test picture of `w` × `h` 1-bit pixels, rows padded to bytes: blocks,
// diagonal lines and scattered dots, so every kind of run and 2-D mode
// occurs. Padding bits are 1.
std::string picture(int w, int h) {
  const size_t stride = (size_t(w) + 7) / 8;
  std::string out(stride * size_t(h), '\xFF');
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      bool black = ((x / 7 + y / 5) % 2 == 0) != ((seed >> 16) % 23 == 0) || (x + y) % 31 == 0 || x == w - 1;
      if (black) out[size_t(y) * stride + size_t(x / 8)] &= char(~(0x80 >> (x % 8)));
    }
  return out;
}

// Clears the padding bits of each row, for comparing rows.
std::string unpadded(std::string rows, int w) {
  const size_t stride = (size_t(w) + 7) / 8;
  if (w % 8)
    for (size_t i = stride - 1; i < rows.size(); i += stride) rows[i] = char(rows[i] & (0xFF00 >> (w % 8)));
  return rows;
}

std::string invert(std::string s) {
  for (char& c : s) c = char(~c);
  return s;
}

// Ghostscript's CCITTFaxEncode of `raw` with the PostScript dictionary
// entries `params`.
std::string gs_fax(const std::string& raw, const std::string& params) {
  fs::path in = scratch() / "fax.raw", out = scratch() / "fax.ccitt";
  write_file(in, raw);
  fs::remove(out);
  std::string ps = "/src (" + in.string() + ") (r) file def /f (" + out.string() + ") (w) file << " + params +
                   " >> /CCITTFaxEncode filter def { src 4096 string readstring exch f exch writestring not {exit} "
                   "if } loop f closefile quit";
  EXPECT_EQ(run("gs -q -dNOSAFER -dBATCH -dNODISPLAY -c '" + ps + "'"), 0);
  return read_file(out);
}

bool have_tools(std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (!pdftest::have_program(n)) return false;
  return true;
}

struct Ppm {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xFFRRGGBB
};

Ppm read_ppm(const fs::path& p) {
  std::string s = read_file(p);
  Ppm out;
  // The header: "P6", width, height and maximum, with # comments.
  size_t at = 0;
  std::vector<unsigned> fields;
  while (fields.size() < 4 && at < s.size()) {
    if (s[at] == '#') {
      at = s.find('\n', at);
      if (at == std::string::npos) return out;
    } else if (std::isspace(uint8_t(s[at]))) {
      ++at;
    } else {
      size_t end = at;
      while (end < s.size() && !std::isspace(uint8_t(s[end]))) ++end;
      std::string token = s.substr(at, end - at);
      if (fields.empty() && token != "P6") return out;
      fields.push_back(fields.empty() ? 0 : unsigned(std::stoul(token)));
      at = end;
    }
  }
  ++at;
  if (fields.size() < 4 || fields[3] != 255) return out;
  const unsigned w = fields[1], h = fields[2];
  if (s.size() < at + size_t(w) * h * 3) return out;
  out.width = w;
  out.height = h;
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    auto c = [&](size_t k) { return uint32_t(uint8_t(s[at + 3 * i + k])); };
    out.pixels.push_back(0xFF000000u | c(0) << 16 | c(1) << 8 | c(2));
  }
  return out;
}

// Poppler's rendering of page 1 at 72 dpi (one pixel a PDF unit).
Ppm pdftoppm(const std::string& file) {
  fs::path pdf = scratch() / "oracle.pdf", out = scratch() / "oracle";
  write_file(pdf, file);
  fs::remove(out.string() + ".ppm");
  EXPECT_EQ(run("pdftoppm -r 72 -singlefile " + pdf.string() + " " + out.string() + " 2>/dev/null"), 0);
  return read_ppm(out.string() + ".ppm");
}

// Ghostscript's, for what poppler gets wrong (it scrambles JPX images
// whose opacity is their soft mask).
Ppm gs_render(const std::string& file) {
  fs::path pdf = scratch() / "oracle.pdf", out = scratch() / "oracle.ppm";
  write_file(pdf, file);
  fs::remove(out);
  EXPECT_EQ(run("gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=ppmraw -r72 -sOutputFile=" + out.string() + " " +
                pdf.string()),
            0);
  return read_ppm(out);
}

pdf::RenderedPage render(const std::string& file) {
  auto doc = pdf::Document::load(bytes(file));
  EXPECT_TRUE(doc) << (doc ? "" : doc.error());
  if (!doc) return {};
  pdf::PdfViewState state;
  state.pages = doc->pages();
  state.document = std::move(*doc);
  auto page = pdf::render_page(state, 0, 1, false);
  EXPECT_TRUE(page) << (page ? "" : page.error());
  return page ? std::move(*page) : pdf::RenderedPage{};
}

// The share of pixels whose channels are all within 64 of poppler's.
double agreement(const pdf::RenderedPage& ours, const Ppm& theirs) {
  if (ours.width != theirs.width || ours.height != theirs.height || ours.pixels.empty()) return 0;
  size_t close = 0;
  for (size_t i = 0; i < ours.pixels.size(); ++i) {
    uint32_t a = ours.pixels[i], b = theirs.pixels[i];
    bool near = true;
    for (int shift : {16, 8, 0}) near = near && std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) <= 64;
    close += near;
  }
  return double(close) / double(ours.pixels.size());
}

// The share of pixels that are not white: a picture that vanished has none.
double inked(const pdf::RenderedPage& page) {
  size_t n = 0;
  for (uint32_t p : page.pixels) n += p != 0xFFFFFFFFu;
  return page.pixels.empty() ? 0 : double(n) / double(page.pixels.size());
}

std::string image_object(const std::string& dict, const std::string& data) {
  return "<< /Type /XObject /Subtype /Image " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" +
         data + "\nendstream";
}

// A page of 300 × 180 showing image object 5 of `w` × `h` pixels over a
// grey band, four page units a pixel (poppler smooths images it enlarges
// less, which pixel-exact drawing would never match).
std::string page_with_image(const std::string& image, int w, int h, const std::vector<std::string>& more = {}) {
  std::vector<std::string> objs = {image};
  objs.insert(objs.end(), more.begin(), more.end());
  return pdftest::one_page("0.6 g 0 80 300 20 re f q " + std::to_string(4 * w) + " 0 0 " + std::to_string(4 * h) +
                               " 10 10 cm /Im1 Do Q",
                           "<< /XObject << /Im1 5 0 R >> >>", objs, "[0 0 300 180]");
}

struct FaxCase {
  const char* name;
  const char* gs_params;  // beyond /Columns and /Rows
  pdf::filter::FaxParams params;
};

TEST(PdfFax, DecodesWhatGhostscriptEncodes) {
  if (!have_tools({"gs"})) GTEST_SKIP() << "ghostscript not installed";
  constexpr int w = 70, h = 40;
  const std::string raw = picture(w, h);
  auto p = [](int k, bool eol, bool align, bool black_is_1 = false, bool eob = true, int rows = 40) {
    pdf::filter::FaxParams f;
    f.k = k;
    f.end_of_line = eol;
    f.encoded_byte_align = align;
    f.black_is_1 = black_is_1;
    f.end_of_block = eob;
    f.columns = w;
    f.rows = rows;
    return f;
  };
  const FaxCase cases[] = {
      {"G3 1-D", "/K 0", p(0, false, false)},
      {"G3 1-D with EOL", "/K 0 /EndOfLine true", p(0, true, false)},
      {"G3 1-D byte-aligned", "/K 0 /EncodedByteAlign true", p(0, false, true)},
      {"G3 1-D byte-aligned EOL", "/K 0 /EncodedByteAlign true /EndOfLine true", p(0, true, true)},
      {"G3 1-D no Rows", "/K 0", p(0, false, false, false, true, 0)},
      {"G3 2-D", "/K 4 /EndOfLine true", p(4, true, false)},
      {"G3 2-D K 1", "/K 1 /EndOfLine true", p(1, true, false)},
      {"G3 2-D byte-aligned", "/K 3 /EndOfLine true /EncodedByteAlign true", p(3, true, true)},
      {"G4", "/K -1", p(-1, false, false)},
      {"G4 BlackIs1", "/K -1 /BlackIs1 true", p(-1, false, false, true)},
      {"G4 byte-aligned", "/K -1 /EncodedByteAlign true", p(-1, false, true)},
      {"G4 without EOFB", "/K -1 /EndOfBlock false", p(-1, false, false, false, false)},
      {"G4 no Rows", "/K -1", p(-1, false, false, false, true, 0)},
  };
  for (const FaxCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = c.params.black_is_1 ? invert(raw) : raw;
    std::string data = gs_fax(source, std::string(c.gs_params) + " /Columns 70 /Rows 40");
    ASSERT_FALSE(data.empty());
    std::string damage;
    auto rows = pdf::filter::ccitt_fax(bytes(data), c.params, 1 << 20, &damage);
    ASSERT_TRUE(rows) << rows.error();
    EXPECT_EQ(unpadded(std::string(rows->begin(), rows->end()), w), unpadded(source, w));
    EXPECT_EQ(damage, "");
  }
}

TEST(PdfFax, DamagedDataStaysBoundedAndIsReported) {
  if (!have_tools({"gs"})) GTEST_SKIP() << "ghostscript not installed";
  const int w = 70, h = 40;
  const std::string raw = picture(w, h);
  pdf::filter::FaxParams g3;
  g3.end_of_line = true;
  g3.columns = w;
  g3.rows = h;
  std::string data = gs_fax(raw, "/K 0 /EndOfLine true /Columns 70 /Rows 40");
  // Garbage in the middle of row 10: with room for damaged rows, the rows
  // after it come back at the next end-of-line code; without, decoding
  // stops there and keeps the rows before.
  std::string broken = data;
  size_t mid = broken.size() / 4;
  for (size_t i = mid; i < mid + 3; ++i) broken[i] = '\0';
  g3.damaged_rows_before_error = 5;
  std::string damage;
  auto tolerant = pdf::filter::ccitt_fax(bytes(broken), g3, 1 << 20, &damage);
  ASSERT_TRUE(tolerant);
  EXPECT_EQ(tolerant->size(), size_t(h) * 9);
  EXPECT_NE(damage.find("damaged at row"), std::string::npos) << damage;
  // Where the rows after the damage land depends on what the garbage
  // decoded to (the output stops at Rows); ten late rows are found intact.
  const std::string last_rows = unpadded(raw, w).substr(27 * 9, 10 * 9);
  EXPECT_NE(unpadded(std::string(tolerant->begin(), tolerant->end()), w).find(last_rows), std::string::npos);
  g3.damaged_rows_before_error = 0;
  damage.clear();
  auto strict = pdf::filter::ccitt_fax(bytes(broken), g3, 1 << 20, &damage);
  ASSERT_TRUE(strict);
  EXPECT_LT(strict->size(), size_t(h) * 9);
  EXPECT_GT(strict->size(), 0u);
  EXPECT_FALSE(damage.empty());
  // Hostile data and parameters: the output never passes Columns × Rows
  // nor the limit, and a long stream of zeros ends quickly.
  std::string noise(20000, '\0');
  uint32_t seed = 7;
  for (char& c : noise) c = char((seed = seed * 1664525u + 1013904223u) >> 24);
  const std::string zeros(1 << 20, '\0');
  auto start = std::chrono::steady_clock::now();
  for (int k : {-1, 0, 3})
    for (const std::string* in : {&std::as_const(noise), &zeros, &std::as_const(data)}) {
      pdf::filter::FaxParams f;
      f.k = k;
      f.columns = 1 << 20;
      f.rows = 100;
      f.damaged_rows_before_error = 1000;
      auto r = pdf::filter::ccitt_fax(bytes(*in), f, 1 << 24);
      if (r) {
        EXPECT_LE(r->size(), size_t(100) * ((1 << 20) / 8));
      }
      f.columns = 8;
      f.rows = 0;
      r = pdf::filter::ccitt_fax(bytes(*in), f, 4096);
      if (r) {
        EXPECT_LE(r->size(), 4096u);
      }
    }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  pdf::filter::FaxParams bad;
  bad.columns = 0;
  EXPECT_FALSE(pdf::filter::ccitt_fax(bytes(data), bad, 1 << 20));
}

// ps2pdf writes 1-bit images as inline CCITT image masks.
TEST(PdfCodecs, InlineFaxMaskOfPs2pdfMatchesPoppler) {
  if (!have_tools({"ps2pdf", "pdftoppm"})) GTEST_SKIP() << "ghostscript or poppler-utils not installed";
  std::string hex;
  const std::string raw = picture(64, 32);
  for (unsigned char c : raw) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", c);
    hex += b;
  }
  write_file(scratch() / "mask.ps", "%!PS\n<< /PageSize [276 148] >> setpagedevice\n0 0.3 0.8 setrgbcolor\n"
                                    "10 10 translate 256 128 scale\n64 32 true [64 0 0 -32 0 32] {<" + hex +
                                    ">} imagemask\nshowpage\n");
  ASSERT_EQ(run("ps2pdf -dCompressPages=false " + (scratch() / "mask.ps").string() + " " +
                (scratch() / "mask.pdf").string()),
            0);
  std::string file = read_file(scratch() / "mask.pdf");
  ASSERT_NE(file.find("/F/CCF"), std::string::npos) << "ps2pdf no longer writes an inline CCITT mask";
  auto page = render(file);
  EXPECT_GT(inked(page), 0.2);
  EXPECT_GE(agreement(page, pdftoppm(file)), 0.99);
}

TEST(PdfCodecs, FaxImageXObjectsMatchPoppler) {
  if (!have_tools({"gs", "pdftoppm"})) GTEST_SKIP() << "ghostscript or poppler-utils not installed";
  const std::string raw = picture(70, 40);
  std::string g4 = gs_fax(raw, "/K -1 /Columns 70 /Rows 40");
  std::string g3 = gs_fax(invert(raw), "/K 2 /EndOfLine true /EncodedByteAlign true /BlackIs1 true /Columns 70");
  const std::string files[] = {
      page_with_image(image_object("/Width 70 /Height 40 /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter "
                                   "/CCITTFaxDecode /DecodeParms << /K -1 /Columns 70 /Rows 40 >>",
                                   g4),
                      70, 40),
      page_with_image(image_object("/Width 70 /Height 40 /ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0] "
                                   "/Filter /CCITTFaxDecode /DecodeParms << /K 2 /Columns 70 /EndOfLine true "
                                   "/EncodedByteAlign true /BlackIs1 true >>",
                                   g3),
                      70, 40),
  };
  for (const std::string& file : files) {
    auto page = render(file);
    EXPECT_GT(inked(page), 0.2);
    EXPECT_GE(agreement(page, pdftoppm(file)), 0.99);
  }
}

// An embedded JBIG2 stream: page information, then an immediate generic
// region in MMR coding (Group 4 data, 1 bits black), without the end of
// page segment, as a PDF holds it.
std::string jbig2_stream(uint32_t w, uint32_t h, const std::string& mmr) {
  auto u32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  auto segment = [&](uint32_t number, uint8_t type, const std::string& data) {
    return u32(number) + char(type) + '\0' + '\x01' + u32(uint32_t(data.size())) + data;
  };
  std::string page_info = u32(w) + u32(h) + u32(0) + u32(0) + '\0' + std::string(2, '\0');
  std::string region = u32(w) + u32(h) + u32(0) + u32(0) + '\0' + '\x01' + mmr;
  return segment(0, 48, page_info) + segment(1, 38, region);
}

TEST(PdfCodecs, Jbig2ImagesMatchPoppler) {
  if (!have_tools({"gs", "pdftoppm"})) GTEST_SKIP() << "ghostscript or poppler-utils not installed";
  const std::string raw = picture(70, 40);  // 0 bits black
  std::string mmr = gs_fax(invert(raw), "/K -1 /BlackIs1 true /Columns 70 /Rows 40");
  std::string stream = jbig2_stream(70, 40, mmr);
  std::string dict = "/Width 70 /Height 40 /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode";
  // The data behind a filter of its own, as writers often store it.
  const std::string files[] = {
      page_with_image(image_object(dict, stream), 70, 40),
      page_with_image(image_object("/Width 70 /Height 40 /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter "
                                   "[/FlateDecode /JBIG2Decode]",
                                   pdftest::deflate(stream)),
                      70, 40),
  };
  for (const std::string& file : files) {
    auto page = render(file);
    EXPECT_GT(inked(page), 0.2);
    EXPECT_GE(agreement(page, pdftoppm(file)), 0.99);
  }
}

// A PNG of 40 × 30 pixels: colour ramps, with opacity the right half
// half-opaque.
std::string ramp_png(bool with_alpha) {
  std::string raw;
  for (int y = 0; y < 30; ++y) {
    raw += '\0';
    for (int x = 0; x < 40; ++x) {
      raw += {char(x * 6), char(y * 8), char(128)};
      if (with_alpha) raw += char(x < 20 ? 255 : 80);
    }
  }
  auto u32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  auto chunk = [&](const std::string& type, const std::string& data) {
    std::string td = type + data;
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : td) {
      crc ^= c;
      for (int k = 0; k < 8; ++k) crc = crc >> 1 ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return u32(uint32_t(data.size())) + td + u32(~crc);
  };
  std::string header = u32(40) + u32(30) + char(8) + char(with_alpha ? 6 : 2) + std::string(3, '\0');
  return "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + chunk("IDAT", pdftest::deflate(raw)) + chunk("IEND", "");
}

// OpenJPEG's encoding of `input` (a file of type `in_type`, "png" or
// "raw") into a file of type `out_type` ("jp2", or "j2k" for a bare
// codestream).
std::string opj_compress(const std::string& input, const std::string& options, const std::string& in_type = "png",
                         const std::string& out_type = "jp2") {
  fs::path in = scratch() / ("jpx." + in_type), out = scratch() / ("jpx." + out_type);
  write_file(in, input);
  fs::remove(out);
  EXPECT_EQ(run("opj_compress -i " + in.string() + " -o " + out.string() + " -n 3 " + options + " >/dev/null"), 0);
  return read_file(out);
}

// A codestream declares its tiles in its size marker, and the decoder sets
// each up before reading any: 235 bytes declaring 8 by 7,654 tiles of 8 by 8
// pixels made it allocate 350 MB. More tiles than the data has room for are
// refused, bare or in a JP2 file, at no cost; tiled images that carry their
// tiles still decode.
TEST(PdfCodecs, JpxTilesAreBoundedByTheirData) {
  std::string hex =
      "ff4fff51003200000000003f0000ef2a0000000000000000000000080000000800000000000000000004070101070101"
      "070101070101ff52000c00000001010104040001ff5c00074040484850ff640025000143726561746564206279204f70"
      "656e4a5045472076657273696f6e20322e352e30ff90000a0000000000750001ff93cfb44410e238f82d6f9608dce9a9"
      "cdd0bc82f17fdf806815316c6221c34d3530d5d6073fdf808000fc9cac295d333ee8e62c70dfad98e4cfb4241400515c"
      "0841816a08c07c21c0f9018022187f037e6ba0f9c20000ce6127c1f38483e7082218807700ce612782ffd9";
  std::string codestream;
  for (size_t i = 0; i < hex.size(); i += 2) codestream += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  auto box = [](const std::string& type, const std::string& body) {
    uint32_t n = uint32_t(8 + body.size());
    return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} + type + body;
  };
  const std::string jp2 = box("jP  ", "\r\n\x87\n") + box("ftyp", "jp2 " + std::string(4, '\0') + "jp2 ") +
                          box("jp2c", codestream);
  for (const std::string& data : {codestream, jp2}) {
    testsupport::reset_peak_resident();
    const uint64_t before = testsupport::resident();
    auto r = pdf::decode_jpx(bytes(data), uint64_t{1} << 24);
    EXPECT_LT(testsupport::peak_resident() - before, uint64_t{32} << 20);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "pdf: JPX image has more tiles than its data");
  }
  if (!have_tools({"opj_compress"})) GTEST_SKIP() << "openjpeg tools not installed";
  for (const char* type : {"jp2", "j2k"}) {
    std::string tiled = opj_compress(ramp_png(false), "-t 8,8", "png", type);  // 5 by 4 tiles
    auto r = pdf::decode_jpx(bytes(tiled), uint64_t{1} << 24);
    ASSERT_TRUE(r) << type << ": " << r.error();
    EXPECT_EQ(r->width, 40u);
    EXPECT_EQ(r->height, 30u);
  }
}

TEST(PdfCodecs, JpxImagesMatchPoppler) {
  if (!have_tools({"opj_compress", "pdftoppm", "gs"}))
    GTEST_SKIP() << "openjpeg tools, poppler-utils or ghostscript not installed";
  std::string rgb = opj_compress(ramp_png(false), ""), rgba = opj_compress(ramp_png(true), "");
  // Palette indices of 2 bits in a bare codestream.
  std::string indices;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) indices += char((x / 5 + y / 5) % 4);
  std::string indexed = opj_compress(indices, "-F 40,30,1,2,u", "raw", "j2k");
  ASSERT_FALSE(rgb.empty());
  ASSERT_FALSE(rgba.empty());
  ASSERT_FALSE(indexed.empty());
  const std::string files[] = {
      // No colour space: the image's own (RGB).
      page_with_image(image_object("/Width 40 /Height 30 /Filter /JPXDecode", rgb), 40, 30),
      // With SMaskInData the opacity component is the soft mask; without,
      // it is no mask.
      page_with_image(image_object("/Width 40 /Height 30 /ColorSpace /DeviceRGB /Filter /JPXDecode /SMaskInData 1",
                                   rgba),
                      40, 30),
      page_with_image(image_object("/Width 40 /Height 30 /ColorSpace /DeviceRGB /Filter /JPXDecode", rgba), 40, 30),
      page_with_image(image_object("/Width 40 /Height 30 /ColorSpace [/Indexed /DeviceRGB 3 <FF0000 00C000 0000FF "
                                   "FFFF00>] /Filter /JPXDecode",
                                   indexed),
                      40, 30),
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(&file - files);
    auto page = render(file);
    EXPECT_GT(inked(page), 0.3);
    EXPECT_GE(agreement(page, &file == &files[1] ? gs_render(file) : pdftoppm(file)), 0.99);
  }
  // Opacity shows: the grey band behind the right half shines through.
  auto masked = render(files[1]), opaque = render(files[2]);
  ASSERT_EQ(masked.pixels.size(), opaque.pixels.size());
  EXPECT_NE(masked.pixels[size_t(90) * masked.width + 140], opaque.pixels[size_t(90) * opaque.width + 140]);
}

// Images that cannot be decoded say why instead of vanishing silently.
TEST(PdfCodecs, UndecodableImagesAreReported) {
  std::string dict = "/Width 16 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter ";
  const std::pair<std::string, std::string> cases[] = {
      {"JPXDecode", "not a JPEG 2000 image"},
      {"JBIG2Decode", std::string("\0\0\0\0\x30\0\x01\0\0\0\x13", 11) + "broken"},
      {"CCITTFaxDecode", std::string(64, '\0')},
  };
  for (const auto& [filter, data] : cases) {
    SCOPED_TRACE(filter);
    auto page = render(page_with_image(image_object(dict + "/" + filter, data), 16, 16));
    ASSERT_EQ(page.problems.size(), 1u);
    EXPECT_EQ(page.problems[0].rfind(filter + " image not shown: ", 0), 0u) << page.problems[0];
  }
}

std::string from_hex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

// A few bytes of JBIG2 can ask for endless work: a page or region of
// billions of pixels, or a text region of 2^28 instances in 84 bytes
// (found by fuzzing; jbig2dec spent minutes on it). They are refused
// before decoding starts.
TEST(PdfCodecs, Jbig2ThatAsksForEndlessWorkIsRefused) {
  const std::string globals = from_hex("000000003000010000001300000020000000100088000000000000000000");
  const std::string text_region = from_hex(
      "00000001872600010000005400000020000000100000005400000020000000100000000000337e4d44064ef2ec4ab27de574cc518364"
      "3d93afecb9977c4db36f9b48ab21cd4ddc9d97712acbb9a85330dc21736c00004f6a7030000100000000000000");
  std::string huge_page = globals;
  huge_page[11] = '\x7F';  // a page 2^30 pixels wide
  const std::pair<std::string, std::string> cases[] = {
      {globals, "too many text instances"},
      {huge_page, "page too large"},
  };
  std::string dict = "/Width 32 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode "
                     "/DecodeParms << /JBIG2Globals 6 0 R >>";
  for (const auto& [global, why] : cases) {
    auto start = std::chrono::steady_clock::now();
    std::string globals_object =
        "<< /Length " + std::to_string(global.size()) + " >>\nstream\n" + global + "\nendstream";
    auto page = render(page_with_image(image_object(dict, text_region), 32, 16, {globals_object}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    ASSERT_EQ(page.problems.size(), 1u);
    EXPECT_EQ(page.problems[0], "JBIG2Decode image not shown: JBIG2 " + why);
  }
}

// Without the libraries, images of their formats are reported missing. The
// check runs in a fresh process, since each library is opened once.
TEST(PdfCodecsDeathTest, MissingLibrariesAreReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto check = [] {
    ::setenv("LARKSPAN_PDF_LIBRARY_DIR", "/nonexistent", 1);
    std::string dict = "/Width 16 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter ";
    for (const char* filter : {"JPXDecode", "JBIG2Decode"}) {
      auto page = render(page_with_image(image_object(dict + "/" + filter, "data"), 16, 16));
      for (const std::string& p : page.problems) std::fprintf(stderr, "%s\n", p.c_str());
    }
    std::exit(0);
  };
  EXPECT_EXIT(check(), ::testing::ExitedWithCode(0),
              "JPXDecode image not shown: JPX decoder unavailable: libopenjp2.so.7 not found\n"
              "JBIG2Decode image not shown: JBIG2 decoder unavailable: libjbig2dec.so.0 not found");
}

}  // namespace
