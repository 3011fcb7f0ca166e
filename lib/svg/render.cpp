// The render entry and the tree walk: inherited style, transforms, group
// opacity layers, switch, use, symbol and nested svg viewports.
#include "svg/render.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace svg {

namespace {

// Symbol is not among these kinds, so a symbol met while walking children draws nothing and shows
// only when render_use instances it.
bool renderable(NodeKind k) {
  return k == NodeKind::Svg || k == NodeKind::Group || k == NodeKind::Switch || k == NodeKind::Use ||
         k == NodeKind::Shape || k == NodeKind::Text || k == NodeKind::Image || k == NodeKind::ForeignObject;
}

// `current` is the node's own resolved colour, so the caller must settle current_color before it
// calls this.
PaintSpec inherit_paint(const PaintSpec& parent, const DeclaredPaint& p, uint32_t current) {
  switch (p.tag) {
    case DeclaredPaint::NotDeclared: {
      PaintSpec inherited = parent;
      // The flag survives inheritance, so the colour is looked up again at each node. For a
      // ServerWithFallback paint, `color` is the fallback, which follows the node's colour in the
      // same way.
      if (inherited.current) inherited.color = current;
      return inherited;
    }
    case DeclaredPaint::None: return {PaintSpec::None, 0, 0};
    case DeclaredPaint::Color: return {PaintSpec::Color, p.color, 0};
    case DeclaredPaint::Current: return {PaintSpec::Color, current, 0, true};
    case DeclaredPaint::Ref:
      if (p.fallback == DeclaredPaint::FallbackColor) return {PaintSpec::ServerWithFallback, p.fallback_color, p.target};
      if (p.fallback == DeclaredPaint::FallbackCurrent) return {PaintSpec::ServerWithFallback, current, p.target, true};
      return {PaintSpec::Server, 0, p.target};
    // With no server to point at, the fallback becomes a plain colour; without a fallback nothing
    // is painted.
    case DeclaredPaint::MissingRef:
      if (p.fallback == DeclaredPaint::FallbackColor) return {PaintSpec::Color, p.fallback_color, 0};
      if (p.fallback == DeclaredPaint::FallbackCurrent) return {PaintSpec::Color, current, 0, true};
      return {PaintSpec::None, 0, 0};
  }
  return parent;
}

// A full-size layer or mask is cleared, drawn into and read back: it costs
// its pixels four times over.
uint64_t full_size(const RenderContext& cx) { return 4 * cx.width * cx.height; }

// Whether a shape paints nothing inside `limit`: its path's box under `t`
// grown by what its stroke can reach (joins up to the miter limit, square
// caps) and a pixel of antialiasing either side misses it.
bool outside(const raster::ClipRect& limit, const Node& n, const Style& style, const Transform& t) {
  if (!n.path) return true;
  std::optional<Box> b = Path::bounds(n.path->segs, t);
  // Without a box there is no proof that the shape misses the limit, so it is kept and drawn.
  if (!b) return false;
  float pad = stroke_reach(style, t, n.style.non_scaling_stroke) + 2;
  return b->max_x + pad < float(limit.x0) || b->min_x - pad > float(limit.x1) || b->max_y + pad < float(limit.y0) ||
         b->min_y - pad > float(limit.y1);
}

}  // namespace

// The scale is the root of the summed squares of the matrix's linear part, which is never less
// than its stretch in any direction, so the result errs on the large side. Width 2 at miter limit
// 4 under identity gives 0.5 · 2 · 4 · 1.414 ≈ 5.66. The floor of 1.5 covers the corner of a
// square cap, about 1.414 half widths away, when the miter limit is smaller.
float stroke_reach(const Style& style, const Transform& t, bool non_scaling) {
  if (style.stroke.kind == PaintSpec::None || !(style.stroke_width > 0)) return 0;
  float scale = non_scaling ? 1.0f : std::sqrt(t.a * t.a + t.b * t.b + t.c * t.c + t.d * t.d);
  return 0.5f * style.stroke_width * std::fmax(style.stroke_miterlimit, 1.5f) * scale;
}

