// The HTTP/3 client against real servers on 127.0.0.1: caddy, which serves a
// site over TCP and HTTP/3 and advertises HTTP/3 in Alt-Svc, and nginx whose
// advertised HTTP/3 port swallows every datagram.
#include <netinet/in.h>
#include <sys/socket.h>

#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "net/altsvc.h"
#include "net/client.h"
#include "net/h3_request.h"
#include "net/pool.h"
#include "net/stats.h"
#include "support/cpu_time.h"
#include "support/servers.h"
#include "support/udp_relay.h"

namespace {

using std::chrono::milliseconds;

// Each test but the first puts its files in a CaddySite; that first one sets up nginx by hand.
// Requests go through net::fetch with a fresh NetClient, so the choice between TCP and QUIC is the
// client's own. Three tests store the advertisement themselves under the altsvc mutex, and two of
// these also start the QUIC connect and wait for it on the table's condition variable. Which
// protocol served a request shows in process-wide counters, compared before and after, and in
// caddy's request log. The macros return from the enclosing function, so they belong directly in a
// test body.
#define REQUIRE_PROGRAM(name)                                               \
  if (!nettest::have_program(name) || !nettest::have_program("certtool")) { \
    if (std::getenv("CI")) FAIL() << name << " or certtool missing";        \
    GTEST_SKIP() << name << " or certtool missing";                         \
  }

// The standard fixes the output of mt19937 for a seed, so a body is the same in each run and on
// each platform, and a failing comparison can be repeated.
std::string random_bytes(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(rng());
  return out;
}

// The URL must parse, since the result is dereferenced unchecked. The status is not looked at: an
// error page comes back as text like any other body, and the comparison in the caller catches it.
base::Result<std::string> fetch_text(net::NetClient& client, const std::string& url) {
  net::Request request;
  request.url = *net::Url::parse(url);
  auto r = net::fetch(client, request);
  if (!r) return base::fail(r.error());
  return std::string(r->body->begin(), r->body->end());
}

// A UDP port that takes datagrams and never answers: QUIC to it cannot connect.
struct SilentUdpPort {
  // SOCK_CLOEXEC keeps a server program started later from inheriting the descriptor and holding
  // the port beyond this object's life.
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  uint16_t port = 0;
  SilentUdpPort() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed port lets the kernel choose a free one, which getsockname then reads back. The
    // socket must stay bound while the test runs: on a closed port the kernel would answer with
    // ICMP errors, and QUIC could fail early instead of meeting silence.
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~SilentUdpPort() { close(fd); }
};

TEST(H3Peers, BlockedUdpFallsBackToTcpWithinTheRace) {
  REQUIRE_PROGRAM("nginx");
  nettest::TempDir root;
  nettest::write_text(root / "page", "over tcp");
  SilentUdpPort udp;
  nettest::Nginx nginx(root.path(), "add_header Alt-Svc 'h3=\":" + std::to_string(udp.port) + "\"' always;", true);
  ASSERT_TRUE(nginx.ok()) << nginx.log();
  net::NetClient client;
  client.http3 = true;
  const std::string url = "https://localhost:" + std::to_string(nginx.https_port) + "/page";
  // The advertisement is known before the first request: it races at once.
  {
    // The lock covers just this block. The connect thread needs the same mutex to store its
    // result, so it must be free before the fetch starts.
    std::lock_guard lock(client.altsvc->mutex);
    net::altsvc::store(*client.altsvc, net::PoolKey::from_url(*net::Url::parse(url)),
                       "h3=\":" + std::to_string(udp.port) + "\"", net::altsvc::Clock::now());
  }
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(fetch_text(client, url).value_or("failed"), "over tcp");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  // The query makes this a different URL for the same file, so the first answer cannot be reused
  // from a cache and the request has to reach nginx.
  EXPECT_EQ(fetch_text(client, url + "?again").value_or("failed"), "over tcp");
}

// Waits up to 10 s for a usable HTTP/3 connection to the URL's origin.
bool wait_for_quic(net::NetClient& client, const std::string& url) {
  const net::PoolKey key = net::PoolKey::from_url(*net::Url::parse(url));
  std::unique_lock lock(client.altsvc->mutex);
  // wait_for gives up the mutex while asleep, so the connect thread can store its connection, and
  // holds it again for each check of the predicate. A wakeup for another origin or a spurious one
  // just checks again; after 10 s the last result of the predicate is returned.
  return client.altsvc->changed.wait_for(lock, std::chrono::seconds(10), [&] {
    // Indexing creates an empty entry for an origin without one, so the null check has to come
    // before is_usable.
    auto& entry = client.altsvc->connections[key];
    return entry.connection && net::h3::is_usable(*entry.connection);
  });
}

// The directory is declared before the server and therefore destroyed after it: caddy is gone
// before its files are. The constructor starts caddy before REQUIRE_CADDY has looked for the
// program, so a failed start has to show in ok() and not in the constructor.
struct CaddySite {
  nettest::TempDir root;
  std::unique_ptr<nettest::Caddy> caddy;
  CaddySite() { caddy = std::make_unique<nettest::Caddy>(root.path()); }
  std::string url(const std::string& path) const {
    return "https://localhost:" + std::to_string(caddy->https_port) + path;
  }
};

// The program check comes first, so that a machine without caddy skips the test instead of failing
// on ok(). It expands to several statements and cannot be the body of an if without braces.
#define REQUIRE_CADDY(site)  \
  REQUIRE_PROGRAM("caddy");  \
  ASSERT_TRUE((site).caddy->ok()) << (site).caddy->log()

// The first request learns the advertisement over TCP, the one made while
// QUIC connects takes the pooled TCP connection, later ones go over HTTP/3.
TEST(H3Caddy, ASiteMovesToHttp3AfterItsAdvertisement) {
  CaddySite site;
  nettest::write_text(site.root / "page.html", "<p>page");
  // 16u << 20 is 16,777,216 bytes, a body that spans a great many QUIC packets.
  const std::string large = random_bytes(16u << 20, 7);
  nettest::write_text(site.root / "large.bin", large);
  for (const char* name : {"a", "b", "c", "d"}) nettest::write_text(site.root / name, name);
  REQUIRE_CADDY(site);
  net::NetClient client;
  client.http3 = true;
  const auto streams_before = net::stats::h3_streams.load();
  EXPECT_EQ(fetch_text(client, site.url("/page.html")).value_or("failed"), "<p>page");
  EXPECT_EQ(fetch_text(client, site.url("/a")).value_or("failed"), "a");
  ASSERT_TRUE(wait_for_quic(client, site.url("/")));
  EXPECT_EQ(fetch_text(client, site.url("/b")).value_or("failed"), "b");
  auto body = fetch_text(client, site.url("/large.bin"));
  ASSERT_TRUE(body) << body.error();
  // Comparing inside EXPECT_TRUE makes a failure print the size received, not 16 MiB of random
  // bytes.
  EXPECT_TRUE(*body == large) << body->size();
  EXPECT_EQ(fetch_text(client, site.url("/c")).value_or("failed"), "c");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"/page.html", "HTTP/2.0"}, {"/a", "HTTP/2.0"}, {"/b", "HTTP/3.0"}, {"/large.bin", "HTTP/3.0"},
      {"/c", "HTTP/3.0"}};
  // The fetches run one after another, so the log has one possible order and can be compared as a
  // list.
  EXPECT_EQ(site.caddy->requests(expected.size()), expected);
  // The three streams are /b, /large.bin and /c; the two requests before QUIC was up must not
  // count.
  EXPECT_EQ(net::stats::h3_streams.load() - streams_before, 3u);
}

