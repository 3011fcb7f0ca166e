// Each generic filter and the predictors on the same input, with a small
// output limit that no result may pass.
#include <cstddef>
#include <cstdint>
#include <span>

#include "pdf/filter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint64_t limit = uint64_t{1} << 20;
  std::span<const uint8_t> in(data + 2, size - 2);
  base::Result<std::vector<uint8_t>> outs[] = {
      pdf::filter::flate(in, limit),         pdf::filter::lzw(in, data[0] & 1, limit),
      pdf::filter::ascii85(in, limit),       pdf::filter::ascii_hex(in, limit),
      pdf::filter::run_length(in, limit),
  };
  for (auto& r : outs) {
    if (r && r->size() > limit + 256) __builtin_trap();
    if (r) (void)pdf::filter::unpredict(std::move(*r), 10 + data[1] % 6, 1 + data[0] % 4, 8, 1 + data[1]);
  }
  return 0;
}
