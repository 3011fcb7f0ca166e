// SVG style sheets: rules collected from style elements, the small selector
// language, selector matching, rule order and declaration blocks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "svg/xml.h"

namespace svg {

struct CompoundSelector {
  bool child = false;  // ">" to the compound on the left
  std::vector<std::string> classes;
  // Required attributes, with an optional exact value; ":root" as a name
  // without value requires the root element.
  std::vector<std::pair<std::string, std::optional<std::string>>> attributes;
  std::optional<std::string> type;
  std::optional<std::string> id;
  // :is() and :where(): each list holds compounds of which one must match.
  std::vector<std::vector<CompoundSelector>> any_of;
  uint64_t nested = 0;  // the compounds inside any_of, at every depth: extra matching work
};

using Selector = std::vector<CompoundSelector>;  // left to right

struct Declaration {
  std::string name;  // ASCII lower case
  std::string value;
};

struct Rule {
  Selector selector;
  std::vector<Declaration> declarations;
  uint64_t order = 0;
  uint32_t specificity = 0;
};

inline constexpr size_t kMaxRules = 10000;

// The rules of every CSS style element, in document order, one per selector
// of a selector list.
std::vector<Rule> collect_rules(const std::vector<XmlNode>& nodes);

// One selector of a list; absent when it uses anything unsupported. A
// namespace prefix ("svg|", "*|", "|") is accepted and dropped, as elements
// have no namespace here; :is() and :where() take a list of compounds.
std::optional<std::pair<Selector, uint32_t>> parse_selector(std::string_view text);

namespace css {

std::string strip_comments(std::string_view text);
std::vector<Declaration> parse_declarations(std::string_view text);

bool matches_compound(const CompoundSelector& compound, const std::vector<XmlNode>& nodes,
                      NodeId element);

// Work spent on selector matching in one document; past its limit no further
// rule matches, so hostile sheets cost bounded time.
struct MatchBudget {
  uint64_t left = 50'000'000;
};

// Whether the whole selector matches `element`. Linear in the selector length
// times the element's depth: no backtracking over ancestors.
bool matches(const Selector& selector, const std::vector<XmlNode>& nodes, NodeId element,
             MatchBudget& budget);

// The rules that match `element`, by specificity, then source order.
std::vector<const Rule*> matching_rules(const std::vector<Rule>& rules,
                                        const std::vector<XmlNode>& nodes, NodeId element,
                                        MatchBudget& budget);

}  // namespace css
}  // namespace svg
