// CSS counters and list numbering: the pass that numbers counters over the
// flattened tree and writes the generated text of ::before and ::after.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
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
void apply_counter_properties(CounterSet& set, const ComputedStyle& style, uint64_t creator, uint64_t creator_parent);
std::string generated_text(const std::vector<ComputedContentItem>& items, const CounterSet& set);

// Numbers the counters of the whole document and rewrites the generated text
// of the pseudo-elements whose content uses them.
void run_counter_pass(DocumentStyles& styles, const dom::Document& document);

}  // namespace css
