// Geometry of laid-out subtrees: moving them, baselines, overflow, and the
// layout dump.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ranges>

#include "css/transform.h"
#include "layout/layout.h"
#include "layout/scrollport.h"
#include "layout/sizing.h"
#include "layout/table.h"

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

// Calls fn(box, stays) for each box inside `b`: `stays` as given, but
// false for the absolutely positioned boxes of its lines whose containing
// block is a positioned inline element there, which moves with them.
template <typename Fn>
void for_each_inside_placed(LayoutBox& b, bool stays, Fn fn) {
  if (b.inline_layout && b.line_atomics != 0) {
    const auto& held = b.inline_layout->inline_held;
    auto& items = b.inline_layout->items;
    for (uint32_t i = 0; i < items.size(); ++i) {
      auto* a = std::get_if<AtomicItem>(&items[i]);
      if (!a) continue;
      bool by_inline = stays && std::any_of(held.begin(), held.end(), [i](const auto& h) { return h.first == i; });
      fn(*a->box, stays && !by_inline);
    }
  }
  for (LayoutBox& c : b.children) fn(c, stays);
}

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
      if (!sizing::keeps_static_position(*b.style, true)) m.dx = 0;
      if (!sizing::keeps_static_position(*b.style, false)) m.dy = 0;
      if (m.dx == 0 && m.dy == 0) continue;
    }
    move_own(b, m.dx, m.dy);
    bool holds_fixed = b.style && contains_fixed(*b.style);
    bool stays = m.cb_stays && position == 0 && !holds_fixed;
    bool fixed_stays = m.fixed_stays && !holds_fixed;
    for_each_inside_placed(b, stays, [&](LayoutBox& c, bool c_stays) {
      work.push_back(PlacedMove{&c, m.dx, m.dy, c_stays, fixed_stays});
    });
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
  for_each_inside_placed(*this, stays, [&](LayoutBox& c, bool c_stays) {
    move_placed(c, dx, dy, c_stays, !holds_fixed);
  });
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
  // The box stays, so every containing block of what is inside does too,
  // but the inline elements of its lines.
  if (inline_layout) lines_dy += dy;
  for_each_inside_placed(*this, true, [&](LayoutBox& c, bool stays) { move_placed(c, 0, dy, stays); });
}

