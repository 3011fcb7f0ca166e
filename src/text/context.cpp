// The text context: loading installed faces and choosing them by family.
#include "text/context.h"

#include <algorithm>
#include <cmath>

#include "base/fatal.h"
#include "font/bytes.h"
#include "font/face.h"
#include "font/installed.h"
#include "font/var.h"
#include "text/faces.h"

namespace text {

namespace {

bool kerns(const font::Face& f, uint32_t a, uint32_t b) {
  // Any non-zero kerning of the pair counts, however small relative to the em
  // (an integer division here would turn kerning off for fonts with small kerns).
  float k = float(f.kerning(cmap_glyph(f, a, true), cmap_glyph(f, b, true)));
  return k * 100.0f / float(f.units_per_em) != 0.0f;
}

}  // namespace

// Returns 0, the missing glyph, for a face without a usable cmap, an unmapped character or a glyph
// number the face does not have. Symbol fonts map their characters at 0xF000 and up, so with
// `symbol_retry` an unmapped 'A' (0x41) is looked up again at 0xF041.
uint16_t cmap_glyph(const font::Face& f, uint32_t c, bool symbol_retry) {
  if (!f.cmap_subtable) return 0;
  uint32_t g = font::cmap_lookup(f.data, *f.cmap_subtable, c);
  if (g == 0 && symbol_retry && f.cmap_subtable->symbol) g = font::cmap_lookup(f.data, *f.cmap_subtable, 0xF000 + c);
  return g < f.num_glyphs ? uint16_t(g) : 0;
}

// Two common pairs stand in for the whole face: if neither AV nor To is kerned, the face is taken
// as one without kerning.
bool face_kerns_installed(const font::Face& f) { return kerns(f, 'A', 'V') || kerns(f, 'T', 'o'); }
bool face_kerns_web(const font::Face& f) {
  if (kerns(f, 'A', 'V')) return true;
  // A face cut to other letters (a family split by unicode-range has a face
  // for each script) has no A–V pair to tell: any kerning data counts.
  bool has_pair = cmap_glyph(f, 'A', true) != 0 && cmap_glyph(f, 'V', true) != 0;
  return !has_pair && (f.kern_pairs || !f.gpos_kern_subtables.empty());
}

// Metrics are stored as fractions of the em, so they only need multiplying by the font size. The
// descent is made positive whatever its sign in the file: -512 at 2048 units per em gives 0.25. A
// negative line gap counts as 0. The caller sets kerning and the synthetic styles.
base::Rc<FontFace> make_font_face(std::shared_ptr<const font::Face> face) {
  auto ff = base::make_rc<FontFace>();
  float upem = float(face->units_per_em);
  ff->ascent = float(face->ascender) / upem;
  ff->descent = std::fabs(float(face->descender)) / upem;
  ff->line_gap = float(std::max<int16_t>(face->line_gap, 0)) / upem;
  ff->coords = std::make_shared<const std::vector<float>>();
  ff->face = std::move(face);
  return ff;
}

TextContext::TextContext() = default;
TextContext::~TextContext() = default;

// A context is handed out only once a system font has loaded, so it starts with at least one face,
// which takes id 0.
base::Result<std::unique_ptr<TextContext>> TextContext::create() {
  std::unique_ptr<TextContext> cx(new TextContext());
  auto file = font::find_generic(0, false, false);
  if (!file) return base::fail("no usable system font found (looked for Segoe UI / Arial / DejaVu Sans / Liberation Sans)");
  if (!cx->load_system_face(file->path, file->face_index, false, false))
    return base::fail("failed to load the default font");
  return cx;
}

// Ids must come from this context and still be live; an id out of range or a freed slot ends the
// program. The reference is to the object the Rc holds, so it outlasts a growth of faces_.
FontFace& TextContext::face(FaceId id) {
  if (id >= faces_.size() || !faces_[id]) base::fatal("text: face id out of range");
  return *faces_[id];
}

std::optional<FaceId> TextContext::append_face(base::Rc<FontFace> f) {
  if (faces_in_use_) base::fatal("text: faces already in use");
  // Freed ids are reused before the table grows, so a cache that still held a freed id would
  // silently name another face.
  if (!free_ids_.empty()) {
    FaceId id = free_ids_.back();
    free_ids_.pop_back();
    faces_[id] = std::move(f);
    return id;
  }
  // The highest id handed out is 0xFFFE, which leaves 0xFFFF for "no face", as chain_face tests
  // for it.
  if (faces_.size() >= 0xFFFF) return std::nullopt;  // ids are 16 bits
  faces_.push_back(std::move(f));
  return FaceId(faces_.size() - 1);
}

std::optional<FaceId> TextContext::load_system_face(const std::filesystem::path& path, uint32_t face_index, bool bold,
                                                    bool italic) {
  // Bold and italic are part of the key because the same file gives different faces with and
  // without synthetic styles.
  FileKey key{path.lexically_normal().string(), face_index, bold, italic};
  if (auto it = faces_by_file_.find(key); it != faces_by_file_.end()) return it->second;
  auto bytes = font::FaceBytes::map_file(path.string());
  if (!bytes) return std::nullopt;
  auto parsed = font::Face::parse(std::move(*bytes), face_index, false);
  if (!parsed) return std::nullopt;
  auto face = std::make_shared<const font::Face>(std::move(*parsed));
  auto ff = make_font_face(face);
  ff->kerning = face_kerns_installed(*face);
  bool wght = false, slant = false;
  if (face->variations) {
    for (const font::Axis& a : face->variations->axes) {
      // A weight axis that reaches 600 can draw real bold, and an ital or slnt axis a real slant.
      // The synthetic style is then left off, or the text would be emboldened or slanted twice.
      if (a.tag == font::bytes::tag("wght") && a.max >= 600.0f) wght = true;
      if ((a.tag == font::bytes::tag("ital") && a.max >= 1.0f) || a.tag == font::bytes::tag("slnt")) slant = true;
    }
  }
  ff->synthetic_bold = bold && !wght;
  ff->synthetic_italic = italic && !slant;
  auto id = append_face(std::move(ff));
  if (id) faces_by_file_[key] = *id;
  return id;
}

FaceId TextContext::system_face_for_families(const std::vector<std::string>& families, uint8_t generic, bool bold,
                                             bool italic, float stretch, uint8_t language) {
  std::string names;
  // The line break after each name keeps lists apart: {"a","b"} and {"ab"} would otherwise share a
  // key.
  for (const std::string& f : families) names.append(f).push_back('\n');
  const uint8_t width = font::width_class(stretch);
  FamilyKey key{std::move(names), generic, bold, italic, width, language};
  // An entry without a value records a search that found nothing. It answers with the default face
  // and spares another search of the installed fonts.
  if (auto it = family_faces_.find(key); it != family_faces_.end()) return it->second.value_or(default_face());
  std::optional<FaceId> face;
  if (auto file = font::find_family_list(families, generic, bold, italic, width, font::FaceLanguage(language)))
    face = load_system_face(file->path, file->face_index, bold && !file->bold, italic && !file->italic);
  // The cache is emptied as a whole when it passes its bound. The faces themselves stay loaded,
  // and load_system_face finds them again by file.
  if (family_faces_.size() > limits.family_faces) family_faces_.clear();
  family_faces_[key] = face;
  return face.value_or(default_face());
}

FaceId TextContext::ui_face(uint8_t generic, bool bold) {
  return system_face_for_families({"inter"}, generic, bold, false);
}

TextContext::StyleFaces TextContext::match_style(const FontStyle& style, WebFontScope scope) {
  static const std::vector<std::string> kNoFamilies;
  const std::vector<std::string>& families = style.families ? *style.families : kNoFamilies;
  const bool italic = style.style_kind != 0, bold = style.weight >= 600;
  std::vector<FaceId> web;
  std::vector<std::string> others;
  // Splits the families: faces of matching web fonts go to `web`, the remaining names to `others`.
  if (!web_fonts_.empty()) web_faces(scope, families, style.weight, italic ? 1 : 0, style.stretch, web, others);
  if (web.empty())
    return {system_face_for_families(families, style.generic, bold, italic, style.stretch, style.language),
            style.families, nullptr};
  // The web faces' names are theirs alone: the installed face comes from
  // the other names, or the generic class.
  web.push_back(system_face_for_families(others, style.generic, bold, italic, style.stretch, style.language));
  // The members are fixed when none has variation axes, so one chain serves every size and weight.
  // Otherwise web[0] is only a placeholder, and face_for_style chains the instances for each
  // style.
  bool fixed = std::none_of(web.begin(), web.end(), [&](FaceId id) { return bool(face(id).face->variations); });
  FaceId chained = fixed ? chain_face(web) : web[0];
  return {chained, style.families, std::make_shared<const std::vector<FaceId>>(std::move(web)), fixed};
}

FaceId TextContext::style_instance(FaceId base, const FontStyle& style) {
  // A face without axes has nothing to set, so it serves as its own instance.
  if (!face(base).face->variations) return base;
  static const std::vector<std::pair<uint32_t, float>> kNoSettings;
  return face_instance(base, style.style_kind, style.oblique_angle, style.stretch, style.optical_sizing != 0,
                       style.size, style.weight, style.variation_settings ? *style.variation_settings : kNoSettings);
}

// Gives a copy of the face with kerning off, made once per base. The base itself comes back if it
// does not kern, is a chain, or the context is near its bound of faces. That last answer is not
// cached, so a later call can still make the copy.
FaceId TextContext::unkerned_face(FaceId base) {
  if (auto it = unkerned_.find(base); it != unkerned_.end()) return it->second;
  base::Rc<FontFace> bf = faces_[base];
  if (!bf->kerning || bf->chain || faces_.size() - free_ids_.size() >= limits.instance_face_gate) return base;
  auto ff = make_font_face(bf->face);
  ff->coords = bf->coords;
  ff->ascent = bf->ascent, ff->descent = bf->descent, ff->line_gap = bf->line_gap;
  ff->weight_range = bf->weight_range;
  ff->synthetic_bold = bf->synthetic_bold;
  ff->synthetic_italic = bf->synthetic_italic;
  ff->kerning = false;
  ff->scope = bf->scope;
  ff->unicode_ranges = bf->unicode_ranges;
  auto id = append_face(std::move(ff));
  if (!id) return base;
  unkerned_[base] = *id;
  return *id;
}

FaceId TextContext::face_for_style(const FontStyle& style, WebFontScope scope) {
  // The key leaves out size, kerning, features and variation settings, since these are applied
  // after the lookup and must not split the cache. It holds the address of the family list and not
  // its names, so equal lists at different addresses get separate entries.
  StyleKey key{style.families.get(), style.weight, style.generic, style.style_kind != 0, scope, style.stretch,
               style.language};
  auto it = style_faces_.find(key);
  if (it == style_faces_.end()) {
    StyleFaces matched = match_style(style, scope);
    // Clearing has to come before the emplace, so that `it` and the reference taken from it point
    // at a live entry.
    if (style_faces_.size() > limits.style_faces) style_faces_.clear();
    it = style_faces_.emplace(key, std::move(matched)).first;
  }
  const StyleFaces& chosen = it->second;
  const bool features = style.ligatures != 0 || style.feature_settings;
  // Kerning is dropped before features are added: unkerned_face does not carry over ligatures or
  // feature settings, so the reverse order would lose them.
  auto own = [&](FaceId id) {
    if (!style.kerning) id = unkerned_face(id);
    return features ? feature_face(id, style.ligatures, style.feature_settings) : id;
  };
  if (!chosen.chain) return own(style_instance(chosen.face, style));
  // The chain built by match_style already fits: its members have no axes and the style changes
  // neither kerning nor features.
  if (chosen.fixed && style.kerning && !features) return chosen.face;
  // Variable members (or ones that must not kern): the chain of the
  // instances the style asks for.
  std::vector<FaceId>& members = chain_scratch_;
  // The scratch vector saves an allocation per call. chain_face copies the members it keeps, so
  // the next call may overwrite them.
  members.clear();
  for (FaceId id : *chosen.chain) members.push_back(own(style_instance(id, style)));
  return chain_face(members);
}

namespace {

// The slot has three states: empty before the first attempt, a null pointer after a failed one,
// and a context otherwise.
std::optional<std::unique_ptr<TextContext>>& thread_slot() {
  thread_local std::optional<std::unique_ptr<TextContext>> slot;
  return slot;
}

}  // namespace

// Returns null when no context could be made, on this call or an earlier one, so callers have to
// check. The context belongs to the thread and ends with it.
TextContext* thread_context() {
  auto& slot = thread_slot();
  if (!slot) {
    auto made = TextContext::create();
    slot = made ? std::move(*made) : nullptr;  // a failure is kept: no retry
  }
  return slot->get();
}

// Also true after a failed attempt. Asking does not create a context.
bool thread_context_made() { return thread_slot().has_value(); }

// One buffer per thread, which keeps its capacity and its old contents between uses. Callers clear
// it themselves, and nested users on one thread would overwrite each other.
std::vector<PositionedGlyph>& scratch_glyphs() {
  thread_local std::vector<PositionedGlyph> scratch;
  return scratch;
}

}  // namespace text
