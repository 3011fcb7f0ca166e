/*
 * Runs AES rounds and GHASH in x86 vector registers, working in place on the caller's bytes. The
 * block functions split their input into groups of eight and then singles, so instructions can
 * overlap where blocks do not depend on each other, while CBC chaining must go one block at a
 * time. GHASH swaps bytes on entry and exit and shares one reduction among four products. On other
 * processors the same names exist, but available() answers false and the rest do nothing.
 */
#include "js/crypto/aes_hw.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

// Enables the instructions function by function, so no build flag is needed for the whole file.
// The small helpers carry it too, which lets them be inlined into the functions that use them.
#define LARKSPAN_AES_HW __attribute__((target("aes,pclmul,ssse3,sse4.1")))

namespace js::crypto::aes::hw {
namespace {

constexpr size_t kLanes = 8;  // blocks kept in flight to hide the rounds' latency

LARKSPAN_AES_HW inline __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
LARKSPAN_AES_HW inline void store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Takes N blocks through each round together: a new aesenc can start before the previous one has
// finished, so independent blocks fill the wait. With rounds = 10 this is one key XOR, nine aesenc
// and one aesenclast, the round that leaves out MixColumns.
template <size_t N>
LARKSPAN_AES_HW inline void encrypt_group(const KeySchedule& ks, uint8_t* p) {
  __m128i b[N];
  const __m128i k0 = load(ks.round_keys[0].data());
  for (size_t j = 0; j < N; ++j) b[j] = _mm_xor_si128(load(p + 16 * j), k0);
  for (int r = 1; r < ks.rounds; ++r) {
    const __m128i k = load(ks.round_keys[size_t(r)].data());
    for (size_t j = 0; j < N; ++j) b[j] = _mm_aesenc_si128(b[j], k);
  }
  const __m128i last = load(ks.round_keys[size_t(ks.rounds)].data());
  for (size_t j = 0; j < N; ++j) store(p + 16 * j, _mm_aesenclast_si128(b[j], last));
}

// The equivalent inverse cipher: the middle round keys have been through
// InvMixColumns (KeySchedule::inverse_keys).
template <size_t N>
LARKSPAN_AES_HW inline void decrypt_group(const KeySchedule& ks, uint8_t* p) {
  __m128i b[N];
  const __m128i first = load(ks.round_keys[size_t(ks.rounds)].data());
  for (size_t j = 0; j < N; ++j) b[j] = _mm_xor_si128(load(p + 16 * j), first);
  // Walks the keys backwards. Only these middle rounds use inverse_keys, because aesdec applies
  // InvMixColumns before it adds the key; the outer two additions take the plain round keys.
  for (int r = ks.rounds - 1; r > 0; --r) {
    const __m128i k = load(ks.inverse_keys[size_t(r)].data());
    for (size_t j = 0; j < N; ++j) b[j] = _mm_aesdec_si128(b[j], k);
  }
  const __m128i last = load(ks.round_keys[0].data());
  for (size_t j = 0; j < N; ++j) store(p + 16 * j, _mm_aesdeclast_si128(b[j], last));
}

LARKSPAN_AES_HW void chain_impl(const KeySchedule& ks, const uint8_t iv[16], uint8_t* p, size_t count) {
  __m128i k[15];
  for (int r = 0; r <= ks.rounds; ++r) k[r] = load(ks.round_keys[size_t(r)].data());
  // Each block needs the ciphertext before it, so no lanes can run in parallel here; prev carries
  // that ciphertext, starting from the iv.
  __m128i prev = load(iv);
  for (size_t i = 0; i < count; ++i, p += 16) {
    __m128i b = _mm_xor_si128(_mm_xor_si128(load(p), prev), k[0]);
    for (int r = 1; r < ks.rounds; ++r) b = _mm_aesenc_si128(b, k[r]);
    prev = _mm_aesenclast_si128(b, k[ks.rounds]);
    store(p, prev);
  }
  for (auto& key : k) key = _mm_setzero_si128();
}

LARKSPAN_AES_HW inline __m128i byte_swap(__m128i v) {
  return _mm_shuffle_epi8(v, _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}

// The 256-bit carry-less product of two byte-swapped field elements, added
// into (lo, hi).
LARKSPAN_AES_HW inline void clmul_add(__m128i a, __m128i b, __m128i& lo, __m128i& hi) {
  // Schoolbook multiplication on 64-bit halves: low by low, high by high, and the two cross
  // products in mid, which straddles the middle and is split between lo and hi. Nothing is reduced
  // here, so several products can be summed first.
  const __m128i low = _mm_clmulepi64_si128(a, b, 0x00), high = _mm_clmulepi64_si128(a, b, 0x11);
  const __m128i mid = _mm_xor_si128(_mm_clmulepi64_si128(a, b, 0x10), _mm_clmulepi64_si128(a, b, 0x01));
  lo = _mm_xor_si128(lo, _mm_xor_si128(low, _mm_slli_si128(mid, 8)));
  hi = _mm_xor_si128(hi, _mm_xor_si128(high, _mm_srli_si128(mid, 8)));
}

// Reduces a 256-bit product modulo x^128 + x^7 + x^2 + x + 1 in GCM's
// reflected bit order: first a shift left by one bit (the reflection), then
// the two folding steps of the polynomial.
LARKSPAN_AES_HW inline __m128i reduce(__m128i lo, __m128i hi) {
  __m128i carry_lo = _mm_srli_epi32(lo, 31), carry_hi = _mm_srli_epi32(hi, 31);
  lo = _mm_slli_epi32(lo, 1);
  hi = _mm_slli_epi32(hi, 1);
  // The shifts work on 32-bit lanes, so each lane's top bit has to be carried to the next one;
  // this is the bit that passes from lo into hi.
  const __m128i cross = _mm_srli_si128(carry_lo, 12);
  carry_hi = _mm_slli_si128(carry_hi, 4);
  carry_lo = _mm_slli_si128(carry_lo, 4);
  lo = _mm_or_si128(lo, carry_lo);
  hi = _mm_or_si128(_mm_or_si128(hi, carry_hi), cross);

  // The left shifts by 31, 30 and 25 collect the bits that the right shifts by 1, 2 and 7 below
  // lose at lane borders (32 - 1, 32 - 2, 32 - 7).
  __m128i a = _mm_xor_si128(_mm_xor_si128(_mm_slli_epi32(lo, 31), _mm_slli_epi32(lo, 30)), _mm_slli_epi32(lo, 25));
  const __m128i spill = _mm_srli_si128(a, 4);
  a = _mm_slli_si128(a, 12);
  lo = _mm_xor_si128(lo, a);
  __m128i b = _mm_xor_si128(_mm_xor_si128(_mm_srli_epi32(lo, 1), _mm_srli_epi32(lo, 2)), _mm_srli_epi32(lo, 7));
  b = _mm_xor_si128(b, spill);
  lo = _mm_xor_si128(lo, b);
  return _mm_xor_si128(hi, lo);
}

LARKSPAN_AES_HW inline __m128i gf_mul(__m128i a, __m128i b) {
  __m128i lo = _mm_setzero_si128(), hi = _mm_setzero_si128();
  clmul_add(a, b, lo, hi);
  return reduce(lo, hi);
}

LARKSPAN_AES_HW void ghash_impl(uint8_t y_bytes[16], const uint8_t h_bytes[16], const uint8_t* data, size_t count) {
  const __m128i h1 = byte_swap(load(h_bytes));
  const __m128i h2 = gf_mul(h1, h1), h3 = gf_mul(h2, h1), h4 = gf_mul(h3, h1);
  __m128i y = byte_swap(load(y_bytes));
  size_t i = 0;
  // Four blocks per reduction: y' = (y ^ d0)·h^4 + d1·h^3 + d2·h^2 + d3·h.
  for (; i + 4 <= count; i += 4, data += 64) {
    __m128i lo = _mm_setzero_si128(), hi = _mm_setzero_si128();
    // The running value joins only the first block, whose factor h^4 accounts for the three
    // multiplications that would have followed. Six blocks take this loop once and the
    // single-block loop twice.
    clmul_add(_mm_xor_si128(y, byte_swap(load(data))), h4, lo, hi);
    clmul_add(byte_swap(load(data + 16)), h3, lo, hi);
    clmul_add(byte_swap(load(data + 32)), h2, lo, hi);
    clmul_add(byte_swap(load(data + 48)), h1, lo, hi);
    y = reduce(lo, hi);
  }
  for (; i < count; ++i, data += 16) y = gf_mul(_mm_xor_si128(y, byte_swap(load(data))), h1);
  store(y_bytes, byte_swap(y));
}

bool probe() { return __builtin_cpu_supports("aes") && __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1"); }

}  // namespace

bool available() {
  static const bool has = probe();
  return has;
}

void encrypt_blocks(const KeySchedule& ks, uint8_t* p, size_t count) {
  // Nineteen blocks go as two groups of eight and three singles; a count of zero touches nothing.
  for (; count >= kLanes; count -= kLanes, p += 16 * kLanes) encrypt_group<kLanes>(ks, p);
  for (; count > 0; --count, p += 16) encrypt_group<1>(ks, p);
}

void decrypt_blocks(const KeySchedule& ks, uint8_t* p, size_t count) {
  for (; count >= kLanes; count -= kLanes, p += 16 * kLanes) decrypt_group<kLanes>(ks, p);
  for (; count > 0; --count, p += 16) decrypt_group<1>(ks, p);
}

void encrypt_chained(const KeySchedule& ks, const uint8_t iv[16], uint8_t* p, size_t count) {
  chain_impl(ks, iv, p, count);
}

void ghash_blocks(uint8_t y[16], const uint8_t h[16], const uint8_t* data, size_t count) {
  ghash_impl(y, h, data, count);
}

}  // namespace js::crypto::aes::hw

#else

namespace js::crypto::aes::hw {
bool available() { return false; }
void encrypt_blocks(const KeySchedule&, uint8_t*, size_t) {}
void decrypt_blocks(const KeySchedule&, uint8_t*, size_t) {}
void encrypt_chained(const KeySchedule&, const uint8_t*, uint8_t*, size_t) {}
void ghash_blocks(uint8_t*, const uint8_t*, const uint8_t*, size_t) {}
}  // namespace js::crypto::aes::hw

#endif
