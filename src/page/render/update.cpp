// The rendering update: decides how much of the pipeline runs, runs it, and
// refreshes the diagnostics and the script host's snapshot.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "base/duration.h"
#include "base/utf.h"
#include "dom/slots.h"
#include "page/render/render.h"
#include "page/render/walk.h"

namespace render {

bool animations_changed(RenderState& state) {
  return !state.animations->is_borrowed() && state.animations->borrow()->generation != state.animation_generation_seen;
}

namespace {

using Clock = std::chrono::steady_clock;

bool near(const std::optional<std::pair<float, float>>& seen, float width, float height) {
  return seen && std::fabs(seen->first - width) <= 0.5f && std::fabs(seen->second - height) <= 0.5f;
}

void unite(ElementRect& r, const ElementRect& add) {
  float right = std::fmax(r.x + r.width, add.x + add.width);
  float bottom = std::fmax(r.y + r.height, add.y + add.height);
  r.x = std::fmin(r.x, add.x);
  r.y = std::fmin(r.y, add.y);
  r.width = right - r.x;
  r.height = bottom - r.y;
}

// Content-box sizes of the query containers, the first box of a node winning.
css::ContainerSizes measure_containers(const layout::LayoutBox& root) {
  css::ContainerSizes sizes;
  for_each_box_in_order(root, [&](const layout::LayoutBox& b) {
    if (!b.node || b.anonymous || !b.style) return;
    uint8_t type = b.style->container_type;
    if ((type != 1 && type != 2) || sizes.contains(*b.node)) return;
    float inline_size = std::fmax(b.rect.w - b.border[1] - b.border[3] - b.padding[1] - b.padding[3], 0.0f);
    float block_size = type == 1 ? std::fmax(b.rect.h - b.border[0] - b.border[2] - b.padding[0] - b.padding[2], 0.0f) : 0;
    sizes.emplace(*b.node, std::pair{inline_size, block_size});
  });
  return sizes;
}

bool same_sizes(const std::optional<css::ContainerSizes>& old, const css::ContainerSizes& now) {
  if (!old || old->size() != now.size()) return false;
  for (const auto& [node, size] : *old) {
    auto it = now.find(node);
    if (it == now.end() || it->second != size) return false;
  }
  return true;
}

// Up to two more style and layout passes while the query containers change size.
void container_passes(RenderState& state, text::TextContext& text, const css::MediaEnv& env, bool forced,
                      std::optional<StyleMap>& previous, std::string& style_label, float width, float height) {
  for (int extra = 0;; ++extra) {
    if (!state.styles) return;
    if (!state.styles->container_restyle) {
      state.container_sizes.reset();
      return;
    }
    css::ContainerSizes sizes = state.box_tree ? measure_containers(*state.box_tree) : css::ContainerSizes{};
    bool unchanged = same_sizes(state.container_sizes, sizes);
    state.container_sizes = std::move(sizes);
    if (unchanged || extra == 2) return;
    if (!forced && extra == 0) previous = std::exchange(state.styles, std::nullopt);
    std::string label = style_pass(state, text, env, previous ? &*previous : nullptr);
    style_label = style_label + ", container pass " + label;
    layout_pass(state, text, width, height);
  }
}

// Runs the animation restyle when the store changed since the last look;
// true when it asks for a full restyle.
bool animations_need_restyle(RenderState& state, text::TextContext& text) {
  if (!animations_changed(state)) return false;
  return animation_restyle(state, text);
}

void write_diagnostics(const RenderState& state, Clock::time_point t0, const std::string& style_label) {
  if (std::getenv("LARKSPAN_TIMINGS")) {
    auto spent = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0);
    std::string line = "[larkspan] " + state.label + " | layout " + base::format_duration(spent) + " | " +
                       style_label + "\n";
    std::fputs(line.c_str(), stderr);
  }
  if (std::getenv("LARKSPAN_DUMP") && state.box_tree) {
    std::string out;
    layout::dump_tree(*state.box_tree, *state.document->borrow(), 0, out);
    out += '\n';
    std::fputs(out.c_str(), stderr);
  }
}

// Copies the styles by node, touching only the entries that differ: most
// passes change few of them, and each copy of a shared style costs. Runs of
// entries whose bytes are equal hold the same objects and are passed over
// whole; the others are compared one by one. A document that grew (or
// shrank) keeps the entries the sizes share.
void copy_styles(const std::vector<css::SharedStyle>& from, std::vector<css::SharedStyle>& to) {
  to.resize(from.size());
  constexpr size_t kRun = 32;
  for (size_t start = 0; start < from.size(); start += kRun) {
    size_t end = std::min(start + kRun, from.size());
    if (std::memcmp(static_cast<const void*>(&from[start]), static_cast<const void*>(&to[start]),
                    (end - start) * sizeof(css::SharedStyle)) == 0) {
      continue;
    }
    for (size_t i = start; i < end; ++i) {
      if (to[i] != from[i]) to[i] = from[i];
    }
  }
}

// Brings `to` up to `from` after a restyle that changed no style outside
// the subtrees of `trees` (with `to` equal to `from` before it): those
// subtrees' entries and those of nodes made since are copied. False, with
// `to` partly brought up, once more nodes than an eighth of all are met:
// copy_styles costs less then.
bool copy_restyled(const dom::Document& doc, std::span<const dom::NodeId> trees,
                   const std::vector<css::SharedStyle>& from, std::vector<css::SharedStyle>& to) {
  if (from.size() < to.size()) return false;
  size_t budget = from.size() / 8 + 64;
  const size_t had = to.size();
  to.resize(from.size());
  for (size_t i = had; i < from.size(); ++i) to[i] = from[i];
  for (dom::NodeId root : trees) {
    if (root >= doc.nodes.size()) continue;
    for (std::optional<dom::NodeId> n = root; n; n = doc.next_in_tree_order(*n, root)) {
      if (budget-- == 0) return false;
      if (*n < from.size() && to[*n] != from[*n]) to[*n] = from[*n];
    }
  }
  return true;
}

// The snapshot's copy of the styles brought up to date after a restyle of
// `trees`, made at styles version `before`: piece by piece when the copy
// was up to date then, else whole.
void copy_styles_restyled(RenderState& state, uint64_t before, std::span<const dom::NodeId> trees) {
  if (!state.snapshot || state.snapshot->is_borrowed()) return;
  auto snap = state.snapshot->borrow_mut();
  const bool in_step = state.snapshot_styles_version == before &&
                       copy_restyled(*state.document->borrow(), trees, state.styles->styles, snap->styles);
  if (!in_step) copy_styles(state.styles->styles, snap->styles);
  state.snapshot_styles_version = state.styles_version;
}

constexpr size_t kMostRebuilt = 1024;

// The rectangles wait for their first read (collect_due_rects): most
// layouts, those for a script's style read above all, are followed by none.
// Until then they gather what the layouts changed.
void note_rects_due(RenderState& state, ElementRects& rects) {
  rects.due = true;
  rects.tree_version = state.document->borrow()->tree_version();
  rects.looked = 0;
  // A layout that kept no geometry may have moved any box.
  rects.whole = rects.whole || !state.layout_kept || std::exchange(state.rects_missed, false);
  if (!rects.whole) rects.rebuilt.insert(rects.rebuilt.end(), state.rects_rebuilt.begin(), state.rects_rebuilt.end());
  state.rects_rebuilt.clear();
  // Past some number of subtrees to forget, collecting them all costs less.
  if (rects.rebuilt.size() > kMostRebuilt) {
    rects.whole = true;
    rects.rebuilt.clear();
  }
}

void refresh_snapshot(RenderState& state, float width, float height) {
  if (!state.snapshot || state.snapshot->is_borrowed()) {
    state.rects_missed = true;
    state.rects_rebuilt.clear();
    return;
  }
  auto snap = state.snapshot->borrow_mut();
  snap->layout_generation = state.layout_generation;
  snap->viewport_width = width;
  snap->viewport_height = height;
  // Every change to the styles moves their version on: a copy made at the
  // version they have now holds them already.
  if (!state.styles) {
    snap->styles.clear();
  } else if (state.snapshot_styles_version != state.styles_version) {
    copy_styles(state.styles->styles, snap->styles);
  }
  state.snapshot_styles_version = state.styles_version;
  if (state.box_tree) {
    note_rects_due(state, snap->element_rects);
  } else {
    snap->element_rects.clear();
    state.rects_missed = false;
    state.rects_rebuilt.clear();
  }
}

}  // namespace

