// Fuzzes the canvas font shorthand: what parses writes back as text that parses to the same font.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "canvas/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  canvas::FontSpec spec;
  if (!canvas::parse_font(spec, text)) return 0;
  const std::string written = canvas::serialize_font(spec);
  canvas::FontSpec again;
  if (!canvas::parse_font(again, written)) __builtin_trap();
  if (canvas::serialize_font(again) != written) __builtin_trap();
  return 0;
}
