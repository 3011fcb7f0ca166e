// The HTTP/2 client: a connection with its reader thread, the frames it sends
// and applies with their flow control, and the bodies of its responses.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/channel.h"
#include "base/result.h"
#include "net/hpack.h"
#include "net/pool.h"

namespace net {
struct Url;
}

namespace net::h2 {

enum FrameType : uint8_t {
  kData = 0x0,
  kHeaders = 0x1,
  kPriority = 0x2,
  kRstStream = 0x3,
  kSettings = 0x4,
  kPushPromise = 0x5,
  kPing = 0x6,
  kGoaway = 0x7,
  kWindowUpdate = 0x8,
  kContinuation = 0x9,
};

inline constexpr uint8_t kEndStream = 0x1;
inline constexpr uint8_t kAck = 0x1;
inline constexpr uint8_t kEndHeaders = 0x4;
inline constexpr uint8_t kPadded = 0x8;
inline constexpr uint8_t kPriorityFlag = 0x20;

enum ErrorCode : uint32_t {
  kNoError = 0,
  kProtocolError = 1,
  kFlowControlError = 3,
  kFrameSizeError = 6,
  kRefusedStream = 7,
  kCancel = 8,
  kCompressionError = 9,
  kEnhanceYourCalm = 11,
};

// The largest frame payload this client accepts (it never raises it).
inline constexpr uint32_t kMaxFrameSize = 16384;
// Receive windows: each stream's and the connection's.
inline constexpr int64_t kStreamWindow = 6291456;
inline constexpr int64_t kConnectionWindow = 16777216;

// Frames that move no response on and cost the peer no flow-control credit
// (PING, SETTINGS, empty fragments, frames for streams not open): a burst is
// allowed, and more at a steady rate; a peer sending more is flooding.
inline constexpr double kIdleFrameBurst = 10000;
inline constexpr double kIdleFramesPerSecond = 1000;

// A frame to send.
struct Frame {
  uint8_t type = 0;
  uint8_t flags = 0;
  uint32_t stream_id = 0;
  std::vector<uint8_t> payload;

  static Frame rst_stream(uint32_t stream_id, uint32_t code);
  static Frame window_update(uint32_t stream_id, uint32_t increment);
  static Frame goaway(uint32_t last_stream_id, uint32_t code);
  void encode(std::vector<uint8_t>& out) const;
};

// Appends a 9-byte frame header; the stream id is masked to 31 bits.
void write_frame_header(std::vector<uint8_t>& out, uint32_t length, uint8_t type, uint8_t flags, uint32_t stream_id);

// What the reader hands to a stream, in order of arrival.
struct StreamEvent {
  enum class Kind : uint8_t { Headers, Data, Reset, Error };
  Kind kind = Kind::Error;
  Headers fields;                  // Headers
  std::vector<uint8_t> data;       // Data, without padding
  uint32_t flow_length = 0;        // Data: the payload length, padding included
  bool end_stream = false;         // Headers, Data
  uint32_t code = 0;               // Reset
  std::string message;             // Error
  bool retry = false;              // Error: the request may go again on another connection
  bool unprocessed = false;        // Error: the server said it did not act on the stream
};

// One stream's events. Closing it from the reader's side means the sender is
// gone; closing it from the request's side means the receiver is.
using EventQueue = base::Channel<StreamEvent>;

struct StreamEntry {
  std::shared_ptr<EventQueue> queue;
  int64_t send_window = 0;
  int64_t recv_window = kStreamWindow;
  uint32_t recv_pending = 0;
  uint32_t recv_target = static_cast<uint32_t>(kStreamWindow);
  // The final (not 1xx) head has come: a later header block may only be the
  // trailers, which end the stream.
  bool head_done = false;
  // Its request body is being sent: a WINDOW_UPDATE for it moves it along.
  bool sending_body = false;
};

// The status of a response head: digits with an optional "+", at most 65535.
std::optional<uint16_t> response_status(const Headers& fields);

// Why the reader stopped: the text and the error code its GOAWAY carries (0: none).
struct EndReason {
  std::string text;
  uint32_t code = 0;
};

// The state of one connection, shared by its handles and its reader thread.
class Shared {
 public:
  using Clock = std::chrono::steady_clock;
  // Where the frames go instead of a TLS session (tests).
  using Sink = std::function<base::Result<void>(std::span<const uint8_t>)>;

  Shared(std::string host, std::unique_ptr<TlsStream> tls, SocketTicket ticket);
  explicit Shared(std::string host, Sink sink);
  ~Shared();

