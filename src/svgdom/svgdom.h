// Inline svg elements of HTML pages turned back into SVG markup, with the
// page's computed presentation (fill, stroke, fonts, visibility, opacity,
// transforms) carried into style attributes.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "css/computed_style.h"
#include "dom/dom.h"

namespace svgdom {

using dom::NodeId;
using Styles = std::span<const css::SharedStyle>;  // computed styles by node id

// Where the start tag of an element begins in the markup made of it.
struct ElementStart {
  size_t offset = 0;
  NodeId node = 0;
};
using ElementStarts = std::vector<ElementStart>;

// The markup of the svg element `svg` and its subtree, followed by a defs
// block with the elements its use elements name from elsewhere in the page.
// `starts`, when given, receives every element's start tag, by offset.
std::string serialize_svg(const dom::Document& document, NodeId svg, Styles styles,
                          ElementStarts* starts = nullptr);

// Appends the markup of `start`'s subtree; `svg` is the element whose viewport
// percentages of transform origins refer to.
void serialize_subtree(const dom::Document& document, NodeId start, NodeId svg, Styles styles,
                       std::string& out, ElementStarts* starts = nullptr);

// Appends the start tag `node` has in the markup serialize_subtree makes of
// it below `svg`.
void append_start_tag(const dom::Document& document, NodeId node, NodeId svg, Styles styles, std::string& out);

// The CSS declarations in which `node`'s computed presentation differs from
// its parent's (all of them when it has no styled parent).
std::string presentation_style(Styles styles, NodeId node, std::optional<NodeId> parent);

std::vector<std::string> collect_ids(const dom::Document& document, NodeId node);
std::vector<std::string> collect_use_targets(const dom::Document& document, NodeId node);
// The id a use element names by "#id" in its href (or xlink:href).
std::optional<std::string> use_target(const dom::Document& document, NodeId node);

std::string escape(std::string_view text, bool attribute);
bool is_generic_family(std::string_view name);

}  // namespace svgdom
