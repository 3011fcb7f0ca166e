/*
 * Brings a presentation buffer up to date with a frame, writing as little as it can. For each
 * buffer row, copy_changed_rows works out how many pixels come from the frame, asks row_matches
 * whether the row already holds them plus the margin, and calls write_row only when it doesn't.
 */
#include "platform/frame_rows.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// True when the buffer row already holds `src` then the margin colour to its end.
bool row_matches(const uint32_t* dst, const uint32_t* src, uint32_t from_frame, uint32_t width, uint32_t margin) {
  if (from_frame > 0 && std::memcmp(dst, src, size_t(from_frame) * 4) != 0) return false;
  for (uint32_t x = from_frame; x < width; ++x) {
    if (dst[x] != margin) return false;
  }
  return true;
}

void write_row(uint32_t* dst, const uint32_t* src, uint32_t from_frame, uint32_t width, uint32_t margin) {
  if (from_frame > 0) std::memcpy(dst, src, size_t(from_frame) * 4);
  std::fill(dst + from_frame, dst + width, margin);
}

}  // namespace

std::vector<RowRun> copy_changed_rows(const uint32_t* frame, uint32_t width, uint32_t height, PixelBuffer buffer,
                                      uint32_t margin) {
  std::vector<RowRun> runs;
  uint32_t across = std::min(width, buffer.width);
  for (uint32_t y = 0; y < buffer.height; ++y) {
    auto* dst = reinterpret_cast<uint32_t*>(buffer.pixels + size_t(y) * size_t(buffer.pitch));
    bool in_frame = y < height;
    const uint32_t* src = in_frame ? frame + size_t(y) * width : nullptr;
    uint32_t from_frame = in_frame ? across : 0;
    // Rows below the frame have from_frame 0, so the null src is never read and the whole row is
    // compared with the margin.
    if (row_matches(dst, src, from_frame, buffer.width, margin)) continue;
    write_row(dst, src, from_frame, buffer.width, margin);
    // Rows 4, 5 and 9 written give the runs [4, 6) and [9, 10).
    if (!runs.empty() && runs.back().end == y) {
      runs.back().end = y + 1;
    } else {
      runs.push_back({y, y + 1});
    }
  }
  return runs;
}

}  // namespace platform
