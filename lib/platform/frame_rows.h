// Copying a frame into a presentation buffer row by row, keeping only the rows that changed.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// Rows [first, end) of the buffer that a copy changed.
struct RowRun {
  uint32_t first = 0, end = 0;
  bool operator==(const RowRun&) const = default;
};

// A presentation buffer of 32-bit pixels: `pitch` bytes from one row to the next.
struct PixelBuffer {
  uint8_t* pixels = nullptr;
  uint32_t width = 0, height = 0;
  int pitch = 0;
};

// Copies the `width` × `height` frame of 0x00RRGGBB pixels into the buffer
// from its top-left corner; the buffer's pixels outside the frame take
// `margin`. Rows whose pixels already match are left alone, and the rows
// written come back as runs, top to bottom, so only they need showing.
std::vector<RowRun> copy_changed_rows(const uint32_t* frame, uint32_t width, uint32_t height, PixelBuffer buffer,
                                      uint32_t margin);

}  // namespace platform