namespace {

// The parent in the rendered tree: a shadow root stands for its host, and
// a host's child is rendered in the slot of the host's shadow tree it is
// assigned to, as the boxes are built.
// A walk over many nodes reads the slots through `slots`, which reads each
// shadow tree once.
dom::NodeLink rendered_parent(const dom::Document& doc, dom::NodeId id, const dom::Node& n,
                              dom::SlotAssignment* slots = nullptr) {
  if (const auto* root = n.data.shadow_root()) return root->host;
  if (n.parent && !doc.shadow_roots.empty() && doc.shadow_roots.contains(*n.parent)) {
    if (std::optional<dom::NodeId> slot = slots ? slots->slot_of(id) : doc.assigned_slot(id)) return *slot;
  }
  return n.parent;
}

std::optional<dom::NodeId> rendered_parent(const dom::Document& doc, dom::NodeId id) {
  return rendered_parent(doc, id, doc.node(id));
}

// Adds `r` to the rectangle of `id` and of each ancestor without a box of its
// own (inline elements, shadow hosts among them; not those with display:
// contents), up to the first one with a box.
// Each node on the way is looked up once, for its kind and its parent.
// Which nodes the collection under way met a box of, by the collection's
// stamp each holds: a new collection starts with none and clears nothing.
// It also tells the elements with display: contents, which have no box and
// no rectangle either.
// It also finds the rendered parents of the nodes it meets, each shadow
// tree's slots read once in the collection.
class BoxedNodes {
 public:
  BoxedNodes(ElementRects& rects, const dom::Document& doc, std::span<const css::SharedStyle> styles)
      : rects_(rects), nodes_(doc.nodes.size()), styles_(styles), doc_(doc), slots_(doc) {
    const size_t nodes = nodes_;
    if (rects.boxed_in.size() < nodes) rects.boxed_in.resize(nodes);
    if (rects.framed_in.size() < nodes) rects.framed_in.resize(nodes);
  }
  size_t size() const { return nodes_; }
  bool operator[](dom::NodeId id) const { return rects_.boxed_in[id] == rects_.stamp; }
  void mark(dom::NodeId id) { rects_.boxed_in[id] = rects_.stamp; }
  // An inline element with box fragments on its lines: they are its
  // rectangle there, which what it holds on them does not widen.
  bool framed(dom::NodeId id) const { return rects_.framed_in[id] == rects_.stamp; }
  void frame(dom::NodeId id) { rects_.framed_in[id] = rects_.stamp; }
  bool contents(dom::NodeId id) const {
    constexpr uint8_t kContents = 19;
    return id < styles_.size() && styles_[id] && styles_[id]->display == kContents;
  }
  dom::NodeLink parent(dom::NodeId id, const dom::Node& n) const { return rendered_parent(doc_, id, n, &slots_); }
  dom::NodeLink parent(dom::NodeId id) const { return parent(id, doc_.node(id)); }

