// The page model: commit, update, tick and paint, end to end from a local file.
#include <gtest/gtest.h>

#include "page/load.h"
#include "page/page.h"
#include "raster/image_cache.h"
#include "raster/surface.h"
#include "support/servers.h"
#include "support/fonts.h"
#include "text/context.h"

namespace {

using testsupport::text_context;

struct Harness {
  std::shared_ptr<net::NetClient> client = std::make_shared<net::NetClient>();
  std::shared_ptr<shields::ShieldsState> shields = shields::load(std::nullopt);

  page::LoadOutcome load(const std::string& url) {
    page::NavigationRequest nav{*net::Url::parse(url), std::nullopt, std::nullopt, false, std::nullopt};
    return page::load_document(client, shields, page::document_request(nav), std::nullopt);
  }
  page::Page commit(page::LoadOutcome outcome, bool with_services = true) {
    std::optional<page::PageServices> services;
    if (with_services) {
      services = page::PageServices{};
      services->client = client;
      services->shields = shields;
      services->viewport = {200, 150};
    }
    return page::Page::commit_document(std::move(outcome), *shields, std::move(services), std::nullopt);
  }
  page::Page html(std::string_view markup, const char* url = "http://example.test/p.html") {
    return commit(page::LoadOutcome::from_html(*net::Url::parse(url), markup, {}));
  }
};


struct Window {
  raster::Surface surface{200, 150};
  raster::ScaledImageCache cache;
  page::PaintInputs in{surface, *text_context(), cache};
  uint32_t at(size_t x, size_t y) const { return surface.pixels[y * surface.width + x] | 0xff000000u; }
};

TEST(PageModel, LocalFileWithLinkedSheetPaints) {
  NEED_FONTS();
  nettest::TempDir dir;
  nettest::write_text(dir / "index.html",
                      "<title>Local</title><link rel=stylesheet href=s.css><body><div id=box></div></body>");
  nettest::write_text(dir / "s.css", "body{margin:0;background:rgb(0,128,0)} #box{width:30px;height:20px;border:10px solid #f00}");
  Harness h;
  page::Page page = h.commit(h.load("file://" + (dir / "index.html").string()));
  EXPECT_EQ(page.title, "Local");
  EXPECT_FALSE(page.favicon);  // local files have none
  Window w;
  page::Page::paint(w.in, &page, {0, 0, 200, 150});
  EXPECT_EQ(w.at(5, 5), 0xffff0000u);
  EXPECT_EQ(w.at(45, 35), 0xffff0000u);
  EXPECT_EQ(w.at(100, 100), 0xff008000u);
  EXPECT_EQ(w.at(50, 10), 0xff008000u);
  EXPECT_EQ(page.render->borrow()->layout_generation, 1u);
  // Nothing changed: a second paint lays nothing out again.
  page::Page::paint(w.in, &page, {0, 0, 200, 150});
  EXPECT_EQ(page.render->borrow()->layout_generation, 1u);
}

TEST(PageModel, CanvasColour) {
  NEED_FONTS();
  struct Case {
    const char* sheet;
    uint32_t colour;
  } cases[] = {
      {"body{background:red}", 0xffff0000},
      {"", 0xffffffff},
      {"html{background:rgba(255,0,0,.5)}body{background:blue}", 0xffff0000},
  };
  for (const Case& c : cases) {
    Harness h;
    page::Page page = h.html(std::string("<style>body{margin:0;height:10px}") + c.sheet + "</style><body>");
    Window w;
    page::Page::paint(w.in, &page, {0, 0, 200, 150});
    EXPECT_EQ(w.at(150, 140), c.colour) << c.sheet;
  }
}

TEST(PageModel, EmptyTabColours) {
  NEED_FONTS();
  Window w;
  w.in.dark_theme = true;
  page::Page::paint(w.in, nullptr, {0, 0, 200, 150});
  EXPECT_EQ(w.at(5, 5), 0xff141416u);
  w.in.dark_theme = false;
  page::Page::paint(w.in, nullptr, {0, 0, 200, 150});
  EXPECT_EQ(w.at(5, 5), 0xffffffffu);
}

TEST(PageModel, ScrollbarOnlyWhenTallerByMoreThanOnePixel) {
  NEED_FONTS();
  for (int extra : {1, 2}) {
    Harness h;
    page::Page page =
        h.html("<style>html,body{margin:0}div{height:" + std::to_string(150 + extra) + "px}</style><div></div>");
    Window w;
    page::Page::paint(w.in, &page, {0, 0, 200, 150});
    bool thumb = w.at(200 - 3 - 2, 75) != 0xffffffffu;
    EXPECT_EQ(thumb, extra == 2) << extra;
  }
}

TEST(PageModel, ScrollbarThumbHasAMinimumLength) {
  NEED_FONTS();
  Harness h;
  page::Page page = h.html("<style>html,body{margin:0}div{height:100000px}</style><div></div>");
  Window w;
  page::Page::paint(w.in, &page, {0, 0, 200, 150});
  int painted = 0;
  for (size_t y = 0; y < 150; ++y) painted += w.at(200 - 3 - 3, y) != 0xffffffffu;
  EXPECT_GE(painted, 19);
  EXPECT_LE(painted, 21);
}

TEST(PageModel, CommitChoosesFavicon) {
  struct Case {
    const char* markup;
    const char* favicon;
  } cases[] = {
      {"<link rel='shortcut ICON' href=a.png>", "http://example.test/d/a.png"},
      {"<link rel=icon href=a.svg>", "http://example.test/favicon.ico"},
      {"<link rel=icon href=a.svg><link rel=icon href=b.ico>", "http://example.test/d/b.ico"},
      {"<p>none</p>", "http://example.test/favicon.ico"},
  };
  for (const Case& c : cases) {
    Harness h;
    page::Page page = h.html(c.markup, "http://example.test/d/p.html");
    ASSERT_TRUE(page.favicon) << c.markup;
    EXPECT_EQ(page.favicon->serialize(), c.favicon) << c.markup;
  }
  Harness h;
  EXPECT_FALSE(h.html("<link rel=icon href=a.png>", "data:text/html,x").favicon);
}

TEST(PageModel, CosmeticCss) {
  EXPECT_EQ(page::cosmetic_css({" .ad , #b\nc ,", "x"}),
            ".ad { display: none !important }\n#b c { display: none !important }\nx { display: none !important }\n");
}

TEST(PageModel, WithoutAnEngineNoscriptContentShows) {
  NEED_FONTS();
  Harness h;
  page::Page page = h.html("<style>body{margin:0}</style><noscript><div id=n style='height:30px'></div></noscript>");
  ASSERT_EQ(page.console.size(), 1u);
  EXPECT_EQ(page.console[0].level, 2);
  EXPECT_TRUE(page.console[0].text.starts_with(page::kEngineFailed));
  page.update(*text_context(), 200, 150);
  auto snap = page.host_state->borrow();
  dom::NodeId n = *page.document->borrow()->get_element_by_id("n");
  ASSERT_TRUE(snap->element_rects.contains(n));
  EXPECT_EQ(snap->element_rects.at(n).height, 30);

  // data: documents never get scripting: no message, no snapshot.
  page::Page data = h.html("<p>x</p>", "data:text/html,x");
  EXPECT_TRUE(data.console.empty());
}

TEST(PageModel, UpdateScrollsToTheFragmentOnceAndClamps) {
  NEED_FONTS();
  Harness h;
  page::Page page = h.html("<style>body{margin:0}div{height:100px}</style><div></div><div id=t></div><div></div>",
                           "http://example.test/p.html#t");
  page.update(*text_context(), 200, 150);
  EXPECT_EQ(page.scroll_y, 100);
  EXPECT_FALSE(page.pending_fragment);
  page.scroll_y = 5000;
  page.render->borrow_mut()->layout_dirty = true;
  page.update(*text_context(), 200, 150);
  EXPECT_EQ(page.scroll_y, 300 - 150);
  EXPECT_EQ(page.published_scroll, (std::pair<float, float>{0, 150}));
}

TEST(PageModel, UpdateReturnsWantedImagesOnce) {
  NEED_FONTS();
  Harness h;
  page::Page page = h.html("<style>div{height:10px;background-image:url(i.png)}</style><div></div>");
  page.pending_image_urls = {"http://example.test/first.png"};
  auto urls = page.update(*text_context(), 200, 150);
  EXPECT_EQ(urls, (std::vector<std::string>{"http://example.test/first.png", "http://example.test/i.png"}));
  EXPECT_TRUE(page.update(*text_context(), 200, 150).empty());
}

TEST(PageModel, TickRunsAtMostEveryTwelveMilliseconds) {
  NEED_FONTS();
  Harness h;
  page::Page page = h.html("<p>x</p>");
  page.update(*text_context(), 200, 150);
  page.render->borrow_mut()->layout_dirty = true;
  EXPECT_TRUE(page.tick(*text_context()));
  page.render->borrow_mut()->layout_dirty = true;
  EXPECT_FALSE(page.tick(*text_context()));  // within 12 ms of the first
  EXPECT_TRUE(page.render->borrow()->layout_dirty);
  page.last_animation_tick -= 20;
  EXPECT_TRUE(page.tick(*text_context()));
  page.last_animation_tick -= 20;
  EXPECT_FALSE(page.tick(*text_context()));  // nothing changed
  page.needs_repaint = true;
  page.last_animation_tick -= 20;
  EXPECT_TRUE(page.tick(*text_context()));
  EXPECT_FALSE(page.needs_repaint);
}

// A transition started by a class change runs on the document timeline,
// here a fixed clock: the tick samples it, asks for repaints while it runs and
// stops asking once it is over.
TEST(PageModel, TickRunsATransitionOnTheFixedClock) {
  NEED_FONTS();
  Harness h;
  page::Page page = h.html("<style>#a{transition:opacity 1000ms linear;height:20px}#a.off{opacity:0}</style>"
                           "<div id=a></div>");
  auto store = page.render->borrow()->animations;
  auto at = [&](double ms) {
    store->borrow_mut()->set_fixed_time(ms);
    return page.tick(*text_context());
  };
  dom::NodeId a = *page.document->borrow()->get_element_by_id("a");
  auto opacity = [&] { return page.render->borrow()->styles->styles[a]->opacity; };
  page.update(*text_context(), 200, 150);
  at(0);
  page.document->borrow_mut()->element(a)->set_attribute("class", "off");
  page.render->borrow_mut()->style_dirty = true;
  page.update(*text_context(), 200, 150);
  EXPECT_TRUE(page.has_pending_work()) << "a pending play is work";
  EXPECT_FALSE(at(5)) << "within 12 ms of the last tick";
  EXPECT_EQ(store->borrow()->time, 0);
  at(100);  // the transition starts here
  EXPECT_TRUE(at(600));
  EXPECT_FLOAT_EQ(opacity(), 0.5f);
  EXPECT_TRUE(page.has_pending_work());
  EXPECT_TRUE(at(1200));
  EXPECT_FLOAT_EQ(opacity(), 0);
  EXPECT_FALSE(at(1300)) << "nothing moves once it is over";
  EXPECT_FALSE(page.has_pending_work());
  EXPECT_TRUE(store->borrow()->events.empty()) << "no script takes the events";
}

TEST(PageModel, ImageEventsOnlyForAwaitedUrls) {
  Harness h;
  page::Page page = h.html("<p>x</p>");
  page.host_state->borrow_mut()->pending_images = {"a", "b"};
  page.queue_image_events({{"a", true}, {"b", false}, {"c", false}});
  EXPECT_EQ(page.image_events, (std::vector<page::ImageSettled>{{"a", true}, {"b", false}}));
  auto snap = page.host_state->borrow();
  EXPECT_TRUE(snap->pending_images.empty());
  EXPECT_TRUE(snap->failed_images.contains("b"));
  EXPECT_TRUE(snap->failed_images.contains("c"));
}

TEST(PageModel, IframeRectanglesFollowLayout) {
  NEED_FONTS();
  Harness h;
  page::Page page = h.html("<style>body{margin:0}iframe{display:block;border:2px solid;padding:3px;width:100px;height:50px}</style><iframe id=f></iframe>");
  page.update(*text_context(), 200, 150);
  auto tree = page.page_state->borrow();
  EXPECT_EQ(tree->iframe_rect_generation, 1u);
  dom::NodeId f = *page.document->borrow()->get_element_by_id("f");
  ASSERT_TRUE(tree->iframe_rects.contains(f));
  EXPECT_EQ(tree->iframe_rects.at(f), (render::ElementRect{5, 5, 100, 50}));
}

}  // namespace

