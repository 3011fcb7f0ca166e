// Reading a style sheet text's strings, comments, escapes, url( and blocks
// byte by byte, as the tokenizer and the rule parser read them.
#include "css/sheet_text.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace css {

namespace {

bool css_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
// Bytes of names: ASCII letters, digits, "_", "-", and every byte of a
// non-ASCII character.
constexpr std::array<bool, 256> kNameBytes = [] {
  std::array<bool, 256> table{};
  for (int u = 0; u < 256; ++u) {
    table[u] = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-' ||
               u >= 0x80;
  }
  return table;
}();
inline bool css_name_byte(char c) { return kNameBytes[static_cast<unsigned char>(c)]; }

// Where the name that starts at `i` ends and whether it is the word url,
// for a name of plain bytes (no backslash in it or after it); else nullopt.
std::optional<std::pair<size_t, bool>> plain_name_at(std::string_view text, size_t i) {
  size_t end = i;
  while (end < text.size() && css_name_byte(text[end])) ++end;
  if (end < text.size() && text[end] == '\\') return std::nullopt;
  const bool url = end - i == 3 && (text[i] | 0x20) == 'u' && (text[i + 1] | 0x20) == 'r' && (text[i + 2] | 0x20) == 'l';
  return std::pair{end, url};
}
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Where a string that opens at `i` ends (its closing quote, or the line
// break that ends it early), or the text's size when it runs to the end
// (one more when it ends in a backslash).
size_t string_end(std::string_view text, size_t i) {
  const char q = text[i];
  for (++i; i < text.size(); ++i) {
    const char c = text[i];
    if (c == q || c == '\n' || c == '\r' || c == '\f') return i;
    if (c == '\\') ++i;
  }
  return i;
}

// Where the unquoted url( whose "(" is at `i` ends: its ")", or as
// string_end at the end.
size_t url_end(std::string_view text, size_t i) {
  for (++i; i < text.size(); ++i) {
    if (text[i] == ')') return i;
    if (text[i] == '\\') ++i;
  }
  return i;
}

// Where the name that starts at `i` ends (escapes read; a backslash before
// a line break or the end escapes nothing and ends it), and whether it is
// the word url in any case (escaped letters too).
std::pair<size_t, bool> name_at(std::string_view text, size_t i) {
  // The name's first three characters lowered (only whether it is "url"
  // matters), and how many it has.
  char word[3] = {};
  size_t count = 0;
  auto take = [&](char lowered) {
    if (count < 3) word[count] = lowered;
    ++count;
  };
  while (i < text.size()) {
    const char c = text[i];
    if (c != '\\') {
      if (!css_name_byte(c)) break;
      take(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
      ++i;
      continue;
    }
    if (i + 1 >= text.size() || text[i + 1] == '\n' || text[i + 1] == '\r' || text[i + 1] == '\f') break;
    size_t j = i + 1;
    uint32_t code = 0;
    for (; j < text.size() && j < i + 7 && hex_digit(text[j]) >= 0; ++j) code = code * 16 + hex_digit(text[j]);
    if (j == i + 1) {
      const char next = text[i + 1];
      take(next >= 'A' && next <= 'Z' ? static_cast<char>(next + 32) : next);
      i += 2;
      continue;
    }
    const uint32_t letter = code >= 0x41 && code <= 0x5a ? code + 0x20 : code;
    take(letter >= 0x61 && letter <= 0x7a ? static_cast<char>(letter) : '?');
    i = j < text.size() && css_space(text[j]) ? j + 1 : j;
  }
  return {i, count == 3 && word[0] == 'u' && word[1] == 'r' && word[2] == 'l'};
}

}  // namespace

// How a style sheet text ends as the tokenizer reads it: the text that ends
// what it leaves open (a string, a comment, blocks, a rule's prelude
// without its block), and how many top-level rules it completes. A rule is
// complete at the "}" that closes its block, an at-rule also at a ";"
// outside blocks. With `rule_ends`, the offset just past each "}" that closes
// a top-level block goes there in order: the sheet's rules end there, and
// the next rule reads from there as from the start of a text.
namespace {

// sheet_end's reading, from `from`; it stops at the first rule end
// `on_end` answers false for (the SheetEnd is then of no use).
SheetEnd read_sheet(std::string_view text, size_t from, const std::function<bool(size_t)>* on_end,
                    bool statements = false) {
  // The closers of the open blocks, innermost last.
  std::string open;
  // A backslash that ends the text escapes whatever comes next: a space
  // given to it first keeps it from escaping the closing text.
  std::string tail;
  size_t rules = 0;
  bool prelude = false, at_rule = false;
  for (size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (css_space(c)) continue;
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const size_t end = text.find("*/", i + 2);
      if (end == std::string_view::npos) {
        tail = "*/";
        break;
      }
      i = end + 1;
      continue;
    }
    if (open.empty() && !prelude) {
      prelude = true;
      at_rule = c == '@';
    }
    if (c == '"' || c == '\'') {
      i = string_end(text, i);
      if (i >= text.size()) {
        tail = i > text.size() ? " \n" : "\n";
        break;
      }
    } else if (c == '\\' || css_name_byte(c)) {
      // A name, escapes and all; url( after it opens an unquoted url(),
      // which the tokenizer reads to its ")" as one token.
      const auto plain = c == '\\' ? std::nullopt : plain_name_at(text, i);
      const auto [end, url] = plain ? *plain : name_at(text, i);
      if (end == i) {
        if (i + 1 >= text.size()) tail = " ";
        continue;
      }
      i = end - 1;
      if (url && end < text.size() && text[end] == '(') {
        size_t k = end + 1;
        while (k < text.size() && css_space(text[k])) ++k;
        if (k >= text.size() || (text[k] != '"' && text[k] != '\'')) {
          i = url_end(text, end);
          if (i >= text.size()) {
            tail = i > text.size() ? " )" : ")";
            break;
          }
        }
      }
    } else if (c == '(' || c == '[' || c == '{') {
      open += c == '(' ? ')' : c == '[' ? ']' : '}';
    } else if (!open.empty() && c == open.back()) {
      open.pop_back();
      if (open.empty() && c == '}') {
        ++rules;
        if (on_end && !(*on_end)(i + 1)) return {};
        prelude = false;
      }
    } else if (c == ';' && open.empty() && at_rule) {
      ++rules;
      if (statements && on_end && !(*on_end)(i + 1)) return {};
      prelude = false;
    }
  }
  std::string close = std::move(tail);
  close.append(open.rbegin(), open.rend());
  // A prelude without its block ends as at the end of the text: an at-rule
  // at a ";", a style rule with no declarations.
  if (prelude && !(!open.empty() && open[0] == '}')) close += at_rule ? ";" : "{}";
  return {std::move(close), rules};
}

}  // namespace

SheetEnd sheet_end(std::string_view text, std::vector<size_t>* rule_ends) {
  if (!rule_ends) return read_sheet(text, 0, nullptr);
  const std::function<bool(size_t)> note = [rule_ends](size_t end) {
    rule_ends->push_back(end);
    return true;
  };
  return read_sheet(text, 0, &note);
}

void sheet_rule_ends(std::string_view text, size_t from, const std::function<bool(size_t)>& on_end) {
  read_sheet(text, from, &on_end);
}

std::vector<size_t> sheet_rule_spans(std::string_view text) {
  std::vector<size_t> ends;
  const std::function<bool(size_t)> note = [&ends](size_t end) {
    ends.push_back(end);
    return true;
  };
  read_sheet(text, 0, &note, true);
  return ends;
}

}  // namespace css
