/*
 * Sends real requests to small scripted servers on loopback and checks what the client caches,
 * follows, sends, refuses and cancels. A NetClient carries the cache, the cookies and the
 * connections, so a test that needs a clean start makes a new one, and a test with an ordered
 * table shares one on purpose. Servers answer while the fetch blocks, so what they record is kept
 * in atomics or under a mutex. Most tests judge the client by the requests that reached the
 * server. The replay tests run in child processes, since the replay mode is set for a whole
 * process.
 */
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "net/client.h"
#include "net/cors.h"
#include "net/pool.h"
#include "net/replay.h"
#include "net/stats.h"
#include "support/servers.h"
#include "support/testdata.h"

namespace {

using nettest::ScriptServer;

// The parse result is dereferenced unchecked, so text must be a valid URL.
net::Request get(const std::string& text, uint8_t destination = net::kOther) {
  net::Request request;
  request.url = *net::Url::parse(text);
  request.destination = destination;
  return request;
}

std::string body_of(const net::Response& r) { return std::string(r.body->begin(), r.body->end()); }

std::string base_of(const ScriptServer& server) { return "http://127.0.0.1:" + std::to_string(server.port()); }

// A server answering each request with the response `route` gives for its head.
ScriptServer::Handler routed(std::function<std::string(const std::string& request)> route) {
  // The handler keeps its own copy of route, but whatever route captured by reference must outlive
  // the server. The loop lets one connection carry several requests, and an empty request ends it.
  return [route](int fd, int) {
    for (;;) {
      std::string request = ScriptServer::read_request(fd);
      if (request.empty()) return;
      ScriptServer::send_all(fd, route(request));
    }
  };
}

// extra goes in just before the blank line that ends the head, so it must be made of complete
// lines, each with its own CRLF.
std::string ok(const std::string& body, const std::string& extra = {}) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
}

std::string path_of(const std::string& request) {
  // The path lies between the first two spaces of the request line: "GET /q?a=1 HTTP/1.1" gives
  // "/q?a=1", with the query kept.
  size_t start = request.find(' ') + 1;
  return request.substr(start, request.find(' ', start) - start);
}

TEST(ResponseCache, WhatIsStoredAndForHowLong) {
  std::atomic<int> hits{0};
  ScriptServer server(routed([&](const std::string& request) {
    hits++;
    const std::string path = path_of(request);
    std::string control;
    // The path itself carries the directive to answer with: "/cc/max-age=600" gives
    // "Cache-Control: max-age=600".
    if (path.starts_with("/cc/")) control = "Cache-Control: " + path.substr(4) + "\r\n";
    // An underscore stands for a space, which the path of a request line cannot hold:
    // "public,_NO-CACHE" is sent as "public, NO-CACHE".
    for (char& c : control) c = c == '_' ? ' ' : c;
    if (path.starts_with("/q?")) control = "Cache-Control: max-age=600\r\n";
    if (path.starts_with("/vary/")) control = "Cache-Control: max-age=600\r\nVary: " + path.substr(6) + "\r\n";
    // Dates: the response's own, a Last-Modified ten days before it, an
    // Expires an hour after it or before it, and one that is no date.
    const std::string date = "Date: Wed, 21 Oct 2015 07:28:00 GMT\r\n";
    if (path == "/modified") control = date + "Last-Modified: Sun, 11 Oct 2015 07:28:00 GMT\r\n";
    if (path == "/modified-now") control = date + "Last-Modified: Wed, 21 Oct 2015 07:28:00 GMT\r\n";
    // Expires counts from the response's own Date: 08:28 less 07:28 is one hour of freshness,
    // although both times are long past by the real clock.
    if (path == "/expires") control = date + "Expires: Wed, 21 Oct 2015 08:28:00 GMT\r\n";
    if (path == "/expired") control = date + "Expires: Wed, 21 Oct 2015 06:28:00 GMT\r\n";
    if (path == "/expires-0") control = date + "Expires: 0\r\n";
    if (path == "/max-age-over-expires") control = date + "Cache-Control: max-age=600\r\nExpires: 0\r\n";
    // The body is empty and no freshness field is sent, so the two requests expected below follow
    // from either the status or the missing field.
    if (path == "/missing") return std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    return ok("body of " + path, control);
  }));
  net::NetClient client;
  // Fetches a path two times and returns how many requests reached the server. A result of 1 needs
  // a path that is not in the cache yet, because a stored one would give 0.
  auto twice = [&](const std::string& path, uint8_t destination = net::kOther, bool post = false) {
    const int before = hits.load();
    for (int i = 0; i < 2; ++i) {
      net::Request request = get(base_of(server) + path, destination);
      request.method = post ? "POST" : "GET";
      auto r = net::fetch(client, request);
      EXPECT_TRUE(r) << path;
    }
    return hits.load() - before;  // 1: the second came from the cache
  };
  // Without freshness information a response is fetched again each time.
  EXPECT_EQ(twice("/plain"), 2);
  EXPECT_EQ(twice("/cc/public"), 2);
  EXPECT_EQ(twice("/cc/max-age=abc"), 2);  // a malformed max-age leaves it stale
  EXPECT_EQ(twice("/cc/max-age=600"), 1);
  EXPECT_EQ(twice("/modified"), 1);  // heuristic: a tenth of ten days
  EXPECT_EQ(twice("/modified-now"), 2);
  EXPECT_EQ(twice("/expires"), 1);
  EXPECT_EQ(twice("/expired"), 2);
  EXPECT_EQ(twice("/expires-0"), 2);
  EXPECT_EQ(twice("/max-age-over-expires"), 1);
  EXPECT_EQ(twice("/cc/max-age=0"), 2);  // must be revalidated: never served from the cache
  EXPECT_EQ(twice("/cc/public,_NO-CACHE"), 2);
  EXPECT_EQ(twice("/cc/no-store"), 2);
  EXPECT_EQ(twice("/cc/max-age=5"), 1);  // kept at least 60 s
  EXPECT_EQ(twice("/missing"), 2);
  // An earlier line already stored this URL. Two requests therefore show that a document load does
  // not even read the entry, and the POST on the next line shows the same for its method.
  EXPECT_EQ(twice("/cc/max-age=600", net::kDocument), 2);
  EXPECT_EQ(twice("/cc/max-age=600", net::kOther, true), 2);
  // The query is part of the key: a=1 and a=2 each need one request of their own.
  EXPECT_EQ(twice("/q?a=1"), 1);
  EXPECT_EQ(twice("/q?a=2"), 1);
  // An answer chosen by request fields is not kept for requests that may
  // differ in them; Accept-Encoding is always sent alike.
  const std::pair<const char*, int> varied[] = {
      {"/vary/", 1}, {"/vary/Accept-Encoding", 1}, {"/vary/accept-encoding,,", 1}, {"/vary/X-A", 2},
      {"/vary/Accept-Encoding,Origin", 2}, {"/vary/*", 2}, {"/vary/authorization", 2}, {"/vary/Cookie", 2}};
  // An empty Vary and one that names only Accept-Encoding, in any case and with stray commas,
  // leave the answer cacheable. One other name in the list is enough to prevent it.
  for (const auto& [path, requests] : varied) EXPECT_EQ(twice(path), requests) << path;

  // The fragment is not part of the key, so this request finds the entry stored without one.
  auto hit = net::fetch(client, get(base_of(server) + "/cc/max-age=600#other-fragment"));
  ASSERT_TRUE(hit);
  EXPECT_TRUE(hit->from_cache);
  EXPECT_EQ(body_of(*hit), "body of /cc/max-age=600");
  EXPECT_GT(client.cache.total_bytes(), 0u);
  client.cache.clear();
  EXPECT_EQ(client.cache.total_bytes(), 0u);
  // After the clear, the first of the two has to ask the server again and the second finds the new
  // entry.
  EXPECT_EQ(twice("/cc/max-age=600"), 1);
}

