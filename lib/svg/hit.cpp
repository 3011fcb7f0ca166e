// The hit walk: the tree in reverse paint order (so the topmost element is
// met first) with the renderer's inherited style, transforms, use, symbol
// and nested svg viewports; shapes tested by their geometry and text by its
// character cells, as their pointer-events value asks.
#include "svg/hit.h"

#include <algorithm>
#include <cmath>

#include "svg/render.h"
#include "svg/text.h"

namespace svg {

namespace {

constexpr float kFillTolerance = 0.05f;
constexpr uint64_t kMaxBoxDepth = 32;

bool drawn_kind(NodeKind k) {
  return k == NodeKind::Svg || k == NodeKind::Group || k == NodeKind::Switch || k == NodeKind::Use ||
         k == NodeKind::Shape || k == NodeKind::Text || k == NodeKind::Image || k == NodeKind::ForeignObject;
}

bool in_box(const Box& b, Point p) { return p.x >= b.min_x && p.x <= b.max_x && p.y >= b.min_y && p.y <= b.max_y; }

// Whether the closed polylines wind around `p` by the rule (0 non-zero,
// else even-odd); a point on an outline counts as inside, as it does in
// Chromium.
bool covers(const raster::Polylines& lines, Point p, uint8_t rule) {
  int64_t winding = 0;
  for (const raster::SubpathRange& r : lines.subpaths) {
    std::span<const Point> pts = std::span(lines.points).subspan(r.start, r.end - r.start);
    for (size_t i = 0; i < pts.size(); ++i) {
      Point a = pts[i], b = pts[i + 1 < pts.size() ? i + 1 : 0];
      float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
      float reach = 1e-4f * (std::fabs(b.x - a.x) + std::fabs(b.y - a.y));
      if (std::fabs(cross) <= reach && p.x >= std::fmin(a.x, b.x) && p.x <= std::fmax(a.x, b.x) &&
          p.y >= std::fmin(a.y, b.y) && p.y <= std::fmax(a.y, b.y))
        return true;
      bool down = a.y <= p.y && p.y < b.y, up = b.y <= p.y && p.y < a.y;
      if (!down && !up) continue;
      float x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
      if (x > p.x) winding += down ? 1 : -1;
    }
  }
  return rule == raster::nonzero ? winding != 0 : (winding & 1) != 0;
}

// Which parts of an element its pointer-events value lets the point hit.
struct Parts {
  bool fill = false, stroke = false, box = false;
  bool any() const { return fill || stroke || box; }
};

Parts parts_of(const Style& s) {
  bool visible = s.visibility == 1;
  bool fill = s.fill.kind != PaintSpec::None, stroke = s.stroke.kind != PaintSpec::None;
  switch (s.pointer_events) {
    case kVisiblePainted: return {visible && fill, visible && stroke};
    case kVisibleFill: return {visible, false};
    case kVisibleStroke: return {false, visible};
    case kVisible: return {visible, visible};
    case kPainted: return {fill, stroke};
    case kFill: return {true, false};
    case kStroke: return {false, true};
    case kAll: return {true, true};
    case kBoundingBox: return {false, false, true};
    default: return {};
  }
}

float transform_scale(const Transform& t) {
  float s = std::fmax(std::sqrt(t.a * t.a + t.b * t.b), std::sqrt(t.c * t.c + t.d * t.d));
  return std::isfinite(s) ? s : 0;
}

class HitWalk {
 public:
  HitWalk(const Document& doc, Point p, TextProvider* text, bool all, HitCache& cache, ForeignHit* foreign)
      : cx_(doc, 1, 1, text), doc_(doc), p_(p), all_(all), cache_(cache), foreign_(foreign) {
    if (cache_.serial != doc.serial()) {
      // Text laid out before an edit stays where its element did not change.
      std::erase_if(cache_.text_layouts, [&](const auto& kept) {
        auto at = cache_.text_revisions.find(kept.first);
        bool stays = kept.first < doc.size() && at != cache_.text_revisions.end() &&
                     at->second == doc.node(kept.first).revision;
        if (!stays && at != cache_.text_revisions.end()) cache_.text_revisions.erase(at);
        return !stays;
      });
      cache_.serial = doc.serial();
    }
    cx_.text_layouts.swap(cache_.text_layouts);
    cache_.boxes.resize(doc.size());
    cache_.boxed.resize(doc.size());
  }
  ~HitWalk() {
    cx_.text_layouts.swap(cache_.text_layouts);
    if (cache_.text_revisions.size() == cache_.text_layouts.size()) return;
    for (const auto& kept : cache_.text_layouts) cache_.text_revisions.try_emplace(kept.first, doc_.node(kept.first).revision);
  }

