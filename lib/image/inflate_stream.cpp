#include "image/inflate_stream.h"
#include "image/deflate_tables.h"

#include <algorithm>
#include <utility>

namespace image::inflate {
namespace {

using namespace deflate_tables;

constexpr size_t kHistory = 32768;
// Decoded input is dropped from the front once this much of it has piled up.
constexpr size_t kCompactAt = 65536;
constexpr int32_t kNoCode = -1, kNeedInput = -2;

}  // namespace

InflateStream::InflateStream(uint64_t limit) : history_(new uint8_t[kHistory]), limit_(limit) {}

void InflateStream::push(std::span<const uint8_t> bytes) {
  if (pos_ >= kCompactAt) {
    in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(pos_));
    pos_ = 0;
  }
  in_.insert(in_.end(), bytes.begin(), bytes.end());
}

bool InflateStream::need(uint32_t n) {
  while (count_ < n) {
    if (pos_ >= in_.size()) return false;
    bits_ |= uint64_t{in_[pos_++]} << count_;
    count_ += 8;
  }
  return true;
}

uint32_t InflateStream::take(uint32_t n) {
  uint32_t v = static_cast<uint32_t>(bits_ & ((uint64_t{1} << n) - 1));
  bits_ >>= n;
  count_ -= n;
  return v;
}

// Bit by bit through the canonical code: a symbol, kNoCode when the bits
// match no code, kNeedInput when the input ends first.
int32_t InflateStream::decode(const Code& code) {
  int32_t value = 0, first = 0, index = 0;
  for (uint32_t len = 1; len < 16; ++len) {
    if (!need(1)) return kNeedInput;
    value |= static_cast<int32_t>(take(1));
    int32_t count = code.count[len];
    if (value - first < count) return code.symbol[index + value - first];
    index += count;
    first = (first + count) << 1;
    value <<= 1;
  }
  return kNoCode;
}

InflateStream::Step InflateStream::fail(const char* message) {
  error_ = message;
  return Step::Error;
}

// Fails only on an over-subscribed code; an incomplete one is taken.
const char* InflateStream::build(Code& code, const uint8_t* lengths, uint32_t n) {
  std::fill(std::begin(code.count), std::end(code.count), 0);
  for (uint32_t s = 0; s < n; ++s) ++code.count[lengths[s]];
  code.count[0] = 0;
  int32_t left = 1;
  for (uint32_t len = 1; len < 16; ++len) {
    left = left * 2 - code.count[len];
    if (left < 0) return "inflate: over-subscribed Huffman code";
  }
  uint16_t offsets[16];
  offsets[1] = 0;
  for (uint32_t len = 1; len < 15; ++len) offsets[len + 1] = static_cast<uint16_t>(offsets[len] + code.count[len]);
  for (uint32_t s = 0; s < n; ++s)
    if (lengths[s]) code.symbol[offsets[lengths[s]]++] = static_cast<uint16_t>(s);
  return nullptr;
}

void InflateStream::emit(uint8_t byte, std::vector<uint8_t>& out) {
  out.push_back(byte);
  history_[produced_ % kHistory] = byte;
  ++produced_;
}

// A block header, read whole or not at all (the reader goes back to the
// block's start when the input ends inside it).
InflateStream::Step InflateStream::header() {
  if (last_) {
    // The bits left in the last byte are padding; whole bytes read ahead go back.
    pos_ -= count_ / 8;
    bits_ = 0;
    count_ = 0;
    state_ = State::End;
    return Step::Ok;
  }
  const Mark start = mark();
  if (!need(3)) return Step::More;
  const bool last = take(1) != 0;
  const uint32_t type = take(2);
  Step step = Step::Ok;
  if (type == 0) {
    take(count_ % 8);
    if (!need(32)) {
      step = Step::More;
    } else {
      uint32_t len = take(16), nlen = take(16);
      if ((len ^ nlen) != 0xFFFF) return fail("inflate: stored block length mismatch");
      stored_left_ = len;
      state_ = State::Stored;
    }
  } else if (type == 1) {
    // The fixed codes are made once: a stream of tiny fixed blocks (or of
    // tiny gzip members) would otherwise make them again every few bits.
    static const std::pair<Code, Code> fixed = [] {
      std::pair<Code, Code> codes;
      uint8_t lengths[288];
      std::fill(lengths, lengths + 144, 8);
      std::fill(lengths + 144, lengths + 256, 9);
      std::fill(lengths + 256, lengths + 280, 7);
      std::fill(lengths + 280, lengths + 288, 8);
      build(codes.first, lengths, 288);
      std::fill(lengths, lengths + 30, 5);
      build(codes.second, lengths, 30);
      return codes;
    }();
    literal_ = fixed.first;
    distance_ = fixed.second;
    state_ = State::Codes;
  } else if (type == 2) {
    step = dynamic_tables();
    if (step == Step::Ok) state_ = State::Codes;
  } else {
    return fail("inflate: invalid block type");
  }
  if (step == Step::More) {
    back_to(start);
    return step;
  }
  if (step == Step::Ok) last_ = last;
  return step;
}

