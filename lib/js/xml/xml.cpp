#include "js/xml/xml.h"

#include <unicode/uchar.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/utf.h"

namespace xml {

namespace {

constexpr uint32_t kMaxPasses = 500000;
constexpr size_t kMaxDepth = 512;

struct Event {
  enum Kind : uint8_t { Start, End, Text, Comment, Doctype } kind;
  std::string text;  // element name, text, comment or doctype name
  std::vector<dom::Attribute> attrs;  // a doctype's: its public and system identifiers
};

// A well-formedness error at a byte position of the input.
struct Error {
  std::string message;
  size_t pos;
};

bool is_space(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

bool is_name_start(char32_t c) {
  return c == '_' || c == ':' || (c < 0x80 ? ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
                                           : u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC));
}

bool is_name_char(char32_t c) {
  if (is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7) return true;
  if (c < 0x80) return false;
  int8_t type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Parses the digits of a numeric reference as an unsigned 32-bit integer:
// one leading "+" is allowed; an empty string or overflow fails.
std::optional<uint32_t> parse_unsigned(std::string_view digits, int base) {
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return std::nullopt;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// Appends `s` to `out`, turning each TAB, LF and CR into a space when asked.
void append_literal(std::string& out, std::string_view s, bool attribute) {
  if (!attribute) {
    out.append(s);
    return;
  }
  for (char c : s) out.push_back(c == '\t' || c == '\n' || c == '\r' ? ' ' : c);
}

// Decodes entity and character references. In an attribute value, literal
// TAB, LF and CR become spaces while characters produced by references are
// kept as they are. Returns an error message, or nothing on success.
std::optional<std::string> decode_references(std::string_view s, bool attribute, std::string& out) {
  size_t i = 0;
  while (i < s.size()) {
    size_t amp = s.find('&', i);
    append_literal(out, s.substr(i, amp == std::string_view::npos ? std::string_view::npos : amp - i), attribute);
    if (amp == std::string_view::npos) return std::nullopt;
    size_t semi = s.find(';', amp);
    if (semi == std::string_view::npos) return "EntityRef: expecting ';'";
    std::string_view name = s.substr(amp + 1, semi - amp - 1);
    if (name == "lt") {
      out.push_back('<');
    } else if (name == "gt") {
      out.push_back('>');
    } else if (name == "amp") {
      out.push_back('&');
    } else if (name == "quot") {
      out.push_back('"');
    } else if (name == "apos") {
      out.push_back('\'');
    } else if (name.starts_with('#')) {
      bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
      auto value = parse_unsigned(name.substr(hex ? 2 : 1), hex ? 16 : 10);
      if (!value || *value == 0 || *value > 0x10FFFF || (*value >= 0xD800 && *value <= 0xDFFF))
        return "invalid character reference";
      base::append_utf8(out, *value);
    } else {
      return "entity '" + std::string(name) + "' not defined";
    }
    i = semi + 1;
  }
  return std::nullopt;
}

class Parser {
 public:
  Parser(std::string_view text, bool check_prefixes) : in_(text), check_prefixes_(check_prefixes) {}

  std::optional<Error> parse() {
    if (in_.empty()) return Error{"document is empty", 0};
    uint32_t passes = 0;
    while (pos_ < in_.size()) {
      if (passes >= kMaxPasses) return Error{"document too large", pos_};
      if (auto e = construct()) return e;
      ++passes;
    }
    if (!open_.empty()) return Error{"premature end of data in tag " + std::string(open_.back()), in_.size()};
    if (!root_seen_) return Error{"document is empty", in_.size()};
    return std::nullopt;
  }

  std::vector<Event> events;
  // The pseudo-attributes of the XML declaration that opens the text
  // ("decl" when there is one, "encoding" and "standalone" as given).
  std::vector<dom::Attribute> declared;

 private:
  void declaration(std::string_view body) {
    declared.push_back({"decl", ""});
    for (std::string_view name : {std::string_view("encoding"), std::string_view("standalone")}) {
      size_t at = body.find(name);
      if (at == std::string_view::npos) continue;
      at += name.size();
      while (at < body.size() && is_space(body[at])) ++at;
      if (at >= body.size() || body[at] != '=') continue;
      ++at;
      while (at < body.size() && is_space(body[at])) ++at;
      if (at >= body.size() || (body[at] != '"' && body[at] != '\'')) continue;
      const size_t end = body.find(body[at], at + 1);
      if (end == std::string_view::npos) continue;
      declared.push_back({std::string(name), std::string(body.substr(at + 1, end - at - 1))});
    }
  }

  std::optional<Error> construct() {
    std::string_view rest = in_.substr(pos_);
    if (rest[0] != '<') return text_run();
    if (rest.starts_with("<!--")) {
      std::string_view body;
      if (auto e = find_terminator(pos_ + 4, "-->", "comment", body)) return e;
      events.push_back({Event::Comment, std::string(body), {}});
      return std::nullopt;
    }
    if (rest.starts_with("<![CDATA[")) {
      if (open_.empty()) return Error{"CDATA section outside the root element", pos_ + 9};
      std::string_view body;
      if (auto e = find_terminator(pos_ + 9, "]]>", "CDATA section", body)) return e;
      events.push_back({Event::Text, std::string(body), {}});
      return std::nullopt;
    }
    if (rest.starts_with("<!DOCTYPE") || rest.starts_with("<!doctype")) return doctype();
    if (rest.starts_with("<?")) {
      const bool first = pos_ == 0;
      std::string_view body;
      if (auto e = find_terminator(pos_ + 2, "?>", "processing instruction", body)) return e;
      if (first && body.starts_with("xml") && body.size() > 3 && is_space(body[3])) declaration(body);
      return std::nullopt;
    }
    if (rest.starts_with("</")) return end_tag();
    return start_tag();
  }

  std::optional<Error> text_run() {
    size_t start = pos_;
    size_t lt = in_.find('<', pos_);
    pos_ = lt == std::string_view::npos ? in_.size() : lt;
    std::string_view run = in_.substr(start, pos_ - start);
    if (open_.empty()) {
      for (char c : run)
        if (!is_space(c))
          return Error{root_seen_ ? "extra content at the end of the document" : "start tag expected, '<' not found",
                       start};
      return std::nullopt;
    }
    Event e{Event::Text, {}, {}};
    if (auto err = decode_references(run, false, e.text)) return Error{*err, start};
    events.push_back(std::move(e));
    return std::nullopt;
  }

  std::optional<Error> doctype() {
    if (root_seen_) return Error{"DOCTYPE after the root element", pos_};
    events.push_back(doctype_event(pos_ + 9));
    char quote = 0;
    bool subset = false;
    for (size_t i = pos_ + 9; i < in_.size(); ++i) {
      char c = in_[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        subset = true;
      } else if (c == ']') {
        subset = false;
      } else if (c == '>' && !subset) {
        pos_ = i + 1;
        return std::nullopt;
      }
    }
    return Error{"unterminated DOCTYPE", in_.size()};
  }

  // The doctype node of "<!DOCTYPE name [PUBLIC "p" "s" | SYSTEM "s"]",
  // read from `at` (after the keyword); whatever does not read so is
  // left out of it (the declaration's end is found apart).
  Event doctype_event(size_t at) const {
    auto skip = [&] {
      while (at < in_.size() && is_space(in_[at])) ++at;
    };
    auto word = [&] {
      size_t from = at;
      while (at < in_.size() && !is_space(in_[at]) && in_[at] != '>' && in_[at] != '[') ++at;
      return std::string(in_.substr(from, at - from));
    };
    auto quoted = [&]() -> std::optional<std::string> {
      if (at >= in_.size() || (in_[at] != '"' && in_[at] != '\'')) return std::nullopt;
      size_t end = in_.find(in_[at], at + 1);
      if (end == std::string_view::npos) return std::nullopt;
      std::string s(in_.substr(at + 1, end - at - 1));
      at = end + 1;
      return s;
    };
    skip();
    Event e{Event::Doctype, word(), {{"public", ""}, {"system", ""}}};
    skip();
    const std::string keyword = word();
    skip();
    if (keyword == "PUBLIC") {
      if (auto p = quoted()) {
        e.attrs[0].value = *p;
        skip();
        if (auto s = quoted()) e.attrs[1].value = *s;
      }
    } else if (keyword == "SYSTEM") {
      if (auto s = quoted()) e.attrs[1].value = *s;
    }
    return e;
  }

  std::optional<Error> end_tag() {
    pos_ += 2;
    std::string_view name;
    if (auto e = read_name(name)) return e;
    skip_whitespace();
    if (pos_ >= in_.size() || in_[pos_] != '>') return Error{"expected '>'", pos_};
    ++pos_;
    if (open_.empty()) return Error{"unexpected end tag: " + std::string(name), pos_};
    std::string_view open = open_.back();
    open_.pop_back();
    leave_scope();
    if (open != name)
      return Error{"opening and ending tag mismatch: " + std::string(open) + " and " + std::string(name), pos_};
    events.push_back({Event::End, {}, {}});
    return std::nullopt;
  }

  std::optional<Error> start_tag() {
    ++pos_;
    if (root_seen_ && open_.empty()) return Error{"extra content at the end of the document", pos_};
    std::string_view name;
    if (auto e = read_name(name)) return e;
    Event start{Event::Start, std::string(name), {}};
    std::unordered_set<std::string> names;
    for (;;) {
      size_t before = pos_;
      skip_whitespace();
      std::string_view rest = in_.substr(pos_);
      if (rest.starts_with("/>")) {
        pos_ += 2;
        if (auto e = check_prefixes(start)) return e;
        leave_scope();
        events.push_back(std::move(start));
        events.push_back({Event::End, {}, {}});
        break;
      }
      if (rest.starts_with(">")) {
        ++pos_;
        if (open_.size() >= kMaxDepth) return Error{"excessive depth in document", pos_};
        if (auto e = check_prefixes(start)) return e;
        events.push_back(std::move(start));
        open_.push_back(name);
        break;
      }
      if (pos_ == before) return Error{"attributes construct error", pos_};
      if (auto e = attribute(start.attrs, names)) return e;
    }
    root_seen_ = true;
    return std::nullopt;
  }

  // One attribute of a start tag. A few names are compared one by one; past
  // kLinearNames they are looked up in `names`, which then grows with every
  // name kept, so that a tag of many attributes parses in linear time.
  std::optional<Error> attribute(std::vector<dom::Attribute>& attrs, std::unordered_set<std::string>& names) {
    std::string_view name;
    if (auto e = read_name(name)) return e;
    skip_whitespace();
    if (pos_ >= in_.size() || in_[pos_] != '=')
      return Error{"specification mandates value for attribute " + std::string(name), pos_};
    ++pos_;
    skip_whitespace();
    if (pos_ >= in_.size() || (in_[pos_] != '"' && in_[pos_] != '\'')) return Error{"AttValue: \" or ' expected", pos_};
    char quote[2] = {in_[pos_], 0};
    std::string_view raw;
    if (auto e = find_terminator(pos_ + 1, quote, "attribute value", raw)) return e;
    if (raw.find('<') != std::string_view::npos) return Error{"unescaped '<' not allowed in attribute values", pos_};
    std::string value;
    if (auto err = decode_references(raw, true, value)) return Error{*err, pos_};
    constexpr size_t kLinearNames = 32;
    bool seen = false;
    if (attrs.size() < kLinearNames) {
      seen = dom::has_attribute(attrs, name);
    } else {
      if (names.empty())
        for (const dom::Attribute& a : attrs) names.insert(a.name);
      seen = !names.insert(std::string(name)).second;
    }
    if (seen) return Error{"attribute " + std::string(name) + " redefined", pos_};
    attrs.push_back({std::string(name), std::move(value)});
    return std::nullopt;
  }

  // The namespace checks of a start tag: every prefix of its name and of
  // its attributes' names is declared on it or around it (xml is always
  // declared, for attributes), no prefix is declared empty, and a name
  // holds at most one colon with a part on each side. The element's
  // declarations stay in scope until its end.
  std::optional<Error> check_prefixes(const Event& start) {
    if (!check_prefixes_) return std::nullopt;
    const size_t depth = open_.size() + 1;
    for (const dom::Attribute& a : start.attrs) {
      if (!a.name.starts_with("xmlns:")) continue;
      const std::string_view prefix = std::string_view(a.name).substr(6);
      if (a.value.empty()) return Error{a.name + ": Empty XML namespace is not allowed", pos_};
      if (prefix == "xmlns" || prefix.find(':') != std::string_view::npos || prefix.empty())
        return Error{"xmlns: prefix " + std::string(prefix) + " is not allowed", pos_};
      declared_.push_back({std::string(prefix), depth});
      ++in_scope_[declared_.back().first];
    }
    auto declared = [&](std::string_view prefix) { return in_scope_.contains(std::string(prefix)); };
    auto split = [](std::string_view name, std::string_view& prefix) {
      const size_t colon = name.find(':');
      if (colon == std::string_view::npos) return true;
      prefix = name.substr(0, colon);
      return colon > 0 && colon + 1 < name.size() && name.find(':', colon + 1) == std::string_view::npos;
    };
    std::string_view prefix;
    if (!split(start.text, prefix)) return Error{"Failed to parse QName '" + start.text + "'", pos_};
    if (!prefix.empty() && (prefix == "xmlns" || prefix == "xml" || !declared(prefix)))
      return Error{"Namespace prefix " + std::string(prefix) + " on " + start.text + " is not defined", pos_};
    for (const dom::Attribute& a : start.attrs) {
      prefix = {};
      if (!split(a.name, prefix)) return Error{"Failed to parse QName '" + a.name + "'", pos_};
      if (prefix.empty() || prefix == "xmlns" || prefix == "xml" || declared(prefix)) continue;
      return Error{"Namespace prefix " + std::string(prefix) + " for " + a.name.substr(prefix.size() + 1) + " on " +
                       start.text + " is not defined",
                   pos_};
    }
    return std::nullopt;
  }
  // Drops the declarations of the element just closed.
  void leave_scope() {
    if (declared_.empty()) return;
    const size_t depth = open_.size() + 1;
    while (!declared_.empty() && declared_.back().second >= depth) {
      auto it = in_scope_.find(declared_.back().first);
      if (--it->second == 0) in_scope_.erase(it);
      declared_.pop_back();
    }
  }

  std::optional<Error> read_name(std::string_view& name) {
    size_t start = pos_;
    size_t at = pos_;
    if (at >= in_.size() || !is_name_start(base::next_utf8(in_, at))) return Error{"expected a name", start};
    pos_ = at;
    while (pos_ < in_.size()) {
      size_t next = pos_;
      if (!is_name_char(base::next_utf8(in_, next))) break;
      pos_ = next;
    }
    name = in_.substr(start, pos_ - start);
    return std::nullopt;
  }

  void skip_whitespace() {
    while (pos_ < in_.size() && is_space(in_[pos_])) ++pos_;
  }

  // The text from `from` up to `terminator`; the position moves past it.
  std::optional<Error> find_terminator(size_t from, std::string_view terminator, std::string_view construct,
                                       std::string_view& body) {
    size_t at = in_.find(terminator, from);
    if (at == std::string_view::npos) return Error{"unterminated " + std::string(construct), in_.size()};
    body = in_.substr(from, at - from);
    pos_ = at + terminator.size();
    return std::nullopt;
  }

  std::string_view in_;
  size_t pos_ = 0;
  std::vector<std::string_view> open_;
  // The prefixes declared by the open elements, with the depth of each.
  std::vector<std::pair<std::string, size_t>> declared_;
  // How many of those declare each prefix, so that a tag of many prefixed
  // names under many declarations is checked in linear time.
  std::unordered_map<std::string, uint32_t> in_scope_;
  bool check_prefixes_ = true;
  bool root_seen_ = false;
};

// "error on line L at column C: message"; columns count characters.
std::string error_message(std::string_view text, const Error& e) {
  size_t pos = std::min(e.pos, text.size());
  size_t line = 1, line_start = 0;
  for (size_t i = 0; i < pos; ++i)
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  size_t column = 1;
  for (size_t i = line_start; i < pos; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
  return "error on line " + std::to_string(line) + " at column " + std::to_string(column) + ": " + e.message;
}

// The text with each CR LF pair and each other CR replaced by one LF.
std::string unify_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
      continue;
    }
    out += '\n';
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

}  // namespace

dom::NodeId parse_xml(dom::Document& doc, std::string_view text, bool check_prefixes) {
  dom::NodeId root = doc.create_element("#document", {{"xml", ""}});
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // A reader sees every line end (CR LF, or a CR alone) as one LF, in text,
  // comments, CDATA sections and attribute values alike.
  std::string unified;
  if (text.find('\r') != std::string_view::npos) {
    unified = unify_line_ends(text);
    text = unified;
  }
  Parser parser(text, check_prefixes);
  if (auto error = parser.parse()) {
    dom::NodeId pe = doc.create_element("parsererror", {{"xmlns", std::string(kParserErrorNamespace)}});
    doc.append_child(root, pe);
    doc.append_text(pe, "XML Parsing Error: " + error_message(text, *error));
    return root;
  }
  for (dom::Attribute& a : parser.declared) doc.element(root)->attrs.push_back(std::move(a));
  std::vector<dom::NodeId> parents{root};
  for (Event& e : parser.events) {
    switch (e.kind) {
      case Event::Start: {
        // XML names are case-sensitive: "Item" and "item" are two names.
        dom::NodeId el = doc.create_element_as_named(e.text, std::move(e.attrs));
        doc.append_child(parents.back(), el);
        parents.push_back(el);
        break;
      }
      case Event::End: parents.pop_back(); break;
      case Event::Text: doc.append_child(parents.back(), doc.create_text(e.text)); break;
      case Event::Comment: doc.append_child(parents.back(), doc.create_comment(e.text)); break;
      case Event::Doctype:
        doc.append_child(parents.back(), doc.create_doctype(e.text, e.attrs[0].value, e.attrs[1].value));
        break;
    }
  }
  return root;
}

std::optional<dom::NodeId> root_element(const dom::Document& doc, dom::NodeId top) {
  for (auto c = doc.node(top).first_child; c; c = doc.node(*c).next_sibling)
    if (doc.element(*c)) return *c;
  return std::nullopt;
}

}  // namespace xml