  std::vector<NodeId> run(const Transform& t) {
    Style initial;
    node(doc_.root(), initial, t, std::nullopt, 0);
    return std::move(hits_);
  }

 private:
  bool done() const { return !all_ && !hits_.empty(); }

  void node(NodeId id, const Style& parent, const Transform& parent_transform, std::optional<NodeId> instance,
            uint64_t depth) {
    if (done() || ++cx_.visits > kMaxVisits || depth > kMaxRenderDepth) return;
    const Node& n = doc_.node(id);
    if (n.style.display_none) return;
    Style style = Style::inherit(parent, n);
    Transform placed = id == doc_.root() ? parent_transform : parent_transform * n.transform;
    Transform t = n.kind == NodeKind::Use ? placed * use_translate(doc_, id) : placed;
    if (!clip_keeps(id, t, depth)) return;
    NodeId answer = instance.value_or(id);
    switch (n.kind) {
      case NodeKind::Shape:
        if (n.path && shape_hit(id, style, t)) hits_.push_back(answer);
        return;
      case NodeKind::Text: text_hit(id, style, t, instance); return;
      case NodeKind::Image:
        if (image_hit(id, style, t)) hits_.push_back(answer);
        return;
      case NodeKind::ForeignObject:
        // An instance of one through a use element draws nothing.
        if (!instance && foreign_hit(id, t)) hits_.push_back(id);
        return;
      default: break;
    }
    size_t before = hits_.size();
    container(id, style, t, instance, depth);
    // A container taking events by its bounding box answers where none of
    // its children does.
    if (hits_.size() == before && style.pointer_events == kBoundingBox && id != doc_.root()) {
      auto back = inverse(placed);
      auto box = back ? content_box(id, 0) : std::nullopt;
      if (box && in_box(*box, back->map(p_))) hits_.push_back(answer);
    }
  }

  // The box of what a node draws in its own user units (a use's with its x
  // and y), as containers are boxed for pointer events: each child's box
  // mapped through its transform, then united.
  std::optional<Box> content_box(NodeId id, uint64_t depth) {
    if (depth > kMaxBoxDepth || ++cx_.visits > kMaxVisits) return std::nullopt;
    const Node& n = doc_.node(id);
    auto unite = [](std::optional<Box> a, std::optional<Box> b) -> std::optional<Box> {
      if (!a || !b) return a ? a : b;
      return Box{std::fmin(a->min_x, b->min_x), std::fmin(a->min_y, b->min_y), std::fmax(a->max_x, b->max_x),
                 std::fmax(a->max_y, b->max_y)};
    };
    auto children = [&](const Node& parent, const Transform& around) {
      std::optional<Box> out;
      for (NodeId c : parent.children) {
        const Node& child = doc_.node(c);
        if (!drawn_kind(child.kind) || child.style.display_none) continue;
        if (auto box = content_box(c, depth + 1)) out = unite(out, transform_box(*box, around * child.transform));
      }
      return out;
    };
    switch (n.kind) {
      case NodeKind::Shape: return n.path ? Path::bounds(n.path->segs, Transform::identity()) : std::nullopt;
      case NodeKind::Text: {
        auto layout = layout_text(cx_, id);
        return layout ? layout->bounds : std::nullopt;
      }
      case NodeKind::Image: {
        auto rect = image_viewport(id);
        return rect ? std::optional(Box{rect->x, rect->y, rect->x + rect->width, rect->y + rect->height})
                    : std::nullopt;
      }
      case NodeKind::Svg:
      case NodeKind::Group:
      case NodeKind::Switch: return children(n, Transform::identity());
      case NodeKind::Use: {
        auto target = resolve_href(doc_, id);
        if (!target || *target == id) return std::nullopt;
        const Node& tn = doc_.node(*target);
        Transform shift = use_translate(doc_, id) * tn.transform;
        if (tn.kind == NodeKind::Svg || tn.kind == NodeKind::Symbol)
          return children(tn, shift * nested_viewport(doc_, tn.attributes, id, tn.kind == NodeKind::Svg));
        auto box = content_box(*target, depth + 1);
        return box ? std::optional(transform_box(*box, shift)) : std::nullopt;
      }
      default: return std::nullopt;
    }
  }

