// The HTTP/3 connection choice: which requests go over HTTP/3, the race of
// a QUIC connection (scripted here) against a real TCP connection on
// loopback, fallback to TCP, and a site that advertises HTTP/3 in Alt-Svc
// reached first over TCP and then over HTTP/3.
#include <sys/socket.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "h3_scripted.h"
#include "net/altsvc.h"
#include "net/client.h"
#include "net/multiplexed.h"
#include "net/pool.h"
#include "net/stats.h"
#include "support/servers.h"

namespace {

using namespace h3test;
using std::chrono::milliseconds;

// A QUIC side that connects (or fails) after a delay with a scripted server.
struct ScriptedQuic {
  std::atomic<int> calls{0};
  milliseconds delay{0};
  bool fail = false;
  std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();

  ScriptedQuic() { transport->next = scripted(join({headers_frame({{":status", "200"}, {"via", "h3"}}), data_frame("quic")})); }
  std::shared_ptr<net::h3::Connection> connection() {
    return std::make_shared<net::h3::Connection>(
        net::h3::Connection{transport, std::make_shared<net::h3::Session>()});
  }
};

// The background connect may outlive a test: it holds the scripted side.
void install(net::NetClient& client, const std::shared_ptr<ScriptedQuic>& quic) {
  client.altsvc->connector = [quic](const std::string&, uint16_t) -> base::Result<std::shared_ptr<net::h3::Connection>> {
    ++quic->calls;
    std::this_thread::sleep_for(quic->delay);
    if (quic->fail) return base::fail("QUIC handshake timed out");
    return quic->connection();
  };
}

struct Choice {
  net::NetClient client;
  std::shared_ptr<ScriptedQuic> shared_quic = std::make_shared<ScriptedQuic>();
  ScriptedQuic& quic = *shared_quic;
  net::Request request;

  explicit Choice(uint16_t port) {
    client.http3 = true;
    install(client, shared_quic);
    request.url = *net::Url::parse("https://127.0.0.1:" + std::to_string(port) + "/page");
  }
  net::PoolKey key() const { return net::PoolKey::from_url(request.url); }
  void advertise() {
    std::lock_guard lock(client.altsvc->mutex);
    net::altsvc::store(*client.altsvc, key(), "h3=\":" + std::to_string(key().port) + "\"",
                       net::altsvc::Clock::now());
  }
  std::optional<base::Result<net::Fetched>> send() { return net::h3::send_request(client, request); }
};

std::string body_of(net::Fetched& fetched) {
  std::string text;
  EXPECT_TRUE(fetched.body.read_to_string(text));
  return text;
}

TEST(H3Choice, AnOriginWithoutAnAdvertisementGoesOverTcpAtOnce) {
  Choice c(nettest::free_port());
  EXPECT_FALSE(c.send());
  EXPECT_EQ(c.quic.calls, 0);
  std::lock_guard lock(c.client.altsvc->mutex);
  EXPECT_FALSE(c.client.altsvc->connections.contains(c.key()));
}

TEST(H3Choice, AUsableConnectionIsTakenWithoutARace) {
  Choice c(nettest::free_port());
  c.advertise();
  {
    std::lock_guard lock(c.client.altsvc->mutex);
    c.client.altsvc->connections[c.key()].connection = c.quic.connection();
  }
  const auto tcp_before = net::stats::tcp_connects.load();
  auto answer = c.send();
  ASSERT_TRUE(answer && *answer) << (answer ? answer->error() : "not handled");
  EXPECT_EQ(net::find_header((*answer)->response.headers, "via"), "h3");
  EXPECT_EQ(body_of(**answer), "quic");
  EXPECT_EQ(c.quic.calls, 0);
  EXPECT_EQ(net::stats::tcp_connects.load(), tcp_before);
}

TEST(H3Choice, QuicWinsTheRaceAgainstASlowTcpConnection) {
  // The TCP side accepts but never answers the TLS handshake.
  nettest::ScriptServer silent([](int, int) { std::this_thread::sleep_for(milliseconds(1500)); });
  Choice c(silent.port());
  c.advertise();
  c.quic.delay = milliseconds(100);
  auto answer = c.send();
  ASSERT_TRUE(answer && *answer) << (answer ? answer->error() : "not handled");
  EXPECT_EQ(body_of(**answer), "quic");
  EXPECT_EQ(c.quic.calls, 1);
}

TEST(H3Choice, WaitsForQuicWhenTcpFailsFirst) {
  Choice c(nettest::free_port());  // nothing listens: TCP is refused at once
  c.advertise();
  c.quic.delay = milliseconds(300);
  auto answer = c.send();
  ASSERT_TRUE(answer && *answer) << (answer ? answer->error() : "not handled");
  EXPECT_EQ(body_of(**answer), "quic");
}

TEST(H3Choice, BothFailingGivesTheTcpFailureAndMarksTheOriginBroken) {
  Choice c(nettest::free_port());
  c.advertise();
  c.quic.delay = milliseconds(200);
  c.quic.fail = true;
  auto tcp_alone = net::open_connection(c.key(), c.client.idle_pool->sockets);
  ASSERT_FALSE(tcp_alone);
  auto answer = c.send();
  ASSERT_TRUE(answer);
  ASSERT_FALSE(*answer);
  EXPECT_EQ(answer->error(), tcp_alone.error());
  // The origin is now HTTP/3-broken: the next request goes over TCP at once.
  EXPECT_FALSE(c.send());
  EXPECT_EQ(c.quic.calls, 1);
}

TEST(H3Choice, AnIdleTcpConnectionIsUsedWhileQuicConnects) {
  Choice c(nettest::free_port());
  c.advertise();
  c.quic.delay = milliseconds(2000);
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  net::Socket peer(fds[1]);
  c.client.idle_pool->put(c.key(), net::ConnReader(net::Conn(net::Socket(fds[0]))));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(c.send());
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(1000));
}

