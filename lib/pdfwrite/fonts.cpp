// Embedding one face as a composite font: glyph ids are the character codes
// (Identity-H), the font file is the face cut down to the glyphs the pages
// use, and a ToUnicode map gives the text back to readers.
#include <algorithm>
#include <cmath>

#include "font/face.h"
#include "font/subset.h"
#include "pdfwrite/objects.h"

namespace pdfwrite {

namespace {

std::string ref(uint32_t n) { return std::to_string(n) + " 0 R"; }

// Six capital letters naming the subset, as readers expect before "+".
std::string subset_tag(const Document::Font& font, uint32_t index) {
  uint64_t h = 1469598103934665603ull ^ index;
  for (const auto& [glyph, character] : font.used) h = (h ^ glyph) * 1099511628211ull;
  std::string tag;
  for (int k = 0; k < 6; ++k, h /= 26) tag.push_back(char('A' + h % 26));
  return tag;
}

// The family name as a PostScript name: letters and digits only, at most
// 48 of them (readers take names of up to 127 bytes, and a family read from
// a font may be any text), with the style after a hyphen.
std::string postscript_name(const font::Face& face) {
  std::string name;
  for (char c : face.family)
    if (name.size() < 48 && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
      name.push_back(c);
  if (name.empty()) name = "Font";
  if (face.bold && face.italic) return name + "-BoldItalic";
  if (face.bold) return name + "-Bold";
  if (face.italic) return name + "-Italic";
  return name;
}

int em(int16_t units, uint16_t per_em) { return per_em ? int(std::lround(double(units) * 1000 / per_em)) : units; }

// The widths of the used glyphs in thousandths of the em: runs of
// consecutive ids share one array.
std::string widths(const Document::Font& font) {
  std::string w = "[";
  int64_t next = -2;
  for (const auto& [glyph, character] : font.used) {
    const font::Face& f = *font.face;
    float advance = f.units_per_em ? f.glyph_advance(glyph, {}) * 1000 / f.units_per_em : 0;
    if (glyph != next) w += (next >= 0 ? "]" : "") + std::to_string(glyph) + "[";
    else w += ' ';
    put_number(w, advance);
    next = int64_t(glyph) + 1;
  }
  return w + (next >= 0 ? "]]" : "]");
}

void put_hex(std::string& out, uint32_t v, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kHex[v >> shift & 15]);
}

std::string to_unicode(const Document::Font& font) {
  std::string cmap =
      "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
      "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
  std::vector<std::pair<uint16_t, uint32_t>> known;
  for (const auto& [glyph, character] : font.used)
    if (character != 0xFFFFFFFF && character <= 0x10FFFF && !(character >= 0xD800 && character < 0xE000))
      known.push_back({glyph, character});
  for (size_t start = 0; start < known.size(); start += 100) {
    size_t n = std::min<size_t>(100, known.size() - start);
    cmap += std::to_string(n) + " beginbfchar\n";
    for (size_t k = start; k < start + n; ++k) {
      auto [glyph, c] = known[k];
      cmap += '<', put_hex(cmap, glyph, 4), cmap += "><";
      if (c >= 0x10000) {
        put_hex(cmap, 0xD800 + ((c - 0x10000) >> 10), 4);
        put_hex(cmap, 0xDC00 + ((c - 0x10000) & 0x3FF), 4);
      } else {
        put_hex(cmap, c, 4);
      }
      cmap += ">\n";
    }
    cmap += "endbfchar\n";
  }
  return cmap + "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
}

}  // namespace

uint32_t write_font(ObjectFile& file, const Document::Font& font, uint32_t index) {
  const font::Face& face = *font.face;
  uint32_t type0 = file.reserve(), cid = file.reserve(), descriptor = file.reserve(), unicode = file.reserve();
  std::vector<uint16_t> glyphs;
  for (const auto& [glyph, character] : font.used) glyphs.push_back(glyph);

  // TrueType outlines go in subset as a TrueType font; CFF ones as a bare
  // CFF program cut down alike, or failing that (CFF2, a program the
  // subsetter cannot read) as the whole face lifted out of its file.
  std::string file_key;
  uint32_t program = 0;
  bool truetype = !face.cff, subset = false;
  if (truetype) {
    if (auto cut = font::subset_glyphs(face, glyphs)) {
      program = file.reserve(), subset = true;
      file.stream(program, "/Length1 " + std::to_string(cut->size()), std::move(*cut));
      file_key = "/FontFile2 ";
    }
  } else if (auto cut = font::subset_cff(face, glyphs)) {
    program = file.reserve(), subset = true;
    file.stream(program, "/Subtype/CIDFontType0C", std::move(*cut));
    file_key = "/FontFile3 ";
  } else if (auto whole = font::extract_face(face)) {
    program = file.reserve();
    file.stream(program, "/Subtype/OpenType", std::move(*whole));
    file_key = "/FontFile3 ";
  }
  std::string name = (subset ? subset_tag(font, index) + "+" : "") + postscript_name(face);

  font::PdfMetrics m = face.pdf_metrics();
  uint16_t upm = m.units_per_em;
  int flags = 4 | (m.fixed_pitch ? 1 : 0) | (m.serif ? 2 : 0) | (m.italic ? 64 : 0);
  std::string d = "<</Type/FontDescriptor/FontName/" + name + "/Flags " + std::to_string(flags) + "/FontBBox[" +
                  std::to_string(em(m.bbox[0], upm)) + " " + std::to_string(em(m.bbox[1], upm)) + " " +
                  std::to_string(em(m.bbox[2], upm)) + " " + std::to_string(em(m.bbox[3], upm)) + "]/ItalicAngle " +
                  (m.italic ? "-12" : "0") + "/Ascent " + std::to_string(em(m.ascent, upm)) + "/Descent " +
                  std::to_string(em(m.descent, upm)) + "/CapHeight " + std::to_string(em(m.cap_height, upm)) +
                  "/StemV 80";
  if (program) d += file_key + ref(program);
  file.object(descriptor, d + ">>");

  std::string cid_font = std::string("<</Type/Font/Subtype/") + (truetype ? "CIDFontType2" : "CIDFontType0") +
                         "/BaseFont/" + name +
                         "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor " +
                         ref(descriptor) + "/DW 0/W " + widths(font);
  if (truetype) cid_font += "/CIDToGIDMap/Identity";
  file.object(cid, cid_font + ">>");

  std::string cmap = to_unicode(font);
  file.stream(unicode, "", std::vector<uint8_t>(cmap.begin(), cmap.end()));
  file.object(type0, "<</Type/Font/Subtype/Type0/BaseFont/" + name + "/Encoding/Identity-H/DescendantFonts[" +
                         ref(cid) + "]/ToUnicode " + ref(unicode) + ">>");
  return type0;
}

}  // namespace pdfwrite
