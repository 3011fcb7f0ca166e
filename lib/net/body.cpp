#include "net/body.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <span>
#include <utility>

#include "base/huge_pages.h"
#include "base/utf.h"
#include "image/brotli.h"
#include "image/inflate.h"
#include "net/ascii.h"
#include "net/decoding_body.h"
#include "net/h2.h"
#include "net/h3_request.h"
#include "net/http1.h"
#include "net/stats.h"

namespace net {
namespace {

constexpr size_t kReadStretch = 262'144;
constexpr size_t kProbePiece = 4'096;
// How long a read of a body may wait for more of it, where more is sure to
// come: long enough to take a fast peer's body in large pieces, short enough
// that a slow peer's bytes come hardly late.
constexpr int kReadPatienceMs = 4;
constexpr uint64_t kMaxGzipOutput = 1'073'741'824;
constexpr uint64_t kMaxDeflateOutput = 1'073'741'824;
constexpr size_t kMaxGzipReserve = 268'435'456;
// The room inflate opens in an empty buffer without a reserve.
constexpr size_t kEmptyMemberRoom = 4096;

// Decoded bytes held now by every body that content decoding made, and the
// most they may be.
std::atomic<uint64_t> decoded_held{0};
std::atomic<uint64_t> decoded_budget{kDecodedBudget};

void give_back(uint64_t bytes) {
  if (bytes) decoded_held.fetch_sub(bytes, std::memory_order_relaxed);
}

// Adds `bytes` to those held, unless that would pass the budget.
bool take_from_budget(uint64_t bytes) {
  const uint64_t budget = decoded_budget.load(std::memory_order_relaxed);
  uint64_t held = decoded_held.load(std::memory_order_relaxed);
  do {
    if (held > budget || bytes > budget - held) return false;
  } while (!decoded_held.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
  return true;
}

// The room one decode takes from the shared budget of decoded bytes. What it
// holds goes back at its end, unless handed over to the bytes it made.
class DecodeLease final : public image::OutputRoom {
 public:
  DecodeLease() = default;
  DecodeLease(const DecodeLease&) = delete;
  DecodeLease& operator=(const DecodeLease&) = delete;
  ~DecodeLease() { give_back(taken_); }

  bool take(uint64_t bytes) override {
    if (!take_from_budget(bytes)) return false;
    taken_ += bytes;
    return true;
  }

  // Shares `bytes`, which keep their room until freed. The spare capacity
  // that doubling the buffer left (up to half of it) goes first.
  std::shared_ptr<const std::vector<uint8_t>> hand_over(std::vector<uint8_t> bytes) {
    bytes.shrink_to_fit();
    const uint64_t held = bytes.capacity();
    if (held < taken_) give_back(taken_ - held);
    else decoded_held.fetch_add(held - taken_, std::memory_order_relaxed);
    taken_ = 0;
    return std::shared_ptr<const std::vector<uint8_t>>(new std::vector<uint8_t>(std::move(bytes)),
                                                       [held](const std::vector<uint8_t>* freed) {
                                                         delete freed;
                                                         give_back(held);
                                                       });
  }

 private:
  uint64_t taken_ = 0;
};

// A chunk-size line: hexadecimal, optional "+", at most 64 bits, extensions dropped.
std::optional<uint64_t> parse_chunk_size(std::string line) {
  if (auto semicolon = line.find(';'); semicolon != std::string::npos) line.resize(semicolon);
  std::string text(trim_ascii(line));
  if (!text.empty() && text[0] == '+') text.erase(0, 1);
  if (text.empty() || text.size() > 16) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<uint64_t>(digit);
  }
  return value;
}

// The whole pages holding [p, p + size): their start and their length.
std::pair<void*, size_t> pages_holding(const uint8_t* p, size_t size) {
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + size + page - 1) & ~(page - 1);
  return {reinterpret_cast<void*>(begin), end - begin};
}

// Makes the pages holding [p, p + size) present and writable with one system
// call, where writing them would take a page fault for each 4 KiB page (costly
// in a virtual machine, where each fault traps to the host). The contents stay
// as they are; a system without this advice leaves the pages to fault in.
void populate_pages(uint8_t* p, size_t size) {
#if defined(MADV_POPULATE_WRITE)
  if (size == 0) return;
  auto [begin, length] = pages_holding(p, size);
  madvise(begin, length, MADV_POPULATE_WRITE);
#else
  (void)p, (void)size;
#endif
}

// Keeps the room of a growing buffer present a stretch ahead of its end, so a
// large body reserved whole is faulted in by a few calls rather than page by
// page as the reads write it.
class RoomAhead {
 public:
  void before_write(std::vector<uint8_t>& out) {
    if (out.data() != data_) {  // a new buffer: nothing of it is known present
      data_ = out.data();
      present_ = out.size();
    }
    if (present_ >= out.capacity() || present_ >= out.size() + kReadStretch / 2) return;
    const size_t from = std::max(present_, out.size());
    present_ = std::min(out.capacity(), out.size() + kReadStretch);
    populate_pages(out.data() + from, present_ - from);
  }

