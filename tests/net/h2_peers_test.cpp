// The HTTP/2 client against real servers on 127.0.0.1: nghttpd, nginx with
// http2 and h2o, all with the test CA's certificate. Connections and streams
// are counted on the server's side.
#include <chrono>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "net/client.h"
#include "net/stats.h"
#include "support/servers.h"

namespace {

namespace fs = std::filesystem;

// A peer program missing is a failure under CI and a skip elsewhere.
#define REQUIRE_PROGRAM(name)                                             \
  if (!nettest::have_program(name) || !nettest::have_program("certtool")) { \
    if (std::getenv("CI")) FAIL() << name << " or certtool missing";      \
    GTEST_SKIP() << name << " or certtool missing";                       \
  }

// The URL must parse, since the result is dereferenced without a check. All other fields keep the
// defaults of net::Request, so a test that needs another method or a body sets it on the returned
// request.
net::Request get(const std::string& url) {
  net::Request request;
  request.url = *net::Url::parse(url);
  return request;
}

// The bytes depend only on `size` and `seed`, so a run can be repeated exactly. Each byte is the
// low eight bits of one generator value, so NULs and line breaks occur; compare such bodies as
// whole strings with their length, not as C strings.
std::string random_bytes(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(rng());
  return out;
}

std::string text_of(const net::Response& r) { return std::string(r.body->begin(), r.body->end()); }

// Fetches every URL from `threads` threads at once; the bodies by URL order.
std::vector<std::string> fetch_all(net::NetClient& client, const std::vector<std::string>& urls, int threads) {
  // One slot per URL is made up front. Each worker writes only the slot whose index it drew, so
  // the vector needs no lock as long as it is never resized while they run.
  std::vector<std::string> bodies(urls.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      // The atomic increment hands each index to exactly one worker. At most `threads` requests
      // are in flight at a time, and a worker ends when it draws an index past the last URL.
      for (size_t i; (i = next++) < urls.size();) {
        auto r = net::fetch(client, get(urls[i]));
        // A failed fetch leaves its error text in the body's place, so the caller's comparison
        // fails and can show the reason.
        bodies[i] = r ? text_of(*r) : "error: " + r.error();
      }
    });
  }
  // The workers hold references to this function's locals and arguments, so all must be joined
  // before it returns.
  for (auto& w : workers) w.join();
  return bodies;
}

// nghttpd serving `root` with frame logging.
class Nghttpd {
 public:
  // Without a certificate the constructor returns early with `ok` false and `port` 0. Tests must
  // assert `ok` before they use url().
  explicit Nghttpd(const fs::path& root, std::vector<std::string> options = {}) {
    const nettest::TestCa& ca = nettest::test_ca();
    if (ca.localhost.empty()) return;
    port = nettest::free_port();
    std::vector<std::string> argv = {"nghttpd", "-v", "-a", "127.0.0.1", "-d", root.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    // The port, key and certificate are positional arguments in this order, and they come after
    // the extra options.
    argv.insert(argv.end(), {std::to_string(port), ca.key.string(), ca.localhost.string()});
    process_ = std::make_unique<nettest::Process>(argv, dir_ / "log");
    ok = nettest::wait_for_port(port);
  }
  std::string log() const { return nettest::read_text(dir_ / "log"); }
  // Sessions that carried requests (the port probe made one more) and request
  // HEADERS frames, as the server logged them.
  size_t sessions() const { return count(R"(\[id=(\d+)\] \[[^\]]*\] recv HEADERS frame)", true); }
  size_t requests() const { return count(R"(recv HEADERS frame)", false); }
  std::string url(const std::string& path) const { return "https://localhost:" + std::to_string(port) + path; }

  uint16_t port = 0;
  bool ok = false;

 private:
  // With `distinct`, counts the different values of the pattern's first group, so the pattern must
  // have one; otherwise counts all matches. Three HEADERS lines with the ids 2, 2 and 3 give 2
  // sessions and 3 requests.
  size_t count(const char* pattern, bool distinct) const {
    // The match iterators point into this string, so it has to be a named local that outlives the
    // loop.
    const std::string text = log();
    std::regex re(pattern);
    std::set<std::string> seen;
    size_t n = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
      ++n;
      seen.insert((*it)[distinct ? 1 : 0]);
    }
    return distinct ? seen.size() : n;
  }
  // Members are destroyed in reverse order, so the process goes before the directory that holds
  // its log. Keep this order.
  nettest::TempDir dir_;
  std::unique_ptr<nettest::Process> process_;
};

