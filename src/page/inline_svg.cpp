// The page's inline SVG cache: outermost svg elements serialised with their
// computed presentation and parsed into SVG documents for painting, or the
// drawings hit tests keep brought in step with the page by edits.
#include <algorithm>
#include <iterator>
#include <unordered_set>
#include <vector>

#include "layout/layout.h"
#include "page/page.h"
#include "page/render/sheet_key.h"
#include "page/render/svg_foreign.h"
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
// against the page's base, and those of them that failed among `failed`.
std::shared_ptr<const paint::SvgEntry> svg_entry(std::shared_ptr<const svg::Document> tree,
                                                 std::shared_ptr<const std::string> markup, const net::Url& base,
                                                 const std::unordered_set<std::string>& failed) {
  paint::SvgEntry entry{std::move(tree), std::move(markup), {}};
  for (const std::string& href : entry.document->image_hrefs()) {
    auto url = base.join(svg::trim(href));
    if (!url) continue;
    std::string text = url->serialize();
    if (failed.contains(text)) entry.failed_urls.insert(text);
    entry.image_urls.emplace(href, std::move(text));
  }
  return std::make_shared<const paint::SvgEntry>(std::move(entry));
}

// The foreignObject elements below an svg element, in tree order.
std::vector<dom::NodeId> foreign_objects_below(const dom::Document& doc, dom::NodeId svg) {
  std::vector<dom::NodeId> found;
  for (auto n = doc.node(svg).first_child; n; n = doc.next_in_tree_order(*n, svg)) {
    if (render::is_foreign_object(doc, *n)) found.push_back(*n);
  }
  return found;
}

}  // namespace

void Page::lay_out_foreign_objects(text::TextContext& text) {
  std::vector<std::string> pictures;
  {
    auto state = render->borrow();
    // A restyle without a layout (a hover's colours) shows in the content too.
    std::pair laid_at{state->layout_generation, state->styles_version};
    if (!state->styles || laid_at == foreign_laid_at) return;
    foreign_laid_at = laid_at;
    ++foreign_generation;
    std::vector<std::pair<dom::NodeId, std::vector<dom::NodeId>>> holders;
    {
      auto doc = document->borrow();
      for (auto& [id, entry] : svg_trees) {
        if (entry->document && entry->document->holds_foreign_object())
          holders.emplace_back(id, foreign_objects_below(*doc, id));
      }
    }
    for (auto& [id, elements] : holders) {
      std::shared_ptr<const paint::SvgEntry>& entry = svg_trees[id];
      auto laid = std::make_shared<paint::SvgEntry>(*entry);
      laid->foreign.clear();
      for (dom::NodeId element : elements) {
        laid->foreign.push_back(render::foreign_content(*state, text, element));
        if (laid->foreign.back())
          std::ranges::move(render::foreign_image_urls(*laid->foreign.back()), std::back_inserter(pictures));
      }
      laid->foreign_generation = foreign_generation;
      entry = std::move(laid);
    }
  }
  // The content's pictures load as the page's others do.
  if (pictures.empty()) return;
  auto state = render->borrow_mut();
  for (const std::string& url : pictures) render::note_image_url(state->seen_images, state->wanted_images, url);
}

void Page::note_failed_svg_image(const std::string& url) {
  for (auto& [id, entry] : svg_trees) {
    bool names = std::any_of(entry->image_urls.begin(), entry->image_urls.end(),
                             [&](const auto& named) { return named.second == url; });
    if (!names || entry->failed_urls.contains(url)) continue;
    auto marked = std::make_shared<paint::SvgEntry>(*entry);
    marked->failed_urls.insert(url);
    entry = std::move(marked);
    needs_repaint = true;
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
          trees.emplace(id, svg_entry(followed, followed->source(), base_url, state->failed_images));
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
      trees.emplace(id, svg_entry(std::move(tree), markup, base_url, state->failed_images));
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
