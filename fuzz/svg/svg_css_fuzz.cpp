// Fuzzes SVG style sheets: rule collection from a style element, selector
// parsing, declaration blocks and matching against a small fixed tree.
#include <cstddef>
#include <cstdint>
#include <string>

#include "svg/css.h"
#include "svg/xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string sheet(reinterpret_cast<const char*>(data), size);
  svg::Markup m = svg::read_markup(
      "<svg class='r'><style><![CDATA[" + sheet +
      "]]></style><g id='a' class='x y'><g><rect class='x' fill='red'/><circle id='c'/></g>"
      "</g><text>t</text></svg>");
  std::vector<svg::Rule> rules = svg::collect_rules(m.nodes);
  svg::css::MatchBudget budget;
  for (svg::NodeId id = 0; id < m.nodes.size(); ++id)
    svg::css::matching_rules(rules, m.nodes, id, budget);
  svg::css::parse_declarations(sheet);
  return 0;
}
