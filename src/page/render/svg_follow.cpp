// Keeping the drawing of an inline svg element in step with the page.
#include "page/render/svg_follow.h"

#include <algorithm>
#include <span>
#include <unordered_map>

namespace render {

namespace {

using Styles = svgdom::Styles;

css::SharedStyle style_at(Styles styles, dom::NodeId node) { return node < styles.size() ? styles[node] : nullptr; }
const css::ComputedStyle* raw_style(Styles styles, dom::NodeId node) {
  return node < styles.size() ? styles[node].get() : nullptr;
}

SvgSeen seen_of(const dom::Document& doc, Styles styles, dom::NodeId node) {
  SvgSeen s{node, {}, {}, style_at(styles, node), nullptr};
  const dom::Node& n = doc.node(node);
  if (const dom::ElementData* e = n.data.element()) s.attrs = e->attrs;
  if (const dom::TextData* t = n.data.text()) s.text = t->text;
  if (n.parent) s.parent_style = style_at(styles, *n.parent);
  return s;
}

// Whether the page node is as it was seen.
bool unchanged(const SvgSeen& s, const dom::Document& doc, Styles styles) {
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

// Whether the page nodes below a text element are those seen, as they were.
bool below_unchanged(const SvgMade& m, const dom::Document& doc, Styles styles) {
  size_t i = 0;
  bool same = true;
  each_below(doc, m.seen.node, [&](dom::NodeId n) {
    same = same && i < m.below.size() && m.below[i].node == n && unchanged(m.below[i], doc, styles);
    ++i;
  });
  return same && i == m.below.size();
}

// Whether the text of a style element is as it was seen (the styles of its
// text nodes do not count).
bool sheet_unchanged(const SvgMade& m, const dom::Document& doc) {
  size_t i = 0;
  bool same = true;
  each_below(doc, m.seen.node, [&](dom::NodeId n) {
    const dom::TextData* t = doc.node(n).data.text();
    same = same && i < m.below.size() && m.below[i].node == n && (!t || t->text == m.below[i].text);
    ++i;
  });
  return same && i == m.below.size();
}

std::optional<std::string_view> id_of(const std::vector<dom::Attribute>& attrs) {
  for (const dom::Attribute& a : attrs)
    if (a.name == "id") return std::string_view(a.value);
  return std::nullopt;
}

// The start tag at `offset` of serialised markup, whose attribute values
// hold no '>'.
std::string tag_at(const std::string& markup, size_t offset) {
  size_t end = markup.find('>', offset);
  return markup.substr(offset, end == std::string::npos ? std::string::npos : end + 1 - offset);
}


// Keeps a drawing in step with the page: from the records of what
// each drawn element came from, finds the elements whose start tags, child
// lists or (inside text) contents changed and edits only them. Answers
// false where only a parse of the whole drawing can follow (the entry's
// document is then left to be parsed again).
class Follow {
 public:
  // `touched` marks by page node the nodes the change log named since the
  // entry was last in step; without it every node is looked at.
  Follow(FollowedSvg& e, const dom::Document& page, Styles styles, dom::NodeId svg,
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
    const SvgMade* root = made(doc.root());
    if (!root || root->seen.node != svg_) return false;
    if (may_differ(root->seen) && !unchanged(root->seen, page_, styles_)) {
      std::string tag;
      svgdom::append_start_tag(page_, svg_, svg_, styles_, tag);
      if (tag != root->start_tag) return false;
      e_.made[doc.root()]->seen = seen_of(page_, styles_, svg_);
    }
    if (!children(doc.root(), svg_)) return false;
    // A use whose element went out of the drawing with its id would have it
    // pulled in from elsewhere in the page; pulled elements may come into it.
    if (ids_changed_ && (e_.pulled || !uses_resolve())) return false;
    if (!e_.pulled) return true;
    // Elements pulled in from elsewhere change only with a parse of the whole.
    strict_ = true;
    for (svg::NodeId p : std::vector<svg::NodeId>(doc.node(e_.pulled).children)) {
      const SvgMade* m = made(p);
      if (!m) return false;
      auto id = page_.element(m->seen.node) ? page_.element(m->seen.node)->get_attribute("id") : std::nullopt;
      if (!id || page_.get_element_by_id(*id) != m->seen.node || !element(p, m->seen.node)) return false;
    }
    return true;
  }

  size_t edits() const { return edits_; }

 private:
  SvgMade* made(svg::NodeId n) { return n < e_.made.size() && e_.made[n] ? &*e_.made[n] : nullptr; }

  svg::Document& editable() {
    if (!e_.owned) {
      e_.document = std::make_shared<svg::Document>(*e_.document);
      e_.owned = true;
    }
    ++edits_;
    return const_cast<svg::Document&>(*e_.document);
  }

  // Whether a use element at `node` names an element the drawing holds:
  // one it lacks would be pulled in from the page, or come later.
  bool use_resolves(dom::NodeId node) const {
    auto target = svgdom::use_target(page_, node);
    return !target || e_.document->lookup(*target);
  }

  bool uses_resolve() const {
    const svg::Document& doc = *e_.document;
    for (std::vector<svg::NodeId> work{doc.root()}; !work.empty();) {
      const svg::NodeId at = work.back();
      const svg::Node& n = doc.node(at);
      work.pop_back();
      if (n.kind == svg::NodeKind::Use && at < e_.made.size() && e_.made[at] && !use_resolves(e_.made[at]->seen.node))
        return false;
      work.insert(work.end(), n.children.begin(), n.children.end());
    }
    return true;
  }

  // Fills the records of the drawn subtree at `s` from the page's at `d`.
  bool match(svg::NodeId s, dom::NodeId d, const std::string& markup, const svgdom::ElementStarts& starts) {
    const svg::Document& doc = *e_.document;
    const svg::Node& n = doc.node(s);
    if (started_at(starts, n.offset) != d || (n.kind == svg::NodeKind::Use && !use_resolves(d))) return false;
    SvgMade m{seen_of(page_, styles_, d), tag_at(markup, n.offset), {}};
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
        e_.made[at] = SvgMade{seen_of(page_, styles_, *page), {}, {}};
        work.insert(work.end(), inner.children.begin(), inner.children.end());
      }
      return plain;
    }
    // A style sheet's text is compared whole: a change parses the drawing again.
    if (n.name == "style") each_below(page_, d, [&](dom::NodeId b) { m.below.push_back(seen_of(page_, styles_, b)); });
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
    SvgMade* m = made(s);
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
      ids_changed_ = ids_changed_ || id_of(m->seen.attrs) != id_of(page_.element(d)->attrs);
      m->seen = seen_of(page_, styles_, d);
    }
    if (std::any_of(m->below.begin(), m->below.end(), [&](const SvgSeen& b) { return may_differ(b); }) &&
        !(e_.document->node(s).name == "style" ? sheet_unchanged(*m, page_) : below_unchanged(*m, page_, styles_)))
      return false;
    return children(s, d);
  }

