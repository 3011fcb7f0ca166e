// A page through reader mode's article search and sanitiser, then through the
// Markdown export with the article found, as the browser runs them on every
// page it shows. The sanitised fragment, parsed back, may hold only the tags
// the sanitiser keeps, with an http(s) href on links and src on images and
// no other attribute but alt.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/utf.h"
#include "html/html.h"
#include "markdown/markdown.h"
#include "reader/reader.h"

namespace {

constexpr std::string_view kAllowed[] = {
    "html", "head", "body", "p", "table", "ul", "ol", "h2", "br", "hr", "a", "img", "b", "i", "q", "s", "u",
    "em", "strong", "small", "mark", "code", "pre", "sub", "sup", "h3", "h4", "h5", "h6", "li", "dl", "dt",
    "dd", "thead", "tbody", "tr", "td", "th", "figure", "figcaption", "blockquote"};

bool http_url(std::string_view v) { return v.starts_with("http://") || v.starts_with("https://"); }

void check_sanitised(const std::string& fragment) {
  dom::Document doc = html::parse_fragment("div", fragment);
  for (auto at = doc.node(0).first_child; at; at = doc.next_in_tree_order(*at, 0)) {
    const dom::ElementData* e = doc.element(*at);
    if (!e) continue;
    if (std::find(std::begin(kAllowed), std::end(kAllowed), e->name) == std::end(kAllowed)) __builtin_trap();
    for (const auto& attr : e->attrs) {
      bool ok = (e->name == "a" && attr.name == "href" && http_url(attr.value)) ||
                (e->name == "img" && attr.name == "src" && http_url(attr.value)) ||
                (e->name == "img" && attr.name == "alt");
      if (!ok) __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool strict = data[0] & 1;
  std::string text = base::sanitize_utf8(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  dom::Document doc = html::parse_document(text);
  net::Url page = *net::Url::parse("https://www.example.com/news/story.html");
  auto article = reader::extract_article(doc, page);
  if (article) check_sanitised(article->html);
  auto node = reader::find_article(doc);
  auto styled = [strict](dom::NodeId n) { return !strict || n % 7 != 3; };
  auto md = markdown::page_markdown(doc, page, styled, node, "2027-01-03");
  (void)md;
  return 0;
}
