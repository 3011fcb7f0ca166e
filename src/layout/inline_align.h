// Vertical alignment of the inline boxes of one line that align by their own content or to what holds them.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace layout {

// How a box on a line aligns with the box it lies in.
enum class LineAlign : uint8_t {
  kShifted,     // its baseline `shift` below the parent's (baseline, sub, super, lengths)
  kMiddle,      // its middle `shift` (half the parent's x-height) above the parent's baseline
  kTextTop,     // its top at the parent's text top, `shift` above the parent's baseline
  kTextBottom,  // its bottom at the parent's text bottom, `shift` below it
  kTop,         // its top at the top of the nearest box aligned to the top or bottom, or of the line
  kBottom,      // its bottom at that bottom
};

// A box on the line: an inline box, an atomic inline, or the line's root
// (the first entry). Every box lies after the one it lies in.
struct LineAlignBox {
  int32_t parent = -1;  // the index of the box it lies in; -1 for the root
  LineAlign how = LineAlign::kShifted;
  // In: the box's own extent about its baseline (an inline box's strut and
  // its text, an atomic box's margin box). Out: with the boxes aligned in it.
  float ascent = 0, descent = 0;
  // In: the figure `how` names. Out: how far its baseline lies below the root's.
  float shift = 0;
};

// Aligns the boxes: each takes in the extent of the boxes that lie in it
// and align with it, moved by their alignment; a box aligned to the top or
// bottom waits for the nearest such box around it (or the root) to have
// its extent, makes it as tall as the box is where it is taller (those
// aligned to the bottom first), and stands at its top or bottom, moved
// too by the boxes between the two. `order` is room for the work.
void align_line_boxes(std::span<LineAlignBox> boxes, std::vector<std::pair<int32_t, int32_t>>& order);

}  // namespace layout
