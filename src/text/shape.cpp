// Shaping and measuring: one glyph per character, pair kerning, spacing and
// per-character fallback fonts (the OpenType pass substitutes and places
// glyphs after); vertical metrics and line heights.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <tuple>

#include "base/fatal.h"
#include "base/utf.h"
#include "font/bytes.h"
#include "font/face.h"
#include "font/installed.h"
#include "font/otl.h"
#include "font/var.h"
#include "text/context.h"
#include "text/faces.h"

namespace text {

namespace {

bool invisible(const font::Face& run_face, char32_t c) {
  if (c < 0x20 || c == 0xAD || c == 0x200B) return true;
  return c >= 0xE000 && c <= 0xF8FF && cmap_glyph(run_face, c, false) == 0;
}

// Characters of the scripts whose letters join (Arabic, Syriac, N'Ko and
// the like) and the combining marks: only text holding one goes through
// the OpenType tables.
inline bool may_need_opentype(char32_t c) {
  // Bounds of alternating ranges, the first one not: most text is ruled out
  // by the first few comparisons.
  static constexpr char32_t kBounds[] = {0x300,  0x370,  0x483,  0x48A,  0x591,  0x900,  0x1AB0, 0x1B00, 0x1DC0,
                                         0x1E00, 0x20D0, 0x2100, 0xFB1D, 0xFE00, 0xFE20, 0xFE30, 0xFE70, 0xFF00};
  size_t i = 0;
  while (i < std::size(kBounds) && c >= kBounds[i]) ++i;
  return i % 2 == 1;
}

// The trigger flags of a face whose substitutions act on nothing: no
// glyph acts, and so none after it.
const std::array<uint8_t, 0x10000>& no_triggers() {
  static const std::array<uint8_t, 0x10000> flags = [] {
    std::array<uint8_t, 0x10000> f;
    f.fill(font::SubstitutionTriggers::kStart << font::SubstitutionTriggers::kNextShift);
    return f;
  }();
  return flags;
}

struct ScratchUse {
  ScratchUse() {
    if (in_use()) base::fatal("text: scratch glyphs already in use");
    in_use() = true;
  }
  ~ScratchUse() { in_use() = false; }
  static bool& in_use() {
    thread_local bool flag = false;
    return flag;
  }
};

// A glyph of U+0080 and above with its advance, cached per glyph.
inline std::pair<uint16_t, float> with_advance(FontFace& ff, uint16_t g) {
  auto it = ff.advances.find(g);
  if (it == ff.advances.end()) {
    const font::Face& f = *ff.face;
    it = ff.advances.emplace(g, f.glyph_advance(g, *ff.coords) / float(f.units_per_em)).first;
  }
  return {g, it->second};
}

}  // namespace

std::pair<uint16_t, float> FontFace::glyph(uint32_t c) {
  if (c < 0x80) {
    const font::Face& f = *face;
    auto advance = [&](uint16_t g) { return f.glyph_advance(g, *coords) / float(f.units_per_em); };
    if (!ascii_filled) {
      for (uint32_t code = 0; code < 128; ++code) {
        uint16_t g = unicode_ranges && !in_unicode_ranges(*unicode_ranges, code) ? 0 : cmap_glyph(f, code, true);
        ascii[code] = {g, advance(g)};
      }
      ascii_filled = true;
    }
    return ascii[c];
  }
  if (unicode_ranges && !in_unicode_ranges(*unicode_ranges, c)) return with_advance(*this, 0);
  return mapped_glyph(c);
}

std::pair<uint16_t, float> FontFace::mapped_glyph(uint32_t c) {
  if (!char_cache) char_cache = std::make_unique<std::array<CharSlot, size_t(1) << kCharSlotBits>>();
  CharSlot& slot = (*char_cache)[(c * 2654435761u) >> (32 - kCharSlotBits)];
  if (slot.c == c && c != 0) return {slot.glyph, slot.advance};
  auto found = with_advance(*this, cmap_glyph(*face, c, c < 0x100));
  if (c != 0) slot = {c, found.first, found.second};
  return found;
}

FaceId TextContext::fallback_for(uint32_t c, uint16_t& glyph, float& advance) {
  auto it = fallback_chars_.find(c);
  if (it == fallback_chars_.end()) {
    if (!fallback_faces_) {
      fallback_faces_.emplace();
      for (const font::SystemFontFile& file : font::fallback_font_files())
        if (auto id = load_system_face(file.path, file.face_index, false, false)) fallback_faces_->push_back(*id);
    }
    std::pair<bool, FaceId> found{false, 0};
    for (FaceId id : *fallback_faces_) {
      if (cmap_glyph(*face(id).face, c, c <= 0xFF) != 0) {
        found = {true, id};
        break;
      }
    }
    if (fallback_chars_.size() > limits.fallback_chars) fallback_chars_.clear();
    it = fallback_chars_.emplace(c, found).first;
  }
  if (!it->second.first) return 0xFFFF;
  auto [g, a] = face(it->second.second).glyph(c);
  glyph = g, advance = a;
  return it->second.second;
}

inline float TextContext::kern(FontFace& f, uint16_t left, uint16_t right) {
  uint32_t pair = uint32_t(left) << 16 | right;
  if (!f.kern_cache) f.kern_cache = std::make_unique<std::array<FontFace::KernSlot, size_t(1) << FontFace::kKernSlotBits>>();
  FontFace::KernSlot& slot = (*f.kern_cache)[(pair * 2654435761u) >> (32 - FontFace::kKernSlotBits)];
  if (slot.pair == pair && pair != 0) return slot.units;
  float units = kern_from_tables(f, left, right);
  if (pair != 0) slot = {pair, units};
  return units;
}

float TextContext::kern_from_tables(const FontFace& f, uint16_t left, uint16_t right) {
  const font::Face& face = *f.face;
  bool varied = false;
  for (float v : *f.coords) varied = varied || v != 0;
  if (varied && face.variations && face.variations->gdef_var_store) {
    for (uint64_t s : face.gpos_kern_subtables) {
      auto pv = font::pair_pos_lookup(face.data, s, left, right);
      if (!pv) continue;
      float k = pv->x_advance;
      if (pv->device && font::bytes::u16(face.data, *pv->device + 4) == 0x8000) {
        uint16_t outer = font::bytes::u16(face.data, *pv->device), inner = font::bytes::u16(face.data, *pv->device + 2);
        font::var::SharedRegionMemo& regions = *face.variations->region_memo;
        std::lock_guard held(regions.lock);
        const uint64_t store = *face.variations->gdef_var_store;
        k += font::var::item_delta(face.data, store, outer, inner, *f.coords, &regions.of(store)).value_or(0);
      }
      return k;
    }
  }
  return float(face.kerning(left, right));
}

float TextContext::shape(FaceId run, float size, std::string_view text, float letter_spacing, float word_spacing,
                         std::vector<PositionedGlyph>& out) {
  size = engine_size(size);
  FontFace& rf = face(run);
  if (rf.unicode_ranges || rf.chain) [[unlikely]]
    return shape_run<true>(run, rf, size, text, letter_spacing, word_spacing, out);
  return shape_run<false>(run, rf, size, text, letter_spacing, word_spacing, out);
}

// Shapes with the run's face. A face with a unicode-range or a chain face
// (kRanged) keeps to the range, and a chain face's character its first
// member lacks goes to the later members before the fallback fonts; pairs
// kern within the glyphs of one face there. Faces of neither kind map every
// character as their character map does, with no range to look at.
template <bool kRanged>
float TextContext::shape_run(FaceId run, FontFace& rf, float size, std::string_view text, float letter_spacing,
                             float word_spacing, std::vector<PositionedGlyph>& out) {
  const font::Face& run_face = *rf.face;
  if (!rf.ascii_filled) rf.glyph(' ');  // fills the ASCII table read below
  const float kern_scale = size / float(run_face.units_per_em);
  const bool kerning = rf.kerning;
  // The face the run's own glyphs carry.
  FaceId own = run;
  if constexpr (kRanged) own = rf.chain ? rf.chain->own : run;
  float pen = 0;
  uint16_t previous = 0;
  FaceId previous_face = own;
  // Whether the glyph before is the run face's (in a chain, a member's) and
  // that face kerns: only then is the pair kerned, when the next glyph is
  // the same face's too.
  bool kern_previous = false;
  // Whether a character of a script whose letters join or that carries
  // marks came: then the faces' OpenType tables are applied after.
  bool opentype = rf.small_caps != 0 || rf.language != 0;
  // Whether a glyph came that the faces' ligatures or other optional
  // substitutions may start at: then the glyphs are looked at once more.
  const bool spaced = letter_spacing != 0;
  if (!rf.triggers_found[spaced]) find_triggers(rf, spaced);
  using Triggers = font::SubstitutionTriggers;
  const Triggers* triggers = rf.triggers[spaced];
  const uint8_t* trigger_flags = triggers ? triggers->flags.data() : no_triggers().data();
  // The flags that make a glyph of the run's face act: kAlone, and kSecond
  // after a glyph that starts a ligature.
  uint8_t acting = Triggers::kStart;
  bool substitutes = false;
  // Where glyphs of other faces (fallback fonts, a chain's later members)
  // may start substitutions.
  std::vector<uint32_t>& candidates = substitution_candidates_;
  candidates.clear();
  const size_t first = out.size();
  // Room for one glyph per byte, cut to the glyphs written at the end:
  // writing a glyph then checks no room.
  out.resize(first + text.size());
  PositionedGlyph* at = out.data() + first;
  for (size_t pos = 0; pos < text.size();) {
    auto byte = static_cast<unsigned char>(text[pos]);
    char32_t c;
    uint16_t g;
    float advance;
    FaceId owner = own;
    bool member = true;
    auto look_further = [&] {
      if (kRanged && rf.chain) {
        ChainGlyph found = chain_glyph(*rf.chain, c);
        if (found.face != 0xFFFF) owner = found.face, g = found.glyph, advance = found.advance, member = found.member;
      } else {
        uint16_t fg = 0;
        float fa = 0;
        FaceId fb = fallback_for(c, fg, fa);
        if (fb != 0xFFFF) owner = fb, g = fg, advance = fa, member = false;
      }
    };
    if (byte < 0x80) {
      // ASCII: no decoding, and only control characters are invisible.
      ++pos;
      c = byte;
      if (c < 0x20) {
        *at++ = {pen, run, 0xFFFF};
        continue;
      }
      std::tie(g, advance) = rf.ascii[c];
      if (g == 0 && (c != 0x20 || (kRanged && rf.chain))) look_further();
    } else {
      c = base::next_utf8(text, pos);
      if (invisible(run_face, c)) {
        *at++ = {pen, run, 0xFFFF};
        continue;
      }
      std::tie(g, advance) = kRanged ? rf.glyph(c) : rf.mapped_glyph(c);
      opentype |= may_need_opentype(c);
      // A no-break space is the face's own glyph where it has one (in most
      // faces it kerns with no letter, where a space kerns with A, T or V),
      // else the space's.
      if (g == 0 && c == 0xA0) std::tie(g, advance) = kRanged ? rf.glyph(0x20) : rf.mapped_glyph(0x20);
      if (g == 0 && ((kRanged && rf.chain) || (c != 0x20 && !(c >= 0x85 && font::is_unicode_space(c)))))
        look_further();
    }
    if (owner == own || owner == run) [[likely]] {
      const uint8_t flags = trigger_flags[g];
      if (flags & acting) [[unlikely]]
        substitutes = substitutes || (flags & Triggers::kAlone) || triggers->acts_on(previous, g);
      acting = uint8_t(flags >> Triggers::kNextShift);
    } else {
      if (may_substitute(owner, g, spaced)) candidates.push_back(uint32_t(at - (out.data() + first)));
      acting = Triggers::kStart;
    }
    if constexpr (kRanged) {
      FontFace& of = owner == own ? rf : face(owner);
      if (kern_previous && owner == previous_face) pen += size / float(of.face->units_per_em) * kern(of, previous, g);
      kern_previous = member && of.kerning;
      previous_face = owner;
    } else {
      bool in_run = owner == run;
      if (kern_previous && in_run) pen += kern_scale * kern(rf, previous, g);
      kern_previous = kerning && in_run;
    }
    *at++ = {pen, owner, g};
    pen += advance * size + letter_spacing;
    if (c == 0x20 || c == 0xA0) pen += word_spacing;
    previous = g;
  }
  out.resize(size_t(at - out.data()));
  if (!candidates.empty() && !substitutes) [[unlikely]]
    substitutes = this->substitutes({out.data() + first, out.size() - first}, candidates, spaced);
  opentype |= substitutes;
  if (opentype) [[unlikely]]
    return shape_opentype(run, size, text, letter_spacing, word_spacing, out, first, pen, substitutes);
  return pen;
}

float TextContext::kerning_between(const PositionedGlyph& left, const PositionedGlyph& right, float size) {
  if (left.face != right.face || left.glyph == 0xFFFF || right.glyph == 0xFFFF) return 0;
  FontFace& f = face(left.face);
  if (!f.kerning) return 0;
  return engine_size(size) / float(f.face->units_per_em) * kern(f, left.glyph, right.glyph);
}

float TextContext::measure(FaceId f, float size, std::string_view text) {
  ScratchUse use;
  auto& scratch = scratch_glyphs();
  scratch.clear();
  return shape(f, size, text, 0, 0, scratch);
}

float TextContext::measure_ui_text(FaceId f, std::string_view text, float size) { return measure(f, size, text); }

std::pair<float, float> TextContext::ascent_descent(FaceId id, float size) {
  FontFace& f = face(id);
  return {std::floor(f.ascent * size + 0.5f), std::floor(f.descent * size + 0.5f)};
}

float TextContext::line_height(const FontStyle& style, FaceId id) {
  if (style.line_height_kind == 2) return std::floor(style.line_height * std::round(style.size * 64)) / 64;
  if (style.line_height_kind == 1) return std::round(style.line_height * 64) / 64;
  FontFace& f = face(id);
  float s = style.size;
  return std::floor(f.ascent * s + 0.5f) + std::floor(f.descent * s + 0.5f) + std::floor(f.line_gap * s + 0.5f);
}

namespace {

uint32_t float_bits(float v) { return std::bit_cast<uint32_t>(v); }

}  // namespace

void TextContext::shape_piece(FaceId face, float size, float letter_spacing, float word_spacing,
                              std::string_view piece, TextPiece& out) {
  const PieceTable::Key key{face, float_bits(size), float_bits(letter_spacing), float_bits(word_spacing), piece};
  bool kept = keeps_piece(piece);
  shape_keyed(key, kept, kept ? PieceTable::hash(key) : 0, out);
}

void TextContext::shape_pieces(FaceId face, float size, float letter_spacing, float word_spacing,
                               std::span<const std::string_view> pieces, std::span<TextPiece> out) {
  PieceTable::Key key{face, float_bits(size), float_bits(letter_spacing), float_bits(word_spacing), {}};
  piece_hashes_.resize(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    key.text = pieces[i];
    piece_hashes_[i] = keeps_piece(pieces[i]) ? PieceTable::hash(key) : 0;
  }
  // The slot of a piece is asked for this many pieces ahead, and the entry
  // it names one piece ahead, when the slot has had time to come in.
  constexpr size_t kAhead = 4;
  for (size_t i = 0; i < std::min(kAhead, pieces.size()); ++i) shaped_pieces_.prefetch_slot(piece_hashes_[i]);
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i + kAhead < pieces.size()) shaped_pieces_.prefetch_slot(piece_hashes_[i + kAhead]);
    if (i + 1 < pieces.size()) shaped_pieces_.prefetch_entry(piece_hashes_[i + 1]);
    key.text = pieces[i];
    shape_keyed(key, keeps_piece(pieces[i]), piece_hashes_[i], out[i]);
  }
}

