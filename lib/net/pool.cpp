/*
 * Opens TCP and TLS connections, reads and writes them through a buffer, and keeps idle ones filed
 * by origin for reuse. open_connection enters a new socket in the client's SocketSet and wraps it
 * in a ConnReader; IdlePool::put files a reader when it falls idle and take hands the newest
 * usable one back. Buffered bytes lie between read_pos_ and fill_, which read_line, read and
 * append advance through and fill tops up. Turns limit how many requests per origin are at work
 * before their response heads arrive, under a mutex separate from the one for the idle lists.
 * Cancelling the SocketSet ends blocked I/O, connects in progress and waits for a turn.
 */
#include "net/pool.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <system_error>

#include "base/utf.h"
#include "net/altsvc.h"
#include "net/h2.h"
#include "net/url.h"

namespace net {
namespace {

// The least free room a fill offers the stream, whatever is still unread.
constexpr size_t kBufferStep = 32'768;
// Counts the bytes before the LF, a trailing CR included, so a line of exactly 65,536 passes and
// one more fails.
constexpr size_t kMaxLine = 65'536;
// With an empty buffer, a read of 16,384 bytes or more skips the buffer and saves a copy; 16,383
// still goes through it.
constexpr size_t kDirectReadAbove = 16'383;

}  // namespace

PoolKey PoolKey::from_url(const Url& url) {
  return PoolKey{url.scheme, url.host, url.port.value_or(url::default_port(url.scheme).value_or(0))};
}

// Uses the same three fields as operator==, so equal keys hash alike. The multipliers keep equal
// parts from cancelling in the XOR: scheme "http" with host "http" would otherwise contribute
// nothing.
size_t PoolKeyHash::operator()(const PoolKey& key) const {
  std::hash<std::string> h;
  return h(key.scheme) ^ (h(key.host) * 31) ^ (std::hash<uint16_t>()(key.port) * 131);
}

base::Result<size_t> Conn::read(uint8_t* out, size_t size, size_t due, int patience_ms) {
  if (auto* tls = this->tls()) return tls->read(out, size, due, patience_ms);
  // Waiting for more than the caller's buffer can take gains nothing: with 100,000 bytes due and
  // room for 32,768, the wait is for 32,768. With 0 or 1 wanted, a plain blocking recv already
  // wakes at the right moment.
  const size_t want = std::min(due, size);
  if (want <= 1) return recv_some(out, size, 0);
  // After the read timeout the read takes what is queued, failing when nothing
  // is; after a shorter patience it reads as any read does: what has come, or
  // else the next bytes to come.
  return recv_some(out, size, wait_for_bytes(fd(), want, patience_ms) ? MSG_DONTWAIT : 0);
}

base::Result<size_t> Conn::recv_some(uint8_t* out, size_t size, int flags) {
  for (;;) {
    ssize_t n = ::recv(fd(), out, size, flags);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR) continue;
    // A connection reset or shut down by the peer ends the stream.
    if (errno == ECONNRESET || errno == ESHUTDOWN || errno == ENOTCONN) return 0;
    // Reached when the socket's receive timeout passes, or when MSG_DONTWAIT finds the queue
    // empty; both are reported as a timeout.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return base::fail(std::system_category().message(ETIMEDOUT));
    return base::fail(std::system_category().message(errno));
  }
}

base::Result<void> Conn::write_all(const uint8_t* data, size_t size) {
  if (auto* tls = this->tls()) return tls->write_all(data, size);
  while (size > 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error; without it SIGPIPE would by
    // default end the process. A send may take only part of the data, hence the loop.
    ssize_t n = ::send(fd(), data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno;
      return base::fail(std::system_category().message(error));
    }
    // Without this, a send that takes nothing would repeat forever.
    if (n == 0) return base::fail("failed to write whole buffer");
    data += n;
    size -= static_cast<size_t>(n);
  }
  return {};
}

int Conn::fd() const {
  if (auto* socket = std::get_if<Socket>(&stream_)) return socket->fd();
  return std::get<std::unique_ptr<TlsStream>>(stream_)->fd();
}

bool Conn::has_pending_input() const {
  const TlsStream* stream = tls();
  return stream && stream->has_pending_input();
}

// Null for a plain connection, and also for a TLS connection that has been moved from. Calling
// fd() or doing I/O on the latter would dereference a null pointer.
TlsStream* Conn::tls() const {
  auto* tls = std::get_if<std::unique_ptr<TlsStream>>(&stream_);
  return tls ? tls->get() : nullptr;
}

