#include "net/url.h"

#include <arpa/inet.h>

#include <unicode/uidna.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <vector>

#include "base/utf.h"
#include "net/ip_host.h"

namespace net {
namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void ascii_lower_in_place(std::string& s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

bool is_valid_scheme(std::string_view s) {
  if (s.empty() || !is_ascii_alpha(s[0])) return false;
  for (char c : s) {
    if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// Drops leading and trailing bytes at or below 0x20 and removes every TAB, LF and CR.
std::string clean_input(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  std::string out;
  out.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) {
    if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r') out += text[i];
  }
  return out;
}

std::string encoded(std::string_view bytes, url::EncodeSet set) {
  std::string out;
  url::percent_encode(bytes, set, out);
  return out;
}

// Splits `text` at its first `sep`: the part after it is returned (nullopt
// without `sep`) and `text` keeps the part before it.
std::optional<std::string> split_off(std::string& text, char sep) {
  size_t at = text.find(sep);
  if (at == std::string::npos) return std::nullopt;
  std::string after = text.substr(at + 1);
  text.resize(at);
  return after;
}

// An optional "+" and decimal digits, at most 65535. nullopt for anything else.
std::optional<uint16_t> parse_port(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    if (!is_ascii_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  return static_cast<uint16_t>(value);
}

// Full Unicode lower-casing (final sigma included) of UTF-8 text.
std::string unicode_lower(const std::string& text) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    std::string out = text;
    ascii_lower_in_place(out);
    return out;
  }
  std::u16string in = base::utf8_to_utf16(text);
  std::u16string out(in.size() * 3 + 4, u'\0');
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = u_strToLower(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                           reinterpret_cast<const UChar*>(in.data()), static_cast<int32_t>(in.size()),
                           "", &err);
  if (U_FAILURE(err)) return text;
  out.resize(static_cast<size_t>(n));
  return base::utf16_to_utf8(out);
}

// A host may hold none of these after decoding: the characters that delimit
// the other pieces of a URL ("#", "?", "@", ":", "[", "]", "\\", "/"), so that
// the written-back URL names the same host; space, "%", "<", ">",
// "^", "|"; and every control character (C0, CR, LF, DEL), which could split a
// request line or a header. A bracketed address literal keeps its ":".
bool is_forbidden_host_byte(unsigned char c, bool in_brackets) {
  switch (c) {
    case ' ': case '%': case '/': case '<': case '>': case '^': case '|':
    case '#': case '?': case '@': case '[': case ']': case '\\':
      return true;
    case ':':
      return !in_brackets;
    default:
      return c < 0x20 || c == 0x7F;
  }
}

// Code points a host name drops before IDNA maps it: the invisible ones
// (soft hyphen, zero-width space, word joiner, byte order mark, variation
// selectors, fillers), so that "a\u00adb.com" names ab.com as it reads, never
// a host of its own. Newer IDNA tables ignore the fillers and the Mongolian
// vowel separator too, where the ICU tables at hand refuse them.
bool is_ignored_in_host(char32_t c) {
  return c == 0xAD || c == 0x34F || (c >= 0x180B && c <= 0x180F) || c == 0x115F || c == 0x1160 || c == 0x17B4 ||
         c == 0x17B5 || c == 0x200B || (c >= 0x2060 && c <= 0x2064) || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) ||
         c == 0xFEFF || c == 0xFFA0 || (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0xE0100 && c <= 0xE01EF);
}

// The host text without those code points.
std::string without_ignored(std::string_view host) {
  if (std::all_of(host.begin(), host.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return std::string(host);
  }
  std::string out;
  out.reserve(host.size());
  for (size_t i = 0; i < host.size();) {
    char32_t c = base::next_utf8(host, i);
    if (!is_ignored_in_host(c)) base::append_utf8(out, c);
  }
  return out;
}

// A special scheme's host name as DNS asks for it: mapped, normalised and
// checked label by label as IDNA has it (see url::domain_to_ascii_idna); an
// address literal kept in its brackets, lower-cased. Other schemes' hosts
// are decoded, lower-cased and Punycode-encoded as written. nullopt when the
// host is not allowed.
std::optional<std::string> parse_host(std::string_view raw, std::string_view scheme) {
  const bool bracketed = raw.starts_with('[');
  const bool special = url::is_special(scheme);
  std::string decoded = base::sanitize_utf8(url::percent_decode(raw, false));
  std::string host;
  if (special && !bracketed) {
    auto mapped = url::domain_to_ascii_idna(without_ignored(decoded));
    if (!mapped) return std::nullopt;
    host = std::move(*mapped);
  } else {
    host = unicode_lower(decoded);
  }
  std::string_view inner = host;
  if (bracketed) inner = inner.substr(1, inner.size() - 2);  // the literal's own "[" and "]"
  bool ascii = true;
  for (char c : inner) {
    auto b = static_cast<unsigned char>(c);
    if (is_forbidden_host_byte(b, bracketed)) return std::nullopt;
    ascii = ascii && b < 0x80;
  }
  // An address literal is ASCII; Punycode would turn it into a name.
  if (bracketed && !ascii) return std::nullopt;
  if (host.empty() && special && scheme != "file") return std::nullopt;
  if (!ascii) host = url::domain_to_ascii(host);
  return host;
}

// Splits the host-and-port text and fills `out.host` and `out.port`.
bool parse_host_and_port(std::string_view text, Url& out) {
  std::string_view host = text, port_text;
  if (!text.empty() && text[0] == '[') {
    size_t close = text.find(']');
    if (close == std::string_view::npos) return false;
    host = text.substr(0, close + 1);
    if (close + 1 < text.size() && text[close + 1] == ':') port_text = text.substr(close + 2);
  } else if (size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    host = text.substr(0, colon);
    port_text = text.substr(colon + 1);
  }
  if (!port_text.empty()) {
    auto port = parse_port(port_text);
    if (!port) return false;
    if (port != url::default_port(out.scheme)) out.port = port;
  }
  auto parsed = parse_host(host, out.scheme);
  if (!parsed) return false;
  out.host = std::move(*parsed);
  return true;
}

void parse_authority(std::string_view authority, Url& out, std::string_view& host_and_port) {
  host_and_port = authority;
  size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return;
  std::string_view userinfo = authority.substr(0, at);
  host_and_port = authority.substr(at + 1);
  size_t colon = userinfo.find(':');
  out.username = std::string(userinfo.substr(0, colon));
  if (colon != std::string_view::npos) out.password = std::string(userinfo.substr(colon + 1));
}

// Splits what follows the scheme (fragment and query already removed) into
// authority and path text.
void split_authority_and_path(std::string_view rest, bool special, bool file,
                              std::string_view& authority, std::string_view& path) {
  if (file) {
    if (rest.starts_with("//")) {
      rest.remove_prefix(2);
      size_t slash = rest.find('/');
      authority = rest.substr(0, slash);
      path = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
    } else {
      authority = {};
      path = rest;
    }
    return;
  }
  if (special) {
    while (!rest.empty() && rest[0] == '/') rest.remove_prefix(1);
  } else {
    rest.remove_prefix(2);
  }
  size_t slash = rest.find('/');
  authority = rest.substr(0, slash);
  if (slash != std::string_view::npos) {
    path = rest.substr(slash);
  } else {
    path = special ? "/" : "";
  }
}

std::string normalised_path(std::string_view raw) {
  std::string path = encoded(raw, url::EncodeSet::Path);
  return path.empty() ? path : url::remove_dot_segments(path);
}

bool has_tuple_origin(std::string_view scheme) { return url::is_special(scheme); }

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
  std::string input = clean_input(text);
  size_t colon = input.find(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  Url out;
  out.scheme = input.substr(0, colon);
  if (!is_valid_scheme(out.scheme)) return std::nullopt;
  ascii_lower_in_place(out.scheme);
  std::string rest = input.substr(colon + 1);

  if (auto fragment = split_off(rest, '#')) out.fragment = encoded(*fragment, url::EncodeSet::Fragment);
  const bool special = url::is_special(out.scheme);
  if (!special && !rest.starts_with("//")) {
    // Control bytes written as they are could end a header or a request
    // line that carries the URL.
    out.path = encoded(rest, url::EncodeSet::Opaque);
    return out;
  }

  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  if (auto query = split_off(rest, '?')) out.query = encoded(*query, url::EncodeSet::Query);

  std::string_view authority, path, host_and_port;
  split_authority_and_path(rest, special, out.scheme == "file", authority, path);
  parse_authority(authority, out, host_and_port);
  if (!parse_host_and_port(host_and_port, out)) return std::nullopt;
  out.path = normalised_path(path);
  out.has_authority = true;
  return out;
}

std::optional<Url> Url::join(std::string_view reference_text) const {
  std::string ref = clean_input(reference_text);

  // "http:x" against an http base resolves like "x"; a loop rather than a
  // recursion, since a page can repeat the prefix any number of times.
  size_t start = 0;
  for (size_t colon = ref.find(':'); colon != std::string::npos && colon > start; colon = ref.find(':', start)) {
    std::string ref_scheme = ref.substr(start, colon - start);
    if (!is_valid_scheme(ref_scheme)) break;
    ascii_lower_in_place(ref_scheme);
    std::string_view after = std::string_view(ref).substr(colon + 1);
    if (ref_scheme != scheme || !url::is_special(scheme) || after.starts_with('/')) {
      return parse(std::string_view(ref).substr(start));
    }
    start = colon + 1;
    while (start < ref.size() && static_cast<unsigned char>(ref[start]) <= 0x20) ++start;
  }
  ref.erase(0, start);

  const bool hierarchical = url::is_special(scheme) || has_authority || path.starts_with('/');
  if (!hierarchical) {
    if (!ref.starts_with('#')) return std::nullopt;
    Url out = *this;
    out.fragment = ref.substr(1);
    return out;
  }

  for (char& c : ref) {
    if (c == '\\') c = '/';
  }
  if (ref.starts_with("//")) return parse(scheme + ":" + ref);

  Url out = *this;
  out.fragment.reset();
  if (auto fragment = split_off(ref, '#')) out.fragment = encoded(*fragment, url::EncodeSet::Fragment);
  if (ref.empty()) return out;
  out.query.reset();
  if (auto query = split_off(ref, '?')) {
    out.query = encoded(*query, url::EncodeSet::Query);
    if (ref.empty()) return out;
  }

  std::string merged = encoded(ref, url::EncodeSet::Path);
  if (!merged.starts_with('/')) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? std::string("/") : path.substr(0, slash + 1);
    merged = dir + merged;
  }
  out.path = url::remove_dot_segments(merged);
  return out;
}

std::string Url::serialize() const {
  std::string out = scheme + ":";
  if (has_authority || url::is_special(scheme) || !host.empty()) out += "//";
  if (!username.empty()) {
    out += username;
    if (!password.empty()) out += ":" + password;
    out += "@";
  }
  out += host;
  if (port) out += ":" + std::to_string(*port);
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::optional<std::string> Url::origin_string() const {
  if (scheme == "blob") {
    // A blob: URL made by a page carries its creator's URL inside.
    auto inner = parse(path);
    if (inner && (inner->scheme == "http" || inner->scheme == "https" || inner->scheme == "file")) {
      return inner->origin_string();
    }
    return std::nullopt;
  }
  if (!has_tuple_origin(scheme)) return std::nullopt;
  // The host is kept as written; an address is named here in its one
  // canonical form, so every comparison of origin texts sees 127.1,
  // 0x7f.0.0.1 and 127.0.0.1 (or [::ffff:127.0.0.1] and [::ffff:7f00:1])
  // as the one origin they are.
  std::string out = scheme + "://" + ip_host::comparable(host);
  if (port) out += ":" + std::to_string(*port);
  return out;
}

namespace {

// The host as an address of 127.0.0.0/8 or ::1. Hosts are kept as written,
// so the system's parsers read the shorthand forms that connect there too
// (127.1, 0x7f.0.0.1, 2130706433, [0:0::1]).
bool is_loopback_address(std::string_view host) {
  if (host.starts_with('[') && host.ends_with(']')) {
    std::string inner(host.substr(1, host.size() - 2));
    in6_addr v6{};
    return inet_pton(AF_INET6, inner.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
  }
  if (host.ends_with('.')) host.remove_suffix(1);
  if (host.empty() || !std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == 'x' || c == '.';
      })) {
    return false;
  }
  std::string text(host);
  in_addr v4{};
  return inet_aton(text.c_str(), &v4) != 0 && (ntohl(v4.s_addr) >> 24) == 127;
}

bool is_loopback_host(std::string_view host) {
  if (is_loopback_address(host)) return true;
  if (host.ends_with('.')) host.remove_suffix(1);
  return host == "localhost" || host.ends_with(".localhost");
}

}  // namespace

bool is_potentially_trustworthy(const Url& url) {
  const std::string& s = url.scheme;
  if (s == "https" || s == "wss" || s == "file" || s == "data") return true;
  if (s == "about") return url.path == "blank" || url.path == "srcdoc";
  if (s == "blob") {
    auto inner = Url::parse(url.path);
    return inner && inner->scheme != "blob" && inner->has_authority && is_potentially_trustworthy(*inner);
  }
  return url.has_authority && is_loopback_host(url.host);
}

std::string Url::request_target() const {
  std::string out = path.empty() ? std::string("/") : path;
  if (query) out += "?" + *query;
  return out;
}

namespace url {

bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

namespace {

bool in_encode_set(unsigned char c, EncodeSet set) {
  if (set == EncodeSet::Opaque) return c < 0x20 || c > 0x7E;
  if (c < 0x21 || c > 0x7E) return true;
  switch (c) {
    case '"': case '<': case '>':
      return true;
    case '`':
      return set != EncodeSet::Query;
    case '#':
      return set != EncodeSet::Fragment;
    case '?': case '{': case '}':
      return set == EncodeSet::Path;
    default:
      return false;
  }
}

constexpr char kUpperHex[] = "0123456789ABCDEF";

void append_escape(std::string& out, unsigned char c) {
  out += '%';
  out += kUpperHex[c >> 4];
  out += kUpperHex[c & 15];
}

}  // namespace

void percent_encode(std::string_view bytes, EncodeSet set, std::string& out) {
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (in_encode_set(c, set)) {
      append_escape(out, c);
    } else {
      out += ch;
    }
  }
}

std::string escape_file_path(std::string_view path, bool keep_slash) {
  static constexpr std::string_view kKept = "-._~!$&'()*+,;=:@";
  std::string out;
  for (char ch : path) {
    auto c = static_cast<unsigned char>(ch);
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum || kKept.find(ch) != std::string_view::npos || (keep_slash && ch == '/')) {
      out += ch;
    } else {
      append_escape(out, c);
    }
  }
  return out;
}

