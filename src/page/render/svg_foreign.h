// The HTML content of inline SVG foreignObject elements: each laid out as a
// block of the element's width and height at the state's layout, for
// painting, hit tests and the rectangles scripts read to share.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "layout/layout.h"
#include "page/render/render.h"
#include "text/context.h"

namespace render {

// Lays out foreignObject `element` of `doc` as a block of w × h CSS px, with
// its own presentation but none of the transforms and positions a drawing
// applies; null where it shows nothing (no style, display: none, a side
// not above 0). Its images take the sizes `image_sizes` knows, and those
// among `failed_images` show broken.
std::shared_ptr<const layout::LayoutBox> lay_out_foreign_block(const dom::Document& doc,
                                                               const css::DocumentStyles& styles,
                                                               text::TextContext& text, const css::UrlResolver& urls,
                                                               const layout::ImageSizes* image_sizes,
                                                               const std::unordered_set<std::string>* failed_images,
                                                               dom::NodeId element, float w, float h);

// The content of foreignObject `element` of the state's document laid out
// so at its width and height attributes, once per layout and restyle of
// the state.
std::shared_ptr<const layout::LayoutBox> foreign_content(const RenderState& state, text::TextContext& text,
                                                         dom::NodeId element);

// The URLs of the pictures the content shows (images and backgrounds).
std::vector<std::string> foreign_image_urls(const layout::LayoutBox& content);

// The rectangles of the elements in that content, in CSS px from the
// block's corner; null where it shows nothing.
const ElementRects* foreign_content_rects(const RenderState& state, text::TextContext& text, dom::NodeId element);

// The nearest foreignObject element around `node` inside an svg element,
// if any (not `node` itself).
std::optional<dom::NodeId> foreign_object_around(const dom::Document& doc, dom::NodeId node);

// Whether the element is named foreignObject (as a script writes it, or in
// lower case as the parser stores it).
bool is_foreign_object(const dom::Document& doc, dom::NodeId node);

}  // namespace render
