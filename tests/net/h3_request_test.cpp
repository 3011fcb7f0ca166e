// HTTP/3 requests over an in-memory transport that plays a scripted server:
// what the client writes on the request stream, how it reads and validates
// response heads, streams bodies with their Content-Length, closes the
// connection or gives the stream up on each fault, and which failures may go
// again over TCP.
#include <map>

#include <gtest/gtest.h>

#include "net/client.h"
#include "net/h3_request.h"
#include "net/qpack.h"
#include "h3_scripted.h"

namespace {

using namespace h3test;
using net::Headers;
using net::h3::H3Error;
using net::quic::StreamError;

// Runs net::h3::exchange against a response held in memory: a test encodes frames into a
// ScriptedStream, the harness installs it as the request stream, and the client reads it as if
// from a server. Results show in the Fetched or H3Error, in the bytes written to the stream, and
// in the codes with which the stream was abandoned or the connection closed. Where those codes are
// checked, the Fetched leaves its scope first, since giving up the stream is part of its end.
// Server settings and GOAWAY reach the shared Session through a UniStreamHandler before the
// exchange starts.
struct Harness {
  std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
  std::shared_ptr<net::h3::Connection> connection = std::make_shared<net::h3::Connection>(
      net::h3::Connection{transport, std::make_shared<net::h3::Session>()});
  net::Request request;

