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
#include "support/servers.h"

namespace {

using std::chrono::milliseconds;

#define REQUIRE_PROGRAM(name)                                               \
  if (!nettest::have_program(name) || !nettest::have_program("certtool")) { \
    if (std::getenv("CI")) FAIL() << name << " or certtool missing";        \
    GTEST_SKIP() << name << " or certtool missing";                         \
  }

std::string random_bytes(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(rng());
  return out;
}

base::Result<std::string> fetch_text(net::NetClient& client, const std::string& url) {
  net::Request request;
  request.url = *net::Url::parse(url);
  auto r = net::fetch(client, request);
  if (!r) return base::fail(r.error());
  return std::string(r->body->begin(), r->body->end());
}

// A UDP port that takes datagrams and never answers: QUIC to it cannot connect.
struct SilentUdpPort {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  uint16_t port = 0;
  SilentUdpPort() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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
    std::lock_guard lock(client.altsvc->mutex);
    net::altsvc::store(*client.altsvc, net::PoolKey::from_url(*net::Url::parse(url)),
                       "h3=\":" + std::to_string(udp.port) + "\"", net::altsvc::Clock::now());
  }
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(fetch_text(client, url).value_or("failed"), "over tcp");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(fetch_text(client, url + "?again").value_or("failed"), "over tcp");
}

}  // namespace