namespace {

// Drawing the children opaque into a transparent layer and fading that once keeps overlapping
// children from showing through each other. layers_fit is asked first, so a layer that cannot be
// made is not charged for; the children then go straight onto `pixels`.
void draw_group(RenderContext& cx, std::span<uint32_t> pixels, NodeId id, const Style& style,
                const Transform& t, const raster::ClipMask* clip, uint64_t depth, float op) {
  if (op < 0.999f && cx.layers_fit(1) && cx.charge(full_size(cx))) {
    // Counted while the buffer lives, so that groups nested inside see it in layers_fit. At 4096 ×
    // 4096 a buffer takes 64 MiB, so the eighth still fits kMaxLayerBytes and a ninth does not.
    ++cx.layers;
    std::vector<uint32_t> layer(pixels.size(), 0);
    render_container(cx, layer, id, style, t, clip, depth);
    --cx.layers;
    composite_layer(pixels, layer, op);
    return;
  }
  render_container(cx, pixels, id, style, t, clip, depth);
}

// `style` and `t` are those of the use, with its x and y already in `t` from render_node. The
// target therefore inherits from the use, not from its own parent in the document.
void render_use(RenderContext& cx, std::span<uint32_t> pixels, NodeId use, const Style& style,
                const Transform& t, const raster::ClipMask* clip, uint64_t depth) {
  auto target = resolve_href(cx.doc, use);
  if (!target) return;
  // A use that reaches an element being drawn around it (its own ancestor, or
  // one of the uses instancing it) is a reference cycle, and draws nothing.
  if (std::find(cx.containers_open.begin(), cx.containers_open.end(), *target) != cx.containers_open.end()) return;
  const Node& n = cx.doc.node(*target);
  switch (n.kind) {
    case NodeKind::Svg:
    case NodeKind::Symbol: {
      // This case goes directly to render_children, past the display test in render_node, so the
      // test is made here.
      if (n.style.display_none) return;
      bool is_svg = n.kind == NodeKind::Svg;
      // Two spaces are needed: the viewport rectangle is measured in `around`, before the viewBox
      // mapping, while the children are drawn in `inner`, after it.
      Transform around = t * n.transform;
      Transform inner = around * nested_viewport(cx.doc, n.attributes, use, is_svg);
      Style inner_style = Style::inherit(style, n);
      auto cut = viewport_clip(cx, n.attributes, nested_viewport_rect(cx.doc, n.attributes, use, is_svg), around, clip);
      if (cut) ++cx.layers;
      render_children(cx, pixels, n.children, inner_style, inner, cut ? &*cut : clip, depth + 1);
      if (cut) --cx.layers;
      return;
    }
    case NodeKind::Group:
    case NodeKind::Switch:
    case NodeKind::Use:
    case NodeKind::Shape:
    case NodeKind::Text:
    case NodeKind::Image:
      // Going through render_node lets the target apply its own transform, style, opacity and
      // clipping, and counts it as a visit.
      if (*target != use) render_node(cx, pixels, *target, style, t, clip, depth + 1);
      return;
    default: return;
  }
}

}  // namespace

// The floor of 2^28 units holds up to 1024 × 1024 pixels, where 256 · w · h first equals it; the
// cap of 2^33 is reached at 2^25 pixels.
RenderContext::RenderContext(const Document& d, uint64_t w, uint64_t h, TextProvider* provider,
                             PictureSource* picture_source)
    : doc(d), width(w), height(h), text(provider), pictures(picture_source) {
  // One work budget for the whole render, in pixels touched: enough for a
  // few hundred passes over the target, so hostile documents stay finite.
  raster.budget = std::min(raster::Rasterizer::default_budget,
                           std::max(uint64_t{1} << 28, 256 * w * h));
}

// A charge that does not fit empties the budget instead of leaving the remainder, so later,
// smaller charges fail too. With 100 left, a charge of 150 fails and so does one of 10 after it.
// draw and redraw read a budget of 0 as a sign that something was left out.
bool RenderContext::charge(uint64_t units) {
  if (units > raster.budget) {
    raster.budget = 0;
    return false;
  }
  raster.budget -= units;
  return true;
}

