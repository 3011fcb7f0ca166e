// CSS tokenizer: preprocessing, then one pass over the code points with a
// lookahead of three (reads past the end give 0, which no class matches).
#include "css/tokenizer.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "base/utf.h"

namespace css {

// Folds A to Z alone, so the bytes of a multi-byte UTF-8 character have to match exactly.
bool eq_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x + 32);
    if (y >= 'A' && y <= 'Z') y = char(y + 32);
    if (x != y) return false;
  }
  return true;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return out;
}

namespace {

constexpr bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_hex(char32_t c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Every code point from 0x80 up counts, so the U+FFFD that preprocess puts in for NUL can begin or
// continue a name.
constexpr bool is_name_start(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}
constexpr bool is_name(char32_t c) { return is_name_start(c) || is_digit(c) || c == '-'; }
bool is_ws(char32_t c) { return c == '\t' || c == '\n' || c == ' '; }
// Expects a code point that is_hex has accepted; the last line would turn anything else into a
// meaningless number.
int hex_value(char32_t c) {
  if (is_digit(c)) return int(c - '0');
  if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
  return int(c - 'A' + 10);
}

// ASCII name code points (letters, digits, "_" and "-"), by byte.
constexpr std::array<bool, 128> kAsciiName = [] {
  std::array<bool, 128> t{};
  for (int c = 0; c < 128; ++c) t[size_t(c)] = is_name(char32_t(c));
  return t;
}();

// CR LF, CR and FF become LF; NUL becomes U+FFFD.
std::vector<char32_t> preprocess(std::string_view text) {
  std::vector<char32_t> cps;
  cps.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    auto b = static_cast<unsigned char>(text[pos]);
    // The common case, a printable ASCII byte, is taken as it is.
    if (b >= 0x20 && b < 0x80) {
      cps.push_back(b);
      ++pos;
      continue;
    }
    // next_utf8 moves pos past what it read, so text[pos] in the CR test below is already the byte
    // after it. CR LF thus gives one LF, and CR CR gives two.
    char32_t c = base::next_utf8(text, pos);
    if (c == '\r') {
      if (pos < text.size() && text[pos] == '\n') ++pos;
      c = '\n';
    } else if (c == '\f') {
      c = '\n';
    } else if (c == 0) {
      // With NUL gone from the input, a 0 from at() can only mean a read past the end.
      c = base::kReplacementChar;
    }
    cps.push_back(c);
  }
  return cps;
}

// Holds the code points and one cursor, pos_, which moves forward and never back. next_token looks
// ahead with peek and hands over to a helper, and each helper leaves pos_ on the first code point
// after its token.
class Tokenizer {
 public:
  explicit Tokenizer(std::vector<char32_t> cps) : cps_(std::move(cps)) {}

  std::vector<Token> run(size_t byte_length) {
    std::vector<Token> out;
    // A guess at the token count that saves regrowth; a denser text still fits, as the vector
    // grows.
    out.reserve(byte_length / 3 + 4);
    for (;;) {
      skip_comments();
      if (pos_ >= cps_.size()) break;
      out.push_back(next_token());
    }
    return out;
  }

 private:
  char32_t at(size_t i) const { return i < cps_.size() ? cps_[i] : 0; }
  char32_t peek(size_t k = 0) const { return at(pos_ + k); }
  bool at_end() const { return pos_ >= cps_.size(); }

  // "\" followed by anything but LF; the end of input counts as such.
  static bool valid_escape(char32_t c1, char32_t c2) { return c1 == '\\' && c2 != '\n'; }

  // Takes a position instead of using the cursor, so that "@" can ask about the code point after
  // it. "-a" and "--" start a name, "-1" does not.
  bool starts_ident(size_t i) const {
    char32_t c1 = at(i), c2 = at(i + 1), c3 = at(i + 2);
    if (c1 == '-') return is_name_start(c2) || c2 == '-' || valid_escape(c2, c3);
    if (is_name_start(c1)) return true;
    return valid_escape(c1, c2);
  }

  void skip_comments() {
    while (peek() == '/' && peek(1) == '*') {
      size_t i = pos_ + 2;
      while (i < cps_.size() && !(cps_[i] == '*' && at(i + 1) == '/')) ++i;
      pos_ = std::min(i + 2, cps_.size());
    }
  }

  static Token simple(TokenKind k) {
    Token t;
    t.kind = k;
    return t;
  }
  Token delim(char32_t c) {
    ++pos_;
    Token t;
    t.kind = TokenKind::Delim;
    t.delim = c;
    return t;
  }

