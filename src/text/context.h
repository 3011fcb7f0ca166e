// The text engine of one thread: loaded faces (installed, fallback, web fonts,
// variable instances), face choice for styles, shaping and measuring, and the
// glyph bitmap cache. Layout, painting, the chrome and SVG text reach fonts
// only through a TextContext.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/overwrite_vector.h"
#include "base/rc.h"
#include "base/result.h"
#include "text/piece_table.h"

namespace font {
struct Face;
enum class FaceLanguage : uint8_t;
struct SubstitutionTriggers;
}

namespace text {

using FaceId = uint16_t;

// The document that added a web font. Web fonts are only ever matched for text
// of the same document, and go when it goes (release_web_fonts). 0 is no
// document: the chrome, printed sheet furniture and SVG images see no web font.
using WebFontScope = uint64_t;

using FamilyList = std::shared_ptr<const std::vector<std::string>>;

// OpenType features a style turns on (a value other than 0) or off, by tag
// (first character in the high byte), in the order given: the last of a
// tag holds.
using FeatureSettings = std::vector<std::pair<uint32_t, float>>;

// Inclusive ranges of code points, sorted and not overlapping.
using UnicodeRanges = std::vector<std::pair<uint32_t, uint32_t>>;
bool in_unicode_ranges(const UnicodeRanges& ranges, uint32_t c);

// The computed-style fields the text engine reads: lower-cased family names
// (the identity of the shared list keys the style cache), the generic class
// (0 sans-serif, 1 serif, 2 monospace) and the font and spacing properties.
struct FontStyle {
  FamilyList families;
  uint8_t generic = 1;
  uint16_t weight = 400;
  uint16_t style_kind = 0;  // 0 normal, 1 italic, 2 oblique
  int16_t oblique_angle = 140;  // tenths of a degree
  float stretch = 100;
  float size = 16;
  uint8_t optical_sizing = 1;
  std::shared_ptr<const std::vector<std::pair<uint32_t, float>>> variation_settings;
  uint32_t line_height_kind = 0;  // 1 length (px), 2 number, else normal
  float line_height = 0;
  float letter_spacing = 0;
  float word_spacing = 0;
  uint8_t white_space = 0;  // 0 normal, 1 pre, 2 nowrap, 3 pre-wrap, 4 pre-line
  bool kerning = true;      // false for font-kerning: none
  // font-variant-ligatures: two bits each for common, discretionary,
  // historical and contextual ligatures (0 normal, 1 on, else off).
  uint8_t ligatures = 0;
  std::shared_ptr<const FeatureSettings> feature_settings;  // font-feature-settings; null for normal
  // The writing system of the content language (font::FaceLanguage): the
  // generic families of some languages have faces of their own.
  uint8_t language = 0;
};

struct PositionedGlyph {
  float x = 0;
  // The glyph's face; kTakenIn for a character a ligature took in (glyph
  // 0xFFFF): the glyph before it that is not taken in draws it.
  FaceId face = 0;
  static constexpr FaceId kTakenIn = 0xFFFF;
  uint16_t glyph = 0;  // 0xFFFF: nothing to draw
  // A mark the font attaches to the glyph before it (its base) is drawn
  // moved from x by dx and up by dy, in 16ths of a pixel (a mark stands
  // within some thousand pixels of its place at any font size). Attached
  // marks never have both 0 (a 16th stands in), so that lines put in
  // right-to-left order find them and keep them where they stand on their
  // base.
  int16_t dx = 0, dy = 0;
  bool attached() const { return dx != 0 || dy != 0; }
  float offset_x() const { return float(dx) / kOffsetUnits; }
  float offset_y() const { return float(dy) / kOffsetUnits; }
  static constexpr float kOffsetUnits = 16;
  // A length in px as dx and dy hold it, saturating.
  static int16_t offset(float px) {
    long v = std::lround(px * kOffsetUnits);
    return int16_t(v < -32767 ? -32767 : v > 32767 ? 32767 : v);
  }
};

struct GlyphBitmap {
  base::OverwriteVector<uint8_t> coverage;  // the rasteriser's mask, moved in
  uint32_t width = 0, height = 0;
  int32_t left = 0, top = 0;
};

struct GlyphKey {
  uint32_t size_q = 0;
  FaceId face = 0;
  uint16_t glyph = 0;
  uint8_t phase = 0;
  bool operator==(const GlyphKey&) const = default;
};

struct FaceChain;
struct OpenTypeTables;
struct OpenTypePlan;

struct FontFace {
  std::shared_ptr<const font::Face> face;
  std::shared_ptr<const std::vector<float>> coords;
  std::unordered_map<uint16_t, float> advances;
  std::array<std::pair<uint16_t, float>, 128> ascii{};
  bool ascii_filled = false;
  float ascent = 0, descent = 0, line_gap = 0;
  std::optional<std::pair<uint16_t, uint16_t>> weight_range;
  bool synthetic_bold = false;
  bool synthetic_italic = false;
  bool kerning = false;
  // Small capitals from the face's own glyphs: 1 sets lower-case letters
  // with its smcp substitutions, 2 capitals with c2sc too.
  uint8_t small_caps = 0;
  // The OpenType language system its text is shaped in (0: the script's
  // default one).
  uint32_t language = 0;
  WebFontScope scope = 0;  // the owning document of a web font or its instances
  // The characters a web face draws (its rule's unicode-range); none: all.
  // Others are missing from it as if its character map lacked them.
  std::shared_ptr<const UnicodeRanges> unicode_ranges;
  // Set on the face of a style whose families draw from several faces.
  std::shared_ptr<const FaceChain> chain;
  // The kerning of glyph pairs as the font's tables gave it, in font units:
  // a direct-mapped cache made on first use, since looking a pair up in the
  // tables costs hundreds of instructions and text repeats few pairs. A
  // slot of pair 0 is empty: the pair of two missing glyphs is never kept.
  // Its 4,096 slots of eight bytes hold the pairs of a long document's
  // text with few of them pushing each other out.
  struct KernSlot {
    uint32_t pair = 0;
    float units = 0;
  };
  static constexpr uint32_t kKernSlotBits = 12;
  std::unique_ptr<std::array<KernSlot, size_t(1) << kKernSlotBits>> kern_cache;
  // The glyphs and advances mapped_glyph found for characters, in a
  // direct-mapped cache made on first use: looking a character up in the
  // character map is a search of its table, and text repeats few letters.
  struct CharSlot {
    uint32_t c = 0;  // 0: empty
    uint16_t glyph = 0;
    float advance = 0;
  };
  static constexpr uint32_t kCharSlotBits = 10;
  std::unique_ptr<std::array<CharSlot, size_t(1) << kCharSlotBits>> char_cache;
  // The ligatures and OpenType features of the styles shaped in the face
  // (FontStyle::ligatures and feature_settings): Latin ligatures (liga,
  // clig) and contextual alternates (calt) are on unless they turn them off,
  // or letter spacing does.
  uint8_t ligatures = 0;
  std::shared_ptr<const FeatureSettings> feature_settings;
  // The lookups of the face's OpenType tables as read, and what it applies
  // to runs of each script, made on first use.
  std::shared_ptr<OpenTypeTables> opentype;
  // What the face's optional substitutions may act on, without and with
  // letter spacing (null: nothing), found on first use: text that holds
  // none of it is shaped without the OpenType pass.
  std::array<const font::SubstitutionTriggers*, 2> triggers{};
  std::array<bool, 2> triggers_found{};

