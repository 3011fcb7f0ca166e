// Hit testing inside inline svg elements for the page's hit tests.
#include "page/render/svg_hit.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <unordered_map>

#include "svg/hit.h"
#include "svgdom/svgdom.h"
#include "text/svg_provider.h"

namespace render {

namespace {

using Styles = svgdom::Styles;

// A page node as a drawing was made from it, by which a later layout tells
// whether it changed without serialising it again: its attributes (or its
// text) and the computed styles of it and its parent, which its generated
// style declarations come from.
struct Seen {
  dom::NodeId node = 0;
  std::vector<dom::Attribute> attrs;
  std::string text;
  css::SharedStyle style, parent_style;
};

// What a drawn element was made from: its page element, its start tag in
// the markup and, for a text element (edited whole), the page nodes below
// it in tree order.
struct Made {
  Seen seen;
  std::string start_tag;
  std::vector<Seen> below;
};

}  // namespace

// One svg element's markup, the document parsed from it (at the size of
// its box when it has no viewBox, as painting draws it) and where each
// element's start tag stands in the markup; or, once edits kept the
// document in step with the page, what each drawn element came from.
struct InlineSvgHits {
  struct Entry {
    std::string markup;  // empty once the document was edited
    svgdom::ElementStarts starts;
    std::shared_ptr<const svg::Document> document;
    uint64_t style_passes = 0;  // the state's when its text was last laid out
    uint64_t journal_at = 0;    // the place in the state's change journal it is in step with
    bool owned = false;    // the document is this entry's alone, to edit
    bool current = false;  // in step with the page at this layout
    std::pair<float, float> size{0, 0};
    svg::HitCache cache;
    // By drawn node; empty when the drawing cannot follow the page by edits
    // (it does not hold the page's elements one for one, it has style
    // sheets, or a use element names an element it lacks).
    std::vector<std::optional<Made>> made;
    // The defs holding the elements pulled in from elsewhere in the page for
    // its use elements (0: none).
    svg::NodeId pulled = 0;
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
  return e.document && (e.size == size || e.document->view_box());
}

css::SharedStyle style_at(Styles styles, dom::NodeId node) { return node < styles.size() ? styles[node] : nullptr; }
const css::ComputedStyle* raw_style(Styles styles, dom::NodeId node) {
  return node < styles.size() ? styles[node].get() : nullptr;
}

Seen seen_of(const dom::Document& doc, Styles styles, dom::NodeId node) {
  Seen s{node, {}, {}, style_at(styles, node), nullptr};
  const dom::Node& n = doc.node(node);
  if (const dom::ElementData* e = n.data.element()) s.attrs = e->attrs;
  if (const dom::TextData* t = n.data.text()) s.text = t->text;
  if (n.parent) s.parent_style = style_at(styles, *n.parent);
  return s;
}

bool unchanged(const Seen& s, const dom::Document& doc, Styles styles) {
  const dom::Node& n = doc.node(s.node);
  if (raw_style(styles, s.node) != s.style.get() ||
      (n.parent ? raw_style(styles, *n.parent) : nullptr) != s.parent_style.get())
    return false;
  if (const dom::TextData* t = n.data.text()) return t->text == s.text;
  const dom::ElementData* e = n.data.element();
  if (!e) return true;
  return std::equal(e->attrs.begin(), e->attrs.end(), s.attrs.begin(), s.attrs.end(),
                    [](const dom::Attribute& a, const dom::Attribute& b) { return a.name == b.name && a.value == b.value; });
}

// The page's element children of `node`, which the drawing holds in order.
std::vector<dom::NodeId> element_children(const dom::Document& doc, dom::NodeId node) {
  std::vector<dom::NodeId> out;
  for (auto c = doc.node(node).first_child; c; c = doc.node(*c).next_sibling)
    if (doc.element(*c)) out.push_back(*c);
  return out;
}

// The page's elements and text nodes below `top` in tree order, as the
// markup holds them.
template <class F>
void each_below(const dom::Document& doc, dom::NodeId top, F&& visit) {
  for (auto at = doc.next_in_tree_order(top, top); at; at = doc.next_in_tree_order(*at, top)) {
    const dom::Node& n = doc.node(*at);
    if (n.data.element() || n.data.text()) visit(*at);
  }
}

bool below_unchanged(const Made& m, const dom::Document& doc, Styles styles) {
  size_t i = 0;
  bool same = true;
  each_below(doc, m.seen.node, [&](dom::NodeId n) {
    same = same && i < m.below.size() && m.below[i].node == n && unchanged(m.below[i], doc, styles);
    ++i;
  });
  return same && i == m.below.size();
}

// The start tag at `offset` of serialised markup, whose attribute values
// hold no '>'.
std::string tag_at(const std::string& markup, size_t offset) {
  size_t end = markup.find('>', offset);
  return markup.substr(offset, end == std::string::npos ? std::string::npos : end + 1 - offset);
}

// The page element whose start tag stands at `offset` of the markup.
std::optional<dom::NodeId> started_at(const svgdom::ElementStarts& starts, size_t offset) {
  auto it = std::lower_bound(starts.begin(), starts.end(), offset,
                             [](const svgdom::ElementStart& s, size_t at) { return s.offset < at; });
  if (it == starts.end() || it->offset != offset) return std::nullopt;
  return it->node;
}

// Keeps an entry's drawing in step with the page: from the records of what
// each drawn element came from, finds the elements whose start tags, child
// lists or (inside text) contents changed and edits only them. Answers
// false where only a parse of the whole drawing can follow (the entry's
// document is then left to be parsed again).
class Follow {
 public:
  // `touched` marks by page node the nodes the change log named since the
  // entry was last in step; without it every node is looked at.
  Follow(InlineSvgHits::Entry& e, const dom::Document& page, Styles styles, dom::NodeId svg,
         const std::vector<bool>* touched = nullptr)
      : e_(e), page_(page), styles_(styles), svg_(svg), touched_(touched) {}

