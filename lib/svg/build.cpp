// Building the document's node records from the parse-time nodes: the style
// cascade, transforms, shape geometry, viewports and text styles.
#include <algorithm>
#include <cmath>

#include "svg/css.h"
#include "svg/document.h"
#include "svg/path_data.h"
#include "svg/properties.h"

namespace svg {

namespace {

// Handle length of a cubic that stands in for a quarter circle, as a fraction of the radius: 4/3 ·
// (√2 − 1).
constexpr float kArc = 0.5522848f;
// Bounds the recursion of Builder::element. A node at this depth is still filled in, but its
// children are not visited.
constexpr size_t kMaxBuildDepth = 258;

// Lengths of attribute `name`: percentages of `base`, em of the element's
// font size `em`.
float length_attr(const Attributes& a, std::string_view name, float base, float em, float fallback = 0) {
  const std::string* v = find_attribute(a, name);
  if (!v) return fallback;
  return parse_length(*v, base, em).value_or(fallback);
}

// Keeps a missing or unreadable length apart from a zero one, which the radii need because a
// missing radius takes the value of the other.
std::optional<float> optional_length(const Attributes& a, std::string_view name, float base, float em) {
  const std::string* v = find_attribute(a, name);
  return v ? parse_length(*v, base, em) : std::nullopt;
}

std::optional<Path> rect_geometry(const Attributes& a, float w, float h, float em) {
  float x = length_attr(a, "x", w, em), y = length_attr(a, "y", h, em);
  float width = length_attr(a, "width", w, em), height = length_attr(a, "height", h, em);
  auto rx = optional_length(a, "rx", w, em), ry = optional_length(a, "ry", h, em);
  // Written as !(x >= 0) so that NaN is dropped along with negatives. A dropped radius counts as
  // not given: rx = -1 with ry = 4 ends as 4 and 4.
  if (rx && !(*rx >= 0)) rx.reset();
  if (ry && !(*ry >= 0)) ry.reset();
  if (!rx) rx = ry;
  if (!ry) ry = rx;
  if (!(width > 0 && height > 0)) return std::nullopt;
  float rxv = rx.value_or(0), ryv = ry.value_or(0);
  clamp_rect_radii(width, height, rxv, ryv);
  return rect_path(x, y, width, height, rxv, ryv);
}

std::optional<Path> ellipse_geometry(const Attributes& a, float w, float h, float em) {
  auto rx = optional_length(a, "rx", w, em), ry = optional_length(a, "ry", h, em);
  if (!rx) rx = ry;
  if (!ry) ry = rx;
  // After the two copies above, the radii are both set or both missing, so testing rx for presence
  // also covers the dereference of ry.
  if (!rx || !(*rx > 0) || !(*ry > 0)) return std::nullopt;
  return ellipse_path(length_attr(a, "cx", w, em), length_attr(a, "cy", h, em), *rx, *ry);
}

std::optional<Path> shape_geometry(std::string_view name, const Attributes& a, float w, float h, float em) {
  if (name == "path") {
    const std::string* d = find_attribute(a, "d");
    if (!d) return std::nullopt;
    return parse_path_data(*d);
  }
  if (name == "rect") return rect_geometry(a, w, h, em);
  if (name == "circle") {
    // A percentage radius is taken of the viewport's diagonal divided by √2. For 300 × 400 that
    // base is about 353.6, so 10% gives about 35.4.
    auto r = optional_length(a, "r", std::sqrt((w * w + h * h) / 2.0f), em);
    if (!r || !(*r > 0)) return std::nullopt;
    return ellipse_path(length_attr(a, "cx", w, em), length_attr(a, "cy", h, em), *r, *r);
  }
  if (name == "ellipse") return ellipse_geometry(a, w, h, em);
  if (name == "line") {
    Path p;
    p.segs.push_back(PathSeg::move_to(length_attr(a, "x1", w, em), length_attr(a, "y1", h, em)));
    p.segs.push_back(PathSeg::line_to(length_attr(a, "x2", w, em), length_attr(a, "y2", h, em)));
    return p;
  }
  // Any shape name not matched above ends here and is read through its points. The outline is
  // closed for "polygon" alone.
  const std::string* points = find_attribute(a, "points");
  if (!points) return std::nullopt;
  return points_path(*points, name == "polygon");
}

// text_style shares the parent's record when this is false, so a text property missing from this
// test would be lost whenever it is declared alone.
bool declares_text(const DeclaredStyle& s) {
  return s.font_family || s.font_size.kind != ScaledValue::NotDeclared ||
         s.font_weight_kind != 0xFFFF || s.letter_spacing.kind != ScaledValue::NotDeclared ||
         s.word_spacing.kind != ScaledValue::NotDeclared || s.font_style != kUnset2 ||
         s.preserve != kUnset2 || s.text_anchor != kUnset || s.dominant_baseline != kUnset;
}

// Kind 1 steps up from the parent's weight and kind 2 steps down; any other kind takes `value`.
// From a parent of 400 the results are 700 and 100.
uint16_t relative_weight(uint16_t kind, uint16_t value, uint16_t parent) {
  if (kind == 1) return parent < 350 ? 400 : parent < 550 ? 700 : 900;
  if (kind == 2) return parent < 550 ? 100 : parent < 750 ? 400 : 700;
  return value;
}

// Returns the parent's own pointer when nothing is declared, so runs of plain descendants share
// one record. Otherwise the parent is copied and then overridden, and must not be null.
std::shared_ptr<const TextStyle> text_style(const DeclaredStyle& s,
                                            const std::shared_ptr<const TextStyle>& parent) {
  if (!declares_text(s)) return parent;
  auto t = std::make_shared<TextStyle>(*parent);
  if (s.font_family) t->family = s.font_family;
  if (s.font_size.kind == ScaledValue::Absolute) t->size = s.font_size.value;
  else if (s.font_size.kind == ScaledValue::Factor) t->size = s.font_size.value * parent->size;
  t->size = std::clamp(t->size, 0.0f, 10000.0f);
  // clamp passes NaN through because its comparisons are all false, so NaN has to be caught
  // separately.
  if (std::isnan(t->size)) t->size = 0;
  if (s.font_weight_kind != 0xFFFF)
    t->weight = relative_weight(s.font_weight_kind, s.font_weight, parent->weight);
  // A factor scales this element's final size, so the font size must be settled first. At size 24
  // a factor of 0.1 gives 2.4.
  auto spacing = [&](const ScaledValue& v, float& out) {
    if (v.kind == ScaledValue::Absolute) out = v.value;
    else if (v.kind == ScaledValue::Factor) out = v.value * t->size;
  };
  spacing(s.letter_spacing, t->letter_spacing);
  spacing(s.word_spacing, t->word_spacing);
  if (s.font_style != kUnset2) t->italic = s.font_style;
  if (s.preserve != kUnset2) t->preserve = s.preserve;
  if (s.text_anchor != kUnset) t->anchor = s.text_anchor;
  if (s.dominant_baseline != kUnset) t->baseline = s.dominant_baseline;
  return t;
}

// Walks the tree from one root and fills out[id] from xml[id]. `out` must already hold an entry
// for each id visited and must not be resized meanwhile, as element keeps a reference into it
// across the recursion. The matching budget is shared by the whole walk.
struct Builder {
  const std::vector<XmlNode>& xml;
  const std::vector<Rule>& rules;
  const IdMap& ids;
  std::vector<Node>& out;
  css::MatchBudget budget;

