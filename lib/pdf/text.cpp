/*
 * Copies extracted text byte by byte into an output string, swapping each three-byte ligature for
 * its letters.
 */
#include "pdf/text.h"

namespace pdf::text {

void expand_ligature(std::string& out, std::string_view run) {
  static constexpr const char* letters[7] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
  for (size_t i = 0; i < run.size(); ++i) {
    // U+FB00..U+FB06 are EF AC 80..86 in UTF-8.
    if (i + 2 < run.size() && uint8_t(run[i]) == 0xEF && uint8_t(run[i + 1]) == 0xAC && uint8_t(run[i + 2]) >= 0x80 &&
        uint8_t(run[i + 2]) <= 0x86) {
      out += letters[uint8_t(run[i + 2]) - 0x80];
      // The loop's own step passes the third byte of the sequence.
      i += 2;
      continue;
    }
    out += run[i];
  }
}

}  // namespace pdf::text