  // Records what each element of the freshly parsed drawing came from, by
  // the starts of its markup; false when the drawing does not hold the
  // page's elements one for one.
  bool record(const std::string& markup, const svgdom::ElementStarts& starts) {
    const svg::Document& doc = *e_.document;
    e_.made.assign(doc.size(), std::nullopt);
    e_.pulled = 0;
    if (!doc.editable()) return false;
    const svg::Node& root = doc.node(doc.root());
    auto kids = element_children(page_, svg_);
    if (root.children.size() == kids.size() + 1) {
      svg::NodeId last = root.children.back();
      if (doc.node(last).name != "defs" || started_at(starts, doc.node(last).offset)) return false;
      e_.pulled = last;
    }
    if (!match(doc.root(), svg_, markup, starts)) return false;
    if (!e_.pulled) return true;
    for (svg::NodeId p : doc.node(e_.pulled).children) {
      auto page = started_at(starts, doc.node(p).offset);
      if (!page || !match(p, *page, markup, starts)) return false;
    }
    return true;
  }

  bool run() {
    const svg::Document& doc = *e_.document;
    if (e_.made.empty() || doc.dropped() > doc.size() / 2) return false;
    const Made* root = made(doc.root());
    if (!root || root->seen.node != svg_) return false;
    if (may_differ(root->seen) && !unchanged(root->seen, page_, styles_)) {
      std::string tag;
      svgdom::append_start_tag(page_, svg_, svg_, styles_, tag);
      if (tag != root->start_tag) return false;
      e_.made[doc.root()]->seen = seen_of(page_, styles_, svg_);
    }
    if (!children(doc.root(), svg_)) return false;
    if (!e_.pulled) return true;
    // Elements pulled in from elsewhere change only with a parse of the whole.
    strict_ = true;
    for (svg::NodeId p : std::vector<svg::NodeId>(doc.node(e_.pulled).children)) {
      const Made* m = made(p);
      if (!m) return false;
      auto id = page_.element(m->seen.node) ? page_.element(m->seen.node)->get_attribute("id") : std::nullopt;
      if (!id || page_.get_element_by_id(*id) != m->seen.node || !element(p, m->seen.node)) return false;
    }
    return true;
  }

