/*
 * Turns a PDF font dictionary into an object that splits shown strings into codes and gives each
 * code an advance, text and an outline. Loading sets the kind first, because the readers branch on
 * it. The descriptor then picks one glyph source: an embedded Type 1 program, an embedded face or
 * an installed substitute. For simple fonts this comes before the encoding, whose defaults depend
 * on that source. Later lookups go from code to glyph name or CID and on to a glyph of that
 * source. After loading, the outline cache is the one member that still changes, and a mutex
 * guards it.
 */
#include "pdf/font.h"

#include <algorithm>
#include <cmath>

#include "base/utf.h"
#include "font/cff.h"
#include "font/face.h"
#include "font/installed.h"
#include "pdf/document.h"
#include "pdf/filter.h"
#include "pdf/glyph_names.h"
#include "pdf/type1.h"

namespace pdf {
namespace {

// Collects an outline as path segments, scaled into text space.
class PathSink final : public font::OutlineSink {
 public:
  // The matrix is copied, but the path is held by reference and must outlive the sink.
  PathSink(svg::Path& path, const float (&m)[6]) : path_(path) { std::copy(m, m + 6, m_); }
  void move_to(float x, float y) override {
    auto p = map(x, y);
    path_.segs.push_back(svg::PathSeg::move_to(p.x, p.y));
    last_ = p;
  }
  void line_to(float x, float y) override {
    auto p = map(x, y);
    path_.segs.push_back(svg::PathSeg::line_to(p.x, p.y));
    last_ = p;
  }
  // Paths store cubics, so the quadratic is raised in degree: each cubic control lies two thirds
  // of the way from an end point to the quadratic's control. From (0,0) with control (3,3) to
  // (6,0), the controls become (2,2) and (4,2). This needs the current point, which is why every
  // drawing call updates last_.
  void quad_to(float x1, float y1, float x, float y) override {
    auto c = map(x1, y1), p = map(x, y);
    path_.segs.push_back(svg::PathSeg::cubic_to(last_.x + 2.0f / 3 * (c.x - last_.x), last_.y + 2.0f / 3 * (c.y - last_.y),
                                                p.x + 2.0f / 3 * (c.x - p.x), p.y + 2.0f / 3 * (c.y - p.y), p.x, p.y));
    last_ = p;
  }
  void curve_to(float x1, float y1, float x2, float y2, float x, float y) override {
    auto a = map(x1, y1), b = map(x2, y2), p = map(x, y);
    path_.segs.push_back(svg::PathSeg::cubic_to(a.x, a.y, b.x, b.y, p.x, p.y));
    last_ = p;
  }
  void close() override { path_.segs.push_back(svg::PathSeg::close()); }

