/*
 * Finds, loads and shares the databases of an origin, and reports on them. An OriginInfo supplies
 * the key under which databases are registered and, with a storage folder, the directory of their
 * files. Opening tries the live objects first, then the file, then creation, and a damaged file is
 * set aside before it is rewritten. The registry holds weak pointers, so a database lives only as
 * long as someone else owns it. Usage and listing merge the files in the folder with the live
 * databases, because either side may know of one the other lacks.
 */
#include "js/idb/registry.h"

#include <algorithm>
#include <system_error>

#include "js/idb/file.h"

namespace js::idb {
namespace {

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The stem of a directory entry with the extension "idb", or none.
std::optional<std::string> idb_stem(const std::string& file) {
  if (file == "..") return std::nullopt;
  size_t dot = file.rfind('.');
  // "a.b.idb" gives "a.b"; a bare ".idb" has no stem and is refused.
  if (dot == std::string::npos || dot == 0 || file.compare(dot + 1, std::string::npos, "idb") != 0) {
    return std::nullopt;
  }
  return file.substr(0, dot);
}

// (stem, size) of every database file in the folder.
std::vector<std::pair<std::string, uint64_t>> database_files(const std::filesystem::path& folder) {
  std::vector<std::pair<std::string, uint64_t>> out;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  // A folder that cannot be read, such as one not yet made, counts as holding no databases.
  if (ec) return out;
  for (const auto& entry : it) {
    auto stem = idb_stem(entry.path().filename().string());
    if (!stem) continue;
    std::error_code size_ec;
    uint64_t size = entry.file_size(size_ec);
    if (size_ec) continue;
    out.emplace_back(std::move(*stem), size);
  }
  return out;
}

}  // namespace

std::string sanitise_origin(std::string_view origin) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (char c : origin) {
    if (is_name_char(c)) {
      out += c;
    } else {
      out += '_';
      out += hex[uint8_t(c) >> 4];
      out += hex[uint8_t(c) & 15];
    }
  }
  return out;
}

std::optional<OriginInfo> origin_info(std::string_view origin, const std::optional<std::filesystem::path>& storage) {
  if (!origin.starts_with("http://") && !origin.starts_with("https://") && !origin.starts_with("file://")) {
    return std::nullopt;
  }
  // The "mem:" prefix keeps these keys apart from those made of a folder path.
  if (!storage) return OriginInfo{"mem:" + std::string(origin), std::nullopt};
  std::filesystem::path dir = *storage / "indexeddb" / sanitise_origin(origin);
  return OriginInfo{dir.string(), dir};
}

// Success can carry a null pointer: nothing was found and `create` was false. Callers must test
// for that apart from the error.
base::Result<std::shared_ptr<Database>> Registry::open_database(const OriginInfo& origin, const std::string& name,
                                                                 bool create) {
  auto key = std::make_pair(origin.key, name);
  if (auto it = databases_.find(key); it != databases_.end()) {
    // An expired entry falls through and the database is loaded afresh. A live one must be shared,
    // since a second object would append to the same file with its own idea of the length.
    if (auto db = it->second.lock()) return db;
  }
  std::shared_ptr<Database> db;
  std::optional<std::filesystem::path> path;
  if (origin.directory) {
    path = database_file_path(*origin.directory, name);
    auto read = load_database_file(*path);
    if (!read) return base::fail(read.error());
    LoadedDatabase& loaded = *read;
    // Must come before the rewrite further down, which would destroy the only copy of the damaged
    // bytes.
    if (loaded.damaged && !set_aside(*path, name, loaded)) {
      return base::fail(std::string("a damaged database file could not be kept"));
    }
    if (loaded.db && loaded.db->name == name) {
      db = std::move(loaded.db);
      db->file = DatabaseFile{*path, loaded.valid_length};
      // A damaged tail is cut away now; should that fail, the next commit's
      // append cuts it before writing.
      if (loaded.damaged) (void)write_database_file(*db->file, *db);
    }
  }
  if (!db) {
    if (!create) return std::shared_ptr<Database>();
    db = std::make_shared<Database>();
    db->name = name;
    if (path) db->file = DatabaseFile{*path, 0};
  }
  // Weak entries do not vanish with their databases, so the dead ones are swept out whenever a new
  // one is registered.
  std::erase_if(databases_, [](const auto& entry) { return entry.second.expired(); });
  databases_[key] = db;
  return db;
}

