// Grid layout: column tracks with auto-repeat, line-based and automatic
// placement, track sizing with fr, minmax and content sizes, item alignment.
#include "layout/grid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "base/fatal.h"
#include "base/num.h"
#include "css/values.h"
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
constexpr uint8_t kAlignStretch = 1, kAlignEnd = 3, kAlignCenter = 4, kAlignBaseline = 5;
// The bits of css::ComputedStyle::alignment_normal that say an alignment
// property is normal.
constexpr uint8_t kJustifyContentNormal = 1, kAlignItemsNormal = 2, kAlignSelfNormal = 4, kAlignContentNormal = 8;

// An auto-repeat track's flag bits: the repeated track is minmax(size, 1fr)
// rather than fixed; auto-fit rather than auto-fill.
constexpr uint8_t kRepeatFlexible = 1, kRepeatFit = 2;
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

float track_px(const LP& v) { return v.kind == LP::Px || v.kind == LP::Calc ? v.a : 0; }
bool is_px(const LP& v) { return v.kind == LP::Px || v.kind == LP::Calc; }

// ---- columns ----

// How many times an auto-repeat entry repeats: as often as fits in the
// room (at least once), as often as it takes to reach it, or once.
enum class RepeatRoom : uint8_t { Fill, Reach, Once };

uint32_t auto_repeat_count(RepeatRoom how, float room, float fixed, float size, float gap, uint32_t limit) {
  if (how == RepeatRoom::Once) return 1;
  float n = (room - fixed + gap) / (size + gap);
  n = how == RepeatRoom::Fill ? std::floor(n) : std::ceil(n);
  return std::clamp<uint32_t>(base::saturating_cast<uint32_t>(std::max(n, 1.0f)), 1, limit);
}

size_t area_columns(const css::ComputedStyle& s) {
  size_t n = 0;
  if (s.grid_template_areas) {
    for (const auto& row : *s.grid_template_areas) n = std::max(n, row.size());
  }
  return std::min<size_t>(n, kMaxGridColumns);
}

size_t area_rows(const css::ComputedStyle& s) {
  return s.grid_template_areas ? std::min<size_t>(s.grid_template_areas->size(), size_t(kMaxRowLine)) : 0;
}

// The explicit tracks of an axis: the template with its auto-repeat entry
// expanded, and as many more as the template areas have (sized as implicit
// ones); the repetitions of auto-fit, which collapse when empty.
struct ExplicitTracks {
  std::vector<TrackSize> tracks;
  size_t fit_first = 0, fit_count = 0;
};

// Expands the template's auto-repeat entry, its size against `basis`, by
// the room of the axis (see RepeatRoom); `fill` tracks at the end.
ExplicitTracks expand_template(const std::vector<TrackSize>& tmpl, RepeatRoom how, float room, float basis,
                               float gap, uint32_t limit, size_t fill, const TrackSize& filler) {
  ExplicitTracks out;
  std::vector<TrackSize>& tracks = out.tracks;
  float fixed = 0;
  for (const TrackSize& t : tmpl) {
    if (t.kind == kFixed) fixed += t.min.resolve(basis);
  }
  for (const TrackSize& t : tmpl) {
    if (tracks.size() >= limit) break;
    if (t.kind != kAutoRepeat) {
      tracks.push_back(t);
      continue;
    }
    float size = is_auto(t.min) ? 100 : std::max(t.min.resolve(basis), 1.0f);
    uint32_t left = limit - uint32_t(tracks.size());
    uint32_t count = auto_repeat_count(how, room, fixed, size, gap, left);
    TrackSize one = fixed_track(size);
    if (t.flag & kRepeatFlexible) one.kind = kMinMaxFlex, one.fr = 1;
    if ((t.flag & kRepeatFit) && out.fit_count == 0) out.fit_first = tracks.size(), out.fit_count = count;
    tracks.insert(tracks.end(), count, one);
  }
  while (tracks.size() < fill) tracks.push_back(filler);
  return out;
}

ExplicitTracks column_tracks(const css::ComputedStyle& s, float W, float gap) {
  return expand_template(*s.grid_template_columns, RepeatRoom::Fill, W, W, gap, kMaxGridColumns, area_columns(s),
                         s.grid_auto_columns);
}

// A grid's min-height or max-height of pixels as a content-box height.
std::optional<float> content_height_limit(const LayoutBox& b, const LP& v) {
  if (is_none(v) || !is_px(v)) return std::nullopt;
  float edges = b.border[kTop] + b.border[kBottom] + b.padding[kTop] + b.padding[kBottom];
  return std::max(b.style->box_sizing == 1 ? track_px(v) - edges : track_px(v), 0.0f);
}

// Rows repeat to fill the definite height, else the max-height (or a
// larger min-height), else to reach the min-height; once without any.
ExplicitTracks row_tracks(const LayoutBox& b, std::optional<float> H, float gap) {
  const css::ComputedStyle& s = *b.style;
  std::optional<float> max = content_height_limit(b, s.max_height), min = content_height_limit(b, s.min_height);
  RepeatRoom how = RepeatRoom::Once;
  float room = 0;
  if (H) {
    how = RepeatRoom::Fill, room = *H;
  } else if (max) {
    how = RepeatRoom::Fill, room = std::max(*max, min.value_or(0));
  } else if (min) {
    how = RepeatRoom::Reach, room = *min;
  }
  return expand_template(*s.grid_template_rows, how, room, room, gap, uint32_t(kMaxRowLine), 0, s.grid_auto_rows);
}

// Takes the empty auto-fit tracks of an axis out of the grid: the items'
// tracks count only the tracks kept, which `tracks` keeps.
void collapse_empty_tracks(std::vector<TrackSize>& tracks, std::vector<GridArea>& areas, bool rows, size_t first,
                           size_t count) {
  auto start = [rows](GridArea& a) -> uint32_t& { return rows ? a.row : a.column; };
  auto span = [rows](const GridArea& a) { return rows ? a.row_span : a.column_span; };
  std::vector<bool> used(tracks.size(), false);
  for (GridArea& a : areas) {
    for (uint32_t c = start(a); c < start(a) + span(a) && c < tracks.size(); ++c) used[c] = true;
  }
  std::vector<uint32_t> kept_before(tracks.size() + 1, 0);
  std::vector<TrackSize> kept;
  for (size_t c = 0; c < tracks.size(); ++c) {
    bool collapses = c >= first && c < first + count && !used[c];
    kept_before[c + 1] = kept_before[c] + (collapses ? 0 : 1);
    if (!collapses) kept.push_back(tracks[c]);
  }
  if (kept.empty()) kept.push_back(fixed_track(0));
  for (GridArea& a : areas) start(a) = kept_before[start(a)];
  tracks = std::move(kept);
}

