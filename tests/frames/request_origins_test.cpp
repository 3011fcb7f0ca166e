// Pages of opaque origins and what their requests tell servers: a frame
// sandboxed without allow-same-origin, a data: document and a top-level page
// its own policy sandboxes send no Referer, stand as another site and post
// as Origin "null"; every form POST and script POST carries its page's Origin.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "console_lines.h"
#include "page/frames/frame.h"
#include "../page/scripted_page.h"
#include "../page/site_server.h"

namespace {

using pagetest::Answer;
using pagetest::SiteServer;

// A request head's field, "-" without one.
std::string field(const std::string& head, const std::string& name) {
  const std::string key = "\r\n" + name + ": ";
  size_t at = head.find(key);
  if (at == std::string::npos) return "-";
  at += key.size();
  return head.substr(at, head.find("\r\n", at) - at);
}

// A page that loads a style sheet, posts by fetch() and then submits a
// form, every request under its own path for NAME.
std::string asking_page(const std::string& base, const std::string& name) {
  return "<link rel=stylesheet href='" + base + "/css-" + name + "'><form method=post action='" + base + "/post-" +
         name + "'><input name=a value=1></form><script>fetch('" + base + "/fetch-" + name +
         "', {method: 'POST', body: 'x'}).finally(() => setTimeout(() => document.forms[0].submit()))</script>";
}

// Markup written inside a script's string: its end tags escaped.
std::string in_script(std::string markup) {
  for (size_t at = markup.find("</"); at != std::string::npos; at = markup.find("</", at + 3)) markup.insert(at + 1, "\\");
  return markup;
}

TEST(RequestOrigins, OpaqueFramesTellNoRefererAndPostAsNull) {
  std::map<std::string, Answer> answers;
  SiteServer site(answers);
  const std::string base = site.url("");
  for (const char* name : {"plain", "boxed", "data"}) {
    site.set_answer(std::string("/css-") + name, Answer("text/css", "p {}"));
    site.set_answer(std::string("/fetch-") + name,
                    Answer("text/plain", "ok", 200, "Access-Control-Allow-Origin: *\r\n"));
    site.set_answer(std::string("/post-") + name,
                    Answer("text/html", std::string("<script>parent.postMessage('posted ") + name + "', '*')</script>"));
  }
  site.set_answer("/plain.html", Answer("text/html", asking_page(base, "plain")));
  site.set_answer("/boxed.html", Answer("text/html", asking_page(base, "boxed")));
  site.set_answer("/top.html", Answer("text/html", "<iframe src=/plain.html></iframe>"
                                                   "<iframe sandbox='allow-scripts allow-forms' src=/boxed.html>"
                                                   "</iframe><script>addEventListener('message', e => "
                                                   "console.log(e.data));"
                                                   "const d = document.createElement('iframe');"
                                                   "d.src = 'data:text/html,' + encodeURIComponent(`" +
                                                       in_script(asking_page(base, "data")) +
                                                       "`); document.body.appendChild(d)</script>"));
  pagetest::ScriptedPage h;
  page::Page top = h.load(site.url("/top.html"));
  std::vector<std::string> seen = frametest::run_until(top, 4, std::chrono::seconds(3));
  std::erase_if(seen, [](const std::string& line) { return !line.starts_with("posted"); });
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"posted boxed", "posted data", "posted plain"}));

  struct Case {
    std::string path;
    std::string origin, referer, site;  // the fields, "-" for none
  };
  const Case table[] = {
      {"/css-plain", "-", base + "/plain.html", "same-origin"},
      {"/fetch-plain", base, base + "/plain.html", "same-origin"},
      {"/post-plain", base, base + "/plain.html", "same-origin"},
      {"/css-boxed", "-", "-", "cross-site"},
      {"/fetch-boxed", "null", "-", "cross-site"},
      {"/post-boxed", "null", "-", "cross-site"},
      {"/fetch-data", "null", "-", "cross-site"},
      {"/post-data", "null", "-", "cross-site"},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.path);
    auto heads = site.heads_for(c.path);
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(field(heads[0], "Origin"), c.origin);
    EXPECT_EQ(field(heads[0], "Referer"), c.referer);
    EXPECT_EQ(field(heads[0], "Sec-Fetch-Site"), c.site);
  }
}

// A top-level page whose Content-Security-Policy sandboxes it runs no
// script without allow-scripts, and with it runs in an opaque origin: no
// cookies, no storage, no document.domain, its requests those of "null".
TEST(RequestOrigins, PolicySandboxesTopLevelPages) {
  SiteServer site({{"/off.html", Answer("text/html", "<link rel=stylesheet href=/css-off><script>fetch('/ran')</script>",
                                        200, "Content-Security-Policy: sandbox\r\n")},
                   {"/on.html", Answer("text/html",
                                       "<script>const r = [origin];"
                                       "for (const f of [() => document.cookie, () => localStorage.length]) {"
                                       "  try { r.push(f()) } catch (e) { r.push(e.name) }"
                                       "}"
                                       "r.push(JSON.stringify(document.domain));"
                                       "fetch('/fetch-on', {method: 'POST', body: 'x'}).then(a => r.push(a.type),"
                                       "  e => r.push(e.name)).finally(() => console.log(r.join(' ')))</script>",
                                       200, "Content-Security-Policy: sandbox allow-scripts\r\n")},
                   {"/css-off", Answer("text/css", "p {}")},
                   {"/ran", Answer("text/plain", "")},
                   {"/fetch-on", Answer("text/plain", "ok", 200, "Access-Control-Allow-Origin: *\r\n")}});
  pagetest::ScriptedPage h;
  page::Page on = h.load(site.url("/on.html"));
  EXPECT_EQ(frametest::run_until(on, 1),
            (std::vector<std::string>{"null SecurityError SecurityError \"\" cors"}));
  auto posted = site.heads_for("/fetch-on");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(field(posted[0], "Origin"), "null");
  EXPECT_EQ(field(posted[0], "Referer"), "-");

  page::Page off = h.load(site.url("/off.html"));
  frametest::run_until(off, 1, std::chrono::seconds(1));
  EXPECT_TRUE(site.heads_for("/ran").empty());
  auto sheet = site.heads_for("/css-off");
  ASSERT_EQ(sheet.size(), 1u);
  EXPECT_EQ(field(sheet[0], "Referer"), "-");
  EXPECT_EQ(field(sheet[0], "Sec-Fetch-Site"), "cross-site");
}

}  // namespace