  // (glyph id, advance as a fraction of the em) of a character; glyph 0
  // (with its advance) for one outside the face's unicode-range.
  std::pair<uint16_t, float> glyph(uint32_t c);
  // The same for a character of U+0080 or above, with no range to look at.
  std::pair<uint16_t, float> mapped_glyph(uint32_t c);
};

// The faces a style's text is drawn from, character by character: the web
// faces of its families, each family's in the order of their rules (the
// last rule first), then the installed face of its other names. Each
// character takes the first face whose unicode-range holds it and whose
// character map has it, else a fallback font. The chain's own FontFace is
// a copy of the first member's, whose glyph tables it answers from, with
// the line metrics of the first available face: the first member whose
// range holds U+0020.
struct FaceChain {
  std::vector<FaceId> members;
  FaceId first_available = 0;
  // The id glyphs of the first member carry: the chain's own face when that
  // member is the first available face (so lines see one face), else the
  // member itself.
  FaceId own = 0;
  float space = 0;  // the advance of U+0020, as a fraction of the em
};

// The size faces are measured at for a font size in px: the size to the
// hundredth of a pixel below it, as font caches key sizes (in float, so
// 16.3 px is 16.29 px). Heights the font file states (the x height, the cap
// height) scale with it.
float keyed_size(float size);
// The size a font file is set to for a font size in px: the keyed size to
// the 64th of a pixel below it, as font engines take sizes in 26.6 fixed
// point. Glyphs advance, and are hinted, at it: as in Chromium, text at
// 8.4 px advances as at 8.375 px.
float engine_size(float size);

// The heights of a zone of glyph tops a light auto-hinter aligns (the
// x-height, the cap height), in font units: the top of the flat letter
// (x; H) and that of the round ones that overshoot it (o, e, s; O, C).
struct TopZone {
  int32_t ref = 0, shoot = 0;
};

// The sizes of the font-relative units ex, ch, ic and cap in a face, as
// fractions of the em.
struct FontUnitFractions {
  float ex = 0.5f, ch = 0.5f, ic = 1, cap = 0.7f;
  // The OS/2 average character width (0: the font gives none) and the
  // width of the glyph bounds, which text fields are sized by.
  float avg = 0, bounds = 0;
  // Whether ex and cap were measured on the outlines of "x" and "H" (no
  // OS/2 figure): the glyph is then measured as a light auto-hinter fits
  // it to the pixel grid (see hinted_top), from these zones.
  bool ex_outline = false, cap_outline = false;
  TopZone x_zone, cap_zone;
  uint16_t units_per_em = 1000;

