/*
 * Keeps string pairs in memory in insertion order and carries them to and from an escaped text
 * file. A lookup goes through a map from key to position, so each change has to keep list, map and
 * byte total in step. Loading finds the file from folder and origin, parses its lines and fills
 * the three. Changes only note which keys they touched. Saving then locks the folder, reads the
 * file afresh, lays the noted keys over it and replaces the file, and the notes are dropped only
 * once that has worked.
 */
#include "js/storage/storage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/file.h"
#include "base/utf.h"

namespace js {
namespace {

// A storage file is at most the quota, escaped; a larger one is not ours to
// read whole into memory.
constexpr size_t kMaxFileBytes = size_t(64) << 20;

// Between a partitioned key's origin and its top-level site; an origin's
// text holds no space.
constexpr std::string_view kPartitionMark = " ^";

// The underscore is left out on purpose: storage_name maps it to itself, so underscores in the
// origin shrink together with replaced bytes.
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Escapes the characters that shape the file: TAB ends a key, LF ends a line, a CR before LF is
// cut by the parser, and backslash starts an escape. unescape reverses it.
void append_escaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
}

// Reads once from left to right, so an escaped backslash followed by n gives a backslash and an n,
// not a line feed. An unknown escape yields the character after the backslash.
std::string unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) break;  // a backslash at the very end is dropped
    switch (text[i]) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      default: out += text[i];
    }
  }
  return out;
}

// Reads errno, so it has to be called before another system call can overwrite the failure it
// reports.
std::string os_error(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// The file as it is on disk now. `damaged` marks a file whose bytes are not
// all readable entries (not UTF-8, or too large): its sound lines are kept,
// and the file itself must not be replaced without keeping a copy.
struct DiskEntries {
  StorageEntries entries;
  bool damaged = false;
};

base::Result<DiskEntries> read_disk(const std::filesystem::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    // A missing file counts as empty and sound, so a first save can create it. Other failures must
    // stay errors: taken as empty, they would make save write a file without the old entries.
    if (errno == ENOENT) return DiskEntries{};
    return base::fail(os_error("cannot read", path.string()));
  }
  if (!S_ISREG(st.st_mode)) return base::fail("not a regular file: " + path.string());
  // Too large to read, so it counts as damaged with no entries. A file of exactly the limit is
  // still read.
  if (static_cast<uint64_t>(st.st_size) > kMaxFileBytes) return DiskEntries{{}, true};
  auto text = base::read_file(path.string(), kMaxFileBytes);
  if (!text) return base::fail(text.error());
  // Parsing drops the unreadable lines, while validity is tested on the whole text, so one bad
  // byte marks the file.
  return DiskEntries{parse_storage_text(*text), !base::is_valid_utf8(*text)};
}

