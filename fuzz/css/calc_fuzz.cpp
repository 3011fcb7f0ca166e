// Fuzzes math functions: parsing, folding and evaluation against a context taken from the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "css/component_value.h"
#include "css/values_length.h"

// The leading bytes, when there are enough, are copied raw into the context's font size and
// viewport width, so NaN, infinities and negative sizes reach the evaluation.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  css::LengthContext ctx;
  if (size >= sizeof(float) * 2) {
    std::memcpy(&ctx.font_size, data, sizeof(float));
    std::memcpy(&ctx.viewport_width, data + sizeof(float), sizeof(float));
    data += sizeof(float) * 2;
    size -= sizeof(float) * 2;
  }
  // Input may close the parenthesis itself: "1px) 2px" becomes "calc(1px) 2px)", which yields
  // several top-level values, hence the loop.
  std::string text = "calc(" + std::string(reinterpret_cast<const char*>(data), size) + ")";
  css::ComponentValues values = css::parse_component_values(text);
  for (const auto& v : values) {
    if (auto l = css::parse_length_percentage(v)) {
      (void)css::compute_length_percentage(*l, ctx);
      (void)css::resolve_length(*l, ctx, 300);
    }
    (void)css::math_function_number(v);
    (void)css::parse_integer(v);
  }
  return 0;
}
