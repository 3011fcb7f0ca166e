// The font readers: a Type 1 program (parsed and every glyph drawn), and
// the same bytes as a CMap (codes split, mapped to CIDs and to text).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "pdf/cmap.h"
#include "pdf/type1.h"

namespace {

struct Count final : font::OutlineSink {
  void move_to(float, float) override { ++n; }
  void line_to(float, float) override { ++n; }
  void quad_to(float, float, float, float) override { ++n; }
  void curve_to(float, float, float, float, float, float) override { ++n; }
  void close() override { ++n; }
  size_t n = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> in(data, size);
  if (auto prog = pdf::type1::parse(in)) {
    Count sink;
    size_t drawn = 0;
    for (const auto& [name, code] : prog->charstrings) {
      if (++drawn > 64) break;
      float width = 0;
      prog->draw(name, sink, &width);
    }
  }
  pdf::CMap map = pdf::CMap::parse(in);
  for (size_t pos = 0; pos < size;) {
    size_t before = pos;
    pdf::CMap::Code c = map.next(in, pos);
    if (pos <= before) __builtin_trap();
    (void)map.cid(c);
    (void)map.unicode(c);
  }
  return 0;
}
