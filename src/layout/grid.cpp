// Grid layout: column tracks with auto-repeat, line-based and automatic
// placement, track sizing with fr, minmax and content sizes, item alignment.
#include "layout/grid.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "base/fatal.h"
#include "base/num.h"
#include "layout/layout.h"
#include "layout/sizing.h"

namespace layout {

namespace {

using namespace sizing;
using css::TrackSize;

// Track kinds of the computed value: 0-3 minmax (by the minimum's kind).
constexpr uint32_t kFixed = 4, kFlex = 5, kAuto = 6, kMinContent = 7, kMaxContent = 8, kMinMaxFlex = 9,
                   kAutoRepeat = 11;
constexpr int32_t kMaxRowLine = 4000, kRowsFromEnd = 1000;
constexpr uint32_t kMaxSpan = 1000, kRowSearchLimit = 10000, kFlowSearchLimit = 100000;
constexpr uint32_t kMaxAutoFlowColumns = 1000;
constexpr uint8_t kAlignStretch = 1, kAlignEnd = 3, kAlignCenter = 4;

// A minmax track's flag: fit-content(), or the keyword its auto max stands
// for (2 max-content, 3 min-content; none for auto itself).
constexpr uint8_t kFitContent = 1, kMaxMinContent = 3;

bool is_minmax(const TrackSize& t) { return t.kind <= 3; }
// A track that stretches over the room left: auto, or minmax up to auto.
bool stretches(const TrackSize& t) { return t.kind == kAuto || (is_minmax(t) && is_auto(t.max) && t.flag == 0); }
bool is_flexible(const TrackSize& t) { return t.kind == kFlex || t.kind == kMinMaxFlex; }

TrackSize fixed_track(float size) {
  TrackSize t;
  t.kind = kFixed;
  t.min = LP::px(size);
  return t;
}

TrackSize flex_track(float fr) {
  TrackSize t;
  t.kind = kFlex;
  t.fr = fr;
  return t;
}

float track_px(const LP& v) { return v.kind == LP::Px || v.kind == LP::Calc ? v.a : 0; }
bool is_px(const LP& v) { return v.kind == LP::Px || v.kind == LP::Calc; }

// ---- columns ----

uint32_t auto_repeat_count(float W, float fixed, float size, float gap) {
  float n = std::floor((std::max(W - fixed, size) + gap) / (size + gap));
  return std::clamp<uint32_t>(base::saturating_cast<uint32_t>(n), 1, kMaxGridColumns);
}

size_t area_columns(const css::ComputedStyle& s) {
  size_t n = 0;
  if (s.grid_template_areas) {
    for (const auto& row : *s.grid_template_areas) n = std::max(n, row.size());
  }
  return n;
}

std::vector<TrackSize> column_tracks(const css::ComputedStyle& s, float W, float gap, size_t items) {
  std::vector<TrackSize> cols;
  const std::vector<TrackSize>& tmpl = *s.grid_template_columns;
  float fixed = 0;
  for (const TrackSize& t : tmpl) {
    if (t.kind == kFixed) fixed += t.min.resolve(W);
  }
  for (const TrackSize& t : tmpl) {
    if (cols.size() >= kMaxGridColumns) break;
    if (t.kind != kAutoRepeat) {
      cols.push_back(t);
      continue;
    }
    float size = is_auto(t.min) ? 100 : std::max(t.min.resolve(W), 1.0f);
    uint32_t count = std::min<uint32_t>(auto_repeat_count(W, fixed, size, gap), kMaxGridColumns - uint32_t(cols.size()));
    TrackSize one = fixed_track(size);
    if (t.flag == 1) one.kind = kMinMaxFlex, one.fr = 1;
    cols.insert(cols.end(), count, one);
  }
  size_t named = std::min<size_t>(area_columns(s), kMaxGridColumns);
  if (named > 0 && cols.empty()) cols.assign(named, flex_track(1));
  while (cols.size() < named) cols.push_back(TrackSize{});
  if (s.grid_auto_flow != 0) {
    size_t rows = std::max<size_t>(s.grid_template_rows->size(), 1);
    size_t want = std::min<size_t>((items + rows - 1) / rows, kMaxAutoFlowColumns);
    while (cols.size() < want) cols.push_back(s.grid_auto_columns);
  }
  if (cols.empty()) cols.push_back(TrackSize{});
  return cols;
}

// ---- line names ----

struct AxisNames {
  css::GridLineNames columns, rows;
};

void add_line_name(css::GridLineNames& names, size_t line, const std::string& name) {
  if (names.lines.size() <= line) names.lines.resize(line + 1);
  names.lines[line].push_back(std::make_shared<const std::string>(name));
}

// The explicit line names, plus the name-start and name-end lines every
// template area defines around itself.
AxisNames line_names(const css::ComputedStyle& s) {
  AxisNames n;
  if (s.grid_template_column_names) n.columns = *s.grid_template_column_names;
  if (s.grid_template_row_names) n.rows = *s.grid_template_row_names;
  if (!s.grid_template_areas) return n;
  struct Bounds {
    size_t r0, r1, c0, c1;
  };
  std::map<std::string, Bounds> areas;
  const css::AreaRows& rows = *s.grid_template_areas;
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size() && c < kMaxGridColumns; ++c) {
      if (rows[r][c].empty()) continue;
      auto [it, added] = areas.try_emplace(rows[r][c], Bounds{r, r, c, c});
      if (!added) {
        it->second.r0 = std::min(it->second.r0, r), it->second.r1 = std::max(it->second.r1, r);
        it->second.c0 = std::min(it->second.c0, c), it->second.c1 = std::max(it->second.c1, c);
      }
    }
  }
  for (const auto& [name, b] : areas) {
    add_line_name(n.columns, b.c0, name + "-start");
    add_line_name(n.columns, b.c1 + 1, name + "-end");
    add_line_name(n.rows, b.r0, name + "-start");
    add_line_name(n.rows, b.r1 + 1, name + "-end");
  }
  return n;
}

