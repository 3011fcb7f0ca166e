/*
 * Shapes a run through the text context and repackages the result in the SVG renderer's types.
 * Each glyph's outline is looked up by its address and converted only on first sight, so later
 * runs share the same path.
 */
#include "text/svg_provider.h"

#include "text/context.h"

namespace text {

namespace {

std::shared_ptr<const svg::Path> to_svg_path(const SvgPath& in) {
  auto out = std::make_shared<svg::Path>();
  out->segs.reserve(in.segs.size());
  for (const SvgPathSeg& s : in.segs) {
    svg::PathSeg seg;
    // Tags above 3 are all taken as kind 3.
    seg.kind = svg::PathSeg::Kind(s.tag <= 3 ? s.tag : 3);
    for (size_t i = 0; i < 3; ++i) seg.p[i] = {s.pts[i].first, s.pts[i].second};
    out->segs.push_back(seg);
  }
  return out;
}

}  // namespace

svg::ShapedText SvgTextProvider::text_path(std::string_view text, const svg::FontRequest& request) {
  if (!cx_) cx_ = thread_context();
  if (!cx_) return {};  // no font could be loaded: the text is left out
  SvgShapedText shaped = cx_->text_path(text, {request.family, request.size, request.weight, request.style});
  svg::ShapedText out;
  out.ascent = shaped.ascent, out.descent = shaped.descent, out.x_height = shaped.x_height;
  out.glyphs.reserve(shaped.glyphs.size());
  for (const SvgShapedGlyph& g : shaped.glyphs) {
    std::shared_ptr<const svg::Path> path;
    if (g.path) {
      // A glyph without an outline skips this and passes on a null path, still with its advance.
      auto it = paths_.find(g.path.get());
      if (it == paths_.end()) it = paths_.emplace(g.path.get(), Converted{g.path, to_svg_path(*g.path)}).first;
      path = it->second.path;
    }
    // The 16-bit marker 0xFFFF is widened to the 32-bit one; other glyph numbers pass unchanged.
    uint32_t glyph = g.glyph == 0xFFFF ? 0xFFFFFFFF : g.glyph;
    out.glyphs.push_back({std::move(path), g.advance, g.face, glyph});
  }
  return out;
}

}  // namespace text
