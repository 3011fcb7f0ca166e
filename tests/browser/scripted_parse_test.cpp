// Pages are parsed with the scripting flag they will run with: a noscript
// element of a page that runs scripts holds text, and markup a script in
// the head writes goes on from the head as the parser would.
#include <gtest/gtest.h>

#include <string>

#include "browser/browser.h"
#include "js/engine.h"
#include "page/page.h"
#include "page/site_server.h"
#include "profile_fixture.h"

namespace {

using pagetest::Answer;
using pagetest::SiteServer;

page::Page& load(browser::Browser& b, const std::string& address) {
  b.navigate(0, *net::Url::parse(address), std::nullopt, browser::NavMode::NewEntry);
  EXPECT_TRUE(fixture::pump_until(b, [&] { return !b.tabs[0].busy && b.tabs[0].page; }));
  return *b.tabs[0].page;
}

std::string eval(page::Page& p, std::string_view code) {
  if (!p.engine) return "no engine";
  auto r = p.engine->eval(code);
  return r ? *r : "error: " + r.error();
}

// The img elements in the page's tree.
size_t images(page::Page& p) {
  auto doc = p.document->borrow();
  size_t n = 0;
  for (auto id = doc->node(0).first_child; id; id = doc->next_in_tree_order(*id, 0)) {
    n += doc->node(*id).data.is_element_named("img");
  }
  return n;
}

const char* kNoscriptPage =
    "<!doctype html><html><head><noscript><img src=/pixel.gif></noscript>"
    "<noscript><link rel=stylesheet href=/ns.css></noscript><script>1</script></head>"
    "<body><p>x</p><noscript><img src=/body.gif><p>a</noscript><div id=d></div></body></html>";

// The tracking picture of a noscript in the head neither ends the head nor
// is made, nor is the sheet beside it fetched, when the page runs scripts;
// innerHTML parses the same way there, a DOMParser document as markup. A
// page its response's policy sandboxes without scripts reads the markup.
TEST(ScriptedParse, NoscriptHoldsTextWhereScriptsRun) {
  SiteServer site({{"/on", Answer("text/html", kNoscriptPage)},
                   {"/off", Answer("text/html", kNoscriptPage, 200, "Content-Security-Policy: sandbox\r\n")},
                   {"/ns.css", Answer("text/css", "p { color: red }")}});
  auto b = fixture::make_browser(300, 200);
  b->open_tab(std::nullopt, true, false);

  page::Page& on = load(*b, site.url("/on"));
  EXPECT_EQ(images(on), 0u);
  EXPECT_TRUE(site.heads_for("/ns.css").empty());
  // As Chromium shows it.
  EXPECT_EQ(eval(on, "document.documentElement.outerHTML"),
            "<html><head><noscript><img src=/pixel.gif></noscript><noscript><link rel=stylesheet href=/ns.css>"
            "</noscript><script>1</script></head><body><p>x</p><noscript><img src=/body.gif><p>a</noscript>"
            "<div id=\"d\"></div></body></html>");
  EXPECT_EQ(eval(on, "const d = document.getElementById('d'); d.innerHTML = '<noscript><b>x</b></noscript>';"
                     "const q = new DOMParser().parseFromString('<noscript><b>x</b></noscript>', 'text/html');"
                     "d.firstChild.firstChild.nodeType + ' ' + q.documentElement.outerHTML"),
            "3 <html><head><noscript></noscript></head><body><b>x</b></body></html>");

  page::Page& off = load(*b, site.url("/off"));
  EXPECT_FALSE(off.engine);
  EXPECT_EQ(images(off), 2u);
  EXPECT_EQ(site.heads_for("/ns.css").size(), 1u);
}

// Markup written from the head: what stays in the head follows the script;
// what belongs in the body opens it there, and the rest of the head's
// markup follows into the body, ahead of the body's own (Chromium's DOM).
TEST(ScriptedParse, MarkupWrittenInTheHeadGoesOnIntoTheBody) {
  struct Case {
    const char* page;
    const char* dom;
  } cases[] = {
      {"<!doctype html><html><head><script>document.write('<div id=w>w</div>')</script>"
       "<link rel=stylesheet href=a.css><title>t</title></head>\n<body class=b><p>hi</p></body></html>",
       "<html><head><script>document.write('<div id=w>w</div>')</script></head><body class=\"b\"><div id=\"w\">w</div>"
       "<link rel=\"stylesheet\" href=\"a.css\"><title>t</title>\n<p>hi</p></body></html>"},
      {"<!doctype html><html><head><script>document.write('<meta name=x content=y>')</script><title>t</title></head>"
       "<body><p>hi</p><script>document.write('<i>a</i>')</script></body></html>",
       "<html><head><script>document.write('<meta name=x content=y>')</script><meta name=\"x\" content=\"y\">"
       "<title>t</title></head><body><p>hi</p><script>document.write('<i>a</i>')</script><i>a</i></body></html>"},
      {"<!doctype html><html><head><script>document.write('<body id=x><b>1</b>'); document.write('<i>2</i>')"
       "</script><script>document.write('<u>3</u>')</script><meta name=m></head><body class=c><p>hi</p></body></html>",
       "<html><head><script>document.write('<body id=x><b>1</b>'); document.write('<i>2</i>')</script></head>"
       "<body id=\"x\" class=\"c\"><b>1</b><i>2</i><script>document.write('<u>3</u>')</script><u>3</u>"
       "<meta name=\"m\"><p>hi</p></body></html>"},
  };
  std::map<std::string, Answer> answers;
  for (size_t i = 0; i < std::size(cases); ++i) answers.emplace("/" + std::to_string(i), Answer("text/html", cases[i].page));
  SiteServer site(std::move(answers));
  auto b = fixture::make_browser(300, 200);
  b->open_tab(std::nullopt, true, false);
  for (size_t i = 0; i < std::size(cases); ++i) {
    page::Page& p = load(*b, site.url("/" + std::to_string(i)));
    EXPECT_EQ(eval(p, "document.documentElement.outerHTML"), cases[i].dom) << cases[i].page;
  }
}

}  // namespace
