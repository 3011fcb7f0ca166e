// The shared built-in sheets, made once per process from their built form.
#include "css/builtin/built_sheets.h"
#include "css/ua.h"

#include <utility>
#include <vector>

namespace css {

std::shared_ptr<const Stylesheet> ua_stylesheet() {
  static const std::shared_ptr<const Stylesheet> sheet =
      std::make_shared<const Stylesheet>(builtin::built_default_sheet());
  return sheet;
}

std::shared_ptr<const Stylesheet> quirks_stylesheet() {
  static const std::shared_ptr<const Stylesheet> sheet =
      std::make_shared<const Stylesheet>(builtin::built_quirks_sheet());
  return sheet;
}

std::shared_ptr<const Stylesheet> quirky_margin_stylesheet() {
  static const std::shared_ptr<const Stylesheet> sheet =
      std::make_shared<const Stylesheet>(builtin::built_quirky_margin_sheet());
  return sheet;
}

bool is_quirky_margin(const Declaration& declaration) {
  // The sheet's declaration lists, each as the span of its entries: the
  // cascade hands out pointers into these very lists.
  static const std::vector<std::pair<const DeclaredValue*, const DeclaredValue*>> lists = [] {
    std::vector<std::pair<const DeclaredValue*, const DeclaredValue*>> out;
    for (const CssRule& rule : quirky_margin_stylesheet()->rules) {
      if (const auto* style = std::get_if<StyleRule>(&rule.v)) {
        const DeclarationList& list = *style->declarations;
        out.emplace_back(list.data(), list.data() + list.size());
      }
    }
    return out;
  }();
  const auto* at = reinterpret_cast<const char*>(&declaration);
  for (const auto& [first, end] : lists) {
    if (at >= reinterpret_cast<const char*>(first) && at < reinterpret_cast<const char*>(end)) return true;
  }
  return false;
}

}  // namespace css
