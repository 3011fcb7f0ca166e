// Hostile numbers and nesting: values beyond any sensible range are clamped
// before they become integers, and over-deep objects cost only themselves.
#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "pdf/filter.h"
#include "pdf/parser.h"
#include "pdf/render.h"

namespace {

using pdf::Object;
using pdftest::bytes;

base::Result<pdf::RenderedPage> render(const std::string& file, bool text_only = false) {
  auto doc = pdf::Document::load(bytes(file));
  if (!doc) return base::fail(doc.error());
  pdf::PdfViewState state;
  state.pages = doc->pages();
  state.document = std::move(*doc);
  return pdf::render_page(state, 0, 1, text_only);
}

size_t dark_pixels(const pdf::RenderedPage& p) {
  size_t n = 0;
  for (uint32_t v : p.pixels) n += (v & 0xFF) < 128;
  return n;
}

const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

// PDF numbers have no exponents: 1e300, 1e38 and 1e-300 in `s` are written
// out in digits.
std::string spelled(std::string s) {
  const std::pair<std::string, std::string> words[] = {
      {"1e-300", "0." + std::string(299, '0') + "1"},
      {"1e300", "1" + std::string(300, '0')},
      {"1e38", "1" + std::string(38, '0')},
  };
  for (const auto& [from, to] : words)
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
      s.replace(at, from.size(), to);
  return s;
}

TEST(PdfLimits, NumbersBecomeClampedIntegers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Object o;
    int as_int;
    uint32_t as_u32;
    int64_t as_i64;
  };
  const Case cases[] = {
      {Object::make_real(1e300), INT32_MAX, UINT32_MAX, INT64_MAX},
      {Object::make_real(-1e300), INT32_MIN, 0, INT64_MIN},
      {Object::make_real(HUGE_VAL), INT32_MAX, UINT32_MAX, INT64_MAX},
      {Object::make_real(nan), 0, 0, 0},
      {Object::make_real(2.9), 2, 2, 2},
      {Object::make_real(-2.9), -2, 0, -2},
      {Object::make_int(INT64_MAX), INT32_MAX, UINT32_MAX, INT64_MAX},
      {Object::make_int(-5), -5, 0, -5},
      {Object::make_name("N"), 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.o.number_as<int>(), c.as_int) << c.o.number();
    EXPECT_EQ(c.o.number_as<uint32_t>(), c.as_u32) << c.o.number();
    EXPECT_EQ(c.o.number_as<int64_t>(), c.as_i64) << c.o.number();
  }
}

TEST(PdfLimits, HugeOperandsAreClampedAndThePageStillPaints) {
  // Each case ends with a black square at (160, 20)–(190, 50) to show that the
  // rest of the page is painted. A 20-unit line from x 50 to 150 at y 50 shows
  // the cap: a projecting cap paints x 40 to 50, a butt cap does not.
  const std::string line = " 0 G 20 w 50 50 m 150 50 l S";
  const std::string text = " BT /F1 30 Tf 20 60 Td (Hi) Tj ET Q";  // mode 7 clips until Q
  const std::string inline_image = " q 20 0 0 20 0 0 cm BI /W 1e300 /H 1e300 /BPC 1e300 /CS /G ID \xff\xff EI Q";
  struct Case {
    const char* name;
    std::string content;
    int cap_pixel;  // 1: (45, 50) is black, 0: white, -1: not looked at
    int text_shows;  // 1: the run paints, 0: it is invisible, -1: not looked at
  };
  const Case cases[] = {
      {"huge cap", "1e300 J" + line, 1, -1},
      {"negative huge cap", "-1e300 J" + line, 0, -1},
      {"huge join", "1e300 j -1e300 j" + line, 0, -1},
      {"huge render mode", "q 1e300 Tr" + text, -1, 0},
      {"negative huge render mode", "q -1e300 Tr" + text, -1, 1},
      {"huge line width", "1e300 w 50 50 m 150 50 l S 1e38 w 0 0 m 1 1 l S", -1, -1},
      {"huge dash", "[1e300 1e-300 1e38] 1e300 d" + line, -1, -1},
      {"huge miter and flatness", "1e300 M 1e300 i" + line, -1, -1},
      {"huge text state", "BT 1e300 Tc 1e300 Tw 1e300 Tz 1e300 TL 1e300 Ts /F1 1e300 Tf (Hi) Tj T* ET", -1, -1},
      {"huge inline image sizes", inline_image, -1, -1},
      {"huge image XObject sizes", "q 20 0 0 20 0 0 cm /Im Do Q", -1, -1},
      {"huge graphics state", "/G1 gs" + line, -1, -1},
  };
  const std::string resources =
      "<< /Font << /F1 5 0 R >> /XObject << /Im 6 0 R >> /ExtGState << /G1 << /LC 1e300 /LJ -1e300 /LW 1e300 "
      "/D [[1e300] 1e300] >> >> >>";
  const std::string image =
      "<< /Subtype /Image /Width 1e300 /Height -1e300 /BitsPerComponent 1e300 /ColorSpace /DeviceGray /Length 2 >>"
      "\nstream\n\xff\xff\nendstream";
  for (const Case& c : cases) {
    auto start = std::chrono::steady_clock::now();
    auto page = render(pdftest::one_page(spelled(c.content + " 0 g 160 20 30 30 re f"), spelled(resources),
                                         {helvetica, spelled(image)}));
    ASSERT_TRUE(page) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.name;
    ASSERT_EQ(page->width, 200u) << c.name;
    auto black_at = [&](uint32_t x, uint32_t y) { return (page->pixels[size_t(y) * 200 + x] & 0xFF) < 128; };
    EXPECT_TRUE(black_at(175, 65)) << c.name;
    if (c.cap_pixel >= 0) {
      EXPECT_EQ(black_at(45, 50), c.cap_pixel == 1) << c.name;
    }
    if (c.text_shows >= 0) {
      ASSERT_EQ(page->runs.size(), 1u) << c.name;
      EXPECT_EQ(dark_pixels(*page) > 900 + 50, c.text_shows == 1) << c.name;  // the square is 900
    }
  }
}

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

