// Tab search: the open and recently closed tabs matching a typed query, the
// popup's place, and choosing a result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/browser.h"

namespace browser {

struct TabSearchResult {
  bool closed = false;  // a recently closed tab rather than an open one
  uint64_t index = 0;   // into `tabs`, or into `closed_tabs` for a closed tab
  std::string title;
  std::string url;
};

struct TabSearch {
  static constexpr size_t kMaxResults = 10;

  // Open tabs in tab order, then closed tabs newest first; at most 10.
  static std::vector<TabSearchResult> results(const Browser& b);
  // `query` is already trimmed and lower-cased.
  static bool matches(std::string_view query, std::string_view title, std::string_view url);
  static std::optional<Browser::Rect> popup_rect(const Browser& b);
  // Activates or reopens the tab of result `row`; a row past the list does nothing.
  static void choose(Browser& b, uint64_t row);
};

}  // namespace browser
