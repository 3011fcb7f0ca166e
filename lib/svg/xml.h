// The SVG markup reader: a forgiving XML reader that turns document text into
// a flat node list (elements, style text, text content) with entities expanded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace svg {

using NodeId = uint32_t;
using Attributes = std::vector<std::pair<std::string, std::string>>;
using EntityTable = std::unordered_map<std::string, std::string>;

// One parse-time node; its index in the list is its id. Node 0 is the
// document node (empty name, its own parent).
struct XmlNode {
  std::string name;  // "#text" for character data
  Attributes attributes;
  std::vector<NodeId> children;
  std::string text;  // a style element's sheet, a text node's characters
  NodeId parent = 0;
  size_t offset = 0;  // where an element's start tag begins in the text
};

struct Markup {
  std::vector<XmlNode> nodes;
  EntityTable entities;
};

inline constexpr size_t kMaxNodes = 200000;
inline constexpr size_t kMaxOpenElements = 256;
inline constexpr size_t kMaxTextNodeBytes = 0xFFFFF;
// Bytes that declared entities may add to a whole document when expanded;
// references past it stay as written, so no entity can multiply the input.
inline constexpr size_t kEntityExpansionBudget = size_t(4) << 20;

// Reads document text into nodes. Never fails: unreadable markup ends the
// reading and keeps what was read.
Markup read_markup(std::string_view text);

// The first attribute named exactly `name`, or null.
const std::string* find_attribute(const Attributes& attributes, std::string_view name);

namespace xml {

// Replaces the predefined entities, character references and the table's
// entities (inserted as stored). A reference whose replacement is longer than
// what is left of `budget` stays as written; the budget shrinks by what the
// table's entities add. Unknown or malformed references stay as written.
std::string decode_references(std::string_view text, const EntityTable& table, size_t& budget);

// Whether character data at this point is kept: the innermost open element is
// a, text, tspan or textPath and a text element is open.
bool keeps_text(const std::vector<XmlNode>& nodes, const std::vector<NodeId>& open);

// Adds text under `parent`, merging with a last "#text" child (dropped past
// 0xFFFFF bytes). False when a new node would pass the node limit.
bool append_text(std::vector<XmlNode>& nodes, NodeId parent, std::string_view text);

}  // namespace xml
}  // namespace svg
