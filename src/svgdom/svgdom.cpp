/*
 * Writes an svg subtree as text, with computed styles turned into CSS declarations that stand
 * ahead of an element's own style text. serialize_svg drives the work: serialize_subtree walks the
 * tree with its own stack and calls append_start_tag, which joins the output of presentation_style
 * and element_declarations. It then follows use references out of the subtree, collects the markup
 * of their targets in a second string and inserts that before the svg's end tag. Start offsets are
 * taken from the string being written, so those from the second string are shifted after the
 * insertion.
 */
#include "svgdom/svgdom.h"

#include <charconv>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "base/utf.h"
#include "css/anim.h"
#include "css/transform.h"
#include "html/svg_names.h"
#include "layout/layout.h"
#include "net/ascii.h"
#include "svg/geom.h"

namespace svgdom {

namespace {

// Bounds how many subtrees use references can bring into one svg. Once it is reached, the
// remaining targets are dropped and their use elements point at nothing in the markup.
constexpr size_t kMaxPulled = 64;
constexpr uint8_t kDisplayNone = 0, kVisible = 0;

// Null when the span has no entry for the node or its entry is empty. Callers take null as
// "unstyled" and write no declarations, or treat the parent as absent.
const css::ComputedStyle* style_of(Styles styles, NodeId node) {
  return node < styles.size() ? styles[node].get() : nullptr;
}

// The whole text must be a number: "24" gives 24, while "24px", " 24" and an empty string give
// nullopt. Callers strip units and white space first.
std::optional<float> read_number(std::string_view s) {
  float v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// The sizes percentages of transform origins and translations refer to.
std::pair<float, float> viewport(const dom::Document& document, NodeId svg) {
  const dom::ElementData* e = document.element(svg);
  if (!e) return {300, 150};
  auto box = e->get_attribute("viewbox");
  // Both spellings are tried because an HTML parser may have stored the name in lower case.
  if (!box) box = e->get_attribute("viewBox");
  if (box) {
    std::vector<float> numbers;
    std::string_view s = *box;
    size_t start = 0;
    // The loop takes one more turn at pos == size, where the end counts as a separator, so that
    // the last number is flushed too. For "0 0 24 24" that turn reads the second 24, and the
    // result is 24 by 24.
    for (size_t pos = 0; pos <= s.size();) {
      size_t at = pos;
      bool sep = pos == s.size();
      if (!sep) {
        char32_t c = base::next_utf8(s, pos);
        sep = c == ',' || base::is_unicode_white_space(c);
      } else {
        ++pos;
      }
      if (!sep) continue;
      // The empty piece between a comma and a following space does not parse and is skipped, so
      // "0, 0, 24, 24" still gives four numbers.
      if (auto n = read_number(s.substr(start, at - start))) numbers.push_back(*n);
      start = pos;
    }
    // Any other count, or a width or height that is not positive, falls through to the width and
    // height attributes.
    if (numbers.size() == 4 && numbers[2] > 0 && numbers[3] > 0) return {numbers[2], numbers[3]};
  }
  auto side = [&](std::string_view name, float fallback) {
    auto v = e->get_attribute(name);
    if (!v) return fallback;
    std::string_view t = base::trim_unicode_white_space(*v);
    while (t.ends_with("px")) t.remove_suffix(2);
    auto n = read_number(t);
    // Units other than px do not parse, so a width of "100%" or "2em" gives the fallback of 300,
    // as does a zero or negative one.
    return n && *n > 0 ? *n : fallback;
  };
  return {side("width", 300), side("height", 150)};
}

std::string paint_text(const css::PaintValue& p) {
  switch (p.kind) {
    case css::PaintValue::None: return "none";
    case css::PaintValue::CurrentColor: return "currentColor";
    case css::PaintValue::Color: return css::color_to_css(p.color);
    case css::PaintValue::Url: return p.url ? *p.url : std::string();
    default: return "none";
  }
}

// The kind decides first; a colour or url is compared only when both sides have that kind. A null
// url equals an empty one, in line with paint_text, which writes both as empty text.
bool same_paint(const css::PaintValue& a, const css::PaintValue& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == css::PaintValue::Color) return a.color == b.color;
  if (a.kind == css::PaintValue::Url) return (a.url ? *a.url : "") == (b.url ? *b.url : "");
  return true;
}

// A paint declaration: always in root mode, else where it differs from the
// parent's; a paint left unset under a set one takes `unset_value`.
void paint_declaration(std::string& out, std::string_view name, const css::PaintValue& own,
                       const css::PaintValue* parent, std::string_view unset_value) {
  bool own_set = own.kind != css::PaintValue::NotSpecified;
  if (!parent) {
    if (own_set) out += std::string(name) + ":" + paint_text(own) + ";";
    return;
  }
  // An equal paint needs no declaration, since the markup's own inheritance supplies it. An unset
  // paint below a set one does need one: under a red fill it is written as "fill:black;", or the
  // child would turn red as well.
  if (same_paint(own, *parent)) return;
  out += std::string(name) + ":" + (own_set ? paint_text(own) : std::string(unset_value)) + ";";
}

// A declaration kept as CSS text (null when not set), written like a paint.
void text_declaration(std::string& out, std::string_view name, const std::shared_ptr<const std::string>& own,
                      const std::shared_ptr<const std::string>* parent, std::string_view unset_value) {
  if (!parent) {
    if (own) out += std::string(name) + ":" + *own + ";";
    return;
  }
  // Comparing the pointers first covers two unset values and two elements that share one string.
  // The texts are compared only when both exist.
  bool same = own == *parent || (own && *parent && *own == **parent);
  if (same) return;
  out += std::string(name) + ":" + (own ? *own : std::string(unset_value)) + ";";
}

// Builds a font-family list that ends in a usable class even if the page named none. Generic names
// stay bare, because a quoted 'serif' would name a real family; other names are put in single
// quotes.
std::string family_text(const css::ComputedStyle& s) {
  std::string out;
  bool generic = false;
  if (s.font_family) {
    for (const std::string& f : *s.font_family) {
      if (!out.empty()) out += ",";
      if (is_generic_family(f)) {
        generic = true;
        out += f;
        continue;
      }
      out += "'";
      for (char c : f) {
        // These characters are dropped from the name: a quote or backslash could change where the
        // quoted name ends, and a semicolon could split the declaration.
        if (c != '"' && c != '\'' && c != ';' && c != '\\') out += c;
      }
      out += "'";
    }
  }
  // Only a list without any generic name gets one from font_family_flag. A list holding just Inter
  // with flag 0 becomes 'Inter',sans-serif.
  if (!generic) {
    if (!out.empty()) out += ",";
    out += s.font_family_flag == 0 ? "sans-serif" : s.font_family_flag == 2 ? "monospace" : "serif";
  }
  return out;
}

// A missing list counts as an empty one, so null and empty compare equal.
bool same_families(const css::ComputedStyle& a, const css::ComputedStyle& b) {
  static const std::vector<std::string> none;
  const auto& x = a.font_family ? *a.font_family : none;
  const auto& y = b.font_family ? *b.font_family : none;
  return x == y;
}

// The angle is held in tenths of a degree, so 140 is written as 14deg.
std::string style_text(const css::FontStyle& s) {
  if (s.kind == 1) return "italic";
  if (s.kind == 2) return "oblique " + svg::format_number(float(s.angle) / 10) + "deg";
  return "normal";
}

std::string px(float v) { return svg::format_number(v) + "px"; }

// Expects the name in SVG's own letter case, as element_name returns it: "textPath" matches and
// "textpath" does not.
bool is_transformable(std::string_view name) {
  static const std::unordered_set<std::string_view> names = {
      "a",    "g",      "svg",    "use",    "path",    "rect",     "line",     "text",         "tspan",
      "image", "circle", "switch", "ellipse", "polygon", "polyline", "textPath", "foreignObject"};
  return names.contains(name);
}

// Visibility, display, opacity and transform of an element below the svg.
void element_declarations(std::string& out, const dom::Document& document, NodeId node, NodeId svg,
                          std::string_view name, Styles styles) {
  const css::ComputedStyle* s = style_of(styles, node);
  if (!s) return;
  auto parent = document.node(node).parent;
  const css::ComputedStyle* ps = parent ? style_of(styles, *parent) : nullptr;
  // Visibility is written where it changes from the parent's or where the parent has no style.
  // Values other than visible are all written as hidden, so a change among those alone writes
  // nothing.
  if (!ps || (ps->visibility == kVisible) != (s->visibility == kVisible)) {
    out += s->visibility == kVisible ? "visibility:visible;" : "visibility:hidden;";
  }
  // The return stands after visibility on purpose: elements outside the list still get that
  // declaration, but no display, opacity or transform.
  if (!is_transformable(name)) return;
  if (s->display == kDisplayNone) out += "display:none;";
  if (s->opacity < 1) out += "opacity:" + svg::format_number(std::fmax(s->opacity, 0.0f)) + ";";
  bool transformed = s->rotate_kind != 0 || s->scale_kind != 0 ||
                     s->translate[0].kind != css::kMarkerKind || !s->transform_is_none();
  if (!transformed) return;
  auto [w, h] = viewport(document, svg);
  float ox = 0, oy = 0;
  // An origin left at its initial value is taken as 0,0, the point SVG elements transform about by
  // default. Any other origin is resolved against the svg's viewport.
  if (s->transform_origin != css::initial_style().transform_origin) {
    ox = s->transform_origin[0].resolve(w);
    oy = s->transform_origin[1].resolve(h);
  }
  css::Point2 t = css::translation_px(*s, w, h);
  css::Matrix2 m = css::transform_matrix(*s);
  // Folds translation and origin into one matrix: move the origin to 0,0, apply the 2x2 part, move
  // back, then translate. With a scale of 2 about (10,10) and no translation, e and f are both 10
  // - 2 * 10 = -10, which leaves the point (10,10) in place.
  float e = t.x + ox - (m.a * ox + m.c * oy);
  float f = t.y + oy - (m.b * ox + m.d * oy);
  out += "transform:matrix(";
  for (float v : {m.a, m.b, m.c, m.d, e, f}) out += svg::format_number(v) + ",";
  // Turns the comma after the last number into the closing bracket.
  out.back() = ')';
  out += ";";
}

// Every element of the subtree in document order, the node itself first.
template <class F>
void for_each_element(const dom::Document& document, NodeId node, F&& visit) {
  std::vector<NodeId> stack{node};
  while (!stack.empty()) {
    NodeId n = stack.back();
    stack.pop_back();
    if (!document.element(n)) continue;
    visit(n);
    auto children = layout::child_node_ids(document, document.node(n).first_child);
    // Children are pushed in reverse so that the first one is popped first, which keeps document
    // order. Nodes that are not elements are neither visited nor entered.
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
}

// Start and end tags both take their name from here, so they match. A name without an adjusted
// form is written as stored.
std::string element_name(const dom::ElementData& e) {
  auto adjusted = html::svg_element_name(e.name);
  return std::string(adjusted ? *adjusted : std::string_view(e.name));
}

}  // namespace

// Works byte by byte, which is sound for UTF-8 because the bytes of a longer sequence never equal
// these ASCII characters. Quotes are replaced only in attribute values, where a bare one would end
// the value.
std::string escape(std::string_view text, bool attribute) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        out += attribute ? "&quot;" : "\"";
        break;
      default: out += c;
    }
  }
  return out;
}

