/*
 * Checks how an about: URL splits into a page name and a list of decoded query parameters, by
 * running a table of URLs through the URL parser and then the splitter.
 */
#include <gtest/gtest.h>

#include "browser/nav.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Dereferences the parse result unchecked, so the text must be a URL that parses.
nav::AboutRequest request(std::string_view text) { return nav::about_request(*net::Url::parse(text)); }

TEST(AboutRequest, PageNameAndDecodedParameters) {
  // Repeated names stay as separate entries in order, empty pieces between "&" are dropped, and a
  // "%" without two hex digits is kept as written: "%zz%41" gives "%zzA".
  struct Case {
    const char* url;
    const char* page;
    Pairs parameters;
  } cases[] = {
      {"about:settings?theme=dark", "settings", {{"theme", "dark"}}},
      {"about:newtab", "newtab", {}},
      {"about:downloads?clear", "downloads", {{"clear", ""}}},
      {"about:history?&&q=a+b%2fc%2F&", "history", {{"q", "a b/c/"}}},
      {"about:x?a=b=c&a=2", "x", {{"a", "b=c"}, {"a", "2"}}},
      {"about:x?v=%4&w=%zz%41", "x", {{"v", "%4"}, {"w", "%zzA"}}},
      {"about:x?v=%ff", "x", {{"v", "\xEF\xBF\xBD"}}},
      {"about:x?%74heme=1", "x", {{"theme", "1"}}},
  };
  for (const Case& c : cases) {
    nav::AboutRequest r = request(c.url);
    EXPECT_EQ(r.page, c.page) << c.url;
    EXPECT_EQ(r.parameters, c.parameters) << c.url;
  }
}

}  // namespace
