/*
 * Runs QUIC client connections over connected UDP sockets. The handshake tries the resolved
 * addresses one by one; each attempt opens a socket, starts TLS, and launches a receive thread and
 * a timer thread around one Shared object. Shared's `lock` guards the Connection: the threads feed
 * it datagrams and expired timers, while application calls open, write, read and abandon streams
 * on it. Whoever changes the connection runs the send path before releasing the lock, and blocked
 * callers wait on `progress` and test their condition again. Both threads are detached and hold
 * their own reference to Shared, so the socket outlives its last user.
 */
#include "net/quic.h"

#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/duration.h"
#include "base/thread.h"
#include "net/dns.h"
#include "net/quic_connection.h"
#include "net/stats.h"
#include "net/tls.h"

namespace net::quic {
namespace {

using std::chrono::milliseconds;

// Lets the connection's send path write to the socket without knowing about it. The descriptor is
// borrowed, and no address is passed because the socket is already connected. A failure comes back
// as the errno value, success as 0.
class SocketSink : public DatagramSink {
 public:
  explicit SocketSink(int fd) : fd_(fd) {}
  int send(std::span<const uint8_t> datagram) override {
    return ::send(fd_, datagram.data(), datagram.size(), MSG_NOSIGNAL) < 0 ? errno : 0;
  }

