// The HTTP/2 connection's frame layer without a socket: frames fed to the
// reader as a server would send them, the frames the connection writes back,
// the events its streams receive, flow-control credit and stream cancelling.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "net/h2.h"
#include "net/hpack.h"

namespace {

using namespace net::h2;
using Bytes = std::vector<uint8_t>;

// The length field comes from the payload itself, so a frame whose header must disagree with the
// bytes behind it has to be written by hand, as the oversized case below does.
Bytes frame(uint8_t type, uint8_t flags, uint32_t stream, const Bytes& payload) {
  Bytes out;
  write_frame_header(out, static_cast<uint32_t>(payload.size()), type, flags, stream);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// Network byte order, for the 32-bit fields that make up WINDOW_UPDATE, RST_STREAM, GOAWAY and
// SETTINGS payloads. The top bit is kept as given, so a caller can also send values past 2^31 - 1.
Bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// Each entry takes six bytes, a 16-bit id and a 32-bit value: {4, 1000} becomes 00 04 00 00 03 E8.
// Entries keep their order and may repeat, which the tests of several initial windows in one frame
// depend on.
Bytes settings(std::initializer_list<std::pair<uint16_t, uint32_t>> entries) {
  Bytes p;
  for (auto [id, value] : entries) {
    p.push_back(uint8_t(id >> 8));
    p.push_back(uint8_t(id));
    Bytes v = be32(value);
    p.insert(p.end(), v.begin(), v.end());
  }
  return frame(kSettings, 0, 0, p);
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Blocks must be fed in the order they were encoded, since a later one may refer to entries an
// earlier one inserted. The encoder also outlives each Peer, whose decoder starts with an empty
// table, so a test that sends the same new field to several peers has to keep an encoder of its
// own.
Bytes block_of(const net::Headers& fields) {
  static net::hpack::Encoder encoder;  // a server's encoder, table carried along
  Bytes out;
  encoder.encode_fields(fields, out);
  return out;
}

// One written frame.
struct Written {
  uint8_t type, flags;
  uint32_t stream;
  Bytes payload;
  // Reads a big-endian 32-bit value, such as the error code of RST_STREAM or the increment of
  // WINDOW_UPDATE. It does not check the payload's size, so at + 4 bytes must be present; the
  // tests check the frame's type first.
  uint32_t word(size_t at = 0) const {
    return (uint32_t(payload[at]) << 24) | (uint32_t(payload[at + 1]) << 16) | (uint32_t(payload[at + 2]) << 8) |
           payload[at + 3];
  }
};

// A connection whose writes are kept, with streams opened by hand.
class Peer {
 public:
  // The write callback captures this, so a Peer must stay where it was constructed. The order of
  // the members matters too: out_ is built before the connection that writes to it and destroyed
  // after it, and reader_ refers to *shared_, which therefore has to be declared first.
  Peer()
      : shared_(std::make_shared<Shared>("peer.test", [this](std::span<const uint8_t> b) -> base::Result<void> {
          out_.insert(out_.end(), b.begin(), b.end());
          return {};
        })),
        reader_(*shared_) {}

  Shared& shared() { return *shared_; }
  // Each call stands for one read from the socket. The input buffer outlives the call, so bytes
  // the reader leaves in it come before those of the next call. An empty result means that the
  // connection goes on; a value tells why it ended.
  std::optional<EndReason> feed(const Bytes& bytes) {
    input_.insert(input_.end(), bytes.begin(), bytes.end());
    return reader_.consume(input_);
  }
  // Registers the stream as if a request had just been sent on it, with the peer's current initial
  // window as its credit for sending. The queue is returned so that the test can play the stream's
  // reader.
  std::shared_ptr<EventQueue> open(uint32_t id) {
    auto queue = std::make_shared<EventQueue>();
    std::lock_guard lock(shared_->stream_mutex);
    shared_->streams[id] = StreamEntry{queue, shared_->peer_initial_window};
    // Ids below next_stream_id count as used and those from it on as idle: after open(1) it is at
    // least 3, so a frame on stream 3 is an error. The maximum keeps it from falling when a lower
    // id is opened later.
    shared_->next_stream_id = std::max(shared_->next_stream_id, id + 2);
    return queue;
  }
  // A stream the client opened and that has ended since.
  void ended(uint32_t id) {
    // open() takes the same mutex, so it has to finish before the lock below is taken. It leaves
    // next_stream_id raised, and that is what makes the erased stream an ended one and not an idle
    // one.
    open(id);
    std::lock_guard lock(shared_->stream_mutex);
    shared_->streams.erase(id);
  }
  bool is_open(uint32_t id) {
    std::lock_guard lock(shared_->stream_mutex);
    return shared_->streams.contains(id);
  }
  // Marks an open stream as sending its request body, as the request does.
  void sending_body(uint32_t id) {
    // The stream's flag and the connection's count change together under the lock, because updates
    // of the stream's window and of the connection's window are both judged by whether a body is
    // being sent. The stream must be open already, as operator[] would otherwise insert an empty
    // entry.
    std::lock_guard lock(shared_->stream_mutex);
    shared_->streams[id].sending_body = true;
    ++shared_->bodies_sending;
  }
  // The frames written since the last call.
  std::vector<Written> written() {
    std::vector<Written> frames;
    size_t pos = 0;
    // A frame is a nine-byte header, with a 24-bit length, type, flags and a 31-bit stream id
    // whose reserved top bit is masked off, and then its payload. A WINDOW_UPDATE with its four
    // bytes thus moves pos on by 13. The buffer is expected to hold whole frames.
    while (pos + 9 <= out_.size()) {
      const uint32_t len = (uint32_t(out_[pos]) << 16) | (uint32_t(out_[pos + 1]) << 8) | out_[pos + 2];
      Written w{out_[pos + 3], out_[pos + 4],
                ((uint32_t(out_[pos + 5]) << 24) | (uint32_t(out_[pos + 6]) << 16) | (uint32_t(out_[pos + 7]) << 8) |
                 out_[pos + 8]) & 0x7FFFFFFF,
                Bytes(out_.begin() + pos + 9, out_.begin() + pos + 9 + len)};
      frames.push_back(std::move(w));
      pos += 9 + len;
    }
    // Emptying the buffer lets a test throw away earlier frames by calling written() and ignoring
    // its result.
    out_.clear();
    return frames;
  }
  // A copy of the connection's one handle.
  std::shared_ptr<H2Conn> handle() {
    // Made on first use and shared from then on, so the bodies of one test hold the same handle,
    // as the requests on one connection would.
    if (!handle_) handle_ = std::make_shared<H2Conn>(shared_);
    return handle_;
  }
  // Gives up only the Peer's own reference: the handle lives on while a body or a test holds a
  // copy.
  void drop_handle() { handle_.reset(); }

 private:
  Bytes out_;
  Bytes input_;
  std::shared_ptr<Shared> shared_;
  FrameReader reader_;
  std::shared_ptr<H2Conn> handle_;
};

TEST(H2Opening, SendsPrefaceSettingsAndWindowInSixtyFourBytes) {
  const Bytes bytes = opening_bytes();
  // 64 is the sum of the 24-byte preface, a SETTINGS frame of 9 + 18 bytes and a WINDOW_UPDATE
  // frame of 9 + 4.
  ASSERT_EQ(bytes.size(), 64u);
  const std::string preface(bytes.begin(), bytes.begin() + 24);
  EXPECT_EQ(preface, "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n");
  const Bytes rest(bytes.begin() + 24, bytes.end());
  const Bytes expected = {0x00, 0x00, 0x12, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
                          0x00, 0x00, 0x04, 0x00, 0x60, 0x00, 0x00, 0x00, 0x06, 0x00, 0x04, 0x00, 0x00, 0x00,
                          0x00, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x01};
  EXPECT_EQ(rest, expected);
}

TEST(H2Frames, ConnectionErrorsEndWithTheirCodes) {
  // END_HEADERS is never set, so only a limit on the size of the collected block can stop this.
  // The pieces add up to 65 * 16384 = 1,064,960 bytes after the first one.
  Bytes flood = frame(kHeaders, 0, 1, {0x82});
  for (int i = 0; i < 65; ++i) flood = join({flood, frame(kContinuation, 0, 1, Bytes(16384, 0x82))});
  // The codes are those of HTTP/2: 1 is PROTOCOL_ERROR, 3 FLOW_CONTROL_ERROR, 6 FRAME_SIZE_ERROR
  // and 9 COMPRESSION_ERROR. Several cases sit one step past a limit: 0x4001 is 16385, a pad
  // length of 255 has 254 bytes behind it, and the HPACK size update 3f e2 1f is 31 + 98 + 31 *
  // 128 = 4097 against a table of 4096.
  struct Case {
    const char* name;
    // The oversized case holds a header and no payload, so the reader has to refuse the frame on
    // its length alone, without waiting for the bytes.
    Bytes bytes;
    const char* text;
    uint32_t code;
  } cases[] = {
      {"oversized", join({{0x00, 0x40, 0x01, kData, 0, 0, 0, 0, 1}}), "frame of 16385 bytes", 6},
      {"padded empty", frame(kData, kPadded, 1, {}), "padded frame too short", 6},
      {"padding too long", frame(kData, kPadded, 1, join({{255}, Bytes(254, 0)})), "padding exceeds frame", 1},
      {"HEADERS priority", frame(kHeaders, kPriorityFlag | kEndHeaders, 1, {0, 0, 0}), "HEADERS priority too short", 6},
      {"PRIORITY length", frame(kPriority, 0, 1, {0, 0, 0, 0}), "bad PRIORITY length", 6},
      {"RST_STREAM length", frame(kRstStream, 0, 1, {0, 0, 0}), "bad RST_STREAM length", 6},
      {"SETTINGS length", frame(kSettings, 0, 0, {0, 1, 0}), "bad SETTINGS length", 6},
      {"SETTINGS ack with entries", frame(kSettings, kAck, 0, Bytes(6, 0)), "bad SETTINGS length", 6},
      {"PUSH_PROMISE short", frame(kPushPromise, kEndHeaders, 1, {0, 0}), "PUSH_PROMISE too short", 6},
      {"PUSH_PROMISE", frame(kPushPromise, kEndHeaders, 1, {0, 0, 0, 2, 0x82}), "PUSH_PROMISE with push disabled", 1},
      {"PING length", frame(kPing, 0, 0, Bytes(7, 0)), "bad PING length", 6},
      {"PING on a stream", frame(kPing, 0, 1, Bytes(8, 0)), "frame type 6 on wrong stream 1", 1},
      {"DATA on stream 0", frame(kData, 0, 0, {1}), "frame type 0 on wrong stream 0", 1},
      {"GOAWAY short", frame(kGoaway, 0, 0, Bytes(7, 0)), "GOAWAY too short", 6},
      {"WINDOW_UPDATE length", frame(kWindowUpdate, 0, 0, Bytes(3, 0)), "bad WINDOW_UPDATE length", 6},
      {"zero WINDOW_UPDATE", frame(kWindowUpdate, 0, 0, be32(0)), "zero WINDOW_UPDATE", 1},
      {"connection window overflow", frame(kWindowUpdate, 0, 0, be32(0x7FFFFFFF)), "connection window overflow", 3},
      {"ENABLE_PUSH 2", settings({{2, 2}}), "bad ENABLE_PUSH", 1},
      {"MAX_FRAME_SIZE low", settings({{5, 16383}}), "bad MAX_FRAME_SIZE", 1},
      {"MAX_FRAME_SIZE high", settings({{5, 16777216}}), "bad MAX_FRAME_SIZE", 1},
      {"initial window", settings({{4, 2147483648u}}), "initial window too large", 3},
      {"expected CONTINUATION", join({frame(kHeaders, 0, 1, {0x82}), frame(kPing, 0, 0, Bytes(8, 0))}),
       "expected CONTINUATION", 1},
      {"unknown type inside a block", join({frame(kHeaders, 0, 1, {0x82}), frame(0x20, 0, 0, {})}),
       "expected CONTINUATION", 1},
      {"CONTINUATION elsewhere", join({frame(kHeaders, 0, 1, {0x82}), frame(kContinuation, kEndHeaders, 3, {})}),
       "CONTINUATION on another stream", 1},
      {"unexpected CONTINUATION", frame(kContinuation, kEndHeaders, 1, {}), "unexpected CONTINUATION", 1},
      {"CONTINUATION flood", flood, "header block too large", 1},
      {"size update above limit", frame(kHeaders, kEndHeaders, 1, {0x3f, 0xe2, 0x1f}),
       "HPACK: table size update above limit", 9},
      {"huge size update", frame(kHeaders, kEndHeaders, 1, {0x3f, 0xff, 0xff, 0xff, 0xff, 0x0f}),
       "HPACK: table size update above limit", 9},
      {"bad index", frame(kHeaders, kEndHeaders, 1, {0x80}), "HPACK: bad index", 9},
      // Streams the client never opened: the next odd ones and the server's even ones.
      {"DATA of an idle stream", frame(kData, 0, 3, {'x'}), "frame type 0 on idle stream 3", 1},
      {"HEADERS of a server's stream", frame(kHeaders, kEndHeaders, 2, {0x88}), "frame type 1 on idle stream 2", 1},
      {"RST_STREAM of an idle stream", frame(kRstStream, 0, 5, be32(8)), "frame type 3 on idle stream 5", 1},
      {"WINDOW_UPDATE of a server's stream", frame(kWindowUpdate, 0, 4, be32(1)),
       "frame type 8 on idle stream 4", 1},
      {"HEADERS in pieces on an idle stream", join({frame(kHeaders, 0, 7, {}), frame(kContinuation, kEndHeaders, 7, {})}),
       "frame type 1 on idle stream 7", 1},
  };
  for (const Case& c : cases) {
    Peer peer;
    // Only stream 1 is open, which leaves 3 as the next odd id. That makes streams 3, 5 and 7 idle
    // in the cases on idle streams, while even ids belong to the server, which may not open any
    // with push disabled.
    auto queue = peer.open(1);
    auto end = peer.feed(c.bytes);
    // Stops here when the connection survives, because the next lines dereference the result.
    ASSERT_TRUE(end) << c.name;
    EXPECT_EQ(end->text, c.text) << c.name;
    EXPECT_EQ(end->code, c.code) << c.name;
  }
}

TEST(H2Frames, AcceptsTheLimitsThemselves) {
  // The counterparts of the error cases, at the last value still allowed. The size updates 0x20
  // and 3f e1 1f set the table to 0 and then to 31 + 97 + 31 * 128 = 4096, and a block may begin
  // with both.
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"16384-byte frame", frame(kData, 0, 9, Bytes(16384, 0))},
      {"ENABLE_PUSH 1", settings({{2, 1}})},
      {"MAX_FRAME_SIZE limits", settings({{5, 16384}, {5, 16777215}})},
      {"unknown setting", settings({{0x99, 7}, {6, 1}})},
      {"unknown frame type", frame(0x20, 0xff, 7, {1, 2, 3})},
      {"PRIORITY", frame(kPriority, 0, 1, Bytes(5, 0))},
      {"PRIORITY of an idle stream", frame(kPriority, 0, 12, Bytes(5, 0))},
      {"two size updates first", frame(kHeaders, kEndHeaders, 9, {0x20, 0x3f, 0xe1, 0x1f, 0x88})},
  };
  for (const Case& c : cases) {
    Peer peer;
    // Makes stream 9 a used one, so that DATA and HEADERS on it are ignored and not taken as
    // frames for an idle stream. Stream 12 stays idle, which PRIORITY alone is allowed to name
    // here.
    peer.ended(9);
    EXPECT_FALSE(peer.feed(c.bytes)) << c.name;
  }
}

TEST(H2Frames, PaddedDataCostsItsWholeLength) {
  Peer peer;
  auto queue = peer.open(1);
  // The payload is the pad length byte and 255 bytes of padding, 256 in all. The whole payload
  // counts against flow control although it holds no data.
  ASSERT_FALSE(peer.feed(frame(kData, kPadded, 1, join({{255}, Bytes(255, 0)}))));
  auto event = queue->try_recv();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->kind, StreamEvent::Kind::Data);
  // The event is delivered without data because its flow_length tells the reader how much credit
  // to give back; dropping it would shrink the window for good.
  EXPECT_TRUE(event->data.empty());
  EXPECT_EQ(event->flow_length, 256u);
  // Both windows fall as soon as the frame arrives, before anyone has read the event.
  EXPECT_EQ(peer.shared().conn_recv_window, kConnectionWindow - 256);
  EXPECT_EQ(peer.shared().streams[1].recv_window, kStreamWindow - 256);
}

