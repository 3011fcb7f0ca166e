// The CCITT fax decoder with parameters taken from the first five bytes:
// the output never passes Columns × Rows nor the limit.
#include <cstddef>
#include <cstdint>
#include <span>

#include "pdf/fax.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  pdf::filter::FaxParams p;
  p.k = data[0] % 6 - 1;  // Group 4, Group 3 1-D, Group 3 2-D with K 1 to 4
  p.end_of_line = data[0] & 0x08;
  p.encoded_byte_align = data[0] & 0x10;
  p.end_of_block = !(data[0] & 0x20);
  p.black_is_1 = data[0] & 0x40;
  p.columns = 1 + (data[1] | data[2] << 8) % 4096;
  p.rows = data[3] % 128;  // 0: unspecified
  p.damaged_rows_before_error = data[4] % 8;
  const uint64_t limit = uint64_t{1} << 20;
  std::string damage;
  auto r = pdf::filter::ccitt_fax(std::span<const uint8_t>(data + 5, size - 5), p, limit, &damage);
  const size_t stride = (size_t(p.columns) + 7) / 8;
  if (r && (r->size() > limit || r->size() % stride != 0)) __builtin_trap();
  if (r && p.rows > 0 && r->size() > size_t(p.rows) * stride) __builtin_trap();
  return 0;
}
