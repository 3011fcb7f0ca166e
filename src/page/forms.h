// Form submission, fragment targets and URL resolvers over a page's document.
#pragma once
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "css/parser.h"
#include "dom/dom.h"
#include "net/url.h"

namespace page {

class Page;

struct FormSubmission {
  net::Url url;
  bool is_post = false;
  std::optional<std::string> body;  // POST only
};

// The values a user has entered, by element (checkboxes and radios hold "on"
// when checked).
using FormState = std::unordered_map<dom::NodeId, std::string>;

// What activating `node` submits: the enclosing form's fields, encoded as
// application/x-www-form-urlencoded; none without a form or a resolvable action.
std::optional<FormSubmission> form_submission(const dom::Document& doc, const net::Url& url,
                                              const net::Url& base_url, const FormState& state,
                                              dom::NodeId node);

// The element a URL fragment names: the first element with that id, else the
// first "a" element with that name.
std::optional<dom::NodeId> fragment_target(const dom::Document& doc, std::string_view fragment);

// The current value of a control: what the user typed into it, else a
// textarea's text or any other element's "value" attribute.
std::string control_value(const Page& page, dom::NodeId element);

struct LinkTarget {
  net::Url url;
  std::string target;  // the link's, else the first base element's, else empty
};

// Where a link element leads. None without an href, when the href does not
// resolve against the page's base URL, and for javascript: URLs in any letter
// case: links never run script.
std::optional<LinkTarget> link_target(const Page& page, dom::NodeId element);

std::string value_or_empty(const std::vector<dom::Attribute>& attrs);

// Joins a reference against `base`: the serialised URL, or "" when it does not join.
std::string url_resolver_closure(const net::Url& base, std::string_view reference);
std::optional<std::string> url_resolver_closure2(const net::Url& base, std::string_view reference);

}  // namespace page
