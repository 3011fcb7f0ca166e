/*
 * Encodes and decodes QUIC wire data: varints, packet numbers, frames and transport parameters,
 * and keeps sets of number ranges. Parsing goes through Reader, a cursor over borrowed bytes that
 * returns nullopt instead of running past the end. decode_frame() reads the frame type and leaves
 * the fields to decode_body(); decoded frames hold spans into the packet, so its bytes must
 * outlive them. Malformed input comes back as a QuicError carrying a frame or transport parameter
 * error code. RangeSet holds half-open ranges in ascending order with a gap between neighbours,
 * which its binary searches depend on.
 */
#include "net/quic_wire.h"

#include <algorithm>
#include <set>

namespace net::quic {

QuicError transport_error(uint64_t code, std::string message) {
  return QuicError{std::move(message), code, false, true, false};
}

// Two bits of the first byte encode the length, which leaves 6, 14, 30 or 62 bits for the value.
size_t varint_size(uint64_t value) {
  if (value < 64) return 1;
  if (value < 16384) return 2;
  if (value < 1073741824) return 4;
  return 8;
}

void put_varint(Bytes& out, uint64_t value) {
  // Larger values are clamped, because their top bits would run into the length prefix.
  value = std::min(value, kMaxVarint);
  const size_t size = varint_size(value);
  const uint64_t prefix = size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3;
  // For 300 the size is 2 and the prefix 1, so the word is 0x012c | 0x4000 = 0x412c, written as
  // 0x41 0x2c, high byte first.
  const uint64_t word = value | (prefix << (8 * size - 2));
  for (size_t i = size; i-- > 0;) out.push_back(static_cast<uint8_t>(word >> (8 * i)));
}

void put_connection_close(Bytes& out, bool application, uint64_t code, std::span<const uint8_t> reason) {
  // Caps the reason at 256 bytes, so the frame size has a bound however long the text is.
  reason = reason.first(std::min<size_t>(reason.size(), 256));
  out.push_back(application ? 0x1d : 0x1c);
  put_varint(out, code);
  // The transport form has an extra field naming the frame type at fault; 0 means it is unknown.
  // The application form lacks the field.
  if (!application) out.push_back(0x00);
  put_varint(out, reason.size());
  out.insert(out.end(), reason.begin(), reason.end());
}

// On failure the position does not move, neither for an empty input nor for a value cut short.
std::optional<uint64_t> Reader::varint() {
  if (left() < 1) return std::nullopt;
  // The top two bits 0 to 3 give 1, 2, 4 or 8 bytes. For 0x41 0x2c they are 1, so two bytes are
  // read: 0x01 shifted up by 8, then 0x2c, which is 300.
  const size_t size = size_t{1} << (data[pos] >> 6);
  if (left() < size) return std::nullopt;
  uint64_t value = data[pos] & 0x3f;
  for (size_t i = 1; i < size; ++i) value = (value << 8) | data[pos + i];
  pos += size;
  return value;
}

std::optional<uint8_t> Reader::byte() {
  if (left() < 1) return std::nullopt;
  return data[pos++];
}

// The result is a view into data, not a copy. Comparing count with what is left, rather than
// adding it to pos, keeps a huge count from overflowing.
std::optional<std::span<const uint8_t>> Reader::bytes(uint64_t count) {
  if (count > left()) return std::nullopt;
  auto out = data.subspan(pos, count);
  pos += count;
  return out;
}

// Picks enough bytes for the receiver to tell the number from its neighbours, which takes a window
// more than twice the unacknowledged distance.
size_t packet_number_length(uint64_t next, std::optional<uint64_t> largest_acked) {
  uint64_t d = next + 1;
  // Without any acknowledgement the distance counts from the very start, hence next + 1 above.
  if (largest_acked) d = *largest_acked < next ? next - *largest_acked : 0;
  size_t bits = 0;
  while (bits < 64 && (d >> bits) != 0) ++bits;
  // With next 1000 and 900 acknowledged, the distance 100 has 7 bits and takes 1 byte. With 800
  // acknowledged, 200 has 8 bits and takes 2, since a window of 256 would be too small. The wire
  // format stops at 4 bytes.
  return std::min<size_t>(bits / 8 + 1, 4);
}

// Returns the number nearest to expected whose low bytes equal truncated. The length must be 1 to
// 4 and truncated must fit in it.
uint64_t decode_packet_number(uint64_t expected, uint64_t truncated, size_t length) {
  const uint64_t window = uint64_t{1} << (8 * length);
  const uint64_t half = window / 2;
  const uint64_t mask = window - 1;
  const uint64_t candidate = (expected & ~mask) | truncated;
  // With one byte, expected 250 and truncated 3, the candidate 3 is over half a window too low and
  // becomes 259. The last condition keeps the result below 2^62.
  if (expected >= half && candidate + half <= expected && candidate < (uint64_t{1} << 62) - window) {
    return candidate + window;
  }
  // The opposite case: expected 260 and truncated 250 give 506, which is more than 128 too high
  // and becomes 250. The second condition prevents wrapping below zero.
  if (candidate > expected + half && candidate >= window) return candidate - window;
  return candidate;
}

// Adds [a, b), merging it with ranges it overlaps or touches. An empty interval is ignored.
void RangeSet::insert(uint64_t a, uint64_t b) {
  if (a >= b) return;
  // Numbers that arrive mostly in order end in one of these two fast paths, which touch just the
  // last range.
  if (ranges_.empty() || a > ranges_.back().end) {
    ranges_.push_back({a, b});
    return;
  }
  if (a >= ranges_.back().start) {
    ranges_.back().end = std::max(ranges_.back().end, b);
    return;
  }
  // Finds the first range that ends at or after a. Inserting [5, 12) into [0, 5), [10, 15), [20,
  // 25) starts at [0, 5), which touches it, also absorbs [10, 15), and leaves [0, 15), [20, 25).
  auto first = std::lower_bound(ranges_.begin(), ranges_.end(), a,
                                [](const Range& r, uint64_t v) { return r.end < v; });
  auto last = first;
  Range merged{a, b};
  while (last != ranges_.end() && last->start <= b) {
    merged.start = std::min(merged.start, last->start);
    merged.end = std::max(merged.end, last->end);
    ++last;
  }
  // If nothing was absorbed, the erase is empty and its result is still the right place to insert.
  first = ranges_.erase(first, last);
  ranges_.insert(first, merged);
}

void RangeSet::remove(uint64_t a, uint64_t b) {
  if (a >= b) return;
  std::vector<Range> out;
  // One extra slot is enough, because only a range that contains [a, b) with room on both sides
  // splits in two.
  out.reserve(ranges_.size() + 1);
  for (const Range& r : ranges_) {
    if (r.end <= a || r.start >= b) {
      out.push_back(r);
      continue;
    }
    // Removing [3, 6) from [0, 10) keeps [0, 3) here and [6, 10) on the next line.
    if (r.start < a) out.push_back({r.start, a});
    if (r.end > b) out.push_back({b, r.end});
  }
  ranges_ = std::move(out);
}

// Gives the index of the first range ending above v and whether that range holds v. If it does
// not, the index is that of the next higher range, or the number of ranges if there is none.
std::pair<size_t, bool> RangeSet::find(uint64_t v) const {
  auto it = std::upper_bound(ranges_.begin(), ranges_.end(), v, [](uint64_t x, const Range& r) { return x < r.end; });
  const size_t index = static_cast<size_t>(it - ranges_.begin());
  return {index, it != ranges_.end() && v >= it->start};
}

// Drops the lowest ranges, which sit at the front.
void RangeSet::keep_highest(size_t count) {
  if (ranges_.size() > count) ranges_.erase(ranges_.begin(), ranges_.end() - static_cast<ptrdiff_t>(count));
}

namespace {

QuicError encoding(std::string message) { return transport_error(kFrameEncodingError, std::move(message)); }

constexpr uint64_t k2p62 = uint64_t{1} << 62;
// Limit on stream counts: a stream ID spends two of its 62 bits on the stream type.
constexpr uint64_t k2p60 = uint64_t{1} << 60;

// Fills f.ranges from the highest packet numbers down. Unlike in RangeSet, both ends of these
// ranges are inclusive. The delay goes into f.code as sent, without scaling.
std::optional<QuicError> decode_ack(Reader& in, Frame& f, bool ecn) {
  auto largest = in.varint();
  auto delay = in.varint();
  auto count = in.varint();
  auto first = in.varint();
  if (!largest || !delay || !count || !first) return encoding("truncated frame");
  if (*first > *largest) return encoding("ACK range below zero");
  f.offset = *largest;
  f.code = *delay;
  f.ranges.clear();
  f.ranges.reserve(std::min<uint64_t>(*count + 1, 17));
  f.ranges.push_back({*largest - *first, *largest});
  uint64_t smallest = *largest - *first;
  // The count comes from the peer: each pair costs at least two bytes, so the
  // loop ends with the packet however large the claim.
  for (uint64_t i = 0; i < *count; ++i) {
    auto gap = in.varint();
    auto length = in.varint();
    if (!gap || !length) return encoding("truncated frame");
    // Tested before subtracting, since unsigned values would wrap. With smallest 90, gap 3 and
    // length 5, the next range ends at 90 - 3 - 2 = 85 and starts at 80, so 86 to 89 are
    // unacknowledged.
    if (smallest < *gap + 2) return encoding("ACK gap below zero");
    const uint64_t l = smallest - *gap - 2;
    if (*length > l) return encoding("ACK range below zero");
    smallest = l - *length;
    // Ranges beyond the limit are still read and checked, so the reader ends up at the next frame,
    // but they are not stored.
    if (f.ranges.size() < kMaxAckRanges) f.ranges.push_back({smallest, l});
  }
  if (ecn) {
    // The three ECN counts are consumed and dropped.
    for (int i = 0; i < 3; ++i) {
      if (!in.varint()) return encoding("truncated frame");
    }
  }
  return std::nullopt;
}

// Reads varints into `out`; false when one does not fit.
template <class... T>
bool varints(Reader& in, T&... out) {
  bool ok = true;
  // After the first failure the remaining outputs are left untouched. The comma fold below keeps
  // the reads in argument order.
  auto one = [&](uint64_t& v) {
    if (!ok) return;
    auto r = in.varint();
    if (!r) ok = false;
    else v = *r;
  };
  (one(out), ...);
  return ok;
}

std::optional<QuicError> decode_body(Reader& in, uint64_t type, Frame& f) {
  const auto truncated = [] { return encoding("truncated frame"); };
  switch (type) {
    case 0x00:
      f.type = FrameType::kPadding;
      while (in.left() > 0 && in.data[in.pos] == 0) ++in.pos;
      return std::nullopt;
    case 0x01:
      f.type = FrameType::kPing;
      return std::nullopt;
    case 0x02:
    case 0x03:
      f.type = FrameType::kAck;
      return decode_ack(in, f, type == 0x03);
    case 0x04:
      f.type = FrameType::kResetStream;
      if (!varints(in, f.stream_id, f.code, f.offset)) return truncated();
      return std::nullopt;
    case 0x05:
      f.type = FrameType::kStopSending;
      if (!varints(in, f.stream_id, f.code)) return truncated();
      return std::nullopt;
    case 0x06: {
      f.type = FrameType::kCrypto;
      uint64_t length = 0;
      if (!varints(in, f.offset, length)) return truncated();
      auto data = in.bytes(length);
      if (!data) return truncated();
      // Both terms are below 2^62, so the sum cannot overflow 64 bits.
      if (f.offset + length >= k2p62) return encoding("CRYPTO beyond 2^62");
      f.data = *data;
      return std::nullopt;
    }
    case 0x07: {
      f.type = FrameType::kNewToken;
      auto length = in.varint();
      if (!length) return truncated();
      // The token is skipped rather than stored, but its length is still checked.
      if (!in.bytes(*length)) return truncated();
      if (*length == 0) return encoding("empty NEW_TOKEN");
      return std::nullopt;
    }
    case 0x10:
      f.type = FrameType::kMaxData;
      if (!varints(in, f.offset)) return truncated();
      return std::nullopt;
    case 0x11:
      f.type = FrameType::kMaxStreamData;
      if (!varints(in, f.stream_id, f.offset)) return truncated();
      return std::nullopt;
    case 0x12:
    case 0x13:
      f.type = FrameType::kMaxStreams;
      // The flag marks the limit for bidirectional streams.
      f.flag = type == 0x12;
      if (!varints(in, f.offset)) return truncated();
      if (f.offset > k2p60) return encoding("MAX_STREAMS above 2^60");
      return std::nullopt;
    case 0x14:
      f.type = FrameType::kDataBlocked;
      if (!varints(in, f.offset)) return truncated();
      return std::nullopt;
    case 0x15:
      f.type = FrameType::kStreamDataBlocked;
      if (!varints(in, f.stream_id, f.offset)) return truncated();
      return std::nullopt;
    case 0x16:
    case 0x17:
      f.type = FrameType::kStreamsBlocked;
      if (!varints(in, f.offset)) return truncated();
      if (f.offset > k2p60) return encoding("STREAMS_BLOCKED above 2^60");
      return std::nullopt;
    case 0x18: {
      f.type = FrameType::kNewConnectionId;
      // For this frame stream_id holds the sequence number and offset the retire-prior-to value,
      // which may not exceed it.
      if (!varints(in, f.stream_id, f.offset)) return truncated();
      auto length = in.byte();
      if (!length) return truncated();
      auto cid = in.bytes(*length);
      if (!cid) return truncated();
      auto token = in.bytes(16);
      if (!token) return truncated();
      if (f.offset > f.stream_id || *length == 0 || *length > 20) return encoding("bad NEW_CONNECTION_ID");
      f.data = *cid;
      f.token = *token;
      return std::nullopt;
    }
    case 0x19:
      f.type = FrameType::kRetireConnectionId;
      if (!varints(in, f.stream_id)) return truncated();
      return std::nullopt;
    case 0x1a:
    case 0x1b: {
      f.type = type == 0x1a ? FrameType::kPathChallenge : FrameType::kPathResponse;
      auto data = in.bytes(8);
      if (!data) return truncated();
      f.data = *data;
      return std::nullopt;
    }
    case 0x1c:
    case 0x1d: {
      f.type = FrameType::kConnectionClose;
      f.flag = type == 0x1d;
      if (!varints(in, f.code)) return truncated();
      // Only the transport form carries the type of the frame at fault, which is read and
      // discarded.
      if (!f.flag && !in.varint()) return truncated();
      auto length = in.varint();
      if (!length) return truncated();
      auto reason = in.bytes(*length);
      if (!reason) return truncated();
      f.data = *reason;
      return std::nullopt;
    }
    case 0x1e:
      f.type = FrameType::kHandshakeDone;
      return std::nullopt;
    // Relies on decode_frame() having refused types above 0x1e. The low bits of the type say what
    // follows: 0x01 ends the stream, 0x02 means a length is present, 0x04 an offset.
    default: {  // 0x08 to 0x0f: STREAM
      f.type = FrameType::kStream;
      f.flag = (type & 0x01) != 0;
      // A caller may reuse the Frame, and decode_frame() does not reset offset, so a frame without
      // one needs the zero set here.
      f.offset = 0;
      if (!varints(in, f.stream_id)) return truncated();
      if ((type & 0x04) && !varints(in, f.offset)) return truncated();
      // Without a length field the data runs to the end of the packet.
      uint64_t length = in.left();
      if ((type & 0x02) && !varints(in, length)) return truncated();
      auto data = in.bytes(length);
      if (!data) return truncated();
      if (f.offset + length >= k2p62) return encoding("STREAM beyond 2^62");
      f.data = *data;
      return std::nullopt;
    }
  }
}

}  // namespace

std::optional<QuicError> decode_frame(Reader& in, Frame& frame) {
  auto type = in.varint();
  if (!type) return encoding("truncated frame type");
  if (*type > 0x1e) return encoding("unknown frame type");
  frame.flag = false;
  frame.data = {};
  frame.token = {};
  return decode_body(in, *type, frame);
}

bool allowed_in_long_header(const Frame& frame) {
  switch (frame.type) {
    case FrameType::kPadding:
    case FrameType::kPing:
    case FrameType::kAck:
    case FrameType::kCrypto:
      return true;
    case FrameType::kConnectionClose:
      // The application form, marked by the flag, is not allowed in these packets.
      return !frame.flag;
    default:
      return false;
  }
}

bool is_ack_eliciting(FrameType type) {
  return type != FrameType::kPadding && type != FrameType::kAck && type != FrameType::kConnectionClose;
}

// Writes each parameter as identifier, length and value. Identifiers and lengths here take a
// single byte, so local_cid must be shorter than 64 bytes.
Bytes encode_client_params(std::span<const uint8_t> local_cid) {
  Bytes out;
  auto integer = [&](uint8_t id, uint64_t value) {
    out.push_back(id);
    out.push_back(static_cast<uint8_t>(varint_size(value) == 1 ? 1 : 4));
    if (varint_size(value) == 1) {
      out.push_back(static_cast<uint8_t>(value));
    } else {
      // Four-byte form for every larger value, as the parameters are laid out.
      const uint32_t word = static_cast<uint32_t>(value) | 0x80000000u;
      // 30000 becomes 0x80007530, sent as 0x80 0x00 0x75 0x30. Values must stay below 2^30, or
      // they would collide with the prefix bits.
      for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(word >> (8 * i)));
    }
  };
  integer(0x01, 30000);
  // Written by hand because integer() would use four bytes: 0x45ac without its prefix bits is
  // 0x05ac, which is 1452.
  out.insert(out.end(), {0x03, 0x02, 0x45, 0xac});  // max_udp_payload_size 1452
  integer(0x04, 16777216);
  integer(0x05, 6291456);
  integer(0x06, 0);
  integer(0x07, 65536);
  // Zero lets the server open no bidirectional streams; the next line allows it 16 unidirectional
  // ones.
  integer(0x08, 0);
  integer(0x09, 16);
  integer(0x0e, 4);
  out.push_back(0x0f);
  out.push_back(static_cast<uint8_t>(local_cid.size()));
  out.insert(out.end(), local_cid.begin(), local_cid.end());
  return out;
}

