// Paint commands and a font drawn from the input, written as a PDF whose
// structure is then checked: every cross-reference offset at its object,
// every stream as long as its /Length says, and each page's content with
// balanced q/Q and BT/ET. Readers reject files that break these, and running
// one per input is too slow; a sample of the corpus goes through qpdf
// offline (PDFWRITE_FUZZ_SAVE=DIR writes each file there).
//
// Input: a big-endian u16 length and that many bytes of a font file (any
// sfnt, collection or bare CFF; face 0), then commands of one opcode byte and
// its operands (paths, clips, glyphs, pictures, links, pages, outline
// entries, transforms), until the input ends.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "font/face.h"
#include "image/image.h"
#include "image/inflate.h"
#include "pdfwrite/pdfwrite.h"

namespace {

struct Reader {
  const uint8_t* p;
  size_t n;
  bool empty() const { return n == 0; }
  uint8_t u8() { return n ? (--n, *p++) : 0; }
  uint16_t u16() { return uint16_t(u8() << 8 | u8()); }
  // A coordinate from -64 to about 960 points, or now and then an extreme.
  float coord() {
    uint8_t k = u8();
    if (k == 0xFF) return (u8() & 1) ? 1e30f : -1e30f;
    return float(int(k) * 4 - 64) + float(u8()) / 256;
  }
};

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "pdfwrite invariant broken: %s\n", what);
  std::abort();
}

size_t find(std::string_view s, std::string_view what, size_t from = 0) { return s.find(what, from); }

uint64_t number_at(std::string_view s, size_t at, size_t* end = nullptr) {
  uint64_t v = 0;
  size_t i = at;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10 + uint64_t(s[i++] - '0');
  if (i == at) fail("number expected");
  if (end) *end = i;
  return v;
}

// The cross-reference table: each in-use entry's offset starts "N 0 obj".
void check_xref(std::string_view pdf) {
  size_t sx = pdf.rfind("startxref\n");
  if (sx == std::string_view::npos) fail("no startxref");
  uint64_t xref = number_at(pdf, sx + 10);
  if (xref >= pdf.size() || pdf.substr(xref, 5) != "xref\n") fail("startxref does not point at xref");
  size_t at = xref + 5, end;
  if (number_at(pdf, at, &end) != 0) fail("xref does not start at 0");
  uint64_t count = number_at(pdf, end + 1, &end);
  at = end + 1;
  if (pdf.substr(at, 20) != "0000000000 65535 f \n") fail("xref entry 0");
  for (uint64_t k = 1; k < count; ++k) {
    size_t line = at + 20 * k;
    if (line + 20 > pdf.size() || pdf.substr(line + 10, 10) != " 00000 n \n") fail("xref entry syntax");
    uint64_t offset = number_at(pdf, line);
    std::string head = std::to_string(k) + " 0 obj\n";
    if (offset >= pdf.size() || pdf.substr(offset, head.size()) != head) fail("xref offset not at its object");
  }
  if (pdf.substr(at + 20 * count, 8) != "trailer\n") fail("no trailer after xref");
}

// Tokens of a content stream: q/Q and BT/ET balanced, BT not nested, strings closed.
void check_content(std::string_view c) {
  int q = 0;
  bool text = false;
  size_t i = 0;
  auto delimiter = [](char ch) { return std::strchr(" \t\r\n\f[]<>()/{}%", ch) != nullptr || ch == 0; };
  while (i < c.size()) {
    char ch = c[i];
    if (ch == '<') {
      size_t close = c.find('>', i);
      if (close == std::string_view::npos) fail("hex string not closed");
      for (size_t k = i + 1; k < close; ++k)
        if (!std::isxdigit(static_cast<unsigned char>(c[k])) && !std::isspace(static_cast<unsigned char>(c[k])))
          fail("bad hex digit");
      i = close + 1;
      continue;
    }
    if (ch == '(') fail("literal string in content");
    if (delimiter(ch)) {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < c.size() && !delimiter(c[i])) ++i;
    std::string_view tok = c.substr(start, i - start);
    if (tok == "q") {
      if (text) fail("q inside BT");
      ++q;
    } else if (tok == "Q") {
      if (text) fail("Q inside BT");
      if (--q < 0) fail("Q without q");
    } else if (tok == "BT") {
      if (text) fail("nested BT");
      text = true;
    } else if (tok == "ET") {
      if (!text) fail("ET without BT");
      text = false;
    } else if (tok == "nan" || tok == "inf" || tok == "-nan" || tok == "-inf") {
      fail("non-finite number");
    }
  }
  if (q != 0) fail("q without Q");
  if (text) fail("BT without ET");
}

// Every stream: "/Length N>>\nstream\n", N bytes, "\nendstream"; page
// contents (the streams without a /Type or /Subtype, /Length1 or
// /ToUnicode role) are inflated and checked as content.
void check_streams(std::string_view pdf, const std::vector<uint64_t>& contents) {
  size_t at = 0;
  while ((at = find(pdf, ">>\nstream\n", at)) != std::string_view::npos) {
    size_t len_key = pdf.rfind("/Length ", at);
    if (len_key == std::string_view::npos) fail("stream without /Length");
    size_t end;
    uint64_t length = number_at(pdf, len_key + 8, &end);
    if (end != at) fail("/Length is not the dictionary's last entry");
    size_t data = at + 10;
    if (data + length + 10 > pdf.size() || pdf.substr(data + length, 10) != "\nendstream") fail("stream length");
    size_t obj = pdf.rfind(" 0 obj\n", at);
    size_t line = pdf.rfind('\n', obj);
    uint64_t number = number_at(pdf, line == std::string_view::npos ? 0 : line + 1);
    for (uint64_t c : contents) {
      if (c != number) continue;
      auto raw = reinterpret_cast<const uint8_t*>(pdf.data() + data);
      auto plain = image::inflate::zlib_decompress({raw, size_t(length)}, 1u << 28, 0);
      if (!plain) fail("content does not inflate");
      check_content({reinterpret_cast<const char*>(plain->data()), plain->size()});
    }
    at = data + length;
  }
}