 private:
  // Applies the matrix in PDF order [a b c d e f]: x' = a·x + c·y + e and y' = b·x + d·y + f.
  svg::Point map(float x, float y) const { return {m_[0] * x + m_[2] * y + m_[4], m_[1] * x + m_[3] * y + m_[5]}; }
  svg::Path& path_;
  float m_[6];
  svg::Point last_;
};

// Installed faces standing in for fonts that are not embedded: sans,
// serif and mono, each plain, bold, italic and bold italic.
std::shared_ptr<const font::Face> substitute_face(int generic, bool bold, bool italic) {
  // The table is shared by all fonts in the process, so the lock covers the whole lookup, file
  // parsing included.
  static std::mutex mutex;
  static std::shared_ptr<const font::Face> faces[3][2][2];
  static bool tried[3][2][2] = {};
  std::lock_guard lock(mutex);
  auto& slot = faces[generic][bold][italic];
  if (!tried[generic][bold][italic]) {
    // Marked before the search, so that a face which is missing or fails to parse is not looked
    // for again; its slot then stays null and callers must cope with that.
    tried[generic][bold][italic] = true;
    static const char* names[3] = {"arial", "times new roman", "courier new"};
    auto file = font::find_family(std::string(names[generic]), uint8_t(generic), bold, italic);
    if (file) {
      if (auto bytes = font::FaceBytes::map_file(file->path.string()))
        if (auto face = font::Face::parse(std::move(*bytes), file->face_index, true))
          slot = std::make_shared<const font::Face>(std::move(*face));
    }
  }
  return slot;
}

bool contains(std::string_view s, std::string_view what) { return s.find(what) != std::string_view::npos; }

// Null for an absent or unknown name tells read_simple to choose a default encoding itself.
const char* const* named_encoding(std::string_view name) {
  if (name == "WinAnsiEncoding") return glyphs::win_ansi_encoding;
  if (name == "MacRomanEncoding") return glyphs::mac_roman_encoding;
  if (name == "StandardEncoding") return glyphs::standard_encoding;
  return nullptr;
}

// Elements may be indirect references, hence the deref. The index is not checked here; callers
// stay below a.size().
float number_at(const Document& doc, const Array& a, size_t i) { return float(doc.deref(a[i]).number()); }

}  // namespace

// Defined here and not in the header, where type1::Program is only declared: destroying the
// unique_ptr needs the complete type.
Font::Font() = default;
Font::~Font() = default;

std::shared_ptr<const Font> Font::load(const Document& doc, const Dict& dict) {
  std::shared_ptr<Font> f(new Font());
  // A plain pointer that char_proc follows later, so the document must outlive the font.
  f->doc_ = &doc;
  Object subtype = dict.get_resolved(doc, "Subtype");
  if (subtype.is_name("Type0")) {
    f->kind_ = Kind::Composite;
    f->read_composite(doc, dict);
  } else {
    f->kind_ = subtype.is_name("Type3") ? Kind::Type3 : Kind::Simple;
    f->read_simple(doc, dict);
  }
  Object tu = dict.get_resolved(doc, "ToUnicode");
  if (tu.type == Object::Type::Stream) {
    if (auto data = decode_data(doc, *tu.stream, uint64_t{1} << 24)) {
      CMap m = CMap::parse(*data);
      // An empty map is dropped, so that text() goes straight to the encoding.
      if (!m.empty()) f->to_unicode_ = std::move(m);
    }
  }
  return f;
}

// Fills the metrics and chooses the glyph source. The descriptor may be null, as it can be for the
// standard 14 fonts; the choice then rests on the BaseFont name alone.
void Font::read_descriptor(const Document& doc, const Dict& font_dict, const Dict* fd) {
  std::string base(font_dict.get_resolved(doc, "BaseFont").str());
  int flags = fd ? fd->get_resolved(doc, "Flags").number_as<int>() : 0;
  symbolic_ = (flags & 4) != 0;
  if (fd) {
    float a = float(fd->get_resolved(doc, "Ascent").number()), d = float(fd->get_resolved(doc, "Descent").number());
    // Metrics come in thousandths of the font size, so 905 becomes 0.905. A zero, a wrong sign or
    // an extreme value leaves the defaults of 0.8 and -0.2 in place.
    if (a > 0 && a < 3000) ascent_ = a / 1000;
    if (d < 0 && d > -3000) descent_ = d / 1000;
    missing_width_ = float(fd->get_resolved(doc, "MissingWidth").number()) / 1000;
  }
  if (fd) {
    Object ff = fd->get_resolved(doc, "FontFile");
    Object ff2 = fd->get_resolved(doc, "FontFile2");
    Object ff3 = fd->get_resolved(doc, "FontFile3");
    // The first of the three entries that is a stream decides. If it cannot be decoded or parsed,
    // the others are not tried and the substitute takes over below.
    if (ff.type == Object::Type::Stream) {
      if (auto data = decode_data(doc, *ff.stream, uint64_t{1} << 26)) {
        if (auto prog = type1::parse(*data)) {
          program_ = std::make_unique<type1::Program>(std::move(*prog));
          embedded_ = true;
          // A Type 1 program brings its own matrix, which glyph() and advance() apply themselves.
          glyph_scale_ = 1;
        } else if (auto face = font::Face::from_cff(*data)) {  // some writers put CFF here
          face_ = std::make_shared<const font::Face>(std::move(*face));
        }
      }
    } else if (ff2.type == Object::Type::Stream) {
      if (auto data = decode_data(doc, *ff2.stream, uint64_t{1} << 26))
        if (auto face = font::Face::parse(std::move(*data), 0, true))
          face_ = std::make_shared<const font::Face>(std::move(*face));
    } else if (ff3.type == Object::Type::Stream) {
      if (auto data = decode_data(doc, *ff3.stream, uint64_t{1} << 26)) {
        if (ff3.stream->dict.get_resolved(doc, "Subtype").is_name("OpenType")) {
          if (auto face = font::Face::parse(std::move(*data), 0, true))
            face_ = std::make_shared<const font::Face>(std::move(*face));
        } else if (auto face = font::Face::from_cff(std::move(*data))) {
          face_ = std::make_shared<const font::Face>(std::move(*face));
        }
      }
    }
  }
  // At this point a face can only have come from the file, since the substitute is assigned
  // further down.
  if (face_) {
    embedded_ = true;
    // Font units to text space: 2048 units per em give about 0.000488. A face that states zero
    // gets the usual 1/1000 instead of a division by zero.
    glyph_scale_ = face_->units_per_em ? 1.0f / float(face_->units_per_em) : 0.001f;
    if (face_->cff) {
      // Glyph numbers are stored in 16 bits, hence the cap. If a name occurs twice, emplace keeps
      // the first glyph.
      if (auto names = face_->cff_glyph_names())
        for (size_t g = 0; g < names->size() && g < 65536; ++g) cff_names_.emplace((*names)[g], uint16_t(g));
      if (face_->cff->is_cid) {
        // The charset lists the CID of each glyph; lookups need the reverse. With charset {0, 5}
        // the table grows to six entries, entry 5 holds glyph 1 and the gaps hold 0, the missing
        // glyph.
        std::vector<uint16_t> cids = font::cff::charset(*face_->cff, face_->data);
        for (size_t g = 0; g < cids.size(); ++g) {
          if (cids[g] >= cff_cid_to_gid_.size()) cff_cid_to_gid_.resize(size_t(cids[g]) + 1, 0);
          cff_cid_to_gid_[cids[g]] = uint16_t(g);
        }
      }
      // -1 marks a code without a glyph, because 0 is itself a glyph number. The table is filled
      // for embedded CFF faces alone and must not be consulted for others.
      builtin_gid_.fill(-1);
      if (auto enc = face_->cff_encoding()) {
        for (auto [code, gid] : *enc) builtin_gid_[code] = gid;
      } else {
        // Without an encoding in the font program, codes are matched through the StandardEncoding
        // names that the font really contains.
        for (int c = 0; c < 256; ++c)
          if (auto it = cff_names_.find(glyphs::standard_encoding[c]); it != cff_names_.end()) builtin_gid_[size_t(c)] = it->second;
      }
    }
  }
  if (embedded_) return;
  // Not embedded (or unreadable): an installed face of the same kind.
  std::string lower = base;
  // The cast to uint8_t matters: tolower is undefined for negative values, which a plain char
  // above 127 can be.
  for (char& c : lower) c = char(std::tolower(uint8_t(c)));
  // 0 is sans, 1 serif and 2 mono, the order substitute_face uses. Fixed pitch wins over serif,
  // and "sans" in the name overrides a serif match, so "MS Sans Serif" gets 0 although it contains
  // "serif". "TimesNewRoman-Bold" gets 1 and bold.
  int generic = 0;
  if ((flags & 1) || contains(lower, "courier") || contains(lower, "mono") || contains(lower, "typewriter")) generic = 2;
  else if ((flags & 2) || contains(lower, "times") || contains(lower, "roman") || contains(lower, "serif") ||
           contains(lower, "georgia") || contains(lower, "garamond") || contains(lower, "palatino") ||
           contains(lower, "book") || contains(lower, "cmr") || contains(lower, "nimbusrom"))
    generic = contains(lower, "sans") ? 0 : 1;
  // Any one sign of boldness is enough: the name, a FontWeight of 600 or more, or the ForceBold
  // flag (bit 19).
  bool bold = contains(lower, "bold") || contains(lower, "black") || contains(lower, "heavy") ||
              (fd && fd->get_resolved(doc, "FontWeight").number() >= 600) || (flags & (1 << 18));
  bool italic = contains(lower, "italic") || contains(lower, "oblique") || (flags & 64);
  face_ = substitute_face(generic, bold, italic);
  // Set even when no installed face was found. Lookups then see a null face_, glyph() gives no
  // outline and advance() falls back to a fixed width.
  face_is_substitute_ = true;
  if (face_) glyph_scale_ = face_->units_per_em ? 1.0f / float(face_->units_per_em) : 0.001f;
}

// Builds the code tables in layers, each overriding the one before: the default or named encoding,
// then Differences, then the widths.
void Font::read_simple(const Document& doc, const Dict& dict) {
  Object fdo = dict.get_resolved(doc, "FontDescriptor");
  const Dict* fd = fdo.as_dict();
  if (kind_ == Kind::Type3) {
    Object m = dict.get_resolved(doc, "FontMatrix");
    // A matrix with fewer than six entries is ignored and the default scale of 1/1000 stays.
    if (const Array* a = m.as_array(); a && a->size() >= 6)
      for (size_t i = 0; i < 6; ++i) matrix_[i] = number_at(doc, *a, i);
    char_procs_ = dict.get_resolved(doc, "CharProcs");
    resources_ = dict.get_resolved(doc, "Resources");
    symbolic_ = true;
  } else {
    read_descriptor(doc, dict, fd);
  }
  // The encoding: the font program's own, a named one, then Differences.
  std::string_view base(dict.get_resolved(doc, "BaseFont").str());
  bool symbol_font = contains(base, "Symbol") || contains(base, "Dingbats");
  Object enc = dict.get_resolved(doc, "Encoding");
  const char* const* named = nullptr;
  const Dict* enc_dict = enc.as_dict();
  if (enc.type == Object::Type::Name) named = named_encoding(enc.str());
  else if (enc_dict) named = named_encoding(enc_dict->get_resolved(doc, "BaseEncoding").str());
  // The order is a named encoding, then the Type 1 program's own, then StandardEncoding. Symbolic
  // fonts, Type 3 fonts and embedded CFF faces are kept out of the last step: their names stay
  // empty, so that lookups work by code or built-in encoding and not by a wrong name.
  for (int c = 0; c < 256; ++c) {
    if (named) names_[size_t(c)] = named[c];
    else if (program_) names_[size_t(c)] = program_->encoding[size_t(c)];
    else if (!symbolic_ && !symbol_font && kind_ != Kind::Type3 && !(face_ && face_->cff && !face_is_substitute_))
      names_[size_t(c)] = glyphs::standard_encoding[c];
  }
  if (enc_dict) {
    Object diffs = enc_dict->get_resolved(doc, "Differences");
    if (const Array* a = diffs.as_array()) {
      // A number sets the current code and each name after it takes the next one: [39 /quotesingle
      // 96 /grave /a] names 39, 96 and 97. Names at codes outside 0 to 255 are skipped and do not
      // advance the code.
      int64_t code = 0;
      for (const Object& item : *a) {
        Object v = doc.deref(item);
        if (v.type == Object::Type::Integer) code = v.integer;
        else if (v.type == Object::Type::Name && code >= 0 && code < 256) names_[size_t(code++)] = std::string(v.str());
      }
    }
  }
  if (face_ && face_->cff && !face_is_substitute_ && !named && !enc_dict) {
    // A bare CFF keeps its built-in encoding: name its codes.
    for (auto& [name, gid] : cff_names_)
      for (int c = 0; c < 256; ++c)
        if (builtin_gid_[size_t(c)] == gid && names_[size_t(c)].empty()) names_[size_t(c)] = name;
  }
  // Widths.
  int64_t first = dict.get_resolved(doc, "FirstChar").number_as<int64_t>();
  Object w = dict.get_resolved(doc, "Widths");
  // Type 3 widths are in glyph space and go through the font matrix; the others are thousandths.
  // With FirstChar 32 and Widths [278 …], code 32 gets 0.278.
  float scale = kind_ == Kind::Type3 ? matrix_[0] : 0.001f;
  if (const Array* a = w.as_array()) {
    for (size_t i = 0; i < a->size(); ++i) {
      int64_t c = first + int64_t(i);
      if (c < 0 || c > 255) continue;
      widths_[size_t(c)] = number_at(doc, *a, i) * scale;
      // Kept apart from the value, so that a stated width of 0 is honoured and not mistaken for a
      // missing one.
      has_width_[size_t(c)] = true;
    }
  }
}

// Reads the CMap that splits strings and yields CIDs, then the descendant font, which holds the
// descriptor, the widths by CID and the CID to glyph map.
void Font::read_composite(const Document& doc, const Dict& dict) {
  Object enc = dict.get_resolved(doc, "Encoding");
  if (enc.type == Object::Type::Stream) {
    if (auto data = decode_data(doc, *enc.stream, uint64_t{1} << 24)) encoding_ = CMap::parse(*data);
    // Without codespace ranges the CMap cannot tell how long a code is, so the identity mapping
    // replaces it.
    if (!encoding_.has_codespace()) encoding_ = CMap::identity();
  } else {
    std::string_view name = enc.str();
    encoding_ = CMap::identity();
    vertical_ = name.ends_with("-V");
    // With such an encoding, for example "UniJIS-UTF16-H", the code is itself Unicode and text()
    // can use it without a ToUnicode map.
    unicode_codes_ = contains(name, "UCS2") || contains(name, "UTF16");
  }
  Object desc = dict.get_resolved(doc, "DescendantFonts");
  Object cid_font;
  if (const Array* a = desc.as_array(); a && !a->empty()) cid_font = doc.deref((*a)[0]);
  const Dict* cf = cid_font.as_dict();
  // With no usable descendant the font still loads: each advance is the default width and no code
  // has an outline.
  if (!cf) return;
  Object fdo = cf->get_resolved(doc, "FontDescriptor");
  read_descriptor(doc, *cf, fdo.as_dict());
  Object dw = cf->get_resolved(doc, "DW");
  // Tested for being a number, so that a stated 0 counts while an absent entry keeps the default
  // of 1.0.
  if (dw.is_number()) default_width_ = float(dw.number()) / 1000;
  Object w = cf->get_resolved(doc, "W");
  if (const Array* a = w.as_array()) {
    size_t i = 0;
    // Shared by the whole array, this limits the map to about a million entries. It also ends a
    // range reaching up to the largest uint32_t, where c <= c1 alone could not.
    size_t budget = 1 << 20;
    while (i < a->size()) {
      Object first = doc.deref((*a)[i]);
      // A malformed entry ends the reading; the widths gathered so far are kept.
      if (!first.is_number() || i + 1 >= a->size()) break;
      Object next = doc.deref((*a)[i + 1]);
      uint32_t c0 = first.number_as<uint32_t>();
      // Two forms may be mixed: a first CID with a list, or a first CID, a last CID and one width.
      // [10 [500 600] 20 22 250] gives CID 10 a width of 0.5, 11 gets 0.6, and 20 to 22 get 0.25.
      if (const Array* list = next.as_array()) {
        for (size_t k = 0; k < list->size() && budget; ++k, --budget)
          cid_widths_[c0 + uint32_t(k)] = number_at(doc, *list, k) / 1000;
        i += 2;
      } else if (i + 2 < a->size()) {
        uint32_t c1 = next.number_as<uint32_t>();
        float width = number_at(doc, *a, i + 2) / 1000;
        for (uint32_t c = c0; c <= c1 && budget; ++c, --budget) cid_widths_[c] = width;
        i += 3;
      } else {
        break;
      }
    }
  }
  Object map = cf->get_resolved(doc, "CIDToGIDMap");
  if (map.type == Object::Type::Stream) {
    if (auto data = decode_data(doc, *map.stream, uint64_t{1} << 20)) {
      // Cleared only once the data has decoded; otherwise a CID keeps serving as its own glyph
      // number.
      cid_identity_ = false;
      // Two bytes per CID, high byte first: 00 05 at offset 6 maps CID 3 to glyph 5. An odd last
      // byte is ignored.
      for (size_t i = 0; i + 1 < data->size(); i += 2) cid_to_gid_.push_back(uint16_t((*data)[i] << 8 | (*data)[i + 1]));
    }
  }
}

void Font::codes(std::string_view s, std::vector<CMap::Code>& out) const {
  out.clear();
  std::span<const uint8_t> b(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  if (kind_ != Kind::Composite) {
    for (uint8_t c : b) out.push_back({c, 1});
    return;
  }
  // The loop relies on next() moving pos forward on every call, for invalid bytes too.
  for (size_t pos = 0; pos < b.size();) out.push_back(encoding_.next(b, pos));
}

// Widths from the PDF come first, since the page was laid out with them; the glyph source is asked
// only when a simple font has none for the code.
float Font::advance(CMap::Code c) const {
  if (kind_ == Kind::Composite) {
    uint32_t cid = encoding_.cid(c).value_or(0);
    auto it = cid_widths_.find(cid);
    return it != cid_widths_.end() ? it->second : default_width_;
  }
  uint32_t code = c.code & 0xFF;
  if (has_width_[code]) return widths_[code];
  if (kind_ == Kind::Type3) return 0;
  // No width given: the glyph's own advance (the standard 14 fonts come
  // here and take their metric-compatible substitutes' widths).
  uint32_t g = glyph_id(c);
  // Glyph 0 is passed over, so that the missing glyph's width is not taken for the code's own. An
  // advance of 1139 units at 2048 per em gives about 0.556.
  if (face_ && g) return face_->glyph_advance(uint16_t(g), {}) * glyph_scale_;
  if (program_) {
    // Drawing is the way to learn a Type 1 glyph's width, so this sink throws the outline away.
    struct Null final : font::OutlineSink {
      void move_to(float, float) override {}
      void line_to(float, float) override {}
      void quad_to(float, float, float, float) override {}
      void curve_to(float, float, float, float, float, float) override {}
      void close() override {}
    } null;
    float w = 0;
    std::string name = names_[code].empty() ? program_->encoding[code] : names_[code];
    if (program_->draw(name, null, &w)) return w * program_->matrix[0];
  }
  return missing_width_ > 0 ? missing_width_ : 0.5f;
}

// ToUnicode takes precedence, but a code it lacks still falls through to the encoding. glyph_id()
// also calls this for substitute faces, so a change here can change which glyphs are drawn.
std::string Font::text(CMap::Code c) const {
  if (to_unicode_)
    if (auto t = to_unicode_->unicode(c)) return *t;
  std::string out;
  if (kind_ == Kind::Composite) {
    if (unicode_codes_) base::append_utf8(out, char32_t(c.code));
    return out;
  }
  const std::string& name = names_[c.code & 0xFF];
  if (!name.empty()) {
    // Some names stand for several characters and need the whole string, so this comes before the
    // single-character lookup.
    if (auto multi = glyphs::multi_character(name); !multi.empty()) return std::string(multi);
    if (uint32_t u = glyphs::unicode_of(name)) {
      base::append_utf8(out, char32_t(u));
      return out;
    }
    // A name without a known character yields empty text; the code is not passed off as ASCII.
    return out;
  }
  if (program_) {
    const std::string& own = program_->encoding[c.code & 0xFF];
    if (uint32_t u = glyphs::unicode_of(own)) base::append_utf8(out, char32_t(u));
    return out;
  }
  if (c.code >= 32 && c.code < 127) out += char(c.code);
  return out;
}

// Returns 0 when nothing matches. glyph() and advance() both depend on that value meaning "no
// glyph".
uint32_t Font::glyph_id(CMap::Code c) const {
  if (!face_) return 0;
  const font::Face& f = *face_;
  if (kind_ == Kind::Composite) {
    uint32_t cid = encoding_.cid(c).value_or(0);
    // The CIDs say nothing about the glyph order of an installed face, so the way leads through
    // the code's text.
    if (face_is_substitute_) {
      std::string t = text(c);
      if (t.empty()) return 0;
      // The first character of the code's text.
      uint32_t u = uint8_t(t[0]);
      // Decodes one UTF-8 character: n is the number of continuation bytes and the mask strips the
      // length bits of the lead byte. For C3 A9, n is 1, C3 & 1F is 3, and 3 << 6 | 29 gives E9.
      if (u >= 0xC0) {
        int n = u >= 0xF0 ? 3 : u >= 0xE0 ? 2 : 1;
        u &= 0x3F >> n;
        for (int k = 1; k <= n && size_t(k) < t.size(); ++k) u = u << 6 | (uint8_t(t[size_t(k)]) & 0x3F);
      }
      return f.glyph_index_or_symbol(u);
    }
    // A CID-keyed CFF has its own CID order and so ignores CIDToGIDMap. Otherwise that map applies
    // if one was read, and failing that the CID is the glyph number. Each path checks the range.
    if (f.cff && f.cff->is_cid) return cid < cff_cid_to_gid_.size() ? cff_cid_to_gid_[cid] : 0;
    if (!cid_identity_) return cid < cid_to_gid_.size() ? cid_to_gid_[cid] : 0;
    return cid < f.num_glyphs ? cid : 0;
  }
  uint32_t code = c.code & 0xFF;
  const std::string& name = names_[code];
  if (face_is_substitute_) {
    uint32_t u = name.empty() ? code : glyphs::unicode_of(name);
    if (!u) {
      std::string t = text(c);
      u = t.empty() ? 0 : uint8_t(t[0]);
    }
    return u ? f.glyph_index_or_symbol(u) : 0;
  }
  if (f.cff) {
    // The name goes first because Differences may have changed it; the built-in encoding knows
    // nothing of that.
    if (!name.empty())
      if (auto it = cff_names_.find(name); it != cff_names_.end()) return it->second;
    if (builtin_gid_[code] >= 0) return uint32_t(builtin_gid_[code]);
    return 0;
  }
  // TrueType: by Unicode through the (3,1) map when the glyph has a name,
  // else by code through the symbol (3,0) or Macintosh (1,0) maps.
  if (!name.empty() && !symbolic_) {
    if (uint32_t u = glyphs::unicode_of(name))
      if (uint32_t g = f.glyph_in_cmap(3, 1, u)) return g;
  }
  // Symbol fonts often place their codes in a private range, so code 0x41 may sit at 0xF041; the
  // plain code is tried first.
  for (uint32_t prefix : {0u, 0xF000u, 0xF100u, 0xF200u})
    if (uint32_t g = f.glyph_in_cmap(3, 0, prefix | code)) return g;
  if (uint32_t g = f.glyph_in_cmap(1, 0, code)) return g;
  // Symbolic fonts skipped the lookup by name above; it is made up for here, after their own maps
  // have failed.
  if (!name.empty())
    if (uint32_t u = glyphs::unicode_of(name))
      if (uint32_t g = f.glyph_in_cmap(3, 1, u)) return g;
  if (uint32_t g = f.glyph_in_cmap(3, 1, code)) return g;
  return f.glyph_index_or_symbol(code);
}

std::shared_ptr<const svg::Path> Font::glyph(CMap::Code c) const {
  if (kind_ == Kind::Type3) return nullptr;
  // The byte length is part of the key, because a one-byte 0x41 and a two-byte 0x0041 are
  // different codes.
  uint64_t key = uint64_t(c.bytes) << 32 | c.code;
  {
    std::lock_guard lock(cache_mutex_);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  }
  // Built without the lock, so that slow outlines do not hold up other threads. Two threads may
  // build the same glyph; emplace then keeps the first and both results are equal.
  auto path = std::make_shared<svg::Path>();
  if (program_) {
    const float* m = program_->matrix;
    float t[6] = {m[0], m[1], m[2], m[3], m[4], m[5]};
    PathSink sink(*path, t);
    uint32_t code = c.code & 0xFF;
    std::string name = names_[code].empty() ? program_->encoding[code] : names_[code];
    // A failed glyph may have left some segments behind; they are dropped so that no half outline
    // is cached.
    if (!program_->draw(name, sink, nullptr)) path->segs.clear();
  } else if (face_) {
    uint32_t g = glyph_id(c);
    float t[6] = {glyph_scale_, 0, 0, glyph_scale_, 0, 0};
    PathSink sink(*path, t);
    // Glyph 0 is drawn from a substitute face but not from an embedded one, where the code counts
    // as having no outline.
    if (g || face_is_substitute_) face_->outline(uint16_t(g), {}, sink);
  }
  // Null is cached as well, so that blank glyphs such as the space are not built again.
  std::shared_ptr<const svg::Path> out = path->segs.empty() ? nullptr : std::move(path);
  std::lock_guard lock(cache_mutex_);
  cache_.emplace(key, out);
  return out;
}

Object Font::char_proc(CMap::Code c) const {
  const Dict* procs = char_procs_.as_dict();
  if (!procs || !doc_) return Object{};
  // Procedures are found by glyph name, and Type 3 fonts get no default names, so a code works
  // only if the font's Encoding names it.
  const std::string& name = names_[c.code & 0xFF];
  if (name.empty()) return Object{};
  return procs->get_resolved(*doc_, name);
}

}  // namespace pdf
