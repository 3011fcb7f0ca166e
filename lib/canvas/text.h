// Canvas text: the font shorthand, a per-thread face cache over the installed fonts, glyph layout, text paths and metrics.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "canvas/canvas.h"
#include "font/face.h"

namespace canvas {

// Parses a font shorthand into `spec`, replacing all of it; false leaves it as it was.
bool parse_font(FontSpec& spec, std::string_view text);
std::string serialize_font(const FontSpec& spec);
// 0 sans-serif, 1 serif, 2 monospace for the generic names, else nothing.
std::optional<uint8_t> generic_family(std::string_view name);

using FacePtr = std::shared_ptr<const font::Face>;

struct PlacedGlyph {
  FacePtr face;
  double x;  // pen position in CSS pixels from the start of the run
  uint16_t glyph;
};

// One string laid out left to right: a glyph per character, a ligature
// standing for the characters it takes in.
struct TextRun {
  std::vector<PlacedGlyph> glyphs;
  double width = 0;
  double ascent = 0, descent = 0;  // of the first-choice face, descent positive downwards
};

// The faces loaded by one thread, never evicted: files by (path, face index),
// family lists by (families, bold, italic), and the fallback faces. Failures
// are remembered too.
class FontCache {
 public:
  FacePtr load_face(const std::filesystem::path& path, uint32_t face_index);
  FacePtr resolve(const FontSpec& spec);
  const std::vector<FacePtr>& fallback_faces();

 private:
  struct Use;
  bool in_use_ = false;
  std::optional<std::vector<FacePtr>> fallback_;
  std::map<std::pair<std::string, uint32_t>, FacePtr> faces_;
  // Looked up without a copy of the families.
  std::map<std::tuple<std::vector<std::string>, bool, bool>, FacePtr, std::less<>> resolved_;
};

FontCache& font_cache();

// The faces a document added for its text (the FontFace objects of its font
// set), by family name. A family of the font found here is taken from these
// faces, before the installed fonts of the same name; a family found in
// neither is passed over, as in CSS.
class FontSet {
 public:
  void add(uint32_t id, std::string_view family, FacePtr face, uint16_t weight_low, uint16_t weight_high, bool italic);
  void remove(uint32_t id);
  bool empty() const { return families_.empty(); }
  // The face of `family` that CSS font matching picks for the weight and
  // style: style first (italic or normal as asked, else the other), then
  // the weight in range or nearest in the direction CSS prefers. None when
  // the set holds no face of the family.
  FacePtr pick(std::string_view family, uint16_t weight, bool italic) const;
  // Changes with every add and remove, and differs between sets that have
  // had faces: what was laid out with the set may be kept under it.
  uint64_t generation() const { return generation_; }

 private:
  struct Entry {
    uint32_t id;
    FacePtr face;
    uint16_t weight_low, weight_high;
    bool italic;
  };
  std::map<std::string, std::vector<Entry>> families_;  // by family, ASCII lower case
  uint64_t generation_ = 0;
};

// The first face for the font: from `fonts` where a family is there, else
// from the installed fonts.
FacePtr resolve_face(const FontSpec& spec, const FontSet* fonts);

// Nothing when no face can be had for the font.
std::optional<TextRun> layout_text(const FontSpec& spec, std::string_view utf8, const FontSet* fonts = nullptr);
// layout_text's run, kept per thread for the strings drawn lately under
// each of the fonts used lately.
std::shared_ptr<const TextRun> cached_layout(const FontSpec& spec, std::string_view utf8,
                                             const FontSet* fonts = nullptr);

// One glyph's outline added to `path` through the glyph matrix `m` (font
// units to device pixels), closed.
void emit_glyph_outline(const font::Face& face, uint16_t glyph, const Matrix& m, Path& path);

// The glyph outlines as a path: font units scaled by size / unitsPerEm, y
// flipped, x positions and widths scaled by `sx`, slanted when `oblique`, then
// mapped by `text_matrix`.
Path emit_glyph_outlines(const std::vector<PlacedGlyph>& glyphs, double size, const Matrix& text_matrix, double sx,
                         bool oblique);

// A run as fillText and strokeText place it: its glyphs, the text matrix,
// the horizontal scale a maxWidth asks for and whether the face is slanted.
struct PlacedRun {
  std::shared_ptr<const TextRun> run;
  Matrix t;
  double sx = 1;
  bool oblique = false;
};
// Nothing to draw for a non-finite point or maxWidth, or without a face.
std::optional<PlacedRun> place_text(const DrawState& state, std::string_view utf8, double x, double y,
                                    std::optional<double> max_width, const FontSet* fonts = nullptr);

// The device-space path of fillText and strokeText, or nothing to draw.
std::optional<Path> text_path(const DrawState& state, std::string_view utf8, double x, double y,
                              std::optional<double> max_width, const FontSet* fonts = nullptr);

struct TextMetrics {
  double width = 0;
  double actual_left = 0, actual_right = 0, actual_ascent = 0, actual_descent = 0;
  double font_ascent = 0, font_descent = 0;
  double em_ascent = 0, em_descent = 0;
  double hanging = 0, alphabetic = 0, ideographic = 0;
};

// measureText under the state's font, alignment and baseline (all zero without a face).
TextMetrics measure_text(const DrawState& state, std::string_view utf8, const FontSet* fonts = nullptr);

}  // namespace canvas
