// QUIC frames, transport parameters, buffers and the connection's reactions
// to them, without a network: decoding limits and their errors, the client's
// own parameters byte for byte, the server's parameters checked one rule at a
// time, reassembly and retransmission state, and a few connection rules
// (stateless reset, Version Negotiation, Retry, ACK checks).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "net/quic_connection.h"
#include "support/hex.h"

namespace net::quic {
namespace {

using testsupport::to_hex;

Bytes hex(std::string_view text) { return testsupport::from_hex(text); }

// Decodes every frame of `payload`: the first error's message and code, or "".
std::pair<std::string, uint64_t> decode_all(const Bytes& payload, std::vector<Frame>* frames = nullptr) {
  Reader in{payload};
  while (in.left() > 0) {
    Frame f;
    if (auto e = decode_frame(in, f)) return {e->message, e->code};
    if (frames) frames->push_back(f);
  }
  return {"", 0};
}

TEST(QuicFrames, MalformedFramesGiveTheirErrors) {
  struct Case {
    const char* payload;
    const char* message;
    uint64_t code;
  } cases[] = {
      {"00 00 00 00", "", 0},                                   // one PADDING run
      {"40 01", "", 0},                                          // PING in a two-byte type
      {"1f", "unknown frame type", 0x7},
      {"40", "truncated frame type", 0x7},
      {"02 05 00 00 06", "ACK range below zero", 0x7},           // largest 5, first range 6
      {"02 0a 00 01 00 09 00", "ACK gap below zero", 0x7},       // largest 10, first 0, gap 9
      {"02 0a 00 01 00 00 09", "ACK range below zero", 0x7},     // range longer than what is left
      {"02 0a 00 01 00 00", "truncated frame", 0x7},
      {"03 05 00 00 00 01 02", "truncated frame", 0x7},          // ECN counts missing one
      {"06 00 05 6162", "truncated frame", 0x7},
      {"06 ff ff ff ff ff ff ff ff 00", "", 0},
      {"06 ff ff ff ff ff ff ff ff 01 61", "CRYPTO beyond 2^62", 0x7},
      {"07 00", "empty NEW_TOKEN", 0x7},
      {"0e 00 ff ff ff ff ff ff ff ff 01 61", "STREAM beyond 2^62", 0x7},
      {"0a 00 05 41", "truncated frame", 0x7},                   // length past the payload
      {"12 d0 00 00 00 00 00 00 01", "MAX_STREAMS above 2^60", 0x7},
      {"16 d0 00 00 00 00 00 00 01", "STREAMS_BLOCKED above 2^60", 0x7},
      {"18 01 02 08 0102030405060708 00112233445566778899aabbccddeeff", "bad NEW_CONNECTION_ID", 0x7},
      {"18 01 00 15 000102030405060708090a0b0c0d0e0f1011121314 00112233445566778899aabbccddeeff",
       "bad NEW_CONNECTION_ID", 0x7},
      {"18 01 00 00 00112233445566778899aabbccddeeff", "bad NEW_CONNECTION_ID", 0x7},
      {"1a 0102030405", "truncated frame", 0x7},
      {"1c 01 00 05 6162", "truncated frame", 0x7},
  };
  for (const auto& c : cases) {
    auto [message, code] = decode_all(hex(c.payload));
    EXPECT_EQ(message, c.message) << c.payload;
    EXPECT_EQ(code, c.code) << c.payload;
  }
}

TEST(QuicFrames, FieldsOfWellFormedFrames) {
  std::vector<Frame> frames;
  // STREAM without the length bit takes the rest of the packet; after it nothing remains.
  const Bytes stream = hex("0d 04 10 616263");
  ASSERT_EQ(decode_all(stream, &frames).first, "");
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].type, FrameType::kStream);
  EXPECT_EQ(frames[0].stream_id, 4u);
  EXPECT_EQ(frames[0].offset, 16u);
  EXPECT_TRUE(frames[0].flag);
  EXPECT_EQ(to_hex(frames[0].data), "616263");
  frames.clear();
  // ACK with three ranges: [8,10], [4,5], [0,1].
  const Bytes ack = hex("02 0a 00 02 02 01 01 01 01");
  ASSERT_EQ(decode_all(ack, &frames).first, "");
  ASSERT_EQ(frames[0].ranges.size(), 3u);
  EXPECT_EQ(frames[0].ranges[1].smallest, 4u);
  EXPECT_EQ(frames[0].ranges[1].largest, 5u);
  EXPECT_EQ(frames[0].ranges[2].smallest, 0u);
  frames.clear();
  // 300 additional ranges are accepted; 256 pairs are kept.
  Bytes many = {0x02};
  put_varint(many, 10000);
  many.push_back(0);
  put_varint(many, 300);
  many.push_back(0);
  for (int i = 0; i < 300; ++i) many.insert(many.end(), {0, 0});
  ASSERT_EQ(decode_all(many, &frames).first, "");
  EXPECT_EQ(frames[0].ranges.size(), kMaxAckRanges);
  // Frame classes.
  EXPECT_FALSE(is_ack_eliciting(FrameType::kAck));
  EXPECT_FALSE(is_ack_eliciting(FrameType::kPadding));
  EXPECT_TRUE(is_ack_eliciting(FrameType::kPing));
}