bool line_has(const std::vector<std::shared_ptr<const std::string>>& line, std::string_view name) {
  return std::any_of(line.begin(), line.end(), [&](const auto& n) { return n && *n == name; });
}

bool is_named(const css::GridLineName& ref) { return ref.name && ref.presence == 0; }

// ---- placement ----

using Placed = GridArea;

struct AxisPlacement {
  std::optional<uint32_t> start;
  uint32_t span = 1;
};

template <typename LineOf>
AxisPlacement place_axis(const css::GridPlacement& p, LineOf line_of) {
  AxisPlacement a;
  a.span = std::max<uint32_t>(p.span, 1);
  if (p.start == 0) return a;
  a.start = line_of(p.start);
  if (p.end != 0) {
    uint32_t end = line_of(p.end);
    if (*a.start < end) a.span = end - *a.start;
  }
  return a;
}

void mark_taken(GridOccupancy& occ, uint32_t columns, const Placed& p) {
  if (occ.size() < p.row + p.row_span) occ.resize(p.row + p.row_span, std::vector<bool>(columns, false));
  for (uint32_t r = p.row; r < p.row + p.row_span; ++r) {
    for (uint32_t c = p.column; c < p.column + p.column_span; ++c) occ[r][c] = true;
  }
}

struct Placer {
  GridOccupancy occ;
  uint32_t columns = 1, explicit_rows = 1;
  bool column_flow = false;
  uint32_t cursor_row = 0, cursor_column = 0;
  // By (row span, column span): the lowest column from whose top a column
  // flow scan found no free area in it or any column after it. Areas are
  // only ever taken, so a later scan from there finds none either: past
  // the columns a grid has, every item would look at all of them again.
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> full_from;
  bool remember_full = true;

  bool free(uint32_t r, uint32_t c, const Placed& p) {
    return grid_area_free(occ, columns, r, c, p.row_span, p.column_span);
  }

  void place_in_row(Placed& p) {
    uint32_t c = 0;
    while (c + p.column_span < columns && !free(p.row, c, p)) ++c;
    p.column = c;
  }

  void place_in_column(Placed& p) {
    uint32_t r = 0;
    while (r < kRowSearchLimit && !free(r, p.column, p)) ++r;
    p.row = r;
  }

