// The page model: commit, update, tick and paint, end to end from a local file.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <span>
#include <tuple>

#include "page/load.h"
#include "page/kept_paint.h"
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
  page::Page page = h.html(
      "<style>body{margin:0}</style><noscript><style>#n{height:30px}</style><div id=n style='width:5px'></div>"
      "</noscript>");
  ASSERT_EQ(page.console.size(), 1u);
  EXPECT_EQ(page.console[0].level, 2);
  EXPECT_TRUE(page.console[0].text.starts_with(page::kEngineFailed));
  page.update(*text_context(), 200, 150);
  render::collect_due_rects(*page.render->borrow());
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

  // An empty anchor between blocks (as generated manuals write them) keeps
  // its place, and the page scrolls to it.
  page::Page anchor = h.html("<style>body{margin:0}div{height:100px}</style><div></div><span id=t></span><div></div>"
                             "<div></div>",
                             "http://example.test/p.html#t");
  anchor.update(*text_context(), 200, 150);
  EXPECT_EQ(anchor.scroll_y, 100);
}

// A fragment's target right of the view brings the page across as little
// as shows it (to its left edge when it is wider than the view); one
// inside a scroll container scrolls the container (its top to the top,
// across as little as shows it), then the page to where it shows, as
// Chromium scrolls to fragments.
TEST(PageModel, TheFragmentScrollsAcrossAndScrollsItsContainers) {
  NEED_FONTS();
  Harness h;
  const std::string wide = "<style>body{margin:0}</style><div style='width:3000px;height:2000px;position:relative'>"
                           "<div id=t style='position:absolute;left:1000px;top:500px;width:50px;height:10px'></div>"
                           "<div id=w style='position:absolute;left:600px;top:700px;width:900px;height:10px'></div>"
                           "<div id=n style='position:absolute;left:20px;top:900px;width:50px;height:10px'></div>"
                           "</div>";
  for (auto [name, x, y] : {std::tuple{"t", 850.0f, 500.0f}, {"w", 600.0f, 700.0f}, {"n", 0.0f, 900.0f}}) {
    page::Page page = h.html(wide, (std::string("http://example.test/p.html#") + name).c_str());
    page.update(*text_context(), 200, 150);
    EXPECT_EQ(page.scroll_x, x) << name;
    EXPECT_EQ(page.scroll_y, y) << name;
  }
  page::Page inner = h.html("<style>body{margin:0}</style><div id=s style='overflow:auto;width:100px;height:50px;"
                            "margin:30px 0 0 60px'><div style='width:1000px;height:500px;position:relative'>"
                            "<div id=t style='position:absolute;left:400px;top:200px;width:20px;height:10px'></div>"
                            "</div></div><div style='height:1000px'></div>",
                            "http://example.test/p.html#t");
  inner.update(*text_context(), 200, 150);
  dom::NodeId s = *inner.document->borrow()->get_element_by_id("s");
  EXPECT_EQ(inner.element_scroll[s], (std::pair<float, float>{320, 200}));
  EXPECT_EQ(inner.scroll_x, 0);
  EXPECT_EQ(inner.scroll_y, 30);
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

// A page that never had an iframe element has no frame to place; the first
// one made, by a script here, is placed at the next layout.
TEST(PageModel, IframeRectanglesComeWithTheFirstIframe) {
  NEED_FONTS();
  Harness h;
  page::Page page = h.html("<style>body{margin:0}iframe{display:block;border:0;width:100px;height:50px}</style>"
                           "<div id=d style='height:20px'></div>");
  page.update(*text_context(), 200, 150);
  EXPECT_EQ(page.page_state->borrow()->iframe_rect_generation, 1u);
  EXPECT_TRUE(page.page_state->borrow()->iframe_rects.empty());
  dom::NodeId f = 0;
  {
    auto doc = page.document->borrow_mut();
    f = doc->create_element("iframe", {});
    doc->append_child(*doc->body(), f);
  }
  page.render->borrow_mut()->style_dirty = true;
  page.update(*text_context(), 200, 150);
  auto tree = page.page_state->borrow();
  EXPECT_EQ(tree->iframe_rect_generation, 2u);
  ASSERT_TRUE(tree->iframe_rects.contains(f));
  EXPECT_EQ(tree->iframe_rects.at(f), (render::ElementRect{0, 20, 100, 50}));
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

namespace {

// A tall page: text, boxes with borders and rounded corners, and whatever `extra` adds.
std::string tall_page(const std::string& extra) {
  std::string body;
  for (int i = 0; i < 40; ++i) {
    body += "<p style='margin:7px 3px;padding:2px;border:1px solid #36c;border-radius:5px;background:#" +
            std::string(i % 2 ? "fe9" : "cdf") + "'>Paragraph " + std::to_string(i) +
            " of a long page that is scrolled by wheel steps.</p>";
  }
  return "<style>body{margin:5px;font:13px/1.3 sans-serif}</style>" + extra + body;
}

// Paints the page into `rect` of a fresh surface, as a frame painted in full.
std::vector<uint32_t> painted_in_full(page::Page& page, uint32_t width, uint32_t height, float scale,
                                      const page::PageRect& rect) {
  raster::Surface surface(width, height);
  raster::ScaledImageCache cache;
  page::PaintInputs in{surface, *text_context(), cache};
  in.device_scale = scale;
  page::Page::paint(in, &page, rect);
  return {surface.pixels.begin(), surface.pixels.end()};
}

// Pixels of `rect` where the kept surface and a full paint differ.
size_t differing(const raster::Surface& kept, const std::vector<uint32_t>& full, const page::PageRect& rect) {
  size_t differ = 0;
  for (auto row = uint32_t(rect.y); row < uint32_t(rect.y + rect.height); ++row) {
    for (auto x = uint32_t(rect.x); x < uint32_t(rect.x + rect.width); ++x) {
      size_t at = size_t(row) * kept.width + x;
      differ += kept.pixels[at] != full[at];
    }
  }
  return differ;
}

// The two device scales, with the viewport away from the surface's corner at 2.
struct View {
  float scale;
  page::PageRect rect;
};
constexpr View kViews[] = {{1, {0, 0, 240, 180}}, {2, {14, 22, 300, 200}}};

// Paints `page` through kept pixels once for each offset of `scrolls` (the
// page's own, or the scroll container's when given), and checks each frame
// against the same frame painted in full.
void expect_kept_frames_equal_full(page::Page& page, const View& v, std::span<const std::pair<float, float>> offsets,
                                   std::optional<dom::NodeId> container, page::KeptPaint& kept) {
  uint32_t W = 340, H = 240;
  raster::Surface kept_surface(W, H);
  raster::ScaledImageCache cache;
  page::PaintInputs in{kept_surface, *text_context(), cache};
  in.device_scale = v.scale;
  for (auto [x, y] : offsets) {
    if (container) {
      page.element_scroll[*container] = {x, y};
    } else {
      page.scroll_x = x;
      page.scroll_y = y;
    }
    page::paint_kept(in, &page, v.rect, kept);
    if (!container) {
      ASSERT_EQ(page.scroll_y, y);  // the page is long enough for every offset
    }
    std::vector<uint32_t> full = painted_in_full(page, W, H, v.scale, v.rect);
    EXPECT_EQ(differing(kept_surface, full, v.rect), 0u) << "scroll " << x << ", " << y;
  }
}

void expect_kept_frames_equal_full(page::Page& page, const View& v, std::span<const float> scrolls,
                                   std::optional<dom::NodeId> container, page::KeptPaint& kept) {
  std::vector<std::pair<float, float>> offsets;
  for (float y : scrolls) offsets.emplace_back(0.0f, y);
  expect_kept_frames_equal_full(page, v, offsets, container, kept);
}

// Checks that the frames moved kept pixels (at least `at_least` of them)
// or, where the case must fall back, were all painted in full.
void expect_moves(const page::KeptPaint& kept, bool moves, uint64_t at_least, size_t frames) {
  if (moves) {
    EXPECT_GE(kept.moved_frames, at_least);
  } else {
    EXPECT_EQ(kept.moved_frames, 0u);
  }
  EXPECT_EQ(kept.moved_frames + kept.full_frames, frames);
}

}  // namespace

// Frames that only scrolled move the kept pixels and paint the band scrolled
// into view and the areas of fixed and transformed boxes; each must equal
// the same frame painted in full, over pages with fixed (with shadows,
// outlines and text standing out of its lines), sticky, transformed (scaled
// past its parent, overlapping), clipped and scrolling boxes, at two device
// scales and with the viewport away from the surface's corner. Transformed
// boxes inside a scroll container (id pre: scrolled part way) move with its
// offset, fixed ones do not; inside each other they paint the frame in full.
TEST(PageModel, ScrolledFramesEqualFullPaints) {
  NEED_FONTS();
  struct Case {
    const char* name;
    std::string extra;
    bool band;  // the kept pixels are moved
  } cases[] = {
      {"plain", "", true},
      {"fixed", "<div style='position:fixed;top:10px;left:20px;width:60px;height:30px;background:#c33'>F</div>",
       true},
      {"fixed inside", "<div style='position:relative'><div style='position:fixed;bottom:0;right:0;width:40px;"
                       "height:20px;background:#3c3;border-radius:6px'></div></div>",
       true},
      {"fixed header and footer",
       "<div style='position:fixed;top:0;left:0;right:0;height:26px;background:rgba(40,60,200,.8);color:#fff;"
       "box-shadow:0 6px 9px 2px rgba(0,0,0,.6);outline:3px solid #fc0;outline-offset:4px;font:italic 19px/9px "
       "serif'>Header <b>jg</b><div style='position:absolute;top:30px;left:50px;width:20px;height:20px;"
       "background:#0cc'></div></div><div style='position:fixed;bottom:4px;left:30%;width:50px;height:14px;"
       "background:#a50;border-radius:7px;box-shadow:-8px -12px 0 #5a0'></div>",
       true},
      {"ink past boxes", "<div style='height:30px;margin:20px;background:#fff;box-shadow:0 60px 0 5px #c0c,0 -50px "
                         "9px #0cc;outline:8px solid #f80;outline-offset:12px'></div><p style='font:40px/4px serif'>"
                         "Tall jg</p>",
       true},
      {"turned in a scroller", "<div style='height:60px;overflow:auto'><div style='transform:rotate(8deg);"
                               "width:30px;height:30px;background:#c33'></div><div style='height:200px'></div></div>",
       true},
      {"fixed in a scroller", "<div style='height:60px;overflow:auto'><div style='position:fixed;top:0;"
                              "width:30px;height:30px;background:#c33'></div><div style='height:200px'></div></div>",
       true},
      {"fixed and turned in a scrolled scroller",
       "<div id=pre style='height:70px;overflow:auto;border:2px solid #000'><div style='height:50px'></div><div "
       "style='position:fixed;top:40px;left:30px;width:30px;height:30px;background:#c33;box-shadow:4px 4px 3px "
       "#000'></div><div style='margin:10px;transform:rotate(-12deg) scale(1.3);width:40px;height:20px;"
       "background:#39c'></div><div style='height:200px'></div></div>",
       true},
      {"fixed turned", "<div style='position:fixed;top:5px;left:5px'><div style='transform:rotate(10deg);"
                       "width:30px;height:30px;background:#c33'></div></div>",
       false},
      {"sticky", "<div style='position:sticky;top:0;height:24px;background:#93c'>sticky</div>", true},
      // Held at its section's bottom part way down, with a shadow reaching
      // past it and a sticky box inside; one at the viewport's bottom; one
      // in a scroller, which moves with the page.
      {"sticky in sections",
       "<div style='height:260px;border:1px solid #000'><div style='height:30px'></div><div style='position:sticky;"
       "top:8px;height:40px;background:#93c;box-shadow:0 5px 6px #000'>held<div style='position:sticky;top:20px;"
       "height:10px;background:#3c9'></div></div></div><div style='height:900px'><div style='height:500px'></div>"
       "<div style='position:sticky;bottom:6px;height:20px;background:#c93;outline:2px solid #00f'>foot</div></div>",
       true},
      {"sticky in a scroller",
       "<div style='height:80px;overflow:auto'><div style='position:sticky;top:0;height:20px;background:#93c'></div>"
       "<div style='height:300px'></div></div>",
       true},
      {"transformed", "<div style='margin:30px;width:80px;height:50px;background:#396;transform:rotate(17deg) "
                      "scale(1.2)'>turned</div><div style='transform:translate(13.5px,7.25px);width:50px;"
                      "height:20px;border:2px solid #000'></div><div style='height:10px;margin-top:60px'><div "
                      "style='width:10px;height:10px;transform:scale(6);background:#c60'></div></div><div "
                      "style='width:70px;height:40px;transform:rotate(-30deg);background:#39c'></div><div style='"
                      "width:70px;height:40px;margin-top:-30px;transform:rotate(40deg) scale(.8);background:#c39'>"
                      "</div>",
       true},
      {"overflow", "<div style='height:90px;overflow:scroll;border:3px solid #555'><div style='height:400px;"
                   "background:linear-gradient(#f00,#00f)'>inside</div></div><div style='overflow:hidden;"
                   "height:40px;width:70px;clip-path:circle(30px)'><div style='height:200px;background:#0a0'>"
                   "</div></div>",
       true},
  };
  // Scroll offsets in CSS px: steps down and up, one longer than the viewport
  // (painted in full), a fractional one at scale 1 (painted in full) and back.
  const float scrolls[] = {0, 48, 96, 144, 120, 72, 400, 352, 352.5f, 304.5f, 256, 208};
  for (const Case& c : cases) {
    for (const View& v : kViews) {
      SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(int(v.scale)));
      Harness h;
      page::Page page = h.html(tall_page(c.extra));
      if (auto pre = page.document->borrow()->get_element_by_id("pre")) page.element_scroll[*pre] = {0, 35};
      page::KeptPaint kept;
      ASSERT_NO_FATAL_FAILURE(expect_kept_frames_equal_full(page, v, scrolls, std::nullopt, kept));
      expect_moves(kept, c.band, 6, std::size(scrolls));
    }
  }
}

// The same over frames in which only one scroll container (id s) scrolled:
// its kept pixels move and the band scrolled into it, its edges, its
// scrollbar and whatever else paints over it (where it is and where the
// moved pixels took a copy of it) are painted again. Content inside has
// shadows, outlines, rounded corners, text, positioned, fixed and
// transformed boxes; around it are neighbours reaching over it, a fixed
// header, a box placed over its middle, an outer scroller, a translucent
// clipping stacking context (with a negative z-index box and a float inside
// the container) and a page scrolled part way; containers with rounded corners (their corner squares
// painted again) move pixels too. A container whose background does not stay
// one colour under the content, one inside a box with rounded corners or a
// transformed box, paints the frame in full.
TEST(PageModel, BoxScrolledFramesEqualFullPaints) {
  NEED_FONTS();
  std::string content;
  for (int i = 0; i < 30; ++i) {
    content += "<p style='margin:4px;padding:2px;border:1px solid #963;border-radius:4px;background:#" +
               std::string(i % 2 ? "dfd" : "fdd") + "'>Line " + std::to_string(i) + " inside the box, jg</p>";
  }
  const std::string inside = "<div style='height:20px;margin:9px;background:#fff;box-shadow:0 12px 6px 3px #0c0;"
                             "outline:4px solid #f80;outline-offset:3px'></div><div style='position:relative;"
                             "left:30px;width:40px;height:30px;background:#36c'><div style='position:absolute;"
                             "top:20px;left:25px;width:30px;height:30px;background:#c3c;z-index:2'></div></div>"
                             "<div style='margin:20px;width:40px;height:30px;background:#396;transform:rotate(21deg)"
                             "'></div>" + content;
  auto box = [](const std::string& style, const std::string& body) {
    return "<div id=s style='height:130px;overflow:auto;" + style + "'>" + body + "</div>";
  };
  struct Case {
    const char* name;
    std::string extra;
    bool band;
  } cases[] = {
      {"plain", box("background:#ffe;border:3px solid #555;margin:6px", content), true},
      {"rich content", box("background:#eef;border:2px solid #000", inside), true},
      {"transparent among neighbours",
       "<h3 style='margin:0;font:30px/10px serif'>Heading jg</h3>" + box("margin:0 12px", inside) +
           "<p style='margin-top:-20px;position:relative;background:#fc9;width:50px'>over</p><div style='position:"
           "absolute;top:60px;left:100px;width:30px;height:90px;background:rgba(0,0,200,.5);box-shadow:5px 5px 4px "
           "#000'></div><div style='position:fixed;top:0;left:0;right:0;height:22px;background:#234;box-shadow:0 4px "
           "6px #000'></div>",
       true},
      {"nested in a scroller",
       "<div id=outer style='height:170px;overflow:auto;border:1px solid #000;outline:3px dashed #c00'><div "
       "style='height:25px'></div>" + box("background:#fff;margin:0 7px", inside) + content + "</div>",
       true},
      // Fixed boxes and absolutely positioned ones whose containing block is
      // outside the box are not cut by its clip: they move with its content
      // past its view, so the frames are painted in full.
      {"fixed inside", box("background:#fff", "<div style='position:fixed;top:40px;left:60px;width:50px;"
                                               "height:20px;background:#c33'></div>" + content), false},
      {"fixed inside, above the box",
       "<div style='height:60px'></div>" + box("background:#fff;width:150px", "<div style='position:fixed;top:0;"
                                               "left:0;width:200px;height:30px;background:#c33'></div>" + content),
       false},
      {"absolute inside, beside the box",
       box("background:#fff;width:150px", "<div style='position:absolute;top:30px;left:170px;width:40px;"
                                          "height:30px;background:#c33'></div>" + content),
       false},
      {"under a translucent, clipping context",
       "<div style='opacity:.7;overflow:hidden;height:110px;position:relative;z-index:1;background:#ccc'>" +
           box("", "<div style='position:absolute;z-index:-1;top:10px;left:5px;width:60px;height:60px;"
                   "background:#f0f'></div><div style='float:right;width:40px;height:40px;background:#0ff'></div>" +
                       content) + "</div>",
       false},
      {"under a placed box", box("background:#fff", content) + "<div style='position:absolute;top:80px;left:40px;"
                                                              "width:60px;height:20px;background:#c00'></div>",
       true},
      {"gradient background", box("background:linear-gradient(#fff,#9cf)", content), false},
      {"rounded corners", box("background:#ffe;border-radius:12px", content), true},
      {"rounded corners and a border", box("background:#ffe;border:3px solid #36c;border-radius:16px 4px 20px 9px;"
                                           "margin:0 10px", inside), true},
      {"inside a rounded box", "<div style='border-radius:10px;background:#eee;padding:4px'>" +
                                   box("background:#fff", content) + "</div>", false},
      {"in a transformed box", "<div style='transform:rotate(2deg)'>" + box("background:#fff", content) +
                                   "</div>", false},
  };
  const float scrolls[] = {0, 16, 48, 96, 72, 40, 300, 260, 260.5f, 232.5f, 200, 180};
  for (const Case& c : cases) {
    for (const View& v : kViews) {
      SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(int(v.scale)));
      Harness h;
      page::Page page = h.html(tall_page(c.extra));
      dom::NodeId s = *page.document->borrow()->get_element_by_id("s");
      if (auto outer = page.document->borrow()->get_element_by_id("outer")) page.element_scroll[*outer] = {0, 14};
      page.scroll_y = 9;
      page::KeptPaint kept;
      expect_kept_frames_equal_full(page, v, scrolls, s, kept);
      expect_moves(kept, c.band, 7, std::size(scrolls));
    }
  }
}

