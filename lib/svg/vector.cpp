// The SVG tree walked into filled paths and placed glyphs, refusing what
// only the raster renderer draws as it should. Strokes are their outlines
// as the renderer makes them, and glyphs sit where its text layout puts
// them, so that the vector content covers the same pixels as the picture.
#include "svg/vector.h"

#include <algorithm>
#include <cmath>

#include "svg/raster.h"
#include "svg/render.h"

namespace svg {

namespace {

// Past these the document goes to the renderer, whose work budget bounds it.
inline constexpr size_t kMaxItems = 100000;
inline constexpr uint64_t kMaxPoints = 4000000;
inline constexpr uint32_t kNoGlyph = 0xFFFFFFFF;

struct Walk {
  Walk(const Document& d, TextProvider* text) : doc(d), cx(d, 0, 0, text) {}
  const Document& doc;
  RenderContext cx;  // scratch, stroke outlines and text layouts
  std::vector<VectorItem> items;
  uint64_t visits = 0, points = 0;
  raster::Polylines polygons;
};

// Whether the node asks for an effect the walk does not draw. A leaf's
// opacity scales its paints, as the renderer applies it.
bool has_effect(const Node& n) {
  if (n.style.clip_path || n.style.mask) return true;
  bool leaf = n.kind == NodeKind::Shape || n.kind == NodeKind::Text;
  if (!leaf && n.style.opacity && *n.style.opacity < 0.999f) return true;
  if (find_attribute(n.attributes, "filter")) return true;
  const std::string* inline_style = find_attribute(n.attributes, "style");
  return inline_style && inline_style->find("filter") != std::string::npos;
}

uint32_t with_opacity(uint32_t colour, float opacity) {
  float a = float(colour >> 24) * std::fmin(std::fmax(opacity, 0.0f), 1.0f);
  return uint32_t(a + 0.5f) << 24 | (colour & 0xFFFFFF);
}

// A paint's straight colour at `opacity`, 0 for none; absent for a paint server.
std::optional<uint32_t> solid(const PaintSpec& paint, float opacity) {
  if (paint.kind == PaintSpec::None) return 0;
  if (paint.kind != PaintSpec::Color) return std::nullopt;
  return with_opacity(paint.color, opacity);
}

// Adds the subpaths of `lines` that enclose an area as one fill.
bool add_fill(Walk& w, const raster::Polylines& lines, uint32_t colour, bool even_odd) {
  w.points += lines.points.size();
  if (w.points > kMaxPoints) return false;
  VectorFill fill{{}, {}, colour, even_odd};
  for (const raster::SubpathRange& r : lines.subpaths) {
    if (r.end - r.start < 3) continue;
    for (uint64_t i = r.start; i < r.end; ++i) fill.points.emplace_back(lines.points[i].x, lines.points[i].y);
    fill.ends.push_back(uint32_t(fill.points.size()));
  }
  if (!fill.points.empty()) w.items.push_back(std::move(fill));
  return true;
}

// The stroke outline of `desc`, when it has one, as a non-zero fill.
bool add_stroke(Walk& w, const ShapeDesc& desc, const Style& s, const Transform& t, float opacity) {
  if (s.stroke.kind == PaintSpec::None || !(s.stroke_width > 0)) return true;
  std::optional<uint32_t> colour = solid(s.stroke, s.stroke_opacity * opacity);
  if (!colour) return false;
  if ((*colour >> 24) == 0) return true;
  w.polygons.clear();
  w.cx.edges.polygons = &w.polygons;
  // An outline takes two points for each point of its centre line, and its
  // caps and joins more: one sure to pass the bound is refused unmade.
  bool made = stroke_outline(w.cx, desc, s, t, (kMaxPoints - std::min(w.points, kMaxPoints)) / 4);
  w.cx.edges.polygons = nullptr;
  return made && add_fill(w, w.polygons, *colour, false);
}

bool shape(Walk& w, const Node& n, const Style& s, const Transform& t, float opacity) {
  std::optional<uint32_t> colour = solid(s.fill, s.fill_opacity * opacity);
  if (!colour) return false;
  if (s.visibility != 1 || !n.path) return true;
  if ((*colour >> 24) != 0) {
    raster::flatten(n.path->segs, t, 0.05f, w.cx.lines1);
    if (!add_fill(w, w.cx.lines1, *colour, s.fill_rule != raster::nonzero)) return false;
  }
  ShapeDesc desc{&*n.path, n.viewport_w, n.viewport_h, std::nullopt, n.style.non_scaling_stroke};
  return add_stroke(w, desc, s, t, opacity);
}

bool text(Walk& w, NodeId id, const Node& n, const Style& s, const Transform& t, float opacity) {
  std::shared_ptr<const text::TextLayout> layout = layout_text(w.cx, id);
  if (!layout) return false;
  for (const text::TextRun& run : layout->runs) {
    Style rs = run_style(w.cx, s, run);
    if (rs.visibility != 1) continue;
    std::optional<uint32_t> colour = solid(rs.fill, rs.fill_opacity * opacity);
    if (!colour) return false;
    for (const text::PlacedGlyph& g : run.glyphs) {
      // A drawn glyph without the provider's numbers could not print as text.
      if (g.glyph == kNoGlyph) return false;
      if ((*colour >> 24) == 0) continue;
      const auto& m = g.matrix;
      Transform placed = t * Transform{m[0], m[1], m[2], m[3], m[4], m[5]};
      w.items.push_back(VectorGlyph{g.ch, g.face, g.glyph,
                                    {placed.a, placed.b, placed.c, placed.d, placed.e, placed.f}, *colour});
    }
    if (w.items.size() > kMaxItems) return false;
    ShapeDesc desc{&run.path, n.viewport_w, n.viewport_h, layout->bounds, n.style.non_scaling_stroke};
    if (!add_stroke(w, desc, rs, t, opacity)) return false;
  }
  return true;
}

bool node(Walk& w, NodeId id, const Style& parent, const Transform& parent_t, uint64_t depth);

bool children(Walk& w, const Node& n, const Style& s, const Transform& t, uint64_t depth) {
  for (NodeId child : n.children) {
    NodeKind k = w.doc.node(child).kind;
    if (k == NodeKind::Svg || k == NodeKind::Group || k == NodeKind::Shape || k == NodeKind::Text ||
        k == NodeKind::Use || k == NodeKind::Switch || k == NodeKind::Image || k == NodeKind::ForeignObject) {
      if (!node(w, child, s, t, depth + 1)) return false;
    }
  }
  return true;
}

bool node(Walk& w, NodeId id, const Style& parent, const Transform& parent_t, uint64_t depth) {
  if (++w.visits > kMaxVisits || depth > kMaxRenderDepth || w.items.size() > kMaxItems) return false;
  const Node& n = w.doc.node(id);
  if (n.style.display_none) return true;
  if (has_effect(n)) return false;
  if (n.style.opacity && *n.style.opacity <= 0) return true;
  float opacity = n.style.opacity.value_or(1.0f);
  Style s = Style::inherit(parent, n);
  Transform t = id == w.doc.root() ? parent_t : parent_t * n.transform;
  switch (n.kind) {
    case NodeKind::Shape: return shape(w, n, s, t, opacity);
    case NodeKind::Text: return text(w, id, n, s, t, opacity);
    case NodeKind::Group: return children(w, n, s, t, depth);
    case NodeKind::Svg:
      if (id != w.doc.root()) t = t * nested_viewport(w.doc, n.attributes, id, true);
      return children(w, n, s, t, depth);
    default: return false;
  }
}

}  // namespace

std::optional<std::vector<VectorItem>> vector_content(const Document& doc, float fit_w, float fit_h,
                                                      uint32_t current_color, TextProvider* text) {
  if (!std::isfinite(fit_w) || !std::isfinite(fit_h) || !(fit_w > 0) || !(fit_h > 0)) return std::nullopt;
  const Node& root = doc.node(doc.root());
  if (const std::string* box = find_attribute(root.attributes, "viewBox"); box && view_box_disables(*box))
    return std::vector<VectorItem>{};
  std::optional<ViewBox> rect = doc.view_box();
  Transform t;
  if (rect) {
    const std::string* aspect = find_attribute(root.attributes, "preserveAspectRatio");
    t = view_box_transform(*rect, aspect ? std::optional<std::string_view>(*aspect) : std::nullopt, fit_w, fit_h);
  }
  Walk w(doc, text);
  Style initial;
  initial.current_color = current_color;
  if (!node(w, doc.root(), initial, t, 0)) return std::nullopt;
  if (w.items.size() > kMaxItems) return std::nullopt;
  return std::move(w.items);
}

}  // namespace svg
