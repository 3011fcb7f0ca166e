// A response body whose Content-Encoding (gzip, deflate or br) is undone while
// it arrives: each read decodes what has come so far, at most the bytes asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/result.h"
#include "image/brotli.h"
#include "image/inflate_stream.h"
#include "net/body.h"

namespace net {

class DecodingBody {
 public:
  enum class Coding : uint8_t { Gzip, Deflate, Brotli };
  // Decodes `raw` within `limit` output bytes in all (at most kMaxBrotliOutput for brotli).
  DecodingBody(Body raw, Coding coding, uint64_t limit);

  // Decoded bytes into `out`, as soon as any can be made from the input that
  // has come; 0 at the end. The error texts are those of the whole-body decode,
  // but where inflate meets two faults: past the limit, or in a body cut short
  // (whose missing bits the whole decode reads as zeros), it may name the other.
  base::Result<size_t> read(uint8_t* out, size_t size);
  // Input bytes held and not yet read: a header or trailer still coming, or
  // input the inflate stream has not been given yet.
  size_t held() const { return pending_.size() - pending_pos_; }

 private:
  enum class Phase : uint8_t { Header, Body, Trailer, Done };
  // The count read handed out, none when more input is needed first.
  using Step = base::Result<std::optional<size_t>>;
  Step header();
  Step body(uint8_t* out, size_t size);
  Step trailer();
  base::Result<void> pull();
  // Hands the inflate stream the next slice of the input held; false when
  // there is no stream or nothing held for it.
  bool feed();
  void start_body(size_t header_size);
  // Drops what has come of a gzip header's name or comment while its NUL has
  // not: a header that never ends is then neither held whole nor scanned
  // again from its start at every read.
  void drop_open_header_text();
  std::span<const uint8_t> unread() const { return std::span(pending_).subspan(pending_pos_); }
  base::Result<std::optional<size_t>> fail(const std::string& reason) const;

  Body raw_;
  const Coding coding_;
  const uint64_t limit_;
  Phase phase_ = Phase::Header;
  bool raw_ended_ = false;
  bool zlib_ = false;     // deflate: a zlib stream (else raw DEFLATE)
  bool members_ = false;  // gzip: a member has ended
  // Raw input not yet read (from pending_pos_ on). The inflate stream gets it
  // in slices, and gives back what follows the end of its member, so that a
  // body of many small members costs a slice, not all the input that has
  // come, for each one.
  std::vector<uint8_t> pending_;
  size_t pending_pos_ = 0;
  std::vector<uint8_t> piece_;
  std::unique_ptr<image::inflate::InflateStream> stream_;
  std::unique_ptr<image::brotli::Stream> brotli_;
  uint32_t sum_ = 0;  // the CRC-32 (gzip) or Adler-32 (zlib) of the member so far
  uint64_t member_size_ = 0;
  uint64_t produced_ = 0;
};

// The streaming decode of a body with these headers; none without a known coding.
std::optional<DecodingBody::Coding> streamed_coding(const Headers& headers);

}  // namespace net
