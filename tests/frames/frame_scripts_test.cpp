// Frames with scripts of their own over a loopback site: same-origin frames
// reach their parent's document, cross-origin and sandboxed ones only post
// messages, every message arrives with its sender's origin, and broadcast
// channels stay within their origin.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <thread>

#include "console_lines.h"
#include "image/budget.h"
#include "js/engine.h"
#include "media/backend.h"
#include "page/frames/frame.h"
#include "../page/scripted_page.h"
#include "../page/site_server.h"

namespace {

using namespace std::chrono_literals;
using pagetest::Answer;
using pagetest::SiteServer;

struct ScriptedHarness : pagetest::ScriptedPage {
  // The lines of frametest::run_until, sorted.
  std::vector<std::string> run_until(page::Page& p, size_t lines) {
    std::vector<std::string> seen = frametest::run_until(p, lines);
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

// Services the frames and scripts of `p` until `budget` holds `bytes` (at
// most ten seconds), and answers what it holds then.
uint64_t held_when(page::Page& p, const image::SurfaceBudget& budget, uint64_t bytes) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (budget.held() != bytes && std::chrono::steady_clock::now() < deadline) {
    page::frames::tick_frames(p);
    p.run_scripts_tick(false);
    std::this_thread::sleep_for(5ms);
  }
  return budget.held();
}

// The canvases of a page, of its frames (its own origin, another origin, a
// srcdoc document) and of a frame's worker hold their pixels in one budget,
// the frame tree's; a removed frame and a terminated worker give theirs back.
TEST(FrameScripts, FramesAndWorkersShareThePagesCanvasBudget) {
  // A canvas of WIDTH x 10, kept, then WHO says so.
  const std::string make =
      "self.kept = document.createElement('canvas'); kept.width = WIDTH; kept.height = 10;"
      "kept.getContext('2d'); ";
  auto page_of = [&](std::string width, std::string then) {
    std::string out = make;
    out.replace(out.find("WIDTH"), 5, width);
    return out + then;
  };
  const std::string worker = "data:text/javascript,self.kept = new OffscreenCanvas(160, 10); "
                             "kept.getContext('2d'); postMessage('worker made')";
  SiteServer other({{"/c.html", Answer("text/html", "<script>const w = new Worker(`" + worker +
                                                        "`); w.onmessage = e => parent.postMessage(e.data, '*');"
                                                        "onmessage = () => w.terminate();" +
                                                        page_of("40", "parent.postMessage('cross made', '*')") +
                                                        "</script>")}});
  SiteServer site(
      {{"/top.html",
        Answer("text/html", "<iframe src=/f.html></iframe><iframe src='" + other.url("/c.html") +
                                "'></iframe><iframe id=doc srcdoc=\"<script>" +
                                page_of("80", "parent.postMessage('srcdoc made', '*')") +
                                "</script>\"></iframe><script>addEventListener('message', e => console.log(e.data));" +
                                page_of("10", "console.log('top made')") + "</script>")},
       {"/f.html", Answer("text/html", "<script>" + page_of("20", "parent.postMessage('same made', '*')") +
                                           "</script>")}});
  ScriptedHarness h;
  page::Page top = h.load(site.url("/top.html"));
  EXPECT_EQ(h.run_until(top, 5), (std::vector<std::string>{"cross made", "same made", "srcdoc made", "top made",
                                                           "worker made"}));
  ASSERT_TRUE(top.canvas_budget);
  const image::SurfaceBudget& budget = *top.canvas_budget;
  EXPECT_EQ(budget.held(), uint64_t(10 + 20 + 40 + 80 + 160) * 10 * 4);
  top.engine->eval("doc.remove()");
  EXPECT_EQ(held_when(top, budget, uint64_t(10 + 20 + 40 + 160) * 10 * 4), uint64_t(10 + 20 + 40 + 160) * 10 * 4);
  top.engine->eval("frames[1].postMessage('stop', '*')");
  EXPECT_EQ(held_when(top, budget, uint64_t(10 + 20 + 40) * 10 * 4), uint64_t(10 + 20 + 40) * 10 * 4);
  top.engine->eval("kept.width = 0");
  EXPECT_EQ(budget.held(), uint64_t(20 + 40) * 10 * 4);
}

// A frame sandboxed into an opaque origin has no cookies and no Web Storage;
// one whose sandbox keeps its origin has both.
// The pictures the scripts of a page and of its frames make hold their bytes
// in the budget its document images use: the page holds one picture budget,
// not one for its images and another for its scripts.
TEST(FrameScripts, ScriptPicturesShareTheDocumentImageBudget) {
  const std::string make = "<script>createImageBitmap(new ImageData(64, 32)).then(b => { self.kept = b; WHO; })</script>";
  std::string top_page = make, frame_page = make;
  top_page.replace(top_page.find("WHO"), 3, "console.log('top made')");
  frame_page.replace(frame_page.find("WHO"), 3, "parent.postMessage('frame made', '*')");
  SiteServer site({{"/top.html", Answer("text/html", "<iframe src=/f.html></iframe>"
                                                     "<script>addEventListener('message', e => console.log(e.data))"
                                                     "</script>" + top_page)},
                   {"/f.html", Answer("text/html", frame_page)}});
  ScriptedHarness h;
  page::Page top = h.load(site.url("/top.html"));
  EXPECT_EQ(h.run_until(top, 2), (std::vector<std::string>{"frame made", "top made"}));
  EXPECT_EQ(top.image_budget->held(), uint64_t(2 * 64 * 32 * 4));
}

// Markup made fit to stand inside a script's string: its closing tags escaped.
std::string in_script(std::string markup) {
  for (size_t at = markup.find("</"); at != std::string::npos; at = markup.find("</", at + 3)) {
    markup.insert(at + 1, "\\");
  }
  return markup;
}

// Frames sandboxed by their attribute or by their document's
// Content-Security-Policy, and data: documents, have opaque origins.
TEST(FrameScripts, OpaqueSandboxedFramesGetNoCookiesOrStorage) {
  const std::string probe =
      "<script>const r = [];"
      "for (const [name, f] of [['get', () => document.cookie], ['set', () => { document.cookie = 'x=' + NAME }],"
      "    ['local', () => localStorage.length], ['session', () => sessionStorage.setItem('k', 'v')]]) {"
      "  try { f(); r.push(name + ' ok') } catch (e) { r.push(name + ' ' + e.name) }"
      "}"
      "parent.postMessage(NAME + ': ' + r.join(', '), '*');</script>";
  SiteServer site({{"/top.html", Answer("text/html", "<iframe sandbox=allow-scripts src=/opaque.html></iframe>"
                                                     "<iframe src=/policy.html></iframe>"
                                                     "<iframe sandbox='allow-scripts allow-same-origin' "
                                                     "src=/kept.html></iframe>"
                                                     "<script>addEventListener('message', e => console.log(e.data));"
                                                     "const d = document.createElement('iframe');"
                                                     "d.src = 'data:text/html,' + encodeURIComponent(`<script>var "
                                                     "NAME = 'data'<\\/script>" +
                                                     in_script(probe) +
                                                     "`); document.body.appendChild(d)</script>")},
                   {"/opaque.html", Answer("text/html", "<script>var NAME = 'opaque'</script>" + probe)},
                   {"/kept.html", Answer("text/html", "<script>var NAME = 'kept'</script>" + probe)},
                   {"/policy.html", Answer("text/html", "<script>var NAME = 'policy'</script>" + probe, 200,
                                           "Content-Security-Policy: sandbox allow-scripts\r\n")}});
  ScriptedHarness h;
  page::Page top = h.load(site.url("/top.html"));
  EXPECT_EQ(h.run_until(top, 4),
            (std::vector<std::string>{"data: get SecurityError, set SecurityError, local SecurityError, "
                                      "session SecurityError",
                                      "kept: get ok, set ok, local ok, session ok",
                                      "opaque: get SecurityError, set SecurityError, local SecurityError, "
                                      "session SecurityError",
                                      "policy: get SecurityError, set SecurityError, local SecurityError, "
                                      "session SecurityError"}));
  EXPECT_EQ(h.client->cookie_jar.cookie_header(*net::Url::parse(site.url("/")), true), "x=kept");
}

// An about:blank or srcdoc frame of the page's origin reads and writes the
// cookies of the page that made it, as that page's own scripts do.
TEST(FrameScripts, BlankAndSrcdocFramesShareTheirCreatorsCookies) {
  const std::string probe = "document.cookie = NAME + '=1'; parent.postMessage(NAME + ': ' + document.cookie, '*');";
  SiteServer site({{"/top.html",
                    Answer("text/html", "<script>document.cookie = 'top=0'; addEventListener('message', e => "
                                        "console.log(e.data))</script><iframe srcdoc=\"<script>var NAME = 'srcdoc';" +
                                            probe + "</script>\"></iframe><iframe id=blank></iframe><script>"
                                                    "blank.contentWindow.eval(\"var NAME = 'blank';" + probe +
                                            "\")</script>")}});
  ScriptedHarness h;
  page::Page top = h.load(site.url("/top.html"));
  EXPECT_EQ(h.run_until(top, 2), (std::vector<std::string>{"blank: top=0; blank=1", "srcdoc: top=0; blank=1; srcdoc=1"}));
  EXPECT_EQ(h.client->cookie_jar.cookie_header(*net::Url::parse(site.url("/")), true), "top=0; blank=1; srcdoc=1");
}

// A sandboxed frame that keeps its origin still navigates the top window
// only when its sandbox allows it, though the top's own location object
// does the navigating.
TEST(FrameScripts, SameOriginSandboxedFramesNavigateTheTopOnlyWhenAllowed) {
  auto frame = [](const std::string& sandbox, const std::string& name) {
    return "<iframe sandbox='allow-scripts allow-same-origin" + sandbox + "' srcdoc=\"<script>top.location.href = '/" +
           name + ".html'; parent.postMessage('" + name + " tried', '*')</script>\"></iframe>";
  };
  SiteServer site({{"/top.html", Answer("text/html", "<script>addEventListener('message', e => console.log(e.data))"
                                                     "</script>" + frame("", "refused") +
                                                     frame(" allow-top-navigation", "allowed") +
                                                     frame(" allow-top-navigation-by-user-activation", "unclicked"))}});
  ScriptedHarness h;
  page::Page top = h.load(site.url("/top.html"));
  // Three frames tell they tried, and two refusals are reported.
  std::vector<std::string> seen = h.run_until(top, 5);
  EXPECT_TRUE(std::ranges::count(seen, "refused tried") == 1 && std::ranges::count(seen, "allowed tried") == 1 &&
              std::ranges::count(seen, "unclicked tried") == 1);
  std::vector<std::string> targets;
  for (const auto& request : *top.requests->borrow()) {
    if (auto* go = std::get_if<render::HostRequest::Navigate>(&request.value)) targets.push_back(go->target.path);
  }
  EXPECT_EQ(targets, (std::vector<std::string>{"/allowed.html"}));
}

// A sandbox attribute changed after a frame loaded holds from its next
// document on; a frame's own navigation from the opaque origin it then has
// tells no referrer, and goes as another site's.
TEST(FrameScripts, ChangedSandboxHoldsFromTheNextNavigation) {
  const std::string tell = "<script>parent.postMessage(location.pathname, '*')</script>";
  SiteServer site({{"/top.html", Answer("text/html", "<iframe id=f src='/a.html'></iframe><script>"
                                                     "addEventListener('message', e => {"
                                                     "  console.log(e.data + ' from ' + (e.origin === "
                                                     "location.origin ? 'own origin' : e.origin));"
                                                     "  if (e.data === '/a.html') {"
                                                     "    f.setAttribute('sandbox', 'allow-scripts');"
                                                     "    console.log('still ' + f.contentWindow.document.title);"
                                                     "    f.contentWindow.location.href = '/b.html';"
                                                     "  }"
                                                     "})</script>")},
                   {"/a.html", Answer("text/html", "<title>a</title>" + tell)},
                   {"/b.html", Answer("text/html", tell + "<script>location.href = '/c.html'</script>")},
                   {"/c.html", Answer("text/html", tell)}});
  ScriptedHarness h;
  page::Page top = h.load(site.url("/top.html"));
  EXPECT_EQ(h.run_until(top, 4), (std::vector<std::string>{"/a.html from own origin", "/b.html from null",
                                                           "/c.html from null", "still a"}));
  auto heads = site.heads_for("/c.html");
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_EQ(heads[0].find("\r\nReferer:"), std::string::npos) << heads[0];
  EXPECT_NE(heads[0].find("\r\nSec-Fetch-Site: cross-site\r\n"), std::string::npos) << heads[0];
}

// Scripts of a frame from another site than the top-level page read, write,
// send and store no cookies, as the frame's own document request does not.
TEST(FrameScripts, ThirdPartyFrameScriptsUseTheTopLevelSiteForCookies) {
  std::atomic<int> cookie_requests{0};
  nettest::ScriptServer other([&](int fd, int) {
    std::string head = nettest::ScriptServer::read_request(fd);
    if (head.empty()) return;
    std::string lowered = head;
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lowered.find("\r\ncookie:") != std::string::npos) ++cookie_requests;
    std::string body, extra;
    if (head.starts_with("GET /f.html")) {
      extra = "Content-Type: text/html\r\n";
      body = "<script>const out = ['read ' + JSON.stringify(document.cookie)]; document.cookie = 'f=1';"
             "out.push('after ' + JSON.stringify(document.cookie));"
             "fetch('/set').then(r => r.text()).then(() => {"
             "  const x = new XMLHttpRequest(); x.open('GET', '/set', false); x.send();"
             "  out.push('then ' + JSON.stringify(document.cookie)); parent.postMessage(out.join(', '), '*');"
             "});</script>";
    } else {
      extra = "Set-Cookie: n=2; Path=/\r\n";
    }
    nettest::ScriptServer::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                            "\r\nConnection: close\r\n" + extra + "\r\n" + body);
  });
  const std::string other_origin = "http://localhost:" + std::to_string(other.port());
  SiteServer site({{"/top.html", Answer("text/html", "<iframe src='" + other_origin + "/f.html'></iframe>"
                                                     "<script>addEventListener('message', e => console.log(e.data))"
                                                     "</script>")}});
  ScriptedHarness h;
  const net::Url other_url = *net::Url::parse(other_origin + "/");
  h.client->cookie_jar.set_cookie(other_url, "pre=0; Path=/", false);  // set while visiting that site itself
  page::Page top = h.load(site.url("/top.html"));
  EXPECT_EQ(h.run_until(top, 1), (std::vector<std::string>{"read \"\", after \"\", then \"\""}));
  EXPECT_EQ(h.client->cookie_jar.cookie_header(other_url, true), "pre=0");
  EXPECT_EQ(cookie_requests.load(), 0);
}

