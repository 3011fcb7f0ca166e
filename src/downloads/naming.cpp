// Download file names: making suggested names safe and choosing a free target.
#include <algorithm>
#include <array>

#include "base/utf.h"
#include "downloads/downloads.h"
#include "net/headers.h"
#include "net/url.h"

namespace downloads {
namespace {

// Turns names suggested by responses, links, URLs and titles into usable file names and finds a
// target that is not taken. clean_name is the shared core and returns an empty string when nothing
// remains, so its callers supply their own fallback. response_file_name takes the first source
// that yields a name and cuts its path off before cleaning, because cleaning turns separators into
// "_". free_target then looks for the name and its ".part" sibling on disk; its answer reserves
// nothing, so whoever creates or renames the file must still cope with a collision.
constexpr size_t kMaxNameBytes = 200;
// Counted in bytes with the leading dot, as split_name returns it.
constexpr size_t kMaxKeptExtension = 16;

bool refused_byte(unsigned char c) {
  return c < 0x20 || c == 0x7f || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' ||
         c == '|' || c == '?' || c == '*';
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Device names Windows reserves whatever extension follows them.
bool reserved_device(std::string_view name) {
  // Only the part before the first dot counts, so "con.tar.gz" is tested as "con"; the loop below
  // makes "nul .txt" match as well.
  std::string stem = net::ascii_lowered(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  static constexpr std::array<std::string_view, 4> plain = {"con", "prn", "aux", "nul"};
  if (std::find(plain.begin(), plain.end(), stem) != plain.end()) return true;
  // Matches "com1" to "com9" and "lpt1" to "lpt9"; "com0" and "com10" pass.
  return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '1' &&
         stem[3] <= '9';
}

// Cuts a long name to the byte limit, keeping a short extension.
std::string shortened(std::string name) {
  if (name.size() <= kMaxNameBytes) return name;
  auto [stem, ext] = split_name(name);
  // A very long "extension" is more likely part of the name, so the whole is cut as one piece.
  if (ext.size() > kMaxKeptExtension) return base::truncate_utf8(name, kMaxNameBytes);
  // For ".tar.gz", 7 bytes, the stem may keep 193, so both together stay within 200.
  return base::truncate_utf8(stem, kMaxNameBytes - ext.size()) + ext;
}

// Characters that change how the rest of a name shows without showing
// themselves: the bidirectional controls, which can make "x\u202Egpj.exe"
// read as "xexe.jpg", the zero-width ones, the byte order mark and the line
// and paragraph separators.
bool invisible_format(char32_t c) {
  return c == 0x061c || (c >= 0x200b && c <= 0x200f) || (c >= 0x2028 && c <= 0x202e) ||
         (c >= 0x2060 && c <= 0x2069) || c == 0xfeff;
}

// The valid UTF-8 `text` with each refused byte, each C1 control character
// (U+0080 to U+009F) and each invisible format character replaced by "_".
std::string without_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(refused_byte(c) ? '_' : char(c));
      ++i;
      continue;
    }
    size_t start = i;
    // Moves i past the whole character, so the branch below can copy its original bytes from
    // start.
    char32_t cp = base::next_utf8(text, i);
    if ((cp >= 0x80 && cp <= 0x9f) || invisible_format(cp)) {
      out.push_back('_');
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  return out;
}

// The safe form of a name; empty when nothing usable is left.
std::string clean_name(std::string_view name) {
  while (!name.empty() && blank(name.front())) name.remove_prefix(1);
  while (!name.empty() && blank(name.back())) name.remove_suffix(1);
  // Invalid bytes must be dealt with first, since without_controls decodes its input as valid
  // UTF-8.
  std::string out = without_controls(base::sanitize_utf8(name));
  // Windows drops trailing dots and blanks; names made only of dots name
  // folders. Leading dots go too, so a download never lands as a hidden file.
  auto drop_trailing = [&out] {
    while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  };
  drop_trailing();
  // For "..a. ." the trailing pass leaves "..a" and this leaves "a". The minimum covers an empty
  // string, where the search finds nothing.
  out.erase(0, std::min(out.find_first_not_of('.'), out.size()));
  if (out.empty()) return out;
  // Done before shortening so that the added byte counts towards the limit: "con.txt" becomes
  // "_con.txt".
  if (reserved_device(out)) out.insert(0, "_");
  out = shortened(std::move(out));
  // Shortening may have cut right after a dot or blank, so the end is trimmed again.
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
    // An escape needs two hex digits after the "%": "%41" gives 4 * 16 + 1 = 65, "A". An
    // incomplete or malformed one is copied unchanged. The decoded bytes need not be valid UTF-8,
    // so callers convert them.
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

std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  // Each ISO-8859-1 byte equals its code point, so 0xE9 becomes U+00E9, two bytes in UTF-8.
  for (unsigned char c : bytes) base::append_utf8(out, c);
  return out;
}

// The file name a Content-Disposition field gives: "filename*" (its third
// "'"-separated piece, percent-decoded as UTF-8, or as ISO-8859-1 when its
// first piece names that charset) wins over the last "filename".
std::optional<std::string> disposition_file_name(std::string_view field) {
  std::optional<std::string> plain, extended;
  size_t start = 0;
  bool quoted = false;
  // Runs one step past the last character so that the final parameter, which no semicolon ends, is
  // handled too.
  for (size_t i = 0; i <= field.size(); ++i) {
    if (i < field.size() && quoted && field[i] == '\\') {
      // Skips the escaped character, so an escaped quote doesn't end the quoted string and a
      // semicolon after it doesn't split the field.
      ++i;
      continue;
    }
    if (i < field.size() && field[i] == '"') quoted = !quoted;
    if (i < field.size() && (field[i] != ';' || quoted)) continue;
    std::string_view part = field.substr(start, i - start);
    start = i + 1;
    size_t eq = part.find('=');
    // Pieces without "=", such as the leading "attachment", name no parameter.
    if (eq == std::string_view::npos) continue;
    std::string key = net::ascii_lowered(net::trim_white_space(part.substr(0, eq)));
    std::string_view value = net::trim_white_space(part.substr(eq + 1));
    if (key == "filename") {
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      std::string unescaped;
      for (size_t k = 0; k < value.size(); ++k) {
        // Only an escaped quote or backslash loses its backslash. Others stay, so "C:\dir\a.txt"
        // keeps its separators and response_file_name can cut the path off.
        if (value[k] == '\\' && k + 1 < value.size() && (value[k + 1] == '"' || value[k + 1] == '\\')) ++k;
        unescaped.push_back(value[k]);
      }
      plain = std::move(unescaped);
    } else if (key == "filename*") {
      size_t q1 = value.find('\''), q2 = q1 == std::string_view::npos ? q1 : value.find('\'', q1 + 1);
      if (q2 == std::string_view::npos) continue;
      // For "UTF-8'en'a%20b.txt" the quotes are at 5 and 8, so the piece is "a%20b.txt", which
      // decodes to "a b.txt".
      std::string_view third = value.substr(q2 + 1);
      third = third.substr(0, third.find('\''));
      std::string bytes = percent_decoded(third);
      std::string charset = net::ascii_lowered(net::trim_white_space(value.substr(0, q1)));
      extended = charset == "iso-8859-1" || charset == "latin1" ? latin1_to_utf8(bytes) : base::sanitize_utf8(bytes);
    }
  }
  // Chosen after the whole field is read, so the order of the two parameters doesn't matter.
  return extended ? extended : plain;
}

struct MimeExtension {
  std::string_view mime, extension;
};
constexpr MimeExtension kMimeExtensions[] = {
    {"font/ttf", "ttf"},
    {"font/woff", "woff"},
    {"font/woff2", "woff2"},
    {"audio/ogg", "ogg"},
    {"audio/wav", "wav"},
    {"audio/x-wav", "wav"},
    {"audio/mpeg", "mp3"},
    {"video/mp4", "mp4"},
    {"video/webm", "webm"},
    {"application/pdf", "pdf"},
    {"application/zip", "zip"},
    {"application/x-zip-compressed", "zip"},
    {"application/gzip", "gz"},
    {"application/x-gzip", "gz"},
    {"application/x-tar", "tar"},
    {"application/x-7z-compressed", "7z"},
    {"application/vnd.rar", "rar"},
    {"application/x-rar-compressed", "rar"},
    {"application/wasm", "wasm"},
    {"application/msword", "doc"},
    {"application/vnd.ms-excel", "xls"},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "docx"},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx"},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation", "pptx"},
};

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
  // pos is at a character boundary, so the cut splits none. Eighty characters can still take up to
  // 320 bytes, which clean_name shortens.
  first.resize(pos);
  std::string out = clean_name(first);
  // Added after cleaning, so the dot that ends a title is gone first: "Hi." gives "Hi.md".
  return (out.empty() ? "page" : out) + ".md";
}

