// fetch(), XMLHttpRequest and the response-body natives: the request builder
// on its own, the body store through script, and whole requests against a
// loopback server through the real network client.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <brotli/encode.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "js/fake_host.h"
#include "js/fetch_request.h"
#include "net/client.h"
#include "support/servers.h"

using js_test::Page;
using namespace std::chrono_literals;

namespace {

// ---- the request builder ----

struct Built {
  Page page{"<p>", "https://www.example.test/dir/page.html"};
  base::Result<net::Request> build(std::string_view method, std::string_view url,
                                   std::vector<std::string> headers = {}, std::optional<std::string> body = {}) {
    return js::build_fetch_request(page.engine->realm(), method, url, headers, std::move(body));
  }
};

// Every token method goes out upper-cased, with the body only where the
// method carries one; CONNECT, TRACE and TRACK and non-tokens never go out.
TEST(FetchRequest, MethodsGoOutUpperCasedAndForbiddenOnesFail) {
  Built b;
  struct Case {
    std::string_view method;
    std::string_view sent;          // empty: refused
    std::optional<std::string> body;  // given
    std::optional<std::string> sent_body;
    std::string_view error = "";
  };
  const Case table[] = {
      {"get", "GET", "x", std::nullopt},
      {"head", "HEAD", "x", std::nullopt},
      {"post", "POST", std::nullopt, ""},
      {"PUT", "PUT", std::nullopt, ""},
      {"pAtch", "PATCH", "{}", "{}"},
      {"delete", "DELETE", std::nullopt, std::nullopt},
      {"OPTIONS", "OPTIONS", std::nullopt, std::nullopt},
      {"PROPFIND", "PROPFIND", "<a/>", "<a/>"},
      {"connect", "", std::nullopt, std::nullopt, "'connect' HTTP method is unsupported."},
      {"TRACE", "", std::nullopt, std::nullopt, "'TRACE' HTTP method is unsupported."},
      {"Track", "", std::nullopt, std::nullopt, "'Track' HTTP method is unsupported."},
      {"", "", std::nullopt, std::nullopt, "'' is not a valid HTTP method."},
      {"GET /x HTTP/1.1", "", std::nullopt, std::nullopt, "'GET /x HTTP/1.1' is not a valid HTTP method."},
      {"PO\r\nST", "", std::nullopt, std::nullopt, "'PO\r\nST' is not a valid HTTP method."},
  };
  for (const Case& c : table) {
    auto r = b.build(c.method, "x", {}, c.body);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << c.method;
      EXPECT_EQ(r->method, c.sent);
      EXPECT_EQ(r->body, c.sent_body) << c.method;
    } else {
      ASSERT_FALSE(r) << c.method;
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

TEST(FetchRequest, ResolvesAgainstTheDocumentAndFillsReferrerSiteAndDestination) {
  Built b;
  auto r = b.build("GET", "../a?q#f");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->url.serialize(), "https://www.example.test/a?q#f");
  ASSERT_TRUE(r->referrer);
  EXPECT_EQ(r->referrer->serialize(), "https://www.example.test/dir/page.html");
  EXPECT_EQ(r->first_party_site, "example.test");
  EXPECT_EQ(r->destination, net::kOther);
  auto bad = b.build("GET", "http://[::1");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "Failed to parse URL from http://[::1");
}

TEST(FetchRequest, ForbiddenAndMalformedHeadersAreDroppedAndTheRestKept) {
  Built b;
  auto r = b.build("GET", "/x",
                   {"X-Test", " both ends ", "Cookie", "a=1", "User-Agent", "u", "DNT", "1", "Sec-Fetch-Mode", "cors",
                    "Proxy-Authorization", "p", "bad name", "v", "bad:name", "v", "X-Line", "a\nb", "X-Nul",
                    std::string("a\0b", 3), "X-Dup", "1", "X-Dup", "2", "", "empty", "Odd"});
  ASSERT_TRUE(r);
  net::Headers want{{"X-Test", " both ends "}, {"X-Dup", "1"}, {"X-Dup", "2"}};
  EXPECT_EQ(r->headers, want);
  for (std::string_view name : {"te", "Host", "access-control-request-headers", "proxy-", "sec-", "SEC-X"}) {
    EXPECT_TRUE(js::forbidden_request_header(name)) << name;
  }
  for (std::string_view name : {"proxy", "sec", "x-cookie", "content-type"}) {
    EXPECT_FALSE(js::forbidden_request_header(name)) << name;
  }
}

// A script's header values are byte strings: each character up to U+00FF
// goes out as one byte, and one beyond it drops the field. A method-override
// field naming a method that is never sent is dropped too.
TEST(FetchRequest, ValuesGoOutAsBytesAndOverridesToForbiddenMethodsAreDropped) {
  Built b;
  auto r = b.build("GET", "/x",
                   {"X-Latin", "caf\u00e9", "X-Wide", "\u0100", "X-HTTP-Method-Override", "PUT",
                    "X-HTTP-Method-Override", "TRACE", "x-http-method", " get , Connect ", "X-Method-Override", "track",
                    "X-Method-Override", "PATCH, TRACKS"});
  ASSERT_TRUE(r);
  net::Headers want{{"X-Latin", "caf\xe9"}, {"X-HTTP-Method-Override", "PUT"}, {"X-Method-Override", "PATCH, TRACKS"}};
  EXPECT_EQ(r->headers, want);
}

TEST(FetchRequest, OnlyPostCarriesABody) {
  Built b;
  auto post = b.build("POST", "/x");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->body, std::optional<std::string>(""));
  auto get = b.build("GET", "/x", {}, "ignored");
  ASSERT_TRUE(get);
  EXPECT_FALSE(get->body);
  auto with = b.build("POST", "/x", {}, "data");
  EXPECT_EQ(with->body, std::optional<std::string>("data"));
}

TEST(FetchRequest, FileUrlsOnlyFromLocalPagesAndOtherOriginsNeedPermission) {
  Built b;
  auto& realm = b.page.engine->realm();
  EXPECT_FALSE(js::may_request(realm, *net::Url::parse("file:///etc/passwd")));
  EXPECT_TRUE(js::may_request(realm, *net::Url::parse("https://other.test/")));
  Page local("<p>", "file:///tmp/page.html");
  EXPECT_TRUE(js::may_request(local.engine->realm(), *net::Url::parse("file:///etc/hosts")));
  EXPECT_EQ(js::read_refusal(local.engine->realm(), *net::Url::parse("file:///etc/hosts")), js::kOutsideFolderText);
  EXPECT_EQ(js::read_refusal(local.engine->realm(), *net::Url::parse("file:///tmp/data.json")), std::nullopt);
  EXPECT_EQ(js::read_refusal(realm, *net::Url::parse("file:///etc/passwd")), js::kFileRefusedText);
  net::Response response;
  response.url = *net::Url::parse("https://www.example.test/other/path");
  EXPECT_TRUE(js::may_read_response(realm, response));
  response.url = *net::Url::parse("https://api.example.test/");
  EXPECT_FALSE(js::may_read_response(realm, response));
  response.headers = {{"Access-Control-Allow-Origin", "https://elsewhere.test"}};
  EXPECT_FALSE(js::may_read_response(realm, response));
  response.headers = {{"access-control-allow-origin", " https://www.example.test "}};
  EXPECT_TRUE(js::may_read_response(realm, response));
  response.headers = {{"Access-Control-Allow-Origin", "*"}};
  EXPECT_TRUE(js::may_read_response(realm, response));
  response.headers = {};
  response.url = *net::Url::parse("data:,x");
  EXPECT_TRUE(js::may_read_response(realm, response));
}

// ---- the body natives through synchronous fetches of the fake host ----

struct SyncPage : Page {
  SyncPage() : Page("<p>", "https://example.test/page.html") {
    host->files["https://example.test/a"] = {200, "h\xC3\xA9llo \xFF!"};
    host->files["https://example.test/missing"] = {404, "gone"};
    host->files["https://other.test/secret"] = {200, "secret"};
  }
};

TEST(SyncRequests, XhrReadsStatusHeadersAndBodyAndKeepsTheBodyForEveryGetter) {
  SyncPage p;
  p.run("var x = new XMLHttpRequest(); var seen = [];"
        "x.onreadystatechange = () => seen.push('rs' + x.readyState);"
        "['progress', 'load', 'loadend', 'loadstart'].forEach(t => x.addEventListener(t, () => seen.push(t)));"
        "x.open('GET', 'a', false); x.send();");
  EXPECT_EQ(p.eval("seen.join(' ')"), "rs1 rs2 rs3 progress rs4 load loadend");
  EXPECT_EQ(p.eval("x.status + ' ' + x.statusText + ' ' + x.responseURL"), "200 OK https://example.test/a");
  EXPECT_EQ(p.eval("x.responseText"), "h\xC3\xA9llo \xEF\xBF\xBD!");
  EXPECT_EQ(p.eval("x.responseText === x.response"), "true");
  EXPECT_EQ(p.engine->realm().bodies.size(), 0u);  // the request holds its body itself
  p.run("x.open('GET', 'missing', false); x.send();");
  EXPECT_EQ(p.eval("x.status + ' ' + x.statusText"), "404 Not Found");
}

TEST(SyncRequests, FailuresFireErrorThenThrowNetworkError) {
  SyncPage p;
  const std::pair<std::string_view, std::string_view> table[] = {
      {"https://example.test/nowhere", "https://example.test/nowhere"},
      {"file:///etc/passwd", "file:///etc/passwd"},
      {"https://other.test/secret", "https://other.test/secret"}};
  for (const auto& [url, named] : table) {
    p.run("var x = new XMLHttpRequest(); var seen = [];"
          "x.onreadystatechange = () => seen.push('rs' + x.readyState);"
          "x.onerror = () => seen.push('error'); x.onloadend = () => seen.push('loadend');"
          "x.open('GET', '" + std::string(url) + "', false);"
          "try { x.send(); } catch (e) { seen.push(e.name + ': ' + e.message); }");
    EXPECT_EQ(p.eval("seen.join(' | ')"),
              "rs1 | rs4 | error | loadend | NetworkError: Failed to execute 'send' on 'XMLHttpRequest': Failed to load '" +
                  std::string(named) + "'.");
  }
  // Neither the file nor the other origin's body was ever stored.
  EXPECT_EQ(p.engine->realm().bodies.size(), 0u);
  EXPECT_EQ(p.host->sync_fetches, 2);
}

TEST(SyncRequests, TheWaitIsBoundedByTheScriptBudget) {
  js::ScriptLimits limits;
  limits.script_time_limit = 300ms;
  Page p("<p>", "https://example.test/", limits);
  p.host->files["https://example.test/slow"] = {200, "late"};
  p.host->fetch_delay = 5s;
  auto start = std::chrono::steady_clock::now();
  p.run("var x = new XMLHttpRequest(); x.open('GET', '/slow', false); var err = '';"
        "try { x.send() } catch (e) { err = e.name }");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_LE(p.host->last_timeout, 300ms);
  EXPECT_EQ(p.eval("err"), "NetworkError");
}

// ---- whole requests against a loopback server ----

// A host whose fetches go through the network client on their own threads;
// fetch() bodies stream as the browser's do.
class NetHost : public js_test::FakeHost {
 public:
  net::NetClient client;
  std::vector<std::thread> threads;
  ~NetHost() override {
    for (auto& t : threads) t.join();
  }
  void fetch(net::Request request, js::FetchDone done) override {
    threads.emplace_back([this, request = std::move(request), done = std::move(done)]() mutable {
      done(net::fetch(client, std::move(request)));
    });
  }
  void fetch_stream(net::Request request, std::shared_ptr<js::BodyStream> body, js::FetchDone head) override {
    threads.emplace_back([this, request = std::move(request), body = std::move(body), head = std::move(head)]() mutable {
      js::fetch_streaming(client, std::move(request), *body, std::move(head));
    });
  }
  base::Result<net::Response> fetch_sync(net::Request request, std::chrono::milliseconds) override {
    return net::fetch(client, std::move(request));
  }
  void set_cookie(const net::Url& url, std::string_view text) override { client.cookie_jar.set_cookie(url, text, true); }
  std::string cookies(const net::Url& url) override { return client.cookie_jar.cookie_header(url, false).value_or(""); }
};

std::string path_of(const std::string& head) {
  auto sp = head.find(' ');
  auto end = head.find(' ', sp + 1);
  return sp == std::string::npos ? "" : head.substr(sp + 1, end - sp - 1);
}

// The value of the first field `name` of a request head (exact case), or "".
std::string field_of(const std::string& head, const std::string& name) {
  auto at = head.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  at += name.size() + 4;
  return head.substr(at, head.find("\r\n", at) - at);
}

