// Where IndexedDB databases live: an origin's key and folder, the per-thread
// registry that shares loaded databases between the realms of a thread, and
// the origin's listing, usage and quota.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "js/idb/model.h"

namespace js::idb {

struct LoadedDatabase;

inline constexpr uint64_t kQuota = 1073741824;

struct OriginInfo {
  std::string key;
  std::optional<std::filesystem::path> directory;
};

// The folder name of an origin: ASCII letters, digits, "-" and "." stay and
// every other byte becomes "_" and its two hex digits, so that no two origins
// share a name.
std::string sanitise_origin(std::string_view origin);
// The IndexedDB storage of an origin serialisation, or none when the origin
// may not use IndexedDB (not http, https or file). Without a storage folder
// the databases live in memory only.
std::optional<OriginInfo> origin_info(std::string_view origin,
                                      const std::optional<std::filesystem::path>& storage);

// The loaded databases of this thread, held weakly.
class Registry {
 public:
  // Finds a loaded database, or loads it from its file, or when there is no
  // file and `create` makes a new empty one (none without `create`). A file
  // that cannot be read is an error: the database is not opened and its file
  // stays as it is. A damaged file is copied aside before anything writes
  // over it: the database keeps the changes before the damage and its file
  // is rewritten with them; when nothing in it can be read the file is moved
  // aside. When no copy can be kept the open fails and the file stays. Each
  // damaged file leaves a notice for the caller to tell the user.
  base::Result<std::shared_ptr<Database>> open_database(const OriginInfo& origin, const std::string& name,
                                                        bool create);
  std::vector<std::shared_ptr<Database>> live_databases(const std::string& origin_key);
  uint64_t next_id() { return ++last_id_; }
  // Drops the entry of a deleted database, so the name opens a fresh one.
  void forget(const OriginInfo& origin, const std::string& name) { databases_.erase({origin.key, name}); }
  // Site-data clearing: every database kept below `root` is marked deleted
  // and its connections told so, and the folder is removed.
  void clear_all(const std::filesystem::path& root);
  // The notices of damaged files met since the last call.
  std::vector<std::string> take_notices() { return std::exchange(notices_, {}); }

 private:
  std::map<std::pair<std::string, std::string>, std::weak_ptr<Database>> databases_;
  uint64_t last_id_ = 0;
  std::vector<std::string> notices_;
  // Keeps a copy of a damaged file and says so; false when no copy could be kept.
  bool set_aside(const std::filesystem::path& path, const std::string& name, const LoadedDatabase& loaded);
};

// The registry of the calling thread.
Registry& registry();

// A JSON string of `text` (quotes, backslashes and control characters escaped).
std::string json_string(std::string_view text);
// The bytes the origin uses: files in its folder, or the live size of the
// databases loaded; `leave_out` names a database not to count.
uint64_t origin_usage(Registry& reg, const OriginInfo& origin, const std::optional<std::string>& leave_out = {});
// JSON [[name, version], …] of the origin's databases that have a version.
std::string list_databases(Registry& reg, const OriginInfo& origin);

}  // namespace js::idb
