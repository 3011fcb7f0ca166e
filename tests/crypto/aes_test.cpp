// The AES block cipher and its modes against published vectors and the
// edge cases of their counters and paddings, on both engines (the CPU's AES
// instructions and the portable circuit), which must also agree byte for
// byte on random inputs.
#include "js/crypto/aes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "js/crypto/aes_modes.h"

namespace {

namespace aes = js::crypto::aes;

// Reads two digits at a time and drops an odd last one. std::stoi throws on a pair that does not
// start with a hex digit.
std::string unhex(std::string_view h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out += char(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
  return out;
}

std::string hex(std::string_view b) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // The loop variable is unsigned char so that bytes from 0x80 up do not become negative indexes
  // into digits.
  for (unsigned char c : b) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

// For keys of 16, 24 or 32 bytes only: the result of expand_key is dereferenced unchecked, and
// other sizes yield nothing.
aes::KeySchedule schedule(std::string_view key_hex) { return *aes::expand_key(unhex(key_hex)); }

// The S-box from its definition: inverse in GF(2^8) mod 0x11B, then the affine map.
uint8_t reference_sbox(uint8_t x) {
  // Shift-and-add product without carries. When the top bit of a is shifted out, 0x1B, the low
  // byte of 0x11B, is folded back in to stay in the field.
  auto mul = [](uint8_t a, uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i, b >>= 1) {
      if (b & 1) r ^= a;
      a = uint8_t((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
    }
    return r;
  };
  uint8_t inv = 0;
  // Tries all candidates for the inverse. Zero has none, so the loop is skipped and inv stays 0,
  // which maps to 0x63. For x = 1 the inverse is 1, the rotations combine to 0x1F, and the result
  // is 0x7C.
  for (int c = 1; c < 256 && x; ++c) {
    if (mul(x, uint8_t(c)) == 1) inv = uint8_t(c);
  }
  auto rotl = [](uint8_t b, int k) { return uint8_t((b << k) | (b >> (8 - k))); };
  return uint8_t(inv ^ rotl(inv, 1) ^ rotl(inv, 2) ^ rotl(inv, 3) ^ rotl(inv, 4) ^ 0x63);
}

// Runs a test on one engine and puts the default back afterwards.
class AesOn : public ::testing::TestWithParam<aes::Engine> {
 protected:
  // The engine is a process-wide setting, so it has to be chosen before the body runs. The
  // hardware variant is skipped where use_engine refuses it.
  void SetUp() override {
    if (!aes::use_engine(GetParam())) GTEST_SKIP() << "this CPU has no AES instructions";
  }
  // GoogleTest also runs this after a skip in SetUp, so later tests start from the default engine
  // either way.
  void TearDown() override { aes::use_engine(aes::hardware_available() ? aes::Engine::Hardware : aes::Engine::Portable); }
};

INSTANTIATE_TEST_SUITE_P(Engines, AesOn, ::testing::Values(aes::Engine::Portable, aes::Engine::Hardware),
                         [](const auto& info) { return info.param == aes::Engine::Hardware ? "Hardware" : "Portable"; });

TEST(Aes, SboxCircuitMatchesTheDefinition) {
  for (int x = 0; x < 256; ++x) {
    const uint8_t s = reference_sbox(uint8_t(x));
    EXPECT_EQ(aes::sbox(uint8_t(x)), s) << x;
    // The S-box is a permutation, so going through all x also feeds inv_sbox each of the 256 byte
    // values once.
    EXPECT_EQ(aes::inv_sbox(s), x) << x;
  }
}

TEST_P(AesOn, PublishedBlockVectors) {
  const std::pair<std::string_view, std::string_view> table[] = {
      {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
  };
  for (const auto& [key, cipher] : table) {
    const auto ks = schedule(key);
    std::string block = unhex("00112233445566778899aabbccddeeff");
    // Both calls work in place: the block holds the ciphertext after this one and must be the
    // plaintext again after the decryption.
    aes::encrypt_block(ks, reinterpret_cast<uint8_t*>(block.data()));
    EXPECT_EQ(hex(block), cipher) << key;
    aes::decrypt_block(ks, reinterpret_cast<uint8_t*>(block.data()));
    EXPECT_EQ(hex(block), "00112233445566778899aabbccddeeff") << key;
  }
  // A key of 15 bytes and an empty one are refused rather than padded.
  EXPECT_FALSE(aes::expand_key(std::string(15, 'k')));
  EXPECT_FALSE(aes::expand_key(""));
}

TEST_P(AesOn, KeyWrapVectorsAndIntegrity) {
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
    // A refused unwrap turns into the text "refused", so it shows up as a failed comparison
    // instead of a dereferenced empty result. Wrapping adds 8 bytes: 16 become 24 and 32 become
    // 40.
    EXPECT_EQ(hex(aes::kw_unwrap(ks, unhex(wrapped)).value_or("refused")), data);
    std::string bad = unhex(wrapped);
    // Flipping one bit of the last byte must make the integrity check fail for the whole result.
    bad[bad.size() - 1] ^= 1;
    EXPECT_FALSE(aes::kw_unwrap(ks, bad));
  }
}

TEST_P(AesOn, CbcPadding) {
  const auto ks = schedule("000102030405060708090a0b0c0d0e0f");
  const uint8_t iv[16] = {};
  // Padding is added even when the data already fills its blocks: nothing becomes 16 bytes, and 16
  // become 32. Decryption can therefore always read a padding length from the last byte.
  EXPECT_EQ(aes::cbc_encrypt(ks, iv, "").size(), 16u);
  EXPECT_EQ(aes::cbc_encrypt(ks, iv, std::string(16, 'a')).size(), 32u);
  for (size_t n : {0, 1, 15, 16, 17, 31, 32, 33}) {
    const std::string plain(n, 'x');
    EXPECT_EQ(aes::cbc_decrypt(ks, iv, aes::cbc_encrypt(ks, iv, plain)).value_or("refused"), plain) << n;
  }
  // Blocks whose plaintext ends in each candidate padding byte.
  auto ending_in = [&](std::string last) { return aes::cbc_decrypt(ks, iv, [&] {
      // Builds one ciphertext block by hand, xor with the iv and then the raw cipher, so that
      // decryption sees exactly these 16 bytes. cbc_encrypt would append valid padding of its own
      // and hide the cases below.
      std::string c = last;
      uint8_t* p = reinterpret_cast<uint8_t*>(c.data());
      for (int i = 0; i < 16; ++i) p[i] ^= iv[i];
      aes::encrypt_block(ks, p);
      return c; }()); };
  std::string block(16, '\x05');
  // The last byte says 5 and the last five bytes are all 5, so 11 bytes of data remain.
  EXPECT_TRUE(ending_in(block));
  // Zero is no valid padding length, and neither is 17 below, which is more than a block.
  block[15] = 0;
  EXPECT_FALSE(ending_in(block));
  block[15] = 17;
  EXPECT_FALSE(ending_in(block));
  block = std::string(16, '\x10');
  // Sixteen bytes of 16 are a full block of padding, so the plaintext is empty, which differs from
  // a refusal.
  EXPECT_EQ(ending_in(block).value_or("refused"), "");
  block[0] = 0x0F;  // one byte of sixteen wrong
  EXPECT_FALSE(ending_in(block));
  block = std::string(16, '\x03');
  // The last byte claims three padding bytes, 13 to 15, but byte 13 holds 4. All of them have to
  // match, not just the last.
  block[13] = 4;
  EXPECT_FALSE(ending_in(block));
  // Ciphertext has to be a non-zero multiple of 16 bytes; an empty one and one of 20 bytes are
  // refused.
  EXPECT_FALSE(aes::cbc_decrypt(ks, iv, ""));
  EXPECT_FALSE(aes::cbc_decrypt(ks, iv, std::string(20, 'c')));
}

// The key stream's counter blocks, read back by decrypting the stream of
// zero data.
std::string counter_block(const aes::KeySchedule& ks, std::string_view counter_hex, uint32_t bits, size_t index) {
  // Zero data xor key stream is the key stream itself, that is, the encrypted counter blocks. The
  // stream is made just long enough to include block index.
  std::string stream = aes::ctr_apply(ks, reinterpret_cast<const uint8_t*>(unhex(counter_hex).data()), bits,
                                      std::string(16 * (index + 1), '\0'));
  std::string block = stream.substr(16 * index, 16);
  // Undoing the block cipher on one piece of the stream gives the counter value that was fed into
  // it.
  aes::decrypt_block(ks, reinterpret_cast<uint8_t*>(block.data()));
  return hex(block);
}

TEST_P(AesOn, CtrCounterBits) {
  const auto ks = schedule("000102030405060708090a0b0c0d0e0f");
  // Each row has the starting counter, the number of low bits that count, and the counter of the
  // second block. With 8 bits ff wraps to 00 and 0e stays; with 16 the carry makes it 0f. With 65
  // the carry reaches the lowest bit of the upper half and no further. 300 acts as 128, and 0 bits
  // never move.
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
  // Far blocks, past the batches the key stream is made in.
  EXPECT_EQ(counter_block(ks, "000102030405060708090a0b0c0d0e00", 8, 200), "000102030405060708090a0b0c0d0ec8");
  // 0xf0 + 100 is 0x154, of which 8 bits keep 0x54.
  EXPECT_EQ(counter_block(ks, "000102030405060708090a0b0c0d0ef0", 8, 100), "000102030405060708090a0b0c0d0e54");
  // 0xc0 + 130 is 0x142: the low half wraps to 0x42 and the carry lands in bit 64.
  EXPECT_EQ(counter_block(ks, "0000000000000000ffffffffffffffc0", 65, 130), "00000000000000010000000000000042");
  // Four bits give 16 distinct counter blocks, or 256 bytes. One byte more would need a 17th block
  // and so repeat key stream. With 0 bits a single block of 16 bytes fits.
  EXPECT_TRUE(aes::ctr_fits(4, 256));
  EXPECT_FALSE(aes::ctr_fits(4, 257));
  EXPECT_TRUE(aes::ctr_fits(0, 16));
  EXPECT_FALSE(aes::ctr_fits(0, 17));
  EXPECT_TRUE(aes::ctr_fits(64, size_t(1) << 40));
}

TEST_P(AesOn, GcmVectorsAndRefusals) {
  const auto ks = schedule("00000000000000000000000000000000");
  const std::string iv(12, '\0');
  // With neither data nor additional data the output is the tag alone.
  EXPECT_EQ(hex(aes::gcm_seal(ks, iv, "", "", 16)), "58e2fccefa7e3061367f1d57a4e7455a");
  const std::string sealed = aes::gcm_seal(ks, iv, "", std::string(16, '\0'), 16);
  EXPECT_EQ(hex(sealed), "0388dace60b6a392f328c2b971b2fe78ab6e47d42cec13bdf53a67b21257bddf");
  // A shorter tag is the same tag cut short.
  EXPECT_EQ(hex(aes::gcm_seal(ks, iv, "", std::string(16, '\0'), 12)),
            "0388dace60b6a392f328c2b971b2fe78ab6e47d42cec13bdf53a67b2");
  EXPECT_EQ(aes::gcm_open(ks, iv, "", sealed, 16).value_or("refused"), std::string(16, '\0'));
  // In the 32 sealed bytes, 0 and 15 are the ends of the ciphertext and 16 and 31 the ends of the
  // tag. A change in either part must be refused.
  for (size_t flip : {0, 15, 16, 31}) {
    std::string bad = sealed;
    bad[flip] ^= 1;
    EXPECT_FALSE(aes::gcm_open(ks, iv, "", bad, 16)) << flip;
  }
  // The additional data is not part of the sealed bytes but is covered by the tag, so opening with
  // a different value fails.
  EXPECT_FALSE(aes::gcm_open(ks, iv, "x", sealed, 16));
  // Fifteen bytes cannot even hold the 16-byte tag.
  EXPECT_FALSE(aes::gcm_open(ks, iv, "", sealed.substr(0, 15), 16));
  EXPECT_EQ(aes::gcm_open(ks, iv, "", aes::gcm_seal(ks, iv, "", "", 16), 16).value_or("refused"), "");
  // Any other iv length goes through GHASH for J0 and still opens.
  for (size_t n : {1, 8, 60, 128}) {
    // None of these lengths is 12, the one that is used directly as the start of the counter
    // block.
    const std::string other(n, '\x07');
    EXPECT_EQ(aes::gcm_open(ks, other, "a", aes::gcm_seal(ks, other, "a", "text", 16), 16).value_or("refused"),
              "text") << n;
  }
}

// GCM's key stream for a 12-byte iv is the counter mode with 32 counting
// bits from iv || 2, across many batches of counter blocks.
TEST_P(AesOn, GcmKeyStreamIsTheCounterMode) {
  const auto ks = schedule("000102030405060708090a0b0c0d0e0f");
  const std::string iv = unhex("cafebabefacedbaddecaf888");
  uint8_t counter[16] = {};
  std::memcpy(counter, iv.data(), 12);
  // Counter value 1 is kept for masking the tag, so the data starts at 2.
  counter[15] = 2;
  // 1125 bytes need 71 counter blocks, the last used for only 5 bytes, so the comparison covers
  // the partial end too.
  const std::string plain(16 * 70 + 5, 'p');
  const std::string sealed = aes::gcm_seal(ks, iv, "", plain, 16);
  EXPECT_EQ(sealed.substr(0, plain.size()), aes::ctr_apply(ks, counter, 32, plain));
}

// Both engines give the same bytes for every mode over random keys, ivs and
// lengths that cross the batch sizes of the hardware path.
TEST(Aes, EnginesAgree) {
  if (!aes::hardware_available()) GTEST_SKIP() << "this CPU has no AES instructions";
  // The fixed seed gives the same inputs on each run, so a reported length and key size can be
  // reproduced.
  std::mt19937_64 rng(49);
  auto random_bytes = [&](size_t n) {
    std::string out(n, '\0');
    for (auto& c : out) c = char(rng());
    return out;
  };
  const size_t lengths[] = {0, 1, 15, 16, 17, 63, 64, 65, 127, 128, 129, 1023, 1024, 1025, 4133};
  for (size_t n : lengths) {
    for (size_t key_size : {16, 24, 32}) {
      // The key is expanded once, before an engine is chosen, so one schedule has to serve both
      // engines.
      const auto ks = *aes::expand_key(random_bytes(key_size));
      // Lengths divisible by three take the 12-byte iv and the others take the hashed path; n =
      // 16, for example, gives an iv of 17 bytes.
      const std::string data = random_bytes(n), aad = random_bytes(n % 37), iv = random_bytes(n % 3 == 0 ? 12 : 1 + n % 70);
      uint8_t block_iv[16];
      std::memcpy(block_iv, random_bytes(16).data(), 16);
      // The counter width varies with the length, from 0 up to 129 for n = 129, one more than the
      // block has bits.
      const uint32_t bits = uint32_t(n % 130);
      std::string results[2];
      for (int e = 0; e < 2; ++e) {
        aes::use_engine(e == 0 ? aes::Engine::Portable : aes::Engine::Hardware);
        // The block functions take whole blocks only, so the tail is cut off: n = 17 leaves 16
        // bytes.
        std::string whole = data.substr(0, n - n % 16);
        aes::encrypt_blocks(ks, reinterpret_cast<uint8_t*>(whole.data()), whole.size() / 16);
        std::string back = whole;
        aes::decrypt_blocks(ks, reinterpret_cast<uint8_t*>(back.data()), back.size() / 16);
        EXPECT_EQ(back, data.substr(0, n - n % 16));
        const std::string cbc = aes::cbc_encrypt(ks, block_iv, data);
        EXPECT_EQ(aes::cbc_decrypt(ks, block_iv, cbc).value_or("refused"), data);
        const std::string gcm = aes::gcm_seal(ks, iv, aad, data, 16);
        EXPECT_EQ(aes::gcm_open(ks, iv, aad, gcm, 16).value_or("refused"), data);
        // All outputs of one engine go into one string, so a single comparison covers every mode.
        // Key wrap joins only for lengths of at least 16 that are multiples of 8, such as 64 and
        // 1024.
        results[e] = whole + "|" + cbc + "|" + aes::ctr_apply(ks, block_iv, bits, data) + "|" + gcm + "|" +
                     (n >= 16 && n % 8 == 0 ? aes::kw_wrap(ks, data) : "");
      }
      aes::use_engine(aes::Engine::Hardware);
      EXPECT_EQ(hex(results[0]), hex(results[1])) << n << " " << key_size;
    }
  }
}

// GHASH on both engines for lengths around the four-block runs.
TEST(Aes, GhashEnginesAgree) {
  if (!aes::hardware_available()) GTEST_SKIP() << "this CPU has no AES instructions";
  std::mt19937_64 rng(7);
  // Steps of 7 mix whole and partial blocks up to 196 bytes of data. The additional data is a
  // third as long, up to 65 bytes, so it also passes one run of 64.
  for (size_t n = 0; n < 200; n += 7) {
    aes::Block h;
    for (auto& b : h) b = uint8_t(rng());
    std::string aad(n / 3, '\0'), data(n, '\0');
    for (auto& c : aad) c = char(rng());
    for (auto& c : data) c = char(rng());
    aes::use_engine(aes::Engine::Portable);
    // The portable result has to be stored before the switch below, since ghash runs on whichever
    // engine is set when it is called.
    const aes::Block portable = aes::ghash(h, aad, data);
    aes::use_engine(aes::Engine::Hardware);
    EXPECT_EQ(hex(std::string_view(reinterpret_cast<const char*>(portable.data()), 16)),
              hex(std::string_view(reinterpret_cast<const char*>(aes::ghash(h, aad, data).data()), 16)))
        << n;
  }
}

}  // namespace