  // True when a scan from the top of column c for an item of these spans
  // is known to find no free area.
  bool known_full(std::pair<uint32_t, uint32_t> spans, uint32_t c) const {
    auto known = full_from.find(spans);
    return known != full_from.end() && known->second <= c;
  }

  void flow_down(Placed& p) {
    uint32_t r = cursor_row, c = cursor_column;
    std::optional<uint32_t> top_from;  // the column whose top the scan reached first
    std::pair<uint32_t, uint32_t> spans{p.row_span, p.column_span};
    while (true) {
      if (r + p.row_span > explicit_rows) ++c, r = 0;
      if (r == 0 && !top_from && remember_full) {
        top_from = c;
        if (known_full(spans, c)) c = columns;
      }
      if (c + p.column_span > columns) {
        if (top_from) {
          auto [it, added] = full_from.try_emplace(spans, *top_from);
          it->second = std::min(it->second, *top_from);
        }
        // Out of columns: a new row below everything used so far.
        r = uint32_t(occ.size()), c = 0;
        break;
      }
      if (free(r, c, p)) break;
      ++r;
    }
    p.row = r, p.column = c;
    cursor_row = r + p.row_span;
    cursor_column = c;
  }

  void flow_across(Placed& p) {
    uint32_t r = cursor_row, c = cursor_column;
    while (r < kFlowSearchLimit) {
      if (c + p.column_span > columns) {
        c = 0, ++r;
        continue;
      }
      if (free(r, c, p)) break;
      ++c;
    }
    p.row = std::min(r, kFlowSearchLimit), p.column = std::min(c, columns - p.column_span);
    cursor_column = p.column + p.column_span;
    cursor_row = p.row;
    if (cursor_column >= columns) cursor_column = 0, ++cursor_row;
  }

  Placed place(size_t index, const css::ComputedStyle& s, const AxisNames& names) {
    css::GridPlacement cp = resolve_grid_lines(s.grid_column, s.grid_line_names[0], s.grid_line_names[1], names.columns);
    css::GridPlacement rp = resolve_grid_lines(s.grid_row, s.grid_line_names[2], s.grid_line_names[3], names.rows);
    int32_t C = int32_t(columns);
    AxisPlacement col = place_axis(cp, [C](int32_t v) {
      return uint32_t(v > 0 ? std::min(v - 1, 4 * C) : std::max(C + v + 1, 0));
    });
    AxisPlacement row = place_axis(rp, [](int32_t v) {
      return uint32_t(v > 0 ? std::min(v - 1, kMaxRowLine) : std::max(kRowsFromEnd + 1 + v, 0));
    });
    Placed p;
    p.index = index;
    p.column_span = std::clamp(col.span, 1u, columns);
    p.row_span = std::min(row.span, kMaxSpan);
    if (col.start) p.column = std::min(*col.start, columns - p.column_span);
    if (row.start) p.row = *row.start;
    if (col.start && !row.start) {
      place_in_column(p);
    } else if (row.start && !col.start) {
      place_in_row(p);
    } else if (!col.start && !row.start) {
      if (column_flow && p.row_span <= explicit_rows) {
        flow_down(p);
      } else {
        flow_across(p);
      }
    }
    mark_taken(occ, columns, p);
    return p;
  }
};

// ---- sizing helpers ----

float track_offset_end(const std::vector<float>& start, const std::vector<float>& sizes, uint32_t first, uint32_t span) {
  uint32_t last = first + span - 1;
  if (last >= sizes.size()) base::fatal("grid track index outside its axis");
  return start[last] + sizes[last];
}

std::vector<float> offsets(const std::vector<float>& sizes, float origin, float gap) {
  std::vector<float> out(sizes.size());
  float p = origin;
  for (size_t i = 0; i < sizes.size(); ++i) {
    out[i] = p;
    p += sizes[i] + gap;
  }
  return out;
}

float total_with_gaps(const std::vector<float>& sizes, float gap) {
  float t = 0;
  for (float s : sizes) t += s;
  return sizes.empty() ? 0 : t + float(sizes.size() - 1) * gap;
}

