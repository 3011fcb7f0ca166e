// Pagination: the page laid out again for print media at the paper's
// content width, then cut into sheets between lines, pictures and rows.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "page/page.h"
#include "page/render/walk.h"
#include "paint/painter.h"
#include "print/print.h"

namespace print {

namespace {

// 1 cm taken down to whole points, as Chromium's print to PDF has it.
constexpr float kDefaultMargin = 28 * 96 / 72.0f;
constexpr float kMinimumMargin = 24;          // a quarter inch
// How much wider than the paper a document may be laid out before it is
// shrunk to fit: wider documents are cut at the right edge instead.
constexpr float kMaxShrink = 2;

// How much of a sheet the header or the footer rows of a table may take
// and still be repeated on each sheet: taller ones print once, in place.
constexpr float kMaxRepeatedShare = 0.25f;
// The display values of header and footer row groups.
constexpr uint8_t kHeaderGroup = 12, kFooterGroup = 13;
// The position values of boxes out of the flow, and the break values.
constexpr uint8_t kAbsolutePosition = 2, kFixedPosition = 3;
constexpr uint8_t kBreakAvoid = 1, kBreakPage = 2;

bool debug() { return std::getenv("LARKSPAN_PRINT_DEBUG") != nullptr; }

// The @page rules of the printed document that apply to print media, in
// sheet order, later rules winning.
struct PageSetup {
  std::optional<float> margins[4];  // top, right, bottom, left
  css::PageSize size;
};

PageSetup page_setup(const render::RenderState& state, const css::MediaEnv& env) {
  PageSetup setup;
  const css::StyleSet& set = state.style_set;
  for (size_t k = 0; k < set.author_sheets.size(); ++k) {
    if (k < set.author_media.size() && set.author_media[k] && !css::all_match({*set.author_media[k]}, env)) continue;
    for (const css::PageRule& rule : set.author_sheets[k]->pages) {
      if (!css::all_match(rule.media, env)) continue;
      const std::optional<float>* m[4] = {&rule.margin_top, &rule.margin_right, &rule.margin_bottom, &rule.margin_left};
      for (int side = 0; side < 4; ++side)
        if (*m[side]) setup.margins[side] = std::max(**m[side], 0.0f);
      if (rule.size.kind != css::PageSize::Kind::Auto) setup.size = rule.size;
    }
  }
  return setup;
}

// Where sheets may not be cut: the spans of lines, pictures and boxes that
// ask not to be broken, of the first and last two lines of a paragraph
// (browsers print no line of a paragraph alone at the foot or the head of
// a sheet) and of the pieces on both sides of a break a box asks to
// avoid; where the document asks for a break; and what is shown.
struct BreakMap {
  std::vector<std::pair<float, float>> keep;  // sorted by top
  std::vector<float> forced;                  // sorted
  std::vector<std::pair<float, float>> shown;  // every box and line, sorted by top
  // What a sheet may not start inside of: lines, pictures and boxes holding
  // nothing, and the borders and paddings of the others; sorted by top,
  // with the furthest bottom of each span and those before it.
  std::vector<std::pair<float, float>> solid;
  std::vector<float> solid_reach;
};

// Boxes the document's flow leaves out when it is cut: those fixed to the
// viewport, which print on every sheet, and the absolutely positioned ones,
// which take no room in it.
bool fixed_to_viewport(const layout::LayoutBox& b, bool contained) {
  return !contained && b.style && b.style->position == kFixedPosition;
}
bool out_of_flow(const layout::LayoutBox& b) {
  return b.style && (b.style->position == kAbsolutePosition || b.style->position == kFixedPosition);
}

// The bottom of the first piece of a box that a cut may not split (its
// first line or picture), and the top of its last one; the box's own edge
// when it holds none.
float first_piece_bottom(const layout::LayoutBox& b) {
  for (const layout::LayoutBox* at = &b;;) {
    if (at->inline_layout && !at->inline_layout->lines.empty()) {
      layout::PlacedLines lines = at->placed_lines();
      return lines.top(lines.lines.front()) + lines.lines.front().height;
    }
    auto next = std::find_if(at->children.begin(), at->children.end(),
                             [](const layout::LayoutBox& c) { return !out_of_flow(c); });
    if (layout::is_replaced(at->kind) || next == at->children.end())
      return at->rect.y + at->rect.h;
    at = &*next;
  }
}
float last_piece_top(const layout::LayoutBox& b) {
  for (const layout::LayoutBox* at = &b;;) {
    if (at->inline_layout && !at->inline_layout->lines.empty()) {
      layout::PlacedLines lines = at->placed_lines();
      return lines.top(lines.lines.back());
    }
    auto next = std::find_if(at->children.rbegin(), at->children.rend(),
                             [](const layout::LayoutBox& c) { return !out_of_flow(c); });
    if (layout::is_replaced(at->kind) || next == at->children.rend())
      return at->rect.y;
    at = &*next;
  }
}

// Whether a box holds a line or a picture in its flow.
bool holds_pieces(const layout::LayoutBox& box) {
  std::vector<const layout::LayoutBox*> stack{&box};
  while (!stack.empty()) {
    const layout::LayoutBox* b = stack.back();
    stack.pop_back();
    if (layout::is_replaced(b->kind) || (b->inline_layout && !b->inline_layout->lines.empty())) return true;
    for (const layout::LayoutBox& c : b->children)
      if (!out_of_flow(c)) stack.push_back(&c);
  }
  return false;
}

// Where a break between in-flow siblings `a` and `b` puts the cut: above
// b's own top margin, which a break asked for keeps at the head of the
// next sheet, but never above the end of a.
float forced_cut(const layout::LayoutBox* a, const layout::LayoutBox& b) {
  float cut = b.rect.y - std::max(b.margin[0], 0.0f);
  return a ? std::max(cut, a->rect.y + a->rect.h) : cut;
}

// The breaks asked for and avoided between the in-flow children of `box`.
void sibling_breaks(const layout::LayoutBox& box, BreakMap& map) {
  const layout::LayoutBox* prev = nullptr;
  for (const layout::LayoutBox& c : box.children) {
    if (out_of_flow(c) || !c.style) continue;
    if (prev) {
      if (prev->style->break_after == kBreakPage || c.style->break_before == kBreakPage)
        map.forced.push_back(forced_cut(prev, c));
      else if (prev->style->break_after == kBreakAvoid || c.style->break_before == kBreakAvoid)
        map.keep.push_back({last_piece_top(*prev), first_piece_bottom(c)});
    } else if (c.style->break_before == kBreakPage && c.rect.y > 0) {
      map.forced.push_back(forced_cut(nullptr, c));
    }
    prev = &c;
  }
  if (prev && prev->style->break_after == kBreakPage) map.forced.push_back(prev->rect.y + prev->rect.h);
}

// The lines of `b`, each kept whole, and the lines its orphans and widows
// keep together at the foot of a sheet (its first lines) and at the head
// of the next (its last ones). A paragraph too short for both keeps its
// orphans and sends all lines after them on, as Chromium does.
void line_keeps(const layout::LayoutBox& b, BreakMap& map) {
  const size_t orphans = size_t(b.style ? std::max(b.style->orphans, 1) : 2);
  const size_t widows = size_t(b.style ? std::max(b.style->widows, 1) : 2);
  layout::PlacedLines placed = b.placed_lines();
  const std::vector<layout::LineBox>& lines = placed.lines;
  auto span = [&](size_t from, size_t to) {
    return std::pair{placed.top(lines[from]), placed.top(lines[to]) + lines[to].height};
  };
  for (size_t k = 0; k < lines.size(); ++k) map.keep.push_back(span(k, k));
  const size_t n = lines.size(), head = std::min(orphans, n);
  if (head >= 2) map.keep.push_back(span(0, head - 1));
  const size_t tail = n > widows ? std::max(n - widows, head) : head;
  if (tail + 1 < n) map.keep.push_back(span(tail, n - 1));
}

// The spans of `b` a sheet may not start inside of (see BreakMap::solid).
void solid_spans(const layout::LayoutBox& b, BreakMap& map) {
  float top = b.rect.y, bottom = b.rect.y + b.rect.h;
  if (b.inline_layout) {
    layout::PlacedLines lines = b.placed_lines();
    for (const layout::LineBox& line : lines.lines) map.solid.push_back({lines.top(line), lines.top(line) + line.height});
  }
  if (!(bottom > top)) return;
  if (b.children.empty() && !b.inline_layout) return map.solid.push_back({top, bottom});
  float head = b.border[0] + b.padding[0], foot = b.border[2] + b.padding[2];
  if (head > 0) map.solid.push_back({top, std::min(top + head, bottom)});
  if (foot > 0) map.solid.push_back({std::max(bottom - foot, top), bottom});
}

BreakMap break_map(const layout::LayoutBox& root) {
  BreakMap map;
  // Document order, each box with whether a box around holds the fixed
  // boxes (which then flow with it) and whether it lies in the flow. What
  // absolutely positioned boxes hold asks nothing of where the flow
  // breaks: browsers break it apart from the flow, and a copy button at
  // the corner of a code block would otherwise pull every cut above the
  // block.
  struct At {
    const layout::LayoutBox* box;
    bool contained, in_flow;
  };
  std::vector<At> stack{{&root, false, true}};
  std::vector<const layout::LayoutBox*> kids;
  while (!stack.empty()) {
    auto [b, contained, in_flow] = stack.back();
    stack.pop_back();
    if (fixed_to_viewport(*b, contained)) continue;
    in_flow = in_flow && !out_of_flow(*b);
    float top = b->rect.y, bottom = b->rect.y + b->rect.h;
    if (in_flow && b->style && b->style->break_inside == kBreakAvoid) map.keep.push_back({top, bottom});
    // A box's top border and padding go with its first line, its bottom
    // ones with its last: no sheet shows them alone.
    // Table cells are left out: a row's cells end at its foot, whatever
    // they hold.
    float head = b->border[0] + b->padding[0], foot = b->border[2] + b->padding[2];
    if (in_flow && b->kind != layout::BoxKind::Cell && (head > 0 || foot > 0) && holds_pieces(*b)) {
      if (head > 0) map.keep.push_back({top, first_piece_bottom(*b)});
      if (foot > 0) map.keep.push_back({last_piece_top(*b), bottom});
    }
    if (in_flow && layout::is_replaced(b->kind)) map.keep.push_back({top, bottom});
    if (in_flow && b->kind == layout::BoxKind::Inline && b->inline_layout) line_keeps(*b, map);
    if (bottom > top) map.shown.push_back({top, bottom});
    solid_spans(*b, map);
    if (in_flow) sibling_breaks(*b, map);
    bool holds = contained || (b->style && layout::contains_fixed(*b->style));
    kids.clear();
    render::for_each_child(*b, [&](const layout::LayoutBox& c) { kids.push_back(&c); });
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({*it, holds, in_flow});
  }
  std::sort(map.keep.begin(), map.keep.end());
  std::sort(map.forced.begin(), map.forced.end());
  map.shown.insert(map.shown.end(), map.keep.begin(), map.keep.end());
  map.shown.insert(map.shown.end(), map.solid.begin(), map.solid.end());
  std::sort(map.shown.begin(), map.shown.end());
  std::sort(map.solid.begin(), map.solid.end());
  float reach = -INFINITY;
  for (auto [a, b] : map.solid) map.solid_reach.push_back(reach = std::max(reach, b));
  return map;
}

// The cut of a sheet starting at `top` that may reach `limit`: the limit,
// moved up above whatever it would split. A span taller than a sheet is
// split where the sheet ends.
float cut_below(const BreakMap& map, float top, float limit) {
  float cut = limit;
  for (bool moved = true; moved;) {
    moved = false;
    auto begin = std::upper_bound(map.keep.begin(), map.keep.end(), std::pair{top + 0.5f, INFINITY});
    auto end = std::lower_bound(begin, map.keep.end(), std::pair{cut, -INFINITY});
    for (auto it = begin; it != end; ++it) {
      auto [a, b] = *it;
      if (a < cut - 0.01f && b > cut + 0.01f && a > top + 0.5f) {
        cut = a;
        moved = true;
        break;
      }
    }
  }
  return cut;
}

// Where the sheet after one cut at `cut` without a break being asked for
// starts: past the blank space (margins) below the cut, as browsers drop
// the margins at such a break, up to the next box or line; right at the
// cut when it goes through a line, a picture or a box's border or padding.
// Past the end when nothing follows.
float after_blank(const BreakMap& map, float cut) {
  auto solid = std::lower_bound(map.solid.begin(), map.solid.end(), std::pair{cut - 0.01f, -INFINITY});
  if (solid != map.solid.begin() && map.solid_reach[size_t(solid - map.solid.begin()) - 1] > cut + 0.01f) return cut;
  auto next = std::lower_bound(map.shown.begin(), map.shown.end(), std::pair{cut - 0.01f, -INFINITY});
  return next == map.shown.end() ? INFINITY : std::max(next->first, cut);
}

// Whether a box or line lies wholly in [top, y): something of the sheet
// shows before y (boxes reaching past y, such as the body, do not count).
bool content_between(const BreakMap& map, float top, float y) {
  auto it = std::lower_bound(map.shown.begin(), map.shown.end(), std::pair{top - 0.5f, -INFINITY});
  for (; it != map.shown.end() && it->first < y - 0.5f; ++it)
    if (it->second <= y + 0.5f) return true;
  return false;
}

// A table whose header or footer rows are short enough to be printed again
// on every sheet the table continues on.
struct RepeatingTable {
  float top = 0, bottom = 0, x0 = 0, x1 = 0;  // the table's box
  std::optional<std::pair<float, float>> head, foot;  // (top, bottom) of the repeated rows
  float body_top = 0, body_bottom = 0;  // between the header and the footer rows
};

// The tables, by their tops (outer ones first), whose first header or
// first footer row group takes at most a quarter of a sheet.
std::vector<RepeatingTable> repeating_tables(const layout::LayoutBox& root, float sheet_height) {
  std::vector<RepeatingTable> out;
  render::for_each_box_in_order(root, [&](const layout::LayoutBox& b) {
    if (b.kind != layout::BoxKind::Table) return;
    RepeatingTable t{b.rect.y, b.rect.y + b.rect.h, b.rect.x, b.rect.x + b.rect.w, {}, {}, INFINITY, -INFINITY};
    for (const layout::LayoutBox& g : b.children) {
      if (g.kind != layout::BoxKind::RowGroup || !g.style) continue;
      std::pair<float, float> span{g.rect.y, g.rect.y + g.rect.h};
      bool short_enough = span.second > span.first && span.second - span.first <= sheet_height * kMaxRepeatedShare;
      if (g.style->display == kHeaderGroup && !t.head) {
        if (short_enough) t.head = span;
        continue;
      }
      if (g.style->display == kFooterGroup && !t.foot) {
        if (short_enough) t.foot = span;
        continue;
      }
      t.body_top = std::min(t.body_top, span.first);
      t.body_bottom = std::max(t.body_bottom, span.second);
    }
    if (t.head) t.body_top = std::max(t.body_top == INFINITY ? t.head->second : t.body_top, t.head->second);
    if (t.foot) t.body_bottom = std::min(t.body_bottom == -INFINITY ? t.foot->first : t.body_bottom, t.foot->first);
    if ((t.head || t.foot) && t.body_bottom > t.body_top) out.push_back(t);
  });
  std::stable_sort(out.begin(), out.end(), [](const RepeatingTable& a, const RepeatingTable& b) { return a.top < b.top; });
  return out;
}

// Whether the table goes on past `y`, which lies among its body rows.
bool continues_past(const RepeatingTable& t, float y) { return y > t.body_top + 0.5f && y < t.bottom - 0.5f; }

// The repeated rows of a sheet starting at `top` and cut at `cut` that
// `feet` continue through.
SheetRepeats sheet_repeats(const std::vector<const RepeatingTable*>& heads,
                           const std::vector<const RepeatingTable*>& feet, float top, float cut) {
  SheetRepeats r;
  for (const RepeatingTable* t : heads) {
    r.rows.push_back({t->x0, t->x1, t->head->first, t->head->second, r.slice_at});
    r.slice_at += t->head->second - t->head->first;
  }
  float at = r.slice_at + (cut - top);
  for (auto it = feet.rbegin(); it != feet.rend(); ++it) {  // inner tables' footers first
    const RepeatingTable* t = *it;
    r.rows.push_back({t->x0, t->x1, t->foot->first, t->foot->second, at});
    at += t->foot->second - t->foot->first;
  }
  return r;
}

// Cuts the document into sheets. A sheet starting among the body rows of a
// table begins with the table's header rows, and one ending among them
// ends with its footer rows, both taken from where they lie in the
// document; the slice between them is shorter by as much.
std::vector<std::pair<float, float>> cut_sheets(const BreakMap& map, const std::vector<RepeatingTable>& tables,
                                                float document_height, float sheet_height,
                                                std::vector<SheetRepeats>& repeats) {
  std::vector<std::pair<float, float>> sheets;
  float top = 0;
  size_t forced = 0;
  float asked = NAN;  // the break the document asked for that cut_within last took
  auto cut_within = [&](float limit) {
    asked = NAN;
    // A break asked for before anything of the sheet was shown leaves the
    // sheet as it is: no blank sheet before a document's first heading, or
    // after a sheet that ended right above a break.
    while (forced < map.forced.size() && map.forced[forced] <= limit && !content_between(map, top, map.forced[forced]))
      ++forced;
    if (forced < map.forced.size() && map.forced[forced] <= limit && map.forced[forced] < document_height - 0.5f) {
      asked = map.forced[forced];
      return asked;
    }
    if (limit >= document_height) return std::max(document_height, top);
    return cut_below(map, top, limit);
  };
  // The tables a sheet may show: those begun above its limit and not ended
  // above its top, each taken in and let go once.
  std::vector<const RepeatingTable*> live;
  size_t next = 0;
  // A table whose header rows alone would end the sheet starts on the next.
  auto no_lone_header = [&](float cut) {
    for (const RepeatingTable* t : live)
      if (t->head && cut > t->top + 0.5f && cut <= t->body_top + 0.5f && t->bottom > cut + 0.5f && t->top > top + 0.5f)
        return t->top;
    return cut;
  };
  while (top < document_height - 0.5f || sheets.empty()) {
    while (forced < map.forced.size() && map.forced[forced] <= top + 0.5f) ++forced;
    while (next < tables.size() && tables[next].top < top + sheet_height) live.push_back(&tables[next++]);
    std::erase_if(live, [&](const RepeatingTable* t) { return t->bottom <= top + 0.5f; });
    // Tables inside tables add their rows to the outer ones' while half the
    // sheet (header rows) and a quarter of it (footer rows) is left for the
    // body, so every sheet moves the cut on.
    std::vector<const RepeatingTable*> heads, feet;
    float room = sheet_height;
    for (const RepeatingTable* t : live) {
      float h = t->head ? t->head->second - t->head->first : 0;
      if (t->head && top >= t->body_top - 0.5f && top < t->body_bottom - 0.5f && room - h >= sheet_height / 2) {
        heads.push_back(t);
        room -= h;
      }
    }
    float cut = no_lone_header(cut_within(top + room));
    for (const RepeatingTable* t : live) {
      float h = t->foot ? t->foot->second - t->foot->first : 0;
      if (t->foot && continues_past(*t, cut) && t->body_bottom > top + 0.5f && room - h >= sheet_height / 4) {
        feet.push_back(t);
        room -= h;
      }
    }
    if (!feet.empty()) {
      cut = cut_within(top + room);
      // The footer rows go under the last body row shown, never after a
      // part of themselves.
      for (const RepeatingTable* t : feet) cut = std::min(cut, t->body_bottom);
      cut = no_lone_header(cut);
      std::erase_if(feet, [&](const RepeatingTable* t) { return !continues_past(*t, cut); });
    }
    sheets.push_back({top, cut});
    repeats.push_back(sheet_repeats(heads, feet, top, cut));
    if (cut <= top) break;  // an empty document: one blank sheet
    top = cut == asked ? cut : std::min(after_blank(map, cut), std::max(document_height, cut));
  }
  return sheets;
}

std::array<uint8_t, 3> background_of(const render::RenderState& state, bool& visible) {
  visible = false;
  auto doc = state.document->borrow();
  if (!state.styles) return {255, 255, 255};
  for (auto node : {doc->document_element(), doc->body()}) {
    if (!node || *node >= state.styles->styles.size() || !state.styles->styles[*node]) continue;
    css::Color c = state.styles->styles[*node]->background_color;
    if (c.a == 0) continue;
    visible = !(c.r == 255 && c.g == 255 && c.b == 255);
    return {c.r, c.g, c.b};
  }
  return {255, 255, 255};
}

// How far right the document's boxes and lines reach, without what scroll
// containers and clipping boxes hold (that never widens the page). A line
// running past its box (a long line of code, a long address) widens it as
// it widens the page on screen, and Chromium shrinks the sheets for it.
float content_right(const layout::LayoutBox& root) {
  float right = 0;
  std::vector<const layout::LayoutBox*> stack{&root};
  while (!stack.empty()) {
    const layout::LayoutBox* b = stack.back();
    stack.pop_back();
    right = std::max(right, b->rect.x + b->rect.w);
    if (b->style && b->style->overflow_x != 0) continue;
    if (b->inline_layout) {
      layout::PlacedLines lines = b->placed_lines();
      for (const layout::LineBox& line : lines.lines) right = std::max(right, lines.content_right(line));
    }
    render::for_each_child(*b, [&](const layout::LayoutBox& c) { stack.push_back(&c); });
  }
  return right;
}

// How far down the document's content reaches: its boxes (the root's own
// box, stretched to the viewport, and the boxes fixed to the viewport
// aside), lines and what they hold, without what clipping boxes hide.
float content_bottom(const layout::LayoutBox& root) {
  float bottom = 0;
  std::vector<std::pair<const layout::LayoutBox*, bool>> stack;  // with `contained` as in break_map
  render::for_each_child(root, [&](const layout::LayoutBox& c) { stack.push_back({&c, false}); });
  while (!stack.empty()) {
    auto [b, contained] = stack.back();
    stack.pop_back();
    if (fixed_to_viewport(*b, contained)) continue;
    bottom = std::max(bottom, b->rect.y + b->rect.h);
    if (b->style && b->style->overflow_y != 0) continue;
    if (b->inline_layout) {
      layout::PlacedLines lines = b->placed_lines();
      for (const layout::LineBox& line : lines.lines) bottom = std::max(bottom, lines.top(line) + line.height);
    }
    bool holds = contained || (b->style && layout::contains_fixed(*b->style));
    render::for_each_child(*b, [&](const layout::LayoutBox& c) { stack.push_back({&c, holds}); });
  }
  return bottom;
}

// Gathers the printed document's sheets, loading those only print media
// asks for (and the page never did) on the way.
void load_sheets(render::RenderState& state, const SheetFetcher& fetch) {
  render::collect_sheets(state);
  for (int round = 0; round < 4 && !state.pending_sheet_urls.empty() && fetch; ++round) {
    for (const render::LinkSheet& link : std::exchange(state.pending_sheet_urls, {})) {
      auto sheets = fetch(link);
      state.sheet_cache["url:" + render::link_sheet_name(link)] =
          sheets ? std::move(*sheets) : std::vector<render::SheetHandle>{};
    }
    render::collect_sheets(state);
  }
  state.style_dirty = true;
}

}  // namespace

PaginatedPage paginate(page::Page& page, const PrintOptions& options, text::TextContext& text,
                       const SheetFetcher& fetch) {
  PaginatedPage out;
  {
    auto own = page.render->borrow();
    out.state = std::make_shared<render::RenderState>(page.document, own->base_url, own->sheet_cache, own->extra_sheets,
                                                      own->label + " (print)");
    out.state->image_sizes = own->image_sizes;
  }
  render::RenderState& state = *out.state;
  state.media_kind = options.background ? render::kPrintBackgrounds : render::kPrintPlain;

  auto [pw, ph] = paper_size(options.paper);
  bool landscape = options.landscape;
  // The sheets first, to read the @page rules.
  load_sheets(state, fetch);
  css::MediaEnv env{pw, ph, 1, 0, true};
  PageSetup setup = page_setup(state, env);
  if (setup.size.kind == css::PageSize::Kind::Dimensions && setup.size.width > 0 && setup.size.height > 0) {
    pw = setup.size.width, ph = setup.size.height, landscape = false;
  } else if (setup.size.kind == css::PageSize::Kind::Orientation) {
    landscape = setup.size.landscape;
  }
  if (landscape) std::swap(pw, ph);
  out.paper_width = pw, out.paper_height = ph;

  float base = options.margins == 1 ? 0 : options.margins == 2 ? kMinimumMargin : kDefaultMargin;
  float m[4] = {base, base, base, base};
  if (options.margins == 0)
    for (int side = 0; side < 4; ++side) m[side] = setup.margins[side].value_or(base);
  // Margins never leave less than an inch of content either way.
  for (int axis = 0; axis < 2; ++axis) {
    float room = (axis == 0 ? ph : pw) - 96, sum = m[axis] + m[axis + 2];
    if (sum > room && sum > 0) m[axis] *= std::max(room, 0.0f) / sum, m[axis + 2] *= std::max(room, 0.0f) / sum;
  }
  out.margin_top = m[0], out.margin_right = m[1], out.margin_bottom = m[2], out.margin_left = m[3];

  float scale = std::clamp(options.scale, 0.1f, 2.0f);
  float content_w = (pw - m[1] - m[3]) / scale, content_h = (ph - m[0] - m[2]) / scale;
  render::update_rendering(state, text, content_w, content_h, std::nullopt);
  float fit = 1;
  float wide = out.root() ? content_right(*out.root()) : 0;
  if (wide > content_w + 1) {
    float width = std::min(wide, content_w * kMaxShrink);
    render::update_rendering(state, text, width, content_h * width / content_w, std::nullopt);
    fit = content_w / width;
  }
  out.content_scale = scale * fit;

  float sheet_height = content_h / fit;
  float document_height = out.root() ? content_bottom(*out.root()) : 0;
  if (const layout::LayoutBox* root = out.root()) {
    out.sheets = cut_sheets(break_map(*root), repeating_tables(*root, sheet_height), document_height, sheet_height,
                            out.repeats);
    out.cull = std::make_shared<const paint::CullFacts>(paint::cull_facts(*root));
  } else {
    out.sheets = {{0, 0}};
    out.repeats = {{}};
  }

  bool visible = false;
  out.background = background_of(state, visible);
  out.print_background = options.background && visible;
  out.headers = options.headers_footers;
  out.date_text = header_date(std::chrono::duration_cast<std::chrono::seconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count());
  out.url_text = page.url.serialize();
  out.title_text = page.title && !page.title->empty() ? *page.title : out.url_text;
  if (debug()) {
    std::fprintf(stderr, "print: paper %.1fx%.1f px, margins %.1f %.1f %.1f %.1f, scale %.3f, document %.1fx%.1f\n",
                 pw, ph, m[0], m[1], m[2], m[3], out.content_scale, wide, document_height);
    for (size_t k = 0; k < out.sheets.size(); ++k) {
      std::fprintf(stderr, "print: sheet %zu: %.1f to %.1f\n", k + 1, out.sheets[k].first, out.sheets[k].second);
      for (const RepeatedRows& r : out.repeats[k].rows)
        std::fprintf(stderr, "print:   rows %.1f to %.1f again at %.1f\n", r.top, r.bottom, r.at);
    }
  }
  return out;
}

}  // namespace print
