// Hit testing inside inline svg elements: each outermost svg element's
// markup parsed for the hit walk, kept in step with the page by edits of
// the elements that change, and the way back from the walk's elements to
// the page's.
#pragma once

#include "layout/layout.h"
#include "page/render/render.h"
#include "svg/document.h"
#include "svgdom/svgdom.h"
#include "text/context.h"

namespace render {

// Descends into the inline svg boxes a hit test meets: the elements the
// point falls on (with `all`, every one, as elementsFromPoint lists them;
// else the topmost) go to the result after the svg element, the topmost
// as its node, with its cursor and the svg link around it. Text inside is
// hit only with a `text` context.
class SvgContentHit final : public layout::ContentHit {
 public:
  SvgContentHit(const RenderState& state, text::TextContext* text, bool all = false)
      : state_(state), text_(text), all_(all) {}
  void descend(const layout::LayoutBox& box, float x, float y, layout::HitResult& result) override;

 private:
  const RenderState& state_;
  text::TextContext* text_;
  bool all_;
};

// The rectangles of the fragments of `element`, an element in the HTML
// content of an inline svg's foreignObject, in page coordinates as the
// drawing shows them: each the box around its fragment taken through the
// drawing's transforms. None for any other element, or one not shown.
std::vector<ElementRect> foreign_element_rects(const RenderState& state, text::TextContext& text,
                                               dom::NodeId element);

// The drawing of the inline svg `svg` of `doc` that hit tests keep, brought
// in step with the page at the state's layout by edits, for painting to
// draw in place of a parse of the element's markup; null where only such a
// parse can follow or painting would parse the drawing again at its box's
// size. Edits change the drawing in place when nobody holds it but the
// entry and the `painting_holds` references painting lets go of once the
// answer replaces them; the next edit works on a copy otherwise. Whether
// an edit changed it shows in its serial.
std::shared_ptr<const svg::Document> followed_svg(const RenderState& state, const dom::Document& doc, dom::NodeId svg,
                                                  long painting_holds);

// The content size of the box of the svg element `svg` at the state's
// layout; none without a box.
std::optional<std::pair<float, float>> svg_box_size(const RenderState& state, dom::NodeId svg);

// Takes the drawing painting parsed for the inline svg `svg` of `doc` at
// the state's layout from `markup` (whose element start tags `starts`
// gives), so that hit tests need not parse it again, unless hit tests
// keep a drawing of their own in step. Only a drawing painting draws as it
// is is taken: one without a viewBox is to be parsed at its box's size.
void keep_painted_svg(const RenderState& state, const dom::Document& doc, dom::NodeId svg, const std::string& markup,
                      svgdom::ElementStarts starts, std::shared_ptr<const svg::Document> document);

}  // namespace render