// The tracks of one axis: `before` implicit ones, the explicit ones, and
// implicit ones up to `count`.
std::vector<TrackSize> axis_tracks(const std::vector<TrackSize>& explicit_tracks, const TrackSize& implicit,
                                   uint32_t before, uint32_t count) {
  std::vector<TrackSize> out;
  out.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    bool given = i >= before && i - before < explicit_tracks.size();
    out.push_back(given ? explicit_tracks[i - before] : implicit);
  }
  if (out.empty()) out.push_back(implicit);
  return out;
}

bool has_percentage(const TrackSize& t) {
  auto percent = [](const LP& v) { return v.kind == LP::Percent || (v.kind == LP::Calc && v.b != 0); };
  return (t.kind == kFixed || t.kind == kMinMaxFlex || t.kind <= 3) && (percent(t.min) || (t.kind <= 3 && percent(t.max)));
}

// The tracks with their percentages resolved against `basis`.
std::vector<TrackSize> with_percentages_of(std::vector<TrackSize> tracks, float basis) {
  auto fix = [basis](LP& v) {
    if (v.kind == LP::Percent || v.kind == LP::Calc) v = LP::px(v.resolve(basis));
  };
  for (TrackSize& t : tracks) {
    if (!has_percentage(t)) continue;
    fix(t.min);
    if (t.kind <= 3) fix(t.max);
  }
  return tracks;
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

// One axis of an item: its first track when its lines fix it, counted from
// the explicit grid's first line (so below 0 before it), and its span.
struct AxisPlacement {
  std::optional<int32_t> start;
  uint32_t span = 1;
};

// Lines count from 1 at the explicit grid's start and from -1 at its end;
// the track that starts at a line.
int32_t line_track(int32_t line, int32_t tracks) { return line > 0 ? line - 1 : tracks + 1 + line; }

AxisPlacement place_axis(const css::GridPlacement& p, int32_t tracks, int32_t limit) {
  AxisPlacement a;
  a.span = std::clamp<uint32_t>(p.span, 1, kMaxSpan);
  if (p.start == 0 && p.end == 0) return a;
  if (p.start != 0 && p.end != 0) {
    int32_t s = line_track(p.start, tracks), e = line_track(p.end, tracks);
    if (e < s) std::swap(s, e);
    a.start = s;
    a.span = std::min<uint32_t>(uint32_t(std::max(e - s, 1)), kMaxSpan);
  } else if (p.start != 0) {
    a.start = line_track(p.start, tracks);
  } else {
    a.start = line_track(p.end, tracks) - int32_t(a.span);
  }
  a.start = std::clamp(*a.start, -limit, limit);
  return a;
}

void mark_taken(GridOccupancy& occ, uint32_t down, uint32_t across, uint32_t down_span, uint32_t across_span) {
  if (occ.size() < down + down_span) occ.resize(down + down_span);
  for (uint32_t r = down; r < down + down_span; ++r) {
    if (occ[r].size() < across + across_span) occ[r].resize(across + across_span, false);
    for (uint32_t c = across; c < across + across_span; ++c) occ[r][c] = true;
  }
}

// An item on its way through placement, in the axes of the flow: across
// is the axis auto placement fills first (columns in row flow), down the
// one it moves along when a line is full.
struct FlowItem {
  AxisPlacement across, down;
  uint32_t across_at = 0, down_at = 0;
  bool placed = false;
};

// Places items in the order of the grid-placement steps: those fixed in
// both axes, then those fixed to a line of the down axis only, then the
// rest in order with the cursor (from the start for each item when dense).
struct Placer {
  GridOccupancy occ;
  uint32_t across_limit = kMaxGridColumns, down_limit = kMaxRowLine + kMaxSpan;
  bool dense = false, remember_scans = true;
  // By (down span, across span): where the last dense scan for an item of
  // those spans put it. Cells are only ever taken, so no area of the same
  // spans before it can be free for a later item either.
  std::map<std::pair<uint32_t, uint32_t>, std::pair<uint32_t, uint32_t>> last_scan;

  bool free(uint32_t across_count, uint32_t d, uint32_t a, const FlowItem& it) {
    return grid_area_free(occ, across_count, d, a, it.down.span, it.across.span);
  }

  void take(FlowItem& it, uint32_t d, uint32_t a) {
    it.down_at = d, it.across_at = a, it.placed = true;
    mark_taken(occ, d, a, it.down.span, it.across.span);
  }

  // Clamps a fixed start so that the span ends within the limit.
  static uint32_t within(int32_t start, uint32_t span, uint32_t limit) {
    return uint32_t(std::clamp<int64_t>(start, 0, int64_t(limit) - span));
  }

  void run(std::vector<FlowItem>& items, uint32_t explicit_across) {
    for (FlowItem& it : items) {
      it.across.span = std::min(it.across.span, across_limit);
      it.down.span = std::min(it.down.span, down_limit);
      if (it.across.start && it.down.start) {
        take(it, within(*it.down.start, it.down.span, down_limit), within(*it.across.start, it.across.span, across_limit));
      }
    }
    std::map<uint32_t, uint32_t> line_cursor;
    for (FlowItem& it : items) {
      if (it.placed || !it.down.start) continue;
      uint32_t d = within(*it.down.start, it.down.span, down_limit);
      uint32_t a = dense ? 0 : line_cursor[d];
      while (a + it.across.span < across_limit && !free(across_limit, d, a, it)) ++a;
      take(it, d, std::min(a, across_limit - it.across.span));
      line_cursor[d] = it.across_at + it.across.span;
    }
    uint32_t across = explicit_across;
    for (const FlowItem& it : items) {
      if (it.placed) across = std::max(across, it.across_at + it.across.span);
      else if (it.across.start) across = std::max(across, within(*it.across.start, it.across.span, across_limit) + it.across.span);
      else across = std::max(across, it.across.span);
    }
    across = std::min(across, across_limit);
    uint32_t cursor_d = 0, cursor_a = 0;
    for (FlowItem& it : items) {
      if (it.placed) continue;
      if (it.across.start) {
        uint32_t a = within(*it.across.start, it.across.span, across);
        uint32_t d = dense ? 0 : cursor_d + (a < cursor_a ? 1 : 0);
        while (d < kFlowSearchLimit && !free(across, d, a, it)) ++d;
        take(it, d, a);
        cursor_d = d, cursor_a = a;
        continue;
      }
      std::pair<uint32_t, uint32_t> spans{it.down.span, it.across.span}, at{0, 0};
      if (!dense) {
        at = {cursor_d, cursor_a};
      } else if (remember_scans) {
        auto known = last_scan.find(spans);
        if (known != last_scan.end()) at = known->second;
      }
      auto [d, a] = at;
      while (d < kFlowSearchLimit) {
        if (a + it.across.span > across) {
          ++d, a = 0;
          continue;
        }
        if (free(across, d, a, it)) break;
        ++a;
      }
      take(it, std::min(d, kFlowSearchLimit), std::min(a, across - it.across.span));
      if (dense) last_scan[spans] = {it.down_at, it.across_at};
      cursor_d = it.down_at, cursor_a = it.across_at + it.across.span;
    }
  }
};

// ---- sizing helpers ----

float track_offset_end(const std::vector<float>& start, const std::vector<float>& sizes, uint32_t first, uint32_t span) {
  uint32_t last = first + span - 1;
  if (last >= sizes.size()) base::fatal("grid track index outside its axis");
  return start[last] + sizes[last];
}

float total_with_gaps(const std::vector<float>& sizes, float gap);

// Where each track starts: from the origin, one gap between tracks, and the
// free space of the axis shared out by its content distribution keyword.
std::vector<float> offsets(const std::vector<float>& sizes, float origin, float gap, uint8_t distribution,
                           float available) {
  Spacing sp = distribute(distribution, available - total_with_gaps(sizes, gap), sizes.size());
  sp.offset = to_layout_unit(sp.offset), sp.between = to_layout_unit(sp.between);
  std::vector<float> out(sizes.size());
  float p = origin + sp.offset;
  for (size_t i = 0; i < sizes.size(); ++i) {
    out[i] = p;
    p += sizes[i] + gap + sp.between;
  }
  return out;
}

float total_with_gaps(const std::vector<float>& sizes, float gap) {
  float t = 0;
  for (float s : sizes) t += s;
  return sizes.empty() ? 0 : t + float(sizes.size() - 1) * gap;
}

// An item's (min-content, max-content) contribution to its column. In a
// column whose minimum is auto the min-content part is the item's minimum
// contribution: its min-width when set, none for a scroll container.
std::pair<float, float> column_contribution(LayoutBox& k, LayoutContext& ctx, float W, bool auto_minimum) {
  auto [m, M] = intrinsic_widths(k, ctx);
  const css::ComputedStyle& s = *k.style;
  if (s.width.kind == LP::Px) return {m, M};
  Sides margins = resolve_sides(s.margin, W);
  float horizontal_margins = margins[kLeft] + margins[kRight];
  float E = horizontal_margins + edges_h(s, W);
  bool min_set = !is_auto(s.min_width);
  if (!auto_minimum) {
    // A content minimum takes the whole min-content contribution.
  } else if (min_set) {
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

// An item spanning several tracks of an axis: its first track, span and
// (min-content, max-content) contribution.
struct SpanningItem {
  uint32_t first = 0, span = 2;
  float min = 0, max = 0;
};

// Shares `extra` out among the tracks `affected`, each first up to its
// room (none when `room` is empty), what is left equally among them all.
void share_out(float extra, const std::vector<uint32_t>& affected, const std::vector<float>& room,
               std::vector<float>& grow) {
  std::vector<size_t> by_room(affected.size());
  for (size_t k = 0; k < by_room.size(); ++k) by_room[k] = k;
  std::stable_sort(by_room.begin(), by_room.end(), [&](size_t a, size_t b) { return room[a] < room[b]; });
  for (size_t k = 0; k < by_room.size() && extra > 0; ++k) {
    float share = std::min(extra / float(by_room.size() - k), room[by_room[k]]);
    grow[by_room[k]] += share;
    extra -= share;
  }
  if (extra > 0) {
    for (float& g : grow) g += extra / float(grow.size());
  }
}

// Without a definite size, flexible tracks grow to hold an item spanning
// them: what its max-content contribution needs beyond its other tracks
// and the gaps, shared among them by their factors.
template <typename FixedMin>
void add_to_flexible_tracks(std::span<const TrackSize> tracks, const SpanningItem& it, uint32_t end, float gap,
                            const FixedMin& fixed_min, std::vector<std::pair<float, float>>& contrib) {
  float needed = it.max - float(end - it.first - 1) * gap, factors = 0;
  for (uint32_t i = it.first; i < end; ++i) {
    const TrackSize& t = tracks[i];
    if (is_flexible(t)) {
      factors += t.fr;
    } else {
      auto fmin = fixed_min(t);
      needed -= fmin ? *fmin : t.kind == kMaxContent ? contrib[i].second : contrib[i].first;
    }
  }
  if (needed <= 0 || factors <= 0) return;
  for (uint32_t i = it.first; i < end; ++i) {
    if (!is_flexible(tracks[i])) continue;
    auto& c = contrib[i];
    c.second = std::max(c.second, needed * tracks[i].fr / std::max(factors, 1.0f));
  }
}

// Folds the contributions of items spanning several tracks, none of them
// flexible, into those of the tracks, by increasing span: the part of an
// item's min-content contribution that the sizes of its tracks and the gaps
// between them do not already give goes to its tracks sized by content,
// and the part of its max-content contribution beyond
// their limits to its tracks whose limit is content. Either share goes
// first to the tracks with room below their max-content limit (without
// limit for a track no single-span item is in), the rest equally.
void add_spanning_contributions(std::span<const TrackSize> tracks, bool definite, float D, float gap,
                                std::vector<SpanningItem> items, std::vector<std::pair<float, float>>& contrib,
                                std::vector<bool> sized) {
  auto fixed_breadth = [&](const LP& v) -> std::optional<float> {
    if (is_auto(v) || (v.kind == LP::Percent && !definite)) return std::nullopt;
    return v.resolve(D);
  };
  // The breadth that fixes a track's minimum (base) and its maximum, if any.
  auto fixed_min = [&](const TrackSize& t) -> std::optional<float> {
    if (t.kind == kFixed || t.kind == kMinMaxFlex || is_minmax(t)) return fixed_breadth(t.min);
    return std::nullopt;
  };
  auto fixed_max = [&](const TrackSize& t) -> std::optional<float> {
    if (t.kind == kFixed) return fixed_breadth(t.min);
    if (is_minmax(t) && t.flag == 0) return fixed_breadth(t.max);
    return std::nullopt;
  };
  constexpr float kUnlimited = std::numeric_limits<float>::infinity();
  std::stable_sort(items.begin(), items.end(), [](const SpanningItem& a, const SpanningItem& b) { return a.span < b.span; });
  for (const SpanningItem& it : items) {
    uint32_t end = std::min<uint32_t>(it.first + it.span, uint32_t(tracks.size()));
    if (it.first >= end) continue;
    // An item spanning a flexible track has no content-based minimum, and
    // the flexible tracks share out the room left anyway.
    bool flexible = false;
    for (uint32_t i = it.first; i < end; ++i) flexible |= is_flexible(tracks[i]);
    if (flexible) {
      if (!definite) add_to_flexible_tracks(tracks, it, end, gap, fixed_min, contrib);
      continue;
    }
    float gaps = float(end - it.first - 1) * gap, base = gaps;
    std::vector<uint32_t> grow_min, grow_max;
    for (uint32_t i = it.first; i < end; ++i) {
      const TrackSize& t = tracks[i];
      auto fmin = fixed_min(t), fmax = fixed_max(t);
      base += fmin ? *fmin : t.kind == kMaxContent ? contrib[i].second : contrib[i].first;
      if (!fmin) grow_min.push_back(i);
      if (!fmax) grow_max.push_back(i);
    }
    if (it.min > base && !grow_min.empty()) {
      std::vector<float> room, grow(grow_min.size(), 0);
      for (uint32_t i : grow_min) room.push_back(sized[i] ? contrib[i].second - contrib[i].first : kUnlimited);
      share_out(it.min - base, grow_min, room, grow);
      for (size_t k = 0; k < grow_min.size(); ++k) {
        auto& c = contrib[grow_min[k]];
        c.first += grow[k];
        c.second = std::max(c.second, c.first);
      }
    }
    float limit = gaps;
    for (uint32_t i = it.first; i < end; ++i) {
      auto fmax = fixed_max(tracks[i]);
      limit += fmax ? *fmax : tracks[i].kind == kMinContent ? contrib[i].first : contrib[i].second;
    }
    if (it.max > limit && !grow_max.empty()) {
      std::vector<float> room, grow(grow_max.size(), 0);
      for (uint32_t i : grow_max) room.push_back(sized[i] ? 0.0f : kUnlimited);
      share_out(it.max - limit, grow_max, room, grow);
      for (size_t k = 0; k < grow_max.size(); ++k) contrib[grow_max[k]].second += grow[k];
    }
    for (uint32_t i = it.first; i < end; ++i) sized[i] = true;
  }
}

// An item's minimum contribution to a row whose minimum is auto: its
// margin-box height, but for a scroll container of auto heights only its
// margins and edges.
float row_minimum(const LayoutBox& k, float height) {
  const css::ComputedStyle& s = *k.style;
  bool scrolls = s.overflow_y == 1 || s.overflow_y == 3 || s.overflow_y == 4;
  if (!scrolls || !auto_height(s) || !is_auto(s.min_height)) return height;
  return k.margin[kTop] + k.margin[kBottom] + k.border[kTop] + k.border[kBottom] + k.padding[kTop] +
         k.padding[kBottom];
}

bool has_ratio(const css::ComputedStyle& s) { return s.aspect_ratio_kind != 0 && s.aspect_ratio > 0; }

// The border-box width an aspect ratio gives a box of the given border-box
// height (the ratio holds between the content box's sides unless
// box-sizing is border-box).
float width_from_ratio(const css::ComputedStyle& s, float height, float basis) {
  if (s.box_sizing == 1) return height * s.aspect_ratio;
  return std::max(height - edges_v(s, basis), 0.0f) * s.aspect_ratio + edges_h(s, basis);
}

uint8_t self_or(uint8_t self, uint8_t container);

// Whether a stretch-aligned item with an auto height takes its area's
// height. One with an aspect ratio and an auto width whose alignment is
// normal in both axes stretches its width instead and takes the height the
// ratio gives; explicit stretch, or a width not stretched, lets the height
// stretch (and the width follow the ratio).
bool stretches_in_block_axis(const css::ComputedStyle& item, const css::ComputedStyle& grid, BoxKind kind) {
  if (!has_ratio(item) || !is_auto(item.width) || is_replaced(kind)) return true;
  bool normal = item.align_self == 0 && ((item.alignment_normal & kAlignSelfNormal) || (grid.alignment_normal & kAlignItemsNormal));
  bool width_stretches = self_or(item.justify_self, grid.justify_items) == kAlignStretch;
  return !normal || !width_stretches;
}

uint8_t self_or(uint8_t self, uint8_t container) { return self != 0 ? self : container; }

// How far an alignment moves a box into the free room of its area.
float aligned_offset(uint8_t align, float free) {
  return align == kAlignEnd ? free : align == kAlignCenter ? free / 2 : 0.0f;
}

// Whether an item's height, min-height or max-height is a percentage (of
// its area's height).
bool of_area_height(const css::ComputedStyle& s) {
  auto percent = [](const LP& v) { return v.kind == LP::Percent || (v.kind == LP::Calc && v.b != 0); };
  return percent(s.height) || percent(s.min_height) || (!is_none(s.max_height) && percent(s.max_height));
}

// Whether either margin of an axis is auto.
bool has_auto_margin(const css::ComputedStyle& s, Side start, Side end) {
  return s.margin[start].kind == LP::Auto || s.margin[end].kind == LP::Auto;
}

// How far auto margins move an item into the room its area leaves: both
// share it, one takes it all.
float auto_margin_offset(const css::ComputedStyle& s, Side start, Side end, float free) {
  bool at_start = s.margin[start].kind == LP::Auto, at_end = s.margin[end].kind == LP::Auto;
  return at_start && at_end ? free / 2 : at_start ? free : 0.0f;
}

// ---- baselines ----

// Where a baseline-aligned item lines up: with the first baselines of the
// items that start in its first track of the axis, or the last ones of
// those that end in its last track.
enum class BaselineGroup : uint8_t { None, First, Last };

bool says_last(uint8_t modifier) { return css::alignment_written_word(modifier) == "last baseline"; }

// The item's baseline group in the block axis (align-self), or with
// `columns` in the inline axis (justify-self).
BaselineGroup baseline_group(const css::ComputedStyle& item, const css::ComputedStyle& grid, bool columns = false) {
  uint8_t own = columns ? item.justify_self : item.align_self;
  if ((own != 0 ? own : columns ? grid.justify_items : grid.align_items) != kAlignBaseline) return BaselineGroup::None;
  uint8_t modifier = own != 0 ? item.alignment_modifier[columns ? 5 : 2] : grid.alignment_modifier[columns ? 4 : 1];
  return says_last(modifier) ? BaselineGroup::Last : BaselineGroup::First;
}

// An out-of-flow box shares no baseline: its baseline alignment falls back
// to start, or to end for last baseline.
uint8_t fallback_alignment(const css::ComputedStyle& item, const css::ComputedStyle& grid, bool columns) {
  BaselineGroup g = baseline_group(item, grid, columns);
  if (g != BaselineGroup::None) return g == BaselineGroup::Last ? kAlignEnd : 0;
  return columns ? self_or(item.justify_self, grid.justify_items) : self_or(item.align_self, grid.align_items);
}

// How far from an item's margin-box start its first baseline lies, or how
// far before its margin-box end its last one. A box without one has it at
// the bottom of its border box; in the inline axis lines give none, and
// it lies at the left of the border box.
float baseline_distance(const LayoutBox& k, BaselineGroup g, bool columns, const Sides& m) {
  if (columns) return g == BaselineGroup::First ? m[kLeft] : k.rect.w + m[kRight];
  float bottom = k.rect.y + k.rect.h;
  if (g == BaselineGroup::First) return m[kTop] + k.first_baseline().value_or(bottom) - k.rect.y;
  return bottom + m[kBottom] - k.last_baseline().value_or(bottom);
}

// Whether some item may align by a baseline in the axis (most grids have
// none, and skip the work).
bool any_baseline(const LayoutBox& b, bool columns) {
  const css::ComputedStyle& s = *b.style;
  if ((columns ? s.justify_items : s.align_items) == kAlignBaseline) return true;
  return std::any_of(b.children.begin(), b.children.end(), [columns](const LayoutBox& k) {
    return (columns ? k.style->justify_self : k.style->align_self) == kAlignBaseline;
  });
}

// Per item, the room a baseline-aligned item leaves before it (first
// baseline) or after it (last) in the axis so that its baseline meets the
// farthest of its group; empty when no item aligns so. Items take it into
// their rows' sizes and stand in it when aligned.
std::vector<float> baseline_shims(const LayoutBox& b, std::span<const GridArea> placed, uint32_t tracks, float width,
                                  bool columns) {
  if (!any_baseline(b, columns)) return {};
  std::vector<float> shim(placed.size(), 0), distance(placed.size(), 0);
  std::vector<float> first(tracks, 0), last(tracks, 0);
  std::vector<BaselineGroup> group(placed.size());
  auto track = [columns](const GridArea& p, BaselineGroup g) {
    uint32_t start = columns ? p.column : p.row, span = columns ? p.column_span : p.row_span;
    return g == BaselineGroup::First ? start : start + span - 1;
  };
  bool any = false;
  for (size_t i = 0; i < placed.size(); ++i) {
    const LayoutBox& k = b.children[placed[i].index];
    group[i] = baseline_group(*k.style, *b.style, columns);
    if (group[i] == BaselineGroup::None) continue;
    any = true;
    distance[i] = baseline_distance(k, group[i], columns, resolve_sides(k.style->margin, width));
    float& most = (group[i] == BaselineGroup::First ? first : last)[track(placed[i], group[i])];
    most = std::max(most, distance[i]);
  }
  if (!any) return {};
  for (size_t i = 0; i < placed.size(); ++i) {
    if (group[i] == BaselineGroup::None) continue;
    shim[i] = (group[i] == BaselineGroup::First ? first : last)[track(placed[i], group[i])] - distance[i];
  }
  return shim;
}

// Where a baseline-aligned item stands in its area's free room.
float baseline_offset(BaselineGroup g, float shim, float free) { return g == BaselineGroup::First ? shim : free - shim; }

// The items whose baselines are the grid's (see grid_baseline_items).
std::optional<std::pair<GridBaselineItem, GridBaselineItem>> baseline_items(const LayoutBox& b,
                                                                            std::span<const GridArea> placed) {
  if (placed.empty()) return std::nullopt;
  uint32_t top = UINT32_MAX, bottom = 0;
  for (const GridArea& p : placed) top = std::min(top, p.row), bottom = std::max(bottom, p.row + p.row_span);
  // Grid order: by row, then column; an item aligned by a baseline comes
  // before the others, and gives the baseline it is aligned by.
  auto pick = [&](bool from_start) {
    const GridArea* best = nullptr;
    BaselineGroup best_group = BaselineGroup::None;
    for (const GridArea& p : placed) {
      if (from_start ? p.row != top : p.row + p.row_span != bottom) continue;
      // Aligned in this row: by its first baseline when it starts here, by
      // its last when it ends here.
      BaselineGroup g = baseline_group(*b.children[p.index].style, *b.style);
      uint32_t row = from_start ? top : bottom - 1;
      if (g == BaselineGroup::First ? p.row != row : p.row + p.row_span - 1 != row) g = BaselineGroup::None;
      bool aligned = g != BaselineGroup::None, best_aligned = best_group != BaselineGroup::None;
      bool better = !best || (aligned && !best_aligned) ||
                    (aligned == best_aligned && (from_start ? p.column < best->column : p.column > best->column));
      if (better) best = &p, best_group = g;
    }
    bool last = best_group == BaselineGroup::None ? !from_start : best_group == BaselineGroup::Last;
    return GridBaselineItem{uint32_t(best->index), last};
  };
  return std::pair{pick(true), pick(false)};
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
                                      const css::GridLineName& end, const css::GridLineNames& names,
                                      int32_t tracks) {
  if (!is_named(start) && !is_named(end)) return p;
  auto find = [&](const css::GridLineName& ref, std::string_view suffix) -> std::optional<int32_t> {
    if (!is_named(ref)) return std::nullopt;
    if (auto line = find_grid_line(names, ref, suffix)) return line;
    // Too few lines have it: every implicit line after the explicit grid
    // counts as having it. (Those before it, which a negative count would
    // reach, are left to automatic placement.)
    if (ref.number < 0) return std::nullopt;
    int32_t have = 0;
    for (const auto& line : names.lines) have += ref.number != 0 && line_has(line, *ref.name) ? 1 : 0;
    return tracks + 1 + std::max<int32_t>(ref.number, 1) - have;
  };
  auto s = find(start, "start");
  auto e = find(end, "end");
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
    const std::vector<bool>& cells = occ[r];
    for (uint32_t c = column; c < column + column_span && c < cells.size(); ++c) {
      if (cells[c]) return false;
    }
  }
  return true;
}

namespace {

std::vector<float> exact_track_sizes(std::span<const TrackSize> tracks, bool definite, float D, float gap,
                                     std::span<const std::pair<float, float>> contributions, bool stretch_auto) {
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
    // One fr is the largest max-content contribution of a flexible track
    // per unit of its factor (factors below 1 counting as 1), so that
    // tracks of equal factors come out equal.
    float fr = 0;
    for (size_t i = 0; i < n; ++i) {
      if (is_flexible(tracks[i])) fr = std::max(fr, std::max(size[i], M(i)) / std::max(tracks[i].fr, 1.0f));
    }
    for (size_t i = 0; i < n; ++i) {
      if (is_flexible(tracks[i])) size[i] = std::max(size[i], fr * tracks[i].fr);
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
    if (stretch_auto && rest > 0 && autos > 0) {
      // In whole 64ths, each track the room left over those still to come,
      // so that the last ones take what does not divide evenly.
      for (float& v : size) v = to_layout_unit(v);
      int64_t left = int64_t(std::floor((D - gaps - fixed_sum()) * 64));
      for (size_t i = 0; i < n && left > 0; ++i) {
        if (!stretches(tracks[i])) continue;
        int64_t share = left / int64_t(autos--);
        size[i] += float(share) / 64;
        left -= share;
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
  // In whole 64ths, what each flexible track leaves over carried to the
  // next, so that the tracks together fill the room the fr shared out.
  double leftover = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!is_flexible(tracks[i]) || frozen[i]) continue;
    double share = double(size[i]) + leftover;
    size[i] = float(std::floor(share * 64) / 64);
    leftover = share - double(size[i]);
  }
  return size;
}

}  // namespace

// Track sizes are whole 64ths of a pixel, cut down as layout units are.
std::vector<float> grid_track_sizes(std::span<const TrackSize> tracks, bool definite, float D, float gap,
                                    std::span<const std::pair<float, float>> contributions, bool stretch_auto) {
  std::vector<float> sizes = exact_track_sizes(tracks, definite, D, gap, contributions, stretch_auto);
  for (float& v : sizes) v = to_layout_unit(v);
  return sizes;
}

std::pair<float, float> grid_intrinsic_widths(LayoutBox& b, LayoutContext& ctx) {
  const css::ComputedStyle& s = *b.style;
  // Without a width to fill, an auto-repeat entry repeats once.
  std::vector<TrackSize> tmpl = *s.grid_template_columns;
  for (TrackSize& t : tmpl) {
    if (t.kind != kAutoRepeat) continue;
    TrackSize one = fixed_track(is_auto(t.min) ? 0 : track_px(t.min));
    if (t.flag & kRepeatFlexible) one.kind = kMinMaxFlex, one.fr = 1;
    t = one;
  }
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
  if ((s.grid_auto_flow & 1) != 0 && tmpl.empty() && s.grid_template_rows->size() <= 1) {
    float child_gaps = children > 1 ? float(children - 1) * gap : 0;
    return {sum_min + child_gaps, sum_max + child_gaps};
  }
  if (tmpl.empty()) return {largest_min, std::max(largest_min, largest_max)};
  // Flexible columns all take the fr that gives the widest of them its
  // content, per unit of factor (factors below 1 counting as 1).
  float fr = 0;
  for (size_t i = 0; i < C; ++i) {
    if (is_flexible(tmpl[i])) fr = std::max(fr, column[i].second / std::max(tmpl[i].fr, 1.0f));
  }
  float mn = gaps, mx = gaps;
  for (size_t i = 0; i < C; ++i) {
    const TrackSize& t = tmpl[i];
    auto [cmin, cmax] = column[i];
    if (is_flexible(t)) cmax = fr * t.fr;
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

GridItemAreas place_grid_items(const css::ComputedStyle& s, std::span<const size_t> order,
                               std::span<const css::ComputedStyle* const> items, uint32_t columns,
                               uint32_t template_rows, bool remember_scans) {
  bool column_flow = (s.grid_auto_flow & 1) != 0;
  uint32_t rows = uint32_t(std::max<size_t>(template_rows, area_rows(s)));
  AxisNames names = line_names(s);
  size_t n = std::min(order.size(), items.size());
  std::vector<AxisPlacement> col(n), row(n);
  int32_t first_col = 0, first_row = 0;
  for (size_t i = 0; i < n; ++i) {
    const css::ComputedStyle& is = *items[i];
    css::GridPlacement cp = resolve_grid_lines(is.grid_column, is.grid_line_names[0], is.grid_line_names[1],
                                               names.columns, int32_t(columns));
    css::GridPlacement rp = resolve_grid_lines(is.grid_row, is.grid_line_names[2], is.grid_line_names[3], names.rows,
                                               int32_t(rows));
    col[i] = place_axis(cp, int32_t(columns), int32_t(kMaxGridColumns));
    row[i] = place_axis(rp, int32_t(rows), kMaxRowLine);
    if (col[i].start) first_col = std::min(first_col, *col[i].start);
    if (row[i].start) first_row = std::min(first_row, *row[i].start);
  }
  GridItemAreas out;
  out.columns_before = uint32_t(-first_col), out.rows_before = uint32_t(-first_row);
  Placer placer;
  placer.dense = (s.grid_auto_flow & 2) != 0;
  placer.remember_scans = remember_scans;
  uint32_t column_limit = kMaxGridColumns, row_limit = uint32_t(kMaxRowLine) + kMaxSpan + out.rows_before;
  placer.across_limit = column_flow ? row_limit : column_limit;
  placer.down_limit = column_flow ? column_limit : row_limit;
  std::vector<FlowItem> flow(n);
  for (size_t i = 0; i < n; ++i) {
    if (col[i].start) *col[i].start += int32_t(out.columns_before);
    if (row[i].start) *row[i].start += int32_t(out.rows_before);
    flow[i].across = column_flow ? row[i] : col[i];
    flow[i].down = column_flow ? col[i] : row[i];
  }
  uint32_t explicit_columns = std::min(columns + out.columns_before, column_limit);
  uint32_t explicit_rows = std::min(rows + out.rows_before, row_limit);
  placer.run(flow, column_flow ? explicit_rows : explicit_columns);
  out.columns = explicit_columns, out.rows = explicit_rows;
  out.areas.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const FlowItem& f = flow[i];
    GridArea a;
    a.index = order[i];
    a.column = column_flow ? f.down_at : f.across_at;
    a.column_span = column_flow ? f.down.span : f.across.span;
    a.row = column_flow ? f.across_at : f.down_at;
    a.row_span = column_flow ? f.across.span : f.down.span;
    out.columns = std::max(out.columns, a.column + a.column_span);
    out.rows = std::max(out.rows, a.row + a.row_span);
    out.areas.push_back(a);
  }
  return out;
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
    float dx = aligned_offset(fallback_alignment(ks, s, true), free_w) - b.padding[kLeft];
    float dy = aligned_offset(fallback_alignment(ks, s, false), free_h) - b.padding[kTop];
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
  ExplicitTracks explicit_cols = column_tracks(s, W, column_gap);
  ExplicitTracks explicit_rows = row_tracks(b, H, row_gap);
  std::vector<const css::ComputedStyle*> item_styles;
  item_styles.reserve(order.size());
  for (size_t index : order) item_styles.push_back(b.children[index].style.get());
  GridItemAreas grid = place_grid_items(s, order, item_styles, uint32_t(explicit_cols.tracks.size()),
                                        uint32_t(explicit_rows.tracks.size()));
  std::vector<Placed>& placed = grid.areas;
  std::vector<TrackSize> cols =
      axis_tracks(explicit_cols.tracks, s.grid_auto_columns, grid.columns_before, grid.columns);
  if (explicit_cols.fit_count > 0) {
    collapse_empty_tracks(cols, placed, false, grid.columns_before + explicit_cols.fit_first, explicit_cols.fit_count);
  }
  std::vector<TrackSize> rows = axis_tracks(explicit_rows.tracks, s.grid_auto_rows, grid.rows_before, grid.rows);
  if (explicit_rows.fit_count > 0) {
    collapse_empty_tracks(rows, placed, true, grid.rows_before + explicit_rows.fit_first, explicit_rows.fit_count);
  }

  // Columns.
  std::vector<std::pair<float, float>> col_contrib(cols.size(), {0.0f, 0.0f});
  bool content_sized = std::any_of(cols.begin(), cols.end(), [](const TrackSize& t) { return t.kind != kFixed; });
  if (content_sized) {
    std::vector<SpanningItem> spanning;
    std::vector<bool> sized(cols.size(), false);
    for (const Placed& p : placed) {
      const TrackSize& first = cols[p.column];
      bool content_minimum = p.column_span == 1 && (first.kind == kMinContent || first.kind == kMaxContent);
      auto [m, M] = column_contribution(b.children[p.index], ctx, W, !content_minimum);
      if (p.column_span != 1) {
        spanning.push_back({p.column, p.column_span, m, M});
        continue;
      }
      auto& c = col_contrib[p.column];
      c = {std::max(c.first, m), std::max(c.second, M)};
      sized[p.column] = true;
    }
    add_spanning_contributions(cols, true, W, column_gap, std::move(spanning), col_contrib, std::move(sized));
  }
  // Auto tracks stretch over the free space only under normal or stretch.
  bool stretch_columns = s.justify_content == kDistributeStretch || (s.alignment_normal & kJustifyContentNormal);
  bool stretch_rows = s.align_content == kDistributeStretch || (s.alignment_normal & kAlignContentNormal);
  std::vector<float> col_size = grid_track_sizes(cols, true, W, column_gap, col_contrib, stretch_columns);
  std::vector<float> col_x = offsets(col_size, x, column_gap, s.justify_content, W);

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
    auto fixed_height = resolve_height(ks.height, std::nullopt);
    if (is_auto(ks.width) && !replaced && has_ratio(ks) && fixed_height) {
      preset = to_layout_unit(width_from_ratio(ks, as_border_box(*fixed_height, edges_v(ks, area_w), ks), area_w));
      // Its automatic minimum width is still its content's.
      if (is_auto(ks.min_width) && ks.overflow_x == 0) preset = std::max(*preset, intrinsic_widths(k, ctx).first);
    } else if (is_auto(ks.width) && !replaced) {
      float margins = m[kLeft] + m[kRight];
      float w = area_w - margins;
      // An item with an auto margin beside it is not stretched: it takes
      // its content's width, and the margins the room left.
      if (ks.width_keyword != 0 || self_or(ks.justify_self, s.justify_items) != kAlignStretch ||
          has_auto_margin(ks, kLeft, kRight)) {
        w = keyword_width(ks.width_keyword, intrinsic_widths(k, ctx), area_w) - margins;
      }
      w = clamp_width(clamp_to_width_keywords(k, ctx, w, margins, area_w), edges_h(ks, area_w), ks, area_w);
      // However narrow its area, a border box holds its borders and padding.
      preset = std::max(w, edges_h(ks, area_w));
    }
    FloatLists fresh;
    layout_box(k, ctx, col_x[p.column], y, area_w, std::nullopt, preset, std::nullopt, fresh);
    item_height[i] = m[kTop] + k.rect.h + m[kBottom];
  }

  // Rows. A baseline-aligned item takes its shim into its rows.
  std::vector<float> shim = baseline_shims(b, placed, uint32_t(rows.size()), W, false);
  std::vector<float> row_need = item_height;
  for (size_t i = 0; i < shim.size(); ++i) row_need[i] += shim[i];
  std::vector<std::pair<float, float>> single_row_contrib(rows.size(), {0.0f, 0.0f});
  std::vector<SpanningItem> spanning_rows;
  std::vector<bool> sized_rows(rows.size(), false);
  for (size_t i = 0; i < placed.size(); ++i) {
    if (placed[i].row_span != 1) {
      spanning_rows.push_back({placed[i].row, placed[i].row_span,
                               row_minimum(b.children[placed[i].index], row_need[i]), row_need[i]});
      continue;
    }
    auto& c = single_row_contrib[placed[i].row];
    const TrackSize& row = rows[placed[i].row];
    bool content_minimum = row.kind == kMinContent || row.kind == kMaxContent;
    float minimum = content_minimum ? row_need[i] : row_minimum(b.children[placed[i].index], row_need[i]);
    c = {std::max(c.first, minimum), std::max(c.second, row_need[i])};
    sized_rows[placed[i].row] = true;
  }
  std::vector<std::pair<float, float>> row_contrib = single_row_contrib;
  add_spanning_contributions(rows, H.has_value(), H.value_or(0), row_gap, spanning_rows, row_contrib, sized_rows);
  std::vector<float> row_size =
      grid_track_sizes(rows, H.has_value(), H.value_or(0), row_gap, row_contrib, stretch_rows);
  float content_height = H.value_or(total_with_gaps(row_size, row_gap));
  // Percentages of an auto height count as auto for finding the height;
  // then the rows are sized again in that height, the percentages of it.
  bool percent_rows = !H && std::any_of(rows.begin(), rows.end(), has_percentage);
  if (percent_rows) {
    rows = with_percentages_of(rows, content_height);
    row_contrib = single_row_contrib;
    add_spanning_contributions(rows, true, content_height, row_gap, spanning_rows, row_contrib, sized_rows);
    row_size = grid_track_sizes(rows, true, content_height, row_gap, row_contrib, stretch_rows);
  }
  // Flexible rows whose content would make the grid taller than its
  // max-height are sized again in that height.
  if (!H && std::any_of(rows.begin(), rows.end(), is_flexible)) {
    auto maximum = content_height_limit(b, s.max_height);
    if (maximum && total_with_gaps(row_size, row_gap) > *maximum + 0.01f) {
      row_size = grid_track_sizes(rows, true, *maximum, row_gap, row_contrib, stretch_rows);
      if (!percent_rows) content_height = total_with_gaps(row_size, row_gap);
    }
  }
  if (!H && is_px(s.min_height)) {
    float bp = b.border[kTop] + b.border[kBottom] + b.padding[kTop] + b.padding[kBottom];
    float minimum = s.box_sizing == 1 ? track_px(s.min_height) - bp : track_px(s.min_height);
    if (minimum > content_height + 0.01f) {
      content_height = minimum;
      if (stretch_rows) row_size = grid_track_sizes(rows, true, minimum, row_gap, row_contrib);
    }
  }
  std::vector<float> row_y = offsets(row_size, y, row_gap, s.align_content, content_height);

  // Alignment in the areas.
  std::vector<float> column_shim = baseline_shims(b, placed, uint32_t(cols.size()), W, true);
  for (size_t i = 0; i < placed.size(); ++i) {
    const Placed& p = placed[i];
    LayoutBox& k = b.children[p.index];
    const css::ComputedStyle& ks = *k.style;
    float area_w = std::max(track_offset_end(col_x, col_size, p.column, p.column_span) - col_x[p.column], 0.0f);
    float area_h = std::max(track_offset_end(row_y, row_size, p.row, p.row_span) - row_y[p.row], 0.0f);
    Sides m = resolve_sides(ks.margin, area_w);
    // Percentage heights and height limits are of the item's area, known
    // once the rows are.
    if (of_area_height(ks) && !is_replaced(k.kind)) {
      FloatLists fresh;
      layout_box(k, ctx, col_x[p.column], y, area_w, area_h, k.rect.w, std::nullopt, fresh);
      item_height[i] = m[kTop] + k.rect.h + m[kBottom];
    }
    float free_h = area_h - item_height[i], dy = 0;
    uint8_t align = self_or(ks.align_self, s.align_items);
    BaselineGroup group = shim.empty() ? BaselineGroup::None : baseline_group(ks, s);
    if (has_auto_margin(ks, kTop, kBottom)) {
      // Auto margins take the room the area leaves: no stretching.
      dy = free_h > 0 ? auto_margin_offset(ks, kTop, kBottom, free_h) : 0;
    } else if (group != BaselineGroup::None) {
      dy = baseline_offset(group, shim[i], free_h);
    } else if (align == kAlignCenter) {
      dy = free_h / 2;
    } else if (align == kAlignEnd) {
      dy = free_h;
    } else if (align == kAlignStretch && auto_height(ks) && std::fabs(free_h) > 0.01f &&
               stretches_in_block_axis(ks, s, k.kind)) {
      float h = area_h - m[kTop] - m[kBottom];
      float old = k.rect.h;
      // A stretched item keeps within its max-height; a keyword one is its content's height.
      if (ks.max_height_keyword != 0 && is_none(ks.max_height)) h = std::min(h, old);
      if (auto v = is_none(ks.max_height) ? std::nullopt : resolve_height(ks.max_height, area_h)) {
        h = std::min(h, std::max(as_border_box(*v, edges_v(ks, area_w), ks), old));
      }
      // Stretching shrinks an item taller than its area too, down to its
      // min-height and its own borders and padding.
      float floor = edges_v(ks, area_w);
      if (auto v = resolve_height(ks.min_height, area_h)) floor = std::max(floor, as_border_box(*v, floor, ks));
      h = std::max(h, floor);
      bool ratio_width = has_ratio(ks) && is_auto(ks.width) && !is_replaced(k.kind);
      if (k.kind == BoxKind::Flex || k.kind == BoxKind::Grid || ratio_width) {
        // A box with an aspect ratio and an auto width takes the width its
        // stretched height gives.
        float w = ratio_width ? to_layout_unit(width_from_ratio(ks, h, area_w)) : k.rect.w;
        FloatLists fresh;
        layout_box(k, ctx, col_x[p.column], y, area_w, std::nullopt, w, h, fresh);
      } else {
        k.rect.h = h;
        k.forget_layout();
        bool button = k.node && ctx.document.node(*k.node).data.is_element_named("button");
        if (button && h - old > 0.5f) k.shift_contents((h - old) / 2);
      }
    }
    float free_w = area_w - (k.margin[kLeft] + k.rect.w + k.margin[kRight]);
    BaselineGroup across = column_shim.empty() ? BaselineGroup::None : baseline_group(ks, s, true);
    float dx = has_auto_margin(ks, kLeft, kRight) && free_w > 0 ? auto_margin_offset(ks, kLeft, kRight, free_w)
               : across == BaselineGroup::None
                   ? aligned_offset(self_or(ks.justify_self, s.justify_items), free_w)
                   : baseline_offset(across, column_shim[i], free_w);
    k.place(dx, row_y[p.row] + dy + m[kTop] - y);
  }
  b.grid_baseline_items = baseline_items(b, placed);
  float height = percent_rows ? content_height : total_with_gaps(row_size, row_gap);
  align_out_of_flow(b, W, H.value_or(height));
  return height;
}

}  // namespace layout
