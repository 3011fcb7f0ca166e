// Outlines of arbitrary glyph data: the input's first bytes choose variation
// coordinates and a glyph, the rest is a font (TrueType, CFF or CFF2).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "font/face.h"
#include "font/raster.h"

namespace {

struct NullSink : font::OutlineSink {
  void move_to(float, float) override {}
  void line_to(float, float) override {}
  void quad_to(float, float, float, float) override {}
  void curve_to(float, float, float, float, float, float) override {}
  void close() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  std::vector<float> coords;
  for (int i = 0; i < 4; ++i) coords.push_back(float(int8_t(data[i])) / 64.0f);
  uint16_t glyph = uint16_t(data[4] << 8 | data[5]);
  std::vector<uint8_t> bytes(data + 6, data + size);
  auto f = font::Face::parse(bytes, 0, true);
  if (!f) f = font::Face::from_cff(bytes);
  if (!f) return 0;
  NullSink sink;
  for (uint16_t g : {glyph, uint16_t(0), uint16_t(1)}) {
    f->outline(g, coords, sink);
    f->outline(g, {}, sink);
    f->glyph_advance(g, coords);
  }
  font::raster::GlyphRequest q{&*f, coords, glyph, 24.0f, uint8_t(data[6] & 3), (data[7] & 1) != 0,
                               (data[7] & 2) != 0};
  font::raster::rasterize(q);
  return 0;
}
