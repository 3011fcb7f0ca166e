// Connections that outlive their exchange: the buffered connection reader, the
// idle pool of HTTP/1.1 connections by origin with the set of every socket it
// opened, and the warm-up of an origin.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"
#include "net/dns.h"
#include "net/tls.h"

namespace net {

struct Url;
struct AltSvcState;
namespace h2 {
class H2Conn;
}

// The origin a connection leads to; the port is the explicit one, else the
// scheme's default, else 0.
struct PoolKey {
  std::string scheme;
  std::string host;  // as the URL stores it, IPv6 brackets kept
  uint16_t port = 0;

  static PoolKey from_url(const Url& url);
  bool operator==(const PoolKey&) const = default;
};

struct PoolKeyHash {
  size_t operator()(const PoolKey& key) const;
};

// The failure of a request its caller gave up (Request::abort).
inline constexpr std::string_view kAbortedText = "the request was aborted";

// The open sockets of one client's connections, idle or in use, so that
// dropping the client can end reads and writes blocked on them.
class SocketSet {
 public:
  // Adds a socket; false once the set is cancelled.
  bool add(int fd);
  void remove(int fd);
  // Shuts every socket down both ways, so that a read blocked on one returns
  // the end of the stream at once, ends the connects in progress, and
  // refuses sockets added later.
  void cancel();
  bool cancelled();
  // What the connects for this set's client wait on besides their socket.
  dns::CancelHandle connects() const { return connects_; }

 private:
  const std::shared_ptr<dns::ConnectCancel> connects_ = std::make_shared<dns::ConnectCancel>();
  std::mutex mutex_;
  std::vector<int> fds_;
  bool cancelled_ = false;
};

// A socket's place in a SocketSet, given up when dropped. A connection drops
// it before its socket closes, so a cancel never reaches a reused descriptor.
class SocketTicket {
 public:
  SocketTicket() = default;
  SocketTicket(SocketTicket&& other) noexcept
      : set_(std::move(other.set_)), fd_(std::exchange(other.fd_, -1)) {}
  SocketTicket& operator=(SocketTicket&& other) noexcept;
  ~SocketTicket() { leave(); }

  // The ticket of `fd` in `set`, or nullopt when the set is cancelled.
  static std::optional<SocketTicket> join(std::shared_ptr<SocketSet> set, int fd);

 private:
  void leave();
  std::shared_ptr<SocketSet> set_;
  int fd_ = -1;
};

// A plain TCP connection or a TLS session over one, with its place in its
// client's socket set.
class Conn {
 public:
  explicit Conn(Socket socket, SocketTicket ticket = {}) : stream_(std::move(socket)), ticket_(std::move(ticket)) {}
  explicit Conn(std::unique_ptr<TlsStream> tls, SocketTicket ticket = {})
      : stream_(std::move(tls)), ticket_(std::move(ticket)) {}
  Conn(Conn&&) noexcept = default;
  // The replaced socket leaves its set before it closes.
  Conn& operator=(Conn&& other) noexcept {
    ticket_ = std::move(other.ticket_);
    stream_ = std::move(other.stream_);
    return *this;
  }

  // Bytes read; 0 at the end of the stream (a reset counts as the end). When
  // the caller knows the peer will send `due` bytes more, the read sleeps
  // until as many of them as it can take are there (on TLS: the records that
  // must carry them), the stream ends, an error comes or the read timeout
  // passes, rather than waking at every segment. With `patience_ms` (0 or
  // more) that sleep lasts at most so long, and the read then returns what has
  // come as any read does.
  base::Result<size_t> read(uint8_t* out, size_t size, size_t due = 0, int patience_ms = -1);
  base::Result<void> write_all(const uint8_t* data, size_t size);
  int fd() const;
  TlsStream* tls() const;
  // Received bytes held inside the connection (a TLS session's) not yet read.
  bool has_pending_input() const;

 private:
  base::Result<size_t> recv_some(uint8_t* out, size_t size, int flags);

  std::variant<Socket, std::unique_ptr<TlsStream>> stream_;
  SocketTicket ticket_;  // destroyed first: leaves the set before the socket closes
};

// An HTTP/1.1 connection with its read buffer and the time it was last used.
class ConnReader {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ConnReader(Conn conn);

  // The next line without its LF and one trailing CR; invalid UTF-8 becomes U+FFFD.
  base::Result<std::string> read_line();
  // Buffered bytes first; large reads with nothing buffered go straight to the
  // stream, waiting for the `due` bytes as Conn::read does.
  base::Result<size_t> read(uint8_t* out, size_t size, size_t due = 0, int patience_ms = -1);
  // Appends up to `size` bytes to `out`: buffered bytes first, then a TLS
  // session's decrypted record as it is, waiting for `due` bytes as
  // TlsStream::append does.
  base::Result<size_t> append(std::vector<uint8_t>& out, size_t size, size_t due = 0, int patience_ms = -1);
  base::Result<void> write_all(const uint8_t* data, size_t size);