  // An image's viewport, known here where it gives both its width and
  // height (an auto side needs the picture's natural size).
  std::optional<ViewBox> image_viewport(NodeId id) const {
    const Node& n = doc_.node(id);
    const std::string* w = find_attribute(n.attributes, "width");
    const std::string* h = find_attribute(n.attributes, "height");
    if (!w || !h || trim(*w) == "auto" || trim(*h) == "auto") return std::nullopt;
    auto placed = place_image(doc_, id, PictureSize{1, 1, true});
    return placed ? std::optional(placed->viewport) : std::nullopt;
  }

  // An image takes events over its whole viewport, as its pointer-events
  // asks: the visible values while it is visible, the others whatever its
  // visibility.
  bool image_hit(NodeId id, const Style& style, const Transform& t) const {
    uint8_t pe = style.pointer_events;
    if (pe == kNone || (style.visibility != 1 && pe <= kVisible)) return false;
    auto rect = image_viewport(id);
    auto back = rect ? inverse(t) : std::nullopt;
    if (!back) return false;
    return in_box(Box{rect->x, rect->y, rect->x + rect->width, rect->y + rect->height}, back->map(p_));
  }

  // The content decides over the point taken into the element's units.
  bool foreign_hit(NodeId id, const Transform& t) const {
    std::optional<ViewBox> rect = foreign_ ? foreign_object_rect(doc_, id) : std::nullopt;
    auto back = rect ? inverse(t) : std::nullopt;
    if (!back) return false;
    Point q = back->map(p_);
    return foreign_->hit(id, Point{q.x - rect->x, q.y - rect->y});
  }

  void container(NodeId id, const Style& style, const Transform& t, std::optional<NodeId> instance, uint64_t depth) {
    const Node& n = doc_.node(id);
    // A use reaching an element walked around it is a cycle, drawn as nothing.
    open_.push_back(id);
    struct Close {
      std::vector<NodeId>& open;
      ~Close() { open.pop_back(); }
    } close{open_};
    switch (n.kind) {
      case NodeKind::Svg:
        if (id == doc_.root()) return children(n.children, style, t, instance, depth);
        if (!in_viewport(n.attributes, id, true, t)) return;
        return children(n.children, style, t * nested_viewport(doc_, n.attributes, id, true), instance, depth);
      case NodeKind::Group: return children(n.children, style, t, instance, depth);
      case NodeKind::Switch:
        // Only the first child drawn counts.
        for (NodeId child : n.children) {
          const Node& c = doc_.node(child);
          if (!drawn_kind(c.kind) || c.style.display_none) continue;
          return node(child, style, t, instance, depth + 1);
        }
        return;
      case NodeKind::Use: return use(id, style, t, instance.value_or(id), depth);
      default: return;
    }
  }

