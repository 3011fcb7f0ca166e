/*
 * Turns the text of style elements into a flat list of rules and finds the rules that apply to an
 * element. Collection strips comments, cuts the sheet into blocks, parses the declarations, and
 * gives each piece of the selector list to a recursive parser that also packs a specificity
 * number. Matching works on the parsed compounds: a cheap test of the rightmost compound comes
 * first, then a table over the element's ancestors. The selector matcher draws on a budget that
 * the caller passes in and shares between calls, so once it is spent later selectors fail at once.
 * Rules own copies of their strings, so the sheet text may go away after collection.
 */
#include "svg/css.h"

#include <algorithm>

#include "net/ascii.h"
#include "svg/geom.h"

namespace svg {

namespace {

// The largest value of a ten-bit field. Specificity keeps three such counts in one integer, and
// clamping stops a long selector from carrying into the next higher field.
constexpr uint32_t kCountCap = 1023;
// How far up a descendant combinator looks: a compound pairs with a left neighbour among the
// nearest 512 ancestors.
constexpr size_t kMaxAncestorsTried = 512;
// Bounds the recursion of the parser, and through it that of matches_compound, which descends the
// same nesting.
constexpr int kMaxNesting = 16;  // :is() inside :is()

// Bytes from 0x80 up count as name characters, so multi-byte UTF-8 names pass through whole
// without being decoded.
bool is_ident_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         c == '-' || static_cast<unsigned char>(c) >= 0x80;
}

// Returns `i` itself when no name character stands there; callers compare against their start to
// detect an empty name.
size_t ident_end(std::string_view s, size_t i) {
  while (i < s.size() && is_ident_char(s[i])) ++i;
  return i;
}

// The index just past the "}" that closes the "{" at `open`, or the end.
size_t block_end(std::string_view s, size_t open) {
  int depth = 0;
  for (size_t i = open; i < s.size(); ++i) {
    if (s[i] == '{') ++depth;
    if (s[i] == '}' && --depth == 0) return i + 1;
  }
  return s.size();
}

std::string_view strip_quotes(std::string_view v) {
  while (!v.empty() && (v.front() == '"' || v.front() == '\'')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == '"' || v.back() == '\'')) v.remove_suffix(1);
  return v;
}

// The pieces of a selector list, split at the commas outside brackets and
// parentheses, trimmed; empty pieces are kept.
std::vector<std::string_view> split_list(std::string_view s) {
  std::vector<std::string_view> out;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    // A virtual comma after the last character lets the same branch push the final piece, even
    // inside an unclosed bracket. Empty input therefore gives one empty piece.
    char c = i < s.size() ? s[i] : ',';
    if (c == '(' || c == '[') ++depth;
    // A stray closer leaves the depth at zero, so later commas still split.
    if ((c == ')' || c == ']') && depth > 0) --depth;
    if (c == ',' && (depth == 0 || i == s.size())) {
      out.push_back(trim(s.substr(start, i - start)));
      start = i + 1;
    }
  }
  return out;
}

// The index of the ")" that closes the "(" at `open`, or npos.
size_t paren_end(std::string_view s, size_t open) {
  int depth = 0;
  for (size_t i = open; i < s.size(); ++i) {
    if (s[i] == '(') ++depth;
    if (s[i] == ')' && --depth == 0) return i;
  }
  return std::string_view::npos;
}

// Declared ahead because compound_list and parse_nested call each other.
std::optional<std::pair<Selector, uint32_t>> parse_nested(std::string_view s, int depth);

// The compounds of an :is() or :where() argument list, each a single
// compound, with the highest specificity among them; none when any is not.
std::optional<std::pair<std::vector<CompoundSelector>, uint32_t>> compound_list(std::string_view s, int depth) {
  std::vector<CompoundSelector> out;
  uint32_t best = 0;
  for (std::string_view piece : split_list(s)) {
    auto parsed = parse_nested(piece, depth + 1);
    // "g rect" parses to two compounds and so refuses the whole list, and with it the selector
    // around it. An empty piece refuses it too, since parse_nested gives nothing for empty text.
    if (!parsed || parsed->first.size() != 1) return std::nullopt;
    out.push_back(std::move(parsed->first[0]));
    best = std::max(best, parsed->second);
  }
  if (out.empty()) return std::nullopt;
  return std::pair{std::move(out), best};
}

