#include "browser/nav.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "history/history.h"
#include "net/ascii.h"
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

bool has_scheme(std::string_view text) {
  return text.find("://") != std::string_view::npos || text.starts_with("about:") || text.starts_with("data:") ||
         text.starts_with("file:");
}

// The extensions of the documents and images the browser shows. None of them is a
// top-level domain, so a name ending in one is a file, never a host.
bool has_document_extension(std::string_view name) {
  static constexpr std::string_view kExtensions[] = {"htm", "html", "xhtml", "xht", "xml",  "svg",
                                                     "pdf", "txt",  "css",   "js",  "json", "png",
                                                     "jpg", "jpeg", "gif",   "webp", "bmp", "ico"};
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string extension = net::lower_ascii(name.substr(dot + 1));
  return std::ranges::find(kExtensions, extension) != std::end(kExtensions);
}

// A text that cannot be a web address or a search: see argument_to_url.
bool only_a_path(std::string_view text) {
  if (text == "." || text == ".." || text.starts_with('/') || text.starts_with("./") || text.starts_with("../") ||
      text.starts_with('~')) {
    return true;
  }
  size_t slash = text.find('/');
  std::string_view first = text.substr(0, slash);
  if (has_document_extension(first)) return true;
  return slash != std::string_view::npos && first.find('.') == std::string_view::npos &&
         typed_host(first) != "localhost";
}

// "~" and "~/..." within the home folder; other texts, and every text when HOME is unset, as they are.
std::string expand_home(std::string_view text) {
  const char* home = std::getenv("HOME");
  if ((text != "~" && !text.starts_with("~/")) || !home || !*home) return std::string(text);
  return home + std::string(text.substr(1));
}

}  // namespace

std::optional<net::Url> search_url(std::string_view query, unsigned engine) {
  const auto& row = settings::kSearchEngines[engine < settings::kSearchEngines.size() ? engine : 5];
  return net::Url::parse(row.query_prefix + net::url::form_urlencode(query));
}

std::optional<net::Url> text_to_url(std::string_view raw, unsigned engine) {
  std::string_view text = history::trim_unicode_space(raw);
  if (text.empty()) return std::nullopt;
  if (has_scheme(text)) {
    if (auto url = net::Url::parse(text)) return url;
  } else if (text.starts_with('/') && path_exists(text)) {
    // An absolute local path of something that exists opens as that file, whatever its name holds.
    return file_url(text);
  } else if (text.starts_with('/') && !text.starts_with("//")) {
    // A local path that names nothing still opens as a file (which then reports
    // the missing file); a "#" or "?" in it starts the fragment or query.
    if (auto url = net::Url::parse("file://" + std::string(text))) return url;
  }
  bool local = is_local_host(text);
  if (text.find(' ') != std::string_view::npos || (text.find('.') == std::string_view::npos && !local) ||
      text.back() == '.') {
    return search_url(text, engine);
  }
  if (auto url = net::Url::parse(std::string(local ? "http://" : "https://") + std::string(text))) return url;
  return search_url(text, engine);
}

std::optional<net::Url> file_url(std::string_view absolute_path) {
  return net::Url::parse("file://" + net::url::escape_file_path(absolute_path, true));
}

base::Result<std::optional<net::Url>> argument_to_url(std::string_view text, unsigned engine) {
  if (text.empty() || has_scheme(text)) return text_to_url(text, engine);
  std::string path = expand_home(text);
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    int error = errno;
    if (only_a_path(text)) return base::fail(std::string(text) + ": " + std::system_category().message(error));
    return text_to_url(text, engine);
  }
  std::error_code failed;
  std::filesystem::path absolute = std::filesystem::absolute(path, failed);
  std::optional<net::Url> url = failed ? std::nullopt : file_url(absolute.lexically_normal().string());
  if (!url) return base::fail(std::string(text) + ": cannot be opened as a file");
  return url;
}

}  // namespace nav
