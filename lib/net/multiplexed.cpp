/*
 * Sends requests as streams over shared HTTP/2 connections and reads the answers. send_request
 * runs attempt() up to twice; an attempt reserves a stream slot, writes head and body, then waits
 * on the stream's event queue for the response head. The rest of the answer is read by H2Body from
 * the same queue, which returns flow-control credit as it goes. An origin that turns out to speak
 * HTTP/1 is remembered in the map and its connection goes to the idle pool. Locks nest in one
 * direction: the map's mutex or a connection's writer_mutex first, stream_mutex inside.
 */
#include "net/multiplexed.h"


#include <algorithm>
#include <charconv>
#include <cstring>

#include "net/client.h"
#include "net/h2.h"
#include "net/stats.h"

namespace net {

namespace h2 {

namespace {

using Clock = std::chrono::steady_clock;
// Limits the silence before the next event, not the whole response: each event received starts a
// new wait.
constexpr auto kEventWait = std::chrono::seconds(30);
// Limits a single wait; choose_connection then looks again, until its deadline.
constexpr auto kSlotWait = std::chrono::milliseconds(200);
// How often a stream waiting for its head looks whether its request was given up.
constexpr auto kAbortLook = std::chrono::milliseconds(50);
constexpr auto kWindowWait = std::chrono::milliseconds(500);
// The most the padding of a response's DATA may pass its data by.
constexpr uint64_t kMaxPadding = 65'536;
constexpr size_t kMaxConnectionsPerOrigin = 4;
// Stream ids have 31 bits, so none may reach 2^31.
constexpr uint32_t kLastStreamId = 2147483648u;

// How an attempt ended without a response.
struct Failure {
  std::string message;
  // Honoured by send_request in the first round only.
  bool retry = false;
  bool with_host = true;  // the message still needs the host in front
};
// The origin speaks HTTP/1; send_request turns this into nullopt, so the caller can send the
// request another way.
struct NotHandled {};
using Outcome = std::variant<Fetched, Failure, NotHandled>;

// Takes stream_mutex itself, so the caller must not hold it.
bool is_closed(const std::shared_ptr<H2Conn>& conn) {
  std::lock_guard lock(conn->shared().stream_mutex);
  return conn->shared().close_reason.has_value();
}

// Reserves a stream slot on one of the origin's connections, opening one when
// none is free and fewer than four are open.
std::variant<std::shared_ptr<H2Conn>, Failure, NotHandled> choose_connection(NetClient& client, const Url& url,
                                                                            Clock::time_point deadline) {
  const PoolKey key = PoolKey::from_url(url);
  H2Map& map = *client.connections;
  std::unique_lock lock(map.mutex);
  for (;;) {
    // Looked up anew on each turn, because the map lock is released while waiting and connecting.
    H2PoolEntry& entry = map.entries[key];
    if (entry.no_h2) return NotHandled{};
    std::erase_if(entry.connections, is_closed);
    size_t open = 0;
    std::shared_ptr<H2Conn> first_open;
    for (const auto& conn : entry.connections) {
      Shared& s = conn->shared();
      std::lock_guard stream_lock(s.stream_mutex);
      if (s.has_free_slot()) {
        // Counted under the same lock as the check, so two requests cannot both take the last free
        // slot. open_stream gives the reservation back.
        ++s.reserved_slots;
        return conn;
      }
      // Connections that are going away do not count towards the limit, so a replacement can be
      // opened while their streams finish.
      if (!s.close_reason && !s.going_away && open++ == 0) first_open = conn;
    }
    // Tested after the search, so a free slot is used even when the time is just up.
    if (Clock::now() >= deadline) {
      return Failure{url.host + ": timed out waiting for an HTTP/2 stream", false, false};
    }
    // One connection is set up at a time per origin; other requests wait for it instead of opening
    // their own.
    if (entry.connecting) {
      map.setup_signal.wait_for(lock, kSlotWait);
      continue;
    }
    if (open >= kMaxConnectionsPerOrigin) {
      // The map is unlocked during the wait so that other requests can use it. first_open is set
      // here, since open is above zero.
      lock.unlock();
      const uint32_t seen = first_open->shared().wake_count();
      first_open->shared().wait_change(seen, kSlotWait);
      // Let go before the map lock is taken again, so that if this is the last reference the
      // connection is not destroyed under that lock.
      first_open.reset();
      lock.lock();
      continue;
    }
    // Set before unlocking, so that other requests see the setup under way while start() runs
    // without the lock.
    entry.connecting = true;
    lock.unlock();
    auto started = start(url, client.idle_pool->sockets);
    lock.lock();
    H2PoolEntry& after = map.entries[key];
    // Cleared and signalled before the result is examined, so a failed setup also releases the
    // waiting requests.
    after.connecting = false;
    map.setup_signal.notify_all();
    if (!started) return Failure{started.error(), false, false};
    if (auto* http1 = std::get_if<ConnReader>(&*started)) {
      after.no_h2 = true;
      lock.unlock();
      // The connection is already open, so it is kept for an HTTP/1 exchange instead of being
      // thrown away.
      client.idle_pool->put(key, std::move(*http1));
      return NotHandled{};
    }
    // Nothing is reserved yet: the next turn finds this connection and takes a slot like any other
    // request.
    after.connections.push_back(std::get<std::shared_ptr<H2Conn>>(std::move(*started)));
  }
}

// Opens the stream and writes the header block in one hold of the writer lock,
// so that stream ids and the encoder's table reach the wire in order.
std::variant<uint32_t, Failure> open_stream(Shared& s, const Headers& fields, bool has_body,
                                            const std::shared_ptr<EventQueue>& queue, Clock::time_point deadline) {
  std::unique_lock writer(s.writer_mutex);
  uint32_t id = 0;
  uint64_t max_frame = 0;
  {
    std::lock_guard lock(s.stream_mutex);
    // The reservation ends here whether or not the stream opens; on success the entry in the
    // stream table takes its place.
    if (s.reserved_slots > 0) --s.reserved_slots;
    if (s.close_reason) return Failure{std::string("HTTP/2 connection closed: ") + *s.close_reason, true};
    if (s.going_away || s.next_stream_id >= kLastStreamId) {
      // Marks a connection that has run out of ids, so that choose_connection stops counting it as
      // open.
      s.going_away = true;
      return Failure{"HTTP/2 connection going away", true};
    }
    id = s.next_stream_id;
    // Streams opened by a client have odd ids, hence steps of two.
    s.next_stream_id += 2;
    // Registered before the head is written, so that an answer arriving at once finds its queue.
    StreamEntry& entry = s.streams[id] = StreamEntry{queue, s.peer_initial_window};
    entry.sending_body = has_body;
    s.last_activity = Clock::now();
    max_frame = s.peer_max_frame_size;
  }
  std::vector<uint8_t> block;
  s.encoder.encode_fields(fields, block);
  std::vector<Frame> frames;
  size_t pos = 0;
  // Runs at least once, so an empty block still gives a HEADERS frame. A block of 40000 bytes with
  // frames of 16384 becomes HEADERS with 16384 bytes and CONTINUATION frames with 16384 and 7232,
  // the last one carrying END_HEADERS.
  do {
    const size_t n = std::min<size_t>(max_frame, block.size() - pos);
    Frame f{frames.empty() ? kHeaders : kContinuation, 0, id, {block.begin() + pos, block.begin() + pos + n}};
    // END_STREAM belongs on the HEADERS frame even when CONTINUATION frames follow it.
    if (frames.empty() && !has_body) f.flags |= kEndStream;
    pos += n;
    if (pos == block.size()) f.flags |= kEndHeaders;
    frames.push_back(std::move(f));
  } while (pos < block.size());
  auto written = s.write_frames(frames, deadline);
  writer.unlock();
  if (!written) {
    // The encoder's table has already moved on and part of the block may be out, so the whole
    // connection is failed, not just this stream. The writer lock is released first.
    s.fail_all(std::string("write failed: ") + written.error());
    return Failure{std::string("HTTP/2 write failed: ") + written.error(), true};
  }
  stats::h2_streams.fetch_add(1);
  return id;
}

// Counts a request body as being sent from before its head goes out (the
// server may answer the head with window updates at once) until it is sent
// or its request ends.
class BodyInFlight {
 public:
  BodyInFlight(Shared& s, bool has_body) : s_(s), active_(has_body) {
    if (!active_) return;
    std::lock_guard lock(s_.stream_mutex);
    ++s_.bodies_sending;
  }
  // A copy would lower bodies_sending a second time.
  BodyInFlight(const BodyInFlight&) = delete;
  BodyInFlight& operator=(const BodyInFlight&) = delete;
  ~BodyInFlight() { end(); }

