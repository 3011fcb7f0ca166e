// Sticky positioning: layout leaves a box with position sticky where the
// flow put it; at a scroll position it moves so that its border box keeps
// its insets inside the nearest scroll container's content box (or the
// viewport), never leaving its containing block. Painting, hit testing and
// the geometry scripts read all add the same shift.
#include <algorithm>
#include <cmath>

#include "layout/layout.h"

namespace layout {

namespace {

constexpr uint8_t kPositionFixed = 3, kPositionSticky = 4;
enum Side { kTop = 0, kRight = 1, kBottom = 2, kLeft = 3 };

// A box that clips its content and can be scrolled (by a script, if not by
// the user).
bool scrolling_box(const LayoutBox& box) { return !box.anonymous && scroll_container(*box.style); }

// The scroll offsets of a container move its content, as painting has it.
bool offsets_apply(const LayoutBox& box) { return box.node && scroll_container(*box.style); }

bool table_part(BoxKind k) { return k == BoxKind::Cell || k == BoxKind::Row || k == BoxKind::RowGroup; }

Rect content_box(const LayoutBox& b) {
  float x = b.rect.x + b.border[kLeft] + b.padding[kLeft];
  float y = b.rect.y + b.border[kTop] + b.padding[kTop];
  float w = b.rect.w - b.border[kLeft] - b.padding[kLeft] - b.border[kRight] - b.padding[kRight];
  float h = b.rect.h - b.border[kTop] - b.padding[kTop] - b.border[kBottom] - b.padding[kBottom];
  return {x, y, std::max(w, 0.0f), std::max(h, 0.0f)};
}

// What a sticky box may move inside: its containing block's content box,
// all of the scrolled content when that block is the scroll container
// itself, less the box's margins.
Rect limit_of(const LayoutBox& box, const LayoutBox& block, bool block_scrolls) {
  Rect r = content_box(block);
  if (block_scrolls) {
    auto [sw, sh] = block.scroll_size;
    float w = std::max(r.w, sw - block.padding[kLeft] - block.padding[kRight]);
    // A right-to-left scroller's content reaches out to the left.
    if (scrolls_leftward(*block.style)) r.x -= w - r.w;
    r.w = w;
    r.h = std::max(r.h, sh - block.padding[kTop] - block.padding[kBottom]);
  }
  r.x += box.margin[kLeft];
  r.y += box.margin[kTop];
  r.w -= box.margin[kLeft] + box.margin[kRight];
  r.h -= box.margin[kTop] + box.margin[kBottom];
  return r;
}

// What the walk knows at one box for the boxes inside it.
struct Around {
  const LayoutBox* box;
  const LayoutBox* scroller;  // the nearest scroll container, none: the viewport
  int32_t sticky;             // the nearest sticky box inside that scroller, -1: none
  bool in_fixed;              // a fixed box lies between here and the scroller
};

}  // namespace

std::vector<StickyBox> sticky_boxes(const LayoutBox& root) {
  std::vector<StickyBox> out;
  std::vector<Around> path;
  // (box, depth of its parent in `path`)
  std::vector<std::pair<const LayoutBox*, size_t>> stack{{&root, 0}};
  while (!stack.empty()) {
    auto [b, depth] = stack.back();
    stack.pop_back();
    path.resize(depth);
    Around up = depth ? path.back() : Around{nullptr, nullptr, -1, false};
    const css::ComputedStyle& s = *b->style;
    Around here = up;
    here.box = b;
    if (s.position == kPositionFixed) here = {b, nullptr, -1, true};
    // A sticky box inside a fixed one with no scroll container between
    // never moves: the fixed box does not scroll with the viewport.
    if (s.position == kPositionSticky && depth > 0 && !(up.in_fixed && !up.scroller)) {
      // Cells, rows and row groups stick inside their table.
      size_t at = depth - 1;
      if (table_part(b->kind)) {
        while (at > 0 && path[at].box->kind != BoxKind::Table) --at;
      }
      const LayoutBox& block = *path[at].box;
      StickyBox sb;
      sb.box = b;
      sb.scroller = up.scroller;
      sb.limit = limit_of(*b, block, &block == up.scroller);
      sb.outer = up.sticky;
      sb.limit_outer = path[at].sticky;
      for (size_t i = at + 1; i < depth; ++i) sb.between.push_back(path[i].box);
      here.sticky = int32_t(out.size());
      out.push_back(std::move(sb));
    }
    if (scrolling_box(*b)) here = {b, b, -1, false};
    path.push_back(here);
    // Subtrees without a sticky box are passed over, and so are lines that
    // layout found no atomic box in.
    if (!b->sticky_inside) continue;
    if (b->inline_layout && b->inline_layout->atomics != 0) {
      const auto& items = b->inline_layout->items;
      for (size_t i = items.size(); i-- > 0;) {
        if (const auto* a = std::get_if<AtomicItem>(&items[i]); a && a->box && holds_sticky(*a->box)) {
          stack.emplace_back(a->box.get(), depth + 1);
        }
      }
    }
    for (size_t i = b->children.size(); i-- > 0;) {
      if (holds_sticky(b->children[i])) stack.emplace_back(&b->children[i], depth + 1);
    }
  }
  return out;
}

StickyShifts sticky_shifts(std::span<const StickyBox> boxes, const Rect& viewport, const ScrollOffsets& offsets) {
  StickyShifts out;
  if (boxes.empty()) return out;
  std::vector<std::pair<float, float>> total(boxes.size(), {0, 0});
  for (size_t i = 0; i < boxes.size(); ++i) {
    const StickyBox& sb = boxes[i];
    Rect view = viewport;
    if (sb.scroller) {
      view = content_box(*sb.scroller);
      if (offsets_apply(*sb.scroller)) {
        if (auto it = offsets.find(*sb.scroller->node); it != offsets.end()) {
          view.x += it->second.first;
          view.y += it->second.second;
        }
      }
    }
    auto moved = [&total](Rect r, int32_t by) {
      if (by >= 0) {
        r.x += total[size_t(by)].first;
        r.y += total[size_t(by)].second;
      }
      return r;
    };
    Rect b = moved(sb.box->rect, sb.outer);
    Rect cb = moved(sb.limit, sb.limit_outer);
    const auto& inset = sb.box->style->inset;
    auto set = [&inset](Side side) { return inset[side].kind != css::LengthPercentage::Auto; };
    // With both insets of an axis set, a box larger than the room between
    // them keeps the start one: the end inset shrinks (maybe below zero)
    // until the box fits.
    auto insets = [&](Side start, Side end, float size, float box_size) {
      float a = inset[start].resolve(size), b = inset[end].resolve(size);
      if (set(start) && set(end) && box_size > size - a - b) b = size - a - box_size;
      return std::pair{a, b};
    };
    auto [left, right] = insets(kLeft, kRight, view.w, b.w);
    auto [top, bottom] = insets(kTop, kBottom, view.h, b.h);
    float dx = 0, dy = 0;
    if (set(kRight)) {
      float d = std::min(0.0f, view.x + view.w - right - (b.x + b.w));
      dx += std::max(d, std::min(0.0f, cb.x - b.x));
    }
    if (set(kLeft)) {
      float d = std::max(0.0f, view.x + left - b.x);
      dx += std::min(d, std::max(0.0f, cb.x + cb.w - (b.x + b.w)));
    }
    if (set(kBottom)) {
      float d = std::min(0.0f, view.y + view.h - bottom - (b.y + b.h));
      dy += std::max(d, std::min(0.0f, cb.y - b.y));
    }
    if (set(kTop)) {
      float d = std::max(0.0f, view.y + top - b.y);
      dy += std::min(d, std::max(0.0f, cb.y + cb.h - (b.y + b.h)));
    }
    if (!std::isfinite(dx)) dx = 0;
    if (!std::isfinite(dy)) dy = 0;
    total[i] = {dx, dy};
    if (sb.outer >= 0) {
      total[i].first += total[size_t(sb.outer)].first;
      total[i].second += total[size_t(sb.outer)].second;
    }
    if (dx != 0 || dy != 0) {
      out.moved.emplace(sb.box, std::pair{dx, dy});
      for (const LayoutBox* between : sb.between) out.holders.insert(between);
    }
  }
  return out;
}

}  // namespace layout