 private:
  const uint8_t* data_ = nullptr;
  size_t present_ = 0;
};

// Reads up to `size` bytes, at most the spare capacity of `out`, from `body`
// straight into that room and appends what was read, so the room is never
// zero-filled first (as resizing would) and only bytes the read wrote become
// part of `out`. The append copies the bytes onto themselves, which the
// library's memmove skips.
base::Result<size_t> read_into_spare_capacity(Body& body, std::vector<uint8_t>& out, size_t size) {
  uint8_t* room = out.data() + out.size();
  auto n = body.read(room, std::min(size, out.capacity() - out.size()));
  if (n && *n > 0) out.insert(out.end(), room, room + *n);
  return n;
}

// Appends the rest of the body to `out`; "too large" once `out` passes `limit`.
// Bytes a TLS session has decrypted (or memory holds) are appended from where
// they are. Others are read straight into the room `out` has (a body of known
// size has it all reserved), a stretch at a time; with no room left, a small
// read tells the end of the body from more bytes before `out` grows. The room
// is made present a stretch ahead of the writes.
base::Result<size_t> append_all(Body& body, std::vector<uint8_t>& out, uint64_t limit) {
  const size_t start = out.size();
  RoomAhead room;
  for (;;) {
    room.before_write(out);
    base::Result<size_t> n = 0;
    if (body.appends_directly()) {
      n = body.append(out, kReadStretch);
    } else if (out.size() == out.capacity()) {
      uint8_t probe[kProbePiece];
      n = body.read(probe, sizeof probe);
      if (n) out.insert(out.end(), probe, probe + *n);
    } else {
      n = read_into_spare_capacity(body, out, kReadStretch);
    }
    if (!n) return base::fail(n.error());
    if (*n == 0) return out.size() - start;
    if (out.size() > limit) return base::fail("too large");
  }
}

}  // namespace

