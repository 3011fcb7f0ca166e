#include "browser/nav.h"

#include <sys/stat.h>

#include <string>

#include "history/history.h"
#include "settings/settings.h"

namespace nav {
namespace {

// The host part of a typed text: up to the first "/", "?" or "#", without a port.
std::string_view typed_host(std::string_view text) {
  std::string_view host = text.substr(0, text.find_first_of("/?#"));
  return host.substr(0, host.find(':'));
}

// Dotted-decimal IPv4 whose first number is 127.
bool is_loopback_ipv4(std::string_view host) {
  if (!host.starts_with("127.")) return false;
  int parts = 0;
  size_t i = 0;
  while (i <= host.size()) {
    size_t end = host.find('.', i);
    if (end == std::string_view::npos) end = host.size();
    std::string_view part = host.substr(i, end - i);
    if (part.empty() || part.size() > 3) return false;
    int value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255) return false;
    ++parts;
    i = end + 1;
  }
  return parts == 4;
}

// Plain http is only for the loopback host itself: "localhost" or an address in 127.0.0.0/8,
// never a public host whose name merely begins with those letters.
bool is_local_host(std::string_view text) {
  std::string_view host = typed_host(text);
  return host == "localhost" || is_loopback_ipv4(host);
}

bool path_exists(std::string_view text) {
  struct stat st{};
  return ::stat(std::string(text).c_str(), &st) == 0;
}

}  // namespace

std::optional<net::Url> search_url(std::string_view query, unsigned engine) {
  const auto& row = settings::kSearchEngines[engine < settings::kSearchEngines.size() ? engine : 5];
  return net::Url::parse(row.query_prefix + net::url::form_urlencode(query));
}

std::optional<net::Url> text_to_url(std::string_view raw, unsigned engine) {
  std::string_view text = history::trim_unicode_space(raw);
  if (text.empty()) return std::nullopt;
  if (text.find("://") != std::string_view::npos || text.starts_with("about:") ||
      text.starts_with("data:") || text.starts_with("file:")) {
    if (auto url = net::Url::parse(text)) return url;
  } else if (text.starts_with('/') && path_exists(text)) {
    // An absolute local path of something that exists opens as a file.
    return net::Url::parse("file://" + std::string(text));
  }
  bool local = is_local_host(text);
  if (text.find(' ') != std::string_view::npos || (text.find('.') == std::string_view::npos && !local) ||
      text.back() == '.') {
    return search_url(text, engine);
  }
  if (auto url = net::Url::parse(std::string(local ? "http://" : "https://") + std::string(text))) return url;
  return search_url(text, engine);
}

}  // namespace nav
