// The inspector's box geometry: a node's border box and edge widths, or the
// union of its text fragments, and the four highlight rectangles in window
// pixels.
#include <cmath>

#include "browser/browser.h"
#include "browser/elements.h"
#include "layout/layout.h"
#include "page/page.h"

namespace elements {

namespace {

// The element a node is measured through.
std::optional<dom::NodeId> measured_element(const dom::Document& doc, dom::NodeId node) {
  const dom::Node& n = doc.node(node);
  if (n.data.is_element()) return node;
  // A shadow root is measured through its host; other non-element nodes, such as text, go through
  // their direct parent. There is no climb past a parent that is not an element: the result is
  // then empty.
  if (const dom::ShadowRootData* root = n.data.shadow_root()) return root->host;
  if (n.parent && doc.node(*n.parent).data.is_element()) return n.parent;
  return std::nullopt;
}

void copy4(float (&to)[4], const std::array<float, 4>& from) {
  for (size_t i = 0; i < 4; ++i) to[i] = from[i];
}

// The union of two rectangles; a NaN coordinate keeps the union's value.
void unite(float (&u)[4], float x, float y, float w, float h) {
  // A union with no extent in either direction counts as empty, so the new rectangle replaces it
  // rather than stretching it back to the old origin.
  if (u[2] <= 0 && u[3] <= 0) {
    u[0] = x, u[1] = y, u[2] = w, u[3] = h;
    return;
  }
  if (w <= 0 && h <= 0) return;
  // The far edges must be worked out before u is overwritten. Uniting x 10, width 30 with x 35,
  // width 25 gives edges 10 and 60, so width 50.
  float x0 = std::fmin(u[0], x), y0 = std::fmin(u[1], y);
  float x1 = std::fmax(u[0] + u[2], x + w), y1 = std::fmax(u[1] + u[3], y + h);
  u[0] = x0, u[1] = y0, u[2] = x1 - x0, u[3] = y1 - y0;
}

WindowRect to_window(float x, float y, float w, float h, float ox, float oy, float k, float sx, float sy) {
  // Scroll is in layout units and comes off before scaling; the origin is already in window pixels
  // and is added after. With x 100, sx 40, k 2 and ox 10 the result is 130.
  return {(x - sx) * k + ox, (y - sy) * k + oy, w * k, h * k};
}

}  // namespace

BoxModel box_model(const layout::LayoutBox* root, const dom::Document& doc, dom::NodeId node,
                   const ScrollOffsets& scroll_offsets) {
  BoxModel out;
  // The range check comes first because measured_element looks the node up straight away.
  auto element = node < doc.nodes.size() ? measured_element(doc, node) : std::nullopt;
  if (!element || !root) return out;
  if (auto found = layout::find_box_for_node(*root, *element, scroll_offsets)) {
    const layout::LayoutBox& box = *found->box;
    out.kind = 1;
    out.rect[0] = box.rect.x, out.rect[1] = box.rect.y, out.rect[2] = box.rect.w, out.rect[3] = box.rect.h;
    copy4(out.margin, box.margin);
    copy4(out.border, box.border);
    copy4(out.padding, box.padding);
    out.scroll_offset[0] = found->scroll_offset.first;
    out.scroll_offset[1] = found->scroll_offset.second;
    out.in_fixed = found->in_fixed;
    return out;
  }
  // Reached when the element has no box of its own: its extent is gathered from the text fragments
  // that carry its id.
  bool any = false;
  layout::walk_boxes(*root, scroll_offsets, [&](const layout::FoundBox& at) {
    if (!at.box->inline_layout) return false;
    layout::PlacedLines il = at.box->placed_lines();
    for (const layout::LineBox& line : il.lines) {
      for (const layout::LineFragment& fragment : line.fragments) {
        const auto* t = std::get_if<layout::TextFragment>(&fragment);
        if (!t || t->node != element) continue;
        // Fragments are placed by baseline, so the top edge is the baseline less the ascent.
        float x = il.x(*t), y = il.baseline_y(*t) - t->ascent, h = t->ascent + t->descent;
        if (!any) {
          out.rect[0] = x, out.rect[1] = y, out.rect[2] = t->width, out.rect[3] = h;
          // The fixed flag and scroll offset come from the first matching fragment; later ones
          // only extend the rectangle.
          out.in_fixed = at.in_fixed;
          out.scroll_offset[0] = at.scroll_offset.first;
          out.scroll_offset[1] = at.scroll_offset.second;
          any = true;
        } else {
          unite(out.rect, x, y, t->width, h);
        }
      }
    }
    return false;
  });
  if (any) out.kind = 0;
  return out;
}

Highlight highlight_from(const BoxModel& b, float ox, float oy, float k, float sx, float sy) {
  auto [x, y, w, h] = b.rect;
  const float(&m)[4] = b.margin;
  const float(&bd)[4] = b.border;
  const float(&p)[4] = b.padding;
  // Edge arrays run top, right, bottom, left.
  float px = x + bd[3], py = y + bd[0];
  // Clamped so that edges wider than the box give zero, not a negative size: width 10 with two
  // borders of 6 gives 0.
  float pw = std::fmax(w - bd[3] - bd[1], 0.0f), ph = std::fmax(h - bd[0] - bd[2], 0.0f);
  float cw = std::fmax(pw - p[3] - p[1], 0.0f), ch = std::fmax(ph - p[0] - p[2], 0.0f);
  // Scrolling inside elements adds to the page's own scroll, and all four rectangles share the
  // sum.
  sx += b.scroll_offset[0];
  sy += b.scroll_offset[1];
  Highlight out;
  out.box = b;
  out.margin = to_window(x - m[3], y - m[0], w + m[3] + m[1], h + m[0] + m[2], ox, oy, k, sx, sy);
  out.border = to_window(x, y, w, h, ox, oy, k, sx, sy);
  out.padding = to_window(px, py, pw, ph, ox, oy, k, sx, sy);
  out.content = to_window(px + p[3], py + p[0], cw, ch, ox, oy, k, sx, sy);
  return out;
}

}  // namespace elements

namespace browser {

std::optional<elements::Highlight> ElementsPanel::highlight_boxes(Browser& b, dom::NodeId node) {
  Tab* tab = b.active();
  if (!tab || !tab->page || !tab->page->document) return std::nullopt;
  page::Page& pg = *tab->page;
  elements::BoxModel box;
  {
    auto state = pg.render->borrow();
    if (!state->box_tree) return std::nullopt;
    auto doc = pg.document->borrow();
    if (!elements::in_document(*doc, node)) return std::nullopt;
    // The box is filled while both borrows are held, and they end with this block.
    box = elements::box_model(&*state->box_tree, *doc, node, pg.element_scroll);
  }
  if (box.kind == 2) return std::nullopt;
  Browser::Rect v = b.tab_viewport(b.active_tab);
  float k = b.device_scale * tab->zoom;
  // Fixed content ignores page scroll, though highlight_from still applies its element scroll
  // offset.
  float sx = box.in_fixed ? 0 : pg.scroll_x, sy = box.in_fixed ? 0 : pg.scroll_y;
  return elements::highlight_from(box, v.x, v.y, k, sx, sy);
}

}  // namespace browser