TEST(H2Nghttpd, ManyConcurrentRequestsShareOneConnection) {
  REQUIRE_PROGRAM("nghttpd");
  nettest::TempDir root;
  std::vector<std::string> urls, expected;
  // The server starts on an empty root because the URLs need its port. The files are all written
  // before the first fetch.
  Nghttpd server(root.path());
  ASSERT_TRUE(server.ok) << server.log();
  for (int i = 0; i < 40; ++i) {
    // Sizes run from 1000 to 2443 bytes and every file has its own seed, so a body handed to the
    // wrong stream cannot pass for the right one.
    expected.push_back(random_bytes(1000 + i * 37, i));
    nettest::write_text(root / ("f" + std::to_string(i)), expected.back());
    urls.push_back(server.url("/f" + std::to_string(i)));
  }
  net::NetClient client;
  // The counters are global to the process and may already be above zero from earlier tests, so
  // only the differences are checked.
  const auto connections = net::stats::h2_connections.load();
  const auto streams = net::stats::h2_streams.load();
  const auto bodies = fetch_all(client, urls, 8);
  for (size_t i = 0; i < urls.size(); ++i) ASSERT_EQ(bodies[i], expected[i]) << urls[i];
  // The eight threads start with no connection open, so this also covers several requests racing
  // to open the first one.
  EXPECT_EQ(server.sessions(), 1u);
  EXPECT_EQ(server.requests(), 40u);
  EXPECT_EQ(net::stats::h2_connections.load() - connections, 1u);
  EXPECT_EQ(net::stats::h2_streams.load() - streams, 40u);
}

TEST(H2Nghttpd, LargeBodiesArriveExactAndUploadsEcho) {
  REQUIRE_PROGRAM("nghttpd");
  nettest::TempDir root;
  const std::string big = random_bytes(20 << 20, 7);
  nettest::write_text(root / "big.bin", big);
  Nghttpd server(root.path(), {"--echo-upload"});
  ASSERT_TRUE(server.ok) << server.log();
  net::NetClient client;
  auto r = net::fetch(client, get(server.url("/big.bin")));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status, 200);
  // Compared with == inside EXPECT_TRUE so that a failure prints the size and not 20 MiB of random
  // bytes.
  EXPECT_TRUE(text_of(*r) == big) << r->body->size();

  // An upload larger than the server's first windows waits for its updates.
  net::Request post = get(server.url("/echo"));
  post.method = "POST";
  post.body = random_bytes(300000, 9);
  post.cache_mode = net::CacheMode::NoStore;
  auto echoed = net::fetch(client, post);
  ASSERT_TRUE(echoed) << echoed.error();
  EXPECT_TRUE(text_of(*echoed) == *post.body) << echoed->body->size();
  // The upload must use the connection the download left open.
  EXPECT_EQ(server.sessions(), 1u);
}

TEST(H2Nghttpd, ServerPushIsNeverOffered) {
  REQUIRE_PROGRAM("nghttpd");
  nettest::TempDir root;
  nettest::write_text(root / "index.html", "<img src=pushed.txt>");
  nettest::write_text(root / "pushed.txt", "pushed");
  // The server is told to push /pushed.txt along with /index.html, so without the client's refusal
  // a PUSH_PROMISE would be expected in the log.
  Nghttpd server(root.path(), {"-p/index.html=/pushed.txt"});
  ASSERT_TRUE(server.ok) << server.log();
  net::NetClient client;
  auto r = net::fetch(client, get(server.url("/index.html")));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(text_of(*r), "<img src=pushed.txt>");
  const std::string log = server.log();
  EXPECT_NE(log.find("SETTINGS_ENABLE_PUSH(0x02):0"), std::string::npos) << log;
  EXPECT_EQ(log.find("PUSH_PROMISE"), std::string::npos) << log;
}

// nginx with http2 on its HTTPS port, logging each request's connection.
struct NginxH2 {
  // Declared before `nginx`, so the served directory outlives the server object.
  nettest::TempDir root;
  std::unique_ptr<nettest::Nginx> nginx;

