// Name resolution with a shared 60-second answer cache, and TCP connection set-up
// that races up to six addresses with staggered starts.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"

namespace net {

// True when LARKSPAN_NET_TRACE was present at the first call in the process.
bool trace_enabled();
// Writes one "net: ..." line to standard error (the caller checks trace_enabled).
void trace_line(const std::string& text);

// An owned socket descriptor, closed when dropped.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  Socket(Socket&& other) noexcept : fd_(other.release()) {}
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() { close(); }

  int fd() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void close();

 private:
  int fd_ = -1;
};

// Sleeps until `bytes` are queued on socket `fd` (or the stream ends or an
// error comes) with one wake-up, where a read would wake at every arriving
// segment; the caller must know the peer will send that many. The wait lasts
// at most `patience_ms` when that is 0 or more and shorter than the socket's
// read timeout, else at most the read timeout. The wait counts every queued
// byte: a read that copied some and slept for the rest would only wake for
// `bytes` more. The socket wakes at every byte again after. True when the
// read timeout passed.
bool wait_for_bytes(int fd, size_t bytes, int patience_ms);

// An IPv4 or IPv6 socket address.
struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;

  int family() const { return storage.ss_family; }
  uint16_t port() const;
  void set_port(uint16_t port);
  // "a.b.c.d:port" or "[address]:port".
  std::string to_string() const;
  bool operator==(const SocketAddress& other) const;
};

// The literal IPv4 or IPv6 address (no brackets) as a socket address, or none.
std::optional<SocketAddress> parse_ip_literal(std::string_view host, uint16_t port);

namespace dns {

using Clock = std::chrono::steady_clock;

// The answer cache of the resolver: (lower-cased host, port) -> addresses, fresh
// for 60 s, swept when an insertion finds more than 511 entries.
class AnswerCache {
 public:
  std::optional<std::vector<SocketAddress>> lookup(const std::string& host, uint16_t port,
                                                   Clock::time_point now) const;
  void insert(const std::string& host, uint16_t port, std::vector<SocketAddress> addresses,
              Clock::time_point now);
  void remove(const std::string& host, uint16_t port);
  size_t size() const { return entries_.size(); }
  static bool is_fresh(Clock::time_point stored, Clock::time_point now);

 private:
  struct Entry {
    std::vector<SocketAddress> addresses;
    Clock::time_point stored;
  };
  static std::string key(const std::string& host, uint16_t port);
  std::unordered_map<std::string, Entry> entries_;
};

// Interleaves the families starting with IPv4: v4[0], v6[0], v4[1], v6[1], ...
std::vector<SocketAddress> interleave_families(const std::vector<SocketAddress>& addresses);

// Resolves a host (without brackets) and port into addresses in attempt order.
base::Result<std::vector<SocketAddress>> resolve(std::string_view host, uint16_t port);
// Drops the cached answer for (host, port) so that the next call resolves afresh.
void forget(std::string_view host, uint16_t port);

// Ends the connects waiting on it at once, and refuses later ones: an event
// descriptor that, once raised, stays readable for every poll that watches it.
class ConnectCancel {
 public:
  ConnectCancel();
  ~ConnectCancel();
  ConnectCancel(const ConnectCancel&) = delete;
  ConnectCancel& operator=(const ConnectCancel&) = delete;

  void raise();
  bool raised() const { return raised_.load(); }
  int fd() const { return fd_; }

 private:
  int fd_;
  std::atomic<bool> raised_{false};
};
using CancelHandle = std::shared_ptr<const ConnectCancel>;

// Connects to the first that answers of up to six addresses, starting one every
// 250 ms (at once after a failure). The error is the last attempt's text;
// "connection cancelled" once `cancel` is raised.
base::Result<Socket> race_connect(const std::vector<SocketAddress>& addresses, CancelHandle cancel = nullptr);

// Resolves `host` (as the URL stores it, brackets kept), races its addresses and
// sets TCP_NODELAY and 30 s send/receive time-outs on the winner.
base::Result<Socket> connect_tcp(std::string_view host, uint16_t port, CancelHandle cancel = nullptr);

}  // namespace dns
}  // namespace net
