// Response bodies: the streaming body (HTTP/1.1 framings, HTTP/2 and HTTP/3 streams or bytes in memory),
// whole-body reads with their size limit, and content decoding.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/result.h"
#include "image/room.h"
#include "net/headers.h"
#include "net/pool.h"

namespace net {

namespace h2 {
class H2Body;
}
namespace h3 {
class H3Body;
}
class DecodingBody;

// The HTTP/1.1 framing of a body and where its reading stands.
struct Framing {
  enum class State : uint8_t { Length, ChunkSize, ChunkData, ChunkEnd, UntilClose, Done };
  State state = State::Done;
  uint64_t remaining = 0;  // for Length and ChunkData
};

// An HTTP/1.1 body reading from its connection, which it gives back to the idle
// pool at its end (when kept alive) or closes.
struct Http1Body {
  std::optional<ConnReader> conn;
  Framing framing;
  PoolKey key;
  std::weak_ptr<IdlePool> pool;
  bool keep_alive = false;
  bool from_pool = false;
  // Chunked framing: the chunk data so far, and the bytes of chunk extensions
  // and chunk ends that were read and dropped. The dropped ones may not pass
  // the data by more than kMaxIgnoredChunkBytes, so a server cannot keep a
  // body going without end, past every size limit, on bytes that carry none
  // of it.
  uint64_t chunk_data = 0;
  uint64_t chunk_ignored = 0;

  // Bytes of the body read into `out`; 0 at the end. Where more bytes are sure
  // to come (a known length), the read waits a moment for up to `size` of them
  // rather than returning each piece that arrives.
  base::Result<size_t> read(uint8_t* out, size_t size);
  // Appends up to `size` bytes of the body to `out`, waiting as read does; 0
  // at the end.
  base::Result<size_t> append(std::vector<uint8_t>& out, size_t size);
  // Body bytes sure to come: the rest of a known length, else 0.
  uint64_t due() const;
};

// Bytes already in memory, shared, read from a cursor.
struct MemoryBody {
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  size_t cursor = 0;

  // The next bytes, at most `size`, moving the cursor past them.
  std::span<const uint8_t> take(size_t size) {
    if (!bytes) return {};
    size_t count = std::min(size, bytes->size() - cursor);
    std::span<const uint8_t> next(bytes->data() + cursor, count);
    cursor += count;
    return next;
  }
};

class Body {
 public:
  Body() = default;
  explicit Body(Http1Body body) : variant_(std::move(body)) {}
  explicit Body(MemoryBody body) : variant_(std::move(body)) {}
  explicit Body(std::shared_ptr<h2::H2Body> body) : variant_(std::move(body)) {}
  explicit Body(std::shared_ptr<h3::H3Body> body) : variant_(std::move(body)) {}
  explicit Body(std::shared_ptr<DecodingBody> body) : variant_(std::move(body)) {}
  static Body memory(std::shared_ptr<const std::vector<uint8_t>> bytes) {
    return Body(MemoryBody{std::move(bytes), 0});
  }

  // Bytes read into `out`, as soon as any have arrived (waiting a moment for
  // more where they are sure to come); 0 at the end.
  base::Result<size_t> read(uint8_t* out, size_t size);
  // Appends up to `size` bytes to the end of `out`; 0 at the end.
  base::Result<size_t> append(std::vector<uint8_t>& out, size_t size);
  // Whether append copies the bytes from where they are held (a TLS session's
  // decrypted record, memory) rather than reading into room made in `out`.
  bool appends_directly() const;
  // Appends everything to the end.
  base::Result<size_t> read_to_end(std::vector<uint8_t>& out);
  // Appends everything as text; "stream did not contain valid UTF-8" (and
  // nothing appended) when it is not UTF-8.
  base::Result<size_t> read_to_string(std::string& out);
  // Fills `out` completely; "failed to fill whole buffer" when the body ends first.
  base::Result<void> read_exact(uint8_t* out, size_t size);
  // The bytes still to come when the framing tells them.
  std::optional<uint64_t> known_size() const;
  // The bytes of a memory body nothing has been read from yet, to share
  // instead of reading a copy; none for any other body.
  std::shared_ptr<const std::vector<uint8_t>> unread_memory() const;
  bool is_empty() const { return std::holds_alternative<std::monostate>(variant_); }
  // Whether the bytes read are decoded from a Content-Encoding as they come.
  bool decodes_as_read() const { return std::holds_alternative<std::shared_ptr<DecodingBody>>(variant_); }

