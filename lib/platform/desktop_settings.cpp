#include "platform/desktop_settings.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/file.h"
#include "platform/process.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

// A dconf database is a GVDB file: a header naming the root hash table, whose
// items each hold one path segment, the item of the segment before it, and a
// value. Keys are looked up by the hash of the whole path. Only the
// little-endian layout is read; a file of the other byte order is malformed.
constexpr uint32_t kNoParent = 0xFFFFFFFF;
constexpr size_t kItemSize = 24;

uint32_t u32_at(std::string_view bytes, uint64_t at) {
  uint32_t v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

uint16_t u16_at(std::string_view bytes, uint64_t at) {
  uint16_t v;
  std::memcpy(&v, bytes.data() + at, 2);
  return v;
}

// A byte range of the file, or none when it runs outside it.
std::optional<std::string_view> range(std::string_view bytes, uint64_t start, uint64_t end) {
  if (start > end || end > bytes.size()) return std::nullopt;
  return bytes.substr(start, end - start);
}

uint32_t path_hash(std::string_view key) {
  uint32_t h = 5381;
  for (char c : key) h = h * 33 + uint32_t(int32_t(static_cast<signed char>(c)));
  return h;
}

struct Table {
  std::string_view file;
  uint64_t items = 0;  // file offset of the first item
  uint32_t item_count = 0;
  std::vector<uint32_t> buckets;
};

std::optional<Table> root_table(std::string_view file) {
  if (file.size() < 24 || file.substr(0, 8) != "GVariant" || u32_at(file, 8) != 0) return std::nullopt;
  auto table = range(file, u32_at(file, 16), u32_at(file, 20));
  if (!table || table->size() < 8) return std::nullopt;
  uint64_t start = u32_at(file, 16);
  uint64_t bloom_words = u32_at(file, start) & ((1u << 27) - 1);
  uint64_t bucket_count = u32_at(file, start + 4);
  uint64_t items = 8 + 4 * bloom_words + 4 * bucket_count;
  if (items > table->size()) return std::nullopt;
  Table t;
  t.file = file;
  t.items = start + items;
  t.item_count = uint32_t((table->size() - items) / kItemSize);
  for (uint64_t i = 0; i < bucket_count; ++i) t.buckets.push_back(u32_at(file, start + 8 + 4 * bloom_words + 4 * i));
  return t;
}

uint64_t item_at(const Table& t, uint32_t index) { return t.items + uint64_t(index) * kItemSize; }

// Whether the item's segments, followed up the parent chain, spell `key`.
bool spells(const Table& t, uint32_t index, std::string_view key) {
  for (uint32_t steps = 0; steps <= t.item_count; ++steps) {
    uint64_t item = item_at(t, index);
    uint64_t start = u32_at(t.file, item + 8);
    auto segment = range(t.file, start, start + u16_at(t.file, item + 12));
    if (!segment || !key.ends_with(*segment)) return false;
    key.remove_suffix(segment->size());
    uint32_t parent = u32_at(t.file, item + 4);
    if (parent == kNoParent) return key.empty();
    if (parent >= t.item_count) return false;
    index = parent;
  }
  return false;  // the chain loops
}

// A stored variant: the value's bytes, a zero byte, then the value's type.
std::optional<std::string> variant_string(std::string_view variant) {
  size_t zero = variant.rfind('\0');
  if (zero == std::string_view::npos || variant.substr(zero + 1) != "s") return std::nullopt;
  std::string_view data = variant.substr(0, zero);
  if (data.empty() || data.back() != '\0') return std::nullopt;
  data.remove_suffix(1);
  if (data.find('\0') != std::string_view::npos) return std::nullopt;
  return std::string(data);
}

bool present(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// The data folders the settings tools search, as the XDG rules give them.
std::vector<fs::path> data_dirs() {
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
  std::vector<fs::path> out;
  for (size_t at = 0; at <= list.size();) {
    size_t end = std::min(list.find(':', at), list.size());
    if (end > at) out.emplace_back(list.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// Whether anything besides the user's database and the schema's own default
// may decide the setting: another back end or schema folder named in the
// environment, a dconf profile (which may add system databases), or schema
// overrides that mention the key.
bool decided_elsewhere() {
  for (const char* name : {"GSETTINGS_BACKEND", "GSETTINGS_SCHEMA_DIR", "DCONF_PROFILE"}) {
    if (std::getenv(name)) return true;
  }
  if (present("/etc/dconf/profile/user") || present("/run/dconf/user/" + std::to_string(::getuid()))) return true;
  for (const fs::path& dir : data_dirs()) {
    if (present(dir / "dconf/profile/user")) return true;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir / "glib-2.0/schemas", ec)) {
      if (entry.path().extension() != ".override") continue;
      auto text = base::read_file(entry.path().string());
      if (!text || text->find("color-scheme") != std::string::npos) return true;
    }
  }
  return false;
}

std::optional<fs::path> user_database() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) return fs::path(config) / "dconf/user";
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".config/dconf/user";
  return std::nullopt;
}

std::optional<std::string> ask_gsettings() {
  auto out = run_capture({"gsettings", "get", "org.gnome.desktop.interface", "color-scheme"});
  if (!out) return std::nullopt;
  // The answer is printed quoted: 'prefer-dark'.
  std::string_view v = *out;
  while (!v.empty() && (v.back() == '\n' || v.back() == ' ')) v.remove_suffix(1);
  if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') v = v.substr(1, v.size() - 2);
  return std::string(v);
}

}  // namespace

std::optional<std::string> dconf_string(std::string_view database, std::string_view key) {
  auto table = root_table(database);
  if (!table || table->buckets.empty()) return std::nullopt;
  uint32_t hash = path_hash(key);
  size_t bucket = hash % table->buckets.size();
  uint32_t first = table->buckets[bucket];
  uint32_t last = bucket + 1 < table->buckets.size() ? table->buckets[bucket + 1] : table->item_count;
  if (first > last || last > table->item_count) return std::nullopt;
  for (uint32_t i = first; i < last; ++i) {
    uint64_t item = item_at(*table, i);
    if (u32_at(database, item) != hash || !spells(*table, i, key)) continue;
    if (database[item + 14] != 'v') return std::nullopt;
    auto value = range(database, u32_at(database, item + 16), u32_at(database, item + 20));
    return value ? variant_string(*value) : std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> desktop_color_scheme() {
  auto path = user_database();
  if (!path || decided_elsewhere()) return ask_gsettings();
  if (!present(*path)) return "default";
  auto bytes = base::read_file(path->string());
  if (!bytes || !root_table(*bytes)) return ask_gsettings();
  return dconf_string(*bytes, "/org/gnome/desktop/interface/color-scheme").value_or("default");
}

}  // namespace platform
