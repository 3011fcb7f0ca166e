// Gradient paint servers: linear and radial gradients with their href chains,
// units, spread methods, transforms and stops, reduced to rasteriser paint.
// The caller walks its document and hands over each chain element as plain
// values; nothing here reads a document.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "svg/geom.h"
#include "svg/path.h"
#include "svg/raster.h"
#include "svg/xml.h"

namespace svg {

// One stop element as declared.
struct GradientStop {
  const Attributes* attributes = nullptr;  // its "offset" is read here
  enum ColorTag : uint8_t { Color = 0, CurrentColor = 1, NotDeclared = 2 };
  ColorTag color_tag = NotDeclared;  // stop-color
  uint32_t color = 0;                // straight 0xAARRGGBB
  std::optional<uint32_t> own_color; // the stop's declared `color`
  std::optional<float> opacity;      // stop-opacity
};

// One linearGradient or radialGradient element of an href chain.
struct GradientElement {
  bool radial = false;
  const Attributes* attributes = nullptr;
  std::vector<GradientStop> stops;  // its stop children, in order
};

// The chain of gradients starting at `first`: `href` gives an element's
// reference, `is_gradient` tells whether a node is a linear or radial
// gradient. Stops at a missing or non-gradient target, at a node already in
// the chain (cycles) and at 16 elements.
std::vector<NodeId> gradient_chain(NodeId first, const std::function<std::optional<NodeId>(NodeId)>& href,
                                   const std::function<bool(NodeId)>& is_gradient);

// A geometry attribute looked up along the chain: the first element having
// `name` decides. Bounding-box units read a number or a percentage; user
// space reads a length whose percentages refer to `base`. A missing or bad
// value gives `def` (times `base` in user space).
float gradient_attr(std::span<const GradientElement> chain, bool bbox_units, std::string_view name,
                    float def, float base);

// What the painted shape tells the gradient.
struct GradientTarget {
  float viewport_w = 0, viewport_h = 0;  // percentage bases in user space
  std::optional<Box> bbox;               // given by text runs; else the path's bounds
  const Path* path = nullptr;
  Transform transform;                   // user space to device
};

// The paint of `chain` (its first element is the referenced gradient) at
// `opacity`; `fallback` is the straight fallback colour of the reference,
// `current_color` answers stop colours of currentColor. Absent: paint
// nothing.
std::optional<raster::Paint> gradient_paint(std::span<const GradientElement> chain, float opacity,
                                            const GradientTarget& target, uint32_t current_color,
                                            std::optional<uint32_t> fallback);

}  // namespace svg
