// QUIC client connections (version 1, ALPN "h3"): the handshake and the stream
// calls the HTTP/3 layer runs on.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace net::quic {

// Why a connection failed.
struct QuicError {
  std::string message;  // shown to users and sent in CONNECTION_CLOSE
  uint64_t code = 0;    // transport code, TLS alert + 0x100, or application code
  bool application = false;
  bool send_close = false;  // a CONNECTION_CLOSE must still be sent
  bool peer = false;        // the peer closed the connection with this error

  // "peer closed: " for the peer's errors, the message, and the code part
  // " (transport error 0x1)" unless it is a transport error with code 0.
  std::string fmt() const;
};

// An error of the application on top (HTTP/3) that closes the connection.
struct AppError {
  uint64_t code = 0;
  std::string message;
};

// Receives the server's unidirectional streams (3, 7, ... 63). Called on the
// receive thread with the connection lock held: it must not call the stream
// calls of Shared, which take the same lock.
class UniStreamHandler {
 public:
  virtual ~UniStreamHandler() = default;
  // The next contiguous bytes of the stream; `end` when they reach its end.
  virtual std::optional<AppError> on_data(uint64_t stream_id, std::span<const uint8_t> bytes, bool end) = 0;
  virtual std::optional<AppError> on_reset(uint64_t stream_id) = 0;
};

// The error of the stream calls.
struct StreamError {
  enum class Kind { kConnectionClosed, kReset, kTimedOut, kUnknownStream };
  Kind kind = Kind::kUnknownStream;
  QuicError error;        // kConnectionClosed: why the connection closed
  uint64_t reset_code = 0;  // kReset: the server's application error code

  // "QUIC connection closed: {}", "stream reset by the server (error 0x{})",
  // "QUIC stream timed out" or "unknown QUIC stream".
  std::string to_string() const;
  std::string fmt() const { return to_string(); }
};

class Connection;

// One connection: the UDP socket, the protocol state under its lock, and the
// wake-ups of the threads waiting on it. Shared by the handle, the receive
// thread "quic-rx-{host}" and the timer thread "quic-timer-{host}".
class Shared {
 public:
  Shared(int socket, std::unique_ptr<Connection> connection);
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;
  ~Shared();

  // Opens the next client bidirectional (0, 4, ...) or unidirectional (2, 6,
  // ...) stream; none when the server's stream limit is reached or the
  // connection is no longer open.
  std::optional<uint64_t> open_bidi_stream();
  std::optional<uint64_t> open_uni_stream();
  // Queues `bytes` (and the end of the stream with `end`), waiting while more
  // than 1 MiB is unacknowledged; fails after `timeout_seconds` without progress.
  std::expected<void, StreamError> write_stream(uint64_t stream_id, std::span<const uint8_t> bytes, bool end,
                                                uint64_t timeout_seconds);
  // Copies received bytes into `out`, waiting up to 30 s for some; 0 at the
  // end of the stream.
  std::expected<size_t, StreamError> read_stream(uint64_t stream_id, std::span<uint8_t> out);
  // Gives the stream up: resets its sending half and asks the server to stop
  // sending, as far as each is still needed.
  void abandon_stream(uint64_t stream_id, uint64_t code);
  // Closes the connection with an application error; a second close does nothing.
  void close(uint64_t code, std::string_view reason);
  // Neither closing nor closed.
  bool is_open();
  // Open, with room under the server's limit for another bidirectional stream.
  bool can_open_bidi_stream();
  // Why the connection closed; none while it is open.
  std::optional<QuicError> close_error();
  // The smoothed round-trip time in microseconds (333 ms before the first sample).
  uint64_t smoothed_rtt_us();

  // Used by the receive and timer threads and the connection itself.
  const int socket;
  std::mutex lock;  // guards `connection`
  std::unique_ptr<Connection> connection;
  std::condition_variable progress;   // after each datagram, close and timer expiry
  std::condition_variable timer_wake;  // re-check the timers now
  std::atomic<bool> closed{false};

  // Wakes every waiter on `progress` (after the lock was released).
  void bump_progress();
  void bump_timer();
  // Sets `closed` and wakes everything, so both threads end.
  void finish();
};

// Opens a connection to `host` (brackets of an IPv6 literal are stripped) and
// returns it once the handshake completed with ALPN "h3" and valid transport
// parameters. `handler` (may be null) receives the server's unidirectional
// streams from the first packet on.
base::Result<std::shared_ptr<Shared>> handshake(const std::string& host, uint16_t port,
                                                std::shared_ptr<UniStreamHandler> handler);

// Eight bytes from the system random generator; none when it fails (there is
// no weaker fallback).
std::optional<std::array<uint8_t, 8>> random_cid();

// The handle the Alt-Svc table keeps for an origin. Dropping the last handle
// closes the connection with application code 0x100.
class QuicConn {
 public:
  explicit QuicConn(std::shared_ptr<Shared> connection) : connection_(std::move(connection)) {}
  QuicConn(const QuicConn&) = delete;
  QuicConn& operator=(const QuicConn&) = delete;
  ~QuicConn();
  // Still open: neither closing nor closed.
  bool is_open() const { return connection_ && connection_->is_open(); }
  const std::shared_ptr<Shared>& connection() const { return connection_; }

 private:
  std::shared_ptr<Shared> connection_;
};

// The transport connection to `host`:`port` for HTTP/3, as handshake() with no
// stream handler.
base::Result<std::shared_ptr<QuicConn>> connect(const std::string& host, uint16_t port);

}  // namespace net::quic