 private:
  int fd_;
};

// Stream calls treat the connection as gone from kClosing on, whereas the state tests in the two
// threads look for kClosed alone.
bool is_closing(const Connection& c) { return c.state == ConnState::kClosing || c.state == ConnState::kClosed; }

// Turns `[::1]` into `::1`, the form that name resolution and the literal check get. A host made
// only of brackets becomes empty.
std::string strip_brackets(const std::string& host) {
  size_t a = 0, b = host.size();
  while (a < b && host[a] == '[') ++a;
  while (b > a && host[b - 1] == ']') --b;
  return host.substr(a, b - a);
}

bool os_random(std::span<uint8_t> out) {
  size_t done = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so it is repeated
  // until the span is full. On false the contents must not be used.
  while (done < out.size()) {
    const ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Runs the send path and wakes the timer thread when its deadline moved earlier.
void flush_locked(Shared& shared, Instant now) {
  // The caller must hold `shared.lock`; the connection and its armed deadline are read and changed
  // here.
  Connection& c = *shared.connection;
  SocketSink sink(shared.socket);
  c.flush(sink, now);
  // A closed connection has no more deadlines to serve, so the timer thread is woken to notice the
  // state and finish.
  if (c.state == ConnState::kClosed) {
    shared.timer_wake.notify_all();
    return;
  }
  auto d = c.next_deadline();
  // If the thread sleeps until 300 ms from now and the new deadline is 25 ms away, it has to be
  // woken. A later deadline needs no wake-up: the thread wakes at the old one, finds nothing due
  // and sleeps again.
  if (d && (!c.armed_deadline || *d < *c.armed_deadline)) shared.timer_wake.notify_all();
}

// Errors a connected UDP socket reports on a later receive, after an ICMP message about something
// it sent.
bool unreachable_error(int e) { return e == ECONNREFUSED || e == ECONNRESET || e == EHOSTUNREACH; }

// Datagrams already queued behind the first one are taken in the same round,
// with one system call, under one lock and with one run of the send path, so
// that a burst costs one wake-up of the readers and one ACK instead of one per
// datagram.
constexpr int kBatch = 32;
// Room for the largest UDP payload, so no datagram is ever cut short.
constexpr size_t kSlot = 65536;
// After a round of several datagrams (a transfer in full flow) the thread
// pauses this long before taking the next ones, so that they come in one round
// instead of one wake-up of this thread per datagram. The ACKs they need go
// out that much later, far within the 25 ms the client may delay an ACK.
constexpr std::chrono::microseconds kBurstPause{50};

void rx_loop(std::shared_ptr<Shared> shared) {
  // Untouched memory costs nothing: only the bytes of received datagrams
  // ever become resident.
  auto storage = std::make_unique_for_overwrite<uint8_t[]>(kBatch * kSlot);
  std::array<iovec, kBatch> slots;
  std::array<mmsghdr, kBatch> messages{};
  // Each message points at its own fixed slot, so the arrays are set up once and reused; a round
  // overwrites the slots, and the datagrams must be processed before the next receive.
  for (int i = 0; i < kBatch; ++i) {
    slots[i] = {storage.get() + i * kSlot, kSlot};
    messages[i].msg_hdr.msg_iov = &slots[i];
    messages[i].msg_hdr.msg_iovlen = 1;
  }
  bool burst = false;  // the last round took several datagrams
  while (!shared->closed) {
    if (burst) std::this_thread::sleep_for(kBurstPause);
    // A burst is drained without waiting; a drained one ends it.
    const int n = ::recvmmsg(shared->socket, messages.data(), kBatch, burst ? MSG_DONTWAIT : MSG_WAITFORONE, nullptr);
    // During a burst the receive doesn't wait, so this only means the queue is empty. The next
    // round goes back to a blocking receive.
    if (n < 0 && burst && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      burst = false;
      continue;
    }
    if (n < 0) {
      const int e = errno;
      // On the blocking path this is the socket's 200 ms receive timeout or a signal. It gives the
      // thread a regular chance to see that the connection closed while no datagrams arrive.
      if (e == EAGAIN || e == EWOULDBLOCK || e == EINTR) {
        std::unique_lock lock(shared->lock);
        const bool done = shared->connection->state == ConnState::kClosed;
        lock.unlock();
        if (done) shared->finish();
        continue;
      }
      if (unreachable_error(e)) {
        std::unique_lock lock(shared->lock);
        Connection& c = *shared->connection;
        // Only a handshake is given up at once, so that the next address can be tried. Once the
        // handshake is over the error is ignored, and the connection's own timers decide whether
        // the peer is gone.
        if (c.state == ConnState::kHandshaking) {
          c.close_with_error(QuicError{"UDP port unreachable", 0, false, false, false});
          lock.unlock();
          shared->finish();
        }
        continue;
      }
      // Keeps an error that persists from turning this loop into a busy one.
      std::this_thread::sleep_for(milliseconds(5));
      continue;
    }
    std::unique_lock lock(shared->lock);
    Connection& c = *shared->connection;
    const Instant now = Clock::now();
    for (int i = 0; i < n; ++i) {
      c.process_datagram(now, std::span<uint8_t>(storage.get() + i * kSlot, messages[i].msg_len));
    }
    // Runs after the whole batch, still under the lock, so the replies reflect every datagram in
    // it.
    flush_locked(*shared, now);
    const bool done = c.state == ConnState::kClosed;
    lock.unlock();
    // One datagram is no burst, so the next receive blocks. With 2 to 31 the queue was emptied and
    // the pause lets more gather. A full batch of 32 suggests more are waiting, so the next
    // receive follows without a pause.
    burst = n >= 2 && n < kBatch;
    // Done after unlocking, so that woken readers and writers can take the lock straight away.
    shared->bump_progress();
    if (done) shared->finish();
  }
}

// Holds the lock except while it waits or notifies, so the state, the deadline and
// `armed_deadline` are examined as one step.
void timer_loop(std::shared_ptr<Shared> shared) {
  std::unique_lock lock(shared->lock);
  for (;;) {
    Connection& c = *shared->connection;
    if (shared->closed || c.state == ConnState::kClosed) {
      lock.unlock();
      shared->finish();
      return;
    }
    Instant now = Clock::now();
    auto d = c.next_deadline();
    if (!d || now < *d) {
      // Recorded before sleeping, because flush_locked compares new deadlines with it to decide
      // whether to wake this thread.
      c.armed_deadline = d;
      // With no deadline, or a distant one, the thread still looks at the closed flag and the
      // state at least about once a second.
      const Duration wait = d ? std::min<Duration>(*d - now, std::chrono::seconds(1)) : std::chrono::seconds(1);
      // Rounded up, because 0.4 ms left would otherwise become a wait of zero and the loop would
      // spin until the deadline.
      shared->timer_wake.wait_for(lock, std::chrono::ceil<milliseconds>(wait));
      continue;
    }
    c.on_timer(now);
    // That deadline has been served. Until the loop comes round and arms another, there is no
    // sleep to compare with.
    c.armed_deadline.reset();
    flush_locked(*shared, now);
    // Released for the notification and taken again; the connection may have changed meanwhile, so
    // the loop starts over with its checks.
    lock.unlock();
    shared->bump_progress();
    lock.lock();
  }
}

// Lower-case digits without prefix: 256 gives `100`. The longest value has 16 digits, so it fits
// with its terminator.
std::string hex(uint64_t v) {
  char text[20];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(v));
  return text;
}

// One attempt at one server address.
base::Result<std::shared_ptr<Shared>> attempt(const std::string& name, const SocketAddress& address,
                                              std::shared_ptr<UniStreamHandler> handler) {
  // Checked before any resource exists, so a bad name needs no cleanup.
  if (!parse_ip_literal(name, 0) && !is_valid_dns_name(name)) return base::fail("bad server name: " + name);
  const int fd = ::socket(address.family(), SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return base::fail(std::string("UDP bind: ") + std::strerror(errno));
  // All zero apart from the family: the wildcard address with port 0, for which the kernel picks a
  // free port.
  sockaddr_storage any{};
  any.ss_family = static_cast<sa_family_t>(address.family());
  const socklen_t any_length = address.family() == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  // Until Shared exists this function owns `fd`, so every failure up to that point must go through
  // here. The message is built before the call, so close() can't disturb the errno it describes.
  auto fail_closing = [&](std::string message) {
    ::close(fd);
    return base::fail(std::move(message));
  };
  if (::bind(fd, reinterpret_cast<sockaddr*>(&any), any_length) < 0) {
    return fail_closing(std::string("UDP bind: ") + std::strerror(errno));
  }
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length) < 0) {
    return fail_closing(std::string("UDP connect: ") + std::strerror(errno));
  }
  // Room for a burst of the server's datagrams while the receive thread is
  // busy: a full buffer drops them and the server backs off as for loss. The
  // kernel caps the size at its own maximum; a smaller buffer still works.
  const int receive_buffer = 4 << 20;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  // 200 ms. Without it a silent server would leave the receive thread blocked, never looking at
  // whether the connection has closed.
  timeval timeout{0, 200000};
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) < 0) return fail_closing(std::strerror(errno));
  auto local = random_cid();
  auto dcid = random_cid();
  if (!local || !dcid) return fail_closing("system random generator failed");
  auto tls = TlsSession::create(name, encode_client_params(*local));
  if (!tls) return fail_closing("QUIC TLS setup: " + tls.error());
  // Taken now because the owning pointer moves into the connection below; the session itself stays
  // where it is.
  TlsSession* session = tls->get();
  const Instant created = Clock::now();
  auto connection = std::make_unique<Connection>(std::move(*tls), *local, *dcid, created, std::move(handler));
  // The first TLS steps run before any thread can see the connection, so they need no lock.
  if (auto failure = session->advance()) return fail_closing(failure->message);
  connection->drive_tls();
  // From here Shared owns the socket and its destructor closes it; calling fail_closing after this
  // would close the descriptor twice.
  auto shared = std::make_shared<Shared>(fd, std::move(connection));