  bool visit(svg::NodeId parent, size_t index, svg::NodeId s, dom::NodeId d) {
    if (e_.document->node(s).kind != svg::NodeKind::Text) return element(s, d);
    const SvgMade* m = made(s);
    if (!m) return false;
    bool looked = !may_differ(m->seen) && std::none_of(m->below.begin(), m->below.end(), [&](const SvgSeen& b) {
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
      const SvgMade* m = i < count ? made(drawn[i]) : nullptr;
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
      if (const SvgMade* m = made(drawn[j])) was.emplace(m->seen.node, j);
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
  bool may_differ(const SvgSeen& s) const {
    if (touched(s.node)) return true;
    auto parent = page_.node(s.node).parent;
    return raw_style(styles_, s.node) != s.style.get() ||
           (parent ? raw_style(styles_, *parent) : nullptr) != s.parent_style.get();
  }

  FollowedSvg& e_;
  const dom::Document& page_;
  Styles styles_;
  dom::NodeId svg_;
  const std::vector<bool>* touched_;
  bool strict_ = false;
  bool ids_changed_ = false;
  size_t edits_ = 0;
};


}  // namespace

std::optional<dom::NodeId> started_at(const svgdom::ElementStarts& starts, size_t offset) {
  auto it = std::lower_bound(starts.begin(), starts.end(), offset,
                             [](const svgdom::ElementStart& s, size_t at) { return s.offset < at; });
  if (it == starts.end() || it->offset != offset) return std::nullopt;
  return it->node;
}

void record_svg_sources(FollowedSvg& drawing, const dom::Document& page, Styles styles, dom::NodeId svg,
                        const std::string& markup, const svgdom::ElementStarts& starts) {
  if (!Follow(drawing, page, styles, svg).record(markup, starts)) drawing.made.clear();
}

std::optional<size_t> follow_svg(FollowedSvg& drawing, const dom::Document& page, Styles styles, dom::NodeId svg,
                                 const std::vector<bool>* touched) {
  Follow follow(drawing, page, styles, svg, touched);
  if (!follow.run()) return std::nullopt;
  return follow.edits();
}

std::optional<dom::NodeId> svg_source(const FollowedSvg& drawing, svg::NodeId node) {
  if (node < drawing.made.size() && drawing.made[node]) return drawing.made[node]->seen.node;
  return std::nullopt;
}

}  // namespace render