 private:
  ElementRects& rects_;
  size_t nodes_;
  std::span<const css::SharedStyle> styles_;
  const dom::Document& doc_;
  mutable dom::SlotAssignment slots_;
};

// With `in_line`, what widens lies on the line of an inline element with
// box fragments, and stops below it.
void widen_up(const dom::Document& doc, const BoxedNodes& boxed, dom::NodeId id, const ElementRect& r,
              ElementRects& rects, bool in_line = false) {
  dom::NodeLink at = id;
  while (at && *at != 0 && !boxed[*at] && !(in_line && boxed.framed(*at))) {
    const dom::Node& n = doc.node(*at);
    if (n.data.is_element() && !boxed.contents(*at)) rects.widen(*at, r);
    at = boxed.parent(*at, n);
  }
}

ElementRect rect_of(const layout::LayoutBox& b) { return ElementRect{b.rect.x, b.rect.y, b.rect.w, b.rect.h}; }

// The text fragment that ends the line, where the spaces that hang there
// lie when white space collapses; null when there is none or an atomic
// inline box comes after it.
const layout::TextFragment* hanging_text(const layout::PlacedLines& il, const layout::LineBox& line) {
  if (line.trailing <= 0) return nullptr;
  for (auto it = line.fragments.rbegin(); it != line.fragments.rend(); ++it) {
    if (const auto* t = std::get_if<layout::TextFragment>(&*it)) {
      if (!t->text_size && !t->glyph_count) continue;  // an empty piece stands left of the spaces
      uint8_t ws = il.style(*t).white_space;
      return ws == 1 || ws == 3 ? nullptr : t;
    }
    if (std::holds_alternative<layout::AtomicFragment>(*it)) return nullptr;
  }
  return nullptr;
}

// The rectangle of a text fragment: its font's ascent and descent about its
// baseline, without the spaces that hang at the end of its line (`hanging`
// is the line's hanging_text).
ElementRect text_rect(const layout::PlacedLines& il, const layout::LineBox& line, const layout::TextFragment& t,
                      const layout::TextFragment* hanging) {
  float width = &t == hanging ? std::fmax(t.width - line.trailing, 0.0f) : t.width;
  return ElementRect{il.x(t), il.baseline_y(t) - t.ascent, width, t.ascent + t.descent};
}

// The rectangle of an inline box fragment: its border box on the line,
// without the spaces that hang at the line's end when the box holds them
// (it goes on past the line, or ends right after them).
ElementRect box_fragment_rect(const layout::PlacedLines& il, const layout::LineBox& line,
                              const layout::InlineBoxFragment& b, const layout::TextFragment* hanging) {
  layout::Rect r = il.rect(b);
  bool holds = hanging && (!b.ends_here || r.x + r.w >= il.x(*hanging) + hanging->width - 0.01f);
  float width = holds ? std::fmax(r.w - line.trailing, 0.0f) : r.w;
  return ElementRect{r.x, r.y, width, r.h};
}

// Whether the collection may leave the subtree at `b` as the last one found
// it, after layout pass `since`: the layouts after that one that reached the
// box kept its geometry, none laid it out, so nothing inside it changed but
// its position. The slots of its boxes follow the boxes; the unions inside
// stay right only where the box did not move.
bool still_collected(const layout::LayoutBox& b, const ElementRects& rects, uint64_t since) {
  const layout::LayoutRecord& r = b.last_layout;
  if (!since || !r.kept || r.pass <= since || !r.rects_seen || !b.node || b.anonymous ||
      *b.node >= rects.slots.size()) {
    return false;
  }
  const ElementRects::Slot& slot = rects.slots[*b.node];
  if (!slot.present || slot.box != &b) return false;
  bool followed = rects.live_pass != nullptr;
  return (followed && !slot.unions_inside) || slot.rect == rect_of(b);
}

// A box to visit, or the end of a box's subtree (`exit`): there the box's
// slot learns whether unions were written inside it.
struct Visit {
  const layout::LayoutBox* box;
  bool exit = false;
  uint32_t unions = 0;  // the count of unions written when the box was entered
  const layout::LayoutBox* parent = nullptr;  // the box holding it, for a child box
};

bool out_of_flow(const css::ComputedStyle& s) { return s.position == 2 || s.position == 3 || s.css_float != 0; }

// What a box inside inline elements adds to their rectangles. A block among
// the children of its container sits in an anonymous block as wide as the
// container's content box, and that block, not the block itself, is what
// the inline elements around it hold; an atomic inline box is on their
// line as it is.
ElementRect widening(const Visit& v) {
  ElementRect r = rect_of(*v.box);
  if (!v.parent) return r;
  const layout::LayoutBox& c = *v.parent;
  float left = c.border[3] + c.padding[3];
  float width = c.rect.w - left - c.border[1] - c.padding[1];
  return ElementRect{c.rect.x + left, r.y, std::fmax(width, 0.0f), r.height};
}

// Adds a box made for the ::before or ::after content of an element to the
// rectangles of the element and those around it that have no box, as a box
// of the element's content: an element with a box of its own holds it already.
void widen_by_generated(const dom::Document& doc, const BoxedNodes& boxed, const Visit& v, ElementRects& rects) {
  dom::NodeId id = *v.box->node;
  if (boxed[id] || out_of_flow(*v.box->style)) return;
  widen_up(doc, boxed, id, widening(v), rects, !v.parent);
}

// Places the rectangle of a box made for its element: an in-flow box inside
// inline elements widens their rectangles. A kept box that widened none
// last time widens none now: the boxes around it were not built again, so
// its parent still has one.
void place_box(const dom::Document& doc, BoxedNodes& boxed, const Visit& v, bool still, ElementRects& rects) {
  const layout::LayoutBox* b = v.box;
  bool first = !boxed[*b->node];
  boxed.mark(*b->node);
  bool none = still && rects.slots[*b->node].widens_none;
  if (!none && first && !out_of_flow(*b->style)) {
    dom::NodeLink parent = boxed.parent(*b->node);
    none = !parent || *parent == 0 || boxed[*parent];
    if (!none) widen_up(doc, boxed, *parent, widening(v), rects, !v.parent);
  } else if (!none) {
    none = out_of_flow(*b->style);
  }
  rects.place(*b->node, rect_of(*b), b, none);
}

// Whether an inline element is drawn as a whole of its own: an outline,
// a relative or sticky position, or an effect over its content (opacity,
// filters, blending, isolation, a clip path, shadows).
bool paints_as_a_whole(const css::ComputedStyle& s) {
  return s.outline_width > 0 || s.position == 1 || s.position == 4 || s.opacity < 1 ||
         s.has_filter() || s.mix_blend_mode != 0 || s.isolation != 0 || s.clip_path ||
         (s.box_shadow && !s.box_shadow->empty());
}

// The answers of draws_box for a block's lines so far, by InlineStart item.
using DrawnBoxes = std::unordered_map<uint32_t, bool>;

// Whether an inline box fragment stands for its element on the line: it
// has edges or a background, is drawn as a whole of its own, or what it
// holds directly does not span its font about the baseline: an atomic
// inline box, or an inline box with margins, another font or another
// vertical-align. One that only isolates its text or sets another font
// itself shows through to what it holds, as in Chromium.
bool draws_box(const layout::PlacedLines& il, const layout::InlineBoxFragment& f, DrawnBoxes& known) {
  const css::ComputedStyle& own = il.style(f);
  if (layout::is_decorated(own) || paints_as_a_whole(own)) return true;
  auto [at, added] = known.try_emplace(f.item_index, false);
  if (!added) return at->second;
  auto nonzero = [](const css::LengthPercentage& m) { return !(m.kind == m.Px && m.a == 0); };
  // Another size or family has another ascent and descent (a bold or
  // italic face of the family keeps them).
  auto other_font = [&](const css::ComputedStyle& c) {
    return c.font_size != own.font_size ||
           !(c.font_family == own.font_family || (c.font_family && own.font_family && *c.font_family == *own.font_family));
  };
  int depth = 0;
  for (size_t i = f.item_index + 1; i < il.items.size() && depth >= 0; ++i) {
    const layout::InlineItem& item = il.items[i];
    if (const auto* s = std::get_if<layout::InlineStart>(&item)) {
      const css::ComputedStyle& c = *s->style;
      if (depth == 0 && (std::any_of(c.margin.begin(), c.margin.end(), nonzero) || c.vertical_align_kind != 0 ||
                         other_font(c))) {
        return at->second = true;
      }
      ++depth;
    }
    if (std::holds_alternative<layout::InlineEnd>(item)) --depth;
    const auto* a = std::get_if<layout::AtomicItem>(&item);
    if (a && depth == 0 && !out_of_flow(*a->box->style)) return at->second = true;
  }
  return false;
}

// Widens the inline elements around the text and the inline box fragments
// of a line: an element with a box fragment there that it draws takes the
// fragment, which holds what lies inside it on the line, and widens those
// around it; one it does not draw is as wide as what it holds.
void collect_line(const dom::Document& doc, BoxedNodes& boxed, const layout::PlacedLines& il,
                  const layout::LineBox& line, ElementRects& rects, DrawnBoxes& drawn) {
  const layout::TextFragment* hanging = hanging_text(il, line);
  for (const layout::LineFragment& f : line.fragments) {
    const auto* b = std::get_if<layout::InlineBoxFragment>(&f);
    std::optional<dom::NodeId> n = b ? il.node(*b) : std::nullopt;
    if (n && *n < boxed.size() && !boxed[*n] && draws_box(il, *b, drawn)) boxed.frame(*n);
  }
  for (const layout::LineFragment& f : line.fragments) {
    if (const auto* b = std::get_if<layout::InlineBoxFragment>(&f)) {
      std::optional<dom::NodeId> n = il.node(*b);
      // Generated content's box widens its element as the element's own content.
      if (std::optional<dom::NodeId> owner = il.owner(*b); owner && *owner < boxed.size() && !boxed[*owner]) {
        widen_up(doc, boxed, *owner, box_fragment_rect(il, line, *b, hanging), rects, true);
      }
      if (!n || *n >= boxed.size() || boxed[*n] || !boxed.framed(*n)) continue;
      ElementRect r = box_fragment_rect(il, line, *b, hanging);
      rects.widen(*n, r);
      if (dom::NodeLink parent = boxed.parent(*n)) widen_up(doc, boxed, *parent, r, rects, true);
    }
    const auto* t = std::get_if<layout::TextFragment>(&f);
    if (!t || !t->node || *t->node >= boxed.size() || boxed[*t->node]) continue;
    widen_up(doc, boxed, *t->node, text_rect(il, line, *t, hanging), rects, true);
  }
}

// Places the rectangles of a table's column and column group elements: the
// columns each spans, from the top of the first row to the bottom of the
// last. One whose columns the grid lacks lies without size where its group
// starts (the grid's start when that lies past the grid too), or at the
// table's corner when the grid has no column.
void place_column_elements(const layout::LayoutBox& table, ElementRects& rects) {
  const layout::TableColumnBoxes& boxes = *table.column_boxes;
  const layout::Rect grid = table.border_box();
  float ox = grid.x + table.border[3] + table.padding[3], oy = grid.y + table.border[0] + table.padding[0];
  size_t n = boxes.column_x.size();
  for (const layout::TableColumnBoxes::Element& e : boxes.elements) {
    if (e.node >= rects.slots.size()) continue;
    ElementRect r{table.rect.x, table.rect.y, 0, 0};
    if (n > 0 && e.first < n && e.count > 0) {
      size_t last = std::min<size_t>(size_t(e.first) + e.count, n) - 1;
      // A right-to-left table's columns run leftward.
      float left = std::min(boxes.column_x[e.first], boxes.column_x[last]);
      float right = std::max(boxes.column_x[e.first] + boxes.column_w[e.first], boxes.column_x[last] + boxes.column_w[last]);
      r = ElementRect{ox + left, oy + boxes.rows_top, right - left, boxes.rows_height};
    } else if (n > 0) {
      r = ElementRect{ox + boxes.column_x[e.group_first < n ? e.group_first : 0], oy + boxes.rows_top, 0, 0};
    }
    rects.place(e.node, r, nullptr, true);
  }
}

// Collects the rectangles of the subtree at `root`; with `since`, the
// subtrees the layouts after that pass kept keep those they have. With
// `seen`, the map follows the box tree and marks each box it looks at.
void collect(const layout::LayoutBox& root, const dom::Document& doc, std::span<const css::SharedStyle> styles,
             ElementRects& rects, uint64_t since, bool seen) {
  if (rects.slots.size() < doc.nodes.size()) rects.slots.resize(doc.nodes.size());
  ++rects.stamp;
  rects.visited = 0;
  // Indexed by node: the node has a box of its own.
  BoxedNodes boxed(rects, doc, styles);
  std::vector<Visit> stack;
  stack.reserve(256);
  stack.push_back(Visit{&root});
  while (!stack.empty()) {
    Visit v = stack.back();
    stack.pop_back();
    const layout::LayoutBox* b = v.box;
    rects.visited += !v.exit;
    bool slotted = b->node && !b->anonymous && *b->node < boxed.size();
    if (v.exit) {
      ElementRects::Slot& slot = rects.slots[*b->node];
      if (slot.box == b) slot.unions_inside = rects.unions != v.unions;
      continue;
    }
    bool still = still_collected(*b, rects, since);
    if (seen) b->last_layout.rects_seen = true;
    // The text of generated content is inside its box, which stands for it.
    if (slotted && b->generated) {
      widen_by_generated(doc, boxed, v, rects);
      continue;
    }
    if (slotted) place_box(doc, boxed, v, still, rects);
    if (b->column_boxes) place_column_elements(*b, rects);
    // What lies inside a box with one of its own widens no rectangle outside it.
    if (still) {
      if (rects.slots[*b->node].unions_inside) ++rects.unions;
      continue;
    }
    if (slotted) stack.push_back(Visit{b, true, rects.unions});
    if (b->inline_layout) {
      layout::PlacedLines il = b->placed_lines();
      DrawnBoxes drawn;
      for (const layout::LineBox& line : il.lines) collect_line(doc, boxed, il, line, rects, drawn);
      const auto& items = b->inline_layout->items;
      for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (const auto* a = std::get_if<layout::AtomicItem>(&*it)) stack.push_back(Visit{a->box.get()});
      }
    }
    for (auto it = b->children.rbegin(); it != b->children.rend(); ++it) {
      stack.push_back(Visit{&*it, false, 0, b});
    }
  }
}

