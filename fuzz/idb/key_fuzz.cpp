// Stored IndexedDB keys: the length of a key read from disk bytes stays
// within them and a key cut out of them reads back whole, and ranges built
// from two such keys agree with the byte order.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "js/idb/key.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  auto n = js::idb::key_length(input);
  if (!n) return 0;
  if (*n == 0 || *n > input.size()) std::abort();
  const std::string a = input.substr(0, *n);
  if (js::idb::key_length(a) != n) std::abort();
  // A number key other than a zero or NaN is the one number_key writes.
  if (auto v = js::idb::key_number(a); v && *v == *v && *v != 0 && js::idb::number_key(*v) != a) std::abort();
  auto m = js::idb::key_length(input, *n);
  if (!m) return 0;
  if (*n + *m > input.size()) std::abort();
  const std::string b = input.substr(*n, *m);
  const js::idb::KeyRange closed{a, b, false, false}, open{a, b, true, true};
  if (js::idb::range_empty(closed) != (a > b)) std::abort();
  if (js::idb::in_range(closed, a) != (a <= b) || js::idb::in_range(closed, b) != (a <= b)) std::abort();
  if (js::idb::in_range(open, a) || js::idb::in_range(open, b)) std::abort();
  return 0;
}
