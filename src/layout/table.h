// Tables: the repaired box structure (captions, row groups, rows, cells),
// the grid of cells with their spans, column widths, rows and cell placement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "layout/layout.h"

namespace layout {

// ---- construction ----

// The composed children of a node that are elements, in order.
std::vector<NodeId> element_children(const dom::Document& document, const css::DocumentStyles& styles,
                                     NodeId node);
// The children of a Table box: captions, then header, body and footer groups.
std::vector<LayoutBox> table_children(BuildContext& cx, NodeId table, const css::SharedStyle& style,
                                      const InheritedInfo& inherited);
LayoutBox build_row_group(BuildContext& cx, NodeId element, const css::SharedStyle& style,
                          const InheritedInfo& inherited);
LayoutBox build_row(BuildContext& cx, NodeId element, const css::SharedStyle& style, const InheritedInfo& inherited);
LayoutBox make_cell(BuildContext& cx, NodeId element, const css::SharedStyle& style, const InheritedInfo& inherited);

// ---- layout ----

// Whether a cell aligns on its row's baseline: vertical-align is not top,
// middle or bottom (the values that apply to cells; the others mean baseline).
bool aligns_on_baseline(const LayoutBox& cell);
// A table row's baseline (page y): the lowest of its cells aligned on it,
// each at its first line's or, without one, its content box's bottom; with
// no such cell the lowest bottom of its cells' content boxes; its top
// without cells.
float row_baseline(const LayoutBox& row);

// Columns a table grid may have; cells that would start beyond it are left out.
inline constexpr uint32_t kMaxTableColumns = 4000;
inline constexpr uint16_t kMaxColspan = 1000;

struct TableCell {
  size_t group = 0, row = 0, cell = 0;  // child indices: table -> group -> row -> cell
  uint32_t column = 0, row_index = 0;   // first column; row counted over all groups
  uint16_t colspan = 1, rowspan = 1;
};

struct TableGrid {
  std::vector<TableCell> cells;
  uint32_t columns = 0, rows = 0;
};

struct ColumnBounds {
  float min = 0, max = 0, percent = 0;
  bool fixed = false;  // a cell of the column alone set its width as a length
  // No cell starts in the column: only spans cross it, and it takes no
  // width and no spacing of its own.
  bool spanned_only = false;
};

// The columns that take width and spacing of their own.
uint32_t live_columns(std::span<const ColumnBounds> bounds);

TableGrid build_table_grid(std::span<const LayoutBox> children);
std::vector<float> fixed_table_columns(const LayoutBox& table, std::span<const TableCell> cells, uint32_t columns,
                                       float available);
std::vector<ColumnBounds> table_column_bounds(LayoutBox& table, LayoutContext& ctx, std::span<const TableCell> cells,
                                              uint32_t columns);
// (min-content, max-content) of a table box, with its borders and padding.
std::pair<float, float> table_intrinsic_widths(LayoutBox& table, LayoutContext& ctx);
// Lays out the table's content at content origin (x, y) and width; returns the content height.
float layout_table(LayoutBox& table, LayoutContext& ctx, float x, float y, float width);

}  // namespace layout