  auto rx = base::spawn_thread("quic-rx-" + name, 0, [shared] { rx_loop(shared); });
  if (!rx) return base::fail(rx.error());
  rx->detach();
  auto timer = base::spawn_thread("quic-timer-" + name, 0, [shared] { timer_loop(shared); });
  if (!timer) {
    // The receive thread is already running with its own reference. Setting the closed flag makes
    // it leave its loop and let go of the socket.
    shared->finish();
    return base::fail(timer.error());
  }
  timer->detach();

  const Instant deadline = Clock::now() + std::chrono::seconds(11);
  std::unique_lock lock(shared->lock);
  // Sends the first flight; from here the receive and timer threads carry the handshake forward
  // and wake this wait through `progress`.
  flush_locked(*shared, Clock::now());
  for (;;) {
    Connection& c = *shared->connection;
    // Tested before the deadline, so a handshake that completes just as time runs out still
    // counts.
    if (c.state == ConnState::kEstablished) break;
    std::string failure;
    if (is_closing(c)) failure = "QUIC handshake failed: " + c.error.fmt();
    else if (Clock::now() >= deadline) failure = "QUIC handshake timed out";
    if (!failure.empty()) {
      // close() takes the lock itself, so it must be free by then. The error text was copied while
      // it was still held.
      lock.unlock();
      shared->close(0, "");
      return base::fail(failure);
    }
    shared->progress.wait_until(lock, deadline);
  }
  return shared;
}

}  // namespace

