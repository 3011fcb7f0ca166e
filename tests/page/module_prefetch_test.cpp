// The module graph fetched ahead while a document's scripts are collected.
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "page/load.h"
#include "page/loader.h"
#include "site_server.h"

namespace {

// Runs the script collection over markup given as a string, so `page_url` is not requested: it
// must parse, and it supplies the base that relative script addresses resolve against. A fresh
// client per call keeps one test's fetches from serving another; entries for the requests are
// added to `log`.
loader::ScriptSet collect(const std::string& page_url, const std::string& html, std::vector<pool::NetLogEntry>& log) {
  auto url = *net::Url::parse(page_url);
  auto [doc, base] = page::parse_document(html, url);
  loader::LoadContext ctx{std::make_shared<net::NetClient>(), shields::load(std::nullopt), url, base, "127.0.0.1"};
  return loader::collect_scripts(ctx, doc, log);
}

// The graph has a cycle (a.js and b.js import each other), a module reached by several routes
// (c.js from b.js, through "dep" and from the inline script) and a dynamic import that is not on
// the server.
TEST(ModulePrefetch, FetchesTheGraphOnceWithTheFirstImportMapping) {
  pagetest::SiteServer site({
      {"/a.js", {"text/javascript", "import './b.js'; import 'dep';"}},
      {"/b.js", {"text/javascript", "import './c.js'; import './a.js'; import('./missing.js')"}},
      {"/c.js", {"text/javascript", "export default 1"}},
      {"/x.js", {"text/javascript", "export default 2"}},
  });
  std::vector<pool::NetLogEntry> log;
  auto set = collect(site.url("/page.html"),
                     "<script type=importmap>{\"imports\": {\"dep\": \"/c.js\"}}</script>"
                     "<script type=importmap>{\"imports\": {\"dep\": \"/x.js\", \"more\": \"/x.js\"}}</script>"
                     "<script type=module src=/a.js></script><script type=module>import './c.js'</script>",
                     log);
  // Both import maps are handed on as text, though the fetching ahead resolves "dep" with the
  // first one alone.
  EXPECT_EQ(set.import_map_texts.size(), 2u);
  ASSERT_EQ(set.scripts.size(), 2u);
  // a.js is missing from these keys because it was loaded as a script element's source, and
  // missing.js because a failed fetch leaves no source.
  std::vector<std::string> keys;
  for (const auto& [url, text] : set.module_sources) keys.push_back(url);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{site.url("/b.js"), site.url("/c.js")}));
  EXPECT_EQ(set.module_sources[site.url("/c.js")], "export default 1");
  std::vector<std::string> lines;
  for (const auto& e : log) lines.push_back(std::string(e.kind) + " " + e.url + " " + pool::outcome_text(e.outcome));
  // The page's own script is logged before its imports are followed, so the first line keeps its
  // place; the rest are sorted to make the check independent of fetch order.
  std::sort(lines.begin() + 1, lines.end());
  // One line for c.js shows that its routes share a fetch, and no second line for a.js that the
  // cycle ends there. A line for x.js would mean the second map had been applied.
  EXPECT_EQ(lines, (std::vector<std::string>{"script " + site.url("/a.js") + " Ok(200)",
                                             "module " + site.url("/b.js") + " Ok(200)",
                                             "module " + site.url("/c.js") + " Ok(200)",
                                             "module " + site.url("/missing.js") + " Http(404)"}));
}

// The import() here sits in a classic script, which does not start any fetching ahead, so the log
// stays empty too.
TEST(ModulePrefetch, NothingWithoutModuleScripts) {
  std::vector<pool::NetLogEntry> log;
  auto set = collect("data:text/html,x", "<script type=importmap>{}</script><script>import('./a.js')</script>", log);
  EXPECT_TRUE(set.module_sources.empty());
  EXPECT_TRUE(log.empty());
}

TEST(ModulePrefetch, AnEndlessGraphStopsAtTheLimit) {
  // Answers /mN.js with a module importing the next number, so the graph has no last module and
  // only the limit can end the walk.
  nettest::ScriptServer server([](int fd, int) {
    std::string request = nettest::ScriptServer::read_request(fd);
    size_t slash = request.find("/m");
    // For "GET /m7.js" atoi starts at "7" and stops at the dot, giving 7, and the body then
    // imports ./m8.js.
    int n = slash == std::string::npos ? 0 : std::atoi(request.c_str() + slash + 2);
    std::string body = "import './m" + std::to_string(n + 1) + ".js'";
    nettest::ScriptServer::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/javascript\r\nContent-Length: " +
                                            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  });
  std::string origin = "http://127.0.0.1:" + std::to_string(server.port());
  std::vector<pool::NetLogEntry> log;
  auto set = collect(origin + "/page.html", "<script type=module>import './m1.js'</script>", log);
  EXPECT_EQ(set.module_sources.size(), loader::kMaxPrefetchedModules);
  // Each response closes its connection, so connections count requests: a module fetched past the
  // limit and then thrown away would show here.
  EXPECT_EQ(server.connections(), int(loader::kMaxPrefetchedModules));
}

