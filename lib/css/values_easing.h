// Timing functions, times and the list values of the transition and animation properties.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace css {

struct ComponentValue;
struct Declaration;

// An immutable list shared between declarations and computed styles.
template <class T>
using SharedList = std::shared_ptr<const std::vector<T>>;

struct LinearStop {
  float input, output;
  bool operator==(const LinearStop&) const = default;
};

// A timing function: maps input progress to output progress.
struct Easing {
  enum Kind : uint8_t { Linear = 0, CubicBezier = 1, Steps = 2, LinearStops = 3 };
  enum StepPosition : uint8_t { JumpStart = 0, JumpEnd = 1, JumpNone = 2, JumpBoth = 3 };
  uint8_t kind = Linear;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // CubicBezier
  uint8_t step_position = JumpEnd;      // Steps
  uint32_t step_count = 1;              // Steps
  SharedList<LinearStop> stops;         // LinearStops

  static Easing cubic(float x1, float y1, float x2, float y2) {
    Easing e;
    e.kind = CubicBezier;
    e.x1 = x1, e.y1 = y1, e.x2 = x2, e.y2 = y2;
    return e;
  }
  static Easing steps(uint32_t count, uint8_t position) {
    Easing e;
    e.kind = Steps;
    e.step_count = count;
    e.step_position = position;
    return e;
  }
  static Easing ease() { return cubic(0.25f, 0.1f, 0.25f, 1.0f); }

  // The output progress at `progress`; `before` is set in an effect's before
  // phase (only steps read it). Never fails.
  double evaluate(double progress, bool before = false) const;
  bool operator==(const Easing& o) const;
  // The CSS text script reads: a keyword where one names exactly these
  // values, otherwise the function form.
  std::string to_css() const;
};

// A number in easing text: four decimals at most, trailing zeros and point
// removed, -0 written as 0.
std::string format_easing_number(float value);

std::optional<Easing> parse_easing(const ComponentValue& value);
// Tokenizes the text; exactly one non-whitespace component value must remain.
std::optional<Easing> parse_easing_text(std::string_view text);

// A time in milliseconds: a dimension in s or ms, or calc() giving a time.
std::optional<float> parse_time(const ComponentValue& value);
// Evaluates the arguments of calc() in a time context; nothing unless the
// result is a time.
std::optional<float> eval_time_calc(std::span<const ComponentValue> args);

struct TransitionProperty {
  enum Kind : uint8_t { All = 0, None = 1, Named = 2 };
  uint8_t kind = All;
  std::shared_ptr<const std::string> name;  // Named: lower-cased, vendor prefix removed
};

// Absent means none.
using AnimationName = std::shared_ptr<const std::string>;

std::optional<TransitionProperty> parse_transition_property_item(const ComponentValue& value);
// A present name, an absent name (none), or nothing when the value is not a name.
std::optional<AnimationName> parse_animation_name_item(const ComponentValue& value);
std::optional<float> parse_iteration_count_item(const ComponentValue& value);

// The values cut at top-level commas, each item without whitespace; an empty
// item (two commas in a row, a comma at either end) is an empty list.
std::vector<std::vector<const ComponentValue*>> split_list_items(
    std::span<const ComponentValue> values);

// Whole-declaration list parsers (every comma item exactly one value).
SharedList<float> parse_transition_durations(std::span<const ComponentValue> values);
SharedList<float> parse_delays(std::span<const ComponentValue> values);
SharedList<Easing> parse_timing_functions(std::span<const ComponentValue> values);
SharedList<float> parse_iteration_counts(std::span<const ComponentValue> values);
SharedList<uint8_t> parse_animation_directions(std::span<const ComponentValue> values);
SharedList<uint8_t> parse_fill_modes(std::span<const ComponentValue> values);

// Every property whose name begins with "transition" or "animation": appends
// the longhand Declarations (kinds 112 to 123) and returns true, or returns
// false with nothing appended.
bool parse_animation_property(std::string_view name, std::span<const ComponentValue> values,
                              std::vector<Declaration>& out);

}  // namespace css
