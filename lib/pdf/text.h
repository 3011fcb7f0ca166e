// Text runs of rendered pages and the ligature expansion of extracted text.
#pragma once

#include <string>
#include <string_view>

namespace pdf {

// One shown string in device space (origin top-left, y downwards).
struct TextRun {
  std::string text;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // bounding box
  float origin_x = 0;                   // pen position where the run starts
  float baseline = 0;
  float font_size = 0;  // effective size in device units
  float dir_x = 1, dir_y = 0;  // direction of the text's x axis
};

namespace text {

// Appends `run` to `out` with the ligatures ff, fi, fl, ffi, ffl and st
// (U+FB00 to U+FB06) replaced by their letters.
void expand_ligature(std::string& out, std::string_view run);

}  // namespace text
}  // namespace pdf