// An answer is kept for the top-level site and the site of the document
// that asked: another pair of them asks the server again.
TEST(ResponseCache, IsPartitionedByTopLevelAndDocumentSites) {
  std::atomic<int> hits{0};
  ScriptServer server(routed([&](const std::string&) {
    hits++;
    return ok("kept", "Cache-Control: max-age=600\r\n");
  }));
  net::NetClient client;
  // hits is a running total, so the rows depend on their order. Row two adds nothing: a subdomain
  // and another port are still the same site. The https document does add one, as the scheme
  // counts. The last row repeats the pair of row three and stays at 6.
  const struct {
    std::optional<std::string> top, document;
    int hits;
  } table[] = {
      {"a.test", "http://a.test", 1},         {"a.test", "http://www.a.test:81", 1},
      {"a.test", "http://c.test", 2},         {"c.test", "http://c.test", 3},
      {"a.test", "https://a.test", 4},        {"a.test", "null", 5},
      {std::nullopt, std::nullopt, 6},        {"a.test", "http://c.test", 6},
  };
  for (const auto& c : table) {
    net::Request request = get(base_of(server) + "/shared");
    request.first_party_site = c.top;
    request.initiator_origin = c.document;
    // Each row asks for the same URL, so a request that reaches the server can only come from a
    // different partition.
    ASSERT_TRUE(net::fetch(client, request));
    EXPECT_EQ(hits.load(), c.hits) << c.top.value_or("-") << " " << c.document.value_or("-");
  }
}

// A request's cache mode: which modes read the cache (fresh or stale
// entries), which store the answer, and only-if-cached without an entry.
TEST(ResponseCache, RequestCacheModes) {
  std::atomic<int> hits{0};
  ScriptServer server(routed([&](const std::string& request) {
    // Each answer carries a rising number, and the same counter tells below whether a fetch
    // reached the server.
    const int n = ++hits;
    const std::string path = path_of(request);
    // "/fresh" may be kept ten minutes; "/stale" was stale when it came.
    std::string control = path == "/fresh" ? "Cache-Control: max-age=600\r\n"
                                           : "Date: Wed, 21 Oct 2015 07:28:00 GMT\r\n"
                                             "Expires: Wed, 21 Oct 2015 06:28:00 GMT\r\n";
    return ok("answer " + std::to_string(n), control);
  }));
  using M = net::CacheMode;
  struct Case {
    const char* path;
    M mode;
    bool cached_before;  // a default fetch stored the path first
    const char* want;    // network, cache or failure
    bool stores;         // a later default fetch is served from the cache
  } cases[] = {
      {"/fresh", M::Default, true, "cache", true},
      {"/fresh", M::NoStore, true, "network", true},
      {"/fresh", M::NoStore, false, "network", false},
      {"/fresh", M::Reload, true, "network", true},
      {"/fresh", M::Reload, false, "network", true},
      {"/fresh", M::NoCache, true, "network", true},
      {"/fresh", M::ForceCache, true, "cache", true},
      {"/fresh", M::ForceCache, false, "network", true},
      {"/fresh", M::OnlyIfCached, true, "cache", true},
      {"/fresh", M::OnlyIfCached, false, "failure", false},
  };
  // Every row gets a new client, so its cache holds only what cached_before puts there.
  for (const Case& c : cases) {
    net::NetClient client;
    const std::string url = base_of(server) + c.path;
    if (c.cached_before) ASSERT_TRUE(net::fetch(client, get(url)));
    net::Request request = get(url);
    request.cache_mode = c.mode;
    // The counter is read after the preparing fetch, which must not be taken for the request under
    // test.
    const int before = hits.load();
    auto r = net::fetch(client, request);
    const std::string got = !r ? "failure" : hits.load() > before ? "network" : "cache";
    EXPECT_EQ(got, c.want) << c.path << " mode " << static_cast<int>(c.mode) << " cached " << c.cached_before;
    if (!r) {
      EXPECT_EQ(r.error(), "only-if-cached: the response is not in the cache");
    }
    const int after = hits.load();
    // A default fetch probes the cache: if the counter stays put, an entry was there. For NoStore
    // after an earlier fetch this holds too, since that mode leaves the older entry in place.
    ASSERT_TRUE(net::fetch(client, get(url)));
    EXPECT_EQ(hits.load() == after, c.stores) << c.path << " mode " << static_cast<int>(c.mode);
  }
  // A stale entry: only force-cache and only-if-cached take it.
  net::NetClient client;
  // The entry is put in directly with a lifetime of zero, so it is stale from the start.
  client.cache.store(net::cache_key(get(base_of(server) + "/stale")), net::Response{}, std::chrono::seconds(0));
  // The default mode comes first and goes to the network. Its answer expired an hour before its
  // own Date, and an entry must still be there for the two modes that follow.
  for (auto [mode, want] : {std::pair{M::Default, "network"}, {M::ForceCache, "cache"}, {M::OnlyIfCached, "cache"}}) {
    net::Request request = get(base_of(server) + "/stale");
    request.cache_mode = mode;
    const int before = hits.load();
    ASSERT_TRUE(net::fetch(client, request));
    EXPECT_EQ(hits.load() > before ? "network" : "cache", std::string(want)) << static_cast<int>(mode);
  }
}

TEST(ResponseCache, SixtyFourMiBResetAndEightMiBLimit) {
  net::HttpCache cache;
  net::Response big;
  big.body = std::make_shared<const net::Bytes>(8u << 20);
  // Eight bodies of 8 MiB fill the cache to exactly 64 MiB, and both sizes are still accepted. The
  // ninth would go past the total, so the others are dropped before it is stored.
  for (int i = 0; i < 8; ++i) cache.store("k" + std::to_string(i), big, std::nullopt);
  EXPECT_EQ(cache.total_bytes(), 64u << 20);
  cache.store("one-more", big, std::nullopt);
  EXPECT_EQ(cache.total_bytes(), 8u << 20);
  EXPECT_FALSE(cache.lookup("k0"));
  EXPECT_TRUE(cache.lookup("one-more"));
  cache.store("one-more", big, std::nullopt);  // replacing keeps the sum right
  EXPECT_EQ(cache.total_bytes(), 8u << 20);
}

