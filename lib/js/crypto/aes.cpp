/*
 * Encrypts and decrypts 16-byte AES blocks in place with 128, 192 or 256-bit keys. expand_key
 * builds the schedule that every block call needs, and those calls then go to the hardware code or
 * to the portable rounds, as one process-wide atomic setting says. The portable rounds compute the
 * S-box with logic on bit planes instead of looking bytes up in a table, so no memory address
 * depends on the data. The key expansion uses the same S-box circuit whichever engine is chosen.
 */
#include "js/crypto/aes.h"

#include <atomic>
#include <cstring>

#include "js/crypto/aes_hw.h"
#include "js/crypto/key_store.h"

namespace js::crypto::aes {
namespace {

// One set bit per byte lane: as a mask it picks bit 0 of every byte, and multiplied by a byte it
// copies that byte into all eight lanes.
constexpr uint64_t kLow = 0x0101010101010101ull;

// The S-box circuit of Boyar and Peralta (113 gates) on eight bit planes:
// q[k] holds bit k of every byte lane.
void sbox_planes(uint64_t q[8]) {
  // The circuit numbers bits from the top, so x0 is bit 7 and x7 is bit 0; the outputs s0 to s7 go
  // back in the same order.
  const uint64_t x0 = q[7], x1 = q[6], x2 = q[5], x3 = q[4], x4 = q[3], x5 = q[2], x6 = q[1], x7 = q[0];
  // Top linear layer.
  const uint64_t y14 = x3 ^ x5, y13 = x0 ^ x6, y9 = x0 ^ x3, y8 = x0 ^ x5, t0 = x1 ^ x2;
  const uint64_t y1 = t0 ^ x7, y4 = y1 ^ x3, y12 = y13 ^ y14, y2 = y1 ^ x0, y5 = y1 ^ x6;
  const uint64_t y3 = y5 ^ y8, t1 = x4 ^ y12, y15 = t1 ^ x5, y20 = t1 ^ x1, y6 = y15 ^ x7;
  const uint64_t y10 = y15 ^ t0, y11 = y20 ^ y9, y7 = x7 ^ y11, y17 = y10 ^ y11, y19 = y10 ^ y8;
  const uint64_t y16 = t0 ^ y11, y21 = y13 ^ y16, y18 = x0 ^ y16;
  // Non-linear middle: inversion in the tower field.
  const uint64_t t2 = y12 & y15, t3 = y3 & y6, t4 = t3 ^ t2, t5 = y4 & x7, t6 = t5 ^ t2;
  const uint64_t t7 = y13 & y16, t8 = y5 & y1, t9 = t8 ^ t7, t10 = y2 & y7, t11 = t10 ^ t7;
  const uint64_t t12 = y9 & y11, t13 = y14 & y17, t14 = t13 ^ t12, t15 = y8 & y10, t16 = t15 ^ t12;
  const uint64_t t17 = t4 ^ t14, t18 = t6 ^ t16, t19 = t9 ^ t14, t20 = t11 ^ t16;
  const uint64_t t21 = t17 ^ y20, t22 = t18 ^ y19, t23 = t19 ^ y21, t24 = t20 ^ y18;
  const uint64_t t25 = t21 ^ t22, t26 = t21 & t23, t27 = t24 ^ t26, t28 = t25 & t27, t29 = t28 ^ t22;
  const uint64_t t30 = t23 ^ t24, t31 = t22 ^ t26, t32 = t31 & t30, t33 = t32 ^ t24, t34 = t23 ^ t33;
  const uint64_t t35 = t27 ^ t33, t36 = t24 & t35, t37 = t36 ^ t34, t38 = t27 ^ t36, t39 = t29 & t38;
  const uint64_t t40 = t25 ^ t39, t41 = t40 ^ t37, t42 = t29 ^ t33, t43 = t29 ^ t40, t44 = t33 ^ t37;
  const uint64_t t45 = t42 ^ t41;
  const uint64_t z0 = t44 & y15, z1 = t37 & y6, z2 = t33 & x7, z3 = t43 & y16, z4 = t40 & y1;
  const uint64_t z5 = t29 & y7, z6 = t42 & y11, z7 = t45 & y17, z8 = t41 & y10, z9 = t44 & y12;
  const uint64_t z10 = t37 & y3, z11 = t33 & y4, z12 = t43 & y13, z13 = t40 & y5, z14 = t29 & y2;
  const uint64_t z15 = t42 & y9, z16 = t45 & y14, z17 = t41 & y8;
  // Bottom linear layer.
  const uint64_t t46 = z15 ^ z16, t47 = z10 ^ z11, t48 = z5 ^ z13, t49 = z9 ^ z10, t50 = z2 ^ z12;
  const uint64_t t51 = z2 ^ z5, t52 = z7 ^ z8, t53 = z0 ^ z3, t54 = z6 ^ z7, t55 = z16 ^ z17;
  const uint64_t t56 = z12 ^ t48, t57 = t50 ^ t53, t58 = z4 ^ t46, t59 = z3 ^ t54, t60 = t46 ^ t57;
  const uint64_t t61 = z14 ^ t57, t62 = t52 ^ t58, t63 = t49 ^ t58, t64 = z4 ^ t59, t65 = t61 ^ t62;
  const uint64_t t66 = z1 ^ t63;
  // The complements on s1, s2, s6 and s7 add the S-box constant 0x63, whose set bits are 6, 5, 1
  // and 0.
  const uint64_t s0 = t59 ^ t63, s6 = t56 ^ ~t62, s7 = t48 ^ ~t60, t67 = t64 ^ t65;
  const uint64_t s3 = t53 ^ t66, s4 = t51 ^ t66, s5 = t47 ^ t65, s1 = t64 ^ ~s3, s2 = t55 ^ ~t67;
  q[7] = s0, q[6] = s1, q[5] = s2, q[4] = s3, q[3] = s4, q[2] = s5, q[1] = s6, q[0] = s7;
}

// The S-box applied to every byte of two words: bit 0 of each lane of a
// plane carries the first word's byte, bit 1 the second's.
void sbox_words(uint64_t& w0, uint64_t& w1) {
  uint64_t q[8];
  // Both words share one pass of the circuit, so 16 bytes are substituted at once. Bits 2 to 7 of
  // each lane are unused.
  for (int k = 0; k < 8; ++k) q[k] = ((w0 >> k) & kLow) | (((w1 >> k) & kLow) << 1);
  sbox_planes(q);
  uint64_t a = 0, b = 0;
  for (int k = 0; k < 8; ++k) {
    // The mask is needed because the complements in the circuit also set bits in the unused
    // positions.
    a |= (q[k] & kLow) << k;
    b |= ((q[k] >> 1) & kLow) << k;
  }
  w0 = a, w1 = b;
}

// Each byte lane rotated left by k bits.
constexpr uint64_t rotl_lanes(uint64_t w, int k) {
  // The two masks drop bits that crossed into a neighbouring byte: for k = 3 they are 0xF8 and
  // 0x07 in every lane.
  const uint64_t high = kLow * ((0xFFu << k) & 0xFF), low = kLow * ((1u << k) - 1);
  return ((w << k) & high) | ((w >> (8 - k)) & low);
}

// The linear part of the inverse affine map, lane by lane.
constexpr uint64_t inverse_affine(uint64_t w) { return rotl_lanes(w, 1) ^ rotl_lanes(w, 3) ^ rotl_lanes(w, 6); }

// The inverse S-box through the forward one: inv(x) is the inverse affine
// map of Sbox(x) ^ 0x63, and InvSbox(y) = inv(A^-1(y ^ 0x63)).
void inv_sbox_words(uint64_t& w0, uint64_t& w1) {
  // 0x05 is inverse_affine of 0x63 (0xC6 ^ 0x1B ^ 0xD8), so the constant can be added after the
  // map instead of before it.
  constexpr uint64_t k05 = kLow * 0x05, k63 = kLow * 0x63;
  w0 = inverse_affine(w0) ^ k05;
  w1 = inverse_affine(w1) ^ k05;
  // Traced for input 0x63: the map and constant give 0, the forward S-box gives 0x63, and removing
  // 0x63 leaves 0, which the last map keeps at 0.
  sbox_words(w0, w1);
  w0 = inverse_affine(w0 ^ k63);
  w1 = inverse_affine(w1 ^ k63);
}

void sub_bytes(uint8_t* s, bool inverse) {
  uint64_t w0, w1;
  // Every lane is treated alike and the words are stored the way they were loaded, so the host's
  // byte order does not affect the result.
  std::memcpy(&w0, s, 8);
  std::memcpy(&w1, s + 8, 8);
  if (inverse) {
    inv_sbox_words(w0, w1);
  } else {
    sbox_words(w0, w1);
  }
  std::memcpy(s, &w0, 8);
  std::memcpy(s + 8, &w1, 8);
}

// The state is column-major: byte r + 4c is row r of column c.
void shift_rows(uint8_t* s) {
  uint8_t t[16];
  for (int c = 0; c < 4; ++c) {
    // Row r moves left by r columns, so t[1] comes from s[5]. The copy in t is needed because s is
    // both source and target.
    for (int r = 0; r < 4; ++r) t[r + 4 * c] = s[r + 4 * ((c + r) & 3)];
  }
  std::memcpy(s, t, 16);
}

void inv_shift_rows(uint8_t* s) {
  uint8_t t[16];
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) t[r + 4 * ((c + r) & 3)] = s[r + 4 * c];
  }
  std::memcpy(s, t, 16);
}

