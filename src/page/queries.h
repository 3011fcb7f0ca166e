// Questions the browser shell asks about a page's document.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dom/dom.h"

namespace page {

std::optional<std::string_view> attr_value(const std::vector<dom::Attribute>& attrs, std::string_view name);
std::optional<std::string> target_attribute(const dom::Document& doc, dom::NodeId node);
bool has_download_attribute(dom::NodeId node, const dom::Document& doc);
std::vector<dom::NodeId> radio_group_members_in(const dom::Document& doc, std::string_view group);
// The text's white-space-separated words joined by single spaces.
std::string collapse_white_space(std::string_view text);
std::vector<std::string> option_labels_in(const dom::Document& doc, dom::NodeId list);

}  // namespace page
