/*
 * Opens TCP connections for host names. connect_tcp() resolves the name, races the addresses found
 * and returns a blocking socket with its timeouts set; a failed connection drops the cached
 * answer, so the next try asks the system again. Answers and running look-ups are shared between
 * threads through one resolver state under a mutex, which lets equal look-ups wait for one
 * another. Racing attempts run on detached threads that report through a channel and can be
 * stopped early by a cancel handle.
 */
#include "net/dns.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <unordered_set>

#include "base/channel.h"
#include "base/duration.h"
#include "base/thread.h"
#include "net/ascii.h"
#include "net/stats.h"

namespace net {

// The variable is read once: its mere presence turns tracing on, and later changes to the
// environment have no effect.
bool trace_enabled() {
  static const bool enabled = std::getenv("LARKSPAN_NET_TRACE") != nullptr;
  return enabled;
}

void trace_line(const std::string& text) {
  std::string line = "net: " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

Socket& Socket::operator=(Socket&& other) noexcept {
  // Without this test a self-assignment would close the descriptor and keep nothing.
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

void Socket::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

namespace {

// Sets the count of queued bytes that makes `fd` readable.
void set_wake_at(int fd, size_t bytes) {
  const int value = static_cast<int>(std::min<size_t>(bytes, std::numeric_limits<int>::max()));
  setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &value, sizeof value);
}

// The socket's read timeout in milliseconds, -1 for none.
int read_timeout_ms(int fd) {
  timeval timeout{};
  socklen_t length = sizeof timeout;
  if (getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, &length) != 0) return -1;
  // Microseconds are rounded up: 300 us gives 1 ms, while rounding down would give 0 and be taken
  // as no timeout.
  const int64_t ms = int64_t{timeout.tv_sec} * 1000 + (timeout.tv_usec + 999) / 1000;
  return ms == 0 ? -1 : static_cast<int>(std::min<int64_t>(ms, std::numeric_limits<int>::max()));
}

// At most `bytes`, and no more than surely fit in the receive window the
// connection has opened so far (half of it, as queued bytes also use the
// room for their bookkeeping). A mark above what the window lets in would
// keep waiting on a sender that is waiting for the window to open.
size_t window_room(int fd, size_t bytes) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return bytes;
  return std::min<size_t>(bytes, info.tcpi_rcv_ssthresh / 2);
}

}  // namespace

// True only when the socket's own read timeout ran out. Arrived input, an error, a mark too low to
// wait for and the end of the caller's patience all give false.
bool wait_for_bytes(int fd, size_t bytes, int patience_ms) {
  const int timeout_ms = read_timeout_ms(fd);
  // The shorter wait wins: a patience of 50 ms under a 30,000 ms timeout polls for 50 ms, and its
  // end does not count as a timeout.
  const bool patient = patience_ms >= 0 && (timeout_ms < 0 || patience_ms < timeout_ms);
  bytes = window_room(fd, bytes);
  if (bytes <= 1) return false;
  set_wake_at(fd, bytes);
  pollfd p{fd, POLLIN, 0};
  int ready;
  do ready = poll(&p, 1, patient ? patience_ms : timeout_ms);
  while (ready < 0 && errno == EINTR);
  // Back to 1 whatever the outcome, or later reads and polls would keep waiting for the large
  // mark.
  set_wake_at(fd, 1);
  return ready == 0 && !patient;
}

uint16_t SocketAddress::port() const {
  if (family() == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(storage).sin_port);
  return ntohs(reinterpret_cast<const sockaddr_in6&>(storage).sin6_port);
}

// The family must be set before this, as it decides where the port lies; parse_ip_literal() keeps
// that order.
void SocketAddress::set_port(uint16_t port) {
  if (family() == AF_INET) {
    reinterpret_cast<sockaddr_in&>(storage).sin_port = htons(port);
  } else {
    reinterpret_cast<sockaddr_in6&>(storage).sin6_port = htons(port);
  }
}

std::string SocketAddress::to_string() const {
  char text[INET6_ADDRSTRLEN] = {};
  if (family() == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(storage).sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(port());
  }
  inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(storage).sin6_addr, text, sizeof text);
  return "[" + std::string(text) + "]:" + std::to_string(port());
}

bool SocketAddress::operator==(const SocketAddress& other) const {
  return length == other.length && std::memcmp(&storage, &other.storage, length) == 0;
}

