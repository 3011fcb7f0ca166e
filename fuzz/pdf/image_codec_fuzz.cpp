// JBIG2 (with a JBIG2Globals stream cut from the input) and JPEG 2000 data
// through the image-filter entry, as a PDF image's data reaches it: the
// samples always fill the size the entry promises.
#include <cstddef>
#include <cstdint>

#include "pdf/document.h"
#include "pdf/image_codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static const pdf::Document doc;
  const bool jbig2 = data[0] & 1;
  const uint32_t width = 1 + data[1] % 200, height = 1 + data[2] % 200;
  size_t split = jbig2 ? std::min<size_t>(data[3], size - 4) : 0;
  pdf::DecodedStream s;
  s.image_filter = jbig2 ? "JBIG2Decode" : "JPXDecode";
  s.data.assign(data + 4 + split, data + size);
  if (split > 0) {
    pdf::Stream globals;
    globals.raw.assign(data + 4, data + 4 + split);
    pdf::Dict params;
    params.entries.emplace_back("JBIG2Globals", pdf::Object::make_stream(std::move(globals)));
    s.image_params = pdf::Object::make_dict(std::move(params));
  }
  const uint64_t limit = uint64_t{1} << 24;
  pdf::CodecRequest request{width, height, data[0] & 2 ? 3 : 0, bool(data[0] & 8), bool(data[0] & 4)};
  auto r = pdf::decode_codec(doc, s, request, limit);
  if (!r) return 0;
  const size_t row = (size_t(r->width) * size_t(r->components) * size_t(r->bits) + 7) / 8;
  if (r->data.size() != row * r->height) __builtin_trap();
  if (jbig2 && (r->width != width || r->height != height)) __builtin_trap();
  if (!r->alpha.empty() && r->alpha.size() != size_t(r->width) * r->height) __builtin_trap();
  return 0;
}
