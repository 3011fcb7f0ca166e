/*
 * Paints a child frame in three layers whose order matters: the optional canvas colour, the
 * document through a Painter of its own, and the scroll thumb on top. The Painter takes its state
 * from the view, starts from the surface's current clip and gets the frame's own child frames as
 * its paint_frame.
 */
#include "paint/frames.h"

#include <algorithm>
#include <cmath>

namespace paint {

namespace {

// A thin thumb along the right edge when the document is taller than the frame.
void paint_frame_thumb(const ChildFrameView& frame, raster::Surface& surface, float x, float y, float scale) {
  float l = frame.height, w = frame.width, d = frame.document_height;
  // The 1 px slack hides the thumb when the document is taller by no more than a rounding
  // remainder.
  if (!(d > l + 1)) return;
  // A 200 px frame over an 800 px document at scale 1 gives a thumb of 50. Scrolled by 300 of 600,
  // p is 0.5 and the bar covers 76 to 124 after its 1 px inset at each end.
  float thumb = std::fmax(l * (l * scale) / d, 16 * scale);
  float p = std::clamp(frame.scroll.y / std::fmax(d - l, 1.0f), 0.0f, 1.0f);
  float r = 2.5f * scale;
  surface.fill_rounded_rect(x + w * scale - 5 * scale - 2 * scale, y + (l * scale - thumb) * p + scale, 5 * scale,
                            thumb - 2 * scale, raster::Radii{r, r, r, r}, kFrameThumbColour);
}

}  // namespace

void paint_child_frame_view(const ChildFrameView& frame, raster::Surface& surface, text::TextContext& text,
                            raster::ScaledImageCache& cache, float x, float y, float scale) {
  if (frame.canvas) surface.fill_rect(x, y, frame.width * scale, frame.height * scale, *frame.canvas);
  Painter painter{
      .hovered_link = frame.hovered_link,
      .focused_node = frame.focused_node,
      .caret = frame.caret,
      .surface = &surface,
      .text = &text,
      .images = frame.images,
      .svg_images = frame.svg_images,
      .scaled_images = &cache,
      .form_values = frame.form_values,
      .scroll_offsets = frame.scroll_offsets,
      .svg_documents = frame.svg_documents,
      .image_sizes = frame.image_sizes,
      .canvases = frame.canvases,
      .media_frames = frame.media_frames,
      .clip = surface.clip,
      .paint_frame = frame.nested,
      .scale = scale,
      .scroll = frame.scroll,
      .origin = {x, y},
      .offset = {},
      .layer_budget = raster::LayerBudget(),
  };
  painter.sticky = frame.sticky;
  painter.paint(frame.root);
  paint_frame_thumb(frame, surface, x, y, scale);
}

}  // namespace paint