// current_color is resolved before fill and stroke because both may refer to it. Opacity, clip
// path, mask and display are not carried here: render_node reads them from the node itself.
Style Style::inherit(const Style& parent, const Node& node) {
  const DeclaredStyle& d = node.style;
  Style s = parent;
  s.current_color = d.color.value_or(parent.current_color);
  s.fill = inherit_paint(parent.fill, d.fill, s.current_color);
  s.stroke = inherit_paint(parent.stroke, d.stroke, s.current_color);
  s.fill_opacity = d.fill_opacity.value_or(parent.fill_opacity);
  s.stroke_opacity = d.stroke_opacity.value_or(parent.stroke_opacity);
  s.stroke_width = d.stroke_width.value_or(parent.stroke_width);
  s.stroke_miterlimit = d.stroke_miterlimit.value_or(parent.stroke_miterlimit);
  s.stroke_dashoffset = d.stroke_dashoffset.value_or(parent.stroke_dashoffset);
  if (d.fill_rule != kUnset2) s.fill_rule = d.fill_rule;
  if (d.clip_rule != kUnset2) s.clip_rule = d.clip_rule;
  if (d.visibility != kUnset2) s.visibility = d.visibility;
  if (d.linecap != kUnset) s.linecap = d.linecap;
  if (d.linejoin != kUnset) s.linejoin = d.linejoin;
  if (d.pointer_events != kUnset) s.pointer_events = d.pointer_events;
  // A declared empty list turns dashing off, overriding the parent's, while an undeclared one
  // keeps sharing the parent's list. A declared pointer must not be null, as it is dereferenced
  // here.
  if (d.dasharray) s.dasharray = (*d.dasharray)->empty() ? nullptr : *d.dasharray;
  return s;
}

Pixmap Document::render(uint32_t width, uint32_t height, uint32_t current_color,
                        TextProvider* text, PictureSource* pictures) const {
  return render_fitted(width, height, float(width), float(height), current_color, text, pictures);
}

// The drawing is fitted to a box that need not be whole pixels, then stretched over the pixel
// grid. A fit width of 10.5 on 11 pixels gives an extra horizontal scale of about 1.048. Sizes
// that are not finite and positive yield an empty pixmap.
Pixmap Document::render_fitted(uint32_t width, uint32_t height, float fit_w, float fit_h, uint32_t current_color,
                               TextProvider* text, PictureSource* pictures) const {
  if (!std::isfinite(fit_w) || !std::isfinite(fit_h) || !(fit_w > 0) || !(fit_h > 0)) return {};
  std::optional<Transform> fitted = fit_transform(fit_w, fit_h);
  Transform t = fitted.value_or(Transform::identity());
  // With neither a viewBox nor an intrinsic size there is nothing to fit, and user units stay
  // equal to pixels without a stretch.
  if (fitted && (fit_w != float(width) || fit_h != float(height)))
    t = Transform{float(width) / fit_w, 0, 0, float(height) / fit_h, 0, 0} * t;
  return draw(width, height, t, current_color, text, pictures);
}

// A viewBox takes precedence; failing that, the intrinsic size serves as one with its origin at 0,
// 0. Callers take an absent result as identity.
std::optional<Transform> Document::fit_transform(float fit_w, float fit_h) const {
  const std::string* aspect = find_attribute(node(root_).attributes, "preserveAspectRatio");
  std::optional<ViewBox> rect = view_box();
  if (!rect) {
    if (auto size = intrinsic_size()) rect = ViewBox{0, 0, size->first, size->second};
  }
  if (!rect) return std::nullopt;
  return view_box_transform(*rect, aspect ? std::optional<std::string_view>(*aspect) : std::nullopt, fit_w, fit_h);
}

// The root's viewBox is not fitted here: user units become pixels by sx and sy alone.
Pixmap Document::render_scaled(uint32_t width, uint32_t height, float sx, float sy, uint32_t current_color,
                               TextProvider* text, PictureSource* pictures) const {
  if (!std::isfinite(sx) || !std::isfinite(sy) || !(sx > 0) || !(sy > 0)) return {};
  return draw(width, height, Transform{sx, 0, 0, sy, 0, 0}, current_color, text, pictures);
}

Pixmap Document::draw(uint32_t width, uint32_t height, const Transform& t, uint32_t current_color,
                      TextProvider* text, PictureSource* pictures) const {
  // Widened before multiplying, since 65536 × 65536 would wrap to 0 in 32 bits and pass the limit
  // below.
  uint64_t area = uint64_t{width} * height;
  if (width == 0 || height == 0 || area > kMaxRenderPixels) return {};
  Pixmap out{base::OverwriteVector<uint32_t>(area, 0u), width, height};
  // A root whose viewBox has a zero side draws nothing.
  if (const std::string* box = find_attribute(node(root_).attributes, "viewBox"); box && view_box_disables(*box)) {
    return out;
  }
  // The caller's picture source wins over the one the document holds.
  RenderContext cx(*this, width, height, text, pictures ? pictures : pictures_.get());
  Style initial;
  initial.current_color = current_color;
  render_node(cx, out.pixels, root_, initial, t, nullptr, 0);
  // A visit count above the maximum means that at least one node was turned away, and a budget of
  // 0 counts as overrun even if the last charge fitted exactly.
  out.whole = !cx.raster.refused && cx.raster.budget > 0 && cx.visits <= kMaxVisits;
  return out;
}