// The DATA of one read reaches each stream as one event (one wake-up of its
// reader), in order with what follows it on the stream.
TEST(H2Frames, DataOfOneReadArrivesAsOneEventPerStream) {
  Peer peer;
  auto q1 = peer.open(1), q3 = peer.open(3);
  // The frames of the two streams alternate, so the reader has to collect data per stream and
  // cannot merely join neighbouring frames. The RST_STREAM comes after all DATA of stream 1 and
  // must not overtake it.
  ASSERT_FALSE(peer.feed(join({frame(kData, 0, 1, {'a', 'b'}), frame(kData, 0, 3, {'x'}),
                               frame(kData, kPadded, 1, {1, 'c', 0}), frame(kData, 0, 1, {'d'}),
                               frame(kRstStream, 0, 1, be32(2)), frame(kData, kEndStream, 3, {'y'})})));
  auto first = q1->try_recv();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->kind, StreamEvent::Kind::Data);
  EXPECT_EQ(first->data, (Bytes{'a', 'b', 'c', 'd'}));
  // The three frames cost 2 + 3 + 1 bytes: the padded one counts its length byte and its one byte
  // of padding along with 'c'. The data is only four bytes long.
  EXPECT_EQ(first->flow_length, 6u);
  EXPECT_FALSE(first->end_stream);
  auto reset = q1->try_recv();
  ASSERT_TRUE(reset);
  EXPECT_EQ(reset->kind, StreamEvent::Kind::Reset);
  auto other = q3->try_recv();
  ASSERT_TRUE(other);
  EXPECT_EQ(other->data, (Bytes{'x', 'y'}));
  EXPECT_TRUE(other->end_stream);
  EXPECT_FALSE(q3->try_recv());
  // END_STREAM closes the queue and removes the stream, yet the event queued before the close can
  // still be received.
  EXPECT_TRUE(q3->is_closed());
  EXPECT_FALSE(peer.is_open(3));
  // A stream whose reader left before the read was handed over gives its
  // credit back and is reset.
  auto q5 = peer.open(5);
  // Closing the queue is how a stream's reader leaves. The entry is still in the table, so the
  // reader of frames finds out only when it tries to hand the data over.
  q5->close();
  ASSERT_FALSE(peer.feed(frame(kData, 0, 5, Bytes(100, 'z'))));
  auto w = peer.written();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].type, kRstStream);
  EXPECT_EQ(w[0].word(), kCancel);
  // The 100 bytes are only noted as owed. They are too few for a WINDOW_UPDATE of their own, which
  // is why the reset was the single frame written.
  EXPECT_EQ(peer.shared().conn_recv_pending, 100u);
}

