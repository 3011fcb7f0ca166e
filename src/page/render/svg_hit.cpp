// Hit testing inside inline svg elements for the page's hit tests.
#include "page/render/svg_hit.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "svg/hit.h"
#include "svgdom/svgdom.h"
#include "text/svg_provider.h"

namespace render {

// One svg element's markup, the document parsed from it (at the size of
// its box when it has no viewBox, as painting draws it) and where each
// element's start tag stands in the markup.
struct InlineSvgHits {
  struct Entry {
    std::string markup;
    svgdom::ElementStarts starts;
    std::shared_ptr<const svg::Document> document;
    std::pair<float, float> size{0, 0};
    svg::HitCache cache;
  };
  uint64_t layout_generation = 0;
  // This layout's entries, and the last layout's, whose documents an entry
  // whose markup comes out the same takes over.
  std::unordered_map<dom::NodeId, Entry> entries, previous;
};

namespace {

layout::Rect content_box(const layout::LayoutBox& box) {
  const layout::Sides& b = box.border;
  const layout::Sides& p = box.padding;
  return {box.rect.x + b[3] + p[3], box.rect.y + b[0] + p[0], std::fmax(box.rect.w - b[1] - b[3] - p[1] - p[3], 0.0f),
          std::fmax(box.rect.h - b[0] - b[2] - p[0] - p[2], 0.0f)};
}

// The entry of `svg` for the current layout and a box of `size`, made
// again when the layout or the size changed; null when its markup does not
// parse.
// The state's entries, begun afresh at a new layout.
InlineSvgHits& current(const RenderState& state) {
  if (!state.svg_hits || state.svg_hits->layout_generation != state.layout_generation) {
    auto fresh = std::make_shared<InlineSvgHits>();
    fresh->layout_generation = state.layout_generation;
    if (state.svg_hits) fresh->previous = std::move(state.svg_hits->entries);
    state.svg_hits = std::move(fresh);
  }
  return *state.svg_hits;
}

// Whether the entry's document serves a box of `size`: one with a viewBox
// serves every size.
bool fits(const InlineSvgHits::Entry& e, std::pair<float, float> size) {
  return e.document && (e.size == size || e.document->view_box());
}

InlineSvgHits::Entry* entry_for(const RenderState& state, const dom::Document& doc, dom::NodeId svg,
                                std::pair<float, float> size) {
  InlineSvgHits& hits = current(state);
  auto [at, made] = hits.entries.try_emplace(svg);
  InlineSvgHits::Entry& e = at->second;
  if (made) {
    if (auto old = hits.previous.find(svg); old != hits.previous.end()) {
      e = std::move(old->second);
      e.starts.clear();
      // Fonts may have come since: the text is laid out again.
      e.cache.text_layouts.clear();
    }
  } else if (fits(e, size)) {
    return &e;
  }
  std::vector<css::SharedStyle> no_styles;
  svgdom::Styles styles = state.styles ? svgdom::Styles(state.styles->styles) : svgdom::Styles(no_styles);
  svgdom::ElementStarts starts;
  std::string markup = svgdom::serialize_svg(doc, svg, styles, &starts);
  if (markup != e.markup || !fits(e, size)) {
    e.document = nullptr;
    e.cache = {};
    if (auto parsed = svg::Document::parse(markup)) {
      // Without a viewBox the drawing's percentages refer to the box.
      if (!parsed->view_box() && parsed->intrinsic_size() != std::optional(size))
        parsed = svg::Document::parse(markup, size);
      if (parsed) e.document = std::make_shared<const svg::Document>(std::move(*parsed));
    }
    e.markup = std::move(markup);
    e.size = size;
  }
  e.starts = std::move(starts);
  return e.document ? &e : nullptr;
}

}  // namespace

void keep_painted_svg(const RenderState& state, dom::NodeId svg, const std::string& markup,
                      svgdom::ElementStarts starts, std::shared_ptr<const svg::Document> document) {
  if (!document || !document->view_box()) return;
  InlineSvgHits::Entry& e = current(state).entries[svg];
  if (e.document != document) {
    e.cache = {};
    e.document = std::move(document);
    e.markup = markup;
  }
  e.starts = std::move(starts);
}

namespace {

// The page element whose start tag the walk's element was parsed from.
std::optional<dom::NodeId> page_element(const InlineSvgHits::Entry& e, const dom::Document& doc, svg::NodeId node) {
  size_t offset = e.document->node(node).offset;
  auto it = std::lower_bound(e.starts.begin(), e.starts.end(), offset,
                             [](const svgdom::ElementStart& s, size_t at) { return s.offset < at; });
  if (it == e.starts.end() || it->offset != offset || !doc.element(it->node)) return std::nullopt;
  return it->node;
}

// The nearest a element with an href around `node`, up to the svg element
// (one with only xlink:href is not followed, so it is not shown as a link).
std::optional<dom::NodeId> svg_link(const dom::Document& doc, dom::NodeId node, dom::NodeId svg) {
  for (std::optional<dom::NodeId> at = node; at && *at != svg; at = doc.node(*at).parent) {
    const dom::ElementData* e = doc.element(*at);
    if (e && e->name == "a" && e->get_attribute("href")) return at;
  }
  return std::nullopt;
}

}  // namespace

void SvgContentHit::descend(const layout::LayoutBox& box, float x, float y, layout::HitResult& result) {
  dom::NodeId svg = *box.node;
  auto doc = state_.document->borrow();
  if (!doc->node(svg).data.is_element_named("svg") || doc->is_html_svg(svg)) return;
  layout::Rect area = content_box(box);
  if (!(area.w > 0) || !(area.h > 0) || !(x >= area.x && x < area.x + area.w && y >= area.y && y < area.y + area.h))
    return;
  InlineSvgHits::Entry* e = entry_for(state_, *doc, svg, {area.w, area.h});
  if (!e) return;
  std::optional<text::SvgTextProvider> provider;
  if (text_) provider.emplace(*text_);
  svg::Transform fit = e->document->fit_transform(area.w, area.h).value_or(svg::Transform::identity());
  std::vector<svg::NodeId> hits =
      svg::hit_test(*e->document, fit, {x - area.x, y - area.y}, provider ? &*provider : nullptr, all_, &e->cache);
  std::vector<dom::NodeId> found;
  for (svg::NodeId h : hits) {
    auto element = page_element(*e, *doc, h);
    if (element && *element != svg && std::find(found.begin(), found.end(), *element) == found.end())
      found.push_back(*element);
  }
  if (found.empty()) return;
  // The path lists what was met in paint order, the topmost last.
  for (auto it = found.rbegin(); it != found.rend(); ++it) result.path.push_back(*it);
  result.node = found.front();
  if (auto link = svg_link(*doc, found.front(), svg)) result.link = link;
  if (state_.styles && found.front() < state_.styles->styles.size() && state_.styles->styles[found.front()])
    result.cursor = state_.styles->styles[found.front()]->cursor;
}

}  // namespace render
