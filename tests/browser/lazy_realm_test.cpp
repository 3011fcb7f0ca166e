// A page's script realm is made when something first needs it: at commit for
// documents with scripts, handler attributes or javascript: URLs,
// later for an event or a script to evaluate, never for a static page.
#include <gtest/gtest.h>

#include <fstream>

#include "browser/browser.h"
#include "browser/profile_fixture.h"
#include "js/engine.h"
#include "page/page.h"

namespace {

// Opens `html` as a file page in a new active tab and applies its load.
page::Page& open(browser::Browser& b, const fixture::Folders& folders, std::string_view html) {
  static int n = 0;
  auto path = folders.root() / ("page" + std::to_string(++n) + ".html");
  std::ofstream(path) << html;
  b.open_tab(fixture::url("file://" + path.string()), true, false);
  EXPECT_TRUE(fixture::pump_until(b, [&] { return !b.any_busy() && b.active()->page; }));
  return *b.active()->page;
}

TEST(LazyRealm, OnlyDocumentsThatCanReachOneGetItAtCommit) {
  struct Case {
    const char* html;
    bool realm;
  } cases[] = {
      {"<title>Static</title><h1>Plain</h1><p>Text <a href=/x>link</a><img alt=x><form><input></form>", false},
      {"<style>p { color: red }</style><template><p>inert</p></template><noscript>shown?</noscript>", false},
      {"<p>x<script>1</script>", true},
      {"<p>x<script type=module>1</script>", true},
      {"<p onclick=\"x()\">handler", true},
      {"<body ONLOAD=\"x()\">upper-case handler", true},
      {"<svg><rect onmouseover=\"x()\"/></svg>", true},
      {"<a href=\" JavaScript:void 0\">script URL</a>", true},
      {"<form action=\"javascript:go()\"></form>", true},
      {"<template><button onclick=\"x()\"></button></template>", true},
      {"<iframe srcdoc=\"<p>x\"></iframe>", false},  // its frames wait for the realm too
      {"<object data=x.svg></object>", true},
  };
  fixture::Folders folders;
  auto b = fixture::make_browser(300, 200);
  for (const Case& c : cases) {
    page::Page& p = open(*b, folders, c.html);
    EXPECT_EQ(p.engine != nullptr, c.realm) << c.html;
    EXPECT_TRUE(p.scripting) << c.html;  // noscript content stays hidden either way
  }
}

// Style sheets inside noscript stand for the page without scripts: a page
// that can run scripts, with a realm now or later, takes none of them.
TEST(LazyRealm, SheetsInsideNoscriptGiveNoStyleToAScriptedPage) {
  fixture::Folders folders;
  std::ofstream(folders.root() / "noscript.css") << "#u { height: 40px }";
  const char* body =
      "<style>body { margin: 0 } div { height: 10px }</style>"
      "<noscript><style>#t { height: 30px }</style><link rel=stylesheet href=noscript.css></noscript>"
      "<div id=t></div><div id=u></div>";
  auto b = fixture::make_browser(300, 200);
  for (std::string html : {std::string(body), std::string(body) + "<script>1</script>"}) {
    page::Page& p = open(*b, folders, html);
    auto v = b->tab_viewport(b->active_tab);
    p.update(*b->text, v.width, v.height);
    render::collect_due_rects(*p.render->borrow());
    auto doc = p.document->borrow();
    auto snap = p.host_state->borrow();
    for (const char* id : {"t", "u"}) {
      dom::NodeId n = *doc->get_element_by_id(id);
      ASSERT_TRUE(snap->element_rects.contains(n)) << html;
      EXPECT_EQ(snap->element_rects.at(n).height, 10) << id << " in " << html;
    }
  }
}

TEST(LazyRealm, ALaterRealmSeesTheLoadedDocument) {
  fixture::Folders folders;
  auto b = fixture::make_browser(300, 200);
  page::Page& p = open(*b, folders, "<title>T</title><p id=a>Static");
  ASSERT_EQ(p.engine, nullptr);
  ASSERT_TRUE(p.ensure_realm());
  ASSERT_NE(p.engine, nullptr);
  auto answer = p.engine->eval("[document.readyState, document.title, document.getElementById('a').textContent].join()");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, "complete,T,Static");
  EXPECT_TRUE(p.ensure_realm());  // the same realm again
}

TEST(LazyRealm, AnEventForThePageMakesTheRealm) {
  fixture::Folders folders;
  auto b = fixture::make_browser(300, 200);
  page::Page& p = open(*b, folders, "<style>body { margin: 0 } p { height: 100px }</style><p>Static");
  ASSERT_EQ(p.engine, nullptr);
  auto v = b->tab_viewport(b->active_tab);
  p.update(*b->text, v.width, v.height);
  b->mouse_down(v.x + 20, v.y + 20, platform::MouseButton::Left, {}, 1);
  EXPECT_NE(b->active()->page->engine, nullptr);
}

}  // namespace