  size_t edits() const { return edits_; }

 private:
  Made* made(svg::NodeId n) { return n < e_.made.size() && e_.made[n] ? &*e_.made[n] : nullptr; }

  svg::Document& editable() {
    if (!e_.owned) {
      e_.document = std::make_shared<svg::Document>(*e_.document);
      e_.owned = true;
    }
    ++edits_;
    e_.markup.clear();
    return const_cast<svg::Document&>(*e_.document);
  }

  // Whether a use element at `node` names an element the drawing holds:
  // one it lacks would be pulled in from the page, or come later.
  bool use_resolves(dom::NodeId node) const {
    auto target = svgdom::use_target(page_, node);
    return !target || e_.document->lookup(*target);
  }

  // Fills the records of the drawn subtree at `s` from the page's at `d`.
  bool match(svg::NodeId s, dom::NodeId d, const std::string& markup, const svgdom::ElementStarts& starts) {
    const svg::Document& doc = *e_.document;
    const svg::Node& n = doc.node(s);
    if (started_at(starts, n.offset) != d || (n.kind == svg::NodeKind::Use && !use_resolves(d))) return false;
    Made m{seen_of(page_, styles_, d), tag_at(markup, n.offset), {}};
    if (n.kind == svg::NodeKind::Text) {
      bool plain = true;
      each_below(page_, d, [&](dom::NodeId b) {
        m.below.push_back(seen_of(page_, styles_, b));
        plain = plain && !svgdom::use_target(page_, b);
      });
      e_.made[s] = std::move(m);
      // The elements inside answer hits on their characters.
      for (std::vector<svg::NodeId> work(n.children.begin(), n.children.end()); !work.empty();) {
        const svg::Node& inner = doc.node(work.back());
        svg::NodeId at = work.back();
        work.pop_back();
        if (inner.kind == svg::NodeKind::CharData) continue;
        auto page = started_at(starts, inner.offset);
        if (!page) return false;
        e_.made[at] = Made{seen_of(page_, styles_, *page), {}, {}};
        work.insert(work.end(), inner.children.begin(), inner.children.end());
      }
      return plain;
    }
    e_.made[s] = std::move(m);
    auto kids = element_children(page_, d);
    std::span<const svg::NodeId> drawn(n.children);
    if (s == doc.root() && e_.pulled) drawn = drawn.first(drawn.size() - 1);
    if (drawn.size() != kids.size()) return false;
    for (size_t i = 0; i < kids.size(); ++i)
      if (!match(drawn[i], kids[i], markup, starts)) return false;
    return true;
  }

  // The drawn children of `s`, less the defs of pulled elements.
  std::vector<svg::NodeId> drawn_children(svg::NodeId s) const {
    std::vector<svg::NodeId> out = e_.document->node(s).children;
    if (s == e_.document->root() && e_.pulled) out.pop_back();
    return out;
  }

  bool element(svg::NodeId s, dom::NodeId d) {
    Made* m = made(s);
    if (!m) return false;
    if (may_differ(m->seen) && !unchanged(m->seen, page_, styles_)) {
      std::string tag;
      svgdom::append_start_tag(page_, d, svg_, styles_, tag);
      if (tag != m->start_tag) {
        if (strict_) return false;
        if (e_.document->node(s).kind == svg::NodeKind::Use && (e_.pulled || !use_resolves(d))) return false;
        if (!editable().set_start_tag(s, tag)) return false;
        m->start_tag = std::move(tag);
      }
      m->seen = seen_of(page_, styles_, d);
    }
    return children(s, d);
  }