TEST(QuicFrames, ConnectionCloseEncodings) {
  Bytes transport, application;
  const std::string abc = "abc";
  put_connection_close(transport, false, 0x1, std::span(reinterpret_cast<const uint8_t*>(abc.data()), 3));
  put_connection_close(application, true, 0x100, {});
  EXPECT_EQ(to_hex(transport), "1c010003616263");
  EXPECT_EQ(to_hex(application), "1d410000");
  Bytes long_reason;
  const std::string reason(300, 'r');
  put_connection_close(long_reason, true, 0, std::span(reinterpret_cast<const uint8_t*>(reason.data()), 300));
  EXPECT_EQ(long_reason.size(), 1 + 1 + 2 + 256u);
}

TEST(QuicTransportParams, ClientParametersByteForByte) {
  const std::array<uint8_t, 8> cid = {1, 2, 3, 4, 5, 6, 7, 8};
  const Bytes params = encode_client_params(cid);
  EXPECT_EQ(params.size(), 50u);
  EXPECT_EQ(to_hex(params),
            "010480007530" "030245ac" "040481000000" "050480600000" "060100" "070480010000" "080100" "090110"
            "0e0104" "0f080102030405060708");
}

TEST(QuicTransportParams, ServerParametersRules) {
  struct Case {
    const char* bytes;
    const char* error;  // "" when accepted
  } cases[] = {
      {"5a2b 03 010203", ""},  // identifier 0x1a2b: skipped
      {"03 02 44af", "max_udp_payload_size below 1200"},  // 1199
      {"03 02 44b0", ""},                                 // 1200
      {"03 02 44b0 03 02 44b0", "duplicate transport parameter"},
      {"0a 01 14", ""},                                   // ack_delay_exponent 20
      {"0a 01 15", "ack_delay_exponent above 20"},
      {"0b 02 7fff", ""},                                 // max_ack_delay 16383
      {"0b 04 80004000", "max_ack_delay too large"},
      {"01 04 4000 0000", "bad integer transport parameter"},  // two-byte varint in four bytes
      {"01 00", "bad integer transport parameter"},
      {"09 08 d000000000000000", ""},                          // 2^60 streams
      {"09 08 d000000000000001", "initial_max_streams above 2^60"},
      {"02 0f 000102030405060708090a0b0c0d0e", "bad stateless_reset_token"},
      {"0c 01 00", "disable_active_migration has a value"},
      {"0d 28 " "00000000000000000000000000000000000000000000000000000000000000000000000000000000",
       "bad preferred_address"},
      {"0e 01 01", "active_connection_id_limit below 2"},
      {"00 15 000102030405060708090a0b0c0d0e0f1011121314", "connection ID parameter too long"},
      {"01 05 00", "truncated transport parameters"},
      {"40", "truncated transport parameters"},
  };
  for (const auto& c : cases) {
    auto r = parse_transport_params(hex(c.bytes));
    if (*c.error == 0) {
      EXPECT_TRUE(r) << c.bytes << ": " << r.error().message;
    } else {
      ASSERT_FALSE(r) << c.bytes;
      EXPECT_EQ(r.error().message, c.error) << c.bytes;
      EXPECT_EQ(r.error().code, kTransportParameterError);
    }
  }
}

TEST(QuicBuffers, ReassemblyKeepsHeldBytesAndBoundsPieces) {
  RecvBuffer r;
  const Bytes a = {'a', 'b', 'c', 'd'};
  const Bytes x = {'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X'};
  ASSERT_TRUE(r.insert(4, a, false));                  // [4,8) out of order
  ASSERT_TRUE(r.insert(2, x, false));                  // [2,10): only the gaps are new
  EXPECT_EQ(r.contiguous_size(), 0u);
  const Bytes head = {'0', '1'};
  ASSERT_TRUE(r.insert(0, head, false));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.take_contiguous().data()), 10), "01XXabcdXX");
  // A final size that moves fails.
  ASSERT_TRUE(r.insert(10, head, true));
  EXPECT_EQ(r.insert(10, a, true).error(), RecvBuffer::Error::kFinalSize);
  // A peer keeping 4096 gaps open is refused.
  RecvBuffer many;
  const Bytes one = {1};
  for (size_t i = 0; i < RecvBuffer::kMaxPieces; ++i) ASSERT_TRUE(many.insert(2 * i + 1, one, false));
  EXPECT_EQ(many.insert(2 * RecvBuffer::kMaxPieces + 1, one, false).error(), RecvBuffer::Error::kFragmented);
}

// Frames in any order, overlapping and repeated, give back the stream byte for
// byte, however the held pieces were joined.
TEST(QuicBuffers, ReassemblyInAnyOrderGivesTheStreamBack) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 gen(seed);
    Bytes stream(200 + gen() % 3000);
    for (auto& b : stream) b = static_cast<uint8_t>(gen());
    const uint64_t longest = 1 + gen() % 64;
    // Frames that cover every byte once, then frames anywhere.
    std::vector<std::pair<uint64_t, uint64_t>> frames;  // offset, length
    for (uint64_t at = 0; at < stream.size();) {
      const uint64_t length = std::min<uint64_t>(1 + gen() % longest, stream.size() - at);
      frames.emplace_back(at, length);
      at += length;
    }
    for (size_t extra = gen() % 400; extra-- > 0;) {
      const uint64_t length = 1 + gen() % longest;
      frames.emplace_back(gen() % (stream.size() - length + 1), length);
    }
    std::shuffle(frames.begin(), frames.end(), gen);
    RecvBuffer r;
    Bytes got;
    for (const auto& [offset, length] : frames) {
      ASSERT_TRUE(r.insert(offset, std::span(stream).subspan(offset, length), false)) << seed;
      if (gen() % 4 == 0) {
        Bytes taken = r.take_contiguous();
        got.insert(got.end(), taken.begin(), taken.end());
      }
    }
    Bytes taken = r.take_contiguous();
    got.insert(got.end(), taken.begin(), taken.end());
    EXPECT_EQ(got, stream) << seed;
  }
}

