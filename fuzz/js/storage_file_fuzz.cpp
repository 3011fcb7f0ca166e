// Web Storage file texts: whatever is read comes back unchanged through a
// write and a read, and the in-memory area keeps its index and byte count.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/utf.h"
#include "js/storage/storage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  js::StorageEntries entries = js::parse_storage_text(input);
  if (js::parse_storage_text(js::format_storage_text(entries)) != entries) std::abort();

  // Entries with an empty value remove their key; the others set it.
  js::LocalStorage area;
  for (const auto& [key, value] : entries) {
    if (!base::is_valid_utf8(key) || !base::is_valid_utf8(value)) std::abort();
    if (value.empty()) {
      area.remove(key);
    } else if (!area.set(key, value)) {
      std::abort();  // far below the quota
    }
  }
  size_t used = 0;
  for (size_t i = 0; i < area.length(); ++i) {
    const auto& [key, value] = area.entries()[i];
    if (area.get(key) != &value || *area.key(i) != key) std::abort();
    used += key.size() + value.size();
  }
  if (used != area.used()) std::abort();
  return 0;
}
