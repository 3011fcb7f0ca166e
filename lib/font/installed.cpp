// Scanning the font folders into the installed-font index, and reading family
// names from name tables.
#include "font/installed.h"

#include <fcntl.h>
#include <unistd.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "base/utf.h"
#include "font/bytes.h"
#include "font/face.h"
#include "font/index_cache.h"

namespace font {

namespace fs = std::filesystem;
using namespace bytes;

namespace {

// The scan's shared state, guarded by `mutex`: set_font_dirs stores the override and empties both
// lists, and ensure_font_scan fills them once. installed_faces and installed_font_files hand out
// references without the lock, so the lists must not change while a caller still reads them.
struct Index {
  std::mutex mutex;
  bool built = false;
  std::optional<std::vector<fs::path>> dirs_override;
  std::vector<InstalledFace> faces;
  std::vector<fs::path> files;
};

Index& index() {
  static Index i;
  return i;
}

// Gives exactly `length` bytes or none. pread may return fewer than asked, so the loop asks for
// the remainder; an interrupted call is repeated, and an error or the end of the file gives none.
// The whole buffer is allocated before the first read, so callers bound the length beforehand.
std::optional<std::vector<uint8_t>> read_at(int fd, uint64_t offset, uint64_t length) {
  std::vector<uint8_t> buf(length, 0);
  uint64_t done = 0;
  while (done < length) {
    ssize_t n = pread(fd, buf.data() + done, length - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    done += uint64_t(n);
  }
  return buf;
}

bool font_extension(const fs::path& p) {
  std::string name = p.filename().string();
  size_t dot = name.rfind('.');
  // A name whose only dot comes first, such as ".ttf", is a hidden file without an extension.
  if (dot == std::string::npos || dot == 0 || name == "..") return false;
  std::string ext = name.substr(dot + 1);
  if (!base::is_valid_utf8(ext)) return false;
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == "ttf" || ext == "otf" || ext == "ttc" || ext == "otc";
}

bool ascii_equal_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

struct TableRecord {
  uint32_t offset = 0, length = 0;
};

// Table records are 16 bytes: tag, checksum, offset, length. The first record with the tag wins,
// and a cut-off record at the end is ignored.
std::optional<TableRecord> record(const std::vector<uint8_t>& recs, uint32_t t) {
  for (size_t k = 0; k + 16 <= recs.size(); k += 16)
    if (be32(recs.data() + k) == t) return TableRecord{be32(recs.data() + k + 8), be32(recs.data() + k + 12)};
  return std::nullopt;
}

// Adds one face to `out`, or nothing when the header, the outlines or a family name is missing. It
// reports no failure, so the other faces of a collection are still read.
void read_face(int fd, const fs::path& path, uint64_t offset, uint32_t face_index, std::vector<InstalledFace>& out) {
  auto header = read_at(fd, offset, 12);
  if (!header) return;
  uint32_t version = be32(header->data());
  uint16_t num = be16(header->data() + 4);
  if ((version != 0x00010000 && version != tag("true") && version != tag("OTTO")) || num < 1 || num > 512) return;
  auto recs = read_at(fd, offset + 12, 16 * uint64_t(num));
  if (!recs) return;
  if (!((record(*recs, tag("glyf")) && record(*recs, tag("loca"))) || record(*recs, tag("CFF ")))) return;
  auto name = record(*recs, tag("name"));
  if (!name) return;
  // Table offsets count from the start of the file even inside a collection, so `offset` is not
  // added here. A table over 1 MiB is cut there; read_family_names then skips the records whose
  // text lies past the cut.
  auto name_bytes = read_at(fd, name->offset, std::min<uint32_t>(name->length, 1048576));
  if (!name_bytes) return;
  FamilyNames names = read_family_names(*name_bytes);
  InstalledFace f;
  f.path = path;
  f.face_index = face_index;
  if (names.family) f.family = *names.family;
  else if (names.typographic_family) f.family = *names.typographic_family;
  else return;
  // macStyle is the two bytes at 44, hence the least length of 46; bit 0 is bold and bit 1 italic.
  // This must run before the OS/2 step, which overrides the weight with its finer value.
  if (auto head = record(*recs, tag("head")); head && head->length >= 46) {
    if (auto mac = read_at(fd, uint64_t(head->offset) + 44, 2)) {
      uint16_t style = be16(mac->data());
      f.weight = (style & 1) ? 700 : 400;
      f.italic = style & 2;
    }
  }
  if (auto os2 = record(*recs, tag("OS/2")); os2 && os2->length >= 64) {
    if (auto b = read_at(fd, os2->offset, 64)) {
      uint16_t w = be16(b->data() + 4), width = be16(b->data() + 6), fs_sel = be16(b->data() + 62);
      if (w >= 1 && w <= 1000) f.weight = w;
      f.stretch = (width >= 1 && width <= 9) ? width : 5;
      // Bit 0 is italic and bit 9 oblique. The flag is only ever turned on here, so an italic
      // found in head survives an OS/2 table without either bit.
      if (fs_sel & 0x0201) f.italic = true;
      // The bold bit lifts a lighter weight: 400 with the bit set becomes 700, while 600 stays
      // 600.
      if ((fs_sel & 0x20) && f.weight < 600) f.weight = 700;
    }
  }
  // The typographic name is kept only when it says something new: "Foo" beside "FOO" is dropped.
  if (names.family && names.typographic_family && !ascii_equal_ignoring_case(*names.family, *names.typographic_family))
    f.typographic_family = names.typographic_family;
  f.family_lower = lower_unicode(f.family);
  if (f.typographic_family) f.typographic_family_lower = lower_unicode(*f.typographic_family);
  out.push_back(std::move(f));
}

void read_file(const fs::path& path, std::vector<InstalledFace>& out) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  if (auto head = read_at(fd, 0, 12)) {
    if (be32(head->data()) == tag("ttcf")) {
      // The header holds the tag, the version and the face count, then one 32-bit offset for each
      // face. All offsets are read at once, so a file too short for them adds no face. A face that
      // is skipped still uses up its number, so face_index remains the face's place in the
      // collection.
      uint32_t count = std::min<uint32_t>(be32(head->data() + 8), 256);
      if (auto offsets = read_at(fd, 12, 4 * uint64_t(count)))
        for (uint32_t i = 0; i < count; ++i) read_face(fd, path, be32(offsets->data() + 4 * i), i, out);
    } else {
      read_face(fd, path, 0, 0, out);
    }
  }
  close(fd);
}

std::string decode_name(std::span<const uint8_t> s, uint16_t platform) {
  std::string out;
  if (platform == 1) {
    for (uint8_t b : s) base::append_utf8(out, char32_t(b));
    return out;
  }
  std::u16string u;
  // The other platforms store big-endian UTF-16; an odd last byte is dropped.
  for (size_t i = 0; i + 1 < s.size(); i += 2) u.push_back(char16_t(be16(s.data() + i)));
  return base::utf16_to_utf8(u);
}

// Ranks a name record: Windows Unicode text in US English (0x0409) comes first, then other Windows
// languages, the Unicode platform and Windows symbol fonts, and last Macintosh Roman. 0 means the
// record is not used.
int name_priority(uint16_t platform, uint16_t encoding, uint16_t language) {
  if (platform == 0) return 3;
  if (platform == 1 && encoding == 0) return language == 0 ? 2 : 1;
  if (platform == 3 && encoding == 0) return 3;
  if (platform == 3 && (encoding == 1 || encoding == 10)) return language == 0x0409 ? 5 : 4;
  return 0;
}

}  // namespace

bool is_unicode_space(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_WHITE_SPACE); }

