// The PDF tokenizer and object parser shared by file objects, object
// streams and content streams.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "pdf/object.h"

namespace pdf {

constexpr bool is_space(uint8_t c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
constexpr bool is_delimiter(uint8_t c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
         c == '/' || c == '%';
}
constexpr bool is_regular(uint8_t c) { return !is_space(c) && !is_delimiter(c); }

struct Token {
  enum class Kind : uint8_t { End, Integer, Real, Name, String, ArrayOpen, ArrayClose, DictOpen, DictClose, Keyword };
  Kind kind = Kind::End;
  int64_t integer = 0;
  double real = 0;
  std::string text;  // Name (decoded), String (decoded), Keyword
};

class Lexer {
 public:
  explicit Lexer(std::span<const uint8_t> data, size_t pos = 0) : data_(data), pos_(pos) {}
  Token next();
  void skip_space();  // white space and comments
  size_t pos() const { return pos_; }
  void set_pos(size_t p) { pos_ = p < data_.size() ? p : data_.size(); }
  std::span<const uint8_t> data() const { return data_; }

 private:
  std::string literal_string();
  std::string hex_string();
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

// Parses objects from a lexer. `resolve_length` turns an indirect stream
// Length into a number (absent: scan for "endstream"); `decrypt_string`
// and `decrypt_stream`, when set, transform string and stream bytes.
class Parser {
 public:
  explicit Parser(Lexer& lexer) : lex_(lexer) {}

  std::function<std::optional<int64_t>(Ref)> resolve_length;
  std::function<void(std::string&)> decrypt_string;
  std::function<void(std::vector<uint8_t>&)> decrypt_stream;
  // Where the data of a stream whose Length is missing or wrong ends, given
  // where it begins; without it, at the next "endstream" or the data's end.
  std::function<size_t(size_t)> guess_stream_end;
  bool allow_references = true;
  bool allow_streams = true;
  // One object keeps at most this many array items and dictionary entries
  // in all, nested ones included (about 200 MB); later ones are read and
  // dropped. `elements` counts those the last parse kept.
  size_t max_elements = default_max_elements;
  size_t elements = 0;
  static constexpr size_t default_max_elements = size_t{1} << 21;

  // One object; a keyword that is not true, false or null comes back as
  // `keyword` with a Null object. None at the end of the input. Arrays and
  // dictionaries nested too deep are read as null.
  std::optional<Object> parse(std::string* keyword = nullptr);

 private:
  std::optional<Object> parse_token(Token t, std::string* keyword, int depth);
  std::optional<Object> parse_after_number(Token t);
  Object skip_nested(const Token& open);
  void read_stream_body(Dict& dict, Object& out);
  Lexer& lex_;
  std::optional<Token> pending_[2];
  size_t pending_count_ = 0;
  Token take();
  void put_back(Token t);
};

// Reads a number token's value at the start of `s` (for "N G obj" headers).
std::optional<int64_t> read_integer(std::span<const uint8_t> data, size_t& pos);

}  // namespace pdf
