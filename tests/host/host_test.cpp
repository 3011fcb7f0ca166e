// The page host: request queue, snapshot queries, layout flushes and network operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

#include "base/channel.h"
#include "js/engine.h"
#include "js/realm.h"
#include "page/activation.h"
#include "page/frames/frame.h"
#include "page/host/host.h"
#include "paint/svg_entry.h"
#include "raster/image_cache.h"
#include "raster/surface.h"
#include "support/servers.h"
#include "svg/render.h"
#include "text/context.h"

namespace {

using namespace std::chrono_literals;

std::shared_ptr<text::TextContext> text_context() {
  static std::shared_ptr<text::TextContext> text = [] {
    auto cx = text::TextContext::create();
    return cx ? std::shared_ptr<text::TextContext>(std::move(*cx)) : nullptr;
  }();
  return text;
}

#define NEED_FONTS()                                       \
  if (!text_context()) {                                   \
    if (std::getenv("CI")) FAIL() << "no installed fonts"; \
    GTEST_SKIP() << "no installed fonts";                  \
  }

struct Harness {
  std::shared_ptr<pool::WorkerPool> workers = pool::WorkerPool::start();
  std::shared_ptr<page::ResultChannel> channel = std::make_shared<page::ResultChannel>();
  page::PageServices services;
  std::shared_ptr<base::Cell<permissions::PermissionTable>> table =
      std::make_shared<base::Cell<permissions::PermissionTable>>();
  std::optional<page::Page> page;
  std::shared_ptr<host::PageHost> host;

