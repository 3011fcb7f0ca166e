// Windows of other tabs: what window.open answers, window.opener in the
// opened tab, messages between them under the origin rules, closing, focus,
// noopener and named targets, carried out by the browser from tab to tab,
// and the sandbox a sandboxed page's popups keep.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "browser/browser.h"
#include "browser/features.h"
#include "js/engine.h"
#include "page/activation.h"
#include "page/page.h"
#include "profile_fixture.h"
#include "support/servers.h"

namespace {

using fixture::loaded;
using fixture::make_browser;
using fixture::Profile;
using fixture::url;
using fixture::visit;

// The documents the fixture commits run no scripts of their own: each page
// runs its script once committed. Every message either page gets goes into
// its `log`, with whether its source is the window the page knows the other
// by; the popup answers each message at its source.
constexpr const char* kOpener =
    "<script></script><a id=l target=_blank href='http://localhost:9/b'>b</a>"
    "<a id=lo target=_blank rel=opener href='http://localhost:9/b'>b</a>";
constexpr const char* kOpenerScript =
    "var log = [], w = null;"
    "addEventListener('message', e => log.push(e.data + '@' + e.origin + (e.source && e.source === w ? ' w' : '')));";
constexpr const char* kPopup = "<script></script>";
constexpr const char* kPopupScript =
    "var log = [];"
    "addEventListener('message', e => {"
    "  log.push(e.data + '@' + e.origin + (e.source && e.source === opener ? ' opener' : ''));"
    "  if (e.source) e.source.postMessage('re:' + e.data, e.origin); });";

struct Tabs {
  Profile profile;
  std::unique_ptr<browser::Browser> b = make_browser();
  uint64_t a = 0;   // the opener's tab id
  size_t base = 0;  // the tabs there are before any popup

