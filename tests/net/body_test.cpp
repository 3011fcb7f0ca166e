#include "net/body.h"

#include <linux/sockios.h>
#include <malloc.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "image/inflate.h"
#include "net/client.h"
#include "net/http1.h"
#include "support/allocations.h"
#include "support/cpu_time.h"
#include "support/servers.h"
#include "support/testdata.h"

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

std::vector<uint8_t> fixture(const std::string& name) {
  auto text = nettest::read_text(testsupport::source_path("tests/net/fixtures/" + name));
  return std::vector<uint8_t>(text.begin(), text.end());
}

base::Result<std::vector<uint8_t>> decode(const std::string& coding, const std::string& file) {
  return net::decode_content(Headers{{"Content-Encoding", coding}}, fixture(file));
}

TEST(DecodeContent, FixturesOfEveryEncoderDecodeToTheOriginal) {
  const auto plain = fixture("plain.txt");
  struct Case {
    const char* coding;
    const char* file;
  } cases[] = {{"gzip", "plain.gzip.gz"}, {"gzip", "plain.pigz.gz"},   {"GZIP", "named.gz"},
               {"gzip", "all-flags.gz"},  {"gzip", "two-members.gz"}, {"gzip", "junk-after.gz"},
               {"deflate", "plain.zlib"}, {"deflate", "plain.deflate"}, {"x-gzip", "plain.gzip.gz"},
               {"br", "plain.br"}, {"gzip, br", "plain.br"}};
  for (const auto& c : cases) {
    auto out = decode(c.coding, c.file);
    ASSERT_TRUE(out) << c.file << ": " << out.error();
    EXPECT_EQ(*out, plain) << c.file;
  }
}

TEST(DecodeContent, CorruptBodiesAreErrorsNotRawBytes) {
  struct Case {
    const char* coding;
    const char* file;
    const char* message;
  } cases[] = {{"gzip", "bad-crc.gz", "gzip: CRC mismatch"},
               {"gzip", "bad-length.gz", "gzip: length mismatch"},
               {"gzip", "truncated.gz", nullptr},
               {"gzip", "plain.txt", "not a gzip stream"},
               {"deflate", "corrupt.zlib", nullptr},
               {"br", "truncated.br", nullptr},
               {"br", "plain.gzip.gz", nullptr}};
  for (const auto& c : cases) {
    auto out = decode(c.coding, c.file);
    ASSERT_FALSE(out) << c.file << " gave " << out->size() << " bytes";
    if (c.message) {
      EXPECT_EQ(out.error(), c.message);
    }
  }
}

TEST(DecodeContent, UnknownOrMissingEncodingLeavesBytesAlone) {
  const auto bytes = fixture("plain.gzip.gz");
  EXPECT_EQ(*net::decode_content({}, bytes), bytes);
  EXPECT_EQ(*net::decode_content(Headers{{"content-encoding", "identity"}}, bytes), bytes);
  EXPECT_FALSE(net::has_content_encoding(Headers{{"content-encoding", "identity"}}));
  EXPECT_TRUE(net::has_content_encoding(Headers{{"Content-Encoding", "x-gzip"}}));
}

// A gzip body of 1 + 258 × copies zero bytes: one literal, then copies of
// 258 bytes at distance 1 in a fixed-code block (13 bits each), so that a few
// hundred kilobytes inflate to tens of megabytes.
std::vector<uint8_t> gzip_zeros(size_t copies) {
  std::vector<uint8_t> out = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 0xFF};
  uint64_t pending = 0;
  int count = 0;
  auto put = [&](uint32_t value, int bits) {
    pending |= uint64_t{value} << count;
    for (count += bits; count >= 8; count -= 8, pending >>= 8) out.push_back(static_cast<uint8_t>(pending));
  };
  auto code = [&](uint32_t value, int bits) {  // Huffman codes go most significant bit first
    uint32_t reversed = 0;
    for (int i = 0; i < bits; ++i) reversed |= (value >> i & 1) << (bits - 1 - i);
    put(reversed, bits);
  };
  put(1, 1);  // final block
  put(1, 2);  // fixed codes
  code(0x30, 8);  // literal 0
  for (size_t i = 0; i < copies; ++i) {
    code(0xC5, 8);  // length 258
    code(0, 5);     // distance 1
  }
  code(0, 7);  // end of block
  if (count) put(0, 8 - count);
  const uint64_t size = 1 + 258 * uint64_t{copies};
  const std::vector<uint8_t> zeros(65536, 0);
  uint32_t crc = 0;
  for (uint64_t left = size; left > 0; left -= std::min<uint64_t>(left, zeros.size()))
    crc = image::inflate::crc32(zeros.data(), std::min<uint64_t>(left, zeros.size()), crc);
  for (uint32_t v : {crc, static_cast<uint32_t>(size)})
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return out;
}

