// Feeds arbitrary Set-Cookie values, cookie dates and cookie files to the jar.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "net/cookies.h"
#include "net/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  static const net::Url url = *net::Url::parse("https://a.shop.co.uk/p/q");
  net::CookieJar jar;
  size_t start = 0;
  for (;;) {
    size_t end = input.find('\n', start);
    std::string line = input.substr(start, end - start);
    jar.set_cookie(url, line, line.size() % 2 == 1);
    net::cookies::parse_cookie_date(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (auto header = jar.cookie_header(url, true)) {
    for (char c : *header) {
      if (c == '\r' || c == '\n' || c == '\0') std::abort();  // never splits a request header
    }
  }
  jar.sites();

  // The same bytes as a cookie file, after the header line.
  static const std::string file = "/tmp/cookie_fuzz." + std::to_string(::getpid()) + ".txt";
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "# larkspan-cookies 1\n" << input;
  net::CookieJar loaded = net::CookieJar::load(file);
  for (const net::Cookie& c : loaded.cookies()) {
    auto back = net::cookies::unescape_field(net::cookies::escape_field(c.value));
    if (!back || *back != c.value) std::abort();
  }
  return 0;
}
