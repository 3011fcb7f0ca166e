// Splitting an internal page's address into its name and decoded parameters.
#include "base/utf.h"
#include "browser/nav.h"

namespace nav {
namespace {

// Turns an internal page's address into a page name and decoded name/value pairs. about_request
// picks the query text, next_query_pair cuts one pair off its front per call, and
// decode_query_component undoes the escapes in each half.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string decode_query_component(std::string_view bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < bytes.size() && hex_digit(bytes[i + 1]) >= 0 && hex_digit(bytes[i + 2]) >= 0) {
      // "%41" gives 4 * 16 + 1 = 65, an "A"; a "%" without two hex digits after it stays as
      // written.
      out.push_back(char(hex_digit(bytes[i + 1]) * 16 + hex_digit(bytes[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  // Checked only once whole, since one character may span several escapes, as in "%C3%A9".
  return base::sanitize_utf8(out);
}

std::optional<std::pair<std::string, std::string>> next_query_pair(std::string_view& query) {
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    // Moves the caller's view past this piece, so the next call goes on from there and the loop
    // ends.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (piece.empty()) continue;
    size_t eq = piece.find('=');
    std::string_view name = piece.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
    return std::pair{decode_query_component(name), decode_query_component(value)};
  }
  return std::nullopt;
}

AboutRequest about_request(const net::Url& url) {
  std::string_view path = url.path;
  std::string_view query = url.query ? std::string_view(*url.query) : std::string_view();
  AboutRequest request;
  if (size_t q = path.find('?'); q != std::string_view::npos) {
    // A "?" still inside the path takes precedence over url.query.
    query = path.substr(q + 1);
    path = path.substr(0, q);
  }
  request.page = std::string(path);
  while (auto pair = next_query_pair(query)) request.parameters.push_back(std::move(*pair));
  return request;
}

}  // namespace nav
