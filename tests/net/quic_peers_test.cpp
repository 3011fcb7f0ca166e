// The QUIC transport against a real peer on loopback: ngtcp2's GnuTLS server
// (gtlsserver), reached directly or through a relay of the test's own that
// drops and reorders datagrams. The test speaks just enough HTTP/3 by hand
// (a SETTINGS frame and one static-table request) to make the server answer
// with a file's bytes on a bidirectional stream.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <regex>
#include <thread>

#include "net/altsvc.h"
#include "net/client.h"
#include "net/h3_request.h"
#include "net/quic.h"
#include "net/quic_connection.h"
#include "net/stats.h"
#include "net/tls.h"
#include "support/cpu_time.h"
#include "support/servers.h"
#include "support/udp_relay.h"

namespace net::quic {
namespace {

using nettest::TempDir;

// Counts the bytes of the server's unidirectional streams.
class CountingHandler : public UniStreamHandler {
 public:
  std::optional<AppError> on_data(uint64_t, std::span<const uint8_t> bytes, bool) override {
    bytes_ += bytes.size();
    return std::nullopt;
  }
  std::optional<AppError> on_reset(uint64_t) override { return std::nullopt; }
  std::atomic<size_t> bytes_{0};
};

std::string random_body(size_t size, uint32_t seed) {
  std::mt19937 gen(seed);
  std::string out(size, '\0');
  for (auto& c : out) c = static_cast<char>(gen());
  return out;
}

class GtlsServer {
 public:
  // `quiet` off: the server logs every frame it sends.
  explicit GtlsServer(const std::filesystem::path& root, std::vector<std::string> extra = {},
                      std::filesystem::path cert = {}, bool quiet = true) {
    const auto& ca = nettest::test_ca();
    if (cert.empty()) cert = ca.localhost;
    if (ca.localhost.empty() || !nettest::have_program("gtlsserver")) return;
    port = nettest::free_port();
    std::vector<std::string> argv = {"gtlsserver", "-d", root.string()};
    if (quiet) argv.insert(argv.begin() + 1, "-q");
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.insert(argv.end(), {"127.0.0.1", std::to_string(port), ca.key.string(), cert.string()});
    process_ = std::make_unique<nettest::Process>(argv, dir_ / "server.log");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ok = process_->running();
  }
  std::string log() const { return nettest::read_text(dir_ / "server.log"); }
  bool ok = false;
  uint16_t port = 0;

