#include "font/index_cache.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unordered_map>

#include "base/file.h"

namespace font {

namespace fs = std::filesystem;

namespace {

// The saved layout: the magic line, the walk's time, the count of folders given, the folder
// count and each folder's path, size and time, the file count and each
// file's path, size and time, the face count, then each face. Numbers are
// little-endian; strings are a 32-bit length and their bytes.
constexpr std::string_view kMagic = "larkspan font index 2\n";

// The file carries the layout's number, so builds that save another layout
// keep their own index instead of each reading every font file again after
// the other saved it.
constexpr const char* kFileName = "font-index-2";

// How much older than the walk a folder's time must be for the listing to be
// trusted: more than the coarsest file-system clock (two seconds on FAT).
constexpr int64_t kClockSlack = 3'000'000'000;

void put32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }
void put64(std::string& out, uint64_t v) { out.append(reinterpret_cast<const char*>(&v), 8); }
void put_text(std::string& out, std::string_view s) {
  put32(out, uint32_t(s.size()));
  out.append(s);
}
void put_optional(std::string& out, const std::optional<std::string>& s) {
  out.push_back(s ? 1 : 0);
  if (s) put_text(out, *s);
}

// Reads what put* wrote; every read past the end or of a bad value sets `bad`.
struct Reader {
  std::string_view rest;
  bool bad = false;
  std::string_view take(size_t n) {
    if (bad || n > rest.size()) {
      bad = true;
      return {};
    }
    std::string_view out = rest.substr(0, n);
    rest.remove_prefix(n);
    return out;
  }
  uint32_t u32() {
    uint32_t v = 0;
    if (auto b = take(4); !bad) std::memcpy(&v, b.data(), 4);
    return v;
  }
  uint64_t u64() {
    uint64_t v = 0;
    if (auto b = take(8); !bad) std::memcpy(&v, b.data(), 8);
    return v;
  }
  uint8_t flag() {
    auto b = take(1);
    if (bad) return 0;
    if (uint8_t(b[0]) > 1) bad = true;
    return uint8_t(b[0]);
  }
  std::string text() { return std::string(take(u32())); }
  std::optional<std::string> optional_text() {
    if (!flag()) return std::nullopt;
    return text();
  }
};

void put_stamps(std::string& out, const std::vector<FileStamp>& stamps) {
  put32(out, uint32_t(stamps.size()));
  for (const FileStamp& s : stamps) {
    put_text(out, s.path.native());
    put64(out, s.size);
    put64(out, uint64_t(s.modified_ns));
  }
}

// A list of stamps as put_stamps wrote it; each takes at least 20 bytes, so a
// wrong count cannot reserve much.
std::vector<FileStamp> read_stamps(Reader& r) {
  uint32_t count = r.u32();
  std::vector<FileStamp> out;
  if (r.bad || count > r.rest.size() / 20) {
    r.bad = true;
    return out;
  }
  out.reserve(count);
  for (uint32_t i = 0; i < count && !r.bad; ++i) {
    FileStamp s{r.text()};
    s.size = r.u64();
    s.modified_ns = int64_t(r.u64());
    out.push_back(std::move(s));
  }
  return out;
}

// The reader past the magic line and the folder section.
std::optional<Reader> after_folders(std::string_view bytes) {
  if (!bytes.starts_with(kMagic)) return std::nullopt;
  Reader r{bytes.substr(kMagic.size())};
  r.u64();
  r.u32();
  read_stamps(r);
  if (r.bad) return std::nullopt;
  return r;
}

}  // namespace

FolderListing walk_font_folders(const std::vector<fs::path>& dirs) {
  std::vector<fs::path> below;
  FolderListing walk;
  struct timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  walk.walked_ns = int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  walk.files = font_files_in(dirs, &below);
  std::vector<fs::path> folders = dirs;
  for (fs::path& p : below)
    if (std::find(dirs.begin(), dirs.end(), p) == dirs.end()) folders.push_back(std::move(p));
  walk.roots = dirs.size();
  walk.folders = stamp_files(folders);
  return walk;
}

std::optional<FolderListing> unchanged_listing(std::string_view bytes, const std::vector<fs::path>& dirs) {
  if (!bytes.starts_with(kMagic)) return std::nullopt;
  Reader r{bytes.substr(kMagic.size())};
  FolderListing listing;
  listing.walked_ns = int64_t(r.u64());
  listing.roots = r.u32();
  listing.folders = read_stamps(r);
  std::vector<FileStamp> files = read_stamps(r);
  if (r.bad || listing.roots != dirs.size() || listing.folders.size() < dirs.size()) return std::nullopt;
  std::vector<fs::path> paths;
  paths.reserve(listing.folders.size());
  for (size_t i = 0; i < listing.folders.size(); ++i) {
    if (i < dirs.size() && listing.folders[i].path != dirs[i]) return std::nullopt;
    paths.push_back(listing.folders[i].path);
  }
  if (stamp_files(paths) != listing.folders) return std::nullopt;
  for (const FileStamp& f : listing.folders)
    if (f.modified_ns > listing.walked_ns - kClockSlack) return std::nullopt;
  listing.files.reserve(files.size());
  for (FileStamp& f : files) listing.files.push_back(std::move(f.path));
  return listing;
}

