/*
 * Runs the client side of an HTTP/2 connection: one reader thread takes plaintext from the TLS
 * session, cuts it into frames and turns them into events on per-stream queues. start() connects,
 * sends the opening bytes and spawns that thread, which works until a handler returns an
 * EndReason; fail_all then ends the streams still open. The shared state has three locks:
 * stream_mutex for the stream table and windows, writer_mutex for the write buffer and header
 * encoder, tls_mutex for the session. Replies are gathered under stream_mutex and sent once it is
 * released, and writer_mutex is taken before tls_mutex.
 */
#include "net/h2.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "base/thread.h"
#include "net/headers.h"
#include "net/stats.h"
#include "net/url.h"

namespace net::h2 {

namespace {

constexpr std::string_view kPreface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
// A write buffer that grew beyond this is freed after the write, so one large send does not hold
// its memory for as long as the connection lives.
constexpr size_t kWriteBufferKeep = 262144;
// Bounds the bytes gathered from CONTINUATION frames; a peer that withholds END_HEADERS would
// otherwise grow the block without end.
constexpr size_t kMaxHeaderBlock = 1048576;
// The largest flow-control window, 2^31 - 1. Sums are compared with it in 64 bits before they are
// stored, so an overflow is seen and not wrapped.
constexpr int64_t kMaxWindow = 2147483647;
// Tested when a poll of kReceiveWakeMs passes without input, so a silent connection closes between
// 60 and about 65 seconds after its last activity.
constexpr auto kIdleClose = std::chrono::seconds(60);
// Serves as the poll time-out and, divided by 1000, as the socket's receive time-out, so it must
// stay a whole number of seconds: 5500 would give the socket 5 s.
constexpr int kReceiveWakeMs = 5000;
// The plaintext taken from the TLS session before the frames in it are applied.
constexpr size_t kReadChunk = 65536;
// A stream's DATA is handed over once this much of it has gathered.
constexpr size_t kDeliverAt = 65536;

void put32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// Big-endian, like put32. It takes no length, so the caller must have checked that four bytes are
// there. The casts come before the shifts because a byte of 0x80 or more moved up by 24 would not
// fit a signed int.
uint32_t get32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// For faults of the peer: a code other than 0 makes reader_main send a GOAWAY carrying it. Failed
// reads and writes use code 0 and end without one.
EndReason protocol_error(std::string text, uint32_t code) { return EndReason{std::move(text), code}; }

// `retry` is true here where the connection was lost or the stream was left unprocessed, and false
// where the peer's answer on that stream was itself at fault.
StreamEvent error_event(std::string message, bool retry) {
  StreamEvent event;
  event.kind = StreamEvent::Kind::Error;
  event.message = std::move(message);
  event.retry = retry;
  return event;
}

}  // namespace

// Appends the nine header bytes: 24-bit length, type, flags, and a stream id whose reserved top
// bit is cleared. A length of 2^24 or more would lose its upper bits. For a SETTINGS payload of 18
// bytes the length is written as 00 00 12.
void write_frame_header(std::vector<uint8_t>& out, uint32_t length, uint8_t type, uint8_t flags, uint32_t stream_id) {
  out.push_back(static_cast<uint8_t>(length >> 16));
  out.push_back(static_cast<uint8_t>(length >> 8));
  out.push_back(static_cast<uint8_t>(length));
  out.push_back(type);
  out.push_back(flags);
  put32(out, stream_id & 0x7FFFFFFFu);
}

// Appends and leaves earlier bytes alone, so several frames can be encoded into one buffer and go
// out in one write.
void Frame::encode(std::vector<uint8_t>& out) const {
  write_frame_header(out, static_cast<uint32_t>(payload.size()), type, flags, stream_id);
  out.insert(out.end(), payload.begin(), payload.end());
}

Frame Frame::rst_stream(uint32_t stream_id, uint32_t code) {
  Frame f{kRstStream, 0, stream_id, {}};
  put32(f.payload, code);
  return f;
}

Frame Frame::window_update(uint32_t stream_id, uint32_t increment) {
  Frame f{kWindowUpdate, 0, stream_id, {}};
  put32(f.payload, increment & 0x7FFFFFFFu);
  return f;
}

Frame Frame::goaway(uint32_t last_stream_id, uint32_t code) {
  Frame f{kGoaway, 0, 0, {}};
  put32(f.payload, last_stream_id & 0x7FFFFFFFu);
  put32(f.payload, code);
  return f;
}

// What a client must send first: the 24-byte preface, a SETTINGS frame (9 + 18 bytes) and a
// WINDOW_UPDATE (9 + 4 bytes), 64 bytes in all. The settings turn server push off, set the window
// each stream starts with and state the header list limit.
std::vector<uint8_t> opening_bytes() {
  std::vector<uint8_t> out(kPreface.begin(), kPreface.end());
  // 18 is three settings of six bytes each, a 16-bit id and a 32-bit value; it must change
  // together with the array below.
  write_frame_header(out, 18, kSettings, 0, 0);
  const std::pair<uint16_t, uint32_t> settings[] = {{0x2, 0}, {0x4, kStreamWindow}, {0x6, hpack::kMaxHeaderListSize}};
  for (auto [id, value] : settings) {
    out.push_back(static_cast<uint8_t>(id >> 8));
    out.push_back(static_cast<uint8_t>(id));
    put32(out, value);
  }
  // SETTINGS cannot change the connection's own window, which starts at 65535, so the difference
  // is granted here. kConnectionWindow must be above 65535, or the increment would be zero or
  // wrap.
  Frame::window_update(0, kConnectionWindow - 65535).encode(out);
  return out;
}

Shared::Shared(std::string host_name, std::unique_ptr<TlsStream> session, SocketTicket ticket)
    : host(std::move(host_name)), tls(std::move(session)), ticket_(std::move(ticket)) {
  write_buffer.reserve(16384);
  // A second descriptor for the same socket lets fail_all and linger shut it down or drain it
  // without tls_mutex, even while another thread is inside the session. If dup fails, the value is
  // -1 and both skip the socket.
  shutdown_fd_ = ::dup(tls->fd());
}

// Sends encoded frames to `out` instead of a TLS session. Such an object must not be given to
// reader_main, which reads from tls.
Shared::Shared(std::string host_name, Sink out) : host(std::move(host_name)), sink(std::move(out)) {}

Shared::~Shared() {
  if (shutdown_fd_ >= 0) ::close(shutdown_fd_);
}

// The counter moves under wake_mutex_, so a waiter that has just tested it but is not yet asleep
// cannot miss the notification. It is called after stream_mutex is released.
void Shared::wake() {
  {
    std::lock_guard lock(wake_mutex_);
    wake_counter.fetch_add(1);
  }
  woken_.notify_all();
}

// Take `seen` from wake_counter before examining the state to wait on: a change in between then
// makes this return at once. It does not tell a change from a time-out, so the caller must look at
// the state again.
void Shared::wait_change(uint32_t seen, std::chrono::milliseconds limit) {
  std::unique_lock lock(wake_mutex_);
  woken_.wait_for(lock, limit, [&] { return wake_counter.load() != seen; });
}

// Ends every open stream with a retryable error, then shuts the socket. The first reason is kept,
// so a later call with another text does not replace it, and with the table already empty it sends
// no second error. Setting going_away under the same lock marks the connection as closing before
// the table is seen empty.
void Shared::fail_all(const std::string& reason, bool keep_reading) {
  {
    std::lock_guard lock(stream_mutex);
    if (!close_reason) close_reason = reason;
    going_away = true;
    const std::string message = std::string("HTTP/2 connection lost: ") + *close_reason;
    for (auto& [id, entry] : streams) {
      entry.queue->send(error_event(message, true));
      entry.queue->close();
    }
    streams.clear();
  }
  wake();
  // Shutting both directions also ends a poll the reader is waiting in. With `keep_reading` only
  // the write side closes, so that linger can still take what the peer sends.
  if (shutdown_fd_ >= 0) ::shutdown(shutdown_fd_, keep_reading ? SHUT_WR : SHUT_RDWR);
}

// Reads and drops what the peer still sends after a GOAWAY. Closing a socket with unread input
// makes TCP send a reset, which could destroy the GOAWAY before the peer has read it.
void Shared::linger() {
  if (shutdown_fd_ < 0) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  std::vector<uint8_t> dropped(65536);
  for (;;) {
    // The time left is computed anew each round against one fixed deadline, so a peer that keeps
    // sending cannot stretch the wait beyond about a second.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{shutdown_fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    // Takes raw bytes past the TLS session, since nothing will decrypt them any more. MSG_DONTWAIT
    // keeps a false readiness report from blocking the thread.
    const ssize_t n = ::recv(shutdown_fd_, dropped.data(), dropped.size(), MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) break;
  }
  ::shutdown(shutdown_fd_, SHUT_RDWR);
}

// The caller must hold writer_mutex, which guards write_buffer. The frames are encoded into one
// buffer in the given order and written together, so no other writer's frame lands between them.
base::Result<void> Shared::write_frames(const std::vector<Frame>& frames, std::optional<Clock::time_point> deadline) {
  write_buffer.clear();
  for (const Frame& frame : frames) frame.encode(write_buffer);
  base::Result<void> written;
  if (sink) {
    written = sink(write_buffer);
  } else {
    std::lock_guard lock(tls_mutex);
    // An empty write still lets the session send records it has pending.
    written = tls->write_all(write_buffer.data(), write_buffer.size(), deadline);
  }
  // Swapping with an empty vector releases the memory; clear() would keep the capacity.
  if (write_buffer.capacity() > kWriteBufferKeep) std::vector<uint8_t>().swap(write_buffer);
  return written;
}

// Takes writer_mutex itself, so code already holding it must call write_frames, as on_settings
// does.
base::Result<void> Shared::send_frames(const std::vector<Frame>& frames, std::optional<Clock::time_point> deadline) {
  std::lock_guard lock(writer_mutex);
  return write_frames(frames, deadline);
}

std::optional<EndReason> Shared::send_rst_stream(uint32_t stream_id, uint32_t code) {
  auto sent = send_frames({Frame::rst_stream(stream_id, code)});
  if (!sent) return EndReason{sent.error(), 0};
  return std::nullopt;
}

// Gathers returned bytes and grants them in one WINDOW_UPDATE when they reach half the target.
// With a target of 1,000,000 and payloads of 16384, thirty give 491,520 and send nothing; the next
// makes 507,904, which goes out as one update. The caller holds stream_mutex and sends `out` after
// releasing it. The sum stops at the 32-bit maximum and does not wrap.
void Shared::credit_connection(uint32_t length, std::vector<Frame>& out) {
  conn_recv_pending = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{conn_recv_pending} + length, 0xFFFFFFFFu));
  if (conn_recv_pending < conn_recv_target / 2) return;
  conn_recv_window += conn_recv_pending;
  out.push_back(Frame::window_update(0, conn_recv_pending));
  conn_recv_pending = 0;
}