// Parses one "[...]" condition body into the compound; false when unsupported.
bool attribute_condition(std::string_view body, CompoundSelector& out) {
  size_t eq = body.find('=');
  if (eq == std::string_view::npos) {
    out.attributes.emplace_back(std::string(trim(body)), std::nullopt);
    return true;
  }
  // Refuses operators such as "^=": in "x^=a" the "=" is at 2 and the character before it is "^".
  // Plain equality and bare presence are what the compound can express.
  if (eq > 0 && std::string_view("|~$*^").find(body[eq - 1]) != std::string_view::npos) return false;
  out.attributes.emplace_back(std::string(trim(body.substr(0, eq))),
                              std::string(strip_quotes(trim(body.substr(eq + 1)))));
  return true;
}

// Expects text without comments. Appends to `rules`, so several style elements share one
// numbering.
void collect_sheet(std::string_view text, std::vector<Rule>& rules) {
  size_t i = 0;
  // Checked between blocks, so the selector list of a block already begun is finished.
  while (rules.size() < kMaxRules) {
    while (i < text.size() && (is_svg_space(text[i]) || text[i] == ';' || text[i] == '}')) ++i;
    if (i >= text.size()) return;
    if (text[i] == '@') {
      size_t stop = text.find_first_of(";{", i);
      if (stop == std::string_view::npos) return;
      // A statement such as "@import" ends at its semicolon; one with a block, such as "@media",
      // is skipped together with the rules inside it.
      i = text[stop] == ';' ? stop + 1 : block_end(text, stop);
      continue;
    }
    size_t open = text.find('{', i);
    if (open == std::string_view::npos) return;
    size_t end = block_end(text, open);
    // Leaves out the closing brace if there is one; an unclosed block runs to the end of the text.
    // For "a{b:c}", open is 1, end is 6 and inner_end is 5, which gives "b:c".
    size_t inner_end = end > open + 1 && text[end - 1] == '}' ? end - 1 : end;
    std::vector<Declaration> declarations =
        css::parse_declarations(text.substr(open + 1, inner_end - open - 1));
    for (std::string_view piece : split_list(text.substr(i, open - i))) {
      if (piece.empty()) continue;
      // A piece that fails to parse drops out alone; the others of the list still become rules.
      if (auto parsed = parse_selector(piece)) {
        // The size before the push serves as the source order, so order equals the rule's index.
        // Each selector of the list gets its own copy of the declarations.
        rules.push_back(Rule{std::move(parsed->first), declarations, rules.size(), parsed->second});
      }
    }
    i = end;
  }
}