  Tabs() {
    b->settings.memory_saver = settings::MemorySaver::Off;
    size_t i = b->open_tab(std::nullopt, true, false);
    a = b->tabs[i].id;
    reload_opener("http://127.0.0.1:9/a");
    base = b->tabs.size();
  }
  // A new document in the opener's tab.
  void reload_opener(std::string_view address) {
    visit(*b, index(a), address, kOpener);
    EXPECT_EQ(eval(a, kOpenerScript), "undefined");
  }
  browser::Tab* tab(uint64_t id) {
    for (browser::Tab& t : b->tabs) {
      if (t.id == id) return &t;
    }
    return nullptr;
  }
  size_t index(uint64_t id) { return size_t(tab(id) - b->tabs.data()); }
  std::string eval(uint64_t id, const std::string& code) {
    browser::Tab* t = tab(id);
    if (!t || !t->page || !t->page->engine) return "<no page>";
    auto answer = t->page->engine->eval(code);
    return answer ? *answer : "<throws " + answer.error() + ">";
  }
  // Runs `code` in the tab as if the user had just clicked, then carries out
  // what it asked.
  std::string click_eval(uint64_t id, const std::string& code) {
    page::note_user_activation(*tab(id)->page->host_state->borrow_mut(), std::chrono::steady_clock::now());
    std::string answer = eval(id, code);
    settle();
    return answer;
  }
  void settle() {
    for (int round = 0; round < 4; ++round) {
      for (size_t i = 0; i < b->tabs.size(); ++i) features::handle_page_requests(*b, i);
      features::tick(*b);
    }
  }
  // The tab that is loading `address`, its document committed from `body`.
  uint64_t commit(std::string_view address, std::string body = kPopup) {
    for (browser::Tab& t : b->tabs) {
      if (t.busy && t.pending_url && t.pending_url->serialize() == address) {
        uint64_t id = t.id;
        b->apply_outcome(loaded(t, address, std::move(body)));
        EXPECT_EQ(eval(id, kPopupScript), "undefined");
        settle();
        return id;
      }
    }
    return 0;
  }
};

TEST(Popups, OpenerAndPopupReachEachOtherUnderTheOriginRules) {
  struct Case {
    const char* name;
    const char* popup_url;
    const char* features;  // window.open's third argument
    const char* opener_does;  // run in the opener once the popup loaded
    const char* popup_does;   // then in the popup
    const char* opener_log;
    const char* popup_log;
  } cases[] = {
      {"cross-origin exchange", "http://localhost:9/b", "popup,width=400", "w.postMessage('hi', 'http://localhost:9')", "",
       "re:hi@http://localhost:9 w", "hi@http://127.0.0.1:9 opener"},
      {"any origin", "http://localhost:9/b", "", "w.postMessage({n: 2}.n, '*')", "", "re:2@http://localhost:9 w",
       "2@http://127.0.0.1:9 opener"},
      {"another origin is refused", "http://localhost:9/b", "", "w.postMessage('x', 'http://127.0.0.1:9')", "", "", ""},
      {"a path is ignored", "http://localhost:9/b", "", "w.postMessage('p', 'http://localhost:9/else?q')", "",
       "re:p@http://localhost:9 w", "p@http://127.0.0.1:9 opener"},
      {"'/' is the sender's origin", "http://127.0.0.1:9/b", "", "w.postMessage('s', '/')", "",
       "re:s@http://127.0.0.1:9 w", "s@http://127.0.0.1:9 opener"},
      {"'/' across origins is refused", "http://localhost:9/b", "", "w.postMessage('s', '/')", "", "", ""},
      {"the popup speaks first", "http://localhost:9/b", "", "", "opener.postMessage('token', 'http://127.0.0.1:9')",
       "token@http://localhost:9 w", ""},
      {"the popup names a wrong origin", "http://localhost:9/b", "", "", "opener.postMessage('token', 'http://x.test')",
       "", ""},
      // Cut from its opener, the popup still hears it, from no window it knows.
      {"the popup cuts its opener", "http://localhost:9/b", "", "", "opener = null", "", "late@http://127.0.0.1:9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tabs t;
    std::string open = std::string("w = open('") + c.popup_url + "', '', '" + c.features + "'); String(w === null)";
    EXPECT_EQ(t.click_eval(t.a, open), "false");
    uint64_t p = t.commit(c.popup_url);
    ASSERT_NE(p, 0u);
    EXPECT_EQ(t.eval(p, "String(opener !== null && opener !== window)"), "true");
    if (*c.opener_does) t.eval(t.a, c.opener_does);
    t.settle();
    if (*c.popup_does) t.eval(p, c.popup_does);
    t.settle();
    if (std::string(c.name) == "the popup cuts its opener") {
      EXPECT_EQ(t.eval(p, "String(opener)"), "null");
      t.eval(t.a, "w.postMessage('late', '*')");
      t.settle();
    }
    EXPECT_EQ(t.eval(t.a, "log.join('|')"), c.opener_log);
    EXPECT_EQ(t.eval(p, "log.join('|')"), c.popup_log);
  }
}

TEST(Popups, TheWindowProxyShowsOnlyWhatCrossesOrigins) {
  Tabs t;
  t.click_eval(t.a, "w = open('http://localhost:9/b', 'login')");
  uint64_t p = t.commit("http://localhost:9/b");
  ASSERT_NE(p, 0u);
  const char* probe =
      "(() => { const r = [];"
      "  for (const k of ['document', 'name', 'localStorage', 'alert']) {"
      "    try { r.push(k + ':' + typeof w[k]); } catch (e) { r.push(k + ':' + e.name); } }"
      "  try { r.push('href:' + w.location.href); } catch (e) { r.push('href:' + e.name); }"
      "  try { w.foo = 1; r.push('set:ok'); } catch (e) { r.push('set:' + e.name); }"
      "  r.push(typeof w.postMessage, typeof w.close, typeof w.focus, w.closed, w.window === w, w.self === w,"
      "    w.top === w, w.opener === window, w.length, 'closed' in w);"
      "  return r.join(); })()";
  EXPECT_EQ(t.eval(t.a, probe),
            "document:SecurityError,name:SecurityError,localStorage:SecurityError,alert:SecurityError,"
            "href:SecurityError,set:SecurityError,function,function,function,false,true,true,true,true,0,true");
  // The opener as the popup sees it, and the popup's own name.
  EXPECT_EQ(t.eval(p, "[(() => { try { return opener.document; } catch (e) { return e.name; } })(), opener.closed,"
                      " opener.top === opener, name].join()"),
            "SecurityError,false,true,login");
  // Writing the location navigates the popup; the opener reads nothing of it.
  t.eval(t.a, "w.location = '/elsewhere'");
  t.settle();
  ASSERT_TRUE(t.tab(p)->pending_url);
  EXPECT_EQ(t.tab(p)->pending_url->serialize(), "http://127.0.0.1:9/elsewhere");
}

TEST(Popups, ClosingFromEitherSideIsSeenByTheOther) {
  {
    SCOPED_TRACE("the opener closes its popup");
    Tabs t;
    t.click_eval(t.a, "w = open('http://localhost:9/b')");
    uint64_t p = t.commit("http://localhost:9/b");
    ASSERT_NE(p, 0u);
    EXPECT_EQ(t.eval(t.a, "w.close(); String(w.closed)"), "true");  // at once
    t.settle();
    EXPECT_EQ(t.tab(p), nullptr);
    EXPECT_EQ(t.eval(t.a, "w.postMessage('gone', '*'); String(w.closed)"), "true");
  }
  {
    SCOPED_TRACE("the popup posts a token and closes itself");
    Tabs t;
    t.click_eval(t.a, "w = open('http://localhost:9/b')");
    uint64_t p = t.commit("http://localhost:9/b");
    ASSERT_NE(p, 0u);
    t.eval(p, "opener.postMessage('token', '*'); close()");
    t.settle();
    EXPECT_EQ(t.tab(p), nullptr);
    EXPECT_EQ(t.eval(t.a, "log.join() + ' ' + w.closed"), "token@http://localhost:9 w true");
  }
  {
    SCOPED_TRACE("the user closes the opener");
    Tabs t;
    t.click_eval(t.a, "w = open('http://localhost:9/b')");
    uint64_t p = t.commit("http://localhost:9/b");
    ASSERT_NE(p, 0u);
    t.b->close_tab(t.index(t.a));
    EXPECT_EQ(t.eval(p, "String(opener.closed)"), "true");
  }
  {
    SCOPED_TRACE("a tab the user opened and moved on in stays");
    Tabs t;
    t.reload_opener("http://127.0.0.1:9/a2");
    t.eval(t.a, "close()");
    t.settle();
    ASSERT_NE(t.tab(t.a), nullptr);
    EXPECT_EQ(t.tab(t.a)->console.back().text, "Scripts may close only the windows that were opened by them.");
  }
  {
    SCOPED_TRACE("focus shows the popup's tab");
    Tabs t;
    t.click_eval(t.a, "w = open('http://localhost:9/b')");
    uint64_t p = t.commit("http://localhost:9/b");
    ASSERT_NE(p, 0u);
    t.b->activate_tab(t.index(t.a));
    t.eval(t.a, "w.focus()");
    t.settle();
    EXPECT_EQ(t.b->active()->id, p);
  }
}

TEST(Popups, NoopenerNamedTargetsAndActivation) {
  struct Case {
    const char* name;
    const char* code;   // run in the opener just after a click
    const char* answer;
    const char* opened;  // the address of the tab it opens, or ""
    bool opener;        // whether that tab's window.opener is set
  } cases[] = {
      {"noopener", "String(open('http://localhost:9/b', '', 'noopener'))", "null", "http://localhost:9/b", false},
      {"noreferrer", "String(open('http://localhost:9/b', 'x', 'width=9 noreferrer'))", "null", "http://localhost:9/b",
       false},
      {"noopener=0 keeps it", "String(open('http://localhost:9/b', '', 'noopener=0') === null)", "false",
       "http://localhost:9/b", true},
      {"a _blank link", "document.getElementById('l').click(); 'x'", "x", "http://localhost:9/b", false},
      {"a rel=opener link", "document.getElementById('lo').click(); 'x'", "x", "http://localhost:9/b", true},
      {"_self navigates this tab", "String(open('/z', '_self') === window)", "true", "http://127.0.0.1:9/z", false},
      {"_top of a top-level page is this tab", "String(open('/t', '_TOP', 'noopener'))", "null", "http://127.0.0.1:9/t",
       false},
      {"an invalid URL", "(() => { try { open('http://[x'); } catch (e) { return e.name; } })()", "SyntaxError", "",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tabs t;
    size_t before = t.b->tabs.size();
    EXPECT_EQ(t.click_eval(t.a, c.code), c.answer);
    if (!*c.opened) {
      EXPECT_EQ(t.b->tabs.size(), before);
      continue;
    }
    uint64_t p = t.commit(c.opened);
    ASSERT_NE(p, 0u);
    if (p == t.a) continue;
    EXPECT_EQ(t.eval(p, "String(opener === null)"), c.opener ? "false" : "true");
  }
  {
    SCOPED_TRACE("no window opens without a user activation");
    Tabs t;
    EXPECT_EQ(t.eval(t.a, "String(open('http://localhost:9/b'))"), "null");
    t.settle();
    EXPECT_EQ(t.b->tabs.size(), t.base);
  }
  {
    SCOPED_TRACE("a name reuses its open window");
    Tabs t;
    t.click_eval(t.a, "w = open('http://localhost:9/b', 'login')");
    uint64_t p = t.commit("http://localhost:9/b");
    ASSERT_NE(p, 0u);
    // No activation is needed to navigate the window a name already has.
    EXPECT_EQ(t.eval(t.a, "String(open('http://localhost:9/c', 'login') === w)"), "true");
    t.settle();
    EXPECT_EQ(t.b->tabs.size(), t.base + 1);
    ASSERT_TRUE(t.tab(p)->pending_url);
    EXPECT_EQ(t.tab(p)->pending_url->serialize(), "http://localhost:9/c");
    ASSERT_EQ(t.commit("http://localhost:9/c"), p);
    // The window keeps its opener across its documents.
    t.eval(p, "opener.postMessage('c', '*')");
    t.settle();
    EXPECT_EQ(t.eval(t.a, "log.join()"), "c@http://localhost:9 w");
    // Once it closed, the name opens a new window.
    t.eval(t.a, "w.close()");
    t.settle();
    EXPECT_EQ(t.click_eval(t.a, "String(open('http://localhost:9/d', 'login') === w)"), "false");
    EXPECT_NE(t.commit("http://localhost:9/d"), 0u);
  }
  {
    SCOPED_TRACE("another document of the opener does not reach the popup");
    Tabs t;
    t.click_eval(t.a, "w = open('http://localhost:9/b', 'login')");
    uint64_t p = t.commit("http://localhost:9/b");
    ASSERT_NE(p, 0u);
    t.reload_opener("http://127.0.0.1:9/a2");
    // The popup still has an opener; its messages reach the opener's new
    // document, from no window that document knows.
    t.eval(p, "opener.postMessage('again', '*')");
    t.settle();
    EXPECT_EQ(t.eval(t.a, "log.join()"), "again@http://localhost:9");
    EXPECT_EQ(t.click_eval(t.a, "w = open('http://localhost:9/e', 'login'); String(w !== null)"), "true");
    EXPECT_EQ(t.b->tabs.size(), t.base + 2);
    // Its first window has the number the earlier document's had: a message
    // to it reaches the new popup alone.
    uint64_t e = t.commit("http://localhost:9/e");
    ASSERT_NE(e, 0u);
    t.eval(t.a, "w.postMessage('new', '*')");
    t.settle();
    EXPECT_EQ(t.eval(e, "log.join()"), "new@http://127.0.0.1:9 opener");
    EXPECT_EQ(t.eval(p, "log.join()"), "");
  }
}

// A loopback site whose "/top" page its policy sandboxes with `tokens`; any
// other path is a page with an empty script.
nettest::ScriptServer sandboxed_site(std::string tokens) {
  return nettest::ScriptServer([tokens](int fd, int) {
    std::string head = nettest::ScriptServer::read_request(fd);
    bool top = head.starts_with("GET /top ");
    std::string body = "<script></script>";
    nettest::ScriptServer::send_all(
        fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
                (top ? "\r\nContent-Security-Policy: sandbox " + tokens : std::string()) +
                "\r\nConnection: close\r\n\r\n" + body);
  });
}

// A window a sandboxed page opens keeps the sandbox, documents it moves on
// to included, unless the sandbox lets its popups escape. The page, without
// allow-modals, shows no alert.
TEST(Popups, PopupsOfSandboxedPagesKeepTheSandbox) {
  struct Case {
    const char* tokens;
    bool opaque;   // the popup's origin is opaque
    bool kept;     // the popup's tab keeps a sandbox
  } cases[] = {
      {"allow-scripts allow-popups", true, true},
      {"allow-scripts allow-popups allow-same-origin", false, true},
      {"allow-scripts allow-popups allow-popups-to-escape-sandbox", false, false},
  };
  const char* probe =
      "origin + ' ' + (() => { try { localStorage.length; return 'storage'; } catch (e) { return e.name; } })()";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tokens);
    Profile profile;
    auto server = sandboxed_site(c.tokens);
    std::string site = "http://127.0.0.1:" + std::to_string(server.port());
    auto b = make_browser();
    b->settings.memory_saver = settings::MemorySaver::Off;
    b->open_tab(url(site + "/top"), true, false);
    auto ready = [&](size_t i) { return i < b->tabs.size() && !b->tabs[i].busy && b->tabs[i].page; };
    ASSERT_TRUE(fixture::pump_until(*b, [&] { return ready(0); }));
    page::Page& top = *b->tabs[0].page;
    ASSERT_TRUE(top.engine);
    page::note_user_activation(*top.host_state->borrow_mut(), std::chrono::steady_clock::now());
    EXPECT_EQ(*top.engine->eval("String(open('/popup') !== null)"), "true");
    features::handle_page_requests(*b, 0);
    ASSERT_EQ(b->tabs.size(), 2u);
    // Without allow-modals the page shows no dialog.
    size_t at = b->tabs[0].page.get() == &top ? 0 : 1;
    top.engine->eval("alert('x')");
    features::handle_page_requests(*b, at);
    ASSERT_FALSE(b->tabs[at].console.empty());
    EXPECT_EQ(b->tabs[at].console.back().text,
              "Ignored call to 'alert()'. The document is sandboxed, and the 'allow-modals' keyword is not set.");
    size_t p = b->tabs[0].page.get() == &top ? 1 : 0;
    ASSERT_TRUE(fixture::pump_until(*b, [&] { return ready(p); }));
    EXPECT_EQ(b->tabs[p].sandbox != nullptr, c.kept);
    ASSERT_TRUE(b->tabs[p].page->engine);
    EXPECT_EQ(*b->tabs[p].page->engine->eval(probe), c.opaque ? "null SecurityError" : site + " storage");
    // The next document of the popup's tab is in the same sandbox.
    b->navigate(p, url(site + "/next"), std::nullopt, browser::NavMode::NewEntry);
    ASSERT_TRUE(fixture::pump_until(*b, [&] { return ready(p) && b->tabs[p].page->url.path == "/next"; }));
    ASSERT_TRUE(b->tabs[p].page->engine);
    EXPECT_EQ(*b->tabs[p].page->engine->eval(probe), c.opaque ? "null SecurityError" : site + " storage");
  }
}

// A window a sandboxed page opens on about:blank is in the sandbox from
// that first document on, not only from the pages it moves on to.
TEST(Popups, BlankPopupsOfSandboxedPagesKeepTheSandbox) {
  struct Case {
    const char* tokens;
    bool kept;  // the popup's document is sandboxed
  } cases[] = {
      {"allow-scripts allow-popups", true},
      {"allow-scripts allow-popups allow-popups-to-escape-sandbox", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tokens);
    Profile profile;
    auto server = sandboxed_site(c.tokens);
    auto b = make_browser();
    b->settings.memory_saver = settings::MemorySaver::Off;
    b->open_tab(url("http://127.0.0.1:" + std::to_string(server.port()) + "/top"), true, false);
    auto ready = [&](size_t i) { return i < b->tabs.size() && !b->tabs[i].busy && b->tabs[i].page; };
    ASSERT_TRUE(fixture::pump_until(*b, [&] { return ready(0); }));
    page::Page& top = *b->tabs[0].page;
    ASSERT_TRUE(top.engine);
    page::note_user_activation(*top.host_state->borrow_mut(), std::chrono::steady_clock::now());
    EXPECT_EQ(*top.engine->eval("String(open('about:blank') !== null)"), "true");
    features::handle_page_requests(*b, 0);
    ASSERT_EQ(b->tabs.size(), 2u);
    size_t p = b->tabs[0].page.get() == &top ? 1 : 0;
    ASSERT_TRUE(fixture::pump_until(*b, [&] { return ready(p); }));
    ASSERT_EQ(b->tabs[p].page->url.serialize(), "about:blank");
    EXPECT_EQ(b->tabs[p].page->page_state->borrow()->sandbox.sandboxed, c.kept);
  }
}

}  // namespace