// The same half-target rule for one stream. on_data and deliver_data return connection credit
// only, so the arrival of data does not by itself reopen the stream's window.
void Shared::credit_stream(StreamEntry& entry, uint32_t stream_id, uint32_t length, std::vector<Frame>& out) {
  entry.recv_pending = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{entry.recv_pending} + length, 0xFFFFFFFFu));
  if (entry.recv_pending < entry.recv_target / 2) return;
  entry.recv_window += entry.recv_pending;
  out.push_back(Frame::window_update(stream_id, entry.recv_pending));
  entry.recv_pending = 0;
}

// The reader thread holds its own reference, so dropping this one would not stop it; fail_all
// shuts the socket, which does. A second call finds no shared state and does nothing.
void H2Conn::release() {
  if (shared_) shared_->fail_all("connection dropped");
  shared_.reset();
}

// Applies the complete frames in `input` and removes them in one erase at the end, so the
// incomplete tail moves once and not after each frame. That tail must still be in `input` at the
// next call.
std::optional<EndReason> FrameReader::consume(std::vector<uint8_t>& input) {
  size_t pos = 0;
  std::optional<EndReason> end = consume_at(input, pos);
  input.erase(input.begin(), input.begin() + static_cast<ptrdiff_t>(pos));
  return end;
}

