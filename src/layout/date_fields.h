// Date and time fields: the parts a date, time, month, week or local
// date-and-time input shows (its value's, in the en-US order, else
// placeholders), how wide the control is to hold any value, and the box of
// its picker icon.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace layout {

enum class DateKind : uint8_t { None = 0, Date = 1, Time = 2, DateTimeLocal = 3, Month = 4, Week = 5 };

// The kind of an input's lower-cased type; None for the other types.
DateKind date_kind_of(std::string_view type);

// How much of a time a field shows: to the minute, the second or the
// millisecond.
enum class TimeDetail : uint8_t { Minutes = 0, Seconds = 1, Millis = 2 };

// What a value (its seconds and fraction) and a step attribute ask to show;
// the finer of the two.
TimeDetail time_detail(std::string_view value, std::string_view step);

// One part of the shown text: a field, padded 1 px on each side, or the
// text between two fields.
struct DatePart {
  std::string text;
  bool field = false;
};

// The parts shown for a value: its fields when it is a valid value of the
// kind, else the placeholders ("mm/dd/yyyy", "--:-- --", ...).
std::vector<DatePart> date_parts(DateKind kind, std::string_view value, TimeDetail detail);

// The width of the parts of the widest value: each field as wide as the
// widest text it can hold (its placeholder, its digits or its names).
float date_parts_width(DateKind kind, TimeDetail detail, const std::function<float(std::string_view)>& measure);

// Field padding on each side of one field.
constexpr float kDateFieldPadding = 1;

// The picker icon after the fields: a square of `side`, `padding` round
// it, `gap` before it (a calendar for dates, a clock for times).
struct DateIcon {
  float side = 0, padding = 0, gap = 0;
  bool clock = false;
  float outer() const { return side + 2 * padding; }
};
DateIcon date_icon(DateKind kind, float font_size);

}  // namespace layout