// One hole at the front, then far more frames than the piece limit, in order:
// a transfer that lost its first packet still completes once it comes again.
TEST(QuicBuffers, FramesAfterOneHoleAreNotCountedAsHoles) {
  std::mt19937 gen(7);
  const size_t frames = 2 * RecvBuffer::kMaxPieces;
  std::vector<uint64_t> lengths(frames);
  uint64_t size = 0;
  for (auto& l : lengths) size += l = 100 + gen() % 1100;
  Bytes stream(size);
  for (auto& b : stream) b = static_cast<uint8_t>(gen());
  RecvBuffer r;
  uint64_t at = lengths[0];
  for (size_t i = 1; i < frames; ++i) {
    ASSERT_TRUE(r.insert(at, std::span(stream).subspan(at, lengths[i]), i + 1 == frames)) << "frame " << i;
    at += lengths[i];
  }
  EXPECT_EQ(r.contiguous_size(), 0u);
  ASSERT_TRUE(r.insert(0, std::span(stream).first(lengths[0]), false));
  EXPECT_EQ(r.take_contiguous(), stream);
  EXPECT_TRUE(r.finished());
}

TEST(QuicBuffers, SendBufferResendsLostRangesFirst) {
  SendBuffer s;
  Bytes data(100, 7);
  s.write(data);
  s.end_requested = true;
  auto c1 = s.next_chunk(40, 1000, 1000);
  auto c2 = s.next_chunk(100, 1000, 1000);
  ASSERT_TRUE(c1 && c2);
  EXPECT_EQ(c2->offset, 40u);
  EXPECT_TRUE(c2->end);
  s.acknowledge(40, 60);
  s.retransmit(0, 100, true);  // only [0,40) was not acknowledged
  auto again = s.next_chunk(100, 0, 0);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->offset, 0u);
  EXPECT_EQ(again->length, 40u);
  EXPECT_FALSE(again->fresh);
  s.acknowledge(0, 40);
  EXPECT_EQ(s.base, 100u);
  EXPECT_EQ(s.buffered(), 0u);
  // New bytes wait for credit.
  SendBuffer t;
  t.write(data);
  EXPECT_FALSE(t.next_chunk(100, 0, 1000));
  EXPECT_EQ(t.next_chunk(100, 30, 1000)->length, 30u);
}

TEST(QuicRangeSet, InsertMergesAndRemoveSplits) {
  RangeSet s;
  s.insert(10, 20);
  s.insert(30, 40);
  s.insert(0, 5);
  s.insert(20, 30);  // touches both neighbours
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s.ranges()[1].start, 10u);
  EXPECT_EQ(s.ranges()[1].end, 40u);
  s.remove(15, 25);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_TRUE(s.contains(14));
  EXPECT_FALSE(s.contains(15));
  EXPECT_TRUE(s.contains(25));
  EXPECT_FALSE(s.contains(40));
}

class QuicConnectionRules : public ::testing::Test {
 protected:
  void SetUp() override {
    auto tls = TlsSession::create("example.test", encode_client_params(local));
    if (!tls) GTEST_SKIP() << tls.error();
    session = tls->get();
    conn = std::make_unique<Connection>(std::move(*tls), local, dcid, Clock::now(), nullptr);
  }
  const std::array<uint8_t, 8> local = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::array<uint8_t, 8> dcid = {0x83, 0x94, 0xc8, 0xf0, 0x3e, 0x51, 0x57, 0x08};
  TlsSession* session = nullptr;
  std::unique_ptr<Connection> conn;
};

TEST_F(QuicConnectionRules, ShortStatelessResetIsRecognised) {
  // The server hands out a connection ID with a reset token.
  const Bytes frame = hex("18 01 00 04 0a0b0c0d 00112233445566778899aabbccddeeff");
  ASSERT_TRUE(conn->process_frames(Clock::now(), 2, frame));
  // 25 bytes (a short header with our ID and the token): shorter than a
  // decryptable packet, long enough to be a reset (at least 21 bytes).
  const Bytes token = hex("00112233445566778899aabbccddeeff");
  Bytes packet = {0x41, 1, 2, 3, 4, 5, 6, 7, 8};
  packet.insert(packet.end(), token.begin(), token.end());
  ASSERT_LT(packet.size(), 9u + 20u);
  conn->process_datagram(Clock::now(), packet);
  EXPECT_EQ(conn->state, ConnState::kClosed);
  EXPECT_EQ(conn->error.message, "stateless reset");
  EXPECT_FALSE(conn->error.send_close);
}

TEST_F(QuicConnectionRules, VersionNegotiation) {
  auto vn = [&](std::string_view versions) {
    Bytes p = {0x80, 0, 0, 0, 0, 8};
    p.insert(p.end(), local.begin(), local.end());
    p.push_back(8);
    p.insert(p.end(), dcid.begin(), dcid.end());
    const Bytes v = hex(versions);
    p.insert(p.end(), v.begin(), v.end());
    return p;
  };
  Bytes with_v1 = vn("ff00001d 00000001");
  conn->process_datagram(Clock::now(), with_v1);
  EXPECT_EQ(conn->state, ConnState::kHandshaking);
  Bytes without = vn("ff00001d 1a2a3a4a");
  conn->process_datagram(Clock::now(), without);
  EXPECT_EQ(conn->state, ConnState::kClosed);
  EXPECT_EQ(conn->error.message, "server does not support QUIC version 1");
}