// The Cookie field of a request head, empty without one.
std::string cookie_field(const std::string& head) {
  size_t at = head.find("\r\nCookie: ");
  if (at == std::string::npos) return {};
  at += 10;
  return head.substr(at, head.find("\r\n", at) - at);
}

// Another site's frame, and a frame of the page's own site below it, are
// third parties: what they ask of the page's site (a document, a script, a
// fetch) sends no cookies, SameSite=None ones included, and keeps none of
// its answer's; the inner frame's document.cookie reads and sets none. The
// page's own requests send every cookie.
TEST(FrameScripts, ThirdPartyContextsSendNoCookiesToThePagesSite) {
  SiteServer site({{"/probe", Answer("text/plain", "", 200,
                                     "Set-Cookie: got_lax=1; Path=/\r\n"
                                     "Set-Cookie: got_none=1; Path=/; SameSite=None; Secure\r\n")},
                   {"/inner.js", Answer("text/javascript", "")},
                   {"/own.js", Answer("text/javascript", "")}});
  site.set_answer("/probe2", Answer("text/plain", ""));
  site.set_answer("/mid.js", Answer("text/javascript", ""));
  site.set_answer("/inner.html",
                  Answer("text/html",
                         "<script src=/inner.js></script><script>const seen = [document.cookie];"
                         "document.cookie = 'set_none=1; SameSite=None; Secure'; seen.push(document.cookie);"
                         "fetch('/probe').then(() => top.postMessage('inner [' + seen.join('|') + ']', '*'));"
                         "</script>"));
  SiteServer other({});
  const std::string other_origin = "http://localhost" + other.url("").substr(std::string("http://127.0.0.1").size());
  other.set_answer("/mid.html", Answer("text/html", "<script src='" + site.url("/mid.js") + "'></script><iframe src='" +
                                                        site.url("/inner.html") + "'></iframe><script>fetch('" +
                                                        site.url("/probe2") +
                                                        "', {mode: 'no-cors', credentials: 'include'})"
                                                        ".then(() => top.postMessage('mid', '*'))</script>"));
  site.set_answer("/top.html", Answer("text/html", "<script src=/own.js></script><iframe src='" + other_origin +
                                                       "/mid.html'></iframe><script>"
                                                       "addEventListener('message', e => console.log(e.data))"
                                                       "</script>"));
  ScriptedHarness h;
  const net::Url site_url = *net::Url::parse(site.url("/"));
  for (const char* c : {"lax=1; Path=/", "strict=1; Path=/; SameSite=Strict", "none=1; Path=/; SameSite=None; Secure"}) {
    h.client->cookie_jar.set_cookie(site_url, c, false);
  }
  page::Page top = h.load(site.url("/top.html"));
  EXPECT_EQ(h.run_until(top, 2), (std::vector<std::string>{"inner [|]", "mid"}));
  for (const char* path : {"/top.html", "/own.js"}) {
    auto heads = site.heads_for(path);
    ASSERT_EQ(heads.size(), 1u) << path;
    EXPECT_EQ(cookie_field(heads[0]), "lax=1; strict=1; none=1") << path;
  }
  for (const char* path : {"/mid.js", "/probe2", "/inner.html", "/inner.js", "/probe"}) {
    auto heads = site.heads_for(path);
    ASSERT_EQ(heads.size(), 1u) << path;
    EXPECT_EQ(cookie_field(heads[0]), "") << path;
  }
  EXPECT_EQ(h.client->cookie_jar.cookie_header(site_url, true), "lax=1; strict=1; none=1");
}