// Walks the frames from `pos`, stopping at the first incomplete one or the first EndReason. The
// length is checked as soon as nine bytes are there, so an oversized frame ends the connection
// without its payload being awaited.
std::optional<EndReason> FrameReader::consume_at(std::span<const uint8_t> input, size_t& pos) {
  std::optional<EndReason> end;
  while (input.size() - pos >= 9) {
    const uint8_t* h = input.data() + pos;
    const uint32_t length = (uint32_t{h[0]} << 16) | (uint32_t{h[1]} << 8) | h[2];
    if (length > kMaxFrameSize) {
      end = protocol_error(std::string("frame of ") + std::to_string(length) + " bytes", kFrameSizeError);
      break;
    }
    if (input.size() - pos < 9 + length) break;
    // Whatever comes after a stream's DATA reaches it after that DATA; a
    // GOAWAY may end any stream.
    const uint32_t frame_stream = get32(h + 5) & 0x7FFFFFFFu;
    if (h[3] == kGoaway) {
      end = deliver_data();
    } else if (h[3] != kData && frame_stream != 0) {
      end = deliver_data(frame_stream);
    }
    // Set before process because on_data sizes its buffer by it: the bytes from this payload to
    // the end of the input.
    input_left_ = input.size() - pos - 9;
    if (!end) end = process(h[3], h[4], frame_stream, std::span<const uint8_t>(h + 9, length));
    pos += 9 + length;
    if (end) break;
    // After a GOAWAY the connection lives on for the streams it still has; once the table is empty
    // and no slot is reserved there is nothing left to read for. Code 0 means no GOAWAY is sent in
    // return.
    std::lock_guard lock(shared_.stream_mutex);
    if (shared_.going_away && shared_.streams.empty() && shared_.reserved_slots == 0) {
      end = EndReason{"closed", 0};
      break;
    }
  }
  // Runs on the error paths too: a stream that got END_STREAM has already left the table, so
  // fail_all would not reach it, and its last data exists only in pending_data_. An earlier reason
  // takes precedence over a failure here.
  if (auto failed = deliver_data(); failed && !end) end = failed;
  return end;
}

