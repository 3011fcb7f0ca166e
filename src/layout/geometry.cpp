// Geometry of laid-out subtrees: moving them, baselines, overflow, and the
// layout dump.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "css/transform.h"
#include "layout/layout.h"

namespace layout {

namespace {

enum Side { kTop = 0, kRight = 1, kBottom = 2, kLeft = 3 };

constexpr uint8_t kPositionAbsolute = 2, kPositionFixed = 3;
constexpr uint8_t kOverflowHidden = 1, kOverflowClip = 2, kOverflowScroll = 3, kOverflowAuto = 4;

bool skipped_in_flow(const LayoutBox& b) {
  return b.style->position == 2 || b.style->position == 3 || b.style->css_float != 0;
}

// Overflow other than visible clips a box's content; so does paint
// containment, like overflow: clip. What it cuts off counts for no
// ancestor's scrollable overflow either.
bool clips_content(const LayoutBox& b) {
  const css::ComputedStyle& s = *b.style;
  return s.overflow_x != 0 || s.overflow_y != 0 || (s.paint_contained() && !b.anonymous);
}

template <typename Fn>
void for_each_atomic(InlineLayout& il, Fn fn) {
  for (InlineItem& item : il.items) {
    if (auto* a = std::get_if<AtomicItem>(&item)) fn(*a->box);
  }
}

bool empty_rect(const Rect& r) { return r.w <= 0 && r.h <= 0; }

Rect unite(const Rect& a, const Rect& b) {
  float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  float x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

void add(std::optional<Rect>& u, const Rect& r) {
  if (empty_rect(r)) return;
  u = u ? unite(*u, r) : r;
}

std::string shortest(float v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, end);
  if (s.find_first_of(".en") == std::string::npos) s += ".0";
  return s;
}

std::string sides_text(const Sides& s) {
  return "[" + shortest(s[0]) + ", " + shortest(s[1]) + ", " + shortest(s[2]) + ", " + shortest(s[3]) + "]";
}

const char* kind_text(BoxKind k) {
  switch (k) {
    case BoxKind::Block: return "block";
    case BoxKind::Flex: return "flex";
    case BoxKind::Grid: return "grid";
    case BoxKind::Table: return "table";
    case BoxKind::RowGroup: return "rowgroup";
    case BoxKind::Row: return "row";
    case BoxKind::Cell: return "cell";
    default: break;
  }
  return "inline";
}

std::string label(const LayoutBox& b, const dom::Document& doc) {
  const dom::ElementData* e = b.node ? doc.element(*b.node) : nullptr;
  if (!e) return "-";
  std::string s = e->name;
  if (e->id) s += "#" + *e->id;
  for (size_t i = 0; i < e->classes.size() && i < 12; ++i) s += "." + e->classes[i];
  return s;
}

// Calls fn for each atomic inline box that moves with the box's lines: none
// when layout counted none, without reading the lines' layout.
template <typename Fn>
void for_each_moved_atomic(LayoutBox& b, Fn fn) {
  if (b.line_atomics != 0) for_each_atomic(*b.inline_layout, fn);
}

// The boxes a move has still to visit: a fixed buffer holds as many as most
// moved subtrees need at once, and only a wider one spills to the heap.
class MoveStack {
 public:
  explicit MoveStack(LayoutBox* first) { push(first); }
  bool empty() const { return n_ == 0 && spilled_.empty(); }
  void push(LayoutBox* b) {
    if (n_ < kBuffered) {
      buffered_[n_++] = b;
    } else {
      spilled_.push_back(b);
    }
  }
  LayoutBox* pop() {
    if (spilled_.empty()) return buffered_[--n_];
    LayoutBox* b = spilled_.back();
    spilled_.pop_back();
    return b;
  }

