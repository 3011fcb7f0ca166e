// The HTTP/2 client against a scripted server (tests/net/fixtures/h2_peer.py,
// raw frames over TLS) that misbehaves on purpose: each fault ends with its
// error, in time, and requests go again only when the server shows it never
// processed them.
#include <sys/resource.h>

#include <chrono>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "net/client.h"
#include "net/pool.h"
#include "net/stats.h"
#include "support/servers.h"
#include "support/testdata.h"

namespace {

using Clock = std::chrono::steady_clock;

class ScriptedPeer {
 public:
  explicit ScriptedPeer(const std::string& mode = "normal") {
    const nettest::TestCa& ca = nettest::test_ca();
    if (ca.localhost.empty()) return;
    // The server picks its own port and names it once it listens: a port
    // chosen here could be taken by another test before the server binds it.
    process_ = std::make_unique<nettest::Process>(
        std::vector<std::string>{"/usr/bin/python3", testsupport::source_path("tests/net/fixtures/h2_peer.py").string(),
                                 "0", ca.localhost.string(), ca.key.string(), (dir_ / "log").string(), mode},
        dir_ / "stderr");
    for (int i = 0; i < 2000 && !port_; ++i) {
      const std::string text = nettest::read_text(dir_ / "log.port");
      if (!text.empty()) port_ = static_cast<uint16_t>(std::stoi(text));
      else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ok_ = port_ != 0;
  }
  bool ok() const { return ok_; }
  std::string url(const std::string& path) const { return "https://localhost:" + std::to_string(port_) + path; }
  std::string log() const { return nettest::read_text(dir_ / "log") + nettest::read_text(dir_ / "stderr"); }
  size_t count(const std::string& pattern) const {
    const std::string text = nettest::read_text(dir_ / "log");
    std::regex re(pattern);
    return std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator());
  }
  // Waits up to 5 s for the log to show `pattern` (the server logs after the client acts).
  bool wait_for(const std::string& pattern) const {
    for (int i = 0; i < 500; ++i) {
      if (count(pattern) > 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  nettest::TempDir dir_;
  uint16_t port_ = 0;
  std::unique_ptr<nettest::Process> process_;
  bool ok_ = false;
};

bool have_python_h2() {
  return nettest::have_program("certtool") && nettest::run({"/usr/bin/python3", "-c", "import hpack"});
}

#define REQUIRE_PEER(peer)                                          \
  if (!have_python_h2()) {                                          \
    if (std::getenv("CI")) FAIL() << "python3-hpack or certtool missing"; \
    GTEST_SKIP() << "python3-hpack or certtool missing";            \
  }                                                                 \
  ASSERT_TRUE((peer).ok()) << (peer).log()

net::Request request(const std::string& url, std::optional<std::string> body = std::nullopt) {
  net::Request r;
  r.url = *net::Url::parse(url);
  r.body = std::move(body);
  r.method = r.body ? "POST" : "GET";
  r.cache_mode = net::CacheMode::NoStore;
  return r;
}

std::string text_of(const net::Response& r) { return std::string(r.body->begin(), r.body->end()); }

// The outcome of a fetch with the seconds it took.
struct Timed {
  base::Result<net::Response> result;
  double seconds;
};

Timed timed_fetch(net::NetClient& client, net::Request r) {
  const auto start = Clock::now();
  auto result = net::fetch(client, std::move(r));
  return {std::move(result), std::chrono::duration<double>(Clock::now() - start).count()};
}

TEST(H2Scripted, StatusLinesAndInformationalResponses) {
  ScriptedPeer peer;
  REQUIRE_PEER(peer);
  net::NetClient client;
  struct Case {
    const char* path;
    int status;         // 0: an error
    const char* text;   // the body, or the error
  } cases[] = {
      {"/ok", 200, "ok"},
      {"/plus", 200, ""},
      {"/early", 200, "after 103"},
      {"/letter", 0, "localhost: HTTP/2 response without :status"},
      {"/nostatus", 0, "localhost: HTTP/2 response without :status"},
      {"/early-end", 0, "localhost: HTTP/2 stream ended after 1xx"},
      {"/data-first", 0, "localhost: HTTP/2 DATA before HEADERS"},
      {"/reset", 0, "localhost: HTTP/2 stream reset (error 2)"},
      {"/interim/64", 200, "ok"},
      {"/interim/65", 0, "localhost: HTTP/2 too many interim responses"},
  };
  for (const Case& c : cases) {
    auto t = timed_fetch(client, request(peer.url(c.path)));
    if (c.status) {
      ASSERT_TRUE(t.result) << c.path << ": " << t.result.error();
      EXPECT_EQ(t.result->status, c.status) << c.path;
      EXPECT_EQ(text_of(*t.result), c.text) << c.path;
      for (const auto& [name, value] : t.result->headers) EXPECT_FALSE(name.starts_with(":")) << c.path;
    } else {
      ASSERT_FALSE(t.result) << c.path;
      EXPECT_EQ(t.result.error(), c.text) << c.path;
    }
    EXPECT_LT(t.seconds, 5) << c.path;
  }
  EXPECT_EQ(peer.count("conn "), 1u) << peer.log();  // stream errors keep the connection
}

// A CR, LF or NUL in a response field fails the request, whether in a head,
// where it would reach a redirect or a cookie, or in the trailers; the
// server sees its stream reset with PROTOCOL_ERROR and the connection stays.
TEST(H2Scripted, FieldsWithLineBreaksFailTheRequest) {
  ScriptedPeer peer;
  REQUIRE_PEER(peer);
  net::NetClient client;
  for (const char* path : {"/crlf-location", "/lf-cookie", "/crlf-trailer"}) {
    auto r = request(peer.url(path));
    r.credentials = true;
    auto t = timed_fetch(client, std::move(r));
    ASSERT_FALSE(t.result) << path;
    EXPECT_EQ(t.result.error(), "localhost: HTTP/2 malformed response: bad field value") << path;
    EXPECT_LT(t.seconds, 5) << path;
  }
  EXPECT_TRUE(peer.wait_for("rst 5 1")) << peer.log();
  EXPECT_EQ(peer.count("rst \\d+ 1\n"), 3u) << peer.log();
  EXPECT_EQ(peer.count("request \\d+ GET /ok"), 0u) << peer.log();  // the redirect was not followed
  EXPECT_FALSE(client.cookie_jar.cookie_header(*net::Url::parse(peer.url("/")), true)) << peer.log();
  EXPECT_EQ(peer.count("conn "), 1u) << peer.log();
}

// The DATA of a response must add up to the Content-Length its head declares:
// a stream ending short is a cut body, not a complete one, and one bringing
// more is malformed. Responses without a declared length, and to 304, end
// where the stream ends.
TEST(H2Scripted, BodiesMustMatchTheirDeclaredLength) {
  ScriptedPeer peer;
  REQUIRE_PEER(peer);
  net::NetClient client;
  struct Case {
    const char* path;
    size_t size;        // the body read, when it is not an error
    const char* error;  // nullptr: a complete body
  } cases[] = {
      {"/length/4/2,2", 4, nullptr},
      {"/length/4/2,2/trailers", 4, nullptr},
      {"/length/0", 0, nullptr},
      {"/length/-/3,5", 8, nullptr},
      {"/length/304", 0, nullptr},
      {"/length/40000/16384,16384,7232", 40000, nullptr},
      {"/length/100/2", 0, "localhost: HTTP/2 body shorter than Content-Length"},
      {"/length/100/2/trailers", 0, "localhost: HTTP/2 body shorter than Content-Length"},
      {"/length/40000/16384,16384", 0, "localhost: HTTP/2 body shorter than Content-Length"},
      {"/length/5", 0, "localhost: HTTP/2 body shorter than Content-Length"},
      {"/length/2/4", 0, "localhost: HTTP/2 more data than Content-Length"},
      {"/length/3/2,2,2", 0, "localhost: HTTP/2 more data than Content-Length"},
  };
  for (const Case& c : cases) {
    auto t = timed_fetch(client, request(peer.url(c.path)));
    if (!c.error) {
      ASSERT_TRUE(t.result) << c.path << ": " << t.result.error();
      EXPECT_EQ(t.result->body->size(), c.size) << c.path;
    } else if (t.result) {
      ADD_FAILURE() << c.path << " read as complete, " << t.result->body->size() << " bytes";
    } else {
      EXPECT_EQ(t.result.error(), c.error) << c.path;
    }
    EXPECT_LT(t.seconds, 5) << c.path;
  }
  // The faults are the streams', not the connection's.
  EXPECT_EQ(peer.count("conn "), 1u) << peer.log();
}

TEST(H2Scripted, ConnectionFaultsEndWithTheirErrorAndGoaway) {
  struct Case {
    const char* mode;
    const char* path;
    const char* error;
    int goaway;  // -1: none expected
  } cases[] = {
      {"bad-preface", "/ok", "localhost: HTTP/2 connection lost: frame of 4740180 bytes", 6},
      {"normal", "/oversized", "localhost: HTTP/2 connection lost: frame of 16385 bytes", 6},
      {"normal", "/window-overflow", "localhost: HTTP/2 connection lost: connection window overflow", 3},
      {"normal", "/continuation-flood", "localhost: HTTP/2 connection lost: header block too large", 1},
      {"normal", "/size-update", "localhost: HTTP/2 connection lost: HPACK: table size update above limit", 9},
      // RST_STREAM for streams the client never opened.
      {"normal", "/flood-rst", "localhost: HTTP/2 connection lost: frame type 3 on idle stream 1001", 1},
      {"normal", "/stop-mid-body", "HTTP/2 connection lost: server closed the connection", -1},
  };
  for (const Case& c : cases) {
    ScriptedPeer peer(c.mode);
    REQUIRE_PEER(peer);
    net::NetClient client;
    auto t = timed_fetch(client, request(peer.url(c.path)));
    ASSERT_FALSE(t.result) << c.path;
    // A connection lost before the response head is retried once, on a new
    // connection that fails the same way.
    EXPECT_NE(t.result.error().find(c.error), std::string::npos) << c.path << ": " << t.result.error();
    EXPECT_LT(t.seconds, 10) << c.path;
    if (c.goaway >= 0) {
      EXPECT_TRUE(peer.wait_for("goaway " + std::to_string(c.goaway))) << c.path << peer.log();
    }
  }
}

// The bytes a flood path of the peer sent before the client went, summed over
// the connections it flooded.
size_t flooded_bytes(const ScriptedPeer& peer) {
  const std::string text = peer.log();
  std::regex re("flood \\S+ (\\d+)");
  size_t total = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
    total += std::stoull((*it)[1].str());
  }
  return total;
}

size_t peak_rss_bytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<size_t>(usage.ru_maxrss) * 1024;
}

TEST(H2Scripted, FloodsOfFramesWithoutProgressEndInTime) {
  for (const char* path : {"/flood-ping", "/flood-settings", "/flood-continuation", "/flood-window",
                           "/flood-stream-window"}) {
    ScriptedPeer peer;
    REQUIRE_PEER(peer);
    net::NetClient client;
    auto t = timed_fetch(client, request(peer.url(path)));
    ASSERT_FALSE(t.result) << path;
    EXPECT_EQ(t.result.error(), "localhost: HTTP/2 connection lost: flood of frames without progress") << path;
    // The server floods for 15 s unless the client ends the connection.
    EXPECT_LT(t.seconds, 10) << path;
    EXPECT_TRUE(peer.wait_for("goaway 11")) << path << peer.log();
    EXPECT_LT(flooded_bytes(peer), size_t{64} << 20) << path << peer.log();
  }
}

TEST(H2Scripted, PingsBetweenTheFramesOfAResponseAreAnswered) {
  ScriptedPeer peer;
  REQUIRE_PEER(peer);
  net::NetClient client;
  for (int i = 0; i < 3; ++i) {
    auto t = timed_fetch(client, request(peer.url("/pings-ok")));
    ASSERT_TRUE(t.result) << t.result.error();
    EXPECT_EQ(text_of(*t.result), "ok");
  }
  EXPECT_EQ(peer.count("conn "), 1u) << peer.log();
}

// The reader applies what it reads as it goes: a server that keeps sending
// never makes it hold more than a little of the stream.
TEST(H2Scripted, AFastServerNeverFillsTheReadersMemory) {
  ScriptedPeer peer;
  REQUIRE_PEER(peer);
  net::NetClient client;
  ASSERT_TRUE(timed_fetch(client, request(peer.url("/ok"))).result);  // the stream the DATA is for
  const size_t before = peak_rss_bytes();
  auto t = timed_fetch(client, request(peer.url("/data-elsewhere")));
  ASSERT_TRUE(t.result) << t.result.error();
  EXPECT_EQ(text_of(*t.result), "ok");
  // 512 MiB went past; a reader that gathers before it parses holds a large
  // part of it.
  EXPECT_LT(peak_rss_bytes() - before, size_t{128} << 20);
  EXPECT_EQ(peer.count("conn "), 1u) << peer.log();
}

TEST(H2Scripted, HeaderListBombResetsOnlyItsStream) {
  ScriptedPeer peer;
  REQUIRE_PEER(peer);
  net::NetClient client;
  auto t = timed_fetch(client, request(peer.url("/many-headers")));
  ASSERT_FALSE(t.result);
  EXPECT_EQ(t.result.error(), "localhost: HTTP/2 response headers too large");
  EXPECT_TRUE(peer.wait_for("rst 1 8")) << peer.log();
  auto after = timed_fetch(client, request(peer.url("/ok")));
  ASSERT_TRUE(after.result) << after.result.error();
  EXPECT_EQ(peer.count("conn "), 1u);
}

TEST(H2Scripted, RetriesOnlyWhatTheServerDidNotProcess) {
  {
    // A GOAWAY below the stream: sent again on a new connection, body and all.
    ScriptedPeer peer;
    REQUIRE_PEER(peer);
    net::NetClient client;
    for (auto body : {std::optional<std::string>(), std::optional<std::string>("posted")}) {
      auto t = timed_fetch(client, request(peer.url("/goaway-first"), body));
      ASSERT_TRUE(t.result) << t.result.error();
      EXPECT_EQ(text_of(*t.result), "second connection");
    }
  }
  {
    // REFUSED_STREAM: once more, and the second refusal is the answer.
    ScriptedPeer peer;
    REQUIRE_PEER(peer);
    net::NetClient client;
    auto t = timed_fetch(client, request(peer.url("/refuse")));
    ASSERT_FALSE(t.result);
    EXPECT_EQ(t.result.error(), "localhost: HTTP/2 stream reset (error 7)");
    EXPECT_EQ(peer.count("request \\d+ GET /refuse"), 2u);
  }
  {
    // A connection lost after a GET's head went out: the GET goes again.
    ScriptedPeer peer;
    REQUIRE_PEER(peer);
    net::NetClient client;
    auto t = timed_fetch(client, request(peer.url("/close")));
    ASSERT_FALSE(t.result);
    EXPECT_EQ(peer.count("request \\d+ GET /close"), 2u);
  }
  {
    // A connection lost after a POST's body went out: an error, never a replay.
    ScriptedPeer peer("no-answer-after-body");
    REQUIRE_PEER(peer);
    net::NetClient client;
    auto t = timed_fetch(client, request(peer.url("/ok"), std::string(1000, 'b')));
    ASSERT_FALSE(t.result);
    EXPECT_NE(t.result.error().find("HTTP/2 connection lost: server closed the connection"), std::string::npos)
        << t.result.error();
    EXPECT_EQ(peer.count("request \\d+ POST /ok"), 1u) << peer.log();
    EXPECT_EQ(peer.count("data 1 1000 1"), 1u) << peer.log();
  }
}

TEST(H2Scripted, ConcurrentStreamLimitOpensASecondConnection) {
  ScriptedPeer peer("two-streams");
  REQUIRE_PEER(peer);
  net::NetClient client;
  // A first exchange has the server's SETTINGS applied; then two requests
  // the server never answers hold both of the connection's streams, and a
  // third opens a second connection.
  ASSERT_TRUE(net::fetch(client, request(peer.url("/ok"))));
  std::vector<std::thread> hung;
  for (int i = 0; i < 2; ++i) hung.emplace_back([&] { (void)net::fetch(client, request(peer.url("/silent"))); });
  ASSERT_TRUE(peer.wait_for("request 5 GET /silent")) << peer.log();
  auto t = timed_fetch(client, request(peer.url("/ok")));
  ASSERT_TRUE(t.result) << t.result.error();
  EXPECT_EQ(peer.count("conn "), 2u) << peer.log();
  client.cancel_connections();
  for (auto& h : hung) h.join();
}

TEST(H2Scripted, AWindowNeverOpenedStallsTheUploadInTime) {
  ScriptedPeer peer("no-window");
  REQUIRE_PEER(peer);
  net::NetClient client;
  ASSERT_TRUE(net::fetch(client, request(peer.url("/ok"))));  // the server's window of 0 applies
  auto t = timed_fetch(client, request(peer.url("/ok"), std::string(1000, 'b')));
  ASSERT_FALSE(t.result);
  EXPECT_EQ(t.result.error(), "localhost: HTTP/2 flow control stalled");
  EXPECT_GE(t.seconds, 30);
  EXPECT_LT(t.seconds, 33);
  EXPECT_TRUE(peer.wait_for("rst 3 8")) << peer.log();
}

// An upload that cannot go on, for want of a window or of room in the
// socket, fails when its attempt's time is up, and is not sent again.
// Window updates count as progress while a body waits for them: a server
// that opens the window one byte at a time still gets the whole upload.
TEST(H2Scripted, AnUploadTakesAWindowOpenedByteByByte) {
  ScriptedPeer peer("drip-window");
  REQUIRE_PEER(peer);
  net::NetClient client;
  auto t = timed_fetch(client, request(peer.url("/ok"), std::string(200000, 'b')));
  ASSERT_TRUE(t.result) << t.result.error() << peer.log();
  EXPECT_EQ(text_of(*t.result), "ok");
  EXPECT_EQ(peer.count("goaway"), 0u) << peer.log();
}

TEST(H2Scripted, ABlockedUploadFailsAtTheAttemptsDeadline) {
  struct Case {
    const char* mode;
    const char* path;
    size_t body;
    const char* error;
  } cases[] = {
      {"no-window", "/ok", 1000, "localhost: HTTP/2 flow control stalled"},
      // More than the socket buffers of both ends hold.
      {"wide-window", "/stop-reading", size_t{64} << 20, "localhost: HTTP/2 write failed: timed out"},
  };
  for (const Case& c : cases) {
    ScriptedPeer peer(c.mode);
    REQUIRE_PEER(peer);
    net::NetClient client;
    client.h2_attempt_time = std::chrono::seconds(2);
    ASSERT_TRUE(net::fetch(client, request(peer.url("/ok")))) << c.mode;  // the server's windows apply
    auto t = timed_fetch(client, request(peer.url(c.path), std::string(c.body, 'b')));
    ASSERT_FALSE(t.result) << c.mode;
    EXPECT_EQ(t.result.error(), c.error) << c.mode;
    EXPECT_GE(t.seconds, 1.9) << c.mode;
    EXPECT_LT(t.seconds, 10) << c.mode;
    EXPECT_EQ(peer.count("request \\d+ POST"), 1u) << c.mode << peer.log();
  }
}

// A request given up before its head resets its stream at once; the
// connection goes on serving other requests.
TEST(H2Scripted, AnAbortBeforeTheHeadResetsTheStream) {
  ScriptedPeer peer;
  REQUIRE_PEER(peer);
  net::NetClient client;
  net::Request silent = request(peer.url("/silent"));
  silent.abort = std::make_shared<net::SocketSet>();
  std::thread aborter([&peer, abort = silent.abort] {
    peer.wait_for("request 1 GET /silent");
    abort->cancel();
  });
  auto t = timed_fetch(client, std::move(silent));
  aborter.join();
  ASSERT_FALSE(t.result);
  EXPECT_EQ(t.result.error(), "the request was aborted");
  EXPECT_LT(t.seconds, 5);
  EXPECT_TRUE(peer.wait_for("rst 1 8")) << peer.log();
  auto after = timed_fetch(client, request(peer.url("/ok")));
  ASSERT_TRUE(after.result) << after.result.error();
  EXPECT_EQ(peer.count("conn "), 1u) << peer.log();
}

}  // namespace
