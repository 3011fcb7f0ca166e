/*
 * Puts received bytes back in order and tracks which sent bytes still await acknowledgement or
 * resending. On the receiving side insert() puts bytes into a contiguous queue starting at
 * `consumed` or into a map of out-of-order pieces, and read(), take_contiguous() and discard()
 * move `consumed` forward. On the sending side the queue holds the offsets from `base` to
 * written_end(): next_chunk() hands out ranges, acknowledge() frees the front and retransmit()
 * queues lost ranges again. Nothing here locks, so callers must serialize access.
 */
#include "net/quic_buffers.h"

#include <algorithm>
#include <cstring>

namespace net::quic {

void ByteQueue::drop_front(size_t n) {
  head_ += std::min(n, size());
  // Compact once the dropped prefix is at least half of the storage.
  if (head_ >= 65536 && head_ * 2 >= bytes_.size()) {
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<ptrdiff_t>(head_));
    head_ = 0;
  }
  // An emptied queue starts over at once, so small queues reuse their storage without waiting for
  // the threshold above.
  if (head_ == bytes_.size()) clear();
}

std::expected<uint64_t, RecvBuffer::Error> RecvBuffer::insert(uint64_t offset, std::span<const uint8_t> bytes,
                                                              bool end_flag) {
  const uint64_t end = offset + bytes.size();
  // A known final size can neither change nor be exceeded: with 10, a frame ending at 12 fails,
  // and so does an end flag at 8.
  if (final_size) {
    if ((end_flag && end != *final_size) || end > *final_size) return std::unexpected(Error::kFinalSize);
  } else if (end_flag) {
    if (end < highest) return std::unexpected(Error::kFinalSize);
    final_size = end;
  }
  // Counts new offsets only, so a duplicate yields 0; with `highest` at 100, a frame covering
  // 80..130 yields 30.
  const uint64_t growth = end > highest ? end - highest : 0;
  highest = std::max(highest, end);
  const uint64_t contiguous_end = consumed + contiguous_.size();
  if (end <= contiguous_end) return growth;
  if (offset <= contiguous_end) {
    append_from(offset, bytes);
    // The new bytes may reach held pieces. With the queue ending at 10 and a piece 15..20, a frame
    // 8..16 extends it to 16, then the piece supplies 16..20.
    while (!pieces_.empty() && pieces_.begin()->first <= consumed + contiguous_.size()) {
      auto node = pieces_.extract(pieces_.begin());
      append_from(node.key(), node.mapped());
    }
    return growth;
  }
  // Out of order: store only the gaps between pieces already held. Bytes
  // that continue the piece before them are appended to it, so a run of
  // frames behind one hole is held as one piece. A piece is never put in
  // front of the one after it: that would copy the later piece again for
  // every frame of a run sent backwards.
  uint64_t at = offset;
  // The piece before `it` starts at or below `offset` and may already cover the frame's first
  // bytes, so `at` skips past it.
  auto it = pieces_.upper_bound(offset);
  auto before = pieces_.end();
  if (it != pieces_.begin()) {
    before = std::prev(it);
    at = std::max(at, piece_end(before));
  }
  while (at < end) {
    // Each round fills the gap before `it`, then jumps over that piece. A frame 10..40 over pieces
    // 15..20 and 30..35 stores 10..15, 20..30 and 35..40.
    const uint64_t gap_end = it == pieces_.end() ? end : std::min(end, it->first);
    if (at < gap_end) {
      auto first = bytes.begin() + static_cast<ptrdiff_t>(at - offset);
      auto last = first + static_cast<ptrdiff_t>(gap_end - at);
      if (before != pieces_.end() && piece_end(before) == at) {
        before->second.insert(before->second.end(), first, last);
      } else {
        if (pieces_.size() >= kMaxPieces) return std::unexpected(Error::kFragmented);
        pieces_.emplace_hint(it, at, Bytes(first, last));
      }
    }
    if (it == pieces_.end()) break;
    at = std::max(at, piece_end(it));
    before = it++;
  }
  return growth;
}

// Needs `offset` at or below the contiguous end, as the unsigned subtraction would wrap otherwise;
// both callers check this first.
void RecvBuffer::append_from(uint64_t offset, std::span<const uint8_t> bytes) {
  const uint64_t contiguous_end = consumed + contiguous_.size();
  if (offset + bytes.size() <= contiguous_end) return;
  contiguous_.append(bytes.subspan(contiguous_end - offset));
}

