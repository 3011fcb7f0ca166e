// HTTP/3 requests on a chosen connection: the stream calls they run on, the
// request exchange (HEADERS and DATA out, the response head in) and the
// streaming response body that reads the rest of the request stream.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "net/h3_session.h"
#include "net/headers.h"
#include "net/quic.h"

namespace net {

struct Request;
struct Fetched;

namespace h3 {

// Why an HTTP/3 request failed, and whether it may be sent again over TCP.
struct H3Error {
  std::string message;
  bool tcp_fallback = false;
  bool rejected = false;  // the server reset the stream with H3_REQUEST_REJECTED
  // The connection failed under the request (a stateless reset, the idle
  // timer, a transport error): its origin counts as broken for HTTP/3.
  bool connection_failed = false;
};

// "HTTP/3: {}" around the stream error; TCP fallback for a connection closed
// by us, gracefully or by the transport, and for a rejected request. A
// transport failure other than the server's graceful close is a failed
// connection.
H3Error from_quic_error(const quic::StreamError& error);

// The stream calls of one QUIC connection as requests use them.
class Transport {
 public:
  virtual ~Transport() = default;
  // A new bidirectional stream; nullopt when the server's stream limit is
  // reached; the connection's close error once it is closing or closed.
  virtual std::expected<std::optional<uint64_t>, quic::StreamError> open_bidi_stream() = 0;
  // A new unidirectional stream, as open_bidi_stream.
  virtual std::expected<std::optional<uint64_t>, quic::StreamError> open_uni_stream() = 0;
  virtual std::expected<void, quic::StreamError> write_stream(uint64_t id, std::span<const uint8_t> bytes, bool end,
                                                              uint64_t timeout_seconds) = 0;
  // Bytes copied into `out`, waiting up to 30 s for some; 0 at the end.
  virtual std::expected<size_t, quic::StreamError> read_stream(uint64_t id, std::span<uint8_t> out) = 0;
  virtual void abandon_stream(uint64_t id, uint64_t code) = 0;
  // Closes the connection with an application error code.
  virtual void close(uint64_t code, std::string_view reason) = 0;
  // Neither closing nor closed, and a bidirectional stream can still be opened.
  virtual bool can_open_bidi_stream() = 0;
  // Neither closing nor closed.
  virtual bool is_open() = 0;
};

// One HTTP/3 connection: the transport and the session on it.
struct Connection {
  std::shared_ptr<Transport> transport;
  std::shared_ptr<Session> session;
};

// Open, without GOAWAY, and with a bidirectional stream left.
bool is_usable(Connection& connection);

// Opens the client's control stream and writes its preface; the only thing
// the client ever sends there.
base::Result<void> open_control_stream(Transport& transport);

// An HTTP/3 connection to `host`:`port`, its handshake done and its control
// stream open.
base::Result<std::shared_ptr<Connection>> connect(const std::string& host, uint16_t port);

// The receive side of one request stream: the response head is read through
// it, then it becomes the response body.
class H3Body {
 public:
  H3Body(std::shared_ptr<Connection> connection, uint64_t stream_id);
  H3Body(const H3Body&) = delete;
  H3Body& operator=(const H3Body&) = delete;
  // Gives the stream up: H3_NO_ERROR after a clean end, else H3_REQUEST_CANCELLED.
  ~H3Body();

  // Body bytes read into `out`; 0 at the end of the body.
  std::expected<size_t, std::string> read(uint8_t* out, size_t size);

  struct FrameHeader {
    uint64_t type = 0;
    uint64_t length = 0;
  };
  struct CleanEnd {};
  // The next frame header, or the stream's clean end between frames.
  std::expected<std::variant<FrameHeader, CleanEnd>, H3Error> next_frame_header();
  std::expected<void, H3Error> skip(uint64_t count);
  // Counts the frame header just read, and the payload unless it is DATA, as
  // bytes that carry nothing of the response (an unknown frame, an empty DATA
  // frame); once they pass the body's bytes by the allowance the connection
  // closes.
  std::expected<void, H3Error> ignore_frame(const FrameHeader& frame);
  // The payload of a HEADERS frame, decoded; the connection closes on any fault.
  std::expected<Headers, H3Error> read_field_section(uint64_t length);

  std::optional<uint64_t> content_length;
  bool has_unconsumed() const { return pos_ < fill_; }
  bool ended() const { return end_of_stream_; }
  // The stream ended with the head: nothing more to read.
  void finish() { finished_ = true; }
  uint64_t stream_id() const { return stream_id_; }
  // Closes the connection with `code` and fails with "HTTP/3: {reason}".
  H3Error connection_error(uint64_t code, std::string_view reason);
  // Gives this stream up with H3_MESSAGE_ERROR and fails as malformed.
  H3Error message_error(std::string_view reason);

 private:
  enum class State : uint8_t { kBetweenFrames, kInsideData, kSkipping };
  struct Ended {};
  // Reads more of the stream behind the unconsumed bytes.
  std::expected<std::optional<Ended>, H3Error> fill();
  std::expected<size_t, H3Error> read_data(uint8_t* out, size_t size);
  std::expected<size_t, H3Error> read_frames(uint8_t* out, size_t size);
  size_t take(uint8_t* out, size_t size);

  std::shared_ptr<Connection> connection_;
  uint64_t stream_id_;
  State state_ = State::kBetweenFrames;
  uint64_t remaining_ = 0;
  std::vector<uint8_t> buffer_;
  size_t pos_ = 0;   // first unconsumed byte
  size_t fill_ = 0;  // end of the received bytes
  std::optional<std::string> error_;
  uint64_t delivered_ = 0;
  uint64_t ignored_ = 0;
  size_t last_header_size_ = 0;
  bool end_of_stream_ = false;
  bool finished_ = false;
  bool trailers_seen_ = false;
};

// A frame type that may not appear on a request stream closes the connection.
std::expected<void, H3Error> check_request_stream_frame(H3Body& body, uint64_t type);

// Sends `request` with its field list `fields` on a new stream of `connection`
// and reads the response head; the body streams from the returned response.
std::expected<Fetched, H3Error> exchange(const Request& request, const Headers& fields,
                                         const std::shared_ptr<Connection>& connection);

}  // namespace h3
}  // namespace net
