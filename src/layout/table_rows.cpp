// Table row heights: what each row's cells and its own height ask, cells
// spanning rows shared among them, row groups' heights shared among their
// rows, and a table's height shared among its groups and then their rows.
// Sizes are whole 64ths of a pixel and shares drop what lies past the last
// 64th, the last row or group shared among taking what is left, as in
// Chromium, so that rows line up with it.
#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

#include "layout/sizing.h"
#include "layout/table.h"

namespace layout {

namespace {

using namespace sizing;

constexpr uint8_t kHeaderGroup = 12, kFooterGroup = 13;

float unit(double v) { return float(std::trunc(v * 64) / 64); }
float mul_div(float v, float m, float d) { return unit(double(v) * m / d); }

// What a row asks for: its height (its cells' and its own), a percentage
// of what its group's rows share (its own or its cells'), and whether a
// length constrains it (its own or that of a cell of one row in it).
struct RowAsk {
  float size = 0;
  std::optional<float> percent;
  bool constrained = false;
  bool rowspan_start = false;  // a cell spanning rows starts in it
};

struct Section {
  uint32_t first = 0, count = 0;  // its rows in grid order
  float size = 0;
  std::optional<float> percent;
  bool constrained = false;
  bool body = true;  // not the table's header or footer group
  bool grown = false;
};

// Adds `amount` to `rows`: by their sizes, or in equal shares (when asked,
// or when they are all empty), the last row taking what the cut shares
// leave.
void share(std::vector<RowAsk>& asks, std::span<const uint32_t> rows, float amount, bool by_size) {
  float sum = 0;
  for (uint32_t r : rows) sum += asks[r].size;
  float left = amount;
  for (uint32_t r : rows) {
    float d = by_size && sum > 0 ? mul_div(amount, asks[r].size, sum) : unit(double(amount) / double(rows.size()));
    asks[r].size += d;
    left -= d;
  }
  asks[rows.back()].size += left;
}

// Grows the rows [first, first + count) to `desired` in all, with the row
// spacing `sy` between them. For a group's height: rows with a percentage
// of `base` first, toward it, by what each lacks; then the rows with
// content and neither a length nor a percentage by their sizes; then the
// empty such rows, then any empty rows, equally; then the rest by their
// sizes. For a cell spanning the rows (`rowspan`) empty rows take nothing
// and percentages do not grow: the rows where other such cells start take
// it equally, else the rows with content and a percentage or no length by
// their sizes, else the rows with content by theirs, else the last row.
void grow_rows(std::vector<RowAsk>& asks, uint32_t first, uint32_t count, float desired, bool rowspan, float sy,
               float base) {
  if (count == 0) return;
  float total = float(count - 1) * sy;
  for (uint32_t r = first; r < first + count; ++r) total += asks[r].size;
  if (total >= desired) return;
  float left = desired - total;
  std::vector<uint32_t> lacking, starts, loose, loose_empty, empty, filled;
  float lack_sum = 0;
  auto lack = [&](const RowAsk& a) { return std::max(unit(double(*a.percent) * base / 100) - a.size, 0.0f); };
  for (uint32_t r = first; r < first + count && !rowspan; ++r) {
    const RowAsk& a = asks[r];
    if (a.percent && *a.percent != 0 && lack(a) > 0) lacking.push_back(r), lack_sum += lack(a);
  }
  if (!lacking.empty()) {
    float give = std::min(lack_sum, left), given = 0;
    for (uint32_t r : lacking) {
      float d = mul_div(give, lack(asks[r]), lack_sum);
      asks[r].size += d;
      given += d;
    }
    asks[lacking.back()].size += give - given;
    left -= give;
    if (left <= 0) return;
  }
  // The rows are sorted once the percentages have grown.
  for (uint32_t r = first; r < first + count; ++r) {
    const RowAsk& a = asks[r];
    if (r != first && a.rowspan_start) starts.push_back(r);
    (a.size > 0 ? filled : empty).push_back(r);
    if (rowspan ? !a.constrained || a.percent : !a.constrained && !a.percent) {
      (a.size > 0 ? loose : loose_empty).push_back(r);
    }
  }
  if (rowspan && !starts.empty()) return share(asks, starts, left, false);
  if (!loose.empty()) return share(asks, loose, left, true);
  if (!rowspan && !loose_empty.empty()) return share(asks, loose_empty, left, false);
  if (!rowspan && !empty.empty()) return share(asks, empty, left, false);
  if (!filled.empty()) return share(asks, filled, left, true);
  asks[first + count - 1].size += left;
}

// A row's or group's own height: a length, a percentage or nothing (auto,
// and calc() mixing in a percentage, as Chromium leaves it aside).
LP own_height(const LayoutBox& b) {
  if (b.style->height.kind != LP::Px && b.style->height.kind != LP::Percent) return LP{};
  return b.style->height;
}

// Shares what the table's `height` leaves beyond its groups among them:
// groups with a percentage of it grow toward that, by what each lacks; the
// rest goes to the body groups (all groups without one) without a height,
// else to those with a length, else to those with a percentage, by their
// sizes (equally when all are empty).
void grow_sections(std::vector<Section>& sections, float sy, float height) {
  if (sections.empty()) return;
  const float room = unit(std::max(height - float(sections.size() + 1) * sy, 0.0f));
  auto percent_size = [&](const Section& s) { return std::max(s.size, unit(double(*s.percent) * room / 100)); };
  float least = 0, by_percent = 0;
  bool any_body = false;
  for (const Section& s : sections) {
    least += s.size;
    by_percent += s.percent ? percent_size(s) : s.size;
    any_body = any_body || s.body;
  }
  if (room <= least) return;
  if (by_percent > least) {
    float give = std::min(by_percent, room) - least, lacking = by_percent - least, given = 0;
    Section* last = nullptr;
    for (Section& s : sections) {
      if (!s.percent) continue;
      float d = mul_div(give, percent_size(s) - s.size, lacking);
      s.size += d;
      s.grown = true;
      given += d;
      last = &s;
    }
    last->size += give - given;
    least += give;
  }
  // The first kind present among the candidates: auto, then lengths, then percentages.
  std::vector<uint32_t> grow;
  for (int kind = 0; kind < 3 && grow.empty(); ++kind) {
    for (uint32_t i = 0; i < sections.size(); ++i) {
      const Section& s = sections[i];
      int k = s.percent ? 2 : s.constrained ? 1 : 0;
      if (k == kind && (s.body || !any_body)) grow.push_back(i);
    }
  }
  float extra = room - least;
  if (extra <= 0 || grow.empty()) return;
  float sum = 0, left = extra;
  for (uint32_t i : grow) sum += sections[i].size;
  for (uint32_t i : grow) {
    float d = sum > 0 ? mul_div(extra, sections[i].size, sum) : unit(double(extra) / double(grow.size()));
    sections[i].size += d;
    sections[i].grown = true;
    left -= d;
  }
  sections[grow.back()].size += left;
}

// The table's row groups, in order, with what their own heights ask and
// what their rows' own heights ask (in `asks`, one per row of the grid).
std::vector<Section> row_groups(const LayoutBox& table, std::vector<RowAsk>& asks) {
  std::vector<Section> sections;
  size_t last_group = table.children.size();
  for (size_t gi = 0; gi < table.children.size(); ++gi) {
    if (table.children[gi].kind == BoxKind::RowGroup) last_group = gi;
  }
  uint32_t index = 0;
  for (size_t gi = 0; gi < table.children.size(); ++gi) {
    const LayoutBox& g = table.children[gi];
    if (g.kind != BoxKind::RowGroup) continue;
    Section s;
    s.first = index;
    // Only the header group moved to the top and the footer group moved to
    // the bottom keep their heights when the table grows.
    uint8_t display = g.style->display;
    s.body = !(sections.empty() && display == kHeaderGroup) && !(gi == last_group && display == kFooterGroup);
    for (const LayoutBox& row : g.children) {
      if (index >= asks.size()) break;
      LP v = own_height(row);
      RowAsk& a = asks[index++];
      if (v.kind == LP::Px) a.size = std::max(a.size, unit(v.a)), a.constrained = true;
      if (v.kind == LP::Percent) a.percent = v.a;
    }
    s.count = index - s.first;
    LP v = own_height(g);
    s.constrained = v.kind != LP::Auto;
    if (v.kind == LP::Percent) s.percent = v.a;
    if (v.kind == LP::Px) s.size = unit(std::max(v.a, 0.0f));
    sections.push_back(s);
  }
  return sections;
}

// Cells of one row set its least height, their lengths constrain it and
// their percentages give it one. Gives the cells spanning rows in the order
// they are shared among theirs: those inside others first, then from the
// top.
std::vector<uint32_t> ask_of_cells(const LayoutBox& table, const TableGrid& grid, std::span<const float> cell_heights,
                                   std::vector<RowAsk>& asks) {
  std::vector<uint32_t> spans;
  for (uint32_t i = 0; i < grid.cells.size(); ++i) {
    const TableCell& c = grid.cells[i];
    if (c.row_index >= grid.rows) continue;
    RowAsk& a = asks[c.row_index];
    if (c.rowspan > 1) {
      a.rowspan_start = true;
      spans.push_back(i);
      continue;
    }
    a.size = std::max(a.size, cell_heights[i]);
    const LP& v = table.children[c.group].children[c.row].children[c.cell].style->height;
    if (v.kind == LP::Px) a.constrained = true;
    if (v.kind == LP::Percent) a.percent = std::max(a.percent.value_or(0), v.a);
  }
  auto end_row = [&](uint32_t i) { return grid.cells[i].row_index + grid.cells[i].rowspan; };
  std::stable_sort(spans.begin(), spans.end(), [&](uint32_t a, uint32_t b) {
    if (end_row(a) != end_row(b)) return end_row(a) < end_row(b);
    return grid.cells[a].row_index > grid.cells[b].row_index;
  });
  return spans;
}

}  // namespace

TableRowHeights table_row_heights(const LayoutBox& table, const TableGrid& grid, std::span<const float> cell_heights,
                                  std::span<const float> row_least, float sy, std::optional<float> height) {
  std::vector<RowAsk> asks(grid.rows);
  for (uint32_t r = 0; r < grid.rows && r < row_least.size(); ++r) asks[r].size = row_least[r];
  std::vector<Section> sections = row_groups(table, asks);
  std::vector<uint32_t> spans = ask_of_cells(table, grid, cell_heights, asks);
  // The percentages of a group's rows add up to 100 at most, in row order.
  for (const Section& s : sections) {
    float left = 100;
    for (uint32_t r = s.first; r < s.first + s.count; ++r) {
      if (!asks[r].percent) continue;
      asks[r].percent = std::min(*asks[r].percent, left);
      left -= *asks[r].percent;
    }
  }
  auto rows_size = [&](const Section& s) {
    float sum = s.count > 0 ? float(s.count - 1) * sy : 0;
    for (uint32_t r = s.first; r < s.first + s.count; ++r) sum += asks[r].size;
    return sum;
  };
  // What a table's height leaves is shared by the groups' sizes before
  // the cells spanning rows grow them, as Chromium does: such a group may
  // end up taller than its share, and the table taller than its height.
  std::vector<float> before_spans;
  for (const Section& s : sections) before_spans.push_back(rows_size(s));
  for (uint32_t i : spans) {
    const TableCell& c = grid.cells[i];
    grow_rows(asks, c.row_index, c.rowspan, cell_heights[i], true, sy, cell_heights[i]);
  }
  // A group's length is a least height its rows share.
  for (size_t i = 0; i < sections.size(); ++i) {
    Section& s = sections[i];
    if (s.size > before_spans[i]) {
      grow_rows(asks, s.first, s.count, s.size, false, sy, s.size);
    } else {
      s.size = before_spans[i];
    }
  }
  // The table's spacing is taken off its height even when it has no
  // columns, and so no spacing between its rows.
  const css::ComputedStyle& ts = *table.style;
  if (height) grow_sections(sections, ts.border_collapse == 1 ? 0 : ts.border_spacing_y, *height);
  TableRowHeights out;
  for (Section& s : sections) {
    if (s.grown) grow_rows(asks, s.first, s.count, s.size, false, sy, s.size);
    out.groups.push_back(std::max(s.size, rows_size(s)));
  }
  out.rows.reserve(asks.size());
  for (const RowAsk& a : asks) out.rows.push_back(a.size);
  return out;
}

}  // namespace layout