// Frames scrolled sideways, and both ways at once, move the kept pixels too,
// the page's (with wide content, a fixed box, transformed boxes) and a scroll
// container's (wide content with shadows, outlines and a transformed box;
// inside a scrolled page); each frame must equal the same frame painted in
// full, also for a container with rounded corners. Steps as wide as the
// viewport or of fractional device pixels, and a container inside a box with
// rounded corners, paint in full.
TEST(PageModel, SidewaysScrolledFramesEqualFullPaints) {
  NEED_FONTS();
  const std::string wide = "<div style='width:900px;height:40px;border:2px solid #000;background:linear-gradient(90deg,"
                           "#f00,#00f)'>wide content jg</div>";
  std::string lines;
  for (int i = 0; i < 20; ++i)
    lines += "<p style='margin:4px;width:560px;border:1px solid #963;background:#" + std::string(i % 2 ? "dfd" : "fdd") +
             "'>Line " + std::to_string(i) + " of wide content inside the box, jg</p>";
  const std::string inside = "<div style='height:20px;width:500px;margin:9px;background:#fff;box-shadow:8px 12px 6px "
                             "3px #0c0;outline:4px solid #f80;outline-offset:3px'></div><div style='margin:20px 120px;"
                             "width:40px;height:30px;background:#396;transform:rotate(21deg)'></div>" + lines;
  auto box = [](const std::string& style, const std::string& body) {
    return "<div id=s style='height:130px;width:200px;overflow:auto;" + style + "'>" + body + "</div>";
  };
  struct Case {
    const char* name;
    std::string extra;
    bool container, band;
  } cases[] = {
      {"wide page", wide, false, true},
      {"wide page with a fixed box", wide + "<div style='position:fixed;top:10px;left:20px;width:60px;height:30px;"
                                            "background:#c33;box-shadow:4px 4px 3px #000'>F</div>",
       false, true},
      {"wide page with transformed boxes", wide + "<div style='margin:30px 300px;width:80px;height:50px;"
                                                  "background:#396;transform:rotate(17deg) scale(1.2)'>turned</div>",
       false, true},
      {"wide scroller", box("background:#ffe;border:3px solid #555;margin:6px", inside), true, true},
      {"wide scroller beside a neighbour", box("background:#eef", inside) + "<p style='margin-top:-20px;"
                                           "position:relative;background:#fc9;width:50px'>over</p>",
       true, true},
      {"rounded wide scroller", box("background:#ffe;border:2px solid #000;border-radius:12px", inside), true, true},
      {"wide scroller in a rounded box", "<div style='border-radius:10px;background:#eee;padding:4px'>" +
                                             box("background:#ffe", inside) + "</div>", true, false},
  };
  const std::pair<float, float> offsets[] = {{0, 0},    {16, 0},     {48, 0},  {48, 32},  {96, 32},
                                              {64, 80},  {20, 60},    {300, 60}, {290.5f, 60}, {260.5f, 60},
                                              {232, 100}, {200, 100}};
  for (const Case& c : cases) {
    for (const View& v : kViews) {
      SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(int(v.scale)));
      Harness h;
      page::Page page = h.html(tall_page(c.extra));
      std::optional<dom::NodeId> s;
      if (c.container) {
        s = *page.document->borrow()->get_element_by_id("s");
        page.scroll_y = 9;
      }
      page::KeptPaint kept;
      ASSERT_NO_FATAL_FAILURE(expect_kept_frames_equal_full(page, v, offsets, s, kept));
      expect_moves(kept, c.band, 7, std::size(offsets));
    }
  }
}