namespace {

// The baseline of a text field, input button or drop-down: its line of
// text's, which stands centred in its content box.
float control_baseline(const LayoutBox& b, float ascent, float descent) {
  float top = b.rect.y + b.border[kTop] + b.padding[kTop];
  float content = std::max(b.rect.h - b.border[kTop] - b.border[kBottom] - b.padding[kTop] - b.padding[kBottom], 0.0f);
  return top + (content - (ascent + descent)) / 2 + ascent;
}

// A table's baseline is its first row's, whatever its captions and cells
// hold; none without rows.
std::optional<float> table_baseline(const LayoutBox& table) {
  for (const LayoutBox& g : table.children) {
    if (g.kind == BoxKind::RowGroup && !g.children.empty()) return row_baseline(g.children.front());
  }
  return std::nullopt;
}

bool clips_for_last_baseline(const LayoutBox& b) {
  return (b.kind == BoxKind::Block || b.kind == BoxKind::Inline) && b.style->overflow_y != 0;
}

template <bool First>
std::optional<float> baseline_of(const LayoutBox& b) {
  // A list box sits on its bottom edge, as other replaced boxes do.
  if (b.kind == BoxKind::Select && b.replaced && std::get<SelectContent>(*b.replaced).list_size) return std::nullopt;
  if (const auto* c = b.replaced ? std::get_if<InputContent>(b.replaced.get()) : nullptr) {
    return control_baseline(b, c->text_ascent, c->text_descent);
  }
  if (const auto* c = b.replaced ? std::get_if<SelectContent>(b.replaced.get()) : nullptr) {
    return control_baseline(b, c->text_ascent, c->text_descent);
  }
  // Natively drawn checkboxes, radio buttons and sliders stand on the bottom
  // of their border box; a bottom margin hangs below the baseline.
  if ((b.kind == BoxKind::Check || b.kind == BoxKind::Range) && b.style->appearance != 1) return b.rect.y + b.rect.h;
  if (is_replaced(b.kind)) return std::nullopt;
  if (b.kind == BoxKind::Inline) {
    if (!b.inline_layout || b.inline_layout->lines.empty()) return std::nullopt;
    PlacedLines il = b.placed_lines();
    return il.baseline(First ? il.lines.front() : il.lines.back());
  }
  // A table gives the last baseline of an inline-block around it none:
  // its rows' lines are not the inline-block's lines.
  if (b.kind == BoxKind::Table) return First ? table_baseline(b) : std::nullopt;
  // A grid's baseline is that of the item layout chose, made up from the
  // bottom of the item's border box when it has none.
  if (b.kind == BoxKind::Grid) {
    if (!b.grid_baseline_items) return std::nullopt;
    const GridBaselineItem& g = First ? b.grid_baseline_items->first : b.grid_baseline_items->second;
    if (g.index >= b.children.size()) return std::nullopt;
    const LayoutBox& item = b.children[g.index];
    return (g.last ? baseline_of<false>(item) : baseline_of<true>(item)).value_or(item.rect.y + item.rect.h);
  }
  auto search = [&b](auto begin, auto end) -> std::optional<float> {
    for (auto it = begin; it != end; ++it) {
      if (skipped_in_flow(*it)) continue;
      // A flex box's first baseline is its first item's, made up from the
      // bottom of that item's border box when it has none.
      if (First && b.kind == BoxKind::Flex) return baseline_of<First>(*it).value_or(it->rect.y + it->rect.h);
      // A block that clips its overflow ends an inline-block's last line
      // at its bottom margin edge, whatever lines it holds.
      if (!First && clips_for_last_baseline(*it)) return it->rect.y + it->rect.h + it->margin[kBottom];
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
  bool transformed = false, sticky = false;
  const SeenFrom seen = seen_from(*style, rect);
  auto note_seen = [&](LayoutBox& c) {
    c.seen_relative = {seen.depth, seen.x - c.rect.x, seen.y - c.rect.y};
  };
  // What a box skips reaches nowhere: it neither shows nor scrolls.
  const bool skipped = skips_contents(*this);
  for (LayoutBox& c : children) {
    note_seen(c);
    c.overflow_rect(kept_pass, visit);
    if (!skipped) add(U, c.overflow);
    transformed = transformed || c.transformed_inside || has_transform(*c.style);
    sticky = sticky || holds_sticky(c);
  }
  if (inline_layout) {
    PlacedLines il = placed_lines();
    for (const LineBox& line : il.lines) {
      for (const LineFragment& f : line.fragments) {
        if (const auto* t = std::get_if<TextFragment>(&f); t && !skipped) {
          add(U, Rect{il.x(*t), il.top(line), t->width, line.height});
        }
      }
    }
    for_each_moved_atomic(*this, [&](LayoutBox& a) {
      note_seen(a);
      a.overflow_rect(kept_pass, visit);
      if (!skipped) add(U, a.overflow);
      transformed = transformed || a.transformed_inside || has_transform(*a.style);
      sticky = sticky || holds_sticky(a);
    });
  }
  transformed_inside = transformed;
  sticky_inside = sticky;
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
  bool transformed = false, sticky = false;
  auto note = [&](LayoutBox& c) {
    note_transformed(c);
    transformed = transformed || c.transformed_inside || has_transform(*c.style);
    sticky = sticky || holds_sticky(c);
  };
  for (LayoutBox& c : box.children) note(c);
  if (box.inline_layout) for_each_moved_atomic(box, note);
  box.transformed_inside = transformed;
  box.sticky_inside = sticky;
}

namespace {

// The map as a 3×3 on (x, y, 1) column vectors, rows (a c e), (b d f), (g h i).
using Matrix3 = std::array<std::array<double, 3>, 3>;

Matrix3 rows_of(const Affine& m) { return {{{m.a, m.c, m.e}, {m.b, m.d, m.f}, {m.g, m.h, m.i}}}; }

// The map of a 3×3 scaled so that i is ±1 where it can be.
Affine from_rows(Matrix3 r) {
  // |i|, so that w keeps its sign: positive in front of the viewer.
  double k = std::fabs(r[2][2]) > 1e-12 ? std::fabs(r[2][2]) : 1;
  auto f = [k](double v) { return float(v / k); };
  return {f(r[0][0]), f(r[1][0]), f(r[0][1]), f(r[1][1]), f(r[0][2]), f(r[1][2]), f(r[2][0]), f(r[2][1]),
          f(r[2][2])};
}

}  // namespace

Affine Affine::after(const Affine& first) const {
  if (!affine() || !first.affine()) {
    Matrix3 x = rows_of(*this), y = rows_of(first), out{};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) out[r][c] = x[r][0] * y[0][c] + x[r][1] * y[1][c] + x[r][2] * y[2][c];
    }
    return from_rows(out);
  }
  return {a * first.a + c * first.b,     b * first.a + d * first.b,     a * first.c + c * first.d,
          b * first.c + d * first.d,     a * first.e + c * first.f + e, b * first.e + d * first.f + f};
}

std::optional<Affine> Affine::inverse() const {
  if (!affine()) {
    Matrix3 m = rows_of(*this), adj{};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        // The cofactor of (c, r), transposed in place.
        int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
        adj[r][c] = m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1];
      }
    }
    double det = m[0][0] * adj[0][0] + m[0][1] * adj[1][0] + m[0][2] * adj[2][0];
    if (!(std::fabs(det) >= 1e-9) || !std::isfinite(det)) return std::nullopt;
    for (auto& row : adj) {
      for (double& v : row) v /= det;
    }
    // The true inverse: its i-row gives 1 / w of the forward map, positive
    // for the points in front of the viewer; from_rows keeps that sign only
    // when i is positive, so scale by |i| alone.
    double k = std::fabs(adj[2][2]) > 1e-12 ? std::fabs(adj[2][2]) : 1;
    auto f = [k](double v) { return float(v / k); };
    return Affine{f(adj[0][0]), f(adj[1][0]), f(adj[0][1]), f(adj[1][1]), f(adj[0][2]), f(adj[1][2]),
                  f(adj[2][0]), f(adj[2][1]), f(adj[2][2])};
  }
  float det = a * d - b * c;
  if (!(std::fabs(det) >= 1e-6f) || !std::isfinite(det) || !std::isfinite(e) || !std::isfinite(f)) return std::nullopt;
  Affine inv{d / det, -b / det, -c / det, a / det, 0, 0};
  inv.e = -(inv.a * e + inv.c * f);
  inv.f = -(inv.b * e + inv.d * f);
  return inv;
}