// Audio and video go as the other requests of a context: the page's own
// send its cookies; those of another site's frame (to either site) and of
// a frame of the page's site below it send none and keep none of their
// answers'.
TEST(FrameScripts, ThirdPartyMediaSendsAndKeepsNoCookies) {
  if (!media::backend_status()) GTEST_SKIP() << "no media backend";
  // Not media: each element fails once its bytes came, and says so.
  const Answer clip("video/webm", "not a clip", 200, "Set-Cookie: got=1; Path=/; SameSite=None; Secure\r\n");
  auto failing = [](const char* tag, const std::string& src, const char* name) {
    return std::string("<") + tag + " src='" + src + "' onerror=\"top.postMessage('" + name +
           " failed', '*')\"></" + tag + ">";
  };
  SiteServer site({{"/top.webm", Answer("video/webm", "not a clip")}, {"/mid.webm", clip}, {"/inner.webm", clip}});
  site.set_answer("/inner.html", Answer("text/html", failing("audio", "/inner.webm", "inner")));
  SiteServer other({{"/own.webm", clip}});
  const std::string other_origin = "http://localhost" + other.url("").substr(std::string("http://127.0.0.1").size());
  other.set_answer("/mid.html", Answer("text/html", failing("video", site.url("/mid.webm"), "mid") +
                                                        failing("video", "/own.webm", "mid own") + "<iframe src='" +
                                                        site.url("/inner.html") + "'></iframe>"));
  site.set_answer("/top.html",
                  Answer("text/html", failing("video", "/top.webm", "top") + "<iframe src='" + other_origin +
                                          "/mid.html'></iframe><script>"
                                          "addEventListener('message', e => console.log(e.data))</script>"));
  ScriptedHarness h;
  const net::Url site_url = *net::Url::parse(site.url("/"));
  h.client->cookie_jar.set_cookie(site_url, "lax=1; Path=/", false);
  h.client->cookie_jar.set_cookie(site_url, "none=1; Path=/; SameSite=None; Secure", false);
  const net::Url other_url = *net::Url::parse(other_origin + "/");
  h.client->cookie_jar.set_cookie(other_url, "other=1; Path=/", false);  // set while visiting that site itself
  page::Page top = h.load(site.url("/top.html"));
  EXPECT_EQ(h.run_until(top, 4),
            (std::vector<std::string>{"inner failed", "mid failed", "mid own failed", "top failed"}));
  const std::pair<const char*, const char*> expected[] = {
      {"/top.webm", "lax=1; none=1"}, {"/mid.webm", ""}, {"/inner.webm", ""}};
  for (const auto& [path, cookies] : expected) {
    auto heads = site.heads_for(path);
    ASSERT_FALSE(heads.empty()) << path;
    for (const std::string& head : heads) EXPECT_EQ(cookie_field(head), cookies) << path;
  }
  for (const std::string& head : other.heads_for("/own.webm")) EXPECT_EQ(cookie_field(head), "") << head;
  EXPECT_FALSE(other.heads_for("/own.webm").empty());
  EXPECT_EQ(h.client->cookie_jar.cookie_header(site_url, true), "lax=1; none=1");
  EXPECT_EQ(h.client->cookie_jar.cookie_header(other_url, true), "other=1");
}