TEST(H2Frames, AnswersSettingsAndPing) {
  Peer peer;
  ASSERT_FALSE(peer.feed(settings({{3, 2}, {4, 1000}})));
  auto w = peer.written();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].type, kSettings);
  EXPECT_EQ(w[0].flags, kAck);
  EXPECT_TRUE(w[0].payload.empty());
  EXPECT_EQ(peer.shared().max_concurrent_streams, 2u);
  EXPECT_EQ(peer.shared().peer_initial_window, 1000);

  // An acknowledgement gets no answer, or the two ends would go on acknowledging each other
  // without end. The same holds for the PING ack below.
  ASSERT_FALSE(peer.feed(frame(kSettings, kAck, 0, {})));
  EXPECT_TRUE(peer.written().empty());
  const Bytes opaque = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_FALSE(peer.feed(frame(kPing, 0, 0, opaque)));
  w = peer.written();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].type, kPing);
  EXPECT_EQ(w[0].flags, kAck);
  // The eight bytes have to come back unchanged, since the sender matches the answer to its ping
  // by them.
  EXPECT_EQ(w[0].payload, opaque);
  ASSERT_FALSE(peer.feed(frame(kPing, kAck, 0, opaque)));
  EXPECT_TRUE(peer.written().empty());
}

Bytes repeat(const Bytes& unit, size_t times) {
  Bytes out;
  out.reserve(unit.size() * times);
  for (size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

// Twice the burst, so that the allowance regained while the flood is being read cannot carry the
// connection through it.
constexpr size_t kFlood = 2 * static_cast<size_t>(kIdleFrameBurst);

// Frames that move nothing on, by the thousand in one read: the connection
// ends with ENHANCE_YOUR_CALM once the burst allowed is spent, having
// answered no more of them than that.
TEST(H2Frames, FloodsOfFramesWithoutProgressEndTheConnection) {
  struct Case {
    const char* name;
    Bytes first;  // opens what the flood then repeats
    Bytes unit;
  } cases[] = {
      {"PING", {}, frame(kPing, 0, 0, Bytes(8, 0))},
      {"PING ack", {}, frame(kPing, kAck, 0, Bytes(8, 0))},
      {"SETTINGS", {}, frame(kSettings, 0, 0, {})},
      {"SETTINGS ack", {}, frame(kSettings, kAck, 0, {})},
      {"empty CONTINUATION", frame(kHeaders, 0, 1, {}), frame(kContinuation, 0, 1, {})},
      {"HEADERS of a stream ended", {}, frame(kHeaders, kEndHeaders, 9, {})},
      {"empty DATA", {}, frame(kData, 0, 1, {})},
      {"empty DATA ending a stream ended", {}, frame(kData, kEndStream, 9, {})},
      {"RST_STREAM of a stream ended", {}, frame(kRstStream, 0, 9, be32(8))},
      {"WINDOW_UPDATE of a stream ended", {}, frame(kWindowUpdate, 0, 9, be32(1))},
      {"WINDOW_UPDATE of the connection while nothing is sent", {}, frame(kWindowUpdate, 0, 0, be32(1))},
      {"WINDOW_UPDATE of an open stream sending nothing", {}, frame(kWindowUpdate, 0, 1, be32(1))},
      {"PRIORITY", {}, frame(kPriority, 0, 1, Bytes(5, 0))},
      {"unknown type", {}, frame(0x20, 0, 0, {})},
  };
  for (const Case& c : cases) {
    Peer peer;
    auto queue = peer.open(1);
    // The cases that name stream 9 need it used and closed: on an idle stream the first frame
    // would end the connection with another error and the flood would never be counted.
    peer.ended(9);
    auto end = peer.feed(join({c.first, repeat(c.unit, kFlood)}));
    ASSERT_TRUE(end) << c.name;
    EXPECT_EQ(end->text, "flood of frames without progress") << c.name;
    EXPECT_EQ(end->code, kEnhanceYourCalm) << c.name;
    // The allowance grows with time, a little while the flood is applied.
    EXPECT_LT(peer.written().size(), kIdleFrameBurst * 1.1) << c.name;
  }
}

TEST(H2Frames, ProgressAndModestControlTrafficKeepTheConnection) {
  struct Case {
    const char* name;
    Bytes unit;
    bool body_sent;  // stream 1 is sending its request body
  } cases[] = {
      {"WINDOW_UPDATE of the connection while a body is sent", frame(kWindowUpdate, 0, 0, be32(1)), true},
      {"WINDOW_UPDATE of a stream sending its body", frame(kWindowUpdate, 0, 1, be32(1)), true},
      {"one-byte DATA of a stream ended", frame(kData, 0, 9, {'x'}), false},
  };
  // The same number of frames as in the floods above, with the opposite result. A window update is
  // progress while a body waits for credit, and a DATA frame with even one byte moves something on
  // though its stream has ended.
  for (const Case& c : cases) {
    Peer peer;
    auto queue = peer.open(1);
    peer.ended(9);
    if (c.body_sent) peer.sending_body(1);
    EXPECT_FALSE(peer.feed(repeat(c.unit, kFlood))) << c.name;
  }

  // A response with pings all around its frames: every ping is answered.
  Peer peer;
  auto queue = peer.open(1);
  // Three runs of kFlood / 8 pings come to three quarters of the burst, so they fit even if no
  // allowance is regained in between.
  const Bytes pings = repeat(frame(kPing, 0, 0, Bytes(8, 7)), kFlood / 8);
  ASSERT_FALSE(peer.feed(join({pings, frame(kHeaders, kEndHeaders, 1, block_of({{":status", "200"}})), pings,
                               frame(kData, 0, 1, {'o', 'k'}), pings, frame(kData, kEndStream, 1, {})})));
  // The product is taken before the division, so this equals three runs of kFlood / 8 only while
  // kFlood is a multiple of 8. A new burst has to keep it so.
  EXPECT_EQ(peer.written().size(), 3 * kFlood / 8);
  auto head = queue->try_recv();
  ASSERT_TRUE(head);
  EXPECT_EQ(head->kind, StreamEvent::Kind::Headers);
  auto body = queue->try_recv();
  ASSERT_TRUE(body);
  // The pings between the two DATA frames do not split the event, and the empty last frame adds
  // nothing but the end of the stream.
  EXPECT_EQ(body->data, (Bytes{'o', 'k'}));
  EXPECT_TRUE(body->end_stream);

  // The whole burst at once, and after a pause what the pause allowed.
  Peer pinged;
  const Bytes ping = frame(kPing, 0, 0, Bytes(8, 0));
  ASSERT_FALSE(pinged.feed(repeat(ping, static_cast<size_t>(kIdleFrameBurst))));
  // A fifth of a second regains a fifth of the rate per second, and the next line asks for a
  // tenth, which leaves a factor of two for inexact timing.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(pinged.feed(repeat(ping, static_cast<size_t>(kIdleFramesPerSecond / 10))));
}

TEST(H2Frames, InitialWindowChangesMoveOpenStreams) {
  Peer peer;
  peer.open(1);
  ASSERT_FALSE(peer.feed(settings({{4, 100}})));
  EXPECT_EQ(peer.shared().streams[1].send_window, 100);
  // Brings the window from 100 to exactly 2147483647, the largest allowed. The new initial value
  // of 101 then moves each open stream by the difference of 1, and that one step overflows.
  ASSERT_FALSE(peer.feed(frame(kWindowUpdate, 0, 1, be32(2147483647 - 100))));
  auto end = peer.feed(settings({{4, 101}}));
  ASSERT_TRUE(end);
  EXPECT_EQ(end->text, "stream window overflow");
  EXPECT_EQ(end->code, 3u);

  // Several values in one frame leave the last; one that passes the limit on
  // the way fails the frame, as applied in order it would.
  Peer repeated;
  repeated.open(1);
  repeated.open(3);
  ASSERT_FALSE(repeated.feed(settings({{4, 10}, {4, 5000}, {4, 70}})));
  EXPECT_EQ(repeated.shared().streams[1].send_window, 70);
  EXPECT_EQ(repeated.shared().streams[3].send_window, 70);
  ASSERT_FALSE(repeated.feed(frame(kWindowUpdate, 0, 3, be32(2147483647 - 70))));
  // Stream 3 stands at 2147483647 with an initial window of 70. The value 0 takes 70 off, 71 then
  // adds 71 and passes the limit by one, and the last 0 would bring it back in range. Looking only
  // at the final value would miss the overflow.
  auto passed = repeated.feed(settings({{4, 0}, {4, 71}, {4, 0}}));
  ASSERT_TRUE(passed);
  EXPECT_EQ(passed->text, "stream window overflow");
}

TEST(H2Frames, HeaderTableSizeReachesTheEncoder) {
  Peer peer;
  ASSERT_FALSE(peer.feed(settings({{1, 65536}})));
  // The encoder may use less than the server offers, so a larger table size changes nothing and no
  // size update has to be announced.
  EXPECT_EQ(peer.shared().encoder.table.max_size(), 4096u);
  EXPECT_FALSE(peer.shared().encoder.pending_size_update);
  ASSERT_FALSE(peer.feed(settings({{1, 0}})));
  ASSERT_FALSE(peer.feed(settings({{1, 4096}})));
  Bytes block;
  peer.shared().encoder.encode_fields({{":method", "GET"}}, block);
  // Both changes came before a block was written, so the next block has to announce the smallest
  // size in between as well as the final one: 0x20 for 0, then 3f e1 1f for 4096. Without the
  // first, the server would not know that entries were dropped. 0x82 is the method field itself.
  EXPECT_EQ(block, (Bytes{0x20, 0x3f, 0xe1, 0x1f, 0x82}));
}

TEST(H2Frames, GoawayFailsOnlyTheStreamsAboveItsLastId) {
  Peer peer;
  auto q1 = peer.open(1), q3 = peer.open(3), q5 = peer.open(5);
  // The payload is the last stream id the server handled, 3, and then the error code, 2.
  ASSERT_FALSE(peer.feed(frame(kGoaway, 0, 0, join({be32(3), be32(2)}))));
  EXPECT_TRUE(peer.shared().going_away);
  EXPECT_FALSE(q1->try_recv());
  EXPECT_FALSE(q3->try_recv());
  auto event = q5->try_recv();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->message, "HTTP/2 GOAWAY (error 2) before stream 5 was processed");
  // The server has said that it did not process stream 5, so its request can be sent again without
  // being carried out twice. Streams 1 and 3 may still be answered and therefore receive no event.
  EXPECT_TRUE(event->retry);
  EXPECT_TRUE(event->unprocessed);
  EXPECT_TRUE(peer.is_open(1));
  EXPECT_FALSE(peer.is_open(5));
}

TEST(H2Frames, StreamErrorsResetOnlyTheirStream) {
  Peer peer;
  auto q1 = peer.open(1), q3 = peer.open(3);
  // On stream 0 the same zero increment ends the whole connection; on a stream it costs only that
  // stream.
  ASSERT_FALSE(peer.feed(frame(kWindowUpdate, 0, 1, be32(0))));
  auto event = q1->try_recv();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->message, "HTTP/2 stream flow control error");
  EXPECT_FALSE(event->retry);
  auto w = peer.written();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].type, kRstStream);
  EXPECT_EQ(w[0].stream, 1u);
  EXPECT_EQ(w[0].word(), 3u);

  // More than the stream's window of 6 MiB, unread.
  for (int i = 0; i < 384; ++i) ASSERT_FALSE(peer.feed(frame(kData, 0, 3, Bytes(16384, 'x'))));
  EXPECT_TRUE(peer.is_open(3));
  // 384 frames of 16384 bytes are 6291456, which uses up the window exactly and is still allowed.
  // This one byte is the first beyond it.
  ASSERT_FALSE(peer.feed(frame(kData, 0, 3, Bytes(1, 'x'))));
  EXPECT_FALSE(peer.is_open(3));
  // The data already accepted stays in the queue ahead of the error, so the loop drains it all and
  // keeps the final event.
  std::optional<StreamEvent> last;
  while (auto e = q3->try_recv()) last = std::move(e);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->message, "HTTP/2 stream window exceeded");
  w = peer.written();
  ASSERT_FALSE(w.empty());
  EXPECT_EQ(w[0].type, kRstStream);
  EXPECT_EQ(w[0].word(), 3u);
  // The connection goes on.
  EXPECT_FALSE(peer.feed(frame(kPing, 0, 0, Bytes(8, 0))));
}