  bool visit(svg::NodeId parent, size_t index, svg::NodeId s, dom::NodeId d) {
    if (e_.document->node(s).kind != svg::NodeKind::Text) return element(s, d);
    const Made* m = made(s);
    if (!m) return false;
    bool looked = !may_differ(m->seen) && std::none_of(m->below.begin(), m->below.end(), [&](const Seen& b) {
      return may_differ(b);
    });
    if (looked || (unchanged(m->seen, page_, styles_) && below_unchanged(*m, page_, styles_))) return true;
    if (strict_) return false;
    // Text is laid out across its whole element: it is made again whole.
    std::string markup;
    svgdom::ElementStarts starts;
    svgdom::serialize_subtree(page_, d, svg_, styles_, markup, &starts);
    auto top = editable().replace_child(parent, index, markup);
    return top && added(*top, d, markup, starts);
  }

  bool children(svg::NodeId s, dom::NodeId d) {
    // A child list the log did not name is as it was.
    if (touched(d) && !same_children(s, d)) {
      if (strict_ || !rearrange(s, element_children(page_, d))) return false;
      if (!same_children(s, d)) return false;
    }
    // Visits edit inside the child they visit (or put a new one in its place).
    const size_t count = drawn_count(s);
    for (size_t i = 0; i < count; ++i) {
      svg::NodeId c = e_.document->node(s).children[i];
      if (!visit(s, i, c, made(c)->seen.node)) return false;
    }
    return true;
  }

  size_t drawn_count(svg::NodeId s) const {
    return e_.document->node(s).children.size() - (s == e_.document->root() && e_.pulled ? 1 : 0);
  }

  // Whether the drawn children of `s` came from the page's element children
  // of `d`, in order.
  bool same_children(svg::NodeId s, dom::NodeId d) {
    const std::vector<svg::NodeId>& drawn = e_.document->node(s).children;
    const size_t count = drawn_count(s);
    size_t i = 0;
    for (auto c = page_.node(d).first_child; c; c = page_.node(*c).next_sibling) {
      if (!page_.element(*c)) continue;
      const Made* m = i < count ? made(drawn[i]) : nullptr;
      if (!m || m->seen.node != *c) return false;
      ++i;
    }
    return i == count;
  }

  // Brings the drawn children of `s` in line with the page's: those kept in
  // their order stay, the others go, and the page's others come in.
  bool rearrange(svg::NodeId s, const std::vector<dom::NodeId>& kids) {
    const std::vector<svg::NodeId> drawn = drawn_children(s);
    std::unordered_map<dom::NodeId, size_t> was;
    for (size_t j = 0; j < drawn.size(); ++j)
      if (const Made* m = made(drawn[j])) was.emplace(m->seen.node, j);
    std::vector<bool> keep(drawn.size()), stays(kids.size());
    std::optional<size_t> last;
    for (size_t i = 0; i < kids.size(); ++i) {
      auto at = was.find(kids[i]);
      if (at == was.end() || (last && at->second < *last)) continue;
      keep[at->second] = stays[i] = true;
      last = at->second;
    }
    for (size_t j = drawn.size(); j-- > 0;) {
      if (keep[j]) continue;
      if (e_.pulled && holds_use(drawn[j])) return false;
      if (!editable().remove_child(s, j)) return false;
    }
    for (size_t i = 0; i < kids.size(); ++i) {
      if (stays[i]) continue;
      std::string markup;
      svgdom::ElementStarts starts;
      svgdom::serialize_subtree(page_, kids[i], svg_, styles_, markup, &starts);
      auto top = editable().insert_markup(s, i, markup);
      if (!top || !added(*top, kids[i], markup, starts)) return false;
    }
    return true;
  }

  bool holds_use(svg::NodeId top) const {
    const svg::Document& doc = *e_.document;
    for (std::vector<svg::NodeId> work{top}; !work.empty();) {
      const svg::Node& n = doc.node(work.back());
      work.pop_back();
      if (n.kind == svg::NodeKind::Use) return true;
      work.insert(work.end(), n.children.begin(), n.children.end());
    }
    return false;
  }

  // Records what the elements of a subtree an edit made came from.
  bool added(svg::NodeId top, dom::NodeId d, const std::string& markup, const svgdom::ElementStarts& starts) {
    e_.made.resize(e_.document->size());
    return match(top, d, markup, starts);
  }