namespace {

std::string all_text(const pdf::RenderedPage& page) {
  std::string s;
  for (const pdf::TextRun& r : page.runs) s += r.text;
  return s;
}

}  // namespace

TEST(PdfLimits, APageShowsAMillionGlyphsAtMost) {
  // One operator may show a string of millions of glyphs, which the
  // operator count does not bound: the page shows 2^20 glyphs, drawn and as
  // text, and nothing past them, whether in the same string or a later one,
  // while the rest of the page is painted.
  const size_t budget = size_t{1} << 20;
  const std::string tounicode_cmap =
      "/CIDInit /ProcSet findresource begin begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange "
      "1 beginbfrange <0041> <0044> <0041> endbfrange endcmap";
  const std::string type0 =
      "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [<< /Type /Font "
      "/Subtype /CIDFontType2 /BaseFont /X /DW 500 >>] /ToUnicode 6 0 R >>";
  const std::string tounicode =
      "<< /Length " + std::to_string(tounicode_cmap.size()) + " >>\nstream\n" + tounicode_cmap + "\nendstream";
  struct Case {
    const char* name;
    std::vector<std::string> fonts;
    size_t bytes_per_code;
  } cases[] = {{"one-byte codes", {helvetica}, 1}, {"two-byte codes", {type0, tounicode}, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto code = [&](char ch) { return c.bytes_per_code == 1 ? std::string(1, ch) : std::string(1, '\0') + ch; };
    auto repeated = [&](char ch, size_t n) {
      std::string s;
      for (size_t i = 0; i < n; ++i) s += code(ch);
      return s;
    };
    // Glyphs 1 … 2^20 - 1 are A, then B, then C past the budget; D comes in a
    // later string. The strings are escaped only as PDF needs: A–D need none.
    std::string shown = "(" + repeated('A', budget - 1) + code('B') + repeated('C', 3 * budget) + ") Tj (" + code('D') +
                        ") Tj";
    std::string content = "BT /F1 0.01 Tf 20 40 Td 0 Tc 0 Tw " + shown + " ET 0 g 160 20 30 30 re f";
    std::string file = pdftest::one_page(content, "<< /Font << /F1 5 0 R >> >>", c.fonts);
    auto text = render(file, true);
    ASSERT_TRUE(text) << text.error();
    std::string got = all_text(*text);
    ASSERT_EQ(got.size(), budget);
    EXPECT_EQ(got.back(), 'B');
    EXPECT_EQ(got.find_first_of("CD"), std::string::npos);
    auto page = render(file);
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(all_text(*page), got);
    EXPECT_TRUE((page->pixels[size_t(65) * page->width + 175] & 0xFF) < 128);  // the square after the text
    // The glyphs drawn are those of the string cut at the budget.
    std::string cut = "BT /F1 0.01 Tf 20 40 Td 0 Tc 0 Tw (" + repeated('A', budget - 1) + code('B') +
                      ") Tj ET 0 g 160 20 30 30 re f";
    auto same = render(pdftest::one_page(cut, "<< /Font << /F1 5 0 R >> >>", c.fonts));
    ASSERT_TRUE(same) << same.error();
    EXPECT_TRUE(page->pixels == same->pixels);
  }
}

namespace {

// The objects of a one-page document from offset 9 on, and their offsets.
struct Body {
  std::string text = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  explicit Body(const std::string& catalog_extra = "", const std::vector<std::string>& more = {}) {
    std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R " + catalog_extra + ">>",
                                     "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"};
    objs.insert(objs.end(), more.begin(), more.end());
    for (size_t i = 0; i < objs.size(); ++i) {
      offsets.push_back(text.size());
      text += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
    }
  }
  std::string table_lines() const {
    std::string s = "0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) s += offset_line(off);
    return s;
  }
  static std::string offset_line(size_t off) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    return line;
  }
};