std::string reply(int status, std::string_view reason, const std::string& body, const std::string& extra = {}) {
  return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

// Sends `bytes` as one HTTP/1.1 chunk; false once the peer is gone.
bool send_chunk(int fd, std::string_view bytes) {
  char size[32];
  int n = std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
  std::string chunk = std::string(size, n) + std::string(bytes) + "\r\n";
  return ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(chunk.size());
}

// A zlib stream (gzip-wrapped with `gzip`) whose pieces are each flushed,
// as a server compressing a stream of messages sends them.
class FlushedDeflate {
 public:
  explicit FlushedDeflate(bool gzip) { deflateInit2(&z_, 6, Z_DEFLATED, gzip ? 31 : 15, 8, Z_DEFAULT_STRATEGY); }
  ~FlushedDeflate() { deflateEnd(&z_); }
  std::string next(std::string_view text, bool last) {
    std::string out(text.size() + 64, '\0');
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z_.avail_in = static_cast<uInt>(text.size());
    z_.next_out = reinterpret_cast<Bytef*>(out.data());
    z_.avail_out = static_cast<uInt>(out.size());
    deflate(&z_, last ? Z_FINISH : Z_SYNC_FLUSH);
    out.resize(out.size() - z_.avail_out);
    return out;
  }

 private:
  z_stream z_{};
};

// The same with Brotli: each piece ends a flushed meta-block.
class FlushedBrotli {
 public:
  FlushedBrotli() : e_(BrotliEncoderCreateInstance(nullptr, nullptr, nullptr)) {}
  ~FlushedBrotli() { BrotliEncoderDestroyInstance(e_); }
  std::string next(std::string_view text, bool last) {
    std::string out;
    size_t in_left = text.size();
    const uint8_t* in = reinterpret_cast<const uint8_t*>(text.data());
    do {
      uint8_t buffer[4096];
      uint8_t* next_out = buffer;
      size_t out_left = sizeof buffer;
      BrotliEncoderCompressStream(e_, last ? BROTLI_OPERATION_FINISH : BROTLI_OPERATION_FLUSH, &in_left, &in,
                                  &out_left, &next_out, nullptr);
      out.append(reinterpret_cast<char*>(buffer), next_out - buffer);
    } while (in_left > 0 || BrotliEncoderHasMoreOutput(e_));
    return out;
  }

 private:
  BrotliEncoderState* e_;
};

// A worker's script: fetch() as is, with its own policy, with no referrer,
// and an XMLHttpRequest, each to /echo; it posts the Referer of each ("-"
// for none).
constexpr std::string_view kRefererWorker =
    "const sent = t => (t.match(/\\r\\nReferer: ([^\\r]*)/) || [0, '-'])[1];"
    "const go = init => fetch('/echo', init).then(r => r.text()).then(sent);"
    "const xhr = new Promise(ok => { const x = new XMLHttpRequest(); x.open('GET', '/echo');"
    "  x.onload = () => ok(sent(x.responseText)); x.send(); });"
    "Promise.all([go(), go({referrerPolicy: 'unsafe-url'}), go({referrer: ''}), xhr])"
    "  .then(v => postMessage(v.join(' ')));";

struct Loopback {
  std::atomic<int> requests{0};
  // For /silent: when the peer closed the connection it never got an answer on.
  std::atomic<bool> silent_closed{false};
  std::atomic<int64_t> silent_closed_at{0};
  // For /timed: the chunks sent so far. For /flood: the body bytes sent,
  // and whether the peer went away before the end.
  std::atomic<int> chunks_sent{0};
  std::atomic<uint64_t> flood_sent{0};
  std::atomic<bool> flood_cut{false};
  std::string last_head, worker_head;
  std::mutex mutex;
  nettest::ScriptServer server{[this](int fd, int) {
    std::string head = nettest::ScriptServer::read_request(fd);
    if (head.empty()) return;
    ++requests;
    {
      std::lock_guard lock(mutex);
      last_head = head;
    }
    std::string path = path_of(head);
    if (path == "/text") {
      nettest::ScriptServer::send_all(fd, reply(200, "Fine", "h\xC3\xA9llo", "X-Mixed-Case: 1\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\nContent-Type: text/plain\r\n"));
    } else if (path == "/mixed-type") {
      nettest::ScriptServer::send_all(fd, reply(200, "OK", "ab", "Content-Type: Text/HTML; Charset=UTF-8\r\n"));
    } else if (path == "/cookies") {
      nettest::ScriptServer::send_all(fd, reply(200, "OK", "c", "Set-Cookie: a=1\r\nSET-COOKIE: h=2; HttpOnly\r\n"
                                                              "Set-Cookie2: c=3\r\nX-After: 4\r\n"));
    } else if (path == "/cached") {
      nettest::ScriptServer::send_all(fd, reply(200, "OK", "n" + std::to_string(requests.load()),
                                                "Cache-Control: max-age=600\r\n"));
    } else if (path == "/json") {
      nettest::ScriptServer::send_all(fd, reply(200, "OK", "{\"a\": [1, 2]}", "Content-Type: application/json\r\n"));
    } else if (path == "/bad-json") {
      nettest::ScriptServer::send_all(fd, reply(200, "OK", "{nope"));
    } else if (path == "/redirect") {
      nettest::ScriptServer::send_all(fd, reply(302, "Found", "", "Location: /text\r\n"));
    } else if (path == "/teapot") {
      nettest::ScriptServer::send_all(fd, reply(299, "Whatever", "t"));
    } else if (path == "/missing") {
      nettest::ScriptServer::send_all(fd, reply(404, "Nope", "gone"));
    } else if (path == "/slow") {
      std::this_thread::sleep_for(400ms);
      nettest::ScriptServer::send_all(fd, reply(200, "OK", "late"));
    } else if (path == "/echo") {
      nettest::ScriptServer::send_all(fd, reply(200, "OK", head));
    } else if (path == "/sized") {
      // Declares five bytes; an answer to HEAD has none, and the connection
      // stays open a while, as a kept one would.
      nettest::ScriptServer::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n");
      if (!head.starts_with("HEAD ")) nettest::ScriptServer::send_all(fd, "hello");
      std::this_thread::sleep_for(300ms);
    } else if (path == "/big") {
      std::string body(4 << 20, 'x');
      for (size_t i = 0; i < body.size(); i += 4096) body[i] = static_cast<char>('a' + (i / 4096) % 26);
      nettest::ScriptServer::send_all(fd, reply(200, "OK", body));
    } else if (path == "/throws.js" || path == "/throws-open.js") {
      std::string allow = path == "/throws-open.js" ? "Access-Control-Allow-Origin: *\r\n" : "";
      nettest::ScriptServer::send_all(fd, reply(200, "OK", "setTimeout(() => { throw new Error('later secret') });"
                                                          "throw new TypeError('secret')",
                                                "Content-Type: text/javascript\r\n" + allow));
    } else if (path == "/data.txt") {
      nettest::ScriptServer::send_all(fd, reply(200, "OK", "account 1234 secret", "Content-Type: text/plain\r\n"));
    } else if (path.starts_with("/big?")) {
      // /big?N: N MiB of bytes i * 7 mod 251.
      std::string body(std::stoul(path.substr(5)) << 20, '\0');
      for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 % 251);
      nettest::ScriptServer::send_all(fd, reply(200, "OK", body));
    } else if (path == "/timed") {
      // Ten chunks 150 ms apart.
      nettest::ScriptServer::send_all(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
      for (int i = 0; i < 10; ++i) {
        if (i > 0) std::this_thread::sleep_for(150ms);
        if (!send_chunk(fd, "piece " + std::to_string(i) + ";")) return;
        ++chunks_sent;
      }
      nettest::ScriptServer::send_all(fd, "0\r\n\r\n");
    } else if (path == "/gzip-timed" || path == "/deflate-timed" || path == "/br-timed") {
      // Ten compressed pieces 150 ms apart, each flushed.
      const std::string coding = path.substr(1, path.find('-') - 1);
      nettest::ScriptServer::send_all(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Encoding: " +
                                              coding + "\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n");
      FlushedDeflate z(coding == "gzip");
      FlushedBrotli br;
      auto next = [&](std::string_view text, bool last) {
        return coding == "br" ? br.next(text, last) : z.next(text, last);
      };
      for (int i = 0; i < 10; ++i) {
        if (i > 0) std::this_thread::sleep_for(150ms);
        if (!send_chunk(fd, next("piece " + std::to_string(i) + ";", false))) return;
      }
      send_chunk(fd, next("", true));
      nettest::ScriptServer::send_all(fd, "0\r\n\r\n");
    } else if (path == "/silent") {
      // Never answers; notes when the peer gives up (at most 10 s).
      for (int i = 0; i < 1000; ++i) {
        char byte;
        if (::recv(fd, &byte, 1, MSG_DONTWAIT) == 0) {
          silent_closed_at = std::chrono::steady_clock::now().time_since_epoch().count();
          silent_closed = true;
          return;
        }
        std::this_thread::sleep_for(10ms);
      }
    } else if (path == "/flood" || path == "/flood-cached") {
      // 64 MiB as fast as the peer takes them; /flood-cached may be cached.
      const uint64_t total = uint64_t{64} << 20;
      std::string extra = path == "/flood-cached" ? "Cache-Control: max-age=600\r\n" : "";
      nettest::ScriptServer::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(total) +
                                              "\r\nConnection: close\r\n" + extra + "\r\n");
      std::string block(64 << 10, 'f');
      while (flood_sent < total) {
        ssize_t n = ::send(fd, block.data(), block.size(), MSG_NOSIGNAL);
        if (n <= 0) {
          flood_cut = true;
          return;
        }
        flood_sent += static_cast<uint64_t>(n);
      }
    } else if (path == "/endless") {
      // Small chunks every 20 ms until the peer goes away (at most 20 s).
      nettest::ScriptServer::send_all(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
      for (int i = 0; i < 1000 && send_chunk(fd, "tick;"); ++i) std::this_thread::sleep_for(20ms);
    } else if (path == "/broken") {
      // A body that ends 900 bytes short of its length.
      nettest::ScriptServer::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n" +
                                              std::string(100, 'b'));
      std::this_thread::sleep_for(100ms);
    } else if (path == "/small-cached") {
      nettest::ScriptServer::send_all(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n"
                                          "Cache-Control: max-age=600\r\n\r\n");
      send_chunk(fd, "first half, ");
      std::this_thread::sleep_for(50ms);
      send_chunk(fd, "second half n" + std::to_string(requests.load()));
      nettest::ScriptServer::send_all(fd, "0\r\n\r\n");
    } else if (path == "/open") {
      nettest::ScriptServer::send_all(fd, reply(200, "OK", "shared", "Access-Control-Allow-Origin: *\r\n"));
    } else if (path == "/echo-open") {
      nettest::ScriptServer::send_all(fd, reply(200, "OK", head, "Access-Control-Allow-Origin: *\r\n"));
    } else if (path == "/echo-credentialed") {
      // Shares its answer, cookies and all, with whichever origin asks.
      std::string origin = field_of(head, "Origin");
      nettest::ScriptServer::send_all(fd, reply(200, "OK", head, "Access-Control-Allow-Origin: " + origin +
                                                                   "\r\nAccess-Control-Allow-Credentials: true\r\n"));
    } else if (path.starts_with("/hop?") || path.starts_with("/hop-open?") || path.starts_with("/hop307?")) {
      // A redirect to the URL after "?", shared with every origin or none;
      // a 307 keeps the method and body.
      std::string open = path.starts_with("/hop-open?") ? "Access-Control-Allow-Origin: *\r\n" : "";
      const bool keeps = path.starts_with("/hop307?");
      nettest::ScriptServer::send_all(fd, reply(keeps ? 307 : 302, keeps ? "Temporary" : "Found", "",
                                                "Location: " + path.substr(path.find('?') + 1) + "\r\n" + open));
    } else if (path == "/allow-json-credentialed") {
      // Allows a JSON body with cookies from whichever origin asks.
      nettest::ScriptServer::send_all(fd, reply(200, "OK", head, "Access-Control-Allow-Origin: " + field_of(head, "Origin") +
                                                                   "\r\nAccess-Control-Allow-Credentials: true\r\n"
                                                                   "Access-Control-Allow-Headers: content-type\r\n"));
    } else if (path.starts_with("/worker.js?")) {
      // A worker whose answer names the referrer policy after "?" (none when
      // empty); it posts the Referer each of its requests sent.
      {
        std::lock_guard lock(mutex);
        worker_head = head;
      }
      const std::string policy = path.substr(path.find('?') + 1);
      nettest::ScriptServer::send_all(fd, reply(200, "OK", std::string(kRefererWorker), "Content-Type: text/javascript\r\n" +
                                                (policy.empty() ? "" : "Referrer-Policy: " + policy + "\r\n")));
    } else if (path == "/allow-x-a") {
      nettest::ScriptServer::send_all(fd, reply(200, "OK", head, "Access-Control-Allow-Origin: *\r\n"
                                                                "Access-Control-Allow-Headers: X-A\r\n"));
    } else if (path == "/exposed") {
      nettest::ScriptServer::send_all(fd, reply(200, "OK", "e", "Access-Control-Allow-Origin: *\r\nX-Secret: 1\r\n"
                                                             "X-Shown: 2\r\nContent-Language: de\r\nPragma: p\r\n"
                                                             "Access-Control-Expose-Headers: x-other, X-SHOWN\r\n"));
    } else if (path == "/exposed-all") {
      nettest::ScriptServer::send_all(fd, reply(200, "OK", "e", "Access-Control-Allow-Origin: *\r\nX-Secret: 1\r\n"
                                                             "Access-Control-Expose-Headers: *\r\n"));
    } else {
      nettest::ScriptServer::send_all(fd, reply(500, "Err", ""));
    }
  }};
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(server.port()); }
  std::string other_origin() const { return "http://localhost:" + std::to_string(server.port()); }
  std::string head() {
    std::lock_guard lock(mutex);
    return last_head;
  }
};

