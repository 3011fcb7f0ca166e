// CCITT fax images (Group 3 one- and two-dimensional, Group 4) into rows of
// 1-bit samples, as the CCITTFaxDecode filter delivers them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace pdf::filter {

// The filter's DecodeParms, with their defaults.
struct FaxParams {
  int k = 0;  // < 0 Group 4, 0 Group 3 1-D, > 0 Group 3 mixed 1-D and 2-D
  bool end_of_line = false;
  bool encoded_byte_align = false;
  int columns = 1728;
  int rows = 0;  // 0: as many as the data holds
  bool end_of_block = true;
  bool black_is_1 = false;
  int damaged_rows_before_error = 0;
};

// Decodes rows of (Columns + 7) / 8 bytes each, black as 0 bits unless
// BlackIs1, until Rows rows, the end-of-block code or the end of the data,
// never more than `limit` bytes. Rows the data damages are reported in
// `damage` (when given) and, while DamagedRowsBeforeError allows, replaced
// by the row above; decoding stops at the first one beyond that, keeping
// the rows before it. Fails only when no row could be decoded.
base::Result<std::vector<uint8_t>> ccitt_fax(std::span<const uint8_t> in, const FaxParams& params, uint64_t limit,
                                             std::string* damage = nullptr);

}  // namespace pdf::filter
