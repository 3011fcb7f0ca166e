/*
 * Builds key wrap, CBC, CTR and GCM on the block cipher of aes.h. CTR and GCM share one key stream
 * routine and differ only in how they number the counter blocks. GCM derives a hash key and a
 * first counter block from the schedule and iv, encrypts, and authenticates the ciphertext with
 * GHASH, which runs on whichever engine is selected. The functions ending in _to write to a buffer
 * the caller has sized, and the string versions allocate that buffer and call them.
 */
#include "js/crypto/aes_modes.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "js/crypto/aes_hw.h"
#include "js/crypto/key_store.h"

namespace js::crypto::aes {
namespace {

// The value kw_wrap starts its register with and kw_unwrap must find again; this comparison is the
// integrity check.
constexpr uint8_t kKwIv[8] = {0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6};

uint64_t load_be(const uint8_t* p) {
  // The copy permits unaligned input, and the unconditional swap gives big-endian order on a
  // little-endian host.
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

void store_be(uint8_t* p, uint64_t v) {
  v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

// out = a ^ b over n bytes, 16 bytes at a time where the processor can, then
// a word at a time; out may be a.
void xor_to(uint8_t* out, const uint8_t* a, const uint8_t* b, size_t n) {
  size_t k = 0;
#if defined(__SSE2__)
  for (; k + 16 <= n; k += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_xor_si128(x, y));
  }
#endif
  for (; k + 8 <= n; k += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + k, 8);
    std::memcpy(&y, b + k, 8);
    x ^= y;
    std::memcpy(out + k, &x, 8);
  }
  for (; k < n; ++k) out[k] = a[k] ^ b[k];
}

uint8_t* bytes(std::string& s) { return reinterpret_cast<uint8_t*>(s.data()); }
const uint8_t* bytes(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Counter modes encrypt this many counter blocks at a time.
constexpr size_t kChunkBlocks = 64;

// Writes `data` XOR the key stream to `out` (data.size() bytes, which may
// be data itself); `fill(first, count, blocks)` writes the counter blocks
// numbered first .. first+count-1.
template <typename Fill>
void apply_key_stream(const KeySchedule& ks, std::string_view data, uint8_t* out, Fill fill) {
  uint8_t stream[16 * kChunkBlocks];
  const uint8_t* in = bytes(data);
  // Rounds up, so a partial last block still gets its counter. For 1500 bytes there are 94 blocks:
  // a pass of 64, then one of 30 that XORs only the remaining 476 bytes.
  const size_t blocks = (data.size() + 15) / 16;
  for (size_t first = 0; first < blocks; first += kChunkBlocks) {
    const size_t count = std::min(kChunkBlocks, blocks - first);
    fill(first, count, stream);
    encrypt_blocks(ks, stream, count);
    const size_t off = 16 * first;
    xor_to(out + off, in + off, stream, std::min(16 * count, data.size() - off));
  }
  wipe(stream, sizeof(stream));
}

}  // namespace

std::string kw_wrap(const KeySchedule& ks, std::string_view data) {
  // The output has one semiblock more than the input: r[0..7] is the register, and semiblock i
  // sits at r + 8 * i.
  const size_t n = data.size() / 8;
  std::string out(8 + data.size(), '\0');
  uint8_t* r = bytes(out);
  std::memcpy(r, kKwIv, 8);
  std::memcpy(r + 8, data.data(), data.size());
  uint8_t b[16];
  for (uint64_t j = 0; j < 6; ++j) {
    for (size_t i = 1; i <= n; ++i) {
      std::memcpy(b, r, 8);
      std::memcpy(b + 8, r + 8 * i, 8);
      encrypt_block(ks, b);
      // The step number n * j + i keeps rising over the six passes, from 1 to 12 when n = 2, and
      // ties each result to its position.
      store_be(r, load_be(b) ^ (n * j + i));
      std::memcpy(r + 8 * i, b + 8, 8);
    }
  }
  return out;
}

std::optional<std::string> kw_unwrap(const KeySchedule& ks, std::string_view data) {
  const size_t n = data.size() / 8 - 1;
  std::string work(data);
  uint8_t* r = bytes(work);
  uint8_t b[16];
  // Undoes kw_wrap's steps in exact reverse, so the step number is removed before the block is
  // decrypted. The test j-- > 0 gives j = 5 down to 0 without an unsigned wrap.
  for (uint64_t j = 6; j-- > 0;) {
    for (size_t i = n; i >= 1; --i) {
      store_be(b, load_be(r) ^ (n * j + i));
      std::memcpy(b + 8, r + 8 * i, 8);
      decrypt_block(ks, b);
      std::memcpy(r, b, 8);
      std::memcpy(r + 8 * i, b + 8, 8);
    }
  }
  // Gathers the differences of all eight bytes before the one branch, so timing does not show
  // which byte was wrong.
  uint8_t diff = 0;
  for (int i = 0; i < 8; ++i) diff |= uint8_t(r[i] ^ kKwIv[i]);
  if (diff != 0) return std::nullopt;
  return work.substr(8);
}

// Padding is added even to whole blocks: 5 bytes become 16, and 16 become 32.
size_t cbc_encrypted_size(size_t size) { return size - size % 16 + 16; }

void cbc_encrypt_to(const KeySchedule& ks, const uint8_t iv[16], std::string_view data, uint8_t* out) {
  // Between 1 and 16, and each padding byte holds this count, so cbc_decrypt can read it from the
  // last byte. The data is copied with memcpy, so `out` must not overlap it.
  const size_t pad = 16 - data.size() % 16;
  std::memcpy(out, data.data(), data.size());
  std::memset(out + data.size(), int(pad), pad);
  encrypt_chained(ks, iv, out, (data.size() + pad) / 16);
}

std::string cbc_encrypt(const KeySchedule& ks, const uint8_t iv[16], std::string_view data) {
  std::string out(cbc_encrypted_size(data.size()), '\0');
  cbc_encrypt_to(ks, iv, data, bytes(out));
  return out;
}

std::optional<std::string> cbc_decrypt(const KeySchedule& ks, const uint8_t iv[16], std::string_view data) {
  if (data.empty() || data.size() % 16 != 0) return std::nullopt;
  std::string out(data);
  uint8_t* p = bytes(out);
  const size_t blocks = out.size() / 16;
  decrypt_blocks(ks, p, blocks);
  // Every block after the first is XORed with the ciphertext block before it. Those bytes come
  // from `data`, since `out` has already been decrypted over; the first block takes the iv
  // instead.
  xor_to(p + 16, p + 16, bytes(data), 16 * (blocks - 1));
  xor_to(p, p, iv, 16);
  // The padding is checked over the whole last block, so the time taken
  // does not tell where a bad padding byte is.
  const uint8_t* last = p + out.size() - 16;
  const uint32_t pad = last[15];
  // Unsigned subtraction sets the top bit when it goes below zero: pad 0 trips the first term, pad
  // 17 the second.
  uint32_t bad = ((pad - 1) >> 31) | ((16 - pad) >> 31);  // pad 0, or above 16
  uint8_t diff = 0;
  for (uint32_t k = 0; k < 16; ++k) {
    // The mask is 0xFF for padding bytes and 0 for the others. With pad = 3, k = 0, 1 and 2 are
    // compared with 3, and from k = 3 on the difference is ignored.
    const uint8_t covered = uint8_t(0 - ((k - pad) >> 31));  // byte 15 - k is padding when k < pad
    diff |= covered & uint8_t(last[15 - k] ^ pad);
  }
  bad |= uint32_t(diff);
  if (bad != 0) return std::nullopt;
  out.resize(out.size() - pad);
  return out;
}

bool ctr_fits(uint32_t bits, size_t size) {
  // Also keeps the shift below under 64 bits. With bits = 4 there are 16 counter values, so 256
  // bytes fit and 257 do not.
  if (bits >= 64) return true;
  const uint64_t blocks = (uint64_t(size) + 15) / 16;
  return blocks <= (uint64_t(1) << bits);
}

void ctr_apply_to(const KeySchedule& ks, const uint8_t counter[16], uint32_t bits, std::string_view data,
                  uint8_t* out) {
  const uint64_t hi = load_be(counter), lo = load_be(counter + 8);
  // The counting bits of each half.
  const uint32_t n = std::min<uint32_t>(bits, 128);
  // The widths 64 and 128 are handled apart because shifting a 64-bit value by 64 is undefined.
  // For 72 bits, lo_mask is all ones and hi_mask is 0xFF.
  const uint64_t lo_mask = n >= 64 ? ~uint64_t{0} : (uint64_t(1) << n) - 1;
  const uint64_t hi_mask = n <= 64 ? 0 : n == 128 ? ~uint64_t{0} : (uint64_t(1) << (n - 64)) - 1;
  apply_key_stream(ks, data, out, [&](size_t first, size_t count, uint8_t* blocks) {
    for (size_t j = 0; j < count; ++j) {
      const uint64_t i = first + j;
      const uint64_t low_count = (lo & lo_mask) + i;
      // A sum smaller than its start has wrapped, and the carry goes up only if the counter
      // reaches into the high half.
      const uint64_t carry = n > 64 && low_count < (lo & lo_mask) ? 1 : 0;
      // The count wraps within its own bits and the rest stay as given: with 8 bits and a last
      // byte of 0xFF, block 1 has a last byte of 0x00.
      const uint64_t new_lo = (lo & ~lo_mask) | (low_count & lo_mask);
      const uint64_t new_hi = (hi & ~hi_mask) | (((hi & hi_mask) + carry) & hi_mask);
      store_be(blocks + 16 * j, new_hi);
      store_be(blocks + 16 * j + 8, new_lo);
    }
  });
}

std::string ctr_apply(const KeySchedule& ks, const uint8_t counter[16], uint32_t bits, std::string_view data) {
  std::string out(data.size(), '\0');
  ctr_apply_to(ks, counter, bits, data, bytes(out));
  return out;
}

namespace {

// A block as two big-endian words; `hi` holds its first eight bytes.
struct U128 {
  uint64_t hi, lo;
};

U128 load_block(const uint8_t* p) { return {load_be(p), load_be(p + 8)}; }

// X·Y in GF(2^128) with GCM's bit order, bit by bit; every step does the
// same work whatever the bits are.
U128 gf_mul(U128 x, U128 y) {
  U128 z{0, 0}, v = y;
  for (int i = 0; i < 128; ++i) {
    // GCM numbers bits from the front, so bit 0 of x is the top bit of x.hi.
    const uint64_t bit = i < 64 ? (x.hi >> (63 - i)) & 1 : (x.lo >> (127 - i)) & 1;
    const uint64_t take = 0 - bit;
    z.hi ^= v.hi & take;
    z.lo ^= v.lo & take;
    // Multiplying v by the field's variable is a right shift in this order; when a bit falls off
    // the end, the polynomial is folded back in at the top. Masks take the place of branches.
    const uint64_t reduce = 0 - (v.lo & 1);
    v.lo = (v.lo >> 1) | (v.hi << 63);
    v.hi = (v.hi >> 1) ^ (0xE100000000000000ull & reduce);
  }
  return z;
}

void ghash_update(U128& y, U128 h, std::string_view data) {
  // Each call pads its own last block with zeros, so the associated data and the ciphertext must
  // come in separate calls. Empty data leaves y unchanged.
  for (size_t off = 0; off < data.size(); off += 16) {
    uint8_t block[16] = {};
    std::memcpy(block, data.data() + off, std::min<size_t>(16, data.size() - off));
    const U128 b = load_block(block);
    y = gf_mul({y.hi ^ b.hi, y.lo ^ b.lo}, h);
  }
}

// J0: iv || 0^31 || 1 for a 12-byte iv, else GHASH of the iv.
Block pre_counter(const Block& h, std::string_view iv) {
  Block j0{};
  if (iv.size() == 12) {
    std::memcpy(j0.data(), iv.data(), 12);
    j0[15] = 1;
    return j0;
  }
  return ghash(h, {}, iv);
}

// `data` under the counter blocks J0 + 1, J0 + 2, ... with the low 32 bits
// counting, written to `out`.
void gctr(const KeySchedule& ks, const Block& j0, std::string_view data, uint8_t* out) {
  const uint32_t start = uint32_t(j0[12]) << 24 | uint32_t(j0[13]) << 16 | uint32_t(j0[14]) << 8 | j0[15];
  apply_key_stream(ks, data, out, [&](size_t first, size_t count, uint8_t* blocks) {
    for (size_t j = 0; j < count; ++j) {
      uint8_t* b = blocks + 16 * j;
      // The added 1 skips J0 itself, which full_tag encrypts to mask the tag. The sum wraps at 32
      // bits and never reaches the first twelve bytes.
      const uint32_t c = __builtin_bswap32(start + uint32_t(first + j) + 1);
      std::memcpy(b, j0.data(), 12);
      std::memcpy(b + 12, &c, 4);
    }
  });
}

Block full_tag(const KeySchedule& ks, const Block& h, const Block& j0, std::string_view aad,
               std::string_view cipher) {
  // Hashes the ciphertext, not the plaintext, so sealing has to encrypt first while opening can
  // check before it decrypts.
  Block s = ghash(h, aad, cipher), e = j0;
  encrypt_block(ks, e.data());
  for (int i = 0; i < 16; ++i) s[size_t(i)] ^= e[size_t(i)];
  return s;
}

Block hash_key(const KeySchedule& ks) {
  // GCM's hash key is the encryption of a zero block, so it depends on the schedule alone.
  Block h{};
  encrypt_block(ks, h.data());
  return h;
}

}  // namespace

namespace {

// GHASH on the carry-less multiply instructions: whole blocks in runs, the
// zero-padded tail on its own.
void hw_ghash_update(Block& y, const Block& h, std::string_view data) {
  // Continues from the y passed in, so successive calls chain; 35 bytes are two whole blocks and a
  // padded tail of 3.
  const size_t whole = data.size() / 16;
  hw::ghash_blocks(y.data(), h.data(), bytes(data), whole);
  if (data.size() % 16 == 0) return;
  uint8_t tail[16] = {};
  std::memcpy(tail, data.data() + 16 * whole, data.size() % 16);
  hw::ghash_blocks(y.data(), h.data(), tail, 1);
}

}  // namespace

Block ghash(const Block& h, std::string_view aad, std::string_view data) {
  Block out;
  if (engine() == Engine::Hardware) {
    out.fill(0);
    hw_ghash_update(out, h, aad);
    hw_ghash_update(out, h, data);
    uint8_t lengths[16];
    // The closing block holds both lengths in bits, so 20 bytes of associated data and 5 of data
    // give 160 and 40. It separates inputs that would look alike once padded.
    store_be(lengths, uint64_t(aad.size()) * 8);
    store_be(lengths + 8, uint64_t(data.size()) * 8);
    hw::ghash_blocks(out.data(), h.data(), lengths, 1);
    return out;
  }
  const U128 hk = load_block(h.data());
  U128 y{0, 0};
  ghash_update(y, hk, aad);
  ghash_update(y, hk, data);
  y = gf_mul({y.hi ^ (uint64_t(aad.size()) * 8), y.lo ^ (uint64_t(data.size()) * 8)}, hk);
  store_be(out.data(), y.hi);
  store_be(out.data() + 8, y.lo);
  return out;
}

void gcm_seal_to(const KeySchedule& ks, std::string_view iv, std::string_view aad, std::string_view plain,
                 size_t tag_length, uint8_t* out) {
  const Block h = hash_key(ks), j0 = pre_counter(h, iv);
  // Must run before full_tag, which reads the ciphertext back from `out`.
  gctr(ks, j0, plain, out);
  const Block tag = full_tag(ks, h, j0, aad, {reinterpret_cast<const char*>(out), plain.size()});
  // A shorter tag is the front part of the full one; tag_length above 16 would read past the
  // block.
  std::memcpy(out + plain.size(), tag.data(), tag_length);
}

std::string gcm_seal(const KeySchedule& ks, std::string_view iv, std::string_view aad, std::string_view plain,
                     size_t tag_length) {
  std::string out(plain.size() + tag_length, '\0');
  gcm_seal_to(ks, iv, aad, plain, tag_length, bytes(out));
  return out;
}

bool gcm_open_to(const KeySchedule& ks, std::string_view iv, std::string_view aad, std::string_view sealed,
                 size_t tag_length, uint8_t* out) {
  if (sealed.size() < tag_length) return false;
  const std::string_view cipher = sealed.substr(0, sealed.size() - tag_length);
  const std::string_view given = sealed.substr(cipher.size());
  const Block h = hash_key(ks), j0 = pre_counter(h, iv);
  const Block tag = full_tag(ks, h, j0, aad, cipher);
  uint8_t diff = 0;
  // Looks at every tag byte before deciding, and the plaintext is produced only after this check
  // has passed.
  for (size_t i = 0; i < tag_length; ++i) diff |= uint8_t(tag[i] ^ uint8_t(given[i]));
  if (diff != 0) return false;
  gctr(ks, j0, cipher, out);
  return true;
}

std::optional<std::string> gcm_open(const KeySchedule& ks, std::string_view iv, std::string_view aad,
                                    std::string_view sealed, size_t tag_length) {
  // gcm_open_to makes the same test, but the subtraction that sizes the string comes first and
  // would wrap.
  if (sealed.size() < tag_length) return std::nullopt;
  std::string out(sealed.size() - tag_length, '\0');
  if (!gcm_open_to(ks, iv, aad, sealed, tag_length, bytes(out))) return std::nullopt;
  return out;
}

}  // namespace js::crypto::aes
