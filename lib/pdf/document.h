// A loaded PDF file: its cross-reference data (tables, streams, incremental
// updates, object streams, or a scan of the objects when it is broken), the
// trailer, decryption, object resolution, the pages and named destinations.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/result.h"
#include "pdf/object.h"
#include "pdf/pages.h"

namespace pdf {

class Crypt;

// Where an object lives: at a file offset, or inside an object stream.
struct XrefEntry {
  enum Kind : uint8_t { Free = 0, Offset = 1, Compressed = 2 };
  Kind kind = Free;
  uint64_t where = 0;  // offset, or the object stream's number
  uint32_t gen = 0;    // generation, or the index inside the object stream
};

class Document {
 public:
  Document();
  ~Document();
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;

  // Loads the PDF bytes: a document, or a message such as "no document
  // catalog" or "encrypted PDF (password or security handler not supported)".
  static base::Result<Document> load(std::vector<uint8_t> bytes);

  Dict trailer;
  // Whether the cross-reference data was rebuilt by scanning the file.
  bool repaired = false;

  // `o` with indirect references followed (at most 32 in a chain).
  Object deref(const Object& o) const;
  // Object `num`; Null when it does not exist.
  Object resolve(uint32_t num, uint32_t gen) const;
  // The page index a destination (a name, a string, an explicit array or a
  // dictionary with a D entry) leads to, or none.
  std::optional<size_t> named_destination(const Object& dest) const;
  // The catalog's pages in document order.
  const std::vector<PageInfo>& pages() const;
  // The page index of page object `num`, or none.
  std::optional<size_t> page_of_object(uint32_t num) const;

  // One past the highest object number the cross-reference data holds.
  size_t object_count() const;
  // The most cross-reference entries held in memory at once while loading:
  // they follow the file's size, whatever object numbers it names.
  size_t xref_slots() const;
  // Bytes decoded for object streams so far, and the bytes that the decoded
  // ones kept for later objects hold now.
  uint64_t object_stream_work() const;
  uint64_t object_stream_held() const;
  std::span<const uint8_t> bytes() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
  Object parse_at(uint32_t num, uint64_t offset) const;
  Object from_object_stream(uint32_t num, uint64_t stream, uint32_t index) const;
  std::optional<Object> lookup_destination_name(std::string_view name) const;
  friend struct Loader;
};

}  // namespace pdf
