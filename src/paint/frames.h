// Painting a child frame's document into its parent's surface: the canvas
// colour, the document through a nested paint pass, and a scroll indicator.
#pragma once

#include <cstdint>
#include <optional>

#include "paint/painter.h"

namespace paint {

// What the nested pass needs of one child frame, gathered by the page that
// owns the frame.
struct ChildFrameView {
  const LayoutBox& root;
  std::optional<uint32_t> canvas;  // 0xAARRGGBB, none: nothing under the document
  float width = 0, height = 0;     // the frame viewport, CSS px
  float document_height = 0;       // CSS px
  Point scroll{};
  std::optional<NodeId> hovered_link{};
  uint32_t focused_node = 0;
  uint8_t caret = 2;
  const Images& images = no_images();
  const SvgImages& svg_images = no_svg_images();
  const FormValues& form_values = no_form_values();
  const ScrollOffsets& scroll_offsets = no_scroll_offsets();
  const ImageSizes& image_sizes = no_image_sizes();
  const SvgDocuments& svg_documents = no_svg_documents();
  const Canvases& canvases = no_canvases();
  const MediaFrames& media_frames = no_media_frames();
  const PaintFrame& nested = no_frames();  // the frame's own child frames
  const layout::StickyShifts* sticky = nullptr;  // the shifts of its sticky boxes; none: no box moves
};

// The scroll indicator's colour.
inline constexpr uint32_t kFrameThumbColour = 0x80a4acb9;

// Paints the frame at device (x, y) with `scale` inside the surface's current
// clip, which the caller has set to the iframe's content box.
void paint_child_frame_view(const ChildFrameView& frame, raster::Surface& surface, text::TextContext& text,
                            raster::ScaledImageCache& cache, float x, float y, float scale);

}  // namespace paint
