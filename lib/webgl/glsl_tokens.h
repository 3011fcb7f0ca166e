// glsl_tokens: the preprocessing tokens of GLSL ES source and the refusal
// of a source, shared by the preprocessor and the bounds checks that read
// its output.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace webgl::shader::glsl {

// A refusal of the source, with its compile log; thrown inside the
// preprocessing and the bounds checks, caught where they return.
struct Refusal {
  std::string message;
};

[[noreturn]] inline void refuse(uint32_t line, std::string_view what, std::string_view why) {
  throw Refusal{"ERROR: 0:" + std::to_string(line) + ": '" + std::string(what) + "' : " + std::string(why)};
}

enum class Pp { Ident, Number, Punct, Newline, End };

struct Tok {
  Pp kind = Pp::End;
  std::string_view text;
  uint32_t line = 0;
  bool space = false;       // blanks or a comment came before it
  bool painted = false;     // a macro name met inside its own expansion: never expanded
  bool from_macro = false;  // made by macro replacement
};

inline bool is_ident_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_ident_char(char c) { return is_ident_start(c) || is_digit(c); }

// The value of an integer literal (decimal, octal with a leading 0, hex
// with 0x), saturated at `limit`; none when a digit is not of its base.
inline std::optional<uint64_t> integer_literal(std::string_view s, uint64_t limit) {
  int base = 10;
  if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  } else if (s.size() > 1 && s[0] == '0') {
    base = 8;
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    int d = is_digit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : 99;
    if (d >= base) return std::nullopt;
    v = std::min(v * uint64_t(base) + uint64_t(d), limit);
  }
  return v;
}

inline size_t utf8_length(unsigned char c) {
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  return 1;
}

// Splits the source into preprocessing tokens. Comments and a backslash
// before a line feed count as blanks; the line count goes on through them.
// A comment without its end, or an identifier longer than `max_identifier`,
// refuses the source. A backslash before the line feed carries a "//" comment on to the next
// line.
class Lexer {
 public:
  explicit Lexer(std::string_view s, size_t max_identifier = SIZE_MAX)
      : s_(s), max_identifier_(max_identifier) {}

  Tok next() {
    Tok t;
    t.space = skip_blanks();
    t.line = line_;
    if (i_ >= s_.size()) return t;
    size_t start = i_;
    char c = s_[i_];
    if (c == '\n') {
      t.kind = Pp::Newline;
      i_++;
      line_++;
    } else if (is_ident_start(c)) {
      t.kind = Pp::Ident;
      while (i_ < s_.size() && is_ident_char(s_[i_])) i_++;
      if (i_ - start > max_identifier_)
        refuse(line_, s_.substr(start, i_ - start),
               "identifier longer than " + std::to_string(max_identifier_) + " characters");
    } else if (is_digit(c) || (c == '.' && i_ + 1 < s_.size() && is_digit(s_[i_ + 1]))) {
      t.kind = Pp::Number;
      while (i_ < s_.size() && (is_ident_char(s_[i_]) || s_[i_] == '.')) {
        bool exponent = (s_[i_] == 'e' || s_[i_] == 'E') && i_ + 1 < s_.size() &&
                        (s_[i_ + 1] == '+' || s_[i_ + 1] == '-');
        i_ += exponent ? 2 : 1;
      }
    } else {
      t.kind = Pp::Punct;
      i_ += punct_length();
    }
    t.text = s_.substr(start, i_ - start);
    return t;
  }

 private:
  bool skip_blanks() {
    bool any = false;
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
        i_++;
      } else if (c == '\\' && i_ + 1 < s_.size() && s_[i_ + 1] == '\n') {
        i_ += 2;
        line_++;
      } else if (c == '\\' && i_ + 2 < s_.size() && s_[i_ + 1] == '\r' && s_[i_ + 2] == '\n') {
        i_ += 3;
        line_++;
      } else if (s_.substr(i_, 2) == "//") {
        while (i_ < s_.size() && s_[i_] != '\n') {
          size_t feed = s_.substr(i_, 2) == "\\\n" ? 2 : s_.substr(i_, 3) == "\\\r\n" ? 3 : 0;
          line_ += feed ? 1 : 0;
          i_ += feed ? feed : 1;
        }
      } else if (s_.substr(i_, 2) == "/*") {
        size_t e = s_.find("*/", i_ + 2);
        if (e == std::string_view::npos) refuse(line_, "/*", "unterminated comment");
        size_t end = e + 2;
        line_ += uint32_t(std::count(s_.begin() + i_, s_.begin() + end, '\n'));
        i_ = end;
      } else {
        break;
      }
      any = true;
    }
    return any;
  }

  size_t punct_length() const {
    static constexpr std::string_view three[] = {"<<=", ">>="};
    static constexpr std::string_view two[] = {"++", "--", "<<", ">>", "<=", ">=", "==", "!=", "&&", "||",
                                               "^^", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "##"};
    std::string_view rest = s_.substr(i_);
    for (std::string_view p : three)
      if (rest.starts_with(p)) return 3;
    for (std::string_view p : two)
      if (rest.starts_with(p)) return 2;
    // One UTF-8 character: its lead byte and the continuation bytes that follow.
    size_t n = 1, want = utf8_length(static_cast<unsigned char>(rest[0]));
    while (n < want && n < rest.size() && (static_cast<unsigned char>(rest[n]) & 0xC0) == 0x80) n++;
    return n;
  }

  std::string_view s_;
  size_t max_identifier_;
  size_t i_ = 0;
  uint32_t line_ = 1;
};

}  // namespace webgl::shader::glsl