TEST_F(QuicConnectionRules, RetryIsCheckedAndAcceptedOnce) {
  // The RFC's example Retry answers the destination ID 8394c8f03e515708.
  Bytes retry = hex("ff000000010008f067a5502a4262b5746f6b656e04a265ba2eff4d829058fb3f0f2496ba");
  Bytes bad = retry;
  bad.back() ^= 1;
  conn->process_datagram(Clock::now(), bad);
  EXPECT_TRUE(conn->retry_token().empty());
  conn->process_datagram(Clock::now(), retry);
  EXPECT_EQ(to_hex(conn->retry_token()), "746f6b656e");
  EXPECT_EQ(to_hex(conn->destination_cid()), "f067a5502a4262b5");
}

TEST_F(QuicConnectionRules, AckOfAnUnsentPacketCloses) {
  const Bytes ack = hex("02 00 00 00 00");
  auto r = conn->process_frames(Clock::now(), 0, ack);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "ACK of an unsent packet");
  EXPECT_EQ(r.error().code, kProtocolViolation);
  const Bytes stream = hex("0a 00 01 61");
  auto s = conn->process_frames(Clock::now(), 1, stream);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message, "frame not allowed in this packet type");
  EXPECT_FALSE(conn->process_frames(Clock::now(), 2, {}));
}

TEST(QuicRandom, ConnectionIdsDiffer) {
  auto a = random_cid();
  auto b = random_cid();
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
}

}  // namespace
}  // namespace net::quic

