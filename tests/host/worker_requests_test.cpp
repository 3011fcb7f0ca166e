// What scripts' requests tell the server and the page: a worker's requests
// name the worker's own URL as referrer, so a blob: or data: worker's send
// no Referer; fetch() of about:blank is a network error.
#include <gtest/gtest.h>

#include <thread>

#include "../page/scripted_page.h"
#include "../page/site_server.h"

namespace {

using namespace std::chrono_literals;
using pagetest::Answer;
using pagetest::SiteServer;

// The page's console lines beginning with "seen ", once `count` arrived (at most 10 s).
std::vector<std::string> seen(page::Page& p, size_t count) {
  std::vector<std::string> out;
  for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
    p.run_scripts_tick(false);
    for (auto& line : std::exchange(p.console, {})) {
      if (line.text.starts_with("seen ")) out.push_back(line.text.substr(5));
    }
    if (out.size() >= count) break;
    std::this_thread::sleep_for(5ms);
  }
  return out;
}

// The field `name` of a request head ("-" when absent).
std::string field(const std::string& head, const std::string& name) {
  size_t at = head.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "-";
  at += name.size() + 4;
  return head.substr(at, head.find("\r\n", at) - at);
}

TEST(WorkerRequests, AWorkerTellsItsOwnUrlAsReferrer) {
  SiteServer site({{"/r", Answer("text/plain", "ok", 200, "Access-Control-Allow-Origin: *\r\n")}});
  const std::string target = site.url("/r");
  const std::string body = "fetch('" + target + "?' + self.name).then(() => postMessage('done'), () => postMessage('done'))";
  site.set_answer("/w.js", Answer("text/javascript", body));
  struct Case {
    const char* name;
    const char* start;  // the expression that makes the worker's URL
    std::string referer;
    std::string fetch_site;
  } cases[] = {
      {"blob", "URL.createObjectURL(new Blob([BODY], {type: 'text/javascript'}))", "-", "same-origin"},
      {"data", "'data:text/javascript,' + encodeURIComponent(BODY)", "-", "cross-site"},
      {"script", "'/w.js'", site.url("/w.js"), "same-origin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string start = c.start;
    if (size_t at = start.find("BODY"); at != std::string::npos) start.replace(at, 4, "document.body.dataset.w");
    const std::string page_path = std::string("/") + c.name + ".html";
    site.set_answer(page_path,
                    Answer("text/html", "<!doctype html><body data-w=\"" + body + "\"><script>"
                                        "const w = new Worker(" + start + ", {name: '" + c.name + "'});"
                                        "w.onmessage = e => console.log('seen ' + e.data);"
                                        "w.onerror = e => console.log('seen error ' + e.message);</script>"));
    pagetest::ScriptedPage loaded;
    page::Page p = loaded.load(site.url(page_path));
    EXPECT_EQ(seen(p, 1), std::vector<std::string>{"done"});
    auto heads = site.heads_for(std::string("/r?") + c.name);
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(field(heads[0], "Referer"), c.referer);
    EXPECT_EQ(field(heads[0], "Sec-Fetch-Site"), c.fetch_site);
  }
}

// A worker whose origin is opaque (a data: worker, or a blob: worker a
// sandboxed page made) reads only what its server shares with any origin,
// as its creator could, though the URL its realm borrows as base is the
// server's: the creator's origin is no way around the sandbox.
TEST(WorkerRequests, AnOpaqueWorkerReadsOnlyWhatIsShared) {
  SiteServer site({{"/secret", Answer("text/plain", "secret")},
                   {"/shared", Answer("text/plain", "shared", 200, "Access-Control-Allow-Origin: *\r\n")}});
  const std::string body = "const get = u => fetch('" + site.url("/") +
                           "' + u).then(r => r.text(), e => e.name);"
                           "Promise.all([get('secret'), get('shared')]).then(t => postMessage(self.origin + ' ' + t))";
  const std::string make_worker =
      "<body data-w=\"" + body + "\"><script>const b = document.body.dataset.w;"
      "const w = new Worker(location.hash === '#data' ? 'data:text/javascript,' + encodeURIComponent(b)"
      "  : URL.createObjectURL(new Blob([b], {type: 'text/javascript'})));"
      "w.onmessage = e => console.log('seen ' + e.data);</script>";
  site.set_answer("/worker.html", Answer("text/html", make_worker));
  site.set_answer("/sandboxed.html",
                  Answer("text/html", make_worker, 200, "Content-Security-Policy: sandbox allow-scripts\r\n"));
  struct Case {
    const char* page;
    std::string want;
  } cases[] = {
      {"/worker.html", site.url("") + " secret,shared"},
      {"/worker.html#data", "null TypeError,shared"},
      {"/sandboxed.html", "null TypeError,shared"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    pagetest::ScriptedPage loaded;
    page::Page p = loaded.load(site.url(c.page));
    EXPECT_EQ(seen(p, 1), std::vector<std::string>{c.want});
  }
}

// A worker's script that a redirect sends to another origin does not run
// (it would run as the page's origin); one kept within the origin does.
TEST(WorkerRequests, AScriptRedirectedToAnotherOriginDoesNotRun) {
  SiteServer site({{"/w.js", Answer("text/javascript", "postMessage('ran ' + self.origin)")}});
  SiteServer other({{"/w.js", Answer("text/javascript", "postMessage('ran ' + self.origin)")}});
  site.set_answer("/near", Answer("text/plain", "", 302, "Location: /w.js\r\n"));
  site.set_answer("/far", Answer("text/plain", "", 302, "Location: " + other.url("/w.js") + "\r\n"));
  struct Case {
    const char* path;
    const char* type;
    std::string want;
  } cases[] = {
      {"/near", "classic", "ran " + site.url("")},
      {"/far", "classic", "error"},
      {"/far", "module", "error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.type);
    const std::string page = std::string("/page-") + c.type + (c.path + 1) + ".html";
    site.set_answer(page, Answer("text/html", "<script>const w = new Worker('" + std::string(c.path) + "', {type: '" +
                                                  c.type + "'});"
                                                  "w.onmessage = e => console.log('seen ' + e.data);"
                                                  "w.onerror = () => console.log('seen error');</script>"));
    pagetest::ScriptedPage loaded;
    page::Page p = loaded.load(site.url(page));
    EXPECT_EQ(seen(p, 1), std::vector<std::string>{c.want});
  }
  EXPECT_TRUE(other.heads_for("/w.js").empty());
}

TEST(WorkerRequests, FetchOfAboutBlankIsANetworkError) {
  SiteServer site({{"/p.html", Answer("text/html",
                                      "<script>for (const u of ['about:blank', 'about:srcdoc', 'data:,x'])"
                                      " fetch(u).then(r => console.log('seen ' + u + ' ' + r.status),"
                                      " e => console.log('seen ' + u + ' ' + e.name))</script>")}});
  pagetest::ScriptedPage loaded;
  page::Page p = loaded.load(site.url("/p.html"));
  std::vector<std::string> got = seen(p, 3);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"about:blank TypeError", "about:srcdoc TypeError", "data:,x 200"}));
}

}  // namespace
