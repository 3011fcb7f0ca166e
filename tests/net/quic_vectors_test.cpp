// The published QUIC test vectors: variable-length integers, packet numbers,
// Initial secrets and keys, Initial packet protection, the Retry tag and the
// ChaCha20-Poly1305 short-header example, read from the RFC texts.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "net/quic_crypto.h"
#include "net/quic_wire.h"
#include "support/hex.h"
#include "support/testdata.h"

namespace net::quic {
namespace {

using testsupport::to_hex;

Bytes hex(std::string_view text) { return testsupport::from_hex(text); }

// The `~~~` blocks of the section titled `heading`, in order.
std::vector<std::string> blocks_after(const std::filesystem::path& file, const std::string& heading) {
  // A file that cannot be opened yields no lines and so an empty list; the callers assert the
  // block count before they index into it.
  std::ifstream in(file);
  std::string line;
  bool inside_section = false, inside_block = false;
  std::vector<std::string> out;
  while (std::getline(in, line)) {
    if (line.starts_with("#")) {
      // The next heading of any level ends the section, so blocks under a subheading are not
      // collected.
      if (inside_section && !inside_block) break;
      // The heading must match whole or be followed by " {", an attribute list. "## Keys {#keys}"
      // matches "## Keys", while "## Keys and more" does not.
      inside_section = line == heading || line.starts_with(heading + " {");
      continue;
    }
    if (!inside_section) continue;
    if (line.starts_with("~~~")) {
      inside_block = !inside_block;
      // Only an opening fence adds a string; the closing one just flips the flag.
      if (inside_block) out.emplace_back();
      continue;
    }
    if (inside_block) out.back() += line + "\n";
  }
  return out;
}

// The hex value of the entry `name` of a block: an entry starts on an
// unindented line ("name = ..." or "name" alone) and its value follows the
// last "=" of the entry, possibly over several lines.
std::string value_of(const std::string& block, const std::string& name) {
  std::istringstream in(block);
  std::string line, entry, found;
  auto finish = [&] {
    if (entry.empty()) return;
    // The key ends at the first "=" or at the line break, whichever comes first, so a name alone
    // on its line works too. Trailing spaces are then trimmed.
    std::string key = entry.substr(0, std::min(entry.find('='), entry.find('\n')));
    key.erase(key.find_last_not_of(' ') + 1);
    // The first entry with the name wins. Taking the last "=" skips a formula in between: for "key
    // = f(x)" followed by an indented "= 1f36", the value is "1f36".
    if (key == name && found.empty()) found = entry.substr(entry.rfind('=') + 1);
    entry.clear();
  };
  while (std::getline(in, line)) {
    if (line.empty() || line[0] != ' ') finish();
    if (!line.empty()) entry += line + "\n";
  }
  // No unindented or empty line follows the last entry, so it has to be closed here.
  finish();
  return to_hex(hex(found));
}

class QuicVectors : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = testsupport::suite_dir("standards/quic");
    if (!dir) {
      // With CI set, missing data is a failure, so the vectors cannot silently drop out of a run;
      // elsewhere the tests are skipped. Both macros return before the paths are set, and the test
      // body does not run.
      if (std::getenv("CI")) FAIL() << "conformance data missing: standards/quic";
      GTEST_SKIP() << "conformance data missing: standards/quic";
    }
    rfc9000 = *dir / "rfc9000.md";
    rfc9001 = *dir / "rfc9001.md";
  }
  std::filesystem::path rfc9000, rfc9001;
};

// The Initial secrets derive from this connection ID, and the Retry tag takes it as the original
// one.
const Bytes kDcid = hex("8394c8f03e515708");

TEST(QuicVarint, EncodingsAndClamping) {
  struct Case {
    uint64_t value;
    const char* bytes;
  } cases[] = {
      {0, "00"},
      {37, "25"},
      {63, "3f"},
      {64, "4040"},
      {15293, "7bbd"},
      {16383, "7fff"},
      {16384, "80004000"},
      {494878333, "9d7f3e7d"},
      {1073741824, "c000000040000000"},
      {151288809941952652, "c2197c5eff14e88c"},
      {~uint64_t{0}, "ffffffffffffffff"},
  };
  // The top two bits of the first byte give the length: 15293 is 0x3bbd, and with the two-byte
  // marker 0x4000 it becomes 7bbd. A value above 62 bits is written as kMaxVarint, hence the
  // std::min on reading back.
  for (const auto& c : cases) {
    Bytes out;
    put_varint(out, c.value);
    EXPECT_EQ(to_hex(out), c.bytes) << c.value;
    Reader r{out};
    EXPECT_EQ(r.varint(), std::min(c.value, kMaxVarint));
  }
  // Non-shortest encodings read as their value; truncated ones fail.
  Bytes two = hex("4025");
  EXPECT_EQ(Reader{two}.varint(), 37u);
  Bytes cut = hex("9d7f3e");
  // 0x9d announces four bytes, but only three are present.
  EXPECT_FALSE(Reader{cut}.varint());
}