// Interim heads of seeded counts, the final head, and then either trailers
// that end the stream or header blocks that do not: the first of those
// resets the stream as malformed, so nothing more queues for it however
// many the server sends.
TEST(H2Frames, HeaderBlocksAfterTheHeadMustEndTheStream) {
  // The fixed seed gives the same counts on each run, so a failing round can be repeated.
  std::mt19937 rng(5);
  for (int round = 0; round < 6; ++round) {
    const bool trailers = round % 2 == 0;
    const size_t interim = rng() % 4;
    // Few enough to stay within the allowance for frames without progress,
    // or a flood well past it.
    const bool flood = round % 4 == 3;
    // Rounds 0, 2 and 4 send one block of trailers, round 3 sends 20,000 to 49,999 blocks, and
    // rounds 1 and 5 send 1 to 5,000.
    const size_t after = trailers ? 1 : flood ? 20'000 + rng() % 30'000 : 1 + rng() % 5'000;
    Peer peer;
    auto queue = peer.open(1);
    net::hpack::Encoder encoder;  // this connection's own table
    auto block = [&](const net::Headers& fields) {
      Bytes out;
      encoder.encode_fields(fields, out);
      return out;
    };
    Bytes input;
    for (size_t i = 0; i < interim; ++i) {
      input = join({input, frame(kHeaders, kEndHeaders, 1, block({{":status", i % 2 ? "100" : "103"}}))});
    }
    input = join({input, frame(kHeaders, kEndHeaders, 1, block({{":status", "200"}}))});
    const uint8_t flags = trailers ? kEndHeaders | kEndStream : kEndHeaders;
    // The block is encoded once and its bytes are repeated, so the decoder keeps working through
    // the flood after the stream is gone.
    input = join({input, repeat(frame(kHeaders, flags, 1, block({{"x-more", "1"}})), after)});
    // What follows the reset counts as frames for a stream not open.
    auto end = peer.feed(input);
    if (end) EXPECT_EQ(end->text, "flood of frames without progress");
    EXPECT_EQ(end.has_value(), flood);
    EXPECT_FALSE(peer.is_open(1));
    std::vector<StreamEvent> events;
    while (auto event = queue->try_recv()) events.push_back(std::move(*event));
    // The interim heads, the final head and one event more: the trailers, or the error that stands
    // for all blocks after the head.
    ASSERT_EQ(events.size(), interim + 2) << "round " << round;
    for (size_t i = 0; i <= interim; ++i) EXPECT_EQ(events[i].kind, StreamEvent::Kind::Headers);
    auto written = peer.written();
    if (trailers) {
      EXPECT_EQ(events.back().kind, StreamEvent::Kind::Headers);
      EXPECT_TRUE(events.back().end_stream);
      // Trailers close the stream in the regular way, so no reset is due.
      EXPECT_TRUE(written.empty());
    } else {
      EXPECT_EQ(events.back().message, "HTTP/2 header block after the response head");
      ASSERT_FALSE(written.empty());
      EXPECT_EQ(written[0].type, kRstStream);
      EXPECT_EQ(written[0].word(), kProtocolError);
    }
  }
}