// Several requests at once share the one QUIC connection, each body exact.
TEST(H3Caddy, ParallelRequestsShareOneConnection) {
  CaddySite site;
  std::vector<std::string> bodies;
  for (int i = 0; i < 12; ++i) {
    // Sizes run from 50,000 to 127,011 bytes and each file has its own seed, so bodies swapped or
    // mixed between streams cannot compare equal.
    bodies.push_back(random_bytes(50000 + i * 7001, 100 + i));
    nettest::write_text(site.root / ("f" + std::to_string(i)), bodies.back());
  }
  REQUIRE_CADDY(site);
  net::NetClient client;
  client.http3 = true;
  {
    std::lock_guard lock(client.altsvc->mutex);
    const auto key = net::PoolKey::from_url(*net::Url::parse(site.url("/")));
    net::altsvc::store(*client.altsvc, key, "h3=\":" + std::to_string(key.port) + "\"", net::altsvc::Clock::now());
  }
  // Connecting without a request keeps TCP out of the log, where all twelve entries must then read
  // HTTP/3.0.
  net::spawn_h3_connect(client.altsvc, net::PoolKey::from_url(*net::Url::parse(site.url("/"))), "localhost");
  ASSERT_TRUE(wait_for_quic(client, site.url("/")));
  const auto connections_before = net::stats::h3_connections.load();
  std::vector<std::thread> threads;
  // The vector has its full size before the threads start. Each thread writes its own element and
  // the results are read after the joins, so no lock is needed.
  std::vector<std::string> got(bodies.size());
  for (size_t i = 0; i < bodies.size(); ++i) {
    threads.emplace_back([&, i] { got[i] = fetch_text(client, site.url("/f" + std::to_string(i))).value_or("failed"); });
  }
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < bodies.size(); ++i) EXPECT_TRUE(got[i] == bodies[i]) << i;
  EXPECT_EQ(net::stats::h3_connections.load(), connections_before);
  for (const auto& [path, protocol] : site.caddy->requests(bodies.size())) EXPECT_EQ(protocol, "HTTP/3.0") << path;
}

