// Fuzzes the SVG renderer: a parsed document drawn at a small size, so that
// use chains, nesting, opacity layers, strokes and dashes all run.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "svg/render.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the target size.
  uint32_t w = 1 + data[0] % 96, h = 1 + data[1] % 96;
  std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  auto doc = svg::Document::parse(text);
  if (!doc) return 0;
  svg::Pixmap p = doc->render(w, h, 0xFF336699, nullptr);
  if (p.pixels.size() != size_t{w} * h) __builtin_trap();
  return 0;
}