namespace {

// Counts the bytes of a framing line from `from` on as dropped; false once
// the dropped bytes pass the chunk data by more than the allowance.
bool ignore_chunk_bytes(Http1Body& body, const std::string& line, size_t from) {
  if (from < line.size()) body.chunk_ignored += line.size() - from;
  return body.chunk_ignored <= body.chunk_data + kMaxIgnoredChunkBytes;
}

// The next bytes of an HTTP/1.1 body, at most `size`, taken from its connection
// by `pull` (which takes at most the count it is given).
template <class Pull>
base::Result<size_t> next_bytes(Http1Body& body, size_t size, Pull pull) {
  using State = Framing::State;
  Framing& framing = body.framing;
  if (framing.state == State::Done) return 0;
  if (!body.conn) return base::fail("connection closed after an error");
  auto fail = [&](std::string message) -> base::Result<size_t> {
    body.conn.reset();  // closes the connection; later reads fail
    return base::fail(std::move(message));
  };
  auto finish = [&]() -> base::Result<size_t> {
    http1::release_connection(body);
    return 0;
  };
  for (;;) {
    switch (framing.state) {
      case State::Length: {
        if (framing.remaining == 0) return finish();
        auto n = pull(static_cast<size_t>(std::min<uint64_t>(size, framing.remaining)));
        if (!n) return fail(n.error());
        if (*n == 0) return fail("body truncated");
        framing.remaining -= *n;
        stats::body_bytes.fetch_add(*n);
        if (framing.remaining == 0) http1::release_connection(body);
        return *n;
      }
      case State::ChunkSize: {
        auto line = body.conn->read_line();
        if (!line) return fail(line.error() == "connection closed" ? "body truncated" : line.error());
        auto chunk = parse_chunk_size(*line);
        if (!chunk) return fail("bad chunk size");
        if (!ignore_chunk_bytes(body, *line, line->find(';'))) return fail("chunk extensions too long");
        if (*chunk > 0) {
          framing = {State::ChunkData, *chunk};
          break;
        }
        for (size_t lines = 1;; ++lines) {  // trailer fields up to the empty line, ignored
          auto trailer = body.conn->read_line();
          if (!trailer) return fail(trailer.error());
          if (trailer->empty()) break;
          if (lines > http1::kMaxHeadLines) return fail("too many headers");
        }
        return finish();
      }
      case State::ChunkData: {
        auto n = pull(static_cast<size_t>(std::min<uint64_t>(size, framing.remaining)));
        if (!n) return fail(n.error());
        if (*n == 0) return fail("body truncated");
        framing.remaining -= *n;
        body.chunk_data += *n;
        stats::body_bytes.fetch_add(*n);
        if (framing.remaining == 0) framing.state = State::ChunkEnd;
        return *n;
      }
      case State::ChunkEnd: {
        auto line = body.conn->read_line();
        if (!line) return fail(line.error() == "connection closed" ? "body truncated" : line.error());
        if (!ignore_chunk_bytes(body, *line, 0)) return fail("chunk extensions too long");
        framing.state = State::ChunkSize;
        break;
      }
      case State::UntilClose: {
        auto n = pull(size);
        if (!n) return fail(n.error());
        if (*n == 0) return finish();
        stats::body_bytes.fetch_add(*n);
        return *n;
      }
      case State::Done:
        return 0;
    }
  }
}

}  // namespace

uint64_t Http1Body::due() const {
  return framing.state == Framing::State::Length ? framing.remaining : 0;
}

base::Result<size_t> Http1Body::read(uint8_t* out, size_t size) {
  return next_bytes(*this, size, [&](size_t n) { return conn->read(out, n, due(), kReadPatienceMs); });
}

base::Result<size_t> Http1Body::append(std::vector<uint8_t>& out, size_t size) {
  return next_bytes(*this, size, [&](size_t n) { return conn->append(out, n, due(), kReadPatienceMs); });
}

base::Result<size_t> Body::read(uint8_t* out, size_t size) {
  if (size == 0) return 0;
  if (auto* http1 = std::get_if<Http1Body>(&variant_)) return http1->read(out, size);
  if (auto* h2 = std::get_if<std::shared_ptr<h2::H2Body>>(&variant_)) return (*h2)->read(out, size);
  if (auto* h3 = std::get_if<std::shared_ptr<h3::H3Body>>(&variant_)) return (*h3)->read(out, size);
  if (auto* decoding = std::get_if<std::shared_ptr<DecodingBody>>(&variant_)) return (*decoding)->read(out, size);
  if (auto* memory = std::get_if<MemoryBody>(&variant_)) {
    auto next = memory->take(size);
    if (!next.empty()) std::memcpy(out, next.data(), next.size());
    return next.size();
  }
  return 0;
}

