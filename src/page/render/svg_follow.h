// Keeping the drawing parsed from an inline svg element in step with the
// page: what each drawn element came from (found by the start tags of the
// markup it was parsed from), and the edits that bring the drawing up to
// date with the page's changes in place of a parse of the whole.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "css/computed_style.h"
#include "dom/dom.h"
#include "svg/document.h"
#include "svgdom/svgdom.h"

namespace render {

// A page node as a drawing was made from it, by which a later layout tells
// whether it changed without serialising it again: its attributes (or its
// text) and the computed styles of it and its parent, which its generated
// style declarations come from.
struct SvgSeen {
  dom::NodeId node = 0;
  std::vector<dom::Attribute> attrs;
  std::string text;
  css::SharedStyle style, parent_style;
};

// What a drawn element was made from: its page element, its start tag in
// the markup and, for a text element (edited whole), the page nodes below
// it in tree order.
struct SvgMade {
  SvgSeen seen;
  std::string start_tag;
  std::vector<SvgSeen> below;
};

// A drawing and what each of its elements came from.
struct FollowedSvg {
  std::shared_ptr<const svg::Document> document;
  bool owned = false;  // the document is this one's alone, to edit
  // By drawn node; empty when the drawing cannot follow the page by edits
  // (it does not hold the page's elements one for one, it has style
  // sheets, or a use element names an element it lacks).
  std::vector<std::optional<SvgMade>> made;
  // The defs holding the elements pulled in from elsewhere in the page for
  // its use elements (0: none).
  svg::NodeId pulled = 0;
};

// Fills the records of what each element of the drawing, just parsed from
// `markup` (whose element start tags `starts` gives) of the page's svg
// element `svg`, came from; leaves them empty when the drawing cannot
// follow the page by edits.
void record_svg_sources(FollowedSvg& drawing, const dom::Document& page, svgdom::Styles styles, dom::NodeId svg,
                        const std::string& markup, const svgdom::ElementStarts& starts);

// Edits the drawing to match the page's svg element `svg`; `touched` marks
// by page node the nodes the change log named since the drawing was last
// in step (none: every node is looked at). Answers the edits made, or none
// where only a parse of the whole can follow (the drawing is then to be
// parsed again).
std::optional<size_t> follow_svg(FollowedSvg& drawing, const dom::Document& page, svgdom::Styles styles,
                                 dom::NodeId svg, const std::vector<bool>* touched);

// The page element whose start tag stands at `offset` of markup
// serialised with `starts`.
std::optional<dom::NodeId> started_at(const svgdom::ElementStarts& starts, size_t offset);

// The page element the drawn node came from, by the records.
std::optional<dom::NodeId> svg_source(const FollowedSvg& drawing, svg::NodeId node);

}  // namespace render
