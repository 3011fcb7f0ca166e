/*
 * Remembers a zoom factor per key and keeps the set in a text file of key, tab and factor. load
 * fills the map through read_text, get answers 1 for a key it lacks, and remember changes one
 * entry and saves the whole file at once.
 */
#include "settings/zoom.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "base/file.h"
#include "base/num.h"
#include "settings/profile.h"

namespace zoom {
namespace {

constexpr size_t kMaxFileBytes = 16 << 20;

std::optional<float> parse_factor(std::string_view v) {
  bool negative = false;
  if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
    negative = v[0] == '-';
    v.remove_prefix(1);
  }
  // from_chars refuses a leading plus but takes a minus, "inf" and "nan". The sign is therefore
  // removed first and a digit or dot required next: "+1.5" gives 1.5, "+-1" gives nothing.
  if (v.empty() || !(std::isdigit(static_cast<unsigned char>(v[0])) || v[0] == '.')) return std::nullopt;
  float x = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), x, std::chars_format::general);
  if (ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  if (negative) x = -x;
  // Written as a negated range so that NaN would fail as well. Negative numbers parse but end
  // here.
  if (!(x >= 0.25f && x <= 5.0f)) return std::nullopt;
  return x;
}

}  // namespace

ZoomStore ZoomStore::load(std::optional<std::string> path) {
  ZoomStore z;
  z.path = std::move(path);
  if (z.path) {
    if (auto text = base::read_file(*z.path, kMaxFileBytes)) z.read_text(*text);
  }
  return z;
}

void ZoomStore::read_text(std::string_view text) {
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    size_t tab = line.find('\t');
    if (tab == std::string_view::npos || tab == 0) continue;
    if (auto x = parse_factor(line.substr(tab + 1))) sites[std::string(line.substr(0, tab))] = *x;
  }
}

float ZoomStore::get(std::string_view key) const {
  auto it = sites.find(std::string(key));
  return it == sites.end() ? 1.0f : it->second;
}

void ZoomStore::remember(const std::string& key, float x) {
  // Normal zoom is stored as no entry, since get returns 1 for a missing key. Anything closer than
  // 0.001 counts as normal.
  if (std::fabs(x - 1.0f) < 0.001f) {
    sites.erase(key);
  } else {
    sites[key] = x;
  }
  save();
}

std::string ZoomStore::to_text() const {
  std::vector<std::pair<std::string_view, float>> rows;
  for (const auto& [key, x] : sites) {
    // Such a key would break the line format, so it stays in memory but is left out of the file.
    if (key.find_first_of("\t\n\r") == std::string::npos) rows.emplace_back(key, x);
  }
  // Sorting by key makes the text independent of the map's own order.
  std::sort(rows.begin(), rows.end());
  std::string out;
  for (const auto& [key, x] : rows) {
    out.append(key).push_back('\t');
    out.append(format_factor(x)).push_back('\n');
  }
  return out;
}

void ZoomStore::save() const {
  if (!path) return;
  (void)base::write_file_atomic(*path, to_text(), settings::temp_sibling(*path));
}

std::string format_factor(float x) {
  char buf[64];
  // Without a precision, to_chars writes the shortest digits that read back as the same float, so
  // 1.1f becomes "1.1".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  return ec == std::errc() ? std::string(buf, end) : std::string("1");
}

std::string status_text(float x) {
  // Rounding hides float error: 1.1f times 100 is slightly above 110 and shows as "Zoom 110%".
  return "Zoom " + std::to_string(base::saturating_cast<int>(float(std::round(double(x) * 100.0)))) + "%";
}

}  // namespace zoom
