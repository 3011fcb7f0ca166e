// URLs: the parsed record, parsing, resolution against a base, text forms and origins.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace net {

// A parsed absolute URL. Texts are UTF-8 and owned; copying copies every part.
struct Url {
  std::string scheme;    // ASCII lower case, never empty
  std::string username;  // as written, neither decoded nor encoded
  std::string password;  // as written
  std::string host;      // decoded, lower-cased, ASCII (Punycode); "[...]" literals kept
  std::string path;      // normalised "/..." with an authority; the raw rest for opaque URLs
  std::optional<std::string> query;
  std::optional<std::string> fragment;
  std::optional<uint16_t> port;  // absent when not given or equal to the scheme's default
  bool has_authority = false;    // false for opaque URLs such as "mailto:", "about:", "data:"

  // Parses an absolute URL text; nullopt when it is not one.
  static std::optional<Url> parse(std::string_view text);

  // Resolves `reference` against this URL as base; nullopt when it cannot be resolved.
  std::optional<Url> join(std::string_view reference) const;

  // The text form: what the address bar shows and the response cache keys on.
  std::string serialize() const;

  // "scheme://host[:port]" for URLs with an origin of their own (http, https, ws,
  // wss, ftp, file, and blob: URLs of those), an address host in its
  // canonical text (ip_host::comparable), whatever form the URL wrote. Every other URL (data:, about:,
  // javascript:, other schemes) has an opaque origin, which equals no other
  // origin, so it has no text: nullopt.
  std::optional<std::string> origin_string() const;

  // The path ("/" when empty) and "?query" when a query is present: the target
  // written into HTTP requests. Never the fragment.
  std::string request_target() const;

  bool operator==(const Url&) const = default;
};

// Whether what `url` delivers reaches the page without passing the network
// in the clear: https and wss, file, a loopback host (127.0.0.0/8, [::1],
// localhost and names under .localhost, a final dot allowed), about:blank,
// about:srcdoc and data: URLs, and a blob: URL whose creator's URL is one.
bool is_potentially_trustworthy(const Url& url);

namespace url {

// The sets of bytes written as "%XX" by percent_encode. All contain the
// control bytes and those above 0x7E; all but Opaque (the path of a URL
// with no authority, such as "data:" or "mailto:") contain the space too.
// "%" is never encoded.
enum class EncodeSet : uint8_t { Fragment, Query, Path, Opaque };

// http, https, ws, wss, ftp and file.
bool is_special(std::string_view scheme);
std::optional<uint16_t> default_port(std::string_view scheme);

// Appends `bytes` to `out`, each byte of `set` as "%" and two upper-case hex digits.
void percent_encode(std::string_view bytes, EncodeSet set, std::string& out);

// Replaces each "%" and two hex digits by its byte; with `plus`, "+" becomes a space.
std::string percent_decode(std::string_view bytes, bool plus);

// A local file name or path as URL text: bytes other than ASCII letters, digits,
// "-._~!$&'()*+,;=:@" (and "/" with `keep_slash`) become "%XX", so that "#", "?",
// "%" and blanks stay part of the name.
std::string escape_file_path(std::string_view path, bool keep_slash);

// application/x-www-form-urlencoded: A-Z a-z 0-9 * - . _ stay, space becomes "+",
// every other byte "%XX".
std::string form_urlencode(std::string_view bytes);

// Resolves "." and ".." segments and collapses empty ones; always starts with "/".
std::string remove_dot_segments(std::string_view path);

// Converts each "."-separated label with punycode_label.
std::string domain_to_ascii(std::string_view host);

// A special scheme's host text (decoded) as IDNA (UTS 46) maps it for DNS:
// the mapping (case, compatibility forms, code points that vanish), NFC,
// "xn--" labels decoded and checked, the bidirectional and joiner rules,
// then each non-ASCII label in Punycode. Hyphens, empty labels and lengths
// are not checked, as URLs allow. nullopt when a label breaks a rule.
std::optional<std::string> domain_to_ascii_idna(std::string_view host);

// A host text as a special scheme's URL holds it: percent-decoded, mapped
// and checked as domain_to_ascii_idna has it, an address literal in its
// brackets; nullopt where such a URL would refuse the host.
std::optional<std::string> special_host(std::string_view text);

// An all-ASCII label unchanged; any other "xn--" and its Punycode encoding.
std::string punycode_label(std::string_view label);

}  // namespace url
}  // namespace net