ConnReader::ConnReader(Conn conn) : last_use(Clock::now()), conn_(std::move(conn)) {
  buffer_.reserve(kBufferStep);
}

// The unread bytes move to the front first, so that the buffer holds at most
// an unfinished line and one read, however long a head (or a run of interim
// heads and trailer lines) the peer sends in pieces.
base::Result<size_t> ConnReader::fill() {
  // With read_pos_ 100 and fill_ 150, the 50 unread bytes move to offset 0 and the buffer grows to
  // at least 32,818. The ranges may overlap, which std::copy allows because the destination starts
  // before the source.
  if (read_pos_ > 0) {
    std::copy(buffer_.begin() + static_cast<ptrdiff_t>(read_pos_), buffer_.begin() + static_cast<ptrdiff_t>(fill_),
              buffer_.begin());
    fill_ -= read_pos_;
    read_pos_ = 0;
  }
  // The vector's size is capacity for reading, not the amount of data: only bytes below fill_ are
  // valid.
  if (buffer_.size() < fill_ + kBufferStep) buffer_.resize(fill_ + kBufferStep);
  auto n = conn_.read(buffer_.data() + fill_, buffer_.size() - fill_);
  // An error or the end of the stream leaves fill_ as it is, so bytes already buffered stay
  // readable.
  if (n) fill_ += *n;
  return n;
}

base::Result<std::string> ConnReader::read_line() {
  // The unread bytes already searched for the LF: a line that comes in many
  // small reads (one-byte records) is searched once, not from its start again
  // after each read. Filling keeps the unread bytes in order.
  size_t searched = 0;
  for (;;) {
    // Taken afresh on each round, since fill may move the bytes or reallocate the buffer.
    auto begin = buffer_.begin() + static_cast<ptrdiff_t>(read_pos_);
    auto end = buffer_.begin() + static_cast<ptrdiff_t>(fill_);
    auto lf = std::find(begin + static_cast<ptrdiff_t>(searched), end, uint8_t('\n'));
    // When no LF is found, lf equals end, so this also stops an unfinished line from growing
    // without limit.
    if (lf - begin > static_cast<ptrdiff_t>(kMaxLine)) return base::fail("header line too long");
    if (lf != end) {
      auto line_end = lf;
      // "OK\r\n" gives "OK" and a bare "\n" gives an empty string; of two CRs before the LF, one
      // stays in the line.
      if (line_end != begin && *(line_end - 1) == '\r') --line_end;
      std::string_view raw(reinterpret_cast<const char*>(&*begin), static_cast<size_t>(line_end - begin));
      std::string line = base::sanitize_utf8(raw);
      read_pos_ = static_cast<size_t>(lf - buffer_.begin()) + 1;
      return line;
    }
    searched = fill_ - read_pos_;
    auto n = fill();
    if (!n) return base::fail(n.error());
    // A stream that ends in the middle of a line is a failure; the partial text is not returned as
    // a line.
    if (*n == 0) return base::fail("connection closed");
  }
}

base::Result<size_t> ConnReader::read(uint8_t* out, size_t size, size_t due, int patience_ms) {
  // The stream is touched only once the buffer is empty, or bytes would arrive out of order.
  // Buffered bytes are returned at once, even if fewer than asked for, without regard to due and
  // patience_ms.
  if (read_pos_ == fill_) {
    if (size > kDirectReadAbove) return conn_.read(out, size, due, patience_ms);
    auto n = fill();
    if (!n || *n == 0) return n;
  }
  size_t count = std::min(size, fill_ - read_pos_);
  std::copy_n(buffer_.data() + read_pos_, count, out);
  read_pos_ += count;
  return count;
}

base::Result<size_t> ConnReader::append(std::vector<uint8_t>& out, size_t size, size_t due, int patience_ms) {
  if (read_pos_ == fill_) {
    // TLS goes past the buffer whatever the size; plain TCP fills it and so does not use due or
    // patience_ms.
    if (TlsStream* tls = conn_.tls()) return tls->append(out, size, due, patience_ms);
    auto n = fill();
    if (!n || *n == 0) return n;
  }
  const size_t count = std::min(size, fill_ - read_pos_);
  out.insert(out.end(), buffer_.data() + read_pos_, buffer_.data() + read_pos_ + count);
  read_pos_ += count;
  return count;
}

base::Result<void> ConnReader::write_all(const uint8_t* data, size_t size) {
  return conn_.write_all(data, size);
}

