// Tables: the repaired box structure (captions, row groups, rows, cells),
// the grid of cells with their spans, column widths, rows and cell placement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "layout/layout.h"

namespace layout {

// ---- construction ----

// The composed children of a node that are elements, in order.
std::vector<NodeId> element_children(const dom::Document& document, const css::DocumentStyles& styles,
                                     NodeId node);
// The children of a Table box: captions, then header, body and footer
// groups (absolutely positioned children are loose content, in cells).
std::vector<LayoutBox> table_children(BuildContext& cx, NodeId table, const css::SharedStyle& style,
                                      const InheritedInfo& inherited);
// The same for a run of the children of `owner`.
std::vector<LayoutBox> table_parts(BuildContext& cx, std::span<const NodeId> nodes, NodeId owner,
                                   const css::SharedStyle& style, const InheritedInfo& inherited);
// Whether an element of this style is a part of a table (a row group, row,
// cell, column or caption) that takes its place in the flow: outside a table
// a run of such siblings is wrapped in an anonymous table.
bool is_table_part(const css::ComputedStyle& s);
// The anonymous table around a run of table parts among the children of
// `owner`: a block-level one in a block container, an inline-level one
// (`inline_level`) in an inline box.
LayoutBox anonymous_table(BuildContext& cx, std::span<const NodeId> nodes, NodeId owner,
                          const css::SharedStyle& owner_style, const InheritedInfo& inherited,
                          bool inline_level = false);
LayoutBox build_row_group(BuildContext& cx, NodeId element, const css::SharedStyle& style,
                          const InheritedInfo& inherited);
LayoutBox build_row(BuildContext& cx, NodeId element, const css::SharedStyle& style, const InheritedInfo& inherited);
LayoutBox make_cell(BuildContext& cx, NodeId element, const css::SharedStyle& style, const InheritedInfo& inherited);
// Builds the contents of a cell's box again in place, as make_cell built
// them, keeping the box itself (its style, which a table whose borders
// collapse gave its share of them, its spans and its link).
void build_cell_contents(BuildContext& cx, LayoutBox& cell, NodeId element, const css::SharedStyle& style,
                         const InheritedInfo& inherited);

// ---- collapsing borders ----

// The border chosen for one edge of a table's grid (style 0: none, 1: hidden).
struct CollapsedEdge {
  float width = 0;
  uint8_t style = 0;
  css::Color color;
};

// The edges of a grid of `rows` x `columns` slots: `horizontal` holds the
// edge above row r (r = rows: below the last) in column c at
// r * columns + c, `vertical` the edge left of column c (c = columns: right
// of the last) in row r at r * (columns + 1) + c. Edges inside a spanning
// cell have width 0. A right-to-left table's columns run from the right:
// there "left of column c" is its right, the table's start side.
struct CollapsedBorders {
  uint32_t rows = 0, columns = 0;
  std::vector<CollapsedEdge> horizontal, vertical;
  const CollapsedEdge& above(uint32_t r, uint32_t c) const { return horizontal[size_t(r) * columns + c]; }
  const CollapsedEdge& left_of(uint32_t r, uint32_t c) const { return vertical[size_t(r) * (columns + 1) + c]; }
};

// The styles of one column of a table: its column element's and its column
// group's (either may be missing).
struct ColumnStyles {
  css::SharedStyle column, group;
  bool first_in_group = false, last_in_group = false;
};


// The columns the column and column group children of a table give, in order.
std::vector<ColumnStyles> table_columns(const dom::Document& document, const css::DocumentStyles& styles,
                                        NodeId table);

// The column and column group children of a table with the columns each
// spans; null when it has none.
std::unique_ptr<TableColumnBoxes> table_column_boxes(const dom::Document& document, const css::DocumentStyles& styles,
                                                     NodeId table);

// Whether `a` wins over `b` for an edge where both meet: hidden first, then
// the wider, then by style (double, solid, dashed, dotted, ridge, outset,
// groove, inset, none). False when they tie.
bool wins_edge(const CollapsedEdge& a, const CollapsedEdge& b);

// The slots (rows x merged columns) a grid may have for its borders to
// collapse.
inline constexpr uint64_t kMaxCollapsedSlots = uint64_t(1) << 21;

// Chooses the border of every edge of the grid of a built table whose
// borders collapse, among its cells, rows, row groups, columns, column
// groups and itself, and gives the table and its cells their halves of
// them as their border widths: the table has no padding, each cell takes
// half of the widest edge along each of its sides, and the table half of
// the widest edge along each of its own.
void collapse_table_borders(LayoutBox& table, std::span<const ColumnStyles> columns);
// Chooses them again for a table whose borders collapsed already, after its
// grid changed: `table_given` and `given` are the styles the table and each
// cell had before they took their shares (null for a cell not known). A
// cell whose share stayed keeps its style and layout; the others take new
// styles and lay out again. False, with nothing changed, when a cell is not
// known or the borders would no longer be chosen over the grid.
// `kept_rows`: the rows at the start of the grid that are as they were when
// the borders were chosen last (their cells, rows, groups and the styles
// given them), rows having come only after them; the edges there are taken
// over where the new rows cannot reach them. 0 when that is not known.
bool collapse_table_borders_again(LayoutBox& table, const css::SharedStyle& table_given,
                                  std::span<const ColumnStyles> columns,
                                  const std::function<const css::SharedStyle*(const LayoutBox&)>& given,
                                  uint32_t kept_rows);

// ---- layout ----

// Whether a cell aligns on its row's baseline: vertical-align is not top,
// middle or bottom (the values that apply to cells; the others mean
// baseline), and it holds something (an empty cell takes no part in it).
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
  // A percentage was given to the column, 0% too (one that a spanning
  // cell's percentage gave it no share of counts): it takes no share of
  // what spanning cells' widths give the columns without one.
  bool has_percent = false;
  bool fixed = false;  // a cell of the column alone set its width as a length
  // No cell starts in the column and no column element sets its width:
  // only spans cross it, and it takes no width and no spacing of its own.
  bool spanned_only = false;
};