std::string tail(size_t xref) { return "startxref\n" + std::to_string(xref) + "\n%%EOF\n"; }

// A cross-reference stream of records of five bytes (type, four-byte field).
std::string xref_stream(uint64_t num, const std::string& dict, const std::string& records) {
  std::string z = pdftest::deflate(records);
  return std::to_string(num) + " 0 obj\n<< /Type /XRef /W [1 4 0] /Root 1 0 R /Filter /FlateDecode /Length " +
         std::to_string(z.size()) + " " + dict + " >>\nstream\n" + z + "\nendstream\nendobj\n";
}

std::string record(uint8_t type, uint32_t field) {
  return {char(type), char(field >> 24), char(field >> 16), char(field >> 8), char(field)};
}

std::string real_records(const Body& b) {
  std::string r = record(0, 0);
  for (size_t off : b.offsets) r += record(1, uint32_t(off));
  return r;
}

// A small file that names object `n` in one of the ways a file can.
std::string naming(int form, uint64_t n) {
  const std::string num = std::to_string(n);
  Body b(form == 6 ? "/R " + num + " 0 R " : "");
  const size_t x = b.text.size();
  switch (form) {
    case 0:  // a table section starting at n, before the real one
      return b.text + "xref\n" + num + " 1\n0000000009 00000 n \n" + b.table_lines() +
             "trailer\n<< /Size 4 /Root 1 0 R >>\n" + tail(x);
    case 1: {  // incremental updates, each naming numbers from n, chained by Prev
      std::string s = b.text + "xref\n" + b.table_lines() + "trailer\n<< /Size 4 /Root 1 0 R >>\n" + tail(x);
      size_t prev = x;
      for (int k = 0; k < 3; ++k) {
        size_t at = s.size();
        s += "xref\n" + std::to_string(n + uint64_t(k) * 100) + " 2\n0000000009 00000 n \n0000000000 00000 f \n" +
             "trailer\n<< /Size 4 /Root 1 0 R /Prev " + std::to_string(prev) + " >>\n" + tail(at);
        prev = at;
      }
      return s;
    }
    case 2:  // a cross-reference stream whose Index runs up to n
      return b.text + xref_stream(4, "/Index [0 4 " + num + " 400] /Size " + num,
                                  real_records(b) + std::string(5 * 400, '\0')) + tail(x);
    case 3:  // a cross-reference stream whose Size says n, with free records for all
      return b.text + xref_stream(4, "/Size " + num, real_records(b) + std::string(5 * 200000, '\0')) + tail(x);
    case 4: {  // an object stream listing object n, in a file without a table
      std::string data = num + " 0 << /X 1 >>";
      std::string z = pdftest::deflate(data);
      return b.text + "5 0 obj\n<< /Type /ObjStm /N 1 /First " + std::to_string(num.size() + 3) +
             " /Filter /FlateDecode /Length " + std::to_string(z.size()) + " >>\nstream\n" + z + "\nendstream\nendobj\n";
    }
    case 5:  // object n itself, in a file without a table
      return b.text + num + " 0 obj\n(x)\nendobj\n";
    default:  // a reference to n and a trailer Size of n
      return b.text + "xref\n" + b.table_lines() + "trailer\n<< /Size " + num + " /Root 1 0 R >>\n" + tail(x);
  }
}

}  // namespace