// A module imported with type "json" is fetched as a JSON module (its
// destination, its type check), once however many modules import it, so
// that the realm finds it fetched; one imported as script is checked as
// script.
TEST(ModulePrefetch, JsonModulesAreFetchedOnceAsJson) {
  struct File {
    const char* type;
    const char* body;
  };
  // d.json is imported by two modules, with different quotes and spacing in the import clause.
  // s.json and j.json are each served with a type that contradicts how they are imported.
  const std::map<std::string, File> files = {
      {"/m.js", {"text/javascript", "import d from './d.json' with { type: 'json' }; import './n.js';"}},
      {"/n.js", {"text/javascript", "import again from \"./d.json\" with {type: \"json\"};\n"
                                    "import s from './s.json' with { type: 'json' }; import './j.json';"}},
      {"/d.json", {"application/json", "{\"a\": 1}"}},
      {"/s.json", {"text/javascript", "{}"}},
      {"/j.json", {"application/json", "{}"}},
  };
  std::mutex mutex;
  std::vector<std::string> requests;  // path and Sec-Fetch-Dest
  nettest::ScriptServer server([&](int fd, int) {
    std::string head = nettest::ScriptServer::read_request(fd);
    // Skips "GET " and stops at the next space: in "GET /d.json HTTP/1.1" that space is at 11, so
    // 7 characters from 4 give "/d.json".
    std::string path = head.substr(4, head.find(' ', 4) - 4);
    size_t dest = head.find("Sec-Fetch-Dest: ");
    std::string seen = path + " ";
    // 16 is the length of "Sec-Fetch-Dest: ", so the value runs from there to the line's end; "-"
    // marks a request without the header.
    seen += dest == std::string::npos ? "-" : head.substr(dest + 16, head.find('\r', dest) - dest - 16);
    {
      // Recorded before the response is sent, so a module the client has received is already in
      // the list.
      std::lock_guard lock(mutex);
      requests.push_back(std::move(seen));
    }
    // An unexpected path still gets a 200, but its entry in `requests` makes the comparison below
    // fail.
    auto file = files.find(path);
    std::string body = file == files.end() ? "" : file->second.body;
    std::string type = file == files.end() ? "text/plain" : file->second.type;
    nettest::ScriptServer::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " +
                                            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  });
  const std::string origin = "http://127.0.0.1:" + std::to_string(server.port());
  std::vector<pool::NetLogEntry> log;
  auto set = collect(origin + "/page.html", "<script type=module>import './m.js'</script>", log);
  std::vector<std::string> keys;
  for (const auto& [url, text] : set.module_sources) keys.push_back(url.substr(origin.size()));
  std::sort(keys.begin(), keys.end());
  // The two modules with contradicting types leave no source, although the server answered both
  // with 200.
  EXPECT_EQ(keys, (std::vector<std::string>{"/d.json", "/m.js", "/n.js"}));
  EXPECT_EQ(set.module_sources[origin + "/d.json"], "{\"a\": 1}");
  std::sort(requests.begin(), requests.end());
  // The destination follows the import, not the file name or the served type: j.json is asked for
  // as a script. A second fetch of d.json would add a second entry.
  EXPECT_EQ(requests, (std::vector<std::string>{"/d.json json", "/j.json script", "/m.js script", "/n.js script",
                                                "/s.json json"}));
  std::vector<std::string> refused;
  for (const auto& e : log) {
    // Successful fetches hold another alternative of the outcome and are passed over, leaving the
    // refusals with their messages.
    if (auto* failed = std::get_if<pool::NetFailed>(&e.outcome)) {
      refused.push_back(e.url.substr(origin.size()) + " " + failed->message);
    }
  }
  std::sort(refused.begin(), refused.end());
  EXPECT_EQ(refused, (std::vector<std::string>{
                         "/j.json Failed to load module script: Expected a JavaScript module script but the server "
                         "responded with a MIME type of \"application/json\". Strict MIME type checking is enforced "
                         "for module scripts.",
                         "/s.json Failed to load module script: Expected a JSON module script but the server "
                         "responded with a MIME type of \"text/javascript\". Strict MIME type checking is enforced "
                         "for module scripts."}));
}

}  // namespace