TEST(H3Choice, FallbackFailuresGoOverTcpAndOthersAreErrors) {
  struct Case {
    const char* name;
    bool refuse_streams;
    Bytes response;
    std::optional<std::string> error;  // nullopt: not handled
  } cases[] = {
      {"no stream credit", true, {}, std::nullopt},
      {"stream rejected", false, {}, std::nullopt},
      {"protocol violation", false, data_frame("x"), "HTTP/3: DATA before HEADERS"},
  };
  for (const Case& k : cases) {
    Choice c(nettest::free_port());
    c.advertise();
    auto connection = c.quic.connection();
    c.quic.transport->refuse_streams = k.refuse_streams;
    c.quic.transport->next = scripted(k.response);
    if (!k.error && !k.refuse_streams) c.quic.transport->next.read_error = StreamError{StreamError::Kind::kReset, {}, 0x10B};
    {
      std::lock_guard lock(c.client.altsvc->mutex);
      c.client.altsvc->connections[c.key()].connection = connection;
    }
    auto answer = c.send();
    if (!k.error) {
      EXPECT_FALSE(answer) << k.name;
    } else {
      ASSERT_TRUE(answer && !*answer) << k.name;
      EXPECT_EQ(answer->error(), "127.0.0.1: " + *k.error) << k.name;
    }
  }
}

// A connection that dies under a request before any response byte (the
// server restarted and reset it, or it went silent) sends the request over
// TCP, and the origin counts as broken for HTTP/3 as after a failed
// handshake; a graceful close or a rejected stream only falls back.
TEST(H3Choice, AConnectionFailingUnderARequestMarksTheOriginBroken) {
  using Kind = StreamError::Kind;
  struct Case {
    const char* name;
    StreamError error;
    bool broken;
  } cases[] = {
      {"stateless reset", {Kind::kConnectionClosed, {"stateless reset", 0, false, false, false}}, true},
      {"idle timeout", {Kind::kConnectionClosed, {"idle timeout", 0, false, false, false}}, true},
      {"transport error", {Kind::kConnectionClosed, {"bad frame", 0x7, false, true, false}}, true},
      {"server's transport error", {Kind::kConnectionClosed, {"internal", 0x1, false, false, true}}, true},
      {"server's graceful close", {Kind::kConnectionClosed, {"bye", 0x100, true, false, true}}, false},
      {"server's idle close", {Kind::kConnectionClosed, {"idle", 0, false, false, true}}, false},
      {"request rejected", {Kind::kReset, {}, 0x10B}, false},
  };
  for (const Case& k : cases) {
    Choice c(nettest::free_port());
    c.advertise();
    c.quic.transport->next = scripted({});
    c.quic.transport->next.read_error = k.error;
    {
      std::lock_guard lock(c.client.altsvc->mutex);
      c.client.altsvc->connections[c.key()].connection = c.quic.connection();
    }
    EXPECT_FALSE(c.send()) << k.name;  // not handled here: it goes over TCP
    std::lock_guard lock(c.client.altsvc->mutex);
    EXPECT_EQ(c.client.altsvc->broken.contains(c.key()), k.broken) << k.name;
    EXPECT_EQ(net::altsvc::lookup(*c.client.altsvc, c.key(), net::altsvc::Clock::now()).has_value(), !k.broken)
        << k.name;
  }
}