Bytes RecvBuffer::take_contiguous() {
  Bytes out(contiguous_.data(), contiguous_.data() + contiguous_.size());
  consumed += out.size();
  contiguous_.clear();
  return out;
}

size_t RecvBuffer::read(std::span<uint8_t> out) {
  const size_t n = std::min(out.size(), contiguous_.size());
  std::memcpy(out.data(), contiguous_.data(), n);
  contiguous_.drop_front(n);
  consumed += n;
  return n;
}

uint64_t RecvBuffer::discard() {
  const uint64_t before = consumed;
  // With a known final size `consumed` jumps to it, so finished() turns true; otherwise only the
  // contiguous bytes count, though the pieces are dropped too.
  consumed = final_size ? std::max(consumed, *final_size) : consumed + contiguous_.size();
  contiguous_.clear();
  pieces_.clear();
  return consumed - before;
}

std::optional<SendBuffer::Chunk> SendBuffer::next_chunk(uint64_t maximum, uint64_t credit, uint64_t stream_credit) {
  const uint64_t end = written_end();
  // Lost ranges ignore both credits, because their offsets were within the limits when first sent.
  if (!resend_.empty()) {
    auto& range = resend_.front();
    const uint64_t length = std::min(maximum, range.end - range.start);
    const uint64_t offset = range.start;
    // `offset` and `length` are copies, since pop_front() ends the life of `range`.
    if (length == range.end - range.start) resend_.pop_front();
    else range.start += length;
    Chunk chunk{offset, length, false, false};
    if (offset + length == end && end_requested) {
      chunk.end = true;
      end_sent = true;
      end_lost = false;
    }
    return chunk;
  }
  // `credit` is an amount while `stream_credit` is an absolute offset: with `next` 100, 50 and 120
  // give a limit of 120. The outer max keeps the limit from falling below `next`.
  const uint64_t limit = std::max(next, std::min(next + credit, stream_credit));
  const uint64_t stop = std::min(limit, end);
  if (next < stop && maximum > 0) {
    const uint64_t length = std::min(maximum, stop - next);
    Chunk chunk{next, length, false, true};
    next += length;
    if (next == end && end_requested) {
      chunk.end = true;
      end_sent = true;
      end_lost = false;
    }
    return chunk;
  }
  // An empty chunk carries the end when it was requested after the last byte went out, or was
  // lost.
  if (next == end && end_requested && !end_acked && (!end_sent || end_lost)) {
    end_sent = true;
    end_lost = false;
    return Chunk{next, 0, true, false};
  }
  return std::nullopt;
}

// Mirrors the three cases of next_chunk() and must change along with it.
bool SendBuffer::has_pending(uint64_t credit, uint64_t stream_credit) const {
  if (!resend_.empty()) return true;
  const uint64_t end = written_end();
  const uint64_t limit = std::max(next, std::min(next + credit, stream_credit));
  if (next < std::min(limit, end)) return true;
  return next == end && end_requested && !end_acked && (!end_sent || end_lost);
}

void SendBuffer::copy(uint64_t offset, uint64_t length, uint8_t* out) const {
  std::memcpy(out, data_.data() + (offset - base), length);
}

void SendBuffer::acknowledge(uint64_t offset, uint64_t length) {
  if (offset + length > base) {
    acked_.insert(std::max(offset, base), offset + length);
    // A late acknowledgement cancels a resend that is still queued.
    resend_.remove(offset, offset + length);
  }
  // Only a range that reaches `base` frees bytes. After 10..20 is acknowledged with `base` at 0
  // nothing moves; 0..10 then takes `base` to 20.
  while (!acked_.empty() && acked_.front().start <= base) {
    const uint64_t range_end = acked_.front().end;
    data_.drop_front(std::min<uint64_t>(range_end - base, data_.size()));
    base = std::max(base, range_end);
    acked_.pop_front();
  }
}

void SendBuffer::retransmit(uint64_t offset, uint64_t length, bool end) {
  const uint64_t from = std::max(offset, base);
  const uint64_t to = std::min(offset + length, next);
  if (from < to) {
    RangeSet lost;
    lost.insert(from, to);
    // Parts acknowledged out of order are cut out, so a lost packet's range resends only what is
    // still missing.
    for (const auto& r : acked_.ranges()) lost.remove(r.start, r.end);
    for (const auto& r : lost.ranges()) resend_.insert(r.start, r.end);
  }
  if (end && !end_acked) end_lost = true;
}

void SendBuffer::clear() {
  data_.clear();
  acked_.clear();
  resend_.clear();
}

}  // namespace net::quic
