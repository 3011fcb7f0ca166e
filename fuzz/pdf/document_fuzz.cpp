// A whole file: cross-reference data or its repair, every object, every
// stream's filters and the page tree. Nothing may crash or run unbounded.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pdf/document.h"
#include "pdf/filter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto doc = pdf::Document::load(std::vector<uint8_t>(data, data + size));
  if (!doc) return 0;
  for (uint32_t n = 0; n < doc->object_count() && n < 4096; ++n) {
    pdf::Object o = doc->resolve(n, 0);
    if (o.type == pdf::Object::Type::Stream) (void)pdf::decode_stream(*doc, *o.stream, 1 << 22);
    (void)doc->named_destination(o);
  }
  return 0;
}