SeenFrom seen_from(const css::ComputedStyle& parent, const Rect& r) {
  if (parent.perspective < 0) return {};
  return {parent.perspective, r.x + parent.perspective_origin[0].resolve(r.w),
          r.y + parent.perspective_origin[1].resolve(r.h)};
}

namespace {

css::Matrix4 translation4(double x, double y) {
  css::Matrix4 t;
  t.m[0][3] = x, t.m[1][3] = y;
  return t;
}

}  // namespace

css::Matrix4 page_matrix4(const css::ComputedStyle& style, const Rect& rect, const SeenFrom& seen) {
  std::optional<css::Matrix4> m = css::transform_matrix4(style, rect.w, rect.h);
  if (!m) {
    css::Matrix4 flat;
    if (has_transform(style)) {
      css::Matrix2 l = css::transform_matrix(style);
      flat.m[0][0] = l.a, flat.m[1][0] = l.b, flat.m[0][1] = l.c, flat.m[1][1] = l.d;
    }
    m = flat;
  }
  css::Point2 o = css::transform_origin_px(style, rect.w, rect.h);
  double ox = double(rect.x) + o.x, oy = double(rect.y) + o.y;
  css::Matrix4 full = translation4(ox, oy) * *m * translation4(-ox, -oy);
  if (seen.depth >= 0 && css::transform_matrix4(style, rect.w, rect.h)) {
    css::Matrix4 p;
    p.m[3][2] = -1.0 / std::fmax(double(seen.depth), 1.0);
    full = translation4(seen.x, seen.y) * p * translation4(-seen.x, -seen.y) * full;
  }
  return full;
}

Affine flatten(const css::Matrix4& p) {
  const auto& f = p.m;
  return from_rows({{{f[0][0], f[0][1], f[0][3]}, {f[1][0], f[1][1], f[1][3]}, {f[3][0], f[3][1], f[3][3]}}});
}

bool faces_away(const css::Matrix4& p) {
  // The inverse's z-z entry: the minor of the x, y, w rows and columns over
  // the determinant.
  const auto& m = p.m;
  auto det3 = [&](int r0, int r1, int r2, int c0, int c1, int c2) {
    return m[r0][c0] * (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) -
           m[r0][c1] * (m[r1][c0] * m[r2][c2] - m[r1][c2] * m[r2][c0]) +
           m[r0][c2] * (m[r1][c0] * m[r2][c1] - m[r1][c1] * m[r2][c0]);
  };
  double det = 0;
  for (int c = 0; c < 4; ++c) {
    int k[3], n = 0;
    for (int j = 0; j < 4; ++j) {
      if (j != c) k[n++] = j;
    }
    det += (c % 2 ? -1 : 1) * m[0][c] * det3(1, 2, 3, k[0], k[1], k[2]);
  }
  double minor = det3(0, 1, 3, 0, 1, 3);
  return std::isfinite(det) && det != 0 && minor / det < 0;
}