// `pixels` must hold a picture made by render at this same size, because the same fit is rebuilt
// here and everything outside the changed parts is kept. On false the caller needs a full render:
// some parts may already have been cleared or redrawn. True with no changed parts leaves the
// pixels as they were.
bool Document::redraw(std::span<uint32_t> pixels, uint32_t width, uint32_t height, uint64_t since,
                      uint32_t current_color, TextProvider* text, PictureSource* pictures) const {
  uint64_t area = uint64_t{width} * height;
  if (width == 0 || height == 0 || area > kMaxRenderPixels || pixels.size() != area) return false;
  if (const std::string* box = find_attribute(node(root_).attributes, "viewBox"); box && view_box_disables(*box))
    return false;
  Boxes changed = damage_parts(since);
  if (!changed) return false;
  Transform t = fit_transform(float(width), float(height)).value_or(Transform::identity());
  for (const Box& part : *changed) {
    Box d = transform_box(part, t);
    if (!std::isfinite(d.min_x) || !std::isfinite(d.min_y) || !std::isfinite(d.max_x) || !std::isfinite(d.max_y))
      return false;
    // A pixel either side for antialiasing and the flattening of curves.
    auto clamp = [](double v, uint32_t side) { return uint32_t(std::clamp(v, 0.0, double(side))); };
    // Rounded outward and then widened by 2, with the far sides exclusive: 10.3 to 20.7 becomes 8
    // to 23. Clamping happens in double, before the cast, so coordinates far off the target cannot
    // overflow it.
    raster::ClipRect rect{clamp(std::floor(d.min_x) - 2.0, width), clamp(std::floor(d.min_y) - 2.0, height),
                          clamp(std::ceil(d.max_x) + 2.0, width), clamp(std::ceil(d.max_y) + 2.0, height)};
    if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1) continue;
    // Drawing composites over what is there, so the old content has to go first; otherwise
    // translucent shapes would build up on themselves.
    for (uint32_t y = rect.y0; y < rect.y1; ++y) {
      auto row = pixels.begin() + ptrdiff_t(size_t{y} * width);
      std::fill(row + rect.x0, row + rect.x1, 0u);
    }
    // Each part gets a fresh context, and with it a full work budget and visit count of its own.
    RenderContext cx(*this, width, height, text, pictures ? pictures : pictures_.get());
    cx.limit = rect;
    Style initial;
    initial.current_color = current_color;
    render_node(cx, pixels, root_, initial, t, nullptr, 0);
    if (cx.raster.refused || cx.raster.budget == 0 || cx.visits > kMaxVisits) return false;
  }
  return true;
}

