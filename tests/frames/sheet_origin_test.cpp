// A page's link sheets over loopback servers: the page reads and edits the
// rules of its own origin's sheets; another origin's refuse, as the
// loading page may apply them but not read them, whichever URL the page
// asked for and however the answer got there. A link fires "error" when
// one of its sheet's own imports did not load, though its rules apply.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../page/scripted_page.h"
#include "../page/site_server.h"
#include "../text/context_fixture.h"
#include "console_lines.h"

namespace {

using namespace std::chrono_literals;
using pagetest::Answer;
using pagetest::SiteServer;

// Logs, for each link of the page in order, what its rules answer (the
// selectors, or the error a read throws) and the color its paragraph gets.
const std::string kReadAll =
    "function rulesOf(s) { try { return Array.from(s.cssRules, r => r.selectorText).join('+') || '-'; }"
    "  catch (e) { return e.name + ' ' + e.code; } }"
    "for (const l of document.querySelectorAll('link')) {"
    "  const p = document.querySelector('p.' + l.id);"
    "  console.log(l.id + ' ' + rulesOf(l.sheet) + ' ' + getComputedStyle(p).color); }";

Answer css(const std::string& text, const std::string& extra = {}) { return Answer("text/css", text, 200, extra); }
Answer moved_to(const std::string& url) { return Answer("text/plain", "", 302, "Location: " + url + "\r\n"); }

TEST(SheetOrigin, RulesAreReadableOnlyFromThePagesOwnOrSharedAnswers) {
  SiteServer other({{"/far.css", css(".far { color: rgb(0, 0, 1) }")},
                    {"/hop.css", css(".hop { color: rgb(0, 0, 2) }")},
                    {"/star.css", css(".star { color: rgb(0, 0, 3) }", "Access-Control-Allow-Origin: *\r\n")},
                    {"/cors.css", css(".cors { color: rgb(0, 0, 4) }", "Access-Control-Allow-Origin: *\r\n")},
                    {"/refused.css", css(".refused { color: rgb(0, 0, 5) }")},
                    {"/hopcors.css", css(".hopcors { color: rgb(0, 0, 6) }", "Access-Control-Allow-Origin: *\r\n")}});
  SiteServer site({{"/own.css", css(".own { color: rgb(0, 0, 7) }")},
                   {"/run.js", Answer("text/javascript", kReadAll)}});
  site.set_answer("/hop.css", moved_to(other.url("/hop.css")));
  site.set_answer("/hopcors.css", moved_to(other.url("/hopcors.css")));
  // Out to another origin and back to the page's own: still led through it.
  other.set_answer("/back.css", moved_to(site.url("/back.css.real")));
  site.set_answer("/back.css", moved_to(other.url("/back.css")));
  site.set_answer("/back.css.real", css(".back { color: rgb(0, 0, 8) }"));
  struct Case {
    const char* id;
    std::string href;
    const char* attrs;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"own", site.url("/own.css"), "", "own .own rgb(0, 0, 7)"},
      {"far", other.url("/far.css"), "", "far SecurityError 18 rgb(0, 0, 1)"},
      {"hop", site.url("/hop.css"), "", "hop SecurityError 18 rgb(0, 0, 2)"},
      {"back", site.url("/back.css"), "", "back SecurityError 18 rgb(0, 0, 8)"},
      // Shared through CORS headers, but not asked for in CORS mode.
      {"star", other.url("/star.css"), "", "star SecurityError 18 rgb(0, 0, 3)"},
      {"cors", other.url("/cors.css"), " crossorigin", "cors .cors rgb(0, 0, 4)"},
      // In CORS mode an answer its server does not share is no sheet.
      {"refused", other.url("/refused.css"), " crossorigin=anonymous", "refused SecurityError 18 rgb(0, 0, 0)"},
      {"hopcors", site.url("/hopcors.css"), " crossorigin", "hopcors .hopcors rgb(0, 0, 6)"},
  };
  std::string page, paragraphs;
  for (const Case& c : cases) {
    page += std::string("<link id=") + c.id + " rel=stylesheet href=" + c.href + c.attrs + ">";
    paragraphs += std::string("<p class=") + c.id + ">x</p>";
  }
  site.set_answer("/top.html", Answer("text/html", page + paragraphs + "<script src=/run.js></script>"));
  CONTEXT_OR_SKIP(cx);
  pagetest::ScriptedPage h;
  h.text = std::move(cx);
  page::Page top = h.load(site.url("/top.html"));
  const std::vector<std::string> lines = frametest::run_until(top, cases.size(), 30s);
  ASSERT_EQ(lines.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(lines[i], cases[i].expected) << cases[i].id;
}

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

// The page's own link sheet lists the rules of its text, and edits to them,
// its disabled flag and its owner reach what the page shows.
TEST(SheetOrigin, OwnLinkSheetListsAndEditsTheRulesItLoaded) {
  const std::string run =
      "const link = document.getElementById('own'), s = link.sheet, p = document.querySelector('p');"
      "const show = () => console.log(Array.from(s.cssRules, r => r.cssText).join(' | ') + ' => ' +"
      "                               getComputedStyle(p).color + ' ' + getComputedStyle(p).marginLeft);"
      "console.log((s.ownerNode === link) + ' ' + (s.href === link.href) + ' ' + s.cssRules.length);"
      "show();"
      "s.cssRules[0].style.setProperty('color', 'rgb(4, 5, 6)'); show();"
      "s.insertRule('p { margin-left: 3px }', 1); show();"
      "s.deleteRule(0); show();"
      "s.disabled = true; show();"
      "s.disabled = false; s.cssRules[0].selectorText = 'div'; show();"
      // url()s of the edited text resolve against the URL that answered.
      "s.insertRule('p { background-image: url(i.png) }');"
      "console.log(getComputedStyle(p).backgroundImage.replace(location.origin, ''));";
  SiteServer site({{"/top.html", Answer("text/html", "<link id=own rel=stylesheet href=/css/own.css>"
                                                     "<p>x</p><script src=/run.js></script>")},
                   {"/real/own.css", Answer("text/css", "p { color: rgb(1, 2, 3) }\n@media screen { p { margin-left: 2px } }")},
                   {"/run.js", Answer("text/javascript", run)}});
  CONTEXT_OR_SKIP(cx);
  site.set_answer("/css/own.css", Answer("text/plain", "", 302, "Location: /real/own.css\r\n"));
  pagetest::ScriptedPage h;
  h.text = std::move(cx);
  page::Page top = h.load(site.url("/top.html"));
  const std::vector<std::string> lines = frametest::run_until(top, 8, 30s);
  const std::vector<std::string> expected = {
      "true true 2",
      "p { color: rgb(1, 2, 3); } | @media screen {\n  p { margin-left: 2px; }\n} => rgb(1, 2, 3) 2px",
      "p { color: rgb(4, 5, 6); } | @media screen {\n  p { margin-left: 2px; }\n} => rgb(4, 5, 6) 2px",
      "p { color: rgb(4, 5, 6); } | p { margin-left: 3px; } | @media screen {\n  p { margin-left: 2px; }\n} => "
      "rgb(4, 5, 6) 2px",
      "p { margin-left: 3px; } | @media screen {\n  p { margin-left: 2px; }\n} => rgb(0, 0, 0) 2px",
      "p { margin-left: 3px; } | @media screen {\n  p { margin-left: 2px; }\n} => rgb(0, 0, 0) 0px",
      "div { margin-left: 3px; } | @media screen {\n  p { margin-left: 2px; }\n} => rgb(0, 0, 0) 2px",
      "url(\"/real/i.png\")",
  };
  EXPECT_EQ(lines, expected);
}

// Links a frame's script puts in hear whether their sheets loaded, and the
// loaded one of the frame's own origin lists its rules.
TEST(SheetOrigin, LateLinksOfAFrameFireLoadAndError) {
  const std::string frame =
      "<p>f</p><script>"
      "for (const href of ['/late.css', '/missing.css']) {"
      "  const l = document.createElement('link'); l.rel = 'stylesheet'; l.href = href;"
      "  l.onload = () => parent.console.log(href + ' load ' + l.sheet.cssRules[0].selectorText);"
      "  l.onerror = () => parent.console.log(href + ' error');"
      "  document.head.appendChild(l); }"
      // (A style read starts their fetches without a rendering update.)
      "getComputedStyle(document.body).color;"
      "</script>";
  SiteServer site({{"/top.html", Answer("text/html", "<p>x</p><iframe src=/f.html></iframe>")},
                   {"/f.html", Answer("text/html", frame)},
                   {"/late.css", Answer("text/css", "i { color: red }")},
                   {"/missing.css", Answer("text/css", "b {}", 404)}});
  CONTEXT_OR_SKIP(cx);
  pagetest::ScriptedPage h;
  h.text = std::move(cx);
  page::Page top = h.load(site.url("/top.html"));
  std::vector<std::string> lines = frametest::run_until(top, 2, 30s);
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"/late.css load i", "/missing.css error"}));
}

