// Download file names: making suggested names safe and choosing a free target.
#include <algorithm>
#include <array>

#include "base/utf.h"
#include "downloads/downloads.h"
#include "net/headers.h"
#include "net/url.h"

namespace downloads {
namespace {

constexpr size_t kMaxNameBytes = 200;
constexpr size_t kMaxKeptExtension = 16;

bool refused_byte(unsigned char c) {
  return c < 0x20 || c == 0x7f || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' ||
         c == '|' || c == '?' || c == '*';
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Device names Windows reserves whatever extension follows them.
bool reserved_device(std::string_view name) {
  std::string stem = net::ascii_lowered(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  static constexpr std::array<std::string_view, 4> plain = {"con", "prn", "aux", "nul"};
  if (std::find(plain.begin(), plain.end(), stem) != plain.end()) return true;
  return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '1' &&
         stem[3] <= '9';
}

// Cuts a long name to the byte limit, keeping a short extension.
std::string shortened(std::string name) {
  if (name.size() <= kMaxNameBytes) return name;
  auto [stem, ext] = split_name(name);
  if (ext.size() > kMaxKeptExtension) return base::truncate_utf8(name, kMaxNameBytes);
  return base::truncate_utf8(stem, kMaxNameBytes - ext.size()) + ext;
}

// The safe form of a name; empty when nothing usable is left.
std::string clean_name(std::string_view name) {
  while (!name.empty() && blank(name.front())) name.remove_prefix(1);
  while (!name.empty() && blank(name.back())) name.remove_suffix(1);
  std::string out = base::sanitize_utf8(name);
  for (char& c : out) {
    if (refused_byte(static_cast<unsigned char>(c))) c = '_';
  }
  // Windows drops trailing dots and blanks; names made only of dots name folders.
  auto drop_trailing = [&out] {
    while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  };
  drop_trailing();
  if (out.empty()) return out;
  if (reserved_device(out)) out.insert(0, "_");
  out = shortened(std::move(out));
  drop_trailing();
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    int hi = i + 2 < text.size() && text[i] == '%' ? hex_value(text[i + 1]) : -1;
    int lo = hi >= 0 ? hex_value(text[i + 2]) : -1;
    if (lo >= 0) {
      out.push_back(char(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// The value of one parameter of a Content-Disposition field ("filename" or
// "filename*"), unquoted; nullopt when absent.
std::optional<std::string> disposition_parameter(std::string_view field, std::string_view wanted) {
  size_t i = field.find(';');
  while (i != std::string_view::npos && i < field.size()) {
    ++i;
    while (i < field.size() && blank(field[i])) ++i;
    size_t eq = field.find('=', i);
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view name = field.substr(i, eq - i);
    while (!name.empty() && blank(name.back())) name.remove_suffix(1);
    size_t v = eq + 1;
    while (v < field.size() && blank(field[v])) ++v;
    std::string value;
    if (v < field.size() && field[v] == '"') {
      for (++v; v < field.size() && field[v] != '"'; ++v) {
        if (field[v] == '\\' && v + 1 < field.size()) ++v;
        value.push_back(field[v]);
      }
      i = field.find(';', v);
    } else {
      i = field.find(';', v);
      std::string_view raw = field.substr(v, i == std::string_view::npos ? std::string_view::npos : i - v);
      while (!raw.empty() && blank(raw.back())) raw.remove_suffix(1);
      value = raw;
    }
    if (net::equals_ignoring_ascii_case(name, wanted)) return value;
  }
  return std::nullopt;
}

// "UTF-8''na%C3%AFve.txt" (the extended form) to its text; other charsets are not read.
std::optional<std::string> extended_value(std::string_view value) {
  size_t quote = value.find('\'');
  if (quote == std::string_view::npos) return std::nullopt;
  if (!net::equals_ignoring_ascii_case(value.substr(0, quote), "utf-8")) return std::nullopt;
  size_t second = value.find('\'', quote + 1);
  if (second == std::string_view::npos) return std::nullopt;
  return percent_decoded(value.substr(second + 1));
}

}  // namespace

std::string sanitize_file_name(std::string_view name) {
  std::string out = clean_name(name);
  return out.empty() ? "download" : out;
}

std::string file_name_from_title(std::string_view title) {
  std::string first = base::sanitize_utf8(title);
  size_t pos = 0, count = 0;
  while (pos < first.size() && count < 80) {
    base::next_utf8(first, pos);
    ++count;
  }
  first.resize(pos);
  std::string out = clean_name(first);
  return (out.empty() ? "page" : out) + ".md";
}

std::string response_file_name(std::optional<std::string_view> disposition, const net::Url& url) {
  if (disposition) {
    std::optional<std::string> name;
    if (auto ext = disposition_parameter(*disposition, "filename*")) name = extended_value(*ext);
    if (!name) name = disposition_parameter(*disposition, "filename");
    // A name with a path keeps only its last component, whichever separator it uses.
    if (name) {
      size_t cut = name->find_last_of("/\\");
      std::string last = clean_name(cut == std::string::npos ? *name : name->substr(cut + 1));
      if (!last.empty()) return last;
    }
  }
  std::string_view path = url.path;
  std::string segment = clean_name(percent_decoded(path.substr(path.rfind('/') + 1)));
  return segment.empty() ? "download" : segment;
}

std::pair<std::string, std::string> split_name(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {std::string(name), ""};
  std::string_view before = name.substr(0, dot);
  std::string_view after = name.substr(dot + 1);
  if (before.size() > 4 && before.ends_with(".tar")) {
    return {std::string(before.substr(0, before.size() - 4)), ".tar." + std::string(after)};
  }
  return {std::string(before), "." + std::string(after)};
}

std::filesystem::path part_path(const std::filesystem::path& target) {
  std::filesystem::path part = target;
  part += ".part";
  return part;
}

std::filesystem::path free_target(const std::filesystem::path& dir, const std::vector<std::filesystem::path>& running,
                                  std::string_view name) {
  auto [stem, ext] = split_name(name);
  auto present = [](const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::symlink_status(p, ec).type() != std::filesystem::file_type::not_found;
  };
  for (uint64_t n = 0;; ++n) {
    std::string candidate = n == 0 ? stem + ext : stem + " (" + std::to_string(n) + ")" + ext;
    std::filesystem::path path = dir / candidate;
    bool taken = present(path) || present(part_path(path)) ||
                 std::find(running.begin(), running.end(), path) != running.end();
    if (!taken) return path;
  }
}

}  // namespace downloads
