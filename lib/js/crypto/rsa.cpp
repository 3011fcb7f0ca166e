/*
 * Builds RSA keys from integers or fresh primes and runs signature and encryption schemes on them.
 * The schemes turn a digest or message into a padded block, read it as one big-endian integer,
 * pass it through the public or private operation and write the result at the key's byte length;
 * verifying and decrypting go the other way. Private operations work in two halves, modulo p and
 * q, on a blinded input, and share one mutable blinding pair per key, guarded by its mutex.
 * Refusals come back as nullptr, nullopt or false, so callers must test the result first.
 */
#include "js/crypto/rsa.h"

#include <algorithm>
#include <array>
#include <vector>

#include "js/crypto/random.h"

namespace js::crypto {
namespace {

Natural natural(std::string_view bytes) { return bigint::from_be_bytes(bytes); }

// The DER prefix of DigestInfo up to the digest itself.
std::string_view digest_info_prefix(HashId hash) {
  // The sizes are spelled out because the prefixes contain zero bytes, where a view made from the
  // bare literal would end.
  switch (hash) {
    case HashId::Sha1: return {"\x30\x21\x30\x09\x06\x05\x2b\x0e\x03\x02\x1a\x05\x00\x04\x14", 15};
    case HashId::Sha256:
      return {"\x30\x31\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20", 19};
    case HashId::Sha384:
      return {"\x30\x41\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x02\x05\x00\x04\x30", 19};
    case HashId::Sha512:
      return {"\x30\x51\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x03\x05\x00\x04\x40", 19};
  }
  return {};
}

void xor_into(std::string& a, std::string_view b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) a[i] = static_cast<char>(a[i] ^ b[i]);
}

// The signature's integer, when it has exactly k bytes and is below n.
std::optional<Natural> rsavp1(const RsaContext& key, std::string_view signature) {
  // A shorter or zero-padded string could stand for the same integer, so only the full-length form
  // is accepted.
  if (signature.size() != key.bytes()) return std::nullopt;
  Natural s = natural(signature);
  // s and s + n give the same public result; the bound leaves one valid integer per signature.
  if (bigint::compare(s, key.n) >= 0) return std::nullopt;
  return rsa::public_op(key, s);
}

// The result is padded to the key's length, not em's: with a 1,025-bit key a PSS block has 128
// bytes but the signature has 129.
std::optional<std::string> sign_encoded(const RsaContext& key, const std::string& em) {
  auto s = rsa::private_op(key, natural(em));
  if (!s) return std::nullopt;
  return bigint::to_be_bytes(*s, key.bytes());
}

std::optional<std::string> emsa_pkcs1_v15(const RsaContext& key, HashId hash, std::string_view digest) {
  std::string t = std::string(digest_info_prefix(hash)) + std::string(digest);
  size_t k = key.bytes();
  // Leaves room for the three fixed bytes and at least eight of 0xFF, and keeps the subtraction
  // below from wrapping. A 2,048-bit key with SHA-256 has t = 19 + 32 = 51 bytes, hence 256 − 51 −
  // 3 = 202 bytes of padding.
  if (k < t.size() + 11) return std::nullopt;
  return std::string("\x00\x01", 2) + std::string(k - t.size() - 3, '\xff') + std::string(1, '\0') + t;
}

// 0xFF when a == b, else 0, for bytes.
uint8_t byte_eq(uint8_t a, uint8_t b) {
  // Works without a branch: equal bytes give x = 0, and x − 1 wraps to 0xFFFFFFFF, whose top byte
  // is 0xFF; any other x is 1 to 255, so x − 1 stays below 256 and the shift leaves 0.
  uint32_t x = static_cast<uint32_t>(a ^ b);
  return static_cast<uint8_t>((x - 1) >> 24);
}

// x mod m for x, m known to need no more than m's limbs after one reduction.
Natural crt_half(const MontContext& ctx, const Natural& c, const Natural& exponent) {
  return ctx.from_mont(ctx.pow(ctx.to_mont(c), exponent));
}

}  // namespace

