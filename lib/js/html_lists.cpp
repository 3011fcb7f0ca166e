/*
 * Collects node ids by walking the document afresh at each call and keeps nothing between calls.
 * The lists that reach any depth share one tree-order walk, which hands elements to a small
 * filter; the row and child lists follow sibling links and stay at one or two levels. A form's
 * controls need the most care, since ownership comes from a "form" attribute or from the nearest
 * ancestor, and the form's own id decides how much of the tree is walked.
 */
#include "js/html_lists.h"

#include <algorithm>
#include <array>

#include "net/ascii.h"

namespace js {

using dom::NodeId;

namespace {

// Calls `visit(id, element)` for the elements below `root` in tree order,
// template contents not entered; a false answer ends the walk.
template <typename Visit>
void walk_below(const dom::Document& doc, NodeId root, Visit visit) {
  for (auto n = doc.node(root).first_child; n; n = doc.next_outside_templates(*n, root)) {
    const dom::ElementData* e = doc.element(*n);
    if (e && !visit(*n, *e)) return;
  }
}

constexpr std::array<std::string_view, 7> kListed = {"input",    "select", "textarea", "button",
                                                     "fieldset", "output", "object"};

// Narrower than listed_name: an input of type "IMAGE" in any letter case is dropped, so a form
// leaves it out while listed_below, which asks listed_name alone, keeps it.
bool is_listed(const dom::ElementData& e) {
  if (!listed_name(e)) return false;
  return e.name != "input" || !image_type(e.get_attribute("type"));
}

// Whether `form` is the nearest form ancestor of `id`, below any template
// (whose children are contents no outer form owns).
bool nearest_form_is(const dom::Document& doc, NodeId id, NodeId form) {
  // The form test comes before the template test, so a control in a form that itself stands in a
  // template still belongs to that form, while a template between the two ends the climb.
  for (auto p = doc.node(id).parent; p; p = doc.node(*p).parent) {
    const dom::NodeData& d = doc.node(*p).data;
    if (d.is_element_named("form")) return *p == form;
    if (d.is_element_named("template")) return false;
  }
  return false;
}

// Whether `form` is the first element of its tree's top `top` with the id.
bool first_with_id(const dom::Document& doc, NodeId top, NodeId form, const std::string& id) {
  bool first = false;
  walk_below(doc, top, [&](NodeId n, const dom::ElementData& e) {
    // The first element with the id decides, whatever its kind: if a div carries it before the
    // form does, the walk stops there and the answer is false.
    if (e.id != id) return true;
    first = n == form;
    return false;
  });
  return first;
}

}  // namespace

bool listed_name(const dom::ElementData& e) { return std::ranges::find(kListed, e.name) != kListed.end(); }

bool image_type(std::optional<std::string_view> type) { return type && net::lower_ascii(*type) == "image"; }

std::vector<NodeId> form_controls(const dom::Document& doc, NodeId form) {
  std::vector<NodeId> out;
  const dom::ElementData* f = doc.element(form);
  if (!f) return out;
  auto own = f->get_attribute("id");
  // Only a connected form with a non-empty id can own controls outside its subtree, so only then
  // is the whole tree walked. Otherwise `named` stays false and controls with a "form" attribute
  // are skipped.
  const bool scoped = own && !own->empty() && doc.is_connected(form);
  const NodeId scope = scoped ? doc.parent_top(form) : form;
  const std::string id = scoped ? std::string(*own) : std::string();
  // Only a form that is first with its id is named by "form" attributes.
  const bool named = scoped && first_with_id(doc, scope, form, id);
  walk_below(doc, scope, [&](NodeId n, const dom::ElementData& e) {
    if (!is_listed(e)) return true;
    // The attribute overrides ancestry, even when it is empty: an input with form="b" inside the
    // form "a" is left out for "a" and can only be listed for "b".
    if (auto by = e.get_attribute("form")) {
      if (named && *by == id) out.push_back(n);
    } else if (nearest_form_is(doc, n, form)) {
      out.push_back(n);
    }
    return true;
  });
  return out;
}

std::vector<NodeId> listed_below(const dom::Document& doc, NodeId root) {
  std::vector<NodeId> out;
  walk_below(doc, root, [&](NodeId n, const dom::ElementData& e) {
    if (listed_name(e)) out.push_back(n);
    return true;
  });
  return out;
}

std::vector<NodeId> table_rows(const dom::Document& doc, NodeId table) {
  std::vector<NodeId> out;
  // Looks at children and at the children of sections, so the rows of a nested table stay out.
  // Sections keep their place: a tfoot before a tbody gives its rows first.
  for (auto k = doc.node(table).first_child; k; k = doc.node(*k).next_sibling) {
    const dom::ElementData* e = doc.element(*k);
    if (!e) continue;
    if (e->name == "tr") {
      out.push_back(*k);
    } else if (e->name == "thead" || e->name == "tbody" || e->name == "tfoot") {
      for (auto r = doc.node(*k).first_child; r; r = doc.node(*r).next_sibling)
        if (doc.node(*r).data.is_element_named("tr")) out.push_back(*r);
    }
  }
  return out;
}

std::vector<NodeId> children_named(const dom::Document& doc, NodeId parent, std::string_view name,
                                   std::string_view other) {
  std::vector<NodeId> out;
  for (auto k = doc.node(parent).first_child; k; k = doc.node(*k).next_sibling) {
    const dom::ElementData* e = doc.element(*k);
    if (e && (e->name == name || (!other.empty() && e->name == other))) out.push_back(*k);
  }
  return out;
}

std::vector<NodeId> descendants_named(const dom::Document& doc, NodeId root, std::string_view name) {
  std::vector<NodeId> out;
  walk_below(doc, root, [&](NodeId n, const dom::ElementData& e) {
    if (e.name == name) out.push_back(n);
    return true;
  });
  return out;
}

std::vector<NodeId> links_below(const dom::Document& doc, NodeId root) {
  std::vector<NodeId> out;
  walk_below(doc, root, [&](NodeId n, const dom::ElementData& e) {
    // Tests for presence, so an empty "href" still makes a link.
    if ((e.name == "a" || e.name == "area") && e.get_attribute("href")) out.push_back(n);
    return true;
  });
  return out;
}

std::vector<NodeId> anchors_below(const dom::Document& doc, NodeId root) {
  std::vector<NodeId> out;
  walk_below(doc, root, [&](NodeId n, const dom::ElementData& e) {
    if (e.name == "a" && e.get_attribute("name")) out.push_back(n);
    return true;
  });
  return out;
}

std::unordered_map<std::string, std::vector<NodeId>> by_id_and_name(const dom::Document& doc,
                                                                    const std::vector<NodeId>& ids) {
  std::unordered_map<std::string, std::vector<NodeId>> out;
  for (NodeId n : ids) {
    const dom::ElementData* e = doc.element(n);
    if (!e) continue;
    auto id = e->get_attribute("id");
    auto name = e->get_attribute("name");
    if (id && !id->empty()) out[std::string(*id)].push_back(n);
    // Comparing the optionals also covers an element without an id: its name differs from nullopt
    // and is filed.
    if (name && !name->empty() && name != id) out[std::string(*name)].push_back(n);
  }
  return out;
}

}  // namespace js
