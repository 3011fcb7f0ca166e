// AES rounds and GHASH on the CPU's AES and carry-less multiply
// instructions (x86-64 AES-NI and PCLMULQDQ), which take the same time
// whatever the key and data are. Only called when available() says so; the
// functions are compiled for those instructions alone, so the rest of the
// program still runs on CPUs without them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "js/crypto/aes.h"

namespace js::crypto::aes::hw {

// Whether this CPU has both instructions (asked once, by CPUID).
bool available();

// `count` blocks in place, independently (several in flight at once).
void encrypt_blocks(const KeySchedule& ks, uint8_t* blocks, size_t count);
void decrypt_blocks(const KeySchedule& ks, uint8_t* blocks, size_t count);
void encrypt_chained(const KeySchedule& ks, const uint8_t iv[16], uint8_t* blocks, size_t count);

// y = (y ^ block) · h for each of `count` whole blocks, in GCM's byte and
// bit order.
void ghash_blocks(uint8_t y[16], const uint8_t h[16], const uint8_t* data, size_t count);

}  // namespace js::crypto::aes::hw