// The blinding pair is left unready, so the first private operation draws one.
RsaSecret::RsaSecret(Natural d_, Natural p_, Natural q_, Natural dp_, Natural dq_, Natural qi_, MontContext pc,
                     MontContext qc)
    : d(std::move(d_)), p(std::move(p_)), q(std::move(q_)), dp(std::move(dp_)), dq(std::move(dq_)),
      qi(std::move(qi_)), p_ctx(std::move(pc)), q_ctx(std::move(qc)) {}

RsaBlinding::~RsaBlinding() {
  bigint::wipe(a);
  bigint::wipe(a_inv);
}

RsaSecret::~RsaSecret() {
  for (Natural* x : {&d, &p, &q, &dp, &dq, &qi}) bigint::wipe(*x);
}

std::shared_ptr<const RsaContext> RsaContext::from_public_parts(std::string_view n_bytes, std::string_view e_bytes) {
  Natural n = natural(n_bytes), e = natural(e_bytes);
  size_t n_bits = bigint::bit_length(n), e_bits = bigint::bit_length(e);
  // The size test comes first, so n[0] is read only for a nonzero n. Montgomery arithmetic needs
  // an odd modulus.
  if (n_bits < 16 || n_bits > 16384 || (n[0] & 1) == 0) return nullptr;
  if ((e[0] & 1) == 0 || e_bits < 2 || e_bits > 33 || bigint::compare(e, n) >= 0) return nullptr;
  // Must be built before the next statement moves n away.
  MontContext ctx(n);
  return std::shared_ptr<const RsaContext>(new RsaContext{std::move(n), std::move(e), std::move(ctx), std::nullopt});
}

std::shared_ptr<const RsaContext> RsaContext::from_private_parts(std::string_view n_bytes, std::string_view e_bytes,
                                                         std::string_view d_bytes, std::string_view p_bytes,
                                                         std::string_view q_bytes, std::string_view dp_bytes,
                                                         std::string_view dq_bytes, std::string_view qi_bytes) {
  auto pub = from_public_parts(n_bytes, e_bytes);
  if (!pub) return nullptr;
  Natural d = natural(d_bytes), p = natural(p_bytes), q = natural(q_bytes);
  if ((p[0] & 1) == 0 || (q[0] & 1) == 0 || bigint::bit_length(p) < 2 || bigint::bit_length(q) < 2) return nullptr;
  // Ties the factors to the public modulus, on which the recombination in private_op relies.
  if (bigint::compare(bigint::mul(p, q), pub->n) != 0) return nullptr;
  if (bigint::is_zero(d) || bigint::compare(d, pub->n) >= 0) return nullptr;
  MontContext pc(p), qc(q);
  // The public key is const, so the private part goes into a copy of it.
  auto key = std::make_shared<RsaContext>(*pub);
  key->priv.emplace(std::move(d), std::move(p), std::move(q), natural(dp_bytes), natural(dq_bytes), natural(qi_bytes),
                    std::move(pc), std::move(qc));
  return key;
}

std::shared_ptr<const RsaContext> RsaContext::public_half() const {
  return std::shared_ptr<const RsaContext>(new RsaContext{n, e, n_ctx, std::nullopt});
}

