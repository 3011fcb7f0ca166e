// Fuzzes the SVG document parser: markup, style rules, presentation values,
// shapes and viewports, and the size queries an embedder asks.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "svg/document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  svg::sniff(text);
  auto doc = svg::Document::parse(text);
  if (!doc) return 0;
  doc->view_box();
  doc->intrinsic_size();
  doc->explicit_size();
  doc->intrinsic_ratio();
  if (doc->source()) svg::Document::parse(*doc->source(), std::pair{37.5f, 12.0f}, doc->source());
  return 0;
}