std::string percent_decode(std::string_view bytes, bool plus) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '%' && i + 2 < bytes.size() && hex_value(bytes[i + 1]) >= 0 && hex_value(bytes[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(bytes[i + 1]) * 16 + hex_value(bytes[i + 2]));
      i += 2;
    } else {
      out += (plus && c == '+') ? ' ' : c;
    }
  }
  return out;
}

std::string form_urlencode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (is_ascii_alpha(ch) || is_ascii_digit(ch) || ch == '*' || ch == '-' || ch == '.' || ch == '_') {
      out += ch;
    } else if (ch == ' ') {
      out += '+';
    } else {
      append_escape(out, c);
    }
  }
  return out;
}

std::string remove_dot_segments(std::string_view path) {
  const bool trailing_slash = path.ends_with('/') || path.ends_with("/.") || path.ends_with("/..") ||
                              path == "." || path == "..";
  std::vector<std::string_view> kept;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view piece = path.substr(start, slash - start);
    if (piece == ".." || piece == "%2e%2e" || piece == "%2E%2E") {
      if (!kept.empty()) kept.pop_back();
    } else if (!piece.empty() && piece != ".") {
      kept.push_back(piece);
    }
    start = slash + 1;
  }
  std::string out;
  out.reserve(path.size() + 2);
  for (std::string_view segment : kept) {
    out += '/';
    out += segment;
  }
  if (kept.empty() || trailing_slash) out += '/';
  return out;
}

