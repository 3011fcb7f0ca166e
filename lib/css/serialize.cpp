#include "css/serialize.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/num.h"
#include "base/utf.h"

namespace css {

namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_char(unsigned char c) {
  return c >= 0x80 || c == '-' || c == '_' || is_digit(char(c)) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A hex escape ends with a space so that a following hex digit or space
// is not read as part of it.
void hex_escape(unsigned char c, std::string& out) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\%x ", unsigned(c));
  out += buffer;
}

// NUL cannot be written in CSS text; the tokenizer reads it as U+FFFD anyway.
bool append_nul(char c, std::string& out) {
  if (c != 0) return false;
  out += "\xEF\xBF\xBD";
  return true;
}

// A name (hash text or the continuation of an identifier).
void serialize_name_chars(std::string_view name, size_t from, std::string& out) {
  for (size_t i = from; i < name.size(); ++i) {
    unsigned char c = name[i];
    if (append_nul(char(c), out)) continue;
    if (is_control(c)) {
      hex_escape(c, out);
    } else if (is_name_char(c)) {
      out += char(c);
    } else {
      out += '\\';
      out += char(c);
    }
  }
}

// A unit such as "e3" or "e-2" after a number would be read as its exponent.
bool reads_as_exponent(std::string_view unit) {
  if (unit.size() < 2 || (unit[0] != 'e' && unit[0] != 'E')) return false;
  if (is_digit(unit[1])) return true;
  return (unit[1] == '+' || unit[1] == '-') && unit.size() > 2 && is_digit(unit[2]);
}

void serialize_token(const Token& t, std::string& out) {
  switch (t.kind) {
    case TokenKind::Ident: serialize_identifier(t.text, out); break;
    case TokenKind::Function:
      serialize_identifier(t.text, out);
      out += '(';
      break;
    case TokenKind::AtKeyword:
      out += '@';
      serialize_identifier(t.text, out);
      break;
    case TokenKind::Hash:
      out += '#';
      serialize_name_chars(t.text, 0, out);
      break;
    case TokenKind::String: serialize_string(t.text, out); break;
    case TokenKind::Url:
      out += "url(";
      serialize_url(t.text, out);
      out += ')';
      break;
    case TokenKind::Delim:
      if (t.delim == '\\') {
        // A lone backslash only stays a delimiter before a newline.
        out += "\\\n";
      } else {
        base::append_utf8(out, t.delim);
      }
      break;
    case TokenKind::Number: out += format_token_number(t.value); break;
    case TokenKind::Percentage:
      out += format_token_number(t.value);
      out += '%';
      break;
    case TokenKind::Dimension: {
      out += format_token_number(t.value);
      std::string_view unit = t.text;
      if (reads_as_exponent(unit)) {
        out += "\\65 ";
        serialize_name_chars(unit, 1, out);
      } else {
        serialize_identifier(unit, out);
      }
      break;
    }
    case TokenKind::Whitespace: out += ' '; break;
    case TokenKind::Cdo: out += "<!--"; break;
    case TokenKind::Cdc: out += "-->"; break;
    case TokenKind::Colon: out += ':'; break;
    case TokenKind::Semicolon: out += ';'; break;
    case TokenKind::Comma: out += ','; break;
    case TokenKind::OpenSquare: out += '['; break;
    case TokenKind::CloseSquare: out += ']'; break;
    case TokenKind::OpenParen: out += '('; break;
    case TokenKind::CloseParen: out += ')'; break;
    case TokenKind::OpenCurly: out += '{'; break;
    case TokenKind::CloseCurly: out += '}'; break;
    case TokenKind::BadString:
    case TokenKind::BadUrl: break;
  }
}

char closing_bracket(char32_t open) { return open == '[' ? ']' : open == '{' ? '}' : ')'; }

}  // namespace

void serialize_identifier(std::string_view name, std::string& out) {
  if (name.empty()) return;
  if (name == "-") {
    out += "\\-";
    return;
  }
  size_t start = 0;
  if (name[0] == '-') {
    out += '-';
    start = 1;
  }
  // An identifier cannot start with a digit (after an optional hyphen).
  if (start < name.size() && is_digit(name[start])) {
    hex_escape(name[start], out);
    ++start;
  }
  serialize_name_chars(name, start, out);
}