// Response fields the protocol forbids fail their stream with
// PROTOCOL_ERROR before any of them is queued: in a head, an interim head or
// trailers. A CR or LF passed on would split a header line on a later hop,
// a cookie or a redirect target. The connection and its table go on.
TEST(H2Frames, MalformedFieldsResetTheirStream) {
  const net::Headers ok = {{":status", "200"}};
  // Values with NUL are built with an explicit length, as the literal would otherwise end at it.
  // The last case collects what must pass: a leading tab and a trailing blank, bytes above 0x7F,
  // an empty value, the symbols allowed in names, and te with the value trailers.
  struct Case {
    const char* name;
    net::Headers interim, head, trailers;  // empty: not sent
    const char* error;                     // nullptr: the response passes
  } cases[] = {
      {"CR LF in a value", {}, {{":status", "302"}, {"location", "/a\r\nset-cookie: id=1"}}, {}, "bad field value"},
      {"LF in a value", {}, {{":status", "200"}, {"set-cookie", "a=1\nb=2"}}, {}, "bad field value"},
      {"NUL in a value", {}, {{":status", "200"}, {"x-a", std::string("a\0b", 3)}}, {}, "bad field value"},
      {"CR in the status", {}, {{":status", "200\r"}}, {}, "bad field value"},
      {"CR in an interim head", {{":status", "103"}, {"link", "</a>\r\nx: y"}}, ok, {}, "bad field value"},
      {"CR in the trailers", {}, ok, {{"x-t", "1\r\nx: y"}}, "bad field value"},
      {"upper case", {}, {{":status", "200"}, {"Set-Cookie", "a=1"}}, {}, "upper-case or empty field name"},
      {"empty name", {}, {{":status", "200"}, {"", "1"}}, {}, "upper-case or empty field name"},
      {"blank in a name", {}, {{":status", "200"}, {"x a", "1"}}, {}, "bad field name"},
      {"colon in a name", {}, {{":status", "200"}, {"x:a", "1"}}, {}, "bad field name"},
      {"status after a field", {}, {{"x-a", "1"}, {":status", "200"}}, {}, "bad pseudo-header"},
      {"second status", {}, {{":status", "200"}, {":status", "204"}}, {}, "bad pseudo-header"},
      {"request pseudo-header", {}, {{":status", "200"}, {":path", "/"}}, {}, "bad pseudo-header"},
      {"status in the trailers", {}, ok, {{":status", "200"}}, "bad pseudo-header"},
      {"connection", {}, {{":status", "200"}, {"connection", "close"}}, {}, "connection-specific header"},
      {"keep-alive", {}, {{":status", "200"}, {"keep-alive", "5"}}, {}, "connection-specific header"},
      {"proxy-connection", {}, {{":status", "200"}, {"proxy-connection", "x"}}, {}, "connection-specific header"},
      {"transfer-encoding", {}, {{":status", "200"}, {"transfer-encoding", "chunked"}}, {},
       "connection-specific header"},
      {"upgrade", {}, {{":status", "200"}, {"upgrade", "h2c"}}, {}, "connection-specific header"},
      {"te other than trailers", {}, {{":status", "200"}, {"te", "gzip"}}, {}, "connection-specific header"},
      {"sound fields", {{":status", "103"}, {"link", "</a>"}},
       {{":status", "200"}, {"x-a", "\ta b "}, {"x-b", "caf\xc3\xa9"}, {"x-c", ""}, {"!#$%&'*+-.^_`|~09az", "1"},
        {"te", "trailers"}},
       {{"x-t", "1"}}, nullptr},
  };
  for (const Case& c : cases) {
    Peer peer;
    net::hpack::Encoder encoder;  // this connection's own table
    auto block = [&](const net::Headers& fields) {
      Bytes out;
      encoder.encode_fields(fields, out);
      return out;
    };
    auto queue = peer.open(1), next = peer.open(3);
    Bytes input;
    if (!c.interim.empty()) input = frame(kHeaders, kEndHeaders, 1, block(c.interim));
    // END_STREAM goes on the last section sent. On a head with trailers still to come it would end
    // the stream too early.
    const uint8_t head_flags = c.trailers.empty() ? kEndHeaders | kEndStream : kEndHeaders;
    input = join({input, frame(kHeaders, head_flags, 1, block(c.head))});
    if (!c.trailers.empty()) input = join({input, frame(kHeaders, kEndHeaders | kEndStream, 1, block(c.trailers))});
    // A malformed response is an error of its stream, so the connection must survive even though
    // the block is refused.
    ASSERT_FALSE(peer.feed(input)) << c.name;
    std::vector<StreamEvent> events;
    while (auto event = queue->try_recv()) events.push_back(std::move(*event));
    auto written = peer.written();
    EXPECT_FALSE(peer.is_open(1)) << c.name;
    if (!c.error) {
      // Each comparison adds one for a section that was sent: the sound case has all three and
      // expects three events.
      ASSERT_EQ(events.size(), 1u + !c.interim.empty() + !c.trailers.empty()) << c.name;
      for (const StreamEvent& e : events) EXPECT_EQ(e.kind, StreamEvent::Kind::Headers) << c.name;
      EXPECT_EQ(events[c.interim.empty() ? 0 : 1].fields, c.head) << c.name;
      EXPECT_TRUE(written.empty()) << c.name;
    } else {
      ASSERT_FALSE(events.empty()) << c.name;
      const StreamEvent& last = events.back();
      EXPECT_EQ(last.kind, StreamEvent::Kind::Error) << c.name;
      EXPECT_EQ(last.message, std::string("HTTP/2 malformed response: ") + c.error) << c.name;
      EXPECT_FALSE(last.retry) << c.name;
      // The bad section itself never reaches the stream's reader.
      for (const StreamEvent& e : events) {
        for (const auto& field : e.fields) {
          // The view is given its length of 3 because it begins with NUL, which would make it
          // empty otherwise.
          EXPECT_EQ(field.second.find_first_of(std::string_view("\0\r\n", 3)), std::string::npos) << c.name;
        }
      }
      ASSERT_EQ(written.size(), 1u) << c.name;
      EXPECT_EQ(written[0].type, kRstStream) << c.name;
      EXPECT_EQ(written[0].stream, 1u) << c.name;
      EXPECT_EQ(written[0].word(), kProtocolError) << c.name;
    }
    // The decoder's table took the bad block's entries: the next stream reads them.
    ASSERT_FALSE(peer.feed(frame(kHeaders, kEndHeaders | kEndStream, 3, block({{":status", "200"}, {"x-n", "1"}}))))
        << c.name;
    // Stream 3 was opened before the bad block arrived. That its head decodes shows that the
    // refused block was still read to its end, which keeps the two tables in step.
    auto event = next->try_recv();
    ASSERT_TRUE(event) << c.name;
    EXPECT_EQ(event->kind, StreamEvent::Kind::Headers) << c.name;
  }
}