  void set_stream(uint32_t id) { id_ = id; }
  // Runs when the body is sent and again from the destructor; active_ makes the second call do
  // nothing.
  void end() {
    if (!active_) return;
    active_ = false;
    std::lock_guard lock(s_.stream_mutex);
    --s_.bodies_sending;
    // The id is still 0 if the stream was not opened, and the entry may be gone if the stream
    // ended early.
    if (auto it = s_.streams.find(id_); id_ && it != s_.streams.end()) it->second.sending_body = false;
  }

 private:
  Shared& s_;
  bool active_;
  uint32_t id_ = 0;
};

// Sends the body under flow control. Once any of it has been handed to the
// connection the server may have acted on it, so no failure from then on is
// retried. Waits for a window and for room in the socket end at the
// attempt's deadline. Nullopt: sent, or the stream ended early (its event
// tells why).
std::optional<Failure> send_body(Shared& s, uint32_t id, std::string_view body, EventQueue& queue,
                                 bool& body_started, Clock::time_point deadline) {
  size_t sent = 0;
  while (sent < body.size()) {
    std::unique_lock lock(s.stream_mutex);
    size_t n = 0;
    for (;;) {
      if (s.close_reason) {
        // The reason is copied while locked; the lock must then go, because cancel_stream takes it
        // too.
        std::string reason = *s.close_reason;
        lock.unlock();
        cancel_stream(s, id, queue);
        return Failure{std::string("HTTP/2 connection closed: ") + reason, !body_started};
      }
      // The stream ended while the body was being sent. The server is told that no more will come,
      // and attempt() finds the cause in the queue.
      auto it = s.streams.find(id);
      if (it == s.streams.end()) {
        lock.unlock();
        (void)s.send_rst_stream(id, kCancel);
        return std::nullopt;
      }
      // A window can go below zero when the peer lowers its initial size, so it is clamped before
      // the unsigned cast. With 100000 bytes left, windows of 65535 (connection) and 20000
      // (stream) and frames of 16384, the first turn sends 16384 and the next 3616.
      n = std::min<uint64_t>({body.size() - sent, uint64_t(std::max<int64_t>(s.conn_send_window, 0)),
                              uint64_t(std::max<int64_t>(it->second.send_window, 0)), s.peer_max_frame_size});
      if (n > 0) {
        // Both windows are charged under the lock that read them, so streams sharing the
        // connection cannot spend the same bytes.
        s.conn_send_window -= static_cast<int64_t>(n);
        it->second.send_window -= static_cast<int64_t>(n);
        break;
      }
      const auto now = Clock::now();
      if (now >= deadline) {
        lock.unlock();
        cancel_stream(s, id, queue);
        return Failure{"HTTP/2 flow control stalled", false};
      }
      // Read before unlocking, so that a wake between the unlock and the wait shows as a changed
      // count.
      const uint32_t seen = s.wake_count();
      lock.unlock();
      // Rounded up, since a remainder under a millisecond would become a wait of zero and the loop
      // would spin.
      s.wait_change(seen, std::min(kWindowWait, std::chrono::ceil<std::chrono::milliseconds>(deadline - now)));
      lock.lock();
    }
    lock.unlock();
    Frame data{kData, sent + n == body.size() ? kEndStream : uint8_t{0}, id,
               {body.begin() + sent, body.begin() + sent + n}};
    // Set before the write, because a write that fails may still have sent part of the frame.
    body_started = true;
    if (auto written = s.send_frames({data}, deadline); !written) {
      s.fail_all(std::string("write failed: ") + written.error());
      cancel_stream(s, id, queue);
      return Failure{std::string("HTTP/2 write failed: ") + written.error(), false};
    }
    sent += n;
  }
  return std::nullopt;
}

// The stream's next event within the response wait; a request that can be
// given up is looked at every little while meanwhile, and then gets none.
std::optional<StreamEvent> next_event(EventQueue& queue, const Request& request) {
  if (!request.abort) return queue.recv_timeout(kEventWait);
  for (auto end = Clock::now() + kEventWait; Clock::now() < end && !request.abort->cancelled();) {
    if (auto event = queue.recv_timeout(kAbortLook)) return event;
    // A closed queue ends the wait at once. The caller tells the three reasons for nullopt apart
    // by asking the request and the queue.
    if (queue.is_closed()) return std::nullopt;
  }
  return std::nullopt;
}

Outcome attempt(NetClient& client, const Request& request, const Headers& fields) {
  // Covers finding a connection and sending head and body; waiting for the answer goes by
  // kEventWait instead.
  const auto deadline = Clock::now() + client.h2_attempt_time;
  auto chosen = choose_connection(client, request.url, deadline);
  if (auto* failure = std::get_if<Failure>(&chosen)) return std::move(*failure);
  if (std::holds_alternative<NotHandled>(chosen)) return NotHandled{};
  std::shared_ptr<H2Conn> conn = std::get<std::shared_ptr<H2Conn>>(std::move(chosen));
  Shared& s = conn->shared();

  // An empty body counts as none, so the HEADERS frame ends the stream.
  const bool has_body = request.body && !request.body->empty();
  auto queue = std::make_shared<EventQueue>();
  BodyInFlight body_in_flight(s, has_body);
  auto opened = open_stream(s, fields, has_body, queue, deadline);
  if (auto* failure = std::get_if<Failure>(&opened)) return std::move(*failure);
  const uint32_t id = std::get<uint32_t>(opened);
  body_in_flight.set_stream(id);

  bool body_started = false;
  if (has_body) {
    if (auto failure = send_body(s, id, *request.body, *queue, body_started, deadline)) {
      return std::move(*failure);
    }
  }
  // Must come before conn is moved into the H2Body below: afterwards the destructor finds nothing
  // to do and does not touch the connection.
  body_in_flight.end();
  for (int interim = 0;;) {
    std::optional<StreamEvent> event = next_event(*queue, request);
    // Checked before the event is looked at, so an answer that arrives together with the
    // cancellation is dropped.
    if (request.abort && request.abort->cancelled()) {
      cancel_stream(s, id, *queue);
      return Failure{std::string(kAbortedText), false, false};
    }
    if (!event) {
      if (queue->is_closed()) return Failure{"HTTP/2 connection closed", !body_started};
      cancel_stream(s, id, *queue);
      return Failure{"HTTP/2 response timed out", false};
    }
    switch (event->kind) {
      case StreamEvent::Kind::Data:
        cancel_stream(s, id, *queue);
        return Failure{"HTTP/2 DATA before HEADERS", false};
      case StreamEvent::Kind::Reset:
        // REFUSED_STREAM means by definition that the server did not process the request, so it
        // may be sent again even after its body went out.
        return Failure{std::string("HTTP/2 stream reset (error ") + std::to_string(event->code) + ")", event->code == kRefusedStream};
      case StreamEvent::Kind::Error:
        // After the body went out only a server's word that it did not act
        // on the stream (a GOAWAY below it) allows sending it again.
        return Failure{event->message, event->retry && (!body_started || event->unprocessed)};
      case StreamEvent::Kind::Headers:
        break;
    }
    auto status = response_status(event->fields);
    if (!status) {
      cancel_stream(s, id, *queue);
      return Failure{"HTTP/2 response without :status", false};
    }
    if (*status >= 100 && *status <= 199) {
      if (event->end_stream) return Failure{"HTTP/2 stream ended after 1xx", false};
      // An interim response is skipped and the wait starts over, so without this limit a server
      // could hold the request with them indefinitely.
      if (++interim > kMaxInterimResponses) {
        cancel_stream(s, id, *queue);
        return Failure{"HTTP/2 too many interim responses", false};
      }
      continue;
    }
    Fetched fetched;
    fetched.response.url = request.url;
    fetched.response.status = *status;
    for (auto& [name, value] : event->fields) {
      // Pseudo-header fields such as ":status" belong to HTTP/2 itself and are left out of the
      // response's headers.
      if (!name.starts_with(':')) fetched.response.headers.emplace_back(std::move(name), std::move(value));
    }
    std::optional<uint64_t> length;
    // An answer without content, such as one to HEAD, may still declare a length; taking it would
    // make the next check fail.
    if (!answer_has_no_content(request, *status)) length = declared_length(fetched.response.headers);
    if (event->end_stream && length.value_or(0) > 0) return Failure{"HTTP/2 body shorter than Content-Length", false};
    if (!event->end_stream) {
      // The body takes over the queue and the connection, keeping both alive until it is
      // destroyed.
      fetched.body = Body(std::make_shared<H2Body>(std::move(queue), std::move(conn), id, length));
    }
    return fetched;
  }
}

}  // namespace

std::optional<base::Result<Fetched>> send_request(NetClient& client, const Request& request) {
  const Headers fields = multiplexed_header_list(client, request);
  for (int round = 0;; ++round) {
    Outcome outcome = attempt(client, request, fields);
    if (auto* fetched = std::get_if<Fetched>(&outcome)) return std::move(*fetched);
    if (std::holds_alternative<NotHandled>(outcome)) return std::nullopt;
    Failure& failure = std::get<Failure>(outcome);
    // One retry at most. The next attempt chooses a connection anew and drops closed ones first.
    if (failure.retry && round == 0) continue;
    if (!failure.with_host) return base::fail(failure.message);
    return base::fail(request.url.host + ": " + failure.message);
  }
}

// Call it without holding stream_mutex. The order matters: the stream leaves the table, then the
// queue is closed, and only then is it drained, so no data slips in uncounted.
void cancel_stream(Shared& s, uint32_t stream_id, EventQueue& queue) {
  bool was_open = false;
  {
    std::lock_guard lock(s.stream_mutex);
    was_open = s.streams.erase(stream_id) > 0;
  }
  // A slot may have come free, which requests waiting in choose_connection want to know.
  s.wake();
  // The reader sends nothing more for a stream out of the table; what it sent
  // before is all queued.
  queue.close();
  uint64_t unread = 0;
  while (auto event = queue.try_recv()) {
    // Data nobody will read still used up the connection's window. Without returning it here, each
    // cancelled stream would leave less for the others.
    if (event->kind == StreamEvent::Kind::Data) unread += event->flow_length;
  }
  std::vector<Frame> frames;
  // No reset is sent for a stream that had already left the table.
  if (was_open) frames.push_back(Frame::rst_stream(stream_id, kCancel));
  {
    std::lock_guard lock(s.stream_mutex);
    if (unread > 0) s.credit_connection(static_cast<uint32_t>(std::min<uint64_t>(unread, 0xFFFFFFFFu)), frames);
  }
  if (!frames.empty()) (void)s.send_frames(frames);
}

H2Body::~H2Body() {
  // A body dropped before its end cancels the stream, so the server stops sending; after an error
  // or a complete read there is nothing to cancel.
  if (!error_ && !finished_ && conn_) cancel_stream(conn_->shared(), stream_id_, *queue_);
}

void H2Body::give_credit(const StreamEvent& event) {
  Shared& s = conn_->shared();
  std::vector<Frame> frames;
  {
    std::lock_guard lock(s.stream_mutex);
    s.credit_connection(event.flow_length, frames);
    // After the stream's last frame only the connection needs credit, as the server sends no more
    // on this stream.
    if (!event.end_stream) {
      if (auto it = s.streams.find(stream_id_); it != s.streams.end()) {
        s.credit_stream(it->second, stream_id_, event.flow_length, frames);
      }
    }
  }
  // Written after stream_mutex is released, so a slow socket does not hold up the other streams.
  if (!frames.empty()) (void)s.send_frames(frames);
}

base::Result<void> H2Body::take_data(StreamEvent& event) {
  stats::body_bytes.fetch_add(event.data.size());
  delivered_ += event.data.size();
  padding_ += event.flow_length - event.data.size();
  // Checked before the chunk is stored, so the reader gets no byte of the event that exceeds the
  // declared length.
  if (content_length_ && delivered_ > *content_length_) {
    cancel_stream(conn_->shared(), stream_id_, *queue_);
    error_ = "HTTP/2 more data than Content-Length";
    return base::fail(*error_);
  }
  // Padding costs the server's window but brings no data. Events with 1 byte of data and a
  // flow_length of 257 add 256 each, so the 258th one fails: 66048 is more than 258 + 65536.
  if (padding_ > delivered_ + kMaxPadding) {
    cancel_stream(conn_->shared(), stream_id_, *queue_);
    error_ = "HTTP/2 padding without data";
    return base::fail(*error_);
  }
  chunk_ = std::move(event.data);
  chunk_pos_ = 0;
  // May be set while the chunk is still unread; read() hands out the chunk before it looks at this
  // flag.
  finished_ = event.end_stream;
  return {};
}

base::Result<size_t> H2Body::end_of_body() {
  if (!content_length_ || delivered_ == *content_length_) return 0;
  // Sends later reads to the stored error, which they then repeat.
  finished_ = false;
  error_ = "HTTP/2 body shorter than Content-Length";
  return base::fail(*error_);
}

base::Result<size_t> H2Body::read(uint8_t* out, size_t size) {
  if (size == 0) return 0;
  // Loops until there are bytes to return, because 0 means the end of the body and an empty DATA
  // frame must not look like that.
  for (;;) {
    if (chunk_pos_ < chunk_.size()) {
      const size_t n = std::min(size, chunk_.size() - chunk_pos_);
      std::memcpy(out, chunk_.data() + chunk_pos_, n);
      chunk_pos_ += n;
      return n;
    }
    if (finished_) return end_of_body();
    if (error_) return base::fail(*error_);
    std::optional<StreamEvent> event = queue_->recv_timeout(kEventWait);
    if (!event) {
      if (queue_->is_closed()) {
        error_ = "HTTP/2 connection closed";
        return base::fail(*error_);
      }
      cancel_stream(conn_->shared(), stream_id_, *queue_);
      error_ = "HTTP/2 response timed out";
      return base::fail(*error_);
    }
    switch (event->kind) {
      case StreamEvent::Kind::Data:
        // Credit is given as the reader asks for more, so a slow reader holds the server back. It
        // comes before take_data, which moves the data out and may fail.
        give_credit(*event);
        if (auto taken = take_data(*event); !taken) return base::fail(taken.error());
        break;
      case StreamEvent::Kind::Headers:
        // Fields that arrive after the head are trailers; their contents are dropped and only the
        // end of the stream counts.
        finished_ = event->end_stream;
        break;
      case StreamEvent::Kind::Reset:
        error_ = std::string("HTTP/2 stream reset (error ") + std::to_string(event->code) + ")";
        return base::fail(*error_);
      case StreamEvent::Kind::Error:
        error_ = event->message;
        return base::fail(*error_);
    }
  }
}

// Opens a connection ahead of a request. It reserves no slot, and does nothing when one exists or
// is being set up.
base::Result<void> connect_into_pool(IdlePool& idle, H2Map& map, const Url& url) {
  const PoolKey key = PoolKey::from_url(url);
  {
    std::unique_lock lock(map.mutex);
    H2PoolEntry& entry = map.entries[key];
    if (entry.no_h2) return {};
    std::erase_if(entry.connections, is_closed);
    if (!entry.connections.empty() || entry.connecting) return {};
    // Makes choose_connection wait for this setup instead of starting a second one.
    entry.connecting = true;
  }
  auto started = start(url, idle.sockets);
  std::unique_lock lock(map.mutex);
  // Looked up again, as the map was unlocked while connecting.
  H2PoolEntry& entry = map.entries[key];
  entry.connecting = false;
  map.setup_signal.notify_all();
  if (!started) return base::fail(started.error());
  if (auto* http1 = std::get_if<ConnReader>(&*started)) {
    entry.no_h2 = true;
    lock.unlock();
    idle.put(key, std::move(*http1));
    return {};
  }
  entry.connections.push_back(std::get<std::shared_ptr<H2Conn>>(std::move(*started)));
  return {};
}

bool has_live_connection(H2Map& map, const PoolKey& key) {
  std::lock_guard lock(map.mutex);
  // Uses find, so that asking about an origin does not add an entry for it.
  auto it = map.entries.find(key);
  if (it == map.entries.end()) return false;
  for (const auto& conn : it->second.connections) {
    std::lock_guard stream_lock(conn->shared().stream_mutex);
    if (!conn->shared().close_reason && !conn->shared().going_away) return true;
  }
  return false;
}

}  // namespace h2

}  // namespace net