TEST(Redirects, ChainsMethodsAndLimits) {
  // The servers append on their side of the connection while the test reads these strings, hence
  // the lock around each push.
  std::mutex mutex;
  std::vector<std::string> seen;
  ScriptServer server(routed([&](const std::string& request) {
    {
      std::lock_guard lock(mutex);
      seen.push_back(request);
    }
    const std::string path = path_of(request);
    if (path.starts_with("/chain/")) {
      // "/chain/3" redirects to "/chain/2" and so on down to "/chain/0", which answers "end". The
      // number is therefore the count of redirects.
      int n = std::stoi(path.substr(7));
      if (n == 0) return ok("end");
      return "HTTP/1.1 302 Found\r\nLocation: /chain/" + std::to_string(n - 1) + "\r\nContent-Length: 0\r\n\r\n";
    }
    if (path.starts_with("/status/")) {
      // From "/status/301/x" the relative Location climbs two levels to "/final?x". The three body
      // bytes must not be taken for the start of the next response on the same connection.
      return "HTTP/1.1 " + path.substr(8, 3) + " Moved\r\nLocation: ../../final?x\r\nContent-Length: 3\r\n\r\nabc";
    }
    if (path == "/no-location") return std::string("HTTP/1.1 301 Moved\r\nContent-Length: 0\r\n\r\n");
    if (path == "/to-file") return std::string("HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n");
    if (path == "/to-about") return std::string("HTTP/1.1 307 Found\r\nLocation: about:config\r\nContent-Length: 0\r\n\r\n");
    return ok("final");
  }));
  net::NetClient client;
  // Ten redirects are the most that are followed, which makes eleven requests in all. The eleventh
  // redirect is refused.
  auto ten = net::fetch(client, get(base_of(server) + "/chain/10"));
  ASSERT_TRUE(ten) << ten.error();
  EXPECT_EQ(body_of(*ten), "end");
  EXPECT_EQ(ten->url.path, "/chain/0");
  // The answer keeps the URLs that redirected to it, the one asked for first.
  ASSERT_EQ(ten->redirects.size(), 10u);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(ten->redirects[i].path, "/chain/" + std::to_string(10 - i));
  auto direct = net::fetch(client, get(base_of(server) + "/chain/0"));
  ASSERT_TRUE(direct) << direct.error();
  EXPECT_TRUE(direct->redirects.empty());
  EXPECT_EQ(net::fetch(client, get(base_of(server) + "/chain/11")).error(), "too many redirects");

  // A redirect status without a Location leads nowhere, so the response is returned as it stands
  // and is not an error.
  auto moved = net::fetch(client, get(base_of(server) + "/no-location"));
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->status, 301);

  // Another scheme is refused before anything is opened, and the message names the scheme it would
  // have led to.
  EXPECT_EQ(net::fetch(client, get(base_of(server) + "/to-file")).error(), "redirect to file: refused");
  EXPECT_EQ(net::fetch(client, get(base_of(server) + "/to-about")).error(), "redirect to about: refused");

  // 303 makes every method but HEAD a GET, 301 and 302 only POST; the
  // method that goes on keeps its body and type.
  const std::string_view methods[] = {"POST", "PUT", "DELETE", "HEAD"};
  const std::string_view statuses[] = {"301", "302", "303", "307", "308"};
  // Rows follow methods and columns follow statuses. DELETE answered by 303, for example, goes on
  // as GET, while 307 and 308 leave every row unchanged.
  const char* goes_on[4][5] = {{"GET", "GET", "GET", "POST", "POST"},
                               {"PUT", "PUT", "GET", "PUT", "PUT"},
                               {"DELETE", "DELETE", "GET", "DELETE", "DELETE"},
                               {"HEAD", "HEAD", "HEAD", "HEAD", "HEAD"}};
  for (size_t m = 0; m < std::size(methods); ++m) {
    for (size_t s = 0; s < std::size(statuses); ++s) {
      const std::string status(statuses[s]);
      SCOPED_TRACE(std::string(methods[m]) + " " + status);
      seen.clear();
      net::Request sent = get(base_of(server) + "/status/" + status + "/x");
      sent.referrer = *net::Url::parse(base_of(server) + "/page.html");
      sent.method = methods[m];
      // HEAD is sent without a body, so none of the body fields may appear for it on either hop.
      if (methods[m] != "HEAD") {
        sent.body = "a=1";
        sent.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
      }
      auto r = net::fetch(client, sent);
      ASSERT_TRUE(r) << r.error();
      // Exactly two requests, the one sent and the one redirected. The checks below are about the
      // second.
      ASSERT_EQ(seen.size(), 2u);
      const std::string& again = seen[1];
      const std::string method = goes_on[m][s];
      // A method that turned into GET loses its body together with the type and the length. "a=1"
      // is three bytes long, hence the Content-Length of 3 that is looked for.
      const bool keeps = method != "GET" && method != "HEAD";
      EXPECT_TRUE(again.starts_with(method + " /final?x ")) << again;
      EXPECT_EQ(again.find("Content-Type:") != std::string::npos, keeps);
      EXPECT_EQ(again.find("Content-Length: 3") != std::string::npos, keeps);
      EXPECT_EQ(again.ends_with("a=1"), keeps);
      // The referrer is the page's, not the URL that redirected.
      EXPECT_NE(again.find("Referer: " + base_of(server) + "/page.html\r\n"), std::string::npos) << again;
    }
  }
}

// A request in redirect mode "error" fails at any redirect and one in
// "manual" gets the redirect itself; "same-origin" refuses every URL of
// another origin on the way; a cached answer reached through redirects
// stands only for a request that would have followed them.
TEST(Redirects, ModesErrorManualAndSameOrigin) {
  std::atomic<int> served{0};
  ScriptServer server(routed([&](const std::string& request) -> std::string {
    ++served;
    const std::string path = path_of(request);
    if (path == "/cached") return ok("kept", "Cache-Control: max-age=600\r\n");
    // The redirect target is everything after "/hop?", either a path or a full URL, so each row
    // states its own target.
    if (path.starts_with("/hop?")) {
      return "HTTP/1.1 302 Found\r\nLocation: " + path.substr(5) + "\r\nContent-Length: 0\r\n\r\n";
    }
    return ok("end");
  }));
  // One server is reached under two names. The hosts differ, so the two are different origins
  // although the port is the same.
  const std::string own = base_of(server), other = "http://localhost:" + std::to_string(server.port());
  struct Case {
    std::string url;
    net::RedirectMode redirect;
    bool same_origin;
    std::string want;  // status and body, or the failure
    int requests;      // the requests the server got
  };
  // The last five rows build on each other. The first of them sends two requests and caches the
  // answer under the URL asked for, and the next sends none. Manual, Error and the same-origin
  // limit must then pass over that entry and ask for the hop again, which is one request each.
  const Case table[] = {
      {own + "/end", net::RedirectMode::Error, false, "200 end", 1},
      {own + "/hop?/end", net::RedirectMode::Error, false, std::string(net::kRedirectRefusedText), 1},
      {own + "/hop?/end", net::RedirectMode::Manual, false, "302 ", 1},
      {own + "/hop?/end", net::RedirectMode::Follow, true, "200 end", 2},
      {own + "/hop?" + other + "/end", net::RedirectMode::Follow, true, std::string(net::kNotSameOriginText), 1},
      {other + "/end", net::RedirectMode::Follow, true, std::string(net::kNotSameOriginText), 0},
      // Followed once and cached, then asked again in each mode.
      {own + "/hop?" + other + "/cached", net::RedirectMode::Follow, false, "200 kept", 2},
      {own + "/hop?" + other + "/cached", net::RedirectMode::Follow, false, "200 kept", 0},
      {own + "/hop?" + other + "/cached", net::RedirectMode::Manual, false, "302 ", 1},
      {own + "/hop?" + other + "/cached", net::RedirectMode::Error, false, std::string(net::kRedirectRefusedText), 1},
      {own + "/hop?" + other + "/cached", net::RedirectMode::Follow, true, std::string(net::kNotSameOriginText), 1},
  };
  // The client is made outside the loop because the later rows need the cache that the earlier
  // ones filled.
  net::NetClient client;
  for (const Case& c : table) {
    SCOPED_TRACE(c.url);
    served = 0;
    net::Request request = get(c.url);
    request.redirect = c.redirect;
    // A request limited to its own origin is checked before it is sent as well: the row that
    // starts at the other origin reaches the server with 0 requests.
    if (c.same_origin) request.same_origin_only = own;
    auto r = net::fetch(client, request);
    // Status and body, or the error, are compared as one string. A redirect handed back has an
    // empty body, hence the space at the end of "302 ".
    EXPECT_EQ(r ? std::to_string(r->status) + " " + body_of(*r) : r.error(), c.want);
    EXPECT_EQ(served.load(), c.requests);
    if (r && c.redirect == net::RedirectMode::Manual) {
      // In manual mode the answer's URL is the one asked for, and the redirect is not counted as
      // followed.
      EXPECT_EQ(r->url.serialize(), c.url);
      EXPECT_TRUE(r->redirects.empty());
    }
  }
}

