// Styles small HTML fixtures with the whole cascade for the style tests.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "css/cascade.h"
#include "css/ua.h"
#include "dom/dom.h"
#include "html/html.h"

namespace cascade_test {

struct Styled {
  dom::Document doc;
  css::StyleSet set;
  css::DocumentStyles out;

  // The reference lasts while something still holds that style; take it again after a restyle,
  // which may replace the entry in out.styles.
  const css::ComputedStyle& of(std::string_view id) const { return *styles_of(id); }
  // Returns the shared pointer itself, so tests can check whether two elements share one style
  // object. A missing element or style throws with the id in the message.
  css::SharedStyle styles_of(std::string_view id) const {
    auto node = doc.get_element_by_id(id);
    if (!node) throw std::runtime_error("no element #" + std::string(id));
    auto s = out.styles[*node];
    if (!s) throw std::runtime_error("no style for #" + std::string(id));
    return s;
  }
  // Unlike styles_of this does not check, so the id must be in the document.
  dom::NodeId node(std::string_view id) const { return *doc.get_element_by_id(id); }
};

inline css::MediaEnv default_env() { return css::MediaEnv{800, 600, 1, 0, false}; }

inline std::unique_ptr<Styled> style(std::string_view markup, std::string_view sheet = {},
                                     css::MediaEnv env = default_env()) {
  auto s = std::make_unique<Styled>();
  s->doc = html::parse_document(markup);
  // Leaves URLs as written, so tests can compare them without a base address.
  css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
  s->set.ua_sheet = css::ua_stylesheet();
  if (!sheet.empty()) {
    s->set.author_sheets.push_back(std::make_shared<const css::Stylesheet>(css::parse_stylesheet(sheet, keep)));
  }
  css::style_document(s->out, s->set, s->doc, env, keep);
  return s;
}

inline css::Color rgb(uint8_t r, uint8_t g, uint8_t b) { return css::Color{r, g, b, 255}; }

}  // namespace cascade_test