// An exclusive lock on an open folder, held across the read, merge and write
// of a save so that two savers of one file take turns.
class FolderLock {
 public:
  // Locks the folder and not the file, because a save replaces the file: a lock on the old one
  // would not hold back a saver that opens the new one. Failure is left in error(), which the
  // caller must check. O_CLOEXEC keeps a started program from inheriting the descriptor and with
  // it the lock.
  explicit FolderLock(const std::string& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) {
      error_ = os_error("cannot open", folder);
      return;
    }
    int rc;
    // Waits for the current holder; a signal can break the wait with EINTR, and then it starts
    // again.
    while ((rc = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (rc != 0) error_ = os_error("cannot lock", folder);
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  // A copy would close the same descriptor a second time and give up the lock early.
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  // Empty means the lock is held.
  const std::string& error() const { return error_; }

 private:
  int fd_;
  std::string error_;
};

// Works on its own copy of the path, so the caller's stays as it was. Only the part from the last
// dot changes, so dots in a host name survive before ".txt".
std::filesystem::path with_extension(std::filesystem::path path, const char* extension) {
  return path.replace_extension(extension);
}

}  // namespace

// Origin A framed under top-level site B gives "A ^B". Without a partition, within one site, or
// for an opaque origin, the origin comes back unchanged.
std::string storage_key(std::string_view origin, const std::optional<StoragePartition>& partition) {
  if (!partition || !partition->cross_site || origin.starts_with("null")) return std::string(origin);
  std::string key(origin);
  key += kPartitionMark;
  return key + partition->top_site;
}

bool is_partitioned_key(std::string_view key) { return key.find(kPartitionMark) != std::string_view::npos; }

// Applying it twice changes nothing, so storage_name can call it on text that storage_file has
// already passed through it.
std::string storage_origin(std::string_view origin) {
  return origin.starts_with("null") ? std::string("null") : std::string(origin);
}

std::string storage_name(std::string_view origin) {
  std::string name;
  name.reserve(origin.size());
  for (char c : storage_origin(origin)) {
    char safe = is_name_char(c) ? c : '_';
    // Skips a second "_" in a row: "x y::8" becomes "x_y_8".
    if (safe == '_' && !name.empty() && name.back() == '_') continue;
    name += safe;
  }
  return name;
}

std::optional<std::filesystem::path> storage_file(const std::optional<std::filesystem::path>& folder,
                                                  std::string_view origin) {
  std::string normalised = storage_origin(origin);
  if (!folder || normalised.empty() || normalised == "null") return std::nullopt;
  // The mark has to be looked for here, since storage_name turns it into a plain "_" and only the
  // prefix then tells the two kinds apart.
  const char* prefix = is_partitioned_key(normalised) ? "localstorage-partitioned-" : "localstorage-";
  return *folder / (prefix + storage_name(normalised) + ".txt");
}

std::string format_storage_text(const StorageEntries& entries) {
  size_t size = 0;
  // The 2 counts TAB and LF. Escapes can make the text longer than this, and then the string
  // simply grows.
  for (const auto& [key, value] : entries) size += key.size() + value.size() + 2;
  std::string out;
  out.reserve(size);
  for (const auto& [key, value] : entries) {
    append_escaped(out, key);
    out += '\t';
    append_escaped(out, value);
    out += '\n';
  }
  return out;
}

StorageEntries parse_storage_text(std::string_view text) {
  StorageEntries entries;
  std::unordered_set<std::string> keys;
  while (!text.empty()) {
    size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    // The last line may lack its LF. Adding 1 to npos would wrap to 0, remove nothing and loop
    // forever.
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    // CRs in keys and values are written escaped, so a raw one before LF belongs to the line
    // ending.
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    // The first TAB splits the line; later raw ones stay in the value.
    size_t tab = line.find('\t');
    if (tab == std::string_view::npos || !base::is_valid_utf8(line)) continue;
    // Unescaped before the duplicate test, so two spellings of one key count as the same key.
    std::string key = unescape(line.substr(0, tab));
    // Keys are unique; a hand-edited file repeating one keeps the first.
    if (!keys.insert(key).second) continue;
    entries.emplace_back(std::move(key), unescape(line.substr(tab + 1)));
  }
  return entries;
}

std::shared_ptr<LocalStorage> SessionAreas::area(const std::string& origin) {
  // A reference into the map, so filling it on first use needs no second lookup.
  std::shared_ptr<LocalStorage>& slot = by_origin[origin];
  if (!slot) slot = std::make_shared<LocalStorage>();
  return slot;
}

LocalStorage LocalStorage::open(const std::optional<std::filesystem::path>& folder, std::string_view origin) {
  if (auto file = storage_file(folder, origin)) return load(std::move(*file));
  return LocalStorage();
}

LocalStorage LocalStorage::load(std::filesystem::path path) {
  LocalStorage area;
  // A failed read leaves the area empty but with its path, so a later save reads again and reports
  // the failure.
  if (auto disk = read_disk(path)) area.entries_ = std::move(disk->entries);
  for (size_t i = 0; i < area.entries_.size(); ++i) {
    const auto& [key, value] = area.entries_[i];
    area.index_.emplace(key, i);
    // The quota is not applied here: an area may start above it, and set then takes only values
    // that do not grow.
    area.add_used(key, value);
  }
  area.path_ = std::move(path);
  return area;
}

// The pointer leads into entries_ and holds only until the area next changes.
const std::string* LocalStorage::key(size_t index) const {
  return index < entries_.size() ? &entries_[index].first : nullptr;
}

std::vector<std::string> LocalStorage::keys() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& entry : entries_) out.push_back(entry.first);
  return out;
}

// Null means the key is absent; a key with an empty value gives a pointer to an empty string.
const std::string* LocalStorage::get(std::string_view key) const {
  auto at = index_.find(std::string(key));
  return at == index_.end() ? nullptr : &entries_[at->second].second;
}

