/*
 * Picks the fields of a page that a saved login can fill, and reads the login a submitted form
 * holds. Filling starts from the layout: the boxes yield a set of visible nodes, the usable
 * password inputs among them are sorted by the focused form, and the first whose form keeps to the
 * page's origin is taken, with a user-name field sought in the same group. Capturing uses the
 * document and the typed values instead, without a visibility test. Both rely on form_inputs to
 * decide which inputs belong together.
 */
#include "browser/login_fields.h"

#include <algorithm>

#include "base/utf.h"
#include "layout/layout.h"
#include "net/client.h"
#include "net/headers.h"
#include "page/page.h"
#include "platform/secrets.h"

namespace passwords {
namespace {

std::optional<std::string_view> attribute(const dom::Document& doc, NodeId node, std::string_view name) {
  const dom::ElementData* e = doc.element(node);
  return e ? e->get_attribute(name) : std::nullopt;
}

bool is_input(const dom::Document& doc, NodeId node) { return doc.node(node).data.is_element_named("input"); }

bool in_template(const dom::Document& doc, NodeId node) {
  for (auto p = doc.node(node).parent; p; p = doc.node(*p).parent) {
    if (doc.node(*p).data.is_element_named("template")) return true;
  }
  return false;
}

bool fillable(const RenderedSet& rendered, const dom::Document& doc, NodeId node) {
  return is_usable_field(rendered, doc, node);
}

// Every "action" of the form and "formaction" inside it stays on the origin.
bool form_stays_on_origin(const dom::Document& doc, NodeId form, const net::Url& url, std::string_view origin) {
  // A form without an action passes, as it submits to the page's own URL.
  if (auto action = attribute(doc, form, "action"); action && !form_posts_to_origin(url, origin, *action)) {
    return false;
  }
  for (auto n = doc.next_in_tree_order(form, form); n; n = doc.next_in_tree_order(*n, form)) {
    if (auto target = attribute(doc, *n, "formaction"); target && !form_posts_to_origin(url, origin, *target)) {
      return false;
    }
  }
  return true;
}

void mark_visible(const layout::LayoutBox& box, float opacity, RenderedSet& out) {
  // Opacity multiplies down the tree: 0.5 inside 0.5 gives 0.25 and still shows, while a 0
  // anywhere above hides everything below it.
  float own = opacity * (box.style ? box.style->opacity : 1.0f);
  if (own <= 0) return;  // nothing inside a transparent box shows
  // A box failing this test is left out, but its children are still visited, since a child can be
  // visible inside a hidden parent.
  if (box.node && box.style && box.style->visibility == 0 && box.rect.w >= 1 && box.rect.h >= 1 &&
      box.rect.x + box.rect.w > 0 && box.rect.y + box.rect.h > 0) {
    out.insert(*box.node);
  }
  for (const layout::LayoutBox& child : box.children) mark_visible(child, own, out);
  if (!box.inline_layout) return;
  // Boxes placed within lines of text hang from the inline layout, so fields among them would be
  // missed by walking the children alone.
  for (const layout::InlineItem& item : box.inline_layout->items) {
    if (auto* atomic = std::get_if<layout::AtomicItem>(&item); atomic && atomic->box) {
      mark_visible(*atomic->box, own, out);
    }
  }
}

}  // namespace

CapturedLogin& CapturedLogin::operator=(CapturedLogin&& other) noexcept {
  // The old password is wiped before the move can release its buffer. Without the self-check,
  // assigning an object to itself would erase its own password.
  if (this != &other) {
    platform::wipe(password);
    username = std::move(other.username);
    password = std::move(other.password);
  }
  return *this;
}

CapturedLogin::~CapturedLogin() { platform::wipe(password); }

std::string input_type(const dom::Document& doc, NodeId node) {
  auto type = attribute(doc, node, "type");
  // An empty attribute gives an empty string rather than "text"; is_text_input accepts both.
  return type ? net::ascii_lowered(net::trim_white_space(*type)) : "text";
}

std::string input_value(const dom::Document& doc, const LiveValues& live, NodeId node) {
  // A live entry wins even when empty, so a field the user cleared doesn't fall back to its
  // attribute.
  if (auto it = live.find(node); it != live.end()) return it->second;
  return std::string(attribute(doc, node, "value").value_or(""));
}

bool is_password_input(const dom::Document& doc, NodeId node) {
  return is_input(doc, node) && input_type(doc, node) == "password";
}

bool is_text_input(const dom::Document& doc, NodeId node) {
  if (!is_input(doc, node)) return false;
  std::string type = input_type(doc, node);
  return type == "text" || type == "email" || type == "tel" || type.empty();
}

bool autocomplete_has_token(const dom::Document& doc, NodeId node, std::string_view word) {
  auto value = attribute(doc, node, "autocomplete");
  if (!value) return false;
  std::string_view rest = *value;
  size_t pos = 0;
  // Each round takes one token from pos to end. In "section-a username" the tokens span 0 to 9 and
  // 10 to 18.
  while ((pos = base::skip_unicode_white_space(rest, pos)) < rest.size()) {
    size_t end = pos;
    while (end < rest.size()) {
      // Decoding advances a copy, so `end` stays in front of the white space that closes the
      // token.
      size_t next = end;
      if (base::is_unicode_white_space(base::next_utf8(rest, next))) break;
      end = next;
    }
    if (net::equals_ignoring_ascii_case(rest.substr(pos, end - pos), word)) return true;
    pos = end;
  }
  return false;
}

std::optional<NodeId> nearest_form(const dom::Document& doc, NodeId node) {
  // The search starts at the parent, so a form node doesn't find itself; form_inputs handles that
  // case separately.
  for (auto p = doc.node(node).parent; p; p = doc.node(*p).parent) {
    if (doc.node(*p).data.is_element_named("form")) return *p;
  }
  return std::nullopt;
}

bool is_usable_field(const RenderedSet& rendered, const dom::Document& doc, NodeId node) {
  if (!rendered.contains(node)) return false;
  const dom::ElementData* e = doc.element(node);
  if (!e || dom::has_attribute(e->attrs, "disabled") || dom::has_attribute(e->attrs, "readonly")) return false;
  return !in_template(doc, node);
}

bool form_posts_to_origin(const net::Url& document_url, std::string_view origin, std::string_view target) {
  std::string_view text = net::trim_white_space(target);
  if (text.empty()) return true;
  // The prefix is 11 characters long, and a shorter target simply compares unequal.
  if (net::ascii_lowered(text.substr(0, 11)) == "javascript:") return true;
  // Relative targets resolve against the page, so "/login" keeps its origin. A mailto: target
  // fails the scheme test below.
  auto resolved = document_url.join(text);
  if (!resolved) return false;
  if ((resolved->scheme != "http" && resolved->scheme != "https") || resolved->host.empty()) return false;
  return net::origin_text(*resolved) == origin;
}

bool field_order(const PreferredForm& preferred, const dom::Document& doc, NodeId a, NodeId b) {
  auto key = [&](NodeId n) {
    bool outside = false;
    if (preferred.kind == PreferredForm::Kind::Outside) {
      outside = nearest_form(doc, n).has_value();
    } else if (preferred.kind == PreferredForm::Kind::Form) {
      outside = nearest_form(doc, n) != preferred.form;
    }
    // Pairs compare left to right with false first: (false, true), a new-password field in the
    // preferred group, still precedes (true, false), a plain one elsewhere. With no preference
    // only the second part counts.
    return std::pair(outside, autocomplete_has_token(doc, n, "new-password"));
  };
  return key(a) < key(b);
}

std::vector<NodeId> form_inputs(const dom::Document& doc, NodeId node) {
  std::optional<NodeId> form = doc.node(node).data.is_element_named("form") ? node : nearest_form(doc, node);
  // Without a form the walk covers the whole document from node 0, and inputs that have a form are
  // skipped below.
  NodeId scope = form.value_or(0);
  std::vector<NodeId> out;
  for (auto n = doc.next_in_tree_order(scope, scope); n; n = doc.next_in_tree_order(*n, scope)) {
    if (!is_input(doc, *n) || in_template(doc, *n)) continue;
    if (!form && nearest_form(doc, *n)) continue;
    out.push_back(*n);
  }
  return out;
}

RenderedSet visible_nodes(const layout::LayoutBox& root) {
  RenderedSet out;
  mark_visible(root, 1.0f, out);
  return out;
}

std::optional<LoginFields> find_login_fields(const dom::Document& doc, const net::Url& url,
                                             const RenderedSet& rendered, std::optional<NodeId> focus) {
  if (url.scheme != "http" && url.scheme != "https") return std::nullopt;
  std::string origin = net::origin_text(url);
  std::vector<NodeId> candidates;
  for (auto n = doc.next_in_tree_order(0, 0); n; n = doc.next_in_tree_order(*n, 0)) {
    if (is_password_input(doc, *n) && fillable(rendered, doc, *n)) candidates.push_back(*n);
  }
  PreferredForm preferred;
  // A focus outside every form still sets a preference, for fields in no form. An id beyond the
  // node table is ignored.
  if (focus && *focus < doc.nodes.size()) {
    auto form = nearest_form(doc, *focus);
    preferred = form ? PreferredForm{PreferredForm::Kind::Form, *form} : PreferredForm{PreferredForm::Kind::Outside, 0};
  }
  // The sort must be stable so that equal candidates stay in tree order.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](NodeId a, NodeId b) { return field_order(preferred, doc, a, b); });
  for (NodeId password : candidates) {
    auto form = nearest_form(doc, password);
    if (form && !form_stays_on_origin(doc, *form, url, origin)) continue;
    LoginFields fields{password, std::nullopt};
    std::vector<NodeId> inputs = form_inputs(doc, password);
    // An explicit "username" token beats position, so this field may even stand after the
    // password.
    for (NodeId n : inputs) {
      if (autocomplete_has_token(doc, n, "username") && is_text_input(doc, n) && fillable(rendered, doc, n)) {
        fields.username = n;
        break;
      }
    }
    if (!fields.username) {
      auto at = std::find(inputs.begin(), inputs.end(), password);
      // Walking back from the password finds the nearest usable text field before it: of email,
      // text, password, the text field is taken.
      while (at != inputs.begin()) {
        --at;
        if (is_text_input(doc, *at) && fillable(rendered, doc, *at)) {
          fields.username = *at;
          break;
        }
      }
    }
    // The first password that passes is final, even without a user-name field.
    return fields;
  }
  return std::nullopt;
}

std::optional<LoginFields> find_login_fields(page::Page& page) {
  if (!page.render || !page.document) return std::nullopt;
  auto state = page.render->borrow();
  if (!state->box_tree) return std::nullopt;
  RenderedSet rendered = visible_nodes(*state->box_tree);
  return find_login_fields(*page.document->borrow(), page.url, rendered, page.focus);
}

std::optional<CapturedLogin> capture_login(const dom::Document& doc, const LiveValues& live, NodeId node) {
  std::vector<NodeId> inputs;
  for (NodeId n : form_inputs(doc, node)) {
    // Disabled inputs are left out, as a form doesn't submit them; read-only ones stay.
    if (!dom::has_attribute(doc.element(n)->attrs, "disabled")) inputs.push_back(n);
  }
  std::optional<size_t> first_filled, last_filled;
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (!is_password_input(doc, inputs[i]) || input_value(doc, live, inputs[i]).empty()) continue;
    // With a text field and three filled passwords at 1, 2 and 3, the password comes from 3, but
    // the user name is sought before 1.
    if (!first_filled) first_filled = i;
    last_filled = i;
  }
  if (!first_filled) return std::nullopt;
  CapturedLogin login;
  login.password = input_value(doc, live, inputs[*last_filled]);
  auto trimmed_value = [&](NodeId n) {
    std::string value = input_value(doc, live, n);
    return std::string(base::trim_unicode_white_space(value));
  };
  for (NodeId n : inputs) {
    // Unlike the fallback below, this accepts any input type but password, as long as its trimmed
    // value isn't empty.
    if (autocomplete_has_token(doc, n, "username") && !is_password_input(doc, n) && !trimmed_value(n).empty()) {
      login.username = trimmed_value(n);
      return login;
    }
  }
  for (size_t i = *first_filled; i-- > 0;) {
    if (is_text_input(doc, inputs[i]) && !trimmed_value(inputs[i]).empty()) {
      login.username = trimmed_value(inputs[i]);
      break;
    }
  }
  // The user name is still empty here if no filled text field came before the passwords.
  return login;
}

}  // namespace passwords