  // With `scripted`, the page has a script realm served by a host of its own.
  explicit Harness(std::string_view markup, const char* url = "https://news.test/p.html", bool scripted = false) {
    services.client = std::make_shared<net::NetClient>();
    services.pool = workers;
    services.net_log = std::make_shared<page::NetLogSink>(channel, 1, 1);
    services.text = text_context();
    services.shields = shields::load(std::nullopt);
    services.viewport = {400, 300};
    services.referrer = net::Url::parse("https://ref.test/");
    if (scripted) {
      page::PageServices lent = services;
      services.script_host = [lent, table = table](const page::Page& p) -> std::shared_ptr<js::Host> {
        return host::PageHost::for_page(p, lent, table);
      };
    }
    page = page::Page::commit_document(page::LoadOutcome::from_html(*net::Url::parse(url), markup, {}),
                                       *services.shields, services, std::nullopt);
    host = host::PageHost::for_page(*page, services, table);
    if (scripted) page->ensure_realm();
  }
  // The script's completion value, or the error it threw; `box` and
  // `inner` name the elements of those ids.
  std::string eval(std::string_view script) {
    std::string named = "var box = document.getElementById('box'), inner = document.getElementById('inner'); ";
    auto answer = page->engine->eval(named + std::string(script));
    return answer ? *answer : "error: " + answer.error();
  }
  uint64_t layouts() { return page->render->borrow()->layout_generation; }
  std::vector<render::HostRequest> drain() { return std::exchange(*page->requests->borrow_mut(), {}); }
  void lay_out() { page->update(*services.text, 400, 300); }
  dom::NodeId id(std::string_view name) { return *page->document->borrow()->get_element_by_id(name); }
};

// In a right-to-left element the logical sides map to the other physical
// ones, and the later of a logical and a physical declaration of one side
// wins, also after the text is written back (no shorthand that would move
// a physical longhand before a logical one). Chromium's figures.
TEST(PageHost, LogicalSidesKeepTheirPlaceAmongPhysicalOnes) {
  Harness h("<!doctype html><body><div id=box dir=rtl>x</div>", "https://news.test/p.html", true);
  h.eval("var s = box.style, cs = getComputedStyle(box);");
  struct Case {
    const char* script;
    const char* want;
  } cases[] = {
      {"s.cssText = 'border-style: solid; border-width: 0; border-inline-width: 1px 13px; border-right-width: 29px';"
       "cs.borderLeftWidth + ' ' + cs.borderRightWidth + ' ' +"
       "getComputedStyle(document.body.appendChild(box.cloneNode(true))).borderLeftWidth",
       "13px 29px 13px"},
      {"s.cssText = 'padding-inline-start: 5px; padding-left: 2px';"
       "cs.paddingInlineStart + ' ' + cs.paddingInlineEnd + ' ' + cs.paddingRight",
       "5px 2px 5px"},
      {"s.cssText = ''; s.marginInlineStart = '4px'; s.marginLeft = '3px'; s.marginInlineEnd = '6px';"
       "cs.marginLeft + ' ' + cs.marginRight",
       "6px 4px"},
  };
  for (const Case& c : cases) EXPECT_EQ(h.eval(c.script), c.want) << c.script;
}

TEST(PageHost, QueueKeepsOrderAndCopies) {
  Harness h("<p>x</p>");
  h.host->navigate(*net::Url::parse("https://a.test/"), false, *net::Url::parse("https://from.test/p?q"),
                   net::ReferrerPolicy::NoReferrer);
  h.host->navigate(*net::Url::parse("https://b.test/"), false, *net::Url::parse("https://from.test/"),
                   net::ReferrerPolicy::Empty);
  h.host->alert("hi");
  h.host->history_go(-1);
  page::note_user_activation(*h.page->host_state->borrow_mut(), std::chrono::steady_clock::now());
  EXPECT_TRUE(h.host->open_window(*net::Url::parse("https://c.test/")));
  h.host->print();
  auto queued = h.drain();
  ASSERT_EQ(queued.size(), 6u);
  EXPECT_EQ(std::get<render::HostRequest::Navigate>(queued[0].value).target.host, "a.test");
  EXPECT_EQ(std::get<render::HostRequest::Navigate>(queued[0].value).initiator->serialize(), "https://from.test/p?q");
  EXPECT_EQ(std::get<render::HostRequest::Navigate>(queued[0].value).policy, net::ReferrerPolicy::NoReferrer);
  EXPECT_EQ(std::get<render::HostRequest::Navigate>(queued[1].value).target.host, "b.test");
  EXPECT_EQ(std::get<render::HostRequest::Alert>(queued[2].value).message, "hi");
  EXPECT_EQ(std::get<render::HostRequest::HistoryGo>(queued[3].value).delta, -1);
  EXPECT_TRUE(std::holds_alternative<render::HostRequest::OpenWindow>(queued[4].value));
  EXPECT_TRUE(std::holds_alternative<render::HostRequest::Print>(queued[5].value));
  EXPECT_FALSE(h.host->confirm("sure?"));
  EXPECT_FALSE(h.host->prompt("name?", "x"));
  EXPECT_TRUE(h.drain().empty());
}

// Each click or key press lets a script open one window within five seconds;
// without one (a script on its own, or a loop) nothing is queued.
TEST(PageHost, OpenWindowNeedsAFreshUserActivation) {
  Harness h("<p>x</p>");
  auto url = *net::Url::parse("https://pop.test/");
  auto now = std::chrono::steady_clock::now();
  auto activate = [&](std::chrono::steady_clock::time_point at) {
    page::note_user_activation(*h.page->host_state->borrow_mut(), at);
  };
  EXPECT_FALSE(h.host->open_window(url));
  activate(now);
  EXPECT_TRUE(h.host->open_window(url));
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(h.host->open_window(url));
  EXPECT_EQ(h.drain().size(), 1u);
  activate(now - 6s);
  EXPECT_FALSE(h.host->open_window(url));
  activate(now - 4s);
  EXPECT_TRUE(h.host->open_window(url));
  EXPECT_EQ(h.drain().size(), 1u);
}

// A script writes or reads the clipboard only within five seconds of a
// click or key press: on its own (a timer, the page's load) it is refused at
// once and nothing reaches the browser. Activation is not used up, so a
// copy button may write more than once.
TEST(PageHost, ClipboardNeedsAFreshUserActivation) {
  Harness h("<p>x</p>");
  auto now = std::chrono::steady_clock::now();
  auto activate = [&](std::chrono::steady_clock::time_point at) {
    page::note_user_activation(*h.page->host_state->borrow_mut(), at);
  };
  EXPECT_FALSE(h.host->write_clipboard(1, "planted"));
  EXPECT_FALSE(h.host->request_permission(2, "clipboard-read"));
  EXPECT_TRUE(h.host->request_permission(3, "notifications"));
  EXPECT_EQ(h.drain().size(), 1u);
  activate(now - 6s);
  EXPECT_FALSE(h.host->write_clipboard(4, "late"));
  EXPECT_FALSE(h.host->request_permission(5, "clipboard-read"));
  EXPECT_TRUE(h.drain().empty());
  activate(now - 4s);
  EXPECT_TRUE(h.host->write_clipboard(6, "copied"));
  EXPECT_TRUE(h.host->write_clipboard(7, "again"));
  EXPECT_TRUE(h.host->request_permission(8, "clipboard-read"));
  auto queued = h.drain();
  ASSERT_EQ(queued.size(), 3u);
  auto& feature = std::get<render::FeatureRequest>(queued[1].value);
  EXPECT_EQ(std::get<render::FeatureRequest::WriteClipboard>(feature.value).text, "again");
}

TEST(PageHost, ScrollToAnswersAtOnce) {
  Harness h("<p>x</p>");
  h.host->scroll_to(0, 500);
  EXPECT_EQ(h.host->scroll_position(), (std::pair<float, float>{0, 500}));
  auto queued = h.drain();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(std::get<render::HostRequest::ScrollTo>(queued[0].value).y, 500);
}

TEST(PageHost, PermissionRequestsAreValidatedFirst) {
  Harness h("<p>x</p>");
  EXPECT_FALSE(h.host->request_permission(1, "notifications,bogus"));
  EXPECT_TRUE(h.drain().empty());
  EXPECT_TRUE(h.host->request_permission(2, "notifications,geolocation"));
  auto queued = h.drain();
  ASSERT_EQ(queued.size(), 1u);
  auto& feature = std::get<render::FeatureRequest>(queued[0].value);
  auto& ask = std::get<render::FeatureRequest::RequestPermission>(feature.value);
  EXPECT_EQ(ask.names, "notifications,geolocation");
  EXPECT_EQ(ask.request_id, 2u);
}

TEST(PageHost, FullscreenWakesOnlyWithAWaker) {
  Harness h("<p>x</p>");
  h.host->set_fullscreen(true);
  EXPECT_EQ(h.drain().size(), 1u);
  EXPECT_FALSE(h.host->waker());
  int posts = 0;
  auto waker = std::make_shared<pool::UiWaker>([&posts] { ++posts; });
  auto with = host::PageHost::for_page(*h.page, [&] {
    page::PageServices s = h.services;
    s.waker = waker;
    return s;
  }(), h.table);
  with->set_fullscreen(false);
  EXPECT_EQ(posts, 1);
  ASSERT_TRUE(with->waker());
}

TEST(PageHost, PermissionState) {
  Harness h("<p>x</p>");
  using permissions::Decision;
  using permissions::PermissionKind;
  h.table->borrow_mut()->decisions[{"https://news.test", PermissionKind::Geolocation}] = Decision::Allow;
  h.table->borrow_mut()->decisions[{"https://news.test", PermissionKind::Camera}] = Decision::Allow;
  h.table->borrow_mut()->decisions[{"https://news.test", PermissionKind::ClipboardRead}] = Decision::Block;
  struct Case {
    const char* names;
    const char* answer;
  } cases[] = {
      {"geolocation", "granted"},          {"camera", "denied"},       {"notifications,geolocation", "prompt"},
      {" notifications", "prompt"},        {"clipboard-read", "denied"}, {"geolocation,bogus", "prompt"},
  };
  for (const Case& c : cases) EXPECT_EQ(h.host->permission_state(c.names), c.answer) << c.names;

  Harness data("<p>x</p>", "data:text/html,x");
  EXPECT_EQ(data.host->permission_state("geolocation"), "denied");
  EXPECT_EQ(data.host->permission_state("bogus,geolocation"), "prompt");
}

TEST(PageHost, BeforeTheFirstLayout) {
  Harness h("<p>x</p>");
  EXPECT_EQ(h.host->layout_generation(), 0u);
  // Only a document holding an img with a source has pictures to wait for.
  EXPECT_EQ(h.host->images_pending(), false);
  EXPECT_EQ(Harness("<img src=a.png>").host->images_pending(), true);
  EXPECT_EQ(Harness("<img src=' '>").host->images_pending(), false);
  EXPECT_EQ(h.host->image_fetching(*net::Url::parse("https://news.test/any.png")), true);
  EXPECT_EQ(h.host->viewport_size(), (std::pair<float, float>{400, 300}));
  EXPECT_EQ(h.host->referrer()->host, "ref.test");
  EXPECT_EQ(h.host->stylesheet_state(*net::Url::parse("https://news.test/s.css"), "", std::nullopt), std::nullopt);
}

TEST(PageHost, FlushAnswersFromFreshLayout) {
  NEED_FONTS();
  Harness h("<div id=a style='height:20px'>x</div>");
  h.lay_out();
  dom::NodeId a = h.id("a");
  EXPECT_EQ(h.host->element_rect(a)->height, 20);
  // A script changes the document: the flush with the new counter restyles.
  h.page->document->borrow_mut()->element(a)->set_attribute("style", "height:70px");
  EXPECT_EQ(h.host->element_rect(a)->height, 20);
  h.host->flush_layout(1, false);
  EXPECT_EQ(h.host->element_rect(a)->height, 70);
  EXPECT_EQ(h.host->layout_generation(), 2u);
  EXPECT_EQ(h.host->computed_style(a)->height, css::LengthPercentage::px(70));
  // Nothing changed since: no layout.
  h.host->flush_layout(1, false);
  EXPECT_EQ(h.host->layout_generation(), 2u);
}

// A script reads the content of a closed details element as Chromium gives
// it: laid out below the summary with its own display, yet not visible to
// checkVisibility, while the details and the page scroll as if it were
// empty; opening the element shows the same rectangles in the flow.
TEST(PageHost, ClosedDetailsContentHasRectanglesButNoRoom) {
  NEED_FONTS();
  Harness h("<body style='margin:0;font:16px/20px sans-serif'><details id=d><summary id=s>s</summary>"
            "<div id=p style='height:3000px'>p</div></details><div id=after>a</div>",
            "https://news.test/p.html", true);
  h.lay_out();
  const char* read =
      "[d, s, p, after].map(e => e.getBoundingClientRect().y + ':' + e.offsetHeight + ':' + e.checkVisibility())"
      ".concat([getComputedStyle(p).display, d.scrollHeight, document.documentElement.scrollHeight]).join(' ')";
  EXPECT_EQ(h.eval(read), "0:20:true 0:20:true 20:3000:false 20:20:true block 20 300");
  EXPECT_EQ(h.eval("d.open = true; " + std::string(read)),
            "0:3020:true 0:20:true 20:3000:true 3020:20:true block 3020 3040");
}

// A script reads an inline element's rectangles one per line it spans, as
// headless Chromium gives them, and after a change that lays the page out
// again, those of a page made with the change.
TEST(PageHost, ClientRectsFollowTheLines) {
  NEED_FONTS();
  auto markup = [](const char* width) {
    return std::string("<body style='margin:0'><div id=box style='font:16px/20px sans-serif;width:") + width +
           "'><span id=inner>aaa bbb ccc ddd eee fff</span></div>";
  };
  const char* read =
      "var l = inner.getClientRects(); [l.length, l instanceof DOMRectList, l.item(l.length) === null]"
      ".concat([].map.call(l, r => [r.x, r.y, r.width, r.height].map(v => Math.round(v * 100) / 100).join(' ')))"
      ".join(', ')";
  Harness h(markup("100px"), "https://news.test/p.html", true);
  h.lay_out();
  EXPECT_EQ(h.eval(read), "2, true, true, 0 1 86.28 17, 0 21 75.05 17");  // as Chromium
  EXPECT_EQ(h.eval("box.getClientRects().length + ' ' + document.createElement('b').getClientRects().length"), "1 0");
  Harness fresh(markup("60px"), "https://news.test/p.html", true);
  fresh.lay_out();
  EXPECT_EQ(h.eval("box.style.width = '60px'; " + std::string(read)), fresh.eval(read));
  EXPECT_EQ(fresh.eval("inner.getClientRects().length"), "3");
}

// A range over characters of a text node has a rectangle per line fragment
// it reaches, from the glyphs there: offsets count through white space that
// collapsed, a collapsed range is a caret, and a point over a character
// finds that character's offset again. As in Chromium, a space after an
// element's end that ends a line stands at the start of the next, and the
// character after a soft hyphen a line broke at holds the hyphen first.
TEST(PageHost, TextRangeRectsFollowTheGlyphs) {
  NEED_FONTS();
  Harness h("<body style='margin:0;font:16px/20px sans-serif'><div id=box style='width:100px'>"
            "<span id=inner>aaa bbb ccc ddd eee fff</span></div><p id=ws>x    y</p><p id=one>x y</p>"
            "<div style='width:50px'><a id=link>aaa</a> bbb</div><div id=shy style='width:1px'>ab&shy;cd</div>",
            "https://news.test/p.html", true);
  h.lay_out();
  h.eval("var t = inner.firstChild, ws = document.getElementById('ws').firstChild,"
         " one = document.getElementById('one').firstChild, after = link.nextSibling,"
         " hyphenated = document.getElementById('shy').firstChild;"
         "function rects(n, a, b) { const r = new Range(); r.setStart(n, a); r.setEnd(n, b); return [...r.getClientRects()]; }"
         "function across(a, b) { return a.length === 1 && b.length === 1 && Math.abs(a[0].x - b[0].x) < 0.01 &&"
         " Math.abs(a[0].width - b[0].width) < 0.01; }"
         "var lines = inner.getClientRects();");
  struct Case {
    const char* what;
    const char* check;
  };
  const Case cases[] = {
      {"one character is one glyph wide, not the line",
       "const a = rects(t, 0, 1)[0]; a.x === lines[0].x && a.width > 0 && a.width < lines[0].width / 5"},
      // Each rectangle takes its edges out to 64ths of a pixel, as Chromium's.
      {"widths add up along the text",
       "Math.abs(rects(t, 0, 1)[0].width + rects(t, 1, 3)[0].width - rects(t, 0, 3)[0].width) <= 2 / 64"},
      {"a range across the wrap has a rectangle on each line",
       "const l = rects(t, 8, 15); l.length === 2 && l[0].y === lines[0].y && l[1].y === lines[1].y &&"
       " l[1].x === lines[1].x"},
      {"the text on the second line starts at its left",
       "const d = rects(t, 12, 15)[0]; d.x === lines[1].x && d.y === lines[1].y"},
      {"a caret has no width and stands after the character before it",
       "const c = rects(t, 1, 1); c.length === 1 && c[0].width === 0 && Math.abs(c[0].x - rects(t, 0, 1)[0].right) < 0.01"},
      {"collapsed spaces are the one space they became", "across(rects(ws, 1, 5), rects(one, 1, 2))"},
      {"the character after collapsed spaces is where it was drawn", "across(rects(ws, 5, 6), rects(one, 2, 3))"},
      {"the bounding rectangle covers the lines",
       "const r = new Range(); r.setStart(t, 8); r.setEnd(t, 15); const b = r.getBoundingClientRect();"
       " b.top === lines[0].top && b.bottom === lines[1].bottom"},
      {"a point over a character finds its offset",
       "const g = rects(t, 13, 14)[0]; const c = document.caretRangeFromPoint(g.x + 1, g.y + g.height / 2);"
       " c.startContainer === t && c.startOffset === 13 && c.collapsed"},
      {"a caret position answers the same",
       "const g = rects(t, 5, 6)[0]; const p = document.caretPositionFromPoint(g.x + 1, g.y + 2);"
       " p.offsetNode === t && p.offset === 5 && Math.abs(p.getClientRect().x - g.x) < 0.01"},
      {"a space after an element's end that ends a line is a caret at the next line's start",
       "const s = rects(after, 0, 1), b = rects(after, 1, 2)[0]; s.length === 1 && s[0].width === 0 &&"
       " s[0].x === b.x && s[0].y === b.y && b.y > rects(link.firstChild, 0, 1)[0].y"},
      {"the character after a soft hyphen a line broke at holds the hyphen first",
       "const l = rects(hyphenated, 3, 4), h = rects(hyphenated, 2, 3)[0]; l.length === 2 && h.width > 0 &&"
       " l[0].x === h.x && l[0].y === h.y && l[0].width === h.width && l[1].y > h.y"},
  };
  for (const Case& c : cases) EXPECT_EQ(h.eval(std::string("{ ") + c.check + " }"), "true") << c.what;
}

// A fixed-position box and everything inside it stay where they are in the
// viewport as the page scrolls: their client rectangles do not move, and
// their document rectangles move with the scroll. A box in flow moves up.
TEST(PageHost, FixedBoxesKeepTheirClientRectsWhenThePageScrolls) {
  NEED_FONTS();
  Harness h("<body style='margin:0'><div id=box style='position:fixed;top:10px;left:20px;width:50px;height:30px'>"
            "<p id=inner style='margin:5px;font:16px/20px sans-serif'><span id=s>x</span></p></div>"
            "<div id=flow style='height:2000px'></div>",
            "https://news.test/p.html", true);
  h.lay_out();
  const char* read =
      "['box', 'inner', 's', 'flow'].map(n => { var e = document.getElementById(n), r = e.getBoundingClientRect(),"
      " l = e.getClientRects()[0]; return n + ' ' + r.x + ' ' + r.y + ' ' + l.y; }).join(', ')";
  EXPECT_EQ(h.eval(read), "box 20 10 10, inner 25 15 15, s 25 16 16, flow 0 0 0");
  EXPECT_EQ(h.eval(std::string("scrollTo(0, 500); ") + read),
            "box 20 10 10, inner 25 15 15, s 25 16 16, flow 0 -500 -500");
  // The fixed box has no offset parent: its offsets are its place in the viewport.
  EXPECT_EQ(h.eval("[box.offsetTop, box.offsetLeft, inner.offsetTop, inner.offsetLeft].join(' ')"), "10 20 5 5");
  auto r = h.host->element_rect(h.id("inner"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->y, 515);
}

// The offsets of what lies in a table whose borders collapse run from the
// padding edge the table and its cells were laid out with, inside their
// halves of the widest borders along each edge rather than the widths
// their styles set, in either direction. Figures as Chromium gives them
// (with its fonts the second row starts a pixel lower).
TEST(PageHost, OffsetsInCollapsedBorderTablesStartInsideTheHalfBorders) {
  NEED_FONTS();
  Harness h("<body style='margin:0;font:16px/20px \"DejaVu Sans\"'><table style='border-collapse:collapse;"
            "border:6px solid'><tr><td id=a style='border-left:9px solid red'>a</td><td id=b style='border-top:5px"
            " solid'>bb</td></tr><tr><td id=c>c</td><td id=d>d<span id=s>x</span></td></tr></table>"
            "<table dir=rtl style='border-collapse:collapse;border:5px solid;margin-left:20px'><tr><td id=e"
            " style='border-left:3px solid red'>a</td><td id=f style='border-right:8px solid'>bb</td></tr></table>",
            "https://news.test/p.html", true);
  h.lay_out();
  EXPECT_EQ(h.eval("['a', 'b', 'c', 'd', 's', 'e', 'f'].map(n => { var e = document.getElementById(n);"
                   " return e.offsetLeft + ',' + e.offsetTop; }).join(' ')"),
            "0,0 16,0 0,24 16,24 11,1 29,0 0,0");
}

// A sticky header moves with the page's scroll once the viewport's top
// passes it, and stops at its containing block's bottom: its client
// rectangles, the rectangles of what is inside it, its offsets and the
// element found at a point all follow it. The figures are headless
// Chromium's for the same page.
TEST(PageHost, StickyBoxesFollowTheScrollInTheirGeometry) {
  NEED_FONTS();
  Harness h("<body style='margin:0'><div id=sec style='height:1000px'><div style='height:100px'></div>"
            "<div id=head style='position:sticky;top:10px;height:40px'><p id=in style='margin:5px;height:10px'></p>"
            "</div></div><div id=after style='height:2000px'></div>",
            "https://news.test/p.html", true);
  h.lay_out();
  const char* read =
      "['head', 'in', 'after'].map(n => { var e = document.getElementById(n), r = e.getBoundingClientRect(),"
      " l = e.getClientRects()[0]; return n + ' ' + r.y + ' ' + l.y; }).concat([head.offsetTop,"
      " document.elementFromPoint(100, 20).id]).join(', ')";
  // The paragraph's top margin collapses through the header's.
  EXPECT_EQ(h.eval(read), "head 105 105, in 105 105, after 1000 1000, 105, ");
  EXPECT_EQ(h.eval(std::string("scrollTo(0, 500); ") + read), "head 10 10, in 10 10, after 500 500, 510, head");
  EXPECT_EQ(h.eval(std::string("scrollTo(0, 980); ") + read),
            "head -20 -20, in -20 -20, after 20 20, 960, after");
}

// A script scrolls a scroll container by the offsets the page paints and
// hit-tests with, held to its scroll range; the window to the document's.
// The answers are headless Chromium's for the same page (no scrollbars).
constexpr const char* kScroller =
    "<body style='margin:0'><div id=box style='width:200px;height:100px;overflow:auto;border:5px solid'>"
    "<div style='width:500px;height:1000px'><div style='height:300px'></div>"
    "<div id=inner style='height:20px;margin-left:30px'></div></div></div><div id=flow style='height:2000px'></div>";

TEST(PageHost, ScriptScrollsOfAnElementAreHeldToItsRange) {
  NEED_FONTS();
  Harness h(kScroller, "https://news.test/p.html", true);
  h.lay_out();
  struct Case {
    const char* script;
    const char* offsets;  // scrollLeft and scrollTop after it
  } cases[] = {
      {"box.scrollTop = 5000", "0 900"},
      {"box.scrollTop = -20", "0 0"},
      {"box.scrollTop = NaN", "0 0"},
      {"box.scrollLeft = '120'", "120 0"},
      {"box.scrollTo(10, 20)", "10 20"},
      {"box.scrollTo({top: 50})", "0 50"},
      {"box.scrollTo({left: 1e9, top: 1e9})", "300 900"},
      {"box.scrollBy(0, 40); box.scrollBy({top: 40, left: 5})", "5 80"},
      {"box.scroll(Infinity, 30)", "0 30"},
      {"box.scrollTop = box.scrollHeight", "0 900"},
      {"box.scrollTo(5, 5); box.scrollTo()", "5 5"},
      {"box.scrollTo(5, 5); box.scrollTo({})", "5 5"},
      {"box.scrollTop = 900; box.scrollTop + box.clientHeight >= box.scrollHeight", "0 900"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(h.eval(std::string("box.scrollTo(0, 0); ") + c.script + "; box.scrollLeft + ' ' + box.scrollTop"),
              c.offsets)
        << c.script;
  }
  EXPECT_EQ(h.eval("box.scrollTop = 900; box.scrollTop + box.clientHeight >= box.scrollHeight"), "true");
  // A box that does not scroll keeps its offsets at 0.
  EXPECT_EQ(h.eval("var flow = document.getElementById('flow'); flow.scrollTop = 50; flow.scrollTop"), "0");
  // The page stops at the bottom of its content.
  EXPECT_EQ(h.eval("scrollTo(0, 100000); [scrollY, document.documentElement.scrollHeight].join(' ')"), "1810 2110");
  EXPECT_EQ(h.eval("scrollBy(0, -100000); scrollY"), "0");
  // The root's scroll size takes in boxes reaching past the root's own box.
  Harness wide("<body style='margin:0'><div style='position:absolute;left:1500px;top:1200px;width:100px;"
               "height:50px'></div><div style='width:100px;margin-left:1700px;height:10px'></div>",
               "https://news.test/p.html", true);
  wide.lay_out();
  EXPECT_EQ(wide.eval("var d = document.documentElement; scrollTo(1e6, 1e6);"
                      " [d.scrollWidth, d.scrollHeight, scrollX, scrollY].join(' ')"),
            "1800 1250 1400 950");
}

// A fieldset that scrolls keeps its legend still: the area below the
// legend scrolls, its content is what the scroll sizes and range measure,
// and the legend keeps its place for geometry and hit tests. Figures as
// headless Chromium gives them for the same page.
TEST(PageHost, AScrolledFieldsetKeepsItsLegendStill) {
  NEED_FONTS();
  Harness h("<body style='margin:0;font:16px/20px sans-serif'><fieldset id=f style='overflow:hidden;height:100px;"
            "width:200px;min-width:0;border:5px solid;padding:10px;margin:0'><legend id=l style='height:40px;"
            "width:100px;padding:0'>Legend</legend><div id=a style='height:300px;width:400px'>a</div></fieldset>",
            "https://news.test/p.html", true);
  h.lay_out();
  EXPECT_EQ(h.eval("[f.scrollWidth, f.scrollHeight, f.clientWidth, f.clientHeight].join(' ')"), "420 320 220 120");
  EXPECT_EQ(h.eval("function r(e) { var b = e.getBoundingClientRect(); return [b.x, b.y, b.width, b.height]; }"
                   "function at(x, y) { var e = document.elementFromPoint(x, y); return e ? e.id : 'none'; }"
                   "f.scrollTop = 1e6; f.scrollLeft = 1e6;"
                   "[f.scrollLeft, f.scrollTop, r(l), r(a), at(30, 20), at(30, 45), at(150, 20)].join(' ')"),
            "200 235 15,0,100,40 -185,-185,400,300 l a f");
}

// A right-to-left box's content runs from its right edge: what spills out
// to the left (with the margins and the end padding there) is in its
// scrollWidth, what lies past the right is not, and scrollLeft runs from
// -(scrollWidth - clientWidth) to 0, moving the content right. Figures as
// headless Chromium gives them for the same page.
TEST(PageHost, RightToLeftBoxesScrollToTheLeft) {
  NEED_FONTS();
  Harness h("<body style='margin:0'><div id=b dir=rtl style='width:200px;height:50px;overflow:hidden;"
            "padding:0 7px'><div id=i style='width:500px;height:10px;margin-left:20px'></div></div>"
            "<div id=c dir=rtl style='width:200px;height:50px;overflow:hidden;padding:0 7px'><div "
            "style='width:100px;height:10px;margin-right:-50px'></div></div>",
            "https://news.test/p.html", true);
  h.lay_out();
  EXPECT_EQ(h.eval("var b = document.getElementById('b'), i = document.getElementById('i'),"
                   " c = document.getElementById('c'); var r = [b.scrollWidth, b.clientWidth, c.scrollWidth,"
                   " b.scrollLeft, i.getBoundingClientRect().left];"
                   " b.scrollLeft = -100; r.push(b.scrollLeft, i.getBoundingClientRect().left);"
                   " b.scrollLeft = 30; r.push(b.scrollLeft);"
                   " b.scrollTo(-1e6, 0); r.push(b.scrollLeft, i.getBoundingClientRect().left,"
                   " document.elementFromPoint(10, 5).id, document.elementFromPoint(30, 5).id);"
                   " b.scrollBy(25, 0); r.push(b.scrollLeft); c.scrollLeft = -50; r.push(c.scrollLeft); r.join(' ')"),
            "534 214 214 0 -293 -100 -193 0 -320 27 b i -295 0");
}

// A right-to-left page scrolls as such a box does: its scroll width runs
// from the viewport's right edge over what spills out to the left, and
// scrollX from -(scrollWidth - clientWidth) to 0 for scrollTo, scrollBy,
// scrollLeft and scrolling into view; fixed boxes stay. The body's
// direction is the viewport's, as in Chromium (whose figures these are, in
// a viewport as wide).
TEST(PageHost, RightToLeftPagesScrollToTheLeft) {
  NEED_FONTS();
  const std::string content = "<div id=w style='width:1000px;height:10px'></div><div id=l style='width:10px;"
                              "height:10px;margin-right:900px'></div><div id=f style='position:fixed;right:0;"
                              "top:0;width:20px;height:20px'></div>";
  Harness h("<html dir=rtl><body style='margin:0'>" + content, "https://news.test/p.html", true);
  h.lay_out();
  EXPECT_EQ(h.eval("var e = document.scrollingElement; function g(i) { return"
                   " Math.round(document.getElementById(i).getBoundingClientRect().left); }"
                   " var r = [e.scrollWidth, e.clientWidth, scrollX, g('w'), g('l'), g('f')];"
                   " scrollTo(-1e6, 0); r.push(scrollX, e.scrollLeft, g('w'), g('l'), g('f'),"
                   " document.elementFromPoint(95, 15).id);"
                   " scrollBy(100, 0); r.push(scrollX); scrollTo(50, 0); r.push(scrollX);"
                   " document.getElementById('l').scrollIntoView(); r.push(scrollX, g('l'));"
                   " e.scrollLeft = -123; r.push(pageXOffset); r.join(' ')"),
            "1000 400 0 -600 -510 380 -600 -600 0 90 380 l -500 0 -510 0 -123");
  // The body's direction rules over the root's.
  Harness ltr("<html dir=rtl><body dir=ltr style='margin:0'>" + content, "https://news.test/p.html", true);
  ltr.lay_out();
  EXPECT_EQ(ltr.eval("scrollTo(-1e6, 0); var a = scrollX; scrollTo(1e6, 0); a + ' ' + scrollX"), "0 600");
  Harness rtl("<html><body dir=rtl style='margin:0'>" + content, "https://news.test/p.html", true);
  rtl.lay_out();
  EXPECT_EQ(rtl.eval("scrollTo(1e6, 0); var a = scrollX; scrollTo(-1e6, 0); a + ' ' + scrollX"), "0 -600");
}

// What an element scrolls over and how far a script scrolls it, by its
// overflow and its content: scrollWidth and scrollHeight, the offsets after
// scrollTo(1e6, 1e6), the client rectangle's left and top of the element
// with id c, and the element under the box's client area's top left corner
// (5 px in). Each box (with id e) has the padding, width and height `%`
// stands for. The answers are headless Chromium's for the same pages.
TEST(PageHost, ScrollSizesAndRangesFollowTheOverflowAndTheContent) {
  NEED_FONTS();
  struct Case {
    const char* markup;
    const char* figures;
  } cases[] = {
      // hidden: a script scrolls it to its end; the child's margins and the end padding count
      {"<div id=e style='overflow:hidden;%'><div id=c style='width:200px;height:200px;margin:5px 7px 11px 13px'></div></div>",
       "280 256 120 116 -67 -101 c"},
      // clip: no scroll container; its content's border boxes count
      {"<div id=e style='overflow:clip;%'><div id=c style='width:300px;height:300px'></div></div>",
       "340 310 0 0 40 10 e"},
      // clip along x, hidden along y: only y scrolls
      {"<div id=e style='overflow:clip hidden;%'><div id=c style='width:300px;height:300px'></div></div>",
       "360 340 0 200 40 -190 e"},
      // hidden along x, auto along y: both scroll
      {"<div id=e style='overflow:hidden auto;%'><div id=c style='width:300px;height:300px'></div></div>",
       "360 340 200 200 -160 -190 c"},
      // visible: the padding box grown to the content, without end padding
      {"<div id=e style='border:5px solid;%'><div id=c style='width:300px;height:300px;margin:5px'></div></div>",
       "345 315 0 0 50 20 e"},
      // visible: the padding box, not the border box
      {"<div id=e style='border:5px solid;%'><div id=c style='height:10px'></div></div>",
       "160 140 0 0 45 15 e"},
      // the last child's bottom margin, collapsed through it
      {"<div id=e style='overflow:auto;%'><div id=c><div style='height:100px;margin-bottom:50px'></div></div></div>",
       "160 190 0 50 40 -40 e"},
      // the margins collapsed after the last child
      {"<div id=e style='overflow:auto;%'><div id=c style='height:100px;margin-bottom:20px'></div><div style='margin:40px 0'></div></div>",
       "160 180 0 40 40 -30 e"},
      // a float's margin box
      {"<div id=e style='overflow:hidden;%'><div id=c style='float:left;width:150px;height:120px;margin:0 30px 40px 0'></div></div>",
       "240 200 80 60 -40 -50 c"},
      // an absolutely positioned box it contains: its border box alone
      {"<div id=e style='overflow:hidden;position:relative;%'><div id=c style='position:absolute;left:50px;top:60px;width:300px;height:300px;margin:0 30px 40px 0'></div></div>",
       "350 360 190 220 -140 -160 c"},
      // one placed against a box outside it: none
      {"<div id=e style='overflow:hidden;%'><div id=c style='position:absolute;left:50px;top:60px;width:300px;height:300px'></div></div>",
       "160 140 0 0 50 60 e"},
      // a nested clipping box's content: none
      {"<div id=e style='overflow:hidden;%'><div id=c style='height:20px;overflow:hidden'><div style='width:170px;height:200px'></div></div></div>",
       "160 140 0 0 40 10 e"},
      // a visible child's content: its border box
      {"<div id=e style='overflow:hidden;%'><div id=c style='height:20px'><div id=g style='width:170px;height:200px;margin:0 10px 10px 0'></div></div></div>",
       "210 210 50 70 -10 -60 g"},
      // a translated child: where it is moved to, and its margin box where it was
      {"<div id=e style='overflow:hidden;%'><div id=c style='transform:translate(100px,50px);width:150px;height:120px;margin:0 30px 40px 0'></div></div>",
       "290 200 130 60 10 0 e"},
      // a scaled child: its scaled border box
      {"<div id=e style='overflow:hidden;%'><div id=c style='height:10px'></div><div style='transform:scale(3);width:50px;height:50px;margin-left:100px'></div></div>",
       "240 140 80 0 -40 10 e"},
      // a relatively positioned child: its border box where it is, its margin box where it was
      {"<div id=e style='overflow:hidden;%'><div id=c style='position:relative;left:10px;top:5px;width:150px;height:120px;margin:0 30px 40px 0'></div></div>",
       "240 200 80 60 -30 -45 c"},
      // a box without width: nothing past its margin box
      {"<div id=e style='overflow:hidden;%'><div id=c style='width:0;height:300px;position:relative;left:200px'></div></div>",
       "160 340 0 200 240 -190 e"},
      // an inline-block on a line: its margin and the end padding (the page has no
      // doctype, so the line holds no strut above the box)
      {"<div id=e style='overflow:hidden;white-space:nowrap;%'><span id=c style='display:inline-block;width:150px;height:10px;margin-right:30px'></span></div>",
       "240 140 80 0 -40 10 e"},
      // flex items' margin boxes
      {"<div id=e style='overflow:hidden;display:flex;%'><div id=c style='flex:none;width:80px;height:200px;margin:0 7px 11px 0'></div><div style='flex:none;width:80px;height:150px;margin:0 9px 50px 0'></div></div>",
       "236 251 76 111 -36 -101 c"},
      // border-box sizing
      {"<div id=e style='overflow:hidden;box-sizing:border-box;border:4px solid;%'><div id=c style='width:300px;height:300px'></div></div>",
       "360 340 268 248 -224 -234 c"},
  };
  const std::string box = "padding:10px 20px 30px 40px;width:100px;height:100px";
  for (const Case& c : cases) {
    std::string markup = c.markup;
    markup.replace(markup.find('%'), 1, box);
    Harness h("<body style='margin:0'>" + markup, "https://news.test/p.html", true);
    h.lay_out();
    EXPECT_EQ(h.eval("var e = document.getElementById('e'), f = [e.scrollWidth, e.scrollHeight];"
                     " e.scrollTo(1e6, 1e6); var r = document.getElementById('c').getBoundingClientRect(),"
                     " b = e.getBoundingClientRect(),"
                     " at = document.elementFromPoint(b.left + e.clientLeft + 5, b.top + e.clientTop + 5);"
                     " f.concat([e.scrollLeft, e.scrollTop, r.left, r.top, at ? at.id : '']).join(' ')"),
              c.figures)
        << markup;
  }
}

// A transformed element, and anything inside a transformed box, reads the
// bounding box of where the transforms draw it (through nested transforms,
// their origins, the translate, rotate and scale properties and the scroll
// offsets between), and elementFromPoint finds what is drawn there; the
// offsets stay where the flow put the box, against a transformed offset
// parent. The figures are headless Chromium's for the same pages.
TEST(PageHost, TransformedBoxesReadWhereTheyAreDrawn) {
  struct Case {
    const char* markup;
    const char* read;
    const char* figures;
  } cases[] = {
      {"<div id=e style='margin:10px;width:100px;height:50px;transform:rotate(90deg)'></div>", "R(e)",
       "35/-15/50/100"},
      {"<div style='width:100px;height:100px;transform:scale(2);transform-origin:0 0'><div id=e style='margin-left:5px;"
       "width:20px;height:10px;transform:translate(10px,5px) rotate(45deg)'></div></div>",
       "R(e) + ' ' + e.offsetLeft + ' ' + e.offsetTop + ' ' + e.offsetParent.tagName", "28.79/-1.21/42.43/42.43 5 0 DIV"},
      {"<div id=s style='overflow:hidden;width:200px;height:100px;transform:translateX(30px) skewX(20deg);"
       "transform-origin:0 0'><div style='height:80px'></div><div id=e style='width:40px;height:20px;scale:1.5'></div>"
       "<div id=after style='height:300px'></div></div>",
       "s.scrollTop = 20; R(e) + ' ' + e.offsetTop + ' ' + at(70, 70) + ' ' + at(45, 95) + ' ' + at(120, 95)",
       "40.02/55/70.92/30 80 e BODY after"},
      // The corner a rotation cuts off shows what is beneath.
      {"<div id=e style='margin:20px;width:100px;height:100px;transform:rotate(45deg)'></div>",
       "[at(25, 25), at(70, 70), at(70, 3), at(70, -10)].join(' ')", "BODY e e none"},
  };
  for (const Case& c : cases) {
    Harness h(std::string("<body style='margin:0'>") + c.markup, "https://news.test/p.html", true);
    h.lay_out();
    EXPECT_EQ(h.eval(std::string("var R = x => { var r = x.getBoundingClientRect(); return [r.x, r.y, r.width, r.height]"
                                 ".map(v => Math.round(v * 100) / 100).join('/'); }, at = (x, y) => {"
                                 " var t = document.elementFromPoint(x, y); return t ? t.id || t.tagName : 'none'; },"
                                 " e = document.getElementById('e'), s = document.getElementById('s'); ") +
                     c.read),
              c.figures)
        << c.markup;
  }
}

// The HTML inside an inline svg's foreignObject is hit and measured where
// the drawing shows it: through the svg's transforms and viewBox, cut to
// the foreignObject's rectangle unless its overflow is visible, the
// foreignObject itself answering over the rest of its rectangle (an HTML
// element of that name outside svg does not clip). The figures are
// headless Chromium's for the same page.
TEST(PageHost, ForeignObjectContentIsHitAndMeasuredWhereDrawn) {
  Harness h("<body style='margin:0'><svg id=s width=400 height=300 viewBox='0 0 200 150' "
            "style='position:absolute;left:20px;top:10px'><g transform='translate(20 10) rotate(15)'>"
            "<foreignObject id=fo x=10 y=5 width=100 height=60><div id=d style='width:80px;height:30px;"
            "background:red;margin:5px'></div><div id=d2 style='width:150px;height:20px'>x</div></foreignObject></g>"
            "<foreignObject id=fo2 x=120 y=80 width=50 height=30 style='overflow:visible'>"
            "<div id=e style='width:90px;height:50px'></div></foreignObject></svg><foreignobject id=h></foreignobject>",
            "https://news.test/p.html", true);
  h.lay_out();
  const std::string read =
      "var R = id => { var r = document.getElementById(id).getBoundingClientRect(); return [r.x, r.y, r.width, "
      "r.height].map(v => Math.round(v * 10) / 10).join('/'); }, at = (x, y) => { var t = "
      "document.elementFromPoint(x, y); return t ? t.id || t.tagName : 'none'; }; ";
  EXPECT_EQ(h.eval(read + "[R('d'), R('d2'), R('e'), document.getElementById('d').getClientRects().length].join(' ')"),
            "68.3/57.1/170.1/99.4 45.7/122.1/300.1/116.3 260/170/180/100 1");
  EXPECT_EQ(h.eval(read + "[[80, 60], [200, 100], [60, 50], [300, 230], [350, 250], [380, 270], [250, 180], "
                          "[100, 130]].map(p => at(p[0], p[1])).join(' ')"),
            "fo d s e e s s fo");
  EXPECT_EQ(h.eval("document.elementsFromPoint(200, 100).map(e => e.id || e.tagName).join(' ') + ' ' + "
                   "['fo', 'fo2', 'h'].map(id => getComputedStyle(document.getElementById(id)).overflow).join(' ')"),
            "d fo s HTML hidden visible visible");
}

// elementFromPoint answers with the element painted on top: stacking
// contexts made by any transform property, planes turned away with
// backface-visibility: hidden or lying behind the viewer, and the planes of
// preserve-3d spaces in their order by depth. The answers are headless
// Chromium's for the same pages at the same viewport size.
TEST(PageHost, ElementFromPointFindsWhatIsPaintedOnTop) {
  struct Case {
    const char* markup;
    std::vector<std::pair<int, int>> points;
    const char* answers;
  } cases[] = {
      // A box made a stacking context by each transform property (perspective, will-change, a
      // transform, the rotate, translate and scale properties, preserve-3d) keeps its raised child under a
      // later raised box.
      {"<style>.b{position:absolute;width:100px;height:100px}</style>"
       "<div style='position:absolute;left:0px;top:0;perspective:100px'>"
       "<div id=in0 class=b style='z-index:5;width:40px'></div></div>"
       "<div style='position:absolute;left:50px;top:0;will-change:transform'>"
       "<div id=in1 class=b style='z-index:5;width:40px'></div></div>"
       "<div style='position:absolute;left:100px;top:0;transform:translate(0)'>"
       "<div id=in2 class=b style='z-index:5;width:40px'></div></div>"
       "<div style='position:absolute;left:150px;top:0;rotate:0deg'>"
       "<div id=in3 class=b style='z-index:5;width:40px'></div></div>"
       "<div style='position:absolute;left:200px;top:0;transform-style:preserve-3d'>"
       "<div id=in4 class=b style='z-index:5;width:40px'></div></div>"
       "<div style='position:absolute;left:250px;top:0;translate:0'>"
       "<div id=in5 class=b style='z-index:5;width:40px'></div></div>"
       "<div style='position:absolute;left:300px;top:0;scale:1'>"
       "<div id=in6 class=b style='z-index:5;width:40px'></div></div>"
       "<div id=later class=b style='z-index:1;left:0;top:50px;width:400px'></div>",
       {{20, 20}, {20, 70}, {70, 70}, {120, 70}, {170, 70}, {220, 70}, {270, 70}, {320, 70}},
       "in0 later later later later later later later"},
      // A negative z-index child of such a box paints above the box's background, over the flow after it.
      {"<div style='will-change:transform;height:60px;background:#ccc' id=wc>"
       "<div id=neg style='position:relative;z-index:-1;height:40px;margin-left:20px;width:60px;background:red'>"
       "</div></div><div id=flow style='height:40px;margin-top:-30px;background:blue;width:200px'></div>",
       {{30, 10}, {30, 35}, {5, 5}, {100, 50}},
       "neg neg wc wc"},
      // Turned away with backface-visibility: hidden, a box is neither drawn nor hit.
      {"<div id=under style='width:300px;height:120px;perspective:400px'>"
       "<div id=away style='position:absolute;left:0;top:0;width:100px;height:100px;background:red;"
       "transform:rotateY(150deg);backface-visibility:hidden'></div>"
       "<div id=shown style='position:absolute;left:120px;top:0;width:100px;height:100px;background:green;"
       "transform:rotateY(150deg)'></div>"
       "<div id=toward style='position:absolute;left:240px;top:0;width:50px;height:100px;background:blue;"
       "transform:rotateY(30deg);backface-visibility:hidden'></div></div>",
       {{50, 50}, {170, 50}, {265, 50}},
       "under shown toward"},
      // A box pushed behind the viewer is not hit; one pulled nearer is hit where it grew to.
      {"<div id=under style='width:360px;height:140px;perspective:200px'>"
       "<div id=edge style='position:absolute;left:10px;top:10px;width:100px;height:100px;background:red;"
       "transform:rotateY(90deg)'></div>"
       "<div id=behind style='position:absolute;left:130px;top:10px;width:100px;height:100px;background:red;"
       "transform:translateZ(250px)'></div>"
       "<div id=near style='position:absolute;left:260px;top:40px;width:40px;height:40px;background:green;"
       "transform:translateZ(100px)'></div></div>",
       {{60, 60}, {180, 60}, {232, 60}, {300, 20}, {300, 120}, {340, 60}},
       "edge under under under under near"},
      // A cube: each face is hit where it shows, the front one over the back one.
      {"<div id=stage style='position:absolute;left:50px;top:20px;width:200px;height:200px;perspective:500px'>"
       "<div id=cube style='position:absolute;left:50px;top:50px;width:100px;height:100px;"
       "transform-style:preserve-3d;transform:rotateX(-20deg) rotateY(30deg)'>"
       "<div id=front style='position:absolute;width:100px;height:100px;background:red;"
       "transform:rotateY(0deg) translateZ(50px)'></div>"
       "<div id=back style='position:absolute;width:100px;height:100px;background:green;"
       "transform:rotateY(180deg) translateZ(50px)'></div>"
       "<div id=right style='position:absolute;width:100px;height:100px;background:blue;"
       "transform:rotateY(90deg) translateZ(50px)'></div>"
       "<div id=left style='position:absolute;width:100px;height:100px;background:yellow;"
       "transform:rotateY(-90deg) translateZ(50px)'></div>"
       "<div id=top style='position:absolute;width:100px;height:100px;background:purple;"
       "transform:rotateX(90deg) translateZ(50px)'></div>"
       "<div id=bottom style='position:absolute;width:100px;height:100px;background:orange;"
       "transform:rotateX(-90deg) translateZ(50px)'></div></div></div>",
       {{150, 120}, {115, 150}, {195, 130}, {150, 75}, {95, 95}, {215, 200}, {60, 30}},
       "front left front top left stage stage"},
      // Cards at depths in a turned deck: the nearest wherever it covers the others, whatever the tree order.
      {"<div style='position:absolute;left:40px;top:20px;width:240px;height:200px;perspective:600px'>"
       "<div id=deck style='position:absolute;left:60px;top:50px;width:120px;height:100px;"
       "transform-style:preserve-3d;transform:rotateY(35deg)'>"
       "<div id=near style='position:absolute;left:0;top:0;width:120px;height:100px;background:red;"
       "transform:translateZ(60px)'></div>"
       "<div id=far style='position:absolute;left:30px;top:20px;width:120px;height:100px;background:green;"
       "transform:translateZ(-60px)'></div>"
       "<div id=mid style='position:absolute;left:15px;top:10px;width:120px;height:100px;background:blue'></div>"
       "</div></div>",
       {{120, 100}, {200, 150}, {230, 160}, {180, 180}, {140, 80}},
       "deck near near far mid"},
      // A preserve-3d group inside a preserve-3d box shares its space: its far child lies behind the
      // outer box's card, its lifted child in front.
      {"<div style='position:absolute;left:20px;top:20px;width:300px;height:220px;perspective:400px'>"
       "<div id=outer style='position:absolute;left:80px;top:60px;width:120px;height:100px;"
       "transform-style:preserve-3d;transform:rotateX(20deg)'>"
       "<div id=group style='position:absolute;left:0;top:0;width:120px;height:100px;"
       "transform-style:preserve-3d;transform:translateZ(-40px)'>"
       "<div id=deep style='position:absolute;left:20px;top:20px;width:100px;height:80px;background:green;"
       "transform:translateZ(-30px)'></div>"
       "<div id=lifted style='position:absolute;left:-30px;top:-20px;width:60px;height:60px;background:blue;"
       "transform:translateZ(120px)'></div></div>"
       "<div id=card style='position:absolute;left:10px;top:10px;width:80px;height:60px;background:red'></div>"
       "</div></div>",
       {{130, 110}, {190, 150}, {105, 90}, {80, 70}, {215, 175}},
       "card outer outer lifted outer"},
  };
  for (const Case& c : cases) {
    Harness h(std::string("<body style='margin:0'>") + c.markup, "https://news.test/p.html", true);
    h.lay_out();
    std::string points;
    for (auto [x, y] : c.points) points += "[" + std::to_string(x) + "," + std::to_string(y) + "],";
    EXPECT_EQ(h.eval("[" + points + "].map(([x, y]) => { var t = document.elementFromPoint(x, y);"
                     " return t ? t.id || t.tagName : 'none'; }).join(' ')"),
              c.answers)
        << c.markup;
  }
}

// The fragments of an inline element in a block turned half round lie where
// those of the same element in a plain block lie, mirrored in the block.
TEST(PageHost, FragmentsInATransformedBlockTurnWithIt) {
  auto markup = [](const char* transform) {
    return std::string("<body style='margin:0'><div style='width:90px;height:60px;line-height:20px;transform:") +
           transform + "'><span id=e><i style='display:inline-block;width:60px;height:10px'></i> "
           "<i style='display:inline-block;width:50px;height:10px'></i></span></div>";
  };
  auto rects = [](Harness& h) {
    std::string flat = h.eval("[].concat(...[].map.call(document.getElementById('e').getClientRects(),"
                              " r => [r.x, r.y, r.width, r.height])).join(' ')");
    std::vector<float> v;
    std::istringstream in(flat);
    for (float f; in >> f;) v.push_back(f);
    return v;
  };
  Harness plain(markup("none"), "https://news.test/p.html", true);
  Harness turned(markup("rotate(180deg)"), "https://news.test/p.html", true);
  plain.lay_out();
  turned.lay_out();
  std::vector<float> a = rects(plain), b = rects(turned);
  ASSERT_EQ(a.size(), 8u);
  ASSERT_EQ(b.size(), a.size());
  for (size_t i = 0; i < a.size(); i += 4) {
    EXPECT_NEAR(b[i], 90 - a[i] - a[i + 2], 0.01) << i / 4;
    EXPECT_NEAR(b[i + 1], 60 - a[i + 1] - a[i + 3], 0.01) << i / 4;
    EXPECT_NEAR(b[i + 2], a[i + 2], 0.01) << i / 4;
    EXPECT_NEAR(b[i + 3], a[i + 3], 0.01) << i / 4;
  }
  // The whole element's rectangle covers the turned fragments.
  EXPECT_EQ(turned.eval("var r = document.getElementById('e').getBoundingClientRect(), l = document.getElementById('e')"
                        ".getClientRects(); [r.left <= Math.min(l[0].left, l[1].left), r.bottom >= Math.max(l[0].bottom,"
                        " l[1].bottom)].join()"),
            "true,true");
}

// focus() scrolls a focusable element into view through the scroll
// containers around it, overflow: hidden ones too, centring what does not
// show; preventScroll keeps them still, and an element that shows whole
// moves nothing.
TEST(PageHost, FocusScrollsTheBoxesAroundTheElement) {
  Harness h("<body style='margin:0'><div id=c style='overflow:hidden;width:100px;height:60px'>"
            "<div style='height:300px'></div><button id=b style='height:20px;border:0;padding:0'>go</button>"
            "<div style='height:300px'></div></div><div id=d style='overflow:hidden;width:100px;height:60px'>"
            "<div style='height:300px'></div><button id=p>go</button><div style='height:300px'></div></div>"
            "<div id=v style='overflow:auto;width:100px;height:60px'><button id=w>go</button></div>",
            "https://news.test/p.html", true);
  h.lay_out();
  EXPECT_EQ(h.eval("b.focus(); p.focus({preventScroll: true}); w.focus(); [c.scrollTop, d.scrollTop, v.scrollTop,"
                   " document.activeElement.id].join(' ')"),
            "280 0 0 w");
}

// The page takes over the offsets a script set: they are the ones the wheel
// moves, the descendants' rectangles and the element at a point follow them,
// and the next frame fires one "scroll" at the box, none when nothing moved.
TEST(PageHost, ScriptScrollsMoveRectsHitsAndFireOneScrollEvent) {
  NEED_FONTS();
  Harness h(kScroller, "https://news.test/p.html", true);
  h.lay_out();
  h.eval("var heard = []; box.onscroll = () => heard.push(box.scrollTop);");
  const char* read =
      "var r = inner.getBoundingClientRect(); [r.left, r.top, document.elementFromPoint(r.left + 5, r.top + 5).id,"
      " document.elementFromPoint(r.left + 5, r.top - 5).id].join(' ')";
  EXPECT_EQ(h.eval(std::string("box.scrollTop = 100; box.scrollTop = 250; box.scrollLeft = 20; ") + read),
            "15 55 inner ");
  EXPECT_EQ(h.eval("heard.length"), "0");
  h.page->sync_script_effects();
  EXPECT_EQ(h.page->element_scroll[h.id("box")], (std::pair<float, float>{20, 250}));
  h.page->run_scripts_tick(true);
  EXPECT_EQ(h.eval("heard.join()"), "250");
  h.eval("box.scrollTop = 250");
  h.page->sync_script_effects();
  h.page->run_scripts_tick(true);
  EXPECT_EQ(h.eval("heard.join()"), "250");
  // A wheel step moves the same offsets the script reads.
  h.page->element_scroll[h.id("box")] = {0, 400};
  h.page->run_scripts_tick(true);
  EXPECT_EQ(h.eval("heard.join() + ' ' + box.scrollTop + ' ' + inner.getBoundingClientRect().top"), "250,400 400 -95");
}

// Elements laid out on lines (no box of their own) move with the scroll
// containers around them as boxes do: directly inside the scroller, in a
// block, in a positioned box. The figures are headless Chromium's.
TEST(PageHost, InlineElementsMoveWithTheirScrollContainers) {
  NEED_FONTS();
  Harness h("<body style='margin:0'><div id=box style='height:100px;overflow:auto;position:relative'>"
            "<span id=a>a</span><div style='height:600px;position:relative'><p style='margin:0'><span id=b>b</span>"
            "</p><div style='position:absolute;top:200px'><span id=c>c</span></div></div></div>",
            "https://news.test/p.html", true);
  h.lay_out();
  const char* read = "[a, b, c].map(e => e.getBoundingClientRect().top + ',' + e.getClientRects()[0].top +"
                     " ',' + e.offsetTop).join(' ')";
  std::string before = h.eval(read);
  EXPECT_EQ(h.eval(std::string("box.scrollTop = 27; ") + read), h.eval(
      "'" + before + "'.split(' ').map(t => t.split(',').map((v, i) => i < 2 ? v - 27 : v).join(',')).join(' ')"));
  EXPECT_EQ(h.eval("c.getBoundingClientRect().top"), "191");
}

// scrollIntoView scrolls each scroll container around the element, innermost
// first, then the page. The figures (the inner and outer box's offsets, the
// page's, the element's client rectangle) are headless Chromium's.
TEST(PageHost, ScrollIntoViewScrollsEveryContainerAndThePage) {
  NEED_FONTS();
  Harness h("<body style='margin:0'><div id=outer style='height:150px;width:300px;overflow:auto;margin-top:400px;"
            "border-top:7px solid'><div id=mid style='height:100px;width:200px;overflow:auto;margin-top:200px'>"
            "<div id=t style='height:30px;width:50px;margin:300px 0 0 400px'></div>"
            "<div style='height:400px;width:1px'></div></div><div style='height:600px'></div></div>"
            "<div style='height:1500px'></div>",
            "https://news.test/p.html", true);
  h.lay_out();
  struct Case {
    const char* script;
    const char* where;
  } cases[] = {
      {"t.scrollIntoView()", "250 300 0 200 0 407 150 0"},
      {"t.scrollIntoView(false)", "250 230 0 150 0 257 150 270"},
      {"t.scrollIntoView({block: 'center', inline: 'center'})", "250 265 0 175 0 332 150 135"},
      {"t.scrollIntoView({block: 'nearest', inline: 'nearest'})", "250 230 0 150 0 257 150 270"},
      {"t.scrollIntoView({block: 'end', inline: 'start'})", "250 230 0 150 0 257 150 270"},
      {"scrollTo(0, 450); outer.scrollTop = 180; mid.scrollTop = 290; t.scrollIntoView({block: 'nearest'})",
       "250 290 0 180 0 437 150 0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(h.eval(std::string("var [t, mid, outer] = ['t', 'mid', 'outer'].map(n => document.getElementById(n));"
                                 "scrollTo(0, 0); outer.scrollTo(0, 0); mid.scrollTo(0, 0); ") + c.script +
                     "; var b = t.getBoundingClientRect(); [mid.scrollLeft, mid.scrollTop, outer.scrollLeft,"
                     " outer.scrollTop, scrollX, scrollY, b.left, b.top].join(' ')"),
              c.where)
        << c.script;
  }
}

// The computed width and height of an element answer its box's content size
// when width and height apply to it, and the computed values (auto, a
// percentage) when they do not: for an inline element that is not replaced,
// and for an element without a box. The answers are headless Chromium's for
// the same page; they stay after a change that leaves the rectangles due.
TEST(PageHost, ComputedSizesAreUsedOnlyWhereTheyApply) {
  NEED_FONTS();
  struct Case {
    const char* markup;
    const char* answer;  // the width and height of the element with id `e`
  } cases[] = {
      {"<span id=e>text</span>", "auto auto"},
      {"<span id=e style='width:100px;height:50px'>text</span>", "100px 50px"},
      {"<span id=e style='width:50%;height:10%'>text</span>", "50% 10%"},
      {"<span id=e style='padding:0 7px;border:2px solid'>text</span>", "auto auto"},
      {"<span id=e>a<div style='height:10px'></div>b</span>", "auto auto"},
      {"<a id=e href='#'>link <span style='display:inline-block;width:9px;height:9px'></span></a>", "auto auto"},
      {"<a href='#'>link <span id=e style='display:inline-block;width:9px;height:9px'></span></a>", "9px 9px"},
      {"<span id=e style='display:inline-block'><div style='width:37px;height:11px'></div></span>", "37px 11px"},
      {"<img id=e width=30 height=20>", "30px 20px"},
      {"a<br id=e>b", "auto auto"},
      {"<span id=e style='float:left'><div style='width:17px;height:5px'></div></span>", "17px 5px"},
      {"<div id=e><div style='height:12px'></div></div>", "300px 12px"},
      {"<div id=e style='display:none'></div>", "auto auto"},
      {"<div id=e style='display:none;width:120px;height:30%'></div>", "120px 30%"},
      {"<span id=e style='display:none'></span>", "auto auto"},
      {"<div id=e style='display:contents;width:10px'></div>", "10px auto"},
      {"<div style='display:flex'><span id=e><div style='width:21px;height:13px'></div></span></div>", "21px 13px"},
      {"<table style='border-spacing:0'><tr><td id=e style='padding:0;width:80px;height:30px'></td></tr></table>",
       "80px 30px"},
      {"<table style='border-spacing:0'><tr><td id=e style='padding:0'><div style='width:44px;height:14px'></div>"
       "</td><td style='padding:0;height:30px'></td></tr></table>",
       "44px 30px"},
  };
  const char* read = "var s = getComputedStyle(document.getElementById('e')); s.width + ' ' + s.height";
  for (const Case& c : cases) {
    Harness h(std::string("<body style='margin:0;font:16px/20px sans-serif'><div id=box style='width:300px'>") +
                  c.markup + "</div><p id=inner></p>",
              "https://news.test/p.html", true);
    h.lay_out();
    EXPECT_EQ(h.eval(read), c.answer) << c.markup;
    EXPECT_EQ(h.eval("inner.style.color = 'red'; inner.offsetTop; " + std::string(read)), c.answer) << c.markup;
  }
}

// Margins, paddings and insets read as used px from the element's own box,
// with percentages of its containing block; inline elements and those
// without a box keep their computed values. The answers are Chromium's
// (the fixed box's figures are those of this 400x300 viewport).
TEST(PageHost, ResolvedEdgesComeFromTheBox) {
  NEED_FONTS();
  struct Case {
    const char* markup;
    const char* properties;
    const char* answer;
  } cases[] = {
      {"<div id=e style='width:100px;margin:0 auto'></div>", "margin margin-left margin-right",
       "0px 100px, 100px, 100px"},
      {"<div id=e style='margin-left:10%;padding-left:10%'></div>", "margin-left padding-left padding",
       "30px, 30px, 0px 0px 0px 30px"},
      {"<div style='position:relative;height:200px'><div id=e style='position:absolute;left:0;right:0;width:50px;"
       "height:20px;margin:auto'></div></div>",
       "margin left right top bottom", "0px 125px, 0px, 0px, 0px, 180px"},
      {"<div id=e style='float:left;width:100px;margin:auto'></div>", "margin", "0px"},
      {"<span id=e style='margin-left:auto;padding-left:10%;left:5px'>x</span>", "margin-left padding-left left",
       "auto, 10%, 5px"},
      {"<div id=e style='display:none;margin:10% auto;padding:10%;left:10%'></div>", "margin padding left",
       "10% auto, 10%, 10%"},
      {"<div id=e style='position:relative;right:10%;bottom:5px'></div>", "left right top bottom",
       "-30px, 30px, -5px, 5px"},
      {"<div style='display:flex;height:100px'><div id=e style='width:50px;height:20px;margin:auto'></div></div>",
       "margin", "40px 125px"},
      {"<div id=e style='position:fixed;right:10%;bottom:0;width:40px;height:30px'></div>", "top right bottom left",
       "270px, 40px, 0px, 320px"},
      {"<span id=e style='position:relative;right:5px;top:10%'>x</span>", "left right top bottom",
       "-5px, 5px, 10%, auto"},
      {"<span id=e style='display:inline-block;margin:10%'>x</span>", "margin", "30px"},
      {"<div id=e style='width:100px;padding-left:10%'></div>", "width padding-left", "100px, 30px"},
      {"<div style='position:relative;width:200px;height:100px;border:5px solid;padding:10px'>"
       "<div id=e style='position:absolute;width:20px;height:20px;margin:3px'></div></div>",
       "top right bottom left", "10px, 184px, 84px, 10px"},
      {"<div style='display:none'><div id=e style='margin:calc(10% + 5px);left:calc(5% + 3px);"
       "width:calc(40% + 10px)'></div></div>",
       "margin left width", "calc(10% + 5px), calc(5% + 3px), calc(40% + 10px)"},
      {"<div id=e style='display:contents;margin-left:10%;position:relative;left:auto'></div>", "margin-left left",
       "10%, auto"},
      {"<span id=e style='display:inline-block;width:20px;height:10px;margin:auto'></span>", "margin", "0px"},
      {"<table style='border-spacing:0'><tr><td id=e style='margin:5%;padding:0'>x</td></tr></table>", "margin",
       "0px"},
  };
  for (const Case& c : cases) {
    Harness h(std::string("<body style='margin:0;font:16px/20px sans-serif'><div id=box style='width:300px'>") +
                  c.markup + "</div><p id=inner></p>",
              "https://news.test/p.html", true);
    h.lay_out();
    std::string read = std::string("var s = getComputedStyle(document.getElementById('e')); '") + c.properties +
                       "'.split(' ').map(p => s.getPropertyValue(p)).join(', ')";
    EXPECT_EQ(h.eval(read), c.answer) << c.markup;
  }
}

// Auto margins of floats and atomic inline boxes are 0: each sits where a
// zero margin puts it (Chromium's places).
TEST(PageHost, AutoMarginsOfFloatsAndInlineBlocksAreZero) {
  NEED_FONTS();
  Harness h("<body style='margin:0'><div id=box style='width:300px'>"
            "<div><div id=a style='float:left;width:100px;height:10px;margin:auto'></div>"
            "<div id=b style='float:left;width:10px;height:10px'></div></div>"
            "<div style='clear:both'><span id=c style='display:inline-block;width:20px;height:10px;margin:auto'>"
            "</span><span id=d style='display:inline-block;width:5px;height:10px'></span></div></div>",
            "https://news.test/p.html", true);
  h.lay_out();
  EXPECT_EQ(h.eval("['a', 'b', 'c', 'd'].map(n => { var r = document.getElementById(n).getBoundingClientRect();"
                   " return r.left; }).join(' ')"),
            "0 100 0 20");
}

// Two blocks whose class change alters every property below; `inner` inherits.
constexpr std::string_view kRestyled =
    "<style>.a{color:rgb(1,2,3);border-top:2px solid rgb(4,5,6);display:block;position:static;margin-left:auto;"
    "width:50%;line-height:20px;font-size:16px;visibility:visible;padding-top:1px;top:3px;height:30px}"
    ".b{color:rgb(7,8,9);border-top:5px dashed rgb(10,11,12);display:flow-root;position:relative;margin-left:7px;"
    "width:60%;line-height:normal;font-size:20px;visibility:hidden;padding-top:2em;top:10%;height:44px}</style>"
    "<div id=box class=a><p id=inner>text</p></div>";

// A computed value a script reads after a change answers as after a full
// layout flush; only the values read from the element's box (its used
// width and height) lay the page out, the others restyle alone and leave
// the boxes to the next rendering update, which then gives the boxes and
// geometry the flush would have.
TEST(PageHost, StyleReadsRestyleWithoutLayout) {
  NEED_FONTS();
  struct Case {
    const char* element;
    const char* property;
    bool lays_out;
  } cases[] = {
      {"box", "color", false},        {"inner", "color", false},           {"box", "border-top-width", false},
      {"box", "border-top-style", false}, {"box", "border-top-color", false}, {"box", "display", false},
      {"box", "position", false},     {"box", "visibility", false},     {"inner", "visibility", false},
      {"box", "font-size", false},    {"box", "line-height", false},    {"inner", "line-height", false},
      {"box", "margin-left", false},  {"box", "padding-top", false},    {"box", "top", true},
      {"box", "width", true},         {"box", "height", true},          {"inner", "width", true},
  };
  auto rect_of = [](Harness& h, const char* name) {
    auto r = h.host->element_rect(h.id(name));
    return r ? std::vector<float>{r->x, r->y, r->width, r->height} : std::vector<float>{};
  };
  for (const Case& c : cases) {
    std::string read = std::string("getComputedStyle(document.getElementById('") + c.element +
                       "')).getPropertyValue('" + c.property + "')";
    Harness full(kRestyled, "https://news.test/p.html", true);
    full.lay_out();
    std::string expected = full.eval("box.className = 'b'; box.getBoundingClientRect(); " + read);
    Harness styled(kRestyled, "https://news.test/p.html", true);
    styled.lay_out();
    uint64_t before = styled.layouts();
    EXPECT_EQ(styled.eval("box.className = 'b'; " + read), expected) << c.element << " " << c.property;
    EXPECT_EQ(styled.layouts() > before, c.lays_out) << c.element << " " << c.property;
    // The next update builds the boxes the read left.
    styled.lay_out();
    EXPECT_FALSE(styled.page->render->borrow()->box_work.has_value());
    for (const char* name : {"box", "inner"}) {
      EXPECT_EQ(rect_of(styled, name), rect_of(full, name)) << c.property << " " << name;
      auto state = styled.page->render->borrow();
      auto found = layout::find_box_for_node(*state->box_tree, styled.id(name), {});
      ASSERT_TRUE(found) << name;
      EXPECT_EQ(found->box->style, styled.host->computed_style(styled.id(name))) << c.property << " " << name;
    }
  }
}

// ::before and ::after content reads its own computed values, its content
// as a string (hidden content too), and follows a class change without a
// layout; one no rule gives content reads content none. The figures are
// Chromium's.
TEST(PageHost, PseudoElementStylesReadTheirOwnValues) {
  Harness h(
      "<style>#a::after{content:'x' 'y';color:rgb(255,0,0);margin-left:4px;display:inline-block;width:10px}"
      "#b::before{content:attr(id);font-size:20px} .big::before{font-size:30px !important}"
      "body::after{content:'wide';display:none}</style><p id=a>a</p><p id=b>b</p>",
      "https://news.test/p.html", true);
  h.lay_out();
  std::string read = "(id, which, p) => getComputedStyle(document.getElementById(id), which).getPropertyValue(p)";
  EXPECT_EQ(h.eval("const r = " + read + "; ['content', 'color', 'margin-left', 'display', 'width']"
                   ".map(p => r('a', '::after', p)).join('|')"),
            "\"xy\"|rgb(255, 0, 0)|4px|inline-block|10px");
  EXPECT_EQ(h.eval("[r('b', ':before', 'content'), r('b', '::before', 'font-size'), r('b', '::after', 'content')]"
                   ".join('|')"),
            "\"b\"|20px|none");
  // Content hidden with display: none, as pages name their breakpoints.
  EXPECT_EQ(h.eval("(s => s.content + '|' + s.display)(getComputedStyle(document.body, '::after'))"),
            "\"wide\"|none");
  uint64_t before = h.layouts();
  EXPECT_EQ(h.eval("b.className = 'big'; r('b', '::BEFORE', 'font-size')"), "30px");
  EXPECT_EQ(h.layouts(), before);
}

// A ::before or ::after no rule gives content, and a ::marker, read the
// style they would have: their rules' values, else what they inherit from
// the element or their initial values; a marker is an inline-block keeping
// its spaces beside its item, an inline inside it. The figures are
// Chromium's.
TEST(PageHost, PseudoElementsWithoutContentReadInheritedStyles) {
  Harness h(
      "<style>#b::before{color:rgb(255,0,0);width:50px} li{text-transform:uppercase}</style>"
      "<div id=a style='color:rgb(1,2,3);font-size:18px'>a</div><div id=b>b</div><ul><li id=l>x</li></ul>"
      "<details><summary id=s>s</summary></details>"
      "<ol style='list-style-position: inside'><li id=i style='list-style-type: disc'>i<li id=n>n</ol>"
      "<style>#m::marker { content: 'x'; color: rgb(0, 128, 0); margin-left: 9px }</style><ul><li id=m>m</ul>",
      "https://news.test/p.html", true);
  h.lay_out();
  std::string read = "(id, which, props) => props.split(' ').map(p => "
                     "getComputedStyle(document.getElementById(id), which).getPropertyValue(p)).join('|')";
  const std::pair<const char*, const char*> cases[] = {
      {"r('a', '::before', 'content display color font-size width')", "none|inline|rgb(1, 2, 3)|18px|auto"},
      {"r('a', ':after', 'content color')", "none|rgb(1, 2, 3)"},
      {"r('b', '::before', 'content color width')", "none|rgb(255, 0, 0)|50px"},
      {"r('b', '::after', 'color width')", "rgb(0, 0, 0)|auto"},
      {"r('l', '::marker', 'content display white-space text-transform font-size')",
       "normal|inline-block|pre|none|16px"},
      {"r('s', '::marker', 'content display white-space')", "normal|inline|normal"},
      // Inside, a bullet reaches a pixel back and keeps an em after it; a
      // number keeps no margins. A ::marker rule's own values show, but
      // margins apply to no marker.
      {"r('i', '::marker', 'margin-left margin-right')", "-1px|16px"},
      {"r('n', '::marker', 'margin-left margin-right')", "0px|0px"},
      {"r('m', '::marker', 'content color margin-left')", "\"x\"|rgb(0, 128, 0)|0px"},
  };
  h.eval("var r = " + read);
  for (const auto& [script, expected] : cases) EXPECT_EQ(h.eval(script), expected) << script;
  uint64_t before = h.layouts();
  EXPECT_EQ(h.eval("a.style.color = 'rgb(4, 5, 6)'; r('a', '::after', 'color')"), "rgb(4, 5, 6)");
  EXPECT_EQ(h.layouts(), before);
}

// Lengths in ex, ch and cap answer in px measured in the element's face
// (Chromium gives the same figures to more places: 96.0156px, 84.5312px,
// 31.6172px, 16.9062px; 111.23px, 105.664px, 41.2793px, 21.1328px), before and
// after a class change that restyles without layout; font-size in ex
// measures the parent's face.
TEST(PageHost, FontRelativeLengthsAnswerInPx) {
  NEED_FONTS();
  const char* page =
      "<style>.a{font:16px 'Liberation Mono';margin-left:10ch;padding-left:10ex;line-height:3cap}"
      ".b{font:20px 'Liberation Sans';margin-left:10ch;padding-left:10ex;line-height:3cap}"
      "#inner{font-size:2ex}</style>"
      "<div id=box class=a><p id=inner style=\"font-family:'Liberation Serif'\">text</p></div>";
  const char* read =
      "var s = getComputedStyle(box), t = getComputedStyle(inner);"
      "[s.marginLeft, s.paddingLeft, s.lineHeight, t.fontSize].join(' ')";
  Harness h(page, "https://news.test/p.html", true);
  h.lay_out();
  EXPECT_EQ(h.eval(read), "96.0156px 84.5312px 31.6172px 16.9062px");
  EXPECT_EQ(h.eval(std::string("box.className = 'b'; ") + read), "111.23px 105.664px 41.2793px 21.1328px");
}

// Style reads between changes gather the boxes they leave: the update after
// them gives the boxes and geometry of a page flushed after every change.
TEST(PageHost, BoxesLeftByStyleReadsMatchFlushesAfterEachChange) {
  NEED_FONTS();
  const std::vector<std::vector<std::string>> scripts = {
      // A colour alone: the boxes take the new style without a rebuild.
      {"box.style.backgroundColor = 'red'", "inner.style.color = 'blue'"},
      {"box.className = 'b'", "box.className = 'a'"},
      {"box.className = 'b'", "inner.style.display = 'inline'", "inner.textContent = 'longer text here'"},
      {"box.className = 'b'", "box.appendChild(document.createElement('p')).textContent = 'new'",
       "inner.remove()"},
      {"inner.style.position = 'absolute'", "box.style.marginLeft = '20px'", "box.className = 'b'"},
  };
  for (const auto& steps : scripts) {
    Harness full(kRestyled, "https://news.test/p.html", true);
    Harness styled(kRestyled, "https://news.test/p.html", true);
    full.lay_out();
    styled.lay_out();
    for (const std::string& step : steps) {
      full.eval(step + "; box.getBoundingClientRect(); ''");
      EXPECT_EQ(styled.eval(step + "; getComputedStyle(box).color + getComputedStyle(box).display"),
                full.eval("getComputedStyle(box).color + getComputedStyle(box).display"))
          << step;
    }
    full.lay_out();
    styled.lay_out();
    auto full_state = full.page->render->borrow();
    auto styled_state = styled.page->render->borrow();
    std::string full_tree, styled_tree;
    layout::dump_tree(*full_state->box_tree, *full.page->document->borrow(), 0, full_tree);
    layout::dump_tree(*styled_state->box_tree, *styled.page->document->borrow(), 0, styled_tree);
    EXPECT_EQ(styled_tree, full_tree) << steps.back();
    // The boxes hold the styles the elements have now.
    auto doc = styled.page->document->borrow();
    for (const char* name : {"box", "inner"}) {
      auto id = doc->get_element_by_id(name);
      auto found = id ? layout::find_box_for_node(*styled_state->box_tree, *id, {}) : std::nullopt;
      if (!found) continue;
      EXPECT_EQ(found->box->style, styled.host->computed_style(*id)) << steps.back() << " " << name;
    }
  }
}

// However long the script turn has flushed already, a flush with changes
// to bring in runs, forced or not, and adds its time to the turn's.
TEST(PageHost, FlushesRunHoweverLongTheTurnHasFlushed) {
  NEED_FONTS();
  Harness h("<p>x</p>");
  h.lay_out();
  h.page->render->borrow_mut()->flush_layout_time = 250ms;
  h.host->flush_layout(5, false);
  EXPECT_EQ(h.host->layout_generation(), 2u);
  EXPECT_GT(h.page->render->borrow()->flush_layout_time, 250ms);
  h.host->flush_layout(5, false);
  EXPECT_EQ(h.host->layout_generation(), 2u);
  h.host->flush_layout(6, true);
  EXPECT_EQ(h.host->layout_generation(), 3u);
}

// Style and text reads right after sheet edits, class changes and inline
// styles, in a turn that has spent seconds on flushes already: each read
// answers what the edits before it give, as in a turn that has not.
TEST(PageHost, ReadsLateInALongTurnSeeEveryEditBeforeThem) {
  NEED_FONTS();
  const char* kPage =
      "<style id=s1>.a{color:rgb(1,1,1)}</style><style id=s2></style>"
      "<div id=box class=a><p id=inner>text</p></div>";
  struct Case {
    const char* edits;
    const char* read;
  };
  const Case cases[] = {
      {"s1.sheet.insertRule('#box{color:rgb(2,2,2)}', 0)", "getComputedStyle(box).color"},
      {"s1.sheet.insertRule('#box{color:rgb(2,2,2)}', 0); s1.sheet.deleteRule(0)", "getComputedStyle(inner).color"},
      {"s2.sheet.insertRule('.a p{background-color:rgb(3,3,3)}', 0)", "getComputedStyle(inner).backgroundColor"},
      {"s2.textContent = '#inner{display:none}'", "box.innerText.length + getComputedStyle(inner).display"},
      {"s1.textContent = ''", "getComputedStyle(box).color"},
      {"var c = new CSSStyleSheet(); c.insertRule('p{color:rgb(4,4,4)}'); document.adoptedStyleSheets = [c]",
       "getComputedStyle(inner).color"},
      {"var c = new CSSStyleSheet(); c.insertRule('p{color:rgb(4,4,4)}'); document.adoptedStyleSheets = [c];"
       "getComputedStyle(inner).color; document.adoptedStyleSheets = []",
       "getComputedStyle(inner).color"},
      {"box.className = ''", "getComputedStyle(box).color"},
      {"inner.style.color = 'rgb(5,5,5)'", "getComputedStyle(inner).color"},
  };
  for (const Case& c : cases) {
    std::string script = std::string("var s1 = document.getElementById('s1'), s2 = document.getElementById('s2');") +
                         "getComputedStyle(box).color; " + c.edits + "; " + c.read;
    Harness fresh(kPage, "https://news.test/p.html", true);
    fresh.lay_out();
    std::string expected = fresh.eval(script);
    Harness late(kPage, "https://news.test/p.html", true);
    late.lay_out();
    late.page->render->borrow_mut()->flush_layout_time = 10s;
    EXPECT_EQ(late.eval(script), expected) << c.edits;
    late.page->render->borrow_mut()->flush_layout_time = 10s;
    EXPECT_EQ(late.eval(c.read), expected) << c.edits;
  }
}

// innerText as the boxes lay the text out: white space collapsed across
// elements and dropped at line ends, blocks and paragraphs parting lines,
// cells and rows parted by tabs and line feeds, hidden and undisplayed
// text left out. The answers are Chromium's.
TEST(PageHost, InnerTextFollowsTheRenderedBoxes) {
  NEED_FONTS();
  struct Case {
    const char* markup;
    const char* text;
  };
  const Case cases[] = {
      {"a  <b> b </b>  c", "a b c"},
      {"<div> a </div><div>b </div>", "a\nb"},
      {"a<p>b</p>c", "a\n\nb\n\nc"},
      {"<p>a</p><p>b</p>", "a\n\nb"},
      {"<p style=\"display:inline\">a</p>b", "a\n\nb"},
      {"a <br> b", "a\nb"},
      {"a <br style=\"visibility:hidden\"> b", "ab"},
      {"<span style=\"display:none\">x</span>a <i style=\"display:none\">y</i> b", "a b"},
      {"<span style=\"visibility:hidden\">x <b style=\"visibility:visible\">y</b></span>z", "yz"},
      {"<div>a <div style=\"visibility:hidden\">x</div> b</div>", "ab"},
      {"<b style=\"visibility:hidden\">a<br>b</b>c", "c"},
      {"<pre>  a\n  b </pre>", "  a\n  b "},
      {"<span style=\"white-space:pre-line\">  a  \n  b  </span>", "a\nb"},
      {"<span style=\"white-space:nowrap\">  a\n  b  </span>", "a b"},
      {"<span style=\"white-space:pre-wrap\"> a  b </span>", " a  b "},
      {"<span style=\"text-transform:uppercase\">ab</span> <span style=\"text-transform:capitalize\">one two</span>",
       "AB One Two"},
      {"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>", "a\tb\nc\td"},
      {"<span style=\"display:table-cell\">a</span><span style=\"display:table-cell\">b</span>", "a\tb"},
      {"<div style=\"display:table-row\"><span style=\"display:table-cell\">a</span>b</div>"
       "<div style=\"display:table-row\">c</div>",
       "a\tb\nc"},
      {"<div>a <span style=\"display:table-cell\">b</span></div>", "ab"},
      {"a<span style=\"float:left\">b</span>c", "a\nb\nc"},
      {"a<span style=\"position:absolute\">b</span>c", "a\nb\nc"},
      {"<span>x<span style=\"position:absolute\">y</span> b</span>", "x\ny\n b"},
      {"<p style=\"display:inline\">i  </p>  c", "i \n\nc"},
      {"a <br style=\"display:contents\"> b", "a b"},
      {"<span>x <span style=\"display:table-row\">b</span> y</span>", "x b y"},
      {"<div style=\"display:table-row\"> <span style=\"display:table-cell\">a</span> b </div>", "a\tb"},
      {"a <span style=\"display:inline-block\"> b </span> c", "a b c"},
      {"a <span style=\"display:inline-block\"></span> c", "a  c"},
      {"a <span style=\"display:inline-block\"></span><div>c</div>", "a \nc"},
      {"a <img> b", "a  b"},
      {"a<select><option>x</option><option>y</option></select>b", "a\nx\ny\nb"},
      {"a <textarea>t</textarea> b", "a  b"},
      {"a<canvas>f</canvas>b", "ab"},
      {"a <button>x</button> b", "a x b"},
      {"<div style=\"display:contents\">a</div>b<div>c</div>", "ab\nc"},
      {"<ul><li>a</li><li>b</li></ul>", "a\nb"},
      {"<script style=\"display:block\">x</script>y", "x\ny"},
      {"<div style=\"display:flex\"><span>a</span><span>b</span></div>", "a\nb"},
  };
  Harness h("<div id=box></div>", "https://news.test/p.html", true);
  h.lay_out();
  for (const Case& c : cases) {
    std::string markup;
    for (char ch : std::string_view(c.markup)) markup += ch == '\n' ? std::string("\\n") : std::string(1, ch);
    EXPECT_EQ(h.eval("box.innerHTML = '" + markup + "'; box.innerText"), c.text) << c.markup;
  }
  // Without a box, the text is the text content.
  EXPECT_EQ(h.eval("box.innerHTML = '<p style=\"display:none\">a <b>b</b></p>'; box.firstChild.innerText"), "a b");
  EXPECT_EQ(h.eval("var d = document.createElement('div'); d.innerHTML = 'a <p>b</p>'; d.innerText"), "a b");
}

// Setting outerText puts the lines with <br> between them in the element's
// place and joins the Text nodes on either side into one. Both setters take
// null as "" and throw on a symbol.
TEST(PageHost, OuterTextReplacesTheElementWithItsLines) {
  NEED_FONTS();
  Harness h("<div id=box></div>", "https://news.test/p.html", true);
  h.lay_out();
  EXPECT_EQ(h.eval("box.innerHTML = '<p>x</p><p>y</p>'; box.firstChild.outerText = 'q\\nr'; box.innerHTML"),
            "q<br>r<p>y</p>");
  EXPECT_EQ(h.eval("box.innerHTML = 'a<b>x</b>c'; box.childNodes[1].outerText = 'q'; "
                   "box.childNodes.length + box.innerHTML"),
            "1aqc");
  EXPECT_EQ(h.eval("box.innerHTML = 'a<b>x</b>c'; box.childNodes[1].outerText = ''; box.childNodes.length"), "1");
  EXPECT_EQ(h.eval("try { document.createElement('b').outerText = 'x'; 'set' } catch (e) { e.name }"),
            "NoModificationAllowedError");
  for (const char* setter : {"box.innerText", "box.firstChild.outerText"}) {
    std::string set = std::string("box.innerHTML = '<b>x</b>'; ") + setter;
    EXPECT_EQ(h.eval(set + " = undefined; box.innerHTML"), "undefined") << setter;
    EXPECT_EQ(h.eval(set + " = null; box.innerHTML"), "") << setter;
    EXPECT_EQ(h.eval("try { " + set + " = Symbol(); 'set' } catch (e) { e.name }"), "TypeError") << setter;
  }
}

TEST(PageHost, FlushBeforeTheFirstLayoutUsesTheCommitViewport) {
  NEED_FONTS();
  Harness h("<div id=a>x</div>");
  h.host->flush_layout(0, false);
  EXPECT_EQ(h.host->layout_generation(), 1u);
  EXPECT_EQ(h.host->element_rect(h.id("a"))->width, 400 - 16);
}

TEST(PageHost, HitTests) {
  NEED_FONTS();
  Harness h("<!DOCTYPE html><style>p{margin:0;height:30px}</style><p id=p>text</p>");
  h.lay_out();
  dom::NodeId root = *h.page->document->borrow()->document_element();
  dom::NodeId body = *h.page->document->borrow()->body();
  EXPECT_EQ(h.host->element_at(200, 250), root);
  EXPECT_EQ(h.host->element_at(400, 10), std::nullopt);
  EXPECT_EQ(h.host->element_at(10, 10), h.id("p"));
  EXPECT_EQ(h.host->elements_at(10, 10), (std::vector<dom::NodeId>{h.id("p"), body, root}));
  EXPECT_TRUE(h.host->elements_at(-1, 10).empty());
}

TEST(PageHost, MediaFrameSizes) {
  Harness h("<p>x</p>");
  h.page->render->borrow_mut()->layout_dirty = false;
  h.host->set_media_frame(3, std::pair{640u, 480u});
  EXPECT_TRUE(h.page->render->borrow()->layout_dirty);
  h.page->render->borrow_mut()->layout_dirty = false;
  h.host->set_media_frame(3, std::pair{640u, 480u});
  EXPECT_FALSE(h.page->render->borrow()->layout_dirty);
  EXPECT_EQ(h.page->render->borrow()->image_sizes.at("larkspan-media:3"), (std::pair{640u, 480u}));
  h.host->set_media_frame(3, std::nullopt);
  EXPECT_TRUE(h.page->render->borrow()->layout_dirty);
  EXPECT_FALSE(h.page->render->borrow()->image_sizes.contains("larkspan-media:3"));
}

TEST(PageHost, FetchIsBlockedByShieldsAndLogged) {
  Harness h("<p>x</p>");
  base::Channel<std::string> results;
  net::Request request;
  request.url = *net::Url::parse("https://doubleclick.net/collect");
  h.host->fetch(std::move(request), [&](base::Result<net::Response> r) { results.send(r ? "ok" : r.error()); });
  EXPECT_EQ(results.recv_timeout(20s), "blocked by Shields");
  auto m = h.channel->recv_timeout(5s);
  ASSERT_TRUE(m);
  auto& line = std::get<page::NetLogMessage>(*m);
  EXPECT_EQ(pool::outcome_text(line.entry.outcome), "Blocked");
  EXPECT_STREQ(line.entry.kind, "fetch");
}

TEST(PageHost, FetchSetsTheReferrerAndFetchSyncDoesNot) {
  nettest::ScriptServer server([](int fd, int) {
    std::string head = nettest::ScriptServer::read_request(fd);
    // Cross-origin: the referrer is cut to the page's origin.
    bool referred = head.find("\r\nReferer: http://news.test/\r\n") != std::string::npos;
    std::string body = referred ? "yes" : "no";
    nettest::ScriptServer::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                            "\r\nConnection: close\r\n\r\n" + body);
  });
  Harness h("<p>x</p>", "http://news.test/p.html");
  std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/r";
  base::Channel<std::string> results;
  net::Request request;
  request.url = *net::Url::parse(url);
  h.host->fetch(request, [&](base::Result<net::Response> r) {
    results.send(r ? std::string(r->body->begin(), r->body->end()) : r.error());
  });
  EXPECT_EQ(results.recv_timeout(20s), "yes");
  request.url = *net::Url::parse(url + "2");  // another URL: the first answer may be cached
  auto sync = h.host->fetch_sync(request, 20s);
  ASSERT_TRUE(sync) << sync.error();
  EXPECT_EQ(std::string(sync->body->begin(), sync->body->end()), "no");
}