bool LocalStorage::set(std::string_view key, std::string_view value) {
  if (auto at = index_.find(std::string(key)); at != index_.end()) {
    std::string& old = entries_[at->second].second;
    size_t new_used = used_ - old.size() + value.size();
    // A value that does not grow is always taken, even over the quota.
    if (value.size() > old.size() && new_used > kStorageQuota) return false;
    // Storing the same value leaves the area as it was, so it causes no write and does not
    // override what another area has saved for the key.
    if (old == value) return true;
    old = value;
    used_ = new_used;
    mark_changed(key);
    return true;
  }
  // The key's bytes count too. With 10485750 used, a 4-byte key and a 6-byte value reach 10485760
  // exactly and fit; one byte more is refused.
  if (used_ + key.size() + value.size() > kStorageQuota) return false;
  // The size before the append is the new entry's position, so this line must come first.
  index_.emplace(std::string(key), entries_.size());
  entries_.emplace_back(std::string(key), std::string(value));
  add_used(key, value);
  mark_changed(key);
  return true;
}

void LocalStorage::remove(std::string_view key) {
  auto at = index_.find(std::string(key));
  if (at == index_.end()) return;
  // Copied out because erasing from the index ends the iterator's life.
  size_t pos = at->second;
  index_.erase(at);
  used_ -= entries_[pos].first.size() + entries_[pos].second.size();
  entries_.erase(entries_.begin() + std::ptrdiff_t(pos));
  // Entries after the gap moved down by one: removing position 1 of 4 gives the old 2 and 3 the
  // positions 1 and 2.
  for (size_t i = pos; i < entries_.size(); ++i) index_[entries_[i].first] = i;
  mark_changed(key);
}

void LocalStorage::clear() {
  if (entries_.empty()) return;
  entries_.clear();
  index_.clear();
  used_ = 0;
  dirty_ = true;
  if (path_) {
    // The clear overrides earlier changes, so their keys are forgotten; keys set afterwards are
    // noted anew and go into the emptied file.
    cleared_ = true;
    changed_.clear();
  }
}

// Serves set and remove alike; merged_into tells them apart by whether the key is still in index_.
void LocalStorage::mark_changed(std::string_view key) {
  dirty_ = true;
  // Only an area with a file needs to know what changed, for merging.
  if (path_) changed_.emplace(key);
}

void LocalStorage::mark_clean() {
  dirty_ = false;
  cleared_ = false;
  changed_.clear();
}

// Example: the file holds a=1, b=2 and another area's c=3, while this one removed a and set b=5
// and d=4. The result is b=5, c=3, d=4.
StorageEntries LocalStorage::merged_into(StorageEntries base) const {
  if (cleared_) base.clear();
  // Runs before positions are taken below, as erasing shifts them.
  std::erase_if(base, [&](const auto& entry) { return changed_.contains(entry.first) && !index_.contains(entry.first); });
  std::unordered_map<std::string_view, size_t> at;
  for (size_t i = 0; i < base.size(); ++i) at.emplace(base[i].first, i);
  // Collected apart, since growing base inside the loop could move the strings that the views in
  // `at` point to.
  StorageEntries added;
  for (const auto& [key, value] : entries_) {
    // For a key this area did not touch, the file decides, even when another area has removed it
    // there.
    if (!changed_.contains(key)) continue;
    if (auto hit = at.find(key); hit != at.end()) {
      base[hit->second].second = value;
    } else {
      added.emplace_back(key, value);
    }
  }
  base.insert(base.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  return base;
}

base::Result<void> LocalStorage::save() {
  if (!dirty_) return {};
  if (!path_) {
    mark_clean();
    return {};
  }
  const std::string file = path_->string();
  std::string folder = path_->parent_path().string();
  // A bare file name has no parent part; its folder is the current one.
  if (folder.empty()) folder = ".";
  (void)base::make_private_folders(folder);  // a failure shows when the folder is opened
  // Held until the function returns, so no other saver gets between the read and the write. It
  // also keeps two savers from using the one ".tmp" name at once.
  FolderLock lock(folder);
  if (!lock.error().empty()) return base::fail("local storage not saved: " + lock.error());
  auto disk = read_disk(*path_);
  if (!disk) return base::fail("local storage not saved: " + disk.error());
  if (disk->damaged) {
    std::string kept = with_extension(*path_, "bad").string();
    // The sound lines are already in `disk` and still go into the new file.
    if (::rename(file.c_str(), kept.c_str()) != 0) {
      return base::fail("local storage not saved: " + os_error("cannot keep the damaged file", file));
    }
  }
  std::string text = format_storage_text(merged_into(std::move(disk->entries)));
  auto written = base::write_file_atomic(file, text, with_extension(*path_, "tmp").string());
  if (!written) return base::fail("local storage not saved: " + written.error());
  mark_clean();
  return {};
}

}  // namespace js
