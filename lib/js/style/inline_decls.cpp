#include "js/style/inline_decls.h"

#include <algorithm>
#include <array>

#include "js/style/decl_values.h"

namespace js::style {

namespace {

// The length of the script white space character that starts `text` (0
// when it starts with none), in UTF-8.
size_t space_at_start(std::string_view text) {
  if (text.empty()) return 0;
  const auto b = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  const unsigned c = b(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
  if (c == 0xc2) return b(1) == 0xa0 ? 2 : 0;
  if (c == 0xe1) return b(1) == 0x9a && b(2) == 0x80 ? 3 : 0;
  if (c == 0xe2 && b(1) == 0x80) {
    const unsigned d = b(2);
    return (d >= 0x80 && d <= 0x8a) || d == 0xa8 || d == 0xa9 || d == 0xaf ? 3 : 0;
  }
  if (c == 0xe2) return b(1) == 0x81 && b(2) == 0x9f ? 3 : 0;
  if (c == 0xe3) return b(1) == 0x80 && b(2) == 0x80 ? 3 : 0;
  if (c == 0xef) return b(1) == 0xbb && b(2) == 0xbf ? 3 : 0;
  return 0;
}

// The same for a white space character that ends `text`.
size_t space_at_end(std::string_view text) {
  if (text.empty()) return 0;
  const unsigned last = static_cast<unsigned char>(text.back());
  if (last < 0x80) return space_at_start(text.substr(text.size() - 1));
  for (size_t n = 2; n <= 3 && n <= text.size(); ++n) {
    if (space_at_start(text.substr(text.size() - n)) == n) return n;
  }
  return 0;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Where the priority of a trimmed value starts: the first '!' followed by
// white space, "important" in any ASCII case, and white space to the end.
std::optional<size_t> important_at(std::string_view value) {
  for (size_t bang = value.find('!'); bang != std::string_view::npos; bang = value.find('!', bang + 1)) {
    std::string_view rest = value.substr(bang + 1);
    while (size_t n = space_at_start(rest)) rest.remove_prefix(n);
    constexpr std::string_view kWord = "important";
    if (rest.size() < kWord.size()) continue;
    if (!std::equal(kWord.begin(), kWord.end(), rest.begin(), [](char w, char c) { return w == ascii_lower(c); })) {
      continue;
    }
    if (trim_script_space(rest.substr(kWord.size())).empty()) return bang;
  }
  return std::nullopt;
}

int index_in(const std::vector<InlineDecl>& list, std::string_view name) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

// One "name: value" piece of a declaration text into the list; with
// `replace` in place of an earlier one of its name.
void take_piece(std::string_view piece, const LowerName& lower, bool replace, std::vector<InlineDecl>& list) {
  const size_t colon = piece.find(':');
  if (colon == std::string_view::npos || colon == 0) return;
  std::string name = compared_name(trim_script_space(piece.substr(0, colon)), lower);
  std::string_view value = trim_script_space(piece.substr(colon + 1));
  bool important = false;
  if (auto at = important_at(value)) {
    value = trim_script_space(value.substr(0, *at));
    important = true;
  }
  if (name.empty() || value.empty()) return;
  if (int at = index_in(list, name); replace && at >= 0) list.erase(list.begin() + at);
  list.push_back({std::move(name), std::string(value), important});
}

bool line_break(char c) { return c == '\n' || c == '\r' || c == '\f'; }

// A string that starts at `at` (a quote): both readers end it at the same
// quote, a backslash taking the character after it along; a raw line break
// ends it early for the tokenizer alone. Answers where the closing quote
// stands, or none.
std::optional<size_t> string_end(std::string_view v, size_t at) {
  for (size_t i = at + 1; i < v.size(); ++i) {
    if (v[i] == v[at]) return i;
    if (line_break(v[i])) return std::nullopt;
    if (v[i] == '\\') ++i;
  }
  return std::nullopt;
}

// Whether a value's text leaves both readers where it found them: every
// string, comment, parenthesis and block closed, no semicolon that splits
// it, and no escape or comment hiding from one reader what the other acts
// on. The tokenizer escapes the character after a backslash and skips
// comments; the splitting here knows neither.
bool value_closes(std::string_view v) {
  int depth = 0;
  std::string open;
  for (size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    if (c == '\'' || c == '"') {
      const std::optional<size_t> end = string_end(v, i);
      if (!end) return false;
      i = *end;
    } else if (c == '/' && i + 1 < v.size() && v[i + 1] == '*') {
      const size_t end = v.find("*/", i + 2);
      if (end == std::string_view::npos) return false;
      if (v.substr(i + 2, end - i - 2).find_first_of(";()'\"") != std::string_view::npos) return false;
      i = end + 1;
    } else if (c == '\\') {
      if (i + 1 == v.size() || line_break(v[i + 1])) return false;
      if (v[i + 1] != '\\' && std::string_view(";()[]{}'\"/*").find(v[i + 1]) != std::string_view::npos) return false;
      ++i;
    } else if (c == ';') {
      if (depth <= 0) return false;
    } else if (c == '(' || c == '[' || c == '{') {
      if (c == '(') ++depth;
      open += c == '(' ? ')' : c == '[' ? ']' : '}';
    } else if (c == ')' || c == ']' || c == '}') {
      if (c == ')') --depth;
      if (!open.empty() && open.back() == c) open.pop_back();
    }
  }
  return depth == 0 && open.empty();
}

// Whether a text holds a character that may open, close, escape, split or
// prioritise something: most values hold none and need no closer look.
bool has_marks(std::string_view text) {
  static constexpr auto kMarks = [] {
    std::array<bool, 256> marks{};
    for (unsigned char c : std::string_view(":;()[]{}'\"\\/!")) marks[c] = true;
    return marks;
  }();
  for (const char c : text) {
    if (kMarks[static_cast<unsigned char>(c)]) return true;
  }
  return false;
}

// Whether a text begins and ends with printable ASCII: no white space to
// trim there (the common case, told without the full trim).
bool plain_edges(std::string_view text) {
  const auto plain = [](char c) { return c > ' ' && static_cast<unsigned char>(c) < 0x80; };
  return !text.empty() && plain(text.front()) && plain(text.back());
}

// Drops from the list what a declaration of `name` takes the place of: its
// own entry, and a shorthand's longhands or the shorthand kept whole.
void clear_for(std::vector<InlineDecl>& list, std::string_view name) {
  const std::vector<std::string_view> longhands = expanded_longhands(name);
  std::erase_if(list, [&](const InlineDecl& d) {
    return d.name == name || std::ranges::find(longhands, d.name) != longhands.end();
  });
}

// The declarations of a parsed text as the cascade reads them: invalid
// ones dropped, shorthands expanded; a later declaration of a name replaces
// an earlier one and moves to the end, unless only the earlier is important.
std::vector<InlineDecl> read_all(std::vector<InlineDecl> raw) {
  std::vector<InlineDecl> list;
  for (const InlineDecl& r : raw) {
    std::optional<std::vector<InlineDecl>> read = read_declaration(r.name, r.value, r.important);
    if (!read) continue;
    for (InlineDecl& d : *read) {
      const int at = index_in(list, d.name);
      if (at >= 0 && list[at].important && !d.important) continue;
      if (read->size() == 1) {
        clear_for(list, d.name);
      } else if (at >= 0) {
        list.erase(list.begin() + at);
      }
      list.push_back(std::move(d));
    }
    if (read->size() > 1) std::erase_if(list, [&](const InlineDecl& d) { return d.name == r.name; });
  }
  return list;
}

}  // namespace

static std::vector<InlineDecl> split_decls(std::string_view text, const LowerName& lower, bool replace);

bool stands_alone(const InlineDecl& decl) {
  const std::string_view name = decl.name, value = decl.value;
  if (name.empty() || value.empty()) return false;
  if (has_marks(name) && (name.find_first_of(":;()[]{}'\"\\") != std::string_view::npos ||
                          name.find("/*") != std::string_view::npos)) {
    return false;
  }
  if (!has_marks(value)) return true;
  return (decl.important || !important_at(value)) && value_closes(value);
}

std::string_view trim_script_space(std::string_view text) {
  while (size_t n = space_at_start(text)) text.remove_prefix(n);
  while (size_t n = space_at_end(text)) text.remove_suffix(n);
  return text;
}

std::string compared_name(std::string_view name, const LowerName& lower) {
  if (name.starts_with("--")) return std::string(name);
  if (std::ranges::any_of(name, [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) return lower(name);
  std::string out(name);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// Semicolons inside quotes or parentheses do not end a declaration; a
// backslash inside quotes escapes the character after it. Without
// `replace` every declaration of a name stays, for the cascade's reading
// to judge each.
static std::vector<InlineDecl> split_decls(std::string_view text, const LowerName& lower, bool replace) {
  std::vector<InlineDecl> list;
  char quote = 0;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == '\\') {
        ++i;
      } else if (c == quote) {
        quote = 0;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == ';' && depth <= 0) {
      take_piece(text.substr(start, i - start), lower, replace, list);
      start = i + 1;
    }
  }
  take_piece(text.substr(std::min(start, text.size())), lower, replace, list);
  return list;
}

std::vector<InlineDecl> parse_inline_decls(std::string_view text, const LowerName& lower) {
  return split_decls(text, lower, true);
}

void append_decl_text(const InlineDecl& decl, std::string& out) {
  out.reserve(out.size() + decl.name.size() + decl.value.size() + sizeof(": !important;"));
  out += decl.name;
  out += ": ";
  out += decl.value;
  if (decl.important) out += " !important";
  out += ';';
}

std::string serialize_inline_decls(const std::vector<InlineDecl>& list) {
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ' ';
    append_decl_text(list[i], out);
  }
  return out;
}

void InlineDecls::follow(std::optional<std::string_view> attribute, const LowerName& lower) {
  if (attribute.has_value() == source_.has_value() && (!attribute || *attribute == *source_)) return;
  source_ = attribute ? std::optional<std::string>(*attribute) : std::nullopt;
  list_ = read_all(split_decls(attribute.value_or(""), lower, false));
  written_ = false;
}

const InlineDecl* InlineDecls::find(std::string_view name) const {
  const int at = index_of(name);
  return at < 0 ? nullptr : &list_[at];
}

std::optional<InlineDecl> InlineDecls::value(std::string_view name) const {
  if (const InlineDecl* d = find(name)) return *d;
  return shorthand_from(list_, name);
}

int InlineDecls::index_of(std::string_view name) const { return index_in(list_, name); }

std::string InlineDecls::text() const { return written_ ? source_.value_or("") : serialize_declarations(list_); }

void InlineDecls::place(InlineDecl decl) {
  if (const int at = index_of(decl.name); at >= 0) {
    list_[at] = std::move(decl);
  } else {
    list_.push_back(std::move(decl));
  }
}

// A new name on a list that wrote its text adds its declaration's text
// alone, as serializing them all would give, unless it joins longhands
// that may make a shorthand.
bool InlineDecls::set(std::string_view name, std::string_view value, bool important) {
  if (!plain_edges(name) && trim_script_space(name).size() != name.size()) return false;
  InlineDecl decl{std::string(name), std::string(trim_script_space(value)), important};
  if (!stands_alone(decl)) return false;
  std::optional<std::vector<InlineDecl>> read = read_declaration(decl.name, decl.value, important);
  if (!read) return false;
  if (read->size() > 1 || !expanded_longhands(name).empty()) {
    // A shorthand takes the place of its longhands, or they of it.
    if (read->size() > 1) {
      std::erase_if(list_, [&](const InlineDecl& d) { return d.name == name; });
    } else {
      clear_for(list_, name);
    }
    for (InlineDecl& d : *read) place(std::move(d));
    wrote();
    return true;
  }
  decl = std::move(read->front());
  const int at = index_of(name);
  if (at < 0 && written_ && !joins_shorthand(decl.name)) {
    if (!source_) source_.emplace();
    if (!source_->empty()) *source_ += ' ';
    append_decl_text(decl, *source_);
    list_.push_back(std::move(decl));
    return true;
  }
  place(std::move(decl));
  wrote();
  return true;
}

std::optional<std::string> InlineDecls::remove(std::string_view name) {
  const int at = index_of(name);
  if (at < 0) {
    // A shorthand's longhands go together, answering the value they made.
    const std::vector<std::string_view> longhands = expanded_longhands(name);
    std::optional<InlineDecl> made = shorthand_from(list_, name);
    const size_t before = list_.size();
    std::erase_if(list_, [&](const InlineDecl& d) { return std::ranges::find(longhands, d.name) != longhands.end(); });
    if (list_.size() == before) return std::nullopt;
    wrote();
    return made ? std::move(made->value) : std::string();
  }
  std::string value = std::move(list_[at].value);
  list_.erase(list_.begin() + at);
  wrote();
  return value;
}

void InlineDecls::replace(std::string_view css_text, const LowerName& lower) {
  list_ = read_all(split_decls(css_text, lower, false));
  written_ = false;
  wrote();
}

void InlineDecls::assign(std::vector<InlineDecl> list) {
  list_ = std::move(list);
  written_ = true;
  wrote();
}

// Declarations read from a text (the attribute, cssText) may not stand
// alone (a quote left open at its end); written among others they would
// take the next ones along, so a write leaves them out. A list that wrote
// its text holds only declarations that do.
void InlineDecls::wrote() {
  if (!written_) std::erase_if(list_, [](const InlineDecl& d) { return !stands_alone(d); });
  std::string text = serialize_declarations(list_);
  source_ = std::move(text);
  written_ = true;
}

}  // namespace js::style
