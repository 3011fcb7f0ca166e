// Errors of a whole page's scripts over two loopback origins: the page's own
// and shared scripts asked for with crossorigin report their errors, another
// origin's others (even shared ones) only "Script error.".
#include <gtest/gtest.h>

#include <thread>

#include "../page/scripted_page.h"
#include "../page/site_server.h"

namespace {

using namespace std::chrono_literals;
using pagetest::Answer;
using pagetest::SiteServer;

struct LoadedPage : pagetest::ScriptedPage {
  // The page's console lines that begin with "seen ", after running its
  // scripts until `count` of them arrived (at most 10 s).
  std::vector<std::string> seen(page::Page& p, size_t count) {
    std::vector<std::string> out;
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
      p.run_scripts_tick(false);
      for (auto& line : std::exchange(p.console, {})) {
        if (line.text.starts_with("seen ")) out.push_back(line.text);
      }
      if (out.size() >= count) break;
      std::this_thread::sleep_for(5ms);
    }
    return out;
  }
};

const std::string kThrows = "setTimeout(() => { throw new Error('later secret') }); throw new TypeError('secret')";

TEST(ScriptErrors, AnotherOriginsScriptsInThePageReportOnlyScriptError) {
  SiteServer other({{"/t.js", Answer("text/javascript", kThrows)},
                    {"/open.js", Answer("text/javascript", kThrows, 200, "Access-Control-Allow-Origin: *\r\n")}});
  std::string listen =
      "<script>addEventListener('error', e => console.log(['seen', e.message, e.filename, e.lineno, e.colno, "
      "e.error === null ? 'null' : e.error.message].join(' ')))</script>";
  SiteServer site({{"/cross.html", Answer("text/html", listen + "<script src='" + other.url("/t.js") + "'></script>")},
                   {"/open.html",
                    Answer("text/html", listen + "<script src='" + other.url("/open.js") + "' crossorigin></script>")},
                   {"/open-plain.html", Answer("text/html", listen + "<script src='" + other.url("/open.js") + "'></script>")},
                   {"/own.html", Answer("text/html", listen + "<script src='/t.js'></script>")},
                   {"/t.js", Answer("text/javascript", kThrows)}});
  struct Case {
    const char* page;
    std::vector<std::string> seen;
  } cases[] = {
      {"/cross.html", {"seen Script error.  0 0 null", "seen Script error.  0 0 null"}},
      {"/open.html", {"seen secret  0 0 secret", "seen later secret  0 0 later secret"}},
      {"/open-plain.html", {"seen Script error.  0 0 null", "seen Script error.  0 0 null"}},
      {"/own.html", {"seen secret  0 0 secret", "seen later secret  0 0 later secret"}},
  };
  for (const Case& c : cases) {
    LoadedPage loaded;
    page::Page p = loaded.load(site.url(c.page));
    EXPECT_EQ(loaded.seen(p, 2), c.seen) << c.page;
  }
}

}  // namespace