base::Result<size_t> Body::append(std::vector<uint8_t>& out, size_t size) {
  if (size == 0) return 0;
  if (auto* http1 = std::get_if<Http1Body>(&variant_)) return http1->append(out, size);
  if (auto* h2 = std::get_if<std::shared_ptr<h2::H2Body>>(&variant_)) {
    const size_t start = out.size();
    out.resize(start + size);
    auto n = (*h2)->read(out.data() + start, size);
    out.resize(start + (n ? *n : 0));
    return n;
  }
  if (auto* memory = std::get_if<MemoryBody>(&variant_)) {
    auto next = memory->take(size);
    out.insert(out.end(), next.begin(), next.end());
    return next.size();
  }
  if (std::holds_alternative<std::shared_ptr<h3::H3Body>>(variant_) ||
      std::holds_alternative<std::shared_ptr<DecodingBody>>(variant_)) {
    const size_t start = out.size();
    out.resize(start + size);
    auto n = read(out.data() + start, size);
    out.resize(start + (n ? *n : 0));
    return n;
  }
  return 0;
}

bool Body::appends_directly() const {
  if (auto* http1 = std::get_if<Http1Body>(&variant_)) return http1->conn && http1->conn->conn().tls();
  return !std::holds_alternative<std::shared_ptr<h2::H2Body>>(variant_) &&
         !std::holds_alternative<std::shared_ptr<h3::H3Body>>(variant_) &&
         !std::holds_alternative<std::shared_ptr<DecodingBody>>(variant_);
}

base::Result<size_t> Body::read_to_end(std::vector<uint8_t>& out) {
  return append_all(*this, out, std::numeric_limits<uint64_t>::max());
}

base::Result<size_t> Body::read_to_string(std::string& out) {
  std::vector<uint8_t> bytes;
  auto n = read_to_end(bytes);
  if (!n) return n;
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!base::is_valid_utf8(text)) return base::fail("stream did not contain valid UTF-8");
  out.append(text);
  return n;
}

base::Result<void> Body::read_exact(uint8_t* out, size_t size) {
  while (size > 0) {
    auto n = read(out, size);
    if (!n) return base::fail(n.error());
    if (*n == 0) return base::fail("failed to fill whole buffer");
    out += *n;
    size -= *n;
  }
  return {};
}

std::shared_ptr<const std::vector<uint8_t>> Body::unread_memory() const {
  auto* memory = std::get_if<MemoryBody>(&variant_);
  return memory && memory->cursor == 0 ? memory->bytes : nullptr;
}

std::optional<uint64_t> Body::known_size() const {
  if (auto* http1 = std::get_if<Http1Body>(&variant_)) {
    if (http1->framing.state == Framing::State::Length) return http1->framing.remaining;
    return std::nullopt;
  }
  if (auto* memory = std::get_if<MemoryBody>(&variant_)) {
    return memory->bytes ? memory->bytes->size() - memory->cursor : 0;
  }
  if (std::holds_alternative<std::shared_ptr<h2::H2Body>>(variant_)) return std::nullopt;
  if (std::holds_alternative<std::shared_ptr<h3::H3Body>>(variant_)) return std::nullopt;
  if (std::holds_alternative<std::shared_ptr<DecodingBody>>(variant_)) return std::nullopt;
  return 0;
}

namespace {

// The capacity to reserve for a body of `size` bytes. The allocator maps a
// block this large on its own, with a header of 16 bytes ahead of the data and
// up to 16 more of rounding, and the system places a mapping that is a whole
// number of huge pages on a huge-page boundary: asking for that many huge
// pages less 32 bytes makes every page of the buffer a huge page, the first
// and last included. Smaller bodies, where
// the rounding would waste more than a quarter, get their own size.
size_t body_reserve(size_t size) {
  constexpr size_t kBlockOverhead = 32;
  if (size < 4 * base::kHugePageSize) return size;
  const size_t pages = (size + kBlockOverhead + base::kHugePageSize - 1) / base::kHugePageSize;
  return pages * base::kHugePageSize - kBlockOverhead;
}

// Asks for huge pages over the pages holding `out`'s room, so the whole 2 MiB
// stretches advised include a mapping's first and last when the allocation
// has one to itself. The advice reaches no memory beyond the pages holding the
// room's first and last bytes, and changes no contents.
void advise_huge_room(std::vector<uint8_t>& out) {
  auto [begin, length] = pages_holding(out.data(), out.capacity());
  base::advise_huge_pages(begin, length);
}

}  // namespace