namespace net::quic {
namespace {

// Keeps every datagram the send path hands out.
class RecordingSink : public DatagramSink {
 public:
  int send(std::span<const uint8_t> datagram) override {
    sent.emplace_back(datagram.begin(), datagram.end());
    return failure;
  }
  std::vector<Bytes> sent;
  int failure = 0;
};

class QuicSendPath : public ::testing::Test {
 protected:
  void SetUp() override {
    auto tls = TlsSession::create("example.test", encode_client_params(local));
    if (!tls) GTEST_SKIP() << tls.error();
    TlsSession* session = tls->get();
    conn = std::make_unique<Connection>(std::move(*tls), local, dcid, t0, nullptr);
    ASSERT_FALSE(session->advance());
    conn->drive_tls();
  }
  const std::array<uint8_t, 8> local = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::array<uint8_t, 8> dcid = {8, 7, 6, 5, 4, 3, 2, 1};
  const Instant t0 = Clock::now();
  std::unique_ptr<Connection> conn;
  RecordingSink sink;
};

TEST_F(QuicSendPath, FirstFlightIsOnePaddedInitialDatagram) {
  conn->flush(sink, t0);
  ASSERT_EQ(sink.sent.size(), 1u);
  EXPECT_EQ(sink.sent[0].size(), 1200u);
  EXPECT_EQ(sink.sent[0][0] & 0xf0, 0xc0);  // long header, Initial
  EXPECT_EQ(conn->bytes_in_flight, 1200u);
  // Nothing more is due until a timer passes.
  conn->flush(sink, t0);
  EXPECT_EQ(sink.sent.size(), 1u);
}

TEST_F(QuicSendPath, ProbeTimeoutsBackOffFromTheInitialRtt) {
  conn->flush(sink, t0);
  ASSERT_EQ(sink.sent.size(), 1u);
  // 333 ms + 4 x 166.5 ms = 999 ms after the Initial, then 1998 ms, then 3996 ms.
  const Duration expected[] = {std::chrono::milliseconds(999), std::chrono::milliseconds(1998),
                               std::chrono::milliseconds(3996)};
  Instant last = t0;
  for (size_t i = 0; i < 3; ++i) {
    auto deadline = conn->next_deadline();
    ASSERT_TRUE(deadline);
    EXPECT_EQ(*deadline - last, expected[i]) << i;
    const size_t before = sink.sent.size();
    conn->on_timer(*deadline - std::chrono::milliseconds(1));
    conn->flush(sink, *deadline - std::chrono::milliseconds(1));
    EXPECT_EQ(sink.sent.size(), before) << "no probe before the deadline";
    conn->on_timer(*deadline);
    conn->flush(sink, *deadline);
    // The ClientHello in each of the two probes.
    ASSERT_GT(sink.sent.size(), before) << "probes at the deadline";
    EXPECT_LE(sink.sent.size(), before + 3);
    EXPECT_EQ(sink.sent.back().size(), 1200u);
    EXPECT_EQ(conn->pto_count, i + 1);
    last = *deadline;
  }
  // The handshake time-out comes before the next probe.
  EXPECT_EQ(*conn->next_deadline(), t0 + std::chrono::seconds(10));
}

TEST_F(QuicSendPath, HandshakeTimeoutSendsOneClose) {
  conn->flush(sink, t0);
  const Instant late = t0 + std::chrono::seconds(10);
  conn->on_timer(late);
  EXPECT_EQ(conn->state, ConnState::kClosing);
  EXPECT_EQ(conn->error.message, "handshake timed out");
  const size_t before = sink.sent.size();
  conn->flush(sink, late);
  EXPECT_EQ(conn->state, ConnState::kClosed);
  ASSERT_EQ(sink.sent.size(), before + 1);
  EXPECT_EQ(sink.sent.back().size(), 1200u);
  conn->flush(sink, late);
  EXPECT_EQ(sink.sent.size(), before + 1);
}

// The idle time-out is the lower of ours (30 s) and the server's, whose
// value may be any varint: the largest ones are as good as none and must
// not wrap into a time-out of nothing.
TEST_F(QuicSendPath, ServerIdleTimeoutOnlyShortensOurs) {
  struct Case {
    const char* value;  // max_idle_timeout in milliseconds, as a varint
    Duration expected;
  } cases[] = {
      {"00", std::chrono::seconds(30)},                   // none
      {"8000 2710", std::chrono::seconds(10)},            // 10,000
      {"8000 ea60", std::chrono::seconds(30)},            // 60,000
      {"c000 1000 0000 0000", std::chrono::seconds(30)},  // 2^44
      {"ffff ffff ffff ffff", std::chrono::seconds(30)},  // 2^62 - 1
  };
  for (const Case& c : cases) {
    SetUp();
    const Bytes value = hex(c.value);
    Bytes params = hex("00 08 0807060504030201 01");
    params.push_back(static_cast<uint8_t>(value.size()));
    params.insert(params.end(), value.begin(), value.end());
    ASSERT_FALSE(conn->apply_transport_params(params)) << c.value;
    EXPECT_EQ(conn->idle_deadline() - t0, c.expected) << c.value;
  }
}

// A Retry from the server ID 0a..11 answering the client's first Initial,
// with a token of `size` seeded bytes and its integrity tag.
Bytes retry_with_token(std::span<const uint8_t> local, std::span<const uint8_t> original_dcid, size_t size) {
  Bytes packet = {0xf0, 0, 0, 0, 1, static_cast<uint8_t>(local.size())};
  packet.insert(packet.end(), local.begin(), local.end());
  packet.push_back(8);
  for (uint8_t b = 0x0a; b < 0x12; ++b) packet.push_back(b);
  std::mt19937 gen(static_cast<uint32_t>(size));
  for (size_t i = 0; i < size; ++i) packet.push_back(static_cast<uint8_t>(gen()));
  const auto tag = retry_integrity_tag(original_dcid, packet);
  packet.insert(packet.end(), tag.begin(), tag.end());
  return packet;
}

TEST_F(QuicSendPath, RetryTokenMustLeaveRoomInTheInitial) {
  // An Initial to an 8-byte ID from an 8-byte ID with a 2-byte token length
  // and a 4-byte packet number keeps room for a frame up to a 1129-byte token.
  const struct {
    size_t token;
    bool accepted;
  } cases[] = {{5, true}, {600, true}, {1129, true}, {1130, false}, {4000, false}, {60000, false}};
  for (const auto& c : cases) {
    SetUp();
    sink.sent.clear();
    conn->flush(sink, t0);
    ASSERT_EQ(sink.sent.size(), 1u);
    Bytes retry = retry_with_token(local, dcid, c.token);
    conn->process_datagram(t0, retry);
    const size_t before = sink.sent.size();
    conn->flush(sink, t0);
    if (!c.accepted) {
      EXPECT_EQ(conn->state, ConnState::kClosed) << c.token;
      EXPECT_EQ(conn->error.message, "Retry token too long") << c.token;
      EXPECT_FALSE(conn->error.send_close) << c.token;
      EXPECT_EQ(sink.sent.size(), before) << c.token;
      continue;
    }
    EXPECT_EQ(conn->state, ConnState::kHandshaking) << c.token;
    EXPECT_EQ(conn->retry_token().size(), c.token);
    // The ClientHello goes again in padded Initials that carry the token.
    ASSERT_GT(sink.sent.size(), before) << c.token;
    for (size_t i = before; i < sink.sent.size(); ++i) {
      const Bytes& d = sink.sent[i];
      EXPECT_EQ(d.size(), 1200u) << c.token;
      EXPECT_EQ(d[0] & 0xf0, 0xc0) << c.token;
      const auto& token = conn->retry_token();
      EXPECT_NE(std::search(d.begin(), d.end(), token.begin(), token.end()), d.end()) << c.token;
    }
  }
}

TEST_F(QuicSendPath, UnreachablePortDuringTheHandshakeClosesSilently) {
  sink.failure = ECONNREFUSED;
  conn->flush(sink, t0);
  EXPECT_EQ(conn->state, ConnState::kClosed);
  EXPECT_EQ(conn->error.message, "UDP port unreachable");
  EXPECT_FALSE(conn->error.send_close);
}

}  // namespace
}  // namespace net::quic

namespace net::quic {
namespace {

TEST_F(QuicSendPath, LossByCountThenByTimeHalvesTheWindowOnce) {
  Space& app = conn->spaces[2];
  const Instant sent_at = t0 + std::chrono::microseconds(1);
  for (uint64_t pn = 0; pn <= 10; ++pn) {
    app.sent.emplace(pn, SentPacket{{}, sent_at, 1000, true, true});
  }
  app.next_packet_number = 11;
  app.ack_eliciting_in_flight = 11;
  conn->bytes_in_flight = 11000;
  conn->congestion_window = 3800;
  // Packet 10 acknowledged 1 ms later: 0 to 7 are lost by the packet
  // threshold; 8 and 9 wait for the time threshold.
  const Instant now = t0 + std::chrono::milliseconds(1);
  const Bytes ack = hex("02 0a 00 00 00");
  ASSERT_TRUE(conn->process_frames(now, 2, ack));
  EXPECT_EQ(app.sent.size(), 2u);
  EXPECT_TRUE(app.sent.count(8) && app.sent.count(9));
  EXPECT_EQ(conn->bytes_in_flight, 2000u);
  EXPECT_EQ(conn->congestion_window, 2400u);  // (3800 + 1000) / 2, at least 2400
  EXPECT_EQ(conn->ssthresh, 2400u);
  ASSERT_TRUE(app.loss_time);
  // The time threshold passes: 8 and 9 are lost too, but they were sent
  // before the congestion event, so the window stays.
  conn->on_timer(*app.loss_time);
  EXPECT_TRUE(app.sent.empty());
  EXPECT_EQ(conn->bytes_in_flight, 0u);
  EXPECT_EQ(conn->congestion_window, 2400u);
  // An ACK repeated after its packets left changes nothing more.
  ASSERT_TRUE(conn->process_frames(now, 2, ack));
  EXPECT_EQ(conn->congestion_window, 2400u);
}

}  // namespace
}  // namespace net::quic

