/*
 * Turns a compressed response body into decoded bytes in step with its arrival. read() drives a
 * small state machine: the header, body and trailer phases each report a count, an error or a need
 * for input, which is met first from bytes already held and then from the connection. Gzip and
 * deflate input passes through one pending buffer that these phases share, while brotli input goes
 * straight to its own decoder. A gzip body returns to the header phase after each member, so
 * joined members decode as one.
 */
#include "net/decoding_body.h"

#include <algorithm>
#include <cstring>

#include "image/inflate.h"
#include "net/ascii.h"
#include "net/stats.h"

namespace net {
namespace {

// Raw bytes taken from the connection at a time.
constexpr size_t kRawPiece = 65'536;
// Raw bytes given to the inflate stream at a time.
constexpr size_t kFeedSlice = 4'096;
// Input already given to the inflate stream that stays held, so that what
// follows the end of a member is there to read again without a copy.
constexpr size_t kKeptBehind = 2 * kFeedSlice;
constexpr uint8_t kGzipMagic[2] = {0x1F, 0x8B};

uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Needs two bytes. The first must name method 8 (DEFLATE) with a window size in range, and both
// together must divide by 31: 78 9C passes, as 0x78 & 0x8F is 8 and 30876 is 31 * 996.
bool is_zlib_header(std::span<const uint8_t> data) {
  return (data[0] & 0x8F) == 8 && (data[0] * 256u + data[1]) % 31 == 0;
}

}  // namespace

std::optional<DecodingBody::Coding> streamed_coding(const Headers& headers) {
  auto coding = find_header(headers, "content-encoding");
  if (!coding) return std::nullopt;
  // The same choice as the whole-body decode: br first, then gzip, then deflate.
  std::string value = lower_ascii(*coding);
  // A match anywhere in the value counts, so "x-gzip" is gzip and "gzip, br" is taken as Brotli.
  if (value.find("br") != std::string::npos) return DecodingBody::Coding::Brotli;
  if (value.find("gzip") != std::string::npos) return DecodingBody::Coding::Gzip;
  if (value.find("deflate") != std::string::npos) return DecodingBody::Coding::Deflate;
  return std::nullopt;
}

DecodingBody::DecodingBody(Body raw, Coding coding, uint64_t limit)
    : raw_(std::move(raw)), coding_(coding), limit_(coding == Coding::Brotli ? std::min(limit, kMaxBrotliOutput) : limit) {
  if (coding_ == Coding::Brotli) brotli_ = std::make_unique<image::brotli::Stream>(limit_);
}

base::Result<std::optional<size_t>> DecodingBody::fail(const std::string& reason) const {
  return base::fail((coding_ == Coding::Gzip ? "gzip: " : "deflate: ") + reason);
}

base::Result<size_t> DecodingBody::read(uint8_t* out, size_t size) {
  if (size == 0) return 0;
  for (;;) {
    Step step = phase_ == Phase::Header    ? header()
                : phase_ == Phase::Body    ? body(out, size)
                : phase_ == Phase::Trailer ? trailer()
                                           : Step(size_t{0});
    if (!step) return base::fail(step.error());
    // A count of 0 ends the body only in phase Done; elsewhere it means that the phase moved on
    // without output, as when a member ends with no bytes left.
    if (*step && (**step > 0 || phase_ == Phase::Done)) return **step;
      if (*step) continue;  // a header or trailer was read: on to the next phase
    if (feed()) continue;
    if (auto pulled = pull(); !pulled) return base::fail(pulled.error());
  }
}

base::Result<void> DecodingBody::pull() {
  if (raw_ended_) return {};
  uint8_t raw[kRawPiece];
  auto n = raw_.read(raw, sizeof raw);
  if (!n) return base::fail(n.error());
  if (*n == 0) {
    raw_ended_ = true;
    // finish() must follow the last input byte. With input still held, feed() calls it after the
    // last slice instead.
    if (stream_ && unread().empty()) stream_->finish();
    if (brotli_) brotli_->finish();
  } else if (brotli_) {
    brotli_->push({raw, *n});
  } else {
    // Cut the read part only once it is at least half the buffer, so moving the rest down stays
    // cheap. At position 50,000 of 70,000, 41,808 bytes go and 8,192 stay behind.
    if (pending_pos_ > kKeptBehind && pending_pos_ * 2 >= pending_.size()) {
      const size_t drop = pending_pos_ - kKeptBehind;
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(drop));
      pending_pos_ -= drop;
    }
    pending_.insert(pending_.end(), raw, raw + *n);
  }
  return {};
}

bool DecodingBody::feed() {
  if (!stream_ || unread().empty()) return false;
  const auto slice = unread().first(std::min(unread().size(), kFeedSlice));
  stream_->push(slice);
  pending_pos_ += slice.size();
  if (raw_ended_ && unread().empty()) stream_->finish();
  return true;
}

void DecodingBody::start_body(size_t header_size) {
  pending_pos_ += header_size;
  // The new stream gets what earlier members left of the limit, which covers the whole body.
  stream_ = std::make_unique<image::inflate::InflateStream>(limit_ - produced_);
  if (!feed() && raw_ended_) stream_->finish();
  sum_ = zlib_ ? 1 : 0;
  member_size_ = 0;
  phase_ = Phase::Body;
}