// The cheap rejections come first, so that a hidden, fully transparent or out-of-limit node never
// pays for a mask. A node counts as a visit even when it is then rejected.
void render_node(RenderContext& cx, std::span<uint32_t> pixels, NodeId id, const Style& parent,
                 const Transform& parent_transform, const raster::ClipMask* clip, uint64_t depth) {
  if (++cx.visits > kMaxVisits || depth > kMaxRenderDepth) return;
  const Node& n = cx.doc.node(id);
  if (n.style.display_none) return;
  Style style = Style::inherit(parent, n);
  // The transform given for the root already places the whole document, so the root's own is not
  // applied.
  Transform t = id == cx.doc.root() ? parent_transform : parent_transform * n.transform;
  // The offset lies inside the use's own transform: with scale(2), an x of 10 moves the content 20
  // units in the parent's space.
  if (n.kind == NodeKind::Use) t = t * use_translate(cx.doc, id);
  if (n.style.opacity && *n.style.opacity <= 0) return;
  // Only shapes are tested; containers are walked, and the shapes in them are tested in turn.
  if (cx.limit && n.kind == NodeKind::Shape && outside(*cx.limit, n, style, t)) return;
  float op = n.style.opacity.value_or(1.0f);
  std::optional<raster::ClipMask> own;
  if ((n.style.clip_path || n.style.mask) && cx.charge(full_size(cx))) {
    // A mask's bounds narrow the fills it clips: it is made whole.
    std::optional<raster::ClipRect> limit = std::exchange(cx.limit, std::nullopt);
    own = own_mask(cx, id, t, clip, style.current_color, depth);
    cx.limit = limit;
  }
  // The mask already includes the incoming clip, so it replaces `clip` below instead of adding to
  // it. It is counted as a full-size buffer until the node is done.
  if (own) ++cx.layers;
  const raster::ClipMask* active = own ? &*own : clip;
  if (n.kind == NodeKind::Text) {
    render_text(cx, pixels, id, style, t, op, active);
  } else if (n.kind == NodeKind::Image) {
    render_image(cx, pixels, id, style, t, op, active);
  } else if (n.kind == NodeKind::ForeignObject) {
    render_foreign_object(cx, pixels, id, style, t, op, active);
  } else if (n.kind == NodeKind::Shape) {
    // Visibility is checked at the shape and not at containers, because a child of a hidden group
    // may declare itself visible.
    if (style.visibility == 1 && n.path) {
      ShapeDesc desc{&*n.path, n.viewport_w, n.viewport_h, std::nullopt, n.style.non_scaling_stroke};
      paint_shape(cx, pixels, desc, style, t, op, active);
    }
  } else {
    draw_group(cx, pixels, id, style, t, active, depth, op);
  }
  if (own) --cx.layers;
}

void render_container(RenderContext& cx, std::span<uint32_t> pixels, NodeId id, const Style& style,
                      const Transform& t, const raster::ClipMask* clip, uint64_t depth) {
  const Node& n = cx.doc.node(id);
  // render_use searches this stack to detect cycles. The guard below pops the entry on every way
  // out, including the early returns.
  cx.containers_open.push_back(id);
  struct Close {
    std::vector<NodeId>& open;
    ~Close() { open.pop_back(); }
  } close{cx.containers_open};
  switch (n.kind) {
    case NodeKind::Svg: {
      // The root's viewBox mapping, if wanted, is already in `t`, so its children are drawn
      // without a further viewport or cut.
      if (id == cx.doc.root()) return render_children(cx, pixels, n.children, style, t, clip, depth);
      // A nested svg cuts what it holds to its viewport.
      Transform inner = t * nested_viewport(cx.doc, n.attributes, id, true);
      auto cut = viewport_clip(cx, n.attributes, nested_viewport_rect(cx.doc, n.attributes, id, true), t, clip);
      if (cut) ++cx.layers;
      render_children(cx, pixels, n.children, style, inner, cut ? &*cut : clip, depth);
      if (cut) --cx.layers;
      return;
    }
    case NodeKind::Group: render_children(cx, pixels, n.children, style, t, clip, depth); return;
    case NodeKind::Switch:
      for (NodeId child : n.children) {
        const Node& c = cx.doc.node(child);
        if (!renderable(c.kind)) continue;
        render_node(cx, pixels, child, style, t, clip, depth + 1);
        // The first renderable child that is displayed ends the switch. Given A with display none,
        // then B and C, A draws nothing, B is drawn and C is not reached.
        if (!c.style.display_none) return;
      }
      return;
    case NodeKind::Use: render_use(cx, pixels, id, style, t, clip, depth); return;
    default: return;
  }
}

// Children are drawn in document order, so later ones paint over earlier ones. The depth grows
// here, which is what lets kMaxRenderDepth stop deep nesting.
void render_children(RenderContext& cx, std::span<uint32_t> pixels, std::span<const NodeId> ids,
                     const Style& style, const Transform& t, const raster::ClipMask* clip,
                     uint64_t depth) {
  for (NodeId child : ids) {
    if (renderable(cx.doc.node(child).kind)) render_node(cx, pixels, child, style, t, clip, depth + 1);
  }
}

// Only references within the document resolve: " #a " looks up "a", while a value that does not
// start with "#" gives nothing.
std::optional<NodeId> resolve_href(const Document& doc, NodeId node) {
  const std::string* href = doc.attribute(node, "href");
  if (!href) return std::nullopt;
  std::string_view v = trim(*href);
  if (v.empty() || v[0] != '#') return std::nullopt;
  return doc.lookup(v.substr(1));
}