namespace net::quic {

// Reaches into a connection to install 1-RTT keys as the handshake would.
class ConnectionTest {
 public:
  static void install_one_rtt(Connection& c, const Bytes& client_secret, const Bytes& server_secret) {
    TlsEvent event{2, true, {}, server_secret, client_secret, Suite::kAes128Gcm};
    c.install_one_rtt(event);
    c.state = ConnState::kEstablished;
  }
  // The server's limits as its transport parameters would set them.
  static void allow_streams(Connection& c, uint64_t streams, uint64_t data) {
    c.peer_bidi_limit_ = streams;
    c.send_limit_ = data;
  }
  // What the connection holds on the server's behalf.
  static size_t path_responses(const Connection& c) { return c.path_responses_.size(); }
  static size_t retire_queue(const Connection& c) { return c.retire_queue_.size(); }
  static size_t peer_cids(const Connection& c) { return c.peer_cids_.size(); }
};

namespace {

class QuicKeyPhases : public QuicSendPath {
 protected:
  void SetUp() override {
    QuicSendPath::SetUp();
    if (!conn) return;
    client_secret.assign(32, 0x11);
    server_secret.assign(32, 0x22);
    ConnectionTest::install_one_rtt(*conn, client_secret, server_secret);
  }

  // A 1-RTT packet from the server carrying one PING, sealed with the
  // server secret of `generation` (0 the first, 1 after one update).
  Bytes server_packet(uint64_t pn, int phase, int generation) {
    Bytes secret = server_secret;
    for (int i = 0; i < generation; ++i) secret = next_secret(Suite::kAes128Gcm, secret);
    auto keys = keys_from_secret(Suite::kAes128Gcm, secret);
    // Header protection keeps the first generation's key.
    auto hp = keys_from_secret(Suite::kAes128Gcm, server_secret).header;
    Bytes p = {static_cast<uint8_t>(0x41 | (phase << 2))};
    p.insert(p.end(), local.begin(), local.end());
    p.push_back(static_cast<uint8_t>(pn >> 8));
    p.push_back(static_cast<uint8_t>(pn));
    const size_t header = p.size();
    p.insert(p.end(), {0x01, 0, 0, 0});
    p.resize(p.size() + 16);
    keys.packet->seal(pn, std::span<const uint8_t>(p.data(), header), std::span<uint8_t>(p.data() + header, 4),
                      p.data() + header + 4);
    const auto mask = hp->mask(p.data() + 9 + 4);
    p[0] ^= mask[0] & 0x1f;
    p[9] ^= mask[1];
    p[10] ^= mask[2];
    return p;
  }
  bool received(uint64_t pn) { return conn->spaces[2].received.contains(pn); }

  Bytes client_secret, server_secret;
};

TEST_F(QuicKeyPhases, ServerKeyUpdatesAreFollowed) {
  // The client's own update comes at three quarters of AES-GCM's 2^23-packet limit.
  EXPECT_EQ(conn->key_update_after, (uint64_t{1} << 23) / 4 * 3);
  const Instant now = t0;
  auto first = server_packet(1, 0, 0);
  conn->process_datagram(now, first);
  ASSERT_TRUE(received(1));
  EXPECT_EQ(conn->key_phase(), 0);
  // The server updates: phase 1 under the next secrets.
  auto updated = server_packet(5, 1, 1);
  conn->process_datagram(now, updated);
  ASSERT_TRUE(received(5));
  EXPECT_EQ(conn->key_phase(), 1);
  EXPECT_EQ(conn->key_updates(), 1u);
  // A late packet of the old phase, numbered below the update, opens with
  // the previous key and does not flip the phase back.
  auto late = server_packet(3, 0, 0);
  conn->process_datagram(now, late);
  EXPECT_TRUE(received(3));
  EXPECT_EQ(conn->key_phase(), 1);
  // Receiving a packet twice runs its frames once: the second copy is not
  // counted again.
  const uint32_t unacked = conn->spaces[2].unacked_ack_eliciting;
  auto again = server_packet(5, 1, 1);
  conn->process_datagram(now, again);
  EXPECT_EQ(conn->spaces[2].unacked_ack_eliciting, unacked);
  // A second update from the server: phase 0 under the third secrets.
  auto second = server_packet(9, 0, 2);
  conn->process_datagram(now, second);
  EXPECT_TRUE(received(9));
  EXPECT_EQ(conn->key_phase(), 0);
  EXPECT_EQ(conn->key_updates(), 2u);
  EXPECT_EQ(conn->state, ConnState::kEstablished);
}

TEST_F(QuicKeyPhases, UndecryptablePacketsCountAndResetTokensEndTheConnection) {
  auto bad = server_packet(1, 0, 0);
  bad[20] ^= 1;
  conn->process_datagram(t0, bad);
  EXPECT_FALSE(received(1));
  EXPECT_EQ(conn->state, ConnState::kEstablished);
  // A full-size undecryptable packet ending in a token the server gave.
  const Bytes frame = hex("18 01 00 04 0a0b0c0d 00112233445566778899aabbccddeeff");
  ASSERT_TRUE(conn->process_frames(t0, 2, frame));
  Bytes reset = server_packet(2, 0, 0);
  const Bytes token = hex("00112233445566778899aabbccddeeff");
  std::copy(token.begin(), token.end(), reset.end() - 16);
  conn->process_datagram(t0, reset);
  EXPECT_EQ(conn->state, ConnState::kClosed);
  EXPECT_EQ(conn->error.message, "stateless reset");
}

}  // namespace
}  // namespace net::quic

