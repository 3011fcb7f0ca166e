// CSS counters and list numbering: the pass that numbers counters over the
// flattened tree and writes the generated text of ::before and ::after.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "css/cascade.h"

namespace css {

// One counter instance; (name, creator) identifies it.
struct CounterScopeEntry {
  std::shared_ptr<const std::string> name;
  uint64_t creator = 0;
  uint64_t creator_parent = 0;
  int32_t value = 0;
};
using CounterSet = std::vector<CounterScopeEntry>;

std::string format_counter(int32_t value, uint8_t list_style_type);
CounterSet inherit_counters(const CounterSet& parent, const CounterSet* previous, const CounterSet& current);
void set_counter(CounterSet& set, const std::shared_ptr<const std::string>& name, int32_t value, uint64_t creator,
                 uint64_t creator_parent);
// The counter names some generated content reads; counters of other names
// change no text.
using CounterNames = std::unordered_set<std::string_view>;
// Applies the style's counter-reset, counter-increment and counter-set, to
// the counters named in `read` only when it is given.
void apply_counter_properties(CounterSet& set, const ComputedStyle& style, uint64_t creator, uint64_t creator_parent,
                              const CounterNames* read = nullptr);
std::string generated_text(const std::vector<ComputedContentItem>& items, const CounterSet& set);

// Numbers the counters of the whole document and rewrites the generated text
// of the pseudo-elements whose content uses them. Answers the counter
// instances the elements and pseudo-elements held, summed: what it cost.
size_t run_counter_pass(DocumentStyles& styles, const dom::Document& document);

}  // namespace css
