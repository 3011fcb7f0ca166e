// The HTTP/3 session on one QUIC connection: frame and integer coding, what
// the client writes on its control stream, the server's unidirectional streams
// (control, QPACK encoder and decoder, push, unknown) and the session facts
// requests depend on (the server's SETTINGS and GOAWAY).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace net::h3 {

// Frame types.
enum FrameType : uint64_t {
  kData = 0x00,
  kHeaders = 0x01,
  kCancelPush = 0x03,
  kSettings = 0x04,
  kPushPromise = 0x05,
  kGoaway = 0x07,
  kMaxPushId = 0x0D,
};

// Application error codes.
enum ErrorCode : uint64_t {
  kNoError = 0x100,
  kGeneralProtocolError = 0x101,
  kInternalError = 0x102,
  kStreamCreationError = 0x103,
  kClosedCriticalStream = 0x104,
  kFrameUnexpected = 0x105,
  kFrameError = 0x106,
  kExcessiveLoad = 0x107,
  kIdError = 0x108,
  kSettingsError = 0x109,
  kMissingSettings = 0x10A,
  kRequestRejected = 0x10B,
  kRequestCancelled = 0x10C,
  kRequestIncomplete = 0x10D,
  kMessageError = 0x10E,
  kQpackDecompressionFailed = 0x200,
  kQpackEncoderStreamError = 0x201,
  kQpackDecoderStreamError = 0x202,
};

// The largest SETTINGS or GOAWAY frame payload taken on the control stream.
inline constexpr uint64_t kMaxControlFrame = 16384;

// The QUIC variable-length integer at `pos` (moved past it); none when the
// bytes end inside it.
std::optional<uint64_t> read_varint(std::span<const uint8_t> data, size_t& pos);
// Bytes of the integer whose first byte is `first`.
inline size_t varint_length(uint8_t first) { return size_t{1} << (first >> 6); }
// Appends the shortest encoding (values are below 2^62).
void put_varint(std::vector<uint8_t>& out, uint64_t value);
// Appends a frame header: type and payload length.
void put_frame_header(std::vector<uint8_t>& out, uint64_t type, uint64_t length);

// The bytes the client writes on its control stream, once: the stream type
// and SETTINGS with a QPACK table capacity of 0, a maximum field section size
// of 262144 and 0 blocked streams.
std::vector<uint8_t> control_stream_preface();

// A failure that closes the whole connection with an application error code.
struct ConnectionError {
  uint64_t code = 0;
  std::string reason;
  bool operator==(const ConnectionError&) const = default;
};

// What the server told the session; shared by the stream handler and every
// request on the connection.
class Session {
 public:
  struct Facts {
    bool settings_received = false;
    std::optional<uint64_t> max_field_section_size;
    std::optional<uint64_t> goaway_id;
  };
  Facts facts() {
    std::lock_guard lock(mutex_);
    return facts_;
  }

 private:
  friend class UniStreamHandler;
  std::mutex mutex_;
  Facts facts_;
};

// Reads the server's unidirectional streams. Called on the connection's
// receive thread, one stream's bytes in order.
class UniStreamHandler {
 public:
  explicit UniStreamHandler(std::shared_ptr<Session> session) : session_(std::move(session)) {}

  // Newly contiguous bytes of the stream; `end` when they reach its end. A
  // failure closes the connection with its code and reason.
  std::optional<ConnectionError> on_data(uint64_t stream_id, std::span<const uint8_t> bytes, bool end);
  std::optional<ConnectionError> on_reset(uint64_t stream_id);

  const std::shared_ptr<Session>& session() const { return session_; }

 private:
  struct Pending {
    std::vector<uint8_t> type_bytes;
  };
  struct Control {
    std::vector<uint8_t> buffer;
    uint64_t skip = 0;  // payload bytes of an unknown frame still to drop
  };
  struct Encoder {};
  struct Decoder {
    std::vector<uint8_t> buffer;
  };
  struct Ignored {};
  using State = std::variant<Pending, Control, Encoder, Decoder, Ignored>;

  std::optional<ConnectionError> start_stream(uint64_t stream_id, uint64_t type, State& state);
  std::optional<ConnectionError> on_control(Control& control, std::span<const uint8_t> bytes);
  std::optional<ConnectionError> on_control_frame(uint64_t type, std::span<const uint8_t> payload);
  std::optional<ConnectionError> on_settings(std::span<const uint8_t> payload);
  std::optional<ConnectionError> on_goaway(std::span<const uint8_t> payload);
  static std::optional<ConnectionError> on_decoder(Decoder& decoder, std::span<const uint8_t> bytes);

  std::shared_ptr<Session> session_;
  std::optional<uint64_t> control_id_, encoder_id_, decoder_id_;
  std::unordered_map<uint64_t, State> streams_;
};

}  // namespace net::h3