  explicit NginxH2(const std::string& extra = {}) {
    nginx = std::make_unique<nettest::Nginx>(root.path(), extra, true);
  }
  std::string url(const std::string& path) const { return "https://localhost:" + std::to_string(nginx->https_port) + path; }
  // The logged requests: (connection serial, protocol), once at least `n`
  // are there (nginx logs a request after its response went out) or 2 s passed.
  std::vector<std::pair<std::string, std::string>> requests(size_t n = 0) const {
    // Rereads the whole log every 10 ms. With `n` at 0 it returns at once, and after the timeout
    // it returns what is there, so callers check the size themselves.
    for (int i = 0; i < 200 && read_log().size() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return read_log();
  }
  std::vector<std::pair<std::string, std::string>> read_log() const {
    std::vector<std::pair<std::string, std::string>> out;
    std::ifstream in(nginx->access_log());
    // The URI is read only to keep the three fields of each line in step; a last line with fewer
    // fields adds no entry.
    for (std::string conn, protocol, uri; in >> conn >> protocol >> uri;) out.emplace_back(conn, protocol);
    return out;
  }
  // Waits for `n` requests first, because a log read too early could show fewer connections than
  // were used. Serials 7, 7 and 8 count as 2.
  size_t connections(size_t n) const {
    std::set<std::string> seen;
    for (const auto& [conn, protocol] : requests(n)) seen.insert(conn);
    return seen.size();
  }
};

// The program check comes first so that a missing nginx skips instead of failing on ok(). Each of
// these checks returns from the enclosing function, so the macro belongs directly in a test body.
#define REQUIRE_NGINX_H2(site)   \
  REQUIRE_PROGRAM("nginx");      \
  ASSERT_TRUE((site).nginx->ok()) << (site).nginx->log()

TEST(H2Nginx, PageOfManyPicturesLoadsOverOneConnection) {
  NginxH2 site;
  REQUIRE_NGINX_H2(site);
  std::vector<std::string> urls, expected;
  for (int i = 0; i < 150; ++i) {
    // Sizes run from 2000 to 17049 bytes. The last seven are above 16384, HTTP/2's default frame
    // limit, and need more than one DATA frame.
    expected.push_back(random_bytes(2000 + i * 101, 100 + i));
    nettest::write_text(site.root / ("img" + std::to_string(i) + ".png"), expected.back());
    urls.push_back(site.url("/img" + std::to_string(i) + ".png"));
  }
  net::NetClient client;
  const auto bodies = fetch_all(client, urls, 12);
  for (size_t i = 0; i < urls.size(); ++i) ASSERT_EQ(bodies[i], expected[i]) << urls[i];
  auto requests = site.requests(150);
  ASSERT_EQ(requests.size(), 150u);
  for (const auto& [conn, protocol] : requests) EXPECT_EQ(protocol, "HTTP/2.0");
  EXPECT_EQ(site.connections(150), 1u);
}

TEST(H2Nginx, ConcurrentLargeBodiesInterleaveExactly) {
  NginxH2 site;
  REQUIRE_NGINX_H2(site);
  std::vector<std::string> urls, expected;
  for (int i = 0; i < 4; ++i) {
    expected.push_back(random_bytes(16 << 20, 50 + i));
    nettest::write_text(site.root / ("big" + std::to_string(i)), expected.back());
    urls.push_back(site.url("/big" + std::to_string(i)));
  }
  net::NetClient client;
  const auto bodies = fetch_all(client, urls, 4);
  // EXPECT, not ASSERT, so that one run reports every body that differs.
  for (size_t i = 0; i < urls.size(); ++i) EXPECT_TRUE(bodies[i] == expected[i]) << urls[i] << " " << bodies[i].size();
  EXPECT_EQ(site.connections(4), 1u);
}

TEST(H2Nginx, GoawayMovesLaterRequestsToANewConnection) {
  // nginx closes an HTTP/2 connection with GOAWAY after 10 requests.
  NginxH2 site("keepalive_requests 10;\n");
  REQUIRE_NGINX_H2(site);
  nettest::write_text(site.root / "a.txt", "a");
  net::NetClient client;
  for (int i = 0; i < 35; ++i) {
    // The query makes each URL new while the file stays the same, so a cached answer cannot stand
    // in for a request.
    net::Request request = get(site.url("/a.txt?" + std::to_string(i)));
    auto r = net::fetch(client, request);
    ASSERT_TRUE(r) << i << ": " << r.error();
    EXPECT_EQ(text_of(*r), "a");
  }
  EXPECT_EQ(site.requests(35).size(), 35u);
  // 35 requests at 10 per connection take 10 + 10 + 10 + 5, so four connections.
  EXPECT_EQ(site.connections(35), 4u);
}

TEST(H2Nginx, TheSwitchTurnsHttp2Off) {
  NginxH2 site;
  REQUIRE_NGINX_H2(site);
  nettest::write_text(site.root / "a.txt", "a");
  for (bool http2 : {false, true}) {
    // A new client for each setting, so the second pass cannot reuse a connection of the first.
    net::NetClient client;
    client.http2 = http2;
    auto r = net::fetch(client, get(site.url("/a.txt")));
    ASSERT_TRUE(r) << r.error();
    // Both passes write to one log: the first waits for one line, the second for two, and the last
    // line is then the current request.
    auto requests = site.requests(http2 ? 2 : 1);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().second, http2 ? "HTTP/2.0" : "HTTP/1.1");
  }
}