std::string domain_to_ascii(std::string_view host) {
  std::string out;
  size_t start = 0;
  for (;;) {
    size_t dot = host.find('.', start);
    out += punycode_label(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    out += '.';
    start = dot + 1;
  }
  return out;
}

namespace {

// What a host name needs of IDNA beyond ASCII lower-casing: a non-ASCII
// code point, or a label that may be Punycode ("xn--" in any case).
bool needs_idna(std::string_view host) {
  for (size_t i = 0; i < host.size(); ++i) {
    if (static_cast<unsigned char>(host[i]) >= 0x80) return true;
    if ((i == 0 || host[i - 1] == '.') && host.size() - i >= 4 && (host[i] | 0x20) == 'x' &&
        (host[i + 1] | 0x20) == 'n' && host[i + 2] == '-' && host[i + 3] == '-') {
      return true;
    }
  }
  return false;
}

const UIDNA* url_idna() {
  // Nontransitional processing (ß, ς and the joiners keep their own names),
  // the bidirectional and joiner rules; no STD3 rules, so that "_" and the
  // other ASCII a URL allows stay, and forbidden ones are refused after.
  static const UIDNA* idna = [] {
    UErrorCode err = U_ZERO_ERROR;
    UIDNA* made = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                      UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                  &err);
    return U_SUCCESS(err) ? made : nullptr;
  }();
  return idna;
}

// Errors a URL's host may carry: DNS lengths and empty labels, and hyphens
// at the ends of a label or in its third and fourth places.
constexpr uint32_t kTolerated = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

}  // namespace