  // Whether the log named the node, or may have: without marks, every node.
  bool touched(dom::NodeId n) const { return !touched_ || n >= touched_->size() || (*touched_)[n]; }

  // Whether the node may differ from what was seen: the log named it or
  // the styles of it or its parent are other objects.
  bool may_differ(const Seen& s) const {
    if (touched(s.node)) return true;
    auto parent = page_.node(s.node).parent;
    return raw_style(styles_, s.node) != s.style.get() ||
           (parent ? raw_style(styles_, *parent) : nullptr) != s.parent_style.get();
  }

  InlineSvgHits::Entry& e_;
  const dom::Document& page_;
  Styles styles_;
  dom::NodeId svg_;
  const std::vector<bool>* touched_;
  bool strict_ = false;
  size_t edits_ = 0;
};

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

// The entry of `svg` for the current layout and a box of `size`: the last
// layout's brought in step by edits where it can be, else parsed again when
// the markup or the size changed; null when its markup does not parse.
InlineSvgHits::Entry* entry_for(const RenderState& state, const dom::Document& doc, dom::NodeId svg,
                                std::pair<float, float> size) {
  InlineSvgHits& hits = current(state);
  InlineSvgHits::Entry& e = hits.entries[svg];
  if (!e.current) {
    if (auto old = hits.previous.find(svg); old != hits.previous.end() && !e.document) {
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
  if (!e.current && fits(e, size)) {
    std::optional<std::vector<bool>> touched = touched_since(state, doc, e.journal_at);
    e.journal_at = state.changes.end();
    if (Follow(e, doc, styles_of(state), svg, touched ? &*touched : nullptr).run()) {
      e.current = true;
      return &e;
    }
  }
  e.journal_at = state.changes.end();
  svgdom::ElementStarts starts;
  std::string markup = svgdom::serialize_svg(doc, svg, styles_of(state), &starts);
  if (markup != e.markup || !fits(e, size)) {
    e.document = nullptr;
    e.owned = false;
    e.cache = {};
    if (auto parsed = svg::Document::parse(markup)) {
      // Without a viewBox the drawing's percentages refer to the box.
      if (!parsed->view_box() && parsed->intrinsic_size() != std::optional(size))
        parsed = svg::Document::parse(markup, size);
      if (parsed) e.document = std::make_shared<const svg::Document>(std::move(*parsed));
    }
    e.size = size;
  }
  e.current = true;
  if (e.document && !Follow(e, doc, styles_of(state), svg).record(markup, starts)) e.made.clear();
  e.markup = std::move(markup);
  e.starts = std::move(starts);
  return e.document ? &e : nullptr;
}

}  // namespace

void keep_painted_svg(const RenderState& state, const dom::Document& doc, dom::NodeId svg, const std::string& markup,
                      svgdom::ElementStarts starts, std::shared_ptr<const svg::Document> document) {
  if (!document || !document->view_box()) return;
  InlineSvgHits& hits = current(state);
  if (hits.entries.contains(svg)) return;
  // A drawing the last layout's hit tests followed is brought in step at the next.
  if (auto old = hits.previous.find(svg); old != hits.previous.end() && !old->second.made.empty()) {
    InlineSvgHits::Entry& e = hits.entries[svg] = std::move(old->second);
    e.current = false;
    hits.previous.erase(old);
    return;
  }
  InlineSvgHits::Entry& e = hits.entries[svg];
  e.document = std::move(document);
  e.owned = false;
  e.current = true;
  e.journal_at = state.changes.end();
  e.markup = markup;
  e.starts = std::move(starts);
  if (!Follow(e, doc, styles_of(state), svg).record(markup, e.starts)) e.made.clear();
}

namespace {

// The page element the walk's element was drawn from.
std::optional<dom::NodeId> page_element(const InlineSvgHits::Entry& e, const dom::Document& doc, svg::NodeId node) {
  std::optional<dom::NodeId> found;
  if (!e.made.empty()) {
    if (node < e.made.size() && e.made[node]) found = e.made[node]->seen.node;
  } else {
    found = started_at(e.starts, e.document->node(node).offset);
  }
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
