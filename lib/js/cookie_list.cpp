/*
 * Keeps a cookie list in step with the text scripts assign to it and turns it back into one
 * string. set_from_script cuts an assignment at its semicolons, takes the first piece as the pair
 * and reads the rest as attributes that can drop the pair or cancel the change. seed passes each
 * piece of a header through that same function, so both ways in keep names unique and never store
 * a wholly empty pair. The list belongs to the caller; nothing is remembered here between calls.
 */
#include "js/cookie_list.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "base/utf.h"
#include "net/ascii.h"

namespace cookies {
namespace {

std::string trimmed(std::string_view s) { return std::string(base::trim_unicode_white_space(s)); }

// Decimal digits only, optionally after a sign; none on overflow.
std::optional<int64_t> parse_signed(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  uint64_t value = 0;
  // The negative side reaches one further, so -9223372036854775808 parses while the same digits
  // without the minus sign give none.
  const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                  : uint64_t(std::numeric_limits<int64_t>::max());
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    // Tested before multiplying: value * 10 + digit passes limit exactly when value exceeds (limit
    // - digit) / 10, so value never wraps.
    if (value > (limit - uint64_t(c - '0')) / 10) return std::nullopt;
    value = value * 10 + uint64_t(c - '0');
  }
  // Negating value - 1 and then taking off one more turns 5 into -4 and then -5, and lets 2^63
  // reach the lowest int64_t without a signed overflow.
  return negative ? int64_t(-(value - 1)) - 1 : int64_t(value);
}

std::optional<uint32_t> parse_unsigned(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + uint64_t(c - '0');
    // Checked after each digit, so the 64-bit value cannot wrap however long the text is.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return uint32_t(value);
}

// Days from 1970-01-01 to the given proleptic Gregorian date; the day is
// not checked against the month, so day 0 is the month before's last.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March, which puts the leap day at the end of a year: January 1970
  // belongs to year 1969.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // For 1970-01-01 this is (153 * 10 + 2) / 5 + 0 = 306. With era 4 and yoe 369, doe is 135080,
  // and 584388 + 135080 - 719468 gives day 0.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The day an Expires value names, in Unix seconds at 00:00 UTC; none when the
// month, the day or the year is missing.
std::optional<int64_t> expires_day(std::string_view value) {
  static constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                               "jul", "aug", "sep", "oct", "nov", "dec"};
  std::string text = net::lower_ascii(value);
  std::optional<int64_t> month, day, year;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = std::min(text.find_first_of(" ,-", start), text.size());
    std::string_view token = std::string_view(text).substr(start, end - start);
    start = end + 1;
    if (token.empty()) continue;
    auto named = std::find(kMonths.begin(), kMonths.end(), token.substr(0, 3));
    if (token.size() >= 3 && named != kMonths.end()) {
      month = named - kMonths.begin() + 1;
      continue;
    }
    auto number = parse_unsigned(token);
    // Weekday names, zone names and times such as 00:00:00 are not plain numbers, so they are
    // passed over.
    if (!number) continue;
    if (*number < 32) {
      if (!day) day = *number;
    } else {
      year = *number <= 99 ? *number + 1900 : *number;
    }
  }
  if (!month || !day || !year) return std::nullopt;
  // Even a year near the 32-bit maximum gives about 1.4e17 seconds, which fits int64_t.
  return days_from_civil(*year, *month, *day) * 86400;
}

// Only the first equals sign splits, so "a=b=c" gives "a" and "b=c". The empty optional tells "a"
// from "a=", whose second part is present but empty.
std::pair<std::string_view, std::optional<std::string_view>> split_at_equals(std::string_view piece) {
  size_t eq = piece.find('=');
  if (eq == std::string_view::npos) return {piece, std::nullopt};
  return {piece.substr(0, eq), piece.substr(eq + 1)};
}

}  // namespace

void set_from_script(CookieList& list, std::string_view text, int64_t now_seconds) {
  size_t semi = std::min(text.find(';'), text.size());
  auto [head, tail] = split_at_equals(text.substr(0, semi));
  // Without an equals sign the whole piece is the value of the nameless pair.
  std::string name = tail ? trimmed(head) : std::string();
  std::string value = trimmed(tail ? *tail : head);
  bool remove = false;
  bool http_only = false;
  while (semi < text.size()) {
    size_t next = std::min(text.find(';', semi + 1), text.size());
    auto [key_text, attr] = split_at_equals(text.substr(semi + 1, next - semi - 1));
    semi = next;
    std::string key = net::lower_ascii(trimmed(key_text));
    std::string attr_value = trimmed(attr.value_or(""));
    if (key == "max-age") {
      auto seconds = parse_signed(attr_value);
      remove = seconds && *seconds <= 0;
    } else if (key == "expires") {
      auto day = expires_day(attr_value);
      if (day && *day < now_seconds) remove = true;
    } else if (key == "httponly") {
      http_only = true;
    }
  }
  // The browser refuses an HttpOnly cookie from script, and document.cookie
  // never shows one.
  if (http_only) return;
  // The old pair goes even when the new one is not stored, which is how a deletion works. This
  // must run before name is moved from below.
  std::erase_if(list, [&name](const auto& pair) { return pair.first == name; });
  if (!remove && (!name.empty() || !value.empty())) list.emplace_back(std::move(name), std::move(value));
}

void seed(CookieList& list, std::string_view header, int64_t now_seconds) {
  size_t start = 0;
  while (start <= header.size()) {
    size_t end = std::min(header.find(';', start), header.size());
    std::string_view piece = base::trim_unicode_white_space(header.substr(start, end - start));
    // A piece holds no semicolon, so no attribute is ever read from it. With repeated names the
    // last wins: "a=1; b=2; a=3" leaves b=2, then a=3.
    if (!piece.empty()) set_from_script(list, piece, now_seconds);
    start = end + 1;
  }
}

std::string to_text(const CookieList& list) {
  std::string out;
  for (const auto& [name, value] : list) {
    // An empty out stands for "first pair"; that holds because no stored pair has both name and
    // value empty.
    if (!out.empty()) out += "; ";
    if (!name.empty()) out += name + "=";
    out += value;
  }
  return out;
}

}  // namespace cookies
