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

// Takes the drawing painting parsed for the inline svg `svg` of `doc` at
// the state's layout from `markup` (whose element start tags `starts`
// gives), so that hit tests need not parse it again, unless hit tests
// keep a drawing of their own in step. Only a drawing with a viewBox is
// taken: one without is parsed again at its box's size.
void keep_painted_svg(const RenderState& state, const dom::Document& doc, dom::NodeId svg, const std::string& markup,
                      svgdom::ElementStarts starts, std::shared_ptr<const svg::Document> document);

}  // namespace render
