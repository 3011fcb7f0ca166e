// Moving a scroll container's painted content: where its scrolled pixels show and what there does not move with them.
#pragma once

#include <optional>
#include <vector>

#include "layout/layout.h"
#include "paint/painter.h"
#include "raster/surface.h"

namespace page {

// How the painter maps the page's CSS px to device px for one paint.
struct DeviceMapping {
  float scale = 1;
  paint::Point scroll, origin;
  raster::ClipRect clip;  // the page's rect on the surface
};

// What a frame in which only the offsets of one scroll container
// changed must paint again after the container's visible padding box
// (`view`, cut as the painter cuts it) moved its pixels: the areas in it of
// everything that does not move with the content (other boxes reaching over
// it, outlines, scrollbar thumbs), and last, each merged area a transformed
// box inside the container lands on.
struct BoxScrollPlan {
  raster::ClipRect view;
  std::vector<raster::ClipRect> repaint;
  std::vector<raster::ClipRect> transformed;
  // The squares at the corners of a container with rounded corners, where
  // its background is not under the content: painted where they are and
  // where the moved pixels took a copy of them.
  std::vector<raster::ClipRect> corners;
};

// The plan for `container` with the element scroll offsets of the frame;
// none when its pixels cannot simply move: a transformed, masked or clipped
// box on the way to it, a background under the content that is not one
// colour there (an image, a gradient, rounded corners of a box around the
// container, inset shadows, a list marker, lines of text), or replaced
// content.
// Merges areas that overlap into the rectangle around them, so that each is
// painted once and no paint cuts another area's box.
std::vector<raster::ClipRect> merged(std::vector<raster::ClipRect> areas);

std::optional<BoxScrollPlan> plan_box_scroll(const layout::LayoutBox& root, dom::NodeId container,
                                             const layout::ScrollOffsets& offsets, const paint::CullFacts& cull,
                                             const DeviceMapping& map);

}  // namespace page
