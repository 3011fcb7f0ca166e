// A frame whose document has no scripts, handler attributes or javascript:
// URLs runs without a script realm until another realm reaches into its
// window (or posts it a message); the realm it gets then sees the same
// document, and the parent's frame load events come as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "js/engine.h"
#include "page/frames/frame.h"
#include "page/frames/input.h"
#include "raster/image_cache.h"
#include "raster/surface.h"
#include "support/fonts.h"
#include "text/context.h"
#include "../page/scripted_page.h"
#include "../page/site_server.h"

namespace {

using namespace std::chrono_literals;
using pagetest::Answer;
using pagetest::SiteServer;

struct LazyHarness : pagetest::ScriptedPage {
  // Services frames and scripts until the page's console holds `lines`
  // lines (at most 10 s), then a little longer for anything still to come.
  std::vector<std::string> run_until(page::Page& p, size_t lines) {
    std::vector<std::string> seen;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    auto settle = deadline;
    while (std::chrono::steady_clock::now() < std::min(deadline, settle)) {
      page::frames::tick_frames(p);
      p.run_scripts_tick(false);
      for (auto& line : std::exchange(p.console, {})) seen.push_back(line.text);
      if (seen.size() >= lines && settle == deadline) settle = std::chrono::steady_clock::now() + 100ms;
      std::this_thread::sleep_for(5ms);
    }
    return seen;
  }
};

// The realms alive in the page's runtime: its own and its frames'.
size_t live_realms(page::Page& p) { return p.engine->realm().stack->live_realms().size(); }

// Whether each child frame of the page has a realm, in element order.
std::vector<bool> frame_realms(page::Page& p) {
  std::vector<bool> out;
  for (const page::FrameHandle& f : p.page_state->borrow()->frames) out.push_back(f->borrow()->page.engine != nullptr);
  return out;
}

const std::string kStatic = "<title>Inner</title><style>p { color: green }</style><p id=t>static text</p><a href=/x>x</a>";

TEST(LazyFrameRealm, StaticFramesRunWithoutRealmsAndLoadAsBefore) {
  SiteServer site({{"/top.html", Answer("text/html", "<iframe src=/a.html></iframe><iframe srcdoc='" + kStatic +
                                                         "'></iframe><iframe></iframe>"
                                                         "<script>let n = 0; for (const f of "
                                                         "document.querySelectorAll('iframe')) f.onload = () => "
                                                         "console.log('loaded ' + ++n)</script>")},
                   {"/a.html", Answer("text/html", kStatic)}});
  LazyHarness h;
  page::Page top = h.load(site.url("/top.html"));
  ASSERT_NE(top.engine, nullptr);
  EXPECT_EQ(h.run_until(top, 3), (std::vector<std::string>{"loaded 1", "loaded 2", "loaded 3"}));
  EXPECT_EQ(frame_realms(top), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(live_realms(top), 1u);
}

TEST(LazyFrameRealm, FramesThatCanReachScriptsGetTheirRealmAtCommit) {
  struct Case {
    const char* inner;
    bool realm;
  } cases[] = {
      {"<p>static", false},
      {"<p>x<script>1</script>", true},
      {"<p onclick=&quot;x()&quot;>handler", true},
      {"<a href=&quot;javascript:void 0&quot;>script URL</a>", true},
      {"<iframe></iframe>", true},
  };
  std::string html;
  for (const Case& c : cases) html += "<iframe srcdoc=\"" + std::string(c.inner) + "\"></iframe>";
  SiteServer site({{"/top.html", Answer("text/html", html + "<script>onload = () => console.log('up')</script>")}});
  LazyHarness h;
  page::Page top = h.load(site.url("/top.html"));
  h.run_until(top, 1);
  std::vector<bool> want;
  for (const Case& c : cases) want.push_back(c.realm);
  EXPECT_EQ(frame_realms(top), want);
}

// Every way in once the frame loaded: the window list, contentWindow and
// contentDocument, a frame's frames, and a message.
TEST(LazyFrameRealm, AReachingScriptMakesTheRealmOverTheSameDocument) {
  struct Case {
    const char* script;
    const char* line;
  } cases[] = {
      {"console.log(frames[0].document.getElementById('t').textContent)", "static text"},
      {"console.log(document.querySelector('iframe').contentWindow.document.title)", "Inner"},
      {"console.log(document.querySelector('iframe').contentDocument.querySelector('p').id)", "t"},
      {"console.log('frames ' + frames[0].frames.length)", "frames 0"},
      {"frames[0].postMessage('hi', '*'); console.log('posted')", "posted"},
  };
  for (const Case& c : cases) {
    SiteServer site(
        {{"/top.html", Answer("text/html", "<iframe srcdoc='" + kStatic + "'></iframe><script>document.querySelector('iframe').onload = () => {" +
                                               c.script + "}</script>")}});
    LazyHarness h;
    page::Page top = h.load(site.url("/top.html"));
    EXPECT_EQ(h.run_until(top, 1), std::vector<std::string>{c.line}) << c.script;
    EXPECT_EQ(frame_realms(top), std::vector<bool>{true}) << c.script;
    EXPECT_EQ(live_realms(top), 2u) << c.script;
  }
}

TEST(LazyFrameRealm, TheParentsLoadHandlerReachesIntoTheFrame) {
  SiteServer site({{"/top.html", Answer("text/html", "<iframe onload=\"console.log(this.contentDocument.title + ' ' + "
                                                     "this.contentWindow.document.body.children.length)\" srcdoc='" +
                                                         kStatic + "'></iframe><iframe srcdoc='" + kStatic +
                                                         "'></iframe>")}});
  LazyHarness h;
  page::Page top = h.load(site.url("/top.html"));
  EXPECT_EQ(h.run_until(top, 1), std::vector<std::string>{"Inner 2"});
  EXPECT_EQ(frame_realms(top), (std::vector<bool>{true, false}));
}

// The frame's element methods called by the parent's script answer from the
// frame's document, also those whose plain calls run natively.
TEST(LazyFrameRealm, TheFramesMethodsAnswerFromTheFramesDocument) {
  SiteServer site({{"/top.html", Answer("text/html",
                                        "<p id=u class=top title=top><iframe onload=\"var d = this.contentDocument,"
                                        " t = d.getElementById('u'); console.log([t.classList.contains('k'),"
                                        " t.getAttribute('title'), t.matches('.k'), t.closest('body') === d.body,"
                                        " d.createElement('li').ownerDocument === d,"
                                        " d.querySelectorAll('.k').length].join())\" srcdoc='" + kStatic +
                                        "<i id=u class=k title=frame></i>'></iframe>")}});
  LazyHarness h;
  page::Page top = h.load(site.url("/top.html"));
  EXPECT_EQ(h.run_until(top, 1), std::vector<std::string>{"true,frame,true,true,true,1"});
}

// A message to a frame made its realm: its pump delivers it to the handler
// a parent script then installs in the frame's window.
// A parent that reached into its frames while they still showed their
// first about:blank (so that they had realms) reaches the documents they
// load next, whose realms are left for later, once they came: the srcdoc
// one and one from the site, each of the parent's origin. (They were
// refused as another origin's while the table still linked the first
// document's realm.) Chromium's answers.
TEST(LazyFrameRealm, AFrameReachedEarlyIsReachedAgainInItsNextDocument) {
  const std::string script =
      "var out = [], fs = [document.getElementById('s'), document.getElementById('u')];"
      "for (var f of fs) out.push('early ' + f.id + ' ' + f.contentWindow.location.href + ' ' +"
      "  f.contentDocument.body.childNodes.length);"
      "for (var f of fs) f.onload = function () { var w = this.contentWindow, r;"
      "  try { r = w.location.pathname + ' ' + w.document.getElementById('t').textContent + ' ' + w.document.title +"
      "    ' ' + (this.contentDocument === w.document); } catch (x) { r = 'throws ' + x.name; }"
      "  console.log('loaded ' + this.id + ' ' + r); };"
      "console.log(out.join(' | '));";
  SiteServer site({{"/top.html", Answer("text/html",
                                        "<iframe id=s srcdoc='<title>Inner</title><p id=t>static text</p>'></iframe>"
                                        "<iframe id=u src=/a.html></iframe><script src=/run.js></script>")},
                   {"/run.js", Answer("text/javascript", script)},
                   {"/a.html", Answer("text/html", "<title>A</title><p id=t>a text</p>")}});
  LazyHarness h;
  page::Page top = h.load(site.url("/top.html"));
  ASSERT_NE(top.engine, nullptr);
  std::vector<std::string> seen = h.run_until(top, 3);
  std::sort(seen.begin() + 1, seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"early s about:blank 0 | early u about:blank 0",
                                            "loaded s srcdoc static text Inner true", "loaded u /a.html a text A true"}));
}

