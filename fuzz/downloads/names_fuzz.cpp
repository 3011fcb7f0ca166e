// Download names made from page input stay plain names inside the downloads
// folder; the list file reads back what it writes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf.h"
#include "downloads/downloads.h"

namespace {

// Aborts when a produced name is empty, a dot entry, too long, not valid UTF-8, or holds a
// separator or control byte. The whole input serves as a file name, a title and a saved list,
// while its first line and the rest serve as disposition and URL path.
void check_name(const std::string& name, size_t max_bytes) {
  bool bad = name.empty() || name == "." || name == ".." || name.size() > max_bytes || !base::is_valid_utf8(name);
  for (unsigned char c : name) bad = bad || c < 0x20 || c == '/' || c == '\\' || c == 0x7f;
  if (bad) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t cut = input.find('\n');
  std::string_view disposition = input.substr(0, cut);
  std::string_view path = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

  check_name(downloads::sanitize_file_name(input), 200);
  check_name(downloads::file_name_from_title(input), 203);
  net::Url url = *net::Url::parse("https://x.example/");
  // Assigned after parsing, so raw bytes the URL parser might alter reach the naming code.
  url.path = "/" + std::string(path);
  check_name(downloads::response_file_name(disposition, url), 200);

  downloads::Downloads list;
  list.read_text(input);
  downloads::Downloads again;
  again.read_text(list.to_text());
  // Compares two written forms, not the input, since arbitrary text need not be in the form
  // to_text() writes.
  if (again.to_text() != list.to_text()) std::abort();
  return 0;
}