// A file of a few hundred bytes may name any object number: the table keeps
// no more entries than such a file has room for, and the document reads.
TEST(PdfLimits, HugeObjectNumbersCostOnlyTheFileSize) {
  std::vector<uint64_t> numbers = {8388607, 8388608, 9999999, 123456789, 2000000000, 2147483647, 4294967295, 4294967296};
  uint64_t seed = 0x5eed;
  auto next = [&] { return (seed = seed * 6364136223846793005 + 1442695040888963407) >> 33; };
  for (int i = 0; i < 8; ++i) numbers.push_back(i % 2 ? 65536 + next() % 8388000 : 8388608 + next() % (uint64_t{1} << 32));
  for (int form = 0; form <= 6; ++form) {
    for (uint64_t n : numbers) {
      std::string file = naming(form, n);
      SCOPED_TRACE("form " + std::to_string(form) + ", object " + std::to_string(n) + ", " +
                   std::to_string(file.size()) + " bytes");
      auto doc = pdf::Document::load(bytes(file));
      ASSERT_TRUE(doc) << doc.error();
      EXPECT_EQ(doc->pages().size(), 1u);
      EXPECT_LE(doc->xref_slots(), file.size() / 2 + 2048);
      // Object n reads where it exists and the number is one an object may have.
      Object o = doc->resolve(uint32_t(std::min<uint64_t>(n, UINT32_MAX)), 0);
      const bool exists = n <= 8388607 && (form == 4 || form == 5);
      EXPECT_EQ(o.type, !exists ? Object::Type::Null : form == 4 ? Object::Type::Dictionary : Object::Type::String);
    }
  }
}

// Numbers far beyond what the file could hold one after another still read
// when the objects are there: in a table, and in a stream whose free records
// for the gap come before them.
TEST(PdfLimits, HighObjectNumbersThatExistStillRead) {
  const uint32_t high = 5000000;
  Body b("", {});
  std::string info = std::to_string(high) + " 0 obj\n<< /Title (High) >>\nendobj\n";
  const size_t info_at = b.text.size();
  std::string table = b.text + info;
  size_t x = table.size();
  table += "xref\n" + b.table_lines() + std::to_string(high) + " 1\n" + Body::offset_line(info_at) +
           "trailer\n<< /Size " + std::to_string(high + 1) + " /Root 1 0 R /Info " + std::to_string(high) +
           " 0 R >>\n" + tail(x);
  const uint32_t gap_end = 60000;
  std::string stream = b.text + std::to_string(gap_end) + " 0 obj\n<< /Title (High) >>\nendobj\n";
  x = stream.size();
  stream += xref_stream(gap_end + 1, "/Size " + std::to_string(gap_end + 2) + " /Info " + std::to_string(gap_end) + " 0 R",
                        real_records(b) + std::string(5 * (gap_end - 4), '\0') + record(1, uint32_t(info_at)) +
                            record(1, uint32_t(x))) +
            tail(x);
  for (const std::string& file : {table, stream}) {
    auto doc = pdf::Document::load(bytes(file));
    ASSERT_TRUE(doc) << doc.error();
    EXPECT_FALSE(doc->repaired);
    Object info = doc->trailer.get_resolved(*doc, "Info");
    ASSERT_TRUE(info.as_dict());
    EXPECT_EQ(info.as_dict()->get_resolved(*doc, "Title").str(), "High");
    EXPECT_LE(doc->xref_slots(), file.size() / 2 + 2048);
  }
}

namespace {

// A document whose objects from 10 on live in object streams 4, 5, ...: each
// stream holds the objects given for it after `padding` spaces of data.
struct Packed {
  std::vector<std::vector<std::string>> streams;
  size_t padding = 0;
  std::string file() const {
    Body b;
    std::string text = b.text;
    std::vector<size_t> offsets = b.offsets;
    std::string records = record(0, 0);
    std::string compressed;
    uint32_t next = 10;
    for (size_t k = 0; k < streams.size(); ++k) {
      std::string head, body;
      for (const std::string& o : streams[k]) {
        head += std::to_string(next++) + " " + std::to_string(body.size()) + " ";
        body += o + " ";
        compressed += record(2, uint32_t(4 + k));
      }
      std::string z = pdftest::deflate(head + std::string(padding, ' ') + body);
      offsets.push_back(text.size());
      text += std::to_string(4 + k) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(streams[k].size()) + " /First " +
              std::to_string(head.size() + padding) + " /Filter /FlateDecode /Length " + std::to_string(z.size()) +
              " >>\nstream\n" + z + "\nendstream\nendobj\n";
    }
    const uint32_t xref_num = uint32_t(4 + streams.size());
    for (size_t off : offsets) records += record(1, uint32_t(off));
    records += record(1, uint32_t(text.size()));
    for (uint32_t n = xref_num + 1; n < 10; ++n) records += record(0, 0);
    const size_t x = text.size();
    return text + xref_stream(xref_num, "/Size " + std::to_string(next), records + compressed) + tail(x);
  }
};

}  // namespace

