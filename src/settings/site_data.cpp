/*
 * Removes stored site data by deleting the IndexedDB folder whole and picking local storage files
 * out of the storage folder by name, so other entries there stay. Without a profile folder nothing
 * happens.
 */
#include "settings/site_data.h"

#include <string_view>

#include "settings/profile.h"

namespace profile {

void clear_site_data() {
  auto dir = settings::data_dir();
  if (!dir) return;
  clear_site_data_in(std::filesystem::path(*dir) / "storage");
}

void clear_site_data_in(const std::filesystem::path& storage) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::remove_all(storage / "indexeddb", ec);
  fs::directory_iterator it(storage, ec);
  // A missing or unreadable storage folder ends the work quietly.
  if (ec) return;
  for (const fs::directory_entry& entry : it) {
    std::string name = entry.path().filename().string();
    std::string_view n = name;
    bool ours = n.size() > 12 && n.starts_with("localstorage-") && (n.ends_with(".txt") || n.ends_with(".tmp"));
    if (ours) fs::remove(entry.path(), ec);
  }
}

}  // namespace profile
