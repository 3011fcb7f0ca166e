// Parses arbitrary bytes as a font face (strict, lenient, bare CFF) and runs
// every per-face reader on the result.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "font/face.h"
#include "font/subset.h"

namespace {

struct NullSink : font::OutlineSink {
  void move_to(float, float) override {}
  void line_to(float, float) override {}
  void quad_to(float, float, float, float) override {}
  void curve_to(float, float, float, float, float, float) override {}
  void close() override {}
};

void exercise(const font::Face& f) {
  NullSink sink;
  for (uint32_t c : {0x20u, 0x41u, 0x56u, 0xE9u, 0x4E00u, 0x1F600u}) {
    uint32_t g = f.glyph_index_or_symbol(c);
    f.glyph_in_cmap(3, 1, c);
    f.outline(uint16_t(g), {}, sink);
    f.glyph_advance(uint16_t(g), {});
    f.kerning(uint16_t(g), uint16_t(g + 1));
  }
  for (uint16_t g = 0; g < f.num_glyphs && g < 8; ++g) f.outline(g, {}, sink);
  f.pdf_metrics();
  f.cff_glyph_names();
  f.cff_encoding();
  uint16_t few[] = {1, 2, 3};
  font::subset_glyphs(f, few);
  font::subset_cff(f, few);
  font::extract_face(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  for (bool lenient : {false, true}) {
    for (uint32_t index : {0u, 1u}) {
      if (auto f = font::Face::parse(bytes, index, lenient)) exercise(*f);
    }
  }
  if (auto f = font::Face::from_cff(bytes)) exercise(*f);
  return 0;
}
