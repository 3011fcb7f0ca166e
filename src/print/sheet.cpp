// Painting one printed sheet: the background, the document slice the sheet
// shows, and the header and footer lines.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/num.h"
#include "base/utf.h"
#include "page/frame_paint.h"
#include "page/page.h"
#include "paint/painter.h"
#include "print/print.h"
#include "raster/surface.h"
#include "text/context.h"

namespace print {

namespace {

constexpr float kHeaderSize = 10.666667f;  // 8 pt
constexpr uint32_t kBlack = 0xFF000000;

// Half pixels round away from zero, and a value beyond the int32 range is clamped, since
// converting it directly would be undefined.
int32_t round_px(float v) { return base::saturating_cast<int32_t>(std::round(v)); }

// Shapes the text once at the unscaled size and multiplies the positions by `scale`. A recording
// surface gets glyph commands carrying the clip now in force; any other surface gets bitmaps.
void draw_shaped(raster::Surface& surface, text::TextContext& text, uint16_t face, float scale, float x, float y,
                 std::string_view str) {
  std::vector<text::PositionedGlyph> glyphs;
  text.shape(face, kHeaderSize, str, 0, 0, glyphs);
  std::vector<uint32_t> chars;
  for (size_t i = 0; i < str.size();) chars.push_back(base::next_utf8(str, i));
  // Characters pair with glyphs by index, so this holds only when the counts agree. One ligature
  // is enough to make every glyph of the string go out as 0xFFFFFFFF, which PdfBuilder::glyph
  // reads as no character.
  bool one_to_one = chars.size() == glyphs.size();
  // The baseline snaps to a whole device pixel, while `gx` keeps its fraction for the recorder and
  // the rasterizer.
  int32_t baseline = round_px(y * scale);
  float size = kHeaderSize * scale;
  for (size_t k = 0; k < glyphs.size(); ++k) {
    const text::PositionedGlyph& g = glyphs[k];
    if (g.glyph == 0xFFFF) continue;
    float gx = (x + g.x) * scale;
    if (surface.recorder) {
      if (surface.clip.empty()) continue;
      uint32_t c = one_to_one ? chars[k] : 0xFFFFFFFF;
      surface.recorder->push_back({surface.clip, raster::Glyph{std::nullopt, c, size, gx, float(baseline), kBlack, g.face, g.glyph}});
      continue;
    }
    auto bitmap = text.rasterize_glyph(g.face, g.glyph, size, gx);
    surface.draw_glyph(*bitmap, base::saturating_cast<int32_t>(std::floor(gx)) + bitmap->left, baseline - bitmap->top,
                       kBlack);
  }
}

}  // namespace

void draw_header_text(raster::Surface& surface, text::TextContext& text, uint16_t face, float scale, float x,
                      float y, std::string_view str, float max_width) {
  if (str.empty() || !(max_width > 0)) return;
  if (text.measure(face, kHeaderSize, str) <= max_width) return draw_shaped(surface, text, face, scale, x, y, str);
  // The longest prefix of whole characters that fits with an ellipsis.
  std::vector<size_t> ends;
  for (size_t i = 0; i < str.size();) {
    base::next_utf8(str, i);
    ends.push_back(i);
  }
  // Starts one character short, as the full text did not fit: "abcd" tries "abc…", then "ab…",
  // then "a…". If none fits, or the text is a single character, nothing is drawn.
  for (size_t n = ends.size() - 1; n >= 1; --n) {
    std::string candidate = std::string(str.substr(0, ends[n - 1])) + "\u2026";
    if (text.measure(face, kHeaderSize, candidate) <= max_width)
      return draw_shaped(surface, text, face, scale, x, y, candidate);
  }
}

void paint_sheet(const PaginatedPage& p, const page::Page& page, text::TextContext& text, raster::Surface& surface,
                 size_t index, float scale) {
  // Also catches sheet number 0, which print_to_pdf selects when there are no sheets: its `number
  // - 1` wraps to a huge index.
  if (index >= p.sheets.size()) return;
  auto [top, bottom] = p.sheets[index];
  float x = p.margin_left * scale, y = p.margin_top * scale;
  float W = (p.paper_width - p.margin_left - p.margin_right) * scale;
  float H = (p.paper_height - p.margin_top - p.margin_bottom) * scale;
  // Edges are rounded rather than the size. paint_part rounds its edges the same way, so parts
  // that meet at one position share a pixel edge.
  raster::ClipRect area{round_px(x), round_px(y), round_px(x + W), round_px(y + H)};
  surface.clip = area;
  if (p.print_background) {
    uint32_t colour = 0xFF000000u | uint32_t(p.background[0]) << 16 | uint32_t(p.background[1]) << 8 | p.background[2];
    surface.fill_rect(x, y, W, H, colour);
  }
  if (const layout::LayoutBox* root = p.root()) {
    raster::ScaledImageCache cache;
    paint::PaintFrame frames = page::paint_child_frame(text, page.page_state, {x, y}, 2);
    float z = p.content_scale * scale;
    SheetRepeats none;
    const SheetRepeats& repeats = index < p.repeats.size() ? p.repeats[index] : none;
    std::shared_ptr<const paint::CullFacts> cull = p.cull;
    // The painter takes a raw pointer, so this local must own the facts until the last part is
    // painted.
    if (!cull) cull = std::make_shared<const paint::CullFacts>(paint::cull_facts(*root));
    // The document from `from` to `to` (and between x0 and x1) shown `at`
    // below the sheet's content top.
    // Fixed boxes print over the whole content area of every sheet, where
    // they stand in the viewport, with the slice of the document.
    auto paint_part = [&](float from, float to, float at, int32_t x0, int32_t x1, raster::ClipRect fixed_clip) {
      // With from 900, to 1000, at 40 and z 2, the part covers 80 to 280 device px below the
      // content top, cut off at H. The scroll of 860 brings document y 900 to 40.
      raster::ClipRect part{std::max(x0, area.x0), round_px(y + std::min(at * z, H)), std::min(x1, area.x1),
                            round_px(y + std::min((at + to - from) * z, H))};
      if (part.empty()) return;
      paint::Painter painter{
        .hovered_link = std::nullopt,
        .caret = 2,
        .surface = &surface,
        .text = &text,
        .images = page.decoded_images,
        .svg_images = page.svg_images,
        .scaled_images = &cache,
        .form_values = *page.form_state,
        .scroll_offsets = page.element_scroll,
        .svg_documents = page.svg_trees,
        .image_sizes = p.state->image_sizes,
        .canvases = page.canvas_frames,
        .media_frames = page.media_frames,
        .clip = part,
        .fixed_clip = fixed_clip,
        .paint_frame = frames,
        .scale = z,
        // The slice is reached by the scroll, which fixed boxes ignore.
        .scroll = {0, from - at},
        .origin = {x, y},
        .offset = {},
        .cull = cull.get(),
      };
      surface.clip = part;
      painter.paint(*root);
    };
    paint_part(top, bottom, repeats.slice_at, area.x0, area.x1, area);
    // Repeated rows pass a default fixed clip, not the content area, because the slice has already
    // painted the fixed boxes.
    for (const RepeatedRows& r : repeats.rows)
      paint_part(r.top, r.bottom, r.at, round_px(x + r.x0 * z), round_px(x + r.x1 * z), {});
  }
  // Header and footer lines lie in the margins, outside the content clip set above.
  surface.clip = surface.bounds();

  if (!p.headers || p.margin_top < 16 || p.margin_bottom < 16) return;
  uint16_t face = text.ui_face(1, false);
  // Text starts at least 24 px from the paper's edge, but never beyond a quarter of its width: a
  // 10 px margin on 816 px paper gives 24.
  float left = std::min(0.25f * p.paper_width, std::max(p.margin_left, 24.0f));
  float right = p.paper_width - std::min(0.25f * p.paper_width, std::max(p.margin_right, 24.0f));
  float span = right - left;
  // Half the margin centres the line; the added 3.73 px, 0.35 of kHeaderSize, lowers the baseline
  // so the letters straddle that centre.
  float hy = std::min(p.margin_top * 0.5f + 3.7333333f, p.margin_top - 2);
  float fy = std::min(p.paper_height - p.margin_bottom * 0.5f + 3.7333333f, p.paper_height - 2);
  draw_header_text(surface, text, face, scale, left, hy, p.date_text, 0.3f * span);
  float date_width = text.measure(face, kHeaderSize, p.date_text);
  // The date's width counts twice because the title is centred and must clear it on the left: a
  // span of 768 and a date of 100 leave 544. Narrow spans still give the title 30%.
  float title_room = std::max(span - std::min(date_width, 0.3f * span) * 2 - 24, 0.3f * span);
  float title_width = text.measure(face, kHeaderSize, p.title_text);
  draw_header_text(surface, text, face, scale, p.paper_width / 2 - std::min(title_width, title_room) / 2, hy,
                   p.title_text, title_room);
  std::string number = std::to_string(index + 1) + "/" + std::to_string(p.sheets.size());
  float number_width = text.measure(face, kHeaderSize, number);
  // The limit is the measured width plus 1, so the number is never shortened.
  draw_header_text(surface, text, face, scale, right - number_width, fy, number, number_width + 1);
  // The address gets what the number leaves, less a 24 px gap; with no room left, draw_header_text
  // draws nothing.
  draw_header_text(surface, text, face, scale, left, fy, p.url_text, span - number_width - 24);
}

}  // namespace print