  // The four sizes at a font size, in px.
  std::array<float, 4> at(float size) const;
};

struct WebFontEntry {
  uint16_t min_weight = 0, max_weight = 0;
  uint8_t italic = 0;
  FaceId face = 0;
  std::pair<float, float> stretch{100, 100};  // percent
  uint32_t rule_order = 0;  // the place of the face's rule among its document's
  bool same_descriptors(const WebFontEntry& o) const {
    return min_weight == o.min_weight && max_weight == o.max_weight && italic == o.italic && stretch == o.stretch;
  }
};

struct InstanceRequest {
  uint16_t style_kind = 0;
  int16_t oblique_angle = 0;
  float stretch = 100;
  float optical_size = 0;
  FaceId base_face = 0;
  uint16_t weight = 400;
  std::vector<std::pair<uint32_t, float>> variations;
  bool operator<(const InstanceRequest& o) const;
};

// One measured piece of inline text. Its glyph array is never changed once
// made, so pieces of the same text shaped alike share one. The text is
// viewed in storage the piece's owner keeps (a text item holds the chunk
// its pieces' text lies in).
struct TextPiece {
  std::shared_ptr<const std::vector<PositionedGlyph>> shared_glyphs;
  std::string_view text;
  float width = 0;
  float trailing_space_width = 0;
  uint8_t trailing_spaces_hang = 1;

  std::span<const PositionedGlyph> glyphs() const {
    return shared_glyphs ? std::span<const PositionedGlyph>(*shared_glyphs) : std::span<const PositionedGlyph>();
  }
};

// The SVG renderer's view of text (its provider interface).
struct SvgPathSeg {
  uint32_t tag = 0;  // 0 MoveTo, 1 LineTo, 2 CubicTo, 3 Close
  std::array<std::pair<float, float>, 3> pts{};
};
struct SvgPath {
  std::vector<SvgPathSeg> segs;
  // Tight bounds (min x, min y, max x, max y) with curve extremes; nothing
  // for a path without points.
  std::optional<std::array<float, 4>> bounds() const;
};
struct SvgFontRequest {
  std::string families;
  float size = 0;
  uint16_t weight = 400;
  uint8_t italic = 0;
};
struct SvgShapedGlyph {
  std::shared_ptr<const SvgPath> path;
  float advance = 0;
  FaceId face = 0;
  uint16_t glyph = 0xFFFF;  // 0xFFFF: nothing to draw
};
struct SvgShapedText {
  std::vector<SvgShapedGlyph> glyphs;
  float ascent = 0, descent = 0, x_height = 0;
};

class TextContext {
 public:
  static base::Result<std::unique_ptr<TextContext>> create();
  ~TextContext();

  std::optional<FaceId> load_system_face(const std::filesystem::path& path, uint32_t face_index, bool bold,
                                         bool italic);
  // The installed face of the first family name that is not a generic
  // keyword, of the width class nearest `stretch` (percent) the family has;
  // `language` (font::FaceLanguage) chooses the generic families' faces.
  FaceId system_face_for_families(const std::vector<std::string>& families, uint8_t generic, bool bold, bool italic,
                                  float stretch = 100, uint8_t language = 0);
  FaceId ui_face(uint8_t generic, bool bold);

