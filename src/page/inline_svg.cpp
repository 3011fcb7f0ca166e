// The page's inline SVG cache: outermost svg elements serialised with their
// computed presentation and parsed into SVG documents for painting.
#include <vector>

#include "page/page.h"
#include "paint/svg_entry.h"
#include "svgdom/svgdom.h"

namespace page {

namespace {

// Outermost svg elements in shadow-including pre-order (a host's shadow root
// before its light children).
std::vector<dom::NodeId> outermost_svgs(const dom::Document& doc) {
  std::vector<dom::NodeId> found, stack{0};
  while (!stack.empty()) {
    dom::NodeId id = stack.back();
    stack.pop_back();
    if (doc.node(id).data.is_element_named("svg")) {
      found.push_back(id);
      continue;
    }
    std::vector<dom::NodeId> next;
    if (auto shadow = doc.shadow_root_of(id)) next.push_back(*shadow);
    for (auto c = doc.node(id).first_child; c; c = doc.node(*c).next_sibling) next.push_back(*c);
    stack.insert(stack.end(), next.rbegin(), next.rend());
  }
  return found;
}

}  // namespace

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
    auto markup = std::make_shared<const std::string>(svgdom::serialize_svg(*doc, id, styles));
    auto old_markup = svg_markup.find(id);
    auto old_tree = svg_trees.find(id);
    if (old_markup != svg_markup.end() && *old_markup->second == *markup && old_tree != svg_trees.end()) {
      trees.emplace(id, old_tree->second);
      markups.emplace(id, old_markup->second);
      continue;
    }
    if (auto parsed = svg::Document::parse(*markup, std::nullopt, markup)) {
      trees.emplace(id, std::make_shared<const paint::SvgEntry>(paint::SvgEntry{
                            std::make_shared<const svg::Document>(std::move(*parsed)), markup}));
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
