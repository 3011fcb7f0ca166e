// Layers of translucent groups (a box and its content composited at one
// opacity), painted once and mixed back over the pixels beneath.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "raster/surface.h"

namespace raster {

// The layer starts as a copy of the pixels the group covers and the group
// paints into it at full opacity; mixing it back over those pixels at the
// group's opacity o is the group composited over them. With the group's
// premultiplied colour C and alpha A over a backdrop B the layer holds
// L = C + B (1 - A), and B + o (L - B) = o C + B (1 - o A). Every primitive
// draws source-over, so the group needs no alpha of its own. The layers'
// surfaces are kept on the painting thread for the next group.
class GroupLayer {
 public:
  // A layer over `rect` of `backdrop` (limited to the backdrop's bounds),
  // charged to `budget` while it lives; none when the rectangle is empty or
  // past the budget. Its surface's clip is its whole surface.
  static std::optional<GroupLayer> take(const Surface& backdrop, const ClipRect& rect, LayerBudget& budget);
  GroupLayer(GroupLayer&& other) noexcept;
  GroupLayer& operator=(GroupLayer&&) = delete;
  ~GroupLayer();

  Surface& surface() { return *surface_; }
  // Where the layer lies on the backdrop.
  const ClipRect& rect() const { return rect_; }
  // Mixes the layer back into `backdrop` at `opacity` (0..1), inside the
  // backdrop's clip: each pixel moves from the backdrop's value towards the
  // layer's by the opacity as an 8-bit alpha, rounded to nearest.
  void draw_into(Surface& backdrop, float opacity) const;

 private:
  GroupLayer(std::unique_ptr<Surface> surface, const ClipRect& rect, LayerBudget& budget, uint64_t bytes);
  std::unique_ptr<Surface> surface_;
  ClipRect rect_;
  LayerBudget* budget_ = nullptr;
  uint64_t charged_ = 0;
};

}  // namespace raster