// Anything but the scroll offset changing paints the frame in full: a new
// layout, another page at the same place, a form value, an element's scroll,
// the caret's blink, a repaint asked for without a layout.
TEST(PageModel, KeptPixelsServeOnlyTheSamePage) {
  NEED_FONTS();
  Harness h;
  page::Page first = h.html(tall_page("<div id=box style='height:60px;overflow:scroll'><div style='height:300px'>"
                                      "</div></div>"));
  page::Page second = h.html(tall_page("<p>other</p>"));
  raster::Surface surface(240, 180);
  raster::ScaledImageCache cache;
  page::PaintInputs in{surface, *text_context(), cache};
  page::KeptPaint kept;
  page::PageRect rect{0, 0, 240, 180};
  page::paint_kept(in, &first, rect, kept);
  first.scroll_y = 48;
  page::paint_kept(in, &first, rect, kept);
  EXPECT_EQ(kept.moved_frames, 1u);
  second.scroll_y = 96;
  page::paint_kept(in, &second, rect, kept);
  EXPECT_EQ(kept.moved_frames, 1u);
  second.scroll_y = 48;
  second.element_scroll[1] = {0, 10};
  page::paint_kept(in, &second, rect, kept);
  second.scroll_y = 96;
  (*second.form_state)[2] = "typed";
  page::paint_kept(in, &second, rect, kept);
  in.caret_on = true;
  second.scroll_y = 48;
  page::paint_kept(in, &second, rect, kept);
  // A style patched in place (an animation step) asks for a repaint without a layout.
  render::ask_repaint(*second.render->borrow_mut());
  second.scroll_y = 96;
  page::paint_kept(in, &second, rect, kept);
  EXPECT_EQ(kept.moved_frames, 1u);
  EXPECT_EQ(kept.full_frames, 6u);
  second.scroll_y = 48;
  page::paint_kept(in, &second, rect, kept);
  EXPECT_EQ(kept.moved_frames, 2u);
}