TEST(PageHost, FetchSyncGivesUpAtItsTimeout) {
  nettest::ScriptServer server([](int fd, int) {
    nettest::ScriptServer::read_request(fd);
    std::this_thread::sleep_for(2s);  // answers nothing in time
  });
  Harness h("<p>x</p>", "http://news.test/p.html");
  net::Request request;
  request.url = *net::Url::parse("http://127.0.0.1:" + std::to_string(server.port()) + "/slow");
  auto start = std::chrono::steady_clock::now();
  auto r = h.host->fetch_sync(request, 200ms);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "timed out");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
}

TEST(PageHost, FileUrlsOnlyForLocalPages) {
  Harness h("<p>x</p>");
  net::Request request;
  request.url = *net::Url::parse("file:///etc/hostname");
  auto r = h.host->fetch_sync(request, 20s);
  EXPECT_FALSE(r);
}

TEST(PageHost, CookiesOnlyFromTheTopLevelSite) {
  Harness h("<p>x</p>");
  h.host->set_cookie(*net::Url::parse("https://other.test/"), "a=1");
  EXPECT_FALSE(h.services.client->cookie_jar.cookie_header(*net::Url::parse("https://other.test/"), false));
  h.host->set_cookie(*net::Url::parse("https://www.news.test/"), "b=2");
  EXPECT_EQ(h.services.client->cookie_jar.cookie_header(*net::Url::parse("https://www.news.test/"), false), "b=2");
  // Reads: the jar's text without HttpOnly cookies, nothing for another site.
  h.services.client->cookie_jar.set_cookie(*net::Url::parse("https://www.news.test/"), "h=3; HttpOnly", false);
  h.services.client->cookie_jar.set_cookie(*net::Url::parse("https://other.test/"), "o=4", false);
  EXPECT_EQ(h.host->cookies(*net::Url::parse("https://www.news.test/")), "b=2");
  EXPECT_EQ(h.host->cookies(*net::Url::parse("https://other.test/")), "");
}

}  // namespace

