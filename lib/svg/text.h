// SVG text: gathering characters from text, tspan and textPath elements,
// position lists, shaping through the embedder's text provider, the pen walk
// with chunks, textLength and text-anchor, glyph placement with baselines and
// rotation, and text along a path. The document is read through TextTree, a
// small view the renderer implements over its own nodes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "svg/geom.h"
#include "svg/path.h"
#include "svg/xml.h"

namespace svg {

// What the layout asks of a font: the family list as written, the size in
// px, the weight and the font style code (0 normal, else italic).
struct FontRequest {
  std::string family;
  float size = 0;
  uint16_t weight = 400;
  uint8_t style = 0;
};

// One outline (em units, y down) and advance (px) per character of the text
// asked for, and the font's metrics in px (descent positive below).
struct ShapedText {
  struct Glyph {
    std::shared_ptr<const Path> outline;
    float advance = 0;
    // The embedder's own face and glyph numbers, for targets that keep text
    // rather than outlines; glyph kNoGlyph when there is none.
    uint32_t face = 0, glyph = 0xFFFFFFFF;
  };
  std::vector<Glyph> glyphs;
  float ascent = 0, descent = 0, x_height = 0;
};

// Implemented by the embedder over its fonts.
class TextProvider {
 public:
  virtual ~TextProvider() = default;
  virtual ShapedText text_path(std::string_view text, const FontRequest& request) = 0;
};

namespace text {

inline constexpr uint64_t kTextBudget = 20000;  // characters per render
inline constexpr uint32_t kMaxTextDepth = 32;
inline constexpr size_t kMaxListValues = 4096;

// The computed text values of one element.
struct ElementText {
  std::string_view family = "serif";
  float font_size = 16, letter_spacing = 0, word_spacing = 0;
  uint16_t weight = 400;
  uint8_t font_style = 0;
  bool preserve_spaces = false;
  uint8_t anchor = 0;             // 0 start, 1 middle, 2 end
  uint8_t dominant_baseline = 0;  // codes 0 to 6, see the glyph placement
  uint8_t alignment_baseline = 255;  // 255 unset
  enum Shift : uint8_t { NoShift = 0, Length = 1, Factor = 2, Sub = 3, Super = 4 };
  Shift baseline_shift = NoShift;
  float shift_value = 0;
};

// The renderer's document as text layout reads it.
class TextTree {
 public:
  enum Kind : uint8_t { Text, Tspan, TextPath, Group /* g and a */, Shape, CharData, Other };
  virtual ~TextTree() = default;
  virtual Kind kind(NodeId node) const = 0;
  virtual std::span<const NodeId> children(NodeId node) const = 0;
  virtual std::string_view chars(NodeId node) const = 0;  // of character data
  virtual bool display_none(NodeId node) const = 0;
  virtual const std::string* attribute(NodeId node, std::string_view name) const = 0;
  virtual ElementText text_values(NodeId node) const = 0;
  // The width and height percentages of the element's lengths refer to.
  virtual std::pair<float, float> viewport(NodeId node) const = 0;
  virtual std::optional<NodeId> lookup(std::string_view id) const = 0;
  virtual const Path* shape_path(NodeId node) const = 0;  // null without one
  virtual Transform transform(NodeId node) const = 0;
};

struct TextChar {
  bool on_path = false;
  NodeId path_element = 0;
  std::optional<float> x, y;
  uint32_t chain = 0;
  char32_t ch = 0;
  float dx = 0, dy = 0, rotate = 0;
};

struct TextSpan {
  NodeId element = 0;
  uint32_t start = 0, end = 0;
};

// The elements below the text element down to the one holding characters.
struct ElementChain {
  std::vector<NodeId> elements;  // outermost first, the text element excluded
  NodeId holder = 0;
};

struct Collector {
  const TextTree& tree;
  std::vector<TextChar> chars;
  std::vector<TextSpan> spans;
  std::vector<ElementChain> chains;
  uint64_t limit = kTextBudget;
  bool last_was_space = true;
};

// Gathers the characters below `element` with white space collapsed (or
// kept where spaces are preserved), opening a span per entered element.
void collect_text(Collector& c, NodeId element, std::vector<NodeId>& stack, bool on_path,
                  NodeId path, uint32_t depth);

// A length with em, ex and rem units besides the general ones; absent when
// unreadable or not finite.
std::optional<float> parse_text_length(std::string_view text, float percent_base, float font_size);
// Lengths separated by white space or commas, up to the first bad one.
std::vector<float> parse_length_list(std::string_view text, float percent_base, float font_size);

// One character's glyph as placed: `matrix` [a b c d e f] maps the glyph's
// em square (y down) into user space, (u, v) -> (a u + c v + e, b u + d v + f).
struct PlacedGlyph {
  char32_t ch = 0;
  uint32_t face = 0, glyph = 0xFFFFFFFF;  // as the provider gave them
  std::array<float, 6> matrix{};
};

// The cell one character takes on its line, in user space: its advance
// along the baseline by its font's ascent and descent; `origin` is the
// corner at the start of the advance and the top of the ascent.
struct GlyphCell {
  Point origin, across, down;
};

struct TextRun {
  std::vector<NodeId> chain;  // as in ElementChain::elements
  Path path;                  // the placed outlines, in user space
  std::vector<PlacedGlyph> glyphs;  // of the characters with an outline or a glyph number
  std::vector<GlyphCell> cells;     // of the same characters
};

struct TextLayout {
  std::vector<TextRun> runs;
  std::optional<Box> bounds;
};

// A flattened path with the distance along it at each point.
struct PathLine {
  std::vector<Point> points;
  std::vector<float> lengths;
};

// The lines of the shapes textPath elements name, by shape: every textPath
// naming one shares its line, so that many of them cost one flattening.
using PathLineCache = std::unordered_map<NodeId, std::shared_ptr<const PathLine>>;

// Lays out text element `text`. `budget` is what is left of the render's
// character budget and shrinks by the characters laid out; `shapes` holds
// the render's lines of shapes text runs along.
std::shared_ptr<const TextLayout> build_layout(const TextTree& tree, NodeId text, TextProvider& provider,
                                               uint64_t& budget, PathLineCache* shapes = nullptr);

// --- the pieces the layout is made of, exposed for their tests ---

struct ShapedChar {
  std::shared_ptr<const Path> outline;
  float advance = 0, font_size = 0, ascent = 0, descent = 0, x_height = 0;
  uint32_t face = 0, glyph = 0xFFFFFFFF;
};

// The flattened path of one textPath element.
struct TextPathInfo {
  std::shared_ptr<const PathLine> line;  // never null
  NodeId element = 0;
  float start_offset = 0;
  float total() const { return line->lengths.empty() ? 0 : line->lengths.back(); }
};

// The line of a shape named by href comes from `shapes` when given, and is
// kept there.
TextPathInfo resolve_text_path(const TextTree& tree, NodeId element, PathLineCache* shapes = nullptr);

struct GlyphFrame {
  Point origin, x_axis{1, 0}, y_axis{0, 1};
};

// The frame of a glyph whose pen position is (x, y) along the path, with
// scaled advance `a` and baseline offset `b`; absent when it is dropped.
std::optional<GlyphFrame> path_frame(const TextPathInfo& info, float x, float y, float a, float b);

// The vertical offset of a baseline code for a glyph's metrics.
float baseline_offset(uint8_t code, const ShapedChar& s);

}  // namespace text
}  // namespace svg
