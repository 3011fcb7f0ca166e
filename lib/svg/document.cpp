/*
 * Builds a Document from SVG text and answers questions about its size, ids and contents. Parsing
 * reads the markup into a flat table, picks the root svg element, collects ids and style rules,
 * then has build_nodes fill a second table of the same length, so one NodeId indexes both. Size
 * queries read the root's attributes and viewBox, while other queries walk the node table.
 * Sniffing is separate: it inspects just the start of some bytes and builds nothing.
 */
#include "svg/document.h"

#include <algorithm>
#include <atomic>

#include "base/fatal.h"
#include "base/utf.h"
#include "net/ascii.h"
#include "svg/css.h"

namespace svg {

namespace {

// Atomic, so documents parsed on different threads still get different serials.
std::atomic<uint64_t> next_serial{1};

// Skips to just after `end`; npos when it never comes.
size_t skip_past(std::string_view s, size_t pos, std::string_view end) {
  size_t at = s.find(end, pos);
  return at == std::string_view::npos ? at : at + end.size();
}

// The next position after a "<!" construct that is not an HTML doctype, or
// npos when the answer is no.
size_t skip_declaration(std::string_view s, size_t pos) {
  // An HTML doctype settles the answer as no, whatever follows. The length test comes first
  // because the prefix has 14 characters.
  if (s.size() - pos >= 14 && net::lower_ascii(s.substr(pos, 14)) == "<!doctype html")
    return std::string_view::npos;
  size_t bracket = s.find('[', pos), close = s.find('>', pos);
  // With an internal subset, the first ">" may belong to a declaration inside the brackets, so the
  // end is "]>" instead.
  if (bracket != std::string_view::npos && (close == std::string_view::npos || bracket < close))
    return skip_past(s, pos, "]>");
  return close == std::string_view::npos ? close : close + 1;
}

// A root size attribute that is absolute and positive.
std::optional<float> absolute_size(const Attributes& attrs, std::string_view name) {
  const std::string* v = find_attribute(attrs, name);
  if (!v) return std::nullopt;
  std::string_view t = trim(*v);
  if (t.ends_with('%')) return std::nullopt;
  auto len = parse_length(t, 0);
  // Written as a negation so that NaN is refused as well as zero and negative lengths.
  if (!len || !(*len > 0)) return std::nullopt;
  return len;
}

std::optional<ViewBox> view_box_of(const Attributes& attrs) {
  const std::string* v = find_attribute(attrs, "viewBox");
  return v ? parse_view_box(*v) : std::nullopt;
}

void override_size(Attributes& attrs, std::pair<float, float> size) {
  // Old entries go first, so a lookup finds the new size and not an earlier duplicate.
  std::erase_if(attrs, [](const auto& a) { return a.first == "width" || a.first == "height"; });
  attrs.emplace_back("width", format_number(size.first));
  attrs.emplace_back("height", format_number(size.second));
}

// Percentage bases of the document: the viewBox size, else the root's
// absolute width and height, else 300 × 150.
std::pair<float, float> percentage_bases(const Attributes& root) {
  if (auto vb = view_box_of(root)) return {vb->width, vb->height};
  auto base = [&](std::string_view name, float fallback) {
    const std::string* v = find_attribute(root, name);
    // Each side falls back on its own: width="50%" with height="80" gives 300 and 80.
    if (!v || trim(*v).ends_with('%')) return fallback;
    return parse_length(trim(*v), 0).value_or(fallback);
  };
  return {base("width", 300), base("height", 150)};
}

}  // namespace

// Names compare case-sensitively. "a" is treated as a plain group, "#text" is the name of
// character data, and a name not in the table becomes Other.
NodeKind kind_of(std::string_view name) {
  static constexpr std::pair<std::string_view, NodeKind> kKinds[] = {
      {"svg", NodeKind::Svg},
      {"g", NodeKind::Group},
      {"a", NodeKind::Group},
      {"switch", NodeKind::Switch},
      {"use", NodeKind::Use},
      {"path", NodeKind::Shape},
      {"rect", NodeKind::Shape},
      {"line", NodeKind::Shape},
      {"circle", NodeKind::Shape},
      {"ellipse", NodeKind::Shape},
      {"polygon", NodeKind::Shape},
      {"polyline", NodeKind::Shape},
      {"defs", NodeKind::Defs},
      {"symbol", NodeKind::Symbol},
      {"linearGradient", NodeKind::LinearGradient},
      {"radialGradient", NodeKind::RadialGradient},
      {"stop", NodeKind::Stop},
      {"clipPath", NodeKind::ClipPath},
      {"mask", NodeKind::Mask},
      {"text", NodeKind::Text},
      {"tspan", NodeKind::Tspan},
      {"textPath", NodeKind::TextPath},
      {"#text", NodeKind::CharData},
      {"image", NodeKind::Image},
      {"foreignObject", NodeKind::ForeignObject},
  };
  for (auto [n, k] : kKinds)
    if (n == name) return k;
  return NodeKind::Other;
}

bool sniff(std::string_view bytes) {
  // Looks at no more than the first 8192 bytes. The cut may split a character, so the piece is
  // sanitized before it is searched.
  std::string text = base::sanitize_utf8(bytes.substr(0, 8192));
  std::string_view s = text;
  size_t pos = 0;
  while (s.substr(pos).starts_with("\xEF\xBB\xBF")) pos += 3;
  pos = base::skip_unicode_white_space(s, pos);
  while (pos != std::string_view::npos && s.size() - pos >= 2) {
    std::string_view rest = s.substr(pos);
    if (rest.starts_with("<?")) {
      pos = skip_past(s, pos, "?>");
    } else if (rest.starts_with("<!--")) {
      pos = skip_past(s, pos, "-->");
    } else if (rest.starts_with("<!")) {
      pos = skip_declaration(s, pos);
    } else {
      // The longer prefix is tried first, since "<svg" also begins "<svg:svg" and the colon after
      // it would then be refused.
      size_t name = rest.starts_with("<svg:svg") ? 8 : rest.starts_with("<svg") ? 4 : 0;
      if (name == 0 || rest.size() <= name) return false;
      char c = rest[name];
      // The name must end here, so "<svgfoo" is not taken for an svg element.
      return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '/' || c == '>';
    }
    if (pos == std::string_view::npos) return false;
    pos = base::skip_unicode_white_space(s, pos);
  }
  return false;
}

base::Result<Document> Document::parse(std::string_view text,
                                       std::optional<std::pair<float, float>> size,
                                       std::shared_ptr<const std::string> source) {
  Markup markup = read_markup(text);
  std::vector<XmlNode>& xml = markup.nodes;
  // Node 0 is the holder of the top-level nodes, so a table of one has no content.
  if (xml.size() < 2) return base::fail("no XML elements");
  Document doc;
  bool found = false;
  for (NodeId child : xml[0].children) {
    if (xml[child].name == "svg") {
      doc.root_ = child, found = true;
      break;
    }
  }
  if (!found) return base::fail("not an SVG document");
  Attributes& root_attrs = xml[doc.root_].attributes;
  // Has to precede the viewBox, percentage and build steps, which read these same attributes.
  if (size) override_size(root_attrs, *size);
  // The source text is kept just for documents without a viewBox. A shared string from the caller
  // is reused; otherwise the text is copied.
  if (!view_box_of(root_attrs))
    doc.source_ = source ? std::move(source) : std::make_shared<const std::string>(text);
  for (NodeId id = 1; id < xml.size(); ++id) {
    if (xml[id].name == "#text") continue;
    // emplace leaves an existing entry alone, so the first element with a duplicated id wins.
    if (const std::string* v = find_attribute(xml[id].attributes, "id")) doc.ids_.emplace(*v, id);
  }
  std::vector<Rule> rules = collect_rules(xml);
  // A selector of several compounds looks at ancestors, so a change to one element can alter which
  // rules match below it.
  doc.rules_reach_below_ = std::any_of(rules.begin(), rules.end(), [](const Rule& r) { return r.selector.size() > 1; });
  auto [w, h] = percentage_bases(root_attrs);
  auto root_text = std::make_shared<TextStyle>();
  root_text->family = std::make_shared<const std::string>("serif");
  Node blank;
  blank.viewport_w = w, blank.viewport_h = h, blank.text_style = root_text;
  // Every node starts with the root's viewport size and shares one default text style.
  doc.nodes_.assign(xml.size(), blank);
  // Uses the rules by reference, so it must run before they are moved into the document on the
  // next line.
  doc.editable_ = build_nodes(xml, rules, doc.ids_, doc.nodes_, doc.root_, w, h, root_text);
  doc.rules_ = std::make_shared<const std::vector<Rule>>(std::move(rules));
  for (NodeId id = 0; id < xml.size(); ++id) doc.nodes_[id].offset = xml[id].offset;
  doc.serial_ = next_serial.fetch_add(1);
  return doc;
}

const Node& Document::node(NodeId id) const {
  // An id out of range is a caller's mistake, such as an id from another document, and ends in a
  // fatal error instead of a bad read.
  if (id >= nodes_.size()) base::fatal("svg node id outside the document");
  return nodes_[id];
}

std::optional<NodeId> Document::lookup(std::string_view id) const {
  auto it = ids_.find(std::string(id));
  if (it == ids_.end()) return std::nullopt;
  return it->second;
}

const std::string* Document::attribute(NodeId id, std::string_view name) const {
  return find_attribute(node(id).attributes, name);
}

std::optional<ViewBox> Document::view_box() const { return view_box_of(node(root_).attributes); }

std::optional<std::pair<float, float>> Document::intrinsic_size() const {
  const Attributes& attrs = node(root_).attributes;
  auto w = absolute_size(attrs, "width"), h = absolute_size(attrs, "height");
  if (w && h) return std::make_pair(*w, *h);
  auto vb = view_box();
  if (!vb) return std::nullopt;
  // A missing side follows from the viewBox ratio. With a viewBox of 200 by 100 the ratio is 2:
  // width 50 gives 50 by 25, and height 50 gives 100 by 50.
  float r = vb->width / vb->height;
  if (w) return std::make_pair(*w, *w / r);
  if (h) return std::make_pair(r * *h, *h);
  return std::make_pair(vb->width, vb->height);
}

ExplicitSize Document::explicit_size() const {
  const Attributes& attrs = node(root_).attributes;
  return {absolute_size(attrs, "width"), absolute_size(attrs, "height")};
}

std::vector<std::string> Document::image_hrefs() const {
  std::vector<std::string> out;
  for (const Node& n : nodes_) {
    if (n.kind != NodeKind::Image) continue;
    const std::string* href = find_attribute(n.attributes, "href");
    // Each address is listed once, at its first place in the node table.
    if (href && std::find(out.begin(), out.end(), *href) == out.end()) out.push_back(*href);
  }
  return out;
}

// Walks from the root with an explicit stack, so deep nesting does not use up the call stack.
// Foreign objects inside other foreign objects are listed too.
std::vector<NodeId> Document::foreign_objects() const {
  std::vector<NodeId> out;
  for (std::vector<NodeId> stack{root_}; !stack.empty();) {
    NodeId id = stack.back();
    stack.pop_back();
    const Node& n = nodes_[id];
    if (n.kind == NodeKind::ForeignObject) out.push_back(id);
    // Pushed in reverse, so the first child is popped first and the result is in document order.
    stack.insert(stack.end(), n.children.rbegin(), n.children.rend());
  }
  return out;
}

bool Document::holds_foreign_object() const {
  // Scans the whole node table, not just what lies under the root.
  return std::ranges::any_of(nodes_, [](const Node& n) { return n.name == "foreignObject"; });
}

// Ignores the width and height attributes; without a viewBox there is no ratio.
std::optional<float> Document::intrinsic_ratio() const {
  auto vb = view_box();
  if (!vb) return std::nullopt;
  return vb->width / vb->height;
}

}  // namespace svg