TEST(LazyFrameRealm, AMessageToAFrameWithoutARealmArrives) {
  SiteServer site(
      {{"/top.html",
        Answer("text/html", "<iframe srcdoc='" + kStatic +
                                "'></iframe><script>document.querySelector('iframe').onload = () => { const w = frames[0];"
                                "w.addEventListener('message', e => console.log('frame got ' + e.data));"
                                "w.postMessage('ping', '*') }</script>")}});
  LazyHarness h;
  page::Page top = h.load(site.url("/top.html"));
  EXPECT_EQ(h.run_until(top, 1), std::vector<std::string>{"frame got ping"});
}

// A page whose only frames are static makes no realm at all; a frame document
// that needs one makes its parent's first. A realm the page gets later sees
// its frames as one made at commit does: the window list in order, each
// frame's document, and the frame's own view of its parent.
TEST(LazyFrameRealm, StaticFramesLeaveTheirParentWithoutARealm) {
  const std::string scripted = "<p id=t>scripted</p><script>console.log(`parent sees ${parent.frames.length} ` + "
                               "`${parent.frames[1] === window} ${frameElement.id}`)</script>";
  struct Case {
    std::string second;  // the second frame's markup
    std::vector<std::string> lines;
    bool parent_realm;
  } cases[] = {{kStatic, {}, false}, {scripted, {"parent sees 2 true b"}, true}};
  for (const Case& c : cases) {
    SiteServer site({{"/top.html", Answer("text/html", "<iframe id=a srcdoc='" + kStatic + "'></iframe><iframe id=b srcdoc='" +
                                                           c.second + "'></iframe><p>static parent")}});
    LazyHarness h;
    page::Page top = h.load(site.url("/top.html"));
    EXPECT_EQ(h.run_until(top, c.lines.size()), c.lines) << c.second;
    EXPECT_EQ(top.engine != nullptr, c.parent_realm) << c.second;
    EXPECT_EQ(frame_realms(top), (std::vector<bool>{false, c.parent_realm})) << c.second;
    ASSERT_TRUE(top.ensure_realm()) << c.second;
    auto answer = top.engine->eval(
        "[frames.length, frames[0].document.getElementById('t').textContent, frames[1].document.getElementById('t')"
        ".textContent, frames[0].parent === window, document.getElementById('b').contentWindow === frames[1]].join()");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, "2,static text," + std::string(c.parent_realm ? "scripted" : "static text") + ",true,true")
        << c.second;
  }
}