  // Ends the connection for every stream (the first reason stays) and shuts
  // the socket down so that the reader ends; with `keep_reading` only the
  // sending side, for `linger`. Safe to call more than once.
  void fail_all(const std::string& reason, bool keep_reading = false);
  // After a GOAWAY: reads and drops what the server still sends, until it
  // closes or for a second at most. Closing a socket with bytes unread resets
  // the connection, and a server still writing would lose the GOAWAY that
  // says why the connection ended.
  void linger();
  // Takes the writer lock and writes the frames as one batch; an empty batch
  // sends what the TLS session has pending. A write that finds the socket
  // full past the deadline fails as "timed out".
  base::Result<void> send_frames(const std::vector<Frame>& frames, std::optional<Clock::time_point> deadline = {});
  // Writes a batch: the caller holds writer_mutex.
  base::Result<void> write_frames(const std::vector<Frame>& frames, std::optional<Clock::time_point> deadline = {});
  // Sends one RST_STREAM; the I/O error text on failure.
  std::optional<EndReason> send_rst_stream(uint32_t stream_id, uint32_t code);
  // Increments the wake counter and wakes every waiter.
  void wake();
  // Waits until the wake counter differs from `seen`, at most `limit`.
  void wait_change(uint32_t seen, std::chrono::milliseconds limit);
  uint32_t wake_count() const { return wake_counter.load(); }
  // Adds a consumed length to the connection's pending credit; with the stream
  // lock held. A WINDOW_UPDATE to send goes into `out` once half the target is due.
  void credit_connection(uint32_t length, std::vector<Frame>& out);
  // The same for one stream still in the table.
  void credit_stream(StreamEntry& entry, uint32_t stream_id, uint32_t length, std::vector<Frame>& out);
  // Whether a new stream may be opened (stream lock held).
  bool has_free_slot() const {
    return !close_reason && !going_away && streams.size() + reserved_slots < max_concurrent_streams;
  }

  const std::string host;

  // Writer lock: the encoder, the write buffer and the way out.
  std::mutex writer_mutex;
  hpack::Encoder encoder;
  std::vector<uint8_t> write_buffer;

  // TLS lock.
  std::mutex tls_mutex;
  std::unique_ptr<TlsStream> tls;
  Sink sink;

  // Stream lock.
  std::mutex stream_mutex;
  std::optional<std::string> close_reason;
  Clock::time_point last_activity = Clock::now();
  std::unordered_map<uint32_t, StreamEntry> streams;
  uint64_t reserved_slots = 0;
  uint64_t max_concurrent_streams = 100;
  int64_t peer_initial_window = 65535;
  uint64_t peer_max_frame_size = 16384;
  int64_t conn_send_window = 65535;
  int64_t conn_recv_window = kConnectionWindow;
  uint32_t conn_recv_pending = 0;
  uint32_t conn_recv_target = static_cast<uint32_t>(kConnectionWindow);
  uint32_t next_stream_id = 1;
  bool going_away = false;
  // Requests whose body is being sent, counted from before their head goes out.
  uint32_t bodies_sending = 0;

  std::atomic<uint32_t> wake_counter{0};

 private:
  SocketTicket ticket_;  // the socket's place in its client's set
  int shutdown_fd_ = -1;
  std::mutex wake_mutex_;
  std::condition_variable woken_;
};

// The handle that keeps a connection alive: dropping the last one fails the
// connection with "connection dropped".
class H2Conn {
 public:
  explicit H2Conn(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  H2Conn(const H2Conn&) = delete;
  H2Conn& operator=(const H2Conn&) = delete;
  ~H2Conn() { release(); }
  Shared& shared() const { return *shared_; }

 private:
  void release();
  std::shared_ptr<Shared> shared_;
};

// The reader's half of a connection: the header decoder and frame processing.
// The reader thread feeds it the plaintext; tests and the fuzz target feed it
// bytes directly.
class FrameReader {
 public:
  explicit FrameReader(Shared& shared) : shared_(shared) {}
  // Processes every complete frame at the front of `input` and removes it;
  // an end reason stops the connection.
  std::optional<EndReason> consume(std::vector<uint8_t>& input);
  // The same for the frames from `pos` on, leaving `input` as it is: `pos`
  // moves past the frames processed.
  std::optional<EndReason> consume_at(std::span<const uint8_t> input, size_t& pos);

  hpack::Decoder decoder;