// Object streams cost what their file is worth: one that decodes past the
// stream limit is decoded once however many objects name it, decoded ones
// hold a bounded number of bytes, and an object whose stream was dropped
// still reads, from a second decoding.
TEST(PdfLimits, ObjectStreamsDecodeOnceAndHoldBoundedBytes) {
  Packed failing{{std::vector<std::string>(40, "(never read)")}, size_t(pdf::max_stream_output)};
  std::string file = failing.file();
  auto doc = pdf::Document::load(bytes(file));
  ASSERT_TRUE(doc) << doc.error();
  for (uint32_t n = 10; n < 50; ++n) EXPECT_TRUE(doc->resolve(n, 0).is_null()) << n;
  EXPECT_LE(doc->object_stream_work(), 2 * pdf::max_stream_output);
  EXPECT_EQ(doc->object_stream_held(), 0u);

  const size_t padding = pdf::max_stream_output * 3 / 8;  // three streams hold more than the limit
  Packed big{{{"(a0)", "(a1)"}, {"(b0)"}, {"(c0)"}}, padding};
  doc = pdf::Document::load(bytes(big.file()));
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_FALSE(doc->repaired);
  const std::pair<uint32_t, const char*> order[] = {{10, "a0"}, {12, "b0"}, {13, "c0"}, {11, "a1"}};
  for (auto [n, text] : order) EXPECT_EQ(doc->resolve(n, 0).str(), text) << n;
  EXPECT_LE(doc->object_stream_held(), pdf::max_stream_output);
  EXPECT_GE(doc->object_stream_work(), 4 * padding);  // the first stream was decoded again for a1
  EXPECT_LE(doc->object_stream_work(), 5 * padding);
}

// Objects from object streams, whose data is decompressed, keep a bounded
// number of items in all: two arrays of more than one object's share keep
// that share each, and the document's budget is then spent.
TEST(PdfLimits, ObjectStreamObjectsShareABoundedNumberOfItems) {
  const size_t share = pdf::Parser::default_max_elements;
  std::string zeros = "[";
  for (size_t i = 0; i < share + 5; ++i) zeros += "0 ";
  zeros += "]";
  Packed packed{{{zeros, zeros, "[1 2 3]"}}, 0};
  std::string file = packed.file();
  auto doc = pdf::Document::load(bytes(file));
  ASSERT_TRUE(doc) << doc.error();
  ASSERT_LT(file.size() * 4, 2 * share);  // the file is small: the fixed budget applies
  const size_t sizes[] = {share, share, 0};
  for (uint32_t n = 10; n < 13; ++n) {
    Object o = doc->resolve(n, 0);
    ASSERT_TRUE(o.as_array()) << n;
    EXPECT_EQ(o.as_array()->size(), sizes[n - 10]) << n;
  }
}

// Streams whose Length is missing and whose "endstream" never comes end
// where the next object begins: each holds its own bytes, not the rest of
// the file (which made reading n of them cost n times the file).
TEST(PdfLimits, UnendedStreamsEndAtTheNextObject) {
  std::string file = "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                     "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
  const uint32_t first = 10, count = 3000;
  for (uint32_t n = first; n < first + count; ++n) file += std::to_string(n) + " 0 obj\n<< >>\nstream\nbody" + std::to_string(n) + "\n";
  file += "5 0 obj\n<< /Length 99 >>\nstream\nlast\nendstream\nendobj\n";
  auto doc = pdf::Document::load(bytes(file));
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_TRUE(doc->repaired);
  for (uint32_t n = first; n < first + count; ++n) {
    Object o = doc->resolve(n, 0);
    ASSERT_EQ(o.type, Object::Type::Stream) << n;
    EXPECT_EQ(std::string(o.stream->raw.begin(), o.stream->raw.end()), "body" + std::to_string(n) + "\n") << n;
  }
  Object last = doc->resolve(5, 0);
  ASSERT_EQ(last.type, Object::Type::Stream);
  EXPECT_EQ(std::string(last.stream->raw.begin(), last.stream->raw.end()), "last");
}