// A wheel step over a static frame scrolls it and makes no realm, as no
// script can listen; a frame whose realm a parent script made hears it.
TEST(LazyFrameRealm, AWheelStepOverAStaticFrameMakesNoRealm) {
  NEED_FONTS();
  struct Case {
    const char* reach;  // what the parent's script does with the loaded frame
    bool realm;
  } cases[] = {{"", false}, {"frames[0].onscroll = () => frames[0].heard = frames[0].scrollY", true}};
  for (const Case& c : cases) {
    SiteServer site({{"/top.html",
                      Answer("text/html", "<style>body { margin: 0 } iframe { display: block; border: 0; width: 300px;"
                                          " height: 200px }</style><iframe srcdoc='" + kStatic +
                                              "<div style=\"height: 2000px\"></div>'></iframe><script>"
                                              "document.querySelector('iframe').onload = () => { " + c.reach +
                                              "; console.log('up') }</script>")}});
    LazyHarness h;
    page::Page top = h.load(site.url("/top.html"));
    ASSERT_EQ(h.run_until(top, 1), std::vector<std::string>{"up"}) << c.reach;
    raster::Surface surface(400, 300);
    raster::ScaledImageCache cache;
    page::PaintInputs in(surface, *testsupport::text_context(), cache);
    page::Page::paint(in, &top, page::PageRect{0, 0, 400, 300});
    ASSERT_TRUE(page::frames::wheel_scroll(top, 20, 20, 0, 48)) << c.reach;
    EXPECT_EQ(top.page_state->borrow()->frames[0]->borrow()->page.scroll_y, 48) << c.reach;
    EXPECT_EQ(frame_realms(top), std::vector<bool>{c.realm}) << c.reach;
    if (!c.realm) continue;
    auto heard = top.engine->eval("String(frames[0].heard)");
    ASSERT_TRUE(heard) << heard.error();
    EXPECT_EQ(*heard, "48");
  }
}

}  // namespace