DecodingBody::Step DecodingBody::header() {
  if (coding_ == Coding::Brotli) {
    phase_ = Phase::Body;
    return size_t{0};
  }
  const auto held = unread();
  if (coding_ == Coding::Deflate) {
    if (held.size() < 2 && !raw_ended_) return std::nullopt;
    // Some servers label raw DEFLATE "deflate": without a zlib header it is that.
    zlib_ = held.size() >= 2 && is_zlib_header(held);
    if (zlib_ && (held[1] & 0x20)) return fail("zlib preset dictionary not supported");
    // Raw DEFLATE has no header: the bytes looked at are already data and must reach the stream.
    start_body(zlib_ ? 2 : 0);
    return size_t{0};
  }
  const bool magic = held.size() >= 2 && std::memcmp(held.data(), kGzipMagic, 2) == 0;
  // A gzip header has at least 10 bytes. Fewer are waited for only while they can still begin one;
  // two bytes without the magic settle it at once.
  if (held.size() <= 9 && !raw_ended_ && (held.size() < 2 || magic)) return std::nullopt;
  if (held.size() <= 9 || !magic) {
    // An empty body is an empty stream, as in the whole-body decode.
    if (!members_ && !held.empty()) return base::fail("not a gzip stream");
    phase_ = Phase::Done;  // bytes after the last member are ignored
    return size_t{0};
  }
  auto end = gzip_header_end(pending_, pending_pos_);
  // This must match the error text of gzip_header_end(), or a header split between two reads would
  // fail the body instead of waiting.
  if (!end && end.error() == "gzip: truncated header" && !raw_ended_) {
    drop_open_header_text();
    return std::nullopt;
  }
  if (!end) return base::fail(end.error());
  start_body(*end - pending_pos_);
  return size_t{0};
}

void DecodingBody::drop_open_header_text() {
  const auto held = unread();
  const uint8_t flags = held[3];
  size_t p = 10;
  if (flags & 4) {
    if (held.size() < 12) return;
    p += 2 + (held[10] | size_t(held[11]) << 8);
  }
  // Name (8) and comment (16) come in this order. Cutting back to the field's first byte leaves it
  // open, and later input carries it on: a name from offset 10 with 5,000 bytes and no NUL keeps
  // only the 10 bytes before it.
  for (uint8_t field : {uint8_t(8), uint8_t(16)}) {
    if (!(flags & field)) continue;
    if (p >= held.size()) return;
    auto nul = std::find(held.begin() + static_cast<std::ptrdiff_t>(p), held.end(), uint8_t{0});
    if (nul == held.end()) {
      pending_.resize(pending_pos_ + p);
      return;
    }
    p = static_cast<size_t>(nul - held.begin()) + 1;
  }
}

DecodingBody::Step DecodingBody::body(uint8_t* out, size_t size) {
  piece_.clear();
  if (brotli_) {
    // Bytes after the last meta-block are ignored.
    auto ended = brotli_->read(piece_, size);
    if (!ended) return base::fail(ended.error());
    if (*ended) phase_ = Phase::Done;
    produced_ += piece_.size();
    stats::decoded_bytes.fetch_add(piece_.size());
    if (!piece_.empty()) std::memcpy(out, piece_.data(), piece_.size());
    if (piece_.empty() && !*ended) return std::nullopt;
    return piece_.size();
  }
  auto ended = stream_->read(piece_, size);
  if (!ended) return fail(ended.error());
  sum_ = coding_ == Coding::Gzip ? image::inflate::crc32(piece_.data(), piece_.size(), sum_)
         : zlib_                 ? image::inflate::adler32(piece_.data(), piece_.size(), sum_)
                                 : 0;
  member_size_ += piece_.size();
  produced_ += piece_.size();
  stats::decoded_bytes.fetch_add(piece_.size());
  if (!piece_.empty()) std::memcpy(out, piece_.data(), piece_.size());
  if (*ended) {
    // What follows the member is the end of the input given to the stream,
    // which is still held unless the stream kept more than was kept behind.
    auto rest = stream_->rest();
    // Step back over the unused input: with 4,096 bytes given and 100 unused, the position becomes
    // 3,996, where the trailer starts.
    if (rest.size() <= pending_pos_) {
      pending_pos_ -= rest.size();
    } else {
      // Here the buffer no longer reaches back far enough, so what the stream returned takes the
      // place of the bytes before the position.
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pending_pos_));
      pending_.insert(pending_.begin(), rest.begin(), rest.end());
      pending_pos_ = 0;
    }
    // Without a stream feed() declines, so a short trailer is filled from the connection and its
    // bytes are not inflated.
    stream_.reset();
    phase_ = Phase::Trailer;
    return piece_.size();
  }
  if (piece_.empty()) return std::nullopt;
  return piece_.size();
}

DecodingBody::Step DecodingBody::trailer() {
  const size_t need = coding_ == Coding::Gzip ? 8 : zlib_ ? 4 : 0;
  const auto held = unread();
  if (held.size() < need) {
    if (raw_ended_) return fail(zlib_ ? "zlib: truncated checksum" : "truncated trailer");
    return std::nullopt;
  }
  if (coding_ == Coding::Gzip) {
    if (le32(held.data()) != sum_) return fail("CRC mismatch");
    // Gzip stores the length modulo 2^32, so a member of 4,294,967,301 bytes must say 5.
    if (le32(held.data() + 4) != static_cast<uint32_t>(member_size_)) return fail("length mismatch");
  } else if (zlib_ && be32(held.data()) != sum_) {
    return fail("zlib: checksum mismatch");
  }
  pending_pos_ += need;
  members_ = true;
  phase_ = coding_ == Coding::Gzip ? Phase::Header : Phase::Done;
  return size_t{0};
}

}  // namespace net