  void children(std::span<const NodeId> ids, const Style& style, const Transform& t, std::optional<NodeId> instance,
                uint64_t depth) {
    for (auto it = ids.rbegin(); it != ids.rend() && !done(); ++it) {
      if (drawn_kind(doc_.node(*it).kind)) node(*it, style, t, instance, depth + 1);
    }
  }

  // What a use element instances answers as the use element (the outermost
  // one, for uses instanced by uses).
  void use(NodeId id, const Style& style, const Transform& t, NodeId answer, uint64_t depth) {
    auto target = resolve_href(doc_, id);
    if (!target || std::find(open_.begin(), open_.end(), *target) != open_.end()) return;
    const Node& n = doc_.node(*target);
    switch (n.kind) {
      case NodeKind::Svg:
      case NodeKind::Symbol: {
        if (n.style.display_none) return;
        bool is_svg = n.kind == NodeKind::Svg;
        Transform around = t * n.transform;
        if (!in_viewport(n.attributes, id, is_svg, around)) return;
        Transform inner = around * nested_viewport(doc_, n.attributes, id, is_svg);
        open_.push_back(*target);
        children(n.children, Style::inherit(style, n), inner, answer, depth + 1);
        open_.pop_back();
        return;
      }
      case NodeKind::Group:
      case NodeKind::Switch:
      case NodeKind::Use:
      case NodeKind::Shape:
      case NodeKind::Text: node(*target, style, t, answer, depth + 1); return;
      default: return;
    }
  }

  // Whether the viewport of a nested svg or instanced symbol, whose
  // surroundings are drawn through `t`, keeps the point (overflow visible
  // or auto keeps all).
  bool in_viewport(const Attributes& attrs, NodeId reference, bool with_xy, const Transform& t) const {
    if (const std::string* overflow = find_attribute(attrs, "overflow")) {
      std::string_view v = trim(*overflow);
      if (v == "visible" || v == "auto") return true;
    }
    auto back = inverse(t);
    if (!back) return false;
    ViewBox r = nested_viewport_rect(doc_, attrs, reference, with_xy);
    Point q = back->map(p_);
    return q.x >= r.x && q.x < r.x + r.width && q.y >= r.y && q.y < r.y + r.height;
  }

  // Whether the node's clip path (if it has one) covers the point: the clip
  // path is drawn into one pixel centred on the point.
  bool clip_keeps(NodeId id, const Transform& t, uint64_t depth) {
    std::optional<NodeId> clip = doc_.node(id).style.clip_path;
    if (!clip || *clip >= doc_.size() || doc_.node(*clip).kind != NodeKind::ClipPath) return true;
    Transform centred = Transform::translate(0.5f - p_.x, 0.5f - p_.y) * t;
    raster::ClipMask mask = render_clip_path(cx_, *clip, id, centred, depth);
    return !mask.coverage.empty() && mask.coverage[0] >= 0.5f;
  }

  // A box around the shape's path drawn through `t`, from the box of the
  // path in its user units, found once per document.
  std::optional<Box> device_box(NodeId id, const Transform& t) {
    const uint32_t made = doc_.node(id).revision + 1;
    if (cache_.boxed[id] != made) {
      cache_.boxes[id] = Path::bounds(doc_.node(id).path->segs, Transform::identity());
      cache_.boxed[id] = made;
    }
    const std::optional<Box>& box = cache_.boxes[id];
    return box ? std::optional(transform_box(*box, t)) : std::nullopt;
  }