 private:
  std::optional<EndReason> process(uint8_t type, uint8_t flags, uint32_t stream_id, std::span<const uint8_t> payload);
  std::optional<EndReason> on_data(uint32_t stream_id, bool end_stream, std::span<const uint8_t> data,
                                   uint32_t flow_length);
  std::optional<EndReason> on_settings(std::span<const uint8_t> payload);
  // With the stream lock held.
  std::optional<EndReason> apply_initial_window(uint32_t value, uint32_t largest);
  // A frame for a stream the client never opened (an even id, the server's,
  // or an odd one not used yet) is a connection error; PRIORITY and unknown
  // types aside.
  std::optional<EndReason> check_stream_opened(uint8_t type, uint32_t stream_id);
  std::optional<EndReason> on_window_update(uint32_t stream_id, uint32_t increment);
  std::optional<EndReason> on_rst_stream(uint32_t stream_id, uint32_t code);
  std::optional<EndReason> on_goaway(uint32_t last_stream_id, uint32_t code);
  std::optional<EndReason> on_header_block(uint32_t stream_id, std::span<const uint8_t> block, bool end_stream);
  // Whether a checked frame moves a response or the connection on; `body` is
  // its payload without padding and priority fields.
  bool makes_progress(uint8_t type, uint8_t flags, uint32_t stream_id, std::span<const uint8_t> payload,
                      std::span<const uint8_t> body);
  // Takes one frame without progress from the allowance; ends the connection
  // once the allowance is spent.
  std::optional<EndReason> spend_idle_frame();
  // Hands the DATA gathered since the last call to its streams (or to the one
  // stream `only`), one event each, and closes the streams that ended.
  std::optional<EndReason> deliver_data(std::optional<uint32_t> only = std::nullopt);

  // DATA of one stream not yet handed over: the frames of one read (up to
  // 64 KiB of them) reach the stream as one event, with one wake-up of its
  // reader.
  struct PendingData {
    uint32_t stream_id = 0;
    std::shared_ptr<EventQueue> queue;
    StreamEvent event;
  };
  std::vector<PendingData> pending_data_;
  size_t input_left_ = 0;  // the bytes of the current read from the frame's payload on
  // Frames without progress the peer may still send: a burst at first, and
  // more as time passes. Only a flood spends it all.
  double idle_allowance_ = kIdleFrameBurst;
  Shared::Clock::time_point idle_refilled_ = Shared::Clock::now();
  Shared& shared_;
};

// The body of the reader thread "h2-{host}".
void reader_main(std::shared_ptr<Shared> shared);

// The 64 bytes a connection opens with: the preface, SETTINGS (no push, the
// stream window, the header list limit) and the connection WINDOW_UPDATE.
std::vector<uint8_t> opening_bytes();

// A connection to the URL's origin: HTTP/2 when the server chose "h2" by ALPN,
// else the HTTP/1.1 connection on the same TLS session.
using Started = std::variant<ConnReader, std::shared_ptr<H2Conn>>;
base::Result<Started> start(const Url& url, const std::shared_ptr<SocketSet>& sockets);

// Abandons an open stream: resets it with CANCEL and gives the credit of the
// data still queued for it back to the connection.
void cancel_stream(Shared& shared, uint32_t stream_id, EventQueue& queue);

// The body of a response that arrives in DATA frames. With a
// `content_length` (the head's, for a status that has a body) the DATA must
// add up to it: a stream that ends short, or brings more, fails.
class H2Body {
 public:
  H2Body(std::shared_ptr<EventQueue> queue, std::shared_ptr<H2Conn> conn, uint32_t stream_id,
         std::optional<uint64_t> content_length = std::nullopt)
      : queue_(std::move(queue)), conn_(std::move(conn)), stream_id_(stream_id), content_length_(content_length) {}
  H2Body(const H2Body&) = delete;
  H2Body& operator=(const H2Body&) = delete;
  ~H2Body();

  // Bytes read into `out`; 0 at the end.
  base::Result<size_t> read(uint8_t* out, size_t size);

 private:
  void give_credit(const StreamEvent& event);
  // Takes a Data event's bytes as the current chunk; an error when they pass
  // the declared length, or when the padding of the stream passes its data by
  // more than 64 KiB (padding costs window that is given back, so a stream of
  // it alone would hold the request without end).
  base::Result<void> take_data(StreamEvent& event);
  // 0 at a clean end; an error when the DATA fell short of the declared length.
  base::Result<size_t> end_of_body();

  std::shared_ptr<EventQueue> queue_;
  std::shared_ptr<H2Conn> conn_;
  uint32_t stream_id_;
  std::optional<uint64_t> content_length_;
  uint64_t delivered_ = 0;
  uint64_t padding_ = 0;
  std::vector<uint8_t> chunk_;
  size_t chunk_pos_ = 0;
  std::optional<std::string> error_;
  bool finished_ = false;
};

// Connects the URL's origin into the pool unless it has a usable connection:
// an HTTP/2 connection joins the origin's entry, an HTTP/1.1 one the idle pool
// (and marks the origin as without HTTP/2).
base::Result<void> connect_into_pool(IdlePool& idle, H2Map& map, const Url& url);

// The origin has a connection that has neither failed nor been told to go away.
bool has_live_connection(H2Map& map, const PoolKey& key);

}  // namespace net::h2