bool is_generic_family(std::string_view name) {
  static const std::unordered_set<std::string_view> generics = {
      "serif",         "sans-serif",   "monospace",  "cursive", "fantasy", "system-ui", "ui-serif",
      "ui-sans-serif", "ui-monospace", "ui-rounded", "emoji",   "math",    "fangsong"};
  return generics.contains(name);
}

namespace {

// The code is an index into the list, so the order of the words must follow the numbering of the
// computed style's pointer_events. A code past the end reads as auto.
std::string pointer_events_text(uint8_t code) {
  static constexpr std::string_view kWords[] = {"auto",    "none",    "visiblePainted", "visibleFill",
                                                "visibleStroke", "visible", "painted", "fill",
                                                "stroke",  "all",     "bounding-box"};
  return std::string(code < std::size(kWords) ? kWords[code] : kWords[0]);
}

}  // namespace

std::string presentation_style(Styles styles, NodeId node, std::optional<NodeId> parent) {
  const css::ComputedStyle* s = style_of(styles, node);
  if (!s) return {};
  // Without a styled parent p is null and the comparisons below fall away. Font family, size,
  // weight and style are then written regardless of value, whereas unset paints, zero spacings and
  // a pointer-events code of 0 are left out.
  const css::ComputedStyle* p = parent ? style_of(styles, *parent) : nullptr;
  std::string out;
  paint_declaration(out, "fill", s->fill, p ? &p->fill : nullptr, "black");
  paint_declaration(out, "stroke", s->stroke, p ? &p->stroke : nullptr, "none");
  text_declaration(out, "stroke-width", s->stroke_width, p ? &p->stroke_width : nullptr, "1");
  text_declaration(out, "stroke-dasharray", s->stroke_dasharray, p ? &p->stroke_dasharray : nullptr, "none");
  if (!p || !same_families(*s, *p)) out += "font-family:" + family_text(*s) + ";";
  if (!p || !(s->font_size == p->font_size)) out += "font-size:" + px(s->font_size) + ";";
  if (!p || s->font_weight != p->font_weight) {
    out += "font-weight:" + std::to_string(s->font_weight) + ";";
  }
  // The angle matters only for oblique; for other kinds a difference in it is ignored.
  bool style_differs = !p || s->font_style.kind != p->font_style.kind ||
                       (s->font_style.kind == 2 && s->font_style.angle != p->font_style.angle);
  if (style_differs) out += "font-style:" + style_text(s->font_style) + ";";
  if (p ? s->letter_spacing != p->letter_spacing : s->letter_spacing != 0) {
    out += "letter-spacing:" + px(s->letter_spacing) + ";";
  }
  if (p ? s->word_spacing != p->word_spacing : s->word_spacing != 0) {
    out += "word-spacing:" + px(s->word_spacing) + ";";
  }
  // The page's pointer-events reaches the shapes, which hit as it asks.
  if (p ? s->pointer_events != p->pointer_events : s->pointer_events != 0) {
    out += "pointer-events:" + pointer_events_text(s->pointer_events) + ";";
  }
  return out;
}

