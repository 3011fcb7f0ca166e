#include "page/scroll.h"

#include <cmath>

#include "layout/scrollport.h"

namespace page {

namespace {

bool contains(float x0, float y0, float w, float h, float x, float y) {
  return x >= x0 && y >= y0 && x < x0 + w && y < y0 + h;
}

// Along an axis of a box the user scrolls: visible, scroll or auto.
bool user_axis(uint8_t overflow) { return overflow != 1 && overflow != 2; }

struct Entry {
  const layout::LayoutBox* box;
  float page_x, page_y, view_x, view_y;
  bool fixed;
  bool fixed_contained = false;  // a box around contains fixed boxes
};

// Child boxes, then the atomic inline boxes of the lines, each with the
// points of its parent.
void push_children(std::vector<Entry>& stack, const layout::LayoutBox& box, Entry at) {
  for (const layout::LayoutBox& child : box.children) {
    at.box = &child;
    stack.push_back(at);
  }
  if (!box.inline_layout) return;
  for (const layout::InlineItem& item : box.inline_layout->items) {
    if (const auto* atomic = std::get_if<layout::AtomicItem>(&item)) {
      at.box = atomic->box.get();
      stack.push_back(at);
    }
  }
}

}  // namespace

std::pair<float, float> ScrollRange::stepped(float x, float y, float dx, float dy) const {
  return {across ? std::fmin(max_x, std::fmax(min_x, x + dx)) : x, down ? std::fmin(max_y, std::fmax(0.0f, y + dy)) : y};
}

std::vector<ScrollRange> scroll_containers_at(const layout::LayoutBox& root, float page_x, float page_y,
                                              float viewport_x, float viewport_y,
                                              const layout::ScrollOffsets& offsets, const layout::StickyShifts* sticky) {
  std::vector<ScrollRange> found;
  std::vector<Entry> stack{{&root, page_x, page_y, viewport_x, viewport_y, false}};
  while (!stack.empty()) {
    Entry at = stack.back();
    stack.pop_back();
    const layout::LayoutBox& box = *at.box;
    const css::ComputedStyle& style = *box.style;
    at.fixed = at.fixed || (style.position == 3 && !at.fixed_contained);
    at.fixed_contained = at.fixed_contained || layout::contains_fixed(style);
    // A shifted sticky box and what is inside it are met where the shift took them.
    if (sticky && style.position == 4) {
      if (auto it = sticky->moved.find(&box); it != sticky->moved.end()) {
        auto [dx, dy] = it->second;
        at.page_x -= dx;
        at.page_y -= dy;
        at.view_x -= dx;
        at.view_y -= dy;
      }
    }
    float x = at.fixed ? at.view_x : at.page_x, y = at.fixed ? at.view_y : at.page_y;
    const layout::Rect& r = box.rect;
    bool holds_shifted = sticky && sticky->holders.contains(&box);
    if (!contains(r.x, r.y, r.w, r.h, x, y) && !holds_shifted) continue;
    // A list box scrolls its rows, which are no boxes of their own.
    if (box.kind == layout::BoxKind::Select && box.node && box.replaced) {
      const auto& select = std::get<layout::SelectContent>(*box.replaced);
      float max_y = select.list_size ? layout::list_box_max_scroll(box, select) : 0.0f;
      if (max_y > 0.5f) found.push_back({0.0f, max_y, *box.node, false, true});
      continue;
    }
    if (!layout::scroll_container(style)) {
      push_children(stack, box, at);
      continue;
    }
    // A fieldset's legend lies outside the area that scrolls.
    const layout::Rect port = layout::scrollport(box);
    float client_w = port.w, client_h = port.h;
    if (!contains(port.x, port.y, client_w, client_h, x, y)) {
      if (const layout::LayoutBox* legend = layout::rendered_legend(box)) {
        at.box = legend;
        stack.push_back(at);
      }
      continue;
    }
    if (box.node) {
      // The user scrolls no axis that is hidden or clipped, and a box hidden
      // on both not at all; a script may have moved its content all the same.
      // fmax also turns a NaN extent into 0.
      bool across = user_axis(style.overflow_x), down = user_axis(style.overflow_y);
      auto [min_x, max_x] = layout::horizontal_scroll_span(style, across ? box.scroll_size.first - client_w : 0.0f);
      float max_y = down ? std::fmax(box.scroll_size.second - client_h, 0.0f) : 0.0f;
      if (layout::user_scrollable(style) && (max_x - min_x > 0.5f || max_y > 0.5f)) {
        found.push_back({max_x, max_y, *box.node, across, down, min_x});
      }
      if (!offsets.empty()) {
        if (auto it = offsets.find(*box.node); it != offsets.end()) {
          at.page_x += it->second.first;
          at.page_y += it->second.second;
          at.view_x += it->second.first;
          at.view_y += it->second.second;
        }
      }
    }
    push_children(stack, box, at);
  }
  return found;
}

}  // namespace page