// A redirect to another origin drops the caller's Authorization and Cookie
// fields and tells Origin "null" for the page's POST.
TEST(Redirects, CrossOriginHopDropsTheCallersCredentials) {
  std::mutex mutex;
  std::vector<std::string> seen;
  ScriptServer target(routed([&](const std::string& request) {
    std::lock_guard lock(mutex);
    seen.push_back(request);
    return ok("there");
  }));
  const std::string there = "http://localhost:" + std::to_string(target.port()) + "/landing";
  ScriptServer origin(routed([&](const std::string& request) -> std::string {
    // 307 here and 308 below both keep the method and the body, so the two landing requests are
    // still POST.
    if (path_of(request) == "/same") return "HTTP/1.1 307 Temporary\r\nLocation: /here\r\nContent-Length: 0\r\n\r\n";
    if (path_of(request) == "/here") {
      std::lock_guard lock(mutex);
      seen.push_back(request);
      return ok("here");
    }
    return "HTTP/1.1 308 Permanent\r\nLocation: " + there + "\r\nContent-Length: 0\r\n\r\n";
  }));
  net::NetClient client;
  // The order fixes the indexes below: seen[0] is the request that stayed on its origin and
  // seen[1] the one that left it.
  for (const char* path : {"/same", "/away"}) {
    net::Request request = get(base_of(origin) + path);
    request.referrer = *net::Url::parse(base_of(origin) + "/page.html?q");
    request.initiator_origin = base_of(origin);
    request.method = "POST";
    request.body = "x";
    // X-Kept is the control. It must survive the hop to the other origin, which shows that only
    // the credentials are taken out and not every field of the caller.
    request.headers = {{"Authorization", "Bearer secret"}, {"Cookie", "sid=1"}, {"X-Kept", "yes"}};
    ASSERT_TRUE(net::fetch(client, request));
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[0].find("Authorization: Bearer secret"), std::string::npos);  // same origin keeps them
  EXPECT_NE(seen[0].find("Cookie: sid=1"), std::string::npos);
  EXPECT_EQ(seen[1].find("Authorization"), std::string::npos) << seen[1];
  EXPECT_EQ(seen[1].find("sid=1"), std::string::npos);
  EXPECT_NE(seen[1].find("X-Kept: yes"), std::string::npos);
  EXPECT_TRUE(seen[1].starts_with("POST /landing "));
  // Past the other origin the Referer shrinks from the page's full URL to its origin with a slash.
  EXPECT_NE(seen[1].find("Referer: " + base_of(origin) + "/\r\n"), std::string::npos);
  EXPECT_NE(seen[1].find("Sec-Fetch-Site: cross-site"), std::string::npos);
  // The page's origin goes on within it and becomes "null" past another.
  EXPECT_NE(seen[0].find("\r\nOrigin: " + base_of(origin) + "\r\n"), std::string::npos) << seen[0];
  EXPECT_NE(seen[1].find("\r\nOrigin: null\r\n"), std::string::npos) << seen[1];
}

// Each hop after a redirect tells what the hop before told of the
// request's referrer (the whole URL, its origin, or nothing), never more,
// under the policy the redirect's Referrer-Policy names; Sec-Fetch-Site is
// the worst of how the URL and every URL that redirected stand to the page,
// so a chain sent back from another origin stays cross-site. A request
// without a referrer tells none on any hop.
TEST(Redirects, TheReferrerGoesOnUnderTheRedirectsPolicy) {
  std::mutex mutex;
  std::string last;
  // /h/POLICY/REST redirects to /REST, or to the other origin's /REST after
  // "far/" (the own origin's after "near/"), naming POLICY ("-" for none) in
  // Referrer-Policy.
  std::string other, near;
  // other and near are captured by reference and are still empty when the server starts. They need
  // the port, which is known only then, and are filled in before the first request.
  ScriptServer server(routed([&](const std::string& request) -> std::string {
    const std::string path = path_of(request);
    if (!path.starts_with("/h/")) {
      std::lock_guard lock(mutex);
      last = request;
      return ok("end");
    }
    // The search starts after "/h/". In "/h/-/far/x" the policy is "-" and the rest is "far/x",
    // which leads to "/x" at the other origin.
    const size_t slash = path.find('/', 3);
    const std::string policy = path.substr(3, slash - 3), rest = path.substr(slash + 1);
    const std::string to = rest.starts_with("far/")    ? other + "/" + rest.substr(4)
                           : rest.starts_with("near/") ? near + "/" + rest.substr(5)
                                                       : "/" + rest;
    return "HTTP/1.1 302 Found\r\nLocation: " + to + "\r\n" +
           (policy == "-" ? "" : "Referrer-Policy: " + policy + "\r\n") + "Content-Length: 0\r\n\r\n";
  }));
  const std::string own = base_of(server), page = own + "/dir/page.html?q";
  other = "http://localhost:" + std::to_string(server.port());
  near = own;
  struct Case {
    std::string path;
    net::ReferrerPolicy policy;  // the request's own
    std::string referer;         // what the last hop got ("-" for none)
    std::string site;            // its Sec-Fetch-Site
  };
  using P = net::ReferrerPolicy;
  // The fifth row makes three redirects, out to the other origin, back again, and then on to "/x"
  // there. It must still say cross-site at its end. In a list of policies the last known name
  // wins: "origin,bogus" acts as origin, and "no-referrer,unsafe-url" as unsafe-url. Once a hop
  // has told nothing, a later unsafe-url cannot bring the referrer back.
  const Case table[] = {
      {"/h/-/x", P::Empty, page, "same-origin"},
      {"/h/no-referrer/x", P::Empty, "-", "same-origin"},
      {"/h/origin/x", P::Empty, own + "/", "same-origin"},
      {"/h/-/far/x", P::Empty, own + "/", "cross-site"},
      {"/h/-/far/h/-/near/h/-/x", P::Empty, own + "/", "cross-site"},
      {"/h/unsafe-url/far/x", P::Empty, page, "cross-site"},
      {"/h/same-origin/far/x", P::Empty, "-", "cross-site"},
      {"/h/no-referrer/h/unsafe-url/x", P::Empty, "-", "same-origin"},
      {"/h/origin/h/-/x", P::Empty, own + "/", "same-origin"},
      {"/h/unsafe-url/far/x", P::NoReferrer, "-", "cross-site"},
      {"/h/-/x", P::Origin, own + "/", "same-origin"},
      {"/h/bogus/x", P::Empty, page, "same-origin"},
      {"/h/origin,bogus/x", P::Empty, own + "/", "same-origin"},
      {"/h/no-referrer,unsafe-url/x", P::Empty, page, "same-origin"},
  };
  net::NetClient client;
  for (const Case& c : table) {
    SCOPED_TRACE(c.path + " " + std::string(net::referrer_policy_name(c.policy)));
    net::Request request = get(own + c.path);
    request.referrer = *net::Url::parse(page);
    request.referrer_policy = c.policy;
    ASSERT_TRUE(net::fetch(client, request));
    std::lock_guard lock(mutex);
    // The marker is 11 characters long with its CRLF, so the value starts at at + 11. The search
    // for the end starts at at + 2, past that first CRLF.
    const size_t at = last.find("\r\nReferer: ");
    EXPECT_EQ(at == std::string::npos ? "-" : last.substr(at + 11, last.find("\r\n", at + 2) - at - 11), c.referer);
    EXPECT_NE(last.find("\r\nSec-Fetch-Site: " + c.site + "\r\n"), std::string::npos) << last;
  }
  // Without a referrer of its own a request tells none after a redirect.
  ASSERT_TRUE(net::fetch(client, get(own + "/h/unsafe-url/x")));
  std::lock_guard lock(mutex);
  EXPECT_EQ(last.find("Referer:"), std::string::npos) << last;
}

