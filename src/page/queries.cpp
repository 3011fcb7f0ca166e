/*
 * Answers read-only questions about a document by walking its tree in order and matching
 * attributes through one shared lookup. Strings come back as copies, except that lookup's view,
 * which points into the attribute list it was given.
 */
#include "page/queries.h"

namespace page {

std::optional<std::string_view> attr_value(const std::vector<dom::Attribute>& attrs, std::string_view name) {
  for (const dom::Attribute& a : attrs) {
    if (a.name == name) return std::string_view(a.value);
  }
  return std::nullopt;
}

std::optional<std::string> target_attribute(const dom::Document& doc, dom::NodeId node) {
  const dom::ElementData* e = doc.element(node);
  if (!e) return std::nullopt;
  auto value = attr_value(e->attrs, "target");
  // An absent attribute gives none; an empty one gives an empty string.
  if (!value) return std::nullopt;
  return std::string(*value);
}

bool has_download_attribute(dom::NodeId node, const dom::Document& doc) {
  const dom::ElementData* e = doc.element(node);
  return e && attr_value(e->attrs, "download");
}

std::vector<dom::NodeId> radio_group_members_in(const dom::Document& doc, std::string_view group) {
  std::vector<dom::NodeId> out;
  for (auto id = doc.next_in_tree_order(0, 0); id; id = doc.next_in_tree_order(*id, 0)) {
    const dom::ElementData* e = doc.element(*id);
    // A radio without a name compares as nullopt, so it matches no group, not even an empty one.
    if (e && e->name == "input" && attr_value(e->attrs, "type") == "radio" &&
        attr_value(e->attrs, "name") == group) {
      out.push_back(*id);
    }
  }
  return out;
}

std::string collapse_white_space(std::string_view text) {
  std::string out;
  constexpr std::string_view kSpace = " \t\n\f\r";
  while (!text.empty()) {
    size_t start = text.find_first_not_of(kSpace);
    if (start == std::string_view::npos) break;
    size_t end = text.find_first_of(kSpace, start);
    // The space goes in before each word but the first, so "  a \n b " gives "a b" and blank text
    // gives an empty string.
    if (!out.empty()) out += ' ';
    out += text.substr(start, end - start);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
  }
  return out;
}

std::vector<std::string> option_labels_in(const dom::Document& doc, dom::NodeId list) {
  std::vector<std::string> out;
  // The walk covers descendants at any depth, not just direct children.
  for (auto id = doc.next_in_tree_order(list, list); id; id = doc.next_in_tree_order(*id, list)) {
    if (!doc.node(*id).data.is_element_named("option")) continue;
    out.push_back(collapse_white_space(doc.text_content(*id)));
  }
  return out;
}

}  // namespace page
