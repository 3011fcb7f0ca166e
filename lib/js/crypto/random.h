// The random source of the key operations: the kernel's generator, with no
// fallback. A failure stops the program, since no key, nonce or salt may be
// made from anything weaker.
#pragma once

#include <cstddef>
#include <string>

namespace js::crypto {

void fill_random(void* out, size_t size);
std::string random_bytes(size_t size);

}  // namespace js::crypto
