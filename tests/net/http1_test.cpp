#include <sys/socket.h>

#include <unistd.h>

#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "net/client.h"
#include "net/dns.h"
#include "net/http1.h"
#include "net/altsvc.h"
#include "net/pool.h"
#include "support/servers.h"

namespace {

using nettest::ScriptServer;

net::Url url(const std::string& text) { return *net::Url::parse(text); }

std::string body_of(const net::Response& r) { return std::string(r.body->begin(), r.body->end()); }

net::Request get(const std::string& text, uint8_t destination = net::kOther) {
  net::Request request;
  request.url = url(text);
  request.destination = destination;
  return request;
}

// Answers every request on a connection with `response` until the client closes.
ScriptServer::Handler answer_all(std::string response, std::vector<std::string>* requests = nullptr,
                                 std::mutex* mutex = nullptr) {
  return [=](int fd, int) {
    for (;;) {
      std::string request = ScriptServer::read_request(fd);
      if (request.empty()) return;
      if (requests) {
        std::lock_guard lock(*mutex);
        requests->push_back(request);
      }
      ScriptServer::send_all(fd, response);
    }
  };
}

// A GET of a server that answers its first request with `response`.
base::Result<net::Response> fetch_answered_by(const std::string& response) {
  ScriptServer server([&](int fd, int) {
    ScriptServer::read_request(fd);
    ScriptServer::send_all(fd, response);
  });
  net::NetClient client;
  return net::fetch(client, get("http://127.0.0.1:" + std::to_string(server.port()) + "/"));
}

TEST(Http1Request, HeadShapeAndHostLine) {
  net::NetClient client;
  net::Request request = get("http://127.0.0.1:8080/a/b?q=1#frag", net::kDocument);
  const auto fields = net::build_request_headers(client, request);
  const std::string head = net::http1::request_head(request, fields);
  EXPECT_TRUE(head.starts_with("GET /a/b?q=1 HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nUser-Agent: Mozilla/5.0"));
  EXPECT_NE(head.find("\r\nAccept-Encoding: gzip, deflate, br\r\nConnection: keep-alive\r\nSec-Fetch-Site: none\r\n"),
            std::string::npos);
  EXPECT_TRUE(head.ends_with("\r\n\r\n"));
  EXPECT_EQ(net::http1::request_head(get("http://example.test/"), {}),
            "GET / HTTP/1.1\r\nHost: example.test\r\n\r\n");
}

// curl writes the same request line and Host line for the same URLs.
TEST(Http1Request, RequestLineAndHostAgreeWithCurl) {
  if (!nettest::have_program("curl")) GTEST_SKIP() << "curl missing";
  std::mutex mutex;
  std::vector<std::string> seen;
  ScriptServer server(answer_all("HTTP/1.1 204 No Content\r\n\r\n", &seen, &mutex));
  const std::string target = "http://127.0.0.1:" + std::to_string(server.port()) + "/p%20q/r?x=1&y";
  ASSERT_TRUE(nettest::run({"curl", "-s", "-o", "/dev/null", target}));
  net::NetClient client;
  ASSERT_TRUE(net::fetch(client, get(target)));
  ASSERT_EQ(seen.size(), 2u);
  auto first_two_lines = [](const std::string& r) { return r.substr(0, r.find("\r\n", r.find("\r\n") + 2)); };
  EXPECT_EQ(first_two_lines(seen[0]), first_two_lines(seen[1]));
}

TEST(Http1Exchange, KeepAliveReusesOneConnection) {
  ScriptServer server(answer_all("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
  net::NetClient client;
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  for (const char* path : {"/1", "/2", "/3"}) {
    auto r = net::fetch(client, get(base + path));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(body_of(*r), "ok");
  }
  EXPECT_EQ(server.connections(), 1);
}

TEST(Http1Exchange, ServerClosingAKeptConnectionIsRetriedSilently) {
  // Each connection answers one request and then is closed by the server, while
  // the response claims keep-alive.
  ScriptServer server([](int fd, int) {
    ScriptServer::read_request(fd);
    ScriptServer::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    usleep(100'000);
  });
  net::NetClient client;
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  ASSERT_TRUE(net::fetch(client, get(base + "/1")));
  usleep(200'000);
  auto second = net::fetch(client, get(base + "/2"));
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(server.connections(), 2);
}

// A kept connection dropped unanswered is replaced once for a request that
// may be repeated (a safe or idempotent method); any other may already have
// done its work on the server, so it fails and goes out once.
TEST(Http1Exchange, OnlyRepeatableRequestsAreSentAgainOnADroppedConnection) {
  struct Case {
    const char* method;
    bool sent_again;
  } cases[] = {{"GET", true}, {"HEAD", true}, {"OPTIONS", true}, {"PUT", true}, {"DELETE", true},
               {"POST", false}, {"PATCH", false}, {"PROPFIND", false}};
  for (const Case& c : cases) {
    std::atomic<int> sent{0};
    ScriptServer server([&](int fd, int) {
      for (;;) {
        std::string request = ScriptServer::read_request(fd);
        if (request.empty()) return;
        if (request.starts_with(std::string(c.method) + " /submit") && sent++ == 0) return;  // dies unanswered
        ScriptServer::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
      }
    });
    net::NetClient client;
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    ASSERT_TRUE(net::fetch(client, get(base + "/warm")));  // leaves a kept connection
    net::Request request = get(base + "/submit");
    request.method = c.method;
    if (!c.sent_again) request.body = "a=1";
    auto r = net::fetch(client, request);
    EXPECT_EQ(r.has_value(), c.sent_again) << c.method;
    if (!r) {
      EXPECT_EQ(r.error(), "127.0.0.1: connection closed") << c.method;
    }
    EXPECT_EQ(sent.load(), c.sent_again ? 2 : 1) << c.method;
    EXPECT_EQ(server.connections(), c.sent_again ? 2 : 1) << c.method;
  }
}

TEST(Http1Exchange, MalformedResponsesAreErrorsWithTheHost) {
  struct Case {
    std::string response;
    std::string error;
  } cases[] = {
      {"SPDY/3 200 OK\r\n\r\n", "127.0.0.1: not HTTP"},
      {"HTTP/1.1 abc OK\r\n\r\n", "127.0.0.1: bad status"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nshort", "127.0.0.1: body truncated"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "127.0.0.1: bad chunk size"},
      {"HTTP/1.1 200 OK\r\nX: " + std::string(70'000, 'x') + "\r\n\r\n", "127.0.0.1: header line too long"},
      {"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 4\r\n\r\nnope", "127.0.0.1: not a gzip stream"},
  };
  for (const auto& c : cases) {
    auto r = fetch_answered_by(c.response);
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error(), c.error);
  }
}

// A CR inside a field line, or a NUL, never reaches a header value, where a
// redirect, a cookie or a later hop would read it as the end of a line: each
// becomes a blank, and blanks at the ends are trimmed as usual.
TEST(Http1Exchange, BareCarriageReturnsAndNulsBecomeBlanks) {
  struct Case {
    std::string field;  // the line, without its CRLF
    std::string name, value;
  } cases[] = {
      {"X-A: /a\rSet-Cookie: id=1", "x-a", "/a Set-Cookie: id=1"},
      {std::string("X-A: a\0b", 9), "x-a", "a b"},
      {"X-A: a\r\r", "x-a", "a"},
      {std::string("X-A:\0\ra", 7), "x-a", "a"},
      {"X\rA: 1", "x a", "1"},
  };
  for (const auto& c : cases) {
    auto r = fetch_answered_by("HTTP/1.1 200 OK\r\n" + c.field + "\r\nContent-Length: 0\r\n\r\n");
    ASSERT_TRUE(r) << c.value << ": " << r.error();
    ASSERT_FALSE(r->headers.empty()) << c.value;
    EXPECT_EQ(r->headers[0].first, c.name);
    EXPECT_EQ(r->headers[0].second, c.value);
  }
}

// `count` head lines, seeded: fields (at most one in four) among lines
// without a colon, which are ignored.
std::string head_lines(size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    out += rng() % 4 == 0 ? "x-" + std::to_string(i) + ": v\r\n" : std::string(1 + rng() % 40, 'x') + "\r\n";
  }
  return out;
}

TEST(Http1Exchange, HeadsAndTrailersOfMoreThanAThousandLinesFail) {
  // Content-Length and the head lines make 1000 lines, or 1001; likewise the
  // trailer section of a chunked body.
  const std::string length = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n";
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n";
  for (uint32_t seed : {1u, 2u, 3u}) {
    const struct {
      std::string response;
      const char* error;
    } cases[] = {
        {length + head_lines(999, seed) + "\r\nok", nullptr},
        {length + head_lines(1000, seed) + "\r\nok", "127.0.0.1: too many headers"},
        {chunked + head_lines(1000, seed) + "\r\n", nullptr},
        {chunked + head_lines(1001, seed) + "\r\n", "127.0.0.1: too many headers"},
    };
    for (const auto& c : cases) {
      auto r = fetch_answered_by(c.response);
      if (!c.error) {
        ASSERT_TRUE(r) << seed << ": " << r.error();
        EXPECT_EQ(body_of(*r), "ok") << seed;
        continue;
      }
      ASSERT_FALSE(r) << seed << " " << c.error;
      EXPECT_EQ(r.error(), c.error) << seed;
    }
  }
}

// Chunk extensions and bytes before a chunk's line end are read and dropped.
// A server sending megabytes of them for each byte of data would keep a body
// going past every size limit, without end: they may pass the chunk data by
// no more than 64 KiB, which legitimate extensions never come near.
TEST(Http1Exchange, ChunkFramingThatCarriesNoDataEndsTheBody) {
  const std::string filler(60'000, 'e');
  struct Case {
    const char* name;
    std::string chunk;  // repeated 2000 times
    std::string first;  // before the repeated chunks
    std::optional<std::string> body;  // nullopt: the error below
  } cases[] = {
      {"long extensions", "1;" + filler + "\r\nx\r\n", "", std::nullopt},
      {"long chunk ends", "1\r\nx" + filler + "\r\n", "", std::nullopt},
      {"short extensions", "40;name=value;n2=\"quoted\"\r\n" + std::string(64, 'y') + "\r\n",
       "1;" + filler + "\r\nx\r\n", "x" + std::string(2000 * 64, 'y')},
  };
  for (const Case& c : cases) {
    ScriptServer server([&](int fd, int) {
      ScriptServer::read_request(fd);
      ScriptServer::send_all(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + c.first);
      for (int i = 0; i < 2000; ++i) ScriptServer::send_all(fd, c.chunk);
      ScriptServer::send_all(fd, "0\r\n\r\n");
    });
    net::NetClient client;
    auto r = net::fetch(client, get("http://127.0.0.1:" + std::to_string(server.port()) + "/"));
    if (c.body) {
      ASSERT_TRUE(r) << c.name << ": " << r.error();
      EXPECT_EQ(body_of(*r), *c.body) << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error(), "127.0.0.1: chunk extensions too long") << c.name;
    }
  }
}

TEST(Http1Exchange, BytesAfterAResponseNeverAnswerTheNextRequest) {
  // Each connection's first response is followed, a moment later, by bytes
  // no request asked for: a second response, the rest of a larger
  // Content-Length, or a body after a 204. The next request must get its own
  // answer, never those bytes.
  const struct {
    const char* first;
    const char* late;
    int status;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nEVIL", 200},
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 46\r\n\r\nhello",
       "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nEVIL", 200},
      {"HTTP/1.1 204 No Content\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nEVIL", 204},
  };
  for (const auto& c : cases) {
    ScriptServer server([&](int fd, int) {
      for (int answered = 0;; ++answered) {
        std::string request = ScriptServer::read_request(fd);
        if (request.empty()) return;
        if (request.starts_with("GET /1 ")) {
          ScriptServer::send_all(fd, c.first);
          usleep(100'000);
          ScriptServer::send_all(fd, c.late);
        } else {
          ScriptServer::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nREAL");
        }
      }
    });
    net::NetClient client;
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    auto first = net::fetch(client, get(base + "/1"));
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->status, c.status) << c.first;
    usleep(300'000);
    auto second = net::fetch(client, get(base + "/2"));
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(body_of(*second), "REAL") << c.first;
  }
}

TEST(Http1Exchange, InterimResponsesAreSkipped) {
  ScriptServer server(answer_all("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx"));
  net::NetClient client;
  auto r = net::fetch(client, get("http://127.0.0.1:" + std::to_string(server.port()) + "/"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(body_of(*r), "x");
}

// Lines read back from `text` when every read takes `record` bytes (a
// server sending records that small), then the error that ends them.
std::vector<std::string> lines_in_records(const std::string& text, size_t record) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds) != 0) return {"no socket pair"};
  std::thread writer([&, fd = fds[1]] {
    for (size_t pos = 0; pos < text.size(); pos += record) {
      (void)send(fd, text.data() + pos, std::min(record, text.size() - pos), MSG_NOSIGNAL);
    }
    shutdown(fd, SHUT_WR);
  });
  std::vector<std::string> out;
  {
    // Closed before the writer is waited for, so that sends it has left fail.
    net::ConnReader reader{net::Conn(net::Socket(fds[0]))};
    for (;;) {
      auto line = reader.read_line();
      out.push_back(line ? *line : "error: " + line.error());
      if (!line) break;
    }
  }
  writer.join();
  close(fds[1]);
  return out;
}

// The search for a line's end goes on where the last read left it: lines
// found whatever the size of the reads, a CR and its LF in two reads, and
// the longest line allowed against one byte longer.
TEST(Http1Lines, LinesInSmallReadsAreFoundWhole) {
  const std::string longest(65'536, 'a');
  const std::string text = "HTTP/1.1 200 OK\r\nA: b\r\n\r\nno cr\n\n" + longest + "\n" + longest + "b\n";
  for (size_t record : {size_t{1}, size_t{2}, size_t{7}, size_t{4096}}) {
    const std::vector<std::string> expected = {"HTTP/1.1 200 OK", "A: b", "", "no cr", "", longest,
                                               "error: header line too long"};
    EXPECT_EQ(lines_in_records(text, record), expected) << record;
  }
  const std::vector<std::string> cut = {"one", "error: connection closed"};
  EXPECT_EQ(lines_in_records("one\r\ntwo", 1), cut);
}

TEST(RaceTcp, StoresTheOutcomeAndWakesWaiters) {
  net::NetClient client;
  net::RaceSlot slot;
  const auto refused = url("http://127.0.0.1:" + std::to_string(nettest::free_port()) + "/");
  std::thread race([&] {
    net::race_tcp_thread(*client.idle_pool, *client.connections, true, *client.altsvc, slot, refused);
  });
  {
    std::unique_lock lock(client.altsvc->mutex);
    client.altsvc->changed.wait_for(lock, std::chrono::seconds(10), [&] {
      std::lock_guard slot_lock(slot.mutex);
      return slot.result.has_value();
    });
  }
  race.join();
  ASSERT_TRUE(slot.result);
  ASSERT_FALSE(*slot.result);
  EXPECT_TRUE(slot.result->error().starts_with("127.0.0.1: connect failed: ")) << slot.result->error();
}

TEST(IdlePoolTest, BoundsAndStaleness) {
  std::vector<int> fds;
  ScriptServer server([](int fd, int) {
    char c;
    recv(fd, &c, 1, 0);
  });
  net::IdlePool pool;
  auto key = [&](int i) { return net::PoolKey{"http", "h" + std::to_string(i), server.port()}; };
  auto sockets = std::make_shared<net::SocketSet>();
  auto open = [&] { return *net::open_connection({"http", "127.0.0.1", server.port()}, sockets); };
  const auto t0 = net::IdlePool::Clock::now();
  for (int i = 0; i < 7; ++i) pool.put(key(0), open(), t0);
  EXPECT_EQ(pool.count(key(0)), 6u);  // the seventh was closed
  for (int i = 1; i <= 59; ++i) pool.put(key(i), open(), t0 + std::chrono::milliseconds(i));
  EXPECT_EQ(pool.total(), 64u);  // 65 idle: the oldest of the whole pool went
  EXPECT_EQ(pool.count(key(0)), 5u);
  EXPECT_TRUE(pool.take(key(59), t0 + std::chrono::seconds(29)));
  EXPECT_FALSE(pool.take(key(58), t0 + std::chrono::seconds(31)));
  EXPECT_EQ(pool.total(), 0u);  // every connection was idle for 30 s
}

}  // namespace