// A broadcast channel reaches the channels of its name in every frame and
// page of its origin, and none of another origin's.
TEST(FrameScripts, BroadcastChannelsReachTheirOriginsFramesAndPages) {
  SiteServer other({{"/c.html", Answer("text/html", "<script>new BroadcastChannel('bc').postMessage('cross frame');"
                                                    "parent.postMessage('cross done', '*')</script>")}});
  const std::string post = "<script>new BroadcastChannel('bc').postMessage(";
  SiteServer site(
      {{"/top.html",
        Answer("text/html", "<script>const c = new BroadcastChannel('bc'); c.onmessage = e =>"
                            " console.log('got ' + e.data + (e.origin === origin ? ' from own origin' : e.origin));"
                            "addEventListener('message', e => console.log(e.data));</script>"
                            "<iframe src='/s.html'></iframe><iframe src='" + other.url("/c.html") + "'></iframe>")},
       {"/s.html", Answer("text/html", post + "'same frame')</script>")},
       {"/other.html", Answer("text/html", post + "'other page')</script>")}});
  ScriptedHarness h;
  page::Page top = h.load(site.url("/top.html"));
  page::Page second = h.load(site.url("/other.html"));
  EXPECT_EQ(h.run_until(top, 3), (std::vector<std::string>{"cross done", "got other page from own origin",
                                                           "got same frame from own origin"}));
}