bool Registry::set_aside(const std::filesystem::path& path, const std::string& name, const LoadedDatabase& loaded) {
  const bool readable = loaded.db && loaded.db->name == name;
  const std::string what = "IndexedDB database " + json_string(name) + ": its file " + path.string();
  // An unreadable file is moved away, leaving the name free for a new database; a partly readable
  // one is copied, as its path stays in use.
  auto kept = set_aside_damaged_file(path, !readable);
  if (!kept) {
    notices_.push_back(what + " is damaged and no copy of it could be kept (" + kept.error() +
                       "); the database was not opened and its file was left as it is");
    return false;
  }
  std::error_code ec;
  // Measured on the kept file, which still has the full damaged length.
  const uintmax_t size = std::filesystem::file_size(*kept, ec);
  if (readable) {
    notices_.push_back(what + " is damaged after byte " + std::to_string(loaded.valid_length) + " of " +
                       std::to_string(size) + "; the changes before the damage were kept, the rest was lost, and "
                       "the damaged file was copied to " + kept->string());
  } else {
    notices_.push_back(what + " is damaged and nothing in it could be read; it was moved to " + kept->string());
  }
  return true;
}

std::vector<std::shared_ptr<Database>> Registry::live_databases(const std::string& origin_key) {
  std::vector<std::shared_ptr<Database>> out;
  for (const auto& [key, weak] : databases_) {
    if (key.first != origin_key) continue;
    // Databases marked deleted are returned too while someone owns them, so callers check the flag
    // themselves.
    if (auto db = weak.lock()) out.push_back(std::move(db));
  }
  return out;
}

void Registry::clear_all(const std::filesystem::path& root) {
  const std::string prefix = root.string();
  // Matches the registry keys of stored origins, which begin with their folder path; databases
  // held in memory are not touched.
  std::vector<std::shared_ptr<Database>> kept;
  for (auto it = databases_.begin(); it != databases_.end();) {
    if (!it->first.first.starts_with(prefix)) {
      ++it;
      continue;
    }
    // The strong pointer keeps the database alive after its entry is erased, so it can still be
    // marked and its connections told below.
    if (auto db = it->second.lock()) kept.push_back(std::move(db));
    it = databases_.erase(it);
  }
  for (auto& db : kept) {
    db->deleted = true;
    for (Connection& c : db->connections) c.inbox->push_back(Notice{c.id, 0, 0, 1});
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

Registry& registry() {
  // One registry per thread means its map needs no lock, and also that its ids are unique only
  // within the thread.
  thread_local Registry reg;
  return reg;
}

std::string json_string(std::string_view text) {
  static const char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (uint8_t(c) < 0x20) out += "\\u00", out += hex[uint8_t(c) >> 4], out += hex[uint8_t(c) & 15];
    else out += c;
  }
  return out + "\"";
}

uint64_t origin_usage(Registry& reg, const OriginInfo& origin, const std::optional<std::string>& leave_out) {
  std::map<std::string, uint64_t> bytes;
  if (origin.directory) {
    for (auto& [stem, size] : database_files(*origin.directory)) bytes[stem] = size;
  }
  for (const auto& db : reg.live_databases(origin.key)) {
    // Replaces the file's size under the same name, so a database is not counted twice: a 100-byte
    // file whose live size is 140 counts 140.
    if (!db->deleted) bytes[database_file_name(db->name)] = uint64_t(std::max<int64_t>(db->size, 0));
  }
  // Done last, so that neither the file nor the live size of that database remains.
  if (leave_out) bytes.erase(database_file_name(*leave_out));
  uint64_t total = 0;
  for (const auto& [stem, n] : bytes) total += n;
  return total;
}

std::string list_databases(Registry& reg, const OriginInfo& origin) {
  std::vector<std::string> names;
  for (const auto& db : reg.live_databases(origin.key)) names.push_back(db->name);
  if (origin.directory) {
    std::error_code ec;
    std::filesystem::directory_iterator it(*origin.directory, ec);
    if (!ec) {
      for (const auto& entry : it) {
        if (!idb_stem(entry.path().filename().string())) continue;
        // The name is read from inside the file, as the stem is not used as the database name.
        if (auto name = peek_database_file(entry.path())) names.push_back(std::move(*name));
      }
    }
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::string out = "[";
  for (const std::string& name : names) {
    // Opening through the registry yields the live object where there is one, so the version
    // listed is the current one. `create` is false, so listing makes no databases.
    auto opened = reg.open_database(origin, name, false);
    const std::shared_ptr<Database> db = opened ? *opened : nullptr;
    // Databases that fail to open are left out rather than failing the whole list.
    if (!db || db->deleted || db->version == 0) continue;
    if (out.size() > 1) out += ',';
    out += "[" + json_string(name) + "," + std::to_string(db->version) + "]";
  }
  return out + "]";
}

}  // namespace js::idb
