// Documents a frame shows that did not come from its own request: a blob:
// document read from its creator's store under the creator's origin, the
// opaque empty document that stands in for one the frame may not show, and
// the error page of a load that failed.
#include <gtest/gtest.h>

#include <algorithm>

#include "console_lines.h"
#include "page/frames/frame.h"
#include "../page/scripted_page.h"
#include "../page/site_server.h"

namespace {

using pagetest::Answer;
using pagetest::SiteServer;

std::vector<std::string> sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// A frame's load: what its parent then reads of the frame's document.
const std::string kReport =
    "function report(name, f) { f.onload = () => { const d = f.contentDocument; let href;"
    "  try { href = f.contentWindow.location.href.slice(0, 5); } catch (e) { href = e.name; }"
    "  console.log(name + ' ' + (d ? d.getElementById('p').textContent + ' ' + f.contentWindow.origin : 'null') +"
    "              ' ' + href); }; }";

// A blob made by the page shows in its frame with its scripts, of the
// page's origin; a revoked one shows an error document the page cannot
// reach; another origin's is refused and the frame stays as it was.
TEST(BlobFrames, ShowTheirCreatorsDocumentsOnly) {
  SiteServer other({{"/maker.html",
                     Answer("text/html", "<script>parent.postMessage(URL.createObjectURL(new Blob("
                                         "['<p id=p>theirs</p>'], {type: 'text/html'})), '*')</script>")}});
  SiteServer site(
      {{"/top.html",
        Answer("text/html",
               "<iframe id=a></iframe><iframe id=b></iframe><iframe id=c></iframe><iframe src='" +
                   other.url("/maker.html") + "'></iframe><script>" + kReport +
                   "const html = '<p id=p>mine</p><script>parent.postMessage(\"ran \" + origin, \"*\")</' + 'script>';"
                   "const make = () => URL.createObjectURL(new Blob([html], {type: 'text/html'}));"
                   "report('a', a); a.src = make() + '#p';"
                   "const gone = make(); URL.revokeObjectURL(gone); report('b', b); b.src = gone;"
                   "addEventListener('message', e => {"
                   "  if (!String(e.data).startsWith('blob:')) return console.log(e.data);"
                   "  report('c', c); c.src = e.data; });"
                   "</script>")}});
  pagetest::ScriptedPage h;
  page::Page top = h.load(site.url("/top.html"));
  std::vector<std::string> lines = frametest::run_until(top, 4);
  const std::string refusal = "Not allowed to load local resource: blob:" + other.url("") + "/";
  for (std::string& line : lines) {
    if (line.starts_with(refusal)) line = "refused";
  }
  const std::string own = site.url("");
  EXPECT_EQ(sorted(lines), (std::vector<std::string>{"a mine " + own + " blob:", "b null SecurityError",
                                                     "ran " + own, "refused"}));
  // The refused frame fires no load.
  EXPECT_EQ(frametest::run_until(top, 1, std::chrono::seconds(1)), std::vector<std::string>{});
}

// A frame refused by its document's X-Frame-Options or frame-ancestors, or
// by the parent's frame-src, shows an empty document of an opaque origin:
// its load fires, and the parent reads nothing of it.
TEST(RefusedFrames, ShowOpaqueDocuments) {
  SiteServer site({{"/deny.html", Answer("text/html", "<p id=p>x</p>", 200, "X-Frame-Options: DENY\r\n")},
                   {"/none.html", Answer("text/html", "<p id=p>x</p>", 200,
                                         "Content-Security-Policy: frame-ancestors 'none'\r\n")},
                   {"/shown.html", Answer("text/html", "<p id=p>shown</p>")},
                   {"/top.html", Answer("text/html",
                                        "<meta http-equiv=Content-Security-Policy content=\"frame-src 'self'\">"
                                        "<iframe id=deny src=/deny.html></iframe><iframe id=none src=/none.html>"
                                        "</iframe><iframe id=src src='http://localhost:1/x.html'></iframe>"
                                        "<iframe id=shown src=/shown.html></iframe><script>" +
                                            kReport +
                                            "for (const f of document.querySelectorAll('iframe')) report(f.id, f);"
                                            "</script>")}});
  pagetest::ScriptedPage h;
  page::Page top = h.load(site.url("/top.html"));
  std::vector<std::string> lines = frametest::run_until(top, 7);
  // The refusals' own lines.
  std::erase_if(lines, [](const std::string& line) { return line.starts_with("Refused") || line.starts_with("Framing"); });
  const std::string own = site.url("");
  EXPECT_EQ(sorted(lines), (std::vector<std::string>{"deny null SecurityError", "none null SecurityError",
                                                     "shown shown " + own + " http:",
                                                     "src null SecurityError"}));
}

// A frame of the page's origin whose load failed (too many redirects) shows
// the browser's error page, which is no document of that origin: the page
// reads nothing of it, as of another site's.
TEST(FailedFrames, ShowErrorPagesOfNoOrigin) {
  SiteServer site({{"/loop.html", Answer("text/html", "", 302, "Location: /loop.html\r\n")},
                   {"/top.html", Answer("text/html", "<iframe id=loop src=/loop.html></iframe><script>" + kReport +
                                                         "report('loop', document.getElementById('loop'));"
                                                         "</script>")}});
  pagetest::ScriptedPage h;
  page::Page top = h.load(site.url("/top.html"));
  // The report, and the failure's own line should the page's console show it.
  std::vector<std::string> lines = frametest::run_until(top, 2, std::chrono::seconds(5));
  std::erase_if(lines, [](const std::string& line) { return line.starts_with("Failed"); });
  EXPECT_EQ(lines, std::vector<std::string>{"loop null SecurityError"});
}

}  // namespace
