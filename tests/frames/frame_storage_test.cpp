// Web Storage between a page and its frames: frames of the page's origin
// share its local and session areas, so that each sees the other's writes
// at once; a frame of another origin has areas of its own, and so has a
// frame below another site's frame, even of the page's own origin.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console_lines.h"
#include "page/frames/frame.h"
#include "../page/scripted_page.h"
#include "../page/site_server.h"

namespace {

using namespace std::chrono_literals;
using pagetest::Answer;
using pagetest::SiteServer;

TEST(FrameStorage, FramesOfThePagesOriginShareItsAreas) {
  SiteServer other({{"/xo.html", Answer("text/html",
                                        "<script>addEventListener('message', () => parent.postMessage('other ' +"
                                        " localStorage.getItem('live') + ' ' + sessionStorage.getItem('live'),"
                                        " '*'))</script>")}});
  SiteServer site({{"/own.html", Answer("text/html", "<p>own")}});
  site.set_answer("/top.html",
                  Answer("text/html",
                         "<iframe src=/own.html></iframe><iframe srcdoc='<p>doc'></iframe><iframe src='" +
                             other.url("/xo.html") +
                             "'></iframe><script>"
                             "addEventListener('message', e => console.log(e.data));"
                             "onload = () => {"
                             "  const [own, doc] = [frames[0], frames[1]], seen = [];"
                             "  localStorage.setItem('live', 'v1'); sessionStorage.setItem('live', 's1');"
                             "  seen.push(own.localStorage.getItem('live'), own.sessionStorage.getItem('live'),"
                             "    doc.sessionStorage.getItem('live'));"
                             "  own.localStorage.setItem('live', 'v2'); doc.sessionStorage.removeItem('live');"
                             "  seen.push(localStorage.getItem('live'), sessionStorage.getItem('live'),"
                             "    own.sessionStorage.length);"
                             "  console.log(seen.join(' '));"
                             "  frames[2].postMessage('ask', '*');"
                             "};</script>"));
  pagetest::ScriptedPage h;
  page::Page top = h.load(site.url("/top.html"));
  EXPECT_EQ(frametest::run_until(top, 2, 20s), (std::vector<std::string>{"v1 s1 s1 v2  0", "other null null"}));
}

// Another site's frames (localhost under 127.0.0.1) share one partition of
// their origin's storage; a frame of the page's origin below one of them is
// a third party's and sees none of the page's areas.
TEST(FrameStorage, FramesBelowAnotherSiteArePartitioned) {
  SiteServer site({{"/inner.html", Answer("text/html",
                                          "<script>top.postMessage('inner ' + localStorage.getItem('k') + ' ' +"
                                          " sessionStorage.getItem('k'), '*')</script>")}});
  SiteServer other({{"/c.html", Answer("text/html",
                                       "<script>const v = localStorage.getItem('c'); localStorage.setItem('c', 'set');"
                                       " top.postMessage('c ' + v, '*')</script>")},
                    {"/mid.html", Answer("text/html", "<iframe src='" + site.url("/inner.html") + "'></iframe>")}});
  const std::string c = "http://localhost" + other.url("").substr(std::string("http://127.0.0.1").size());
  site.set_answer("/top.html",
                  Answer("text/html",
                         "<script>localStorage.setItem('k', 'top'); sessionStorage.setItem('k', 'top');"
                         "function frame(src) { const f = document.createElement('iframe'); f.src = src;"
                         "  document.body.appendChild(f); }"
                         "let cs = 0;"
                         "addEventListener('message', e => {"
                         "  console.log(e.data);"
                         "  if (e.data.startsWith('c ') && ++cs == 1) frame('" + c + "/c.html');"
                         "});"
                         "onload = () => { frame('" + c + "/mid.html'); frame('" + c + "/c.html'); };</script>"));
  pagetest::ScriptedPage h;
  page::Page top = h.load(site.url("/top.html"));
  std::vector<std::string> lines = frametest::run_until(top, 3, 20s);
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"c null", "c set", "inner null null"}));
}

}  // namespace