// A fixed box stays in view wherever the page scrolls, also when the box it
// sits in (relatively or absolutely placed, floated, a stacking context) has
// long scrolled out of the viewport.
TEST(PageModel, FixedBoxesStayInViewWhereverThePageScrolls) {
  NEED_FONTS();
  const char* fixed = "<div style='position:fixed;top:120px;left:150px;width:40px;height:20px;background:#3c3'></div>";
  const char* parents[] = {"<div style='position:relative'>", "<div style='position:absolute;top:0'>",
                           "<div style='float:left'>", "<div style='position:relative;z-index:1'>"};
  for (const char* parent : parents) {
    SCOPED_TRACE(parent);
    Harness h;
    page::Page page = h.html(tall_page(std::string(parent) + fixed + "</div>"));
    for (float y : {0.0f, 60.0f, 400.0f}) {
      page.scroll_y = y;
      Window w;
      page::Page::paint(w.in, &page, {0, 0, 200, 150});
      EXPECT_EQ(w.at(170, 130), 0xff33cc33u) << "scroll " << y;
    }
  }
}

// What a box paints past its rectangles (a shadow, an outline, glyphs taller
// than their line, a transformed box's layer) shows while the box itself, or
// the box holding it, is out of view.
TEST(PageModel, InkPastABoxShowsWhileTheBoxIsOutOfView) {
  NEED_FONTS();
  const std::string shadowed = "<body style='margin:0'><div style='height:30px;background:#fff;box-shadow:0 70px 0 "
                               "#c0c;outline:20px solid #f80;outline-offset:25px'></div><div style='height:2000px'>"
                               "</div>";
  const std::string scaled = "<body style='margin:0'><div style='height:10px'><div style='margin-left:80px;"
                             "width:10px;height:10px;transform:scale(12);background:#c60'></div></div><div "
                             "style='height:2000px'></div>";
  struct Probe {
    const std::string& markup;
    float scroll;
    size_t x, y;
    uint32_t colour;
  } probes[] = {{shadowed, 90, 100, 5, 0xffcc00ccu}, {shadowed, 70, 100, 2, 0xffff8800u},
                {scaled, 40, 85, 5, 0xffcc6600u}};
  for (const Probe& p : probes) {
    Harness h;
    page::Page page = h.html(p.markup);
    page.scroll_y = p.scroll;
    Window w;
    page::Page::paint(w.in, &page, {0, 0, 200, 150});
    EXPECT_EQ(w.at(p.x, p.y), p.colour) << "scroll " << p.scroll;
  }
}

