// Gathering text characters and reading text lengths.
#include <cmath>

#include "base/utf.h"
#include "svg/text.h"

namespace svg::text {

namespace {

// Flattens a text element's subtree into one list of characters, each pointing to a chain that
// records the elements around it, while spans record which characters each element covers.
// collect_text walks the tree and hands character data to gather, which normalizes white space.
// Both share one Collector, so a run of spaces collapses even across element borders. The two
// length parsers at the end serve attributes of the layout and text path code.
bool is_text_space(char32_t c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// `chain` is the holder's chain, made with its first character.
void gather(Collector& c, NodeId holder, std::string_view s, const std::vector<NodeId>& stack,
            bool on_path, NodeId path, std::optional<uint32_t>& chain) {
  bool preserve = c.tree.text_values(holder).preserve_spaces;
  size_t pos = 0;
  while (pos < s.size() && c.chars.size() < c.limit) {
    char32_t ch = base::next_utf8(s, pos);
    if (preserve) {
      if (is_text_space(ch)) ch = ' ';
      // Cleared even after a preserved space, so a collapsible space that follows is kept and
      // build_layout does not trim a preserved space at the end.
      c.last_was_space = false;
    } else if (is_text_space(ch)) {
      if (c.last_was_space) continue;
      ch = ' ';
      c.last_was_space = true;
    } else {
      c.last_was_space = false;
    }
    if (!chain) {
      chain = uint32_t(c.chains.size());
      c.chains.push_back({stack, holder});
    }
    TextChar t;
    t.on_path = on_path;
    t.path_element = path;
    t.chain = *chain;
    t.ch = ch;
    c.chars.push_back(t);
  }
}

}  // namespace

void collect_text(Collector& c, NodeId element, std::vector<NodeId>& stack, bool on_path,
                  NodeId path, uint32_t depth) {
  if (depth > kMaxTextDepth) return;
  // One chain per element, shared by all its own character data: in a<tspan>b</tspan>c, a and c
  // get the same chain and b another.
  std::optional<uint32_t> chain;
  for (NodeId child : c.tree.children(element)) {
    TextTree::Kind k = c.tree.kind(child);
    if (k == TextTree::Tspan || k == TextTree::TextPath || k == TextTree::Group) {
      if (c.tree.display_none(child) || (on_path && k == TextTree::TextPath)) continue;
      // An index, not a reference, because the recursion may grow c.spans. Pushing before
      // recursing keeps each element ahead of its descendants, an order position_lists and
      // text_length rely on.
      size_t span = c.spans.size();
      c.spans.push_back({child, uint32_t(c.chars.size()), 0});
      stack.push_back(child);
      bool is_path = k == TextTree::TextPath;
      collect_text(c, child, stack, on_path || is_path, is_path ? child : path, depth + 1);
      stack.pop_back();
      c.spans[span].end = uint32_t(c.chars.size());
    } else if (k == TextTree::CharData && c.chars.size() < c.limit) {
      gather(c, element, c.tree.chars(child), stack, on_path, path, chain);
    }
  }
}

std::optional<float> parse_text_length(std::string_view text, float percent_base, float font_size) {
  text = trim(text);
  size_t pos = 0;
  std::optional<float> v;
  // These units are handled here, others by parse_length: "1.5rem" gives 24 whatever the font
  // size.
  if (auto n = scan_number(text, pos)) {
    std::string unit(trim(text.substr(pos)));
    for (char& ch : unit)
      if (ch >= 'A' && ch <= 'Z') ch = char(ch + 32);
    if (unit == "em") v = *n * font_size;
    else if (unit == "ex") v = *n * font_size * 0.5f;
    else if (unit == "rem") v = *n * 16;
  }
  if (!v) v = parse_length(text, percent_base);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

std::vector<float> parse_length_list(std::string_view text, float percent_base, float font_size) {
  std::vector<float> out;
  size_t pos = 0;
  while (pos < text.size() && out.size() < kMaxListValues) {
    auto sep = [](char ch) { return is_svg_space(ch) || ch == ','; };
    while (pos < text.size() && sep(text[pos])) ++pos;
    size_t end = pos;
    while (end < text.size() && !sep(text[end])) ++end;
    if (end == pos) break;
    auto v = parse_text_length(text.substr(pos, end - pos), percent_base, font_size);
    if (!v) break;
    out.push_back(*v);
    pos = end;
  }
  return out;
}

}  // namespace svg::text