namespace {

QuicError param_error(std::string message) { return transport_error(kTransportParameterError, std::move(message)); }

// A value holding exactly one varint.
std::optional<uint64_t> integer_value(std::span<const uint8_t> value) {
  Reader r{value};
  auto v = r.varint();
  // Leftover bytes are an error too, so the declared length must match the varint exactly.
  if (!v || r.left() != 0) return std::nullopt;
  return v;
}

}  // namespace

std::expected<TransportParams, QuicError> parse_transport_params(std::span<const uint8_t> bytes) {
  TransportParams p;
  std::set<uint64_t> seen;
  Reader in{bytes};
  while (in.left() > 0) {
    auto id = in.varint();
    // A failed read leaves the later steps empty, so one check on value covers all three.
    auto length = id ? in.varint() : std::nullopt;
    auto value = length ? in.bytes(*length) : std::nullopt;
    if (!value) return std::unexpected(param_error("truncated transport parameters"));
    // Unknown identifiers are skipped, as the protocol requires, before the duplicate check.
    if (*id >= 17) continue;
    if (!seen.insert(*id).second) return std::unexpected(param_error("duplicate transport parameter"));
    const auto cid = [&](std::optional<Bytes>& field) -> std::optional<QuicError> {
      if (value->size() > 20) return param_error("connection ID parameter too long");
      field = Bytes(value->begin(), value->end());
      return std::nullopt;
    };
    std::optional<QuicError> failure;
    if (*id == 0x00 || *id == 0x0f || *id == 0x10) {
      failure = cid(*id == 0x00 ? p.original_destination_connection_id
                                : *id == 0x0f ? p.initial_source_connection_id : p.retry_source_connection_id);
    } else if (*id == 0x02) {
      if (value->size() != 16) return std::unexpected(param_error("bad stateless_reset_token"));
      std::array<uint8_t, 16> token;
      std::copy(value->begin(), value->end(), token.begin());
      p.stateless_reset_token = token;
    } else if (*id == 0x0c) {
      // The parameter is a bare marker; it is checked but not recorded in the result.
      if (!value->empty()) return std::unexpected(param_error("disable_active_migration has a value"));
    } else if (*id == 0x0d) {
      // The fixed fields alone take 41 bytes: 6 for the IPv4 address and port, 18 for IPv6, 1 for
      // the connection ID length and 16 for the token. The value itself is not kept.
      if (value->size() <= 40) return std::unexpected(param_error("bad preferred_address"));
    } else {
      auto v = integer_value(*value);
      if (!v) return std::unexpected(param_error("bad integer transport parameter"));
      switch (*id) {
        case 0x01: p.max_idle_timeout = *v; break;
        case 0x03:
          if (*v < 1200) return std::unexpected(param_error("max_udp_payload_size below 1200"));
          p.max_udp_payload_size = *v;
          break;
        case 0x04: p.initial_max_data = *v; break;
        case 0x05: p.initial_max_stream_data_bidi_local = *v; break;
        case 0x06: p.initial_max_stream_data_bidi_remote = *v; break;
        case 0x07: p.initial_max_stream_data_uni = *v; break;
        case 0x08: p.initial_max_streams_bidi = *v; break;
        case 0x09: p.initial_max_streams_uni = *v; break;
        case 0x0a:
          if (*v > 20) return std::unexpected(param_error("ack_delay_exponent above 20"));
          p.ack_delay_exponent = *v;
          break;
        case 0x0b:
          if (*v >= 16384) return std::unexpected(param_error("max_ack_delay too large"));
          p.max_ack_delay = *v;
          break;
        case 0x0e:
          if (*v < 2) return std::unexpected(param_error("active_connection_id_limit below 2"));
          p.active_connection_id_limit = *v;
          break;
        default: break;
      }
    }
    if (failure) return std::unexpected(*failure);
  }
  // Checked after the loop, so one test covers both stream limits. A limit that was not sent keeps
  // the value TransportParams starts with.
  if (p.initial_max_streams_bidi > (uint64_t{1} << 60) || p.initial_max_streams_uni > (uint64_t{1} << 60)) {
    return std::unexpected(param_error("initial_max_streams above 2^60"));
  }
  return p;
}

}  // namespace net::quic
