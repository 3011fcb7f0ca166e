// Web Storage between a page and its frames: frames of the page's origin
// share its local and session areas, so that each sees the other's writes
// at once; a frame of another origin has areas of its own.
#include <gtest/gtest.h>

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

}  // namespace
