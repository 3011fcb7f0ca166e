#include "html/tag_id.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace html {

namespace {

constexpr std::array<std::string_view, kTagCount> kNames = {
    "",
#define LARKSPAN_TAG_NAME(id, name) name,
    LARKSPAN_HTML_TAGS(LARKSPAN_TAG_NAME)
#undef LARKSPAN_TAG_NAME
};

static_assert(std::is_sorted(kNames.begin() + 1, kNames.end()), "tag ids follow ASCII order");

constexpr size_t kMaxNameLength = 14;  // at most 16 for same_bytes

// Names are found in an open-addressed hash table made at compile time: a hash
// of the length and three of the bytes picks the first slot, and the name is
// compared with the one or two ids probed from there.
constexpr size_t kSlots = 512;

constexpr size_t slot_of(std::string_view name) {
  size_t n = name.size();
  auto b = [&](size_t i) { return static_cast<size_t>(static_cast<unsigned char>(name[i])); };
  return (n * 97 + b(0) * 31 + b(n - 1) * 7 + b(n / 2) * 3) & (kSlots - 1);
}

constexpr std::array<TagId, kSlots> kTable = [] {
  std::array<TagId, kSlots> table{};
  for (size_t id = 1; id < kNames.size(); ++id) {
    size_t s = slot_of(kNames[id]);
    while (table[s] != 0) s = (s + 1) & (kSlots - 1);
    table[s] = static_cast<TagId>(id);
  }
  return table;
}();

template <typename Word>
bool same_ends(const char* a, const char* b, size_t n) {
  Word a0, a1, b0, b1;
  std::memcpy(&a0, a, sizeof(Word));
  std::memcpy(&b0, b, sizeof(Word));
  std::memcpy(&a1, a + n - sizeof(Word), sizeof(Word));
  std::memcpy(&b1, b + n - sizeof(Word), sizeof(Word));
  return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// Whether the n bytes (at most 16) at a and b are the same: a word from each
// end of both, the two words overlapping when n is not twice a word's size.
bool same_bytes(const char* a, const char* b, size_t n) {
  if (n >= 8) return same_ends<uint64_t>(a, b, n);
  if (n >= 4) return same_ends<uint32_t>(a, b, n);
  if (n >= 2) return same_ends<uint16_t>(a, b, n);
  return n == 0 || a[0] == b[0];
}

}  // namespace

TagId tag_id(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return 0;
  for (size_t s = slot_of(name);; s = (s + 1) & (kSlots - 1)) {
    TagId id = kTable[s];
    if (id == 0) return 0;
    std::string_view known = kNames[id];
    if (known.size() == name.size() && same_bytes(known.data(), name.data(), name.size())) return id;
  }
}

}  // namespace html
