// QUIC stream and CRYPTO buffers: reassembly of received bytes and the
// retransmission state of sent ones.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "net/quic_wire.h"

namespace net::quic {

// A byte queue that drops from the front without moving the rest each time.
class ByteQueue {
 public:
  size_t size() const { return bytes_.size() - head_; }
  bool empty() const { return size() == 0; }
  const uint8_t* data() const { return bytes_.data() + head_; }
  void append(std::span<const uint8_t> more) { bytes_.insert(bytes_.end(), more.begin(), more.end()); }
  void drop_front(size_t n);
  void clear() {
    bytes_.clear();
    head_ = 0;
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t head_ = 0;
};

// The receiving half of a stream, or the CRYPTO data of one space.
class RecvBuffer {
 public:
  enum class Error { kFinalSize, kFragmented };
  // The most pieces held out of order. Bytes that continue a piece join it,
  // so this bounds the holes a peer keeps open, not the frames it sends.
  static constexpr size_t kMaxPieces = 4096;

  // Stores `bytes` at `offset`; the growth of the highest offset seen.
  std::expected<uint64_t, Error> insert(uint64_t offset, std::span<const uint8_t> bytes, bool end);
  Bytes take_contiguous();
  // Copies up to out.size() contiguous bytes and consumes them.
  size_t read(std::span<uint8_t> out);
  // Drops everything held; how far the consumed offset moved.
  uint64_t discard();

  std::optional<uint64_t> final_size;
  uint64_t consumed = 0;
  uint64_t highest = 0;
  size_t contiguous_size() const { return contiguous_.size(); }
  bool finished() const { return final_size && consumed == *final_size; }

 private:
  using Pieces = std::map<uint64_t, Bytes>;
  static uint64_t piece_end(Pieces::const_iterator piece) { return piece->first + piece->second.size(); }
  void append_from(uint64_t offset, std::span<const uint8_t> bytes);
  ByteQueue contiguous_;
  Pieces pieces_;
};

// The sending half of a stream, or the CRYPTO data of one space.
class SendBuffer {
 public:
  struct Chunk {
    uint64_t offset;
    uint64_t length;
    bool end;
    bool fresh;  // new bytes, not a retransmission
  };

  void write(std::span<const uint8_t> bytes) { data_.append(bytes); }
  // The next bytes to send: lost ranges first, then new bytes within
  // `credit` (new-data credit of the connection) and `stream_credit`.
  std::optional<Chunk> next_chunk(uint64_t maximum, uint64_t credit, uint64_t stream_credit);
  // Copies the bytes of a chunk.
  void copy(uint64_t offset, uint64_t length, uint8_t* out) const;
  void acknowledge(uint64_t offset, uint64_t length);
  void retransmit(uint64_t offset, uint64_t length, bool end);
  void clear();

  uint64_t base = 0;
  uint64_t next = 0;
  bool end_requested = false;
  bool end_sent = false;
  bool end_acked = false;
  bool end_lost = false;
  uint64_t written_end() const { return base + data_.size(); }
  size_t buffered() const { return data_.size(); }
  // Whether a chunk would come out given these credits.
  bool has_pending(uint64_t credit, uint64_t stream_credit) const;
  // Everything written is acknowledged, the end included when requested.
  bool all_acked() const { return data_.empty() && (!end_requested || end_acked); }

 private:
  ByteQueue data_;
  RangeSet acked_;
  RangeSet resend_;
};

}  // namespace net::quic