// The zero timeout makes this a check without waiting. Readable data, a hang-up, a socket error
// and a failed poll all count as closed, so it suits only a connection with no response
// outstanding.
bool ConnReader::peer_closed() const {
  pollfd p{conn_.fd(), POLLIN, 0};
  return poll(&p, 1, 0) != 0;
}

std::optional<ConnReader> IdlePool::take(const PoolKey& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  sweep(now);
  auto it = lists_.find(key);
  if (it == lists_.end()) return std::nullopt;
  auto& list = it->second;
  std::optional<ConnReader> found;
  while (!list.empty() && !found) {
    // Moved out of the list before it is judged, so a rejected connection closes at the end of
    // this round and the next newest is tried.
    ConnReader conn = std::move(list.back());
    list.pop_back();
    // A connection the server has closed (or sent unasked bytes on) is not handed out.
    const bool fresh = conn.last_use > now || now - conn.last_use < kIdleLifetime;
    // A stamp may be later than now, because callers read the clock before they get the lock; such
    // a connection counts as fresh.
    if (fresh && !conn.peer_closed()) found.emplace(std::move(conn));
  }
  // Empty lists are removed so that has can answer from the key alone and sweep can call front()
  // on what remains.
  if (list.empty()) lists_.erase(it);
  return found;
}

void IdlePool::put(const PoolKey& key, ConnReader conn, Clock::time_point now) {
  conn.last_use = now;
  std::lock_guard lock(mutex_);
  auto& list = lists_[key];
  // With 6 filed already, the newcomer is dropped, and closes as the parameter is destroyed.
  if (list.size() < kPerKey) list.push_back(std::move(conn));
  sweep(now);
}

IdlePool::Turn IdlePool::wait_turn(const PoolKey& key) {
  std::unique_lock lock(turns_mutex_);
  // Short waits, so that cancelling the client's sockets also ends a wait.
  while (turns_[key] >= kPerKey && !sockets->cancelled()) turn_freed_.wait_for(lock, std::chrono::milliseconds(50));
  // The key is looked up again because the last Turn's destructor may have erased the entry during
  // the wait. After a cancel the turn is granted even above the limit, and open_connection then
  // refuses to connect.
  ++turns_[key];
  return Turn(this, key);
}

// A moved-from Turn has no pool and gives nothing back. The pool must outlive its turns.
IdlePool::Turn::~Turn() {
  if (!pool_) return;
  {
    std::lock_guard lock(pool_->turns_mutex_);
    auto it = pool_->turns_.find(key_);
    if (it != pool_->turns_.end() && --it->second == 0) pool_->turns_.erase(it);
  }
  // Waiters of all origins share one condition variable, so waking a single one could pick a
  // thread whose origin is still full.
  pool_->turn_freed_.notify_all();
}

size_t IdlePool::active_turns(const PoolKey& key) {
  std::lock_guard lock(turns_mutex_);
  auto it = turns_.find(key);
  return it == turns_.end() ? 0 : it->second;
}

// Reports what is filed without sweeping or probing, so true does not promise that take will find
// a usable connection.
bool IdlePool::has(const PoolKey& key) {
  std::lock_guard lock(mutex_);
  return lists_.contains(key);
}

size_t IdlePool::count(const PoolKey& key) {
  std::lock_guard lock(mutex_);
  auto it = lists_.find(key);
  return it == lists_.end() ? 0 : it->second.size();
}

size_t IdlePool::total() {
  std::lock_guard lock(mutex_);
  size_t n = 0;
  for (auto& [key, list] : lists_) n += list.size();
  return n;
}

// The caller holds mutex_, which is not recursive, so sweep must not lock it again.
void IdlePool::sweep(Clock::time_point now) {
  size_t n = 0;
  for (auto it = lists_.begin(); it != lists_.end();) {
    // At exactly 30 s a connection has expired, matching the strict comparison in take.
    std::erase_if(it->second, [&](const ConnReader& c) { return c.last_use <= now && now - c.last_use >= kIdleLifetime; });
    n += it->second.size();
    it = it->second.empty() ? lists_.erase(it) : std::next(it);
  }
  // The first loop left no empty list, so front() is valid. put appends at the back, so comparing
  // the fronts is enough to choose what goes: with 65 filed, one is closed.
  while (n > kTotal) {
    auto oldest = lists_.end();
    for (auto it = lists_.begin(); it != lists_.end(); ++it) {
      if (oldest == lists_.end() || it->second.front().last_use < oldest->second.front().last_use) oldest = it;
    }
    oldest->second.erase(oldest->second.begin());
    if (oldest->second.empty()) lists_.erase(oldest);
    --n;
  }
}