// A gzip member holding `data` in one stored (uncompressed) block.
std::vector<uint8_t> gzip_stored(std::span<const uint8_t> data) {
  std::vector<uint8_t> out = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 0xFF, 1};
  const auto len = static_cast<uint16_t>(data.size());
  for (uint16_t v : {len, static_cast<uint16_t>(~len)}) out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)});
  out.insert(out.end(), data.begin(), data.end());
  const uint32_t crc = image::inflate::crc32(data.data(), data.size(), 0);
  for (uint32_t v : {crc, static_cast<uint32_t>(data.size())})
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return out;
}

TEST(DecodeContent, ManyGzipMembersDecodeInLinearTime) {
  // Tens of thousands of short members, after a first member of 10 MB that
  // leaves megabytes of spare capacity: each member used to zero-fill all of
  // it again, hours of work for 1 MB of body.
  // Seed 3: only empty members, 9 MB of them (whose reserve, four times that,
  // is larger than a processor cache), which leave the buffer empty.
  for (uint32_t seed : {1u, 2u, 3u}) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> body = seed == 1 ? gzip_zeros(40'000) : std::vector<uint8_t>{};
    std::vector<uint8_t> expected(seed == 1 ? 1 + 258 * 40'000 : 0, 0);
    for (int i = 0; i < (seed == 3 ? 400'000 : 30'000); ++i) {
      std::vector<uint8_t> data(rng() % 3 == 0 || seed == 3 ? 0 : rng() % 60);
      for (auto& b : data) b = static_cast<uint8_t>(rng());
      const auto member = gzip_stored(data);
      body.insert(body.end(), member.begin(), member.end());
      expected.insert(expected.end(), data.begin(), data.end());
    }
    const auto cpu = testsupport::process_cpu_time();
    auto out = net::decode_content(Headers{{"Content-Encoding", "gzip"}}, body);
    ASSERT_TRUE(out) << out.error();
    EXPECT_TRUE(*out == expected) << seed;
    EXPECT_LT((testsupport::process_cpu_time() - cpu).count(), 3.0) << seed;
  }
}

Headers gzip_typed(const char* type) { return {{"Content-Encoding", "gzip"}, {"Content-Type", type}}; }

TEST(DecodedBudget, BodiesAPageReadsWholeDecodeNoFurtherThanTheWholeBodyLimit) {
  const auto bomb = gzip_zeros(300'000);  // 77 MB from 488 kB
  struct Case {
    const char* type;
    bool read_whole;
    bool decodes;
  } cases[] = {{"image/png", false, false},        {"text/css", false, false},
               {"application/javascript", false, false}, {"image/svg+xml", false, false},
               {"application/octet-stream", true, false}, {"application/octet-stream", false, true},
               {"application/x-tar", false, true}};
  const uint64_t before = net::decoded_bytes_held();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + (c.read_whole ? " read whole" : ""));
    Headers headers = gzip_typed(c.type);
    auto out = net::decode_response_body(headers, bomb, net::decoded_size_limit(headers, c.read_whole));
    ASSERT_EQ(bool(out), c.decodes) << (out ? "decoded" : out.error());
    if (out) {
      EXPECT_EQ((*out)->size(), 1 + 258 * 300'000u);
      EXPECT_GE(net::decoded_bytes_held(), before + (*out)->size());
    } else {
      EXPECT_EQ(out.error(), "gzip: inflate: output too large");
    }
  }
  EXPECT_EQ(net::decoded_bytes_held(), before);
}

TEST(DecodedBudget, BodiesHeldTogetherShareOneBudget) {
  const uint64_t before = net::decoded_bytes_held();
  net::set_decoded_budget(before + 12'000'000);
  // 3.1 MB each once decoded; 5 MB of buffer while decoding.
  const auto body = gzip_zeros(12'000);
  Headers headers = gzip_typed("application/octet-stream");
  std::vector<std::shared_ptr<const std::vector<uint8_t>>> held;
  for (int i = 0; i < 3; ++i) {
    Headers h = headers;
    auto out = net::decode_response_body(h, body, net::decoded_size_limit(h, false));
    ASSERT_TRUE(out) << i << ": " << out.error();
    EXPECT_FALSE(net::find_header(h, "content-encoding"));
    held.push_back(std::move(*out));
  }
  // A fourth body does not fit while the three are held, and leaves nothing taken.
  const uint64_t three = net::decoded_bytes_held();
  Headers h = headers;
  EXPECT_FALSE(net::decode_response_body(h, body, net::decoded_size_limit(h, false)));
  EXPECT_EQ(net::decoded_bytes_held(), three);
  // The plain decoder counts while it works: it fails too.
  EXPECT_FALSE(net::decode_content(headers, body));
  held.pop_back();
  h = headers;
  EXPECT_TRUE(net::decode_response_body(h, body, net::decoded_size_limit(h, false)));
  held.clear();
  EXPECT_EQ(net::decoded_bytes_held(), before);
  EXPECT_TRUE(net::decode_content(headers, body));
  net::set_decoded_budget(net::kDecodedBudget);
}

// Whatever type their server claims, bodies fetched whole (pictures, style
// sheets, scripts, fonts, documents) and pictures streamed are refused past the
// whole-body limit; a download of a type that may be large decodes in full.
TEST(DecodedBudget, BodiesFetchedWholeAreRefusedEarly) {
  const auto bomb = gzip_zeros(300'000);
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                           std::to_string(bomb.size()) + "\r\nContent-Type: application/octet-stream\r\n\r\n";
  nettest::ScriptServer server([&](int fd, int) {
    while (!nettest::ScriptServer::read_request(fd).empty())
      nettest::ScriptServer::send_all(fd, head + std::string(bomb.begin(), bomb.end()));
  });
  net::NetClient client;
  auto request = [&](uint8_t destination) {
    net::Request r;
    r.url = *net::Url::parse("http://127.0.0.1:" + std::to_string(server.port()) + "/bomb");
    r.destination = destination;
    return r;
  };
  for (uint8_t destination : {net::kImage, net::kImage, net::kStyle, net::kOther, net::kDocument}) {
    auto whole = net::fetch(client, request(destination));
    ASSERT_FALSE(whole) << int{destination};
    EXPECT_EQ(whole.error(), "127.0.0.1: gzip: inflate: output too large") << int{destination};
  }
  auto streamed = net::fetch_stream(client, request(net::kImage));
  EXPECT_FALSE(streamed);
  auto download = net::fetch_stream(client, request(net::kOther));
  ASSERT_TRUE(download) << download.error();
  EXPECT_EQ(download->body.known_size(), 1 + 258 * 300'000u);
}

TEST(MemoryBody, ReadsTextExactCountsAndEnds) {
  auto bytes = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{'a', 'b', 'c', 0xFF});
  net::Body body = net::Body::memory(bytes);
  uint8_t two[2];
  ASSERT_TRUE(body.read_exact(two, 2));
  EXPECT_EQ(two[1], 'b');
  std::string text = "kept";
  EXPECT_EQ(body.read_to_string(text).error(), "stream did not contain valid UTF-8");
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(body.read_exact(two, 1).error(), "failed to fill whole buffer");
  net::Body empty;
  EXPECT_EQ(*empty.read(two, 2), 0u);
}

// A memory body nothing was read from hands over the bytes it holds, the
// same storage; once reading began, or for any other body, it hands none.
TEST(MemoryBody, UnreadBytesAreSharedNotCopied) {
  auto bytes = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{'a', 'b', 'c'});
  net::Body body = net::Body::memory(bytes);
  EXPECT_EQ(body.unread_memory().get(), bytes.get());
  EXPECT_EQ(body.unread_memory().get(), bytes.get());  // asking reads nothing
  uint8_t one[1];
  ASSERT_TRUE(body.read_exact(one, 1));
  EXPECT_EQ(body.unread_memory(), nullptr);
  EXPECT_EQ(net::Body().unread_memory(), nullptr);
  EXPECT_EQ(net::Body::memory(nullptr).unread_memory(), nullptr);
}

// One response over a real socket: the server writes `raw` and closes.
struct Exchange {
  nettest::ScriptServer server;
  std::shared_ptr<net::IdlePool> pool = std::make_shared<net::IdlePool>();
  net::PoolKey key{"http", "127.0.0.1", 0};
  std::optional<net::ConnReader> conn;

  explicit Exchange(std::string raw, bool close_after = true)
      : server([raw, close_after](int fd, int) {
          nettest::ScriptServer::send_all(fd, raw);
          if (!close_after) {
            char c;
            recv(fd, &c, 1, 0);  // hold the connection until the client drops it
          }
        }) {
    key.port = server.port();
    auto opened = net::open_connection(key, pool->sockets);
    if (opened) conn.emplace(std::move(*opened));
  }

  base::Result<net::http1::ResponseHead> head() { return net::http1::read_response_head(*conn); }

  net::Body body(const net::http1::ResponseHead& head) {
    net::Http1Body b{std::move(conn), net::http1::body_framing(head), key, pool,
                     net::http1::keeps_alive(head, net::http1::body_framing(head)), false};
    return net::Body(std::move(b));
  }
};

std::string read_all(net::Body& body, std::string* error = nullptr) {
  std::vector<uint8_t> out;
  auto n = body.read_to_end(out);
  if (!n && error) *error = n.error();
  return std::string(out.begin(), out.end());
}

TEST(Http1Body, ChunkedWithExtensionsAndTrailersReturnsTheConnection) {
  Exchange ex(
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"
      "5;name=value\r\nhello\r\n7\r\n, world\r\n0\r\nExpires: never\r\n\r\n",
      false);
  auto head = ex.head();
  ASSERT_TRUE(head) << head.error();
  auto body = ex.body(*head);
  EXPECT_EQ(read_all(body), "hello, world");
  EXPECT_EQ(ex.pool->count(ex.key), 1u);
}

TEST(Http1Body, FramingErrors) {
  struct Case {
    const char* raw;
    const char* error;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n-5\r\nhello\r\n", "bad chunk size"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nfg\r\nhello\r\n", "bad chunk size"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n\r\n", "bad chunk size"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\na\r\nhel", "body truncated"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello", "body truncated"},
  };
  for (const auto& c : cases) {
    Exchange ex(c.raw);
    auto head = ex.head();
    ASSERT_TRUE(head) << head.error();
    auto body = ex.body(*head);
    std::string error;
    read_all(body, &error);
    EXPECT_EQ(error, c.error) << c.raw;
    EXPECT_EQ(ex.pool->count(ex.key), 0u);
    std::vector<uint8_t> more;
    EXPECT_EQ(body.read_to_end(more).error(), "connection closed after an error");
  }
}

TEST(Http1Body, LengthAndUntilClose) {
  {
    Exchange ex("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false);
    auto head = ex.head();
    auto body = ex.body(*head);
    EXPECT_EQ(read_all(body), "hello");
    EXPECT_EQ(ex.pool->count(ex.key), 1u);
  }
  {
    Exchange ex("HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nhello and more");
    auto head = ex.head();
    EXPECT_EQ(net::http1::body_framing(*head).state, net::Framing::State::UntilClose);
    EXPECT_FALSE(net::http1::keeps_alive(*head, net::http1::body_framing(*head)));
    auto body = ex.body(*head);
    EXPECT_EQ(read_all(body), "hello and more");
    EXPECT_EQ(ex.pool->count(ex.key), 0u);
  }
}

TEST(Http1Body, ExtraBytesAfterTheBodyKeepTheConnectionOutOfThePool) {
  Exchange ex("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA", false);
  auto head = ex.head();
  auto body = ex.body(*head);
  EXPECT_EQ(read_all(body), "hello");
  EXPECT_EQ(ex.pool->count(ex.key), 0u);
}

TEST(Http1Body, DroppedHalfReadClosesTheConnection) {
  Exchange ex("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello", false);
  auto head = ex.head();
  {
    auto body = ex.body(*head);
    uint8_t buffer[3];
    EXPECT_EQ(*body.read(buffer, 3), 3u);
  }
  EXPECT_EQ(ex.pool->count(ex.key), 0u);
}

TEST(Http1Body, WholeBodyLimit) {
  Exchange ex("HTTP/1.1 200 OK\r\nContent-Length: 104857600\r\n\r\nhello", false);
  auto head = ex.head();
  auto body = ex.body(*head);
  auto all = net::read_body_to_vec(body);
  ASSERT_FALSE(all);
  EXPECT_EQ(all.error(), "too large");
}

// Whole bodies come back byte for byte whatever the framing and wherever its
// pieces fall against the client's read sizes; one of known size fills a buffer
// of exactly its size, or from 8 MiB on one rounded up to whole 2 MiB pages.
TEST(Http1Body, WholeBodiesAcrossReadBoundaries) {
  std::string bytes(1'200'000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
  constexpr size_t kRoundedFrom = 8u << 20;
  std::string large((9u << 20) + 5, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 2246822519u) >> 11);
  auto chunked = [&](std::initializer_list<size_t> sizes) {
    std::string raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    size_t at = 0;
    for (size_t size : sizes) {
      char line[32];
      std::snprintf(line, sizeof line, "%zx\r\n", size);
      raw += line + bytes.substr(at, size) + "\r\n";
      at += size;
    }
    return std::pair(raw + "0\r\n\r\n", bytes.substr(0, at));
  };
  const std::pair<std::string, std::string> cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 1200000\r\n\r\n" + bytes, bytes},
      {"HTTP/1.1 200 OK\r\nContent-Length: 4096\r\n\r\n" + bytes.substr(0, 4096), bytes.substr(0, 4096)},
      {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(large.size()) + "\r\n\r\n" + large, large},
      {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kRoundedFrom) + "\r\n\r\n" + large.substr(0, kRoundedFrom),
       large.substr(0, kRoundedFrom)},
      chunked({4095, 1, 4097, 262'143, 262'145, 1, 300'000}),
      chunked({1, 2, 3}),
      {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + bytes, bytes},
      {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + bytes.substr(0, 4097), bytes.substr(0, 4097)},
  };
  for (const auto& [raw, expected] : cases) {
    Exchange ex(raw);
    auto head = ex.head();
    ASSERT_TRUE(head) << head.error();
    auto body = ex.body(*head);
    const bool known = body.known_size().has_value();
    auto all = net::read_body_to_vec(body);
    ASSERT_TRUE(all) << all.error();
    EXPECT_TRUE(std::string(all->begin(), all->end()) == expected) << raw.substr(0, 60) << " " << all->size();
    if (known && expected.size() < kRoundedFrom) {
      EXPECT_EQ(all->capacity(), expected.size());
    }
    if (known && expected.size() >= kRoundedFrom) {
      EXPECT_EQ((all->capacity() + 32) % (2u << 20), 0u) << all->capacity();
      EXPECT_LT(all->capacity(), expected.size() + (2u << 20));
    }
  }
}

// A body cut short leaves its buffer holding exactly the bytes that arrived,
// after what it held before, however much room was reserved for the rest and
// whatever that room held (allocations come back filled with garbage here).
TEST(Http1Body, CutBodiesHoldOnlyTheBytesThatArrived) {
  std::string bytes(600'000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(1 + (i * 2654435761u >> 13) % 255);
  const struct Case {
    std::string raw;
    size_t arrived;
    const char* error;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + bytes.substr(0, 300'000), 300'000, "body truncated"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n" + bytes.substr(0, 7), 7, "body truncated"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7a120\r\n" + bytes.substr(0, 200'000), 200'000,
       "body truncated"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n" + bytes.substr(0, 3) + "\r\n493e0\r\n" +
           bytes.substr(3, 250'000),
       250'003, "body truncated"},
      {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + bytes.substr(0, 450'000), 450'000, ""},
  };
  testsupport::DirtyAllocations dirty(165);
  for (const auto& c : cases) {
    for (size_t reserve : {size_t{0}, size_t{4'096}, size_t{2'000'000}}) {
      Exchange ex(c.raw);
      auto head = ex.head();
      ASSERT_TRUE(head) << head.error();
      auto body = ex.body(*head);
      std::vector<uint8_t> out = {'a', 'b', 'c'};
      out.reserve(reserve);
      auto n = body.read_to_end(out);
      EXPECT_EQ(n ? "" : n.error(), c.error) << c.raw.substr(0, 60) << " reserve " << reserve;
      ASSERT_EQ(out.size(), 3 + c.arrived) << c.raw.substr(0, 60) << " reserve " << reserve;
      EXPECT_TRUE(std::string(out.begin(), out.end()) == "abc" + bytes.substr(0, c.arrived))
          << c.raw.substr(0, 60) << " reserve " << reserve;
    }
  }
}

// A server answering each request with a body of `size` bytes sent in
// `pieces` equal pieces a pause apart, the head alone first, keeping the
// connection for further requests.
nettest::ScriptServer::Handler slow_pieces(const std::string& bytes, size_t pieces, int pause_ms,
                                           bool close_midway = false) {
  return [bytes, pieces, pause_ms, close_midway](int fd, int) {
    while (!nettest::ScriptServer::read_request(fd).empty()) {
      nettest::ScriptServer::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bytes.size()) + "\r\n\r\n");
      const size_t piece = bytes.size() / pieces;
      for (size_t i = 0; i < pieces; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
        if (close_midway && i == pieces / 2) return;
        nettest::ScriptServer::send_all(fd, bytes.substr(i * piece, i + 1 == pieces ? std::string::npos : piece));
      }
    }
  };
}

struct SlowExchange {
  nettest::ScriptServer server;
  std::shared_ptr<net::IdlePool> pool = std::make_shared<net::IdlePool>();
  net::PoolKey key{"http", "127.0.0.1", 0};

  explicit SlowExchange(nettest::ScriptServer::Handler handler) : server(std::move(handler)) {
    key.port = server.port();
  }

  // Sends a request on a pooled connection (or a new one) and reads the head.
  base::Result<net::Body> request() {
    auto conn = pool->take(key);
    if (!conn) {
      auto opened = net::open_connection(key, pool->sockets);
      if (!opened) return base::fail(opened.error());
      conn.emplace(std::move(*opened));
    }
    const std::string text = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (auto sent = conn->write_all(reinterpret_cast<const uint8_t*>(text.data()), text.size()); !sent) {
      return base::fail(sent.error());
    }
    auto head = net::http1::read_response_head(*conn);
    if (!head) return base::fail(head.error());
    return net::Body(net::Http1Body{std::move(conn), net::http1::body_framing(*head), key, pool,
                                    net::http1::keeps_alive(*head, net::http1::body_framing(*head)), true});
  }
};

std::string patterned(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
  return bytes;
}

// Reads of a body of known length arriving slowly return each piece as it
// comes (a read waits only a moment for more), end with exact bytes, and give
// the connection back to the pool waking at each byte again, so the next
// response's head (far smaller than the body) is read at once.
TEST(Http1Body, SlowBodiesOfKnownLengthArriveAPieceAtATime) {
  const std::string bytes = patterned(400'000);
  SlowExchange ex(slow_pieces(bytes, 4, 100));
  for (int i = 0; i < 2; ++i) {
    auto body = ex.request();
    ASSERT_TRUE(body) << body.error();
    std::vector<uint8_t> out(bytes.size());
    auto first = body->read(out.data(), 300'000);
    ASSERT_TRUE(first) << first.error();
    EXPECT_LE(*first, 100'000u);
    ASSERT_TRUE(body->read_exact(out.data() + *first, bytes.size() - *first));
    EXPECT_TRUE(std::string(out.begin(), out.end()) == bytes);
    uint8_t more[1];
    EXPECT_EQ(*body->read(more, 1), 0u);
    ASSERT_EQ(ex.pool->count(ex.key), 1u);
    auto idle = ex.pool->take(ex.key);
    int mark = 0;
    socklen_t length = sizeof mark;
    ASSERT_EQ(getsockopt(idle->conn().fd(), SOL_SOCKET, SO_RCVLOWAT, &mark, &length), 0);
    EXPECT_EQ(mark, 1);
    ex.pool->put(ex.key, std::move(*idle));
  }
  EXPECT_EQ(ex.server.connections(), 1);
}

// Whole bodies of known length arriving slowly are read whole, exact, over one
// kept connection, each next request answered without a wait; a server closing
// midway ends the read promptly with the body cut short.
TEST(Http1Body, SlowWholeBodiesCompleteAndCutOnesFailPromptly) {
  using namespace std::chrono;
  const std::string bytes = patterned(1'000'003);
  {
    SlowExchange ex(slow_pieces(bytes, 10, 40));
    for (int i = 0; i < 3; ++i) {
      const auto start = steady_clock::now();
      auto body = ex.request();
      ASSERT_TRUE(body) << body.error();
      auto all = net::read_body_to_vec(*body);
      ASSERT_TRUE(all) << all.error();
      EXPECT_TRUE(std::string(all->begin(), all->end()) == bytes);
      EXPECT_LT(steady_clock::now() - start, seconds(10));
    }
    EXPECT_EQ(ex.server.connections(), 1);
  }
  {
    SlowExchange ex(slow_pieces(bytes, 10, 40, true));
    const auto start = steady_clock::now();
    auto body = ex.request();
    ASSERT_TRUE(body) << body.error();
    std::vector<uint8_t> out;
    out.reserve(bytes.size());
    auto n = body->read_to_end(out);
    ASSERT_FALSE(n);
    EXPECT_EQ(n.error(), "body truncated");
    EXPECT_EQ(out.size(), 500'000u);
    EXPECT_TRUE(std::string(out.begin(), out.end()) == bytes.substr(0, 500'000));
    EXPECT_LT(steady_clock::now() - start, seconds(10));
  }
}

// `count` interim heads of the 1xx statuses a server may send.
std::string interim_heads(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += i % 2 ? "HTTP/1.1 100 Continue\r\n\r\n" : "HTTP/1.1 103 Early\r\nLink: </a>\r\n\r\n";
  return out;
}

TEST(Http1Head, StatusLinesAndFields) {
  struct Case {
    std::string raw;
    std::string error;
    uint16_t status;
  } cases[] = {
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early\r\nLink: x\r\n\r\nHTTP/1.1 200 OK\r\n\r\n", "", 200},
      {"HTTP/1.1 101 Switching Protocols\r\n\r\n", "", 101},
      {"ICY 200 OK\r\n\r\n", "not HTTP", 0},
      {"HTTP/1.1 2x0 OK\r\n\r\n", "bad status", 0},
      {"HTTP/1.1 70000 OK\r\n\r\n", "bad status", 0},
      {"HTTP/1.1 +204\r\n\r\n", "", 204},
      {"HTTP/1.1 200 OK\r\nX: " + std::string(70'000, 'a') + "\r\n\r\n", "header line too long", 0},
      {"HTTP/1.1 200 OK\r\nX: y\r\n", "connection closed", 0},
      {interim_heads(64) + "HTTP/1.1 200 OK\r\n\r\n", "", 200},
      {interim_heads(65) + "HTTP/1.1 200 OK\r\n\r\n", "too many interim responses", 0},
      {interim_heads(200), "too many interim responses", 0},
  };
  for (const auto& c : cases) {
    Exchange ex(c.raw);
    auto head = ex.head();
    if (c.error.empty()) {
      ASSERT_TRUE(head) << head.error();
      EXPECT_EQ(head->status, c.status);
    } else {
      ASSERT_FALSE(head) << c.raw.substr(0, 40) << " gave " << head->status;
      EXPECT_EQ(head.error(), c.error);
    }
  }
  std::string many = "HTTP/1.1 200 OK\r\n";
  for (int i = 0; i < 501; ++i) many += "X-" + std::to_string(i) + ": v\r\n";
  Exchange too_many(many + "\r\n");
  auto head = too_many.head();
  ASSERT_FALSE(head);
  EXPECT_EQ(head.error(), "too many headers");
}

TEST(Http1Head, NamesLowerCasedAndKeepAliveRules) {
  Exchange ex("HTTP/1.1 200 OK\r\nContent-Type : text/html \r\nno colon line\r\nX-Empty:\r\n\r\n");
  auto head = ex.head();
  ASSERT_TRUE(head);
  EXPECT_EQ(head->headers, (Headers{{"content-type", "text/html"}, {"x-empty", ""}}));

  auto alive = [](std::string version, Headers fields) {
    net::http1::ResponseHead h{std::move(version), 200, std::move(fields)};
    h.headers.emplace_back("content-length", "0");
    return net::http1::keeps_alive(h, net::http1::body_framing(h));
  };
  EXPECT_TRUE(alive("HTTP/1.1", {}));
  EXPECT_FALSE(alive("HTTP/1.0", {}));
  EXPECT_TRUE(alive("HTTP/1.0", {{"connection", "Keep-Alive"}}));
  EXPECT_FALSE(alive("HTTP/1.1", {{"connection", "close"}}));
}

// Heap bytes in use now: the arenas' and the mapped blocks'.
uint64_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Writes `bytes` to `fd` in pieces of seeded sizes, each ending inside a line
// (never right after a line feed), and waits after each until the reader has
// taken all of it, so every read of the reader ends with an unfinished line.
// The most heap in use above `base` at those moments comes back.
uint64_t write_cut_lines(int fd, const std::string& bytes, uint32_t seed, uint64_t base) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<size_t> piece(2'000, 30'000);
  uint64_t most = 0;
  for (size_t pos = 0; pos < bytes.size();) {
    size_t end = std::min(bytes.size(), pos + piece(rng));
    while (end < bytes.size() && bytes[end - 1] == '\n') ++end;
    nettest::ScriptServer::send_all(fd, bytes.substr(pos, end - pos));
    pos = end;
    int queued = 1;
    for (int spins = 0; spins < 200'000 && ioctl(fd, SIOCOUTQ, &queued) == 0 && queued > 0; ++spins) usleep(20);
    most = std::max(most, heap_in_use() - std::min(base, heap_in_use()));
  }
  return most;
}

// Lines of seeded lengths below the line limit: `count` of them, each
// `prefix`, filler and CR LF.
std::string long_lines(const std::string& prefix, size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<size_t> length(100, 60'000);
  std::string out;
  for (size_t i = 0; i < count; ++i) out += prefix + std::string(length(rng), 'a' + i % 26) + "\r\n";
  return out;
}

// A peer that sends a long run of interim heads, or of trailer lines, in
// pieces that end inside lines: the reader holds an unfinished line and a
// read, never everything the run has sent.
TEST(Http1Reader, LongRunsOfLinesInPiecesKeepTheBufferSmall) {
  struct Case {
    const char* name;
    std::string raw;
  } cases[] = {
      {"interim heads",
       [] {
         std::string raw;
         for (uint32_t i = 0; i < net::kMaxInterimResponses; ++i) {
           raw += "HTTP/1.1 103 Early Hints\r\n" + long_lines("Link: </", 6, i) + "\r\n";
         }
         return raw + "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
       }()},
      {"trailer lines",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n" + long_lines("X-T: ", 450, 7) +
           "\r\n"},
  };
  for (uint32_t seed = 1; const auto& c : cases) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const uint64_t before = heap_in_use();
    uint64_t most_held = 0;
    std::thread writer([&, seed] {
      most_held = write_cut_lines(fds[1], c.raw, seed, before);
      shutdown(fds[1], SHUT_WR);
    });
    net::ConnReader conn{net::Conn(net::Socket(fds[0]))};
    auto head = net::http1::read_response_head(conn);
    if (head) {
      EXPECT_EQ(head->status, 200) << c.name;
      net::Body body(net::Http1Body{std::move(conn), net::http1::body_framing(*head), {}, {}, false, false});
      std::string error;
      EXPECT_EQ(read_all(body, &error), "ok") << c.name << ": " << error;
    } else {
      ADD_FAILURE() << c.name << ": " << head.error();
      shutdown(fds[0], SHUT_RDWR);  // the writer stops at once
    }
    writer.join();
    close(fds[1]);
    EXPECT_GT(c.raw.size(), 5'000'000u) << c.name;
    EXPECT_LT(most_held, 2'000'000u) << c.name << " sent " << c.raw.size() << " bytes";
    ++seed;
  }
}

}  // namespace
