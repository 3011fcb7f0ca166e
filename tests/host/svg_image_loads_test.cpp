// SVG image elements the parser, markup setters and insertions make load
// their pictures through the page host, in the document or out of it, with
// their load and error events.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "js/engine.h"
#include "../page/scripted_page.h"
#include "../page/site_server.h"

namespace {

using pagetest::Answer;
using pagetest::SiteServer;

// The page's console lines once `count` came (at most five seconds), sorted.
std::vector<std::string> lines_of(page::Page& p, size_t count) {
  std::vector<std::string> seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline && seen.size() < count) {
    p.run_scripts_tick(false);
    for (auto& line : std::exchange(p.console, {})) seen.push_back(line.text);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::sort(seen.begin(), seen.end());
  return seen;
}

TEST(SvgImageLoads, MadeByParserMarkupAndInsertion) {
  const std::string red = "<svg xmlns='http://www.w3.org/2000/svg' width='3' height='2'><rect width='3' "
                          "height='2' fill='red'/></svg>";
  // An image ID with the href HREF, logging its outcome.
  auto image = [](std::string id, std::string href) {
    return "<image id=" + id + (href.empty() ? "" : " href=" + href) + " width=3 height=2 onload=\"console.log('" +
           id + " load')\" onerror=\"console.log('" + id + " error')\"/>";
  };
  SiteServer site({{"/red.svg", Answer("image/svg+xml", red)}});
  site.set_answer(
      "/top.html",
      Answer("text/html",
             "<svg>" + image("parsed", "red.svg") + image("missing", "none.svg") + image("bare", "") +
                 "</svg><div id=box></div><div id=side></div><template id=t><svg>" + image("cloned", "red.svg") +
                 "</svg></template><script>"
                 "box.innerHTML = `<svg>" + image("inner", "red.svg") + "</svg>`;"
                 "side.insertAdjacentHTML('beforeend', `<svg>" + image("adjacent", "none.svg") + "</svg>`);"
                 "document.body.append(t.content.cloneNode(true));"
                 "const detached = document.createElement('div');"
                 "detached.innerHTML = `<svg>" + image("detached", "red.svg") + "</svg>`;"
                 "document.createElement('template').innerHTML = `<svg>" + image("inert", "red.svg") + "</svg>`;"
                 "setTimeout(() => console.log('later'), 300);</script>"));
  // The one without an href and the one in a template's contents tell
  // nothing; none tells twice before "later".
  pagetest::ScriptedPage h;
  page::Page top = h.load(site.url("/top.html"));
  EXPECT_EQ(lines_of(top, 7), (std::vector<std::string>{"adjacent error", "cloned load", "detached load",
                                                         "inner load", "later", "missing error", "parsed load"}));
}

}  // namespace