  explicit Harness(ScriptedStream stream) {
    // A client's first bidirectional QUIC stream has ID 0, so the script must sit there for the
    // exchange to meet it.
    transport->streams[0] = std::move(stream);
    request.url = *net::Url::parse("https://example.test/x");
  }
  // at() throws for a missing stream, where indexing would quietly create an empty one and hide
  // the mistake.
  ScriptedStream& stream() { return transport->streams.at(0); }
  std::expected<net::Fetched, H3Error> exchange() {
    // The method is read at the call, so a test can change the request after building the harness.
    // The field list is given here by hand, which lets a test compare the decoded header section
    // exactly.
    return net::h3::exchange(request, {{":method", request.method}, {":path", "/x"}},
                             connection);
  }
};

// Reads the whole body; the error text when a read fails.
std::expected<std::string, std::string> read_all(net::Body& body) {
  std::string out;
  // Five bytes are fewer than several of the bodies hold, so one DATA frame is spread over reads
  // and one body needs more than one call.
  uint8_t buffer[5];
  for (;;) {
    auto n = body.read(buffer, sizeof buffer);
    if (!n) return std::unexpected(n.error());
    // A read of zero bytes is the end of the body, not an empty DATA frame; the "trailers ignored"
    // case has such a frame in mid-body and must still give "abcd".
    if (*n == 0) return out;
    out.append(reinterpret_cast<char*>(buffer), *n);
  }
}

// Covers what a response may hold and still be accepted. The expected headers leave out :status,
// the fields of the 103 head and the trailers, while the values of the final head come through
// byte for byte: " +10 " keeps its blanks and its sign.
TEST(H3Exchange, ReadsHeadsAndBodies) {
  struct Case {
    const char* name;
    Bytes response;
    uint16_t status;
    Headers headers;
    std::string body;
  } cases[] = {
      {"unknown frame first", join({frame(0x21, Bytes(40, 1)), ok_head, data_frame("hi")}), 200, {}, "hi"},
      {"103 then 200", join({headers_frame({{":status", "103"}, {"link", "</a>"}}),
                             headers_frame({{":status", "200"}, {"server", "s"}}), data_frame("x")}),
       200, {{"server", "s"}}, "x"},
      {"trailers ignored", join({ok_head, data_frame("ab"), data_frame(""), data_frame("cd"),
                                 headers_frame({{"x-trailer", "1"}})}),
       200, {}, "abcd"},
      {"unknown frame after the trailers", join({ok_head, data_frame("ab"), headers_frame({{"x-trailer", "1"}}),
                                                 frame(0x21, Bytes(3, 0))}),
       200, {}, "ab"},
      {"unknown frames between DATA", join({ok_head, data_frame("ab"), frame(0x2f, Bytes(100, 0)), data_frame("c")}),
       200, {}, "abc"},
      {"Content-Length met", join({headers_frame({{":status", "200"}, {"content-length", " +10 "}}),
                                   data_frame("0123456789")}),
       200, {{"content-length", " +10 "}}, "0123456789"},
      {"HEADERS then end", ok_head, 200, {}, ""},
      // Bytes the fields may hold: blanks and tabs, bytes above 0x7F, empty
      // values, every token character in a name, TE of "trailers".
      {"sound fields",
       headers_frame({{":status", "200"}, {"x-a", "\ta b "}, {"x-b", "caf\xc3\xa9"}, {"x-c", ""},
                      {"!#$%&'*+-.^_`|~09az", "1"}, {"te", "Trailers"}}),
       200, {{"x-a", "\ta b "}, {"x-b", "caf\xc3\xa9"}, {"x-c", ""}, {"!#$%&'*+-.^_`|~09az", "1"}, {"te", "Trailers"}},
       ""},
      // A 204 or 304 tells the size of content it does not carry.
      {"204 with Content-Length", headers_frame({{":status", "204"}, {"content-length", "100"}}), 204,
       {{"content-length", "100"}}, ""},
      {"304 with Content-Length", headers_frame({{":status", "304"}, {"content-length", "5"}}), 304,
       {{"content-length", "5"}}, ""},
      {"unparsable Content-Length counts as absent",
       join({headers_frame({{":status", "200"}, {"content-length", "1x"}}), data_frame("abc")}), 200,
       {{"content-length", "1x"}}, "abc"},
  };
  for (const Case& c : cases) {
    Harness h(scripted(c.response));
    {
      // The block ends the life of the Fetched and its body before the stream's code is read
      // below.
      auto fetched = h.exchange();
      ASSERT_TRUE(fetched) << c.name << ": " << fetched.error().message;
      EXPECT_EQ(fetched->response.status, c.status) << c.name;
      EXPECT_EQ(fetched->response.headers, c.headers) << c.name;
      auto body = read_all(fetched->body);
      ASSERT_TRUE(body) << c.name << ": " << body.error();
      EXPECT_EQ(*body, c.body) << c.name;
    }
    // Even a response read to its end leaves the stream given up with 0x100, the code for no
    // error, and the connection stays open for other requests.
    EXPECT_EQ(h.stream().abandoned, 0x100u) << c.name;
    EXPECT_FALSE(h.transport->closed) << c.name;
  }
}

// Faults of the response: the failure text, and whether the connection
// closes (with its code) or only the stream is given up (with 0x10E).
TEST(H3Exchange, RefusesBadResponses) {
  // The columns follow a pattern. A malformed message costs just its stream, with 0x10E; a fault
  // in the framing or in QPACK closes the connection with its own code and gives the stream up
  // with 0x10C. A stream that ends cleanly before the head also gets 0x10C but leaves the
  // connection open. In "header section too large" the four length bytes 80 04 00 01 decode to
  // 262,145, one more than 256 KiB, and no payload follows: the length alone must be enough to
  // refuse it.
  struct Case {
    const char* name;
    Bytes response;
    const char* error;
    uint64_t connection_code;  // 0: the connection stays open
    uint64_t stream_code;
  } cases[] = {
      {"status 20", headers_frame({{":status", "20"}}), "HTTP/3: malformed response: missing or bad :status", 0, 0x10E},
      {"status 2000", headers_frame({{":status", "2000"}}), "HTTP/3: malformed response: missing or bad :status", 0,
       0x10E},
      {"status abc", headers_frame({{":status", "abc"}}), "HTTP/3: malformed response: missing or bad :status", 0,
       0x10E},
      {"status 099", headers_frame({{":status", "099"}}), "HTTP/3: malformed response: missing or bad :status", 0,
       0x10E},
      {"no status", headers_frame({{"server", "s"}}), "HTTP/3: malformed response: missing or bad :status", 0, 0x10E},
      {"second status", headers_frame({{":status", "200"}, {":status", "200"}}),
       "HTTP/3: malformed response: bad pseudo-header", 0, 0x10E},
      {"status after a field", headers_frame({{"server", "s"}, {":status", "200"}}),
       "HTTP/3: malformed response: bad pseudo-header", 0, 0x10E},
      {"request pseudo-header", headers_frame({{":status", "200"}, {":path", "/"}}),
       "HTTP/3: malformed response: bad pseudo-header", 0, 0x10E},
      {"upper case", headers_frame({{":status", "200"}, {"Server", "s"}}),
       "HTTP/3: malformed response: upper-case or empty field name", 0, 0x10E},
      {"connection", headers_frame({{":status", "200"}, {"connection", "close"}}),
       "HTTP/3: malformed response: connection-specific header", 0, 0x10E},
      // Bytes that would split a header line, or end a text early, on any
      // later hop, a cookie or a redirect target.
      {"CR LF in a value", headers_frame({{":status", "302"}, {"location", "/a\r\nset-cookie: id=1"}}),
       "HTTP/3: malformed response: bad field value", 0, 0x10E},
      {"LF in a value", headers_frame({{":status", "200"}, {"set-cookie", "a=1\nb=2"}}),
       "HTTP/3: malformed response: bad field value", 0, 0x10E},
      {"NUL in a value", headers_frame({{":status", "200"}, {"x-a", std::string("a\0b", 3)}}),
       "HTTP/3: malformed response: bad field value", 0, 0x10E},
      {"CR in the status", headers_frame({{":status", "200\r"}}), "HTTP/3: malformed response: bad field value", 0,
       0x10E},
      {"CR in an interim head", headers_frame({{":status", "103"}, {"link", "</a>\r\nx: y"}}),
       "HTTP/3: malformed response: bad field value", 0, 0x10E},
      {"blank in a name", headers_frame({{":status", "200"}, {"x a", "1"}}),
       "HTTP/3: malformed response: bad field name", 0, 0x10E},
      {"colon in a name", headers_frame({{":status", "200"}, {"x:a", "1"}}),
       "HTTP/3: malformed response: bad field name", 0, 0x10E},
      {"LF in a name", headers_frame({{":status", "200"}, {"x\na", "1"}}),
       "HTTP/3: malformed response: bad field name", 0, 0x10E},
      {"empty name", headers_frame({{":status", "200"}, {"", "1"}}),
       "HTTP/3: malformed response: upper-case or empty field name", 0, 0x10E},
      {"keep-alive", headers_frame({{":status", "200"}, {"keep-alive", "5"}}),
       "HTTP/3: malformed response: connection-specific header", 0, 0x10E},
      {"transfer-encoding", headers_frame({{":status", "200"}, {"transfer-encoding", "chunked"}}),
       "HTTP/3: malformed response: connection-specific header", 0, 0x10E},
      {"te other than trailers", headers_frame({{":status", "200"}, {"te", "gzip"}}),
       "HTTP/3: malformed response: connection-specific header", 0, 0x10E},
      {"ended before head", frame(0x21, {}), "HTTP/3: stream ended before the response headers", 0, 0x10C},
      {"DATA first", data_frame("x"), "HTTP/3: DATA before HEADERS", 0x105, 0x10C},
      {"SETTINGS on request stream", frame(0x04, {}), "HTTP/3: frame not allowed on a request stream", 0x105, 0x10C},
      {"PUSH_PROMISE", frame(0x05, {0}), "HTTP/3: PUSH_PROMISE without MAX_PUSH_ID", 0x108, 0x10C},
      {"header section too large", {0x01, 0x80, 0x04, 0x00, 0x01}, "HTTP/3: header section too large", 0x107, 0x10C},
      {"dynamic table", frame(0x01, {0x02, 0x00, 0x80}), "HTTP/3: reference to the dynamic table (capacity is 0)",
       0x200, 0x10C},
      {"ended inside a frame header", {0x01, 0x40}, "HTTP/3: stream ended inside a frame header", 0x106, 0x10C},
      {"ended inside a frame", {0x01, 0x05, 0x00, 0x00}, "HTTP/3: stream ended inside a frame", 0x106, 0x10C},
      {"ended inside skipped frame", {0x21, 0x05, 0x00}, "HTTP/3: stream ended inside a frame", 0x106, 0x10C},
  };
  for (const Case& c : cases) {
    Harness h(scripted(c.response));
    {
      auto fetched = h.exchange();
      ASSERT_FALSE(fetched) << c.name;
      EXPECT_EQ(fetched.error().message, c.error) << c.name;
      // The server has already begun to answer, so the request may have been processed and must
      // not be sent a second time over TCP.
      EXPECT_FALSE(fetched.error().tcp_fallback) << c.name;
    }
    if (c.connection_code) {
      // The optional stays empty while the connection is open, so this must be an ASSERT: the next
      // line dereferences it.
      ASSERT_TRUE(h.transport->closed) << c.name;
      EXPECT_EQ(h.transport->closed->first, c.connection_code) << c.name;
    } else {
      EXPECT_FALSE(h.transport->closed) << c.name;
    }
    EXPECT_EQ(h.stream().abandoned, c.stream_code) << c.name;
  }
}

TEST(H3Exchange, RefusesAnEndlessRunOfInterimHeads) {
  Bytes response;
  // Each 103 head is valid by itself and no final head follows. A client that counted none of them
  // would run into the end of the stream and report that it ended before the response headers, so
  // the text checked below tells the two apart.
  for (int i = 0; i < 100; ++i) response = join({response, headers_frame({{":status", "103"}})});
  Harness h(scripted(response));
  auto fetched = h.exchange();
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().message, "HTTP/3: malformed response: too many interim responses");
}