// An item's (min-content, max-content) contribution to its column.
std::pair<float, float> column_contribution(LayoutBox& k, LayoutContext& ctx, float W) {
  auto [m, M] = intrinsic_widths(k, ctx);
  const css::ComputedStyle& s = *k.style;
  if (s.width.kind == LP::Px) return {m, M};
  Sides margins = resolve_sides(s.margin, W);
  float horizontal_margins = margins[kLeft] + margins[kRight];
  float E = horizontal_margins + edges_h(s, W);
  bool min_set = !is_auto(s.min_width);
  if (min_set) {
    m = std::min(m, s.min_width.resolve(W) + E);
  } else if (s.overflow_x == 1 || s.overflow_x == 3 || s.overflow_x == 4) {
    m = std::min(m, E);
  }
  if (!min_set && !is_none(s.max_width)) {
    float limit = s.max_width.resolve(W) + (s.box_sizing == 1 ? horizontal_margins : E);
    M = std::min(M, std::max(limit, 0.0f));
  }
  return {m, M};
}

uint8_t self_or(uint8_t self, uint8_t container) { return self != 0 ? self : container; }

// How far an alignment moves a box into the free room of its area.
float aligned_offset(uint8_t align, float free) {
  return align == kAlignEnd ? free : align == kAlignCenter ? free / 2 : 0.0f;
}

}  // namespace

// ---- entry points ----

std::optional<int32_t> find_grid_line(const css::GridLineNames& names, const css::GridLineName& ref,
                                      std::string_view suffix) {
  if (!ref.name) return std::nullopt;
  const std::string& name = *ref.name;
  const auto& lines = names.lines;
  if (ref.number == 0) {
    std::string suffixed = name + "-" + std::string(suffix);
    for (size_t i = 0; i < lines.size(); ++i) {
      if (line_has(lines[i], suffixed)) return int32_t(i + 1);
    }
    for (size_t i = 0; i < lines.size(); ++i) {
      if (line_has(lines[i], name)) return int32_t(i + 1);
    }
    return std::nullopt;
  }
  int32_t wanted = std::abs(int32_t(ref.number)), seen = 0;
  for (size_t n = 0; n < lines.size(); ++n) {
    size_t i = ref.number > 0 ? n : lines.size() - 1 - n;
    if (line_has(lines[i], name) && ++seen == wanted) return int32_t(i + 1);
  }
  return std::nullopt;
}

css::GridPlacement resolve_grid_lines(css::GridPlacement p, const css::GridLineName& start,
                                      const css::GridLineName& end, const css::GridLineNames& names) {
  if (names.lines.empty() || (!is_named(start) && !is_named(end))) return p;
  auto s = is_named(start) ? find_grid_line(names, start, "start") : std::nullopt;
  auto e = is_named(end) ? find_grid_line(names, end, "end") : std::nullopt;
  auto to16 = [](int32_t v) { return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); };
  if (s && e) {
    int32_t lo = std::min(*s, *e), hi = std::max(*s, *e);
    return {to16(lo), to16(hi), uint16_t(std::clamp(hi - lo, 1, int32_t(UINT16_MAX)))};
  }
  if (s) {
    if (p.end > *s) return {to16(*s), p.end, uint16_t(std::clamp(p.end - *s, 1, int32_t(UINT16_MAX)))};
    return {to16(*s), 0, p.span};
  }
  if (e) {
    uint16_t span = p.start > 0 && p.start < *e ? uint16_t(*e - p.start) : p.span;
    return {to16(std::max(*e - int32_t(span), 1)), to16(*e), span};
  }
  return p;
}

bool grid_area_free(GridOccupancy& occ, uint32_t columns, uint32_t row, uint32_t column, uint32_t row_span,
                    uint32_t column_span) {
  if (uint64_t(column) + column_span > columns) return false;
  if (occ.size() < size_t(row) + row_span) occ.resize(size_t(row) + row_span, std::vector<bool>(columns, false));
  for (uint32_t r = row; r < row + row_span; ++r) {
    for (uint32_t c = column; c < column + column_span; ++c) {
      if (occ[r][c]) return false;
    }
  }
  return true;
}

