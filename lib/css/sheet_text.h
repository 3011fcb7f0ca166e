// Reading a style sheet text the way the tokenizer and the rule parser will,
// without tokenizing it: what it leaves open and where its top-level rules end.
#pragma once

#include <cstddef>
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

}  // namespace css
