// Fuzzes writing component values back to text: reading the text back and
// writing it again must give the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "css/serialize.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto values = css::parse_component_values(text);
  std::string out;
  css::serialize_component_values(values, out);
  auto again = css::parse_component_values(out);
  std::string out_again;
  css::serialize_component_values(again, out_again);
  if (out != out_again) std::abort();
  return 0;
}