// A script that seeks, cancels or starts an animation reads the styles and
// geometry it gives at once, with no other change marking an element and
// no frame in between.
TEST(PageHost, ReadsFollowAnimationsAScriptChanged) {
  NEED_FONTS();
  Harness h("<!doctype html><div id=box style='width: 100px'>x</div><div id=inner>y</div>", "https://news.test/p.html",
            true);
  h.lay_out();
  h.eval("var a = box.animate({opacity: [0, 1], width: ['0px', '200px']}, 1000); a.pause(); a.currentTime = 500;"
         "var opacity = () => getComputedStyle(box).opacity;");
  h.lay_out();
  struct Case {
    const char* script;
    const char* answer;
  } cases[] = {
      {"opacity() + ' ' + box.offsetWidth", "0.5 100"},
      {"a.currentTime = 250; opacity() + ' ' + box.offsetWidth", "0.25 50"},
      {"a.currentTime = 750; box.offsetWidth + ' ' + opacity()", "150 0.75"},
      {"a.cancel(); opacity() + ' ' + box.offsetWidth", "1 100"},
      {"var b = inner.animate({opacity: [0, 1]}, 1000); b.pause(); b.currentTime = 100;"
       "getComputedStyle(inner).opacity", "0.1"},
      {"b.finish(); getComputedStyle(inner).opacity", "1"},
  };
  for (const Case& c : cases) EXPECT_EQ(h.eval(c.script), c.answer) << c.script;
}