  // The order carries the precedence: plain attributes, then matched rules, then the style
  // attribute, so a later source can override an earlier one. The style and transform attributes
  // are left out of the first pass because they are read separately.
  void cascade(NodeId id, Node& n, float w, float h) {
    const Attributes& attrs = xml[id].attributes;
    for (const auto& [name, value] : attrs)
      if (name != "style" && name != "transform") set_property(ids, n.style, name, value, w, h);
    for (const Rule* rule : css::matching_rules(rules, xml, id, budget))
      for (const Declaration& d : rule->declarations)
        set_property(ids, n.style, d.name, d.value, w, h);
    if (const std::string* style = find_attribute(attrs, "style"))
      for (const Declaration& d : css::parse_declarations(*style))
        set_property(ids, n.style, d.name, d.value, w, h);
  }

  void element(NodeId id, float w, float h, size_t depth, const std::shared_ptr<const TextStyle>& text) {
    const XmlNode& x = xml[id];
    Node& n = out[id];
    n.kind = kind_of(x.name);
    n.name = x.name;
    n.parent = x.parent;
    n.viewport_w = w, n.viewport_h = h;
    n.attributes = x.attributes;
    n.children = x.children;
    // Character data has no style of its own: it takes the text style handed down by its parent
    // and skips the cascade.
    if (n.kind == NodeKind::CharData) {
      n.text = x.text;
      n.text_style = text;
      return;
    }
    cascade(id, n, w, h);
    if (const std::string* t = find_attribute(x.attributes, "transform"))
      n.transform = parse_transform(*t).value_or(Transform::identity());
    // A transform from the cascade replaces the one from the attribute; the two are not
    // multiplied.
    if (n.style.transform) n.transform = *n.style.transform;
    n.text_style = text_style(n.style, text);
    // Geometry comes after the text style because em lengths need the element's own font size.
    // Percentages refer to the viewport around the element, not the one it opens.
    if (n.kind == NodeKind::Shape)
      n.path = shape_geometry(x.name, x.attributes, w, h, n.text_style ? n.text_style->size : 16);
    if (depth >= kMaxBuildDepth) return;
    auto [cw, ch] = svg::child_viewport(n, w, h);
    for (NodeId child : x.children) element(child, cw, ch, depth + 1, n.text_style);
  }
};

}  // namespace

// Gives the size that percentages in the children refer to. An svg or symbol 100 wide with viewBox
// "0 0 24 24" yields 24 × 24; other kinds pass the size through.
std::pair<float, float> child_viewport(const Node& n, float w, float h) {
  if (n.kind != NodeKind::Svg && n.kind != NodeKind::Symbol) return {w, h};
  if (const std::string* vb = find_attribute(n.attributes, "viewBox")) {
    NumberReader r{*vb};
    // Declarators are evaluated left to right, so the four reads take the numbers in the order
    // written. An incomplete or non-positive viewBox falls through to width and height.
    auto x = r.next_number(), y = r.next_number(), vw = r.next_number(), vh = r.next_number();
    if (x && y && vw && vh && *vw > 0 && *vh > 0) return {*vw, *vh};
  }
  const float em = n.text_style ? n.text_style->size : 16;
  return {length_attr(n.attributes, "width", w, em, w), length_attr(n.attributes, "height", h, em, h)};
}

// Returns false when there are rules and matching has used up its budget, in which case some
// styles may be incomplete. The nodes are filled in either way.
bool build_nodes(const std::vector<XmlNode>& xml, const std::vector<Rule>& rules, const IdMap& ids,
                 std::vector<Node>& out, NodeId root, float width, float height,
                 std::shared_ptr<const TextStyle> root_text) {
  Builder b{xml, rules, ids, out, {}};
  b.element(root, width, height, 0, root_text);
  return rules.empty() || b.budget.left > 0;
}

Path points_path(std::string_view points, bool closed) {
  NumberReader r{points};
  std::vector<float> v;
  while (auto n = r.next_number()) v.push_back(*n);
  Path p;
  if (v.size() < 2) return p;
  p.segs.push_back(PathSeg::move_to(v[0], v[1]));
  // Takes whole pairs, so an odd trailing number is dropped: "0,0 10,0 10" gives a move and one
  // line.
  for (size_t i = 2; i + 1 < v.size(); i += 2) p.segs.push_back(PathSeg::line_to(v[i], v[i + 1]));
  if (closed) p.segs.push_back(PathSeg::close());
  return p;
}

Path ellipse_path(float cx, float cy, float rx, float ry) {
  const float kx = kArc * rx, ky = kArc * ry;
  Path p;
  p.segs = {
      PathSeg::move_to(cx + rx, cy),
      PathSeg::cubic_to(cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry),
      PathSeg::cubic_to(cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy),
      PathSeg::cubic_to(cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry),
      PathSeg::cubic_to(cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy),
      PathSeg::close(),
  };
  return p;
}

// Rounds the corners when both radii are positive, else draws a plain rectangle. The radii must
// already be clamped: with a width of 10 and rx = 8 the top edge would run backwards, from x + 8
// to x + 2.
Path rect_path(float x, float y, float w, float h, float rx, float ry) {
  Path p;
  if (rx > 0 && ry > 0) {
    const float kx = kArc * rx, ky = kArc * ry;
    const float r = x + w, b = y + h;
    p.segs = {
        PathSeg::move_to(x + rx, y),
        PathSeg::line_to(r - rx, y),
        PathSeg::cubic_to(r - rx + kx, y, r, y + ry - ky, r, y + ry),
        PathSeg::line_to(r, b - ry),
        PathSeg::cubic_to(r, b - ry + ky, r - rx + kx, b, r - rx, b),
        PathSeg::line_to(x + rx, b),
        PathSeg::cubic_to(x + rx - kx, b, x, b - ry + ky, x, b - ry),
        PathSeg::line_to(x, y + ry),
        PathSeg::cubic_to(x, y + ry - ky, x + rx - kx, y, x + rx, y),
        PathSeg::close(),
    };
    return p;
  }
  p.segs = {PathSeg::move_to(x, y), PathSeg::line_to(x + w, y), PathSeg::line_to(x + w, y + h),
            PathSeg::line_to(x, y + h), PathSeg::close()};
  return p;
}

void clamp_rect_radii(float w, float h, float& rx, float& ry) {
  // std::min would hand back a NaN first argument, hence the separate test, which turns NaN into
  // the largest radius allowed. With a width of 10, rx = 8 becomes 5.
  rx = std::isnan(rx) ? w / 2 : std::min(rx, w / 2);
  ry = std::isnan(ry) ? h / 2 : std::min(ry, h / 2);
}

}  // namespace svg
