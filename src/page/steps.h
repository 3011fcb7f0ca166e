// Stepping range and number inputs: their bounds and step as the attributes
// give them, and the value an arrow key or a point on a range's track gives.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dom/dom.h"

namespace page {

// The bounds of a range or number input (a number input without min or max
// has none on that side), its step (never zero; "any" steps by 1 too) and
// the base its steps count from.
struct StepBounds {
  double min, max, step, base;
  bool range;
};
// None for an element that is not a range or number input.
std::optional<StepBounds> step_bounds(const dom::ElementData& input);

// The value a range shows for `text`: within its bounds on its nearest step,
// its middle when `text` is no number.
double range_value(const StepBounds& b, std::string_view text);

// The value after `steps` steps up (down when negative) from `text` (0 when
// it is no number): a value off the steps goes to the next one that way, and
// the result stays within the bounds. None when the value would not move.
std::optional<std::string> stepped_value(const StepBounds& b, std::string_view text, int steps);

// The value of a range at a point `fraction` (0 to 1) along its track, on its steps.
std::string range_value_at(const StepBounds& b, double fraction);

// A number written as scripts write it, after rounding away the noise that
// adding steps leaves (0.1 + 0.2 is "0.3").
std::string number_text(double value);

}  // namespace page
