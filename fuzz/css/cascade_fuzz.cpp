// A style sheet and a small document through the whole cascade: the first
// line of the input is markup, the rest is the author sheet.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "css/cascade.h"
#include "css/ua.h"
#include "html/html.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t newline = input.find('\n');
  std::string_view markup = input.substr(0, newline);
  std::string_view sheet = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
  dom::Document doc = html::parse_document(markup);
  css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
  css::StyleSet set;
  set.ua_sheet = css::ua_stylesheet();
  set.author_sheets.push_back(std::make_shared<const css::Stylesheet>(css::parse_stylesheet(sheet, keep)));
  css::DocumentStyles out;
  css::ContainerSizes sizes;
  for (dom::NodeId n = 0; n < doc.nodes.size(); ++n) sizes[n] = {float(n * 37 % 900), float(n * 53 % 700)};
  css::style_document(out, set, doc, css::MediaEnv{800, 600, 1, 0, false}, keep, nullptr, &sizes);
  return 0;
}