// Drops the rectangles of the subtrees whose boxes were built again or that
// left the document; false when one of them is not a node.
bool forget_subtrees(const dom::Document& doc, const std::vector<dom::NodeId>& roots, ElementRects& rects) {
  for (dom::NodeId root : roots) {
    if (root >= doc.nodes.size()) return false;
    // A released subtree is forgotten with the rest of its per-node state.
    if (doc.is_released(root)) continue;
    for (std::optional<dom::NodeId> n = root; n; n = doc.next_in_tree_order(*n, root)) rects.erase(*n);
  }
  return true;
}

}  // namespace

std::optional<ElementRect> ElementRects::find(dom::NodeId id) const {
  if (id >= slots.size() || !slots[id].present) return std::nullopt;
  const Slot& slot = slots[id];
  if (slot.box && live_pass && follows != 0 && *live_pass == follows) return rect_of(*slot.box);
  return slot.rect;
}

ElementRect ElementRects::at(dom::NodeId id) const {
  std::optional<ElementRect> r = find(id);
  if (!r) throw std::out_of_range("no rectangle for the element");
  return *r;
}

void ElementRects::place(dom::NodeId id, const ElementRect& r, const layout::LayoutBox* box, bool widens_none) {
  Slot& slot = slots[id];
  if (slot.stamp == stamp && slot.present) return;
  // A box kept from the last collection keeps what was found inside it.
  bool inside = slot.present && slot.box == box && slot.unions_inside;
  slot = Slot{r, box, stamp, true, inside, widens_none};
}

void ElementRects::widen(dom::NodeId id, const ElementRect& r) {
  ++unions;
  Slot& slot = slots[id];
  if (slot.stamp == stamp && slot.present) {
    // Pieces without area (an empty element's, a <br>'s, those of a box
    // open across a break) widen nothing; the first piece with area
    // replaces them.
    auto flat = [](const ElementRect& e) { return e.width <= 0 || e.height <= 0; };
    if (flat(slot.rect) && !flat(r)) {
      slot.rect = r;
    } else if (!flat(r)) {
      unite(slot.rect, r);
    }
  } else {
    slot = Slot{r, nullptr, stamp, true};
  }
}

void collect_element_rects(const layout::LayoutBox& root, const dom::Document& doc,
                           std::span<const css::SharedStyle> styles, ElementRects& rects) {
  for (ElementRects::Slot& slot : rects.slots) slot.present = false;
  collect(root, doc, styles, rects, 0, false);
}

void update_element_rects(const layout::LayoutBox& root, const dom::Document& doc,
                          std::span<const css::SharedStyle> styles, uint64_t since,
                          const std::vector<dom::NodeId>& rebuilt, ElementRects& rects) {
  // A tree built again from the root keeps no rectangle: forgetting them
  // node by node would walk the whole document before collecting it all.
  std::optional<dom::NodeId> top = doc.document_element();
  auto whole = [&](dom::NodeId n) { return n == 0 || n == top; };
  if (!since || std::any_of(rebuilt.begin(), rebuilt.end(), whole) || !forget_subtrees(doc, rebuilt, rects)) {
    for (ElementRects::Slot& slot : rects.slots) slot.present = false;
    since = 0;
  }
  collect(root, doc, styles, rects, since, true);
}

