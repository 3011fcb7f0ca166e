// One parsed face of a font file (sfnt, collection, WOFF or WOFF2) and the
// operations every consumer of glyphs uses: character mapping, kerning,
// outlines through an OutlineSink, advances, and PDF metrics.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace font {

// A byte range [start, end) of absolute offsets into a face's data.
struct Range {
  uint64_t start = 0;
  uint64_t end = 0;
  bool operator==(const Range&) const = default;
};

// Receives a glyph outline in font units, y up, origin at the glyph origin.
// TrueType contours end with a segment back to their start; CFF contours rely
// on close() to join the last point to the start.
class OutlineSink {
 public:
  virtual ~OutlineSink() = default;
  virtual void move_to(float x, float y) = 0;
  virtual void line_to(float x, float y) = 0;
  virtual void quad_to(float x1, float y1, float x, float y) = 0;
  virtual void curve_to(float x1, float y1, float x2, float y2, float x, float y) = 0;
  virtual void close() = 0;
};

struct CmapSubtable {
  uint64_t start = 0;
  uint64_t end = 0;  // end of the whole cmap table
  uint16_t format = 0;
  bool symbol = false;
};

struct TrueTypeOutlines {
  Range loca;
  Range glyf;
  uint16_t num_glyphs = 0;
  bool long_loca = false;
};

struct KernPairs {
  uint64_t start = 0;
  uint16_t count = 0;
};

struct PdfMetrics {
  int16_t bbox[4] = {0, 0, 0, 0};
  uint16_t units_per_em = 0;
  int16_t ascent = 0;
  int16_t descent = 0;
  int16_t cap_height = 0;
  bool italic = false;
  bool fixed_pitch = false;
  bool serif = false;
};

namespace cff {
struct Table;
}
struct Variations;

// A face's bytes: a vector of their own, or a font file mapped read-only,
// which costs no copy and brings in only the pages that are read (a face's
// outlines are most of its file, and a page draws few of its glyphs).
class FaceBytes {
 public:
  FaceBytes() = default;
  FaceBytes(std::vector<uint8_t> bytes);  // NOLINT: a parsed vector becomes the face's bytes
  // The file at `path` mapped whole; nothing when it cannot be opened, is
  // not a regular file or is empty. Font files are replaced, not rewritten
  // in place, so a mapping keeps reading the file it was made from.
  static std::optional<FaceBytes> map_file(const std::string& path);

  const uint8_t* data() const { return view_.data(); }
  size_t size() const { return view_.size(); }
  bool empty() const { return view_.empty(); }
  const uint8_t* begin() const { return view_.data(); }
  const uint8_t* end() const { return view_.data() + view_.size(); }
  uint8_t operator[](size_t i) const { return view_[i]; }
  operator std::span<const uint8_t>() const { return view_; }  // NOLINT: read as the span it is

 private:
  std::shared_ptr<const void> owner_;
  std::span<const uint8_t> view_;
};

struct Face {
  Face();
  ~Face();
  Face(Face&&) noexcept;
  Face& operator=(Face&&) noexcept;

  FaceBytes data;
  uint16_t units_per_em = 0;
  uint16_t num_glyphs = 0;
  uint16_t number_of_h_metrics = 0;
  Range hmtx;
  int16_t ascender = 0;
  int16_t descender = 0;
  int16_t line_gap = 0;
  uint16_t weight = 400;
  bool bold = false;
  bool italic = false;
  bool metrics_from_win = false;
  // The x-height and cap height the OS/2 table (version 2 on) gives, in font
  // units; 0 when it gives none.
  int16_t x_height = 0;
  int16_t cap_height = 0;
  // The OS/2 table's average character width (0 when it gives none) and
  // the width of the head table's glyph bounds, in font units: text fields
  // are sized by them.
  int16_t avg_char_width = 0;
  int32_t bounds_width = 0;
  std::string family;
  std::optional<Range> cmap_table;
  std::optional<CmapSubtable> cmap_subtable;
  // The outline source: exactly one of these is set.
  std::optional<TrueTypeOutlines> truetype;
  std::unique_ptr<cff::Table> cff;
  std::optional<KernPairs> kern_pairs;
  std::vector<uint64_t> gpos_kern_subtables;
  // The glyph substitution, glyph positioning and glyph definition tables.
  std::optional<Range> gsub, gpos, gdef;
  std::unique_ptr<Variations> variations;

  // Parses face `face_index` of `bytes`; nothing when any check fails.
  static std::optional<Face> parse(std::vector<uint8_t> bytes, uint32_t face_index, bool lenient);
  // The same for bytes held already, such as a mapped file (WOFF and WOFF2
  // are decoded into a vector of their own).
  static std::optional<Face> parse(FaceBytes bytes, uint32_t face_index, bool lenient);
  // A face made directly from a bare CFF font program.
  static std::optional<Face> from_cff(std::vector<uint8_t> bytes);
  // The first table record tagged `tag` of the directory at `directory`.
  static std::optional<Range> find_table(std::span<const uint8_t> data, uint64_t directory, uint32_t tag);

  uint32_t glyph_index_or_symbol(uint32_t code) const;
  uint32_t glyph_in_cmap(uint16_t platform, uint16_t encoding, uint32_t code) const;
  int16_t kerning(uint16_t left, uint16_t right) const;
  // Walks the glyph's outline into `sink`; false when it has none.
  bool outline(uint16_t glyph, std::span<const float> coords, OutlineSink& sink) const;
  float glyph_advance(uint16_t glyph, std::span<const float> coords) const;
  std::optional<uint64_t> face_offset() const;
  PdfMetrics pdf_metrics() const;
  std::optional<std::vector<std::string>> cff_glyph_names() const;
  std::optional<std::vector<std::pair<uint8_t, uint16_t>>> cff_encoding() const;
};

// Character mapping (cmap formats 0, 4, 6 and 12).
std::optional<CmapSubtable> choose_cmap_subtable(std::span<const uint8_t> data, Range cmap);
uint32_t cmap_lookup(std::span<const uint8_t> data, const CmapSubtable& subtable, uint32_t code);

// Pair kerning sources and lookups.
struct PairValue {
  int16_t x_advance = 0;
  std::optional<uint64_t> device;
};
// The pair adjustment subtables of the "kern" feature, in the order they
// apply, each once and at most `max_kern_subtables` of them: a pair missing
// from all of them is looked up in every one, and extension lookups' 32-bit
// offsets let a table list any number.
inline constexpr size_t max_kern_subtables = 256;
std::vector<uint64_t> gpos_kern_subtables(std::span<const uint8_t> data, Range gpos);
std::optional<KernPairs> find_kern_pairs(std::span<const uint8_t> data, Range kern);
std::optional<PairValue> pair_pos_lookup(std::span<const uint8_t> data, uint64_t subtable, uint16_t left,
                                         uint16_t right);
uint16_t class_def_lookup(std::span<const uint8_t> data, uint64_t class_def, uint16_t glyph);
// The coverage index of `glyph` in the Coverage table at `coverage`; nothing
// when it is not covered or the table is unreadable.
std::optional<uint32_t> coverage_index(std::span<const uint8_t> data, uint64_t coverage, uint16_t glyph);

// The family names of a `name` table: (name ID 1, name ID 16).
struct FamilyNames {
  std::optional<std::string> family;
  std::optional<std::string> typographic_family;
};
FamilyNames read_family_names(std::span<const uint8_t> name_table);

}  // namespace font
