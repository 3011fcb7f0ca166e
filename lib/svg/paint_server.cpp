// Fill and stroke paint of the tree walk: colours, and gradient paint servers
// read from the document into the gradient builder.
#include "svg/gradient.h"
#include "svg/render.h"

namespace svg {

namespace {

bool is_gradient(const Document& doc, NodeId n) {
  NodeKind k = doc.node(n).kind;
  return k == NodeKind::LinearGradient || k == NodeKind::RadialGradient;
}

// The result points into the document's own attribute lists instead of copying them, so it must
// not outlive the nodes it was read from. Stops keep the order of the children, and children of
// other kinds are passed over.
GradientElement gradient_element(const Document& doc, NodeId id) {
  const Node& n = doc.node(id);
  GradientElement g{n.kind == NodeKind::RadialGradient, &n.attributes, {}};
  for (NodeId c : n.children) {
    const Node& s = doc.node(c);
    if (s.kind != NodeKind::Stop) continue;
    GradientStop stop;
    stop.attributes = &s.attributes;
    stop.color_tag = GradientStop::ColorTag(s.style.stop_color_tag);
    stop.color = s.style.stop_color;
    stop.own_color = s.style.color;
    stop.opacity = s.style.stop_opacity;
    g.stops.push_back(stop);
  }
  return g;
}

}  // namespace

std::optional<raster::Paint> resolve_paint(RenderContext& cx, const PaintSpec& spec, float opacity,
                                           const ShapeDesc& desc, const Transform& transform,
                                           uint32_t current_color) {
  if (spec.kind == PaintSpec::None) return std::nullopt;
  std::optional<uint32_t> fallback;
  if (spec.kind == PaintSpec::Color || spec.kind == PaintSpec::ServerWithFallback) fallback = spec.color;
  auto fallback_paint = [&]() -> std::optional<raster::Paint> {
    // With no fallback colour, or one that premultiplies to 0, there is no paint at all, and
    // paint_shape then skips that fill or stroke.
    uint32_t c = fallback ? raster::premultiply(*fallback, opacity) : 0;
    if (c == 0) return std::nullopt;
    return raster::Paint::solid(c);
  };
  const Document& doc = cx.doc;
  // The size test has to come before is_gradient, which looks the node up by its id. A reference
  // to a node that is no gradient ends in the fallback colour, or in no paint when the spec
  // carries none.
  if (spec.kind == PaintSpec::Color || spec.server >= doc.size() || !is_gradient(doc, NodeId(spec.server)))
    return fallback_paint();
  std::vector<NodeId> ids = gradient_chain(
      NodeId(spec.server), [&](NodeId n) { return resolve_href(doc, n); },
      [&](NodeId n) { return is_gradient(doc, n); });
  std::vector<GradientElement> chain;
  for (NodeId id : ids) chain.push_back(gradient_element(doc, id));
  GradientTarget target{desc.viewport_w, desc.viewport_h, desc.bbox, desc.path, transform};
  return gradient_paint(chain, opacity, target, current_color, fallback);
}

}  // namespace svg
