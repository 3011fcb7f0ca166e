// What the address bar makes of typed text: a URL, an internal page, a local file or a web search.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "net/url.h"

namespace nav {

// The search URL for `query` with the engine of settings row `engine` (above 5 selects row 5).
std::optional<net::Url> search_url(std::string_view query, unsigned engine);

// The conversion used for the address bar, command-line URLs and headless options.
std::optional<net::Url> text_to_url(std::string_view text, unsigned engine = 0);

}  // namespace nav
