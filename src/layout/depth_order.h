// The planes that share one 3D space (a preserve-3d box's) and the
// back-to-front order in which they are painted and hit, so that nearer
// ones cover farther ones.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "css/values_transform.h"
#include "layout/layout.h"

namespace layout {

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

SeenQuad seen_quad(const css::Matrix4& map, const Rect& rect);

// The indices of `quads` in painting order. Of two quads that overlap on the
// screen, one that lies wholly behind the other's plane (or has the other
// wholly in front of its own) comes first; quads with no such order between
// them (apart on the screen, coplanar, crossing, unseen, or caught in a
// cycle) keep list order. Past 512 quads, list order.
std::vector<size_t> back_to_front(const std::vector<SeenQuad>& quads);

// Whether a box is drawn as the 3D space it starts: a transformed box with
// transform-style: preserve-3d and children.
bool starts_preserved_space(const LayoutBox& box);

// A plane of such a space: the box that starts it or a preserve-3d child
// with children (drawn without its children, which are planes of their
// own: `holds_children`), or any other child flattened into its plane; with
// the 4×4 it is drawn through on the page and the product of the
// opacities of the preserve-3d boxes around it.
struct PreservedPlane {
  const LayoutBox* box;
  css::Matrix4 map;
  float opacity;
  bool holds_children;
};

// The planes of the space `box` starts, drawn through `map`, in tree
// order. Children with backface-visibility: hidden that face away are left
// out with what they hold. Unless `nest`, preserve-3d children are planes
// flattened whole.
std::vector<PreservedPlane> preserved_planes(const LayoutBox& box, const css::Matrix4& map, float opacity, bool nest);

// The indices of the planes in painting order (back_to_front of their
// border boxes' quads).
std::vector<size_t> planes_back_to_front(const std::vector<PreservedPlane>& planes);

}  // namespace layout
