// The elements the HTML element collections list: a form's and a
// fieldset's controls, a table's rows and bodies, a row section's rows, a
// row's cells and the options of a select or a datalist. Each answers in tree order from the tree as it is; the
// live lists (natives_lists.cpp) keep the answers until the tree or an
// attribute they depend on changes. Template contents are not entered.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "dom/dom.h"

namespace js {

// Whether `e` is an input, select, textarea, button, fieldset, output or
// object element: the kinds a form lists (an input unless it is an image
// button).
bool listed_name(const dom::ElementData& e);

// Whether an input whose "type" attribute is `type` (nullopt: none) is an
// image button, which no form lists.
bool image_type(std::optional<std::string_view> type);

// The listed controls whose form owner is `form`: input (not of type
// image), select, textarea, button, fieldset, output and object elements.
// The owner of one with a "form" attribute is the form of its tree with that
// id, first in tree order, while it is connected; of one without it, its
// nearest form ancestor. A connected form with an id is looked for in its
// whole tree, one without below itself.
std::vector<dom::NodeId> form_controls(const dom::Document& doc, dom::NodeId form);

// The input, select, textarea, button, fieldset, output and object
// elements below `root` (a fieldset's elements).
std::vector<dom::NodeId> listed_below(const dom::Document& doc, dom::NodeId root);

// The tr children of `table` and the tr children of its thead, tbody and
// tfoot children, in child order.
std::vector<dom::NodeId> table_rows(const dom::Document& doc, dom::NodeId table);

// The element children of `parent` named `name`, or, when `other` is not
// empty, named either.
std::vector<dom::NodeId> children_named(const dom::Document& doc, dom::NodeId parent, std::string_view name,
                                        std::string_view other = {});

// The elements below `root` named `name`.
std::vector<dom::NodeId> descendants_named(const dom::Document& doc, dom::NodeId root, std::string_view name);

// The a and area elements below `root` with an "href" attribute (the
// document's links), and the a elements with a "name" attribute (its
// anchors).
std::vector<dom::NodeId> links_below(const dom::Document& doc, dom::NodeId root);
std::vector<dom::NodeId> anchors_below(const dom::Document& doc, dom::NodeId root);

// The elements of `ids` by the values of their "id" and "name" attributes
// (empty ones left out), each list in the order of `ids`: an element whose
// id and name are the same stands in that list once.
std::unordered_map<std::string, std::vector<dom::NodeId>> by_id_and_name(const dom::Document& doc,
                                                                         const std::vector<dom::NodeId>& ids);

}  // namespace js