TEST(H2Frames, ConnectionWindowOverrunEndsTheConnection) {
  Peer peer;
  auto a = peer.open(1), b = peer.open(3), c = peer.open(5);
  std::optional<EndReason> end;
  for (uint32_t id : {1u, 3u, 5u}) {
    // Each stream is offered at most 350 * 16384 = 5,734,400 bytes, below the 384 frames its own
    // window holds, so no stream error can come first. Together they make 17,203,200, more than
    // the connection's window. Nothing is read, so no credit returns.
    for (int i = 0; i < 350 && !end; ++i) end = peer.feed(frame(kData, 0, id, Bytes(16384, 'x')));
  }
  ASSERT_TRUE(end);
  EXPECT_EQ(end->text, "connection window exceeded");
  EXPECT_EQ(end->code, 3u);
}

TEST(H2Frames, OversizedHeaderListsResetTheStreamAndKeepTheTable) {
  Peer peer;
  auto q1 = peer.open(1), q3 = peer.open(3);
  net::Headers many = {{":status", "200"}};
  // The values alone come to 70 * 4000 = 280,000 bytes. Each name is different, so no field can be
  // sent as a reference to an earlier one.
  for (int i = 0; i < 70; ++i) many.emplace_back("x-big-" + std::to_string(i), std::string(4000, 'a' + i % 26));
  Bytes block = block_of(many);
  Bytes frames = frame(kHeaders, 0, 1, Bytes(block.begin(), block.begin() + 16384));
  for (size_t pos = 16384; pos < block.size(); pos += 16384) {
    const size_t n = std::min<size_t>(16384, block.size() - pos);
    // Only the piece that reaches the end of the block carries END_HEADERS, also when the block's
    // size is a multiple of 16384. The pieces have to follow each other with no other frame
    // between them.
    frames = join({frames, frame(kContinuation, pos + n == block.size() ? kEndHeaders : 0, 1,
                                 Bytes(block.begin() + pos, block.begin() + pos + n))});
  }
  ASSERT_FALSE(peer.feed(frames));
  auto event = q1->try_recv();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->message, "HTTP/2 response headers too large");
  auto w = peer.written();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].type, kRstStream);
  // The response breaks no rule of the protocol and is merely larger than the client accepts, so
  // the stream is cancelled and not failed with PROTOCOL_ERROR.
  EXPECT_EQ(w[0].word(), kCancel);
  // The next block refers to entries the large one inserted.
  ASSERT_FALSE(peer.feed(frame(kHeaders, kEndHeaders | kEndStream, 3, block_of({{":status", "200"}, many.back()}))));
  event = q3->try_recv();
  ASSERT_TRUE(event);
  ASSERT_EQ(event->kind, StreamEvent::Kind::Headers);
  // An HPACK entry counts its name, its value and 32 bytes: 8 + 4000 + 32 = 4040. A table of 4096
  // bytes therefore holds just one of these fields, the last one inserted, which is why the test
  // repeats many.back().
  EXPECT_EQ(event->fields[1], many.back());
  EXPECT_FALSE(peer.is_open(3));
}

