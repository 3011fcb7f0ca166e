// QUIC wire formats: variable-length integers, packet numbers, range sets,
// frame decoding and transport parameters.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/quic.h"

namespace net::quic {

using Bytes = std::vector<uint8_t>;

enum TransportCode : uint64_t {
  kNoError = 0x0,
  kInternalError = 0x1,
  kFlowControlError = 0x3,
  kStreamLimitError = 0x4,
  kStreamStateError = 0x5,
  kFinalSizeError = 0x6,
  kFrameEncodingError = 0x7,
  kTransportParameterError = 0x8,
  kConnectionIdLimitError = 0x9,
  kProtocolViolation = 0xa,
  kApplicationError = 0xc,
  kCryptoBufferExceeded = 0xd,
  kAeadLimitReached = 0xf,
};

inline constexpr uint64_t kMaxVarint = (uint64_t{1} << 62) - 1;

// An error that sends CONNECTION_CLOSE with a transport code.
QuicError transport_error(uint64_t code, std::string message);

// Appends the shortest encoding; values above 2^62 - 1 are clamped.
void put_varint(Bytes& out, uint64_t value);
size_t varint_size(uint64_t value);
// Appends a CONNECTION_CLOSE frame; the reason is cut to 256 bytes.
void put_connection_close(Bytes& out, bool application, uint64_t code, std::span<const uint8_t> reason);

// Reads forward through bytes; every read fails (none) rather than run past the end.
struct Reader {
  std::span<const uint8_t> data;
  size_t pos = 0;

  size_t left() const { return data.size() - pos; }
  std::optional<uint64_t> varint();
  std::optional<uint8_t> byte();
  std::optional<std::span<const uint8_t>> bytes(uint64_t count);
};

// Bytes of the packet number on the wire for `next` given the largest
// acknowledged packet number of the space.
size_t packet_number_length(uint64_t next, std::optional<uint64_t> largest_acked);
// The full packet number nearest `expected` whose low `length` bytes are `truncated`.
uint64_t decode_packet_number(uint64_t expected, uint64_t truncated, size_t length);

// Sorted, disjoint, non-touching half-open ranges [start, end).
class RangeSet {
 public:
  struct Range {
    uint64_t start;
    uint64_t end;
  };
  void insert(uint64_t a, uint64_t b);
  void remove(uint64_t a, uint64_t b);
  // Index of the first range whose end is above v, and whether it holds v.
  std::pair<size_t, bool> find(uint64_t v) const;
  bool contains(uint64_t v) const { return find(v).second; }
  // Keeps only the `count` highest ranges.
  void keep_highest(size_t count);
  bool empty() const { return ranges_.empty(); }
  size_t size() const { return ranges_.size(); }
  const std::vector<Range>& ranges() const { return ranges_; }
  void clear() { ranges_.clear(); }
  void pop_front() { ranges_.erase(ranges_.begin()); }
  Range& front() { return ranges_.front(); }

 private:
  std::vector<Range> ranges_;
};

enum class FrameType : uint8_t {
  kPadding,
  kPing,
  kAck,
  kResetStream,
  kStopSending,
  kCrypto,
  kNewToken,
  kStream,
  kMaxData,
  kMaxStreamData,
  kMaxStreams,
  kDataBlocked,
  kStreamDataBlocked,
  kStreamsBlocked,
  kNewConnectionId,
  kRetireConnectionId,
  kPathChallenge,
  kPathResponse,
  kConnectionClose,
  kHandshakeDone,
};

inline constexpr size_t kMaxAckRanges = 256;

// One decoded frame; byte spans point into the packet's plaintext.
struct Frame {
  struct AckRange {
    uint64_t smallest;
    uint64_t largest;
  };
  FrameType type = FrameType::kPadding;
  uint64_t stream_id = 0;  // also: sequence number (NEW/RETIRE_CONNECTION_ID)
  uint64_t offset = 0;     // also: ACK largest, maximum (MAX_*), final size, Retire Prior To
  uint64_t code = 0;       // error codes; ACK delay
  bool flag = false;       // STREAM end; MAX_STREAMS bidirectional; CONNECTION_CLOSE application
  std::span<const uint8_t> data;  // STREAM/CRYPTO data, reason, connection ID, path data
  std::span<const uint8_t> token;  // NEW_CONNECTION_ID stateless reset token
  std::vector<AckRange> ranges;    // ACK, descending, at most 256
};

// Decodes the frame at the reader's position; a transport error
// (FRAME_ENCODING_ERROR unless another code applies) when it is malformed.
std::optional<QuicError> decode_frame(Reader& in, Frame& frame);
// Whether the frame may appear in an Initial or Handshake packet.
bool allowed_in_long_header(const Frame& frame);
// Every frame except PADDING, ACK and CONNECTION_CLOSE.
bool is_ack_eliciting(FrameType type);

// The server's transport parameters, defaults for every absent one.
struct TransportParams {
  std::optional<Bytes> original_destination_connection_id;
  std::optional<Bytes> initial_source_connection_id;
  std::optional<Bytes> retry_source_connection_id;
  uint64_t max_idle_timeout = 0;
  uint64_t max_udp_payload_size = 65527;
  uint64_t initial_max_data = 0;
  uint64_t initial_max_stream_data_bidi_local = 0;
  uint64_t initial_max_stream_data_bidi_remote = 0;
  uint64_t initial_max_stream_data_uni = 0;
  uint64_t initial_max_streams_bidi = 0;
  uint64_t initial_max_streams_uni = 0;
  uint64_t ack_delay_exponent = 3;
  uint64_t max_ack_delay = 25;
  uint64_t active_connection_id_limit = 2;
  std::optional<std::array<uint8_t, 16>> stateless_reset_token;
};

// The client's own parameters for its local connection ID.
Bytes encode_client_params(std::span<const uint8_t> local_cid);
// Parses and checks the server's parameters (not yet their connection IDs
// against the connection's): TRANSPORT_PARAMETER_ERROR on failure.
std::expected<TransportParams, QuicError> parse_transport_params(std::span<const uint8_t> bytes);

}  // namespace net::quic