// An srcdoc or about:blank frame has no address of its own to resolve
// against: its links, pictures, scripts, fetches and URL reads take the
// base URL of the page that holds it, unless its own base element names
// another.
TEST(FrameScripts, SrcdocAndBlankFramesResolveAgainstTheirParentsBase) {
  // NAME: baseURI, a link's href, an image's src, what fetch('x.txt') read
  // and whether the script s.js ran.
  const std::string report =
      "const cut = u => u.replace(parent.origin, '');"
      "fetch('x.txt').then(r => r.text()).then(t => parent.postMessage(NAME + ': ' + [cut(document.baseURI), "
      "cut(document.links[0].href), cut(document.images[0].src), t, typeof LOADED].join(' '), '*'));";
  const std::string links = "<a href='next.html'>n</a><img src='p.png'>", body = links + "<script src='s.js'></script>";
  auto srcdoc = [&](const std::string& name, const std::string& head) {
    return "<iframe srcdoc=\"" + head + body + "<script>var NAME = '" + name + "';" + report + "</script>\"></iframe>";
  };
  SiteServer site({{"/d/top.html",
                    Answer("text/html", "<base href='/b/'><script>addEventListener('message', e => "
                                        "console.log(e.data))</script>" +
                                            srcdoc("srcdoc", "") + srcdoc("srcdoc with a base", "<base href='own/'>") +
                                            "<iframe id=blank></iframe><script>blank.contentDocument.body.innerHTML "
                                            "= \"" + links + "\"; blank.contentWindow.eval(\"var NAME = 'blank';" +
                                            report + "\")</script>")},
                   {"/b/x.txt", Answer("text/plain", "b")},
                   {"/b/own/x.txt", Answer("text/plain", "own")},
                   {"/b/s.js", Answer("text/javascript", "var LOADED = 1;")},
                   {"/b/own/s.js", Answer("text/javascript", "var LOADED = 1;")}});
  ScriptedHarness h;
  page::Page top = h.load(site.url("/d/top.html"));
  EXPECT_EQ(h.run_until(top, 3), (std::vector<std::string>{
                                     "blank: /b/ /b/next.html /b/p.png b undefined",
                                     "srcdoc with a base: /b/own/ /b/own/next.html /b/own/p.png own number",
                                     "srcdoc: /b/ /b/next.html /b/p.png b number",
                                 }));
}