// Doubling in GF(2^8), byte lane by lane, without branches.
constexpr uint32_t xtime(uint32_t w) { return ((w & 0x7F7F7F7Fu) << 1) ^ (((w >> 7) & 0x01010101u) * 0x1B); }
// k must be 1 to 31, since 0 would shift by the full 32 bits.
constexpr uint32_t rotr(uint32_t w, int k) { return (w >> k) | (w << (32 - k)); }

// One column as a little-endian word: byte r of the word is row r.
uint32_t mix_column(uint32_t w) {
  const uint32_t r1 = rotr(w, 8);
  // Each row becomes 2·a_r ^ 3·a_{r+1} ^ a_{r+2} ^ a_{r+3}, with the 3 made from the doubled sum
  // plus r1. The column DB 13 53 45 gives 8E in row 0: 8B ^ 13 ^ 53 ^ 45.
  return xtime(w ^ r1) ^ r1 ^ rotr(w, 16) ^ rotr(w, 24);
}

void mix_columns(uint8_t* s, bool inverse) {
  for (int c = 0; c < 4; ++c) {
    uint32_t w;
    std::memcpy(&w, s + 4 * c, 4);
    // The inverse is the forward map after adding 4·(a_r ^ a_{r+2}) to each row.
    if (inverse) w ^= xtime(xtime(w ^ rotr(w, 16)));
    w = mix_column(w);
    std::memcpy(s + 4 * c, &w, 4);
  }
}