void append_start_tag(const dom::Document& document, NodeId node, NodeId svg, Styles styles, std::string& out) {
  const dom::Node& n = document.node(node);
  const dom::ElementData* e = n.data.element();
  if (!e) return;
  std::string name = element_name(*e);
  out += "<" + name;
  std::string generated;
  // The svg itself is given no parent, so its declarations stand on their own: its markup no
  // longer has the page around it to inherit from. It also skips element_declarations, so its own
  // opacity, display and transform are not written.
  if (node == svg) {
    if (!dom::has_attribute(e->attrs, "xmlns")) out += " xmlns=\"http://www.w3.org/2000/svg\"";
    if (!styles.empty()) generated = presentation_style(styles, node, std::nullopt);
  } else if (!styles.empty()) {
    generated = presentation_style(styles, node, n.parent);
    element_declarations(generated, document, node, svg, name, styles);
  }
  for (const dom::Attribute& a : e->attrs) {
    // The style attribute is held back when there are generated declarations, because the merged
    // one is written below and a tag may not carry the same attribute twice.
    if (a.name == "style" && !generated.empty()) continue;
    auto adjusted = html::svg_attribute_name(a.name);
    out += " " + std::string(adjusted ? *adjusted : std::string_view(a.name)) + "=\"" + escape(a.value, true) + "\"";
  }
  if (!generated.empty()) {
    auto existing = e->get_attribute("style");
    // The element's own style text comes last, so for a property in both the later, authored
    // declaration wins. The generated part ends in a semicolon, which lets the two be joined
    // directly.
    out += " style=\"" + escape(generated + std::string(existing.value_or("")), true) + "\"";
  }
  out += ">";
}