namespace {

// The checks of a frame's stream id and layout; `body` becomes the payload
// without padding and priority fields.
std::optional<EndReason> check_frame(uint8_t type, uint8_t flags, uint32_t stream_id,
                                     std::span<const uint8_t> payload, std::span<const uint8_t>& body) {
  // WINDOW_UPDATE is in neither list because it is valid both on stream 0 and on a stream. Unknown
  // types are in neither and pass.
  const bool needs_stream = type == kData || type == kHeaders || type == kPriority || type == kRstStream ||
                            type == kPushPromise || type == kContinuation;
  const bool needs_zero = type == kSettings || type == kPing || type == kGoaway;
  if ((needs_stream && stream_id == 0) || (needs_zero && stream_id != 0)) {
    return protocol_error("frame type " + std::to_string(type) + " on wrong stream " + std::to_string(stream_id),
                          kProtocolError);
  }
  body = payload;
  // The type is tested as well, because a flag bit has a meaning only for the frame types that
  // define it.
  const bool padded = (flags & kPadded) && (type == kData || type == kHeaders || type == kPushPromise);
  if (padded) {
    if (body.empty()) return protocol_error("padded frame too short", kFrameSizeError);
    // The length byte counts towards the body, hence >= below. In a body of 10 bytes, a pad of 3
    // leaves 10 - 1 - 3 = 6 bytes, a pad of 9 leaves none, and a pad of 10 is refused.
    const size_t pad = body[0];
    if (pad >= body.size()) return protocol_error("padding exceeds frame", kProtocolError);
    body = body.subspan(1, body.size() - 1 - pad);
  }
  switch (type) {
    case kHeaders:
      if (!(flags & kPriorityFlag)) return std::nullopt;
      if (body.size() < 5) return protocol_error("HEADERS priority too short", kFrameSizeError);
      body = body.subspan(5);
      return std::nullopt;
    case kPushPromise:
      if (body.size() < 4) return protocol_error("PUSH_PROMISE too short", kFrameSizeError);
      return std::nullopt;
    case kPriority:
      if (payload.size() != 5) return protocol_error("bad PRIORITY length", kFrameSizeError);
      return std::nullopt;
    case kRstStream:
      if (payload.size() != 4) return protocol_error("bad RST_STREAM length", kFrameSizeError);
      return std::nullopt;
    case kSettings:
      if (payload.size() % 6 != 0 || ((flags & kAck) && !payload.empty())) {
        return protocol_error("bad SETTINGS length", kFrameSizeError);
      }
      return std::nullopt;
    case kPing:
      if (payload.size() != 8) return protocol_error("bad PING length", kFrameSizeError);
      return std::nullopt;
    case kGoaway:
      if (payload.size() < 8) return protocol_error("GOAWAY too short", kFrameSizeError);
      return std::nullopt;
    case kWindowUpdate:
      if (payload.size() != 4) return protocol_error("bad WINDOW_UPDATE length", kFrameSizeError);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace

// Applies one complete frame; an EndReason ends the whole connection, while nullopt carries on,
// even when a single stream was failed. The order matters: layout first, then the idle allowance,
// then an open header block, then the stream id.
std::optional<EndReason> FrameReader::process(uint8_t type, uint8_t flags, uint32_t stream_id,
                                              std::span<const uint8_t> payload) {
  std::span<const uint8_t> body;
  // The size checks made here are what allow the cases below to call get32 on the payload without
  // testing its length.
  if (auto bad = check_frame(type, flags, stream_id, payload, body)) return bad;
  // Charged before the header-block branch, so empty CONTINUATION frames use up the allowance too.
  if (!makes_progress(type, flags, stream_id, payload, body)) {
    if (auto flood = spend_idle_frame()) return flood;
  }

  // A header block in pieces admits nothing but its CONTINUATION frames.
  if (decoder.pending) {
    if (type != kContinuation) return protocol_error("expected CONTINUATION", kProtocolError);
    if (stream_id != decoder.pending->stream_id) return protocol_error("CONTINUATION on another stream", kProtocolError);
    auto& fragment = decoder.pending->fragment;
    if (fragment.size() + body.size() > kMaxHeaderBlock) return protocol_error("header block too large", kProtocolError);
    fragment.insert(fragment.end(), body.begin(), body.end());
    if (!(flags & kEndHeaders)) return std::nullopt;
    // Moved out and reset before decoding, so the next frame may again be of another type.
    // END_STREAM was saved from the HEADERS frame, since CONTINUATION does not carry it.
    hpack::Decoder::PendingBlock block = std::move(*decoder.pending);
    decoder.pending.reset();
    return on_header_block(block.stream_id, block.fragment, block.end_stream);
  }

  if (auto idle = check_stream_opened(type, stream_id)) return idle;
  switch (type) {
    case kContinuation:
      return protocol_error("unexpected CONTINUATION", kProtocolError);
    case kHeaders:
      // A block complete in one frame is decoded straight from the input; only a split one is
      // copied, because the input is erased before its later pieces arrive.
      if (flags & kEndHeaders) return on_header_block(stream_id, body, flags & kEndStream);
      decoder.pending = hpack::Decoder::PendingBlock{{body.begin(), body.end()}, stream_id, (flags & kEndStream) != 0};
      return std::nullopt;
    case kPushPromise:
      return protocol_error("PUSH_PROMISE with push disabled", kProtocolError);
    case kPing: {
      // An acknowledged PING answers one of ours and must not be answered, or the two ends would
      // echo each other for ever.
      if (flags & kAck) return std::nullopt;
      Frame pong{kPing, kAck, 0, {payload.begin(), payload.end()}};
      if (auto sent = shared_.send_frames({pong}); !sent) return EndReason{sent.error(), 0};
      return std::nullopt;
    }
    case kRstStream:
      return on_rst_stream(stream_id, get32(payload.data()));
    case kGoaway:
      return on_goaway(get32(payload.data()) & 0x7FFFFFFFu, get32(payload.data() + 4));
    case kSettings:
      if (flags & kAck) return std::nullopt;
      return on_settings(payload);
    case kWindowUpdate:
      return on_window_update(stream_id, get32(payload.data()) & 0x7FFFFFFFu);
    case kData:
      // Passes the full payload size for flow control, because padding uses window too: a payload
      // of 10 with a pad of 3 delivers 6 bytes but costs 10.
      return on_data(stream_id, (flags & kEndStream) != 0, body, static_cast<uint32_t>(payload.size()));
    default:
      return std::nullopt;  // PRIORITY and unknown types
  }
}

// The client opens odd ids in rising order, so an id was opened if it is odd and below
// next_stream_id. With 7 as the next id, 1, 3 and 5 pass, while 2 and 7 end the connection.
// Passing does not mean the stream is still open; the handlers look that up and tolerate late
// frames.
std::optional<EndReason> FrameReader::check_stream_opened(uint8_t type, uint32_t stream_id) {
  const bool on_stream = type == kData || type == kHeaders || type == kRstStream || type == kWindowUpdate;
  if (!on_stream || stream_id == 0) return std::nullopt;
  {
    std::lock_guard lock(shared_.stream_mutex);
    if (stream_id % 2 == 1 && stream_id < shared_.next_stream_id) return std::nullopt;
  }
  return protocol_error("frame type " + std::to_string(type) + " on idle stream " + std::to_string(stream_id),
                        kProtocolError);
}

// Decides which frames are free of charge; the others spend one unit in spend_idle_frame. It must
// be called without stream_mutex, which it takes itself.
bool FrameReader::makes_progress(uint8_t type, uint8_t flags, uint32_t stream_id, std::span<const uint8_t> payload,
                                 std::span<const uint8_t> body) {
  auto is_open = [&] {
    std::lock_guard lock(shared_.stream_mutex);
    return shared_.streams.contains(stream_id);
  };
  switch (type) {
    case kData:
      // A payload costs connection window, even for a stream gone.
      return !payload.empty() || ((flags & kEndStream) && is_open());
    case kHeaders:
    case kContinuation:
      // A fragment that is empty and does not finish the block moves nothing forward, so a chain
      // of such frames runs into the limit.
      return (!body.empty() || (flags & kEndHeaders)) && is_open();
    case kWindowUpdate: {
      // A window is progress only for a body waiting to use it; opened while
      // nothing is sent, one byte at a time, it would keep the connection
      // busy for good.
      std::lock_guard lock(shared_.stream_mutex);
      if (stream_id == 0) return shared_.bodies_sending > 0;
      auto it = shared_.streams.find(stream_id);
      return it != shared_.streams.end() && it->second.sending_body;
    }
    case kRstStream:
      return is_open();
    default:
      return false;  // PING, SETTINGS, PRIORITY, GOAWAY, PUSH_PROMISE and unknown types
  }
}

// An allowance refilled by elapsed time up to kIdleFrameBurst, with each idle frame costing 1. If
// 0.4 is left and the pause adds 0.5, the 0.9 is below 1 and the connection ends; after a longer
// pause the same frame would pass.
std::optional<EndReason> FrameReader::spend_idle_frame() {
  const auto now = Shared::Clock::now();
  const double elapsed = std::chrono::duration<double>(now - idle_refilled_).count();
  idle_allowance_ = std::min(kIdleFrameBurst, idle_allowance_ + elapsed * kIdleFramesPerSecond);
  idle_refilled_ = now;
  if (idle_allowance_ < 1) return protocol_error("flood of frames without progress", kEnhanceYourCalm);
  idle_allowance_ -= 1;
  return std::nullopt;
}

std::optional<EndReason> FrameReader::on_rst_stream(uint32_t stream_id, uint32_t code) {
  {
    std::lock_guard lock(shared_.stream_mutex);
    // An id not in the table is ignored: the stream may have ended here while the peer's reset was
    // on its way.
    if (auto it = shared_.streams.find(stream_id); it != shared_.streams.end()) {
      StreamEvent event;
      event.kind = StreamEvent::Kind::Reset;
      event.code = code;
      it->second.queue->send(std::move(event));
      it->second.queue->close();
      shared_.streams.erase(it);
    }
  }
  shared_.wake();
  return std::nullopt;
}

// Streams up to `last_stream_id` go on; later ones fail and are marked unprocessed. With streams
// 3, 5 and 7 open and a last id of 5, only 7 fails. The connection ends in consume_at once the
// remaining ones are done.
std::optional<EndReason> FrameReader::on_goaway(uint32_t last_stream_id, uint32_t code) {
  {
    std::lock_guard lock(shared_.stream_mutex);
    shared_.going_away = true;
    for (auto it = shared_.streams.begin(); it != shared_.streams.end();) {
      if (it->first <= last_stream_id) {
        ++it;
        continue;
      }
      StreamEvent event =
          error_event(std::string("HTTP/2 GOAWAY (error ") + std::to_string(code) + ") before stream " + std::to_string(it->first) + " was processed", true);
      event.unprocessed = true;
      it->second.queue->send(std::move(event));
      it->second.queue->close();
      it = shared_.streams.erase(it);
    }
  }
  shared_.wake();
  return std::nullopt;
}

// Moves every open stream's window by the change of the initial window.
// The windows after several values in one frame are those of the last; one
// would have overflowed on the way where the largest overflows. So a frame
// repeating the value thousands of times walks the streams once.
std::optional<EndReason> FrameReader::apply_initial_window(uint32_t value, uint32_t largest) {
  // The largest value is tested against all streams before a window changes, so a refused frame
  // leaves the windows as they were. The caller holds stream_mutex.
  const int64_t largest_delta = int64_t{largest} - shared_.peer_initial_window;
  for (auto& [sid, entry] : shared_.streams) {
    if (entry.send_window + largest_delta > kMaxWindow) {
      return protocol_error("stream window overflow", kFlowControlError);
    }
  }
  // The change can be negative and take a window below zero: with 5000 left, going from 65535 to
  // 16384 gives 5000 - 49151 = -44151, which WINDOW_UPDATE frames must first make up.
  const int64_t delta = int64_t{value} - shared_.peer_initial_window;
  for (auto& [sid, entry] : shared_.streams) entry.send_window += delta;
  shared_.peer_initial_window = value;
  return std::nullopt;
}

// Works in two steps because the values belong to different locks: limits and windows under
// stream_mutex, then the header encoder and the acknowledgement under writer_mutex.
std::optional<EndReason> FrameReader::on_settings(std::span<const uint8_t> payload) {
  std::optional<uint32_t> table_size;
  std::optional<uint32_t> initial_window, largest_window;
  std::optional<EndReason> bad;
  {
    std::lock_guard lock(shared_.stream_mutex);
    for (size_t i = 0; i + 6 <= payload.size() && !bad; i += 6) {
      const uint16_t id = static_cast<uint16_t>((payload[i] << 8) | payload[i + 1]);
      const uint32_t value = get32(payload.data() + i + 2);
      switch (id) {
        case 0x1:
          table_size = value;
          break;
        case 0x2:
          if (value > 1) bad = protocol_error("bad ENABLE_PUSH", kProtocolError);
          break;
        case 0x3:
          shared_.max_concurrent_streams = value;
          break;
        case 0x4:
          if (value > kMaxWindow) {
            bad = protocol_error("initial window too large", kFlowControlError);
          } else {
            initial_window = value;
            // For values 100, 70000, 50000 in one frame the window becomes 50000, while overflow
            // is tested with 70000.
            largest_window = std::max(largest_window.value_or(0), value);
          }
          break;
        case 0x5:
          if (value < 16384 || value > 16777215) {
            bad = protocol_error("bad MAX_FRAME_SIZE", kProtocolError);
          } else {
            shared_.peer_max_frame_size = value;
          }
          break;
        default:
          break;
      }
    }
    if (!bad && initial_window) bad = apply_initial_window(*initial_window, *largest_window);
  }
  shared_.wake();
  if (bad) return bad;
  // Held across both steps so that no other writer can encode a header block between the new table
  // size and the acknowledgement. write_frames is used because the lock is already taken.
  std::lock_guard lock(shared_.writer_mutex);
  if (table_size) shared_.encoder.set_peer_table_size(*table_size);
  if (auto sent = shared_.write_frames({Frame{kSettings, kAck, 0, {}}}); !sent) return EndReason{sent.error(), 0};
  return std::nullopt;
}

// On stream 0 a zero or overflowing increment ends the connection; on a stream it ends that stream
// alone, with RST_STREAM. An update for a stream no longer in the table is dropped.
std::optional<EndReason> FrameReader::on_window_update(uint32_t stream_id, uint32_t increment) {
  if (stream_id == 0) {
    if (increment == 0) return protocol_error("zero WINDOW_UPDATE", kProtocolError);
    {
      std::lock_guard lock(shared_.stream_mutex);
      if (shared_.conn_send_window + increment > kMaxWindow) {
        return protocol_error("connection window overflow", kFlowControlError);
      }
      shared_.conn_send_window += increment;
    }
    shared_.wake();
    return std::nullopt;
  }
  bool reset = false;
  {
    std::lock_guard lock(shared_.stream_mutex);
    auto it = shared_.streams.find(stream_id);
    if (it == shared_.streams.end()) return std::nullopt;
    // Tested before adding: a window of 2,147,483,000 with an increment of 1000 would pass
    // 2,147,483,647, so the stream is failed.
    if (increment == 0 || it->second.send_window + increment > kMaxWindow) {
      it->second.queue->send(error_event("HTTP/2 stream flow control error", false));
      it->second.queue->close();
      shared_.streams.erase(it);
      reset = true;
    } else {
      it->second.send_window += increment;
    }
  }
  shared_.wake();
  if (reset) return shared_.send_rst_stream(stream_id, kFlowControlError);
  return std::nullopt;
}

// Charges both windows, then gathers the bytes in pending_data_, so that many small frames reach
// the queue as one event. Gathered data is delivered at kDeliverAt, before another frame of its
// stream, or when the input is used up.
std::optional<EndReason> FrameReader::on_data(uint32_t stream_id, bool end_stream, std::span<const uint8_t> data,
                                              uint32_t flow_length) {
  std::vector<Frame> out;
  bool full = false;
  {
    std::lock_guard lock(shared_.stream_mutex);
    // Charged before the stream is looked up, because the peer counted these bytes whether or not
    // the stream still exists here.
    shared_.conn_recv_window -= flow_length;
    if (shared_.conn_recv_window < 0) return protocol_error("connection window exceeded", kFlowControlError);
    auto it = shared_.streams.find(stream_id);
    if (it == shared_.streams.end()) {
      // Data nobody will read gives its credit back at once.
      shared_.credit_connection(flow_length, out);
    } else if (StreamEntry& entry = it->second; (entry.recv_window -= flow_length) < 0) {
      entry.queue->send(error_event("HTTP/2 stream window exceeded", false));
      entry.queue->close();
      shared_.streams.erase(it);
      out.push_back(Frame::rst_stream(stream_id, kFlowControlError));
      shared_.credit_connection(flow_length, out);
    } else {
      auto pending = std::find_if(pending_data_.begin(), pending_data_.end(),
                                  [&](const PendingData& p) { return p.stream_id == stream_id; });
      if (pending == pending_data_.end()) {
        // Keeps the queue itself, since the table entry may be erased before the data is
        // delivered.
        pending = pending_data_.insert(pending_data_.end(), PendingData{stream_id, entry.queue, {}});
        pending->event.kind = StreamEvent::Kind::Data;
        // Room for what this read can still bring, within one event's share,
        // so that the buffer never grows by copying.
        pending->event.data.reserve(std::min(input_left_, kDeliverAt + kMaxFrameSize));
      }
      pending->event.data.insert(pending->event.data.end(), data.begin(), data.end());
      pending->event.flow_length += flow_length;
      pending->event.end_stream = end_stream;
      full = pending->event.data.size() >= kDeliverAt;
      // The stream leaves the table now, so that nothing more is taken for it.
      if (end_stream) shared_.streams.erase(it);
    }
  }
  // Done outside the block above because deliver_data takes stream_mutex itself.
  if (full) {
    if (auto failed = deliver_data(stream_id)) return failed;
  }
  if (out.empty()) return std::nullopt;
  // The reset is put in before any credit, so a look at the first frame tells whether a stream was
  // dropped and waiters need waking.
  if (out.front().type == kRstStream) shared_.wake();
  if (auto sent = shared_.send_frames(out); !sent) return EndReason{sent.error(), 0};
  return std::nullopt;
}

// Hands gathered data to the queues, for one stream or for all when `only` is empty. Credit for
// data the queue accepts is not returned here; only refused data is credited back.
std::optional<EndReason> FrameReader::deliver_data(std::optional<uint32_t> only) {
  auto chosen = [&](const PendingData& p) { return !only || p.stream_id == *only; };
  if (std::none_of(pending_data_.begin(), pending_data_.end(), chosen)) return std::nullopt;
  std::vector<Frame> out;
  bool ended = false;
  {
    std::lock_guard lock(shared_.stream_mutex);
    for (PendingData& p : pending_data_) {
      if (!chosen(p)) continue;
      // Both values are copied first because the send below moves the event away.
      const bool end_stream = p.event.end_stream;
      const uint32_t flow_length = p.event.flow_length;
      if (p.queue->send(std::move(p.event))) {
        if (end_stream) p.queue->close();
        ended = ended || end_stream;
        continue;
      }
      // The reader went away meanwhile: the data's credit is the connection's again.
      shared_.credit_connection(flow_length, out);
      // A stream that received END_STREAM left the table in on_data, so erase finds nothing and no
      // reset is sent; one still open is cancelled.
      if (shared_.streams.erase(p.stream_id) > 0) out.push_back(Frame::rst_stream(p.stream_id, kCancel));
    }
    if (ended) shared_.last_activity = Shared::Clock::now();
  }
  std::erase_if(pending_data_, chosen);
  if (ended || !out.empty()) shared_.wake();
  if (out.empty()) return std::nullopt;
  if (auto sent = shared_.send_frames(out); !sent) return EndReason{sent.error(), 0};
  return std::nullopt;
}

// The first :status field decides. One leading plus sign is accepted, so "200" and "+200" both
// give 200, while an empty value, "2x0", "++200" and "70000" give none.
std::optional<uint16_t> response_status(const Headers& fields) {
  for (const auto& [name, value] : fields) {
    if (name != ":status") continue;
    std::string_view digits = value;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    uint32_t status = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), status);
    if (error != std::errc() || status > 65535) return std::nullopt;
    return static_cast<uint16_t>(status);
  }
  return std::nullopt;
}

namespace {

// Tells 1xx answers from the final head. A status that is absent or does not parse counts as not
// interim.
bool is_interim(const Headers& fields) {
  const auto status = response_status(fields);
  return status && *status >= 100 && *status <= 199;
}

}  // namespace

std::optional<EndReason> FrameReader::on_header_block(uint32_t stream_id, std::span<const uint8_t> block,
                                                      bool end_stream) {
  // Decoded even if the stream is gone: the compression table is shared by all header blocks of
  // the connection, and skipping one would garble those after it. For the same reason a decoding
  // error ends the connection and not one stream.
  auto decoded = decoder.decode_block(block);
  if (!decoded) return protocol_error(std::string("HPACK: ") + decoded.error(), kCompressionError);
  uint32_t reset = 0;
  {
    std::lock_guard lock(shared_.stream_mutex);
    auto it = shared_.streams.find(stream_id);
    if (it != shared_.streams.end()) {
      StreamEntry& entry = it->second;
      if (decoded->too_large) {
        entry.queue->send(error_event("HTTP/2 response headers too large", false));
        entry.queue->close();
        shared_.streams.erase(it);
        reset = kCancel;
      } else if (entry.head_done && !end_stream) {
        // After the head only trailers may come, and they end the stream:
        // anything else is malformed, and would queue header lists without
        // end on a body nobody reads.
        entry.queue->send(error_event("HTTP/2 header block after the response head", false));
        entry.queue->close();
        shared_.streams.erase(it);
        reset = kProtocolError;
      } else if (auto reason = malformed_fields(decoded->fields, entry.head_done ? FieldSection::Trailers
                                                                                  : FieldSection::Head)) {
        // A field the protocol forbids (a CR or LF in a value, a bad name,
        // a connection-specific field) fails the whole response.
        entry.queue->send(error_event("HTTP/2 malformed response: " + std::string(*reason), false));
        entry.queue->close();
        shared_.streams.erase(it);
        reset = kProtocolError;
      } else {
        // A 100 followed by a 200 leaves head_done false after the first, so the second is still
        // judged as a head; a block after the 200 is then judged as trailers. It must run before
        // the fields are moved into the event.
        if (!is_interim(decoded->fields)) entry.head_done = true;
        StreamEvent event;
        event.kind = StreamEvent::Kind::Headers;
        event.fields = std::move(decoded->fields);
        event.end_stream = end_stream;
        if (!entry.queue->send(std::move(event))) {
          shared_.streams.erase(it);
          reset = kCancel;
        } else if (end_stream) {
          entry.queue->close();
          shared_.streams.erase(it);
          // The idle time starts from the end of the last stream.
          shared_.last_activity = Shared::Clock::now();
        }
      }
    }
  }
  shared_.wake();
  if (reset) return shared_.send_rst_stream(stream_id, reset);
  return std::nullopt;
}

namespace {

EndReason io_failure(const Shared& shared, const std::string& error) {
  return EndReason{shared.host + ": " + error, 0};
}

// Reads plaintext and applies frames until the connection ends. The frames
// of each chunk read are applied before more is taken, however much the TLS
// session holds, so the input never holds more than a frame still incomplete
// (below 9 + kMaxFrameSize bytes, larger frames end the connection) and one
// chunk after it.
EndReason read_frames(Shared& shared, FrameReader& reader) {
  std::vector<uint8_t> input;
  // Room for the largest incomplete frame plus one chunk, so appending does not reallocate.
  input.reserve(9 + kMaxFrameSize + kReadChunk);
  const int fd = shared.tls->fd();
  for (;;) {
    bool pending;
    {
      std::lock_guard lock(shared.tls_mutex);
      // Plaintext already inside the session does not make the socket readable, so polling without
      // this test could sleep while input is at hand.
      pending = shared.tls->has_pending_input();
    }
    if (!pending) {
      // Waiting happens without the TLS lock, so that writers are never held up.
      pollfd p{fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, kReceiveWakeMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return io_failure(shared, std::strerror(errno));
      if (ready == 0) {
        std::lock_guard lock(shared.stream_mutex);
        // Tested and marked under one lock, so code that takes stream_mutex to open a stream sees
        // going_away and not a connection about to vanish.
        if (shared.streams.empty() && shared.reserved_slots == 0 &&
            Shared::Clock::now() - shared.last_activity >= kIdleClose) {
          shared.going_away = true;
          shared.close_reason = "idle";
          return EndReason{"idle", 0};
        }
        continue;
      }
    }
    bool ended = false;
    {
      std::lock_guard lock(shared.tls_mutex);
      const size_t limit = input.size() + kReadChunk;
      do {
        auto n = shared.tls->append(input, limit - input.size());
        if (!n) {
          // A TLS record that has only partly arrived is no failure; the loop applies what it has
          // and waits again.
          if (n.error() == "timed out") break;
          return EndReason{shared.host + ": TLS: " + n.error(), 0};
        }
        if (*n == 0) {
          ended = true;
          break;
        }
      } while (input.size() < limit && shared.tls->has_pending_input());
    }
    // Applied before `ended` is looked at, so the frames sent just before the server closed still
    // reach their streams.
    if (auto end = reader.consume(input)) return *end;
    if (ended) return EndReason{"server closed the connection", 0};
  }
}

}  // namespace

// The GOAWAY must go out before fail_all, which closes the write side. It is sent for protocol
// errors and for an idle close; its result is ignored because the connection ends either way. Its
// last stream id is 0, as push is disabled and no stream of the server was accepted.
void reader_main(std::shared_ptr<Shared> shared) {
  FrameReader reader(*shared);
  EndReason end = read_frames(*shared, reader);
  const bool goaway = end.code != 0 || end.text == "idle";
  if (goaway) (void)shared->send_frames({Frame::goaway(0, end.code)});
  shared->fail_all(end.text, goaway);
  if (goaway) shared->linger();
}

// Connects, negotiates, and returns either a plain connection or a running HTTP/2 one, depending
// on what the server chose by ALPN. Cancellation is checked before connecting, during it through
// connects(), and afterwards by the ticket.
base::Result<Started> start(const Url& url, const std::shared_ptr<SocketSet>& sockets) {
  const PoolKey key = PoolKey::from_url(url);
  if (sockets->cancelled()) return base::fail("connection cancelled");
  auto socket = dns::connect_tcp(key.host, key.port, sockets->connects());
  if (!socket) return base::fail(socket.error());
  // Joined before the socket moves into the TLS handshake; a set cancelled since the connect
  // yields no ticket, and the attempt stops here.
  auto ticket = SocketTicket::join(sockets, socket->fd());
  if (!ticket) return base::fail("connection cancelled");
  auto tls = tls::connect(key.host, key.port, std::move(*socket), tls_config_h2());
  if (!tls) return base::fail(tls.error());
  if ((*tls)->alpn() != "h2") return Started(ConnReader(Conn(std::move(*tls), std::move(*ticket))));
  stats::h2_connections.fetch_add(1);

  const std::string host = url.host;
  auto fail_start = [&](const char* what) { return base::fail(host + ": HTTP/2 start: " + what); };
  // Replaces the 30 s receive time-out from connect_tcp. Reads run under tls_mutex, so a stalled
  // one would keep writers out for that long.
  const timeval wake{kReceiveWakeMs / 1000, 0};
  if (::setsockopt((*tls)->fd(), SOL_SOCKET, SO_RCVTIMEO, &wake, sizeof wake) != 0) {
    return fail_start(std::strerror(errno));
  }
  auto shared = std::make_shared<Shared>(host, std::move(*tls), std::move(*ticket));
  {
    // The opening bytes must be the first on the wire. They are written before the reader starts,
    // so no acknowledgement can get ahead of them.
    std::lock_guard lock(shared->writer_mutex);
    const std::vector<uint8_t> opening = opening_bytes();
    std::lock_guard tls_lock(shared->tls_mutex);
    if (auto written = shared->tls->write_all(opening.data(), opening.size()); !written) {
      return fail_start(written.error().c_str());
    }
  }
  // The lambda copies the pointer, so the state outlives the H2Conn until the reader returns. That
  // allows the thread to be detached.
  auto thread = base::spawn_thread("h2-" + host, 0, [shared] { reader_main(shared); });
  if (!thread) return fail_start(thread.error().c_str());
  thread->detach();
  return Started(std::make_shared<H2Conn>(std::move(shared)));
}

}  // namespace net::h2