 private:
  std::variant<std::monostate, Http1Body, MemoryBody, std::shared_ptr<h2::H2Body>, std::shared_ptr<h3::H3Body>,
               std::shared_ptr<DecodingBody>>
      variant_;
};

// How far the dropped bytes of a chunked body may pass its chunk data.
inline constexpr uint64_t kMaxIgnoredChunkBytes = 65'536;
// Limit of whole bodies read into memory.
inline constexpr uint64_t kMaxBodyBytes = 67'108'864;
// The most a brotli body decodes to, whatever else allows.
inline constexpr uint64_t kMaxBrotliOutput = 67'108'864;

// The whole body; "too large" past 64 MiB.
base::Result<std::vector<uint8_t>> read_body_to_vec(Body& body);

// Decoded bytes that all bodies together may hold at once, whichever client
// fetched them: a decode that would pass it fails as too large.
inline constexpr uint64_t kDecodedBudget = 536'870'912;

// Decoded bytes held now against the budget.
uint64_t decoded_bytes_held();

// Replaces the budget (kDecodedBudget at start); tests use a small one.
void set_decoded_budget(uint64_t bytes);

// Room taken from the budget for decoded bytes that a reader keeps after a
// decode as they come handed them out (its pieces gathered into a buffer).
// What it holds goes back as the reader lets go of the bytes, and all of it
// at its end.
class DecodedRoom {
 public:
  DecodedRoom() = default;
  DecodedRoom(const DecodedRoom&) = delete;
  DecodedRoom& operator=(const DecodedRoom&) = delete;
  ~DecodedRoom() { release(held_); }

  // Takes room for `bytes` more; false, and nothing taken, past the budget.
  bool take(uint64_t bytes);
  // Gives back room for `bytes` of those held (at most all of them).
  void release(uint64_t bytes);
  uint64_t held() const { return held_; }

 private:
  uint64_t held_ = 0;
};

// The most a body may decode to: the whole-body limit for what the page reads
// whole (`read_whole_by_page`, or a picture, text, style sheet, script, markup,
// data or font type), else the 1 GiB of gzip and deflate.
uint64_t decoded_size_limit(const Headers& headers, bool read_whole_by_page);

// Undoes the first Content-Encoding field (br, gzip or deflate); bytes without a
// known encoding come back unchanged. A body that does not decode is an error.
// The output counts against the budget while it is made.
base::Result<std::vector<uint8_t>> decode_content(const Headers& headers,
                                                  std::vector<uint8_t> bytes);

// decode_content for a response, within `limit` decoded bytes: a decoded body
// no longer matches the Content-Encoding and Content-Length it arrived with, so
// both fields go. Decoded bytes count against the budget until freed.
base::Result<std::shared_ptr<const std::vector<uint8_t>>> decode_response_body(Headers& headers,
                                                                              std::vector<uint8_t> bytes,
                                                                              uint64_t limit);

// Whether decode_content would transform a body with these headers.
bool has_content_encoding(const Headers& headers);

// The members of a gzip stream, each checked against its CRC-32 and length,
// at most `limit` bytes in all, taken from `room` when there is one.
base::Result<std::vector<uint8_t>> gunzip(const std::vector<uint8_t>& data, uint64_t limit = 1'073'741'824,
                                          image::OutputRoom* room = nullptr);

// The end of the gzip member header at `pos` of `data`, which holds more than
// 9 bytes from there; "gzip: truncated header" when `data` ends inside it.
base::Result<size_t> gzip_header_end(const std::vector<uint8_t>& data, size_t pos);

}  // namespace net