void add_round_key(uint8_t* s, const Block& key) {
  for (int i = 0; i < 16; ++i) s[i] ^= key[i];
}

void portable_encrypt(const KeySchedule& ks, uint8_t* block) {
  add_round_key(block, ks.round_keys[0]);
  for (int r = 1; r < ks.rounds; ++r) {
    sub_bytes(block, false);
    shift_rows(block);
    mix_columns(block, false);
    add_round_key(block, ks.round_keys[size_t(r)]);
  }
  // The last round has no column mixing, so it stays outside the loop; ten rounds mean nine full
  // ones and this.
  sub_bytes(block, false);
  shift_rows(block);
  add_round_key(block, ks.round_keys[size_t(ks.rounds)]);
}

void portable_decrypt(const KeySchedule& ks, uint8_t* block) {
  add_round_key(block, ks.round_keys[size_t(ks.rounds)]);
  for (int r = ks.rounds - 1; r > 0; --r) {
    inv_shift_rows(block);
    sub_bytes(block, true);
    // The key is added before the columns are unmixed, undoing encryption step by step, so the
    // plain round_keys are right here and inverse_keys would not be.
    add_round_key(block, ks.round_keys[size_t(r)]);
    mix_columns(block, true);
  }
  inv_shift_rows(block);
  sub_bytes(block, true);
  add_round_key(block, ks.round_keys[0]);
}

std::atomic<Engine>& current_engine() {
  // The hardware is probed once, on first use, to choose the starting engine.
  static std::atomic<Engine> current{hw::available() ? Engine::Hardware : Engine::Portable};
  return current;
}

// Relaxed order is enough because the setting publishes no other data.
bool on_hardware() { return current_engine().load(std::memory_order_relaxed) == Engine::Hardware; }

}  // namespace

KeySchedule::~KeySchedule() {
  wipe(round_keys.data(), sizeof(round_keys));
  wipe(inverse_keys.data(), sizeof(inverse_keys));
}

bool hardware_available() { return hw::available(); }
Engine engine() { return current_engine().load(); }

bool use_engine(Engine e) {
  // A refused request leaves the current engine as it was.
  if (e == Engine::Hardware && !hw::available()) return false;
  current_engine().store(e);
  return true;
}

