// Laying out the HTML content of foreignObject elements for the state's layout.
#include "page/render/svg_foreign.h"

#include <unordered_map>

#include "page/render/sheet_key.h"
#include "svg/geom.h"

namespace render {

// Lays out the HTML inside foreignObject elements and keeps the results on the render state. A
// request through foreign_content or foreign_content_rects first reaches kept_layouts, which drops
// both maps when the state's layout generation or styles version has moved. A missing entry is
// then made by lay_out, which reads the element's sides and calls lay_out_foreign_block, and the
// rectangles are derived from that kept box tree. The block layout itself uses no kept state, so
// it can also be called directly with a document and styles.
struct ForeignLayouts {
  uint64_t layout_generation = 0, styles_version = 0;
  std::unordered_map<dom::NodeId, std::shared_ptr<const layout::LayoutBox>> boxes;
  std::unordered_map<dom::NodeId, ElementRects> rects;
};

// Works on a clone of the element's computed style, since the original belongs to the document's
// styles. Values taken from the default-constructed `plain` undo what would move or resize the
// block a second time.
std::shared_ptr<const layout::LayoutBox> lay_out_foreign_block(const dom::Document& doc,
                                                               const css::DocumentStyles& styles,
                                                               text::TextContext& text, const css::UrlResolver& urls,
                                                               const layout::ImageSizes* image_sizes,
                                                               const std::unordered_set<std::string>* failed_images,
                                                               dom::NodeId element, float w, float h) {
  // A node id can lie past the end of the styles table or have an empty slot there; both count as
  // showing nothing.
  if (element >= styles.styles.size() || !styles.styles[element]) return nullptr;
  // Written as !(w > 0) so that a NaN side is refused along with zero and negative ones.
  if (!(w > 0) || !(h > 0) || styles.styles[element]->display == 0) return nullptr;
  auto style = std::make_shared<css::ComputedStyle>(css::ComputedStyle::clone(*styles.styles[element]));
  const css::ComputedStyle plain;
  style->display = 1;  // block
  style->position = plain.position;
  style->transform = plain.transform;
  style->rotate_kind = plain.rotate_kind, style->scale_kind = plain.scale_kind;
  style->translate = plain.translate;
  style->opacity = 1;  // the drawing applies it
  // The block is the element's rectangle, whatever its content needs.
  style->box_sizing = 1;  // border-box
  style->width = css::LengthPercentage::px(w), style->height = css::LengthPercentage::px(h);
  style->width_keyword = style->height_keyword = 0;
  // Limits from the page's style would override the sides just set: a max-width of 50px would
  // narrow a block asked to be 200 wide.
  style->min_width = plain.min_width, style->min_height = plain.min_height;
  style->max_width = plain.max_width, style->max_height = plain.max_height;
  style->min_width_keyword = style->min_height_keyword = style->max_width_keyword = style->max_height_keyword = 0;
  style->margin = plain.margin;
  layout::BuildContext cx{doc, styles, text, urls, {}, 0, nullptr};
  cx.failed_images = failed_images;
  layout::LayoutBox box = layout::build_box(cx, element, style, layout::InheritedInfo{});
  layout::LayoutContext lcx{{layout::ContainingBlock{1, h, 0, 0, w}}, element, text, doc, image_sizes, w, h, 0, false};
  lcx.widths_epoch = layout::next_widths_epoch();
  layout::FloatLists floats;
  layout::layout_box(box, lcx, 0, 0, w, h, std::nullopt, std::nullopt, floats);
  // What overflows the block (shown where its overflow is visible) is
  // painted and hit as far as the overflow rectangles reach.
  box.overflow_rect();
  return std::make_shared<const layout::LayoutBox>(std::move(box));
}

namespace {

// A width or height attribute that is absent or does not parse becomes 0, for which the block
// layout answers null.
std::shared_ptr<const layout::LayoutBox> lay_out(const RenderState& state, const dom::Document& doc,
                                                 text::TextContext& text, dom::NodeId element) {
  const dom::ElementData* e = doc.element(element);
  auto side = [&](std::string_view name) {
    auto v = e ? e->get_attribute(name) : std::nullopt;
    return v ? svg::parse_length(*v, 0).value_or(0.0f) : 0.0f;
  };
  return lay_out_foreign_block(doc, *state.styles, text, url_resolver(state.base_url), &state.image_sizes,
                               &state.failed_images, element, side("width"), side("height"));
}

}  // namespace

// Walks the box tree with an explicit stack, so the URLs do not come in document order, and one
// used by two boxes is listed twice.
std::vector<std::string> foreign_image_urls(const layout::LayoutBox& content) {
  std::vector<std::string> out;
  std::vector<const layout::LayoutBox*> work{&content};
  while (!work.empty()) {
    // The reference is to the box itself, not to the stack's slot, so it outlives the pop and the
    // pushes below.
    const layout::LayoutBox& b = *work.back();
    work.pop_back();
    if (const auto* image = b.replaced ? std::get_if<layout::ImageContent>(b.replaced.get()) : nullptr;
        image && image->url)
      out.push_back(*image->url);
    if (b.style && b.style->background_image) out.push_back(*b.style->background_image);
    for (const layout::LayoutBox& c : b.children) work.push_back(&c);
    // Boxes placed as atomic items within lines are reached through the line items.
    if (b.inline_layout) {
      for (const layout::InlineItem& item : b.placed_lines().items)
        if (const auto* a = std::get_if<layout::AtomicItem>(&item)) work.push_back(a->box.get());
    }
  }
  return out;
}

bool is_foreign_object(const dom::Document& doc, dom::NodeId node) {
  const dom::NodeData& data = doc.node(node).data;
  return data.is_element_named("foreignObject") || data.is_element_named("foreignobject");
}

// Climbs from the parent and keeps the first foreignObject met, but answers it only once a
// qualifying svg is found further up. For a div in a foreignObject in such an svg, the answer
// comes at the svg; without one the climb ends at the root with none.
std::optional<dom::NodeId> foreign_object_around(const dom::Document& doc, dom::NodeId node) {
  if (node >= doc.nodes.size()) return std::nullopt;
  std::optional<dom::NodeId> found;
  for (auto at = doc.node(node).parent; at; at = doc.node(*at).parent) {
    if (!found && is_foreign_object(doc, *at)) found = *at;
    // Only one inside an svg element of the SVG namespace draws its content.
    if (found && doc.node(*at).data.is_element_named("svg") && !doc.is_html_svg(*at)) return found;
  }
  return std::nullopt;
}

namespace {

// The layouts kept for the state's layout and restyle, begun afresh after either.
ForeignLayouts& kept_layouts(const RenderState& state) {
  // Replacing the object frees the old maps, so references and rectangle pointers taken from them
  // end here.
  std::shared_ptr<ForeignLayouts>& kept = state.foreign_layouts;
  if (!kept || kept->layout_generation != state.layout_generation || kept->styles_version != state.styles_version) {
    kept = std::make_shared<ForeignLayouts>();
    kept->layout_generation = state.layout_generation;
    kept->styles_version = state.styles_version;
  }
  return *kept;
}

}  // namespace

std::shared_ptr<const layout::LayoutBox> foreign_content(const RenderState& state, text::TextContext& text,
                                                         dom::NodeId element) {
  // While the document is mutably borrowed nothing is laid out or kept, so a later call can still
  // succeed.
  if (!state.styles || state.document->is_borrowed_mut()) return nullptr;
  ForeignLayouts& kept = kept_layouts(state);
  // A null result is kept too, so an element that shows nothing is not laid out again until the
  // next layout or restyle.
  auto [at, fresh] = kept.boxes.try_emplace(element);
  if (fresh) at->second = lay_out(state, *state.document->borrow(), text, element);
  return at->second;
}

// The pointer leads into the kept map: adding other elements leaves it valid, but a new layout or
// restyle does not.
const ElementRects* foreign_content_rects(const RenderState& state, text::TextContext& text, dom::NodeId element) {
  // Must come first: a non-null answer also shows that the document can be borrowed below.
  std::shared_ptr<const layout::LayoutBox> content = foreign_content(state, text, element);
  if (!content) return nullptr;
  ForeignLayouts& kept = kept_layouts(state);
  auto [at, fresh] = kept.rects.try_emplace(element);
  // The boxes stay alive with the layout kept beside the map.
  if (fresh) update_element_rects(*content, *state.document->borrow(), styles_of(state), 0, {}, at->second);
  return &at->second;
}

}  // namespace render
