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
#include "raster/image_cache.h"
#include "raster/surface.h"
#include "support/fonts.h"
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

// The bytes of a text of hex digits.
std::string from_hex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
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

// Fonts and pictures asked for in CORS mode by a frame of an opaque origin
// go as requests of "null", with no Referer; only an answer shared with
// every origin or with "null" is used, even from the frame URL's origin
// (which a plain frame of that origin uses whatever it says).
TEST(RequestOrigins, OpaqueFramesAskForFontsAndCorsPicturesAsNull) {
  std::map<std::string, Answer> answers;
  SiteServer site(answers);
  const std::string base = site.url("");
  const std::string gif = from_hex("47494638396101000100800000000000ffffff21f90401000000002c000000000100010000"
                                    "02024401003b");
  for (const char* name : {"plain", "boxed"}) {
    const std::string n = name;
    site.set_answer("/font-" + n, Answer("font/woff2", "not a font"));
    site.set_answer("/img-" + n, Answer("image/gif", gif));
    site.set_answer("/null-" + n, Answer("image/gif", gif, 200, "Access-Control-Allow-Origin: null\r\n"));
    // Each picture's load or error is told to the top page.
    const std::string report = "onload=\"parent.postMessage(this.alt + ' load', '*')\" "
                               "onerror=\"parent.postMessage(this.alt + ' error', '*')\"";
    site.set_answer("/" + n + ".html",
                    Answer("text/html", "<style>@font-face { font-family: f; src: url(/font-" + n +
                                            "); } p { font-family: f; }</style><p>text"
                                            "<img crossorigin alt='" + n + " own' src=/img-" + n + " " + report +
                                            "><img crossorigin alt='" + n + " null' src=/null-" + n + " " + report +
                                            ">"));
  }
  site.set_answer("/top.html", Answer("text/html", "<iframe src=/plain.html></iframe>"
                                                   "<iframe sandbox=allow-scripts src=/boxed.html></iframe>"
                                                   "<script>addEventListener('message', e => console.log(e.data))"
                                                   "</script>"));
  pagetest::ScriptedPage h;
  page::Page top = h.load(site.url("/top.html"));
  // The frames ask for their fonts and pictures once they are laid out.
  raster::Surface surface{400, 300};
  raster::ScaledImageCache cache;
  std::vector<std::string> seen;
  for (int round = 0; round < 100 && seen.size() < 4; ++round) {
    page::PaintInputs in(surface, *testsupport::text_context(), cache);
    page::Page::paint(in, &top, page::PageRect{0, 0, 400, 300});
    page::frames::tick_frames(top);
    top.run_scripts_tick(false);
    for (auto& line : std::exchange(top.console, {})) seen.push_back(line.text);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"boxed null load", "boxed own error", "plain null load",
                                            "plain own load"}));
  struct Case {
    std::string path;
    std::string origin, referer;  // the fields, "-" for none
  };
  const Case table[] = {
      {"/font-plain", base, base + "/plain.html"},
      {"/img-plain", base, base + "/plain.html"},
      {"/font-boxed", "null", "-"},
      {"/img-boxed", "null", "-"},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.path);
    auto heads = site.heads_for(c.path);
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(field(heads[0], "Origin"), c.origin);
    EXPECT_EQ(field(heads[0], "Referer"), c.referer);
    EXPECT_EQ(field(heads[0], "Sec-Fetch-Mode"), "cors");
  }
}

}  // namespace
