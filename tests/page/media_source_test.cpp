// The media byte source against a loopback server that honours (or ignores)
// range requests: which reads cost a new request, and that every read gives
// the bytes at its offset.
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "page/media_source.h"
#include "support/servers.h"

namespace {

constexpr size_t kSize = 4 * 1024 * 1024;

uint8_t byte_at(uint64_t i) { return static_cast<uint8_t>((i * 2654435761u) >> 13); }

enum class Mode { Ranges, IgnoresRanges, RangeFromZero };

// Serves kSize bytes, one request per connection, and records the Range values.
class MediaServer {
 public:
  explicit MediaServer(Mode mode) : mode_(mode), server_([this](int fd, int) { answer(fd); }) {}
  net::Url url() const { return *net::Url::parse("http://127.0.0.1:" + std::to_string(server_.port()) + "/v.webm"); }
  std::vector<std::string> ranges() {
    std::lock_guard lock(mutex_);
    return ranges_;
  }
  // From now on answers share themselves with every origin (CORS).
  void share() {
    std::lock_guard lock(mutex_);
    shared_ = true;
  }
  // From now on requests from byte `from` on are redirected to `to`.
  void redirect(const net::Url& to, uint64_t from) {
    std::lock_guard lock(mutex_);
    elsewhere_ = {to.serialize(), from};
  }
  // From now on every answer, redirects too, carries this
  // Cross-Origin-Resource-Policy.
  void resource_policy(std::string value) {
    std::lock_guard lock(mutex_);
    policy_ = "Cross-Origin-Resource-Policy: " + value + "\r\n";
  }
  // The request heads that came, in order.
  std::vector<std::string> heads() {
    std::lock_guard lock(mutex_);
    return heads_;
  }