std::vector<uint64_t> content_numbers(std::string_view pdf) {
  std::vector<uint64_t> out;
  for (size_t at = 0; (at = find(pdf, "/Contents ", at)) != std::string_view::npos; at += 10)
    out.push_back(number_at(pdf, at + 10));
  return out;
}

void save(const std::vector<uint8_t>& pdf) {
  static const char* dir = std::getenv("PDFWRITE_FUZZ_SAVE");
  static unsigned serial = 0;
  if (!dir) return;
  std::string path = std::string(dir) + "/" + std::to_string(serial++) + ".pdf";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(pdf.data(), 1, pdf.size(), f);
    std::fclose(f);
  }
}

pdfwrite::Rgba colour(Reader& r) { return {r.u8(), r.u8(), r.u8(), r.u8()}; }

void paint(Reader& r, pdfwrite::Document& doc, std::shared_ptr<const font::Face> face) {
  pdfwrite::Page* page = &doc.add_page(595, 842);
  uint32_t pages = 1;
  std::optional<pdfwrite::FontId> font;
  if (face) font = doc.add_font(face);
  for (int steps = 0; !r.empty() && steps < 4096; ++steps) {
    switch (r.u8() % 12) {
      case 0: {
        pdfwrite::Path path;
        int n = r.u8() % 8;
        path.move_to(r.coord(), r.coord());
        for (int k = 0; k < n; ++k) {
          if (r.u8() & 1) path.line_to(r.coord(), r.coord());
          else path.curve_to(r.coord(), r.coord(), r.coord(), r.coord(), r.coord(), r.coord());
        }
        if (r.u8() & 1) path.close();
        page->fill(path, colour(r), r.u8() & 1);
        break;
      }
      case 1: {
        pdfwrite::Path path;
        float radii[4] = {r.coord(), r.coord(), r.coord(), r.coord()};
        path.rounded_rect(r.coord(), r.coord(), r.coord(), r.coord(), radii);
        page->fill(path, colour(r));
        break;
      }
      case 2: page->clip(r.coord(), r.coord(), r.coord(), r.coord()); break;
      case 3: page->unclip(); break;
      case 4:
      case 5: {
        if (!font) break;
        uint16_t glyph = r.u16();
        if (face->num_glyphs) glyph = uint16_t(glyph % (face->num_glyphs + 2u));
        uint32_t c = uint32_t(r.u8()) << 8 | r.u8();
        std::optional<uint32_t> character;
        if (c & 0x8000) character = c & 0x7FFF;
        float size = float(r.u8()) / 4;
        page->glyph(*font, glyph, character, size, r.coord(), r.coord(), colour(r), uint8_t(r.u8() & 3));
        break;
      }
      case 6: {
        image::Image im;
        im.width = 1 + r.u8() % 4, im.height = 1 + r.u8() % 4;
        im.pixels.resize(size_t(im.width) * im.height);
        for (uint32_t& p : im.pixels) {
          uint32_t a = r.u8(), v = r.u8();
          p = a << 24 | std::min(v, a) << 16 | std::min(v / 2, a) << 8 | std::min(v / 3, a);
        }
        pdfwrite::ImageId id = doc.add_pixels(im);
        page->image(id, r.coord(), r.coord(), r.coord(), r.coord(), float(r.u8()) / 200);
        break;
      }
      case 7:
        if (r.u8() & 1) page->link(r.coord(), r.coord(), r.coord(), r.coord(), "https://example.org/(a)\\b");
        else page->link_to(r.coord(), r.coord(), r.coord(), r.coord(), r.u8(), r.coord());
        break;
      case 8:
        if (pages < 16) page = &doc.add_page(1 + float(r.u8()) * 4, 1 + float(r.u8()) * 4), ++pages;
        break;
      case 9: doc.add_outline(std::string(1, char(r.u8())) + "\xC3\xA9", r.u8() % 5, r.u8(), r.coord()); break;
      case 10: {
        std::array<float, 6> m;
        for (float& v : m) v = float(int8_t(r.u8())) / 32 + float(r.u8()) / 8192;
        m[4] = r.coord(), m[5] = r.coord();
        page->transform(m);
        break;
      }
      case 11: page->end_transform(); break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r{data, size};
  size_t font_size = std::min<size_t>(r.u16(), r.n);
  std::shared_ptr<const font::Face> face;
  if (font_size) {
    std::vector<uint8_t> bytes(r.p, r.p + font_size);
    auto f = font::Face::parse(bytes, 0, true);
    if (!f) f = font::Face::from_cff(std::move(bytes));
    if (f) face = std::make_shared<const font::Face>(std::move(*f));
  }
  r.p += font_size, r.n -= font_size;
  pdfwrite::Document doc;
  paint(r, doc, face);
  std::vector<uint8_t> pdf = doc.finish();
  std::string_view text(reinterpret_cast<const char*>(pdf.data()), pdf.size());
  if (text.substr(0, 9) != "%PDF-1.7\n") fail("header");
  check_xref(text);
  check_streams(text, content_numbers(text));
  save(pdf);
  return 0;
}
