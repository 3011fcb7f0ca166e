// Fragment parsing: the first byte picks the context element and its
// namespace.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/utf.h"
#include "html/html.h"
#include "tree_check.h"

// Repairs the bytes after the first to UTF-8, parses them as a fragment in the chosen context and
// hands the document to check_tree, which aborts on a broken link.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr std::string_view kContexts[] = {
      "body", "div", "table", "tbody", "tr", "td", "colgroup", "select", "textarea", "title",
      "style", "script", "plaintext", "html", "head", "svg", "math", "template", "frameset", "TD",
      "g", "foreignObject", "desc", "mi", "mtext", "annotation-xml"};
  static constexpr html::Namespace kSpaces[] = {html::Namespace::Html, html::Namespace::Svg, html::Namespace::MathMl};
  if (size == 0) return 0;
  std::string_view context = kContexts[data[0] % std::size(kContexts)];
  // The quotient picks the namespace, so one byte reaches each pairing: with 26 names, 47 gives 47
  // % 26 = 21, foreignObject, and 47 / 26 = 1, Svg.
  html::Namespace ns = kSpaces[(data[0] / std::size(kContexts)) % std::size(kSpaces)];
  std::string markup = base::sanitize_utf8(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  dom::Document doc = html::parse_fragment(context, markup, ns);
  check_tree(doc);
  return 0;
}
