// What the address bar makes of typed text: a URL, an internal page, a local file or a web search.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/url.h"

namespace nav {

// The search URL for `query` with the engine of settings row `engine` (above 5 selects row 5).
std::optional<net::Url> search_url(std::string_view query, unsigned engine);

// An internal page's address: its name and its query's decoded (name, value) pairs, in order.
struct AboutRequest {
  std::string page;
  std::vector<std::pair<std::string, std::string>> parameters;
};
AboutRequest about_request(const net::Url& url);
// The next non-empty "&" piece of `query` as a decoded pair, consuming it.
std::optional<std::pair<std::string, std::string>> next_query_pair(std::string_view& query);
// "%" and two hex digits give that byte, "+" a space; invalid UTF-8 becomes U+FFFD.
std::string decode_query_component(std::string_view bytes);

// The conversion used for the address bar, command-line URLs and headless options.
std::optional<net::Url> text_to_url(std::string_view text, unsigned engine = 0);

}  // namespace nav
