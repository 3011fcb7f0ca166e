// Table layout: the grid of cells, fixed and automatic column widths, row
// heights, cell placement and vertical alignment inside the row area.
#include <algorithm>
#include <span>

#include "base/fatal.h"
#include "layout/sizing.h"
#include "layout/table.h"

namespace layout {

namespace {

using namespace sizing;

constexpr uint8_t kVerticalMiddle = 2, kVerticalBottom = 3;

// The spacing between columns and between rows; none when borders collapse.
float spacing_of(const css::ComputedStyle& s) { return s.border_collapse == 1 ? 0 : s.border_spacing; }
float row_spacing_of(const css::ComputedStyle& s) { return s.border_collapse == 1 ? 0 : s.border_spacing_y; }

LayoutBox& cell_box(LayoutBox& table, const TableCell& c) {
  if (c.group >= table.children.size() || c.row >= table.children[c.group].children.size() ||
      c.cell >= table.children[c.group].children[c.row].children.size()) {
    base::fatal("table cell record outside its table");
  }
  return table.children[c.group].children[c.row].children[c.cell];
}

// Gives the columns that `takes` selects their maximums and shares what
// the space left beyond them among those columns. Columns whose width the
// page set take none of it while some other column can: a width="22" cell
// next to an auto one stays 22 wide however wide the table, as in every
// browser. Among the receivers the share follows their maximums, or is
// equal when those are all 0.
template <typename Takes>
void spread_excess(const std::vector<ColumnBounds>& bounds, std::vector<float>& w, float space, Takes takes) {
  float total = 0;
  bool any_auto = false;
  for (const ColumnBounds& b : bounds) {
    if (!takes(b)) continue;
    total += b.max;
    any_auto = any_auto || !b.fixed;
  }
  auto receives = [&](const ColumnBounds& b) { return takes(b) && (!any_auto || !b.fixed); };
  float weight = 0;
  size_t count = 0;
  for (const ColumnBounds& b : bounds) {
    if (receives(b)) weight += b.max, ++count;
  }
  float excess = space - total;
  for (size_t i = 0; i < bounds.size(); ++i) {
    const ColumnBounds& b = bounds[i];
    if (!takes(b)) continue;
    w[i] = b.max;
    if (receives(b)) w[i] += weight == 0 ? excess / float(count) : excess * b.max / weight;
  }
}

// Column widths from the column bounds for the space A.
std::vector<float> auto_columns(const std::vector<ColumnBounds>& bounds, float A) {
  size_t n = bounds.size();
  float min_sum = 0, max_sum = 0, pct_sum = 0;
  for (const ColumnBounds& b : bounds) min_sum += b.min, max_sum += b.max, pct_sum += b.percent;
  std::vector<float> w(n);
  if (pct_sum > 0 && min_sum < A) {
    float taken = 0, rest_min = 0, rest_max = 0;
    size_t rest = 0;
    for (size_t i = 0; i < n; ++i) {
      if (bounds[i].percent > 0) {
        w[i] = std::max(bounds[i].percent * A / 100, bounds[i].min);
        taken += w[i];
      } else {
        rest_min += bounds[i].min, rest_max += bounds[i].max, ++rest;
      }
    }
    // With every column a percentage one, the space they leave goes to
    // them by their percentages.
    if (rest == 0 && taken < A) {
      for (size_t i = 0; i < n; ++i) w[i] += (A - taken) * bounds[i].percent / pct_sum;
      return w;
    }
    float R = std::max(A - taken, rest_min);
    if (rest_max <= R) {
      spread_excess(bounds, w, R, [](const ColumnBounds& b) { return b.percent <= 0; });
      return w;
    }
    for (size_t i = 0; i < n; ++i) {
      if (bounds[i].percent > 0) continue;
      const ColumnBounds& b = bounds[i];
      w[i] = rest_max == rest_min ? b.min : b.min + (b.max - b.min) * (R - rest_min) / (rest_max - rest_min);
    }
  } else if (A >= max_sum) {
    spread_excess(bounds, w, A, [](const ColumnBounds&) { return true; });
  } else if (A >= min_sum) {
    for (size_t i = 0; i < n; ++i) {
      w[i] = bounds[i].min + (bounds[i].max - bounds[i].min) * (A - min_sum) / (max_sum - min_sum);
    }
  } else {
    for (size_t i = 0; i < n; ++i) w[i] = bounds[i].min;
  }
  return w;
}

// The rows of the table in grid order, with their boxes.
std::vector<LayoutBox*> grid_rows(LayoutBox& table) {
  std::vector<LayoutBox*> rows;
  for (LayoutBox& g : table.children) {
    if (g.kind != BoxKind::RowGroup) continue;
    for (LayoutBox& r : g.children) rows.push_back(&r);
  }
  return rows;
}

// Shares the height a cell spanning rows needs beyond theirs among them:
// equally among the rows without a height of their own that are still
// empty though a cell starts in them, else among the rows without a height
// of their own by their heights, else among all of them by their heights.
void share_rowspan_excess(std::vector<float>& h, std::span<const uint8_t> fixed, std::span<const uint8_t> starts,
                          uint32_t first, uint32_t last, float excess) {
  std::vector<uint32_t> empty, loose;
  float loose_sum = 0, all_sum = 0;
  for (uint32_t r = first; r <= last; ++r) {
    all_sum += h[r];
    if (fixed[r]) continue;
    loose.push_back(r);
    loose_sum += h[r];
    if (h[r] == 0 && starts[r]) empty.push_back(r);
  }
  if (!empty.empty()) {
    for (uint32_t r : empty) h[r] += excess / float(empty.size());
  } else if (loose_sum > 0) {
    for (uint32_t r : loose) h[r] += excess * h[r] / loose_sum;
  } else if (loose.empty() && all_sum > 0) {
    for (uint32_t r = first; r <= last; ++r) h[r] += excess * h[r] / all_sum;
  } else {
    h[last] += excess;
  }
}

std::vector<float> row_heights(LayoutBox& table, const TableGrid& grid, const std::vector<float>& cell_heights,
                               float s) {
  std::vector<LayoutBox*> rows = grid_rows(table);
  std::vector<float> h(grid.rows, 0);
  // By row: it has a height of its own; a cell starts in it.
  std::vector<uint8_t> fixed(grid.rows, 0), starts(grid.rows, 0);
  for (size_t i = 0; i < rows.size() && i < h.size(); ++i) {
    const LP& v = rows[i]->style->height;
    if (v.kind == LP::Px || v.kind == LP::Calc) h[i] = v.a, fixed[i] = 1;
  }
  for (size_t i = 0; i < grid.cells.size(); ++i) {
    const TableCell& c = grid.cells[i];
    if (c.row_index < grid.rows) starts[c.row_index] = 1;
    if (c.rowspan == 1) h[c.row_index] = std::max(h[c.row_index], cell_heights[i]);
  }
  for (size_t i = 0; i < grid.cells.size(); ++i) {
    const TableCell& c = grid.cells[i];
    if (c.rowspan <= 1) continue;
    uint32_t last = std::min<uint32_t>(c.row_index + c.rowspan, grid.rows) - 1;
    float spanned = float(last - c.row_index) * s;
    for (uint32_t r = c.row_index; r <= last; ++r) spanned += h[r];
    if (cell_heights[i] > spanned) share_rowspan_excess(h, fixed, starts, c.row_index, last, cell_heights[i] - spanned);
  }
  return h;
}

// Places the rows and row groups once the row positions are known:
// `row_y` holds one more position than there are rows, where a row after
// the last would start. Rows and row groups alike span the columns from
// `left`, `width` wide, with the row spacing `s` above and below them.
void place_rows(LayoutBox& table, const std::vector<float>& row_y, const std::vector<float>& heights, float left,
                float width, float s) {
  size_t index = 0;
  for (LayoutBox& g : table.children) {
    if (g.kind != BoxKind::RowGroup) continue;
    float top = 0, bottom = 0;
    bool any = false;
    for (LayoutBox& r : g.children) {
      if (index >= row_y.size()) break;
      r.rect = Rect{left, row_y[index], width, heights[index]};
      if (!any) top = r.rect.y;
      bottom = r.rect.y + r.rect.h;
      any = true;
      ++index;
    }
    // A group without rows lies where the next row's spacing begins: at the
    // top of the grid or right below the row before it.
    if (!any) top = bottom = row_y[index] - s;
    g.rect = Rect{left, top, width, bottom - top};
  }
}

}  // namespace

TableGrid build_table_grid(std::span<const LayoutBox> children) {
  TableGrid grid;
  std::vector<uint16_t> covered;  // per column: rows still covered by a rowspan
  for (size_t gi = 0; gi < children.size(); ++gi) {
    if (children[gi].kind != BoxKind::RowGroup) continue;
    const LayoutBox& group = children[gi];
    for (size_t ri = 0; ri < group.children.size(); ++ri) {
      uint32_t column = 0;
      const LayoutBox& row = group.children[ri];
      for (size_t ci = 0; ci < row.children.size(); ++ci) {
        while (column < covered.size() && covered[column] != 0) ++column;
        if (column >= kMaxTableColumns) break;
        const LayoutBox& cell = row.children[ci];
        uint32_t span = std::clamp<uint32_t>(cell.colspan, 1, kMaxColspan);
        span = std::min(span, kMaxTableColumns - column);
        uint16_t rowspan = std::max<uint16_t>(cell.rowspan, 1);
        if (covered.size() < column + span) covered.resize(column + span, 0);
        std::fill(covered.begin() + column, covered.begin() + column + span, rowspan);
        grid.cells.push_back(TableCell{gi, ri, ci, column, grid.rows, uint16_t(span), rowspan});
        grid.columns = std::max(grid.columns, column + span);
        column += span;
      }
      for (uint16_t& c : covered) c = c > 0 ? uint16_t(c - 1) : 0;
      ++grid.rows;
    }
  }
  return grid;
}

std::vector<float> fixed_table_columns(const LayoutBox& table, std::span<const TableCell> cells, uint32_t columns,
                                       float A) {
  float s = spacing_of(*table.style);
  std::vector<float> w(columns, 0);
  std::vector<bool> given(columns, false);
  for (const TableCell& c : cells) {
    if (c.row_index != 0) continue;
    const css::ComputedStyle& cs = *table.children[c.group].children[c.row].children[c.cell].style;
    if (is_auto(cs.width)) continue;
    float v = cs.width.resolve(A);
    if (cs.box_sizing != 1) v += edges_h(cs, A);
    uint32_t n = std::min<uint32_t>(c.colspan, columns - c.column);
    for (uint32_t k = c.column; k < c.column + n; ++k) {
      w[k] = std::max((v - float(n - 1) * s) / float(n), 0.0f);
      given[k] = true;
    }
  }
  float F = 0;
  uint32_t unset = 0;
  for (uint32_t k = 0; k < columns; ++k) given[k] ? F += w[k] : ++unset;
  if (unset > 0) {
    for (uint32_t k = 0; k < columns; ++k) {
      if (!given[k]) w[k] = std::max((A - F) / float(unset), 0.0f);
    }
  } else if (F > 0 && F < A) {
    for (float& v : w) v *= A / F;
  }
  return w;
}

std::vector<ColumnBounds> table_column_bounds(LayoutBox& table, LayoutContext& ctx, std::span<const TableCell> cells,
                                              uint32_t columns) {
  float s = spacing_of(*table.style);
  std::vector<ColumnBounds> bounds(columns);
  std::vector<const TableCell*> order;
  for (const TableCell& c : cells) order.push_back(&c);
  std::stable_sort(order.begin(), order.end(),
                   [](const TableCell* a, const TableCell* b) { return a->colspan < b->colspan; });
  for (const TableCell* c : order) {
    LayoutBox& cell = cell_box(table, *c);
    auto [m, M] = intrinsic_widths(cell, ctx);
    const LP& width = cell.style->width;
    if (width.kind == LP::Percent && c->colspan == 1) {
      bounds[c->column].percent = std::max(bounds[c->column].percent, width.a);
    }
    if (width.kind == LP::Px || width.kind == LP::Calc) {
      M = std::max(M, m);
      if (c->colspan == 1) bounds[c->column].fixed = true;
    }
    uint32_t n = std::min<uint32_t>(c->colspan, columns - c->column);
    std::span<ColumnBounds> spanned(bounds.data() + c->column, n);
    if (n == 1) {
      spanned[0].min = std::max(spanned[0].min, m);
      spanned[0].max = std::max(spanned[0].max, M);
      continue;
    }
    float S = float(n - 1) * s, mins = 0, maxs = 0;
    for (const ColumnBounds& b : spanned) mins += b.min, maxs += b.max;
    if (m > mins + S) {
      for (ColumnBounds& b : spanned) b.min += (m - mins - S) / float(n);
    }
    if (M > maxs + S) {
      float extra = M - maxs - S;
      for (ColumnBounds& b : spanned) b.max += maxs > 0 ? extra * b.max / maxs : extra / float(n);
    }
  }
  for (ColumnBounds& b : bounds) b.max = std::max(b.max, b.min);
  return bounds;
}

std::pair<float, float> table_intrinsic_widths(LayoutBox& table, LayoutContext& ctx) {
  const css::ComputedStyle& ts = *table.style;
  float s = spacing_of(ts);
  TableGrid grid = build_table_grid(table.children);
  std::vector<ColumnBounds> bounds = table_column_bounds(table, ctx, grid.cells, grid.columns);
  float spacing = grid.columns == 0 ? 0 : float(grid.columns + 1) * s;
  float mn = spacing, mx = spacing;
  for (const ColumnBounds& b : bounds) mn += b.min, mx += b.max;
  for (LayoutBox& k : table.children) {
    if (k.kind == BoxKind::RowGroup) continue;
    auto [kmn, kmx] = intrinsic_widths(k, ctx);
    mn = std::max(mn, kmn);
    mx = std::max(mx, kmx);
  }
  float edges = edges_h(ts, 0);
  return {mn + edges, mx + edges};
}

namespace {

// The border-box height a cell's height property asks for (a length; 0 for
// auto and percentages).
float specified_height(const LayoutBox& cell) {
  const css::ComputedStyle& s = *cell.style;
  auto v = resolve_height(s.height, std::nullopt);
  if (!v) return 0;
  float edges = cell.border[kTop] + cell.border[kBottom] + cell.padding[kTop] + cell.padding[kBottom];
  return as_border_box(*v, edges, s);
}

}  // namespace

float layout_table(LayoutBox& table, LayoutContext& ctx, float x, float y, float W) {
  const css::ComputedStyle& ts = *table.style;
  float top = y;
  for (LayoutBox& k : table.children) {
    if (k.kind == BoxKind::RowGroup) continue;
    FloatLists fresh;
    float margin_top = is_auto(k.style->margin[kTop]) ? 0 : k.style->margin[kTop].resolve(W);
    float margin_bottom = layout_box(k, ctx, x, top + margin_top, W, std::nullopt, std::nullopt, std::nullopt, fresh);
    top = k.rect.y + k.rect.h + margin_bottom;
  }
  TableGrid grid = build_table_grid(table.children);
  // Without a column there is no spacing either: rows and row groups lie at
  // the top of the table's content, as high as their heights ask.
  float s = grid.columns == 0 ? 0 : spacing_of(ts), sy = grid.columns == 0 ? 0 : row_spacing_of(ts);
  float A = std::max(W - float(grid.columns + 1) * s, 0.0f);
  std::vector<float> widths = ts.table_layout == 1 && !is_auto(ts.width)
                                  ? fixed_table_columns(table, grid.cells, grid.columns, A)
                                  : auto_columns(table_column_bounds(table, ctx, grid.cells, grid.columns), A);
  std::vector<float> column_x(grid.columns + 1);
  column_x[0] = x + s;
  for (uint32_t k = 0; k < grid.columns; ++k) column_x[k + 1] = column_x[k] + widths[k] + s;

  // Per cell the height of its content and the height it asks of its rows.
  std::vector<float> content_heights, cell_heights;
  for (const TableCell& c : grid.cells) {
    LayoutBox& cell = cell_box(table, c);
    float w = std::max(column_x[c.column + c.colspan] - column_x[c.column] - s, 0.0f);
    FloatLists fresh;
    ctx.row_cell_next = true;
    layout_box(cell, ctx, column_x[c.column], 0, w, std::nullopt, w, std::nullopt, fresh);
    content_heights.push_back(cell.rect.h);
    cell_heights.push_back(std::max(cell.rect.h, specified_height(cell)));
  }

  std::vector<float> heights = row_heights(table, grid, cell_heights, sy);
  std::vector<float> row_y(grid.rows + 1);
  row_y[0] = top + sy;
  for (uint32_t r = 0; r < grid.rows; ++r) row_y[r + 1] = row_y[r] + heights[r] + sy;

  for (size_t i = 0; i < grid.cells.size(); ++i) {
    const TableCell& c = grid.cells[i];
    LayoutBox& cell = cell_box(table, c);
    uint32_t end = std::min<uint32_t>(c.row_index + c.rowspan, grid.rows);
    float area = row_y[end] - row_y[c.row_index] - sy;
    cell.place(0, row_y[c.row_index]);
    cell.rect.h = area;
    cell.forget_layout();
    float free = area - content_heights[i];
    uint32_t align = cell.style->vertical_align_kind;
    if (free > 0 && align == kVerticalMiddle) cell.shift_contents(free / 2);
    if (free > 0 && align == kVerticalBottom) cell.shift_contents(free);
  }
  // The columns fill the content box between the outer spacings, or
  // overflow it: where their float sum falls short by its last bits, the
  // rows still span the content box's width less the spacings.
  float span = grid.columns == 0 ? W : std::max(column_x[grid.columns] - s - (x + s), W - 2 * s);
  place_rows(table, row_y, heights, x + s, std::max(span, 0.0f), sy);
  return row_y[grid.rows] - y;
}

}  // namespace layout