std::optional<std::string_view> extension_for_mime(std::string_view mime) {
  for (const MimeExtension& e : kMimeExtensions) {
    // An exact comparison: a type in capitals or with parameters after it finds nothing.
    if (e.mime == mime) return e.extension;
  }
  return std::nullopt;
}

std::string response_file_name(std::optional<std::string_view> disposition, const net::Url& url,
                               std::string_view mime, std::optional<std::string_view> suggested) {
  std::optional<std::string> given;
  if (disposition) given = disposition_file_name(*disposition);
  // A blank name counts as none, so the next source gets its turn.
  if (given && net::trim_white_space(*given).empty()) given.reset();
  if (!given && suggested && !net::trim_white_space(*suggested).empty()) given = base::sanitize_utf8(*suggested);
  if (!given) {
    std::string_view path = url.path;
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is the segment.
    std::string_view segment = path.substr(path.rfind('/') + 1);
    segment = segment.substr(0, segment.find_first_of("?#"));
    // Decoding can bring in new separators: "a%2Fb.pdf" becomes "a/b.pdf", which the cut below
    // reduces to "b.pdf".
    given = base::sanitize_utf8(percent_decoded(segment));
  }
  // A name with a path keeps only its last component, whichever separator it uses.
  size_t cut = given->find_last_of("/\\");
  std::string name = clean_name(cut == std::string::npos ? *given : given->substr(cut + 1));
  bool fallback = name.empty();
  if (fallback) name = clean_name(url.host);
  if (name.empty()) name = "download";
  // The dots of a host are no extension, so a fallback name gets one whenever the type is known:
  // "example.com" with application/zip becomes "example.com.zip".
  if (fallback || given->find('.') == std::string::npos) {
    if (auto ext = extension_for_mime(mime)) name += "." + std::string(*ext);
  }
  return name;
}