void serialize_subtree(const dom::Document& document, NodeId start, NodeId svg, Styles styles,
                       std::string& out, ElementStarts* starts) {
  // Each element goes through the stack twice: first to write its start tag, then, with the flag
  // set, to write its end tag. Deep trees therefore use heap memory and not the call stack.
  std::vector<std::pair<NodeId, bool>> stack{{start, false}};
  while (!stack.empty()) {
    auto [node, closing] = stack.back();
    stack.pop_back();
    const dom::Node& n = document.node(node);
    if (const dom::TextData* t = n.data.text()) {
      out += escape(t->text, false);
      continue;
    }
    const dom::ElementData* e = n.data.element();
    // Nodes that are neither text nor elements, such as comments, leave no trace in the markup.
    if (!e) continue;
    if (closing) {
      out += "</" + element_name(*e) + ">";
      continue;
    }
    // Must come before the start tag is appended, so that the offset is that of its "<". It counts
    // from the beginning of `out`, including whatever the caller had already put there.
    if (starts) starts->push_back({out.size(), node});
    append_start_tag(document, node, svg, styles, out);
    // The closing entry goes below the children, so it is popped once all of them have been
    // written.
    stack.emplace_back(node, true);
    auto children = layout::child_node_ids(document, n.first_child);
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.emplace_back(*it, false);
  }
}