void serialize_string(std::string_view text, std::string& out) {
  out += '"';
  for (char c : text) {
    if (append_nul(c, out)) continue;
    if (is_control(static_cast<unsigned char>(c))) {
      hex_escape(c, out);
    } else {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
  }
  out += '"';
}

void serialize_url(std::string_view text, std::string& out) {
  for (char c : text) {
    unsigned char u = c;
    if (append_nul(c, out)) continue;
    if (is_control(u) || c == ' ') {
      hex_escape(u, out);
    } else {
      if (c == '"' || c == '\'' || c == '(' || c == ')' || c == '\\') out += '\\';
      out += c;
    }
  }
}

std::string format_token_number(float value) {
  if (std::fabs(value) < 1e9f && value == std::trunc(value)) {
    return std::to_string(base::saturating_cast<int64_t>(value));
  }
  char buffer[128];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

namespace {

// What an emitted value looks like to its neighbours, for the cases where two
// values written side by side would read back as one token.
enum class Shape : uint8_t { Other, Ident, Function, Url, Number, Percentage, Dimension, AtOrHash, Cdc, OpenParen,
                             Hyphen, HashSign, At, DotOrPlus, Slash, Star, PercentSign, Less, Bang, LessBang,
                             Greater, TwoHyphens /* the ident "--" */ };

Shape shape_of(const ComponentValue& value) {
  if (value.function()) return Shape::Function;
  if (auto* b = value.block()) return b->bracket == '(' ? Shape::OpenParen : Shape::Other;
  const Token& t = *value.token();
  switch (t.kind) {
    case TokenKind::Ident: return t.text == "--" ? Shape::TwoHyphens : Shape::Ident;
    case TokenKind::Function: return Shape::Function;
    case TokenKind::Url:
    case TokenKind::BadUrl: return Shape::Url;
    case TokenKind::Number: return Shape::Number;
    case TokenKind::Percentage: return Shape::Percentage;
    case TokenKind::Dimension: return Shape::Dimension;
    case TokenKind::AtKeyword:
    case TokenKind::Hash: return Shape::AtOrHash;
    case TokenKind::Cdc: return Shape::Cdc;
    case TokenKind::OpenParen: return Shape::OpenParen;
    case TokenKind::Delim:
      switch (t.delim) {
        case '-': return Shape::Hyphen;
        case '#': return Shape::HashSign;
        case '@': return Shape::At;
        case '.':
        case '+': return Shape::DotOrPlus;
        case '/': return Shape::Slash;
        case '*': return Shape::Star;
        case '%': return Shape::PercentSign;
        case '<': return Shape::Less;
        case '!': return Shape::Bang;
        case '>': return Shape::Greater;
        default: return Shape::Other;
      }
    default: return Shape::Other;
  }
}

// Whether the value is written starting with two hyphens, which after "<!"
// would read back as the start of a CDO token.
bool starts_with_two_hyphens(const ComponentValue& value) {
  if (auto* f = value.function()) return f->name.starts_with("--");
  const Token* t = value.token();
  if (!t) return false;
  return t->kind == TokenKind::Cdc ||
         ((t->kind == TokenKind::Ident || t->kind == TokenKind::Function) && t->text.starts_with("--"));
}

bool would_merge(Shape before, Shape next) {
  using P = Shape;
  bool name_like =
      next == P::Ident || next == P::TwoHyphens || next == P::Function || next == P::Url || next == P::Hyphen;
  bool numeric = next == P::Number || next == P::Percentage || next == P::Dimension;
  switch (before) {
    case P::Ident: return name_like || numeric || next == P::Cdc || next == P::OpenParen;
    case P::TwoHyphens: return name_like || numeric || next == P::Cdc || next == P::OpenParen || next == P::Greater;
    case P::AtOrHash:
    case P::Dimension:
    case P::Hyphen: return name_like || numeric || next == P::Cdc;
    case P::HashSign: return name_like || numeric;
    case P::Number: return name_like || numeric || next == P::PercentSign;
    case P::At: return name_like;
    case P::DotOrPlus: return numeric;
    case P::Slash: return next == P::Star;
    default: return false;
  }
}

// Whether the value is written ending in whitespace that reads back as a
// whitespace token: a whitespace token, or the newline after a lone
// backslash. The space that ends an escape ("\\ ", "\\31 ") is not one.
bool ends_in_whitespace(const ComponentValue& value) {
  const Token* t = value.token();
  return t && (t->kind == TokenKind::Whitespace || (t->kind == TokenKind::Delim && t->delim == '\\'));
}

bool is_url_name(std::string_view name) {
  return name.size() == 3 && (name[0] | 0x20) == 'u' && (name[1] | 0x20) == 'r' && (name[2] | 0x20) == 'l';
}

// `url_args`: the values are the arguments of a function named "url", which
// reads back as a function only when a quote opens them; a bad string there
// is written as a quote and a newline, which reads back as a bad string, and
// not as nothing, which would read back as a URL token.
void serialize_values(ValueSlice values, std::string& out, bool url_args = false) {
  Shape before = Shape::Other;
  // Where the output ended after the last whitespace written; a whitespace
  // token right there (bad strings and URLs write nothing) would double it.
  size_t whitespace_end = std::string::npos;
  for (const auto& value : values) {
    if (value.is_whitespace() && out.size() == whitespace_end) continue;
    if (url_args && !value.is_whitespace()) {
      url_args = false;
      if (const Token* t = value.token(); t && t->kind == TokenKind::BadString) {
        out += "\"\n";
        whitespace_end = out.size();
        before = Shape::Other;
        continue;
      }
    }
    // A bad string or URL writes nothing: the values on either side meet,
    // and the one before still decides what must keep them apart.
    if (const Token* t = value.token(); t && (t->kind == TokenKind::BadString || t->kind == TokenKind::BadUrl)) continue;
    Shape shape = shape_of(value);
    // An empty comment keeps the two apart when read back.
    if (would_merge(before, shape) || (before == Shape::LessBang && starts_with_two_hyphens(value))) out += "/**/";
    before = before == Shape::Less && shape == Shape::Bang ? Shape::LessBang : shape;
    if (auto* token = value.token()) {
      serialize_token(*token, out);
      if (ends_in_whitespace(value)) whitespace_end = out.size();
    } else if (auto* f = value.function()) {
      serialize_identifier(f->name, out);
      out += '(';
      serialize_values(f->args, out, is_url_name(f->name));
      out += ')';
      before = Shape::Other;
    } else if (auto* b = value.block()) {
      base::append_utf8(out, b->bracket);
      serialize_values(b->contents, out);
      out += closing_bracket(b->bracket);
      before = Shape::Other;
    }
  }
}

}  // namespace

void serialize_component_values(ValueSlice values, std::string& out) { serialize_values(values, out); }

}  // namespace css
