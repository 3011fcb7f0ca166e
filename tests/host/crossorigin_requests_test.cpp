// What a page's script elements send to another origin and to their own:
// with crossorigin (and every module) a CORS request carrying the page's
// origin (to its own origin as well), cookies to another origin only for
// "use-credentials", and the script run only when its server shares it;
// without, a plain request.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "../page/scripted_page.h"
#include "../page/site_server.h"

namespace {

using namespace std::chrono_literals;
using pagetest::Answer;
using pagetest::SiteServer;

// A script that reports that it ran, shared with `ORIGIN` (the page's
// origin, filled in) when `shared`.
Answer script(const std::string& name, bool shared) {
  return Answer("text/javascript", "console.log('seen ran " + name + "')", 200,
                shared ? "Access-Control-Allow-Origin: " + std::string("ORIGIN") + "\r\n"
                             "Access-Control-Allow-Credentials: true\r\n"
                       : "");
}

// The field `name` of a request head ("-" when absent).
std::string field(const std::string& head, const std::string& name) {
  size_t at = head.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "-";
  at += name.size() + 4;
  return head.substr(at, head.find("\r\n", at) - at);
}

TEST(CrossOriginRequests, ScriptElementsSendWhatTheirModeAsks) {
  SiteServer site({});
  SiteServer other({});
  const std::string page_origin = site.url("");
  struct Case {
    const char* name;
    // The script element: SRC becomes the script's URL, EVENTS its load and
    // error handlers.
    const char* markup;
    bool other_origin;
    bool shared;
    const char* origin;  // the Origin sent: "page" for the page's origin, "-" for none
    bool cookie;
    bool runs;
    const char* mode = "cors";  // Sec-Fetch-Mode (Sec-Fetch-Dest is "script" for every one)
  } cases[] = {
      {"plain", "<script src=SRC EVENTS></script>", true, false, "-", true, true, "no-cors"},
      {"anonymous", "<script src=SRC crossorigin EVENTS></script>", true, true, "page", false, true},
      {"credentials", "<script src=SRC crossorigin=use-credentials EVENTS></script>", true, true, "page", true, true},
      {"unshared", "<script src=SRC crossorigin EVENTS></script>", true, false, "page", false, false},
      {"module", "<script type=module src=SRC EVENTS></script>", true, true, "page", false, true},
      {"module-unshared", "<script type=module src=SRC EVENTS></script>", true, false, "page", false, false},
      {"inserted",
       "<script>const s = document.createElement('script'); s.crossOrigin = ''; s.src = 'SRC';"
       " s.onload = () => console.log('seen loaded'); s.onerror = () => console.log('seen failed');"
       " document.head.append(s)</script>",
       true, true, "page", false, true},
      {"inserted-credentials",
       "<script>const s = document.createElement('script'); s.crossOrigin = 'use-credentials'; s.src = 'SRC';"
       " s.onload = () => console.log('seen loaded'); s.onerror = () => console.log('seen failed');"
       " document.head.append(s)</script>",
       true, true, "page", true, true},
      {"inserted-unshared",
       "<script>const s = document.createElement('script'); s.crossOrigin = ''; s.src = 'SRC';"
       " s.onload = () => console.log('seen loaded'); s.onerror = () => console.log('seen failed');"
       " document.head.append(s)</script>",
       true, false, "page", false, false},
      // To the page's own origin, cookies and all; in CORS mode with its
      // Origin too, as Chromium sends it.
      {"own", "<script src=SRC crossorigin EVENTS></script>", false, false, "page", true, true},
      {"own-module", "<script type=module src=SRC EVENTS></script>", false, false, "page", true, true},
      {"own-plain", "<script src=SRC EVENTS></script>", false, false, "-", true, true, "no-cors"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SiteServer& server = c.other_origin ? other : site;
    const std::string path = std::string("/") + c.name + ".js";
    Answer answer = script(c.name, c.shared);
    if (size_t at = answer.extra_headers.find("ORIGIN"); at != std::string::npos) {
      answer.extra_headers.replace(at, 6, page_origin);
    }
    server.set_answer(path, answer);
    std::string markup = c.markup;
    markup.replace(markup.find("SRC"), 3, server.url(path));
    if (size_t at = markup.find("EVENTS"); at != std::string::npos) {
      markup.replace(at, 6, "onload=\"console.log('seen loaded')\" onerror=\"console.log('seen failed')\"");
    }
    // The page's answer sets the cookie its subresources may carry back.
    site.set_answer("/" + std::string(c.name) + ".html",
                    Answer("text/html", "<!doctype html>" + markup,
                           200, "Set-Cookie: c=1; Path=/\r\n"));
    pagetest::ScriptedPage loaded;
    page::Page p = loaded.load(site.url("/" + std::string(c.name) + ".html"));
    std::vector<std::string> seen;
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
      p.run_scripts_tick(false);
      for (auto& line : std::exchange(p.console, {})) {
        if (line.text.starts_with("seen ")) seen.push_back(line.text.substr(5));
      }
      // The element's load or error event comes after the script ran or failed.
      if (std::ranges::find(seen, "loaded") != seen.end() || std::ranges::find(seen, "failed") != seen.end()) break;
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(std::ranges::find(seen, "ran " + std::string(c.name)) != seen.end(), c.runs);
    EXPECT_EQ(std::ranges::find(seen, c.runs ? "loaded" : "failed") != seen.end(), true);
    std::vector<std::string> heads = server.heads_for(path);
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(field(heads[0], "Origin"), std::string(c.origin) == "page" ? page_origin : std::string(c.origin));
    EXPECT_EQ(field(heads[0], "Cookie") == "c=1", c.cookie);
    EXPECT_EQ(field(heads[0], "Sec-Fetch-Mode"), c.mode);
    EXPECT_EQ(field(heads[0], "Sec-Fetch-Dest"), "script");
  }
}

// The modules a module imports (statically or with import(), scripts and
// JSON alike) are read only when their server shares them with the page's
// origin, as the module scripts of elements are: an unshared one of another
// origin neither runs nor hands the page its data.
TEST(CrossOriginRequests, ImportedModulesComeOnlyWhenShared) {
  SiteServer site({});
  SiteServer other({});
  const std::string shared = "Access-Control-Allow-Origin: " + site.url("") + "\r\n";
  for (SiteServer* server : {&site, &other}) {
    for (bool share : {false, true}) {
      const std::string tag = share ? "shared" : "unshared";
      server->set_answer("/" + tag + ".js",
                         Answer("text/javascript", "console.log('seen ran')", 200, share ? shared : ""));
      server->set_answer("/" + tag + ".json", Answer("application/json", "{\"data\": 7}", 200, share ? shared : ""));
    }
  }
  struct Case {
    const char* name;
    const char* script;  // URL becomes the imported file's URL
    bool other_origin;
    const char* file;
    const char* seen;  // the first line: "ran", "after", "error" (the element's), "failed" (import()'s), data
  } cases[] = {
      {"static", "import 'URL'; console.log('seen after')", true, "/unshared.js", "error"},
      {"static-shared", "import 'URL'; console.log('seen after')", true, "/shared.js", "ran"},
      {"dynamic", "import('URL').then(() => console.log('seen after'), e => console.log('seen failed'))", true,
       "/unshared.js", "failed"},
      {"json", "import('URL', {with: {type: 'json'}}).then(m => console.log('seen ' + m.default.data),"
               " e => console.log('seen failed'))",
       true, "/unshared.json", "failed"},
      {"json-shared", "import('URL', {with: {type: 'json'}}).then(m => console.log('seen ' + m.default.data),"
                      " e => console.log('seen failed'))",
       true, "/shared.json", "7"},
      {"own", "import 'URL'; console.log('seen after')", false, "/unshared.js", "ran"},
      {"own-json", "import('URL', {with: {type: 'json'}}).then(m => console.log('seen ' + m.default.data),"
                   " e => console.log('seen failed'))",
       false, "/unshared.json", "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string script = c.script;
    script.replace(script.find("URL"), 3, (c.other_origin ? other : site).url(c.file));
    const std::string page = "/import-" + std::string(c.name) + ".html";
    const std::string element = "<script type=module onerror=\"console.log('seen error')\">";
    site.set_answer(page, Answer("text/html", "<!doctype html>" + element + script + "</script>"));
    pagetest::ScriptedPage loaded;
    page::Page p = loaded.load(site.url(page));
    std::string seen = "-";
    for (auto end = std::chrono::steady_clock::now() + 3s; std::chrono::steady_clock::now() < end && seen == "-";) {
      p.run_scripts_tick(false);
      for (auto& line : std::exchange(p.console, {})) {
        if (line.text.starts_with("seen ") && seen == "-") seen = line.text.substr(5);
      }
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(seen, c.seen);
  }
}

}  // namespace