// Reads the selector in one pass from left to right. `current` gathers conditions until a
// combinator or the end closes it, while ids, classes and types are counted over the whole
// selector. Unsupported syntax yields nothing rather than a partial selector, which could match
// too much.
std::optional<std::pair<Selector, uint32_t>> parse_nested(std::string_view s, int depth) {
  if (depth > kMaxNesting) return std::nullopt;
  Selector out;
  CompoundSelector current;
  bool current_empty = true, pending = false;
  uint32_t ids = 0, classes = 0, types = 0;
  // Stores the combinator read before this compound, not the one after it: in "g > rect", "rect"
  // gets child set and "g" does not.
  auto finish = [&] {
    current.child = pending;
    out.push_back(std::move(current));
    current = CompoundSelector{};
    current_empty = true;
  };
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (is_svg_space(c) || c == '>') {
      bool child = false;
      while (i < s.size() && (is_svg_space(s[i]) || s[i] == '>')) child |= s[i++] == '>';
      if (!current_empty) {
        finish();
      } else if (out.empty()) {
        // A combinator with nothing on its left is refused; this includes leading white space, so
        // callers trim first.
        return std::nullopt;
      }
      pending = child;
    } else if (c == '#' || c == '.') {
      size_t end = ident_end(s, i + 1);
      if (end == i + 1) return std::nullopt;
      std::string name(s.substr(i + 1, end - i - 1));
      if (c == '#') {
        current.id = std::move(name);
        ++ids;
      } else {
        current.classes.push_back(std::move(name));
        ++classes;
      }
      current_empty = false;
      i = end;
    } else if (c == '*' || c == '|') {
      // The universal selector, or a namespace prefix ("*|", "|") before a
      // type name or "*".
      if (c == '|' || (i + 1 < s.size() && s[i + 1] == '|')) {
        i += c == '|' ? 1 : 2;
        if (i >= s.size() || (s[i] != '*' && !is_ident_char(s[i]))) return std::nullopt;
        // After a prefix, a type name is left to the next turn of the loop: "*|rect" moves on by
        // two and reads "rect" there. A "*" falls through and is consumed below.
        if (s[i] != '*') continue;
      }
      // The universal selector adds no condition and no specificity, but the compound must count
      // as present or finish would be skipped.
      current_empty = false;
      ++i;
    } else if (c == ':') {
      size_t end = ident_end(s, i + 1);
      std::string_view name = s.substr(i + 1, end - i - 1);
      if (name == "root") {
        // Kept among the attributes under a name matches_compound treats specially, and counted
        // like a class.
        current.attributes.emplace_back(":root", std::nullopt);
        ++classes;
      } else if ((name == "is" || name == "where") && end < s.size() && s[end] == '(') {
        size_t close = paren_end(s, end);
        if (close == std::string_view::npos) return std::nullopt;
        auto list = compound_list(s.substr(end + 1, close - end - 1), depth);
        if (!list) return std::nullopt;
        // Counts the alternatives at all depths. For ":is(a, :is(b, c))" the inner compound has 2,
        // so the outer one gets 1 + (1 + 2) = 4.
        for (const CompoundSelector& alternative : list->first) current.nested += 1 + alternative.nested;
        current.any_of.push_back(std::move(list->first));
        // ":is()" adds the counts of its most specific alternative, unpacked from their fields;
        // ":where()" adds nothing.
        if (name == "is") {
          ids += list->second >> 20;
          classes += (list->second >> 10) & kCountCap;
          types += list->second & kCountCap;
        }
        end = close + 1;
      } else {
        // Other pseudo-classes refuse the selector. So do pseudo-elements, as the name after the
        // first colon of "::" is empty.
        return std::nullopt;
      }
      current_empty = false;
      i = end;
    } else if (c == '[') {
      size_t close = s.find(']', i);
      if (close == std::string_view::npos) return std::nullopt;
      if (!attribute_condition(s.substr(i + 1, close - i - 1), current)) return std::nullopt;
      ++classes;
      current_empty = false;
      i = close + 1;
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
               static_cast<unsigned char>(c) >= 0x80) {
      size_t end = ident_end(s, i);
      std::string_view name = s.substr(i, end - i);
      if (end < s.size() && s[end] == '|') {
        // A namespace prefix: the type name or "*" follows.
        if (end + 1 < s.size() && s[end + 1] == '*') {
          current_empty = false;
          i = end + 2;
          continue;
        }
        size_t after = ident_end(s, end + 1);
        if (after == end + 1) return std::nullopt;
        name = s.substr(end + 1, after - end - 1);
        end = after;
      }
      current.type = std::string(name);
      ++types;
      current_empty = false;
      i = end;
    } else {
      return std::nullopt;
    }
  }
  // The last compound has no combinator after it to close it.
  if (!current_empty) finish();
  if (out.empty()) return std::nullopt;
  // Packed so that a plain integer comparison ranks ids first, then classes, then types. "#a .b
  // rect" gives 1048576 + 1024 + 1 = 1049601.
  uint32_t spec = (std::min(ids, kCountCap) << 20) | (std::min(classes, kCountCap) << 10) |
                  std::min(types, kCountCap);
  return std::make_pair(std::move(out), spec);
}

}  // namespace

std::optional<std::pair<Selector, uint32_t>> parse_selector(std::string_view s) { return parse_nested(s, 0); }