TEST(PageHost, TimingRecordIsTheRenderStatesAnimationStore) {
  Harness h("<p>x</p>");
  auto store = h.host->timing_record();
  ASSERT_TRUE(store);
  EXPECT_TRUE(store->ptr_eq(h.page->render->borrow()->animations));
}

namespace {

std::vector<page::FrameHandle> frames_of(const page::Page& page) { return page.page_state->borrow()->frames; }

// A browsing context a script made for an iframe gives the element its child
// frame bound to that context, once; a later context leaves it as it was. A
// node that is no element, a page in use and a page that is gone get none.
TEST(PageHost, IframeContextGivesTheElementItsFrame) {
  Harness h("<iframe id=f></iframe><p id=p>x</p>");
  auto table = std::make_shared<js::RealmStack>();
  dom::NodeId f = h.id("f");
  EXPECT_TRUE(h.host->iframe_context(f, table, 7));
  ASSERT_EQ(frames_of(*h.page).size(), 1u);
  {
    auto frame = frames_of(*h.page)[0]->borrow();
    EXPECT_EQ(frame->element, f);
    ASSERT_TRUE(frame->context);
    EXPECT_EQ(frame->context->id, 7u);
    EXPECT_EQ(frame->context->table, table);
  }
  EXPECT_TRUE(h.host->iframe_context(f, table, 8)) << "the element keeps its frame";
  ASSERT_EQ(frames_of(*h.page).size(), 1u);
  EXPECT_EQ(frames_of(*h.page)[0]->borrow()->context->id, 7u);

  dom::NodeId text = *h.page->document->borrow()->node(h.id("p")).first_child;
  EXPECT_FALSE(h.host->iframe_context(text, table, 9));
  {
    auto busy = h.page->page_state->borrow();
    EXPECT_FALSE(h.host->iframe_context(f, table, 10));
  }
  EXPECT_EQ(frames_of(*h.page).size(), 1u);
  h.page.reset();
  EXPECT_FALSE(h.host->iframe_context(f, table, 11));
  EXPECT_FALSE(h.host->frame_load_now(f));
}

// The load event of a frame that shows nothing and never loads is owed to
// the script once; a frame with a document to load fires its own.
TEST(PageHost, FrameLoadNowOnceForAFrameThatNeverLoads) {
  Harness h("<iframe id=blank></iframe><iframe id=doc srcdoc='<p>x'></iframe>");
  auto table = std::make_shared<js::RealmStack>();
  dom::NodeId blank = h.id("blank"), doc = h.id("doc");
  EXPECT_FALSE(h.host->frame_load_now(blank)) << "no frame yet";
  ASSERT_TRUE(h.host->iframe_context(blank, table, 1));
  ASSERT_TRUE(h.host->iframe_context(doc, table, 2));
  {
    auto in_use = frames_of(*h.page)[0]->borrow();
    EXPECT_FALSE(h.host->frame_load_now(blank)) << "a frame in use answers nothing";
  }
  EXPECT_TRUE(h.host->frame_load_now(blank));
  EXPECT_FALSE(h.host->frame_load_now(blank)) << "owed once";
  EXPECT_FALSE(frames_of(*h.page)[0]->borrow()->load_event_pending);
  EXPECT_FALSE(h.host->frame_load_now(doc));
  EXPECT_FALSE(h.host->frame_load_now(h.id("blank") + 1000));
}

// Reads every computed value of an element but those a box decides (its
// used sizes and offsets), and shows what the class `h` hid, in the page
// and in its shadow trees.
constexpr std::string_view kReadAll =
    "var BOXED = new Set(['width', 'height', 'inline-size', 'block-size', 'top', 'left', 'right', 'bottom',"
    " 'transform-origin', 'perspective-origin']);"
    "function readAll(el) {"
    "  if (!el) return 'no element';"
    "  var s = getComputedStyle(el), out = [];"
    "  for (var i = 0; i < s.length; i++) if (!BOXED.has(s.item(i))) out.push(s.item(i) + ':' + s.getPropertyValue(s.item(i)));"
    "  for (var c of ['--c', '--k']) out.push(c + ':' + s.getPropertyValue(c));"
    "  return out.join(';');"
    "}"
    "function show(n) {"
    "  n.querySelectorAll('*').forEach(e => { e.classList.remove('h'); if (e.shadowRoot) show(e.shadowRoot); });"
    "}";

// An element inside a display: none subtree answers the computed values the
// same element gives once the subtree is shown, whatever of the cascade
// reaches it: inheritance through several hidden ancestors, custom
// properties, its style attribute, selectors that read its place among its
// siblings, shadow trees and slots, and a hidden flex container's children.
TEST(PageHost, HiddenElementsAnswerTheStylesTheyWouldHaveShown) {
  NEED_FONTS();
  struct Case {
    const char* name;
    std::string markup;
    const char* setup;  // run before the page is laid out
    std::vector<const char*> targets;
  };
  const std::string sheet = "<style>.h{display:none}</style>";
  const std::string shadow_setup =
      "var host = document.getElementById('host'), root = host.attachShadow({mode: 'open'});"
      "root.innerHTML = '<style>.in{color:rgb(7,7,7);--c:rgb(1,9,1)} :host{font-size:25px} ::slotted(i){font-weight:700}"
      " slot{letter-spacing:3px}</style><div class=h><p><span class=in id=t>s</span></p><slot></slot></div>';";
  const Case cases[] = {
      {"inherited and not", sheet + "<style>html{font-size:12px} #w{color:rgb(1,2,3);font:italic 20px serif;"
       "border:3px solid;padding:4px} span{margin-left:2rem;border-top:1px dashed}</style>"
       "<div id=w class=h><span id=t>x</span><div id=u>y</div></div>", "", {"t", "u"}},
      {"nested hidden ancestors", sheet + "<div class=h style='color:rgb(9,8,7)'><section><div class=h "
       "style='font-size:30px;visibility:hidden'><em id=t>x</em></div></section></div>", "", {"t"}},
      {"custom properties", sheet + "<style>#w{--c:rgb(4,5,6);--m:11px} .v{color:var(--c);margin-left:var(--m);"
       "padding-left:var(--none, 6px);border-top:2px solid}</style><div id=w class=h><p><b id=t class=v>x</b>"
       "<i id=u style='--c:rgb(0,0,9);color:var(--c)'>y</i></p></div>", "", {"t", "u"}},
      {"style attribute", sheet + "<div class=h><label id=t style='color:red;border-top:2px dotted;"
       "transition-duration:2s'>l</label></div>", "", {"t"}},
      {"places among siblings", sheet + "<style>li:nth-child(2){color:rgb(0,128,0)} .a + .b{font-weight:700}"
       " .a ~ li{letter-spacing:2px} ul > li:last-child{text-transform:uppercase} ul:has(> .a){font-size:18px}"
       "</style><ul class=h><li class=a>1<li id=t class=b>2<li id=u>3</ul>", "", {"t", "u"}},
      {"shadow tree and slot", sheet + "<div id=host><i id=u>light</i></div>", shadow_setup.c_str(),
       {"host.shadowRoot.getElementById('t')", "u"}},
      {"hidden host", sheet + "<style>#host{color:rgb(3,3,3)}</style><div id=host class=h><i id=u>light</i></div>",
       shadow_setup.c_str(), {"host.shadowRoot.getElementById('t')", "u"}},
      {"flex container's children", sheet + "<div class=h><div style='display:flex'><span id=t>x</span></div>"
       "<table><tr><td id=u>c</td></tr></table></div>", "", {"t", "u"}},
  };
  for (const Case& c : cases) {
    Harness h(c.markup, "https://news.test/p.html", true);
    h.eval(c.setup);
    h.lay_out();
    std::string script = std::string(kReadAll) + "var host = document.getElementById('host');";
    std::vector<std::string> hidden;
    for (const char* t : c.targets) {
      std::string target = std::string(t).find('(') == std::string::npos ? "document.getElementById('" + std::string(t) + "')" : t;
      hidden.push_back(h.eval(script + "readAll(" + target + ")"));
    }
    h.eval(script + "show(document); ''");
    for (size_t i = 0; i < c.targets.size(); ++i) {
      std::string t = c.targets[i];
      std::string target = t.find('(') == std::string::npos ? "document.getElementById('" + t + "')" : t;
      EXPECT_EQ(hidden[i], h.eval(script + "readAll(" + target + ")")) << c.name << " " << t;
    }
  }
}

// The values a box decides answer as for an element without one (the
// figures headless Chromium gives), elements of the head are styled too,
// and an element out of the document answers nothing.
TEST(PageHost, HiddenElementsAnswerWithoutABox) {
  NEED_FONTS();
  Harness h("<title id=ti>x</title><style>#w{font-size:20px} .a{width:100px;height:50%;margin-left:10%;top:5px;"
            "position:relative;line-height:normal;padding-top:2em;transform:translateX(10px);padding-left:10%;"
            "margin-right:calc(50% - 10px);min-width:1px}</style><div id=w style='display:none'>"
            "<span id=s>x</span><div id=a class=a>y</div><ul><li id=li>q</li></ul></div>",
            "https://news.test/p.html", true);
  h.lay_out();
  struct Read {
    const char* script;
    const char* want;
  } reads[] = {
      {"s.width + ' ' + s.height + ' ' + s.fontSize", "auto auto 20px"},
      {"a.width + ' ' + a.height + ' ' + a.marginLeft + ' ' + a.top + ' ' + a.left", "100px 50% 10% 5px auto"},
      {"a.paddingTop + ' ' + a.lineHeight + ' ' + a.transformOrigin + ' ' + a.transform", "40px normal 50% 50% none"},
      {"a.paddingLeft + ' ' + a.marginRight", "10% calc(50% - 10px)"},
      {"getComputedStyle(document.getElementById('li')).display", "list-item"},
      {"getComputedStyle(document.getElementById('ti')).display", "none"},
      {"var d = document.createElement('div'); '[' + getComputedStyle(d).color + getComputedStyle(d).display + ']'",
       "[]"},
      {"var gone = document.getElementById('s'); gone.remove(); '[' + getComputedStyle(gone).display + ']'", "[]"},
  };
  for (const Read& r : reads) {
    EXPECT_EQ(h.eval(std::string("var s = getComputedStyle(document.getElementById('s') || document.body),"
                                 " a = getComputedStyle(document.getElementById('a')); ") + r.script),
              r.want)
        << r.script;
  }
}

// A hidden element's styles are worked out once for any number of reads,
// and again after each change that can alter them.
TEST(PageHost, HiddenStylesFollowEveryChange) {
  NEED_FONTS();
  const std::string markup =
      "<style id=sheet>.h{display:none} #w{color:rgb(1,2,3)} .b{color:rgb(4,5,6)}</style>"
      "<div id=w class=h><p id=p><span id=t>x</span></p></div><p id=other>o</p>";
  struct Case {
    const char* change;
    const char* property;
    const char* before;
    const char* after;
  } cases[] = {
      {"t.className = 'b'", "color", "rgb(1, 2, 3)", "rgb(4, 5, 6)"},
      {"w.style.color = 'rgb(7, 8, 9)'", "color", "rgb(1, 2, 3)", "rgb(7, 8, 9)"},
      {"document.getElementById('p').style.fontSize = '30px'", "font-size", "16px", "30px"},
      {"document.getElementById('sheet').textContent += '#t{color:rgb(9,9,9)}'", "color", "rgb(1, 2, 3)",
       "rgb(9, 9, 9)"},
      {"document.styleSheets[0].insertRule('#p > span{color:rgb(8,8,8)}', 0)", "color", "rgb(1, 2, 3)",
       "rgb(8, 8, 8)"},
      {"document.getElementById('other').appendChild(t)", "color", "rgb(1, 2, 3)", "rgb(0, 0, 0)"},
      {"t.remove()", "color", "rgb(1, 2, 3)", ""},
      {"w.classList.remove('h')", "color", "rgb(1, 2, 3)", "rgb(1, 2, 3)"},
  };
  for (const Case& c : cases) {
    Harness h(markup, "https://news.test/p.html", true);
    h.lay_out();
    auto cascades = [&] { return h.page->render->borrow()->unrendered.cascades; };
    const std::string read = std::string("getComputedStyle(t).getPropertyValue('") + c.property + "')";
    const std::string t = "var t = document.getElementById('t') || window.kept; window.kept = t; ";
    const uint64_t start = cascades();
    EXPECT_EQ(h.eval(t + "var all = ''; for (var i = 0; i < 20; i++) all = " + read + "; all"), c.before) << c.change;
    EXPECT_EQ(cascades(), start + 1) << c.change;
    EXPECT_EQ(h.eval(t + c.change + "; " + read), c.after) << c.change;
  }
}

// Seeded trees under a sheet of inherited, custom and positional rules, with
// a few elements hidden: every element inside a hidden one answers what it
// answers once they are all shown.
TEST(PageHost, SeededHiddenSubtreesAnswerAsShown) {
  NEED_FONTS();
  const std::string sheet =
      "<style>html{font-size:14px} .c0{color:rgb(200,0,0);--k:rgb(0,0,200)} .c1{font-size:1.5em;margin-left:1rem}"
      " .c2{border-left:2px solid var(--k, rgb(0,100,0))} .c3{display:inline-block;padding-top:3px}"
      " .c4{letter-spacing:1px;text-transform:uppercase} div > .c1{font-weight:700} .c2 .c0{color:var(--k)}"
      " p:nth-child(2n){text-align:center} .c0 + .c1{font-style:italic} .c3 ~ span{text-decoration-line:underline}"
      " li:first-child{list-style-type:square} section em{--k:rgb(10,20,30)} :is(.c1,.c4) > *{line-height:1.5}"
      " :has(> .c4){opacity:0.5} ul > li:nth-last-child(odd){word-spacing:4px} .h{display:none}</style>";
  const char* tags[] = {"div", "span", "p", "em", "section", "ul", "li"};
  const char* inline_styles[] = {"color:rgb(1,1,1)", "font-size:18px", "--k:rgb(3,3,3)", "margin-top:2em",
                                 "visibility:hidden", "white-space:pre", "border-top:1px solid currentcolor"};
  int compared = 0;
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&](size_t n) { return size_t(rng() % n); };
    int hidden_marks = 0;
    std::function<std::string(int)> tree = [&](int depth) {
      std::string out;
      const size_t kids = depth == 0 ? 4 : pick(4);
      for (size_t k = 0; k < kids; ++k) {
        std::string tag = tags[pick(std::size(tags))];
        std::string classes;
        for (int c = 0; c < 5; ++c) {
          if (pick(4) == 0) classes += " c" + std::to_string(c);
        }
        if (depth < 3 && pick(5) == 0) {
          classes += " h";
          ++hidden_marks;
        }
        out += "<" + tag + " class='" + classes + "'";
        if (pick(3) == 0) out += " style='" + std::string(inline_styles[pick(std::size(inline_styles))]) + "'";
        out += ">t" + (depth < 4 ? tree(depth + 1) : "") + "</" + tag + ">";
      }
      return out;
    };
    std::string body = tree(0);
    if (hidden_marks == 0) continue;
    Harness h(sheet + "<div id=root>" + body + "</div>", "https://news.test/p.html", true);
    h.lay_out();
    std::string answer = h.eval(std::string(kReadAll) +
                                "var els = Array.from(document.querySelectorAll('#root .h *'));"
                                "var before = els.map(readAll); show(document);"
                                "var diff = els.findIndex((e, i) => readAll(e) !== before[i]);"
                                "els.length + ' ' + (diff < 0 ? 'same' : els[diff].outerHTML.slice(0, 80) + ' ' + before[diff])");
    EXPECT_TRUE(answer.ends_with(" same")) << "seed " << seed << ": " << answer;
    compared += std::stoi(answer);
  }
  EXPECT_GT(compared, 20) << "the seeds hide too few elements";
}

}  // namespace

