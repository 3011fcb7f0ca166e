/*
 * Checks how text becomes a URL on two routes. Typed text is read as an address, a local path or a
 * web search without asking whether a file exists, and only blank text gives nothing. Command-line
 * arguments are also checked against the disk, so a path that names nothing becomes an error
 * instead of a page. Both routes are driven by tables of text and expected serialized URL, and a
 * separate test covers the choice of search engine.
 */
#include "browser/nav.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/servers.h"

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
      // A local path opens as a file even when nothing is there, never as a web host.
      {"/no/such/dir/b.html", "file:///no/such/dir/b.html"},
      {"/no/such/b.html#part", "file:///no/such/b.html#part"},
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
  // A row number past the list is not an error: 9 gives the same engine as 5.
  EXPECT_EQ(nav::text_to_url("cats", 9)->serialize(), nav::text_to_url("cats", 5)->serialize());
  EXPECT_EQ(nav::text_to_url("cats", 5)->serialize(), "https://www.ecosia.org/search?q=cats");
}

// Command-line arguments: files by any name, relative or absolute, open as
// files; paths that name nothing are errors; host names and words stay as typed.
TEST(Nav, ArgumentToUrl) {
  nettest::TempDir dir;
  const std::string root = dir.path().string();
  std::filesystem::create_directory(dir / "sub");
  // The name holds a '#', a space and a '%', which must all be escaped. Left alone, the '#' would
  // start a fragment and cut the path to "a".
  std::ofstream(dir / "a#b 100%.html") << "x";
  // Points "~" at the temporary folder, so the "~/" rows below find the file just written there.
  setenv("HOME", root.c_str(), 1);
  struct Case {
    std::string text;
    std::string url;  // empty: an error naming the text
  };
  const Case cases[] = {
      {root + "/a#b 100%.html", "file://" + root + "/a%23b%20100%25.html"},
      {root + "/sub/../a#b 100%.html", "file://" + root + "/a%23b%20100%25.html"},
      {root + "/sub", "file://" + root + "/sub"},
      {"~/a#b 100%.html", "file://" + root + "/a%23b%20100%25.html"},
      {"example.com", "https://example.com/"},
      {"www.example.com/a.pdf", "https://www.example.com/a.pdf"},
      {"localhost:8080/x.html", "http://localhost:8080/x.html"},
      {"hello", "https://duckduckgo.com/html/?q=hello"},
      {"https://example.com/a b", "https://example.com/a%20b"},
      {"/no-such-larkspan-dir/b.html", ""},
      {root + "/missing.html", ""},
      {"missing-larkspan.html", ""},
      {"./missing-larkspan", ""},
      {"../missing-larkspan", ""},
      {"~/missing", ""},
      {"no-such-larkspan-dir/a.html", ""},
      {"no-such-larkspan-dir/a", ""},
  };
  for (const auto& c : cases) {
    auto url = nav::argument_to_url(c.text);
    if (c.url.empty()) {
      ASSERT_FALSE(url) << c.text;
      // The error repeats the argument as typed: "~/missing" is not shown expanded.
      EXPECT_EQ(url.error(), c.text + ": No such file or directory");
    } else {
      ASSERT_TRUE(url) << c.text << ": " << url.error();
      // There are two layers to unwrap: the outer result carries the error text, and the value
      // inside it can be empty too.
      ASSERT_TRUE(*url) << c.text;
      EXPECT_EQ((*url)->serialize(), c.url) << c.text;
    }
  }
}

}  // namespace