namespace net::quic {
namespace {

// A restarted server does not know our connection ID: its reset carries
// unpredictable bytes there and is told only by the token at its end. The
// connection then closes at once and sends nothing more.
TEST_F(QuicKeyPhases, StatelessResetsWithoutOurConnectionIdEndTheConnection) {
  const Bytes token = hex("00112233445566778899aabbccddeeff");
  struct Case {
    const char* name;
    size_t size;
    uint8_t first;
    bool token_at_end;
  } cases[] = {
      {"smallest reset", 21, 0x40, true},
      {"typical reset", 43, 0x5b, true},
      {"full-size reset", 1200, 0x66, true},
      {"reset without the fixed bit", 43, 0x1b, true},
      {"no token at the end", 43, 0x5b, false},
      {"too short for a token", 20, 0x40, true},
  };
  for (const Case& c : cases) {
    SetUp();
    const Bytes frame = hex("18 01 00 04 0a0b0c0d 00112233445566778899aabbccddeeff");
    ASSERT_TRUE(conn->process_frames(t0, 2, frame)) << c.name;
    Bytes reset(c.size);
    for (size_t i = 0; i < reset.size(); ++i) reset[i] = static_cast<uint8_t>(i * 37 + 11);
    reset[0] = c.first;
    if (c.token_at_end) std::copy(token.begin(), token.end(), reset.end() - 16);
    conn->process_datagram(t0, reset);
    const bool closes = c.token_at_end && c.size >= 21;
    EXPECT_EQ(conn->state, closes ? ConnState::kClosed : ConnState::kEstablished) << c.name;
    if (!closes) continue;
    EXPECT_EQ(conn->error.message, "stateless reset") << c.name;
    EXPECT_FALSE(conn->error.send_close) << c.name;
    sink.sent.clear();
    conn->flush(sink, t0);
    EXPECT_TRUE(sink.sent.empty()) << c.name;
  }
}

}  // namespace
}  // namespace net::quic

namespace net::quic {
namespace {

// A probe time-out lets two packets out past a full congestion window, and
// no more: probes that carry stream data count as well as bare PINGs, else
// every probe would send the whole queue at once into a lossy path.
TEST_F(QuicKeyPhases, ProbesCarryingDataAreCountedAgainstTheProbeBudget) {
  conn->handshake_confirmed = true;
  conn->discard_space(0);
  conn->discard_space(1);
  ConnectionTest::allow_streams(*conn, 10, 1 << 30);
  auto id = conn->open_bidi_stream();
  ASSERT_TRUE(id);
  Stream& s = conn->streams.at(*id);
  s.send_credit = 1 << 30;
  const Bytes upload(200000, 0x55);
  s.send->write(upload);
  conn->congestion_window = 2400;
  conn->flush(sink, t0);
  const size_t first_flight = sink.sent.size();
  EXPECT_GE(first_flight, 1u);
  EXPECT_LE(first_flight, 3u);
  // Nothing is acknowledged: the probe timer fires.
  auto deadline = conn->next_deadline();
  ASSERT_TRUE(deadline);
  conn->on_timer(*deadline);
  ASSERT_EQ(conn->state, ConnState::kEstablished);
  conn->flush(sink, *deadline);
  const size_t probes = sink.sent.size() - first_flight;
  EXPECT_GE(probes, 1u);
  EXPECT_LE(probes, 2u);
  // With the probes out, the window holds the rest back again.
  conn->flush(sink, *deadline);
  EXPECT_EQ(sink.sent.size(), first_flight + probes);
}

}  // namespace
}  // namespace net::quic

namespace net::quic {
namespace {

// Both probes of a handshake time-out carry the whole ClientHello: a server
// drops an Initial that has none, so if the first probe is lost a bare PING
// in the second would leave the handshake waiting a doubled time-out.
TEST_F(QuicSendPath, EveryHandshakeProbeRepeatsTheClientHello) {
  conn->flush(sink, t0);
  Space& initial = conn->spaces[0];
  ASSERT_EQ(initial.sent.size(), 1u);
  const uint64_t hello = initial.crypto_send.next;
  ASSERT_GT(hello, 0u);
  const uint64_t first_probe = initial.next_packet_number;
  Instant now = t0;
  for (int round = 0; round < 2; ++round) {
    auto deadline = conn->next_deadline();
    ASSERT_TRUE(deadline);
    now = *deadline;
    const uint64_t before = initial.next_packet_number;
    conn->on_timer(now);
    conn->flush(sink, now);
    ASSERT_EQ(initial.next_packet_number - before, 2u) << round;
  }
  for (uint64_t pn = first_probe; pn < initial.next_packet_number; ++pn) {
    auto it = initial.sent.find(pn);
    ASSERT_NE(it, initial.sent.end()) << pn;
    uint64_t carried = 0;
    for (const auto& frame : it->second.frames) {
      if (frame.kind == SentFrame::kCrypto) carried += frame.length;
    }
    EXPECT_EQ(carried, hello) << "probe packet " << pn;
  }
}

}  // namespace
}  // namespace net::quic

