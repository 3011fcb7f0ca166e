// Tables whose borders collapse: the border chosen for each edge of the
// grid among everything that meets there, and the halves of those borders
// the table and its cells take as border widths of their own.
#include <algorithm>
#include <array>
#include <functional>
#include <memory>

#include "layout/sizing.h"
#include "layout/table.h"

namespace layout {

namespace {

using namespace sizing;

constexpr uint8_t kNoBorder = 0, kHidden = 1;
constexpr uint8_t kColumn = 16, kColumnGroup = 17;

// The rank of a border style among conflicting ones: double, solid,
// dashed, dotted, ridge, outset, groove, inset, then none (hidden is
// weighed before any rank).
uint8_t style_rank(uint8_t style) {
  // none, hidden, solid, dashed, dotted, double, groove, ridge, inset, outset
  static constexpr uint8_t kRank[10] = {0, 0, 7, 6, 5, 8, 2, 4, 1, 3};
  return style < 10 ? kRank[style] : 0;
}

CollapsedEdge side_of(const css::ComputedStyle& s, size_t side) {
  uint8_t style = s.border_style[side];
  float width = style == kNoBorder || style == kHidden ? 0 : s.border_width[side];
  return {width, style, s.border_color[side]};
}

// Keeps the winner among the borders offered for one edge, in order of
// precedence by origin: a later one replaces it only when it wins outright.
struct EdgeChoice {
  CollapsedEdge best;
  bool any = false;
  void offer(const css::ComputedStyle* s, size_t side) {
    if (!s) return;
    CollapsedEdge e = side_of(*s, side);
    if (!any || wins_edge(e, best)) best = e, any = true;
  }
  CollapsedEdge chosen() const { return best.style == kHidden ? CollapsedEdge{0, kHidden, best.color} : best; }
};

// The rows of a table in grid order with their groups.
struct GridRow {
  const LayoutBox* row;
  const LayoutBox* group;
  bool first_in_group, last_in_group;
};

std::vector<GridRow> grid_rows_of(const LayoutBox& table) {
  std::vector<GridRow> rows;
  for (const LayoutBox& g : table.children) {
    if (g.kind != BoxKind::RowGroup) continue;
    for (size_t i = 0; i < g.children.size(); ++i) {
      rows.push_back({&g.children[i], &g, i == 0, i + 1 == g.children.size()});
    }
  }
  return rows;
}

}  // namespace

bool wins_edge(const CollapsedEdge& a, const CollapsedEdge& b) {
  if ((a.style == kHidden) != (b.style == kHidden)) return a.style == kHidden;
  if (a.width != b.width) return a.width > b.width;
  return style_rank(a.style) > style_rank(b.style);
}

MergedGrid merged_table_grid(std::span<const LayoutBox> children, std::span<const ColumnStyles> columns) {
  MergedGrid m{build_table_grid(children), {}, 0};
  // A column element that sets a width keeps its column, even past the
  // cells (as automatic layout sizes it).
  auto sized = [&](uint32_t k) {
    if (k >= columns.size()) return false;
    const ColumnStyles& c = columns[k];
    return (c.column && c.column->width.kind != css::LengthPercentage::Auto) ||
           (c.group && c.group->width.kind != css::LengthPercentage::Auto);
  };
  uint32_t last_sized = 0;
  for (uint32_t k = 0; k < std::min<size_t>(columns.size(), kMaxTableColumns); ++k) {
    if (sized(k)) last_sized = k + 1;
  }
  m.grid.columns = std::max(m.grid.columns, last_sized);
  m.full_columns = m.grid.columns;
  std::vector<uint8_t> starts(m.grid.columns, 0);
  for (uint32_t k = 0; k < m.grid.columns; ++k) starts[k] = sized(k);
  for (const TableCell& c : m.grid.cells) starts[c.column] = 1;
  // Per column of the full grid the merged columns before it.
  std::vector<uint32_t> before(m.grid.columns + 1, 0);
  for (uint32_t k = 0; k < m.grid.columns; ++k) {
    before[k + 1] = before[k] + starts[k];
    if (starts[k]) m.kept.push_back(k);
  }
  for (TableCell& c : m.grid.cells) {
    uint32_t end = std::min<uint32_t>(c.column + c.colspan, m.grid.columns);
    c.colspan = uint16_t(before[end] - before[c.column]);
    c.column = before[c.column];
  }
  m.grid.columns = uint32_t(m.kept.size());
  return m;
}

std::vector<ColumnStyles> table_columns(const dom::Document& document, const css::DocumentStyles& styles,
                                        NodeId table) {
  std::vector<ColumnStyles> out;
  auto style = [&](NodeId n) -> css::SharedStyle { return n < styles.styles.size() ? styles.styles[n] : nullptr; };
  auto span = [&](NodeId n) {
    const dom::ElementData* e = document.element(n);
    return e ? parse_span(e->get_attribute("span")) : uint16_t(1);
  };
  auto add = [&](const css::SharedStyle& column, const css::SharedStyle& group, uint16_t n) {
    for (uint16_t k = 0; k < n && out.size() < kMaxTableColumns; ++k) out.push_back({column, group, false, false});
  };
  for (NodeId child : element_children(document, styles, table)) {
    css::SharedStyle s = style(child);
    if (!s) continue;
    if (s->display == kColumn) {
      add(s, nullptr, span(child));
      continue;
    }
    if (s->display != kColumnGroup) continue;
    size_t first = out.size();
    bool has_columns = false;
    for (NodeId col : element_children(document, styles, child)) {
      css::SharedStyle cs = style(col);
      if (!cs || cs->display != kColumn) continue;
      has_columns = true;
      add(cs, s, span(col));
    }
    if (!has_columns) add(nullptr, s, span(child));
    if (out.size() > first) out[first].first_in_group = true, out.back().last_in_group = true;
  }
  return out;
}

std::unique_ptr<TableColumnBoxes> table_column_boxes(const dom::Document& document, const css::DocumentStyles& styles,
                                                     NodeId table) {
  std::unique_ptr<TableColumnBoxes> out;
  uint32_t next = 0;
  auto display = [&](NodeId n) { return n < styles.styles.size() && styles.styles[n] ? styles.styles[n]->display : 0; };
  auto span = [&](NodeId n) {
    const dom::ElementData* e = document.element(n);
    return e ? parse_span(e->get_attribute("span")) : uint16_t(1);
  };
  auto add = [&](NodeId n, uint32_t first, uint32_t count, uint32_t group_first) {
    if (!out) out = std::make_unique<TableColumnBoxes>();
    out->elements.push_back({n, first, count, group_first});
  };
  for (NodeId child : element_children(document, styles, table)) {
    uint8_t d = display(child);
    if (d == kColumn) {
      add(child, next, span(child), next);
      next += span(child);
      continue;
    }
    if (d != kColumnGroup) continue;
    uint32_t first = next;
    size_t group = out ? out->elements.size() : 0;
    add(child, first, 0, first);
    for (NodeId col : element_children(document, styles, child)) {
      if (display(col) != kColumn) continue;
      add(col, next, span(col), first);
      next += span(col);
    }
    // A group without columns spans as many as its own span says.
    if (next == first) next += span(child);
    out->elements[group].count = next - first;
  }
  if (out) {
    for (const ColumnStyles& c : table_columns(document, styles, table)) {
      const css::LengthPercentage* w = c.column && c.column->width.kind != css::LengthPercentage::Auto
                                           ? &c.column->width
                                           : c.group ? &c.group->width : nullptr;
      out->widths.push_back(w ? *w : css::LengthPercentage{});
      const css::ComputedStyle* own = c.column ? c.column.get() : c.group.get();
      out->collapsed.push_back(own && own->visibility == kVisibilityCollapse);
    }
  }
  return out;
}

namespace {

// Whether the edges the table chose last for its first `kept_rows` rows
// still hold in `grid`: as many columns, none of them with a column element
// (whose sides every row meets). A cell of those rows whose span now goes
// on into the new rows keeps the edges inside it and beside those rows.
bool keeps_edges_of(const LayoutBox& table, const TableGrid& grid, std::span<const ColumnStyles> columns,
                    uint32_t kept_rows) {
  if (kept_rows == 0 || !table.collapsed || !columns.empty()) return false;
  const CollapsedBorders& old = *table.collapsed;
  return old.rows == kept_rows && old.columns == grid.columns && grid.rows >= kept_rows;
}

// collapse_table_borders, from the styles the table and its cells were
// given (`given`); with `again`, a cell whose share stayed keeps its style,
// and false when the borders would not collapse now (nothing changed then).
// `kept_rows`: rows at the grid's start that stayed as they were when the
// borders were chosen last, rows having come only after them.
bool collapse_borders(LayoutBox& table, const css::SharedStyle& table_given, std::span<const ColumnStyles> columns,
                      const std::function<const css::SharedStyle*(const LayoutBox&)>& given, bool again,
                      uint32_t kept_rows) {
  css::ComputedStyle ts = css::ComputedStyle::clone(*table_given);
  for (css::LengthPercentage& p : ts.padding) p = css::LengthPercentage::px(0);
  MergedGrid merged = merged_table_grid(table.children, columns);
  const TableGrid& grid = merged.grid;
  // The column styles by merged column: its left side is its first
  // column's, its right side that of the last merged into it.
  struct MergedColumn {
    const css::ComputedStyle *column = nullptr, *group = nullptr, *right_column = nullptr, *right_group = nullptr;
    bool first_in_group = false, last_in_group = false;
  };
  std::vector<MergedColumn> merged_columns;
  for (size_t i = 0; i < merged.kept.size(); ++i) {
    uint32_t k = merged.kept[i];
    uint32_t last = (i + 1 < merged.kept.size() ? merged.kept[i + 1] : merged.full_columns) - 1;
    MergedColumn m;
    if (k < columns.size()) {
      m.column = columns[k].column.get(), m.group = columns[k].group.get(), m.first_in_group = columns[k].first_in_group;
    }
    // Past the column elements the columns have no style: the run's last
    // column element gives its right side.
    if (!columns.empty()) last = std::min<uint32_t>(last, uint32_t(columns.size()) - 1);
    if (last >= k && last < columns.size()) {
      m.right_column = columns[last].column.get(), m.right_group = columns[last].group.get();
      m.last_in_group = columns[last].last_in_group;
    }
    merged_columns.push_back(m);
  }
  const uint32_t R = grid.rows, C = grid.columns;
  // A grid past kMaxCollapsedSlots keeps its cells' own borders, side by
  // side: choosing every edge would take memory by the slot.
  if (grid.cells.empty() || R == 0 || C == 0 || uint64_t(R) * C > kMaxCollapsedSlots) {
    if (again) return false;
    // A grid without cells has no edges to choose: the table takes no
    // border either, as in Chromium.
    if (grid.cells.empty()) ts.border_width = {0, 0, 0, 0};
    table.style = std::make_shared<const css::ComputedStyle>(std::move(ts));
    return true;
  }
  std::vector<GridRow> rows = grid_rows_of(table);
  // The edges up to the row `from` stay as they were, and so do the shares
  // of the cells that end above it: only the others are looked at.
  const uint32_t from = again && keeps_edges_of(table, grid, columns, kept_rows) ? kept_rows : 0;
  auto looked_at = [&](const TableCell& c) { return c.row_index + c.rowspan >= from; };
  // Per slot the cell covering it (-1: none).
  std::vector<int32_t> owner(size_t(R) * C, -1);
  std::vector<const css::ComputedStyle*> cells(grid.cells.size(), nullptr);
  for (size_t i = 0; i < grid.cells.size(); ++i) {
    const TableCell& c = grid.cells[i];
    if (!looked_at(c)) continue;
    const css::SharedStyle* style = given(table.children[c.group].children[c.row].children[c.cell]);
    if (!style || !*style) return false;
    cells[i] = style->get();
    uint32_t r_end = std::min<uint32_t>(c.row_index + c.rowspan, R), c_end = std::min<uint32_t>(c.column + c.colspan, C);
    for (uint32_t r = c.row_index; r < r_end; ++r) {
      for (uint32_t k = c.column; k < c_end; ++k) {
        if (owner[size_t(r) * C + k] < 0) owner[size_t(r) * C + k] = int32_t(i);
      }
    }
  }
  auto cell_style = [&](int32_t i) { return i < 0 ? nullptr : cells[size_t(i)]; };
  auto column = [&](uint32_t k) -> const MergedColumn* {
    return k < merged_columns.size() ? &merged_columns[k] : nullptr;
  };
  const css::ComputedStyle* table_style = table_given.get();

  auto borders = std::make_shared<CollapsedBorders>();
  borders->rows = R, borders->columns = C;
  borders->horizontal.resize(size_t(R + 1) * C);
  borders->vertical.resize(size_t(R) * (C + 1));
  if (from > 0) {
    const CollapsedBorders& old = *table.collapsed;
    std::copy_n(old.horizontal.begin(), size_t(from) * C, borders->horizontal.begin());
    std::copy_n(old.vertical.begin(), size_t(from) * (C + 1), borders->vertical.begin());
  }
  for (uint32_t r = from; r <= R; ++r) {
    for (uint32_t k = 0; k < C; ++k) {
      int32_t up = r > 0 ? owner[size_t(r - 1) * C + k] : -1, down = r < R ? owner[size_t(r) * C + k] : -1;
      if (up >= 0 && up == down) continue;  // inside a cell spanning rows
      EdgeChoice e;
      e.offer(cell_style(up), kBottom);
      e.offer(cell_style(down), kTop);
      if (r > 0) e.offer(rows[r - 1].row->style.get(), kBottom);
      if (r < R) e.offer(rows[r].row->style.get(), kTop);
      if (r > 0 && rows[r - 1].last_in_group) e.offer(rows[r - 1].group->style.get(), kBottom);
      if (r < R && rows[r].first_in_group) e.offer(rows[r].group->style.get(), kTop);
      if (const MergedColumn* col = column(k); col && (r == 0 || r == R)) {
        e.offer(col->column, r == 0 ? kTop : kBottom);
        e.offer(col->group, r == 0 ? kTop : kBottom);
      }
      if (r == 0) e.offer(table_style, kTop);
      if (r == R) e.offer(table_style, kBottom);
      borders->horizontal[size_t(r) * C + k] = e.chosen();
    }
  }
  // The grid's columns run from the table's start side: the left in a
  // left-to-right table, the right in a right-to-left one, where the
  // vertical edges' "left" and "right" stand for start and end.
  const bool rtl = table_style->direction == 1;
  const size_t start_side = rtl ? kRight : kLeft, end_side = rtl ? kLeft : kRight;
  for (uint32_t r = from; r < R; ++r) {
    for (uint32_t k = 0; k <= C; ++k) {
      int32_t left = k > 0 ? owner[size_t(r) * C + k - 1] : -1, right = k < C ? owner[size_t(r) * C + k] : -1;
      if (left >= 0 && left == right) continue;  // inside a cell spanning columns
      EdgeChoice e;
      e.offer(cell_style(left), end_side);
      e.offer(cell_style(right), start_side);
      if (k == 0 || k == C) {
        e.offer(rows[r].row->style.get(), k == 0 ? start_side : end_side);
        e.offer(rows[r].group->style.get(), k == 0 ? start_side : end_side);
      }
      const MergedColumn* before = k > 0 ? column(k - 1) : nullptr;
      const MergedColumn* after = column(k);
      if (before) e.offer(before->right_column, end_side);
      if (after) e.offer(after->column, start_side);
      if (before && before->last_in_group) e.offer(before->right_group, end_side);
      if (after && after->first_in_group) e.offer(after->group, start_side);
      if (k == 0) e.offer(table_style, start_side);
      if (k == C) e.offer(table_style, end_side);
      borders->vertical[size_t(r) * (C + 1) + k] = e.chosen();
    }
  }

  // Each cell takes half of the widest edge along each side; the table
  // half of the widest along each of its own.
  for (size_t i = 0; i < grid.cells.size(); ++i) {
    const TableCell& c = grid.cells[i];
    if (!looked_at(c)) continue;
    uint32_t r_end = std::min<uint32_t>(c.row_index + c.rowspan, R), c_end = std::min<uint32_t>(c.column + c.colspan, C);
    float top = 0, bottom = 0, left = 0, right = 0;
    for (uint32_t k = c.column; k < c_end; ++k) {
      top = std::max(top, borders->above(c.row_index, k).width);
      bottom = std::max(bottom, borders->above(r_end, k).width);
    }
    for (uint32_t r = c.row_index; r < r_end; ++r) {
      left = std::max(left, borders->left_of(r, c.column).width);
      right = std::max(right, borders->left_of(r, c_end).width);
    }
    LayoutBox& cell = table.children[c.group].children[c.row].children[c.cell];
    if (rtl) std::swap(left, right);
    const std::array<float, 4> share{top / 2, right / 2, bottom / 2, left / 2};
    if (again && cell.collapsed_share && cell.style->border_width == share) continue;
    css::ComputedStyle cs = css::ComputedStyle::clone(*cells[i]);
    cs.border_width = share;
    cell.style = std::make_shared<const css::ComputedStyle>(std::move(cs));
    cell.collapsed_share = true;
    if (again) {
      cell.mark_dirty();
      table.children[c.group].children[c.row].mark_dirty();
      table.children[c.group].mark_dirty();
    }
  }
  float top = 0, bottom = 0, left = 0, right = 0;
  for (uint32_t k = 0; k < C; ++k) {
    top = std::max(top, borders->above(0, k).width);
    bottom = std::max(bottom, borders->above(R, k).width);
  }
  for (uint32_t r = 0; r < R; ++r) {
    left = std::max(left, borders->left_of(r, 0).width);
    right = std::max(right, borders->left_of(r, C).width);
  }
  if (rtl) std::swap(left, right);
  ts.border_width = {top / 2, right / 2, bottom / 2, left / 2};
  if (!again || table.style->border_width != ts.border_width) {
    table.style = std::make_shared<const css::ComputedStyle>(std::move(ts));
  }
  table.collapsed = std::move(borders);
  return true;
}

}  // namespace

void collapse_table_borders(LayoutBox& table, std::span<const ColumnStyles> columns) {
  const css::SharedStyle given = table.style;
  collapse_borders(table, given, columns, [](const LayoutBox& cell) { return &cell.style; }, false, 0);
}

bool collapse_table_borders_again(LayoutBox& table, const css::SharedStyle& table_given,
                                  std::span<const ColumnStyles> columns,
                                  const std::function<const css::SharedStyle*(const LayoutBox&)>& given,
                                  uint32_t kept_rows) {
  if (!table.collapsed) return false;
  return collapse_borders(table, table_given, columns, given, true, kept_rows);
}

}  // namespace layout
