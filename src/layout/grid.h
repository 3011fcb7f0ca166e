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
// The placement of one axis of `tracks` explicit tracks with its named
// start and end lines made numbers.
css::GridPlacement resolve_grid_lines(css::GridPlacement placement, const css::GridLineName& start,
                                      const css::GridLineName& end, const css::GridLineNames& names, int32_t tracks);
// True when the area lies inside the columns and none of its cells is taken.
bool grid_area_free(GridOccupancy& occupancy, uint32_t columns, uint32_t row, uint32_t column, uint32_t row_span,
                    uint32_t column_span);
// Where placement put an item (children[index] of the container): its
// first column and row, counted from 0, and its spans.
struct GridArea {
  size_t index = 0;
  uint32_t column = 0, column_span = 1, row = 0, row_span = 1;
};
// The areas placement gave the items, and the grid they make: its column
// and row counts, of which the first columns_before and rows_before are
// implicit tracks in front of the explicit grid (for lines before it).
struct GridItemAreas {
  std::vector<GridArea> areas;
  uint32_t columns = 0, rows = 0, columns_before = 0, rows_before = 0;
};
// Places the items, `items[i]` the style of children[order[i]], on the
// container's grid of `columns` explicit columns and `rows` explicit rows
// (or as many as its template areas have): first those whose lines
// fix both axes, then those fixed in the axis the flow moves along, then
// the rest with the auto-placement cursor (from the start each time when
// dense). With `remember_scans`, a dense item of the spans of one placed
// before starts its scan from that one's area (cells are only ever taken,
// so no earlier area is free), which gives the same areas.
GridItemAreas place_grid_items(const css::ComputedStyle& container, std::span<const size_t> order,
                               std::span<const css::ComputedStyle* const> items, uint32_t columns,
                               uint32_t rows, bool remember_scans = true);
// Track sizes of one axis; `contributions` holds the (min-content,
// max-content) contribution of the single-span items of each track.
// Auto tracks share out the free space left at the end when `stretch_auto`.
std::vector<float> grid_track_sizes(std::span<const css::TrackSize> tracks, bool definite, float available, float gap,
                                    std::span<const std::pair<float, float>> contributions,
                                    bool stretch_auto = true);
// (min-content, max-content) of a grid box's content.
std::pair<float, float> grid_intrinsic_widths(LayoutBox& box, LayoutContext& ctx);
// Lays out the grid's items in its content box at (x, y) of the given width
// and, when definite, content height; returns the content height.
float layout_grid(LayoutBox& box, LayoutContext& ctx, float x, float y, float width, std::optional<float> height);

}  // namespace layout