 private:
  TempDir dir_;
  std::unique_ptr<nettest::Process> process_;
};

void put(std::vector<uint8_t>& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

// A GET (or POST) request for `path` as one HTTP/3 HEADERS frame with
// static-table references.
std::vector<uint8_t> request_for(const std::string& path, bool post = false) {
  // prefix, :method GET or POST, :scheme https
  std::vector<uint8_t> fields = {0x00, 0x00, static_cast<uint8_t>(post ? 0xd4 : 0xd1), 0xd7};
  fields.push_back(0x51);                                  // :path with a literal value
  fields.push_back(static_cast<uint8_t>(path.size()));
  put(fields, path);
  fields.push_back(0x50);  // :authority
  fields.push_back(9);
  put(fields, "localhost");
  std::vector<uint8_t> frame = {0x01, static_cast<uint8_t>(fields.size())};
  frame.insert(frame.end(), fields.begin(), fields.end());
  return frame;
}

// The DATA payloads of an HTTP/3 response stream, concatenated.
std::optional<std::string> data_of(const std::vector<uint8_t>& stream) {
  std::string body;
  size_t pos = 0;
  while (pos < stream.size()) {
    Reader r{stream, pos};
    auto type = r.varint();
    auto length = r.varint();
    if (!type || !length || *length > r.left()) return std::nullopt;
    if (*type == 0x00) body.append(reinterpret_cast<const char*>(stream.data() + r.pos), *length);
    pos = r.pos + *length;
  }
  return body;
}

// Requests `path`, sending `upload` as the request body when not empty.
std::expected<std::string, std::string> fetch(Shared& conn, const std::string& path, const std::string& upload = {}) {
  auto id = conn.open_bidi_stream();
  if (!id) return std::unexpected(std::string("no stream"));
  auto request = request_for(path, !upload.empty());
  if (!upload.empty()) {
    request.push_back(0x00);
    put_varint(request, upload.size());
    put(request, upload);
  }
  if (auto w = conn.write_stream(*id, request, true, 30); !w) return std::unexpected(w.error().to_string());
  std::vector<uint8_t> all;
  std::vector<uint8_t> chunk(65536);
  for (;;) {
    auto n = conn.read_stream(*id, chunk);
    if (!n) return std::unexpected(n.error().to_string());
    if (*n == 0) break;
    all.insert(all.end(), chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(*n));
  }
  auto body = data_of(all);
  if (!body) return std::unexpected(std::string("bad HTTP/3 framing"));
  return *body;
}

// Opens the client's control stream with an empty SETTINGS frame.
void open_control(Shared& conn) {
  auto id = conn.open_uni_stream();
  ASSERT_TRUE(id);
  const std::vector<uint8_t> settings = {0x00, 0x04, 0x00};
  ASSERT_TRUE(conn.write_stream(*id, settings, false, 5));
}

// A UDP relay between the client and the server that drops every n-th
// datagram in each direction and holds every m-th back behind the next one.
class LossyRelay {
 public:
  LossyRelay(uint16_t server_port, int drop_every, int delay_every)
      : drop_every_(drop_every), delay_every_(delay_every) {
    fd_ = nettest::bind_loopback_udp(port);
    server_.sin_family = AF_INET;
    server_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    server_.sin_port = htons(server_port);
    thread_ = std::thread([this] { run(); });
  }
  ~LossyRelay() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  uint16_t port = 0;
  std::atomic<int> dropped{0};
  std::atomic<bool> blackhole{false};

 private:
  void run() {
    std::vector<uint8_t> buf(65536);
    std::vector<uint8_t> held[2];
    int count[2] = {0, 0};
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const ssize_t n = ::recvfrom(fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n <= 0) continue;
      const bool from_server = from.sin_port == server_.sin_port;
      if (!from_server) client_ = from;
      const int dir = from_server ? 1 : 0;
      const sockaddr_in to = from_server ? client_ : server_;
      if (blackhole) continue;
      ++count[dir];
      if (drop_every_ && count[dir] % drop_every_ == 0) {
        ++dropped;
        continue;
      }
      std::vector<uint8_t> packet(buf.begin(), buf.begin() + n);
      if (delay_every_ && count[dir] % delay_every_ == 0 && held[dir].empty()) {
        held[dir] = std::move(packet);
        continue;
      }
      ::sendto(fd_, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
      if (!held[dir].empty()) {
        ::sendto(fd_, held[dir].data(), held[dir].size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        held[dir].clear();
      }
    }
  }
  int fd_ = -1;
  int drop_every_, delay_every_;
  sockaddr_in server_{}, client_{};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

#define REQUIRE_SERVER(server)                                              \
  if (!(server).ok) {                                                       \
    if (std::getenv("CI")) FAIL() << "gtlsserver missing";                  \
    GTEST_SKIP() << "gtlsserver (ngtcp2-server) or certtool not available"; \
  }

TEST(QuicPeer, HandshakeStreamsAndBodies) {
  TempDir root;
  const std::string small = "hello over QUIC\n";
  const std::string large = random_body(3 << 20, 7);
  nettest::write_text(root / "small.txt", small);
  nettest::write_text(root / "large.bin", large);
  GtlsServer server(root.path());
  REQUIRE_SERVER(server);
  auto handler = std::make_shared<CountingHandler>();
  auto conn = handshake("localhost", server.port, handler);
  ASSERT_TRUE(conn) << conn.error() << server.log();
  open_control(**conn);
  auto a = fetch(**conn, "/small.txt");
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(*a, small);
  auto b = fetch(**conn, "/large.bin");
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(b->size(), large.size());
  EXPECT_TRUE(*b == large);
  // The server's control stream (SETTINGS) reached the handler.
  EXPECT_GT(handler->bytes_.load(), 0u);
  EXPECT_TRUE((*conn)->is_open());
  (*conn)->close(0x100, "");
  EXPECT_FALSE((*conn)->is_open());
}

TEST(QuicPeer, EveryCipherSuiteCarriesABody) {
  TempDir root;
  const std::string body = random_body(300000, 21);
  nettest::write_text(root / "b", body);
  const std::pair<const char*, Suite> ciphers[] = {{"AES-128-GCM", Suite::kAes128Gcm},
                                                   {"AES-256-GCM", Suite::kAes256Gcm},
                                                   {"CHACHA20-POLY1305", Suite::kChacha20Poly1305}};
  for (const auto& [cipher, suite] : ciphers) {
    GtlsServer server(root.path(), {std::string("--ciphers=NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+") + cipher});
    REQUIRE_SERVER(server);
    auto conn = handshake("localhost", server.port, nullptr);
    ASSERT_TRUE(conn) << cipher << ": " << conn.error();
    {
      std::lock_guard lock((*conn)->lock);
      EXPECT_EQ((*conn)->connection->one_rtt_suite(), suite) << cipher;
    }
    open_control(**conn);
    auto got = fetch(**conn, "/b");
    ASSERT_TRUE(got) << cipher << ": " << got.error();
    EXPECT_TRUE(*got == body) << cipher;
  }
}

TEST(QuicPeer, ServerRetryIsFollowed) {
  // With address validation the server answers the first Initial with a
  // Retry; the client repeats its ClientHello with the token and checks the
  // server's retry_source_connection_id.
  TempDir root;
  nettest::write_text(root / "a.txt", "after a retry\n");
  GtlsServer server(root.path(), {"-V"});
  REQUIRE_SERVER(server);
  auto conn = handshake("localhost", server.port, nullptr);
  ASSERT_TRUE(conn) << conn.error() << server.log();
  {
    std::lock_guard lock((*conn)->lock);
    EXPECT_FALSE((*conn)->connection->retry_token().empty());
  }
  open_control(**conn);
  auto a = fetch(**conn, "/a.txt");
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(*a, "after a retry\n");
}

TEST(QuicPeer, ConcurrentStreamsShareTheConnection) {
  TempDir root;
  std::vector<std::string> bodies;
  for (int i = 0; i < 4; ++i) {
    bodies.push_back(random_body(600000 + 1000 * i, 100 + i));
    nettest::write_text(root / ("f" + std::to_string(i)), bodies.back());
  }
  GtlsServer server(root.path());
  REQUIRE_SERVER(server);
  auto conn = handshake("localhost", server.port, nullptr);
  ASSERT_TRUE(conn) << conn.error();
  open_control(**conn);
  std::vector<std::thread> threads;
  std::vector<std::string> got(4);
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      auto r = fetch(**conn, "/f" + std::to_string(i));
      got[i] = r ? *r : "error: " + r.error();
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(got[i] == bodies[i]) << i << " " << got[i].substr(0, 80);
}

TEST(QuicPeer, LossAndReorderingStillDeliverExactly) {
  TempDir root;
  const std::string body = random_body(16 << 20, 11);
  nettest::write_text(root / "body.bin", body);
  GtlsServer server(root.path());
  REQUIRE_SERVER(server);
  LossyRelay relay(server.port, 13, 7);
  auto conn = handshake("127.0.0.1", relay.port, nullptr);
  ASSERT_TRUE(conn) << conn.error();
  open_control(**conn);
  auto got = fetch(**conn, "/body.bin");
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->size(), body.size());
  EXPECT_TRUE(*got == body);
  EXPECT_GT(relay.dropped.load(), 10);
  // An upload loses the client's own packets: they are sent again, and the
  // losses halve the congestion window (never below 2400 bytes).
  auto posted = fetch(**conn, "/body.bin", random_body(2 << 20, 12));
  ASSERT_TRUE(posted) << posted.error();
  EXPECT_TRUE(*posted == body);
  std::lock_guard lock((*conn)->lock);
  EXPECT_LT((*conn)->connection->ssthresh, ~uint64_t{0});
  EXPECT_GE((*conn)->connection->congestion_window, 2400u);
}

TEST(QuicPeer, ServerThatStopsAnsweringIsClosedByTheIdleTimer) {
  TempDir root;
  nettest::write_text(root / "a", "x");
  GtlsServer server(root.path(), {"--timeout=2s"});
  REQUIRE_SERVER(server);
  LossyRelay relay(server.port, 0, 0);
  auto conn = handshake("127.0.0.1", relay.port, nullptr);
  ASSERT_TRUE(conn) << conn.error();
  open_control(**conn);
  relay.blackhole = true;
  const auto start = std::chrono::steady_clock::now();
  const auto cpu_start = testsupport::process_cpu_time();
  auto id = (*conn)->open_bidi_stream();
  ASSERT_TRUE(id);
  ASSERT_TRUE((*conn)->write_stream(*id, request_for("/a"), true, 30));
  std::vector<uint8_t> buf(100);
  auto r = (*conn)->read_stream(*id, buf);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "QUIC connection closed: idle timeout");
  // The server's 2 s limit applies, floored by three probe time-outs.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
  // Waiting costs next to no CPU: no thread spins while nothing arrives.
  EXPECT_LT((testsupport::process_cpu_time() - cpu_start).count(), 1.0);
}

TEST(QuicPeer, SilentServerEndsTheHandshakeAfterTenSeconds) {
  TempDir root;
  GtlsServer server(root.path());
  REQUIRE_SERVER(server);
  LossyRelay relay(server.port, 0, 0);
  relay.blackhole = true;
  const auto start = std::chrono::steady_clock::now();
  auto conn = handshake("127.0.0.1", relay.port, nullptr);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(conn);
  EXPECT_EQ(conn.error(), "127.0.0.1: QUIC handshake failed: handshake timed out");
  EXPECT_GE(elapsed, std::chrono::milliseconds(9900));
  EXPECT_LT(elapsed, std::chrono::seconds(11));
}

// A server on 127.0.0.1 that answers each client Initial with a valid Retry
// carrying a token of `token_size` bytes, and nothing else.
class RetryOnlyServer {
 public:
  explicit RetryOnlyServer(size_t token_size) : token_size_(token_size) {
    fd_ = nettest::bind_loopback_udp(port);
    thread_ = std::thread([this] { run(); });
  }
  ~RetryOnlyServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  uint16_t port = 0;
  std::atomic<int> retries{0};

 private:
  void run() {
    std::vector<uint8_t> buf(65536);
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const ssize_t n = ::recvfrom(fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n < 7 || (buf[0] & 0xf0) != 0xc0) continue;  // long header, Initial
      const size_t d = buf[5];
      if (7 + d > static_cast<size_t>(n) || 7 + d + buf[6 + d] > static_cast<size_t>(n)) continue;
      std::span<const uint8_t> dcid(buf.data() + 6, d), scid(buf.data() + 7 + d, buf[6 + d]);
      Bytes retry = {0xf0, 0, 0, 0, 1, static_cast<uint8_t>(scid.size())};
      retry.insert(retry.end(), scid.begin(), scid.end());
      retry.push_back(8);
      for (uint8_t b = 0x0a; b < 0x12; ++b) retry.push_back(b);
      retry.resize(retry.size() + token_size_, 0x5a);
      const auto tag = retry_integrity_tag(dcid, retry);
      retry.insert(retry.end(), tag.begin(), tag.end());
      // Counted before it goes, so the client cannot be done with it first.
      ++retries;
      ::sendto(fd_, retry.data(), retry.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
  }
  int fd_ = -1;
  size_t token_size_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(QuicPeer, RetryTokenTooLongForAnInitialFailsAtOnce) {
  // The client could not send the ClientHello again with such a token: the
  // attempt ends on the Retry instead of at the handshake time-out.
  for (size_t token : {1200, 3000, 60000}) {
    RetryOnlyServer server(token);
    const auto start = std::chrono::steady_clock::now();
    auto conn = handshake("127.0.0.1", server.port, nullptr);
    ASSERT_FALSE(conn) << token;
    EXPECT_EQ(conn.error(), "127.0.0.1: QUIC handshake failed: Retry token too long") << token;
    EXPECT_EQ(server.retries, 1) << token;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << token;
  }
}

// A refused certificate is told with its reason, in the words the TCP
// handshake uses.
TEST(QuicPeer, RefusedCertificatesNameTheReason) {
  const auto& ca = nettest::test_ca();
  struct Case {
    std::filesystem::path cert;
    const char* reason;
  } cases[] = {{ca.untrusted, "issuer is unknown"}, {ca.expired, "expired"}, {ca.wrong_name, "does not match"}};
  for (const Case& c : cases) {
    TempDir root;
    GtlsServer server(root.path(), {}, c.cert);
    REQUIRE_SERVER(server);
    auto conn = handshake("localhost", server.port, nullptr);
    ASSERT_FALSE(conn) << c.cert;
    EXPECT_TRUE(conn.error().starts_with("localhost: QUIC handshake failed: TLS: certificate refused: "))
        << conn.error();
    EXPECT_NE(conn.error().find(c.reason), std::string::npos) << conn.error();
    EXPECT_TRUE(net::is_certificate_failure(conn.error())) << conn.error();
  }
}

TEST(QuicPeer, ClosedPortFailsTheHandshakeAtOnce) {
  // Nothing listens on the port: the kernel's port-unreachable answer ends
  // the attempt. A bracketed IPv6 literal is resolved without its brackets
  // and keeps them in the message.
  for (const std::string host : {"127.0.0.1", "[::1]"}) {
    const auto start = std::chrono::steady_clock::now();
    auto conn = handshake(host, nettest::free_port(), nullptr);
    ASSERT_FALSE(conn) << host;
    EXPECT_EQ(conn.error(), host + ": QUIC handshake failed: UDP port unreachable");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  }
}

TEST(QuicPeer, ClientKeyUpdateIsFollowedByThePeer) {
  TempDir root;
  const std::string body = random_body(1 << 20, 3);
  nettest::write_text(root / "b", body);
  GtlsServer server(root.path());
  REQUIRE_SERVER(server);
  auto conn = handshake("localhost", server.port, nullptr);
  ASSERT_TRUE(conn) << conn.error();
  {
    std::lock_guard lock((*conn)->lock);
    (*conn)->connection->key_update_after = 20;
  }
  open_control(**conn);
  for (int i = 0; i < 3; ++i) {
    auto got = fetch(**conn, "/b");
    ASSERT_TRUE(got) << got.error();
    EXPECT_TRUE(*got == body);
  }
  std::lock_guard lock((*conn)->lock);
  EXPECT_GT((*conn)->connection->key_updates(), 0u);
}

// The server restarts behind the relay and, knowing the same reset key,
// answers the old connection's packets with stateless resets that carry
// unpredictable bytes where our connection ID would be. The connection ends
// at once, well before the server's 5 s idle limit, and sends nothing more.
TEST(QuicPeer, ResetFromARestartedServerEndsTheConnectionAtOnce) {
  TempDir root;
  nettest::write_text(root / "a", "before the restart");
  for (const size_t size : {21u, 43u, 1200u}) {
    GtlsServer server(root.path(), {"--timeout=5s"});
    REQUIRE_SERVER(server);
    nettest::UdpRelay relay(server.port, {});
    auto conn = handshake("127.0.0.1", relay.port, nullptr);
    ASSERT_TRUE(conn) << conn.error();
    open_control(**conn);
    auto before = fetch(**conn, "/a");
    ASSERT_TRUE(before) << before.error();
    std::optional<std::array<uint8_t, 16>> token;
    {
      std::lock_guard lock((*conn)->lock);
      token = (*conn)->connection->peer_params.stateless_reset_token;
    }
    ASSERT_TRUE(token) << "the server announced no reset token";
    relay.answer_with_reset(*token, size);
    const auto start = std::chrono::steady_clock::now();
    auto after = fetch(**conn, "/a");
    ASSERT_FALSE(after) << size;
    EXPECT_EQ(after.error(), "QUIC connection closed: stateless reset") << size;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << size;
    EXPECT_GE(relay.resets_sent.load(), 1u);
    // Draining: no packet follows the reset. Packets the client sent before
    // it may still be on their way through a busy relay: they are let in first.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const uint64_t sent = relay.from_client.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(relay.from_client.load(), sent) << size;
    EXPECT_FALSE((*conn)->is_open());
  }
}

// Downloads through a relay that drops 10 % of the datagrams and reorders
// 20 %, each with its own seed: every transfer ends, exact, in bounded wall
// and CPU time (a stall, or a receive thread that spins, trips the bounds).
TEST(QuicPeer, LossyDownloadsAllFinishInBoundedTime) {
  TempDir root;
  const std::string body = random_body(2 << 20, 5);
  nettest::write_text(root / "b", body);
  GtlsServer server(root.path());
  REQUIRE_SERVER(server);
  constexpr int runs = 20;
  int completed = 0;
  double worst_wall = 0, worst_cpu = 0, total_wall = 0;
  for (int seed = 1; seed <= runs; ++seed) {
    nettest::UdpRelay relay(server.port, {0.10, 0.20, static_cast<uint32_t>(seed), 8});
    const auto wall_start = std::chrono::steady_clock::now();
    const auto cpu_start = testsupport::process_cpu_time();
    std::string outcome;
    {
      auto conn = handshake("127.0.0.1", relay.port, nullptr);
      if (!conn) {
        outcome = conn.error();
      } else {
        open_control(**conn);
        auto got = fetch(**conn, "/b");
        outcome = !got ? got.error() : *got == body ? "" : "wrong body";
        (*conn)->close(0, "");
      }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    const double cpu = (testsupport::process_cpu_time() - cpu_start).count();
    completed += outcome.empty();
    worst_wall = std::max(worst_wall, wall);
    worst_cpu = std::max(worst_cpu, cpu);
    total_wall += wall;
    EXPECT_EQ(outcome, "") << "seed " << seed << " after " << wall << " s";
    EXPECT_LT(wall, 20.0) << "seed " << seed;
    EXPECT_LT(cpu, wall) << "seed " << seed;
  }
  std::printf("lossy downloads: %d of %d completed, mean wall %.2f s, worst wall %.2f s, worst CPU %.2f s\n",
              completed, runs, total_wall / runs, worst_wall, worst_cpu);
}

// Server datagrams repeated, cut short, followed by junk or with a byte
// changed, next to the genuine ones and with some loss: the damaged copies
// are dropped or counted once, and every download is exact on a connection
// that stays open.
TEST(QuicPeer, DamagedCopiesOfServerDatagramsChangeNothing) {
  TempDir root;
  const std::string body = random_body(3 << 20, 17);
  nettest::write_text(root / "b", body);
  GtlsServer server(root.path());
  REQUIRE_SERVER(server);
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    nettest::UdpRelay relay(server.port, {0.02, 0.05, seed, 4, 0.3});
    auto conn = handshake("127.0.0.1", relay.port, nullptr);
    ASSERT_TRUE(conn) << "seed " << seed << ": " << conn.error();
    open_control(**conn);
    for (int i = 0; i < 2; ++i) {
      auto got = fetch(**conn, "/b");
      ASSERT_TRUE(got) << "seed " << seed << ": " << got.error();
      EXPECT_TRUE(*got == body) << "seed " << seed;
    }
    EXPECT_TRUE((*conn)->is_open()) << "seed " << seed;
    EXPECT_GT(relay.mangled.load(), 100u) << "seed " << seed;
    (*conn)->close(0, "");
  }
}

// The browser's view of a restart: caddy-like, the origin serves the page
// over TCP (nginx) and over HTTP/3 (the QUIC server behind the relay). The
// QUIC server restarts with the same reset key and resets the old
// connection; the page's request then goes over TCP at once instead of
// waiting 30 s on the dead connection, and the origin counts as broken for
// HTTP/3.
TEST(QuicPeer, RequestOnAResetConnectionGoesOverTcp) {
  if (!nettest::have_program("nginx")) GTEST_SKIP() << "nginx missing";
  TempDir root;
  nettest::write_text(root / "page", "the same page");
  GtlsServer server(root.path(), {}, {}, false);
  REQUIRE_SERVER(server);
  nettest::Nginx nginx(root.path());
  ASSERT_TRUE(nginx.ok()) << nginx.log();
  nettest::UdpRelay relay(server.port, {});
  net::NetClient client;
  client.http3 = true;
  net::Request request;
  request.url = *net::Url::parse("https://localhost:" + std::to_string(nginx.https_port) + "/page");
  request.cache_mode = net::CacheMode::NoStore;
  const auto key = net::PoolKey::from_url(request.url);
  {
    std::lock_guard lock(client.altsvc->mutex);
    net::altsvc::store(*client.altsvc, key, "h3=\":" + std::to_string(relay.port) + "\"", net::altsvc::Clock::now());
  }
  net::spawn_h3_connect(client.altsvc, key, "localhost");
  {
    std::unique_lock lock(client.altsvc->mutex);
    ASSERT_TRUE(client.altsvc->changed.wait_for(lock, std::chrono::seconds(10), [&] {
      auto& entry = client.altsvc->connections[key];
      return entry.connection && net::h3::is_usable(*entry.connection);
    }));
  }
  auto body = [&]() -> std::string {
    auto r = net::fetch(client, request);
    if (!r) return "error: " + r.error();
    return std::string(r->body->begin(), r->body->end());
  };
  const auto h3_before = net::stats::h3_streams.load();
  EXPECT_EQ(body(), "the same page");
  EXPECT_EQ(net::stats::h3_streams.load(), h3_before + 1);
  // A reset token the server handed out, read from its log of sent frames.
  const std::string log = server.log();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(log, m, std::regex("NEW_CONNECTION_ID.*stateless_reset_token=0x([0-9a-f]{32})")));
  std::array<uint8_t, 16> token;
  for (size_t i = 0; i < 16; ++i) token[i] = static_cast<uint8_t>(std::stoi(m[1].str().substr(2 * i, 2), nullptr, 16));
  relay.answer_with_reset(token, 43);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(body(), "the same page");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_GE(relay.resets_sent.load(), 1u);
  // Later requests go over TCP without trying HTTP/3 again.
  std::lock_guard lock(client.altsvc->mutex);
  EXPECT_TRUE(client.altsvc->broken.contains(key));
  EXPECT_FALSE(net::altsvc::lookup(*client.altsvc, key, net::altsvc::Clock::now()));
}


// Faults that stop a lossy transfer for a while or for good: the relay's port
// closing (the kernel answers with port unreachable), all datagrams cut, all
// held back and released at once so the timers expire together, and the
// acknowledgement-only datagrams dropped. Every transfer ends, exact or with
// the idle-timeout error (a pause near the server's 3 s idle limit may end
// the connection, as one for good does), within bounded wall time, and
// waiting costs next to no CPU: no receive or timer loop spins on an error
// or on a deadline already past.
TEST(QuicPeer, StalledTransfersEndWithoutSpinning) {
  TempDir root;
  const std::string body = random_body(1 << 20, 13);
  nettest::write_text(root / "b", body);
  GtlsServer server(root.path(), {"--timeout=3s"});
  REQUIRE_SERVER(server);
  constexpr size_t kAll = SIZE_MAX, kAcks = 100;
  struct Case {
    const char* name;
    bool go_away;          // the relay's port closes for good
    size_t drop_below[2];  // from the client, from the server
    bool hold;             // everything held, then released at once
    int fault_ms;          // how long the fault lasts; 0 for good
  } cases[] = {
      {"relay gone", true, {0, 0}, false, 0},
      {"both ways cut", false, {kAll, kAll}, false, 0},
      {"server cut 1.5 s", false, {0, kAll}, false, 1500},
      {"client cut 1.5 s", false, {kAll, 0}, false, 1500},
      {"all held 1 s", false, {0, 0}, true, 1000},
      {"acks dropped 2 s", false, {kAcks, kAcks}, false, 2000},
  };
  for (const Case& c : cases) {
    nettest::UdpRelay relay(server.port, {0.10, 0.20, 3, 8});
    auto conn = handshake("127.0.0.1", relay.port, nullptr);
    ASSERT_TRUE(conn) << c.name << ": " << conn.error();
    open_control(**conn);
    std::thread fault([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      if (c.go_away) relay.go_away();
      relay.drop_below[0] = c.drop_below[0];
      relay.drop_below[1] = c.drop_below[1];
      relay.hold = c.hold;
      if (c.fault_ms == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(c.fault_ms));
      relay.drop_below[0] = 0;
      relay.drop_below[1] = 0;
      relay.hold = false;
    });
    const auto wall_start = std::chrono::steady_clock::now();
    const auto cpu_start = testsupport::process_cpu_time();
    auto got = fetch(**conn, "/b");
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    const double cpu = (testsupport::process_cpu_time() - cpu_start).count();
    fault.join();
    const std::string outcome = !got ? got.error() : *got == body ? "" : "wrong body";
    std::printf("%s: %s, wall %.2f s, CPU %.2f s\n", c.name, outcome.empty() ? "complete" : outcome.c_str(), wall, cpu);
    if (!outcome.empty()) EXPECT_EQ(outcome, "QUIC connection closed: idle timeout") << c.name;
    EXPECT_EQ((*conn)->is_open(), outcome.empty()) << c.name;
    EXPECT_LT(wall, 15.0 + c.fault_ms / 1000.0) << c.name;
    EXPECT_LT(cpu, std::min(2.0, wall / 2)) << c.name << " after " << wall << " s";
    (*conn)->close(0, "");
  }
}

}  // namespace
}  // namespace net::quic