// A peer's application close with code 0x10a and message `x` reads `peer closed: x (application
// error 0x10a)`. A transport error with code 0 shows its message alone.
std::string QuicError::fmt() const {
  std::string out = peer ? "peer closed: " + message : message;
  if (code != 0 || application) out += " (" + std::string(application ? "application" : "transport") + " error 0x" + hex(code) + ")";
  return out;
}

std::string StreamError::to_string() const {
  switch (kind) {
    case Kind::kConnectionClosed: return "QUIC connection closed: " + error.fmt();
    case Kind::kReset: return "stream reset by the server (error 0x" + hex(reset_code) + ")";
    case Kind::kTimedOut: return "QUIC stream timed out";
    case Kind::kUnknownStream: break;
  }
  return "unknown QUIC stream";
}

// Empty when the system generator fails, so an identifier is never built from uninitialised bytes.
std::optional<std::array<uint8_t, 8>> random_cid() {
  std::array<uint8_t, 8> out;
  if (!os_random(out)) return std::nullopt;
  return out;
}

Shared::Shared(int socket_fd, std::unique_ptr<Connection> c) : socket(socket_fd), connection(std::move(c)) {}

// Runs once both threads and every caller have let go, so the descriptor number can't be reused
// while the receive thread still reads from it.
Shared::~Shared() { ::close(socket); }

void Shared::bump_progress() {
  // Wakes every waiter, since they may wait for different streams or for the handshake; each tests
  // its own condition again.
  progress.notify_all();
}

void Shared::bump_timer() { timer_wake.notify_all(); }

// May be called from either thread and from close(), more than once: it only sets a flag and wakes
// sleepers. The flag is set first so that those woken find it.
void Shared::finish() {
  closed = true;
  bump_timer();
  bump_progress();
}

std::optional<uint64_t> Shared::open_bidi_stream() {
  std::lock_guard guard(lock);
  if (is_closing(*connection)) return std::nullopt;
  return connection->open_bidi_stream();
}

std::optional<uint64_t> Shared::open_uni_stream() {
  std::lock_guard guard(lock);
  if (is_closing(*connection)) return std::nullopt;
  return connection->open_uni_stream();
}

bool Shared::is_open() {
  std::lock_guard guard(lock);
  return !is_closing(*connection);
}

// A snapshot: the lock is released on return, so another caller may use up the credit before a
// stream is opened.
bool Shared::can_open_bidi_stream() {
  std::lock_guard guard(lock);
  return !is_closing(*connection) && connection->has_bidi_credit();
}

std::optional<QuicError> Shared::close_error() {
  std::lock_guard guard(lock);
  if (!is_closing(*connection)) return std::nullopt;
  return connection->error;
}

uint64_t Shared::smoothed_rtt_us() {
  std::lock_guard guard(lock);
  // Before the first measurement 333 ms stands in, so callers get 333000.
  const auto rtt = connection->smoothed_rtt.value_or(milliseconds(333));
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(rtt).count());
}

