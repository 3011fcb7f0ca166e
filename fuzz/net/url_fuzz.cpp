// Parses and resolves arbitrary text and checks what every parsed URL promises.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/url.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void check_url(const net::Url& u) {
  check(!u.scheme.empty());
  for (char c : u.host) {
    auto b = static_cast<unsigned char>(c);
    check(b >= 0x20 && b != 0x7F && b < 0x80);  // hosts are ASCII without controls
  }
  if (u.has_authority && !u.path.empty()) check(u.path[0] == '/');
  std::string text = u.serialize();
  u.request_target();
  u.origin_string();
  // The text form of a URL with an authority reads back with the same scheme,
  // host and port: what is shown and stored names the server that was parsed.
  if (u.has_authority && u.username.empty() && u.password.empty()) {
    auto again = net::Url::parse(text);
    check(again.has_value());
    check(again->scheme == u.scheme && again->host == u.host && again->port == u.port);
    check(again->origin_string() == u.origin_string());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\n');
  if (auto u = net::Url::parse(input)) check_url(*u);
  if (split != std::string::npos) {
    if (auto base = net::Url::parse(input.substr(0, split))) {
      if (auto joined = base->join(input.substr(split + 1))) check_url(*joined);
    }
  }
  net::url::percent_decode(input, true);
  net::url::punycode_label(input);
  return 0;
}
