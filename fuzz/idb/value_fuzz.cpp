// Stored IndexedDB values: whatever decodes encodes to bytes that decode
// again and encode the same, so a value read from disk keeps what it held.
#include <cstdint>
#include <cstdlib>

#include "js/idb/value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto node = js::idb::decode_stored_value(std::span(data, size));
  if (!node) return 0;
  const js::idb::wire::Bytes once = js::idb::encode_value(*node);
  auto again = js::idb::decode_stored_value(once);
  if (!again) std::abort();
  if (js::idb::encode_value(*again) != once) std::abort();
  return 0;
}