TEST(H3Choice, AClosedOrDepartingConnectionIsReplaced) {
  Choice c(nettest::free_port());
  c.advertise();
  auto old = c.quic.connection();
  net::h3::UniStreamHandler handler(old->session);
  ASSERT_FALSE(handler.on_data(3, Bytes{0x00, 0x04, 0x00, 0x07, 0x01, 0x00}, false));  // GOAWAY
  {
    std::lock_guard lock(c.client.altsvc->mutex);
    c.client.altsvc->connections[c.key()].connection = old;
  }
  auto answer = c.send();
  ASSERT_TRUE(answer && *answer) << (answer ? answer->error() : "not handled");
  EXPECT_EQ(c.quic.calls, 1);
  std::lock_guard lock(c.client.altsvc->mutex);
  EXPECT_NE(c.client.altsvc->connections[c.key()].connection, old);
}

// A site whose responses advertise HTTP/3: the first request and the one made
// while QUIC connects go over TCP (to nginx), later ones over HTTP/3.
TEST(H3Choice, AnAdvertisingSiteMovesToHttp3OnceQuicIsUp) {
  if (!nettest::have_program("nginx") || !nettest::have_program("certtool")) {
    if (std::getenv("CI")) FAIL() << "nginx or certtool missing";
    GTEST_SKIP() << "nginx or certtool missing";
  }
  nettest::TempDir root;
  nettest::write_text(root / "page", "tcp");
  nettest::Nginx nginx(root.path(), "add_header Alt-Svc 'h3=\":443\"; ma=60' always;", true);
  ASSERT_TRUE(nginx.ok()) << nginx.log();
  net::NetClient client;
  client.http3 = true;
  auto quic = std::make_shared<ScriptedQuic>();
  quic->delay = milliseconds(300);
  install(client, quic);
  net::Request request;
  request.url = *net::Url::parse("https://localhost:" + std::to_string(nginx.https_port) + "/page");
  // Each request goes to the network: nginx's Last-Modified could make the
  // first answer fresh for a moment, and a cached second answer would start
  // no QUIC connection.
  request.cache_mode = net::CacheMode::NoStore;
  // Alt-Svc names port 443 of the same host: the QUIC side is scripted anyway.
  auto body = [&]() -> std::string {
    auto r = net::fetch(client, request);
    if (!r) return "error: " + r.error();
    return std::string(r->body->begin(), r->body->end());
  };
  EXPECT_EQ(body(), "tcp");
  EXPECT_EQ(quic->calls, 0);
  EXPECT_EQ(body(), "tcp");  // QUIC is connecting; the pooled TCP connection serves
  // Waits for the connect thread, without holding the table's lock while
  // asleep: that thread needs it to store the connection.
  auto connected = [&] {
    std::lock_guard lock(client.altsvc->mutex);
    return client.altsvc->connections[net::PoolKey::from_url(request.url)].connection != nullptr;
  };
  for (int i = 0; i < 250 && !connected(); ++i) std::this_thread::sleep_for(milliseconds(20));
  request.url = *net::Url::parse("https://localhost:" + std::to_string(nginx.https_port) + "/other");
  EXPECT_EQ(body(), "quic");
  EXPECT_EQ(quic->calls, 1);
}

}  // namespace
