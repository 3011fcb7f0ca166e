// The page's inline SVG cache: outermost svg elements serialised with their
// computed presentation and parsed into SVG documents for painting, or the
// drawings hit tests keep brought in step with the page by edits.
#include <vector>

#include "layout/layout.h"
#include "page/page.h"
#include "page/render/sheet_key.h"
#include "page/render/svg_hit.h"
#include "paint/svg_entry.h"
#include "svg/geom.h"
#include "svgdom/svgdom.h"

namespace page {

namespace {

// The outermost svg elements: those the document reaches (through child
// links and attached shadow roots) with no svg element of the SVG namespace
// above them (an HTML one, which a script made, draws nothing). Found by
// climbing from each svg element the document holds, not by walking the whole
// tree after each layout; the answer's order does not matter, as it only fills
// maps by element.
std::vector<dom::NodeId> outermost_svgs(const dom::Document& doc) {
  std::vector<dom::NodeId> found;
  for (dom::NodeId svg : doc.svg_elements()) {
    dom::NodeId at = svg;
    bool outermost = true;
    while (outermost) {
      const dom::Node& n = doc.node(at);
      if (n.parent) {
        at = *n.parent;
      } else if (const dom::ShadowRootData* root = n.data.shadow_root()) {
        // A shadow root counts only while it is the one its host has.
        outermost = doc.shadow_root_of(root->host) == at;
        at = root->host;
      } else {
        break;
      }
      outermost = outermost && !(doc.node(at).data.is_element_named("svg") && !doc.is_html_svg(at));
    }
    if (outermost && at == 0) found.push_back(svg);
  }
  return found;
}

// The entry of a drawing, with the URLs its image elements name resolved
// against the page's base.
std::shared_ptr<const paint::SvgEntry> svg_entry(std::shared_ptr<const svg::Document> tree,
                                                 std::shared_ptr<const std::string> markup, const net::Url& base) {
  paint::SvgEntry entry{std::move(tree), std::move(markup), {}};
  for (const std::string& href : entry.document->image_hrefs()) {
    if (auto url = base.join(svg::trim(href))) entry.image_urls.emplace(href, url->serialize());
  }
  return std::make_shared<const paint::SvgEntry>(std::move(entry));
}

// The foreignObject elements below an svg element, in tree order.
std::vector<dom::NodeId> foreign_objects_below(const dom::Document& doc, dom::NodeId svg) {
  std::vector<dom::NodeId> found;
  for (auto n = doc.node(svg).first_child; n; n = doc.next_in_tree_order(*n, svg)) {
    // The parser names it in lower case, a script as it wrote the name.
    const dom::NodeData& data = doc.node(*n).data;
    if (data.is_element_named("foreignObject") || data.is_element_named("foreignobject")) found.push_back(*n);
  }
  return found;
}

// The HTML content of foreignObject `element` laid out as a block of its
// width and height in CSS px: the element's box with its own presentation
// but none of the transforms and positions the drawing already applies.
std::shared_ptr<const layout::LayoutBox> lay_out_foreign(const render::RenderState& state, const dom::Document& doc,
                                                         text::TextContext& text, dom::NodeId element) {
  const css::DocumentStyles& styles = *state.styles;
  if (element >= styles.styles.size() || !styles.styles[element]) return nullptr;
  const dom::ElementData* e = doc.element(element);
  auto side = [&](std::string_view name) {
    auto v = e ? e->get_attribute(name) : std::nullopt;
    return v ? svg::parse_length(*v, 0).value_or(0.0f) : 0.0f;
  };
  float w = side("width"), h = side("height");
  if (!(w > 0) || !(h > 0) || styles.styles[element]->display == 0) return nullptr;
  auto style = std::make_shared<css::ComputedStyle>(css::ComputedStyle::clone(*styles.styles[element]));
  const css::ComputedStyle plain;
  style->display = 1;  // block
  style->position = plain.position;
  style->transform = plain.transform;
  style->rotate_kind = plain.rotate_kind, style->scale_kind = plain.scale_kind;
  style->translate = plain.translate;
  style->opacity = 1;  // the drawing applies it
  layout::BuildContext cx{doc, styles, text, render::url_resolver(state.base_url), {}, 0, nullptr};
  layout::LayoutBox box = layout::build_box(cx, element, style, layout::InheritedInfo{});
  layout::LayoutContext lcx{{layout::ContainingBlock{1, h, 0, 0, w}}, element, text, doc, &state.image_sizes,
                            w, h, 0, false};
  lcx.widths_epoch = layout::next_widths_epoch();
  layout::FloatLists floats;
  layout::layout_box(box, lcx, 0, 0, w, h, std::nullopt, std::nullopt, floats);
  return std::make_shared<const layout::LayoutBox>(std::move(box));
}

}  // namespace

void Page::lay_out_foreign_objects(text::TextContext& text) {
  auto state = render->borrow();
  if (!state->styles || state->layout_generation == foreign_generation) return;
  foreign_generation = state->layout_generation;
  auto doc = document->borrow();
  for (auto& [id, entry] : svg_trees) {
    if (!entry->document || !entry->document->holds_foreign_object()) continue;
    auto laid = std::make_shared<paint::SvgEntry>(*entry);
    laid->foreign.clear();
    for (dom::NodeId element : foreign_objects_below(*doc, id)) laid->foreign.push_back(lay_out_foreign(*state, *doc, text, element));
    laid->foreign_generation = foreign_generation;
    entry = std::move(laid);
  }
}

bool Page::update_inline_svgs() {
  std::vector<css::SharedStyle> no_styles;
  auto state = render->borrow();
  if (state->layout_generation == seen_svg_generation) return false;
  seen_svg_generation = state->layout_generation;
  auto doc = document->borrow();
  svgdom::Styles styles = state->styles ? svgdom::Styles(state->styles->styles) : svgdom::Styles(no_styles);
  decltype(svg_trees) trees;
  decltype(svg_markup) markups;
  bool replaced = false;
  for (dom::NodeId id : outermost_svgs(*doc)) {
    auto old_tree = svg_trees.find(id);
    bool old_intact = old_tree != svg_trees.end();
    // A drawing painted before is brought in step by edits where it can be.
    if (old_tree != svg_trees.end()) {
      const std::shared_ptr<const paint::SvgEntry>& old = old_tree->second;
      // Only this map holds the old entry: the drawing it shares with hit
      // tests may be edited in place, as the entry is replaced.
      long holds = old.use_count() == 1 && old->document ? 1 : 0;
      uint64_t old_serial = old->document ? old->document->serial() : 0;
      if (auto followed = render::followed_svg(*state, *doc, id, holds)) {
        if (followed == old->document && followed->serial() == old_serial) {
          // Unedited: it is still the parse of the markup it had, if any.
          trees.emplace(id, old);
          if (auto old_markup = svg_markup.find(id); old_markup != svg_markup.end())
            markups.emplace(id, old_markup->second);
        } else {
          // Its markup is not known: the next parse is compared with none.
          trees.emplace(id, svg_entry(followed, followed->source(), base_url));
          replaced = true;
        }
        continue;
      }
      // Edits in place that gave up midway leave the old drawing of neither markup.
      old_intact = !old->document || old->document->serial() == old_serial;
    }
    svgdom::ElementStarts starts;
    auto markup = std::make_shared<const std::string>(svgdom::serialize_svg(*doc, id, styles, &starts));
    auto old_markup = svg_markup.find(id);
    if (old_intact && old_markup != svg_markup.end() && *old_markup->second == *markup) {
      trees.emplace(id, old_tree->second);
      markups.emplace(id, old_markup->second);
      render::keep_painted_svg(*state, *doc, id, *markup, std::move(starts), old_tree->second->document);
      continue;
    }
    auto parsed = svg::Document::parse(*markup, std::nullopt, markup);
    // Without a viewBox the drawing's percentages and size are its box's:
    // parsed at that size, as hit tests parse it, it is drawn as it is and
    // followed by edits like any other.
    if (parsed && !parsed->view_box()) {
      auto size = render::svg_box_size(*state, id);
      if (size && size->first > 0 && size->second > 0 && parsed->intrinsic_size() != size)
        if (auto sized = svg::Document::parse(*markup, *size, markup)) parsed = std::move(sized);
    }
    if (parsed) {
      auto tree = std::make_shared<const svg::Document>(std::move(*parsed));
      render::keep_painted_svg(*state, *doc, id, *markup, std::move(starts), tree);
      trees.emplace(id, svg_entry(std::move(tree), markup, base_url));
      replaced = true;
    }
    markups.emplace(id, std::move(markup));
  }
  replaced = replaced || trees.size() != svg_trees.size();
  svg_trees = std::move(trees);
  svg_markup = std::move(markups);
  return replaced;
}

}  // namespace page