base::Result<std::vector<uint8_t>> read_body_to_vec(Body& body) {
  std::vector<uint8_t> out;
  if (auto size = body.known_size()) {
    if (*size > kMaxBodyBytes) return base::fail("too large");
    out.reserve(body_reserve(static_cast<size_t>(*size)));
    advise_huge_room(out);
  }
  auto n = append_all(body, out, kMaxBodyBytes);
  if (!n) return base::fail(n.error());
  return out;
}

namespace {

uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The end of a gzip member header at `pos`, or an error.
base::Result<size_t> skip_gzip_header(const std::vector<uint8_t>& data, size_t pos) {
  if (data[pos + 2] != 8) return base::fail("gzip: unsupported compression method");
  const uint8_t flags = data[pos + 3];
  size_t p = pos + 10;
  auto truncated = [] { return base::fail("gzip: truncated header"); };
  if (flags & 4) {
    if (data.size() - pos < 12) return truncated();
    size_t extra = data[p] | size_t(data[p + 1]) << 8;
    p += 2 + extra;
    if (p > data.size()) return truncated();
  }
  for (uint8_t field : {uint8_t(8), uint8_t(16)}) {
    if (!(flags & field)) continue;
    while (p < data.size() && data[p] != 0) ++p;
    if (p >= data.size()) return truncated();
    ++p;
  }
  if (flags & 2) p += 2;
  if (p > data.size()) return truncated();
  return p;
}

// A zlib stream (checked against its Adler-32), or raw DEFLATE when the first
// two bytes are not a zlib header: some servers label raw DEFLATE "deflate".
base::Result<std::vector<uint8_t>> inflate_deflate_body(const std::vector<uint8_t>& data, uint64_t limit,
                                                        image::OutputRoom& room) {
  const bool zlib = data.size() >= 2 && (data[0] & 0x8F) == 8 && (data[0] * 256u + data[1]) % 31 == 0;
  auto out = zlib ? image::inflate::zlib_decompress(data, limit, 0, &room)
                  : image::inflate::inflate(data, limit, 0, &room);
  if (!out) return base::fail("deflate: " + out.error());
  return out;
}

// Undoes the first Content-Encoding within `limit` decoded bytes, every byte
// of the output taken from `lease`.
base::Result<std::vector<uint8_t>> decode_within(const Headers& headers, std::vector<uint8_t> bytes,
                                                 uint64_t limit, DecodeLease& lease) {
  auto coding = find_header(headers, "content-encoding");
  base::Result<std::vector<uint8_t>> out = std::move(bytes);
  if (coding) {
    std::string value = lower_ascii(*coding);
    if (value.find("br") != std::string::npos) {
      out = image::brotli::decompress(*out, std::min(limit, kMaxBrotliOutput), &lease);
    } else if (value.find("gzip") != std::string::npos) {
      out = gunzip(*out, std::min(limit, kMaxGzipOutput), &lease);
    } else if (value.find("deflate") != std::string::npos) {
      out = inflate_deflate_body(*out, std::min(limit, kMaxDeflateOutput), lease);
    }
  }
  if (out) stats::decoded_bytes.fetch_add(out->size());
  return out;
}

}  // namespace

base::Result<size_t> gzip_header_end(const std::vector<uint8_t>& data, size_t pos) {
  return skip_gzip_header(data, pos);
}

uint64_t decoded_bytes_held() { return decoded_held.load(std::memory_order_relaxed); }

void set_decoded_budget(uint64_t bytes) { decoded_budget.store(bytes, std::memory_order_relaxed); }

bool DecodedRoom::take(uint64_t bytes) {
  if (!take_from_budget(bytes)) return false;
  held_ += bytes;
  return true;
}

