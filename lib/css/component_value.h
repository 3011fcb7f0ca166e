// Component values: tokens grouped into functions and bracketed blocks, and
// the helpers every CSS grammar uses over slices of them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "css/tokenizer.h"

namespace css {

struct ComponentValue;
using ComponentValues = std::vector<ComponentValue>;
using ValueSlice = std::span<const ComponentValue>;

// A function token with everything up to its matching ")".
struct Function {
  std::string name;  // ASCII-lower-cased
  ComponentValues args;
};

// A bracketed block.
struct Block {
  char32_t bracket = '(';  // the opening code point: '(', '[' or '{'
  ComponentValues contents;
};

struct ComponentValue {
  std::variant<Token, Function, Block> v;

  const Token* token() const { return std::get_if<Token>(&v); }
  const Function* function() const { return std::get_if<Function>(&v); }
  const Block* block() const { return std::get_if<Block>(&v); }
  Token* token() { return std::get_if<Token>(&v); }
  Function* function() { return std::get_if<Function>(&v); }
  Block* block() { return std::get_if<Block>(&v); }

  // A token of this kind.
  bool is_token(TokenKind k) const;
  bool is_whitespace() const { return is_token(TokenKind::Whitespace); }
  bool is_delim(char32_t c) const;
  // An Ident whose text equals `keyword` ignoring ASCII case.
  bool is_ident(std::string_view keyword) const;
  // A function with this (lower-case) name.
  bool is_function(std::string_view name) const;
  // A block opened by this bracket.
  bool is_block(char32_t bracket) const;

  // A deep copy of the slice.
  static ComponentValues clone_list(ValueSlice values);
};

// Groups the tokens into functions and blocks. Unbalanced closers stay tokens,
// unclosed openers close at the end; content nested deeper than 96 levels is
// dropped with its opener and matching closer. Never fails.
ComponentValues parse_component_values(std::vector<Token> tokens);

// Tokenizes and groups in one step.
ComponentValues parse_component_values(std::string_view text);

// The parts between top-level commas, each trimmed of whitespace: always one
// more part than there are commas.
std::vector<ValueSlice> split_commas(ValueSlice values);

// The parts between top-level semicolons, untrimmed: always one more part
// than there are semicolons.
std::vector<ValueSlice> split_semicolons(ValueSlice values);

// The slice without leading and trailing whitespace tokens.
ValueSlice trim_whitespace(ValueSlice values);

// The values that are not whitespace tokens, in order (functions and blocks
// are kept whole, never entered).
std::vector<const ComponentValue*> non_whitespace(ValueSlice values);

// True when the value is, or holds at any depth, a var() or env() function.
bool contains_var(const ComponentValue& value);

// A CSS-wide keyword standing alone: inherit 0, initial 1, unset 2, revert 3,
// revert-layer 4; anything else kNotCssWide.
inline constexpr uint8_t kNotCssWide = 255;
uint8_t single_ident(ValueSlice values);

}  // namespace css