TEST(QuicPacketNumber, LengthsAndDecoding) {
  // The expected lengths leave room for twice the distance to the largest acknowledged packet.
  // With none acknowledged, 126 counts as distance 127, doubled 254, which fits one byte; 127
  // gives 256, which does not.
  EXPECT_EQ(packet_number_length(0, std::nullopt), 1u);
  EXPECT_EQ(packet_number_length(126, std::nullopt), 1u);
  EXPECT_EQ(packet_number_length(127, std::nullopt), 2u);
  EXPECT_EQ(packet_number_length(200, 10), 2u);
  EXPECT_EQ(packet_number_length(5, 9), 1u);
  // The appendix examples: 0xac5c02 acknowledged, 0xabe8b3 sent -> 2 bytes;
  // 0xace8fe needs 3 bytes.
  EXPECT_EQ(packet_number_length(0xac5c02, 0xabe8b3), 2u);
  // The distance is 0x1004b, doubled 0x20096, too large for two bytes.
  EXPECT_EQ(packet_number_length(0xace8fe, 0xabe8b3), 3u);
  struct Case {
    uint64_t largest;
    uint64_t truncated;
    size_t length;
    uint64_t full;
  } cases[] = {
      {0xa82f30ea, 0x9b32, 2, 0xa82f9b32},
      {0, 0, 1, 0},
      {255, 0x01, 1, 257},
      {0x1ff, 0xff, 1, 0x1ff},
      {10, 0xfe, 1, 0xfe},
  };
  for (const auto& c : cases) {
    // The first argument is the next expected number, and the candidate nearest to it wins. For
    // 0x1ff, 0x200 is expected; 0xff gives 0x2ff, more than half a window above, so 0x1ff results.
    // For 10, 0xfe stays, since stepping down would go below zero.
    EXPECT_EQ(decode_packet_number(c.largest + 1, c.truncated, c.length), c.full) << c.largest;
  }
}

TEST_F(QuicVectors, InitialSecretsAndKeys) {
  auto blocks = blocks_after(rfc9001, "## Keys");
  ASSERT_GE(blocks.size(), 3u);
  const auto secrets = initial_secrets(kDcid);
  EXPECT_EQ(to_hex(secrets.client), value_of(blocks[1], "client_initial_secret"));
  EXPECT_EQ(to_hex(secrets.server), value_of(blocks[2], "server_initial_secret"));
  struct Side {
    const std::vector<uint8_t>& secret;
    const std::string& block;
  } sides[] = {{secrets.client, blocks[1]}, {secrets.server, blocks[2]}};
  for (const auto& side : sides) {
    EXPECT_EQ(to_hex(expand_label(Suite::kAes128Gcm, side.secret, "quic key", 16)), value_of(side.block, "key"));
    EXPECT_EQ(to_hex(expand_label(Suite::kAes128Gcm, side.secret, "quic iv", 12)), value_of(side.block, "iv"));
    EXPECT_EQ(to_hex(expand_label(Suite::kAes128Gcm, side.secret, "quic hp", 16)), value_of(side.block, "hp"));
  }
}

// Protects a long-header packet as the sender does: seal, then mask the header.
Bytes protect(DirectionKeys& keys, Bytes header, size_t pn_offset, uint64_t pn, Bytes payload, uint8_t first_mask) {
  // The low two bits of the first byte hold the packet number length minus one, and must be read
  // before that byte is masked.
  const size_t pn_length = (header[0] & 3) + 1;
  Bytes out = header;
  out.insert(out.end(), payload.begin(), payload.end());
  out.resize(out.size() + 16);
  // Sealing works in place and authenticates the unmasked header. It has to come first, because
  // the mask is sampled from the ciphertext.
  keys.packet->seal(pn, header, std::span<uint8_t>(out.data() + header.size(), payload.size()),
                    out.data() + header.size() + payload.size());
  // The sample starts four bytes past the packet number's start whatever its real length, as a
  // receiver does not know that length yet.
  const auto mask = keys.header->mask(out.data() + pn_offset + 4);
  out[0] ^= mask[0] & first_mask;
  for (size_t i = 0; i < pn_length; ++i) out[pn_offset + i] ^= mask[1 + i];
  return out;
}