// A link whose sheet's own import failed (no answer, refused by the page's
// policy or by its type) fires "error", the parser's links and a frame's
// late ones alike; an import that loaded as an empty sheet, or an
// import's own failed import, leaves it "load". Its rules apply either way.
TEST(SheetOrigin, LinksFireErrorWhenTheirOwnImportFails) {
  SiteServer other({{"/far.css", css("i {}")}});
  struct Case {
    const char* id;
    std::string import;
    const char* event;
  };
  const std::vector<Case> cases = {
      {"fine", "/t.css", "load"},
      {"missing", "/missing.css", "error"},
      {"nested", "/nested.css", "load"},
      {"plain", "/plain.css", "load"},
      {"sniffed", "/sniffed.css", "error"},
      {"far", other.url("/far.css"), "error"},
  };
  SiteServer site({{"/t.css", css("i {}")},
                   {"/nested.css", css("@import '/missing.css';")},
                   {"/plain.css", Answer("text/plain", "i {}")},
                   {"/sniffed.css", Answer("text/plain", "i {}", 200, "X-Content-Type-Options: nosniff\r\n")}});
  std::string links, paragraphs, hrefs;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    site.set_answer(std::string("/case-") + c.id + ".css",
                    css("@import '" + c.import + "'; p." + c.id + " { color: rgb(0, 0, " + std::to_string(i + 1) +
                        ") }"));
    const std::string report = "console.log('" + std::string(c.id) + " ' + event.type + ' ' + "
                               "getComputedStyle(document.querySelector('p." + c.id + "')).color)";
    links += std::string("<link rel=stylesheet href=/case-") + c.id + ".css onload=\"" + report + "\" onerror=\"" +
             report + "\">";
    paragraphs += std::string("<p class=") + c.id + ">x</p>";
    hrefs += std::string("'") + c.id + "',";
  }
  const std::string policy = "<meta http-equiv=Content-Security-Policy content=\"style-src 'self'\">";
  const std::string late =
      "<script>for (const id of [" + hrefs + "]) {"
      "  const l = document.createElement('link'); l.rel = 'stylesheet'; l.href = '/case-' + id + '.css';"
      "  l.onload = l.onerror = e => parent.console.log('late ' + id + ' ' + e.type + ' ' +"
      "    getComputedStyle(document.querySelector('p.' + id)).color);"
      "  document.head.appendChild(l); }"
      "getComputedStyle(document.body).color;</script>";
  site.set_answer("/top.html", Answer("text/html", policy + links + paragraphs + "<iframe src=/f.html></iframe>"));
  site.set_answer("/f.html", Answer("text/html", policy + paragraphs + late));
  CONTEXT_OR_SKIP(cx);
  pagetest::ScriptedPage h;
  h.text = std::move(cx);
  page::Page top = h.load(site.url("/top.html"));
  std::vector<std::string> lines = frametest::run_until(top, 2 * cases.size() + 2, 30s);
  // The policy's refusals of the far import, the page's and the frame's.
  std::erase_if(lines, [](const std::string& line) { return line.starts_with("Loading the stylesheet"); });
  std::vector<std::string> expected;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string seen = std::string(cases[i].id) + " " + cases[i].event + " rgb(0, 0, " + std::to_string(i + 1) + ")";
    expected.push_back(seen);
    expected.push_back("late " + seen);
  }
  std::sort(lines.begin(), lines.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected);
}

}  // namespace