struct NetPage {
  Loopback loop;
  std::shared_ptr<NetHost> host = std::make_shared<NetHost>();
  base::RcCell<dom::Document> document;
  std::unique_ptr<js::ScriptEngine> engine;
  NetPage() {
    document = base::make_rc<base::Cell<dom::Document>>(html::parse_document("<p>"));
    auto e = js::ScriptEngine::create(document, *net::Url::parse(loop.origin() + "/dir/page.html"), host,
                                      std::nullopt, {});
    if (!e) throw std::runtime_error(e.error());
    engine = std::move(*e);
  }
  std::string eval(std::string_view code) {
    auto r = engine->eval(code);
    return r ? *r : "Err: " + r.error();
  }
  void run(std::string_view code) {
    js::Entered entered(engine->realm());
    js::Armed armed(engine->realm());
    js::exec::run_classic(engine->realm(), code, loop.origin() + "/dir/page.html", std::nullopt, true);
  }
  // Pumps until `done` (a script expression) is true; false after 10 s.
  bool until(std::string_view done) {
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
      engine->pump(false);
      if (eval(done) == "true") return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
  // Pumps for 200 ms.
  void settle() {
    for (auto end = std::chrono::steady_clock::now() + 200ms; std::chrono::steady_clock::now() < end;) {
      engine->pump(false);
      std::this_thread::sleep_for(2ms);
    }
  }
};

TEST(Fetch, TextJsonBlobAndBytesBodiesWithStatusAndHeaders) {
  NetPage p;
  p.run("var out = {};"
        "fetch('/text').then(r => { out.head = [r.status, r.statusText, r.ok, r.type, r.url, r.redirected,"
        "  r.headers.get('x-mixed-case'), r.headers.getSetCookie().join('+')].join('|'); return r.text() })"
        ".then(t => out.text = t);"
        "fetch('../json').then(r => r.json()).then(j => out.json = j.a[1]);"
        "fetch('/text').then(r => r.blob()).then(b => out.blob = b.size + ' ' + b.type);"
        "fetch('/text').then(r => r.arrayBuffer()).then(b => out.buffer = new Uint8Array(b)[1]);"
        "fetch('/teapot').then(r => out.teapot = r.status + '[' + r.statusText + ']');"
        "fetch('/missing').then(r => out.missing = r.status + ' ' + r.statusText + ' ' + r.ok);");
  ASSERT_TRUE(p.until("Object.keys(out).length === 7")) << p.eval("JSON.stringify(out)");
  EXPECT_EQ(p.eval("out.head"), "200|OK|true|basic|" + p.loop.origin() + "/text|false|1|");
  EXPECT_EQ(p.eval("out.text"), "h\xC3\xA9llo");
  EXPECT_EQ(p.eval("out.json"), "2");
  EXPECT_EQ(p.eval("out.blob"), "6 text/plain");
  EXPECT_EQ(p.eval("out.buffer"), "195");
  EXPECT_EQ(p.eval("out.teapot"), "299[]");
  EXPECT_EQ(p.eval("out.missing"), "404 Not Found false");
  // The bodies read are gone; the two status-only answers were never read.
  EXPECT_EQ(p.engine->realm().bodies.size(), 0u);
  EXPECT_EQ(p.engine->realm().body_streams.size(), 2u);
}

// Cookies a response sets go to the browser's jar only: no page script reads
// them back from the response, through any of the header readers.
TEST(Fetch, SetCookieFieldsNeverReachScripts) {
  NetPage p;
  p.run("var out = {};"
        "fetch('/cookies').then(r => { out.fetch = [r.headers.get('set-cookie'), r.headers.get('set-cookie2'),"
        "  r.headers.has('Set-Cookie'), r.headers.getSetCookie().length, JSON.stringify([...r.headers])].map(String).join('|') });"
        "var x = new XMLHttpRequest(); x.open('GET', '/cookies');"
        "x.onload = () => out.xhr = [x.getResponseHeader('Set-Cookie'), x.getResponseHeader('set-cookie2'),"
        "  JSON.stringify(x.getAllResponseHeaders())].map(String).join('|');"
        "x.send();"
        "var s = new XMLHttpRequest(); s.open('GET', '/cookies', false); s.send();"
        "out.sync = [s.getResponseHeader('set-cookie'), JSON.stringify(s.getAllResponseHeaders())].map(String).join('|');");
  ASSERT_TRUE(p.until("Object.keys(out).length === 3")) << p.eval("JSON.stringify(out)");
  const std::string rest = "content-length: 1\\r\\nconnection: close\\r\\nx-after: 4\\r\\n";
  EXPECT_EQ(p.eval("out.fetch"), "null|null|false|0|[[\"connection\",\"close\"],[\"content-length\",\"1\"],[\"x-after\",\"4\"]]");
  EXPECT_EQ(p.eval("out.xhr"), "null|null|\"" + rest + "\"");
  EXPECT_EQ(p.eval("out.sync"), "null|\"" + rest + "\"");
  // The jar still got the cookies the response set.
  EXPECT_EQ(p.host->client.cookie_jar.cookie_header(*net::Url::parse(p.loop.origin() + "/"), true), "a=1; h=2");
}

// document.cookie and the network share one jar: the page reads what its
// responses set (HttpOnly ones aside), and its requests carry what it wrote.
TEST(Fetch, DocumentCookieAndRequestsShareTheJar) {
  NetPage p;
  p.run("var out = {}; fetch('/cookies').then(r => r.text()).then(() => {"
        "  out.read = document.cookie; document.cookie = 'z=9; path=/'; document.cookie = 'h=mine; path=/';"
        "  return fetch('/echo'); }).then(r => r.text()).then(t => out.echo = t);");
  ASSERT_TRUE(p.until("'echo' in out")) << p.eval("JSON.stringify(out)");
  EXPECT_EQ(p.eval("out.read"), "a=1");
  EXPECT_NE(p.eval("out.echo").find("Cookie: a=1; h=2; z=9\r\n"), std::string::npos) << p.eval("out.echo");
  EXPECT_EQ(p.eval("document.cookie"), "a=1; z=9");
}

// fetch()'s cache member reaches the network client: no-store and reload go
// to the server past a fresh cached answer, only-if-cached takes it (in
// same-origin mode only), and a default fetch is served from the cache.
TEST(Fetch, TheCacheModeIsHonoured) {
  NetPage p;
  p.run("var out = []; const text = (mode, extra) => fetch('/cached', Object.assign({cache: mode}, extra))"
        "  .then(r => r.text(), e => e.name);"
        "text('default').then(t => out.push('default ' + t))"
        ".then(() => text('default')).then(t => out.push('default ' + t))"
        ".then(() => text('no-store')).then(t => out.push('no-store ' + t))"
        ".then(() => text('reload')).then(t => out.push('reload ' + t))"
        ".then(() => text('force-cache')).then(t => out.push('force-cache ' + t))"
        ".then(() => text('only-if-cached', {mode: 'same-origin'})).then(t => out.push('only-if-cached ' + t))"
        ".then(() => { try { new Request('/cached', {cache: 'only-if-cached'}); out.push('cors allowed') }"
        "  catch (e) { out.push('cors ' + e.name) } });");
  ASSERT_TRUE(p.until("out.length === 7")) << p.eval("out.join()");
  const std::string first = p.eval("out[0].split(' ')[1]");
  EXPECT_EQ(p.eval("out.join(', ')"), "default " + first + ", default " + first + ", no-store n" +
                                          std::to_string(std::stoi(first.substr(1)) + 1) + ", reload n" +
                                          std::to_string(std::stoi(first.substr(1)) + 2) + ", force-cache n" +
                                          std::to_string(std::stoi(first.substr(1)) + 2) + ", only-if-cached n" +
                                          std::to_string(std::stoi(first.substr(1)) + 2) + ", cors TypeError");
}

TEST(Fetch, RedirectsAreFollowedAndReported) {
  NetPage p;
  p.run("var out; fetch('/redirect').then(r => r.text().then(t => out = [r.status, r.redirected, r.url, t].join('|')))");
  ASSERT_TRUE(p.until("out !== undefined"));
  EXPECT_EQ(p.eval("out"), "200|true|" + p.loop.origin() + "/text|h\xC3\xA9llo");
}

TEST(Fetch, ABodyIsReadOnceAndClonesReadTheSameBytes) {
  NetPage p;
  p.run("var out = [];"
        "fetch('/text').then(async r => { const c = r.clone(); out.push(await r.text(), await c.text());"
        "  try { await r.text() } catch (e) { out.push(e.constructor.name + ': ' + e.message) }"
        "  try { r.clone() } catch (e) { out.push(e.message) } out.push('done') })");
  ASSERT_TRUE(p.until("out[out.length - 1] === 'done'"));
  EXPECT_EQ(p.eval("out.join('|')"),
            "h\xC3\xA9llo|h\xC3\xA9llo|TypeError: Failed to execute 'text' on 'Response': body stream already read|"
            "Failed to execute 'clone' on 'Response': Response body is already used|done");
  EXPECT_EQ(p.engine->realm().bodies.size(), 0u);
}

TEST(Fetch, PostSendsBodyTypeAndAllowedHeadersOnly) {
  NetPage p;
  p.run("var out; fetch('/echo', {method: 'post', body: 'a=1', headers: {'X-One': ' 1 ', Cookie: 'no'}})"
        ".then(r => r.text()).then(t => out = t)");
  ASSERT_TRUE(p.until("out !== undefined"));
  std::string head = p.loop.head();
  EXPECT_EQ(head.rfind("POST /echo HTTP/1.1\r\n", 0), 0u) << head;
  EXPECT_NE(head.find("\r\nx-one: 1\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\ncontent-type: text/plain;charset=UTF-8\r\n"), std::string::npos) << head;
  EXPECT_EQ(head.find("no"), std::string::npos) << head;
}

// REST methods go out as written, with their bodies; a HEAD answer's
// declared length is not waited for.
TEST(Fetch, EveryTokenMethodGoesOutAndHeadAnswersHaveNoBody) {
  NetPage p;
  p.run("var out = [];"
        "for (const [m, b] of [['put', 'p=1'], ['DELETE'], ['patch', '{}'], ['OPTIONS'], ['PROPFIND', '<a/>']])"
        "  fetch('/echo', {method: m, body: b}).then(r => r.text())"
        "    .then(t => out.push(t.split('\\r\\n')[0] + ' ' + /content-length: \\d+/i.exec(t) + ' ' +"
        "                        t.split('\\r\\n\\r\\n')[1]), e => out.push(m + ' ' + e.message));");
  // The answers to /sized keep their connections open a while and then
  // close them: a PATCH sent on one would fail, as it is not sent again.
  ASSERT_TRUE(p.until("out.length === 5")) << p.eval("out.join('\\n')");
  p.run("fetch('/sized', {method: 'HEAD'}).then(r => r.text().then(t => out.push("
        "  'HEAD ' + r.status + ' ' + r.headers.get('content-length') + ' [' + t + ']')), e => out.push('HEAD ' + e));"
        "fetch('/sized').then(r => r.text()).then(t => out.push('GET ' + t));");
  ASSERT_TRUE(p.until("out.length === 7")) << p.eval("out.join('\\n')");
  EXPECT_EQ(p.eval("out.sort().join('\\n')"),
            "DELETE /echo HTTP/1.1 null \n"
            "GET hello\n"
            "HEAD 200 5 []\n"
            "OPTIONS /echo HTTP/1.1 null \n"
            "PATCH /echo HTTP/1.1 Content-Length: 2 {}\n"
            "PROPFIND /echo HTTP/1.1 Content-Length: 4 <a/>\n"
            "PUT /echo HTTP/1.1 Content-Length: 3 p=1");
  p.run("var errs = [];"
        "for (const m of ['TRACE', 'connect', 'GE T', ''])"
        "  try { new Request('/x', {method: m}); errs.push('sent ' + m) } catch (e) { errs.push(e.name + ': ' + e.message) }");
  EXPECT_EQ(p.eval("errs.join('\\n')"),
            "TypeError: Failed to construct 'Request': 'TRACE' HTTP method is unsupported.\n"
            "TypeError: Failed to construct 'Request': 'connect' HTTP method is unsupported.\n"
            "TypeError: Failed to construct 'Request': 'GE T' is not a valid HTTP method.\n"
            "sent ");
}

TEST(Fetch, AbortRejectsAtOnceAndTheLateAnswerIsDropped) {
  NetPage p;
  p.run("var out, c = new AbortController();"
        "fetch('/slow', {signal: c.signal}).then(() => out = 'resolved', e => out = e.name + ': ' + e.message);"
        "setTimeout(() => c.abort(), 50)");
  ASSERT_TRUE(p.until("out !== undefined"));
  EXPECT_EQ(p.eval("out"), "AbortError: The user aborted a request.");
  // The answer arrives later and its body is freed at once.
  for (int i = 0; i < 100 && p.engine->realm().pending_fetches > 0; ++i) {
    std::this_thread::sleep_for(10ms);
    p.engine->pump(false);
  }
  EXPECT_EQ(p.engine->realm().pending_fetches, 0u);
  EXPECT_EQ(p.engine->realm().bodies.size(), 0u);
  EXPECT_EQ(p.eval("out"), "AbortError: The user aborted a request.");
  p.run("var pre; fetch('/text', {signal: AbortSignal.abort('why')}).catch(e => pre = e)");
  ASSERT_TRUE(p.until("pre !== undefined"));
  EXPECT_EQ(p.eval("pre"), "why");
}

TEST(Fetch, ErrorsRejectWithTypeErrors) {
  NetPage p;
  uint16_t closed = nettest::free_port();
  p.run("var out = [];"
        "fetch('http://127.0.0.1:" + std::to_string(closed) + "/').catch(e => out.push('down ' + e.constructor.name));"
        "fetch('file:///etc/passwd').catch(e => out.push(e.message));"
        "fetch('" + p.loop.other_origin() + "/text').catch(e => out.push('cors ' + e.constructor.name));"
        "fetch('" + p.loop.other_origin() + "/open').then(r => r.text()).then(t => out.push('open ' + t));"
        "fetch('blob:nothing').catch(e => out.push(e.message));");
  ASSERT_TRUE(p.until("out.length === 5"));
  EXPECT_EQ(p.eval("out.sort().join('|')"),
            "Failed to fetch|Failed to fetch (file: URLs can only be loaded by local pages)|cors TypeError|"
            "down TypeError|open shared");
}

TEST(Fetch, ALargeBodyArrivesWhole) {
  NetPage p;
  p.run("var out; fetch('/big').then(r => r.arrayBuffer()).then(b => { const v = new Uint8Array(b);"
        "  out = v.length + ' ' + String.fromCharCode(v[0], v[1], v[4096], v[v.length - 4096]) })");
  ASSERT_TRUE(p.until("out !== undefined"));
  EXPECT_EQ(p.eval("out"), "4194304 axbj");
}

TEST(Fetch, ALargeBodyReadsAsBufferAndAsStream) {
  NetPage p;
  // Bytes i * 7 mod 251, summed while checking each against its position.
  p.run("var out = [];"
        "function check(v, at) { let bad = 0; for (let i = 0; i < v.length; i += 4099) if (v[i] !== (at + i) * 7 % 251)"
        "  bad++; return bad }"
        "fetch('/big?64').then(r => r.arrayBuffer()).then(b => out.push('buffer ' + b.byteLength + ' '"
        "  + check(new Uint8Array(b), 0)));"
        "fetch('/big?64').then(async r => { const reader = r.body.getReader(); let n = 0, bad = 0;"
        "  for (;;) { const {done, value} = await reader.read(); if (done) break; bad += check(value, n);"
        "    n += value.length } out.push('stream ' + n + ' ' + bad) })");
  ASSERT_TRUE(p.until("out.length === 2")) << p.eval("out.join()");
  EXPECT_EQ(p.eval("out.sort().join('|')"), "buffer 67108864 0|stream 67108864 0");
  EXPECT_EQ(p.engine->realm().bodies.size(), 0u);
}

// ---- bodies that stream ----

// Pumps until the realm counts no fetch going; false after 5 s.
bool fetches_settle(NetPage& p) {
  for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
    p.engine->pump(false);
    if (p.engine->realm().pending_fetches == 0) return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

// A script reading r.body piece by piece into `pieces` ([length, time]),
// then `end` ('done' or the error's name).
constexpr std::string_view kReadPieces =
    "var pieces = [], end; async function readAll(r) { const reader = r.body.getReader(); const t0 = performance.now();"
    "  try { for (;;) { const {done, value} = await reader.read(); if (done) break;"
    "    pieces.push([value.length, performance.now() - t0]) } end = 'done' }"
    "  catch (e) { end = e.name + (e instanceof TypeError ? ' TypeError' : '') } }";

TEST(FetchStream, TheResponseComesWithItsHeadAndTheBodyAsItArrives) {
  NetPage p;
  p.run(std::string(kReadPieces) + "; var head; fetch('/timed').then(r => { head = r.status; return readAll(r) })");
  ASSERT_TRUE(p.until("head !== undefined"));
  EXPECT_LT(p.loop.chunks_sent.load(), 2);
  EXPECT_EQ(p.engine->realm().pending_fetches, 1u);
  ASSERT_TRUE(p.until("end !== undefined"));
  EXPECT_EQ(p.eval("end"), "done");
  EXPECT_GE(std::stoi(p.eval("pieces.length")), 5) << p.eval("JSON.stringify(pieces)");
  EXPECT_EQ(p.eval("pieces.every((x, i) => i === 0 || x[1] > pieces[i - 1][1])"), "true");
  EXPECT_EQ(p.eval("pieces.reduce((n, x) => n + x[0], 0)"), "80");
  EXPECT_TRUE(fetches_settle(p));
}

// A body nobody reads stops the network reading after a bounded buffer
// (the server cannot send it all), and the fetch counts until the reader
// cancels, which closes the connection.
TEST(FetchStream, AnUnreadBodyHoldsTheServerBackUntilCancelled) {
  NetPage p;
  p.run("var r, out; fetch('/flood').then(x => r = x)");
  ASSERT_TRUE(p.until("r !== undefined"));
  for (int i = 0; i < 4; ++i) p.settle();
  EXPECT_LT(p.loop.flood_sent.load(), uint64_t{24} << 20);
  EXPECT_EQ(p.engine->realm().pending_fetches, 1u);
  p.run("r.body.cancel().then(() => out = 'cancelled')");
  ASSERT_TRUE(p.until("out !== undefined"));
  EXPECT_EQ(p.engine->realm().pending_fetches, 0u);
  for (int i = 0; i < 250 && !p.loop.flood_cut; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(p.loop.flood_cut.load());
}

// An endless body stops on the fetch's abort and on the reader's cancel;
// the fetch counts while the body flows and no longer after.
TEST(FetchStream, AbortAndCancelEndAnEndlessBody) {
  const std::pair<std::string_view, std::string_view> table[] = {
      {"c.abort()", "AbortError"}, {"reader.cancel()", "done"}};
  for (const auto& [stop, want] : table) {
    NetPage p;
    p.run("var end, seen = 0, c = new AbortController(), reader;"
          "fetch('/endless', {signal: c.signal}).then(async r => { reader = r.body.getReader();"
          "  try { for (;;) { const {done} = await reader.read(); if (done) break;"
          "    if (++seen === 3) " + std::string(stop) + " } end = 'done' } catch (e) { end = e.name } })");
    ASSERT_TRUE(p.until("seen >= 1")) << stop;
    EXPECT_EQ(p.engine->realm().pending_fetches, 1u) << stop;
    ASSERT_TRUE(p.until("end !== undefined")) << stop;
    EXPECT_EQ(p.eval("end"), want) << stop;
    EXPECT_EQ(p.engine->realm().pending_fetches, 0u) << stop;
    EXPECT_EQ(p.engine->realm().body_streams.size(), 0u) << stop;
  }
}

// A body broken on the way: the reader gets what came, then a TypeError;
// a whole-body read rejects with one.
TEST(FetchStream, ABodyBrokenMidwayRejectsWithTypeError) {
  NetPage p;
  p.run(std::string(kReadPieces) + "; var text; fetch('/broken').then(readAll);"
        "fetch('/broken').then(r => r.text()).then(t => text = 'got ' + t.length, e => text = e.constructor.name)");
  ASSERT_TRUE(p.until("end !== undefined && text !== undefined"));
  EXPECT_EQ(p.eval("end"), "TypeError TypeError");
  EXPECT_EQ(p.eval("pieces.reduce((n, x) => n + x[0], 0)"), "100");
  EXPECT_EQ(p.eval("text"), "TypeError");
  EXPECT_TRUE(fetches_settle(p));
}

// A body read as a stream is still stored in the cache once whole.
TEST(FetchStream, AStreamedBodyIsCachedOnceWhole) {
  NetPage p;
  p.run("var out = []; const read = async () => { const r = await fetch('/small-cached'); const reader ="
        "  r.body.getReader(); let t = ''; for (;;) { const {done, value} = await reader.read(); if (done) break;"
        "  t += new TextDecoder().decode(value) } return t };"
        "read().then(t => out.push(t)).then(() => fetch('/small-cached')).then(r => r.text()).then(t => out.push(t))");
  ASSERT_TRUE(p.until("out.length === 2"));
  EXPECT_EQ(p.eval("out[0] === out[1] && out[0].startsWith('first half, second half n')"), "true") << p.eval("out");
  EXPECT_EQ(p.loop.requests.load(), 1);
}

// A request to another origin of the same site: cookies go only when the
// script asks for them (credentials "include", withCredentials), the Origin
// field always; an answer to a request with cookies is read only when it
// names the page's origin and allows credentials, never through "*".
TEST(Fetch, CredentialsModesDecideCookiesAndWhatMayBeRead) {
  NetPage p;
  Loopback other;
  p.host->client.cookie_jar.set_cookie(*net::Url::parse(p.loop.origin() + "/"), "k=v; Path=/", false);
  struct Case {
    std::string call;  // a script expression of a promise of the text read
    bool to_other, read, cookie, origin;
  };
  auto fetch = [](std::string url, std::string mode) {
    return "fetch('" + url + "'" + (mode.empty() ? "" : ", {credentials: '" + mode + "'}") + ").then(r => r.text())";
  };
  auto xhr = [](std::string url, bool with, bool async) {
    return std::string("new Promise((ok, no) => { const x = new XMLHttpRequest(); x.open('GET', '") + url + "', " +
           (async ? "true" : "false") + "); x.withCredentials = " + (with ? "true" : "false") +
           "; x.onload = () => ok(x.responseText); x.onerror = () => no(new Error('refused'));"
           " try { x.send() } catch (e) { no(e) } })";
  };
  const std::string open = other.origin() + "/echo-open", asks = other.origin() + "/echo-credentialed";
  const Case table[] = {
      {fetch(open, ""), true, true, false, true},
      {fetch(open, "same-origin"), true, true, false, true},
      {fetch(open, "omit"), true, true, false, true},
      {fetch(open, "include"), true, false, true, true},
      {fetch(asks, "include"), true, true, true, true},
      {fetch(asks, ""), true, true, false, true},
      {fetch("/echo", ""), false, true, true, false},
      {fetch("/echo", "include"), false, true, true, false},
      {fetch("/echo", "omit"), false, true, false, false},
      // Beyond GET and HEAD a request tells its origin to its own origin too.
      {"fetch('/echo', {method: 'POST', body: 'x'}).then(r => r.text())", false, true, true, true},
      {"fetch('/echo', {method: 'DELETE', credentials: 'omit'}).then(r => r.text())", false, true, false, true},
      {"fetch('/echo', {method: 'HEAD'}).then(r => r.text())", false, true, true, false},
      {xhr(open, false, true), true, true, false, true},
      {xhr(open, true, true), true, false, true, true},
      {xhr(asks, true, true), true, true, true, true},
      {xhr(open, true, false), true, false, true, true},
      {xhr(asks, true, false), true, true, true, true},
      {xhr(open, false, false), true, true, false, true},
      {xhr("/echo", false, true), false, true, true, false},
      {"new Promise(ok => { const x = new XMLHttpRequest(); x.open('PUT', '/echo'); x.onload = ok; x.send('x') })",
       false, true, true, true},
  };
  for (const Case& c : table) {
    p.run("var out = undefined; " + c.call + ".then(t => out = 'read', e => out = 'refused');");
    ASSERT_TRUE(p.until("out !== undefined")) << c.call;
    EXPECT_EQ(p.eval("out"), c.read ? "read" : "refused") << c.call;
    std::string head = c.to_other ? other.head() : p.loop.head();
    EXPECT_EQ(field_of(head, "Cookie"), c.cookie ? "k=v" : "") << c.call;
    EXPECT_EQ(field_of(head, "Origin"), c.origin ? p.loop.origin() : "") << c.call;
  }
}

// A request follows another origin's redirect only when that origin shares
// the redirect with the page: its Location would reach the page as the
// answer's URL even when the redirect leads back to the page's own origin.
TEST(Fetch, AnotherOriginsRedirectIsFollowedOnlyWhenShared) {
  NetPage p;
  Loopback other;
  const std::string back = p.loop.origin() + "/open";
  const std::string hop = other.origin() + "/hop?" + back, open_hop = other.origin() + "/hop-open?" + back;
  struct Case {
    std::string call;
    std::string want;  // the answer's URL, or "refused"
  };
  const Case table[] = {
      {"fetch('" + hop + "').then(r => r.url)", "refused"},
      {"fetch('" + open_hop + "').then(r => r.url)", back},
      {"fetch('" + open_hop + "', {credentials: 'include'}).then(r => r.url)", "refused"},
      {"new Promise((ok, no) => { const x = new XMLHttpRequest(); x.open('GET', '" + hop + "', false);"
       " try { x.send(); ok(x.responseURL) } catch (e) { no(e) } })", "refused"},
      {"new Promise((ok, no) => { const x = new XMLHttpRequest(); x.open('GET', '" + open_hop + "');"
       " x.onload = () => ok(x.responseURL); x.onerror = no; x.send() })", back},
      {"fetch('/redirect').then(r => r.url)", p.loop.origin() + "/text"},
  };
  for (const Case& c : table) {
    const int before = p.loop.requests.load();
    p.run("var out = undefined; " + c.call + ".then(u => out = u, e => out = 'refused');");
    ASSERT_TRUE(p.until("out !== undefined")) << c.call;
    EXPECT_EQ(p.eval("out"), c.want) << c.call;
    // A redirect not followed never reaches the page's server.
    if (c.want == "refused") EXPECT_EQ(p.loop.requests.load(), before) << c.call;
  }
}

// A request another origin redirects on to yet another origin (the page's
// own included) no longer speaks for the page: it goes on with Origin
// "null", and its answer is read only when shared with "null" or "*".
TEST(Fetch, ARedirectOfAnotherOriginOnwardsSendsTheNullOrigin) {
  NetPage p;
  Loopback other, third;
  auto via = [&](const std::string& target) { return other.origin() + "/hop-open?" + target; };
  struct Case {
    std::string url;
    Loopback* last;  // the server the request ends at
    bool read;
    std::string origin;  // the Origin it got there
  };
  const Case table[] = {
      {via(third.origin() + "/echo-open"), &third, true, "null"},
      {via(third.origin() + "/echo-credentialed"), &third, true, "null"},
      {via(p.loop.origin() + "/open"), &p.loop, true, "null"},
      {via(p.loop.origin() + "/echo"), &p.loop, false, "null"},
      {via(other.origin() + "/echo-open"), &other, true, p.loop.origin()},
      {other.origin() + "/echo-open", &other, true, p.loop.origin()},
  };
  for (const Case& c : table) {
    p.run("var out = undefined; fetch('" + c.url + "').then(r => r.text()).then(() => out = 'read', e => out = 'refused');");
    ASSERT_TRUE(p.until("out !== undefined")) << c.url;
    EXPECT_EQ(p.eval("out"), c.read ? "read" : "refused") << c.url;
    EXPECT_EQ(field_of(c.last->head(), "Origin"), c.origin) << c.url;
  }
}

// What a test reads of an answer: type, status, status text, URL, whether
// it has a body, and its headers.
constexpr std::string_view kDescribe =
    "var describe = r => [r.type, r.status, JSON.stringify(r.statusText), JSON.stringify(r.url), r.redirected,"
    " r.body === null ? 'no body' : 'body', JSON.stringify([...r.headers])].join(' ');";

// What the promise `call` gives: a text as it is, an answer describe()d, a
// fetch failure by its error's name, any other error by name and message.
std::string settled(NetPage& p, const std::string& call) {
  p.run("var out = undefined; Promise.resolve().then(() => " + call + ").then(r => out = typeof r === 'string' ? r :"
        " describe(r), e => out = e.message.startsWith('Failed to fetch') ? e.name : e.name + ': ' + e.message);");
  return p.until("out !== undefined") ? p.eval("out") : "(unsettled)";
}

// fetch()'s mode: "same-origin" refuses another origin before anything is
// sent and at any redirect to one; "no-cors" gets another origin's answer
// as an opaque one, sent as a plain subresource request (no preflight, no
// Origin on GET and HEAD, only safelisted fields), its own origin's readable.
TEST(Fetch, ModesSameOriginAndNoCors) {
  NetPage p;
  p.run(kDescribe);
  const std::string own = p.loop.origin(), other = p.loop.other_origin();
  const std::string opaque = "opaque 0 \"\" \"\" false no body []";
  struct Case {
    std::string call;
    std::string want;         // describe() of the answer, or the error
    int requests;             // the requests the server got
    std::string sent_origin;  // the Origin of the last one, "-" for none
  };
  const Case table[] = {
      {"fetch('/text', {mode: 'same-origin'}).then(r => [r.type, r.status, r.url, r.headers.get('x-mixed-case')] + '')",
       "basic,200," + own + "/text,1", 1, "-"},
      {"fetch('" + other + "/open', {mode: 'same-origin'})", "TypeError", 0, ""},
      {"fetch('/hop?" + other + "/open', {mode: 'same-origin'})", "TypeError", 1, "-"},
      {"fetch('/hop?" + own + "/open', {mode: 'same-origin'}).then(r => r.url)", own + "/open", 2, "-"},
      {"fetch('" + other + "/echo', {mode: 'no-cors', headers: {'x-a': '1', accept: 'text/x', range: 'bytes=0-1',"
       " 'content-type': 'text/plain'}})", opaque, 1, "-"},
      {"fetch('" + other + "/echo', {mode: 'no-cors', method: 'HEAD'})", opaque, 1, "-"},
      {"fetch('" + other + "/echo', {mode: 'no-cors', method: 'POST', body: 'hi', headers: {'x-a': '1'}})", opaque, 1,
       own},
      {"fetch('/hop?" + other + "/echo', {mode: 'no-cors'})", opaque, 2, "-"},
      // Sent on to another origin, a no-cors request no longer speaks for
      // the page; a CORS one still does.
      {"fetch('/hop307?" + other + "/echo', {mode: 'no-cors', method: 'POST', body: 'x'})", opaque, 2, "null"},
      {"fetch('/hop307?" + own + "/echo', {mode: 'no-cors', method: 'POST', body: 'x'}).then(r => r.type)", "basic", 2,
       own},
      {"fetch('/hop307?" + other + "/echo-open', {method: 'POST', body: 'x'}).then(r => r.type)", "cors", 2, own},
      {"fetch('" + other + "/open', {mode: 'no-cors'}).then(r => describe(r.clone()))", opaque, 1, "-"},
      {"fetch('" + other + "/open', {mode: 'no-cors'}).then(r => r.text()).then(t => '[' + t + ']')", "[]", 1, "-"},
      {"fetch('/text', {mode: 'no-cors'}).then(r => r.type + ' ' + r.status + ' ' + r.headers.get('x-mixed-case'))",
       "basic 200 1", 1, "-"},
      {"fetch('" + other + "/echo', {mode: 'no-cors', redirect: 'manual'})", "TypeError", 0, ""},
      {"fetch('" + other + "/echo', {mode: 'no-cors', method: 'PUT'})",
       "TypeError: Failed to execute 'fetch' on 'Window': 'PUT' is unsupported in no-cors mode.", 0, ""},
  };
  for (const Case& c : table) {
    const int before = p.loop.requests.load();
    EXPECT_EQ(settled(p, c.call), c.want) << c.call;
    EXPECT_EQ(p.loop.requests.load() - before, c.requests) << c.call;
    if (c.requests == 0) continue;
    const std::string head = p.loop.head();
    EXPECT_EQ(head.find("\r\nOrigin: ") == std::string::npos ? "-" : field_of(head, "Origin"), c.sent_origin) << c.call;
    EXPECT_EQ(head.find("OPTIONS "), std::string::npos) << c.call;
    if (c.call.find("no-cors") == std::string::npos) continue;
    EXPECT_EQ(field_of(head, "Sec-Fetch-Mode"), "no-cors") << c.call;
    // Only the safelisted fields of a no-cors request went.
    EXPECT_EQ(head.find("x-a:"), std::string::npos) << head;
    EXPECT_EQ(head.find("range:"), std::string::npos) << head;
    if (c.call.find("text/x") != std::string::npos) {
      EXPECT_EQ(field_of(head, "accept"), "text/x");
      EXPECT_EQ(field_of(head, "content-type"), "text/plain");
    }
  }
  // A no-cors Request keeps only such fields, also those added later.
  EXPECT_EQ(p.eval("var q = new Request('" + other + "/x', {mode: 'no-cors', headers: {'x-a': '1', accept: 'a',"
                   " range: 'bytes=0-1', 'content-type': 'application/json'}});"
                   "q.headers.append('x-b', '2'); q.headers.set('content-language', 'de');"
                   "JSON.stringify([...q.headers, ...q.clone().headers])"),
            "[[\"accept\",\"a\"],[\"content-language\",\"de\"],[\"accept\",\"a\"],[\"content-language\",\"de\"]]");
  EXPECT_EQ(p.eval("try { new Request('/x', {mode: 'no-cors', method: 'delete'}) } catch (e) { e.message }"),
            "Failed to construct 'Request': 'DELETE' is unsupported in no-cors mode.");
}

// redirect: "error" fails at a redirect; "manual" answers with an opaque
// redirect (status 0, no headers or body, the URL asked for) without
// following it, and a CORS request's redirect from another origin must
// still be shared with the page.
TEST(Fetch, RedirectModesErrorAndManual) {
  NetPage p;
  p.run(kDescribe);
  const std::string own = p.loop.origin(), other = p.loop.other_origin();
  struct Case {
    std::string call;
    std::string want;
    int requests;
  };
  const Case table[] = {
      {"fetch('/redirect', {redirect: 'error'})", "TypeError", 1},
      {"fetch('/open', {redirect: 'error'}).then(r => r.status + ' ' + r.type)", "200 basic", 1},
      {"fetch('/redirect', {redirect: 'manual'})",
       "opaqueredirect 0 \"\" \"" + own + "/redirect\" false no body []", 1},
      {"fetch('/redirect', {redirect: 'manual'}).then(r => r.text()).then(t => '[' + t + ']')", "[]", 1},
      {"fetch('/open', {redirect: 'manual'}).then(r => r.status + ' ' + r.type)", "200 basic", 1},
      {"fetch('" + other + "/hop?/open', {redirect: 'manual'})", "TypeError", 1},
      {"fetch('" + other + "/hop-open?/open', {redirect: 'manual'}).then(r => r.type + ' ' + r.url)",
       "opaqueredirect " + other + "/hop-open?/open", 1},
      {"fetch('/redirect', {redirect: 'bogus'})",
       "TypeError: Failed to execute 'fetch' on 'Window': Failed to read the 'redirect' property from 'RequestInit': "
       "The provided value 'bogus' is not a valid enum value of type RequestRedirect.", 0},
      {"fetch('/redirect', {mode: 'bogus'})",
       "TypeError: Failed to execute 'fetch' on 'Window': Failed to read the 'mode' property from 'RequestInit': "
       "The provided value 'bogus' is not a valid enum value of type RequestMode.", 0},
      {"fetch('/redirect', {mode: 'navigate'})",
       "TypeError: Failed to execute 'fetch' on 'Window': Cannot construct a Request with a RequestInit whose mode "
       "member is set as 'navigate'.", 0},
      {"fetch('/echo', {headers: {a: 'b\\nc'}})", "TypeError: Failed to execute 'fetch' on 'Window': Invalid value", 0},
  };
  for (const Case& c : table) {
    const int before = p.loop.requests.load();
    EXPECT_EQ(settled(p, c.call), c.want) << c.call;
    EXPECT_EQ(p.loop.requests.load() - before, c.requests) << c.call;
  }
}

// Header names must be tokens and values, trimmed of tabs, spaces, CRs and
// LFs, may hold no NUL, CR or LF: Headers throws TypeError, naming the call,
// and setRequestHeader SyntaxError; nothing is sent.
// A beacon posts with cookies: a body a form could send (text, URL
// parameters, a form, bytes, a Blob of such a type) goes as a no-cors
// request whatever its server allows, any other Blob type as a CORS request
// after a preflight; beacons in flight carry at most 64 KiB together, and a
// redirect to another origin sends the no-cors rest with Origin "null".
TEST(Beacons, TheBodysTypeDecidesTheModeAndInFlightBytesAreBounded) {
  NetPage p;
  Loopback other;
  p.host->client.cookie_jar.set_cookie(*net::Url::parse(other.origin() + "/"), "o=1; Path=/", false);
  struct Case {
    std::string call;  // sendBeacon's arguments
    std::string sent;  // its answer
    std::vector<std::string> heads;  // the request lines the server got
    std::string type;  // the Content-Type that went ("-" for none)
    std::string mode;  // Sec-Fetch-Mode
    std::string length;
  };
  const std::string echo = other.origin() + "/echo", json = "new Blob(['{}'], {type: 'application/json'})";
  const Case table[] = {
      {"'" + echo + "', 'hi'", "true", {"POST /echo"}, "text/plain;charset=UTF-8", "no-cors", "2"},
      {"'" + echo + "', new URLSearchParams('a=1&b=2')", "true", {"POST /echo"},
       "application/x-www-form-urlencoded;charset=UTF-8", "no-cors", "7"},
      {"'" + echo + "', (() => { const f = new FormData(); f.append('a', '1'); return f })()", "true", {"POST /echo"},
       "multipart/form-data; boundary=", "no-cors", ""},
      {"'" + echo + "', new Blob(['x'], {type: 'text/plain'})", "true", {"POST /echo"}, "text/plain", "no-cors", "1"},
      {"'" + echo + "', new Blob(['xy'])", "true", {"POST /echo"}, "-", "no-cors", "2"},
      {"'" + echo + "', new Uint8Array([1, 2, 3]).buffer", "true", {"POST /echo"}, "-", "no-cors", "3"},
      {"'" + echo + "'", "true", {"POST /echo"}, "-", "no-cors", "0"},
      {"'" + echo + "', " + json, "true", {"OPTIONS /echo"}, "-", "cors", ""},
      {"'" + other.origin() + "/allow-json-credentialed', " + json, "true",
       {"OPTIONS /allow-json-credentialed", "POST /allow-json-credentialed"}, "application/json", "cors", "2"},
      {"'" + echo + "', 'x'.repeat(65537)", "false", {}, "", "", ""},
      {"'" + p.loop.origin() + "/hop307?" + echo + "', 'hi'", "true", {"POST /echo"}, "text/plain;charset=UTF-8",
       "no-cors", "2"},
  };
  int seen = 0;
  for (const Case& c : table) {
    EXPECT_EQ(p.eval("navigator.sendBeacon(" + c.call + ")"), c.sent) << c.call;
    const int want = seen + static_cast<int>(c.heads.size());
    for (int i = 0; i < 500 && other.requests.load() < want; ++i) std::this_thread::sleep_for(5ms);
    p.settle();
    ASSERT_EQ(other.requests.load(), want) << c.call;
    seen = want;
    if (c.heads.empty()) continue;
    const std::string head = other.head();
    EXPECT_TRUE(head.starts_with(c.heads.back() + " ")) << c.call << "\n" << head;
    EXPECT_EQ(field_of(head, "Sec-Fetch-Mode"), c.mode) << c.call;
    const bool redirected = c.call.find("/hop307?") != std::string::npos;
    EXPECT_EQ(field_of(head, "Origin"), redirected ? "null" : p.loop.origin()) << c.call;
    if (head.starts_with("OPTIONS")) {
      EXPECT_EQ(field_of(head, "Access-Control-Request-Headers"), "content-type") << c.call;
      EXPECT_EQ(field_of(head, "Cookie"), "") << c.call;
      continue;
    }
    EXPECT_EQ(field_of(head, "Cookie"), "o=1") << c.call;
    const std::string type = field_of(head, "content-type");
    EXPECT_TRUE(type.empty() ? c.type == "-" : type.starts_with(c.type)) << c.call << "\n" << head;
    if (!c.length.empty()) EXPECT_EQ(field_of(head, "Content-Length"), c.length) << c.call;
  }
  // The bytes of beacons in flight count against the bound until they end.
  EXPECT_EQ(p.eval("[navigator.sendBeacon('" + echo + "', 'y'.repeat(65536)), navigator.sendBeacon('" + echo +
                   "', 'z')].join()"),
            "true,false");
  for (int i = 0; i < 500 && other.requests.load() < seen + 1; ++i) std::this_thread::sleep_for(5ms);
  p.settle();
  EXPECT_EQ(p.eval("navigator.sendBeacon('" + echo + "', 'z')"), "true");
  for (const char* url : {"http://[", "ftp://127.0.0.1/x", "data:,x"}) {
    EXPECT_EQ(p.eval(std::string("try { navigator.sendBeacon('") + url + "', 'x') } catch (e) { e.name }"),
              "TypeError")
        << url;
  }
}

// Iterating Headers sorts the names and joins the values of one name in
// list order, in one pass over the list: no get() per name, which a page
// may replace and which made 20,000 names cost 5 s.
TEST(Fetch, HeadersIterateSortedAndJoinedInOnePass) {
  NetPage p;
  p.run("var h = new Headers([['b', '1'], ['A', '2'], ['b', '3'], ['c', '']]);"
        "var gets = 0; const get = Headers.prototype.get;"
        "Headers.prototype.get = function (n) { ++gets; return get.call(this, n); };"
        "var seen = [];"
        "h.forEach((v, n) => seen.push(n + '=' + v));"
        "var out = [JSON.stringify([...h]), [...h.keys()].join(), [...h.values()].join('|'), seen.join(';')];"
        "var many = new Headers(); for (let i = 0; i < 3000; ++i) many.append('k' + (i % 1000), String(i));"
        "var n = 0; for (const [k, v] of many) n += v.split(', ').length;");
  EXPECT_EQ(p.eval("out.join(' / ')"), "[[\"a\",\"2\"],[\"b\",\"1, 3\"],[\"c\",\"\"]] / a,b,c / 2|1, 3| / a=2;b=1, 3;c=");
  EXPECT_EQ(p.eval("n + ' ' + gets"), "3000 0");
}

TEST(Fetch, MalformedHeaderNamesAndValuesThrow) {
  NetPage p;
  struct Case {
    std::string call;
    std::string want;
  };
  const Case table[] = {
      {"new Headers({'x a': 1})", "TypeError: Failed to construct 'Headers': Invalid name"},
      {"new Headers({'': 1})", "TypeError: Failed to construct 'Headers': Invalid name"},
      {"new Headers([['a:b', 1]])", "TypeError: Failed to construct 'Headers': Invalid name"},
      {"new Headers({a: 'x\\ry'})", "TypeError: Failed to construct 'Headers': Invalid value"},
      {"new Headers({a: 'x\\ny'})", "TypeError: Failed to construct 'Headers': Invalid value"},
      {"new Headers({a: 'x\\0y'})", "TypeError: Failed to construct 'Headers': Invalid value"},
      {"new Headers({a: 'x\\u0100'})", "TypeError: Failed to construct 'Headers': String contains non ISO-8859-1 code point."},
      {"JSON.stringify([...new Headers({A: '\\t x\\r\\n ', b: '\\u00a0'})])", "[[\"a\",\"x\"],[\"b\",\"\u00a0\"]]"},
      {"new Headers().append('x a', 1)", "TypeError: Failed to execute 'append' on 'Headers': Invalid name"},
      {"new Headers().set('a', 'x\\ny')", "TypeError: Failed to execute 'set' on 'Headers': Invalid value"},
      {"new Headers().get('x a')", "TypeError: Failed to execute 'get' on 'Headers': Invalid name"},
      {"new Headers().has('(a)')", "TypeError: Failed to execute 'has' on 'Headers': Invalid name"},
      {"new Headers().delete('a b')", "TypeError: Failed to execute 'delete' on 'Headers': Invalid name"},
      {"new Request('/x', {headers: {'x a': 1}})", "TypeError: Failed to construct 'Request': Invalid name"},
      // A request's headers hold no field only the browser sets, whether
      // given at construction or added later; a plain Headers keeps them.
      {"[...new Request('/x', {headers: {Host: 'h', Cookie: 'c', 'Sec-X': 1, 'Proxy-Y': 1, 'X-HTTP-Method': 'trace',"
       " 'X-HTTP-Method-Override': 'put', DNT: 1, 'X-A': 1}}).headers].join('|')",
       "x-a,1|x-http-method-override,put"},
      {"(r => (r.headers.append('Origin', 'o'), r.headers.set('Keep-Alive', 'k'), r.headers.append('x-b', '2'),"
       " [...new Request(r).headers].join('|')))(new Request('/x'))",
       "x-b,2"},
      {"[...new Headers({Host: 'h', 'Sec-X': 1})].join('|')", "host,h|sec-x,1"},
      {"(x => (x.open('GET', '/echo'), x.setRequestHeader('x a', '1')))(new XMLHttpRequest())",
       "SyntaxError: Failed to execute 'setRequestHeader' on 'XMLHttpRequest': 'x a' is not a valid HTTP header "
       "field name."},
      {"(x => (x.open('GET', '/echo'), x.setRequestHeader('a', ' x\\ny ')))(new XMLHttpRequest())",
       "SyntaxError: Failed to execute 'setRequestHeader' on 'XMLHttpRequest': 'x\ny' is not a valid HTTP header "
       "field value."},
  };
  for (const Case& c : table) {
    p.run("var out; try { const v = " + c.call + "; out = typeof v === 'string' ? v : 'no error' }"
          " catch (e) { out = e.name + ': ' + e.message }");
    EXPECT_EQ(p.eval("out"), c.want) << c.call;
  }
  p.settle();
  EXPECT_EQ(p.loop.requests.load(), 0);
}

// A script's request to another origin with fields beyond the safelisted
// ones asks first (OPTIONS) and goes only when the answer allows them; one
// without such fields, or to the page's own origin, goes at once.
TEST(Fetch, UnsafeFieldsToAnotherOriginGoOnlyAfterAnAllowingPreflight) {
  NetPage p;
  Loopback other;
  struct Case {
    std::string call;  // a script expression of a promise
    bool to_other, read;
    std::vector<std::string> heads;  // the request lines the server got
  };
  const std::string open = other.origin() + "/echo-open", allows = other.origin() + "/allow-x-a";
  auto xhr_upload = [](std::string method, std::string url, std::string send) {
    return "new Promise((ok, no) => { const x = new XMLHttpRequest(); x.open('" + method + "', '" + url + "');"
           " x.onload = () => ok(); x.onerror = () => no(new Error('refused')); " + send + " })";
  };
  auto xhr_json = [](std::string url) {
    return "new Promise((ok, no) => { const x = new XMLHttpRequest(); x.open('POST', '" + url + "', false);"
           " x.setRequestHeader('Content-Type', 'application/json'); try { x.send('{}'); ok() } catch (e) { no(e) } })";
  };
  const Case table[] = {
      {"fetch('" + open + "', {headers: {'X-A': '1'}})", true, false, {"OPTIONS /echo-open"}},
      {"fetch('" + allows + "', {headers: {'X-A': '1'}})", true, true, {"OPTIONS /allow-x-a", "GET /allow-x-a"}},
      {"fetch('" + allows + "', {headers: {'X-A': '1', 'X-B': '2'}})", true, false, {"OPTIONS /allow-x-a"}},
      {"fetch('" + open + "', {method: 'POST', body: 'x'})", true, true, {"POST /echo-open"}},
      {"fetch('" + open + "', {headers: {'Accept-Language': 'de'}})", true, true, {"GET /echo-open"}},
      {"fetch('" + open + "', {method: 'POST', body: '{}', headers: {'Content-Type': 'application/json'}})", true,
       false, {"OPTIONS /echo-open"}},
      {xhr_json(open), true, false, {"OPTIONS /echo-open"}},
      {"fetch('/echo', {headers: {'X-A': '1'}})", false, true, {"GET /echo"}},
      // Listeners on an XMLHttpRequest's upload, added before a body is
      // sent, call for a preflight even for a plain POST.
      {xhr_upload("POST", open, "x.upload.onprogress = () => {}; x.send('hi')"), true, true,
       {"OPTIONS /echo-open", "POST /echo-open"}},
      {xhr_upload("POST", open, "x.upload.addEventListener('load', () => {}); x.send('hi')"), true, true,
       {"OPTIONS /echo-open", "POST /echo-open"}},
      {xhr_upload("POST", open, "x.send('hi'); x.upload.onprogress = () => {}"), true, true, {"POST /echo-open"}},
      {xhr_upload("GET", open, "x.upload.onprogress = () => {}; x.send()"), true, true, {"GET /echo-open"}},
      {xhr_upload("POST", open, "const f = () => {}; x.upload.addEventListener('load', f);"
                                " x.upload.removeEventListener('load', f); x.send('hi')"), true, true,
       {"POST /echo-open"}},
  };
  int seen = 0;
  for (const Case& c : table) {
    p.run("var out = undefined; " + c.call + ".then(() => out = 'read', e => out = 'refused');");
    ASSERT_TRUE(p.until("out !== undefined")) << c.call;
    EXPECT_EQ(p.eval("out"), c.read ? "read" : "refused") << c.call;
    if (!c.to_other) continue;
    ASSERT_EQ(other.requests.load(), seen + static_cast<int>(c.heads.size())) << c.call;
    seen = other.requests.load();
    std::string head = other.head();
    EXPECT_TRUE(head.starts_with(c.heads.back() + " ")) << c.call << "\n" << head;
    if (c.heads.size() == 1 && c.heads[0].starts_with("OPTIONS")) {
      EXPECT_EQ(field_of(head, "Origin"), p.loop.origin());
      EXPECT_EQ(field_of(head, "Cookie"), "");
      EXPECT_NE(field_of(head, "Access-Control-Request-Method"), "") << head;
    }
  }
}

// Of another origin's answer a page reads the safelisted header fields and
// those the server exposes ("*" exposing all, but not to a request that
// carried cookies), and the answer's type says "cors"; its own origin's
// answers keep every field and are "basic". An answer a redirect led
// through another origin counts as another origin's, even back home.
TEST(Fetch, AnotherOriginsAnswerShowsOnlySafelistedAndExposedHeaders) {
  NetPage p;
  Loopback other;
  const std::string shown = "content-length:1|content-language:de|pragma:p|x-shown:2";
  struct Case {
    std::string call, type, want;
  };
  const Case table[] = {
      {"fetch('" + other.origin() + "/exposed')", "cors", shown},
      {"fetch('" + other.origin() + "/exposed-all')", "cors",
       "content-length:1|connection:close|access-control-allow-origin:*|x-secret:1|access-control-expose-headers:*"},
      {"fetch('/exposed')", "basic",
       "content-length:1|connection:close|access-control-allow-origin:*|x-secret:1|x-shown:2|content-language:de|"
       "pragma:p|access-control-expose-headers:x-other, X-SHOWN"},
      {"fetch('/hop?" + other.origin() + "/exposed')", "cors", shown},
      {"fetch('" + other.origin() + "/hop-open?" + p.loop.origin() + "/exposed')", "cors", shown},
      {"fetch('/exposed').then(r => r.clone())", "basic",
       "content-length:1|connection:close|access-control-allow-origin:*|x-secret:1|x-shown:2|content-language:de|"
       "pragma:p|access-control-expose-headers:x-other, X-SHOWN"},
      {"fetch('" + other.origin() + "/exposed').then(r => r.clone())", "cors", shown},
  };
  for (const auto& [call, type, want] : table) {
    p.run("var out = undefined; " + call + ".then(r => out = r.type + ' ' + [...r.headers].map(h => h.join(':')).join('|'),"
          " e => out = e.name);");
    ASSERT_TRUE(p.until("out !== undefined")) << call;
    // The Headers iterate sorted by name; the want lists are in arrival order.
    std::vector<std::string> fields;
    for (size_t at = 0; at <= want.size();) {
      size_t bar = std::min(want.find('|', at), want.size());
      fields.push_back(want.substr(at, bar - at));
      at = bar + 1;
    }
    std::ranges::sort(fields);
    std::string sorted;
    for (const auto& f : fields) sorted += (sorted.empty() ? "" : "|") + f;
    EXPECT_EQ(p.eval("out"), type + " " + sorted) << call;
  }
  p.run("var xhr = new XMLHttpRequest(); xhr.open('GET', '" + other.origin() + "/exposed', false); xhr.send();");
  EXPECT_EQ(p.eval("JSON.stringify(xhr.getAllResponseHeaders())"),
            "\"content-length: 1\\r\\nx-shown: 2\\r\\ncontent-language: de\\r\\npragma: p\\r\\n\"");
  EXPECT_EQ(p.eval("String(xhr.getResponseHeader('X-Secret'))"), "null");
  // With cookies sent, "*" exposes nothing more than the safelist.
  p.run("var cred; fetch('" + other.origin() + "/echo-credentialed', {credentials: 'include'})"
        ".then(r => cred = [...r.headers].map(h => h[0]).join(','));");
  ASSERT_TRUE(p.until("cred !== undefined"));
  EXPECT_EQ(p.eval("cred"), "content-length");
}

TEST(Fetch, LoneSurrogatesInRequestUrlsBecomeReplacementCharacters) {
  NetPage p;
  struct Case {
    const char* code;
    const char* request_line;
  } cases[] = {
      {"fetch('/echo?a=\\uD800b')", "GET /echo?a=%EF%BF%BDb HTTP/1.1\r\n"},
      {"fetch(new Request('/echo/\\uDC00'))", "GET /echo/%EF%BF%BD HTTP/1.1\r\n"},
      {"(() => { const x = new XMLHttpRequest(); x.open('GET', '/echo#\\uD83D'); x.send() })()",
       "GET /echo HTTP/1.1\r\n"},
      {"(() => { const x = new XMLHttpRequest(); x.open('GET', '/echo?\\uDBFF\\uDBFF', false); x.send() })()",
       "GET /echo?%EF%BF%BD%EF%BF%BD HTTP/1.1\r\n"},
      {"navigator.sendBeacon('/echo?\\uD800', 'x')", "POST /echo?%EF%BF%BD HTTP/1.1\r\n"},
  };
  for (const Case& c : cases) {
    int before = p.loop.requests;
    p.run(c.code);
    for (int i = 0; i < 500 && p.loop.requests == before; ++i) std::this_thread::sleep_for(10ms);
    p.engine->pump(false);
    std::string head = p.loop.head();
    EXPECT_EQ(head.substr(0, head.find('\n') + 1), c.request_line) << c.code;
  }
}

TEST(ScriptErrors, ScriptsOfOtherOriginsReportOnlyScriptError) {
  NetPage p;
  p.run("var seen = [];"
        "window.onerror = (m, f, l, c, e) => { seen.push([m, f, l, c, e === null ? 'null' : e.message].join(',')) };"
        "function add(src, cors) { const s = document.createElement('script'); s.src = src;"
        " if (cors) s.crossOrigin = 'anonymous'; document.body.appendChild(s) }");
  struct Case {
    std::string src;
    bool cors;  // fetched with a crossorigin attribute
    std::string seen;
  };
  // What a script the page may read reports: where each error was thrown in it.
  auto told = [](const std::string& url) {
    return "Uncaught TypeError: secret," + url + ",1,55,secret|Uncaught Error: later secret," + url + ",1,20,later secret";
  };
  const Case cases[] = {
      {p.loop.other_origin() + "/throws.js", false, "Script error.,,0,0,null|Script error.,,0,0,null"},
      {p.loop.other_origin() + "/data.txt", false, "Script error.,,0,0,null"},
      {p.loop.origin() + "/throws.js", false, told(p.loop.origin() + "/throws.js")},
      {p.loop.other_origin() + "/throws-open.js", true, told(p.loop.other_origin() + "/throws-open.js")},
      // Shared, but fetched without CORS: opaque all the same.
      {p.loop.other_origin() + "/throws-open.js", false, "Script error.,,0,0,null|Script error.,,0,0,null"},
      {"/hop?" + p.loop.other_origin() + "/throws-open.js", false, "Script error.,,0,0,null|Script error.,,0,0,null"},
  };
  for (const Case& c : cases) {
    size_t want = c.seen.find('|') == std::string::npos ? 1 : 2;
    p.run("seen = []; add('" + c.src + "', " + (c.cors ? "true" : "false") + ")");
    ASSERT_TRUE(p.until("seen.length === " + std::to_string(want))) << c.src;
    p.settle();  // nothing more arrives
    EXPECT_EQ(p.eval("seen.join('|')"), c.seen) << c.src;
  }
  // The console still tells the developer what went wrong.
  bool logged = false;
  for (const auto& line : p.engine->realm().take_log()) logged |= line.text.find("TypeError: secret") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST(Xhr, AsyncEventsResponseTypesAndHeaders) {
  NetPage p;
  p.run("var seen = [], x = new XMLHttpRequest();"
        "x.onreadystatechange = () => seen.push('rs' + x.readyState);"
        "['loadstart', 'progress', 'load', 'loadend'].forEach(t => x.addEventListener(t, () => seen.push(t)));"
        "x.open('GET', '/text'); x.send();");
  ASSERT_TRUE(p.until("x.readyState === 4"));
  EXPECT_EQ(p.eval("seen.join(' ')"), "rs1 loadstart rs2 rs3 progress rs4 load loadend");
  EXPECT_EQ(p.eval("x.getResponseHeader('X-MIXED-CASE') + '|' + x.getResponseHeader('set-cookie')"), "1|null");
  EXPECT_NE(p.eval("x.getAllResponseHeaders()").find("x-mixed-case: 1\r\ncontent-type: text/plain\r\n"),
            std::string::npos);
  p.run("var j = new XMLHttpRequest(); j.responseType = 'json'; j.open('GET', '/bad-json'); j.send();"
        "var a = new XMLHttpRequest(); a.responseType = 'arraybuffer'; a.open('GET', '/text'); a.send();");
  ASSERT_TRUE(p.until("j.readyState === 4 && a.readyState === 4"));
  EXPECT_EQ(p.eval("j.response"), "null");
  EXPECT_EQ(p.eval("try { j.responseText } catch (e) { e.name }"), "InvalidStateError");
  EXPECT_EQ(p.eval("a.response.byteLength + ' ' + (a.response === a.response)"), "6 true");
}

// A blob read from a response is typed in lower case, as every Blob.
TEST(Xhr, BlobResponsesAndBodyBlobsHaveLowerCaseTypes) {
  NetPage p;
  p.run("var x = new XMLHttpRequest(), types = []; x.responseType = 'blob'; x.open('GET', '/mixed-type');"
        "x.onload = () => types.push('xhr ' + x.response.type); x.send();"
        "fetch('/mixed-type').then(r => r.blob()).then(b => types.push('fetch ' + b.type));");
  ASSERT_TRUE(p.until("types.length === 2"));
  EXPECT_EQ(p.eval("types.sort().join('|')"), "fetch text/html; charset=utf-8|xhr text/html; charset=utf-8");
}

// responseType takes only the values of its enumeration, and none once the
// answer is loading or done nor for a synchronous request, as Chromium's.
TEST(Xhr, ResponseTypeTakesItsValuesBeforeTheAnswerOnly) {
  NetPage p;
  EXPECT_EQ(p.eval("var x = new XMLHttpRequest(), got = [];"
                   "for (const v of ['bogus', 'json', 'JSON', 'blob ', 'document', 'text']) {"
                   "  x.responseType = v; got.push(x.responseType); }"
                   "got.join('|')"),
            "|json|json|json|document|text");
  p.run("x.open('GET', '/text'); x.send();");
  ASSERT_TRUE(p.until("x.readyState === 4"));
  EXPECT_EQ(p.eval("try { x.responseType = 'blob'; 'set' } catch (e) { e.name + ' ' + x.responseText }"),
            "InvalidStateError h\xC3\xA9llo");
  EXPECT_EQ(p.eval("var s = new XMLHttpRequest(); s.open('GET', '/text', false);"
                   "try { s.responseType = 'json'; 'set' } catch (e) { e.name + ' [' + s.responseType + ']' }"),
            "InvalidAccessError []");
  EXPECT_EQ(p.eval("x.responseType = 'bogus'; s.responseType = 'bogus'; x.responseType + s.responseType"), "text");
}

TEST(Xhr, TimeoutAbortAndReopenDropLateAnswers) {
  NetPage p;
  p.run("var t = new XMLHttpRequest(), seen = []; t.timeout = 50;"
        "['timeout', 'loadend', 'load'].forEach(e => t.addEventListener(e, () => seen.push(e)));"
        "t.open('GET', '/slow'); t.send();"
        "var a = new XMLHttpRequest(), aseen = [];"
        "a.onreadystatechange = () => aseen.push('rs' + a.readyState);"
        "['abort', 'loadend', 'load'].forEach(e => a.addEventListener(e, () => aseen.push(e)));"
        "a.open('GET', '/slow'); a.send(); a.abort(); aseen.push('state' + a.readyState);"
        "var r = new XMLHttpRequest(); r.open('GET', '/slow'); r.send(); r.open('GET', '/text'); r.send();");
  ASSERT_TRUE(p.until("seen.length >= 2 && r.readyState === 4"));
  EXPECT_EQ(p.eval("seen.join(' ') + ' ' + t.status"), "timeout loadend 0");
  EXPECT_EQ(p.eval("aseen.join(' ')"), "rs1 rs4 abort loadend state0");
  EXPECT_EQ(p.eval("r.responseText"), "h\xC3\xA9llo");
  for (int i = 0; i < 200 && p.engine->realm().pending_fetches > 0; ++i) {
    std::this_thread::sleep_for(10ms);
    p.engine->pump(false);
  }
  EXPECT_EQ(p.eval("seen.join(' ') + ' ' + aseen.length + ' ' + r.responseText.length"), "timeout loadend 5 5");
  // No body is left in the store: the completed request holds its own bytes.
  EXPECT_EQ(p.engine->realm().bodies.size(), 0u);
}

// A finished request keeps its body outside the page's store of unread
// bodies, so a page that polls never fills the store, and every getter still
// reads the whole body.
TEST(Xhr, FinishedRequestsLeaveNoBodyInTheStore) {
  NetPage p;
  p.run("var done = 0, texts = [];"
        "for (const type of ['', 'text', 'json', 'arraybuffer', 'blob', 'document']) {"
        "  const x = new XMLHttpRequest(); x.responseType = type; x.open('GET', type === 'json' ? '/json' : '/text');"
        "  x.onload = () => { done++; texts.push(type + ':' + (type === 'json' ? x.response.a[1]"
        "    : type === 'arraybuffer' ? x.response.byteLength : type === 'blob' ? x.response.size"
        "    : type === 'document' ? String(x.response) : x.responseText + (x.response === x.responseText))) };"
        "  x.send();"
        "}"
        "var s = new XMLHttpRequest(); s.open('GET', '/text', false); s.send();");
  ASSERT_TRUE(p.until("done === 6"));
  EXPECT_EQ(p.eval("texts.sort().join(' ')"),
            ":h\xC3\xA9llotrue arraybuffer:6 blob:6 document:null json:2 text:h\xC3\xA9llotrue");
  EXPECT_EQ(p.eval("s.responseText + s.responseText.length"), "h\xC3\xA9llo5");
  EXPECT_EQ(p.engine->realm().bodies.size(), 0u);
}

TEST(Xhr, SendChecksStateAndAddsTheContentTypeOnce) {
  NetPage p;
  EXPECT_EQ(p.eval("try { new XMLHttpRequest().setRequestHeader('a', 'b') } catch (e) { e.name }"),
            "InvalidStateError");
  p.run("var x = new XMLHttpRequest(); x.open('POST', '/echo', false); x.setRequestHeader('X-Test', ' v ');"
        "x.setRequestHeader('Content-TYPE', 'text/x'); x.send('body');");
  std::string head = p.loop.head();
  // The value goes without its leading and trailing white space.
  EXPECT_NE(head.find("\r\nX-Test: v\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nContent-TYPE: text/x\r\n"), std::string::npos) << head;
  EXPECT_EQ(head.find("charset=UTF-8"), std::string::npos) << head;
  EXPECT_EQ(p.eval("try { x.send() } catch (e) { e.name }"), "InvalidStateError");
}

// open() takes a method only when it is a token, and never CONNECT, TRACE or
// TRACK in any case; the method's check comes before the URL's.
TEST(Xhr, OpenRefusesMalformedAndForbiddenMethods) {
  NetPage p;
  const std::pair<std::string, std::string> table[] = {
      {"get", "1 ok"},          {"pOsT", "1 ok"},           {"X-Custom~1", "1 ok"},
      {"G T", "SyntaxError"},   {"", "SyntaxError"},        {"GET\\n", "SyntaxError"},
      {"(GET)", "SyntaxError"}, {"CONNECT", "SecurityError"}, {"trace", "SecurityError"},
      {"TrAcK", "SecurityError"}, {"TRACES", "1 ok"},
  };
  for (const auto& [method, want] : table) {
    EXPECT_EQ(p.eval("var x = new XMLHttpRequest(); try { x.open('" + method + "', '/echo'); x.readyState + ' ' + "
                     "'ok' } catch (e) { e.name }"),
              want)
        << method;
  }
  EXPECT_EQ(p.eval("try { new XMLHttpRequest().open('G T', 'http://[bad') } catch (e) { e.name + ' ' + e.message }"),
            "SyntaxError Failed to execute 'open' on 'XMLHttpRequest': 'G T' is not a valid HTTP method.");
  EXPECT_EQ(p.eval("try { new XMLHttpRequest().open('TRACE', 'http://[bad') } catch (e) { e.name }"), "SecurityError");
}

// A blob: URL answers from the page's blob store, without the network: a GET
// of a registered URL (its fragment left out) gives the blob, anything else
// fails as a network error would, through fetch and XHR alike.
TEST(BlobUrls, FetchAndXhrReadTheBlobStore) {
  NetPage p;
  p.run("var u = URL.createObjectURL(new Blob(['abc'], {type: 'text/x'})); var out = {};"
        "function viaFetch(key, url, method) {"
        "  fetch(url, {method}).then(r => r.text().then(t => out[key] = r.status + ' ' + t),"
        "                            e => out[key] = e.name); }"
        "function viaXhr(key, url, method) {"
        "  var x = new XMLHttpRequest(); x.open(method, url);"
        "  x.onload = () => out[key] = x.status + ' ' + x.statusText + ' ' + x.getResponseHeader('content-type') + ' '"
        "                             + x.responseText;"
        "  x.onerror = () => out[key] = 'error ' + x.status; x.send(); }");
  struct Case {
    const char* key;
    const char* call;
    const char* want;
  } cases[] = {
      {"f", "viaFetch('f', u, 'GET')", "200 abc"},
      {"ff", "viaFetch('ff', u + '#part', 'GET')", "200 abc"},
      {"fp", "viaFetch('fp', u, 'POST')", "TypeError"},
      {"fq", "viaFetch('fq', u + '?q', 'GET')", "TypeError"},
      {"x", "viaXhr('x', u, 'GET')", "200 OK text/x abc"},
      {"xf", "viaXhr('xf', u + '#part', 'GET')", "200 OK text/x abc"},
      {"xp", "viaXhr('xp', u, 'PUT')", "error 0"},
      {"xr", "viaXhr('xr', u.slice(0, -1) + 'z', 'GET')", "error 0"},
  };
  for (const Case& c : cases) p.run(c.call);
  ASSERT_TRUE(p.until("Object.keys(out).length === 8")) << p.eval("JSON.stringify(out)");
  for (const Case& c : cases) EXPECT_EQ(p.eval(std::string("out.") + c.key), c.want) << c.call;
  // A synchronous request answers at once, and a missing blob throws.
  EXPECT_EQ(p.eval("var s = new XMLHttpRequest(); s.open('GET', u, false); s.send(); s.status + ' ' + s.responseText"),
            "200 abc");
  EXPECT_EQ(p.eval("var t = new XMLHttpRequest(); t.open('GET', u + 'x', false);"
                   "try { t.send(); 'sent' } catch (e) { e.name + ' ' + t.readyState }"),
            "NetworkError 4");
}

// A compressed body streams decoded: the reader gets the pieces as they
// arrive, not the whole body at its end.
TEST(FetchStream, CompressedBodiesAreDecodedAsTheyArrive) {
  for (const char* path : {"/gzip-timed", "/deflate-timed", "/br-timed"}) {
    NetPage p;
    p.run(std::string(kReadPieces) + "; var head; fetch('" + path + "').then(r => { head = r.headers.get("
          "'content-encoding'); return readAll(r) })");
    ASSERT_TRUE(p.until("end !== undefined")) << path;
    EXPECT_EQ(p.eval("end"), "done") << path;
    EXPECT_EQ(p.eval("head"), "null") << path;
    EXPECT_GE(std::stoi(p.eval("pieces.length")), 5) << path << " " << p.eval("JSON.stringify(pieces)");
    EXPECT_EQ(p.eval("pieces.reduce((n, x) => n + x[0], 0)"), "80") << path;
    EXPECT_TRUE(fetches_settle(p)) << path;
  }
}

// An abort before the head rejects at once and cuts the connection: the
// server that never answers sees it close.
TEST(FetchStream, AnAbortBeforeTheHeadClosesTheConnection) {
  NetPage p;
  p.run("var end, c = new AbortController();"
        "fetch('/silent', {signal: c.signal}).then(() => end = 'answered', e => end = e.name)");
  for (int i = 0; i < 500 && p.loop.requests == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(p.loop.requests.load(), 1);
  const auto aborted = std::chrono::steady_clock::now();
  p.run("c.abort()");
  ASSERT_TRUE(p.until("end !== undefined"));
  EXPECT_EQ(p.eval("end"), "AbortError");
  for (int i = 0; i < 100 && !p.loop.silent_closed; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(p.loop.silent_closed.load());
  const auto closed = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(p.loop.silent_closed_at));
  EXPECT_LT(closed - aborted, 1s);
  EXPECT_TRUE(fetches_settle(p));
  EXPECT_TRUE(p.engine->realm().fetch_aborts.empty());
}

// A dedicated worker's fetch streams as the page's does.
// A worker's requests name its URL as their referrer under the policy its
// script's answer named (strict-origin-when-cross-origin without one); a
// fetch's own policy or referrer still wins. The script itself is asked
// for by its creator, never in the worker's own name.
TEST(Workers, RequestsFollowTheReferrerPolicyOfTheWorkersScript) {
  NetPage p;
  const std::string origin = p.loop.origin() + "/";
  struct Case {
    std::string policy;
    std::string want;  // the Referer of fetch(), with unsafe-url, with no referrer, and of an XMLHttpRequest
  };
  auto url = [&](const std::string& policy) { return p.loop.origin() + "/worker.js?" + policy; };
  const Case table[] = {
      {"", url("") + " " + url("") + " - " + url("")},
      {"no-referrer", "- " + url("no-referrer") + " - -"},
      {"origin", origin + " " + url("origin") + " - " + origin},
      {"bogus,same-origin", url("bogus,same-origin") + " " + url("bogus,same-origin") + " - " + url("bogus,same-origin")},
  };
  for (const Case& c : table) {
    p.run("var got = undefined; new Worker('" + url(c.policy) + "').onmessage = e => got = e.data;");
    ASSERT_TRUE(p.until("got !== undefined")) << c.policy;
    EXPECT_EQ(p.eval("got"), c.want) << c.policy;
    std::lock_guard lock(p.loop.mutex);
    EXPECT_EQ(field_of(p.loop.worker_head, "Referer"), "") << p.loop.worker_head;
  }
}

TEST(FetchStream, AWorkersBodyStreamsToo) {
  NetPage p;
  p.run("var times; const code = 'fetch(\"" + p.loop.origin() + "/timed\").then(async r => {"
        "  const reader = r.body.getReader(), t0 = performance.now(), got = [];"
        "  for (;;) { const {done, value} = await reader.read(); if (done) break; got.push(performance.now() - t0) }"
        "  postMessage(got) })';"
        "const w = new Worker(URL.createObjectURL(new Blob([code]))); w.onmessage = e => times = e.data");
  ASSERT_TRUE(p.until("times !== undefined"));
  EXPECT_GE(std::stoi(p.eval("times.length")), 5) << p.eval("JSON.stringify(times)");
}

}  // namespace
