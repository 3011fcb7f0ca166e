/*
 * Cleans typed text and counts repeated clicks; ClickCounter keeps its state between calls, so
 * presses must reach it in the order they happened.
 */
#include "platform/input.h"

#include <algorithm>
#include <cmath>

#include "base/utf.h"

namespace platform {

std::string input_text_filter(std::string_view text) {
  std::string out;
  std::string clean = base::sanitize_utf8(text);
  std::string_view view = clean;
  for (size_t pos = 0; pos < view.size();) {
    char32_t c = base::next_utf8(view, pos);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) continue;
    base::append_utf8(out, c);
  }
  return out;
}

namespace {

// The double-click time and half the double-click extent of a desktop's defaults.
constexpr uint32_t kDoubleClickMs = 500;
constexpr float kHalfExtent = 2.0f;

}  // namespace

uint32_t ClickCounter::press(MouseButton button, float x, float y, uint32_t time_ms, float scale) {
  float tolerance = std::fmax(kHalfExtent, 2.0f) * std::fmax(scale, 1.0f);
  // The unsigned subtraction survives a wrap of the millisecond clock: 0x10 minus 0xFFFFFFF0 is
  // 32. The distance is taken from the first press of the series, so small drifts can't add up.
  bool same = last_button == int(button) && uint32_t(time_ms - last_time) <= kDoubleClickMs &&
              std::fabs(x - anchor_x) <= tolerance && std::fabs(y - anchor_y) <= tolerance;
  if (same) {
    count = count == UINT32_MAX ? count : count + 1;
  } else {
    count = 1;
    anchor_x = x;
    anchor_y = y;
  }
  last_button = int(button);
  last_time = time_ms;
  return count;
}

}  // namespace platform
