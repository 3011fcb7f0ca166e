// IndexedDB database files: a file loads up to its valid length, that
// prefix loads alike and undamaged, and the loaded database written whole
// loads back with the same stores, records and size. An input whose first
// byte is odd is a frame payload, framed behind a header so that its
// records reach the replay past the checksum.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "js/idb/file.h"

namespace {

using namespace js::idb;

// What two loads must share: the version, next id, size and each store's shape.
std::string summary(const Database& db) {
  std::string out = std::to_string(db.version) + "/" + std::to_string(db.next_id) + "/" + std::to_string(db.size);
  for (const auto& [id, s] : db.stores) {
    out += " " + std::to_string(id) + ":" + s.name + ":" + std::to_string(s.records.size()) + ":" +
           std::to_string(s.next_key) + ":" + std::to_string(s.bytes);
    for (const auto& [iid, ix] : s.indexes) out += "," + std::to_string(iid) + "=" + std::to_string(ix.entries.size());
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wire::Bytes bytes;
  if (size > 0 && (data[0] & 1)) {
    bytes.assign(kDatabaseMagic, kDatabaseMagic + 8);
    wire::Bytes header;
    encode_header(header, "fuzz");
    auto first = make_frame(header), second = make_frame(std::span(data + 1, size - 1));
    bytes.insert(bytes.end(), first.begin(), first.end());
    bytes.insert(bytes.end(), second.begin(), second.end());
  } else {
    bytes.assign(data, data + size);
  }
  LoadedDatabase loaded = load_database_bytes(bytes);
  if (loaded.valid_length > bytes.size()) std::abort();
  if (!loaded.db) return 0;
  LoadedDatabase prefix = load_database_bytes(std::span(bytes.data(), size_t(loaded.valid_length)));
  if (!prefix.db || prefix.damaged || prefix.valid_length != loaded.valid_length) std::abort();
  const std::string seen = summary(*loaded.db);
  if (summary(*prefix.db) != seen) std::abort();

  // One file per process, its temporary file too (the writer's is the path
  // with the extension ".tmp").
  static const std::string path = "/dev/shm/idb_file_fuzz-" + std::to_string(::getpid()) + ".idb";
  DatabaseFile file{path, 0};
  if (!write_database_file(file, *loaded.db)) return 0;
  LoadedDatabase again = load_database_file(path).value();
  ::unlink(path.c_str());
  if (!again.db || again.damaged || again.valid_length != file.length) std::abort();
  if (summary(*again.db) != seen) {
    std::fprintf(stderr, "loaded: %s\nwritten whole and loaded: %s\n", seen.c_str(), summary(*again.db).c_str());
    std::abort();
  }
  return 0;
}
