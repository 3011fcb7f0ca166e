// Clip paths and masks of the tree walk: clip paths from their children's
// geometry, luminance masks from their rendered content, bounding boxes for
// objectBoundingBox units, and the own mask of a node.
#include <algorithm>
#include <cmath>

#include "svg/render.h"
#include "svg/text.h"

namespace svg {

namespace {

// A child that has its own clip path uses two levels, one for the child and one for the path; a
// clip path set on a clipPath element uses one.
constexpr uint64_t kMaxClipDepth = 96;
constexpr uint64_t kMaxMaskDepth = 48;
constexpr uint64_t kMaxBBoxDepth = 32;
constexpr float kClipTolerance = 0.05f;

// An absent box means nothing was measured, not an empty box at the origin, so it leaves the other
// box unchanged.
std::optional<Box> unite(const std::optional<Box>& a, const std::optional<Box>& b) {
  if (!a) return b;
  if (!b) return a;
  return Box{std::fmin(a->min_x, b->min_x), std::fmin(a->min_y, b->min_y), std::fmax(a->max_x, b->max_x),
             std::fmax(a->max_y, b->max_y)};
}

// [width 0 0 height min x min y] of a box with some area.
std::optional<Transform> box_units(const std::optional<Box>& b) {
  if (!b) return std::nullopt;
  float w = b->max_x - b->min_x, h = b->max_y - b->min_y;
  // A flat box would make a transform that collapses everything onto a line, and NaN fails the
  // test too. A box from (10, 20) to (110, 70) gives [100 0 0 50 10 20], which takes (0.5, 0.5) to
  // (60, 45).
  if (!(w > 0) || !(h > 0)) return std::nullopt;
  return Transform{w, 0, 0, h, b->min_x, b->min_y};
}

// An exact comparison, without trimming or case folding. A missing attribute answers false, which
// leaves the units in user space.
bool has_value(const Attributes& attrs, std::string_view name, std::string_view value) {
  const std::string* v = find_attribute(attrs, name);
  return v && *v == value;
}

raster::ClipMask empty_mask(const RenderContext& cx) {
  return raster::ClipMask(uint32_t(cx.width), uint32_t(cx.height));
}

// Clip paths whose children clip themselves with clip paths can nest many
// masks: each one is charged to the render's work budget and counted as a
// layer while it is built, so that neither time nor memory can grow
// exponentially. A mask refused here covers nothing.
struct MaskLayer {
  RenderContext& cx;
  bool ok;
  // The layer count is tested first, so a mask refused for want of layers is not charged as work.
  // The object has to live as long as the mask it accounts for.
  explicit MaskLayer(RenderContext& c) : cx(c), ok(c.layers_fit(1) && c.charge(c.width * c.height)) {
    if (ok) ++cx.layers;
  }
  ~MaskLayer() {
    if (ok) --cx.layers;
  }
};

// Works through the shared scratch buffers cx.lines1 and cx.edges, so a caller must not keep data
// in them across this call. What is filled is added to the mask and erases nothing.
void fill_into(RenderContext& cx, raster::ClipMask& mask, const Path& path, const Transform& t,
               uint8_t rule) {
  raster::flatten(path.segs, t, kClipTolerance, cx.lines1);
  cx.edges.reset();
  for (const raster::SubpathRange& s : cx.lines1.subpaths)
    cx.edges.add_polyline(std::span(cx.lines1.points).subspan(s.start, s.end - s.start));
  raster::fill_mask(cx.raster, mask, cx.edges, rule);
}

// An id out of range or a node of another kind counts as no reference at all, so callers go on as
// if the property were not set.
std::optional<NodeId> reference_of_kind(const RenderContext& cx, std::optional<NodeId> ref, NodeKind kind) {
  if (!ref || *ref >= cx.doc.size() || cx.doc.node(*ref).kind != kind) return std::nullopt;
  return ref;
}

// The geometry of one clipPath child, added to `mask` as a union.
void add_geometry(RenderContext& cx, raster::ClipMask& mask, NodeId id, const Style& style,
                  const Transform& t, uint64_t depth) {
  const Node& n = cx.doc.node(id);
  switch (n.kind) {
    case NodeKind::Shape:
      if (style.visibility == 1 && n.path) fill_into(cx, mask, *n.path, t, style.clip_rule);
      return;
    case NodeKind::Text: {
      auto layout = layout_text(cx, id);
      if (!layout) return;
      for (const text::TextRun& run : layout->runs) {
        Style s = style;
        // The style is built up again for each run along its chain of nodes, so that nested parts
        // of one text can have their own visibility and clip rule.
        for (NodeId e : run.chain) s = Style::inherit(s, cx.doc.node(e));
        if (s.visibility == 1) fill_into(cx, mask, run.path, t, s.clip_rule);
      }
      return;
    }
    case NodeKind::Use: {
      auto target = resolve_href(cx.doc, id);
      if (!target || *target == id) return;
      NodeKind k = cx.doc.node(*target).kind;
      // Only a shape or text referenced directly adds geometry. A use that points at a group or at
      // another use contributes nothing, so uses cannot chain here.
      if (k == NodeKind::Shape || k == NodeKind::Text)
        render_clip_child(cx, mask, *target, style, t * use_translate(cx.doc, id), depth + 1);
      return;
    }
    default: return;
  }
}

// The luminance coverage of mask element `k` for node `r`.
raster::ClipMask mask_coverage(RenderContext& cx, NodeId k, NodeId r, const Transform& t,
                               uint32_t current_color, uint64_t depth) {
  // The empty mask hides the node completely; giving up here does not show it unmasked.
  if (depth > kMaxMaskDepth || !cx.charge(cx.width * cx.height)) return empty_mask(cx);
  const Node& mask = cx.doc.node(k);
  Transform content = t;
  if (has_value(mask.attributes, "maskContentUnits", "objectBoundingBox")) {
    // The box is measured with the identity because `content` already carries the node's
    // transform, which would otherwise be applied twice.
    auto units = box_units(node_bbox(cx, r, Transform{}, depth));
    if (!units) return empty_mask(cx);
    content = content * *units;
  }
  std::vector<uint32_t> layer(size_t(cx.width * cx.height), 0);
  // Inheritance starts from an initial style, so the masked node's properties do not reach the
  // mask content. The current color is the one thing handed over.
  Style initial;
  initial.current_color = current_color;
  Style style = Style::inherit(initial, mask);
  // Counted while the children render, so that masks nested inside them see the layers already in
  // use. The subtraction after the loop must match.
  cx.layers += 2;
  for (NodeId child : mask.children) {
    switch (cx.doc.node(child).kind) {
      case NodeKind::Svg:
      case NodeKind::Group:
      case NodeKind::Switch:
      case NodeKind::Use:
      case NodeKind::Shape:
      case NodeKind::Text: render_node(cx, layer, child, style, content, nullptr, depth + 2); break;
      default: break;
    }
  }
  cx.layers -= 2;
  return raster::luminance_mask(layer, uint32_t(cx.width), uint32_t(cx.height));
}

}  // namespace

// The caller multiplies the node's own transform into `t` beforehand; this function adds just
// those of the nodes below it. Passing the identity therefore measures a node in its own user
// space. A use that reaches itself ends at the depth limit without a box.
std::optional<Box> node_bbox(RenderContext& cx, NodeId id, const Transform& t, uint64_t depth) {
  // Every node measured counts as a visit of the render, so that uses of
  // groups holding uses of themselves cost bounded work, not exponential.
  if (depth > kMaxBBoxDepth || ++cx.visits > kMaxVisits) return std::nullopt;
  const Node& n = cx.doc.node(id);
  if (n.style.display_none) return std::nullopt;
  auto children = [&](const Node& parent, const Transform& base) {
    std::optional<Box> out;
    for (NodeId c : parent.children)
      out = unite(out, node_bbox(cx, c, base * cx.doc.node(c).transform, depth + 1));
    return out;
  };
  switch (n.kind) {
    case NodeKind::Svg:
    case NodeKind::Group:
    case NodeKind::Switch: return children(n, t);
    case NodeKind::Use: {
      auto target = resolve_href(cx.doc, id);
      if (!target) return std::nullopt;
      Transform u = t * use_translate(cx.doc, id);
      const Node& tn = cx.doc.node(*target);
      // An svg or symbol target opens a viewport whose size can depend on the use element, so its
      // children are measured through that mapping instead of recursing into the target.
      if (tn.kind != NodeKind::Svg && tn.kind != NodeKind::Symbol)
        return node_bbox(cx, *target, u * tn.transform, depth + 1);
      Transform v = u * tn.transform * nested_viewport(cx.doc, tn.attributes, id, tn.kind == NodeKind::Svg);
      return children(tn, v);
    }
    case NodeKind::Shape: return n.path ? Path::bounds(n.path->segs, t) : std::nullopt;
    case NodeKind::Text: {
      auto layout = layout_text(cx, id);
      if (!layout || !layout->bounds) return std::nullopt;
      return transform_box(*layout->bounds, t);
    }
    default: return std::nullopt;
  }
}

// Adds one child to `mask`. A child with its own clip path is drawn into a separate mask first,
// because intersecting the shared one would also cut away the siblings already in it.
void render_clip_child(RenderContext& cx, raster::ClipMask& mask, NodeId id, const Style& parent,
                       const Transform& transform, uint64_t depth) {
  if (depth > kMaxClipDepth) return;
  const Node& n = cx.doc.node(id);
  if (n.style.display_none) return;
  Style style = Style::inherit(parent, n);
  Transform t = transform * n.transform;
  if (auto clip = reference_of_kind(cx, n.style.clip_path, NodeKind::ClipPath)) {
    MaskLayer layer(cx);
    if (!layer.ok) return;
    raster::ClipMask own = empty_mask(cx);
    add_geometry(cx, own, id, style, t, depth);
    own.intersect(render_clip_path(cx, *clip, id, t, depth + 1));
    mask.union_with(own);
    return;
  }
  add_geometry(cx, mask, id, style, t, depth);
}

raster::ClipMask render_clip_path(RenderContext& cx, NodeId clip, NodeId referencing,
                                  const Transform& transform, uint64_t depth) {
  // cx.clip_paths_open lists the clip paths being built right now, so a cycle through children or
  // nested references is caught and covers nothing.
  if (depth > kMaxClipDepth ||
      std::find(cx.clip_paths_open.begin(), cx.clip_paths_open.end(), clip) != cx.clip_paths_open.end())
    return empty_mask(cx);
  MaskLayer layer(cx);
  if (!layer.ok) return raster::ClipMask(0, 0);  // covers nothing, holds nothing
  raster::ClipMask mask = empty_mask(cx);
  const Node& c = cx.doc.node(clip);
  Transform t = transform * c.transform;
  if (has_value(c.attributes, "clipPathUnits", "objectBoundingBox")) {
    auto units = box_units(node_bbox(cx, referencing, Transform{}, depth));
    // Without a box that has some area, units relative to it have no meaning, and the still empty
    // mask clips everything away.
    if (!units) return mask;
    t = t * *units;
  }
  Style initial;
  initial.current_color = 0;
  Style style = Style::inherit(initial, c);
  // The early returns all lie above this push, which keeps it paired with the pop at the end.
  cx.clip_paths_open.push_back(clip);
  for (NodeId child : c.children) render_clip_child(cx, mask, child, style, t, depth + 1);
  // Passes `transform` rather than `t`, since the nested clip path applies its own transform and
  // units to the referencing node. It runs before the pop so that cycles are still seen. A direct
  // reference to itself is ignored.
  if (auto nested = reference_of_kind(cx, c.style.clip_path, NodeKind::ClipPath); nested && *nested != clip)
    mask.intersect(render_clip_path(cx, *nested, referencing, transform, depth + 1));
  cx.clip_paths_open.pop_back();
  return mask;
}

// Builds the clip of a viewport rectangle, already intersected with `incoming`. No value means
// that no mask was made, be it for the overflow setting or for lack of layers or budget.
std::optional<raster::ClipMask> viewport_clip(RenderContext& cx, const Attributes& attrs, const ViewBox& rect,
                                              const Transform& transform, const raster::ClipMask* incoming) {
  if (const std::string* overflow = find_attribute(attrs, "overflow")) {
    std::string_view v = trim(*overflow);
    if (v == "visible" || v == "auto") return std::nullopt;
  }
  if (!cx.layers_fit(1) || !cx.charge(4 * cx.width * cx.height)) return std::nullopt;
  raster::ClipMask mask(uint32_t(cx.width), uint32_t(cx.height));
  // The mask is made whole, whatever part of the drawing is redrawn.
  std::optional<raster::ClipRect> limit = std::exchange(cx.limit, std::nullopt);
  fill_into(cx, mask, rect_path(rect.x, rect.y, rect.width, rect.height, 0, 0), transform, raster::nonzero);
  // Put back before returning, since the rest of the walk still draws under this limit.
  cx.limit = limit;
  if (incoming) mask.intersect(*incoming);
  return mask;
}

std::optional<raster::ClipMask> own_mask(RenderContext& cx, NodeId node, const Transform& transform,
                                         const raster::ClipMask* incoming, uint32_t current_color,
                                         uint64_t depth) {
  const Node& n = cx.doc.node(node);
  std::optional<raster::ClipMask> own;
  if (auto clip = reference_of_kind(cx, n.style.clip_path, NodeKind::ClipPath); clip && cx.layers_fit(2))
    own = render_clip_path(cx, *clip, node, transform, depth);
  if (auto mask = reference_of_kind(cx, n.style.mask, NodeKind::Mask); mask && cx.layers_fit(3)) {
    raster::ClipMask m = mask_coverage(cx, *mask, node, transform, current_color, depth);
    if (own)
      own->intersect(m);
    else
      own = std::move(m);
  }
  // `incoming` is merged in just when the node has a clip or mask of its own. No result therefore
  // means that the node adds nothing and `incoming` still applies as it is.
  if (own && incoming) own->intersect(*incoming);
  return own;
}

}  // namespace svg