std::optional<std::string> domain_to_ascii_idna(std::string_view host) {
  if (!needs_idna(host)) {
    std::string out(host);
    ascii_lower_in_place(out);
    return out;
  }
  const UIDNA* idna = url_idna();
  if (!idna || host.size() > static_cast<size_t>(INT32_MAX / 4)) return std::nullopt;
  std::string out(host.size() * 4 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode err = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t n = uidna_nameToASCII_UTF8(idna, host.data(), static_cast<int32_t>(host.size()), out.data(),
                                       static_cast<int32_t>(out.size()), &info, &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<size_t>(n));
      continue;
    }
    if (U_FAILURE(err) || (info.errors & ~kTolerated) != 0) return std::nullopt;
    out.resize(static_cast<size_t>(n));
    return out;
  }
  return std::nullopt;
}

std::optional<std::string> special_host(std::string_view text) { return parse_host(text, "http"); }

namespace {

// The Punycode parameters and bias adaptation of RFC 3492.
constexpr uint64_t kBase = 36, kTmin = 1, kTmax = 26, kSkew = 38, kDamp = 700;
constexpr uint64_t kInitialBias = 72, kInitialN = 128;

uint64_t adapt(uint64_t delta, uint64_t points, bool first) {
  delta = first ? delta / kDamp : delta / 2;
  delta += delta / points;
  uint64_t k = 0;
  while (delta > ((kBase - kTmin) * kTmax) / 2) {
    delta /= kBase - kTmin;
    k += kBase;
  }
  return k + (kBase - kTmin + 1) * delta / (delta + kSkew);
}

char punycode_digit(uint64_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); }