std::optional<KeySchedule> expand_key(std::string_view key) {
  const size_t nk = key.size() / 4;
  if (key.size() != 16 && key.size() != 24 && key.size() != 32) return std::nullopt;
  KeySchedule out;
  // Keys of 4, 6 or 8 words give 10, 12 or 14 rounds. The longest schedule is 4 * 15 = 60 words,
  // the size of w.
  out.rounds = int(nk) + 6;
  const size_t words = 4 * size_t(out.rounds + 1);
  uint8_t w[60][4];
  std::memcpy(w, key.data(), key.size());
  uint8_t rcon = 1;
  for (size_t i = nk; i < words; ++i) {
    uint8_t t[4];
    std::memcpy(t, w[i - 1], 4);
    const bool rot = i % nk == 0;
    // The first word of each key-length group is rotated, substituted and given the round
    // constant; 256-bit keys also substitute the fifth word, without the other two steps.
    if (rot || (nk > 6 && i % nk == 4)) {
      if (rot) {
        const uint8_t first = t[0];
        t[0] = t[1], t[1] = t[2], t[2] = t[3], t[3] = first;
      }
      uint64_t a = 0, b = 0;
      std::memcpy(&a, t, 4);
      sbox_words(a, b);
      // Only four bytes are taken back; the unused lanes now hold the S-box of zero.
      std::memcpy(t, &a, 4);
      if (rot) {
        t[0] ^= rcon;
        // Doubling wraps in the field: after 0x80 comes 0x1B, then 0x36, which a 128-bit key
        // reaches in its tenth step.
        rcon = uint8_t((rcon << 1) ^ ((rcon >> 7) * 0x1B));
      }
    }
    for (int k = 0; k < 4; ++k) w[i][k] = uint8_t(w[i - nk][k] ^ t[k]);
  }
  for (int r = 0; r <= out.rounds; ++r) std::memcpy(out.round_keys[size_t(r)].data(), w[4 * r], 16);
  out.inverse_keys = out.round_keys;
  // Unmixing is linear, so decryption may unmix the state first and then add an unmixed key. The
  // first and last keys stay as they are because no column mixing goes with them.
  for (int r = 1; r < out.rounds; ++r) mix_columns(out.inverse_keys[size_t(r)].data(), true);
  // w holds the whole schedule, key included, so it is cleared before the stack space is given up.
  wipe(w, sizeof(w));
  return out;
}

void encrypt_block(const KeySchedule& ks, uint8_t* block) { encrypt_blocks(ks, block, 1); }
void decrypt_block(const KeySchedule& ks, uint8_t* block) { decrypt_blocks(ks, block, 1); }

void encrypt_blocks(const KeySchedule& ks, uint8_t* blocks, size_t count) {
  // The engine is read once per call, so a switch by use_engine midway does not split a batch.
  if (on_hardware()) return hw::encrypt_blocks(ks, blocks, count);
  for (size_t i = 0; i < count; ++i) portable_encrypt(ks, blocks + 16 * i);
}

void decrypt_blocks(const KeySchedule& ks, uint8_t* blocks, size_t count) {
  if (on_hardware()) return hw::decrypt_blocks(ks, blocks, count);
  for (size_t i = 0; i < count; ++i) portable_decrypt(ks, blocks + 16 * i);
}

void encrypt_chained(const KeySchedule& ks, const uint8_t iv[16], uint8_t* blocks, size_t count) {
  if (on_hardware()) return hw::encrypt_chained(ks, iv, blocks, count);
  const uint8_t* prev = iv;
  for (size_t i = 0; i < count; ++i) {
    uint8_t* b = blocks + 16 * i;
    for (int k = 0; k < 16; ++k) b[k] ^= prev[k];
    portable_encrypt(ks, b);
    // prev points at the block just encrypted in place, so the next one is mixed with ciphertext.
    // This makes the order of blocks binding; iv itself is only read.
    prev = b;
  }
}

uint8_t sbox(uint8_t x) {
  uint64_t a = x, b = 0;
  // The byte sits in the lowest lane and the other lanes are zero; the cast afterwards drops what
  // they became.
  sbox_words(a, b);
  return uint8_t(a);
}

uint8_t inv_sbox(uint8_t x) {
  uint64_t a = x, b = 0;
  inv_sbox_words(a, b);
  return uint8_t(a);
}

}  // namespace js::crypto::aes
