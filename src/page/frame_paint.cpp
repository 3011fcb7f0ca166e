/*
 * Makes the callback a paint pass calls for an iframe element, and paints the child frame's page
 * through it. The callback finds the frame by element, brings its page up to date at the frame's
 * size and passes the box tree, scroll and control states on to be painted. Each child page gets a
 * callback of its own made the same way, so nested frames are painted by recursion. State that is
 * already in use is never waited for: that frame is left unpainted in this pass.
 */
#include "page/frame_paint.h"

#include "page/frames/frame.h"
#include "paint/frames.h"

namespace page {

namespace {

using StateRef = base::Cell<PageState>::Ref;

// The colour under a frame's document: the root element's background, else
// the body's, with its own alpha; none when both are transparent.
std::optional<uint32_t> frame_canvas(const render::RenderState& render, const dom::Document& doc) {
  if (!render.styles) return std::nullopt;
  for (auto node : {doc.document_element(), doc.body()}) {
    // An id past the end of the style table, or one with an empty slot, counts as having no
    // background.
    if (!node || *node >= render.styles->styles.size() || !render.styles->styles[*node]) continue;
    css::Color c = render.styles->styles[*node]->background_color;
    // Packed as 0xAARRGGBB: opaque red gives 0xFFFF0000.
    if (c.a != 0) return uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
  }
  return std::nullopt;
}

struct FramePainter {
  text::TextContext* text;
  std::optional<StateRef> state;  // none while the page's frame list is in exclusive use
  paint::Point origin;
  uint8_t caret;

  bool operator()(uint32_t node, raster::Surface& surface, raster::ScaledImageCache& cache, float x, float y,
                  float scale) const {
    if (!state) return false;
    for (const FrameHandle& handle : (*state)->frames) {
      if (handle->borrow()->element != node) continue;
      // A frame in use is not painted, yet the answer is still true, because the element does have
      // a child frame.
      if (!handle->is_borrowed()) paint_frame(*handle->borrow_mut(), node, surface, cache, x, y, scale);
      return true;
    }
    return false;
  }

  void paint_frame(ChildFrame& frame, uint32_t node, raster::Surface& surface, raster::ScaledImageCache& cache,
                   float x, float y, float scale) const {
    // Turned back from device to CSS pixels relative to the page: x 210 with origin 10 and scale 2
    // gives 100. Presses are later matched against this box.
    frame.painted_box = FrameBox{(x - origin.x) / scale, (y - origin.y) / scale, frame.viewport_width,
                                 frame.viewport_height};
    Page& page = frame.page;
    if (page.render->is_borrowed()) return;
    // Kept laid out at the frame's size like a tab's page at its paint; the
    // frame service fetches the images it wants.
    page.pending_image_urls = page.update(*text, frame.viewport_width, frame.viewport_height);
    auto render = page.render->borrow();
    if (!render->box_tree) return;
    std::optional<uint32_t> canvas = frame_canvas(*render, *page.document->borrow());
    bool focused = (*state)->focused_frame == node && page.focus;
    // The child's own device position becomes the origin for its nested frames, so their boxes are
    // recorded relative to the child.
    paint::PaintFrame nested = paint_child_frame(*text, page.page_state, {x, y}, caret);
    paint::ChildFrameView view{
        .root = *render->box_tree,
        .canvas = canvas,
        .width = frame.viewport_width,
        .height = frame.viewport_height,
        .document_height = render->content_size.first,
        .scroll = {page.scroll_x, page.scroll_y},
        .hovered_link = frame.hovered_link,
        .focused_node = page.focus.value_or(0),
        .caret = focused ? caret : uint8_t(2),
        .images = page.decoded_images,
        .svg_images = page.svg_images,
        .form_values = *page.form_state,
        .scroll_offsets = page.element_scroll,
        .image_sizes = render->image_sizes,
        .svg_documents = page.svg_trees,
        .canvases = page.canvas_frames,
        .media_frames = page.media_frames,
        .nested = nested,
    };
    layout::StickyShifts sticky = render::sticky_shifts(*render, page.scroll_x, page.scroll_y, page.element_scroll);
    // The view only points at the shifts, so they must outlive the paint call below.
    if (!sticky.empty()) view.sticky = &sticky;
    paint::paint_child_frame_view(view, surface, *text, cache, x, y, scale);
  }
};

}  // namespace

paint::PaintFrame paint_child_frame(text::TextContext& text, const base::RcCell<PageState>& state,
                                    paint::Point origin, uint8_t caret) {
  std::optional<StateRef> shared;
  // The borrow moves into the painter and lasts as long as it does; without one the painter
  // answers false for every node.
  if (state && !state->is_borrowed()) shared.emplace(state->borrow());
  return FramePainter{&text, std::move(shared), origin, caret};
}

}  // namespace page
