// Fuzzes the path data that Path2D's constructor reads, then fills and
// hit-tests the result on a small canvas under a transform, so that hostile
// numbers reach the scan converter as well.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "canvas/canvas.h"
#include "canvas/svgpath.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  canvas::Path path = canvas::svgpath::parse(text);
  if (!path.commands.empty() && path.commands[0].tag != canvas::PathCmd::MoveTo) std::abort();
  static canvas::Canvas surface(64, 64);
  canvas::Matrix m{0.5, 0, 0, 0.5, 3, 3};
  surface.path() = canvas::Path::transformed(path, m);
  surface.fill(size % 2 ? canvas::FillRule::EvenOdd : canvas::FillRule::NonZero);
  surface.is_point_in_path(10, 10, canvas::FillRule::NonZero);
  surface.begin_path();
  return 0;
}