// Unknown frames and empty DATA frames are dropped; a server sending them
// without end would hold the request past every limit. They may pass the
// body's bytes by 64 KiB, then the connection closes with H3_EXCESSIVE_LOAD.
TEST(H3Exchange, RefusesEndlessFramesWithoutContent) {
  auto times = [](const Bytes& unit, int n) {
    Bytes out;
    for (int i = 0; i < n; ++i) out.insert(out.end(), unit.begin(), unit.end());
    return out;
  };
  // One such frame stays under the allowance of 65,536 bytes and two go over it with 80,000 bytes
  // of payload, so the first two cases fail at the second frame.
  const Bytes unknown = frame(0x21, Bytes(40'000, 7));
  // The accepted case carries four unknown frames, about 160,000 bytes, and 100 empty DATA frames.
  // The body's 100,000 bytes raise the allowance to 165,536, which covers them. The refused run of
  // 40,000 empty DATA frames has no payload at all: it adds up to at least 80,000 bytes through
  // the frame headers, which therefore have to count.
  const std::string data(100'000, 'd');
  struct Case {
    const char* name;
    Bytes response;
    std::optional<std::string> body;  // nullopt: refused
  } cases[] = {
      {"unknown frames before the head", join({times(unknown, 2), ok_head, data_frame("x")}), std::nullopt},
      {"unknown frames after the body", join({ok_head, data_frame("x"), times(unknown, 2)}), std::nullopt},
      {"empty DATA frames", join({ok_head, data_frame("x"), times(data_frame(""), 40'000)}), std::nullopt},
      {"unknown frames the body outweighs",
       join({unknown, ok_head, data_frame(data), times(unknown, 3), times(data_frame(""), 100), data_frame("y")}),
       data + "y"},
  };
  for (const Case& c : cases) {
    // Chunks of 4,096 bytes split the large frames over many reads, so the count has to be carried
    // from one read to the next.
    Harness h(scripted(c.response, 4096));
    // The refusal may come from the exchange, when the frames precede the head, or from a later
    // body read. Both end up in this one variable, so the checks below need not tell them apart.
    std::expected<std::string, std::string> body = std::unexpected("no response");
    {
      auto fetched = h.exchange();
      if (!fetched) body = std::unexpected(fetched.error().message);
      else body = read_all(fetched->body);
    }
    if (c.body) {
      ASSERT_TRUE(body) << c.name << ": " << body.error();
      EXPECT_EQ(*body, *c.body) << c.name;
      EXPECT_FALSE(h.transport->closed) << c.name;
      continue;
    }
    ASSERT_FALSE(body) << c.name;
    EXPECT_EQ(body.error(), "HTTP/3: too many bytes of frames without content") << c.name;
    ASSERT_TRUE(h.transport->closed) << c.name;
    EXPECT_EQ(h.transport->closed->first, 0x107u) << c.name;
  }
}

TEST(H3Body, ChecksContentLengthAndKeepsItsError) {
  // Bytes are handed on as they arrive, so a fault shows after a part of the body was delivered.
  // With 9 of 10 bytes the shortfall is known when the stream ends, after all nine went out; with
  // 11 of 10 the reader gets exactly ten and the eleventh is refused.
  struct Case {
    const char* name;
    Bytes response;
    std::string delivered;  // bytes read before the failure
    const char* error;
    uint64_t connection_code;  // 0: the connection stays open
  } cases[] = {
      {"9 of 10", join({headers_frame({{":status", "200"}, {"content-length", "10"}}), data_frame("012345678")}),
       "012345678", "HTTP/3: malformed response: body shorter than Content-Length", 0},
      {"11 of 10", join({headers_frame({{":status", "200"}, {"content-length", "10"}}), data_frame("0123456789a")}),
       "0123456789", "HTTP/3: malformed response: more data than Content-Length", 0},
      {"head only, 10 announced", headers_frame({{":status", "200"}, {"content-length", "10"}}), "",
       "HTTP/3: malformed response: body shorter than Content-Length", 0},
      {"ended inside DATA", join({ok_head, {0x00, 0x0a, 'a', 'b'}}), "ab",
       "HTTP/3: malformed response: stream ended inside DATA", 0},
      {"GOAWAY on the request stream", join({ok_head, data_frame("ab"), frame(0x07, {0})}), "ab",
       "HTTP/3: frame not allowed on a request stream", 0x105},
      {"DATA after the trailers", join({ok_head, data_frame("ab"), headers_frame({{"x-t", "1"}}), data_frame("cd")}),
       "ab", "HTTP/3: frame after the trailers", 0x105},
      // Trailers are dropped, but held to the rules of a head: no
      // pseudo-header, no forbidden byte.
      {"CR LF in the trailers", join({ok_head, data_frame("ab"), headers_frame({{"x-t", "1\r\nx: y"}})}), "ab",
       "HTTP/3: malformed response: bad field value", 0},
      {"status in the trailers", join({ok_head, data_frame("ab"), headers_frame({{":status", "200"}})}), "ab",
       "HTTP/3: malformed response: bad pseudo-header", 0},
      {"HEADERS after the trailers",
       join({ok_head, data_frame("ab"), headers_frame({{"x-t", "1"}}), headers_frame({{"x-u", "2"}})}), "ab",
       "HTTP/3: frame after the trailers", 0x105},
  };
  for (const Case& c : cases) {
    Harness h(scripted(c.response, 1));  // one byte a read: DATA goes straight to the reader
    {
      auto fetched = h.exchange();
      ASSERT_TRUE(fetched) << c.name << ": " << fetched.error().message;
      std::string got;
      uint8_t byte;
      std::expected<size_t, std::string> n;
      while ((n = fetched->body.read(&byte, 1)) && *n == 1) got += static_cast<char>(byte);
      // The loop stops at an error as well as at an end of body. The text read so far is checked
      // first, then ASSERT_FALSE makes sure it was the error.
      EXPECT_EQ(got, c.delivered) << c.name;
      ASSERT_FALSE(n) << c.name;
      EXPECT_EQ(n.error(), c.error) << c.name;
      // Later reads give the same failure, never an end of body.
      auto again = fetched->body.read(&byte, 1);
      ASSERT_FALSE(again) << c.name;
      // A caller that reads once more after a failure must not take the cut body for a complete
      // one, so the error has to stay with the body.
      EXPECT_EQ(again.error(), c.error) << c.name;
    }
    // Both codes are accepted here; the table gives just the code of the connection.
    // RefusesBadResponses checks which fault goes with which stream code.
    EXPECT_TRUE(h.stream().abandoned == 0x10Eu || h.stream().abandoned == 0x10Cu) << c.name;
    if (c.connection_code) {
      ASSERT_TRUE(h.transport->closed) << c.name;
      EXPECT_EQ(h.transport->closed->first, c.connection_code) << c.name;
    } else {
      EXPECT_FALSE(h.transport->closed) << c.name;
    }
  }
}

TEST(H3Exchange, WritesHeadersThenDataFramesOfAtMost64KiB) {
  Harness h(scripted(ok_head));
  h.request.method = "POST";
  // The body is larger than one DATA frame may be, so it has to be split.
  h.request.body = std::string(70000, 'p');
  ASSERT_TRUE(h.exchange());
  const Bytes& w = h.stream().written;
  size_t pos = 0;
  std::vector<std::pair<uint64_t, uint64_t>> frames;
  // Walks the bytes as a server would: type, length, payload. read_varint moves pos past what it
  // read, and the loop ends when the last payload reaches the end of the buffer, so a stray byte
  // after the last frame would show as a failed read or as an extra frame.
  while (pos < w.size()) {
    auto type = net::h3::read_varint(w, pos);
    auto length = net::h3::read_varint(w, pos);
    ASSERT_TRUE(type && length);
    if (*type == 0x01) {
      auto fields = net::h3::decode_field_section(std::span(w).subspan(pos, *length));
      ASSERT_TRUE(fields);
      // Comparing the whole list proves the order too: pseudo-headers exactly as passed in, with
      // nothing added by the exchange.
      EXPECT_EQ(*fields, (Headers{{":method", "POST"}, {":path", "/x"}}));
    }
    frames.emplace_back(*type, *length);
    pos += *length;
  }
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].first, 0x01u);
  EXPECT_EQ(frames[1], (std::pair<uint64_t, uint64_t>{0x00, 65536}));
  // 70,000 bytes less the first 65,536 leave 4,464 for the second frame.
  EXPECT_EQ(frames[2], (std::pair<uint64_t, uint64_t>{0x00, 4464}));
  // Without the end of the stream a server would keep waiting for more of the body.
  EXPECT_TRUE(h.stream().end_written);
}

TEST(H3Exchange, AnUploadStoppedWithNoErrorStillGetsItsResponse) {
  ScriptedStream stream = scripted(join({ok_head, data_frame("done")}));
  // 0x100 is the server's way of saying that it needs no more of the upload, not that the request
  // failed. The client has to stop writing and go on to read the response, which is complete on
  // the stream.
  stream.write_error = StreamError{StreamError::Kind::kReset, {}, 0x100};
  stream.fail_write = 2;
  Harness h(std::move(stream));
  h.request.method = "POST";
  // 200,000 bytes take four DATA frames, three of 65,536 and one of 3,392, so the upload is still
  // under way when the write fails.
  h.request.body = std::string(200000, 'p');
  auto fetched = h.exchange();
  ASSERT_TRUE(fetched) << fetched.error().message;
  EXPECT_EQ(read_all(fetched->body).value_or("failed"), "done");
}

TEST(H3Exchange, RefusesRequestsBeyondTheServersLimits) {
  {
    Harness h(scripted(ok_head));
    // Without credit no stream can be opened. Nothing of the request has reached the server, so it
    // may go over TCP whatever its method.
    h.transport->credit = 0;
    auto fetched = h.exchange();
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error().message, "HTTP/3: no stream credit");
    EXPECT_TRUE(fetched.error().tcp_fallback);
  }
  {
    Harness h(scripted(ok_head));
    // The bytes below are the server's control stream, on ID 3, its first unidirectional one:
    // stream type 0x00, then a SETTINGS frame of two bytes that sets 0x06, the largest field
    // section, to 0x20. A false result from on_data means no error.
    net::h3::UniStreamHandler handler(h.connection->session);
    ASSERT_FALSE(handler.on_data(3, Bytes{0x00, 0x04, 0x02, 0x06, 0x20}, false));  // 32 bytes at most
    auto fetched = h.exchange();
    ASSERT_FALSE(fetched);
    // HTTP/3 counts a field as its name, its value and 32 bytes more, so ":path" with "/x" comes
    // to 39 and already exceeds the limit of 32.
    EXPECT_EQ(fetched.error().message, "HTTP/3: request headers exceed the server's limit");
    EXPECT_FALSE(fetched.error().tcp_fallback);
    // The check has to come before the first write: once a part of the header section is sent, the
    // request can no longer be withheld.
    EXPECT_TRUE(h.stream().written.empty());
  }
}

// The last flag marks a close that came from the peer. from_quic_error puts "peer closed:" in the
// message for it, and with an application error the flag also decides on the fallback, as the
// cases of MessagesAndFallbackOfStreamErrors show.
net::quic::QuicError peer_close(uint64_t code, bool application) {
  return {"bye", code, application, false, true};
}

// Which failures may go again over TCP: a request that may have reached the
// server goes again only when it is safe to repeat or the server shows it did
// not process it.
TEST(H3Exchange, RetriesOverTcpOnlyWhatTheServerDidNotProcess) {
  const StreamError graceful{StreamError::Kind::kConnectionClosed, peer_close(0x100, true)};
  const StreamError rejected{StreamError::Kind::kReset, {}, 0x10B};
  const StreamError refused_by_error{StreamError::Kind::kConnectionClosed, peer_close(0x101, true)};
  // The graceful close shows how the facts combine. A GET may be repeated. A POST may not, whether
  // the close comes while reading or while uploading, unless a GOAWAY proves it was not processed:
  // the request is on stream 0, so a GOAWAY with ID 0 excludes it, while one with ID 4 covers
  // stream 0 and leaves its fate open. A rejected stream, 0x10B, is proof by itself, so the POST
  // goes again too.
  struct Case {
    const char* name;
    bool post;
    StreamError error;
    bool on_write;
    std::optional<uint64_t> goaway;
    bool fallback;
  } cases[] = {
      {"GET, graceful close while reading", false, graceful, false, {}, true},
      {"POST, graceful close while reading", true, graceful, false, {}, false},
      {"POST, graceful close while uploading", true, graceful, true, {}, false},
      {"POST, close after a GOAWAY that excludes it", true, graceful, false, 0, true},
      {"POST, close after a GOAWAY that includes it", true, graceful, false, 4, false},
      {"POST, rejected", true, rejected, false, {}, true},
      {"GET, rejected", false, rejected, true, {}, true},
      {"GET, closed with an error code", false, refused_by_error, false, {}, false},
      {"GET, transport close", false, {StreamError::Kind::kConnectionClosed, {"idle timeout"}}, false, {}, true},
      {"GET, timed out", false, {StreamError::Kind::kTimedOut, {}}, false, {}, false},
  };
  for (const Case& c : cases) {
    // The stream holds no response bytes, so the scripted error is the first thing the client
    // meets on the side chosen here.
    ScriptedStream stream;
    if (c.on_write) {
      stream.write_error = c.error;
    } else {
      stream.read_error = c.error;
    }
    Harness h(std::move(stream));
    h.request.method = c.post ? "POST" : "GET";
    if (c.post) h.request.body = "form=1";
    if (c.goaway) {
      net::h3::UniStreamHandler handler(h.connection->session);
      // After the stream type and an empty SETTINGS frame comes GOAWAY, type 0x07, with a payload
      // of one byte. The cast to a byte is enough for IDs below 64, which a QUIC varint encodes in
      // a single byte.
      Bytes control = {0x00, 0x04, 0x00, 0x07, 0x01, static_cast<uint8_t>(*c.goaway)};
      ASSERT_FALSE(handler.on_data(3, control, false));
    }
    auto fetched = h.exchange();
    ASSERT_FALSE(fetched) << c.name;
    // The exchange keeps the message of from_quic_error and may change just the fallback flag, as
    // for a POST after a graceful close.
    EXPECT_EQ(fetched.error().message, net::h3::from_quic_error(c.error).message) << c.name;
    EXPECT_EQ(fetched.error().tcp_fallback, c.fallback) << c.name;
  }
}

TEST(H3Errors, MessagesAndFallbackOfStreamErrors) {
  // from_quic_error sees the error but not the request, so its flag says what the error alone
  // permits; the exchange narrows it for a POST. An application error other than 0x100 forbids the
  // fallback when the peer sent it, but 0x10e from a close without the peer flag allows it.
  // Transport closes allow it from either side.
  struct Case {
    StreamError error;
    const char* message;
    bool fallback;
  } cases[] = {
      {{StreamError::Kind::kTimedOut, {}}, "HTTP/3: QUIC stream timed out", false},
      {{StreamError::Kind::kUnknownStream, {}}, "HTTP/3: unknown QUIC stream", false},
      {{StreamError::Kind::kReset, {}, 0x10c}, "HTTP/3: stream reset by the server (error 0x10c)", false},
      {{StreamError::Kind::kReset, {}, 0x10b}, "HTTP/3: stream reset by the server (error 0x10b)", true},
      {{StreamError::Kind::kConnectionClosed, peer_close(0x100, true)},
       "HTTP/3: QUIC connection closed: peer closed: bye (application error 0x100)", true},
      {{StreamError::Kind::kConnectionClosed, peer_close(0x10e, true)},
       "HTTP/3: QUIC connection closed: peer closed: bye (application error 0x10e)", false},
      {{StreamError::Kind::kConnectionClosed, peer_close(0xa, false)},
       "HTTP/3: QUIC connection closed: peer closed: bye (transport error 0xa)", true},
      {{StreamError::Kind::kConnectionClosed, {"idle timeout"}}, "HTTP/3: QUIC connection closed: idle timeout", true},
      {{StreamError::Kind::kConnectionClosed, {"gone", 0x10e, true}},
       "HTTP/3: QUIC connection closed: gone (application error 0x10e)", true},
  };
  for (const Case& c : cases) {
    const H3Error e = net::h3::from_quic_error(c.error);
    EXPECT_EQ(e.message, c.message);
    EXPECT_EQ(e.tcp_fallback, c.fallback) << c.message;
  }
}

TEST(H3Connection, OpensItsControlStreamWithThePreface) {
  ScriptedTransport transport;
  ASSERT_TRUE(net::h3::open_control_stream(transport));
  // ID 2 is the first unidirectional stream a client opens.
  EXPECT_EQ(transport.streams.at(2).written, net::h3::control_stream_preface());
  // HTTP/3 treats the end of a control stream as a connection error, so it has to stay open after
  // the preface.
  EXPECT_FALSE(transport.streams.at(2).end_written);
  ScriptedTransport none;
  // The control stream is mandatory, so a server that grants no unidirectional stream must give an
  // error here and not a connection without one.
  none.uni_credit = 0;
  auto refused = net::h3::open_control_stream(none);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "HTTP/3: the server allows no unidirectional streams");
}

TEST(H3Connection, IsUsableWhileOpenWithCreditAndNoGoaway) {
  Harness h(scripted(ok_head));
  EXPECT_TRUE(net::h3::is_usable(*h.connection));
  h.transport->credit = 0;
  EXPECT_FALSE(net::h3::is_usable(*h.connection));
  // The credit is restored first, so that the last check can fail for no other reason than the
  // GOAWAY.
  h.transport->credit = 1;
  net::h3::UniStreamHandler handler(h.connection->session);
  // The GOAWAY names ID 8, above stream 0, which this connection would use next. It is unusable
  // all the same: after a GOAWAY new requests belong on another connection, whatever its ID.
  ASSERT_FALSE(handler.on_data(3, Bytes{0x00, 0x04, 0x00, 0x07, 0x01, 0x08}, false));
  EXPECT_FALSE(net::h3::is_usable(*h.connection));
}

}  // namespace