namespace rsa {

// The exponent here is public and goes through pow_public; the secret exponents go through pow in
// crt_half.
Natural public_op(const RsaContext& key, const Natural& x) {
  const MontContext& ctx = key.n_ctx;
  return ctx.from_mont(ctx.pow_public(ctx.to_mont(x), key.e));
}

// Base blinding: the exponentiations see c·r^e for a random r, and the
// result is multiplied by r⁻¹ (from r^(p−2) and r^(q−2), combined as the
// result is), so their inputs are unrelated to the caller's value.
std::optional<Natural> private_op(const RsaContext& key, const Natural& x) {
  if (!key.priv) return std::nullopt;
  const RsaSecret& k = *key.priv;
  const MontContext& nc = key.n_ctx;
  const MontContext& pc = k.p_ctx;
  const MontContext& qc = k.q_ctx;
  Natural qi_p = pc.to_mont(k.qi);
  // Recombines the two halves. With p = 7, q = 5, qi = 3, m1 = 2 and m2 = 3, the difference is −1
  // = 6 mod 7, h = 18 mod 7 = 4 and the result is 3 + 5·4 = 23, which is 2 mod 7 and 3 mod 5. As
  // m2 < q and h < p, the sum stays below p·q and needs no reduction.
  auto crt = [&](const Natural& m1, const Natural& m2) {
    // m2 + q·(qi·(m1 − m2) mod p)
    Natural diff = pc.sub(bigint::resize(m1, pc.limbs()), bigint::resize(pc.reduce(m2), pc.limbs()));
    // Only qi_p is in Montgomery form, so the product comes out in plain form with no conversion.
    Natural h = pc.mul(qi_p, diff);
    return bigint::add(m2, bigint::mul(k.q, h));
  };
  Natural a, a_inv;
  {
    // Keys are shared as const objects, yet this pair changes with each use. It is copied out
    // under the lock, so the main exponentiations run outside it.
    std::lock_guard<std::mutex> lock(k.blinding.mutex);
    RsaBlinding& b = k.blinding;
    // One draw serves 32 operations: the first uses the fresh pair, the next 31 a squared one.
    if (!b.ready || b.uses >= 32) {
      // The 16 bytes beyond the key's length make the bias of the reduction modulo n negligible.
      Natural r = nc.reduce(natural(random_bytes(key.bytes() + 16)));
      Natural r_inv = crt(crt_half(pc, r, bigint::sub(k.p, Natural{2})), crt_half(qc, r, bigint::sub(k.q, Natural{2})));
      b.a = nc.to_mont(public_op(key, r));
      b.a_inv = nc.to_mont(r_inv);
      b.uses = 0;
      b.ready = true;
    } else {
      // Squaring both keeps them matched, since (r^e)² = (r²)^e and (r⁻¹)² = (r²)⁻¹, and costs two
      // multiplications instead of new exponentiations.
      b.a = nc.mul(b.a, b.a);
      b.a_inv = nc.mul(b.a_inv, b.a_inv);
    }
    ++b.uses;
    a = b.a;
    a_inv = b.a_inv;
  }
  // Kept for the final comparison, which needs the input in its reduced form.
  Natural c = nc.reduce(x);
  Natural blinded = nc.from_mont(nc.mul(nc.to_mont(c), a));
  // Yields (c·r^e)^d = c^d·r, from which the next step removes r.
  Natural m = crt(crt_half(pc, blinded, k.dp), crt_half(qc, blinded, k.dq));
  m = nc.from_mont(nc.mul(nc.to_mont(m), a_inv));
  bigint::wipe(a);
  bigint::wipe(a_inv);
  // Catches a wrong dp, dq or qi as well as a computing error. A result correct modulo only one of
  // the primes must not leave here: together with the input it would reveal a factor of n.
  if (bigint::compare(public_op(key, m), c) != 0) return std::nullopt;
  return m;
}

std::string mgf1(HashId hash, std::string_view seed, size_t length) {
  std::string out;
  out.reserve(length + digest_length(hash));
  // Appends hash(seed ‖ counter), the counter as four big-endian bytes, until there is enough. For
  // 223 bytes with SHA-256, seven blocks give 224 and the last byte is cut.
  for (uint32_t counter = 0; out.size() < length; ++counter) {
    std::string block(seed);
    for (int s = 24; s >= 0; s -= 8) block += static_cast<char>(counter >> s);
    out += digest(hash, block);
  }
  out.resize(length);
  return out;
}

std::optional<std::string> pkcs1_v15_sign(const RsaContext& key, HashId hash, std::string_view digest) {
  auto em = emsa_pkcs1_v15(key, hash, digest);
  if (!em) return std::nullopt;
  return sign_encoded(key, *em);
}

bool pkcs1_v15_verify(const RsaContext& key, HashId hash, std::string_view digest, std::string_view signature) {
  auto m = rsavp1(key, signature);
  if (!m) return false;
  // The expected block is rebuilt and compared whole instead of parsing the recovered one, so no
  // variation in padding or trailing bytes can match.
  auto em = emsa_pkcs1_v15(key, hash, digest);
  return em && bigint::to_be_bytes(*m, key.bytes()) == *em;
}

std::optional<std::string> pss_sign(const RsaContext& key, HashId hash, std::string_view digest, uint64_t salt_length) {
  size_t em_len = (key.bits() - 1 + 7) / 8;
  // Tested before the salt is drawn, so an oversized salt_length never reaches random_bytes. The
  // first half keeps the subtraction from wrapping. With 2,048 bits and SHA-256 the longest salt
  // is 256 − 32 − 2 = 222 bytes.
  if (salt_length > em_len || em_len - salt_length < digest_length(hash) + 2) return std::nullopt;
  return pss_sign_with(key, hash, digest, random_bytes(salt_length));
}

std::optional<std::string> pss_sign_with(const RsaContext& key, HashId hash, std::string_view digest,
                                         std::string_view salt) {
  // One bit less than n, so the encoded integer is always below n.
  size_t em_bits = key.bits() - 1;
  size_t em_len = (em_bits + 7) / 8;
  size_t h_len = digest_length(hash);
  if (salt.size() > em_len || em_len - salt.size() < h_len + 2) return std::nullopt;
  // Qualified because the parameter `digest` hides the function of that name.
  std::string h = crypto::digest(hash, std::string(8, '\0') + std::string(digest) + std::string(salt));
  std::string db = std::string(em_len - salt.size() - h_len - 2, '\0') + "\x01" + std::string(salt);
  xor_into(db, mgf1(hash, h, em_len - h_len - 1));
  // Clears the bits above em_bits that the mask may have set: for 2,048 bits, 8·256 − 2047 = 1 and
  // db[0] is cut with 0x7F.
  db[0] = static_cast<char>(db[0] & (0xFF >> (8 * em_len - em_bits)));
  return sign_encoded(key, db + h + "\xbc");
}

bool pss_verify(const RsaContext& key, HashId hash, std::string_view digest, uint64_t salt_length,
                std::string_view signature) {
  auto m = rsavp1(key, signature);
  if (!m) return false;
  size_t em_bits = key.bits() - 1;
  size_t em_len = (em_bits + 7) / 8;
  size_t h_len = digest_length(hash);
  if (salt_length > em_len || em_len - salt_length < h_len + 2) return false;
  // A value below n can still be one bit too long for the block; it is refused before being
  // written in em_len bytes.
  if (bigint::bit_length(*m) > em_bits) return false;
  std::string em = bigint::to_be_bytes(*m, em_len);
  if (static_cast<uint8_t>(em.back()) != 0xBC) return false;
  std::string db = em.substr(0, em_len - h_len - 1);
  std::string h = em.substr(em_len - h_len - 1, h_len);
  uint8_t top_mask = static_cast<uint8_t>(0xFF >> (8 * em_len - em_bits));
  if ((static_cast<uint8_t>(em[0]) & ~top_mask) != 0) return false;
  xor_into(db, mgf1(hash, h, db.size()));
  db[0] = static_cast<char>(db[0] & top_mask);
  // Also the index of the 0x01 separator. With 2,048 bits, SHA-256 and a 32-byte salt it is 256 −
  // 32 − 32 − 2 = 190, and db is 190 + 1 + 32 = 223 bytes. A salt of another length than the
  // caller stated fails here.
  size_t zeros = em_len - h_len - salt_length - 2;
  for (size_t i = 0; i < zeros; ++i) {
    if (db[i] != 0) return false;
  }
  if (db[zeros] != 1) return false;
  std::string salt = db.substr(db.size() - salt_length);
  return crypto::digest(hash, std::string(8, '\0') + std::string(digest) + salt) == h;
}

std::optional<std::string> oaep_encrypt(const RsaContext& key, HashId hash, std::string_view label,
                                        std::string_view message) {
  return oaep_encrypt_with(key, hash, label, message, random_bytes(digest_length(hash)));
}

std::optional<std::string> oaep_encrypt_with(const RsaContext& key, HashId hash, std::string_view label,
                                             std::string_view message, std::string_view seed_in) {
  size_t k = key.bytes(), h_len = digest_length(hash);
  // The first test keeps the second's subtraction from wrapping. A 2,048-bit key with SHA-256
  // takes messages up to 190 bytes.
  if (k < 2 * h_len + 2 || message.size() > k - 2 * h_len - 2) return std::nullopt;
  std::string db = digest(hash, label) + std::string(k - message.size() - 2 * h_len - 2, '\0') + "\x01" +
                   std::string(message);
  std::string seed(seed_in);
  xor_into(db, mgf1(hash, seed, k - h_len - 1));
  // The seed is masked with the already masked db, so decoding must recover the seed first and db
  // after it.
  xor_into(seed, mgf1(hash, db, h_len));
  // The leading zero byte keeps the integer below n, whose own top byte is nonzero.
  Natural c = public_op(key, natural(std::string(1, '\0') + seed + db));
  return bigint::to_be_bytes(c, k);
}

// Every check on the decoded block is folded into one mask: no branch or
// early exit tells which of them refused it.
std::optional<std::string> oaep_decrypt(const RsaContext& key, HashId hash, std::string_view label,
                                        std::string_view ciphertext) {
  size_t k = key.bytes(), h_len = digest_length(hash);
  // These early returns depend only on the ciphertext and the key size, not on anything decrypted.
  if (ciphertext.size() != k || k < 2 * h_len + 2) return std::nullopt;
  Natural c = natural(ciphertext);
  if (bigint::compare(c, key.n) >= 0) return std::nullopt;
  auto m = private_op(key, c);
  if (!m) return std::nullopt;
  std::string em = bigint::to_be_bytes(*m, k);
  std::string seed = em.substr(1, h_len), db = em.substr(1 + h_len);
  xor_into(seed, mgf1(hash, db, h_len));
  xor_into(db, mgf1(hash, seed, db.size()));
  std::string l_hash = digest(hash, label);
  uint8_t good = byte_eq(static_cast<uint8_t>(em[0]), 0);
  for (size_t i = 0; i < h_len; ++i) good &= byte_eq(static_cast<uint8_t>(db[i]), static_cast<uint8_t>(l_hash[i]));
  uint8_t looking = 0xFF, invalid = 0;
  size_t start = 0;
  // Scans to the end wherever the separator lies. `looking` stays 0xFF until the first 0x01, so
  // `start` is set once, to the index after it: with h_len = 32, zeros at 32 and 33 and 0x01 at
  // 34, it becomes 35. Another nonzero byte before the separator marks the block invalid.
  for (size_t i = h_len; i < db.size(); ++i) {
    auto byte = static_cast<uint8_t>(db[i]);
    uint8_t is0 = byte_eq(byte, 0), is1 = byte_eq(byte, 1);
    uint8_t found = looking & is1;
    size_t found_mask = static_cast<size_t>(0) - static_cast<size_t>(found & 1);
    start = (start & ~found_mask) | ((i + 1) & found_mask);
    invalid |= looking & static_cast<uint8_t>(~is0) & static_cast<uint8_t>(~is1);
    looking &= static_cast<uint8_t>(~is1);
  }
  // A block without any separator leaves `looking` at 0xFF and is refused too.
  good &= static_cast<uint8_t>(~looking) & static_cast<uint8_t>(~invalid);
  if (good != 0xFF) return std::nullopt;
  // A separator in the last place makes start equal db.size(), which gives an empty message, not a
  // failure.
  return db.substr(start);
}

namespace {

// The odd primes below 2^16, for sieving prime candidates.
const std::vector<uint32_t>& sieve_primes() {
  static const std::vector<uint32_t> primes = [] {
    constexpr uint32_t kLimit = 1 << 16;
    std::vector<bool> composite(kLimit, false);
    std::vector<uint32_t> out;
    for (uint32_t i = 3; i < kLimit; i += 2) {
      if (composite[i]) continue;
      out.push_back(i);
      // Smaller multiples have a smaller prime factor and are already marked; the step of 2i skips
      // even numbers.
      for (uint64_t j = uint64_t{i} * i; j < kLimit; j += 2 * i) composite[j] = true;
    }
    return out;
  }();
  return primes;
}

// The residues of c modulo each sieving prime, four primes to one division
// of c (their product fits in 64 bits).
std::vector<uint32_t> residues(const Natural& c) {
  const auto& primes = sieve_primes();
  std::vector<uint32_t> out(primes.size());
  for (size_t i = 0; i < primes.size(); i += 4) {
    size_t end = std::min(primes.size(), i + 4);
    uint64_t product = 1;
    for (size_t j = i; j < end; ++j) product *= primes[j];
    uint64_t r = bigint::rem_small(c, product);
    for (size_t j = i; j < end; ++j) out[j] = static_cast<uint32_t>(r % primes[j]);
  }
  return out;
}

// Expects an odd c well above 3. Writes c − 1 as m·2^s and tests random bases: for c = 13, m = 3
// and s = 2, base 2 gives 8, whose square 64 is 12 = −1, so the round passes.
bool miller_rabin(const Natural& c, int rounds) {
  MontContext ctx(c);
  Natural c1 = bigint::sub(c, Natural{1});
  size_t s = 0;
  while (!bigint::bit(c1, s)) ++s;
  Natural m = bigint::shr(c1, s);
  Natural c3 = bigint::sub(c, Natural{3});
  Natural minus_one = ctx.to_mont(c1);
  size_t len = (bigint::bit_length(c) + 7) / 8 + 8;
  for (int round = 0; round < rounds; ++round) {
    // The remainder is 0 to c − 4, so the base lies in 2 to c − 2, leaving out the trivial 1 and c
    // − 1.
    Natural a = bigint::add(bigint::rem(natural(random_bytes(len)), c3), Natural{2});
    Natural x = ctx.pow(ctx.to_mont(a), m);
    if (x == ctx.one() || x == minus_one) continue;
    bool passed = false;
    for (size_t i = 1; i < s; ++i) {
      x = ctx.mul(x, x);
      if (x == minus_one) {
        passed = true;
        break;
      }
      // Reaching 1 without meeting −1 shows a square root of 1 other than ±1, which no prime has.
      if (x == ctx.one()) return false;
    }
    if (!passed) return false;
  }
  return true;
}

// Extended Euclid on small values: r⁻¹ mod e, or none when gcd(r, e) != 1.
std::optional<uint64_t> inverse_small(uint64_t r, uint64_t e) {
  // Signed, since the coefficients go negative; old_r = old_x·r (mod e) holds throughout. For r =
  // 3 and e = 7 it ends with old_x = −2, returned as 5, and 3·5 = 15 = 1 mod 7.
  __int128 old_r = r, cur_r = e, old_x = 1, cur_x = 0;
  while (cur_r != 0) {
    __int128 q = old_r / cur_r;
    __int128 t = old_r - q * cur_r;
    old_r = cur_r;
    cur_r = t;
    t = old_x - q * cur_x;
    old_x = cur_x;
    cur_x = t;
  }
  if (old_r != 1) return std::nullopt;
  __int128 inv = old_x % static_cast<__int128>(e);
  if (inv < 0) inv += e;
  return static_cast<uint64_t>(inv);
}

}  // namespace

// Candidates come in runs: from a random odd start with its two top bits
// set, the next 4,096 odd numbers are sieved by every prime below 2^16 at
// once, and only those that no small prime divides reach the Miller–Rabin
// rounds. (The primes are far larger than 2^16: the module asks for 128 bits
// at least.)
std::optional<Natural> generate_prime(size_t bits, uint64_t e, const std::function<bool()>& go_on) {
  constexpr size_t kRun = 4096;  // odd candidates per start
  int rounds = bits < 512 ? 40 : bits < 1024 ? 16 : 8;
  size_t len = (bits + 7) / 8;
  size_t pad = 8 * len - bits;
  const auto& primes = sieve_primes();
  for (;;) {
    std::string b = random_bytes(len);
    // For 1,021 bits, len is 128 and pad 3: the byte is cut with 0x1F and gets 0x18, its two top
    // usable bits. With pad 7 only one bit falls in this byte, so the second is set in the next.
    b[0] = static_cast<char>((static_cast<uint8_t>(b[0]) & (0xFF >> pad)) | (0xC0 >> pad));
    if (pad == 7 && len > 1) b[1] = static_cast<char>(b[1] | 0x80);
    b[len - 1] = static_cast<char>(b[len - 1] | 1);
    Natural start = natural(b);
    std::vector<uint32_t> r = residues(start);
    std::vector<bool> divisible(kRun, false);
    for (size_t i = 0; i < primes.size(); ++i) {
      // (p + 1)/2 is the inverse of 2 modulo p. With p = 7 and a remainder of 3, k = 4·4 mod 7 =
      // 2, and 3 + 2·2 = 7 is divisible.
      uint64_t p = primes[i];
      // start + 2k = 0 (mod p) for k = (p − r)·(p + 1)/2 mod p.
      uint64_t k = (p - r[i]) % p * ((p + 1) / 2) % p;
      for (; k < kRun; k += p) divisible[k] = true;
    }
    for (size_t k = 0; k < kRun; ++k) {
      if (divisible[k]) continue;
      Natural c = bigint::add(start, Natural{2 * k});
      // The run has climbed past the range with both top bits set; later candidates are larger
      // still, so a new start is drawn.
      if (bigint::bit_length(c) != bits || !bigint::bit(c, bits - 2)) break;
      // Here e would divide c − 1, leaving e without an inverse modulo φ.
      if (bigint::rem_small(c, e) == 1) continue;
      if (go_on && !go_on()) return std::nullopt;
      if (miller_rabin(c, rounds)) return c;
    }
  }
}

std::shared_ptr<const RsaContext> generate_key(size_t bits, uint64_t e, const std::function<bool()>& go_on) {
  // An odd size gives p the extra bit. With two top bits set, each prime is at least 3/4 of its
  // power of two, so the product is at least 9/16 of 2^bits and has the full length.
  size_t qbits = bits / 2, pbits = bits - qbits;
  for (;;) {
    auto found_p = generate_prime(pbits, e, go_on);
    auto found_q = found_p ? generate_prime(qbits, e, go_on) : std::nullopt;
    if (!found_q) return nullptr;
    Natural p = std::move(*found_p), q = std::move(*found_q);
    int order = bigint::compare(p, q);
    if (order == 0) continue;
    if (order < 0) std::swap(p, q);
    Natural n = bigint::mul(p, q);
    if (bigint::bit_length(n) != bits) continue;
    Natural p1 = bigint::sub(p, Natural{1}), q1 = bigint::sub(q, Natural{1});
    Natural phi = bigint::mul(p1, q1);
    uint64_t r = bigint::rem_small(phi, e);
    if (r == 0) continue;
    auto inv = inverse_small(r, e);
    if (!inv) continue;
    uint64_t k = (e - *inv) % e;  // k·φ = −1 (mod e)
    uint64_t rest = 0;
    // Finds d with one division by the small e instead of a full-size inversion. With p = 11, q =
    // 5 and e = 3, φ = 40, k = 2 and d = (2·40 + 1)/3 = 27. As k < e, d stays below φ.
    Natural d = bigint::div_small(bigint::add(bigint::mul(phi, Natural{k}), Natural{1}), e, &rest);
    if (rest != 0) continue;
    MontContext pc(p), qc(q);
    // Fermat's inverse, q^(p−2) mod p, valid because p is prime.
    Natural qi = pc.from_mont(pc.pow(pc.to_mont(q), bigint::sub(p, Natural{2})));
    Natural dp = bigint::rem(d, p1), dq = bigint::rem(d, q1);
    auto key = std::make_shared<RsaContext>(RsaContext{n, Natural{e}, MontContext(n), std::nullopt});
    key->priv.emplace(std::move(d), std::move(p), std::move(q), std::move(dp), std::move(dq), std::move(qi),
                      std::move(pc), std::move(qc));
    return key;
  }
}

}  // namespace rsa
}  // namespace js::crypto
