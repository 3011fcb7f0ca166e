// An inline SVG document recorded as paint commands: its solid fills as
// polygons and its text as glyphs of the page's fonts, so that a printed
// sheet keeps them as paths and text.
#include <cmath>
#include <optional>
#include <vector>

#include "paint/images.h"
#include "paint/painter.h"
#include "paint/svg_entry.h"
#include "svg/vector.h"
#include "text/context.h"

namespace paint {

namespace {

void record_fill(Painter& p, const svg::VectorFill& fill, const layout::Rect& area, bool fixed) {
  std::vector<std::pair<float, float>> points;
  points.reserve(fill.points.size());
  for (auto [x, y] : fill.points) {
    Point d = p.map_point(area.x + x, area.y + y, fixed);
    points.emplace_back(d.x, d.y);
  }
  p.surface->fill_polygon(points, fill.colour);
}

void record_text(Painter& p, const svg::VectorText& t, const layout::Rect& area, bool fixed) {
  text::FaceId face = p.text->svg_face({t.family, t.size, t.weight, t.italic});
  float x = area.x + t.x;
  if (t.anchor != 0) {
    std::vector<text::PositionedGlyph> glyphs;
    float advance = p.text->shape(face, t.size, t.text, 0, 0, glyphs);
    x -= t.anchor == 1 ? advance / 2 : advance;
  }
  p.draw_text(t.text, face, t.size, x, area.y + t.y, t.colour, fixed);
}

}  // namespace

bool record_svg_vectors(Painter& p, const LayoutBox& box, const layout::Rect& area, bool fixed, float opacity) {
  if (!p.surface->recorder || !p.text || !box.node || !(opacity >= 0.999f)) return false;
  auto entry = p.svg_documents.find(*box.node);
  if (entry == p.svg_documents.end() || !entry->second->document) return false;
  const SvgEntry& e = *entry->second;
  const svg::Document* doc = e.document.get();
  std::optional<svg::Document> sized;
  if (!doc->view_box() && doc->source() && e.markup) {
    auto again = svg::Document::parse(*e.markup, std::pair{area.w, area.h}, e.markup);
    if (!again) return false;
    sized.emplace(std::move(*again));
    doc = &*sized;
  }
  const css::Color& c = box.style->color;
  uint32_t colour = uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
  std::optional<std::vector<svg::VectorItem>> items = svg::vector_content(*doc, area.w, area.h, colour);
  if (!items) return false;
  for (const svg::VectorItem& item : *items) {
    if (auto* fill = std::get_if<svg::VectorFill>(&item)) record_fill(p, *fill, area, fixed);
    else record_text(p, std::get<svg::VectorText>(item), area, fixed);
  }
  return true;
}

}  // namespace paint