namespace {

TEST(PageModel, PaintAsksForAtMost400ImagesAndKeepsTheRest) {
  NEED_FONTS();
  std::string markup = "<!DOCTYPE html><style>div{height:1px}</style>";
  for (int i = 0; i < 450; ++i) {
    markup += "<div style=\"background-image:url('data:image/png," + std::to_string(i) + "')\"></div>";
  }
  markup += "<div style=\"background-image:url('https://doubleclick.net/x.png')\"></div>";
  Harness h;
  page::Page page = h.html(markup);
  auto workers = pool::WorkerPool::start();
  page::TabTarget target{std::make_shared<page::ResultChannel>(), nullptr, 1, 1, h.client};
  std::vector<pool::NetLogEntry> log;
  Window w;
  w.in.pool = workers.get();
  w.in.target = &target;
  w.in.shields = h.shields.get();
  w.in.net_log = &log;
  page::Page::paint(w.in, &page, {0, 0, 200, 150});
  EXPECT_EQ(page.pending_image_urls.size(), 51u);  // the last 50 and the blocked one
  EXPECT_TRUE(page.needs_repaint);
  EXPECT_TRUE(log.empty());
  page.needs_repaint = false;
  page::Page::paint(w.in, &page, {0, 0, 200, 150});
  EXPECT_TRUE(page.pending_image_urls.empty());
  EXPECT_FALSE(page.needs_repaint);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(pool::outcome_text(log[0].outcome), "Blocked");
  EXPECT_STREQ(log[0].kind, "image");
}

}  // namespace