// elementFromPoint and elementsFromPoint reach inside inline svg: the shape
// drawn topmost answers, an instance as its use element, the svg itself
// where no shape is, and a script's change to the drawing counts at once.
// The page's markup goes into the drawing past comments, text, elements of
// other names and attribute names XML would refuse, and the drawing leaves
// out what lies more than 256 levels down: each answer is still the element
// drawn there. The answers are headless Chromium's but for the buried
// rectangle, which Chromium draws.
TEST(PageHost, PointsInsideInlineSvgFindItsShapes) {
  Harness h("<body style='margin:0'><div style='height:20px'></div><svg id=s width=300 height=200><!-- a comment -->"
            "<defs><rect id=tile width=10 height=10 /></defs>text<foo:bar id=odd a\"b=1 />"
            "<rect id=r x=10 y=10 width=50 height=50 fill=red /><g id=deep></g>"
            "<rect id=after x=100 y=10 width=40 height=40 /><use id=u href=#tile x=100 y=100 />"
            "<circle id=c cx=30 cy=30 r=10 fill=none stroke=blue stroke-width=4 /></svg>"
            "<svg id=v viewBox='0 0 50 25' width=100 height=50 style='position:absolute;left:310px;top:20px'>"
            "<rect id=vr x=10 y=5 width=10 height=10 /></svg>",
            "https://news.test/p.html", true);
  h.lay_out();
  // A drawing with a viewBox, as painting parsed it.
  EXPECT_EQ(h.eval("[document.elementFromPoint(340, 40).id, document.elementFromPoint(360, 40).id].join()"), "vr,v");
  EXPECT_EQ(h.eval("var g = document.getElementById('deep'), ns = 'http://www.w3.org/2000/svg';"
                   "for (var i = 0; i < 300; i++) g = g.appendChild(document.createElementNS(ns, 'g'));"
                   "var b = g.appendChild(document.createElementNS(ns, 'rect')); b.id = 'buried';"
                   "['x', 200, 'y', 150, 'width', 20, 'height', 20].forEach((v, i, a) => i % 2 || b.setAttribute(v, a[i + 1]));"
                   "function at(x, y) { var e = document.elementFromPoint(x, y); return e ? e.id || e.tagName : ''; }"
                   "var out = [at(30, 50), at(20, 30), at(120, 50), at(105, 125), at(5, 25), at(250, 50), at(210, 180),"
                   "  at(30, 40), document.elementsFromPoint(40, 40).map(e => e.id || e.tagName).join(' ')];"
                   "document.getElementById('r').setAttribute('x', 200);"
                   "out.concat([at(210, 40), at(20, 40)]).join(', ')"),
            "r, r, after, u, s, s, s, c, r s BODY HTML, r, s");
}

