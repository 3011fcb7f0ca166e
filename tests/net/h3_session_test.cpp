// The HTTP/3 session: integer and frame coding, the control-stream preface,
// and the server's unidirectional streams fed piece by piece, with every
// connection error they can cause and the SETTINGS and GOAWAY they record.
#include <gtest/gtest.h>

#include "net/h3_session.h"
#include "support/hex.h"

namespace {

using net::h3::ConnectionError;
using net::h3::Session;
using net::h3::UniStreamHandler;
using testsupport::from_hex;
using testsupport::to_hex;

// The values sit on both sides of a change of length, such as 63 and 64 or 16383 and 16384. The
// top two bits of the first byte give the length, so 64 no longer fits one byte and becomes 4040:
// prefix 01, then fourteen bits holding 64.
TEST(H3Varint, EncodesTheShortestFormAndDecodesEveryLength) {
  struct Case {
    uint64_t value;
    const char* hex;
  } cases[] = {
      {0, "00"}, {37, "25"}, {63, "3f"}, {64, "4040"}, {15293, "7bbd"}, {16383, "7fff"},
      {16384, "80004000"}, {494878333, "9d7f3e7d"}, {(uint64_t{1} << 30) - 1, "bfffffff"},
      {151288809941952652, "c2197c5eff14e88c"}, {(uint64_t{1} << 62) - 1, "ffffffffffffffff"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    net::h3::put_varint(out, c.value);
    EXPECT_EQ(to_hex(out), c.hex) << c.value;
    size_t pos = 0;
    EXPECT_EQ(net::h3::read_varint(out, pos), c.value);
    EXPECT_EQ(pos, out.size());
    // Without its last byte every form must be refused: the first byte still announces the full
    // length, and a one-byte form leaves empty input.
    out.pop_back();
    pos = 0;
    EXPECT_FALSE(net::h3::read_varint(out, pos)) << "cut short: " << c.hex;
  }
}

TEST(H3Control, PrefaceIsTheStreamTypeAndOneSettingsFrame) {
  // After stream type 00 come frame type 04 and length 09, then three settings: 01 with value 0,
  // 06 with 80040000, which is 262144, and 07 with value 0. That is 2 + 5 + 2 = 9 payload bytes.
  EXPECT_EQ(to_hex(net::h3::control_stream_preface()), "000409010006800400000700");
}

// One piece of a server stream and what the handler answers.
struct Piece {
  uint64_t stream;
  const char* hex;
  bool end = false;
  // Takes precedence over the two fields above: feed then calls on_reset and reads neither hex nor
  // end.
  bool reset = false;
};

struct Scenario {
  const char* name;
  std::vector<Piece> pieces;
  std::optional<ConnectionError> error;  // of the last piece; all earlier ones pass
};

// Hands one piece to the handler and returns its verdict, where nullopt means that the connection
// goes on.
std::optional<ConnectionError> feed(UniStreamHandler& handler, const Piece& piece) {
  if (piece.reset) return handler.on_reset(piece.stream);
  auto bytes = from_hex(piece.hex);
  return handler.on_data(piece.stream, bytes, piece.end);
}

// One handler serves the whole scenario, so a stream's type and half-read frames carry over
// between pieces but not to the next scenario. The function returns void because ASSERT_FALSE
// leaves by a plain return; that ends this scenario only, and the caller's loop goes on.
void run(const Scenario& s, const std::shared_ptr<Session>& session) {
  UniStreamHandler handler(session);
  for (size_t i = 0; i < s.pieces.size(); ++i) {
    auto result = feed(handler, s.pieces[i]);
    if (i + 1 < s.pieces.size()) {
      ASSERT_FALSE(result) << s.name << " piece " << i << ": " << result->reason;
    } else {
      EXPECT_EQ(result, s.error) << s.name << (result ? ": " + result->reason : std::string(": passed"));
    }
  }
}

// Ids of server-opened unidirectional streams are 3 modulo 4. The handler learns a stream's role
// from the type sent first, not from its id, so kOther can carry a second 00, 02 or 03.
constexpr uint64_t kControl = 3, kEncoder = 7, kDecoder = 11, kOther = 15;

TEST(H3UniStreams, ConnectionErrors) {
  const char* settings = "00 0400";  // control stream type, empty SETTINGS
  // Oversized frames announce 80004001, or 16385 bytes, and are refused on the length alone, as no
  // payload follows. GOAWAY 6 fails because it is no multiple of four, 12 after 8 because the id
  // may not grow. The encoder's 3fe11f is 31 + 97 + 31 * 128 = 4096. Both overlong decoder
  // integers have nine continuation bytes, once in one piece and once as four and five, so the
  // count must survive the split.
  const std::vector<Scenario> scenarios = {
      {"duplicate control", {{kControl, settings}, {kOther, "00"}}, ConnectionError{0x103, "duplicate critical stream"}},
      {"duplicate encoder", {{kEncoder, "02"}, {kOther, "02"}}, ConnectionError{0x103, "duplicate critical stream"}},
      {"duplicate decoder", {{kDecoder, "03"}, {kOther, "03"}}, ConnectionError{0x103, "duplicate critical stream"}},
      {"push", {{kOther, "01"}}, ConnectionError{0x108, "push stream without MAX_PUSH_ID"}},
      {"control ends", {{kControl, settings}, {kControl, "", true}}, ConnectionError{0x104, "critical stream closed"}},
      {"encoder ends", {{kEncoder, "02", true}}, ConnectionError{0x104, "critical stream closed"}},
      {"control reset", {{kControl, settings}, {kControl, "", false, true}},
       ConnectionError{0x104, "critical stream reset"}},
      {"decoder reset", {{kDecoder, "03"}, {kDecoder, "", false, true}},
       ConnectionError{0x104, "critical stream reset"}},
      {"first frame not SETTINGS", {{kControl, "00 0701 00"}},
       ConnectionError{0x10A, "control stream must start with SETTINGS"}},
      {"unknown frame first", {{kControl, "00 2100"}},
       ConnectionError{0x10A, "control stream must start with SETTINGS"}},
      {"second SETTINGS", {{kControl, "00 0400 0400"}}, ConnectionError{0x105, "second SETTINGS frame"}},
      {"SETTINGS too large", {{kControl, "00 04 8000 4001"}}, ConnectionError{0x107, "control frame too large"}},
      {"GOAWAY too large", {{kControl, "00 0400 07 8000 4001"}}, ConnectionError{0x107, "control frame too large"}},
      {"truncated SETTINGS", {{kControl, "00 0402 0640"}}, ConnectionError{0x106, "truncated SETTINGS"}},
      {"duplicate setting", {{kControl, "00 0404 0601 0602"}}, ConnectionError{0x109, "duplicate setting"}},
      {"HTTP/2 setting", {{kControl, "00 0402 0400"}}, ConnectionError{0x109, "HTTP/2 setting in HTTP/3"}},
      {"DATA on control", {{kControl, "00 0400 0000"}},
       ConnectionError{0x105, "frame not allowed on the control stream"}},
      {"HEADERS on control", {{kControl, "00 0400 0100"}},
       ConnectionError{0x105, "frame not allowed on the control stream"}},
      {"HTTP/2 PING type", {{kControl, "00 0400 0600"}},
       ConnectionError{0x105, "frame not allowed on the control stream"}},
      {"MAX_PUSH_ID", {{kControl, "00 0400 0d01 00"}},
       ConnectionError{0x105, "frame not allowed on the control stream"}},
      {"CANCEL_PUSH", {{kControl, "00 0400 0301 00"}}, ConnectionError{0x108, "CANCEL_PUSH without MAX_PUSH_ID"}},
      {"bad GOAWAY", {{kControl, "00 0400 0702 0000"}}, ConnectionError{0x106, "bad GOAWAY"}},
      {"empty GOAWAY", {{kControl, "00 0400 0700"}}, ConnectionError{0x106, "bad GOAWAY"}},
      {"GOAWAY id 6", {{kControl, "00 0400 0701 06"}}, ConnectionError{0x108, "bad GOAWAY stream ID"}},
      {"GOAWAY 8 then 12", {{kControl, "00 0400 0701 08 0701 08"}, {kControl, "0701 0c"}},
       ConnectionError{0x108, "bad GOAWAY stream ID"}},
      {"encoder capacity 4096", {{kEncoder, "02 20 20"}, {kEncoder, "3fe11f"}},
       ConnectionError{0x201, "dynamic table use on the QPACK encoder stream"}},
      {"section acknowledgment", {{kDecoder, "03 84"}},
       ConnectionError{0x202, "unexpected QPACK decoder instruction"}},
      {"insert count increment", {{kDecoder, "03 01"}},
       ConnectionError{0x202, "unexpected QPACK decoder instruction"}},
      {"decoder integer too long", {{kDecoder, "03 7f 8080808080808080 80"}},
       ConnectionError{0x202, "integer too long"}},
      {"decoder integer unfinished", {{kDecoder, "03 7f 80808080"}, {kDecoder, "80808080 80"}},
       ConnectionError{0x202, "integer too long"}},
  };
  for (const auto& s : scenarios) run(s, std::make_shared<Session>());
}

TEST(H3UniStreams, AcceptedStreams) {
  // Together with aabb these 1022 bytes make up the 1024 that length 4400 announces, so the GOAWAY
  // in the next piece is read as a frame again. Piece stores only the pointer, so the string has
  // to outlive the scenarios.
  static const std::string rest_of_unknown(2 * 1022, 'c');
  // Everything after an unknown stream type is ignored, even bytes that would open a control
  // stream. The cancellation 7f 8101 is cut inside its integer and still reads as 63 + 1 + 128 =
  // 192. A stream may end before its type is complete without an error.
  const std::vector<Scenario> scenarios = {
      {"SETTINGS split inside its header and payload",
       {{kControl, "00"}, {kControl, "04"}, {kControl, "0606"}, {kControl, "4000"}, {kControl, "21"},
        {kControl, "00"}}, {}},
      {"stream type split", {{kControl, "40"}, {kControl, "00 0400"}}, {}},  // two-byte form of type 0
      {"reserved setting 0x21 and QPACK settings", {{kControl, "00 0406 2105 0100 0700"}}, {}},
      {"GOAWAY 8 then 8 then 4", {{kControl, "00 0400 0701 08 0701 08 0701 04"}}, {}},
      {"unknown frame skipped across pieces", {{kControl, "00 0400 21 4400 aabb"}, {kControl, rest_of_unknown.c_str()},
                                               {kControl, "0701 00"}}, {}},
      {"encoder capacity 0", {{kEncoder, "02 20"}, {kEncoder, "2020"}}, {}},
      {"stream cancellations", {{kDecoder, "03 48 7f"}, {kDecoder, "8101 40"}}, {}},
      {"unknown stream types", {{kOther, "21 ffffff"}, {kOther, "00 0400", true}, {19, "4021 00"}}, {}},
      {"reset of an unknown stream", {{kOther, "21"}, {kOther, "", false, true}}, {}},
      {"pending type ends", {{kOther, "", true}, {19, "40", true}}, {}},
  };
  for (const auto& s : scenarios) run(s, std::make_shared<Session>());
}

TEST(H3UniStreams, RecordsSettingsAndGoaway) {
  auto session = std::make_shared<Session>();
  UniStreamHandler handler(session);
  EXPECT_FALSE(session->facts().settings_received);
  ASSERT_FALSE(handler.on_data(kControl, from_hex("00 0403 0644 00"), false));
  auto facts = session->facts();
  EXPECT_TRUE(facts.settings_received);
  EXPECT_EQ(facts.max_field_section_size, 0x400u);
  EXPECT_FALSE(facts.goaway_id);
  // The piece ends after the type byte of a second GOAWAY. The first must be recorded already; the
  // next piece, length 01 and id 0, completes the second and lowers the id.
  ASSERT_FALSE(handler.on_data(kControl, from_hex("0701 08 07"), false));
  EXPECT_EQ(session->facts().goaway_id, 8u);
  ASSERT_FALSE(handler.on_data(kControl, from_hex("01 00"), false));
  EXPECT_EQ(session->facts().goaway_id, 0u);
}

TEST(H3UniStreams, AnUnknownControlFrameCostsNoMemory) {
  auto session = std::make_shared<Session>();
  UniStreamHandler handler(session);
  // A SETTINGS or GOAWAY frame of 16385 bytes is refused, yet an unknown type passes with far
  // more, since its payload is only skipped.
  std::vector<uint8_t> frame = from_hex("00 0400 21 800f4240");  // 1,000,000 payload bytes
  ASSERT_FALSE(handler.on_data(kControl, frame, false));
  const std::vector<uint8_t> chunk(50000, 0x07);  // looks like GOAWAY frames if parsed
  for (int i = 0; i < 20; ++i) ASSERT_FALSE(handler.on_data(kControl, chunk, false)) << i;
  // Twenty chunks of 50,000 use up the payload exactly. If the skip ended early or late, this
  // frame would be misread and id 4 not recorded.
  ASSERT_FALSE(handler.on_data(kControl, from_hex("0701 04"), false));
  EXPECT_EQ(session->facts().goaway_id, 4u);
}

}  // namespace
