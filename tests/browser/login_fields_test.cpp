// Login forms: the field rules, finding the fields to fill and capturing a submitted login.
#include "browser/login_fields.h"

#include <gtest/gtest.h>

#include "html/html.h"

namespace {

using passwords::NodeId;
using passwords::PreferredForm;

// Dereferences the lookup unchecked, so the id has to exist in the document. An id that may be
// missing, such as one inside a template, is looked up through the optional itself.
NodeId by_id(const dom::Document& doc, const char* id) { return *doc.get_element_by_id(id); }

// Every element counts as rendered unless the test says otherwise.
passwords::RenderedSet all_rendered(const dom::Document& doc) {
  passwords::RenderedSet out;
  // Node ids are indexes into doc.nodes, so counting up to its size puts every node in the set,
  // including those that are not elements.
  for (NodeId n = 0; n < doc.nodes.size(); ++n) out.insert(n);
  return out;
}

TEST(LoginFieldRules, UsableFields) {
  auto doc = html::parse_document(
      "<input id=ok type=password><input id=off type=password disabled><input id=ro type=password readonly=''>"
      "<input id=cap type=password Disabled><template><input id=inner type=password></template>"
      "<input id=hidden type=password>");
  auto rendered = all_rendered(doc);
  // Nothing in the markup hides this field. Its absence from the rendered set is all that makes it
  // unusable, so the check fails if is_usable_field stops asking the set.
  rendered.erase(by_id(doc, "hidden"));
  EXPECT_TRUE(passwords::is_usable_field(rendered, doc, by_id(doc, "ok")));
  EXPECT_FALSE(passwords::is_usable_field(rendered, doc, by_id(doc, "off")));
  EXPECT_FALSE(passwords::is_usable_field(rendered, doc, by_id(doc, "ro")));
  EXPECT_FALSE(passwords::is_usable_field(rendered, doc, by_id(doc, "hidden")));
  // The parser lower-cases attribute names, so a capital D still disables.
  EXPECT_FALSE(passwords::is_usable_field(rendered, doc, by_id(doc, "cap")));
  // The lookup may not reach into template content. If it does find the field, the field still
  // must not count as usable, even though all_rendered put it in the set.
  if (auto inner = doc.get_element_by_id("inner")) EXPECT_FALSE(passwords::is_usable_field(rendered, doc, *inner));
}

TEST(LoginFieldRules, FormTargets) {
  auto page = *net::Url::parse("https://site.example/login/page");
  struct Case {
    const char* target;
    bool same;
  };
  const Case cases[] = {
      {"", true},
      {"   ", true},
      {"JavaScript:void(0)", true},
      {"/session", true},
      {"next", true},
      {"https://site.example/x", true},
      {"https://other.example/x", false},
      {"https://site.example:8443/x", false},
      {"http://site.example/x", false},
      {"data:text/html,x", false},
      {"http://[", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(passwords::form_posts_to_origin(page, "https://site.example", c.target), c.same) << c.target;
  }
}

TEST(LoginFieldRules, CandidateOrder) {
  auto doc = html::parse_document(
      "<input id=o1 type=password><input id=o2 type=password autocomplete='x NEW-PASSWORD'>"
      "<form id=f><input id=f1 type=password autocomplete=new-password><input id=f2 type=password></form>"
      "<form id=g><input id=g1 type=password></form>");
  std::vector<NodeId> fields;
  for (const char* id : {"o1", "o2", "f1", "f2", "g1"}) fields.push_back(by_id(doc, id));
  auto order = [&](PreferredForm p) {
    std::vector<NodeId> v = fields;
    // The sort is stable, so fields that field_order ranks equal stay in document order. The
    // expected strings below rely on that.
    std::stable_sort(v.begin(), v.end(), [&](NodeId a, NodeId b) { return passwords::field_order(p, doc, a, b); });
    std::string out;
    for (NodeId n : v) out += std::string(*doc.element(n)->get_attribute("id")) + " ";
    return out;
  };
  // The preferred form outweighs the new-password mark: f1 carries the mark and still comes before
  // the unmarked o1 and g1. Among the rest, the marked o2 goes last.
  EXPECT_EQ(order({PreferredForm::Kind::Form, by_id(doc, "f")}), "f2 f1 o1 g1 o2 ");
  // The same two steps with the fields outside forms preferred: o1 and then the marked o2 come
  // first, followed by f2, g1 and the marked f1.
  EXPECT_EQ(order({PreferredForm::Kind::Outside, 0}), "o1 o2 f2 g1 f1 ");
  // With no preference only the mark counts: the unmarked o1, f2 and g1 keep document order, then
  // come o2 and f1.
  EXPECT_EQ(order({}), "o1 f2 g1 o2 f1 ");
}

TEST(LoginForms, FindsTheFieldsToFill) {
  auto url = *net::Url::parse("https://site.example/");
  struct Case {
    const char* html;
    const char* password;  // nullptr: none found
    const char* username;  // nullptr: none
  };
  const Case cases[] = {
      {"<form><input id=u><input id=p type=password></form>", "p", "u"},
      {"<form><input id=u><input id=n type=number><input id=p type=PASSWORD></form>", "p", "u"},
      {"<form><input id=n type=number><input id=p type=password></form>", "p", nullptr},
      {"<form><input id=p type=password><input id=u autocomplete='email username'></form>", "p", "u"},
      {"<form action='https://evil.example/'><input id=p type=password></form>", nullptr, nullptr},
      {"<form action='https://evil.example/'><input type=password></form><input id=u><input id=p type=password>",
       "p", "u"},
      {"<form><input id=p type=password><button formaction='//evil.example/x'>go</button></form>", nullptr, nullptr},
      {"<form action='javascript:void(0)'><input id=p type=password></form>", "p", nullptr},
      {"<form><input id=u disabled><input id=p type=password></form>", "p", nullptr},
      {"<form><input id=p1 type=password autocomplete=new-password><input id=p2 type=password></form>", "p2", nullptr},
      {"<template><form><input type=password></form></template>", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    auto doc = html::parse_document(c.html);
    // Everything counts as rendered and nothing is focused, so each result comes from the markup
    // alone: input types, autocomplete, disabled, and the form's and button's targets.
    auto found = passwords::find_login_fields(doc, url, all_rendered(doc), std::nullopt);
    if (!c.password) {
      EXPECT_FALSE(found) << c.html;
      continue;
    }
    ASSERT_TRUE(found) << c.html;
    EXPECT_EQ(found->password, by_id(doc, c.password)) << c.html;
    // Compares optionals, so a row without a user name also fails when some field is wrongly
    // offered as one.
    EXPECT_EQ(found->username, c.username ? std::optional(by_id(doc, c.username)) : std::nullopt) << c.html;
  }
  // The focused element's form comes first; pages that are not http(s) have none.
  auto doc = html::parse_document("<form><input id=a type=password></form><form><input id=b><input id=c type=password></form>");
  // Focus is on the text field b, not on a password field. Its form is enough to choose c,
  // although a comes earlier in the document.
  EXPECT_EQ(passwords::find_login_fields(doc, url, all_rendered(doc), by_id(doc, "b"))->password, by_id(doc, "c"));
  EXPECT_FALSE(passwords::find_login_fields(doc, *net::Url::parse("file:///x.html"), all_rendered(doc), std::nullopt));
}

TEST(LoginForms, CapturesTheSubmittedLogin) {
  auto doc = html::parse_document(
      "<form id=f><input id=email type=email><input id=old type=password value=old-secret>"
      "<input id=new type=password><input id=off type=password disabled value=x><button id=go>Go</button></form>"
      "<form id=g><input id=gp type=password></form>");
  // Live values are keyed by node and stand for what was typed. "old" has only its value attribute
  // while "new" has a live value, and the typed one is expected as the password. The user name is
  // trimmed; the password keeps its spaces.
  passwords::LiveValues live{{by_id(doc, "email"), "  ann@example.com "}, {by_id(doc, "new"), " new secret "}};
  auto login = passwords::capture_login(doc, live, by_id(doc, "go"));
  ASSERT_TRUE(login);
  EXPECT_EQ(login->username, "ann@example.com");
  EXPECT_EQ(login->password, " new secret ");  // exactly as typed
  // The starting node can be the form itself as well as a button in it. Form g holds one password
  // field with no value, so there is no login to capture.
  EXPECT_FALSE(passwords::capture_login(doc, live, by_id(doc, "g")));  // nothing typed
  // A field marked as the user name wins even after the password.
  auto marked = html::parse_document(
      "<form><input value=first><input type=password value=pw><input autocomplete=username value=' ann '></form>");
  // No live values are passed, so the value attributes supply the login. The text field "first"
  // precedes the password, yet the field marked username is chosen, and " ann " is trimmed.
  EXPECT_EQ(passwords::capture_login(marked, {}, *marked.first_element_named("form"))->username, "ann");
}

}  // namespace