std::vector<float> grid_track_sizes(std::span<const TrackSize> tracks, bool definite, float D, float gap,
                                    std::span<const std::pair<float, float>> contributions) {
  size_t n = tracks.size();
  if (contributions.size() < n) base::fatal("grid track index outside its axis");
  auto m = [&](size_t i) { return contributions[i].first; };
  auto M = [&](size_t i) { return contributions[i].second; };
  // A breadth that needs a definite size falls back to a content size without one.
  auto breadth = [&](const LP& v, float fallback) {
    if (is_auto(v)) return fallback;
    if (v.kind == LP::Px) return v.a;
    return definite ? v.resolve(D) : fallback;
  };
  auto growth_limit = [&](size_t i) {
    const TrackSize& t = tracks[i];
    if (t.flag == kMaxMinContent) return m(i);
    float limit = breadth(t.max, M(i));
    return t.flag == kFitContent ? std::min(limit, M(i)) : limit;
  };
  std::vector<float> size(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const TrackSize& t = tracks[i];
    switch (t.kind) {
      case kFixed: size[i] = breadth(t.min, M(i)); break;
      case kFlex: size[i] = 0; break;
      case kMinMaxFlex: size[i] = breadth(t.min, m(i)); break;
      case kMinContent: size[i] = m(i); break;
      case kMaxContent:
      case kAuto: size[i] = M(i); break;
      default: size[i] = is_minmax(t) ? breadth(t.min, m(i)) : M(i); break;
    }
  }
  if (!definite) {
    for (size_t i = 0; i < n; ++i) {
      if (is_flexible(tracks[i])) size[i] = std::max(size[i], M(i));
      if (is_minmax(tracks[i])) size[i] = std::max(size[i], growth_limit(i));
    }
    return size;
  }
  float gaps = n == 0 ? 0 : float(n - 1) * gap;
  auto fixed_sum = [&] {
    float s = 0;
    for (size_t i = 0; i < n; ++i) {
      if (!is_flexible(tracks[i])) s += size[i];
    }
    return s;
  };
  // Auto tracks start from their min-content; then every track that may
  // grow (auto ones to their max-content, minmax ones to their limits)
  // takes an equal share of the free space, one that reaches its limit
  // leaving the rest to the others, as grid sizing maximizes tracks.
  // Taking the tracks by headroom gives the same sizes as round after
  // round of shares. Auto tracks then stretch over what is left.
  for (size_t i = 0; i < n; ++i) {
    if (tracks[i].kind == kAuto) size[i] = m(i);
  }
  auto limit = [&](size_t i) { return tracks[i].kind == kAuto ? M(i) : growth_limit(i); };
  auto flex_minimum = [&](size_t i) { return tracks[i].kind == kMinMaxFlex ? size[i] : m(i); };
  float free = D - gaps - fixed_sum();
  for (size_t i = 0; i < n; ++i) {
    if (is_flexible(tracks[i])) free -= flex_minimum(i);
  }
  std::vector<size_t> growing;
  for (size_t i = 0; i < n; ++i) {
    bool grows = tracks[i].kind == kAuto || is_minmax(tracks[i]);
    if (grows && limit(i) > size[i] + 0.01f) growing.push_back(i);
  }
  std::stable_sort(growing.begin(), growing.end(),
                   [&](size_t a, size_t b) { return limit(a) - size[a] < limit(b) - size[b]; });
  for (size_t k = 0; k < growing.size() && free > 0.01f; ++k) {
    size_t i = growing[k];
    float share = free / float(growing.size() - k);
    float grow = std::min(share, limit(i) - size[i]);
    size[i] += grow;
    free -= grow;
  }
  bool any_flexible = std::any_of(tracks.begin(), tracks.end(), is_flexible);
  if (!any_flexible) {
    float rest = D - gaps - fixed_sum();
    size_t autos = size_t(std::count_if(tracks.begin(), tracks.end(), stretches));
    if (rest > 0 && autos > 0) {
      for (size_t i = 0; i < n; ++i) {
        if (stretches(tracks[i])) size[i] += rest / float(autos);
      }
    }
    return size;
  }
  std::vector<float> minimum(n, 0);
  for (size_t i = 0; i < n; ++i) {
    if (is_flexible(tracks[i])) minimum[i] = flex_minimum(i);
  }
  std::vector<bool> frozen(n, false);
  float nonflexible = fixed_sum();
  for (int pass = 0; pass < 4; ++pass) {
    float factors = 0, frozen_sizes = 0;
    for (size_t i = 0; i < n; ++i) {
      if (!is_flexible(tracks[i])) continue;
      frozen[i] ? frozen_sizes += size[i] : factors += tracks[i].fr;
    }
    float fr = std::max((D - gaps - nonflexible - frozen_sizes) / std::max(factors, 1.0f), 0.0f);
    bool again = false;
    for (size_t i = 0; i < n; ++i) {
      if (!is_flexible(tracks[i]) || frozen[i]) continue;
      size[i] = tracks[i].fr * fr;
      if (minimum[i] > size[i]) {
        size[i] = minimum[i];
        frozen[i] = true;
        again = true;
      }
    }
    if (!again) break;
  }
  return size;
}