  // A face of `family` for the weight range (0, 0: the font's own), style,
  // width range (percent) and characters (none: all) its rule gives.
  bool add_web_font(WebFontScope scope, const std::string& family, std::vector<uint8_t> bytes, uint16_t min_weight,
                    uint16_t max_weight, uint8_t italic, std::pair<float, float> stretch = {100, 100},
                    UnicodeRanges unicode_ranges = {}, uint32_t rule_order = 0);
  // The face of the first family with web faces that best matches the
  // width, then the style, then the weight.
  std::optional<FaceId> pick_web_font(WebFontScope scope, const std::vector<std::string>& families, uint16_t weight,
                                      uint8_t italic, float stretch = 100);
  // Forgets a document's web fonts and their instances, freeing their faces
  // and the cache entries that refer to them; their ids may be reused.
  void release_web_fonts(WebFontScope scope);

  FaceId face_instance(FaceId base, uint16_t style_kind, int16_t oblique_angle, float stretch, bool optical_sizing,
                       float font_size, uint16_t weight, const std::vector<std::pair<uint32_t, float>>& variations);
  // The face a style's text is shaped in: with web faces among its
  // families, a chain face (FaceChain) that draws each character from the
  // face that holds it.
  FaceId face_for_style(const FontStyle& style, WebFontScope scope = 0);
  // The face drawing from `members` in turn (FaceChain), made once per list.
  FaceId chain_face(const std::vector<FaceId>& members);
  // A copy of a face (not a chain) that sets small capitals with the face's
  // own glyphs (FontFace::small_caps `kind`), made once per face and kind;
  // nothing when the face has no such substitutions for Latin text.
  std::optional<FaceId> small_caps_face(FaceId base, uint8_t kind);
  // A copy of a face (not a chain) whose text is shaped in the language
  // system tagged `language` (FontFace::language), made once per face and
  // tag; nothing when the face's GSUB table has no such system.
  std::optional<FaceId> language_face(FaceId base, uint32_t language);
  // A copy of a face (a chain face: the chain of its members' copies) that
  // shapes with the ligatures and features of FontStyle::ligatures and
  // feature_settings, made once per face and choice; the face itself for
  // the defaults.
  FaceId feature_face(FaceId base, uint8_t ligatures, const std::shared_ptr<const FeatureSettings>& settings);

  float shape(FaceId face, float size, std::string_view text, float letter_spacing, float word_spacing,
              std::vector<PositionedGlyph>& out);
  // Shapes one piece of inline text with spacing into `out` (its glyphs,
  // width and the width of its trailing spaces). Short pieces come from the
  // cache of those shaped before with the same face, size, spacing and text
  // when they are there: documents repeat their words.
  void shape_piece(FaceId face, float size, float letter_spacing, float word_spacing, std::string_view piece,
                   TextPiece& out);
  // Shapes pieces as shape_piece does, each into the TextPiece at the same
  // place of `out`. The cache lookups of the pieces ahead are started while
  // one is shaped: a paragraph's words are looked up in a table too large to
  // stay in cache, and each lookup would otherwise wait on memory twice.
  void shape_pieces(FaceId face, float size, float letter_spacing, float word_spacing,
                    std::span<const std::string_view> pieces, std::span<TextPiece> out);
  size_t shaped_piece_entries() const { return shaped_pieces_.size(); }
  float measure(FaceId face, float size, std::string_view text);
  float measure_ui_text(FaceId face, std::string_view text, float size);
  std::pair<float, float> ascent_descent(FaceId face, float size);
  float line_height(const FontStyle& style, FaceId face);
  // The face's x-height (the OS/2 figure, else the top of "x"), advances of
  // "0" and U+6C34, cap height, average character width and bounds width,
  // measured once per face. A missing "0" gives half an em, a missing
  // U+6C34 an em.
  const FontUnitFractions& font_unit_fractions(FaceId face);

  base::Rc<GlyphBitmap> rasterize_glyph(FaceId face, uint16_t glyph, float size, float x);

  // The face an SVG text element's font request picks.
  FaceId svg_face(const SvgFontRequest& request);
  SvgShapedText text_path(std::string_view text, const SvgFontRequest& request);

  FontFace& face(FaceId id);
  // The kerning shaping would put between two glyphs of one run at `size`
  // (px): none between glyphs of different faces or of a face that does
  // not kern.
  float kerning_between(const PositionedGlyph& left, const PositionedGlyph& right, float size);
  size_t face_count() const { return faces_.size(); }
  size_t glyph_cache_entries() const { return glyph_cache_.size(); }
  size_t glyph_cache_bytes() const { return glyph_cache_bytes_; }
  FaceId default_face() const { return 0; }