namespace {

// Gathers the rectangles of the fragments of an inline element, box by box
// in the order of the boxes and lines: on each line its own box fragments,
// or when it draws none of its own the text fragments, atomic inline boxes
// and drawn box fragments it holds, one each; and the anonymous block around
// each block it holds. What lies inside a drawn box of another element
// counts only through that box.
class FragmentWalk {
 public:
  FragmentWalk(const dom::Document& doc, const ElementRects& rects, dom::NodeId id)
      : doc_(doc), rects_(rects), id_(id) {}

  void box(const layout::LayoutBox& b) {
    if (b.inline_layout) lines(b);
    for (const layout::LayoutBox& c : b.children) {
      bool slotted = c.node && !c.anonymous;
      if (!slotted) {
        box(c);
      } else if (c.generated ? holds(*c.node) : !out_of_flow(*c.style) && holds(rendered_parent(doc_, *c.node))) {
        out.push_back(widening(Visit{&c, false, 0, &b}));
      }
    }
  }

  std::vector<ElementRect> out;

 private:
  // Whether the element holds what `at` holds: it is the element or an
  // ancestor reached through elements without a box of their own. Within a
  // line (`in_line`), not through one with a box fragment there either.
  bool holds(dom::NodeLink at, bool in_line = false) const {
    while (at && *at != 0) {
      if (in_line && std::find(framed_.begin(), framed_.end(), *at) != framed_.end()) return false;
      if (*at == id_) return true;
      if (holds_box(*at)) return false;
      at = rendered_parent(doc_, *at);
    }
    return false;
  }

  // Whether an atomic inline box widens the element: as a child box would.
  bool holds_atomic(const layout::LayoutBox& a) const {
    if (!a.node || a.anonymous) return false;
    return a.generated ? holds(*a.node, true) : !out_of_flow(*a.style) && holds(rendered_parent(doc_, *a.node), true);
  }

  void lines(const layout::LayoutBox& b) {
    layout::PlacedLines il = b.placed_lines();
    draws_box_.clear();
    // The atomic inline boxes in the order of their fragments on the lines
    // (floats and absolutely positioned boxes have none), with their items.
    std::vector<std::pair<const layout::LayoutBox*, uint32_t>> atomics;
    for (uint32_t i = 0; i < il.items.size(); ++i) {
      const auto* a = std::get_if<layout::AtomicItem>(&il.items[i]);
      if (a && !out_of_flow(*a->box->style)) atomics.push_back({a->box.get(), i});
    }
    size_t next_atomic = 0;
    // One rectangle for each of the element's pieces on a line: each text
    // fragment, box fragment and atomic box it holds, as bidi reordering
    // and the items of the line cut them, in the order of their items and
    // from left to right within one.
    struct Piece {
      uint32_t item;
      ElementRect rect;
    };
    std::vector<Piece> pieces;
    for (const layout::LineBox& line : il.lines) {
      const layout::TextFragment* hanging = hanging_text(il, line);
      framed_.clear();
      for (const layout::LineFragment& f : line.fragments) {
        const auto* fb = std::get_if<layout::InlineBoxFragment>(&f);
        std::optional<dom::NodeId> n = fb ? il.node(*fb) : std::nullopt;
        if (n && !holds_box(*n) && draws_box(il, *fb)) framed_.push_back(*n);
      }
      pieces.clear();
      for (const layout::LineFragment& f : line.fragments) {
        if (const auto* t = std::get_if<layout::TextFragment>(&f)) {
          if (t->node && holds(*t->node, true)) pieces.push_back({t->item_index, text_rect(il, line, *t, hanging)});
        } else if (const auto* fb = std::get_if<layout::InlineBoxFragment>(&f)) {
          std::optional<dom::NodeId> n = il.node(*fb);
          std::optional<dom::NodeId> owner = il.owner(*fb);
          const ElementRect r = box_fragment_rect(il, line, *fb, hanging);
          if (owner && holds(*owner, true)) pieces.push_back({fb->item_index, r});
          if (!n || holds_box(*n) || !draws_box(il, *fb)) continue;
          if (*n == id_ || holds(rendered_parent(doc_, *n), true)) pieces.push_back({fb->item_index, r});
        } else if (next_atomic < atomics.size()) {
          const auto [a, item] = atomics[next_atomic++];
          if (holds_atomic(*a)) pieces.push_back({item, rect_of(*a)});
        }
      }
      std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& x, const Piece& y) {
        return x.item != y.item ? x.item < y.item : x.rect.x < y.rect.x;
      });
      for (const Piece& p : pieces) out.push_back(p.rect);
    }
  }

  bool draws_box(const layout::PlacedLines& il, const layout::InlineBoxFragment& f) {
    return render::draws_box(il, f, draws_box_);
  }

  // Whether the node has a box of its own.
  bool holds_box(dom::NodeId n) const { return n < rects_.slots.size() && rects_.slots[n].present && rects_.slots[n].box; }

  const dom::Document& doc_;
  const ElementRects& rects_;
  dom::NodeId id_;
  std::vector<dom::NodeId> framed_;  // the elements with a drawn box fragment on the line at hand
  DrawnBoxes draws_box_;
};

}  // namespace

std::vector<ElementRect> fragment_rects(const dom::Document& doc, const ElementRects& rects, dom::NodeId id) {
  std::optional<ElementRect> whole = rects.find(id);
  if (!whole) return {};
  if (rects.slots[id].box) return {*whole};
  // The element's fragments lie in the box of the nearest element around it that has one.
  const layout::LayoutBox* container = nullptr;
  for (dom::NodeLink at = rendered_parent(doc, id); at && !container; at = rendered_parent(doc, *at)) {
    if (*at < rects.slots.size() && rects.slots[*at].present) container = rects.slots[*at].box;
    if (*at == 0) break;
  }
  if (!container) return {*whole};
  FragmentWalk walk(doc, rects, id);
  walk.box(*container);
  if (walk.out.empty()) return {*whole};
  return std::move(walk.out);
}

std::vector<ElementRect> element_client_rects(const RenderState& state, dom::NodeId id) {
  collect_due_rects(state);
  if (!state.snapshot || state.snapshot->is_borrowed_mut()) return {};
  auto snap = state.snapshot->borrow();
  const ElementRects& rects = snap->element_rects;
  std::optional<ElementRect> whole = rects.find(id);
  if (!whole) return {};
  // The slots' boxes are the live ones only while the map follows them.
  bool live = state.box_tree && !rects.due && rects.live_pass && rects.follows != 0 && *rects.live_pass == rects.follows;
  if (!live || state.document->is_borrowed_mut()) return {*whole};
  return fragment_rects(*state.document->borrow(), rects, id);
}

void collect_due_rects(const RenderState& state) {
  if (!state.snapshot || state.snapshot->is_borrowed() || state.document->is_borrowed_mut()) return;
  auto snap = state.snapshot->borrow_mut();
  ElementRects& rects = snap->element_rects;
  if (!rects.due) return;
  if (state.box_tree) {
    rects.live_pass = state.live_layout_pass;
    update_element_rects(*state.box_tree, *state.document->borrow(), styles_of(state), rects.whole ? 0 : rects.pass,
                         rects.rebuilt, rects);
    rects.pass = state.layout_pass;
    rects.follows = *state.live_layout_pass;
  } else {
    rects.clear();
  }
  rects.due = rects.whole = false;
  rects.rebuilt.clear();
}

