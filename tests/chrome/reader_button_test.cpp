// The toolbar decides once per loaded page whether the reader button shows.
#include <gtest/gtest.h>

#include "browser/chrome/frame.h"
#include "html/html.h"
#include "page/page.h"
#include "support.h"

namespace {

// The url must be one that net::Url::parse accepts, because its result is dereferenced unchecked.
// base_url repeats it, so the page looks like one loaded from that address.
std::shared_ptr<page::Page> page_of(std::string_view url, const std::string& html) {
  auto page = std::make_shared<page::Page>();
  page->url = *net::Url::parse(url);
  page->base_url = page->url;
  page->document = render::SharedDocument::make(html::parse_document(html));
  return page;
}

TEST(ChromeReaderButton, AvailabilityIsDecidedOncePerLoadedWebPage) {
  auto cx = text::TextContext::create();
  if (!cx) {
    if (std::getenv("CI")) FAIL() << "no installed fonts";
    GTEST_SKIP() << "no installed fonts";
  }
  auto b = chrometest::make_browser(1360, 860, 1, 1);
  b->text = std::shared_ptr<text::TextContext>(std::move(*cx));
  b->ui_face = b->text->ui_face(0, false);
  b->ui_bold_face = b->text->ui_face(0, true);
  // A new Frame is built for each call. Painting the toolbar is the only step between setting the
  // tab up and reading reader_state back, so it is what must make the decision.
  auto paint = [&] {
    chrome::Frame f(*b, std::chrono::steady_clock::now());
    chrome::paint_toolbar(f);
  };
  // One paragraph holds 400 characters. The article has two, 800 in all, and is offered; the short
  // case has one and is not.
  std::string paragraph = "<p>" + std::string(400, 'x') + "</p>";
  std::string article = "<div>" + paragraph + paragraph + "</div>";
  browser::Tab& tab = b->tabs[0];

  struct Case {
    const char* url;
    std::string html;
    bool busy;
    uint8_t state;
  };
  const Case cases[] = {
      {"https://example.org/post", article, false, 1},
      {"http://example.org/post", article, false, 1},
      {"https://example.org/short", "<div>" + paragraph + "</div>", false, 0},
      {"file:///tmp/post.html", article, false, 0},  // web pages only
      {"https://example.org/post", article, true, 2},  // still loading: not decided yet
  };
  for (const Case& c : cases) {
    tab.page = page_of(c.url, c.html);
    tab.busy = c.busy;
    // The tab is reused across cases, so the state goes back to 2, undecided. Otherwise the answer
    // of the previous case would stand.
    tab.reader_state = 2;
    paint();
    EXPECT_EQ(tab.reader_state, c.state) << c.url;
    EXPECT_EQ(b->reader_button_shown(), c.state == 1) << c.url;
  }
  // Decided once: a later change of the document does not change the answer.
  tab.page = page_of("https://example.org/post", article);
  tab.busy = false;
  tab.reader_state = 2;
  paint();
  // The paint above has stored 1. With the body detached a new decision would find no text, so a
  // state still at 1 shows that the second paint kept the first answer.
  dom::NodeId body = *tab.page->document->borrow()->body();
  tab.page->document->borrow_mut()->detach(body);
  paint();
  EXPECT_EQ(tab.reader_state, 1);
}

}  // namespace
