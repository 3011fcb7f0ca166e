/*
 * Derives the file key of an encrypted document from the empty password and decrypts strings and
 * streams with it. Crypt::open reads the encryption dictionary, picks one method for streams and
 * one for strings, computes the key and checks it against the U entry, giving none if that fails.
 * Later calls go through apply, which mixes the object's number and generation into the key except
 * for AES-256. Data is decrypted in place and may shrink, and nothing carries over from one call
 * to the next.
 */
#include "pdf/crypt.h"

#include <nettle/aes.h>
#include <nettle/arcfour.h>
#include <nettle/cbc.h>
#include <nettle/md5.h>
#include <nettle/sha2.h>

#include <algorithm>
#include <cstring>

#include "pdf/document.h"

namespace pdf {
namespace {

// Short passwords are filled up from this table, so for the empty password it stands in whole and
// is hashed directly.
constexpr uint8_t password_pad[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                      0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                      0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// Encryption and decryption are the same operation in RC4, so this serves both for document data
// and for the key check in open.
void rc4(std::span<const uint8_t> key, uint8_t* data, size_t n) {
  arcfour_ctx ctx;
  arcfour_set_key(&ctx, key.size(), key.data());
  arcfour_crypt(&ctx, n, data, data);
}

// A value of bits other than 256 or 384 selects SHA-512.
std::vector<uint8_t> sha2(int bits, std::span<const uint8_t> in) {
  std::vector<uint8_t> out(size_t(bits / 8));
  if (bits == 256) {
    sha256_ctx c;
    sha256_init(&c);
    sha256_update(&c, in.size(), in.data());
    sha256_digest(&c, out.size(), out.data());
  } else if (bits == 384) {
    sha384_ctx c;
    sha384_init(&c);
    sha384_update(&c, in.size(), in.data());
    sha384_digest(&c, out.size(), out.data());
  } else {
    sha512_ctx c;
    sha512_init(&c);
    sha512_update(&c, in.size(), in.data());
    sha512_digest(&c, out.size(), out.data());
  }
  return out;
}

// The revision 6 password hash (an empty password and no user key data).
std::vector<uint8_t> hash_r6(std::span<const uint8_t> salt, bool r6) {
  std::vector<uint8_t> k = sha2(256, salt);
  // Revision 5 stops at this single SHA-256.
  if (!r6) return k;
  for (int i = 0;; ++i) {
    std::vector<uint8_t> k1;
    k1.reserve(64 * k.size());
    // k has 32, 48 or 64 bytes, so 64 copies make 2048, 3072 or 4096, always whole AES blocks that
    // need no padding.
    for (int r = 0; r < 64; ++r) k1.insert(k1.end(), k.begin(), k.end());
    std::vector<uint8_t> e(k1.size());
    aes128_ctx aes;
    // The first 16 bytes of k are the AES key and the next 16 the initialisation vector; the
    // shortest digest just covers both.
    aes128_set_encrypt_key(&aes, k.data());
    uint8_t iv[16];
    std::memcpy(iv, k.data() + 16, 16);
    cbc_encrypt(&aes, reinterpret_cast<nettle_cipher_func*>(aes128_encrypt), 16, iv, k1.size(), e.data(), k1.data());
    unsigned sum = 0;
    // 256 leaves remainder 1 when divided by 3, so the sum of the bytes has the same remainder as
    // the 16 bytes read as one large number.
    for (int j = 0; j < 16; ++j) sum += e[size_t(j)];
    k = sha2(sum % 3 == 0 ? 256 : sum % 3 == 1 ? 384 : 512, e);
    // At i = 63 the last byte must be at most 32, and the limit rises by one each round. Testing i
    // first keeps i - 31 from wrapping below zero.
    if (i >= 63 && e.back() <= uint32_t(i - 31)) break;  // after at least 64 rounds
    if (i > 1000) break;
  }
  // The last digest may be 48 or 64 bytes long; only its first 32 form the hash.
  k.resize(32);
  return k;
}

Crypt::Method method_of(const Document& doc, const Dict& encrypt, std::string_view filter_name, int version) {
  // Crypt filters are looked up from version 4 on; older versions use RC4 throughout.
  if (version < 4) return Crypt::Method::RC4;
  if (filter_name == "Identity") return Crypt::Method::None;
  Object cf = encrypt.get_resolved(doc, "CF");
  const Dict* filters = cf.as_dict();
  Object f = filters ? filters->get_resolved(doc, filter_name) : Object{};
  const Dict* fd = f.as_dict();
  Object cfm = fd ? fd->get_resolved(doc, "CFM") : Object{};
  if (cfm.is_name("AESV2")) return Crypt::Method::AES128;
  if (cfm.is_name("AESV3")) return Crypt::Method::AES256;
  if (cfm.is_name("V2")) return Crypt::Method::RC4;
  if (cfm.is_name("None") || cfm.is_null()) return version == 5 ? Crypt::Method::AES256 : Crypt::Method::None;
  return Crypt::Method::None;
}

}  // namespace

std::optional<Crypt> Crypt::open(const Document& doc, const Dict& encrypt, std::string_view id0) {
  if (!encrypt.get_resolved(doc, "Filter").is_name("Standard")) return std::nullopt;
  int v = encrypt.get_resolved(doc, "V").number_as<int>();
  int r = encrypt.get_resolved(doc, "R").number_as<int>();
  std::string o(encrypt.get_resolved(doc, "O").str());
  std::string u(encrypt.get_resolved(doc, "U").str());
  int64_t p = encrypt.get_resolved(doc, "P").number_as<int64_t>();
  Object em = encrypt.get_resolved(doc, "EncryptMetadata");
  Crypt c;
  // Only an explicit false turns this off; a missing entry or one of another type counts as true.
  c.encrypt_metadata_ = !(em.type == Object::Type::Boolean && !em.boolean);
  if (v < 1 || v > 5 || v == 3 || r < 2 || r > 6) return std::nullopt;
  if (v >= 4) {
    std::string stmf(encrypt.get_resolved(doc, "StmF").str()), strf(encrypt.get_resolved(doc, "StrF").str());
    // A missing StmF or StrF is read as Identity, which leaves that kind of data as it is.
    c.streams_ = method_of(doc, encrypt, stmf.empty() ? "Identity" : stmf, v);
    c.strings_ = method_of(doc, encrypt, strf.empty() ? "Identity" : strf, v);
  } else {
    c.streams_ = c.strings_ = Method::RC4;
  }
  if (r >= 5) {
    // U holds a 32-byte hash, an 8-byte salt for checking the password and an 8-byte salt for the
    // key, 48 bytes in all.
    if (u.size() < 48) return std::nullopt;
    std::string ue(encrypt.get_resolved(doc, "UE").str());
    auto bytes = [](std::string_view s) { return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()); };
    std::vector<uint8_t> check = hash_r6(bytes(std::string_view(u).substr(32, 8)), r == 6);
    if (!std::equal(check.begin(), check.end(), u.begin(), [](uint8_t a, char b) { return a == uint8_t(b); }))
      return std::nullopt;
    // This hash is not the file key itself; it only unwraps the file key from UE.
    std::vector<uint8_t> inter = hash_r6(bytes(std::string_view(u).substr(40, 8)), r == 6);
    if (ue.size() < 32) return std::nullopt;
    aes256_ctx aes;
    aes256_set_decrypt_key(&aes, inter.data());
    uint8_t iv[16] = {};
    c.key_.resize(32);
    // UE is exactly two blocks, so there is no padding to strip.
    cbc_decrypt(&aes, reinterpret_cast<nettle_cipher_func*>(aes256_decrypt), 16, iv, 32, c.key_.data(),
                reinterpret_cast<const uint8_t*>(ue.data()));
    return c;
  }
  // Length counts bits, so 128 gives 16 bytes. Version 1 and revision 2 end up with 5 bytes
  // whatever it says.
  int length = v == 1 ? 5 : encrypt.get_resolved(doc, "Length").number_as<int>() / 8;
  if (v >= 4 && length == 0) length = 16;
  if (length < 5 || length > 16) length = v == 1 ? 5 : 16;
  if (r == 2) length = 5;
  md5_ctx m;
  md5_init(&m);
  // The order of the hashed parts is fixed: padding, O, P, then the first file identifier. Any
  // other order gives a key that fails the check below.
  md5_update(&m, 32, password_pad);
  md5_update(&m, o.size(), reinterpret_cast<const uint8_t*>(o.data()));
  // The low 32 bits, least significant byte first. P may be written signed or unsigned: -4 and
  // 4294967292 both give FC FF FF FF.
  uint8_t pb[4] = {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), uint8_t(p >> 24)};
  md5_update(&m, 4, pb);
  md5_update(&m, id0.size(), reinterpret_cast<const uint8_t*>(id0.data()));
  if (r >= 4 && !c.encrypt_metadata_) {
    static constexpr uint8_t ff[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    md5_update(&m, 4, ff);
  }
  uint8_t digest[16];
  md5_digest(&m, 16, digest);
  if (r >= 3) {
    for (int i = 0; i < 50; ++i) {
      md5_init(&m);
      // Each round hashes only the first length bytes of the digest, not all 16.
      md5_update(&m, size_t(length), digest);
      md5_digest(&m, 16, digest);
    }
  }
  c.key_.assign(digest, digest + length);
  // Check the key against U: the empty password must open the document.
  if (r == 2) {
    uint8_t check[32];
    std::memcpy(check, password_pad, 32);
    // In revision 2, U is the padding encrypted with the file key, so all 32 bytes can be
    // compared.
    rc4(c.key_, check, 32);
    if (u.size() < 32 || std::memcmp(check, u.data(), 32) != 0) return std::nullopt;
  } else {
    md5_init(&m);
    md5_update(&m, 32, password_pad);
    md5_update(&m, id0.size(), reinterpret_cast<const uint8_t*>(id0.data()));
    uint8_t check[16];
    md5_digest(&m, 16, check);
    // From revision 3 on, U starts with a hash of the padding and identifier, encrypted 20 times
    // with the key XORed by 0 to 19. Only those 16 bytes are compared.
    for (int i = 0; i < 20; ++i) {
      std::vector<uint8_t> k = c.key_;
      for (auto& b : k) b ^= uint8_t(i);
      rc4(k, check, 16);
    }
    if (u.size() < 16 || std::memcmp(check, u.data(), 16) != 0) return std::nullopt;
  }
  return c;
}

// size goes in as the length of the data and comes out as the decrypted length, which is never
// larger.
void Crypt::apply(Ref ref, Method method, uint8_t* data, size_t& size) const {
  if (method == Method::None) return;
  std::vector<uint8_t> key;
  if (method == Method::AES256) {
    key = key_;
  } else {
    md5_ctx m;
    md5_init(&m);
    md5_update(&m, key_.size(), key_.data());
    // Three bytes of the object number and two of the generation, low byte first: object 300,
    // generation 0 gives 2C 01 00 00 00. AES-128 hashes the four letters as well, RC4 stops before
    // them.
    uint8_t extra[9] = {uint8_t(ref.num), uint8_t(ref.num >> 8), uint8_t(ref.num >> 16), uint8_t(ref.gen),
                        uint8_t(ref.gen >> 8), 's', 'A', 'l', 'T'};
    md5_update(&m, method == Method::AES128 ? 9 : 5, extra);
    uint8_t d[16];
    md5_digest(&m, 16, d);
    // The object key is five bytes longer than the file key but at most 16: 5 gives 10, and 16
    // stays 16.
    key.assign(d, d + std::min<size_t>(key_.size() + 5, 16));
  }
  if (method == Method::RC4) {
    rc4(key, data, size);
    return;
  }
  // AES-CBC with the initialisation vector in front and PKCS#5 padding.
  if (size < 32 || size % 16 != 0) {
    size = size < 16 ? 0 : size;
    if (size < 32) {
      size = 0;
      return;
    }
    size -= size % 16;
  }
  uint8_t iv[16];
  std::memcpy(iv, data, 16);
  size_t n = size - 16;
  // A separate buffer is used because the plain text later moves 16 bytes forward, over the place
  // of the vector.
  std::vector<uint8_t> out(n);
  if (method == Method::AES128) {
    aes128_ctx aes;
    aes128_set_decrypt_key(&aes, key.data());
    cbc_decrypt(&aes, reinterpret_cast<nettle_cipher_func*>(aes128_decrypt), 16, iv, n, out.data(), data + 16);
  } else {
    aes256_ctx aes;
    aes256_set_decrypt_key(&aes, key.data());
    cbc_decrypt(&aes, reinterpret_cast<nettle_cipher_func*>(aes256_decrypt), 16, iv, n, out.data(), data + 16);
  }
  uint8_t pad = out.empty() ? 0 : out.back();
  // Only the last byte is looked at. With 32 decrypted bytes ending in 5, 27 remain; a value
  // outside 1 to 16 removes nothing.
  if (pad >= 1 && pad <= 16 && pad <= n) n -= pad;
  std::memcpy(data, out.data(), n);
  size = n;
}

// For RC4 and AES-128, ref must be the object that holds the string, since the key depends on it.
// Unless the method is None, a second call on the same data would garble it.
void Crypt::decrypt_string(Ref ref, std::string& data) const {
  size_t n = data.size();
  apply(ref, strings_, reinterpret_cast<uint8_t*>(data.data()), n);
  data.resize(n);
}

// Uses the stream method, which may differ from the one for strings in the same document.
void Crypt::decrypt_stream(Ref ref, std::vector<uint8_t>& data) const {
  size_t n = data.size();
  apply(ref, streams_, data.data(), n);
  data.resize(n);
}

}  // namespace pdf