TEST_F(QuicVectors, ClientAndServerInitialProtection) {
  const auto secrets = initial_secrets(kDcid);
  {
    auto blocks = blocks_after(rfc9001, "## Client Initial");
    ASSERT_EQ(blocks.size(), 4u);
    Bytes payload = hex(blocks[0]);
    // Zero bytes are PADDING frames. 22 header bytes, 1162 of payload and a 16-byte tag make 1200.
    payload.resize(1162, 0);
    const Bytes header = hex(blocks[1]);
    auto keys = keys_from_secret(Suite::kAes128Gcm, secrets.client);
    const Bytes packet = protect(keys, header, 18, 2, payload, 0x0f);
    EXPECT_EQ(to_hex(packet), to_hex(hex(blocks[3])));
    // And back: the server's side removes protection and opens it.
    Bytes received = packet;
    const auto mask = keys.header->mask(received.data() + 22);
    received[0] ^= mask[0] & 0x0f;
    for (int i = 0; i < 4; ++i) received[18 + i] ^= mask[1 + i];
    // The header must be restored before opening, since it is the authenticated data.
    ASSERT_EQ(to_hex(std::span(received).first(22)), to_hex(header));
    auto body = std::span<uint8_t>(received).subspan(22);
    ASSERT_TRUE(keys.packet->open(2, std::span(received).first(22), body));
    EXPECT_EQ(to_hex(body.first(1162)), to_hex(payload));
    // One flipped bit fails authentication.
    Bytes tampered = packet;
    // Byte 40 lies past the 22-byte header, so only ciphertext changes; the clear header is passed
    // to open.
    tampered[40] ^= 1;
    auto tampered_body = std::span<uint8_t>(tampered).subspan(22);
    EXPECT_FALSE(keys.packet->open(2, header, tampered_body));
  }
  {
    auto blocks = blocks_after(rfc9001, "## Server Initial");
    ASSERT_EQ(blocks.size(), 4u);
    const Bytes payload = hex(blocks[0]);
    const Bytes header = hex(blocks[1]);
    auto keys = keys_from_secret(Suite::kAes128Gcm, secrets.server);
    const Bytes packet = protect(keys, header, 18, 1, payload, 0x0f);
    EXPECT_EQ(to_hex(packet), to_hex(hex(blocks[3])));
  }
}

TEST_F(QuicVectors, RetryIntegrityTag) {
  auto blocks = blocks_after(rfc9001, "## Retry");
  ASSERT_EQ(blocks.size(), 1u);
  const Bytes retry = hex(blocks[0]);
  ASSERT_GT(retry.size(), 16u);
  // The tag is the last 16 bytes of the packet and covers everything before them.
  const auto tag = retry_integrity_tag(kDcid, std::span(retry).first(retry.size() - 16));
  EXPECT_EQ(to_hex(tag), to_hex(std::span(retry).last(16)));
  // Another original connection ID gives another tag.
  const Bytes other = hex("8394c8f03e515709");
  EXPECT_NE(to_hex(retry_integrity_tag(other, std::span(retry).first(retry.size() - 16))),
            to_hex(std::span(retry).last(16)));
}

TEST(QuicAes, Fips197Example) {
  // FIPS 197 appendix C.1.
  const Bytes key = hex("000102030405060708090a0b0c0d0e0f");
  const Bytes plain = hex("00112233445566778899aabbccddeeff");
  std::array<uint8_t, 16> block;
  std::copy(plain.begin(), plain.end(), block.begin());
  const auto out = aes128_encrypt_block(aes128_expand_key(key.data()), block);
  EXPECT_EQ(to_hex(out), "69c4e0d86a7b0430d8cdb78070b4c55a");
}

TEST_F(QuicVectors, ChaCha20ShortHeader) {
  auto blocks = blocks_after(rfc9001, "## ChaCha20-Poly1305 Short Header Packet");
  ASSERT_EQ(blocks.size(), 4u);
  const Bytes secret = hex(value_of(blocks[0], "secret"));
  ASSERT_EQ(secret.size(), 32u);
  EXPECT_EQ(to_hex(next_secret(Suite::kChacha20Poly1305, secret)), value_of(blocks[0], "ku"));
  auto keys = keys_from_secret(Suite::kChacha20Poly1305, secret);
  const Bytes header = hex(value_of(blocks[1], "unprotected header"));
  const Bytes ciphertext = hex(value_of(blocks[1], "payload ciphertext"));
  Bytes packet = header;
  packet.push_back(0x01);
  packet.resize(packet.size() + 16);
  // Sealing takes the full packet number, 0x2700bff4, though the header carries only its low three
  // bytes.
  keys.packet->seal(654360564, header, std::span<uint8_t>(packet.data() + header.size(), 1),
                    packet.data() + header.size() + 1);
  EXPECT_EQ(to_hex(std::span(packet).subspan(header.size())), to_hex(ciphertext));
  // The packet number starts at offset 1, so the sample starts at 5. After four header bytes and
  // one payload byte, that is exactly the 16-byte tag.
  const auto mask = keys.header->mask(packet.data() + 1 + 4);
  EXPECT_EQ(to_hex(mask), value_of(blocks[2], "mask"));
  // A short header masks five low bits of the first byte, where a long header masks four.
  packet[0] ^= mask[0] & 0x1f;
  for (int i = 0; i < 3; ++i) packet[1 + i] ^= mask[1 + i];
  EXPECT_EQ(to_hex(packet), value_of(blocks[3], "packet"));
}

}  // namespace
}  // namespace net::quic
