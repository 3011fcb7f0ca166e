// Login forms in a page: which password and user-name fields a saved login can fill, and what a submitted form carries.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dom/dom.h"
#include "net/url.h"

namespace layout {
struct LayoutBox;
}
namespace page {
class Page;
}

namespace passwords {

using dom::NodeId;
using LiveValues = std::unordered_map<NodeId, std::string>;  // what the user typed, by input
using RenderedSet = std::unordered_set<NodeId>;

struct LoginFields {
  NodeId password = 0;
  std::optional<NodeId> username;
};

// A submitted login; the password is zeroed when released.
struct CapturedLogin {
  std::string username;  // trimmed, possibly empty
  std::string password;  // exactly as typed
  CapturedLogin() = default;
  CapturedLogin(const CapturedLogin&) = default;
  CapturedLogin(CapturedLogin&&) noexcept = default;
  CapturedLogin& operator=(CapturedLogin&&) noexcept;
  ~CapturedLogin();
};

// The preferred form of the candidate order: none, outside every form, or one form.
struct PreferredForm {
  enum class Kind : uint8_t { None, Outside, Form } kind = Kind::None;
  NodeId form = 0;
};

// The "type" attribute trimmed and lower-cased; "text" without one.
std::string input_type(const dom::Document& doc, NodeId node);
// What the user typed, else the "value" attribute, else empty.
std::string input_value(const dom::Document& doc, const LiveValues& live, NodeId node);
bool is_password_input(const dom::Document& doc, NodeId node);
// Inputs of type text, email, tel or an empty type.
bool is_text_input(const dom::Document& doc, NodeId node);
// Whether the "autocomplete" attribute holds `word` as a white-space separated token, ASCII case ignored.
bool autocomplete_has_token(const dom::Document& doc, NodeId node, std::string_view word);
std::optional<NodeId> nearest_form(const dom::Document& doc, NodeId node);

// Rendered, an element, neither disabled nor read-only, and outside every template.
bool is_usable_field(const RenderedSet& rendered, const dom::Document& doc, NodeId node);
// Whether a form's action (or a button's formaction) submits to `origin`:
// blank and javascript: targets do; others must resolve to an http(s) URL of that origin.
bool form_posts_to_origin(const net::Url& document_url, std::string_view origin, std::string_view target);
// The candidate order: fields of the preferred form first, then "new-password" fields last within each group.
bool field_order(const PreferredForm& preferred, const dom::Document& doc, NodeId a, NodeId b);

// The inputs of the node's form in tree order, or, outside any form, every input that is in no form.
std::vector<NodeId> form_inputs(const dom::Document& doc, NodeId node);

// The nodes with a visible box: at least 1 x 1 CSS px, not visibility-hidden,
// not transparent (their own or an ancestor's opacity), and not wholly above
// or left of the page.
RenderedSet visible_nodes(const layout::LayoutBox& root);

// The password field to fill and its user-name field.
std::optional<LoginFields> find_login_fields(const dom::Document& doc, const net::Url& url,
                                             const RenderedSet& rendered, std::optional<NodeId> focus);
// The same for a live page of an http or https URL, from its layout.
std::optional<LoginFields> find_login_fields(page::Page& page);

// The login a form submission carries: the last non-empty password and its user name.
std::optional<CapturedLogin> capture_login(const dom::Document& doc, const LiveValues& live, NodeId node);

}  // namespace passwords
