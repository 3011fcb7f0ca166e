// A page loaded through an IP address written in another form than the one
// its scripts see (127.1, 0x7f.0.0.1, 2130706433, [::ffff:127.0.0.1]) is of
// one origin with the canonical form: its same-origin fetches, cookies,
// frames and messages reach the resources its scripts name, while
// a name for the same address (localhost) and another port stay apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "page/frames/frame.h"
#include "../page/scripted_page.h"
#include "../page/site_server.h"

namespace {

using namespace std::chrono_literals;
using pagetest::Answer;
using pagetest::SiteServer;

// The page takes the origin of its resources from ?r=, else from its own
// address as its scripts read it (the canonical form), and reports each
// check as a console line "seen NAME RESULT".
const std::string kPage = R"(<!doctype html><body><script>
const say = (k, v) => console.log("seen " + k + " " + v);
const base = new URLSearchParams(location.search).get("r") || new URL(location.href).origin;
fetch(base + "/data", { mode: "same-origin" }).then(r => r.text()).then(t => say("fetch", t), () => say("fetch", "refused"));
document.cookie = "c=1; path=/";
fetch(base + "/cookie", { mode: "no-cors", credentials: "include" }).then(() => say("cookie", "asked"), () => say("cookie", "failed"));
addEventListener("message", e => say(e.data === "end" ? "end" : "message", e.data));
const f = document.createElement("iframe");
// The frame posted before its load event: a message the page posts itself
// now comes after it, and ends the page's report.
f.onload = () => {
  let d = null;
  try { d = f.contentDocument } catch (e) {}
  say("frame", d && d.title ? d.title : "closed");
  postMessage("end", "*");
};
f.src = base + "/f.html";
document.body.append(f);
</script>)";

// The frame, at the resources' origin, messages its parent as the one
// origin it believes they share.
const std::string kFrame = R"(<!doctype html><title>open</title><script>
parent.postMessage("posted", location.origin);
</script>)";

std::map<std::string, Answer> answers() {
  return {{"/data", Answer("text/plain", "ok")},
          {"/cookie", Answer("text/plain", "")},
          {"/f.html", Answer("text/html", kFrame)}};
}

struct LoadedPage : pagetest::ScriptedPage {
  // The console lines beginning with "seen ", sorted, once `count` arrived
  // (at most 10 s).
  std::vector<std::string> seen(page::Page& p, size_t count) {
    std::vector<std::string> out;
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
      page::frames::tick_frames(p);
      p.run_scripts_tick(false);
      for (auto& line : std::exchange(p.console, {})) {
        if (line.text.starts_with("seen ")) out.push_back(line.text.substr(5));
      }
      if (out.size() >= count) break;
      std::this_thread::sleep_for(5ms);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST(AddressOrigins, EveryFormOfTheAddressIsOneOriginAndOthersStayApart) {
  SiteServer site(answers());
  SiteServer other(answers());
  const std::string port = std::to_string(std::stoi(site.url("").substr(std::string("http://127.0.0.1:").size())));
  const std::string other_origin = other.url("");
  const std::vector<std::string> open = {"cookie asked", "end end", "fetch ok", "frame open", "message posted"};
  // Another origin's frame is closed to the page and its message, meant
  // for its own origin, never reaches the page.
  const std::vector<std::string> apart = {"cookie asked", "end end", "fetch refused", "frame closed"};
  struct Case {
    std::string page;         // the address loaded, as typed
    std::string resources;    // ?r=, or empty for the page's own canonical origin
    std::vector<std::string> seen;
    bool cookie;              // the page's cookie went with the request to the resources
  } cases[] = {
      {"http://127.0.0.1:" + port, "", open, true},
      {"http://127.1:" + port, "", open, true},
      {"http://0x7f.0.0.1:" + port, "", open, true},
      {"http://2130706433:" + port, "", open, true},
      {"http://0177.0.0.1:" + port, "", open, true},
      {"http://[::ffff:127.0.0.1]:" + port, "", open, true},
      {"http://[0:0:0:0:0:ffff:7f00:1]:" + port, "", open, true},
      // The same address under a name, or another port, is another origin.
      {"http://localhost:" + port, "http://127.0.0.1:" + port, apart, false},
      {"http://127.1:" + port, "http://localhost:" + port, apart, false},
      {"http://127.1:" + port, other_origin, apart, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page + " with resources at " + (c.resources.empty() ? "its own origin" : c.resources));
    std::string path = "/p.html" + (c.resources.empty() ? std::string() : "?r=" + c.resources);
    site.set_answer(path, Answer("text/html", kPage));
    SiteServer& resources = c.resources == other_origin ? other : site;
    const size_t asked_before = resources.heads_for("/cookie").size();
    LoadedPage loaded;
    page::Page p = loaded.load(c.page + path);
    EXPECT_EQ(loaded.seen(p, c.seen.size()), c.seen);
    std::vector<std::string> heads = resources.heads_for("/cookie");
    ASSERT_GT(heads.size(), asked_before);
    EXPECT_EQ(heads.back().find("\r\nCookie: c=1") != std::string::npos, c.cookie);
  }
}

}  // namespace
