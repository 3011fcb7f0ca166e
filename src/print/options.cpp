// Print options, page ranges, paper sizes and the dates printing shows.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <ctime>

#include "print/options.h"

namespace print {

namespace {

// The result is a view into the caller's text, so it lives only as long as that text; a string of
// blanks alone gives an empty view.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Folds A to Z only, whatever the locale is; the bytes of multi-byte UTF-8 characters pass through
// unchanged.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// A sheet number: 1 to a million, digits only.
std::optional<uint32_t> sheet_number(std::string_view s) {
  // Seven characters are enough for 1000000 and cannot overflow 32 bits. Leading zeros count
  // towards them, so "0000012" is 12 but "00000012" is refused.
  if (s.empty() || s.size() > 7) return std::nullopt;
  uint32_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The end check refuses a number with anything after it, such as "2-3", which is what remains of
  // "1-2-3" once the caller has split it at its first hyphen.
  if (ec != std::errc() || end != s.data() + s.size() || v == 0 || v > 1000000) return std::nullopt;
  return v;
}

// Reads a factor or a percentage, so "1.5" and "150%" both give 1.5; a lone "%" leaves nothing to
// read and gives none.
std::optional<float> scale_value(std::string_view s) {
  bool percent = !s.empty() && s.back() == '%';
  if (percent) s.remove_suffix(1);
  float v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  if (percent) v /= 100;
  // The small margin lets the limits themselves through after rounding, as when "10%" is divided
  // by 100. The test is negated so that a NaN, which from_chars can read, fails it too.
  if (!(v >= 0.1f - 1e-6f && v <= 2.0f + 1e-6f)) return std::nullopt;
  return v;
}

// Splits the options text at blanks and semicolons; a piece of digits,
// hyphens and commas right after "pages=..." continues its range list, so
// "pages=1-3, 5" reads as one item.
std::vector<std::string> items(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == ';')) ++i;
    size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != ';') ++i;
    // Only trailing separators get here with nothing read; the outer loop then ends.
    if (start == i) continue;
    std::string_view piece = text.substr(start, i - start);
    // The comma may sit on either side of the blank, so "1-3, 5" and "1-3 ,5" both join. Without a
    // comma, as in "pages=1 2", the "2" stays an item of its own, which PrintOptions::parse
    // refuses as unknown.
    bool continues = !out.empty() && lower(out.back()).starts_with("pages=") &&
                     (out.back().back() == ',' || piece.front() == ',') &&
                     piece.find_first_not_of("0123456789-,") == std::string_view::npos;
    if (continues) out.back() += piece;
    else out.emplace_back(piece);
  }
  return out;
}

// Territories whose paper is Letter.
bool letter_territory(std::string_view locale) {
  size_t underscore = locale.find('_');
  if (underscore == std::string_view::npos) return false;
  // Two characters after the underscore are compared, so "en_US.UTF-8" gives "US"; the match is
  // case-sensitive.
  std::string_view t = locale.substr(underscore + 1, 2);
  for (std::string_view code : {"US", "CA", "MX", "PH", "CL", "CO", "VE", "PR", "GT", "CR", "PA", "DO", "SV", "NI"})
    if (t == code) return true;
  return false;
}

}  // namespace

