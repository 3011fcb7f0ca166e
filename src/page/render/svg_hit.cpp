// Hit testing inside inline svg elements for the page's hit tests.
#include "page/render/svg_hit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <unordered_map>

#include "page/render/svg_follow.h"
#include "page/render/svg_foreign.h"
#include "svg/hit.h"
#include "svg/render.h"
#include "svgdom/svgdom.h"
#include "text/svg_provider.h"

namespace render {

// One svg element's markup, the document parsed from it (at the size of
// its box when it has no viewBox, as painting draws it) and where each
// element's start tag stands in the markup; or, once edits kept the
// document in step with the page, what each drawn element came from.
struct InlineSvgHits {
  struct Entry {
    std::string markup;  // empty once the document was edited
    svgdom::ElementStarts starts;
    FollowedSvg drawing;
    uint64_t style_passes = 0;  // the state's when its text was last laid out
    uint64_t journal_at = 0;    // the place in the state's change journal it is in step with
    bool current = false;       // in step with the page at this layout
    std::pair<float, float> size{0, 0};
    svg::HitCache cache;
  };
  // What the entries are in step with: a paint-only restyle (visibility,
  // fill) moves the styles on without a new layout.
  uint64_t layout_generation = 0, styles_version = 0, journal_end = 0;
  // This layout's entries, and the last layout's, which an entry of this
  // one takes over and brings in step.
  std::unordered_map<dom::NodeId, Entry> entries, previous;
};

namespace {

layout::Rect content_box(const layout::LayoutBox& box) {
  const layout::Sides& b = box.border;
  const layout::Sides& p = box.padding;
  return {box.rect.x + b[3] + p[3], box.rect.y + b[0] + p[0], std::fmax(box.rect.w - b[1] - b[3] - p[1] - p[3], 0.0f),
          std::fmax(box.rect.h - b[0] - b[2] - p[0] - p[2], 0.0f)};
}

// The state's entries, begun afresh at a new layout or restyle.
InlineSvgHits& current(const RenderState& state) {
  const InlineSvgHits* now = state.svg_hits.get();
  if (!now || now->layout_generation != state.layout_generation || now->styles_version != state.styles_version ||
      now->journal_end != state.changes.end()) {
    auto fresh = std::make_shared<InlineSvgHits>();
    fresh->layout_generation = state.layout_generation;
    fresh->styles_version = state.styles_version;
    fresh->journal_end = state.changes.end();
    if (state.svg_hits) fresh->previous = std::move(state.svg_hits->entries);
    state.svg_hits = std::move(fresh);
  }
  return *state.svg_hits;
}

// Whether the entry's document serves a box of `size`: one with a viewBox
// serves every size.
bool fits(const InlineSvgHits::Entry& e, std::pair<float, float> size) {
  return e.drawing.document && (e.size == size || e.drawing.document->view_box());
}

// Marks by page node the nodes the change log named since the journal's
// place `at`, and those it names still; none when changes may have come
// that it does not name.
std::optional<std::vector<bool>> touched_since(const RenderState& state, const dom::Document& doc, uint64_t at) {
  const ChangeJournal& journal = state.changes;
  if (at < journal.base || at > journal.end() || doc.changes.overflow) return std::nullopt;
  std::vector<bool> marks(doc.nodes.size());
  auto mark = [&](dom::NodeId n) {
    if (n < marks.size()) marks[n] = true;
  };
  for (size_t i = at - journal.base; i < journal.nodes.size(); ++i) {
    if (journal.nodes[i] == ChangeJournal::kGap) return std::nullopt;
    mark(journal.nodes[i]);
  }
  for (const dom::ChangeLog::Entry& c : doc.changes.entries) mark(c.node);
  return marks;
}

// Brings the last layout's entry in step with the page by edits; false
// where only a parse of the whole can follow.
bool follow_entry(const RenderState& state, const dom::Document& doc, dom::NodeId svg, InlineSvgHits::Entry& e) {
  std::optional<std::vector<bool>> touched = touched_since(state, doc, e.journal_at);
  e.journal_at = state.changes.end();
  if (auto edits = follow_svg(e.drawing, doc, styles_of(state), svg, touched ? &*touched : nullptr)) {
    if (*edits) e.markup.clear();
    e.current = true;
    return true;
  }
  // The edits made before the walk gave up leave a drawing of neither
  // markup: it is parsed again.
  e.markup.clear();
  return false;
}

// The entry of `svg` for the current layout and a box of `size`: the last
// layout's brought in step by edits where it can be, else parsed again when
// the markup or the size changed; null when its markup does not parse.
InlineSvgHits::Entry* entry_for(const RenderState& state, const dom::Document& doc, dom::NodeId svg,
                                std::pair<float, float> size) {
  InlineSvgHits& hits = current(state);
  InlineSvgHits::Entry& e = hits.entries[svg];
  if (!e.current) {
    if (auto old = hits.previous.find(svg); old != hits.previous.end() && !e.drawing.document) {
      e = std::move(old->second);
      e.current = false;
      hits.previous.erase(old);
    }
  }
  if (e.style_passes != state.style_passes) {
    // Fonts may have come since: the text is laid out again.
    e.cache.text_layouts.clear();
    e.cache.text_revisions.clear();
    e.style_passes = state.style_passes;
  }
  if (e.current && fits(e, size)) return &e;
  if (!e.current && fits(e, size) && follow_entry(state, doc, svg, e)) return &e;
  e.journal_at = state.changes.end();
  svgdom::ElementStarts starts;
  std::string markup = svgdom::serialize_svg(doc, svg, styles_of(state), &starts);
  if (markup != e.markup || !fits(e, size)) {
    e.drawing = {};
    e.cache = {};
    if (auto parsed = svg::Document::parse(markup)) {
      // Without a viewBox the drawing's percentages refer to the box.
      if (!parsed->view_box() && parsed->intrinsic_size() != std::optional(size))
        parsed = svg::Document::parse(markup, size);
      if (parsed) e.drawing.document = std::make_shared<const svg::Document>(std::move(*parsed));
    }
    e.size = size;
  }
  e.current = true;
  if (e.drawing.document) record_svg_sources(e.drawing, doc, styles_of(state), svg, markup, starts);
  e.markup = std::move(markup);
  e.starts = std::move(starts);
  return e.drawing.document ? &e : nullptr;
}

}  // namespace

namespace {

// The content box of the svg element's box at the state's layout.
std::optional<layout::Rect> svg_content_area(const RenderState& state, dom::NodeId svg) {
  if (!state.box_tree) return std::nullopt;
  const layout::LayoutBox* box = nullptr;
  if (const layout::BoxIndex* index = box_index(state)) {
    box = index->box(svg);
  } else if (auto found = layout::find_box_for_node(*state.box_tree, svg, {})) {
    box = found->box;
  }
  if (!box) return std::nullopt;
  return content_box(*box);
}

}  // namespace

std::optional<std::pair<float, float>> svg_box_size(const RenderState& state, dom::NodeId svg) {
  std::optional<layout::Rect> area = svg_content_area(state, svg);
  if (!area) return std::nullopt;
  return std::pair{area->w, area->h};
}

namespace {

// Whether painting draws the document in a box of `size` as it is: one
// without a viewBox whose own size is not the box's is parsed again at it.
bool drawn_as_is(const svg::Document& document, std::pair<float, float> size) {
  return document.view_box() || document.intrinsic_size() == std::optional(size);
}

}  // namespace

std::shared_ptr<const svg::Document> followed_svg(const RenderState& state, const dom::Document& doc, dom::NodeId svg,
                                                  long painting_holds) {
  auto size = svg_box_size(state, svg);
  if (!size) return nullptr;
  InlineSvgHits& hits = current(state);
  auto at = hits.entries.find(svg);
  if (at == hits.entries.end()) {
    auto old = hits.previous.find(svg);
    if (old == hits.previous.end()) return nullptr;
    at = hits.entries.emplace(svg, std::move(old->second)).first;
    at->second.current = false;
    hits.previous.erase(old);
  }
  InlineSvgHits::Entry& e = at->second;
  // One for another size is left for hit tests to parse or follow.
  if (!e.drawing.made.empty() && !(fits(e, *size) && drawn_as_is(*e.drawing.document, *size))) return nullptr;
  if (!e.current && e.drawing.document.use_count() <= 1 + painting_holds) {
    // Nobody else holds the drawing: edits need no copy of it.
    std::atomic_thread_fence(std::memory_order_acquire);
    e.drawing.owned = true;
  }
  if (e.drawing.made.empty() || (!e.current && !follow_entry(state, doc, svg, e))) {
    // The drawing painting parses next takes its place.
    hits.entries.erase(at);
    return nullptr;
  }
  // Painting holds the document from now on: the next edit works on a copy.
  e.drawing.owned = false;
  return e.drawing.document;
}

void keep_painted_svg(const RenderState& state, const dom::Document& doc, dom::NodeId svg, const std::string& markup,
                      svgdom::ElementStarts starts, std::shared_ptr<const svg::Document> document) {
  auto size = svg_box_size(state, svg);
  if (!document || !size || !drawn_as_is(*document, *size)) return;
  InlineSvgHits& hits = current(state);
  if (hits.entries.contains(svg)) return;
  // A drawing the last layout's hit tests followed is brought in step at the next.
  if (auto old = hits.previous.find(svg); old != hits.previous.end() && !old->second.drawing.made.empty()) {
    InlineSvgHits::Entry& e = hits.entries[svg] = std::move(old->second);
    e.current = false;
    hits.previous.erase(old);
    return;
  }
  InlineSvgHits::Entry& e = hits.entries[svg];
  e.drawing = {std::move(document), false, {}, 0};
  e.size = *size;
  e.current = true;
  e.journal_at = state.changes.end();
  e.markup = markup;
  e.starts = std::move(starts);
  record_svg_sources(e.drawing, doc, styles_of(state), svg, markup, e.starts);
}

namespace {

// The page element the walk's element was drawn from.
std::optional<dom::NodeId> page_element(const InlineSvgHits::Entry& e, const dom::Document& doc, svg::NodeId node) {
  std::optional<dom::NodeId> found = !e.drawing.made.empty()
                                         ? svg_source(e.drawing, node)
                                         : started_at(e.starts, e.drawing.document->node(node).offset);
  if (!found || !doc.element(*found)) return std::nullopt;
  return found;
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

namespace {

// The HTML content of the drawing's foreignObject elements, hit at the
// point the walk hands over: what it met is kept by foreignObject.
class ForeignContentHit final : public svg::ForeignHit {
 public:
  ForeignContentHit(const RenderState& state, const dom::Document& doc, text::TextContext* text,
                    const InlineSvgHits::Entry& e)
      : state_(state), doc_(doc), text_(text), e_(e) {}

  bool hit(svg::NodeId id, svg::Point local) override {
    auto element = text_ ? page_element(e_, doc_, id) : std::nullopt;
    if (!element || !is_foreign_object(doc_, *element)) return false;
    std::shared_ptr<const layout::LayoutBox> content = foreign_content(state_, *text_, *element);
    if (!content) return false;
    layout::HitResult inner;
    layout::hit_test(*content, local.x, local.y, local.x, local.y, false, {}, inner);
    if (!inner.node) return false;
    met.emplace(id, std::move(inner));
    return true;
  }

  std::unordered_map<svg::NodeId, layout::HitResult> met;

 private:
  const RenderState& state_;
  const dom::Document& doc_;
  text::TextContext* text_;
  const InlineSvgHits::Entry& e_;
};

}  // namespace

std::vector<ElementRect> foreign_element_rects(const RenderState& state, text::TextContext& text,
                                               dom::NodeId element) {
  if (state.document->is_borrowed_mut()) return {};
  auto doc = state.document->borrow();
  std::optional<dom::NodeId> holder = foreign_object_around(*doc, element);
  if (!holder) return {};
  // The outermost svg element around it holds the drawing.
  std::optional<dom::NodeId> svg;
  for (auto at = doc->node(*holder).parent; at; at = doc->node(*at).parent) {
    if (doc->node(*at).data.is_element_named("svg") && !doc->is_html_svg(*at)) svg = *at;
  }
  std::optional<layout::Rect> area = svg ? svg_content_area(state, *svg) : std::nullopt;
  if (!area || !(area->w > 0) || !(area->h > 0)) return {};
  InlineSvgHits::Entry* e = entry_for(state, *doc, *svg, {area->w, area->h});
  const ElementRects* rects = e ? foreign_content_rects(state, text, *holder) : nullptr;
  if (!rects) return {};
  const svg::Document& drawing = *e->drawing.document;
  for (svg::NodeId id : drawing.foreign_objects()) {
    if (page_element(*e, *doc, id) != holder) continue;
    std::optional<svg::Transform> placed = svg::placed_transform(drawing, id);
    std::optional<svg::ViewBox> rect = svg::foreign_object_rect(drawing, id);
    if (!placed || !rect) return {};
    svg::Transform fit = drawing.fit_transform(area->w, area->h).value_or(svg::Transform::identity());
    svg::Transform map = svg::Transform::translate(area->x, area->y) * fit * *placed *
                         svg::Transform::translate(rect->x, rect->y);
    std::vector<ElementRect> out;
    for (const ElementRect& r : fragment_rects(*doc, *rects, element)) {
      svg::Box b = svg::transform_box(svg::Box{r.x, r.y, r.x + r.width, r.y + r.height}, map);
      out.push_back(ElementRect{b.min_x, b.min_y, b.max_x - b.min_x, b.max_y - b.min_y});
    }
    return out;
  }
  return {};
}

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
  ForeignContentHit foreign(state_, *doc, text_, *e);
  svg::Transform fit = e->drawing.document->fit_transform(area.w, area.h).value_or(svg::Transform::identity());
  std::vector<svg::NodeId> hits = svg::hit_test(*e->drawing.document, fit, {x - area.x, y - area.y},
                                                provider ? &*provider : nullptr, all_, &e->cache, &foreign);
  // Each element met, topmost first, with what its foreignObject content
  // met there (outermost first), if it is one.
  std::vector<std::pair<dom::NodeId, const layout::HitResult*>> found;
  for (svg::NodeId h : hits) {
    auto element = page_element(*e, *doc, h);
    if (!element || *element == svg) continue;
    if (std::find_if(found.begin(), found.end(), [&](const auto& f) { return f.first == *element; }) != found.end())
      continue;
    auto inner = foreign.met.find(h);
    found.emplace_back(*element, inner == foreign.met.end() ? nullptr : &inner->second);
  }
  if (found.empty()) return;
  // The path lists what was met in paint order, the topmost last.
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    if (it->second) {
      result.path.insert(result.path.end(), it->second->path.begin(), it->second->path.end());
    } else {
      result.path.push_back(it->first);
    }
  }
  const auto& [top, inner] = found.front();
  result.node = inner ? *inner->node : top;
  result.link = inner && inner->link ? inner->link : svg_link(*doc, top, svg);
  if (inner) {
    result.cursor = inner->cursor;
    result.over_text = inner->over_text;
  } else if (state_.styles && top < state_.styles->styles.size() && state_.styles->styles[top]) {
    result.cursor = state_.styles->styles[top]->cursor;
  }
}

}  // namespace render