std::optional<css::Matrix4> projective_map(const css::ComputedStyle& style, const Rect& rect, const SeenFrom& seen) {
  std::optional<css::Matrix4> m = css::transform_matrix4(style, rect.w, rect.h);
  if (!m) return std::nullopt;
  css::Point2 o = css::transform_origin_px(style, rect.w, rect.h);
  double ox = double(rect.x) + o.x, oy = double(rect.y) + o.y;
  css::Matrix4 full = translation4(ox, oy) * *m * translation4(-ox, -oy);
  if (seen.depth >= 0) {
    css::Matrix4 p;
    p.m[3][2] = -1.0 / std::fmax(double(seen.depth), 1.0);
    full = translation4(seen.x, seen.y) * p * translation4(-seen.x, -seen.y) * full;
  }
  // Flattened, a map that keeps w at 1 is the affine one transform_matrix
  // and the translation already give.
  if (full.m[3][0] == 0 && full.m[3][1] == 0 && full.m[3][3] == 1) return std::nullopt;
  return full;
}

Affine transform_map(const css::ComputedStyle& style, const Rect& rect, const SeenFrom& seen) {
  if (std::optional<css::Matrix4> p = projective_map(style, rect, seen)) {
    // Points of the box have z = 0 and the plane drops z: rows and columns
    // x, y and w.
    const auto& f = p->m;
    return from_rows({{{f[0][0], f[0][1], f[0][3]}, {f[1][0], f[1][1], f[1][3]}, {f[3][0], f[3][1], f[3][3]}}});
  }
  css::Matrix2 m = css::transform_matrix(style);
  css::Point2 o = css::transform_origin_px(style, rect.w, rect.h);
  float ox = rect.x + o.x, oy = rect.y + o.y;
  // p' = M (p - o) + o.
  return {m.a, m.b, m.c, m.d, ox - m.a * ox - m.c * oy, oy - m.b * ox - m.d * oy};
}