// Writes `q` as a variable-length integer for the given bias.
void append_varint(std::string& out, uint64_t q, uint64_t bias) {
  for (uint64_t k = kBase;; k += kBase) {
    uint64_t t = k <= bias ? kTmin : (k >= bias + kTmax ? kTmax : k - bias);
    if (q < t) break;
    out += punycode_digit(t + (q - t) % (kBase - t));
    q = (q - t) / (kBase - t);
  }
  out += punycode_digit(q);
}

// Counts marked positions; the encoder marks the positions of the code points
// already handled, so each delta is a range count instead of a rescan of the
// label (a host can be as long as the URL).
class PositionCounter {
 public:
  explicit PositionCounter(size_t n) : tree_(n + 1, 0) {}
  void mark(size_t pos) {
    for (size_t i = pos + 1; i < tree_.size(); i += i & (~i + 1)) ++tree_[i];
  }
  // Marked positions in [0, end).
  uint64_t before(size_t end) const {
    uint64_t sum = 0;
    for (size_t i = end; i > 0; i -= i & (~i + 1)) sum += tree_[i];
    return sum;
  }

 private:
  std::vector<uint32_t> tree_;
};

}  // namespace

std::string punycode_label(std::string_view label) {
  std::vector<std::pair<char32_t, size_t>> points;  // (code point, position)
  bool ascii = true;
  for (size_t pos = 0; pos < label.size();) {
    char32_t c = base::next_utf8(label, pos);
    ascii = ascii && c < 0x80;
    points.emplace_back(c, points.size());
  }
  if (ascii) return std::string(label);

  std::string out = "xn--";
  PositionCounter handled_at(points.size());
  for (auto [c, pos] : points) {
    if (c < 0x80) {
      out += static_cast<char>(c);
      handled_at.mark(pos);
    }
  }
  const uint64_t basic = out.size() - 4;
  if (basic > 0) out += '-';

  std::sort(points.begin(), points.end());
  uint64_t n = kInitialN, delta = 0, bias = kInitialBias, handled = basic;
  for (size_t i = static_cast<size_t>(basic); i < points.size();) {
    const uint64_t m = points[i].first;
    size_t end = i;
    while (end < points.size() && points[end].first == m) ++end;
    delta += (m - n) * (handled + 1);
    size_t from = 0;  // the scan restarts after each occurrence of m
    for (size_t j = i; j < end; ++j) {
      size_t pos = points[j].second;
      delta += handled_at.before(pos) - handled_at.before(from);
      append_varint(out, delta, bias);
      bias = adapt(delta, handled + 1, handled == basic);
      delta = 0;
      ++handled;
      from = pos + 1;
    }
    delta += handled_at.before(points.size()) - handled_at.before(from) + 1;
    n = m + 1;
    for (size_t j = i; j < end; ++j) handled_at.mark(points[j].second);
    i = end;
  }
  return out;
}

}  // namespace url
}  // namespace net