namespace {

// Past this many boxes looked at for single elements since a layout, or as
// many as the last collection visited, collecting them all costs less.
constexpr uint32_t kLeastLooked = 2048;

// An element's rectangle is the one of its first box when that box is not
// generated content: the box was built for the element and holds the boxes
// and text of all its descendants, so no union reaches the element. The box
// is looked for down the element's ancestors, which needs the boxes to have
// been built from the document as it is (no child list changed since the
// layout) and the rendered tree to be the document's (no shadow trees).
std::optional<ElementRect> own_box_rect(const layout::LayoutBox& root, const dom::Document& doc, dom::NodeId id,
                                        uint32_t& looked) {
  if (id >= doc.nodes.size() || !doc.shadow_roots.empty()) return std::nullopt;
  std::vector<dom::NodeId> ancestors;
  for (auto at = rendered_parent(doc, id); at; at = rendered_parent(doc, *at)) {
    ancestors.push_back(*at);
    if (*at == 0) break;
  }
  const layout::LayoutBox* box = layout::first_box_on_path(root, id, ancestors, doc.nodes.size(), looked);
  if (!box || box->generated) return std::nullopt;
  return rect_of(*box);
}

}  // namespace

std::optional<ElementRect> due_element_rect(const RenderState& state, dom::NodeId id) {
  if (!state.box_tree || !state.snapshot || state.snapshot->is_borrowed() || state.document->is_borrowed_mut()) {
    return std::nullopt;
  }
  auto snap = state.snapshot->borrow_mut();
  ElementRects& rects = snap->element_rects;
  auto doc = state.document->borrow();
  if (!rects.due || rects.tree_version != doc->tree_version() || rects.looked > std::max(rects.visited, kLeastLooked)) {
    return std::nullopt;
  }
  return own_box_rect(*state.box_tree, *doc, id, rects.looked);
}

bool in_fixed_subtree(const RenderState& state, dom::NodeId id) {
  if (state.document->is_borrowed_mut()) return false;
  auto doc = state.document->borrow();
  std::span<const css::SharedStyle> styles = styles_of(state);
  // A fixed box met on the way up counts unless a box above it contains
  // fixed boxes (it then scrolls with that one), which may in turn lie in a
  // fixed box further up.
  bool fixed = false;
  for (std::optional<dom::NodeId> n = id; n && *n < doc->nodes.size() && *n < styles.size();
       n = rendered_parent(*doc, *n)) {
    if (!styles[*n]) continue;
    if (fixed && layout::contains_fixed(*styles[*n])) fixed = false;
    if (styles[*n]->position == 3) fixed = true;
  }
  return fixed;
}

std::vector<ClientStep> client_steps(const RenderState& state, dom::NodeId id, const layout::ScrollOffsets& offsets) {
  std::vector<ClientStep> steps;
  if (state.document->is_borrowed_mut()) return steps;
  // A tree without a transformed box spares the walk.
  if (state.box_tree && !state.box_tree->transformed_inside &&
      !(state.box_tree->style && layout::has_transform(*state.box_tree->style))) {
    return steps;
  }
  auto doc = state.document->borrow();
  std::span<const css::SharedStyle> styles = styles_of(state);
  bool transformed = false;
  for (std::optional<dom::NodeId> n = id; n && *n < doc->nodes.size() && *n < styles.size();
       n = rendered_parent(*doc, *n)) {
    const css::SharedStyle& style = styles[*n];
    if (!style) continue;
    if (*n != id && layout::scroll_container(*style)) {
      if (auto it = offsets.find(*n); it != offsets.end()) steps.push_back(ClientStep{*n, false, it->second});
    }
    if (layout::has_transform(*style)) {
      steps.push_back(ClientStep{*n, true, {0, 0}, rendered_parent(*doc, *n)});
      transformed = true;
    }
  }
  if (!transformed) steps.clear();
  return steps;
}

const layout::BoxIndex* box_index(const RenderState& state) {
  if (!state.box_tree) return nullptr;
  if (!state.box_index && ++state.box_lookups < 2) return nullptr;
  if (!state.box_index) state.box_index.emplace(*state.box_tree);
  return &*state.box_index;
}

const RenderState::StickyCache& sticky_boxes(const RenderState& state) {
  const void* tree = state.box_tree ? &*state.box_tree : nullptr;
  RenderState::StickyCache& c = state.sticky ? *state.sticky : state.sticky.emplace(RenderState::StickyCache{});
  if (c.tree == tree && c.layout == state.layout_generation && c.styles == state.styles_version) return c;
  c = {tree, state.layout_generation, state.styles_version, {}, {}, std::nullopt, {}};
  if (state.box_tree) c.boxes = layout::sticky_boxes(*state.box_tree);
  for (size_t i = 0; i < c.boxes.size(); ++i) {
    if (c.boxes[i].box->node) c.by_node.emplace(*c.boxes[i].box->node, i);
  }
  return c;
}

layout::StickyShifts sticky_shifts(const RenderState& state, float scroll_x, float scroll_y,
                                   const layout::ScrollOffsets& offsets) {
  const RenderState::StickyCache& c = sticky_boxes(state);
  if (c.boxes.empty()) return {};
  auto [width, height] = state.last_layout_viewport.value_or(state.initial_viewport);
  return layout::sticky_shifts(c.boxes, layout::Rect{scroll_x, scroll_y, width, height}, offsets);
}

std::pair<float, float> sticky_shift(const RenderState& state, dom::NodeId id, float scroll_x, float scroll_y) {
  const RenderState::StickyCache& known = sticky_boxes(state);
  if (known.boxes.empty() || state.document->is_borrowed_mut()) return {0, 0};
  RenderState::StickyCache& c = *state.sticky;
  if (c.shifts_at != std::pair{scroll_x, scroll_y}) {
    c.shifts = sticky_shifts(state, scroll_x, scroll_y, {});
    c.shifts_at = std::pair{scroll_x, scroll_y};
  }
  const layout::StickyShifts& shifts = c.shifts;
  if (shifts.empty()) return {0, 0};
  auto doc = state.document->borrow();
  std::pair<float, float> sum{0, 0};
  for (std::optional<dom::NodeId> n = id; n && *n < doc->nodes.size(); n = rendered_parent(*doc, *n)) {
    auto at = c.by_node.find(*n);
    if (at == c.by_node.end()) continue;
    auto moved = shifts.moved.find(c.boxes[at->second].box);
    if (moved == shifts.moved.end()) continue;
    sum.first += moved->second.first;
    sum.second += moved->second.second;
  }
  return sum;
}

