#include "pdf/parser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace pdf {
namespace {

// Nesting of arrays and dictionaries stops here: an array or dictionary
// that would sit deeper is read as null, and the rest of the object stays.
constexpr int max_depth = 256;

// Past this many entries a dictionary finds repeated keys through an index.
constexpr size_t indexed_dict_size = 16;

int hex_value(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void Lexer::skip_space() {
  while (pos_ < data_.size()) {
    uint8_t c = data_[pos_];
    if (is_space(c)) {
      ++pos_;
    } else if (c == '%') {
      while (pos_ < data_.size() && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
    } else {
      break;
    }
  }
}

std::string Lexer::literal_string() {
  std::string out;
  int nest = 1;
  while (pos_ < data_.size()) {
    uint8_t c = data_[pos_++];
    if (c == '(') {
      ++nest;
    } else if (c == ')') {
      if (--nest == 0) break;
    } else if (c == '\\') {
      if (pos_ >= data_.size()) break;
      uint8_t e = data_[pos_++];
      switch (e) {
        case 'n': out += '\n'; continue;
        case 'r': out += '\r'; continue;
        case 't': out += '\t'; continue;
        case 'b': out += '\b'; continue;
        case 'f': out += '\f'; continue;
        case '\r':
          if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
          continue;
        case '\n': continue;
        default: break;
      }
      if (e >= '0' && e <= '7') {
        int v = e - '0';
        for (int i = 0; i < 2 && pos_ < data_.size() && data_[pos_] >= '0' && data_[pos_] <= '7'; ++i)
          v = v * 8 + (data_[pos_++] - '0');
        out += static_cast<char>(v & 0xFF);
        continue;
      }
      out += static_cast<char>(e);
      continue;
    } else if (c == '\r') {
      // An end of line inside a string reads as a line feed.
      if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
      out += '\n';
      continue;
    }
    out += static_cast<char>(c);
  }
  return out;
}

std::string Lexer::hex_string() {
  std::string out;
  int hi = -1;
  while (pos_ < data_.size()) {
    uint8_t c = data_[pos_++];
    if (c == '>') break;
    int v = hex_value(c);
    if (v < 0) continue;
    if (hi < 0) {
      hi = v;
    } else {
      out += static_cast<char>(hi << 4 | v);
      hi = -1;
    }
  }
  if (hi >= 0) out += static_cast<char>(hi << 4);
  return out;
}

Token Lexer::next() {
  skip_space();
  Token t;
  if (pos_ >= data_.size()) return t;
  uint8_t c = data_[pos_];
  switch (c) {
    case '[': ++pos_; t.kind = Token::Kind::ArrayOpen; return t;
    case ']': ++pos_; t.kind = Token::Kind::ArrayClose; return t;
    case '{': case '}':
      ++pos_;
      t.kind = Token::Kind::Keyword;
      t.text = std::string(1, char(c));
      return t;
    case '(':
      ++pos_;
      t.kind = Token::Kind::String;
      t.text = literal_string();
      return t;
    case '<':
      if (pos_ + 1 < data_.size() && data_[pos_ + 1] == '<') {
        pos_ += 2;
        t.kind = Token::Kind::DictOpen;
        return t;
      }
      ++pos_;
      t.kind = Token::Kind::String;
      t.text = hex_string();
      return t;
    case '>':
      if (pos_ + 1 < data_.size() && data_[pos_ + 1] == '>') {
        pos_ += 2;
        t.kind = Token::Kind::DictClose;
        return t;
      }
      ++pos_;  // a stray '>' is skipped as a keyword of its own
      t.kind = Token::Kind::Keyword;
      t.text = ">";
      return t;
    case ')':
      ++pos_;
      t.kind = Token::Kind::Keyword;
      t.text = ")";
      return t;
    case '/': {
      ++pos_;
      t.kind = Token::Kind::Name;
      while (pos_ < data_.size() && is_regular(data_[pos_])) {
        uint8_t n = data_[pos_++];
        if (n == '#' && pos_ + 1 < data_.size() && hex_value(data_[pos_]) >= 0 && hex_value(data_[pos_ + 1]) >= 0) {
          t.text += static_cast<char>(hex_value(data_[pos_]) << 4 | hex_value(data_[pos_ + 1]));
          pos_ += 2;
        } else {
          t.text += static_cast<char>(n);
        }
      }
      return t;
    }
    default: break;
  }
  size_t start = pos_;
  while (pos_ < data_.size() && is_regular(data_[pos_])) ++pos_;
  std::string_view word(reinterpret_cast<const char*>(data_.data()) + start, pos_ - start);
  // Numbers: an optional sign, digits and at most one point (extra signs,
  // as some writers emit, are tolerated).
  size_t i = 0;
  bool neg = false;
  while (i < word.size() && (word[i] == '+' || word[i] == '-')) neg = word[i++] == '-' ? !neg : neg;
  bool digits = false, point = false, ok = i < word.size();
  for (size_t k = i; k < word.size(); ++k) {
    if (word[k] >= '0' && word[k] <= '9') digits = true;
    else if (word[k] == '.' && !point) point = true;
    else { ok = false; break; }
  }
  if (ok && digits) {
    std::string_view body = word.substr(i);
    if (!point) {
      int64_t v = 0;
      auto r = std::from_chars(body.data(), body.data() + body.size(), v);
      if (r.ec == std::errc()) {
        t.kind = Token::Kind::Integer;
        t.integer = neg ? -v : v;
        return t;
      }
    }
    double v = 0, scale = 1;
    bool after = false;
    for (char ch : body) {
      if (ch == '.') { after = true; continue; }
      if (after) { scale /= 10; v += (ch - '0') * scale; }
      else v = v * 10 + (ch - '0');
    }
    t.kind = Token::Kind::Real;
    t.real = neg ? -v : v;
    return t;
  }
  if (word.empty()) {  // an unknown byte: skip it as a keyword
    ++pos_;
    t.kind = Token::Kind::Keyword;
    t.text = std::string(1, char(c));
    return t;
  }
  t.kind = Token::Kind::Keyword;
  t.text = std::string(word);
  return t;
}

Token Parser::take() {
  if (pending_count_) return std::move(*pending_[--pending_count_]);
  return lex_.next();
}

void Parser::put_back(Token t) { pending_[pending_count_++] = std::move(t); }

std::optional<Object> Parser::parse(std::string* keyword) {
  elements = 0;
  return parse_token(take(), keyword, 0);
}

std::optional<Object> Parser::parse_after_number(Token t) {
  if (!allow_references || t.integer < 0 || t.integer > 0x7FFFFFFF) return Object::make_int(t.integer);
  Token g = take();
  if (g.kind == Token::Kind::Integer && g.integer >= 0 && g.integer <= 65535) {
    Token r = take();
    if (r.kind == Token::Kind::Keyword && r.text == "R")
      return Object::make_ref({static_cast<uint32_t>(t.integer), static_cast<uint32_t>(g.integer)});
    put_back(std::move(r));
  }
  put_back(std::move(g));
  return Object::make_int(t.integer);
}

Object Parser::skip_nested(const Token& open) {
  if (open.kind != Token::Kind::ArrayOpen && open.kind != Token::Kind::DictOpen) return Object{};
  // Counted without recursion, however deep the input goes; a keyword that
  // ends the object is left for the levels above.
  for (size_t nest = 1; nest > 0;) {
    Token t = take();
    switch (t.kind) {
      case Token::Kind::End: return Object{};
      case Token::Kind::ArrayOpen:
      case Token::Kind::DictOpen: ++nest; break;
      case Token::Kind::ArrayClose:
      case Token::Kind::DictClose: --nest; break;
      case Token::Kind::Keyword:
        if (t.text == "endobj" || t.text == "stream" || t.text == "endstream") {
          put_back(std::move(t));
          return Object{};
        }
        break;
      default: break;
    }
  }
  return Object{};
}

std::optional<Object> Parser::parse_token(Token t, std::string* keyword, int depth) {
  if (depth > max_depth) return skip_nested(t);
  switch (t.kind) {
    case Token::Kind::End: return std::nullopt;
    case Token::Kind::Integer: return parse_after_number(std::move(t));
    case Token::Kind::Real: return Object::make_real(t.real);
    case Token::Kind::Name: return Object::make_name(std::move(t.text));
    case Token::Kind::String:
      if (decrypt_string) decrypt_string(t.text);
      return Object::make_string(std::move(t.text));
    case Token::Kind::ArrayOpen: {
      Array items;
      while (true) {
        Token n = take();
        if (n.kind == Token::Kind::ArrayClose) break;
        if (n.kind == Token::Kind::End || n.kind == Token::Kind::DictClose) {
          if (n.kind == Token::Kind::DictClose) put_back(std::move(n));
          break;  // unterminated: keep what was read
        }
        // The item's place is taken before its own items are read.
        const bool keep = elements < max_elements;
        elements += keep;
        std::string kw;
        auto item = parse_token(std::move(n), &kw, depth + 1);
        if (!item) return std::nullopt;
        if (!kw.empty()) {
          elements -= keep;
          if (kw == "endobj" || kw == "stream" || kw == "endstream") break;
          continue;  // stray keywords inside arrays are dropped
        }
        if (keep) items.push_back(std::move(*item));
      }
      return Object::make_array(std::move(items));
    }
    case Token::Kind::DictOpen: {
      Dict dict;
      std::unordered_map<std::string, size_t> index;  // key → entry, once the dictionary is large
      while (true) {
        Token k = take();
        if (k.kind == Token::Kind::DictClose || k.kind == Token::Kind::End) break;
        if (k.kind != Token::Kind::Name) {
          if (k.kind == Token::Kind::Keyword && (k.text == "endobj" || k.text == "stream")) {
            put_back(std::move(k));
            break;
          }
          continue;  // a value without a key is dropped
        }
        Token v = take();
        const bool last = v.kind == Token::Kind::DictClose || v.kind == Token::Kind::End;
        const bool keep = elements < max_elements;
        elements += keep;
        std::optional<Object> value = Object{};
        if (!last) {
          std::string kw;
          value = parse_token(std::move(v), &kw, depth + 1);
          if (!value) return std::nullopt;
          if (!kw.empty() && kw != "null") value = Object{};
        }
        // A repeated key replaces the earlier value (a key without a value
        // at the end is added as null). Large dictionaries find keys by index.
        if (dict.entries.size() == indexed_dict_size && index.empty())
          for (size_t i = 0; i < dict.entries.size(); ++i) index.emplace(dict.entries[i].first, i);
        auto earlier = [&]() -> std::optional<size_t> {
          if (last) return std::nullopt;
          if (!index.empty()) {
            auto it = index.find(k.text);
            if (it != index.end()) return it->second;
            return std::nullopt;
          }
          for (size_t i = 0; i < dict.entries.size(); ++i)
            if (dict.entries[i].first == k.text) return i;
          return std::nullopt;
        };
        if (std::optional<size_t> at = earlier()) {
          elements -= keep;
          dict.entries[*at].second = std::move(*value);
        } else if (keep) {
          if (!index.empty()) index.emplace(k.text, dict.entries.size());
          dict.entries.emplace_back(std::move(k.text), std::move(*value));
        }
        if (last) break;
      }
      // A dictionary followed by "stream" is a stream.
      if (depth == 0 && allow_streams && pending_count_ == 0) {
        Lexer probe = lex_;
        Token s = probe.next();
        if (s.kind == Token::Kind::Keyword && s.text == "stream") {
          lex_.set_pos(probe.pos());
          Object out;
          read_stream_body(dict, out);
          return out;
        }
      }
      return Object::make_dict(std::move(dict));
    }
    case Token::Kind::Keyword:
      if (t.text == "true") return Object::make_bool(true);
      if (t.text == "false") return Object::make_bool(false);
      if (t.text == "null") return Object{};
      if (keyword) *keyword = std::move(t.text);
      return Object{};
    case Token::Kind::ArrayClose:
    case Token::Kind::DictClose:
      if (keyword) *keyword = t.kind == Token::Kind::ArrayClose ? "]" : ">>";
      return Object{};
  }
  return std::nullopt;
}

void Parser::read_stream_body(Dict& dict, Object& out) {
  auto data = lex_.data();
  size_t p = lex_.pos();
  // The keyword is followed by CR LF or LF (a lone CR is accepted too).
  if (p < data.size() && data[p] == '\r') ++p;
  if (p < data.size() && data[p] == '\n') ++p;
  std::optional<int64_t> length;
  if (const Object* l = dict.get("Length")) {
    if (l->type == Object::Type::Integer) length = l->integer;
    else if (l->type == Object::Type::Reference && resolve_length) length = resolve_length(l->ref);
  }
  auto ends_at = [&](size_t end) {
    Lexer check(data, end);
    Token t = check.next();
    return t.kind == Token::Kind::Keyword && (t.text == "endstream" || t.text.starts_with("endstream"));
  };
  size_t end = 0;
  bool found = false;
  if (length && *length >= 0 && uint64_t(*length) <= data.size() - p && ends_at(p + size_t(*length))) {
    end = p + size_t(*length);
    found = true;
  }
  if (!found) {
    static constexpr std::string_view key = "endstream";
    auto begin = reinterpret_cast<const char*>(data.data());
    if (guess_stream_end) {
      end = std::clamp(guess_stream_end(p), p, data.size());
    } else {
      size_t at = std::string_view(begin + p, data.size() - p).find(key);
      end = at == std::string_view::npos ? data.size() : p + at;
    }
    // Drop the end-of-line before "endstream".
    if (std::string_view(begin + end, data.size() - end).starts_with(key)) {
      if (end > p && data[end - 1] == '\n') --end;
      if (end > p && data[end - 1] == '\r') --end;
    }
  }
  Stream s;
  s.raw.assign(data.begin() + static_cast<ptrdiff_t>(p), data.begin() + static_cast<ptrdiff_t>(end));
  if (decrypt_stream) decrypt_stream(s.raw);
  s.dict = std::move(dict);
  lex_.set_pos(end);
  Lexer after(data, end);
  Token t = after.next();
  if (t.kind == Token::Kind::Keyword && t.text == "endstream") lex_.set_pos(after.pos());
  out = Object::make_stream(std::move(s));
}

std::optional<int64_t> read_integer(std::span<const uint8_t> data, size_t& pos) {
  Lexer lex(data, pos);
  Token t = lex.next();
  if (t.kind != Token::Kind::Integer) return std::nullopt;
  pos = lex.pos();
  return t.integer;
}

}  // namespace pdf
