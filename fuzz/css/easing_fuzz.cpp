// Fuzzes timing-function text and the evaluation of what parses.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "css/values_easing.h"

// Evaluates what parses inside, at the ends of and outside the range 0 to 1, and at NaN and
// infinity, with the flag both ways.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto easing = css::parse_easing_text(text);
  if (!easing) return 0;
  for (double x : {-1.0, 0.0, 0.25, 0.5, 0.999, 1.0, 2.0, double(NAN), double(INFINITY)}) {
    (void)easing->evaluate(x, false);
    (void)easing->evaluate(x, true);
  }
  return 0;
}