// Hit tests inside an inline svg keep up with a script changing it, each
// change met by a hit test at its own layout: attributes and style
// properties, a shape put in among others, one taken out, one moved to
// another parent, a group's transform, a use element's href, text made
// again with a tspan, a rule of the page's sheet, and visibility changed
// by an attribute and a style property (restyles without a new layout).
// The answers are headless Chromium's.
TEST(PageHost, PointsInsideInlineSvgFollowItsChanges) {
  Harness h("<body style='margin:0'><svg id=s width=300 height=200><defs><symbol id=sym viewBox='0 0 10 10'>"
            "<circle cx=5 cy=5 r=5 /></symbol><rect id=tile width=20 height=20 /></defs>"
            "<rect id=a x=10 y=10 width=40 height=40 /><g id=g transform='translate(100,0)'>"
            "<circle id=c cx=20 cy=30 r=15 /></g><use id=u href='#sym' x=200 y=10 width=40 height=40 />"
            "<text id=t x=10 y=180 font-size=20>Larks</text></svg>",
            "https://news.test/p.html", true);
  h.lay_out();
  EXPECT_EQ(
      h.eval("function at(x, y) { var e = document.elementFromPoint(x, y); return e ? e.id || e.getAttribute('data-k') || e.tagName : ''; }"
             "var NS = 'http://www.w3.org/2000/svg', out = [], $ = id => document.getElementById(id);"
             "var a = $('a'), g = $('g'), c = $('c'), u = $('u'), t = $('t'), s = $('s');"
             "out.push([at(20, 20), at(120, 30), at(220, 30), at(15, 175)].join(' '));"
             "a.setAttribute('x', 60); out.push([at(20, 20), at(70, 20)].join(' '));"
             "c.style.fill = 'none'; out.push(at(120, 30));"
             "c.style.fill = ''; c.setAttribute('stroke', 'red'); c.setAttribute('stroke-width', 6);"
             "out.push([at(120, 30), at(120, 15)].join(' '));"
             "var r = document.createElementNS(NS, 'rect'); r.setAttribute('data-k', 'new');"
             "['x', 0, 'y', 60, 'width', 30, 'height', 30].forEach((v, i, l) => i % 2 || r.setAttribute(v, l[i + 1]));"
             "g.insertBefore(r, c); out.push([at(110, 70), at(120, 30)].join(' '));"
             "a.remove(); out.push(at(70, 20));"
             "s.appendChild(c); out.push([at(120, 30), at(20, 30)].join(' '));"
             "g.setAttribute('transform', 'translate(0,100)'); out.push([at(10, 170), at(110, 70)].join(' '));"
             "u.setAttribute('href', '#tile'); out.push([at(205, 15), at(235, 35)].join(' '));"
             "t.textContent = 'L'; var ts = t.appendChild(document.createElementNS(NS, 'tspan')); ts.id = 'ts';"
             "ts.setAttribute('x', 250); ts.textContent = 'W'; out.push([at(255, 172), at(14, 172), at(40, 172)].join(' '));"
             "s.classList.add('off'); document.head.insertAdjacentHTML('beforeend', '<style>.off circle { pointer-events: none }</style>');"
             "out.push([at(20, 30), at(10, 170)].join(' '));"
             "t.setAttribute('visibility', 'hidden'); out.push(at(14, 172)); t.style.visibility = 'visible';"
             "out.push(at(14, 172)); out.join(', ')"),
      "a c u t, s a, s, c c, new c, s, s c, t s, u s, ts t s, s t, new, t");
}