std::vector<std::string> collect_ids(const dom::Document& document, NodeId node) {
  std::vector<std::string> out;
  for_each_element(document, node, [&](NodeId n) {
    if (auto id = document.element(n)->get_attribute("id")) out.emplace_back(*id);
  });
  return out;
}

std::optional<std::string> use_target(const dom::Document& document, NodeId node) {
  const dom::ElementData* e = document.element(node);
  if (!e || net::lower_ascii(e->name) != "use") return std::nullopt;
  auto href = e->get_attribute("href");
  if (!href) href = e->get_attribute("xlink:href");
  if (!href) return std::nullopt;
  std::string_view v = base::trim_unicode_white_space(*href);
  // A lone "#" and references into other documents name no element of this page.
  if (v.size() <= 1 || v[0] != '#') return std::nullopt;
  return std::string(v.substr(1));
}

std::vector<std::string> collect_use_targets(const dom::Document& document, NodeId node) {
  std::vector<std::string> out;
  for_each_element(document, node, [&](NodeId n) {
    if (auto t = use_target(document, n)) out.push_back(std::move(*t));
  });
  return out;
}

std::string serialize_svg(const dom::Document& document, NodeId svg, Styles styles, ElementStarts* starts) {
  std::string out;
  serialize_subtree(document, svg, svg, styles, out, starts);
  // Marks where the svg's own entries end; later entries hold offsets into `extra` and need
  // shifting.
  size_t own = starts ? starts->size() : 0;
  auto ids = collect_ids(document, svg);
  std::unordered_set<std::string> defined(ids.begin(), ids.end());
  std::vector<std::string> work = collect_use_targets(document, svg);
  std::string extra;
  size_t pulled = 0;
  while (!work.empty()) {
    std::string id = std::move(work.back());
    work.pop_back();
    // `defined` grows with every pulled subtree, so use elements that name each other in a circle
    // come to an end, and a target named twice is written once.
    if (defined.contains(id) || pulled >= kMaxPulled) continue;
    auto found = document.get_element_by_id(id);
    if (!found) continue;
    bool inside = false;
    // Climbs the parents to see whether the target already stands within this svg, in which case
    // the markup has it.
    for (std::optional<NodeId> at = *found; at; at = document.node(*at).parent) {
      if (*at == svg) {
        inside = true;
        break;
      }
    }
    if (inside) continue;
    // The ids are recorded before the subtree's own use targets are worked off, so references
    // within the pulled subtree do not pull parts of it again.
    for (std::string& d : collect_ids(document, *found)) defined.insert(std::move(d));
    for (std::string& t : collect_use_targets(document, *found)) work.push_back(std::move(t));
    serialize_subtree(document, *found, svg, styles, extra, starts);
    ++pulled;
  }
  if (!extra.empty()) {
    // The last "</" is the svg's own end tag, since that is written last and a "<" in text or
    // attribute values is escaped.
    size_t end_tag = out.rfind("</");
    if (end_tag != std::string::npos) {
      out.insert(end_tag, "<defs>" + extra + "</defs>");
      // The pulled elements now stand after the svg's own and the defs tag.
      if (starts) {
        // 6 is the length of "<defs>". With the end tag at 200, an element at offset 0 of `extra`
        // moves to 206.
        for (size_t i = own; i < starts->size(); ++i) (*starts)[i].offset += end_tag + 6;
      }
    } else if (starts) {
      starts->resize(own);
    }
  }
  return out;
}

}  // namespace svgdom