  struct Limits {
    size_t glyph_cache_entries = 30000;
    size_t glyph_cache_bytes = size_t(64) << 20;
    size_t style_faces = 4096;
    size_t family_faces = 2048;
    size_t fallback_chars = 20000;
    size_t glyph_paths = 20000;
    size_t instance_requests = 4096;
    size_t web_faces_per_document = 1500;
    // The font bytes the web faces of one scope hold together (all pages'
    // faces under scope 0): a 500-byte WOFF2 file may expand to 128 MiB.
    size_t web_font_bytes_per_document = size_t(512) << 20;
    size_t instance_face_gate = 2000;
    size_t shaped_pieces = 8192;       // 0: no piece is kept
    size_t shaped_piece_bytes = 32;    // longer pieces are shaped each time
  };
  Limits limits;

 private:
  TextContext();
  friend std::shared_ptr<const SvgPath> outline_to_svg_path(TextContext& cx, FaceId face, uint16_t glyph);
  struct GlyphKeyHash {
    size_t operator()(const GlyphKey& k) const;
  };
  struct FileKey {
    std::string path;
    uint32_t face_index;
    bool bold, italic;
    auto operator<=>(const FileKey&) const = default;
  };
  struct StyleKey {
    const void* families;
    uint16_t weight;
    uint8_t generic;
    bool italic;
    WebFontScope scope;
    float stretch;
    uint8_t language;
    auto operator<=>(const StyleKey&) const = default;
  };
  struct StyleFaces {
    FaceId face;  // the chosen face, or the chain face of a fixed chain
    FamilyList families;
    // The chain's members before their instances are taken; none for a
    // style drawn from an installed face alone.
    std::shared_ptr<const std::vector<FaceId>> chain;
    bool fixed = true;  // no member varies, so `face` is the answer
  };
  struct ChainGlyph {
    FaceId face = 0xFFFF;  // 0xFFFF: none
    uint16_t glyph = 0;
    float advance = 0;
    bool member = false;  // of a chain member, not a fallback font
  };
  struct FamilyKey {
    std::string names;  // the family list, each name ended by a newline
    uint8_t generic;
    bool bold, italic;
    uint8_t width;
    uint8_t language;
    auto operator<=>(const FamilyKey&) const = default;
  };

  std::optional<FaceId> append_face(base::Rc<FontFace> f);
  // The font bytes held by the web faces of `scope`.
  uint64_t web_font_bytes(WebFontScope scope) const;
  FaceId fallback_for(uint32_t c, uint16_t& glyph, float& advance);
  // A character the first member of a chain lacks: the later members, then
  // (but for spaces) the fallback fonts.
  ChainGlyph chain_glyph(const FaceChain& chain, char32_t c);
  // The glyph substitutions and mark attachment of the faces' OpenType
  // tables applied to glyphs `first` on of `out`, one for each character of
  // `text`, laid out again when they changed anything; the run's advance.
  float shape_opentype(FaceId run, float size, std::string_view text, float letter_spacing, float word_spacing,
                       std::vector<PositionedGlyph>& out, size_t first, float advance, bool substitutes);
  // The lookups face `f` applies to runs of `script`, with letter spacing
  // or without.
  const OpenTypePlan& opentype_plan(FontFace& f, uint32_t script, bool spaced);
  OpenTypeTables& opentype_tables(FontFace& f);
  // Finds f.triggers[spaced].
  void find_triggers(FontFace& f, bool spaced);
  // Whether the optional substitutions of the glyphs' faces act on the
  // glyphs shaped: at any of them, at those `at` names, or at glyph `i`.
  bool substitutes(std::span<const PositionedGlyph> glyphs, bool spaced);
  bool substitutes(std::span<const PositionedGlyph> glyphs, std::span<const uint32_t> at, bool spaced);
  bool acts_at(std::span<const PositionedGlyph> glyphs, size_t i, bool spaced);
  bool may_substitute(FaceId face, uint16_t glyph, bool spaced);
  template <bool kRanged>
  float shape_run(FaceId run, FontFace& rf, float size, std::string_view text, float letter_spacing,
                  float word_spacing, std::vector<PositionedGlyph>& out);
  const WebFontEntry* best_web_entry(const std::vector<WebFontEntry>& entries, uint16_t weight, uint8_t italic,
                                     float stretch) const;
  // The web faces of the families in chain order into `out`, and the names
  // without web faces into `others`.
  void web_faces(WebFontScope scope, const std::vector<std::string>& families, uint16_t weight, uint8_t italic,
                 float stretch, std::vector<FaceId>& out, std::vector<std::string>& others) const;
  StyleFaces match_style(const FontStyle& style, WebFontScope scope);
  FaceId style_instance(FaceId base, const FontStyle& style);
  // A copy of a face (not a chain) that puts no kerning between its
  // glyphs, made once per face; the face itself when it kerns not at all.
  FaceId unkerned_face(FaceId base);
  float kern(FontFace& f, uint16_t left, uint16_t right);
  float kern_from_tables(const FontFace& f, uint16_t left, uint16_t right);
  // shape_piece with the key worked out: `hash` is the key's when the piece
  // is one the cache keeps (`kept`).
  void shape_keyed(const PieceTable::Key& key, bool kept, uint64_t hash, TextPiece& out);
  bool keeps_piece(std::string_view piece) const {
    return limits.shaped_pieces > 0 && piece.size() <= limits.shaped_piece_bytes;
  }

