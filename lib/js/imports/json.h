// The small JSON reader behind import maps: objects and strings are kept,
// every other value is only recognised.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace json {

struct Member;

struct Value {
  enum class Kind { Object, String, Other };
  Kind kind = Kind::Other;
  std::vector<Member> members;  // Object: in order, duplicate keys kept
  std::string text;             // String: the decoded text
};

struct Member {
  std::string key;
  Value value;
};

struct Reader {
  std::string_view text;
  size_t pos = 0;
};

// Values may nest 64 levels below the top value (read at depth 0); deeper
// nesting fails the whole read. Text after the top value is not examined.
inline constexpr int kMaxDepth = 64;

std::optional<Value> parse_value(Reader& reader, int depth);
// The reader must stand on a double quote.
std::optional<std::string> parse_string(Reader& reader);

}  // namespace json
