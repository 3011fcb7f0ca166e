#include "page/steps.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "net/ascii.h"

namespace page {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A valid floating-point number as forms write them ("-1.5", "2e3"), none otherwise.
std::optional<double> parse_number(std::string_view text) {
  if (text.empty() || text.front() == '+' || text.back() == '.') return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<double> number_attribute(const dom::ElementData& e, std::string_view name) {
  auto value = e.get_attribute(name);
  return value ? parse_number(*value) : std::nullopt;
}

// The nearest value on the steps at or beyond `value` going `up` (or down).
double aligned(const StepBounds& b, double value, bool up) {
  double k = (value - b.base) / b.step;
  double whole = std::round(k);
  if (std::fabs(k - whole) < 1e-9) return b.base + whole * b.step;
  return b.base + (up ? std::ceil(k) : std::floor(k)) * b.step;
}

// The value kept within the bounds, on a step inside them.
double clamped(const StepBounds& b, double value) {
  if (value < b.min) value = aligned(b, b.min, true);
  if (value > b.max) value = aligned(b, b.max, false);
  return value;
}

}  // namespace

std::optional<StepBounds> step_bounds(const dom::ElementData& input) {
  if (input.name != "input") return std::nullopt;
  std::string type = net::lower_ascii(input.get_attribute("type").value_or(""));
  if (type != "range" && type != "number") return std::nullopt;
  StepBounds b{-kInfinity, kInfinity, 1, 0, type == "range"};
  auto min = number_attribute(input, "min"), max = number_attribute(input, "max");
  if (b.range) {
    b.min = min.value_or(0);
    b.max = std::fmax(max.value_or(100), b.min);
  } else {
    b.min = min.value_or(-kInfinity);
    b.max = max.value_or(kInfinity);
  }
  if (auto step = number_attribute(input, "step"); step && *step > 0) b.step = *step;
  if (min) {
    b.base = *min;
  } else if (auto value = number_attribute(input, "value"); value && !b.range) {
    b.base = *value;
  }
  return b;
}

double range_value(const StepBounds& b, std::string_view text) {
  auto value = parse_number(text);
  double v = value ? std::clamp(*value, b.min, b.max) : b.min + (b.max - b.min) / 2;
  // The nearest step, the higher of two as near.
  double stepped = b.base + std::floor((v - b.base) / b.step + 0.5) * b.step;
  if (stepped > b.max) stepped -= b.step;
  return stepped >= b.min ? stepped : v;
}

std::optional<std::string> stepped_value(const StepBounds& b, std::string_view text, int steps) {
  if (b.min > b.max || steps == 0) return std::nullopt;
  bool up = steps > 0;
  double before = b.range ? range_value(b, text) : parse_number(text).value_or(0);
  double value = aligned(b, before, up);
  if (value == before) {
    value += steps * b.step;
  } else {
    value += (steps - (up ? 1 : -1)) * b.step;
  }
  value = clamped(b, value);
  if (up ? value <= before : value >= before) {
    // Stepping a number without a value gives it one even where it does not move.
    if (b.range || parse_number(text)) return std::nullopt;
  }
  return number_text(value);
}

std::string range_value_at(const StepBounds& b, double fraction) {
  return number_text(range_value(b, number_text(b.min + std::clamp(fraction, 0.0, 1.0) * (b.max - b.min))));
}

std::string number_text(double value) {
  char rounded[32];
  std::snprintf(rounded, sizeof rounded, "%.15g", value);
  double v = std::strtod(rounded, nullptr);
  if (v == 0) return "0";
  // Plain digits between a millionth and 1e21, as scripts write numbers.
  bool plain = std::fabs(v) >= 1e-6 && std::fabs(v) < 1e21;
  char out[64];
  auto [end, error] = plain ? std::to_chars(out, out + sizeof out, v, std::chars_format::fixed)
                            : std::to_chars(out, out + sizeof out, v);
  return error == std::errc() ? std::string(out, end) : std::string(rounded);
}

}  // namespace page