// The columns that take width and spacing of their own.
uint32_t live_columns(std::span<const ColumnBounds> bounds);

TableGrid build_table_grid(std::span<const LayoutBox> children);

// The grid of a table as its borders collapse: the columns no cell starts
// in, and whose column elements set no width, are merged into the one
// before them (they take no width), and the spans of cells count the
// others only. `kept` gives, per column of it, the column of the full grid
// it starts at.
struct MergedGrid {
  TableGrid grid;
  std::vector<uint32_t> kept;
  uint32_t full_columns = 0;  // the columns of the full grid
};
MergedGrid merged_table_grid(std::span<const LayoutBox> children, std::span<const ColumnStyles> columns = {});
std::vector<float> fixed_table_columns(const LayoutBox& table, std::span<const TableCell> cells, uint32_t columns,
                                       float available);
// The least content width of a fixed-layout table's columns: the sum of
// those that ask for a length.
float fixed_table_min_width(const LayoutBox& table, std::span<const TableCell> cells, uint32_t columns);
std::vector<ColumnBounds> table_column_bounds(LayoutBox& table, LayoutContext& ctx, std::span<const TableCell> cells,
                                              uint32_t columns);
// (min-content, max-content) of a table box, with its borders and padding.
std::pair<float, float> table_intrinsic_widths(LayoutBox& table, LayoutContext& ctx);
// The heights of a table's rows (in grid order) and of its row groups (one
// per row group child, in order; a group is as tall as its rows and the
// spacing between them, or as its height asks when that is more).
struct TableRowHeights {
  std::vector<float> rows, groups;
};
// Rows as tall as their one-row cells (`cell_heights`, one per cell of
// `grid`), their own heights and `row_least` (one per row) ask, cells
// spanning rows shared among theirs, groups' heights shared among their
// rows, and a content `height` the table is given shared among its groups
// and then their rows; `sy` is the spacing between rows.
TableRowHeights table_row_heights(const LayoutBox& table, const TableGrid& grid, std::span<const float> cell_heights,
                                  std::span<const float> row_least, float sy, std::optional<float> height);
// Lays out the captions of one side of a table (caption-side bottom when
// `below`) one below the other from (x, y) in the width of its border box;
// returns the height of their margin boxes. They lie above or below the
// table's grid, outside its borders.
float layout_table_captions(LayoutBox& table, LayoutContext& ctx, float x, float y, float width, bool below);
// The value of visibility that collapses table rows and columns: their
// room is taken out of the table once its widths and heights are known.
inline constexpr uint8_t kVisibilityCollapse = 2;
// The width the collapsed columns of a table laid out in content width
// `width` take, with a spacing each (but one when all collapse): the
// table is that much narrower than the room its columns were shared in,
// never narrower than its captions' min-content. 0 when none collapse.
float collapsed_columns_width(LayoutBox& table, LayoutContext& ctx, float width);
// Lays out the table's grid at content origin (x, y) and width; returns the
// content height. Rows grow to fill a content `height` the table is given.
// The columns share `width` and `collapsed_width` (see
// collapsed_columns_width), then the collapsed ones give theirs up; the
// collapsed rows give up theirs likewise, and `collapsed_height` gets the
// height they took of the grid.
float layout_table(LayoutBox& table, LayoutContext& ctx, float x, float y, float width,
                   std::optional<float> height = std::nullopt, float collapsed_width = 0,
                   float* collapsed_height = nullptr);

}  // namespace layout
