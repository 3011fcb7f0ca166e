// Entering and leaving reader view, and the articles it keeps for its page.
#include "browser/browser.h"
#include "browser/nav.h"
#include "page/page.h"

namespace browser {
namespace {

// Applies to the private and the shared list separately.
constexpr size_t kMaxArticles = 20;

bool is_reader_url(const net::Url& url) { return url.scheme == "about" && url.path.starts_with("reader"); }

void not_available(Browser& b) {
  b.status_text = "Reader view isn't available for this page";
  b.needs_redraw = true;
}

void leave(Browser& b, const Tab& tab, const net::Url& reader_url) {
  // The page before the reader view is normally the original, so leaving is a step back in
  // history: at index 3 it goes to entry 2. The upper bound keeps that entry inside the list.
  if (tab.history_index > 0 && tab.history_index <= tab.history.size()) {
    uint64_t back = tab.history_index - 1;
    b.navigate(b.active_tab, tab.history[size_t(back)].url, std::nullopt, NavMode::History, back);
    return;
  }
  // With the reader view as the tab's first entry there is nothing to go back to, so the
  // original's address is taken from the url parameter. An address that does not parse leaves the
  // tab where it is.
  if (tab.history_index != 0) return;
  nav::AboutRequest address = nav::about_request(reader_url);
  for (const auto& [key, value] : address.parameters) {
    if (key != "url") continue;
    if (auto target = net::Url::parse(value)) b.navigate(b.active_tab, std::move(*target), std::nullopt, NavMode::NewEntry);
    return;
  }
}

}  // namespace

void Browser::remember_article(reader::ReaderArticle article, bool is_private) {
  // What a private tab read never reaches the list normal tabs share.
  std::vector<reader::ReaderArticle>& list = is_private ? private_reader_articles : reader_articles;
  // An article read again replaces its older copy and moves to the end, so the front is the one
  // stored longest ago and is dropped when a twenty-first arrives.
  std::erase_if(list, [&](const reader::ReaderArticle& a) { return a.url == article.url; });
  list.push_back(std::move(article));
  if (list.size() > kMaxArticles) list.erase(list.begin());
}

void Browser::toggle_reader_view() {
  Tab* tab = active();
  if (!tab) return not_available(*this);
  std::optional<net::Url> current = tab->shown_url();
  if (!current) return not_available(*this);
  if (is_reader_url(*current)) return leave(*this, *tab, *current);
  if (!tab->page || !tab->page->document) return not_available(*this);
  std::optional<reader::ReaderArticle> article;
  {
    // The borrow ends with this block, before the navigation below can touch the document.
    auto document = tab->page->document->borrow();
    article = reader::extract_article(*document, tab->page->url);
  }
  if (!article) return not_available(*this);
  std::string address = "about:reader?url=" + net::url::form_urlencode(article->url);
  // The article must be stored before navigating, because the reader page finds it by this
  // address. The address string was built first, since the article is moved away here.
  remember_article(std::move(*article), tab->is_private);
  if (auto target = net::Url::parse(address)) navigate(active_tab, std::move(*target), std::nullopt, NavMode::NewEntry);
}

}  // namespace browser