  Token next_token() {
    char32_t c = peek(), n1 = peek(1), n2 = peek(2), n3 = peek(3);
    switch (c) {
      case '\t': case '\n': case ' ':
        while (is_ws(peek())) ++pos_;
        return simple(TokenKind::Whitespace);
      case '"': case '\'':
        return string_token(c);
      case '#':
        if (is_name(n1) || valid_escape(n1, n2)) {
          ++pos_;
          Token t;
          t.kind = TokenKind::Hash;
          // Read before consume_name moves the cursor on: "#a1" sets the flag and "#1a" does not,
          // though both are Hash tokens.
          t.flag = starts_ident(pos_);
          t.text = consume_name();
          return t;
        }
        return delim(c);
      case '(': ++pos_; return simple(TokenKind::OpenParen);
      case ')': ++pos_; return simple(TokenKind::CloseParen);
      case '[': ++pos_; return simple(TokenKind::OpenSquare);
      case ']': ++pos_; return simple(TokenKind::CloseSquare);
      case '{': ++pos_; return simple(TokenKind::OpenCurly);
      case '}': ++pos_; return simple(TokenKind::CloseCurly);
      case ',': ++pos_; return simple(TokenKind::Comma);
      case ':': ++pos_; return simple(TokenKind::Colon);
      case ';': ++pos_; return simple(TokenKind::Semicolon);
      case '+':
        // The sign joins the number only when a digit, or "." and a digit, follows: "+.5" is one
        // Number, "+ 5" is a Delim, a Whitespace and a Number.
        if (is_digit(n1) || (n1 == '.' && is_digit(n2))) return numeric();
        return delim(c);
      case '-':
        if (is_digit(n1) || (n1 == '.' && is_digit(n2))) return numeric();
        // Has to come before starts_ident, which accepts "--" and would make an Ident and a Delim
        // of "-->".
        if (n1 == '-' && n2 == '>') {
          pos_ += 3;
          return simple(TokenKind::Cdc);
        }
        if (starts_ident(pos_)) return ident_like();
        return delim(c);
      case '.':
        if (is_digit(n1)) return numeric();
        return delim(c);
      case '<':
        if (n1 == '!' && n2 == '-' && n3 == '-') {
          pos_ += 4;
          return simple(TokenKind::Cdo);
        }
        return delim(c);
      case '@':
        if (starts_ident(pos_ + 1)) {
          ++pos_;
          Token t;
          t.kind = TokenKind::AtKeyword;
          t.text = consume_name();
          return t;
        }
        return delim(c);
      case '\\':
        // At a token start the escape needs a real following code point.
        if (pos_ + 1 < cps_.size() && n1 != '\n') return ident_like();
        return delim(c);
      default:
        if (is_digit(c)) return numeric();
        if (is_name_start(c)) return ident_like();
        return delim(c);
    }
  }

  // Called after the backslash has been consumed.
  char32_t consume_escape() {
    if (at_end()) return base::kReplacementChar;
    char32_t c = cps_[pos_++];
    if (!is_hex(c)) return c;
    uint32_t v = uint32_t(hex_value(c));
    // Up to five more digits, six in all, so v stays within 24 bits and cannot overflow.
    for (int i = 0; i < 5 && is_hex(peek()); ++i) v = v * 16 + uint32_t(hex_value(cps_[pos_++]));
    // One white-space code point ends the escape and is swallowed: "\41 b" reads as "Ab", while
    // "\41b" is the single code point U+041B.
    if (is_ws(peek())) ++pos_;
    if (v == 0 || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) return base::kReplacementChar;
    return v;
  }

  // Appends the code points [start, end), all ASCII, to `out`.
  void append_ascii(std::string& out, size_t start, size_t end) const {
    size_t at = out.size();
    out.resize(at + (end - start));
    for (size_t k = start; k < end; ++k) out[at + (k - start)] = char(cps_[k]);
  }

  std::string consume_name() {
    std::string out;
    for (;;) {
      // A run of ASCII name code points is copied in one step.
      size_t run = pos_;
      while (run < cps_.size() && cps_[run] < 0x80 && kAsciiName[cps_[run]]) ++run;
      if (run > pos_) {
        append_ascii(out, pos_, run);
        pos_ = run;
      }
      char32_t c = peek();
      // After the run above, only a non-ASCII name code point passes this test. The loop then
      // tries for another ASCII run.
      if (is_name(c)) {
        base::append_utf8(out, c);
        ++pos_;
      } else if (valid_escape(c, peek(1))) {
        // A backslash that ends the input comes here too and adds U+FFFD to the name.
        ++pos_;
        base::append_utf8(out, consume_escape());
      } else {
        return out;
      }
    }
  }

  Token string_token(char32_t quote) {
    ++pos_;
    Token t;
    t.kind = TokenKind::String;
    for (;;) {
      // A run of ASCII code points other than the quote, LF and "\" is
      // copied in one step.
      size_t run = pos_;
      while (run < cps_.size() && cps_[run] < 0x80 && cps_[run] != quote && cps_[run] != '\n' && cps_[run] != '\\')
        ++run;
      if (run > pos_) {
        append_ascii(t.text, pos_, run);
        pos_ = run;
      }
      // Input that ends inside a string closes it, with the text read so far.
      if (at_end()) return t;
      char32_t c = cps_[pos_];
      if (c == quote) {
        ++pos_;
        return t;
      }
      // The LF stays unread, so the next token is Whitespace and the following line is tokenized
      // as usual. The text collected so far is dropped.
      if (c == '\n') return simple(TokenKind::BadString);
      ++pos_;
      if (c == '\\') {
        // A backslash as the very last code point adds nothing; the next round returns the string.
        if (at_end()) continue;
        // An escaped line break joins the two lines and leaves no trace in the text.
        if (peek() == '\n') {
          ++pos_;
          continue;
        }
        base::append_utf8(t.text, consume_escape());
      } else {
        base::append_utf8(t.text, c);
      }
    }
  }

