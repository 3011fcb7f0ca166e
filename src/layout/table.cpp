// Table layout: the grid of cells, fixed and automatic column widths, row
// heights, cell placement and vertical alignment inside the row area.
#include <algorithm>
#include <optional>
#include <span>
#include <utility>

#include "base/fatal.h"
#include "layout/sizing.h"
#include "layout/table.h"

namespace layout {

namespace {

using namespace sizing;

constexpr uint8_t kVerticalTop = 1, kVerticalMiddle = 2, kVerticalBottom = 3;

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

// The width a percentage column asks of `target`: its percentage of it,
// never below its minimum.
float percent_width(const ColumnBounds& b, float target) { return std::max(b.min, b.percent * target / 100); }

// Shares `target` among the columns in steps, each tried only when the one
// before falls short: every column at its minimum; percentage columns grown
// toward their percentage of the target (by what each still lacks of it);
// columns with a set width grown toward their maximums (by their slack
// between minimum and maximum); auto columns grown the same way. Beyond
// all that the rest goes to the auto columns by their maximums (equally
// when those are all 0), else to the set-width ones when `grow_fixed`, else
// to the percentage ones by their percentages. A target below the minimums
// gives the minimums. This is how Chromium shares both a table's width and
// a spanning cell's widths, so pages lay out alike.
std::vector<float> distribute_width(std::span<const ColumnBounds> cols, float target, bool grow_fixed) {
  enum Kind { kPercent, kFixed, kAuto };
  auto kind = [](const ColumnBounds& b) { return b.has_percent ? kPercent : b.fixed ? kFixed : kAuto; };
  float min_sum = 0, percent_sum = 0, fixed_sum = 0, max_sum = 0;
  float percent_slack = 0, fixed_slack = 0, auto_slack = 0, auto_max = 0, fixed_max = 0, percents = 0;
  size_t counts[3] = {0, 0, 0};
  for (const ColumnBounds& b : cols) {
    if (b.spanned_only) continue;
    Kind k = kind(b);
    ++counts[k];
    min_sum += b.min;
    if (k == kPercent) {
      float p = percent_width(b, target);
      percent_sum += p, fixed_sum += p, max_sum += p;
      percent_slack += p - b.min, percents += b.percent;
    } else if (k == kFixed) {
      percent_sum += b.min, fixed_sum += b.max, max_sum += b.max;
      fixed_slack += b.max - b.min, fixed_max += b.max;
    } else {
      percent_sum += b.min, fixed_sum += b.min, max_sum += b.max;
      auto_slack += b.max - b.min, auto_max += b.max;
    }
  }
  std::vector<float> w(cols.size());
  // Grows the columns of kind `grows` from `base` by `space` shared by
  // `weight` of `total` (equally when the total is 0); the others take
  // `rest`. Shares are whole 64ths of a pixel, what they drop going to the
  // last column grown, so the widths still add up to the target.
  auto grow = [&](Kind grows, float space, float total, auto base, auto weight, auto rest) {
    float dropped = 0;
    size_t last = cols.size();
    for (size_t i = 0; i < cols.size(); ++i) {
      const ColumnBounds& b = cols[i];
      if (b.spanned_only) {
        w[i] = 0;
      } else if (kind(b) != grows) {
        w[i] = rest(b);
      } else {
        float exact = base(b) + (total > 0 ? space * weight(b) / total : space / float(counts[grows]));
        w[i] = sizing::to_layout_unit(exact);
        dropped += exact - w[i];
        last = i;
      }
    }
    if (last < cols.size()) w[last] += dropped;
  };
  auto min_of = [](const ColumnBounds& b) { return b.min; };
  auto max_of = [](const ColumnBounds& b) { return b.max; };
  auto pct_of = [&](const ColumnBounds& b) { return percent_width(b, target); };
  auto settled = [&](const ColumnBounds& b) { return kind(b) == kPercent ? pct_of(b) : b.max; };
  if (target <= min_sum) {
    for (size_t i = 0; i < cols.size(); ++i) w[i] = cols[i].spanned_only ? 0 : cols[i].min;
  } else if (target <= percent_sum) {
    grow(kPercent, target - min_sum, percent_slack, min_of, [&](const ColumnBounds& b) { return pct_of(b) - b.min; },
         min_of);
  } else if (target <= fixed_sum) {
    grow(kFixed, target - percent_sum, fixed_slack, min_of, [](const ColumnBounds& b) { return b.max - b.min; },
         [&](const ColumnBounds& b) { return kind(b) == kPercent ? pct_of(b) : b.min; });
  } else if (target <= max_sum) {
    grow(kAuto, target - fixed_sum, auto_slack, min_of, [](const ColumnBounds& b) { return b.max - b.min; },
         settled);
  } else if (counts[kAuto] > 0) {
    grow(kAuto, target - max_sum, auto_max, max_of, max_of, settled);
  } else if (counts[kFixed] > 0 && grow_fixed) {
    grow(kFixed, target - max_sum, fixed_max, max_of, max_of, settled);
  } else if (counts[kPercent] > 0) {
    grow(kPercent, target - max_sum, percents, pct_of, [](const ColumnBounds& b) { return b.percent; }, settled);
  } else {
    for (size_t i = 0; i < cols.size(); ++i) w[i] = cols[i].spanned_only ? 0 : settled(cols[i]);
  }
  return w;
}

// The widths the column elements of a table ask for, one per column of
// its grid at most (none for a table without column elements).
std::span<const LP> element_widths(const LayoutBox& table, uint32_t columns) {
  if (!table.column_boxes) return {};
  const std::vector<LP>& w = table.column_boxes->widths;
  return std::span<const LP>(w.data(), std::min<size_t>(w.size(), columns));
}

// Per column of its grid whether it collapses (none for a table without
// column elements).
std::span<const uint8_t> collapsed_columns(const LayoutBox& table, uint32_t columns) {
  if (!table.column_boxes) return {};
  const std::vector<uint8_t>& c = table.column_boxes->collapsed;
  return std::span<const uint8_t>(c.data(), std::min<size_t>(c.size(), columns));
}

bool any_set(std::span<const uint8_t> flags) { return std::find(flags.begin(), flags.end(), 1) != flags.end(); }

// Per row of the grid whether it collapses: it or its row group has
// visibility: collapse. Empty when none does.
std::vector<uint8_t> collapsed_rows(const LayoutBox& table, uint32_t rows) {
  std::vector<uint8_t> out;
  uint32_t index = 0;
  for (const LayoutBox& g : table.children) {
    if (g.kind != BoxKind::RowGroup) continue;
    const bool group = g.style->visibility == kVisibilityCollapse;
    for (const LayoutBox& r : g.children) {
      if (index >= rows) break;
      if (group || r.style->visibility == kVisibilityCollapse) {
        out.resize(rows, 0);
        out[index] = 1;
      }
      ++index;
    }
  }
  return out;
}

}  // namespace

TableGrid build_table_grid(std::span<const LayoutBox> children) {
  TableGrid grid;
  std::vector<uint16_t> covered;  // per column: rows still covered by a rowspan
  for (size_t gi = 0; gi < children.size(); ++gi) {
    if (children[gi].kind != BoxKind::RowGroup) continue;
    const LayoutBox& group = children[gi];
    // A cell spans rows of its own row group only.
    std::fill(covered.begin(), covered.end(), 0);
    for (size_t ri = 0; ri < group.children.size(); ++ri) {
      uint32_t column = 0;
      const LayoutBox& row = group.children[ri];
      for (size_t ci = 0; ci < row.children.size(); ++ci) {
        while (column < covered.size() && covered[column] != 0) ++column;
        if (column >= kMaxTableColumns) break;
        const LayoutBox& cell = row.children[ci];
        uint32_t span = std::clamp<uint32_t>(cell.colspan, 1, kMaxColspan);
        span = std::min(span, kMaxTableColumns - column);
        uint16_t rowspan = uint16_t(std::clamp<size_t>(cell.rowspan, 1, group.children.size() - ri));
        if (covered.size() < column + span) covered.resize(column + span, 0);
        // A cell overlapping a rowspan from above keeps its rows covered.
        for (uint32_t k = column; k < column + span; ++k) covered[k] = std::max(covered[k], rowspan);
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

namespace {

// What a fixed-layout column asks for: a length (with the cell's borders and
// padding), a percentage of the room (with them beside it), or nothing. A
// calc() that mixes in a percentage asks nothing, as in Chromium.
struct FixedColumn {
  enum Kind : uint8_t { kAuto, kLength, kPercent } kind = kAuto;
  float width = 0;          // a length's; a percentage's borders and padding
  float percent = 0;        // a percentage's
  bool border_box = false;  // the percentage holds the borders and padding
};

FixedColumn fixed_column(const LP& width, const css::ComputedStyle* cell, float A) {
  if (is_auto(width) || (width.kind == LP::Calc && width.b != 0)) return {};
  float edges = cell ? edges_h(*cell, A) : 0;
  bool border_box = cell && cell->box_sizing == 1;
  if (width.kind == LP::Percent) return {FixedColumn::kPercent, edges, std::max(width.a, 0.0f), border_box};
  float w = std::max(width.resolve(A), 0.0f);
  return {FixedColumn::kLength, border_box ? std::max(w, edges) : w + edges};
}

// The width a percentage column takes of `A` once the percentages are
// scaled by `scale`, in whole 64ths of a pixel: a border-box cell's
// percentage holds its borders and padding, even when they are wider.
float percent_column_width(const FixedColumn& c, float A, float scale) {
  float w = to_layout_unit(c.percent * scale * A / 100);
  return c.border_box ? w : w + c.width;
}

// The columns' asks: a column element's width sets its column's; the cells
// of the first row set those of the others, a spanning cell's shared
// between the columns it spans.
std::vector<FixedColumn> fixed_columns(const LayoutBox& table, std::span<const TableCell> cells, uint32_t columns,
                                       float A) {
  float s = spacing_of(*table.style);
  std::vector<FixedColumn> cols(columns);
  std::vector<bool> given(columns, false);
  std::span<const LP> column_widths = element_widths(table, columns);
  for (uint32_t k = 0; k < column_widths.size(); ++k) {
    cols[k] = fixed_column(column_widths[k], nullptr, A);
    given[k] = cols[k].kind != FixedColumn::kAuto;
  }
  for (const TableCell& c : cells) {
    if (c.row_index != 0) continue;
    const css::ComputedStyle& cs = *table.children[c.group].children[c.row].children[c.cell].style;
    FixedColumn whole = fixed_column(cs.width, &cs, A);
    if (whole.kind == FixedColumn::kAuto) continue;
    // A spanning cell's width is shared evenly, each column taking its
    // share unless a column element gave it its own: a length's less the
    // spacing between the columns, a percentage's without the cell's
    // borders and padding.
    uint32_t n = std::min<uint32_t>(c.colspan, columns - c.column);
    FixedColumn share = whole;
    if (n > 1 && whole.kind == FixedColumn::kLength) {
      share.width = std::max((whole.width - float(n - 1) * s) / float(n), 0.0f);
    } else if (n > 1) {
      share = {FixedColumn::kPercent, 0, whole.percent / float(n)};
    }
    for (uint32_t k = c.column; k < c.column + n; ++k) {
      if (given[k]) continue;
      cols[k] = share;
      given[k] = true;
    }
  }
  return cols;
}

// The columns of a table: those of the grid and of the column elements,
// which make columns of their own past the cells (as many as a grid may
// have).
uint32_t layout_columns(const LayoutBox& table, const TableGrid& grid) {
  size_t elements = table.column_boxes ? table.column_boxes->widths.size() : 0;
  return std::max<uint32_t>(grid.columns, uint32_t(std::min<size_t>(elements, kMaxTableColumns)));
}

// Spreads `extra` over the columns of a kind in proportion to their widths
// `w` (evenly where those are all 0, or when `evenly`). Shares are whole
// 64ths of a pixel, the last column taking what is left, as in Chromium.
void spread(std::vector<float>& w, const std::vector<FixedColumn>& cols, FixedColumn::Kind kind, float extra,
            bool evenly) {
  float sum = 0;
  size_t n = 0, last = cols.size();
  for (size_t k = 0; k < cols.size(); ++k) {
    if (cols[k].kind == kind) sum += w[k], ++n, last = k;
  }
  if (sum <= 0) evenly = true;
  float left = extra;
  for (size_t k = 0; k < cols.size(); ++k) {
    if (cols[k].kind != kind) continue;
    float share = k == last ? left : to_layout_unit(evenly ? extra / float(n) : extra * w[k] / sum);
    w[k] += share;
    left -= share;
  }
}

}  // namespace

std::vector<float> fixed_table_columns(const LayoutBox& table, std::span<const TableCell> cells, uint32_t columns,
                                       float A) {
  std::vector<FixedColumn> cols = fixed_columns(table, cells, columns, A);
  // Percentages past 100 in all are scaled down to make 100.
  float percents = 0;
  for (const FixedColumn& c : cols) percents += c.kind == FixedColumn::kPercent ? c.percent : 0;
  float scale = percents > 100 ? 100 / percents : 1;
  std::vector<float> w(columns, 0);
  float sums[3] = {0, 0, 0};
  size_t counts[3] = {0, 0, 0};
  for (uint32_t k = 0; k < columns; ++k) {
    const FixedColumn& c = cols[k];
    if (c.kind == FixedColumn::kLength) w[k] = c.width;
    if (c.kind == FixedColumn::kPercent) w[k] = percent_column_width(c, A, scale);
    sums[c.kind] += w[k], ++counts[c.kind];
  }
  // Lengths are kept; percentages share what they leave, never more; the
  // other columns share what is left then, evenly.
  float room = std::max(A - sums[FixedColumn::kLength], 0.0f);
  if (sums[FixedColumn::kPercent] > room) {
    // Scaled down to the room, in whole 64ths: what they drop goes to the
    // auto columns, or without any to the last percentage column.
    float kept = 0;
    uint32_t last = columns;
    for (uint32_t k = 0; k < columns; ++k) {
      if (cols[k].kind != FixedColumn::kPercent) continue;
      w[k] = to_layout_unit(w[k] * room / sums[FixedColumn::kPercent]);
      kept += w[k], last = k;
    }
    if (counts[FixedColumn::kAuto] == 0) w[last] += room - kept, kept = room;
    sums[FixedColumn::kPercent] = kept;
  }
  room = std::max(room - sums[FixedColumn::kPercent], 0.0f);
  if (room <= 0) return w;
  if (counts[FixedColumn::kAuto] > 0) {
    spread(w, cols, FixedColumn::kAuto, room, true);
    return w;
  }
  // Without such columns, room over goes to the columns of lengths, else
  // to those of percentages, in proportion to their widths; to columns of
  // lengths evenly where every column is 0 wide.
  bool lengths = sums[FixedColumn::kLength] > 0 ||
                 (counts[FixedColumn::kLength] > 0 && !(sums[FixedColumn::kPercent] > 0));
  spread(w, cols, lengths ? FixedColumn::kLength : FixedColumn::kPercent, room, false);
  return w;
}

float fixed_table_min_width(const LayoutBox& table, std::span<const TableCell> cells, uint32_t columns) {
  float sum = 0;
  for (const FixedColumn& c : fixed_columns(table, cells, columns, 0)) {
    if (c.kind == FixedColumn::kLength) sum += c.width;
  }
  return sum;
}

uint32_t live_columns(std::span<const ColumnBounds> bounds) {
  uint32_t n = 0;
  for (const ColumnBounds& b : bounds) n += b.spanned_only ? 0 : 1;
  return n;
}

std::vector<ColumnBounds> table_column_bounds(LayoutBox& table, LayoutContext& ctx, std::span<const TableCell> cells,
                                              uint32_t columns) {
  float s = spacing_of(*table.style);
  std::vector<ColumnBounds> bounds(columns);
  for (ColumnBounds& b : bounds) b.spanned_only = true;
  // A column element's width is the column's as a cell's would be, the
  // cell's padding and borders inside it; the column then takes width and
  // spacing of its own, even without a cell starting in it.
  std::span<const LP> column_widths = element_widths(table, columns);
  for (uint32_t k = 0; k < column_widths.size(); ++k) {
    const LP& v = column_widths[k];
    if (v.kind == LP::Px || v.kind == LP::Calc) {
      bounds[k].fixed = true;
      bounds[k].max = std::max(v.resolve(0), 0.0f);
      bounds[k].spanned_only = false;
    } else if (v.kind == LP::Percent) {
      bounds[k].percent = v.a;
      bounds[k].has_percent = true;
      bounds[k].spanned_only = false;
    }
  }
  for (const TableCell& c : cells) bounds[c.column].spanned_only = false;
  std::vector<const TableCell*> order;
  for (const TableCell& c : cells) order.push_back(&c);
  // Narrower spans first, and among equal spans from the left: a span
  // shares its widths among columns that the spans inside it have sized.
  // Cells of one column each give the same bounds in any order.
  if (std::any_of(cells.begin(), cells.end(), [](const TableCell& c) { return c.colspan > 1; })) {
    std::stable_sort(order.begin(), order.end(), [](const TableCell* a, const TableCell* b) {
      return a->colspan != b->colspan ? a->colspan < b->colspan : a->column < b->column;
    });
  }
  for (const TableCell* c : order) {
    LayoutBox& cell = cell_box(table, *c);
    // With a set width the maximum is that width (never below the minimum).
    const bool in_cell = std::exchange(ctx.in_cell, true);
    auto [m, M] = intrinsic_widths(cell, ctx);
    ctx.in_cell = in_cell;
    const LP& width = cell.style->width;
    bool fixed = width.kind == LP::Px || width.kind == LP::Calc;
    float percent = width.kind == LP::Percent ? width.a : 0;
    uint32_t n = std::min<uint32_t>(c->colspan, columns - c->column);
    std::span<ColumnBounds> spanned(bounds.data() + c->column, n);
    if (n == 1) {
      // A column with a set width keeps the largest of those as its
      // maximum, whatever the maximums of auto cells in it.
      ColumnBounds& b = spanned[0];
      if (fixed && !b.fixed) b.max = M;
      if (fixed == b.fixed) b.max = std::max(b.max, M);
      b.fixed = b.fixed || fixed;
      b.min = std::max(b.min, m);
      b.max = std::max(b.max, b.min);
      b.percent = std::max(b.percent, percent);
      b.has_percent = b.has_percent || width.kind == LP::Percent;
      continue;
    }
    float S = float(live_columns(spanned) - 1) * s;
    // A spanning percentage beyond the spanned columns' own goes to the
    // columns without one, by their maximums (equally when all are 0);
    // columns only spans cross take none, as they take no width.
    float spanned_percent = 0, free_max = 0;
    uint32_t free = 0;
    for (const ColumnBounds& b : spanned) {
      spanned_percent += b.percent;
      if (!b.has_percent && !b.spanned_only) free_max += b.max, ++free;
    }
    if (percent > spanned_percent && free > 0) {
      float surplus = percent - spanned_percent;
      for (ColumnBounds& b : spanned) {
        if (b.has_percent || b.spanned_only) continue;
        b.percent = free_max > 0 ? surplus * b.max / free_max : surplus / float(free);
        b.has_percent = true;
      }
    }
    std::vector<float> mins = distribute_width(spanned, std::max(m - S, 0.0f), true);
    for (uint32_t k = 0; k < n; ++k) spanned[k].min = std::max(spanned[k].min, mins[k]);
    std::vector<float> maxs = distribute_width(spanned, std::max(M - S, 0.0f), fixed);
    for (uint32_t k = 0; k < n; ++k) spanned[k].max = std::max({spanned[k].max, spanned[k].min, maxs[k]});
  }
  // Percentages past 100 in all are cut from the right: each column keeps
  // what the columns before it leave.
  float percents = 0;
  for (ColumnBounds& b : bounds) {
    b.percent = std::min(b.percent, 100 - percents);
    percents += b.percent;
  }
  return bounds;
}

namespace {

// Wider than any page: the max-content of a table whose percentages take
// all of it beside columns that need room too.
constexpr float kUnboundedTableWidth = 1e6f;

// The columns' max-content: as wide as every column's maximum needs, and
// as wide as each percentage column needs for its maximum to be its
// percentage of it, and as wide as the columns without one (or of 0%)
// need for their maximums to fit in the percentage the others leave; those
// two in whole 64ths of a pixel, as Chromium rounds them down. Without
// `percentages` only the first.
float columns_max_content(const std::vector<ColumnBounds>& bounds, bool percentages) {
  float sum = 0, by_percent = 0, rest = 0, percents = 0;
  for (const ColumnBounds& b : bounds) {
    sum += b.max;
    if (b.percent > 0) {
      by_percent = std::max(by_percent, to_layout_unit(b.max * 100 / b.percent));
      percents += b.percent;
    } else {
      rest += b.max;
    }
  }
  if (!percentages) return sum;
  percents = std::min(percents, 100.0f);
  float by_rest = rest <= 0        ? 0
                  : percents >= 100 ? kUnboundedTableWidth
                                    : to_layout_unit(rest * 100 / (100 - percents));
  return std::max({sum, by_percent, by_rest});
}

}  // namespace

std::pair<float, float> table_intrinsic_widths(LayoutBox& table, LayoutContext& ctx) {
  const css::ComputedStyle& ts = *table.style;
  float s = spacing_of(ts);
  TableGrid grid = build_table_grid(table.children);
  float edges = edges_h(ts, 0);
  float mn, mx;
  if (ts.table_layout == 1 && !is_auto(ts.width)) {
    // A fixed layout takes its columns from their lengths, not their content.
    uint32_t columns = layout_columns(table, grid);
    float spacing = columns == 0 ? 0 : float(columns + 1) * s;
    mn = mx = spacing + edges + fixed_table_min_width(table, grid.cells, columns);
    // A width that is a share of the container's asks for all of it.
    if (ts.width.kind == LP::Percent || (ts.width.kind == LP::Calc && ts.width.b != 0)) mx = kUnboundedTableWidth;
  } else {
    grid.columns = layout_columns(table, grid);
    std::vector<ColumnBounds> bounds = table_column_bounds(table, ctx, grid.cells, grid.columns);
    float spacing = grid.columns == 0 ? 0 : float(live_columns(bounds) + 1) * s;
    mn = spacing + edges, mx = spacing + edges + columns_max_content(bounds, !ctx.in_cell);
    for (const ColumnBounds& b : bounds) mn += b.min;
  }
  // A caption is as wide as the table's border box: it widens the table to
  // its own min-content, never further (longer captions wrap).
  for (LayoutBox& k : table.children) {
    if (k.kind == BoxKind::RowGroup || is_out_of_flow(*k.style)) continue;
    float kmn = intrinsic_widths(k, ctx).first;
    mn = std::max(mn, kmn);
    mx = std::max(mx, kmn);
  }
  return {mn, mx};
}

namespace {

// The border-box height a cell's height property asks for (a length; 0 for
// auto, percentages and calc() mixing one in, which Chromium leaves aside).
float specified_height(const LayoutBox& cell) {
  const css::ComputedStyle& s = *cell.style;
  if (s.height.kind != LP::Px) return 0;
  auto v = resolve_height(s.height, std::nullopt);
  float edges = cell.border[kTop] + cell.border[kBottom] + cell.padding[kTop] + cell.padding[kBottom];
  return as_border_box(*v, edges, s);
}

// How far a cell's baseline lies below its top, laid out at y 0: that
// of its first line, or the bottom of its content box without one.
float cell_baseline_depth(const LayoutBox& cell) {
  if (std::optional<float> b = cell.first_baseline()) return *b - cell.rect.y;
  return std::max(cell.rect.h, specified_height(cell)) - cell.border[kBottom] - cell.padding[kBottom];
}

// Whether a cell holds anything in flow: not only absolutely positioned
// boxes, and lines with nothing else on them (an empty inline element is
// something).
bool holds_in_flow_content(const LayoutBox& cell, const dom::Document& document) {
  auto out_of_flow_item = [&](const InlineItem& item) {
    if (const auto* a = std::get_if<AtomicItem>(&item)) return is_out_of_flow(*a->box->style);
    const auto* t = std::get_if<TextItem>(&item);
    return t && !(t->node && document.node(*t->node).data.is_element());
  };
  return std::any_of(cell.children.begin(), cell.children.end(), [&](const LayoutBox& c) {
    if (c.kind == BoxKind::Inline && c.inline_layout && c.inline_layout->phantom) {
      return !std::all_of(c.inline_layout->items.begin(), c.inline_layout->items.end(), out_of_flow_item);
    }
    return !is_out_of_flow(*c.style);
  });
}

// Per cell how far it moves down so that the baselines of the cells of
// each row that align on it meet (0 for the others), from how deep each
// cell's baseline lies; `lowest` gets per row how deep the baseline lies
// below its top.
std::vector<float> baseline_drops(LayoutBox& table, const dom::Document& document, const TableGrid& grid,
                                  const std::vector<float>& depth, std::vector<float>& lowest) {
  lowest.assign(grid.rows, 0);
  std::vector<float> drops(grid.cells.size(), 0);
  for (size_t i = 0; i < grid.cells.size(); ++i) {
    const TableCell& c = grid.cells[i];
    if (!aligns_on_baseline(cell_box(table, c)) || c.row_index >= grid.rows) continue;
    lowest[c.row_index] = std::max(lowest[c.row_index], depth[i]);
  }
  // A cell holding only boxes out of flow sets where the baseline lies but
  // is not moved to it: their static positions stay at its top, as in
  // Chromium.
  for (size_t i = 0; i < grid.cells.size(); ++i) {
    const TableCell& c = grid.cells[i];
    const LayoutBox& cell = cell_box(table, c);
    if (aligns_on_baseline(cell) && c.row_index < grid.rows && holds_in_flow_content(cell, document)) {
      drops[i] = lowest[c.row_index] - depth[i];
    }
  }
  return drops;
}

// Lays a cell out in its column at y 0, as its row's cell, and notes its
// height and baseline for its placement.
void lay_out_cell(LayoutBox& cell, LayoutContext& ctx, float x, float w) {
  FloatLists fresh;
  // What the table did with the cell after its last layout is not what
  // a layout leaves: the layout runs again.
  cell.forget_layout();
  ctx.row_cell_next = true;
  const bool in_cell = std::exchange(ctx.in_cell, true);
  layout_box(cell, ctx, x, 0, w, std::nullopt, w, std::nullopt, fresh);
  ctx.in_cell = in_cell;
  if (!cell.placement) cell.placement = std::make_unique<CellPlacement>();
  CellPlacement& p = *cell.placement;
  p.pass = cell.last_layout.pass;
  p.reusable = cell.last_layout.reusable;
  p.content_height = cell.rect.h;
  p.baseline_depth = aligns_on_baseline(cell) ? cell_baseline_depth(cell) : 0;
}

// Whether a pass that may reuse geometry keeps the cell as the table's
// last layout left it: nothing inside changed, and it is laid out as then,
// in a column of the same x and width at the same depth.
bool keeps_cell(const LayoutBox& cell, const LayoutContext& ctx, float x, float w) {
  const LayoutRecord& r = cell.last_layout;
  const CellPlacement* p = cell.placement.get();
  return ctx.reuse && !cell.dirty && p && p->reusable && r.pass != 0 && p->pass == r.pass && r.row_cell &&
         !r.centered && r.depth == std::min<uint32_t>(ctx.depth, 65535) && r.x == x && r.y == 0 && r.cb_width == w &&
         r.width_override == w && !r.cb_height && !r.height_override;
}

// Whether a box contains the absolutely positioned boxes inside it: it is
// positioned, or contains fixed ones too.
bool holds_positioned(const LayoutBox& b) { return b.style->position != 0 || contains_fixed(*b.style); }

// Per row of the grid, whether its row group (bit 1) and the row itself
// (bit 2) hold positioned boxes.
constexpr uint8_t kGroupHolds = 1, kRowHolds = 2;
std::vector<uint8_t> positioned_parts(const LayoutBox& table, uint32_t rows) {
  std::vector<uint8_t> holds(rows, 0);
  uint32_t index = 0;
  for (const LayoutBox& g : table.children) {
    if (g.kind != BoxKind::RowGroup) continue;
    const uint8_t group = holds_positioned(g) ? kGroupHolds : 0;
    for (const LayoutBox& r : g.children) {
      if (index >= rows) break;
      holds[index++] = group | (holds_positioned(r) ? kRowHolds : 0);
    }
  }
  return holds;
}

// While a cell is laid out, the containing blocks its row group and row
// make (when they hold positioned boxes, `holds`) are not placed yet: what
// they contain waits for them. Gives how many entries it pushed.
size_t push_waiting_parts(LayoutContext& ctx, const LayoutBox& group, const LayoutBox& row, uint8_t holds) {
  size_t pushed = 0;
  for (const LayoutBox* part : {&group, &row}) {
    if (!(holds & (part == &group ? kGroupHolds : kRowHolds))) continue;
    ContainingBlock cb;
    cb.defers = true;
    cb.holds_fixed = contains_fixed(*part->style);
    ctx.containing_blocks.push_back(cb);
    ++pushed;
  }
  return pushed;
}

// Lays the positioned boxes a placed cell, row or row group contains out
// against its padding box.
void lay_out_contained(LayoutBox& part, LayoutContext& ctx) {
  ContainingBlock cb;
  cb.holds_fixed = contains_fixed(*part.style);
  cb.height_known = 1;
  cb.x = part.rect.x + part.border[kLeft];
  cb.y = part.rect.y + part.border[kTop];
  cb.width = std::max(part.rect.w - part.border[kLeft] - part.border[kRight], 0.0f);
  cb.height = std::max(part.rect.h - part.border[kTop] - part.border[kBottom], 0.0f);
  ctx.containing_blocks.push_back(cb);
  relayout_contained_positioned(part, ctx, cb.holds_fixed);
  ctx.containing_blocks.pop_back();
}

// Lays a cell of the table out as lay_out_cell does, with the containing
// blocks of its row group and row (`holds`) waiting on the stack.
void lay_out_cell_in(LayoutBox& table, const TableCell& c, LayoutContext& ctx, float x, float w, uint8_t holds) {
  LayoutBox& group = table.children[c.group];
  size_t pushed = holds ? push_waiting_parts(ctx, group, group.children[c.row], holds) : 0;
  lay_out_cell(group.children[c.row].children[c.cell], ctx, x, w);
  ctx.containing_blocks.resize(ctx.containing_blocks.size() - pushed);
}

// Lays out what positioned rows and row groups contain, then moves those
// relatively positioned by their offsets (`width`, the table's content
// width, for percentages), with all they hold.
void place_positioned_parts(LayoutBox& table, LayoutContext& ctx, float width, std::span<const uint8_t> holds) {
  constexpr uint8_t kRelative = 1;
  auto offset = [&](LayoutBox& part) {
    const css::ComputedStyle& s = *part.style;
    if (s.position != kRelative) return;
    float dx = !is_auto(s.inset[kLeft])    ? s.inset[kLeft].resolve(width)
               : !is_auto(s.inset[kRight]) ? -s.inset[kRight].resolve(width)
                                           : 0;
    float dy = 0;
    if (auto top = resolve_height(s.inset[kTop], std::nullopt)) {
      dy = *top;
    } else if (auto bottom = resolve_height(s.inset[kBottom], std::nullopt)) {
      dy = -*bottom;
    }
    part.translate(dx, dy);
  };
  uint32_t index = 0;
  for (LayoutBox& g : table.children) {
    if (g.kind != BoxKind::RowGroup) continue;
    const uint32_t first = index;
    for (LayoutBox& r : g.children) {
      if (index < holds.size() && holds[index++] & kRowHolds) lay_out_contained(r, ctx);
    }
    if (first < holds.size() && holds[first] & kGroupHolds) lay_out_contained(g, ctx);
    for (LayoutBox& r : g.children) offset(r);
    offset(g);
  }
}

// Where a right-to-left table puts what its columns' left-to-right layout
// puts at `left`, `width` wide: mirrored in the grid from `x`, `grid_width`
// wide, so that its first column lies at the right.
float mirrored_x(float left, float width, float x, float grid_width) { return 2 * x + grid_width - left - width; }

// Places the rows and row groups: a group with rows starts a row spacing
// below what comes before it, its rows one spacing apart; a group without
// rows lies right where the one before it ends (at `top` for the first)
// and is as tall as it asks all the same. One spacing follows the last
// group. Rows and groups span the columns from `left`, `width` wide; each
// row's top goes to `row_y`. A collapsed row (per row of the grid in
// `collapsed`, when it is not empty) takes no spacing: it lies where the
// row above it in its group ends, or at its group's top. Gives the bottom
// of the grid.
float place_rows(LayoutBox& table, const TableRowHeights& heights, std::vector<float>& row_y, float top, float left,
                 float width, float sy, std::span<const uint8_t> collapsed = {}) {
  float y = top;
  size_t group = 0;
  uint32_t index = 0;
  for (LayoutBox& g : table.children) {
    if (g.kind != BoxKind::RowGroup) continue;
    if (!g.children.empty()) y += sy;
    const float group_top = y;
    bool shown = false;  // a row of the group lies above
    for (LayoutBox& r : g.children) {
      if (index >= row_y.size()) break;
      if (!collapsed.empty() && collapsed[index]) {
        row_y[index] = shown ? y - sy : y;
        r.rect = Rect{left, row_y[index], width, heights.rows[index]};
        ++index;
        continue;
      }
      row_y[index] = y;
      r.rect = Rect{left, y, width, heights.rows[index]};
      y += heights.rows[index] + sy;
      shown = true;
      ++index;
    }
    g.rect = Rect{left, group_top, width, heights.groups[group]};
    y = group_top + heights.groups[group++];
  }
  return group > 0 ? y + sy : y;
}

// Takes the collapsed rows out once the rows are sized: they keep no
// height, and a row group holding one is as tall as its rows that show
// and the spacing between them.
void collapse_rows(const LayoutBox& table, TableRowHeights& heights, std::span<const uint8_t> collapsed, float sy) {
  size_t group = 0;
  uint32_t index = 0;
  for (const LayoutBox& g : table.children) {
    if (g.kind != BoxKind::RowGroup) continue;
    float shown = 0;
    uint32_t count = 0;
    bool any = false;
    for (size_t r = 0; r < g.children.size() && index < collapsed.size(); ++r, ++index) {
      if (collapsed[index]) {
        heights.rows[index] = 0, any = true;
      } else {
        shown += heights.rows[index], ++count;
      }
    }
    if (any) heights.groups[group] = count > 0 ? shown + float(count - 1) * sy : 0;
    ++group;
  }
}

}  // namespace

bool aligns_on_baseline(const LayoutBox& cell) {
  uint32_t a = cell.style->vertical_align_kind;
  return a != kVerticalTop && a != kVerticalMiddle && a != kVerticalBottom && !cell.children.empty();
}

float row_baseline(const LayoutBox& row) {
  std::optional<float> aligned, bottom;
  for (const LayoutBox& cell : row.children) {
    float content_bottom = cell.rect.y + cell.rect.h - cell.border[kBottom] - cell.padding[kBottom];
    bottom = std::max(bottom.value_or(content_bottom), content_bottom);
    if (!aligns_on_baseline(cell)) continue;
    float b = cell.first_baseline().value_or(content_bottom);
    aligned = std::max(aligned.value_or(b), b);
  }
  return aligned.value_or(bottom.value_or(row.rect.y));
}

float layout_table_captions(LayoutBox& table, LayoutContext& ctx, float x, float y, float W, bool below) {
  float top = y;
  for (LayoutBox& k : table.children) {
    if (k.kind == BoxKind::RowGroup || is_out_of_flow(*k.style) || (k.style->caption_side == 1) != below) continue;
    FloatLists fresh;
    float margin_top = is_auto(k.style->margin[kTop]) ? 0 : k.style->margin[kTop].resolve(W);
    float margin_bottom = layout_box(k, ctx, x, top + margin_top, W, std::nullopt, std::nullopt, std::nullopt, fresh);
    top = k.rect.y + k.rect.h + margin_bottom;
  }
  return top - y;
}

namespace {

// The widths of the columns of a table's grid in content width W, with
// spacing s between them; `spaced` gets per column whether a spacing
// follows it (columns only spans cross take none).
std::vector<float> column_widths(LayoutBox& table, LayoutContext& ctx, const TableGrid& grid, float W, float s,
                                 std::vector<uint8_t>& spaced) {
  const css::ComputedStyle& ts = *table.style;
  spaced.assign(grid.columns, 1);
  if (ts.table_layout == 1 && !is_auto(ts.width)) {
    return fixed_table_columns(table, grid.cells, grid.columns, std::max(W - float(grid.columns + 1) * s, 0.0f));
  }
  std::vector<ColumnBounds> bounds = table_column_bounds(table, ctx, grid.cells, grid.columns);
  for (uint32_t k = 0; k < grid.columns; ++k) spaced[k] = bounds[k].spanned_only ? 0 : 1;
  return distribute_width(bounds, std::max(W - float(live_columns(bounds) + 1) * s, 0.0f), true);
}

// The x of each column's start (and past the last, where the next would
// start) from x, with its width and a spacing after it where `spaced`.
std::vector<float> column_starts(std::span<const float> widths, std::span<const uint8_t> spaced, float x, float s) {
  std::vector<float> column_x(widths.size() + 1);
  column_x[0] = x + s;
  for (size_t k = 0; k < widths.size(); ++k) column_x[k + 1] = column_x[k] + widths[k] + float(spaced[k]) * s;
  return column_x;
}

// Takes the collapsed columns out: they keep no width and no spacing.
// Gives per column whether it starts where the column before it that
// shows ends, not a spacing further (collapsed after such a one).
std::vector<uint8_t> collapse_columns(std::span<const uint8_t> collapsed, std::vector<float>& widths,
                                      std::vector<uint8_t>& spaced) {
  std::vector<uint8_t> at_end(widths.size(), 0);
  bool shown = false;
  for (size_t k = 0; k < widths.size(); ++k) {
    if (k < collapsed.size() && collapsed[k]) {
      widths[k] = 0, spaced[k] = 0;
      at_end[k] = shown;
    } else {
      shown = shown || spaced[k];
    }
  }
  return at_end;
}

}  // namespace

float collapsed_columns_width(LayoutBox& table, LayoutContext& ctx, float W) {
  if (!table.column_boxes || !any_set(table.column_boxes->collapsed)) return 0;
  TableGrid grid = build_table_grid(table.children);
  grid.columns = layout_columns(table, grid);
  std::span<const uint8_t> collapsed = collapsed_columns(table, grid.columns);
  if (!any_set(collapsed)) return 0;
  float s = spacing_of(*table.style);
  std::vector<uint8_t> spaced;
  std::vector<float> widths = column_widths(table, ctx, grid, W, s, spaced);
  // Each collapsed column takes a spacing with it, but for one when they
  // all collapse: the spacings at the table's sides stay.
  float lost = 0;
  uint32_t gone = 0;
  for (size_t k = 0; k < collapsed.size(); ++k) {
    if (collapsed[k] && spaced[k]) lost += widths[k], ++gone;
  }
  uint32_t live = 0;
  for (uint8_t k : spaced) live += k;
  lost += float(gone == live && gone > 0 ? gone - 1 : gone) * s;
  // The table stays as wide as its captions' min-content: its rows span
  // what that leaves beyond its columns.
  float captions = 0;
  for (LayoutBox& k : table.children) {
    if (k.kind == BoxKind::RowGroup || is_out_of_flow(*k.style)) continue;
    captions = std::max(captions, intrinsic_widths(k, ctx).first);
  }
  return std::clamp(W + edges_h(*table.style, 0) - captions, 0.0f, lost);
}

float layout_table(LayoutBox& table, LayoutContext& ctx, float x, float y, float W, std::optional<float> height,
                   float collapsed_width, float* collapsed_height) {
  const css::ComputedStyle& ts = *table.style;
  float top = y;
  TableGrid grid = build_table_grid(table.children);
  const uint32_t cell_columns = grid.columns;
  grid.columns = layout_columns(table, grid);
  // Without a column there is no spacing either: rows and row groups lie at
  // the top of the table's content, as high as their heights ask.
  float s = grid.columns == 0 ? 0 : spacing_of(ts), sy = grid.columns == 0 ? 0 : row_spacing_of(ts);
  std::vector<uint8_t> spaced;  // the columns followed by a spacing
  std::vector<float> widths = column_widths(table, ctx, grid, W + collapsed_width, s, spaced);
  std::vector<float> column_x = column_starts(widths, spaced, x, s);
  // The grid's width: the content box's, or the columns' where they
  // overflow it. A right-to-left table's columns run from its right.
  auto grid_width = [&] { return grid.columns == 0 ? W : std::max(column_x[grid.columns] - x, W); };
  const bool rtl = ts.direction == 1;

  // Per cell the height of its content and the height it asks of its rows,
  // and how deep its baseline lies. A cell laid out as at the table's last
  // layout keeps what it had then (see CellPlacement).
  std::vector<float> content_heights, cell_heights, depths;
  std::vector<uint8_t> kept(grid.cells.size(), 0);
  const std::vector<uint8_t> holds = positioned_parts(table, grid.rows);
  // A collapsed column after one that shows starts where that one ends
  // (`at_end`), not a spacing further.
  std::vector<uint8_t> at_end;
  auto ltr_x = [&](const TableCell& c) { return column_x[c.column] - (at_end.empty() || !at_end[c.column] ? 0 : s); };
  auto cell_width = [&](const TableCell& c) { return std::max(column_x[c.column + c.colspan] - s - ltr_x(c), 0.0f); };
  auto cell_x = [&](const TableCell& c) {
    return rtl ? mirrored_x(ltr_x(c), cell_width(c), x, grid_width()) : ltr_x(c);
  };
  for (size_t i = 0; i < grid.cells.size(); ++i) {
    const TableCell& c = grid.cells[i];
    LayoutBox& cell = cell_box(table, c);
    float w = cell_width(c);
    kept[i] = keeps_cell(cell, ctx, cell_x(c), w);
    if (!kept[i]) lay_out_cell_in(table, c, ctx, cell_x(c), w, holds[c.row_index]);
    content_heights.push_back(cell.placement->content_height);
    depths.push_back(cell.placement->baseline_depth);
    cell_heights.push_back(std::max(content_heights.back(), specified_height(cell)));
  }
  // Baseline-aligned cells move down to their row's lowest baseline, and
  // ask of their rows the height that takes. A cell spanning rows that
  // aligns on the baseline of its first makes that row at least as tall as
  // the baseline lies deep.
  std::vector<float> baselines, row_least(grid.rows, 0);
  std::vector<float> drops = baseline_drops(table, ctx.document, grid, depths, baselines);
  for (size_t i = 0; i < grid.cells.size(); ++i) {
    const TableCell& c = grid.cells[i];
    cell_heights[i] = std::max(cell_heights[i], content_heights[i] + drops[i]);
    if (c.rowspan > 1 && c.row_index < grid.rows && aligns_on_baseline(cell_box(table, c))) {
      row_least[c.row_index] = baselines[c.row_index];
    }
  }

  // The columns fill the content box between the outer spacings, or
  // overflow it: where their float sum falls short by its last bits, the
  // rows still span the content box's width less the spacings.
  // Collapsed columns give up their room once the rows are sized: the
  // cells they move or narrow are laid out again where they end up.
  std::vector<uint8_t> relaid;
  const std::span<const uint8_t> collapsed = collapsed_columns(table, grid.columns);
  if (any_set(collapsed)) {
    std::vector<std::pair<float, float>> was;
    for (const TableCell& c : grid.cells) was.emplace_back(cell_x(c), cell_width(c));
    at_end = collapse_columns(collapsed, widths, spaced);
    column_x = column_starts(widths, spaced, x, s);
    relaid.resize(grid.cells.size());
    for (size_t i = 0; i < grid.cells.size(); ++i) {
      relaid[i] = was[i] != std::pair(cell_x(grid.cells[i]), cell_width(grid.cells[i]));
    }
  }
  float span = grid_width() - 2 * s;
  TableRowHeights heights = table_row_heights(table, grid, cell_heights, row_least, sy, height);
  std::vector<float> row_y(grid.rows);
  const std::vector<uint8_t> collapsed_row = collapsed_rows(table, grid.rows);
  float full = 0;  // the bottom without the collapsed rows taken out
  if (!collapsed_row.empty()) {
    full = place_rows(table, heights, row_y, top, x + s, std::max(span, 0.0f), sy);
    collapse_rows(table, heights, collapsed_row, sy);
  }
  const float bottom = place_rows(table, heights, row_y, top, x + s, std::max(span, 0.0f), sy, collapsed_row);
  if (collapsed_height) *collapsed_height = collapsed_row.empty() ? 0 : full - bottom;
  // The column elements span the row groups, from the first's top to the
  // last's bottom.
  std::optional<std::pair<float, float>> groups_span;
  for (const LayoutBox& g : table.children) {
    if (g.kind != BoxKind::RowGroup) continue;
    if (!groups_span) groups_span.emplace(g.rect.y, 0.0f);
    groups_span->second = g.rect.y + g.rect.h;
  }

  for (size_t i = 0; i < grid.cells.size(); ++i) {
    const TableCell& c = grid.cells[i];
    LayoutBox& cell = cell_box(table, c);
    uint32_t last = std::min<uint32_t>(c.row_index + c.rowspan, grid.rows) - 1;
    // A cell whose first row collapses collapses with it.
    float area = !collapsed_row.empty() && collapsed_row[c.row_index]
                     ? 0
                     : row_y[last] + heights.rows[last] - row_y[c.row_index];
    float free = area - content_heights[i];
    uint32_t align = cell.style->vertical_align_kind;
    float shift = (free > 0 && align == kVerticalMiddle ? free / 2 : 0) + (free > 0 && align == kVerticalBottom ? free : 0) +
                  std::max(drops[i], 0.0f);
    const float x = cell_x(c), y = row_y[c.row_index];
    const bool moved = !relaid.empty() && relaid[i];
    // A cell all of whose columns collapse is not seen.
    if (!relaid.empty()) {
      const uint32_t end = std::min<uint32_t>(c.column + c.colspan, uint32_t(collapsed.size()));
      cell.past_cut = end == c.column + c.colspan &&
                      std::all_of(collapsed.begin() + c.column, collapsed.begin() + end, [](uint8_t k) { return k; });
    }
    CellPlacement& p = *cell.placement;
    if (kept[i] && !moved && p.area == area && p.shift == shift) {
      // Stretched and moved as before: the cell only moves with its row.
      float dx = x + p.offset_x - cell.rect.x, dy = y + p.offset_y - cell.rect.y;
      if (dx != 0 || dy != 0) cell.translate(dx, dy);
      LayoutRecord& r = cell.last_layout;
      r.kept = r.kept || r.pass != ctx.pass;
      r.pass = p.pass = ctx.pass;
      ++ctx.reused_boxes;
      continue;
    }
    if (kept[i] || moved) lay_out_cell_in(table, c, ctx, x, cell_width(c), holds[c.row_index]);
    cell.place(0, y);
    cell.rect.h = area;
    cell.forget_layout();
    if (free > 0 && align == kVerticalMiddle) cell.shift_contents(free / 2);
    if (free > 0 && align == kVerticalBottom) cell.shift_contents(free);
    if (drops[i] > 0) cell.shift_contents(drops[i]);
    p.area = area;
    p.shift = shift;
    p.offset_x = cell.rect.x - x;
    p.offset_y = cell.rect.y - y;
    // Only a cell with a box inside placed after layout has any to lay out.
    if (cell.last_layout.moves && holds_positioned(cell)) lay_out_contained(cell, ctx);
  }
  place_positioned_parts(table, ctx, W, holds);
  if (TableColumnBoxes* boxes = table.column_boxes.get()) {
    // Columns past the cells that take no room are past the grid: their
    // elements lie where their groups start.
    uint32_t shown = grid.columns;
    while (shown > cell_columns && !spaced[shown - 1]) --shown;
    boxes->column_x.resize(shown);
    boxes->column_w.resize(shown);
    // A column only spans cross takes no room: it lies where the column
    // before it ends.
    for (uint32_t k = 0; k < shown; ++k) {
      if (rtl) {
        boxes->column_x[k] = k > 0 && !spaced[k] ? boxes->column_x[k - 1] - widths[k]
                                                 : mirrored_x(column_x[k], widths[k], x, grid_width()) - x;
      } else {
        boxes->column_x[k] = k > 0 && !spaced[k] ? boxes->column_x[k - 1] + boxes->column_w[k - 1] : column_x[k] - x;
      }
      boxes->column_w[k] = widths[k];
    }
    boxes->rows_top = groups_span ? groups_span->first - y : 0;
    boxes->rows_height = groups_span ? groups_span->second - groups_span->first : 0;
  }
  return bottom - y;
}

}  // namespace layout
