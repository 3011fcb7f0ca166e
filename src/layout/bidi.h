// Bidirectional text: the embedding levels ICU's bidi algorithm gives a
// line's characters, and where a line's pieces and the inline boxes around
// them go once the pieces stand in visual order.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace layout::bidi {

// Whether UTF-8 text holds a character that runs right to left (Hebrew,
// Arabic, Syriac, Thaana, NKo and the like) or a control that starts
// right-to-left text (RLM, ALM, RLE, RLO, RLI). Text with none of them
// keeps its order on a left-to-right line; most bytes are answered by one
// compare.
bool has_right_to_left(std::string_view text);

// The control characters an inline box's unicode-bidi and direction stand
// for where the box opens and where it closes (embeddings, isolates,
// overrides), as the bidi algorithm reads them; empty for normal.
std::u16string_view opening_controls(uint8_t unicode_bidi, uint8_t direction);
std::u16string_view closing_controls(uint8_t unicode_bidi);

// The paragraph level taken from text's first strong character outside
// isolates (unicode-bidi: plaintext): 1 for right to left, else 0.
uint8_t first_strong_level(std::u16string_view text);

// The character a right-to-left run shows in place of `c` (a bracket faces
// the other way); `c` itself when it has no mirror.
char32_t mirrored(char32_t c);

// UTF-8 text of one line put in visual order at a paragraph level, for
// text drawn as one string (an outside list marker of a right-to-left
// item: "1." shows as ".1").
std::string visual_text(std::string_view text, uint8_t paragraph);

// The resolved levels of one line's text (UTF-16), after the rule that
// sets the white space ending the line back to the paragraph's level.
class LineLevels {
 public:
  LineLevels();
  ~LineLevels();
  LineLevels(const LineLevels&) = delete;
  LineLevels& operator=(const LineLevels&) = delete;

  // Resolves `text` at paragraph level `paragraph` (0 or 1). False when the
  // algorithm refused the text; every level is the paragraph's then.
  bool resolve(std::u16string_view text, uint8_t paragraph);
  uint8_t at(size_t i) const { return i < levels_.size() ? levels_[i] : paragraph_; }
  size_t size() const { return levels_.size(); }

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
  std::vector<uint8_t> levels_;
  uint8_t paragraph_ = 0;
};

// A piece of a line, in logical order: its width, its level and the
// innermost inline box holding it on the line (an index in the boxes; -1
// for none).
struct Piece {
  float width = 0;
  uint8_t level = 0;
  int32_t box = -1;
};

// An inline box on the line: the box around it (-1 for none), its left and
// right margins and border-plus-padding widths, and whether the line holds
// its left and right edges (where it starts or ends, by its direction).
struct Box {
  int32_t parent = -1;
  float margin_left = 0, edge_left = 0, edge_right = 0, margin_right = 0;
  bool has_left = false, has_right = false;
};

// A stretch of a box over pieces that stand side by side once reordered:
// its border box on the line, and which of the box's edges it shows. A box
// whose pieces reordering parts has several.
struct BoxFragment {
  int32_t box = -1;
  float x = 0, width = 0;
  bool left = false, right = false;
};

// Lays the pieces out left to right from `start` in visual order (the
// order the rule of reversing runs at each level and above gives), with
// the boxes' edges around them: a box's left edge goes on its leftmost
// fragment, its right edge on its rightmost. Writes each piece's x (in
// logical order) and the boxes' fragments; answers where the pieces end.
float place_pieces(std::span<const Piece> pieces, std::span<const Box> boxes, float start, std::vector<float>& x,
                   std::vector<BoxFragment>& fragments);

}  // namespace layout::bidi