std::pair<float, float> grid_intrinsic_widths(LayoutBox& b, LayoutContext& ctx) {
  const css::ComputedStyle& s = *b.style;
  const std::vector<TrackSize>& tmpl = *s.grid_template_columns;
  size_t C = std::clamp<size_t>(tmpl.size(), 1, kMaxGridColumns);
  float gap = s.column_gap.kind == LP::Percent ? 0 : sizing::gap(s.column_gap, 0);
  std::vector<std::pair<float, float>> column(C, {0.0f, 0.0f});
  float sum_min = 0, sum_max = 0, largest_min = 0, largest_max = 0;
  size_t children = 0;
  for (LayoutBox& k : b.children) {
    if (is_out_of_flow(*k.style)) continue;
    auto [mn, mx] = intrinsic_widths(k, ctx);
    auto& col = column[children % C];
    col = {std::max(col.first, mn), std::max(col.second, mx)};
    sum_min += mn, sum_max += mx;
    largest_min = std::max(largest_min, mn), largest_max = std::max(largest_max, mx);
    ++children;
  }
  float gaps = float(C - 1) * gap;
  if (s.grid_auto_flow != 0 && tmpl.empty() && s.grid_template_rows->size() <= 1) {
    float child_gaps = children > 1 ? float(children - 1) * gap : 0;
    return {sum_min + child_gaps, sum_max + child_gaps};
  }
  if (tmpl.empty()) return {largest_min, std::max(largest_min, largest_max)};
  bool repeats = std::any_of(tmpl.begin(), tmpl.end(), [](const TrackSize& t) { return t.kind == kAutoRepeat; });
  if (repeats) {
    float widest = 0;
    for (const auto& c : column) widest = std::max(widest, c.second);
    return {largest_min, 4 * widest + 3 * gap};
  }
  float mn = gaps, mx = gaps;
  for (size_t i = 0; i < C; ++i) {
    const TrackSize& t = tmpl[i];
    auto [cmin, cmax] = column[i];
    if (t.kind == kFixed) {
      mn += is_px(t.min) ? track_px(t.min) : cmin;
      mx += is_px(t.min) ? track_px(t.min) : cmax;
    } else if (t.kind == kMinMaxFlex || is_minmax(t)) {
      mn += is_px(t.min) ? track_px(t.min) : cmin;
      float upper = cmax;
      if (is_minmax(t)) {
        upper = is_px(t.max) ? track_px(t.max) : t.flag == kMaxMinContent ? cmin : cmax;
        if (t.flag == kFitContent) upper = std::min(upper, cmax);
      }
      mx += std::max(is_px(t.min) ? track_px(t.min) : 0.0f, upper);
    } else {
      mn += t.kind == kMaxContent ? cmax : cmin;
      mx += cmax;
    }
  }
  return {mn, std::max(mn, mx)};
}

std::vector<GridArea> place_grid_items(const css::ComputedStyle& s, std::span<const size_t> order,
                                       std::span<const css::ComputedStyle* const> items, uint32_t columns,
                                       bool remember_full) {
  Placer placer;
  placer.columns = columns;
  placer.explicit_rows = uint32_t(std::max<size_t>(s.grid_template_rows->size(), 1));
  placer.column_flow = s.grid_auto_flow != 0;
  placer.remember_full = remember_full;
  AxisNames names = line_names(s);
  std::vector<GridArea> placed;
  placed.reserve(order.size());
  for (size_t i = 0; i < order.size() && i < items.size(); ++i) {
    placed.push_back(placer.place(order[i], *items[i], names));
  }
  return placed;
}