TEST(RequestFields, DefaultsOrderAndCallerFields) {
  net::NetClient client;
  auto names = [](const net::Headers& headers) {
    std::vector<std::string> out;
    for (const auto& [n, v] : headers) out.push_back(n);
    return out;
  };
  // A typed address has neither a referrer nor an initiator, and the whole default list is
  // compared with its order.
  net::Request typed = get("https://www.example.com/", net::kDocument);
  EXPECT_EQ(names(net::build_request_headers(client, typed)),
            (std::vector<std::string>{"User-Agent", "Accept", "Accept-Language", "Accept-Encoding", "Sec-Fetch-Site",
                                      "Sec-Fetch-Mode", "Sec-Fetch-Dest", "Sec-Fetch-User", "Upgrade-Insecure-Requests",
                                      "Sec-GPC"}));

  net::Request style = get("https://cdn.example.com/a.css", net::kStyle);
  style.referrer = *net::Url::parse("https://www.example.com/page?q#f");
  // Only Accept survives from these. Connection and Host are the client's own to set, a value with
  // a line break would add lines to the head, and an empty name or one with a colon is no valid
  // field name.
  style.headers = {{"Accept", "text/css"}, {"Connection", "close"}, {"Host", "x"}, {"X-Bad", "a\r\nb"},
                   {"", "empty"}, {"X:Colon", "1"}};
  client.cookie_jar.set_cookie(style.url, "c=1", false);
  auto fields = net::build_request_headers(client, style);
  // The caller's Accept replaces the default one and stands at the end, where the caller's fields
  // go, instead of in the default's place.
  EXPECT_EQ(names(fields), (std::vector<std::string>{"User-Agent", "Accept-Language", "Accept-Encoding",
                                                     "Sec-Fetch-Site", "Sec-Fetch-Mode", "Sec-Fetch-Dest", "Sec-GPC",
                                                     "Referer", "Cookie", "Accept"}));
  EXPECT_EQ(*net::find_header(fields, "sec-fetch-site"), "same-site");
  // The page and the style sheet share a site but not an origin, so only the page's origin is
  // told, without path or query.
  EXPECT_EQ(*net::find_header(fields, "referer"), "https://www.example.com/");
  EXPECT_EQ(*net::find_header(fields, "accept"), "text/css");

  net::Request image = get("http://other.test/i.png", net::kImage);
  // The page is https and the image is http, and a referrer is not sent over that step down.
  image.referrer = *net::Url::parse("https://www.example.com/page");
  image.first_party_site = "example.com";
  image.method = "POST";
  // The body is present but empty. It still needs a length, so that the server does not wait for
  // one, and the field comes last.
  image.body = "";
  client.gpc = false;
  fields = net::build_request_headers(client, image);
  EXPECT_FALSE(net::find_header(fields, "referer"));
  EXPECT_FALSE(net::find_header(fields, "sec-gpc"));
  EXPECT_EQ(*net::find_header(fields, "sec-fetch-site"), "cross-site");
  EXPECT_EQ(fields.back(), (std::pair<std::string, std::string>{"Content-Length", "0"}));

  // Within one origin the path and the query are told, but the fragment never is.
  net::Request same = get("https://www.example.com/next");
  same.referrer = *net::Url::parse("https://www.example.com/page?q#f");
  EXPECT_EQ(*net::find_header(net::build_request_headers(client, same), "referer"), "https://www.example.com/page?q");
}

// A script's request says its mode in Sec-Fetch-Mode; a no-cors one carries
// Origin only beyond GET and HEAD and asks no server's leave.
TEST(RequestFields, FetchModes) {
  net::NetClient client;
  struct Case {
    const char* method;
    bool no_cors, same_origin;
    const char* mode;    // Sec-Fetch-Mode
    const char* origin;  // Origin, "-" for none
  };
  const Case table[] = {
      {"GET", false, false, "cors", "https://www.example.com"},
      {"GET", false, true, "same-origin", "https://www.example.com"},
      {"GET", true, false, "no-cors", "-"},
      {"HEAD", true, false, "no-cors", "-"},
      {"POST", true, false, "no-cors", "https://www.example.com"},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(std::string(c.method) + (c.no_cors ? " no-cors" : c.same_origin ? " same-origin" : " cors"));
    net::Request request = get("https://other.test/x");
    request.method = c.method;
    // Every row sets an origin and a field that is not on the safe list, so the differences come
    // from the method and the two mode settings alone.
    request.origin = "https://www.example.com";
    request.needs_preflight_for_unsafe_fields = true;
    request.headers = {{"X-Own", "1"}};
    request.no_cors = c.no_cors;
    if (c.same_origin) request.same_origin_only = "https://www.example.com";
    auto fields = net::build_request_headers(client, request);
    EXPECT_EQ(*net::find_header(fields, "sec-fetch-mode"), c.mode);
    EXPECT_EQ(net::find_header(fields, "origin").value_or("-"), c.origin);
    // The extra field calls for a preflight in the cors rows and the same-origin row. A no-cors
    // request is never preflighted.
    EXPECT_EQ(net::needs_preflight(request), !c.no_cors);
    // This redirect carries no Access-Control field at all. Only the no-cors request may follow
    // it, since the other two would need the server's permission.
    net::Response unshared;
    unshared.status = 302;
    unshared.url = request.url;
    EXPECT_EQ(net::may_follow_redirect(request, unshared), c.no_cors);
  }
}

// The page that makes a request: beyond GET and HEAD its origin goes as
// Origin (a form's POST navigation too); an opaque one ("null") tells no
// Referer and stands as another site, so Strict cookies stay home.
TEST(RequestFields, InitiatorOrigin) {
  struct Case {
    const char* method;
    uint8_t destination;
    const char* initiator;  // "-" for none
    const char* origin;     // Origin, "-" for none
    const char* referer;
    const char* site;       // Sec-Fetch-Site
    const char* cookie;
  };
  // The request goes to the page's own host, so "null" is what makes a row cross-site. A GET
  // navigation from there still brings the Lax cookie, a POST or an image brings neither. In the
  // last row no initiator is set, and the site is then judged by the referrer.
  const Case table[] = {
      {"POST", net::kDocument, "https://www.example.com", "https://www.example.com", "https://www.example.com/page",
       "same-origin", "lax=1; strict=1"},
      {"GET", net::kDocument, "https://www.example.com", "-", "https://www.example.com/page", "same-origin",
       "lax=1; strict=1"},
      {"POST", net::kDocument, "null", "null", "-", "cross-site", "-"},
      {"GET", net::kDocument, "null", "-", "-", "cross-site", "lax=1"},
      {"GET", net::kImage, "null", "-", "-", "cross-site", "-"},
      {"POST", net::kDocument, "-", "-", "https://www.example.com/page", "same-origin", "lax=1; strict=1"},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.destination) + " from " + c.initiator);
    // Each row has its own client with the same two cookies, so a cookie that is absent was held
    // back and not missing from the jar.
    net::NetClient client;
    net::Request request = get("https://www.example.com/form", c.destination);
    request.method = c.method;
    request.referrer = *net::Url::parse("https://www.example.com/page");
    // "-" leaves the initiator unset, which is different from the opaque origin "null".
    if (std::string_view(c.initiator) != "-") request.initiator_origin = c.initiator;
    client.cookie_jar.set_cookie(request.url, "lax=1; SameSite=Lax", false);
    client.cookie_jar.set_cookie(request.url, "strict=1; SameSite=Strict", false);
    auto fields = net::build_request_headers(client, request);
    EXPECT_EQ(net::find_header(fields, "origin").value_or("-"), c.origin);
    EXPECT_EQ(net::find_header(fields, "referer").value_or("-"), c.referer);
    EXPECT_EQ(*net::find_header(fields, "sec-fetch-site"), c.site);
    EXPECT_EQ(net::find_header(fields, "cookie").value_or("-"), c.cookie);
  }
}

