// A served font file (bare, WOFF or WOFF2) added as a web font, picked as a
// styled and varied instance, shaped, measured and rasterised, then released.
// The first 12 bytes choose the weight, italic, stretch, size and two
// variation axis values; the rest is the file. Every shaped position and
// width must be finite, and a face that was added must be picked (families
// are looked up lower-cased, as the style code passes them).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "text/context.h"

namespace {

text::TextContext& shared_text() {
  static std::unique_ptr<text::TextContext> text = [] {
    auto cx = text::TextContext::create();
    if (!cx) __builtin_trap();
    return std::move(*cx);
  }();
  return *text;
}

constexpr uint32_t tag(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]);
}

void check_finite(float v) {
  if (!std::isfinite(v)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  auto s16 = [&](size_t at) { return int16_t(data[at] << 8 | data[at + 1]); };
  const uint16_t weight = uint16_t(1 + (data[0] << 8 | data[1]) % 1000);
  const uint8_t italic = data[2] % 3;
  const uint16_t style_kind = data[3] % 3;
  const float stretch = 50.0f + float(data[4] % 151);
  const float font_size = 1.0f + float(data[5]);
  const std::vector<std::pair<uint32_t, float>> variations = {{tag("wght"), float(s16(6)) / 8.0f},
                                                               {data[8] & 1 ? tag("wdth") : tag("opsz"),
                                                                float(s16(9)) / 64.0f}};
  const bool optical = data[11] & 1;
  std::vector<uint8_t> bytes(data + 12, data + size);

  text::TextContext& cx = shared_text();
  constexpr text::WebFontScope kScope = 7;
  if (cx.add_web_font(kScope, "Served", std::move(bytes), 1, 1000, italic)) {
    auto picked = cx.pick_web_font(kScope, {"served"}, weight, italic);
    if (!picked) __builtin_trap();
    text::FaceId face = cx.face_instance(*picked, style_kind, int16_t(data[3] % 30), stretch, optical, font_size,
                                         weight, variations);
    std::vector<text::PositionedGlyph> glyphs;
    check_finite(cx.shape(face, font_size, "AV To fi \u00e9\u4e00 \U0001F600", 0.5f, 1.0f, glyphs));
    for (const auto& g : glyphs) {
      check_finite(g.x);
      if (g.glyph != 0xFFFF) cx.rasterize_glyph(g.face, g.glyph, font_size, g.x - std::floor(g.x));
    }
    check_finite(cx.measure(face, font_size, "Wave"));
    auto [ascent, descent] = cx.ascent_descent(face, font_size);
    check_finite(ascent);
    check_finite(descent);
  }
  cx.release_web_fonts(kScope);
  return 0;
}