namespace {

// An absolutely positioned child, laid out at the content box's corner,
// stands where it would as the only item of an area spanning the grid's
// padding box, aligned by its justify-self and align-self. Only the axes it
// keeps its static position on move.
void align_out_of_flow(LayoutBox& b, float content_width, float content_height) {
  const css::ComputedStyle& s = *b.style;
  float area_w = b.padding[kLeft] + content_width + b.padding[kRight];
  float area_h = b.padding[kTop] + content_height + b.padding[kBottom];
  for (LayoutBox& k : b.children) {
    const css::ComputedStyle& ks = *k.style;
    if (!is_out_of_flow(ks)) continue;
    float free_w = area_w - (k.margin[kLeft] + k.rect.w + k.margin[kRight]);
    float free_h = area_h - (k.margin[kTop] + k.rect.h + k.margin[kBottom]);
    float dx = aligned_offset(self_or(ks.justify_self, s.justify_items), free_w) - b.padding[kLeft];
    float dy = aligned_offset(self_or(ks.align_self, s.align_items), free_h) - b.padding[kTop];
    if (!keeps_static_position(ks, true)) dx = 0;
    if (!keeps_static_position(ks, false)) dy = 0;
    if (dx != 0 || dy != 0) k.translate(dx, dy);
  }
}

}  // namespace

