// SVG markup printed as vectors: the document walked into fills and placed
// glyphs (text shaped by the system fonts, as a printed page shapes it),
// written to a PDF page the way the print path writes them, and the file
// checked as the PDF writer's own target checks it (pdf_check.h). The walk
// refusing a document is a valid answer; only a crash, a hang, a blown
// memory bound or a broken file is a finding.
//
// Input: SVG markup, fitted to a 300 x 200 point box on a page.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "pdf_check.h"
#include "pdfwrite/pdfwrite.h"
#include "svg/document.h"
#include "svg/vector.h"
#include "text/context.h"
#include "text/svg_provider.h"

namespace {

constexpr float kLeft = 40, kTop = 60, kWidth = 300, kHeight = 200;

pdfwrite::Rgba rgba(uint32_t argb) {
  return {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)};
}

// Each subpath from its first point, closed after its last.
void fill(pdfwrite::Page& page, const svg::VectorFill& f) {
  pdfwrite::Path path;
  size_t start = 0;
  auto subpath = [&](size_t end) {
    for (size_t i = start; i < end && i < f.points.size(); ++i) {
      auto [x, y] = f.points[i];
      if (i == start) path.move_to(kLeft + x, kTop + y);
      else path.line_to(kLeft + x, kTop + y);
    }
    if (end > start) path.close();
    start = end;
  };
  for (uint32_t end : f.ends) subpath(end);
  if (f.ends.empty()) subpath(f.points.size());
  page.fill(path, rgba(f.colour), f.even_odd);
}

class Glyphs {
 public:
  Glyphs(pdfwrite::Document& doc, pdfwrite::Page& page) : doc_(doc), page_(page) {}

  // An upright glyph at its place; a turned, skewed or unevenly scaled one
  // inside a transform of its own linear part.
  void add(const svg::VectorGlyph& g) {
    std::optional<pdfwrite::FontId> font = font_of(g.face);
    if (!font) return;
    const auto& m = g.matrix;
    std::optional<uint32_t> ch;
    if (g.ch != 0xFFFFFFFF) ch = uint32_t(g.ch);
    float x = kLeft + m[4], y = kTop + m[5];
    float tiny = 1e-4f * std::fabs(m[0]);
    if (m[0] > 0 && std::fabs(m[1]) <= tiny && std::fabs(m[2]) <= tiny && std::fabs(m[0] - m[3]) <= tiny) {
      page_.glyph(*font, uint16_t(g.glyph), ch, m[0], x, y, rgba(g.colour));
      return;
    }
    float k = std::sqrt(std::fabs(m[0] * m[3] - m[1] * m[2]));
    if (!std::isfinite(k) || !(k > 0) || !std::isfinite(x) || !std::isfinite(y)) return;
    page_.transform({m[0] / k, m[1] / k, m[2] / k, m[3] / k, x, y});
    page_.glyph(*font, uint16_t(g.glyph), ch, k, 0, 0, rgba(g.colour));
    page_.end_transform();
  }

 private:
  std::optional<pdfwrite::FontId> font_of(uint32_t face) {
    if (auto it = fonts_.find(face); it != fonts_.end()) return it->second;
    text::TextContext* cx = text::thread_context();
    if (!cx) return std::nullopt;
    std::shared_ptr<const font::Face> f = cx->face(text::FaceId(face)).face;
    if (!f) return std::nullopt;
    return fonts_[face] = doc_.add_font(std::move(f));
  }

  pdfwrite::Document& doc_;
  pdfwrite::Page& page_;
  std::unordered_map<uint32_t, pdfwrite::FontId> fonts_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view markup(reinterpret_cast<const char*>(data), size);
  auto doc = svg::Document::parse(markup, std::pair{kWidth, kHeight});
  if (!doc) return 0;
  text::SvgTextProvider provider;
  auto items = svg::vector_content(*doc, kWidth, kHeight, 0xFF102030, &provider);
  if (!items) return 0;
  pdfwrite::Document pdf;
  pdfwrite::Page& page = pdf.add_page(420, 320);
  page.clip(kLeft, kTop, kWidth, kHeight);
  Glyphs glyphs(pdf, page);
  for (const svg::VectorItem& item : *items) {
    if (auto* f = std::get_if<svg::VectorFill>(&item)) fill(page, *f);
    else glyphs.add(std::get<svg::VectorGlyph>(item));
  }
  page.unclip();
  pdf_check::check(pdf.finish());
  return 0;
}
