// What the address bar makes of typed text: a URL, an internal page, a local file or a web search.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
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

// The conversion used for the address bar and, through argument_to_url, the command line.
std::optional<net::Url> text_to_url(std::string_view text, unsigned engine = 0);

// An absolute local path as a file: URL that keeps "#", "?", "%" and blanks in the path.
std::optional<net::Url> file_url(std::string_view absolute_path);

// What a command-line argument opens. A text with a scheme converts as typed. Otherwise
// an existing file or folder (relative to the working folder, "~" for the home folder)
// opens as a file. A text that can only be a path is an error naming it when nothing
// is there: one beginning with "/", "./", "../" or "~", one whose first "/"-separated
// part ends in a document's file extension ("page.html"), or one with a "/" whose
// first part has no dot and is not "localhost" ("docs/a.html"). The rest (host
// names such as "example.com", search words) converts as typed.
base::Result<std::optional<net::Url>> argument_to_url(std::string_view text, unsigned engine = 0);

}  // namespace nav
