// ECDSA signing through nettle, kept apart from ec.cpp since nettle's
// header renames the ecdsa_sign and ecdsa_verify names by macros.
#include <gmp.h>
#include <nettle/ecc-curve.h>
#include <nettle/ecc.h>
#include <nettle/ecdsa.h>

#include <span>

#include "js/crypto/ec.h"
#include "js/crypto/key_store.h"
#include "js/crypto/random.h"

namespace js::crypto {

namespace {
void nettle_random(void*, size_t length, uint8_t* dst) { fill_random(dst, length); }

// The limbs of the curves nettle signs for here: P-384 at most.
constexpr size_t kMaxLimbs = (384 + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS;

// A big-endian number as GMP's limbs, least significant first; false when
// it does not fit.
bool limbs_from_bytes(std::string_view bytes, std::span<mp_limb_t> limbs) {
  size_t i = 0;
  for (size_t k = bytes.size(); k-- > 0; ++i) {
    size_t limb = i / sizeof(mp_limb_t);
    auto byte = static_cast<mp_limb_t>(static_cast<uint8_t>(bytes[k]));
    if (limb >= limbs.size()) {
      if (byte != 0) return false;
      continue;
    }
    limbs[limb] |= byte << (8 * (i % sizeof(mp_limb_t)));
  }
  return true;
}

std::string mpz_bytes(const mpz_t v, size_t len) {
  std::string out(len, '\0');
  size_t count = (mpz_sizeinbase(v, 2) + 7) / 8;
  if (count > len) return {};
  mpz_export(out.data() + (len - count), nullptr, 1, 1, 0, 0, v);
  return out;
}
}  // namespace

std::optional<std::string> platform_ecdsa_sign(const EcCurve& c, std::string_view d, HashId hash,
                                               std::string_view data) {
  const ecc_curve* curve = nullptr;
  if (c.name == "P-256" && hash == HashId::Sha256) curve = nettle_get_secp_256r1();
  if (c.name == "P-384" && hash == HashId::Sha384) curve = nettle_get_secp_384r1();
  if (curve == nullptr) return std::nullopt;
  // The private scalar is read into limbs of this frame, wiped after, so
  // that GMP allocates nothing for it; nettle's copy is wiped before it is
  // freed.
  const size_t size = ecc_size(curve);
  mp_limb_t limbs[kMaxLimbs] = {};
  if (size > kMaxLimbs || !limbs_from_bytes(d, std::span(limbs, size))) return std::nullopt;
  mpz_t z;
  mpz_roinit_n(z, limbs, static_cast<mp_size_t>(size));
  ecc_scalar key;
  ecc_scalar_init(&key, curve);
  bool ok = ecc_scalar_set(&key, z) != 0;
  wipe(limbs, sizeof(limbs));
  std::optional<std::string> out;
  if (ok) {
    std::string dg = digest(hash, data);
    dsa_signature sig;
    dsa_signature_init(&sig);
    ecdsa_sign(&key, nullptr, nettle_random, dg.size(), reinterpret_cast<const uint8_t*>(dg.data()), &sig);
    std::string r = mpz_bytes(sig.r, c.len), s = mpz_bytes(sig.s, c.len);
    if (!r.empty() && !s.empty()) out = r + s;
    dsa_signature_clear(&sig);
  }
  wipe(key.p, size * sizeof(mp_limb_t));
  ecc_scalar_clear(&key);
  return out;
}

}  // namespace js::crypto
