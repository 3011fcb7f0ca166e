// An inline SVG document recorded as paint commands: its fills and stroke
// outlines as paths and its text as glyphs of the page's fonts, where the
// SVG renderer draws them, so that a printed sheet keeps paths and text.
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "paint/images.h"
#include "paint/painter.h"
#include "paint/svg_entry.h"
#include "svg/vector.h"
#include "text/svg_provider.h"

namespace paint {

namespace {

// The clip of glyphs inside their own transform: the clip around the
// transform bounds them, this only keeps their commands.
constexpr int32_t kFar = 1 << 16;

void record_fill(Painter& p, const svg::VectorFill& fill, const layout::Rect& area, bool fixed) {
  std::vector<std::pair<float, float>> points;
  points.reserve(fill.points.size());
  for (auto [x, y] : fill.points) {
    Point d = p.map_point(area.x + x, area.y + y, fixed);
    points.emplace_back(d.x, d.y);
  }
  p.surface->fill_path(points, fill.ends, fill.even_odd, fill.colour);
}

// Records glyphs on the recording surface: an upright glyph at its device
// place, a turned, skewed or unevenly scaled one inside a transform of its
// own linear part, which the following glyphs of the same part share.
class GlyphRecorder {
 public:
  GlyphRecorder(Painter& p, const layout::Rect& area, bool fixed) : p_(p), area_(area), fixed_(fixed) {}
  ~GlyphRecorder() { close(); }

  void add(const svg::VectorGlyph& g) {
    raster::Surface& s = *p_.surface;
    if (s.clip.empty()) return;
    const auto& m = g.matrix;
    float a = m[0] * p_.scale, b = m[1] * p_.scale, c = m[2] * p_.scale, d = m[3] * p_.scale;
    Point at = p_.map_point(area_.x + m[4], area_.y + m[5], fixed_);
    raster::Glyph glyph{std::nullopt, g.ch, 0, 0, 0, g.colour, text::FaceId(g.face), uint16_t(g.glyph)};
    float tiny = 1e-4f * std::fabs(a);
    if (a > 0 && std::fabs(b) <= tiny && std::fabs(c) <= tiny && std::fabs(a - d) <= tiny) {
      close();
      glyph.size = a, glyph.x = at.x, glyph.y = at.y;
      s.recorder->push_back({s.clip, glyph});
      return;
    }
    float k = std::sqrt(std::fabs(a * d - b * c));
    if (!std::isfinite(k) || !(k > 0) || !std::isfinite(at.x) || !std::isfinite(at.y)) return;
    std::array<float, 4> linear{a / k, b / k, c / k, d / k};
    // Glyphs of one line share the transform, size and baseline exactly,
    // whatever the rounding of each, so that they print as one run of text.
    bool same = open_ && std::fabs(k - size_) <= 1e-5f * size_;
    for (size_t i = 0; same && i < 4; ++i) same = std::fabs(linear[i] - linear_[i]) <= 1e-5f;
    if (!same) {
      close();
      linear_ = linear, origin_ = at, size_ = k, baseline_ = 0, open_ = true;
      outer_clip_ = s.clip;
      s.recorder->push_back({s.clip, raster::BeginTransform{{linear[0], linear[1], linear[2], linear[3], at.x, at.y}}});
    }
    // The glyph's place in the transform's space: the inverse of its linear part.
    float dx = at.x - origin_.x, dy = at.y - origin_.y;
    float det = linear_[0] * linear_[3] - linear_[1] * linear_[2];
    glyph.size = size_;
    glyph.x = (linear_[3] * dx - linear_[2] * dy) / det;
    glyph.y = (linear_[0] * dy - linear_[1] * dx) / det;
    if (std::fabs(glyph.y - baseline_) <= 1e-3f) glyph.y = baseline_;
    baseline_ = glyph.y;
    s.recorder->push_back({{-kFar, -kFar, kFar, kFar}, glyph});
  }

  void close() {
    if (!open_) return;
    p_.surface->recorder->push_back({outer_clip_, raster::EndTransform{}});
    open_ = false;
  }

 private:
  Painter& p_;
  const layout::Rect& area_;
  bool fixed_;
  bool open_ = false;
  std::array<float, 4> linear_{};
  Point origin_{};
  float size_ = 0, baseline_ = 0;
  raster::ClipRect outer_clip_;
};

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
  text::SvgTextProvider provider(*p.text);
  std::optional<std::vector<svg::VectorItem>> items = svg::vector_content(*doc, area.w, area.h, colour, &provider);
  if (!items) return false;
  GlyphRecorder glyphs(p, area, fixed);
  for (const svg::VectorItem& item : *items) {
    if (auto* fill = std::get_if<svg::VectorFill>(&item)) {
      glyphs.close();
      record_fill(p, *fill, area, fixed);
    } else {
      glyphs.add(std::get<svg::VectorGlyph>(item));
    }
  }
  return true;
}

}  // namespace paint