// Returns once all bytes are in the stream's send buffer, which is not yet delivery. At most 1 MiB
// is held: a 1.5 MiB write to an empty stream queues 1048576 bytes, then waits for room for the
// rest. The timeout runs from the last time bytes were accepted, so a slow but moving transfer
// isn't cut off.
std::expected<void, StreamError> Shared::write_stream(uint64_t id, std::span<const uint8_t> bytes, bool end,
                                                      uint64_t timeout_seconds) {
  constexpr size_t kMaxBuffered = 1048576;
  std::unique_lock guard(lock);
  Instant last_progress = Clock::now();
  size_t written = 0;
  for (;;) {
    Connection& c = *connection;
    if (is_closing(c)) return std::unexpected(StreamError{StreamError::Kind::kConnectionClosed, c.error, 0});
    // Looked up again every round, because the lock is released while waiting and the stream may
    // be gone by then.
    auto it = c.streams.find(id);
    if (it == c.streams.end()) return std::unexpected(StreamError{});
    Stream& s = it->second;
    if (s.peer_stopped) return std::unexpected(StreamError{StreamError::Kind::kReset, {}, *s.peer_stopped});
    // Nothing may follow the requested end, so a second end or a late write is refused.
    if (!s.send || s.send->end_requested) return std::unexpected(StreamError{});
    const size_t buffered = s.send->buffered();
    const size_t room = buffered < kMaxBuffered ? kMaxBuffered - buffered : 0;
    const size_t n = std::min(room, bytes.size() - written);
    s.send->write(bytes.subspan(written, n));
    // Set before the flush below, so the end mark can leave together with the last bytes.
    if (end && written + n == bytes.size()) s.send->end_requested = true;
    const Instant now = Clock::now();
    if (n > 0) {
      last_progress = now;
      flush_locked(*this, now);
    }
    written += n;
    if (written == bytes.size()) {
      // An empty write skips the flush above, but may have just requested the end of the stream,
      // which still has to go out.
      if (bytes.empty()) flush_locked(*this, now);
      return {};
    }
    if (now - last_progress > std::chrono::seconds(timeout_seconds)) {
      return std::unexpected(StreamError{StreamError::Kind::kTimedOut, {}, 0});
    }
    progress.wait_for(guard, milliseconds(200));
  }
}

// 0 means the end of the stream, or an empty `out`. Otherwise it blocks until there is data, an
// error, or 30 seconds have passed without either.
std::expected<size_t, StreamError> Shared::read_stream(uint64_t id, std::span<uint8_t> out) {
  if (out.empty()) return 0;
  std::unique_lock guard(lock);
  const Instant start = Clock::now();
  std::optional<StreamError> closed_error;
  // The close is only noted here and reported once nothing readable is left, so data that arrived
  // before it still reaches the caller.
  auto note_closed = [&] {
    if (is_closing(*connection)) closed_error = StreamError{StreamError::Kind::kConnectionClosed, connection->error, 0};
  };
  note_closed();
  for (;;) {
    Connection& c = *connection;
    auto it = c.streams.find(id);
    if (it == c.streams.end() || !it->second.receive) {
      if (closed_error) return std::unexpected(*closed_error);
      return std::unexpected(StreamError{});
    }
    Stream& s = it->second;
    // A reset wins over data still in the buffer, which is then not delivered.
    if (s.peer_reset) return std::unexpected(StreamError{StreamError::Kind::kReset, {}, s.peer_reset_code});
    RecvBuffer& r = *s.receive;
    if (r.finished()) return 0;
    if (r.contiguous_size() > 0) {
      const size_t n = r.read(out);
      // Reports the bytes as consumed so that flow control can grant the server more; pointless
      // once the connection is closing.
      if (!is_closing(c)) c.on_consumed(id, n);
      // May remove the stream, so `s` and `r` must not be touched after it.
      c.reap_stream(id);
      flush_locked(*this, Clock::now());
      return n;
    }
    if (closed_error) return std::unexpected(*closed_error);
    const auto elapsed = Clock::now() - start;
    if (elapsed >= std::chrono::seconds(30)) return std::unexpected(StreamError{StreamError::Kind::kTimedOut, {}, 0});
    const Duration left = std::chrono::seconds(30) - elapsed;
    progress.wait_for(guard, std::chrono::ceil<milliseconds>(std::min<Duration>(left, std::chrono::seconds(1))));
    note_closed();
  }
}