// Downloads over HTTP/3 from caddy through a relay that drops 10 % of the
// datagrams and reorders 20 %, each run with its own seed: every transfer
// ends, exact, within bounded wall and CPU time.
TEST(H3Caddy, LossyDownloadsAllFinishInBoundedTime) {
  CaddySite site;
  const std::string body = random_bytes(2u << 20, 9);
  nettest::write_text(site.root / "b", body);
  REQUIRE_CADDY(site);
  constexpr int runs = 20;
  int completed = 0;
  double worst_wall = 0, worst_cpu = 0, total_wall = 0;
  for (int seed = 1; seed <= runs; ++seed) {
    // A new relay and a new client for each seed keep a connection or a broken mark of one run
    // from reaching the next.
    nettest::UdpRelay relay(site.caddy->https_port, {0.10, 0.20, static_cast<uint32_t>(seed), 8});
    net::NetClient client;
    client.http3 = true;
    const auto key = net::PoolKey::from_url(*net::Url::parse(site.url("/")));
    {
      std::lock_guard lock(client.altsvc->mutex);
      // The origin stays caddy's port while the advertisement names the relay's, which sends the
      // QUIC datagrams through the loss and leaves the URL unchanged.
      net::altsvc::store(*client.altsvc, key, "h3=\":" + std::to_string(relay.port) + "\"", net::altsvc::Clock::now());
    }
    net::spawn_h3_connect(client.altsvc, key, "localhost");
    if (!wait_for_quic(client, site.url("/"))) {
      // ADD_FAILURE records the failure without returning, so the remaining seeds still run.
      ADD_FAILURE() << "seed " << seed << ": no QUIC connection";
      continue;
    }
    const auto wall_start = std::chrono::steady_clock::now();
    const auto cpu_start = testsupport::process_cpu_time();
    const auto streams_before = net::stats::h3_streams.load();
    auto got = fetch_text(client, site.url("/b"));
    // A fallback to TCP would bypass the relay and pass with a correct body; the stream count
    // rules that out.
    EXPECT_EQ(net::stats::h3_streams.load(), streams_before + 1) << "seed " << seed << ": not over HTTP/3";
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    const double cpu = (testsupport::process_cpu_time() - cpu_start).count();
    // An empty text means success. Otherwise it holds the fetch error or "wrong body", and the
    // same string decides the completed count and the failure output.
    const std::string outcome = !got ? got.error() : *got == body ? "" : "wrong body";
    completed += outcome.empty();
    worst_wall = std::max(worst_wall, wall);
    worst_cpu = std::max(worst_cpu, cpu);
    total_wall += wall;
    EXPECT_EQ(outcome, "") << "seed " << seed << " after " << wall << " s";
    EXPECT_LT(wall, 20.0) << "seed " << seed;
    // A thread that spins through the transfer instead of sleeping would bring the CPU time up to
    // about the wall time.
    EXPECT_LT(cpu, wall) << "seed " << seed;
  }
  std::printf("lossy HTTP/3 downloads: %d of %d completed, mean wall %.2f s, worst wall %.2f s, worst CPU %.2f s\n",
              completed, runs, total_wall / runs, worst_wall, worst_cpu);
}

}  // namespace
