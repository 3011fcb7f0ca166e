// Fuzzes canvas colour strings: a parsed colour writes back as text that parses to the same written form.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "canvas/canvas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<canvas::Color> c = canvas::parse_color(text);
  if (!c) return 0;
  const std::string written = canvas::serialize_color(*c);
  std::optional<canvas::Color> again = canvas::parse_color(written);
  if (!again || canvas::serialize_color(*again) != written) __builtin_trap();
  return 0;
}
