// The AES block cipher and its modes against published vectors and the
// edge cases of their counters and paddings.
#include "js/crypto/aes.h"

#include <gtest/gtest.h>

#include "js/crypto/aes_modes.h"

namespace {

namespace aes = js::crypto::aes;

std::string unhex(std::string_view h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out += char(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
  return out;
}

std::string hex(std::string_view b) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : b) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

aes::KeySchedule schedule(std::string_view key_hex) { return *aes::expand_key(unhex(key_hex)); }

// The S-box from its definition: inverse in GF(2^8) mod 0x11B, then the affine map.
uint8_t reference_sbox(uint8_t x) {
  auto mul = [](uint8_t a, uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i, b >>= 1) {
      if (b & 1) r ^= a;
      a = uint8_t((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
    }
    return r;
  };
  uint8_t inv = 0;
  for (int c = 1; c < 256 && x; ++c) {
    if (mul(x, uint8_t(c)) == 1) inv = uint8_t(c);
  }
  auto rotl = [](uint8_t b, int k) { return uint8_t((b << k) | (b >> (8 - k))); };
  return uint8_t(inv ^ rotl(inv, 1) ^ rotl(inv, 2) ^ rotl(inv, 3) ^ rotl(inv, 4) ^ 0x63);
}

TEST(Aes, SboxCircuitMatchesTheDefinition) {
  for (int x = 0; x < 256; ++x) {
    const uint8_t s = reference_sbox(uint8_t(x));
    EXPECT_EQ(aes::sbox(uint8_t(x)), s) << x;
    EXPECT_EQ(aes::inv_sbox(s), x) << x;
  }
}

TEST(Aes, PublishedBlockVectors) {
  const std::pair<std::string_view, std::string_view> table[] = {
      {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
  };
  for (const auto& [key, cipher] : table) {
    const auto ks = schedule(key);
    std::string block = unhex("00112233445566778899aabbccddeeff");
    aes::encrypt_block(ks, reinterpret_cast<uint8_t*>(block.data()));
    EXPECT_EQ(hex(block), cipher) << key;
    aes::decrypt_block(ks, reinterpret_cast<uint8_t*>(block.data()));
    EXPECT_EQ(hex(block), "00112233445566778899aabbccddeeff") << key;
  }
  EXPECT_FALSE(aes::expand_key(std::string(15, 'k')));
  EXPECT_FALSE(aes::expand_key(""));
}

TEST(Aes, KeyWrapVectorsAndIntegrity) {
  const std::tuple<std::string_view, std::string_view, std::string_view> table[] = {
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
       "1fa68b0a8112b447aef34bd8fb5a7b829d3e862371d2cfe5"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "00112233445566778899aabbccddeeff000102030405060708090a0b0c0d0e0f",
       "28c9f404c4b810f4cbccb35cfb87f8263f5786e2d80ed326cbc7f0e71a99f43bfb988b9b7a02dd21"},
  };
  for (const auto& [kek, data, wrapped] : table) {
    const auto ks = schedule(kek);
    EXPECT_EQ(hex(aes::kw_wrap(ks, unhex(data))), wrapped);
    EXPECT_EQ(hex(aes::kw_unwrap(ks, unhex(wrapped)).value_or("refused")), data);
    std::string bad = unhex(wrapped);
    bad[bad.size() - 1] ^= 1;
    EXPECT_FALSE(aes::kw_unwrap(ks, bad));
  }
}

TEST(Aes, CbcPadding) {
  const auto ks = schedule("000102030405060708090a0b0c0d0e0f");
  const uint8_t iv[16] = {};
  EXPECT_EQ(aes::cbc_encrypt(ks, iv, "").size(), 16u);
  EXPECT_EQ(aes::cbc_encrypt(ks, iv, std::string(16, 'a')).size(), 32u);
  for (size_t n : {0, 1, 15, 16, 17, 31, 32, 33}) {
    const std::string plain(n, 'x');
    EXPECT_EQ(aes::cbc_decrypt(ks, iv, aes::cbc_encrypt(ks, iv, plain)).value_or("refused"), plain) << n;
  }
  // Blocks whose plaintext ends in each candidate padding byte.
  auto ending_in = [&](std::string last) { return aes::cbc_decrypt(ks, iv, [&] {
      std::string c = last;
      uint8_t* p = reinterpret_cast<uint8_t*>(c.data());
      for (int i = 0; i < 16; ++i) p[i] ^= iv[i];
      aes::encrypt_block(ks, p);
      return c; }()); };
  std::string block(16, '\x05');
  EXPECT_TRUE(ending_in(block));
  block[15] = 0;
  EXPECT_FALSE(ending_in(block));
  block[15] = 17;
  EXPECT_FALSE(ending_in(block));
  block = std::string(16, '\x10');
  EXPECT_EQ(ending_in(block).value_or("refused"), "");
  block[0] = 0x0F;  // one byte of sixteen wrong
  EXPECT_FALSE(ending_in(block));
  block = std::string(16, '\x03');
  block[13] = 4;
  EXPECT_FALSE(ending_in(block));
  EXPECT_FALSE(aes::cbc_decrypt(ks, iv, ""));
  EXPECT_FALSE(aes::cbc_decrypt(ks, iv, std::string(20, 'c')));
}

// The key stream's counter blocks, read back by decrypting the stream of
// zero data.
std::string counter_block(const aes::KeySchedule& ks, std::string_view counter_hex, uint32_t bits, size_t index) {
  std::string stream = aes::ctr_apply(ks, reinterpret_cast<const uint8_t*>(unhex(counter_hex).data()), bits,
                                      std::string(16 * (index + 1), '\0'));
  std::string block = stream.substr(16 * index, 16);
  aes::decrypt_block(ks, reinterpret_cast<uint8_t*>(block.data()));
  return hex(block);
}

TEST(Aes, CtrCounterBits) {
  const auto ks = schedule("000102030405060708090a0b0c0d0e0f");
  const std::tuple<std::string_view, uint32_t, std::string_view> table[] = {
      {"000102030405060708090a0b0c0d0eff", 8, "000102030405060708090a0b0c0d0e00"},
      {"000102030405060708090a0b0c0d0eff", 16, "000102030405060708090a0b0c0d0f00"},
      {"0000000000000000ffffffffffffffff", 64, "00000000000000000000000000000000"},
      {"0000000000000000ffffffffffffffff", 65, "00000000000000010000000000000000"},
      {"0000000000000001ffffffffffffffff", 65, "00000000000000000000000000000000"},
      {"ffffffffffffffffffffffffffffffff", 128, "00000000000000000000000000000000"},
      {"ffffffffffffffffffffffffffffffff", 300, "00000000000000000000000000000000"},
      {"abababababababababababababababab", 0, "abababababababababababababababab"},
  };
  for (const auto& [counter, bits, next] : table) {
    EXPECT_EQ(counter_block(ks, counter, bits, 0), counter) << counter << " " << bits;
    EXPECT_EQ(counter_block(ks, counter, bits, 1), next) << counter << " " << bits;
  }
  EXPECT_TRUE(aes::ctr_fits(4, 256));
  EXPECT_FALSE(aes::ctr_fits(4, 257));
  EXPECT_TRUE(aes::ctr_fits(0, 16));
  EXPECT_FALSE(aes::ctr_fits(0, 17));
  EXPECT_TRUE(aes::ctr_fits(64, size_t(1) << 40));
}

TEST(Aes, GcmVectorsAndRefusals) {
  const auto ks = schedule("00000000000000000000000000000000");
  const std::string iv(12, '\0');
  EXPECT_EQ(hex(aes::gcm_seal(ks, iv, "", "", 16)), "58e2fccefa7e3061367f1d57a4e7455a");
  const std::string sealed = aes::gcm_seal(ks, iv, "", std::string(16, '\0'), 16);
  EXPECT_EQ(hex(sealed), "0388dace60b6a392f328c2b971b2fe78ab6e47d42cec13bdf53a67b21257bddf");
  // A shorter tag is the same tag cut short.
  EXPECT_EQ(hex(aes::gcm_seal(ks, iv, "", std::string(16, '\0'), 12)),
            "0388dace60b6a392f328c2b971b2fe78ab6e47d42cec13bdf53a67b2");
  EXPECT_EQ(aes::gcm_open(ks, iv, "", sealed, 16).value_or("refused"), std::string(16, '\0'));
  for (size_t flip : {0, 15, 16, 31}) {
    std::string bad = sealed;
    bad[flip] ^= 1;
    EXPECT_FALSE(aes::gcm_open(ks, iv, "", bad, 16)) << flip;
  }
  EXPECT_FALSE(aes::gcm_open(ks, iv, "x", sealed, 16));
  EXPECT_FALSE(aes::gcm_open(ks, iv, "", sealed.substr(0, 15), 16));
  EXPECT_EQ(aes::gcm_open(ks, iv, "", aes::gcm_seal(ks, iv, "", "", 16), 16).value_or("refused"), "");
  // Any other iv length goes through GHASH for J0 and still opens.
  for (size_t n : {1, 8, 60, 128}) {
    const std::string other(n, '\x07');
    EXPECT_EQ(aes::gcm_open(ks, other, "a", aes::gcm_seal(ks, other, "a", "text", 16), 16).value_or("refused"),
              "text") << n;
  }
}

}  // namespace
