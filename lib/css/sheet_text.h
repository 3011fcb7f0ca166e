// Reading a style sheet text the way the tokenizer and the rule parser will,
// without tokenizing it: what it leaves open and where its top-level rules end.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace css {

// How a text ends: the text that closes what it leaves open (a string, a
// comment, blocks, a rule's prelude without its block), and how many
// top-level rules it completes.
struct SheetEnd {
  std::string close;
  size_t rules = 0;
};
SheetEnd sheet_end(std::string_view text, std::vector<size_t>* rule_ends = nullptr);

// The offsets just past each "}" that closes a top-level block of `text`
// read from `from` (an offset sheet_end gave, or 0) as from the start of a
// text, in order, each given to `on_end` until it answers false.
void sheet_rule_ends(std::string_view text, size_t from, const std::function<bool(size_t)>& on_end);

// The offset just past the end of each top-level rule of `text`, in order:
// the "}" closing its block, or the ";" ending an at-rule statement.
std::vector<size_t> sheet_rule_spans(std::string_view text);

}  // namespace css