 private:
  void answer(int fd) {
    std::string request = nettest::ScriptServer::read_request(fd);
    size_t at = request.find("Range: bytes=");
    uint64_t from = at == std::string::npos ? 0 : std::stoull(request.substr(at + 13));
    std::optional<std::pair<std::string, uint64_t>> elsewhere;
    bool shared = false;
    std::string policy;
    {
      std::lock_guard lock(mutex_);
      shared = shared_;
      policy = policy_;
      heads_.push_back(request);
      ranges_.push_back(at == std::string::npos ? "" : request.substr(at + 13, request.find("\r\n", at) - at - 13));
      elsewhere = elsewhere_;
    }
    if (elsewhere && from >= elsewhere->second) {
      nettest::ScriptServer::send_all(fd, "HTTP/1.1 307 X\r\nLocation: " + elsewhere->first + "\r\n" + policy +
                                              "Content-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    std::string head;
    if (mode_ == Mode::IgnoresRanges || at == std::string::npos) {
      from = 0;
      head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kSize) + "\r\n";
    } else if (from >= kSize) {
      nettest::ScriptServer::send_all(fd, "HTTP/1.1 416 X\r\nContent-Range: bytes */" + std::to_string(kSize) +
                                              "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    } else {
      if (mode_ == Mode::RangeFromZero) from = 0;
      head = "HTTP/1.1 206 X\r\nContent-Range: bytes " + std::to_string(from) + "-" + std::to_string(kSize - 1) +
             "/" + std::to_string(kSize) + "\r\nContent-Length: " + std::to_string(kSize - from) + "\r\n";
    }
    std::string body(kSize - from, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(byte_at(from + i));
    if (shared) head += "Access-Control-Allow-Origin: *\r\n";
    head += policy;
    nettest::ScriptServer::send_all(fd, head + "Connection: close\r\n\r\n" + body);
  }

  Mode mode_;
  std::mutex mutex_;
  std::vector<std::string> ranges_;
  std::vector<std::string> heads_;
  std::string policy_;
  std::optional<std::pair<std::string, uint64_t>> elsewhere_;
  bool shared_ = false;
  nettest::ScriptServer server_;
};

struct Source {
  explicit Source(Mode mode = Mode::Ranges) : server(mode) {}
  MediaServer server;
  std::shared_ptr<std::atomic<bool>> abort = std::make_shared<std::atomic<bool>>(false);
  page::MediaHttpSource source = *page::MediaHttpSource::open(
      {std::make_shared<net::NetClient>(), server.url(), net::Url::parse("http://127.0.0.1/page"), "127.0.0.1"},
      abort);

  // Reads `size` bytes at `offset` in as many reads as it takes; checks every byte.
  void expect_bytes(uint64_t offset, size_t size) {
    std::vector<uint8_t> buffer(size);
    size_t done = 0;
    while (done < size) {
      auto n = source.read_at(offset + done, std::span(buffer).subspan(done));
      ASSERT_TRUE(n) << n.error();
      ASSERT_GT(*n, 0u) << "early end at " << offset + done;
      done += *n;
    }
    for (size_t i = 0; i < size; ++i) ASSERT_EQ(buffer[i], byte_at(offset + i)) << "at " << offset + i;
  }
  size_t reopenings() { return server.ranges().size() - 1; }
};

TEST(MediaHttpSource, SequentialReadsAndSmallBackStepsCostNoRequest) {
  Source s;
  EXPECT_EQ(s.source.total_length(), kSize);
  s.expect_bytes(0, 1024 * 1024);
  s.expect_bytes(1024 * 1024 - 64 * 1024, 64 * 1024);  // from the window
  s.expect_bytes(1024 * 1024, 200 * 1024);             // the stream goes on
  EXPECT_EQ(s.reopenings(), 0u);
}

TEST(MediaHttpSource, NearSeeksReadThroughAndFarSeeksReopenAtTheOffset) {
  Source s;
  s.expect_bytes(0, 4096);
  s.expect_bytes(4096 + 100 * 1024, 4096);  // 100 KiB ahead: read through
  EXPECT_EQ(s.reopenings(), 0u);
  uint64_t far = 4096 + 100 * 1024 + 4096 + 1024 * 1024;
  s.expect_bytes(far, 4096);
  s.expect_bytes(10, 4096);  // before the window: reopened too
  EXPECT_EQ(s.server.ranges(), (std::vector<std::string>{"0-", std::to_string(far) + "-", "10-"}));
}

TEST(MediaHttpSource, TheWindowKeepsTheLastMebibyteOnly) {
  Source s;
  s.expect_bytes(0, 1024 * 1024 + 8192);
  s.expect_bytes(8192, 4096);  // exactly at the window's start
  EXPECT_EQ(s.reopenings(), 0u);
  s.expect_bytes(8191, 1);  // just before it
  EXPECT_EQ(s.reopenings(), 1u);
}

TEST(MediaHttpSource, ServersThatIgnoreOrShiftRangesStillGiveTheRightBytes) {
  for (Mode mode : {Mode::IgnoresRanges, Mode::RangeFromZero}) {
    Source s(mode);
    s.expect_bytes(3 * 1024 * 1024, 4096);
    s.expect_bytes(100, 4096);
    EXPECT_EQ(s.reopenings(), 2u);
  }
}

TEST(MediaHttpSource, EndOfTheResource) {
  Source s;
  s.expect_bytes(kSize - 100, 100);
  std::vector<uint8_t> buffer(8192);
  EXPECT_EQ(s.source.read_at(kSize, buffer), 0u);  // the known length: no request
  EXPECT_EQ(s.source.read_at(kSize + 5, buffer), 0u);
  EXPECT_EQ(s.source.read_at(0, std::span<uint8_t>()), 0u);
  EXPECT_EQ(s.reopenings(), 1u);

  // Without a known length, a 416 answer ends the resource at the offset.
  page::MediaHttpSource unknown({std::make_shared<net::NetClient>(), s.server.url(), std::nullopt, ""},
                                std::nullopt, s.abort);
  EXPECT_EQ(unknown.read_at(kSize + 10, buffer), 0u);
  EXPECT_EQ(s.server.ranges().back(), std::to_string(kSize + 10) + "-");
  auto opened = unknown.open_range(kSize);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->total_length, kSize);
  EXPECT_EQ(opened->first_byte, kSize);
}

TEST(MediaHttpSource, AbortStopsReadsAndSkips) {
  Source s;
  s.expect_bytes(0, 4096);
  s.abort->store(true);
  std::vector<uint8_t> buffer(4096);
  auto n = s.source.read_at(4096, buffer);
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error(), "aborted");
  s.abort->store(false);
  s.expect_bytes(4096, 4096);  // usable again: a new stream
  EXPECT_EQ(s.reopenings(), 1u);
}

TEST(MediaHttpSource, FailuresNameTheirCause) {
  Source s;
  page::MediaHttpSource missing(
      {std::make_shared<net::NetClient>(),
       *net::Url::parse("http://127.0.0.1:" + std::to_string(nettest::free_port()) + "/v"), std::nullopt, ""},
      std::nullopt, s.abort);
  std::vector<uint8_t> buffer(16);
  EXPECT_FALSE(missing.read_at(0, buffer));

  nettest::ScriptServer gone([](int fd, int) {
    nettest::ScriptServer::read_request(fd);
    nettest::ScriptServer::send_all(fd, "HTTP/1.1 404 X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  });
  page::MediaHttpSource not_found(
      {std::make_shared<net::NetClient>(), *net::Url::parse("http://127.0.0.1:" + std::to_string(gone.port()) + "/v"),
       std::nullopt, ""},
      std::nullopt, s.abort);
  auto n = not_found.read_at(0, buffer);
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error(), "HTTP 404");
}

// A source marks itself foreign once an answer came from another origin than
// the page's, or through one: a redirect at the open, and every range
// request after it. Answers of the page's own origin leave it as it was. A
// range answer of another origin than the first answer's fails: bytes of
// one origin never continue another's.
TEST(MediaHttpSource, AnswersFromElsewhereMarkTheSourceForeign) {
  struct Case {
    const char* name;
    uint64_t redirect_from;  // requests from this byte on go to the other server
    bool opaque_page;        // the page has an opaque origin
    bool after_open, seek_reads;
  } cases[] = {
      {"own answers", kSize, false, false, true},
      {"redirected at the open", 0, false, true, true},
      {"redirected at a far seek", 1, false, false, false},
      {"a page of an opaque origin", kSize, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MediaServer own(Mode::Ranges), other(Mode::Ranges);
    if (c.redirect_from < kSize) own.redirect(other.url(), c.redirect_from);
    auto foreign = std::make_shared<std::atomic<bool>>(false);
    page::MediaHttpSource::Target target{std::make_shared<net::NetClient>(), own.url(), std::nullopt, "127.0.0.1",
                                         c.opaque_page ? std::nullopt : own.url().origin_string(), foreign};
    auto source = page::MediaHttpSource::open(std::move(target), nullptr);
    ASSERT_TRUE(source) << source.error();
    EXPECT_EQ(foreign->load(), c.after_open);
    std::vector<uint8_t> buffer(4096);
    auto n = source->read_at(3 * 1024 * 1024, buffer);
    EXPECT_EQ(foreign->load(), c.after_open);
    if (!c.seek_reads) {
      ASSERT_FALSE(n);
      EXPECT_EQ(n.error(), "a range of the media came from another origin than its first bytes");
      EXPECT_EQ(other.ranges().size(), 1u);  // asked, and its bytes left unread
      continue;
    }
    ASSERT_TRUE(n) << n.error();
    ASSERT_GT(*n, 0u);
    EXPECT_EQ(buffer[0], byte_at(3 * 1024 * 1024));
  }
}

// Without CORS the requests are the page's no-cors loads of a video or an
// audio resource: an answer whose Cross-Origin-Resource-Policy keeps it from
// the page fails, at the open, at a redirect on the way and at a later range
// request; the policy leaves CORS requests alone.
TEST(MediaHttpSource, ResourcePoliciesKeepAnswersFromOtherPages) {
  struct Case {
    const char* name;
    const char* page;   // the page's origin: "own" (the first server's), another or "null"
    const char* first;  // the first server's policy, on its redirects too
    const char* later;  // the first server's policy from the seek on
    const char* other;  // with a value, the first server redirects to the other, whose policy it is
    net::CorsMode cors;
    bool opens, seeks;
  } cases[] = {
      {"own page, same-origin", "own", "same-origin", "", nullptr, net::CorsMode::None, true, true},
      {"other page, same-origin", "http://127.0.0.2", "same-origin", "", nullptr, net::CorsMode::None, false, false},
      {"opaque page, same-site", "null", "same-site", "", nullptr, net::CorsMode::None, false, false},
      {"other page, cross-origin", "http://127.0.0.2", "cross-origin", "", nullptr, net::CorsMode::None, true, true},
      {"other page, the policy comes later", "http://127.0.0.2", "", "same-origin", nullptr, net::CorsMode::None, true,
       false},
      {"own page, the redirect's target keeps it", "own", "", "", "same-origin", net::CorsMode::None, false, false},
      {"other page, the redirect keeps it", "http://127.0.0.2", "same-origin", "", "", net::CorsMode::None, false,
       false},
      {"other page, CORS", "http://127.0.0.2", "same-origin", "", nullptr, net::CorsMode::Anonymous, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MediaServer first(Mode::Ranges), other(Mode::Ranges);
    first.share();
    if (*c.first) first.resource_policy(c.first);
    if (c.other) {
      first.redirect(other.url(), 0);
      if (*c.other) other.resource_policy(c.other);
    }
    const bool own = std::string_view(c.page) == "own", opaque = std::string_view(c.page) == "null";
    const net::Url page = own ? first.url() : *net::Url::parse(std::string(opaque ? "http://127.0.0.3" : c.page) + "/");
    page::MediaHttpSource::Target target{std::make_shared<net::NetClient>(), first.url(), page, "127.0.0.1",
                                         opaque ? std::nullopt : page.origin_string(),
                                         std::make_shared<std::atomic<bool>>(false), c.cors};
    target.destination = net::kAudio;
    auto source = page::MediaHttpSource::open(std::move(target), nullptr);
    EXPECT_EQ(bool(source), c.opens) << (source ? "" : source.error());
    const std::vector<std::string> heads = first.heads();
    ASSERT_FALSE(heads.empty());
    EXPECT_NE(heads[0].find("Sec-Fetch-Dest: audio\r\n"), std::string::npos) << heads[0];
    const char* mode = c.cors == net::CorsMode::None ? "Sec-Fetch-Mode: no-cors\r\n" : "Sec-Fetch-Mode: cors\r\n";
    EXPECT_NE(heads[0].find(mode), std::string::npos) << heads[0];
    // A redirect its policy keeps from the page is not followed.
    if (c.other && *c.first) EXPECT_TRUE(other.ranges().empty());
    if (!source) {
      EXPECT_EQ(source.error(), net::kResourcePolicyText);
      continue;
    }
    if (*c.later) first.resource_policy(c.later);
    std::vector<uint8_t> buffer(4096);
    auto n = source->read_at(3 * 1024 * 1024, buffer);
    EXPECT_EQ(bool(n), c.seeks);
    if (!n) EXPECT_EQ(n.error(), net::kResourcePolicyText);
  }
}

// A source the element asks for with CORS carries the page's origin and
// fails where an answer of another origin is not shared with it, at the
// open or at a later range request; shared answers leave it readable.
TEST(MediaHttpSource, CorsSourcesFailWhereTheServerDoesNotShare) {
  struct Case {
    const char* name;
    uint64_t redirect_from;  // requests from this byte on go to the other server
    bool other_shares;
    bool opens, seeks;
  } cases[] = {
      {"own answers", kSize, false, true, true},
      {"redirected at the open, not shared", 0, false, false, false},
      {"redirected at the open, shared", 0, true, true, true},
      {"redirected at a far seek, not shared", 1, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MediaServer own(Mode::Ranges), other(Mode::Ranges);
    if (c.other_shares) other.share();
    if (c.redirect_from < kSize) own.redirect(other.url(), c.redirect_from);
    auto foreign = std::make_shared<std::atomic<bool>>(false);
    page::MediaHttpSource::Target target{std::make_shared<net::NetClient>(), own.url(), own.url(), "127.0.0.1",
                                         own.url().origin_string(), foreign, net::CorsMode::Anonymous};
    auto source = page::MediaHttpSource::open(std::move(target), nullptr);
    EXPECT_EQ(bool(source), c.opens);
    if (!source) continue;
    std::vector<uint8_t> buffer(4096);
    EXPECT_EQ(bool(source->read_at(3 * 1024 * 1024, buffer)), c.seeks);
    EXPECT_FALSE(foreign->load());
  }
}

}  // namespace