std::vector<Rule> collect_rules(const std::vector<XmlNode>& nodes) {
  std::vector<Rule> rules;
  for (const XmlNode& n : nodes) {
    if (rules.size() >= kMaxRules) break;
    if (n.name != "style") continue;
    if (const std::string* type = find_attribute(n.attributes, "type")) {
      std::string_view t = trim(*type);
      // A missing or blank type counts as CSS; otherwise the value has to contain "css", as
      // "text/css" does.
      if (!t.empty() && t.find("css") == std::string_view::npos) continue;
    }
    // Comments go first, so that braces, commas and semicolons inside them cannot split the sheet.
    collect_sheet(css::strip_comments(n.text), rules);
  }
  return rules;
}

namespace css {

std::string strip_comments(std::string_view text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t open = text.find("/*", pos);
    if (open == std::string_view::npos) break;
    out.append(text.substr(pos, open - pos));
    size_t close = text.find("*/", open + 2);
    if (close == std::string_view::npos) return out;
    pos = close + 2;
  }
  out.append(text.substr(std::min(pos, text.size())));
  return out;
}

// Splits at semicolons outside quotes and parentheses, so a data URL inside url() stays whole.
// Repeated names are kept in source order.
std::vector<Declaration> parse_declarations(std::string_view text) {
  std::string stripped;
  if (text.find("/*") != std::string_view::npos) {
    // `text` becomes a view of `stripped`, which must therefore live as long as the function.
    stripped = strip_comments(text);
    text = stripped;
  }
  std::vector<Declaration> out;
  auto piece = [&](std::string_view p) {
    size_t colon = p.find(':');
    if (colon == std::string_view::npos) return;
    std::string name = net::lower_ascii(trim(p.substr(0, colon)));
    std::string_view value = trim(p.substr(colon + 1));
    // The index found in the lowered copy is used on the original, which relies on lowering
    // keeping the length. "red !IMPORTANT" becomes "red"; the Declaration has no field for the
    // priority.
    size_t important = net::lower_ascii(value).find("!important");
    if (important != std::string::npos) value = trim(value.substr(0, important));
    if (name.empty() || value.empty()) return;
    out.push_back(Declaration{std::move(name), std::string(value)});
  };
  char quote = 0;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      // A surplus ")" takes the depth below zero, which is why the split test accepts negative
      // values.
      --depth;
    } else if (c == ';' && depth <= 0) {
      piece(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // The last declaration needs no semicolon.
  piece(text.substr(std::min(start, text.size())));
  return out;
}

bool matches_compound(const CompoundSelector& compound, const std::vector<XmlNode>& nodes,
                      NodeId element) {
  const XmlNode& n = nodes[element];
  if (compound.type && n.name != *compound.type) return false;
  if (compound.id) {
    const std::string* id = find_attribute(n.attributes, "id");
    if (!id || *id != *compound.id) return false;
  }
  if (!compound.classes.empty()) {
    const std::string* cls = find_attribute(n.attributes, "class");
    // A missing class attribute acts as an empty word list, which fails the first wanted class.
    std::string_view words = cls ? std::string_view(*cls) : std::string_view();
    for (const std::string& want : compound.classes) {
      bool found = false;
      size_t i = 0;
      while (i < words.size() && !found) {
        while (i < words.size() && is_svg_space(words[i])) ++i;
        size_t end = i;
        while (end < words.size() && !is_svg_space(words[end])) ++end;
        // Compares whole words: "ab" does not satisfy a wanted "a".
        found = end > i && words.substr(i, end - i) == want;
        i = end;
      }
      if (!found) return false;
    }
  }
  for (const auto& [name, value] : compound.attributes) {
    if (name == ":root") {
      // Node 0 holds the top-level elements, so the root is an element whose parent is 0; node 0
      // itself is ruled out.
      if (element == 0 || n.parent != 0) return false;
      continue;
    }
    const std::string* v = find_attribute(n.attributes, name);
    if (!v || (value && *v != *value)) return false;
  }
  // Every list must be satisfied, each by at least one alternative tested on this same element.
  for (const std::vector<CompoundSelector>& list : compound.any_of) {
    bool any = false;
    for (const CompoundSelector& alternative : list) {
      if ((any = matches_compound(alternative, nodes, element))) break;
    }
    if (!any) return false;
  }
  return true;
}

bool matches(const Selector& selector, const std::vector<XmlNode>& nodes, NodeId element,
             MatchBudget& budget) {
  if (selector.empty() || budget.left == 0) return false;
  // Each test of a compound costs one, and one more per compound nested in it.
  uint64_t nested = 0;
  for (const CompoundSelector& c : selector) nested += c.nested;
  if (budget.left < 1 + nested) {
    // Emptied rather than left with a remainder, so that a cheaper selector later does not match
    // after a dearer one was refused.
    budget.left = 0;
    return false;
  }
  budget.left -= 1 + nested;
  // Testing the rightmost compound first rejects a non-matching element before the ancestor list
  // is built.
  if (!matches_compound(selector.back(), nodes, element)) return false;
  if (selector.size() == 1) return true;
  // The element and its ancestors, nearest first.
  std::vector<NodeId> chain{element};
  for (NodeId at = element; at != 0 && nodes[at].parent != 0;) {
    at = nodes[at].parent;
    chain.push_back(at);
  }
  size_t n = chain.size();
  // The nested work over the chain is charged once, up front. The min keeps the unsigned
  // subtraction from wrapping.
  if (nested > 0) budget.left -= std::min<uint64_t>(budget.left, nested * n);
  // good[i]: the compounds up to k match with compound k at chain[i]. Built
  // from the leftmost compound rightwards, so every (compound, ancestor) pair
  // is tested once instead of once per path that reaches it.
  std::vector<char> good(n), next(n);
  for (size_t i = 0; i < n; ++i) good[i] = matches_compound(selector[0], nodes, chain[i]);
  budget.left -= std::min<uint64_t>(budget.left, n);
  // "svg g rect" on the chain rect, g, svg starts with good = 0 0 1. The pass for "g" gives 0 1 0,
  // and the last pass finds a good entry above the element, so next[0] is 1.
  for (size_t k = 1; k < selector.size(); ++k) {
    bool child = selector[k].child;
    // Descendant: count of good entries in chain[i + 1 .. i + 512].
    size_t window = 0;
    for (size_t j = 1; j <= kMaxAncestorsTried && j < n; ++j) window += good[j];
    for (size_t i = 0; i < n; ++i) {
      bool left_ok = child ? (i + 1 < n && good[i + 1]) : window > 0;
      bool last = k + 1 == selector.size();
      // The last compound may sit only on the element itself and was tested above, so the left
      // side alone decides.
      next[i] = left_ok && (last ? i == 0 : matches_compound(selector[k], nodes, chain[i]));
      // Slides the window for i + 1: chain[i + 1] leaves it and chain[i + 513] enters.
      if (i + 1 < n) window -= good[i + 1];
      if (i + 1 + kMaxAncestorsTried < n) window += good[i + 1 + kMaxAncestorsTried];
      if (last) break;
    }
    budget.left -= std::min<uint64_t>(budget.left, n);
    if (budget.left == 0) return false;
    good.swap(next);
  }
  return good[0];
}

std::vector<const Rule*> matching_rules(const std::vector<Rule>& rules,
                                        const std::vector<XmlNode>& nodes, NodeId element,
                                        MatchBudget& budget) {
  std::vector<const Rule*> out;
  for (const Rule& r : rules) {
    // The result points into `rules`, which must stay alive and unchanged while it is used.
    if (matches(r.selector, nodes, element, budget)) out.push_back(&r);
  }
  // Ascending, so a caller that applies the rules in turn lets the stronger ones overwrite. Equal
  // specificity falls back to the source position.
  std::stable_sort(out.begin(), out.end(), [](const Rule* a, const Rule* b) {
    return a->specificity != b->specificity ? a->specificity < b->specificity : a->order < b->order;
  });
  return out;
}

}  // namespace css
}  // namespace svg