// Gives the ranges in the order written, overlaps included, since expand_page_ranges sorts and
// merges them. One bad part refuses the whole text.
std::optional<std::vector<PageRange>> parse_page_ranges(std::string_view text) {
  std::vector<PageRange> out;
  text = trim(text);
  if (text.empty()) return std::nullopt;
  size_t start = 0;
  // The bound includes the text's end so that a trailing comma, as in "1,", leaves one more empty
  // part, which sheet_number refuses.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string_view part = trim(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    size_t dash = part.find('-');
    PageRange r;
    if (dash == std::string_view::npos) {
      auto n = sheet_number(part);
      if (!n) return std::nullopt;
      r = {*n, *n};
    } else {
      std::string_view a = trim(part.substr(0, dash)), b = trim(part.substr(dash + 1));
      if (a.empty() && b.empty()) return std::nullopt;
      // An open side takes its limit: "-3" is 1 to 3, and "4-" runs from 4 to kToEnd, whatever the
      // document's length. A reversed range such as "5-2" is refused.
      auto first = a.empty() ? std::optional<uint32_t>(1) : sheet_number(a);
      auto last = b.empty() ? std::optional<uint32_t>(PageRange::kToEnd) : sheet_number(b);
      if (!first || !last || *last < *first) return std::nullopt;
      r = {*first, *last};
    }
    out.push_back(r);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// Writes text that parse_page_ranges reads back to the same ranges, such as "1-3, 5, 8-"; no
// ranges give an empty string, which that parser refuses.
std::string format_page_ranges(const std::vector<PageRange>& ranges) {
  std::string out;
  for (const PageRange& r : ranges) {
    if (!out.empty()) out += ", ";
    out += std::to_string(r.first);
    if (r.last == PageRange::kToEnd) out += "-";
    else if (r.last != r.first) out += "-" + std::to_string(r.last);
  }
  return out;
}

// Gives sheet numbers from 1, ascending and without repeats: "3, 1-2, 2, 9" of 4 sheets gives 1,
// 2, 3. No ranges means every sheet, whereas ranges wholly past the end give an empty list, a case
// print_shown_pdf handles itself.
std::vector<uint32_t> expand_page_ranges(const std::vector<PageRange>& ranges, uint32_t count) {
  std::vector<uint32_t> out;
  if (ranges.empty()) {
    for (uint32_t k = 1; k <= count; ++k) out.push_back(k);
    return out;
  }
  // Indexed by sheet number, so slot 0 stays unused.
  std::vector<bool> chosen(count + 1, false);
  for (const PageRange& r : ranges)
    for (uint32_t k = r.first; k <= std::min(r.last, count); ++k) chosen[k] = true;
  for (uint32_t k = 1; k <= count; ++k)
    if (chosen[k]) out.push_back(k);
  return out;
}

// Starts from the defaults and applies items from left to right, so a later one overrides an
// earlier one. The first bad item fails the whole parse.
base::Result<PrintOptions> PrintOptions::parse(std::string_view text) {
  PrintOptions o;
  o.paper = default_paper();
  for (const std::string& item : items(text)) {
    std::string key = lower(item), value;
    // An item without "=" is its own key with an empty value, so a bare "paper" fails as an
    // unknown paper.
    if (size_t eq = item.find('='); eq != std::string::npos) {
      key = lower(item.substr(0, eq));
      value = item.substr(eq + 1);
    }
    // Values are matched in lower case, while error messages quote them as typed.
    std::string v = lower(value);
    if (key == "portrait" || key == "landscape") {
      o.landscape = key == "landscape";
    } else if (key == "paper") {
      if (v == "a4") o.paper = 0;
      else if (v == "letter") o.paper = 1;
      else if (v == "legal") o.paper = 2;
      else return base::fail("unknown paper " + value);
    } else if (key == "margins") {
      if (v == "default") o.margins = 0;
      else if (v == "none") o.margins = 1;
      else if (v == "minimum") o.margins = 2;
      else return base::fail("unknown margins " + value);
    } else if (key == "pages") {
      auto ranges = parse_page_ranges(value);
      if (!ranges) return base::fail("bad page range " + value);
      o.pages = std::move(*ranges);
    } else if (key == "scale" && scale_value(v)) {
      o.scale = *scale_value(v);
    } else if (key == "headers" || key == "no-headers") {
      o.headers_footers = key == "headers";
    } else if (key == "backgrounds" || key == "no-backgrounds") {
      o.background = key == "backgrounds";
    } else {
      return base::fail("unknown print option " + item);
    }
  }
  return o;
}

uint8_t default_paper() {
  // The first variable that is set and not empty decides alone: with LC_PAPER at "C", which names
  // no territory, the answer is A4 even if LANG is "en_US".
  for (const char* name : {"LC_PAPER", "LC_ALL", "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v) return letter_territory(v) ? 1 : 0;
  }
  return 0;
}

// Sizes are upright and in units of 96 to the inch: 8.5 x 96 = 816, and 210 / 25.4 x 96 is about
// 793.7. A number other than 1 or 2 gives A4.
std::pair<float, float> paper_size(uint8_t paper) {
  switch (paper) {
    case 1: return {816, 1056};                  // 8.5 x 11 in
    case 2: return {816, 1344};                  // 8.5 x 14 in
    default: return {793.70079f, 1122.51969f};  // 210 x 297 mm
  }
}

std::string utc_date_today() {
  auto now = std::chrono::system_clock::now();
  auto days = std::chrono::floor<std::chrono::days>(now);
  std::chrono::year_month_day ymd{days};
  // A clock set before 1970 reads as 1970-01-01.
  if (days.time_since_epoch().count() < 0) ymd = std::chrono::year_month_day{std::chrono::sys_days{}};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
  return buf;
}

// Uses the machine's local time zone, unlike utc_date_today, so the two can name different days at
// the same moment.
std::string header_date(int64_t unix_seconds) {
  std::time_t t = std::time_t(unix_seconds);
  std::tm local{};
  localtime_r(&t, &local);
  // Twelve-hour clock: hours 0 and 12 both show as 12, so 00:05 is "12:05 AM" and 13:05 is "1:05
  // PM".
  int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%d/%d/%d, %d:%02d %s", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900, hour,
                local.tm_min, local.tm_hour < 12 ? "AM" : "PM");
  return buf;
}

}  // namespace print