bool SocketSet::add(int fd) {
  std::lock_guard lock(mutex_);
  // Checked under the same lock that cancel holds, so a socket is either listed in time to be shut
  // down or refused here.
  if (cancelled_) return false;
  fds_.push_back(fd);
  return true;
}

void SocketSet::remove(int fd) {
  std::lock_guard lock(mutex_);
  if (auto it = std::find(fds_.begin(), fds_.end(), fd); it != fds_.end()) fds_.erase(it);
}

void SocketSet::cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  connects_->raise();
  // Shut down rather than closed, as the descriptors belong to their connections. Holding the lock
  // keeps remove waiting, so a ticket cannot leave, and its number be reused, during the loop.
  for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
}

bool SocketSet::cancelled() {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

SocketTicket& SocketTicket::operator=(SocketTicket&& other) noexcept {
  if (this != &other) {
    // Gives up the place held so far before taking over the other's; otherwise the old descriptor
    // would stay listed.
    leave();
    set_ = std::move(other.set_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

std::optional<SocketTicket> SocketTicket::join(std::shared_ptr<SocketSet> set, int fd) {
  // No ticket exists until the add succeeds, so a refused descriptor is never removed from the set
  // later.
  if (!set->add(fd)) return std::nullopt;
  SocketTicket ticket;
  ticket.set_ = std::move(set);
  ticket.fd_ = fd;
  return ticket;
}

void SocketTicket::leave() {
  // A moved-from or already emptied ticket has a null set, so leaving twice does nothing.
  if (set_) set_->remove(fd_);
  set_.reset();
  fd_ = -1;
}

base::Result<ConnReader> open_connection(const PoolKey& key, const std::shared_ptr<SocketSet>& sockets,
                                         const std::shared_ptr<SocketSet>& abort) {
  if (sockets->cancelled()) return base::fail("connection cancelled");
  if (abort && abort->cancelled()) return base::fail(std::string(kAbortedText));
  auto socket = dns::connect_tcp(key.host, key.port, sockets->connects());
  if (!socket) return base::fail(socket.error());
  // Catches a cancel that came after the check above, while the connect was under way.
  auto ticket = SocketTicket::join(sockets, socket->fd());
  if (!ticket) return base::fail("connection cancelled");
  if (key.scheme != "https") return ConnReader(Conn(std::move(*socket), std::move(*ticket)));
  std::optional<SocketTicket> handshake;
  if (abort && !(handshake = SocketTicket::join(abort, socket->fd()))) return base::fail(std::string(kAbortedText));
  auto tls = tls::connect(key.host, key.port, std::move(*socket), tls_config_http1());
  // The connection may outlive the request in the pool, so it must leave the abort set before a
  // later abort could shut it down.
  handshake.reset();
  // An abort shows up as some handshake error caused by the shutdown; the fixed text lets callers
  // recognise it.
  if (!tls) return base::fail(abort && abort->cancelled() ? std::string(kAbortedText) : tls.error());
  return ConnReader(Conn(std::move(*tls), std::move(*ticket)));
}

base::Result<void> get_or_connect(IdlePool& idle, H2Map& h2, bool http2_allowed, const Url& url) {
  const PoolKey key = PoolKey::from_url(url);
  if (idle.has(key)) return {};
  if (key.scheme == "https" && http2_allowed) return h2::connect_into_pool(idle, h2, url);
  auto conn = open_connection(key, idle.sockets);
  if (!conn) return base::fail(conn.error());
  // Other threads may have filed connections meanwhile; if the origin already has 6, put closes
  // this one and the call still succeeds.
  idle.put(key, std::move(*conn));
  return {};
}

void race_tcp_thread(IdlePool& idle, H2Map& h2, bool http2_allowed, AltSvcState& altsvc, RaceSlot& slot,
                     const Url& url) {
  // Runs with no lock held here, since connecting can take long. The arguments are references and
  // must stay alive until this function returns.
  auto result = get_or_connect(idle, h2, http2_allowed, url);
  {
    std::lock_guard lock(slot.mutex);
    // Stored before the wake-up, so a woken waiter finds it. The slot's lock is released before
    // the Alt-Svc one is taken, so the two are never nested here.
    slot.result = std::move(result);
  }
  // Taking the mutex orders this wake-up after any waiter's check of the slot.
  { std::lock_guard lock(altsvc.mutex); }
  altsvc.changed.notify_all();
}

}  // namespace net