// Hit tests keep up with changes that reach a drawing through the rules of
// its own style sheet (a class hiding a shape, one on a group emptying the
// fill of shapes below it) and through ids (a use's element losing its id,
// another taking it, an id selector transforming a shape), and a rule put
// into the sheet's text. The answers are headless Chromium's.
TEST(PageHost, PointsInsideInlineSvgFollowItsStyleSheetAndIds) {
  Harness h(
            "<body style='margin:0'>"
            "<svg id=s width=300 height=200><style>.gone { display: none } g.hollow rect { fill: none } #big { tr"
            "ansform: scale(1.5) }</style><defs><rect id=tile width=20 height=20 /><rect id=other width=40 height"
            "=10 /></defs><rect id=a x=10 y=10 width=40 height=40 /><g id=g><rect id=b x=100 y=10 width=40 height"
            "=40 /></g><use id=u href='#tile' x=200 y=10 /><circle id=c cx=30 cy=120 r=10 /></svg>",
            "https://news.test/p.html", true);
  h.lay_out();
  EXPECT_EQ(h.eval(
            "function at(x, y) { var e = document.elementFromPoint(x, y); return e ? e.id || e.tagName : ''; }var"
            " out = [], $ = id => document.getElementById(id);out.push([at(20, 20), at(110, 20), at(205, 15), at("
            "235, 15), at(30, 120)].join(' '));$('a').classList.add('gone'); out.push(at(20, 20));$('g').classLis"
            "t.add('hollow'); out.push(at(110, 20));$('a').classList.remove('gone'); $('g').classList.remove('hol"
            "low'); out.push([at(20, 20), at(110, 20)].join(' '));$('tile').id = 'x'; out.push(at(205, 15));$('ot"
            "her').id = 'tile'; out.push([at(205, 15), at(235, 15)].join(' '));$('c').id = 'big'; out.push([at(30"
            ", 120), at(45, 180)].join(' '));$('big').id = ''; out.push([at(45, 180), at(30, 120)].join(' '));"
            "document.querySelector('style').textContent += ' #a { display: none }'; out.push(at(20, 20));"
            "out.join(', ')"),
            "a b u s c, s, s, a b, s, u u, s big, s circle, s");
}

// The page's pixels in a 400 × 300 surface, with pictures from `kept` when
// given, as a window keeps them between frames.
std::vector<uint32_t> painted(page::Page& page, raster::ScaledImageCache* kept = nullptr) {
  raster::Surface surface(400, 300);
  raster::ScaledImageCache fresh;
  raster::ScaledImageCache& cache = kept ? *kept : fresh;
  page::PaintInputs in{surface, *text_context(), cache};
  page::Page::paint(in, &page, {0, 0, 400, 300});
  return {surface.pixels.begin(), surface.pixels.end()};
}

// Painting draws an inline svg changed by a seeded stream of changes, each
// at its own layout (some met by a hit test), as a fresh load of the
// changed page paints it, pixel for pixel: attributes, paint by classes of
// the page's sheet and by style properties, group transforms, text, shapes
// put in and taken out. Drawings with a viewBox, at their own size or at
// another are followed by edits, so is one with a style sheet whose rules
// classes and ids reach; ids change under url() references and a use.
TEST(PageHost, InlineSvgPaintsAfterChangesAsAFreshLoad) {
  NEED_FONTS();
  struct Case {
    const char* name;
    const char* svg;  // the start tag of the drawing
    bool followed;    // painting draws the drawing hit tests keep in step
    bool probed = true;  // hit tests come between the changes
  };
  const Case cases[] = {
      {"viewBox", "<svg id=s viewBox='0 0 760 560' width=380 height=280>", true},
      {"own size", "<svg id=s width=380 height=280>", true},
      // Hit tests parse it at its box's size, as painting would.
      {"other size", "<svg id=s width=380 height=280 style='width:300px;height:200px'>", true},
      // Painting parses it at its box's size itself.
      {"other size unprobed", "<svg id=s width=380 height=280 style='width:300px;height:200px'>", true, false},
      {"style sheet", "<svg id=s width=380 height=280><style>circle { stroke: black } g.warm rect { stroke: teal;"
                      " stroke-linecap: round } #n2 { stroke-dasharray: 4 }</style>", true},
  };
  const std::string head =
      "<meta charset=utf-8><style>.hot { fill: orange; stroke: navy } .faint { opacity: 0.4 }</style>"
      "<body style='margin:0'>";
  const std::string script =
      "var seed = 17, NS = 'http://www.w3.org/2000/svg', s = document.getElementById('s');"
      "function rand() { seed = (seed * 1103515245 + 12345) & 0x7fffffff; return seed / 0x80000000; }"
      "function pick(l) { return l[rand() * l.length | 0]; }"
      "function shape(g) {"
      "  var k = rand(), x = rand() * 340 | 0, y = rand() * 260 | 0, e;"
      "  if (k < 0.4) { e = document.createElementNS(NS, 'rect'); e.setAttribute('x', x); e.setAttribute('y', y);"
      "    e.setAttribute('width', 5 + rand() * 40 | 0); e.setAttribute('height', 5 + rand() * 40 | 0); }"
      "  else if (k < 0.75) { e = document.createElementNS(NS, 'circle'); e.setAttribute('cx', x);"
      "    e.setAttribute('cy', y); e.setAttribute('r', 3 + rand() * 20 | 0); }"
      "  else { e = document.createElementNS(NS, 'text'); e.setAttribute('x', x); e.setAttribute('y', y);"
      "    e.textContent = 'n' + (rand() * 99 | 0); }"
      "  e.setAttribute('fill', 'hsl(' + (rand() * 360 | 0) + ',60%,50%)');"
      "  return g.appendChild(e);"
      "}"
      "var groups = [];"
      "for (var i = 0; i < 4; i++) { var g = s.appendChild(document.createElementNS(NS, 'g'));"
      "  g.setAttribute('transform', 'translate(' + i * 8 + ',' + i * 5 + ')'); groups.push(g);"
      "  for (var j = 0; j < 10; j++) shape(g); }"
      "var lg = s.appendChild(document.createElementNS(NS, 'linearGradient')); lg.id = 'lg';"
      "lg.innerHTML = '<stop offset=0 stop-color=gold /><stop offset=1 stop-color=purple />';"
      "groups[0].firstChild.setAttribute('fill', 'url(#lg) red');"
      "var use = s.appendChild(document.createElementNS(NS, 'use')); use.setAttribute('href', '#n1');"
      "use.setAttribute('x', 20); groups[1].firstChild.id = 'n1';"
      "function change() {"
      "  var g = pick(groups), kids = g.children, e = kids.length ? pick(kids) : shape(g), k = rand();"
      "  if (k < 0.2) e.setAttribute(e.tagName == 'circle' ? 'cx' : 'x', rand() * 340 | 0);"
      "  else if (k < 0.35) e.setAttribute('fill', 'hsl(' + (rand() * 360 | 0) + ',70%,40%)');"
      "  else if (k < 0.5) e.classList.toggle(rand() < 0.5 ? 'hot' : 'faint');"
      "  else if (k < 0.6) e.style.strokeWidth = (1 + rand() * 6 | 0) + 'px';"
      "  else if (k < 0.7) g.setAttribute('transform', 'translate(' + (rand() * 30 | 0) + ',' + (rand() * 30 | 0) + ')');"
      "  else if (k < 0.8) { if (e.tagName == 'text') e.textContent = 't' + (rand() * 999 | 0); else e.remove(); }"
      "  else if (k < 0.85) e.id = pick(['', 'n1', 'n2', 'n3']);"
      "  else if (k < 0.88) lg.id = lg.id == 'lg' ? 'lh' : 'lg';"
      "  else if (k < 0.91) g.classList.toggle('warm');"
      "  else shape(g);"
      "  if (probed && rand() < 0.3) document.elementFromPoint(rand() * 380, rand() * 280);"
      "}"
      "'built'";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness changed(head + c.svg + "</svg>", "https://news.test/p.html", true);
    changed.lay_out();
    ASSERT_EQ(changed.eval(std::string("var probed = ") + (c.probed ? "true;" : "false;") + script), "built");
    changed.lay_out();
    painted(*changed.page);
    dom::NodeId svg = changed.id("s");
    bool followed = false;
    raster::ScaledImageCache frames;
    // A drawing held elsewhere (as a print job holds the page's) stays as
    // it was while painting's moves on.
    std::shared_ptr<const svg::Document> held;
    std::vector<uint32_t> held_pixels;
    auto pixels_of = [](const svg::Document& d) {
      svg::Pixmap p = d.render(380, 280, 0xFF000000, nullptr);
      return std::vector<uint32_t>(p.pixels.begin(), p.pixels.end());
    };
    for (int step = 0; step < 60; ++step) {
      if (step == 30) {
        held = changed.page->svg_trees.at(svg)->document;
        held_pixels = pixels_of(*held);
      }
      ASSERT_EQ(changed.eval("change(); 'ok'"), "ok");
      // As a frame of the page does: the script's changes, then a layout.
      changed.page->sync_script_effects();
      changed.lay_out();
      // A drawing painting took from the hit tests' edits has no markup of its own.
      auto entry = changed.page->svg_trees.find(svg);
      ASSERT_NE(entry, changed.page->svg_trees.end());
      followed = followed || !entry->second->markup;
      if (step % 7 == 0) painted(*changed.page);
      // Frames painting with the pictures of the last draw it again in part,
      // as a whole raster would.
      if (step % 3 == 0) {
        ASSERT_TRUE(painted(*changed.page, &frames) == painted(*changed.page)) << step;
      }
    }
    EXPECT_EQ(followed, c.followed);
    EXPECT_NE(changed.page->svg_trees.at(svg)->document, held);
    EXPECT_TRUE(pixels_of(*held) == held_pixels);
    std::string body = changed.eval("document.body.innerHTML");
    Harness fresh(head + body);
    fresh.lay_out();
    std::vector<uint32_t> want = painted(*fresh.page), got = painted(*changed.page);
    size_t differ = 0;
    for (size_t i = 0; i < want.size(); ++i) differ += want[i] != got[i];
    EXPECT_EQ(differ, 0u) << (std::getenv("BODY") ? body : "");
    // The drawing is not blank: the comparison sees its shapes.
    EXPECT_GT(std::count_if(want.begin(), want.end(), [&](uint32_t p) { return p != want.back(); }), 2000);
  }
}

// pointer-events: none lets elementFromPoint and elementsFromPoint through
// to what lies beneath, a script's change counts at once, and the value is
// inherited (an svg shape takes it from the page's style sheet or the svg
// element's attribute, and can take pointer events back). The answers are
// headless Chromium's.
TEST(PageHost, PointerEventsNoneLetsThePointThrough) {
  Harness h("<body style='margin:0'><style>.off { pointer-events: none } #back { pointer-events: visiblePainted }"
            "</style><a id=l href=#x style='display:block;height:100px'>link</a>"
            "<div id=o class=off style='position:absolute;left:0;top:0;width:200px;height:100px'>"
            "<div id=k style='height:20px;pointer-events:auto'></div><div id=in style='height:20px'></div></div>"
            "<svg id=s class=off width=200 height=100 style='position:absolute;left:0;top:0'>"
            "<rect id=r x=100 y=0 width=50 height=50 /><rect id=back x=150 y=0 width=50 height=50 /></svg>"
            "<div id=under style='position:absolute;left:250px;top:0;width:50px;height:50px'></div>"
            "<svg id=t pointer-events=none width=50 height=50 style='position:absolute;left:250px;top:0'>"
            "<rect id=tr width=50 height=25 pointer-events=auto /></svg>",
            "https://news.test/p.html", true);
  h.lay_out();
  EXPECT_EQ(h.eval("function at(x, y) { var e = document.elementFromPoint(x, y); return e ? e.id || e.tagName : ''; }"
                   "var cs = n => getComputedStyle(document.getElementById(n)).pointerEvents;"
                   "var out = [at(10, 10), at(10, 30), at(120, 30), at(160, 30), at(10, 60),"
                   "  document.elementsFromPoint(10, 30).map(e => e.id || e.tagName).join(' '),"
                   "  cs('o'), cs('in'), cs('k'), cs('r'), cs('back'), at(260, 10), at(260, 40), cs('t')];"
                   "document.getElementById('k').style.pointerEvents = 'inherit';"
                   "document.getElementById('o').style.pointerEvents = 'all';"
                   "out.concat([at(10, 10), at(10, 30), at(10, 60), document.getElementById('o').style.pointerEvents])"
                   ".join(', ')"),
            "k, l, l, back, l, l BODY HTML, none, none, auto, none, visiblepainted, tr, under, none, k, in, o, all");
}