namespace net::quic {
namespace {

Bytes new_connection_id(uint64_t sequence, uint64_t retire_prior_to) {
  Bytes f = {0x18};
  put_varint(f, sequence);
  put_varint(f, retire_prior_to);
  f.push_back(8);
  for (int i = 0; i < 8; ++i) f.push_back(static_cast<uint8_t>(sequence >> (8 * i)));
  for (int i = 0; i < 16; ++i) f.push_back(static_cast<uint8_t>(sequence * 31 + i));
  return f;
}

Bytes stream_frame(uint64_t id, uint64_t offset, size_t length, bool fin) {
  Bytes f = {static_cast<uint8_t>(0x0e | (fin ? 1 : 0))};
  put_varint(f, id);
  put_varint(f, offset);
  put_varint(f, length);
  f.resize(f.size() + length, 0x21);
  return f;
}

// A server repeating one kind of frame: the connection either refuses it
// with the transport error its rule names, or keeps what it holds for the
// server within a fixed bound however long the run, answering as it goes.
TEST_F(QuicKeyPhases, FloodsFromTheServerAreRefusedOrStayBounded) {
  struct Case {
    const char* name;
    std::function<Bytes(uint64_t)> frames;  // the frames of packet i
    uint64_t packets;
    uint64_t error;  // 0: every packet is accepted
    std::function<bool(const Connection&)> bounded;
  } cases[] = {
      {"PATH_CHALLENGE", [](uint64_t i) { return Bytes{0x1a, 1, 2, 3, 4, 5, 6, 7, static_cast<uint8_t>(i)}; }, 1000,
       0, [](const Connection& c) { return ConnectionTest::path_responses(c) <= 4; }},
      {"NEW_CONNECTION_ID retiring the one before",
       [](uint64_t i) { return new_connection_id(i + 1, i + 1); }, 2000, 0,
       [](const Connection& c) { return ConnectionTest::peer_cids(c) <= 2 && ConnectionTest::retire_queue(c) <= 16; }},
      {"NEW_CONNECTION_ID past the limit of 4", [](uint64_t i) { return new_connection_id(i + 1, 0); }, 10,
       kConnectionIdLimitError, nullptr},
      {"NEW_CONNECTION_ID of a retired sequence",
       [](uint64_t i) { return i == 0 ? new_connection_id(5, 5) : new_connection_id(1, 0); }, 2000, 0,
       [](const Connection& c) { return ConnectionTest::peer_cids(c) == 1 && ConnectionTest::retire_queue(c) <= 16; }},
      {"server streams past the 16 allowed", [](uint64_t i) { return stream_frame(4 * i + 3, 0, 1, false); }, 40,
       kStreamLimitError, [](const Connection& c) { return c.streams.size() <= 16; }},
      {"server stream past its window",
       [](uint64_t i) { return stream_frame(3, 60000 + 1000 * i, 1000, false); }, 100, kFlowControlError, nullptr},
      {"one-byte holes on a server stream", [](uint64_t i) { return stream_frame(3, 2 * i + 2, 1, false); }, 30000,
       kProtocolViolation, nullptr},
      {"a moved final size", [](uint64_t i) { return stream_frame(3, 1, 10 + i, true); }, 2, kFinalSizeError,
       nullptr},
      {"CRYPTO far ahead", [](uint64_t i) { return Bytes{0x06, 0x80, 0x01, 0x00, static_cast<uint8_t>(i), 0x01, 0}; },
       3, kCryptoBufferExceeded, nullptr},
  };
  for (const Case& c : cases) {
    SetUp();
    conn->handshake_confirmed = true;
    conn->discard_space(0);
    conn->discard_space(1);
    std::optional<QuicError> refused;
    uint64_t i = 0;
    for (; i < c.packets && !refused; ++i) {
      auto r = conn->process_frames(t0, 2, c.frames(i));
      if (!r) refused = r.error();
      if (c.bounded && !c.bounded(*conn)) {
        ADD_FAILURE() << c.name << ": unbounded after packet " << i;
        break;
      }
      if (i % 16 == 15 && !refused) {
        // The client answers, and the server acknowledges all it was sent.
        conn->flush(sink, t0);
        const uint64_t sent = conn->spaces[2].next_packet_number;
        Bytes ack = {0x02};
        put_varint(ack, sent - 1);
        put_varint(ack, 0);
        put_varint(ack, 0);
        put_varint(ack, sent - 1);
        if (sent > 0) ASSERT_TRUE(conn->process_frames(t0, 2, ack)) << c.name;
      }
    }
    if (c.error == 0) {
      EXPECT_FALSE(refused) << c.name << ": " << refused->message;
      EXPECT_EQ(conn->state, ConnState::kEstablished) << c.name;
    } else if (!refused) {
      ADD_FAILURE() << c.name << ": accepted";
    } else {
      EXPECT_EQ(refused->code, c.error) << c.name << ": " << refused->message;
    }
  }
}

}  // namespace
}  // namespace net::quic
