/*
 * Checks and reads header field lists: it refuses malformed fields decoded from HTTP/2 and HTTP/3,
 * looks fields up by name, and parses the two that describe a body, its length and its type. Both
 * parsers fetch their field through one lookup that returns a copy, then narrow views into that
 * copy, so the copy has to outlive the parsing. Name lookup folds ASCII letters only, while
 * trimming decodes UTF-8 to find white space.
 */
#include "net/headers.h"

#include <algorithm>
#include <charconv>

#include "base/utf.h"

namespace net {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The byte length of the UTF-8 sequence that ends at `end` (1 for a stray byte).
size_t last_char_length(std::string_view s, size_t end) {
  // Needs `end` of at least 1. Steps back over at most three continuation bytes, then decodes
  // forward to confirm: for C3 A9 with `end` 2 it stops at C3, decoding ends at 2, and the length
  // is 2.
  size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  size_t pos = start;
  base::next_utf8(s.substr(0, end), pos);
  return pos == end ? end - start : 1;
}

bool is_token_char(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Compares names exactly, which works because malformed_fields has refused upper-case letters by
// then.
bool is_connection_specific(std::string_view name, std::string_view value) {
  if (name == "te") return !equals_ignoring_ascii_case(value, "trailers");
  return name == "connection" || name == "keep-alive" || name == "proxy-connection" ||
         name == "transfer-encoding" || name == "upgrade";
}

// Blanks and tabs at the ends are let through: readers of lengths and dates
// trim them, and servers send them.
bool is_sound_value(std::string_view value) {
  // The explicit length 3 matters: built from the bare literal, the view would end at its leading
  // NUL and search for nothing.
  return value.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
}

}  // namespace

std::optional<std::string_view> malformed_fields(const Headers& fields, FieldSection section) {
  bool status_seen = false;
  bool regular_seen = false;
  for (const auto& [name, value] : fields) {
    if (name.empty() || std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
      return "upper-case or empty field name";
    }
    // Has to be settled before the token test, as ':' is not a token character and ":status" would
    // fail there.
    if (name.starts_with(':')) {
      if (section != FieldSection::Head || name != ":status" || status_seen || regular_seen) {
        return "bad pseudo-header";
      }
      status_seen = true;
    } else {
      if (!std::all_of(name.begin(), name.end(), is_token_char)) return "bad field name";
      if (is_connection_specific(name, value)) return "connection-specific header";
      regular_seen = true;
    }
    if (!is_sound_value(value)) return "bad field value";
  }
  return std::nullopt;
}

std::optional<uint64_t> declared_length(const Headers& headers) {
  auto value = find_header(headers, "content-length");
  if (!value) return std::nullopt;
  std::string_view text = *value;
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // from_chars takes no plus sign, so one is dropped here; " +42" gives 42, while "++42" still
  // fails.
  if (text.starts_with('+')) text.remove_prefix(1);
  uint64_t length = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
  // The whole text must be consumed, so "12, 12" gives none, as does a number that needs more than
  // 64 bits.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return length;
}

std::string ascii_lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

std::string_view trim_white_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t pos = begin;
    if (!base::is_unicode_white_space(base::next_utf8(text, pos))) break;
    begin = pos;
  }
  // The tail is walked backwards one character at a time and stops at `begin`, so text that is all
  // white space gives an empty view.
  size_t end = text.size();
  while (end > begin) {
    size_t len = last_char_length(text, end);
    size_t pos = end - len;
    char32_t c = base::next_utf8(text, pos);
    if (pos != end || !base::is_unicode_white_space(c)) break;
    end -= len;
  }
  return text.substr(begin, end - begin);
}

std::optional<std::string> find_header(const Headers& headers, std::string_view name) {
  for (const auto& [n, v] : headers) {
    if (equals_ignoring_ascii_case(n, name)) return v;
  }
  return std::nullopt;
}

ContentType content_type(const Headers& headers) {
  const std::string value = find_header(headers, "content-type").value_or("");
  ContentType out;
  std::string_view rest = value;
  bool first = true;
  for (;;) {
    size_t semicolon = rest.find(';');
    // For `Text/HTML; charset="UTF-8"` the first piece gives the essence text/html and the second
    // the charset utf-8, its quotes stripped.
    std::string_view piece = trim_white_space(rest.substr(0, semicolon));
    if (first) {
      out.essence = ascii_lowered(piece);
      first = false;
    } else if (piece.size() >= 8 && (piece.starts_with("charset=") || piece.starts_with("CHARSET="))) {
      std::string_view charset = piece.substr(8);
      while (!charset.empty() && charset.front() == '"') charset.remove_prefix(1);
      while (!charset.empty() && charset.back() == '"') charset.remove_suffix(1);
      out.charset = ascii_lowered(charset);
    }
    if (semicolon == std::string_view::npos) break;
    rest.remove_prefix(semicolon + 1);
  }
  return out;
}

}  // namespace net
