// Print options, page ranges, paper sizes, the dates printing shows and
// the style-sheet fetcher pagination takes: what the shell's dialog holds.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "page/render/sheet_key.h"

namespace css {
struct Stylesheet;
}
namespace net {
struct Url;
}

namespace print {

// Sheets first to last (1-based, inclusive); `last` kToEnd runs to the end.
struct PageRange {
  static constexpr uint32_t kToEnd = UINT32_MAX;
  uint32_t first = 1, last = 1;
  bool operator==(const PageRange&) const = default;
};

// Paper: 0 A4, 1 Letter, 2 Legal. Margins: 0 Default, 1 None, 2 Minimum.
struct PrintOptions {
  bool landscape = false;
  uint8_t paper = 0;
  uint8_t margins = 0;
  float scale = 1;  // 0.1 to 2
  bool headers_footers = false;
  bool background = false;
  std::vector<PageRange> pages;  // empty: every sheet
  bool operator==(const PrintOptions&) const = default;

  // Items separated by blanks or ";": "portrait", "landscape",
  // "paper=a4|letter|legal", "margins=default|none|minimum", "scale=N" (or
  // "N%"), "pages=1-5,8,11-", "headers", "no-headers", "backgrounds",
  // "no-backgrounds". The paper starts as the locale's.
  static base::Result<PrintOptions> parse(std::string_view text);
};

// "1-5, 8, 11-13": numbers and spans of numbers from 1, separated by commas;
// "N-" runs to the last sheet and "-N" starts at the first. Nothing for an
// empty, reversed or malformed list.
std::optional<std::vector<PageRange>> parse_page_ranges(std::string_view text);
// The ranges as the range field shows them: "1-5, 8, 11-".
std::string format_page_ranges(const std::vector<PageRange>& ranges);
// The sorted, distinct sheet numbers (1-based) the ranges select of `count`
// sheets; every sheet for no ranges.
std::vector<uint32_t> expand_page_ranges(const std::vector<PageRange>& ranges, uint32_t count);

// The locale's paper: Letter where LC_PAPER, else LC_ALL, else LANG names a
// territory that uses it, A4 everywhere else.
uint8_t default_paper();
// Paper width and height in CSS px, portrait.
std::pair<float, float> paper_size(uint8_t paper);

// Today's date in UTC as "YYYY-MM-DD"; a clock before 1970 gives 1970-01-01.
std::string utc_date_today();
// A local time as the header line shows it: "12/30/2026, 2:05 PM".
std::string header_date(int64_t unix_seconds);

// Loads a linked style sheet (with its imports) that the printed document
// needs and the page never loaded (print-only sheets); nothing on failure,
// or when the answer is not what the link's integrity metadata vouches for.
using SheetFetcher =
    std::function<std::optional<std::vector<std::shared_ptr<const css::Stylesheet>>>(const render::LinkSheet&)>;

}  // namespace print
