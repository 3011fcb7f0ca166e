// Paint commands and a font drawn from the input, written as a PDF whose
// structure is then checked: every cross-reference offset at its object,
// every stream as long as its /Length says, and each page's content with
// balanced q/Q and BT/ET. Readers reject files that break these, and running
// one per input is too slow; a sample of the corpus goes through qpdf
// offline (PDFWRITE_FUZZ_SAVE=DIR writes each file there).
//
// Input: a big-endian u16 length and that many bytes of a font file (any
// sfnt, collection or bare CFF; face 0), then commands of one opcode byte and
// its operands (paths of one or more subpaths under either fill rule, clips,
// glyphs, pictures, links, pages, outline entries, transforms), until the
// input ends.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "font/face.h"
#include "image/image.h"
#include "pdf_check.h"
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
        int n = r.u8() % 16;
        path.move_to(r.coord(), r.coord());
        for (int k = 0; k < n; ++k) {
          // Now and then a new subpath, closed or not, as holes and strokes make.
          uint8_t op = r.u8();
          if (op & 2) {
            if (op & 4) path.close();
            path.move_to(r.coord(), r.coord());
          } else if (op & 1) {
            path.line_to(r.coord(), r.coord());
          } else {
            path.curve_to(r.coord(), r.coord(), r.coord(), r.coord(), r.coord(), r.coord());
          }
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
  pdf_check::check(doc.finish());
  return 0;
}