void TextContext::shape_keyed(const PieceTable::Key& key, bool kept, uint64_t hash, TextPiece& out) {
  if (kept) {
    if (const PieceTable::Value* found = shaped_pieces_.find(key, hash)) {
      out.shared_glyphs = found->glyphs;
      out.width = found->width;
      out.trailing_space_width = found->trailing_space_width;
      return;
    }
  }
  const FaceId face = key.face;
  const float size = std::bit_cast<float>(key.size);
  const float letter_spacing = std::bit_cast<float>(key.letter_spacing);
  const float word_spacing = std::bit_cast<float>(key.word_spacing);
  const std::string_view piece = key.text;
  // A full table starts afresh, and the glyphs shaped now go into the room
  // of the new filling.
  if (kept && shaped_pieces_.size() >= limits.shaped_pieces) shaped_pieces_.clear();
  // One glyph per code point: the vector is allocated once, at the size of
  // an ASCII piece (and no smaller than any other's).
  std::vector<PositionedGlyph> glyphs;
  glyphs.reserve(piece.size());
  out.width = shape(face, size, piece, letter_spacing, word_spacing, glyphs);
  if (kept) {
    out.shared_glyphs = shaped_pieces_.keep(std::move(glyphs));
  } else {
    out.shared_glyphs = std::make_shared<const std::vector<PositionedGlyph>>(std::move(glyphs));
  }
  out.trailing_space_width = 0;
  size_t n = 0;
  while (n < piece.size() && piece[piece.size() - 1 - n] == ' ') ++n;
  if (n > 0) {
    // A space alone measures its advance: it is never invisible, never
    // falls back and has nothing to kern with. A face whose OpenType pass
    // may give spaces other glyphs measures them as shaped.
    FontFace& f = this->face(face);
    const auto& shaped = *out.shared_glyphs;
    if ((f.language != 0 || f.small_caps != 0 || f.feature_settings) && shaped.size() >= n) {
      out.trailing_space_width = out.width - shaped[shaped.size() - n].x;
    } else {
      float s = (f.chain ? f.chain->space : f.glyph(' ').second) * engine_size(size);
      out.trailing_space_width = (s + letter_spacing + word_spacing) * float(n);
    }
  }
  if (!kept) return;
  shaped_pieces_.insert(key, hash, PieceTable::Value{out.shared_glyphs, out.width, out.trailing_space_width});
}

void measure_text_piece(TextContext& cx, FaceId face, float size, const FontStyle& style, std::string_view piece,
                        std::vector<TextPiece>& out) {
  TextPiece& p = out.emplace_back();
  cx.shape_piece(face, size, style.letter_spacing, style.word_spacing, piece, p);
  p.trailing_spaces_hang = style.white_space == 1 ? 0 : 1;
  p.text = piece;
}

void measure_text_pieces(TextContext& cx, FaceId face, float size, const FontStyle& style,
                         std::span<const std::string_view> pieces, std::vector<TextPiece>& out) {
  size_t at = out.size();
  out.resize(at + pieces.size());
  std::span<TextPiece> added(out.data() + at, pieces.size());
  cx.shape_pieces(face, size, style.letter_spacing, style.word_spacing, pieces, added);
  uint8_t hang = style.white_space == 1 ? 0 : 1;
  for (size_t i = 0; i < pieces.size(); ++i) {
    added[i].trailing_spaces_hang = hang;
    added[i].text = pieces[i];
  }
}

}  // namespace text