  Token ident_like() {
    std::string name = consume_name();
    Token t;
    if (peek() != '(') {
      t.kind = TokenKind::Ident;
      t.text = std::move(name);
      return t;
    }
    // The "(" belongs to the Function token, so no OpenParen token follows it.
    ++pos_;
    // The name is compared with its escapes resolved. White space after "url(" is dropped either
    // way: a quote after it gives a Function token with the String next, and anything else is read
    // as an unquoted URL.
    if (eq_ignore_ascii_case(name, "url")) {
      while (is_ws(peek())) ++pos_;
      if (peek() != '"' && peek() != '\'') return unquoted_url();
    }
    t.kind = TokenKind::Function;
    t.text = std::move(name);
    return t;
  }

  Token unquoted_url() {
    Token t;
    t.kind = TokenKind::Url;
    for (;;) {
      if (at_end()) return t;
      char32_t c = cps_[pos_];
      if (c == ')') {
        ++pos_;
        return t;
      }
      // White space may stand only before ")" or the end of input: "url(a )" gives the text "a",
      // "url(a b)" a BadUrl.
      if (is_ws(c)) {
        while (is_ws(peek())) ++pos_;
        if (at_end()) return t;
        if (peek() == ')') {
          ++pos_;
          return t;
        }
        return bad_url();
      }
      if (c == '"' || c == '\'' || c == '(' || c == 0x7F || (c < 0x20 && c != '\t')) return bad_url();
      ++pos_;
      if (c == '\\') {
        if (peek() == '\n') return bad_url();
        base::append_utf8(t.text, consume_escape());
      } else {
        base::append_utf8(t.text, c);
      }
    }
  }

  // Skips to the closing ")" so that the rest of the broken URL is not read as tokens. An escaped
  // "\)" does not end the skip, which is why escapes are consumed here.
  Token bad_url() {
    while (!at_end()) {
      char32_t c = cps_[pos_];
      if (c == ')') {
        ++pos_;
        break;
      }
      if (valid_escape(c, peek(1))) {
        ++pos_;
        consume_escape();
      } else {
        ++pos_;
      }
    }
    return simple(TokenKind::BadUrl);
  }

  Token numeric() {
    size_t start = pos_;
    bool integer = true;
    if (peek() == '+' || peek() == '-') ++pos_;
    while (is_digit(peek())) ++pos_;
    // The "." needs a digit after it: "1." is the Number 1 and a Delim.
    if (peek() == '.' && is_digit(peek(1))) {
      integer = false;
      pos_ += 1;
      while (is_digit(peek())) ++pos_;
    }
    // An "e" begins an exponent only when digits follow, with or without a sign; otherwise it is
    // left for the unit. "1e3" is the Number 1000, "1em" a Dimension with the unit "em".
    char32_t e1 = peek(1);
    if ((peek() == 'e' || peek() == 'E') &&
        (is_digit(e1) || ((e1 == '+' || e1 == '-') && is_digit(peek(2))))) {
      integer = false;
      pos_ += (is_digit(e1) ? 1 : 2);
      while (is_digit(peek())) ++pos_;
    }
    Token t;
    t.value = number_value(start, pos_);
    // A "-" right after the digits can start a unit, but not before a digit: "5-x" is a Dimension
    // with the unit "-x", "5-3" the Numbers 5 and -3.
    if (starts_ident(pos_)) {
      t.kind = TokenKind::Dimension;
      t.text = ascii_lower(consume_name());
    } else if (peek() == '%') {
      ++pos_;
      t.kind = TokenKind::Percentage;
    } else {
      t.kind = TokenKind::Number;
      t.flag = integer;
    }
    return t;
  }

  // The decimal text [start, end) correctly rounded to a double, clamped to
  // +-3e38 and narrowed; a value too large for a double is stored as 0.
  float number_value(size_t start, size_t end) const {
    // std::from_chars reads a leading "-" but rejects "+".
    if (cps_[start] == '+') ++start;
    std::string digits;  // every code point here is ASCII
    digits.reserve(end - start);
    for (size_t i = start; i < end; ++i) digits.push_back(char(cps_[i]));
    double d = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), d);
    if (ec == std::errc::result_out_of_range) {
      // Overflow gives 0; an underflow is a zero anyway.
      return 0.0f;
    }
    // The bound lies just under the largest float, about 3.4e38, so the narrowed value stays
    // finite.
    return float(std::clamp(d, -3e38, 3e38));
  }

  std::vector<char32_t> cps_;
  size_t pos_ = 0;
};

}  // namespace

// The byte length only sizes the reserve. Tokens own their text, so `text` need not outlive the
// call.
std::vector<Token> tokenize(std::string_view text) {
  return Tokenizer(preprocess(text)).run(text.size());
}

}  // namespace css