TEST(RequestFields, MultiplexedList) {
  net::NetClient client;
  net::Request request = get("https://example.com:8443/p?q");
  request.headers = {{"TE", "trailers"}, {"X-A", "1"}};
  auto list = net::multiplexed_header_list(client, request);
  ASSERT_GE(list.size(), 5u);
  // The pseudo fields must come before the ordinary ones. The authority keeps the port because
  // 8443 is not the default for https.
  EXPECT_EQ(list[0], (std::pair<std::string, std::string>{":method", "GET"}));
  EXPECT_EQ(list[2], (std::pair<std::string, std::string>{":authority", "example.com:8443"}));
  EXPECT_EQ(list[3], (std::pair<std::string, std::string>{":path", "/p?q"}));
  EXPECT_EQ(list[4].first, "user-agent");
  // Field names are sent in lower case, as HTTP/2 requires: "X-A" goes out as "x-a", after the
  // defaults.
  EXPECT_EQ(list.back(), (std::pair<std::string, std::string>{"x-a", "1"}));
}

TEST(Cookies, StoredFromResponsesAndSentBackUnlessThirdParty) {
  std::mutex mutex;
  std::vector<std::string> seen;
  ScriptServer server(routed([&](const std::string& request) {
    std::lock_guard lock(mutex);
    seen.push_back(request);
    // Two separate fields in different case set one cookie each. The client has to read both of
    // them and must not keep only the first.
    return ok("x", "Set-Cookie: a=1; Path=/\r\nset-cookie: b=2\r\n");
  }));
  net::NetClient client;
  net::Request third = get(base_of(server) + "/t");
  // With another top-level site the request is a third party's, so the Set-Cookie fields of its
  // answer must leave no trace in the jar.
  third.first_party_site = "elsewhere.test";
  ASSERT_TRUE(net::fetch(client, third));
  EXPECT_FALSE(client.cookie_jar.cookie_header(third.url, true));
  ASSERT_TRUE(net::fetch(client, get(base_of(server) + "/1")));
  ASSERT_TRUE(net::fetch(client, get(base_of(server) + "/2")));
  // "/1" stores the cookies and "/2" is the first request able to bring them back, so the last one
  // seen is the one to check.
  EXPECT_NE(seen.back().find("Cookie: a=1; b=2\r\n"), std::string::npos) << seen.back();
  // A second client starts with an empty jar. Cookies belong to a client and not to the process.
  net::NetClient private_tab;
  ASSERT_TRUE(net::fetch(private_tab, get(base_of(server) + "/3")));
  EXPECT_EQ(seen.back().find("Cookie:"), std::string::npos);
}

// A page's no-cors load of an answer whose Cross-Origin-Resource-Policy
// keeps it to its own origin or site fails, a cached copy too; a CORS
// request, a navigation and a request no page made get it.
TEST(ResourcePolicy, KeepsNoCorsAnswersFromOtherPages) {
  ScriptServer server(routed([](const std::string& request) {
    const std::string path = path_of(request);
    // The path names the policy, so each row picks by its URL what the server answers.
    return ok("x", "Cache-Control: max-age=60\r\nCross-Origin-Resource-Policy: " + path.substr(1) + "\r\n");
  }));
  const std::string own = base_of(server);
  struct Case {
    const char* policy;
    const char* initiator;  // "-" for none
    bool cors;
    uint8_t destination;
    bool fetched;
  };
  const Case table[] = {
      {"same-origin", "own", false, net::kImage, true},
      {"same-origin", "http://127.0.0.1:1", false, net::kImage, false},
      {"same-origin", "null", false, net::kStyle, false},
      {"same-origin", "http://127.0.0.1:1", true, net::kOther, true},
      {"same-origin", "http://127.0.0.1:1", false, net::kDocument, true},
      {"same-origin", "-", false, net::kImage, true},
      {"same-site", "http://127.0.0.1:1", false, net::kScript, true},
      {"same-site", "http://127.0.0.2:1", false, net::kScript, false},
      {"same-site", "null", false, net::kImage, false},
      {"cross-origin", "http://127.0.0.2:1", false, net::kImage, true},
      {"bogus", "http://127.0.0.2:1", false, net::kImage, true},
  };
  net::NetClient client;
  // The second round repeats every row with the same client and expects the same results, now with
  // the first round's answers in its cache. A copy served from there has to pass the same check.
  for (bool cached : {false, true}) {
    for (const Case& c : table) {
      SCOPED_TRACE(std::string(c.policy) + " for " + c.initiator + (cached ? " (cached)" : ""));
      net::Request request = get(own + "/" + c.policy, c.destination);
      // "own" stands for the server's origin, whose port is known only at run time.
      const std::string initiator = std::string_view(c.initiator) == "own" ? own : c.initiator;
      if (initiator != "-") request.initiator_origin = initiator;
      // Setting origin is what turns the load into a CORS request, which this policy does not
      // apply to.
      if (c.cors) request.origin = initiator;
      auto answer = net::fetch(client, request);
      EXPECT_EQ(answer.has_value(), c.fetched) << (answer ? "" : answer.error());
      if (!answer) {
        EXPECT_EQ(answer.error(), net::kResourcePolicyText);
      }
    }
  }
}

// The policy of a redirect keeps its Location from the page as a final
// answer's keeps its body: the no-cors load fails there, before the next
// hop is asked for.
TEST(ResourcePolicy, KeepsRedirectsFromOtherPages) {
  std::atomic<int> finals = 0;
  ScriptServer server(routed([&finals](const std::string& request) {
    const std::string path = path_of(request);
    // The final answer has no policy of its own, so a refusal can only come from the redirect
    // before it.
    if (path == "/final") {
      ++finals;
      return ok("x", "Access-Control-Allow-Origin: *\r\n");
    }
    return "HTTP/1.1 302 Found\r\nLocation: /final\r\nAccess-Control-Allow-Origin: *\r\n"
           "Cross-Origin-Resource-Policy: " + path.substr(1) + "\r\nContent-Length: 0\r\n\r\n";
  }));
  const std::string own = base_of(server);
  struct Case {
    const char* policy;
    const char* initiator;
    bool cors;
    uint8_t destination;
    bool fetched;
  };
  const Case table[] = {
      {"same-origin", "http://127.0.0.2:1", false, net::kImage, false},
      {"same-origin", "own", false, net::kImage, true},
      {"same-site", "http://127.0.0.2:1", false, net::kStyle, false},
      {"same-site", "null", false, net::kImage, false},
      {"cross-origin", "http://127.0.0.2:1", false, net::kImage, true},
      {"same-origin", "http://127.0.0.2:1", true, net::kOther, true},
      {"same-origin", "http://127.0.0.2:1", false, net::kDocument, true},
  };
  net::NetClient client;
  for (const Case& c : table) {
    SCOPED_TRACE(std::string(c.policy) + " for " + c.initiator);
    net::Request request = get(own + "/" + c.policy, c.destination);
    request.initiator_origin = std::string_view(c.initiator) == "own" ? own : c.initiator;
    if (c.cors) {
      request.origin = request.initiator_origin;
      // The server allows "*", and CORS does not accept that wildcard for a request with
      // credentials.
      request.credentials = false;
    }
    const int before = finals;
    auto answer = net::fetch(client, request);
    EXPECT_EQ(answer.has_value(), c.fetched) << (answer ? "" : answer.error());
    // The counter shows when the load failed. A refused row must leave it unchanged, because a
    // failure after the final answer would already have made the request.
    EXPECT_EQ(finals - before, c.fetched ? 1 : 0);
    if (!answer) {
      EXPECT_EQ(answer.error(), net::kResourcePolicyText);
    }
  }
}