std::optional<Rect> map_bounds(const Affine& map, const Rect& r) {
  if (!map.affine()) return projected_bounds(map, r);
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

std::optional<Rect> projected_bounds(const Affine& map, const Rect& r) {
  constexpr double kNear = 1e-5;
  struct H {
    double x, y, w;
  };
  auto lift = [&](double x, double y) {
    return H{map.a * x + map.c * y + map.e, map.b * x + map.d * y + map.f, map.g * x + map.h * y + map.i};
  };
  const H quad[4] = {lift(r.x, r.y), lift(r.x + r.w, r.y), lift(r.x + r.w, r.y + r.h), lift(r.x, r.y + r.h)};
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  auto add = [&](const H& p) {
    x0 = std::fmin(x0, p.x / p.w), y0 = std::fmin(y0, p.y / p.w);
    x1 = std::fmax(x1, p.x / p.w), y1 = std::fmax(y1, p.y / p.w);
  };
  // Each corner in front, and where an edge crosses w = kNear.
  for (int k = 0; k < 4; ++k) {
    const H &p = quad[k], &q = quad[(k + 1) % 4];
    if (p.w >= kNear) add(p);
    if ((p.w >= kNear) != (q.w >= kNear)) {
      double t = (kNear - p.w) / (q.w - p.w);
      add({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, kNear});
    }
  }
  if (!(x0 <= x1) || !std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) {
    return std::nullopt;
  }
  // Clamped so that a corner near the eye stays a float.
  auto c = [](double v) { return float(std::clamp(v, -1e9, 1e9)); };
  return Rect{c(x0), c(y0), c(x1) - c(x0), c(y1) - c(y0)};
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

// The left margin a box's style sets, in a containing block `cb_width`
// wide (the used one where it is auto): a right-to-left flow gives a box
// whose margins are both set the room left over (or missing) on its left,
// but what it scrolls over ends at the margin as set, as in Chromium.
float set_left_margin(const LayoutBox& b, float cb_width) {
  const css::LengthPercentage& m = b.style->margin[kLeft];
  return m.kind == css::LengthPercentage::Auto ? b.margin[kLeft] : m.resolve(cb_width);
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
  if (!clips_content(b) && !skips_contents(b)) {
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
  if (Affine p = transform_map(s, b.rect, b.seen()); !p.affine()) return projected_bounds(p, *u);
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

const LayoutBox* rendered_legend(const LayoutBox& box) {
  if (!box.fieldset) return nullptr;
  for (const LayoutBox& child : box.children) {
    if (child.rendered_legend) return &child;
  }
  return nullptr;
}

Rect scrollport(const LayoutBox& box) {
  const Rect& r = box.rect;
  float top = r.y + box.border[kTop], bottom = r.y + r.h - box.border[kBottom];
  // The legend's margin box where the fieldset placed it, before its
  // relative offset.
  if (const LayoutBox* legend = rendered_legend(box)) {
    top = std::fmax(top, legend->rect.y - legend->relative_dy + legend->rect.h + legend->margin[kBottom]);
  }
  return {r.x + box.border[kLeft], top, std::fmax(r.w - box.border[kLeft] - box.border[kRight], 0.0f),
          std::fmax(bottom - top, 0.0f)};
}

std::pair<float, float> scrollable_size(const LayoutBox& box) {
  const css::ComputedStyle& s = *box.style;
  const Rect port = scrollport(box);
  float ox = port.x, oy = port.y, right = ox + port.w, bottom = oy + port.h;
  // A right-to-left box's content runs from its right edge: what spills out
  // to the left counts, what lies past the right does not.
  const bool leftward = scrolls_leftward(s);
  const float start = leftward ? right : ox;
  const float content_w = std::max(right - ox - box.padding[kLeft] - box.padding[kRight], 0.0f);
  float left = ox;
  auto take = [&](const std::optional<Rect>& r) {
    if (!r || !(r->w > 0 && r->h > 0)) return;
    right = std::fmax(right, r->x + r->w);
    left = std::fmin(left, r->x);
    bottom = std::fmax(bottom, r->y + r->h);
  };
  bool fixed = contains_fixed(s), absolute = fixed || s.position != 0;
  // The in-flow content's right and bottom ends, margins included, where
  // the flow put it. The bottom is that of the flow's height, which holds
  // the margins collapsing past the last child, and of the margin boxes of
  // floats and of the items of flex and grid containers.
  bool items = box.kind == BoxKind::Flex || box.kind == BoxKind::Grid;
  float flow_right = -INFINITY, flow_left = INFINITY, flow_bottom = -INFINITY;
  // Skipped content scrolls nowhere.
  const bool skipped = skips_contents(box);
  for (const LayoutBox& c : box.children) {
    if (skipped) break;
    if (c.rendered_legend) continue;
    take(reach(c, absolute, fixed));
    uint8_t position = c.style->position;
    if (position != kPositionAbsolute && position != kPositionFixed) {
      Rect m = flow_margin_box(c);
      flow_right = std::fmax(flow_right, m.x + m.w);
      flow_left = std::fmin(flow_left, leftward ? m.x + c.margin[kLeft] - set_left_margin(c, content_w) : m.x);
      if (items || c.style->css_float != 0) flow_bottom = std::fmax(flow_bottom, m.y + m.h);
    }
  }
  if (box.inline_layout && !skipped) {
    PlacedLines il = box.placed_lines();
    for (const LineBox& line : il.lines) {
      for (const LineFragment& f : line.fragments) {
        if (const auto* t = std::get_if<TextFragment>(&f)) {
          take(Rect{il.x(*t), il.top(line), t->width, line.height});
          flow_right = std::fmax(flow_right, il.x(*t) + t->width);
          flow_left = std::fmin(flow_left, il.x(*t));
        }
      }
    }
    for (const InlineItem& item : box.inline_layout->items) {
      if (const auto* a = std::get_if<AtomicItem>(&item); a && a->box) {
        const LayoutBox& c = *a->box;
        take(reach(c, absolute, fixed));
        Rect m = flow_margin_box(c);
        flow_right = std::fmax(flow_right, m.x + m.w);
        flow_left = std::fmin(flow_left, m.x);
      }
    }
  }
  if (scroll_container(s)) {
    // A scroll container scrolls on to show its end padding past its in-flow
    // content.
    if (flow_right > -INFINITY) right = std::fmax(right, flow_right + box.padding[kRight]);
    if (flow_left < INFINITY) left = std::fmin(left, flow_left - box.padding[kLeft]);
    bottom = std::fmax(bottom, oy + box.padding[kTop] + box.flow_height + box.padding[kBottom]);
    if (flow_bottom > -INFINITY) bottom = std::fmax(bottom, flow_bottom + box.padding[kBottom]);
  }
  // fmax also turns a NaN extent into 0.
  return {std::fmax(leftward ? start - left : right - start, 0.0f), std::fmax(bottom - oy, 0.0f)};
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