InflateStream::Step InflateStream::dynamic_tables() {
  if (!need(14)) return Step::More;
  const uint32_t hlit = take(5), hdist = take(5), hclen = take(4) + 4;
  if (hlit > 29 || hdist > 29) return fail("inflate: bad dynamic header");
  const uint32_t nlit = hlit + 257, ndist = hdist + 1, total = nlit + ndist;
  uint8_t lengths[320] = {};
  for (uint32_t i = 0; i < hclen; ++i) {
    if (!need(3)) return Step::More;
    lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(take(3));
  }
  Code lencode;
  if (const char* bad = build(lencode, lengths, 19)) return fail(bad);
  std::fill(lengths, lengths + 19, 0);
  for (uint32_t n = 0; n < total;) {
    int32_t sym = decode(lencode);
    if (sym == kNeedInput) return Step::More;
    if (sym < 0) return fail("inflate: invalid Huffman code");
    if (sym < 16) {
      lengths[n++] = static_cast<uint8_t>(sym);
      continue;
    }
    uint8_t value = 0;
    uint32_t repeat = 0;
    if (sym == 16) {
      if (n == 0) return fail("inflate: repeat with no previous length");
      if (!need(2)) return Step::More;
      value = lengths[n - 1];
      repeat = 3 + take(2);
    } else if (sym == 17) {
      if (!need(3)) return Step::More;
      repeat = 3 + take(3);
    } else {
      if (!need(7)) return Step::More;
      repeat = 11 + take(7);
    }
    if (n + repeat > total) return fail("inflate: code lengths overflow");
    std::fill(lengths + n, lengths + n + repeat, value);
    n += repeat;
  }
  if (lengths[256] == 0) return fail("inflate: missing end-of-block code");
  if (const char* bad = build(literal_, lengths, nlit)) return fail(bad);
  if (const char* bad = build(distance_, lengths + nlit, ndist)) return fail(bad);
  return Step::Ok;
}

InflateStream::Step InflateStream::stored(std::vector<uint8_t>& out, size_t end) {
  while (stored_left_ > 0 && out.size() < end) {
    uint8_t byte;
    if (count_ >= 8) {
      byte = static_cast<uint8_t>(take(8));
    } else if (pos_ < in_.size()) {
      byte = in_[pos_++];
    } else {
      return Step::More;
    }
    if (produced_ >= limit_) return fail("inflate: output too large");
    emit(byte, out);
    --stored_left_;
  }
  if (stored_left_ == 0) state_ = State::Header;
  return Step::Ok;
}

// The failure of a stream the input cuts short, as `inflate` reports it: its
// reader takes the bits past the end as zeros, so a cut stored block, or a
// cut block header whose bits read as a stored block's, is a truncated
// stored block; every other cut is a truncated stream.
const char* InflateStream::truncation() {
  bool stored = state_ == State::Stored;
  if (state_ == State::Header) {
    const Mark start = mark();
    need(3);  // the bits the input lacks stay zero
    stored = (bits_ >> 1 & 3) == 0;
    back_to(start);
  }
  return stored ? "inflate: truncated stored block" : "inflate: truncated stream";
}

// Literals and matches, each read whole or not at all.
InflateStream::Step InflateStream::codes(std::vector<uint8_t>& out, size_t end) {
  while (out.size() < end) {
    const Mark start = mark();
    int32_t sym = decode(literal_);
    if (sym == kNeedInput) {
      back_to(start);
      return Step::More;
    }
    if (sym < 0) return fail("inflate: invalid Huffman code");
    if (sym < 256) {
      if (produced_ >= limit_) return fail("inflate: output too large");
      emit(static_cast<uint8_t>(sym), out);
      continue;
    }
    if (sym == 256) {
      state_ = State::Header;
      return Step::Ok;
    }
    if (sym > 285) return fail("inflate: bad length symbol");
    sym -= 257;
    if (!need(kLengthExtra[sym])) {
      back_to(start);
      return Step::More;
    }
    const uint32_t length = kLengthBase[sym] + take(kLengthExtra[sym]);
    int32_t dsym = decode(distance_);
    if (dsym == kNeedInput) {
      back_to(start);
      return Step::More;
    }
    if (dsym < 0) return fail("inflate: invalid Huffman code");
    if (dsym > 29) return fail("inflate: bad distance symbol");
    if (!need(kDistExtra[dsym])) {
      back_to(start);
      return Step::More;
    }
    const uint32_t distance = kDistBase[dsym] + take(kDistExtra[dsym]);
    if (distance > produced_) return fail("inflate: distance too far back");
    copy_length_ = length;
    copy_distance_ = distance;
    state_ = State::Copy;
    return copy(out, end);
  }
  return Step::Ok;
}

InflateStream::Step InflateStream::copy(std::vector<uint8_t>& out, size_t end) {
  while (copy_length_ > 0 && out.size() < end) {
    if (produced_ >= limit_) return fail("inflate: output too large");
    emit(history_[(produced_ - copy_distance_) % kHistory], out);
    --copy_length_;
  }
  if (copy_length_ == 0) state_ = State::Codes;
  return Step::Ok;
}

base::Result<bool> InflateStream::read(std::vector<uint8_t>& out, size_t max) {
  const size_t end = out.size() + max;
  for (;;) {
    if (state_ == State::End) return true;
    if (error_) return base::fail(error_);
    if (out.size() >= end) return false;
    Step step = Step::Ok;
    switch (state_) {
      case State::Header: step = header(); break;
      case State::Stored: step = stored(out, end); break;
      case State::Codes: step = codes(out, end); break;
      case State::Copy: step = copy(out, end); break;
      case State::End: break;
    }
    if (step == Step::Error) return base::fail(error_);
    if (step == Step::More) {
      if (finished_) return base::fail(error_ = truncation());
      return false;
    }
  }
}

}  // namespace image::inflate