// A server that answers the request head and then either stays silent or
// trickles a never-ending body a byte at a time, until the client goes away or
// `done` is set.
ScriptServer::Handler stalling(bool trickle, const std::atomic<bool>& done) {
  // done is held by reference and must outlive the server that runs this handler.
  return [trickle, &done](int fd, int) {
    ScriptServer::read_request(fd);
    if (trickle) ScriptServer::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n");
    // Each round waits at most 100 ms, so 600 rounds bound the handler to about a minute even if
    // the client never closes.
    for (int i = 0; i < 600 && !done; ++i) {
      // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE
      // and end the whole test process.
      if (trickle && send(fd, "x", 1, MSG_NOSIGNAL) != 1) return;
      pollfd p{fd, POLLIN, 0};
      char c;
      // The poll does two jobs: it spaces the trickled bytes 100 ms apart, and it notices at once
      // when the client goes away.
      if (poll(&p, 1, 100) > 0 && recv(fd, &c, 1, 0) <= 0) return;  // the client closed
    }
  };
}

TEST(CancelConnections, ReadsBlockedOnASilentOrTricklingServerEndAtOnce) {
  using namespace std::chrono;
  // The two cases block in different places. The silent server keeps the client waiting for a
  // head. The trickling one has sent its head and lets reads succeed now and then, so a limit on a
  // single read would not end that fetch.
  for (bool trickle : {false, true}) {
    SCOPED_TRACE(trickle ? "trickling" : "silent");
    // done is declared before the server, so it is destroyed after it and the handler's reference
    // stays valid.
    std::atomic<bool> done{false};
    ScriptServer server(stalling(trickle, done));
    net::NetClient client;
    const auto start = steady_clock::now();
    std::thread canceller([&] {
      // The pause gives the fetch time to connect and block, so the cancel meets a read in
      // progress.
      std::this_thread::sleep_for(milliseconds(500));
      client.cancel_connections();
    });
    auto blocked = net::fetch(client, get(base_of(server) + "/"));
    const auto took = steady_clock::now() - start;
    canceller.join();
    EXPECT_FALSE(blocked);
    EXPECT_LT(took, seconds(5));
    // Later requests of the client are refused without connecting.
    auto later = net::fetch(client, get(base_of(server) + "/again"));
    ASSERT_FALSE(later);
    EXPECT_NE(later.error().find("connection cancelled"), std::string::npos) << later.error();
    // The count is still 1 from the first fetch, which proves that the refusal came before any
    // connect.
    EXPECT_EQ(server.connections(), 1);
    // Releases a handler that is still in its loop, so the server does not have to wait for it
    // when it goes.
    done = true;
  }
}

TEST(FetchStream, EncodedBodiesArriveDecodedWithoutTheirCodingFields) {
  const auto gz = nettest::read_text(testsupport::source_path("tests/net/fixtures/plain.gzip.gz"));
  const auto plain = nettest::read_text(testsupport::source_path("tests/net/fixtures/plain.txt"));
  ScriptServer server(routed([&](const std::string& request) {
    // "/raw" is the control: the same text without a coding, whose fields must come through
    // untouched.
    if (path_of(request) == "/raw") return ok(plain);
    return ok(gz, "Content-Encoding: gzip\r\nContent-Type: text/plain\r\n");
  }));
  net::NetClient client;
  for (const char* path : {"/gz", "/raw"}) {
    auto streamed = net::fetch_stream(client, get(base_of(server) + path));
    ASSERT_TRUE(streamed) << streamed.error();
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(streamed->body.read_to_end(bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), plain) << path;
    EXPECT_FALSE(net::find_header(streamed->response.headers, "content-encoding"));
    // The length field counts the encoded bytes. It would be wrong for the decoded body and is
    // dropped for "/gz", while "/raw" keeps it.
    EXPECT_EQ(net::find_header(streamed->response.headers, "content-length").has_value(), std::string(path) == "/raw");
  }
  auto whole = net::fetch(client, get(base_of(server) + "/gz"));
  ASSERT_TRUE(whole);
  EXPECT_EQ(body_of(*whole), plain);
  // The whole list is compared: the coding and the length are gone, and the remaining name is in
  // lower case.
  EXPECT_EQ(whole->headers, (net::Headers{{"content-type", "text/plain"}}));
}

TEST(ReplayRecords, KeysAndPaths) {
  net::Request a = get("http://example.test/p?q#one");
  net::Request b = get("http://example.test/p?q#two");
  // The key is made of the method, the URL without its fragment and 16 hex digits that depend on
  // the body. A request without a body and one with an empty body must differ in those digits.
  EXPECT_EQ(net::replay::record_key(a), "GET http://example.test/p?q 0000000000000000");
  EXPECT_EQ(net::replay::record_key(a), net::replay::record_key(b));
  a.method = "POST";
  a.body = "";
  EXPECT_EQ(net::replay::record_key(a), "POST http://example.test/p?q CBF29CE484222325");
  b.method = "POST";
  b.body = "x";
  EXPECT_NE(net::replay::record_key(a), net::replay::record_key(b));
  // The file name is 16 hex digits derived from the key, so no character of a URL ends up in a
  // path.
  EXPECT_EQ(net::replay::record_path("/d", "abc").string(), "/d/E71FA2190541574B");
}

TEST(ReplayRecords, BadRecordsAndCrLf) {
  nettest::TempDir dir;
  // The mode is handed to each call by pointer, so the mode of this test process is not changed.
  const net::ReplayMode mode{net::ReplayMode::Kind::Replay, dir.path()};
  net::NetClient client;
  net::Request request = get("http://example.test/x");
  const std::string key = net::replay::record_key(request);
  const auto path = net::replay::record_path(dir.path(), key);
  EXPECT_EQ(net::replay::send(client, request, true, &mode).error(), "replay: not recorded: " + key);
  // The first line of a record must repeat the key. A file that is in the right place but was
  // written for another request is refused and not replayed.
  nettest::write_text(path, "GET http://example.test/other 0000000000000000\n200\n\nbody");
  EXPECT_EQ(net::replay::send(client, request, true, &mode).error(), "replay: bad record for " + key);
  // The format is the key, the status, the fields, a blank line and the body. The reader takes
  // both line endings and a sign before the status, and skips a field line without a colon. Only
  // the first blank line ends the fields, so the one inside the body stays.
  nettest::write_text(path, key + "\r\n+203\r\nX-A: 1\r\nno separator\r\nSet-Cookie: r=1\r\n\nbody\n\nmore");
  auto replayed = net::replay::send(client, request, true, &mode);
  ASSERT_TRUE(replayed) << replayed.error();
  EXPECT_EQ(replayed->response.status, 203);
  EXPECT_EQ(replayed->response.headers, (net::Headers{{"X-A", "1"}, {"Set-Cookie", "r=1"}}));
  EXPECT_EQ(body_of(replayed->response), "body\n\nmore");
  // Replaying stores cookies too, so later requests of the client carry them as they would after a
  // real answer.
  EXPECT_EQ(*client.cookie_jar.cookie_header(request.url, true), "r=1");
}