std::pair<std::string, std::string> split_name(std::string_view name) {
  size_t dot = name.rfind('.');
  // A leading dot starts no extension: ".profile" is all stem. Joining the two results gives the
  // original name back.
  if (dot == std::string_view::npos || dot == 0) return {std::string(name), ""};
  std::string_view before = name.substr(0, dot);
  std::string_view after = name.substr(dot + 1);
  // The length test keeps the stem from being empty: ".tar.gz" splits into ".tar" and ".gz".
  if (before.size() > 4 && before.ends_with(".tar")) {
    return {std::string(before.substr(0, before.size() - 4)), ".tar." + std::string(after)};
  }
  return {std::string(before), "." + std::string(after)};
}

std::filesystem::path part_path(const std::filesystem::path& target) {
  std::filesystem::path part = target;
  // Appends to the full name instead of replacing the extension, so "a.zip" and "a.pdf" get
  // different partial files. run_download and move_into_place both rely on this rule to find the
  // same file.
  part += ".part";
  return part;
}

std::filesystem::path free_target(const std::filesystem::path& dir, const std::vector<std::filesystem::path>& running,
                                  std::string_view name) {
  auto [stem, ext] = split_name(name);
  auto present = [](const std::filesystem::path& p) {
    std::error_code ec;
    // The link itself is examined, not what it points to, so a dangling link also counts as taken.
    return std::filesystem::symlink_status(p, ec).type() != std::filesystem::file_type::not_found;
  };
  for (uint64_t n = 0;; ++n) {
    // The number goes before the whole extension: "backup.tar.gz" is followed by "backup
    // (1).tar.gz".
    std::string candidate = n == 0 ? stem + ext : stem + " (" + std::to_string(n) + ")" + ext;
    std::filesystem::path path = dir / candidate;
    // The running list covers targets whose ".part" file is not on disk yet.
    bool taken = present(path) || present(part_path(path)) ||
                 std::find(running.begin(), running.end(), path) != running.end();
    if (!taken) return path;
  }
}

}  // namespace downloads