// What the page keeps by node id (form values, element scroll offsets, SVG
// markup, frame rectangles) goes with the nodes a sweep released and stays
// with the others, whichever of those maps hold entries and whichever ids
// go: seeded choices of both.
TEST(PageModel, ReleasedNodesLeaveTheMapsKeptByNodeId) {
  Harness h;
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    page::Page page = h.html("<!doctype html><body><p>kept</p></body>");
    std::vector<dom::NodeId> made;
    {
      auto doc = page.document->borrow_mut();
      for (uint32_t i = 0, n = 1 + rng() % 80; i < n; ++i) made.push_back(doc->create_element("div", {}));
    }
    // Each map holds entries for some of the ids, or none at all.
    const bool used[4] = {rng() % 2 == 0, rng() % 2 == 0, rng() % 2 == 0, rng() % 2 == 0};
    // Entries for one id in `sparse` on average: a handful, or most ids.
    const uint32_t sparse = 1 + rng() % 12;
    std::vector<bool> entry(made.size()), gone(made.size());
    for (size_t i = 0; i < made.size(); ++i) {
      entry[i] = rng() % sparse == 0;
      gone[i] = rng() % 2 == 0;
      if (!entry[i]) continue;
      if (used[0]) (*page.form_state)[made[i]] = "typed";
      if (used[1]) page.element_scroll[made[i]] = {0, 5};
      if (used[2]) page.svg_markup[made[i]] = std::make_shared<const std::string>("<svg/>");
      if (used[3]) page.page_state->borrow_mut()->iframe_rects[made[i]] = {1, 2, 3, 4};
    }
    {
      auto doc = page.document->borrow_mut();
      for (size_t i = 0; i < made.size(); ++i)
        if (gone[i]) doc->release(made[i]);
    }
    page.forget_released_nodes();
    auto frames = page.page_state->borrow();
    for (size_t i = 0; i < made.size(); ++i) {
      SCOPED_TRACE(i);
      const dom::NodeId id = made[i];
      const bool held = entry[i] && !gone[i];
      EXPECT_EQ(page.form_state->contains(id), used[0] && held);
      EXPECT_EQ(page.element_scroll.contains(id), used[1] && held);
      EXPECT_EQ(page.svg_markup.contains(id), used[2] && held);
      EXPECT_EQ(frames->iframe_rects.contains(id), used[3] && held);
    }
  }
}