// A page draws the canvases, pictures and bitmaps of a same-origin frame as
// its own, and the frame the page's: each stays readable, or taints the
// canvas it is drawn on, as it would in its own realm.
TEST(FrameScripts, CanvasSourcesOfASameOriginFrameDrawWithTheirTaint) {
  SiteServer other({{"/far.bmp", Answer("image/bmp", pagetest::red_bmp(2, 2))}});
  const std::string load = "const load = src => new Promise(r => { const i = new Image(); i.onload = () => r(i);"
                           " i.src = src; });";
  SiteServer site(
      {{"/top.html",
        Answer("text/html",
               "<iframe src='/f.html'></iframe><script>" + load + "const mine = load('/p.bmp');"
               "const read = (source, pattern) => { const x = document.createElement('canvas').getContext('2d');"
               "  if (pattern) { x.fillStyle = x.createPattern(source, 'repeat'); x.fillRect(0, 0, 2, 2); }"
               "  else x.drawImage(source, 0, 0);"
               "  try { return x.getImageData(0, 0, 1, 1).data.join(); } catch (e) { return e.name; } };"
               "addEventListener('message', async () => { const w = frames[0], d = w.document;"
               "  const cases = [['tainted canvas', d.getElementById('t')], ['clean canvas', d.getElementById('clean')],"
               "    ['own picture', w.own], ['far picture', w.far],"
               "    ['bitmap of the far picture', await w.createImageBitmap(w.far)]];"
               "  for (const [name, source] of cases) console.log(name + ': ' + read(source));"
               "  console.log('pattern of the tainted canvas: ' + read(d.getElementById('t'), true));"
               "  const x = d.createElement('canvas').getContext('2d'); x.drawImage(await mine, 0, 0);"
               "  console.log('the page\\'s picture in the frame: ' + x.getImageData(0, 0, 1, 1).data.join());"
               "});</script>")},
       {"/p.bmp", Answer("image/bmp", pagetest::red_bmp(2, 2))},
       {"/f.html", Answer("text/html", "<canvas id=t width=2 height=2></canvas><canvas id=clean width=2 height=2>"
                                       "</canvas><script>" + load + "Promise.all([load('" + other.url("/far.bmp") +
                                       "'), load('/p.bmp')]).then(([far, own]) => { window.far = far; window.own = own;"
                                       "document.getElementById('t').getContext('2d').drawImage(far, 0, 0);"
                                       "const x = document.getElementById('clean').getContext('2d');"
                                       "x.fillStyle = 'blue'; x.fillRect(0, 0, 2, 2); parent.postMessage('ready', '*');"
                                       "})</script>")}});
  ScriptedHarness h;
  page::Page top = h.load(site.url("/top.html"));
  EXPECT_EQ(h.run_until(top, 7), (std::vector<std::string>{
                                     "bitmap of the far picture: SecurityError",
                                     "clean canvas: 0,0,255,255",
                                     "far picture: SecurityError",
                                     "own picture: 255,0,0,255",
                                     "pattern of the tainted canvas: SecurityError",
                                     "tainted canvas: SecurityError",
                                     "the page's picture in the frame: 255,0,0,255",
                                 }));
}