namespace {

bool run_update(RenderState& state, text::TextContext& text, float width, float height,
                std::optional<uint64_t> mutations) {
  std::string style_label;
  // Boxes a style-only restyle left are built before an animation restyle
  // patches the tree.
  if (state.box_work && !state.style_dirty && animations_changed(state) &&
      restyle_boxes(state, text) == RestyleOutcome::Full) {
    state.style_dirty = true;
  }
  // A new viewport size restyles only what media queries and viewport
  // units reach, unless a full restyle is due anyway.
  const bool resized = !near(state.last_style_viewport, width, height);
  bool forced = state.style_dirty || (resized ? animations_changed(state) : animations_need_restyle(state, text));
  css::MediaEnv env = style_environment(state, width, height, &text);
  const uint64_t styles_before = state.styles_version;
  std::vector<dom::NodeId> restyled;
  bool restyle_ran = false;
  auto t0 = Clock::now();
  if (!forced && resized) {
    forced = !state.last_style_viewport;
    if (!forced) {
      auto [was_width, was_height] = *state.last_style_viewport;
      forced = !restyle_viewport(state, style_environment(state, was_width, was_height), env, &restyled);
    }
    if (!forced) state.last_style_viewport = std::pair{width, height};
    restyle_ran = true;
  }
  if (!forced && (state.restyle_pending || state.box_work)) {
    RestyleOutcome outcome = restyle_changes(state, text, env, &restyled);
    if (outcome == RestyleOutcome::Full) state.style_dirty = forced = true;
    restyle_ran = true;
    if (outcome == RestyleOutcome::Patched && !state.layout_dirty && !resized) {
      if (state.styles_version != styles_before) copy_styles_restyled(state, styles_before, restyled);
      write_diagnostics(state, t0, "restyle " + base::format_duration(Clock::now() - t0));
      return false;
    }
  }
  if (!forced && restyle_ran) {
    style_label = "restyle " + base::format_duration(Clock::now() - t0);
    // The snapshot takes the restyled subtrees now, so that the layout's
    // refresh finds its styles in step and copies none.
    if (state.styles_version != styles_before) copy_styles_restyled(state, styles_before, restyled);
  }
  if (!forced && resized) {
    // The boxes no restyle changed keep their geometry where they are laid
    // out as before (their containing blocks kept their sizes).
    if (!state.layout_dirty) state.layout_reusable = true;
    state.layout_dirty = true;
  }
  std::optional<StyleMap> previous;
  if (forced) {
    // The style pass builds the whole box tree.
    state.box_work.reset();
    if (state.style_dirty) collect_sheets(state);
    if (mutations) state.script_mutations_seen = *mutations;
    state.restyle_pending = false;
    {
      auto doc = state.document->borrow_mut();
      state.changes_described_seen = doc->changes.described;
      journal_changes(state.changes, doc->changes, false);
      doc->changes.clear();
    }
    if (!state.animated_properties.empty()) resample_animated_styles(state);
    previous = std::exchange(state.styles, std::nullopt);
    style_label = style_pass(state, text, env, previous ? &*previous : nullptr);
    state.last_style_viewport = std::pair{width, height};
    state.layout_dirty = true;
  } else if (!state.layout_dirty && near(state.last_layout_viewport, width, height)) {
    return false;
  }
  t0 = Clock::now();
  bool reuse = state.layout_reusable && !forced && (resized || near(state.last_layout_viewport, width, height));
  state.layout_reusable = false;
  layout_pass(state, text, width, height, reuse);
  container_passes(state, text, env, forced, previous, style_label, width, height);
  ask_for_used_fonts(state);
  write_diagnostics(state, t0, style_label);
  state.last_layout_viewport = std::pair{width, height};
  state.layout_dirty = false;
  ++state.layout_generation;
  refresh_snapshot(state, width, height);
  return true;
}

}  // namespace

const css::FontMetrics* page_font_metrics(RenderState& state, text::TextContext& text) {
  if (!state.font_metrics || state.font_metrics->context() != &text) {
    state.font_metrics = std::make_unique<layout::TextFontMetrics>(text);
  }
  return state.font_metrics.get();
}

css::MediaEnv style_environment(RenderState& state, float width, float height, text::TextContext* text) {
  if (text) page_font_metrics(state, *text);
  css::MediaEnv env{width, height, 1, uint8_t(prefers_dark() ? 1 : 0), state.media_kind != kScreen};
  env.font_metrics = state.font_metrics.get();
  return env;
}

bool update_rendering(RenderState& state, text::TextContext& text, float width, float height,
                      std::optional<uint64_t> mutations) {
  if (state.failure || state.document->is_borrowed()) return false;
  try {
    return run_update(state, text, width, height, mutations);
  } catch (const std::bad_alloc&) {
    // A document of more boxes than memory holds (a million positioned
    // elements) ends here rather than taking the program down with it.
    drop_boxes(state, "out of memory while building and laying out its boxes");
    return true;
  }
}

void drop_boxes(RenderState& state, std::string why) {
  state.boxes_replaced();
  state.box_tree.reset();
  state.styles.reset();
  state.box_work.reset();
  state.container_sizes.reset();
  state.animated_properties.clear();
  state.style_dirty = state.layout_dirty = state.restyle_pending = state.layout_reusable = false;
  state.content_size = {0, 0};
  state.scrolls_leftward = false;
  state.failure = std::move(why);
  ++state.layout_generation;
  auto [width, height] = state.last_layout_viewport.value_or(state.initial_viewport);
  refresh_snapshot(state, width, height);
}

bool update_styles(RenderState& state, float width, float height) {
  if (state.document->is_borrowed() || !state.styles || state.styles->container_restyle) return false;
  if (state.style_dirty || !near(state.last_style_viewport, width, height) || state.animations->is_borrowed()) {
    return false;
  }
  if (state.animations->borrow()->generation != state.animation_generation_seen) return false;
  if (!state.restyle_pending) return true;
  css::MediaEnv env = style_environment(state, width, height);
  const uint64_t before = state.styles_version;
  std::vector<dom::NodeId> restyled;
  if (!restyle_styles(state, env, &restyled)) {
    state.style_dirty = true;
    return false;
  }
  copy_styles_restyled(state, before, restyled);
  return true;
}

}  // namespace render