// Takes bare numeric addresses: "::1" passes, while "[::1]" must lose its brackets first, as
// connect_tcp() sees to, and "127.1" is left to the resolver.
std::optional<SocketAddress> parse_ip_literal(std::string_view host, uint16_t port) {
  std::string text(host);
  SocketAddress address;
  auto& v4 = reinterpret_cast<sockaddr_in&>(address.storage);
  if (inet_pton(AF_INET, text.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    address.length = sizeof(sockaddr_in);
    address.set_port(port);
    return address;
  }
  auto& v6 = reinterpret_cast<sockaddr_in6&>(address.storage);
  if (inet_pton(AF_INET6, text.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    address.length = sizeof(sockaddr_in6);
    address.set_port(port);
    return address;
  }
  return std::nullopt;
}

namespace dns {
namespace {

constexpr auto kAnswerLifetime = std::chrono::seconds(60);
// Tested before an insert, so the cache holds at most 512 entries.
constexpr size_t kCacheLimit = 511;
constexpr auto kWaitForOtherLookup = std::chrono::milliseconds(10'000);


std::string os_message(int code) { return std::system_category().message(code); }

// The one resolver of the process; its mutex guards the cache, the in-flight set
// and the generation, and is never held across a system look-up or a wait.
struct ResolverState {
  std::mutex mutex;
  std::condition_variable finished;
  AnswerCache cache;
  std::unordered_set<std::string> in_flight;
  // Counts finished look-ups of any host; waiters compare it to tell a real wake-up from a
  // spurious one.
  uint32_t generation = 0;
};

ResolverState& resolver() {
  static auto* state = new ResolverState;  // lives until the process ends
  return *state;
}

base::Result<std::vector<SocketAddress>> system_lookup(const std::string& host, uint16_t port) {
  // getaddrinfo() reads a C string and would look up only the part before a NUL.
  if (host.find('\0') != std::string::npos) return base::fail(os_message(EINVAL));
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type each address would come back once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  int rc = getaddrinfo(host.c_str(), nullptr, &hints, &list);
  if (rc != 0) {
    // EAI_SYSTEM means that the reason is in errno, so it is read before other calls can change
    // it.
    std::string message = rc == EAI_SYSTEM ? os_message(errno) : gai_strerror(rc);
    return base::fail(message);
  }
  std::vector<SocketAddress> out;
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6) continue;
    SocketAddress address;
    std::memcpy(&address.storage, ai->ai_addr, ai->ai_addrlen);
    address.length = ai->ai_addrlen;
    address.set_port(port);
    out.push_back(address);
  }
  freeaddrinfo(list);
  return interleave_families(out);
}

}  // namespace

std::string AnswerCache::key(const std::string& host, uint16_t port) {
  return host + '\n' + std::to_string(port);
}

bool AnswerCache::is_fresh(Clock::time_point stored, Clock::time_point now) {
  return stored > now || now - stored < kAnswerLifetime;
}

std::optional<std::vector<SocketAddress>> AnswerCache::lookup(const std::string& host,
                                                              uint16_t port,
                                                              Clock::time_point now) const {
  auto it = entries_.find(key(host, port));
  // A stale entry stays in the map here; a later insert() can replace it or sweep it out.
  if (it == entries_.end() || !is_fresh(it->second.stored, now)) return std::nullopt;
  return it->second.addresses;
}

void AnswerCache::insert(const std::string& host, uint16_t port,
                         std::vector<SocketAddress> addresses, Clock::time_point now) {
  if (entries_.size() > kCacheLimit) {
    // Sweep out stale entries first; if all 512 are still fresh, drop everything rather than grow.
    std::erase_if(entries_, [&](const auto& entry) { return !is_fresh(entry.second.stored, now); });
    if (entries_.size() > kCacheLimit) entries_.clear();
  }
  entries_[key(host, port)] = Entry{std::move(addresses), now};
}

void AnswerCache::remove(const std::string& host, uint16_t port) { entries_.erase(key(host, port)); }

// Keeps the order within a family and begins with IPv4: A4, B4, C6 becomes A4, C6, B4.
// race_connect() starts attempts in this order, so a first family that does not answer delays the
// other by about one stagger.
std::vector<SocketAddress> interleave_families(const std::vector<SocketAddress>& addresses) {
  std::vector<SocketAddress> v4, v6, out;
  for (const auto& a : addresses) (a.family() == AF_INET ? v4 : v6).push_back(a);
  for (size_t i = 0; i < std::max(v4.size(), v6.size()); ++i) {
    if (i < v4.size()) out.push_back(v4[i]);
    if (i < v6.size()) out.push_back(v6[i]);
  }
  return out;
}

// Normally one thread per name and port asks the system while the others wait and then look in the
// cache again. Failures and empty answers are not cached, so after one of those a waiter makes the
// next look-up itself.
base::Result<std::vector<SocketAddress>> resolve(std::string_view host, uint16_t port) {
  if (auto literal = parse_ip_literal(host, port)) return std::vector<SocketAddress>{*literal};
  const std::string name = lower_ascii(host);
  const std::string flight_key = name + '\n' + std::to_string(port);
  ResolverState& state = resolver();
  {
    std::unique_lock lock(state.mutex);
    for (;;) {
      if (auto hit = state.cache.lookup(name, port, Clock::now())) return *hit;
      if (state.in_flight.insert(flight_key).second) break;
      // Read under the lock, so a look-up that ends before the wait begins is still noticed. The
      // wake-up may concern another host, hence the loop.
      const uint32_t seen = state.generation;
      bool woken = state.finished.wait_for(lock, kWaitForOtherLookup,
                                           [&] { return state.generation != seen; });
      if (!woken) break;  // the other look-up is stuck: resolve by ourselves
    }
  }
  stats::dns_lookups.fetch_add(1);
  auto result = system_lookup(name, port);
  {
    std::lock_guard lock(state.mutex);
    // The key leaves the set after a failure too, or later callers could wait up to ten seconds
    // each.
    state.in_flight.erase(flight_key);
    if (result && !result->empty()) state.cache.insert(name, port, *result, Clock::now());
    ++state.generation;
  }
  state.finished.notify_all();
  return result;
}

void forget(std::string_view host, uint16_t port) {
  ResolverState& state = resolver();
  std::lock_guard lock(state.mutex);
  state.cache.remove(lower_ascii(host), port);
}

namespace {

constexpr auto kAttemptLimit = std::chrono::seconds(8);
constexpr auto kStagger = std::chrono::milliseconds(250);
constexpr size_t kMaxAttempts = 6;
constexpr int kIoTimeoutMs = 30'000;

using Attempt = base::Result<Socket>;

constexpr std::string_view kCancelled = "connection cancelled";

// One connection attempt bounded by the 8 s limit, or until `cancel` is
// raised; a failed attempt closes its socket.
Attempt connect_one(const SocketAddress& address, const CancelHandle& cancel) {
  if (cancel && cancel->raised()) return base::fail(std::string(kCancelled));
  Socket socket(::socket(address.family(), SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return base::fail(os_message(errno));
  int flags = fcntl(socket.fd(), F_GETFL);
  // Non-blocking mode lets poll() bound the wait. The old flags come back right after connect(),
  // so the socket handed out blocks on reads and writes.
  fcntl(socket.fd(), F_SETFL, flags | O_NONBLOCK);
  int rc = ::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address.storage), address.length);
  int error = rc == 0 ? 0 : errno;
  fcntl(socket.fd(), F_SETFL, flags);
  if (error == EINPROGRESS) {
    // A negative descriptor is skipped by poll: no cancel, no second entry.
    pollfd p[2] = {{socket.fd(), POLLOUT, 0}, {cancel ? cancel->fd() : -1, POLLIN, 0}};
    int ready;
    do {
      ready = poll(p, 2, std::chrono::milliseconds(kAttemptLimit).count());
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) return base::fail(os_message(ETIMEDOUT));
    if (cancel && cancel->raised()) return base::fail(std::string(kCancelled));
    socklen_t len = sizeof error;
    // A failed connect also wakes the poll, so only SO_ERROR tells success (0) from a refusal.
    if (ready < 0 || getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
  }
  if (error != 0) return base::fail(os_message(error));
  return socket;
}

// State of one race; the channel outlives the call for attempts that finish late.
struct Race {
  std::shared_ptr<base::Channel<Attempt>> results = std::make_shared<base::Channel<Attempt>>();
  ~Race() { results->close(); }  // late sockets are then closed by their threads

  // The thread gets its own copies of the channel, address and handle, as it may outlive
  // race_connect(). False means that no thread could be made.
  bool start(const SocketAddress& address, const CancelHandle& cancel) {
    auto channel = results;
    auto thread = base::spawn_thread("larkspan-connect", 0, [channel, address, cancel] {
      channel->send(connect_one(address, cancel));  // a refused send drops (closes) the socket
    });
    if (!thread) return false;
    thread->detach();
    return true;
  }
};

// Used when not even the first thread starts. Attempts run one after another, up to 8 s each, so
// six dead addresses can take 48 s.
Attempt connect_in_turn(const std::vector<SocketAddress>& addresses, size_t n, const CancelHandle& cancel) {
  std::string last = "connect timed out";
  for (size_t i = 0; i < n; ++i) {
    auto attempt = connect_one(addresses[i], cancel);
    if (attempt) return attempt;
    last = attempt.error();
  }
  return base::fail(last);
}

}  // namespace

// Attempts start 250 ms apart, or at once after a failure, and the first socket to connect wins.
// Leaving the function closes the channel, so losers that finish later drop their sockets. A
// raised cancel handle makes the attempts fail, which ends the race without a check here.
base::Result<Socket> race_connect(const std::vector<SocketAddress>& addresses, CancelHandle cancel) {
  const size_t n = std::min(addresses.size(), kMaxAttempts);
  if (n == 0) return base::fail("connect timed out");
  if (n == 1) return connect_one(addresses[0], cancel);
  Race race;
  std::string last = "connect timed out";
  // The staggers are added so that the last attempt started still has its full 8 s; with three
  // addresses that makes 8.75 s.
  const auto deadline = Clock::now() + kAttemptLimit + kStagger * static_cast<int>(n);
  if (!race.start(addresses[0], cancel)) return connect_in_turn(addresses, n, cancel);
  size_t next = 1, pending = 1;
  auto start_next = [&] {
    if (race.start(addresses[next], cancel)) ++pending;
    ++next;
  };
  for (;;) {
    // While addresses remain, silence for one stagger starts the next; after that the wait runs to
    // the deadline.
    auto wait = next < n ? Clock::duration(kStagger)
                         : std::max(Clock::duration::zero(), deadline - Clock::now());
    auto result = race.results->recv_timeout(wait);
    if (result && *result) return std::move(**result);
    if (result) {
      last = result->error();
      --pending;
      if (next < n) start_next();
    } else if (next < n) {
      start_next();
    } else if (Clock::now() >= deadline) {
      return base::fail(last);
    }
    if (pending == 0 && next == n) return base::fail(last);
  }
}

ConnectCancel::ConnectCancel() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ConnectCancel::~ConnectCancel() {
  if (fd_ >= 0) ::close(fd_);
}

void ConnectCancel::raise() {
  // The flag goes up before the write. Otherwise a woken connect_one() could find it still down,
  // read SO_ERROR as 0 for a connection still under way and return the socket as connected.
  raised_.store(true);
  // The counter needs only be nonzero: a write that finds it full changes nothing.
  uint64_t one = 1;
  // connect_one() polls the descriptor without reading it, so one write wakes all waiting attempts
  // of a race.
  if (fd_ >= 0 && ::write(fd_, &one, sizeof one) < 0) return;
}

base::Result<Socket> connect_tcp(std::string_view host, uint16_t port, CancelHandle cancel) {
  const std::string_view bare = strip_brackets(host);
  const auto dns_start = Clock::now();
  auto addresses = resolve(bare, port);
  if (!addresses) return base::fail(std::string(host) + ": DNS failed: " + addresses.error());
  const auto dns_time = std::max(Clock::duration::zero(), Clock::now() - dns_start);
  if (addresses->empty()) return base::fail(std::string(host) + ": no addresses");
  const auto connect_start = Clock::now();
  auto socket = race_connect(*addresses, std::move(cancel));
  if (!socket) {
    forget(bare, port);
    return base::fail(std::string(host) + ": connect failed: " + socket.error());
  }
  const auto connect_time = Clock::now() - connect_start;
  using std::chrono::duration_cast;
  using std::chrono::microseconds;
  stats::tcp_connects.fetch_add(1);
  stats::dns_micros.fetch_add(duration_cast<microseconds>(dns_time).count());
  stats::tcp_micros.fetch_add(duration_cast<microseconds>(connect_time).count());
  if (trace_enabled()) {
    SocketAddress peer;
    peer.length = sizeof peer.storage;
    std::string peer_text = "None";
    if (getpeername(socket->fd(), reinterpret_cast<sockaddr*>(&peer.storage), &peer.length) == 0) {
      peer_text = "Some(" + peer.to_string() + ")";
    }
    trace_line(std::string(host) + ":" + std::to_string(port) + " dns " +
               base::format_duration(dns_time) + " connect " + base::format_duration(connect_time) +
               " -> " + peer_text);
  }
  int one = 1;
  setsockopt(socket->fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  timeval timeout{kIoTimeoutMs / 1000, 0};
  // read_timeout_ms() reads this one back, as 30,000 ms, for wait_for_bytes().
  setsockopt(socket->fd(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(socket->fd(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  return socket;
}

}  // namespace dns
}  // namespace net
