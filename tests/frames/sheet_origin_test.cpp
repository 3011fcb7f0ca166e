// A page's link sheets over loopback servers: the page reads and edits the
// rules of its own origin's sheets; another origin's refuse, as the
// loading page may apply them but not read them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../page/scripted_page.h"
#include "../page/site_server.h"
#include "console_lines.h"

namespace {

using namespace std::chrono_literals;
using pagetest::Answer;
using pagetest::SiteServer;

TEST(SheetOrigin, AnotherOriginsLinkSheetRefusesItsRules) {
  SiteServer other({{"/far.css", Answer("text/css", "p { color: rgb(1, 2, 3) }")}});
  const std::string run =
      "function tryAll(s) { var out = [];"
      "  for (const f of [() => s.cssRules.length, () => s.rules.length, () => s.insertRule('b {}'),"
      "                   () => s.deleteRule(0)])"
      "    try { out.push(String(f())); } catch (e) { out.push(e.name + ' ' + e.code); }"
      "  return out.join(','); }"
      "console.log(tryAll(document.getElementById('far').sheet));"
      "var own = document.getElementById('own').sheet;"
      "console.log(own.insertRule('b { color: blue }', 0) + ' ' + own.cssRules[0].selectorText);";
  SiteServer site({{"/top.html", Answer("text/html", "<link id=own rel=stylesheet href=/own.css>"
                                                     "<link id=far rel=stylesheet href=" + other.url("/far.css") +
                                                     "><p>x</p><script src=/run.js></script>")},
                   {"/own.css", Answer("text/css", "p { color: red }")},
                   {"/run.js", Answer("text/javascript", run)}});
  pagetest::ScriptedPage h;
  page::Page top = h.load(site.url("/top.html"));
  const std::vector<std::string> lines = frametest::run_until(top, 2, 30s);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "SecurityError 18,SecurityError 18,SecurityError 18,SecurityError 18");
  EXPECT_EQ(lines[1], "0 b");
}

}  // namespace