  std::vector<base::Rc<FontFace>> faces_;
  std::vector<FaceId> free_ids_;
  std::optional<std::vector<FaceId>> fallback_faces_;
  std::map<FileKey, FaceId> faces_by_file_;
  std::map<StyleKey, StyleFaces> style_faces_;
  std::map<std::vector<FaceId>, FaceId> chains_;
  std::unordered_map<FaceId, FaceId> unkerned_;  // face -> its copy without kerning
  std::map<std::pair<FaceId, uint8_t>, std::optional<FaceId>> small_caps_faces_;
  std::map<std::pair<FaceId, uint32_t>, std::optional<FaceId>> language_faces_;
  struct FeatureKey {
    FaceId base;
    uint8_t ligatures;
    std::vector<std::pair<uint32_t, bool>> settings;
    auto operator<=>(const FeatureKey&) const = default;
  };
  std::map<FeatureKey, FaceId> feature_faces_;
  // A copy of a face with the tables and metrics it was loaded with (caches
  // and OpenType variants start afresh); none past the gate on faces.
  std::optional<FaceId> copy_face(const FontFace& base, uint8_t small_caps, uint32_t language);
  std::vector<FaceId> chain_scratch_;
  // The glyphs of the run being shaped that a substitution may start at.
  std::vector<uint32_t> substitution_candidates_;
  std::unordered_map<GlyphKey, base::Rc<GlyphBitmap>, GlyphKeyHash> glyph_cache_;
  PieceTable shaped_pieces_;
  std::vector<uint64_t> piece_hashes_;  // shape_pieces' room for the keys' hashes
  size_t glyph_cache_bytes_ = 0;
  std::unordered_map<uint32_t, std::pair<bool, FaceId>> fallback_chars_;
  std::map<std::pair<WebFontScope, std::string>, std::vector<WebFontEntry>> web_fonts_;
  std::map<FamilyKey, std::optional<FaceId>> family_faces_;
  std::map<std::pair<FaceId, uint16_t>, std::shared_ptr<const SvgPath>> glyph_paths_;
  std::unordered_map<FaceId, float> x_heights_;
  std::unordered_map<FaceId, FontUnitFractions> unit_fractions_;
  std::map<InstanceRequest, FaceId> instance_requests_;
  std::map<std::pair<FaceId, std::vector<float>>, FaceId> instances_;
  bool faces_in_use_ = false;
  bool glyph_cache_in_use_ = false;
};

// The calling thread's own context, made on first use (worker threads that
// render SVG images); null when it could not be made.
TextContext* thread_context();
// Whether the calling thread's context was made (or tried).
bool thread_context_made();

// The calling thread's shaping scratch array.
std::vector<PositionedGlyph>& scratch_glyphs();

// Shapes one piece of inline text with the style's spacing and appends it.
void measure_text_piece(TextContext& cx, FaceId face, float size, const FontStyle& style, std::string_view piece,
                        std::vector<TextPiece>& out);
// Shapes pieces of inline text with the style's spacing and appends them in order.
void measure_text_pieces(TextContext& cx, FaceId face, float size, const FontStyle& style,
                         std::span<const std::string_view> pieces, std::vector<TextPiece>& out);

// A glyph's outline as an em-unit path, y down, cached per (face, glyph).
std::shared_ptr<const SvgPath> outline_to_svg_path(TextContext& cx, FaceId face, uint16_t glyph);

}  // namespace text
