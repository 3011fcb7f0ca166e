// CSS tokenizer: turns style text into a flat list of tokens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace css {

// The numbers are stable: other code stores and compares them.
enum class TokenKind : uint8_t {
  Ident = 0,
  Function = 1,
  AtKeyword = 2,
  Hash = 3,
  String = 4,
  BadString = 5,
  Url = 6,
  BadUrl = 7,
  Delim = 8,
  Number = 9,
  Percentage = 10,
  Dimension = 11,
  Whitespace = 12,
  Cdo = 13,
  Cdc = 14,
  Colon = 15,
  Semicolon = 16,
  Comma = 17,
  OpenSquare = 18,
  CloseSquare = 19,
  OpenParen = 20,
  CloseParen = 21,
  OpenCurly = 22,
  CloseCurly = 23,
};

struct Token {
  TokenKind kind = TokenKind::Whitespace;
  // Hash: the name would start an identifier ("id" type).
  // Number: written without a fraction and without an exponent.
  bool flag = false;
  // Number, Percentage (the number before "%"), Dimension.
  float value = 0;
  // Delim: the code point.
  char32_t delim = 0;
  // Ident, Function, AtKeyword, Hash (without "#"), String, Url: the text as
  // written with escapes resolved; Dimension: the unit, ASCII-lower-cased.
  std::string text;

  Token clone() const { return *this; }
  bool is(TokenKind k) const { return kind == k; }
  bool is_delim(char32_t c) const { return kind == TokenKind::Delim && delim == c; }
};

// The tokens of the whole text, in order. Never fails: malformed input gives
// BadString, BadUrl or Delim tokens. There is no end-of-file token.
std::vector<Token> tokenize(std::string_view text);

// ASCII case-insensitive equality, the comparison CSS keywords use.
bool eq_ignore_ascii_case(std::string_view a, std::string_view b);

// An ASCII-lower-cased copy (other bytes unchanged).
std::string ascii_lower(std::string_view s);

}  // namespace css
