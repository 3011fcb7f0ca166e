// Frames with scripts of their own over a loopback site: same-origin frames
// reach their parent's document, cross-origin and sandboxed ones only post
// messages, and every message arrives with its sender's origin.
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

struct ScriptedHarness : pagetest::ScriptedPage {
  // Services frames and scripts until the page's console holds `lines`
  // lines (at most 10 s).
  std::vector<std::string> run_until(page::Page& p, size_t lines) {
    std::vector<std::string> seen;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      page::frames::tick_frames(p);
      p.run_scripts_tick(false);
      for (auto& line : std::exchange(p.console, {})) seen.push_back(line.text);
      if (seen.size() >= lines) break;
      std::this_thread::sleep_for(5ms);
    }
    std::sort(seen.begin(), seen.end());
    return seen;
  }
};

TEST(FrameScripts, WindowsReachEachOtherAsTheirOriginsAllow) {
  const std::string reply =
      "<script>addEventListener('message', e => e.source.postMessage(NAME + ' got ' + e.data + ' from ' + "
      "e.origin, '*'));";
  SiteServer other({{"/c.html", Answer("text/html", reply + "var NAME = 'cross';"
                                                         "try { parent.document; } catch (e) { parent.postMessage("
                                                         "'cross blocked: ' + e.name, '*') }</script>")}});
  std::string sandboxed =
      "<iframe sandbox='allow-scripts' srcdoc=\"<script>try { parent.document } catch (e) { parent.postMessage("
      "'sandboxed ' + origin + ' ' + e.name, '*') }</script>\"></iframe>"
      "<iframe sandbox srcdoc=\"<script>parent.postMessage('scripts ran in a sandbox', '*')</script>\"></iframe>";
  SiteServer site(
      {{"/top.html",
        Answer("text/html", "<title>Top</title><iframe name=same src='/s.html'></iframe><iframe name=cross src='" +
                                other.url("/c.html") + "'></iframe>" + sandboxed +
                                "<script>addEventListener('message', e => {"
                                "  console.log(e.data + ' | ' + (e.origin === origin ? 'own origin' : e.origin));"
                                "  if (e.data === 'same ready') { frames.same.postMessage('ping'); "
                                "cross.postMessage('ping', '*'); }"
                                "});</script>")},
       {"/s.html", Answer("text/html", reply + "var NAME = 'same'; parent.postMessage('same ready', '*');"
                                               "parent.postMessage('same reads ' + parent.document.title + ' and ' + "
                                               "frameElement.name, '*')</script>")}});
  ScriptedHarness h;
  page::Page top = h.load(site.url("/top.html"));
  std::string cross_origin = other.url(""), own_origin = site.url("");
  EXPECT_EQ(h.run_until(top, 6),
            (std::vector<std::string>{"cross blocked: SecurityError | " + cross_origin,
                                      "cross got ping from " + own_origin +
                                          " | " + cross_origin,
                                      "same got ping from " + own_origin +
                                          " | own origin",
                                      "same reads Top and same | own origin", "same ready | own origin",
                                      "sandboxed null SecurityError | null"}));
}

}  // namespace