// Runs `work` in a child process whose replay mode is set from the start, as the
// shell does; the child writes what it saw to `out`.
void in_child(net::ReplayMode::Kind kind, const std::filesystem::path& dir, const std::filesystem::path& out,
              const std::vector<std::string>& urls) {
  // The child gets its own copy of the process state, so a mode set there does not reach the tests
  // that run later in the parent.
  pid_t pid = fork();
  if (pid == 0) {
    // The mode must be set before the client is made and the first fetch runs.
    net::set_replay_mode(kind, dir);
    net::NetClient client;
    std::string text;
    for (const auto& u : urls) {
      auto r = net::fetch(client, get(u));
      if (!r) {
        // Failures are written as text too. The child cannot report them to the test runner, so
        // the parent looks for the word "error" in the file.
        text += "error " + r.error() + "\n";
        continue;
      }
      text += std::to_string(r->status) + " " + r->url.serialize() + "\n";
      for (const auto& [n, v] : r->headers) text += n + ": " + v + "\n";
      text += body_of(*r) + "\n";
    }
    nettest::write_text(out, text);
    // _exit ends the child at once. A plain return would go on running the remaining tests in a
    // second process.
    _exit(0);
  }
  int status = 0;
  // The file that out names is complete only once the child has ended, so the parent waits before
  // anyone reads it.
  waitpid(pid, &status, 0);
}

TEST(ReplayRecords, RecordedRunReplaysByteIdenticallyWithTheServerGone) {
  nettest::TempDir dir;
  const auto gz = nettest::read_text(testsupport::source_path("tests/net/fixtures/plain.gzip.gz"));
  // The list is declared outside the block because the replay needs the same URLs, port included,
  // after the server is gone.
  std::vector<std::string> urls;
  {
    ScriptServer server(routed([&](const std::string& request) {
      const std::string path = path_of(request);
      if (path == "/moved") return std::string("HTTP/1.1 301 Moved\r\nLocation: /gz\r\nContent-Length: 0\r\n\r\n");
      if (path == "/gz") return ok(gz, "Content-Encoding: gzip\r\n");
      return ok("page " + path, "Set-Cookie: s=1\r\n");
    }));
    urls = {base_of(server) + "/a", base_of(server) + "/moved", base_of(server) + "/a#frag"};
    // The child fetches from the parent's server, which runs until the block ends. The replay
    // below then has no server to fall back on.
    in_child(net::ReplayMode::Kind::Record, dir / "records", dir / "recorded.txt", urls);
  }
  in_child(net::ReplayMode::Kind::Replay, dir / "records", dir / "replayed.txt", urls);
  const std::string recorded = nettest::read_text(dir / "recorded.txt");
  EXPECT_NE(recorded.find("larkspan body"), std::string::npos);  // the decoded gzip body
  EXPECT_EQ(recorded.find("error"), std::string::npos) << recorded;
  // The texts are compared with == and only 300 characters are printed, so a mismatch does not put
  // both whole bodies in the log.
  EXPECT_TRUE(nettest::read_text(dir / "replayed.txt") == recorded) << nettest::read_text(dir / "replayed.txt").substr(0, 300);
  // Each hop of a redirect has a record of its own, and the fragment of "/a#frag" adds none.
  size_t files = 0;
  for ([[maybe_unused]] const auto& f : std::filesystem::directory_iterator(dir / "records")) ++files;
  EXPECT_EQ(files, 3u);  // /a (twice, one key), /moved, /gz
}

}  // namespace

namespace {

// A burst of requests to one origin: at most six at a time are between
// opening (or taking) a connection and reading the response head, whatever
// the server does with its connections; the others wait their turn.
TEST(ConnectionTurns, AtMostSixRequestsPerOriginAwaitAHead) {
  std::atomic<int> open{0}, most{0};
  ScriptServer server([&](int fd, int) {
    const int now = ++open;
    // Raises most to now if now is larger. When another thread gets in first, the exchange fails
    // and loads the newer value into seen, and the comparison runs again.
    for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    std::string request = ScriptServer::read_request(fd);
    // Holding each request for 150 ms makes the ten overlap. With instant answers they might never
    // be open side by side.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // The count goes down before the answer is sent. In the other order the client could read the
    // head and start the next request while this one still counted, and most could show 7.
    --open;
    // The server closes after each answer, so no request can use an earlier connection again and
    // all ten must open their own.
    ScriptServer::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  });
  net::NetClient client;
  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 10; ++i) {
    // i is captured by value, since the loop changes it while the threads are running.
    threads.emplace_back([&, i] {
      auto r = net::fetch(client, get(base_of(server) + "/n" + std::to_string(i)));
      if (r && body_of(*r) == "ok") ++answered;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(answered.load(), 10);
  EXPECT_LE(most.load(), 6);
  EXPECT_GE(most.load(), 2);  // they did run side by side
  // Every turn must have been given back. One that was not would lower the limit of six for this
  // origin for as long as the pool lives.
  EXPECT_EQ(client.idle_pool->active_turns(net::PoolKey::from_url(*net::Url::parse(base_of(server)))), 0u);
}

// A server that accepts and then says nothing (a TLS handshake waits for
// its answer) until the client goes away or `done` is set.
ScriptServer::Handler silent(const std::atomic<bool>& done) {
  return [&done](int fd, int) {
    while (!done) {
      pollfd p{fd, POLLIN, 0};
      char piece[512];
      // What the client sends is read and thrown away. recv returns 0 or less once the client has
      // closed, and the 100 ms timeout lets the loop see done.
      if (poll(&p, 1, 100) > 0 && recv(fd, piece, sizeof piece, 0) <= 0) return;
    }
  };
}

// A connect that no one answers and a TLS handshake that gets no answer
// both end as soon as the client's connections are cancelled.
TEST(CancelConnections, ConnectsAndHandshakesInProgressEndAtOnce) {
  using namespace std::chrono;
  std::atomic<bool> done{false};
  // The blackhole leaves the connect itself unanswered, while the quiet server accepts the
  // connection and stalls only the handshake after it.
  nettest::Blackhole blackhole;
  ScriptServer quiet(silent(done));
  struct Case {
    const char* what;
    std::string url;
    bool http2;
  };
  const Case cases[] = {
      {"http connect", "http://127.0.0.1:" + std::to_string(blackhole.port) + "/", false},
      {"https connect", "https://127.0.0.1:" + std::to_string(blackhole.port) + "/", false},
      {"https connect, HTTP/2 offered", "https://127.0.0.1:" + std::to_string(blackhole.port) + "/", true},
      {"TLS handshake", "https://127.0.0.1:" + std::to_string(quiet.port()) + "/", false},
      {"TLS handshake, HTTP/2 offered", "https://127.0.0.1:" + std::to_string(quiet.port()) + "/", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs its own client, because one whose connections were cancelled refuses
    // everything after that.
    net::NetClient client;
    client.http2 = c.http2;
    steady_clock::time_point cancelled;
    std::thread canceller([&] {
      std::this_thread::sleep_for(milliseconds(300));
      client.cancel_connections();
      // The time is taken once the cancel call has returned and is read only after the join, so
      // the two threads do not touch it at the same time.
      cancelled = steady_clock::now();
    });
    const auto start = steady_clock::now();
    auto r = net::fetch(client, get(c.url));
    // The end is taken before the join, so the 100 ms bound measures the fetch and not the
    // canceller thread.
    const auto ended = steady_clock::now();
    canceller.join();
    EXPECT_FALSE(r);
    // It was still waiting when the cancel came, and ended with it.
    EXPECT_GE(ended - start, milliseconds(300));
    EXPECT_LT(ended - cancelled, milliseconds(100)) << duration_cast<milliseconds>(ended - start).count() << " ms";
  }
  done = true;
}

}  // namespace