TEST(H2Nginx, AnOriginWithoutHttp2GoesOnOverHttp1) {
  nettest::TempDir root;
  nettest::write_text(root / "a.txt", "a");
  nettest::Nginx nginx(root.path());  // HTTPS without http2
  REQUIRE_PROGRAM("nginx");
  ASSERT_TRUE(nginx.ok()) << nginx.log();
  net::NetClient client;
  const auto connections = net::stats::h2_connections.load();
  const auto tcp = net::stats::tcp_connects.load();
  for (int i = 0; i < 3; ++i) {
    auto r = net::fetch(client, get("https://localhost:" + std::to_string(nginx.https_port) + "/a.txt?" +
                                    std::to_string(i)));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(text_of(*r), "a");
  }
  // An offer of HTTP/2 that the server declines must not count as an HTTP/2 connection.
  EXPECT_EQ(net::stats::h2_connections.load(), connections);
  EXPECT_EQ(net::stats::tcp_connects.load() - tcp, 1u);  // the "h2" offer's connection is reused
}

TEST(H2H2o, ServesSmallAndLargeBodies) {
  REQUIRE_PROGRAM("h2o");
  const nettest::TestCa& ca = nettest::test_ca();
  // The configuration and logs live in `dir`, apart from the served files in `root`.
  nettest::TempDir root, dir;
  // h2o serves as an unprivileged user.
  fs::permissions(root.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  const std::string big = random_bytes(9 << 20, 77);
  nettest::write_text(root / "big.bin", big);
  nettest::write_text(root / "a.txt", "a");
  for (const char* name : {"big.bin", "a.txt"}) fs::permissions(root / name, fs::perms::others_read, fs::perm_options::add);
  const uint16_t port = nettest::free_port();
  // The configuration is YAML, so the spaces after each line break carry its structure. The log
  // format writes two fields, connection and protocol, which the loop at the end reads back in
  // that order.
  nettest::write_text(dir / "h2o.conf", "listen:\n  host: 127.0.0.1\n  port: " + std::to_string(port) +
                                            "\n  ssl:\n    certificate-file: " + ca.localhost.string() +
                                            "\n    key-file: " + ca.key.string() +
                                            "\nhosts:\n  default:\n    paths:\n      /:\n        file.dir: " +
                                            root.path().string() + "\naccess-log:\n  path: " +
                                            (dir / "access.log").string() + "\n  format: \"%{connection-id}x %H\"\n" +
                                            "error-log: " + (dir / "error.log").string() + "\n");
  nettest::Process h2o({"h2o", "-c", (dir / "h2o.conf").string()}, dir / "log");
  ASSERT_TRUE(nettest::wait_for_port(port)) << nettest::read_text(dir / "log") << nettest::read_text(dir / "error.log");
  net::NetClient client;
  const std::string base = "https://localhost:" + std::to_string(port);
  // The large file comes first, so its body is at index 0 and small ones are fetched while it is
  // still under way.
  std::vector<std::string> urls = {base + "/big.bin"};
  for (int i = 0; i < 20; ++i) urls.push_back(base + "/a.txt?" + std::to_string(i));
  const auto bodies = fetch_all(client, urls, 6);
  EXPECT_TRUE(bodies[0] == big) << bodies[0].size();
  for (size_t i = 1; i < urls.size(); ++i) EXPECT_EQ(bodies[i], "a");
  std::ifstream log(dir / "access.log");
  std::set<std::string> conns;
  size_t lines = 0;
  // `lines` grows only after both fields were read, so an incomplete last line is not counted.
  for (std::string conn, protocol; log >> conn >> protocol; ++lines) {
    conns.insert(conn);
    // h2o logs the protocol as "HTTP/2", where nginx writes "HTTP/2.0".
    EXPECT_EQ(protocol, "HTTP/2");
  }
  // One large and twenty small requests make 21 lines; a request sent twice would show here.
  EXPECT_EQ(lines, urls.size());
  EXPECT_EQ(conns.size(), 1u);
}

}  // namespace