std::string trim_unicode_space(std::string_view s) {
  // Each character is kept with its starting byte, so both cuts fall between characters. For " Ab
  // " the starts are 0 to 3, a is 1 and b is 3, which gives the two bytes from 1.
  std::vector<std::pair<size_t, char32_t>> chars;
  for (size_t pos = 0; pos < s.size();) {
    size_t at = pos;
    chars.emplace_back(at, base::next_utf8(s, pos));
  }
  size_t a = 0, b = chars.size();
  while (a < b && is_unicode_space(chars[a].second)) ++a;
  while (b > a && is_unicode_space(chars[b - 1].second)) --b;
  if (a == b) return {};
  size_t end = b < chars.size() ? chars[b].first : s.size();
  return std::string(s.substr(chars[a].first, end - chars[a].first));
}

std::string lower_unicode(std::string_view s) {
  std::u16string u = base::utf8_to_utf16(s);
  // Lower-casing can lengthen text: U+0130 becomes two units. The buffer leaves room for three
  // units for each one given, and a failure returns the text unchanged.
  std::u16string out(u.size() * 3 + 1, u'\0');
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = u_strToLower(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                           reinterpret_cast<const UChar*>(u.data()), int32_t(u.size()), "", &err);
  if (U_FAILURE(err)) return std::string(s);
  out.resize(size_t(n));
  return base::utf16_to_utf8(out);
}

// Picks the best family (id 1) and typographic family (id 16) in one pass, each with its own rank.
// A record that does not fit ends the pass, but one with text out of range is only skipped.
FamilyNames read_family_names(std::span<const uint8_t> t) {
  FamilyNames out;
  if (t.size() < 4) return out;
  uint16_t count = be16(t.data() + 2);
  uint16_t string_offset = t.size() >= 6 ? be16(t.data() + 4) : 0;
  int prio1 = 0, prio16 = 0;
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t rec = 6 + 12 * i;
    if (!fits(t, rec, 12)) break;
    const uint8_t* r = t.data() + rec;
    uint16_t platform = be16(r), encoding = be16(r + 2), language = be16(r + 4), id = be16(r + 6);
    uint16_t length = be16(r + 8), offset = be16(r + 10);
    if (id != 1 && id != 16) continue;
    int prio = name_priority(platform, encoding, language);
    int& slot = id == 1 ? prio1 : prio16;
    // A tie keeps the earlier record.
    if (prio == 0 || prio <= slot) continue;
    uint64_t start = uint64_t(string_offset) + offset;
    if (!fits(t, start, length)) continue;
    std::string text = trim_unicode_space(decode_name(t.subspan(start, length), platform));
    if (text.empty()) continue;
    // The rank rises only once usable text is found, so a blank name of high rank does not shut
    // out a later one of lower rank.
    slot = prio;
    (id == 1 ? out.family : out.typographic_family) = std::move(text);
  }
  return out;
}

