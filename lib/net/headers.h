// Header field lists of requests and responses, and the Content-Type they declare.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

// (name, value) pairs in the order added or received; duplicates stay separate
// entries and texts are kept exactly as received.
using Headers = std::vector<std::pair<std::string, std::string>>;

// The value of the first field whose name equals `name` ignoring ASCII case.
std::optional<std::string> find_header(const Headers& headers, std::string_view name);

struct ContentType {
  std::string essence;  // lower-case MIME type, empty without a Content-Type field
  std::optional<std::string> charset;
};

// The MIME essence and the charset parameter of the first Content-Type field.
ContentType content_type(const Headers& headers);

// Interim (1xx) heads taken before the final one, in any protocol; a server
// sending more is refused rather than read for ever.
inline constexpr int kMaxInterimResponses = 64;

// The body length the first Content-Length field declares: digits with an
// optional "+", blanks and tabs around them; none when absent or malformed.
std::optional<uint64_t> declared_length(const Headers& headers);

// `text` without leading and trailing Unicode White_Space characters.
std::string_view trim_white_space(std::string_view text);

// ASCII case-insensitive equality (A-Z equal a-z, nothing else folded).
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// A copy with A-Z lowered to a-z and every other byte unchanged.
std::string ascii_lowered(std::string_view s);

// The field sections of an HTTP/2 or HTTP/3 response: a head (one ":status"
// ahead of its regular fields) or trailers (regular fields only).
enum class FieldSection { Head, Trailers };

// Why a decoded HTTP/2 or HTTP/3 response field section is malformed, for its
// first field at fault; none when it is sound. A field is at fault with an
// empty name or one holding upper-case letters ("upper-case or empty field
// name") or other bytes outside the token set ("bad field name"); as a
// pseudo-header other than one ":status" ahead of every regular field of a
// head ("bad pseudo-header"); as a connection-specific field, TE other than
// "trailers" among them ("connection-specific header"); with a value holding
// NUL, CR or LF ("bad field value").
// Such a field must never reach a header list: a CR or LF in it would split a
// header line on a later HTTP/1.1 hop, a cookie or a redirect target.
std::optional<std::string_view> malformed_fields(const Headers& fields, FieldSection section);

}  // namespace net
