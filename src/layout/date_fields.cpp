/*
 * Parses a date or time value strictly and turns it into the list of texts and separators shown,
 * and measures how wide that list can get. Two descriptions run side by side: shape_of gives the
 * fields and separators of a kind, field_texts the value's text for each of those fields, and
 * date_parts joins them by index. The parsers share one cursor, `at`, which each moves past what
 * it accepts, so they must be called in the order of the text. A value that fails anywhere leaves
 * the whole shape showing placeholders. Nothing is kept between calls.
 */
#include "layout/date_fields.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace layout {

namespace {

constexpr std::string_view kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
constexpr std::string_view kMonthNamePlaceholder = "---------";

// The fields of a parsed value; those its kind has not stay 0.
struct DateValue {
  std::string year;  // as written, four digits or more
  int month = 0, day = 0, week = 0, hour = 0, minute = 0, second = 0;
  std::string fraction;  // the written digits after the seconds' point
};

bool digit(char c) { return c >= '0' && c <= '9'; }

// `count` digits at `at` (or `count` and more with `more`), moving past them.
std::optional<std::string> digits(std::string_view text, size_t& at, size_t count, bool more = false) {
  // `at` moves only on success. Without `more` a longer run is not refused here: from "123" with a
  // count of 2 this takes "12" and leaves the "3" for the next separator or the final length check
  // to reject.
  size_t end = at;
  while (end < text.size() && digit(text[end]) && (more || end - at < count)) ++end;
  if (end - at < count) return std::nullopt;
  std::string out(text.substr(at, end - at));
  at = end;
  return out;
}

std::optional<int> number(std::string_view text, size_t& at, size_t count) {
  auto d = digits(text, at, count);
  if (!d) return std::nullopt;
  return std::stoi(*d);
}

bool take(std::string_view text, size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

bool leap(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(long long year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month indexes the table, so it must already be 1 to 12.
  return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

// The weekday of 1 January (0 Sunday), by Gauss's rule.
int new_year_weekday(long long y) {
  long long p = y - 1;
  // For 2024, p is 2023 and the sum is 1 + 5*3 + 4*23 + 6*23 = 246, which leaves 1, a Monday.
  return int((1 + 5 * (p % 4) + 4 * (p % 100) + 6 * (p % 400)) % 7);
}

// A year has 53 weeks when it starts on a Thursday, or on a Wednesday in a leap year.
int weeks_in_year(long long y) {
  int d = new_year_weekday(y);
  // 2020 is a leap year starting on a Wednesday, so 53 weeks and "2020-W53" is accepted; 2021
  // starts on a Friday, so "2021-W53" is not.
  return d == 4 || (d == 3 && leap(y)) ? 53 : 52;
}

// A year of four digits or more, greater than 0; "-"; a month 01..12.
bool year_month(std::string_view text, size_t& at, DateValue& v) {
  auto y = digits(text, at, 4, true);
  // The limit of nine digits is tested before std::stoll, so the conversion cannot overflow and
  // throw.
  if (!y || y->size() > 9 || std::stoll(*y) <= 0 || !take(text, at, '-')) return false;
  auto m = number(text, at, 2);
  if (!m || *m < 1 || *m > 12) return false;
  v.year = *y;
  v.month = *m;
  return true;
}

bool parse_date(std::string_view text, size_t& at, DateValue& v) {
  if (!year_month(text, at, v) || !take(text, at, '-')) return false;
  auto d = number(text, at, 2);
  // Relies on year_month having filled in the year and month: "2023-02-29" fails here because 2023
  // gives 28 days.
  if (!d || *d < 1 || *d > days_in_month(std::stoll(v.year), v.month)) return false;
  v.day = *d;
  return true;
}

// HH:MM, then :SS and a fraction of one to three digits, each optional.
bool parse_time(std::string_view text, size_t& at, DateValue& v) {
  auto h = number(text, at, 2);
  if (!h || *h > 23 || !take(text, at, ':')) return false;
  auto m = number(text, at, 2);
  if (!m || *m > 59) return false;
  v.hour = *h;
  v.minute = *m;
  // Stopping early is a success that may leave text unread; callers compare the cursor with the
  // length to refuse it.
  if (!take(text, at, ':')) return true;
  auto s = number(text, at, 2);
  if (!s || *s > 59) return false;
  v.second = *s;
  if (!take(text, at, '.')) return true;
  // Takes the whole run of digits so that a fourth one is seen and refused.
  auto f = digits(text, at, 1, true);
  if (!f || f->size() > 3) return false;
  v.fraction = *f;
  return true;
}

std::optional<DateValue> parse_value(DateKind kind, std::string_view text) {
  DateValue v;
  size_t at = 0;
  bool ok = false;
  switch (kind) {
    case DateKind::Date:
      ok = parse_date(text, at, v);
      break;
    case DateKind::Month:
      ok = year_month(text, at, v);
      break;
    case DateKind::Time:
      ok = parse_time(text, at, v);
      break;
    case DateKind::DateTimeLocal:
      // The && chain runs left to right, which keeps the shared cursor in step with the text.
      ok = parse_date(text, at, v) && (take(text, at, 'T') || take(text, at, ' ')) && parse_time(text, at, v);
      break;
    case DateKind::Week: {
      auto y = digits(text, at, 4, true);
      if (!y || y->size() > 9 || std::stoll(*y) <= 0 || !take(text, at, '-') || !take(text, at, 'W')) break;
      auto w = number(text, at, 2);
      if (!w || *w < 1 || *w > weeks_in_year(std::stoll(*y))) break;
      v.year = *y;
      v.week = *w;
      ok = true;
      break;
    }
    case DateKind::None:
      break;
  }
  // Text left after a good value, as in "2024-05-01x", makes it invalid. A partly filled `v` never
  // gets out.
  if (!ok || at != text.size()) return std::nullopt;
  return v;
}

// The braces build a string of two characters; parentheses would take them as a count and a
// character.
std::string two(int n) { return std::string{char('0' + n / 10 % 10), char('0' + n % 10)}; }

// One field of the widest values: its placeholder, `digits` figures, or
// one of a few names.
struct FieldShape {
  std::string_view placeholder;
  size_t figures = 0;
  std::vector<std::string_view> names;
};
struct Shape {
  std::string_view leading;  // the text before the first field
  std::vector<FieldShape> fields;
  // One entry shorter than `fields`: between[i - 1] stands before fields[i].
  std::vector<std::string_view> between;  // the text before each field after the first
};

void add(Shape& s, std::string_view before, FieldShape f) {
  // The first field's `before` is dropped; text ahead of it belongs in `leading`.
  if (!s.fields.empty()) s.between.push_back(before);
  s.fields.push_back(std::move(f));
}

void date_shape(Shape& s) {
  add(s, "", {"mm", 2, {}});
  add(s, "/", {"dd", 2, {}});
  add(s, "/", {"yyyy", 6, {}});
}

void time_shape(Shape& s, std::string_view before, TimeDetail detail) {
  add(s, before, {"--", 2, {}});
  add(s, ":", {"--", 2, {}});
  // These tests on `detail` must match those in field_texts, or texts and fields no longer line
  // up.
  if (detail != TimeDetail::Minutes) add(s, ":", {"--", 2, {}});
  if (detail == TimeDetail::Millis) add(s, ".", {"---", 3, {}});
  add(s, " ", {"--", 0, {"AM", "PM"}});
}

Shape shape_of(DateKind kind, TimeDetail detail) {
  Shape s;
  switch (kind) {
    case DateKind::Date:
      date_shape(s);
      break;
    case DateKind::Time:
      time_shape(s, "", detail);
      break;
    case DateKind::DateTimeLocal:
      date_shape(s);
      time_shape(s, ", ", detail);
      break;
    case DateKind::Month:
      add(s, "", {kMonthNamePlaceholder, 0, {std::begin(kMonthNames), std::end(kMonthNames)}});
      add(s, " ", {"----", 6, {}});
      break;
    case DateKind::Week:
      s.leading = "Week ";
      add(s, "", {"--", 2, {}});
      add(s, ", ", {"----", 6, {}});
      break;
    case DateKind::None:
      break;
  }
  return s;
}

// The value's text for each field of its shape, in order.
std::vector<std::string> field_texts(DateKind kind, const DateValue& v, TimeDetail detail) {
  std::vector<std::string> out;
  auto date_fields = [&] {
    out.push_back(two(v.month));
    out.push_back(two(v.day));
    out.push_back(v.year);
  };
  auto time_fields = [&] {
    // Hours 0 and 12 both show as 12, and 13 as 1, so 00:05 reads "12:05 AM".
    int h12 = v.hour % 12 == 0 ? 12 : v.hour % 12;
    out.push_back(two(h12));
    out.push_back(two(v.minute));
    if (detail != TimeDetail::Minutes) out.push_back(two(v.second));
    // Pads on the right, as these are decimal places: "5" becomes "500", and no fraction "000".
    if (detail == TimeDetail::Millis) out.push_back((v.fraction + "000").substr(0, 3));
    out.push_back(v.hour < 12 ? "AM" : "PM");
  };
  switch (kind) {
    case DateKind::Date:
      date_fields();
      break;
    case DateKind::Time:
      time_fields();
      break;
    case DateKind::DateTimeLocal:
      date_fields();
      time_fields();
      break;
    case DateKind::Month:
      out.push_back(std::string(kMonthNames[v.month - 1]));
      out.push_back(v.year);
      break;
    case DateKind::Week:
      out.push_back(two(v.week));
      out.push_back(v.year);
      break;
    case DateKind::None:
      break;
  }
  return out;
}

// Whether a step attribute (in seconds) falls between whole minutes or
// whole seconds; the default step of 60 does neither.
TimeDetail step_detail(std::string_view step) {
  // strtod needs a terminated string, which a string_view does not promise.
  std::string text(step);
  char* end = nullptr;
  double s = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || !(s > 0) || !std::isfinite(s)) return TimeDetail::Minutes;
  // Rounding to whole milliseconds keeps binary fractions from upsetting the remainders. A step of
  // 90 gives 90000, which leaves 30000 of a minute, so seconds show; 0.5 gives 500 and shows
  // milliseconds.
  double ms = std::round(s * 1000);
  if (std::fmod(ms, 1000) != 0) return TimeDetail::Millis;
  if (std::fmod(ms, 60000) != 0) return TimeDetail::Seconds;
  return TimeDetail::Minutes;
}

}  // namespace

DateKind date_kind_of(std::string_view type) {
  if (type == "date") return DateKind::Date;
  if (type == "time") return DateKind::Time;
  if (type == "datetime-local") return DateKind::DateTimeLocal;
  if (type == "month") return DateKind::Month;
  if (type == "week") return DateKind::Week;
  return DateKind::None;
}

TimeDetail time_detail(std::string_view value, std::string_view step) {
  TimeDetail by_step = step_detail(step);
  // The time part of either kind of value that holds one.
  size_t at = value.find_first_of("T ");
  std::string_view t = at == std::string_view::npos ? value : value.substr(at + 1);
  DateValue v;
  size_t pos = 0;
  TimeDetail by_value = TimeDetail::Minutes;
  if (parse_time(t, pos, v) && pos == t.size()) {
    // Zeros ask for nothing finer: "12:30:00.000" stays at minutes, while "12:30:05" asks for
    // seconds.
    if (v.fraction.find_first_not_of('0') != std::string::npos) {
      by_value = TimeDetail::Millis;
    } else if (v.second != 0) {
      by_value = TimeDetail::Seconds;
    }
  }
  // Works because the enum's values rise with fineness.
  return std::max(by_step, by_value);
}

std::vector<DatePart> date_parts(DateKind kind, std::string_view value, TimeDetail detail) {
  Shape shape = shape_of(kind, detail);
  std::optional<DateValue> v = parse_value(kind, value);
  std::vector<std::string> texts;
  if (v) texts = field_texts(kind, *v, detail);
  std::vector<DatePart> parts;
  if (!shape.leading.empty()) parts.push_back({std::string(shape.leading), false});
  for (size_t i = 0; i < shape.fields.size(); ++i) {
    if (i > 0) parts.push_back({std::string(shape.between[i - 1]), false});
    // `texts` is empty without a valid value, so it is read only when `v` is set.
    parts.push_back({v ? texts[i] : std::string(shape.fields[i].placeholder), true});
  }
  return parts;
}

float date_parts_width(DateKind kind, TimeDetail detail, const std::function<float(std::string_view)>& measure) {
  Shape shape = shape_of(kind, detail);
  float figure = 0;
  // Digits may differ in width, so the widest stands for all and the result does not depend on the
  // value. The view points at the loop variable, so `measure` must not keep it.
  for (char c = '0'; c <= '9'; ++c) figure = std::max(figure, measure(std::string_view(&c, 1)));
  // `leading` is empty except for weeks, so `measure` must accept empty text.
  float w = measure(shape.leading);
  for (const FieldShape& f : shape.fields) {
    // With digits 8 px wide, a year of 6 figures takes at least 48 px, plus 2 px of padding.
    float widest = std::max(measure(f.placeholder), figure * float(f.figures));
    for (std::string_view name : f.names) widest = std::max(widest, measure(name));
    w += widest + 2 * kDateFieldPadding;
  }
  for (std::string_view between : shape.between) w += measure(between);
  return w;
}

DateIcon date_icon(DateKind kind, float font_size) {
  // Sides are kept to whole 64ths of a pixel, down.
  auto sixty_fourths = [](float v) { return std::floor(v * 64) / 64; };
  if (kind == DateKind::Time) return {sixty_fourths(1.05f * font_size), 3, 8, true};
  return {sixty_fourths(font_size), 2, 0, false};
}

}  // namespace layout