std::vector<FileStamp> stamp_files(const std::vector<fs::path>& files) {
  std::vector<FileStamp> out;
  out.reserve(files.size());
  for (const fs::path& p : files) {
    FileStamp s{p};
    struct stat st;
    if (::stat(p.c_str(), &st) == 0) {
      s.size = uint64_t(st.st_size);
      s.modified_ns = int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    }
    out.push_back(std::move(s));
  }
  return out;
}

std::string encode_font_index(const FolderListing& walk, const std::vector<FileStamp>& stamps,
                              const std::vector<InstalledFace>& faces) {
  std::string out(kMagic);
  put64(out, uint64_t(walk.walked_ns));
  put32(out, uint32_t(walk.roots));
  put_stamps(out, walk.folders);
  put_stamps(out, stamps);
  // Faces name their file by its place in the list.
  std::unordered_map<std::string, uint32_t> places;
  for (size_t i = 0; i < stamps.size(); ++i) places.emplace(stamps[i].path.native(), uint32_t(i));
  put32(out, uint32_t(faces.size()));
  for (const InstalledFace& f : faces) {
    auto place = places.find(f.path.native());
    put32(out, place != places.end() ? place->second : uint32_t(stamps.size()));
    put32(out, f.face_index);
    put32(out, uint32_t(f.weight) | uint32_t(f.stretch) << 16);
    out.push_back(f.italic ? 1 : 0);
    put_text(out, f.family);
    put_text(out, f.family_lower);
    put_optional(out, f.typographic_family);
    put_optional(out, f.typographic_family_lower);
  }
  return out;
}

std::optional<std::vector<InstalledFace>> decode_font_index(std::string_view bytes,
                                                            const std::vector<FileStamp>& stamps) {
  std::optional<Reader> after = after_folders(bytes);
  if (!after) return std::nullopt;
  Reader& r = *after;
  if (r.u32() != stamps.size()) return std::nullopt;
  for (const FileStamp& s : stamps) {
    if (r.text() != s.path.native() || r.u64() != s.size || int64_t(r.u64()) != s.modified_ns || r.bad) {
      return std::nullopt;
    }
  }
  uint32_t count = r.u32();
  // Each face takes at least 23 bytes, so a wrong count cannot reserve much.
  if (r.bad || count > r.rest.size() / 23) return std::nullopt;
  std::vector<InstalledFace> faces;
  faces.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    InstalledFace f;
    uint32_t file = r.u32();
    if (file >= stamps.size()) return std::nullopt;
    f.path = stamps[file].path;
    f.face_index = r.u32();
    uint32_t style = r.u32();
    f.weight = uint16_t(style & 0xFFFF);
    f.stretch = uint16_t(style >> 16);
    f.italic = r.flag();
    f.family = r.text();
    f.family_lower = r.text();
    f.typographic_family = r.optional_text();
    f.typographic_family_lower = r.optional_text();
    if (r.bad) return std::nullopt;
    faces.push_back(std::move(f));
  }
  if (!r.rest.empty()) return std::nullopt;
  return faces;
}

std::vector<InstalledFace> scan_with_cache(const std::vector<fs::path>& dirs, const fs::path& cache,
                                           std::vector<fs::path>* files_out) {
  auto saved = base::read_file(cache.string(), size_t(64) << 20);
  std::optional<FolderListing> listing;
  if (saved) listing = unchanged_listing(*saved, dirs);
  bool walked = !listing;
  if (walked) listing = walk_font_folders(dirs);
  std::vector<fs::path>& files = listing->files;
  std::vector<FileStamp> stamps = stamp_files(files);
  std::optional<std::vector<InstalledFace>> faces;
  if (saved) faces = decode_font_index(*saved, stamps);
  if (!faces || walked) {
    if (!faces) faces = read_font_files(files);
    // Written beside, then renamed into place, so a reader never sees half a file.
    std::error_code ec;
    fs::create_directories(cache.parent_path(), ec);
    fs::path part = cache;
    part += ".part-" + std::to_string(::getpid());
    {
      std::ofstream out(part, std::ios::binary | std::ios::trunc);
      std::string bytes = encode_font_index(*listing, stamps, *faces);
      out.write(bytes.data(), std::streamsize(bytes.size()));
      out.close();
      if (!out) fs::remove(part, ec);
    }
    if (fs::exists(part, ec)) fs::rename(part, cache, ec);
    if (ec) fs::remove(part, ec);
  }
  if (files_out) *files_out = std::move(files);
  return std::move(*faces);
}

std::optional<fs::path> font_index_cache_path() {
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache) {
    return fs::path(cache) / "larkspan" / kFileName;
  }
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".cache/larkspan" / kFileName;
  return std::nullopt;
}

}  // namespace font
