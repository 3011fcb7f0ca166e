// Fuzzes selector parsing and matches what parses against a small document.
#include <cstddef>
#include <cstdint>
#include <string>

#include "css/selector.h"
#include "dom/dom.h"

namespace {

// Builds one fixed document on the first run and reuses it for later inputs. Each input is parsed
// as a selector list, and each selector in a list that parses is tried on each node. That list
// then serves as the parent for a fixed nested selector list.
dom::Document make_document() {
  dom::Document d;
  auto add = [&](dom::NodeId parent, const char* name, std::vector<dom::Attribute> attrs) {
    dom::NodeId id = d.create_element(name, std::move(attrs));
    d.append_child(parent, id);
    return id;
  };
  dom::NodeId html = add(0, "html", {{"lang", "en"}});
  dom::NodeId body = add(html, "body", {{"class", "a b"}});
  dom::NodeId div = add(body, "div", {{"id", "x"}, {"class", "a"}, {"dir", "rtl"}});
  add(div, "p", {{"title", "hello world"}});
  d.append_text(div, "t");
  add(div, "input", {{"type", "checkbox"}, {"checked", ""}});
  dom::NodeId ul = add(body, "ul", {});
  for (int i = 0; i < 4; ++i) add(ul, "li", {{"class", i % 2 ? "odd" : "even"}});
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Order matters here: ctx is built from doc, so doc has to be initialised first.
  static const dom::Document doc = make_document();
  static const css::MatchContext ctx = css::MatchContext::build(doc);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto list = css::parse_selector_text(text);
  if (!list) return 0;
  // Ids index doc.nodes from 0, so matching also runs on the root and on the text node.
  for (dom::NodeId n = 0; n < doc.nodes.size(); ++n) {
    for (const auto& s : *list) s->matches(n, ctx);
  }
  css::ComponentValues nested = css::parse_component_values("& > a, b");
  css::parse_selector_list(nested, &*list);
  return 0;
}