namespace render {

namespace {

constexpr bool collapsible_space(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The line fragments of one text node in a block's lines, in line order:
// where each lies and where its characters start and end across it.
class TextPieces {
 public:
  struct Piece {
    ElementRect rect;  // the fragment's box, hanging spaces included
    std::u32string chars;      // the laid-out characters
    // Where the caret before each character stands, then the one after the
    // last (the characters' left edges, right edges in right-to-left text).
    std::vector<float> edges;
  };

  // With `as_chromium`, the collapsible spaces a node's text starts with
  // that hang at the end of a line (the text after an element's end) count
  // as collapsed away when the text goes on below: Chromium breaks the
  // line before them and puts them at the start of the next.
  TextPieces(dom::NodeId id, bool as_chromium) : id_(id), as_chromium_(as_chromium) {}

  // Gathers the fragments in `b`'s lines and in the anonymous blocks inside it.
  void box(const layout::LayoutBox& b) {
    if (b.inline_layout) lines(b);
    for (const layout::LayoutBox& c : b.children) {
      if (!c.node || c.anonymous) box(c);
    }
  }

  // The text had nothing below the spaces set aside: they stand where they hang.
  void finish() {
    if (out.empty() && held_) out.push_back(std::move(*held_));
    held_.reset();
  }

  std::vector<Piece> out;

 private:
  void lines(const layout::LayoutBox& b) {
    layout::PlacedLines il = b.placed_lines();
    for (const layout::LineBox& line : il.lines) {
      const layout::TextFragment* hanging = as_chromium_ && out.empty() && !held_ ? hanging_text(il, line) : nullptr;
      for (const layout::LineFragment& f : line.fragments) {
        const auto* t = std::get_if<layout::TextFragment>(&f);
        if (!t || il.item(*t).source != id_) continue;
        if (t == hanging && out.empty() && t->text().find_first_not_of(' ') == std::string_view::npos) {
          held_ = piece(il, *t);
          continue;
        }
        out.push_back(piece(il, *t));
      }
    }
  }

  static Piece piece(const layout::PlacedLines& il, const layout::TextFragment& t) {
    Piece p{ElementRect{il.x(t), il.baseline_y(t) - t.ascent, t.width, t.ascent + t.descent}, {}, {}};
    std::string_view text = t.text();
    for (size_t pos = 0; pos < text.size();) p.chars.push_back(base::next_utf8(text, pos));
    // One glyph per character places each (a ligature's share among its
    // clusters); otherwise the characters share the fragment's width evenly.
    size_t chars = p.chars.size();
    if (chars == t.glyph_count) {
      t.caret_edges(p.chars, p.edges);
      for (float& x : p.edges) x += p.rect.x;
      return p;
    }
    for (size_t i = 0; i <= chars; ++i) p.edges.push_back(p.rect.x + t.width * float(i) / float(chars));
    return p;
  }

  dom::NodeId id_;
  bool as_chromium_;
  std::optional<Piece> held_;
};

// Where each character of the node's text went: the piece and the
// character in it, or none for white space that collapsed away.
struct Placed {
  uint32_t utf16 = 0;  // the character's offset in the text
  int32_t piece = -1, at = 0;
};

std::vector<Placed> place_characters(std::string_view text, const std::vector<TextPieces::Piece>& pieces) {
  std::vector<Placed> out;
  size_t p = 0, c = 0;
  uint32_t utf16 = 0;
  for (size_t pos = 0; pos < text.size();) {
    char32_t ch = base::next_utf8(text, pos);
    while (p < pieces.size() && c >= pieces[p].chars.size()) {
      ++p;
      c = 0;
    }
    Placed placed{utf16, -1, 0};
    // A collapsible space stays only where the laid-out text has one; any
    // other character takes the next laid-out one (a transformed case
    // changes the character, not the count).
    if (p < pieces.size() && (!collapsible_space(ch) || collapsible_space(pieces[p].chars[c]))) {
      placed.piece = int32_t(p);
      placed.at = int32_t(c++);
    }
    out.push_back(placed);
    utf16 += ch >= 0x10000 ? 2 : 1;
  }
  return out;
}

}  // namespace

std::vector<ElementRect> text_range_rects(const RenderState& state, dom::NodeId id, uint32_t start, uint32_t end,
                                          bool carets) {
  collect_due_rects(state);
  if (!state.box_tree || !state.snapshot || state.snapshot->is_borrowed_mut() || state.document->is_borrowed_mut()) {
    return {};
  }
  auto snap = state.snapshot->borrow();
  const ElementRects& rects = snap->element_rects;
  bool live = !rects.due && rects.live_pass && rects.follows != 0 && *rects.live_pass == rects.follows;
  auto doc = state.document->borrow();
  if (!live || id >= doc->nodes.size() || !doc->node(id).data.is_text()) return {};
  const layout::LayoutBox* container = nullptr;
  for (dom::NodeLink at = rendered_parent(*doc, id); at && !container; at = rendered_parent(*doc, *at)) {
    if (*at < rects.slots.size() && rects.slots[*at].present) container = rects.slots[*at].box;
    if (*at == 0) break;
  }
  if (!container) return {};
  TextPieces walk(id, !carets);
  walk.box(*container);
  walk.finish();

  if (walk.out.empty()) return {};
  const std::string& text = doc->node(id).data.text()->text;
  std::vector<Placed> placed = place_characters(text, walk.out);
  auto caret = [&](const TextPieces::Piece& piece, size_t at) {
    float x = piece.edges[std::min(at, piece.edges.size() - 1)];
    return ElementRect{x, piece.rect.y, 0, piece.rect.height};
  };
  // The caret before the character at `i` of `placed` (the text's end at
  // its size): at the next character laid out, else after the last one.
  auto caret_at = [&](size_t i) -> std::optional<ElementRect> {
    for (size_t k = i; k < placed.size(); ++k) {
      if (placed[k].piece >= 0) return caret(walk.out[size_t(placed[k].piece)], size_t(placed[k].at));
    }
    for (size_t k = std::min(i, placed.size()); k-- > 0;) {
      if (placed[k].piece >= 0) return caret(walk.out[size_t(placed[k].piece)], size_t(placed[k].at) + 1);
    }
    return std::nullopt;
  };
  // The index in `placed` of the character at UTF-16 offset `o`.
  auto index_of = [&](uint32_t o) {
    auto it = std::lower_bound(placed.begin(), placed.end(), o, [](const Placed& p, uint32_t v) { return p.utf16 < v; });
    return size_t(it - placed.begin());
  };
  std::vector<ElementRect> out;
  if (carets) {
    for (const Placed& p : placed) {
      std::optional<ElementRect> r = caret_at(size_t(&p - placed.data()));
      out.push_back(r ? *r : ElementRect{});
    }
    std::optional<ElementRect> r = caret_at(placed.size());
    out.push_back(r ? *r : ElementRect{});
    return out;
  }
  size_t from = index_of(start), to = index_of(end);
  if (from >= to) {
    if (std::optional<ElementRect> r = caret_at(from)) out.push_back(*r);
    return out;
  }
  // Per piece, the span of its characters the range holds.
  std::vector<std::pair<int32_t, int32_t>> spans(walk.out.size(), {INT32_MAX, -1});
  for (size_t k = from; k < to; ++k) {
    if (placed[k].piece < 0) continue;
    auto& s = spans[size_t(placed[k].piece)];
    s.first = std::min(s.first, placed[k].at);
    s.second = std::max(s.second, placed[k].at + 1);
  }
  // A range that starts right after a soft hyphen a line broke at holds
  // the hyphen shown there first, as Chromium's does.
  if (from > 0 && from < placed.size() && placed[from].piece > 0 && placed[from].at == 0 &&
      placed[from - 1].piece == placed[from].piece - 1) {
    const TextPieces::Piece& before = walk.out[size_t(placed[from - 1].piece)];
    const size_t last = size_t(placed[from - 1].at);
    if (last + 1 == before.chars.size() && before.chars[last] == 0xAD && before.edges[last + 1] > before.edges[last]) {
      out.push_back(ElementRect{before.edges[last], before.rect.y, before.edges[last + 1] - before.edges[last],
                                before.rect.height});
    }
  }
  for (size_t k = 0; k < spans.size(); ++k) {
    if (spans[k].second < 0) continue;
    const TextPieces::Piece& piece = walk.out[k];
    // A range that ends within a grapheme cluster holds all of it.
    size_t last = size_t(spans[k].second);
    while (last < piece.chars.size() && !text::starts_grapheme(piece.chars, last)) ++last;
    float x0 = piece.edges[size_t(spans[k].first)], x1 = piece.edges[last];
    if (x1 < x0) std::swap(x0, x1);  // right-to-left text
    // The rectangle holds its edges in 64ths of a pixel, as Chromium's.
    x0 = std::floor(x0 * 64) / 64, x1 = std::ceil(x1 * 64) / 64;
    out.push_back(ElementRect{x0, piece.rect.y, x1 - x0, piece.rect.height});
  }
  // A range over white space that collapsed away is a caret where it went.
  if (out.empty()) {
    if (std::optional<ElementRect> r = caret_at(from)) out.push_back(*r);
  }
  return out;
}

}  // namespace render
