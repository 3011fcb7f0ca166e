// What the tree walk does while gradients, clip paths, masks and text are not
// built yet: colours paint, a paint server paints its fallback colour (or
// nothing), clip-path and mask leave the element unclipped, and text draws
// nothing, as when no text provider is given.
#include "svg/render.h"

namespace svg {

std::optional<raster::Paint> resolve_paint(RenderContext&, const PaintSpec& spec, float opacity,
                                           const ShapeDesc&, const Transform&, uint32_t) {
  if (spec.kind != PaintSpec::Color && spec.kind != PaintSpec::ServerWithFallback) return std::nullopt;
  uint32_t c = raster::premultiply(spec.color, opacity);
  if (c == 0) return std::nullopt;
  return raster::Paint::solid(c);
}

std::optional<raster::ClipMask> own_mask(RenderContext&, NodeId, const Transform&,
                                         const raster::ClipMask*, uint64_t) {
  return std::nullopt;
}

void render_text(RenderContext&, std::span<uint32_t>, NodeId, const Style&, const Transform&, float,
                 const raster::ClipMask*) {}

}  // namespace svg
