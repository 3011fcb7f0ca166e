// The back-to-front order in which planes that share one 3D space are
// painted, so that nearer ones cover farther ones.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "css/values_transform.h"
#include "layout/layout.h"

namespace paint {

struct Point3 {
  double x = 0, y = 0, z = 0;
};

// A rectangle as the viewer sees it: its corners through a 4×4 and divided
// by w, the viewer looking from +z. `seen` is false when a corner lies at or
// behind the viewer (w not above 0) or is not finite.
struct SeenQuad {
  std::array<Point3, 4> corners;
  bool seen = false;
};

SeenQuad seen_quad(const css::Matrix4& map, const layout::Rect& rect);

// The indices of `quads` in painting order. Of two quads that overlap on the
// screen, one that lies wholly behind the other's plane (or has the other
// wholly in front of its own) comes first; quads with no such order between
// them (apart on the screen, coplanar, crossing, unseen, or caught in a
// cycle) keep list order. Past 512 quads, list order.
std::vector<size_t> back_to_front(const std::vector<SeenQuad>& quads);

}  // namespace paint
