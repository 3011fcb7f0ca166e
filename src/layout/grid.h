// Grid layout: item placement on column and row lines, track sizing, and
// the alignment of each item in its grid area.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "css/computed_style.h"

namespace layout {

struct LayoutBox;
struct LayoutContext;

// Columns a grid may have; any more from the page are dropped.
inline constexpr uint32_t kMaxGridColumns = 1000;

// One row of taken flags per grid row; rows are added when first asked for.
using GridOccupancy = std::vector<std::vector<bool>>;

// The line (counted from 1) a named reference points at, if any.
std::optional<int32_t> find_grid_line(const css::GridLineNames& names, const css::GridLineName& ref,
                                      std::string_view suffix);
// The placement of one axis with its named start and end lines made numbers.
css::GridPlacement resolve_grid_lines(css::GridPlacement placement, const css::GridLineName& start,
                                      const css::GridLineName& end, const css::GridLineNames& names);
// True when the area lies inside the columns and none of its cells is taken.
bool grid_area_free(GridOccupancy& occupancy, uint32_t columns, uint32_t row, uint32_t column, uint32_t row_span,
                    uint32_t column_span);
// Where placement put an item (children[index] of the container): its
// first column and row, counted from 0, and its spans.
struct GridArea {
  size_t index = 0;
  uint32_t column = 0, column_span = 1, row = 0, row_span = 1;
};
// Places the items, `items[i]` the style of children[order[i]], in
// `columns` columns of the container's grid. With `remember_full`, a
// column-flow item skips the columns a scan for an item of its spans found
// full before (which gives the same areas).
std::vector<GridArea> place_grid_items(const css::ComputedStyle& container, std::span<const size_t> order,
                                       std::span<const css::ComputedStyle* const> items, uint32_t columns,
                                       bool remember_full = true);
// Track sizes of one axis; `contributions` holds the (min-content,
// max-content) contribution of the single-span items of each track.
std::vector<float> grid_track_sizes(std::span<const css::TrackSize> tracks, bool definite, float available, float gap,
                                    std::span<const std::pair<float, float>> contributions);
// (min-content, max-content) of a grid box's content.
std::pair<float, float> grid_intrinsic_widths(LayoutBox& box, LayoutContext& ctx);
// Lays out the grid's items in its content box at (x, y) of the given width
// and, when definite, content height; returns the content height.
float layout_grid(LayoutBox& box, LayoutContext& ctx, float x, float y, float width, std::optional<float> height);

}  // namespace layout