TEST(H2Body, ReturnsCreditInLargeSteps) {
  Peer peer;
  auto queue = peer.open(1);
  H2Body body(queue, peer.handle(), 1);
  ASSERT_FALSE(peer.feed(frame(kHeaders, kEndHeaders, 1, block_of({{":status", "200"}}))));
  // The head is taken off the queue first, so that the body starts at the DATA events.
  ASSERT_EQ(queue->try_recv()->kind, StreamEvent::Kind::Headers);
  const int frames = 10485760 / 16384;
  Bytes buffer(16384);
  uint64_t total = 0;
  for (int i = 0; i < frames; ++i) {
    // Each frame is read before the next is fed, so the 10 MiB pass through a 6 MiB window only
    // because credit is given back on the way. The fill byte changes with each frame and would
    // show a lost or repeated one.
    ASSERT_FALSE(peer.feed(frame(kData, i + 1 == frames ? kEndStream : 0, 1, Bytes(16384, uint8_t(i)))));
    auto n = body.read(buffer.data(), buffer.size());
    ASSERT_TRUE(n) << n.error();
    ASSERT_EQ(*n, 16384u);
    ASSERT_EQ(buffer[100], uint8_t(i));
    total += *n;
  }
  // The end is reported again on further reads, and a read of no bytes returns 0 as well.
  EXPECT_EQ(*body.read(buffer.data(), buffer.size()), 0u);
  EXPECT_EQ(*body.read(buffer.data(), 0), 0u);
  EXPECT_EQ(total, 10485760u);
  int connection_updates = 0, stream_updates = 0;
  for (const Written& w : peer.written()) {
    ASSERT_EQ(w.type, kWindowUpdate);
    if (w.stream == 0) {
      ++connection_updates;
      EXPECT_EQ(w.word(), 8388608u);
    } else {
      ++stream_updates;
      EXPECT_EQ(w.word(), 3145728u);
    }
  }
  // The connection's credit goes back once 8388608 bytes, or 512 frames, have been read. The other
  // 128 of the 640 frames stay pending.
  EXPECT_EQ(connection_updates, 1);
  // A stream's step is 3145728 bytes, or 192 frames. Three steps cover 576 frames, and the
  // remaining 64 do not fill a fourth.
  EXPECT_EQ(stream_updates, 3);
}

