// A document's script-visible cookie list: what document.cookie reads, kept
// per realm and updated by every assignment a script makes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cookies {

// (name, value) pairs in assignment order; names are unique.
using CookieList = std::vector<std::pair<std::string, std::string>>;

// Applies one document.cookie assignment: the pair replaces every pair of its
// name and goes last, unless a Max-Age of zero or less, or an Expires day
// before `now_seconds` (Unix seconds), deletes it. An assignment marked
// HttpOnly changes nothing (the browser refuses it from script). Other
// attributes are the browser's business and leave the list alone.
void set_from_script(CookieList& list, std::string_view text, int64_t now_seconds);
// Applies every non-empty piece of a Cookie header text, in order.
void seed(CookieList& list, std::string_view header, int64_t now_seconds);
// "name=value; name=value", a pair with the empty name as its value alone.
std::string to_text(const CookieList& list);

}  // namespace cookies
