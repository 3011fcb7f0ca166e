// Save page as Markdown and the conversion of the active page.
#include "browser/markdown_page.h"

#include "browser/browser.h"
#include "browser/downloads.h"
#include "page/page.h"
#include "reader/reader.h"

namespace markdown {
namespace {

// The reader's article counts only when it keeps this many characters of text.
constexpr uint64_t kArticleChars = 700;

std::optional<dom::NodeId> usable_article(const dom::Document& document, const net::Url& url) {
  auto node = reader::find_article(document);
  if (!node) return std::nullopt;
  std::string scratch;
  uint64_t chars = 0;
  reader::article_html(document, *node, url, scratch, chars, 0);
  return chars >= kArticleChars ? node : std::nullopt;
}

}  // namespace

std::optional<PageMarkdown> active_page_markdown(browser::Browser& b) {
  browser::Tab* tab = b.active();
  if (!tab || !tab->page) return std::nullopt;
  const page::Page& page = *tab->page;
  auto document = page.document->borrow();
  auto state = page.render->borrow();
  const render::StyleMap* styles = state->styles ? &*state->styles : nullptr;
  // Unrendered elements (display: none, or no style at all) are left out; a
  // page without styles yet keeps everything.
  auto styled = [styles](dom::NodeId n) {
    if (!styles) return true;
    return n < styles->styles.size() && styles->styles[n] != nullptr && styles->styles[n]->display != 0;
  };
  return page_markdown(*document, page.url, styled, usable_article(*document, page.url), today_utc());
}

void save_page_as_markdown(browser::Browser& b) {
  auto record = active_page_markdown(b);
  if (!record) return;
  std::vector<uint8_t> bytes(record->markdown.begin(), record->markdown.end());
  downloads::DownloadRequest request{bytes.size(), std::move(record->page_url),
                                     downloads::file_name_from_title(record->title),
                                     downloads::Reader::of_bytes(std::move(bytes))};
  downloads::start(b, std::move(request));
}

}  // namespace markdown