void collect_font_files(const fs::path& folder, uint32_t depth, std::vector<fs::path>& out,
                        std::vector<fs::path>* folders) {
  // The given folder has depth 0, so folders up to twelve levels down are read. Since links are
  // followed, this limit is also what ends a link that leads back to a parent.
  if (depth >= 13) return;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return;
  // Recorded only after the folder opened, so one that cannot be read is not listed.
  if (folders) folders->push_back(folder);
  for (; it != end; it.increment(ec)) {
    if (ec) return;
    const fs::directory_entry& e = *it;
    std::error_code sec;
    bool is_dir = e.is_directory(sec) && !sec;  // links are followed; unreadable targets count as files
    if (is_dir) {
      collect_font_files(e.path(), depth + 1, out, folders);
    } else if (font_extension(e.path())) {
      out.push_back(e.path());
    }
  }
}

void sort_paths(std::vector<fs::path>& paths) {
  std::sort(paths.begin(), paths.end(), [](const fs::path& a, const fs::path& b) { return a.compare(b) < 0; });
  // std::unique removes only neighbours, so the sort must come first. Folders given twice, or one
  // inside another, would otherwise have their faces read twice.
  paths.erase(std::unique(paths.begin(), paths.end(), [](const fs::path& a, const fs::path& b) { return a.compare(b) == 0; }),
              paths.end());
}

std::vector<fs::path> font_files_in(const std::vector<fs::path>& dirs, std::vector<fs::path>* folders) {
  std::vector<fs::path> files;
  for (const fs::path& d : dirs) collect_font_files(d, 0, files, folders);
  sort_paths(files);
  return files;
}

std::vector<InstalledFace> read_font_files(const std::vector<fs::path>& files) {
  std::vector<InstalledFace> faces;
  for (const fs::path& p : files) read_file(p, faces);
  return faces;
}

std::vector<InstalledFace> scan_installed_fonts(const std::vector<fs::path>& dirs, std::vector<fs::path>* files_out) {
  std::vector<fs::path> files = font_files_in(dirs);
  std::vector<InstalledFace> faces = read_font_files(files);
  if (files_out) *files_out = std::move(files);
  return faces;
}

std::vector<fs::path> system_font_dirs() {
  Index& i = index();
  std::lock_guard lock(i.mutex);
  if (i.dirs_override) return *i.dirs_override;
  return {"/usr/share/fonts", "/usr/local/share/fonts"};
}

std::vector<fs::path> font_dirs() {
  {
    // The inner block lets go of the lock before system_font_dirs takes it again; the mutex is not
    // recursive, so holding it across that call would deadlock.
    Index& i = index();
    std::lock_guard lock(i.mutex);
    if (i.dirs_override) return *i.dirs_override;
  }
  std::vector<fs::path> dirs = system_font_dirs();
  const char* home = std::getenv("HOME");
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg) dirs.push_back(fs::path(xdg) / "fonts");
  else if (home && *home) dirs.push_back(fs::path(home) / ".local" / "share" / "fonts");
  if (home && *home) dirs.push_back(fs::path(home) / ".fonts");
  // Only neighbouring repeats go, and the order stays. With XDG_DATA_HOME set to /usr/local/share,
  // its fonts folder follows the same system folder and is dropped.
  dirs.erase(std::unique(dirs.begin(), dirs.end()), dirs.end());
  return dirs;
}

void set_font_dirs(std::optional<std::vector<fs::path>> dirs) {
  Index& i = index();
  std::lock_guard lock(i.mutex);
  i.dirs_override = std::move(dirs);
  i.built = false;
  i.faces.clear();
  i.files.clear();
}

void ensure_font_scan() {
  // Must come before the lock, which font_dirs takes itself. The lock is then held through the
  // whole scan, so a second caller waits and finds the index built.
  auto dirs = font_dirs();
  Index& i = index();
  std::lock_guard lock(i.mutex);
  if (i.built) return;
  // The usual folders go through the saved index; folders a test names are read afresh.
  auto cache = i.dirs_override ? std::nullopt : font_index_cache_path();
  i.faces = cache ? scan_with_cache(dirs, *cache, &i.files) : scan_installed_fonts(dirs, &i.files);
  i.built = true;
}

// Empty until ensure_font_scan has run, and again after set_font_dirs.
const std::vector<InstalledFace>& installed_faces() { return index().faces; }
const std::vector<fs::path>& installed_font_files() { return index().files; }

}  // namespace font
