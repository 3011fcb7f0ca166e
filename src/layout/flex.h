// Flex layout: items sized, broken into lines, flexed, stretched and placed
// along the main and cross axes of a flex container.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>

namespace layout {

struct LayoutBox;
struct LayoutContext;

struct FlexItem {
  bool measured = false;    // laid out during sizing (column direction)
  float measured_main = 0;  // the height that layout found
  size_t index = 0;         // position in the container's children
  std::array<float, 4> margins{};  // top, right, bottom, left; auto is 0
  float base = 0, min = 0, max = 0, target = 0;
  float edges = 0;  // main-axis padding and border, inside `base`
  // `min` holds the item's width in place of its automatic minimum, which
  // is measured only when the item would shrink below that width.
  bool min_owed = false;
  float grow = 0, shrink = 1;
  float cross = 0;
  bool auto_start = false, auto_end = false;
  bool frozen = false;
};

struct FlexLine {
  size_t start = 0, end = 0;  // [start, end) in the sorted items
};

namespace flex {
// Sum of the items' clamped base sizes plus their two main-axis margins.
float outer_hypothetical_sum(std::span<const FlexItem> items, bool row);
}  // namespace flex

// Lays out the flex container's children inside its content box at (x, y)
// of the given width and, when definite, content height; returns the
// content height. `cb_height` is the container's own containing-block height.
float layout_flex(LayoutBox& box, LayoutContext& ctx, float x, float y, float width, std::optional<float> height,
                  std::optional<float> cb_height);

}  // namespace layout
