// The SVG tree walked into polygons and text strings, refusing what only the
// raster renderer draws as it should.
#include "svg/vector.h"

#include <cmath>

#include "svg/raster.h"
#include "svg/render.h"
#include "svg/text.h"

namespace svg {

namespace {

// Past these the document goes to the renderer, whose work budget bounds it.
inline constexpr size_t kMaxItems = 100000;
inline constexpr uint64_t kMaxPoints = 4000000;

struct Walk {
  const Document& doc;
  std::vector<VectorItem> items;
  uint64_t visits = 0, points = 0;
  raster::Polylines lines;
};

// Whether the node asks for an effect the walk does not draw.
bool has_effect(const Node& n) {
  if (n.style.clip_path || n.style.mask || n.style.dasharray) return true;
  if (n.style.opacity && *n.style.opacity < 0.999f) return true;
  if (find_attribute(n.attributes, "filter")) return true;
  const std::string* inline_style = find_attribute(n.attributes, "style");
  return inline_style && inline_style->find("filter") != std::string::npos;
}

uint32_t with_opacity(uint32_t colour, float opacity) {
  float a = float(colour >> 24) * std::fmin(std::fmax(opacity, 0.0f), 1.0f);
  return uint32_t(a + 0.5f) << 24 | (colour & 0xFFFFFF);
}

// The fill colour, 0 for none; absent for a paint server.
std::optional<uint32_t> solid_fill(const Style& s) {
  if (s.fill.kind == PaintSpec::None) return 0;
  if (s.fill.kind != PaintSpec::Color) return std::nullopt;
  return with_opacity(s.fill.color, s.fill_opacity);
}

bool shape(Walk& w, const Node& n, const Style& s, const Transform& t) {
  if (s.stroke.kind != PaintSpec::None && s.stroke_width > 0) return false;
  std::optional<uint32_t> colour = solid_fill(s);
  if (!colour) return false;
  if (s.visibility != 1 || (*colour >> 24) == 0 || !n.path) return true;
  raster::flatten(n.path->segs, t, 0.05f, w.lines);
  // One polygon each is exact only for a single subpath.
  if (w.lines.subpaths.size() > 1) return false;
  w.points += w.lines.points.size();
  if (w.points > kMaxPoints) return false;
  for (const raster::SubpathRange& r : w.lines.subpaths) {
    VectorFill fill{{}, *colour};
    for (uint64_t i = r.start; i < r.end; ++i) fill.points.emplace_back(w.lines.points[i].x, w.lines.points[i].y);
    if (fill.points.size() >= 3) w.items.push_back(std::move(fill));
  }
  return true;
}

std::string collapsed(std::string_view chars) {
  std::string out;
  bool space = false;
  for (char c : chars) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

bool text(Walk& w, NodeId id, const Node& n, const Style& s, const Transform& t) {
  std::string chars;
  for (NodeId child : n.children) {
    const Node& c = w.doc.node(child);
    if (c.kind != NodeKind::CharData) return false;
    chars += c.text;
  }
  const TextStyle* ts = n.text_style.get();
  if (!ts || ts->preserve || ts->baseline || ts->letter_spacing != 0 || ts->word_spacing != 0) return false;
  if (n.style.alignment_baseline != kUnset || n.style.baseline_shift_kind >= 0) return false;
  std::optional<uint32_t> colour = solid_fill(s);
  if (!colour || (s.stroke.kind != PaintSpec::None && s.stroke_width > 0)) return false;
  // Only a translation and an even, unturned scale keep the glyphs upright.
  if (t.b != 0 || t.c != 0 || !(t.a > 0) || std::fabs(t.a - t.d) > 1e-4f * t.a) return false;
  auto single = [&](std::string_view name, float base) -> std::optional<float> {
    const std::string* v = w.doc.attribute(id, name);
    if (!v) return 0.0f;
    std::vector<float> list = text::parse_length_list(*v, base, ts->size);
    if (list.size() > 1) return std::nullopt;
    return list.empty() ? 0.0f : list[0];
  };
  auto x = single("x", n.viewport_w), y = single("y", n.viewport_h);
  if (!x || !y || w.doc.attribute(id, "dx") || w.doc.attribute(id, "dy") || w.doc.attribute(id, "rotate") ||
      w.doc.attribute(id, "textLength"))
    return false;
  std::string str = collapsed(chars);
  if (s.visibility != 1 || (*colour >> 24) == 0 || str.empty()) return true;
  Point at = t.map({*x, *y});
  w.items.push_back(VectorText{std::move(str), at.x, at.y, ts->size * t.a, ts->family ? *ts->family : "serif",
                               ts->weight, ts->italic, ts->anchor, *colour});
  return true;
}

bool node(Walk& w, NodeId id, const Style& parent, const Transform& parent_t, uint64_t depth);

bool children(Walk& w, const Node& n, const Style& s, const Transform& t, uint64_t depth) {
  for (NodeId child : n.children) {
    NodeKind k = w.doc.node(child).kind;
    if (k == NodeKind::Svg || k == NodeKind::Group || k == NodeKind::Shape || k == NodeKind::Text ||
        k == NodeKind::Use || k == NodeKind::Switch) {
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
  Style s = Style::inherit(parent, n);
  Transform t = id == w.doc.root() ? parent_t : parent_t * n.transform;
  switch (n.kind) {
    case NodeKind::Shape: return shape(w, n, s, t);
    case NodeKind::Text: return text(w, id, n, s, t);
    case NodeKind::Group: return children(w, n, s, t, depth);
    case NodeKind::Svg:
      if (id != w.doc.root()) t = t * nested_viewport(w.doc, n.attributes, id, true);
      return children(w, n, s, t, depth);
    default: return false;
  }
}

}  // namespace

std::optional<std::vector<VectorItem>> vector_content(const Document& doc, float fit_w, float fit_h,
                                                      uint32_t current_color) {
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
  Walk w{doc, {}, 0, 0, {}};
  Style initial;
  initial.current_color = current_color;
  if (!node(w, doc.root(), initial, t, 0)) return std::nullopt;
  return std::move(w.items);
}

}  // namespace svg