void DecodedRoom::release(uint64_t bytes) {
  bytes = std::min(bytes, held_);
  held_ -= bytes;
  give_back(bytes);
}

uint64_t decoded_size_limit(const Headers& headers, bool read_whole_by_page) {
  if (read_whole_by_page) return kMaxBodyBytes;
  const std::string essence = content_type(headers).essence;
  auto is = [&](std::string_view prefix) { return essence.starts_with(prefix); };
  if (is("image/") || is("text/") || is("font/") || essence.ends_with("+xml") || essence.ends_with("+json") ||
      essence.ends_with("javascript") || essence.ends_with("ecmascript") || essence == "application/json" ||
      essence == "application/xml" || essence == "application/font-woff" || essence == "application/wasm") {
    return kMaxBodyBytes;
  }
  return kMaxGzipOutput;
}

base::Result<std::vector<uint8_t>> gunzip(const std::vector<uint8_t>& data, uint64_t limit,
                                          image::OutputRoom* room) {
  std::vector<uint8_t> out;
  const size_t reserve = std::min<uint64_t>({data.size() * 4, kMaxGzipReserve, limit});
  if (room && !room->take(reserve)) return base::fail("gzip: inflate: output too large");
  out.reserve(reserve);
  size_t pos = 0;
  bool any = false;
  while (pos < data.size()) {
    if (data.size() - pos <= 9 || data[pos] != 0x1F || data[pos + 1] != 0x8B) {
      if (!any) return base::fail("not a gzip stream");
      break;  // bytes after the last member are ignored
    }
    auto start = skip_gzip_header(data, pos);
    if (!start) return base::fail(start.error());
    const size_t before = out.size();
    std::span<const uint8_t> rest(data.data() + *start, data.size() - *start);
    auto used = image::inflate::inflate_into(rest, out, limit - before, room);
    if (!used) return base::fail("gzip: " + used.error());
    pos = *start + *used;
    if (data.size() - pos < 8) return base::fail("gzip: truncated trailer");
    const uint32_t crc = image::inflate::crc32(out.data() + before, out.size() - before);
    if (le32(&data[pos]) != crc) return base::fail("gzip: CRC mismatch");
    if (le32(&data[pos + 4]) != static_cast<uint32_t>(out.size() - before)) {
      return base::fail("gzip: length mismatch");
    }
    pos += 8;
    any = true;
    // Each member opens (zero-fills) all the reserved room of an empty
    // buffer: after an empty member the reserve goes, once (its room stays
    // taken until the decode ends), so that a run of empty members costs
    // next to nothing each.
    if (out.empty() && out.capacity() > kEmptyMemberRoom) out = std::vector<uint8_t>();
  }
  return out;
}

bool has_content_encoding(const Headers& headers) {
  auto coding = find_header(headers, "content-encoding");
  if (!coding) return false;
  std::string value = lower_ascii(*coding);
  return value.find("br") != std::string::npos || value.find("gzip") != std::string::npos ||
         value.find("deflate") != std::string::npos;
}

base::Result<std::vector<uint8_t>> decode_content(const Headers& headers,
                                                  std::vector<uint8_t> bytes) {
  DecodeLease lease;  // counts while decoding; the caller owns the result
  return decode_within(headers, std::move(bytes), kMaxGzipOutput, lease);
}

base::Result<std::shared_ptr<const std::vector<uint8_t>>> decode_response_body(Headers& headers,
                                                                              std::vector<uint8_t> bytes,
                                                                              uint64_t limit) {
  if (!has_content_encoding(headers)) return std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  DecodeLease lease;
  auto decoded = decode_within(headers, std::move(bytes), limit, lease);
  if (!decoded) return base::fail(decoded.error());
  std::erase_if(headers, [](const auto& field) {
    return equals_ignoring_ascii_case(field.first, "content-encoding") ||
           equals_ignoring_ascii_case(field.first, "content-length");
  });
  return lease.hand_over(std::move(*decoded));
}

}  // namespace net