// Padding costs window, which the body gives back, yet carries nothing: a
// server sending padded DATA without data would hold the request without
// end. The padding may pass the data by 64 KiB; then the stream is reset.
TEST(H2Body, PaddingThatOutgrowsTheDataFailsTheBody) {
  auto padded = [](size_t data) {
    // The first byte announces 255 bytes of padding and counts as padding itself, so each frame
    // costs 256 bytes more than its data.
    Bytes payload = {255};
    payload.resize(1 + data, 'd');
    payload.resize(payload.size() + 255, 0);
    return frame(kData, kPadded, 1, payload);
  };
  struct Case {
    const char* name;
    // The padding totals 300 * 256 = 76,800 bytes. Without data it passes the limit of 65,536;
    // with 20 bytes a frame it leads by 76,800 - 6,000 = 70,800, still too much; with 40 it leads
    // by 64,800 and the body is accepted.
    size_t data;  // in each of 300 padded frames of 256 bytes of padding
    const char* error;
  } cases[] = {
      {"padding alone", 0, "HTTP/2 padding without data"},
      {"a little data in each frame", 20, "HTTP/2 padding without data"},
      {"more data than padding", 40, nullptr},
  };
  for (const Case& c : cases) {
    Peer peer;
    auto queue = peer.open(1);
    H2Body body(queue, peer.handle(), 1);
    ASSERT_FALSE(peer.feed(frame(kHeaders, kEndHeaders, 1, block_of({{":status", "200"}}))));
    ASSERT_EQ(queue->try_recv()->kind, StreamEvent::Kind::Headers);
    Bytes frames;
    for (int i = 0; i < 300; ++i) frames = join({frames, padded(c.data)});
    // Only the stream that is not refused ends: the refused one is reset.
    if (!c.error) frames = join({frames, frame(kData, kEndStream, 1, {})});
    ASSERT_FALSE(peer.feed(frames)) << c.name;
    std::string read, error;
    Bytes buffer(4096);
    for (;;) {
      auto n = body.read(buffer.data(), buffer.size());
      if (!n) error = n.error();
      // The loop ends on an error or at the end of the body; the two are told apart afterwards by
      // whether error is empty.
      if (!n || *n == 0) break;
      read.append(buffer.begin(), buffer.begin() + *n);
    }
    if (c.error) {
      EXPECT_EQ(error, c.error) << c.name;
      bool reset = false;
      // The whole output is searched because the credit given back for the padding may put window
      // updates next to the reset.
      for (const Written& w : peer.written()) reset = reset || (w.type == kRstStream && w.stream == 1);
      EXPECT_TRUE(reset) << c.name;
    } else {
      EXPECT_EQ(error, "") << c.name;
      EXPECT_EQ(read, std::string(300 * c.data, 'd')) << c.name;
    }
  }
}

TEST(H2Body, EndsWithTrailersAndReportsResetsAndLosses) {
  {
    Peer peer;
    auto queue = peer.open(1);
    H2Body body(queue, peer.handle(), 1);
    ASSERT_FALSE(peer.feed(join({frame(kData, 0, 1, {'o', 'k'}),
                                 frame(kHeaders, kEndHeaders | kEndStream, 1, block_of({{"x-trailer", "1"}}))})));
    Bytes buffer(10);
    EXPECT_EQ(*body.read(buffer.data(), buffer.size()), 2u);
    // The trailers end the body without appearing in it as data.
    EXPECT_EQ(*body.read(buffer.data(), buffer.size()), 0u);
  }
  {
    Peer peer;
    auto queue = peer.open(1);
    H2Body body(queue, peer.handle(), 1);
    ASSERT_FALSE(peer.feed(frame(kRstStream, 0, 1, be32(2))));
    Bytes buffer(10);
    EXPECT_EQ(body.read(buffer.data(), buffer.size()).error(), "HTTP/2 stream reset (error 2)");
    // The failure has to stick: the reset event is taken off the queue by the first read, so a
    // second read that waited for another event would find none.
    EXPECT_EQ(body.read(buffer.data(), buffer.size()).error(), "HTTP/2 stream reset (error 2)");
  }
  {
    Peer peer;
    auto queue = peer.open(1);
    H2Body body(queue, peer.handle(), 1);
    peer.shared().fail_all("server closed the connection");
    Bytes buffer(10);
    EXPECT_EQ(body.read(buffer.data(), buffer.size()).error(),
              "HTTP/2 connection lost: server closed the connection");
  }
}

TEST(H2Cancel, ResetsTheStreamAndReturnsItsCredit) {
  Peer peer;
  auto queue = peer.open(1);
  // Keeps the connection's handle alive when the body below lets go of its copy, so that only the
  // stream is cancelled and not the whole connection.
  auto keep = peer.handle();
  {
    H2Body body(queue, peer.handle(), 1);
    for (int i = 0; i < 3; ++i) ASSERT_FALSE(peer.feed(frame(kData, 0, 1, Bytes(16384, 'x'))));
    // Throws away what was written so far, so that the next call shows only what dropping the body
    // causes.
    peer.written();
  }  // dropped unread
  auto w = peer.written();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].type, kRstStream);
  EXPECT_EQ(w[0].stream, 1u);
  EXPECT_EQ(w[0].word(), kCancel);
  EXPECT_FALSE(peer.is_open(1));
  // The three unread frames are the connection's again...
  EXPECT_EQ(peer.shared().conn_recv_pending, 3u * 16384);
  // ...as is every frame the server sends after the reset, until an update goes out.
  const int rest = (8388608 - 3 * 16384) / 16384;
  for (int i = 0; i < rest; ++i) ASSERT_FALSE(peer.feed(frame(kData, 0, 1, Bytes(16384, 'x'))));
  w = peer.written();
  // A single frame also means that the late DATA was not answered with further resets.
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].type, kWindowUpdate);
  EXPECT_EQ(w[0].stream, 0u);
  EXPECT_EQ(w[0].word(), 8388608u);
  // Everything received has been credited back, so the window is at its full size again.
  EXPECT_EQ(peer.shared().conn_recv_window, kConnectionWindow);
}

TEST(H2Conn, DroppingTheLastHandleFailsEveryStream) {
  Peer peer;
  auto q1 = peer.open(1), q3 = peer.open(3);
  peer.handle();
  // No body holds a copy here, so this releases the last reference and closes the connection.
  peer.drop_handle();
  for (auto& q : {q1, q3}) {
    auto event = q->try_recv();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->message, "HTTP/2 connection lost: connection dropped");
    EXPECT_TRUE(event->retry);
    // A closed queue tells the stream's reader that nothing follows the error, so it cannot wait
    // for an event that will not come.
    EXPECT_TRUE(q->is_closed());
  }
  EXPECT_EQ(*peer.shared().close_reason, "connection dropped");
  EXPECT_TRUE(peer.written().empty());  // no GOAWAY
}

}  // namespace