  bool shape_hit(NodeId id, const Style& s, const Transform& t) {
    const Node& n = doc_.node(id);
    Parts want = parts_of(s);
    if (!want.any()) return false;
    const Path& path = *n.path;
    if (want.box) {
      auto back = inverse(t);
      auto box = Path::bounds(path.segs, Transform::identity());
      return back && box && in_box(*box, back->map(p_));
    }
    auto bounds = device_box(id, t);
    if (!bounds) return false;
    if (want.fill && in_box(*bounds, p_)) {
      raster::flatten(path.segs, t, kFillTolerance, cx_.lines1);
      if (covers(cx_.lines1, p_, s.fill_rule)) return true;
    }
    if (!want.stroke || !(s.stroke_width > 0)) return false;
    // Joins reach out at most miter-limit half widths, caps and round joins less.
    float scale = n.style.non_scaling_stroke ? 1 : transform_scale(t);
    float reach = 0.5f * s.stroke_width * scale * std::fmax(s.stroke_miterlimit, 1.5f) + 1;
    Box wide{bounds->min_x - reach, bounds->min_y - reach, bounds->max_x + reach, bounds->max_y + reach};
    if (!in_box(wide, p_)) return false;
    ShapeDesc desc{&path, n.viewport_w, n.viewport_h, std::nullopt, n.style.non_scaling_stroke};
    // The outline's polygons whole: the edges leave out level sides.
    outline_.clear();
    cx_.edges.polygons = &outline_;
    stroke_outline(cx_, desc, s, t);
    cx_.edges.polygons = nullptr;
    return covers(outline_, p_, raster::nonzero);
  }

  // Text answers for the cells of its characters: the element holding the
  // characters hit (a tspan, or the text element itself).
  void text_hit(NodeId id, const Style& style, const Transform& t, std::optional<NodeId> instance) {
    auto back = inverse(t);
    if (!back) return;
    auto layout = layout_text(cx_, id);
    if (!layout) return;
    Point q = back->map(p_);
    for (auto run = layout->runs.rbegin(); run != layout->runs.rend(); ++run) {
      Parts want = parts_of(run_style(cx_, style, *run));
      if (!want.any()) continue;
      bool hit = want.box ? layout->bounds && in_box(*layout->bounds, q)
                          : std::any_of(run->cells.begin(), run->cells.end(), [&](const text::GlyphCell& c) {
                              return in_cell(c, q);
                            });
      if (!hit) continue;
      // By its box the text element itself answers.
      hits_.push_back(instance.value_or(run->chain.empty() || want.box ? id : run->chain.back()));
      return;
    }
  }

  static bool in_cell(const text::GlyphCell& c, Point q) {
    float det = c.across.x * c.down.y - c.across.y * c.down.x;
    if (!std::isfinite(det) || det == 0) return false;
    float dx = q.x - c.origin.x, dy = q.y - c.origin.y;
    float u = (dx * c.down.y - dy * c.down.x) / det, v = (c.across.x * dy - c.across.y * dx) / det;
    return u >= 0 && u <= 1 && v >= 0 && v <= 1;
  }

  RenderContext cx_;
  const Document& doc_;
  Point p_;
  bool all_;
  HitCache& cache_;
  ForeignHit* foreign_;
  std::vector<NodeId> hits_;
  std::vector<NodeId> open_;
  raster::Polylines outline_;
};

}  // namespace

std::vector<NodeId> hit_test(const Document& doc, const Transform& t, Point p, TextProvider* text, bool all,
                             HitCache* cache, ForeignHit* foreign) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {};
  if (const std::string* box = doc.attribute(doc.root(), "viewBox"); box && view_box_disables(*box)) return {};
  HitCache own;
  return HitWalk(doc, p, text, all, cache ? *cache : own, foreign).run(t);
}

std::optional<Transform> placed_transform(const Document& doc, NodeId id) {
  std::vector<NodeId> chain;
  for (NodeId at = id; at != doc.root(); at = doc.node(at).parent) {
    // Past the root, or through definitions drawn only where referred to.
    if (at >= doc.size() || chain.size() > kMaxRenderDepth || !drawn_kind(doc.node(at).kind)) return std::nullopt;
    chain.push_back(at);
  }
  Transform t = Transform::identity();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Node& n = doc.node(*it);
    t = t * n.transform;
    // A nested svg places what it holds in its own viewport.
    if (n.kind == NodeKind::Svg && *it != id) t = t * nested_viewport(doc, n.attributes, *it, true);
  }
  return t;
}

}  // namespace svg
