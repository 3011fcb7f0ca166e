// OpenType layout: the lookups a script's features name in GSUB and GPOS,
// glyph substitution over a run's glyphs, and mark attachment (GPOS mark to
// base, mark to ligature and mark to mark).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "font/face.h"

namespace font {

// A glyph of a run being laid out.
struct OtGlyph {
  uint16_t glyph = 0;
  uint32_t cluster = 0;  // the character it stands for; a ligature's first component
  uint32_t mask = 0;     // the masked features that apply to it (FeatureRequest::mask)
  uint8_t glyph_class = 0;  // 1 base, 2 ligature, 3 mark, 4 component; 0 unknown
  // A ligature made here: its id (non-zero) and component count; a mark
  // that stood among a ligature's components: that ligature's id and the
  // component (from 1) it follows.
  uint8_t lig_id = 0, lig_components = 0, lig_component = 0;
  // Mark attachment: the glyph this one hangs on (-1: none) and where its
  // origin lies from that glyph's origin, in font units, y up.
  int32_t attached_to = -1;
  int32_t dx = 0, dy = 0;
};

// A feature asked for, and the glyphs it applies to: those whose mask
// shares a bit with `mask`.
struct FeatureRequest {
  uint32_t tag = 0;
  uint32_t mask = 0;
};

// A lookup to apply, in lookup order, with the glyphs it applies to.
struct PlannedLookup {
  uint16_t index = 0;
  uint32_t mask = 0;
};

// A lookup as read: its type (extensions resolved per subtable; 0 when
// unreadable), flag, mark filtering set and subtables (offsets into the table).
struct Lookup {
  uint16_t type = 0, flag = 0, filter_set = 0;
  std::vector<uint64_t> subtables;
  // The glyphs a subtable may apply at (in GSUB those of its first input
  // coverage, in GPOS mark attachment its marks), a bit each; every glyph
  // when `any_start`.
  std::vector<uint64_t> starts;
  bool any_start = true;
  bool may_start(uint16_t g) const {
    return any_start || (size_t(g / 64) < starts.size() && (starts[g / 64] >> (g % 64) & 1));
  }
};

// The lookups of a face's GSUB or GPOS table, each read on first use and
// kept: shaping applies the same few lookups to every run.
class LookupCache {
 public:
  LookupCache(const Face& face, bool gpos);
  const Lookup& get(uint16_t index);
  std::span<const uint8_t> table() const { return table_; }
  bool is_gpos() const { return extension_type_ == 9; }

 private:
  // Sets the starts of a lookup of GSUB or of GPOS mark attachment.
  void find_starts(Lookup& l) const;

  std::span<const uint8_t> table_;
  uint16_t extension_type_ = 7;
  std::vector<Lookup> lookups_;
  std::vector<bool> read_;
};

// The lookups of `features` in any script and language system of a GSUB or
// GPOS table, each once, in lookup index order.
std::vector<PlannedLookup> feature_lookups(std::span<const uint8_t> data, Range table,
                                           std::span<const FeatureRequest> features);

// What a set of GSUB lookups may act on: the glyphs a lookup may apply at
// by themselves, and the first two glyphs of each ligature. Lookups apply
// only where a glyph is covered, so a run that holds no such glyph, and no
// such pair in a row, comes out of them as it went in.
struct SubstitutionTriggers {
  // Per glyph id: kAlone when a lookup may apply at it whatever follows,
  // kFirst when a ligature starts with it, kSecond when one goes on with
  // it; and in the high four bits the flags that make the glyph after it
  // act (kAlone, and kSecond after a kFirst glyph). Shaping tests each
  // glyph's flags against the high bits of the one before: one load, one
  // test and one shift a glyph.
  static constexpr uint8_t kAlone = 1, kFirst = 2, kSecond = 4;
  static constexpr int kNextShift = 4;
  std::vector<uint8_t> flags;
  std::vector<uint32_t> pairs;  // first << 16 | second, sorted
  bool empty() const { return flags.empty(); }
  bool may_start(uint16_t g) const { return g < flags.size() && (flags[g] & (kAlone | kFirst)); }
  // The high bits of a glyph that follows nothing.
  static constexpr uint8_t kStart = kAlone;
  // Whether `g`, followed by `next` (0xFFFF: nothing), may be substituted.
  bool acts_on(uint16_t g, uint16_t next) const;
};
SubstitutionTriggers substitution_triggers(const Face& face, LookupCache& gsub,
                                           std::span<const PlannedLookup> lookups);

// Whether `glyph`, of GDEF class `glyph_class` as OtGlyph holds it, keeps
// apart the glyphs either side of it for `planned` lookups of a GSUB table
// (or the mark attachment lookups of a GPOS table) and for the lookups
// their contextual rules apply: none passes over it, and no GSUB rule
// takes it in at any of its places. Such lookups act on a run cut just
// before each such glyph as on each piece by itself. False when the
// tables take more reading than a bound allows.
bool separates(const Face& face, LookupCache& lookups, std::span<const PlannedLookup> planned, uint16_t glyph,
               uint8_t glyph_class);

// The lookups of `features` in the language system of `script` and
// `language` (0: the default one) of a GSUB or GPOS table, each once, in
// lookup index order. A script the table lacks falls back to 'DFLT',
// 'dflt' and 'latn'. Unreadable structures give no lookups.
std::vector<PlannedLookup> plan_lookups(std::span<const uint8_t> data, Range table, uint32_t script,
                                        uint32_t language, std::span<const FeatureRequest> features);

// Whether a script of the GSUB or GPOS table has a language system tagged
// `language`.
bool has_language_system(std::span<const uint8_t> data, Range table, uint32_t language);

// The GDEF glyph class of `glyph` (0 without a class definition).
uint8_t gdef_glyph_class(const Face& face, uint16_t glyph);

// Applies GSUB lookups of the face to `glyphs`, in order. A substitution
// never makes more glyphs than it replaces: multiple substitutions into
// several glyphs are passed over. Work is bounded by the run's length and
// contextual lookups nest a few levels at most.
void substitute(const Face& face, std::span<const PlannedLookup> lookups, std::vector<OtGlyph>& glyphs);
void substitute(const Face& face, LookupCache& gsub, std::span<const PlannedLookup> lookups,
                std::vector<OtGlyph>& glyphs);

// Applies the mark attachment lookups (types 4, 5, 6 and extensions of
// them) among `lookups` of the face's GPOS table, setting attached_to, dx
// and dy of each mark they place.
void attach_marks(const Face& face, std::span<const PlannedLookup> lookups, std::vector<OtGlyph>& glyphs);
void attach_marks(const Face& face, LookupCache& gpos, std::span<const PlannedLookup> lookups,
                  std::vector<OtGlyph>& glyphs);

}  // namespace font