 private:
  static constexpr size_t kBuffered = 32;
  LayoutBox* buffered_[kBuffered];
  size_t n_ = 0;
  std::vector<LayoutBox*> spilled_;
};

// Moves what belongs to the box alone: its rectangles, marker and lines.
void move_own(LayoutBox& b, float dx, float dy) {
  b.rect.x += dx;
  b.rect.y += dy;
  b.overflow.x += dx;
  b.overflow.y += dy;
  if (b.marker) {
    b.marker->x += dx;
    b.marker->y += dy;
  }
  if (b.inline_layout) {
    b.lines_dx += dx;
    b.lines_dy += dy;
  }
}

// A move of everything inside a box (its children and the atomic inline
// boxes of its lines) that translate_later left owed.
struct OwedMove {
  LayoutBox* box;
  float dx, dy;
};

// The moves this thread's layout left owed, and the two levels of boxes
// the settling walks, kept to spare an allocation per pass.
thread_local std::vector<OwedMove> owed_moves, level, next_level;

template <typename Fn>
void for_each_inside(LayoutBox& b, Fn fn) {
  if (b.inline_layout) for_each_moved_atomic(b, fn);
  for (LayoutBox& c : b.children) fn(c);
}

bool is_auto(const css::LengthPercentage& v) { return v.kind == css::LengthPercentage::Auto; }

// A subtree to move by (dx, dy); `cb_stays`: the containing block of an
// absolutely positioned box in it (its nearest positioned ancestor) does
// not move with it; `fixed_stays`: nor does that of a fixed box (the
// viewport, or the nearest box that contains fixed ones).
struct PlacedMove {
  LayoutBox* box;
  float dx, dy;
  bool cb_stays, fixed_stays;
};

// Moves the subtree as translate does, except that a fixed-positioned box
// and an absolutely positioned one whose containing block stays keep the
// axes their insets placed them on against that block (the other axis held
// its static position, which moves with the flow around it).
void move_placed(LayoutBox& first, float dx, float dy, bool cb_stays, bool fixed_stays = true) {
  std::vector<PlacedMove> work{{&first, dx, dy, cb_stays, fixed_stays}};
  while (!work.empty()) {
    PlacedMove m = work.back();
    work.pop_back();
    LayoutBox& b = *m.box;
    uint8_t position = b.style ? b.style->position : 0;
    if ((position == 3 && m.fixed_stays) || (position == 2 && m.cb_stays)) {
      const auto& inset = b.style->inset;
      if (!is_auto(inset[kLeft]) || !is_auto(inset[kRight])) m.dx = 0;
      if (!is_auto(inset[kTop]) || !is_auto(inset[kBottom])) m.dy = 0;
      if (m.dx == 0 && m.dy == 0) continue;
    }
    move_own(b, m.dx, m.dy);
    bool holds_fixed = b.style && contains_fixed(*b.style);
    bool stays = m.cb_stays && position == 0 && !holds_fixed;
    bool fixed_stays = m.fixed_stays && !holds_fixed;
    for_each_inside(b, [&](LayoutBox& c) { work.push_back(PlacedMove{&c, m.dx, m.dy, stays, fixed_stays}); });
  }
}

}  // namespace

void LayoutBox::place(float dx, float dy) {
  if (dx == 0 && dy == 0) return;
  // Layout found no positioned box inside: everything moves.
  if (!last_layout.moves) return translate(dx, dy);
  move_own(*this, dx, dy);
  bool holds_fixed = style && contains_fixed(*style);
  bool stays = (!style || style->position == 0) && !holds_fixed;
  for_each_inside(*this, [&](LayoutBox& c) { move_placed(c, dx, dy, stays, !holds_fixed); });
}

void LayoutBox::translate(float dx, float dy) {
  if (dx == 0 && dy == 0) return;
  MoveStack work(this);
  while (!work.empty()) {
    LayoutBox* b = work.pop();
    move_own(*b, dx, dy);
    for_each_inside(*b, [&](LayoutBox& c) { work.push(&c); });
  }
}

void LayoutBox::translate_later(float dx, float dy) {
  if (dx == 0 && dy == 0) return;
  move_own(*this, dx, dy);
  owed_moves.push_back(OwedMove{this, dx, dy});
}

void settle_moves() {
  if (owed_moves.empty()) return;
  // Level by level across every owed subtree, so that the boxes of many
  // subtrees are asked of the memory together rather than one after another.
  level.clear();
  for (const OwedMove& m : owed_moves) {
    for_each_inside(*m.box, [&](LayoutBox& c) { level.push_back(OwedMove{&c, m.dx, m.dy}); });
  }
  owed_moves.clear();
  while (!level.empty()) {
    next_level.clear();
    for (const OwedMove& m : level) {
      move_own(*m.box, m.dx, m.dy);
      for_each_inside(*m.box, [&](LayoutBox& c) { next_level.push_back(OwedMove{&c, m.dx, m.dy}); });
    }
    std::swap(level, next_level);
  }
}

void drop_owed_moves() { owed_moves.clear(); }

void LayoutBox::shift_contents(float dy) {
  forget_layout();
  // The box stays, so every containing block of what is inside does too.
  for (LayoutBox& c : children) move_placed(c, 0, dy, true);
  if (inline_layout) {
    lines_dy += dy;
    for_each_moved_atomic(*this, [&](LayoutBox& a) { move_placed(a, 0, dy, true); });
  }
}

namespace {

// The baseline of a text field or select: 78% down its content box.
float control_baseline(const LayoutBox& b) {
  float top = b.rect.y + b.border[kTop] + b.padding[kTop];
  float inner = std::max(b.rect.h - b.border[kTop] - b.border[kBottom], 0.0f);
  return top + 0.78f * std::max(inner - b.padding[kTop] - b.padding[kBottom], 0.0f);
}

template <bool First>
std::optional<float> baseline_of(const LayoutBox& b) {
  if (b.kind == BoxKind::Input || b.kind == BoxKind::Select) return control_baseline(b);
  if (is_replaced(b.kind)) return std::nullopt;
  if (b.kind == BoxKind::Inline) {
    if (!b.inline_layout || b.inline_layout->lines.empty()) return std::nullopt;
    PlacedLines il = b.placed_lines();
    return il.baseline(First ? il.lines.front() : il.lines.back());
  }
  auto search = [](auto begin, auto end) -> std::optional<float> {
    for (auto it = begin; it != end; ++it) {
      if (skipped_in_flow(*it)) continue;
      if (auto v = baseline_of<First>(*it)) return v;
    }
    return std::nullopt;
  };
  return First ? search(b.children.begin(), b.children.end()) : search(b.children.rbegin(), b.children.rend());
}

}  // namespace

// The lines inside may owe a move: it is made first.
std::optional<float> LayoutBox::first_baseline() const {
  settle_moves();
  return baseline_of<true>(*this);
}
std::optional<float> LayoutBox::last_baseline() const {
  settle_moves();
  return baseline_of<false>(*this);
}

void LayoutBox::overflow_rect(uint64_t kept_pass, const std::function<void(LayoutBox&)>* visit) {
  if (kept_pass != 0 && kept_by(kept_pass)) return;
  if (visit) (*visit)(*this);
  Rect R = rect;
  if (marker) {
    float fs = marker->style->font_size;
    Rect M{marker->x, marker->y - fs, fs, fs};
    if (empty_rect(R)) {
      R = M;
    } else if (fs > 0) {
      R = unite(R, M);
    }
  }
  std::optional<Rect> U;
  bool transformed = false;
  for (LayoutBox& c : children) {
    c.overflow_rect(kept_pass, visit);
    add(U, c.overflow);
    transformed = transformed || c.transformed_inside || has_transform(*c.style);
  }
  if (inline_layout) {
    PlacedLines il = placed_lines();
    for (const LineBox& line : il.lines) {
      for (const LineFragment& f : line.fragments) {
        if (const auto* t = std::get_if<TextFragment>(&f)) {
          add(U, Rect{il.x(*t), il.top(line), t->width, line.height});
        }
      }
    }
    for_each_moved_atomic(*this, [&](LayoutBox& a) {
      a.overflow_rect(kept_pass, visit);
      add(U, a.overflow);
      transformed = transformed || a.transformed_inside || has_transform(*a.style);
    });
  }
  transformed_inside = transformed;
  const css::ComputedStyle& s = *style;
  if (!clips_content(*this)) {
    overflow = empty_rect(R) && U ? *U : U ? unite(R, *U) : R;
    return;
  }
  overflow = R;
  // overflow: clip beside visible clips one axis alone: along the other
  // the content reaches past the box.
  bool contained = s.paint_contained() && !anonymous;
  if (U && !contained && !clips_along(s, true)) {
    float x0 = std::min(R.x, U->x), x1 = std::max(R.x + R.w, U->x + U->w);
    overflow.x = x0, overflow.w = x1 - x0;
  }
  if (U && !contained && !clips_along(s, false)) {
    float y0 = std::min(R.y, U->y), y1 = std::max(R.y + R.h, U->y + U->h);
    overflow.y = y0, overflow.h = y1 - y0;
  }
  if (!anonymous && scroll_container(s)) scroll_size = scrollable_size(*this);
}

void note_transformed(LayoutBox& box) {
  bool transformed = false;
  auto note = [&](LayoutBox& c) {
    note_transformed(c);
    transformed = transformed || c.transformed_inside || has_transform(*c.style);
  };
  for (LayoutBox& c : box.children) note(c);
  if (box.inline_layout) for_each_moved_atomic(box, note);
  box.transformed_inside = transformed;
}

Affine Affine::after(const Affine& first) const {
  return {a * first.a + c * first.b,     b * first.a + d * first.b,     a * first.c + c * first.d,
          b * first.c + d * first.d,     a * first.e + c * first.f + e, b * first.e + d * first.f + f};
}

std::optional<Affine> Affine::inverse() const {
  float det = a * d - b * c;
  if (!(std::fabs(det) >= 1e-6f) || !std::isfinite(det) || !std::isfinite(e) || !std::isfinite(f)) return std::nullopt;
  Affine inv{d / det, -b / det, -c / det, a / det, 0, 0};
  inv.e = -(inv.a * e + inv.c * f);
  inv.f = -(inv.b * e + inv.d * f);
  return inv;
}

Affine transform_map(const css::ComputedStyle& style, const Rect& rect) {
  css::Matrix2 m = css::transform_matrix(style);
  css::Point2 o = css::transform_origin_px(style, rect.w, rect.h);
  float ox = rect.x + o.x, oy = rect.y + o.y;
  // p' = M (p - o) + o.
  return {m.a, m.b, m.c, m.d, ox - m.a * ox - m.c * oy, oy - m.b * ox - m.d * oy};
}

std::optional<Rect> map_bounds(const Affine& map, const Rect& r) {
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (float x : {r.x, r.x + r.w}) {
    for (float y : {r.y, r.y + r.h}) {
      auto [px, py] = map.apply(x, y);
      x0 = std::fmin(x0, px), y0 = std::fmin(y0, py), x1 = std::fmax(x1, px), y1 = std::fmax(y1, py);
    }
  }
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return std::nullopt;
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

bool clips_along(const css::ComputedStyle& s, bool across) {
  uint8_t along = across ? s.overflow_x : s.overflow_y, other = across ? s.overflow_y : s.overflow_x;
  return along != 0 || (other != 0 && other != kOverflowClip);
}

bool scroll_container(const css::ComputedStyle& s) {
  auto scrolls = [](uint8_t v) { return v == kOverflowHidden || v == kOverflowScroll || v == kOverflowAuto; };
  return scrolls(s.overflow_x) || scrolls(s.overflow_y);
}

bool user_scrollable(const css::ComputedStyle& s) {
  auto scrolls = [](uint8_t v) { return v == kOverflowScroll || v == kOverflowAuto; };
  return scrolls(s.overflow_x) || scrolls(s.overflow_y);
}

std::pair<bool, bool> script_scroll_axes(const css::ComputedStyle& s) {
  if (!scroll_container(s)) return {false, false};
  return {s.overflow_x != kOverflowClip, s.overflow_y != kOverflowClip};
}

namespace {

// The margin box of a box where the flow put it, before its relative
// offset and its translation moved it.
Rect flow_margin_box(const LayoutBox& b) {
  const css::ComputedStyle& s = *b.style;
  float dx = b.relative_dx, dy = b.relative_dy;
  if (!s.transform_is_none() || s.translate[0].kind != css::kMarkerKind) {
    css::Point2 t = css::translation_px(s, b.rect.w, b.rect.h);
    dx += t.x;
    dy += t.y;
  }
  return {b.rect.x - dx - b.margin[kLeft], b.rect.y - dy - b.margin[kTop], b.rect.w + b.margin[kLeft] + b.margin[kRight],
          b.rect.h + b.margin[kTop] + b.margin[kBottom]};
}

// Adds a rectangle that covers some area: one without width or without
// height reaches nowhere.
void add_area(std::optional<Rect>& u, const Rect& r) {
  if (r.w > 0 && r.h > 0) u = u ? unite(*u, r) : r;
}

// The rectangle a box and what shows of its content cover, through its
// transform; none for a box positioned against a box outside the walk
// (`absolute` and `fixed` tell whether one inside it holds such boxes).
std::optional<Rect> reach(const LayoutBox& b, bool absolute, bool fixed) {
  const css::ComputedStyle& s = *b.style;
  if ((s.position == kPositionAbsolute && !absolute) || (s.position == kPositionFixed && !fixed)) return std::nullopt;
  std::optional<Rect> u;
  add_area(u, b.rect);
  if (b.marker) {
    float fs = b.marker->style->font_size;
    add_area(u, Rect{b.marker->x, b.marker->y - fs, fs, fs});
  }
  if (!clips_content(b)) {
    bool holds_fixed = fixed || contains_fixed(s);
    bool holds_absolute = absolute || holds_fixed || s.position != 0;
    for (const LayoutBox& c : b.children) {
      if (auto r = reach(c, holds_absolute, holds_fixed)) add_area(u, *r);
    }
    if (b.inline_layout) {
      PlacedLines il = b.placed_lines();
      for (const LineBox& line : il.lines) {
        for (const LineFragment& f : line.fragments) {
          if (const auto* t = std::get_if<TextFragment>(&f)) {
            add_area(u, Rect{il.x(*t), il.top(line), t->width, line.height});
          }
        }
      }
      for (const InlineItem& item : b.inline_layout->items) {
        if (const auto* a = std::get_if<AtomicItem>(&item); a && a->box) {
          if (auto r = reach(*a->box, holds_absolute, holds_fixed)) add_area(u, *r);
        }
      }
    }
  }
  if (!u || !has_transform(s)) return u;
  css::Matrix2 m = css::transform_matrix(s);
  css::Point2 o = css::transform_origin_px(s, b.rect.w, b.rect.h);
  float ox = b.rect.x + o.x, oy = b.rect.y + o.y;
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (float x : {u->x, u->x + u->w}) {
    for (float y : {u->y, u->y + u->h}) {
      float px = ox + m.a * (x - ox) + m.c * (y - oy), py = oy + m.b * (x - ox) + m.d * (y - oy);
      x0 = std::fmin(x0, px), y0 = std::fmin(y0, py), x1 = std::fmax(x1, px), y1 = std::fmax(y1, py);
    }
  }
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return std::nullopt;
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

std::pair<float, float> scrollable_size(const LayoutBox& box) {
  const css::ComputedStyle& s = *box.style;
  float ox = box.rect.x + box.border[kLeft], oy = box.rect.y + box.border[kTop];
  float right = ox + std::max(box.rect.w - box.border[kLeft] - box.border[kRight], 0.0f);
  float bottom = oy + std::max(box.rect.h - box.border[kTop] - box.border[kBottom], 0.0f);
  auto take = [&](const std::optional<Rect>& r) {
    if (!r || !(r->w > 0 && r->h > 0)) return;
    right = std::fmax(right, r->x + r->w);
    bottom = std::fmax(bottom, r->y + r->h);
  };
  bool fixed = contains_fixed(s), absolute = fixed || s.position != 0;
  // The in-flow content's right and bottom ends, margins included, where
  // the flow put it. The bottom is that of the flow's height, which holds
  // the margins collapsing past the last child, and of the margin boxes of
  // floats and of the items of flex and grid containers.
  bool items = box.kind == BoxKind::Flex || box.kind == BoxKind::Grid;
  float flow_right = -INFINITY, flow_bottom = -INFINITY;
  for (const LayoutBox& c : box.children) {
    take(reach(c, absolute, fixed));
    uint8_t position = c.style->position;
    if (position != kPositionAbsolute && position != kPositionFixed) {
      Rect m = flow_margin_box(c);
      flow_right = std::fmax(flow_right, m.x + m.w);
      if (items || c.style->css_float != 0) flow_bottom = std::fmax(flow_bottom, m.y + m.h);
    }
  }
  if (box.inline_layout) {
    PlacedLines il = box.placed_lines();
    for (const LineBox& line : il.lines) {
      for (const LineFragment& f : line.fragments) {
        if (const auto* t = std::get_if<TextFragment>(&f)) {
          take(Rect{il.x(*t), il.top(line), t->width, line.height});
          flow_right = std::fmax(flow_right, il.x(*t) + t->width);
        }
      }
    }
    for (const InlineItem& item : box.inline_layout->items) {
      if (const auto* a = std::get_if<AtomicItem>(&item); a && a->box) {
        const LayoutBox& c = *a->box;
        take(reach(c, absolute, fixed));
        Rect m = flow_margin_box(c);
        flow_right = std::fmax(flow_right, m.x + m.w);
      }
    }
  }
  if (scroll_container(s)) {
    // A scroll container scrolls on to show its end padding past its in-flow
    // content.
    if (flow_right > -INFINITY) right = std::fmax(right, flow_right + box.padding[kRight]);
    bottom = std::fmax(bottom, oy + box.padding[kTop] + box.flow_height + box.padding[kBottom]);
    if (flow_bottom > -INFINITY) bottom = std::fmax(bottom, flow_bottom + box.padding[kBottom]);
  }
  // fmax also turns a NaN extent into 0.
  return {std::fmax(right - ox, 0.0f), std::fmax(bottom - oy, 0.0f)};
}

void dump_tree(const LayoutBox& box, const dom::Document& document, uint32_t depth, std::string& out) {
  std::string indent(size_t(depth) * 2, ' ');
  std::string kind = kind_text(box.kind);
  if (box.replaced) {
    kind = "replaced " + replaced_debug(*box.replaced);
  } else if (box.kind == BoxKind::Inline) {
    kind = "inline[" + std::to_string(box.inline_layout ? box.inline_layout->lines.size() : 0) + " lines]";
  }
  char geometry[128];
  std::snprintf(geometry, sizeof geometry, " @(%.1f,%.1f) %.1fx%.1f", double(box.rect.x), double(box.rect.y),
                double(box.rect.w), double(box.rect.h));
  out += indent + label(box, document) + (box.anonymous ? "(anon)" : "") + " " + kind + geometry + " m" +
         sides_text(box.margin) + " p" + sides_text(box.padding) + "\n";
  if (box.inline_layout) {
    for (const LineBox& line : box.inline_layout->lines) {
      char text[128];
      std::snprintf(text, sizeof text, "  line y=%.1f h=%.1f base=%.1f frags=%zu\n", double(box.placed_lines().top(line)),
                    double(line.height), double(box.placed_lines().baseline(line)), line.fragments.size());
      out += indent + text;
    }
    for (const InlineItem& item : box.inline_layout->items) {
      if (const auto* a = std::get_if<AtomicItem>(&item)) dump_tree(*a->box, document, depth + 2, out);
    }
  }
  for (const LayoutBox& c : box.children) dump_tree(c, document, depth + 1, out);
}

}  // namespace layout
