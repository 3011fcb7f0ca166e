// The AES modes of Web cryptography: key wrap (RFC 3394), CBC with PKCS#7
// padding, CTR with a counter of a chosen bit length, and GCM (NIST SP
// 800-38D) with any iv length and tags of 1 to 16 bytes. Failures carry no
// detail beyond which check refused; the padding and tag checks do not
// branch on secret bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "js/crypto/aes.h"

namespace js::crypto::aes {

// Wraps n semiblocks (n >= 2, whole semiblocks: the caller checks).
std::string kw_wrap(const KeySchedule& ks, std::string_view data);
// None when the integrity check fails.
std::optional<std::string> kw_unwrap(const KeySchedule& ks, std::string_view data);

// The padded size of `size` bytes, and cbc_encrypt written to `out`, which holds that many.
size_t cbc_encrypted_size(size_t size);
void cbc_encrypt_to(const KeySchedule& ks, const uint8_t iv[16], std::string_view data, uint8_t* out);
std::string cbc_encrypt(const KeySchedule& ks, const uint8_t iv[16], std::string_view data);
// None for an empty input, one that is not whole blocks, or bad padding.
std::optional<std::string> cbc_decrypt(const KeySchedule& ks, const uint8_t iv[16], std::string_view data);

// Data XOR the key stream of counter blocks whose low `bits` bits count
// (bits >= 128: the whole block) and whose other bits stay as given.
std::string ctr_apply(const KeySchedule& ks, const uint8_t counter[16], uint32_t bits, std::string_view data);
// ctr_apply written to `out`, data.size() bytes (which may be the data's own).
void ctr_apply_to(const KeySchedule& ks, const uint8_t counter[16], uint32_t bits, std::string_view data,
                  uint8_t* out);
// Whether `size` bytes fit in the counter space of `bits` bits.
bool ctr_fits(uint32_t bits, size_t size);

// The ciphertext followed by a tag of `tag_length` bytes (1 to 16).
std::string gcm_seal(const KeySchedule& ks, std::string_view iv, std::string_view aad, std::string_view plain,
                     size_t tag_length);
// gcm_seal written to `out`, plain.size() + tag_length bytes apart from the plaintext.
void gcm_seal_to(const KeySchedule& ks, std::string_view iv, std::string_view aad, std::string_view plain,
                 size_t tag_length, uint8_t* out);
// gcm_open's plaintext written to `out`, sealed.size() - tag_length bytes; false,
// with nothing written, when the input is shorter than the tag or the tag does not match.
bool gcm_open_to(const KeySchedule& ks, std::string_view iv, std::string_view aad, std::string_view sealed,
                 size_t tag_length, uint8_t* out);
// The plaintext, or none when the input is shorter than the tag or the tag
// does not match.
std::optional<std::string> gcm_open(const KeySchedule& ks, std::string_view iv, std::string_view aad,
                                    std::string_view sealed, size_t tag_length);

// GHASH of SP 800-38D: `aad` then `data`, each zero-padded, then the lengths.
Block ghash(const Block& h, std::string_view aad, std::string_view data);

}  // namespace js::crypto::aes