void Shared::abandon_stream(uint64_t id, uint64_t code) {
  std::unique_lock guard(lock);
  Connection& c = *connection;
  auto it = c.streams.find(id);
  if (it != c.streams.end()) {
    Stream& s = it->second;
    s.released = true;
    if (s.send && s.reset == Stream::Pending::kNone) {
      // Bytes written by the application but not yet sent for the first time.
      const bool unsent = s.send->next < s.send->written_end();
      // A stream whose end was requested is left to finish sending by itself. It is reset if the
      // end was never requested, or if the peer stopped reading while bytes were still unsent.
      if (!s.send->end_requested || (unsent && s.peer_stopped)) {
        s.reset = Stream::Pending::kPending;
        s.reset_code = code;
        // Only what was sent counts: with 5000 bytes written and 3000 sent, the final size is
        // 3000.
        s.reset_final_size = s.send->next;
      }
    }
    if (s.receive && !s.peer_reset && !s.receive->finished()) {
      // Once the final size is known the server has nothing new to send, so asking it to stop is
      // unnecessary.
      if (!s.receive->final_size) {
        s.stop_sending = Stream::Pending::kPending;
        s.stop_sending_code = code;
      }
      // Data nobody will read still counts as consumed; otherwise it would hold back the
      // flow-control credit shared with other streams.
      const uint64_t released = s.receive->discard();
      c.on_consumed(id, released);
    }
    c.reap_stream(id);
  }
  flush_locked(*this, Clock::now());
}

void Shared::close(uint64_t code, std::string_view reason) {
  {
    std::unique_lock guard(lock);
    // The error is recorded and the send path run under one lock, before finish() tells the
    // threads to leave. The scope ends first because the notifications don't need the lock.
    connection->close_with_error(QuicError{std::string(reason), code, true, true, false});
    flush_locked(*this, Clock::now());
  }
  bump_progress();
  finish();
}

// Addresses are tried in resolver order and the first established connection wins. If all fail,
// the caller sees the message of the last one, or `no addresses` for an empty list.
base::Result<std::shared_ptr<Shared>> handshake(const std::string& host, uint16_t port,
                                                std::shared_ptr<UniStreamHandler> handler) {
  const std::string name = strip_brackets(host);
  auto addresses = dns::resolve(name, port);
  if (!addresses) return base::fail(host + ": DNS failed: " + addresses.error());
  // Taken after DNS and before the first address, so the traced time includes failed attempts.
  const Instant t0 = Clock::now();
  std::string last = host + ": no addresses";
  for (const auto& address : *addresses) {
    auto shared = attempt(name, address, handler);
    if (!shared) {
      last = host + ": " + shared.error();
      continue;
    }
    if (trace_enabled()) {
      const auto rtt = std::chrono::microseconds((*shared)->smoothed_rtt_us());
      trace_line(host + ":" + std::to_string(port) + " QUIC handshake " + base::format_duration(Clock::now() - t0) +
                 " -> " + address.to_string() + ", rtt " + base::format_duration(rtt));
    }
    return shared;
  }
  return base::fail(last);
}

// The threads hold their own references, so dropping this one would not stop them; closing does.
QuicConn::~QuicConn() {
  if (!connection_) return;
  connection_->close(0x100, "");
  connection_->close(0, "");
}

base::Result<std::shared_ptr<QuicConn>> connect(const std::string& host, uint16_t port) {
  auto shared = handshake(host, port, nullptr);
  if (!shared) return base::fail(shared.error());
  // Counts established connections only, as failed handshakes have already returned.
  stats::h3_connections.fetch_add(1);
  return std::make_shared<QuicConn>(std::move(*shared));
}

}  // namespace net::quic