float layout_grid(LayoutBox& b, LayoutContext& ctx, float x, float y, float W, std::optional<float> H) {
  const css::ComputedStyle& s = *b.style;
  float column_gap = gap(s.column_gap, W);
  float row_gap = gap(s.row_gap, H.value_or(0));

  std::vector<size_t> order = in_flow_items_by_order(b, ctx, x, y);

  // Placement.
  std::vector<TrackSize> cols = column_tracks(s, W, column_gap, order.size());
  std::vector<const css::ComputedStyle*> item_styles;
  item_styles.reserve(order.size());
  for (size_t index : order) item_styles.push_back(b.children[index].style.get());
  std::vector<Placed> placed = place_grid_items(s, order, item_styles, uint32_t(cols.size()));

  // Columns.
  std::vector<std::pair<float, float>> col_contrib(cols.size(), {0.0f, 0.0f});
  bool content_sized = std::any_of(cols.begin(), cols.end(), [](const TrackSize& t) { return t.kind != kFixed; });
  if (content_sized) {
    for (const Placed& p : placed) {
      if (p.column_span != 1) continue;
      auto [m, M] = column_contribution(b.children[p.index], ctx, W);
      auto& c = col_contrib[p.column];
      c = {std::max(c.first, m), std::max(c.second, M)};
    }
  }
  std::vector<float> col_size = grid_track_sizes(cols, true, W, column_gap, col_contrib);
  std::vector<float> col_x = offsets(col_size, x, column_gap);

  // Items at their column widths.
  std::vector<float> item_height(placed.size());
  for (size_t i = 0; i < placed.size(); ++i) {
    const Placed& p = placed[i];
    LayoutBox& k = b.children[p.index];
    const css::ComputedStyle& ks = *k.style;
    float area_w = std::max(track_offset_end(col_x, col_size, p.column, p.column_span) - col_x[p.column], 0.0f);
    Sides m = resolve_sides(ks.margin, area_w);
    std::optional<float> preset;
    bool replaced = uint8_t(k.kind) < uint8_t(BoxKind::Block);  // kinds below Block are replaced
    if (is_auto(ks.width) && !replaced) {
      float margins = m[kLeft] + m[kRight];
      float w = area_w - margins;
      if (ks.width_keyword != 0 || self_or(ks.justify_self, s.justify_items) != kAlignStretch) {
        w = keyword_width(ks.width_keyword, intrinsic_widths(k, ctx), area_w) - margins;
      }
      preset = std::max(clamp_to_width_keywords(k, ctx, w, margins, area_w), 0.0f);
    }
    FloatLists fresh;
    layout_box(k, ctx, col_x[p.column], y, area_w, std::nullopt, preset, std::nullopt, fresh);
    item_height[i] = m[kTop] + k.rect.h + m[kBottom];
  }

  // Rows.
  uint32_t used_rows = 0;
  for (const Placed& p : placed) used_rows = std::max(used_rows, p.row + p.row_span);
  std::vector<TrackSize> rows;
  const std::vector<TrackSize>& row_tmpl = *s.grid_template_rows;
  for (uint32_t r = 0; r < used_rows; ++r) rows.push_back(r < row_tmpl.size() ? row_tmpl[r] : s.grid_auto_rows);
  if (rows.empty()) rows.push_back(TrackSize{});
  std::vector<std::pair<float, float>> row_contrib(rows.size(), {0.0f, 0.0f});
  for (size_t i = 0; i < placed.size(); ++i) {
    if (placed[i].row_span != 1) continue;
    auto& c = row_contrib[placed[i].row];
    c = {std::max(c.first, item_height[i]), std::max(c.second, item_height[i])};
  }
  std::vector<float> row_size = grid_track_sizes(rows, H.has_value(), H.value_or(0), row_gap, row_contrib);
  if (is_px(s.min_height) && s.align_content == 6) {
    float bp = b.border[kTop] + b.border[kBottom] + b.padding[kTop] + b.padding[kBottom];
    float minimum = s.box_sizing == 1 ? track_px(s.min_height) - bp : track_px(s.min_height);
    if (minimum > total_with_gaps(row_size, row_gap) + 0.01f) {
      row_size = grid_track_sizes(rows, true, minimum, row_gap, row_contrib);
    }
  }
  for (size_t i = 0; i < placed.size(); ++i) {
    const Placed& p = placed[i];
    if (p.row_span <= 1) continue;
    uint32_t last = p.row + p.row_span - 1;
    float spanned = float(p.row_span - 1) * row_gap;
    for (uint32_t r = p.row; r <= last; ++r) spanned += row_size[r];
    if (item_height[i] > spanned) row_size[last] += item_height[i] - spanned;
  }
  std::vector<float> row_y = offsets(row_size, y, row_gap);

  // Alignment in the areas.
  for (size_t i = 0; i < placed.size(); ++i) {
    const Placed& p = placed[i];
    LayoutBox& k = b.children[p.index];
    const css::ComputedStyle& ks = *k.style;
    float area_w = std::max(track_offset_end(col_x, col_size, p.column, p.column_span) - col_x[p.column], 0.0f);
    float area_h = std::max(track_offset_end(row_y, row_size, p.row, p.row_span) - row_y[p.row], 0.0f);
    Sides m = resolve_sides(ks.margin, area_w);
    float free_h = area_h - item_height[i], dy = 0;
    uint8_t align = self_or(ks.align_self, s.align_items);
    if (align == kAlignCenter) {
      dy = free_h / 2;
    } else if (align == kAlignEnd) {
      dy = free_h;
    } else if (align == kAlignStretch && auto_height(ks) && free_h > 0.01f) {
      float h = area_h - m[kTop] - m[kBottom];
      float old = k.rect.h;
      // A stretched item keeps within its max-height; a keyword one is its content's height.
      if (ks.max_height_keyword != 0 && is_none(ks.max_height)) h = std::min(h, old);
      if (auto v = is_none(ks.max_height) ? std::nullopt : resolve_height(ks.max_height, std::nullopt)) {
        h = std::min(h, std::max(as_border_box(*v, edges_v(ks, area_w), ks), old));
      }
      if (k.kind == BoxKind::Flex || k.kind == BoxKind::Grid) {
        FloatLists fresh;
        layout_box(k, ctx, col_x[p.column], y, area_w, std::nullopt, k.rect.w, h, fresh);
      } else {
        k.rect.h = h;
        k.forget_layout();
        bool button = k.node && ctx.document.node(*k.node).data.is_element_named("button");
        if (button && h - old > 0.5f) k.shift_contents((h - old) / 2);
      }
    }
    float free_w = area_w - (k.margin[kLeft] + k.rect.w + k.margin[kRight]);
    float dx = aligned_offset(self_or(ks.justify_self, s.justify_items), free_w);
    k.place(dx, row_y[p.row] + dy + m[kTop] - y);
  }
  float height = total_with_gaps(row_size, row_gap);
  align_out_of_flow(b, W, H.value_or(height));
  return height;
}

}  // namespace layout