  // Unread response bytes are held: the connection cannot go back to the pool.
  bool has_unread() const { return read_pos_ < fill_ || conn_.has_pending_input(); }
  // An idle connection that the peer closed (or sent unasked bytes on) is readable.
  bool peer_closed() const;
  const Conn& conn() const { return conn_; }

  Clock::time_point last_use;

 private:
  base::Result<size_t> fill();

  Conn conn_;
  std::vector<uint8_t> buffer_;
  size_t read_pos_ = 0;
  size_t fill_ = 0;
};

// Idle HTTP/1.1 connections by origin, oldest first: at most 6 per origin and 64
// in all, each usable for 30 s after its last use.
class IdlePool {
 public:
  using Clock = ConnReader::Clock;
  static constexpr size_t kPerKey = 6;
  static constexpr size_t kTotal = 64;
  static constexpr auto kIdleLifetime = std::chrono::seconds(30);

  // The most recently returned usable connection of `key`.
  std::optional<ConnReader> take(const PoolKey& key, Clock::time_point now = Clock::now());
  // Files a connection stamped with `now`, or closes it when its origin has 6 already.
  void put(const PoolKey& key, ConnReader conn, Clock::time_point now = Clock::now());
  bool has(const PoolKey& key);
  size_t count(const PoolKey& key);
  size_t total();

  // A request's right to open or use a connection of its origin until its
  // response head has arrived: at most kPerKey at a time per origin, as
  // browsers keep to, so that a burst of requests to a server that closes its
  // connections never overflows its accept queue (whose dropped connection
  // attempts would be retried only a second later).
  class Turn {
   public:
    Turn(IdlePool* pool, PoolKey key) : pool_(pool), key_(std::move(key)) {}
    Turn(Turn&& other) noexcept : pool_(std::exchange(other.pool_, nullptr)), key_(std::move(other.key_)) {}
    Turn& operator=(Turn&&) = delete;
    ~Turn();

   private:
    IdlePool* pool_;
    PoolKey key_;
  };
  // Waits until the origin has a free turn (or the pool's sockets are cancelled).
  Turn wait_turn(const PoolKey& key);
  size_t active_turns(const PoolKey& key);

  // Every socket opened for this pool's client, idle or in use.
  const std::shared_ptr<SocketSet> sockets = std::make_shared<SocketSet>();

 private:
  void sweep(Clock::time_point now);

  std::mutex mutex_;
  std::unordered_map<PoolKey, std::vector<ConnReader>, PoolKeyHash> lists_;
  std::mutex turns_mutex_;
  std::condition_variable turn_freed_;
  std::unordered_map<PoolKey, size_t, PoolKeyHash> turns_;
};

// The HTTP/2 connections of one origin and the state of their set-up.
struct H2PoolEntry {
  std::vector<std::shared_ptr<h2::H2Conn>> connections;
  bool connecting = false;
  bool no_h2 = false;  // the origin answered an "h2" offer without choosing it
};

// The HTTP/2 connection table with the signal of finished set-ups.
struct H2Map {
  std::mutex mutex;
  std::condition_variable setup_signal;
  std::unordered_map<PoolKey, H2PoolEntry, PoolKeyHash> entries;
};

// Opens a new connection to the key's origin: TCP, then TLS for "https". The
// socket joins `sockets` before the handshake; "connection cancelled" when the
// set is cancelled. With `abort` the socket is in that set too until the
// handshake is over, so that giving the request up cuts a silent handshake.
base::Result<ConnReader> open_connection(const PoolKey& key, const std::shared_ptr<SocketSet>& sockets,
                                         const std::shared_ptr<SocketSet>& abort = nullptr);

// Makes sure the pool holds a usable connection for the URL's origin (or that one
// is being set up), without handing one out.
base::Result<void> get_or_connect(IdlePool& idle, H2Map& h2, bool http2_allowed, const Url& url);

// The outcome of one TCP warm-up raced against QUIC: none yet, success or a message.
struct RaceSlot {
  std::mutex mutex;
  std::optional<base::Result<void>> result;
};

// The body of a "tcp-race-{host}" thread: warms up the URL's origin, stores the
// outcome in the slot and wakes everyone waiting on the Alt-Svc state.
void race_tcp_thread(IdlePool& idle, H2Map& h2, bool http2_allowed, AltSvcState& altsvc, RaceSlot& slot,
                     const Url& url);

}  // namespace net
