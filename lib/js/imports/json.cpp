#include "js/imports/json.h"

#include <algorithm>

#include "base/utf.h"

namespace json {
namespace {

bool is_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

void skip_space(Reader& r) {
  while (r.pos < r.text.size() && is_space(r.text[r.pos])) ++r.pos;
}

bool at(const Reader& r, char c) { return r.pos < r.text.size() && r.text[r.pos] == c; }

std::optional<uint32_t> hex4(std::string_view digits) {
  if (digits.size() != 4) return std::nullopt;
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) {
    char c = digits[i];
    if (i == 0 && c == '+') continue;
    uint32_t d;
    if (c >= '0' && c <= '9') d = uint32_t(c - '0');
    else if (c >= 'a' && c <= 'f') d = uint32_t(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = uint32_t(c - 'A' + 10);
    else return std::nullopt;
    value = value * 16 + d;
  }
  return value;
}

std::optional<Value> parse_array(Reader& r, int depth) {
  ++r.pos;
  for (;;) {
    skip_space(r);
    if (at(r, ']')) break;
    if (!parse_value(r, depth + 1)) return std::nullopt;
    skip_space(r);
    if (at(r, ']')) break;
    if (!at(r, ',')) return std::nullopt;
    ++r.pos;
  }
  ++r.pos;
  return Value{};
}

std::optional<Value> parse_object(Reader& r, int depth) {
  ++r.pos;
  Value object{Value::Kind::Object, {}, {}};
  for (;;) {
    skip_space(r);
    if (at(r, '}')) break;
    if (!at(r, '"')) return std::nullopt;
    auto key = parse_string(r);
    if (!key) return std::nullopt;
    skip_space(r);
    if (!at(r, ':')) return std::nullopt;
    ++r.pos;
    auto value = parse_value(r, depth + 1);
    if (!value) return std::nullopt;
    object.members.push_back({std::move(*key), std::move(*value)});
    skip_space(r);
    if (at(r, '}')) break;
    if (!at(r, ',')) return std::nullopt;
    ++r.pos;
  }
  ++r.pos;
  return object;
}

}  // namespace

std::optional<Value> parse_value(Reader& r, int depth) {
  if (depth > kMaxDepth) return std::nullopt;
  skip_space(r);
  if (r.pos >= r.text.size()) return std::nullopt;
  switch (r.text[r.pos]) {
    case '"': {
      auto text = parse_string(r);
      if (!text) return std::nullopt;
      return Value{Value::Kind::String, {}, std::move(*text)};
    }
    case '[':
      return parse_array(r, depth);
    case '{':
      return parse_object(r, depth);
    default: {
      size_t end = std::min(r.text.find_first_of(",]}", r.pos), r.text.size());
      if (end == r.pos) return std::nullopt;
      r.pos = end;
      return Value{};
    }
  }
}

std::optional<std::string> parse_string(Reader& r) {
  if (!at(r, '"')) return std::nullopt;
  ++r.pos;
  std::string out;
  while (r.pos < r.text.size()) {
    char c = r.text[r.pos++];
    if (c == '"') return out;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (r.pos >= r.text.size()) return std::nullopt;
    char e = r.text[r.pos++];
    switch (e) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        auto value = hex4(r.text.substr(r.pos, 4));
        if (!value) return std::nullopt;
        r.pos += 4;
        bool scalar = *value < 0xD800 || (*value > 0xDFFF && *value <= 0x10FFFF);
        base::append_utf8(out, scalar ? *value : 0xFFFD);
        break;
      }
      default: out += e;
    }
  }
  return std::nullopt;
}

}  // namespace json