// The window's load waits for the frames that load when it would fire, at
// every depth: each iframe's load comes first, then readyState "complete",
// then the window's load, which finds every frame's document in place. A
// lazy frame out of view starts no load and holds nothing back.
TEST(FrameScripts, TheWindowLoadWaitsForItsFrames) {
  SiteServer site({{"/child.html", Answer("text/html", "<p>net child")},
                   {"/outer.html", Answer("text/html", "<p>outer</p><iframe id=inner src=/child.html></iframe>")}});
  // Logs each frame's load and the window's, with what the frames show.
  const std::string logger =
      "<script>function txt(f) { const d = f.contentDocument, i = d.getElementById('inner');"
      "  return d.body.textContent.trim() + (i ? '[' + i.contentDocument.body.textContent.trim() + ']' : ''); }"
      "document.onreadystatechange = () => console.log('rs:' + document.readyState);"
      "function fl(f) { console.log('load:' + f.id + '=' + txt(f)); }"
      "onload = () => console.log('window:' + Array.from(document.querySelectorAll('iframe'), f => f.id + '=' + "
      "txt(f)).join(','));</script>";
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"srcdoc", "<iframe id=s onload=fl(this) srcdoc='<p>srcdoc'></iframe>",
       {"rs:interactive", "load:s=srcdoc", "rs:complete", "window:s=srcdoc"}},
      {"network", "<iframe id=n onload=fl(this) src=/child.html></iframe>",
       {"rs:interactive", "load:n=net child", "rs:complete", "window:n=net child"}},
      {"nested", "<iframe id=o onload=fl(this) src=/outer.html></iframe>",
       {"rs:interactive", "load:o=outer[net child]", "rs:complete", "window:o=outer[net child]"}},
      {"written by script",
       "<iframe id=w onload=fl(this)></iframe><script>const d = w.contentDocument; d.open(); d.write('<p>written');"
       "d.close();</script>",
       {"rs:interactive", "load:w=written", "rs:complete", "window:w=written"}},
      {"added by script",
       "<script>const f = document.createElement('iframe'); f.id = 'a'; f.onload = () => fl(f);"
       "f.src = '/child.html'; document.body.append(f);</script>",
       {"rs:interactive", "load:a=net child", "rs:complete", "window:a=net child"}},
      {"lazy out of view",
       "<div style='height:20000px'></div><iframe id=l loading=lazy onload=fl(this) src=/child.html></iframe>",
       {"rs:interactive", "rs:complete", "window:l="}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    site.set_answer("/top.html", Answer("text/html", logger + "<body>" + c.body));
    ScriptedHarness h;
    page::Page top = h.load(site.url("/top.html"));
    EXPECT_EQ(frametest::run_until(top, c.lines.size(), 5s), c.lines);
  }
}

}  // namespace
