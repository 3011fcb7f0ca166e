#include "browser/nav.h"

#include <gtest/gtest.h>

namespace {

TEST(Nav, TextToUrl) {
  struct Case {
    const char* text;
    const char* url;  // nullptr: no URL
  };
  const Case cases[] = {
      {"example.com", "https://example.com/"},
      {"  example.com/a?b#c \xE3\x80\x80", "https://example.com/a?b#c"},
      {"localhost:8080", "http://localhost:8080/"},
      {"localhost", "http://localhost/"},
      {"localhost/x", "http://localhost/x"},
      {"127.0.0.1", "http://127.0.0.1/"},
      {"127.0.0.1:3000/p", "http://127.0.0.1:3000/p"},
      {"10.0.0.1", "https://10.0.0.1/"},
      // Hosts that only begin with the loopback letters are ordinary web hosts.
      {"localhost.evil.example", "https://localhost.evil.example/"},
      {"localhostfoo", "https://duckduckgo.com/html/?q=localhostfoo"},
      {"127.example.com", "https://127.example.com/"},
      {"hello", "https://duckduckgo.com/html/?q=hello"},
      {"hello world", "https://duckduckgo.com/html/?q=hello+world"},
      {"hello.", "https://duckduckgo.com/html/?q=hello."},
      {"hello world.com", "https://duckduckgo.com/html/?q=hello+world.com"},
      {"a&b=c", "https://duckduckgo.com/html/?q=a%26b%3Dc"},
      {"about:settings", "about:settings"},
      {"https://Example.COM/x", "https://example.com/x"},
      {"ftp://files.example/", "ftp://files.example/"},
      {"/", "file:///"},
      {"", nullptr},
      {"   ", nullptr},
  };
  for (const auto& c : cases) {
    auto url = nav::text_to_url(c.text);
    if (!c.url) {
      EXPECT_FALSE(url) << c.text;
    } else {
      ASSERT_TRUE(url) << c.text;
      EXPECT_EQ(url->serialize(), c.url) << c.text;
    }
  }
}

TEST(Nav, SearchEngineRows) {
  EXPECT_EQ(nav::text_to_url("cats", 2)->serialize(), "https://www.google.com/search?q=cats");
  EXPECT_EQ(nav::text_to_url("cats", 9)->serialize(), nav::text_to_url("cats", 5)->serialize());
  EXPECT_EQ(nav::text_to_url("cats", 5)->serialize(), "https://www.ecosia.org/search?q=cats");
}

}  // namespace