// A missing or unreadable x or y counts as 0.
Transform use_translate(const Document& doc, NodeId use) {
  const Node& n = doc.node(use);
  auto read = [&](std::string_view name, float base) {
    const std::string* v = find_attribute(n.attributes, name);
    return v ? parse_length(*v, base).value_or(0.0f) : 0.0f;
  };
  return Transform::translate(read("x", n.viewport_w), read("y", n.viewport_h));
}

ViewBox nested_viewport_rect(const Document& doc, const Attributes& attrs, NodeId reference, bool with_xy) {
  const Node& r = doc.node(reference);
  // The fallback to `attrs` applies only when the reference lacks the attribute. One that is
  // present but unreadable or not above 0 gives the full base: width 0 on a use, with 50 on the
  // symbol and a base of 300, yields 300.
  auto side = [&](std::string_view name, float base) {
    const std::string* v = find_attribute(r.attributes, name);
    if (!v) v = find_attribute(attrs, name);
    if (!v) return base;
    auto len = parse_length(*v, base);
    return len && *len > 0 ? *len : base;
  };
  ViewBox box{0, 0, side("width", r.viewport_w), side("height", r.viewport_h)};
  if (with_xy) {
    auto read = [&](std::string_view name, float base) {
      const std::string* v = find_attribute(attrs, name);
      return v ? parse_length(*v, base).value_or(0.0f) : 0.0f;
    };
    box.x = read("x", r.viewport_w), box.y = read("y", r.viewport_h);
  }
  return box;
}

Transform nested_viewport(const Document& doc, const Attributes& attrs, NodeId reference,
                          bool with_xy) {
  if (attrs.empty()) return Transform::identity();
  auto [x, y, w, h] = nested_viewport_rect(doc, attrs, reference, with_xy);
  const std::string* vb = find_attribute(attrs, "viewBox");
  if (!vb) return Transform::translate(x, y);
  NumberReader reader{*vb};
  // The declarators are initialised from left to right, so the reader yields the four numbers in
  // viewBox order.
  auto bx = reader.next_number(), by = reader.next_number(), bw = reader.next_number(),
       bh = reader.next_number();
  // A viewBox that is short, unreadable or without positive sides is ignored, leaving only the
  // offset.
  if (!bx || !by || !bw || !bh || !(*bw > 0) || !(*bh > 0)) return Transform::translate(x, y);
  const std::string* aspect = find_attribute(attrs, "preserveAspectRatio");
  Transform m = view_box_transform({*bx, *by, *bw, *bh},
                                   aspect ? std::optional<std::string_view>(*aspect) : std::nullopt, w, h);
  // Adding to e and f applies the offset after the scale, so it is not scaled itself: with a scale
  // of 10 and x = 5, a point at 1 lands at 15.
  m.e += x, m.f += y;
  return m;
}

void composite_layer(std::span<uint32_t> target, std::span<const uint32_t> layer, float opacity) {
  // Rounded to the nearest of 256 steps, so 0.5 becomes 128.
  uint32_t a = uint32_t(std::clamp(opacity, 0.0f, 1.0f) * 255.0f + 0.5f);
  auto scale = [](uint32_t x, uint32_t k) {
    // Computes x · k / 255 to the nearest integer without dividing: for 255 and 128 the sum is
    // 32768, then 32896, and the shift gives 128.
    uint32_t t = x * k + 128;
    return (t + (t >> 8)) >> 8;
  };
  size_t n = std::min(target.size(), layer.size());
  for (size_t i = 0; i < n; ++i) {
    uint32_t s = layer[i];
    if (s == 0) continue;
    // The colours are premultiplied, so they are scaled along with the alpha to stay no larger
    // than it.
    uint32_t sa = scale(s >> 24, a), sr = scale((s >> 16) & 0xFF, a), sg = scale((s >> 8) & 0xFF, a),
             sb = scale(s & 0xFF, a);
    uint32_t src = sa << 24 | sr << 16 | sg << 8 | sb;
    if (sa == 255) {
      target[i] = src;
      continue;
    }
    uint32_t d = target[i], inv = 255 - sa;
    uint32_t out = 0;
    // No channel can carry into the next: a premultiplied source channel is at most sa and the
    // scaled target at most 255 − sa. With sa = 128 over an opaque target, alpha comes to 128 +
    // 127 = 255.
    for (int shift = 0; shift < 32; shift += 8)
      out += (((src >> shift) & 0xFF) + scale((d >> shift) & 0xFF, inv)) << shift;
    target[i] = out;
  }
}

}  // namespace svg
